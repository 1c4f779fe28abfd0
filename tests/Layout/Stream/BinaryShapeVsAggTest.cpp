// The coverage combinations beside AGG's own binary scanline algebra
// (sbool_combine_shapes_bin over rasterizer_scanline_aa, scanline_bin and
// scanline_storage_bin from the system's AGG headers), on the same
// outlines: every row and span of every result must be the same.
#include <gtest/gtest.h>

#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_scanline.h>
#include <agg_scanline_bin.h>
#include <agg_scanline_boolean_algebra.h>
#include <agg_scanline_storage_bin.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "Layout/Stream/BinaryShapeStorage.h"
#include "PDF/Render/PDFAGG/AggRasterizer.h"

namespace kzr::Layout {
namespace {

using AggRows = std::vector<std::pair<int, std::vector<std::pair<int, int>>>>;  // y, {x, length}

struct AggVsRandom {
    uint64_t state;
    uint32_t Next(uint32_t n) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>((state >> 33) % n);
    }
    // Sixteenths of a pixel: exact in 24.8, so both rasterisers see the
    // same subpixel points whatever their rounding.
    double Coord(uint32_t range) { return Next(range * 16) / 16.0; }
};

// Outlines as vertex commands, fed to both rasterisers alike. Every
// outline winds the same way, so the winding is never negative (AGG's
// sweep shifts the running cover left, which a negative one makes undefined).
struct AggVsOutline {
    std::vector<std::pair<UInt32, std::pair<double, double>>> cmds;
    void Add(UInt32 cmd, double x, double y) { cmds.push_back({cmd, {x, y}}); }
};

AggVsOutline AggVsRandomShape(AggVsRandom& rnd) {
    AggVsOutline o;
    const uint32_t pieces = 1 + rnd.Next(3);
    for (uint32_t i = 0; i < pieces; ++i) {
        const double x = rnd.Coord(48), y = rnd.Coord(48);
        const double w = 1 + rnd.Coord(24), h = 1 + rnd.Coord(24);
        std::vector<std::pair<double, double>> pts;
        if (i == 0 || rnd.Next(2) == 0) {
            pts = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
        } else {
            pts = {{x, y}, {x + w, y + rnd.Coord(8)}, {x + rnd.Coord(static_cast<uint32_t>(w) + 1), y + h}};
        }
        // Counter-clockwise on screen (a negative shoelace sum in y-down
        // coordinates): the running cover AGG's sweep shifts left stays
        // positive.
        double twice_area = 0;
        for (size_t k = 0; k < pts.size(); ++k) {
            const auto& p = pts[k];
            const auto& q = pts[(k + 1) % pts.size()];
            twice_area += p.first * q.second - q.first * p.second;
        }
        if (twice_area > 0) std::reverse(pts.begin(), pts.end());
        for (size_t k = 0; k < pts.size(); ++k) o.Add(k == 0 ? 1 : 2, pts[k].first, pts[k].second);
        o.Add(0x4F, 0, 0);
    }
    return o;
}

void AggVsFeedOurs(const AggVsOutline& o, PDF::AggRasterizer& ras) {
    for (const auto& c : o.cmds) RasterAddVertex(ras, c.first, c.second.first, c.second.second);
}

template <class Ras>
void AggVsFeedTheirs(const AggVsOutline& o, Ras& ras) {
    for (const auto& c : o.cmds) ras.add_vertex(c.second.first, c.second.second, c.first);
}

AggRows AggVsRowsOf(const BinaryShapeStorage& s) {
    AggRows rows;
    for (UInt32 i = 0; i < s.NumRows(); ++i) {
        const auto& row = s.GetRow(i);
        std::vector<std::pair<int, int>> spans;
        for (UInt32 k = 0; k < row.span_count; ++k) {
            const CoverageSpan& sp = s.GetSpan(UInt64{row.first_span} + k);
            spans.emplace_back(sp.x, static_cast<int>(sp.Count()));
        }
        rows.emplace_back(row.y, spans);
    }
    return rows;
}

AggRows AggVsRowsOf(agg::scanline_storage_bin& s) {
    AggRows rows;
    if (!s.rewind_scanlines()) return rows;
    agg::scanline_bin sl;
    sl.reset(s.min_x(), s.max_x());
    while (s.sweep_scanline(sl)) {
        std::vector<std::pair<int, int>> spans;
        auto span = sl.begin();
        for (unsigned n = sl.num_spans(); n; --n, ++span) spans.emplace_back(span->x, std::abs(int(span->len)));
        rows.emplace_back(sl.y(), spans);
    }
    return rows;
}

TEST(BinaryShapeVsAggTest, CombinationsEqualAggsBinaryAlgebraOnRandomPairs) {
    AggVsRandom rnd{20261230};
    int nonempty = 0;
    for (int pair = 0; pair < 5000; ++pair) {
        const Int32 op = pair % 7;
        const AggVsOutline shape_a = AggVsRandomShape(rnd);
        const AggVsOutline shape_b = AggVsRandomShape(rnd);
        SCOPED_TRACE(testing::Message() << "pair " << pair << " op " << op);

        // The stored side, swept into a storage by each.
        PDF::AggRasterizer ras_b;
        AggVsFeedOurs(shape_b, ras_b);
        BinaryShapeStorage empty, ours_b;
        BinaryScanline sl1, sl2, result;
        CombineShapes(0, ras_b, empty, sl1, sl2, result, ours_b);
        agg::rasterizer_scanline_aa<> their_ras_b;
        AggVsFeedTheirs(shape_b, their_ras_b);
        agg::scanline_bin their_sl;
        agg::scanline_storage_bin their_b;
        agg::render_scanlines(their_ras_b, their_sl, their_b);
        const AggRows rows_b = AggVsRowsOf(ours_b);
        ASSERT_EQ(rows_b, AggVsRowsOf(their_b));
        ASSERT_FALSE(rows_b.empty());  // AGG's difference cannot size a row for an empty side

        // The raster side combined with it.
        PDF::AggRasterizer ras_a;
        AggVsFeedOurs(shape_a, ras_a);
        BinaryShapeStorage ours;
        CombineShapes(op, ras_a, ours_b, sl1, sl2, result, ours);

        agg::rasterizer_scanline_aa<> their_ras_a;
        AggVsFeedTheirs(shape_a, their_ras_a);
        agg::scanline_bin t1, t2, t;
        agg::scanline_storage_bin theirs;
        agg::sbool_combine_shapes_bin(static_cast<agg::sbool_op_e>(op), their_ras_a, their_b, t1, t2, t, theirs);
        const AggRows got = AggVsRowsOf(ours);
        ASSERT_EQ(got, AggVsRowsOf(theirs));
        if (!got.empty()) ++nonempty;
        if (!got.empty()) {
            ASSERT_EQ(ours.MinY(), theirs.min_y());
            ASSERT_EQ(ours.MaxY(), theirs.max_y());
            ASSERT_EQ(ours.MinX(), theirs.min_x());
            ASSERT_EQ(ours.MaxX(), theirs.max_x());
        }
    }
    // The pairs are not all trivially empty (intersections of far shapes).
    EXPECT_GT(nonempty, 4000);
}

}  // namespace
}  // namespace kzr::Layout
