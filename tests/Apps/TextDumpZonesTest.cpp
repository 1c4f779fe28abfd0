// text-dump's tables and zones: the TABLE, CELL and ZONE records of a page
// result, and the --zones file read per page.
#include <string>

#include <gtest/gtest.h>

#include "Apps/TextDump.h"
#include "PDF/Text/ExtractedText.h"

namespace kzr::Apps {
namespace text_dump_zones_test {

const UInt8 kBlack[3] = {0, 0, 0};
// No object lies at this address, so the pointer can be carried or compared but not read through.
const SDF::Obj* const kFont = reinterpret_cast<const SDF::Obj*>(0x1000);

// One line of words at y 0 to 10, a paragraph of its own; glyphs 10 wide.
void AddParagraphLine(PDF::ExtractedText& text, const std::string& words, double x) {
    // The paragraph's place comes from state the caller has set in text beforehand: m_in_table
    // with m_cell_pos, or m_zone_stack.
    text.BeginParagraph();
    text.BeginLine(PDF::RectRecord{PDF::Rect(x, 0, x + 10, 10), 0}, PDF::Quad(x, 0, x + 10, 0, x + 10, 10, x, 10),
                   true);
    Int32 n = 0;
    for (char c : words) {
        // A space ends the word but moves neither n nor x: in "Head line" the l is character 4 at
        // x 40.
        if (c == ' ') {
            text.EndWord(false);
            continue;
        }
        text.AddChar(UInt16(c), n, PDF::RectRecord{PDF::Rect(x, 0, x + 10, 10), 0},
                     PDF::Quad(x, 0, x + 10, 0, x + 10, 10, x, 10), kFont, 10, kBlack, n);
        ++n;
        x += 10;
    }
    // The last word has no space after it to end it.
    text.CloseWord();
    text.EndLine();
    text.m_in_para = false;
}

TEST(TextDumpZones, TablesWithTheirCellsAndZonesWithTheirText) {
    PDF::ExtractedText text;
    text.Reset(0, 100);
    // A table of 2 rows and 2 columns: (0, 0) spans both columns and holds
    // text; (1, 0) holds text; (1, 1) is empty.
    PDF::TableRecord table;
    table.m_rows = 2;
    table.m_cols = 2;
    table.m_box.m_rect = PDF::Rect(0, 0, 200, 100);
    table.m_confidence = 0.5;
    table.m_row_separators = {50};
    // 150.125 lies exactly halfway between two values of two decimals and is expected as 150.12.
    table.m_col_separators = {100, 150.125};
    table.m_grid.Resize(4);
    // The four numbers are first row, last row, first column and last column, so 0, 0, 0, 1 is one
    // row high and two columns wide.
    PDF::TableRecord::MarkCell(table, 0, 0, 0, 1, PDF::RectRecord{PDF::Rect(0, 50, 200, 100), 0},
                               PDF::CellSlot::e_anchor);
    PDF::TableRecord::MarkCell(table, 1, 1, 0, 0, PDF::RectRecord{PDF::Rect(0, 0, 100, 50), 0},
                               PDF::CellSlot::e_anchor);
    PDF::TableRecord::MarkEmptyCell(table, 1, 1, 1, 1, PDF::RectRecord{PDF::Rect(100, 0, 200, 50), 0});
    text.m_tables.PushBack(std::move(table));
    text.m_table_count = 1;
    text.m_in_table = true;
    const Int32 first[4] = {0, 0, 0, 1};
    // Same order as for MarkCell. The line lies at y 0 to 10, outside this cell's box at 50 to
    // 100, yet its text is expected there: the position decides, not the geometry.
    std::copy(first, first + 4, text.m_cell_pos);
    AddParagraphLine(text, "Head line", 0);
    const Int32 second[4] = {1, 1, 0, 0};
    std::copy(second, second + 4, text.m_cell_pos);
    AddParagraphLine(text, "left", 0);
    // With the flag off the paragraph joins no cell, so "outside" appears in no record.
    text.m_in_table = false;
    AddParagraphLine(text, "outside", 300);

    // A zone with a paragraph inside.
    PDF::ZoneRecord zone;
    zone.m_kind = 8;
    // The y values run from high to low here; the ZONE record is expected to give them in rising
    // order.
    zone.m_box.m_rect = PDF::Rect(10, 700, 500, 690);
    zone.m_confidence = 0.25;
    zone.m_rotation = 1;
    text.m_zones.PushBack(std::move(zone));
    // The mark is on the stack just while the title is added, which ties that paragraph to the
    // zone.
    text.m_zone_stack.push_back(PDF::ZoneMark{1, 0, 0});
    AddParagraphLine(text, "Title", 10);
    text.m_zone_stack.pop_back();

    std::string out;
    WriteTableAndZoneRecords(text, out);
    // Four grid slots give three CELL records: (0, 1) is covered by the span and gets none, while
    // the empty cell is written with no text.
    EXPECT_EQ(out,
              "TABLE\t1\t2\t2\t0.00 0.00 200.00 100.00\t0.5\t0\t50.00\t100.00 150.12\n"
              "CELL\t1\t0\t0\t1\t2\t0.00 50.00 200.00 100.00\tHead line\n"
              "CELL\t1\t1\t0\t1\t1\t0.00 0.00 100.00 50.00\tleft\n"
              "CELL\t1\t1\t1\t1\t1\t100.00 0.00 200.00 50.00\t\n"
              "ZONE\t1\t8\t10.00 690.00 500.00 700.00\t0.25\t1\tTitle\n");
}

TEST(TextDumpZones, ZonesFileForEveryPageOrPerPage) {
    PageZones zones;
    std::string error;
    ASSERT_TRUE(ReadPageZones(R"([{"type": "image", "rect": [0, 0, 1, 1]}])", zones, error));
    EXPECT_EQ(zones.ForPage(1), R"([{"type": "image", "rect": [0, 0, 1, 1]}])");
    EXPECT_EQ(zones.ForPage(7), zones.ForPage(1));

    // Per page: each member's text as written (1.0 stays a real).
    ASSERT_TRUE(ReadPageZones(" {\"2\" : [{\"type\": \"header\", \"rect\": [0, 0, 1, 1], \"confidence\": 1.0, "
                              "\"x\": \"a]\\\"}\"}] , \"10\":[]}\n",
                              zones, error))
        << error;
    // A page without a member gives an empty string, unlike page 10, whose empty array comes back
    // as "[]".
    EXPECT_EQ(zones.ForPage(1), "");
    // The string value holds a bracket, an escaped quote and a brace, so counting brackets alone
    // would end the member too early.
    EXPECT_EQ(zones.ForPage(2), "[{\"type\": \"header\", \"rect\": [0, 0, 1, 1], \"confidence\": 1.0, \"x\": \"a]\\\"}\"}]");
    EXPECT_EQ(zones.ForPage(10), "[]");

    struct Bad {
        const char* json;
        // Null where only the "not JSON: " prefix is checked and the rest of the message is left
        // open.
        const char* error;
    };
    const Bad bad[] = {
        {R"({"one": []})", "member \"one\" is not a page number"},
        {R"({"0": []})", "member \"0\" is not a page number"},
        {R"({"2x": []})", "member \"2x\" is not a page number"},
        {"5", "neither an array nor an object"},
        {"[", nullptr},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.json);
        EXPECT_FALSE(ReadPageZones(b.json, zones, error));
        if (b.error) {
            EXPECT_EQ(error, b.error);
        } else {
            EXPECT_EQ(error.rfind("not JSON: ", 0), 0u) << error;
        }
        EXPECT_EQ(zones.ForPage(1), "");
    }
}

}  // namespace text_dump_zones_test
}  // namespace kzr::Apps
