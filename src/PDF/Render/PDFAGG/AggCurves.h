#pragma once
// The subdividing curve approximators of the path pipeline: a quadratic or
// cubic Bezier curve becomes a list of points, read back one at a time (the
// first as a move-to, the rest as line-tos). Subdivision stops when a segment
// is within the distance tolerance (0.5 / approximation scale)^2 of a chord
// and, with an angle tolerance set, bends less than it.
//
// Coordinates come from the page: a curve with a coordinate that is not
// finite yields its chord only, and a curve whose control polygon spans more
// than kMaxSubdividedExtent device pixels (at the approximation scale) is
// sampled at kHugeCurveSteps even steps instead of subdivided, so that no
// curve can ask for billions of points.

#include <memory>

namespace kzr { namespace PDF {

// Beyond this extent (pixels times the approximation scale) subdivision would
// need more than about 2^13 points per curve; nothing of that size fits on a
// device, so such curves are only sampled.
constexpr double kMaxSubdividedExtent = 16777216.0;
constexpr int kHugeCurveSteps = 1024;

class AggCurve3Div
{
public:
    AggCurve3Div();
    ~AggCurve3Div();
    AggCurve3Div(const AggCurve3Div&) = delete;
    AggCurve3Div& operator=(const AggCurve3Div&) = delete;

    void SetApproximationScale(double scale);
    double GetApproximationScale() const;
    // Radians; 0 (the default) switches the angle test off.
    void SetAngleTolerance(double angle);
    double GetAngleTolerance() const;

    // Replaces the points by the approximation of the curve from (x1, y1)
    // through the control point (x2, y2) to (x3, y3); the read index
    // starts again.
    void Init(double x1, double y1, double x2, double y2, double x3, double y3);
    // No points.
    void Reset();
    // Reads again from the first point.
    void Rewind();
    // 1 (move-to) for the first point, 2 (line-to) for the others, 0 when
    // every point was read.
    unsigned Vertex(double* x, double* y);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

class AggCurve4Div
{
public:
    AggCurve4Div();
    ~AggCurve4Div();
    AggCurve4Div(const AggCurve4Div&) = delete;
    AggCurve4Div& operator=(const AggCurve4Div&) = delete;

    void SetApproximationScale(double scale);
    double GetApproximationScale() const;
    void SetAngleTolerance(double angle);
    double GetAngleTolerance() const;
    // Radians; 0 (the default) switches the cusp test off.
    void SetCuspLimit(double angle);
    double GetCuspLimit() const;

    // The cubic curve from (x1, y1) with the controls (x2, y2) and (x3, y3)
    // to (x4, y4).
    void Init(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);
    void Reset();
    void Rewind();
    unsigned Vertex(double* x, double* y);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}}  // namespace kzr::PDF
