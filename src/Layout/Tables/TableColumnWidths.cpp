/*
 * Computes how wide each column of a table becomes, in whole units of 1/40 point.
 * FixedColumnWidths turns the column settings into widths and lets spanning settings widen the
 * last column they cover. AutoColumnWidths starts from that unscaled result, raises it by measured
 * cell content, one-column cells before spanning ones, and then hands preferred widths, minimums
 * and spanning minimums to ShrinkColumnsToWidth. Rounding remainders are carried from column to
 * column so that the parts stay close to the amount shared out. No state is kept between calls;
 * width vectors passed by reference are changed in place.
 */
#include "Layout/Tables/TableColumnWidths.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Layout/LayoutLimits.h"

namespace kzr::Layout::TableWidths {

namespace {

constexpr double kMaxLength = static_cast<double>(Limits::kMaxTableLength);

// NaN is caught first because clamping leaves it NaN, and converting NaN or an out-of-range double
// to Int32 is undefined. In the default rounding mode ties go to the even neighbour: 2.5 gives 2
// and 3.5 gives 4.
Int32 ClampedRint(double units) noexcept {
    if (std::isnan(units)) return 0;
    return static_cast<Int32>(std::nearbyint(std::clamp(units, -kMaxLength, kMaxLength)));
}

Int32 Saturate(Int64 value) noexcept {
    return static_cast<Int32>(std::clamp<Int64>(value, std::numeric_limits<Int32>::min(),
                                                std::numeric_limits<Int32>::max()));
}

// The end is added in 64 bits so that a large count cannot wrap round to a small index. A start
// past the last column yields an end at or below start, and the callers' loops then run zero
// times.
UInt32 RangeEnd(const std::vector<Int32>& widths, UInt32 start, UInt32 count) noexcept {
    const UInt64 end = UInt64(start) + count;
    return static_cast<UInt32>(std::min<UInt64>(end, widths.size()));
}

// Without a flag vector, or past the end of a short one, the column counts as free.
bool IsFixed(const std::vector<bool>* fixed, UInt32 i) noexcept {
    return fixed && i < fixed->size() && (*fixed)[i];
}

// Columns without a setting count as automatic, so they shrink in the first stage.
Int32 KindOf(const std::vector<Setting>& columns, UInt32 i) noexcept {
    return i < columns.size() ? columns[i].m_kind : 0;
}

// The width a setting asks for against the table width; 0 for none.
Int32 SettingUnits(const Setting& setting, Int32 table_width) noexcept {
    if (setting.m_kind == 1) return PercentOf(table_width, setting.m_value);
    if (setting.m_kind == 2) return Units(setting.m_value);
    return 0;
}

// Proportional shrink of the columns of one kind that still have slack.
void ShrinkProportionally(Int32 kind, Int64 target, Int64& total, const std::vector<Setting>& columns,
                          std::vector<Int64>& slack, std::vector<Int32>& preferred) {
    // Only positive slack is summed: a column already narrower than its minimum has negative
    // slack, which must not reduce what the others can give.
    Int64 slack_sum = 0;
    for (UInt32 i = 0; i < preferred.size(); ++i) {
        if (KindOf(columns, i) == kind && slack[i] > 0) slack_sum += slack[i];
    }
    if (slack_sum <= 0) return;
    // The factor is the part of its slack each column loses, at most all of it. Slack 5 and 5 with
    // an excess of 5 gives 0.5: the first column loses rint(2.5) = 2 and carries 0.5, the second
    // loses rint(3.0) = 3, and the excess is gone.
    const double factor = std::clamp(double(total - target) / double(slack_sum), 0.0, 1.0);
    double carry = 0.0;
    for (UInt32 i = 0; i < preferred.size(); ++i) {
        if (KindOf(columns, i) != kind || slack[i] <= 0) continue;
        const double value = double(slack[i]) * factor + carry;
        // Rounding never takes a column below its minimum.
        const Int64 loss = std::clamp<Int64>(static_cast<Int64>(std::nearbyint(value)), 0, slack[i]);
        carry = value - double(loss);
        preferred[i] = Saturate(Int64(preferred[i]) - loss);
        slack[i] -= loss;
        // ShrinkColumnsToWidth compares total with its target between the stages, so total has to
        // follow each change of a width.
        total -= loss;
    }
}

// Percentage columns give up their slack in equal shares, the first
// columns one unit more until the excess is spread; what a column cannot
// give passes to the next, and a further round takes what is left.
void ShrinkInEqualShares(Int64 target, Int64& total, const std::vector<Setting>& columns, std::vector<Int64>& slack,
                         std::vector<Int32>& preferred) {
    // Each further round follows a column running out of slack, so there
    // are at most as many rounds as columns.
    for (UInt32 round = 0; round <= preferred.size() && total > target; ++round) {
        Int64 givers = 0;
        for (UInt32 i = 0; i < preferred.size(); ++i) {
            if (KindOf(columns, i) == 1 && slack[i] > 0) ++givers;
        }
        if (givers == 0) return;
        const Int64 excess = total - target;
        const Int64 share = excess / givers;
        const Int64 rest = excess % givers;
        Int64 owed = 0;
        for (UInt32 i = 0; i < preferred.size(); ++i) {
            if (KindOf(columns, i) != 1 || slack[i] <= 0) continue;
            // Take percentage columns 0 to 2 with slack 2, 10 and 10 and an excess of 10: share is
            // 3 and rest is 1. Column 0 is offered 4, gives 2 and passes on 2; column 1 gives 3 +
            // 2 = 5 and column 2 gives 3.
            const Int64 offered = share + (Int64(i) < rest ? 1 : 0) + owed;
            const Int64 given = std::min(offered, slack[i]);
            preferred[i] = Saturate(Int64(preferred[i]) - given);
            slack[i] -= given;
            total -= given;
            owed = offered - given;
        }
        // What the last column could not give goes to columns already passed. With slack 10 and 2
        // and an excess of 10, the first round takes 5 and 2, and the second takes the missing 3
        // from the first column.
        if (owed <= 0) return;
    }
}

}  // namespace

Int32 Units(double points) noexcept { return ClampedRint(points * 40.0); }

// The base goes to points, takes its percentage and comes back to units: 25 percent of 4000 is 100
// points × 25 / 100 × 40 = 1000.
Int32 PercentOf(Int32 base, double percent) noexcept { return ClampedRint(double(base) * 0.025 * percent / 100.0 * 40.0); }

Int32 SumOf(const std::vector<Int32>& widths, UInt32 start, UInt32 count) noexcept {
    Int64 sum = 0;
    for (UInt32 i = start, end = RangeEnd(widths, start, count); i < end; ++i) sum += widths[i];
    return Saturate(sum);
}

Int32 SumOf(const std::vector<Int32>& widths) noexcept { return SumOf(widths, 0, static_cast<UInt32>(widths.size())); }

// With a basis, the new widths add up to about amount when basis is the sum of the old widths of
// the non-fixed columns. Amount 100 over widths 1, 1, 1 with basis 3 gives 33, 34, 33. A basis of
// 0 selects equal shares instead of dividing by it.
void DistributeWidth(std::vector<Int32>& widths, UInt32 start, UInt32 count, double amount, double basis,
                     const std::vector<bool>* fixed) {
    if (count == 0) return;
    double running = 0.0;
    for (UInt32 i = start, end = RangeEnd(widths, start, count); i < end; ++i) {
        if (IsFixed(fixed, i)) continue;
        running += basis != 0.0 ? amount / basis * double(widths[i]) : amount / double(count);
        widths[i] = ClampedRint(running);
        // The remainder can be negative: after 33.67 became 34, the next column starts from -0.33.
        running -= std::round(running);
    }
}

void EnsureSpanWidth(std::vector<Int32>& widths, UInt32 start, UInt32 count, Int32 width,
                     const std::vector<bool>* fixed) {
    Int64 sum = 0;
    Int64 free_sum = 0;
    bool has_free = false;
    for (UInt32 i = start, end = RangeEnd(widths, start, count); i < end; ++i) {
        sum += widths[i];
        if (!IsFixed(fixed, i)) {
            free_sum += widths[i];
            has_free = true;
        }
    }
    if (sum >= width) return;
    if (has_free) {
        // The amount is the width less what the fixed columns hold. For a fixed 100 and free 50
        // and 50 that must reach 400, it is 400 + 100 - 200 = 300 over a basis of 100, so the free
        // columns become 150 each.
        DistributeWidth(widths, start, count, double(width) + double(free_sum) - double(sum), double(free_sum), fixed);
    } else {
        // With all columns fixed the flags are dropped and the whole range scales up in
        // proportion.
        DistributeWidth(widths, start, count, double(width), double(sum), nullptr);
    }
}

void ScalePercentageColumns(const std::vector<Setting>& columns, std::vector<Int32>& widths) {
    double ratio = 0.0;
    for (UInt32 i = 0; i < widths.size() && i < columns.size(); ++i) {
        if (columns[i].m_kind == 1 && columns[i].m_value > 0.0) {
            // The ratio is points per percent, and the largest one wins so that the other columns
            // grow to match it. At 10 percent 400 units give 1.0 and at 30 percent 600 units give
            // 0.5, so the second column becomes 30 × 1.0 points = 1200 units.
            ratio = std::max(ratio, double(widths[i]) * 0.025 / columns[i].m_value);
        }
    }
    // A zero ratio means no percentage column has any width yet; applying it would change nothing
    // useful.
    if (ratio == 0.0) return;
    for (UInt32 i = 0; i < widths.size() && i < columns.size(); ++i) {
        if (columns[i].m_kind == 1 && columns[i].m_value > 0.0) widths[i] = Units(columns[i].m_value * ratio);
    }
}

void ShrinkColumnsToWidth(Int32 t, Int32 b, const std::vector<Int32>& minimum, const std::vector<Setting>& columns,
                          const std::vector<SpanningMinimum>& spanning, std::vector<Int32>& preferred) {
    const Int64 target = t != 0 ? t : b;
    Int64 total = 0;
    for (Int32 w : preferred) total += w;
    std::vector<Int64> slack(preferred.size(), 0);
    for (UInt32 i = 0; i < preferred.size(); ++i) {
        // A minimum missing from a shorter vector counts as 0. Slack may come out negative here,
        // and the shrinking stages pass over such columns.
        slack[i] = Int64(preferred[i]) - (i < minimum.size() ? minimum[i] : 0);
    }
    if (target >= total) return;

    // A spanning cell's minimum holds back slack from the columns it spans.
    for (const SpanningMinimum& s : spanning) {
        Int64 preferred_sum = 0;
        Int64 slack_sum = 0;
        const UInt64 end = std::min<UInt64>(UInt64(s.m_start) + s.m_span, preferred.size());
        for (UInt64 i = s.m_start; i < end; ++i) {
            preferred_sum += preferred[i];
            slack_sum += slack[i];
        }
        // Room is what the spanned columns may lose together before the cell's minimum is reached.
        // Two columns of 100 with minimums of 40 have slack 60 + 60 = 120; a spanning minimum of
        // 150 leaves room for 50, so each slack drops to 25.
        const Int64 room = std::max<Int64>(preferred_sum - s.m_minimum, 0);
        if (room >= slack_sum) continue;
        std::vector<Int32> span_slack;
        for (UInt64 i = s.m_start; i < end; ++i) span_slack.push_back(Saturate(slack[i]));
        // The basis cannot be 0 here: slack_sum is above room, and room is at least 0. Later spans
        // see the slack already reduced by this one.
        DistributeWidth(span_slack, 0, static_cast<UInt32>(span_slack.size()), double(room), double(slack_sum),
                        nullptr);
        for (UInt64 i = s.m_start; i < end; ++i) slack[i] = span_slack[i - s.m_start];
    }

    ShrinkProportionally(0, target, total, columns, slack, preferred);
    if (target >= total) return;
    ShrinkProportionally(2, target, total, columns, slack, preferred);
    if (target >= total) return;
    ShrinkInEqualShares(target, total, columns, slack, preferred);
    if (target >= total) return;
    // The stages stop at the minimums, so the total can still exceed b. This last scaling ignores
    // minimums and slack: a total of 500 with b at 400 takes each column to about 0.8 of its
    // width.
    if (b != 0 && b < total) {
        DistributeWidth(preferred, 0, static_cast<UInt32>(preferred.size()), double(b), double(total), nullptr);
    }
}

// With keep_unscaled the widths come back as the settings ask, which is the starting point
// AutoColumnWidths needs. Otherwise a table with a preferred kind has its columns scaled to the
// table width.
std::vector<Int32> FixedColumnWidths(const FixedInput& in, bool keep_unscaled) {
    const UInt32 n = static_cast<UInt32>(in.m_columns.size());
    std::vector<Int32> widths(n, 0);
    for (UInt32 i = 0; i < n; ++i) {
        const Setting& column = in.m_columns[i];
        widths[i] = column.m_kind == 0 ? in.m_default_width : SettingUnits(column, in.m_table_width);
    }

    // By end column, then row: narrower spans settle first, and a wider one
    // only adds what its columns lack.
    std::vector<SpanningWidth> spanning = in.m_spanning;
    // Ends are compared in 64 bits so that a huge span cannot wrap and sort early. Spans equal in
    // end and row keep their input order.
    std::stable_sort(spanning.begin(), spanning.end(), [](const SpanningWidth& a, const SpanningWidth& b) {
        const UInt64 end_a = UInt64(a.m_start) + a.m_span;
        const UInt64 end_b = UInt64(b.m_start) + b.m_span;
        return end_a != end_b ? end_a < end_b : a.m_row < b.m_row;
    });
    for (const SpanningWidth& s : spanning) {
        // Past this check end is greater than start, so widths[end - 1] below is a valid column of
        // the span.
        if (s.m_width.m_kind == 0 || s.m_start >= n || s.m_span == 0) continue;
        const UInt32 end = RangeEnd(widths, s.m_start, s.m_span);
        Int64 lacking = SettingUnits(s.m_width, in.m_table_width);
        for (UInt32 c = s.m_start; c < end; ++c) {
            // Keeping unscaled, an automatic empty column inside the span
            // takes the rest later: nothing is added now.
            if (keep_unscaled && c + 1 < end && widths[c] == 0 && in.m_columns[c].m_kind == 0) {
                lacking = 0;
                break;
            }
            lacking -= widths[c];
        }
        // The whole shortfall goes to the span's last column. With three columns of 100, a span
        // over the first two asking 250 makes the second 150; a span over all three asking 400
        // then lacks 400 - 350 = 50, and the third becomes 150.
        if (lacking > 0) widths[end - 1] = ClampedRint(double(widths[end - 1]) + double(lacking));
    }

    if (keep_unscaled || in.m_preferred_kind == 0) return widths;
    const double width = in.m_table_width;
    Int64 total = 0;
    for (Int32 w : widths) total += w;
    if (total != 0) {
        double running = 0.0;
        for (Int32& w : widths) {
            // Three columns of 100 scaled to 400 give 133, 134, 133, since the remainder of each
            // rounding moves on to the next column.
            running += double(w) * width / double(total);
            w = ClampedRint(running);
            running -= w;
        }
    } else if (n > 0) {
        for (UInt32 j = 0; j < n; ++j) {
            // With no widths to scale, each column is the distance between two rounded edges, so
            // the errors cannot build up. Three columns in 100 have edges 0, 33, 67, 100 and
            // become 33, 34, 33.
            widths[j] = ClampedRint(std::nearbyint((j + 1) * width / n) - std::nearbyint(j * width / n));
        }
    }
    return widths;
}

namespace {

// Measured widths are lengths like any other.
class ClampedMeasure {
public:
    explicit ClampedMeasure(iCellMeasure& measure) : m_measure(measure) {}
    // Whatever the implementation measures, a negative width counts as 0 and an overlarge one as
    // the limit.
    Int32 MinWidth(const AutoCell& cell, bool first, bool last) {
        return std::clamp(m_measure.MinWidth(cell, first, last), 0, Limits::kMaxTableLength);
    }
    Int32 MaxWidth(const AutoCell& cell, bool first, bool last) {
        return std::clamp(m_measure.MaxWidth(cell, first, last), 0, Limits::kMaxTableLength);
    }

private:
    iCellMeasure& m_measure;
};

}  // namespace

std::vector<Int32> AutoColumnWidths(const AutoInput& in, iCellMeasure& cell_measure) {
    ClampedMeasure measure(cell_measure);
    std::vector<Int32> preferred = FixedColumnWidths(in, true);
    const UInt32 n = static_cast<UInt32>(preferred.size());
    const Int32 table_width = in.m_table_width;
    const bool definite = table_width > 0;
    std::vector<Int32> minimum(n, 0);

    // One-column cells come first, because the spanning pass below shares out its widths in
    // proportion to what the columns have by then.
    for (const std::vector<AutoCell>& row : in.m_rows) {
        for (const AutoCell& cell : row) {
            if (cell.m_span != 1 || cell.m_start >= n) continue;
            const UInt32 i = cell.m_start;
            const bool first = i == 0;
            const bool last = i + 1 == n;
            const Int32 kind = in.m_columns[i].m_kind;
            bool measured_max = false;
            Int32 x = 0;
            // A percentage has no width to refer to when the table has none, so such a column is
            // sized by its content like an automatic one.
            if (kind == 0 || (kind == 1 && !definite)) {
                x = measure.MaxWidth(cell, first, last);
                measured_max = true;
                preferred[i] = std::max(preferred[i], x);
            }
            Int32 u = 0;
            if (kind == 2) {
                u = measure.MinWidth(cell, first, last);
                // In a column set in points, a cell that may not wrap makes the setting itself the
                // least width, not its full line.
                if (cell.m_no_wrap) u = std::max(u, Units(in.m_columns[i].m_value));
            } else if (cell.m_no_wrap) {
                // A cell that may not wrap needs its whole line.
                if (kind == 1) u = measured_max ? x : measure.MaxWidth(cell, first, last);
                else if (kind == 0) u = x;
            } else {
                u = measure.MinWidth(cell, first, last);
            }
            minimum[i] = std::max(minimum[i], u);
            // Preferred must not start below the minimum, or the column would have negative slack
            // when shrinking.
            preferred[i] = std::max(preferred[i], u);
        }
    }

    std::vector<SpanningMinimum> spanning;
    for (const std::vector<AutoCell>& row : in.m_rows) {
        for (const AutoCell& cell : row) {
            if (cell.m_span <= 1 || cell.m_start >= n) continue;
            const UInt32 start = cell.m_start;
            // The clip keeps start + span within the columns. start is below n here, so n - start
            // cannot wrap.
            const UInt32 span = static_cast<UInt32>(std::min<UInt64>(cell.m_span, n - start));
            const bool first = start == 0;
            // Reaching the last column, the row takes a whole spacing on that side.
            const bool last = UInt64{start} + span >= n;
            bool has_setting = false;
            Int32 setting = 0;
            if (cell.m_has_width && cell.m_width.m_kind == 2) {
                setting = Units(cell.m_width.m_value);
                has_setting = true;
            } else if (cell.m_has_width && cell.m_width.m_kind == 1 && definite) {
                setting = PercentOf(table_width, cell.m_width.m_value);
                has_setting = true;
            }
            const Int32 m = measure.MinWidth(cell, first, last);
            // The minimum is recorded even when the columns already fit the cell, since shrinking
            // could later take them below it.
            spanning.push_back({start, span, m});
            const Int32 target = has_setting ? std::max(setting, m) : measure.MaxWidth(cell, first, last);
            const Int32 sum = SumOf(preferred, start, span);
            // All spanned columns grow in proportion, those with settings too. If they are all 0
            // wide, the zero basis makes DistributeWidth hand out equal shares.
            if (sum < target) DistributeWidth(preferred, start, span, double(target), double(sum), nullptr);
        }
    }

    Int32 t = 0;
    Int32 b = 0;
    const Int32 indent = in.m_indent;
    if (definite) {
        std::vector<bool> fixed(n, false);
        for (UInt32 i = 0; i < n; ++i) fixed[i] = in.m_columns[i].m_kind != 0;
        // Columns with a setting are flagged fixed, so automatic columns take up the missing width
        // if there are any.
        EnsureSpanWidth(preferred, 0, n, table_width, &fixed);
        t = table_width;
        // A table wider than the available width gets b = 0, which switches off the final scaling
        // and lets the columns stop at their minimums.
        b = in.m_available < table_width ? 0 : Saturate(Int64(in.m_available) - indent);
    } else {
        ScalePercentageColumns(in.m_columns, preferred);
        // In this case the preferred widths are returned without any shrinking.
        if (in.m_available < table_width) return preferred;
        b = Saturate(Int64(in.m_available) - indent);
        t = table_width;
        if (in.m_rows_fill_available) {
            // The target stays the same, but with b cleared the final scaling is skipped, so
            // minimums may keep the table wider than the available width.
            t = b;
            b = 0;
        }
    }
    ShrinkColumnsToWidth(t, b, minimum, in.m_columns, spanning, preferred);
    return preferred;
}

}  // namespace kzr::Layout::TableWidths
