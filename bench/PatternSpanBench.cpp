// Cost of the tiling-pattern cell generator: 256 rows of 512 pixels mapped
// into an 8 x 8 RGBA cell under a rotating, scaling matrix, with a whole
// period (the cell's size) and with a period of 7.3 x 6.6 cell pixels.
// AGG's bilinear RGBA filter over its repeating accessor (whole periods
// only) is the reference; items_per_second counts pixels.
#include <agg_image_accessors.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rendering_buffer.h>
#include <agg_span_image_filter_rgba.h>
#include <agg_span_interpolator_linear.h>
#include <agg_trans_affine.h>
#include <benchmark/benchmark.h>

#include <vector>

#include "PDF/Render/PDFAGG/PatternBilinearSpan.h"
#include "PDF/Render/PDFAGG/PixFmt.h"

namespace {

constexpr int kCell = 8, kRows = 256, kLen = 512;
constexpr double kM[6] = {0.31, 0.12, -0.09, 0.28, 3.7, -1.9};

std::vector<kzr::UInt8> CellPixels()
{
    std::vector<kzr::UInt8> px(kCell * kCell * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<kzr::UInt8>((i * 37) & 0x7F);
    for (size_t i = 3; i < px.size(); i += 4) px[i] = 0xC0;
    return px;
}

void BM_PatternRows(benchmark::State& state)
{
    const bool whole = state.range(0) != 0;
    std::vector<kzr::UInt8> px = CellPixels();
    kzr::PDF::RenderingBuffer rbuf(px.data(), kCell, kCell, kCell * 4);
    kzr::PDF::PixFmt pixf;
    pixf.Attach(&rbuf);
    kzr::PDF::PatternWrapAccessor acc;
    acc.cell = &pixf;
    acc.wrap_x = kzr::PDF::PeriodicWrap::Make(kCell, whole ? kCell : 7.3);
    acc.wrap_y = kzr::PDF::PeriodicWrap::Make(kCell, whole ? kCell : 6.6);
    const kzr::PDF::AggTransAffine m(kM[0], kM[1], kM[2], kM[3], kM[4], kM[5]);
    kzr::PDF::AggSpanInterpolatorLinear ip(m);
    kzr::PDF::PatternBilinearSpan gen(acc, ip);
    gen.has_alpha = true;
    std::vector<kzr::PDF::NColor> out(kLen);
    for (auto _ : state) {
        for (int y = 0; y < kRows; ++y) gen.Generate(out.data(), 0, y, kLen);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kRows) * kLen);
}
BENCHMARK(BM_PatternRows)->ArgName("whole_period")->Arg(1)->Arg(0);

void BM_AggPatternRows(benchmark::State& state)
{
    std::vector<kzr::UInt8> px = CellPixels();
    agg::rendering_buffer rbuf(px.data(), kCell, kCell, kCell * 4);
    agg::pixfmt_rgba32 pixf(rbuf);
    using Accessor = agg::image_accessor_wrap<agg::pixfmt_rgba32, agg::wrap_mode_repeat, agg::wrap_mode_repeat>;
    Accessor acc(pixf);
    agg::trans_affine m(kM[0], kM[1], kM[2], kM[3], kM[4], kM[5]);
    agg::span_interpolator_linear<> ip(m);
    agg::span_image_filter_rgba_bilinear<Accessor, agg::span_interpolator_linear<>> gen(acc, ip);
    std::vector<agg::rgba8> out(kLen);
    for (auto _ : state) {
        for (int y = 0; y < kRows; ++y) gen.generate(out.data(), 0, y, kLen);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kRows) * kLen);
}
BENCHMARK(BM_AggPatternRows);

}  // namespace
