// Walking pages.
// - BM_PageWalkCorpus: opens every file of the development corpus
//   (KZR_CORPUS_DIR, default /work/shared/corpus, files from its
//   MANIFEST.tsv) through the document handle and steps through every page,
//   reading its five boxes, rotation, displayed size, resources and
//   annotation count; one iteration is the whole corpus.
//   BM_QpdfNpagesCorpus runs `qpdf --show-npages` over the same files (one
//   process per file, so its figure includes process start-up), when qpdf
//   is installed.
// - BM_FindPageBalanced / BM_StepPagesFlat: a document made in memory with
//   range(0) pages, as a tree of fan-out 10 (finding each page by number)
//   and as one flat Kids array (stepping through all pages).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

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

fs::path CorpusDir() {
    const char* env = std::getenv("KZR_CORPUS_DIR");
    return fs::path(env && *env ? env : "/work/shared/corpus");
}

struct CorpusFile {
    fs::path path;
    std::string password;
};

std::vector<CorpusFile> CorpusFiles() {
    const fs::path dir = CorpusDir();
    std::ifstream in(dir / "MANIFEST.tsv");
    std::vector<CorpusFile> files;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
            fields.push_back(line.substr(start, tab - start));
        }
        fields.push_back(line.substr(start));
        if (fields.size() > 5 && !fields[0].empty()) files.push_back({dir / fields[0], fields[5]});
    }
    return files;
}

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

bool HaveQpdf() { return std::system("qpdf --version >/dev/null 2>&1") == 0; }

int RunQpdfNpages(const CorpusFile& file) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::FILE* null_out = std::freopen("/dev/null", "w", stdout);
        std::FILE* null_err = std::freopen("/dev/null", "w", stderr);
        (void)null_out;
        (void)null_err;
        const std::string password = "--password=" + file.password;
        execlp("qpdf", "qpdf", "--show-npages", password.c_str(), file.path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_QpdfNpagesCorpus(benchmark::State& state) {
    const std::vector<CorpusFile> files = CorpusFiles();
    if (files.empty() || !HaveQpdf()) {
        state.SkipWithError("no corpus or no qpdf");
        return;
    }
    UInt64 failed = 0;
    for (auto _ : state) {
        failed = 0;
        for (const CorpusFile& file : files) failed += RunQpdfNpages(file) == 2;
    }
    state.counters["files"] = double(files.size());
    state.counters["failed"] = double(failed);
}
BENCHMARK(BM_QpdfNpagesCorpus)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

// A scratch document with `pages` pages below its root: a tree of the
// given fan-out (0: one flat Kids array), each node with a true Count.
SDF::SDFLinarDoc* MakeTree(int pages, int fan_out) {
    SDF::SDFLinarDoc* doc = SDF::SDFLinarDoc::CreateScratch();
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
    SDF::SDFLinarDoc* sdf = MakeTree(pages, 10);
    {
        PDFDoc doc(sdf);
        int n = 0;
        for (auto _ : state) {
            n = n % pages + 1;
            PageIterator it = doc.GetPageIterator(n);
            benchmark::DoNotOptimize(it.Current().GetSDFObj());
        }
    }
    sdf->Release();
}
BENCHMARK(BM_FindPageBalanced)->Arg(1000)->Arg(100000);

void BM_StepPagesFlat(benchmark::State& state) {
    const int pages = int(state.range(0));
    SDF::SDFLinarDoc* sdf = MakeTree(pages, 0);
    {
        PDFDoc doc(sdf);
        for (auto _ : state) {
            UInt64 n = 0;
            PageIterator end = doc.GetPageEnd();
            for (PageIterator it = doc.GetPageIterator(); it != end; it.Next()) ++n;
            benchmark::DoNotOptimize(n);
        }
        state.SetItemsProcessed(state.iterations() * pages);
    }
    sdf->Release();
}
BENCHMARK(BM_StepPagesFlat)->Arg(1000)->Arg(100000);

}  // namespace
