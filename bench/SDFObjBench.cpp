// COS objects: names (table slot against private copy), dictionary lookups
// and the destruction of nested containers.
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

void BM_DestroyNestedArrays(benchmark::State& state) {
    for (auto _ : state) {
        Array root;
        Obj* cur = &root;
        for (int i = 0; i < state.range(0); ++i) cur = cur->PushBack(new Array());
    }
}
BENCHMARK(BM_DestroyNestedArrays)->Arg(1000)->Arg(100000);

}  // namespace
