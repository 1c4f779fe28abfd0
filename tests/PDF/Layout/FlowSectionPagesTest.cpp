// Sections through pagination into PDF pages, read back by pdftotext: the
// columns' widths and gaps, the header of every page, columns balanced
// before a continuous section, and a section that starts a new page.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/MutableSection.h"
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

using SectionPagesWord = flowtext::BBoxWord;
using SectionPagesPage = std::vector<SectionPagesWord>;

// The words of each page as pdftotext -bbox reads them.
std::vector<SectionPagesPage> ReadSectionPages(const std::string& html) {
    std::vector<SectionPagesPage> pages;
    for (const flowtext::BBoxPage& page : flowtext::ReadBBoxPages(html)) pages.push_back(flowtext::BBoxPageWords(page));
    return pages;
}

std::string SectionPagesText(int words, int seed) {
    static const char* const kWords[] = {"columns", "of", "a", "section", "share", "the", "body", "width",
                                         "and", "balance", "their", "height"};
    std::string out;
    for (int i = 0; i < words; ++i) out += std::string(i ? " " : "") + kWords[(i + seed) % 12];
    return out;
}

void SectionPagesParagraph(Layout::SimpleFlowDocument& document, Layout::iContentNode& parent,
                           const std::string& text) {
    Layout::SimpleParagraph* para = parent.AddChild<Layout::SimpleParagraph>(Layout::ChildPosition::End());
    ASSERT_NE(para, nullptr);
    Layout::StyleHandle style = document.StyleManager().NewTextStyle();
    style.TextStyle()->SetFontFace("Liberation Serif");
    style.TextStyle()->SetFontSize(11);
    para->InsertTextRun(text, style, Layout::ChildPosition::End());
}

class FlowSectionPages : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Norvance::Initialize(); }
    static void TearDownTestSuite() { Norvance::Terminate(); }

    void SetUp() override {
        if (!support::HaveTool("pdftotext")) KZR_SKIP_MISSING("pdftotext (poppler-utils)");
    }

    // Paginates into a new PDF; the path, empty when it failed.
    std::string Paginate(Layout::SimpleFlowDocument& document, const std::string& name) {
        return flowtext::PaginateAndSave(document, m_dir, name, 40);
    }
    std::vector<SectionPagesPage> Pages(const std::string& path) {
        const support::CommandResult r = support::RunCommand({"pdftotext", "-bbox", path, "-"});
        EXPECT_EQ(r.status, 0) << r.output;
        return ReadSectionPages(r.output);
    }
    // The text of page n as pdftotext -f n -l n reads it.
    std::string PageText(const std::string& path, int n) {
        const support::CommandResult r = support::RunCommand(
            {"pdftotext", "-f", std::to_string(n), "-l", std::to_string(n), "-layout", path, "-"});
        EXPECT_EQ(r.status, 0) << r.output;
        return r.output;
    }

    support::ScratchDir m_dir{"kzr-flowsections"};
};

// Body width 600 pt, two relative columns of weights 1 and 2 with 12 pt after
// each: the last gap is dropped, so the columns are 196 and 392 pt wide and
// the second starts 12 pt after the first. A header on every page.
TEST_F(FlowSectionPages, ColumnsShareTheBodyWidthAndEveryPageHasItsHeader) {
    const double margin = 20;
    Layout::SimpleFlowDocument document;
    Layout::DocumentSection& section = document.CurrentSection();
    section.AddColumn(false, 0, 12).SetPercentageWidth(1);
    section.AddColumn(false, 0, 12).SetPercentageWidth(2);
    Layout::iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&section);
    d.SetPageSize(600 + 2 * margin, 300);
    d.SetMargins(margin, 60, margin, margin);
    d.SetHeaderMargin(20);
    Layout::DocumentSection* header = section.CreateHeaderFooter(Layout::eHeaderSection, Layout::eOddPages);
    ASSERT_NE(header, nullptr);
    SectionPagesParagraph(document, *header, "Running head");
    section.SetHeaderFooterRef(Layout::eHeaderSection, Layout::eEvenPages,
                               section.GetHeaderFooterRef(Layout::eHeaderSection, Layout::eOddPages));
    for (int i = 0; i < 24; ++i) SectionPagesParagraph(document, section, SectionPagesText(60, i));

    const std::string path = Paginate(document, "columns.pdf");
    ASSERT_FALSE(path.empty());
    const std::vector<SectionPagesPage> pages = Pages(path);
    ASSERT_GE(pages.size(), 2u);
    const double first_left = margin, first_right = margin + 196, second_left = first_right + 12,
                 second_right = second_left + 392;
    for (size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        const std::string text = PageText(path, static_cast<int>(p + 1));
        EXPECT_EQ(text.find_first_not_of(" \n"), text.find("Running head")) << text.substr(0, 200);
        double first_min = 1e9, first_max = -1e9, second_min = 1e9, second_max = -1e9;
        int body_words = 0;
        for (const SectionPagesWord& w : pages[p]) {
            if (w.y_min < 55) continue;  // the header
            ++body_words;
            if (w.x_min < second_left - 6) {
                first_min = std::min(first_min, w.x_min);
                first_max = std::max(first_max, w.x_max);
            } else {
                second_min = std::min(second_min, w.x_min);
                second_max = std::max(second_max, w.x_max);
            }
        }
        ASSERT_GT(body_words, 0);
        EXPECT_NEAR(first_min, first_left, 0.5);
        EXPECT_LE(first_max, first_right + 0.5);
        EXPECT_GT(first_max, first_right - 40);  // the lines fill the column
        if (p + 1 < pages.size()) {              // full pages use both columns
            EXPECT_NEAR(second_min, second_left, 0.5);
            EXPECT_LE(second_max, second_right + 0.5);
            EXPECT_GT(second_max, second_right - 40);
        }
    }
}

// Two columns, then a continuous section and a next-page section. The
// document of the balancing case; `words` per paragraph of the columns.
void SectionPagesBalanceDocument(Layout::SimpleFlowDocument& document, double margin) {
    Layout::DocumentSection& columns = document.CurrentSection();
    columns.AddColumn(false, 0, 12).SetPercentageWidth(1);
    columns.AddColumn(false, 0, 0).SetPercentageWidth(1);
    Layout::iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&columns);
    d.SetPageSize(612, 792);
    d.SetMargins(margin, margin, margin, margin);
    for (int i = 0; i < 6; ++i) SectionPagesParagraph(document, columns, SectionPagesText(50, i));
    Layout::DocumentSection& continuous = document.AddSection();
    continuous.SetPageBreakType(Layout::eSectionBreakContinuous);
    SectionPagesParagraph(document, continuous, "ContinuousStart " + SectionPagesText(30, 3));
    Layout::DocumentSection& next_page = document.AddSection();
    next_page.SetPageBreakType(Layout::eSectionBreakNextPage);
    SectionPagesParagraph(document, next_page, "NextPageStart " + SectionPagesText(30, 5));
}

// The continuous section goes on the same page below the columns' text and
// across the whole body width; the next-page section starts page 2.
TEST_F(FlowSectionPages, AContinuousSectionFollowsOnThePageAndANextPageSectionStartsOne) {
    const double margin = 36;
    Layout::SimpleFlowDocument document;
    SectionPagesBalanceDocument(document, margin);
    const std::string path = Paginate(document, "sections.pdf");
    ASSERT_FALSE(path.empty());
    const std::vector<SectionPagesPage> pages = Pages(path);
    ASSERT_EQ(pages.size(), 2u);
    double continuous_top = 1e9, columns_bottom = 0, continuous_right = 0;
    for (const SectionPagesWord& w : pages[0])
        if (w.text == "ContinuousStart") continuous_top = w.y_min;
    ASSERT_LT(continuous_top, 1e9) << "the continuous section is not on page 1";
    for (const SectionPagesWord& w : pages[0]) {
        if (w.y_min < continuous_top - 0.5)
            columns_bottom = std::max(columns_bottom, w.y_max);
        else
            continuous_right = std::max(continuous_right, w.x_max);
    }
    EXPECT_GT(columns_bottom, margin);
    EXPECT_GE(continuous_top, columns_bottom - 0.5);
    EXPECT_GT(continuous_right, 612 / 2.0 + 12);  // one column as wide as the body
    const std::string second = PageText(path, 2);
    EXPECT_EQ(second.find_first_not_of(" \n"), second.find("NextPageStart")) << second.substr(0, 200);
    EXPECT_EQ(PageText(path, 1).find("NextPageStart"), std::string::npos);
}

// Columns followed by a continuous section end at the balanced height, and
// the second column starts at the top of the body like the first.
TEST_F(FlowSectionPages, ColumnsBalanceBeforeAContinuousSection) {
    const double margin = 36;
    Layout::SimpleFlowDocument document;
    SectionPagesBalanceDocument(document, margin);
    const std::string path = Paginate(document, "balance.pdf");
    ASSERT_FALSE(path.empty());
    const std::vector<SectionPagesPage> pages = Pages(path);
    ASSERT_FALSE(pages.empty());
    const double middle = 612 / 2.0;
    double first_bottom = 0, second_bottom = 0, second_top = 1e9, continuous_top = 1e9, line_height = 0;
    for (const SectionPagesWord& w : pages[0]) {
        if (w.text == "ContinuousStart") continuous_top = w.y_min;
        line_height = std::max(line_height, w.y_max - w.y_min);
    }
    for (const SectionPagesWord& w : pages[0]) {
        if (w.y_min >= continuous_top - 0.5) continue;
        if (w.x_max <= middle) {
            first_bottom = std::max(first_bottom, w.y_max);
        } else {
            second_bottom = std::max(second_bottom, w.y_max);
            second_top = std::min(second_top, w.y_min);
        }
    }
    ASSERT_GT(second_bottom, 0) << "the second column is empty";
    EXPECT_NEAR(first_bottom, second_bottom, line_height + 0.5);
    EXPECT_LT(second_top, margin + line_height);
    EXPECT_GE(continuous_top, std::max(first_bottom, second_bottom) - 0.5);
}

// A section justified vertically: its text at the top of the body (1), in
// its middle (2) or at its bottom (3) of a 400 pt page with 36 pt margins;
// the footer stays where it is.
TEST_F(FlowSectionPages, AVerticallyJustifiedSectionMovesItsTextDownTheBody) {
    const double page = 400, margin = 36;
    struct Placed {
        double top = 1e9, bottom = 0, folio_bottom = 0, line = 0;
    };
    Placed placed[4];
    for (const UInt8 justification : {1, 2, 3}) {
        SCOPED_TRACE("justification " + std::to_string(justification));
        Layout::SimpleFlowDocument document;
        Layout::DocumentSection& section = document.CurrentSection();
        section.SetVerticalJustification(justification);
        Layout::iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&section);
        d.SetPageSize(page, page);
        d.SetMargins(margin, margin, margin, margin);
        d.SetFooterMargin(12);
        Layout::DocumentSection* footer = section.CreateHeaderFooter(Layout::eFooterSection, Layout::eOddPages);
        ASSERT_NE(footer, nullptr);
        SectionPagesParagraph(document, *footer, "Folio");
        for (int i = 0; i < 3; ++i) SectionPagesParagraph(document, section, SectionPagesText(24, i));
        const std::string path = Paginate(document, "justified.pdf");
        ASSERT_FALSE(path.empty());
        const std::vector<SectionPagesPage> pages = Pages(path);
        ASSERT_EQ(pages.size(), 1u);
        Placed& p = placed[justification];
        for (const SectionPagesWord& w : pages[0]) {
            if (w.text == "Folio") {
                p.folio_bottom = w.y_max;
                continue;
            }
            p.top = std::min(p.top, w.y_min);
            p.bottom = std::max(p.bottom, w.y_max);
            p.line = std::max(p.line, w.y_max - w.y_min);
        }
        ASSERT_GT(p.bottom, p.top);
        EXPECT_NEAR(p.folio_bottom, page - 12, 4.0);
    }
    // Top: where the body starts (a word box lies within its line's leading).
    EXPECT_NEAR(placed[1].top, margin, 3.0);
    // Bottom: the free height moves the text down, the centre half of it.
    const double bottom_shift = placed[3].top - placed[1].top, centre_shift = placed[2].top - placed[1].top;
    EXPECT_GT(bottom_shift, 150);
    EXPECT_NEAR(centre_shift, bottom_shift / 2, 1.0);
    // The page measures its text by the glyphs' origins, so the last line's
    // descent and the first line's ascent are not part of the text's height.
    EXPECT_NEAR(placed[3].bottom, page - margin, placed[3].line + 1.0);
}

// With the mirror option (layout flag 5) the left and right margins swap on
// even pages: 90 pt on the left of pages 1 and 3, 30 pt on page 2; without
// it every page keeps 90 pt. Layout flag 8 is another switch.
TEST_F(FlowSectionPages, MirroredMarginsSwapOnEvenPages) {
    struct Case {
        const char* name;
        bool flag5, flag8, mirror;
    };
    for (const Case c : {Case{"no option", false, false, false}, Case{"mirror option", true, false, true},
                         Case{"layout flag 8 only", false, true, false}}) {
        SCOPED_TRACE(c.name);
        const bool mirror = c.mirror;
        Layout::SimpleFlowDocument document;
        document.PaginationOptions().SetLayoutFlag5(c.flag5);
        document.PaginationOptions().SetLayoutFlag8(c.flag8);
        Layout::DocumentSection& section = document.CurrentSection();
        Layout::iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&section);
        d.SetPageSize(400, 300);
        d.SetMargins(90, 30, 30, 30);
        for (int i = 0; i < 14; ++i) SectionPagesParagraph(document, section, SectionPagesText(40, i));
        const std::string path = Paginate(document, "mirror.pdf");
        ASSERT_FALSE(path.empty());
        const std::vector<SectionPagesPage> pages = Pages(path);
        ASSERT_GE(pages.size(), 3u);
        for (size_t p = 0; p < 3; ++p) {
            double left = 1e9, right = 0;
            for (const SectionPagesWord& w : pages[p]) {
                left = std::min(left, w.x_min);
                right = std::max(right, w.x_max);
            }
            const bool swapped = mirror && p % 2 == 1;
            EXPECT_NEAR(left, swapped ? 30 : 90, 0.5) << "page " << p + 1;
            EXPECT_LE(right, (swapped ? 400 - 90 : 400 - 30) + 0.5) << "page " << p + 1;
            EXPECT_GT(right, (swapped ? 400 - 90 : 400 - 30) - 40) << "page " << p + 1;
        }
    }
}

// A next-column section after a section of as many columns: documents of
// layout mode 1 before version 15 go on in the next column of the page,
// later ones (and a document without a version) start a new page.
TEST_F(FlowSectionPages, ANextColumnSectionTakesTheNextColumnOnlyInOlderDocuments) {
    const double margin = 36, width = 612;
    struct Case {
        float version;
        bool same_page;
    };
    for (const Case c : {Case{14.0f, true}, Case{15.0f, false}, Case{0.0f, false}}) {
        SCOPED_TRACE("layout version " + std::to_string(c.version));
        Layout::SimpleFlowDocument document;
        document.BeginLayoutMode1();
        document.SetOptionFloat(c.version);
        Layout::DocumentSection& first = document.CurrentSection();
        SectionPagesParagraph(document, first, "FirstStart " + SectionPagesText(30, 1));
        Layout::DocumentSection& next = document.AddSection();
        next.SetPageBreakType(Layout::eSectionBreakNextColumn);
        SectionPagesParagraph(document, next, "NextColumnStart " + SectionPagesText(30, 4));
        for (Layout::DocumentSection* s : {&first, &next}) {
            s->AddColumn(false, 0, 12).SetPercentageWidth(1);
            s->AddColumn(false, 0, 0).SetPercentageWidth(1);
            Layout::iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(s);
            d.SetPageSize(width, 792);
            d.SetMargins(margin, margin, margin, margin);
        }
        const std::string path = Paginate(document, "nextcolumn.pdf");
        ASSERT_FALSE(path.empty());
        const std::vector<SectionPagesPage> pages = Pages(path);
        ASSERT_EQ(pages.size(), c.same_page ? 1u : 2u);
        const std::string first_page = PageText(path, 1);
        EXPECT_NE(first_page.find("FirstStart"), std::string::npos);
        EXPECT_EQ(first_page.find("NextColumnStart") != std::string::npos, c.same_page) << first_page;
        const SectionPagesPage& where = pages[c.same_page ? 0 : 1];
        const auto start = std::find_if(where.begin(), where.end(),
                                        [](const SectionPagesWord& w) { return w.text == "NextColumnStart"; });
        ASSERT_NE(start, where.end());
        // In the second column, at its top; on a page of its own, in the first.
        EXPECT_NEAR(start->x_min, c.same_page ? width / 2 + 6 : margin, 0.5);
        EXPECT_LT(start->y_min, margin + 14);
    }
}

}  // namespace
}  // namespace kzr::PDF
