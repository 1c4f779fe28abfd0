// Recognised zones: reading the recogniser's JSON into tables and zone
// records (kinds, rectangles mapped from the displayed page, cells sorted
// and widened to the table's edges, separators, the language), its errors
// and limits, the merge passes, the fit of zones to the text, and the page
// pass parking the runs of a table cell in the cell.
#include "PDF/Text/RecognizedZones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/JsonDom.h"
#include "Common/WarningCapture.h"
#include "LayoutFixtures.h"
#include "PDF/Content/ReaderTestUtil.h"
#include "PDF/PDFTestUtil.h"
#include "PDF/Text/LayoutBuilder.h"
#include "PDF/Text/TextExtractorImpl.h"
#include "PDF/Text/TextLimits.h"

namespace kzr::PDF::testing {
namespace recognized_zones_test {

using layout_fixtures::NewRun;
using layout_fixtures::RunSpec;

void ExpectRect(const Rect& r, double x1, double y1, double x2, double y2) {
    EXPECT_DOUBLE_EQ(r.x1, x1);
    EXPECT_DOUBLE_EQ(r.y1, y1);
    EXPECT_DOUBLE_EQ(r.x2, x2);
    EXPECT_DOUBLE_EQ(r.y2, y2);
}

// A one-page document; page_extra goes into the page dictionary after its
// media box.
PDFDoc PageDoc(const std::string& media_box = "[0 0 600 800]", const std::string& page_extra = "") {
    std::map<unsigned, std::string> objects;
    objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox " + media_box + " " + page_extra +
                 " /Resources << >> /Contents 4 0 R >>";
    objects[4] = StreamBody("");
    return OpenFile(ObjectsFile(objects));
}

// An extractor set up for page 1 of doc that has read json.
struct Zones {
    explicit Zones(const std::string& json, PDFDoc d = PageDoc()) : doc(std::move(d)) {
        page = doc.GetPageIterator().Current();
        EXPECT_TRUE(extractor.PreparePage(page, nullptr, 0xFFFFFFFF));
        extractor.SetRecognizedZonesText(page, json);
    }
    const Figure& Zone(std::size_t i) const {
        auto it = extractor.m_zones_in.begin();
        std::advance(it, i);
        return **it;
    }

    PDFDoc doc;
    Page page;
    TextExtractorImpl extractor;
};

// The message of the error that reading json raises, "" when none.
std::string ReadError(const std::string& json, Zones* keep = nullptr) {
    PDFDoc doc = PageDoc();
    TextExtractorImpl extractor;
    const Page page = doc.GetPageIterator().Current();
    extractor.PreparePage(page, nullptr, 0xFFFFFFFF);
    std::string message;
    try {
        extractor.SetRecognizedZonesText(page, json);
    } catch (const Common::Exception& e) {
        message = e.GetMessage();
    }
    if (keep) {
        keep->extractor.m_tables.clear();
        for (auto& t : extractor.m_tables) keep->extractor.m_tables.push_back(std::move(t));
        keep->extractor.m_zones_in = extractor.m_zones_in;
    }
    return message;
}

TEST(RecognizedZones, KindNames) {
    const std::pair<const char*, Int32> names[] = {
        {"image", 1},   {"drawing", 2}, {"figure", 3},  {"diagram", 4},  {"chart", 5},       {"equation", 6},
        {"table", 7},   {"header", 8},  {"footer", 9},  {"footnote", 10}, {"pageNumber", 11}, {"page-number", 11},
    };
    for (const auto& [name, kind] : names) {
        Int32 k = -5;
        EXPECT_TRUE(ZoneKindFromName(name, k)) << name;
        EXPECT_EQ(k, kind) << name;
    }
    for (const char* other : {"Image", "page_number", "images", "", "properties"}) {
        Int32 k = -5;
        EXPECT_FALSE(ZoneKindFromName(other, k)) << other;
        EXPECT_EQ(k, -5) << other;
    }
}

TEST(RecognizedZones, EntriesBecomeZonesTablesAndTheLanguage) {
    Zones z(R"([
        7, "x", null, {"no": "type"}, {"type": 5}, {"type": "unknown", "rect": [0, 0, 1, 1]},
        {"type": "header", "rect": [10, 20, 110, 70], "confidence": 0.75},
        {"type": "footer", "rect": [10, 20, 110, 70], "confidence": 1},
        {"type": "figure", "rect": [1, 2, 3]},
        {"type": "figure", "rect": [1, 2, 3, "4"]},
        {"type": "figure", "rect": [1, 2, 3, 1e300]},
        {"type": "figure", "rect": [1, 2, 3, 4, 5]},
        {"type": "chart", "rect": [0.5, 1, 2.5, 3], "confidence": 1.0},
        {"type": "table", "rect": [0, 0, 50, 50]},
        {"type": "table", "rect": [0, 0, 50, 50], "cells": []},
        {"type": "table", "rect": [0, 0, 50, 50], "cells": "none"},
        {"type": "properties", "langCode": "fr", "lang-code": "de"},
        {"type": "properties", "lang-code": "d\u00e9"}
    ])");
    const TextExtractorImpl& x = z.extractor;
    EXPECT_EQ(x.m_zone_options[e_zone_has_recognized], 1);
    ASSERT_EQ(x.m_zones_in.size(), 4u);
    // Upright page 800 high from (0, 0): y is turned upwards.
    EXPECT_EQ(z.Zone(0).m_kind, e_zone_header);
    ExpectRect(z.Zone(0).m_rect.m_rect, 10, 730, 110, 780);
    EXPECT_EQ(z.Zone(0).m_id, -1);
    EXPECT_DOUBLE_EQ(z.Zone(0).m_confidence, 0.75);
    // An integer confidence is not read.
    EXPECT_EQ(z.Zone(1).m_kind, e_zone_footer);
    EXPECT_DOUBLE_EQ(z.Zone(1).m_confidence, 0.0);
    EXPECT_EQ(z.Zone(2).m_kind, e_zone_chart);
    EXPECT_DOUBLE_EQ(z.Zone(2).m_confidence, 1.0);
    // A table without cells is a zone of kind 7; with "cells" of any kind a
    // table, empty here.
    EXPECT_EQ(z.Zone(3).m_kind, e_zone_table);
    ASSERT_EQ(x.m_tables.size(), 2u);
    for (const auto& t : x.m_tables) {
        EXPECT_EQ(t->m_rows, 0);
        EXPECT_EQ(t->m_cols, 0);
        EXPECT_TRUE(t->m_cells.empty());
        ExpectRect(t->m_rect, 0, 750, 50, 800);
    }
    EXPECT_EQ(x.m_language_code.ToStdStringUtf8(), "d\xC3\xA9");
}

TEST(RecognizedZones, AnEmptyArraySetsTheFlagAndAddsNothing) {
    Zones z("[]");
    EXPECT_EQ(z.extractor.m_zone_options[e_zone_has_recognized], 1);
    EXPECT_TRUE(z.extractor.m_zones_in.empty());
    EXPECT_TRUE(z.extractor.m_tables.empty());
}

TEST(RecognizedZones, RectanglesMapFromTheDisplayedPageForEachRotation) {
    // Crop box 400 wide and 600 high from (100, 50).
    struct Case {
        int rotate;
        double x1, y1, x2, y2;  // the page rectangle of [10, 20, 110, 70]
        double row, column;     // the page values of row 30 and column 40
    };
    const Case cases[] = {
        {0, 110, 580, 210, 630, 620, 140},
        {90, 120, 60, 170, 160, 130, 90},
        {180, 490, 120, 390, 70, 80, 460},
        {270, 430, 640, 480, 540, 470, 610},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotate);
        const std::string extra = "/CropBox [100 50 500 650] /Rotate " + std::to_string(c.rotate);
        Zones z(R"([{"type": "image", "rect": [10, 20, 110, 70]},
                    {"type": "table", "rect": [10, 20, 110, 70], "cells": [],
                     "rowSeparators": [30, "x"], "columnSeparators": [40]}])",
                PageDoc("[0 0 700 900]", extra));
        ASSERT_EQ(z.extractor.m_zones_in.size(), 1u);
        ExpectRect(z.Zone(0).m_rect.m_rect, c.x1, c.y1, c.x2, c.y2);
        ASSERT_EQ(z.extractor.m_tables.size(), 1u);
        const Table& t = *z.extractor.m_tables[0];
        ExpectRect(t.m_rect, c.x1, c.y1, c.x2, c.y2);
        EXPECT_DOUBLE_EQ(t.m_quad[1].x, c.x2);
        EXPECT_DOUBLE_EQ(t.m_quad[1].y, c.y1);
        ASSERT_EQ(t.m_row_separators.size(), 1u);
        EXPECT_DOUBLE_EQ(t.m_row_separators[0], c.row);
        ASSERT_EQ(t.m_col_separators.size(), 1u);
        EXPECT_DOUBLE_EQ(t.m_col_separators[0], c.column);
    }
}

TEST(RecognizedZones, CellsAreSortedByRowThenColumnAndReachTheTableEdges) {
    // Table [0, 0, 100, 40] on a page 800 high; three spellings of the grid
    // keys. The last column ends 3 short of the right edge, a middle cell
    // too; the first row starts 2 below the top.
    Zones z(R"([{"type": "table", "rect": [0, 0, 100, 40], "confidence": 0.5,
                 "row-separators": [20], "columnSeparators": [50],
                 "cells": [
        {"rect": [50, 22, 97, 40], "row-start": 1, "row-end": 1, "column-start": 1, "column-end": 1},
        {"rect": [5, 2, 40, 20], "rowStart": 0, "rowEnd": 0, "columnStart": 0, "columnEnd": 0},
        {"rect": [0, 22, 47, 40], "row-st": 1, "row-en": 1, "col-st": 0, "col-en": 0},
        {"rect": [50, 2, 97, 20], "rowStart": 0, "rowEnd": 0, "columnStart": 1, "columnEnd": 1},
        "not a cell", {"rowStart": 0}
    ]}])");
    ASSERT_EQ(z.extractor.m_tables.size(), 1u);
    const Table& t = *z.extractor.m_tables[0];
    EXPECT_EQ(t.m_rows, 2);
    EXPECT_EQ(t.m_cols, 2);
    EXPECT_DOUBLE_EQ(t.m_confidence, 0.5);
    ASSERT_EQ(t.m_cells.size(), 4u);
    const int order[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(t.m_cells[i]->m_row_start, order[i][0]) << i;
        EXPECT_EQ(t.m_cells[i]->m_col_start, order[i][1]) << i;
    }
    // (0, 0): left edge to 0 and top edge to 0 (page y 800).
    ExpectRect(t.m_cells[0]->m_rect, 0, 780, 40, 800);
    // (0, 1): the last column reaches 100.
    ExpectRect(t.m_cells[1]->m_rect, 50, 780, 100, 800);
    // (1, 0): a middle column's right edge stays; the last row reaches 40.
    ExpectRect(t.m_cells[2]->m_rect, 0, 760, 47, 778);
    ExpectRect(t.m_cells[3]->m_rect, 50, 760, 100, 778);
    EXPECT_DOUBLE_EQ(t.m_cells[3]->m_quad[2].x, 100);
    EXPECT_DOUBLE_EQ(t.m_cells[3]->m_quad[2].y, 778);
    EXPECT_DOUBLE_EQ(t.m_row_separators.at(0), 780);
    EXPECT_DOUBLE_EQ(t.m_col_separators.at(0), 50);
}

TEST(RecognizedZones, SortKeysOfRowsCountColumnsByThousands) {
    Zones z(R"([{"type": "table", "rect": [0, 0, 100, 40], "cells": [
        {"rect": [0, 20, 10, 40], "rowStart": 1, "rowEnd": 1, "columnStart": 0, "columnEnd": 0},
        {"rect": [50, 0, 60, 20], "rowStart": 0, "rowEnd": 0, "columnStart": 5, "columnEnd": 5}]}])");
    const Table& t = *z.extractor.m_tables.at(0);
    EXPECT_EQ(t.m_cells.at(0)->m_col_start, 5);
    EXPECT_EQ(t.m_cells.at(1)->m_row_start, 1);
}

TEST(RecognizedZones, ErrorsOfTheDocumentAndOfTableCells) {
    const std::string cell_prefix = R"([{"type": "image", "rect": [0, 0, 5, 5]},
        {"type": "table", "rect": [0, 0, 50, 50], "cells": []},
        {"type": "table", "rect": [0, 0, 100, 100], "cells": [)";
    struct Case {
        const char* what;
        std::string json;
        const char* message;
    };
    const Case cases[] = {
        {"object root", R"({"type": "image"})", "Expected JSON array"},
        {"no JSON", "[{", "Expected JSON array"},
        {"empty text", "", "Expected JSON array"},
        {"no grid keys", cell_prefix + R"({"rect": [0, 0, 1, 1], "row": 0}]}])",
         "Expected row and column information in a table cell"},
        {"missing key", cell_prefix + R"({"rect": [0, 0, 1, 1], "rowStart": 0, "rowEnd": 0, "columnStart": 0}]}])",
         "Row and column information in table cell are incomplete"},
        {"mixed spellings",
         cell_prefix + R"({"rect": [0, 0, 1, 1], "rowStart": 0, "row-end": 0, "columnStart": 0, "columnEnd": 0}]}])",
         "Row and column information in table cell are incomplete"},
        {"not an integer",
         cell_prefix + R"({"rect": [0, 0, 1, 1], "rowStart": 0, "rowEnd": 0.5, "columnStart": 0, "columnEnd": 0}]}])",
         "Row and column information in table cell are incomplete"},
        {"beyond 32 bits",
         cell_prefix +
             R"({"rect": [0, 0, 1, 1], "rowStart": 0, "rowEnd": 2147483648, "columnStart": 0, "columnEnd": 0}]}])",
         "Row and column information in table cell are incomplete"},
        {"largest end",
         cell_prefix +
             R"({"rect": [0, 0, 1, 1], "rowStart": 0, "rowEnd": 2147483647, "columnStart": 0, "columnEnd": 0}]}])",
         "Row and column information in table cell are out of range (rows 0 to 2147483647, columns 0 to 0)"},
        {"negative",
         cell_prefix + R"({"rect": [0, 0, 1, 1], "rowStart": -1, "rowEnd": 0, "columnStart": 0, "columnEnd": 0}]}])",
         "Row and column information in table cell are out of range (rows -1 to 0, columns 0 to 0)"},
        {"start after end",
         cell_prefix + R"({"rect": [0, 0, 1, 1], "rowStart": 0, "rowEnd": 0, "columnStart": 3, "columnEnd": 2}]}])",
         "Row and column information in table cell are out of range (rows 0 to 0, columns 3 to 2)"},
        {"grid too large",
         cell_prefix +
             R"({"rect": [0, 0, 1, 1], "rowStart": 2000, "rowEnd": 2000, "columnStart": 600, "columnEnd": 600}]}])",
         "A recognised table of 2001 rows and 601 columns exceeds the 1048576 grid slots a table may have"},
        {"cells over the whole grid",
         [&] {
             std::string json = cell_prefix;
             for (int i = 0; i < 5; ++i)
                 json += R"({"rect": [0, 0, 1, 1], "rowStart": 0, "rowEnd": 1023, "columnStart": 0, "columnEnd": 1023},)";
             json.back() = ']';
             return json + "}]";
         }(),
         "The cells of a recognised table cover more than 4194304 grid slots"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Zones kept("[]");
        EXPECT_EQ(ReadError(c.json, &kept), c.message);
        if (c.json.rfind(cell_prefix, 0) == 0) {
            // The table being read is dropped; what came before stays.
            EXPECT_EQ(kept.extractor.m_zones_in.size(), 1u);
            EXPECT_EQ(kept.extractor.m_tables.size(), 1u);
        }
    }
}

TEST(RecognizedZones, ATableWithTooManyCellsIsRefused) {
    std::string json = R"([{"type": "table", "rect": [0, 0, 100, 100], "cells": [)";
    for (UInt64 i = 0; i <= kMaxTableCells; ++i) {
        json += R"({"rect":[0,0,1,1],"rowStart":)" + std::to_string(i / 512) + R"(,"rowEnd":)" +
                std::to_string(i / 512) + R"(,"columnStart":)" + std::to_string(i % 512) + R"(,"columnEnd":)" +
                std::to_string(i % 512) + "},";
    }
    json.back() = ']';
    json += "}]";
    EXPECT_EQ(ReadError(json), "A recognised table has more than 65536 cells");
}

std::shared_ptr<Figure> ZoneOf(const Rect& r, Int32 kind) {
    auto zone = std::make_shared<Figure>();
    zone->m_rect.m_rect = r;
    zone->m_kind = kind;
    return zone;
}

TEST(RecognizedZones, AdjacentZonesOfOneKindMerge) {
    // Two headers that share a vertical span and touch within 1 % of the
    // first one's width; a footer beside them never merges side by side.
    std::list<std::shared_ptr<Figure>> zones = {
        ZoneOf(Rect(0, 700, 100, 720), e_zone_header), ZoneOf(Rect(100.5, 700.2, 200, 720.2), e_zone_header),
        ZoneOf(Rect(200, 700, 300, 720), e_zone_footer)};
    MergeAdjacentZones(zones);
    ASSERT_EQ(zones.size(), 2u);
    ExpectRect(zones.front()->m_rect.m_rect, 0, 700, 200, 720.2);
    EXPECT_EQ(zones.back()->m_kind, e_zone_footer);

    // One above another; a gap of 1 % of the height or more keeps them apart.
    FigureList stacked = {ZoneOf(Rect(0, 100, 100, 200), e_zone_image), ZoneOf(Rect(0.5, 200.5, 100, 300), e_zone_image),
                          ZoneOf(Rect(0, 0, 100, 98), e_zone_image)};
    MergeAdjacentZones(stacked);
    ASSERT_EQ(stacked.size(), 2u);
    ExpectRect(stacked[0]->m_rect.m_rect, 0, 100, 100, 300);
    ExpectRect(stacked[1]->m_rect.m_rect, 0, 0, 100, 98);
}

TEST(RecognizedZones, OverlappingZonesMergeAndTheLargerGivesTheKind) {
    // The header overlaps the larger footer over its whole width and more
    // than half its height.
    std::list<std::shared_ptr<Figure>> zones = {ZoneOf(Rect(0, 0, 100, 20), e_zone_header),
                                                ZoneOf(Rect(0, 5, 100, 40), e_zone_footer)};
    MergeOverlappingZones(zones);
    ASSERT_EQ(zones.size(), 1u);
    EXPECT_EQ(zones.front()->m_kind, e_zone_footer);
    ExpectRect(zones.front()->m_rect.m_rect, 0, 0, 100, 40);

    // Containment merges whatever the overlap; a corner overlap does not.
    FigureList list = {ZoneOf(Rect(0, 0, 100, 100), e_zone_image), ZoneOf(Rect(10, 10, 20, 20), e_zone_chart),
                       ZoneOf(Rect(90, 90, 200, 200), e_zone_image)};
    MergeOverlappingZones(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->m_kind, e_zone_image);
    ExpectRect(list[1]->m_rect.m_rect, 90, 90, 200, 200);

    // After a merge the record that followed the removed one is still
    // compared with the grown zone: B merges into A, then C meets A's union.
    std::list<std::shared_ptr<Figure>> chain = {ZoneOf(Rect(0, 0, 10, 10), e_zone_image),
                                                ZoneOf(Rect(0, 0, 20, 10), e_zone_image),
                                                ZoneOf(Rect(12, 0, 20, 10), e_zone_image)};
    MergeOverlappingZones(chain);
    ASSERT_EQ(chain.size(), 1u);
    ExpectRect(chain.front()->m_rect.m_rect, 0, 0, 20, 10);
}

TEST(RecognizedZones, MergingTenThousandZonesTerminates) {
    // All overlapping: they melt into one.
    std::list<std::shared_ptr<Figure>> overlapping;
    for (int i = 0; i < 10000; ++i) overlapping.push_back(ZoneOf(Rect(i * 0.01, 0, 100 + i * 0.01, 100), e_zone_image));
    MergeOverlappingZones(overlapping);
    MergeAdjacentZones(overlapping);
    ASSERT_EQ(overlapping.size(), 1u);
    EXPECT_NEAR(overlapping.front()->m_rect.m_rect.x2, 199.99, 1e-9);

    // All apart: every pair is compared until the budget ends the merging,
    // with one warning; the list is kept as it is.
    Common::WarningCapture warnings;
    FigureList apart;
    for (int i = 0; i < 10000; ++i) apart.push_back(ZoneOf(Rect(i * 10, 0, i * 10 + 5, 5), e_zone_image));
    MergeAdjacentZones(apart);
    MergeOverlappingZones(apart);
    EXPECT_EQ(apart.size(), 10000u);
    EXPECT_EQ(warnings.Count(), 2u);
}

// Zone claim tests: a zone in the block's frame, the block and their
// intersection.
TEST(RecognizedZones, ZoneClaimsRunByKind) {
    struct Case {
        const char* what;
        Int32 kind;
        Rect zone, block;
        bool strict;
        bool claims;
    };
    const Case cases[] = {
        // Table: a quarter of the width is enough, half the height when strict.
        {"table wide enough", e_zone_table, Rect(0, 0, 100, 100), Rect(70, 10, 110, 20), true, true},
        {"table too narrow", e_zone_table, Rect(0, 0, 100, 100), Rect(95, 10, 115, 20), false, false},
        {"table too low", e_zone_table, Rect(0, 0, 100, 100), Rect(10, 96, 20, 106), true, false},
        {"table low, not strict", e_zone_table, Rect(0, 0, 100, 100), Rect(10, 96, 20, 106), false, true},
        // Other kinds want 65 % of the width.
        {"image 70 %", e_zone_image, Rect(0, 0, 100, 100), Rect(72, 10, 112, 20), false, true},
        {"image 60 %", e_zone_image, Rect(0, 0, 100, 100), Rect(76, 10, 116, 20), false, false},
        // A formula claims what overlaps it by a tenth, unless it sticks out
        // by a quarter of the zone's width.
        {"formula overlap", e_zone_equation, Rect(0, 0, 100, 20), Rect(80, 5, 110, 15), true, true},
        {"formula overhang", e_zone_equation, Rect(0, 0, 100, 20), Rect(80, 5, 130, 15), true, false},
    };
    const ZoneAssignment maps;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Figure zone;
        zone.m_kind = c.kind;
        Rect meet;
        Rect::IntersectRect(meet, c.zone, c.block);
        UInt64 steps = 0;
        EXPECT_EQ(ZoneClaimsRun(zone, c.zone, c.block, meet, maps, c.strict, steps), c.claims);
    }
}

TEST(RecognizedZones, AFormulaClaimsSmallTextNearTheTextItHolds) {
    // A narrow glyph overlapping the formula by less than a tenth of its
    // width but most of its height: claimed only next to a run of the zone.
    Figure zone;
    zone.m_kind = e_zone_equation;
    const Rect zr(0, 0, 100, 40);
    const Rect glyph(99.5, 10, 104.5, 20);
    Rect meet;
    Rect::IntersectRect(meet, zr, glyph);
    ZoneAssignment maps;
    UInt64 steps = 0;
    EXPECT_FALSE(ZoneClaimsRun(zone, zr, glyph, meet, maps, false, steps));
    RunSpec near;
    near.rect = Rect(90, 10, 97, 20);
    auto inside = NewRun(near);
    maps.m_zone_runs[&zone].push_back(inside.get());
    EXPECT_TRUE(ZoneClaimsRun(zone, zr, glyph, meet, maps, false, steps));
    RunSpec far;
    far.rect = Rect(10, 10, 12, 20);
    auto away = NewRun(far);
    maps.m_zone_runs[&zone] = {away.get()};
    EXPECT_FALSE(ZoneClaimsRun(zone, zr, glyph, meet, maps, false, steps));
}

// A builder whose upright layout holds the given blocks.
struct FitPage {
    FitPage() {
        builder.ResetPage(0xFFFFFFFF, false, nullptr, 0);
        layout = std::make_shared<TextLayout>(0xFFFFFFFF, 0, false);
        builder.m_layouts.push_back(layout);
    }
    TLine* AddLine(const Rect& r, Int8 orientation = 0) {
        RunSpec spec;
        spec.rect = r;
        spec.orientation = orientation;
        auto line = std::make_unique<TLine>();
        line->m_rect = r;
        TLine::AddRun(*line, NewRun(spec).release());
        line->m_rect = r;
        layout->m_blocks.push_back(line.get());
        return line.release();
    }
    TRun* AddRun(const Rect& r, Int8 orientation = 0) {
        RunSpec spec;
        spec.rect = r;
        spec.orientation = orientation;
        TRun* run = NewRun(spec).release();
        layout->m_blocks.push_back(run);
        return run;
    }
    LayoutBuilder builder;
    std::shared_ptr<TextLayout> layout;
};

TEST(RecognizedZones, FittingZonesToTheText) {
    struct Case {
        const char* what;
        Int32 kind;
        Rect line;
        double x1, y1, x2, y2;  // the zone afterwards, from (100, 100, 200, 200)
    };
    const Case cases[] = {
        // A line inside changes nothing.
        {"inside", e_zone_image, Rect(110, 150, 190, 160), 100, 100, 200, 200},
        // Mostly inside: claimed, the zone grows over it.
        {"claimed", e_zone_image, Rect(120, 150, 210, 160), 100, 100, 210, 200},
        // Grazing the right edge: the edge is pulled back 1 before the line.
        {"grazing on the right", e_zone_image, Rect(195, 150, 300, 160), 100, 100, 194, 200},
        {"grazing on the left", e_zone_image, Rect(0, 150, 105, 160), 106, 100, 200, 200},
        // Sticking out above, and not half inside: the top comes down.
        {"above", e_zone_image, Rect(120, 196, 180, 210), 100, 100, 200, 195},
        {"below", e_zone_image, Rect(120, 90, 180, 104), 100, 105, 200, 200},
        // Crossing a wide stretch of the zone without being claimed: kept.
        {"wide crossing", e_zone_image, Rect(150, 150, 400, 160), 100, 100, 200, 200},
        // Apart: nothing; a formula's box reaches a little further.
        {"apart", e_zone_image, Rect(200.5, 150, 260, 160), 100, 100, 200, 200},
        {"next to a formula", e_zone_equation, Rect(200.5, 150, 300, 160), 100, 100, 199.5, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FitPage page;
        page.AddLine(c.line);
        std::list<std::shared_ptr<Figure>> zones = {ZoneOf(Rect(100, 100, 200, 200), c.kind)};
        ZoneAssignment maps;
        FitZonesToText(page.builder, zones, maps);
        ExpectRect(zones.front()->m_rect.m_rect, c.x1, c.y1, c.x2, c.y2);
    }
}

TEST(RecognizedZones, FittingSkipsTextOfOtherZonesAndTurnsForVerticalText) {
    {
        // The line's run belongs to another zone.
        FitPage page;
        TLine* line = page.AddLine(Rect(120, 150, 210, 160));
        std::list<std::shared_ptr<Figure>> zones = {ZoneOf(Rect(100, 100, 200, 200), e_zone_image)};
        Figure other;
        ZoneAssignment maps;
        maps.m_run_zone[line->m_runs.front()] = &other;
        FitZonesToText(page.builder, zones, maps);
        ExpectRect(zones.front()->m_rect.m_rect, 100, 100, 200, 200);
    }
    {
        // A run of orientation 10 (one quarter turn): the zone is compared in
        // the run's frame, (x, y) -> (y, -x), grown there and turned back.
        FitPage page;
        page.AddLine(Rect(120, -210, 190, -150), 10);
        std::list<std::shared_ptr<Figure>> zones = {ZoneOf(Rect(100, 100, 200, 200), e_zone_image)};
        ZoneAssignment maps;
        FitZonesToText(page.builder, zones, maps);
        ExpectRect(zones.front()->m_rect.m_rect, 100, 100, 210, 200);
    }
}

TEST(RecognizedZones, FittingAManyZonesPageIsBounded) {
    // Every zone against every run; a small budget ends it with one warning.
    FitPage page;
    for (int i = 0; i < 100; ++i) page.AddRun(Rect(i, 0, i + 0.5, 1));
    std::list<std::shared_ptr<Figure>> zones;
    for (int i = 0; i < 100; ++i) zones.push_back(ZoneOf(Rect(i, 0, i + 0.25, 1), e_zone_image));
    Common::WarningCapture warnings;
    FitZonesToText(page.builder, zones, ZoneAssignment(), 5000);
    EXPECT_EQ(warnings.Count(), 1u);
}

// A page with a Type 3 font whose letters are 5 wide and 7 high at size 10.
std::string CellPage(const std::string& content, const std::string& page_extra = "") {
    std::string widths;
    for (int c = 65; c <= 90; ++c) widths += "50 ";
    std::string procs;
    for (char c = 'A'; c <= 'Z'; ++c) procs += std::string(" /") + c + " 6 0 R";
    std::string differences = "65";
    for (char c = 'A'; c <= 'Z'; ++c) differences += std::string(" /") + c;
    std::map<unsigned, std::string> objects;
    objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] " + page_extra +
                 " /Resources << /Font << /F 5 0 R >> >> /Contents 4 0 R >>";
    objects[4] = StreamBody(content);
    objects[5] = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.01 0 0 0.01 0 0] "
                 "/FirstChar 65 /LastChar 90 /Widths [" +
                 widths + "] /Encoding << /Type /Encoding /Differences [" + differences + "] >> /CharProcs <<" +
                 procs + " >> /Resources << >> >>";
    objects[6] = StreamBody("50 0 d0 5 0 40 70 re f");
    return ObjectsFile(objects);
}

// The glyph values of the runs parked in a cell, runs split by "|".
std::string Parked(const TCell& cell) {
    std::string out;
    for (const ParkedRun& parked : cell.m_parked) {
        const auto* run = dynamic_cast<const TRun*>(parked.m_block.get());
        if (!run) continue;
        if (!out.empty()) out += '|';
        for (const WordFrag& frag : run->m_frags)
            for (const GlyphRecord& g : frag.m_glyphs) out += static_cast<char>(g.m_char);
    }
    return out;
}

// The glyph values of a block tree, in tree order.
void GlyphsOf(const Block* b, std::string& out) {
    if (const auto* para = dynamic_cast<const TPara*>(b)) {
        for (const TLine* l : para->m_lines) GlyphsOf(l, out);
    } else if (const auto* line = dynamic_cast<const TLine*>(b)) {
        for (const TRun* r : line->m_runs) GlyphsOf(r, out);
    } else if (const auto* run = dynamic_cast<const TRun*>(b)) {
        for (const WordFrag& frag : run->m_frags)
            for (const GlyphRecord& g : frag.m_glyphs) out += static_cast<char>(g.m_char);
    }
}

// The glyph values the page's own layouts hold, sorted.
std::string OnPage(const LayoutBuilder& builder) {
    std::string out;
    for (const auto& layout : builder.m_layouts)
        for (const Block* b : layout->m_blocks) GlyphsOf(b, out);
    std::sort(out.begin(), out.end());
    return out;
}

// Reads the text elements of page 1 of file after the zones; the runs of
// cells are parked, the others reach the builder.
struct CellPass {
    CellPass(const std::string& file, const std::string& zones, UInt64 lookup_limit = kMaxZoneLookupSteps)
        : doc(OpenFile(file)) {
        const Page page = doc.GetPageIterator().Current();
        extractor.PreparePage(page, nullptr, 0xFFFFFFFF);
        extractor.m_zone_index.m_step_limit = lookup_limit;
        extractor.SetRecognizedZonesText(page, zones);
        ElementReader reader;
        reader.Begin(page);
        while (Element* e = reader.Next())
            if (e->GetType() == Element::e_text) extractor.ProcessTextElement(*e, reader);
        reader.End();
        extractor.FlushBuilder();
    }
    const TCell& Cell(std::size_t i) const { return *extractor.m_tables.at(0)->m_cells.at(i); }

    PDFDoc doc;
    TextExtractorImpl extractor;
};

TEST(RecognizedZones, RunsOfATableCellAreParkedInTheCell) {
    // Page 800 high. The table spans y 90 to 130 in recogniser terms (page y
    // 670 to 710) over x 10 to 210, two cells side by side; AB lies in the
    // first, CD in the second, EF in the table below both cells, GH outside.
    const std::string content =
        "BT /F 10 Tf 20 690 Td (AB) Tj 100 0 Td (CD) Tj ET "
        "BT /F 10 Tf 20 672 Td (EF) Tj ET "
        "BT /F 10 Tf 20 400 Td (GH) Tj ET";
    // A third cell in the second row, at the right, leaves the second row's
    // left part without a cell.
    const std::string zones = R"([{"type": "table", "rect": [10, 90, 210, 130], "cells": [
        {"rect": [10, 90, 110, 120], "rowStart": 0, "rowEnd": 0, "columnStart": 0, "columnEnd": 0},
        {"rect": [110, 90, 210, 120], "rowStart": 0, "rowEnd": 0, "columnStart": 1, "columnEnd": 1},
        {"rect": [150, 120, 210, 130], "rowStart": 1, "rowEnd": 1, "columnStart": 1, "columnEnd": 1}]}])";
    CellPass pass(CellPage(content), zones);
    EXPECT_EQ(Parked(pass.Cell(0)), "AB");
    EXPECT_EQ(Parked(pass.Cell(1)), "CD");
    EXPECT_EQ(OnPage(pass.extractor.m_builder), "EFGH");

    // Without the zones nothing is parked.
    CellPass plain(CellPage(content), "[]");
    EXPECT_EQ(OnPage(plain.extractor.m_builder), "ABCDEFGH");
}

TEST(RecognizedZones, CellLookupsAreBounded) {
    // Every glyph of the page is looked up in the table (the table and its
    // one cell: two steps): the budget ends the lookups with one warning,
    // and the page keeps the rest of its text.
    const std::string zones = R"([{"type": "table", "rect": [0, 0, 600, 800], "cells": [
        {"rect": [0, 0, 600, 800], "rowStart": 0, "rowEnd": 0, "columnStart": 0, "columnEnd": 0}]}])";
    std::string content = "BT /F 10 Tf 20 700 Td ";
    for (int i = 0; i < 20; ++i) content += "(ABCDEFGHIJKLMNOPQRSTUVWXYZ) Tj 0 -10 Td ";
    content += "ET";
    Common::WarningCapture warnings;
    // 520 glyphs; 400 steps last for 199 of them, and the 200th, which
    // passes the budget, still gets its cell.
    CellPass pass(CellPage(content), zones, 400);
    EXPECT_EQ(warnings.Count(), 1u);
    EXPECT_EQ(OnPage(pass.extractor.m_builder).size(), 520u - 200u);
    const std::string parked = Parked(pass.Cell(0));
    EXPECT_EQ(parked.size() - std::count(parked.begin(), parked.end(), '|'), 200u) << parked;
}

TEST(RecognizedZones, GlyphsOfALargeTableFindTheirCells) {
    // 30 rows of 30 cells, one glyph in each of the first 26 columns of
    // each row: every glyph goes to its own cell, and within the budget
    // that a walk over every cell would pass (780 glyphs of 901 steps).
    std::string zones = R"([{"type": "table", "rect": [0, 0, 600, 600], "cells": [)";
    for (int r = 0; r < 30; ++r) {
        for (int c = 0; c < 30; ++c) {
            zones += R"({"rect": [)" + std::to_string(c * 20) + "," + std::to_string(r * 20) + "," +
                     std::to_string(c * 20 + 20) + "," + std::to_string(r * 20 + 20) + R"(], "rowStart": )" +
                     std::to_string(r) + R"(, "rowEnd": )" + std::to_string(r) + R"(, "columnStart": )" +
                     std::to_string(c) + R"(, "columnEnd": )" + std::to_string(c) + "},";
        }
    }
    zones.back() = ']';
    zones += "}]";
    // Row r's glyphs at page y 800 - 20 r - 15, one every 20 units from 5.
    std::string content = "BT /F 10 Tf 2 Tc 15 Tz ";
    for (int r = 0; r < 30; ++r) {
        content += "1 0 0 1 5 " + std::to_string(800 - 20 * r - 15) + " Tm ";
        for (char c = 'A'; c <= 'Z'; ++c) content += std::string("(") + c + ") Tj 20 0 Td ";
    }
    content += "ET";
    Common::WarningCapture warnings;
    CellPass pass(CellPage(content), zones, 200000);
    EXPECT_EQ(warnings.Count(), 0u);
    EXPECT_EQ(OnPage(pass.extractor.m_builder), "");
    const Table& table = *pass.extractor.m_tables.at(0);
    for (const TCell* cell : table.m_cells) {
        const std::string expected =
            cell->m_col_start < 26 ? std::string(1, char('A' + cell->m_col_start)) : std::string();
        EXPECT_EQ(Parked(*cell), expected) << cell->m_row_start << " " << cell->m_col_start;
    }
}

}  // namespace recognized_zones_test
}  // namespace kzr::PDF::testing
