// The cell grid of patch meshes: reset (ordered edges, sizes, nothing kept,
// no cells), the segment walk (start outside, on the far edges, corner
// crossings, points, the unit example, NaN and infinite ends), the walk of
// random segments against the cells a segment geometrically meets, and the
// neighbour query.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Shading/CellGrid.h"

namespace kzr::PDF::Shd {
namespace {

using Cells = std::set<std::pair<Int32, Int32>>;

Cells CellsOf(const CellGrid& grid, Int32 id) {
    Cells cells;
    for (Int32 c : grid.CellsOfItem(id)) cells.insert({c % grid.Columns(), c / grid.Columns()});
    return cells;
}

// Both directions of the grid agree.
void ExpectConsistent(const CellGrid& grid) {
    for (UInt32 c = 0; c < grid.CellCount(); ++c) {
        for (Int32 id : grid.ItemsOfCell(c)) EXPECT_TRUE(grid.CellsOfItem(id).count(Int32(c))) << c << " " << id;
    }
    for (UInt32 id = 0; id < grid.ItemCount(); ++id) {
        for (Int32 c : grid.CellsOfItem(Int32(id))) EXPECT_TRUE(grid.ItemsOfCell(UInt32(c)).count(Int32(id)));
    }
}

TEST(CellGridTest, ResetOrdersTheEdgesAndEmptiesTheGrid) {
    CellGrid a, b;
    a.Reset(4, 2, 3, 10, 2, 7, -1);
    b.Reset(4, 2, 3, 2, 10, -1, 7);
    for (const CellGrid* g : {&a, &b}) {
        EXPECT_EQ(g->X0(), 2);
        EXPECT_EQ(g->X1(), 10);
        EXPECT_EQ(g->Y0(), -1);
        EXPECT_EQ(g->Y1(), 7);
        EXPECT_EQ(g->CellWidth(), 2);
        EXPECT_EQ(g->CellHeight(), 4);
        EXPECT_EQ(g->CellCount(), 8u);
        EXPECT_EQ(g->ItemCount(), 3u);
    }
    a.Enter(2, 3, 1);
    QuadGridAddSegment(a, {2.5, 0}, {9.5, 6}, 0);
    a.Reset(2, 2, 5, 0, 1, 0, 1);
    EXPECT_EQ(a.CellCount(), 4u);
    EXPECT_EQ(a.ItemCount(), 5u);
    for (UInt32 c = 0; c < 4; ++c) EXPECT_TRUE(a.ItemsOfCell(c).empty());
    for (Int32 id = 0; id < 5; ++id) EXPECT_TRUE(a.CellsOfItem(id).empty());

    // No columns or no rows: no cells, and no walk enters anything.
    for (auto counts : {std::pair<Int32, Int32>{0, 3}, {3, 0}, {-2, 3}}) {
        CellGrid g;
        g.Reset(counts.first, counts.second, 2, 0, 3, 0, 3);
        EXPECT_EQ(g.CellCount(), 0u);
        EXPECT_EQ(g.CellWidth() * g.CellHeight(), 0);
        EXPECT_EQ(QuadGridAddSegment(g, {3, 3}, {0, 0}, 1).visited, 0u);
    }
    CellGrid huge;
    EXPECT_THROW(huge.Reset(70000, 70000, 1, 0, 1, 0, 1), Common::Exception);
}

struct WalkCase {
    const char* what;
    GridPoint p, q;
    Cells cells;
};

TEST(CellGridTest, SegmentWalk) {
    // Unit cells over [0, 4] x [0, 4].
    const WalkCase cases[] = {
        {"horizontal", {0.5, 0.5}, {3.5, 0.5}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {"start outside, crossing the grid", {-1, 2.5}, {3.5, 2.5}, {}},
        {"start below the grid", {1.5, 4.5}, {1.5, 0.5}, {}},
        {"start on the right edge", {4, 1.5}, {2.5, 1.5}, {{3, 1}, {2, 1}}},
        {"start on the bottom edge", {0.5, 4}, {0.5, 3.5}, {{0, 3}}},
        {"start on the far corner", {4, 4}, {4, 4}, {{3, 3}}},
        {"a point", {2.5, 1.5}, {2.5, 1.5}, {{2, 1}}},
        // Through the corners (1, 1) and (2, 2): the row first.
        {"diagonal through corners", {0.5, 0.5}, {2.5, 2.5}, {{0, 0}, {0, 1}, {1, 1}, {1, 2}, {2, 2}}},
        {"backwards through a corner", {1.5, 1.5}, {0.5, 0.5}, {{1, 1}, {1, 0}, {0, 0}}},
        {"leaving the grid", {3.5, 0.5}, {9.5, 0.5}, {{3, 0}}},
        {"vertical, end on a line", {2.5, 0.5}, {2.5, 2}, {{2, 0}, {2, 1}, {2, 2}}},
    };
    for (const WalkCase& c : cases) {
        CellGrid grid;
        grid.Reset(4, 4, 2, 0, 4, 0, 4);
        const SegmentCells walked = QuadGridAddSegment(grid, c.p, c.q, 1);
        EXPECT_EQ(CellsOf(grid, 1), c.cells) << c.what;
        EXPECT_EQ(walked.visited, c.cells.size()) << c.what;
        EXPECT_EQ(walked.last_new, !c.cells.empty()) << c.what;
        ExpectConsistent(grid);
    }
    // The second walk over the same cells finds its last cell known.
    CellGrid grid;
    grid.Reset(4, 4, 1, 0, 4, 0, 4);
    QuadGridAddSegment(grid, {0.5, 0.5}, {3.5, 0.5}, 0);
    const SegmentCells again = QuadGridAddSegment(grid, {3.5, 0.5}, {2.5, 0.5}, 0);
    EXPECT_EQ(again.visited, 2u);
    EXPECT_FALSE(again.last_new);
    const SegmentCells down = QuadGridAddSegment(grid, {3.5, 0.5}, {3.5, 1.5}, 0);
    EXPECT_TRUE(down.last_new);
}

TEST(CellGridTest, NonFiniteEndsStayBounded) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    CellGrid grid;
    grid.Reset(4, 4, 1, 0, 4, 0, 4);
    EXPECT_EQ(QuadGridAddSegment(grid, {nan, 1}, {2, 2}, 0).visited, 0u);
    EXPECT_EQ(QuadGridAddSegment(grid, {1, 1}, {nan, 2}, 0).visited, 0u);
    EXPECT_EQ(QuadGridAddSegment(grid, {1, 1}, {2, nan}, 0).visited, 0u);
    EXPECT_EQ(QuadGridAddSegment(grid, {1.5, 1.5}, {inf, 1.5}, 0).visited, 3u);
    EXPECT_LE(QuadGridAddSegment(grid, {1.5, 1.5}, {inf, -inf}, 0).visited, 8u);
    // A grid of zero width: every point lies on its right edge.
    CellGrid line;
    line.Reset(3, 3, 1, 5, 5, 0, 3);
    EXPECT_EQ(QuadGridAddSegment(line, {5, 0.5}, {5, 2.5}, 0).visited, 3u);
    EXPECT_EQ(QuadGridAddSegment(line, {5, 0.5}, {9, 2.5}, 0).visited, 1u);
}

// The parameter interval [t0, t1] of the segment inside the closed box, or
// false.
bool Clip(const GridPoint& p, const GridPoint& q, double x0, double y0, double x1, double y1, double& t0,
          double& t1) {
    t0 = 0;
    t1 = 1;
    const double d[2] = {q.x - p.x, q.y - p.y};
    const double s[2] = {p.x, p.y};
    const double lo[2] = {x0, y0}, hi[2] = {x1, y1};
    for (int a = 0; a < 2; ++a) {
        if (d[a] == 0) {
            if (s[a] < lo[a] || s[a] > hi[a]) return false;
            continue;
        }
        double ta = (lo[a] - s[a]) / d[a], tb = (hi[a] - s[a]) / d[a];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
    return t0 <= t1;
}

// Random segments from inside a 7 x 5 grid: every cell the walk enters
// meets the segment, and every cell whose inside the segment passes
// through is entered.
TEST(CellGridTest, WalkMatchesTheCellsTheSegmentMeets) {
    std::mt19937 random(20261220);
    std::uniform_real_distribution<double> inside_x(-3, 11), inside_y(1, 6), outside(-8, 18);
    const Int32 cols = 7, rows = 5;
    for (int n = 0; n < 3000; ++n) {
        CellGrid grid;
        grid.Reset(cols, rows, 1, -3, 11, 1, 6);
        const GridPoint p{inside_x(random), inside_y(random)};
        GridPoint q = n % 3 == 0 ? GridPoint{outside(random), outside(random)} : GridPoint{inside_x(random), inside_y(random)};
        if (n % 50 == 0) q.y = p.y;
        if (n % 50 == 1) q.x = p.x;
        QuadGridAddSegment(grid, p, q, 0);
        const Cells walked = CellsOf(grid, 0);
        for (Int32 j = 0; j < rows; ++j) {
            for (Int32 i = 0; i < cols; ++i) {
                const double cx0 = -3 + 2.0 * i, cy0 = 1 + 1.0 * j;
                double t0, t1;
                const bool meets = Clip(p, q, cx0, cy0, cx0 + 2, cy0 + 1, t0, t1);
                bool through = false;
                if (meets && t1 - t0 > 1e-9) {
                    const double tm = (t0 + t1) / 2;
                    const double mx = p.x + (q.x - p.x) * tm, my = p.y + (q.y - p.y) * tm;
                    through = mx > cx0 + 1e-9 && mx < cx0 + 2 - 1e-9 && my > cy0 + 1e-9 && my < cy0 + 1 - 1e-9;
                }
                const bool entered = walked.count({i, j}) != 0;
                if (entered) {
                    EXPECT_TRUE(meets) << n << ": (" << i << ", " << j << ") entered, not met";
                }
                if (through) {
                    EXPECT_TRUE(entered) << n << ": (" << i << ", " << j << ") crossed, not entered";
                }
            }
        }
        if (HasFailure()) break;
    }
}

TEST(CellGridTest, NeighboursShareACellOnceEachAndNeverSelf) {
    CellGrid grid;
    grid.Reset(4, 4, 5, 0, 4, 0, 4);
    // Item 0 spans row 0; item 3 crosses it twice; item 1 shares cell (3, 0);
    // item 2 sits apart; item 4 shares cells with 2 only.
    QuadGridAddSegment(grid, {0.5, 0.5}, {3.5, 0.5}, 0);
    QuadGridAddSegment(grid, {0.5, 0.2}, {2.5, 0.8}, 3);
    grid.Enter(3, 0, 1);
    grid.Enter(1, 3, 0);
    QuadGridAddSegment(grid, {0.5, 3.5}, {1.5, 3.5}, 2);
    QuadGridAddSegment(grid, {1.5, 2.5}, {1.5, 3.5}, 4);
    std::set<Int32> result = {99};
    QuadGridNeighbours(grid, result, 0);
    EXPECT_EQ(result, (std::set<Int32>{1, 3}));
    QuadGridNeighbours(grid, result, 3);
    EXPECT_EQ(result, (std::set<Int32>{0}));
    QuadGridNeighbours(grid, result, 2);
    EXPECT_EQ(result, (std::set<Int32>{4}));
    CellGrid empty;
    empty.Reset(2, 2, 1, 0, 1, 0, 1);
    QuadGridNeighbours(empty, result, 0);
    EXPECT_TRUE(result.empty());
    ExpectConsistent(grid);
    EXPECT_THROW(grid.Enter(5, 0, 0), Common::Exception);
    EXPECT_THROW(grid.Enter(0, 4, 0), Common::Exception);
}

}  // namespace
}  // namespace kzr::PDF::Shd
