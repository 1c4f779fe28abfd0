// Walking pages.
// - BM_PageWalkCorpus: opens every file of the development corpus
//   (KZR_CORPUS_DIR, default ../shared/corpus, files from its
//   MANIFEST.tsv) through the document handle and steps through every page,
//   reading its five boxes, rotation, displayed size, resources and
//   annotation count; one iteration is the whole corpus.
//   BM_QpdfNpagesCorpus runs `qpdf --show-npages` over the same files (one
//   process per file, so its figure includes process start-up), when qpdf
//   is installed.
// - BM_FindPageBalanced / BM_StepPagesFlat: a document made in memory with
//   range(0) pages, as a tree of fan-out 10 (finding each page by number)
//   and as one flat Kids array (stepping through all pages).
// - BM_StepSharedEmptyNodes: the walk over one page beside range(0) levels
//   of empty nodes, each listed twice by the level above.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "CorpusBench.h"

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "SDF/Array.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;
using namespace kzr::PDF;
namespace fs = std::filesystem;

using bench::CorpusFile;
using bench::CorpusFiles;
using bench::HaveQpdf;

// Reads what a converter reads of each page; answers the pages walked.
UInt64 WalkPages(PDFDoc& doc, double& checksum) {
    UInt64 pages = 0;
    PageIterator end = doc.GetPageEnd();
    for (PageIterator it = doc.GetPageIterator(); it != end; it.Next()) {
        SDF::Obj* page = it.Current().GetSDFObj();
        ++pages;
        try {
            for (int kind = 0; kind < 5; ++kind) checksum += Page::GetBox(page, kind).x2;
            checksum += Page::GetRotation(page) + Page::GetPageWidthRotated(page);
            checksum += Page::FindInheritedResources(page) != nullptr;
            checksum += Page::GetNumAnnots(page);
        } catch (const Common::Exception&) {
        }
    }
    return pages;
}

void BM_PageWalkCorpus(benchmark::State& state) {
    const std::vector<CorpusFile> files = CorpusFiles();
    if (files.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    UInt64 pages = 0;
    double checksum = 0;
    for (auto _ : state) {
        pages = 0;
        for (const CorpusFile& file : files) {
            try {
                PDFDoc doc(UString::FromStdStringUtf8(file.path.string()));
                doc.InitStdSecurityHandler(UString::FromStdStringUtf8(file.password));
                pages += WalkPages(doc, checksum);
            } catch (const Common::Exception&) {
            }
        }
    }
    benchmark::DoNotOptimize(checksum);
    state.counters["files"] = double(files.size());
    state.counters["pages"] = double(pages);
}
BENCHMARK(BM_PageWalkCorpus)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

void BM_QpdfNpagesCorpus(benchmark::State& state) {
    const std::vector<CorpusFile> files = CorpusFiles();
    if (files.empty() || !HaveQpdf()) {
        state.SkipWithError("no corpus or no qpdf");
        return;
    }
    UInt64 failed = 0;
    for (auto _ : state) {
        failed = 0;
        for (const CorpusFile& file : files) failed += bench::RunQpdf("--show-npages", file) == 2;
    }
    state.counters["files"] = double(files.size());
    state.counters["failed"] = double(failed);
}
BENCHMARK(BM_QpdfNpagesCorpus)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

// A scratch document with `pages` pages below its root: a tree of the
// given fan-out (0: one flat Kids array), each node with a true Count.
// Steps the page iterator from the first page to the end.
UInt64 StepAllPages(PDFDoc& doc) {
    UInt64 n = 0;
    PageIterator end = doc.GetPageEnd();
    for (PageIterator it = doc.GetPageIterator(); it != end; it.Next()) ++n;
    return n;
}

Common::CountedRef<SDF::SDFLinarDoc> MakeTree(int pages, int fan_out) {
    auto doc = Common::CountedRef<SDF::SDFLinarDoc>::Adopt(SDF::SDFLinarDoc::CreateScratch());
    std::vector<SDF::Obj*> level;
    for (int i = 0; i < pages; ++i) {
        SDF::Indirect* page = SDF::SDFDoc::CreateIndirectDict(*doc);
        SDF::PutName(*page, "Type", "Page");
        level.push_back(page);
    }
    std::vector<int> counts(level.size(), 1);
    const int width = fan_out > 0 ? fan_out : pages + 1;
    while (level.size() > std::size_t(width)) {
        std::vector<SDF::Obj*> up;
        std::vector<int> up_counts;
        for (std::size_t i = 0; i < level.size(); i += width) {
            SDF::Indirect* node = SDF::SDFDoc::CreateIndirectDict(*doc);
            SDF::PutName(*node, "Type", "Pages");
            SDF::Obj* kids = SDF::PutArray(*node, "Kids");
            int count = 0;
            for (std::size_t j = i; j < level.size() && j < i + width; ++j) {
                kids->PushBack(level[j]);
                count += counts[j];
            }
            SDF::PutNumberByName(*node, "Count", count);
            up.push_back(node);
            up_counts.push_back(count);
        }
        level.swap(up);
        counts.swap(up_counts);
    }
    SDF::Obj* root = doc->GetPagesRoot();
    SDF::Obj* kids = root->FindObj(SDF::Name("Kids"));
    for (SDF::Obj* node : level) kids->PushBack(node);
    root->Put(SDF::Name("Count"), new SDF::Number(pages));
    return doc;
}

void BM_FindPageBalanced(benchmark::State& state) {
    const int pages = int(state.range(0));
    const auto sdf = MakeTree(pages, 10);
    {
        PDFDoc doc(sdf.Get());
        int n = 0;
        for (auto _ : state) {
            n = n % pages + 1;
            PageIterator it = doc.GetPageIterator(n);
            benchmark::DoNotOptimize(it.Current().GetSDFObj());
        }
    }
}
BENCHMARK(BM_FindPageBalanced)->Arg(1000)->Arg(100000);

void BM_StepPagesFlat(benchmark::State& state) {
    const int pages = int(state.range(0));
    const auto sdf = MakeTree(pages, 0);
    {
        PDFDoc doc(sdf.Get());
        for (auto _ : state) benchmark::DoNotOptimize(StepAllPages(doc));
        state.SetItemsProcessed(state.iterations() * pages);
    }
}
BENCHMARK(BM_StepPagesFlat)->Arg(1000)->Arg(100000);

// range(0) levels of nodes, each listing the node below it twice, over an
// empty node; the root lists the top node twice, then one page. A walk
// that entered every listing would visit 2^range(0) nodes.
void BM_StepSharedEmptyNodes(benchmark::State& state) {
    const auto sdf = Common::CountedRef<SDF::SDFLinarDoc>::Adopt(SDF::SDFLinarDoc::CreateScratch());
    SDF::Obj* below = SDF::SDFDoc::CreateIndirectDict(*sdf);
    SDF::PutName(*below, "Type", "Pages");
    SDF::PutArray(*below, "Kids");
    for (Int64 level = 0; level < state.range(0); ++level) {
        SDF::Indirect* node = SDF::SDFDoc::CreateIndirectDict(*sdf);
        SDF::PutName(*node, "Type", "Pages");
        SDF::Obj* kids = SDF::PutArray(*node, "Kids");
        kids->PushBack(below);
        kids->PushBack(below);
        below = node;
    }
    SDF::Indirect* page = SDF::SDFDoc::CreateIndirectDict(*sdf);
    SDF::PutName(*page, "Type", "Page");
    SDF::Obj* root = sdf->GetPagesRoot();
    SDF::Obj* kids = root->FindObj(SDF::Name("Kids"));
    kids->PushBack(below);
    kids->PushBack(below);
    kids->PushBack(page);
    root->Put(SDF::Name("Count"), new SDF::Number(1));
    {
        PDFDoc doc(sdf.Get());
        for (auto _ : state) benchmark::DoNotOptimize(StepAllPages(doc));
    }
}
BENCHMARK(BM_StepSharedEmptyNodes)->Arg(24)->Arg(60);

}  // namespace
