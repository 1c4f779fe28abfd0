#pragma once
// The built-in data of the 14 standard Type 1 fonts: glyph widths, metrics,
// StandardEncoding and the built-in encodings of Symbol and ZapfDingbats,
// and the table of standard font names. Generated from the Core14 AFM
// metrics by src/PDF/gen/Base14WidthsGen.py into Base14WidthsTables.cpp.
#include "Common/Types.h"

namespace kzr::PDF::Fnt {

constexpr Int32 kStandardFontCount = 14;
constexpr UInt32 kStandardFontNameCount = 50;

// The glyph names of the 14 fonts, each ended by a NUL. The width entries
// give offsets into it rather than pointers: the tables need no relocation
// at load time and stay in read-only pages.
extern const char kBase14GlyphNames[];

// One glyph of a standard font: its name and advance width (1000 per em).
struct Base14Width {
    UInt16 m_name;  // offset in kBase14GlyphNames
    UInt16 m_width;

    const char* Name() const noexcept { return kBase14GlyphNames + m_name; }
};

// Per standard font, in standard-14 index order (0 Times-Roman ... 13
// ZapfDingbats).
struct Base14FontData {
    const char* m_name;            // the PostScript name
    const char* const* m_encoding;  // 256 glyph names, null where a code has none
    Int16 m_ascent;
    Int16 m_descent;
    Int16 m_bbox[4];  // llx lly urx ury
    const Base14Width* m_widths;  // in the metrics file's order
    UInt32 m_width_count;         // 315 Latin, 190 Symbol, 202 ZapfDingbats
};

extern const Base14FontData kBase14FontData[kStandardFontCount];

// StandardEncoding: 256 glyph names, null where a code has none.
extern const char* const* const kStandardEncodingNames;

// A name under which a font counts as a standard one, sorted by
// CompareFontNames (FontUtil.h).
struct StandardFontName {
    const char* m_name;
    Int32 m_index;
};
extern const StandardFontName kStandardFontNames[kStandardFontNameCount];

}  // namespace kzr::PDF::Fnt
