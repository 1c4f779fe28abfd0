// The vertex sequence of the stroke and dash generators: coincident points
// merged, closing, and line ends shortened by whole and partial segments.
#include "PDF/Render/PDFAGG/AggVertexSequence.h"

#include <agg_shorten_path.h>
#include <agg_vertex_sequence.h>
#include <gtest/gtest.h>

#include <random>

#include <vector>

namespace kzr { namespace PDF { namespace AggVertexSequenceTests {

namespace {

AggVertexSequence Path(const std::vector<std::pair<double, double>>& points, bool closed = false)
{
    AggVertexSequence seq;
    for (const auto& p : points) seq.Add(AggVertexDist{p.first, p.second, 0});
    seq.Close(closed);
    return seq;
}

}  // namespace

TEST(AggVertexSequence, CoincidentPointsMerge)
{
    const AggVertexSequence three = Path({{4, 5}, {4, 5}, {4, 5}});
    ASSERT_EQ(three.Size(), 1u);
    EXPECT_EQ(three[0].x, 4);

    // Within 1e-8 counts as the same place; the distance is measured.
    const AggVertexSequence near = Path({{0, 0}, {1e-9, 0}, {3, 4}});
    ASSERT_EQ(near.Size(), 2u);
    EXPECT_EQ(near[0].dist, 5);

    // Closed: a last point on top of the first goes, and the closing
    // segment is measured.
    const AggVertexSequence ring = Path({{0, 0}, {3, 0}, {3, 4}, {0, 0}}, true);
    ASSERT_EQ(ring.Size(), 3u);
    EXPECT_EQ(ring[0].dist, 3);
    EXPECT_EQ(ring[1].dist, 4);
    EXPECT_EQ(ring[2].dist, 5);
}

TEST(AggVertexSequence, ShortenCutsFromTheEnd)
{
    AggVertexSequence by4 = Path({{0, 0}, {10, 0}});
    by4.Shorten(4, false);
    ASSERT_EQ(by4.Size(), 2u);
    EXPECT_EQ(by4[1].x, 6);
    EXPECT_EQ(by4[0].dist, 6);

    AggVertexSequence whole = Path({{0, 0}, {10, 0}});
    whole.Shorten(10, false);
    EXPECT_EQ(whole.Size(), 1u);

    // Segments 10 and 5 by 7: the last vertex goes, the first segment keeps 8.
    AggVertexSequence two = Path({{0, 0}, {10, 0}, {10, 5}});
    two.Shorten(7, false);
    ASSERT_EQ(two.Size(), 2u);
    EXPECT_EQ(two[1].x, 8);
    EXPECT_EQ(two[1].y, 0);
    EXPECT_EQ(two[0].dist, 8);

    // Nothing for a length not above 0 or a single vertex.
    AggVertexSequence same = Path({{0, 0}, {10, 0}});
    same.Shorten(0, false);
    same.Shorten(-3, false);
    EXPECT_EQ(same[1].x, 10);
    AggVertexSequence one = Path({{1, 1}});
    one.Shorten(5, false);
    EXPECT_EQ(one.Size(), 1u);
}

// Random sub-paths with repeated points, closed or open, shortened by
// random lengths: the vertices and distances of AGG's sequence and
// shorten_path (whose merge distance is smaller, which no point here comes
// near).
TEST(AggVertexSequence, AsAGGsSequenceAndShortenPath)
{
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> coord(-50, 50);
    std::uniform_real_distribution<double> cut(0, 120);
    for (int round = 0; round < 300; ++round) {
        const bool closed = round % 2 == 1;
        AggVertexSequence ours;
        agg::vertex_sequence<agg::vertex_dist, 6> ref;
        const int n = 1 + int(rng() % 9);
        double x = 0, y = 0;
        for (int i = 0; i < n; ++i) {
            if (i == 0 || rng() % 4 != 0) {
                x = coord(rng);
                y = coord(rng);
            }
            ours.Add(AggVertexDist{x, y, 0});
            ref.add(agg::vertex_dist(x, y));
        }
        ours.Close(closed);
        ref.close(closed);
        const double s = cut(rng);
        ours.Shorten(s, closed);
        agg::shorten_path(ref, s, closed ? 1u : 0u);
        ASSERT_EQ(ours.Size(), ref.size()) << round;
        for (size_t i = 0; i < ours.Size(); ++i) {
            EXPECT_EQ(ours[i].x, ref[unsigned(i)].x) << round;
            EXPECT_EQ(ours[i].y, ref[unsigned(i)].y) << round;
            if (ours[i].dist < 1e8) EXPECT_EQ(ours[i].dist, ref[unsigned(i)].dist) << round;
        }
    }
}

}}}  // namespace kzr::PDF::AggVertexSequenceTests
