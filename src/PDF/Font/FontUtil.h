#pragma once
// The records of the 14 standard fonts and the recognition of a standard
// font from a font name (its own name, or an alias such as Arial or Times
// New Roman, with bold, italic and oblique forms).
#include <cstddef>

#include "Common/Types.h"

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

}  // namespace kzr::PDF::Fnt
