#pragma once
// Helpers for code that turns font files into PDF or XPS fonts: cutting one
// font out of a TrueType collection, and choosing the character map a CID
// TrueType font is built from.
#include <vector>

#include "Common/Types.h"

struct FT_FaceRec_;

namespace kzr {
class UString;
}

namespace kzr::FT {

// Builds `out` from one TrueType (sfnt 1.0) member of a TrueType collection
// ('ttcf', version 1.0 or 2.0): the member's header and table records, then
// its tables in record order at consecutive 4-byte aligned offsets with
// their checksums computed again ('head' copied unchanged).
// With a name the member is chosen by its Windows unique, full or PostScript
// name (a leading '@' is dropped; spaces and hyphens are ignored, case is
// not; a trailing " Regular" of the font's name may be left out); without
// one, the member at `index`. CFF-based members are skipped with a warning.
// The data is untrusted: every offset and length is checked against it.
// Throws kzr::Common::Exception: "Font data does not have the TTCF tag.",
// "TTC font data is in an unsupported version.", "TTC font data is
// truncated." (a structure the chosen member needs lies outside the data),
// "TTC font member is too large." (its tables add up to more than
// kMaxTtcMemberGrowth times the collection) and "Error: Did not find desired
// font in TTC data" (no such name, an index out of range, or the member at
// the index is not a TrueType font). `out` is unchanged on any error.
void ExtractTtfFromTtc(const unsigned char* data, UInt64 size, std::vector<unsigned char>& out, const UString* name,
                       Int32 index);

// The kind of a character map by its (platform, encoding).
enum CharmapKind : int {
    e_charmap_ucs4 = 0,          // (3, 10)
    e_charmap_symbol = 1,        // (3, 0)
    e_charmap_unicode_bmp = 2,   // (3, 1)
    e_charmap_wansung = 3,       // (3, 5)
    e_charmap_shiftjis = 4,      // (3, 2)
    e_charmap_mac_roman = 5,     // (1, 0)
    e_charmap_unicode = 6,       // platform 0, any encoding
    e_charmap_prc = 7,           // (3, 3)
    e_charmap_big5 = 8,          // (3, 4)
    e_charmap_none = 9,
};

// The index in the face's list of the map to build a CID TrueType font from,
// and its kind: a (3, 10) map at once; else the first kind present of (3, 1),
// (3, 5), (3, 4), (3, 3), (3, 2), (3, 0), platform 0, (1, 0), at its last
// position; none of these gives index 0 and e_charmap_none.
Int32 SelectPreferredCharmap(FT_FaceRec_* face, CharmapKind& kind);

}  // namespace kzr::FT
