/*
 * Picks one character map of a face in a single pass over its maps, noting candidates in a ranked
 * table and reading the table from the top afterwards.
 */
#include "FontSupport/CharMapChoice.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace kzr::FontSupport {

CharMapChoice ChooseCharMap(const FT_FaceRec_& face) noexcept {
    // Slots in order of preference after (3,10); each keeps the last map seen.
    struct Slot {
        // An encoding of -1 accepts any encoding of that platform.
        int platform, encoding;
        CharMapKind kind;
        int index;
    };
    Slot slots[] = {{3, 1, e_cmap_unicode, -1}, {3, 5, e_cmap_big5, -1},   {3, 4, e_cmap_johab, -1},
                    {3, 3, e_cmap_prc, -1},     {3, 2, e_cmap_wansung, -1}, {3, 0, e_cmap_symbol, -1},
                    {0, -1, e_cmap_platform0, -1}, {1, 0, e_cmap_roman, -1}};
    for (int i = 0; i < face.num_charmaps; ++i) {
        const FT_CharMap map = face.charmaps[i];
        if (!map) continue;
        if (map->platform_id == 3 && map->encoding_id == 10) return {i, e_cmap_ucs4};
        for (Slot& slot : slots) {
            if (map->platform_id == slot.platform && (slot.encoding < 0 || map->encoding_id == slot.encoding)) {
                slot.index = i;
            }
        }
    }
    // Rank decides here, not position in the font: maps (3,1) at 0 and (1,0) at 1 give index 0 and
    // e_cmap_unicode, and so they do in reverse order, with index 1.
    for (const Slot& slot : slots) {
        if (slot.index >= 0) return {slot.index, slot.kind};
    }
    return {};
}

}  // namespace kzr::FontSupport
