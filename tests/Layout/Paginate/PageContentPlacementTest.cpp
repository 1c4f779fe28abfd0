// Filling pages: the capped attempt loop, and a document's sections placed
// page by page through the pagination driver with this page placement.
#include "Layout/Paginate/PageContentPlacement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Layout/Model/Group.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Model/Reference.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/MutableSection.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationFields.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Model/ContentNodeFixture.h"
#include "Layout/Paginate/SectionTestBlock.h"

namespace kzr::Layout {
namespace {

TEST(PageAttempts, StopWhenSettledOrAtTheCap) {
    struct Case {
        UInt32 retries_wanted;  // attempts that ask for one more
        UInt32 cap;
        UInt32 attempts;
        bool capped;
        UInt32 prepared;
    };
    const Case cases[] = {
        {0, 8, 1, false, 0},
        {3, 8, 4, false, 3},
        {7, 8, 8, false, 7},
        {1000000, 8, 8, true, 7},  // never settles: the eighth attempt is kept
        {5, 0, 1, true, 0},        // a cap of 0 still makes one attempt
    };
    for (const Case& c : cases) {
        UInt32 made = 0;
        UInt32 prepared = 0;
        bool capped = false;
        const UInt32 attempts = RunCappedAttempts(
            c.cap, [&] { ++made; },
            [&] {
                if (made > 100) throw std::runtime_error("attempts without end");
                return made <= c.retries_wanted;
            },
            [&] { ++prepared; }, capped);
        EXPECT_EQ(attempts, c.attempts) << c.retries_wanted << " / " << c.cap;
        EXPECT_EQ(made, c.attempts);
        EXPECT_EQ(capped, c.capped) << c.retries_wanted << " / " << c.cap;
        EXPECT_EQ(prepared, c.prepared);
    }
}

// The page placement under test, with bodies made of test blocks.
class PageTestPlacement : public iPageContentPlacement {
public:
    PageTestPlacement() { m_placement.SetSectionMaker(this); }
    void PlacePageContent(SimplePagination& pagination, const iSectionDescription& section) override {
        m_placement.PlacePageContent(pagination, section);
    }
    iMutableElement* MakeBodySection(PaginationContext& context, DocumentSection& section) override {
        MutableSection* made = MutableSection::Make(context, nullptr, section);
        const Int32 kind = section.GetSectionKind();
        const std::vector<Int32>& heights =
            kind == eHeaderSection ? m_header : kind == eFooterSection ? m_footer : m_heights;
        const size_t first = m_store.size();
        made->CreateBodyGroup(context, SectionTestBlock::Chain(context, heights, m_store));
        if (kind == eBodySection && m_first_note && first < m_store.size()) m_store[first]->m_note = m_first_note;
        for (size_t i = 0; kind == eBodySection && i < m_notes.size() && first + i < m_store.size(); ++i)
            if (m_notes[i]) m_store[first + i]->m_note = m_notes[i];
        if (kind == eBodySection && first < m_store.size()) m_store[first]->m_asks_again = &m_body_asks_again;
        made->m_settings.m_layout_version = m_layout_version;
        return made;
    }

    PageContentPlacement m_placement;
    std::vector<Int32> m_heights;
    std::vector<Int32> m_header = {2000};
    std::vector<Int32> m_footer = {2000};
    iContentNode* m_first_note = nullptr;
    // The note each block refers to, by the block's index (none: no note).
    std::vector<iContentNode*> m_notes;
    double m_layout_version = 15.0;
    // Attempts the body's first block asks for.
    Int32 m_body_asks_again = 0;
    SectionTestBlock::Store m_store;
};

class PageTestHandler : public NullContentStream {
public:
    void BeginPage(Int32, Int32) override {
        m_lines.push_back(0);
        m_line_y.emplace_back();
        m_page_y = m_y;
    }
    void MoveTo(Int32, Int32 dy) override { m_y += dy; }
    void LineTo(Int32, Int32) override {
        if (!m_lines.empty()) ++m_lines.back();
        if (!m_line_y.empty()) m_line_y.back().push_back(m_y - m_page_y);
    }
    void PushClip(const StringRef& name, ElementSpan path) override {
        m_scopes.push_back("clip " + name.ToString() + " " + std::to_string(path.size()));
    }
    void PopClip(const StringRef& name) override { m_scopes.push_back("/clip " + name.ToString()); }
    void PushTransform(const StringRef& name, const Common::Matrix2D& m) override {
        m_scopes.push_back("transform " + name.ToString() + " " + std::to_string(int(m.a)));
    }
    void PopTransform(const StringRef& name) override { m_scopes.push_back("/transform " + name.ToString()); }
    std::vector<Int32> m_lines;  // lines drawn per page
    std::vector<std::vector<Int64>> m_line_y;  // where each line of a page starts
    Int64 m_y = 0, m_page_y = 0;
    std::vector<std::string> m_scopes;
};

TEST(PageContentPlacement, PlacesTheBodyOverPagesThroughTheDriver) {
    SimpleFlowDocument document;
    iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
    d.SetMargins(36, 36, 36, 36);
    d.SetPageSize(612, 572);  // 500 pt of body: 20000 units
    PageTestHandler handler;
    PaginationSettings settings;
    PageTestPlacement placement;
    placement.m_heights = {8000, 8000, 8000, 8000, 8000};
    EXPECT_TRUE(PaginateAll(document, document.CurrentDescription(), handler, settings, nullptr, &placement));
    // Two blocks per page: 2, 2, 1.
    const std::vector<Int32> expected = {2, 2, 1};
    EXPECT_EQ(handler.m_lines, expected);
    for (const auto& block : placement.m_store)
        if (block->m_placements) EXPECT_EQ(block->m_placements, 1);
    EXPECT_EQ(placement.m_placement.LastAttempts(), 1u);
    EXPECT_FALSE(placement.m_placement.LastCapped());
}

TEST(PageContentPlacement, PageContentClippedAndTransformedWhenTheSectionAsks) {
    for (bool set : {false, true}) {
        SimpleFlowDocument document;
        iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
        if (set) {
            d.SetSecondaryBox(PaddingX4(40, 40, 40, 40));
            d.SetTransform(Common::Matrix2D(2, 0, 0, 2, 0, 0));
        }
        PageTestHandler handler;
        PaginationSettings settings;
        PageTestPlacement placement;
        placement.m_heights = {8000};
        EXPECT_TRUE(PaginateAll(document, document.CurrentDescription(), handler, settings, nullptr, &placement));
        const std::vector<std::string> expected =
            set ? std::vector<std::string>{"clip page_content_clipping 3", "transform page_content_transform 2",
                                           "/transform page_content_transform", "/clip page_content_clipping"}
                : std::vector<std::string>{};
        EXPECT_EQ(handler.m_scopes, expected) << set;
        EXPECT_EQ(handler.m_lines, std::vector<Int32>{1}) << set;
    }
}

// Lines drawn per page of a body of 9000-unit blocks under a header and
// over a footer of 2000 units each, 18 pt from the page edges.
// `exempt`: the header and footer reserve nothing; `odd_second`: a second
// section with the same header and footer and no body starts on an odd page.
std::vector<Int32> PagesWithHeaderAndFooter(double header_margin, UInt32 blocks, bool exempt = false,
                                            bool odd_second = false) {
    SimpleFlowDocument document;
    DocumentSection& body = document.CurrentSection();
    iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&body);
    d.SetMargins(36, 36, 36, 36);
    d.SetPageSize(612, 572);  // 500 pt between the margins: 20000 units
    d.SetHeaderMargin(header_margin);
    d.SetFooterMargin(18);
    for (Int32 kind : {eHeaderSection, eFooterSection}) {
        DocumentSection* hf = body.CreateHeaderFooter(kind, eOddPages);
        hf->AddChild<DocumentSection>(ChildPosition::End());  // so that it shows
        body.SetHeaderFooterRef(kind, eEvenPages, body.GetHeaderFooterRef(kind, eOddPages));
        if (exempt) document.CurrentDescription().DescriptionForEdit(hf).SetSecondaryFlag(true);
    }
    if (odd_second) {
        DocumentSection& second = document.AddSection();
        second.SetPageBreakType(eSectionBreakOddPage);
        for (Int32 kind : {eHeaderSection, eFooterSection})
            for (Int32 variant : {eOddPages, eEvenPages})
                second.SetHeaderFooterRef(kind, variant, body.GetHeaderFooterRef(kind, variant));
    }
    PageTestHandler handler;
    PaginationSettings settings;
    settings.m_page_limit = 20;
    PageTestPlacement placement;
    placement.m_heights.assign(blocks, 9000);
    EXPECT_TRUE(PaginateAll(document, document.CurrentDescription(), handler, settings, nullptr, &placement));
    return handler.m_lines;
}

TEST(PageContentPlacement, HeadersAndFootersTakeTheirRoomFromTheBody) {
    // 18 pt + 50 pt reach 32 pt past each 36 pt margin: 17440 units are
    // left, one block per page, each page with its header and footer.
    EXPECT_EQ(PagesWithHeaderAndFooter(18, 3), (std::vector<Int32>{3, 3, 3}));
    // A header that starts below the body's height is left out; the
    // footer alone leaves room for two blocks.
    EXPECT_EQ(PagesWithHeaderAndFooter(600, 3), (std::vector<Int32>{3, 2}));
    // Headers and footers that are exempt take nothing from the body.
    EXPECT_EQ(PagesWithHeaderAndFooter(18, 3, true), (std::vector<Int32>{4, 3}));
    // The page left out before an odd-page section has neither header nor
    // footer; the section's own page has both.
    EXPECT_EQ(PagesWithHeaderAndFooter(18, 1, false, true), (std::vector<Int32>{3, 0, 2}));
}

// A 612 x 572 pt page with 36 pt margins and an empty footer (and header)
// 18 pt from the edges on every page.
void SetUpBandedPage(SimpleFlowDocument& document, bool with_header) {
    DocumentSection& body = document.CurrentSection();
    iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&body);
    d.SetMargins(36, 36, 36, 36);
    d.SetPageSize(612, 572);
    d.SetHeaderMargin(18);
    d.SetFooterMargin(18);
    for (Int32 kind : {eHeaderSection, eFooterSection}) {
        if (kind == eHeaderSection && !with_header) continue;
        DocumentSection* band = body.CreateHeaderFooter(kind, eOddPages);
        band->AddChild<DocumentSection>(ChildPosition::End());
        body.SetHeaderFooterRef(kind, eEvenPages, body.GetHeaderFooterRef(kind, eOddPages));
    }
}

// The header, the footer and the body of one page, the body placed twice
// because it asks for another attempt; or the whole page placed twice for
// the driver's re-place request. Either way each is drawn once.
TEST(PageContentPlacement, APageRetriedKeepsItsHeaderAndFooterOnce) {
    // Lets the first placement of every page ask to be placed again.
    class ReplacingPlacement : public PageTestPlacement {
    public:
        void PlacePageContent(SimplePagination& pagination, const iSectionDescription& section) override {
            if (m_replace && !pagination.Core().m_second_placement) pagination.Core().m_replace_request = true;
            PageTestPlacement::PlacePageContent(pagination, section);
        }
        bool m_replace = false;
    };
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "re-placed page" : "retried body");
        SimpleFlowDocument document;
        SetUpBandedPage(document, true);
        PageTestHandler handler;
        PaginationSettings settings;
        settings.m_page_limit = 20;
        ReplacingPlacement placement;
        placement.m_replace = replace;
        placement.m_heights = {9000, 9000};
        placement.m_body_asks_again = replace ? 0 : 1;
        EXPECT_TRUE(PaginateAll(document, document.CurrentDescription(), handler, settings, nullptr, &placement));
        EXPECT_EQ(handler.m_lines, (std::vector<Int32>{3, 3}));
        EXPECT_EQ(placement.m_body_asks_again, 0);
    }
}

// The header and footer tags of each page enclose their own content: each
// opens before its block is drawn and closes after it, before the body.
TEST(PageContentPlacement, HeaderAndFooterTagsEncloseTheirContent) {
    class BandTagHandler : public NullContentStream {
    public:
        void BeginPage(Int32, Int32) override { m_pages.emplace_back(); }
        void BeginTag(const StringRef& tag) override { Band(tag.ToString()); }
        void EndTag(const StringRef& tag) override { Band("/" + tag.ToString()); }
        void LineTo(Int32, Int32) override {
            if (!m_pages.empty()) m_pages.back().push_back("line");
        }
        void Band(const std::string& text) {
            if (!m_pages.empty() && text.find("<<*") != std::string::npos) m_pages.back().push_back(text);
        }
        std::vector<std::vector<std::string>> m_pages;
    };
    SimpleFlowDocument document;
    SetUpBandedPage(document, true);
    BandTagHandler handler;
    PaginationSettings settings;
    settings.m_page_limit = 20;
    PageTestPlacement placement;
    placement.m_heights = {9000, 9000};
    EXPECT_TRUE(PaginateAll(document, document.CurrentDescription(), handler, settings, nullptr, &placement));
    ASSERT_EQ(handler.m_pages.size(), 2u);
    for (size_t p = 0; p < handler.m_pages.size(); ++p) {
        const std::string n = std::to_string(p + 1);
        const std::vector<std::string> expected = {"<<*Header:" + n + ":>>", "line", "/<<*Header:" + n + ":>>",
                                                   "<<*Footer:" + n + ":>>", "line", "/<<*Footer:" + n + ":>>",
                                                   "line"};
        EXPECT_EQ(handler.m_pages[p], expected) << "page " << n;
    }
}

// A footer of 2000 units over an 18 pt footer margin starts at 20160 on
// a page of 22880, and the body above it ends there: also when the footer
// or the body is placed again because something in it asked for that.
TEST(PageContentPlacement, AFooterPlacedAgainStaysOnTheBottomMargin) {
    class FooterAsksPlacement : public PageTestPlacement {
    public:
        iMutableElement* MakeBodySection(PaginationContext& context, DocumentSection& section) override {
            const size_t first = m_store.size();
            iMutableElement* made = PageTestPlacement::MakeBodySection(context, section);
            if (section.GetSectionKind() == eFooterSection && first < m_store.size())
                m_store[first]->m_asks_again = &m_footer_asks_again;
            return made;
        }
        Int32 m_footer_asks_again = 0;
    };
    struct Case {
        const char* name;
        Int32 body_asks, footer_asks;
    };
    for (const Case& c : {Case{"placed once", 0, 0}, Case{"body again", 1, 0}, Case{"footer again", 0, 1}}) {
        SCOPED_TRACE(c.name);
        SimpleFlowDocument document;
        SetUpBandedPage(document, false);
        PageTestHandler handler;
        PaginationSettings settings;
        settings.m_page_limit = 20;
        FooterAsksPlacement placement;
        placement.m_heights = {8000, 8000, 8000};
        placement.m_body_asks_again = c.body_asks;
        placement.m_footer_asks_again = c.footer_asks;
        EXPECT_TRUE(PaginateAll(document, document.CurrentDescription(), handler, settings, nullptr, &placement));
        EXPECT_EQ(placement.m_body_asks_again + placement.m_footer_asks_again, 0);
        // The footer's line first, then the body's: 18720 units of body
        // hold two blocks.
        const std::vector<std::vector<Int64>> expected = {{20160, 1440, 9440}, {20160, 1440}};
        EXPECT_EQ(handler.m_line_y, expected);
    }
}

// A footnote's text: a block of the given height.
using PageTestNoteText = SectionTestBlockNode;

TEST(PageContentPlacement, TheDriversOwnPlacementPlacesWorkingSections) {
    // No page placement given: the driver's own, the section's working copy
    // made from the document's nodes, page after page.
    SimpleFlowDocument document;
    DocumentSection& section = document.CurrentSection();
    iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&section);
    d.SetMargins(0, 0, 0, 0);
    d.SetPageSize(612, 500);
    SectionTestBlock::Store store;
    for (int i = 0; i < 5; ++i) section.AddChild<PageTestNoteText>(ChildPosition::End(), 8000, &store);
    PageTestHandler handler;
    PaginationSettings settings;
    settings.m_page_limit = 20;
    EXPECT_TRUE(PaginateAll(document, document.CurrentDescription(), handler, settings));
    EXPECT_EQ(handler.m_lines, (std::vector<Int32>{2, 2, 1}));
}

// Each section's page count goes into the table that section-pages fields
// read, when the section ends.
TEST(PageContentPlacement, EachSectionsPageCountIsRecordedWhenItEnds) {
    SimpleFlowDocument document;
    SectionTestBlock::Store store;
    DocumentSection& first = document.CurrentSection();
    DocumentSection& second = document.AddSection();
    second.SetPageBreakType(eSectionBreakNextPage);
    // Two blocks of 8000 fill a page of 20000.
    const std::pair<DocumentSection*, int> blocks[] = {{&first, 5}, {&second, 2}};
    for (const auto& [section, count] : blocks) {
        iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(section);
        d.SetMargins(0, 0, 0, 0);
        d.SetPageSize(612, 500);
        for (int i = 0; i < count; ++i) section->AddChild<PageTestNoteText>(ChildPosition::End(), 8000, &store);
    }
    PageTestHandler handler;
    PaginationSettings settings;
    settings.m_page_limit = 20;
    SimplePagination pagination(document, document.CurrentDescription(), &handler, nullptr, settings);
    pagination.EnablePageCache();
    int pages = 0;
    while (pagination.PaginateNextPage() != 0 && pages < 20) ++pages;
    EXPECT_EQ(handler.m_lines, (std::vector<Int32>{2, 2, 1, 2}));
    EXPECT_EQ(pagination.Core().SectionPage(0), 3u);
    EXPECT_EQ(pagination.Core().SectionPage(1), 1u);
    // Placed again, the first section's pages know its count.
    ASSERT_EQ(pagination.RewindToPage(1), 1);
    pagination.PaginateNextPage();
    EXPECT_EQ(pagination.Core().m_section_page_count, 3);
    FieldElement field;
    field.m_kind = e_field_section_pages;
    EXPECT_EQ(EvaluateFieldText(field, pagination.GetPaginationContext()), "3");
    pagination.Finish();
}

// A footnote retried on a later section's first page leaves the page count
// recorded for the section before it; after each page, the section page
// value is the count of the section's pages so far.
TEST(PageContentPlacement, AFootnoteRetryKeepsTheSectionPageCounts) {
    SimpleFlowDocument document;
    SectionTestBlock::Store store;
    NodeFixture::TestNode* note = NewRootNode<NodeFixture::TestNode>(document);
    note->AddChild<PageTestNoteText>(ChildPosition::End(), 5000, &store);
    DocumentSection& first = document.CurrentSection();
    DocumentSection& second = document.AddSection();
    second.SetPageBreakType(eSectionBreakNextPage);
    // Each section: five blocks of 8000, the first referring to the note,
    // which does not fit under two of them: reserved, the body retried.
    for (DocumentSection* section : {&first, &second}) {
        iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(section);
        d.SetMargins(0, 0, 0, 0);
        d.SetPageSize(612, 500);
        for (int i = 0; i < 5; ++i)
            section->AddChild<PageTestNoteText>(ChildPosition::End(), 8000, &store)->m_note = i == 0 ? note : nullptr;
    }
    PageTestHandler handler;
    PaginationSettings settings;
    settings.m_page_limit = 20;
    SimplePagination pagination(document, document.CurrentDescription(), &handler, nullptr, settings);
    std::vector<UInt32> values;
    for (int pages = 0; pagination.PaginateNextPage() != 0 && pages < 20; ++pages)
        values.push_back(pagination.Core().m_pagination_state.m_section_page_value);
    pagination.Finish();
    EXPECT_EQ(handler.m_lines, (std::vector<Int32>{2, 2, 2, 2, 2, 2}));
    EXPECT_EQ(values, (std::vector<UInt32>{1, 2, 3, 1, 2, 3}));
    EXPECT_EQ(pagination.Core().SectionPage(0), 3u);
    EXPECT_EQ(pagination.Core().SectionPage(1), 3u);
    DestroyRootNode(note);
}

struct FootnotePages {
    std::vector<Int32> body;   // block heights, the first referring to the note
    std::vector<Int32> note;   // the note's blocks
    UInt32 columns = 1;        // of the section
    bool by_column = false;    // an older layout-mode-1 document
    bool mode1 = false;        // a layout-mode-1 document of the current version
    std::vector<Int32> separator;  // the document's footnote separator blocks
    Int32 note_margin = 0;     // kept above and below each of the note's blocks
    PageTestHandler* handler = nullptr;  // to read the lines' places
};

// Lines drawn per page of 20000 units.
std::vector<Int32> PagesWithAFootnote(const FootnotePages& c) {
    SimpleFlowDocument document;
    // Older documents of layout mode 1 place footnotes column by column.
    if (c.by_column || c.mode1) document.BeginLayoutMode1();
    if (c.by_column) document.SetOptionFloat(14.0f);
    DocumentSection& section = document.CurrentSection();
    for (UInt32 i = 0; i < c.columns && c.columns > 1; ++i)
        section.AddColumn(false, 0, i + 1 < c.columns ? 12 : 0).SetPercentageWidth(1);
    iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&section);
    d.SetMargins(0, 0, 0, 0);
    d.SetPageSize(612, 500);
    PageTestHandler own_handler;
    PageTestHandler& handler = c.handler ? *c.handler : own_handler;
    PaginationSettings settings;
    settings.m_page_limit = 20;
    PageTestPlacement placement;
    if (!c.separator.empty()) {
        SimpleGroup* separator = document.SpecialFootnoteContent(0).GetTargetGroup();
        for (Int32 h : c.separator) separator->AddChild<PageTestNoteText>(ChildPosition::End(), h, &placement.m_store);
    }
    NodeFixture::TestNode* note = NewRootNode<NodeFixture::TestNode>(document);
    for (Int32 h : c.note) note->AddChild<PageTestNoteText>(ChildPosition::End(), h, &placement.m_store, c.note_margin);
    placement.m_heights = c.body;
    placement.m_first_note = note;
    placement.m_layout_version = c.by_column ? 14.0 : 15.0;
    EXPECT_TRUE(PaginateAll(document, document.CurrentDescription(), handler, settings, nullptr, &placement));
    DestroyRootNode(note);
    return handler.m_lines;
}

TEST(PageContentPlacement, FootnotesOfATwoColumnSectionAreBalancedInItsColumns) {
    // Four footnote blocks of 2500 in two balanced columns take 5000: under
    // two columns of two 7000 blocks they fit (19000 of 20000); in one
    // column (10000) they would push a block of each column on.
    FootnotePages c;
    c.body = {7000, 7000, 7000, 7000, 7000, 7000};
    c.note = {2500, 2500, 2500, 2500};
    c.columns = 2;
    PageTestHandler handler;
    c.handler = &handler;
    EXPECT_EQ(PagesWithAFootnote(c), (std::vector<Int32>{8, 2}));
    // Two notes in each column, standing on the bottom of the page.
    ASSERT_FALSE(handler.m_line_y.empty());
    std::vector<Int64> ys = handler.m_line_y[0];
    std::sort(ys.begin(), ys.end());
    ASSERT_GE(ys.size(), 4u);
    EXPECT_EQ(std::vector<Int64>(ys.end() - 4, ys.end()), (std::vector<Int64>{15000, 15000, 17500, 17500}));
}

TEST(PageContentPlacement, FootnotesGoUnderTheBodyThatRefersToThem) {
    // Mode 0, an older mode-1 document (by column), a current mode-1 one (by page).
    for (const auto& [by_column, mode1] : {std::pair{false, false}, std::pair{true, false}, std::pair{false, true}}) {
        SCOPED_TRACE(std::string(by_column ? "older mode 1" : mode1 ? "mode 1" : "mode 0"));
        FootnotePages fits{{8000, 8000, 8000}, {3000}, 1, by_column};
        fits.mode1 = mode1;
        // 16000 of body and 3000 of footnote fit the first page.
        EXPECT_EQ(PagesWithAFootnote(fits), (std::vector<Int32>{3, 1}));
        // 5000 do not: reserved, the body keeps one block and its footnote.
        FootnotePages reserved = fits;
        reserved.note = {5000};
        EXPECT_EQ(PagesWithAFootnote(reserved), (std::vector<Int32>{2, 2}));
    }
}

TEST(PageContentPlacement, FootnotesThatDoNotFitUnderTheirBodyGoOnToTheNextPage) {
    struct Case {
        std::vector<Int32> body, note;
        std::vector<Int32> lines;
    };
    const Case cases[] = {
        // One of two notes fits under the first block; the other opens page 2.
        {{16000, 8000}, {3000, 3000}, {2, 2}},
        // Notes of two pages and more: the rest is carried again.
        {{16000, 8000}, {3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000}, {2, 6, 2}},
        // A block that fills the page leaves no room: the body ends, its
        // note gets a page of its own.
        {{19000}, {3000}, {1, 1}},
        // A note taller than a page waits for a page of its own, and is
        // placed there whole.
        {{8000}, {30000}, {1, 1}},
        {{8000, 8000}, {30000}, {2, 1}},
    };
    for (const Case& c : cases) {
        for (bool by_column : {false, true}) {
            FootnotePages pages;
            pages.body = c.body;
            pages.note = c.note;
            pages.by_column = by_column;
            EXPECT_EQ(PagesWithAFootnote(pages), c.lines)
                << c.body.size() << " blocks, " << c.note.size() << " notes" << (by_column ? ", by column" : "");
        }
    }
}

// The document's separator stands above the footnotes of a page, in one
// column or above the columns of a footnote area of two, and takes its room
// from the body; a page without footnotes has none.
TEST(PageContentPlacement, TheFootnoteSeparatorStandsAboveTheFootnotes) {
    for (UInt32 columns : {1u, 2u}) {
        SCOPED_TRACE(std::to_string(columns) + " columns");
        PageTestHandler handler;
        FootnotePages c;
        c.columns = columns;
        c.body = {8000, 8000, 8000};
        c.note = {3000};
        c.separator = {1500};
        c.handler = &handler;
        // 1500 of separator and 3000 of footnote leave 15500 to the body:
        // one block in each column, the rest on page 2.
        const std::vector<Int32> expected = columns == 1 ? std::vector<Int32>{3, 2} : std::vector<Int32>{4, 1};
        ASSERT_EQ(PagesWithAFootnote(c), expected);
        // Bottom up on page 1: the footnote on the page's bottom, the
        // separator right above it.
        std::vector<Int64> ys = handler.m_line_y[0];
        std::sort(ys.begin(), ys.end());
        ASSERT_GE(ys.size(), 3u);
        EXPECT_EQ(ys.back(), 20000 - 3000);
        EXPECT_EQ(ys[ys.size() - 2], 20000 - 3000 - 1500);
        // No footnote on page 2: no separator either.
        EXPECT_EQ(handler.m_line_y[1], columns == 1 ? (std::vector<Int64>{0, 8000}) : (std::vector<Int64>{0}));
    }
}

// The room kept above and below a footnote is part of the footnote area:
// the body gets that much less, and the note stands above its bottom margin.
TEST(PageContentPlacement, AFootnotesMarginsTakeRoomFromTheBody) {
    struct Case {
        Int32 margin;
        std::vector<Int32> lines;
        Int64 note_y;
    };
    const Case cases[] = {
        // 16000 of body and 3000 of note fit a page of 20000.
        {0, {3, 1}, 20000 - 3000},
        // 500 above and below: 4000 of footnote area still leave 16000.
        {500, {3, 1}, 20000 - 500 - 3000},
        // 1000 above and below: 5000 leave room for one block only.
        {1000, {2, 2}, 20000 - 1000 - 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("margin " + std::to_string(c.margin));
        PageTestHandler handler;
        FootnotePages pages;
        pages.body = {8000, 8000, 8000};
        pages.note = {3000};
        pages.note_margin = c.margin;
        pages.handler = &handler;
        ASSERT_EQ(PagesWithAFootnote(pages), c.lines);
        std::vector<Int64> ys = handler.m_line_y[0];
        std::sort(ys.begin(), ys.end());
        ASSERT_FALSE(ys.empty());
        EXPECT_EQ(ys.back(), c.note_y);
    }
}

// Pages of a document whose first page starts with footnotes carried in
// (of the given heights) before a body of one 8000-unit block, which refers
// to a note of `own_note` blocks when there are any.
std::vector<Int32> PagesWithCarriedFootnotes(const std::vector<Int32>& notes, SectionTestBlock::Store& kept,
                                             const std::vector<Int32>& own_note = {},
                                             PageTestHandler* out = nullptr) {
    SimpleFlowDocument document;
    iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
    d.SetMargins(0, 0, 0, 0);
    d.SetPageSize(612, 500);  // 20000 units
    PageTestHandler own_handler;
    PageTestHandler& handler = out ? *out : own_handler;
    PaginationSettings settings;
    settings.m_page_limit = 20;
    PageTestPlacement placement;
    placement.m_heights = {8000};
    NodeFixture::TestNode* note = nullptr;
    if (!own_note.empty()) {
        note = NewRootNode<NodeFixture::TestNode>(document);
        for (Int32 h : own_note) note->AddChild<PageTestNoteText>(ChildPosition::End(), h, &placement.m_store);
        placement.m_first_note = note;
    }
    SimplePagination pagination(document, document.CurrentDescription(), &handler, nullptr, settings);
    pagination.SetPagePlacement(&placement);
    pagination.FootnoteContinuation() =
        SectionTestBlock::Chain(pagination.GetPaginationContext(), notes, kept);
    for (int page = 0; page < 20 && pagination.PaginateNextPage() != 0;) ++page;
    EXPECT_TRUE(pagination.IsComplete());
    pagination.Finish();
    for (const auto& block : placement.m_store) EXPECT_LE(block->m_placements, 1);
    if (note) DestroyRootNode(note);
    return handler.m_lines;
}

TEST(PageContentPlacement, CarriedFootnotesGoFirstAndNeverWaitForEver) {
    // Three footnotes of 12000: one per page, the body under the last.
    SectionTestBlock::Store notes;
    EXPECT_EQ(PagesWithCarriedFootnotes({12000, 12000, 12000}, notes), (std::vector<Int32>{1, 1, 2}));
    // The first three are the footnotes themselves; copies made for
    // retries follow.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(notes[i]->m_placements, 1) << i;
    // A footnote taller than the page does not go under the body (it would
    // run over it): the body's page comes first, then the footnote on a
    // page of its own, and it is not carried further.
    SectionTestBlock::Store tall;
    EXPECT_EQ(PagesWithCarriedFootnotes({30000}, tall), (std::vector<Int32>{1, 1}));
    EXPECT_EQ(tall[0]->m_placements, 1);
}

// Pages of 20000 units for a body of blocks of `heights`, block i referring
// to a note of one block of notes[i] units (0: no note); the lines drawn
// and the footnote count at the end of each page. A restart mode of 0 or
// more gives the section footnote properties starting at 10.
struct NotedPages {
    std::vector<Int32> lines;
    std::vector<Int32> counts;
};
NotedPages PagesWithNotedBlocks(const std::vector<Int32>& heights, const std::vector<Int32>& notes,
                                Int32 restart_mode = -1) {
    SimpleFlowDocument document;
    DocumentSection& section = document.CurrentSection();
    iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&section);
    d.SetMargins(0, 0, 0, 0);
    d.SetPageSize(612, 500);  // 20000 units
    if (restart_mode >= 0) {
        section.GetOrCreateFootnoteProperties().SetRestartMode(restart_mode);
        section.GetOrCreateFootnoteProperties().SetNumberingStart(10);
    }
    PageTestPlacement placement;
    placement.m_heights = heights;
    std::vector<NodeFixture::TestNode*> made;
    for (Int32 h : notes) {
        NodeFixture::TestNode* note = nullptr;
        if (h > 0) {
            note = NewRootNode<NodeFixture::TestNode>(document);
            note->AddChild<PageTestNoteText>(ChildPosition::End(), h, &placement.m_store);
            made.push_back(note);
        }
        placement.m_notes.push_back(note);
    }
    struct CountingHandler : PageTestHandler {
        const PaginationContextCore* core = nullptr;
        std::vector<Int32> counts;
        void EndPage() override { counts.push_back(core->m_pagination_state.m_footnote_counter); }
    } handler;
    PaginationSettings settings;
    settings.m_page_limit = 20;
    {
        SimplePagination pagination(document, document.CurrentDescription(), &handler, nullptr, settings);
        pagination.SetPagePlacement(&placement);
        handler.core = &pagination.Core();
        for (int page = 0; page < 20 && pagination.PaginateNextPage() != 0;) ++page;
        pagination.Finish();
    }
    for (NodeFixture::TestNode* note : made) DestroyRootNode(note);
    return {handler.m_lines, handler.counts};
}

// Two notes on page 1, one on page 2.
std::vector<Int32> FootnoteCountsByPage(Int32 restart_mode) {
    const NotedPages pages = PagesWithNotedBlocks({4000, 4000, 16000}, {1000, 1000, 1000}, restart_mode);
    EXPECT_EQ(pages.lines, (std::vector<Int32>{4, 2}));
    return pages.counts;
}

TEST(PageContentPlacement, FootnotesStandOnThePageOfTheirReference) {
    // Ten blocks fill the page; the first and the last refer to a note of
    // 3000. Both notes do not fit under the full page, and reserving their
    // room pushes the last reference on: the page keeps the blocks that
    // leave room for the first note, which stands under them; the last
    // note goes with its reference to page 2.
    const NotedPages pages = PagesWithNotedBlocks(std::vector<Int32>(10, 2000), {3000, 0, 0, 0, 0, 0, 0, 0, 0, 3000});
    EXPECT_EQ(pages.lines, (std::vector<Int32>{8, 4}));
    EXPECT_EQ(pages.counts, (std::vector<Int32>{1, 2}));
}

TEST(PageContentPlacement, CarriedFootnotesComeBeforeThePagesOwnAndLeaveTheBodyInPlace) {
    // Carried 3000 and the body's own 2000 at the bottom, in that order; the
    // body at the top, not moved to where the footnotes went.
    SectionTestBlock::Store kept;
    PageTestHandler handler;
    EXPECT_EQ(PagesWithCarriedFootnotes({3000}, kept, {2000}, &handler), (std::vector<Int32>{3}));
    ASSERT_EQ(handler.m_line_y.size(), 1u);
    std::vector<Int64> ys = handler.m_line_y[0];
    std::sort(ys.begin(), ys.end());
    EXPECT_EQ(ys, (std::vector<Int64>{0, 15000, 18000}));
}

TEST(PageContentPlacement, FootnotesAreNumberedOnFromPageToPage) {
    // Without properties numbering starts at 1 and runs through the document.
    EXPECT_EQ(FootnoteCountsByPage(-1), (std::vector<Int32>{2, 3}));
    // Starting at 10: by document (mode 0) and by section (mode 3) the same;
    // by page (mode 2) page 2 starts again.
    EXPECT_EQ(FootnoteCountsByPage(0), (std::vector<Int32>{11, 12}));
    EXPECT_EQ(FootnoteCountsByPage(3), (std::vector<Int32>{11, 12}));
    EXPECT_EQ(FootnoteCountsByPage(2), (std::vector<Int32>{11, 10}));
}

}  // namespace
}  // namespace kzr::Layout
