/*
 * Copies, turns, scales and dumps the transform's state. Rotate and Scale both fold a factor with
 * zero translation into m_matrix through Concat, so repeated calls accumulate and SetMatrix
 * discards what they built up. CopyFrom takes over the values but leaves the allocator alone.
 */
#include "Layout/Model/SimpleTransformation.h"

#include <cmath>

#include "Common/KeyValueSerializerBase.h"
#include "Layout/Model/BoxGeometry.h"

namespace kzr::Layout {

void SimpleTransformation::CopyFrom(const iTransformation& other) {
    if (&other == this) return;
    m_horizontal_center_alignment = other.GetHorizontalCenterAlignment();
    m_vertical_center_alignment = other.GetVerticalCenterAlignment();
    m_matrix = other.GetMatrix();
    m_affects_result_box = other.GetAffectsResultBox();
    m_adjust_allowed_space = other.GetAdjustAllowedSpace();
    SetDepthLevel(other.GetDepthLevel(), other.GetDepthLevelIsRelative());
}

void SimpleTransformation::WriteDebugTree(KeyValueSerializerBase& out) const {
    out.PutString("HorizontalTransformationCenterAlignment", ContentAlignmentName(m_horizontal_center_alignment));
    out.PutString("VerticalTransformationCenterAlignment", ContentAlignmentName(m_vertical_center_alignment));
    out.PutString("Matrix", m_matrix.ToString());
    out.PutBool("AffectsResultBox", m_affects_result_box);
    out.PutBool("AdjustAllowedSpace", m_adjust_allowed_space);
    out.PutDouble("DepthLevel", m_depth_level);
    out.PutBool("DepthLevelIsRelative", m_depth_level_is_relative);
}

void SimpleTransformation::Rotate(double degrees) {
    // A NaN or infinite angle has no sine or cosine to use, so the matrix is left as it was.
    if (!std::isfinite(degrees)) return;
    double turn = std::fmod(degrees, 360.0);
    // fmod keeps the sign of its argument, so -90 arrives here as -90 and becomes 270, which then
    // meets an exact case below; 450 has already become 90.
    if (turn < 0) turn += 360.0;
    double cos_t, sin_t;
    // Quarter turns exactly, so that a box turned by 90 degrees keeps whole sizes.
    if (turn == 0) {
        cos_t = 1, sin_t = 0;
    } else if (turn == 90) {
        cos_t = 0, sin_t = 1;
    } else if (turn == 180) {
        cos_t = -1, sin_t = 0;
    } else if (turn == 270) {
        cos_t = 0, sin_t = -1;
    } else {
        // The library functions take radians and round: 90 degrees sent through here would give a
        // cosine near 6e-17 instead of 0.
        const double r = turn * 3.14159265358979323846 / 180.0;
        cos_t = std::cos(r);
        sin_t = std::sin(r);
    }
    m_matrix.Concat(cos_t, sin_t, -sin_t, cos_t, 0, 0);
}

void SimpleTransformation::Scale(double sx, double sy) { m_matrix.Concat(sx, 0, 0, sy, 0, 0); }

}  // namespace kzr::Layout
