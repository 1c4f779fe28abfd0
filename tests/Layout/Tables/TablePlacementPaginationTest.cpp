// Tables through the whole pagination: a section holding a table whose
// rows run over pages, with repeated header rows and a row whose cell
// continues on the next page. The recorder keeps, per page, the lines
// drawn and the tags and signals the table recorded.
#include <algorithm>
#include <map>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/Model/ContentNode.h"
#include "Layout/Model/SimpleBox.h"
#include "Layout/Model/SimpleFloatingBox.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Paginate/PageSetupFixture.h"
#include "Layout/Paginate/PageTextRecorder.h"
#include "Layout/Style/TableStyle.h"
#include "Layout/Paginate/ObjectPools.h"
#include "Layout/Paginate/PoolSet.h"
#include "Layout/Tables/MutableTable.h"
#include "Layout/Tables/MutableTableRow.h"
#include "Layout/Tables/SimpleTable.h"
#include "Layout/Tables/SimpleTableCell.h"
#include "Layout/Tables/SimpleTableRow.h"

namespace kzr::Layout {
namespace {

class TableRecorder : public PageTextRecorder {
public:
    void BeginPage(Int32 width, Int32 height) override {
        m_events.emplace_back();
        PageTextRecorder::BeginPage(width, height);
    }
    void Signal(const StringRef& text) override {
        Event("signal " + std::string(text.data(), text.size()));
        PageTextRecorder::Signal(text);
    }
    void BeginTag(const StringRef& tag) override {
        Event("begin " + std::string(tag.data(), tag.size()));
        PageTextRecorder::BeginTag(tag);
    }
    void EndTag(const StringRef& tag) override {
        Event("end " + std::string(tag.data(), tag.size()));
        PageTextRecorder::EndTag(tag);
    }
    void Event(std::string text) {
        if (m_events.empty()) m_events.emplace_back();
        m_events.back().push_back(std::move(text));
    }
    // Per page, the tags and signals in recording order.
    std::vector<std::vector<std::string>> m_events;
};

std::string Trim(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The lines of every page, top to bottom.
std::vector<std::vector<std::string>> PageLines(const TableRecorder& recorder) {
    std::vector<std::vector<std::string>> out;
    for (const RecordedPage& page : recorder.m_pages) {
        out.emplace_back();
        for (const auto& [baseline, line] : page.lines) out.back().push_back(Trim(line.text));
    }
    return out;
}

// A 300 x 300 pt page with 20 pt margins; a table of three 80 pt columns:
// `header_rows` header rows ("head r c"), then `body_rows` rows ("cell r c");
// the cell of `long_row` in column 0 holds `long_words` more words.
struct TableSetup {
    UInt32 header_rows = 1;
    UInt32 body_rows = 30;
    UInt32 long_row = 0xFFFFFFFFu;
    int long_words = 0;
    UInt32 columns = 3;
    UInt8 justification = 1;
    // A float of the page at the content area's top left before the table
    // (width 0: none).
    double float_width = 0;
    double float_height = 0;
};

bool PaginateTable(const TableSetup& setup, TableRecorder& recorder, UInt32& table_id) {
    SimpleFlowDocument document;
    SetUpPage(document, 300, 300, 20);
    StyleHandle style = SerifStyle(document, 10);
    if (setup.float_width > 0) {
        SimpleFloatingBox* box = document.CurrentSection().AddFloatingBox(ChildPosition::End());
        if (box == nullptr) return false;
        box->SetSpaceFillingMode(2);
        box->SetHorizontalRange(ePageAreaContent);
        box->SetVerticalRange(ePageAreaContent);
        box->SetHorizontalAlignment(eContentAlignmentBegin);
        box->SetVerticalAlignment(eContentAlignmentBegin);
        SimpleBox* body = box->AddBox(ChildPosition::End());
        body->SetWidth(setup.float_width);
        body->SetHeight(setup.float_height);
        body->SetBackground(0xFF808080u);
    } else {
        document.AddParagraph().InsertTextRun("before the table", style, ChildPosition::End());
    }
    auto* table = document.CurrentSection().AddChild<SimpleTable>(ChildPosition::End());
    if (table == nullptr) return false;
    table_id = table->Id();
    table->TableStyle().SetHorizontalJustification(setup.justification);
    const UInt32 rows = setup.header_rows + setup.body_rows;
    for (UInt32 r = 0; r < rows; ++r) {
        SimpleTableRow* row = table->AddRow(ChildPosition::End());
        if (row == nullptr) return false;
        const bool header = r < setup.header_rows;
        if (header) row->SetRowFlag(2);
        for (UInt32 c = 0; c < setup.columns; ++c) {
            SimpleTableCell* cell = row->AddChild<SimpleTableCell>(ChildPosition::End(), *table);
            if (cell == nullptr) return false;
            table->PlaceSingleCell(r, c, *cell, TableWidthSpec{TableWidthSpec::ePoints, 80});
            std::string text = std::string(header ? "head " : "cell ") + std::to_string(r) + " " + std::to_string(c);
            if (r == setup.long_row && c == 0)
                for (int w = 0; w < setup.long_words; ++w) text += " w" + std::to_string(w);
            cell->AddParagraph(style, ChildPosition::End())->InsertTextRun(text, style, ChildPosition::End());
        }
    }
    for (UInt32 c = 0; c < setup.columns; ++c) table->SetColumnWidth(c, TableWidthSpec::ePoints, 80);
    document.AddParagraph().InsertTextRun("after the table", style, ChildPosition::End());
    return PaginateWithBuiltInFonts(document, recorder);
}

TEST(TablePlacementPagination, RowsRunOverPagesWithTheHeaderRepeated) {
    TableRecorder recorder;
    UInt32 id = 0;
    ASSERT_TRUE(PaginateTable(TableSetup{}, recorder, id));
    const auto pages = PageLines(recorder);
    ASSERT_GE(pages.size(), 2u);
    // Every body cell once, in row order; the header at the top of the
    // table on every page.
    std::map<std::string, int> seen;
    int last_row = -1;
    for (size_t p = 0; p < pages.size(); ++p) {
        bool table_started = false;
        for (const std::string& line : pages[p]) {
            if (line == "before the table" || line == "after the table") {
                ++seen[line];
                continue;
            }
            if (!table_started) {
                EXPECT_EQ(line.rfind("head 0 0", 0), 0u) << "page " << p << " starts with " << line;
                table_started = true;
            }
            if (line.rfind("cell ", 0) == 0) {
                const int row = std::stoi(line.substr(5));
                EXPECT_GE(row, last_row) << line;
                last_row = row;
            }
            ++seen[line];
        }
    }
    for (UInt32 r = 1; r <= 30; ++r) {
        // A row's three cells share a baseline: one line per row.
        const std::string row = "cell " + std::to_string(r) + " 0cell " + std::to_string(r) + " 1cell " +
                                std::to_string(r) + " 2";
        EXPECT_EQ(seen[row], 1) << row;
    }
    EXPECT_EQ(seen["after the table"] + seen["before the table"], 2);

    // The table's tag opens and closes on each page it reaches, with its
    // widths and row count first.
    const std::string tag = "<<Table::" + std::to_string(id) + ">>";
    for (size_t p = 0; p < recorder.m_events.size(); ++p) {
        const std::vector<std::string>& events = recorder.m_events[p];
        std::vector<std::string> table_events;
        for (const std::string& e : events)
            if (e.find(tag) != std::string::npos || e.rfind("signal {{CellWidths", 0) == 0 ||
                e.rfind("signal {{RowCount", 0) == 0)
                table_events.push_back(e);
        ASSERT_GE(table_events.size(), 4u) << "page " << p;
        EXPECT_EQ(table_events[0], "begin " + tag);
        EXPECT_EQ(table_events[1], "signal {{CellWidths:3200,3200,3200,}}");
        EXPECT_EQ(table_events[2], "signal {{RowCount31}}");
        EXPECT_EQ(table_events.back(), "end " + tag);
    }
}

// A row that does not fit at the end of a page goes whole to the next one:
// its row tag is on that page only, with the row's text, and none is left
// empty behind.
TEST(TablePlacementPagination, ARowMovedToTheNextPageLeavesNoRowTagBehind) {
    TableRecorder recorder;
    UInt32 id = 0;
    ASSERT_TRUE(PaginateTable(TableSetup{}, recorder, id));
    const auto pages = PageLines(recorder);
    ASSERT_GE(pages.size(), 2u);
    ASSERT_EQ(recorder.m_events.size(), pages.size());
    for (UInt32 r = 1; r <= 30; ++r) {
        const std::string begin = "begin <<TR::" + std::to_string(r) + ">>";
        const std::string text = "cell " + std::to_string(r) + " 0";
        std::vector<size_t> tagged, shown;
        for (size_t p = 0; p < pages.size(); ++p) {
            const auto& events = recorder.m_events[p];
            if (std::find(events.begin(), events.end(), begin) != events.end()) tagged.push_back(p);
            for (const std::string& line : pages[p])
                if (line.rfind(text, 0) == 0) shown.push_back(p);
        }
        EXPECT_EQ(tagged, shown) << "row " << r;
    }
}

TEST(TablePlacementPagination, ACellThatDoesNotFitContinuesOnTheNextPage) {
    TableSetup setup;
    setup.body_rows = 6;
    setup.long_row = 3;
    setup.long_words = 400;
    TableRecorder recorder;
    UInt32 id = 0;
    ASSERT_TRUE(PaginateTable(setup, recorder, id));
    const auto pages = PageLines(recorder);
    ASSERT_GE(pages.size(), 2u);
    // The long cell's words, once each and in order, over the pages.
    std::string words;
    for (const auto& page : pages)
        for (const std::string& line : page)
            for (size_t at = 0; at + 1 < line.size(); ++at) {
                // "w" and digits, not inside another word.
                if (line[at] != 'w' || (at > 0 && isalnum(static_cast<unsigned char>(line[at - 1]))) ||
                    !isdigit(static_cast<unsigned char>(line[at + 1])))
                    continue;
                size_t end = at + 1;
                while (end < line.size() && isdigit(static_cast<unsigned char>(line[end]))) ++end;
                words += " " + line.substr(at, end - at);
            }
    std::string expected;
    for (int w = 0; w < 400; ++w) expected += " w" + std::to_string(w);
    EXPECT_EQ(words, expected);
    // The rows after the long one come after it, on the last page.
    bool after_seen = false;
    for (const std::string& line : pages.back())
        if (line.find("cell 6 0") != std::string::npos) after_seen = true;
    EXPECT_TRUE(after_seen);
}

// The first table line of the first page: its left edge and its line box's top.
struct FirstTableLine {
    Int64 x = -1;
    Int64 top = -1;
};
FirstTableLine FindFirstTableLine(const TableRecorder& recorder) {
    FirstTableLine out;
    if (recorder.m_pages.empty()) return out;
    for (const auto& [baseline, line] : recorder.m_pages[0].lines)
        if (line.text.rfind("head", 0) == 0) {
            out.x = line.x;
            out.top = baseline - 355;  // about a 10 pt ascent
            break;
        }
    return out;
}

// Beside a 100 pt float the 260 pt wide area leaves 160 pt: a table of one
// 80 pt column goes beside it, one of three columns moves down as a whole
// below the float (its header row included), at the area's left again.
// (Where the lines inside the cells of the first go down is the cells'
// own business: they are laid out before the table is moved across.)
TEST(TablePlacementPagination, ATableBesideAFloatGoesBesideOrBelowIt) {
    struct Case {
        UInt32 columns;
        bool beside;
    };
    for (const Case& c : {Case{1, true}, Case{3, false}}) {
        SCOPED_TRACE(c.columns);
        TableSetup setup;
        setup.body_rows = 3;
        setup.columns = c.columns;
        setup.float_width = 100;
        setup.float_height = 60;
        TableRecorder recorder;
        UInt32 id = 0;
        ASSERT_TRUE(PaginateTable(setup, recorder, id));
        const FirstTableLine first = FindFirstTableLine(recorder);
        ASSERT_GE(first.x, 0);
        if (c.beside) {
            EXPECT_GE(first.x, 800 + 4000);
        } else {
            EXPECT_EQ(first.x, 800);
            EXPECT_GE(first.top, 800 + 2400);
        }
    }
}

TEST(TablePlacementPagination, TheTableIsAlignedInItsArea) {
    // A 240 pt table in the 260 pt area: 20 pt to share.
    struct Case {
        UInt8 justification;
        Int64 x;
    };
    for (const Case& c : {Case{1, 800}, Case{2, 800 + 400}, Case{3, 800 + 800}}) {
        SCOPED_TRACE(int(c.justification));
        TableSetup setup;
        setup.body_rows = 2;
        setup.justification = c.justification;
        TableRecorder recorder;
        UInt32 id = 0;
        ASSERT_TRUE(PaginateTable(setup, recorder, id));
        EXPECT_EQ(FindFirstTableLine(recorder).x, c.x);
    }
}

int t_stuck_placements = 0;

// A row that comes back from every placement as it went in: placed, to be
// placed again, and no further on.
class StuckRow : public MutableTableRow {
public:
    using MutableTableRow::MutableTableRow;
    ResultBox& PlaceContent(PaginationContext&, ResultBox& result) override {
        ++t_stuck_placements;
        result.m_placed = this;
        result.m_next = this;
        return result;
    }
};

class StuckTable : public MutableTable {
public:
    using MutableTable::MutableTable;
    void UseRow(MutableTableRow* row) { m_current_row = row; }
};

class StuckTableNode : public SimpleTable {
public:
    using SimpleTable::SimpleTable;
    iMutableElement* AsMutable(iMutableElement* previous, PaginationContext& context) override {
        PoolManagerSet* pools = context.Core().m_pools;
        if (pools == nullptr) return nullptr;
        MutableObjectPool& tables = pools->FindFreePool<MutableTable>();
        auto* table = ::new (tables.Allocate()) StuckTable(&tables, context, *this, previous);
        if (iContentElement* next = iContentElement::Next()) table->SetSibling(static_cast<iConstElement*>(next));
        MutableObjectPool& rows = pools->FindFreePool<MutableTableRow>();
        table->UseRow(::new (rows.Allocate()) StuckRow(&rows, context, *this, table->Shared()));
        return table;
    }
};

// Without a bound of its own the table would place that row until the
// page's whole placement budget is spent: it gives up after a few tries and
// reports a pagination error, which fails the pagination.
TEST(TablePlacementPagination, ARowThatNeverMovesOnEndsTheTablesPlacement) {
    SimpleFlowDocument document;
    SetUpPage(document, 300, 300, 20);
    StyleHandle style = SerifStyle(document, 10);
    auto* table = document.CurrentSection().AddChild<StuckTableNode>(ChildPosition::End());
    ASSERT_NE(table, nullptr);
    SimpleTableRow* row = table->AddRow(ChildPosition::End());
    ASSERT_NE(row, nullptr);
    SimpleTableCell* cell = row->AddChild<SimpleTableCell>(ChildPosition::End(), *table);
    ASSERT_NE(cell, nullptr);
    table->PlaceSingleCell(0, 0, *cell, TableWidthSpec{TableWidthSpec::ePoints, 80});
    cell->AddParagraph(style, ChildPosition::End())->InsertTextRun("stuck", style, ChildPosition::End());
    document.AddParagraph().InsertTextRun("after the table", style, ChildPosition::End());
    TableRecorder recorder;
    t_stuck_placements = 0;
    std::string failure;
    try {
        PaginateWithBuiltInFonts(document, recorder);
    } catch (const PaginationErrorException& e) {
        failure = e.GetMessage();
    }
    EXPECT_EQ(failure, "page 1 could not be placed");
    EXPECT_GT(t_stuck_placements, 0);
    EXPECT_LE(t_stuck_placements, 100);
    EXPECT_LE(recorder.m_pages.size(), 1u);
    for (const RecordedPage& page : recorder.m_pages) EXPECT_TRUE(page.lines.empty());
}

}  // namespace
}  // namespace kzr::Layout
