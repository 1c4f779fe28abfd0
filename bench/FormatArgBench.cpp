// Number formatting into an inline-buffered string stream through the typed
// formatter, against snprintf into a stack buffer and std::to_string.
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Common/FormatArg.h"
#include "Common/StringStream.h"

namespace {

// The fixed seed gives the same sequence for a type on every call, so competing formatters print
// identical numbers.
template <class T>
std::vector<T> Values(std::size_t n) {
    std::mt19937_64 rng(42);
    std::vector<T> v(n);
    for (auto& x : v) {
        // Reals run from -1000 to about 1006, and dividing by 997 gives most of them long
        // fractions: a remainder of 1 becomes about -999.998997. Integers are cast straight from
        // the 64-bit random value, so signed ones come out negative as well.
        if constexpr (std::is_floating_point_v<T>)
            x = static_cast<T>(static_cast<double>(rng() % 2000000) / 997.0 - 1000.0);
        else
            x = static_cast<T>(rng());
    }
    return v;
}

void BM_FlexStringStream_Int32(benchmark::State& state) {
    const auto values = Values<int>(1024);
    // One stream serves all iterations, which keeps its construction out of the timing.
    kzr::FlexStringStream<64> s;
    std::size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index, 1024 going back to 0. It works because the count is a power of
        // two, and both must change together.
        benchmark::DoNotOptimize(kzr::FormatReplace(s, values[i++ & 1023]).data());
    }
}
BENCHMARK(BM_FlexStringStream_Int32);

void BM_FlexStringStream_UInt64(benchmark::State& state) {
    const auto values = Values<unsigned long>(1024);
    kzr::FlexStringStream<64> s;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kzr::FormatReplace(s, values[i++ & 1023]).data());
    }
}
BENCHMARK(BM_FlexStringStream_UInt64);

void BM_FlexStringStream_Double(benchmark::State& state) {
    const auto values = Values<double>(1024);
    kzr::FlexStringStream<64> s;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kzr::FormatReplace(s, values[i++ & 1023]).data());
    }
}
BENCHMARK(BM_FlexStringStream_Double);

// A typical PDF-syntax line: "12 0 obj" followed by a coordinate pair.
void BM_FlexStringStream_Mixed(benchmark::State& state) {
    const auto ints = Values<unsigned>(1024);
    const auto reals = Values<double>(1024);
    kzr::FlexStringStream<64> s;
    std::size_t i = 0;
    for (auto _ : state) {
        // Computed once per iteration because three lookups share it; 1023 - k pairs the first
        // real with the last and stays in range.
        const std::size_t k = i++ & 1023;
        // The mask keeps the object number at or below 1048575, seven digits at most.
        benchmark::DoNotOptimize(
            kzr::FormatReplace(s, ints[k] & 0xFFFFF, " 0 obj ", reals[k], " ", reals[1023 - k], " m").data());
    }
}
BENCHMARK(BM_FlexStringStream_Mixed);

void BM_Snprintf_Int32(benchmark::State& state) {
    const auto values = Values<int>(1024);
    char buf[64];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%i", values[i++ & 1023]));
        // Makes the compiler treat the buffer's contents as used; the line before consumes only
        // the returned length.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Snprintf_Int32);

void BM_Snprintf_Double(benchmark::State& state) {
    const auto values = Values<double>(1024);
    char buf[64];
    std::size_t i = 0;
    for (auto _ : state) {
        // %g rounds to six significant digits, so 1005.0123 is printed as 1005.01.
        benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%g", values[i++ & 1023]));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Snprintf_Double);

void BM_StdToString_UInt64(benchmark::State& state) {
    const auto values = Values<unsigned long>(1024);
    std::size_t i = 0;
    for (auto _ : state) {
        // Creates and destroys a string in every iteration. Values can have 20 digits, which may
        // exceed the string's inline storage and bring a heap allocation into the timing.
        benchmark::DoNotOptimize(std::to_string(values[i++ & 1023]));
    }
}
BENCHMARK(BM_StdToString_UInt64);

}  // namespace
