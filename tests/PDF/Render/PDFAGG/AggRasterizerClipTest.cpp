/*
 * Checks how outline edges are cut to a clip box before they become cells, for a clipper working
 * in doubles and for one working in integer subpixels. Table tests send one edge through a clipper
 * into a CellRasterizer, send the expected pieces straight into a second one, and compare the two
 * dumps. A clipper keeps its last point and that point's outside flags between calls, so a move-to
 * comes first and a line-to starts where the previous one ended. Parts above or below the box are
 * dropped, while parts left or right are projected onto that side, which keeps the coverage of
 * what lies inside. Tests on AggRasterizer compare whole outlines after the sweep.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "PDF/Render/PDFAGG/AggRasterizer.h"
#include "PDF/Render/PDFAGG/CellRasterizer.h"
#include "CellsTestSupport.h"

using kzr::PDF::AggRasterizer;
using kzr::PDF::AggRasterizerClip;
using kzr::PDF::AggRasterizerClipInt;
using kzr::PDF::CellRasterizer;
using namespace kzr_cells_test;

namespace clip_test {

struct Seg
{
    // In path units, directed from point 1 to point 2; swapping the ends would reverse the sign of
    // the coverage.
    double x1, y1, x2, y2;
};

struct ClipCase
{
    const char* what;
    Seg edge;
    std::vector<Seg> segments;  // what reaches the cell store, in order
    // A sum of bits: 1 right of the box, 2 below, 4 left, 8 above, 0 inside or on an edge. An end
    // at (1500, -20) gives 1 + 8 = 9.
    uint32_t flags;           // of the end point
};

// Builds the expected cells without a clipper. It scales with the clipper's own Upscale, so
// fractional crossings round alike: x = 100 + 100 * 200 / 1200 = 116.67 becomes 29866.67 and then
// 29867 subpixels.
CellDump Direct(const std::vector<Seg>& segments)
{
    CellRasterizer cells;
    for (const Seg& s : segments)
        cells.Line(AggRasterizerClip::Upscale(s.x1), AggRasterizerClip::Upscale(s.y1), AggRasterizerClip::Upscale(s.x2),
                   AggRasterizerClip::Upscale(s.y2));
    return Dump(cells);
}

// Box 0..1000 in x and y.
const ClipCase kClipCases[] = {
    {"left of the box into it", {-100, 500, 500, 500}, {{0, 500, 0, 500}, {0, 500, 500, 500}}, 0},
    {"right of the box: a run on x2", {2000, 100, 2000, 900}, {{1000, 100, 1000, 900}}, 1},
    {"wholly above", {100, -50, 200, -10}, {}, 8},
    {"wholly above, crossing the box horizontally", {-500, -10, 1500, -20}, {}, 9},
    {"wholly below", {-500, 1010, 300, 1020}, {}, 2},
    {"through the top and the bottom", {100, -100, 100, 1100}, {{100, 0, 100, 1000}}, 2},
    {"slanted through top and bottom",
     {100, -100, 300, 1100},
     {{100 + 100 * 200 / 1200.0, 0, 100 + 1100 * 200 / 1200.0, 1000}},
     2},
    {"wholly left: a run on x1", {-50, 100, -20, 300}, {{0, 100, 0, 300}}, 4},
    {"start right, end left",
     {1500, 100, -500, 900},
     {{1000, 100, 1000, 300}, {1000, 300, 0, 700}, {0, 700, 0, 900}},
     4},
    {"start left, end right",
     {-500, 900, 1500, 100},
     {{0, 900, 0, 700}, {0, 700, 1000, 300}, {1000, 300, 1000, 100}},
     1},
    {"leaving at the corner: edge points count as inside",
     {500, 500, 1500, -500},
     {{500, 500, 1000, 0}, {1000, 0, 1000, 0}},
     9},
    {"along the box's diagonal, ends on its corners", {0, 0, 1000, 1000}, {{0, 0, 1000, 1000}}, 0},
    {"both right, one above", {1200, -300, 1100, 400}, {{1000, 0, 1000, 400}}, 1},
    {"1e300 to the left", {-1e300, 500, 500, 500}, {{0, 500, 0, 500}, {0, 500, 500, 500}}, 0},
    {"-inf counts as -1e300", {-kInf, 500, 500, 500}, {{0, 500, 0, 500}, {0, 500, 500, 500}}, 0},
    {"NaN counts as 0", {kNaN, 500, 500, 700}, {{0, 500, 500, 700}}, 0},
    // (1e300)^2 overflows: the intersection is taken without the product.
    {"products beyond the double range", {-1e300, -1e300, 500, 500}, {{0, 0, 0, 0}, {0, 0, 500, 500}}, 0},
};

class ClipperCases : public ::testing::TestWithParam<ClipCase> {};

}  // namespace clip_test

using namespace clip_test;

TEST_P(ClipperCases, FeedsTheCellStoreTheClippedPieces)
{
    const ClipCase& c = GetParam();
    AggRasterizerClip clip;
    clip.ClipBox(0, 0, 1000, 1000);
    CellRasterizer cells;
    // The move-to only sets the start; the pieces come from the line-to. For (1500, 100) to (-500,
    // 900), y rises 0.4 per unit of x, so the sides are met at y = 300 and y = 700, giving a run
    // on x = 1000, the slanted middle and a run on x = 0.
    clip.MoveTo(c.edge.x1, c.edge.y1);
    clip.LineTo(cells, c.edge.x2, c.edge.y2);
    EXPECT_EQ(Dump(cells), Direct(c.segments)) << c.what;
    EXPECT_EQ(clip.LastFlags(), c.flags) << c.what;
    // A coordinate that is not finite is replaced by a finite one, so it could not be read back as
    // given. A finite end is kept unclipped, because the next edge has to start from its true
    // position.
    if (std::isfinite(c.edge.x2)) {
        EXPECT_EQ(clip.LastX(), c.edge.x2) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Box1000, ClipperCases, ::testing::ValuesIn(kClipCases));

TEST(AggRasterizerClip, FlagsOfPoints)
{
    AggRasterizerClip clip;
    clip.ClipBox(1000, 1000, 0, 0);  // stored normalised
    EXPECT_EQ(clip.X1(), 0);
    EXPECT_EQ(clip.Y2(), 1000);
    struct { double x, y; uint32_t f; } cases[] = {
        {0, 0, 0}, {1000, 1000, 0}, {0, 1000, 0}, {500, 0, 0},  // on the edges: inside
        {1000.5, 500, 1}, {500, 1000.5, 2}, {-0.5, 500, 4}, {500, -0.5, 8},
        {-1, -1, 12}, {2000, 2000, 3}, {kInf, -kInf, 9},
    };
    // Both axes are tested separately and their bits added: (-1, -1) is left and above, 4 + 8 =
    // 12, and (2000, 2000) is right and below, 1 + 2 = 3.
    for (auto& c : cases) EXPECT_EQ(clip.Flags(c.x, c.y), c.f) << c.x << "," << c.y;
}

TEST(AggRasterizerClip, WithoutClippingEdgesGoThroughUnchanged)
{
    AggRasterizerClip clip;
    clip.ClipBox(0, 0, 100, 100);
    // The box is set first so that the reset has something to turn off; both edges below reach
    // outside 0..100.
    clip.ResetClipping();
    CellRasterizer cells;
    clip.MoveTo(-100, -100);
    clip.LineTo(cells, 2000, 3000);
    clip.LineTo(cells, 50, -70);
    EXPECT_EQ(Dump(cells), Direct({{-100, -100, 2000, 3000}, {2000, 3000, 50, -70}}));
}

// A box that is not a number or infinite holds finite values; a line-to
// after a box change is clipped against the new box even without a move-to.
TEST(AggRasterizerClip, BoxValuesAndLastPointFlags)
{
    AggRasterizerClip sane;
    sane.ClipBox(kNaN, 0, kInf, 100);
    EXPECT_EQ(sane.X1(), 0);
    EXPECT_EQ(sane.X2(), AggRasterizer::kMaxInput);

    AggRasterizerClip clip;
    CellRasterizer cells;
    clip.MoveTo(-50, -50);  // clipping off: no flags yet
    clip.ClipBox(0, 0, 1000, 1000);
    // Setting the box has to work out the flags of the point already held: -50 is left and above,
    // 4 + 8. With flags still 0 the start would count as inside.
    EXPECT_EQ(clip.LastFlags(), 12u);
    clip.LineTo(cells, 50, 50);
    EXPECT_EQ(Dump(cells), Direct({{0, 0, 0, 0}, {0, 0, 50, 50}}));
}

TEST(AggRasterizerClip, UpscaleRoundsTiesToEvenAndClamps)
{
    // The value is multiplied by 256 and rounded: 1.5 goes to 2, 2560.5 to 2560. 4194303.99 gives
    // 1073741821.44 and still fits, while 4194304 gives 2^30 and comes out as the limit.
    struct { double v; int32_t r; } cases[] = {
        {1.0, 256}, {0.5 / 256, 0}, {1.5 / 256, 2}, {-0.5 / 256, 0}, {10 + 0.5 / 256, 2560},
        {1e300, CellRasterizer::kMaxCoord}, {-1e300, -CellRasterizer::kMaxCoord},
        {kInf, CellRasterizer::kMaxCoord}, {kNaN, 0}, {4194303.99, 1073741821}, {4194304.0, CellRasterizer::kMaxCoord},
    };
    for (auto& c : cases) EXPECT_EQ(AggRasterizerClip::Upscale(c.v), c.r) << c.v;
}

// Parts of a shape left or right of the box become runs on the box's
// sides, so the pixels inside are those of the shape cut at the box.
TEST(AggRasterizerClip, ShapesCutByTheBoxKeepTheirInside)
{
    // The second shape is the first cut by hand at the 0..100 box. The far triangle's upper edge
    // meets x = 0 at 50 - 1e6 * 30 / 1000080, about 20.002.
    struct Case { const char* what; Shape shape; Shape inside; } cases[] = {
        {"square sticking out left",
         {{{-50.3, 10.2}, {50.6, 10.2}, {50.6, 20.7}, {-50.3, 20.7}}},
         {{{0, 10.2}, {50.6, 10.2}, {50.6, 20.7}, {0, 20.7}}}},
        {"square sticking out right and below",
         {{{60.4, 70.1}, {150, 70.1}, {150, 150}, {60.4, 150}}},
         {{{60.4, 70.1}, {100, 70.1}, {100, 100}, {60.4, 100}}}},
        {"triangle with a corner far left",
         {{{-1e6, 50}, {80, 20}, {80, 80}}},
         {{{0, 50 - 1e6 * 30 / (1e6 + 80)}, {80, 20}, {80, 80}, {0, 50 + 1e6 * 30 / (1e6 + 80)}}}},
        {"wholly above the box", {{{10, -50}, {90, -50}, {90, -1}, {10, -1}}}, {}},
    };
    for (const Case& c : cases) {
        AggRasterizer ras;
        // Set before feeding, since edges are clipped as they are added. The expected shape needs
        // no box because it already lies within it.
        ras.ClipBox(0, 0, 100, 100);
        FeedOurs(ras, c.shape);
        AggRasterizer want;
        FeedOurs(want, c.inside);
        EXPECT_EQ(Pixels(SweepOurs(ras)), Pixels(SweepOurs(want))) << c.what;
    }
}

namespace clip_test {

struct ISeg
{
    int32_t x1, y1, x2, y2;
};

// Coordinates are already subpixels, so no scaling takes place and crossings are rounded to whole
// subpixels. In the extreme case the x difference is 2^32 - 1, beyond int32_t, and both sides are
// met at y = 5 after rounding.
struct IntClipCase
{
    const char* what;
    ISeg edge;
    std::vector<ISeg> segments;
    uint32_t flags;
};

CellDump DirectInt(const std::vector<ISeg>& segments)
{
    CellRasterizer cells;
    for (const ISeg& s : segments) cells.Line(s.x1, s.y1, s.x2, s.y2);
    return Dump(cells);
}

// Box 0..1000 in subpixels.
const IntClipCase kIntClipCases[] = {
    {"left of the box into it", {-100, 500, 500, 500}, {{0, 500, 0, 500}, {0, 500, 500, 500}}, 0},
    {"right of the box: a run on x2", {2000, 100, 2000, 900}, {{1000, 100, 1000, 900}}, 1},
    {"wholly above", {100, -50, 200, -10}, {}, 8},
    {"through the top and the bottom", {100, -100, 100, 1100}, {{100, 0, 100, 1000}}, 2},
    {"start right, end left", {1500, 100, -500, 900}, {{1000, 100, 1000, 300}, {1000, 300, 0, 700}, {0, 700, 0, 900}},
     4},
    // x at y = 0 is 0 + round(1 * 1 / 2): the tie goes to the even 0.
    {"intersection on a tie rounds to even", {0, -1, 1, 1}, {{0, 0, 1, 1}}, 0},
    {"intersection on a tie rounds to even (odd side)", {2, -1, 3, 1}, {{2, 0, 3, 1}}, 0},
    // The differences of extreme values do not overflow.
    {"extreme ends", {INT32_MIN, 0, INT32_MAX, 10}, {{0, 0, 0, 5}, {0, 5, 1000, 5}, {1000, 5, 1000, 10}}, 1},
};

class IntClipperCases : public ::testing::TestWithParam<IntClipCase> {};

}  // namespace clip_test

TEST_P(IntClipperCases, FeedsTheCellStoreTheClippedPieces)
{
    const IntClipCase& c = GetParam();
    AggRasterizerClipInt clip;
    clip.ClipBox(0, 0, 1000, 1000);
    CellRasterizer cells;
    clip.MoveTo(c.edge.x1, c.edge.y1);
    clip.LineTo(cells, c.edge.x2, c.edge.y2);
    EXPECT_EQ(Dump(cells), DirectInt(c.segments)) << c.what;
    EXPECT_EQ(clip.LastFlags(), c.flags) << c.what;
    // The end is kept as given, not as clipped, even at INT32_MAX.
    EXPECT_EQ(clip.LastX(), c.edge.x2);
    EXPECT_EQ(clip.LastY(), c.edge.y2);
}

INSTANTIATE_TEST_SUITE_P(Box1000, IntClipperCases, ::testing::ValuesIn(kIntClipCases));

TEST(AggRasterizerClipInt, WithoutClippingEdgesGoThroughUnchanged)
{
    AggRasterizerClipInt clip;
    CellRasterizer cells;
    clip.MoveTo(-100, -100);
    clip.LineTo(cells, 2000, 3000);
    EXPECT_EQ(Dump(cells), DirectInt({{-100, -100, 2000, 3000}}));
    // An edge above the box leaves its end as the next start, flagged.
    AggRasterizerClipInt boxed;
    boxed.ClipBox(1000, 1000, 0, 0);
    CellRasterizer none;
    boxed.MoveTo(100, -50);
    boxed.LineTo(none, 200, -10);
    EXPECT_EQ(none.TotalCells(), 0u);
    EXPECT_EQ(boxed.LastFlags(), 8u);
    // Starts at (200, -10), the end of the dropped edge, so it enters the box at (200, 0). Had
    // that end been lost, the piece would slant from (100, -50).
    boxed.LineTo(none, 200, 500);
    EXPECT_EQ(Dump(none), DirectInt({{200, 0, 200, 500}}));
}

// The quadrilateral operation starts a new outline, keeping the box.
TEST(AggRasterizer, SetQuadStartsAClosedQuadrilateral)
{
    // All four corners lie outside the 0..50 box used below, so a lost box would change the
    // result.
    const Contour quad = {{-20.5, 10.25}, {60.5, 5.5}, {70.75, 40.1}, {5.5, 55.9}};
    AggRasterizer ras;
    ras.ClipBox(0, 0, 50, 50);
    // An earlier outline that SetQuad has to discard; the rasteriser it is compared with never
    // sees this triangle.
    FeedOurs(ras, {{{1, 1}, {9, 1}, {9, 9}}});
    ras.SetQuad(quad[0].x, quad[0].y, quad[1].x, quad[1].y, quad[2].x, quad[2].y, quad[3].x, quad[3].y);
    // The outline is closed without a separate call, and the start is kept unclipped at -20.5.
    EXPECT_EQ(ras.GetStatus(), AggRasterizer::kClosed);
    EXPECT_EQ(ras.StartX(), quad[0].x);
    AggRasterizer want;
    want.ClipBox(0, 0, 50, 50);
    FeedOurs(want, {quad});
    EXPECT_EQ(SweepOurs(ras), SweepOurs(want));
}
