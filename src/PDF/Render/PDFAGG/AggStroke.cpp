#include "PDF/Render/PDFAGG/AggStroke.h"

#include <agg_ellipse.h>
#include <agg_vcgen_stroke.h>

#include <cmath>
#include <vector>

namespace kzr { namespace PDF {

namespace agg_stroke_detail {

// Above this product of half width and approximation scale a round join
// would take more than about 800 steps (pi * sqrt(product)).
constexpr double kMaxArcScale = 65536.0;

struct DashPoint
{
    double x, y;
};

double Distance(const DashPoint& a, const DashPoint& b)
{
    return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
}

bool FarEnough(const DashPoint& a, const DashPoint& b)
{
    return !(Distance(a, b) < AggDashGenerator::kMergeDistance);
}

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
      m_line_join(e_miter_join)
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
    m_width_eps = m_width * 0.0009765625;
}

int32_t LineCapFromGState(int cap, int32_t previous)
{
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

// A sub-path whose segments have no length (a zero-length segment, or a
// zero-length dash) outlines nothing in the generator below; with round
// caps it must still paint its dot, a disc of the half width.
struct AggStrokeGenerator::Impl
{
    agg::vcgen_stroke gen;
    agg::ellipse dot;
    double scale = 1.0;
    double half = 0.0;
    bool round_cap = false;
    bool any = false;
    bool single = true;
    unsigned count = 0;
    bool drawing_dot = false;
    double x0 = 0.0, y0 = 0.0;
};

AggStrokeGenerator::AggStrokeGenerator() : m_impl(new Impl) { SetParams(m_params); }
AggStrokeGenerator::~AggStrokeGenerator() = default;

void AggStrokeGenerator::SetParams(const AggStroke& params)
{
    m_params = params;
    agg::vcgen_stroke& gen = m_impl->gen;
    // A width that is not a number outlines nothing rather than NaN points.
    double half = std::isfinite(params.m_width) ? params.m_width : 0.0;
    gen.width(half * 2.0);
    double scale = params.m_approx_scale;
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1.0;
    double half_abs = std::fabs(half);
    if (half_abs * scale > agg_stroke_detail::kMaxArcScale) scale = agg_stroke_detail::kMaxArcScale / half_abs;
    gen.approximation_scale(scale);
    m_impl->scale = scale;
    m_impl->half = half_abs;
    gen.miter_limit(params.m_miter_limit);
    gen.inner_miter_limit(params.m_inner_miter_limit);
    int32_t cap = params.m_line_cap;
    gen.line_cap(cap >= 0 && cap <= 2 ? agg::line_cap_e(cap) : agg::butt_cap);
    m_impl->round_cap = cap == AggStroke::e_round_cap;
    int32_t join = params.m_line_join;
    gen.line_join(join >= 0 && join <= 4 ? agg::line_join_e(join) : agg::miter_join);
}

void AggStrokeGenerator::RemoveAll()
{
    m_impl->gen.remove_all();
    m_impl->any = false;
    m_impl->single = true;
    m_impl->count = 0;
}

void AggStrokeGenerator::AddVertex(double x, double y, unsigned cmd)
{
    m_impl->gen.add_vertex(x, y, cmd);
    if (!agg::is_vertex(cmd)) return;
    Impl& d = *m_impl;
    ++d.count;
    if (!d.any) {
        d.any = true;
        d.x0 = x;
        d.y0 = y;
    } else if (!(std::fabs(x - d.x0) <= agg::vertex_dist_epsilon && std::fabs(y - d.y0) <= agg::vertex_dist_epsilon)) {
        d.single = false;
    }
}

void AggStrokeGenerator::Rewind(unsigned)
{
    Impl& d = *m_impl;
    // A lone move-to is no segment (the dash generator leaves such at the
    // joints of a path); a move-to and a line-to onto the same point are.
    d.drawing_dot = d.count >= 2 && d.single && d.round_cap && d.half > 0 && std::isfinite(d.x0) && std::isfinite(d.y0);
    if (d.drawing_dot) {
        d.dot.init(d.x0, d.y0, d.half, d.half);
        d.dot.approximation_scale(d.scale);
        d.dot.rewind(0);
    } else {
        d.gen.rewind(0);
    }
}

unsigned AggStrokeGenerator::Vertex(double* x, double* y)
{
    return m_impl->drawing_dot ? m_impl->dot.vertex(x, y) : m_impl->gen.vertex(x, y);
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
    if (m_dash_count >= kMaxDashes) return;
    m_dashes[m_dash_count++] = on;
    m_dashes[m_dash_count++] = off;
    m_period += on + off;
}

bool AggDashGenerator::IsUsable() const
{
    if (m_dash_count < 2 || !(m_period > 0) || !std::isfinite(m_period)) return false;
    for (unsigned i = 0; i < m_dash_count; ++i)
        if (!(m_dashes[i] >= 0) || !std::isfinite(m_dashes[i])) return false;
    return true;
}

void AggDashGenerator::CalcDashStart(double ds)
{
    m_curr_dash = 0;
    m_curr_dash_start = 0.0;
    if (!IsUsable()) return;
    while (ds > 0) {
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
            if (m_dash_start >= 0) CalcDashStart(m_start_walk);
            return AggCmd::kMoveTo;
        case e_polyline: {
            if (m_pieces >= kMaxPiecesPerPath) {
                m_status = e_stop;
                continue;
            }
            ++m_pieces;
            const double dash_rest = m_dashes[m_curr_dash] - m_curr_dash_start;
            const unsigned cmd = (m_curr_dash & 1) ? AggCmd::kMoveTo : AggCmd::kLineTo;
            const AggVertexDist& from = m_source[m_seg_from];
            const AggVertexDist& to = m_source[m_seg_to];
            if (m_curr_rest > dash_rest) {
                m_curr_rest -= dash_rest;
                if (++m_curr_dash >= m_dash_count) m_curr_dash = 0;
                m_curr_dash_start = 0.0;
                *x = to.x - (to.x - from.x) * m_curr_rest / from.dist;
                *y = to.y - (to.y - from.y) * m_curr_rest / from.dist;
            } else {
                m_curr_dash_start += m_curr_rest;
                *x = to.x;
                *y = to.y;
                ++m_src_vertex;
                m_seg_from = m_seg_to;
                m_curr_rest = m_source[m_seg_from].dist;
                const size_t count = m_source.Size();
                if (m_closed) {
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
