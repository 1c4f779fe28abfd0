// Template inputs and tables beside the tools people would use instead, in
// one run on the same content:
//
// BM_MarkdownFill / BM_CmarkGfmHtml: a 100 KB Markdown document (headings,
// paragraphs with emphasis, strong emphasis, smart quotes and links, bullet
// and numbered lists, some nested) written into flow content by the
// Markdown input, beside `cmark-gfm --smart -t html` on the same text run as
// a process (its start-up included; BM_CmarkGfmHtml also reports the
// start-up alone, on an empty file). The peer's counter "ratio" is its time
// over ours.
//
// BM_TablePagesIntoPDF / BM_WeasyprintTable: 2,000 rows of 5 columns of
// fixed widths (2 header rows repeated on each page, every seventh row
// three lines high and kept together, every fifth row starting a cell
// merged over three rows) read from the properties JSON form, paginated and
// saved as a PDF, beside `weasyprint` on the same table in HTML (fixed
// layout, collapsed borders), as tests/Layout/Tables/
// table-weasyprint-figure.py builds both. Pages per second for both; the
// peer's counters "ratio" and "cpu_ratio" are our pages per wall and CPU
// second over its.
//
// Both peers are skipped when missing. The scratch files go to TMPDIR.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "CorpusBench.h"
#include "Common/Exception.h"
#include "Common/RefCounted.h"
#include "Common/StringRef.h"
#include "Common/UString.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Markup/MarkupWriter.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/FlowDocumentProperties.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/PDFDoc.h"
#include "PDF/Startup/Norvance.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;
namespace L = kzr::Layout;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// CPU seconds (user and system) of this process, or of its waited-for
// children: the machine may be shared, and wall time then counts the wait.
double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::filesystem::path Scratch(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return std::filesystem::path(dir && *dir ? dir : "/tmp") / (std::string("kzr-template-bench-") + name);
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The first line a command prints, empty when it does not run.
std::string FirstLine(const std::string& command) {
    std::string line;
    if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[256];
        if (std::fgets(buffer, sizeof buffer, p)) line = buffer;
        pclose(p);
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

// ---- Markdown ------------------------------------------------------------------------

// Words cycle through a fixed list: every run reads the same text.
std::string MarkdownDocument(std::size_t bytes) {
    static const char* const kWords[] = {"layout", "tables", "flow", "of", "the", "page", "columns", "rows",
                                         "template", "data", "fills", "text", "and", "each", "cell", "width"};
    std::size_t w = 0;
    auto words = [&](int n) {
        std::string out;
        for (int i = 0; i < n; ++i, ++w) out += std::string(i ? " " : "") + kWords[(w * 7 + w / 16) % 16];
        return out;
    };
    std::string out;
    for (int section = 1; out.size() < bytes; ++section) {
        out += "## " + std::to_string(section) + ". " + words(4) + "\n\n";
        for (int p = 0; p < 3; ++p) {
            out += words(12) + " *" + words(2) + "* " + words(9) + " **" + words(3) + "** \"" + words(3) +
                   "\" -- " + words(6) + " [" + words(2) + "](https://example.org/doc/" + std::to_string(section) +
                   "/" + std::to_string(p) + ") " + words(14) + ".\n" + words(10) + " _" + words(2) + "_'s " +
                   words(8) + "...\n\n";
        }
        if (section % 2) {
            for (int i = 0; i < 4; ++i) out += "- " + words(6) + " **" + words(1) + "**\n";
            out += "  - " + words(5) + "\n  - " + words(4) + " *" + words(1) + "*\n\n";
        } else {
            for (int i = 1; i <= 5; ++i) out += std::to_string(i) + ". " + words(8) + "\n";
            out += "\n";
        }
        if (section % 5 == 0) out += "### " + words(3) + "\n\n" + words(20) + "\n\n---\n\n";
    }
    return out;
}

const std::string& Markdown() {
    static const std::string text = MarkdownDocument(100 * 1024);
    return text;
}

// Our wall and CPU time per document, for the peer's ratios (0 when ours
// did not run).
double g_markdown_seconds = 0, g_markdown_cpu_seconds = 0;

// Throws TemplateException when the input refuses the text.
void FillMarkdown(const std::string& text) {
    L::SimpleFlowDocument document;
    L::SimpleParagraph& paragraph = document.AddParagraph();
    L::SimpleTextRun* prototype = paragraph.AddText(StringRef());
    prototype->SetFlags(L::Template::TemplateFlags::kTemplateInserted);
    L::Template::TemplateElementPath path = L::Template::TemplateElementPathOf(*prototype);
    L::Template::InsertMarkup(StringRef(text), L::Template::kMarkupMarkdown, L::Template::MarkupDocumentContext(),
                              path, nullptr);
    benchmark::DoNotOptimize(document.RootNode().FirstChild());
}

void BM_MarkdownFill(benchmark::State& state) {
    const std::string& text = Markdown();
    if (text.size() > L::Limits::kMaxMarkdownLength) {
        state.SkipWithError("document beyond the Markdown length limit");
        return;
    }
    try {
        FillMarkdown(text);
    } catch (const Common::Exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    const Clock::time_point start = Clock::now();
    const double cpu = CpuSeconds(RUSAGE_SELF);
    for (auto _ : state) FillMarkdown(text);
    g_markdown_seconds = Seconds(start) / double(state.iterations());
    g_markdown_cpu_seconds = (CpuSeconds(RUSAGE_SELF) - cpu) / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_MarkdownFill)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_CmarkGfmHtml(benchmark::State& state) {
    const std::string version = FirstLine("cmark-gfm --version");
    if (version.empty()) {
        state.SkipWithError("cmark-gfm is missing");
        return;
    }
    const std::filesystem::path input = Scratch("doc.md"), empty = Scratch("empty.md");
    WriteFile(input, Markdown());
    WriteFile(empty, "");
    const std::vector<std::string> args = {"--smart", "-t", "html", input.string()};
    if (bench::RunToolArgs("cmark-gfm", args) != 0) {
        state.SkipWithError("cmark-gfm failed on the document");
        return;
    }
    double total = 0;
    const double cpu = CpuSeconds(RUSAGE_CHILDREN);
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        bench::RunToolArgs("cmark-gfm", args);
        const double took = Seconds(start);
        total += took;
        state.SetIterationTime(took);
    }
    const double per_run = total / double(state.iterations());
    const double cpu_per_run = (CpuSeconds(RUSAGE_CHILDREN) - cpu) / double(state.iterations());
    // The start-up alone, to read the parse out of the process time.
    const int kStarts = 50;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kStarts; ++i) bench::RunToolArgs("cmark-gfm", {"--smart", "-t", "html", empty.string()});
    state.counters["startup_ms"] = 1000 * Seconds(start) / kStarts;
    state.counters["cpu_ms"] = 1000 * cpu_per_run;
    if (g_markdown_seconds > 0) {
        state.counters["ratio"] = per_run / g_markdown_seconds;
        state.counters["cpu_ratio"] = cpu_per_run / g_markdown_cpu_seconds;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Markdown().size()));
    state.SetLabel(version);
    std::filesystem::remove(input);
    std::filesystem::remove(empty);
}
BENCHMARK(BM_CmarkGfmHtml)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// ---- tables --------------------------------------------------------------------------

constexpr int kRows = 2000, kHeaders = 2;
constexpr int kWidths[] = {60, 90, 120, 90, 80};
constexpr int kColumns = 5;
constexpr int kPageWidth = 500, kPageHeight = 700, kMargin = 36;
constexpr int kKeepEvery = 7, kMergeEvery = 5, kMergeRows = 3, kMergeColumn = 1;

bool IsKept(int r) { return r % kKeepEvery == 3; }
bool MergeStart(int r) { return r % kMergeEvery == 1 && r + kMergeRows <= kRows; }
bool Covered(int r, int c) {
    if (c != kMergeColumn) return false;
    for (int k = 1; k < kMergeRows; ++k)
        if (r - k >= 0 && MergeStart(r - k)) return true;
    return false;
}

// The lines of a cell: one, or three in the last column of a kept row.
std::vector<std::string> CellLines(int y, int c) {
    if (y < kHeaders) return {"h" + std::to_string(y) + "c" + std::to_string(c)};
    const int r = y - kHeaders;
    char base[16];
    std::snprintf(base, sizeof base, "r%04dc%d", r, c);
    if (IsKept(r) && c == kColumns - 1) return {base, std::string(base) + "x", std::string(base) + "y"};
    return {base};
}

int SpanOf(int y, int c) { return y >= kHeaders && c == kMergeColumn && MergeStart(y - kHeaders) ? kMergeRows : 1; }
bool Absent(int y, int c) { return y >= kHeaders && Covered(y - kHeaders, c); }

// The properties form: sizes in 1/40 pt; Liberation Serif 10 pt, 2/1 pt
// padding, 0.5 pt black borders.
std::string TableJson() {
    const std::string border = "{\"102\":20,\"23\":4278190080}";
    const std::string borders = "{\"11\":" + border + ",\"12\":" + border + ",\"13\":" + border + ",\"14\":" + border + "}";
    std::string out = "{\"1\":8,\"5\":[{\"1\":23,\"5\":[{\"1\":16,\"143\":5,\"145\":[";
    for (int c = 0; c < kColumns; ++c) out += (c ? "," : "") + std::to_string(kWidths[c] * 40);
    out += "],\"5\":[";
    for (int y = 0; y < kRows + kHeaders; ++y) {
        out += y ? ",{\"1\":17" : "{\"1\":17";
        if (y < kHeaders) out += ",\"147\":34";  // repeated header row
        else if (IsKept(y - kHeaders)) out += ",\"147\":4";
        out += ",\"5\":[";
        bool first = true;
        for (int c = 0; c < kColumns; ++c) {
            if (Absent(y, c)) continue;
            out += first ? "{" : ",{";
            first = false;
            out += "\"1\":15,\"156\":" + std::to_string(y) + ",\"157\":" + std::to_string(c) +
                   ",\"40\":{\"11\":80,\"12\":40,\"13\":80,\"14\":40},\"81\":" + borders;
            if (SpanOf(y, c) > 1) out += ",\"155\":" + std::to_string(SpanOf(y, c));
            out += ",\"5\":[";
            bool first_line = true;
            for (const std::string& line : CellLines(y, c)) {
                out += first_line ? "" : ",";
                first_line = false;
                out += "{\"1\":14,\"5\":[{\"1\":7,\"4\":\"" + line +
                       "\",\"3\":{\"28\":\"Liberation Serif\",\"34\":10}}]}";
            }
            out += "]}";
        }
        out += "]}";
    }
    out += "]}]}]}";
    return out;
}

std::string TableHtml() {
    std::string out =
        "<html><head><style>@page { size: 500pt 700pt; margin: 36pt } body { margin: 0; font-family: "
        "'Liberation Serif'; font-size: 10pt } table { border-collapse: collapse; table-layout: fixed; width: "
        "440pt } td { border: 0.5pt solid black; padding: 1pt 2pt; vertical-align: top } td div { margin: 0 } "
        "tr.kept { break-inside: avoid }</style></head><body><table><colgroup>";
    for (int c = 0; c < kColumns; ++c) out += "<col style=\"width: " + std::to_string(kWidths[c]) + "pt\">";
    out += "</colgroup>\n<thead>";
    for (int y = 0; y < kRows + kHeaders; ++y) {
        if (y == kHeaders) out += "</thead><tbody>";
        out += y >= kHeaders && IsKept(y - kHeaders) ? "<tr class=\"kept\">" : "<tr>";
        for (int c = 0; c < kColumns; ++c) {
            if (Absent(y, c)) continue;
            out += SpanOf(y, c) > 1 ? "<td rowspan=\"" + std::to_string(SpanOf(y, c)) + "\">" : "<td>";
            for (const std::string& line : CellLines(y, c)) out += "<div>" + line + "</div>";
            out += "</td>";
        }
        out += "</tr>\n";
    }
    out += "</tbody></table></body></html>\n";
    return out;
}

// The page reaches the default description and each section's own, as
// flow-render's page options do.
void SetPage(L::iSectionDescription& d) {
    d.SetPageSize(kPageWidth, kPageHeight);
    d.SetMargins(kMargin, kMargin, kMargin, kMargin);
}

void SetPage(L::SimpleFlowDocument& document) {
    L::iPaginationDescription& description = document.CurrentDescription();
    SetPage(description.DefaultDescription());
    for (L::iContentElement* child = document.RootNode().FirstChild(); child; child = child->Next()) {
        L::iContentNode* node = child->AsContentNode();
        if (node && L::DocumentSection::FromNode(node) && description.DescriptionOf(node))
            SetPage(description.DescriptionForEdit(node));
    }
}

// Read, paginated and saved at path; answers the pages.
UInt32 TablePdf(const std::string& json, const std::filesystem::path& path) {
    L::SimpleFlowDocument document;
    L::ReadFlowDocument(StringRef(json.data(), static_cast<UInt32>(json.size())), document);
    SetPage(document);
    auto sdf = Common::CountedRef<SDF::SDFLinarDoc>::Adopt(SDF::SDFLinarDoc::CreateScratch());
    PDF::PDFDoc doc(sdf.Get());
    UInt32 pages = 0;
    {
        PDF::ElementWriter writer;
        PDF::FlowToPDFStream out(doc, writer);
        out.SetPageMode(true);
        L::PaginationSettings settings;
        settings.SetFontData(L::BuiltInFontData());
        if (!L::PaginateAll(document, document.CurrentDescription(), out, settings)) return 0;
        if (out.IsPageOpen()) out.EndPage();
        pages = out.GetPageCount();
    }
    doc.GetSDFDoc()->Save(UString::FromStdStringUtf8(path.string()), 0, nullptr, "%PDF-1.7");
    return pages;
}

// Our pages per wall and per CPU second, for the peer's ratios (0 when ours
// did not run).
double g_table_pages_per_second = 0, g_table_pages_per_cpu_second = 0;

// Pages of a PDF as pdfinfo reads them, 0 when it cannot.
int PdfPages(const std::filesystem::path& pdf) {
    const std::string line = FirstLine("pdfinfo '" + pdf.string() + "' | grep '^Pages:'");
    return line.size() > 6 ? std::atoi(line.c_str() + 6) : 0;
}

void BM_TablePagesIntoPDF(benchmark::State& state) {
    static const bool started = (PDF::Norvance::Initialize(), true);
    (void)started;
    const std::string json = TableJson();
    const std::filesystem::path pdf = Scratch("table.pdf");
    UInt32 pages = 0;
    double seconds = 0;
    const double cpu = CpuSeconds(RUSAGE_SELF);
    try {
        for (auto _ : state) {
            const Clock::time_point start = Clock::now();
            pages = TablePdf(json, pdf);
            seconds += Seconds(start);
        }
    } catch (const Common::Exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    if (pages == 0) {
        state.SkipWithError("the table could not be laid out");
        return;
    }
    g_table_pages_per_second = double(pages) * double(state.iterations()) / seconds;
    g_table_pages_per_cpu_second = double(pages) * double(state.iterations()) / (CpuSeconds(RUSAGE_SELF) - cpu);
    state.counters["pages"] = pages;
    state.counters["pages_per_s"] = g_table_pages_per_second;
    state.counters["pages_per_cpu_s"] = g_table_pages_per_cpu_second;
    state.counters["pdfinfo_pages"] = PdfPages(pdf);
    state.counters["json_kb"] = double(json.size()) / 1024;
    std::filesystem::remove(pdf);
}
BENCHMARK(BM_TablePagesIntoPDF)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WeasyprintTable(benchmark::State& state) {
    const std::string version = FirstLine("weasyprint --version");
    if (version.empty()) {
        state.SkipWithError("weasyprint is missing");
        return;
    }
    const std::filesystem::path html = Scratch("table.html"), pdf = Scratch("table-peer.pdf");
    WriteFile(html, TableHtml());
    int pages = 0;
    double seconds = 0;
    const double cpu = CpuSeconds(RUSAGE_CHILDREN);
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const int status = bench::RunToolArgs("weasyprint", {html.string(), pdf.string()});
        const double took = Seconds(start);
        seconds += took;
        state.SetIterationTime(took);
        if (status != 0) {
            state.SkipWithError("weasyprint failed on the table");
            break;
        }
    }
    const double cpu_seconds = CpuSeconds(RUSAGE_CHILDREN) - cpu;
    pages = PdfPages(pdf);
    if (pages > 0) {
        const double rate = double(pages) * double(state.iterations()) / seconds;
        const double cpu_rate = double(pages) * double(state.iterations()) / cpu_seconds;
        state.counters["pages"] = pages;
        state.counters["pages_per_s"] = rate;
        state.counters["pages_per_cpu_s"] = cpu_rate;
        if (g_table_pages_per_second > 0) {
            state.counters["ratio"] = g_table_pages_per_second / rate;
            state.counters["cpu_ratio"] = g_table_pages_per_cpu_second / cpu_rate;
        }
    }
    state.SetLabel(version);
    std::filesystem::remove(html);
    std::filesystem::remove(pdf);
}
BENCHMARK(BM_WeasyprintTable)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
