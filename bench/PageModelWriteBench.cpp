// Writing a page's content back from the page model after a one-line edit,
// beside a plain copy of the same page's content through the reader and the
// writer. Both run over the first page of each file of the development
// corpus (KZR_CORPUS_DIR, files from its MANIFEST.tsv) whose page imports
// whole and writes back; each document is opened afresh from memory for
// every run, outside the timing, so that every run writes the same page.
// - BM_PlainContentCopy: each element of the page read and written again as
//   the page's new content, read as the write-back reads it.
// - BM_OneLineWriteBack: the page imported, a galley with one typed line
//   made at (72, 72), all outside the timing; timed: the write-back that
//   copies the unchanged elements and writes the line after them.
// The target: the write-back takes at most 1.5 times the plain copy.
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "CorpusBench.h"

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Page.h"
#include "PDF/PDFDoc.h"
#include "PDF/Startup/Norvance.h"
#include "SDF/Obj.h"
#include "PageModel/ZQBind.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQPage.h"
#include "PageModel/ZQTLine.h"
#include "PageModel/ZQTLineEdit.h"
#include "PageModel/ZQWrite.h"

namespace {

using namespace kzr;

constexpr const char16_t kLine[] = u"Quick brown fox, \u2018quoted\u2019 ffi \u00bd";

struct Source {
    std::string bytes;
    std::string password;
};

void Initialise() {
    static const bool done = [] {
        PDF::Norvance::Initialize();
        return true;
    }();
    (void)done;
}

std::unique_ptr<PDF::PDFDoc> Open(const Source& source) {
    auto doc = std::make_unique<PDF::PDFDoc>(reinterpret_cast<const UInt8*>(source.bytes.data()),
                                             static_cast<UInt64>(source.bytes.size()));
    if (!doc->InitStdSecurityHandler(UString::FromStdStringUtf8(source.password))) return nullptr;
    if (doc->GetPageCount() <= 0) return nullptr;
    return doc;
}

void PlainCopy(PDF::PDFDoc& doc) {
    PDF::Page page = doc.GetPage(1);
    SDF::Obj* dict = page.GetSDFObj();
    SDF::Obj* resources = dict ? PDF::Page::FindInheritedResources(dict->Resolve(true)) : nullptr;
    PDF::ElementReader reader;
    reader.Begin(page);
    reader.SwapParserOption(false);
    PDF::ElementWriter writer;
    writer.Begin(page, PDF::ElementWriter::e_replacement, false, true, resources);
    while (PDF::Element* e = reader.Next()) writer.WriteElement(*e);
    reader.End();
    writer.End();
}

// A document bound to the engine with its first page imported and a line
// typed into a new galley, ready to be written back.
struct Edited {
    std::unique_ptr<PDF::PDFDoc> pdf;
    PageModel::ZQDoc* doc = nullptr;
    PageModel::ZQPage* page = nullptr;

    ~Edited() {
        if (page) PageModel::zqPageFree(page);
        if (doc) PageModel::zqDocFree(doc);
    }
};

bool Prepare(const Source& source, Edited& out) {
    out.pdf = Open(source);
    if (!out.pdf) return false;
    int status = 0;
    out.doc = PageModel::zqDocBindPDF(*out.pdf, nullptr, &status);
    if (!out.doc) return false;
    out.page = PageModel::zqDocImportPage(out.doc, 0, &status, nullptr);
    if (!out.page || status != 0) return false;
    PageModel::ZQGalley* galley = nullptr;
    if (PageModel::zqPageNewGalley(out.page, 72, 72, 12, &galley) != 0 || !galley) return false;
    for (std::int32_t k = 0; kLine[k]; ++k)
        if (PageModel::zqTLInsertChar(PageModel::zqGalleyLastLine(galley), INT32_MAX, kLine[k], nullptr, nullptr,
                                      nullptr, 12) != 0)
            return false;
    return PageModel::zqPagePrepareInjection(out.page) == 0;
}

// The files whose first page both ways can write.
std::vector<Source>& Sources() {
    static std::vector<Source> sources = [] {
        std::vector<Source> out;
        for (const bench::CorpusFile& file : bench::CorpusFiles()) {
            std::ifstream in(file.path, std::ios::binary);
            Source source{std::string(std::istreambuf_iterator<char>(in), {}), file.password};
            if (source.bytes.empty()) continue;
            try {
                {
                    Edited edited;
                    if (!Prepare(source, edited) || PageModel::zqPageWriteBack(edited.page, 1) != 0) continue;
                }
                std::unique_ptr<PDF::PDFDoc> doc = Open(source);
                if (!doc) continue;
                PlainCopy(*doc);
                out.push_back(std::move(source));
            } catch (const Common::Exception& ex) {
                if (Common::IsResourceFailure(ex)) throw;
            }
        }
        return out;
    }();
    return sources;
}

void BM_PlainContentCopy(benchmark::State& state) {
    Initialise();
    auto& sources = Sources();
    if (sources.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    for (auto _ : state) {
        for (const Source& source : sources) {
            state.PauseTiming();
            std::unique_ptr<PDF::PDFDoc> doc = Open(source);
            state.ResumeTiming();
            PlainCopy(*doc);
            state.PauseTiming();
            doc.reset();
            state.ResumeTiming();
        }
    }
    state.counters["pages"] = static_cast<double>(sources.size());
}
BENCHMARK(BM_PlainContentCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OneLineWriteBack(benchmark::State& state) {
    Initialise();
    auto& sources = Sources();
    if (sources.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    std::int64_t failed = 0;
    for (auto _ : state) {
        failed = 0;
        for (const Source& source : sources) {
            state.PauseTiming();
            auto edited = std::make_unique<Edited>();
            const bool ready = Prepare(source, *edited);
            state.ResumeTiming();
            if (!ready || PageModel::zqPageWriteBack(edited->page, 1) != 0) ++failed;
            state.PauseTiming();
            edited.reset();
            state.ResumeTiming();
        }
    }
    state.counters["pages"] = static_cast<double>(sources.size());
    state.counters["pages_failed"] = static_cast<double>(failed);
}
BENCHMARK(BM_OneLineWriteBack)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
