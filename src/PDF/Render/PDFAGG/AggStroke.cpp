#include "PDF/Render/PDFAGG/AggStroke.h"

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

struct AggStrokeGenerator::Impl
{
    agg::vcgen_stroke gen;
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
    gen.miter_limit(params.m_miter_limit);
    gen.inner_miter_limit(params.m_inner_miter_limit);
    int32_t cap = params.m_line_cap;
    gen.line_cap(cap >= 0 && cap <= 2 ? agg::line_cap_e(cap) : agg::butt_cap);
    int32_t join = params.m_line_join;
    gen.line_join(join >= 0 && join <= 4 ? agg::line_join_e(join) : agg::miter_join);
}

void AggStrokeGenerator::RemoveAll() { m_impl->gen.remove_all(); }
void AggStrokeGenerator::AddVertex(double x, double y, unsigned cmd) { m_impl->gen.add_vertex(x, y, cmd); }
void AggStrokeGenerator::Rewind(unsigned) { m_impl->gen.rewind(0); }
unsigned AggStrokeGenerator::Vertex(double* x, double* y) { return m_impl->gen.vertex(x, y); }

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
