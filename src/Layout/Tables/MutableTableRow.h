#pragma once
// kzr::Layout::MutableTableRow: the working copy that walks the rows of a
// table during pagination. Each placement lays out the row `m_current_row`
// into the offered area, repeats the header rows at the top of a new area,
// defers a row that does not fit, records the row in the shared table record
// and moves on.
#include <map>
#include <memory>
#include <utility>

#include "Common/FlexVector.h"
#include "Common/Types.h"
#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Model/PlacementProtocol.h"
#include "Layout/Tables/RowPlacement.h"

namespace kzr::Layout {

class ContentBlock;
class MutableBox;
class PaginationContext;
class SimpleTable;
struct SharedTableContext;

class MutableTableRow : public iMutableElement, public iPlacementNode {
public:
    static constexpr ElementTypeId kTypeId = TypeId::kMutableTableRow;

    // A saved child and its result box.
    struct SavedElement {
        iMutableElement* m_element = nullptr;
        std::unique_ptr<ResultBox> m_box;
    };
    using MergeState = std::pair<UInt32, UInt8>;  // column, state byte

    // For `table`; `shared` is null for a row's own working copy.
    MutableTableRow(MutableObjectPool* pool, PaginationContext& context, SimpleTable& table,
                    std::shared_ptr<SharedTableContext> shared);
    // The copy construction of a clone or of the header copy.
    MutableTableRow(MutableObjectPool* pool, PaginationContext& context, const MutableTableRow& source,
                    iMutableElement* prev);
    ~MutableTableRow() override;

    // From the context's row pool.
    static MutableTableRow* Make(PaginationContext& context, SimpleTable& table,
                                 std::shared_ptr<SharedTableContext> shared);

    // iConstElement / iMutableElement, in slot order.
    ElementTypeId GetTypeId() const override { return kTypeId; }
    iConstElement* FirstChild() override { return m_first_child; }
    iMutableElement* Clone(PaginationContext& context, iMutableElement* prev) override;
    iConstElement* HandleOOBContent(PaginationContext& context, ResultBox& parent, ResultBox& child,
                                    UInt32 child_index) override;
    void KeepChildrenAlive() override;
    ResultBox& PlaceContent(PaginationContext& context, ResultBox& result) override;

    // Row content placement; mode 0 to 3.
    void PlaceContentInner(PaginationContext& context, ResultBox& result, ResultBox* vmerge_box, UInt32 mode);
    ContentBlock* SaveChildBox(ResultBox& box, UInt32 index);
    ResultBox* GetSavedChild(UInt32 index);

    // ---- table working copy ----------------------------------------------------------
    // A table's clone hands its row clone the clone's own shared record.
    void SetShared(std::shared_ptr<SharedTableContext> shared) noexcept { m_shared = std::move(shared); }
    // ---- end of table working copy ---------------------------------------------------

    // Keep-together.
    bool NextRowKeepsWithNext() const;
    bool PreviousRowKeepsWithNext() const;
    bool RowKeepsTogether() const;

    // ---- what the table placement reads (TablePlacement.cpp) -----------------------------
    bool RestartRequested() const noexcept { return m_restart_request; }
    Int32 ExtraHeight() const noexcept { return m_extra_height; }
    // This clone takes the place of a row that asked for a restart: its used
    // height grows by the row's extra height, where the row's cells start.
    void PrepareRestart(Int32 extra_height);
    // Where the column's next cell starts, from the top of the table's area.
    Int32 ColumnStart(UInt32 column) const noexcept {
        return column < m_column_extents.size() ? m_column_extents[column] : 0;
    }
    // ---- end of what the table placement reads ---------------------------------------------

    SimpleTable& Table() const noexcept { return *m_table; }
    UInt32 CurrentRowIndex() const noexcept { return m_current_row; }
    void SetCurrentRowIndex(UInt32 row) noexcept { m_current_row = row; }
    const std::shared_ptr<SharedTableContext>& Shared() const noexcept { return m_shared; }
    void SetDeferIndex(UInt32 row) noexcept { m_defer_index = row; }

    // ---- row placement -----------------------------------------------------------------
    // A row's result box holds the row where it lies below the rows placed
    // before it in the area (lengths from the top of the table's area), so
    // the table takes each row's box without moving it.
    //
    // Over a plain description of a table instead of a table node.
    MutableTableRow(MutableObjectPool* pool, PaginationContext& context,
                    std::shared_ptr<const iRowPlacementTable> table, std::shared_ptr<SharedTableContext> shared);
    static MutableTableRow* Make(PaginationContext& context, std::shared_ptr<const iRowPlacementTable> table,
                                 std::shared_ptr<SharedTableContext> shared);
    // Places the current row, or a group of rows kept together, into
    // `result`: the placement slot behind PlaceContent.
    ResultBox& Place(PaginationContext& context, ResultBox& result);

    // iPlacementNode: the cell boxes of the current row.
    iMutableElement& NodeElement() override { return *this; }
    Int32 NodeAlignment(UInt8 axis) const override;
    // Cells tolerate a shortfall downward: a row decides itself where it ends.
    bool NodeForcesPlacement(UInt8 axis) const override { return axis == 1; }
    UInt8 NodePrimaryDirection() const override { return eRightDir; }
    UInt8 NodeSecondaryDirection() const override { return eDownDir; }
    iConstElement* NodeHandleNonPlacement(NodePlacementState& state, ResultBox& child) override;
    void NodePositionChild(NodePlacementState& state, ResultBox& child, UInt8 direction) override;
    void NodeMergeChildExtents(NodePlacementState& state, ResultBox& child) override;
    void NodeSaveChildBox(ResultBox& child, UInt32 index) override { SaveChildBox(child, index); }
    UInt32 SavedChildCount() const override { return m_saved_elements.size(); }
    ResultBox* SavedChildBox(UInt32 index) override;
    void ResetAccumulatedExtent(UInt8) override {}

    const iRowPlacementTable& Reader() const { return *m_reader; }
    Int32 UsedHeight() const noexcept { return m_used_height; }
    Int32 RowsPlaced() const noexcept { return m_rows_placed; }
    UInt32 HeaderRows() const noexcept { return m_header_rows; }
    UInt32 DeferIndex() const noexcept { return m_defer_index; }
    bool NeedsCellSetUp() const noexcept { return m_needs_cell_setup; }
    // The box of the cell starting at `column` in the current row.
    MutableBox* CellBox(UInt32 column) const noexcept {
        return column < m_cell_boxes.size() ? m_cell_boxes[column] : nullptr;
    }
    // Columns whose cell goes on in the next area.
    const FlexVector<MergeState, 8>& ContinuingCells() const noexcept { return m_merges_first; }
    // ---- end of row placement ----------------------------------------------------------

protected:
    SimpleTable* m_table = nullptr;
    std::shared_ptr<SharedTableContext> m_shared;
    FlexVector<MutableBox*, 8> m_cell_boxes;    // one per column
    FlexVector<MutableBox*, 8> m_column_boxes;  // one per column; their extents
    FlexVector<MergeState, 8> m_merges_first;
    FlexVector<MergeState, 8> m_merges_second;
    std::map<UInt32, UInt8> m_merge_map;
    UInt32 m_current_row = 0;
    Int32 m_used_height = 0;
    Int32 m_content_offsets[2] = {0, 0};
    iConstElement* m_first_child = nullptr;
    FlexVector<SavedElement, 16> m_saved_elements;
    UInt32 m_saves = 0;
    Int32 m_rows_placed = 0;
    Int32 m_area_serial = 0;
    UInt32 m_header_rows = 0;
    MutableTableRow* m_header_copy = nullptr;
    FlexVector<Int32, 8> m_column_widths;  // of the current row's cells
    FlexVector<UInt8, 8> m_column_states;
    bool m_needs_cell_setup = true;
    bool m_merge_starts = false;
    bool m_merge_continues = false;
    bool m_merge_ends = false;
    bool m_deferred = false;
    bool m_float_check_done = false;
    bool m_restart_request = false;
    UInt8 m_forced_start = 0;
    UInt32 m_defer_index = 0;  // 0: none
    Int32 m_bottom_border_excess = 0;
    Int32 m_x_offset = 0;
    Int32 m_extra_height = 0;
    Int32 m_third_offset = 0;

    // ---- row placement -----------------------------------------------------------------
    // How the placement reads the table (over m_table, or a plain one).
    std::shared_ptr<const iRowPlacementTable> m_reader;
    // Per column: how far its content reaches from the top of the table's
    // area in this area, and its left edge in the row.
    FlexVector<Int32, 8> m_column_extents;
    FlexVector<Int32, 8> m_column_lefts;
    // The sum of the column widths; a right-to-left row is mirrored in it.
    Int32 m_row_width = 0;
    // The first columns of the cells the current pass places, in order.
    FlexVector<UInt32, 8> m_pass_columns;
    Int32 m_row_alignment_offset = 0;

    // ---- merged cells over an area end -----------------------------------------------
    // A vertically merged cell whose part was laid out in an earlier area:
    // by its first column, the box of what is left of it (null when all of
    // it was placed). Its later rows place that instead of the whole cell.
    std::map<UInt32, MutableBox*> m_merge_rests;
    // ---- end of merged cells over an area end ----------------------------------------

    // ---- rows beside floats ------------------------------------------------------------
public:
    // Layout mode 1 documents before option 15, unless the context turns the
    // old table rules off (0x20): a row moves past the floats beside it.
    static bool LegacyFloatRule(const PaginationContext& context);
    // Where the row stands beside the floats of its area, worked out once
    // per placement from its saved cells: right by the horizontal offset,
    // down by the push-down offset. False when it does not fit in the area.
    bool PlaceRowAroundFloats(PaginationContext& context);
    Int32 HorizontalOffset() const noexcept { return m_horizontal_offset; }
    Int32 PushDownOffset() const noexcept { return m_push_down; }
    Int32 XOffset() const noexcept { return m_x_offset; }
    // The continuing-merge lists: the first sorted by column, the second the
    // cells of the current pass with their state bytes, in placing order.
    void UpdateContinuingMerges();
    const FlexVector<MergeState, 8>& PassCells() const noexcept { return m_merges_second; }

protected:
    Int32 m_horizontal_offset = 0;
    Int32 m_push_down = 0;
    Int32 m_x_adjustment = 0;

private:
    // Before the cells are positioned down: moves the row past the floats.
    // False when the cells were dropped, the row going to the next area or
    // being laid out again lower.
    bool PostPositionAroundFloats(PaginationContext& context, ResultBox& result, bool may_restart);
    void DropSavedCells();
    // ---- end of rows beside floats -----------------------------------------------------

private:
    void Construct(PaginationContext& context);
    void CopyFrom(PaginationContext& context, const MutableTableRow& source);
    // The current row's cell boxes for `mode`, linked in placing order.
    void SetUpCellBoxes(PaginationContext& context, UInt32 mode);
    // A row continued from the last area: the cells that ended there get
    // empty boxes, the continuing ones keep what is left.
    void ResumeContinuingCells(PaginationContext& context);
    // Places the linked cell boxes below the used height of an area
    // `available` high.
    // A whole row (not the parts of merged cells beside rows already
    // placed) moves past floats under the old rules; `may_restart` lets it
    // ask to be laid out again lower.
    void PlaceRowCells(PaginationContext& context, ResultBox& result, Int32 available, bool whole_row,
                       bool may_restart);
    // Places the parts of merged cells of the current row into `target`.
    void PlaceMergedParts(PaginationContext& context, ResultBox& target, bool row_placed);
    // Keeps what is left of each cell the merged-part pass of `clone` laid out.
    void TakeMergeRests(PaginationContext& context, const MutableTableRow& clone);
    // Where the cell of the pass's index-th box starts, from the top of the
    // table's area, and its box's left edge in the row.
    Int32 CellTop(UInt32 pass_index) const;
    Int32 CellLeft(UInt32 pass_index) const;
    // Cuts the cell chain and drops the saved boxes.
    void ReleaseCells();
    // The row goes whole to the next area.
    void MarkDeferred(ResultBox& result);
    // ---- end of row placement ----------------------------------------------------------
};

}  // namespace kzr::Layout
