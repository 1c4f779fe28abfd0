// The page analysis after the page pass: the flush of the open paragraph,
// the recognised tables filled from their cells, the layouts turned into
// the page's flow chain, and GetFlows on small pages, whose reading order
// is checked against pdftotext.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <list>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/JsonDom.h"
#include "Common/WarningCapture.h"
#include "PDF/Content/ReaderTestUtil.h"
#include "PDF/Text/ExtractedText.h"
#include "PDF/Text/FlowBuilding.h"
#include "PDF/Text/FlowHelpers.h"
#include "PDF/Text/LayoutBuilder.h"
#include "PDF/Text/LayoutStats.h"
#include "PDF/Text/TextExtractor.h"
#include "PDF/Text/TextExtractorImpl.h"
#include "PDF/Text/LayoutFixtures.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace flow_building_test {

using namespace layout_fixtures;
using namespace testing;

constexpr UInt32 kGeometric = 0xFFFFFFFFu;
constexpr UInt32 kContentOrder = ~UInt32{0x100};

TRunState FlowState(Int8 orientation) {
    TRunState state;
    state.m_orientation = orientation;
    return state;
}

// Runs of a line separated by ' ', lines of a paragraph by '/'; a table
// is "T".
std::string FlowShape(const Block& block) {
    auto line_text = [](const TLine& line) {
        std::string text;
        for (const TRun* run : line.m_runs) text += (text.empty() ? "" : " ") + TextOf(*run);
        return text;
    };
    if (dynamic_cast<const Table*>(&block)) return "T";
    if (auto* run = dynamic_cast<const TRun*>(&block)) return TextOf(*run);
    if (auto* line = dynamic_cast<const TLine*>(&block)) return line_text(*line);
    if (auto* para = dynamic_cast<const TPara*>(&block)) {
        std::string text;
        for (const TLine* line : para->m_lines) text += (text.empty() ? "" : "/") + line_text(*line);
        return text;
    }
    return "?";
}

std::vector<std::vector<std::string>> ChainShape(const TextFlow* first) {
    std::vector<std::vector<std::string>> shape;
    for (const TextFlow* flow = first; flow; flow = flow->m_next) {
        shape.emplace_back();
        for (const Block* block : flow->m_blocks) shape.back().push_back(FlowShape(*block));
    }
    return shape;
}

void HandRun(LayoutBuilder& builder, const RunSpec& spec) {
    BlockPtr run = RunBlock(spec);
    builder.AddBlock(run, FlowState(spec.orientation), false, false);
}

// Runs read bottom first, the top one twice (a duplicate), and one turned
// run: two layouts.
void FeedTwoLayouts(LayoutBuilder& builder, UInt32 flags) {
    builder.ResetPage(flags, false, nullptr, 0);
    HandRun(builder, {1, Rect(0, 20, 50, 30), 10, "low"});
    HandRun(builder, {2, Rect(0, 200, 50, 210), 10, "high"});
    HandRun(builder, {3, Rect(0.5, 200, 50.5, 210), 10, "high"});
    HandRun(builder, {4, Rect(300, 300, 310, 350), 10, "turned", NAN, 10});
}

TEST(MakeFlowChainTest, LayoutsInCreationOrderEachInItsReadingOrder) {
    struct Case {
        const char* name;
        UInt32 flags;
        std::vector<std::vector<std::string>> shape;
    };
    const Case cases[] = {
        // One flow per layout, blocks by content index.
        {"content order", kContentOrder, {{"low", "high"}, {"turned"}}},
        // Top to bottom; more than four sizes below, the column ends.
        {"geometric order", kGeometric, {{"high"}, {"low"}, {"turned"}}},
    };
    for (const Case& c : cases) {
        LayoutBuilder builder;
        FeedTwoLayouts(builder, c.flags);
        std::unique_ptr<TextFlow> flows = builder.MakeFlowChain(nullptr);
        ASSERT_TRUE(flows) << c.name;
        EXPECT_EQ(ChainShape(flows.get()), c.shape) << c.name;
        EXPECT_EQ(flows->m_rect.y2, 210) << c.name;
        for (const auto& layout : builder.m_layouts) EXPECT_TRUE(layout->m_blocks.empty()) << c.name;
        DeleteFlowChain(flows);
    }
}

TEST(MakeFlowChainTest, GeometricOrderReadsColumnByColumn) {
    LayoutBuilder builder;
    builder.ResetPage(kGeometric, false, nullptr, 0);
    // Content interleaves the columns row by row; the columns are 2.5
    // sizes apart, so the right one bounds the left one's column.
    HandRun(builder, {1, Rect(0, 100, 40, 110), 10, "LLLLLLL1"});
    HandRun(builder, {2, Rect(65, 100, 105, 110), 10, "RRRRRRR1"});
    HandRun(builder, {3, Rect(0, 70, 40, 80), 10, "LLLLLLL2"});
    HandRun(builder, {4, Rect(65, 70, 105, 80), 10, "RRRRRRR2"});
    std::unique_ptr<TextFlow> flows = builder.MakeFlowChain(nullptr);
    EXPECT_EQ(ChainShape(flows.get()),
              (std::vector<std::vector<std::string>>{{"LLLLLLL1", "LLLLLLL2"}, {"RRRRRRR1", "RRRRRRR2"}}));
    DeleteFlowChain(flows);
}

TEST(MakeFlowChainTest, AFarColumnDoesNotBoundTheStartingBlock) {
    LayoutBuilder builder;
    builder.ResetPage(kGeometric, false, nullptr, 0);
    // Six sizes apart: the starting block's column is unbounded, so the
    // block beside it continues its flow.
    HandRun(builder, {1, Rect(0, 100, 40, 110), 10, "LLLLLLL1"});
    HandRun(builder, {2, Rect(100, 100, 140, 110), 10, "RRRRRRR1"});
    HandRun(builder, {3, Rect(0, 70, 40, 80), 10, "LLLLLLL2"});
    std::unique_ptr<TextFlow> flows = builder.MakeFlowChain(nullptr);
    EXPECT_EQ(ChainShape(flows.get()),
              (std::vector<std::vector<std::string>>{{"LLLLLLL1", "RRRRRRR1", "LLLLLLL2"}}));
    DeleteFlowChain(flows);
}

TEST(MakeFlowChainTest, CancelStopsBeforeTheFirstLayoutIsConverted) {
    LayoutBuilder builder;
    FeedTwoLayouts(builder, kGeometric);
    const UInt8 cancel = 1;
    std::unique_ptr<TextFlow> flows = builder.MakeFlowChain(&cancel);
    EXPECT_FALSE(flows);
}

TEST(FlushOpenBlocksTest, WhereTheOpenParagraphGoes) {
    // No cell, one open run: the run itself reaches the page layout.
    {
        LayoutBuilder builder;
        builder.ResetPage(kGeometric, false, nullptr, 0);
        HandRun(builder, {1, Rect(0, 0, 50, 10), 10, "one"});
        builder.FlushOpenBlocks();
        ASSERT_NE(builder.m_layout_by_orientation[0], nullptr);
        ASSERT_EQ(builder.m_layout_by_orientation[0]->m_blocks.size(), 1u);
        EXPECT_NE(dynamic_cast<TRun*>(builder.m_layout_by_orientation[0]->m_blocks.front()), nullptr);
        EXPECT_TRUE(builder.m_open_blocks.empty());
    }
    // In a cell, even one run becomes a paragraph, in the cell's layout of
    // the run's orientation, made for zones.
    {
        LayoutBuilder builder;
        builder.ResetPage(kGeometric, false, nullptr, 0);
        TCell cell(kGeometric, 0, 0, 0, 0, RectRecord{Rect(0, 0, 100, 100), 0});
        builder.m_current_cell = &cell;
        HandRun(builder, {1, Rect(0, 0, 50, 10), 10, "one", NAN, 20});
        builder.FlushOpenBlocks();
        builder.m_current_cell = nullptr;
        TextLayout* layout = cell.m_layouts.Find(20);
        ASSERT_NE(layout, nullptr);
        EXPECT_TRUE(layout->m_for_zone);
        ASSERT_EQ(layout->m_blocks.size(), 1u);
        EXPECT_NE(dynamic_cast<TPara*>(layout->m_blocks.front()), nullptr);
        EXPECT_EQ(FlowShape(*layout->m_blocks.front()), "one");
        EXPECT_EQ(builder.m_layout_by_orientation[20] ? builder.m_layout_by_orientation[20]->m_blocks.size() : 0u,
                  0u);
    }
}

// A table of one row of cells, each holding runs parked in it.
struct TableFixture {
    explicit TableFixture(int cells) : table(new Table) {
        builder.ResetPage(kGeometric, false, nullptr, 0);
        table->m_rows = 1;
        table->m_cols = cells;
        table->m_rect = Rect(0, 0, 100.0 * cells, 100);
        table->m_quad = QuadOf(table->m_rect);
        for (int i = 0; i < cells; ++i) {
            table->m_cells.push_back(
                new TCell(kGeometric, 0, 0, i, i, RectRecord{Rect(100.0 * i, 0, 100.0 * (i + 1), 100), 0}));
        }
    }
    void Park(int cell, const RunSpec& spec) {
        BlockPtr run = RunBlock(spec);
        TCell::ParkRun(*table->m_cells[cell], run, FlowState(spec.orientation), false, false);
    }

    LayoutBuilder builder;
    std::unique_ptr<Table, BlockDeleter> table;
};

TEST(FinishTableTest, CellsAreLaidOutAndTheTableGoesToItsDirection) {
    struct Case {
        const char* name;
        // glyphs per orientation code, one run each in cell 0
        std::vector<std::pair<Int8, int>> runs;
        Int8 expected_code;
    };
    const Case cases[] = {
        {"upright", {{0, 3}}, 0},
        // Codes 10 and 30 tie above 0 and 20: the smaller direction.
        {"tie of 10 and 30", {{0, 2}, {10, 4}, {20, 1}, {30, 4}}, 10},
        {"30 alone wins", {{0, 2}, {30, 5}}, 30},
        // Codes off the axes add nothing.
        {"off-axis glyphs not counted", {{5, 9}, {20, 1}}, 20},
    };
    for (const Case& c : cases) {
        TableFixture f(2);
        double y = 80;
        for (const auto& [code, glyphs] : c.runs) {
            f.Park(0, {static_cast<UInt64>(y), Rect(10, y, 10 + 10.0 * glyphs, y + 10), 10,
                       std::string(static_cast<std::size_t>(glyphs), 'a'), NAN, code});
            y -= 20;
        }
        Table* table = f.table.get();
        TCell* first = table->m_cells[0];
        ASSERT_TRUE(FinishTable(f.builder, f.table, nullptr)) << c.name;
        EXPECT_FALSE(f.table) << c.name;
        TextLayout* layout = f.builder.m_layout_by_orientation[c.expected_code];
        ASSERT_NE(layout, nullptr) << c.name;
        ASSERT_FALSE(layout->m_blocks.empty()) << c.name;
        EXPECT_EQ(layout->m_blocks.back(), table) << c.name;
        EXPECT_TRUE(first->m_parked.empty()) << c.name;
        EXPECT_FALSE(first->m_layouts.m_list.empty()) << c.name;
        EXPECT_EQ(f.builder.m_current_cell, nullptr) << c.name;
        EXPECT_TRUE(f.builder.m_open_blocks.empty()) << c.name;
    }
}

TEST(FinishTableTest, AverageSizes) {
    TableFixture f(3);
    // Cell 0: two paragraphs of sizes 10 and 20; cell 1: one of 6; cell 2
    // has none and counts as 0.
    f.Park(0, {1, Rect(10, 80, 50, 90), 10, "ab"});
    f.Park(0, {2, Rect(10, 10, 50, 30), 20, "cd"});
    f.Park(1, {3, Rect(110, 80, 150, 86), 6, "ef"});
    Table* table = f.table.get();
    ASSERT_TRUE(FinishTable(f.builder, f.table, nullptr));
    EXPECT_DOUBLE_EQ(table->m_cells[0]->m_size, 15.0);
    EXPECT_DOUBLE_EQ(table->m_cells[1]->m_size, 6.0);
    EXPECT_DOUBLE_EQ(table->m_cells[2]->m_size, 0.0);
    EXPECT_DOUBLE_EQ(table->m_size, 7.0);
}

TEST(FinishTableTest, CancelDestroysTheTable) {
    TableFixture f(2);
    f.Park(0, {1, Rect(10, 80, 50, 90), 10, "ab"});
    const UInt8 cancel = 1;
    EXPECT_FALSE(FinishTable(f.builder, f.table, &cancel));
    EXPECT_FALSE(f.table);
    for (const auto& layout : f.builder.m_layouts) {
        for (const Block* block : layout->m_blocks) EXPECT_EQ(dynamic_cast<const Table*>(block), nullptr);
    }
}

// Split lines of a mirrored page: a full-width paragraph whose first line
// was cut in two, its right piece a line of its own.
void FlowSplitLayout(TextLayout& layout) {
    auto line_of = [](UInt64 sequence, const Rect& rect, const char* text) {
        std::vector<std::unique_ptr<TRun>> runs;
        runs.push_back(NewRun({sequence, rect, 10.0, text, rect.y1 + 2.0}));
        return HandLine(std::move(runs));
    };
    auto* para = new TPara();
    layout.m_blocks.push_back(para);
    para->AddLine(line_of(1, Rect(0, 100, 380, 110), "left").release());
    para->AddLine(line_of(3, Rect(0, 85, 380, 95), "below").release());
    layout.m_blocks.push_back(line_of(2, Rect(380, 100, 400, 110), "right").release());
}

TEST(MergeSplitLinesTest, StepLimitLeavesTheLinesAsJoinedSoFar) {
    {
        Common::WarningCapture warnings;
        TextLayout layout(0, 0, false);
        FlowSplitLayout(layout);
        MergeSplitLines(layout);
        ASSERT_EQ(layout.m_blocks.size(), 1u);
        EXPECT_EQ(FlowShape(*layout.m_blocks.front()), "left right/below");
        EXPECT_EQ(warnings.Count(), 0u);
    }
    {
        Common::WarningCapture warnings;
        TextLayout layout(0, 0, false);
        FlowSplitLayout(layout);
        MergeSplitLines(layout, 0);
        EXPECT_EQ(layout.m_blocks.size(), 2u);
        EXPECT_TRUE(warnings.Contains("partly joined"));
    }
}

TEST(AssignRunsToZonesTest, StepLimitLeavesTheRestUnassigned) {
    LayoutBuilder builder;
    builder.ResetPage(kGeometric, false, nullptr, 0);
    std::list<std::shared_ptr<Figure>> zones;
    for (int i = 0; i < 4; ++i) {
        auto zone = std::make_shared<Figure>();
        zone->m_rect.m_rect = Rect(0, 100.0 * i, 100, 100.0 * i + 50);
        zones.push_back(zone);
        // One run inside each zone, far apart so that each is a block.
        HandRun(builder, {static_cast<UInt64>(10 * i + 1), Rect(10, 100.0 * i + 10, 50, 100.0 * i + 20), 10, "ab"});
    }
    builder.CloseOpenParagraph();
    {
        ZoneAssignment maps;
        builder.AssignRunsToZones(zones, maps);
        EXPECT_EQ(maps.m_run_zone.size(), 4u);
    }
    {
        Common::WarningCapture warnings;
        ZoneAssignment maps;
        // Four zones per run: room for two runs.
        builder.AssignRunsToZones(zones, maps, 9);
        EXPECT_EQ(maps.m_run_zone.size(), 2u);
        EXPECT_EQ(warnings.Count(), 1u);
    }
}

// Pages built from content; object 5 is a Type 3 font whose letters paint
// a box and whose space paints nothing (advance 0.5 of the size).
std::string FlowLetterFont() {
    std::string differences = "32 /space 65";
    std::string procs = "/space 7 0 R";
    for (char c = 'A'; c <= 'Z'; ++c) {
        differences += std::string(" /") + c;
        procs += std::string(" /") + c + " 6 0 R";
    }
    std::string widths;
    for (int c = 32; c <= 90; ++c) widths += "50 ";
    return "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.01 0 0 0.01 0 0] "
           "/FirstChar 32 /LastChar 90 /Widths [" +
           widths + "] /Encoding << /Type /Encoding /Differences [" + differences + "] >> /CharProcs << " + procs +
           " >> /Resources << >> >>";
}

std::string FlowPageFile(const std::string& content, const std::string& page_extra = "") {
    std::map<unsigned, std::string> objects = {{5, FlowLetterFont()},
                                               {6, StreamBody("50 0 d0 5 0 40 70 re f")},
                                               {7, StreamBody("50 0 d0")}};
    objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] " + page_extra +
                 " /Resources << /Font << /F 5 0 R >> >> /Contents 4 0 R >>";
    objects[4] = StreamBody(content);
    return ObjectsFile(objects);
}

// The words of the page text in reading order, one space between words.
std::string FlowWords(const ExtractedText& text) {
    std::string out;
    ExtractedLine line;
    for (UInt64 at = kFirstLineIndex; ReadLine(text, at, line); at = line.m_next) {
        ExtractedWord word;
        for (UInt64 w = line.m_first_word; ReadWord(text, line, w, word); w = word.m_next) {
            if (!out.empty()) out += ' ';
            for (UInt32 i = 0; i < word.m_char_count; ++i) out += static_cast<char>(text.m_text[word.m_text_start + i]);
        }
    }
    return out;
}

std::string FacadeWords(const std::string& file, UInt32 caller_flags) {
    PDFDoc doc = OpenFile(file);
    TextExtractor extractor;
    extractor.Begin(doc.GetPageIterator().Current(), nullptr, caller_flags, nullptr);
    return FlowWords(extractor.GetText());
}

// Two columns drawn row by row: the left column's lines, then the right
// column's, whatever the content order.
const char* const kTwoColumns =
    "BT /F 10 Tf 20 250 Td (AAA BBB) Tj 150 0 Td (FFF GGG) Tj -150 -12 Td (CCC DDD) Tj 150 0 Td (HHH) Tj "
    "-150 -12 Td (EEE) Tj ET";
// The same columns, the right one drawn first.
const char* const kRightColumnFirst =
    "BT /F 10 Tf 170 250 Td (FFF GGG) Tj 0 -12 Td (HHH) Tj ET "
    "BT /F 10 Tf 20 250 Td (AAA BBB) Tj 0 -12 Td (CCC DDD) Tj 0 -12 Td (EEE) Tj ET";

// pdftotext's words of the page, one space between them.
std::string PdftotextWords(const std::string& file) {
    const std::string path = ::testing::TempDir() + "flow_building_page.pdf";
    {
        std::ofstream out(path, std::ios::binary);
        out << file;
    }
    const support::CommandResult ref = support::RunCommand({"pdftotext", path, "-"}, support::ErrorOutput::e_discard);
    std::remove(path.c_str());
    EXPECT_EQ(ref.status, 0);
    std::istringstream words(ref.output);
    std::string reference;
    for (std::string w; words >> w;) reference += (reference.empty() ? "" : " ") + w;
    return reference;
}

TEST(GetFlowsTest, TwoColumnsAreReadLikePdftotextReadsThem) {
    KZR_REQUIRE_TOOL("pdftotext");
    struct Case {
        const char* name;
        const char* content;
        // With the caller's bit 0x100: paragraphs in drawing order.
        const char* content_order;
    };
    const Case cases[] = {
        {"drawn row by row", kTwoColumns, "AAA BBB FFF GGG CCC DDD HHH EEE"},
        {"right column drawn first", kRightColumnFirst, "FFF GGG HHH AAA BBB CCC DDD EEE"},
    };
    for (const Case& c : cases) {
        const std::string file = FlowPageFile(c.content);
        const std::string reference = PdftotextWords(file);
        ASSERT_EQ(reference, "AAA BBB CCC DDD EEE FFF GGG HHH") << c.name;
        // The default (a caller's 0) reads in geometric order.
        EXPECT_EQ(FacadeWords(file, 0), reference) << c.name;
        EXPECT_EQ(FacadeWords(file, 0x100), c.content_order) << c.name;
    }
}

TEST(GetFlowsTest, ClipOutsideTheCropBoxGivesNothingAndReadsNothing) {
    PDFDoc doc = OpenFile(FlowPageFile(kTwoColumns));
    TextExtractorImpl extractor;
    const Rect clip(1000, 1000, 1100, 1100);
    std::unique_ptr<TextFlow> flows =
        GetFlows(extractor, doc.GetPageIterator().Current(), &clip, kGeometric, nullptr, nullptr, "", nullptr);
    EXPECT_FALSE(flows);
    EXPECT_FALSE(extractor.m_reader);
}

TEST(GetFlowsTest, AZonesValueIsUsedBeforeZonesText) {
    PDFDoc doc = OpenFile(FlowPageFile(kTwoColumns));
    const Page page = doc.GetPageIterator().Current();
    JsonDom value = JsonDom::Parse("[]");
    // With a value the text is not read, however bad.
    {
        TextExtractorImpl extractor;
        std::unique_ptr<TextFlow> flows =
            GetFlows(extractor, page, nullptr, kGeometric, nullptr, &value, "not json", nullptr);
        EXPECT_TRUE(flows);
        EXPECT_EQ(extractor.m_zone_options[e_zone_has_recognized], 1);
        DeleteFlowChain(flows);
    }
    // Without one the text is, and its error reaches the caller.
    {
        TextExtractorImpl extractor;
        EXPECT_THROW(GetFlows(extractor, page, nullptr, kGeometric, nullptr, nullptr, "not json", nullptr),
                     Common::Exception);
    }
    value.Free();
}

TEST(GetFlowsTest, CancelledBeforeTheCallReadsNoElement) {
    PDFDoc doc = OpenFile(FlowPageFile(kTwoColumns));
    TextExtractorImpl extractor;
    const UInt8 cancel = 1;
    std::unique_ptr<TextFlow> flows =
        GetFlows(extractor, doc.GetPageIterator().Current(), nullptr, kGeometric, nullptr, nullptr, "", &cancel);
    EXPECT_FALSE(flows);
    EXPECT_TRUE(extractor.m_reader);
    EXPECT_EQ(extractor.m_element_count, 0u);
}

TEST(GetFlowsTest, ParagraphsInReadingOrderAndNothingLeftOpen) {
    PDFDoc doc = OpenFile(FlowPageFile(kTwoColumns));
    TextExtractorImpl extractor;
    std::unique_ptr<TextFlow> flows =
        GetFlows(extractor, doc.GetPageIterator().Current(), nullptr, kGeometric, nullptr, nullptr, "", nullptr);
    ASSERT_TRUE(flows);
    // The columns lie more than five sizes apart, so the left paragraph's
    // flow goes on with the right one.
    EXPECT_EQ(ChainShape(flows.get()),
              (std::vector<std::vector<std::string>>{{"AAA|BBB/CCC|DDD/EEE", "FFF|GGG/HHH"}}));
    EXPECT_TRUE(extractor.m_builder.m_open_blocks.empty());
    EXPECT_EQ(extractor.m_builder.m_last_block, nullptr);
    DeleteFlowChain(flows);
}

// A table over the first row of the kTwoColumns page (recogniser
// coordinates: y down from the top), with two cells.
const char* const kFirstRowTable = R"([{"type": "table", "rect": [10, 40, 290, 70], "cells": [
        {"rect": [10, 40, 150, 70], "rowStart": 0, "rowEnd": 0, "columnStart": 0, "columnEnd": 0},
        {"rect": [150, 40, 290, 70], "rowStart": 0, "rowEnd": 0, "columnStart": 1, "columnEnd": 1}]}])";

// Recognised zones through the facade: the table takes the first row's
// text into its two cells; the rest stays on the page and nothing is lost.
TEST(GetFlowsTest, RecognisedTableTakesItsCellsText) {
    PDFDoc doc = OpenFile(FlowPageFile(kTwoColumns));
    TextExtractor extractor;
    extractor.m_zones_json = kFirstRowTable;
    extractor.Begin(doc.GetPageIterator().Current(), nullptr, 0, nullptr);
    const ExtractedText& text = extractor.GetText();
    ASSERT_EQ(text.m_tables.size(), 1u);
    const TableRecord& table = text.m_tables[0];
    EXPECT_EQ(table.m_rows, 1);
    EXPECT_EQ(table.m_cols, 2);
    ASSERT_EQ(table.m_grid.size(), 2u);
    EXPECT_EQ(table.m_grid[0].m_kind, CellSlot::e_anchor);
    EXPECT_EQ(table.m_grid[1].m_kind, CellSlot::e_anchor);
    std::istringstream words(FlowWords(text));
    std::multiset<std::string> got;
    for (std::string w; words >> w;) got.insert(w);
    EXPECT_EQ(got, (std::multiset<std::string>{"AAA", "BBB", "CCC", "DDD", "EEE", "FFF", "GGG", "HHH"}));

    // Zones that are no JSON array reach the caller.
    TextExtractor bad;
    bad.m_zones_json = "{}";
    try {
        bad.Begin(doc.GetPageIterator().Current(), nullptr, 0, nullptr);
        ADD_FAILURE() << "no error";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Expected JSON array");
    }
}

// Zones given to the facade as a parsed value read as the same zones given
// as text, and in place of any text; a value that is no array fails as
// such text does.
TEST(GetFlowsTest, RecognisedZonesAsAParsedValue) {
    PDFDoc doc = OpenFile(FlowPageFile(kTwoColumns));
    const Page page = doc.GetPageIterator().Current();
    TextExtractor by_text;
    by_text.m_zones_json = kFirstRowTable;
    by_text.Begin(page, nullptr, 0, nullptr);

    // Frees the parsed zones however the test ends.
    struct Parsed {
        explicit Parsed(const char* text) : dom(JsonDom::Parse(text)) {}
        ~Parsed() { dom.Free(); }
        JsonDom dom;
    };
    const Parsed zones(kFirstRowTable);
    ASSERT_FALSE(zones.dom.HasParseError());
    TextExtractor by_value;
    by_value.mp_zones_value = &zones.dom;
    by_value.m_zones_json = "{}";  // not read while a value is given
    by_value.Begin(page, nullptr, 0, nullptr);
    ASSERT_EQ(by_value.GetText().m_tables.size(), 1u);
    EXPECT_EQ(by_value.GetText().m_tables[0].m_cols, 2);
    EXPECT_EQ(FlowWords(by_value.GetText()), FlowWords(by_text.GetText()));
    EXPECT_EQ(by_value.GetText().m_text, by_text.GetText().m_text);

    const Parsed object("{}");
    TextExtractor bad;
    bad.mp_zones_value = &object.dom;
    try {
        bad.Begin(page, nullptr, 0, nullptr);
        ADD_FAILURE() << "no error";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Expected JSON array");
    }
}

// A table recognised inside a cell of another: its words go to its own
// cells, whichever table the list gives first, and the outer cell keeps
// the words around it. Cells are named "table:row:column" (tables counted
// from 1 in the order they are written).
TEST(GetFlowsTest, ATableInsideACellKeepsItsWords) {
    const std::string outer = R"({"type": "table", "rect": [10, 30, 290, 200], "cells": [
        {"rect": [10, 30, 150, 200], "rowStart": 0, "rowEnd": 0, "columnStart": 0, "columnEnd": 0},
        {"rect": [150, 30, 290, 200], "rowStart": 0, "rowEnd": 0, "columnStart": 1, "columnEnd": 1}]})";
    const std::string inner = R"({"type": "table", "rect": [160, 40, 280, 120], "cells": [
        {"rect": [160, 40, 280, 80], "rowStart": 0, "rowEnd": 0, "columnStart": 0, "columnEnd": 0},
        {"rect": [160, 80, 280, 120], "rowStart": 1, "rowEnd": 1, "columnStart": 0, "columnEnd": 0}]})";
    // AAA in the outer table's left cell; BBB and CCC in the inner table's
    // rows; DDD in the outer right cell below the inner table.
    const std::string content =
        "BT /F 10 Tf 20 250 Td (AAA) Tj 150 0 Td (BBB) Tj 0 -40 Td (CCC) Tj 0 -80 Td (DDD) Tj ET";
    for (const bool outer_first : {true, false}) {
        SCOPED_TRACE(outer_first ? "outer table first" : "inner table first");
        PDFDoc doc = OpenFile(FlowPageFile(content));
        TextExtractor extractor;
        extractor.m_zones_json = "[" + (outer_first ? outer + "," + inner : inner + "," + outer) + "]";
        extractor.Begin(doc.GetPageIterator().Current(), nullptr, 0, nullptr);
        const ExtractedText& text = extractor.GetText();
        ASSERT_EQ(text.m_tables.size(), 2u);
        // The words of each cell, and the table sizes to tell the tables apart.
        std::map<std::string, std::string> cells;
        ExtractedLine line;
        for (UInt64 at = kFirstLineIndex; ReadLine(text, at, line); at = line.m_next) {
            if (line.m_para <= 0 || std::size_t(line.m_para) >= text.m_para_tables.size()) continue;
            const ParaTablePos& pos = text.m_para_tables[std::size_t(line.m_para)];
            if (pos.m_table <= 0) continue;
            const TableRecord& table = text.m_tables[UInt32(pos.m_table - 1)];
            const std::string key = std::string(table.m_rows == 2 ? "inner" : "outer") + ":" +
                                    std::to_string(pos.m_row_start) + ":" + std::to_string(pos.m_col_start);
            ExtractedWord word;
            for (UInt64 w = line.m_first_word; ReadWord(text, line, w, word); w = word.m_next) {
                std::string& into = cells[key];
                if (!into.empty()) into += ' ';
                for (UInt32 i = 0; i < word.m_char_count; ++i)
                    into += static_cast<char>(text.m_text[word.m_text_start + i]);
            }
        }
        EXPECT_EQ(cells, (std::map<std::string, std::string>{
                             {"outer:0:0", "AAA"}, {"outer:0:1", "DDD"}, {"inner:0:0", "BBB"}, {"inner:1:0", "CCC"}}));
    }
}

// Image regions become zones only when asked, and only those the options
// keep; recognised zones, even an empty list, rule them out.
TEST(GetFlowsTest, ImageRegionsAsZones) {
    const std::string pixel = "BI /W 1 /H 1 /BPC 8 /CS /G ID \x80 EI";
    const std::string page_sized = "q 285 0 0 285 7.5 7.5 cm " + pixel + " Q";
    const std::string low = "q 100 0 0 4 50 50 cm " + pixel + " Q";
    struct Case {
        const char* name;
        std::string content;
        bool image_zones;
        bool skip_page_sized;
        const char* zones;
        std::size_t expected;
    };
    const Case cases[] = {
        {"not asked", page_sized, false, false, "", 0},
        {"95 % of the page", page_sized, true, false, "", 1},
        {"page-sized skipped", page_sized, true, true, "", 0},
        {"4 units high", low, true, false, "", 0},
        {"recognised zones given", page_sized, true, false, "[]", 0},
    };
    for (const Case& c : cases) {
        PDFDoc doc = OpenFile(FlowPageFile(c.content));
        TextExtractor extractor;
        extractor.m_zone_options[1] = c.image_zones;
        extractor.m_zone_options[2] = c.skip_page_sized;
        extractor.m_zones_json = c.zones;
        extractor.Begin(doc.GetPageIterator().Current(), nullptr, 0, nullptr);
        EXPECT_EQ(extractor.GetText().m_zones.size(), c.expected) << c.name;
    }
}

TEST(PlaceImageZonesTest, TextTestsStopAtTheStepLimit) {
    PDFDoc doc = OpenFile(FlowPageFile(""));
    const Page page = doc.GetPageIterator().Current();
    auto zoned_blocks = [](const LayoutBuilder& builder) {
        std::size_t n = 0;
        for (const auto& layout : builder.m_layouts)
            for (const Block* block : layout->m_blocks) n += dynamic_cast<const ZonedBlock*>(block) ? 1 : 0;
        return n;
    };
    for (const bool limited : {false, true}) {
        Common::WarningCapture warnings;
        TextExtractorImpl extractor;
        ASSERT_TRUE(extractor.PreparePage(page, nullptr, kGeometric));
        extractor.m_zone_options[e_zone_image_zones] = 1;
        // Two runs of text away from three image regions apart from each
        // other.
        HandRun(extractor.m_builder, {1, Rect(200, 10, 240, 20), 10, "ab"});
        HandRun(extractor.m_builder, {9, Rect(200, 280, 240, 290), 10, "cd"});
        extractor.m_builder.CloseOpenParagraph();
        for (int i = 0; i < 3; ++i) {
            auto figure = std::make_shared<Figure>();
            figure->m_id = i;
            figure->m_rect.m_rect = Rect(10 + 60.0 * i, 10 + 80.0 * i, 50 + 60.0 * i, 50 + 80.0 * i);
            extractor.m_glyph_context.m_figures.push_back(figure);
        }
        // Each region's text test walks both runs: room for two tests.
        PlaceImageZones(extractor, page, 0, limited ? 5 : kMaxImageZoneTextSteps);
        EXPECT_EQ(zoned_blocks(extractor.m_builder), limited ? 2u : 3u) << limited;
        EXPECT_EQ(warnings.Count(), limited ? 1u : 0u) << limited;
        EXPECT_EQ(extractor.m_glyph_context.m_figures.size(), 3u) << "the page keeps its regions";
    }
}

// A converter page is set up for content order only when its settings ask.
TEST(BeginConverterPageTest, FlagsFromTheSettings) {
    PDFDoc doc = OpenFile(FlowPageFile(kTwoColumns));
    const Page page = doc.GetPageIterator().Current();
    TextExtractorImpl extractor;
    const UInt8 content_order = 1;
    const UInt8 other = 0;
    EXPECT_TRUE(extractor.BeginConverterPage(page, &content_order));
    EXPECT_EQ(extractor.m_flags, 0xFFFFFEFFu);
    EXPECT_EQ(extractor.m_builder.m_flags, 0xFFFFFEFFu);
    EXPECT_TRUE(extractor.BeginConverterPage(page, &other));
    EXPECT_EQ(extractor.m_flags, 0xFFFFFFFFu);
    EXPECT_TRUE(extractor.BeginConverterPage(page, nullptr));
    EXPECT_EQ(extractor.m_flags, 0xFFFFFFFFu);
}

}  // namespace flow_building_test
}  // namespace kzr::PDF
