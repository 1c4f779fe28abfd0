// Packing a document into object streams and writing its cross-reference
// stream, at 1,000 to 100,000 objects: both should grow linearly.
#include <set>
#include <string>

#include <benchmark/benchmark.h>

#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/ObjStreamPack.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/XRefWrite.h"

namespace {

using namespace kzr;
using namespace kzr::SDF;

// A catalog, a page tree with one page, and `count` small dictionaries the
// page refers to.
void Populate(SDFDoc& doc, UInt32 count) {
    Indirect* catalog = SDFDoc::CreateIndirectDict(doc);
    Indirect* pages = SDFDoc::CreateIndirectDict(doc);
    Indirect* page = SDFDoc::CreateIndirectDict(doc);
    catalog->Put(Name("Pages"), pages);
    // The array is a direct object inside the page tree node, unlike the three dictionaries above,
    // so it takes no object number of its own.
    auto* kids = new Array();
    pages->Put(Name("Kids"), kids);
    kids->PushBack(page);
    page->Put(Name("Type"), new Name("Page"));
    auto* list = new Array();
    page->Put(Name("X"), list);
    for (UInt32 i = 0; i < count; ++i) {
        Indirect* d = SDFDoc::CreateIndirectDict(doc);
        d->Put(Name("N"), new Number(i));
        // The dictionaries are indirect objects, so the array refers to them rather than
        // containing them, and each stays a separate object to pack.
        list->PushBack(d);
    }
    // With the catalog in the trailer, every object made here can be reached from Root: through
    // Pages, Kids and the page to the entries of its X array.
    doc.GetTrailer()->Put(Name("Root"), catalog);
}

void BM_CompressObjects(benchmark::State& state) {
    const auto count = static_cast<UInt32>(state.range(0));
    for (auto _ : state) {
        // Packing alters the document, so each iteration needs a fresh one, built with the clock
        // stopped. Its destruction at the end of the iteration is timed.
        state.PauseTiming();
        SDFDoc doc;
        Populate(doc, count);
        std::set<UInt32> packed;
        state.ResumeTiming();
        CompressObjects(doc, packed);
        benchmark::DoNotOptimize(packed.size());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CompressObjects)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_WriteCompressedXRef(benchmark::State& state) {
    const auto count = static_cast<UInt32>(state.range(0));
    SDFDoc doc;
    Populate(doc, count);
    SDFDocImpl& impl = *doc.GetImpl();
    // Nothing has been saved, so offsets are made up at 40-byte steps: object 1 at 140, object 2
    // at 180. Entry 0 is left out, and every other slot has to be filled, as the pointer is used
    // unchecked.
    for (UInt32 n = 1; n < impl.m_xref.size(); ++n) impl.m_xref.Get(n)->SetOffset(100 + 40ull * n);
    Indirect* stream = CreateIndirectStream(doc, StringRef(""));
    // Read after the stream is created, so that the range written covers its entry too. The loop
    // above gave the stream no offset; the call below passes one that continues the same series.
    const UInt32 last = impl.m_xref.size() - 1;
    for (auto _ : state) {
        // A new output per iteration keeps the written bytes from piling up over the run.
        Filters::MemoryFilter out(1 << 20, false);
        Filters::FilterWriter writer(&out);
        WriteCompressedXRefImpl(impl.m_xref, writer, false, 0, last, 100 + 40ull * last, 0, 1000, 0, *stream);
        // Flushing before Count makes sure that bytes still in the writer have reached the output.
        writer.Flush();
        benchmark::DoNotOptimize(out.Count());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_WriteCompressedXRef)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
