#include <gtest/gtest.h>

#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_scanline.h>
#include <agg_scanline_boolean_algebra.h>
#include <agg_scanline_p.h>
#include <agg_scanline_storage_aa.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Common/Exception.h"
#include "Common/WarningCapture.h"
#include "PDF/Render/PDFAGG/AggRasterizer.h"
#include "PDF/Render/PDFAGG/AggScanlineP8.h"
#include "PDF/Render/PDFAGG/AggScanlineStorage.h"
#include "PDF/Render/PDFAGG/ClipStack.h"
#include "Common/AllocSpy.h"

// Everything here lives in a namespace of its own: the test sources of the
// module compile in batches, and the shapes below have common names.
namespace kzr { namespace PDF { namespace ClipStackTests {

namespace {

constexpr int kGrid = 64;  // every shape here lies inside 0..63 in both axes
const Rect kPage(0, 0, kGrid, kGrid);

// Straight-segment path data: 1 move to, 2 line to, 6 close.
struct PathData {
    std::vector<uint8_t> ops;
    std::vector<double> points;
    bool nonzero = true;
};

// Outlines run so that their left edges go down: AGG's sweep shifts the
// running cover left, which for a negative value the sanitizer reports.
PathData Polygon(std::vector<std::pair<double, double>> pts, bool nonzero = true)
{
    double area = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        const auto& a = pts[i];
        const auto& b = pts[(i + 1) % pts.size()];
        area += a.first * b.second - b.first * a.second;
    }
    if (area > 0) std::reverse(pts.begin(), pts.end());
    PathData p;
    p.nonzero = nonzero;
    for (size_t i = 0; i < pts.size(); ++i) {
        p.ops.push_back(i == 0 ? 1 : 2);
        p.points.push_back(pts[i].first);
        p.points.push_back(pts[i].second);
    }
    p.ops.push_back(6);
    return p;
}

// Nested shapes: each lies inside the pixel bounds of the one before, so the
// clip boxes the stack uses never cut a later one.
const PathData kTriangle = Polygon({{2.3, 3.1}, {60.7, 9.45}, {20.2, 61.8}});
const PathData kDiamond = Polygon({{24.6, 10.2}, {40.1, 25.3}, {25.7, 44.9}, {12.4, 27.6}});
const PathData kSliver = Polygon({{18.2, 20.1}, {33.7, 22.6}, {21.3, 35.4}});
// A five-pointed star whose centre is a hole under the even-odd rule.
const PathData kStar =
    Polygon({{32.2, 4.3}, {50.9, 58.7}, {3.6, 23.9}, {60.1, 24.2}, {13.4, 58.1}}, /*nonzero=*/false);

// The dense coverage of a stored shape over the grid; pixels outside the
// grid must not be covered.
std::vector<int> Grid(const AggScanlineStorage& stored)
{
    std::vector<int> grid(kGrid * kGrid, 0);
    AggScanlineStorage copy(stored);
    if (!copy.RewindScanlines()) return grid;
    AggScanlineP8 sl;
    sl.Reset(copy.MinX(), copy.MaxX());
    while (copy.SweepScanline(sl)) {
        auto span = sl.begin();
        for (unsigned n = sl.num_spans(); n; --n, ++span) {
            const int len = span->len < 0 ? -span->len : span->len;
            for (int i = 0; i < len; ++i) {
                const int x = span->x + i;
                const int cover = span->covers[span->len < 0 ? 0 : i];
                if (x < 0 || x >= kGrid || sl.y() < 0 || sl.y() >= kGrid) {
                    EXPECT_EQ(cover, 0) << "covered outside the grid at " << x << "," << sl.y();
                    continue;
                }
                grid[sl.y() * kGrid + x] = cover;
            }
        }
    }
    return grid;
}

// AGG's own rasteriser (double clipper) and boolean intersection, on the
// same paths: the independent computation of a mask.
using RefRasterizer = agg::rasterizer_scanline_aa<agg::rasterizer_sl_clip_dbl>;

void RefFeed(RefRasterizer& ras, const PathData& p)
{
    ras.reset();
    ras.clip_box(kPage.x1, kPage.y1, kPage.x2, kPage.y2);
    ras.filling_rule(p.nonzero ? agg::fill_non_zero : agg::fill_even_odd);
    size_t k = 0;
    for (uint8_t op : p.ops) {
        if (op == 1) {
            ras.move_to_d(p.points[k], p.points[k + 1]);
            k += 2;
        } else if (op == 2) {
            ras.line_to_d(p.points[k], p.points[k + 1]);
            k += 2;
        } else if (op == 6) {
            ras.close_polygon();
        }
    }
}

template <class Storage>
std::vector<int> RefGrid(Storage& st)
{
    std::vector<int> grid(kGrid * kGrid, 0);
    if (!st.rewind_scanlines()) return grid;
    agg::scanline_p8 sl;
    sl.reset(st.min_x(), st.max_x());
    while (st.sweep_scanline(sl)) {
        auto span = sl.begin();
        for (unsigned n = sl.num_spans(); n; --n, ++span) {
            const int len = span->len < 0 ? -span->len : span->len;
            for (int i = 0; i < len; ++i) {
                const int x = span->x + i;
                if (x >= 0 && x < kGrid && sl.y() >= 0 && sl.y() < kGrid)
                    grid[sl.y() * kGrid + x] = span->covers[span->len < 0 ? 0 : i];
            }
        }
    }
    return grid;
}

// The coverage of every path intersected, as AGG computes it.
std::vector<int> RefMask(const std::vector<const PathData*>& paths, const agg::scanline_storage_aa8* start = nullptr)
{
    agg::scanline_storage_aa8 acc;
    agg::scanline_p8 sl1, sl2, sl;
    bool have = false;
    if (start) {
        // Copy the starting storage through its sweep.
        agg::scanline_storage_aa8& src = const_cast<agg::scanline_storage_aa8&>(*start);
        if (src.rewind_scanlines()) {
            sl.reset(src.min_x(), src.max_x());
            acc.prepare();
            while (src.sweep_scanline(sl)) acc.render(sl);
        }
        have = true;
    }
    for (const PathData* p : paths) {
        RefRasterizer ras;
        RefFeed(ras, *p);
        if (!have) {
            agg::render_scanlines(ras, sl, acc);
            have = true;
            continue;
        }
        agg::scanline_storage_aa8 next;
        agg::sbool_intersect_shapes_aa(ras, acc, sl1, sl2, sl, next);
        // scanline_storage_aa8 has no assignment: copy rows across.
        acc.prepare();
        if (next.rewind_scanlines()) {
            sl.reset(next.min_x(), next.max_x());
            while (next.sweep_scanline(sl)) acc.render(sl);
        }
    }
    return RefGrid(acc);
}

std::vector<int> MaskGrid(const ClipStack& stack)
{
    const AggScanlineStorage* mask = stack.CurrentMask();
    EXPECT_NE(mask, nullptr);
    return mask ? Grid(*mask) : std::vector<int>(kGrid * kGrid, -1);
}

int CoveredPixels(const std::vector<int>& grid)
{
    int n = 0;
    for (int c : grid) n += c != 0;
    return n;
}

// The page rasteriser with one path in it, as the render context feeds a
// clip path before handing it over.
void Feed(AggRasterizer& ras, const PathData& p)
{
    ras.Reset();
    ras.SetFillRule(p.nonzero ? AggRasterizer::kNonZero : AggRasterizer::kEvenOdd);
    ras.AddPathData(p.ops.data(), uint32_t(p.ops.size()), p.points.data(), uint32_t(p.points.size()));
}

void PathClip(ClipStack& stack, AggRasterizer& ras, const PathData& p, const Rect* bounds = nullptr)
{
    ras.Reset();
    ras.SetFillRule(p.nonzero ? AggRasterizer::kNonZero : AggRasterizer::kEvenOdd);
    stack.PushPathClip(p.ops.data(), p.ops.size(), p.points.data(), p.points.size(), ras, bounds);
}

void ExpectRect(const Rect& r, double x1, double y1, double x2, double y2)
{
    EXPECT_EQ(r.x1, x1);
    EXPECT_EQ(r.y1, y1);
    EXPECT_EQ(r.x2, x2);
    EXPECT_EQ(r.y2, y2);
}

void ExpectClipBox(const AggRasterizer& ras, const Rect& r)
{
    Rect n = r;
    n.Normalize();
    EXPECT_TRUE(ras.Clipper().Clipping());
    EXPECT_EQ(ras.Clipper().X1(), n.x1);
    EXPECT_EQ(ras.Clipper().Y1(), n.y1);
    EXPECT_EQ(ras.Clipper().X2(), n.x2);
    EXPECT_EQ(ras.Clipper().Y2(), n.y2);
}

// What each level's flags and the records add up to, whatever was done.
void ExpectConsistent(const ClipStack& stack)
{
    ASSERT_GE(stack.Depth(), 1u);
    EXPECT_EQ(stack.RectCount(), stack.Depth());
    size_t owners = 0;
    UInt32 bounded = 0;
    for (UInt32 l = 0; l < stack.Depth(); ++l) {
        owners += (stack.LevelFlags(l) & ClipStack::kOwnsMask) != 0;
        bounded += (stack.LevelFlags(l) & ClipStack::kHasBounds) != 0;
    }
    EXPECT_EQ(stack.MaskCount(), owners);
    EXPECT_EQ(stack.BoundsCount(), bounded);
    for (UInt32 i = 0; i < stack.DeferredCount(); ++i) {
        const UInt32 level = UInt32(stack.DeferredAt(i).level);
        ASSERT_LT(level, stack.Depth());
        EXPECT_TRUE(stack.LevelFlags(level) & ClipStack::kHasDeferred);
        if (i) {
            EXPECT_GE(stack.DeferredAt(i).level, stack.DeferredAt(i - 1).level);
        }
    }
}

}  // namespace

// A stack at the start of a page: the page rectangle on the bottom level.
struct ClipStackPage : ::testing::Test {
    ClipStack stack;
    AggRasterizer ras;
    void SetUp() override { stack.IntersectTopRect(ras, kPage); }
};

// ---------------------------------------------------------------------------
// Rectangles

struct RectCase {
    const char* name;
    bool recording;
    std::vector<Rect> rects;  // intersected in turn on one level
    int last_result;
    Rect level;
    std::vector<Rect> bounds;
};

class ClipStackRectTest : public ::testing::TestWithParam<RectCase> {};

TEST_P(ClipStackRectTest, IntersectsTheLevelRectangle)
{
    const RectCase& c = GetParam();
    ClipStack stack;
    AggRasterizer ras;
    stack.SetBoundsRecording(c.recording);
    int result = -1;
    for (const Rect& r : c.rects) result = stack.IntersectRectAt(r, c.recording ? &r : nullptr, 0);
    EXPECT_EQ(result, c.last_result);
    ExpectRect(stack.LevelRect(0), c.level.x1, c.level.y1, c.level.x2, c.level.y2);
    EXPECT_EQ(stack.LevelFlags(0) & ClipStack::kHasRect, ClipStack::kHasRect);
    ASSERT_EQ(stack.BoundsCount(), c.bounds.size());
    for (UInt32 i = 0; i < stack.BoundsCount(); ++i) {
        const Rect& b = c.bounds[i];
        ExpectRect(stack.BoundsAt(i), b.x1, b.y1, b.x2, b.y2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClipStackRectTest,
    ::testing::Values(
        // The first rectangle of a level is taken as it is, unnormalised too.
        RectCase{"FirstCopiedUnchanged", false, {Rect(10, 20, 5, 2)}, 1, Rect(10, 20, 5, 2), {}},
        // The second one intersects, and the result is normalised.
        RectCase{"SecondIntersects", false, {Rect(8, 8, 0, 0), Rect(2, 3, 20, 30)}, 1, Rect(2, 3, 8, 8), {}},
        RectCase{"DisjointIsEmpty", false, {Rect(0, 0, 4, 4), Rect(5, 5, 9, 9)}, 0, Rect(0, 0, 0, 0), {}},
        // Touching along an edge has no area.
        RectCase{"TouchingIsEmpty", false, {Rect(0, 0, 4, 4), Rect(4, 0, 8, 4)}, 0, Rect(0, 0, 0, 0), {}},
        RectCase{"InfiniteRectKeepsLevel",
                 false,
                 {Rect(1, 2, 3, 4), Rect(-INFINITY, -1e300, INFINITY, 1e300)},
                 1,
                 Rect(1, 2, 3, 4),
                 {}},
        // While recording, the result is the switch, also for an empty
        // level, and a second rectangle narrows the same bounds entry.
        RectCase{"RecordingAnswersOn",
                 true,
                 {Rect(0, 0, 4, 4), Rect(5, 5, 9, 9)},
                 1,
                 Rect(0, 0, 0, 0),
                 {Rect(0, 0, 0, 0)}},
        RectCase{"RecordingNarrowsOneEntry",
                 true,
                 {Rect(0, 0, 10, 10), Rect(2, 2, 20, 20)},
                 1,
                 Rect(2, 2, 10, 10),
                 {Rect(2, 2, 10, 10)}}),
    [](const ::testing::TestParamInfo<RectCase>& info) { return std::string(info.param.name); });

// A lower level's rectangle narrows in place; the bounds entry it records
// belongs to the top level.
TEST(ClipStack, IntersectAtALowerLevelRecordsBoundsOnTheTop)
{
    ClipStack stack;
    stack.SetBoundsRecording(true);
    stack.Push();
    stack.Push();
    const Rect r(1, 2, 30, 40);
    const Rect b(5, 6, 7, 8);
    EXPECT_EQ(stack.IntersectRectAt(r, &b, 0), 1);
    ExpectRect(stack.LevelRect(0), 1, 2, 30, 40);
    ExpectRect(stack.LevelRect(2), 0, 0, 0, 0);
    EXPECT_EQ(stack.LevelFlags(0), ClipStack::kHasRect);
    EXPECT_EQ(stack.LevelFlags(2), ClipStack::kHasBounds);
    ASSERT_EQ(stack.BoundsCount(), 1u);
    ExpectRect(stack.BoundsAt(0), 5, 6, 7, 8);
    // Without a bounds rectangle the result is the level's own.
    EXPECT_EQ(stack.IntersectRectAt(Rect(50, 50, 60, 60), nullptr, 1), 1);
    EXPECT_EQ(stack.IntersectRectAt(Rect(0, 0, 10, 10), nullptr, 1), 0);
    EXPECT_EQ(stack.BoundsCount(), 1u);
}

TEST(ClipStack, FreshStackHasOneEmptyLevel)
{
    ClipStack stack;
    ExpectConsistent(stack);
    EXPECT_EQ(stack.Depth(), 1u);
    EXPECT_EQ(stack.LevelFlags(0), 0);
    ExpectRect(stack.TopRect(), 0, 0, 0, 0);
    EXPECT_EQ(stack.CurrentMask(), nullptr);
    EXPECT_EQ(stack.DeferredCount(), 0u);
    EXPECT_FALSE(stack.IsBoundsRecording());

    AggRasterizer ras;
    EXPECT_TRUE(stack.IntersectTopRect(ras, Rect(3, 9, 1, 2)));
    EXPECT_EQ(stack.LevelFlags(0), ClipStack::kHasRect);
    ExpectRect(stack.TopRect(), 3, 9, 1, 2);
    // The rasteriser gets the box normalised.
    ExpectClipBox(ras, Rect(1, 2, 3, 9));
}

TEST(ClipStack, DisjointRectanglesClipEverything)
{
    ClipStack stack;
    AggRasterizer ras;
    stack.IntersectTopRect(ras, Rect(0, 0, 10, 10));
    EXPECT_FALSE(stack.IntersectTopRect(ras, Rect(20, 20, 30, 30)));
    ExpectClipBox(ras, Rect(0, 0, 0, 0));
    // A fill fed afterwards leaves no coverage.
    Feed(ras, kTriangle);
    AggScanlineStorage st;
    AggScanlineP8 sl;
    ras.RenderToStorage(sl, st);
    EXPECT_EQ(CoveredPixels(Grid(st)), 0);
}

TEST_F(ClipStackPage, PushInheritsTheRectangleAndPopRestoresIt)
{
    stack.IntersectTopRect(ras, Rect(4, 4, 40, 40));
    stack.Push();
    ExpectConsistent(stack);
    EXPECT_EQ(stack.Depth(), 2u);
    EXPECT_EQ(stack.LevelFlags(1), ClipStack::kHasRect);
    ExpectRect(stack.LevelRect(1), 4, 4, 40, 40);

    stack.IntersectTopRect(ras, Rect(10, 12, 20, 22));
    ExpectClipBox(ras, Rect(10, 12, 20, 22));
    ExpectRect(stack.LevelRect(0), 4, 4, 40, 40);
    stack.Pop(ras);
    EXPECT_EQ(stack.Depth(), 1u);
    ExpectClipBox(ras, Rect(4, 4, 40, 40));
}

// Levels whose rectangle was never set keep their own entries too, so that
// entry i stays the rectangle of level i after pushes and pops.
TEST(ClipStack, LevelsWithoutRectangleKeepTheEntriesInStep)
{
    ClipStack stack;
    AggRasterizer ras;
    for (int round = 0; round < 3; ++round) {
        stack.Push();
        stack.Pop(ras);
    }
    EXPECT_EQ(stack.RectCount(), 1u);
    stack.Push();
    stack.IntersectTopRect(ras, Rect(1, 1, 5, 5));
    ExpectRect(stack.LevelRect(1), 1, 1, 5, 5);
    ExpectRect(stack.TopRect(), 1, 1, 5, 5);
    stack.Pop(ras);
    ExpectRect(stack.TopRect(), 0, 0, 0, 0);
    ExpectConsistent(stack);
}

TEST_F(ClipStackPage, BoundsStackFollowsTheLevels)
{
    stack.Reset();
    stack.SetBoundsRecording(true);
    stack.IntersectTopRect(ras, kPage);
    ASSERT_EQ(stack.BoundsCount(), 1u);
    stack.Push();
    // A pushed level does not inherit the bounds bit: its first rectangle
    // appends an entry intersected with the one below.
    EXPECT_EQ(stack.LevelFlags(1) & ClipStack::kHasBounds, 0);
    stack.IntersectTopRect(ras, Rect(50, 50, 90, 90));
    ASSERT_EQ(stack.BoundsCount(), 2u);
    ExpectRect(stack.BoundsAt(1), 50, 50, 64, 64);
    stack.IntersectTopRect(ras, Rect(55, 40, 60, 58));
    EXPECT_EQ(stack.BoundsCount(), 2u);
    ExpectRect(stack.BoundsAt(1), 55, 50, 60, 58);
    stack.Pop(ras);
    EXPECT_EQ(stack.BoundsCount(), 1u);
    ExpectConsistent(stack);
}

// ---------------------------------------------------------------------------
// Path clips and their masks, against AGG's rasteriser and intersection

TEST_F(ClipStackPage, PathClipOnAMaskedLevelReplacesItsMaskAtOnce)
{
    Feed(ras, kTriangle);
    stack.ClipToRasterizer(ras, nullptr);
    ASSERT_EQ(stack.MaskCount(), 1u);
    EXPECT_EQ(MaskGrid(stack), RefMask({&kTriangle}));
    EXPECT_GT(CoveredPixels(MaskGrid(stack)), 100);

    // The level owns the mask: the path is intersected now, not deferred.
    PathClip(stack, ras, kDiamond);
    EXPECT_EQ(stack.DeferredCount(), 0u);
    EXPECT_EQ(stack.MaskCount(), 1u);
    EXPECT_EQ(MaskGrid(stack), RefMask({&kTriangle, &kDiamond}));
    ExpectClipBox(ras, stack.TopRect());
    ExpectConsistent(stack);
}

TEST_F(ClipStackPage, TwoPathClipsOnOneLevelAreDeferredAndResolvedIntoOneMask)
{
    stack.Push();
    PathClip(stack, ras, kTriangle);
    PathClip(stack, ras, kDiamond);
    EXPECT_EQ(stack.MaskCount(), 0u);
    EXPECT_EQ(stack.DeferredCount(), 2u);
    EXPECT_EQ(stack.LevelFlags(1), ClipStack::kHasRect | ClipStack::kHasDeferred);
    // Only the extents were measured: the level rectangle is the page cut
    // to both paths' pixels.
    ExpectRect(stack.LevelRect(1), 12, 10, 41, 45);
    ExpectConsistent(stack);

    stack.ResolveDeferredClips();
    EXPECT_EQ(stack.MaskCount(), 1u);
    EXPECT_EQ(stack.DeferredCount(), 0u);
    EXPECT_EQ(stack.LevelFlags(1), ClipStack::kHasRect | ClipStack::kOwnsMask);
    EXPECT_EQ(MaskGrid(stack), RefMask({&kTriangle, &kDiamond}));
    ExpectConsistent(stack);

    // Resolving again changes nothing.
    stack.ResolveDeferredClips();
    EXPECT_EQ(stack.MaskCount(), 1u);
}

TEST_F(ClipStackPage, DeferredClipsAboveAMaskIntersectIt)
{
    Feed(ras, kTriangle);
    stack.ClipToRasterizer(ras, nullptr);
    stack.Push();
    PathClip(stack, ras, kDiamond);
    stack.Push();
    PathClip(stack, ras, kSliver);
    EXPECT_EQ(stack.DeferredCount(), 2u);
    stack.ResolveDeferredClips();
    // The mask of level 0 stays; one new mask, owned by the top recorded
    // level, includes it and both paths.
    EXPECT_EQ(stack.MaskCount(), 2u);
    EXPECT_EQ(Grid(stack.MaskAt(0)), RefMask({&kTriangle}));
    EXPECT_EQ(MaskGrid(stack), RefMask({&kTriangle, &kDiamond, &kSliver}));
    // The lower record stays deferred for a resolve after a pop.
    ASSERT_EQ(stack.DeferredCount(), 1u);
    EXPECT_EQ(stack.DeferredAt(0).level, 1);
    EXPECT_EQ(stack.LevelFlags(2) & (ClipStack::kOwnsMask | ClipStack::kHasDeferred), ClipStack::kOwnsMask);
    ExpectConsistent(stack);

    stack.Pop(ras);
    EXPECT_EQ(stack.MaskCount(), 1u);
    stack.ResolveDeferredClips();
    EXPECT_EQ(stack.DeferredCount(), 0u);
    EXPECT_EQ(MaskGrid(stack), RefMask({&kTriangle, &kDiamond}));
    ExpectConsistent(stack);
}

TEST_F(ClipStackPage, PoppingTheUpperOfTwoResolvedLevelsRebuildsTheLowerAlone)
{
    stack.Push();
    stack.Push();
    stack.Push();  // level 3
    PathClip(stack, ras, kTriangle);
    stack.Push();  // level 4
    PathClip(stack, ras, kDiamond);
    stack.ResolveDeferredClips();
    EXPECT_EQ(stack.MaskCount(), 1u);
    EXPECT_TRUE(stack.LevelFlags(4) & ClipStack::kOwnsMask);
    ASSERT_EQ(stack.DeferredCount(), 1u);
    EXPECT_EQ(stack.DeferredAt(0).level, 3);

    stack.Pop(ras);
    EXPECT_EQ(stack.MaskCount(), 0u);
    ASSERT_EQ(stack.DeferredCount(), 1u);
    EXPECT_TRUE(stack.LevelFlags(3) & ClipStack::kHasDeferred);
    stack.ResolveDeferredClips();
    EXPECT_EQ(stack.MaskCount(), 1u);
    EXPECT_EQ(MaskGrid(stack), RefMask({&kTriangle}));
    ExpectConsistent(stack);
}

TEST_F(ClipStackPage, ClipToRasterizerResolvesFirstAndTakesTheEvenOddRule)
{
    stack.Push();
    PathClip(stack, ras, kTriangle);
    Feed(ras, kStar);
    stack.ClipToRasterizer(ras, nullptr);
    EXPECT_EQ(stack.DeferredCount(), 0u);
    EXPECT_EQ(MaskGrid(stack), RefMask({&kTriangle, &kStar}));
    // The star's centre is a hole.
    EXPECT_EQ(MaskGrid(stack)[30 * kGrid + 30], 0);
    ExpectClipBox(ras, stack.TopRect());
    ExpectConsistent(stack);

    // A deferred even-odd clip keeps its rule in the record.
    stack.Push();
    stack.Push();
    PathClip(stack, ras, kStar);
    EXPECT_EQ(stack.DeferredAt(0).nonzero, 0);
    stack.ResolveDeferredClips();
    EXPECT_EQ(MaskGrid(stack), RefMask({&kTriangle, &kStar, &kStar}));
}

TEST_F(ClipStackPage, EmptyPathClipEmptiesTheLevel)
{
    stack.Push();
    PathClip(stack, ras, PathData{});
    ExpectRect(stack.TopRect(), 0, 0, 0, 0);
    ExpectClipBox(ras, Rect(0, 0, 0, 0));
    stack.ResolveDeferredClips();
    ASSERT_EQ(stack.MaskCount(), 1u);
    EXPECT_EQ(stack.CurrentMask()->NumRows(), 0u);
    stack.Pop(ras);
    ExpectClipBox(ras, kPage);
}

// A deferred clip's extents narrow the level as the whole path's would,
// also for parts far outside the level's rectangle.
TEST_F(ClipStackPage, DeferredClipNarrowsTheLevelByThePathsPixels)
{
    stack.Push();
    stack.IntersectTopRect(ras, Rect(10, 10, 50, 50));
    PathClip(stack, ras, Polygon({{-1e6, 20.5}, {60.25, 15.75}, {30.5, 1e6}}));
    ExpectRect(stack.TopRect(), 10, 15, 50, 50);
    // Wholly outside, beside and above the rectangle: nothing is left.
    stack.Push();
    PathClip(stack, ras, Polygon({{-40.5, -30}, {5.5, -30}, {5.5, 48}, {-40.5, 48}}));
    ExpectRect(stack.TopRect(), 0, 0, 0, 0);
    stack.Pop(ras);
    stack.Push();
    PathClip(stack, ras, Polygon({{-1e300, -1e300}, {1e300, -1e300}, {1e300, 4.5}, {-1e300, 4.5}}));
    ExpectRect(stack.TopRect(), 0, 0, 0, 0);
    ExpectConsistent(stack);
}

// A path that leaves the page on every side, with NaN, infinite and huge
// coordinates, still clips inside the page.
TEST_F(ClipStackPage, WildCoordinatesStayInsideThePage)
{
    const double inf = std::numeric_limits<double>::infinity();
    PathData wild = Polygon({{-1e300, -5}, {NAN, 30}, {inf, 1e300}, {20, -inf}, {1e300, NAN}, {30, 30}});
    stack.Push();
    PathClip(stack, ras, wild);
    ExpectConsistent(stack);
    Feed(ras, wild);
    stack.ClipToRasterizer(ras, nullptr);
    const AggScanlineStorage* mask = stack.CurrentMask();
    ASSERT_NE(mask, nullptr);
    if (mask->NumRows()) {
        EXPECT_GE(mask->MinX(), 0);
        EXPECT_GE(mask->MinY(), 0);
        EXPECT_LE(mask->MaxX(), kGrid);
        EXPECT_LE(mask->MaxY(), kGrid);
    }
    Grid(*mask);  // nothing covered outside the grid
}

// Random nestings: path clips deferred or rasterised at once, on pushed
// levels or the same one, resolved at random moments; then levels popped.
// The mask is always AGG's intersection of the paths of the levels left,
// taken in the order they were given.
TEST(ClipStack, RandomNestingsGiveTheIntersectionOfTheirLevelsPaths)
{
    for (unsigned seed = 1; seed <= 64; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
        ClipStack stack;
        AggRasterizer ras;
        stack.IntersectTopRect(ras, kPage);
        std::vector<std::vector<PathData>> levels(1);
        // Each shape lies inside the box of the one before (see kTriangle).
        double x1 = 1, y1 = 1, x2 = kGrid - 1, y2 = kGrid - 1;
        const int count = 2 + int(rng() % 5);
        for (int k = 0; k < count; ++k) {
            const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
            const double r = std::min(x2 - x1, y2 - y1) / 2 - 0.5;
            std::vector<std::pair<double, double>> pts;
            const int n = 3 + int(rng() % 6);
            double nx1 = 1e9, ny1 = 1e9, nx2 = -1e9, ny2 = -1e9;
            for (int i = 0; i < n; ++i) {
                const double a = 2 * M_PI * (i + uniform(0.1, 0.9)) / n;
                const double rr = r * uniform(0.55, 1.0);
                pts.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
                nx1 = std::min(nx1, pts.back().first);
                nx2 = std::max(nx2, pts.back().first);
                ny1 = std::min(ny1, pts.back().second);
                ny2 = std::max(ny2, pts.back().second);
            }
            x1 = nx1, y1 = ny1, x2 = nx2, y2 = ny2;
            const PathData path = Polygon(pts, rng() % 2 == 0);
            if (rng() % 2) {
                stack.Push();
                levels.emplace_back();
            }
            // A second deferred clip on one level narrows the level's
            // rectangle, which then cuts the first clip when the two are
            // rasterised, within a cover step where the cut crosses an edge;
            // such a level takes its further clips through the rasteriser.
            const bool deferred_here = stack.LevelFlags(stack.Depth() - 1) & ClipStack::kHasDeferred;
            if (rng() % 2 && !deferred_here) {
                PathClip(stack, ras, path);
            } else {
                Feed(ras, path);
                stack.ClipToRasterizer(ras, nullptr);
            }
            levels.back().push_back(path);
            if (rng() % 3 == 0) stack.ResolveDeferredClips();
            ExpectConsistent(stack);
        }
        for (;;) {
            std::vector<const PathData*> live;
            for (const auto& level : levels)
                for (const PathData& p : level) live.push_back(&p);
            stack.ResolveDeferredClips();
            if (live.empty()) {
                EXPECT_EQ(stack.MaskCount(), 0u);
            } else {
                const std::vector<int> ours = MaskGrid(stack), ref = RefMask(live);
                int diffs = 0;
                for (int i = 0; i < kGrid * kGrid; ++i) {
                    if (ours[i] != ref[i] && diffs++ < 5)
                        ADD_FAILURE() << "levels " << levels.size() << " paths " << live.size() << " at " << i % kGrid << "," << i / kGrid << ": " << ours[i] << " vs " << ref[i];
                }
                EXPECT_EQ(diffs, 0);
            }
            ExpectConsistent(stack);
            if (levels.size() == 1) break;
            const size_t pops = 1 + rng() % (levels.size() - 1);
            for (size_t i = 0; i < pops; ++i) {
                stack.Pop(ras);
                levels.pop_back();
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Coverage bitmaps

namespace {
struct Bitmap {
    std::vector<uint8_t> pixels;
    CoverageBitmap desc;
};

Bitmap MakeBitmap(uint32_t width, uint32_t rows, int32_t x, int32_t y)
{
    Bitmap b;
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < width; ++c) b.pixels.push_back(uint8_t((r * 37 + c * 11) & 0xFF));
    b.desc.data = b.pixels.data();
    b.desc.width = width;
    b.desc.rows = rows;
    b.desc.x = x;
    b.desc.y = y;
    return b;
}

std::vector<int> BitmapGrid(const Bitmap& b)
{
    std::vector<int> grid(kGrid * kGrid, 0);
    for (uint32_t r = 0; r < b.desc.rows; ++r)
        for (uint32_t c = 0; c < b.desc.width; ++c)
            grid[(b.desc.y + r) * kGrid + b.desc.x + c] = b.pixels[r * b.desc.width + c];
    return grid;
}
}  // namespace

TEST_F(ClipStackPage, BitmapClipIsReadFromItsFirstRow)
{
    Bitmap b = MakeBitmap(20, 12, 5, 7);
    b.desc.current_row = 9;
    stack.Push();
    EXPECT_EQ(stack.PushClip(b.desc, nullptr, nullptr, 1), 1);
    ExpectRect(stack.TopRect(), 5, 7, 26, 20);
    ASSERT_EQ(stack.MaskCount(), 1u);
    EXPECT_EQ(MaskGrid(stack), BitmapGrid(b));
    ExpectConsistent(stack);
}

TEST_F(ClipStackPage, BitmapClipIntersectsTheMaskBelow)
{
    Feed(ras, kTriangle);
    stack.ClipToRasterizer(ras, nullptr);
    Bitmap b = MakeBitmap(30, 25, 10, 20);
    stack.Push();
    stack.PushClip(b.desc, nullptr, nullptr, 1);
    EXPECT_EQ(stack.MaskCount(), 2u);

    // AGG: the bitmap's rows stored, then intersected with the triangle.
    agg::scanline_storage_aa8 bitmap_rows;
    agg::scanline_p8 sl;
    sl.reset(b.desc.x, b.desc.x + int(b.desc.width));
    for (uint32_t r = 0; r < b.desc.rows; ++r) {
        sl.reset_spans();
        sl.add_cells(b.desc.x, b.desc.width, b.pixels.data() + r * b.desc.width);
        sl.finalize(b.desc.y + int(r));
        bitmap_rows.render(sl);
    }
    EXPECT_EQ(MaskGrid(stack), RefMask({&kTriangle}, &bitmap_rows));

    // A second bitmap on the same level replaces the level's mask.
    Bitmap c = MakeBitmap(8, 8, 12, 22);
    stack.PushClip(c.desc, nullptr, nullptr, 1);
    EXPECT_EQ(stack.MaskCount(), 2u);
    ExpectConsistent(stack);
}

// Stored coverage as a clip (a knockout's): taken over as the level's mask,
// or intersected with the mask below; the level's rectangle is its pixel
// box, nothing when it holds no row.
TEST_F(ClipStackPage, StoredCoverageClipsTheLevelAndTheMaskBelow)
{
    auto stored = [&](const PathData& p) {
        AggScanlineStorage rows;
        Feed(ras, p);
        AggScanlineP8 sl;
        ras.RenderToStorage(sl, rows);
        return rows;
    };
    AggScanlineStorage diamond = stored(kDiamond);
    const Rect box(diamond.MinX(), diamond.MinY(), diamond.MaxX() + 1, diamond.MaxY() + 1);
    stack.Push();
    EXPECT_EQ(stack.ClipToCoverage(diamond, 1), 1);
    EXPECT_EQ(diamond.NumRows(), 0u);
    ExpectRect(stack.TopRect(), box.x1, box.y1, box.x2, box.y2);
    ASSERT_EQ(stack.MaskCount(), 1u);
    EXPECT_EQ(MaskGrid(stack), RefMask({&kDiamond}));
    stack.Pop(ras);
    EXPECT_EQ(stack.MaskCount(), 0u);

    Feed(ras, kTriangle);
    stack.ClipToRasterizer(ras, nullptr);
    stack.Push();
    AggScanlineStorage again = stored(kDiamond);
    stack.ClipToCoverage(again, 1);
    EXPECT_EQ(stack.MaskCount(), 2u);
    EXPECT_EQ(MaskGrid(stack), RefMask({&kTriangle, &kDiamond}));

    AggScanlineStorage none;
    stack.Push();
    EXPECT_EQ(stack.ClipToCoverage(none, 2), 0);
    ExpectConsistent(stack);
}

struct EmptyBitmapCase {
    const char* name;
    uint32_t width, rows;
    int32_t x, y;
    bool data;
    Rect level;
};

class ClipStackEmptyBitmapTest : public ::testing::TestWithParam<EmptyBitmapCase> {};

TEST_P(ClipStackEmptyBitmapTest, GivesAnEmptyMask)
{
    const EmptyBitmapCase& c = GetParam();
    ClipStack stack;
    AggRasterizer ras;
    stack.IntersectTopRect(ras, Rect(-1e9, -1e9, 1e9, 1e9));
    uint8_t byte = 255;
    CoverageBitmap b;
    b.data = c.data ? &byte : nullptr;
    b.width = c.width;
    b.rows = c.rows;
    b.x = c.x;
    b.y = c.y;
    stack.Push();
    stack.PushClip(b, nullptr, nullptr, 1);
    ASSERT_EQ(stack.MaskCount(), 1u);
    EXPECT_EQ(stack.CurrentMask()->NumRows(), 0u);
    ExpectRect(stack.TopRect(), c.level.x1, c.level.y1, c.level.x2, c.level.y2);
    // Over a mask too.
    Bitmap full = MakeBitmap(4, 4, 0, 0);
    stack.Pop(ras);
    stack.PushClip(full.desc, nullptr, nullptr, 0);
    stack.Push();
    stack.PushClip(b, nullptr, nullptr, 1);
    ASSERT_EQ(stack.MaskCount(), 2u);
    EXPECT_EQ(stack.CurrentMask()->NumRows(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClipStackEmptyBitmapTest,
    ::testing::Values(EmptyBitmapCase{"NoRows", 1, 0, 3, 4, true, Rect(3, 4, 5, 5)},
                      EmptyBitmapCase{"NoData", 1, 1, 3, 4, false, Rect(3, 4, 5, 6)},
                      // Pixels past the 32-bit range: the sum wraps, the
                      // rectangle is zero.
                      EmptyBitmapCase{"ColumnsWrap", 16, 1, INT32_MAX - 8, 0, true, Rect(0, 0, 0, 0)},
                      EmptyBitmapCase{"RowsWrap", 1, 0x7FFFFFFF, 0, 2, true, Rect(0, 0, 0, 0)}),
    [](const ::testing::TestParamInfo<EmptyBitmapCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Pop and reset

TEST_F(ClipStackPage, PopFreesOnlyThePoppedLevelsMaskAndRecords)
{
    Feed(ras, kTriangle);
    stack.ClipToRasterizer(ras, nullptr);
    const AggScanlineStorage* below = stack.CurrentMask();
    stack.Push();
    PathClip(stack, ras, kDiamond);  // deferred at level 1
    stack.Push();
    Feed(ras, kDiamond);
    stack.ClipToRasterizer(ras, nullptr);  // resolves level 1, masks level 2
    EXPECT_EQ(stack.MaskCount(), 3u);
    stack.Push();
    PathClip(stack, ras, kSliver);  // deferred at level 3
    EXPECT_EQ(stack.DeferredCount(), 1u);

    stack.Pop(ras);
    EXPECT_EQ(stack.DeferredCount(), 0u);
    EXPECT_EQ(stack.MaskCount(), 3u);
    stack.Pop(ras);
    EXPECT_EQ(stack.MaskCount(), 2u);
    stack.Pop(ras);
    EXPECT_EQ(stack.MaskCount(), 1u);
    EXPECT_EQ(stack.CurrentMask(), below);
    ExpectConsistent(stack);
}

TEST_F(ClipStackPage, ResetOfADeepStackLeavesOneLevel)
{
    stack.SetBoundsRecording(true);
    for (int i = 0; i < 40; ++i) {
        stack.Push();
        if (i % 3 == 0) PathClip(stack, ras, kDiamond);
        if (i % 5 == 0) {
            Feed(ras, kTriangle);
            stack.ClipToRasterizer(ras, &kPage);
        }
        stack.IntersectTopRect(ras, Rect(i * 0.5, 0, 64, 64));
    }
    EXPECT_GT(stack.MaskCount(), 1u);
    EXPECT_GT(stack.DeferredCount(), 0u);
    EXPECT_GT(stack.BoundsCount(), 1u);

    stack.Reset();
    EXPECT_EQ(stack.Depth(), 1u);
    EXPECT_EQ(stack.RectCount(), 1u);
    EXPECT_EQ(stack.LevelFlags(0), 0);
    EXPECT_EQ(stack.MaskCount(), 0u);
    EXPECT_EQ(stack.DeferredCount(), 0u);
    EXPECT_EQ(stack.BoundsCount(), 0u);
    EXPECT_EQ(stack.CurrentMask(), nullptr);
    EXPECT_TRUE(stack.IsBoundsRecording());
}

// ---------------------------------------------------------------------------
// Faults: a pop past the bottom, an exception between push and pop, a
// cancelled page, sizes from the page

TEST_F(ClipStackPage, PopPastTheBottomIsAWarningAndChangesNothing)
{
    Feed(ras, kTriangle);
    stack.ClipToRasterizer(ras, nullptr);
    // The clip narrowed the page to the triangle's pixels (2, 3, 61, 62).
    stack.IntersectTopRect(ras, Rect(1, 2, 50, 60));
    const UInt8 flags = stack.LevelFlags(0);
    ::kzr::Common::WarningCapture warnings;
    for (int i = 0; i < 3; ++i) stack.Pop(ras);
    EXPECT_EQ(warnings.Count(), 3u);
    EXPECT_TRUE(warnings.Contains("bad pop"));
    EXPECT_EQ(stack.Depth(), 1u);
    EXPECT_EQ(stack.LevelFlags(0), flags);
    ExpectRect(stack.TopRect(), 2, 3, 50, 60);
    EXPECT_EQ(stack.MaskCount(), 1u);
    ExpectClipBox(ras, Rect(2, 3, 50, 60));
    // The stack goes on working.
    stack.Push();
    EXPECT_EQ(stack.Depth(), 2u);
    ExpectRect(stack.TopRect(), 2, 3, 50, 60);
    ExpectConsistent(stack);
}

TEST_F(ClipStackPage, ExceptionInsideAScopeUnwindsItsLevels)
{
    stack.IntersectTopRect(ras, Rect(2, 2, 60, 60));
    Feed(ras, kTriangle);
    stack.ClipToRasterizer(ras, nullptr);
    const UInt32 depth = stack.Depth();
    const AggScanlineStorage* mask = stack.CurrentMask();
    try {
        ClipLevelScope scope(stack, ras);
        PathClip(stack, ras, kDiamond);
        stack.Push();  // an inner level the failing element never pops
        Feed(ras, kSliver);
        stack.ClipToRasterizer(ras, nullptr);
        stack.Push();
        PathClip(stack, ras, kSliver);
        EXPECT_EQ(stack.Depth(), depth + 3);
        throw std::runtime_error("element failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(stack.Depth(), depth);
    EXPECT_EQ(stack.MaskCount(), 1u);
    EXPECT_EQ(stack.CurrentMask(), mask);
    EXPECT_EQ(stack.DeferredCount(), 0u);
    // The page cut to the triangle's pixels, as before the scope.
    ExpectClipBox(ras, Rect(2, 3, 60, 60));
    ExpectConsistent(stack);
}

TEST_F(ClipStackPage, FailedAllocationLeavesTheLevels)
{
    stack.Push();
    PathClip(stack, ras, kTriangle);
    const UInt32 deferred = stack.DeferredCount();
    {
        ::kzr::testing::ScopedAllocSpy spy;
        spy.FailFromNow();
        // The record's copy cannot be made.
        EXPECT_THROW(PathClip(stack, ras, kDiamond), ::kzr::Common::BadAllocException);
        EXPECT_EQ(stack.DeferredCount(), deferred);
        EXPECT_EQ(stack.Depth(), 2u);
        // Pushes beyond the reserved room cannot grow the arrays.
        UInt32 depth = stack.Depth();
        try {
            for (int i = 0; i < 1000; ++i) {
                stack.Push();
                depth = stack.Depth();
            }
            ADD_FAILURE() << "no push needed memory";
        } catch (const ::kzr::Common::BadAllocException&) {
        }
        EXPECT_EQ(stack.Depth(), depth);
        ExpectConsistent(stack);
    }
    stack.PopTo(ras, 2);
    PathClip(stack, ras, kDiamond);
    stack.ResolveDeferredClips();
    EXPECT_EQ(MaskGrid(stack), RefMask({&kTriangle, &kDiamond}));
}

// A page that was cancelled (or failed) half way leaves pushed levels,
// masks, records and bounds behind; the next page's reset clears them all,
// and that page clips as on a fresh stack.
TEST(ClipStack, NextPageAfterACancelledOneClipsAsAFreshStack)
{
    ClipStack stack;
    AggRasterizer ras;
    stack.SetBoundsRecording(true);
    stack.IntersectTopRect(ras, kPage);
    const uint8_t cancel = 1;  // the caller's flag: the page loop stops here
    for (int i = 0; i < 6 && !(i == 4 && cancel); ++i) {
        stack.Push();
        PathClip(stack, ras, i % 2 ? kDiamond : kTriangle, &kPage);
        if (i == 2) {
            Feed(ras, kSliver);
            stack.ClipToRasterizer(ras, &kPage);
        }
    }
    EXPECT_GT(stack.Depth(), 1u);
    EXPECT_GT(stack.MaskCount() + stack.DeferredCount(), 1u);

    auto page = [](ClipStack& s, AggRasterizer& r) {
        s.Reset();
        s.IntersectTopRect(r, kPage);
        s.Push();
        PathClip(s, r, kTriangle);
        Feed(r, kDiamond);
        s.ClipToRasterizer(r, nullptr);
        return MaskGrid(s);
    };
    stack.Reset();
    EXPECT_EQ(stack.Depth(), 1u);
    EXPECT_EQ(stack.MaskCount(), 0u);
    EXPECT_EQ(stack.DeferredCount(), 0u);
    EXPECT_EQ(stack.BoundsCount(), 0u);
    ClipStack fresh;
    AggRasterizer fresh_ras;
    fresh.SetBoundsRecording(true);
    EXPECT_EQ(page(stack, ras), page(fresh, fresh_ras));
    EXPECT_EQ(page(stack, ras), RefMask({&kTriangle, &kDiamond}));
}

TEST_F(ClipStackPage, PathCountsBeyondTheArrayLimitsAreRefused)
{
    stack.Push();
    const PathData& p = kTriangle;
    struct Counts { uint64_t ops, points; };
    for (Counts c : {Counts{p.ops.size(), uint64_t(1) << 40}, Counts{uint64_t(1) << 33, p.points.size()},
                     Counts{p.ops.size(), 0x20000000ull}}) {
        ras.Reset();
        try {
            stack.PushPathClip(p.ops.data(), c.ops, p.points.data(), c.points, ras, nullptr);
            ADD_FAILURE() << "counts " << c.ops << ", " << c.points << " were taken";
        } catch (const ::kzr::StorageCapacityException& e) {
            EXPECT_NE(std::string(e.what()).find("required buffer exceeds maximum size"), std::string::npos);
        }
    }
    // Nothing was narrowed or recorded.
    EXPECT_EQ(stack.DeferredCount(), 0u);
    ExpectRect(stack.TopRect(), 0, 0, 64, 64);
    EXPECT_EQ(stack.LevelFlags(1), ClipStack::kHasRect);

    // Counts that say less than the operators need stop the feed there.
    ras.Reset();
    stack.PushPathClip(p.ops.data(), p.ops.size(), p.points.data(), 4, ras, nullptr);
    ASSERT_EQ(stack.DeferredCount(), 1u);
    EXPECT_EQ(stack.DeferredAt(0).points.size(), 4u);
    stack.ResolveDeferredClips();
    EXPECT_EQ(stack.CurrentMask()->NumRows(), 0u);
}

// ---------------------------------------------------------------------------
// Swap: a group's content is drawn under a fresh stack

TEST_F(ClipStackPage, SwapExchangesTheLevelsAndTwoSwapsGiveThemBack)
{
    // The page stack: a masked level, a level with deferred clips and a
    // bounds entry, recording off.
    Feed(ras, kTriangle);
    stack.ClipToRasterizer(ras, nullptr);
    stack.Push();
    stack.SetBoundsRecording(true);
    stack.IntersectTopRect(ras, Rect(5, 6, 50, 52));
    stack.SetBoundsRecording(false);
    PathClip(stack, ras, kDiamond);
    const std::vector<int> page_mask = MaskGrid(stack);
    const Rect page_rect0 = stack.LevelRect(0), page_rect1 = stack.LevelRect(1);
    const UInt32 page_depth = stack.Depth();
    const UInt32 page_deferred = stack.DeferredCount();
    ASSERT_EQ(page_depth, 2u);
    ASSERT_EQ(page_deferred, 1u);
    ASSERT_EQ(stack.BoundsCount(), 1u);

    // The group's fresh stack records bounds.
    ClipStack fresh;
    fresh.SetBoundsRecording(true);
    fresh.IntersectTopRect(ras, Rect(0, 0, 20, 10));

    stack.Swap(fresh);
    // The page stack now holds the group's one level, and the group's
    // switch; the fresh stack keeps its own switch.
    EXPECT_EQ(stack.Depth(), 1u);
    EXPECT_EQ(stack.MaskCount(), 0u);
    EXPECT_EQ(stack.DeferredCount(), 0u);
    ExpectRect(stack.TopRect(), 0, 0, 20, 10);
    EXPECT_EQ(stack.BoundsCount(), 1u);
    ExpectRect(stack.BoundsAt(0), 0, 0, 20, 10);
    EXPECT_TRUE(stack.IsBoundsRecording());
    EXPECT_TRUE(fresh.IsBoundsRecording());
    EXPECT_EQ(fresh.Depth(), page_depth);
    EXPECT_EQ(fresh.DeferredCount(), page_deferred);
    EXPECT_EQ(fresh.DeferredAt(0).level, 1);
    EXPECT_EQ(MaskGrid(fresh), page_mask);
    ExpectRect(fresh.LevelRect(0), page_rect0.x1, page_rect0.y1, page_rect0.x2, page_rect0.y2);
    ExpectRect(fresh.LevelRect(1), page_rect1.x1, page_rect1.y1, page_rect1.x2, page_rect1.y2);
    ExpectRect(fresh.BoundsAt(0), 5, 6, 50, 52);
    ExpectConsistent(stack);
    ExpectConsistent(fresh);

    // Clips inside the group narrow only the stack in use.
    stack.Push();
    stack.IntersectTopRect(ras, Rect(2, 2, 8, 8));
    stack.Pop(ras);

    // Back: both hold their first levels again, and both the switch the
    // second stack had.
    stack.Swap(fresh);
    EXPECT_EQ(stack.Depth(), page_depth);
    EXPECT_EQ(stack.DeferredCount(), page_deferred);
    EXPECT_EQ(MaskGrid(stack), page_mask);
    ExpectRect(stack.LevelRect(0), page_rect0.x1, page_rect0.y1, page_rect0.x2, page_rect0.y2);
    ExpectRect(stack.LevelRect(1), page_rect1.x1, page_rect1.y1, page_rect1.x2, page_rect1.y2);
    ExpectRect(stack.BoundsAt(0), 5, 6, 50, 52);
    EXPECT_EQ(fresh.Depth(), 1u);
    ExpectRect(fresh.TopRect(), 0, 0, 20, 10);
    EXPECT_TRUE(stack.IsBoundsRecording());
    EXPECT_TRUE(fresh.IsBoundsRecording());

    // The swapped-back levels pop and resolve as they would have.
    stack.ResolveDeferredClips();
    EXPECT_EQ(MaskGrid(stack), RefMask({&kTriangle, &kDiamond}));
    stack.Pop(ras);
    EXPECT_EQ(MaskGrid(stack), RefMask({&kTriangle}));
    ExpectClipBox(ras, page_rect0);
    ExpectConsistent(stack);

    // A stack swapped with itself is unchanged.
    stack.Swap(stack);
    EXPECT_EQ(stack.Depth(), 1u);
    EXPECT_EQ(stack.MaskCount(), 1u);
}

}}}  // namespace kzr::PDF::ClipStackTests
