// Fuzz target for the grid of a table node: the input is a script of grid
// operations (rows added, inserted, copied and removed; cells added, merged,
// inserted, removed and resized through their span properties; column and
// row counts; whole-table copies) run on one table. Each operation byte is
// followed by its argument bytes. After every operation, refused or not, the
// grid must be sound: every entry that holds a cell holds a live cell of this
// table, recorded at its origin entry, a cell held in one column asks for its
// column's width, and every row of the row list knows its index. Contract:
// returns, or throws kzr::Common::Exception (caught per operation); a broken
// grid traps; at most 4096 operations.
#include <cstddef>
#include <cstdint>
#include <set>

#include "Common/Exception.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Tables/SimpleTable.h"
#include "Layout/Tables/SimpleTableCell.h"
#include "Layout/Tables/SimpleTableRow.h"

namespace {

using namespace kzr;
using namespace kzr::Layout;

constexpr std::size_t kTableOpsMaxSteps = 4096;

class TableOpsScript {
public:
    TableOpsScript(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool AtEnd() const { return m_pos >= m_size; }
    std::uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// The cells reachable through the rows, in child order.
std::set<const SimpleTableCell*> TableOpsLiveCells(const SimpleTable& table) {
    std::set<const SimpleTableCell*> cells;
    for (const iContentElement* row = table.FirstChild(); row; row = row->NextElement()) {
        if (!row->IsKind(TypeId::kTableRow)) continue;
        for (const iContentElement* c = AsNode(row)->FirstChild(); c; c = c->NextElement()) {
            if (c->IsKind(TypeId::kTableCell)) cells.insert(static_cast<const SimpleTableCell*>(AsNode(c)));
        }
    }
    return cells;
}

void TableOpsCheck(const SimpleTable& table) {
    const std::set<const SimpleTableCell*> alive = TableOpsLiveCells(table);
    const TableCellGrid& grid = table.CellArray();
    for (UInt32 y = 0; y < grid.NumRows(); ++y) {
        for (UInt32 x = 0; x < grid.NumColumns(); ++x) {
            const TableCellEntry& entry = grid.At(x, y);
            if (entry.IsEmpty()) continue;
            const SimpleTableCell* cell = entry.m_cell;
            if (!cell) __builtin_trap();
            if (table.IsDefaultCell(cell)) continue;
            if (!alive.count(cell)) __builtin_trap();
            if (cell->Table() != &table) __builtin_trap();
            if (!grid.Contains(cell->Column(), cell->Row())) __builtin_trap();
            if (grid.At(cell->Column(), cell->Row()).m_cell != cell) __builtin_trap();
            // A cell held in one column (split back, or never merged) asks
            // for its column's width, never for the width of a former span.
            if (entry.IsOrigin() && !entry.IsSet(CellFlags::eHMerged) && cell->HorizontalSpan() == 1 &&
                cell->Column() < table.ColumnSizes().size() &&
                !(cell->WidthSpec() == table.ColumnWidth(cell->Column())))
                __builtin_trap();
        }
    }
    for (UInt32 i = 0; i < table.NumRows(); ++i) {
        const SimpleTableRow* row = table.GetRow(i);
        if (!row || row->RowIndex() != i || row->GetParent() != static_cast<const iContentNodeBase*>(&table))
            __builtin_trap();
    }
}

SimpleTableRow* TableOpsRow(SimpleTable& table, std::uint8_t pick) {
    return table.NumRows() ? table.GetRow(pick % table.NumRows()) : nullptr;
}

SimpleTableCell* TableOpsCell(SimpleTable& table, std::uint8_t x, std::uint8_t y) {
    if (!table.NumColumns() || !table.NumRows()) return nullptr;
    return table.GetCell(x % table.NumColumns(), y % table.NumRows());
}

void TableOpsStep(SimpleTable& table, TableOpsScript& script, DocumentSection& section) {
    const std::uint8_t op = script.Byte() % 20;
    const std::uint8_t a = script.Byte();
    const std::uint8_t b = script.Byte();
    switch (op) {
        case 0: table.AddRow(ChildPosition::End()); break;
        case 1: table.AddRow(ChildPosition::At(a % 8)); break;
        case 2:
            if (SimpleTableRow* row = TableOpsRow(table, a)) row->AddCell(0, 0.0);
            break;
        case 3:
            if (SimpleTableRow* row = TableOpsRow(table, a)) row->AddHMergedCell(b % 5, 2, b);
            break;
        case 4:
            if (SimpleTableRow* row = TableOpsRow(table, a)) row->AddVMergedCell(1 + b % 3, b / 64, 0, 0.0);
            break;
        case 5:
            if (SimpleTableRow* row = TableOpsRow(table, a)) row->BeginVMergedCell(1 + b % 3, 0, 0.0);
            break;
        case 6:
            if (SimpleTableRow* row = TableOpsRow(table, a)) row->FinalizeVMergedCell(b % 8);
            break;
        case 7:
            if (SimpleTableRow* row = TableOpsRow(table, a)) row->InsertCell(ChildPosition::At(b % 6), 0, 0.0);
            break;
        case 8:
            if (SimpleTableRow* row = TableOpsRow(table, a)) {
                if (iContentElement* cell = row->Navigate(ChildPosition::At(b % 6))) row->RemoveChild(cell);
            }
            break;
        case 9:
            if (SimpleTableRow* row = TableOpsRow(table, a)) table.RemoveChild(row);
            break;
        case 10:
        case 11:
            if (SimpleTableCell* cell = TableOpsCell(table, a, b)) {
                const double span = script.Byte() % 5;
                cell->SetProperty(op == 10 ? Prop::HorizontalSpan : Prop::VerticalSpan, PropertyValue::Number(span), 0);
            }
            break;
        case 12:
            if (SimpleTableCell* cell = TableOpsCell(table, a, b)) {
                const std::uint8_t c = script.Byte();
                cell->MergeWithRange(TableRange2D(c % 6, 1 + c / 64, b % 6, 1 + (c >> 3) % 3), 0, 0.0);
            }
            break;
        case 13:
            if (SimpleTableRow* row = TableOpsRow(table, a)) row->CloneInto(table, 0, ChildPosition::At(b % 8));
            break;
        case 14: table.SetNumColumns(a % 9); break;
        case 15:
            if (b & 1) {
                // A row count announced ahead of the rows, as a stream gives it.
                const double rows = a % 9;
                table.SetProperty(Prop::NumRows, PropertyValue::Number(rows), 0);
            } else {
                table.SetNumRows(a % 9);
            }
            break;
        case 16: TableOpsCell(table, a, b); break;
        case 17:
            if (SimpleTableRow* row = TableOpsRow(table, a)) {
                if (b & 1) {
                    row->BeginHMergedCell(0, 0.0);
                } else {
                    row->ContinueHMergedCell();
                }
            }
            break;
        case 18:
            if (SimpleTableRow* row = TableOpsRow(table, a)) {
                const double columns = b % 10;
                row->SetProperty(Prop::NumColumns, PropertyValue::Number(columns), 0);
            }
            break;
        default: {
            // A whole copy must be sound on its own and outlive nothing.
            iContentNode* copy = table.CloneInto(section, a & CloneFlags::kNoChildren, ChildPosition::End());
            if (copy) {
                TableOpsCheck(static_cast<SimpleTable&>(*copy));
                section.RemoveChild(copy);
            }
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SimpleFlowDocument document;
    DocumentSection& section = document.CurrentSection();
    SimpleTable* table = section.AddChild<SimpleTable>(ChildPosition::End());
    if (!table) return 0;
    TableOpsScript script(data, size);
    for (std::size_t step = 0; step < kTableOpsMaxSteps && !script.AtEnd(); ++step) {
        try {
            TableOpsStep(*table, script, section);
        } catch (const Common::Exception&) {
            // A refused operation; the grid must still be sound.
        }
        TableOpsCheck(*table);
    }
    return 0;
}
