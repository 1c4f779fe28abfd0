// Cost of filling glyph-sized curved outlines as text pages fill their
// glyphs: 4,000 outlines (a fixed seed) of one or two closed contours of 4 to
// 12 cubic and quadratic curves, 8 to 40 pixels high, placed over an A4 page
// at 150 dpi. Each is filled on its own: reset, the path data through the
// curve source (incremental steps) and the clipper into the cells (clip box
// = the page), sort, sweep every row into a packed scanline. A second run
// puts the page under a clip box that cuts a quarter of the outlines, and a
// third feeds the same outlines one vertex at a time through AddVertex (the
// loop the rasteriser's curve feed replaced). items_per_second counts
// outlines.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "PDF/Render/PDFAGG/AggPathSources.h"
#include "PDF/Render/PDFAGG/AggRasterizer.h"
#include "PDF/Render/PDFAGG/AggScanlineP8.h"

namespace {

using namespace kzr::PDF;

constexpr double kPageW = 1240, kPageH = 1754;  // A4 at 150 dpi

struct Outline
{
    std::vector<uint8_t> ops;
    std::vector<double> pts;
};

const std::vector<Outline>& Outlines()
{
    static const std::vector<Outline> outlines = [] {
        std::mt19937 rng(20261231);
        std::uniform_real_distribution<double> posx(0, kPageW), posy(0, kPageH), size(8, 40), unit(0, 1);
        std::vector<Outline> out;
        for (int i = 0; i < 4000; ++i) {
            Outline o;
            const double cx = posx(rng), cy = posy(rng), h = size(rng);
            const int contours = 1 + int(rng() % 2);
            for (int c = 0; c < contours; ++c) {
                // The inner contour runs the other way, as a counter does.
                const double r = h * (c == 0 ? 0.5 : 0.25), dir = c == 0 ? 1.0 : -1.0;
                const int n = 4 + int(rng() % 9);
                auto at = [&](double t, double rr) {
                    const double a = dir * t * 2 * 3.14159265358979;
                    return std::pair<double, double>(cx + rr * std::cos(a), cy + rr * std::sin(a));
                };
                auto first = at(0, r);
                o.ops.push_back(1);
                o.pts.insert(o.pts.end(), {first.first, first.second});
                for (int k = 0; k < n; ++k) {
                    const double t0 = double(k) / n, t1 = double(k + 1) / n;
                    const auto end = k + 1 == n ? first : at(t1, r * (0.8 + 0.4 * unit(rng)));
                    if (rng() % 3 == 0) {
                        const auto q = at((t0 + t1) / 2, r * 1.1);
                        o.ops.push_back(4);
                        o.pts.insert(o.pts.end(), {q.first, q.second, end.first, end.second});
                    } else {
                        const auto c1 = at(t0 + (t1 - t0) / 3, r * 1.05), c2 = at(t0 + 2 * (t1 - t0) / 3, r * 1.05);
                        o.ops.push_back(3);
                        o.pts.insert(o.pts.end(),
                                     {c1.first, c1.second, c2.first, c2.second, end.first, end.second});
                    }
                }
                o.ops.push_back(6);
            }
            out.push_back(std::move(o));
        }
        return out;
    }();
    return outlines;
}

enum Feed { e_curve_path, e_vertex_by_vertex };

void Fill(benchmark::State& state, double clip_x2, Feed feed)
{
    const std::vector<Outline>& outlines = Outlines();
    AggRasterizer ras;
    AggScanlineP8 sl;
    PathDataIterator path;
    AggCurveSource curves(path);
    int64_t rows = 0;
    for (auto _ : state) {
        for (const Outline& o : outlines) {
            ras.ClipBox(0, 0, clip_x2, kPageH);
            path.Attach(o.ops.data(), uint32_t(o.ops.size()), o.pts.data(), uint32_t(o.pts.size()));
            if (feed == e_curve_path) {
                ras.AddCurvePath(curves);
            } else {
                curves.Rewind(0);
                double x = 0, y = 0;
                unsigned cmd;
                while ((cmd = curves.Vertex(&x, &y)) != AggCmd::kStop) ras.AddVertex(cmd, x, y);
            }
            if (!ras.RewindScanlines()) continue;
            sl.Reset(ras.MinX(), ras.MaxX());
            while (ras.SweepScanline(sl)) ++rows;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(outlines.size()));
    state.counters["scanlines"] = benchmark::Counter(double(rows), benchmark::Counter::kAvgIterations);
}

void BM_GlyphOutlines(benchmark::State& state) { Fill(state, kPageW, e_curve_path); }
void BM_GlyphOutlinesClipped(benchmark::State& state) { Fill(state, kPageW * 0.75, e_curve_path); }
void BM_GlyphOutlinesVertexByVertex(benchmark::State& state) { Fill(state, kPageW, e_vertex_by_vertex); }

}  // namespace

BENCHMARK(BM_GlyphOutlines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlyphOutlinesClipped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlyphOutlinesVertexByVertex)->Unit(benchmark::kMillisecond);
