/*
 * Turns a path into the outline of its stroke, or cuts it into dashes, one output vertex per call.
 * Both generators hold one sub-path: AddVertex collects its points, the first Rewind after new
 * points closes and shortens it, and Vertex then steps a state machine until it returns stop. The
 * stroker walks the points forward along one side and back along the other, filling a small buffer
 * with a cap or join at a time. The dasher walks the segments with a position in the dash values
 * that carries over from segment to segment. Widths, limits and dash values are checked before the
 * geometry uses them.
 */
#include "PDF/Render/PDFAGG/AggStroke.h"


#include <algorithm>
#include <cmath>
#include <vector>

namespace kzr { namespace PDF {

namespace agg_stroke_detail {

// Above this product of half width and approximation scale a round join
// would take more than about 800 steps (pi * sqrt(product)).
constexpr double kMaxArcScale = 65536.0;

}  // namespace agg_stroke_detail

AggStroke::AggStroke()
    : m_width(0.5),
      m_width_abs(0.5),
      m_width_eps(0.5 / 1024.0),
      m_width_sign(1),
      m_miter_limit(4.0),
      m_inner_miter_limit(1.01),
      m_approx_scale(1.0),
      m_line_cap(e_butt_cap),
      m_line_join(e_miter_join),
      m_inner_join(e_inner_miter)
{
}

void AggStroke::SetWidth(double w)
{
    m_width = w * 0.5;
    if (m_width < 0) {
        m_width_abs = -m_width;
        m_width_sign = -1;
    } else {
        m_width_abs = m_width;
        m_width_sign = 1;
    }
    // The factor is 1/1024: w = 3 gives a half width of 1.5 and an epsilon of about 0.00146.
    // CalcJoin compares it with the flatness of a turn.
    m_width_eps = m_width * 0.0009765625;
}

int32_t LineCapFromGState(int cap, int32_t previous)
{
    // Round and square trade numbers on the way: round is 1 here but 2 in AggStroke, square 2 here
    // but 1 there, so passing the code straight through would swap them.
    switch (cap) {
    case 0: return AggStroke::e_butt_cap;
    case 1: return AggStroke::e_round_cap;
    case 2: return AggStroke::e_square_cap;
    default: return previous;
    }
}

int32_t LineJoinFromGState(int join, int32_t previous)
{
    switch (join) {
    case 0: return AggStroke::e_miter_join_revert;
    case 1: return AggStroke::e_round_join;
    case 2: return AggStroke::e_bevel_join;
    default: return previous;
    }
}

AggStrokeGenerator::AggStrokeGenerator() { SetParams(m_params); }

void AggStrokeGenerator::SetParams(const AggStroke& params)
{
    // The caller's values are kept untouched for GetParams; only m_stroke is corrected, and the
    // geometry reads m_stroke alone.
    m_params = params;
    AggStroke& st = m_stroke;
    st = params;
    // A width that is not a number outlines nothing rather than NaN points.
    st.SetWidth(std::isfinite(params.m_width) ? params.m_width * 2.0 : 0.0);
    double scale = params.m_approx_scale;
    // Written as a negated comparison so that NaN is caught too, since every comparison with NaN
    // is false. The miter limits below are tested the same way.
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1.0;
    // Brings the product back to exactly the limit: a half width of 131072 at scale 1 goes on with
    // scale 0.5. The width itself is not changed, only the fineness of its arcs.
    if (st.m_width_abs * scale > agg_stroke_detail::kMaxArcScale) scale = agg_stroke_detail::kMaxArcScale / st.m_width_abs;
    st.m_approx_scale = scale;
    // Below 1 the clipped miter would reach behind the bevel.
    if (!(st.m_miter_limit >= 1.0)) st.m_miter_limit = 1.0;
    if (!(st.m_inner_miter_limit >= 1.0)) st.m_inner_miter_limit = 1.0;
}

double AggStrokeGenerator::OutlineReach() const
{
    // Uses the corrected values, so a limit raised to 1 counts as 1. The default stroke reaches
    // 0.5 * (4 + 1) = 2.5.
    const AggStroke& st = m_stroke;
    return st.m_width_abs * (std::max(st.m_miter_limit, st.m_inner_miter_limit) + 1.0);
}

// The stroke parameters and the shortening stay, so the next sub-path is outlined alike. The
// output buffer needs no clearing here because CalcCap and CalcJoin each empty it before they
// write.
void AggStrokeGenerator::RemoveAll()
{
    m_source.RemoveAll();
    m_closed = false;
    m_status = e_initial;
}

namespace agg_stroke_detail {

// The next double above v toward 1e14, plus 2e-8: a second point just far
// enough from v to survive the merge distance.
double Nudge(double v) { return std::nextafter(v, 1e14) + 2e-8; }

}  // namespace agg_stroke_detail

void AggStrokeGenerator::AddVertex(double x, double y, unsigned cmd)
{
    m_status = e_initial;
    if (cmd == AggCmd::kMoveTo) {
        // A move-to replaces the last point held instead of opening a second sub-path, so
        // RemoveAll has to be called between sub-paths.
        if (m_source.Size()) m_source.RemoveLast();
        m_source.Add({x, y, 0.0});
    } else if (AggCmd::IsVertex(cmd)) {
        m_source.Add({x, y, 0.0});
    } else {
        m_closed = (cmd & AggCmd::kFlagClose) != 0;
        // A one-point sub-path that is ended becomes a segment just long
        // enough to get its caps.
        if (m_source.Size() == 1) {
            // Copied before Add, which may move the storage a reference would point into. A lone
            // point (5, 5) gets a partner at about (5, 5.00000002), which gives the caps a
            // direction.
            const AggVertexDist v0 = m_source[0];
            m_source.Add({v0.x, agg_stroke_detail::Nudge(v0.y), 0.0});
        }
    }
}

void AggStrokeGenerator::Rewind(unsigned)
{
    // Closing and shortening change the stored points, so they run once per set of vertices. A
    // second Rewind without new points only goes back to the start; otherwise it would cut the
    // shortening off again.
    if (m_status == e_initial) {
        const size_t n = m_source.Size();
        // A zero-length open sub-path strokes as the dot of its round caps.
        if (!m_closed && n >= 2 && m_stroke.m_line_cap == AggStroke::e_round_cap) {
            AggVertexDist& prev = m_source[n - 2];
            AggVertexDist& last = m_source[n - 1];
            if (std::hypot(last.x - prev.x, last.y - prev.y) <= 2e-8) {
                last.y = agg_stroke_detail::Nudge(last.y);
                // The stored length is refreshed after the point has moved, because CalcCap
                // divides by it.
                prev.Measure(last);
            }
        }
        m_source.Close(m_closed);
        m_source.Shorten(m_shorten, m_closed);
        // A closed sub-path of two points is stroked open, with caps.
        if (m_source.Size() < 3) m_closed = false;
    }
    m_status = e_ready;
    m_src_vertex = 0;
    m_out_vertex = 0;
}

// Number of points strictly between the two ends of an arc. A span of pi with steps of 0.5 gives
// 6.28, so 6 points.
int32_t AggStrokeGenerator::ArcSteps(double span, double da) const
{
    const double n = span / da;
    // NaN (0 / 0) and negative quotients end here with no inner points. The cap in the next line
    // is tested before the cast, since converting an infinite or too large double to int32_t is
    // undefined; a zero step gives infinity and so the cap.
    if (!(n >= 0)) return 0;
    return n >= kMaxArcPoints ? kMaxArcPoints : int32_t(n);
}

// Emits the arc around (x, y) from offset (dx1, dy1) to offset (dx2, dy2), both ends included,
// turning toward larger angles for a positive width and smaller ones for a negative width.
void AggStrokeGenerator::CalcArc(Points& out, double x, double y, double dx1, double dy1, double dx2, double dy2) const
{
    const AggStroke& st = m_stroke;
    // Multiplying by the sign turns the offsets of a negative width by half a turn; the later
    // product of cosine and the signed m_width turns them back, so the inner points fall on the
    // same side as the ends.
    double a1 = std::atan2(dy1 * st.m_width_sign, dx1 * st.m_width_sign);
    double a2 = std::atan2(dy2 * st.m_width_sign, dx2 * st.m_width_sign);
    // The angle whose chord strays from the circle by about 1/8 unit at scale 1. Half width 0.5
    // gives 2 * acos(0.5 / 0.625) = 1.287, so a quarter turn gets one inner point.
    double da = std::acos(st.m_width_abs / (st.m_width_abs + 0.125 / st.m_approx_scale)) * 2;
    // The ends are the offsets as given, not recomputed from angles, so the arc meets the
    // neighbouring edges without a rounding gap.
    out.push_back({x + dx1, y + dy1});
    if (st.m_width_sign > 0) {
        // Keeps the sweep positive across the cut of atan2: from 3.0 to -3.0 becomes 3.0 to 3.283,
        // a sweep of 0.283 rather than one of -6.
        if (a1 > a2) a2 += 2 * M_PI;
        const int32_t n = ArcSteps(a2 - a1, da);
        // n inner points divide the sweep into n + 1 equal parts, so the last step is as long as
        // the others.
        da = (a2 - a1) / (n + 1);
        a1 += da;
        for (int32_t i = 0; i < n; ++i) {
            out.push_back({x + std::cos(a1) * st.m_width, y + std::sin(a1) * st.m_width});
            a1 += da;
        }
    } else {
        if (a1 < a2) a2 -= 2 * M_PI;
        const int32_t n = ArcSteps(a1 - a2, da);
        da = (a1 - a2) / (n + 1);
        a1 -= da;
        for (int32_t i = 0; i < n; ++i) {
            out.push_back({x + std::cos(a1) * st.m_width, y + std::sin(a1) * st.m_width});
            a1 -= da;
        }
    }
    out.push_back({x + dx2, y + dy2});
}

namespace agg_stroke_detail {

// Meeting point of the infinite lines ab and cd; r may lie outside 0 to 1, as it does for the tip
// of an outer miter. Lines (0,0)-(1,0) and (2,-1)-(2,1) give r = 4 / 2 = 2 and the point (2, 0).
// On false, x and y are left as they were.
bool Intersection(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy, double* x,
                  double* y)
{
    const double num = (ay - cy) * (dx - cx) - (ax - cx) * (dy - cy);
    const double den = (bx - ax) * (dy - cy) - (by - ay) * (dx - cx);
    if (std::fabs(den) < 1e-30) return false;
    const double r = num / den;
    *x = ax + r * (bx - ax);
    *y = ay + r * (by - ay);
    return true;
}

// The sign tells on which side of the line through the first two points (x, y) lies; 0 is on the
// line. For (0,0) to (1,0) the point (1,1) gives -1. The offset side of a positive width is the
// positive one.
double Cross(double x1, double y1, double x2, double y2, double x, double y)
{
    return (x - x2) * (y2 - y1) - (y - y2) * (x2 - x1);
}

}  // namespace agg_stroke_detail

// Joins the two offset edges at b with their meeting point if it lies within half width * mlimit
// of b, and otherwise with what kind asks for. With half width 1, the corner (0,0), (10,0),
// (10,10) has its tip at (11,-1), 1.414 from b, so a limit of 4 gives that one point. Appends to
// out without clearing it.
void AggStrokeGenerator::CalcMiter(Points& out, const AggVertexDist& a, const AggVertexDist& b,
                                   const AggVertexDist& c, double dx1, double dy1, double dx2, double dy2,
                                   int32_t kind, double mlimit, double dbevel) const
{
    using namespace agg_stroke_detail;
    const AggStroke& st = m_stroke;
    double xi = b.x, yi = b.y, di = 1;
    const double lim = st.m_width_abs * mlimit;
    bool exceeded = true, failed = true;
    if (Intersection(a.x + dx1, a.y - dy1, b.x + dx1, b.y - dy1, b.x + dx2, b.y - dy2, c.x + dx2, c.y - dy2, &xi,
                     &yi)) {
        di = std::hypot(xi - b.x, yi - b.y);
        if (di <= lim) {
            out.push_back({xi, yi});
            exceeded = false;
        }
        failed = false;
    } else {
        const double tx = b.x + dx1, ty = b.y - dy1;
        // The edges are parallel: the path either runs straight on or doubles back. Straight on,
        // the offset point lies on the same side of both segments and is enough by itself; doubled
        // back, the sides differ and the join is treated as over the limit.
        if ((Cross(a.x, a.y, b.x, b.y, tx, ty) < 0.0) == (Cross(b.x, b.y, c.x, c.y, tx, ty) < 0.0)) {
            out.push_back({tx, ty});
            exceeded = false;
        }
    }
    if (!exceeded) return;
    switch (kind) {
    case AggStroke::e_miter_join_revert:
        out.push_back({b.x + dx1, b.y - dy1});
        out.push_back({b.x + dx2, b.y - dy2});
        break;
    // CalcArc adds both parts of an offset, while the offsets here are (dx, -dy), hence the minus
    // signs.
    case AggStroke::e_miter_join_round: CalcArc(out, b.x, b.y, dx1, -dy1, dx2, -dy2); break;
    default:
        if (failed) {
            // Doubled back there is no tip to cut, so both offset points are pushed on along the
            // incoming direction by half width * mlimit. Half width 1 and limit 4 at (10,0) end
            // the turn at (14,-1) and (14,1).
            const double m = mlimit * st.m_width_sign;
            out.push_back({b.x + dx1 + dy1 * m, b.y - dy1 + dx1 * m});
            out.push_back({b.x + dx2 - dy2 * m, b.y - dy2 - dx2 * m});
        } else {
            const double x1 = b.x + dx1, y1 = b.y - dy1, x2 = b.x + dx2, y2 = b.y - dy2;
            // Cuts the tip with a line at distance lim from b, k being the share of the way from
            // the bevel to the tip. In the corner above with limit 1, k = (1 - 0.707) / (1.414 -
            // 0.707) = 0.414, giving (10.414,-1) and (11,-0.414).
            const double k = (lim - dbevel) / (di - dbevel);
            out.push_back({x1 + (xi - x1) * k, y1 + (yi - y1) * k});
            out.push_back({x2 + (xi - x2) * k, y2 + (yi - y2) * k});
        }
        break;
    }
}

// Caps the end a of the segment from a to its neighbour b; len is their distance and must not be
// 0. For a = (0,0), b = (10,0) and half width 1, a butt cap runs from (0,1) to (0,-1), a square
// one from (-1,1) to (-1,-1), and a triangle puts (-1,0) between the butt points.
void AggStrokeGenerator::CalcCap(Points& out, const AggVertexDist& a, const AggVertexDist& b, double len) const
{
    const AggStroke& st = m_stroke;
    out.clear();
    const double dx1 = (b.y - a.y) / len * st.m_width;
    const double dy1 = (b.x - a.x) / len * st.m_width;
    if (st.m_line_cap == AggStroke::e_round_cap) {
        double da = std::acos(st.m_width_abs / (st.m_width_abs + 0.125 / st.m_approx_scale)) * 2;
        const int32_t n = ArcSteps(M_PI, da);
        // The half circle is divided evenly: half width 1 at scale 1 gives 3 inner points, a
        // quarter of pi apart, between the two end points.
        da = M_PI / (n + 1);
        out.push_back({a.x - dx1, a.y + dy1});
        if (st.m_width_sign > 0) {
            double a1 = std::atan2(dy1, -dx1) + da;
            for (int32_t i = 0; i < n; ++i) {
                out.push_back({a.x + std::cos(a1) * st.m_width, a.y + std::sin(a1) * st.m_width});
                a1 += da;
            }
        } else {
            double a1 = std::atan2(-dy1, dx1) - da;
            for (int32_t i = 0; i < n; ++i) {
                out.push_back({a.x + std::cos(a1) * st.m_width, a.y + std::sin(a1) * st.m_width});
                a1 -= da;
            }
        }
        out.push_back({a.x + dx1, a.y - dy1});
        return;
    }
    double dx2 = 0, dy2 = 0;
    if (st.m_line_cap == AggStroke::e_square_cap) {
        dx2 = dy1 * st.m_width_sign;
        dy2 = dx1 * st.m_width_sign;
    }
    out.push_back({a.x - dx1 - dx2, a.y + dy1 - dy2});
    if (st.m_line_cap == AggStroke::e_triangle_cap)
        out.push_back({a.x - dy1 * st.m_width_sign, a.y - dx1 * st.m_width_sign});
    out.push_back({a.x + dx1 - dx2, a.y - dy1 - dy2});
}

// Emits the join at b for the side at offset (dx, -dy). The other side comes from the same code by
// passing the neighbours swapped, as e_outline2 does. Both lengths are divisors and must not be 0.
void AggStrokeGenerator::CalcJoin(Points& out, const AggVertexDist& a, const AggVertexDist& b, const AggVertexDist& c,
                                  double len1, double len2) const
{
    using namespace agg_stroke_detail;
    const AggStroke& st = m_stroke;
    const double dx1 = st.m_width * (b.y - a.y) / len1;
    const double dy1 = st.m_width * (b.x - a.x) / len1;
    const double dx2 = st.m_width * (c.y - b.y) / len2;
    const double dy2 = st.m_width * (c.x - b.x) / len2;
    out.clear();
    const double cp = Cross(a.x, a.y, b.x, b.y, c.x, c.y);
    // The path turns toward the side being outlined, so this is the inner side. A cp of 0,
    // straight on or doubled back, is handled as an outer join below.
    if (cp != 0 && (cp > 0) == (st.m_width > 0)) {
        // CalcMiter multiplies this by the half width again, so the inner tip may lie as far from
        // b as the shorter segment is long: segments of 10 and 6 with half width 2 give limit 3
        // and a reach of 6.
        double limit = std::min(len1, len2) / st.m_width_abs;
        if (limit < st.m_inner_miter_limit) limit = st.m_inner_miter_limit;
        switch (st.m_inner_join) {
        case AggStroke::e_inner_miter:
            CalcMiter(out, a, b, c, dx1, dy1, dx2, dy2, AggStroke::e_miter_join_revert, limit, 0);
            break;
        case AggStroke::e_inner_jag:
        case AggStroke::e_inner_round: {
            // Squared distance between the two offset points. Only when it is shorter than both
            // segments is the plain inner miter used; otherwise the outline is led through b
            // itself.
            const double d = (dx1 - dx2) * (dx1 - dx2) + (dy1 - dy2) * (dy1 - dy2);
            if (d < len1 * len1 && d < len2 * len2) {
                CalcMiter(out, a, b, c, dx1, dy1, dx2, dy2, AggStroke::e_miter_join_revert, limit, 0);
            } else if (st.m_inner_join == AggStroke::e_inner_jag) {
                out.push_back({b.x + dx1, b.y - dy1});
                out.push_back({b.x, b.y});
                out.push_back({b.x + dx2, b.y - dy2});
            } else {
                out.push_back({b.x + dx1, b.y - dy1});
                out.push_back({b.x, b.y});
                CalcArc(out, b.x, b.y, dx2, -dy2, dx1, -dy1);
                out.push_back({b.x, b.y});
                out.push_back({b.x + dx2, b.y - dy2});
            }
            break;
        }
        default:
            out.push_back({b.x + dx1, b.y - dy1});
            out.push_back({b.x + dx2, b.y - dy2});
            break;
        }
        return;
    }
    const double mx = (dx1 + dx2) / 2, my = (dy1 + dy2) / 2;
    // Distance from b to the middle of the bevel: the half width when the path runs straight on,
    // falling toward 0 as it doubles back. A right angle with half width 1 gives 0.707.
    const double dbevel = std::sqrt(mx * mx + my * my);
    if (st.m_line_join == AggStroke::e_round_join || st.m_line_join == AggStroke::e_bevel_join) {
        // Nearly straight on: one point does.
        if (st.m_approx_scale * (st.m_width_abs - dbevel) < st.m_width_eps) {
            double xi, yi;
            if (Intersection(a.x + dx1, a.y - dy1, b.x + dx1, b.y - dy1, b.x + dx2, b.y - dy2, c.x + dx2, c.y - dy2,
                             &xi, &yi) &&
                std::hypot(xi - b.x, yi - b.y) <= st.m_width_abs * st.m_miter_limit)
                out.push_back({xi, yi});
            else
                out.push_back({b.x + dx1, b.y - dy1});
            return;
        }
    }
    switch (st.m_line_join) {
    case AggStroke::e_miter_join:
    case AggStroke::e_miter_join_revert:
    case AggStroke::e_miter_join_round:
        CalcMiter(out, a, b, c, dx1, dy1, dx2, dy2, st.m_line_join, st.m_miter_limit, dbevel);
        break;
    case AggStroke::e_round_join: CalcArc(out, b.x, b.y, dx1, -dy1, dx2, -dy2); break;
    default:
        out.push_back({b.x + dx1, b.y - dy1});
        out.push_back({b.x + dx2, b.y - dy2});
        break;
    }
}

unsigned AggStrokeGenerator::Vertex(double* x, double* y)
{
    // The command outlives the passes of the loop: e_ready and e_close_first change it to a
    // move-to, and the first point found afterwards in the same call carries it. Each later call
    // starts with line-to again.
    unsigned cmd = AggCmd::kLineTo;
    for (;;) {
        switch (m_status) {
        case e_initial: Rewind(0); continue;
        case e_ready:
            // An open sub-path needs two points and a closed one three.
            if (m_source.Size() < 2 + size_t(m_closed)) return AggCmd::kStop;
            m_status = m_closed ? e_outline1 : e_cap1;
            cmd = AggCmd::kMoveTo;
            m_src_vertex = 0;
            m_out_vertex = 0;
            continue;
        case e_cap1:
            CalcCap(m_output, m_source[0], m_source[1], m_source[0].dist);
            m_src_vertex = 1;
            // m_prev_status is where e_out_vertices goes on once the buffer is handed out, so it
            // has to be set before each switch to that state.
            m_prev_status = e_outline1;
            m_status = e_out_vertices;
            m_out_vertex = 0;
            continue;
        case e_cap2:
            CalcCap(m_output, m_source[m_source.Size() - 1], m_source[m_source.Size() - 2],
                    m_source[m_source.Size() - 2].dist);
            m_prev_status = e_outline2;
            m_status = e_out_vertices;
            m_out_vertex = 0;
            continue;
        case e_outline1: {
            const size_t n = m_source.Size();
            if (m_closed) {
                if (m_src_vertex >= n) {
                    m_prev_status = e_close_first;
                    m_status = e_end_poly1;
                    continue;
                }
            } else if (m_src_vertex >= n - 1) {
                m_status = e_cap2;
                continue;
            }
            const size_t i = m_src_vertex;
            // dist of a point is the length to its successor, so the incoming length comes from
            // prev. The modulo closes the ring; for an open path i stays between 1 and n - 2 and
            // never wraps.
            const AggVertexDist& prev = m_source[(i + n - 1) % n];
            CalcJoin(m_output, prev, m_source[i], m_source[(i + 1) % n], prev.dist, m_source[i].dist);
            ++m_src_vertex;
            m_prev_status = m_status;
            m_status = e_out_vertices;
            m_out_vertex = 0;
            continue;
        }
        case e_close_first:
            m_status = e_outline2;
            cmd = AggCmd::kMoveTo;
            continue;
        case e_outline2: {
            const size_t n = m_source.Size();
            // Counts down from where e_outline1 stopped. An open path of 4 points took joins 1, 2
            // going out and takes 2, 1 coming back; a closed one goes down to 0. The ends of an
            // open path already have their caps.
            if (m_src_vertex <= size_t(!m_closed)) {
                m_status = e_end_poly2;
                m_prev_status = e_stop;
                continue;
            }
            --m_src_vertex;
            const size_t i = m_src_vertex % n;
            const AggVertexDist& next = m_source[(i + 1) % n];
            const AggVertexDist& prev = m_source[(i + n - 1) % n];
            CalcJoin(m_output, next, m_source[i], prev, m_source[i].dist, prev.dist);
            m_prev_status = m_status;
            m_status = e_out_vertices;
            m_out_vertex = 0;
            continue;
        }
        case e_out_vertices:
            if (m_out_vertex >= m_output.size()) {
                m_status = m_prev_status;
                continue;
            }
            *x = m_output[m_out_vertex].x;
            *y = m_output[m_out_vertex].y;
            ++m_out_vertex;
            return cmd;
        // Reached by closed sub-paths only: their two sides are separate contours, the second
        // running backward. An open sub-path is one contour through both caps and ends in
        // e_end_poly2 alone.
        case e_end_poly1:
            m_status = m_prev_status;
            return AggCmd::kEndPoly | AggCmd::kFlagClose | AggCmd::kFlagCCW;
        case e_end_poly2:
            m_status = m_prev_status;
            return AggCmd::kEndPoly | AggCmd::kFlagClose | AggCmd::kFlagCW;
        case e_stop:
        default: return AggCmd::kStop;
        }
    }
}

AggDashGenerator::AggDashGenerator() : m_dashes() {}

void AggDashGenerator::RemoveAllDashes()
{
    m_dash_count = 0;
    m_period = 0.0;
    m_curr_dash = 0;
    m_curr_dash_start = 0.0;
    m_pieces = 0;
}

void AggDashGenerator::AddDash(double on, double off)
{
    // Values are added in pairs and kMaxDashes is even, so room for one means room for two. Even
    // indexes are therefore dashes and odd ones gaps, which Vertex relies on.
    if (m_dash_count >= kMaxDashes) return;
    m_dashes[m_dash_count++] = on;
    m_dashes[m_dash_count++] = off;
    m_period += on + off;
}

bool AggDashGenerator::IsUsable() const
{
    // A single value of 0 is allowed, as in 0 on and 3 off, as long as the sum is positive. The
    // negated comparisons also reject NaN.
    if (m_dash_count < 2 || !(m_period > 0) || !std::isfinite(m_period)) return false;
    for (unsigned i = 0; i < m_dash_count; ++i)
        if (!(m_dashes[i] >= 0) || !std::isfinite(m_dashes[i])) return false;
    return true;
}

double AggDashGenerator::WalkBound() const
{
    // With a period of 5 this is 5 * 2097155 = 10485775.
    return IsUsable() ? m_period * (2.0 * double(kMaxPiecesPerPath) + 3.0) : 0.0;
}

void AggDashGenerator::CalcDashStart(double ds)
{
    m_curr_dash = 0;
    m_curr_dash_start = 0.0;
    // The walk below ends only because the values are not negative and their sum is positive;
    // zeros alone would keep it going round forever.
    if (!IsUsable()) return;
    while (ds > 0) {
        // With 3 on, 2 off, a start of 4 leaves 1 and lands in the gap, 1 in. A start of exactly 3
        // stays on the dash with nothing left of it, so the first piece has length 0.
        if (ds > m_dashes[m_curr_dash]) {
            ds -= m_dashes[m_curr_dash];
            if (++m_curr_dash >= m_dash_count) m_curr_dash = 0;
            m_curr_dash_start = 0.0;
        } else {
            m_curr_dash_start = ds;
            ds = 0;
        }
    }
}

// Call it after the dash values are added: without usable values the walk is set to 0 and the
// phase has no effect. With 3 on, 2 off, a phase of 12 is reduced to 2.
void AggDashGenerator::DashStart(double phase)
{
    // The walk to the starting dash passes one value at a time; a phase of
    // many periods starts from its remainder instead, which lands on the
    // same dash and offset. One that is not finite starts at the beginning.
    m_dash_start = phase;
    double ds = std::fabs(phase);
    if (!std::isfinite(ds) || !IsUsable())
        ds = 0.0;
    else if (ds >= m_period)
        ds = std::fmod(ds, m_period);
    m_start_walk = ds;
    // The count is reset here and not in RemoveAll, so all sub-paths that follow share one
    // allowance of pieces.
    m_pieces = 0;
    CalcDashStart(ds);
}

void AggDashGenerator::RemoveAll()
{
    m_status = e_initial;
    m_source.RemoveAll();
    m_closed = false;
}

void AggDashGenerator::AddVertex(double x, double y, unsigned cmd)
{
    m_status = e_initial;
    if (cmd == AggCmd::kMoveTo) {
        if (m_source.Size()) m_source.RemoveLast();
        m_source.Add({x, y, 0.0});
    } else if (cmd >= AggCmd::kLineTo && cmd < AggCmd::kEndPoly) {
        m_source.Add({x, y, 0.0});
    } else {
        m_closed = (cmd & AggCmd::kFlagClose) != 0;
    }
}

void AggDashGenerator::Rewind(unsigned)
{
    // As in the stroker, the stored points are closed and shortened once, however often Rewind is
    // called.
    if (m_status == e_initial) {
        m_source.Close(m_closed);
        m_source.Shorten(m_shorten, m_closed);
    }
    m_status = e_ready;
    m_src_vertex = 0;
}

unsigned AggDashGenerator::Vertex(double* x, double* y)
{
    for (;;) {
        switch (m_status) {
        case e_initial:
            Rewind(0);
            continue;
        case e_ready:
            // Values that cannot dash give nothing rather than a walk that
            // never ends (negative values) or one point per zero.
            if (!IsUsable() || m_source.Size() < 2) return AggCmd::kStop;
            m_status = e_polyline;
            m_src_vertex = 1;
            m_seg_from = 0;
            m_seg_to = 1;
            m_curr_rest = m_source[0].dist;
            *x = m_source[0].x;
            *y = m_source[0].y;
            // A phase of 0 or more starts the pattern afresh on each pass from e_ready. With a
            // negative one the dash index and offset stay where the previous sub-path left them,
            // and the pattern runs on.
            if (m_dash_start >= 0) CalcDashStart(m_start_walk);
            return AggCmd::kMoveTo;
        case e_polyline: {
            if (m_pieces >= kMaxPiecesPerPath) {
                m_status = e_stop;
                continue;
            }
            ++m_pieces;
            const double dash_rest = m_dashes[m_curr_dash] - m_curr_dash_start;
            // The command belongs to the piece that ends at this point: the end of a dash is drawn
            // to, the end of a gap is moved to. It is taken before m_curr_dash advances.
            const unsigned cmd = (m_curr_dash & 1) ? AggCmd::kMoveTo : AggCmd::kLineTo;
            const AggVertexDist& from = m_source[m_seg_from];
            const AggVertexDist& to = m_source[m_seg_to];
            // The dash value ends inside this segment. From (0,0) to (10,0) with 3 on, 2 off, the
            // rest falls to 7, 5 and 2, giving a line to x = 3, a move to 5 and a line to 8. The
            // point is measured back from the segment's end.
            if (m_curr_rest > dash_rest) {
                m_curr_rest -= dash_rest;
                if (++m_curr_dash >= m_dash_count) m_curr_dash = 0;
                m_curr_dash_start = 0.0;
                *x = to.x - (to.x - from.x) * m_curr_rest / from.dist;
                *y = to.y - (to.y - from.y) * m_curr_rest / from.dist;
            } else {
                // The segment ends first, so its corner is handed out and the same dash or gap
                // goes on into the next segment with this much used up.
                m_curr_dash_start += m_curr_rest;
                *x = to.x;
                *y = to.y;
                ++m_src_vertex;
                m_seg_from = m_seg_to;
                m_curr_rest = m_source[m_seg_from].dist;
                const size_t count = m_source.Size();
                if (m_closed) {
                    // A closed path has one segment more, back to point 0: with 3 points the
                    // targets are 1, 2, 0, and the walk stops when m_src_vertex reaches 4. An open
                    // one stops at 3. The current point is still returned.
                    if (m_src_vertex > count)
                        m_status = e_stop;
                    else
                        m_seg_to = m_src_vertex >= count ? 0 : m_src_vertex;
                } else {
                    if (m_src_vertex >= count)
                        m_status = e_stop;
                    else
                        m_seg_to = m_src_vertex;
                }
            }
            return cmd;
        }
        case e_stop:
        default:
            return AggCmd::kStop;
        }
    }
}

}}  // namespace kzr::PDF
