// The costs of the small shared services on hot paths: a document lock taken
// and released by one thread (the per-thread level look-up and the first-level
// state mutex), nested levels that never reach the state mutex, byte-set
// searches below and above the eight-byte limit, and integers as text.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "Common/IntegerText.h"
#include "Common/RecursiveSharedMutex.h"
#include "Common/StringRef.h"

namespace {

void BM_SharedLevelFirst(benchmark::State& state) {
    kzr::Common::RecursiveSharedMutex m;
    for (auto _ : state) {
        m.lock_shared();
        m.unlock_shared();
    }
}
BENCHMARK(BM_SharedLevelFirst)->ThreadRange(1, 8);

void BM_SharedLevelNested(benchmark::State& state) {
    kzr::Common::RecursiveSharedMutex m;
    m.lock_shared();
    for (auto _ : state) {
        m.lock_shared();
        m.unlock_shared();
    }
    m.unlock_shared();
}
BENCHMARK(BM_SharedLevelNested);

// The same with other mutexes held by the thread: the look-up walks them.
void BM_SharedLevelAmongHeld(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    std::unique_ptr<kzr::Common::RecursiveSharedMutex[]> held(new kzr::Common::RecursiveSharedMutex[count]);
    for (std::size_t i = 0; i < count; ++i) held[i].lock_shared();
    kzr::Common::RecursiveSharedMutex m;
    for (auto _ : state) {
        m.lock_shared();
        m.unlock_shared();
    }
    for (std::size_t i = 0; i < count; ++i) held[i].unlock_shared();
}
BENCHMARK(BM_SharedLevelAmongHeld)->Arg(1)->Arg(4)->Arg(16);

void BM_ExclusiveLevel(benchmark::State& state) {
    kzr::Common::RecursiveSharedMutex m;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.try_lock());
        m.unlock();
    }
}
BENCHMARK(BM_ExclusiveLevel);

void BM_FindFirstOf(benchmark::State& state) {
    std::string text(4096, 'x');
    text.back() = ';';
    const std::string set = state.range(0) <= 8 ? std::string(";,= \t\r\n/").substr(0, state.range(0))
                                                : std::string("abcdefghijklmnopqrstuvw;").substr(0, state.range(0) - 1) + ";";
    for (auto _ : state) benchmark::DoNotOptimize(kzr::StringRef(text).FindFirstOf(set, 0));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_FindFirstOf)->Arg(1)->Arg(8)->Arg(9)->Arg(24);

void BM_Int64ToText(benchmark::State& state) {
    char buffer[kzr::kInt64TextBytes];
    kzr::Int64 value = 1234567;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kzr::Int64ToBaseString(value, buffer, 10));
        value += 7919;
    }
}
BENCHMARK(BM_Int64ToText);

}  // namespace
