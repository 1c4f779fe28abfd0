#pragma once
// Joining runs into lines: the interval distance that every layout stage
// measures with. The join operations themselves are members of the block
// classes (TRun::JoinCost, TRun::JoinLine, TLine::JoinLine,
// TLine::InsertRun; Block.h).
//
// Cost of the operations: JoinCost, InsertRun and a line-to-line join are
// constant time (a merged line's runs are spliced, not copied); a run that
// falls inside a line's horizontal extent is placed by one walk over that
// line's runs.

namespace kzr::PDF {

// The signed distance of [lo1, hi1] and [lo2, hi2]: the gap between them
// when they are apart (0 when they touch), otherwise minus the length of
// their overlap (minus the inner interval's length when one contains the
// other). Negative exactly when the intervals overlap.
inline double IntervalGap(double lo1, double hi1, double lo2, double hi2) noexcept {
    if (hi1 <= lo2) return lo2 - hi1;
    if (hi2 <= lo1) return lo1 - hi2;
    const double lo = lo1 > lo2 ? lo1 : lo2;
    const double hi = hi1 < hi2 ? hi1 : hi2;
    return lo - hi;
}

}  // namespace kzr::PDF
