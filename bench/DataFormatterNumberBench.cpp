// The number layouts' costly corners: the fraction search with the largest
// denominators (its runs of same-side steps are taken at once, so nine and
// eighteen digits cost about what three do, where one mediant per step
// would take up to M steps), and the fixed and digit texts at the ends of
// the double range.
#include <string>
#include <utility>

#include <benchmark/benchmark.h>

#include "Common/DataFormatter.h"
#include "Common/DoubleToText.h"
#include "Common/Types.h"

namespace {

using kzr::Int64;
using kzr::Common::DataFormatter;

// x just above 0.5 / M: the longest run, M steps one mediant at a time.
void NumberBenchBestFractionNearZero(benchmark::State& state) {
    const Int64 digits = state.range(0);
    Int64 m = 1;
    for (Int64 i = 0; i < digits; ++i) m *= 10;
    m -= 1;
    const double x = 0.5 / static_cast<double>(m) * 1.2;
    for (auto _ : state) benchmark::DoNotOptimize(DataFormatter::BestFraction(m, x));
}
BENCHMARK(NumberBenchBestFractionNearZero)->Arg(3)->Arg(9)->Arg(15)->Arg(18);

void NumberBenchBestFractionIrrational(benchmark::State& state) {
    const Int64 digits = state.range(0);
    Int64 m = 1;
    for (Int64 i = 0; i < digits; ++i) m *= 10;
    m -= 1;
    for (auto _ : state) benchmark::DoNotOptimize(DataFormatter::BestFraction(m, 0.7071067811865476));
}
BENCHMARK(NumberBenchBestFractionIrrational)->Arg(3)->Arg(9)->Arg(15)->Arg(18);

void NumberBenchDoubleToTextHuge(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(kzr::Common::DoubleToText(-1, 1.7976931348623157e308));
}
BENCHMARK(NumberBenchDoubleToTextHuge);

void NumberBenchFormatDecimalParts(benchmark::State& state) {
    DataFormatter formatter;
    for (auto _ : state) benchmark::DoNotOptimize(formatter.FormatDecimalParts("-1234567.891", 2, "#,##0", "00"));
}
BENCHMARK(NumberBenchFormatDecimalParts);

void NumberBenchFormatFixedMostDecimals(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(DataFormatter::FormatFixed(340, -1e308));
}
BENCHMARK(NumberBenchFormatFixedMostDecimals);

}  // namespace
