// Shared resources and cache identifiers: sharing a registered resource
// (no allocation, one lock), the registry lookup, recording changes while a
// cache identifier listens, and the page-number lookup once walked.
#include <vector>

#include <benchmark/benchmark.h>

#include "SDF/Array.h"
#include "SDF/CacheInvalidator.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SharedResource.h"

namespace {

using namespace kzr;
using namespace kzr::SDF;

// Keeps only a pointer to the object it stands for and finds the document through it, so the
// object must stay valid while a handle uses the resource. The benchmarks declare the document
// before the handles; locals die in reverse order, so the handles go first.
class BenchResource : public SharedResource {
public:
    explicit BenchResource(Obj* obj) : m_obj(obj) {}
    Obj* GetSDFObj() const override { return m_obj; }
    SDFDoc* GetDoc() const override { return m_obj->GetDoc(); }

private:
    Obj* m_obj;
};

void BM_CopyAndReleaseRegisteredHandle(benchmark::State& state) {
    SDFDoc doc;
    Indirect* obj = SDFDoc::CreateIndirectDict(doc);
    ResourceHandle owner;
    owner.Register(new BenchResource(obj));
    for (auto _ : state) {
        // owner holds the resource throughout, so the release at the end of each iteration is
        // never the last one. Both the copy and that release are timed.
        ResourceHandle copy(owner);
        benchmark::DoNotOptimize(copy.Get());
    }
}
BENCHMARK(BM_CopyAndReleaseRegisteredHandle);

void BM_AttachRegistered(benchmark::State& state) {
    SDFDoc doc;
    std::vector<Indirect*> objs;
    // These handles outlive the loop, so the lookup of objs[7] runs with 20 resources registered.
    std::vector<ResourceHandle> users(20);
    for (int i = 0; i < 20; ++i) {
        objs.push_back(SDFDoc::CreateIndirectDict(doc));
        users[i].Register(new BenchResource(objs.back()));
    }
    for (auto _ : state) {
        ResourceHandle h;
        h.AttachRegistered(objs[7]);
        benchmark::DoNotOptimize(h.Get());
    }
}
BENCHMARK(BM_AttachRegistered);

// Edits of one object with none, or one display-cache identifier, listening.
void BM_EditWhileAnIdentifierListens(benchmark::State& state) {
    SDFDoc doc;
    Indirect* page = SDFDoc::CreateIndirectDict(doc);
    Indirect* other = SDFDoc::CreateIndirectDict(doc);
    std::unique_ptr<DispCacheIdentifier> id;
    // With argument 0 id stays null and the loop times plain edits as the baseline. With 1 it is
    // made for page, while the edits go to other.
    if (state.range(0)) id = std::make_unique<DispCacheIdentifier>(page);
    double v = 0;
    for (auto _ : state) {
        other->Put(Name("N"), new Number(v));
        v += 1;
        // v has already grown here, so the first check comes at the 1024th edit and then once per
        // 1024, spreading its cost thinly.
        if (id && static_cast<Int64>(v) % 1024 == 0) benchmark::DoNotOptimize(id->IsInvalid());
    }
}
BENCHMARK(BM_EditWhileAnIdentifierListens)->Arg(0)->Arg(1);

void BM_PageNumberLookup(benchmark::State& state) {
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    Indirect* catalog = SDFDoc::CreateIndirectDict(doc);
    Indirect* root = SDFDoc::CreateIndirectDict(doc);
    root->Put(Name("Type"), new Name("Pages"));
    auto* kids = static_cast<Array*>(root->Put(Name("Kids"), new Array())->second);
    std::vector<Obj*> pages;
    for (int i = 0; i < state.range(0); ++i) {
        Indirect* page = SDFDoc::CreateIndirectDict(doc);
        page->Put(Name("Type"), new Name("Page"));
        kids->PushBack(page);
        pages.push_back(page);
    }
    root->Put(Name("Count"), new Number(static_cast<double>(pages.size())));
    catalog->Put(Name("Pages"), root);
    // Completes the path from the trailer through Root and Pages to Kids. No lookup precedes the
    // loop, so a first walk of the tree falls inside the timing.
    impl.GetTrailer()->Put(Name("Root"), catalog);
    UInt32 i = 0;
    for (auto _ : state) {
        // Cycles through the pages in order: with 10 pages, i = 10 is page 0 again.
        Obj* page = pages[i++ % pages.size()];
        UInt32 n = 0;
        benchmark::DoNotOptimize(impl.m_caches.m_page_cache.Lookup(page, n));
    }
}
BENCHMARK(BM_PageNumberLookup)->Arg(10)->Arg(1000);

}  // namespace
