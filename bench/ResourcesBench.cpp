// The built-in resources: opening the resource document over the linked
// bytes (the cross-reference table and the trailer only), the first use of a
// large CMap and of a standard font (one stream decoded and parsed), and the
// LZMA encoder that packs the streams at build time (throughput of input).
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "Common/Random.h"
#include "Filters/FilterWriter.h"
#include "Filters/LZMAEncode.h"
#include "Filters/MemoryFilter.h"
#include "PDF/Font/CMapStm.h"
#include "PDF/Font/NorvanceResources.h"
#include "PDF/Font/Type1Font.h"

namespace {

using namespace kzr;

void BM_OpenResourceDoc(benchmark::State& state) {
    for (auto _ : state) {
        PDF::FreeResourceDoc();
        PDF::LoadBuiltInResourceDoc();
        benchmark::DoNotOptimize(PDF::GetBuiltInResourceDoc());
    }
    PDF::FreeResourceDoc();
}
BENCHMARK(BM_OpenResourceDoc)->Unit(benchmark::kMicrosecond);

// Each round opens the document again, so the stream is read afresh.
void BM_FirstUseOfACMap(benchmark::State& state) {
    for (auto _ : state) {
        PDF::FreeResourceDoc();
        PDF::LoadBuiltInResourceDoc();
        benchmark::DoNotOptimize(PDF::FindBuiltInResource("UniJIS-UCS2-H"));
    }
    PDF::FreeResourceDoc();
}
BENCHMARK(BM_FirstUseOfACMap)->Unit(benchmark::kMillisecond);

void BM_FirstUseOfAStandardFont(benchmark::State& state) {
    for (auto _ : state) {
        PDF::FreeResourceDoc();
        benchmark::DoNotOptimize(PDF::GetBase14Font("Times-Roman"));
    }
    PDF::FreeResourceDoc();
}
BENCHMARK(BM_FirstUseOfAStandardFont)->Unit(benchmark::kMicrosecond);

// Text-like data: bytes from a small alphabet, as CMap programs are.
void BM_LZMAEncode(benchmark::State& state) {
    XorShiftRandom random(7);
    std::string data(1 << 20, '\0');
    for (auto& c : data) c = static_cast<char>('0' + random.Next() % 24);
    for (auto _ : state) {
        Filters::LZMAEncode encoder(std::make_unique<Filters::MemoryFilter>(0, false), static_cast<int>(state.range(0)));
        Filters::FilterWriter writer(&encoder);
        writer.WriteBuffer(data.data(), data.size());
        writer.Flush();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_LZMAEncode)->Arg(5)->Arg(9)->Unit(benchmark::kMillisecond);

}  // namespace
