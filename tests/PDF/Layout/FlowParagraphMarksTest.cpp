// Hidden marks shown: every paragraph of a flow document ends with a drawn
// pilcrow in the PDF pages, as a reader extracts them; hidden, none.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/iTextStyle.h"
#include "PDF/Layout/FlowTextFixture.h"
#include "PDF/PDFDoc.h"
#include "PDF/Startup/Norvance.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

constexpr const char kMarksPilcrow[] = "\xC2\xB6";

class FlowParagraphMarks : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Norvance::Initialize(); }
    static void TearDownTestSuite() { Norvance::Terminate(); }
};

TEST_F(FlowParagraphMarks, EachParagraphEndsWithItsMarkOnlyWhenHiddenMarksAreShown) {
    KZR_REQUIRE_TOOL("pdftotext");
    static const char* const kWords[] = {"marks", "end", "each", "of", "these", "short", "paragraphs", "here"};
    support::ScratchDir dir("kzr-flowparamarks");
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        Layout::SimpleFlowDocument document;
        document.PaginationOptions().SetShowHiddenMarks(shown);
        Layout::iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
        d.SetPageSize(300, 200);
        d.SetMargins(20, 20, 20, 20);
        std::vector<std::string> last_words;
        for (int i = 0; i < 6; ++i) {
            Layout::SimpleParagraph& para = document.AddParagraph();
            para.GetStyleHandle() = document.StyleManager().NewParagraphStyle();
            para.GetStyleHandle().ParagraphStyle()->SetFontFace("Liberation Serif");
            para.GetStyleHandle().ParagraphStyle()->SetFontSize(11);
            Layout::StyleHandle style = document.StyleManager().NewTextStyle();
            style.TextStyle()->SetFontFace("Liberation Serif");
            style.TextStyle()->SetFontSize(11);
            std::string text;
            const int words = 12 + 5 * i;
            for (int w = 0; w < words; ++w) text += std::string(w ? " " : "") + kWords[(w + i) % 8];
            last_words.push_back(kWords[(words - 1 + i) % 8]);
            para.InsertTextRun(text, style, Layout::ChildPosition::End());
        }
        PDFDoc doc = flowtext::EmptyDocument();
        ASSERT_GE(flowtext::PaginateIntoPDF(document, doc), 1u);
        const std::string path = flowtext::SaveDocument(doc, dir, shown ? "shown.pdf" : "hidden.pdf");
        const support::CommandResult text = support::RunCommand({"pdftotext", "-enc", "UTF-8", path, "-"});
        ASSERT_EQ(text.status, 0) << text.output;
        // The lines that hold a mark, in reading order.
        std::vector<std::string> marked;
        std::istringstream lines(text.output);
        for (std::string line; std::getline(lines, line);)
            if (line.find(kMarksPilcrow) != std::string::npos) marked.push_back(line);
        if (!shown) {
            EXPECT_TRUE(marked.empty()) << text.output;
            continue;
        }
        ASSERT_EQ(marked.size(), last_words.size()) << text.output;
        for (size_t i = 0; i < marked.size(); ++i) {
            std::string line = marked[i];
            while (!line.empty() && line.back() == ' ') line.pop_back();
            // Right after the paragraph's last word, and nothing after it.
            const std::string ending = last_words[i] + kMarksPilcrow;
            ASSERT_GE(line.size(), ending.size()) << line;
            EXPECT_EQ(line.substr(line.size() - ending.size()), ending) << line;
        }
    }
}

}  // namespace
}  // namespace kzr::PDF
