#include "PDF/Render/PDFAGG/ImageSampleScale.h"

#include <algorithm>
#include <cmath>

namespace kzr::PDF {

namespace {
constexpr double kSampleScaleSafety = 1.5;
}

double GetSampleScale(const Quad& q, UInt32 width, UInt32 height) noexcept {
    if (width == 0 || height == 0) return 0.0;
    const double w = width;
    const double h = height;
    const Point& p0 = q.p1;
    const Point& p1 = q.p2;
    const Point& p2 = q.p3;
    const Point& p3 = q.p4;
    // An axis-aligned rectangle needs no square roots; the exact comparisons
    // send any NaN to the general path.
    if (p0.x == p3.x && p1.x == p2.x && p0.y == p1.y && p3.y == p2.y) {
        const double sx = std::max(std::fabs(p0.x - p1.x), std::fabs(p3.x - p2.x)) / w;
        const double sy = std::max(std::fabs(p1.y - p2.y), std::fabs(p0.y - p3.y)) / h;
        return kSampleScaleSafety * std::max(sx, sy);
    }
    const auto sq = [](const Point& a, const Point& b) {
        const double dx = a.x - b.x;
        const double dy = a.y - b.y;
        return dx * dx + dy * dy;
    };
    const double e01 = sq(p0, p1) / (w * w);
    const double e32 = sq(p3, p2) / (w * w);
    const double e12 = sq(p1, p2) / (h * h);
    const double e30 = sq(p3, p0) / (h * h);
    const double largest = std::max({e01, e32, e12, e30});
    // std::max would drop a NaN edge; NaN corners give NaN.
    if (std::isnan(e01 + e32 + e12 + e30)) return std::nan("");
    return kSampleScaleSafety * std::sqrt(largest);
}

void SetRenderJobError(ImageRenderJobState& job, const char* text) {
    job.m_error = text != nullptr ? text : "";
}

}  // namespace kzr::PDF
