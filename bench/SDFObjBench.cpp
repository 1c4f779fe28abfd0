// COS objects: names (table slot against private copy), dictionary lookups,
// building nested containers from the leaves up and the destruction of
// nested containers.
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Number.h"

namespace {

using namespace kzr::SDF;

void BM_NameFromTableText(benchmark::State& state) {
    for (auto _ : state) {
        Name name("MediaBox");  // one hash, no allocation
        benchmark::DoNotOptimize(name.GetName());
    }
}
BENCHMARK(BM_NameFromTableText);

void BM_NameFromPrivateText(benchmark::State& state) {
    for (auto _ : state) {
        Name name("SomethingElse");
        benchmark::DoNotOptimize(name.GetName());
    }
}
BENCHMARK(BM_NameFromPrivateText);

void BM_DictFindObj(benchmark::State& state) {
    Dict dict;
    std::vector<std::string> keys;
    for (int i = 0; i < state.range(0); ++i) {
        keys.push_back("Key" + std::to_string(i));
        dict.Put(Name(keys.back()), new Number(i));
    }
    const Name probe(keys[keys.size() / 2]);
    for (auto _ : state) benchmark::DoNotOptimize(dict.FindObj(probe));
}
BENCHMARK(BM_DictFindObj)->Arg(8)->Arg(64)->Arg(1024);

// The parser's order: each container is filled before it is stored. Linear
// in the depth; the nesting check once made it quadratic.
void BM_BuildNestedFromLeaves(benchmark::State& state) {
    for (auto _ : state) {
        std::unique_ptr<Obj> tree(new Number(0));
        for (int i = 0; i < state.range(0); ++i) {
            auto outer = std::make_unique<Array>(2);
            outer->PushBack(new Number(i));
            outer->PushBack(tree.release());
            tree = std::move(outer);
        }
        benchmark::DoNotOptimize(tree.get());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BuildNestedFromLeaves)->Arg(100)->Arg(999)->Arg(10000)->Complexity(benchmark::oN);

void BM_DestroyNestedArrays(benchmark::State& state) {
    for (auto _ : state) {
        Array root;
        Obj* cur = &root;
        for (int i = 0; i < state.range(0); ++i) cur = cur->PushBack(new Array());
    }
}
BENCHMARK(BM_DestroyNestedArrays)->Arg(1000)->Arg(100000);

}  // namespace
