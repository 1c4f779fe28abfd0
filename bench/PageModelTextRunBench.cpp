// Text runs to TJ arrays. One line of N alike one-character text visuals
// (a page of "(a) Tj" repeated, imported into the page model) with runs
// combined, made into pieces as a writer would ask for them.
// - BM_LongRunPieces: the whole line is one run of N visuals.
// The target: time in proportion to N (the run's characters grow by
// doubling, not by a copy per visual); the fitted complexity is O(N).
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "PDF/PDFDoc.h"
#include "PDF/Startup/Norvance.h"
#include "PageModel/ZQBind.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQPage.h"
#include "PageModel/ZQText.h"
#include "PageModel/ZQTextRun.h"
#include "PageModel/ZQVis.h"

namespace {

using namespace kzr;

std::string Object(int number, const std::string& body) {
    return std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
}

// A page whose content shows n characters, one Tj each, on one line.
std::string LineFile(int n) {
    std::string content = "BT /F1 1 Tf 0.001 Tc 10 100 Td ";
    for (int k = 0; k < n; ++k) content += "(a) Tj ";
    content += "ET";
    std::string file = "%PDF-1.7\n";
    file += Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    file += Object(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    file += Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1000000 200] /Contents 4 0 R "
                      "/Resources << /Font << /F1 5 0 R >> >> >>");
    file += Object(4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    file += Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    file += "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
    return file;
}

void BM_LongRunPieces(benchmark::State& state) {
    static const bool initialised = (PDF::Norvance::Initialize(), true);
    (void)initialised;
    const int n = static_cast<int>(state.range(0));
    const std::string file = LineFile(n);
    PDF::PDFDoc pdf(reinterpret_cast<const UInt8*>(file.data()), file.size());
    int status = 0;
    PageModel::ZQDoc* doc = PageModel::zqDocBindPDF(pdf, nullptr, &status);
    PageModel::ZQPage* page = doc ? PageModel::zqDocImportPage(doc, 0, &status, nullptr) : nullptr;
    PageModel::ZQVis* first = page && page->root ? page->root->next : nullptr;
    if (!first || first->kind != PageModel::kZQVisText) {
        state.SkipWithError("the line did not import");
        PageModel::zqDocFree(doc);
        return;
    }
    PageModel::zqGetGlobal()->showInvisibles = 0;
    std::int32_t visuals = 0;
    for (auto _ : state) {
        PageModel::ZQTJRun run{};
        PageModel::zqTextRunToPieces(page, static_cast<PageModel::ZQText*>(first), &run);
        visuals = run.visCount;
        benchmark::DoNotOptimize(run.pieces);
        PageModel::zqTJRunFree(&run);
    }
    PageModel::zqGetGlobal()->showInvisibles = 1;
    if (visuals != n) state.SkipWithError("the line is not one run");
    state.SetComplexityN(n);
    state.counters["visuals"] = visuals;
    PageModel::zqPageFree(page);
    PageModel::zqDocFree(doc);
}
BENCHMARK(BM_LongRunPieces)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

}  // namespace
