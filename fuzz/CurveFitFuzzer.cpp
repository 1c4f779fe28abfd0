// Fuzz target for the cubic Bezier fitting of polylines of any coordinates
// (NaN, infinities, repeats, huge values) and any error bound.
// Input: a double error bound, then pairs of doubles as points (or, with the
// first byte odd, pairs of signed bytes for dense small outlines).
// Contract: returns normally; the fit ends; the segments chain from the
// first point to the last.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Common/CurveFit.h"

namespace {

bool CurveFitFuzzSame(const kzr::Common::CurvePoint& a, const kzr::Common::CurvePoint& b) {
    return std::memcmp(&a.x, &b.x, sizeof a.x) == 0 && std::memcmp(&a.y, &b.y, sizeof a.y) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kzr::Common;
    if (size < 9) return 0;
    const bool small = data[0] & 1;
    double error = 0;
    std::memcpy(&error, data + 1, sizeof error);
    data += 9;
    size -= 9;
    std::vector<CurvePoint> points;
    if (small) {
        for (std::size_t i = 0; i + 1 < size; i += 2) {
            points.push_back({static_cast<double>(static_cast<std::int8_t>(data[i])),
                              static_cast<double>(static_cast<std::int8_t>(data[i + 1]))});
        }
    } else {
        for (std::size_t i = 0; i + 16 <= size; i += 16) {
            CurvePoint p;
            std::memcpy(&p.x, data + i, 8);
            std::memcpy(&p.y, data + i + 8, 8);
            points.push_back(p);
        }
    }
    std::vector<CubicSegment> segments;
    FitCubicBeziers(points, error, segments);
    if (points.size() < 2) return segments.empty() ? 0 : (std::abort(), 0);
    if (segments.empty() || segments.size() > points.size() - 1) std::abort();
    if (!CurveFitFuzzSame(segments.front()[0], points.front()) || !CurveFitFuzzSame(segments.back()[3], points.back())) {
        std::abort();
    }
    for (std::size_t i = 1; i < segments.size(); ++i) {
        if (!CurveFitFuzzSame(segments[i - 1][3], segments[i][0])) std::abort();
    }
    return 0;
}
