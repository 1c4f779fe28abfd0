#pragma once
// The curve approximators of the path pipeline: a quadratic or cubic Bezier
// curve becomes a polyline, read one vertex at a time (the start point as a
// move-to, the rest as line-tos, then 0).
//
// The incremental forms walk the curve in equal parameter steps (a quarter of
// the control polygon's length times the approximation scale, at least 4).
// The subdividing forms halve the curve until each half is within the
// distance tolerance (0.5 / approximation scale)^2 of its chord and, with an
// angle tolerance of at least kCurveAngleToleranceEpsilon, bends less than it.
// Subdivision stops kCurveRecursionLimit levels deep, and a curve that would
// need more than kCurveStepLimit subdivision steps (coordinates that are not
// finite, or far larger than any device) yields no vertices at all.

#include <cstdint>
#include <vector>

namespace kzr { namespace PDF {

constexpr int kCurveRecursionLimit = 32;
constexpr int32_t kCurveStepLimit = 0x40000;
constexpr double kCurveCollinearityEpsilon = 1e-30;
constexpr double kCurveAngleToleranceEpsilon = 0.01;
constexpr double kCurvePi = 3.14159265358979323846;

// Curves against a visible box (AggCurveSource; AggConvCurve for solid
// strokes, with the outline's reach added to the margin): a curve whose control
// polygon's bounds stay kCurveOutsideMargin pixels off the box is drawn as
// its chord. A curve larger than kCurveSplitFactor times the box's larger
// side (at least kCurveSplitFloor pixels) is halved until each half is at
// most that side, at most kCurveSplitDepth halvings deep and kCurveHalvingLimit
// halvings per curve; the halves off the box become chords.
constexpr double kCurveOutsideMargin = 1.0;
constexpr double kCurveSplitFactor = 16.0;
constexpr double kCurveSplitFloor = 256.0;
constexpr int32_t kCurveSplitDepth = 64;
constexpr int32_t kCurveHalvingLimit = 1024;

struct AggCurvePoint
{
    double x, y;
};

namespace agg_curves_detail {
// The incremental step count of a control polygon of n legs, given as
// (dx, dy) pairs: a quarter of the sum of the legs' lengths times the
// scale, rounded half up, at least 4; 0 (no vertices) when not finite, at
// most kCurveStepLimit. PolygonStepsExact takes each length by hypot;
// PolygonSteps gives the same count, by the cheaper square root (or none
// at all for a short polygon) where that provably cannot move it.
int32_t PolygonStepsExact(const double* legs, int n, double scale);
int32_t PolygonSteps(const double* legs, int n, double scale);

// The rest of an incremental curve once its start point was read (step
// below the count): each step's point (fx, fy after advance()) to f, then
// the end point; step ends at -1. Nothing before the start point or after
// the end.
template <class Advance, class F>
void DrainSteps(int32_t& step, int32_t num_steps, double end_x, double end_y, Advance&& advance, const double& fx,
                const double& fy, F& f)
{
    if (step < 0 || step == num_steps) return;
    while (step > 0) {
        advance();
        --step;
        f(fx, fy);
    }
    --step;
    f(end_x, end_y);
}
}  // namespace agg_curves_detail

class AggCurve3Inc
{
public:
    void SetApproximationScale(double scale) { m_scale = scale; }
    double GetApproximationScale() const { return m_scale; }
    void Init(double x1, double y1, double x2, double y2, double x3, double y3);
    void Rewind();
    // As never initialised: no vertices.
    void Reset()
    {
        m_num_steps = 0;
        m_step = -1;
    }
    unsigned Vertex(double* x, double* y);
    int32_t StepCount() const { return m_num_steps; }
    // Once the start point was read: every point Vertex would still give,
    // each to f(x, y) in order, by the same arithmetic; the curve is then
    // done. Before that, nothing.
    template <class F>
    void DrainLinePoints(F&& f)
    {
        agg_curves_detail::DrainSteps(m_step, m_num_steps, m_end_x, m_end_y, [this] { Advance(); }, m_fx, m_fy, f);
    }
    // Init, then every point after the start (which the caller has) to
    // f(x, y) in order, as Vertex would give them; the curve is then done.
    template <class F>
    void InitLinePoints(double x1, double y1, double x2, double y2, double x3, double y3, F&& f)
    {
        Init(x1, y1, x2, y2, x3, y3);
        if (m_step > 0) --m_step;  // the start
        DrainLinePoints(f);
    }

private:
    // One step of the forward differences.
    void Advance()
    {
        m_fx += m_dfx;
        m_fy += m_dfy;
        m_dfx += m_ddfx;
        m_dfy += m_ddfy;
    }

    int32_t m_num_steps = 0;
    int32_t m_step = 0;
    double m_scale = 1.0;
    double m_start_x = 0, m_start_y = 0, m_end_x = 0, m_end_y = 0;
    double m_fx = 0, m_fy = 0, m_dfx = 0, m_dfy = 0, m_ddfx = 0, m_ddfy = 0;
    double m_saved_fx = 0, m_saved_fy = 0, m_saved_dfx = 0, m_saved_dfy = 0;
};

class AggCurve4Inc
{
public:
    void SetApproximationScale(double scale) { m_scale = scale; }
    double GetApproximationScale() const { return m_scale; }
    void Init(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);
    void Rewind();
    // As never initialised: no vertices.
    void Reset()
    {
        m_num_steps = 0;
        m_step = -1;
    }
    unsigned Vertex(double* x, double* y);
    int32_t StepCount() const { return m_num_steps; }
    // As AggCurve3Inc::DrainLinePoints.
    template <class F>
    void DrainLinePoints(F&& f)
    {
        agg_curves_detail::DrainSteps(m_step, m_num_steps, m_end_x, m_end_y, [this] { Advance(); }, m_fx, m_fy, f);
    }
    // As AggCurve3Inc::InitLinePoints.
    template <class F>
    void InitLinePoints(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                        F&& f)
    {
        Init(x1, y1, x2, y2, x3, y3, x4, y4);
        if (m_step > 0) --m_step;  // the start
        DrainLinePoints(f);
    }

private:
    void Advance()
    {
        m_fx += m_dfx;
        m_fy += m_dfy;
        m_dfx += m_ddfx;
        m_dfy += m_ddfy;
        m_ddfx += m_dddfx;
        m_ddfy += m_dddfy;
    }

    int32_t m_num_steps = 0;
    int32_t m_step = 0;
    double m_scale = 1.0;
    double m_start_x = 0, m_start_y = 0, m_end_x = 0, m_end_y = 0;
    double m_fx = 0, m_fy = 0, m_dfx = 0, m_dfy = 0, m_ddfx = 0, m_ddfy = 0, m_dddfx = 0, m_dddfy = 0;
    double m_saved_fx = 0, m_saved_fy = 0, m_saved_dfx = 0, m_saved_dfy = 0, m_saved_ddfx = 0, m_saved_ddfy = 0;
};

class AggCurve3Div
{
public:
    void SetApproximationScale(double scale) { m_approximation_scale = scale; }
    double GetApproximationScale() const { return m_approximation_scale; }
    // Radians; below kCurveAngleToleranceEpsilon (the default 0) the angle
    // test is off.
    void SetAngleTolerance(double angle) { m_angle_tolerance = angle; }
    double GetAngleTolerance() const { return m_angle_tolerance; }

    // Replaces the points by the approximation of the curve from (x1, y1)
    // through the control point (x2, y2) to (x3, y3); the read index
    // starts again.
    void Init(double x1, double y1, double x2, double y2, double x3, double y3);
    // No points.
    void Reset();
    // Reads again from the first point.
    void Rewind() { m_count = 0; }
    // 1 (move-to) for the first point, 2 (line-to) for the others, 0 when
    // every point was read.
    unsigned Vertex(double* x, double* y);
    // Subdivision steps the last Init took.
    int32_t StepCount() const { return m_counter; }

private:
    void RecursiveBezier(double x1, double y1, double x2, double y2, double x3, double y3, int level);

    int32_t m_counter = 0;
    uint32_t m_count = 0;
    double m_approximation_scale = 1.0;
    double m_distance_tolerance_square = 0.25;
    double m_angle_tolerance = 0.0;
    std::vector<AggCurvePoint> m_points;
};

class AggCurve4Div
{
public:
    void SetApproximationScale(double scale) { m_approximation_scale = scale; }
    double GetApproximationScale() const { return m_approximation_scale; }
    void SetAngleTolerance(double angle) { m_angle_tolerance = angle; }
    double GetAngleTolerance() const { return m_angle_tolerance; }
    // Radians; 0 (the default) switches the cusp test off. A turn sharper
    // than pi - angle at a control point counts as a cusp there.
    void SetCuspLimit(double angle) { m_cusp_limit = angle == 0.0 ? 0.0 : kCurvePi - angle; }
    double GetCuspLimit() const { return m_cusp_limit == 0.0 ? 0.0 : kCurvePi - m_cusp_limit; }

    // The cubic curve from (x1, y1) with the controls (x2, y2) and (x3, y3)
    // to (x4, y4).
    void Init(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);
    void Reset();
    void Rewind() { m_count = 0; }
    unsigned Vertex(double* x, double* y);
    int32_t StepCount() const { return m_counter; }

private:
    void RecursiveBezier(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                         int level);

    int32_t m_counter = 0;
    double m_approximation_scale = 1.0;
    double m_distance_tolerance_square = 0.25;
    double m_angle_tolerance = 0.0;
    double m_cusp_limit = 0.0;
    uint32_t m_count = 0;
    std::vector<AggCurvePoint> m_points;
};

// A curve as callers hold it: both methods of its degree, the subdividing
// one by default.
enum AggCurveMethod : int32_t { e_curve_inc = 0, e_curve_div = 1 };

class AggCurve3
{
public:
    void SetApproximationMethod(AggCurveMethod m) { m_method = m; }
    AggCurveMethod GetApproximationMethod() const { return m_method; }
    void SetApproximationScale(double scale)
    {
        m_inc.SetApproximationScale(scale);
        m_div.SetApproximationScale(scale);
    }
    void SetAngleTolerance(double angle) { m_div.SetAngleTolerance(angle); }
    void Init(double x1, double y1, double x2, double y2, double x3, double y3)
    {
        if (m_method == e_curve_inc)
            m_inc.Init(x1, y1, x2, y2, x3, y3);
        else
            m_div.Init(x1, y1, x2, y2, x3, y3);
    }
    void Rewind()
    {
        if (m_method == e_curve_inc)
            m_inc.Rewind();
        else
            m_div.Rewind();
    }
    unsigned Vertex(double* x, double* y) { return m_method == e_curve_inc ? m_inc.Vertex(x, y) : m_div.Vertex(x, y); }

private:
    AggCurve3Inc m_inc;
    AggCurve3Div m_div;
    AggCurveMethod m_method = e_curve_div;
};

class AggCurve4
{
public:
    void SetApproximationMethod(AggCurveMethod m) { m_method = m; }
    AggCurveMethod GetApproximationMethod() const { return m_method; }
    void SetApproximationScale(double scale)
    {
        m_inc.SetApproximationScale(scale);
        m_div.SetApproximationScale(scale);
    }
    void SetAngleTolerance(double angle) { m_div.SetAngleTolerance(angle); }
    void SetCuspLimit(double angle) { m_div.SetCuspLimit(angle); }
    void Init(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
    {
        if (m_method == e_curve_inc)
            m_inc.Init(x1, y1, x2, y2, x3, y3, x4, y4);
        else
            m_div.Init(x1, y1, x2, y2, x3, y3, x4, y4);
    }
    void Rewind()
    {
        if (m_method == e_curve_inc)
            m_inc.Rewind();
        else
            m_div.Rewind();
    }
    unsigned Vertex(double* x, double* y) { return m_method == e_curve_inc ? m_inc.Vertex(x, y) : m_div.Vertex(x, y); }

private:
    AggCurve4Inc m_inc;
    AggCurve4Div m_div;
    AggCurveMethod m_method = e_curve_div;
};

}}  // namespace kzr::PDF
