#pragma once
// OpenType programs rebuilt from the glyph outlines of a PDF font.
//
// RebuildFontFromOutlines draws every used code through the font, hands the
// outlines and widths to an OpenTypeCreator (CFF charstrings wrapped as an
// OpenType font) and gives an input filter over the finished bytes. The
// bytes belong to the creator and stay valid until it builds its next font.
// Outlines whose extent would not fit the charstrings' number range are
// brought to fewer units per em first. A failure leaves the creator empty,
// ready for the next font.
#include <map>
#include <memory>
#include <vector>

#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr::Filters {
class Filter;
}

namespace kzr::CFF {
class OpenTypeCreator;
}

namespace kzr::PDF {

class Font;

// What a converter's font resource says of the font to rebuild.
struct FontRebuildSource {
    // The character codes used, in the order their glyphs are added.
    std::vector<UInt32> used_codes;
    // Character code -> the 16-bit code it has in the rebuilt font; used
    // codes without an entry are left out.
    std::map<UInt32, UInt16> new_codes;
    // The resource's number: the font is named "Generic<n>-Regular".
    UInt32 number = 0;
};

// The operator budget of rebuilt glyphs unless the package asks for exact
// outlines.
constexpr Int32 kRebuiltGlyphOperatorBudget = 1050;

// The largest magnitude of a coordinate (x or y) over the outlines of the
// codes of `codes` that `in_set` holds, 0 when none.
double GetMaxOutlineCoordinate(const Font& font, const std::vector<UInt32>& codes,
                               const std::map<UInt32, UInt16>& in_set);

// Sets `out` to an input filter over the rebuilt font and returns it.
Filters::Filter* RebuildFontFromOutlines(std::unique_ptr<Filters::Filter>& out, CFF::OpenTypeCreator& creator,
                                         SDF::Obj* font_dict, const FontRebuildSource& source,
                                         Int32 operator_budget);

}  // namespace kzr::PDF
