// Fields through pagination into PDF pages, read back page by page by
// pdftotext: a header's page number and page count on every page, a running
// head that shows the heading of its own page (the page is placed again
// once the heading is known), and a reference that falls back to its text.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Layout/Model/ContentNode.h"
#include "Layout/Model/SimpleField.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/iTextStyle.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Layout/FlowTextFixture.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/PDFDoc.h"
#include "PDF/Startup/Norvance.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

// Each call makes a new text style, so a caller may change the handle it gets without touching
// runs already inserted: the word-break test sets one handle to 12 pt while later calls still give
// 11 pt.
Layout::StyleHandle FieldPagesStyle(Layout::SimpleFlowDocument& document) {
    Layout::StyleHandle style = document.StyleManager().NewTextStyle();
    style.TextStyle()->SetFontFace("Liberation Serif");
    style.TextStyle()->SetFontSize(11);
    return style;
}

// The parent can be a body section or a header, as both take child nodes. With empty text no run
// is inserted, so a field or run added later is the first thing in the paragraph.
Layout::SimpleParagraph& FieldPagesParagraph(Layout::SimpleFlowDocument& document, Layout::iContentNode& parent,
                                              const std::string& text) {
    auto* para = parent.AddChild<Layout::SimpleParagraph>(Layout::ChildPosition::End());
    if (!text.empty()) para->InsertTextRun(text, FieldPagesStyle(document), Layout::ChildPosition::End());
    return *para;
}

// The kind is a plain number so that a test can pass one no field has. The own text is set even
// when empty, and the field is returned so that the caller can still give it an argument or flags
// before pagination.
Layout::SimpleField& AddField(Layout::SimpleFlowDocument& document, Layout::SimpleParagraph& para, Int32 kind,
                              const std::string& own = {}) {
    auto* field = para.AddChild<Layout::SimpleField>(Layout::ChildPosition::End(), FieldPagesStyle(document), kind);
    field->SetOwnText(own);
    return *field;
}

// A page of 300 x 200 pt with a header on every page.
Layout::SimpleParagraph& HeaderParagraph(Layout::SimpleFlowDocument& document) {
    Layout::DocumentSection& section = document.CurrentSection();
    Layout::iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&section);
    d.SetPageSize(300, 200);
    d.SetMargins(20, 50, 20, 20);
    d.SetHeaderMargin(15);
    // The header is created for odd pages and its reference is then given to even pages as well.
    // One paragraph so serves both, and fields added to it later need no second copy.
    Layout::DocumentSection* header = section.CreateHeaderFooter(Layout::eHeaderSection, Layout::eOddPages);
    section.SetHeaderFooterRef(Layout::eHeaderSection, Layout::eEvenPages,
                               section.GetHeaderFooterRef(Layout::eHeaderSection, Layout::eOddPages));
    return FieldPagesParagraph(document, *header, "");
}

class FlowFieldPages : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Norvance::Initialize(); }
    static void TearDownTestSuite() { Norvance::Terminate(); }

    void SetUp() override {
        if (!support::HaveTool("pdftotext") || !support::HaveTool("pdfinfo"))
            KZR_SKIP_MISSING("pdftotext and pdfinfo (poppler-utils)");
    }

    // Pagination happens here, so the document's text, styles and fields must be complete before
    // the call. Callers check that the returned path is not empty before handing it to a tool.
    std::string Paginate(Layout::SimpleFlowDocument& document, const std::string& name) {
        return flowtext::PaginateAndSave(document, m_dir, name, 40);
    }
    // The page's first line, spaces kept as pdftotext reads them.
    std::string FirstLine(const std::string& path, int n) {
        // The same number for first and last page limits pdftotext to page n, and "-" sends the
        // text to standard output.
        const support::CommandResult r = support::RunCommand(
            {"pdftotext", "-f", std::to_string(n), "-l", std::to_string(n), path, "-"});
        EXPECT_EQ(r.status, 0) << r.output;
        const size_t start = r.output.find_first_not_of(" \n");
        if (start == std::string::npos) return {};
        // When no newline follows, find gives npos and the count is far too large; substr then
        // stops at the end of the output, so the last line is still returned whole.
        return r.output.substr(start, r.output.find('\n', start) - start);
    }
    int PageCount(const std::string& path) {
        const support::CommandResult r = support::RunCommand({"pdfinfo", path});
        EXPECT_EQ(r.status, 0) << r.output;
        const size_t at = r.output.find("Pages:");
        // The offset 6 is the length of "Pages:", and stoi skips the blanks before the number. A
        // missing entry gives 0, which fails the page count checks of the callers.
        return at == std::string::npos ? 0 : std::stoi(r.output.substr(at + 6));
    }

    // GoogleTest makes a new fixture object for each test, so tests do not share this folder.
    // Within the word-break test the cases write the same file name one after the other.
    support::ScratchDir m_dir{"kzr-flowfields"};
};

TEST_F(FlowFieldPages, EveryPageShowsItsNumberAndThePageCountInItsHeader) {
    Layout::SimpleFlowDocument document;
    // Runs and fields alternate in one paragraph: on page 2 of 5 they read "Page 2 of 5". The
    // total cannot be known while the first page is being filled, so page 1 also shows that it is
    // put in afterwards.
    Layout::SimpleParagraph& head = HeaderParagraph(document);
    head.InsertTextRun("Page ", FieldPagesStyle(document), Layout::ChildPosition::End());
    AddField(document, head, Layout::e_field_page_number);
    head.InsertTextRun(" of ", FieldPagesStyle(document), Layout::ChildPosition::End());
    AddField(document, head, Layout::e_field_total_pages);
    for (int i = 0; i < 30; ++i)
        FieldPagesParagraph(document, document.CurrentSection(),
                            "body paragraph " + std::to_string(i) + " runs over more than one line of the page");

    const std::string path = Paginate(document, "numbers.pdf");
    ASSERT_FALSE(path.empty());
    const int pages = PageCount(path);
    // Three pages cover odd and even ones, hence both header references. The expected total comes
    // from pdfinfo, so the body text can change as long as it still fills three pages.
    ASSERT_GE(pages, 3);
    for (int n = 1; n <= pages; ++n) {
        EXPECT_EQ(FirstLine(path, n), "Page " + std::to_string(n) + " of " + std::to_string(pages));
    }
}

TEST_F(FlowFieldPages, ARunningHeadShowsTheHeadingOfItsOwnPage) {
    Layout::SimpleFlowDocument document;
    Layout::SimpleParagraph& head = HeaderParagraph(document);
    // The own text differs from every chapter title, so a field that merely falls back to it fails
    // the test. The escape \x0C ends before the bracket, which is no hex digit.
    AddField(document, head, Layout::e_field_style_reference, "HeadLine1\x0C(none)");
    Layout::StyleHandle heading = document.StyleManager().NewParagraphStyle();
    heading.ParagraphStyle()->SetName("Heading1");
    heading.ParagraphStyle()->SetOutlineLevel(0);
    // The break puts each title at the top of a new page, so three chapters need three pages and
    // every page has exactly one heading to show.
    heading.ParagraphStyle()->SetPageBreakBefore(true);
    for (int c = 1; c <= 3; ++c) {
        Layout::SimpleParagraph& title =
            FieldPagesParagraph(document, document.CurrentSection(), "Chapter" + std::to_string(c));
        // Only the title takes the heading style. The text paragraph after it must not, or it
        // would start a page of its own.
        title.GetStyleHandle() = heading;
        FieldPagesParagraph(document, document.CurrentSection(), "text of chapter " + std::to_string(c));
    }

    const std::string path = Paginate(document, "running.pdf");
    ASSERT_FALSE(path.empty());
    // Exactly three: the break before the first title must not leave an empty page in front of it.
    ASSERT_EQ(PageCount(path), 3);
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(FirstLine(path, n), "Chapter" + std::to_string(n)) << "page " << n;
}

// A field right after a run continues the run's last word, also when more
// fields or runs of another look follow before the word ends: the line
// breaks before the whole word, never inside it.
TEST_F(FlowFieldPages, AWordEndingInAFieldIsNotBrokenBeforeTheField) {
    struct Piece {
        bool field;
        const char* text;
    };
    struct Case {
        const char* name;
        std::vector<Piece> tail;  // after "ab", together "cdefghij"
    };
    // The pieces of each tail join to "cdefghij", so all cases share one expected word,
    // "abcdefghij", and differ only in where it is cut into runs and fields.
    const Case cases[] = {
        {"one field", {{true, "cdefghij"}}},
        {"two fields", {{true, "cd"}, {true, "efghij"}}},
        {"a run of another size, then a field", {{false, "cd"}, {true, "efghij"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout::SimpleFlowDocument document;
        Layout::iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
        d.SetPageSize(150, 600);
        d.SetMargins(10, 10, 10, 10);
        Layout::SimpleParagraph& para = FieldPagesParagraph(document, document.CurrentSection(), "");
        Layout::StyleHandle larger = FieldPagesStyle(document);
        larger.TextStyle()->SetFontSize(12);
        std::string words;
        for (int i = 0; i < 24; ++i) {
            // The filler is 1, 8, 4, 11 and so on up to 11 letters long, as i * 7 % 11 runs
            // through 0, 7, 3, 10. The tested word thus starts at changing places in the line, and
            // some line ends fall near its fields.
            const std::string lead = std::string(1 + i * 7 % 11, 'w') + " ab";
            para.InsertTextRun(lead, FieldPagesStyle(document), Layout::ChildPosition::End());
            for (const Piece& piece : c.tail) {
                if (piece.field)
                    AddField(document, para, 0, piece.text);
                else
                    para.InsertTextRun(piece.text, larger, Layout::ChildPosition::End());
            }
            para.InsertTextRun(" ", FieldPagesStyle(document), Layout::ChildPosition::End());
            words += lead + "cdefghij ";
        }
        const std::string path = Paginate(document, "lookahead.pdf");
        ASSERT_FALSE(path.empty());
        const support::CommandResult r = support::RunCommand({"pdftotext", path, "-"});
        ASSERT_EQ(r.status, 0) << r.output;
        std::istringstream tokens(r.output);
        // A token is either the whole word or filler made of "w" alone. A line broken before the
        // field would leave "ab" as a token, which is neither.
        for (std::string token; tokens >> token;)
            EXPECT_TRUE(token == "abcdefghij" || token.find_first_not_of('w') == std::string::npos)
                << token << " in\n" << r.output;
        std::string read;
        // Line and page ends become blanks, so the text compares with the expected words wherever
        // the breaks fall. This finds lost, doubled or reordered words, which the token check lets
        // through. The last blank of the expected text is left out.
        for (char ch : r.output) read += ch == '\n' || ch == '\f' ? ' ' : ch;
        EXPECT_EQ(read.substr(0, words.size() - 1), words.substr(0, words.size() - 1));
    }
}

TEST_F(FlowFieldPages, AReferenceWithoutItsTargetAndAnUnknownKindShowTheirOwnText) {
    Layout::SimpleFlowDocument document;
    Layout::SimpleParagraph& para = FieldPagesParagraph(document, document.CurrentSection(), "see ");
    // Nothing in this document defines the target "R12", so the field has to show "section two".
    AddField(document, para, Layout::e_field_reference, "section two").SetArgument("R12");
    para.InsertTextRun(" and ", FieldPagesStyle(document), Layout::ChildPosition::End());
    AddField(document, para, 77, "unknown");
    // A hidden field shows nothing.
    AddField(document, para, Layout::e_field_page_number, "hidden").SetFlags(Layout::ElementFlags::kHidden);
    const std::string path = Paginate(document, "reference.pdf");
    ASSERT_FALSE(path.empty());
    // The line must end with "unknown": neither the hidden field's own text nor a page number may
    // follow.
    EXPECT_EQ(FirstLine(path, 1), "see section two and unknown");
}

}  // namespace
}  // namespace kzr::PDF
