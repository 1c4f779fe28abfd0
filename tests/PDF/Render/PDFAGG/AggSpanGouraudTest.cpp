// The Gouraud triangle set-up: the order of the vertices, the edges and
// their colour steps.
#include "PDF/Render/PDFAGG/AggSpanGouraud.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kzr;
using namespace kzr::PDF;

namespace {

void SetVertex(AggSpanGouraud& g, UInt32 i, double x, double y, UInt8 c0, UInt8 c1 = 0, UInt64 tag = 0)
{
    AggGouraudVertex& v = g.Vertex(i);
    v.x = x;
    v.y = y;
    v.colour[0] = c0;
    v.colour[1] = c1;
    v.extra[0] = tag;
}

}  // namespace

// Every order of three distinct rows comes out sorted, each vertex with its
// own colour and carried values.
TEST(AggSpanGouraud, SortsTheVerticesByYFromEveryOrder)
{
    const double ys[3] = {1.0, 5.5, 9.25};
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& o : orders) {
        AggSpanGouraud g(2);
        for (UInt32 i = 0; i < 3; ++i) SetVertex(g, i, 10.0 * o[i], ys[o[i]], UInt8(o[i] * 100), 7, UInt64(o[i] + 1));
        g.Prepare();
        for (UInt32 i = 0; i < 3; ++i) {
            EXPECT_EQ(g.Vertex(i).y, ys[i]);
            EXPECT_EQ(g.Vertex(i).x, 10.0 * i);
            EXPECT_EQ(g.Vertex(i).colour[0], i * 100);
            EXPECT_EQ(g.Vertex(i).extra[0], i + 1);
        }
    }
}

TEST(AggSpanGouraud, EdgesFromTheFirstVertexToTheSecond)
{
    AggSpanGouraud g(2);
    SetVertex(g, 0, 2.0, 10.0, 200, 10);  // lowest
    SetVertex(g, 1, 8.0, 0.0, 50, 250);   // top
    SetVertex(g, 2, 0.0, 4.0, 100, 0);    // middle
    g.Prepare();
    struct Want {
        double x, y, dx, inv_dy;
        Int32 v0, d0, v1, d1;
    };
    const Want want[3] = {
        {7.5, -0.5, -6.0, 1.0 / 10, 50, 150, 250, -240},  // top to lowest
        {7.5, -0.5, -8.0, 1.0 / 4, 50, 50, 250, -250},    // top to middle
        {-0.5, 3.5, 2.0, 1.0 / 6, 100, 100, 0, 10},       // middle to lowest
    };
    for (UInt32 i = 0; i < 3; ++i) {
        const AggGouraudEdge& e = g.Edge(i);
        EXPECT_DOUBLE_EQ(e.x, want[i].x) << i;
        EXPECT_DOUBLE_EQ(e.y, want[i].y) << i;
        EXPECT_DOUBLE_EQ(e.dx, want[i].dx) << i;
        EXPECT_DOUBLE_EQ(e.inv_dy, want[i].inv_dy) << i;
        EXPECT_EQ(e.value[0], want[i].v0) << i;
        EXPECT_EQ(e.delta[0], want[i].d0) << i;
        EXPECT_EQ(e.value[1], want[i].v1) << i;
        EXPECT_EQ(e.delta[1], want[i].d1) << i;
        EXPECT_EQ(e.components, 2u);
    }
    EXPECT_EQ(g.MiddleRow(), 4);
    // (x1 - x2)(y2 - y0) - (y1 - y2)(x2 - x0) = (0 - 2)(10 - 0) - (4 - 10)(2 - 8) = -56
    EXPECT_TRUE(g.Swap());
}

TEST(AggSpanGouraud, WindingAndMiddleRow)
{
    struct Case {
        double x[3], y[3];
        bool swap;
        Int32 middle;
    };
    const Case cases[] = {
        {{0, 10, 0}, {0, 5.9, 10}, false, 5},    // middle vertex to the right
        {{10, 0, 10}, {0, 5.9, 10}, true, 5},    // to the left
        {{0, 5, 10}, {0, 5, 10}, false, 5},      // on the long edge
        {{0, 4, 8}, {-3.7, -1.2, 2}, false, -1}, // truncation towards zero
    };
    for (const Case& c : cases) {
        AggSpanGouraud g(1);
        for (UInt32 i = 0; i < 3; ++i) SetVertex(g, i, c.x[i], c.y[i], 0);
        g.Prepare();
        EXPECT_EQ(g.Swap(), c.swap) << c.x[1] << "," << c.y[1];
        EXPECT_EQ(g.MiddleRow(), c.middle) << c.y[1];
    }
}

// Two vertices on one row: that edge's 1 / dy is 100000, and so for a
// difference below 0.00001.
TEST(AggSpanGouraud, FlatEdges)
{
    AggSpanGouraud g(1);
    SetVertex(g, 0, 0, 3, 0);
    SetVertex(g, 1, 5, 3, 0);
    SetVertex(g, 2, 2, 3.000005, 0);
    g.Prepare();
    for (UInt32 i = 0; i < 3; ++i) EXPECT_EQ(g.Edge(i).inv_dy, 100000.0) << i;

    AggSpanGouraud h(1);
    SetVertex(h, 0, 0, 3, 0);
    SetVertex(h, 1, 5, 3, 0);
    SetVertex(h, 2, 2, 7, 0);
    h.Prepare();
    EXPECT_EQ(h.Edge(1).inv_dy, 100000.0);
    EXPECT_DOUBLE_EQ(h.Edge(0).inv_dy, 0.25);
}

TEST(AggSpanGouraud, ComponentCounts)
{
    for (UInt32 n : {0u, 1u, 5u, 9u}) {
        AggSpanGouraud g(n);
        for (UInt32 i = 0; i < 3; ++i) {
            SetVertex(g, i, i, i, 0);
            for (UInt32 k = 0; k < 5; ++k) g.Vertex(i).colour[k] = UInt8(10 * i + k);
        }
        g.Prepare();
        const UInt32 want = n > 5 ? 5 : n;
        for (UInt32 e = 0; e < 3; ++e) {
            EXPECT_EQ(g.Edge(e).components, want);
            for (UInt32 k = 0; k < 5; ++k) EXPECT_EQ(g.Edge(e).delta[k], k < want ? (e == 0 ? 20 : 10) : 0) << n;
        }
    }
    // A vertex far off any page does not make the middle row undefined.
    AggSpanGouraud g(1);
    SetVertex(g, 0, 0, -1e300, 0);
    SetVertex(g, 1, 0, std::numeric_limits<double>::quiet_NaN(), 0);
    SetVertex(g, 2, 0, 1e300, 0);
    g.Prepare();
    (void)g.MiddleRow();
}
