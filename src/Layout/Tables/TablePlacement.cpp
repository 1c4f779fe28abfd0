// The placement of a table working copy into one area: its tag and
// signals, the measuring shortcut, the row loop with its roll-backs, the
// search for room beside floats, the horizontal alignment and the drawing
// of the rows' decorations.
//
// Every loop here is bounded: attempts from saved positions, restarts of a
// row and rows that come back without progress are counted, and past the
// limits the placement reports PaginationError instead of trying again.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "Layout/LayoutLimits.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/MutableBox.h"
#include "Layout/Model/ParagraphBlock.h"
#include "Layout/Model/PlacementProtocol.h"
#include "Layout/Paginate/ChildPlacement.h"
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Style/Border.h"
#include "Layout/Style/TableStyle.h"
#include "Layout/Tables/MutableTable.h"
#include "Layout/Tables/MutableTableRow.h"
#include "Layout/Tables/SimpleTable.h"
#include "Layout/Tables/TablePlacementContext.h"

namespace kzr::Layout {

namespace {

constexpr UInt32 kMeasuringBit = 0x400000;
constexpr UInt32 kNoOldTableRuleBit = 0x20;

// A bit set in either of the two flag words is enough, so a state raised in one of them holds for
// the whole test.
bool AnyState(const PaginationContext& context, UInt32 bits) noexcept {
    return ((context.m_flags[0] | context.m_flags[1]) & bits) != 0;
}

// One and a half points give 60 units; the rounding saturates instead of overflowing.
Int32 Units(double points) noexcept { return RoundHalfEvenSaturated(points * 40.0); }

Int32 Clamp(Int64 value) noexcept { return SaturateToInt32(value); }

// Without a document the mode is 0, so the branches for modes 1 and 2 are not taken.
UInt32 DocumentLayoutMode(const PaginationContext& context) {
    const iFlowDocument* document = context.Core().m_document;
    return document != nullptr ? document->LayoutMode() : 0;
}

// The 0.0 fallback cannot turn the old rule on, since without a document the mode test in
// OldTableRule fails first.
double DocumentOptionFloat(const PaginationContext& context) {
    const iFlowDocument* document = context.Core().m_document;
    return document != nullptr ? document->OptionFloat() : 0.0;
}

// Layout mode 1 tables of documents before option 15 keep the old rules:
// a clone per row, no float search of their own, no alignment.
bool OldTableRule(const PaginationContext& context) {
    // With mode 1, an option value of 14.0 keeps the old rules and exactly 15.0 does not. The
    // state bit switches them off whatever the option says.
    return DocumentLayoutMode(context) == 1 && !AnyState(context, kNoOldTableRuleBit) &&
           DocumentOptionFloat(context) < 15.0;
}

// Extents of 0 up and 8000 down with margins of 100 each leave 7800. The sum is taken in 64 bits
// and clamped, and it goes negative when the margins outweigh the extents.
Int32 AvailableHeightOf(const PaginationContext& context) noexcept {
    const BoxExtent& a = context.m_available;
    return Clamp(Int64{a.m_extent[eUpDir]} + a.m_extent[eDownDir] - a.m_margin[eUpDir] - a.m_margin[eDownDir]);
}


// Raised while the table is being placed, lowered however the placement ends.
class TableNestingScope {
public:
    explicit TableNestingScope(PaginationContextCore& core) : m_core(core) { ++m_core.m_table_nesting; }
    ~TableNestingScope() { --m_core.m_table_nesting; }
    // A copy would lower the nesting count a second time when destroyed.
    TableNestingScope(const TableNestingScope&) = delete;
    TableNestingScope& operator=(const TableNestingScope&) = delete;

private:
    PaginationContextCore& m_core;
};

// Raises the placement counters of every direction for one step, so that a
// retry from a saved position does not count as the area's first content.
class DirectionCountScope {
public:
    // The scope must end before the pagination state is put back from a snapshot, or the
    // destructor would lower counters that were not raised in the restored state.
    DirectionCountScope(PaginationState& state, bool active) : m_state(state), m_active(active) {
        if (m_active)
            for (DirectionEntry& entry : m_state.m_directions) ++entry.m_count;
    }
    ~DirectionCountScope() {
        if (m_active)
            for (DirectionEntry& entry : m_state.m_directions) --entry.m_count;
    }
    DirectionCountScope(const DirectionCountScope&) = delete;
    DirectionCountScope& operator=(const DirectionCountScope&) = delete;

private:
    PaginationState& m_state;
    // Remembered so that the destructor undoes exactly what the constructor did, even if the
    // condition passed in has changed by then.
    bool m_active;
};

}  // namespace

// ---- placement -----------------------------------------------------------------------

std::string MutableTable::TableTagText() const { return "<<Table::" + std::to_string(m_table->Id()) + ">>"; }

Int32 MutableTable::CellSpacingUnits() const { return Units(m_table->TableStyle().GetCellSpacing()); }

// Looks at row 0, in the last column for the right side and in the first column otherwise. A table
// without rows or columns yields 0, which also keeps columns - 1 from wrapping.
Int32 MutableTable::OuterBorderDrawnWidth(UInt8 side) const {
    const UInt32 columns = m_table->NumColumns();
    if (columns == 0 || m_table->CellArray().NumRows() == 0) return 0;
    bool outer = true;
    const UInt32 x = side == eRightDir ? columns - 1 : 0;
    return BorderDrawnWidth(m_table->GetCollapsedBorder(x, 0, side, outer, true));
}

// Settles the column widths first, because the measuring shortcut, the width signal and the row
// placement depend on them. Measuring stops there; otherwise the tag is opened, attempts run until
// no saved position is left, and the tag is closed.
ResultBox& MutableTable::PlaceContent(PaginationContext& context, ResultBox& result) {
    TableNestingScope nesting(context.Core());
    const bool measuring = AnyState(context, kMeasuringBit);

    // Widths are computed on a cache miss and stored at once, so a later placement can find them.
    if (!LookUpCachedColumnWidths(context)) {
        if (m_table->AutoLayout())
            ComputeAutoColumnWidths(context, result);
        else
            ComputeFixedColumnWidths(context, result, false);
        UpdateColumnWidthCache(context);
    }

    m_shared->m_total_width = ColumnWidthSum();
    const Int32 left_border = OuterBorderDrawnWidth(eLeftDir);
    const Int32 right_border = OuterBorderDrawnWidth(eRightDir);

    // Measuring needs the width alone, so no row is placed and no tag is written. With borders of
    // 15 and 20 and a total of 4000, the need is 7 + 4000 + 10 = 4017; left padding 100 and right
    // padding 3000 fall short, so the right one becomes 3917.
    if (measuring) {
        ContentBlock& block = result.Block();
        const Int64 need = Int64{left_border / 2} + m_shared->m_total_width + right_border / 2;
        if (Int64{block.m_padding.m_left} + block.m_padding.m_right < need)
            block.m_padding.m_right = Clamp(need - block.m_padding.m_left);
        result.m_placed = this;
        result.m_next = NextElement();
        return result;
    }

    m_rows_placed = 0;
    // Must be set before the first attempt: the frame check, the rows' starting offset and the
    // alignment read it.
    m_shared->m_indent = TableIndent(context);
    const std::string tag = TableTagText();
    ContentBlock& block = result.Block();
    block.BeginTag(StringRef(tag));
    const TableColumnWidths& columns = m_shared->m_column_widths;
    block.Signal(StringRef(TableCellWidthsSignal(columns.data(), columns.size())));
    block.Signal(StringRef(TableRowCountSignal(m_table->NumRows())));
    const PaddingX4& padding = m_table->Padding();
    block.PreBuffer()->MoveTo(padding.m_left, padding.m_up);

    SavedTablePositions saved;
    UInt32 attempts = 0;
    // A rolled-back attempt leaves positions in the list, which asks for another round; a finished
    // or failed one clears it.
    do {
        if (++attempts > Limits::kMaxTableAttempts) {
            // The saved positions keep coming back: report it rather than
            // trying for ever.
            result.m_flags = ResultBox::PaginationError;
            break;
        }
        TryPlaceTableContent(result, context, saved);
        if (result.Has(ResultBox::PaginationError)) break;
    } while (!saved.empty());

    ContentBlock& placed = result.Block();
    if (const iBorder* bottom = m_table->TableStyle().GetOuterBorder(eDownDir);
        bottom != nullptr && placed.m_padding.m_down != 0) {
        // Only the part of the bottom border that the cell spacing does not cover is added: a
        // border of 30 with spacing 20 adds 10, with spacing 40 nothing.
        const Int64 d = Int64{BorderDrawnWidth(*bottom)} - CellSpacingUnits();
        if (d >= 1) placed.m_padding.m_down = Clamp(Int64{placed.m_padding.m_down} + d);
    }
    if (DocumentLayoutMode(context) == 1 && !m_shared->m_row_records.empty()) {
        placed.m_padding.m_left = Clamp(Int64{placed.m_padding.m_left} + left_border / 2);
        placed.m_padding.m_right = Clamp(Int64{placed.m_padding.m_right} + right_border / 2);
    }
    placed.EndTag(StringRef(tag));
    placed.SetHeaderInt(7);
    // Takes back the padding offset applied after the tag was opened, so that what follows the
    // table is not shifted by it.
    placed.MoveTo(Clamp(-Int64{padding.m_left}), Clamp(-Int64{padding.m_up}));
    return result;
}

// One attempt at placing the rows. It ends in one of three ways: the frame is added to the result
// and the saved list cleared; the attempt is rolled back with a position left in the list for the
// next call; or PaginationError is set on the result. The current row is the starting point, so a
// roll-back must restore it before returning.
void MutableTable::TryPlaceTableContent(ResultBox& result, PaginationContext& context, SavedTablePositions& saved) {
    // Each attempt starts its records afresh, or rows from a rolled-back attempt would be kept
    // beside the new ones.
    m_shared->m_row_records.Clear();
    m_shared->m_header_records = 0;
    // The first row of this attempt. It decides how long fresh clones are taken under the newer
    // rules, and where the decorations start.
    const UInt32 r0 = m_current_row != nullptr ? m_current_row->CurrentRowIndex() : 0;
    const UInt8 sd = m_directions[0] & 3;
    const UInt8 fd = m_directions[1] & 3;
    const bool no_float_rules = AnyState(context, kNoOldTableRuleBit);
    const bool old_rule = OldTableRule(context);
    const Int32 spacing = CellSpacingUnits();

    // Rows go into a frame of their own, so that a roll-back can drop their content without
    // touching the result.
    auto frame_box = std::make_unique<ResultBox>(result);
    ResultBox& frame = *frame_box;
    frame.SetBlockExtent(result.BlockExtent());
    if (CheckTableFrameFits(context, kFitBothAxes, frame)) {
        frame.m_placed = this;
        frame.m_next = NextElement();
    }

    TableRowPlacement record;
    record.m_box = &frame;
    record.m_context = &context;
    record.m_next = ValidCurrentRow();
    record.m_should_adjust[0] = record.m_should_adjust[1] = true;

    // The rows' context: inside the table's frame, the cell spacing as
    // margins all round, started at the indent.
    record.m_child_context = std::make_unique<PaginationContext>(context);
    PaginationContext& rows = *record.m_child_context;
    // The depth stops at INT32_MAX rather than overflowing.
    rows.m_depth = context.m_depth < INT32_MAX ? context.m_depth + 1 : INT32_MAX;
    rows.m_flags[0] = (context.m_flags[0] & ~UInt32(0x10 | 0x10000)) | 0x1;
    rows.m_flags[1] = context.m_flags[1] & ~UInt32(0x10 | 0x10000);
    BoxExtent inner;
    const BoxExtent frame_extent = frame.m_content.IsValid() ? frame.BlockExtent() : BoxExtent{};
    for (UInt8 i = 0; i < 4; ++i) inner.m_margin[i] = frame_extent.m_margin[i];
    const IntVec2 room = AvailableSizeAfterPadding(context, inner);
    rows.m_available = BoxExtent{};
    rows.m_available.m_extent[fd] = room[AxisOf(fd)];
    rows.m_available.m_extent[sd] = room[AxisOf(sd)];
    for (UInt8 i = 0; i < 4; ++i) rows.m_available.m_margin[i] = spacing;
    const Int64 start_fd = -Int64{m_shared->m_indent};
    // Shifts the start along the axis of fd without changing the room: with an indent of 200,
    // extents of 0 and 5000 become -200 and 5200, which still add up to 5000.
    for (UInt8 i = 0; i < 4; ++i) {
        const Int64 start = AxisOf(i) == AxisOf(fd) ? start_fd : 0;
        rows.m_available.m_extent[i] =
            Clamp(Int64{rows.m_available.m_extent[i]} + (i == eLeftDir || i == eUpDir ? start : -start));
    }
    rows.m_x = Clamp(Int64{context.m_x} + context.m_available.m_margin[eLeftDir]);
    rows.m_y = Clamp(Int64{context.m_y} + context.m_available.m_margin[eUpDir]);

    const auto rows_width = [&rows] {
        return Clamp(Int64{rows.m_available.m_extent[eLeftDir]} + rows.m_available.m_extent[eRightDir]);
    };
    Int32 interval_x = 0;
    Int32 interval_w = rows_width();
    Int64 total_shift = 0;
    bool forced = false;
    // A retry takes its slot from the last saved position and skips the search that the first
    // attempt makes.
    const bool retry = !saved.empty() && !no_float_rules;
    if (no_float_rules) {
        if (!saved.empty()) {
            interval_x = saved.back().m_x;
            interval_w = saved.back().m_width;
        }
    } else if (!retry) {
        Int32 h = 0;
        const TableCellGrid& grid = m_table->CellArray();
        if (grid.NumRows() > 0 && grid.NumColumns() > 0) {
            bool outer = true;
            const Int64 below =
                m_table->GetCollapsedBorder(0, grid.NumRows() - 1, eDownDir, outer, false).GetThickness();
            // Set again so that both border lookups start from true.
            outer = true;
            const Int64 above = m_table->GetCollapsedBorder(0, 0, eUpDir, outer, false).GetThickness();
            h = Clamp(std::max<Int64>(1, below + above));
        }
        Int32 shift = 0;
        FindTableSlotBesideFloats(rows, h, interval_x, interval_w, shift, saved);
        // Positions gathered by this first search are dropped, since nothing has been rolled back
        // yet and a non-empty list means a retry.
        saved.clear();
        // The slot lies below the area although nothing has been placed in it. The table then
        // takes the full width at the top, and the forced flag turns off the later float searches,
        // which could push it out again.
        if (shift >= AvailableHeightOf(context) && context.NothingPlacedYet()) {
            shift = 0;
            forced = true;
            interval_x = 0;
            interval_w = rows_width();
        }
        // Starting lower costs height: a shift of 300 turns a down extent of 5000 into 4700 and
        // moves the rows' origin down by 300.
        rows.m_available.m_extent[eDownDir] = Clamp(Int64{rows.m_available.m_extent[eDownDir]} - shift);
        rows.m_y = Clamp(Int64{rows.m_y} + shift);
        total_shift = shift;
    } else {
        const SavedTablePosition& last = saved.back();
        interval_x = last.m_x;
        interval_w = last.m_width;
        rows.m_available.m_extent[eDownDir] = Clamp(Int64{last.m_height} - rows.m_available.m_extent[eUpDir]);
        rows.m_y = Clamp(Int64{rows.m_y} + last.m_shift);
        total_shift = last.m_shift;
    }

    PaginationContextCore& core = context.Core();
    // Belongs together with the clone: the state and the row are taken at the same moment and must
    // be restored as a pair.
    PaginationState snapshot = core.m_pagination_state;
    iMutableElement* clone = nullptr;
    bool placed_any = false;
    bool rolled_back = false;
    UInt32 stalls = 0;
    UInt32 restarts = 0;

    // Returns to the moment the clone was taken. The placed row is destroyed before the clone
    // replaces it, and the clone pointer is cleared so that the clean-up after the loop does not
    // destroy what is now the current row.
    const auto roll_back = [&] {
        if (clone == nullptr) KZR_LAYOUT_ASSERT_FAIL("cloned_row");
        frame.DiscardContentBlock();
        DestroyChain(m_current_row);
        m_current_row = static_cast<MutableTableRow*>(clone);
        clone = nullptr;
        core.m_pagination_state = snapshot;
        rolled_back = true;
    };

    while (record.m_next != nullptr && !PlacementCancelled(context)) {
        // Clones are needed only while floats exist. The old rule takes one for each row; the
        // newer rules stop once the current row has moved past r0, so a later roll-back goes back
        // to the start of the area's rows and not just to the last one.
        if (!no_float_rules && core.m_float_manager && core.m_float_manager->HasFloats() &&
            (old_rule || (m_current_row != nullptr && m_current_row->CurrentRowIndex() == r0))) {
            // A clone left from an earlier turn is replaced, and must be destroyed here because
            // nothing else refers to it.
            if (clone != nullptr) DestroyChain(clone);
            clone = CloneMutablePart(m_current_row, context);
            DetachFromPrev(clone);
            snapshot = core.m_pagination_state;
        }
        const UInt32 r1 = m_current_row != nullptr ? m_current_row->CurrentRowIndex() : 0;
        bool goes_on = false;
        {
            DirectionCountScope counting(core.m_pagination_state, saved.size() > 1);
            goes_on = PlaceContentForNodeChild(record);
        }
        if (record.m_box->Has(ResultBox::PaginationError) || result.Has(ResultBox::PaginationError)) break;
        const UInt32 r_now = m_current_row != nullptr ? m_current_row->CurrentRowIndex() : 0;
        // Either a move to a later row or a placed line counts as progress, and keeps a retry from
        // giving up its position.
        if (r_now > r1 || frame.Has(ResultBox::PlacedLine)) placed_any = true;
        // A row that comes back without moving on and without a
        // continuation would be placed again and again.
        if (goes_on && r_now == r1 && record.m_next == m_current_row && !frame.HasOverstackNext()) {
            if (++stalls > Limits::kMaxTableRowStalls) {
                frame.m_flags = ResultBox::PaginationError;
                break;
            }
        } else {
            stalls = 0;
        }
        if (!goes_on) break;

        // Positions are tried from the last to the first. With three saved, the third and then the
        // second are given up if they place nothing; with one left the size test fails and the
        // attempt is carried through.
        if (retry) {
            if (saved.size() > 1 && !placed_any) {
                saved.pop_back();
                roll_back();
                break;
            }
            continue;
        }
        if (!(no_float_rules || old_rule)) {
            if (forced) continue;
            // The table may have grown too tall for its slot, so the search is repeated with the
            // height reached so far. Copies of the interval are passed in, and the current one
            // changes only if the new slot is accepted.
            const BoxExtent so_far = frame.BlockExtent();
            const Int32 h = Clamp(std::llabs(Int64{so_far.m_extent[eUpDir]} + so_far.m_extent[eDownDir]));
            Int32 x = interval_x, w = interval_w, s = 0;
            const bool found = FindTableSlotBesideFloats(rows, h, x, w, s, saved);
            total_shift += s;
            if (s <= 0) continue;
            // With a height of 1200 and a further shift of 300, 2000 available units hold the 1500
            // and the loop goes on from the new slot. With 1400 they do not, so the position is
            // saved and the attempt rolled back.
            if (found && Int64{h} + s <= AvailableHeightOf(rows)) {
                interval_x = x;
                interval_w = w;
                BoxExtent step;
                step.m_extent[eDownDir] = s;
                rows.UpdateAxisOffsets(eDownDir, step);
                continue;
            }
            saved.push_back(SavedTablePosition{x, w, Clamp(total_shift), Clamp(Int64{AvailableHeightOf(rows)} - s)});
            roll_back();
            break;
        }
        // Restart check: the row asked to be laid out again from its clone.
        if (m_current_row != nullptr && m_current_row->RestartRequested()) {
            if (clone == nullptr) KZR_LAYOUT_ASSERT_FAIL("cloned_row");
            if (++restarts > Limits::kMaxTableRowRestarts) {
                frame.m_flags = ResultBox::PaginationError;
                break;
            }
            auto* row_clone = static_cast<MutableTableRow*>(clone);
            // The extra height must be read before the next line destroys the row that holds it.
            row_clone->PrepareRestart(m_current_row->ExtraHeight());
            DestroyChain(m_current_row);
            m_current_row = row_clone;
            record.m_next = row_clone;
            // The clone is the current row now; clearing the pointer keeps the next turn from
            // destroying it as a leftover.
            clone = nullptr;
            core.m_pagination_state = snapshot;
            continue;
        }
        // Reached when the row is accepted without a restart, so its clone has served its purpose.
        if (clone != nullptr) {
            DestroyChain(clone);
            clone = nullptr;
        }
    }

    if (frame.Has(ResultBox::PaginationError)) {
        if (clone != nullptr) DestroyChain(clone);
        saved.clear();
        result.m_flags = ResultBox::PaginationError;
        return;
    }
    // The list is left as it is, because its last entry is where the next attempt starts. Nothing
    // of this attempt has reached the result.
    if (rolled_back) return;

    saved.clear();
    if (clone != nullptr) DestroyChain(clone);
    DrawRowRangeDecorations(r0, context, frame);

    const Int32 total_width = m_shared->m_total_width;
    Int64 x = 0;
    // The old rule and layout mode 2 leave the offset at 0.
    if (!old_rule && DocumentLayoutMode(context) != 2)
        x = TableAlignmentOffset(m_table->TableStyle().GetHorizontalJustification(), m_table->RightToLeft(),
                                 interval_x, interval_w, total_width, m_shared->m_indent);

    result.m_flags |= frame.m_flags;
    // The continuation is handed over and cleared in the frame, so that one box holds it.
    if (frame.m_overstack != nullptr) {
        result.m_overstack = frame.m_overstack;
        frame.m_overstack = nullptr;
        MarkChainAlive(result.m_overstack);
        result.m_flags |= ResultBox::OverStack;
    }
    result.m_placed = this;
    result.m_next = frame.m_next;

    const Int32 shift = Clamp(total_shift);
    // The moves after the content undo those before it: an offset of 300 and a shift of 200 are
    // followed by -300 and -200.
    frame.SetPreMove(IntVec2{Clamp(x), shift});
    frame.SetPostMove(eRightDir, Clamp(-x));
    frame.SetPostMove(eDownDir, Clamp(-Int64{shift}));
    const BoxExtent extent = frame.BlockExtent();
    frame.FinalizeContent();
    result.AddChildContent(frame);
    // The box keeps its origin where the area starts: the offset moves from
    // its left extent into its left margin.
    BoxExtent mine = extent;
    // With an offset of 300, extents of 0 left and 4000 right become -300 and 4300, so the width
    // stays 4000 while the left margin gains 300.
    mine.m_extent[eLeftDir] = Clamp(Int64{mine.m_extent[eLeftDir]} - x);
    mine.m_margin[eLeftDir] = Clamp(Int64{mine.m_margin[eLeftDir]} + x);
    mine.m_extent[eRightDir] = Clamp(Int64{mine.m_extent[eRightDir]} + x);
    mine.m_extent[eDownDir] = Clamp(Int64{mine.m_extent[eDownDir]} + shift);
    result.SetBlockExtent(mine);
    if (frame.m_content.IsValid()) frame.ReleaseContent();
}

// Places one row and advances the record. True lets the row loop go on, also for a row that placed
// nothing; false ends it, after an error or when the row could not be placed. A null next row ends
// the loop as well.
bool MutableTable::PlaceContentForNodeChild(TableRowPlacement& record) {
    ResultBox& parent = *record.m_box;
    PaginationContext& rows = *record.m_child_context;
    auto child_box = std::make_unique<ResultBox>(parent);
    ResultBox& child = *child_box;
    iMutableElement* row = record.m_next->AsMutable(nullptr, rows);
    if (row == nullptr) KZR_LAYOUT_ASSERT_FAIL("row != nullptr");
    if (!record.m_tag.empty()) child.Block().BeginTag(StringRef(record.m_tag));
    PlaceOrSkip(*row, rows, child);
    if (!record.m_tag.empty() && child.m_content.IsValid()) child.Block().EndTag(StringRef(record.m_tag));

    // Merged before the outcome is examined, so the values of a row that fails to place count too.
    parent.m_aux[eDownDir] = std::max(parent.m_aux[eDownDir], child.m_aux[eDownDir]);
    parent.m_aux_value = std::max(parent.m_aux_value, child.m_aux_value);
    record.m_next = child.m_next;

    if (child.Has(ResultBox::PaginationError)) {
        record.m_next = nullptr;
        parent.m_flags = ResultBox::PaginationError;
        return false;
    }
    if (child.Has(ResultBox::CouldNotPlace)) {
        // With the first content forced on both axes a row has to be placed, so a refusal here
        // breaks an invariant.
        if ((rows.m_flags[1] & eForceFirst) != 0 && (rows.m_flags[0] & eForceFirst) != 0)
            KZR_LAYOUT_ASSERT_FAIL(
                "!pctx.m_child_ctx.CheckState(eDownDir, eForceFirst) || !pctx.m_child_ctx.CheckState(eRightDir, eForceFirst)");
        // Runs before the block is dropped, since it decides from the child whether the table
        // continues in the next area.
        record.m_next = HandleNonPlacement(*record.m_context, parent, child, record.m_index);
        child.DiscardContentBlock();
        return false;
    }
    if (child.HasOverstackNext())
        record.m_next = HandleOOBContent(*record.m_context, parent, child, record.m_index);
    else
        record.m_next = child.m_next;
    // Once a row with some size is down, later rows are no longer forced. A row waiting for a
    // restart will be placed again, so the force stays on for it.
    if (!child.Has(ResultBox::ZeroSizeContent) && (m_current_row == nullptr || !m_current_row->RestartRequested()))
        rows.m_flags[AxisOf(rows.m_flow_side)] &= ~UInt32(eForceFirst);

    // A row that placed nothing goes whole to the next area: its block is
    // dropped before its offset is set, which would pass what it holds (its
    // row and cell tags) on to the table's.
    if (child.Has(ResultBox::NoContent) && child.m_drawable == nullptr) {
        child.DiscardContentBlock();
        ++record.m_index;
        return true;
    }
    PlaceChildBox(record.m_should_adjust, rows, child, record.m_index);

    // The row's box reaches into the table's.
    const BoxExtent row_extent = child.BlockExtent();
    if (row_extent.m_extent[eLeftDir] != 0) KZR_LAYOUT_ASSERT_FAIL("child_box.Shape().HardExtent()[eLeftDir] == 0");
    const Int32 spacing = CellSpacingUnits();
    BoxExtent mine = parent.BlockExtent();
    // The frame grows and does not shrink here. With extents of -200 and 3000 its width is 2800; a
    // row reaching 4000 sets the right extent to 4200, which makes the width 4000.
    if (Int64{mine.m_extent[eLeftDir]} + mine.m_extent[eRightDir] < row_extent.m_extent[eRightDir])
        mine.m_extent[eRightDir] = Clamp(Int64{row_extent.m_extent[eRightDir]} - mine.m_extent[eLeftDir]);
    // Cell spacing is added twice: a row down to 1000 with spacing 20 needs 1040.
    const Int64 need_down = Int64{row_extent.m_extent[eDownDir]} + 2 * Int64{spacing};
    if (Int64{mine.m_extent[eUpDir]} + mine.m_extent[eDownDir] < need_down)
        mine.m_extent[eDownDir] = Clamp(need_down - mine.m_extent[eUpDir]);
    parent.SetBlockExtent(mine);
    ++m_rows_placed;

    if (child.NeedsPostResize(eRightDir) || child.NeedsPostResize(eDownDir))
        KZR_LAYOUT_ASSERT_FAIL("!child_box.NeedsPostResize(eRightDir) && !child_box.NeedsPostResize(eDownDir)");
    parent.AcceptChild(child);
    // Of the row's flags just these two pass to the frame; the row loop reads PlacedLine as a sign
    // of progress.
    parent.m_flags |= child.m_flags & (ResultBox::HasTrailingPageBreak | ResultBox::PlacedLine);
    ++record.m_index;
    return true;
}

void MutableTable::PlaceChildBox(const bool should_adjust[2], PaginationContext& rows, ResultBox& child,
                                 UInt32 /*index*/) {
    const UInt8 sd = m_directions[0] & 3;
    const UInt8 fd = m_directions[1] & 3;
    if (!should_adjust[AxisOf(sd)]) KZR_LAYOUT_ASSERT_FAIL("should_adjust[m_directions.sd]");
    if (!should_adjust[AxisOf(fd)]) KZR_LAYOUT_ASSERT_FAIL("should_adjust[m_directions.fd]");
    const UInt8 back = Opposite(sd);
    // The distance along sd is the collapsed margin plus the row's extent on the opposite side,
    // less that side's available extent: 20 + 0 - (-200) = 220.
    const BoxExtent extent = child.BlockExtent();
    const Int64 d = Int64{CollapsedMargin(extent.m_margin[back], rows.m_available.m_margin[back])} +
                    extent.m_extent[back] - rows.m_available.m_extent[back];
    child.SetPreMove(sd, Clamp(d));
    child.SetPreMove(fd, 0);
    // The sign of the move after the row depends on the direction: it is -d when bit 2 of sd is
    // set and d otherwise.
    child.SetPostMove(sd, Clamp((sd & 2) != 0 ? -d : d));
    child.SetPostMove(fd, 0);
    if (DocumentLayoutMode(rows) == 2) rows.Core().CollectGarbageMidPage();
}

// Called when a row continues in the next area. The rest of the row becomes the current row and
// the table itself becomes the parent's continuation, so the next area resumes inside that row.
// Returning null stops the row loop.
iConstElement* MutableTable::HandleOOBContent(PaginationContext& /*context*/, ResultBox& parent, ResultBox& child,
                                              UInt32 /*child_index*/) {
    iMutableElement* continuation = child.m_overstack;
    // Taken off the child, as the table holds the continuation from here on.
    child.m_overstack = nullptr;
    if (continuation == nullptr || continuation->GetTypeId() != TypeId::kMutableTableRow)
        KZR_LAYOUT_ASSERT_FAIL("oob_next");
    auto* row = static_cast<MutableTableRow*>(continuation);
    if (row->CurrentRowIndex() >= m_table->NumRows()) KZR_LAYOUT_ASSERT_FAIL("m_current_row->IsValid()");
    m_current_row = row;
    parent.m_overstack = this;
    MarkChainAlive(this);
    KeepChildrenAlive();
    parent.m_flags |= ResultBox::OverStack;
    return nullptr;
}

// Called when a row was not placed. Without a next element there is nothing to carry over.
// Otherwise the table continues in the next area with its current row unchanged, so that area
// starts with the same row.
iConstElement* MutableTable::HandleNonPlacement(PaginationContext& /*context*/, ResultBox& parent, ResultBox& child,
                                                UInt32 /*child_index*/) {
    if (child.m_next == nullptr) return nullptr;
    if (child.m_next->GetTypeId() != TypeId::kMutableTableRow)
        KZR_LAYOUT_ASSERT_FAIL("child.Next()->AsConst<MutableTableRow>()");
    parent.m_overstack = this;
    MarkChainAlive(this);
    KeepChildrenAlive();
    parent.m_flags |= ResultBox::OverStack;
    return nullptr;
}

// Tests the empty frame, before any row: twice the cell spacing on each axis, 60 for a spacing of
// 30, with the indent as margin on the side where the table starts.
bool MutableTable::CheckTableFrameFits(PaginationContext& context, UInt32 flags, ResultBox& box) {
    const Int32 spacing2 = Clamp(2 * Int64{CellSpacingUnits()});
    BoxExtent frame;
    frame.m_extent[eRightDir] = spacing2;
    frame.m_extent[eDownDir] = spacing2;
    if (m_table->RightToLeft())
        frame.m_margin[eRightDir] = m_shared->m_indent;
    else
        frame.m_margin[eLeftDir] = m_shared->m_indent;
    return CheckFit(*this, frame, context, flags, box);
}

// Turns the table's measures into the width a slot must offer. An indent of 100, a total of 4000
// and outer cell paddings of 80 on both sides need 100 + 4000 - 80 - 80 = 3940. Position, width
// and shift are updated for the caller, and positions may be added to the saved list.
bool MutableTable::FindTableSlotBesideFloats(PaginationContext& rows, Int32 height, Int32& x, Int32& width,
                                             Int32& shift, SavedTablePositions& saved) {
    const Int64 outer_left = OuterLeftCellPadding(rows);
    const Int64 need = Int64{Units(m_table->TableStyle().GetIndent())} + m_shared->m_total_width -
                       OuterRightCellPadding(rows) - outer_left;
    return FindSlotBesideFloats(rows, height, need, outer_left, x, width, shift, saved);
}

}  // namespace kzr::Layout
