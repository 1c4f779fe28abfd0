/*
 * Checks the path hinters on coordinates alone, with nothing drawn. A path goes in through
 * BeginPath, then flags if needed, then HintFill or HintStroke, and the tests read operators and
 * coordinates back: GetOps and GetCoords give the device path before snapping, GetHintedOps and
 * GetHintedCoords the snapped one. LegacyRules runs the legacy rules by themselves.
 * EnhancedPathHinter is also tested for what outlives one path, namely edge decisions shared
 * between fills, layer offsets and a stack of clip boxes, so in those tests the order of calls is
 * part of the check. BeginPage drops the decisions and the clip box.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "PDF/Render/PDFAGG/EnhancedPathHinter.h"
#include "PDF/Render/PDFAGG/FillTestSupport.h"
#include "PDF/Render/PDFAGG/LegacyPathHinter.h"

namespace path_hinter_test {

using kzr::Common::Matrix2D;
using namespace kzr::PDF;
using kzr::PDF::fill_testing::FillPath;
using kzr::PDF::fill_testing::FillPathElement;

// The legacy rules on their own: the class leaves the stroke-mode query open.
class LegacyRules final : public LegacyPathHinter
{
public:
    bool IsStrokeMode() const override { return m_stroke_mode; }
};

// Copies the view, so the result can be kept and compared without pointing into the hinter. The
// braces choose the iterator-range constructor, because pointers do not convert to elements; a
// count of 0 gives an empty vector.
std::vector<uint8_t> Ops(const PathHintView<uint8_t>& v) { return {v.data, v.data + v.count}; }
std::vector<double> Coords(const PathHintView<double>& v) { return {v.data, v.data + v.count}; }

// Builds a fill element with the identity of a plain non-zero fill unless told otherwise. The clip
// flag matters to the expected numbers: several tests hint one path both ways and get different
// results.
FillPathElement Fill(FillPath p, bool clip = false, bool winding = true)
{
    FillPathElement el(std::move(p));
    el.m_clip = clip;
    el.m_winding = winding;
    return el;
}

// Runs one fill through the hinter in the order it needs: open the path, add the flags, hint. The
// scope closes on return, yet the tests read shape kind and coordinates afterwards, so these
// results have to outlast the scope.
bool HintFill(PathHinter& h, const Element& el, uint32_t flags = 0, const Matrix2D& m = Matrix2D())
{
    PathHintScope scope = h.BeginPath(el, el.IsWindingFill());
    scope.AddFlags(flags);
    return h.HintFill(el, m);
}

TEST(PathReader, NormalisesThePath)
{
    struct Case {
        const char* what;
        FillPath path;
        bool stroke;
        std::vector<uint8_t> ops;
        std::vector<double> coords;
    };
    // The matrix below maps x to 2x + 1 and y to 2y + 2, so the rectangle corner (1, 2) arrives as
    // (3, 6) and the opposite one, (4, 6), as (9, 14). In the expected operators 1 is a move, 2 a
    // line and 6 a close. The last case appends a line that has just one of its two coordinates;
    // it must vanish without disturbing the points before it.
    const Case cases[] = {
        {"rectangle expanded, corners in order", FillPath().Re(1, 2, 3, 4), false, {1, 2, 2, 2, 6},
         {3, 6, 9, 6, 9, 14, 3, 14}},
        {"fill drops the line back to the start", FillPath().M(0, 0).L(5, 0).L(5, 5).L(0, 5).L(0, 0).H(), false,
         {1, 2, 2, 2, 6}, {1, 2, 11, 2, 11, 12, 1, 12}},
        {"stroke keeps it", FillPath().M(0, 0).L(5, 0).L(5, 5).L(0, 5).L(0, 0).H(), true, {1, 2, 2, 2, 2, 6},
         {1, 2, 11, 2, 11, 12, 1, 12, 1, 2}},
        {"open fill subpath closed", FillPath().M(0, 0).L(5, 0).L(5, 5), false, {1, 2, 2, 6},
         {1, 2, 11, 2, 11, 12}},
        {"open stroke subpath left open", FillPath().M(0, 0).L(5, 0).L(5, 5), true, {1, 2, 2},
         {1, 2, 11, 2, 11, 12}},
        {"first of two move-tos dropped", FillPath().M(9, 9).M(0, 0).L(5, 0).L(5, 5), false, {1, 2, 2, 6},
         {1, 2, 11, 2, 11, 12}},
        {"operator past the coordinates skipped", FillPath().M(0, 0).L(5, 0).L(5, 5).Op(2, {7}), true,
         {1, 2, 2}, {1, 2, 11, 2, 11, 12, }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LegacyRules h;
        FillPathElement el(c.path);
        const Matrix2D m(2, 0, 0, 2, 1, 2);
        PathHintScope scope = h.BeginPath(el, true);
        // With hinting off, GetOps and GetCoords show the work of the path reader alone, and
        // IsHinted must stay false for fills and strokes alike.
        scope.AddFlags(LegacyPathHinter::kNoHinting);
        if (c.stroke)
            h.HintStroke(el, m, 1);
        else
            h.HintFill(el, m);
        EXPECT_FALSE(h.IsHinted());
        EXPECT_EQ(Ops(h.GetOps()), c.ops);
        EXPECT_EQ(Coords(h.GetCoords()), c.coords);
    }
}

TEST(PathReader, VertexStatistics)
{
    LegacyPathHinter::VertexStats st;
    LegacyPathHinter::AddVertexStats(st, 1, 1, 1);
    // The second point equals the first, so the distance is 0. The call returns a floor of 1/1024
    // instead, but the floor is not added to the total, which stays at 0.
    EXPECT_EQ(LegacyPathHinter::AddVertexStats(st, 1, 1, 1), 1.0 / 1024) << "two equal points";
    EXPECT_EQ(st.total, 0);
    LegacyPathHinter::AddVertexStats(st, 4, 1, 2);
    // From (1, 1) to (4, 1) is 3 pixels; the last argument, 2, weights that length, giving 6.
    EXPECT_EQ(st.total, 3);
    EXPECT_EQ(st.weighted, 6);
    EXPECT_DOUBLE_EQ(st.short_factor, 0.8);
}

TEST(LegacyHinter, ThinBarsAndAxisEdges)
{
    // A bar 50 pixels long from y 10.3 to 10.7.
    const FillPath bar = FillPath().M(20, 10.3).L(70, 10.3).L(70, 10.5).L(70, 10.7).L(20, 10.7).H();
    // y1 and y2 are the y of the first and the third point of the hinted path, the lower and the
    // upper edge of the bar.
    struct Case { const char* what; bool clip; uint32_t flags; bool hinted; double y1, y2; };
    const Case cases[] = {
        {"thin shapes: one pixel row", false, LegacyPathHinter::kThinShapes, true, 10, 11},
        {"clip: half a pixel more on both sides", true, LegacyPathHinter::kThinShapes, true, 9.8, 11.2},
        {"thin shapes off: a small shape", false, 0, false, 10.3, 10.7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LegacyRules h;
        FillPathElement el = Fill(bar, c.clip);
        EXPECT_EQ(HintFill(h, el, c.flags), c.hinted);
        if (!c.hinted) continue;
        const std::vector<double> co = Coords(h.GetHintedCoords());
        // Guards the indexing below: four points are eight numbers, stored as x, y pairs, so co[5]
        // is the y of the third point.
        ASSERT_GE(co.size(), 8u);
        EXPECT_DOUBLE_EQ(co[1], c.y1);
        EXPECT_DOUBLE_EQ(co[5], c.y2);
        EXPECT_EQ(co[0], 20);
        EXPECT_EQ(co[2], 70);
        EXPECT_EQ(h.GetShapeKind(), PathHinter::e_rect_kind);
        // The fifth line is retired.
        EXPECT_EQ(Ops(h.GetHintedOps()), (std::vector<uint8_t>{1, 2, 2, 2, 7, 6}));
    }

    // Slopes: dx 0.4 over dy 12 is vertical, dx 0.6 over 100 is not.
    struct Slope { double dx, dy; bool snapped; };
    // The first line has the larger slope, 0.4 / 12 against 0.6 / 100, and is still the one that
    // counts as vertical. So the sideways distance in pixels decides here, not the angle.
    for (const Slope& s : {Slope{0.4, 12, true}, Slope{0.6, 100, false}}) {
        SCOPED_TRACE(s.dx);
        LegacyRules h;
        FillPathElement el = Fill(FillPath().M(10.3, 10.2).L(10.3 + s.dx, 10.2 + s.dy).L(40.7, 80.4).H(), true);
        HintFill(h, el);
        const std::vector<double> co = Coords(h.GetHintedCoords());
        // The path starts at x 10.3. Reaching exactly 10 shows that its first edge was taken as
        // vertical and snapped.
        EXPECT_EQ(co[0] == 10, s.snapped);
    }

    // Snapping that would flatten the subpath to one line is undone.
    LegacyRules h;
    // The y values 10.2, 10.3 and 10.4 all round to 10, which would leave the shape without any
    // height. The hinted coordinates must then equal the device ones, not a half-snapped mix.
    FillPathElement flat = Fill(FillPath().M(10, 10.2).L(40, 10.2).L(70, 10.4).L(40, 10.4).L(20, 10.3).H(), true);
    EXPECT_FALSE(HintFill(h, flat));
    EXPECT_EQ(Coords(h.GetHintedCoords()), Coords(h.GetCoords()));
}

TEST(LegacyHinter, Quadrilaterals)
{
    // Corners are given in order round the shape; ex and ey are the corners expected back. Kind 1
    // is reported for a quadrilateral along the axes, 3 for the tilted one, whose long side rises
    // 1.048 over 20 pixels.
    struct Case {
        const char* what;
        std::vector<double> x, y;
        bool pad, thin;
        double t;
        int32_t kind;
        std::vector<double> ex, ey;
    };
    // The tiny case shows why rounding to the nearest line is not enough: 10.3 and 10.4 would both
    // go to 10 and the shape would vanish. It has to come out as 10 to 11, one full pixel.
    const Case cases[] = {
        {"thin rule", {10.2, 50.7, 50.7, 10.2}, {5.3, 5.3, 5.6, 5.6}, false, true, 1, 1, {10, 51, 51, 10},
         {5, 5, 6, 6}},
        {"thin rule padded", {10.2, 50.7, 50.7, 10.2}, {5.3, 5.3, 5.6, 5.6}, true, true, 1, 1, {10, 51, 51, 10},
         {4.8, 4.8, 6.1, 6.1}},
        {"3 degrees off: no thin rule, and the edge snap would collapse it", {0, 20, 20, 0}, {0, 1.048, 1.5, 0.452}, false, true, 10, 3,
         {0, 20, 20, 0}, {0, 1.048, 1.5, 0.452}},
        {"edges snapped outwards", {10.3, 20.6, 20.6, 10.3}, {5.2, 5.2, 9.7, 9.7}, false, false, 0, 1,
         {10, 21, 21, 10}, {5, 5, 10, 10}},
        {"tiny quadrilateral: one pixel", {10.3, 10.4, 10.4, 10.3}, {5.2, 5.2, 5.3, 5.3}, false, false, 0, 1,
         {10, 11, 11, 10}, {5, 5, 6, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SnapQuad changes the corners in place, so it gets copies and the constant case table
        // keeps its input.
        double x[4], y[4];
        std::copy(c.x.begin(), c.x.end(), x);
        std::copy(c.y.begin(), c.y.end(), y);
        bool thin_bar = false;
        int32_t kind = 0;
        LegacyPathHinter::SnapQuad(x, y, c.pad, c.thin, thin_bar, kind, c.t);
        EXPECT_EQ(kind, c.kind);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(x[i], c.ex[i], 1e-12) << i;
            EXPECT_NEAR(y[i], c.ey[i], 1e-12) << i;
        }
    }
}

TEST(StrokeFit, SingleLinesAndPaths)
{
    struct Case {
        const char* what;
        FillPath path;
        double width;
        bool fitted;
        double out_width;
        std::vector<double> coords;
    };
    // An odd width needs its centre on a half pixel, an even one on a whole pixel, for both sides
    // to land on pixel lines. At y 20.4 a width of 1 moves to 20.5 and covers 20 to 21, a width of
    // 2 moves to 20 and covers 19 to 21. Widths become whole and at least 1: 0.3 gives 1 and 1.4
    // gives 1. Movement is across the line only, so the free ends 10.2 and 90.7 stay.
    const Case cases[] = {
        {"width 1 on a pixel centre", FillPath().M(10.2, 20.4).L(90.7, 20.4), 1, true, 1, {10.2, 20.5, 90.7, 20.5}},
        {"width 2 on a pixel line", FillPath().M(10.2, 20.4).L(90.7, 20.4), 2, true, 2, {10.2, 20, 90.7, 20}},
        {"width 0.3 becomes 1", FillPath().M(10.2, 20.4).L(90.7, 20.4), 0.3, true, 1, {10.2, 20.5, 90.7, 20.5}},
        {"vertical, width 1.4", FillPath().M(30.2, 10).L(30.2, 60), 1.4, true, 1, {30.5, 10, 30.5, 60}},
        {"slanted left alone", FillPath().M(10, 10).L(60, 40), 1, false, 1, {10, 10, 60, 40}},
        {"open path, width 3", FillPath().M(10.2, 10.4).L(60.3, 10.4).L(60.3, 50.6), 3, true, 3,
         {10.2, 10.5, 60.5, 10.5, 60.5, 50.6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnhancedPathHinter h;
        FillPathElement el(c.path);
        el.m_fill = false;
        el.m_stroke = true;
        PathHintScope scope = h.BeginPath(el, true);
        EXPECT_EQ(h.HintStroke(el, Matrix2D(), c.width), c.fitted);
        EXPECT_TRUE(h.IsStrokeMode());
        // A stroke that could not be fitted reports the width it came with, so a caller can use
        // GetStrokeWidth in both cases.
        EXPECT_EQ(h.GetStrokeWidth(), c.fitted ? c.out_width : c.width);
        EXPECT_EQ(Coords(c.fitted ? h.GetHintedCoords() : h.GetCoords()), c.coords);
    }
}

TEST(CoordSnapMap, ClearForgetsEveryKey)
{
    // A table of 16 slots grows to 256 on the way; keys 16 apart share
    // their first probe at every size.
    CoordSnapMap m(16);
    // Clearing a table that never held a key must work too, and the lookup after it must end
    // without a hit.
    m.Clear();
    EXPECT_EQ(m.Count(), 0u);
    int32_t v = 0;
    EXPECT_FALSE(m.Find(5, v));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (int32_t k = 0; k < 100; ++k) m.Insert(k * 16 + round, k + 1000 * round);
        // The key -1 is not stored: the count below stays at 100 and looking it up fails. A caller
        // cannot keep a decision under that key.
        m.Insert(-1, 7);
        m.Insert(round, -5);  // a key again: its value changes, not the count
        EXPECT_EQ(m.Count(), 100u);
        EXPECT_FALSE(m.Find(-1, v));
        ASSERT_TRUE(m.Find(round, v));
        EXPECT_EQ(v, -5);
        for (int32_t k = 1; k < 100; ++k) {
            ASSERT_TRUE(m.Find(k * 16 + round, v)) << k;
            EXPECT_EQ(v, k + 1000 * round);
        }
        // The second round uses keys one higher than the first, in the table the first round has
        // already grown, so entries surviving the clear would show up in its count or lookups.
        m.Clear();
        EXPECT_EQ(m.Count(), 0u);
        for (int32_t k = 0; k < 100; ++k) EXPECT_FALSE(m.Find(k * 16 + round, v)) << k;
    }
    // After the clears it fills as a fresh table does.
    for (int32_t k = 0; k < 300; ++k) m.Insert(k * 7, k);
    // 300 keys are more than 256 slots can hold, so the table has to grow again after being
    // cleared, and each key must keep its value through that.
    EXPECT_EQ(m.Count(), 300u);
    for (int32_t k = 0; k < 300; ++k) EXPECT_TRUE(m.Find(k * 7, v) && v == k) << k;
}

TEST(EnhancedHinter, RectanglesAndEdges)
{
    struct Case {
        const char* what;
        FillPath path;
        bool clip;
        // True means that the result is in the hinted coordinates, not that a point has moved: the
        // small fill rectangle below counts as hinted and keeps its numbers.
        bool hinted;
        int32_t kind;
        std::vector<double> coords;  // hinted, or the device path when not
    };
    // In the large polygon just the coordinates across an axis-parallel edge move. The top edge
    // takes y from 10.3 to 10 and the right edge x from 60.6 to 61, while x 10.3 and y 40.4 belong
    // to slanted edges and stay. The two touching bars are each 40.2 wide and both come out 40
    // wide, 11 to 51 and 51 to 91, with neither a gap nor an overlap at 51.
    const Case cases[] = {
        {"clip rectangle: whole pixels", FillPath().M(100.3, 50.2).L(300.6, 50.2).L(300.6, 80.9).L(100.3, 80.9).H(),
         true, true, 1, {100, 50, 301, 50, 301, 81, 100, 81}},
        {"clip rectangle 0.2 wide: one pixel", FillPath().Re(10.1, 10, 0.2, 30), true, true, 1,
         {10, 10, 11, 10, 11, 40, 10, 40}},
        {"fill bar 0.4 high, 50 long: one pixel row", FillPath().Re(20.25, 10.3, 50, 0.4), false, true, 1,
         {20, 10, 70, 10, 70, 11, 20, 11}},
        {"small fill rectangle left alone", FillPath().Re(20.25, 10.3, 5, 0.4), false, true, 1,
         {20.25, 10.3, 25.25, 10.3, 25.25, 10.7, 20.25, 10.7}},
        {"empty rectangle still a rectangle", FillPath().M(5, 5).L(5, 5).L(5, 5).L(5, 5).H(), true, true, 1,
         {5, 5, 5, 5, 5, 5, 5, 5}},
        {"two rectangles: kind 3", FillPath().Re(10.2, 10.2, 20, 20).Re(40.2, 10.2, 20, 20), true, true, 3,
         {10, 10, 30, 10, 30, 30, 10, 30, 40, 10, 60, 10, 60, 30, 40, 30}},
        {"two touching bars share their edge", FillPath().Re(10.4, 30.6, 40.2, 0.7).Re(50.6, 30.6, 40.2, 0.7), false,
         true, 3, {11, 30, 51, 30, 51, 31, 11, 31, 51, 30, 91, 30, 91, 31, 51, 31}},
        {"rotated square untouched", FillPath().M(50, 10.5).L(90.5, 50).L(50, 90.5).L(10.5, 50).H(), true, false, 3,
         {50, 10.5, 90.5, 50, 50, 90.5, 10.5, 50}},
        {"large polygon: axis edges", FillPath().M(10.3, 10.3).L(60.6, 10.3).L(60.6, 40.4).L(30, 70).H(), false,
         true, 3, {10.3, 10, 61, 10, 61, 40.4, 30, 70}},
        {"curve: kind 7, control points stay", FillPath().M(10.3, 10.3).L(60.6, 10.3).C(70.3, 30.1, 50.2, 60.7, 10.3, 60.7).H(),
         false, true, 7, {10, 10, 60.6, 10, 70.3, 30.1, 50.2, 60.7, 10, 60.7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new hinter for each case, since edge decisions of one path would otherwise steer the
        // next one.
        EnhancedPathHinter h;
        h.BeginPage();
        FillPathElement el = Fill(c.path, c.clip);
        EXPECT_EQ(HintFill(h, el), c.hinted);
        EXPECT_EQ(h.GetShapeKind(), c.kind);
        const std::vector<double> co = Coords(c.hinted ? h.GetHintedCoords() : h.GetCoords());
        // Stops the case on a length mismatch, before the loop indexes both vectors.
        ASSERT_EQ(co.size(), c.coords.size());
        for (size_t i = 0; i < co.size(); ++i) EXPECT_NEAR(co[i], c.coords[i], 1.0 / 1024) << i;
    }
}

TEST(EnhancedHinter, SharedEdgesAcrossFills)
{
    // Two fills meeting at x = 10.6. The first puts the edge at 11; the
    // second, whose own rounding gives 10, takes that decision.
    EnhancedPathHinter h;
    h.BeginPage();
    FillPathElement left = Fill(FillPath().M(0.2, 0).L(10.6, 0).L(10.6, 40).L(0.2, 40).H());
    FillPathElement right = Fill(FillPath().M(10.6, 0).L(13, 0).L(13, 40).L(10.6, 40).H());
    ASSERT_TRUE(HintFill(h, left));
    // Index 2 is the x of the second point, the right edge of this rectangle; index 0 further down
    // is the left edge of its neighbour. The left fill has to go first, because the first decision
    // wins.
    EXPECT_EQ(Coords(h.GetHintedCoords())[2], 11);
    ASSERT_TRUE(HintFill(h, right));
    EXPECT_EQ(Coords(h.GetHintedCoords())[0], 11);
    EXPECT_EQ(Coords(h.GetHintedCoords())[2], 13);

    // After a new page the edge is decided afresh.
    h.BeginPage();
    ASSERT_TRUE(HintFill(h, right));
    EXPECT_EQ(Coords(h.GetHintedCoords())[0], 10);

    // A layer offset of (3, 4) pixels: the decision made at page x = 100.6
    // holds at buffer x = 97.6.
    EnhancedPathHinter o;
    o.BeginPage();
    FillPathElement page_rect = Fill(FillPath().M(90.2, 0).L(100.6, 0).L(100.6, 40).L(90.2, 40).H());
    ASSERT_TRUE(HintFill(o, page_rect));
    EXPECT_EQ(Coords(o.GetHintedCoords())[2], 101);
    // Decisions are kept in page coordinates, which are buffer coordinates plus the offset. Buffer
    // x 97.6 is page x 97.6 + 3 = 100.6, found there as 101, and 101 - 3 gives 98 in the buffer.
    o.PushOffset(3, 4);
    FillPathElement buf_rect = Fill(FillPath().M(97.6, 0).L(100, 0).L(100, 40).L(97.6, 40).H());
    ASSERT_TRUE(HintFill(o, buf_rect));
    EXPECT_EQ(Coords(o.GetHintedCoords())[0], 98);
    o.PopOffset();
    ASSERT_TRUE(HintFill(o, buf_rect));
    EXPECT_EQ(Coords(o.GetHintedCoords())[0], 97) << "without the offset: its own rounding";
}

TEST(EnhancedHinter, WhatIsLeftAlone)
{
    // 20 small squares: a score far above 5.3.
    FillPath many;
    // The squares are 1.2 wide and 2 apart, so none overlap; it is their number and small size
    // that drive the score up.
    for (int i = 0; i < 20; ++i) many.Re(10.3 + 2 * i, 10.3 + (i % 3), 1.2, 1.2);
    // Segments shorter than 1/1024 pixel: the score is not a number.
    const FillPath tiny = FillPath().M(10, 10).L(10.0001, 10).L(10.0001, 10.0001).H();

    EnhancedPathHinter h;
    FillPathElement complex = Fill(many);
    EXPECT_FALSE(HintFill(h, complex));
    EXPECT_GE(h.GetComplexityScore(), 5.3);
    FillPathElement complex_clip = Fill(many, true);
    EXPECT_FALSE(HintFill(h, complex_clip));
    // The box is held in 1/512 pixel, and the leftmost square starts at 10.3, so the limit is the
    // pixel line at 10. A path refused for its score must still restrict later drawing.
    EXPECT_EQ(h.TopPixelClip().xmin, 10 * 512) << "the clip still narrows the clip box";
    FillPathElement nan_score = Fill(tiny, true);
    HintFill(h, nan_score);
    // A comparison with NaN is false, so a test of the form score >= limit lets this path through.
    // Turning the condition round would change the outcome for it.
    EXPECT_TRUE(std::isnan(h.GetComplexityScore()));
    EXPECT_EQ(h.GetShapeKind(), PathHinter::e_rect_kind) << "the score test does not hold it back";

    // Even-odd sets of rectangles.
    auto set = [](int n, double gap) {
        // Bars 20 wide in a row: gap 1 keeps them apart, gap 0 makes neighbours share an edge, and
        // gap -1 makes them overlap by one pixel. Under the even-odd rule such an overlap is left
        // unpainted.
        FillPath p;
        for (int i = 0; i < n; ++i) p.Re(2.3 + i * (20 + gap), 10.3, 20, 0.5);
        return p;
    };
    struct Case { const char* what; FillPath path; bool snapped; };
    const Case cases[] = {
        {"10 disjoint", set(10, 1), true},
        {"11 disjoint", set(11, 1), false},
        {"touching", set(2, 0), true},
        {"overlapping", set(2, -1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnhancedPathHinter e;
        FillPathElement el = Fill(c.path, false, false);
        EXPECT_EQ(HintFill(e, el), c.snapped);
        // A set that is not snapped is reported as e_curved_kind although it holds no curve, so
        // that kind does not prove that a path has one.
        EXPECT_EQ(e.GetShapeKind() == PathHinter::e_curved_kind, !c.snapped);
    }
}

TEST(EnhancedHinter, UntrustedCoordinates)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Both signs are tried, since a limit checked on one side only would let the negative values
    // through; NaN needs its own entry because it passes any test written as v > limit.
    for (double v : {2100000.0, -2100000.0, 1e300, -1e300, inf, -inf, nan}) {
        SCOPED_TRACE(v);
        EnhancedPathHinter h;
        // One hinter takes the bad paths in turn, as a fill and then as a clip, so a refused path
        // must not spoil the calls that follow.
        for (bool clip : {false, true}) {
            FillPathElement el = Fill(FillPath().M(10.3, 10.3).L(v, 10.3).L(v, 40.7).L(10.3, 40.7).H(), clip);
            EXPECT_FALSE(HintFill(h, el));
            EXPECT_FALSE(h.IsHinted());
        }
        // The render matrix may blow up a sane path, too.
        FillPathElement el = Fill(FillPath().Re(1, 1, 1, 1));
        EXPECT_FALSE(HintFill(h, el, 0, Matrix2D(v, 0, 0, v, 0, 0)));
        double q[8] = {10.3, 10.3, v, 10.3, v, 20.6, 10.3, 20.6};
        const std::vector<double> before(q, q + 8);
        EXPECT_FALSE(h.HintQuad(q));
        // On refusal the quadrilateral must come back as it went in. NaN is not equal to itself,
        // so a pair of NaNs is accepted explicitly.
        for (int i = 0; i < 8; ++i)
            EXPECT_TRUE(q[i] == before[i] || (std::isnan(q[i]) && std::isnan(before[i])));
        // Offsets at the ends of the range do not overflow either.
        h.PushOffset(std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min());
        FillPathElement big = Fill(FillPath().Re(2000000, -2000000, 50.3, 50.3), true);
        // No result is compared here: large coordinates meet the extreme offsets, and the call
        // just has to get through the sums without overflowing.
        HintFill(h, big);
        h.PopOffset();
        h.BeginPage();
    }
}

TEST(EnhancedHinter, QuadrilateralAndClipStack)
{
    EnhancedPathHinter h;
    double q[8] = {10.3, 20.2, 50.6, 20.2, 50.6, 30.9, 10.3, 30.9};
    // HintQuad snaps the eight numbers in place and also narrows the clip box, from 10 to 51 in x,
    // as the two checks on the box show.
    EXPECT_TRUE(h.HintQuad(q));
    EXPECT_EQ(std::vector<double>(q, q + 8), (std::vector<double>{10, 20, 51, 20, 51, 31, 10, 31}));
    EXPECT_EQ(h.TopPixelClip().xmin, 10 * 512);
    EXPECT_EQ(h.TopPixelClip().xmax, 51 * 512);

    // Pushing saves the box; popping the bottom entry changes nothing.
    h.PushClip();
    FillPathElement clip = Fill(FillPath().Re(20.2, 22.2, 10, 5), true);
    // Hinting the clip changes the top entry alone. The saved box below it is what PopClip brings
    // back, with its left limit at 10 again.
    HintFill(h, clip);
    EXPECT_EQ(h.ClipDepth(), 2u);
    EXPECT_EQ(h.TopPixelClip().xmin, 20 * 512);
    h.PopClip();
    EXPECT_EQ(h.TopPixelClip().xmin, 10 * 512);
    // Just the bottom entry is left now, so an unmatched pop keeps the depth at 1 and the box as
    // it was.
    h.PopClip();
    EXPECT_EQ(h.ClipDepth(), 1u);
    EXPECT_EQ(h.TopPixelClip().xmin, 10 * 512);
    h.BeginPage();
    // A new page starts with a box that limits nothing; its left side is the lowest int32_t.
    EXPECT_EQ(h.TopPixelClip().xmin, std::numeric_limits<int32_t>::min());
}

TEST(EnhancedHinter, Hairlines)
{
    struct Case { const char* what; FillPath path; std::vector<uint8_t> ops; std::vector<double> coords; };
    // The line drawn there and back is reported once, starting from its turning point (30, 40),
    // not as four segments lying on each other. An empty result means that the fill has an area of
    // its own or contains a curve.
    const Case cases[] = {
        {"move, line, close: one segment", FillPath().M(1, 2).L(30, 2).H(), {1, 2}, {1, 2, 30, 2}},
        {"a line drawn there and back", FillPath().M(1, 2).L(30, 2).L(30, 40).L(30, 2).L(1, 2).H(), {1, 2, 2},
         {30, 40, 30, 2, 1, 2}},
        {"a real area: none", FillPath().M(1, 2).L(30, 2).L(30, 40).H(), {}, {}},
        {"curves: none", FillPath().M(1, 2).C(5, 5, 6, 6, 30, 2).H(), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnhancedPathHinter h;
        FillPathElement el = Fill(c.path);
        // Device space is the user space doubled and moved.
        HintFill(h, el, 0, Matrix2D(2, 0, 0, 2, 5, 7));
        EXPECT_EQ(Ops(h.GetHairlineOps()), c.ops);
        // The hairline comes back in user space although hinting works on the device path: (1, 2)
        // becomes (7, 11) there, and (7 - 5) / 2 and (11 - 7) / 2 lead back to 1 and 2. The small
        // tolerance allows for that round trip.
        const std::vector<double> co = Coords(h.GetHairlineCoords());
        ASSERT_EQ(co.size(), c.coords.size());
        for (size_t i = 0; i < co.size(); ++i) EXPECT_NEAR(co[i], c.coords[i], 1e-9);
    }
}

TEST(EnhancedHinter, NoHintingFlag)
{
    EnhancedPathHinter h;
    // A clip rectangle of this size would normally go to whole pixels, so unchanged values show
    // that the flag was obeyed. The path is still read, and its device coordinates remain
    // available from GetCoords.
    FillPathElement el = Fill(FillPath().Re(10.3, 10.3, 30, 30), true);
    EXPECT_FALSE(HintFill(h, el, LegacyPathHinter::kNoHinting));
    EXPECT_FALSE(h.IsHinted());
    EXPECT_EQ(Coords(h.GetCoords()), (std::vector<double>{10.3, 10.3, 40.3, 10.3, 40.3, 40.3, 10.3, 40.3}));
}

}  // namespace path_hinter_test
