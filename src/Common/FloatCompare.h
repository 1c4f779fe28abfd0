#pragma once
// Tolerant comparison of doubles: within two units in the last place of the
// larger magnitude (2^(e - 52) below).

namespace kzr {

// True when a == b (so +0 equals -0). Otherwise false when either is exactly 0
// and the larger magnitude m exceeds 2^-52, false when |b - a| > m, and else
// true exactly when |b - a| < 2^(e - 52), where m = f * 2^e with 0.5 <= f < 1.
// So a non-zero number never equals 0, and numbers near 1 are equal when they
// differ by less than 2^-51. NaN equals nothing; an infinity only itself.
bool ApproximatelyEqual(double a, double b) noexcept;

// True when b - a exceeds 2^(e - 52), e the base-2 exponent (frexp) of the
// larger of |a| and |b|: a is below b by more than rounding. False for NaN.
bool DefinitelyLessThan(double a, double b) noexcept;

// False only when a - b exceeds 2^(e - 52) as above: a is not above b by
// more than rounding. True for NaN.
bool NotDefinitelyGreaterThan(double a, double b) noexcept;

}  // namespace kzr
