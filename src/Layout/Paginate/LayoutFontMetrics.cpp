/*
 * Turns raw OS/2 and hhea values into line extents, character sizes and baseline shifts.
 * FaceLineValuesOf copies the tables into a plain struct, and the other functions read that struct
 * without touching the face. Extents stay in font units, sizes come out in 1/64 pt and shifts in
 * 1/40 pt, so the results must not be mixed.
 */
#include "Layout/Paginate/LayoutFontMetrics.h"

#include <algorithm>
#include <cmath>

#include "FontSupport/FaceMetricTables.h"
#include "Layout/Model/BoxGeometry.h"

namespace kzr::Layout {

namespace {
constexpr UInt16 kFontMetricsUseTypo = 1u << 7;
constexpr UInt32 kFontMetricsCjkCodePages = 0x1Fu << 17;
}  // namespace

void FontLineExtent(const FaceLineValues& face, Int32& ascent, Int32& descent) {
    ascent = face.win_ascent;
    descent = face.win_descent;
    // CFF faces keep the plain win values; none of the adjustments below apply to them.
    if (face.is_cff) return;
    const bool typo = (face.fs_selection & kFontMetricsUseTypo) != 0;
    if (typo) {
        // The descender is normally negative, hence the sign change: ascender 800, line gap 90 and
        // descender -200 give 890 and 200.
        ascent = std::max(0, face.typo_ascender + face.typo_line_gap);
        descent = std::max(0, -static_cast<Int32>(face.typo_descender));
    }
    if ((face.code_page_range1 & kFontMetricsCjkCodePages) != 0) {
        // Added on both sides: 880 and 120 give an extra of 150, so 1030 and 270. The hhea gap is
        // then not added.
        const Int32 extra = RoundHalfEvenSaturated((ascent + descent) * 0.15);
        ascent += extra;
        descent += extra;
        return;
    }
    // Only the hhea line height beyond ascent plus descent is added, all of it to the ascent: hhea
    // 900, -250 and gap 100 against 900 and 200 add 150.
    if (face.has_hhea && !typo)
        ascent += std::max(0, face.hhea_ascender - face.hhea_descender + face.hhea_line_gap - (ascent + descent));
}

Int32 ScaledFontSize(double points, ScriptPosition position, Int32 layout_mode, const FaceLineValues* face,
                     double& scale) {
    scale = 1.0;
    if (position != ScriptPosition::e_normal) {
        scale = layout_mode == 3 ? 0.66 : layout_mode == 2 ? 0.6666 : 0.6;
        // Only mode 1 takes the factor from the face; one with zero units_per_em would divide by
        // zero and keeps 0.6.
        if (layout_mode == 1 && face != nullptr && face->has_os2 && face->units_per_em != 0)
            scale = (position == ScriptPosition::e_superscript ? face->superscript_y_size
                                                                : face->subscript_y_size) /
                    static_cast<double>(face->units_per_em);
    }
    return RoundHalfEvenSaturated(points * scale * 64);
}

Int32 ScriptBaselineShift(double points, ScriptPosition position, Int32 layout_mode, const FaceLineValues* face,
                          double ascent_pt, double descent_pt) {
    const bool super = position == ScriptPosition::e_superscript;
    if (position == ScriptPosition::e_normal) return 0;
    const double s = points;
    // A 12 pt superscript gives -240 (6 pt up), a 12 pt subscript 96.
    if (layout_mode == 2) return super ? RoundHalfEvenSaturated(s * -0.5 * 40) : RoundHalfEvenSaturated(s * 0.2 * 40);
    if (layout_mode == 3) return super ? RoundHalfEvenSaturated(s * -0.3 * 40) : RoundHalfEvenSaturated(s * 0.25 * 40);
    if (face != nullptr && face->has_os2 && face->units_per_em != 0) {
        const double u = face->units_per_em;
        // The offset is capped by the share of the ascent the smaller glyphs leave free, at least
        // 0.33: size 650 and offset 480 of 1000, at 10 pt with a 9 pt ascent, give min(4.8, 3.15),
        // so -126.
        if (super)
            return RoundHalfEvenSaturated(-std::min(face->superscript_y_offset / u * s,
                                                    std::max(0.33, 1 - face->superscript_y_size / u) * ascent_pt) *
                                          40);
        return RoundHalfEvenSaturated(
            std::min(face->subscript_y_offset / u * s, (1 - face->subscript_y_size / u) * descent_pt) * 40);
    }
    if (super) return RoundHalfEvenSaturated(-std::min(0.4 * s, 0.4 * ascent_pt) * 40);
    return RoundHalfEvenSaturated(std::min(0.2 * s, 0.4 * descent_pt) * 40);
}

FaceLineValues FaceLineValuesOf(const FT::FreeTypeFace& face) {
    const FT::FaceMetricTables t = FT::ReadFaceMetricTables(face);
    FaceLineValues v;
    v.has_os2 = t.m_has_os2;
    v.is_cff = t.m_is_cff;
    v.units_per_em = t.m_units_per_em;
    v.win_ascent = t.m_win_ascent;
    v.win_descent = t.m_win_descent;
    v.typo_ascender = t.m_typo_ascender;
    v.typo_descender = t.m_typo_descender;
    v.typo_line_gap = t.m_typo_line_gap;
    v.fs_selection = t.m_fs_selection;
    v.code_page_range1 = t.m_code_page_range1;
    v.superscript_y_size = t.m_superscript_y_size;
    v.superscript_y_offset = t.m_superscript_y_offset;
    v.subscript_y_size = t.m_subscript_y_size;
    v.subscript_y_offset = t.m_subscript_y_offset;
    v.has_hhea = t.m_has_hhea;
    v.hhea_ascender = t.m_hhea_ascender;
    v.hhea_descender = t.m_hhea_descender;
    v.hhea_line_gap = t.m_hhea_line_gap;
    return v;
}

}  // namespace kzr::Layout
