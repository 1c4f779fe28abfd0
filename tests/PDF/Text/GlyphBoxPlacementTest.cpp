// Placing character boxes: the box of a character for simple, composite and
// Type 3 fonts, run quads under mirroring matrices, the strict overlap of a
// run with a region, runs put between the runs of a line, and the zone and
// cell that take a box.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <cstdint>

#include "PDF/Content/ContentStartup.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/ElementTestFonts.h"
#include "PDF/Content/ReaderTestUtil.h"
#include "PDF/Text/GlyphBoxPlacement.h"
#include "PDF/Text/ZoneGeometry.h"
#include "PDF/Text/TRunState.h"

namespace kzr::PDF {
namespace {

using testing::ObjOf;

void ExpectPlaced(const Rect& got, double x1, double y1, double x2, double y2, const std::string& what) {
    EXPECT_NEAR(got.x1, x1, 1e-9) << what;
    EXPECT_NEAR(got.y1, y1, 1e-9) << what;
    EXPECT_NEAR(got.x2, x2, 1e-9) << what;
    EXPECT_NEAR(got.y2, y2, 1e-9) << what;
}

// One character of code 'A' at (x, y).
struct OneChar {
    OneChar(double x, double y) : positions{x, y} {}
    CharIterator Iterator() const { return CharIterator(1, positions, nullptr, &code, 1); }
    double positions[2];
    UInt8 code = 'A';
};

// A composite font whose codes are their CIDs, with its own ascent and
// descent.
class IdentityType0 : public testing::TestType0Font {
public:
    IdentityType0(SDF::Obj* dict, Font descendant, bool horizontal)
        : TestType0Font(dict, std::move(descendant), horizontal) {}
    using TestType0Font::MapToCID;
    UInt32 MapToCID(UInt32 code) override { return code; }
    double GetAscent() override { return 880; }
    double GetDescent() override { return -120; }
};

struct IdentityComposite {
    explicit IdentityComposite(bool horizontal) : type0_dict(new SDF::Dict()), cid_dict(new SDF::Dict()) {
        cid = new testing::TestCIDFont(cid_dict.get());
        font = Font::Adopt(new IdentityType0(type0_dict.get(), Font::Adopt(cid), horizontal));
    }
    std::unique_ptr<SDF::Dict> type0_dict;
    std::unique_ptr<SDF::Dict> cid_dict;
    testing::TestCIDFont* cid;
    Font font;
};

// A simple font: every code 500 wide.
class WideSimpleFont : public testing::TestSimpleFont {
public:
    using TestSimpleFont::TestSimpleFont;
    bool IsSimple() const override { return true; }
};

TEST(ComputeCharBox, SimpleAndCompositeFonts) {
    ElementReader reader;
    std::unique_ptr<SDF::Dict> simple_dict(new SDF::Dict());
    TRunState state;
    state.m_font = Font::Adopt(new WideSimpleFont(simple_dict.get()));
    state.m_font_size = 10;
    state.m_horizontal_scale = 1;
    state.m_ascent = 8;
    state.m_descent = -2;
    const OneChar at(100, 200);
    Rect box;
    ComputeCharBox(at.Iterator(), state, reader, box);
    ExpectPlaced(box, 100, 198, 105, 208, "simple font");

    state.m_horizontal_scale = 0.5;
    ComputeCharBox(at.Iterator(), state, reader, box);
    ExpectPlaced(box, 100, 198, 102.5, 208, "horizontal scaling");

    // A composite font takes the width of the code's CID from its CIDFont.
    IdentityComposite horizontal(true);
    horizontal.cid->m_widths['A'] = 600;
    state.m_font = horizontal.font;
    state.m_horizontal_scale = 1;
    ComputeCharBox(at.Iterator(), state, reader, box);
    ExpectPlaced(box, 100, 198, 106, 208, "composite, horizontal");
}


TEST(ComputeCharBox, VerticalWritingHangsBelowTheOrigin) {
    ElementReader reader;
    IdentityComposite vertical(false);
    vertical.cid->m_vertical['A'] = {-1000, 500, 880};
    TRunState state;
    state.m_font = vertical.font;
    state.m_horizontal = false;
    state.m_font_size = 10;
    state.m_horizontal_scale = 1;
    // The run state's offsets play no part in vertical writing.
    state.m_ascent = 8;
    state.m_descent = -2;
    const OneChar at(100, 200);
    Rect box;
    ComputeCharBox(at.Iterator(), state, reader, box);
    ExpectPlaced(box, 100, 198.8, 110, 188.8, "vertical");
}

// Type 3 glyphs are measured on a reader standing at their text element.
class Type3CharBoxTest : public ::testing::Test {
protected:
    void SetUp() override { InstallType3GlyphReader(); }

    // The box of the first character of the page's first text element, the
    // run state from the font and the given offsets.
    Rect BoxOf(const std::string& procedure, double width, const std::string& matrix, double ascent,
               double descent, double size = 10) {
        std::map<unsigned, std::string> objects;
        objects[10] = testing::StreamBody(procedure);
        objects[5] = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 0 0] /FontMatrix " + matrix +
                     " /CharProcs << /g 10 0 R >> /Encoding << /Type /Encoding /Differences [97 /g 98 /none] >> "
                     "/FirstChar 97 /LastChar 98 /Widths [" + std::to_string(width) + " " +
                     std::to_string(width) + "] >>";
        const std::string content = "BT /T3 " + std::to_string(size) + " Tf (" + m_text + ") Tj ET";
        PDFDoc doc = testing::OpenFile(testing::ReaderFile(content, "<< /Font << /T3 5 0 R >> >>", objects));
        ElementReader reader;
        reader.Begin(doc.GetPageIterator().Current());
        Rect box(-1, -1, -1, -1);
        for (Element* e = reader.Next(); e; e = reader.Next()) {
            if (e->GetType() != Element::e_text) continue;
            TRunState state;
            state.m_font = e->GetGState().GetFont();
            state.m_font_type = Font::e_Type3;
            state.m_font_size = size;
            state.m_horizontal_scale = 1;
            state.m_type3_scale = state.m_font.GetType3FontMatrix().a;
            state.m_ascent = ascent;
            state.m_descent = descent;
            ComputeCharBox(e->GetCharIterator(), state, reader, box);
            break;
        }
        reader.End();
        return box;
    }

    std::string m_text = "a";
};

TEST_F(Type3CharBoxTest, OffsetsWidthsProceduresAndD1Boxes) {
    const char* const milli = "[0.001 0 0 0.001 0 0]";
    // Offsets and a width: the metrics alone.
    ExpectPlaced(BoxOf("1000 0 d0 0 0 10 10 re f", 500, milli, 7, -2), 0, -2, 5, 7, "from the offsets");
    // Without offsets the procedure's elements give the height (in the
    // reader's space: font matrix and size applied).
    ExpectPlaced(BoxOf("0 0 d0 0 -200 100 900 re f", 1000, "[0.01 0 0 0.01 0 0]", 0, 0, 1), 0, -2, 10, 7,
               "from the elements");
    // Nothing drawn: the d1 box through the font matrix and size.
    ExpectPlaced(BoxOf("500 0 0 -10 500 700 d1", 500, milli, 0, 0), 0, -0.1, 5, 7, "from d1");
    // Nothing drawn and d0: no box.
    ExpectPlaced(BoxOf("500 0 d0", 500, milli, 0, 0), 0, 0, 0, 0, "d0, nothing drawn");
    // A singular font matrix gives no box.
    ExpectPlaced(BoxOf("0 0 d0 0 0 100 100 re f", 500, "[0 0 0 0.001 0 0]", 0, 0), 0, 0, 0, 0, "singular");
    // A code without procedure and without width.
    m_text = "b";
    ExpectPlaced(BoxOf("0 0 d0", 0, milli, 0, 0), 0, 0, 0, 0, "no procedure");
}

TEST(SetRunQuad, CornersFollowTheMatrixOrientation) {
    struct Case {
        const char* what;
        Common::Matrix2D m;
        bool identity;
        Quad quad;
    } const cases[] = {
        {"identity", Common::Matrix2D(), true, Quad(1, 2, 5, 2, 5, 8, 1, 8)},
        {"a < 0 starts at x2", Common::Matrix2D(-1, 0, 0, 1, 0, 0), false, Quad(-5, 2, -1, 2, -1, 8, -5, 8)},
        {"d < 0 starts at y2", Common::Matrix2D(1, 0, 0, -1, 0, 100), false, Quad(1, 92, 5, 92, 5, 98, 1, 98)},
        {"identity flag: corners not mapped", Common::Matrix2D(2, 0, 0, 2, 0, 0), true, Quad(1, 2, 5, 2, 5, 8, 1, 8)},
        {"turned a quarter", Common::Matrix2D(0, 1, -1, 0, 0, 0), false, Quad(-2, 1, -2, 5, -8, 5, -8, 1)},
    };
    for (const Case& c : cases) {
        BlockPtr holder(new TRun(1));
        holder->m_rect = Rect(1, 2, 5, 8);
        SetRunQuad(holder, !c.identity, c.identity, c.m, holder->m_rect);
        for (int i = 0; i < 4; ++i) {
            EXPECT_DOUBLE_EQ(holder->m_quad[i].x, c.quad[i].x) << c.what << " corner " << i;
            EXPECT_DOUBLE_EQ(holder->m_quad[i].y, c.quad[i].y) << c.what << " corner " << i;
        }
        EXPECT_EQ(holder->m_axis_aligned, !c.identity) << c.what;
        ExpectPlaced(holder->m_rect, 1, 2, 5, 8, c.what);
    }
    BlockPtr empty;
    SetRunQuad(empty, true, true, Common::Matrix2D(), Rect());
    EXPECT_FALSE(empty);
}

TEST(RunOverlapsBox, StrictOverlapVisibilityAndOrder) {
    TRun run(1);
    run.m_rect = Rect(10, 10, 20, 20);
    run.m_element_index = 5;
    run.m_visible = true;
    const Rect inside(12, 12, 14, 14);
    struct Case {
        const char* what;
        bool visible, axis_aligned, respect;
        UInt64 order;
        Rect box;
        bool overlaps;
    } const cases[] = {
        {"overlap, the region came before", true, true, false, 4, inside, true},
        {"touching edges do not overlap", true, true, false, 4, Rect(20, 10, 30, 20), false},
        {"a visible run is left out when asked", true, true, true, 4, inside, false},
        {"an invisible run is kept when asked", false, true, true, 4, inside, true},
        {"a region at the run's element", true, true, false, 5, inside, false},
        {"a region after the run", true, true, false, 9, inside, false},
        {"an invisible run whatever the order", false, true, false, 9, inside, true},
        {"not axis-aligned: the quad's bounds", false, false, false, 0, Rect(40, 40, 45, 45), true},
        {"not axis-aligned: outside the quad", false, false, false, 0, Rect(12, 12, 14, 14), false},
    };
    for (const Case& c : cases) {
        run.m_visible = c.visible;
        run.m_axis_aligned = c.axis_aligned;
        run.m_quad = Quad(30, 30, 50, 30, 50, 50, 30, 50);
        EXPECT_EQ(RunOverlapsBox(run, c.order, c.box, c.respect), c.overlaps) << c.what;
    }
}

TRun* RunAt(double x1, double x2) {
    auto* run = new TRun(1);
    run->m_rect = Rect(x1, 0, x2, 10);
    run->m_frags.emplace_back();
    return run;
}

TEST(InsertRunIntoLine, OnlyBetweenRuns) {
    struct Case {
        const char* what;
        double x1, x2;
        int position;  // index in the line afterwards, -1: not taken
    } const cases[] = {
        {"after the first run ends: before the second", 12, 18, 1},
        {"far right: still before the second run, never after the last", 55, 60, 1},
        {"inside the first run, the second reaching further", 5, 8, 1},
        {"from inside the first run past the second", 5, 45, -1},
        {"left of every run", -5, 1, -1},
    };
    for (const Case& c : cases) {
        TLine line;
        line.m_runs = {RunAt(0, 10), RunAt(20, 40), RunAt(50, 52)};
        BlockPtr holder(RunAt(c.x1, c.x2));
        TRun* run = static_cast<TRun*>(holder.get());
        const bool taken = InsertRunIntoLine(holder, line);
        EXPECT_EQ(taken, c.position >= 0) << c.what;
        if (!taken) {
            EXPECT_EQ(holder.get(), run) << c.what;
            EXPECT_EQ(run->m_frags.front().m_flags, 0) << c.what;
            continue;
        }
        EXPECT_FALSE(holder) << c.what;
        EXPECT_EQ(*std::next(line.m_runs.begin(), c.position), run) << c.what;
        EXPECT_EQ(run->m_frags.front().m_flags, WordFrag::e_break_before | WordFrag::e_break_after) << c.what;
    }
    // A line of one run has no pair to go between.
    TLine single;
    single.m_runs = {RunAt(0, 10)};
    BlockPtr holder(RunAt(20, 30));
    EXPECT_FALSE(InsertRunIntoLine(holder, single));
    EXPECT_TRUE(holder);
    TLine empty;
    EXPECT_FALSE(InsertRunIntoLine(holder, empty));
}

ZoneCellArea Cell(double x1, double y1, double x2, double y2) {
    ZoneCellArea cell;
    cell.m_rect = Rect(x1, y1, x2, y2);
    return cell;
}

TEST(AssignBoxToZone, ZonesAndCells) {
    // Zone 0: (0, 0, 100, 100) with two cells side by side; zone 1 without
    // cells at (200, 0, 300, 100).
    auto zones = [] {
        std::vector<ZoneArea> z(2);
        z[0].m_rect = Rect(0, 0, 100, 100);
        z[0].m_cells = {Cell(0, 0, 50, 100), Cell(50, 0, 100, 100)};
        z[1].m_rect = Rect(200, 0, 300, 100);
        return z;
    };
    struct Case {
        const char* what;
        Int32 direction;
        Rect box;
        int zone;  // -1 none
        int cell;  // -1 the zone itself
    } const cases[] = {
        {"inside a cell", 0, Rect(10, 10, 20, 20), 0, 0},
        {"corners in any order", 0, Rect(60, 20, 55, 10), 0, 1},
        {"crossing cells: the larger overlap", 0, Rect(40, 10, 70, 20), 0, 1},
        {"a zone without cells", 0, Rect(210, 10, 220, 20), 1, -1},
        {"half inside a zone: none", 0, Rect(-10, 10, 10, 20), -1, -1},
        {"zero width: none", 0, Rect(10, 10, 10, 20), -1, -1},
        {"an oblique direction: none", 5, Rect(10, 10, 20, 20), -1, -1},
        {"turned a quarter: the zone turned too", 10, Rect(10, -20, 20, -10), 0, 0},
        {"partly outside the zone, most in a cell", 0, Rect(45, -2, 95, 90), 0, 1},
        {"partly outside, no cell covers enough", 0, Rect(20, -5, 80, 90), 0, -1},
    };
    for (const Case& c : cases) {
        std::vector<ZoneArea> z = zones();
        const ZoneChoice choice = AssignBoxToZone(z, c.direction, c.box);
        if (c.zone < 0) {
            EXPECT_EQ(choice.mp_zone, nullptr) << c.what;
            continue;
        }
        ASSERT_EQ(choice.mp_zone, &z[static_cast<std::size_t>(c.zone)]) << c.what;
        if (c.cell < 0) {
            EXPECT_EQ(choice.mp_cell, nullptr) << c.what;
            continue;
        }
        ZoneCellArea& cell = z[static_cast<std::size_t>(c.zone)].m_cells[static_cast<std::size_t>(c.cell)];
        ASSERT_EQ(choice.mp_cell, &cell) << c.what;
        EXPECT_EQ(cell.m_count, 1) << c.what;
        Rect r = c.box;
        r.Normalize();
        ExpectPlaced(cell.m_text_box, r.x1, r.y1, r.x2, r.y2, c.what);
    }
}

TEST(AssignBoxToZone, ATableInsideACellTakesItsOwnText) {
    // Outer (0, 0, 200, 100) in two cells; inner (110, 10, 190, 90) inside
    // the right cell, in two rows; a zone without cells over the outer's
    // left cell; a copy of the outer.
    const std::vector<ZoneCellArea> outer_cells = {Cell(0, 0, 100, 100), Cell(100, 0, 200, 100)};
    const std::vector<ZoneCellArea> inner_cells = {Cell(110, 10, 190, 50), Cell(110, 50, 190, 90)};
    struct Case {
        const char* what;
        std::vector<int> order;  // of the zones above, by number
        Rect box;
        int zone;  // index into order
        int cell;
    } const cases[] = {
        {"inside the inner table, outer first", {0, 1}, Rect(120, 20, 130, 30), 1, 0},
        {"inside the inner table, inner first", {1, 0}, Rect(120, 60, 130, 70), 0, 1},
        {"beside the inner table", {0, 1}, Rect(20, 20, 30, 30), 0, 0},
        {"in the outer cell around the inner table", {0, 1}, Rect(195, 20, 198, 30), 0, 1},
        {"a zone without cells inside the outer one takes nothing from it", {0, 2}, Rect(20, 20, 30, 30), 0, 0},
        {"the same rectangle twice: the first", {0, 3}, Rect(20, 20, 30, 30), 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<ZoneArea> z;
        for (int which : c.order) {
            ZoneArea area;
            area.m_rect = which == 1 ? Rect(110, 10, 190, 90) : which == 2 ? Rect(0, 0, 100, 100) : Rect(0, 0, 200, 100);
            if (which == 0 || which == 3) area.m_cells = outer_cells;
            if (which == 1) area.m_cells = inner_cells;
            z.push_back(area);
        }
        const ZoneChoice choice = AssignBoxToZone(z, 0, c.box);
        ASSERT_EQ(choice.mp_zone, &z[static_cast<std::size_t>(c.zone)]) << c.what;
        if (c.cell < 0) {
            EXPECT_EQ(choice.mp_cell, nullptr) << c.what;
        } else {
            EXPECT_EQ(choice.mp_cell, &z[static_cast<std::size_t>(c.zone)].m_cells[static_cast<std::size_t>(c.cell)])
                << c.what;
        }
    }
}

TEST(AssignBoxToZone, AnIndexedZoneAnswersAsTheWalkOverEveryCell) {
    // A zone of 12 x 12 cells with a few spanning cells and one over the
    // whole zone (a wide cell of the index): boxes of every size and place,
    // in the four directions, reach the same cells with and without the
    // index, and leave the same counts and text boxes.
    auto zone = [] {
        std::vector<ZoneArea> z(1);
        z[0].m_rect = Rect(0, 0, 240, 240);
        for (int r = 0; r < 12; ++r)
            for (int c = 0; c < 12; ++c) z[0].m_cells.push_back(Cell(c * 20, r * 20, c * 20 + 20, r * 20 + 20));
        z[0].m_cells.push_back(Cell(40, 40, 100, 60));
        z[0].m_cells.push_back(Cell(0, 200, 240, 240));
        z[0].m_cells.push_back(Cell(-10, -10, 250, 250));
        return z;
    };
    std::vector<ZoneArea> plain = zone();
    std::vector<ZoneArea> indexed = zone();
    IndexZoneCells(indexed[0]);
    ASSERT_FALSE(indexed[0].m_index.m_buckets.empty());
    ASSERT_FALSE(indexed[0].m_index.m_wide.empty());
    std::uint32_t seed = 12345;
    auto next = [&seed](double span) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % 100000 / 100000.0 * span;
    };
    const Int32 directions[] = {0, 10, 20, 30};
    UInt64 plain_steps = 0, indexed_steps = 0;
    for (int i = 0; i < 4000; ++i) {
        const Int32 d = directions[i % 4];
        const double w = 1 + next(i % 3 == 0 ? 60 : 15);
        const double h = 1 + next(i % 5 == 0 ? 60 : 15);
        Rect page_box(next(260) - 10, next(260) - 10, 0, 0);
        page_box.x2 = page_box.x1 + w;
        page_box.y2 = page_box.y1 + h;
        // The box in the text's frame, as the extractor gives it.
        const Rect box = RotateRectByQuarterTurns(page_box, d / 10);
        const ZoneChoice a = AssignBoxToZone(plain, d, box, &plain_steps);
        const ZoneChoice b = AssignBoxToZone(indexed, d, box, &indexed_steps);
        ASSERT_EQ(a.mp_zone != nullptr, b.mp_zone != nullptr) << i;
        ASSERT_EQ(a.mp_cell ? a.mp_cell - plain[0].m_cells.data() : -1,
                  b.mp_cell ? b.mp_cell - indexed[0].m_cells.data() : -1)
            << i;
    }
    for (std::size_t k = 0; k < plain[0].m_cells.size(); ++k) {
        EXPECT_EQ(plain[0].m_cells[k].m_count, indexed[0].m_cells[k].m_count) << k;
        EXPECT_TRUE(plain[0].m_cells[k].m_text_box.ApproxEquals(indexed[0].m_cells[k].m_text_box)) << k;
    }
    EXPECT_LT(indexed_steps * 5, plain_steps);
}

TEST(AssignBoxToZone, ACellThatContainsTheBoxWinsOverAnEarlierOverlap) {
    std::vector<ZoneArea> z(1);
    z[0].m_rect = Rect(0, 0, 100, 100);
    // The first cell overlaps the box; the second contains it.
    z[0].m_cells = {Cell(0, 0, 40, 60), Cell(30, 30, 45, 45)};
    const ZoneChoice choice = AssignBoxToZone(z, 0, Rect(32, 32, 44, 44));
    EXPECT_EQ(choice.mp_cell, &z[0].m_cells[1]);
}

TEST(AssignBoxToZone, TheSecondCellWinsForTextAlreadyInIt) {
    // Two cells one above the other, overlapping in a wide band; the box
    // lies in neither, more in the upper (best) one, which has no text yet,
    // and beside text of the lower one: it joins that text.
    auto make = [] {
        std::vector<ZoneArea> z(1);
        z[0].m_rect = Rect(0, 0, 100, 100);
        z[0].m_cells = {Cell(0, 40, 100, 100), Cell(0, 0, 100, 50)};
        return z;
    };
    const Rect box(10, 38, 20, 60);
    {
        std::vector<ZoneArea> z = make();
        z[0].m_cells[1].m_count = 1;
        z[0].m_cells[1].m_text_box = Rect(0, 45, 8, 55);
        EXPECT_EQ(AssignBoxToZone(z, 0, box).mp_cell, &z[0].m_cells[1]);
        EXPECT_EQ(z[0].m_cells[1].m_count, 2);
        ExpectPlaced(z[0].m_cells[1].m_text_box, 0, 38, 20, 60, "grown");
    }
    {
        // The lower cell's text lies elsewhere: the best overlap wins.
        std::vector<ZoneArea> z = make();
        z[0].m_cells[1].m_count = 1;
        z[0].m_cells[1].m_text_box = Rect(0, 0, 8, 10);
        EXPECT_EQ(AssignBoxToZone(z, 0, box).mp_cell, &z[0].m_cells[0]);
    }
    {
        // No text in the lower cell yet: the best overlap wins.
        std::vector<ZoneArea> z = make();
        EXPECT_EQ(AssignBoxToZone(z, 0, box).mp_cell, &z[0].m_cells[0]);
    }
}

}  // namespace
}  // namespace kzr::PDF
