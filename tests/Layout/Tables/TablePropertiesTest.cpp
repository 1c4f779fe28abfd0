// The table's properties by id and their written form, width values, the
// copies of a table (clone, properties, format), ranges and the label.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Common/JsonSerializer.h"
#include "Common/WorkerVar.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/PropertyReader.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Tables/SimpleTable.h"
#include "Layout/Tables/SimpleTableCell.h"
#include "Layout/Tables/SimpleTableRow.h"

namespace kzr::Layout {
namespace {

std::string TableJson(const iConstElement& element, UInt32 flags) {
    JsonSerializer json(false, false, true);
    InliningTreeSerializer tree(json);
    element.WriteProperties(tree, flags | WriteFlags::kNoChildren);
    return json.GetJsonText().ToString();
}

// Cells reachable from the rows of a table.
std::set<const SimpleTableCell*> CellsOf(const SimpleTable& table) {
    std::set<const SimpleTableCell*> cells;
    for (const iContentElement* row = table.FirstChild(); row; row = row->NextElement()) {
        for (const iContentElement* cell = AsNode(row)->FirstChild(); cell; cell = cell->NextElement())
            if (cell->IsKind(TypeId::kTableCell)) cells.insert(static_cast<const SimpleTableCell*>(AsNode(cell)));
    }
    return cells;
}

class TablePropertiesTest : public ::testing::Test {
protected:
    void SetUp() override { table = NewTable(); }
    SimpleTable* NewTable() { return document.CurrentSection().AddChild<SimpleTable>(ChildPosition::End()); }
    void Fill(SimpleTable& t, UInt32 rows, UInt32 columns) {
        for (UInt32 y = 0; y < rows; ++y) {
            SimpleTableRow* row = t.AddRow(ChildPosition::End());
            for (UInt32 x = 0; x < columns; ++x) row->AddCell(0, 0.0);
        }
    }

    SimpleFlowDocument document;
    SimpleTable* table = nullptr;
};

TEST_F(TablePropertiesTest, CompactFormOfAFreshTable) {
    Fill(*table, 2, 2);
    const std::string written = TableJson(*table, 0);
    EXPECT_EQ(written.rfind(R"({"143":2,"142":2,"145":["auto","auto"],"146":[0,0],"3":{)", 0), 0u) << written;
    for (const char* absent : {"\"144\"", "\"63\"", "\"67\"", "\"33\""})
        EXPECT_EQ(written.find(absent), std::string::npos) << absent << " in " << written;
    // Every table has the paragraph style of its text from the start: it
    // follows the table style.
    EXPECT_NE(written.find("},\"136\":{"), std::string::npos) << written;
    table->SetParagraphStyle(nullptr);
    EXPECT_EQ(TableJson(*table, 0).find("\"136\""), std::string::npos);
    const StyleHandle text = document.StyleManager().NewParagraphStyle();
    table->SetParagraphStyle(text.ParagraphStyle());
    EXPECT_NE(TableJson(*table, 0).find("\"136\":{"), std::string::npos);

    // Without the grid sizes: no counts and no heights, the widths stay.
    const std::string format = TableJson(*table, 0x10);
    EXPECT_EQ(format.rfind(R"({"145":["auto","auto"],"3":{)", 0), 0u) << format;

    table->SetSpaceBefore(2);
    table->SetRightToLeft(true);
    table->SetPreferredWidth(1, 80);
    table->SetDefaultRowHeight(12);
    const std::string set = TableJson(*table, 0);
    EXPECT_NE(set.find(R"("144":"80%")"), std::string::npos) << set;
    EXPECT_NE(set.find(R"("146":[480,480])"), std::string::npos) << set;
    EXPECT_NE(set.find(R"("63":80)"), std::string::npos) << set;
    EXPECT_NE(set.find(R"("33":true)"), std::string::npos) << set;
}

// Width values: written and read back through ColumnWidths and PreferredWidth.
TEST_F(TablePropertiesTest, WidthValuesReadAndWritten) {
    Fill(*table, 1, 1);
    const double number_2880 = 2880;
    const double number_odd = 101;
    const bool flag = true;
    struct Case {
        PropertyValue value;
        Int32 kind;
        double points;
    };
    const Case cases[] = {
        {PropertyValue::String("auto"), 0, 0},
        {PropertyValue::String("Auto"), 1, 0},  // only the exact word is automatic
        {PropertyValue::String("50%"), 1, 50},
        {PropertyValue::String("12.5 percent"), 1, 12.5},
        {PropertyValue::String(" 5%"), 1, 0},
        {PropertyValue::Number(number_2880), 2, 72},
        {PropertyValue::Number(number_odd), 2, 2.525},
        {PropertyValue::Bool(flag), 2, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(table->SetProperty(Prop::ColumnWidths, c.value, 0));
        EXPECT_EQ(table->ColumnWidth(0).m_kind, c.kind) << c.value.AsString().ToString();
        EXPECT_DOUBLE_EQ(table->ColumnWidth(0).m_value, c.points) << c.value.AsString().ToString();
        ASSERT_TRUE(table->SetProperty(Prop::PreferredWidth, c.value, 0));
        EXPECT_EQ(table->PreferredWidth(), table->ColumnWidth(0));
    }
    // Written and read again, each form comes back.
    const TableWidthSpec forms[] = {{1, 50}, {2, 72}, {0, 0}, {1, 33.25}};
    for (const TableWidthSpec& form : forms) {
        table->SetColumnWidth(0, form.m_kind, form.m_value);
        JsonSerializer json(false, false, true);
        InliningTreeSerializer tree(json);
        table->WriteProperties(tree, WriteFlags::kNoChildren);
        const WorkerVar written = WorkerVar::FromJson(json.GetJsonText());
        const WorkerVar element = written.GetByKey(StringRef("145")).At(0);
        table->SetColumnWidth(0, 0, 0);
        if (element.IsString()) {
            const std::string text = element.AsStdString();
            table->SetProperty(Prop::ColumnWidths, PropertyValue::String(text), 0);
        } else {
            const double number = element.AsDouble();
            table->SetProperty(Prop::ColumnWidths, PropertyValue::Number(number), 0);
        }
        EXPECT_EQ(table->ColumnWidth(0), form) << form.m_kind << " " << form.m_value;
    }
    try {
        table->SetProperty(Prop::ColumnWidths, PropertyValue::String("auto"), 3);
        ADD_FAILURE() << "column 3 of 1 accepted";
    } catch (const LayoutAssertException& e) {
        EXPECT_STREQ(e.GetMessage(), "Cannot set column width Outside of range");
    }
}

TEST_F(TablePropertiesTest, PropertiesById) {
    Fill(*table, 2, 1);
    const double before = 80;
    ASSERT_TRUE(table->SetProperty(Prop::SpaceBefore, PropertyValue::Number(before), 0));
    EXPECT_DOUBLE_EQ(table->SpaceBefore(), 2);
    ASSERT_TRUE(table->SetProperty(Prop::SpaceAfter, PropertyValue::String("9"), 0));
    EXPECT_DOUBLE_EQ(table->SpaceAfter(), 0);
    const bool yes = true;
    ASSERT_TRUE(table->SetProperty(Prop::RightToLeft, PropertyValue::Bool(yes), 0));
    EXPECT_TRUE(table->RightToLeft());
    const double rows = 40;
    ASSERT_TRUE(table->SetProperty(Prop::NumRows, PropertyValue::Number(rows), 0));
    EXPECT_EQ(table->NumRows(), 2u);
    const double columns = 3;
    ASSERT_TRUE(table->SetProperty(Prop::NumColumns, PropertyValue::Number(columns), 0));
    EXPECT_EQ(table->NumColumns(), 3u);
    const double huge = 1e9;
    EXPECT_THROW(table->SetProperty(Prop::NumColumns, PropertyValue::Number(huge), 0), LayoutAssertException);
    EXPECT_EQ(table->NumColumns(), 3u);
    // A height goes to the row of the index; rows that do not exist take none.
    const double height = 400;
    ASSERT_TRUE(table->SetProperty(Prop::RowHeights, PropertyValue::Number(height), 1));
    EXPECT_DOUBLE_EQ(table->GetRow(1)->Height(), 10);
    ASSERT_TRUE(table->SetProperty(Prop::RowHeights, PropertyValue::Number(height), 7));
    ASSERT_TRUE(table->SetProperty(Prop::RowHeights, PropertyValue::Number(height), -1));
    EXPECT_EQ(table->RowSizes().size(), 2u);
    // Sub-objects.
    EXPECT_EQ(table->GetPropertyTarget(Prop::Style), static_cast<iSettableProperties*>(&table->TableStyle()));
    EXPECT_NE(table->GetPropertyTarget(Prop::Borders), nullptr);
    EXPECT_NE(table->TableStyle().GetBorders(), nullptr);
    ASSERT_NE(table->ParagraphStyle(), nullptr);
    EXPECT_EQ(table->GetPropertyTarget(Prop::ParagraphStyle),
              static_cast<const iSettableProperties*>(table->ParagraphStyle()));
    // Each table's own: another table's does not change with it.
    EXPECT_NE(NewTable()->ParagraphStyle(), table->ParagraphStyle());
}

TEST_F(TablePropertiesTest, CloneWithoutRowsKeepsTheFormat) {
    Fill(*table, 2, 3);
    table->SetColumnWidth(1, 2, 36);
    table->TableStyle().SetCellSpacing(3);
    table->AddRangeStyle(0, 0, 2, 1).SetIndent(4);
    auto* clone = static_cast<SimpleTable*>(
        table->CloneInto(document.CurrentSection(), CloneFlags::kNoChildren, ChildPosition::End()));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->NumColumns(), 3u);
    EXPECT_EQ(clone->NumRows(), 0u);
    EXPECT_EQ(clone->CellArray().NumRows(), 0u);
    EXPECT_EQ(clone->FirstChild(), nullptr);
    EXPECT_EQ(clone->ColumnWidth(1), (TableWidthSpec{2, 36}));
    EXPECT_DOUBLE_EQ(clone->TableStyle().GetCellSpacing(), 3);
    ASSERT_EQ(clone->NumRangeStyles(), 1u);
    TableRange2D range;
    const SimpleTableStyle* style = nullptr;
    ASSERT_TRUE(clone->GetRangeStyle(0, range, &style));
    EXPECT_EQ(range, TableRange2D(0, 2, 0, 1));
    EXPECT_DOUBLE_EQ(style->GetIndent(), 4);
    EXPECT_EQ(&clone->BoxBorderStore(), &table->BoxBorderStore());
}

// A whole clone holds its own cells only: every entry is bound to a clone or
// to the clone's default cell, merges included, so the source may go.
TEST_F(TablePropertiesTest, CloneBindsEveryEntryToItsOwnCells) {
    Fill(*table, 3, 3);
    table->SetNumColumns(4);  // placeholders in the new column
    ASSERT_NE(table->GetCell(0, 0)->MergeWithRange(TableRange2D(0, 2, 0, 2), 0, 0.0), nullptr);
    table->GetRow(1)->SetHeight(8);
    table->GetRow(2)->Style().SetCellSpacing(5);
    table->SetTableFlag(true);
    SimpleTable* clone = static_cast<SimpleTable*>(
        table->CloneInto(document.CurrentSection(), 0, ChildPosition::End()));
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(clone->NumRows(), 3u);
    const std::set<const SimpleTableCell*> own = CellsOf(*clone);
    const std::set<const SimpleTableCell*> theirs = CellsOf(*table);
    const TableCellGrid& grid = clone->CellArray();
    for (UInt32 y = 0; y < grid.NumRows(); ++y) {
        for (UInt32 x = 0; x < grid.NumColumns(); ++x) {
            const TableCellEntry& entry = grid.At(x, y);
            if (entry.IsEmpty()) continue;
            EXPECT_EQ(theirs.count(entry.m_cell), 0u) << x << "," << y;
            EXPECT_TRUE(own.count(entry.m_cell) || clone->IsDefaultCell(entry.m_cell)) << x << "," << y;
        }
    }
    EXPECT_EQ(grid.At(0, 0).m_status, table->CellArray().At(0, 0).m_status);
    EXPECT_EQ(clone->FindCell(1, 1), clone->FindCell(0, 0));
    EXPECT_TRUE(clone->IsDefaultCell(clone->FindCell(3, 2)));
    for (UInt32 y = 0; y < 3; ++y) EXPECT_EQ(clone->GetRow(y)->RowIndex(), y);

    table->GetParent()->RemoveChild(table);
    table = nullptr;
    EXPECT_EQ(clone->FindCell(0, 0)->GetRange2D(), TableRange2D(0, 2, 0, 2));
    EXPECT_DOUBLE_EQ(clone->GetRow(1)->Height(), 8);
    EXPECT_DOUBLE_EQ(clone->GetRow(2)->Style().GetCellSpacing(), 5);
    EXPECT_TRUE(clone->TableFlag());
    EXPECT_EQ(clone->GetCell(3, 2)->Row(), 2u);
}

TEST_F(TablePropertiesTest, CopyFormatTakesTheRowCount) {
    Fill(*table, 3, 2);
    table->SetDefaultColumnWidth(20);
    table->SetAutoLayout(true);
    SimpleTable* other = NewTable();
    other->CopyFormat(*table);
    EXPECT_EQ(other->NumRows(), 3u);
    EXPECT_EQ(other->NumColumns(), 2u);
    EXPECT_DOUBLE_EQ(other->DefaultColumnWidth(), 20);
    EXPECT_TRUE(other->AutoLayout());
    EXPECT_TRUE(other->IsDefaultCell(other->FindCell(1, 2)));
}

// A table written with its rows and cells reads back the same: merges in
// both directions, heights, widths and flags, whatever order the stream
// gives rows and spans in.
TEST_F(TablePropertiesTest, WrittenTableReadsBackTheSame) {
    Fill(*table, 3, 3);
    ASSERT_NE(table->GetCell(0, 0)->MergeWithRange(TableRange2D(0, 2, 0, 1), 0, 0.0), nullptr);
    ASSERT_NE(table->GetCell(2, 0)->MergeWithRange(TableRange2D(2, 1, 0, 3), 0, 0.0), nullptr);
    table->GetRow(1)->SetHeight(9);
    table->GetRow(2)->SetRowFlag(RowFlag::kHeaderRow);
    table->SetColumnWidth(1, 1, 50);
    table->SetSpaceAfter(3);
    table->GetCell(1, 2)->SetSpacer(true);
    const StyleHandle text = document.StyleManager().NewParagraphStyle();
    text.ParagraphStyle()->SetSpaceAfter(6);
    table->SetParagraphStyle(text.ParagraphStyle());
    auto written = [](const SimpleTable& t) {
        JsonSerializer json(false, false, true);
        InliningTreeSerializer tree(json);
        t.WriteProperties(tree, 0);
        return json.GetJsonText().ToString();
    };
    const std::string first = written(*table);
    SimpleGroup* into = document.CurrentSection().AddGroup(ChildPosition::End());
    ASSERT_NE(into, nullptr);
    const std::string stream = "{\"5\":[{\"1\":16," + first.substr(1) + "]}";
    ReadJsonProperties(stream, *into, into);
    ASSERT_NE(into->FirstChild(), nullptr);
    ASSERT_TRUE(into->FirstChild()->IsKind(TypeId::kTable));
    const auto& read = static_cast<const SimpleTable&>(*AsNode(into->FirstChild()));
    EXPECT_EQ(read.NumRows(), 3u);
    EXPECT_EQ(read.FindCell(0, 0)->GetRange2D(), TableRange2D(0, 2, 0, 1));
    EXPECT_EQ(read.FindCell(2, 2)->GetRange2D(), TableRange2D(2, 1, 0, 3));
    EXPECT_EQ(read.CellArray().NumRows(), table->CellArray().NumRows());
    ASSERT_NE(read.ParagraphStyle(), nullptr);
    EXPECT_DOUBLE_EQ(read.ParagraphStyle()->GetSpaceAfter(), 6);
    // Everything but the table style, whose reader marks the sides of an
    // empty border set as set, is written again byte for byte.
    const std::string again = written(read);
    auto before_style = [](const std::string& text) { return text.substr(0, text.find("\"3\":{")); };
    auto from_rows = [](const std::string& text) { return text.substr(text.find(",\"5\":[")); };
    EXPECT_EQ(before_style(again), before_style(first));
    EXPECT_EQ(from_rows(again), from_rows(first));
}

// A stream reads a cell before the rows below it: a vertical span read
// there still holds without a row count, so the cells of the covered rows
// land beside it; a span longer than the rows read ends at the last row.
TEST_F(TablePropertiesTest, VerticalSpansReadBeforeTheirRows) {
    struct Case {
        const char* name;
        UInt32 columns;
        const char* first_cell;  // the properties of the first cell of row 0
        UInt32 rows;             // rows in the stream, each after the first with one cell
        TableRange2D range;      // of the first cell once read
        UInt32 lower_column;     // where the one cell of row 1 lands
    };
    const Case cases[] = {
        {"span of two, no row count", 2, R"("155":2)", 2, TableRange2D(0, 1, 0, 2), 1},
        {"both directions", 3, R"("154":2,"155":2)", 2, TableRange2D(0, 2, 0, 2), 2},
        {"longer than the rows read", 2, R"("155":3)", 2, TableRange2D(0, 1, 0, 2), 1},
        {"beyond the grid limit", 2, R"("155":1e12)", 3, TableRange2D(0, 1, 0, 3), 1},
        {"only one row", 2, R"("155":4)", 1, TableRange2D(0, 1, 0, 1), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string stream = "{\"5\":[{\"1\":16,\"143\":" + std::to_string(c.columns) + ",\"5\":[";
        stream += "{\"1\":17,\"5\":[{\"1\":15," + std::string(c.first_cell) + "},{\"1\":15}]}";
        for (UInt32 y = 1; y < c.rows; ++y) stream += ",{\"1\":17,\"5\":[{\"1\":15}]}";
        stream += "]}]}";
        SimpleGroup* into = document.CurrentSection().AddGroup(ChildPosition::End());
        ASSERT_NE(into, nullptr);
        ReadJsonProperties(stream, *into, into);
        ASSERT_NE(into->FirstChild(), nullptr);
        const auto& read = static_cast<const SimpleTable&>(*AsNode(into->FirstChild()));
        ASSERT_EQ(read.NumRows(), c.rows);
        // A stream without a paragraph style leaves the table its own.
        EXPECT_NE(read.ParagraphStyle(), nullptr);
        const SimpleTableCell* first = read.FindCell(0, 0);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->GetRange2D(), c.range);
        if (c.rows > 1) {
            const iContentElement* lower = AsNode(read.GetRow(1))->FirstChild();
            ASSERT_TRUE(lower && lower->IsKind(TypeId::kTableCell));
            EXPECT_EQ(static_cast<const SimpleTableCell*>(AsNode(lower))->Column(), c.lower_column);
        }
        // No cell keeps grid rows below the last row.
        const TableCellGrid& grid = read.CellArray();
        for (UInt32 y = read.NumRows(); y < grid.NumRows(); ++y) {
            for (UInt32 x = 0; x < grid.NumColumns(); ++x) {
                const SimpleTableCell* cell = grid.At(x, y).m_cell;
                EXPECT_TRUE(!cell || read.IsDefaultCell(cell)) << x << "," << y;
            }
        }
        // The span is written, and reads back the same.
        JsonSerializer json(false, false, true);
        InliningTreeSerializer tree(json);
        read.WriteProperties(tree, 0);
        const std::string written = json.GetJsonText().ToString();
        EXPECT_EQ(written.find("\"155\":") != std::string::npos, c.range.Y().Size() > 1) << written;
    }
}

TEST_F(TablePropertiesTest, RangesAndLabel) {
    EXPECT_EQ(TableRange2D(1, 2, 3, 4), TableRange2D(1, 2, 3, 4));
    EXPECT_NE(TableRange2D(1, 2, 3, 4), TableRange2D(1, 2, 3, 5));
    JsonSerializer json(false, false, true);
    TableRange2D(1, 2, 3, 4).Serialize(json);
    EXPECT_EQ(json.GetJsonText().ToString(),
              R"({"Type":"TableRange2D","X":{"Type":"TableRange","Index":1,"Size":2},)"
              R"("Y":{"Type":"TableRange","Index":3,"Size":4}})");
    EXPECT_EQ(table->DebugLabel(), "<<Table::" + std::to_string(table->Id()) + ">>");
}

}  // namespace
}  // namespace kzr::Layout
