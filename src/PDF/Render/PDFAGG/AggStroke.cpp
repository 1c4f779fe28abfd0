#include "PDF/Render/PDFAGG/AggStroke.h"

#include <agg_ellipse.h>
#include <agg_vcgen_dash.h>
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

// The generator below merges only points closer than 1e-14; the points are
// therefore collected and merged here, with the wider distance, and handed
// to it when it is rewound.
struct AggDashGenerator::Impl
{
    agg::vcgen_dash gen;
    std::vector<agg_stroke_detail::DashPoint> points;
    bool closed = false;
    bool fed = false;
};

AggDashGenerator::AggDashGenerator() : m_impl(new Impl), m_dashes(), m_dash_count(0), m_period(0.0) {}
AggDashGenerator::~AggDashGenerator() = default;

void AggDashGenerator::RemoveAllDashes()
{
    m_impl->gen.remove_all_dashes();
    m_dash_count = 0;
    m_period = 0.0;
}

void AggDashGenerator::AddDash(double on, double off)
{
    if (m_dash_count >= kMaxDashes) return;
    m_dashes[m_dash_count++] = on;
    m_dashes[m_dash_count++] = off;
    m_period += on + off;
    m_impl->gen.add_dash(on, off);
}

void AggDashGenerator::DashStart(double phase)
{
    // The walk to the starting dash subtracts one dash value at a time; a
    // phase of many periods (or one the subtraction cannot shrink) starts
    // from its remainder instead, which lands on the same dash and offset.
    double ds = std::fabs(phase);
    if (!std::isfinite(ds) || !(m_period > 0) || !std::isfinite(m_period))
        ds = 0.0;
    else if (ds >= m_period)
        ds = std::fmod(ds, m_period);
    m_impl->gen.dash_start(phase < 0 ? -ds : ds);
}

void AggDashGenerator::RemoveAll()
{
    m_impl->points.clear();
    m_impl->closed = false;
    m_impl->fed = false;
    m_impl->gen.remove_all();
}

void AggDashGenerator::AddVertex(double x, double y, unsigned cmd)
{
    std::vector<agg_stroke_detail::DashPoint>& pts = m_impl->points;
    m_impl->fed = false;
    if (cmd == 1) {
        // A move-to after a move-to replaces it.
        if (pts.empty())
            pts.push_back({x, y});
        else
            pts.back() = {x, y};
    } else if (cmd >= 2 && cmd < 15) {
        if (pts.size() > 1 && !agg_stroke_detail::FarEnough(pts[pts.size() - 2], pts.back())) pts.pop_back();
        pts.push_back({x, y});
    } else {
        m_impl->closed = (cmd & 0x40) != 0;
    }
}

void AggDashGenerator::Feed()
{
    std::vector<agg_stroke_detail::DashPoint>& pts = m_impl->points;
    // The last point merges with its predecessor, and on a closed path every
    // last point that coincides with the first goes.
    while (pts.size() > 1 && !agg_stroke_detail::FarEnough(pts[pts.size() - 2], pts.back())) {
        agg_stroke_detail::DashPoint last = pts.back();
        pts.pop_back();
        pts.back() = last;
    }
    if (m_impl->closed) {
        while (pts.size() > 1 && !agg_stroke_detail::FarEnough(pts.back(), pts.front())) pts.pop_back();
    }
    agg::vcgen_dash& gen = m_impl->gen;
    gen.remove_all();
    for (size_t i = 0; i < pts.size(); ++i)
        gen.add_vertex(pts[i].x, pts[i].y, i == 0 ? agg::path_cmd_move_to : agg::path_cmd_line_to);
    if (m_impl->closed) gen.add_vertex(0, 0, agg::path_cmd_end_poly | agg::path_flags_close);
    m_impl->fed = true;
}

void AggDashGenerator::Rewind(unsigned)
{
    if (!m_impl->fed) Feed();
    m_impl->gen.rewind(0);
}

unsigned AggDashGenerator::Vertex(double* x, double* y) { return m_impl->gen.vertex(x, y); }

}}  // namespace kzr::PDF
