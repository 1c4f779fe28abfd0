// Layout statistics over a builder's page layouts: the dominant direction,
// the zone size and coverage tests, whether a zone holds text, and the
// assignment of runs to recognised zones.
#include "PDF/Text/LayoutStats.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "LayoutFixtures.h"
#include "PDF/Text/LayoutBuilder.h"

namespace kzr::PDF {
namespace {

using layout_fixtures::HandLine;
using layout_fixtures::NewRun;
using layout_fixtures::RunSpec;

std::shared_ptr<Figure> StatsZone(const Rect& r, Int64 id = -1) {
    auto zone = std::make_shared<Figure>();
    zone->m_id = id;
    zone->m_rect.m_rect = r;
    return zone;
}

std::unique_ptr<TRun> StatsRun(const Rect& r, int glyphs = 5, Int8 orientation = 0) {
    RunSpec spec;
    spec.rect = r;
    spec.text = std::string(static_cast<std::size_t>(glyphs), 'x');
    spec.orientation = orientation;
    return NewRun(spec);
}

// The page layout of code, made and entered into the builder on first use.
TextLayout& StatsLayoutOf(LayoutBuilder& builder, Int8 code) {
    for (auto& layout : builder.m_layouts)
        if (layout->m_orientation == code) return *layout;
    builder.m_layouts.push_back(std::make_shared<TextLayout>(0u, code, false));
    return *builder.m_layouts.back();
}

// A run, a line of one run or a paragraph of one line of one run, with
// that many glyphs, added to the layout of code.
enum class StatsShape { e_run, e_line, e_para };

TRun* StatsAddText(LayoutBuilder& builder, Int8 code, StatsShape shape, int glyphs, const Rect& r = Rect(0, 0, 50, 10)) {
    auto run = StatsRun(r, glyphs, code);
    TRun* raw = run.get();
    TextLayout& layout = StatsLayoutOf(builder, code);
    if (shape == StatsShape::e_run) {
        layout.m_blocks.push_back(run.release());
        return raw;
    }
    std::vector<std::unique_ptr<TRun>> runs;
    runs.push_back(std::move(run));
    auto line = HandLine(std::move(runs));
    if (shape == StatsShape::e_line) {
        layout.m_blocks.push_back(line.release());
        return raw;
    }
    auto para = std::make_unique<TPara>();
    para->AddLine(line.release());
    layout.m_blocks.push_back(para.release());
    return raw;
}

struct StatsTextSpec {
    Int8 code;
    StatsShape shape;
    int glyphs;
};

struct DirectionCase {
    const char* name;
    std::vector<StatsTextSpec> text;
    int expected;
};

const DirectionCase kDirectionCases[] = {
    {"NoText", {}, 0},
    {"EqualTotalsOfZeroAndTwoGiveZero", {{20, StatsShape::e_run, 7}, {0, StatsShape::e_run, 7}}, 0},
    {"EqualTotalsOfOneAndThreeGiveOne", {{30, StatsShape::e_run, 4}, {10, StatsShape::e_run, 4}}, 1},
    {"StrictlyMoreWins", {{0, StatsShape::e_run, 7}, {30, StatsShape::e_run, 8}}, 3},
    // Glyphs of paragraphs and lines count as well as runs held directly.
    {"ParagraphAndLineRunsCount",
     {{0, StatsShape::e_run, 9}, {10, StatsShape::e_para, 6}, {10, StatsShape::e_line, 4}},
     1},
    {"TotalsAddUpOverBlocks", {{20, StatsShape::e_run, 3}, {20, StatsShape::e_para, 3}, {0, StatsShape::e_line, 5}}, 2},
    // A slanted layout holds more glyphs but is no axis direction.
    {"OffAxisLayoutsAreSkipped", {{5, StatsShape::e_run, 50}, {39, StatsShape::e_para, 50}, {30, StatsShape::e_run, 1}}, 3},
};

class DominantDirectionTest : public ::testing::TestWithParam<DirectionCase> {};

TEST_P(DominantDirectionTest, Decides) {
    LayoutBuilder builder;
    for (const StatsTextSpec& t : GetParam().text) StatsAddText(builder, t.code, t.shape, t.glyphs);
    EXPECT_EQ(builder.DominantDirection(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DominantDirectionTest, ::testing::ValuesIn(kDirectionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LayoutStatsTest, TinyZoneIsAtMostFourUnitsOneWay) {
    struct Case {
        Rect rect;
        bool tiny;
    } const cases[] = {
        {Rect(0, 0, 500, 3), true},        // 3 high, however wide
        {Rect(0, 0, 4, 500), true},        // exactly 4 wide
        {Rect(10, 0, 6, 100), true},       // 4 wide, stored right to left
        {Rect(0, 0, 4.01, 4.01), false},
        {Rect(0, 100, 50, 20), false},     // stored top to bottom
    };
    for (const Case& c : cases) {
        auto zone = StatsZone(c.rect);
        EXPECT_EQ(IsTinyZone(*zone), c.tiny) << c.rect.x1 << "," << c.rect.y1 << "," << c.rect.x2 << "," << c.rect.y2;
    }
}

TEST(LayoutStatsTest, MostlyInsideNeedsMoreThanEightyPercentBothWays) {
    // The run is 100 x 20 at the origin.
    struct Case {
        const char* name;
        Rect zone;
        bool inside;
    } const cases[] = {
        {"85%Wide79%High", Rect(15, 0, 200, 15.8), false},
        {"79%Wide85%High", Rect(21, 3, 200, 50), false},
        {"81%Both", Rect(19, -5, 200, 16.2), true},
        {"Exactly80%Wide", Rect(20, -5, 200, 50), false},
        {"ZoneStoredReversed", Rect(200, 50, 10, -5), true},
        {"EdgeContactOnly", Rect(100, 0, 200, 20), false},
        {"Disjoint", Rect(300, 300, 400, 400), false},
    };
    auto run = StatsRun(Rect(0, 0, 100, 20));
    for (const auto& c : cases) EXPECT_EQ(BlockMostlyInside(*run, *StatsZone(c.zone)), c.inside) << c.name;
}

TEST(LayoutStatsTest, MostlyInsideReadsTheQuadOfARunThatIsNotAxisAligned) {
    auto run = StatsRun(Rect(0, 0, 10, 10));
    run->m_axis_aligned = false;
    run->m_quad.Set(100, 100, 110, 100, 110, 110, 100, 110);
    EXPECT_FALSE(BlockMostlyInside(*run, *StatsZone(Rect(-5, -5, 20, 20))));
    EXPECT_TRUE(BlockMostlyInside(*run, *StatsZone(Rect(95, 95, 120, 120))));
}

TEST(LayoutStatsTest, RunGoesToTheZoneWithTheLargerCommonAreaOrTheEarlierOnATie) {
    auto run = StatsRun(Rect(0, 0, 100, 20));
    // Both cover the run enough; the second shares more of it.
    auto partly = StatsZone(Rect(10, 0, 200, 20));
    auto wholly = StatsZone(Rect(-10, -10, 110, 30));
    // Same common area as wholly.
    auto twin = StatsZone(Rect(-50, -50, 150, 50));
    auto far = StatsZone(Rect(500, 500, 600, 600));

    ZoneAssignment maps;
    AssignRunToZone(*run, {far, partly, wholly, twin}, maps);
    ASSERT_EQ(maps.m_run_zone.count(run.get()), 1u);
    EXPECT_EQ(maps.m_run_zone[run.get()], wholly.get());
    EXPECT_EQ(maps.m_zone_runs.size(), 1u);
    EXPECT_EQ(maps.m_zone_runs[wholly.get()], (std::vector<TRun*>{run.get()}));

    ZoneAssignment tie;
    AssignRunToZone(*run, {twin, wholly}, tie);
    EXPECT_EQ(tie.m_run_zone[run.get()], twin.get());
}

TEST(LayoutStatsTest, RunOutsideEveryZoneIsNotRecorded) {
    auto run = StatsRun(Rect(0, 0, 100, 20));
    ZoneAssignment maps;
    AssignRunToZone(*run, {StatsZone(Rect(15, 0, 200, 15.8)), StatsZone(Rect(500, 0, 600, 20))}, maps);
    AssignRunToZone(*run, {}, maps);
    // A run whose geometry is not a number lies in no zone.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto lost = StatsRun(Rect(nan, 0, 100, 20));
    auto lost_top = StatsRun(Rect(0, 0, 100, nan));
    AssignRunToZone(*lost, {StatsZone(Rect(-1000, -1000, 1000, 1000))}, maps);
    AssignRunToZone(*lost_top, {StatsZone(Rect(-1000, -1000, 1000, 1000))}, maps);
    EXPECT_TRUE(maps.m_run_zone.empty());
    EXPECT_TRUE(maps.m_zone_runs.empty());
}

TEST(LayoutStatsTest, ReassignedRunPointsAtItsNewZone) {
    auto run = StatsRun(Rect(0, 0, 100, 20));
    auto first = StatsZone(Rect(0, 0, 100, 20));
    auto second = StatsZone(Rect(-5, -5, 105, 25));
    ZoneAssignment maps;
    AssignRunToZone(*run, {first}, maps);
    AssignRunToZone(*run, {second}, maps);
    EXPECT_EQ(maps.m_run_zone.size(), 1u);
    EXPECT_EQ(maps.m_run_zone[run.get()], second.get());
    EXPECT_EQ(maps.m_zone_runs[first.get()].size(), 1u);
    EXPECT_EQ(maps.m_zone_runs[second.get()].size(), 1u);
}

TEST(LayoutStatsTest, EveryRunOfThePageIsAssignedInLayoutAndBlockOrder) {
    LayoutBuilder builder;
    TRun* in_para = StatsAddText(builder, 0, StatsShape::e_para, 3, Rect(0, 100, 50, 110));
    TRun* in_line = StatsAddText(builder, 0, StatsShape::e_line, 3, Rect(0, 80, 50, 90));
    TRun* outside = StatsAddText(builder, 0, StatsShape::e_run, 3, Rect(400, 80, 450, 90));
    TRun* direct = StatsAddText(builder, 0, StatsShape::e_run, 3, Rect(0, 60, 50, 70));
    TRun* upright = StatsAddText(builder, 10, StatsShape::e_run, 3, Rect(0, 40, 50, 50));
    auto zone = StatsZone(Rect(-10, 0, 100, 200));

    ZoneAssignment maps;
    builder.AssignRunsToZones({zone}, maps);
    EXPECT_EQ(maps.m_zone_runs[zone.get()], (std::vector<TRun*>{in_para, in_line, direct, upright}));
    EXPECT_EQ(maps.m_run_zone.size(), 4u);
    EXPECT_EQ(maps.m_run_zone.count(outside), 0u);
}

// The zone is 100 x 200 at the origin; it is tested shrunk to
// (10, 10)-(90, 190).
struct ZoneTextCase {
    const char* name;
    Rect run;
    bool visible;
    UInt64 element;  // the run's element index
    Int64 zone_id;
    bool mode;
    bool expected;
};

const ZoneTextCase kZoneTextCases[] = {
    {"InvisibleRunInTheMiddle", Rect(40, 90, 60, 100), false, 5, 9, false, true},
    {"InLeftTenthOnly", Rect(1, 90, 9.5, 100), false, 5, 9, false, false},
    {"InRightTenthOnly", Rect(90.5, 90, 99, 100), false, 5, 9, false, false},
    {"InTopTwentiethOnly", Rect(40, 190.5, 60, 199), false, 5, 9, false, false},
    {"InBottomTwentiethOnly", Rect(40, 1, 60, 9.5), false, 5, 9, false, false},
    {"TouchingTheShrunkEdge", Rect(0, 90, 10, 100), false, 5, 9, false, false},
    {"CrossingIntoTheShrunkZone", Rect(5, 90, 11, 100), false, 5, 9, false, true},
    // Visible text counts in mode 0 when drawn after the zone's element.
    {"VisibleAfterTheZone", Rect(40, 90, 60, 100), true, 10, 9, false, true},
    {"VisibleAtTheZonesElement", Rect(40, 90, 60, 100), true, 9, 9, false, false},
    {"VisibleBeforeTheZone", Rect(40, 90, 60, 100), true, 3, 9, false, false},
    // A recognised zone's identifier, -1, is above every element index.
    {"VisibleInARecognisedZone", Rect(40, 90, 60, 100), true, 1000, -1, false, false},
    {"InvisibleInARecognisedZone", Rect(40, 90, 60, 100), false, 1000, -1, false, true},
    // Mode 1 counts invisible text only.
    {"Mode1VisibleAfterTheZone", Rect(40, 90, 60, 100), true, 10, 9, true, false},
    {"Mode1Invisible", Rect(40, 90, 60, 100), false, 3, 9, true, true},
};

class ZoneHasTextTest : public ::testing::TestWithParam<ZoneTextCase> {};

TEST_P(ZoneHasTextTest, Decides) {
    const ZoneTextCase& c = GetParam();
    LayoutBuilder builder;
    // A run far away in another layout, so the answer does not rest on the
    // first run looked at.
    StatsAddText(builder, 10, StatsShape::e_run, 3, Rect(500, 500, 510, 510))->m_visible = false;
    TRun* run = StatsAddText(builder, 0, StatsShape::e_para, 3, c.run);
    run->m_visible = c.visible;
    run->m_element_index = c.element;
    auto zone = StatsZone(Rect(0, 0, 100, 200), c.zone_id);
    EXPECT_EQ(builder.ZoneHasText(*zone, c.mode), c.expected);
    // The zone stored with its corners swapped is the same zone.
    auto reversed = StatsZone(Rect(100, 200, 0, 0), c.zone_id);
    EXPECT_EQ(builder.ZoneHasText(*reversed, c.mode), c.expected);
    // The caller's zone keeps its rectangle.
    EXPECT_EQ(zone->m_rect.m_rect.x1, 0.0);
    EXPECT_EQ(zone->m_rect.m_rect.y2, 200.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ZoneHasTextTest, ::testing::ValuesIn(kZoneTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LayoutStatsTest, ZoneHasTextReadsTheQuadOfARunThatIsNotAxisAligned) {
    LayoutBuilder builder;
    TRun* run = StatsAddText(builder, 0, StatsShape::e_line, 3, Rect(40, 90, 60, 100));
    run->m_visible = false;
    run->m_axis_aligned = false;
    run->m_quad.Set(300, 300, 310, 300, 310, 310, 300, 310);
    EXPECT_FALSE(builder.ZoneHasText(*StatsZone(Rect(0, 0, 100, 200)), false));
    EXPECT_TRUE(builder.ZoneHasText(*StatsZone(Rect(250, 250, 350, 350)), false));
}

}  // namespace
}  // namespace kzr::PDF
