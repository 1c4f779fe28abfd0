// Hidden marks shown: every paragraph of a flow document ends with a drawn
// pilcrow in the PDF pages, as a reader extracts them; hidden, none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/MutableSection.h"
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

// The two UTF-8 bytes of U+00B6. The tests search pdftotext's output for them bytewise, which
// works because the tool is run with -enc UTF-8.
constexpr const char kMarksPilcrow[] = "\xC2\xB6";

// Starts the library once for all tests of the suite and shuts it down after the last one, when
// the documents local to the tests are already destroyed.
class FlowParagraphMarks : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Norvance::Initialize(); }
    static void TearDownTestSuite() { Norvance::Terminate(); }
};

// Pages of 300 x 200 pt with 20 pt margins, hidden marks shown or not.
void MarksPage(Layout::SimpleFlowDocument& document, bool shown) {
    // The option is set on the document before any content is added or paginated. The page size
    // and margins go into the description of the current section, so a section added later needs
    // its own.
    document.PaginationOptions().SetShowHiddenMarks(shown);
    Layout::iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
    d.SetPageSize(300, 200);
    d.SetMargins(20, 20, 20, 20);
}

// The same document is built twice, and the hidden run is the control: it shows that a pilcrow
// found in the other run comes from the option and not from the text.
TEST_F(FlowParagraphMarks, EachParagraphEndsWithItsMarkOnlyWhenHiddenMarksAreShown) {
    KZR_REQUIRE_TOOL("pdftotext");
    static const char* const kWords[] = {"marks", "end", "each", "of", "these", "short", "paragraphs", "here"};
    support::ScratchDir dir("kzr-flowparamarks");
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        Layout::SimpleFlowDocument document;
        MarksPage(document, shown);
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
            // The lengths run 12, 17, 22, 27, 32 and 37 words, so the paragraphs differ in how far
            // their last lines are filled.
            const int words = 12 + 5 * i;
            for (int w = 0; w < words; ++w) text += std::string(w ? " " : "") + kWords[(w + i) % 8];
            // The same index formula as in the loop above, taken at w = words - 1. For i = 1 there
            // are 17 words and (16 + 1) % 8 = 1 gives "end". Neighbouring paragraphs end in
            // different words, so a mark drawn at the wrong paragraph would be noticed.
            last_words.push_back(kWords[(words - 1 + i) % 8]);
            para.InsertTextRun(text, style, Layout::ChildPosition::End());
        }
        PDFDoc doc = flowtext::EmptyDocument();
        ASSERT_GE(flowtext::PaginateIntoPDF(document, doc), 1u);
        const std::string path = flowtext::SaveDocument(doc, dir, shown ? "shown.pdf" : "hidden.pdf");
        // The final "-" sends the extracted text to standard output, where it is captured in the
        // command's result.
        const support::CommandResult text = support::RunCommand({"pdftotext", "-enc", "UTF-8", path, "-"});
        ASSERT_EQ(text.status, 0) << text.output;
        // The lines that hold a mark, in reading order.
        std::vector<std::string> marked;
        std::istringstream lines(text.output);
        for (std::string line; std::getline(lines, line);)
            if (line.find(kMarksPilcrow) != std::string::npos) marked.push_back(line);
        // Without marks no line may hold a pilcrow, and the comparison with the last words is
        // skipped.
        if (!shown) {
            EXPECT_TRUE(marked.empty()) << text.output;
            continue;
        }
        // One marked line per paragraph is asserted, not just expected, because the loop pairs
        // marked[i] with last_words[i] by index.
        ASSERT_EQ(marked.size(), last_words.size()) << text.output;
        for (size_t i = 0; i < marked.size(); ++i) {
            // A copy is taken so that trailing spaces from the extraction can be dropped before
            // the ending is compared.
            std::string line = marked[i];
            while (!line.empty() && line.back() == ' ') line.pop_back();
            // Right after the paragraph's last word, and nothing after it.
            const std::string ending = last_words[i] + kMarksPilcrow;
            // The sizes are unsigned: a line shorter than the ending would wrap the subtraction in
            // the next check, so the test stops here first.
            ASSERT_GE(line.size(), ending.size()) << line;
            EXPECT_EQ(line.substr(line.size() - ending.size()), ending) << line;
        }
    }
}

// A right-to-left paragraph ends at its last line's left: with marks shown
// its mark is drawn there, ending where the line's text begins, and the text
// stays where it stood without the mark.
TEST_F(FlowParagraphMarks, ARightToLeftParagraphsMarkStandsLeftOfItsLastLine) {
    KZR_REQUIRE_TOOL("pdftotext");
    // The text is set in DejaVu Sans, so the test is skipped rather than failed where that font
    // data is not installed.
    if (Layout::BuiltInFontData().m_box_data == nullptr) KZR_SKIP_MISSING("fonts-dejavu-core (the built-in box fonts)");
    support::ScratchDir dir("kzr-flowparamarks-rtl");
    // Per run: the last line's words as (left, right, holds the mark).
    struct Word {
        double x0, x1;
        bool mark;
    };
    // Indexed by the loop's bool, 0 for hidden and 1 for shown. It is declared outside the loop
    // because the checks at the end compare the two runs with each other.
    std::vector<Word> last_line[2];
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        Layout::SimpleFlowDocument document;
        MarksPage(document, shown);
        Layout::SimpleParagraphStyle paragraph_style;
        paragraph_style.SetDisplayRtl(true);
        paragraph_style.SetFontFace("DejaVu Sans");
        paragraph_style.SetFontSize(12);
        Layout::SimpleParagraph& para = document.AddParagraph(&paragraph_style);
        Layout::StyleHandle style = document.StyleManager().NewTextStyle();
        style.TextStyle()->SetFontFace("DejaVu Sans");
        style.TextStyle()->SetFontSize(12);
        // Hebrew words over two full lines and a short last one.
        const std::string words = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D \xD7\x98\xD7\x95\xD7\x91 "
                                  "\xD7\x9E\xD7\x90\xD7\x93 \xD7\x91\xD7\x95\xD7\xA7\xD7\xA8 \xD7\x90\xD7\xA8\xD7\xA5";
        std::string text;
        // Six words repeated four times make 24, joined by single spaces with none at the start.
        for (int i = 0; i < 4; ++i) text += (text.empty() ? "" : " ") + words;
        para.InsertTextRun(text, style, Layout::ChildPosition::End());
        PDFDoc doc = flowtext::EmptyDocument();
        ASSERT_GE(flowtext::PaginateIntoPDF(document, doc), 1u);
        const std::string path = flowtext::SaveDocument(doc, dir, shown ? "shown.pdf" : "hidden.pdf");
        // With -bbox the tool writes a word element with its box for each word, in points with y
        // growing downwards, so positions can be compared and not just text.
        const support::CommandResult boxes = support::RunCommand({"pdftotext", "-bbox", "-enc", "UTF-8", path, "-"});
        ASSERT_EQ(boxes.status, 0) << boxes.output;
        std::vector<std::pair<double, Word>> found;  // top, word
        // Each search resumes one character after the previous hit, so the continue below cannot
        // loop on the same element.
        for (std::size_t at = boxes.output.find("<word "); at != std::string::npos;
             at = boxes.output.find("<word ", at + 1)) {
            double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            // All four coordinates must be read in this attribute order; anything less than 4
            // conversions skips the element.
            if (std::sscanf(boxes.output.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x0,
                            &y0, &x1, &y1) != 4)
                continue;
            // The word's text lies between the end of the opening tag and the closing tag, hence
            // the start at open + 1 and the length close - open - 1.
            const std::size_t open = boxes.output.find('>', at), close = boxes.output.find("</word>", at);
            const std::string word = boxes.output.substr(open + 1, close - open - 1);
            found.push_back({y0, Word{x0, x1, word.find(kMarksPilcrow) != std::string::npos}});
        }
        ASSERT_FALSE(found.empty()) << boxes.output;
        // This counts words that contain a pilcrow, not pilcrows standing alone, because the
        // extractor may join the mark to the word beside it.
        const auto marks = std::count_if(found.begin(), found.end(), [](const auto& w) { return w.second.mark; });
        EXPECT_EQ(marks, shown ? 1 : 0) << boxes.output;
        // The largest top belongs to the lowest line, since y grows downwards. Words whose top is
        // within 2 pt of it are taken as that line, which allows for small differences between
        // boxes.
        double bottom = 0;
        for (const auto& w : found) bottom = std::max(bottom, w.first);
        for (const auto& w : found)
            if (std::abs(w.first - bottom) < 2) last_line[shown].push_back(w.second);
        // Sorting by left edge makes front() the leftmost word, which in a right-to-left line is
        // where the reading ends.
        std::sort(last_line[shown].begin(), last_line[shown].end(),
                  [](const Word& a, const Word& b) { return a.x0 < b.x0; });
    }
    // Checked before front() is called on the hidden run's words; the equal sizes asserted next
    // cover the shown run and let both be indexed with the same i.
    ASSERT_FALSE(last_line[0].empty());
    ASSERT_EQ(last_line[1].size(), last_line[0].size());
    // The mark is (or, read as one word with it, begins) the leftmost word,
    // a pilcrow's width in front of where the text begins.
    const double text_left = last_line[0].front().x0;
    EXPECT_TRUE(last_line[1].front().mark);
    // The two bounds together put the mark's left edge between 3 and 12 pt left of the unmarked
    // text. If the text begins at 200, the edge must lie between 188 and 197.
    EXPECT_LT(last_line[1].front().x0, text_left - 3.0);
    EXPECT_GT(last_line[1].front().x0, text_left - 12.0);
    // The leftmost word grows only to the left: its right edge has to stay where it was without
    // the mark.
    EXPECT_NEAR(last_line[1].front().x1, last_line[0].front().x1, 0.1);
    // Starts at 1 because the left edge of word 0 is the one that the mark moves.
    for (std::size_t i = 1; i < last_line[0].size(); ++i) EXPECT_NEAR(last_line[1][i].x0, last_line[0][i].x0, 0.1);
}

// The last paragraph of a section that another follows ends with the
// caption of the break (the next section's start) instead of a pilcrow:
// a small label centred in the room its line leaves, on the line's
// baseline, with marks shown only.
TEST_F(FlowParagraphMarks, ASectionsLastParagraphEndsWithTheBreaksCaption) {
    KZR_REQUIRE_TOOL("pdftotext");
    support::ScratchDir dir("kzr-flowparamarks-sections");
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        Layout::SimpleFlowDocument document;
        MarksPage(document, shown);
        // Sets the page size and margins on the section it is given, since each section has its
        // own description. The ASSERT inside needs a lambda returning void, and a failure there
        // leaves only the lambda, not the test.
        auto paragraph = [&](Layout::DocumentSection& section, const std::string& text) {
            Layout::iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&section);
            d.SetPageSize(300, 200);
            d.SetMargins(20, 20, 20, 20);
            Layout::SimpleParagraph* para = section.AddChild<Layout::SimpleParagraph>(Layout::ChildPosition::End());
            ASSERT_NE(para, nullptr);
            para->GetStyleHandle() = document.StyleManager().NewParagraphStyle();
            para->GetStyleHandle().ParagraphStyle()->SetFontFace("Liberation Serif");
            para->GetStyleHandle().ParagraphStyle()->SetFontSize(11);
            Layout::StyleHandle style = document.StyleManager().NewTextStyle();
            style.TextStyle()->SetFontFace("Liberation Serif");
            style.TextStyle()->SetFontSize(11);
            para->InsertTextRun(text, style, Layout::ChildPosition::End());
        };
        paragraph(document.CurrentSection(), "first of one");
        paragraph(document.CurrentSection(), "last of one");
        Layout::DocumentSection& two = document.AddSection();
        // The break type is set on the section that starts after the break, while the caption
        // shows at the end of the section before it. Continuous on the second section therefore
        // labels "last of one", and the next-page type on the third labels "only of two".
        two.SetPageBreakType(Layout::eSectionBreakContinuous);
        paragraph(two, "only of two");
        Layout::DocumentSection& three = document.AddSection();
        three.SetPageBreakType(Layout::eSectionBreakNextPage);
        paragraph(three, "only of three");
        PDFDoc doc = flowtext::EmptyDocument();
        // The continuous break keeps the second section on page one and the next-page break moves
        // the third to page two, which makes exactly two pages.
        ASSERT_EQ(flowtext::PaginateIntoPDF(document, doc), 2u);
        const std::string path = flowtext::SaveDocument(doc, dir, shown ? "shown.pdf" : "hidden.pdf");
        const support::CommandResult boxes = support::RunCommand({"pdftotext", "-bbox", "-enc", "UTF-8", path, "-"});
        ASSERT_EQ(boxes.status, 0) << boxes.output;
        // The lines of every page as their words left to right (the page's
        // own order puts captions last), no-break spaces read as spaces. A
        // caption's small label joins the line whose baseline it shares.
        struct Word {
            int page;
            double top, bottom, x0, x1;
            std::string text;
        };
        // Boxes less than 8 pt high are taken as caption labels and the rest as body text, which
        // is set at 11 pt. They are kept apart because a label's top differs from that of the line
        // it belongs to.
        std::vector<Word> words, labels;
        int page = 0;
        // Stops at each tag rather than at words only, so that page tags are counted in the same
        // pass and a word gets the number of the page it stands on. The count starts at 0, so the
        // first page is 1.
        for (std::size_t at = boxes.output.find('<'); at != std::string::npos; at = boxes.output.find('<', at + 1)) {
            if (boxes.output.compare(at, 6, "<page ") == 0) ++page;
            double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            if (std::sscanf(boxes.output.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x0,
                            &y0, &x1, &y1) != 4)
                continue;
            const std::size_t open = boxes.output.find('>', at), close = boxes.output.find("</word>", at);
            std::string word = boxes.output.substr(open + 1, close - open - 1);
            // Each pass turns one two-byte no-break space into a plain space, so the loop ends
            // when none is left.
            for (std::size_t nb; (nb = word.find("\xC2\xA0")) != std::string::npos;) word.replace(nb, 2, " ");
            (y1 - y0 < 8 ? labels : words).push_back({page, std::round(y0), y1, x0, x1, word});
        }
        // Tops were rounded to whole points when stored, so words of one line compare equal there
        // and fall through to the order by left edge.
        std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
            return std::tie(a.page, a.top, a.x0) < std::tie(b.page, b.top, b.x0);
        });
        std::vector<std::vector<Word>> rows;
        for (const Word& w : words) {
            // A change of page or of rounded top starts a new row. This relies on the sort above,
            // which has put the words of a line next to each other.
            if (rows.empty() || rows.back().back().page != w.page || rows.back().back().top != w.top) rows.emplace_back();
            rows.back().push_back(w);
        }
        for (const Word& label : labels) {
            for (std::vector<Word>& row : rows) {
                // A label belongs to the row whose height its bottom falls into, with 1 pt to
                // spare below. For a row from 20 to 32, a label ending at 30 joins and one ending
                // at 34 does not. Labels are appended, so row[0] stays a body word while further
                // labels are matched, and the break keeps a label from joining two rows.
                if (row[0].page == label.page && label.bottom > row[0].top && label.bottom <= row[0].bottom + 1) {
                    row.push_back(label);
                    break;
                }
            }
        }
        std::vector<std::string> lines;
        for (std::vector<Word>& row : rows) {
            // Only now are the appended labels put in place by their left edge, which would have
            // disturbed row[0] during the matching.
            std::stable_sort(row.begin(), row.end(), [](const Word& a, const Word& b) { return a.x0 < b.x0; });
            std::string line;
            for (const Word& w : row) line += (line.empty() ? "" : " ") + w.text;
            lines.push_back(line);
        }
        const std::string pilcrow = kMarksPilcrow;
        // With marks shown, the last paragraph of a section that has a successor gets the caption
        // alone, without a pilcrow. The first paragraph and the document's last one keep theirs.
        const std::vector<std::string> want =
            shown ? std::vector<std::string>{"first of one" + pilcrow, "last of one Section Break (Continuous)",
                                             "only of two Section Break (Next Page)", "only of three" + pilcrow}
                  : std::vector<std::string>{"first of one", "last of one", "only of two", "only of three"};
        EXPECT_EQ(lines, want) << boxes.output;
        if (!shown) continue;
        // The caption's middle halfway between its line's text and the margin.
        ASSERT_EQ(lines, want);
        // Row 1 is "last of one" followed by its caption. The lines were asserted just before
        // because the fixed indexes below depend on them: row[2] is "one" and row[3] is where the
        // caption begins.
        const std::vector<Word>& row = rows[1];
        const double text_end = row[2].x1, caption_start = row[3].x0, caption_end = row.back().x1;
        EXPECT_GT(caption_start, text_end);
        // The right margin is at 300 - 20 = 280. If the text ended at 80, the caption's middle
        // would have to be at (80 + 280) / 2 = 180, within 2 pt.
        EXPECT_NEAR((caption_start + caption_end) / 2, (text_end + 280) / 2, 2.0) << boxes.output;
        // The label is set at 6 pt whatever the line's size.
        for (std::size_t i = 3; i < row.size(); ++i) EXPECT_LT(row[i].bottom - row[i].top, 8) << row[i].text;
    }
}

}  // namespace
}  // namespace kzr::PDF
