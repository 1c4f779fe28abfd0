// Clip regions: the boolean operations of polygon sets and the region
// algebra on them, judged by counting the cells of a small raster that fall
// inside (cell centres, the even-odd rule over every contour), so that no
// expected area is taken from the code under test; the region records
// decoded from bytes written by hand and by libuemf.
#include <gtest/gtest.h>

#include <uemf.h>
#include <uemf_safe.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "../../../fuzz/EmfClipFuzz.h"
#include "Common/WarningCapture.h"
#include "PDF/Content/ContentTestUtil.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/EMF/EMF_PolygonSet.h"
#include "PDF/EMF/EMF_Regions.h"
#include "PDF/EMF/EmfLimits.h"
#include "PDF/EMF/EmfRecord.h"
#include "PDF/Page.h"
#include "SDF/SaveTestUtil.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::PDF::EMF {
namespace {

// Two opposite corners in any order. Boxes() walks x1,y1 to x2,y1 to x2,y2 to x1,y2, so swapping
// one pair of coordinates turns the contour the other way round.
struct Box {
    double x1, y1, x2, y2;
};

// Adds one contour per box and resolves nothing between them, so nested or overlapping boxes get
// their meaning from the even-odd rule: {0, 0, 20, 20} with {4, 4, 16, 16} is a ring of 400 - 144
// = 256 cells.
PolygonSet Boxes(std::initializer_list<Box> boxes) {
    PolygonSet set;
    for (const Box& b : boxes) {
        const PolygonVertex v[4] = {{b.x1, b.y1}, {b.x2, b.y1}, {b.x2, b.y2}, {b.x1, b.y2}};
        AddContour(set, v, 4);
    }
    return set;
}

// Sends a ray from the point towards larger x and flips the answer at each edge it crosses. The
// hole flag and the direction of a contour play no part, which keeps this judgement independent of
// how the clipping orders its output.
bool InsideEvenOdd(const PolygonSet& set, double x, double y) {
    bool inside = false;
    for (const PolygonContour& c : set.contours) {
        const std::size_t n = c.vertices.size();
        // The index j trails i by one and starts at the last vertex, so the closing edge is tested
        // too. For an empty contour n - 1 wraps around, but the loop body never runs.
        for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
            const PolygonVertex& a = c.vertices[i];
            const PolygonVertex& b = c.vertices[j];
            // The first test accepts an edge only if its ends lie on different sides of the ray.
            // That skips horizontal edges, so the division by b.y - a.y is never by zero, and a
            // vertex on the ray is not counted twice.
            if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
        }
    }
    return inside;
}

// Cells of the raster [lo, hi)² whose centre the predicate accepts.
int Count(const std::function<bool(double, double)>& in, int lo = -5, int hi = 30) {
    // Centres lie at halves, so an edge on whole coordinates never passes through one and the
    // count of such a shape equals its area. The default raster is 35 by 35 cells; whatever lies
    // outside -5..30 is not counted.
    int n = 0;
    for (int y = lo; y < hi; ++y)
        for (int x = lo; x < hi; ++x) n += in(x + 0.5, y + 0.5) ? 1 : 0;
    return n;
}

int Count(const PolygonSet& set) {
    return Count([&](double x, double y) { return InsideEvenOdd(set, x, y); });
}

bool HasHole(const PolygonSet& set) {
    for (const PolygonContour& c : set.contours)
        if (c.hole) return true;
    return false;
}

// A contour crossing itself at (10, 10), a repeated vertex in it.
PolygonSet BowTie() {
    PolygonSet set;
    // The edges along x + y = 20 and x = y cross, which leaves one triangle below (10, 10) and one
    // above it, each of area 100. The repeated (20, 20) makes an edge of zero length.
    const PolygonVertex v[5] = {{20, 0}, {0, 20}, {20, 20}, {20, 20}, {0, 0}};
    AddContour(set, v, 5);
    return set;
}

// Takes the rectangles of a record over unchanged, for tests in which mapping is not the subject.
const MapPointFn kIdentity = [](double x, double y) { return PolygonVertex{x, y}; };

// The operations against the raster: overlapping, nested (a hole),
// identical, disjoint, an empty operand and an operand that is a ring by the
// even-odd rule.
TEST(EmfPolygonSet, BooleanOperationsMatchTheRasterCount) {
    const PolygonSet square = Boxes({{0, 0, 10, 10}});
    struct Case {
        const char* name;
        PolygonSet a, b;
        PolygonOp op;
        // Whether the result must have a contour flagged as a hole. "ring and" expects none
        // although its subject is a ring: the cut at x = 10 opens the inner square to the side and
        // leaves one C-shaped outline of 200 - 72 = 128 cells.
        bool hole;
        // Set for results whose contours meet in a point; for these only the raster count is
        // compared, not the area or the hole flag.
        bool touching = false;
    } cases[] = {
        {"overlap and", square, Boxes({{5, 5, 15, 15}}), PolygonOp::Intersection, false},
        {"overlap or", square, Boxes({{5, 5, 15, 15}}), PolygonOp::Union, false},
        {"overlap xor", square, Boxes({{5, 5, 15, 15}}), PolygonOp::Xor, false},
        {"overlap diff", square, Boxes({{5, 5, 15, 15}}), PolygonOp::Difference, false},
        {"nested diff", Boxes({{0, 0, 12, 12}}), Boxes({{3, 3, 6, 6}}), PolygonOp::Difference, true},
        {"nested xor", Boxes({{0, 0, 12, 12}}), Boxes({{3, 3, 6, 6}}), PolygonOp::Xor, true},
        {"identical xor", square, square, PolygonOp::Xor, false},
        {"identical diff", square, square, PolygonOp::Difference, false},
        {"identical and", square, square, PolygonOp::Intersection, false},
        {"disjoint and", square, Boxes({{20, 20, 25, 25}}), PolygonOp::Intersection, false},
        {"disjoint or", square, Boxes({{20, 20, 25, 25}}), PolygonOp::Union, false},
        {"empty or", square, PolygonSet(), PolygonOp::Union, false},
        {"empty and", square, PolygonSet(), PolygonOp::Intersection, false},
        {"ring and", Boxes({{0, 0, 20, 20}, {4, 4, 16, 16}}), Boxes({{10, -2, 24, 22}}), PolygonOp::Intersection,
         false},
        {"ring or", Boxes({{0, 0, 20, 20}, {4, 4, 16, 16}}), Boxes({{24, 0, 28, 4}}), PolygonOp::Union, true},
        // Two triangles that touch at one point: one may be flagged a hole,
        // so only the raster counts.
        {"bow tie xor", Boxes({{0, 0, 20, 20}}), BowTie(), PolygonOp::Xor, false, true},
        {"bow tie and", BowTie(), Boxes({{0, 0, 20, 20}}), PolygonOp::Intersection, false, true},
    };
    // The box sets the resolution and need not enclose the operands: "ring or" reaches x = 28 and
    // still has to come out exactly.
    const PolygonGrid grid = PolygonGrid::ForBox(0, 0, 20, 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected count applies the operation to the two operands cell by cell, so the result
        // of PolygonClip never enters it. For "overlap xor" that is 100 + 100 - 2 * 25 = 150.
        const int expected = Count([&](double x, double y) {
            const bool a = InsideEvenOdd(c.a, x, y), b = InsideEvenOdd(c.b, x, y);
            switch (c.op) {
                case PolygonOp::Intersection: return a && b;
                case PolygonOp::Union: return a || b;
                case PolygonOp::Xor: return a != b;
                // Difference leaves the switch for the return below it, so the lambda ends in a
                // return on every path.
                case PolygonOp::Difference: break;
            }
            return a && !b;
        });
        PolygonSet result;
        PolygonClip(c.op, c.a, c.b, result, grid);
        EXPECT_EQ(Count(result), expected);
        if (c.touching) continue;
        // The edges in these cases are all on whole coordinates, so area and cell count must
        // agree. This also catches wrong contour directions, to which the even-odd count is blind.
        EXPECT_NEAR(result.Area(), expected, 1e-6);
        EXPECT_EQ(HasHole(result), c.hole);
        // A result of no area must hold no contours at all, not some degenerate leftovers;
        // "identical xor" and "disjoint and" are such cases.
        if (expected == 0) { EXPECT_TRUE(result.IsEmpty()) << result.contours.size() << " contours"; }
        // The result may be the subject itself.
        PolygonSet in_place = c.a;
        PolygonClip(c.op, in_place, c.b, in_place, grid);
        EXPECT_NEAR(in_place.Area(), expected, 1e-6);
    }
}

// A picture drawn into the unit square keeps detail far below one unit, and
// coordinates beyond the grid are clamped instead of overflowing.
TEST(EmfPolygonSet, GridKeepsFineDetailAndClampsFarCoordinates) {
    const PolygonGrid unit = PolygonGrid::ForBox(0, 0, 1, 1);
    PolygonSet overlap;
    PolygonClip(PolygonOp::Intersection, Boxes({{0, 0, 0.5, 0.5}}), Boxes({{0.5 - 1e-4, 0.5 - 2e-4, 1, 1}}), overlap,
                unit);
    // The boxes overlap by 1e-4 in x and 2e-4 in y, an area of 2e-8; the tolerance is one percent
    // of that, so a grid too coarse for the unit square would fail here.
    EXPECT_NEAR(overlap.Area(), 2e-8, 2e-10);

    const double inf = INFINITY;
    // Finite values far too large, infinities and a NaN. None of them may throw or leave a
    // non-finite coordinate in the result.
    for (const Box far : {Box{-1e300, -1e300, 1e300, 1e300}, Box{-inf, -inf, inf, inf}, Box{NAN, 0, 1e30, 1}}) {
        PolygonSet result;
        ASSERT_NO_THROW(PolygonClip(PolygonOp::Union, Boxes({{0, 0, 1, 1}}), Boxes({far}), result, unit));
        double x1, y1, x2, y2;
        ASSERT_TRUE(result.Bounds(x1, y1, x2, y2));
        for (const double v : {x1, y1, x2, y2}) {
            EXPECT_TRUE(std::isfinite(v));
            // For a box of side 1 the farthest coordinate is the clamp divided by the grid side,
            // with one unit of slack.
            EXPECT_LE(std::fabs(v), Limits::kClipGridClamp / Limits::kClipGridSide + 1);
        }
        PolygonSet inside;
        // Cutting the result back to the unit square must return all of it: the far operand may be
        // distorted by clamping, but not at the expense of the near one.
        PolygonClip(PolygonOp::Intersection, result, Boxes({{0, 0, 1, 1}}), inside, unit);
        EXPECT_NEAR(inside.Area(), 1, 1e-9);
    }
}

// A region's rectangles in one union: overlapping ones, ones given right to
// left or bottom to top (the other orientation), empty ones, and a mapping
// that flips y; two apart stay two contours.
TEST(EmfRegions, RegionUnionMatchesTheRasterCount) {
    struct Case {
        const char* name;
        std::vector<RectL> rects;
        bool flip;
        // The number of contours in the result. The "frame of four" needs 2, since its touching
        // rectangles must merge into one outline with one hole, of area 80 + 80 + 48 + 48 = 256.
        std::size_t contours;
    } cases[] = {
        {"none", {}, false, 0},
        {"two apart", {{0, 0, 4, 4}, {10, 10, 14, 12}}, false, 2},
        {"overlapping", {{0, 0, 10, 10}, {5, 5, 15, 15}, {8, 0, 20, 3}}, false, 1},
        {"reversed", {{10, 0, 0, 10}, {5, 15, 15, 5}, {0, 0, 10, 10}}, false, 1},
        {"empty ones", {{0, 0, 0, 10}, {3, 3, 9, 3}, {2, 2, 6, 6}}, false, 1},
        {"flipped", {{0, 0, 10, 10}, {5, 5, 15, 15}}, true, 1},
        {"frame of four", {{0, 0, 20, 4}, {0, 16, 20, 20}, {0, 4, 4, 16}, {16, 4, 20, 16}}, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flipped case maps y to 20 - y, which swaps top and bottom and so reverses the turn
        // of each rectangle.
        const MapPointFn map = [&](double x, double y) { return PolygonVertex{x, c.flip ? 20 - y : y}; };
        const int expected = Count([&](double x, double y) {
            for (const RectL& r : c.rects) {
                const PolygonVertex a = map(r.left, r.top), b = map(r.right, r.bottom);
                // Sorting the mapped corners makes the expectation independent of their order. The
                // strict comparisons accept no cell for a rectangle without width or height, such
                // as {0, 0, 0, 10}.
                if (x > std::fmin(a.x, b.x) && x < std::fmax(a.x, b.x) && y > std::fmin(a.y, b.y) &&
                    y < std::fmax(a.y, b.y))
                    return true;
            }
            // A cell is accepted at the first rectangle that holds it, so overlaps count once:
            // "overlapping" gives 100 + 100 - 25 for the two squares and 36 - 6 for the strip, 205
            // in all.
            return false;
        });
        const PolygonSet set = RegionToPolygons(c.rects.data(), c.rects.size(), map, PolygonGrid::ForBox(0, 0, 20, 20));
        EXPECT_EQ(Count(set), expected);
        EXPECT_NEAR(set.Area(), expected, 1e-6);
        EXPECT_EQ(set.contours.size(), c.contours);
    }
}

// Alternate mode leaves the overlap of two figures out, winding keeps both
// contours as they are.
TEST(EmfRegions, AddFigureByFillMode) {
    const PolygonGrid grid = PolygonGrid::ForBox(0, 0, 20, 20);
    // The same two squares of 100 cells, which share 25, are added under each mode.
    for (const int mode : {kFillAlternate, kFillWinding}) {
        SCOPED_TRACE(mode);
        PolygonSet set;
        std::vector<PolygonVertex> points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
        AddFigure(points, set, mode, grid);
        // AddFigure leaves the caller's point list empty, so the same vector can collect the next
        // figure without being cleared first.
        EXPECT_TRUE(points.empty());
        points = {{5, 5}, {15, 5}, {15, 15}, {5, 15}};
        AddFigure(points, set, mode, grid);
        if (mode == kFillAlternate) {
            // In alternate mode the second square is combined with what is already in the set, and
            // the 25 shared cells drop out of both: 150 remain.
            EXPECT_EQ(Count(set), 100 + 100 - 2 * 25);
        } else {
            ASSERT_EQ(set.contours.size(), 2u);
            EXPECT_EQ(set.contours[1].vertices.size(), 4u);
            // In winding mode the overlap is not resolved here, so the area adds up both contours
            // and counts the shared 25 twice: 200, not 175.
            EXPECT_NEAR(set.Area(), 200, 1e-9);
        }
    }
}

// Takes the operators first, the way the cases read best, while EmfPathData holds the coordinates
// first; the order of the initialisers matters.
EmfPathData Path(std::vector<UInt8> ops, std::vector<double> coords) { return EmfPathData{std::move(coords), std::move(ops)}; }

TEST(EmfRegions, PathToPolygonsTakesEveryFigure) {
    // A move or a line takes two doubles, a cubic six, a rectangle four (x, y, width, height) and
    // a close none. {5, 5, 10, 10} after R is therefore the square from 5 to 15, and an unknown
    // operator must use up no doubles, or the points after it would shift.
    constexpr UInt8 M = Element::e_moveto, L = Element::e_lineto, C = Element::e_cubicto, R = Element::e_rect,
                    H = Element::e_closepath;
    struct Case {
        const char* name;
        EmfPathData path;
        int fill;
        // The area expected once the fill rule is applied. The first case adds two right triangles
        // with legs of 10 and 5: 50 + 12.5. In "short of doubles" the one double left cannot make
        // a point, so only the closed triangle of 8 counts.
        double area;
        // Tight for straight edges; the circle gets one percent, as its cubics are only
        // approximated by lines.
        double tolerance;
    } cases[] = {
        {"closed, then open at the end: closed too",
         Path({M, L, L, H, M, L, L}, {0, 0, 10, 0, 10, 10, 20, 20, 25, 20, 25, 25}), kFillAlternate, 50 + 12.5, 1e-9},
        {"ended by the next move-to", Path({M, L, L, M, L, L, H}, {0, 0, 10, 0, 10, 10, 20, 0, 24, 0, 24, 4}),
         kFillAlternate, 50 + 8, 1e-9},
        {"a rectangle drops the pending points", Path({M, L, R}, {0, 0, 10, 0, 2, 2, 6, 4}), kFillAlternate, 24, 1e-9},
        {"overlap, alternate", Path({R, R}, {0, 0, 10, 10, 5, 5, 10, 10}), kFillAlternate, 150, 1e-9},
        {"overlap, winding", Path({R, R}, {0, 0, 10, 10, 5, 5, 10, 10}), kFillWinding, 175, 1e-9},
        // An inner figure turning the other way is a hole by the winding rule.
        {"turned inner figure, winding", Path({R, M, L, L, L, H}, {0, 0, 10, 10, 2, 2, 2, 8, 8, 8, 8, 2}),
         kFillWinding, 100 - 36, 1e-9},
        {"same-turning inner figure, winding", Path({R, M, L, L, L, H}, {0, 0, 10, 10, 2, 2, 8, 2, 8, 8, 2, 8}),
         kFillWinding, 100, 1e-9},
        // A circle of radius 8 about (10, 10) from four cubics.
        {"curves flattened",
         Path({M, C, C, C, C, H}, {18, 10, 18, 14.4183, 14.4183, 18, 10, 18, 5.5817, 18, 2, 14.4183, 2, 10, 2, 5.5817,
                                   5.5817, 2, 10, 2, 14.4183, 2, 18, 5.5817, 18, 10}),
         kFillAlternate, M_PI * 64, 0.01 * M_PI * 64},
        {"short of doubles", Path({M, L, L, H, L, L}, {0, 0, 4, 0, 4, 4, 1}), kFillAlternate, 8, 1e-9},
        {"unknown operators skipped", Path({M, 9, L, L, H}, {0, 0, 4, 0, 4, 4}), kFillAlternate, 8, 1e-9},
        {"nothing closed", Path({M, L, L}, {0, 0, 4, 0, 4, 4}), kFillWinding, 8, 1e-9},
        {"an open figure of two points has no area", Path({M, L}, {0, 0, 4, 0}), kFillWinding, 0, 0},
    };
    const PolygonGrid grid = PolygonGrid::ForBox(0, 0, 20, 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Unlike AddFigure, the whole conversion also resolves winding overlaps: two squares of
        // 100 sharing 25 come back as 175.
        const PolygonSet set = PathToPolygons(c.path, c.fill, grid);
        EXPECT_NEAR(set.Area(), c.area, c.tolerance);
        // An open figure of two points must leave no contour behind, not one of zero area.
        if (c.area == 0) { EXPECT_TRUE(set.IsEmpty()); }
    }
}

// Figures past the vertex cap are dropped, with one warning.
TEST(EmfRegions, PathToPolygonsStopsAtTheVertexCap) {
    EmfPathData path;
    // A rectangle costs four vertices, so a quarter of the cap fits and the last 100 are too many.
    const std::size_t rects = Limits::kMaxClipPathVertices / 4 + 100;
    for (std::size_t i = 0; i < rects; ++i) {
        path.ops.push_back(Element::e_rect);
        // Unit squares in rows of 100 that touch but never overlap, so the area of the result is
        // simply the number of squares accepted.
        path.coords.insert(path.coords.end(), {double(i % 100), double(i / 100), 1, 1});
    }
    Common::WarningCapture warnings;
    const PolygonSet set = PathToPolygons(path, kFillWinding, PolygonGrid::ForBox(0, 0, 100, 100));
    EXPECT_NEAR(set.Area(), Limits::kMaxClipPathVertices / 4, 1e-6);
    // A hundred figures are dropped, but the warning must not be repeated for each of them.
    EXPECT_EQ(warnings.Count(), 1u);
}

// Every mode into no clip, into a clip and into a clip that became empty.
// The meta region is 0..20; the set reaches past it, so the meta rule shows.
TEST(EmfRegions, CombineByEveryModeFromEveryStart) {
    const PolygonGrid grid = PolygonGrid::ForBox(0, 0, 20, 20);
    // The three shapes are predicates on cell centres, so the expectation for each mode is plain
    // logic on them. Meta region and set have 400 cells each and share 225, the clip has 100 and
    // shares 25 with the set.
    const auto in_meta = [](double x, double y) { return x > 0 && x < 20 && y > 0 && y < 20; };
    const auto in_clip = [](double x, double y) { return x < 10 && y < 10 && x > 0 && y > 0; };
    const auto in_set = [](double x, double y) { return x > 5 && x < 25 && y > 5 && y < 25; };
    // kNone has no clip in force, kClip has the square 0..10, and kEmpty has a clip in force that
    // contains nothing. The first and the last must not be confused: one shows the meta region,
    // the other shows nothing.
    enum Start { kNone, kClip, kEmpty };
    struct Case {
        Start start;
        int mode;
        // Cells expected in the clip itself. Without a clip, Or, Xor and Diff start from the meta
        // region: Or gives 400 + 400 - 225 = 575 and Diff 400 - 225 = 175. And simply takes the
        // set.
        std::function<bool(double, double)> in;
    } cases[] = {
        {kNone, kRgnAnd, in_set},
        {kNone, kRgnOr, [&](double x, double y) { return in_meta(x, y) || in_set(x, y); }},
        {kNone, kRgnXor, [&](double x, double y) { return in_meta(x, y) != in_set(x, y); }},
        {kNone, kRgnDiff, [&](double x, double y) { return in_meta(x, y) && !in_set(x, y); }},
        {kNone, kRgnCopy, in_set},
        {kClip, kRgnAnd, [&](double x, double y) { return in_clip(x, y) && in_set(x, y); }},
        {kClip, kRgnOr, [&](double x, double y) { return in_clip(x, y) || in_set(x, y); }},
        {kClip, kRgnXor, [&](double x, double y) { return in_clip(x, y) != in_set(x, y); }},
        {kClip, kRgnDiff, [&](double x, double y) { return in_clip(x, y) && !in_set(x, y); }},
        {kClip, kRgnCopy, in_set},
        {kEmpty, kRgnAnd, [](double, double) { return false; }},
        {kEmpty, kRgnOr, in_set},
        {kEmpty, kRgnXor, in_set},
        {kEmpty, kRgnDiff, [](double, double) { return false; }},
        {kEmpty, kRgnCopy, in_set},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "start " << c.start << " mode " << c.mode);
        RegionState state = InitialRegionState(0, 0, 20, 20);
        // And into no clip installs the square as the clip, as the kNone case of that mode also
        // verifies.
        if (c.start != kNone) { ASSERT_TRUE(CombineClip(state, Boxes({{0, 0, 10, 10}}), kRgnAnd, 1, grid)); }
        // This square does not meet 0..10, so the clip becomes empty but stays in force.
        if (c.start == kEmpty) { ASSERT_TRUE(CombineClip(state, Boxes({{12, 12, 14, 14}}), kRgnAnd, 1, grid)); }
        ASSERT_EQ(state.IsVisible(), c.start != kEmpty);
        ASSERT_TRUE(CombineClip(state, Boxes({{5, 5, 25, 25}}), c.mode, kClipSourceRegion, grid));
        const int expected = Count(c.in);
        // Only the clip is counted, without the meta region applied. Cells of the set between 20
        // and 25 must still be in it, since CombineClip does not trim to the meta region.
        EXPECT_EQ(Count(state.clip), expected);
        // Every combination leaves a clip in force, even one that has become empty; visibility
        // then depends on whether anything is left in it.
        EXPECT_TRUE(state.clipped);
        EXPECT_EQ(state.IsVisible(), expected != 0);
        EXPECT_EQ(state.mode, c.mode);
        EXPECT_EQ(state.source, kClipSourceRegion);
    }
    // A mode that is none of the five changes nothing.
    RegionState state = InitialRegionState(0, 0, 20, 20);
    EXPECT_FALSE(CombineClip(state, Boxes({{5, 5, 25, 25}}), 6, 2, grid));
    EXPECT_FALSE(state.clipped);
    // kRgnCopy is what a new state starts with, so the rejected mode 6 was not stored.
    EXPECT_EQ(state.mode, kRgnCopy);
}

// An excluded rectangle on a picture without a clip leaves the rest of the
// frame visible, and the same rectangle seen twice is excluded once.
TEST(EmfRegions, ExcludedRectangleLeavesTheRestVisibleOnce) {
    RegionState state = InitialRegionState(0, 0, 20, 20);
    const PolygonGrid grid = GridForRegionState(state);
    ExcludedClipRectSet seen;
    const RectL excluded{5, 5, 10, 10};
    // The third rectangle contains the first but is not equal to it, so the set takes it as new.
    for (const RectL& r : {excluded, excluded, RectL{5, 5, 10, 11}}) {
        // Insert reports in second whether the rectangle was new; a repeated one is skipped before
        // any polygon work is done.
        if (!seen.Insert(r).second) continue;
        CombineClip(state, RectToPolygons(r, kIdentity), kRgnDiff, kClipSourceShape, grid);
    }
    EXPECT_EQ(seen.Size(), 2u);
    // The first exclusion removes 5 * 5 = 25 cells from the frame, the taller one covers these
    // again and adds 5 more: 30 in all.
    EXPECT_EQ(Count(state.clip), 400 - 30);
    const auto again = seen.Insert(excluded);
    EXPECT_FALSE(again.second);
    // For a duplicate, first gives the rectangle already stored.
    EXPECT_EQ(again.first, excluded);
}

TEST(EmfRegions, MetaRegionNarrowedToTheClip) {
    const PolygonGrid grid = PolygonGrid::ForBox(0, 0, 20, 20);
    RegionState state = InitialRegionState(0, 0, 20, 20);
    // Without a clip there is nothing to narrow by: the call returns false and the meta region
    // keeps its 400 cells.
    EXPECT_FALSE(NarrowMetaRegion(state, grid));
    EXPECT_EQ(Count(state.meta), 400);

    CombineClip(state, Boxes({{10, 10, 30, 30}}), kRgnCopy, 1, grid);
    EXPECT_TRUE(NarrowMetaRegion(state, grid));
    // The clip 10..30 and the meta region 0..20 share 10..20, which is 100 cells.
    EXPECT_EQ(Count(state.meta), 100);
    // The clip has moved into the meta region and is no longer in force, so later combinations
    // start from "no clip" again.
    EXPECT_FALSE(state.clipped);
    EXPECT_TRUE(state.clip.IsEmpty());
    // Into no clip now means into the narrowed meta region.
    CombineClip(state, Boxes({{0, 0, 15, 15}}), kRgnDiff, 1, grid);
    // The set 0..15 covers 10..15 of the narrowed region, 25 of its 100 cells. Had the old meta
    // region been used, 400 - 225 = 175 would be left.
    EXPECT_EQ(Count(state.clip), 100 - 25);

    // An empty clip keeps hiding everything.
    CombineClip(state, Boxes({{0, 0, 1, 1}}), kRgnAnd, 1, grid);
    // The square 0..1 lies outside the current clip, so And leaves nothing.
    ASSERT_FALSE(state.IsVisible());
    EXPECT_TRUE(NarrowMetaRegion(state, grid));
    EXPECT_FALSE(state.IsVisible());
    // Narrowing by an empty clip returns true but leaves the meta region as it was; the state has
    // to go on hiding everything all the same.
    EXPECT_EQ(Count(state.meta), 100);
}

TEST(EmfRegions, SavedStateCopiesTheRegionsAndResetRemovesTheClip) {
    const PolygonGrid grid = PolygonGrid::ForBox(0, 0, 20, 20);
    RegionState state = InitialRegionState(0, 0, 20, 20);
    CombineClip(state, Boxes({{0, 0, 5, 5}}), kRgnAnd, kClipSourceRegion, grid);
    // Set by hand to show that the flag is not carried over: the saved copy starts with no clip
    // open.
    state.clip_open = true;
    RegionState saved = SavedRegionState(state, 2);
    EXPECT_FALSE(saved.clip_open);
    EXPECT_EQ(saved.level, 2);
    EXPECT_EQ(saved.mode, kRgnCopy);
    EXPECT_EQ(saved.source, kClipSourceRegion);
    EXPECT_TRUE(saved.clipped);
    CombineClip(saved, Boxes({{0, 0, 2, 2}}), kRgnAnd, 1, grid);
    // Narrowing the copy must leave the original at 25 cells, so the two states cannot share their
    // polygon sets.
    EXPECT_EQ(Count(saved.clip), 4);
    EXPECT_EQ(Count(state.clip), 25);
    ResetClip(saved);
    EXPECT_FALSE(saved.clipped);
    EXPECT_TRUE(saved.clip.IsEmpty());
    // With the empty or narrowed clip gone, visibility rests on the meta region alone.
    EXPECT_TRUE(saved.IsVisible());
}

// The paths written: the meta region, then the clip in force; an empty clip
// in force is a path of no area. The element clips and paints nothing.
TEST(EmfRegions, ClipPathsOfTheState) {
    const PolygonGrid grid = PolygonGrid::ForBox(0, 0, 20, 20);
    RegionState state = InitialRegionState(0, 0, 20, 20);
    std::vector<ClipPath> paths = ClipPathsOf(state);
    // With no clip in force only the meta region is written.
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].types, (std::vector<UInt8>{1, 2, 2, 2, 6}));
    // Four points for five operators: the closing one has no point of its own.
    EXPECT_EQ(paths[0].points, (std::vector<double>{0, 0, 20, 0, 20, 20, 0, 20}));

    CombineClip(state, Boxes({{0, 0, 12, 12}}), kRgnCopy, 1, grid);
    CombineClip(state, Boxes({{3, 3, 6, 6}}), kRgnDiff, 1, grid);
    paths = ClipPathsOf(state);
    ASSERT_EQ(paths.size(), 2u);
    // Each of the two contours needs five operators, four of them with a point.
    EXPECT_EQ(paths[1].types.size(), 10u);  // an outline and its hole

    ElementBuilder builder;
    for (const bool winding : {false, true}) {
        Element& e = CreateClipElement(builder, paths[1], winding);
        EXPECT_TRUE(e.IsClippingPath());
        EXPECT_FALSE(e.IsStroked());
        EXPECT_FALSE(e.IsFilled());
        EXPECT_EQ(e.IsClipWindingFill(), winding);
        EXPECT_EQ(e.GetPathTypesCount(), 10);
        // The count is in doubles, not in points: 2 contours * 4 points * 2 coordinates = 16.
        EXPECT_EQ(e.GetPathPointCount(), 16);
    }

    CombineClip(state, Boxes({{30, 30, 40, 40}}), kRgnAnd, 1, grid);
    paths = ClipPathsOf(state);
    // The empty clip must still yield its path. If it were left out, the page would be clipped to
    // the meta region only and show what should be hidden.
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[1].types, (std::vector<UInt8>{1, 6}));
}

// The clip paths of a state written with the element writer, then a black
// rectangle over the whole 300 pt page, rendered at 72 dpi by poppler: a
// pixel is dark exactly where the region shows (pixels within 2 pt of an
// edge are not judged).
TEST(EmfRegions, ClipPathsRenderAsTheRegion) {
    if (!support::HaveTool("pdftoppm")) KZR_SKIP_MISSING("pdftoppm (poppler-utils)");
    // Tests a point against a box moved outwards by m on each side, or inwards if m is negative.
    const auto in_box = [](double x, double y, double x1, double y1, double x2, double y2, double m) {
        return x > x1 - m && x < x2 + m && y > y1 - m && y < y2 + m;
    };
    struct Case {
        const char* name;
        std::function<void(RegionState&, const PolygonGrid&)> clip;
        // The region, given the margin: > 0 grows it, < 0 shrinks it.
        std::function<bool(double, double, double)> shows;
    } cases[] = {
        {"no clip: the meta region", [](RegionState&, const PolygonGrid&) {},
         [&](double x, double y, double m) { return in_box(x, y, 20, 20, 280, 280, m); }},
        {"an excluded rectangle into no clip",
         [](RegionState& s, const PolygonGrid& g) { CombineClip(s, Boxes({{100, 100, 200, 200}}), kRgnDiff, 1, g); },
         [&](double x, double y, double m) {
             // The excluded box takes -m, because growing the visible region means shrinking the
             // hole in it.
             return in_box(x, y, 20, 20, 280, 280, m) && !in_box(x, y, 100, 100, 200, 200, -m);
         }},
        {"an or past the meta region",
         [](RegionState& s, const PolygonGrid& g) {
             CombineClip(s, Boxes({{0, 0, 50, 50}}), kRgnCopy, 1, g);
             CombineClip(s, Boxes({{150, 150, 300, 300}}), kRgnOr, 1, g);
         },
         [&](double x, double y, double m) {
             // The second box reaches 300 but must show only up to 280: the clip itself is not
             // trimmed, and the meta region written before it does the cutting.
             return in_box(x, y, 20, 20, 280, 280, m) &&
                    (in_box(x, y, 0, 0, 50, 50, m) || in_box(x, y, 150, 150, 300, 300, m));
         }},
        {"an empty clip",
         [](RegionState& s, const PolygonGrid& g) {
             CombineClip(s, Boxes({{0, 0, 50, 50}}), kRgnAnd, 1, g);
             CombineClip(s, Boxes({{60, 60, 90, 90}}), kRgnAnd, 1, g);
         },
         [](double, double, double) { return false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The meta region stays 20 pt inside the page, so its own edges can be seen in the
        // rendering.
        RegionState state = InitialRegionState(20, 20, 280, 280);
        const PolygonGrid grid = GridForRegionState(state);
        c.clip(state, grid);
        const std::string blank = ::kzr::PDF::testing::ContentFile("");
        PDFDoc doc(reinterpret_cast<const UInt8*>(blank.data()), blank.size());
        ElementBuilder builder;
        ElementWriter writer;
        writer.Begin(Page(::kzr::PDF::testing::ObjOf(doc, 3)));
        // Pairs with the group end below, so that the clips apply only to the rectangle drawn
        // between them.
        writer.WriteElement(builder.CreateSaveState());
        // Each clipping path in a PDF intersects the ones before it, so the visible part is meta
        // region and clip together. The even-odd rule (winding is false) keeps holes out whichever
        // way their contours turn.
        for (const ClipPath& path : ClipPathsOf(state)) writer.WriteElement(CreateClipElement(builder, path, false));
        Element& fill = builder.CreateRect(0, 0, 300, 300);
        // The rectangle is made a plain fill; no colour is set, so it takes the PDF default,
        // black.
        fill.SetPathClip(false);
        fill.SetPathFill(true);
        writer.WriteElement(fill);
        writer.WriteElement(builder.CreateGroupEnd());
        writer.End();
        const std::string pdf = SDF::test::SaveToString(*doc.GetSDFDoc(), SDF::SDFDoc::e_no_object_streams);
        SDF::test::ScratchDir dir;
        const std::string file = dir.File("clip.pdf");
        SDF::test::WriteFile(file, pdf);
        EXPECT_EQ(SDF::test::QpdfCheck(file), "");
        // At 72 dpi one point is one pixel, so the page gives 300 by 300. With -gray and
        // -singlefile the output is the single file clip.pgm, without a page number.
        ASSERT_EQ(support::RunCommand({"pdftoppm", "-r", "72", "-gray", "-singlefile", file, dir.File("clip")}).status,
                  0);
        const std::string pgm = SDF::test::ReadFile(dir.File("clip.pgm"));
        const std::string header = "P5\n300 300\n255\n";
        ASSERT_EQ(pgm.substr(0, header.size()), header);
        // One byte per pixel follows the header; checking the size first keeps the index in the
        // loop within the string.
        ASSERT_EQ(pgm.size(), header.size() + 300 * 300);
        int wrong = 0, dark = 0;
        for (int j = 0; j < 300; ++j) {
            for (int i = 0; i < 300; ++i) {
                // Image rows run downwards and page coordinates upwards: row 0 has its pixel
                // centres at y = 299.5.
                const double x = i + 0.5, y = 300 - (j + 0.5);
                // The cast matters where char is signed: white, 255, would otherwise read as -1
                // and pass for dark.
                const bool is_dark = UInt8(pgm[header.size() + j * 300 + i]) < 128;
                dark += is_dark ? 1 : 0;
                // A pixel inside the shrunk region must be dark and one outside the grown region
                // must be light. At an edge at x = 20 the dark side is judged from 22 on and the
                // light side up to 18.
                if (c.shows(x, y, -2) && !is_dark) ++wrong;
                if (!c.shows(x, y, 2) && is_dark) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << dark << " dark pixels";
    }
}

// Region records -----------------------------------------------------------

void Put32(std::vector<UInt8>& out, UInt32 v) {
    // Lowest byte first, whatever the byte order of the machine: 0x01020304 is written as 04 03 02
    // 01.
    for (int i = 0; i < 4; ++i) out.push_back(UInt8(v >> (8 * i)));
}

// The defaults describe a valid record of two rectangles, and a case overrides only what it needs
// from the front. The count claimed in the header and the rectangles really written are separate,
// so that they can contradict each other.
struct RgnBytes {
    UInt32 mode = kRgnAnd;
    UInt32 header_size = 32;
    UInt32 type = 1;
    UInt32 count = 2;
    UInt32 rects = 2;  // present in the record
    Int64 size_delta = 0;  // added to the true region data size
    UInt32 cut = 0;        // bytes cut from the record's end
};

std::vector<UInt8> ExtSelectClipRgn(const RgnBytes& r) {
    // A region header of 32 bytes and 16 for each rectangle; 16 bytes of record fields come before
    // it. The defaults give 64 bytes of data in a record of 80.
    const UInt32 data_size = 32 + 16 * r.rects;
    std::vector<UInt8> out;
    Put32(out, 75);
    // The size field already allows for the cut, so a shortened record agrees with its own length
    // and only the region data size inside it is wrong.
    Put32(out, 16 + data_size - r.cut);
    // Computed in 64 bits so that a negative delta works: no rectangles and -4 give 28, less than
    // the region header.
    Put32(out, UInt32(Int64(data_size) + r.size_delta));
    Put32(out, r.mode);
    // The last field is the true size of the rectangles, not one derived from the claimed count.
    for (const UInt32 v : {r.header_size, r.type, r.count, 16 * r.rects}) Put32(out, v);
    for (const Int32 v : {0, 0, 40, 40}) Put32(out, UInt32(v));
    for (UInt32 i = 0; i < r.rects; ++i)
        for (const Int32 v : {Int32(i), 1, Int32(i) + 10, -20}) Put32(out, UInt32(v));
    // Cutting comes last, after all fields are written. "copy without region data" loses the whole
    // 32-byte header and keeps just the 16 bytes of record fields.
    out.resize(out.size() - r.cut);
    return out;
}

TEST(EmfRegions, RegionRecordsDecodedOrDropped) {
    struct Case {
        const char* name;
        RgnBytes bytes;
        bool ok;
        // Zero for every dropped record: a failed decode must not leave rectangles behind.
        std::size_t rects;
    } cases[] = {
        {"two rectangles", {}, true, 2},
        {"none", {kRgnOr, 32, 1, 0, 0}, true, 0},
        // 0x10000001 * 16 wraps to 16 in 32 bits.
        {"count wrapping 32 bits", {kRgnAnd, 32, 1, 0x10000001u, 1}, false, 0},
        {"count past the data", {kRgnAnd, 32, 1, 3, 2}, false, 0},
        {"data size past the record", {kRgnAnd, 32, 1, 2, 2, 16}, false, 0},
        {"data size below the header", {kRgnAnd, 32, 1, 0, 0, -4}, false, 0},
        {"record cut short", {kRgnAnd, 32, 1, 2, 2, 0, 8}, false, 0},
        {"not rectangles", {kRgnAnd, 32, 2, 2, 2}, false, 0},
        {"header size", {kRgnAnd, 40, 1, 2, 2}, false, 0},
        {"over the cap", {kRgnAnd, 32, 1, Limits::kMaxRegionRects + 1, Limits::kMaxRegionRects + 1}, false, 0},
        {"copy reads its region", {kRgnCopy}, true, 2},
        {"copy without region data", {kRgnCopy, 32, 1, 0, 0, -32, 32}, true, 0},
        {"copy with a region outside the record", {kRgnCopy, 32, 7, 0x7FFFFFFF, 0, 0, 32}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<UInt8> bytes = ExtSelectClipRgn(c.bytes);
        const EmfRecord record(bytes.data(), bytes.size());
        Common::WarningCapture warnings;
        ExtSelectClipRgnRecord out;
        // Copy passes without a region only if the stated data size is 0. The last case has the
        // same 16 bytes of record but still claims 32 of data, so it is dropped.
        EXPECT_EQ(DecodeExtSelectClipRgn(record, out), c.ok);
        // A dropped record gives exactly one warning, an accepted one none.
        EXPECT_EQ(warnings.Count(), c.ok ? 0u : 1u);
        EXPECT_EQ(out.region.rects.size(), c.rects);
        if (c.ok) { EXPECT_EQ(out.mode, Int32(c.bytes.mode)); }
    }
    const std::vector<UInt8> bytes = ExtSelectClipRgn({});
    ExtSelectClipRgnRecord out;
    ASSERT_TRUE(DecodeExtSelectClipRgn(EmfRecord(bytes.data(), bytes.size()), out));
    // The second rectangle as written, with i = 1. Its bottom is less than its top, and decoding
    // must not sort the corners.
    EXPECT_EQ(out.region.rects[1], (RectL{1, 1, 11, -20}));
    EXPECT_EQ(out.region.bounds, (RectL{0, 0, 40, 40}));
    // A record too short for its mode.
    EXPECT_FALSE(DecodeExtSelectClipRgn(EmfRecord(bytes.data(), 12), out));
}

// The four region records as libuemf writes them (and judges them safe).
TEST(EmfRegions, RegionRecordsWrittenByLibuemf) {
    U_RECTL rects[3] = {{0, 0, 10, 10}, {20, 0, 30, 5}, {-5, -5, 0, 100}};
    // The smallest box around the three rectangles.
    const U_RECTL bounds = {-5, -5, 30, 100};
    PU_RGNDATA rgn = rgndata_set(rgndataheader_set(3, bounds), rects);
    ASSERT_NE(rgn, nullptr);
    // Compares the region and then frees the record as its last step, so neither rec nor a view of
    // it may be used after this call.
    const auto check = [&](char* rec, const RegionData& region) {
        ASSERT_EQ(region.rects.size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(region.rects[i], (RectL{rects[i].left, rects[i].top, rects[i].right, rects[i].bottom}));
        EXPECT_EQ(region.bounds, (RectL{-5, -5, 30, 100}));
        std::free(rec);
    };
    const auto view = [](char* rec) {
        UInt32 size;
        // The record size is the second 32-bit field, at byte 4. It is copied out because a char
        // pointer promises no alignment for a 32-bit read.
        std::memcpy(&size, rec + 4, 4);
        EXPECT_TRUE(U_emf_record_safe(rec));
        return EmfRecord(reinterpret_cast<const UInt8*>(rec), size);
    };
    char* rec = U_EMREXTSELECTCLIPRGN_set(kRgnXor, rgn);
    ExtSelectClipRgnRecord sel;
    ASSERT_TRUE(DecodeExtSelectClipRgn(view(rec), sel));
    EXPECT_EQ(sel.mode, kRgnXor);
    check(rec, sel.region);

    // Differs from the bounds of the region, so a decoder that mixes up the two boxes is caught.
    const U_RECTL frame = {1, 2, 3, 4};
    rec = U_EMRFILLRGN_set(frame, 7, rgn);
    FillRgnRecord fill;
    ASSERT_TRUE(DecodeFillRgn(view(rec), fill));
    EXPECT_EQ(fill.brush, 7u);
    EXPECT_EQ(fill.bounds, (RectL{1, 2, 3, 4}));
    check(rec, fill.region);

    // Brush 9, width 2 and height 3 are all different, so swapped fields would show.
    rec = U_EMRFRAMERGN_set(frame, 9, sizel_set(2, 3), rgn);
    FrameRgnRecord framed;
    ASSERT_TRUE(DecodeFrameRgn(view(rec), framed));
    EXPECT_EQ(framed.brush, 9u);
    EXPECT_EQ(framed.width, 2);
    EXPECT_EQ(framed.height, 3);
    check(rec, framed.region);

    rec = U_EMRPAINTRGN_set(rgn);
    PaintRgnRecord paint;
    ASSERT_TRUE(DecodePaintRgn(view(rec), paint));
    check(rec, paint.region);
    // All four records are built from this one region, so it can be released only after the last
    // of them.
    std::free(rgn);
}

// The corpus is found from the test data directory, two levels up. Without the environment
// variable the path is relative, so the test must then run from the directory that holds
// tests/data.
std::filesystem::path ClipSeedDir() {
    const char* data = std::getenv("KZR_TEST_DATA_DIR");
    return std::filesystem::path(data ? data : "tests/data") / ".." / ".." / "fuzz" / "corpus" / "EmfClipFuzzer";
}

TEST(EmfRegions, FuzzSeedsPassTheChecks) {
    const std::filesystem::path dir = ClipSeedDir();
    // Stops here if the directory is absent, since the iterator below would throw.
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        // Seeds may cause warnings; they are captured and not counted.
        Common::WarningCapture quiet;
        const char* bad = kzr::fuzz::RunEmfClipFuzz(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        // The result is null when all checks hold, otherwise the text of the failed one. The text
        // is streamed only on failure, so a null pointer is never printed.
        EXPECT_EQ(bad, nullptr) << bad;
        ++seeds;
    }
    // Without a minimum an emptied corpus directory would pass, because the loop would check
    // nothing.
    EXPECT_GE(seeds, 4);
}

}  // namespace
}  // namespace kzr::PDF::EMF
