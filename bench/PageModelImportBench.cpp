// Importing page content into the page model, beside the bare reader pass it
// is built on. Both walk every page of every file of the development corpus
// (KZR_CORPUS_DIR, files from its MANIFEST.tsv, documents opened once before
// timing), entering forms as the import does.
// - BM_ElementReaderPass: each element read and its type asked, nothing else.
// - BM_PageModelImport: each document bound once, then each page opened,
//   imported into visuals (paths, text through the font layer, images, form
//   groups) and freed.
// The target: the import takes at most three times the bare pass.
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "CorpusBench.h"

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/PDFDoc.h"
#include "PDF/Startup/Norvance.h"
#include "PageModel/ZQBind.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQPage.h"

namespace {

using namespace kzr;

constexpr int kMaxDepth = 32;

void Initialise() {
    static const bool done = [] {
        PDF::Norvance::Initialize();
        return true;
    }();
    (void)done;
}

std::vector<std::unique_ptr<PDF::PDFDoc>>& Documents() {
    static std::vector<std::unique_ptr<PDF::PDFDoc>> docs = [] {
        std::vector<std::unique_ptr<PDF::PDFDoc>> out;
        for (const bench::CorpusFile& file : bench::CorpusFiles()) {
            try {
                auto doc = std::make_unique<PDF::PDFDoc>(UString::FromStdStringUtf8(file.path.string()));
                if (!doc->InitStdSecurityHandler(UString::FromStdStringUtf8(file.password))) continue;
                // Files whose page tree the toolkit refuses stay out of both.
                if (doc->GetPageCount() <= 0) continue;
                out.push_back(std::move(doc));
            } catch (const Common::Exception& ex) {
                if (Common::IsResourceFailure(ex)) throw;
            }
        }
        return out;
    }();
    return docs;
}

UInt64 Walk(PDF::ElementReader& reader, int depth) {
    UInt64 n = 0;
    while (PDF::Element* e = reader.Next()) {
        ++n;
        if (e->GetType() == PDF::Element::e_form && depth < kMaxDepth) {
            reader.FormBegin();
            n += Walk(reader, depth + 1);
            reader.End();
        }
    }
    return n;
}

void BM_ElementReaderPass(benchmark::State& state) {
    Initialise();
    auto& docs = Documents();
    if (docs.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    UInt64 pages = 0, elements = 0;
    for (auto _ : state) {
        pages = elements = 0;
        for (auto& doc : docs) {
            const int count = doc->GetPageCount();
            for (int i = 1; i <= count; ++i) {
                ++pages;
                try {
                    PDF::ElementReader reader;
                    reader.Begin(doc->GetPage(i));
                    elements += Walk(reader, 0);
                    reader.End();
                } catch (const Common::Exception& ex) {
                    if (Common::IsResourceFailure(ex)) throw;
                }
            }
        }
    }
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["elements"] = static_cast<double>(elements);
    state.counters["pages_per_second"] = benchmark::Counter(
        static_cast<double>(pages) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ElementReaderPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PageModelImport(benchmark::State& state) {
    Initialise();
    auto& docs = Documents();
    if (docs.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    // Bound once, as the reader pass opens its documents once: the
    // documents' fonts are made on the first pass and kept, as the
    // toolkit keeps its own.
    std::vector<PageModel::ZQDoc*> bound;
    for (auto& doc : docs) {
        int status = 0;
        if (PageModel::ZQDoc* zq = PageModel::zqDocBindPDF(*doc, nullptr, &status)) bound.push_back(zq);
    }
    UInt64 pages = 0, failed = 0;
    for (auto _ : state) {
        pages = failed = 0;
        for (PageModel::ZQDoc* zq : bound) {
            for (std::int32_t i = 0; i < zq->pageCount; ++i) {
                ++pages;
                int status = 0;
                PageModel::ZQPage* page = PageModel::zqDocImportPage(zq, i, &status, nullptr);
                if (status) ++failed;
                if (page) PageModel::zqPageFree(page);
            }
        }
    }
    for (PageModel::ZQDoc* zq : bound) PageModel::zqDocFree(zq);
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["pages_failed"] = static_cast<double>(failed);
    state.counters["pages_per_second"] = benchmark::Counter(
        static_cast<double>(pages) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PageModelImport)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
