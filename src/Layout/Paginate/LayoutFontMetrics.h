#pragma once
// The numbers the layout takes from the current face: line extent from the
// OS/2 and hhea tables, the size and baseline shift of superscript and
// subscript text. Plain values in, so the rules hold without a face.
#include <unordered_set>
#include <vector>

#include "Common/Types.h"
#include "FontSupport/FaceMetricTables.h"
#include "FontSupport/FreeTypeFace.h"

namespace kzr::Layout {

// The OS/2 and hhea values of a face (font units), as the font support
// reads them.
using FaceLineValues = FT::FaceMetricTables;

// The values of a loaded face (its OS/2 and hhea tables).
FaceLineValues FaceLineValuesOf(const FT::FreeTypeFace& face);

// Ascent and descent in font units (requires m_has_os2).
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
        if (face && m_seen.insert(face.get()).second) m_faces.push_back(face);
        return face;
    }
    const std::vector<FT::FreeTypeFacePtr>& Faces() const { return m_faces; }

private:
    std::unordered_set<const FT::FreeTypeFace*> m_seen;
    std::vector<FT::FreeTypeFacePtr> m_faces;
};

}  // namespace kzr::Layout
