/*
 * Drives SimplePagination page by page and checks what it sends to the output handler, when it
 * stops and why, and what its page cache restores. Most tests go through DriverFixture, whose
 * scripted placement draws one line or nothing and ends the document by setting the pagination's
 * body to null, so no real layout is needed. The rewind tests place real sections made of
 * fixed-height blocks instead, and the font tests lay out real text and record the face and glyph
 * of each character. In the cache tests the order of calls matters: state set between two Run
 * calls enters the record of the page that starts after the next one placed.
 */
#include "Layout/Paginate/SimplePagination.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "FontSupport/CodepointSet.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Model/SimpleFloatingBox.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Model/Reference.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/SimpleSignal.h"
#include "Layout/Model/TrackChanges.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/MutableSection.h"
#include "Layout/Paginate/PageContentPlacement.h"
#include "Layout/Paginate/PageRecordingHandler.h"
#include "Layout/Paginate/SectionTestBlock.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationFonts.h"
#include "Layout/Paginate/PaginationStateRecord.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Stream/ContentBufferSink.h"
#include "Layout/Stream/FontReplacingHandler.h"
#include "Layout/Stream/PromiseStream.h"
#include "Layout/Style/iTextStyle.h"
#include "Support/Missing.h"
#include "Layout/Paginate/LayoutFontFixture.h"

namespace kzr::Layout {
namespace {

// Records the page-level events a pagination sends.
class DriverTestHandler : public NullContentStream {
public:
    void BeginDocument() override { m_log.push_back("begin-doc"); }
    void EndDocument() override { m_log.push_back("end-doc"); }
    void BeginPage(Int32 w, Int32 h) override {
        // Sizes arrive in layout units, 40 to a point: a page of 612 x 792 pt is logged as "page
        // 24480x31680".
        m_log.push_back("page " + std::to_string(w) + "x" + std::to_string(h));
        ++m_pages;
    }
    void EndPage() override { m_log.push_back("end-page"); }
    void BeginTag(const StringRef& tag) override { m_log.push_back("tag " + tag.ToString()); }
    // Lines are counted and kept out of the log, so the positions of the page markers in m_log do
    // not depend on what a page draws.
    void LineTo(Int32, Int32) override { ++m_lines; }

    Int32 Count(const std::string& entry) const {
        Int32 n = 0;
        // The comparison adds 1 for a match and 0 otherwise; whole entries are compared, so "page"
        // does not match "page 12000x8000".
        for (const std::string& e : m_log) n += e == entry;
        return n;
    }

    std::vector<std::string> m_log;
    Int32 m_pages = 0;
    Int32 m_lines = 0;
};

// A body a test places by hand; clones come from the same store.
class DriverTestBody : public iMutableElement {
public:
    // The body gets a null content node, which ties it to no section of the document. The tag is
    // the only thing that tells one body from another, and clones keep it.
    DriverTestBody(PaginationContext& context, iMutableElement* prev, int tag,
                   std::vector<std::unique_ptr<DriverTestBody>>* store)
        : iMutableElement(nullptr, context, prev), m_tag(tag), m_store(store) {}
    iConstElement* FirstChild() override { return nullptr; }
    iMutableElement* Clone(PaginationContext& context, iMutableElement* prev) override {
        // Growing the vector moves the unique_ptrs but not the bodies they point to, so this body
        // and pointers handed out earlier stay valid while a clone is added.
        m_store->push_back(std::make_unique<DriverTestBody>(context, prev, m_tag, m_store));
        return m_store->back().get();
    }
    ResultBox& PlaceContent(PaginationContext&, ResultBox& result) override { return result; }

    int m_tag;
    // Not owned. The store owns this body as well as its clones, so it must outlive every
    // pagination that still points to one of them.
    std::vector<std::unique_ptr<DriverTestBody>>* m_store;
};

// Places pages by a rule: ends the body after `m_pages_to_end` pages (0:
// never) and draws a line on each page unless `m_draw` is false.
class DriverTestPlacement : public iPageContentPlacement {
public:
    // The page counter already holds the number of the page being placed, starting from 1. With
    // m_pages_to_end = 3, pages 1 and 2 leave the body alone and page 3 clears it, so three pages
    // come out.
    void PlacePageContent(SimplePagination& pagination, const iSectionDescription&) override {
        ++m_calls;
        if (m_draw) pagination.Core().Promise()->LineTo(10, 0);
        // Read before the body can be cleared below. The cast holds because MakeBodySection and
        // Clone both make DriverTestBody objects; a null body here would be dereferenced.
        m_seen_tags.push_back(static_cast<DriverTestBody*>(pagination.Body())->m_tag);
        if (m_pages_to_end != 0 && pagination.GetPageCounter() >= m_pages_to_end) pagination.Body() = nullptr;
        // An error page also ends the body, so the pagination has two signs to tell apart: the
        // error flag and the missing body. The flag is what makes PaginateAll report "page 3 could
        // not be placed" for a value of 3.
        if (m_error_on_page != 0 && pagination.GetPageCounter() == m_error_on_page) {
            pagination.Core().m_placement_error = true;
            pagination.Body() = nullptr;
        }
    }
    iMutableElement* MakeBodySection(PaginationContext& context, DocumentSection&) override {
        // Null stands for a document that has nothing to place; the pagination then begins no
        // page.
        if (!m_make_body) return nullptr;
        m_store.push_back(std::make_unique<DriverTestBody>(context, nullptr, 1, &m_store));
        return m_store.back().get();
    }

    UInt32 m_pages_to_end = 0;
    // 0 means no error page, which works because pages count from 1.
    UInt32 m_error_on_page = 0;
    bool m_draw = true;
    bool m_make_body = true;
    Int32 m_calls = 0;
    std::vector<int> m_seen_tags;
    // Owns the first body, its clones and the footnote bodies the tests make by hand. Nothing is
    // removed before the placement itself goes, so pointers kept by page records stay valid.
    std::vector<std::unique_ptr<DriverTestBody>> m_store;
};

// Collects messages as "severity text", so one string comparison checks both: "3 Pagination
// stopped ..." is a message of severity 3.
class DriverTestSink : public iPaginationMessageSink {
public:
    void AddMessage(const std::string& text, Int32 severity, Int32, const char*) override {
        m_messages.push_back(std::to_string(severity) + " " + text);
    }
    std::vector<std::string> m_messages;
};

// Wires a pagination to a handler, a monitor and a scripted placement. Members are destroyed in
// reverse order, so the pagination, declared last, goes first: its destructor may still send
// "end-doc" to the handler and needs the others alive.
struct DriverFixture {
    explicit DriverFixture(UInt32 page_limit = 0, bool quiet = false) {
        // The settings and the sink are filled in before the pagination is constructed with them,
        // so a test passes its limits to the fixture's constructor instead of changing them
        // afterwards.
        settings.m_page_limit = page_limit;
        settings.m_limit_ends_quietly = quiet;
        monitor.m_sink = &sink;
        pagination = std::make_unique<SimplePagination>(document, document.CurrentDescription(), &handler,
                                                        &monitor, settings);
        pagination->SetPagePlacement(&placement);
    }
    // Pages until the pagination says it is complete, at most `max`.
    UInt32 Run(UInt32 max = 100000) {
        // The limit is tested before the next page is asked for, so Run(5) places five pages and
        // leaves the pagination ready for page 6. Repeated calls go on from there, and each
        // returns only its own pages.
        UInt32 pages = 0;
        while (pages < max && pagination->PaginateNextPage() != 0) ++pages;
        return pages;
    }

    SimpleFlowDocument document;
    DriverTestHandler handler;
    DriverTestSink sink;
    PaginationMonitor monitor;
    PaginationSettings settings;
    DriverTestPlacement placement;
    std::unique_ptr<SimplePagination> pagination;
};

// Turns a library exception into "type | message | condition", so a test can compare all three at
// once. Exceptions of other types pass through and fail the test.
std::string DriverFailure(const std::function<void()>& f) {
    try {
        f();
    } catch (const Common::Exception& e) {
        return std::string(e.GetTypeName()) + " | " + e.GetMessage() + " | " + e.GetConditionalExpression();
    }
    return "no exception";
}

TEST(PaginationDriver, PlacesPagesBetweenTheDocumentsBeginAndEnd) {
    DriverFixture f;
    f.placement.m_pages_to_end = 3;
    EXPECT_EQ(3u, f.Run());
    EXPECT_EQ(0, f.pagination->PaginateNextPage());
    EXPECT_TRUE(f.pagination->IsComplete());
    EXPECT_EQ(PaginationStop::eComplete, f.pagination->StopReason());
    // After a page is placed the counter moves on to the next one, so it reads 4 once three pages
    // are done.
    EXPECT_EQ(4u, f.pagination->GetPageCounter());
    // The default page is 612 x 792 pt, each page framed by its markers.
    const std::vector<std::string> first_page = {"begin-doc", "page 24480x31680", "tag <<&Header:1:>>",
                                                 "tag <<&Footer:1:>>", "end-page"};
    ASSERT_GE(f.handler.m_log.size(), first_page.size());
    EXPECT_EQ(first_page, std::vector<std::string>(f.handler.m_log.begin(), f.handler.m_log.begin() + 5));
    // "begin-doc" is entry 0 and each page adds four entries, so page 3 starts at 1 + 2 * 4 = 9
    // and its header tag is entry 10.
    EXPECT_EQ("tag <<&Header:3:>>", f.handler.m_log[10]);
    EXPECT_EQ("end-doc", f.handler.m_log.back());
    EXPECT_EQ(1, f.handler.Count("begin-doc"));
    EXPECT_EQ(1, f.handler.Count("end-doc"));
    EXPECT_EQ(3, f.handler.m_lines);
    // The document's end has already been sent with the last page; neither an explicit Finish nor
    // the destructor may send it again.
    f.pagination->Finish();
    f.pagination.reset();
    EXPECT_EQ(1, f.handler.Count("end-doc"));
}

TEST(PaginationDriver, NoBodySectionBeginsNoPageAndEndsTheDocumentOnce) {
    DriverFixture f;
    f.placement.m_make_body = false;
    EXPECT_EQ(0, f.pagination->PaginateNextPage());
    EXPECT_EQ(0, f.handler.m_pages);
    // The document is opened before the body is asked for, so "begin-doc" is sent even though no
    // page follows. Its partner comes only when the pagination is destroyed.
    EXPECT_EQ(std::vector<std::string>{"begin-doc"}, f.handler.m_log);
    f.pagination.reset();
    EXPECT_EQ((std::vector<std::string>{"begin-doc", "end-doc"}), f.handler.m_log);
}

TEST(PaginationDriver, RestartBeginsAgainAtPageOne) {
    DriverFixture f;
    f.placement.m_pages_to_end = 2;
    EXPECT_EQ(2u, f.Run());
    f.pagination->Restart();
    // Restart only resets the counter; page 1 is begun by the next PaginateNextPage.
    EXPECT_EQ(0u, f.pagination->GetPageCounter());
    // PaginateNextPage runs here only if IsComplete() is true, since && skips its right side
    // otherwise. The counts below rely on page 1 having gone out a second time.
    EXPECT_FALSE(f.pagination->IsComplete() && f.pagination->PaginateNextPage() == 0);
    EXPECT_EQ(2, f.handler.Count("begin-doc"));
    EXPECT_EQ(2, f.handler.Count("tag <<&Header:1:>>"));
}

// A body that never ends: the cap stops it, PaginateAll reports it.
TEST(PaginationDriver, PageCapStopsABodyThatNeverEnds) {
    // m_pages_to_end stays 0, so the limit of 7 is the only thing that can end this run before the
    // 1000 pages allowed to Run.
    DriverFixture f(7);
    EXPECT_EQ(7u, f.Run(1000));
    EXPECT_EQ(PaginationStop::ePageLimit, f.pagination->StopReason());
    // Reaching the cap counts as complete, as a normal end does; StopReason is what tells the two
    // apart.
    EXPECT_TRUE(f.pagination->IsComplete());
    EXPECT_EQ(1, f.handler.Count("end-doc"));
    ASSERT_FALSE(f.sink.m_messages.empty());
    EXPECT_EQ("3 Pagination stopped at the page limit of 7 pages", f.sink.m_messages.back());
}

TEST(PaginationDriver, PagesThatDrawNothingStopThePagination) {
    DriverFixture f;
    f.placement.m_draw = false;
    // No page limit and no last page are set, so the run of empty pages is the only stop. The
    // pages that led to it still count as produced.
    EXPECT_EQ(SimplePagination::kMaxEmptyPages, f.Run(1000));
    EXPECT_EQ(PaginationStop::eNoProgress, f.pagination->StopReason());
    EXPECT_EQ(1, f.handler.Count("end-doc"));
}

TEST(PaginationDriver, DrawingPagesResetTheEmptyPageCount) {
    // Blank pages between drawn ones (page breaks) are no lack of progress.
    struct Alternating : DriverTestPlacement {
        void PlacePageContent(SimplePagination& p, const iSectionDescription& s) override {
            // With a maximum of 64, pages 64, 128 and 192 draw and the 63 before each are blank,
            // one short of the run that would stop the pagination.
            m_draw = p.GetPageCounter() % SimplePagination::kMaxEmptyPages == 0;
            // The base placement still draws by the flag just set and ends the body on the last
            // page.
            DriverTestPlacement::PlacePageContent(p, s);
        }
    } alternating;
    DriverFixture f;
    // Replaces the fixture's placement before the first page. The new one is declared ahead of the
    // fixture, so it outlives the pagination that points to it.
    f.pagination->SetPagePlacement(&alternating);
    alternating.m_pages_to_end = 3 * SimplePagination::kMaxEmptyPages;
    EXPECT_EQ(3 * SimplePagination::kMaxEmptyPages, f.Run(1000));
    EXPECT_EQ(PaginationStop::eComplete, f.pagination->StopReason());
}

TEST(PaginationDriver, TooManyPagesWarnsOnceAndGoesOn) {
    DriverFixture f;
    // The warning and the progress both depend on this expected number; the second fixture below
    // leaves it unset and gets neither.
    f.document.CurrentDescription().SetExpectedNumPages(10);
    f.monitor.m_progress_end = 1.0;
    f.placement.m_pages_to_end = 60;
    EXPECT_EQ(60u, f.Run());
    // The warning is due at page 55 and five more pages follow, yet there is one message.
    ASSERT_EQ(1u, f.sink.m_messages.size());
    EXPECT_EQ("3 Pagination has produced too many pages, something is likely wrong", f.sink.m_messages[0]);
    // Sixty pages of an expected ten would go far past the end of the range; the progress stays at
    // m_progress_end.
    EXPECT_DOUBLE_EQ(1.0, f.monitor.m_progress_current);

    DriverFixture g;
    g.monitor.m_progress_end = 1.0;
    g.placement.m_pages_to_end = 60;
    EXPECT_EQ(60u, g.Run());
    EXPECT_TRUE(g.sink.m_messages.empty());
    EXPECT_DOUBLE_EQ(0.0, g.monitor.m_progress_current);
}

TEST(PaginationDriver, WarnsWhenPage55IsFinishedForTenExpectedPages) {
    DriverFixture f;
    f.document.CurrentDescription().SetExpectedNumPages(10);
    // For ten expected pages, 54 finished pages are still accepted in silence and the 55th brings
    // the warning, which pins the threshold from both sides.
    EXPECT_EQ(54u, f.Run(54));
    EXPECT_TRUE(f.sink.m_messages.empty());
    EXPECT_EQ(1u, f.Run(1));
    EXPECT_EQ(1u, f.sink.m_messages.size());
}

TEST(PaginationDriver, PaginateAllReportsTheCapAndTheLackOfProgress) {
    struct Case {
        const char* name;
        UInt32 limit;
        bool quiet;
        bool draw;
        const char* expected;
    };
    // The expected strings have DriverFailure's form. The quiet cap stops after one page without
    // an exception, and the limit of 0 in the last two cases sets no cap, so their own reason ends
    // them.
    const Case cases[] = {
        {"cap", 5, false, true, "PaginationError | the document did not end within 5 pages | pages <= page_limit"},
        {"quiet cap", 1, true, true, "no exception"},
        {"no progress", 0, false, false,
         "PaginationError | pagination made no progress after 64 pages | progress"},
        {"placement error", 0, false, true, "PaginationError | page 3 could not be placed | placed"},
    };
    for (const Case& c : cases) {
        SimpleFlowDocument document;
        DriverTestHandler handler;
        PaginationSettings settings;
        settings.m_page_limit = c.limit;
        settings.m_limit_ends_quietly = c.quiet;
        DriverTestPlacement placement;
        placement.m_draw = c.draw;
        if (std::string(c.name) == "placement error") placement.m_error_on_page = 3;
        // In the cases that throw, the exception leaves before EXPECT_TRUE has a value to check;
        // it tests the return value only for the quiet cap.
        const std::string outcome = DriverFailure([&] {
            EXPECT_TRUE(PaginateAll(document, document.CurrentDescription(), handler, settings, nullptr, &placement));
        });
        EXPECT_EQ(c.expected, outcome) << c.name;
        // The document is closed exactly once even when PaginateAll throws, so the handler never
        // sees an open document left behind.
        EXPECT_EQ(1, handler.Count("end-doc")) << c.name;
    }
}

TEST(PaginationDriver, PaginateAllRefusesABrokenDocumentBeforeAnyOutput) {
    SimpleFlowDocument document;
    // Two boxes with the same fault show that the check goes on after the first: the message has
    // one line for each, joined by a newline.
    for (int i = 0; i < 2; ++i)
        document.CurrentSection().AddFloatingBox(ChildPosition::End())->SetSpaceFillingMode(0);
    DriverTestHandler handler;
    DriverTestPlacement placement;
    placement.m_pages_to_end = 1;
    std::string condition;
    std::string message;
    try {
        PaginateAll(document, document.CurrentDescription(), handler, PaginationSettings{}, nullptr, &placement);
    } catch (const BadDocumentException& e) {
        condition = e.GetConditionalExpression();
        message = e.GetMessage();
    }
    EXPECT_EQ("broken flow doc", condition);
    EXPECT_EQ("invalid flow obstruction mode\ninvalid flow obstruction mode", message);
    // An empty log means that the check ran before "begin-doc" was sent.
    EXPECT_TRUE(handler.m_log.empty());
}

TEST(PaginationDriver, ContentRootsListSharedHeadersOnce) {
    SimpleFlowDocument document;
    DocumentSection& first = document.CurrentSection();
    DocumentSection* header = first.CreateHeaderFooter(eHeaderSection, eOddPages);
    DocumentSection* footer = first.CreateHeaderFooter(eFooterSection, eFirstPage);
    DocumentSection& second = document.AddSection();
    // Both sections now refer to the same header group, so a walk over the sections meets it
    // twice.
    second.SetHeaderFooterRef(eHeaderSection, eOddPages, first.GetHeaderFooterRef(eHeaderSection, eOddPages));
    DocumentSection* even = second.CreateHeaderFooter(eHeaderSection, eEvenPages);
    // The root comes first, then each section's headers and footers in section order. The shared
    // header appears once, at the place where the first section names it.
    const std::vector<iContentNode*> expected = {&document.RootNode(), header, footer, even};
    EXPECT_EQ(expected, PaginationContentRoots(document));
    // A broken header stops the pagination before it starts.
    header->AddFloatingBox(ChildPosition::End())->SetSpaceFillingMode(0);
    DriverTestHandler handler;
    EXPECT_THROW(PaginateAll(document, document.CurrentDescription(), handler, PaginationSettings{}),
                 BadDocumentException);
    EXPECT_TRUE(handler.m_log.empty());
}

TEST(PaginationDriver, HeaderAndFooterCharactersCountForTheirStyles) {
    SimpleFlowDocument document;
    DocumentSection& section = document.CurrentSection();
    // Each call makes a new style with its own face, so the character sets below can be looked up
    // by face name.
    auto style = [&](const char* face) {
        StyleHandle handle = document.StyleManager().NewTextStyle();
        handle.TextStyle()->SetFontFace(face);
        handle.TextStyle()->SetFontSize(11);
        return handle;
    };
    document.AddParagraph().InsertTextRun("body", style("Arial"), ChildPosition::End());
    // The two bytes CE A9 are UTF-8 for U+03A9. The text is used nowhere else, so finding it under
    // "Times" proves that the header was counted.
    section.CreateHeaderFooter(eHeaderSection, eOddPages)
        ->AddParagraph(ChildPosition::End())
        ->InsertTextRun("\xCE\xA9", style("Times"), ChildPosition::End());
    section.CreateHeaderFooter(eFooterSection, eFirstPage)
        ->AddParagraph(ChildPosition::End())
        ->InsertTextRun("\xC3\xA9", style("Courier"), ChildPosition::End());
    DriverTestHandler handler;
    SimplePagination pagination(document, document.CurrentDescription(), &handler, nullptr, PaginationSettings{});
    // One page is enough: it starts the pagination, after which the character sets can be read.
    pagination.PaginateNextPage();
    const StyleCharacterSets& sets = pagination.Core().Fonts().CharSets();
    const CodepointSet* times = sets.Find("Times");
    const CodepointSet* courier = sets.Find("Courier");
    // Find returns null for a face without a set, so the pointers are checked before they are
    // used.
    ASSERT_NE(times, nullptr);
    ASSERT_NE(courier, nullptr);
    EXPECT_TRUE(times->Contains(0x3A9));
    EXPECT_TRUE(courier->Contains(0xE9));
    pagination.Finish();
}

TEST(PaginationDriver, PaginateAllRefusesBrokenNoteAndCommentContent) {
    struct Case {
        const char* name;
        UInt32 mode;
        bool special_note;
        bool comment;
        bool refused;
    };
    const Case cases[] = {
        {"special footnote content", 0, true, false, true},
        {"special footnote content, layout mode 1", 1, true, false, true},
        {"comment content, layout mode 1", 1, false, true, true},
        {"comment content, layout mode 3", 3, false, true, true},
        {"comment content, layout mode 0", 0, false, true, true},
        {"nothing broken", 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimpleFlowDocument document;
        // The layout mode is entered before any notes or comments are made, so the content below
        // is created under that mode.
        if (c.mode == 1) document.BeginLayoutMode1();
        if (c.mode == 3) document.BeginLayoutMode3();
        // Stays null in the "nothing broken" case, which shows that the check does not refuse a
        // sound document.
        iContentNode* broken = nullptr;
        if (c.special_note) broken = document.SpecialFootnoteContent(0).GetTargetGroup();
        if (c.comment) broken = document.CommentManager().AddComment(nullptr, 4)->GetContent();
        if (broken != nullptr) {
            broken->AddFloatingBox(ChildPosition::End())->SetSpaceFillingMode(0);
            // Checks the list of roots directly as well, so a failure shows whether the content
            // was missing from the list or was listed and not refused.
            const std::vector<iContentNode*> roots = PaginationCheckRoots(document);
            EXPECT_NE(std::find(roots.begin(), roots.end(), broken), roots.end());
        }
        DriverTestHandler handler;
        DriverTestPlacement placement;
        placement.m_pages_to_end = 1;
        std::string message;
        try {
            PaginateAll(document, document.CurrentDescription(), handler, PaginationSettings{}, nullptr, &placement);
        } catch (const BadDocumentException& e) {
            message = e.GetMessage();
        }
        // The message is a single line, so the broken content is reported once.
        EXPECT_EQ(c.refused ? "invalid flow obstruction mode" : "", message);
        // Refused and no output go together: a refused document sends nothing, and an accepted one
        // has logged its pages.
        EXPECT_EQ(c.refused, handler.m_log.empty());
    }
}

TEST(PaginationDriver, RandomizeMarksTheSameNodesForTheSameSeed) {
    // Which of the root, the section and its paragraphs gained the flag.
    auto marked = [](UInt32 seed, UInt32 count) {
        SimpleFlowDocument document;
        for (int i = 0; i < 20; ++i) document.AddParagraph();
        std::vector<iContentElement*> nodes{&document.RootNode(), &document.CurrentSection()};
        for (iContentElement* e = document.CurrentSection().FirstChild(); e != nullptr; e = e->Next())
            nodes.push_back(e);
        // The bit may be set on a node already, so the flags are saved first and only a change
        // from clear to set counts as a mark.
        std::vector<UInt16> before;
        for (iContentElement* e : nodes) before.push_back(e->GetFlags());
        RandomizeFlowDocument(document, seed, count);
        std::vector<int> flags;
        for (size_t i = 0; i < nodes.size(); ++i)
            flags.push_back((nodes[i]->GetFlags() & 0x20) != 0 && (before[i] & 0x20) == 0);
        return flags;
    };
    const std::vector<int> a = marked(7, 5);
    // Each call builds its own document, so equal results come from the seed and not from state
    // left over by an earlier call.
    EXPECT_EQ(a, marked(7, 5));
    EXPECT_NE(a, marked(8, 5));
    int count = 0;
    for (int f : a) count += f;
    EXPECT_GE(count, 1);
    EXPECT_LE(count, 5);  // a node drawn twice is marked once
    // With a count of 0 no node may gain the flag, whatever the seed.
    const std::vector<int> none = marked(7, 0);
    for (int f : none) EXPECT_EQ(0, f);
}

TEST(PaginationDriver, PaginateWithSectionUsesTheGivenPageSize) {
    SimpleFlowDocument document;
    DriverTestHandler handler;
    DriverTestPlacement placement;
    placement.m_pages_to_end = 1;
    SimpleSectionDescription section;
    section.SetPageSize(300, 200);
    EXPECT_TRUE(PaginateWithSection(document, section, handler, PaginationSettings{}, nullptr, &placement));
    // 300 x 200 pt at 40 units to a point gives 12000 x 8000. The document's own description would
    // have given a different size.
    EXPECT_EQ(1, handler.Count("page 12000x8000"));
}

TEST(PaginationDriver, RewindRestoresTheNearestCachedPage) {
    DriverFixture f;
    // Without a page cache there is nothing to rewind to, and the call throws instead of doing
    // nothing.
    EXPECT_EQ("unspecified | State record not set | m_context_core.m_state_record",
              DriverFailure([&] { f.pagination->RewindToPage(3); }));
    f.pagination->EnablePageCache();
    EXPECT_EQ(1u, f.pagination->RewindToPage(3));  // empty cache: nothing changes
    EXPECT_EQ(0u, f.pagination->GetPageCounter());

    EXPECT_EQ(5u, f.Run(5));
    PaginationStateRecord& cache = *f.pagination->Core().m_state_record;
    EXPECT_EQ(6u, cache.PageCount());  // pages 1 to 6 start states
    // The index counts from 0, so 5 is page 6; the loop below uses page - 1 for the same reason.
    cache.DropPage(5);                 // forget page 6
    // Page 7 was never recorded and page 6 was just dropped, so the nearest earlier record is page
    // 5. The return value tells the caller where it really landed.
    EXPECT_EQ(5u, f.pagination->RewindToPage(7));
    EXPECT_EQ(5u, f.pagination->GetPageCounter());
    EXPECT_FALSE(f.pagination->IsComplete());
    // Drops pages 2 to 5 and leaves page 1, the last record a rewind can fall back to.
    for (UInt32 page = 2; page <= 5; ++page) cache.DropPage(page - 1);
    EXPECT_EQ(1u, f.pagination->RewindToPage(7));
    EXPECT_EQ(1u, f.pagination->GetPageCounter());
    EXPECT_EQ("unspecified | Page numbers start from 1 | page_num > 0",
              DriverFailure([&] { f.pagination->RewindToPage(0); }));
}

TEST(PaginationDriver, RewindKeepsTheFloatsPlacedBeforeThatPage) {
    DriverFixture f;
    f.pagination->EnablePageCache();
    FloatManager& floats = f.pagination->Core().Floats();
    // Page 1 is done and the start of page 2 is already recorded. Floats set now are therefore
    // first seen in the record of page 3, taken when page 2 is finished.
    ASSERT_EQ(1u, f.Run(1));
    // Floats 4 and 9 were placed by page 3's start, 12 is pending there.
    floats.SetPlacedFloats({4, 9});
    floats.AddPendingPlaced(12);
    ASSERT_EQ(2u, f.Run(2));
    // Page 3 is placed and the start of page 4 recorded by now, so this change reaches only the
    // record of page 5 and must not show after a rewind to page 3.
    floats.SetPlacedFloats({4, 9, 12, 30});
    ASSERT_EQ(1u, f.Run(1));

    EXPECT_EQ(3u, f.pagination->RewindToPage(3));
    PageFloatState after;
    floats.SaveState(after);
    // m_first counts the placed floats and m_second the pending ones; m_items holds the placed ids
    // first and the pending ones after them, here two and one.
    EXPECT_EQ(2u, after.m_first);
    EXPECT_EQ(1u, after.m_second);
    std::vector<UInt64> placed(after.m_items.begin(), after.m_items.begin() + 2);
    // Sorted so that the check does not depend on the order in which the manager saves the placed
    // floats.
    std::sort(placed.begin(), placed.end());
    EXPECT_EQ((std::vector<UInt64>{4, 9}), placed);
    EXPECT_EQ(12u, after.m_items.back());
}

TEST(PaginationDriver, RewindTakesUpTheFootnotesCarriedToThatPage) {
    DriverFixture f;
    f.pagination->EnablePageCache();
    PaginationContext& context = f.pagination->GetPaginationContext();
    // Makes a body owned by the placement's store, so that the clones taken for the page records
    // live there too.
    auto footnotes = [&](int tag) {
        f.placement.m_store.push_back(std::make_unique<DriverTestBody>(context, nullptr, tag, &f.placement.m_store));
        return f.placement.m_store.back().get();
    };
    ASSERT_EQ(1u, f.Run(1));
    // Pages 2 and 3 leave footnotes for the page after them; page 4 none.
    f.pagination->FootnoteContinuation() = footnotes(20);
    ASSERT_EQ(1u, f.Run(1));
    DriverTestBody* carried_to_4 = footnotes(30);
    f.pagination->FootnoteContinuation() = carried_to_4;
    ASSERT_EQ(1u, f.Run(1));
    f.pagination->FootnoteContinuation() = nullptr;
    ASSERT_EQ(1u, f.Run(1));
    f.pagination->FootnoteContinuation() = footnotes(50);
    ASSERT_EQ(1u, f.Run(1));

    struct Case {
        UInt32 page;
        int tag;  // 0: none carried
    };
    // The order goes forward and back: 5 after 4 shows that a rewind keeps the later records, and
    // the second 4 that a record can be used again.
    for (const Case c : {Case{4, 30}, Case{5, 0}, Case{3, 20}, Case{2, 0}, Case{4, 30}}) {
        ASSERT_EQ(c.page, f.pagination->RewindToPage(c.page));
        auto* carried = static_cast<DriverTestBody*>(f.pagination->FootnoteContinuation());
        if (c.tag == 0) {
            EXPECT_EQ(nullptr, carried) << "page " << c.page;
            continue;
        }
        ASSERT_NE(nullptr, carried) << "page " << c.page;
        EXPECT_EQ(c.tag, carried->m_tag) << "page " << c.page;
        EXPECT_NE(carried_to_4, carried) << "a copy, so that a second rewind finds the record as it was";
    }
}

TEST(PaginationDriver, CacheQueries) {
    DriverFixture f;
    // Without a cache the question is answered with true and the page number is not checked; with
    // one, the same call at counter 0 throws, as seen below.
    EXPECT_TRUE(f.pagination->IsCurrentPageCached());  // no cache
    EXPECT_EQ(0u, f.pagination->GetCachedPageCount());
    f.pagination->EnablePageCache();
    EXPECT_EQ(1u, f.pagination->GetCachedPageCount());  // counter 0
    EXPECT_EQ("unspecified | Page numbers start from 1 | page_num > 0",
              DriverFailure([&] { f.pagination->IsCurrentPageCached(); }));
    EXPECT_EQ(4u, f.Run(4));
    EXPECT_TRUE(f.pagination->IsCurrentPageCached());
    // Four pages are placed and the start of the fifth is recorded, so five pages are cached.
    EXPECT_EQ(5u, f.pagination->GetCachedPageCount());
    f.pagination->DropCachedPage(2);  // the record of page 3
    // The count falls from 5 to 2 and not to 4: it covers the pages from the first up to the gap,
    // although pages 4 and 5 were recorded as well.
    EXPECT_EQ(2u, f.pagination->GetCachedPageCount());
    EXPECT_EQ("unspecified | Page numbers start from 1 | page_num > 0",
              DriverFailure([&] { f.pagination->DropCachedPage(0); }));
}

TEST(PaginationDriver, CachedPageCountAtTheEndOfThePagination) {
    DriverFixture f;
    f.pagination->EnablePageCache();
    f.placement.m_pages_to_end = 3;
    EXPECT_EQ(3u, f.Run());
    PaginationStateRecord& cache = *f.pagination->Core().m_state_record;
    EXPECT_TRUE(cache.ReachedEnd());
    // The body ended on page 3, so no start of a page 4 is recorded. In the middle of a run there
    // is one record more than pages placed.
    EXPECT_EQ(3u, cache.PageCount());
    // 0 here does not mean an empty cache: once the end is reached, it says that the whole
    // document is cached.
    EXPECT_EQ(0u, f.pagination->GetCachedPageCount());
    f.pagination->DropCachedPage(3);  // at the end: clears the end mark only
    EXPECT_FALSE(cache.ReachedEnd());
    // With the end mark gone, the same three records are reported by their number again.
    EXPECT_EQ(3u, f.pagination->GetCachedPageCount());
}

TEST(PaginationDriver, TextMapsAgreeOnlyWhenSharedKeysHoldEqualTexts) {
    DriverFixture f;
    PaginationContextCore& core = f.pagination->Core();
    EXPECT_TRUE(f.pagination->TextMapsAgree());
    // Key 7 is in one map only and key 8 in the other only. Neither has a partner to differ from,
    // so the maps agree.
    core.m_heading_texts[7] = "3";
    core.m_snapshot_texts[8] = "4";
    EXPECT_TRUE(f.pagination->TextMapsAgree());
    // Now both maps hold key 7, with "3" against "4", and one differing pair is enough for a no.
    core.m_snapshot_texts[7] = "4";
    EXPECT_FALSE(f.pagination->TextMapsAgree());
    core.m_snapshot_texts[7] = "3";
    EXPECT_TRUE(f.pagination->TextMapsAgree());
}

TEST(PaginationDriver, SectionChangesEndOrKeepThePagination) {
    DriverFixture f;
    EXPECT_EQ(1u, f.Run(1));
    // The fixture's body was built without a content node, so even the document's only section is
    // not the body's own.
    DocumentSection& first = f.document.CurrentSection();
    // Only section kinds matter.
    f.pagination->OnResourceChanged(nullptr);
    EXPECT_FALSE(f.pagination->IsComplete());
    // Another section than the body's: its copies leave the body's chain,
    // the pagination goes on.
    f.pagination->OnResourceChanged(&first);
    EXPECT_FALSE(f.pagination->IsComplete());
    // The pagination still reports the section it is working on after that section's change was
    // announced.
    EXPECT_EQ(&first, f.pagination->GetCurrentSectionNode());
}

TEST(PaginationDriver, IsTheLayoutsFontProvider) {
    DriverFixture f;
    EXPECT_EQ("SimplePaginationAggregatedProvider", f.pagination->GetName().ToString());
    EXPECT_NE(nullptr, f.pagination->GetFontLibrary());
    // The core reached through the context and the one reached directly must be the same object,
    // or the tests that set state through Core() would not affect the layout.
    EXPECT_EQ(&f.pagination->GetPaginationContext().Core(), &f.pagination->Core());
}

}  // namespace
}  // namespace kzr::Layout

namespace kzr::Layout {
namespace {

// Real working sections with bodies of fixed-height blocks, placed by the
// sections' page content placement.
class RewindTestPlacement : public iPageContentPlacement {
public:
    void PlacePageContent(SimplePagination& pagination, const iSectionDescription& section) override {
        m_placement.PlacePageContent(pagination, section);
    }
    iMutableElement* MakeBodySection(PaginationContext& context, DocumentSection& section) override {
        // The heights are read here, when the body is made, so a test must fill m_heights before
        // it asks for the first page.
        MutableSection* made = MutableSection::Make(context, nullptr, section);
        made->CreateBodyGroup(context, SectionTestBlock::Chain(context, m_heights, m_store));
        return made;
    }
    PageContentPlacement m_placement;
    std::vector<Int32> m_heights;
    // Holds the blocks that the body's chain is made of. The tests declare the placement before
    // the pagination, so the blocks outlive it.
    SectionTestBlock::Store m_store;
};

// Lines drawn per page, in the order pages were begun.
class RewindTestHandler : public NullContentStream {
public:
    void BeginPage(Int32, Int32) override { m_lines.push_back(0); }
    void LineTo(Int32, Int32) override {
        // back() on an empty vector is undefined, so a line drawn before the first page is not
        // counted.
        if (!m_lines.empty()) ++m_lines.back();
    }
    std::vector<Int32> m_lines;
};

TEST(PaginationDriverRewind, FiftyPagesRewoundToTwentyComeOutRecordForRecord) {
    SimpleFlowDocument document;
    iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
    // Without margins the whole height is free for blocks: 500 pt are 20000 units. Two blocks of
    // 8000 take 16000 and a third would need 24000.
    d.SetMargins(0, 0, 0, 0);
    d.SetPageSize(612, 500);
    PageRecordingHandler recorder;
    RewindTestPlacement placement;
    // 99 blocks fill 49 pages with two each and leave one block for page 50.
    placement.m_heights.assign(99, 8000);  // two to a page: 50 pages
    SimplePagination pagination(document, document.CurrentDescription(), &recorder, nullptr, PaginationSettings{});
    pagination.SetPagePlacement(&placement);
    pagination.EnablePageCache();
    while (pagination.PaginateNextPage() != 0) {
    }
    // Copied before the recorder is cleared, as the second run records into the same place.
    const std::vector<std::vector<UInt64>> first = recorder.Pages();
    ASSERT_EQ(50u, first.size());
    recorder.m_pages.clear();
    EXPECT_EQ(20u, pagination.RewindToPage(20));
    while (pagination.PaginateNextPage() != 0) {
    }
    const std::vector<std::vector<UInt64>> again = recorder.Pages();
    // Pages 20 to 50, both included, are 31 pages.
    ASSERT_EQ(31u, again.size());
    // The vectors count from 0, so page 20 of the first run is first[19], compared with again[0].
    for (size_t i = 0; i < again.size(); ++i) EXPECT_EQ(first[19 + i], again[i]) << "page " << 20 + i;
    pagination.Finish();
}

TEST(PaginationDriverRewind, PagesAfterARewindComeOutAsBefore) {
    SimpleFlowDocument document;
    iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
    d.SetMargins(0, 0, 0, 0);
    d.SetPageSize(612, 500);  // 20000 units: blocks of 8000 go two to a page
    RewindTestHandler handler;
    RewindTestPlacement placement;
    placement.m_heights = {8000, 8000, 8000, 8000, 8000, 8000, 8000};
    SimplePagination pagination(document, document.CurrentDescription(), &handler, nullptr, PaginationSettings{});
    pagination.SetPagePlacement(&placement);
    pagination.EnablePageCache();
    while (pagination.PaginateNextPage() != 0) {
    }
    const std::vector<Int32> first_run = {2, 2, 2, 1};
    ASSERT_EQ(first_run, handler.m_lines);
    EXPECT_EQ(0u, pagination.GetCachedPageCount());  // ended: every page cached, end mark set

    EXPECT_EQ(2u, pagination.RewindToPage(2));
    EXPECT_EQ(2u, pagination.GetPageCounter());
    EXPECT_FALSE(pagination.IsComplete());
    ASSERT_NE(nullptr, WorkingSectionNode(pagination.Body()));
    // The rewound body comes from the page record and must still lead back to the document's
    // section.
    EXPECT_EQ(&document.CurrentSection(), WorkingSectionNode(pagination.Body()));
    handler.m_lines.clear();
    while (pagination.PaginateNextPage() != 0) {
    }
    // The run from page 2 on repeats the first run without its first entry; a lost or repeated
    // block would change one of these counts.
    EXPECT_EQ((std::vector<Int32>{2, 2, 1}), handler.m_lines);
    pagination.Finish();
}

// A provider given to the pagination after font replacement began is asked
// for replacements from the next page on; the layout's own libraries never
// are.
TEST(SimplePagination, FontReplacementTakesProvidersAddedOnTheWay) {
    class NamedProvider : public FontSupport::iFontProvider {
    public:
        explicit NamedProvider(const char* name) : m_name(name) {}
        // Never supplies a face: the test looks only at which providers the replacement holds, not
        // at what they find.
        FT::FreeTypeFacePtr FindFont(const FontRequest&, UInt32, UInt32) override { return nullptr; }
        StringRef GetName() const override { return m_name; }
        const char* m_name;
    };
    SimpleFlowDocument document;
    // The page breaks give the document enough pages to add a provider between two of them.
    for (int page = 0; page < 2; ++page) {
        SimpleParagraph& p = document.AddParagraph();
        p.InsertSignal(SignalPageBreak, ChildPosition::End());
    }
    PaginationSettings settings;
    NullContentStream handler;
    SimplePagination pagination(document, document.CurrentDescription(), &handler, nullptr, settings);
    pagination.EnableFontReplacement(false);
    ASSERT_NE(pagination.FontReplacing(), nullptr);
    ASSERT_NE(pagination.PaginateNextPage(), 0);
    auto later = std::make_shared<NamedProvider>("Later");
    // Differs from the other provider in its name alone, so it is by this name that a library
    // counts as the layout's own and is left out.
    auto own = std::make_shared<NamedProvider>("PackedFontLibrary");
    pagination.AddFontProvider(later);
    pagination.AddFontProvider(own);
    // A reference, not a copy, so the later counts see the list as the next pages change it.
    const auto& asked = pagination.FontReplacing()->FontProviders();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), later.get()), 0);  // not before the next page
    ASSERT_NE(pagination.PaginateNextPage(), 0);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), later.get()), 1);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), own.get()), 0);
    // Taken anew each page, not added again.
    while (pagination.PaginateNextPage() != 0) {
    }
    EXPECT_EQ(std::count(asked.begin(), asked.end(), later.get()), 1);
}

// The face each character goes out with, and its glyph.
class ReplacedGlyphLog : public NullContentStream {
public:
    struct Shown {
        // Kept only to compare identity; the log does not own the face and never reads from it.
        const void* face;
        Int32 glyph;
    };
    // The face holds for all glyphs that follow until the next SetFont, so it is remembered here
    // and stored with each glyph below.
    void SetFont(FontRequest&, const Int32*, FreeTypeFace* face) override { m_face = face; }
    void AddGlyphs(const PositionedGlyphSpan& glyphs) override {
        // Keyed by character: if one is shown twice, the later entry replaces the earlier one.
        for (UInt32 i = 0; i < glyphs.m_count; ++i)
            m_shown[static_cast<UInt32>(glyphs.m_data[i].m_character)] = Shown{m_face, glyphs.m_data[i].m_glyph};
    }
    const void* m_face = nullptr;
    std::map<UInt32, Shown> m_shown;
};

// Holds one face for the family "Arial": the family the layout falls back
// to when the style's own face lacks a character, which the layout itself
// looks up only in its packed library.
class ArialOnlyProvider : public FontSupport::iFontProvider {
public:
    explicit ArialOnlyProvider(FT::FreeTypeFacePtr face) : m_face(std::move(face)) {}
    // Any family other than "Arial" gets null, so this face can reach the output only through a
    // request for that fallback family.
    FT::FreeTypeFacePtr FindFont(const FontRequest& request, UInt32, UInt32) override {
        return request.GetFamilyName() == StringRef("Arial") ? m_face : nullptr;
    }
    StringRef GetName() const override { return "ArialOnly"; }
    FT::FreeTypeFacePtr m_face;
};

class FontReplacementPagination : public test::LayoutFontFixture {};

// The request a run's font goes out with names the characters its face
// lacks, so font replacement finds them a face that has them; without
// replacement they stay with the style's face, which has no glyph for them.
TEST_F(FontReplacementPagination, CharactersTheFaceLacksGetAFaceThatHasThem) {
    if (BuiltInFontData().m_packed_data == nullptr) KZR_SKIP_MISSING("fonts-liberation2 (the built-in packs)");
    const FT::FreeTypeFacePtr dejavu = MakeFace();
    const struct {
        const char* name;
        // The literals are split before the last letter because B is a hex digit: "\x90B" would be
        // read as one escape. The bytes E1 83 90 decode to 0x1000 + 0xC0 + 0x10 = 0x10D0.
        const char* text;
        UInt32 code_point;
        // False means that replacement finds no face for the character and must leave it as it
        // was.
        bool dejavu_has_it;
    } rows[] = {
        {"Georgian letter", "A\xE1\x83\x90" "B", 0x10D0, true},
        {"chess king (a symbol)", "A\xE2\x99\x94" "B", 0x2654, true},
        {"private use, in no face", "A\xEE\x80\x80" "B", 0xE000, false},
    };
    for (const auto& row : rows) {
        // Each text is laid out both ways. The run without replacement shows that the provider
        // alone does not change the result.
        for (const bool replacing : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (replacing ? ", replacing" : ", not replacing"));
            SimpleFlowDocument document;
            StyleHandle style = document.StyleManager().NewTextStyle();
            style.TextStyle()->SetFontFace("Liberation Sans");
            document.AddParagraph().InsertTextRun(row.text, style, ChildPosition::End());
            PaginationSettings settings;
            settings.SetFontData(BuiltInFontData());
            ReplacedGlyphLog log;
            SimplePagination pagination(document, document.CurrentDescription(), &log, nullptr, settings);
            // Added in both runs and before replacement is switched on, so it can be asked from
            // the first page on.
            pagination.AddFontProvider(std::make_shared<ArialOnlyProvider>(dejavu));
            if (replacing) pagination.EnableFontReplacement(false);
            while (pagination.PaginateNextPage() != 0) {
            }
            pagination.Finish();
            // Exactly one entry proves that the character was sent at all; without this check the
            // lookup below would create an empty entry.
            ASSERT_EQ(log.m_shown.count(row.code_point), 1u);
            const ReplacedGlyphLog::Shown shown = log.m_shown[row.code_point];
            // The layout itself keeps the style's face.
            if (!replacing) EXPECT_NE(log.m_shown['A'].face, static_cast<const void*>(dejavu.get()));
            if (replacing && row.dejavu_has_it) {
                EXPECT_EQ(shown.face, static_cast<const void*>(dejavu.get()));
                // The glyph must be the index in the new face. An index kept from the style's face
                // would show another glyph or none.
                EXPECT_EQ(shown.glyph, static_cast<Int32>(dejavu->GetGlyphIndex(row.code_point)));
                EXPECT_NE(shown.glyph, 0);
            } else {
                // Covers three outcomes at once: no replacement asked for, and a character that no
                // face has, with or without it. The character is still sent, with glyph 0, the
                // index for a missing glyph.
                EXPECT_NE(shown.face, static_cast<const void*>(dejavu.get()));
                EXPECT_EQ(shown.glyph, 0);
            }
        }
    }
}

}  // namespace
}  // namespace kzr::Layout
