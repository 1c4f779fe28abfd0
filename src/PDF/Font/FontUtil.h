#pragma once
// The records of the 14 standard fonts and the recognition of a standard
// font from a font name (its own name, or an alias such as Arial or Times
// New Roman, with bold, italic and oblique forms).
#include <cstddef>
#include <vector>

#include "Common/Types.h"
#include "SDF/SDFFwd.h"

struct FT_FaceRec_;
struct FT_Outline_;

namespace kzr::SDF {
class Obj;
}

namespace kzr::PDF::Fnt {

class Base14WidthTable;

// A font dictionary's value under `key`; null when absent or null, and for
// a null dictionary.
SDF::Obj* FindFontEntry(SDF::Obj* dict, const char* key);
// A number of a font dictionary truncated toward zero; NaN gives 0 and
// values beyond 32 bits saturate.
Int32 TruncateToInt32(double v) noexcept;

// Standard-14 index of a font that is none of them.
constexpr Int32 kNotStandardFont = 14;

struct StandardFontRecord {
    const char* m_name;             // PostScript name
    const char* const* m_encoding;  // built-in encoding: 256 names, null for none
    Int16 m_ascent;
    Int16 m_descent;
    Int16 m_bbox[4];  // llx lly urx ury, 1000 per em
    // The glyph widths by name: null until the toolkit has initialised.
    const Base14WidthTable* m_widths;
};

class FontUtil {
public:
    // The record of standard font `index` (0 Times-Roman ... 13
    // ZapfDingbats); any other index throws "The font is not Standard Font".
    static StandardFontRecord GetBase14Font(Int32 index);
};

// 0-13 for a standard font name, kNotStandardFont for any other name and for
// null. `words` (may be null when `word_count` is 0) are removed from the
// name before the look-up.
Int32 GetStandardFontIndex(const char* name, const char* const* words, std::size_t word_count);
// As GetStandardFontIndex after dropping a subset prefix ("ABCDEF+"),
// spaces, hyphens, plus signs and commas, and removing the words "neue",
// "obl", "condensed", "cond", "medium" and "regular".
Int32 GetStandardFontIndexLoose(const char* name);
// The order of the standard font name table: without case; after the first
// character of each text, characters that are neither letters nor digits
// are skipped; a text that ends first is smaller.
int CompareFontNames(const char* a, const char* b) noexcept;

// FreeType face utilities. Each holds the FreeType lock (FontSupport/
// FreeTypeLock.h) for its whole run; faces are FreeType's FT_Face.

// Writes /Type, /FontName, /Ascent, /Descent, /FontBBox, /ItalicAngle and
// /Flags from the face into the descriptor dictionary, and for a scalable
// face also /CapHeight, /StemV, /AvgWidth and /MaxWidth (setting the face's
// size to 1000 points, so that its 26.6 metrics over 64 are thousandths of
// the em). True for a scalable face. A refused size throws "There was an
// error reading the font".
bool FreeTypeInitFontDescriptor(FT_FaceRec_* face, SDF::Obj* descriptor);
// The advance of a glyph at the size FreeTypeInitFontDescriptor set: the
// glyph of char_code when it is not 0, else glyph. False (width unchanged)
// when the glyph does not load, or is 0 and strict is set.
bool GetFaceGlyphWidth(FT_FaceRec_* face, UInt32 char_code, UInt32 glyph, Int32& width, bool strict);
// Appends the outline of a code (or glyph index) in font units, y negated,
// closed, to oprs and points; x is narrowed so that the advance does not
// exceed declared_width (thousandths of the em). False when the glyph is
// missing (glyph 0 only with strict), out of range or does not load; a
// glyph that loads but cannot be copied throws "Failed to load glyph".
bool LoadGlyphOutline(FT_FaceRec_* face, UInt32 value, bool is_glyph_index, std::vector<UInt8>& oprs,
                      std::vector<double>& points, double declared_width, bool conic_to_cubic, bool strict);
// Appends a FreeType outline to oprs and points as the glyph-outline capture
// gives it (font units as they stand, y negated, each contour after the
// first preceded by a close, no final close). False when the walk fails or
// the outline has more than kGlyphOutlineMaxPoints points or
// kGlyphOutlineMaxContours contours (with a warning); what was appended
// before a failure stays. The caller holds the FreeType lock.
bool CaptureOutline(const FT_Outline_& outline, std::vector<UInt8>& oprs, std::vector<double>& points,
                    bool conic_to_cubic);
// Whether a face of family `face_family` and style `face_style` serves a
// request for `requested_family` (equal names ignoring " _-.", or one of
// the known metric-compatible stand-ins).
bool IsFaceOfFamily(const char* face_family, const char* face_style, const char* requested_family);

}  // namespace kzr::PDF::Fnt
