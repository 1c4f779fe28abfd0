#include "Common/FloatCompare.h"

#include <cmath>

namespace kzr {

bool ApproximatelyEqual(double a, double b) noexcept {
    if (a == b) return true;
    const double abs_a = std::fabs(a);
    const double abs_b = std::fabs(b);
    const double larger = abs_a > abs_b ? abs_a : abs_b;
    // Not equal, so a NaN or an infinity is on one side; frexp gives no usable
    // exponent for either.
    if (!std::isfinite(a) || !std::isfinite(b)) return false;
    if ((a == 0.0 || b == 0.0) && larger > 0x1p-52) return false;
    const double diff = std::fabs(b - a);
    if (diff > larger) return false;
    int exponent = 0;
    std::frexp(larger, &exponent);
    return diff < std::ldexp(0x1p-52, exponent);
}

namespace {
double RoundingTolerance(double a, double b) noexcept {
    const double abs_a = std::fabs(a);
    const double abs_b = std::fabs(b);
    int exponent = 0;
    std::frexp(abs_a > abs_b ? abs_a : abs_b, &exponent);
    return std::ldexp(0x1p-52, exponent);
}
}  // namespace

bool DefinitelyLessThan(double a, double b) noexcept { return (b - a) > RoundingTolerance(a, b); }

bool NotDefinitelyGreaterThan(double a, double b) noexcept { return !((a - b) > RoundingTolerance(a, b)); }

}  // namespace kzr
