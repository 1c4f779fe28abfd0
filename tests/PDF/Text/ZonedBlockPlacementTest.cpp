// Zoned block placement: a zone's parked text laid out in its own layouts,
// the zone put into a line it overlaps or standing as a block of its own,
// rotated into its layout's frame, and the bound on placing many zones.
#include "PDF/Text/ZonedBlockPlacement.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Common/WarningCapture.h"
#include "LayoutFixtures.h"
#include "PDF/Text/LayoutBuilder.h"

namespace kzr::PDF {
namespace {

using layout_fixtures::HandLine;
using layout_fixtures::NewRun;
using layout_fixtures::RunSpec;
using layout_fixtures::TextOf;

constexpr Int32 kZpFigure = 1;
constexpr Int32 kZpFooter = 9;

BlockPtr ZpZone(const Rect& r, Int32 kind = kZpFigure, bool use_layouts = false, UInt64 tag = 0) {
    return BlockPtr(new ZonedBlock(0u, RectRecord{r, tag}, -1, kind, use_layouts, 0.5));
}

std::unique_ptr<TRun> ZpRun(const Rect& r, const std::string& text, UInt64 sequence = 0, double size = 10.0) {
    RunSpec spec;
    spec.sequence = sequence;
    spec.rect = r;
    spec.text = text;
    spec.size = size;
    return NewRun(spec);
}

// A line of runs "abc" over x 0..30 and "def" over 40..100, y 0..10, moved
// by dx and dy.
TLine* ZpLine(double dx = 0.0, double dy = 0.0) {
    std::vector<std::unique_ptr<TRun>> runs;
    runs.push_back(ZpRun(Rect(dx, dy, dx + 30, dy + 10), "abc"));
    runs.push_back(ZpRun(Rect(dx + 40, dy, dx + 100, dy + 10), "def"));
    return HandLine(std::move(runs)).release();
}

TextLayout& ZpLayout(LayoutBuilder& builder, Int8 code) {
    builder.m_layouts.push_back(std::make_shared<TextLayout>(0u, code, false));
    if (!builder.m_layout_by_orientation[code]) builder.m_layout_by_orientation[code] = builder.m_layouts.back().get();
    return *builder.m_layouts.back();
}

// The runs of a line, "[zone]" for a zoned block, joined by ' '.
std::string ZpLineText(const TLine& line) {
    std::string text;
    for (const TRun* run : line.m_runs) {
        if (!text.empty()) text += ' ';
        text += dynamic_cast<const ZonedBlock*>(run) ? "[zone]" : TextOf(*run);
    }
    return text;
}

TEST(ZonedBlockPlacementTest, OrientForRotationTable) {
    struct Case {
        int a, b;
        Rect expected;
    };
    const Case cases[] = {
        {0, 0, Rect(10, 20, 30, 40)}, {1, 0, Rect(30, 20, 10, 40)}, {2, 0, Rect(30, 40, 10, 20)},
        {3, 0, Rect(10, 40, 30, 20)}, {0, 1, Rect(10, 40, 30, 20)}, {1, 3, Rect(30, 40, 10, 20)},
        {2, 1, Rect(30, 20, 10, 40)}, {7, 2, Rect(30, 20, 10, 40)},
    };
    for (const Case& c : cases) {
        for (const Rect given : {Rect(10, 20, 30, 40), Rect(30, 40, 10, 20)}) {
            Rect r = given;
            OrientForRotation(r, c.a, c.b);
            EXPECT_EQ(r.x1, c.expected.x1) << c.a << " " << c.b;
            EXPECT_EQ(r.y1, c.expected.y1) << c.a << " " << c.b;
            EXPECT_EQ(r.x2, c.expected.x2) << c.a << " " << c.b;
            EXPECT_EQ(r.y2, c.expected.y2) << c.a << " " << c.b;
        }
    }
}

TEST(ZonedBlockPlacementTest, SharedLayoutFreesItsBlocks) {
    auto* layout = new TextLayout(0u, 0, true);
    layout->m_blocks.push_back(ZpLine());
    layout->m_blocks.push_back(ZpZone(Rect(0, 0, 5, 5)).release());
    std::shared_ptr<TextLayout> shared = MakeSharedTextLayout(layout);
    EXPECT_EQ(shared.get(), layout);
    shared.reset();  // the leak check sees the blocks go
    FreeTextLayout(nullptr);
}

// Where a zone goes against the page line "abc def" (x 0..100, y 0..10).
struct ZpInlineCase {
    const char* name;
    Rect zone;
    Int32 kind;
    bool use_layouts;
    const char* line_after;  // the line's runs afterwards
};

TEST(ZonedBlockPlacementTest, InlinePlacementTable) {
    const ZpInlineCase cases[] = {
        {"formula between two runs", Rect(31, 1, 39, 9), kZpFigure, false, "abc [zone] def"},
        {"overlapping the line's start", Rect(-5, 0, 5, 10), kZpFigure, false, "[zone] abc def"},
        {"over 0.6 of the line's height, not of its own", Rect(31, 3, 39, 17), kZpFigure, false, "abc [zone] def"},
        {"at most 0.6 of either height", Rect(31, 6, 39, 20), kZpFigure, false, "abc def"},
        {"twice the line's height", Rect(31, -5, 39, 15), kZpFigure, false, "abc def"},
        {"beside the line", Rect(101, 0, 110, 10), kZpFigure, false, "abc def"},
        {"over the whole line", Rect(-5, 0, 105, 10), kZpFigure, false, "abc def"},
        {"table", Rect(31, 1, 39, 9), 7, false, "abc def"},
        {"header", Rect(31, 1, 39, 9), 8, false, "abc def"},
        {"footer", Rect(31, 1, 39, 9), 9, false, "abc def"},
        {"footnote", Rect(31, 1, 39, 9), 10, false, "abc def"},
        {"page number", Rect(31, 1, 39, 9), 11, false, "abc [zone] def"},
        {"zone with its own text", Rect(31, 1, 39, 9), kZpFigure, true, "abc def"},
    };
    for (const ZpInlineCase& c : cases) {
        LayoutBuilder builder;
        TextLayout& layout = ZpLayout(builder, 0);
        layout.m_blocks.push_back(ZpLine());
        auto* line = static_cast<TLine*>(layout.m_blocks.front());
        BlockPtr zone = ZpZone(c.zone, c.kind, c.use_layouts, 9);
        auto* raw = static_cast<ZonedBlock*>(zone.get());
        builder.AddZonedBlock(zone, 0);
        EXPECT_FALSE(zone) << c.name;
        EXPECT_EQ(ZpLineText(*line), c.line_after) << c.name;
        const bool inline_placed = std::string(c.line_after).find("[zone]") != std::string::npos;
        EXPECT_EQ(layout.m_blocks.size(), inline_placed ? 1u : 2u) << c.name;
        if (inline_placed) {
            EXPECT_EQ(raw->m_frags.front().m_flags, 6) << c.name;
        } else {
            EXPECT_EQ(layout.m_blocks.back(), raw) << c.name;
        }
        EXPECT_EQ(raw->m_rect.x1, c.zone.x1) << c.name;
        EXPECT_EQ(raw->m_rect_tag, 9u) << c.name << ": an unturned zone keeps its companion value";
        EXPECT_EQ(raw->m_page_rotation, 0) << c.name;
    }
}

// A zone within a line goes between the runs around its left edge, not
// after the line's first run.
TEST(ZonedBlockPlacementTest, ZoneGoesBetweenTheRunsAroundIt) {
    struct Case {
        const char* name;
        Rect zone;
        const char* line_after;
    };
    // The line: "abc" over x 0..30, "def" over 40..70, "ghi" over 80..110.
    const Case cases[] = {
        {"between the first two runs", Rect(31, 1, 39, 9), "abc [zone] def ghi"},
        {"between the last two runs", Rect(71, 1, 79, 9), "abc def [zone] ghi"},
        {"over the middle run, ending inside it", Rect(45, 1, 55, 9), "abc def [zone] ghi"},
        {"over the last run", Rect(85, 1, 95, 9), "abc def [zone] ghi"},
    };
    for (const Case& c : cases) {
        LayoutBuilder builder;
        std::vector<std::unique_ptr<TRun>> runs;
        runs.push_back(ZpRun(Rect(0, 0, 30, 10), "abc"));
        runs.push_back(ZpRun(Rect(40, 0, 70, 10), "def"));
        runs.push_back(ZpRun(Rect(80, 0, 110, 10), "ghi"));
        TextLayout& layout = ZpLayout(builder, 0);
        layout.m_blocks.push_back(HandLine(std::move(runs)).release());
        BlockPtr zone = ZpZone(c.zone);
        builder.AddZonedBlock(zone, 0);
        EXPECT_EQ(ZpLineText(*static_cast<TLine*>(layout.m_blocks.front())), c.line_after) << c.name;
    }
}

TEST(ZonedBlockPlacementTest, FirstLayoutWhoseLineTakesTheZoneGetsIt) {
    LayoutBuilder builder;
    // A half-turned layout first: its line, in its own frame, is the page
    // line "abc def" turned by half a turn.
    TextLayout& turned = ZpLayout(builder, 20);
    turned.m_blocks.push_back(ZpLine(-100.0, -10.0));
    TextLayout& upright = ZpLayout(builder, 0);
    upright.m_blocks.push_back(ZpLine());
    // On the page between "abc" and "def" of the upright line; turned, at
    // x -69..-61, between the turned line's runs.
    const Rect page(61, 1, 69, 9);
    BlockPtr zone = ZpZone(page, kZpFigure, false, 9);
    auto* raw = static_cast<ZonedBlock*>(zone.get());
    builder.AddZonedBlock(zone, 0);
    EXPECT_EQ(ZpLineText(*static_cast<TLine*>(turned.m_blocks.front())), "abc [zone] def");
    EXPECT_EQ(ZpLineText(*static_cast<TLine*>(upright.m_blocks.front())), "abc def");
    EXPECT_EQ(raw->m_rect.x1, -69.0);
    EXPECT_EQ(raw->m_rect.y1, -9.0);
    EXPECT_EQ(raw->m_rect.x2, -61.0);
    EXPECT_EQ(raw->m_rect_tag, 0u);
    EXPECT_EQ(raw->m_page_rotation, 2);
    // The page rectangle, corners ordered for the half turn.
    EXPECT_EQ(raw->m_quad[0].x, 69.0);
    EXPECT_EQ(raw->m_quad[0].y, 9.0);
    EXPECT_EQ(raw->m_quad[2].x, 61.0);
    EXPECT_EQ(raw->m_quad[2].y, 1.0);
}

TEST(ZonedBlockPlacementTest, OwnBlockGoesToTheLayoutOfTheDirection) {
    LayoutBuilder builder;
    builder.m_flags = 0x42;
    BlockPtr first = ZpZone(Rect(10, 20, 30, 40), 7, false, 9);
    auto* raw = static_cast<ZonedBlock*>(first.get());
    builder.AddZonedBlock(first, 2);
    TextLayout* layout = builder.m_layout_by_orientation[20];
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(builder.m_layouts.size(), 1u);
    EXPECT_EQ(builder.m_layouts.front().get(), layout);
    EXPECT_TRUE(layout->m_for_zone);
    EXPECT_EQ(layout->m_flags, 0x42u);
    ASSERT_EQ(layout->m_blocks.size(), 1u);
    EXPECT_EQ(raw->m_rect.x1, -30.0);
    EXPECT_EQ(raw->m_rect.y1, -40.0);
    EXPECT_EQ(raw->m_rect.x2, -10.0);
    EXPECT_EQ(raw->m_rect.y2, -20.0);
    EXPECT_EQ(raw->m_rect_tag, 0u);
    EXPECT_EQ(raw->m_page_rotation, 2);
    EXPECT_EQ(raw->m_quad[0].x, 30.0);
    EXPECT_EQ(raw->m_quad[0].y, 40.0);
    EXPECT_EQ(raw->m_quad[1].x, 10.0);
    EXPECT_EQ(raw->m_quad[2].y, 20.0);

    // A second zone joins the same layout, at its end.
    BlockPtr second = ZpZone(Rect(0, 0, 5, 5), 7);
    Block* second_raw = second.get();
    builder.AddZonedBlock(second, 2);
    EXPECT_EQ(builder.m_layouts.size(), 1u);
    EXPECT_EQ(layout->m_blocks.back(), second_raw);
}

TEST(ZonedBlockPlacementTest, QuarterTurnedPageOrdersTheQuadOfAnUprightZone) {
    LayoutBuilder builder;
    builder.m_page_rotation = 1;
    // A recognised zone of a turned page comes with its corners swapped.
    BlockPtr zone = ZpZone(Rect(60, 10, 20, 50), 7);
    auto* raw = static_cast<ZonedBlock*>(zone.get());
    builder.AddZonedBlock(zone, 0);
    ASSERT_NE(builder.m_layout_by_orientation[0], nullptr);
    EXPECT_EQ(raw->m_page_rotation, 1);
    EXPECT_EQ(raw->m_rect.x1, 20.0);
    EXPECT_EQ(raw->m_rect.x2, 60.0);
    const double expected[4][2] = {{20, 10}, {60, 10}, {60, 50}, {20, 50}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(raw->m_quad[i].x, expected[i][0]) << i;
        EXPECT_EQ(raw->m_quad[i].y, expected[i][1]) << i;
    }
}

TEST(ZonedBlockPlacementTest, ParkedTextIsLaidOutInTheZone) {
    LayoutBuilder builder;
    BlockPtr zone = ZpZone(Rect(-10, -10, 100, 150), kZpFooter, true);
    auto* raw = static_cast<ZonedBlock*>(zone.get());
    const TRunState state;
    // Two runs far apart: each is a paragraph of its own.
    raw->m_parked.emplace_back(BlockPtr(ZpRun(Rect(0, 100, 50, 110), "top", 1, 10.0).release()), state, false, false);
    raw->m_parked.emplace_back(BlockPtr(ZpRun(Rect(0, 0, 50, 20), "low", 2, 20.0).release()), state, false, false);
    builder.PlaceZonedBlock(zone, 0);
    EXPECT_FALSE(zone);
    EXPECT_TRUE(raw->m_parked.empty());
    EXPECT_EQ(builder.m_current_zone, nullptr);
    EXPECT_TRUE(builder.m_open_blocks.empty());
    EXPECT_EQ(builder.m_last_block, nullptr);
    ASSERT_EQ(raw->m_layouts.m_list.size(), 1u);
    std::vector<std::string> texts;
    for (const Block* block : raw->m_layouts.m_list.front()->m_blocks)
        texts.push_back(TextOf(dynamic_cast<const TRun&>(*block)));
    EXPECT_EQ(texts, (std::vector<std::string>{"top", "low"}));
    EXPECT_DOUBLE_EQ(raw->m_size, 15.0);
    EXPECT_EQ(raw->m_text_rect.y1, 0.0);
    EXPECT_EQ(raw->m_text_rect.y2, 110.0);
    EXPECT_EQ(raw->m_text_rect.x2, 50.0);
    // It keeps its text, so it stands on its own.
    TextLayout* page = builder.m_layout_by_orientation[0];
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->m_blocks.back(), raw);
}

TEST(ZonedBlockPlacementTest, ZoneWithoutParkedTextKeepsSizeZero) {
    LayoutBuilder builder;
    BlockPtr zone = ZpZone(Rect(0, 0, 10, 10), kZpFooter, true);
    auto* raw = static_cast<ZonedBlock*>(zone.get());
    builder.PlaceZonedBlock(zone, 0);
    EXPECT_EQ(raw->m_size, 0.0);
    EXPECT_EQ(raw->m_text_rect.x2, 0.0);
    EXPECT_TRUE(raw->m_layouts.m_list.empty());
}

TEST(ZonedBlockPlacementTest, HolderWithoutAZoneIsLeftAsItIs) {
    LayoutBuilder builder;
    BlockPtr empty;
    builder.PlaceZonedBlock(empty, 0);
    builder.AddZonedBlock(empty, 0);
    BlockPtr run(ZpRun(Rect(0, 0, 10, 10), "a").release());
    builder.PlaceZonedBlock(run, 0);
    builder.AddZonedBlock(run, 0);
    EXPECT_TRUE(run);
    EXPECT_TRUE(builder.m_layouts.empty());
}

// Ten thousand zones over ten thousand short lines side by side: trying
// each zone against every line is bounded, and every zone lands somewhere.
TEST(ZonedBlockPlacementTest, TenThousandZonesOverTenThousandColumns) {
    constexpr int kCount = 10000;
    LayoutBuilder builder;
    TextLayout& layout = ZpLayout(builder, 0);
    for (int i = 0; i < kCount; ++i) {
        std::vector<std::unique_ptr<TRun>> runs;
        const double x = 10.0 * i;
        runs.push_back(ZpRun(Rect(x, 0, x + 3, 10), "a"));
        runs.push_back(ZpRun(Rect(x + 6, 0, x + 9, 10), "b"));
        layout.m_blocks.push_back(HandLine(std::move(runs)).release());
    }
    Common::WarningCapture warnings;
    for (int i = 0; i < kCount; ++i) {
        const double x = 10.0 * i;
        BlockPtr zone = ZpZone(Rect(x + 4, 1, x + 5, 9));
        builder.AddZonedBlock(zone, 0);
        ASSERT_FALSE(zone) << i;
    }
    EXPECT_EQ(warnings.Count(), 1u);
    std::size_t in_lines = 0;
    std::size_t own = 0;
    for (const Block* block : layout.m_blocks) {
        if (auto* line = dynamic_cast<const TLine*>(block)) {
            in_lines += line->m_runs.size() - 2;
        } else if (dynamic_cast<const ZonedBlock*>(block)) {
            ++own;
        }
    }
    EXPECT_EQ(ZpLineText(*static_cast<TLine*>(layout.m_blocks.front())), "a [zone] b");
    EXPECT_GT(in_lines, 0u);
    EXPECT_GT(own, 0u);
    EXPECT_EQ(in_lines + own, static_cast<std::size_t>(kCount));

    // The next page starts with the whole budget again.
    builder.ResetPage(0, false, nullptr, 0);
    ZpLayout(builder, 0).m_blocks.push_back(ZpLine());
    BlockPtr zone = ZpZone(Rect(31, 1, 39, 9));
    builder.AddZonedBlock(zone, 0);
    EXPECT_EQ(ZpLineText(*static_cast<TLine*>(builder.m_layouts.front()->m_blocks.front())), "abc [zone] def");
}

// Zones placed side by side in one row are joined into lines by their own
// cost when the layout is regrouped; the regrouping's bound holds for them.
TEST(ZonedBlockPlacementTest, RowOfTenThousandZonesRegroups) {
    constexpr int kCount = 10000;
    LayoutBuilder builder;
    for (int i = 0; i < kCount; ++i) {
        BlockPtr zone = ZpZone(Rect(10.0 * i, 0, 10.0 * i + 10, 10));
        builder.AddZonedBlock(zone, 0);
    }
    TextLayout& layout = *builder.m_layout_by_orientation[0];
    ASSERT_EQ(layout.m_blocks.size(), static_cast<std::size_t>(kCount));
    layout.Regroup(nullptr);
    std::size_t zones = 0;
    for (const Block* block : layout.m_blocks) {
        if (auto* line = dynamic_cast<const TLine*>(block)) {
            zones += line->m_runs.size();
        } else if (auto* para = dynamic_cast<const TPara*>(block)) {
            for (const TLine* l : para->m_lines) zones += l->m_runs.size();
        } else {
            ++zones;
        }
    }
    EXPECT_EQ(zones, static_cast<std::size_t>(kCount));
    EXPECT_LT(layout.m_blocks.size(), static_cast<std::size_t>(kCount));
}

}  // namespace
}  // namespace kzr::PDF
