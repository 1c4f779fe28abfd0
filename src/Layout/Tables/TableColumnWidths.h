#pragma once
// Column widths of a table: the fixed layout (from the column settings
// alone) and the automatic layout (from the cells' content within the
// available width), on plain data so the working copy only gathers it.
//
// Widths are 1/40 point. Settings come from documents: every length read
// from points is clamped to Limits::kMaxTableLength, sums are taken in 64
// bits and saturate, and no step divides by a zero total.
#include <vector>

#include "Common/Types.h"

namespace kzr::Layout::TableWidths {

// How wide a column or cell is asked to be: 0 automatic, 1 percentage of
// the table width, 2 points.
struct Setting {
    Int32 m_kind = 0;
    double m_value = 0.0;
};

// rint(points × 40), ties to even, within ±Limits::kMaxTableLength; NaN is 0.
Int32 Units(double points) noexcept;
// rint(base × 0.025 × percent / 100 × 40), clamped the same way.
Int32 PercentOf(Int32 base, double percent) noexcept;
// The sum of widths[start, start + count), saturated to 32 bits.
Int32 SumOf(const std::vector<Int32>& widths, UInt32 start, UInt32 count) noexcept;
Int32 SumOf(const std::vector<Int32>& widths) noexcept;

// Over columns [start, start + count) not flagged fixed: with a basis each
// width becomes its share amount / basis × width, else the running value
// grows by amount / count per column; rounding carries over.
void DistributeWidth(std::vector<Int32>& widths, UInt32 start, UInt32 count, double amount, double basis,
                     const std::vector<bool>* fixed);
// Widens the range to at least `width`: its non-fixed columns when it has
// any, else all of them.
void EnsureSpanWidth(std::vector<Int32>& widths, UInt32 start, UInt32 count, Int32 width,
                     const std::vector<bool>* fixed);
// Percentage columns grow to one common ratio of width to percentage.
void ScalePercentageColumns(const std::vector<Setting>& columns, std::vector<Int32>& widths);

// The narrowest a spanning cell lets its columns become together.
struct SpanningMinimum {
    UInt32 m_start = 0;
    UInt32 m_span = 0;
    Int32 m_minimum = 0;
};
// Narrows the preferred widths toward t (or b when t is 0): automatic
// columns first, then absolute ones, percentage ones last in equal shares;
// then everything is scaled to b when b is set and still exceeded.
void ShrinkColumnsToWidth(Int32 t, Int32 b, const std::vector<Int32>& minimum, const std::vector<Setting>& columns,
                          const std::vector<SpanningMinimum>& spanning, std::vector<Int32>& preferred);

// A spanning cell's own width setting at its origin position.
struct SpanningWidth {
    UInt32 m_row = 0;
    UInt32 m_start = 0;
    UInt32 m_span = 1;
    Setting m_width;
};

struct FixedInput {
    std::vector<Setting> m_columns;
    Int32 m_default_width = 0;  // for automatic columns
    Int32 m_table_width = 0;    // 0: no definite width
    Int32 m_preferred_kind = 0;
    std::vector<SpanningWidth> m_spanning;
};
// Spans are clipped to the columns there are.
std::vector<Int32> FixedColumnWidths(const FixedInput& in, bool keep_unscaled);

// One cell as the automatic layout walks it, at its origin in a row.
struct AutoCell {
    UInt32 m_start = 0;
    UInt32 m_span = 1;
    bool m_no_wrap = false;
    bool m_has_width = false;  // a spanning cell's own width setting
    Setting m_width;
    const void* m_cell = nullptr;
};

// The cell measurements, asked for only when the layout needs them.
class iCellMeasure {
public:
    virtual ~iCellMeasure() = default;
    virtual Int32 MinWidth(const AutoCell& cell, bool first_column, bool last_column) = 0;
    virtual Int32 MaxWidth(const AutoCell& cell, bool first_column, bool last_column) = 0;
};

struct AutoInput : FixedInput {
    Int32 m_available = 0;
    Int32 m_indent = 0;                    // the style's indent in units
    bool m_rows_fill_available = false;    // the stacking axis carries 0x100
    std::vector<std::vector<AutoCell>> m_rows;
};
std::vector<Int32> AutoColumnWidths(const AutoInput& in, iCellMeasure& measure);

}  // namespace kzr::Layout::TableWidths
