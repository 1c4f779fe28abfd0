// Cost of the Gouraud span generator: the rows of one triangle about 500
// pixels across, each row as one run from the triangle's left to its right
// (the anti-aliased coverage of a filled triangle asks for about that), with
// four components (three colour channels and alpha) and with five. AGG's
// span_gouraud_rgba on the same rows is the reference; items_per_second
// counts pixels.
#include <agg_color_rgba.h>
#include <agg_span_gouraud_rgba.h>
#include <benchmark/benchmark.h>

#include <vector>

#include "PDF/Render/PDFAGG/AggSpanGouraud.h"
#include "PDF/Render/PDFAGG/NColor.h"

namespace {

constexpr double kX[3] = {12.3, 517.8, 140.6};
constexpr double kY[3] = {7.1, 260.4, 498.9};
constexpr int kRowMin = 6, kRowMax = 500, kColMin = 11, kColMax = 519;

void BM_GouraudRows(benchmark::State& state) {
    const auto components = static_cast<kzr::UInt32>(state.range(0));
    kzr::PDF::AggSpanGouraud gen(components);
    for (kzr::UInt32 i = 0; i < 3; ++i) {
        gen.Vertex(i).x = kX[i];
        gen.Vertex(i).y = kY[i];
        for (kzr::UInt32 k = 0; k < 5; ++k) gen.Vertex(i).colour[k] = static_cast<kzr::UInt8>(60 * i + 40 * k);
    }
    gen.Prepare();
    const auto len = static_cast<kzr::UInt32>(kColMax - kColMin + 1);
    std::vector<kzr::PDF::NColor> out(len);
    for (auto _ : state) {
        for (int y = kRowMin; y <= kRowMax; ++y) gen.Generate(out.data(), kColMin, y, len);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kRowMax - kRowMin + 1) * len);
}
BENCHMARK(BM_GouraudRows)->Arg(4)->Arg(5);

void BM_AggGouraudRows(benchmark::State& state) {
    agg::span_gouraud_rgba<agg::rgba8> gen(agg::rgba8(0, 40, 80, 120), agg::rgba8(60, 100, 140, 180),
                                           agg::rgba8(120, 160, 200, 240), kX[0], kY[0], kX[1], kY[1], kX[2],
                                           kY[2]);
    gen.prepare();
    const auto len = static_cast<unsigned>(kColMax - kColMin + 1);
    std::vector<agg::rgba8> out(len);
    for (auto _ : state) {
        for (int y = kRowMin; y <= kRowMax; ++y) gen.generate(out.data(), kColMin, y, len);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kRowMax - kRowMin + 1) * len);
}
BENCHMARK(BM_AggGouraudRows);

}  // namespace
