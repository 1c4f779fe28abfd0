// Table template directives: "table_cells" fills rows from the template
// cell on, "insert_rows" checks all its data before the table changes, and
// an empty one takes the template row out of the grid and hides it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/JsonSerializer.h"
#include "Common/WorkerVar.h"
#include "Layout/Markup/SimpleTemplateNode.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/PropertyReader.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Tables/SimpleTable.h"
#include "Layout/Tables/SimpleTableCell.h"
#include "Layout/Tables/SimpleTableRow.h"

namespace kzr::Layout {
namespace {

// A table of columns x rows cells, each holding an empty group; the cell at
// (x, y) of the directive holds a paragraph with the template node instead.
struct TableScene {
    TableScene(UInt32 columns, UInt32 rows, UInt32 x, UInt32 y) {
        m_table = m_document.CurrentSection().AddTable(ChildPosition::End());
        m_table->SetNumColumns(columns);
        m_table->SetNumRows(rows);
        for (UInt32 r = 0; r < rows; ++r) {
            for (UInt32 c = 0; c < columns; ++c) {
                SimpleTableCell* cell = m_table->GetRow(r)->AddChild<SimpleTableCell>(ChildPosition::End());
                m_table->ReplaceCell(cell, c, r);
                if (c == x && r == y) {
                    SimpleParagraph* paragraph = cell->AddParagraph(ChildPosition::End());
                    m_node = paragraph->AddChild<SimpleTemplateNode>(ChildPosition::End());
                    m_node->AddChild<SimpleTextRun>(ChildPosition::End(), paragraph->GetStyleManager().NewTextStyle(),
                                                    StringRef("placeholder"));
                } else {
                    cell->AddGroup(ChildPosition::End());
                }
            }
        }
    }

    void Fill(const char* json) {
        m_context.m_path = TemplatePathTo(*m_node);
        m_node->Fill(WorkerVar::FromJson(StringRef(json)), m_context);
    }
    std::string FillError(const char* json) {
        try {
            Fill(json);
        } catch (const TemplateException& e) {
            return e.GetMessage();
        }
        return "(no error)";
    }

    // The text a cell shows through its template node: "-" for none, "~"
    // for a hidden one.
    std::string Text(UInt32 x, UInt32 y, const SimpleTable* table = nullptr) const {
        const iContentNode* node = (table ? table : m_table)->CellArray().At(x, y).m_cell;
        for (UInt32 depth = 0; node && !node->IsKind(TypeId::kTemplateNode) && depth < 8; ++depth) {
            const iContentElement* child = node->LastChild();
            node = AsNode(child);
        }
        if (!node) return "-";
        if (node->GetFlags() & TemplateFlags::kHidden) return "~";
        const iContentElement* run = node->FirstChild();
        return run && run->IsKind(TypeId::kTextRun) ? static_cast<const SimpleTextRun*>(run)->GetText().ToString()
                                                    : "-";
    }
    std::string Texts(const SimpleTable* table = nullptr) const {
        const SimpleTable& t = table ? *table : *m_table;
        std::string out;
        for (UInt32 y = 0; y < t.NumRows(); ++y) {
            if (y) out += "/";
            for (UInt32 x = 0; x < t.NumColumns(); ++x) out += (x ? "," : "") + Text(x, y, &t);
        }
        return out;
    }
    std::vector<UInt32> Grid(const SimpleTable* table = nullptr) const {
        const SimpleTable& t = table ? *table : *m_table;
        std::vector<UInt32> out;
        const TableCellGrid& grid = t.CellArray();
        for (UInt32 y = 0; y < t.NumRows() && y < grid.NumRows(); ++y)
            for (UInt32 x = 0; x < grid.NumColumns(); ++x) out.push_back(grid.At(x, y).m_status);
        return out;
    }

    SimpleFlowDocument m_document;
    SimpleTable* m_table = nullptr;
    SimpleTemplateNode* m_node = nullptr;
    TemplateFillContext m_context;
};

TEST(TableTemplating, TableCellsFillRowsFromTheTemplateCellOn) {
    struct Case {
        UInt32 x, y;
        const char* data;
        const char* texts;
    } cases[] = {
        {0, 0, R"({"table_cells": [["a", "b", "c"], ["d"]]})", "a,b,c/d,~,~/-,-,-"},
        {1, 0, R"({"table_cells": [["a", "b"]]})", "-,a,b/-,-,-/-,-,-"},
        {1, 1, R"({"table_cells": [["x"], ["y", {"text": "z"}]]})", "-,-,-/-,x,~/-,y,z"},
        {0, 0, R"({"table_cells": []})", "placeholder,-,-/-,-,-/-,-,-"},
        {0, 0, R"({"table_cells": [[null, {"text_lines": ["1", "2"]}]]})", "~,1\n2,~/-,-,-/-,-,-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        TableScene scene(3, 3, c.x, c.y);
        scene.Fill(c.data);
        EXPECT_EQ(scene.Texts(), c.texts);
    }
}

TEST(TableTemplating, TableCellsStopAtTheFirstBadRow) {
    struct Case {
        const char* data;
        const char* message;
        const char* texts;  // what stays filled
    } cases[] = {
        {R"({"table_cells": [["a"], "b"]})",
         "Template error: Table cells directive input data must be a two-dimensional array", "a,~/-,-"},
        {R"({"table_cells": [["a"], ["b", "c", "d"]]})",
         "Template error: Not enough table columns (2 available) to display autofill row content (3 required)",
         "a,~/-,-"},
        {R"({"table_cells": [["a"], ["b"], ["c"]]})",
         "Template error: Table cells directive input has more rows (3) than the table from the template cell on (2)",
         "a,~/b,~"},
        {R"({"table_cells": [[7]]})",
         "Template error: Text replacement value must be a string in the input JSON. Tag: ''.", "placeholder,-/-,-"},
        {R"({"table_cells": "x"})", "Template error: Table cell directive input must be two-dimensional array",
         "placeholder,-/-,-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        TableScene scene(2, 2, 0, 0);
        EXPECT_EQ(scene.FillError(c.data), c.message);
        EXPECT_EQ(scene.Texts(), c.texts);
    }
    // From the second column on, two columns are left for three values.
    TableScene inner(3, 2, 1, 0);
    EXPECT_EQ(inner.FillError(R"({"table_cells": [["a", "b", "c"]]})"),
              "Template error: Not enough table columns (2 available) to display autofill row content (3 required)");
    EXPECT_EQ(inner.Texts(), "-,placeholder,-/-,-,-");
}

TEST(TableTemplating, DirectivesNeedATableCell) {
    TableScene scene(2, 2, 1, 0);
    EXPECT_EQ(scene.FillError(R"({"insert_rows": [["a"]]})"), "Template error: Use the first column to insert rows");
    EXPECT_EQ(scene.FillError(R"({"insert_rows": {}})"),
              "Template error: Insert rows directive input must be two-dimensional array");
    // A row a template inserted takes no second directive.
    TableScene inserted(2, 2, 0, 1);
    inserted.m_table->GetRow(1)->SetFlags(TemplateFlags::kTemplateInserted);
    EXPECT_EQ(inserted.FillError(R"({"insert_rows": [["a"]]})"),
              "Template error: Can have only a single insert row directive per cell");
    // Outside any table.
    TableScene outside(1, 1, 0, 0);
    SimpleParagraph& paragraph = outside.m_document.AddParagraph();
    outside.m_node = paragraph.AddChild<SimpleTemplateNode>(ChildPosition::End());
    EXPECT_EQ(outside.FillError(R"({"table_cells": [["a"]]})"),
              "Template error: Table cell directive outside of predefined table cell");
    EXPECT_EQ(outside.FillError(R"({"insert_rows": [["a"]]})"),
              "Template error: Insert rows directive outside of predefined table cell");
}

// Every value of the data is checked before the table changes: a bad one
// leaves no half-made rows behind.
TEST(TableTemplating, InsertRowsChecksAllDataFirst) {
    struct Case {
        const char* data;
        const char* message;
    } cases[] = {
        {R"([["a", "b"], "c"])", "Template error: Insert rows directive input must be two-dimensional array"},
        {R"([["a", {"col_span": 0}]])", "Template error: Provided col_span 0 must be positive"},
        {R"([["a"], [{"col_span": -1}]])", "Template error: Provided col_span -1 must be positive"},
        {R"([[{"col_span": 2.5}]])", "Template error: The provided col_span is not an integer: "},
        {R"([[{"col_span": "2x"}]])", "Template error: The provided col_span is not an integer: 2x"},
        // A span in a string is one whole signed 32-bit number.
        {R"([[{"col_span": " 1"}]])", "Template error: The provided col_span is not an integer:  1"},
        {R"([[{"col_span": "+"}]])", "Template error: The provided col_span is not an integer: +"},
        {R"([[{"row_span": "2147483648"}]])", "Template error: The provided row_span is not an integer: 2147483648"},
        {R"([[{"row_span": "-2147483647"}]])", "Template error: Provided row_span -2147483647 must be positive"},
        {R"([[{"row_span": "0"}]])", "Template error: Provided row_span 0 must be positive"},
        {R"([[{"row_span": true}]])", "Template error: The provided row_span is not an integer: "},
        {R"([["a", {"col_span": 2}]])",
         "Template error: The cell in column 1 has col_span 2 which causes the inserted row to overflow the table "
         "width 2"},
        {R"([["a"], [{"row_span": 2}]])",
         "Template error: The cell in inserted row 1 has row_span 2 which causes the cell to overflow the 2 inserted "
         "rows"},
        {R"([["a", "b", "c"]])",
         "Template error: Not enough table columns (2 available) to display autofill row content (3 required)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        TableScene scene(2, 3, 0, 1);
        const std::vector<UInt32> grid = scene.Grid();
        const std::string texts = scene.Texts();
        EXPECT_EQ(scene.FillError((std::string(R"({"insert_rows": )") + c.data + "}").c_str()), c.message);
        EXPECT_EQ(scene.m_table->NumRows(), 3u);
        EXPECT_EQ(scene.Grid(), grid);
        EXPECT_EQ(scene.Texts(), texts);
        EXPECT_FALSE(scene.m_table->GetRow(1)->GetFlags() & TemplateFlags::kHidden);
        EXPECT_EQ(scene.m_table->GetRow(1)->CountChildren(true, nullptr), 2u);
    }
    // A template row that holds a vertically merged cell.
    TableScene merged(2, 3, 0, 1);
    merged.m_table->MergeCellsSkipChecks(merged.m_table->CellArray().At(1, 1).m_cell, TableAxisRange{1, 1},
                                         TableAxisRange{1, 2}, TableWidthSpec::eAuto, 0.0);
    const std::vector<UInt32> grid = merged.Grid();
    EXPECT_EQ(merged.FillError(R"({"insert_rows": [["a", "b"]]})"),
              "Template error: The template row for insert_rows cannot contain any vertically-merged cells.");
    EXPECT_EQ(merged.Grid(), grid);
}

TEST(TableTemplating, InsertRowsMakesOneRowPerDataRowAfterTheHiddenTemplate) {
    TableScene scene(2, 3, 0, 1);
    SimpleTableRow* template_row = scene.m_table->GetRow(1);
    SimpleTableRow* last = scene.m_table->GetRow(2);
    scene.m_table->RowSizes()[1] = 480;
    scene.Fill(R"({"insert_rows": [["a", "b"], ["c", {"text": "d", "col_span": "1"}], ["e"]]})");
    ASSERT_EQ(scene.m_table->NumRows(), 5u);
    EXPECT_EQ(scene.Texts(), "-,-/a,b/c,d/e,~/-,-");
    EXPECT_TRUE(template_row->GetFlags() & TemplateFlags::kHidden);
    const iContentElement* child = template_row->NextElement();
    for (UInt32 k = 0; k < 3; ++k, child = child->NextElement()) {
        SCOPED_TRACE(k);
        const SimpleTableRow* row = scene.m_table->GetRow(1 + k);
        EXPECT_EQ(child, row);  // right after the template row, in order
        EXPECT_TRUE(row->GetFlags() & TemplateFlags::kTemplateInserted);
        EXPECT_FALSE(row->GetFlags() & TemplateFlags::kHidden);
        EXPECT_EQ(row->RowIndex(), 1 + k);
        EXPECT_EQ(scene.m_table->RowSizes()[1 + k], 480);
    }
    EXPECT_EQ(child, last);
    EXPECT_EQ(last->RowIndex(), 4u);
    // The fill's cursor ends in the last inserted row: the walk goes on with
    // the row after them, not inside the copies again.
    const TemplatePath& path = scene.m_context.m_path;
    EXPECT_NE(std::find(path.begin(), path.end(), scene.m_table->GetRow(3)), path.end());
    TemplatePath next = path;
    while (AdvanceTemplatePath(next, nullptr, nullptr) &&
           std::find(next.begin(), next.end(), scene.m_table->GetRow(3)) != next.end()) {
    }
    EXPECT_EQ(next.back(), last);
}

TEST(TableTemplating, InsertedRowsTakeSpansFromTheDataAndTheTemplate) {
    // A row span covers the cell below; the next row's walk skips it.
    TableScene rows(2, 1, 0, 0);
    rows.Fill(R"({"insert_rows": [[{"text": "a", "row_span": 2}, "b"], ["c"]]})");
    ASSERT_EQ(rows.m_table->NumRows(), 2u);
    EXPECT_EQ(rows.Texts(), "a,b/a,c");
    EXPECT_TRUE(rows.m_table->CellArray().At(0, 1).IsSet(CellFlags::eVMerged));

    // Without "col_span", a cell spans what its template cell spans.
    TableScene wide(3, 1, 0, 0);
    wide.m_table->MergeCellsSkipChecks(wide.m_table->CellArray().At(0, 0).m_cell, TableAxisRange{0, 2},
                                       TableAxisRange{0, 1}, TableWidthSpec::eAuto, 0.0);
    wide.Fill(R"({"insert_rows": [["x", "y"], ["z"]]})");
    ASSERT_EQ(wide.m_table->NumRows(), 2u);
    EXPECT_EQ(wide.Texts(), "x,x,y/z,z,~");
}

// A cell's columns, from the data or from its template cell, must all be free
// of cells spanning rows from an earlier inserted row: a merge over one would
// delete that cell and leave a hole in the grid.
TEST(TableTemplating, InsertedSpansStayClearOfCellsSpanningFromAbove) {
    struct Case {
        bool wide_template;  // template cells (0, 0) merged over two columns
        const char* data;
        const char* outcome;  // the error, or the texts of the filled table
    } cases[] = {
        {false, R"([["a", {"text": "B", "row_span": 2}, "c"], [{"text": "w", "col_span": 3}]])",
         "Template error: The cell in column 0 has col_span 3 which overlaps the cell spanning rows into column 1 of "
         "inserted row 1"},
        {false, R"([["a", "b", {"text": "C", "row_span": 2}], ["x", {"text": "w", "col_span": 2}]])",
         "Template error: The cell in column 1 has col_span 2 which overlaps the cell spanning rows into column 2 of "
         "inserted row 1"},
        {false, R"([["a", {"text": "B", "row_span": 3}, "c"], ["d"], [{"text": "w", "col_span": 2}]])",
         "Template error: The cell in column 0 has col_span 2 which overlaps the cell spanning rows into column 1 of "
         "inserted row 2"},
        // The span a data row leaves out comes from the template cell.
        {true, R"([[{"text": "a", "col_span": 1}, {"text": "B", "row_span": 2}], ["z"]])",
         "Template error: The cell in column 0 has col_span 2 which overlaps the cell spanning rows into column 1 of "
         "inserted row 1"},
        // Spans that end just before, or start just after, a covered column.
        {false, R"([["a", "b", {"text": "C", "row_span": 2}], [{"text": "w", "col_span": 2}]])", "a,b,C/w,w,C"},
        {false, R"([[{"text": "A", "row_span": 2}, "b", "c"], [{"text": "w", "col_span": 2}]])", "A,b,c/A,w,w"},
        {true, R"([[{"text": "a", "col_span": 1}, {"text": "B", "row_span": 2}], [{"text": "z", "col_span": 1}]])",
         "a,B,B/z,B,B"},
        // Spans narrower than the template's use up its cells before the
        // last column: the rest holds placeholders, as a table's new row.
        {true, R"([[{"text": "a", "col_span": 1}, {"text": "b", "col_span": 1}]])", "a,b,-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        TableScene scene(3, 1, 0, 0);
        if (c.wide_template)
            scene.m_table->MergeCellsSkipChecks(scene.m_table->CellArray().At(0, 0).m_cell, TableAxisRange{0, 2},
                                                TableAxisRange{0, 1}, TableWidthSpec::eAuto, 0.0);
        const std::vector<UInt32> grid = scene.Grid();
        const std::string texts = scene.Texts();
        const std::string error = scene.FillError((std::string(R"({"insert_rows": )") + c.data + "}").c_str());
        if (error != "(no error)") {
            EXPECT_EQ(error, c.outcome);
            EXPECT_EQ(scene.m_table->NumRows(), 1u);
            EXPECT_EQ(scene.Grid(), grid);
            EXPECT_EQ(scene.Texts(), texts);
            EXPECT_FALSE(scene.m_table->GetRow(0)->GetFlags() & TemplateFlags::kHidden);
            continue;
        }
        EXPECT_EQ(scene.Texts(), c.outcome);
        // No hole: every entry names a cell of its row or one spanning into it.
        for (UInt32 y = 0; y < scene.m_table->NumRows(); ++y)
            for (UInt32 x = 0; x < 3; ++x) EXPECT_TRUE(scene.m_table->CellArray().At(x, y).m_cell) << x << "," << y;
    }
}

TEST(TableTemplating, InsertedRowsKeepOnlyPlacedCellsAndDrawableText) {
    // "col_span" takes the width before the template's cells run out: the
    // copy of the second cell has no place in the grid and leaves the row.
    TableScene scene(2, 1, 0, 0);
    ASSERT_FALSE(scene.m_node->GetTemplateTextStyle());  // as a node read from properties
    scene.Fill(R"({"insert_rows": [[{"text": "wide", "col_span": 2}], ["c", "d"]]})");
    ASSERT_EQ(scene.m_table->NumRows(), 2u);
    EXPECT_EQ(scene.Texts(), "wide,wide/c,d");
    const UInt32 cells_expected[] = {1, 2};
    for (UInt32 y = 0; y < 2; ++y) {
        SCOPED_TRACE(y);
        UInt32 cells = 0;
        iContentNode* row = scene.m_table->GetRow(y);
        for (iContentElement* child = row->FirstChild(); child; child = child->Next()) {
            if (!child->IsKind(TypeId::kTableCell)) continue;
            ++cells;
            EXPECT_TRUE(static_cast<const SimpleTableCell*>(AsNode(child))->InGrid());
        }
        EXPECT_EQ(cells, cells_expected[y]);
    }
    // A cell without a template node gets one; its text needs a text style
    // though the directive has none, or it is not drawn.
    const iContentNode* node = scene.m_table->CellArray().At(1, 1).m_cell;
    while (node && !node->IsKind(TypeId::kTemplateNode)) node = AsNode(node->LastChild());
    ASSERT_TRUE(node && node->FirstChild() && node->FirstChild()->IsKind(TypeId::kTextRun));
    EXPECT_TRUE(static_cast<const SimpleTextRun*>(node->FirstChild())->GetTextStyle());
}

// A value the fill refuses comes after every inserted row has its cells:
// the rows not reached keep the template's text, and the grid has no hole
// (an inserted row below the failing one once had no cell at all).
TEST(TableTemplating, AValueTheFillRefusesLeavesEveryInsertedRowWhole) {
    TableScene scene(3, 3, 0, 1);
    const std::string error =
        scene.FillError(R"({"insert_rows": [["a", "b", {"pan": 2}], ["x", {"text": "w", "col_span": 2}]]})");
    EXPECT_NE(error.find("Text replacement value must be a string"), std::string::npos) << error;
    ASSERT_EQ(scene.m_table->NumRows(), 4u);
    EXPECT_EQ(scene.Texts(), "-,-,-/a,b,-/placeholder,-,-/-,-,-");
    for (UInt32 y = 0; y < 4; ++y) {
        for (UInt32 x = 0; x < 3; ++x) EXPECT_TRUE(scene.m_table->CellArray().At(x, y).m_cell) << x << "," << y;
        for (iContentElement* child = scene.m_table->GetRow(y)->FirstChild(); child; child = child->Next())
            if (child->IsKind(TypeId::kTableCell))
                EXPECT_TRUE(static_cast<const SimpleTableCell*>(AsNode(child))->InGrid()) << y;
    }
    EXPECT_TRUE(scene.m_table->CellArray().At(2, 2).IsSet(CellFlags::eHMerged));
}

TEST(TableTemplating, EmptyInsertRowsHidesTheTemplateRow) {
    TableScene scene(2, 3, 0, 1);
    SimpleTableRow* template_row = scene.m_table->GetRow(1);
    SimpleTableRow* last = scene.m_table->GetRow(2);
    scene.Fill(R"({"insert_rows": []})");
    EXPECT_EQ(scene.m_table->NumRows(), 2u);
    EXPECT_EQ(scene.m_table->GetRow(1), last);
    EXPECT_EQ(last->RowIndex(), 1u);
    // Still a child of the table, but hidden: it shows nothing.
    EXPECT_EQ(template_row->GetParent(), static_cast<iContentNodeBase*>(scene.m_table));
    EXPECT_TRUE(template_row->GetFlags() & TemplateFlags::kHidden);
}


// A filled table written out and read back is the table that was filled:
// the hidden template row stays out of the grid instead of taking the index
// of the first row made from it.
TEST(TableTemplating, AFilledTableReadsBackAsFilled) {
    const char* const cases[] = {
        R"({"insert_rows": [["a", "b"], [{"text": "c", "col_span": 2}], ["e", "f"]]})",
        R"({"insert_rows": [[{"text": "a", "row_span": 2}, "b"], ["d"]]})",
        R"({"insert_rows": []})",
    };
    for (const char* data : cases) {
        SCOPED_TRACE(data);
        TableScene scene(2, 3, 0, 1);
        scene.Fill(data);
        JsonSerializer json(false, false, true);
        InliningTreeSerializer tree(json);
        scene.m_table->WriteProperties(tree, 0);
        const std::string written = json.GetJsonText().ToString();
        SimpleGroup* into = scene.m_document.CurrentSection().AddGroup(ChildPosition::End());
        ASSERT_NE(into, nullptr);
        ReadJsonProperties("{\"5\":[{\"1\":16," + written.substr(1) + "]}", *into, into);
        ASSERT_TRUE(into->FirstChild() && into->FirstChild()->IsKind(TypeId::kTable));
        const auto& read = static_cast<const SimpleTable&>(*AsNode(into->FirstChild()));
        ASSERT_EQ(read.NumRows(), scene.m_table->NumRows());
        EXPECT_EQ(scene.Texts(&read), scene.Texts());
        EXPECT_EQ(scene.Grid(&read), scene.Grid());
        // The template row is still a hidden child, in no row slot.
        const iContentElement* hidden = read.FirstChild()->NextElement();
        ASSERT_TRUE(hidden && hidden->IsKind(TypeId::kTableRow));
        EXPECT_TRUE(hidden->GetFlags() & TemplateFlags::kHidden);
        for (UInt32 y = 0; y < read.NumRows(); ++y) {
            EXPECT_NE(read.GetRow(y), hidden) << y;
            EXPECT_EQ(read.GetRow(y)->RowIndex(), y);
        }
    }
}

}  // namespace
}  // namespace kzr::Layout

