// Zoned blocks: the placeholder run of a zone, its join cost against runs
// and zones, its insertion at a line's start, the text that zones take out
// of the page layouts (also on degenerate pages), and inline anchors.
#include "PDF/Text/ZonedBlocks.h"

#include <gtest/gtest.h>

#include <iterator>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Common/WarningCapture.h"
#include "LayoutFixtures.h"
#include "PDF/Text/GlyphContext.h"
#include "PDF/Text/LayoutBuilder.h"

namespace kzr::PDF {
namespace {

using layout_fixtures::HandLine;
using layout_fixtures::NewRun;
using layout_fixtures::RunSpec;
using layout_fixtures::TextOf;

// Blocks are built by hand at known page coordinates, passed to the zone code, and the results
// compared with numbers worked out in advance. The helpers make the two forms a zone takes: a
// Figure record, which goes into BuildZonedBlocks or RemoveTextInZones, and a ZonedBlock, which
// those tests get back or which is priced and joined directly. Text is tracked as short strings,
// so a test can state what stayed in the page layout and what moved into a zone's own layouts.
// Many helpers give up ownership and return raw pointers, which the test has to hand on to a line,
// paragraph or layout. The tests with ten thousand lines check totals and the number of warnings
// instead of single blocks.
constexpr Int32 kZbFigure = 1;
constexpr Int32 kZbFooter = 9;
constexpr Int32 kZbPageNumber = 11;

// The identifier -1 is the one a recognised zone carries. Confidence is 0.5 here but 0.75 in
// ZbRecord, so the two sources can be told apart.
std::unique_ptr<ZonedBlock> ZbZone(const Rect& r, Int32 kind = kZbFigure, bool use_layouts = false) {
    return std::make_unique<ZonedBlock>(0u, RectRecord{r, 0}, -1, kind, use_layouts, 0.5);
}

// Input form of a zone: BuildZonedBlocks reads rectangle, kind and confidence from it and makes
// the ZonedBlock itself.
std::shared_ptr<Figure> ZbRecord(const Rect& r, Int32 kind = kZbFigure) {
    auto zone = std::make_shared<Figure>();
    zone->m_rect.m_rect = r;
    zone->m_kind = kind;
    zone->m_confidence = 0.75;
    return zone;
}

// The default text has five glyphs, so a run's mean glyph width is its width divided by 5. Empty
// text gives a run with no glyphs at all.
std::unique_ptr<TRun> ZbRun(const Rect& r, const std::string& text = "abcde", double size = 10.0) {
    RunSpec spec;
    spec.rect = r;
    spec.text = text;
    spec.size = size;
    return NewRun(spec);
}

// A line of one run with the given text at height y (10 units high).
TLine* ZbLine(const std::string& text, double y, double x1 = 0.0, double x2 = 100.0) {
    std::vector<std::unique_ptr<TRun>> runs;
    runs.push_back(ZbRun(Rect(x1, y, x2, y + 10.0), text));
    return HandLine(std::move(runs)).release();
}

// A paragraph of one-run lines named by texts, the first at the top (y 100,
// then 20 lower each).
TPara* ZbPara(const std::vector<std::string>& texts) {
    // Lines are 10 high and 20 apart, which leaves 10 units free between neighbours. A zone edge
    // can therefore fall between two lines: y 55 to 75 covers the line at 60 to 70 and touches
    // neither the one ending at 50 nor the one starting at 80.
    auto para = std::make_unique<TPara>();
    double y = 100.0;
    for (const std::string& text : texts) {
        para->AddLine(ZbLine(text, y));
        y -= 20.0;
    }
    return para.release();
}

// The builder's page layout of code, made on first use.
TextLayout& ZbLayout(LayoutBuilder& builder, Int8 code = 0) {
    // m_layouts shares ownership of the layout while the orientation table holds a plain pointer
    // to it, so both have to be filled together. The reference returned lasts only as long as the
    // layout does, and BuildZonedBlocks drops a layout it has emptied.
    if (!builder.m_layout_by_orientation[code]) {
        builder.m_layouts.push_back(std::make_shared<TextLayout>(0u, code, false));
        builder.m_layout_by_orientation[code] = builder.m_layouts.back().get();
    }
    return *builder.m_layout_by_orientation[code];
}

// The text of a block: runs joined by ' ' within a line, lines by '/'.
std::string ZbText(const Block& block) {
    if (auto* para = dynamic_cast<const TPara*>(&block)) {
        std::string text;
        for (const TLine* line : para->m_lines) text += (text.empty() ? "" : "/") + ZbText(*line);
        return text;
    }
    if (auto* line = dynamic_cast<const TLine*>(&block)) {
        std::string text;
        for (const TRun* run : line->m_runs) text += (text.empty() ? "" : " ") + ZbText(*run);
        return text;
    }
    // A zone is itself a run, so it has to be recognised before the test for TRun; the other way
    // round it would be read as the text of its placeholder glyph.
    if (dynamic_cast<const ZonedBlock*>(&block)) return "[zone]";
    if (auto* run = dynamic_cast<const TRun*>(&block)) return TextOf(*run);
    return "?";
}

// The blocks of a layout, each as ZbText, in order.
std::vector<std::string> ZbTexts(const TextLayout& layout) {
    // The layout must hold no null entries here, because each block is dereferenced.
    std::vector<std::string> texts;
    for (const Block* block : layout.m_blocks) texts.push_back(ZbText(*block));
    return texts;
}

// The zone's layouts are flattened in list order, so the result doesn't show which orientation a
// text came from.
std::vector<std::string> ZbZoneTexts(const ZonedBlock& zone) {
    std::vector<std::string> texts;
    for (const TextLayout* layout : zone.m_layouts.m_list)
        for (const std::string& text : ZbTexts(*layout)) texts.push_back(text);
    return texts;
}

// The index must be below the size of the list, since std::advance doesn't check it. A block that
// isn't a zone makes the reference cast throw std::bad_cast, which fails the test.
ZonedBlock& ZbZoneAt(std::list<BlockPtr>& made, std::size_t index) {
    auto it = made.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(index));
    return dynamic_cast<ZonedBlock&>(**it);
}

// The placeholder run

TEST(ZonedBlocksTest, ZoneIsOnePlaceholderGlyphOverItsRectangle) {
    const Rect r(10, 20, 60, 80);
    // Flags, tag, identifier, kind and confidence all have different values, so an argument stored
    // in the wrong field shows up in the checks below.
    ZonedBlock zone(0x123u, RectRecord{r, 77}, 42, kZbFooter, true, 0.25);
    EXPECT_EQ(zone.m_rect_tag, 77u);
    EXPECT_EQ(zone.m_first_index, kNoLastIndex);
    EXPECT_EQ(zone.m_last_index, kNoLastIndex);
    EXPECT_EQ(zone.m_element_index, 42u);
    EXPECT_EQ(zone.m_glyph_count, 1);
    EXPECT_EQ(zone.m_size, 0.0);
    EXPECT_TRUE(zone.m_visible);
    EXPECT_EQ(zone.m_zone_kind, kZbFooter);
    EXPECT_TRUE(zone.m_use_layouts);
    EXPECT_EQ(zone.m_layout_flags, 0x123u);
    EXPECT_EQ(zone.m_confidence, 0.25);
    // The corners checked fit the order lower left, lower right, upper right, upper left: x goes
    // 10, 60, then back to 10 at the fourth, and the third lies at the top, y 80.
    EXPECT_EQ(zone.m_quad[0].x, 10.0);
    EXPECT_EQ(zone.m_quad[1].x, 60.0);
    EXPECT_EQ(zone.m_quad[2].y, 80.0);
    EXPECT_EQ(zone.m_quad[3].x, 10.0);
    ASSERT_EQ(zone.m_frags.size(), 1u);
    const WordFrag& word = zone.m_frags.front();
    EXPECT_EQ(word.m_flags, 0);
    ASSERT_EQ(word.m_glyphs.size(), 1u);
    const GlyphRecord& glyph = word.m_glyphs.front();
    // 0xFFFF is a Unicode noncharacter, so the placeholder can't be mistaken for a letter of the
    // page.
    EXPECT_EQ(glyph.m_char, 0xFFFF);
    EXPECT_EQ(glyph.m_offset, -3);
    EXPECT_EQ(glyph.m_glyph_index, 0);
    EXPECT_EQ(glyph.m_rect.x2, 60.0);
    EXPECT_EQ(glyph.m_sel_quad[2].x, 60.0);
    EXPECT_EQ(word.m_rect.y2, 80.0);

    // A recognised zone's identifier -1 is drawn after every run.
    ZonedBlock recognised(0u, RectRecord{r, 0}, -1, kZbFigure, false, 0.0);
    // Converted to the unsigned index, -1 becomes the greatest 64-bit value, which puts the zone
    // behind any real identifier.
    EXPECT_EQ(recognised.m_element_index, ~UInt64{0});
}

// Join cost

enum class ZbOther { e_text, e_zone };

// One row prices a zone against one other block. The zone is the object JoinCost is called on, so
// the two rectangles aren't interchangeable.
struct ZbJoinCase {
    const char* name;
    Int32 kind;
    bool use_layouts;
    Rect zone;
    ZbOther other_kind;
    Rect other;
    double other_size;
    bool other_follows;  // the other run's previous run is the zone
    // 1000000: never; negative: joins; positive otherwise.
    double expected;
};

// In the text rows the size is 10 and the zone ends at x 10. Text from x 5 overlaps it by 5, 2
// more than the 0.3 * 10 = 3 allowed, and costs 2 * 10000 + 1000 = 21000. Text from x 14 leaves a
// gap of 4 and costs 4 - 100000 = -99996, so it joins. Text from x 40 leaves a gap of 30; the
// limit of 15 fits 1.5 times the mean glyph width 50 / 5 = 10, and the cost is 15 * 10 = 150.
const ZbJoinCase kZbJoinCases[] = {
    {"zone keeping its text never joins", kZbFigure, true, Rect(0, 0, 10, 10), ZbOther::e_text, Rect(10, 0, 40, 10),
     10, false, 1000000.0},
    {"table zone never joins", 7, false, Rect(0, 0, 10, 10), ZbOther::e_text, Rect(10, 0, 40, 10), 10, false,
     1000000.0},
    {"header zone never joins", 8, false, Rect(0, 0, 10, 10), ZbOther::e_text, Rect(10, 0, 40, 10), 10, false,
     1000000.0},
    {"footnote zone never joins", 10, false, Rect(0, 0, 10, 10), ZbOther::e_text, Rect(10, 0, 40, 10), 10, false,
     1000000.0},
    {"page number zone may join", kZbPageNumber, false, Rect(0, 0, 10, 10), ZbOther::e_text, Rect(10, 0, 40, 10), 10,
     false, -1000000.0},
    {"no vertical overlap", kZbFigure, false, Rect(0, 0, 10, 10), ZbOther::e_text, Rect(10, 10, 40, 20), 10, false,
     1000000.0},
    {"vertical overlap of 0.6 of the smaller height only", kZbFigure, false, Rect(0, 0, 10, 10), ZbOther::e_text,
     Rect(10, 4, 40, 14), 10, false, 1000000.0},
    {"zone twice the text's height", kZbFigure, false, Rect(0, 0, 10, 20), ZbOther::e_text, Rect(10, 5, 40, 15), 10,
     false, 1000000.0},
    {"zone touching the text", kZbFigure, false, Rect(0, 0, 10, 10), ZbOther::e_text, Rect(10, 0, 40, 10), 10, false,
     -1000000.0},
    {"text overprinting the zone by more than 0.3 of its size", kZbFigure, false, Rect(0, 0, 10, 10), ZbOther::e_text,
     Rect(5, 0, 40, 10), 10, false, (5 - 3) * 10000.0 + 1000.0},
    {"text a word gap away", kZbFigure, false, Rect(0, 0, 10, 10), ZbOther::e_text, Rect(14, 0, 64, 10), 10, false,
     (4 - 100000.0)},
    {"text received right after the zone counts double", kZbFigure, false, Rect(0, 0, 10, 10), ZbOther::e_text,
     Rect(14, 0, 64, 10), 10, true, (4 - 100000.0) * 2},
    {"text far away", kZbFigure, false, Rect(0, 0, 10, 10), ZbOther::e_text, Rect(40, 0, 90, 10), 10, false,
     (30 - 15.0) * 10},
    {"zones touching, one 1.5 times the other's height", kZbFigure, false, Rect(0, 0, 10, 10), ZbOther::e_zone,
     Rect(10, 0, 20, 15), 0, false, -1000000.0},
    {"zones with heights 1 to 2", kZbFigure, false, Rect(0, 0, 10, 10), ZbOther::e_zone, Rect(10, 0, 20, 20), 0,
     false, 1000000.0},
    {"zone inside the zone reaches past neither side", kZbFigure, false, Rect(0, 0, 10, 10), ZbOther::e_zone,
     Rect(2, 1, 8, 9), 0, false, 1000000.0},
    {"zone sticking out on the left", kZbFigure, false, Rect(5, 0, 15, 10), ZbOther::e_zone, Rect(0, 0, 10, 10), 0,
     false, -1000005.0},
};

TEST(ZonedBlocksTest, JoinCostTable) {
    for (const ZbJoinCase& c : kZbJoinCases) {
        auto zone = ZbZone(c.zone, c.kind, c.use_layouts);
        std::unique_ptr<TRun> other;
        if (c.other_kind == ZbOther::e_zone) {
            other = ZbZone(c.other);
        } else {
            other = ZbRun(c.other, "abcde", c.other_size);
        }
        // Zones are made with size 0, and the zone rows give 0 too, so this changes nothing for
        // them.
        other->m_size = c.other_size;
        // The link alone turns -99996 into -199992 for the same rectangles: text that came right
        // after the zone is preferred to other text equally near.
        if (c.other_follows) other->m_prev_run = zone.get();
        EXPECT_DOUBLE_EQ(zone->JoinCost(*other, 0), c.expected) << c.name;
    }
}

TEST(ZonedBlocksTest, SideCostOfRunWithoutGlyphsUsesItsSizeOnly) {
    auto zone = ZbZone(Rect(0, 0, 10, 10));
    // With no glyphs a mean glyph width would mean dividing by zero, so the limit has to come from
    // the size: 0.3 * 10 = 3, times 1.5 is 4.5. The gap from 10 to 20 exceeds it by 5.5, which
    // costs 55.
    auto run = ZbRun(Rect(20, 0, 120, 10), "", 10.0);
    ASSERT_EQ(run->m_glyph_count, 0);
    // Gap 10 is past 1.5 * 0.3 * 10; the width of 100 counts for nothing.
    EXPECT_DOUBLE_EQ(ZonedBlock::SideCost(*zone, *run, 0.0), (10 - 4.5) * 10);
}

// A zone joining a run into a line goes by its own cost.
TEST(ZonedBlocksTest, ZoneJoinsARunByItsOwnCost) {
    for (const Int32 kind : {kZbFigure, kZbFooter}) {
        auto zone = ZbZone(Rect(0, 0, 10, 10), kind);
        auto run = ZbRun(Rect(10, 0, 40, 10));
        BlockPtr discard;
        // A line returned here holds both the zone and the run. The deleter is needed because the
        // result is owned as a plain Block.
        std::unique_ptr<Block, BlockDeleter> line(zone->JoinLine(run.get(), discard, 0));
        // Both passes use the rectangles of the touching row in the cost table, where a figure
        // costs -1000000. The footer is thus refused for its kind alone, not for its position.
        EXPECT_EQ(line != nullptr, kind == kZbFigure) << kind;
        // After a refusal the zone and the run still belong to their own pointers, which free
        // them. After a join the line owns them, and without the two releases below they would be
        // deleted twice.
        if (!line) continue;
        (void)zone.release();
        (void)run.release();
        EXPECT_EQ(dynamic_cast<TLine&>(*line).m_runs.size(), 2u);
    }
}

// Insertion at the start of a line

struct ZbStartCase {
    const char* name;
    Rect zone;
    bool taken;
};

// In these rows a zone is taken when it starts left of the first run, lies close enough to it and
// ends before the line does. Against a line over 20..100, a zone over 15..60 is accepted and one
// over 15..100 is not; a gap of 1 (8..19) is accepted and a gap of 16 (0..4) is not.
TEST(ZonedBlocksTest, InsertZoneAtStartTable) {
    // The line: "abc" over 20..50, then "def" over 55..100.
    const ZbStartCase cases[] = {
        {"zone just left of the line", Rect(8, 0, 19, 10), true},
        {"zone touching the first run", Rect(10, 0, 20, 10), true},
        {"zone too far left", Rect(0, 0, 4, 10), false},
        {"zone starting with the first run", Rect(20, 0, 30, 10), false},
        {"zone overlapping the first run, ending inside the line", Rect(15, 0, 60, 10), true},
        {"zone overlapping the whole line", Rect(15, 0, 100, 10), false},
    };
    for (const ZbStartCase& c : cases) {
        std::vector<std::unique_ptr<TRun>> runs;
        runs.push_back(ZbRun(Rect(20, 0, 50, 10), "abc"));
        runs.push_back(ZbRun(Rect(55, 0, 100, 10), "def"));
        auto line = HandLine(std::move(runs));
        // Copied by value before the call, so the check further down compares with the rectangle
        // the line had at first.
        const Rect line_rect = line->m_rect;
        BlockPtr holder(ZbZone(c.zone).release());
        // Kept for comparison, because a successful insertion empties the holder.
        Block* zone = holder.get();
        EXPECT_EQ(TLine::InsertZoneAtStart(holder, *line), c.taken) << c.name;
        if (c.taken) {
            // Ownership moves on success only: the holder is empty and the line has the zone as
            // its first run. On refusal the holder keeps the zone and the line keeps its two runs.
            EXPECT_FALSE(holder) << c.name;
            EXPECT_EQ(line->m_runs.front(), zone) << c.name;
            // A new zone's word has flags 0, as the constructor test shows, so the 6 is set by the
            // insertion.
            EXPECT_EQ(static_cast<ZonedBlock*>(zone)->m_frags.front().m_flags, 6) << c.name;
            // In the first row the zone starts at x 8, yet the line's rectangle still starts at
            // 20.
            EXPECT_EQ(line->m_rect.x1, line_rect.x1) << c.name << ": the caller updates the line";
        } else {
            EXPECT_EQ(holder.get(), zone) << c.name;
            EXPECT_EQ(line->m_runs.size(), 2u) << c.name;
        }
    }
    // An empty line has no first run to measure against, so the zone must be refused and stay with
    // its holder.
    std::unique_ptr<TLine, BlockDeleter> empty(new TLine());
    BlockPtr holder(ZbZone(Rect(0, 0, 5, 5)).release());
    EXPECT_FALSE(TLine::InsertZoneAtStart(holder, *empty));
    EXPECT_TRUE(holder);
}

// Collecting the text in zones

TEST(ZonedBlocksTest, ParagraphLosesTheLinesInAZone) {
    // The field page lists the blocks expected to remain in the layout, in the notation of ZbText;
    // empty means that the layout itself goes.
    struct Case {
        const char* name;
        Rect zone;
        std::vector<std::string> page;
    };
    // Lines a..e lie at y 100, 80, 60, 40 and 20, each 10 high.
    const Case cases[] = {
        {"middle line: two paragraphs", Rect(-5, 55, 105, 75), {"a/b", "d/e"}},
        {"top two lines: no split", Rect(-5, 75, 105, 115), {"c/d/e"}},
        {"bottom line", Rect(-5, 15, 105, 35), {"a/b/c/d"}},
        {"every line", Rect(-5, 15, 105, 115), {}},
        {"a zone covering a line only partly takes nothing", Rect(-5, 55, 50, 75), {"a/b/c/d/e"}},
    };
    for (const Case& c : cases) {
        LayoutBuilder builder;
        ZbLayout(builder).m_blocks.push_back(ZbPara({"a", "b", "c", "d", "e"}));
        std::list<BlockPtr> made;
        BuildZonedBlocks(builder, {ZbRecord(c.zone)}, made, false);
        // A zone block is made for the record even if it takes no text, as in the last row.
        ASSERT_EQ(made.size(), 1u) << c.name;
        EXPECT_TRUE(ZbZoneAt(made, 0).m_layouts.m_list.empty()) << c.name << ": a figure keeps no text";
        // With no text left, the layout must vanish from the owning list and from the orientation
        // table alike, or the table would point to freed memory. There is then no front layout to
        // look at, hence the continue.
        if (c.page.empty()) {
            EXPECT_TRUE(builder.m_layouts.empty()) << c.name;
            EXPECT_EQ(builder.m_layout_by_orientation[0], nullptr) << c.name;
            continue;
        }
        ASSERT_EQ(builder.m_layouts.size(), 1u) << c.name;
        EXPECT_EQ(ZbTexts(*builder.m_layouts.front()), c.page) << c.name;
    }
}

TEST(ZonedBlocksTest, ParagraphRectangleFollowsTheLinesLeft) {
    LayoutBuilder builder;
    ZbLayout(builder).m_blocks.push_back(ZbPara({"a", "b", "c", "d", "e"}));
    std::list<BlockPtr> made;
    BuildZonedBlocks(builder, {ZbRecord(Rect(-5, 55, 105, 75))}, made, false);
    const auto& blocks = builder.m_layouts.front()->m_blocks;
    ASSERT_EQ(blocks.size(), 2u);
    const Rect top = blocks.front()->m_rect;
    const Rect bottom = blocks.back()->m_rect;
    // Lines a (100 to 110) and b (80 to 90) remain above the gap, giving 80 to 110. Lines d (40 to
    // 50) and e (20 to 30) remain below it, giving 20 to 50.
    EXPECT_EQ(top.y1, 80.0);
    EXPECT_EQ(top.y2, 110.0);
    EXPECT_EQ(bottom.y1, 20.0);
    EXPECT_EQ(bottom.y2, 50.0);
    auto* lower = dynamic_cast<TPara*>(blocks.back());
    ASSERT_NE(lower, nullptr);
    // The part split off needs a spacing of its own: d at y 40 and e at y 20 are 20 apart.
    EXPECT_EQ(lower->m_line_spacing, 20.0);
}

// A paragraph split off is scanned in its turn: the zone takes b and d.
TEST(ZonedBlocksTest, SplitParagraphIsScannedNext) {
    LayoutBuilder builder;
    TextLayout& layout = ZbLayout(builder);
    layout.m_blocks.push_back(ZbPara({"a", "b", "c", "d", "e"}));
    // A block behind the paragraph shows where the split parts go: they must come before it.
    layout.m_blocks.push_back(ZbLine("x", 100.0, 200.0, 300.0));
    // Lines b and d: the zone spans them and misses a, c and e in width.
    auto zone = ZbRecord(Rect(-5, 35, 105, 95), kZbFooter);
    // c is narrower than the zone's cover: make it stick out.
    auto* para = dynamic_cast<TPara*>(layout.m_blocks.front());
    TLine* c = *std::next(para->m_lines.begin(), 2);
    // Line and run are widened together so that they agree. At x2 400 line c passes the zone's
    // right edge at 105, although its height of 60 to 70 lies inside the zone.
    c->m_rect.x2 = c->m_runs.front()->m_rect.x2 = 400.0;
    std::list<BlockPtr> made;
    BuildZonedBlocks(builder, {zone}, made, false);
    // Taking b leaves a and c/d/e. Scanning c/d/e in turn takes d and leaves c and e, still ahead
    // of x.
    EXPECT_EQ(ZbTexts(layout), (std::vector<std::string>{"a", "c", "e", "x"}));
    // The lines arrive as two blocks, not as one paragraph "b/d".
    EXPECT_EQ(ZbZoneTexts(ZbZoneAt(made, 0)), (std::vector<std::string>{"b", "d"}));
}

TEST(ZonedBlocksTest, FooterKeepsItsTextUnlessZoneTextIsDiscarded) {
    for (const bool discard : {false, true}) {
        LayoutBuilder builder;
        TextLayout& layout = ZbLayout(builder);
        layout.m_blocks.push_back(ZbPara({"a", "b", "c"}));
        layout.m_blocks.push_back(ZbLine("footer", 10.0));
        // This run lies in the layout directly, with no line around it, and must be taken like a
        // line.
        layout.m_blocks.push_back(ZbRun(Rect(110, 10, 140, 20), "7").release());
        std::list<BlockPtr> made;
        BuildZonedBlocks(builder, {ZbRecord(Rect(-5, 5, 150, 25), kZbFooter)}, made, discard);
        ASSERT_EQ(made.size(), 1u);
        const ZonedBlock& zone = ZbZoneAt(made, 0);
        // Discarding turns off the zone's own text although its kind is one that keeps it.
        EXPECT_EQ(zone.m_use_layouts, !discard);
        EXPECT_EQ(zone.m_zone_kind, kZbFooter);
        EXPECT_EQ(zone.m_confidence, 0.75);
        EXPECT_EQ(ZbTexts(layout), (std::vector<std::string>{"a/b/c"})) << discard;
        // The page loses the footer text in both passes; the flag decides only whether the zone
        // receives it or it is dropped.
        const std::vector<std::string> kept =
            discard ? std::vector<std::string>{} : std::vector<std::string>{"footer", "7"};
        EXPECT_EQ(ZbZoneTexts(zone), kept) << discard;
    }
}

TEST(ZonedBlocksTest, ZonesAndTablesInTheLayoutStay) {
    LayoutBuilder builder;
    TextLayout& layout = ZbLayout(builder);
    layout.m_blocks.push_back(ZbZone(Rect(10, 10, 20, 20)).release());
    layout.m_blocks.push_back(new Table());
    layout.m_blocks.back()->m_rect = Rect(10, 10, 20, 20);
    // A null entry has to be passed over and left where it is.
    layout.m_blocks.push_back(nullptr);
    std::list<BlockPtr> made;
    BuildZonedBlocks(builder, {ZbRecord(Rect(0, 0, 100, 100), kZbPageNumber)}, made, false);
    // Counted instead of compared as text, because ZbTexts can't read the null entry.
    EXPECT_EQ(layout.m_blocks.size(), 3u);
    // Nothing was moved, so the zone has no layout, not even an empty one.
    EXPECT_TRUE(ZbZoneAt(made, 0).m_layouts.m_list.empty());
}

TEST(ZonedBlocksTest, TextGoesToTheZoneLayoutOfItsOrientation) {
    LayoutBuilder builder;
    ZbLayout(builder, 0).m_blocks.push_back(ZbLine("up", 10.0));
    ZbLayout(builder, 10).m_blocks.push_back(ZbLine("turned", 12.0));
    // At y 500 this line is far above the zone, and it keeps the turned layout from being emptied.
    ZbLayout(builder, 10).m_blocks.push_back(ZbLine("outside", 500.0));
    std::list<BlockPtr> made;
    BuildZonedBlocks(builder, {ZbRecord(Rect(-5, 0, 150, 30), kZbFooter)}, made, false);
    const ZonedBlock& zone = ZbZoneAt(made, 0);
    ASSERT_EQ(zone.m_layouts.m_list.size(), 2u);
    EXPECT_EQ(zone.m_layouts.m_list.front()->m_orientation, 0);
    EXPECT_EQ(zone.m_layouts.m_list.back()->m_orientation, 10);
    // Find returns the very layout held in the list, not a copy of it.
    EXPECT_EQ(zone.m_layouts.Find(10), zone.m_layouts.m_list.back());
    // The upright layout left empty is gone; the other keeps its line.
    ASSERT_EQ(builder.m_layouts.size(), 1u);
    EXPECT_EQ(builder.m_layout_by_orientation[0], nullptr);
    EXPECT_EQ(ZbTexts(*builder.m_layout_by_orientation[10]), (std::vector<std::string>{"outside"}));
}

TEST(ZonedBlocksTest, RemoveTextInZonesDropsEvenTextAZoneWouldKeep) {
    LayoutBuilder builder;
    TextLayout& layout = ZbLayout(builder);
    layout.m_blocks.push_back(ZbLine("body", 100.0));
    layout.m_blocks.push_back(ZbLine("footer", 10.0));
    // The null record in the list must be skipped. BuildZonedBlocks would keep this footer's text
    // in the zone, but here no zone comes back, so the text is gone.
    RemoveTextInZones(builder, {ZbRecord(Rect(-5, 5, 150, 25), kZbFooter), nullptr});
    EXPECT_EQ(ZbTexts(layout), (std::vector<std::string>{"body"}));
}

// Degenerate pages: each must finish, with the work bounded.

TEST(ZonedBlocksTest, TenThousandZonesOverTenThousandOneGlyphLines) {
    constexpr int kCount = 10000;
    LayoutBuilder builder;
    TextLayout& layout = ZbLayout(builder);
    std::list<std::shared_ptr<Figure>> zones;
    for (int i = 0; i < kCount; ++i) {
        const double y = 10.0 * i;
        layout.m_blocks.push_back(ZbLine("x", y, 0.0, 5.0));
        // Each zone reaches 1 unit past its own line on all sides. It overlaps the neighbouring
        // lines by that unit but covers neither, so zone i can take line i and no other.
        zones.push_back(ZbRecord(Rect(-1, y - 1, 6, y + 11), kZbFooter));
    }
    Common::WarningCapture warnings;
    std::list<BlockPtr> made;
    BuildZonedBlocks(builder, zones, made, false);
    EXPECT_EQ(made.size(), static_cast<std::size_t>(kCount));
    // Ten thousand zones against as many lines would be up to 100 million comparisons. The work
    // limit cuts this short and warns once, not once per zone.
    EXPECT_EQ(warnings.Count(), 1u);
    // The first zones took their lines before the work ran out.
    EXPECT_EQ(ZbZoneTexts(ZbZoneAt(made, 0)), (std::vector<std::string>{"x"}));
    EXPECT_EQ(ZbZoneTexts(ZbZoneAt(made, 99)), (std::vector<std::string>{"x"}));
    // Zones reached after the limit still exist as blocks but hold no text.
    EXPECT_TRUE(ZbZoneTexts(ZbZoneAt(made, kCount - 1)).empty());
    std::size_t taken = 0;
    for (BlockPtr& block : made) taken += ZbZoneTexts(static_cast<ZonedBlock&>(*block)).size();
    // A layout left empty is gone with its blocks.
    ASSERT_EQ(builder.m_layouts.size(), 1u);
    // Stopping early must not lose or double a line: each is either in a zone or still on the
    // page.
    EXPECT_EQ(taken + layout.m_blocks.size(), static_cast<std::size_t>(kCount));
}

// One paragraph of count lines "x" (x 0..5, the first at y 0, then 10
// lower each) in the upright layout.
void ZbLongParagraph(LayoutBuilder& builder, int count) {
    auto para = std::make_unique<TPara>();
    // Line i spans y -10 i to -10 i + 10, so neighbours touch without a gap.
    for (int i = 0; i < count; ++i) para->AddLine(ZbLine("x", -10.0 * i, 0.0, 5.0));
    ZbLayout(builder).m_blocks.push_back(para.release());
}

TEST(ZonedBlocksTest, TenThousandOverlappingZonesOverOneLongParagraph) {
    constexpr int kCount = 10000;
    LayoutBuilder builder;
    ZbLongParagraph(builder, kCount);
    std::list<std::shared_ptr<Figure>> zones;
    // Each zone is wider than the one before, and all reach from y -100000 to 20, past the lowest
    // line at -99990. Any of them could take the whole paragraph.
    for (int i = 0; i < kCount; ++i) zones.push_back(ZbRecord(Rect(-1 - i, -10.0 * kCount, 6 + i, 20), kZbFooter));
    Common::WarningCapture warnings;
    std::list<BlockPtr> made;
    BuildZonedBlocks(builder, zones, made, false);
    // Once the first zone has emptied the layout, the other 9999 find nothing to scan, so the
    // limit isn't reached.
    EXPECT_EQ(warnings.Count(), 0u);
    // The first zone takes every line, one by one from the top.
    EXPECT_EQ(ZbZoneTexts(ZbZoneAt(made, 0)).size(), static_cast<std::size_t>(kCount));
    EXPECT_TRUE(builder.m_layouts.empty());
}

TEST(ZonedBlocksTest, ZonesSplittingALongParagraphOneAfterAnother) {
    // Each zone takes a line from the middle of what is left, so each split
    // moves the rest of the paragraph: the moves count as work too.
    constexpr int kCount = 10000;
    LayoutBuilder builder;
    ZbLongParagraph(builder, kCount);
    std::list<std::shared_ptr<Figure>> zones;
    for (int i = 1; i < kCount; i += 2) zones.push_back(ZbRecord(Rect(-1, -10.0 * i - 1, 6, -10.0 * i + 11), kZbFooter));
    Common::WarningCapture warnings;
    std::list<BlockPtr> made;
    BuildZonedBlocks(builder, zones, made, false);
    EXPECT_EQ(made.size(), zones.size());
    EXPECT_EQ(warnings.Count(), 1u);
    std::size_t lines = 0;
    ASSERT_EQ(builder.m_layouts.size(), 1u);
    // The reference cast throws if something other than a paragraph is left in the layout.
    for (const Block* block : builder.m_layouts.front()->m_blocks)
        lines += dynamic_cast<const TPara&>(*block).m_lines.size();
    std::size_t taken = 0;
    for (BlockPtr& block : made) taken += ZbZoneTexts(static_cast<ZonedBlock&>(*block)).size();
    EXPECT_GT(taken, 0u);
    EXPECT_EQ(lines + taken, static_cast<std::size_t>(kCount));
}

// Anchors

struct ZbAnchorCase {
    // Neighbouring items are 5 apart, for instance from 17 to 22, hence the 5.0 values. The pair
    // with 0 appears when an item lies before the zone, the pair with 2 when text follows it. The
    // pair with 3 is the zone's y1 of 3 less a reference: 3 - 2 = 1 against the first text, 3 - 4
    // = -1 against the second. Pairs are compared in order.
    const char* name;
    std::string layout;  // 'z' a zone, 't' a text run, left to right
    std::vector<std::vector<std::pair<Int32, double>>> anchors;  // per zone
};

TEST(ZonedBlocksTest, RecordZoneAnchorsTable) {
    // Item i spans x 20 i + 2 to 20 i + 17; zones y 3..13, text y 0..10
    // with baselines 2 (the first text run) and 4 (the others).
    const ZbAnchorCase cases[] = {
        {"zone alone", "z", {{}}},
        {"zone at the start before text", "zt", {{{2, 5.0}, {3, 1.0}}}},
        {"zone between text", "tzt", {{{0, 5.0}, {3, -1.0}, {2, 5.0}}}},
        {"zone at the end", "tz", {{}}},
        {"zone before a zone", "zzt", {{}, {{0, 5.0}, {3, 1.0}, {2, 5.0}}}},
        {"zone between zones", "tzz", {{{0, 5.0}, {3, 1.0}}, {}}},
        {"zones only: the first zone's y1 is the reference", "zzz", {{}, {{0, 5.0}, {3, 0.0}}, {}}},
    };
    for (const ZbAnchorCase& c : cases) {
        std::unique_ptr<TLine, BlockDeleter> line(new TLine());
        std::vector<ZonedBlock*> zones;
        bool first_text = true;
        for (std::size_t i = 0; i < c.layout.size(); ++i) {
            const double x = 20.0 * static_cast<double>(i);
            if (c.layout[i] == 'z') {
                auto zone = ZbZone(Rect(x + 2, 3, x + 17, 13));
                // The line takes ownership on the next statement; these pointers are for reading
                // the anchors afterwards and are good while the line lives.
                zones.push_back(zone.get());
                line->m_runs.push_back(zone.release());
            } else {
                auto run = ZbRun(Rect(x + 2, 0, x + 17, 10));
                run->m_baseline = first_text ? 2.0 : 4.0;
                first_text = false;
                line->m_runs.push_back(run.release());
            }
        }
        RecordZoneAnchors(*line, nullptr);
        // Must stop the test on a mismatch, since the loop below indexes both vectors with the
        // same i.
        ASSERT_EQ(zones.size(), c.anchors.size()) << c.name;
        for (std::size_t i = 0; i < zones.size(); ++i) EXPECT_EQ(zones[i]->m_anchors, c.anchors[i]) << c.name << " " << i;
    }
}

TEST(ZonedBlocksTest, RecordZoneAnchorsStopsWhenCancelled) {
    std::unique_ptr<TLine, BlockDeleter> line(new TLine());
    line->m_runs.push_back(ZbRun(Rect(0, 0, 10, 10)).release());
    auto zone = ZbZone(Rect(12, 0, 20, 10));
    ZonedBlock* raw = zone.get();
    line->m_runs.push_back(zone.release());
    line->m_runs.push_back(ZbRun(Rect(22, 0, 30, 10)).release());
    // The flag is set before the call. The line has a zone between two texts, the shape that gets
    // three anchors in the table above, so empty anchors show that the call stopped.
    const UInt8 cancel = 1;
    RecordZoneAnchors(*line, &cancel);
    EXPECT_TRUE(raw->m_anchors.empty());
}

}  // namespace
}  // namespace kzr::PDF
