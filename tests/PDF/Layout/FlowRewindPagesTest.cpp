// A paginated flow document rewound to an earlier page through the PDF
// output: the pages laid out again are the pages laid out the first time,
// content stream for content stream, as qpdf reads them back.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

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
#include "PDF/Layout/FlowTextFixture.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/PDFDoc.h"
#include "PDF/Startup/Norvance.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

// Lays out a long document once, rewinds the same pagination to page 20 and lets it run to the end
// again into the same PDF, so the file holds the first pass followed by the repeated pages. After
// saving, qpdf lists the pages and their decoded content, font names are replaced by font object
// numbers, and each repeated page is compared with its first version. The page count taken between
// the two passes is what later pairs the pages up.
class FlowRewindPages : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Norvance::Initialize(); }
    static void TearDownTestSuite() { Norvance::Terminate(); }
};

// Paragraphs of differing lengths, so pages break at lines inside them and
// between them.
void RewindPagesDocument(Layout::SimpleFlowDocument& document, int paragraphs) {
    static const char* const kWords[] = {"rewinding", "a", "layout", "gives", "the", "same", "pages",
                                         "again", "line", "for", "line", "and", "word", "by", "word"};
    Layout::iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
    d.SetPageSize(300, 200);
    d.SetMargins(20, 20, 20, 20);
    for (int i = 0; i < paragraphs; ++i) {
        Layout::SimpleParagraph& para = document.AddParagraph();
        Layout::StyleHandle style = document.StyleManager().NewTextStyle();
        style.TextStyle()->SetFontFace("Liberation Serif");
        // Each third paragraph, starting with the first, is set at 12 instead of 11, so line
        // heights vary down a page.
        style.TextStyle()->SetFontSize(i % 3 ? 11 : 12);
        std::string text;
        // Lengths run from 20 to 64 words: paragraph 6 gets 20 + 42 = 62, and paragraph 7 wraps
        // round to 20 + 49 % 45 = 24.
        const int words = 20 + (i * 7) % 45;
        for (int w = 0; w < words; ++w) text += std::string(w ? " " : "") + kWords[(w * 3 + i) % 15];
        // A step of 3 through 15 words visits only five of them, and the paragraph index picks
        // which five: paragraph 0 cycles through "rewinding gives pages for word".
        para.InsertTextRun(text, style, Layout::ChildPosition::End());
    }
}

std::string RewindShowObject(const std::string& path, const std::string& number, bool data) {
    std::vector<std::string> args = {"qpdf", path, "--show-object=" + number};
    if (data) args.push_back("--filtered-stream-data");
    const support::CommandResult shown = support::RunCommand(args);
    // A failed command yields an empty string, not a test failure. Two empty results would compare
    // equal, so the caller also checks a minimum size.
    return shown.status == 0 ? shown.output : std::string();
}

// The decoded content stream of every page, in page order. The output
// names a page's fonts with a counter over the document, so each name is
// read as the font object it names on its page.
std::vector<std::string> RewindPageContents(const std::string& path) {
    const support::CommandResult pages = support::RunCommand({"qpdf", "--show-pages", path});
    std::vector<std::string> out;
    if (pages.status != 0) return out;
    // Captures the page object first and its first content stream second. A page listed in another
    // shape adds no entry, which the caller notices by the number of contents.
    const std::regex page("page [0-9]+: ([0-9]+) 0 R\n  content:\n    ([0-9]+) 0 R\n");
    const std::regex font_dict("/Font ([0-9]+) 0 R");
    const std::regex font_entry("/([A-Za-z0-9]+) ([0-9]+) 0 R");
    for (auto it = std::sregex_iterator(pages.output.begin(), pages.output.end(), page); it != std::sregex_iterator();
         ++it) {
        std::string content = RewindShowObject(path, (*it)[2].str(), true);
        const std::string page_object = RewindShowObject(path, (*it)[1].str(), false);
        std::smatch fonts;
        // Applies where the page object itself shows an indirect font dictionary; otherwise the
        // content keeps its names as written.
        if (std::regex_search(page_object, fonts, font_dict)) {
            // Kept in a named variable because the iterator below walks over this string without
            // owning it.
            const std::string entries = RewindShowObject(path, fonts[1].str(), false);
            for (auto e = std::sregex_iterator(entries.begin(), entries.end(), font_entry); e != std::sregex_iterator();
                 ++e)
                content = std::regex_replace(content, std::regex("/" + (*e)[1].str() + " "), "/font" + (*e)[2].str() + " ");
        }
        out.push_back(content);
    }
    return out;
}

TEST_F(FlowRewindPages, PagesAfterARewindToPageTwentyAreTheSameBytes) {
    KZR_REQUIRE_TOOL("qpdf");
    Layout::SimpleFlowDocument document;
    RewindPagesDocument(document, 140);
    support::ScratchDir dir("kzr-flowrewind");
    PDFDoc doc = flowtext::EmptyDocument();
    ElementWriter writer;
    UInt32 first_pages = 0;
    {
        FlowToPDFStream out(doc, writer);
        out.SetPageMode(true);
        Layout::PaginationSettings settings;
        settings.SetFontData(Layout::BuiltInFontData());
        Layout::SimplePagination pagination(document, document.CurrentDescription(), &out, nullptr, settings);
        pagination.EnablePageCache();
        while (pagination.PaginateNextPage() != 0) {
        }
        // Must be read before the rewind, since the output goes on counting when pages are laid
        // out again.
        first_pages = out.GetPageCount();
        // The same output goes on: the pages laid out again follow the first ones.
        ASSERT_EQ(20u, pagination.RewindToPage(20));
        while (pagination.PaginateNextPage() != 0) {
        }
        // Called once, after both passes, because the same pagination object does the second one.
        pagination.Finish();
        // With at least 50 pages, the rewind to page 20 leaves 31 or more to compare.
        ASSERT_GE(first_pages, 50u);
        // Pages 20 to N are N - 19 pages, so N = 50 gives 50 + 31 = 81 in all.
        ASSERT_EQ(out.GetPageCount(), first_pages + first_pages - 19);
    }
    const std::string path = flowtext::SaveDocument(doc, dir, "rewound.pdf");
    const support::CommandResult check = support::RunCommand({"qpdf", "--check", path});
    EXPECT_EQ(check.status, 0) << check.output;
    const std::vector<std::string> contents = RewindPageContents(path);
    // Has to hold before the loop, which indexes the vector without bounds checks.
    ASSERT_EQ(contents.size(), first_pages + first_pages - 19);
    for (UInt32 p = 20; p <= first_pages; ++p) {
        const std::string& before = contents[p - 1];
        // The first repeated page sits right after the first pass. With 50 first pages, page 20
        // pairs index 19 with index 50, and page 50 pairs index 49 with index 80, the last of 81.
        const std::string& again = contents[first_pages + p - 20];
        EXPECT_GT(before.size(), 100u) << "page " << p;
        // Ends at the first differing byte, or at the shorter length when one stream is a prefix
        // of the other. It never exceeds either size, so the excerpts in the message, starting up
        // to 40 bytes earlier, stay in range.
        size_t at = 0;
        while (at < before.size() && at < again.size() && before[at] == again[at]) ++at;
        EXPECT_TRUE(before == again) << "page " << p << " differs after the rewind at byte " << at << ": "
                                     << before.substr(at > 40 ? at - 40 : 0, 120) << " | "
                                     << again.substr(at > 40 ? at - 40 : 0, 120);
    }
    std::printf("pages %u, pages %u-%u laid out again\n", first_pages, 20u, first_pages);
}

}  // namespace
}  // namespace kzr::PDF
