// What the inline bytes of FlexStringStream and the growth of FlexVector buy:
// short texts built without the allocator, long ones appended in amortised
// constant time, compared with the standard string and vector.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Common/FlexVector.h"
#include "Common/StringStream.h"

namespace {

const kzr::StringRef kChunks[] = {"/Font", " ", "/F12", " ", "12.5", " Tf"};

// A key of about 20 bytes, the common case of names and number texts.
template <class Stream>
void BM_ShortText(benchmark::State& state) {
    for (auto _ : state) {
        Stream s;
        for (const kzr::StringRef& chunk : kChunks) s.Write(chunk);
        benchmark::DoNotOptimize(s.GetStringRef().data());
    }
}
BENCHMARK_TEMPLATE(BM_ShortText, kzr::FlexStringStream<64>);
BENCHMARK_TEMPLATE(BM_ShortText, kzr::FlexStringStream<0>);
BENCHMARK_TEMPLATE(BM_ShortText, kzr::StdStringStream);

// Many small writes into one stream (a content stream being assembled).
template <class Stream>
void BM_LongText(benchmark::State& state) {
    const kzr::UInt32 writes = static_cast<kzr::UInt32>(state.range(0));
    for (auto _ : state) {
        Stream s;
        for (kzr::UInt32 i = 0; i < writes; ++i) s.Write(kChunks[i % 6]);
        benchmark::DoNotOptimize(s.GetStringRef().data());
    }
    state.SetItemsProcessed(state.iterations() * writes);
}
BENCHMARK_TEMPLATE(BM_LongText, kzr::FlexStringStream<128>)->Arg(1 << 10)->Arg(1 << 16);
BENCHMARK_TEMPLATE(BM_LongText, kzr::StdStringStream)->Arg(1 << 10)->Arg(1 << 16);

void BM_FlexVectorPushBack(benchmark::State& state) {
    const kzr::UInt32 n = static_cast<kzr::UInt32>(state.range(0));
    for (auto _ : state) {
        kzr::FlexVector<kzr::UInt32, 16> v;
        for (kzr::UInt32 i = 0; i < n; ++i) v.PushBack(i);
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FlexVectorPushBack)->Arg(12)->Arg(1 << 10)->Arg(1 << 16);

void BM_StdVectorPushBack(benchmark::State& state) {
    const kzr::UInt32 n = static_cast<kzr::UInt32>(state.range(0));
    for (auto _ : state) {
        std::vector<kzr::UInt32> v;
        for (kzr::UInt32 i = 0; i < n; ++i) v.push_back(i);
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StdVectorPushBack)->Arg(12)->Arg(1 << 10)->Arg(1 << 16);

}  // namespace
