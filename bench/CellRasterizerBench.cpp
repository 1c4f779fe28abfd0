// Cost of the anti-aliased cell rasteriser on a page of 10,000 small random
// polygons (a fixed seed, 3 to 8 vertices, about a third of them cubic
// curves flattened to lines beforehand so that every rasteriser gets the
// same lines), each filled on its own as the page renderer fills paths:
// reset, add the lines through the clipper (clip box = the page), sort,
// sweep every row into a packed scanline. Ours (AggRasterizer with
// AggScanlineP8) against AGG's rasterizer_scanline_aa with scanline_p8, both
// with the double clipper that ours follows and with AGG's default integer
// clipper. items_per_second counts cells, "scanlines" the swept rows.
#include <benchmark/benchmark.h>

#include <agg_curves.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_scanline_p.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "PDF/Render/PDFAGG/AggRasterizer.h"
#include "PDF/Render/PDFAGG/AggScanlineP8.h"

namespace {

struct Pt
{
    double x, y;
};
using Polygon = std::vector<Pt>;

constexpr double kPageW = 2480, kPageH = 3508;  // A4 at 300 dpi

const std::vector<Polygon>& Page()
{
    static const std::vector<Polygon> page = [] {
        std::mt19937 rng(20240601);
        std::uniform_real_distribution<double> pos(-20, kPageW + 20), posy(-20, kPageH + 20), size(2, 60),
            unit(-1, 1);
        std::vector<Polygon> out;
        for (int i = 0; i < 10000; ++i) {
            const double cx = pos(rng), cy = posy(rng), r = size(rng);
            Polygon p;
            if (i % 3 == 0) {
                // A closed cubic loop, flattened once.
                agg::curve4_div c(cx, cy, cx + r * unit(rng), cy + r * 1.5, cx + r * 1.5, cy + r * unit(rng),
                                  cx + r * unit(rng) * 0.2, cy + r * unit(rng) * 0.2);
                double x, y;
                c.rewind(0);
                while (!agg::is_stop(c.vertex(&x, &y))) p.push_back({x, y});
            } else {
                const int n = 3 + int(rng() % 6);
                for (int k = 0; k < n; ++k) p.push_back({cx + r * unit(rng), cy + r * unit(rng)});
            }
            out.push_back(std::move(p));
        }
        return out;
    }();
    return page;
}

// Cells of the page as ours stores them (AGG keeps the same cells but does
// not count them in public).
uint64_t PageCells()
{
    static const uint64_t cells = [] {
        kzr::PDF::AggRasterizer ras;
        uint64_t n = 0;
        for (const Polygon& p : Page()) {
            ras.ClipBox(0, 0, kPageW, kPageH);
            ras.MoveTo(p[0].x, p[0].y);
            for (size_t i = 1; i < p.size(); ++i) ras.LineTo(p[i].x, p[i].y);
            if (ras.RewindScanlines()) n += ras.Cells().TotalCells();
        }
        return n;
    }();
    return cells;
}

template <class Sl>
uint64_t Consume(const Sl& sl)
{
    uint64_t sum = 0;
    auto it = sl.begin();
    for (unsigned n = sl.num_spans(); n; --n, ++it) sum += unsigned(it->len < 0 ? -it->len : it->len) + *it->covers;
    return sum;
}

void BM_Ours(benchmark::State& state)
{
    const std::vector<Polygon>& page = Page();
    kzr::PDF::AggRasterizer ras;
    kzr::PDF::AggScanlineP8 sl;
    uint64_t rows = 0, check = 0;
    for (auto _ : state) {
        for (const Polygon& p : page) {
            ras.ClipBox(0, 0, kPageW, kPageH);
            ras.MoveTo(p[0].x, p[0].y);
            for (size_t i = 1; i < p.size(); ++i) ras.LineTo(p[i].x, p[i].y);
            if (!ras.RewindScanlines()) continue;
            sl.Reset(ras.MinX(), ras.MaxX());
            while (ras.SweepScanline(sl)) {
                check += Consume(sl);
                ++rows;
            }
        }
    }
    benchmark::DoNotOptimize(check);
    state.SetItemsProcessed(int64_t(PageCells() * state.iterations()));
    state.counters["scanlines"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Ours)->Unit(benchmark::kMillisecond);

template <class Clip>
void AggPage(benchmark::State& state)
{
    const std::vector<Polygon>& page = Page();
    agg::rasterizer_scanline_aa<Clip> ras;
    agg::scanline_p8 sl;
    uint64_t rows = 0, check = 0;
    for (auto _ : state) {
        for (const Polygon& p : page) {
            ras.clip_box(0, 0, kPageW, kPageH);
            ras.move_to_d(p[0].x, p[0].y);
            for (size_t i = 1; i < p.size(); ++i) ras.line_to_d(p[i].x, p[i].y);
            if (!ras.rewind_scanlines()) continue;
            sl.reset(ras.min_x(), ras.max_x());
            while (ras.sweep_scanline(sl)) {
                check += Consume(sl);
                ++rows;
            }
        }
    }
    benchmark::DoNotOptimize(check);
    state.SetItemsProcessed(int64_t(PageCells() * state.iterations()));
    state.counters["scanlines"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
}

void BM_AggDoubleClipper(benchmark::State& state) { AggPage<agg::rasterizer_sl_clip_dbl>(state); }
BENCHMARK(BM_AggDoubleClipper)->Unit(benchmark::kMillisecond);

void BM_AggDefault(benchmark::State& state) { AggPage<agg::rasterizer_sl_clip_int>(state); }
BENCHMARK(BM_AggDefault)->Unit(benchmark::kMillisecond);

}  // namespace
