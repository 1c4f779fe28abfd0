/*
 * Reads a path into device space and moves its nearly horizontal and vertical edges onto the pixel
 * grid. A fill or stroke call runs ReadPath, which transforms, normalises and scores the path,
 * then PreparePath, which copies the result into the m_hinted_ arrays; snapping alters those
 * copies and leaves the m_path_ arrays as read. Fills are then handled subpath by subpath,
 * four-corner ones through SnapQuad, while strokes go through SnapStroke, which also fits the line
 * width. StartPass clears the flags, so they must be set after it and before hinting. HintQuad
 * stands apart: it works on the caller's eight numbers and touches no member.
 */
#include "PDF/Render/PDFAGG/LegacyPathHinter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Common/AlignedBuffer.h"
#include "Common/Exception.h"
#include "PDF/Content/Element.h"

namespace kzr { namespace PDF {

namespace legacy_hinter_detail {

// Start value for running minima and maxima; a box that receives no point stays inverted, with its
// low side above its high side.
constexpr double kBig = std::numeric_limits<double>::max();
// Slopes within about 2 degrees of an axis count as on the axis.
constexpr double kSteep = 28.64;
constexpr double kFlat = 0.035;

bool NearAxis(double x0, double y0, double x1, double y1)
{
    const double dx = std::fabs(x1 - x0), dy = std::fabs(y1 - y0);
    // Exact equality comes first, which keeps a zero dx out of the divisions below. A zero-length
    // segment counts as near an axis.
    if (y0 == y1 || x0 == x1) return true;
    if (dx <= 0.5 && dy / dx >= kSteep) return true;
    if (dy <= 0.5 && dy / dx <= kFlat) return true;
    return false;
}

// Counts numbers, not points: a cubic's three points take 6. Operators that take none leave the
// read position where it is.
uint32_t Need(uint8_t op)
{
    switch (op) {
    case 1: case 2: return 2;
    case 3: return 6;
    case 4: case 5: return 4;
    default: return 0;
    }
}

}  // namespace legacy_hinter_detail

using namespace legacy_hinter_detail;

LegacyPathHinter::LegacyPathHinter() = default;

// Emptiness is judged on the untransformed path. The second argument is ignored.
void LegacyPathHinter::StartPass(const Element& element, bool)
{
    m_flags = 0;
    m_hinted = false;
    m_empty = !UnhintedPathHinter::HasSegment(element.GetPathTypes(), element.GetPathTypesCount(),
                                               element.GetPathPoints(), element.GetPathPointCount());
}

// Adds one device vertex to the running box, length and weight sums that the score is built from.
// The first vertex only sets the box and the last position, whatever its weight, since there is no
// step to measure yet.
double LegacyPathHinter::AddVertexStats(VertexStats& st, double x, double y, double weight)
{
    if (st.count++ == 0) {
        st.last_x = x;
        st.last_y = y;
        st.x1 = st.x2 = x;
        st.y1 = st.y2 = y;
        return y;
    }
    if (!(weight > 0)) return weight;
    st.x1 = std::min(st.x1, x);
    st.y1 = std::min(st.y1, y);
    st.x2 = std::max(st.x2, x);
    st.y2 = std::max(st.y2, y);
    const double dx = x - st.last_x, dy = y - st.last_y;
    st.last_x = x;
    st.last_y = y;
    const double g = std::fabs(dx) + std::fabs(dy);
    // Lengths are |dx| + |dy|. A repeated point must stop here, because a step of 0 would push
    // short_factor to its top value of 1; the box and last position have already taken it in. The
    // negated test also stops a NaN.
    if (!(g >= 1.0 / 1024)) return 1.0 / 1024;
    // Signed on purpose: the score only damps long straight runs.
    if (dx < 1e-6 || dy < 1e-6) st.longest_axis = std::max(st.longest_axis, g);
    st.total += g;
    st.weighted += weight * g;
    // The maximum keeps the value of the shortest step: a step of 3 gives 0.8, a step of 15 gives
    // 0.
    st.short_factor = std::max(st.short_factor, 1 - g / 15);
    return st.short_factor;
}

// Rebuilds m_path_ops and m_path_coords in device space together with the box, subpath count and
// score. For fills it also drops operators that enclose nothing and closes an open last subpath;
// strokes keep these as they are, because an added closing edge would be drawn.
void LegacyPathHinter::ReadPath(const Element& element, const Common::Matrix2D& mtx, bool stroke)
{
    const uint8_t* ops = element.GetPathTypes();
    const double* pts = element.GetPathPoints();
    const uint32_t n = element.GetPathTypesCount() > 0 ? uint32_t(element.GetPathTypesCount()) : 0;
    const uint32_t nc = element.GetPathPointCount() > 0 ? uint32_t(element.GetPathPointCount()) : 0;
    m_matrix = mtx;
    m_path_bbox = Rect(kBig, kBig, -kBig, -kBig);
    m_subpaths = 0;
    m_score = 0;
    m_quadratic = false;
    m_hinted = false;
    m_stroke_mode = stroke;
    m_path_ops.clear();
    m_path_coords.clear();
    m_stats = VertexStats();
    // Fewer than four numbers cannot hold two points, so the arrays stay empty, the score 0 and
    // the box inverted.
    if (!ops || !pts || n == 0 || nc <= 3) return;
    m_path_ops.reserve(n);
    m_path_coords.reserve(nc);

    const Common::Matrix2D& m = mtx;
    auto put = [&](double x, double y, double weight) {
        // Rectangles double their numbers; the arrays keep 32-bit counts.
        if ((m_path_coords.size() + 2) * sizeof(double) > kMaxAlignedBufferBytes)
            Common::ReportText<StorageCapacityException>(
                {"(m_path_coords.size() + 2) * sizeof(double) <= kMaxAlignedBufferBytes", __LINE__, __FILE__,
                 "ReadPath"},
                "required buffer exceeds maximum size");
        const double tx = m.a * x + m.c * y + m.h, ty = m.b * x + m.d * y + m.v;
        m_path_coords.push_back(tx);
        m_path_coords.push_back(ty);
        if (weight > 0) AddVertexStats(m_stats, tx, ty, weight);
    };
    auto last = [&]() -> uint8_t { return m_path_ops.empty() ? 0 : m_path_ops.back(); };
    double start_x = 0, start_y = 0;  // device start of the current subpath
    uint32_t pos = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t op = ops[i];
        if (op > 6) continue;
        const uint32_t need = Need(op);
        // An operator whose numbers have run out is skipped, and a later one needing fewer may
        // still be read. pos grows only after this test, so it stays at or below nc and the
        // unsigned difference cannot wrap.
        if (need > nc - pos) continue;
        const bool at_end = i + 1 == n || ops[i + 1] == e_close;
        const double* p = pts + pos;
        pos += need;
        switch (op) {
        case e_move: {
            // A move that starts nothing is dropped from a fill. Its numbers were already consumed
            // above, so the following operators still read their own.
            if (!stroke && (i + 1 == n || ops[i + 1] == e_move || ops[i + 1] == e_rect)) break;
            // Taken before the new move is appended, as it must show how the previous subpath
            // ended: a line or curve there means it was left open and has not been counted yet.
            const uint8_t l = last();
            put(p[0], p[1], 1);
            start_x = m_path_coords[m_path_coords.size() - 2];
            start_y = m_path_coords.back();
            if (l >= e_line && l <= e_quad) ++m_subpaths;
            m_path_ops.push_back(e_move);
            break;
        }
        case e_line: {
            // A final line back to the start is dropped from a four-corner fill, so that it
            // becomes move, three lines and close, the pattern HintSubpath hands to SnapQuad. For
            // (0,0) (10,0) (10,5) (0,5) (0,0) the fifth point goes. The exact comparison works
            // because the same expression as in put produced the stored start.
            if (!stroke && at_end) {
                if (last() == e_close) break;
                const size_t k = m_path_ops.size();
                if (k >= 4 && m_path_ops[k - 4] == e_move && m_path_ops[k - 3] == e_line &&
                    m_path_ops[k - 2] == e_line && m_path_ops[k - 1] == e_line && m_path_coords.size() >= 8) {
                    const double tx = m.a * p[0] + m.c * p[1] + m.h, ty = m.b * p[0] + m.d * p[1] + m.v;
                    const double* q = m_path_coords.data() + m_path_coords.size() - 8;
                    if (tx == q[0] && ty == q[1]) break;
                }
            }
            put(p[0], p[1], 1);
            m_path_ops.push_back(e_line);
            break;
        }
        case e_cubic:
        case e_quad: {
            m_quadratic = op == e_quad;
            if (!stroke && at_end && last() == e_close) break;
            const int k = op == e_cubic ? 3 : 2;
            // Control points get weight 0 and stay out of the statistics, so the path box spans
            // curve end points, not the full bulge of a curve. The end point counts double.
            for (int j = 0; j < k; ++j) put(p[2 * j], p[2 * j + 1], j + 1 == k ? 2 : 0);
            m_path_ops.push_back(op);
            break;
        }
        // Rewritten as a move, three lines and a close, so the hinting code meets no e_rect from
        // here. The corners are transformed one by one, which keeps a rotated or skewed rectangle
        // correct.
        case e_rect: {
            const double x = p[0], y = p[1], w = p[2], h = p[3];
            const uint8_t l = last();
            (void)l;
            put(x, y, 1);
            start_x = m_path_coords[m_path_coords.size() - 2];
            start_y = m_path_coords.back();
            put(x + w, y, 1);
            put(x + w, y + h, 1);
            put(x, y + h, 1);
            m_path_ops.insert(m_path_ops.end(), {e_move, e_line, e_line, e_line, e_close});
            ++m_subpaths;
            break;
        }
        case e_close: {
            const uint8_t l = last();
            if (l == e_close) break;
            m_path_ops.push_back(e_close);
            // The closing edge has no vertex of its own, so the start is fed in again to count its
            // length. A close right after a move adds no subpath.
            if (l >= e_line && l <= e_quad) {
                ++m_subpaths;
                AddVertexStats(m_stats, start_x, start_y, 1);
            }
            break;
        }
        default:
            break;
        }
    }
    const uint8_t l = last();
    if (!stroke && l >= e_line && l <= e_quad) {
        m_path_ops.push_back(e_close);
        ++m_subpaths;
    }
    const double w = m_stats.x2 - m_stats.x1, h = m_stats.y2 - m_stats.y1;
    const double a = m_stats.weighted, c = m_stats.total;
    // Multiplies the subpath count, the mean weight (1 for lines, 2 for curves), the length
    // relative to the perimeter of the box, the short-step factor and a damping term. A
    // longest_axis of 25 brings the damping to 1 - 0.04 * 25 = 0, and the score with it.
    m_score = m_subpaths * (a / c) * (c / (2 * (w + h)) * m_stats.short_factor) *
              std::max(1 - 0.04 * m_stats.longest_axis, 0.0);
    if (m_stats.count > 0) m_path_bbox = Rect(m_stats.x1, m_stats.y1, m_stats.x2, m_stats.y2);
}

bool LegacyPathHinter::PreparePath()
{
    m_hinted_bbox = m_path_bbox;
    m_unsnapped_bbox = m_path_bbox;
    m_hinted_ops = m_path_ops;
    m_hinted_coords = m_path_coords;
    m_backup.clear();
    return true;
}

bool LegacyPathHinter::HintFill(const Element& element, const Common::Matrix2D& mtx)
{
    ReadPath(element, mtx, false);
    // The path has been read at this point, but the m_hinted_ arrays still hold their earlier
    // contents.
    if (m_flags & kNoHinting) return false;
    PreparePath();
    m_shape_kind = e_curved_kind;
    // 10 is the greatest thickness of a thin bar and 15 the side at or below which a shape counts
    // as small. Clip value 2 switches off the small-shape test and makes thin bars grow by half a
    // pixel on each side.
    m_hinted = HintSubpaths(10, 15, element.IsClippingPath() ? 2 : 0);
    return m_hinted;
}

bool LegacyPathHinter::HintStroke(const Element& element, const Common::Matrix2D& mtx, double device_width)
{
    ReadPath(element, mtx, true);
    m_stroke_width = device_width;
    if (m_flags & kNoHinting) return false;
    PreparePath();
    // The width goes in by reference: m_stroke_width becomes the fitted width on success and stays
    // device_width otherwise.
    m_hinted = SnapStroke(m_hinted_ops.data(), uint32_t(m_hinted_ops.size()), m_hinted_coords.data(),
                          uint32_t(m_hinted_coords.size()), m_stroke_width);
    return m_hinted;
}

// Takes four corners as x, y pairs in outline order and snaps them in place. Thin bars are
// switched off, so the limit of 0 has no effect. The coordinates are compared because one axis can
// move even when SnapQuad reports no full snap.
bool LegacyPathHinter::HintQuad(double* c)
{
    double x[4] = {c[0], c[2], c[4], c[6]}, y[4] = {c[1], c[3], c[5], c[7]};
    bool thin_bar = false;
    int32_t kind = 3;
    SnapQuad(x, y, false, false, thin_bar, kind, 0);
    bool moved = false;
    for (int i = 0; i < 4; ++i) {
        moved = moved || c[2 * i] != x[i] || c[2 * i + 1] != y[i];
        c[2 * i] = x[i];
        c[2 * i + 1] = y[i];
    }
    return moved;
}

// Runs HintSubpath over the hinted arrays and merges the outcomes into one result and one shape
// kind. A false return does not undo coordinates that were already moved.
bool LegacyPathHinter::HintSubpaths(double t, double s, int32_t clip)
{
    const bool thin = (m_flags & kThinShapes) != 0;
    const Rect& b = m_hinted_bbox;
    // One short side is enough: with s = 15, a 200 by 12 shape is small.
    const bool small = clip == 0 && (b.x2 - b.x1 <= s || b.y2 - b.y1 <= s);
    if (small && !thin) {
        m_shape_kind = e_curved_kind;
        return false;
    }
    m_shape_kind = e_rect_kind;
    bool result = false;
    int32_t kind_max = 0, count = 0, replaced_count = 0;
    size_t op = 0, pt = 0;
    while (op < m_hinted_ops.size()) {
        int32_t kind = e_rect_kind;
        bool replaced = false;
        const size_t before = op;
        if (HintSubpath(op, pt, clip, thin, t, kind, replaced)) result = true;
        if (op == before) ++op;  // a stray operator
        kind_max = std::max(kind_max, kind);
        ++count;
        replaced_count += replaced;
    }
    if (count > 0) m_shape_kind = std::max<int32_t>(kind_max, e_rect_kind);
    // Several rectangles together no longer form a single rectangle.
    if (count > 1 && m_shape_kind == e_rect_kind) m_shape_kind = e_polygon_kind;
    // A small shape keeps its hinting only if at least half of its subpaths became thin bars, for
    // example two out of three.
    if (small && count > 0) result = result && 2 * replaced_count >= count;
    return result;
}

// Handles one subpath from op and pt and leaves both behind it, so the caller can go on with the
// next. Four-corner outlines go to SnapQuad; others are walked once to collect near-axis points,
// then either replaced by a thin bar or rounded point by point.
bool LegacyPathHinter::HintSubpath(size_t& op, size_t& pt, int32_t clip, bool thin, double t, int32_t& kind,
                                   bool& replaced)
{
    uint8_t* ops = m_hinted_ops.data();
    const size_t n = m_hinted_ops.size();
    std::vector<double>& co = m_hinted_coords;
    const size_t np = co.size() / 2;
    if (n - op >= 5 && ops[op] == e_move && ops[op + 1] == e_line && ops[op + 2] == e_line &&
        ops[op + 3] == e_line && ops[op + 4] == e_close && pt + 4 <= np) {
        double x[4], y[4];
        for (int i = 0; i < 4; ++i) {
            x[i] = co[2 * (pt + i)];
            y[i] = co[2 * (pt + i) + 1];
        }
        bool thin_bar = false;
        SnapQuad(x, y, clip == 2, thin, thin_bar, kind, t);
        replaced = thin_bar;
        for (int i = 0; i < 4; ++i) {
            co[2 * (pt + i)] = x[i];
            co[2 * (pt + i) + 1] = y[i];
        }
        op += 5;
        pt += 4;
        return true;
    }

    const size_t first_op = op, first_pt = pt;
    double bx1 = kBig, by1 = kBig, bx2 = -kBig, by2 = -kBig;
    double rx1 = kBig, ry1 = kBig, rx2 = -kBig, ry2 = -kBig;
    std::vector<size_t> marked;
    // Only records the point and widens the box of rounded positions. Rounding waits until the
    // walk is over, so that each edge is tested on its original coordinates and not on a
    // neighbour's snapped one.
    auto mark = [&](size_t i) {
        if (std::find(marked.begin(), marked.end(), i) == marked.end()) marked.push_back(i);
        const double x = std::floor(co[2 * i] + 0.5), y = std::floor(co[2 * i + 1] + 0.5);
        rx1 = std::min(rx1, x); rx2 = std::max(rx2, x);
        ry1 = std::min(ry1, y); ry2 = std::max(ry2, y);
    };
    bool begun = false, curves = false;
    size_t start = pt;
    double area = 0;
    int lines = 0;
    for (; op < n; ++op) {
        const uint8_t o = ops[op];
        if (o == e_move) {
            // The next subpath's move is left unread for the next call.
            if (begun) break;
            if (pt >= np) { ++op; break; }
            begun = true;
            start = pt;
            if (thin) {
                bx1 = std::min(bx1, co[2 * pt]); bx2 = std::max(bx2, co[2 * pt]);
                by1 = std::min(by1, co[2 * pt + 1]); by2 = std::max(by2, co[2 * pt + 1]);
            }
            ++pt;
        } else if (o == e_line) {
            if (pt >= np || pt == 0) { ++op; break; }
            const double x0 = co[2 * (pt - 1)], y0 = co[2 * (pt - 1) + 1], x1 = co[2 * pt], y1 = co[2 * pt + 1];
            if (thin) {
                bx1 = std::min(bx1, x1); bx2 = std::max(bx2, x1);
                by1 = std::min(by1, y1); by2 = std::max(by2, y1);
            }
            // One term of the shoelace sum. With the closing term added and the total halved it
            // gives the signed area: (0,0) (10,0) (10,2) (0,2) yields 0 + 20 + 20 + 0, so 20.
            // Curves add nothing, but they also clear thin, and the area is used for thin outlines
            // only.
            area += x0 * y1 - x1 * y0;
            ++lines;
            if (NearAxis(x0, y0, x1, y1)) {
                mark(pt - 1);
                mark(pt);
            } else {
                thin = false;
            }
            ++pt;
        } else if (o == e_cubic || o == e_quad) {
            pt += o == e_cubic ? 3 : 2;
            curves = true;
            thin = false;
        } else if (o == e_rect) {
            pt += 2;
        } else if (o == e_close) {
            ++op;
            break;
        }
    }
    // Curve operators advance without a bounds check, so the index is held to the stored points
    // before the loops below use it.
    pt = std::min(pt, np);
    if (begun && pt > start) {
        const size_t l = pt - 1;
        area += co[2 * l] * co[2 * start + 1] - co[2 * start] * co[2 * l + 1];
    }
    area /= 2;

    const double w = bx2 - bx1, h = by2 - by1;
    // A many-pointed outline counts as a bar when one side is at most t, one side exceeds 3, and
    // it fills at least 90 percent of its box. The loop below also wants each point within 0.35 of
    // some side of the box.
    if (thin && begun && lines > 2 && (t >= w || t >= h) && (w > 3 || h > 3) && w > 0 && h > 0 &&
        std::fabs(area) / (w * h) >= 0.9) {
        bool near = true;
        for (size_t i = start; i < pt && near; ++i) {
            const double x = co[2 * i], y = co[2 * i + 1];
            if (std::fabs(x - bx1) > 0.35 && std::fabs(x - bx2) > 0.35 && std::fabs(y - by1) > 0.35 &&
                std::fabs(y - by2) > 0.35)
                near = false;
        }
        if (near) {
            auto thin_axis = [&](double lo, double hi, double size, double& a, double& b) {
                if (clip == 2) {
                    a = lo - 0.5;
                    b = hi + 0.5;
                    return;
                }
                // Rounds outwards but ignores an overhang of up to about 0.1. The range 2.85 to
                // 3.15 first gives 2 to 4, a full pixel more than its size, and is cut to 2 to 3;
                // 2.95 to 3.05 gives 3 to 3 and is widened to 3 to 4.
                a = std::floor(lo + 0.1);
                b = std::floor(hi + 0.9);
                if (b - a >= size + 1) b -= 1;
                if (a == b) b = a + 1;
            };
            double x1, y1, x2, y2;
            if (h < w) {
                thin_axis(by1, by2, h, y1, y2);
                x1 = std::floor(bx1 + 0.5);
                x2 = std::floor(bx2 + 0.5);
            } else {
                thin_axis(bx1, bx2, w, x1, x2);
                y1 = std::floor(by1 + 0.5);
                y2 = std::floor(by2 + 0.5);
            }
            // Two corner orders, picked by the sign of the area, keep the winding direction, on
            // which a nonzero fill depends.
            const double cx[4] = {x1, x2, x2, x1}, cy[4] = {y1, y1, y2, y2};
            const double ex[4] = {x1, x1, x2, x2}, ey[4] = {y1, y2, y2, y1};
            size_t k = first_op, corner = 0;
            // The first four operators of the subpath become the corners.
            for (size_t i = start; i < pt; ++i, ++corner) {
                // Points after the fourth collapse onto the last corner. They are not removed,
                // because later subpaths are found by their position in the array.
                const size_t c = std::min<size_t>(corner, 3);
                co[2 * i] = area > 0 ? cx[c] : ex[c];
                co[2 * i + 1] = area > 0 ? cy[c] : ey[c];
            }
            for (corner = 0; k < op && corner < 4; ++k) {
                if (ops[k] == e_close) break;
                ops[k] = corner == 0 ? e_move : e_line;
                ++corner;
            }
            // Surplus lines are retired in place for the same reason: erasing them would shift the
            // operators that follow.
            for (; k < op; ++k)
                if (ops[k] == e_line) ops[k] = e_retired;
            kind = e_rect_kind;
            replaced = true;
            return true;
        }
    }

    (void)first_pt;
    // Rounding has squeezed the marked points onto one line, so the original points are saved in
    // case the whole subpath collapses.
    const bool flat = rx1 == rx2 || ry1 == ry2;
    if (flat) m_backup.assign(co.begin() + 2 * start, co.begin() + 2 * pt);
    for (size_t i : marked) {
        co[2 * i] = std::floor(co[2 * i] + 0.5);
        co[2 * i + 1] = std::floor(co[2 * i + 1] + 0.5);
    }
    bool result = !marked.empty();
    kind = curves ? e_curved_kind : e_polygon_kind;
    if (flat && pt > start) {
        bool same_x = true, same_y = true;
        for (size_t i = start; i < pt; ++i) {
            same_x = same_x && co[2 * i] == co[2 * start];
            same_y = same_y && co[2 * i + 1] == co[2 * start + 1];
        }
        // Unmarked points can still give the shape an extent. If none does, as when all y from 2.1
        // to 2.4 became 2, the fill would vanish, so the saved points return.
        if (same_x || same_y) {
            std::copy(m_backup.begin(), m_backup.end(), co.begin() + 2 * start);
            result = false;
        }
    }
    return result;
}

// Snaps four corners given in outline order. A quad accepted as a thin bar is fitted by its thin
// and long axes; any other goes to SnapQuadEdges. kind is 1 when the quad ends up as an upright
// rectangle and 3 otherwise.
void LegacyPathHinter::SnapQuad(double* x, double* y, bool pad, bool thin, bool& thin_bar, int32_t& kind, double t)
{
    thin_bar = false;
    kind = 3;
    const double x1 = std::min({x[0], x[1], x[2], x[3]}), x2 = std::max({x[0], x[1], x[2], x[3]});
    const double y1 = std::min({y[0], y[1], y[2], y[3]}), y2 = std::max({y[0], y[1], y[2], y[3]});
    const double w = x2 - x1, h = y2 - y1;
    if (thin && (t >= w || t >= h) && (w > 3 || h > 3) && w > 0 && h > 0) {
        thin_bar = true;
        for (int i = 0; i < 4 && thin_bar; ++i) {
            const int j = (i + 1) & 3;
            const double dx = std::fabs(x[j] - x[i]), dy = std::fabs(y[j] - y[i]);
            // Every edge must lie along an axis, here without the half-pixel limit of NearAxis.
            if (!(dx == 0 || dy / dx >= kSteep || dy / dx <= kFlat)) thin_bar = false;
            const bool nx = std::fabs(x[i] - x1) <= 0.35 || std::fabs(x[i] - x2) <= 0.35;
            const bool ny = std::fabs(y[i] - y1) <= 0.35 || std::fabs(y[i] - y2) <= 0.35;
            if (!nx && !ny) thin_bar = false;
        }
        if (thin_bar) {
            // u: the thin axis, v: the long axis.
            auto fit = [&](double* u, double* v, double lo0, double hi0, double size) {
                double lo, hi;
                if (pad) {
                    lo = lo0 - 0.5;
                    hi = hi0 + 0.5;
                } else {
                    lo = std::floor(lo0 + 0.1);
                    hi = std::floor(hi0 + 0.9);
                    if (hi - lo >= size + 1) hi -= 1;
                    if (lo == hi) hi += 1;
                }
                // Corners 0 and 2, like 1 and 3, are diagonal and so lie on opposite sides of the
                // bar. Comparing each pair keeps the corner order, and with it the winding.
                if (u[2] >= u[0]) { u[0] = lo; u[2] = hi; } else { u[0] = hi; u[2] = lo; }
                if (u[3] >= u[1]) { u[1] = lo; u[3] = hi; } else { u[1] = hi; u[3] = lo; }
                int a0, a1, b0, b1;  // the two ends
                // The edge from corner 0 that covers more of the long axis is a long side, so
                // corner 0 shares its end of the bar with the other neighbour.
                if (std::fabs(v[0] - v[1]) > std::fabs(v[0] - v[3])) {
                    a0 = 0; a1 = 3; b0 = 1; b1 = 2;
                } else {
                    a0 = 0; a1 = 1; b0 = 3; b1 = 2;
                }
                // Makes a the lower end, as left and right below assume.
                if (v[a0] + v[a1] > v[b0] + v[b1]) {
                    std::swap(a0, b0);
                    std::swap(a1, b1);
                }
                const double left = std::floor(std::min(v[a0], v[a1]) + 0.5);
                const double right = std::floor(std::max(v[b0], v[b1]) + 0.5);
                v[a0] = v[a1] = left;
                v[b0] = v[b1] = right;
            };
            if (h < t)
                fit(y, x, y1, y2, h);
            else
                fit(x, y, x1, x2, w);
            kind = 1;
            return;
        }
    }
    kind = SnapQuadEdges(x, y) ? 1 : 3;
}

// Snaps x and y independently and returns true only if both succeed; a failure on one axis leaves
// the other's snapping in place.
bool LegacyPathHinter::SnapQuadEdges(double* x, double* y)
{
    double ox[4], oy[4];
    std::copy(x, x + 4, ox);
    std::copy(y, y + 4, oy);
    bool snapped = true;
    // One axis: u the coordinate snapped, v the other one.
    auto axis = [&](double* u, const double* v) {
        (void)v;
        // e is the neighbour of corner 0 that is closer in u, so 0 and e form the edge lying
        // across this axis. For x in (0,0) (10,0) (10,5) (0,5) that is corner 3.
        const int e = std::fabs(u[0] - u[3]) >= std::fabs(u[0] - u[1]) ? 1 : 3;
        const int o1 = e == 1 ? 2 : 1, o2 = e == 1 ? 3 : 2;  // the opposite edge
        if (std::fabs(u[0] - u[e]) > 0.5) return false;
        const bool left = u[0] <= u[o1] && u[0] <= u[o2];
        const bool right = u[0] >= u[o1] && u[0] >= u[o2];
        const bool opp_ok = std::fabs(u[o1] - u[o2]) <= 0.5;
        if (left) {
            // Edges at 2.8 and 7.2 go outwards to 2 and 8, while 2.95 and 7.05 stay within the 0.1
            // tolerance and go to 3 and 7.
            const double l = std::floor(std::min(u[0], u[e]) + 0.1);
            u[0] = u[e] = l;
            if (!opp_ok) return false;
            double r = std::floor(std::max(u[o1], u[o2]) + 0.9);
            if (r == l) r += 1;
            u[o1] = u[o2] = r;
            return true;
        }
        if (right) {
            double r = std::floor(std::max(u[0], u[e]) + 0.9);
            u[0] = u[e] = r;
            if (!opp_ok) return false;
            const double l = std::floor(std::min(u[o1], u[o2]) + 0.1);
            // The upper edge gives way to keep the shape one pixel wide; here that is the edge of
            // corner 0, so it is written again.
            if (l == r) r += 1;
            u[0] = u[e] = r;
            u[o1] = u[o2] = l;
            return true;
        }
        return false;
    };
    if (!axis(x, y)) snapped = false;
    if (!axis(y, x)) snapped = false;
    auto same = [&](int i, int j) { return x[i] == x[j] && y[i] == y[j]; };
    // Two opposite edges have shrunk to points, which leaves a line without area, so all corners
    // go back to their input.
    if ((same(0, 1) && same(2, 3)) || (same(0, 3) && same(1, 2))) {
        std::copy(ox, ox + 4, x);
        std::copy(oy, oy + 4, y);
        snapped = false;
    }
    return snapped;
}

// Moves near-axis segments so that the stroke's borders fall on pixel boundaries. Segments are
// measured on co while results go to m_backup, so one fit does not influence the next; co and
// width change only when at least one segment was fitted.
bool LegacyPathHinter::SnapStroke(const uint8_t* ops, uint32_t op_count, double* co, uint32_t coord_count,
                                  double& width)
{
    if (!ops || !co || op_count == 0 || coord_count < 2) return false;
    m_backup.assign(co, co + coord_count);
    // Rounds the width up from a fraction of 0.25: 1.2 becomes 1 and 1.3 becomes 2. Hairlines and
    // non-finite widths become 1.
    double e = std::floor(0.75 + width);
    if (e == 0 || !std::isfinite(e)) e = 1;
    if (ops[0] != e_move) return false;
    const bool single = coord_count == 4;
    const uint32_t np = coord_count / 2;
    double new_width = e;
    bool fitted = false;

    auto fit = [&](double m) {
        // Odd widths are centred on a pixel, even ones on a boundary. At 5.2 a width of 3 moves to
        // 5.5 and covers 4 to 7; a width of 2 moves to 5 and covers 4 to 6.
        if (!single) return std::fmod(e, 2) != 0 ? std::floor(m) + 0.5 : std::floor(m + 0.5);
        const double w = width;
        const double half = std::fabs(w / 2);
        const double frac = half - std::floor(half);
        // A lone line chooses its width from half the stroke width: a fraction near 0.5 gives an
        // odd width, so 3.2 (half 1.6) becomes 3, and the rest an even one, so 2.2 (half 1.1)
        // becomes 2.
        if (std::fabs(frac - 0.5) <= 0.25) {
            new_width = 2 * std::floor(w / 2 + 0.2) + 1;
            return std::floor(m) + 0.5;
        }
        new_width = 2 * std::floor(w / 2 + 0.7);
        if (new_width == 0) {
            new_width = 1;
            return std::floor(m + 0.5) + 0.5;
        }
        return std::floor(m + 0.5);
    };
    auto segment = [&](uint32_t i, uint32_t j) {
        const double x1 = co[2 * i], y1 = co[2 * i + 1], x2 = co[2 * j], y2 = co[2 * j + 1];
        const double dx = std::fabs(x1 - x2), dy = std::fabs(y1 - y2);
        const bool zero = dx == 0 && dy == 0;
        // A zero-length segment is fitted only when it is the entire path; inside a longer path it
        // has no direction to follow.
        const bool horizontal = (y1 == y2 && (!zero || single)) || (dy <= 0.5 && dy / dx <= kFlat);
        const bool vertical = !zero && (x1 == x2 || (dx <= 0.5 && dy / dx >= kSteep));
        if (horizontal) {
            // Both ends take the fitted midpoint. A horizontal segment writes y and a vertical one
            // x, so a corner between the two receives both.
            m_backup[2 * i + 1] = m_backup[2 * j + 1] = fit((y1 + y2) / 2);
            fitted = true;
        } else if (vertical) {
            m_backup[2 * i] = m_backup[2 * j] = fit((x1 + x2) / 2);
            fitted = true;
        }
    };
    uint32_t pt = 0, first = 0, segments = 0;
    bool have = false;
    for (uint32_t k = 0; k < op_count; ++k) {
        const uint8_t o = ops[k];
        if (o == e_move) {
            if (pt >= np) break;
            first = pt++;
            segments = 0;
            have = true;
        } else if (o == e_line) {
            if (pt >= np || !have) break;
            segment(pt - 1, pt);
            ++segments;
            ++pt;
        } else if (o == e_cubic) {
            pt += 3;
            ++segments;
        } else if (o == e_quad || o == e_rect) {
            pt += 2;
            ++segments;
        } else if (o == e_close) {
            // With a single segment the closing edge would just retrace it, so at least two are
            // required. The index test is needed because curves may have moved pt past the stored
            // points.
            if (have && segments >= 2 && pt > 0 && pt - 1 < np) segment(pt - 1, first);
        } else {
            break;
        }
    }
    if (!fitted) return false;
    std::copy(m_backup.begin(), m_backup.end(), co);
    width = new_width;
    return true;
}

}}  // namespace kzr::PDF
