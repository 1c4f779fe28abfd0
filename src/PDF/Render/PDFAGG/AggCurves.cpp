#include "PDF/Render/PDFAGG/AggCurves.h"

#include <agg_curves.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kzr { namespace PDF {

// Named, not file-local: the Impl structs of the header derive from these.
namespace agg_curves_detail {

struct CurvePoint
{
    double x, y;
};

// The largest coordinate distance between any two of the points, or NaN when
// one is not finite.
double CurveExtent(const double* xy, int count)
{
    double min_x = xy[0], max_x = xy[0], min_y = xy[1], max_y = xy[1];
    for (int i = 0; i < count; ++i) {
        double x = xy[2 * i], y = xy[2 * i + 1];
        if (!std::isfinite(x) || !std::isfinite(y)) return std::nan("");
        min_x = std::min(min_x, x);
        max_x = std::max(max_x, x);
        min_y = std::min(min_y, y);
        max_y = std::max(max_y, y);
    }
    return std::max(max_x - min_x, max_y - min_y);
}

// Curves the subdivision must not take: the chord for a non-finite one,
// even steps in the curve parameter for a huge one. False when the curve is
// for the subdivision.
bool SampleUnsafeCurve(const double* xy, int count, double scale, std::vector<CurvePoint>& out)
{
    double extent = CurveExtent(xy, count);
    out.clear();
    if (std::isfinite(extent) && extent * std::fabs(scale) <= kMaxSubdividedExtent) return false;
    if (!std::isfinite(extent)) {
        out.push_back({xy[0], xy[1]});
        out.push_back({xy[2 * count - 2], xy[2 * count - 1]});
        return true;
    }
    out.reserve(kHugeCurveSteps + 1);
    for (int i = 0; i <= kHugeCurveSteps; ++i) {
        double t = double(i) / kHugeCurveSteps, u = 1 - t;
        double x, y;
        if (count == 3) {
            x = u * u * xy[0] + 2 * u * t * xy[2] + t * t * xy[4];
            y = u * u * xy[1] + 2 * u * t * xy[3] + t * t * xy[5];
        } else {
            x = u * u * u * xy[0] + 3 * u * u * t * xy[2] + 3 * u * t * t * xy[4] + t * t * t * xy[6];
            y = u * u * u * xy[1] + 3 * u * u * t * xy[3] + 3 * u * t * t * xy[5] + t * t * t * xy[7];
        }
        out.push_back({x, y});
    }
    return true;
}

template <class Curve>
struct CurveImpl
{
    Curve curve;
    std::vector<CurvePoint> sampled;
    bool use_sampled = false;
    size_t read = 0;

    unsigned Vertex(double* x, double* y)
    {
        if (!use_sampled) return curve.vertex(x, y);
        if (read >= sampled.size()) return agg::path_cmd_stop;
        *x = sampled[read].x;
        *y = sampled[read].y;
        return ++read == 1 ? agg::path_cmd_move_to : agg::path_cmd_line_to;
    }
    void Rewind()
    {
        curve.rewind(0);
        read = 0;
    }
    void Reset()
    {
        curve.reset();
        sampled.clear();
        use_sampled = false;
        read = 0;
    }
};

}  // namespace agg_curves_detail

struct AggCurve3Div::Impl : agg_curves_detail::CurveImpl<agg::curve3_div>
{
};

struct AggCurve4Div::Impl : agg_curves_detail::CurveImpl<agg::curve4_div>
{
};

AggCurve3Div::AggCurve3Div() : m_impl(new Impl) {}
AggCurve3Div::~AggCurve3Div() = default;

void AggCurve3Div::SetApproximationScale(double scale) { m_impl->curve.approximation_scale(scale); }
double AggCurve3Div::GetApproximationScale() const { return m_impl->curve.approximation_scale(); }
void AggCurve3Div::SetAngleTolerance(double angle) { m_impl->curve.angle_tolerance(angle); }
double AggCurve3Div::GetAngleTolerance() const { return m_impl->curve.angle_tolerance(); }

void AggCurve3Div::Init(double x1, double y1, double x2, double y2, double x3, double y3)
{
    const double xy[6] = {x1, y1, x2, y2, x3, y3};
    m_impl->read = 0;
    m_impl->use_sampled = agg_curves_detail::SampleUnsafeCurve(xy, 3, m_impl->curve.approximation_scale(), m_impl->sampled);
    if (m_impl->use_sampled)
        m_impl->curve.reset();
    else
        m_impl->curve.init(x1, y1, x2, y2, x3, y3);
}

void AggCurve3Div::Reset() { m_impl->Reset(); }
void AggCurve3Div::Rewind() { m_impl->Rewind(); }
unsigned AggCurve3Div::Vertex(double* x, double* y) { return m_impl->Vertex(x, y); }

AggCurve4Div::AggCurve4Div() : m_impl(new Impl) {}
AggCurve4Div::~AggCurve4Div() = default;

void AggCurve4Div::SetApproximationScale(double scale) { m_impl->curve.approximation_scale(scale); }
double AggCurve4Div::GetApproximationScale() const { return m_impl->curve.approximation_scale(); }
void AggCurve4Div::SetAngleTolerance(double angle) { m_impl->curve.angle_tolerance(angle); }
double AggCurve4Div::GetAngleTolerance() const { return m_impl->curve.angle_tolerance(); }
void AggCurve4Div::SetCuspLimit(double angle) { m_impl->curve.cusp_limit(angle); }
double AggCurve4Div::GetCuspLimit() const { return m_impl->curve.cusp_limit(); }

void AggCurve4Div::Init(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
{
    const double xy[8] = {x1, y1, x2, y2, x3, y3, x4, y4};
    m_impl->read = 0;
    m_impl->use_sampled = agg_curves_detail::SampleUnsafeCurve(xy, 4, m_impl->curve.approximation_scale(), m_impl->sampled);
    if (m_impl->use_sampled)
        m_impl->curve.reset();
    else
        m_impl->curve.init(x1, y1, x2, y2, x3, y3, x4, y4);
}

void AggCurve4Div::Reset() { m_impl->Reset(); }
void AggCurve4Div::Rewind() { m_impl->Rewind(); }
unsigned AggCurve4Div::Vertex(double* x, double* y) { return m_impl->Vertex(x, y); }

}}  // namespace kzr::PDF
