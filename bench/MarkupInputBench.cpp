// Template markup at its length bounds: cmark-gfm's parse and walk of the
// worst inputs known for it (runs of "[", "*", "_", "<", table headers as
// wide as a line may be, numbered lists, many separate lists) at Limits::kMaxMarkdownLength, and
// template HTML of the same size written into a paragraph. Target: every
// input within 0.5 s per call, so that the bounds keep one template fill
// short whatever its data.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/StringRef.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Markup/MarkdownInput.h"
#include "Layout/Markup/MarkupWriter.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"

namespace {

using namespace kzr;

// Each markup benchmark picks its input by the range argument, builds the text before the timed
// loop and hands it either straight to the parser or to Write. Write makes a new document per
// call, so no iteration meets content left by the one before. Input and kNames are indexed by the
// same argument and have to stay in step. Texts are made of whole pieces, so they can end a little
// under the limit but not over it.
std::string Repeat(const std::string& piece, std::size_t bytes) {
    // The size is tested before each append: the 7-byte piece "*a **b " with 20 bytes gives two
    // pieces, 14 bytes. A piece longer than the bound gives an empty string, and an empty piece
    // would loop forever.
    std::string out;
    while (out.size() + piece.size() <= bytes) out += piece;
    return out;
}

std::string WideTables(std::size_t bytes) {
    // Both rows start with one pipe and the loop adds one per column from 1, so a row has exactly
    // the allowed number of pipes: a limit of 4 would give "|a|a|a|" over "|-|-|-|".
    std::string header = "|", rule = "|";
    for (UInt32 i = 1; i < Layout::Limits::kMaxMarkdownLinePipes; ++i) {
        header += "a|";
        rule += "-|";
    }
    // The blank line ends a table; without it the next header would be read as a further row of
    // the same table.
    return Repeat(header + "\n" + rule + "\n\n", bytes);
}

std::string Input(int which) {
    const std::size_t n = Layout::Limits::kMaxMarkdownLength;
    switch (which) {
        case 0: return Repeat("[", n);
        case 1: return Repeat("*a", n);
        case 2: return Repeat("_a", n);
        case 3: return Repeat("<", n);
        case 4: return Repeat("[a](", n);
        case 5: return Repeat("1. ", n);
        case 6: return WideTables(n);
        case 7: return Repeat("a\n", n);
        // The paragraph is needed between the lists, since blank lines alone would leave all items
        // in one loose list.
        case 9: return Repeat("- a\n- b\n\npara\n\n", n);
        // Index 8, "mixed-emphasis" in kNames, has no case of its own and lands here.
        default: return Repeat("*a **b ", n);
    }
}

const char* const kNames[] = {"brackets", "stars", "underscores", "less-than", "link-openers",
                              "numbered", "wide-tables", "soft-breaks", "mixed-emphasis",
                              "separate-lists"};

void BM_MarkdownParse(benchmark::State& state) {
    const std::string text = Input(static_cast<int>(state.range(0)));
    state.SetLabel(kNames[state.range(0)]);
    for (auto _ : state) {
        // The handler is constructed and destroyed inside the loop, so both are part of the
        // measured time.
        cmark::MarkdownHandler handler{StringRef(text)};
        benchmark::DoNotOptimize(&handler);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
// DenseRange includes both ends, so 0 to 9 makes ten runs, one per entry of kNames.
BENCHMARK(BM_MarkdownParse)->DenseRange(0, 9)->Unit(benchmark::kMillisecond);

void Write(const std::string& text, Int32 kind) {
    Layout::SimpleFlowDocument document;
    Layout::SimpleParagraph& paragraph = document.AddParagraph();
    Layout::SimpleTextRun* prototype = paragraph.AddText(StringRef());
    prototype->SetFlags(Layout::Template::TemplateFlags::kTemplateInserted);
    Layout::Template::TemplateElementPath path = Layout::Template::TemplateElementPathOf(*prototype);
    // A rejected input ends here quietly and still counts as an iteration, timed up to the throw.
    try {
        Layout::Template::InsertMarkup(StringRef(text), kind, Layout::Template::MarkupDocumentContext(), path, nullptr);
    } catch (const Layout::TemplateException&) {
    }
}

// Unlike the parse benchmark, this time includes building and destroying the document around the
// markup.
void BM_MarkdownFill(benchmark::State& state) {
    const std::string text = Input(static_cast<int>(state.range(0)));
    state.SetLabel(kNames[state.range(0)]);
    for (auto _ : state) Write(text, Layout::Template::kMarkupMarkdown);
}
BENCHMARK(BM_MarkdownFill)->DenseRange(0, 9)->Unit(benchmark::kMillisecond);

void BM_HtmlFill(benchmark::State& state) {
    const std::size_t n = Layout::Limits::kMaxMarkdownLength;
    // All four texts are built for every run, though one is used; this happens before the loop and
    // costs no measured time.
    const std::string inputs[] = {Repeat("<b>bold</b> <i>it</i> &amp; ", n), Repeat("<p>para</p>", n),
                                  Repeat("<p \"'/=", n), Repeat("&#x41;", n)};
    const std::string& text = inputs[state.range(0)];
    for (auto _ : state) Write(text, Layout::Template::kMarkupHtml);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_HtmlFill)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
