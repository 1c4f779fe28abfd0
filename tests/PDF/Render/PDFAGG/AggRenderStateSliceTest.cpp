// The slice walk of the render state: which pixels a slice paints, with the
// outline's coverage, and how shared edges and outline edges are treated.
#include "PDF/Render/PDFAGG/AggRenderState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

using namespace kzr;
using namespace kzr::PDF;

namespace {

using Quad = AggRenderState::Quad;
// (y, x) -> cover, one entry per painted pixel.
using Painted = std::map<std::pair<int, int>, int>;

Quad SliceRect(double x1, double y1, double x2, double y2) { return {{x1, x2, x2, x1}, {y1, y1, y2, y2}}; }

// Every pixel one slice paints; a pixel painted twice by it fails.
Painted SweepAll(AggRenderState& st, const Quad& slice, const int32_t kinds[4])
{
    Painted out;
    st.SetSliceQuad(slice, kinds);
    if (!st.RewindAll()) return out;
    AggScanlineP8 row;
    row.reset(st.X1(), st.X2());
    int last_y = INT32_MIN;
    while (st.SweepSlice(row)) {
        EXPECT_GT(row.y(), last_y);
        last_y = row.y();
        unsigned n = row.num_spans();
        for (auto span = row.begin(); n; --n, ++span) {
            const int len = span->len < 0 ? -span->len : span->len;
            for (int i = 0; i < len; ++i) {
                const int cover = span->len < 0 ? span->covers[0] : span->covers[i];
                EXPECT_TRUE(out.emplace(std::make_pair(row.y(), span->x + i), cover).second);
            }
        }
    }
    return out;
}

const int32_t kPlain[4] = {8, 8, 8, 8};

}  // namespace

TEST(AggRenderStateSlice, SharedEdgePaintedOnceByTheSecondSlice)
{
    struct Case {
        const char* what;
        double seam;  // y of the shared edge
    };
    const Case cases[] = {{"seam mid-pixel", 10.5}, {"seam on a pixel edge", 10.0}, {"seam near an edge", 9.9}};
    for (const Case& c : cases) {
        AggRenderState st;
        st.SetClipBox(0, 0, 20, 20);
        st.SetClipQuad(SliceRect(2, 2, 18, 18));
        const int32_t first_kinds[4] = {4, 4, AggRenderState::kEdgeExcluded, 4};  // bottom is the seam
        const int32_t second_kinds[4] = {8, 4, 4, 4};
        const Painted a = SweepAll(st, SliceRect(2, 2, 18, c.seam), first_kinds);
        const Painted b = SweepAll(st, SliceRect(2, c.seam, 18, 18), second_kinds);
        const int seam_row = int(std::floor(c.seam));
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                const bool in_image = x >= 2 && x < 18 && y >= 2 && y < 18;
                const auto key = std::make_pair(y, x);
                const int count = int(a.count(key) + b.count(key));
                EXPECT_EQ(count, in_image ? 1 : 0) << c.what << " (" << x << ", " << y << ")";
                if (in_image && y == seam_row) EXPECT_EQ(b.count(key), 1u) << c.what << " x " << x;
                if (count) EXPECT_EQ((a.count(key) ? a : b).at(key), 255) << c.what;
            }
    }
}

TEST(AggRenderStateSlice, OutlineEdgeSnapsOntoTheIntegerBox)
{
    // Double box x from 1.5: integer x1 = 1, the outline covers half of
    // pixel 1. A slice from x = 2 reaches pixel 1 only when its left edge is
    // an outline edge of an (almost) axis-aligned slice.
    struct Case {
        const char* what;
        int32_t left_kind;
        double skew;  // x offset of the bottom-left corner
        int first_x;
        int first_cover;
    };
    const Case cases[] = {
        {"outline edge", 4, 0, 1, 128},
        {"plain edge", 8, 0, 2, 255},
        {"almost axis-aligned outline edge", 4, 1e-6, 1, 128},
        {"skewed outline edge", 4, 1e-3, 2, 255},
    };
    for (const Case& c : cases) {
        AggRenderState st;
        st.SetClipBox(1.5, 0, 20, 20);
        ASSERT_EQ(st.X1(), 1);
        st.SetClipQuad(SliceRect(0, 0, 20, 20));
        const int32_t kinds[4] = {8, 8, 8, c.left_kind};
        Quad q = SliceRect(2, 4, 10, 8);
        q.x[3] += c.skew;
        const Painted p = SweepAll(st, q, kinds);
        for (int y = 4; y < 8; ++y) {
            const auto first = p.lower_bound(std::make_pair(y, INT32_MIN));
            ASSERT_NE(first, p.end()) << c.what;
            EXPECT_EQ(first->first.first, y) << c.what;
            EXPECT_EQ(first->first.second, c.first_x) << c.what << " y " << y;
            EXPECT_EQ(first->second, c.first_cover) << c.what << " y " << y;
        }
    }
}

TEST(AggRenderStateSlice, CounterClockwiseGivesTheSameRows)
{
    // A rotated parallelogram with one excluded edge; reversed, edge j of
    // the clockwise order is edge 3 - j.
    const Quad cw = {{5.2, 14.7, 12.1, 2.6}, {1.3, 5.9, 15.4, 10.8}};
    const Quad ccw = {{cw.x[0], cw.x[3], cw.x[2], cw.x[1]}, {cw.y[0], cw.y[3], cw.y[2], cw.y[1]}};
    const int32_t cw_kinds[4] = {AggRenderState::kEdgeExcluded, 8, 4, 8};
    const int32_t ccw_kinds[4] = {cw_kinds[3], cw_kinds[2], cw_kinds[1], cw_kinds[0]};
    AggRenderState st;
    st.SetClipBox(0, 0, 20, 20);
    st.SetClipQuad(SliceRect(0.5, 0.5, 19.5, 19.5));
    const Painted a = SweepAll(st, cw, cw_kinds);
    const Painted b = SweepAll(st, ccw, ccw_kinds);
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    // The excluded edge takes pixels away.
    EXPECT_LT(a.size(), SweepAll(st, cw, kPlain).size());
}

TEST(AggRenderStateSlice, DegenerateSliceGivesNoRows)
{
    const struct {
        const char* what;
        Quad q;
    } cases[] = {
        {"corners coincide", {{5, 5, 5, 5}, {5, 5, 5, 5}}},
        {"a line", {{2, 9, 9, 2}, {3, 3, 3, 3}}},
    };
    for (const auto& c : cases) {
        AggRenderState st;
        st.SetClipBox(0, 0, 20, 20);
        st.SetClipQuad(SliceRect(0, 0, 20, 20));
        const int32_t kinds[4] = {2, 2, 2, 2};
        st.SetSliceQuad(c.q, kinds);
        EXPECT_FALSE(st.RewindAll()) << c.what;
        AggScanlineP8 row;
        row.reset(st.X1(), st.X2());
        EXPECT_FALSE(st.SweepSlice(row)) << c.what;
        EXPECT_EQ(st.BandRow().num_spans(), 0u) << c.what;
    }
}

TEST(AggRenderStateSlice, RowsOutsideTheOutlineAreSkipped)
{
    AggRenderState st;
    st.SetClipBox(0, 0, 20, 20);
    st.SetClipQuad(SliceRect(3, 5, 17, 9.5));  // rows 5 .. 9
    const Painted p = SweepAll(st, SliceRect(4, 1, 12, 16), kPlain);
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.begin()->first.first, 5);
    EXPECT_EQ(p.rbegin()->first.first, 9);
    // Row 9 holds the outline's half cover.
    EXPECT_EQ(p.at({9, 6}), 128);
    EXPECT_EQ(p.at({5, 6}), 255);
    EXPECT_EQ(p.size(), 5u * 8u);
}
