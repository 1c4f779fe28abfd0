// Name and number trees: building a tree by insertion (with node splits),
// keyed searches and a whole walk in a built tree; value comparison of wide
// dictionaries.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/NNTreeIterator.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/ObjCompare.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr::SDF;

// The tree benchmarks take their keys, 0 to n - 1 in rising or shuffled order, from Keys.
// Insertion builds a whole new tree in every iteration, while the search and the walk fill one
// tree from shuffled keys before timing starts and then only read it. The dictionary comparison
// stands apart and works on two dictionaries filled alike.
std::vector<int> Keys(int n, bool shuffled) {
    std::vector<int> keys(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) keys[static_cast<std::size_t>(i)] = i;
    // The fixed seed gives the same order in every run, so trees built from it stay comparable
    // between runs.
    if (shuffled) std::shuffle(keys.begin(), keys.end(), std::mt19937(3));
    return keys;
}

void BM_NumberTreeInsert(benchmark::State& state) {
    const std::vector<int> keys = Keys(static_cast<int>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        // The document is created and destroyed within the iteration, so its cost is part of the
        // insertion time and weighs more at small sizes.
        SDFDoc doc;
        Indirect* root = SDFDoc::CreateIndirectDict(doc);
        for (int k : keys) NNTreeIterator::PutNode(root, Number(k), new Number(k));
        benchmark::DoNotOptimize(root);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// The second argument chooses the order: 0 inserts rising keys, 1 shuffled ones.
BENCHMARK(BM_NumberTreeInsert)->Args({1000, 0})->Args({1000, 1})->Args({20000, 1});

void BM_NameTreeFind(benchmark::State& state) {
    SDFDoc doc;
    Indirect* root = SDFDoc::CreateIndirectDict(doc);
    std::vector<std::string> names;
    for (int k : Keys(static_cast<int>(state.range(0)), true)) {
        names.push_back("dest-" + std::to_string(k));
        NNTreeIterator::PutNode(root, kzr::StringRef(names.back().c_str()), new Number(k));
    }
    std::size_t i = 0;
    for (auto _ : state) {
        // The names are kept in shuffled insertion order, so successive searches jump about the
        // tree instead of moving to a neighbour. The index wraps: with 1000 names the 1001st
        // search asks for the first name again, and every name asked for was inserted.
        const std::string& name = names[i++ % names.size()];
        benchmark::DoNotOptimize(NNTreeIterator::FindImplNames(root, kzr::StringRef(name.c_str())));
    }
}
BENCHMARK(BM_NameTreeFind)->Arg(1000)->Arg(20000);

// Begin, then Next to the end: every leaf crossing enters new nodes.
void BM_NumberTreeWalk(benchmark::State& state) {
    SDFDoc doc;
    Indirect* root = SDFDoc::CreateIndirectDict(doc);
    for (int k : Keys(static_cast<int>(state.range(0)), true)) NNTreeIterator::PutNode(root, Number(k), new Number(k));
    for (auto _ : state) {
        // Each iteration starts again from Begin, so the descent to the first leaf is timed along
        // with the steps.
        for (NNTreeIterator it = NNTreeIterator::Begin(root, false); !it.IsEnd(); it.Next()) {
            benchmark::DoNotOptimize(it.Value());
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NumberTreeWalk)->Arg(20000);

void BM_IsEqualValueWideDict(benchmark::State& state) {
    Dict a;
    Dict b;
    for (int i = 0; i < state.range(0); ++i) {
        const Name key("K" + std::to_string(i));
        // Each dictionary gets its own Number objects with equal values, so the comparison cannot
        // be settled by a shared pointer and finds no difference at which to stop early.
        a.Put(key, new Number(i));
        b.Put(key, new Number(i));
    }
    const ComparisonOptions options;
    for (auto _ : state) benchmark::DoNotOptimize(a.IsEqualValue(&b, true, options));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IsEqualValueWideDict)->Arg(1000);

}  // namespace
