/*
 * Turns a stored path, op bytes beside an array of coordinates, into vertices read one call at a
 * time, and flattens its curves on the way. The iterator gives a curve as a run of equal curve
 * commands, one for each control point and one for the end; the converter pulls that whole run
 * within one Vertex call, then hands out line-tos over as many calls as the curve needs. Each
 * curve starts at the vertex handed out last, so the converter must record every vertex it
 * returns.
 */
#include "PDF/Render/PDFAGG/AggPathSources.h"

#include <algorithm>
#include <cmath>

namespace kzr { namespace PDF {

void PathDataIterator::Attach(const uint8_t* ops, uint32_t op_count, const double* points, uint32_t point_count)
{
    // Only the pointers are kept, so both arrays must stay alive while vertices are read. A null
    // array counts as empty.
    mp_ops = ops;
    m_op_count = ops ? op_count : 0;
    mp_points = points;
    m_point_count = points ? point_count : 0;
    Rewind();
}

void PathDataIterator::Rewind(unsigned) { m_cursor = Cursor(); }

unsigned PathDataIterator::Vertex(double* x, double* y)
{
    Cursor& c = m_cursor;
    if (c.done) return AggCmd::kStop;
    const double* p = mp_points;
    // The rest of an op that gives several vertices. It reads without a bounds test, relying on
    // the one made when the op was fetched.
    if (c.pending) {
        --c.pending;
        switch (c.pending_op) {
        case 3:
        case 4:
            *x = p[c.point];
            *y = p[c.point + 1];
            c.point += 2;
            return c.pending_op == 3 ? AggCmd::kCurve4 : AggCmd::kCurve3;
        default: {
            // The rectangle x, y, w, h at c.point: three corners, then the close.
            const double rx = p[c.point], ry = p[c.point + 1], rw = p[c.point + 2], rh = p[c.point + 3];
            // pending was already lowered, so 3 is the first corner after the move-to. For 10, 20,
            // 30, 40 the vertices are (10, 20), (40, 20), (40, 60), (10, 60), then the close at
            // (10, 20). The point index stays on the rectangle until that close.
            switch (c.pending) {
            case 3:
                *x = rx + rw;
                *y = ry;
                return AggCmd::kLineTo;
            case 2:
                *x = rx + rw;
                *y = ry + rh;
                return AggCmd::kLineTo;
            case 1:
                *x = rx;
                *y = ry + rh;
                return AggCmd::kLineTo;
            default:
                *x = rx;
                *y = ry;
                c.point += 4;
                return AggCmd::kEndPoly | AggCmd::kFlagClose;
            }
        }
        }
    }
    for (;;) {
        if (c.op >= m_op_count) break;
        const uint8_t op = mp_ops[c.op];
        const uint64_t need = PathOpCoordinates(op);
        // An op whose coordinates are not all present ends the path before any of it is handed
        // out, so no curve arrives half read. The 64-bit sum cannot wrap past the limit.
        if (need == ~uint64_t(0) || uint64_t(c.point) + need > m_point_count) break;
        ++c.op;
        switch (op) {
        case 7:
            c.point += 2;
            continue;
        case 6:
            // The close carries the contour's start, so that a curve after
            // it starts where the contour did.
            *x = c.start_x;
            *y = c.start_y;
            return AggCmd::kEndPoly | AggCmd::kFlagClose;
        case 5:
            c.pending_op = 5;
            c.pending = 4;
            *x = c.start_x = p[c.point];
            *y = c.start_y = p[c.point + 1];
            return AggCmd::kMoveTo;
        case 3:
        case 4:
            c.pending_op = op;
            c.pending = op == 3 ? 2 : 1;
            *x = p[c.point];
            *y = p[c.point + 1];
            c.point += 2;
            return op == 3 ? AggCmd::kCurve4 : AggCmd::kCurve3;
        default:
            *x = p[c.point];
            *y = p[c.point + 1];
            c.point += 2;
            // Only a move-to sets the contour's start; a line-to must leave it alone for a later
            // close.
            if (op == 1) {
                c.start_x = *x;
                c.start_y = *y;
            }
            return op;
        }
    }
    c.done = true;
    return AggCmd::kStop;
}

void AggConvCurve::SetApproximationScale(double scale)
{
    m_curve3.SetApproximationScale(scale);
    m_curve4.SetApproximationScale(scale);
}

void AggConvCurve::SetAngleTolerance(double angle)
{
    m_curve3.SetAngleTolerance(angle);
    m_curve4.SetAngleTolerance(angle);
}

void AggConvCurve::SetVisibleBox(const Common::Matrix2D& mtx, double x1, double y1, double x2, double y2,
                                 double reach)
{
    // The matrix's largest stretch (its larger singular value): a length r
    // in path units is at most r * stretch device pixels. Rounding is far
    // inside the pixel the margin adds.
    const double p = mtx.a * mtx.a + mtx.b * mtx.b, q = mtx.c * mtx.c + mtx.d * mtx.d;
    const double r = mtx.a * mtx.c + mtx.b * mtx.d;
    // The larger eigenvalue of the matrix times its transpose, then its root. Scaling by 3 and 2
    // gives p = 9, q = 4, r = 0, so sqrt((13 + 5) / 2) = 3; a reach of 2 then makes the margin 2 *
    // 3 + 1 = 7.
    const double stretch = std::sqrt((p + q + std::hypot(p - q, 2 * r)) / 2);
    m_mtx = mtx;
    m_margin = reach * stretch + kCurveOutsideMargin;
    m_bx1 = std::min(x1, x2);
    m_by1 = std::min(y1, y2);
    m_bx2 = std::max(x1, x2);
    m_by2 = std::max(y1, y2);
    // Without a usable box the culling is off and curves are flattened whole. A matrix entry a to
    // d that is not finite shows up in the margin; h and v do not enter it and need their own
    // test.
    m_has_box = std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2) &&
                std::isfinite(m_margin) && reach >= 0 && std::isfinite(mtx.h) && std::isfinite(mtx.v);
}

// True only when all points lie beyond the same side. A Bezier curve stays within the hull of its
// control points, so it is then off the box too. Points beyond different sides give false, even if
// the curve misses the box.
bool AggConvCurve::OffBox(const double* p, int n) const
{
    bool left = true, right = true, above = true, below = true;
    for (int i = 0; i < n; ++i) {
        double x = p[2 * i], y = p[2 * i + 1];
        m_mtx.Mult(x, y);
        if (!std::isfinite(x) || !std::isfinite(y)) return false;
        left = left && x < m_bx1 - m_margin;
        right = right && x > m_bx2 + m_margin;
        above = above && y < m_by1 - m_margin;
        below = below && y > m_by2 + m_margin;
    }
    return left || right || above || below;
}

double AggConvCurve::DeviceExtent(const double* p, int n) const
{
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    for (int i = 0; i < n; ++i) {
        double x = p[2 * i], y = p[2 * i + 1];
        m_mtx.Mult(x, y);
        // -1 fails every "larger than" test, so such a curve is never halved.
        if (!std::isfinite(x) || !std::isfinite(y)) return -1;
        if (i == 0) {
            x1 = x2 = x;
            y1 = y2 = y;
        }
        x1 = std::min(x1, x);
        x2 = std::max(x2, x);
        y1 = std::min(y1, y);
        y2 = std::max(y2, y);
    }
    return std::max(x2 - x1, y2 - y1);
}

// For a 100 by 50 box the floor wins: 256, so halving begins above 16 * 256 = 4096 pixels.
double AggConvCurve::LeafSide() const { return std::max({m_bx2 - m_bx1, m_by2 - m_by1, kCurveSplitFloor}); }

void AggConvCurve::StartCubic(const double* p, double* x, double* y)
{
    m_curve4.Init(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
    m_curve4.Vertex(x, y);  // the start point, already handed out
    // A curve that yields no vertices still goes to its end point, as a single line.
    if (m_curve4.Vertex(x, y) == AggCmd::kStop) *x = p[6], *y = p[7];
    m_in_curve4 = true;
}

// kLineTo means a vertex was written to x and y; kStop means the curve needs no special handling
// and the caller must flatten it itself.
unsigned AggConvCurve::BoundCurve(const double* p, int n, double* x, double* y)
{
    if (OffBox(p, n)) {
        *x = p[2 * n - 2];
        *y = p[2 * n - 1];
        return AggCmd::kLineTo;
    }
    if (!(DeviceExtent(p, n) > kCurveSplitFactor * LeafSide())) return AggCmd::kStop;
    Half half;
    half.depth = 0;
    if (n == 4) {
        std::copy(p, p + 8, half.p);
    } else {
        // The quadratic raised to the cubic of the same curve, x then y.
        for (int k = 0; k < 2; ++k) {
            half.p[k] = p[k];
            // For one axis, 0, 3, 6 becomes 0, 2, 4, 6. Halves are then cubics whatever the source
            // curve was.
            half.p[2 + k] = p[k] + (p[2 + k] - p[k]) * (2.0 / 3.0);
            half.p[4 + k] = p[4 + k] + (p[2 + k] - p[4 + k]) * (2.0 / 3.0);
            half.p[6 + k] = p[4 + k];
        }
    }
    m_halves.clear();
    m_halves.push_back(half);
    m_halving_budget = kCurveHalvingLimit;
    return HalfVertex(x, y);
}

// Depth first, with the earliest piece on top of the stack, so vertices come out in curve order.
// Gives kStop only if no half was waiting.
unsigned AggConvCurve::HalfVertex(double* x, double* y)
{
    while (!m_halves.empty()) {
        // A copy, because the pushes below reuse the popped slot.
        const Half half = m_halves.back();
        m_halves.pop_back();
        const double* p = half.p;
        if (OffBox(p, 4)) {
            *x = p[6];
            *y = p[7];
            return AggCmd::kLineTo;
        }
        // Once the depth or the budget runs out, the remaining halves are flattened at whatever
        // size they have.
        if (half.depth < kCurveSplitDepth && m_halving_budget > 0 && DeviceExtent(p, 4) > LeafSide()) {
            --m_halving_budget;
            // Halved at t = 1/2 (in path units: halving commutes with the
            // matrix) by de Casteljau's midpoints, level by level: the first
            // half takes each level's first point, the second its last. The
            // second half waits under the first.
            Half first{{}, half.depth + 1}, second{{}, half.depth + 1};
            double q[8];
            std::copy(p, p + 8, q);
            // On one axis, 0, 0, 8, 8 goes through 0, 4, 8 and 2, 6 to 4, giving 0, 0, 2, 4 and 4,
            // 6, 8, 8. The shared middle point keeps the halves joined.
            for (int level = 0; level < 4; ++level) {
                const int last = 6 - 2 * level;
                first.p[2 * level] = q[0];
                first.p[2 * level + 1] = q[1];
                second.p[last] = q[last];
                second.p[last + 1] = q[last + 1];
                for (int i = 0; i < last; ++i) q[i] = (q[i] + q[i + 2]) / 2;
            }
            m_halves.push_back(second);
            m_halves.push_back(first);
            continue;
        }
        StartCubic(p, x, y);
        return AggCmd::kLineTo;
    }
    return AggCmd::kStop;
}

void AggConvCurve::Rewind(unsigned path_id)
{
    mp_source->Rewind(path_id);
    m_curve3.Reset();
    m_curve4.Reset();
    m_in_curve3 = m_in_curve4 = false;
    m_halves.clear();
    m_last_x = m_last_y = 0.0;
    m_walked = 0.0;
}

// Sums the length of the current run of line-tos, less an allowance for each; other commands
// restart the sum.
unsigned AggConvCurve::Hand(unsigned cmd, double x, double y)
{
    if (m_walk_bound > 0) {
        if (cmd == AggCmd::kLineTo)
            m_walked += std::hypot(x - m_last_x, y - m_last_y) - 2 * kVertexMergeDistance;
        else
            m_walked = 0.0;
    }
    m_last_x = x;
    m_last_y = y;
    return cmd;
}

unsigned AggConvCurve::Vertex(double* x, double* y)
{
    if (m_in_curve3) {
        if (m_curve3.Vertex(x, y) != AggCmd::kStop) return Hand(AggCmd::kLineTo, *x, *y);
        m_in_curve3 = false;
    }
    if (m_in_curve4) {
        if (m_curve4.Vertex(x, y) != AggCmd::kStop) return Hand(AggCmd::kLineTo, *x, *y);
        m_in_curve4 = false;
    }
    // Comes after the cubic above is drained, since a half may itself have started that cubic and
    // the next one must wait for its last vertex.
    if (!m_halves.empty() && HalfVertex(x, y) != AggCmd::kStop) return Hand(AggCmd::kLineTo, *x, *y);
    unsigned cmd = mp_source->Vertex(x, y);
    if (cmd == AggCmd::kCurve3 || cmd == AggCmd::kCurve4) {
        double c1x = *x, c1y = *y, c2x = 0, c2y = 0, ex = *x, ey = *y;
        if (cmd == AggCmd::kCurve4) mp_source->Vertex(&c2x, &c2y);
        mp_source->Vertex(&ex, &ey);
        // The run is already longer than the bound, so the curve is reduced to its chord. Its
        // points were read first to keep the source in step.
        if (m_walk_bound > 0 && m_walked > m_walk_bound) {
            *x = ex;
            *y = ey;
        } else if (cmd == AggCmd::kCurve3) {
            const double q[6] = {m_last_x, m_last_y, c1x, c1y, ex, ey};
            if (!m_has_box || BoundCurve(q, 3, x, y) == AggCmd::kStop) {
                m_curve3.Init(m_last_x, m_last_y, c1x, c1y, ex, ey);
                m_curve3.Vertex(x, y);  // the start point, already handed out
                if (m_curve3.Vertex(x, y) == AggCmd::kStop) *x = ex, *y = ey;
                m_in_curve3 = true;
            }
        } else {
            const double q[8] = {m_last_x, m_last_y, c1x, c1y, c2x, c2y, ex, ey};
            if (!m_has_box || BoundCurve(q, 4, x, y) == AggCmd::kStop) StartCubic(q, x, y);
        }
        cmd = AggCmd::kLineTo;
    }
    return Hand(cmd, *x, *y);
}

}}  // namespace kzr::PDF
