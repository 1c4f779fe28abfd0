/*
 * Averages the edge directions of several quads into two axes and refits one quad around them all,
 * and supplies the plain rectangle work beside it. The quad code works with page orientation,
 * while the overlap test compares only m_rect.
 */
#include "PDF/Text/BlockGeometry.h"

#include <cmath>

#include "PDF/Page.h"

namespace kzr::PDF {

namespace {

// Edge t of a quad, from corner t to corner t + 1 (3 wraps to 0).
Point QuadEdge(const Quad& quad, int t) noexcept {
    const Point& from = quad[t];
    const Point& to = quad[(t + 1) % 4];
    return {to.x - from.x, to.y - from.y};
}

// Adds the edge into the axis sums: edges 0 and 2 run along the text (2
// backwards), 1 and 3 across it (3 backwards).
void AddEdge(int t, const Point& edge, Point& u, Point& v) noexcept {
    // Subtracting the backward edges makes opposite sides add up: a unit square's edges 0 and 2,
    // (1,0) and (-1,0), give u = (2,0) instead of cancelling.
    switch (t) {
        case 0: u.x += edge.x, u.y += edge.y; break;
        case 1: v.x += edge.x, v.y += edge.y; break;
        case 2: u.x -= edge.x, u.y -= edge.y; break;
        default: v.x -= edge.x, v.y -= edge.y; break;
    }
}

}  // namespace

bool UniteQuads(Quad& quad, const Quad* others, std::size_t count, bool strict, double tolerance) noexcept {
    if (!others) count = 0;
    Point u{0.0, 0.0};
    Point v{0.0, 0.0};
    for (int t = 0; t < 4; ++t) {
        Point own = QuadEdge(quad, t);
        if (!NormalizeVector(own)) {
            if (strict) return false;
            // A zero edge adds nothing to the mean, so the remaining edges decide the axis.
            own = {0.0, 0.0};
        }
        AddEdge(t, own, u, v);
        Point other{0.0, 0.0};
        for (std::size_t i = 0; i < count; ++i) {
            other = QuadEdge(others[i], t);
            if (!NormalizeVector(other)) {
                if (strict) return false;
                other = {0.0, 0.0};
            }
            AddEdge(t, other, u, v);
        }
        // NaN fails as well.
        if (strict && count > 0 && !(std::fabs(own.x * other.x + own.y * other.y) >= kUniteQuadsParallel)) {
            return false;
        }
    }
    const double n = static_cast<double>(count) + 1.0;
    u.x /= n, u.y /= n;
    v.x /= n, v.y /= n;

    const bool u_unit = NormalizeVector(u);
    if (!u_unit && strict) return false;
    const bool v_unit = NormalizeVector(v);
    if (u_unit && !v_unit && strict) return false;
    if (strict && count > 0 && u_unit && v_unit &&
        !Quad::IsOnSameLine(quad, others[count - 1], u, v, tolerance, tolerance / 4.0)) {
        return false;
    }

    if (u.x == 0.0 && u.y == 0.0) {
        u = {-v.y, v.x};
    } else if (v.x == 0.0 && v.y == 0.0) {
        v = {-u.y, u.x};
    }
    // The first write to quad; every strict failure has returned by now, which keeps the caller's
    // quad intact.
    Quad::OrientedBounds(quad, others, count, u, v);
    return true;
}

bool UnionTouchesOtherBlock(const Block& a, const Block& b, const std::list<Block*>& others) noexcept {
    Rect united = a.m_rect;
    united.Union(b.m_rect);
    for (const Block* c : others) {
        // a and b may be entries of the list themselves and would overlap their own union.
        if (!c || c == &a || c == &b) continue;
        const Rect& r = c->m_rect;
        if (united.x2 > r.x1 && r.x2 > united.x1 && united.y2 > r.y1 && r.y2 > united.y1) return true;
    }
    return false;
}

// Assigns instead of uniting because a new block's last index has all bits set, and a maximum
// taken with that would never come down.
void TakeFirstMemberGeometry(Block& block, const Block& first) noexcept {
    block.m_rect = first.m_rect;
    block.m_rect_tag = first.m_rect_tag;
    block.m_size = first.m_size;
    block.m_quad = first.m_quad;
    block.m_first_index = first.m_first_index;
    block.m_last_index = first.m_last_index;
    block.m_axis_aligned = block.m_axis_aligned && first.m_axis_aligned;
}

RectRecord GetNonEmptyMediaBox(const Page& page) {
    RectRecord box{page.GetMediaBox(), 0};
    Rect& r = box.m_rect;
    // A reversed box passes unchanged: x1 = 612, x2 = 0 differs by -612, which is not zero.
    if (r.x2 - r.x1 != 0.0 && r.y2 - r.y1 != 0.0) return box;
    r.Normalize();
    if (r.x1 == r.x2) r.x2 += 0.0001;
    if (r.y1 == r.y2) r.y2 += 0.0001;
    return box;
}

}  // namespace kzr::PDF
