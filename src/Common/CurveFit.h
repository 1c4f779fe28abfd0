#pragma once
// Cubic Bezier curves fitted to a polyline within an error bound.
//
// FitCurve approximates the points with as few cubic curves as the bound
// allows: each curve is tried with chord-length parameters and end tangents
// taken from the polyline; a curve whose largest squared distance from a
// point is below `error` is kept, one below error squared is first improved
// by up to four rounds of Newton reparameterisation, and otherwise the
// points are split where the error is largest and both halves are fitted.
// The work is iterative, so the length of the polyline is bounded only by
// memory. Consecutive equal points are fitted once.
#include <vector>

namespace kzr::Common {

struct CurvePoint {
    double x = 0;
    double y = 0;
};

// Appends to `curves` four points per fitted curve (start, two controls,
// end), the end of each curve being the start of the next. Fewer than two
// distinct points give one curve whose four points are that point; no
// points give nothing.
void FitCurve(const std::vector<CurvePoint>& points, double error, std::vector<CurvePoint>& curves);

}  // namespace kzr::Common
