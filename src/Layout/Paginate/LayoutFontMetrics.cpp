#include "Layout/Paginate/LayoutFontMetrics.h"

#include <algorithm>
#include <cmath>

#include "FontSupport/FaceMetricTables.h"
#include "Layout/Model/BoxGeometry.h"

namespace kzr::Layout {

namespace {
Int32 R(double x) { return RoundHalfEvenSaturated(x); }
constexpr UInt16 kUseTypoMetrics = 1u << 7;
constexpr UInt32 kCjkCodePages = 0x1Fu << 17;
}  // namespace

void FontLineExtent(const FaceLineValues& face, Int32& ascent, Int32& descent) {
    ascent = face.m_win_ascent;
    descent = face.m_win_descent;
    if (face.m_is_cff) return;
    const bool typo = (face.m_fs_selection & kUseTypoMetrics) != 0;
    if (typo) {
        ascent = std::max(0, face.m_typo_ascender + face.m_typo_line_gap);
        descent = std::max(0, -static_cast<Int32>(face.m_typo_descender));
    }
    if ((face.m_code_page_range1 & kCjkCodePages) != 0) {
        const Int32 extra = R((ascent + descent) * 0.15);
        ascent += extra;
        descent += extra;
        return;
    }
    if (face.m_has_hhea && !typo)
        ascent += std::max(0, face.m_hhea_ascender - face.m_hhea_descender + face.m_hhea_line_gap - (ascent + descent));
}

Int32 ScaledFontSize(double points, ScriptPosition position, Int32 layout_mode, const FaceLineValues* face,
                     double& scale) {
    scale = 1.0;
    if (position != ScriptPosition::e_normal) {
        scale = layout_mode == 3 ? 0.66 : layout_mode == 2 ? 0.6666 : 0.6;
        if (layout_mode == 1 && face != nullptr && face->m_has_os2 && face->m_units_per_em != 0)
            scale = (position == ScriptPosition::e_superscript ? face->m_superscript_y_size : face->m_subscript_y_size) /
                    static_cast<double>(face->m_units_per_em);
    }
    return R(points * scale * 64);
}

Int32 ScriptBaselineShift(double points, ScriptPosition position, Int32 layout_mode, const FaceLineValues* face,
                          double ascent_pt, double descent_pt) {
    const bool super = position == ScriptPosition::e_superscript;
    if (position == ScriptPosition::e_normal) return 0;
    const double s = points;
    if (layout_mode == 2) return super ? R(s * -0.5 * 40) : R(s * 0.2 * 40);
    if (layout_mode == 3) return super ? R(s * -0.3 * 40) : R(s * 0.25 * 40);
    if (face != nullptr && face->m_has_os2 && face->m_units_per_em != 0) {
        const double u = face->m_units_per_em;
        if (super)
            return R(-std::min(face->m_superscript_y_offset / u * s,
                               std::max(0.33, 1 - face->m_superscript_y_size / u) * ascent_pt) *
                     40);
        return R(std::min(face->m_subscript_y_offset / u * s, (1 - face->m_subscript_y_size / u) * descent_pt) * 40);
    }
    if (super) return R(-std::min(0.4 * s, 0.4 * ascent_pt) * 40);
    return R(std::min(0.2 * s, 0.4 * descent_pt) * 40);
}

FaceLineValues FaceLineValuesOf(const FT::FreeTypeFace& face) { return FT::ReadFaceMetricTables(face); }

}  // namespace kzr::Layout
