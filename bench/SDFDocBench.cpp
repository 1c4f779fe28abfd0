// The document's table: adding objects, looking entries up, marking them
// dirty (with and without a change listener), and loading objects from a
// file through the object parser.
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Filters/ExtBufInputFilter.h"
#include "SDF/ChangeTracker.h"
#include "SDF/DirtyObjectRegistry.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/ObjParser.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace {

using namespace kzr;
using namespace kzr::SDF;

// Adding objects, then destroying the document (timed apart).
void BM_AddObj(benchmark::State& state) {
    for (auto _ : state) {
        auto doc = std::make_unique<SDFDoc>();
        SDFDocImpl& impl = *doc->GetImpl();
        // The allocation of each Number is timed together with its insertion.
        for (int64_t i = 0; i < state.range(0); ++i) impl.AddObj(new Number(double(i)));
        benchmark::DoNotOptimize(impl.m_xref.size());
        // The document is destroyed by hand while the clock is stopped. Left to the unique_ptr,
        // the destruction would run at the end of the iteration, with the clock going again.
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AddObj)->Arg(1000)->Arg(100000);

void BM_GetObj(benchmark::State& state) {
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    for (int i = 0; i < 100000; ++i) impl.AddObj(new Number(i));
    UInt32 n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(impl.GetObj(n));
        // The step shares no factor with 110000, so n takes every value below it before repeating,
        // in scattered order. It runs 0, 7919, 15838 and so on up to 102947, then wraps to 866.
        n = (n + 7919) % 110000;  // some beyond the table
    }
}
BENCHMARK(BM_GetObj);

void BM_MarkDirty(benchmark::State& state) {
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    std::vector<Indirect*> entries;
    for (int i = 0; i < 10000; ++i) entries.push_back(SDFDoc::CreateIndirectDict(doc));
    ChangeLog log;
    // With an argument of 1 the log listens for changes; with 0 the same loop runs without it, as
    // the baseline.
    if (state.range(0)) impl.m_caches.m_invalidator.Register(&log);
    size_t i = 0;
    for (auto _ : state) {
        Indirect* e = entries[i++ % entries.size()];
        // Clearing the flag first lets the Put below start from a clean entry. Without it, after
        // one pass over the 10000 entries the loop would be changing entries that are already
        // dirty.
        e->ClearDirty();
        e->Put(Name("Count"), new Number(1));
    }
    // The log is declared after the document and so is destroyed before it; unregistering keeps
    // the invalidator from being left with a pointer to a dead listener.
    if (state.range(0)) impl.m_caches.m_invalidator.Unregister(&log);
}
BENCHMARK(BM_MarkDirty)->Arg(0)->Arg(1);

void BM_LoadObjects(benchmark::State& state) {
    std::string bytes = "%PDF-1.7\n";
    std::vector<UInt64> offsets;
    for (int n = 1; n <= 2000; ++n) {
        // The offset is taken before the object's text is appended, so it points at the object
        // number. The first is 9, the length of the header line.
        offsets.push_back(bytes.size());
        bytes += std::to_string(n) + " 0 obj\n<</Type/Page/Parent 3 0 R/MediaBox[0 0 612 792]/N " +
                 std::to_string(n) + ">>\nendobj\n";
    }
    for (auto _ : state) {
        SDFDoc doc;
        SDFDocImpl& impl = *doc.GetImpl();
        // The input has to be in place before the parser is made, since the parser is given a raw
        // pointer to it.
        impl.m_source.m_input = std::make_unique<Filters::ExtBufInputFilter>(
            reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        impl.SetParser(std::unique_ptr<ObjParser, ObjParserDeleter>(
            new ObjParser(&impl, impl.m_source.m_input.get())));
        // The new entries go after those the fresh table already has. With a base of 1, entry 1
        // gets offset 9, where "1 0 obj" starts.
        const UInt32 base = impl.m_xref.size();
        impl.m_xref.Resize(base + offsets.size());
        for (UInt32 i = 0; i < offsets.size(); ++i) {
            // An entry starts with a null object and only its file offset; the GetRefObj calls
            // below ask for the objects once all entries are set.
            impl.m_xref.Set(base + i, new Indirect(&impl, nullptr, offsets[i], base + i, 0, Indirect::e_used));
        }
        for (UInt32 i = 0; i < offsets.size(); ++i) benchmark::DoNotOptimize(impl.m_xref.Get(base + i)->GetRefObj());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(offsets.size()));
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}
BENCHMARK(BM_LoadObjects);

}  // namespace

namespace {
// The blocks only supply distinct heap addresses. No Indirect is ever built in them, so the
// registry must use the pointers as keys and not read through them.
void BM_DirtyRegistryHeapKeys(benchmark::State& state) {
    std::vector<std::unique_ptr<char[]>> blocks;
    for (int64_t i = 0; i < state.range(0); ++i) blocks.emplace_back(new char[56]);
    for (auto _ : state) {
        kzr::SDF::DirtyObjectRegistry r;
        for (auto& b : blocks) r.MarkDirty(reinterpret_cast<const kzr::SDF::Indirect*>(b.get()));
        benchmark::DoNotOptimize(r.KeyCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DirtyRegistryHeapKeys)->Arg(1000)->Arg(100000);
}  // namespace
