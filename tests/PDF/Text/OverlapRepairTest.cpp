// Overlap repair of the upright layout: runs put back into the line they
// overlap, junction glyphs moved into the run they belong to, and the cases
// in which nothing may be repaired.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Common/WarningCapture.h"
#include "PDF/Text/LayoutBuilder.h"
#include "PDF/Text/LayoutFixtures.h"
#include "PDF/Text/OverlapRepair.h"

namespace kzr::PDF {
namespace overlap_repair_test {

using namespace layout_fixtures;
using overlap_repair::InsertRunIntoLine;

// These runs are built without a font, so the script check can read their characters only while
// bit 0x40 is set; with flags of 0 it answers false even for an Arabic letter.
constexpr UInt32 kRepairFlags = 0xFFFFFFFFu;  // glyphs hold Unicode (0x40)

// Holds just the horizontal extent of a glyph; the vertical one is shared by the whole run and
// comes from the y1 and y2 passed to GlyphRun.
struct GlyphSpec {
    UInt16 unit;
    double x1, x2;
};

// A run on y 0 to 10 whose fragments hold the glyphs given, each glyph
// with its own rectangle; the run's and fragments' rectangles enclose them.
std::unique_ptr<TRun> GlyphRun(UInt64 sequence, const std::vector<std::vector<GlyphSpec>>& frags, double y1 = 0,
                               double y2 = 10) {
    auto run = std::make_unique<TRun>(sequence);
    run->m_size = y2 - y1;
    // Two flags because two rectangles grow at once: this one is cleared once per run, the one in
    // the loop starts anew with each fragment. The first glyph replaces the rectangle instead of
    // being united with it, so the default rectangle never widens the result.
    bool first_glyph = true;
    for (const auto& frag_spec : frags) {
        WordFrag frag;
        bool first = true;
        for (const GlyphSpec& g : frag_spec) {
            GlyphRecord glyph;
            glyph.m_char = g.unit;
            glyph.m_rect = Rect(g.x1, y1, g.x2, y2);
            frag.m_glyphs.push_back(glyph);
            if (first) {
                frag.m_rect = glyph.m_rect;
            } else {
                frag.m_rect.Union(glyph.m_rect);
            }
            first = false;
            if (first_glyph) {
                run->m_rect = glyph.m_rect;
            } else {
                run->m_rect.Union(glyph.m_rect);
            }
            first_glyph = false;
            ++run->m_glyph_count;
        }
        // The quad can be set only now that the last glyph has widened the rectangle. The push
        // below stores a copy, so a change to the fragment after it would be lost.
        frag.m_quad = QuadOf(frag.m_rect);
        run->m_frags.push_back(frag);
    }
    run->m_quad = QuadOf(run->m_rect);
    return run;
}

// A run of one glyph per letter, each letter 10 wide from x.
std::unique_ptr<TRun> Letters(UInt64 sequence, double x, const std::string& text, double y1 = 0, double y2 = 10) {
    std::vector<GlyphSpec> glyphs;
    for (char c : text) {
        // Neighbouring letters touch without overlapping: "ab" from x = 0 gives glyphs on 0 to 10
        // and 10 to 20, all in one fragment.
        glyphs.push_back({static_cast<UInt16>(c), x, x + 10});
        x += 10;
    }
    return GlyphRun(sequence, {glyphs}, y1, y2);
}

std::unique_ptr<TLine> LineOf(std::vector<std::unique_ptr<TRun>> runs) { return HandLine(std::move(runs)); }

// Takes runs as separate arguments. They are pushed one by one because a unique_ptr cannot be
// copied out of an initializer list.
template <class... Runs>
std::unique_ptr<TLine> LineOf(Runs... runs) {
    std::vector<std::unique_ptr<TRun>> list;
    (list.push_back(std::move(runs)), ...);
    return HandLine(std::move(list));
}

// A bar separates fragments, so a glyph put into a new fragment reads differently from one that
// joined an existing fragment: "a|b|c" against "abc". An empty fragment at the front leaves no bar
// and does not show. Characters from 0x80 up appear as a question mark.
std::string RunText(const TRun& run) {
    std::string text;
    for (const WordFrag& frag : run.m_frags) {
        if (!text.empty()) text += '|';
        for (const GlyphRecord& g : frag.m_glyphs) text += g.m_char < 0x80 ? static_cast<char>(g.m_char) : '?';
    }
    return text;
}

// Entries of the layout: runs as their text, lines as [run run ...].
std::vector<std::string> LayoutText(const TextLayout& layout) {
    std::vector<std::string> out;
    for (const Block* block : layout.m_blocks) {
        if (const auto* line = dynamic_cast<const TLine*>(block)) {
            std::string text = "[";
            // The text already holds the opening bracket, so a size above 1 means that a run has
            // been written and a space is due.
            for (const TRun* run : line->m_runs) text += (text.size() > 1 ? " " : "") + RunText(*run);
            out.push_back(text + "]");
        } else if (const auto* run = dynamic_cast<const TRun*>(block)) {
            out.push_back(RunText(*run));
        } else {
            out.push_back("?");
        }
    }
    return out;
}

// A builder with a single upright layout, registered the way the repair looks it up. The shared
// pointer in m_layouts keeps the layout alive; the orientation entry and the member below are
// plain pointers to it, valid as long as the builder keeps that list.
struct RepairFixture {
    RepairFixture() {
        builder.ResetPage(kRepairFlags, false, nullptr, 0);
        auto made = std::make_shared<TextLayout>(kRepairFlags, 0, false);
        builder.m_layouts.push_back(made);
        builder.m_layout_by_orientation[0] = made.get();
        layout = made.get();
    }
    template <class B>
    B* Add(std::unique_ptr<B> block) {
        // The pointer is stored before the unique_ptr lets go, so a push that throws still leaves
        // the block with an owner. The plain pointer returned lets a test look at the block after
        // the repair.
        layout->m_blocks.push_back(block.get());
        return block.release();
    }

    LayoutBuilder builder;
    TextLayout* layout = nullptr;
};

// A line "ab" ... "ef" with room for "cd" between, and "cd" as a loose run
// after it: the repair puts "cd" into the line.
void AddGapAndLooseRun(RepairFixture& f, UInt16 loose_unit = 'c') {
    // The line covers 0 to 20 and 40 to 60, and the loose run fills 20 to 40 exactly. Sequence
    // number 2 also lies between those of the two runs.
    f.Add(LineOf(Letters(1, 0, "ab"), Letters(3, 40, "ef")));
    auto loose = Letters(2, 20, "cd");
    // Replacing the character leaves the geometry alone, so a different outcome can come only from
    // the script. The second glyph stays a Latin "d": one complex character is enough to stop the
    // repair.
    loose->m_frags.front().m_glyphs.front().m_char = loose_unit;
    f.Add(std::move(loose));
}

TEST(OverlapRepairTest, ALooseRunGoesIntoTheLineItFits) {
    RepairFixture f;
    AddGapAndLooseRun(f);
    f.builder.RepairOverlaps();
    EXPECT_EQ(LayoutText(*f.layout), (std::vector<std::string>{"[ab cd ef]"}));
}

TEST(OverlapRepairTest, ScriptsThatCannotBeComparedStopTheRepair) {
    struct Case {
        const char* name;
        UInt16 unit;
        bool repaired;
    };
    const Case cases[] = {
        {"latin", 'c', true},
        {"arabic", 0x0627, false},
        {"hebrew", 0x05D0, false},
        {"devanagari", 0x0915, false},
        {"private use", 0xE000, false},
        {"combining acute", 0x0301, false},
        {"greek (after the marks)", 0x03B1, true},
    };
    for (const Case& c : cases) {
        RepairFixture f;
        AddGapAndLooseRun(f, c.unit);
        f.builder.RepairOverlaps();
        // One entry means that the loose run went into the line, two that nothing moved.
        EXPECT_EQ(f.layout->m_blocks.size(), c.repaired ? 1u : 2u) << c.name;
    }
}

TEST(OverlapRepairTest, ComplexScriptRangeEdges) {
    // Each range is probed with its first and last code and the codes just outside, so both ends
    // are inclusive: 0x02B0 and 0x036F are complex, 0x02AF and 0x0370 are not.
    const std::pair<UInt16, bool> cases[] = {
        {0x02AF, false}, {0x02B0, true},  {0x036F, true},  {0x0370, false}, {0x058F, false}, {0x0590, true},
        {0x077F, true},  {0x0780, false}, {0x085F, false}, {0x0860, true},  {0x109F, true},  {0x10A0, false},
        {0x1AAF, false}, {0x1AB0, true},  {0x1AFF, true},  {0x1B00, false}, {0xDFFF, false}, {0xE000, true},
        {0xF8FF, true},  {0xF900, false}, {0xFB4F, false}, {0xFB50, true},  {0xFDFF, true},  {0xFE00, false},
        {0xFE6F, false}, {0xFE70, true},  {0xFEFF, true},  {0xFF00, false},
    };
    for (const auto& [unit, complex] : cases) {
        // The tested character comes second, after a plain "a", so a check that stopped at the
        // first glyph would fail here.
        auto run = GlyphRun(1, {{{'a', 0, 10}, {unit, 10, 20}}});
        EXPECT_EQ(TRun::NeedsComplexScript(*run, 0x40), complex) << std::hex << unit;
    }
    // Without stored Unicode and without a font there is nothing to map.
    auto run = GlyphRun(1, {{{0x0627, 0, 10}}});
    EXPECT_FALSE(TRun::NeedsComplexScript(*run, 0));
}

TEST(OverlapRepairTest, NothingOnARotatedPageOrWithOneBlock) {
    {
        RepairFixture f;
        // The same blocks are repaired when the page is upright, so the rotation alone makes the
        // difference.
        f.builder.m_page_rotation = 1;
        AddGapAndLooseRun(f);
        f.builder.RepairOverlaps();
        EXPECT_EQ(f.layout->m_blocks.size(), 2u);
    }
    {
        RepairFixture f;
        // "cd" starts at 15 while "ab" ends at 20, so the two runs really do overlap by 5.
        TLine* line = f.Add(LineOf(Letters(1, 0, "ab"), Letters(2, 15, "cd")));
        f.builder.RepairOverlaps();
        // With a single entry not even the junctions are looked at.
        EXPECT_EQ(LayoutText(*f.layout), (std::vector<std::string>{"[ab cd]"}));
        EXPECT_EQ(line->m_runs.size(), 2u);
    }
}

TEST(OverlapRepairTest, TextDrawnTwiceStopsTheWholeRepair) {
    for (const bool same_glyph : {true, false}) {
        RepairFixture f;
        // Two consecutive lines overlapping each other; their runs share a
        // glyph "x" at the same place (or a different glyph there).
        f.Add(LineOf(Letters(1, 100, "xy")));
        // The second line is shifted by 1 across and 0.5 up, so "the same place" allows a small
        // offset. "y" and "z" differ, which makes the shared "x" alone decide.
        f.Add(LineOf(Letters(2, 101, same_glyph ? "xz" : "qz", 0.5, 10.5)));
        AddGapAndLooseRun(f);
        f.builder.RepairOverlaps();
        if (same_glyph) {
            // The four entries are the two doubled lines, the line with the gap and the loose run.
            // The last two lie far from the doubled text and would be repaired by themselves, so
            // one doubled glyph holds back the whole layout.
            EXPECT_EQ(f.layout->m_blocks.size(), 4u) << "nothing repaired";
        } else {
            EXPECT_LT(f.layout->m_blocks.size(), 4u) << "repaired";
        }
    }
}

TEST(InsertRunIntoLineTest, OnlyBetweenTwoRunsItOverlaps) {
    struct Case {
        const char* name;
        Rect run;
        bool taken;
    };
    // The line's runs end at 20 and start again at 40, and a tenth of the height 10 allows an
    // overlap of 1. A start at 19.5 overlaps by 0.5 and is taken, one at 18.5 overlaps by 1.5 and
    // is refused; 40.5 and 41.5 mirror this on the right.
    const Case cases[] = {
        {"between", Rect(25, 0, 35, 10), true},
        {"within a tenth of the height of the left run", Rect(19.5, 0, 35, 10), true},
        {"within a tenth of the height of the right run", Rect(25, 0, 40.5, 10), true},
        {"over the left run", Rect(18.5, 0, 35, 10), false},
        {"over the right run", Rect(25, 0, 41.5, 10), false},
        {"before the first run", Rect(-15, 0, -5, 10), false},
        {"after the last run", Rect(65, 0, 75, 10), false},
        {"too high", Rect(25, 4, 35, 14), false},
    };
    for (const Case& c : cases) {
        auto line = LineOf(Letters(1, 0, "ab"), Letters(3, 40, "ef"));
        const Rect line_rect = line->m_rect;
        auto run = std::make_unique<TRun>(2);
        run->m_rect = c.run;
        TRun* raw = run.get();
        // The run changes owner only when the call returns true. The unique_ptr must then release
        // it, or it would be deleted twice; after a refusal it still owns the run and frees it.
        const bool taken = InsertRunIntoLine(raw, *line);
        EXPECT_EQ(taken, c.taken) << c.name;
        if (taken) {
            (void)run.release();
            ASSERT_EQ(line->m_runs.size(), 3u) << c.name;
            EXPECT_EQ(*std::next(line->m_runs.begin()), raw) << c.name;
            EXPECT_EQ(line->m_rect.x1, line_rect.x1) << c.name << ": the line's rectangle stays";
            EXPECT_EQ(line->m_rect.x2, line_rect.x2) << c.name;
        } else {
            EXPECT_EQ(line->m_runs.size(), 2u) << c.name;
        }
    }
}

TEST(OverlapRepairTest, JunctionGlyphsMoveIntoThePreviousRun) {
    // J holds "a" and "c" with a gap between; C starts with "b", which
    // belongs in that gap.
    struct Case {
        const char* name;
        std::vector<std::vector<GlyphSpec>> c_frags;
        const char* line;
        double c_x1, c_x2;  // of C afterwards, when it is left
    };
    const Case cases[] = {
        {"first fragment keeps a glyph", {{{'b', 11, 19}, {'d', 31, 40}}}, "[abc d]", 31, 40},
        {"first fragment emptied", {{{'b', 11, 19}}, {{'e', 50, 60}}}, "[abc e]", 50, 60},
        {"run emptied", {{{'b', 11, 19}}}, "[abc]", 0, 0},
    };
    for (const Case& c : cases) {
        RepairFixture f;
        auto j = GlyphRun(1, {{{'a', 0, 10}, {'c', 20, 30}}});
        auto run_c = GlyphRun(2, c.c_frags);
        // Taken before the moves below, which leave both unique_ptrs empty.
        TRun* jp = j.get();
        TRun* cp = run_c.get();
        // The builder links runs backwards, from m_last_block through m_prev_run. Setting up both
        // links shows whether a removed run is also taken out of that chain.
        run_c->m_prev_run = jp;
        f.builder.m_last_block = cp;
        f.Add(LineOf(std::move(j), std::move(run_c)));
        // Needed because a layout with one entry is left alone, junctions included. At y 100 to
        // 110 it overlaps neither run of the line.
        f.Add(Letters(9, 200, "zz", 100, 110));  // a second entry far away
        f.builder.RepairOverlaps();
        EXPECT_EQ(LayoutText(*f.layout).front(), c.line) << c.name;
        EXPECT_EQ(jp->m_glyph_count, 3) << c.name;
        const auto* line = static_cast<const TLine*>(f.layout->m_blocks.front());
        // cp may be read only while the line still holds two runs, since an emptied run is
        // removed. In the first case C shrinks from 11 to 40 down to 31 to 40, and the left
        // corners of its quad, 0 and 3, must follow the rectangle.
        if (line->m_runs.size() == 2) {
            EXPECT_EQ(cp->m_glyph_count, 1) << c.name;
            EXPECT_EQ(cp->m_rect.x1, c.c_x1) << c.name;
            EXPECT_EQ(cp->m_rect.x2, c.c_x2) << c.name;
            EXPECT_EQ(cp->m_quad[0].x, c.c_x1) << c.name;
            EXPECT_EQ(cp->m_quad[3].x, c.c_x1) << c.name;
            EXPECT_EQ(f.builder.m_last_block, cp) << c.name;
        } else {
            // Gone from the line and from the previous-run chain.
            EXPECT_EQ(f.builder.m_last_block, jp) << c.name;
        }
    }
}

TEST(OverlapRepairTest, RemovedRunIsUnlinkedInsideTheChain) {
    RepairFixture f;
    auto j = GlyphRun(1, {{{'a', 0, 10}, {'c', 20, 30}}});
    auto c = GlyphRun(2, {{{'b', 11, 19}}});
    auto k = Letters(3, 200, "kk", 100, 110);
    // The chain runs from k over c to j. Once "b" has moved into j, c is empty and goes, so k has
    // to point past it to j, while the end of the chain stays k.
    c->m_prev_run = j.get();
    k->m_prev_run = c.get();
    TRun* jp = j.get();
    TRun* kp = k.get();
    f.builder.m_last_block = kp;
    f.Add(LineOf(std::move(j), std::move(c)));
    f.Add(std::move(k));
    f.builder.RepairOverlaps();
    EXPECT_EQ(kp->m_prev_run, jp);
    EXPECT_EQ(f.builder.m_last_block, kp);
}

TEST(OverlapRepairTest, LinesGiveUpTheRunsThatFitAnEarlierLine) {
    struct Case {
        const char* name;
        bool with_outsider;
        std::vector<std::string> layout;
    };
    const Case cases[] = {
        // Every run of the second line fits: the line goes.
        {"all runs move", false, {"[ab cd ef]"}},
        // The run past the first line's end stays, its line narrowed to it.
        {"one run stays", true, {"[ab cd ef]", "[gh]"}},
    };
    for (const Case& c : cases) {
        RepairFixture f;
        f.Add(LineOf(Letters(1, 0, "ab"), Letters(3, 40, "ef")));
        // "cd" fits the gap from 20 to 40 in the first line, but "gh" starts at 70, past that
        // line's end at 60. The pointer is used afterwards only in the case where the second line
        // survives.
        TLine* second = c.with_outsider ? f.Add(LineOf(Letters(2, 20, "cd"), Letters(4, 70, "gh")))
                                        : f.Add(LineOf(Letters(2, 20, "cd")));
        f.builder.RepairOverlaps();
        EXPECT_EQ(LayoutText(*f.layout), c.layout) << c.name;
        if (c.with_outsider) {
            // The line spanned 20 to 90 before "cd" left; both its rectangle and its quad must
            // shrink to the 70 to 90 of "gh".
            EXPECT_EQ(second->m_rect.x1, 70) << c.name;
            EXPECT_EQ(second->m_rect.x2, 90) << c.name;
            EXPECT_EQ(second->m_quad[0].x, 70) << c.name;
            EXPECT_EQ(second->m_quad[1].x, 90) << c.name;
        }
    }
}

TEST(OverlapRepairTest, ARunGoesIntoALineBeforeOrAfterIt) {
    // Covers both directions of the search. The merged line must end up between "qq" and "rr"
    // either way, so removing the loose run may not disturb the order of the other entries.
    for (const bool run_first : {false, true}) {
        RepairFixture f;
        f.Add(Letters(7, 300, "qq"));  // overlaps nothing
        if (run_first) f.Add(Letters(2, 20, "cd"));
        f.Add(LineOf(Letters(1, 0, "ab"), Letters(3, 40, "ef")));
        if (!run_first) f.Add(Letters(2, 20, "cd"));
        f.Add(Letters(8, 400, "rr"));
        f.builder.RepairOverlaps();
        EXPECT_EQ(LayoutText(*f.layout), (std::vector<std::string>{"qq", "[ab cd ef]", "rr"})) << run_first;
    }
}

TEST(OverlapRepairTest, StepLimitStopsWithOneWarning) {
    // Created before the repairs so that it catches their warnings; it is cleared between the two
    // parts so that each counts its own.
    Common::WarningCapture warnings;
    RepairFixture f;
    AddGapAndLooseRun(f);
    // These blocks are repaired under the normal limit, so the two entries left show that a limit
    // of 1 ended the work early.
    RepairUprightOverlaps(f.builder, 1);
    EXPECT_EQ(f.layout->m_blocks.size(), 2u);
    EXPECT_EQ(warnings.Count(), 1u);
    EXPECT_TRUE(warnings.Contains("Overlap repair"));

    // A page of many runs in one band stays bounded by the limit.
    warnings.Clear();
    RepairFixture big;
    // Runs 20 wide start 5 apart, so each overlaps up to three that follow it. Comparing all pairs
    // of 3000 runs would take 4,498,500 steps, far above the limit of 10000.
    for (int i = 0; i < 3000; ++i) big.Add(Letters(static_cast<UInt64>(i), 5.0 * i, "ab"));
    RepairUprightOverlaps(big.builder, 10000);
    EXPECT_EQ(warnings.Count(), 1u);
}

}  // namespace overlap_repair_test
}  // namespace kzr::PDF
