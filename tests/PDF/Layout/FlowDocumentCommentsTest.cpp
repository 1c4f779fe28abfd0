// A flow document's own output through pagination into PDF: the language
// and metadata it opens with, its comments (one per page in layout mode 3)
// as annotations of the pages and its structure, read back by pikepdf and
// pdfinfo and checked by qpdf.
#include <gtest/gtest.h>

#include <string>

#include "Layout/Model/Group.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/TrackChanges.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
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

// One line per annotation: page index, subtype, name, flags, contents;
// then the document's title and language.
const char* const kDocCommentsSummary = R"PY(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
for i, page in enumerate(pdf.pages):
    for a in page.obj.get('/Annots', []):
        if a.get('/Subtype') == '/Link':
            continue
        print(i, str(a.Subtype), str(a.get('/NM', '')), int(a.get('/F', 0)), str(a.get('/Contents', '')),
              str(a.get('/M', ''))[:16])
print('title', str(pdf.docinfo.get('/Title', '')))
print('lang', str(pdf.Root.get('/Lang', '')))
)PY";

class FlowDocumentComments : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Norvance::Initialize(); }
    static void TearDownTestSuite() { Norvance::Terminate(); }
};

void DocCommentsAdd(Layout::SimpleFlowDocument& document, Int32 id, const char* author, double days, bool resolved,
                    const char* text) {
    Layout::SimpleCommentManager& comments = document.CommentManager();
    Layout::CommentBase* comment = comments.AddComment(comments.FindOrAddAuthor(author), id,
                                                       static_cast<Int64>(days * 86400000000.0), resolved);
    ASSERT_NE(comment, nullptr);
    const Layout::StyleHandle style = document.StyleManager().NewTextStyle();
    comment->GetContent()->AddChild<Layout::SimpleParagraph>(Layout::ChildPosition::End())->InsertTextRun(
        text, style, Layout::ChildPosition::End());
}

TEST_F(FlowDocumentComments, OnePerPageInLayoutMode3WithTheDocumentsLanguageAndTitle) {
    if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf (qpdf)");
    if (support::RunCommand({support::Python(), "-c", "import pikepdf"}).status != 0)
        KZR_SKIP_MISSING("pikepdf (python3-pikepdf)");
    Layout::SimpleFlowDocument document;
    Layout::iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
    // Ten lines to a page: two whole paragraphs of five lines each.
    d.SetPageSize(300, 172);
    d.SetMargins(20, 20, 20, 20);
    for (int i = 0; i < 8; ++i) {
        Layout::SimpleParagraph& para = document.AddParagraph();
        Layout::StyleHandle style = document.StyleManager().NewTextStyle();
        style.TextStyle()->SetFontFace("Liberation Serif");
        style.TextStyle()->SetFontSize(11);
        std::string text;
        for (int w = 0; w < 50; ++w) text += w ? " slide" : "slide";
        para.InsertTextRun(text, style, Layout::ChildPosition::End());
    }
    document.SetDefaultLanguage("de-CH");
    document.Metadata().Put("title", "Speaker notes");
    // Ids that are not the comments' places in the store.
    DocCommentsAdd(document, 3, "Presenter", 45000.5, false, "first slide");
    DocCommentsAdd(document, 8, "Ann", 45001.25, true, "second slide");
    document.BeginLayoutMode3();

    support::ScratchDir dir("kzr-doccomments");
    PDFDoc doc = flowtext::EmptyDocument();
    bool finished = false;
    const size_t pages = flowtext::PaginateIntoPDF(document, doc, &finished);
    ASSERT_TRUE(finished);
    ASSERT_GE(pages, 3u);
    const std::string path = flowtext::SaveDocument(doc, dir, "comments.pdf");
    const support::CommandResult check = support::RunCommand({"qpdf", "--check", path});
    EXPECT_EQ(check.status, 0) << check.output;
    const support::CommandResult summary = support::RunCommand({support::Python(), "-c", kDocCommentsSummary, path});
    ASSERT_EQ(summary.status, 0) << summary.output;
    // The tagged pages as a reader sees them: one P per paragraph.
    if (support::HaveTool("pdfinfo")) {
        const support::CommandResult tree = support::RunCommand({"pdfinfo", "-struct", path});
        ASSERT_EQ(tree.status, 0) << tree.output;
        std::string expected = "Document\n";
        for (int i = 0; i < 8; ++i) expected += "  P (block)\n";
        EXPECT_EQ(tree.output, expected);
    }
    // The presenter's comment is a note on page 1; the other a highlight on
    // page 2 with its hidden "Completed" reply (flags hidden|print|nozoom|
    // norotate = 30); dates from the formatter's day count.
    EXPECT_EQ(summary.output,
              "0 /Text speaker-note-comment-3-page-0 28 first slide D:20230315120000\n"
              "1 /Highlight comment-8-page-1 4 second slide D:20230316060000\n"
              "1 /Text comment-8-page-1-1 30 Completed set by Ann D:20230316060000\n"
              "title Speaker notes\n"
              "lang de-CH\n");
}

}  // namespace
}  // namespace kzr::PDF
