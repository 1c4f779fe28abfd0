#pragma once
// kzr::Layout::MutableTable: the working copy that lays a table out during
// pagination, row by row through its current row working copy, and the
// record its row working copies share with it (column widths, the rows laid
// out in the current area).
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "Common/FlexVector.h"
#include "Common/Types.h"
#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Tables/TablePlacementContext.h"

namespace kzr::Layout {

class MutableBox;
class MutableTableRow;
class PaginationContext;
class ResultBox;
class SimpleTable;
class SimpleTableCell;

using TableColumnWidths = FlexVector<Int32, 16>;

// One row laid out in the current area, from the top of the table's box.
struct TableRowRecord {
    Int32 m_top = 0;
    Int32 m_bottom = 0;
    Int32 m_x_offset = 0;  // records that touch and share it are drawn together
};

// One per table and pagination, shared by the table's working copy, its
// clones and its row working copies.
struct SharedTableContext {
    TableColumnWidths m_column_widths;  // empty until the first placement
    Int32 m_total_width = 0;
    Int32 m_indent = 0;  // the style's indent less the outer left cell padding
    FlexVector<TableRowRecord, 16> m_row_records;
    UInt32 m_header_records = 0;  // leading records of repeated header rows
    UInt8 m_follows_paragraph = 0;
};

// Column widths computed for a table at an available width and state words.
struct ColumnWidthCacheKey {
    const SimpleTable* m_table = nullptr;
    Int32 m_available_width = 0;
    UInt32 m_state_h = 0;
    UInt32 m_state_v = 0;

    bool operator<(const ColumnWidthCacheKey& o) const noexcept {
        return std::tie(m_table, m_available_width, m_state_h, m_state_v) <
               std::tie(o.m_table, o.m_available_width, o.m_state_h, o.m_state_v);
    }
};
using ColumnWidthCache = std::map<ColumnWidthCacheKey, std::shared_ptr<TableColumnWidths>>;
// The pagination context core keeps the cache by this forward-declared name.
struct ColumnWidthCacheTable {
    ColumnWidthCache m_entries;
};

class MutableTable : public iMutableElement {
public:
    static constexpr ElementTypeId kTypeId = TypeId::kMutableTable;

    // The working copy of `table` after `previous`, with a new shared record
    // and a row working copy for the first row.
    MutableTable(MutableObjectPool* pool, PaginationContext& context, SimpleTable& table, iMutableElement* previous);
    ~MutableTable() override;

    // From the table's pool.
    static MutableTable* Make(PaginationContext& context, iMutableElement* previous, SimpleTable& table);

    // iConstElement / iMutableElement, in slot order.
    ElementTypeId GetTypeId() const override { return kTypeId; }
    iConstElement* FirstChild() override;
    iMutableElement* Clone(PaginationContext& context, iMutableElement* prev) override;
    iConstElement* HandleOOBContent(PaginationContext& context, ResultBox& parent, ResultBox& child,
                                    UInt32 child_index) override;
    void KeepChildrenAlive() override;
    ResultBox& PlaceContent(PaginationContext& context, ResultBox& result) override;
    iConstElement* HandleNonPlacement(PaginationContext& context, ResultBox& parent, ResultBox& child,
                                      UInt32 child_index) override;
    // The current row while its index is below the table's row count.
    virtual MutableTableRow* ValidCurrentRow();

    // Column widths.
    bool LookUpCachedColumnWidths(PaginationContext& context);
    Int32 AvailableWidth(PaginationContext& context);
    Int32 TableWidth(PaginationContext& context);
    Int32 TableIndent(PaginationContext& context);
    void ComputeFixedColumnWidths(PaginationContext& context, ResultBox& box, bool keep_unscaled);
    void ComputeAutoColumnWidths(PaginationContext& context, ResultBox& box);

    // Borders and backgrounds of the rows laid out in the area.
    void DrawRowRangeDecorations(UInt32 first_row_index, PaginationContext& context, ResultBox& box);

    // ---- column widths -----------------------------------------------------------------
    // The cell padding outside the table's own box: cell (0, 0)'s left inner
    // padding and the last column's right one in row 0, for the outermost
    // table of a mode-1 document before layout version 15; else 0.
    Int32 OuterLeftCellPadding(PaginationContext& context) const;
    Int32 OuterRightCellPadding(PaginationContext& context) const;
    // The width a cell's content takes with the most line breaking (min)
    // and with none (max), with its padding and share of the borders.
    Int32 MinCellContentWidth(const SimpleTableCell& cell, bool first_column, bool last_column,
                              PaginationContext& context, ResultBox& box);
    Int32 MaxCellContentWidth(const SimpleTableCell& cell, bool first_column, bool last_column,
                              PaginationContext& context, ResultBox& box);
    // After the widths are computed: a measuring pass stores a copy in the
    // core's cache, a real placement drops every entry of this table.
    void UpdateColumnWidthCache(PaginationContext& context);
    // The sum of the column widths, saturated.
    Int32 ColumnWidthSum() const;
    // ---- end of column widths ------------------------------------------------------------

    // ---- placement into an area (TablePlacement.cpp) --------------------------------------
    // What one attempt's rows are placed with: the attempt's box, the table's
    // context, the row to place next, the rows' context, the axes the rows
    // are positioned on, the tag each row is wrapped in and the rows placed.
    struct TableRowPlacement {
        ResultBox* m_box = nullptr;
        PaginationContext* m_context = nullptr;
        iConstElement* m_next = nullptr;
        std::unique_ptr<PaginationContext> m_child_context;
        bool m_should_adjust[2] = {true, true};
        std::string m_tag;
        UInt32 m_index = 0;
    };
    // One attempt at placing rows into the area; a roll-back leaves a saved
    // position to start the next attempt from.
    void TryPlaceTableContent(ResultBox& result, PaginationContext& context, SavedTablePositions& saved);
    // Places the next row; false when no further row goes into the area.
    bool PlaceContentForNodeChild(TableRowPlacement& record);
    void PlaceChildBox(const bool should_adjust[2], PaginationContext& rows, ResultBox& child, UInt32 index);
    // The table's frame (its cell spacing, the indent) against the area.
    bool CheckTableFrameFits(PaginationContext& context, UInt32 flags, ResultBox& box);
    bool FindTableSlotBesideFloats(PaginationContext& rows, Int32 height, Int32& x, Int32& width, Int32& shift,
                                   SavedTablePositions& saved);
    // "<<Table::n>>".
    std::string TableTagText() const;
    Int32 CellSpacingUnits() const;
    // The drawn width of the outer border of row 0 on `side` (left or right).
    Int32 OuterBorderDrawnWidth(UInt8 side) const;
    // ---- end of placement into an area -------------------------------------------------------

    SimpleTable& Table() const noexcept { return *m_table; }
    MutableTableRow* CurrentRow() const noexcept { return m_current_row; }
    const std::shared_ptr<SharedTableContext>& Shared() const noexcept { return m_shared; }
    UInt8 StackingDirection() const noexcept { return m_directions[0]; }
    UInt8 FlowDirection() const noexcept { return m_directions[1]; }

protected:
    UInt8 m_directions[2] = {3, 2};  // sd (rows follow), fd (across a row)
    SimpleTable* m_table = nullptr;
    MutableTableRow* m_current_row = nullptr;
    Int32 m_rows_placed = 0;
    std::shared_ptr<SharedTableContext> m_shared;
};

}  // namespace kzr::Layout
