#pragma once
// Tolerant comparison of doubles, one unit in the last place wide.

namespace kzr {

// True when a == b (so +0 equals -0). Otherwise false when either is exactly 0
// and the larger magnitude m exceeds 2^-52, false when |b - a| > m, and else
// true exactly when |b - a| < 2^(e - 52), where m = f * 2^e with 0.5 <= f < 1.
// So a non-zero number never equals 0, and numbers near 1 are equal when they
// differ by less than 2^-51. NaN equals nothing; an infinity only itself.
bool ApproximatelyEqual(double a, double b) noexcept;

}  // namespace kzr
