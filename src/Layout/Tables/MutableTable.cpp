// The table's working copy: its shared record, clones, the column widths
// and the measurement of cells for them.
#include "Layout/Tables/MutableTable.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/MutableElementGroup.h"
#include "Layout/Model/MutableParagraph.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Model/ParagraphBlock.h"
#include "Layout/Model/PlacementProtocol.h"
#include "Layout/Model/SettableProperties.h"
#include "Layout/Model/SimpleFloatingBox.h"
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Paginate/ObjectPools.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PoolSet.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Stream/PromiseStream.h"
#include "Layout/Style/Border.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Tables/MutableTableCellWithFloats.h"
#include "Layout/Tables/MutableTableRow.h"
#include "Layout/Tables/RowPlacement.h"
#include "Layout/Tables/SimpleTable.h"
#include "Layout/Tables/SimpleTableCell.h"
#include "Layout/Tables/TableColumnWidths.h"

namespace kzr::Layout {

namespace {

// Trial flags of the two cell measurements: the narrowest content (every
// break taken) and the unbroken one.
constexpr UInt32 kMeasureNarrowest = 0x601004;
// Both values contain 0x400000, the bit UpdateColumnWidthCache tests, so a table that reaches that
// method under these flags stores its widths instead of dropping them. Both also contain 0x4,
// which AvailableWidth tests.
constexpr UInt32 kMeasureUnbroken = 0x40100c;

// Lengths are summed in 64 bits and narrowed here, so a sum past the Int32 range stops at its end:
// 2147483647 + 1 stays 2147483647 instead of wrapping to a negative width.
Int32 Saturate(Int64 value) noexcept {
    return static_cast<Int32>(std::clamp<Int64>(value, std::numeric_limits<Int32>::min(),
                                                std::numeric_limits<Int32>::max()));
}

// Without a document the mode is 0, which leaves out every branch below that asks for mode 1.
UInt32 LayoutModeOf(const PaginationContext& context) {
    const iFlowDocument* document = context.Core().m_document;
    return document ? document->LayoutMode() : 0;
}

double OptionFloatOf(const PaginationContext& context) {
    const iFlowDocument* document = context.Core().m_document;
    return document ? double(document->OptionFloat()) : 0.0;
}

// The bit counts when it is set in the flag word of either axis, so callers need not know which
// axis carries it.
bool EitherAxis(const PaginationContext& context, UInt32 bit) {
    return ((context.m_flags[0] | context.m_flags[1]) & bit) != 0;
}

// The two extents are added before the sign is dropped, so opposite signs cancel: 600 and -100
// give a room of 500, not 700. The same value serves as the width part of the cache key.
Int32 HorizontalRoom(const PaginationContext& context) {
    const Int64 room = Int64(context.m_available.m_extent[eLeftDir]) + context.m_available.m_extent[eRightDir];
    return Saturate(std::llabs(room));
}

TableWidths::Setting SettingOf(const TableWidthSpec& spec) { return {spec.m_kind, spec.m_value}; }

// What one trial placement gave back. A cell with floats returns itself
// while it goes on, so what it holds counts as well.
struct TrialPass {
    const iMutableElement* m_element = nullptr;
    const iMutableElement* m_overstack = nullptr;
    // Compared by address, never followed. It is null for elements other than a cell with floats,
    // so for those it does not stop two passes from being equal.
    const void* m_content = nullptr;
    UInt32 m_flags = 0;
    BoxExtent m_extent;

    // True when the element handed itself back as its own remainder and neither its content, flags
    // nor extent changed since the last pass. A placed line counts as progress even if all else is
    // equal. The first pass never matches, because the blank record it is compared with has a null
    // element.
    bool Repeats(const TrialPass& before) const {
        return m_overstack != nullptr && m_overstack == m_element && m_element == before.m_element &&
               m_overstack == before.m_overstack && m_content == before.m_content && m_flags == before.m_flags &&
               (m_flags & ResultBox::PlacedLine) == 0 && m_extent == before.m_extent;
    }
};

const void* CellContentOf(const iMutableElement& element) {
    if (element.GetTypeId() != MutableTableCellWithFloats::kTypeId) return nullptr;
    return static_cast<const MutableTableCellWithFloats&>(element).Content();
}

// The content of one cell laid out alone with the trial flags: the widest
// box it makes, or the widest float it places.
Int32 MeasureCellContent(const SimpleTableCell& cell, UInt32 trial_flags, PaginationContext& context) {
    // An empty cell has no content width; MeasureCellWidth still adds its padding, spacing and
    // border share.
    const iContentElement* first = cell.FirstChild();
    if (!first) return 0;
    PaginationContextCore& core = context.Core();
    // The trial works on the same core as the real pagination, so these two values are put aside
    // and restored on the normal and the throwing way out. A table nested in this cell measures
    // its own cells in the same manner, and without the restore it would wipe the widest float
    // gathered for the outer cell.
    const PaginationState saved_state = core.m_pagination_state;
    const Int32 saved_widest = core.m_widest_float;
    core.m_widest_float = 0;

    // The flags and the room are changed on a copy of the context, so the caller's own stay as
    // they were.
    PaginationContext trial(context);
    trial.m_depth = context.m_depth + 1;
    trial.m_flags[0] |= trial_flags;
    trial.m_flags[1] |= trial_flags;
    // No room across: the narrowest measure takes every break, the unbroken
    // one takes none (its flags keep each line whole).
    trial.m_available.m_extent[eLeftDir] = 0;
    trial.m_available.m_extent[eRightDir] = 0;
    // Down, the room of a whole area: a table low on a page measures its
    // cells as a fresh area would hold them, not in what the page has left.
    const FloatManager* area = core.m_float_manager.get();
    // With no float manager the area height is 0, and then just a negative room is raised.
    // Otherwise the room below grows until both parts fill the area: 100 up and 200 down in an
    // area of 700 become 100 and 600.
    const Int64 area_height = area ? area->ContentAreaSize().y : 0;
    const Int64 room_down = Int64(trial.m_available.m_extent[eUpDir]) + trial.m_available.m_extent[eDownDir];
    if (room_down < area_height)
        trial.m_available.m_extent[eDownDir] = Saturate(area_height - trial.m_available.m_extent[eUpDir]);

    // The trial's drawing goes nowhere, through a stream of its own.
    NullContentStream discard;
    // Declared after the discard stream and the trial context, whose addresses it is given, so
    // that it is destroyed before them.
    PromiseStream stream(&discard, &trial);
    Int64 widest = 0;
    iConstElement* element = const_cast<iContentElement*>(first);
    // In layout mode 1 a cell's floats stay in the cell, as when the row
    // places it: measured with a float manager of their own, not the page's.
    // The padding is added by the caller, so the wrapper takes none.
    if (LayoutModeOf(context) == 1 && ContainsFloatingBox(first)) {
        // Each wrapping step may give null. Without a group the bare content is measured; with a
        // group but no cell around it, the group is.
        if (MutableElementGroup* group = MutableElementGroup::MakeBlank(trial, nullptr, element)) {
            element = group;
            if (MutableTableCellWithFloats* wrapped = MutableTableCellWithFloats::Make(trial, group, PaddingX4{}))
                element = wrapped;
        }
    }
    iMutableElement* head = nullptr;
    TrialPass previous;
    try {
        // Each turn places one element and then goes on with its remainder or its successor. The
        // limit on placements ends the loop even for content that keeps changing without ever
        // finishing.
        for (UInt64 placements = 0; element && placements < Limits::kMaxPlacementsPerAttempt; ++placements) {
            iMutableElement* working = element->AsMutable(nullptr, trial);
            if (!working) break;
            if (!head) head = working;
            ResultBox root;
            root.InitRoot(stream, &discard);
            PlaceOrSkip(*working, trial, root);
            // A failed pass still counts the box it made, if that is valid; the loop ends after
            // the box has been measured and released.
            const bool failed = root.Has(ResultBox::PaginationError | ResultBox::CouldNotPlace);
            TrialPass pass{working, root.m_overstack, CellContentOf(*working), root.m_flags, {}};
            if (root.m_content.IsValid()) {
                // The extent is copied into the pass before the content is released, because the
                // comparison with the next pass still needs it.
                pass.m_extent = root.BlockExtent();
                const BoxExtent& extent = pass.m_extent;
                // Margins belong to the width: a box of 0 and 200 with margins of 5 on both sides
                // counts as 210.
                widest = std::max<Int64>(widest, Int64(extent.m_extent[eLeftDir]) + extent.m_extent[eRightDir] +
                                                     extent.m_margin[eLeftDir] + extent.m_margin[eRightDir]);
                root.FinalizeContent(false);
                root.ReleaseContent();
            }
            if (failed) break;
            // The same element back, nothing new placed: every further pass
            // would repeat this one, as the room never grows.
            if (pass.Repeats(previous)) break;
            previous = pass;
            // The remainder of an element comes before its next sibling, so the later parts of a
            // broken paragraph are measured too and not just its first.
            element = root.m_overstack ? root.m_overstack : root.m_next;
        }
    } catch (...) {
        core.m_pagination_state = saved_state;
        core.m_widest_float = saved_widest;
        throw;
    }
    // Must be read before the saved value is put back below, which overwrites what this trial
    // gathered.
    const Int64 floats = core.m_widest_float;
    if (head) DestroyChain(head);
    core.m_pagination_state = saved_state;
    core.m_widest_float = saved_widest;
    // The larger of the two is taken, not their sum: text 200 wide beside a float of 300 gives
    // 300.
    return Saturate(std::max(widest, floats));
}

// The cell spacing a row takes off a cell's column width, as the row does:
// a whole spacing on the table's outer sides, half of it between cells.
Int64 CellSpacingInsets(const SimpleTable& table, bool first_column, bool last_column) {
    // The helpers need to know just whether the cell touches the table's edge, so 0 or 1 does for
    // the column and 1 or 2 for the count. With a spacing of 20, a lone column loses 40, the first
    // of several 30 and a middle one 20.
    const Int32 spacing = PointsToLength(table.TableStyle().GetCellSpacing());
    return Int64(CellLeftInset(spacing, first_column ? 0 : 1)) + CellRightInset(spacing, 0, 1, last_column ? 1 : 2);
}

// Content, padding, the spacing around the cell and its share of the
// borders between cells: the outer columns count their outer border as well.
Int32 MeasureCellWidth(const SimpleTable& table, const SimpleTableCell& cell, bool first_column, bool last_column,
                       PaginationContext& context, UInt32 trial_flags) {
    const Int64 content = MeasureCellContent(cell, trial_flags, context);
    const Int64 padding = TableWidths::Units(cell.GetInnerPadding(eLeftDir) + cell.GetInnerPadding(eRightDir)) +
                          CellSpacingInsets(table, first_column, last_column);
    // A border between two cells is shared half and half. A middle cell has two halves (1.0), an
    // outer one a half and a whole (1.5), and a lone column two wholes (2.0).
    const double factor = first_column && last_column ? 2.0 : (first_column || last_column) ? 1.5 : 1.0;
    const iBorder* inside = table.TableStyle().GetInsideBorder(1);
    const Int64 border = inside ? TableWidths::Units(inside->GetThickness() * 0.025 * factor) : 0;
    return Saturate(content + padding + border);
}

// Lets the width computation ask for a cell's content width when it needs one, without knowing the
// table or the pagination. It holds references, so it must not outlive the ComputeAutoColumnWidths
// call that creates it.
class CellMeasure final : public TableWidths::iCellMeasure {
public:
    CellMeasure(MutableTable& table, PaginationContext& context, ResultBox& box)
        : m_table(table), m_context(context), m_box(box) {}
    Int32 MinWidth(const TableWidths::AutoCell& cell, bool first, bool last) override {
        return m_table.MinCellContentWidth(Cell(cell), first, last, m_context, m_box);
    }
    Int32 MaxWidth(const TableWidths::AutoCell& cell, bool first, bool last) override {
        return m_table.MaxCellContentWidth(Cell(cell), first, last, m_context, m_box);
    }

private:
    static const SimpleTableCell& Cell(const TableWidths::AutoCell& cell) {
        // The cast holds because ComputeAutoColumnWidths stores the address of a SimpleTableCell
        // in m_cell.
        return *static_cast<const SimpleTableCell*>(cell.m_cell);
    }
    MutableTable& m_table;
    PaginationContext& m_context;
    ResultBox& m_box;
};

// Column settings of the table, one per column.
std::vector<TableWidths::Setting> ColumnSettings(const SimpleTable& table) {
    // Columns without a size entry keep the default setting, and entries past the last column are
    // ignored: 4 columns with 2 sizes leave the last two at the default.
    std::vector<TableWidths::Setting> columns(table.NumColumns());
    const auto& sizes = table.ColumnSizes();
    for (UInt32 i = 0; i < columns.size() && i < sizes.size(); ++i) columns[i] = SettingOf(sizes[i]);
    return columns;
}

// Calls visit(x, y, cell, span) for every cell where it begins in a row of
// the grid, the default cell included.
template <class Visit>
void ForEachCellOrigin(const SimpleTable& table, Visit&& visit) {
    const TableCellGrid& grid = table.CellArray();
    // Grid and table may differ in their row counts; the smaller one keeps both lookups in range.
    const UInt32 rows = std::min(grid.NumRows(), table.NumRows());
    for (UInt32 y = 0; y < rows; ++y) {
        for (UInt32 x = 0; x < grid.NumColumns();) {
            const TableCellEntry& entry = grid.At(x, y);
            // A span of at least 1 makes sure x moves on, or an empty span would loop forever.
            const UInt32 span = std::max<UInt32>(1, table.HorizontalCellSpan(x, y).Size());
            if (entry.IsOrigin() && entry.m_cell) visit(x, y, *entry.m_cell, span);
            // Added in 64 bits and cut at the grid's edge, so a span reaching too far ends the
            // row: x 2 with span 5 in 4 columns gives 4. Entries that are not origins are stepped
            // over in the same way.
            x = static_cast<UInt32>(std::min<UInt64>(UInt64(x) + span, grid.NumColumns()));
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Working copy

MutableTable::MutableTable(MutableObjectPool* pool, PaginationContext& context, SimpleTable& table,
                           iMutableElement* previous)
    : iMutableElement(pool, context, previous), m_table(&table) {
    m_directions[0] = context.m_flow_side;
    m_directions[1] = context.m_cross_side;
    m_shared = std::make_shared<SharedTableContext>();
    // The type id is checked before the cast. Any other predecessor, or a paragraph without a
    // style, leaves the mark at 0.
    if (previous && previous->GetTypeId() == MutableParagraph::kTypeId) {
        const iParagraphStyle* style = static_cast<const MutableParagraph*>(previous)->Style();
        m_shared->m_follows_paragraph = style && style->GetKeepWithNext() ? 1 : 0;
    }
}

MutableTable::~MutableTable() = default;

MutableTable* MutableTable::Make(PaginationContext& context, iMutableElement* previous, SimpleTable& table) {
    PoolManagerSet* pools = context.Core().m_pools;
    // Without pools there is no working copy, so callers must expect null.
    if (!pools) return nullptr;
    MutableObjectPool& pool = pools->FindFreePool<MutableTable>();
    auto* made = ::new (static_cast<void*>(pool.Allocate())) MutableTable(&pool, context, table, previous);
    try {
        if (iContentElement* next = table.iContentElement::Next()) made->SetSibling(static_cast<iConstElement*>(next));
        // The row gets the same record as the table, which is how it sees the column widths
        // computed later.
        made->m_current_row = MutableTableRow::Make(context, table, made->m_shared);
    } catch (...) {
        // The object sits in pool storage, so a half-built copy is taken down with DestroySelf and
        // not with delete.
        made->DestroySelf();
        throw;
    }
    return made;
}

iConstElement* MutableTable::FirstChild() { return ValidCurrentRow(); }

iMutableElement* MutableTable::Clone(PaginationContext& context, iMutableElement* prev) {
    MutableObjectPool* pool = GetPool();
    if (!pool) return nullptr;
    // Built without a predecessor; what the constructor would derive from one comes with the
    // record. The record's contents are copied below, not the pointer, so widths and row records
    // changed through the clone leave this table's as they were.
    auto* made = ::new (static_cast<void*>(pool->Allocate())) MutableTable(pool, context, *m_table, nullptr);
    try {
        made->m_directions[0] = m_directions[0];
        made->m_directions[1] = m_directions[1];
        made->m_rows_placed = m_rows_placed;
        *made->m_shared = *m_shared;
        if (m_current_row) {
            iMutableElement* row = m_current_row->Clone(context, nullptr);
            // If the row's clone is null or of another type, the clone has no current row and
            // FirstChild gives null. Otherwise SetShared ties the new row to the clone's own
            // record, so that both work on the same widths.
            if (row && row->GetTypeId() == MutableTableRow::kTypeId) {
                made->m_current_row = static_cast<MutableTableRow*>(row);
                made->m_current_row->SetShared(made->m_shared);
            }
        }
        // Linked last, so a clone that failed while its row was copied never enters the chain.
        if (prev) prev->SetSibling(made);
    } catch (...) {
        made->DestroySelf();
        throw;
    }
    return made;
}

void MutableTable::KeepChildrenAlive() {
    // The current row hangs from a field of the table, not from its sibling chain, so it has to be
    // marked separately.
    if (m_current_row) MarkChainAlive(m_current_row);
}

MutableTableRow* MutableTable::ValidCurrentRow() {
    if (!m_current_row || !m_current_row->IsValid()) return nullptr;
    // In a table of 3 rows, index 2 is still returned and index 3 gives null, which ends the
    // table's children.
    return m_current_row->CurrentRowIndex() < m_table->NumRows() ? m_current_row : nullptr;
}

// ---------------------------------------------------------------------------
// Column widths

Int32 MutableTable::ColumnWidthSum() const {
    Int64 sum = 0;
    for (Int32 w : m_shared->m_column_widths) sum += w;
    return Saturate(sum);
}

bool MutableTable::LookUpCachedColumnWidths(PaginationContext& context) {
    // Widths already in the record are kept without a look at the present room or flags, so the
    // columns do not change between areas.
    if (!m_shared->m_column_widths.empty()) return true;
    const std::shared_ptr<ColumnWidthCacheTable>& cache = context.Core().m_column_width_cache;
    if (!cache) return false;
    // Must be built from the same parts as the key in UpdateColumnWidthCache. The flag words
    // belong to it because a narrowest and an unbroken trial can give different widths for the
    // same room.
    const ColumnWidthCacheKey key{m_table, HorizontalRoom(context), context.m_flags[0], context.m_flags[1]};
    const auto found = cache->m_entries.find(key);
    if (found == cache->m_entries.end() || !found->second) return false;
    m_shared->m_column_widths = *found->second;
    return true;
}

void MutableTable::UpdateColumnWidthCache(PaginationContext& context) {
    std::shared_ptr<ColumnWidthCacheTable>& cache = context.Core().m_column_width_cache;
    if (EitherAxis(context, 0x400000)) {
        if (!cache) cache = std::make_shared<ColumnWidthCacheTable>();
        const ColumnWidthCacheKey key{m_table, HorizontalRoom(context), context.m_flags[0], context.m_flags[1]};
        // The entry holds a copy, so later changes to the record do not reach the cache; an older
        // entry under the same key is replaced.
        cache->m_entries[key] = std::make_shared<TableColumnWidths>(m_shared->m_column_widths);
        return;
    }
    if (!cache) return;
    // The keys order by table first: this table's entries are one range.
    auto it = cache->m_entries.lower_bound(ColumnWidthCacheKey{m_table, std::numeric_limits<Int32>::min(), 0, 0});
    while (it != cache->m_entries.end() && it->first.m_table == m_table) it = cache->m_entries.erase(it);
}

Int32 MutableTable::OuterLeftCellPadding(PaginationContext& context) const {
    // The nesting count is read at the time of the call. AvailableWidth and TableIndent fit
    // together just as long as both run at the same nesting.
    if (LayoutModeOf(context) != 1 || OptionFloatOf(context) >= 15.0 || context.Core().m_table_nesting != 1) return 0;
    const SimpleTable& table = *m_table;
    const SimpleTableCell* cell = table.GetCell(0, 0);
    return cell ? TableWidths::Units(cell->GetInnerPadding(eLeftDir)) : 0;
}

Int32 MutableTable::OuterRightCellPadding(PaginationContext& context) const {
    if (LayoutModeOf(context) != 1 || OptionFloatOf(context) >= 15.0 || context.Core().m_table_nesting != 1) return 0;
    const SimpleTable& table = *m_table;
    // With no columns there is no last one, and the index below would wrap around.
    if (table.NumColumns() == 0) return 0;
    const SimpleTableCell* cell = table.GetCell(table.NumColumns() - 1, 0);
    return cell ? TableWidths::Units(cell->GetInnerPadding(eRightDir)) : 0;
}

Int32 MutableTable::AvailableWidth(PaginationContext& context) {
    // The outer padding may lie outside the room, so the cell's text and not its edge lines up
    // with the surrounding text: a room of 500 with paddings of 5 gives 510, while TableIndent
    // moves the table 5 to the left.
    Int64 width = Int64(HorizontalRoom(context)) + OuterLeftCellPadding(context) + OuterRightCellPadding(context);
    const SimpleTable& table = *m_table;
    if (LayoutModeOf(context) == 1 && (EitherAxis(context, 0x4) || OptionFloatOf(context) >= 15.0) &&
        table.NumColumns() > 0 && table.NumRows() > 0) {
        bool outer_right = false;
        bool outer_left = false;
        const Int64 e = BorderDrawnWidth(table.GetCollapsedBorder(table.NumColumns() - 1, 0, eRightDir, outer_right, true));
        const Int64 f = BorderDrawnWidth(table.GetCollapsedBorder(0, 0, eLeftDir, outer_left, true));
        // Half of both outer borders comes off, in whole units: 510 with borders of 4 and 3 loses
        // 3 and gives 507. The step is skipped when it would leave no width.
        if ((e + f) / 2 < width) width -= (e + f) / 2;
    }
    return Saturate(width);
}

Int32 MutableTable::TableWidth(PaginationContext& context) {
    const TableWidthSpec preferred = m_table->PreferredWidth();
    // Stays 0 for kinds other than percent and points, the same value a negative setting ends
    // with.
    Int32 width = 0;
    if (preferred.m_kind == TableWidthSpec::ePercent) {
        const Int32 available = AvailableWidth(context);
        // Under this flag a percentage counts as the full available width, whatever its value.
        width = EitherAxis(context, 0x800000) ? available : TableWidths::PercentOf(available, preferred.m_value);
    } else if (preferred.m_kind == TableWidthSpec::ePoints) {
        width = TableWidths::Units(preferred.m_value);
    }
    // A negative setting asks for no definite width.
    return std::clamp(width, 0, Limits::kMaxTableLength);
}

Int32 MutableTable::TableIndent(PaginationContext& context) {
    // Negative when the padding exceeds the style's indent: an indent of 0 with a padding of 5
    // gives -5.
    return Saturate(Int64(TableWidths::Units(m_table->TableStyle().GetIndent())) - OuterLeftCellPadding(context));
}

void MutableTable::ComputeFixedColumnWidths(PaginationContext& context, ResultBox&, bool keep_unscaled) {
    const SimpleTable& table = *m_table;
    TableWidths::FixedInput in;
    in.m_columns = ColumnSettings(table);
    in.m_default_width = table.DefaultColumnWidthUnits();
    in.m_table_width = TableWidth(context);
    in.m_preferred_kind = table.PreferredWidth().m_kind;
    ForEachCellOrigin(table, [&](UInt32 x, UInt32 y, const SimpleTableCell& cell, UInt32 span) {
        if (const TableWidthSpec* spec = table.SpanningCellWidth(cell)) in.m_spanning.push_back({y, x, span, SettingOf(*spec)});
    });
    const std::vector<Int32> widths = TableWidths::FixedColumnWidths(in, keep_unscaled);
    // Cleared after the computation has returned, so an exception in it leaves the earlier widths
    // in place.
    m_shared->m_column_widths.Clear();
    for (Int32 w : widths) m_shared->m_column_widths.PushBack(w);
}

void MutableTable::ComputeAutoColumnWidths(PaginationContext& context, ResultBox& box) {
    const SimpleTable& table = *m_table;
    TableWidths::AutoInput in;
    in.m_columns = ColumnSettings(table);
    in.m_default_width = table.DefaultColumnWidthUnits();
    in.m_table_width = TableWidth(context);
    in.m_preferred_kind = table.PreferredWidth().m_kind;
    in.m_available = AvailableWidth(context);
    in.m_indent = TableWidths::Units(table.TableStyle().GetIndent());
    // The lowest bit of the stacking direction picks the axis whose flag word is read: direction 3
    // reads word 1, direction 2 word 0.
    in.m_rows_fill_available = (context.m_flags[m_directions[0] & 1] & 0x100) != 0;
    // Must be the same row count as in ForEachCellOrigin, since the visitor below uses y as an
    // index into these rows.
    in.m_rows.resize(std::min(table.CellArray().NumRows(), table.NumRows()));
    ForEachCellOrigin(table, [&](UInt32 x, UInt32 y, const SimpleTableCell& cell, UInt32 span) {
        TableWidths::AutoCell entry;
        entry.m_start = x;
        entry.m_span = span;
        entry.m_no_wrap = cell.NoWrap();
        entry.m_cell = &cell;
        if (const TableWidthSpec* spec = table.SpanningCellWidth(cell)) {
            entry.m_has_width = true;
            entry.m_width = SettingOf(*spec);
            // A cell with a set width is entered twice, in its row and in the list of spanning
            // widths, even when it spans a single column.
            in.m_spanning.push_back({y, x, span, entry.m_width});
        }
        in.m_rows[y].push_back(entry);
    });
    CellMeasure measure(*this, context, box);
    // Calls back into the measure object, which lays cells out on trial. This can run a whole
    // measurement of a table nested in a cell before it returns.
    const std::vector<Int32> widths = TableWidths::AutoColumnWidths(in, measure);
    m_shared->m_column_widths.Clear();
    for (Int32 w : widths) m_shared->m_column_widths.PushBack(w);
}

Int32 MutableTable::MinCellContentWidth(const SimpleTableCell& cell, bool first_column, bool last_column,
                                        PaginationContext& context, ResultBox&) {
    // Differs from MaxCellContentWidth in the trial flags alone. Padding, spacing and border share
    // are the same in both, so any gap between the two widths comes from the content.
    return MeasureCellWidth(*m_table, cell, first_column, last_column, context, kMeasureNarrowest);
}

Int32 MutableTable::MaxCellContentWidth(const SimpleTableCell& cell, bool first_column, bool last_column,
                                        PaginationContext& context, ResultBox&) {
    return MeasureCellWidth(*m_table, cell, first_column, last_column, context, kMeasureUnbroken);
}

}  // namespace kzr::Layout
