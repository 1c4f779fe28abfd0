#pragma once
// The character map a font layer reads a font's codes through, chosen from
// the maps of a FreeType face by platform and encoding.
struct FT_FaceRec_;

namespace kzr::FontSupport {

// Kinds of the chosen map.
enum CharMapKind : int {
    e_cmap_ucs4 = 0,      // (3,10)
    e_cmap_symbol = 1,    // (3,0), the Windows symbol map
    e_cmap_unicode = 2,   // (3,1)
    e_cmap_big5 = 3,      // (3,5)
    e_cmap_wansung = 4,   // (3,2)
    e_cmap_roman = 5,     // (1,0)
    e_cmap_platform0 = 6, // any (0,x)
    e_cmap_prc = 7,       // (3,3)
    e_cmap_johab = 8,     // (3,4)
    e_cmap_none = 9,      // the face has no map
};

struct CharMapChoice {
    int index = 0;  // into the face's maps
    CharMapKind kind = e_cmap_none;
};

// The first (3,10) map at once; otherwise, the last map of each kind
// counting, (3,1), (3,5), (3,4), (3,3), (3,2), (3,0), a platform-0 map,
// (1,0) in this order of preference. A face without maps gives index 0 and
// e_cmap_none, and so does a face with only other maps.
CharMapChoice ChooseCharMap(const FT_FaceRec_& face) noexcept;

}  // namespace kzr::FontSupport
