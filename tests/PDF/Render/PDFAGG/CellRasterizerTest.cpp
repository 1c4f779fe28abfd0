#include "PDF/Render/PDFAGG/CellRasterizer.h"

#include <agg_rasterizer_scanline_aa.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "PDF/Render/PDFAGG/AggRasterizer.h"
#include "PDF/Render/PDFAGG/RasterMath.h"
#include "CellsTestSupport.h"

using kzr::PDF::AggCell;
using kzr::PDF::AggRasterizer;
using kzr::PDF::AggScanlineP8;
using kzr::PDF::CellRasterizer;
using kzr::PDF::SortCellsByX;
using namespace kzr_cells_test;
namespace Rast = kzr::PDF::Rast;

namespace store_test {

constexpr int32_t S = 256;  // subpixels per pixel

int64_t SumCover(const CellDump& d)
{
    int64_t sum = 0;
    for (auto& c : d.cells) sum += std::get<2>(c);
    return sum;
}

// AGG's cell store as a dump like ours.
CellDump AggDump(agg::rasterizer_cells_aa<agg::cell_aa>& cells)
{
    cells.sort_cells();
    CellDump d{{}, cells.min_x(), cells.min_y(), cells.max_x(), cells.max_y()};
    if (cells.total_cells() == 0) return d;
    for (int y = cells.min_y(); y <= cells.max_y(); ++y) {
        const unsigned n = cells.scanline_num_cells(unsigned(y));
        const agg::cell_aa* const* row = cells.scanline_cells(unsigned(y));
        for (unsigned i = 0; i < n; ++i) d.cells.emplace_back(row[i]->y, row[i]->x, row[i]->cover, row[i]->area);
    }
    std::sort(d.cells.begin(), d.cells.end());
    return d;
}

}  // namespace store_test

using namespace store_test;

TEST(CellRasterizer, SortingNothingLeavesItUnsortedAndUnallocated)
{
    CellRasterizer cells;
    cells.SortCells();
    EXPECT_FALSE(cells.Sorted());
    EXPECT_EQ(cells.TotalCells(), 0u);
    EXPECT_EQ(cells.BlockCount(), 0u);
    EXPECT_EQ(cells.BlockTableCapacity(), 0u);
    EXPECT_EQ(cells.MinX(), Rast::kEmptyMin);
    EXPECT_EQ(cells.MaxY(), Rast::kEmptyMax);
}

// A horizontal segment inside one pixel row carries no cover: it only moves
// the current cell (and widens the extents).
TEST(CellRasterizer, HorizontalPieceOnlyMovesTheCurrentCell)
{
    CellRasterizer cells;
    cells.Line(10 * S + 5, 20 * S + 100, 15 * S + 7, 20 * S + 100);
    EXPECT_EQ(cells.TotalCells(), 0u);
    EXPECT_EQ(cells.CurrentCell().x, 15);
    EXPECT_EQ(cells.CurrentCell().y, 20);
    EXPECT_EQ(cells.CurrentCell().cover, 0);
    EXPECT_EQ(cells.CurrentCell().area, 0);
    EXPECT_EQ(cells.MinX(), 10);
    EXPECT_EQ(cells.MaxX(), 15);
    cells.SortCells();
    EXPECT_EQ(cells.TotalCells(), 0u);
}

// A vertical line gives each row its vertical extent as cover and twice the
// extent times the x offset as area.
TEST(CellRasterizer, VerticalLineCoversEachRowByItsExtent)
{
    for (int dir : {1, -1}) {
        CellRasterizer cells;
        const int32_t x = 10 * S + 64, ya = 5 * S + 128, yb = 8 * S + 32;
        if (dir > 0)
            cells.Line(x, ya, x, yb);
        else
            cells.Line(x, yb, x, ya);
        const CellDump d = Dump(cells);
        const std::vector<std::tuple<int, int, int, int>> want = {
            {5, 10, 128 * dir, 2 * 64 * 128 * dir},
            {6, 10, 256 * dir, 2 * 64 * 256 * dir},
            {7, 10, 256 * dir, 2 * 64 * 256 * dir},
            {8, 10, 32 * dir, 2 * 64 * 32 * dir},
        };
        EXPECT_EQ(d.cells, want) << "direction " << dir;
    }
}

// Whatever the slope, the covers of a line add up to its vertical extent,
// row by row; a line 20000 pixels wide is rendered as its halves, so its
// cells carry the cover once (not also the cover of the whole line).
TEST(CellRasterizer, CoversOfALineSumToItsVerticalExtent)
{
    struct Case { int32_t x1, y1, x2, y2; } cases[] = {
        {0, 0, 7 * S + 13, 3 * S + 200},
        {5 * S + 3, 9 * S + 250, -4 * S - 77, -2 * S - 1},
        {1, 1, 2, 40 * S + 1},
        {0, 0, 20000 * S, 100 * S},            // split in halves
        {-30000 * S, 7 * S, 30000 * S, -3 * S},  // split twice and more
    };
    for (const Case& c : cases) {
        CellRasterizer cells;
        cells.Line(c.x1, c.y1, c.x2, c.y2);
        const CellDump d = Dump(cells);
        EXPECT_EQ(SumCover(d), c.y2 - c.y1) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
        std::map<int, int64_t> rows;
        for (auto& cell : d.cells) rows[std::get<0>(cell)] += std::get<2>(cell);
        for (auto& r : rows) {
            const int32_t lo = std::max(std::min(c.y1, c.y2), r.first * S);
            const int32_t hi = std::min(std::max(c.y1, c.y2), (r.first + 1) * S);
            EXPECT_EQ(std::abs(r.second), hi - lo) << "row " << r.first;
        }
    }
}

// Axis-aligned rectangles with edges on subpixels: each pixel's coverage is
// the covered subpixel area, 256 * 256 being full (255). The sweep's
// arithmetic shift truncates towards minus infinity, so a fraction rounds
// down under a positive winding and up under a negative one.
TEST(CellRasterizer, RectangleCoverageIsTheCoveredArea)
{
    struct Rect { int32_t x1, y1, x2, y2; } rects[] = {
        {10 * S + 64, 5 * S, 20 * S + 192, 6 * S},
        {3 * S + 1, 2 * S + 255, 4 * S + 17, 7 * S + 3},
        {0, 0, 3 * S, 3 * S},
        {-5 * S - 100, -3 * S - 30, -1 * S - 10, 2 * S + 90},
    };
    for (const Rect& r : rects) {
        for (bool clockwise : {true, false}) {
            AggRasterizer ras;
            const double x1 = r.x1 / 256.0, y1 = r.y1 / 256.0, x2 = r.x2 / 256.0, y2 = r.y2 / 256.0;
            if (clockwise)  // on the screen, y pointing down: negative winding inside
                FeedOurs(ras, {{{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}}});
            else
                FeedOurs(ras, {{{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}}});
            const PixelMap got = Pixels(SweepOurs(ras));
            PixelMap want;
            for (int py = (r.y1 >> 8); py <= (r.y2 >> 8); ++py)
                for (int px = (r.x1 >> 8); px <= (r.x2 >> 8); ++px) {
                    const int cx = std::min(r.x2, (px + 1) * S) - std::max(r.x1, px * S);
                    const int cy = std::min(r.y2, (py + 1) * S) - std::max(r.y1, py * S);
                    if (cx <= 0 || cy <= 0) continue;
                    const int area = cx * cy;
                    const int a = std::min(255, clockwise ? (area + 255) / 256 : area / 256);
                    if (a) want[{py, px}] = a;
                }
            EXPECT_EQ(got, want) << r.x1 << "," << r.y1 << " " << r.x2 << "," << r.y2 << " clockwise " << clockwise;
        }
    }
}

// The coverage of any polygon adds up to its area, up to the truncation of
// each boundary pixel (less than 1/256 each).
TEST(CellRasterizer, CoverageTotalsMatchThePolygonArea)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0, 200);
    for (int n = 0; n < 40; ++n) {
        // A convex polygon: points on an ellipse at sorted angles.
        std::vector<double> angles(3 + n % 9);
        for (double& a : angles) a = std::uniform_real_distribution<double>(0, 6.283185307179586)(rng);
        std::sort(angles.begin(), angles.end());
        const double cx = u(rng), cy = u(rng), rx = 5 + u(rng) / 4, ry = 5 + u(rng) / 4;
        Contour c;
        for (double a : angles) c.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
        double area = 0;
        for (size_t i = 0; i < c.size(); ++i) {
            const Pt& p = c[i];
            const Pt& q = c[(i + 1) % c.size()];
            area += p.x * q.y - q.x * p.y;
        }
        area = std::abs(area) / 2;
        AggRasterizer ras;
        FeedOurs(ras, {c});
        const std::vector<SpanRec> spans = SweepOurs(ras);
        const double got = double(TotalCoverage(spans)) / 256.0;
        double perimeter = 0;
        for (size_t i = 0; i < c.size(); ++i)
            perimeter += std::hypot(c[(i + 1) % c.size()].x - c[i].x, c[(i + 1) % c.size()].y - c[i].y);
        // Full pixels count 255 of 256, boundary pixels lose their fraction,
        // and the edges move by up to half a subpixel when they are rounded.
        EXPECT_LE(got, area + perimeter / 256 + 1) << n;
        EXPECT_GE(got, area * 255 / 256 - 3 * perimeter / 256 - 2) << n;
    }
}

// Cells come in blocks of 4096; the block table grows by 256 entries.
TEST(CellRasterizer, BlocksAndBlockTableGrowAsCellsArrive)
{
    // A vertical line over n whole rows stores exactly n cells (the last
    // row's cell is empty).
    struct Case { uint32_t cells, blocks, table; } cases[] = {
        {4096, 1, 256},
        {4097, 2, 256},
        {256 * 4096, 256, 256},
        {256 * 4096 + 1, 257, 512},
    };
    for (const Case& c : cases) {
        CellRasterizer cells;
        cells.Line(S / 2, 0, S / 2, int32_t(c.cells) * S);
        cells.SortCells();
        EXPECT_EQ(cells.TotalCells(), c.cells);
        EXPECT_EQ(cells.BlockCount(), c.blocks) << c.cells;
        EXPECT_EQ(cells.BlockTableCapacity(), c.table) << c.cells;
        // A reset keeps the blocks and refills them from the first.
        cells.Reset();
        EXPECT_EQ(cells.TotalCells(), 0u);
        cells.Line(S / 2, 0, S / 2, 10 * S);
        cells.SortCells();
        EXPECT_EQ(cells.TotalCells(), 10u);
        EXPECT_EQ(cells.BlockCount(), c.blocks);
    }
}

// No limit of 1024 blocks: a shape of more than 4 million cells is stored
// and swept whole.
TEST(CellRasterizer, MoreThan1024BlocksAreKeptAndSwept)
{
    const int rows = 2100000;  // two cells a row: 1026 blocks
    AggRasterizer ras;
    ras.MoveTo(0.5, 0);
    ras.LineTo(2.5, 0);
    ras.LineTo(2.5, rows);
    ras.LineTo(0.5, rows);
    ASSERT_TRUE(ras.RewindScanlines());
    EXPECT_EQ(ras.Cells().TotalCells(), uint32_t(2 * rows));
    EXPECT_GT(ras.Cells().BlockCount(), 1024u);
    AggScanlineP8 sl;
    sl.reset(ras.MinX(), ras.MaxX());
    int swept = 0, good = 0;
    while (ras.SweepScanline(sl)) {
        // Every row: half a pixel, a full one, half a pixel.
        const AggScanlineP8::span* s = sl.begin();
        good += sl.num_spans() == 3 && s[0].x == 0 && s[0].len == 1 && s[0].covers[0] == 128 && s[1].x == 1 &&
                s[1].len == -1 && s[1].covers[0] == 255 && s[2].x == 2 && s[2].len == 1 && s[2].covers[0] == 128;
        ++swept;
    }
    EXPECT_EQ(swept, rows);
    EXPECT_EQ(good, rows);
}

// Bounds-only: lines widen the extents and store nothing.
TEST(CellRasterizer, BoundsOnlyMeasuresWithoutCells)
{
    struct Case { Contour c; int min_x, min_y, max_x, max_y; } cases[] = {
        {{{10.5, 20.25}, {30.75, 20.25}, {30.75, 40.5}, {10.5, 40.5}}, 10, 20, 30, 40},
        {{{-5.5, 3.2}, {12.9, 50.1}, {0.1, -7.7}}, -6, -8, 12, 50},
        {{{3.1, 3.1}, {3.6, 3.2}, {3.3, 3.9}}, 3, 3, 3, 3},  // lines inside one cell
    };
    for (const Case& c : cases) {
        AggRasterizer ras;
        ras.SetBoundsOnly(true);
        FeedOurs(ras, {c.c});
        EXPECT_EQ(ras.Cells().TotalCells(), 0u);
        EXPECT_FALSE(ras.RewindScanlines());
        EXPECT_EQ(ras.Cells().TotalCells(), 0u);
        EXPECT_EQ(ras.MinX(), c.min_x);
        EXPECT_EQ(ras.MinY(), c.min_y);
        EXPECT_EQ(ras.MaxX(), c.max_x);
        EXPECT_EQ(ras.MaxY(), c.max_y);
    }
}

// Measuring, then drawing on the same store after the switch is cleared:
// nothing measured turns into a cell.
TEST(CellRasterizer, ClearingBoundsOnlyDropsWhatWasMeasured)
{
    const Contour square = {{2.3, 2.3}, {6.6, 2.3}, {6.6, 6.6}, {2.3, 6.6}};
    AggRasterizer fresh;
    FeedOurs(fresh, {square});
    const std::vector<SpanRec> want = SweepOurs(fresh);

    AggRasterizer ras;
    ras.SetBoundsOnly(true);
    FeedOurs(ras, {{{-40.1, -40.1}, {-10.7, -41.3}, {-20.2, -2.9}}});
    ras.SetBoundsOnly(false);
    ras.Reset();
    FeedOurs(ras, {square});
    EXPECT_EQ(SweepOurs(ras), want);

    // Without a reset the measured extents stay, but no cell appears.
    AggRasterizer kept;
    kept.SetBoundsOnly(true);
    FeedOurs(kept, {{{-40.1, -40.1}, {-10.7, -41.3}, {-20.2, -2.9}}});
    kept.SetBoundsOnly(false);
    FeedOurs(kept, {square});
    EXPECT_EQ(SweepOurs(kept), want);
    EXPECT_EQ(kept.MinX(), -41);

    // Measuring between two shapes: the cell drawn before it is kept, what
    // was measured lands nowhere (here it would land on the box's edge row,
    // where the first shape left its current cell).
    const Contour before = {{10.5, 1.5}, {20.25, 1.5}, {20.25, 10}, {10.5, 10}};
    AggRasterizer both;
    FeedOurs(both, {before, square});
    const std::vector<SpanRec> want_both = SweepOurs(both);
    AggRasterizer mid;
    mid.ClipBox(0, 0, 30, 10);
    FeedOurs(mid, {before});
    mid.SetBoundsOnly(true);
    FeedOurs(mid, {{{3.7, 4.1}, {25.9, 9.3}, {1.2, 8.8}}});
    mid.SetBoundsOnly(false);
    FeedOurs(mid, {square});
    EXPECT_EQ(SweepOurs(mid), want_both);
}

// The extents are the pixels of every line's two ends, open lines and lines
// that start away from where the last one ended included, and every cell
// lies inside them.
TEST(CellRasterizer, ExtentsHoldBothEndsOfEveryLine)
{
    auto at = [](double v) { return int32_t(std::lround(v * S)); };
    struct L { double x1, y1, x2, y2; bool sort_after; };
    struct Case { const char* name; std::vector<L> lines; int min_x, min_y, max_x, max_y; } cases[] = {
        {"down right", {{1.5, 2.5, 7.25, 9.75, false}}, 1, 2, 7, 9},
        {"up left", {{7.25, 9.75, 1.5, 2.5, false}}, 1, 2, 7, 9},
        {"vertical", {{3.5, 1.2, 3.5, 6.8, false}}, 3, 1, 3, 6},
        {"horizontal", {{2.1, 4.5, 9.9, 4.5, false}}, 2, 4, 9, 4},
        {"inside one cell", {{5.1, 5.1, 5.6, 5.7, false}}, 5, 5, 5, 5},
        {"two apart", {{1.2, 1.2, 2.5, 3.5, false}, {10.5, 20.5, 12.2, 21.1, false}}, 1, 1, 12, 21},
        {"on from the last end", {{1.2, 1.2, 2.5, 3.5, false}, {2.5, 3.5, -4.5, 3.7, false}}, -5, 1, 2, 3},
        {"on after a sort", {{1.2, 1.2, 2.5, 3.5, true}, {2.5, 3.5, 2.7, -3.7, false}}, 1, -4, 2, 3},
        {"negative, one cell each", {{-3.9, -3.9, -3.1, -3.2, false}, {-8.6, -0.4, -8.2, -0.9, false}}, -9, -4, -4, -1},
    };
    for (const Case& c : cases) {
        CellRasterizer cells;
        for (const L& l : c.lines) {
            cells.Line(at(l.x1), at(l.y1), at(l.x2), at(l.y2));
            if (l.sort_after) cells.SortCells();
        }
        const CellDump d = Dump(cells);
        EXPECT_EQ(d.min_x, c.min_x) << c.name;
        EXPECT_EQ(d.min_y, c.min_y) << c.name;
        EXPECT_EQ(d.max_x, c.max_x) << c.name;
        EXPECT_EQ(d.max_y, c.max_y) << c.name;
        for (const auto& cell : d.cells) {
            EXPECT_TRUE(std::get<1>(cell) >= d.min_x && std::get<1>(cell) <= d.max_x) << c.name;
            EXPECT_TRUE(std::get<0>(cell) >= d.min_y && std::get<0>(cell) <= d.max_y) << c.name;
        }
    }
}

// The walk of a line in every direction: runs left and right over two and
// more cells, one and more rows up and down, divisions with negative and
// zero remainders (the run's steps land exactly on a subpixel), starts on
// a row or column edge, vertical and horizontal pieces, and chains whose
// lines start where the last ended, against AGG's cell store cell by cell
// and in its extents.
TEST(CellRasterizer, LinesInEveryDirectionGiveTheCellsOfAggsStore)
{
    struct L { int32_t x1, y1, x2, y2; };
    const std::vector<std::pair<const char*, std::vector<L>>> cases = {
        {"one row, two cells right", {{10 * S + 200, 5 * S + 10, 11 * S + 30, 5 * S + 250}}},
        {"one row, two cells left", {{11 * S + 30, 5 * S + 250, 10 * S + 200, 5 * S + 10}}},
        {"one row, two cells left going down", {{11 * S + 30, 5 * S + 10, 10 * S + 200, 5 * S + 250}}},
        {"one row, many cells right going up", {{3 * S + 7, 9 * S + 200, 17 * S + 100, 9 * S + 3}}},
        {"one row, many cells left going up", {{17 * S + 100, 9 * S + 200, 3 * S + 7, 9 * S + 3}}},
        {"one row, steps exact", {{0, 0, 4 * S, 256}, {4 * S, 256, 0, 0}}},
        {"one row, from a column edge left", {{12 * S, 3 * S + 40, 9 * S + 1, 3 * S + 41}}},
        {"two rows down right", {{10 * S + 100, 5 * S + 200, 12 * S + 50, 6 * S + 90}}},
        {"two rows down left", {{12 * S + 50, 5 * S + 200, 10 * S + 100, 6 * S + 90}}},
        {"two rows up right", {{10 * S + 100, 6 * S + 90, 12 * S + 50, 5 * S + 200}}},
        {"two rows up left", {{12 * S + 50, 6 * S + 90, 10 * S + 100, 5 * S + 200}}},
        {"two rows up from a row edge", {{7 * S + 30, 6 * S, 8 * S + 90, 5 * S + 100}}},
        {"two rows in one column", {{7 * S + 30, 6 * S + 250, 7 * S + 60, 5 * S + 4}}},
        {"many rows steep left", {{40 * S + 3, 2 * S + 7, 37 * S + 250, 30 * S + 100}}},
        {"many rows shallow up right", {{-50 * S + 3, 8 * S + 7, 70 * S + 250, -3 * S + 100}}},
        {"many rows, steps exact", {{0, 0, 8 * S, 4 * S}, {8 * S, 4 * S, 0, 0}}},
        {"vertical down and up",
         {{5 * S + 77, 1 * S + 9, 5 * S + 77, 9 * S + 1}, {5 * S + 77, 9 * S + 1, 5 * S + 77, 2 * S}}},
        {"horizontal pieces", {{3 * S + 5, 4 * S + 9, 9 * S + 5, 4 * S + 9}, {9 * S + 5, 4 * S + 9, 2 * S, 4 * S + 9}}},
        {"a closed glyph-like loop",
         {{20 * S + 13, 10 * S + 200, 22 * S + 190, 9 * S + 20},
          {22 * S + 190, 9 * S + 20, 25 * S + 7, 11 * S + 255},
          {25 * S + 7, 11 * S + 255, 24 * S + 100, 14 * S + 3},
          {24 * S + 100, 14 * S + 3, 21 * S + 1, 13 * S + 128},
          {21 * S + 1, 13 * S + 128, 20 * S + 13, 10 * S + 200}}},
    };
    for (const auto& c : cases) {
        CellRasterizer ours;
        agg::rasterizer_cells_aa<agg::cell_aa> agg_cells;
        for (const L& l : c.second) {
            ours.Line(l.x1, l.y1, l.x2, l.y2);
            agg_cells.line(l.x1, l.y1, l.x2, l.y2);
        }
        EXPECT_EQ(Dump(ours), AggDump(agg_cells)) << c.first;
    }
    // Random chains of short lines (curve steps of a glyph) and of long ones.
    std::mt19937 rng(9301);
    for (int round = 0; round < 300; ++round) {
        const int32_t reach = round % 3 == 2 ? 40 * S : 3 * S;
        std::uniform_int_distribution<int32_t> step(-reach, reach), start(-20 * S, 20 * S);
        CellRasterizer ours;
        agg::rasterizer_cells_aa<agg::cell_aa> agg_cells;
        int32_t x = start(rng), y = start(rng);
        for (int i = 0; i < 40; ++i) {
            const int32_t nx = x + step(rng), ny = y + step(rng);
            ours.Line(x, y, nx, ny);
            agg_cells.line(x, y, nx, ny);
            x = nx;
            y = ny;
        }
        ASSERT_EQ(Dump(ours), AggDump(agg_cells)) << "round " << round;
    }
}

// Lines added after sorting are sorted in with the earlier cells.
TEST(CellRasterizer, LinesAfterSortingAreSortedAgain)
{
    AggRasterizer ras;
    ras.MoveTo(1, 1);
    ras.LineTo(4, 1);
    ras.LineTo(4, 4);
    ASSERT_TRUE(ras.RewindScanlines());  // closes the triangle and sorts
    const int32_t first_max_y = ras.MaxY();
    // No move-to: the cells are kept and the extents widen.
    ras.LineTo(50, 90);
    ras.LineTo(60, 95);
    ras.LineTo(4, 4);
    EXPECT_FALSE(ras.Cells().Sorted());
    const std::vector<SpanRec> rows = SweepOurs(ras);
    ASSERT_FALSE(rows.empty());
    EXPECT_GT(ras.MaxY(), first_max_y);
    EXPECT_EQ(rows.front().y, 1);
    EXPECT_GT(rows.back().y, 80);
}

// 24.8 coordinates beyond the store's range are clamped to it.
TEST(CellRasterizer, ExtremeCoordinatesAreClamped)
{
    CellRasterizer measure;
    measure.SetBoundsOnly(true);
    measure.Line(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    EXPECT_EQ(measure.MinX(), -CellRasterizer::kMaxCoord >> 8);
    EXPECT_EQ(measure.MinY(), -CellRasterizer::kMaxCoord >> 8);
    EXPECT_EQ(measure.MaxX(), CellRasterizer::kMaxCoord >> 8);
    EXPECT_EQ(measure.MaxY(), CellRasterizer::kMaxCoord >> 8);

    CellRasterizer cells;
    cells.Line(INT32_MAX, 0, INT32_MAX, 2 * S);
    const CellDump d = Dump(cells);
    ASSERT_EQ(d.cells.size(), 2u);
    EXPECT_EQ(std::get<1>(d.cells[0]), CellRasterizer::kMaxCoord >> 8);
    EXPECT_EQ(std::get<2>(d.cells[0]), 256);
}

// The x sort of a row: non-decreasing x for any input; ranges of 9 cells
// or fewer take the insertion sort (stable), longer ones are partitioned.
TEST(SortCellsByX, OrdersByXForEveryLength)
{
    std::mt19937 rng(11);
    for (uint32_t n : {0u, 1u, 2u, 3u, 9u, 10u, 11u, 17u, 100u, 1000u, 5000u}) {
        for (int kind = 0; kind < 4; ++kind) {
            std::vector<AggCell> store(n);
            for (uint32_t i = 0; i < n; ++i) {
                int x = kind == 0 ? int(rng() % 50) - 25 : kind == 1 ? int(n - i) : kind == 2 ? 7 : int(rng());
                store[i] = AggCell{x, int(i), 0, 0};
            }
            std::vector<AggCell*> ptrs(n);
            for (uint32_t i = 0; i < n; ++i) ptrs[i] = &store[i];
            SortCellsByX(ptrs.data(), n);
            for (uint32_t i = 1; i < n; ++i) ASSERT_LE(ptrs[i - 1]->x, ptrs[i]->x) << n << " kind " << kind;
            std::vector<int> ids;
            for (AggCell* p : ptrs) ids.push_back(p->y);
            std::sort(ids.begin(), ids.end());
            std::vector<int> all(n);
            std::iota(all.begin(), all.end(), 0);
            EXPECT_EQ(ids, all) << "a permutation, " << n;
        }
    }

    auto order_of_equal = [](uint32_t n) {
        std::vector<AggCell> store(n);
        std::vector<AggCell*> ptrs(n);
        for (uint32_t i = 0; i < n; ++i) {
            store[i] = AggCell{3, int(i), 0, 0};
            ptrs[i] = &store[i];
        }
        SortCellsByX(ptrs.data(), n);
        std::vector<int> ids;
        for (AggCell* p : ptrs) ids.push_back(p->y);
        return ids;
    };
    const std::vector<int> nine = order_of_equal(9);
    EXPECT_TRUE(std::is_sorted(nine.begin(), nine.end())) << "9 cells: insertion sort only";
    const std::vector<int> ten = order_of_equal(10);
    EXPECT_FALSE(std::is_sorted(ten.begin(), ten.end())) << "10 cells: one partition moves the middle cell";
}

namespace value_sort_test {

// Per x, the sums of cover and area: all the sweep reads of a sorted row.
std::vector<std::tuple<int32_t, int64_t, int64_t>> SumsByX(const AggCell* const* cells, uint32_t n)
{
    std::vector<std::tuple<int32_t, int64_t, int64_t>> out;
    for (uint32_t i = 0; i < n; ++i) {
        if (!out.empty() && std::get<0>(out.back()) == cells[i]->x) {
            std::get<1>(out.back()) += cells[i]->cover;
            std::get<2>(out.back()) += cells[i]->area;
        } else {
            out.emplace_back(cells[i]->x, cells[i]->cover, cells[i]->area);
        }
    }
    return out;
}

}  // namespace value_sort_test

// The value sort of a row against the pointer sort it replaced: the same x
// order, the same cells (a permutation), and so the same sums per x, over
// random, presorted, reversed and degenerate rows, empty to 2 million cells
// (each side of the insertion-sort limit, one x throughout, x at the ends
// of the 32-bit range).
TEST(SortCellValuesByX, SameSumsPerXAsThePointerSort)
{
    using value_sort_test::SumsByX;
    std::mt19937 rng(93);
    struct Kind { const char* name; int (*x)(std::mt19937&, uint32_t i, uint32_t n); } kinds[] = {
        {"narrow random", [](std::mt19937& r, uint32_t, uint32_t) { return int(r() % 50) - 25; }},
        {"reversed", [](std::mt19937&, uint32_t i, uint32_t n) { return int(n - i); }},
        {"sorted", [](std::mt19937&, uint32_t i, uint32_t) { return int(i / 3); }},
        {"one x", [](std::mt19937&, uint32_t, uint32_t) { return 7; }},
        {"full range", [](std::mt19937& r, uint32_t, uint32_t) { return int(r()); }},
        {"extremes", [](std::mt19937& r, uint32_t, uint32_t) { return r() % 2 ? INT_MAX : INT_MIN; }},
        {"runs", [](std::mt19937& r, uint32_t i, uint32_t) { return int(i % 17) + int(r() % 3) * 100; }},
    };
    for (uint32_t n : {0u, 1u, 2u, 3u, 23u, 24u, 25u, 26u, 100u, 4097u, 100000u, 2000000u}) {
        for (const Kind& kind : kinds) {
            if (n > 100000 && kind.x != kinds[0].x && kind.x != kinds[3].x) continue;
            std::vector<AggCell> store(n);
            for (uint32_t i = 0; i < n; ++i)
                store[i] = AggCell{kind.x(rng, i, n), int(i), int(rng() % 512) - 256, int(rng()) / 4};
            std::vector<AggCell*> ptrs(n);
            for (uint32_t i = 0; i < n; ++i) ptrs[i] = &store[i];
            SortCellsByX(ptrs.data(), n);
            std::vector<AggCell> values = store;
            kzr::PDF::SortCellValuesByX(values.data(), n);
            std::vector<AggCell*> vptrs(n);
            for (uint32_t i = 0; i < n; ++i) vptrs[i] = &values[i];
            for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(values[i].x, ptrs[i]->x) << kind.name << " " << n << " at " << i;
            std::vector<int> ids;
            for (const AggCell& c : values) ids.push_back(c.y);
            std::sort(ids.begin(), ids.end());
            std::vector<int> all(n);
            std::iota(all.begin(), all.end(), 0);
            ASSERT_EQ(ids, all) << "a permutation, " << kind.name << " " << n;
            EXPECT_EQ(SumsByX(vptrs.data(), n), SumsByX(ptrs.data(), n)) << kind.name << " " << n;
        }
    }
}

namespace value_sort_test {

struct Run
{
    int32_t y, x, len;
    unsigned alpha;
    bool operator==(const Run& o) const { return y == o.y && x == o.x && len == o.len && alpha == o.alpha; }
};

std::ostream& operator<<(std::ostream& os, const Run& r)
{
    return os << "(" << r.y << ": " << r.x << "+" << r.len << " a" << r.alpha << ")";
}

// What the rasteriser's sweep gives: one run per cell pixel and per span.
std::vector<Run> SweepAll(AggRasterizer& ras)
{
    std::vector<Run> out;
    if (!ras.RewindScanlines()) return out;
    struct Sink
    {
        std::vector<Run>& out;
        int32_t y;
        void Cell(int32_t x, unsigned a) { if (a) out.push_back({y, x, 1, a}); }
        void Span(int32_t x, unsigned len, unsigned a) { if (a) out.push_back({y, x, int32_t(len), a}); }
    };
    for (int32_t y = ras.MinY(); y <= ras.MaxY(); ++y) {
        Sink sink{out, y};
        ras.SweepRow(y, sink);
    }
    return out;
}

// The sweep as it was: each row's cells in a shuffled order, sorted by the
// pointer sort, summed per x through the same alpha function.
std::vector<Run> SweepByPointerSort(const AggRasterizer& ras, std::mt19937& rng)
{
    std::vector<Run> out;
    const CellRasterizer& cells = ras.Cells();
    for (int32_t y = ras.MinY(); y <= ras.MaxY(); ++y) {
        const uint32_t count = cells.RowCellCount(y);
        std::vector<AggCell> row(cells.RowCells(y), cells.RowCells(y) + count);
        std::shuffle(row.begin(), row.end(), rng);
        std::vector<AggCell*> ptrs;
        for (AggCell& c : row) ptrs.push_back(&c);
        SortCellsByX(ptrs.data(), count);
        int64_t cover = 0;
        for (uint32_t i = 0; i < count;) {
            int32_t x = ptrs[i]->x;
            int64_t area = 0;
            for (; i < count && ptrs[i]->x == x; ++i) {
                area += ptrs[i]->area;
                cover += ptrs[i]->cover;
            }
            if (area) {
                if (unsigned a = ras.Alpha(cover * 512 - area)) out.push_back({y, x, 1, a});
                ++x;
            }
            if (i < count && ptrs[i]->x > x) {
                if (unsigned a = ras.Alpha(cover * 512)) out.push_back({y, x, ptrs[i]->x - x, a});
            }
        }
    }
    return out;
}

}  // namespace value_sort_test

// Coverage of whole paths through the sorted copy equals the old pointer
// sweep's, under both fill rules: self-crossing stars, a shape inside
// another wound both ways, a sub-pixel sliver, a path far larger than its
// clip box, one reaching past the clip box on every side, and one many
// times over the same pixels.
TEST(CellRasterizer, SweepOfTheSortedCopyEqualsThePointerSweep)
{
    using value_sort_test::Run;
    using Poly = std::vector<std::pair<double, double>>;
    auto star = [](double cx, double cy, double r, int n) {
        Poly p;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * M_PI * ((i * 2) % n) / n;
            p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        }
        return p;
    };
    auto rect = [](double x1, double y1, double x2, double y2) {
        return Poly{{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    };
    struct Case
    {
        const char* name;
        std::vector<Poly> polys;
        bool clip;
        double box[4];
    } cases[] = {
        {"star of 7", {star(50.3, 40.7, 35.2, 7)}, false, {}},
        {"star of 101", {star(120.5, 80.25, 79.9, 101)}, false, {}},
        {"nested, same way", {rect(1.5, 1.5, 60.5, 40.5), rect(10.25, 10.25, 30.75, 20.75)}, false, {}},
        {"nested, opposite way",
         {rect(1.5, 1.5, 60.5, 40.5), Poly{{10.25, 10.25}, {10.25, 20.75}, {30.75, 20.75}, {30.75, 10.25}}},
         false, {}},
        {"tiny", {Poly{{3.1, 3.1}, {3.3, 3.15}, {3.2, 3.4}}}, false, {}},
        {"huge, clipped", {star(5000.5, -3000.25, 90000.0, 9), rect(-1e5, -1e5, 1e5, 150.5)}, true, {0, 0, 300, 200}},
        {"past every side", {Poly{{-50.5, 20.2}, {160.3, -40.7}, {210.9, 130.1}, {20.4, 250.6}}}, true, {10, 10, 150, 120}},
        {"many layers", {star(40.5, 40.5, 30, 5), star(40.7, 40.2, 30, 5), star(40.1, 40.9, 31, 5),
                         star(39.8, 40.4, 29, 5)}, false, {}},
    };
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        for (int rule : {AggRasterizer::kNonZero, AggRasterizer::kEvenOdd}) {
            AggRasterizer ras;
            // The cells themselves: the grid keeps none.
            ras.Cells().SetGrid(false);
            if (c.clip) ras.ClipBox(c.box[0], c.box[1], c.box[2], c.box[3]);
            ras.SetFillRule(rule);
            for (const Poly& p : c.polys) {
                ras.MoveTo(p[0].first, p[0].second);
                for (size_t i = 1; i < p.size(); ++i) ras.LineTo(p[i].first, p[i].second);
            }
            const std::vector<Run> got = value_sort_test::SweepAll(ras);
            ASSERT_FALSE(got.empty()) << c.name;
            EXPECT_EQ(got, value_sort_test::SweepByPointerSort(ras, rng)) << c.name << " rule " << rule;
        }
    }
}

namespace grid_test {

// Every call of a row's sweep, alphas of 0 included.
struct Call
{
    int32_t y, x;
    int64_t len;  // 0 for a cell
    unsigned alpha;
    bool operator==(const Call& o) const { return y == o.y && x == o.x && len == o.len && alpha == o.alpha; }
};

std::ostream& operator<<(std::ostream& os, const Call& c)
{
    return os << "(" << c.y << ": " << c.x << (c.len ? "+" + std::to_string(c.len) : " cell") << " a" << c.alpha
              << ")";
}

std::vector<Call> Calls(AggRasterizer& ras)
{
    std::vector<Call> out;
    if (!ras.RewindScanlines()) return out;
    struct Sink
    {
        std::vector<Call>& out;
        int32_t y;
        void Cell(int32_t x, unsigned a) { out.push_back({y, x, 0, a}); }
        void Span(int32_t x, unsigned len, unsigned a) { out.push_back({y, x, int64_t(len), a}); }
    };
    for (int32_t y = ras.MinY(); y <= ras.MaxY(); ++y) {
        Sink sink{out, y};
        ras.SweepRow(y, sink);
    }
    return out;
}

// Per row, the pixels with cells and their 64-bit sums (y, x, cover, area),
// and whether the row counts as empty: from the grid, or from the sorted
// cells summed per x.
using PixelSum = std::tuple<int32_t, int32_t, int64_t, int64_t>;

std::vector<PixelSum> SumsByPixel(const AggRasterizer& ras, std::vector<bool>& empty_rows)
{
    std::vector<PixelSum> out;
    const CellRasterizer& cells = ras.Cells();
    for (int32_t y = ras.MinY(); y <= ras.MaxY(); ++y) {
        empty_rows.push_back(cells.RowCellCount(y) == 0);
        if (cells.InGrid()) {
            const CellRasterizer::PixelSums* sums = cells.GridRow(y);
            for (uint64_t m = cells.GridRowMask(y); m; m &= m - 1) {
                const int c = __builtin_ctzll(m);
                out.emplace_back(y, ras.MinX() + c, sums[c].cover, sums[c].area);
            }
            continue;
        }
        const AggCell* row = cells.RowCells(y);
        for (uint32_t i = 0, n = cells.RowCellCount(y); i < n; ++i) {
            if (i > 0 && row[i].x == row[i - 1].x) {
                std::get<2>(out.back()) += row[i].cover;
                std::get<3>(out.back()) += row[i].area;
            } else {
                out.emplace_back(y, row[i].x, row[i].cover, row[i].area);
            }
        }
    }
    return out;
}

// One SweepScanlines call from scan row `from` gives the rows of the
// SweepScanline calls until they give false, and leaves the same scan row.
void ExpectOneCallSweepsAsTheCalls(AggRasterizer& ras, int32_t from)
{
    SCOPED_TRACE(testing::Message() << "from row " << from);
    AggScanlineP8 sl;
    sl.reset(ras.MinX(), ras.MaxX());
    ras.SetScanRow(from);
    std::vector<SpanRec> want;
    while (ras.SweepScanline(sl)) CollectRow(sl, want);
    const int32_t end = ras.ScanRow();
    AggScanlineP8 one;  // narrower than the rows: the call makes it wide enough
    ras.SetScanRow(from);
    std::vector<SpanRec> got;
    ras.SweepScanlines(one, [&](const AggScanlineP8& row) { CollectRow(row, got); });
    EXPECT_EQ(got, want);
    EXPECT_EQ(ras.ScanRow(), end);
}

Contour Circle(double cx, double cy, double r, int n, bool reverse)
{
    Contour c;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * (reverse ? n - i : i) / n;
        c.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return c;
}

}  // namespace grid_test

// Small boxes are summed by pixel into the grid instead of being sorted: the
// grid holds each pixel's 64-bit sums of the cells, marks every pixel with
// cells (also where they sum to 0), and its sweep makes every call the
// sorted cells make, so every scanline is the same, under both rules and a
// gamma table whose 0 is painted. Boxes at and past the grid's limits take
// the sort.
TEST(CellRasterizer, GridSweepMakesTheCallsOfTheSortedCells)
{
    using namespace grid_test;
    auto rect = [](double x1, double y1, double x2, double y2) {
        return Contour{{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    };
    Shape layers;
    for (int i = 0; i < 30000; ++i) layers.push_back(rect(3.1 + i % 7 * 0.01, 5.2, 4.99, 5.9));
    struct Case
    {
        const char* name;
        Shape shape;
        bool in_grid;
        bool clip = false;
        double box[4] = {};
        bool again = false;  // more of the shape after a first sort
    } cases[] = {
        {"ring, counter the other way", {Circle(20.3, 18.6, 9.2, 40, false), Circle(20.1, 18.9, 4.1, 24, true)}, true},
        {"ring, counter the same way", {Circle(20.3, 18.6, 9.2, 40, false), Circle(20.1, 18.9, 4.1, 24, false)}, true},
        {"star of 7", {{{31, 20}, {12.5, 26.1}, {24.4, 8.9}, {24.4, 31.1}, {12.5, 13.9}}}, true},
        {"spike out and back", {rect(3.5, 3.5, 10.5, 8.5), {{5.2, 2.1}, {5.2, 7.7}, {5.2, 2.1}, {8.9, 2.3}, {5.2, 2.1}}},
         true},
        {"30000 layers over two pixels, past 32 bits", layers, true},
        {"64 columns", {rect(0.5, 0.5, 63.5, 60.2)}, true},
        {"65 columns", {rect(0.5, 0.5, 64.5, 30.2)}, false},
        {"3 columns, 900 rows", {{{1.2, 0.5}, {3.7, 450.3}, {1.9, 900.4}}}, true},
        {"4536 pixels", {rect(0.5, 0.5, 55.5, 80.5)}, false},
        {"vertex on a pixel corner", {{{2.25, 2.75}, {12, 6}, {4.5, 9.5}}}, true},
        {"clipped on every side", {rect(-3.3, -2.6, 40.7, 33.1), Circle(18.5, 15.5, 25, 30, true)}, true, true,
         {1.5, 2.25, 30.75, 28.5}},
        {"sorted, then more", {Circle(20.3, 18.6, 9.2, 40, false), Circle(25.1, 12.9, 6.1, 24, false)}, true, false,
         {}, true},
    };
    int32_t offset_gamma[256];
    for (int i = 0; i < 256; ++i) offset_gamma[i] = std::min(255, i + 7);
    for (const Case& c : cases) {
        for (int rule : {AggRasterizer::kNonZero, AggRasterizer::kEvenOdd}) {
            for (bool offset : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.name << ", rule " << rule << ", gamma offset " << offset);
                AggRasterizer grid, sorted;
                sorted.Cells().SetGrid(false);
                for (AggRasterizer* ras : {&grid, &sorted}) {
                    if (c.clip) ras->ClipBox(c.box[0], c.box[1], c.box[2], c.box[3]);
                    ras->SetFillRule(rule);
                    if (offset) ras->SetGammaTable(offset_gamma);
                    if (c.again) {
                        // The rasteriser would start afresh: the lines go to
                        // the sorted cells themselves.
                        FeedOurs(*ras, Shape{c.shape[0]});
                        ras->Cells().SortCells();
                        const Contour& more = c.shape[1];
                        for (size_t i = 0; i < more.size(); ++i) {
                            const Pt& a = more[i];
                            const Pt& b = more[(i + 1) % more.size()];
                            ras->Cells().Line(int32_t(a.x * S), int32_t(a.y * S), int32_t(b.x * S), int32_t(b.y * S));
                        }
                    } else {
                        FeedOurs(*ras, c.shape);
                    }
                    ras->Cells().SortCells();
                }
                ASSERT_EQ(grid.Cells().InGrid(), c.in_grid);
                EXPECT_FALSE(sorted.Cells().InGrid());
                EXPECT_EQ(grid.Cells().TotalCells(), sorted.Cells().TotalCells());
                std::vector<bool> grid_empty, sorted_empty;
                EXPECT_EQ(SumsByPixel(grid, grid_empty), SumsByPixel(sorted, sorted_empty));
                EXPECT_EQ(grid_empty, sorted_empty);
                const std::vector<Call> calls = Calls(grid);
                ASSERT_FALSE(calls.empty());
                EXPECT_EQ(calls, Calls(sorted));
                EXPECT_EQ(SweepOurs(grid), SweepOurs(sorted));
                for (AggRasterizer* ras : {&grid, &sorted}) {
                    for (int32_t from : {ras->MinY() - 3, (ras->MinY() + ras->MaxY()) / 2, ras->MaxY(),
                                         ras->MaxY() + 1})
                        ExpectOneCallSweepsAsTheCalls(*ras, from);
                    // Cells added after the sort: neither sweeps a row.
                    ras->Cells().Line(S / 2, S / 2, 5 * S / 2, 7 * S / 2);
                    ras->SetScanRow(ras->MinY());
                    AggScanlineP8 sl;
                    EXPECT_FALSE(ras->SweepScanline(sl));
                    bool any = false;
                    ras->SweepScanlines(sl, [&](const AggScanlineP8&) { any = true; });
                    EXPECT_FALSE(any);
                }
            }
        }
    }
    // The grid's arrays are scratch like the rest.
    AggRasterizer ras;
    FeedOurs(ras, {Circle(20.3, 18.6, 9.2, 40, false)});
    ras.Cells().SortCells();
    ASSERT_TRUE(ras.Cells().InGrid());
    EXPECT_GE(ras.Cells().ScratchBytes(), 19 * 19 * sizeof(CellRasterizer::PixelSums));
    ras.Cells().TrimScratch(0);
    EXPECT_EQ(ras.Cells().ScratchBytes(), 0u);
}

TEST(TrimScratch, KeepsWhatFitsTheRequestBelowTheLimit)
{
    constexpr size_t MiB = size_t(1) << 20;
    struct Case { size_t capacity, request; bool kept; } cases[] = {
        {50 * MiB, 60 * MiB, true},
        {50 * MiB, 0, false},
        {200 * MiB, 300 * MiB, false},
        {200 * MiB, 0, false},
        {4096 + 15, 4096, true},  // the capacity counts in whole 16 bytes
        {4096 + 16, 4096, false},
        {0, 0, true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> buf;
        buf.reserve(c.capacity);
        const size_t had = buf.capacity();
        kzr::PDF::TrimScratch(buf, c.request);
        EXPECT_EQ(buf.capacity(), c.kept ? had : 0u) << c.capacity << " for " << c.request;
    }
    std::vector<int32_t> words;
    words.reserve(1000);  // 4000 bytes
    kzr::PDF::TrimScratch(words, 3999);
    EXPECT_EQ(words.capacity(), 0u);
}

// The store's own trim between renders, the cases of the rule on the
// store's blocks: kept while it fits the request and 100 MiB, else every
// block and the table freed; either way the store draws again as a fresh
// one does.
TEST(CellRasterizer, TrimScratchKeepsOrFreesTheWholeStore)
{
    constexpr uint64_t MiB = uint64_t(1) << 20;
    constexpr uint64_t kOneBlock = 4096 * sizeof(AggCell) + 256 * sizeof(AggCell*);
    struct Case { uint32_t blocks; uint64_t request; bool kept; } cases[] = {
        {800, 60 * MiB, true},      // 50 MiB of cells
        {800, 0, false},
        {1601, 1024 * MiB, false},  // just over 100 MiB
        {1, kOneBlock, true},
        {1, kOneBlock - 1, false},
        {0, 0, true},
    };
    CellRasterizer fresh;
    fresh.Line(S / 2, 0, 3 * S / 2, 10 * S);
    fresh.SortCells();
    const CellDump want = Dump(fresh);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.blocks << " blocks for " << c.request);
        CellRasterizer cells;
        // Vertical lines of at most 800 blocks' rows, one cell a row.
        for (uint32_t done = 0, x = 0; done < c.blocks; ++x) {
            const uint32_t n = std::min<uint32_t>(c.blocks - done, 800);
            cells.Line(int32_t(x) * S + S / 2, 0, int32_t(x) * S + S / 2, int32_t(n * 4096) * S);
            done += n;
        }
        cells.Line(0, 0, 0, 0);  // stores the last row's cell
        ASSERT_EQ(cells.BlockCount(), c.blocks);
        const uint64_t had = cells.ScratchBytes();
        cells.TrimScratch(c.request);
        EXPECT_EQ(cells.TotalCells(), 0u);
        EXPECT_EQ(cells.BlockCount(), c.kept ? c.blocks : 0u);
        EXPECT_EQ(cells.ScratchBytes(), c.kept ? had : 0u);
        cells.Line(S / 2, 0, 3 * S / 2, 10 * S);
        cells.SortCells();
        EXPECT_EQ(Dump(cells), want);
    }
}
