// Cost of making normalised paths (done for every temporary file, cache entry
// and option file) and of looking up CSS colour names (once per colour in a
// layout template).
#include <benchmark/benchmark.h>

#include "Common/NamedColor.h"
#include "Common/NormalizedPath.h"

namespace {

void BM_NormalizeShortPath(benchmark::State& state) {
    const kzr::StringRef text("cache/fonts/./web/../Kzr-1234/face.ttf");
    for (auto _ : state) {
        kzr::NormalizedPath p(text);
        benchmark::DoNotOptimize(p.c_str());
    }
}
BENCHMARK(BM_NormalizeShortPath);

void BM_NormalizeLongPath(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < 20; ++i) text += "segment/./x/../";
    for (auto _ : state) {
        kzr::NormalizedPath p{kzr::StringRef(text)};
        benchmark::DoNotOptimize(p.c_str());
    }
}
BENCHMARK(BM_NormalizeLongPath);

void BM_LookupNamedColor(benchmark::State& state) {
    const char* names[] = {"red", "LightGoldenRodYellow", "navy", "notacolour"};
    unsigned i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(kzr::LookupNamedColor(names[i++ & 3]));
}
BENCHMARK(BM_LookupNamedColor);

}  // namespace
