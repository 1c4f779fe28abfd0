// The table template directives: "table_cells" fills existing rows from a
// two-dimensional array, "insert_rows" makes one row per data row from a
// template row; the rows fill their cells through template nodes.
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/WorkerVar.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Markup/SimpleTemplateNode.h"
#include "Layout/Markup/WholeNumber.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Tables/SimpleTable.h"
#include "Layout/Tables/SimpleTableCell.h"
#include "Layout/Tables/SimpleTableRow.h"

namespace kzr::Layout {

namespace {

// The condition is only text for the report and is not evaluated, so each use stands behind its
// own test. The caller also gives the source and function names, while the line number is that of
// the use in this file.
#define KZR_TABLE_TEMPLATE_FAIL(source, condition, function, ...)                                           \
    ::kzr::Common::Report<::kzr::Layout::TemplateException>(                                                \
        ::kzr::Common::ReportSite{condition, __LINE__, source, function}, __VA_ARGS__)

constexpr const char* kTableSource = "SimpleTable.cpp";
constexpr const char* kRowSource = "SimpleTableRow.cpp";

// Removes the text runs of every paragraph under the cell (paragraphs are
// not entered).
void ClearCellText(iContentNode& cell) {
    // An explicit stack replaces recursion, so deep nesting inside the cell does not use up the
    // call stack.
    std::vector<iContentNode*> stack{&cell};
    UInt64 visited = 0;
    while (!stack.empty()) {
        if (++visited > Limits::kMaxElements) KZR_FAIL("a table cell with more than %llu nodes",
                                                       static_cast<unsigned long long>(Limits::kMaxElements));
        iContentNode* node = stack.back();
        stack.pop_back();
        // Only direct children of the paragraph are looked at. A template node inside it stays,
        // and once the text before it is gone it can become the first child, which is where
        // AutoFillRow looks for it.
        if (node->IsKind(TypeId::kParagraph)) {
            for (iContentElement* child = node->FirstChild(); child;) {
                // The next sibling is read before the removal, because the removed child can no
                // longer be asked for it.
                iContentElement* next = child->Next();
                if (child->IsKind(TypeId::kTextRun)) node->RemoveChild(child);
                child = next;
            }
            continue;
        }
        for (iContentElement* child = node->FirstChild(); child; child = child->Next())
            if (iContentNode* inner = AsNode(child)) stack.push_back(inner);
    }
}

// The span a "col_span" or "row_span" asks for: an integer, or a string that
// is one whole signed integer.
bool ParseSpan(const WorkerVar& value, Int64& span) {
    // An integer is passed on as it is, zero and negative values included; the callers refuse
    // those with their own messages. On a false return the span keeps the value the caller gave
    // it.
    if (value.GetType() == WorkerVar::e_int) {
        span = value.AsInt();
        return true;
    }
    Int32 number = 0;
    if (!value.IsString() || !Template::ReadWholeInt32(value.AsStringRef(), number)) return false;
    span = number;
    return true;
}

// One cell of an inserted row as the data places it.
struct PlannedCell {
    // The row is not stored here: it is the index of the plan list that holds this entry, counted
    // from the first inserted row.
    UInt32 m_column = 0;
    UInt32 m_col_span = 1;
    UInt32 m_row_span = 1;
};

}  // namespace

// Pairs values with cells by order, not by column number: a cell spanning columns 0 and 1 takes
// value 0, and the cell at column 2 takes value 1. Cells must already have their row and column
// set, since both decide whether a cell takes part.
void SimpleTableRow::AutoFillRow(SimpleTemplateNode& directive, const WorkerVar& data, UInt32 first_column,
                                 TemplateFillContext& context) {
    // Only the columns from the first one on take values: counting all of
    // them would drop the values past the last column without a word.
    const UInt32 columns = m_table ? m_table->NumColumns() : 0;
    // The comparison keeps the unsigned subtraction from wrapping. With 5 columns, a first column
    // of 3 leaves 2 available, and a first column of 7 leaves 0, so any value at all is then
    // refused.
    const UInt32 available = first_column < columns ? columns - first_column : 0;
    if (data.Size() > available)
        KZR_TABLE_TEMPLATE_FAIL(kRowSource, "len <= num_cols", "AutoFillRow",
                                "Template error: Not enough table columns (%d available) to display autofill row "
                                "content (%d required)",
                                static_cast<int>(available), static_cast<int>(data.Size()));
    UInt32 counter = 0;
    for (iContentElement* child = FirstChild(); child; child = child->Next()) {
        if (!child->IsKind(TypeId::kTableCell)) continue;
        auto* cell = static_cast<SimpleTableCell*>(AsNode(child));
        if (cell->Column() < first_column || cell->Row() != m_row_index) continue;
        // This has to come before the descent below, which follows first children: a text run left
        // in front of a template node would hide that node.
        ClearCellText(*cell);
        iContentNode* target = cell;
        // Walks down the first children to the deepest node within the nesting limit. An empty
        // cell is its own target, and a cell whose paragraph starts with a template node ends at
        // that node or below it.
        for (UInt32 depth = 0; depth < Limits::kMaxNesting; ++depth) {
            iContentNode* first = AsNode(target->FirstChild());
            if (!first) break;
            target = first;
        }
        // Without a template node at the end of the descent, one is added there with the
        // directive's text style, so template cells that held only plain text can be filled too.
        // The inserted flag marks it as made here and not part of the template.
        if (!target->IsKind(TypeId::kTemplateNode)) {
            TemplateTag tag;
            tag.m_kind = 1;
            auto* made = target->AddChild<SimpleTemplateNode>(ChildPosition::End(), tag);
            if (!made) KZR_FAIL("a template node cannot be added to the table cell");
            made->SetTextStyleHandle(directive.GetTemplateTextStyle());
            made->SetFlags(TemplateFlags::kTemplateInserted);
            target = made;
        }
        static_cast<SimpleTemplateNode*>(target)->FillFromDirective(data.At(counter), context);
        ++counter;
    }
}

// Rows are checked and filled one at a time, so when a later row fails, the rows before it already
// hold their new content. TemplateInsertRows instead checks the shape of all its data before it
// changes the table.
void SimpleTable::TemplateTableCells(SimpleTemplateNode& node, UInt32 first_row, UInt32 first_column,
                                     const WorkerVar& data, TemplateFillContext& context) {
    const UInt32 count = data.Size();
    for (UInt32 i = 0; i < count; ++i) {
        const WorkerVar& row_data = data.At(i);
        if (!row_data.IsArray())
            KZR_TABLE_TEMPLATE_FAIL(kTableSource, "row_data.is_array()", "TemplateTableCells",
                                    "Template error: Table cells directive input data must be a two-dimensional "
                                    "array");
        // The sum is taken in 64 bits so that it cannot wrap back to a valid row. In a table of 5
        // rows with the directive in row 3, data rows 0 and 1 go to rows 3 and 4, and data row 2
        // fails.
        SimpleTableRow* row = UInt64(first_row) + i < NumRows() ? GetRow(first_row + i) : nullptr;
        if (!row)
            KZR_TABLE_TEMPLATE_FAIL(kTableSource, "first_row + i < NumRows()", "TemplateTableCells",
                                    "Template error: Table cells directive input has more rows (%u) than the table "
                                    "from the template cell on (%u)",
                                    static_cast<unsigned>(count), static_cast<unsigned>(NumRows() - first_row));
        row->AutoFillRow(node, row_data, first_column, context);
    }
}

// Works in stages whose order matters: plan and check every cell, open the row slots and clear
// their entries, clone the template row once per data row and place the clones' cells, put
// placeholders into the gaps, and only then fill. The template row stays a child of the table but
// is hidden, and the clones take over its slot and the ones after it.
void SimpleTable::TemplateInsertRows(SimpleTemplateNode& node, UInt32 template_row, const WorkerVar& data,
                                     TemplateFillContext& context) {
    KZR_LAYOUT_ASSERT(template_row < NumRows() && m_rows[template_row]);
    SimpleTableRow* source = m_rows[template_row];
    const UInt32 n = data.Size();
    const UInt32 columns = NumColumns();
    const UInt32 b = template_row;
    if (n == 0) {
        // Out of the grid and hidden: an empty data set shows no row at all.
        CloseRowSlot(b);
        // The row is hidden and not removed, so the template content, with the directive in it,
        // stays in the tree.
        source->SetFlags(TemplateFlags::kHidden);
        return;
    }
    // One is subtracted because the first data row takes over the template's own slot: 10 rows and
    // 3 data rows make 12. The 64-bit type also keeps the product with the column count from
    // wrapping before it is compared with the limit.
    const UInt64 rows_after = UInt64(NumRows()) + n - 1;
    if (rows_after > Limits::kMaxGridRows || rows_after * columns > Limits::kMaxGridCells)
        KZR_TABLE_TEMPLATE_FAIL(kTableSource, "rows * columns <= Limits::kMaxGridCells", "TemplateInsertRows",
                                "Template error: Insert rows directive makes a table larger than the limit");
    // One entry per column of the template row, copied before the grid changes. The planning reads
    // merge flags and the template's own spans from it.
    const std::vector<TableCellEntry> backup(m_cell_array.RowData(b), m_cell_array.RowData(b) + columns);
    std::vector<SimpleTableCell*> template_cells;
    for (iContentElement* child = source->FirstChild(); child; child = child->Next())
        if (child->IsKind(TypeId::kTableCell)) template_cells.push_back(static_cast<SimpleTableCell*>(AsNode(child)));

    // Every check first, on a plan of where each cell goes: a failure leaves
    // the table as it was.
    std::vector<std::vector<PlannedCell>> plan(n);
    // Indexed as k * columns + x, with k counted from the first inserted row and not from the top
    // of the table.
    std::vector<bool> covered(UInt64(n) * columns, false);  // by a vertical merge from a row above
    for (UInt32 k = 0; k < n; ++k) {
        const WorkerVar& row_data = data.At(k);
        if (!row_data.IsArray())
            KZR_TABLE_TEMPLATE_FAIL(kTableSource, "row_data.is_array()", "TemplateInsertRows",
                                    "Template error: Insert rows directive input must be two-dimensional array");
        if (row_data.Size() > columns)
            KZR_TABLE_TEMPLATE_FAIL(kRowSource, "len <= num_cols", "AutoFillRow",
                                    "Template error: Not enough table columns (%d available) to display autofill "
                                    "row content (%d required)",
                                    static_cast<int>(columns), static_cast<int>(row_data.Size()));
        UInt32 c = 0;
        UInt32 item = 0;
        // A covered column is skipped without using up a template cell or a value. If a cell from
        // above covers column 0, the first template cell and the first value both go to column 1.
        // AutoFillRow pairs values with cells in the same order, so the spans read here belong to
        // the cells that later get those values.
        for (std::size_t t = 0; t < template_cells.size() && c < columns;) {
            if (covered[UInt64(k) * columns + c]) {
                ++c;
                continue;
            }
            const WorkerVar& element = row_data.At(item);
            // -1 means that the data gave no col_span, and it cannot be confused with a given one,
            // because values below 1 are refused. The row span simply starts at 1, since
            // vertically merged template cells are refused below.
            Int64 col_span = -1;
            Int64 row_span = 1;
            if (element.IsDict() && element.HasKey(std::string("col_span"))) {
                const WorkerVar value = element.GetByKey(StringRef("col_span"));
                if (!ParseSpan(value, col_span))
                    KZR_TABLE_TEMPLATE_FAIL(kTableSource, "WorkerVarParseIntegerInto(req_col_span, col_span)",
                                            "TemplateInsertRows",
                                            "Template error: The provided col_span is not an integer: %s",
                                            value.AsStdString().c_str());
                if (col_span <= 0)
                    KZR_TABLE_TEMPLATE_FAIL(kTableSource, "col_span > 0", "TemplateInsertRows",
                                            "Template error: Provided col_span %d must be positive",
                                            static_cast<int>(col_span));
            }
            if (element.IsDict() && element.HasKey(std::string("row_span"))) {
                const WorkerVar value = element.GetByKey(StringRef("row_span"));
                if (!ParseSpan(value, row_span))
                    KZR_TABLE_TEMPLATE_FAIL(kTableSource, "WorkerVarParseIntegerInto(req_row_span, row_span)",
                                            "TemplateInsertRows",
                                            "Template error: The provided row_span is not an integer: %s",
                                            value.AsStdString().c_str());
                if (row_span <= 0)
                    KZR_TABLE_TEMPLATE_FAIL(kTableSource, "row_span > 0", "TemplateInsertRows",
                                            "Template error: Provided row_span %d must be positive",
                                            static_cast<int>(row_span));
            }
            const TableCellEntry& backup_cell = backup[c];
            if (backup_cell.IsSet(CellFlags::eVMerged))
                KZR_TABLE_TEMPLATE_FAIL(kTableSource, "!backup_cell.m_status.IsSet(CellFlags::eVMerged)",
                                        "TemplateInsertRows",
                                        "Template error: The template row for insert_rows cannot contain any "
                                        "vertically-merged cells.");
            // Counts the whole width of the template cell that covers column c, even when earlier
            // data spans have moved c into its middle. If one cell covers columns 1 and 2, the
            // result is 2 for c = 1 and for c = 2. An entry without a cell counts as 1.
            if (col_span < 0) {
                // The template cell's own span in that column.
                UInt32 first = c, last = c;
                while (first > 0 && backup[first - 1].m_cell == backup_cell.m_cell && backup_cell.m_cell) --first;
                while (last + 1 < columns && backup[last + 1].m_cell == backup_cell.m_cell && backup_cell.m_cell) ++last;
                col_span = backup_cell.m_cell ? last - first + 1 : 1;
            }
            // Compares the last column the cell would cover. With 4 columns, a cell at column 2
            // with span 2 ends at column 3 and fits, while one at column 3 would end at 4 and
            // fails.
            if (c + col_span - 1 >= columns)
                KZR_TABLE_TEMPLATE_FAIL(kTableSource, "col_index + col_span - 1 < num_cols", "TemplateInsertRows",
                                        "Template error: The cell in column %d has col_span %d which causes the "
                                        "inserted row to overflow the table width %d",
                                        static_cast<int>(c), static_cast<int>(col_span), static_cast<int>(columns));
            // The merge would delete a cell that spans rows into these
            // columns and leave a hole where it stood.
            for (UInt32 x = c + 1; x < c + col_span; ++x)
                if (covered[UInt64(k) * columns + x])
                    KZR_TABLE_TEMPLATE_FAIL(kTableSource, "!covered(insert_rows_arg_i, col_index + i)",
                                            "TemplateInsertRows",
                                            "Template error: The cell in column %d has col_span %d which overlaps the "
                                            "cell spanning rows into column %d of inserted row %d",
                                            static_cast<int>(c), static_cast<int>(col_span), static_cast<int>(x),
                                            static_cast<int>(k));
            // A cell may span only rows inserted by this directive, never the table rows below
            // them. With 3 data rows, row 1 may have a row_span of 2 but not of 3.
            if (k + row_span - 1 >= n)
                KZR_TABLE_TEMPLATE_FAIL(kTableSource, "insert_rows_arg_i + row_span - 1 < len", "TemplateInsertRows",
                                        "Template error: The cell in inserted row %d has row_span %d which causes the "
                                        "cell to overflow the %d inserted rows",
                                        static_cast<int>(k), static_cast<int>(row_span), static_cast<int>(n));
            plan[k].push_back(PlannedCell{c, UInt32(col_span), UInt32(row_span)});
            // Starts at 1 because c moves past the cell's columns in its own row. For row 0,
            // column 1, col_span 2 and row_span 2, columns 1 and 2 of row 1 are marked.
            for (UInt32 r = 1; r < row_span; ++r)
                for (UInt32 x = c; x < c + col_span; ++x) covered[UInt64(k + r) * columns + x] = true;
            ++t;
            ++item;
            c += UInt32(col_span);
        }
    }

    // The rows, as planned, all of them before any is filled: a value the
    // fill refuses then leaves a whole grid (rows not reached keep the
    // template's content) instead of rows with no cells.
    if (n > 1) OpenRowSlots(b + 1, n - 1);
    // All the rows are cleared before any cell is placed. Clearing each row inside the loop below
    // would wipe out what a merge from a row above had already put there.
    for (UInt32 k = 0; k < n; ++k)
        for (UInt32 x = 0; x < columns; ++x) m_cell_array.At(x, b + k) = TableCellEntry();
    // Copied as stored: RowHeight reads a negative value as the default height, so clones of such
    // a row keep following the table's default.
    const Int32 height = m_sizes_y[b];
    iContentElement* previous = source;
    for (UInt32 k = 0; k < n; ++k) {
        // Each clone goes after the one before it, which keeps the rows in data order; placing
        // each one directly after the template would reverse them.
        auto* row = static_cast<SimpleTableRow*>(source->CloneInto(*this, CloneFlags::kNested, ChildPosition::After(previous)));
        KZR_LAYOUT_ASSERT(row);
        row->SetFlags(TemplateFlags::kTemplateInserted);
        row->SetRowIndex(b + k);
        // For k = 0 this replaces the template row in the list, so from here on the slot refers to
        // the first clone.
        m_rows[b + k] = row;
        m_sizes_y[b + k] = height;
        previous = row;
        std::size_t planned = 0;
        for (iContentElement* child = row->FirstChild(); child;) {
            iContentElement* next = child->Next();
            if (!child->IsKind(TypeId::kTableCell)) {
                child = next;
                continue;
            }
            auto* cell = static_cast<SimpleTableCell*>(AsNode(child));
            child = next;
            // The plan has at most one entry per template cell, in the same order as the cloned
            // cells. With 3 columns and 3 template cells, a first col_span of 2 leaves the plan
            // with columns 0 and 2, and the third clone is removed.
            if (planned == plan[k].size()) {
                // Spans took the width first: a copied cell with no place
                // in the grid would stand under another cell's merge.
                row->RemoveChild(cell);
                continue;
            }
            const PlannedCell& place = plan[k][planned++];
            cell->SetColumn(place.m_column);
            cell->SetRow(b + k);
            TableCellEntry& entry = m_cell_array.At(place.m_column, b + k);
            entry.m_cell = cell;
            entry.Set(CellFlags::eOccupied);
            // The planning has already checked the bounds and overlaps that this merge needs. The
            // automatic width asks for nothing: MergeWidthSpec records no width of that kind for a
            // spanning cell.
            if (place.m_col_span > 1 || place.m_row_span > 1)
                MergeCellsSkipChecks(cell, TableAxisRange{place.m_column, place.m_col_span},
                                     TableAxisRange{b + k, place.m_row_span}, TableWidthSpec::eAuto, 0.0);
        }
    }
    // Data spans narrower than the template's can use up its cells before
    // the last column: those entries hold placeholders, as a new row's do.
    for (UInt32 k = 0; k < n; ++k) {
        // Runs after all merges, so an entry still empty here is covered by no cell. The
        // placeholders all share the table's one default cell.
        for (UInt32 x = 0; x < columns; ++x) {
            TableCellEntry& entry = m_cell_array.At(x, b + k);
            if (!entry.IsEmpty()) continue;
            EnsureDefaultCell();
            entry.m_status = CellFlags::eOccupied | CellFlags::eDefaultCell;
            entry.m_cell = m_default_cell;
        }
    }
    // Set only after the cloning, so that the clones are made from a row not yet hidden by this
    // call.
    source->SetFlags(TemplateFlags::kHidden);
    // Starting at column 0 makes all columns available, the same limit the planning checked each
    // data row against, so the column check in AutoFillRow does not fail here after the grid has
    // changed.
    for (UInt32 k = 0; k < n; ++k) m_rows[b + k]->AutoFillRow(node, data.At(k), 0, context);
}

}  // namespace kzr::Layout
