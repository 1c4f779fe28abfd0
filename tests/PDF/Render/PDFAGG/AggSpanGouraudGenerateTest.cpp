// The colours of the rows: against AGG's Gouraud generator, against the
// plane through the three vertex colours, and at the vertices themselves.
#include <agg_color_rgba.h>
#include <agg_span_gouraud_rgba.h>
#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "PDF/Render/PDFAGG/AggSpanGouraud.h"
#include "PDF/Render/PDFAGG/NColor.h"

namespace gouraud_generate_test {

using namespace kzr;
using namespace kzr::PDF;

struct Tri
{
    double x[3], y[3];
    UInt8 c[3][5];
};

constexpr UInt8 kUntouched = 0xA5;

void Load(AggSpanGouraud& g, const Tri& t)
{
    for (UInt32 i = 0; i < 3; ++i) {
        g.Vertex(i).x = t.x[i];
        g.Vertex(i).y = t.y[i];
        for (UInt32 k = 0; k < 5; ++k) g.Vertex(i).colour[k] = t.c[i][k];
    }
    g.Prepare();
}

std::vector<NColor> Ours(AggSpanGouraud& g, int x, int y, uint32_t len)
{
    std::vector<NColor> out(len);
    for (NColor& c : out) std::fill(c.v, c.v + sizeof c.v, kUntouched);
    g.Generate(out.data(), x, y, len);
    return out;
}

// AGG interpolates r, g, b and a: components 0 to 3 come from one
// generator, component 4 from a second one carrying it as red.
struct AggReference
{
    agg::span_gouraud_rgba<agg::rgba8> first, second;

    explicit AggReference(const Tri& t)
    {
        agg::rgba8 a[3], b[3];
        for (int i = 0; i < 3; ++i) {
            a[i] = agg::rgba8(t.c[i][0], t.c[i][1], t.c[i][2], t.c[i][3]);
            b[i] = agg::rgba8(t.c[i][4], 0, 0, 0);
        }
        first.colors(a[0], a[1], a[2]);
        second.colors(b[0], b[1], b[2]);
        first.triangle(t.x[0], t.y[0], t.x[1], t.y[1], t.x[2], t.y[2], 0);
        second.triangle(t.x[0], t.y[0], t.x[1], t.y[1], t.x[2], t.y[2], 0);
        first.prepare();
        second.prepare();
    }

    std::vector<NColor> Row(int x, int y, uint32_t len)
    {
        std::vector<agg::rgba8> a(len), b(len);
        first.generate(a.data(), x, y, len);
        second.generate(b.data(), x, y, len);
        std::vector<NColor> out(len);
        for (uint32_t i = 0; i < len; ++i) {
            out[i][0] = a[i].r;
            out[i][1] = a[i].g;
            out[i][2] = a[i].b;
            out[i][3] = a[i].a;
            out[i][4] = b[i].r;
        }
        return out;
    }
};

struct Box
{
    int x0, y0, x1, y1;
};

// The triangle's pixels with a margin, as the anti-aliased coverage and its
// clip-box cuts reach them.
Box Around(const Tri& t, int margin)
{
    const double* xs = t.x;
    const double* ys = t.y;
    return {int(std::floor(*std::min_element(xs, xs + 3))) - margin,
            int(std::floor(*std::min_element(ys, ys + 3))) - margin,
            int(std::ceil(*std::max_element(xs, xs + 3))) + margin,
            int(std::ceil(*std::max_element(ys, ys + 3))) + margin};
}

// Compares every row of the triangle's box, whole and pixel by pixel, with
// AGG; the bytes after the components stay as they were.
void ExpectAsAgg(const Tri& t, const char* what)
{
    AggSpanGouraud g(5);
    Load(g, t);
    AggReference ref(t);
    const Box b = Around(t, 3);
    const uint32_t len = uint32_t(b.x1 - b.x0 + 1);
    int mismatches = 0;
    for (int y = b.y0; y <= b.y1 && mismatches < 5; ++y) {
        const std::vector<NColor> want = ref.Row(b.x0, y, len);
        const std::vector<NColor> got = Ours(g, b.x0, y, len);
        for (uint32_t i = 0; i < len; ++i) {
            const NColor single = Ours(g, b.x0 + int(i), y, 1)[0];
            for (UInt32 k = 0; k < 5; ++k) {
                if (got[i][k] != want[i][k] || single[k] != want[i][k]) {
                    ADD_FAILURE() << what << ": pixel (" << b.x0 + int(i) << ", " << y << ") component " << k
                                  << ": run " << int(got[i][k]) << ", alone " << int(single[k]) << ", AGG "
                                  << int(want[i][k]);
                    ++mismatches;
                }
            }
            EXPECT_EQ(got[i][5], kUntouched);
            EXPECT_EQ(got[i][32], kUntouched);
        }
    }
}

Tri Make(double x0, double y0, double x1, double y1, double x2, double y2)
{
    Tri t{{x0, x1, x2}, {y0, y1, y2}, {{0, 40, 255, 255, 3}, {250, 90, 0, 128, 200}, {17, 230, 128, 0, 99}}};
    return t;
}

TEST(AggSpanGouraudGenerate, AgreesWithAggOnShapedTriangles)
{
    struct Case
    {
        const char* what;
        Tri t;
    };
    const Case cases[] = {
        {"middle vertex right", Make(10.3, 5.2, 30.7, 14.9, 6.1, 27.6)},
        {"middle vertex left", Make(30.3, 5.2, 8.7, 14.9, 26.1, 27.6)},
        {"flat top", Make(5.3, 7.1, 28.9, 7.1, 16.2, 25.4)},
        {"flat bottom", Make(16.2, 4.4, 5.3, 22.7, 28.9, 22.7)},
        {"vertical sliver", Make(12.31, 3.2, 12.33, 19.7, 12.37, 11.3)},
        {"needle", Make(3.2, 4.1, 40.7, 6.3, 40.9, 6.35)},
        {"collinear", Make(2.3, 3.4, 12.3, 8.4, 22.3, 13.4)},
        {"rows within 0.00001", Make(3.7, 9.4, 25.1, 9.400004, 14.2, 9.400008)},
        {"one point", Make(8.3, 8.3, 8.3, 8.3, 8.3, 8.3)},
        {"inside one pixel", Make(8.1, 8.2, 8.9, 8.43, 8.4, 8.77)},
        {"large", Make(2.9, 1.3, 210.6, 93.1, 61.7, 188.2)},
    };
    for (const Case& c : cases) ExpectAsAgg(c.t, c.what);
}

TEST(AggSpanGouraudGenerate, AgreesWithAggOnRandomTriangles)
{
    std::mt19937 rng(4711);
    std::uniform_real_distribution<double> pos(1.0, 60.0);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int n = 0; n < 150; ++n) {
        Tri t;
        for (int i = 0; i < 3; ++i) {
            t.x[i] = pos(rng);
            t.y[i] = pos(rng);
            for (int k = 0; k < 5; ++k) t.c[i][k] = UInt8(byte(rng));
        }
        if (n % 5 == 0) t.y[1] = t.y[0] + 1e-6;  // a flat edge
        if (n % 7 == 0) t.x[2] = t.x[1] + 0.01;  // a thin one
        ExpectAsAgg(t, ("random " + std::to_string(n)).c_str());
    }
}

// Three vertices on pixel centres: the pixel under a vertex starting its
// row's gradient takes that vertex's colour exactly. Without the swap the
// long edge is on the left, and so the top and the bottom vertex start their
// rows; with it the middle vertex does.
TEST(AggSpanGouraudGenerate, VertexColoursAreExact)
{
    struct Case
    {
        Tri t;
        bool swap;
        int vertices[2];
    };
    const Case cases[] = {
        {Make(4.5, 2.5, 30.5, 12.5, 9.5, 40.5), false, {0, 2}},
        {Make(40.5, 2.5, 6.5, 17.5, 31.5, 40.5), true, {1, 1}},
    };
    for (const Case& c : cases) {
        AggSpanGouraud g(5);
        Load(g, c.t);
        EXPECT_EQ(g.Swap(), c.swap);
        for (int v : c.vertices) {
            const int px = int(c.t.x[v]), py = int(c.t.y[v]);
            const NColor got = Ours(g, px - 2, py, 5)[2];
            for (UInt32 k = 0; k < 5; ++k) EXPECT_EQ(got[k], c.t.c[v][k]) << "vertex " << v << " component " << k;
        }
    }
    // One colour at all three vertices: every pixel of every row has it,
    // the clamped ones before and after the gradient too.
    Tri flat = Make(3.3, 2.1, 27.8, 9.6, 11.4, 30.2);
    for (auto& c : flat.c) std::copy(flat.c[1], flat.c[1] + 5, c);
    AggSpanGouraud g(5);
    Load(g, flat);
    for (int y = 0; y < 33; ++y) {
        for (const NColor& c : Ours(g, 0, y, 32))
            for (UInt32 k = 0; k < 5; ++k) ASSERT_EQ(c[k], flat.c[1][k]) << y;
    }
}

// Inside the triangle, away from its edges, the colours lie on the plane
// through the vertex colours, sampled at the pixel centres.
TEST(AggSpanGouraudGenerate, InteriorFollowsTheColourPlane)
{
    const Tri tris[] = {Make(10.3, 5.2, 60.7, 24.9, 6.1, 57.6), Make(60.3, 5.2, 8.7, 34.9, 46.1, 57.6)};
    for (const Tri& t : tris) {
        AggSpanGouraud g(5);
        Load(g, t);
        const double det = (t.x[1] - t.x[0]) * (t.y[2] - t.y[0]) - (t.x[2] - t.x[0]) * (t.y[1] - t.y[0]);
        int worst = 0, inside = 0;
        for (int y = 0; y < 64; ++y) {
            const std::vector<NColor> row = Ours(g, 0, y, 64);
            for (int x = 0; x < 64; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                const double l1 = ((px - t.x[0]) * (t.y[2] - t.y[0]) - (t.x[2] - t.x[0]) * (py - t.y[0])) / det;
                const double l2 = ((t.x[1] - t.x[0]) * (py - t.y[0]) - (px - t.x[0]) * (t.y[1] - t.y[0])) / det;
                const double l0 = 1 - l1 - l2;
                if (std::min({l0, l1, l2}) < 0.05) continue;
                ++inside;
                for (UInt32 k = 0; k < 5; ++k) {
                    const double want = l0 * t.c[0][k] + l1 * t.c[1][k] + l2 * t.c[2][k];
                    worst = std::max(worst, int(std::ceil(std::fabs(row[size_t(x)][k] - want))));
                }
            }
        }
        EXPECT_GT(inside, 500);
        EXPECT_LE(worst, 2);
    }
}

// Hand-checked rows of one component: the rounding of the edge colours is
// to even (AGG rounds halves away from zero), a zero-width gradient takes
// the whole difference in one step, a run of no pixels writes nothing, and
// a single component leaves byte 1 alone.
TEST(AggSpanGouraudGenerate, HandRows)
{
    // Long edge (0.5, 0.5) to (0.5, 2.5), colour 0 to 1: at row 1 it is
    // half way, 0.5 rounds to 0. The third vertex (8.5, 0.5) has 255.
    Tri t{{0.5, 0.5, 8.5}, {0.5, 2.5, 0.5}, {{0}, {1}, {255}}};
    AggSpanGouraud g(1);
    Load(g, t);
    const std::vector<NColor> row = Ours(g, 0, 1, 3);
    EXPECT_EQ(row[0][0], 0);
    EXPECT_EQ(row[0][1], kUntouched);

    std::vector<NColor> none = Ours(g, 0, 1, 0);
    EXPECT_TRUE(none.empty());
    NColor keep;
    std::fill(keep.v, keep.v + sizeof keep.v, kUntouched);
    g.Generate(&keep, 0, 1, 0);
    EXPECT_EQ(keep[0], kUntouched);

    // Three vertices on one column: both edges of every row meet at one
    // 1/16-pixel x, so the width is 1 and each step the whole difference.
    // Row 2: the long edge has 0 + [200 / 4] = 50, the upper edge, sampled
    // at 2 + 1/4, has [100 * 9 / 16] = 56. Only the pixel at that x is in
    // the gradient; the pixels before and after it take 50 + 6 * 16 per
    // pixel from it, held to 0 .. 255.
    Tri column{{4.5, 4.5, 4.5}, {0.5, 8.5, 4.5}, {{0}, {200}, {100}}};
    AggSpanGouraud h(1);
    Load(h, column);
    EXPECT_FALSE(h.Swap());
    const std::vector<NColor> r = Ours(h, 0, 2, 8);
    const int want[8] = {0, 0, 0, 0, 50, 146, 242, 255};
    for (int x = 0; x < 8; ++x) EXPECT_EQ(r[size_t(x)][0], want[x]) << x;
}

// The runs of one row share its set-up, and only that row's: a row asked
// in pieces (edge run, body, the other edge, then back to the left and a
// run of one pixel) gives the bytes of the whole row, rows asked in turn
// and again give theirs, and a triangle prepared afresh forgets the last
// row of the one before, also when the same row comes next.
TEST(AggSpanGouraudGenerate, RunsOfOneRowShareItsSetUpUntilTheNextTriangle)
{
    const Tri first = Make(3.3, 2.6, 40.7, 11.2, 14.1, 37.9);
    const Tri second = Make(30.2, 4.4, 2.5, 20.8, 35.9, 33.1);
    AggSpanGouraud whole(5), pieces(5);
    Load(whole, first);
    Load(pieces, first);
    const Box box = Around(first, 2);
    const int width = box.x1 - box.x0 + 1;
    const struct { int from, len; } cuts[] = {{0, 3}, {3, 20}, {23, width - 23}, {1, 2}, {17, 1}, {0, width}};
    for (int y = box.y0; y <= box.y1; ++y) {
        const std::vector<NColor> row = Ours(whole, box.x0, y, uint32_t(width));
        for (const auto& cut : cuts) {
            const std::vector<NColor> got = Ours(pieces, box.x0 + cut.from, y, uint32_t(cut.len));
            for (int i = 0; i < cut.len; ++i)
                ASSERT_EQ(std::memcmp(got[size_t(i)].v, row[size_t(cut.from + i)].v, sizeof row[0].v), 0)
                    << "row " << y << " pixel " << cut.from + i;
        }
        // The row before, then this one again.
        const std::vector<NColor> before = Ours(pieces, box.x0, y - 1, uint32_t(width));
        const std::vector<NColor> fresh_before = Ours(whole, box.x0, y - 1, uint32_t(width));
        const std::vector<NColor> again = Ours(pieces, box.x0 + 5, y, 9);
        for (int i = 0; i < width; ++i)
            ASSERT_EQ(std::memcmp(before[size_t(i)].v, fresh_before[size_t(i)].v, sizeof before[0].v), 0) << y;
        for (int i = 0; i < 9; ++i)
            ASSERT_EQ(std::memcmp(again[size_t(i)].v, row[size_t(5 + i)].v, sizeof row[0].v), 0) << y;
    }
    const int y = 15;
    Ours(pieces, box.x0, y, uint32_t(width));
    Load(pieces, second);
    AggSpanGouraud fresh(5);
    Load(fresh, second);
    const std::vector<NColor> got = Ours(pieces, box.x0, y, uint32_t(width));
    const std::vector<NColor> want = Ours(fresh, box.x0, y, uint32_t(width));
    for (int i = 0; i < width; ++i) ASSERT_EQ(std::memcmp(got[size_t(i)].v, want[size_t(i)].v, sizeof got[0].v), 0) << i;
    EXPECT_NE(std::memcmp(got.data(), Ours(whole, box.x0, y, uint32_t(width)).data(), sizeof(NColor) * size_t(width)), 0);
}

}  // namespace gouraud_generate_test
