// Walking outlines, destinations and actions.
// - BM_NavigationCorpus: every file of the development corpus
//   (KZR_CORPUS_DIR, files from its MANIFEST.tsv) is opened once, outside
//   the timing; one iteration walks every outline item of every file (the
//   loop check included) reading its title and action, and every Link
//   annotation of every page, resolving each action's destination (names
//   through "Dests" and the name tree) to its page and view.
// - BM_OutlineChain: a document made in memory whose outline is one chain
//   of range(0) items, the last one's Next pointing back at the first: the
//   check and a full walk.
// - BM_OutlineDeep: a chain of items each the only child of the one
//   before, deeper than the outline limit: the check cuts it.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "CorpusBench.h"

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Action.h"
#include "PDF/Bookmark.h"
#include "PDF/Destination.h"
#include "PDF/NavSupport.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;
using namespace kzr::PDF;

using bench::CorpusFile;
using bench::CorpusFiles;

struct Counts {
    UInt64 items = 0, actions = 0, destinations = 0;
    double checksum = 0;
};

void ReadAction(SDF::Obj* action, Counts& counts) {
    if (!action) return;
    try {
        ++counts.actions;
        counts.checksum += IMPL_KZR_ActionGetType(action);
        SDF::Obj* dest = GetResolvedActionDest(action);
        if (!IMPL_KZR_DestinationIsValid(dest)) return;
        ++counts.destinations;
        counts.checksum += Destination::GetPageNumber(dest);
        SDF::Obj* page = Destination::GetPage(dest);
        if (page && Page::IsValid(page)) {
            double x0 = 0, y0 = 0, x1 = 0, y1 = 0, zoom = 0;
            GetDestinationView(action, page, x0, y0, x1, y1, zoom);
            counts.checksum += x0 + y0 + zoom;
        }
    } catch (const Common::Exception&) {
    }
}

void WalkDocument(PDFDoc& doc, Counts& counts) {
    try {
        WalkOutline(*doc.GetSDFDoc(), [&](SDF::Obj* item, UInt32 depth) {
            ++counts.items;
            counts.checksum += depth + double(IMPL_KZR_BookmarkGetTitle(item).GetLength());
            ReadAction(IMPL_KZR_BookmarkGetAction(item), counts);
        });
    } catch (const Common::Exception&) {
    }
    try {
        PageIterator end = doc.GetPageEnd();
        for (PageIterator it = doc.GetPageIterator(); it != end; it.Next()) {
            SDF::Obj* page = it.Current().GetSDFObj();
            const int n = Page::GetNumAnnots(page);
            for (int i = 0; i < n; ++i) {
                SDF::Obj* annot = Page::GetAnnot(page, unsigned(i));
                if (!annot || !annot->IsDict()) continue;
                SDF::Obj* subtype = annot->FindObj(SDF::Name("Subtype"));
                if (!subtype || !subtype->IsName() || std::string(subtype->GetName()) != "Link") continue;
                SDF::Obj* dest = annot->FindObj(SDF::Name("Dest"));
                ReadAction(dest ? dest : annot->FindObj(SDF::Name("A")), counts);
            }
        }
    } catch (const Common::Exception&) {
    }
}

void BM_NavigationCorpus(benchmark::State& state) {
    std::vector<std::unique_ptr<PDFDoc>> docs;
    for (const CorpusFile& file : CorpusFiles()) {
        try {
            auto doc = std::make_unique<PDFDoc>(UString::FromStdStringUtf8(file.path.string()));
            doc->InitStdSecurityHandler(UString::FromStdStringUtf8(file.password));
            docs.push_back(std::move(doc));
        } catch (const Common::Exception&) {
        }
    }
    if (docs.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    Counts counts;
    for (auto _ : state) {
        counts = Counts();
        for (auto& doc : docs) WalkDocument(*doc, counts);
    }
    benchmark::DoNotOptimize(counts.checksum);
    state.counters["files"] = double(docs.size());
    state.counters["items"] = double(counts.items);
    state.counters["actions"] = double(counts.actions);
    state.counters["destinations"] = double(counts.destinations);
}
BENCHMARK(BM_NavigationCorpus)->Unit(benchmark::kMillisecond)->UseRealTime();

// A scratch document whose outline root holds `items` items linked as the
// shape asks: siblings in one chain (the last one's Next back at the
// first), or each the only child of the one before.
Common::CountedRef<SDF::SDFLinarDoc> MakeOutline(int items, bool nested) {
    auto doc = Common::CountedRef<SDF::SDFLinarDoc>::Adopt(SDF::SDFLinarDoc::CreateScratch());
    SDF::Obj* outlines = SDF::SDFDoc::CreateIndirectDict(*doc);
    doc->GetRoot()->Put(SDF::Name("Outlines"), outlines);
    SDF::Obj* parent = outlines;
    SDF::Obj* first = nullptr;
    for (int i = 0; i < items; ++i) {
        SDF::Obj* item = IMPL_KZR_BookmarkAddChild(parent, UString(("Item " + std::to_string(i)).c_str()));
        if (!first) first = item;
        if (nested) parent = item;
    }
    if (!nested) outlines->FindObj(SDF::Name("Last"))->Put(SDF::Name("Next"), first);
    return doc;
}

void WalkScratch(benchmark::State& state, bool nested) {
    auto doc = MakeOutline(int(state.range(0)), nested);
    UInt64 visited = 0;
    for (auto _ : state) {
        visited = 0;
        WalkOutline(*doc, [&](SDF::Obj*, UInt32) { ++visited; });
    }
    state.counters["visited"] = double(visited);
}

void BM_OutlineChain(benchmark::State& state) { WalkScratch(state, false); }
BENCHMARK(BM_OutlineChain)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_OutlineDeep(benchmark::State& state) { WalkScratch(state, true); }
BENCHMARK(BM_OutlineDeep)->Arg(int(kMaxOutlineDepth) * 4)->Unit(benchmark::kMillisecond);

}  // namespace
