// A float's shapes rendered into the coverage rasteriser beside AGG's own
// pipeline from the system's AGG headers (path_storage, conv_transform,
// conv_curve, conv_stroke; rasterizer_scanline_aa and scanline_bin for
// fills) on the same random paths: lines, quadratic and cubic curves,
// filled, stroked or both, under a pushed transform, at the float raster's
// scale. Every swept row and span must be the same.
#include <gtest/gtest.h>

#include <agg_conv_curve.h>
#include <agg_conv_stroke.h>
#include <agg_conv_transform.h>
#include <agg_path_storage.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_scanline_bin.h>
#include <agg_trans_affine.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "Common/Matrix2D.h"
#include "Layout/Stream/BinaryScanline.h"
#include "Layout/Stream/BinaryShapeStorage.h"
#include "Layout/Stream/BoundingPolyFinder.h"
#include "Layout/Stream/ContentBufferSink.h"
#include "PDF/Render/PDFAGG/AggRasterizer.h"

namespace kzr::Layout {
namespace {

using ShapeRows = std::vector<std::pair<int, std::vector<std::pair<int, int>>>>;  // y, {x, length}

struct ShapesVsRandom {
    uint64_t state;
    uint32_t Next(uint32_t n) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>((state >> 33) % n);
    }
};

enum class ShapesVsSeg { Line, Quad, Cubic };

// One closed path in absolute layout units: a start point and segments,
// each with its control points and end point.
struct ShapesVsPath {
    Int32 x0 = 0, y0 = 0;
    struct Seg {
        ShapesVsSeg kind;
        Int32 pts[6];  // control points then the end point
    };
    std::vector<Seg> segs;
    bool filled = false;
    bool stroked = false;
    Int32 line_width = 0;
    Int32 join = 0;
};

// Star-shaped around a centre, vertices at falling angles (counter-clockwise
// on screen in y-down coordinates), every segment within a wedge of less
// than 180 degrees whose control points lie inside it: the outline never
// crosses itself and winds +1. AGG's sweep shifts the running cover left,
// which a negative winding would make undefined.
ShapesVsPath ShapesVsRandomPath(ShapesVsRandom& rnd) {
    ShapesVsPath p;
    const double cx = 300 + rnd.Next(900), cy = 300 + rnd.Next(900);
    const int vertices = 3 + static_cast<int>(rnd.Next(6));
    const double step = 2 * M_PI / vertices;
    auto at = [&](double angle, double radius, Int32* out) {
        out[0] = static_cast<Int32>(std::lround(cx + radius * std::cos(angle)));
        out[1] = static_cast<Int32>(std::lround(cy + radius * std::sin(angle)));
    };
    const double start = rnd.Next(628) / 100.0;
    std::vector<double> radius(vertices);
    for (double& r : radius) r = 120 + rnd.Next(200);
    Int32 first[2];
    at(start, radius[0], first);
    p.x0 = first[0];
    p.y0 = first[1];
    for (int i = 0; i < vertices; ++i) {
        const double a0 = start - step * i;
        const double a1 = start - step * (i + 1);
        ShapesVsPath::Seg seg{};
        const uint32_t pick = rnd.Next(3);
        seg.kind = pick == 0 ? ShapesVsSeg::Line : pick == 1 ? ShapesVsSeg::Quad : ShapesVsSeg::Cubic;
        const double r_end = radius[(i + 1) % vertices];
        const double r_ctl = 100 + rnd.Next(260);
        if (seg.kind == ShapesVsSeg::Line) {
            at(a1, r_end, seg.pts);
        } else if (seg.kind == ShapesVsSeg::Quad) {
            at(a0 + (a1 - a0) * 0.5, r_ctl, seg.pts);
            at(a1, r_end, seg.pts + 2);
        } else {
            at(a0 + (a1 - a0) * 0.3, r_ctl, seg.pts);
            at(a0 + (a1 - a0) * 0.7, 100 + rnd.Next(260), seg.pts + 2);
            at(a1, r_end, seg.pts + 4);
        }
        p.segs.push_back(seg);
    }
    const uint32_t style = rnd.Next(3);
    p.filled = style != 1;
    p.stroked = style != 0;
    p.line_width = 10 + static_cast<Int32>(rnd.Next(150));
    p.join = static_cast<Int32>(rnd.Next(4));
    return p;
}

int ShapesVsEndIndex(const ShapesVsPath::Seg& s) {
    return s.kind == ShapesVsSeg::Line ? 0 : s.kind == ShapesVsSeg::Quad ? 2 : 4;
}

// Into the finder through its handler operations, moves relative to the pen.
void ShapesVsFeedFinder(const std::vector<ShapesVsPath>& paths, BoundingPolyFinder& finder) {
    Int32 pen_x = 0, pen_y = 0;
    for (const ShapesVsPath& p : paths) {
        finder.SetFillColor(p.filled ? 0xFF000000u : 0x00FFFFFFu);
        finder.SetStrokeColor(p.stroked ? 0x80000000u : 0);
        finder.SetLineWidth(p.line_width);
        finder.SetLineJoin(p.join);
        finder.MoveTo(p.x0 - pen_x, p.y0 - pen_y);
        pen_x = p.x0;
        pen_y = p.y0;
        for (const ShapesVsPath::Seg& s : p.segs) {
            const int e = ShapesVsEndIndex(s);
            if (s.kind == ShapesVsSeg::Line) {
                finder.LineTo(s.pts[0] - pen_x, s.pts[1] - pen_y);
            } else if (s.kind == ShapesVsSeg::Quad) {
                finder.QuadTo(QuadSegment{s.pts[0] - pen_x, s.pts[1] - pen_y, s.pts[2] - pen_x, s.pts[3] - pen_y});
            } else {
                finder.CurveTo(CurveSegment{s.pts[0] - pen_x, s.pts[1] - pen_y, s.pts[2] - pen_x, s.pts[3] - pen_y,
                                            s.pts[4] - pen_x, s.pts[5] - pen_y});
            }
            pen_x = s.pts[e];
            pen_y = s.pts[e + 1];
        }
        finder.ClosePath();
    }
}

// The same paths through AGG's vertex pipeline: mapped by the pushed
// matrix, then moved by the origin and scaled, flattened, stroked with butt
// caps and miter joins. The vertices, as the rasteriser is fed them.
using ShapesVsVertices = std::vector<std::pair<unsigned, std::pair<double, double>>>;

template <class Source>
void ShapesVsDrain(Source& source, ShapesVsVertices& out) {
    source.rewind(0);
    double x = 0, y = 0;
    for (unsigned cmd = source.vertex(&x, &y); !agg::is_stop(cmd); cmd = source.vertex(&x, &y))
        out.push_back({cmd, {x, y}});
}

ShapesVsVertices ShapesVsAggVertices(const std::vector<ShapesVsPath>& paths, const Common::Matrix2D& m, Int32 ox,
                                     Int32 oy, double scale) {
    ShapesVsVertices out;
    for (const ShapesVsPath& p : paths) {
        if (!p.filled && !p.stroked) continue;
        agg::path_storage path;
        path.move_to(p.x0, p.y0);
        for (const ShapesVsPath::Seg& s : p.segs) {
            if (s.kind == ShapesVsSeg::Line)
                path.line_to(s.pts[0], s.pts[1]);
            else if (s.kind == ShapesVsSeg::Quad)
                path.curve3(s.pts[0], s.pts[1], s.pts[2], s.pts[3]);
            else
                path.curve4(s.pts[0], s.pts[1], s.pts[2], s.pts[3], s.pts[4], s.pts[5]);
        }
        path.end_poly(agg::path_flags_close);
        agg::trans_affine pushed(m.a, m.b, m.c, m.d, m.h, m.v);
        agg::conv_transform<agg::path_storage> mapped(path, pushed);
        agg::trans_affine place = agg::trans_affine_translation(ox, oy) * agg::trans_affine_scaling(scale);
        agg::conv_transform<agg::conv_transform<agg::path_storage>> placed(mapped, place);
        agg::conv_curve<decltype(placed)> curves(placed);
        if (p.filled) ShapesVsDrain(curves, out);
        if (p.stroked) {
            agg::conv_stroke<decltype(curves)> stroke(curves);
            stroke.width(scale * p.line_width);
            stroke.line_cap(agg::butt_cap);
            stroke.line_join(agg::miter_join);
            stroke.miter_limit(p.join == 2 ? 10.0 : 4.0);
            ShapesVsDrain(stroke, out);
        }
    }
    return out;
}

ShapeRows ShapesVsSweepOurs(PDF::AggRasterizer& ras) {
    ShapeRows rows;
    if (!ras.RewindScanlines()) return rows;
    BinaryScanline sl;
    while (SweepRasterRow(ras, sl)) {
        std::vector<std::pair<int, int>> spans;
        for (const CoverageSpan& s : sl) spans.push_back({s.x, static_cast<int>(s.Count())});
        rows.push_back({sl.GetY(), spans});
    }
    return rows;
}

template <class Ras>
ShapeRows ShapesVsSweepAgg(Ras& ras) {
    ShapeRows rows;
    if (!ras.rewind_scanlines()) return rows;
    agg::scanline_bin sl;
    sl.reset(ras.min_x(), ras.max_x());
    while (ras.sweep_scanline(sl)) {
        std::vector<std::pair<int, int>> spans;
        auto span = sl.begin();
        for (unsigned n = sl.num_spans(); n > 0; --n, ++span) spans.push_back({span->x, std::abs(span->len)});
        rows.push_back({sl.y(), spans});
    }
    return rows;
}

TEST(RenderShapesVsAgg, RandomPathsSweepAsAggsRasteriser) {
    ShapesVsRandom rnd{0x5eed2026u};
    const double scale = 0.1;  // the float raster's
    int rows_compared = 0;
    int stroked = 0;
    int agg_rounds = 0;
    int total_paths = 0;
    for (int round = 0; round < 600; ++round) {
        std::vector<ShapesVsPath> paths;
        const uint32_t count = 1 + rnd.Next(3);
        for (uint32_t i = 0; i < count; ++i) paths.push_back(ShapesVsRandomPath(rnd));
        // A third of the rounds fill only, so that AGG's rasteriser sees them.
        if (round % 3 == 0)
            for (ShapesVsPath& p : paths) p.filled = true, p.stroked = false;
        total_paths += static_cast<int>(paths.size());
        // Every other round under a pushed turn and scale about the origin.
        Common::Matrix2D m;
        if (round % 2 == 1) {
            const double t = rnd.Next(360) * M_PI / 180.0;
            const double k = 0.5 + rnd.Next(100) / 100.0;
            m = Common::Matrix2D(k * std::cos(t), k * std::sin(t), -k * std::sin(t), k * std::cos(t),
                                 600 + rnd.Next(400), 600 + rnd.Next(400));
        }
        const Int32 ox = static_cast<Int32>(rnd.Next(3000)) - 500;
        const Int32 oy = static_cast<Int32>(rnd.Next(3000)) - 500;

        BoundingPolyFinder finder;
        if (round % 2 == 1) finder.PushTransform(StringRef(), m);
        ShapesVsFeedFinder(paths, finder);
        PDF::AggRasterizer ours;
        const LayoutRect rect = finder.RenderShapesToRaster(ours, ox, oy, scale, scale);

        // AGG's vertices into our rasteriser: the finder's paths, curves and
        // strokes against AGG's converters.
        const ShapesVsVertices vertices = ShapesVsAggVertices(paths, m, ox, oy, scale);
        PDF::AggRasterizer from_agg;
        for (const auto& v : vertices) RasterAddVertex(from_agg, v.first, v.second.first, v.second.second);
        const ShapeRows a = ShapesVsSweepOurs(ours);
        const ShapeRows b = ShapesVsSweepOurs(from_agg);
        ASSERT_EQ(b.size(), a.size()) << "round " << round;
        for (size_t i = 0; i < a.size(); ++i) {
            ASSERT_EQ(b[i].first, a[i].first) << "round " << round << " row " << i;
            ASSERT_EQ(b[i].second, a[i].second) << "round " << round << " row y " << a[i].first;
        }
        // Filled outlines wind +1 everywhere: AGG's own rasteriser as well.
        // (A stroke's outline pairs a contour with a reversed one, whose
        // negative running cover AGG's sweep shifts left, which is undefined.)
        const bool fills_only =
            std::none_of(paths.begin(), paths.end(), [](const ShapesVsPath& p) { return p.stroked; });
        if (fills_only) {
            agg::rasterizer_scanline_aa<> theirs;
            for (const auto& v : vertices) theirs.add_vertex(v.second.first, v.second.second, v.first);
            ASSERT_EQ(ShapesVsSweepAgg(theirs), a) << "round " << round;
            ++agg_rounds;
        }
        // The rectangle holds every start and line end (mapped, moved by the
        // origin) and reaches no further than they and the covered pixels
        // do (one unit of rounding allowed).
        double lo_x = 1e300, lo_y = 1e300, hi_x = -1e300, hi_y = -1e300;
        auto take = [&](double x, double y) {
            m.Mult(x, y);
            lo_x = std::min(lo_x, x + ox), hi_x = std::max(hi_x, x + ox);
            lo_y = std::min(lo_y, y + oy), hi_y = std::max(hi_y, y + oy);
        };
        for (const ShapesVsPath& p : paths) {
            take(p.x0, p.y0);
            for (const ShapesVsPath::Seg& sg : p.segs)
                if (sg.kind == ShapesVsSeg::Line) take(sg.pts[0], sg.pts[1]);
        }
        EXPECT_LE(rect.x, lo_x + 1) << "round " << round;
        EXPECT_LE(rect.y, lo_y + 1) << "round " << round;
        EXPECT_GE(Int64{rect.x} + rect.width, hi_x - 1) << "round " << round;
        EXPECT_GE(Int64{rect.y} + rect.height, hi_y - 1) << "round " << round;
        if (!a.empty()) {
            int px0 = a.front().second.front().first, px1 = px0;
            for (const auto& row : a) {
                px0 = std::min(px0, row.second.front().first);
                px1 = std::max(px1, row.second.back().first + row.second.back().second);
            }
            const double reach_x0 = std::min(lo_x, px0 * 10.0), reach_x1 = std::max(hi_x, px1 * 10.0);
            const double reach_y0 = std::min(lo_y, a.front().first * 10.0);
            const double reach_y1 = std::max(hi_y, (a.back().first + 1) * 10.0);
            EXPECT_GE(rect.x, reach_x0 - 1) << "round " << round;
            EXPECT_GE(rect.y, reach_y0 - 1) << "round " << round;
            EXPECT_LE(Int64{rect.x} + rect.width, reach_x1 + 1) << "round " << round;
            EXPECT_LE(Int64{rect.y} + rect.height, reach_y1 + 1) << "round " << round;
        }
        rows_compared += static_cast<int>(a.size());
        for (const ShapesVsPath& p : paths) stroked += p.stroked ? 1 : 0;
    }
    EXPECT_GT(rows_compared, 20000);
    EXPECT_GT(stroked, 300);
    EXPECT_GT(agg_rounds, 200);
}

// The rectangle in the plain cases: nothing drawn, a shape that is neither
// filled nor stroked, a rectangle (its own rectangle), a path of curves only
// (what its cells surely cover), and a finder that replays its own elements.
TEST(RenderShapesToRaster, RectangleOfWhatWasDrawn) {
    {
        BoundingPolyFinder empty;
        PDF::AggRasterizer ras;
        const LayoutRect r = empty.RenderShapesToRaster(ras, 70, -30, 0.1, 0.1);
        EXPECT_EQ((std::vector<Int32>{70, -30, 0, 0}), (std::vector<Int32>{r.x, r.y, r.width, r.height}));
        EXPECT_EQ(1u, empty.Shapes().size());
    }
    {
        // Unpainted outlines still say where the float is; nothing is swept.
        BoundingPolyFinder hidden;
        hidden.MoveTo(100, 200);
        hidden.LineTo(300, 0);
        hidden.LineTo(0, 150);
        hidden.ClosePath();
        PDF::AggRasterizer ras;
        const LayoutRect r = hidden.RenderShapesToRaster(ras, 1000, 2000, 0.1, 0.1);
        EXPECT_EQ((std::vector<Int32>{1100, 2200, 300, 150}), (std::vector<Int32>{r.x, r.y, r.width, r.height}));
        EXPECT_FALSE(ras.RewindScanlines());
    }
    {
        BoundingPolyFinder box;
        box.SetFillColor(0xFF000000u);
        box.Rect(100, 100, 400, 250);
        PDF::AggRasterizer ras;
        const LayoutRect r = box.RenderShapesToRaster(ras, 0, 0, 0.1, 0.1);
        EXPECT_EQ((std::vector<Int32>{100, 100, 400, 250}), (std::vector<Int32>{r.x, r.y, r.width, r.height}));
        ASSERT_TRUE(ras.RewindScanlines());
        BinaryScanline sl;
        int rows = 0;
        while (SweepRasterRow(ras, sl)) {
            ASSERT_EQ(1u, sl.NumSpans());
            EXPECT_EQ(10, sl.begin()->x);
            EXPECT_EQ(40, sl.begin()->Count());
            ++rows;
        }
        EXPECT_EQ(25, rows);
    }
    {
        // A circle of four cubic pieces about (500, 500), radius 300: its
        // shape rectangle is the start point (800, 500) only; the cells
        // (pixels 20..80) give one pixel less on each side.
        const Int32 k = 166;  // 300 * 0.5523, rounded
        BoundingPolyFinder circle;
        circle.SetFillColor(0xFF000000u);
        circle.MoveTo(800, 500);
        circle.CurveTo(CurveSegment{0, k, -300 + k, 300, -300, 300});
        circle.CurveTo(CurveSegment{-k, 0, -300, -300 + k, -300, -300});
        circle.CurveTo(CurveSegment{0, -k, 300 - k, -300, 300, -300});
        circle.CurveTo(CurveSegment{k, 0, 300, 300 - k, 300, 300});
        circle.ClosePath();
        PDF::AggRasterizer ras;
        const LayoutRect r = circle.RenderShapesToRaster(ras, 0, 0, 0.1, 0.1);
        EXPECT_EQ((std::vector<Int32>{210, 210, 590, 580}), (std::vector<Int32>{r.x, r.y, r.width, r.height}));
    }
    {
        // Recorded elements only: replayed when rendering.
        ContentBufferSink recorder;
        recorder.SetFillColor(0xFF000000u);
        recorder.MoveTo(20, 30);
        recorder.LineTo(200, 0);
        recorder.LineTo(0, 100);
        recorder.LineTo(-200, 0);
        recorder.ClosePath();
        BoundingPolyFinder replay(static_cast<const ContentBufferSink&>(recorder).SavedStream(false));
        PDF::AggRasterizer ras;
        const LayoutRect r = replay.RenderShapesToRaster(ras, 0, 0, 0.1, 0.1);
        EXPECT_EQ((std::vector<Int32>{20, 30, 200, 100}), (std::vector<Int32>{r.x, r.y, r.width, r.height}));
        EXPECT_EQ(2u, replay.Shapes().size());
        EXPECT_TRUE(ras.RewindScanlines());
    }
}

}  // namespace
}  // namespace kzr::Layout
