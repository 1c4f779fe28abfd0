#pragma once
// The numbers the layout takes from the current face: line extent from the
// OS/2 and hhea tables, the size and baseline shift of superscript and
// subscript text. Plain values in, so the rules hold without a face.
#include <cstdint>
#include <vector>

#include "Common/Types.h"
#include "FontSupport/FreeTypeFace.h"
#include "Layout/Paginate/OpenHashTable.h"

namespace kzr::Layout {

// The OS/2 and hhea values of a face (font units).
struct FaceLineValues {
    bool has_os2 = false;
    bool is_cff = false;
    UInt16 units_per_em = 1000;
    // OS/2
    UInt16 win_ascent = 0, win_descent = 0;
    Int16 typo_ascender = 0, typo_descender = 0, typo_line_gap = 0;
    UInt16 fs_selection = 0;
    UInt32 code_page_range1 = 0;
    Int16 superscript_y_size = 0, superscript_y_offset = 0;
    Int16 subscript_y_size = 0, subscript_y_offset = 0;
    // hhea
    bool has_hhea = false;
    Int16 hhea_ascender = 0, hhea_descender = 0, hhea_line_gap = 0;
};

// The values of a loaded face (its OS/2 and hhea tables).
FaceLineValues FaceLineValuesOf(const FT::FreeTypeFace& face);

// Ascent and descent in font units (requires has_os2).
void FontLineExtent(const FaceLineValues& face, Int32& ascent, Int32& descent);

enum class ScriptPosition { e_normal, e_superscript, e_subscript };

// The 26.6 character size for the style; `scale` gets the factor applied.
Int32 ScaledFontSize(double points, ScriptPosition position, Int32 layout_mode, const FaceLineValues* face,
                     double& scale);
// Baseline shift in 1/40 pt, negative upwards. `ascent_pt`, `descent_pt`:
// the current face's line metrics in points.
Int32 ScriptBaselineShift(double points, ScriptPosition position, Int32 layout_mode, const FaceLineValues* face,
                          double ascent_pt, double descent_pt);

// The faces handed out for output, each kept alive until the pagination
// ends, so recorded content never names a released face.
class UsedFaceList {
public:
    // Records the face once; returns it.
    const FT::FreeTypeFacePtr& Record(const FT::FreeTypeFacePtr& face) {
        if (!face) return face;
        // Keyed by address: the list keeps each face alive, so no other
        // face can take a recorded one's address.
        const UInt64 key = static_cast<UInt64>(reinterpret_cast<std::uintptr_t>(face.get()));
        if (m_seen.Find(key) == nullptr) {
            m_seen.Insert(key, 1);
            m_faces.push_back(face);
        }
        return face;
    }
    const std::vector<FT::FreeTypeFacePtr>& Faces() const { return m_faces; }

private:
    FlagMap m_seen{32};
    std::vector<FT::FreeTypeFacePtr> m_faces;
};

}  // namespace kzr::Layout
