// Pagination of 1,200 plain paragraphs (Liberation Serif 11 pt, 40 to 100
// words each, 468 pt wide on Letter pages) through the PDF output into a
// new document, per iteration. Counters: pages_per_s, and peak_rss_mb, the
// process's peak resident set (getrusage) after the runs. The same text
// beside weasyprint in one hyperfine run (flow-render --paginate against
// weasyprint on an HTML page of the same paragraphs) is in the figure notes.
// BM_PaginateWithoutOutput/N lays out the first N pages of 11,500
// paragraphs (over 1,000 pages) for a handler that keeps nothing, once:
// the same document either way, so a heap profile of 100 pages against
// 1,000 shows what the pagination itself holds on to
// (tests/PDF/Layout/paginate-heap-figure.sh).
// BM_PaginateAlternatingStyles/F lays out 300 paragraphs whose words switch
// between roman, italic and bold italic (emphasis word by word, as Markdown
// gives), in Liberation Serif (F = 0) or in a family no provider has (F = 1,
// each face from the fallback families). Target: a style switch searches
// no provider again, so F = 1 within 1.1x of F = 0. BM_PaginateOneStyle/F
// is the same runs in one style.
#include <sys/resource.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Common/RefCounted.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Style/iTextStyle.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/PDFDoc.h"
#include "PDF/Startup/Norvance.h"
#include "SDF/SDFDoc.h"

namespace {

namespace L = kzr::Layout;

constexpr int kPaginateBenchParagraphs = 1200;

// Fixed seed: every run lays out the same words.
const std::vector<std::string>& PaginateBenchParagraphs() {
    static const std::vector<std::string> paragraphs = [] {
        static const char* const kWords[] = {"pagination", "of", "plain", "paragraphs", "breaks", "lines", "at",
                                             "the", "width", "and", "pages", "at", "their", "bottom", "margin"};
        std::mt19937 random(0x9A6E);
        std::vector<std::string> out;
        for (int i = 0; i < kPaginateBenchParagraphs; ++i) {
            std::string text;
            const int words = 40 + int(random() % 61);
            for (int w = 0; w < words; ++w) text += std::string(w ? " " : "") + kWords[random() % 15];
            out.push_back(std::move(text));
        }
        return out;
    }();
    return paragraphs;
}

void PaginateBenchDocument(L::SimpleFlowDocument& document, size_t paragraphs) {
    L::iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
    d.SetPageSize(612, 792);
    d.SetMargins(72, 72, 72, 72);
    const std::vector<std::string>& texts = PaginateBenchParagraphs();
    for (size_t i = 0; i < paragraphs; ++i) {
        L::SimpleParagraph& para = document.AddParagraph();
        L::StyleHandle style = document.StyleManager().NewTextStyle();
        style.TextStyle()->SetFontFace("Liberation Serif");
        style.TextStyle()->SetFontSize(11);
        para.InsertTextRun(texts[i % texts.size()], style, L::ChildPosition::End());
    }
}

void BM_PaginateParagraphsIntoPDF(benchmark::State& state) {
    static const bool started = (kzr::PDF::Norvance::Initialize(), true);
    (void)started;
    kzr::UInt32 pages = 0;
    for (auto _ : state) {
        L::SimpleFlowDocument document;
        PaginateBenchDocument(document, PaginateBenchParagraphs().size());
        auto sdf = kzr::Common::CountedRef<kzr::SDF::SDFLinarDoc>::Adopt(kzr::SDF::SDFLinarDoc::CreateScratch());
        kzr::PDF::PDFDoc doc(sdf.Get());
        kzr::PDF::ElementWriter writer;
        kzr::PDF::FlowToPDFStream out(doc, writer);
        out.SetPageMode(true);
        L::PaginationSettings settings;
        settings.SetFontData(L::BuiltInFontData());
        L::PaginateAll(document, document.CurrentDescription(), out, settings);
        pages += out.GetPageCount();
        benchmark::DoNotOptimize(pages);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["pages_per_s"] = benchmark::Counter(double(pages), benchmark::Counter::kIsRate);
    state.counters["peak_rss_mb"] = double(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_PaginateParagraphsIntoPDF)->Unit(benchmark::kMillisecond)->Iterations(3);

// Pages are counted as the handler sees them begin.
class PaginateBenchPages : public L::NullContentStream {
public:
    void BeginPage(kzr::Int32, kzr::Int32) override { ++m_pages; }
    kzr::UInt32 m_pages = 0;
};

void BM_PaginateWithoutOutput(benchmark::State& state) {
    kzr::UInt32 pages = 0;
    for (auto _ : state) {
        L::SimpleFlowDocument document;
        PaginateBenchDocument(document, 11500);
        PaginateBenchPages handler;
        L::PaginationSettings settings;
        settings.SetFontData(L::BuiltInFontData());
        settings.m_page_limit = static_cast<kzr::UInt32>(state.range(0));
        settings.m_limit_ends_quietly = true;
        L::PaginateAll(document, document.CurrentDescription(), handler, settings);
        pages += handler.m_pages;
    }
    state.counters["pages"] = double(pages) / double(state.iterations());
    state.counters["pages_per_s"] = benchmark::Counter(double(pages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PaginateWithoutOutput)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Paragraphs of single-word runs, each word in the style after the last.
void PaginateBenchStyledWords(benchmark::State& state, int styles) {
    const char* const family = state.range(0) == 0 ? "Liberation Serif" : "No Such Family";
    kzr::UInt32 pages = 0;
    for (auto _ : state) {
        L::SimpleFlowDocument document;
        L::iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
        d.SetPageSize(612, 792);
        d.SetMargins(72, 72, 72, 72);
        std::vector<L::StyleHandle> handles;
        for (int k = 0; k < styles; ++k) {
            L::StyleHandle style = document.StyleManager().NewTextStyle();
            style.TextStyle()->SetFontFace(family);
            style.TextStyle()->SetFontSize(11);
            style.TextStyle()->SetItalic(k > 0);
            style.TextStyle()->SetBold(k > 1);
            handles.push_back(style);
        }
        const std::vector<std::string>& texts = PaginateBenchParagraphs();
        int word = 0;
        for (int i = 0; i < 300; ++i) {
            L::SimpleParagraph& para = document.AddParagraph();
            const std::string& text = texts[size_t(i) % texts.size()];
            for (size_t at = 0; at < text.size();) {
                size_t end = text.find(' ', at);
                end = end == std::string::npos ? text.size() : end + 1;
                para.InsertTextRun(text.substr(at, end - at), handles[size_t(word++ % styles)], L::ChildPosition::End());
                at = end;
            }
        }
        PaginateBenchPages handler;
        L::PaginationSettings settings;
        settings.SetFontData(L::BuiltInFontData());
        L::PaginateAll(document, document.CurrentDescription(), handler, settings);
        pages += handler.m_pages;
    }
    state.counters["pages"] = double(pages) / double(state.iterations());
    state.counters["pages_per_s"] = benchmark::Counter(double(pages), benchmark::Counter::kIsRate);
}

void BM_PaginateAlternatingStyles(benchmark::State& state) { PaginateBenchStyledWords(state, 3); }
BENCHMARK(BM_PaginateAlternatingStyles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PaginateOneStyle(benchmark::State& state) { PaginateBenchStyledWords(state, 1); }
BENCHMARK(BM_PaginateOneStyle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
