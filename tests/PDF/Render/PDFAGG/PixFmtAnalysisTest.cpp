// The element-overlap analysis of the pixel format: the owner map, the
// per-pixel result flags, the marks an element earns by how it paints, the
// overlap sets and the covered counts with their thresholds, and the
// marking that walks the overlap sets.
#include "PDF/Render/PDFAGG/PixFmt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "PDF/Render/PDFAGG/PixFmtTestPage.h"

using namespace kzr;
using namespace kzr::PDF;
using kzr::PDF::testing::MakeColour;
using kzr::PDF::testing::PixFmtTestPage;

namespace {

// A row of pixels with the analysis arrays of a few elements attached.
struct AnalysisPage
{
    explicit AnalysisPage(Int32 w = 8, Int32 elements = 8)
        : page(w, 1, 3), owner(size_t(w), -1), flags(size_t(w), 0), states(size_t(elements), 0),
          painted(size_t(elements), 0), covered(size_t(elements), 0)
    {
        PixFmt& pf = page.pf;
        pf.m_owner = owner.data();
        pf.m_result_flags = flags.data();
        pf.m_states = states.data();
        pf.m_painted = painted.data();
        pf.m_covered = covered.data();
        pf.m_element_count = elements;
        pf.m_overlap = &overlap;
        pf.SelectBlendOp(1);  // the empty blend function while the owner map is set
    }
    // Paints element id at x with one colour and coverage.
    void Paint(Int32 id, Int32 x, UInt8 alpha = 255, UInt8 cover = 255)
    {
        page.pf.m_element = id;
        const NColor c = MakeColour(3, alpha, alpha);
        page.pf.BlendPixel(page.At(x, 0), &c, cover);
    }

    PixFmtTestPage page;
    std::vector<Int32> owner;
    std::vector<UInt8> flags;
    std::vector<Int8> states;
    std::vector<UInt32> painted, covered;
    OverlapMap overlap;
};

}  // namespace

// An untracked element takes a pixel over only above coverage and alpha 50.
TEST(PixFmtAnalysis, UntrackedElementTakesOverAboveFifty)
{
    struct Case { UInt8 alpha, cover; Int32 owner; };
    const Case cases[] = {{255, 50, 3}, {255, 51, 4}, {50, 255, 3}, {51, 255, 4}};
    for (const Case& c : cases) {
        AnalysisPage a;
        a.states[3] = 0;
        a.owner[0] = 3;
        a.Paint(4, 0, c.alpha, c.cover);
        EXPECT_EQ(a.owner[0], c.owner) << int(c.alpha) << " " << int(c.cover);
        EXPECT_EQ(a.painted[4], 0u);
        EXPECT_EQ(a.flags[0], 0);
    }
}

// Tracked elements: marks by how the pixel was painted, the result flag,
// the painted count and the overlap set.
TEST(PixFmtAnalysis, MarksOfATrackedElement)
{
    struct Case {
        const char* what;
        bool painted_before;  // element 1 painted the pixel first
        UInt8 op;
        UInt8 mask;
        Int8 state_after;
        UInt8 flag;
    };
    const Case cases[] = {
        {"paints an empty pixel", false, 3, 255, 1, 1},
        {"paints over another element, Normal", true, 3, 255, 1, 1},
        {"paints over another element, Multiply", true, 14, 255, -3, 255},
        {"paints an empty pixel, Multiply", false, 14, 255, 1, 1},
        {"mask value 199", false, 3, 199, -4, 255},
        {"mask value 200", false, 3, 200, 1, 1},
    };
    for (const Case& c : cases) {
        AnalysisPage a;
        a.states[1] = a.states[2] = PixFmt::kTracked;
        if (c.painted_before) a.Paint(1, 0);
        std::vector<UInt8> mask(1, c.mask);
        a.page.pf.m_mask = mask.data();
        a.page.pf.m_mask_width = a.page.pf.m_mask_height = 1;
        a.page.pf.m_mask_stride = 1;
        a.page.pf.m_blend_op = c.op;
        a.Paint(2, 0);
        EXPECT_EQ(a.owner[0], 2) << c.what;
        EXPECT_EQ(a.states[2], c.state_after) << c.what;
        EXPECT_EQ(a.flags[0], c.flag) << c.what;
        EXPECT_EQ(a.painted[2], 1u) << c.what;
        if (c.painted_before) {
            EXPECT_EQ(a.overlap[2], (std::set<Int32>{1})) << c.what;
            // Marking element 2 marks the element beneath it.
            EXPECT_EQ(a.states[1], c.state_after < 0 ? PixFmt::kMarkCovered : 1) << c.what;
        } else {
            EXPECT_TRUE(a.overlap.empty()) << c.what;
        }
    }
}

// An element painting its own pixel again changes nothing.
TEST(PixFmtAnalysis, RepaintingItsOwnPixelChangesNothing)
{
    AnalysisPage a;
    a.states[2] = PixFmt::kTracked;
    a.Paint(2, 0);
    a.flags[0] = 7;
    a.page.pf.m_blend_op = 14;
    a.Paint(2, 0);
    EXPECT_EQ(a.painted[2], 1u);
    EXPECT_EQ(a.flags[0], 7);
    EXPECT_EQ(a.states[2], 1);
}

// A marked element painting over a tracked one marks it covered.
TEST(PixFmtAnalysis, MarkedElementMarksWhatItCovers)
{
    AnalysisPage a;
    a.states[1] = PixFmt::kTracked;
    a.states[2] = -4;
    a.Paint(1, 0);
    a.Paint(2, 0);
    EXPECT_EQ(a.states[1], PixFmt::kMarkCovered);
    EXPECT_EQ(a.states[2], -4);
    EXPECT_TRUE(a.overlap.empty());
}

// An untracked element covering a tracked one counts the covered pixels;
// beyond a threshold the covered element is marked.
TEST(PixFmtAnalysis, CoveredCountsAndThresholds)
{
    struct Case { const char* what; double count, ratio; int marked_after; };
    const Case cases[] = {
        {"count above 2", 2, 1e9, 3},
        {"ratio above 0.5", 1e9, 0.5, 3},
        {"ratio above 0.2", 1e9, 0.2, 1},
        {"no thresholds", 1e9, 1e9, 0},
    };
    for (const Case& c : cases) {
        AnalysisPage a;
        a.states[1] = PixFmt::kTracked;
        a.page.pf.m_count_threshold = c.count;
        a.page.pf.m_ratio_threshold = c.ratio;
        for (Int32 x = 0; x < 4; ++x) a.Paint(1, x);
        ASSERT_EQ(a.painted[1], 4u);
        int marked_at = 0;
        for (Int32 x = 0; x < 4; ++x) {
            a.Paint(5, x);  // untracked: mark -1
            if (!marked_at && a.states[1] == -1) marked_at = x + 1;
        }
        EXPECT_EQ(marked_at, c.marked_after) << c.what;
        EXPECT_EQ(a.covered[1], UInt32(c.marked_after ? c.marked_after : 4)) << c.what;
    }
}

// The analysis of a knockout composite sees the colour's own alpha and the
// mask factor.
TEST(PixFmtAnalysis, KnockoutCompositeIsAnalysedToo)
{
    AnalysisPage a;
    std::vector<UInt8> ko(a.page.pixels.size()), group = a.page.Plane();
    a.page.pf.m_knockout = ko.data();
    a.page.pf.m_group_alpha = group.data();
    a.states[2] = PixFmt::kTracked;
    a.Paint(2, 3);
    EXPECT_EQ(a.owner[3], 2);
    EXPECT_EQ(a.painted[2], 1u);
}

// Marking walks the overlap sets through undecided elements only.
TEST(PixFmtMarkElement, WalksTheUndecidedElementsBeneath)
{
    struct Case {
        const char* what;
        std::vector<Int8> states;  // elements 0..5
        OverlapMap overlap;
        Int32 id;
        Int8 mark;
        std::vector<Int8> want;
    };
    const Case cases[] = {
        {"a chain 5 over 3 over 1", {1, 1, 1, 1, 1, 1}, {{5, {3}}, {3, {1}}}, 5, -3, {1, -7, 1, -7, 1, -3}},
        {"a decided element changes nothing", {1, 1, 1, 1, 1, -4}, {{5, {3}}, {3, {1}}}, 5, -3, {1, 1, 1, 1, 1, -4}},
        {"state 0 counts as decided", {1, 1, 1, 1, 1, 0}, {{5, {3}}}, 5, -3, {1, 1, 1, 1, 1, 0}},
        {"a decided element beneath stops the walk", {1, 1, 1, 0, 1, 1}, {{5, {3}}, {3, {1}}}, 5, -1,
         {1, 1, 1, 0, 1, -1}},
        {"a marked element beneath stops the walk", {1, 1, 1, -4, 1, 1}, {{5, {3}}, {3, {1}}}, 5, -1,
         {1, 1, 1, -4, 1, -1}},
        {"no entry: only its own state", {1, 1, 1, 1, 1, 1}, {{3, {1}}}, 5, -4, {1, 1, 1, 1, 1, -4}},
        {"several beneath, shared", {1, 1, 1, 1, 1, 1}, {{5, {2, 4}}, {4, {2, 0}}, {2, {0}}}, 5, 0,
         {-7, 1, -7, 1, -7, 0}},
        {"ids outside the arrays are passed over", {1, 1, 1, 1, 1, 1}, {{5, {-2, 9, 1}}}, 5, -1,
         {1, -7, 1, 1, 1, -1}},
    };
    for (const Case& c : cases) {
        std::vector<Int8> states = c.states;
        OverlapMap overlap = c.overlap;
        PixFmt pf;
        pf.m_states = states.data();
        pf.m_element_count = Int32(states.size());
        pf.m_overlap = &overlap;
        EXPECT_EQ(pf.MarkElement(c.id, c.mark), c.id) << c.what;
        EXPECT_EQ(states, c.want) << c.what;
    }
    PixFmt pf;
    EXPECT_EQ(pf.MarkElement(3, -1), 3) << "no element arrays";
}

// A chain as long as a page's element limit does not exhaust the stack.
TEST(PixFmtMarkElement, LongChainsAreWalkedWithoutRecursion)
{
    const Int32 count = 200000;
    std::vector<Int8> states(size_t(count), 1);
    OverlapMap overlap;
    for (Int32 i = 1; i < count; ++i) overlap[i].insert(i - 1);
    PixFmt pf;
    pf.m_states = states.data();
    pf.m_element_count = count;
    pf.m_overlap = &overlap;
    pf.MarkElement(count - 1, -3);
    EXPECT_EQ(states[size_t(count - 1)], -3);
    EXPECT_EQ(states[0], PixFmt::kMarkCovered);
    EXPECT_EQ(std::count(states.begin(), states.end(), PixFmt::kMarkCovered), count - 1);
}
