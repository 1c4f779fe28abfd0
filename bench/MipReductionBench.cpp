// Cost of the 2x2 mip-map reduction of one image slice (a 4096-pixel-wide
// slice of 64 rows, random bytes) into levels 1 to 5, for 1 to 4 components:
// with 16-byte-aligned rows (whole blocks go through the SSE2 kernels; the
// 3-byte kernel is a pixel loop), with rows one byte off and with the SIMD
// level capped to 0 (whole blocks by the same rule in a pixel loop).
// bytes_per_second counts the slice bytes read.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Common/PlatformInfo.h"
#include "PDF/Render/PDFAGG/MipReduction.h"

namespace {

constexpr kzr::UInt32 kWidth = 4096;
constexpr kzr::UInt32 kRows = 64;
constexpr kzr::UInt32 kLastLevel = 5;

kzr::UInt64 Up16(kzr::UInt64 n) { return (n + 15) / 16 * 16; }

unsigned char* Aligned(std::vector<unsigned char>& store, bool aligned) {
    const auto base = reinterpret_cast<std::uintptr_t>(store.data());
    return store.data() + ((16 - base % 16) % 16) + (aligned ? 0 : 1);
}

void BM_ReduceSliceLevels(benchmark::State& state) {
    const auto components = static_cast<kzr::UInt32>(state.range(0));
    const bool aligned = state.range(1) != 0;
    const bool simd = state.range(2) != 0;
    const kzr::UInt64 pitch = Up16(kWidth * components);
    std::vector<unsigned char> slice_store(pitch * kRows + 32);
    std::mt19937 rng(7);
    for (auto& b : slice_store) b = static_cast<unsigned char>(rng());

    std::vector<std::vector<unsigned char>> level_store;
    std::vector<kzr::UInt8*> begins, ends;
    for (kzr::UInt32 s = 1; s <= kLastLevel; ++s) {
        const kzr::UInt64 rows = (kRows + (1u << s) - 1) >> s;
        const kzr::UInt64 level_pitch = Up16(((kWidth + (1u << s) - 1) >> s) * components);
        level_store.emplace_back(rows * level_pitch + 32);
        begins.push_back(Aligned(level_store.back(), aligned));
        ends.push_back(begins.back() + rows * level_pitch);
    }
    kzr::PDF::BitmapDescription slice;
    slice.m_height = kRows;
    slice.m_width = kWidth;
    slice.m_components = components;
    slice.m_bits_per_component = 8;
    slice.m_stride = static_cast<kzr::Int64>(pitch);
    slice.mp_data = Aligned(slice_store, aligned);
    kzr::Common::SetSimdLevelLimit(simd ? -1 : 0);
    for (auto _ : state) {
        kzr::PDF::ReduceSliceLevels(slice, begins.data(), ends.data(), 1, kLastLevel);
        benchmark::ClobberMemory();
    }
    kzr::Common::SetSimdLevelLimit(-1);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRows * kWidth * components);
}

BENCHMARK(BM_ReduceSliceLevels)
    ->ArgsProduct({{1, 2, 3, 4}, {1, 0}, {1, 0}})
    ->ArgNames({"components", "aligned", "simd"});

}  // namespace
