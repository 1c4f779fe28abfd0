/*
 * Computes how a laid-out box's content is scaled and how the box is turned about a pivot.
 * UpdateContentTransform drives the work: it derives the box size from the extents, measures the
 * content if a rule needs it, takes the inner area from GetInnerArea and turns the ratios into
 * scale factors. It then moves the box's own matrix to the pivot and may replace the extents with
 * the turned outline from GrowExtentsByMatrix. Sums of extents are formed in 64 bits and saturated
 * when they return to 32. The functions keep no state between calls.
 */
#include "Layout/Model/BoxTransform.h"

#include <cmath>
#include <cstdlib>

#include "Layout/Model/SimpleTransformation.h"

namespace kzr::Layout {

namespace {

// Callers pass sums of two 32-bit extents widened to 64 bits, so the negation cannot overflow.
Int64 TransformAbs(Int64 v) { return v < 0 ? -v : v; }

// The box's scalability codes: 2 scales the content to the box, 3 shrinks
// only content that is too large; 4 makes the box follow its content, which
// is not scaled. (These are the codes the box's own content scaling reads,
// so that both agree on one box.)
bool TransformFits(UInt8 mode) { return mode == 2; }
bool TransformShrinks(UInt8 mode) { return mode == 3; }
bool TransformPivotsOnContent(UInt8 mode) { return mode == 5 || mode == 8; }
// The pivot on one axis from the content's box or from the box's extents.
double TransformPivot(UInt8 code, bool by_content, Int32 start, Int32 size, Int32 lo, Int32 hi) {
    // Content halves use integer division: start 10 and size 5 give a centre of 12, not 12.5.
    // Other codes pivot on the origin.
    if (by_content) {
        switch (code) {
            case 1: return double(start);
            case 2: return double(start) + double(size / 2);
            case 3: return double(start) + double(size);
            default: return 0.0;
        }
    }
    // Extents are distances from the origin, so the near edge lies at -lo. With lo 10 and hi 30
    // the edges are at -10 and 30 and the centre is (30 - 10) / 2 = 10.
    switch (code) {
        case 1: return -double(lo);
        case 2: return double((Int64(hi) - lo) / 2);
        case 3: return double(hi);
        default: return 0.0;
    }
}

}  // namespace

PaddingX4 GetInnerArea(const BoxTransformInput& box, Int32 width, Int32 height) {
    const iTransformation* t = box.m_transformation;
    if (t && t->GetAdjustAllowedSpace()) {
        const Common::Matrix2D& m = t->GetMatrix();
        // The turn is read from where the matrix sends the x axis. A matrix without a finite angle
        // counts as unturned.
        double degrees = std::atan2(m.b, m.a) * 180.0 / M_PI;
        if (!std::isfinite(degrees)) degrees = 0.0;
        degrees = std::fmod(degrees, 360.0);
        if (degrees < 0) degrees += 360.0;
        // After the shift into 0 to 360, a turn of -90 is 270 and exchanges the sides. Each range
        // takes in its lower bound and leaves out its upper one, so 45 exchanges and 135 does not.
        if ((degrees >= 45.0 && degrees < 135.0) || (degrees >= 225.0 && degrees < 315.0)) std::swap(width, height);
    }
    // The box's own extents for the sizing modes, else the size split by
    // the alignment, as free space is shared out around a box's content.
    BoxSettings split;
    split.horizontal_scalability = box.m_width_mode;
    split.vertical_scalability = box.m_height_mode;
    split.horizontal_gravity = box.m_horizontal_alignment;
    split.vertical_gravity = box.m_vertical_alignment;
    PaddingX4 inner = DistributeFreeSpace(split, box.m_extents, {width, height});
    inner.m_left = SaturateToInt32(Int64(inner.m_left) - box.m_paddings.m_left);
    inner.m_up = SaturateToInt32(Int64(inner.m_up) - box.m_paddings.m_up);
    inner.m_right = SaturateToInt32(Int64(inner.m_right) - box.m_paddings.m_right);
    inner.m_down = SaturateToInt32(Int64(inner.m_down) - box.m_paddings.m_down);
    return inner;
}

// A quarter turn (a 0, b 1, c -1, d 0) of a box with right 100, down 20 and the rest 0 maps x to
// -20..0 and y to 0..100, which gives left 20, up 0, right 0, down 100.
PaddingX4 GrowExtentsByMatrix(const PaddingX4& e, const Common::Matrix2D& m) {
    const double xs[4] = {-double(e.m_left), double(e.m_right), double(e.m_right), -double(e.m_left)};
    const double ys[4] = {-double(e.m_up), double(e.m_down), -double(e.m_up), double(e.m_down)};
    double min_x = 0, max_x = 0, min_y = 0, max_y = 0;
    for (int i = 0; i < 4; ++i) {
        const double x = m.a * xs[i] + m.c * ys[i] + m.h;
        const double y = m.b * xs[i] + m.d * ys[i] + m.v;
        // The first corner seeds the bounds. Starting from zero would stretch an outline that lies
        // wholly off the origin back to it.
        if (i == 0 || x < min_x) min_x = x;
        if (i == 0 || x > max_x) max_x = x;
        if (i == 0 || y < min_y) min_y = y;
        if (i == 0 || y > max_y) max_y = y;
    }
    return PaddingX4(RoundHalfEvenSaturated(-min_x), RoundHalfEvenSaturated(-min_y), RoundHalfEvenSaturated(max_x),
                     RoundHalfEvenSaturated(max_y));
}

BoxTransformResult UpdateContentTransform(const BoxTransformInput& box, const std::function<ContentBounds()>& measure) {
    BoxTransformResult out;
    out.m_extents = box.m_extents;
    const PaddingX4& e = box.m_extents;
    const Int64 width = TransformAbs(Int64(e.m_left) + e.m_right);
    const Int64 height = TransformAbs(Int64(e.m_up) + e.m_down);
    const bool fit_x = TransformFits(box.m_width_mode) && width > 0;
    const bool fit_y = TransformFits(box.m_height_mode) && height > 0;
    const bool shrink_x = TransformShrinks(box.m_width_mode) && width > 0;
    const bool shrink_y = TransformShrinks(box.m_height_mode) && height > 0;
    const bool request = fit_x || fit_y || shrink_x || shrink_y;
    const iTransformation* t = box.m_transformation;
    // With no scaling rule and no transformation the caller gets its extents back, and the content
    // is not measured.
    if (!request && !t) return out;

    ContentBounds content;
    if ((request || TransformPivotsOnContent(box.m_width_mode) || TransformPivotsOnContent(box.m_height_mode)) &&
        measure) {
        content = measure();
        out.m_measured = true;
    }

    if (request) {
        const PaddingX4 inner = GetInnerArea(box, SaturateToInt32(width), SaturateToInt32(height));
        const double aw = double(TransformAbs(Int64(inner.m_left) + inner.m_right));
        const double ah = double(TransformAbs(Int64(inner.m_up) + inner.m_down));
        bool vertical_rule = true;
        // Fitting the width into 200 with content 400 wide gives 0.5. If the height has no rule of
        // its own it takes the same factor, keeping the proportions. Content of zero width keeps
        // the factor 1 but still counts as fitted, so it is still moved into place below.
        if (fit_x || (shrink_x && content.m_width > aw)) {
            out.m_sx = content.m_width != 0 ? aw / double(content.m_width) : 1.0;
            out.m_x_fitted = true;
            if (!fit_y && !shrink_y) {
                out.m_sy = out.m_sx;
                vertical_rule = false;
            }
        }
        if (vertical_rule) {
            if (fit_y || (shrink_y && content.m_height > ah)) {
                out.m_sy = content.m_height != 0 ? ah / double(content.m_height) : 1.0;
                out.m_y_fitted = true;
                // The height's factor passes to the width only when the width has no rule; a width
                // that was free to shrink but already fitted keeps 1.
                if (!fit_x && !shrink_x) out.m_sx = out.m_sy;
            } else {
                out.m_sy = 1.0;
            }
        }
    }

    if (t) {
        // Without a measurement the content bounds are all zero, so the pivot falls back to the
        // box's extents.
        const bool x_by_content = TransformPivotsOnContent(box.m_width_mode) && out.m_measured;
        const bool y_by_content = TransformPivotsOnContent(box.m_height_mode) && out.m_measured;
        const double px = TransformPivot(t->GetHorizontalCenterAlignment(), x_by_content, content.m_x,
                                         content.m_width, e.m_left, e.m_right);
        const double py = TransformPivot(t->GetVerticalCenterAlignment(), y_by_content, content.m_y,
                                         content.m_height, e.m_up, e.m_down);
        const Common::Matrix2D& m = t->GetMatrix();
        // M'(p) = M(p - pivot) + pivot.
        out.m_final_matrix =
            Common::Matrix2D(m.a, m.b, m.c, m.d, m.h + px - m.a * px - m.c * py, m.v + py - m.b * px - m.d * py);
        out.m_has_final_matrix = true;
        // The outline uses the matrix already moved to the pivot, so it matches where the box
        // really ends up.
        if (t->GetAffectsResultBox()) out.m_extents = GrowExtentsByMatrix(e, out.m_final_matrix);
    } else if (!out.m_x_fitted && !out.m_y_fitted) {
        return out;
    }

    // A fitted axis sends the content's start to the padded edge. With factor 0.5, content x 20,
    // left extent 50 and left padding 5, the offset is -45 - 10 = -55, and 20 * 0.5 - 55 = -45. An
    // axis that is not fitted gets no offset.
    if (request && (t || out.m_x_fitted || out.m_y_fitted)) {
        const double ex = out.m_x_fitted ? double(content.m_x) : 0.0;
        const double tx = out.m_x_fitted ? double(box.m_paddings.m_left) - double(e.m_left) : 0.0;
        const double ey = out.m_y_fitted ? double(content.m_y) : 0.0;
        const double ty = out.m_y_fitted ? double(box.m_paddings.m_up) - double(e.m_up) : 0.0;
        out.m_content_transform = Common::Matrix2D(out.m_sx, 0.0, 0.0, out.m_sy, tx - out.m_sx * ex, ty - out.m_sy * ey);
        out.m_has_content_transform = true;
    }

    if (t) {
        const double value = t->GetDepthLevel();
        const Int32 int_value = t->GetDepthLevelIsRelative() ? 1 : 0;
        // A relative level of zero changes nothing and is not reported, while an absolute zero is.
        if (value == 0.0 && int_value != 0) return out;
        out.m_value = value;
        out.m_int_value = int_value;
        out.m_has_value_pair = true;
    }
    return out;
}

}  // namespace kzr::Layout
