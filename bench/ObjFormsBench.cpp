// The further forms of COS objects over a page-like tree: the hash (one walk,
// no text but each number's), the worker value and back, and the JSON reader
// of worker values.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "Common/WorkerVar.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/ObjWorkerVar.h"
#include "SDF/Str.h"

namespace {

using namespace kzr::SDF;
using kzr::WorkerVar;

// n entries, each a small dictionary with a name, a string and a box.
std::unique_ptr<Dict> MakeTree(int n) {
    auto root = std::make_unique<Dict>();
    for (int i = 0; i < n; ++i) {
        auto* d = new Dict();
        d->Put(Name("Type"), new Name("Annot"));
        d->Put(Name("Contents"), new Str("A note of moderate length"));
        auto* box = new Array();
        for (int k = 0; k < 4; ++k) box->PushBack(new Number(i * 1.25 + k));
        d->Put(Name("Rect"), box);
        root->Put(Name("K" + std::to_string(i)), d);
    }
    return root;
}

void BM_ObjGetHash(benchmark::State& state) {
    const auto tree = MakeTree(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(tree->GetHash());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ObjGetHash)->Arg(100)->Arg(1000);

void BM_ObjToAndFromWorkerVar(benchmark::State& state) {
    const auto tree = MakeTree(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        WorkerVar v;
        tree->ToWorkerVar(v, nullptr);
        Dict back;
        back.FromWorkerVar(v, nullptr);
        benchmark::DoNotOptimize(back.Size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ObjToAndFromWorkerVar)->Arg(100)->Arg(1000);

void BM_WorkerVarFromJson(benchmark::State& state) {
    std::string text = "[";
    for (int i = 0; i < state.range(0); ++i) {
        if (i) text += ",";
        text += "{\"name\":\"item " + std::to_string(i) + "\",\"value\":" + std::to_string(i * 0.5) +
                ",\"tags\":[\"a\",\"b\"],\"on\":true}";
    }
    text += "]";
    for (auto _ : state) benchmark::DoNotOptimize(WorkerVar::FromJson(kzr::StringRef(text)).Size());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_WorkerVarFromJson)->Arg(1000);

}  // namespace
