// The open-addressing table against std::unordered_map<UInt32, UInt32> on
// random well-spread keys (the table's intended keys: offsets, object
// numbers): inserts into a fresh table, finds that hit, finds that miss, and
// erases. Each benchmark's argument is the number of keys; items/s counts
// operations.
#include <algorithm>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <benchmark/benchmark.h>

#include "Common/HashTable.h"

namespace {

using kzr::UInt32;
using Table = kzr::HashTableProbing<UInt32, UInt32>;
using StdMap = std::unordered_map<UInt32, UInt32>;

// Both lists are filled to the same length, so a hit run and a miss run of one size do the same
// number of lookups.
struct Keys {
    std::vector<UInt32> present;  // distinct, in random order
    std::vector<UInt32> absent;   // distinct, none of them present
};

// Fixed seed: every run measures the same keys.
const Keys& KeysFor(std::size_t n) {
    // Filled on the first request for a size and kept for the process. The returned reference
    // stays valid when other sizes are added later, because unordered_map does not move its
    // elements on a rehash. There is no locking, so calls must not overlap.
    static std::unordered_map<std::size_t, Keys> cache;
    auto it = cache.find(n);
    if (it != cache.end()) return it->second;
    std::mt19937 rng(0x5EEDu + static_cast<unsigned>(n));
    std::unordered_set<UInt32> seen;
    Keys keys;
    while (keys.present.size() < n) {
        // kEmptyKey is left out for both tables, so they get identical keys; insert().second is
        // false for a repeat, which is drawn again.
        const UInt32 k = rng();
        if (k != Table::kEmptyKey && seen.insert(k).second) keys.present.push_back(k);
    }
    // Goes on with the same generator and the same seen set, so a key already in present is
    // refused here and the two lists cannot overlap.
    while (keys.absent.size() < n) {
        const UInt32 k = rng();
        if (k != Table::kEmptyKey && seen.insert(k).second) keys.absent.push_back(k);
    }
    return cache.emplace(n, std::move(keys)).first->second;
}

Table MakeTable(const std::vector<UInt32>& keys) {
    Table t;
    // Same starting call as in the timed insert, so finds and erases run on a table built the same
    // way.
    t.Rehash(256);
    for (UInt32 k : keys) t.Insert(k, k);
    return t;
}

StdMap MakeStdMap(const std::vector<UInt32>& keys) {
    StdMap m;
    for (UInt32 k : keys) m.emplace(k, k);
    return m;
}

// One operation per key and iteration: 50 iterations over 1000 keys report 50000 items. Callers
// must do exactly one pass over their keys per iteration.
void SetItems(benchmark::State& state) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Insert_Probing(benchmark::State& state) {
    const Keys& keys = KeysFor(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // Declared inside the loop, so creating, growing and destroying the table are all part of
        // the measured time.
        Table t;
        t.Rehash(256);
        for (UInt32 k : keys.present) t.Insert(k, k);
        benchmark::DoNotOptimize(t.GetElementCount());
    }
    SetItems(state);
}

void BM_Insert_StdUnorderedMap(benchmark::State& state) {
    const Keys& keys = KeysFor(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // No reserve, so the rehashes on the way up are timed as well.
        StdMap m;
        for (UInt32 k : keys.present) m.emplace(k, k);
        benchmark::DoNotOptimize(m.size());
    }
    SetItems(state);
}

template <bool kHits>
void BM_Find_Probing(benchmark::State& state) {
    const Keys& keys = KeysFor(static_cast<std::size_t>(state.range(0)));
    const Table t = MakeTable(keys.present);
    const std::vector<UInt32>& probe = kHits ? keys.present : keys.absent;
    for (auto _ : state) {
        UInt32 sum = 0;
        for (UInt32 k : probe) {
            const UInt32* v = t.Find(k);
            // Tests the pointer, not the value, so a stored 0 still counts as found. A miss adds
            // 1: 1000 misses give a sum of 1000. The sum wraps harmlessly, being unsigned.
            sum += v ? *v : 1;
        }
        benchmark::DoNotOptimize(sum);
    }
    SetItems(state);
}

template <bool kHits>
void BM_Find_StdUnorderedMap(benchmark::State& state) {
    const Keys& keys = KeysFor(static_cast<std::size_t>(state.range(0)));
    const StdMap m = MakeStdMap(keys.present);
    const std::vector<UInt32>& probe = kHits ? keys.present : keys.absent;
    for (auto _ : state) {
        UInt32 sum = 0;
        for (UInt32 k : probe) {
            const auto it = m.find(k);
            sum += it != m.end() ? it->second : 1;
        }
        // Using the sum keeps the compiler from dropping the lookups.
        benchmark::DoNotOptimize(sum);
    }
    SetItems(state);
}

void BM_Erase_Probing(benchmark::State& state) {
    const Keys& keys = KeysFor(static_cast<std::size_t>(state.range(0)));
    const Table full = MakeTable(keys.present);
    for (auto _ : state) {
        state.PauseTiming();
        // Erasing empties the table, so each iteration needs a new full copy, made while the clock
        // is stopped.
        Table t = full;
        state.ResumeTiming();
        for (UInt32 k : keys.present) t.Erase(k);
        benchmark::DoNotOptimize(t.GetElementCount());
    }
    SetItems(state);
}

void BM_Erase_StdUnorderedMap(benchmark::State& state) {
    const Keys& keys = KeysFor(static_cast<std::size_t>(state.range(0)));
    const StdMap full = MakeStdMap(keys.present);
    for (auto _ : state) {
        state.PauseTiming();
        // The copy is untimed, but the emptied map's destructor runs after ResumeTiming and is
        // counted.
        StdMap m = full;
        state.ResumeTiming();
        for (UInt32 k : keys.present) m.erase(k);
        benchmark::DoNotOptimize(m.size());
    }
    SetItems(state);
}

// Starts with an arrow so that it chains onto the registration before it; each Arg reaches the
// benchmark as state.range(0).
#define KZR_SIZES ->Arg(1000)->Arg(100000)->Arg(1000000)

BENCHMARK(BM_Insert_Probing) KZR_SIZES;
BENCHMARK(BM_Insert_StdUnorderedMap) KZR_SIZES;
// Name replaces the template spelling in the report, giving BM_FindHit_Probing/1000 for the first
// size.
BENCHMARK_TEMPLATE(BM_Find_Probing, true)->Name("BM_FindHit_Probing") KZR_SIZES;
BENCHMARK_TEMPLATE(BM_Find_StdUnorderedMap, true)->Name("BM_FindHit_StdUnorderedMap") KZR_SIZES;
BENCHMARK_TEMPLATE(BM_Find_Probing, false)->Name("BM_FindMiss_Probing") KZR_SIZES;
BENCHMARK_TEMPLATE(BM_Find_StdUnorderedMap, false)->Name("BM_FindMiss_StdUnorderedMap") KZR_SIZES;
BENCHMARK(BM_Erase_Probing) KZR_SIZES;
BENCHMARK(BM_Erase_StdUnorderedMap) KZR_SIZES;

}  // namespace
