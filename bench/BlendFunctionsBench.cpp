// Cost of the pixel blend functions on wide pixels (spot planes): a row of
// 4096 pixels of n channels and alpha blended into another, for n = 15 (the
// channel loop) and n = 16 and 32 (16 channels per vector step), in Normal,
// multiply, screen and difference. bytes_per_second counts the colour bytes
// of the destination.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "PDF/Render/PDFAGG/BlendFunctions.h"

namespace {

constexpr kzr::UInt32 kPixels = 4096;

void BM_BlendWidePixels(benchmark::State& state) {
    const auto code = static_cast<kzr::UInt8>(state.range(0));
    const auto n = static_cast<kzr::UInt32>(state.range(1));
    const kzr::PDF::BlendFunction fn = kzr::PDF::GetBlendRowFunction(code, n);
    std::vector<kzr::UInt8> dst((n + 1) * kPixels), src((n + 1) * kPixels);
    std::mt19937 rng(11);
    for (kzr::UInt32 p = 0; p < kPixels; ++p) {
        const kzr::UInt8 da = static_cast<kzr::UInt8>(rng() | 1), sa = static_cast<kzr::UInt8>(rng() | 1);
        for (kzr::UInt32 k = 0; k < n; ++k) {
            dst[p * (n + 1) + k] = static_cast<kzr::UInt8>(rng() % (da + 1u));
            src[p * (n + 1) + k] = static_cast<kzr::UInt8>(rng() % (sa + 1u));
        }
        dst[p * (n + 1) + n] = da;
        src[p * (n + 1) + n] = sa;
    }
    const std::vector<kzr::UInt8> start(dst);
    for (auto _ : state) {
        state.PauseTiming();
        dst = start;
        state.ResumeTiming();
        for (kzr::UInt32 p = 0; p < kPixels; ++p) fn(dst.data() + p * (n + 1), src.data() + p * (n + 1), n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPixels * n);
}

BENCHMARK(BM_BlendWidePixels)
    ->ArgsProduct({{kzr::PDF::e_blend_separation_normal, kzr::PDF::e_blend_multiply, kzr::PDF::e_blend_screen,
                    kzr::PDF::e_blend_difference},
                   {15, 16, 32}})
    ->ArgNames({"code", "n"});

}  // namespace
