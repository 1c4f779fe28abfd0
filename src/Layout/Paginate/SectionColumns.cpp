// The geometry and numbering rules of working sections that need no
// placement: the page's column set, column positions, where a section
// starts and which number its first page shows, the balanced column height.
#include <algorithm>

#include "Layout/LayoutLimits.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/SettableProperties.h"
#include "Layout/Paginate/MutableSection.h"
#include "Layout/Paginate/SectionDescription.h"

namespace kzr::Layout {

namespace {

Int32 SectionColumnUnits(double points) noexcept { return RoundHalfEvenSaturated(points * kLengthUnitsPerPoint); }

bool SectionSameParity(Int64 a, Int64 b) noexcept { return ((a ^ b) & 1) == 0; }

}  // namespace

void BuildSectionColumns(const Column* columns, UInt32 count, Int32 width, FlexVector<Column, 4>& built) {
    const Int64 allowed_width = std::max<Int32>(0, width);
    Int64 total_abs_space = 0;
    if (columns && count != 0 && allowed_width != 0) {
        // A page lays out at most as many columns as a group does.
        const UInt32 limit = std::min<UInt32>(count, Limits::kMaxGroupColumns);
        for (UInt32 i = 0; i < limit && total_abs_space < allowed_width; ++i) {
            const Column& source = columns[i];
            // Only absolute columns keep their width; the relative ones get
            // a share of what is left.
            const Int64 counted = source.GetPercentageWidth() == 0 ? SectionColumnUnits(source.GetWidth()) : 0;
            // A column that does not fit is left out, width and all, so the
            // remaining width never goes negative.
            if (total_abs_space + counted > allowed_width) break;
            total_abs_space += counted;
            Column& copy = built.EmplaceBack();
            copy.CopyFrom(source);
            total_abs_space += SectionColumnUnits(source.GetSpaceAfter());
        }
    }
    if (built.empty()) built.EmplaceBack(false, 0.0, 0.0).SetPercentageWidth(1.0);

    Column& last = built.back();
    total_abs_space -= SectionColumnUnits(last.GetSpaceAfter());
    last.SetSpaceAfter(0);

    double total = 0;
    for (const Column& column : built) total += column.GetPercentageWidth();
    const double factor = total != 0 ? 1.0 / total : 0.0;
    KZR_LAYOUT_ASSERT(allowed_width >= total_abs_space);
    const double rest = static_cast<double>(allowed_width - total_abs_space);
    for (Column& column : built) {
        const double share = column.GetPercentageWidth() * factor;
        if (share == 0) continue;
        column.SetWidth(RoundHalfEvenSaturated(rest * share) * 0.025);
        column.SetPercentageWidth(0);
    }
}

Int32 SectionColumnX(const Column* columns, UInt32 count, UInt32 k, Int32 left_edge, Int32 right_edge, bool rtl) {
    Int64 before = 0;
    for (UInt32 j = 0; j < k && j < count; ++j)
        before += Int64{SectionColumnUnits(columns[j].GetWidth())} + SectionColumnUnits(columns[j].GetSpaceAfter());
    if (!rtl) return SaturateToInt32(Int64{left_edge} + before);
    const Int64 own = k < count ? SectionColumnUnits(columns[k].GetWidth()) : 0;
    return SaturateToInt32(Int64{right_edge} - before - own);
}

UInt32 WidestSectionColumn(const Column* columns, UInt32 count) {
    UInt32 widest = 0;
    for (UInt32 i = 1; i < count; ++i)
        if (SectionColumnUnits(columns[i].GetWidth()) > SectionColumnUnits(columns[widest].GetWidth())) widest = i;
    return widest;
}

Int64 TotalSectionColumnWidth(const Column* columns, UInt32 count) {
    Int64 total = 0;
    for (UInt32 i = 0; i < count; ++i) total += SectionColumnUnits(columns[i].GetWidth());
    return total;
}

Int32 NextSectionPageNumber(Int32 break_type, Int32 first_page_number, bool keep_page_parity,
                            SectionPageCounters& counters) {
    const Int64 last = std::max<Int32>(0, counters.m_last_page);
    Int64 next = 0;
    switch (break_type) {
    case eSectionBreakNextPage:
        next = last + 1;
        if (keep_page_parity && first_page_number != kUnsetFirstPageNumber) {
            const UInt8 same = SectionSameParity(first_page_number, last + 1) ? 1 : 0;
            if (counters.m_parity_flag == same) {
                if (last != 0) {
                    next = last + 2;
                } else {
                    counters.m_parity_flag = 1;
                    next = 1;
                }
            }
        }
        break;
    case eSectionBreakOddPage: next = last + 1 + (last & 1); break;
    case eSectionBreakEvenPage: next = last + 1 + (1 - (last & 1)); break;
    case eSectionBreakContinuous:
    case eSectionBreakNextColumn: next = last != 0 ? last : 1; break;
    default: KZR_LAYOUT_ASSERT_FAIL("!\"Unexpected unhandled case\"");
    }
    return SaturateToInt32(next);
}

SectionPageNumbers ComputeSectionPageNumbers(Int32 break_type, Int32 first_page_number, bool keep_page_parity,
                                             bool headers_differ, SectionPageCounters& counters) {
    SectionPageNumbers numbers;
    numbers.m_physical = NextSectionPageNumber(break_type, first_page_number, keep_page_parity, counters);
    if (first_page_number == kUnsetFirstPageNumber) {
        if (counters.m_last_display_page == counters.m_last_page) {
            numbers.m_displayed = numbers.m_physical;
        } else {
            numbers.m_displayed = SaturateToInt32(Int64{counters.m_last_display_page} + numbers.m_physical -
                                                  counters.m_last_page);
        }
        return numbers;
    }
    Int64 n = first_page_number;
    // A continuous section that restarts the numbering mid-page shows the
    // new number from the next page on, unless odd and even pages look the
    // same anyway.
    if (break_type == eSectionBreakContinuous && first_page_number != counters.m_last_display_page &&
        counters.m_page_has_content && headers_differ)
        n -= 1;
    if (keep_page_parity && counters.m_parity_flag == (SectionSameParity(n, numbers.m_physical) ? 1 : 0)) n += 1;
    numbers.m_displayed = SaturateToInt32(n);
    return numbers;
}

Int32 BalancedColumnHeight(Int32 total_height, std::vector<Int32> positions, UInt32 columns) {
    if (positions.empty()) return 0;
    if (columns == 0) columns = 1;
    positions.push_back(total_height);
    std::sort(positions.begin(), positions.end());
    // Piece heights, in order; the first piece runs from the column top.
    std::vector<Int64> pieces;
    pieces.reserve(positions.size());
    Int64 greatest = positions.front();
    Int64 previous = positions.front();
    if (previous != 0) pieces.push_back(previous);
    for (size_t i = 1; i < positions.size(); ++i) {
        const Int64 piece = Int64{positions[i]} - previous;
        previous = positions[i];
        greatest = std::max(greatest, piece);
        if (piece != 0) pieces.push_back(piece);
    }
    const Int64 lowest = std::max<Int64>(greatest, total_height / static_cast<Int64>(columns));
    Int64 sum_all = 0;
    for (Int64 piece : pieces) sum_all += std::max<Int64>(0, piece);
    // Growing h by the smallest overshoot, as long as the pieces do not fit,
    // ends at the smallest height from `lowest` on at which they fit; the
    // fit is monotone in h, so a bisection finds the same height in
    // logarithmic time whatever the number of columns and pieces.
    const auto fits = [&](Int64 h) {
        size_t taken = 0;
        for (UInt32 c = 0; c < columns && taken < pieces.size(); ++c) {
            Int64 sum = 0;
            while (taken < pieces.size() && sum + pieces[taken] <= h) sum += pieces[taken++];
        }
        return taken == pieces.size();
    };
    if (fits(lowest)) return SaturateToInt32(lowest);
    Int64 low = lowest;  // does not fit
    Int64 high = std::max(lowest, sum_all);  // one column takes everything
    while (high - low > 1) {
        const Int64 mid = low + (high - low) / 2;
        if (fits(mid)) high = mid; else low = mid;
    }
    return SaturateToInt32(high);
}

}  // namespace kzr::Layout
