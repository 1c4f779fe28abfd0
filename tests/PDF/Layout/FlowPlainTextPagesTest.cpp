// Plain paragraphs of a flow document paginated into PDF pages by the flow
// output, read back by pdftotext: the words of each line, where the lines
// break and how many pages the body takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "Common/UString.h"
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
#include "PDF/Layout/BBoxWords.h"
#include "PDF/Layout/FlowTextFixture.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/PDFDoc.h"
#include "PDF/Startup/Norvance.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

using PlainPagesWord = flowtext::BBoxWord;
using PlainPagesLine = flowtext::BBoxLine;
using PlainPagesPage = flowtext::BBoxPage;

// Builds twenty paragraphs from a fixed word list, has them paginated into a PDF and compares the
// word boxes in the saved file with the input. The generated text goes both into the document and
// into one expected string, so the two stay in step. The boxes are then used in two passes: the
// first gathers text, lines and the narrowest word gap, and the second needs that finished gap to
// judge the line ends. The fixture initializes the library once for the suite and terminates it
// after the last test.
std::string PlainPagesParagraph(int words, int seed) {
    static const char* const kWords[] = {"layout", "of", "plain", "paragraphs", "breaks", "lines", "at",
                                         "the", "width", "and", "pages", "bottom"};
    std::string out;
    for (int i = 0; i < words; ++i) out += std::string(i ? " " : "") + kWords[(i + seed) % 12];
    return out;
}

class FlowPlainTextPages : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Norvance::Initialize(); }
    static void TearDownTestSuite() { Norvance::Terminate(); }
};

TEST_F(FlowPlainTextPages, LinesAndPagesAsAReaderSeesThem) {
    KZR_REQUIRE_TOOL("pdftotext");
    KZR_REQUIRE_TOOL("qpdf");
    const double width = 300, height = 200, margin = 20;
    Layout::SimpleFlowDocument document;
    Layout::iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
    d.SetPageSize(width, height);
    d.SetMargins(margin, margin, margin, margin);
    std::string expected;
    for (int i = 0; i < 20; ++i) {
        Layout::SimpleParagraph& para = document.AddParagraph();
        Layout::StyleHandle style = document.StyleManager().NewTextStyle();
        style.TextStyle()->SetFontFace("Liberation Serif");
        style.TextStyle()->SetFontSize(11);
        // The index as seed shifts the starting word: paragraph 0 begins with "layout", paragraph
        // 1 with "of", and paragraph 12 repeats paragraph 0. Neighbours therefore differ, and text
        // dropped or swapped between them shows up in the comparison.
        const std::string text = PlainPagesParagraph(40, i);
        // Paragraphs are joined by one space because the text read back is also joined by one
        // space between words, whether a line, a paragraph or a page ends there.
        expected += (expected.empty() ? "" : " ") + text;
        para.InsertTextRun(text, style, Layout::ChildPosition::End());
    }

    support::ScratchDir dir("kzr-flowplainpages");
    PDFDoc doc = flowtext::EmptyDocument();
    bool finished = false;
    const size_t page_count = flowtext::PaginateIntoPDF(document, doc, &finished);
    ASSERT_TRUE(finished);
    const std::string path = flowtext::SaveDocument(doc, dir, "plain.pdf");
    const support::CommandResult check = support::RunCommand({"qpdf", "--check", path});
    EXPECT_EQ(check.status, 0) << check.output;

    const support::CommandResult bbox = support::RunCommand({"pdftotext", "-bbox-layout", path, "-"});
    ASSERT_EQ(bbox.status, 0) << bbox.output;
    const std::vector<PlainPagesPage> pages = flowtext::ReadBBoxPages(bbox.output);
    // 20 paragraphs of five lines, two paragraphs to a page.
    EXPECT_EQ(pages.size(), page_count);
    EXPECT_GE(pages.size(), 8u);

    std::string text;
    std::vector<const PlainPagesLine*> lines;
    // Starts at the page width, an upper bound for a gap between two words on a line, and shrinks
    // to the narrowest one found.
    double space = width;
    for (size_t p = 0; p < pages.size(); ++p) {
        ASSERT_FALSE(pages[p].empty()) << "page " << p + 1;
        for (const PlainPagesLine& line : pages[p]) {
            ASSERT_FALSE(line.empty());
            // These pointers refer into pages, which is const and outlives them, so they stay
            // valid for the second pass.
            lines.push_back(&line);
            for (size_t w = 0; w < line.size(); ++w) {
                const PlainPagesWord& word = line[w];
                text += (text.empty() ? "" : " ") + word.text;
                EXPECT_GE(word.x_min, margin - 0.05) << "page " << p + 1 << ": " << word.text;
                EXPECT_LE(word.x_max, width - margin + 0.05) << "page " << p + 1 << ": " << word.text;
                EXPECT_GE(word.y_min, margin - 0.05) << "page " << p + 1 << ": " << word.text;
                EXPECT_LE(word.y_max, height - margin + 0.5) << "page " << p + 1 << ": " << word.text;
                if (w) space = std::min(space, word.x_min - line[w - 1].x_max);
            }
        }
    }
    // Every word once, in order, across lines and pages.
    EXPECT_EQ(text, expected);
    // A line that ends inside a paragraph (of 40 words) had no room for
    // the next word.
    ASSERT_GT(space, 0.5);
    // The running count includes the current line. Each paragraph has exactly 40 words, so a
    // multiple of 40 marks a paragraph's last line, which may end short and is skipped.
    size_t checked = 0, words_before = 0;
    // The last line has no successor to measure, so the loop stops one before it.
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        words_before += lines[i]->size();
        if (words_before % 40 == 0) continue;
        ++checked;
        const PlainPagesWord& last = lines[i]->back();
        const PlainPagesWord& next = lines[i + 1]->front();
        // The right body edge is 300 - 20 = 280. A last word ending at 265 with a gap of 3 and a
        // next word 20 wide gives 288, so the break was needed; a next word 10 wide would give 278
        // and fail.
        EXPECT_GT(last.x_max + space + (next.x_max - next.x_min), width - margin) << last.text << " | " << next.text;
    }
    // Keeps the loop from passing by skipping nearly everything: with 100 lines in 20 paragraphs,
    // 99 are visited, 19 are skipped and 80 are checked, well over half.
    EXPECT_GT(checked, lines.size() / 2);
    std::printf("pages %zu, lines %zu, line ends checked %zu\n", pages.size(), lines.size(), checked);
}

}  // namespace
}  // namespace kzr::PDF
