/*
 * Checks three areas of page building: putting a recorded page state back, opening and decorating
 * a page, and gathering and validating the content a pagination walks. The restore tests fill a
 * PageRecord by hand or with Take, run RestorePageRecord on a context, and then read both the
 * context and the core behind it, since the record's values are split between the two. The
 * page-opening tests run StartPage against a stream that logs each call as a string, so the order
 * of drawing operations is compared along with their values. Lengths are layout units of 40 to the
 * point, while section descriptions speak in points and the page defaults in inches.
 */
#include "Layout/Paginate/PageRecord.h"

#include "Common/BasicContentBuffer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Layout/Model/MutableElement.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Paginate/ObjectPools.h"
#include "Layout/Paginate/PoolSet.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/MutableSection.h"
#include "Layout/Paginate/PageDecoration.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationStateRecord.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/Reference.h"
#include "Layout/Model/TrackChanges.h"
#include "Layout/Style/GradientFill.h"

namespace kzr::Layout {
namespace {

// A working element that counts its own release.
class RecordTestWorking : public iMutableElement {
public:
    // Built without a pool, so the element belongs to whoever declares it, here a test's stack.
    // Passing prev makes the new element that one's next: building copy_b on copy_a is what makes
    // copy_a.NextElement() return copy_b.
    RecordTestWorking(PaginationContext& context, iConstElement* prev, const iConstElement* source = nullptr)
        : iMutableElement(nullptr, context, prev), m_source(source) {}
    RecordTestWorking(MutableObjectPool* pool, PaginationContext& context, const iConstElement* source)
        : iMutableElement(pool, context), m_source(source) {}
    iConstElement* FirstChild() override { return nullptr; }
    // Gives no copy, so elements of this type can stand in a chain but cannot be duplicated from
    // it. The record test that needs copies uses a real section instead.
    iMutableElement* Clone(PaginationContext& context, iMutableElement* prev) override {
        (void)context, (void)prev;
        return nullptr;
    }
    ResultBox& PlaceContent(PaginationContext&, ResultBox& result) override { return result; }
    // Held by this class alone: neither constructor passes it on to the base.
    const iConstElement* m_source;
};

// The core must be declared before the context: members are built in declaration order and the
// context is constructed from the core. They are destroyed in reverse, so the context never
// outlives what it was built on.
struct RecordFixture {
    PaginationContextCore core;
    PaginationContext context{core};
};

// Runs the restore from both sides of the recorded count of 3: with 5 boxes two must go, with 1
// box two must be made. The depth follows the count in both runs.
TEST(PageRecordRestore, BringsTheResultBoxesToTheRecordsCount) {
    for (size_t before : {size_t{5}, size_t{1}}) {
        RecordFixture f;
        for (size_t i = 0; i < before; ++i) f.core.m_result_boxes.push_back(std::make_unique<ResultBox>());
        // Remembers the box's address, not its content. The boxes are held by unique_ptr, so a
        // vector that grows moves the pointers and leaves each box where it is; a different
        // address afterwards would mean the box was replaced.
        ResultBox* kept = f.core.m_result_boxes[0].get();
        PageRecord record;
        record.m_result_boxes = 3;
        RestorePageRecord(record, f.context);
        ASSERT_EQ(3u, f.core.m_result_boxes.size()) << before;
        EXPECT_EQ(3, f.core.m_result_box_depth);
        EXPECT_EQ(kept, f.core.m_result_boxes[0].get());  // the boxes below stay
        for (const auto& box : f.core.m_result_boxes) EXPECT_NE(nullptr, box.get());
    }
}

// Runs the same restore twice, once for a body and once while a header is being placed. Positions,
// column shortening, flags and the section description come back in both runs; only the pagination
// state, seen through its footnote counter, is held back for the header.
TEST(PageRecordRestore, RestoresPositionsAndStateUnlessPlacingAHeader) {
    for (bool header : {false, true}) {
        RecordFixture f;
        PageRecord record;
        record.m_x = 100;
        record.m_y = 200;
        record.m_available.m_extent[3] = 5000;
        record.m_column_shortening = 7;
        record.m_state_flag = true;
        record.m_last_section = true;
        record.m_state.Init();
        record.m_state.m_footnote_counter = 9;
        record.m_section_description.SetPageSize(300, 400);
        // Differs from the record's 9 so that the outcome can be told apart: 9 means the record's
        // state was taken, 2 means the core kept its own.
        f.core.m_pagination_state.m_footnote_counter = 2;
        // Has to be set before the restore, which reads it to decide whether the pagination state
        // is overwritten.
        if (header) f.context.m_flags[1] = PaginationContext::eHeaderFooter;
        RestorePageRecord(record, f.context);
        EXPECT_EQ(100, f.context.m_x);
        EXPECT_EQ(200, f.context.m_y);
        EXPECT_EQ(5000, f.context.m_available.m_extent[3]);
        EXPECT_EQ(7, f.core.m_column_shortening);
        EXPECT_TRUE(f.core.m_state_flag);
        EXPECT_TRUE(f.core.m_last_section);
        EXPECT_DOUBLE_EQ(300, f.core.CurrentSectionDescription().GetPageWidth());
        // Header text is placed in the middle of a page's work, so its restore must leave the
        // counters as they stand: 2 for the header, 9 otherwise.
        EXPECT_EQ(header ? 2 : 9, f.core.m_pagination_state.m_footnote_counter) << header;
    }
}

// The texts are swapped, not copied, so a restore also changes the record. Restoring twice from
// one record is therefore not the same as restoring once, unlike for the roots or the float
// records.
TEST(PageRecordRestore, TextMapsAreExchanged) {
    RecordFixture f;
    f.core.m_snapshot_texts = {{1, "core"}};
    PageRecord record;
    record.m_texts = {{2, "record"}};
    RestorePageRecord(record, f.context);
    EXPECT_EQ((std::map<Int32, std::string>{{2, "record"}}), f.core.m_snapshot_texts);
    // After the first restore the record holds {1, "core"}, and this second one swaps it back in.
    RestorePageRecord(record, f.context);
    // The second restore hands back what the core held before the first.
    EXPECT_EQ((std::map<Int32, std::string>{{1, "core"}}), f.core.m_snapshot_texts);
}

// The record keeps copies of the core's roots: a placement after the take
// that destroys the roots (a snapshot restore does) cannot leave the record
// handing destroyed elements back, and each restore hands fresh copies.
TEST(PageRecordRestore, PendingElementsAreTheRecordsOwnCopies) {
    SimpleFlowDocument document;
    PaginationContextCore core(&document, &document.CurrentDescription(), nullptr, nullptr, PaginationSettings{});
    PaginationContext context(core);
    iMutableElement* root = document.CurrentSection().AsMutable(nullptr, context);
    ASSERT_NE(nullptr, root);
    // The null entry checks that a root without a working element keeps its slot: the record and
    // every restore must still give two entries, the second null, so that roots can be matched by
    // index.
    core.m_roots = {root, nullptr};
    {
        // Scoped so that the record is gone before the core is: the check after the block relies
        // on its destructor having taken it off the core's list of records.
        PageRecord record;
        record.Take(context);
        ASSERT_EQ(2u, record.m_pending.size());
        iMutableElement* copy = record.m_pending[0];
        ASSERT_NE(nullptr, copy);
        EXPECT_NE(root, copy);
        EXPECT_EQ(nullptr, record.m_pending[1]);

        DestroyChain(root);  // as a placement snapshot's restore destroys the roots
        // Collects while the record is the copy's only holder. The copy must survive this, or the
        // later restores would duplicate a dead element.
        core.EndOfPageCollect();  // the copy is reachable only from the record
        ASSERT_TRUE(copy->IsValid());

        // Each restore destroys what the one before handed over: the sections
        // in the pool stay the record's copy and the one root.
        ObjectPoolManager& sections = core.m_pools->Manager<MutableSection>();
        // Three rounds, because a leak shows only on repetition. With each round leaving its
        // predecessor's root alive, the count of live sections would climb from 2 to 3 and then 4.
        for (int restore = 0; restore < 3; ++restore) {
            RestorePageRecord(record, context);
            ASSERT_EQ(2u, core.m_roots.size());
            iMutableElement* now = core.m_roots[0];
            ASSERT_NE(nullptr, now) << restore;
            EXPECT_TRUE(now->IsValid()) << restore;
            // The record must hand out a duplicate and keep its own copy back. If it gave away the
            // copy itself, placing the page would alter or destroy what the next restore needs.
            EXPECT_NE(copy, now) << restore;
            EXPECT_EQ(&document.CurrentSection(), WorkingSectionNode(now)) << restore;
            EXPECT_EQ(nullptr, core.m_roots[1]);
            EXPECT_TRUE(copy->IsValid()) << restore;
            EXPECT_EQ(2u, sections.LiveCount()) << restore;
        }
        // Restoring adds no registration: the record is listed once however often it is used.
        EXPECT_EQ(1u, core.m_page_records.size());
    }
    EXPECT_TRUE(core.m_page_records.empty());
    core.m_roots.clear();
}

// Checks that a restore replaces the core's float records and takes their entries along. The core
// starts with one empty record and ends with the source's two; appending would have left three.
TEST(PageRecordRestore, FloatRecordsAreCopied) {
    FloatRecord one;
    FloatRecordEntry entry;
    entry.m_value = 3;
    for (int i = 0; i < 9; ++i) one.Append(entry);
    FloatRecordVector source;
    source.Append(one);
    source.Append(FloatRecord());
    RecordFixture f;
    f.core.m_float_records.Append(FloatRecord());
    PageRecord record;
    record.m_floats.Assign(source);
    RestorePageRecord(record, f.context);
    ASSERT_EQ(2u, f.core.m_float_records.Size());
    EXPECT_EQ(9u, f.core.m_float_records.At(0).Entries().size());
    // Index 8 is the last of the nine entries, so the whole list has to arrive, not just its
    // beginning.
    EXPECT_EQ(3, f.core.m_float_records.At(0).Entries()[8].m_value);
    EXPECT_TRUE(f.core.m_float_records.At(1).Entries().empty());
}

TEST(PageStateCacheRepair, UnlinkSkipsTheStaleCopyOfAChangedNode) {
    // Sources a -> b -> c; the chain holds copies of a and b, then c.
    RecordFixture f;
    // A plain source element with its own next link. Setting c.m_next to d gives the chain a tail
    // made of sources, which is shared with the model and must not be altered through the chain.
    struct Node : iConstElement {
        const iConstElement* m_next = nullptr;
        const iConstElement* Next() const override { return m_next; }
        iMutableElement* AsMutable(iMutableElement*, PaginationContext&) override { return nullptr; }
        void WriteProperties(iTreeSerializer&, UInt32) const override {}
    } c, d;
    c.m_next = &d;
    RecordTestWorking copy_a(f.context, nullptr);
    RecordTestWorking copy_b(f.context, &copy_a);
    // Completes the chain copy_a, copy_b, c, d: two working copies that run on into the sources.
    copy_b.SetSibling(&c);
    // Copies that keep no source are linked to the changed node itself.
    EXPECT_FALSE(UnlinkSourceFromChain(&copy_a, &d));  // only in the shared tail
    // The refused call changed nothing: d is reached only through c's own link, so there was no
    // link of a copy to redirect.
    EXPECT_EQ(&copy_b, copy_a.NextElement());
    EXPECT_TRUE(UnlinkSourceFromChain(&copy_b, &c));
    // Success does not mean that the link moved: copy_b already led to c itself, and still does.
    EXPECT_EQ(&c, copy_b.NextElement());
    // A working element built without a source reports none, while a source element, as the next
    // check shows, is its own source.
    EXPECT_EQ(nullptr, SourceNodeOf(&copy_a));
    EXPECT_EQ(&c, SourceNodeOf(&c));
}

// Page decoration -------------------------------------------------------------------------

struct DecorationLog : NullContentStream {
    // One string per call, in call order. Colours are written as unsigned decimals, so 0xFF00FF00
    // reads 4278255360, and path coordinates are the relative steps the stream receives.
    std::vector<std::string> m_ops;
    void BeginPage(Int32 w, Int32 h) override { m_ops.push_back("page " + std::to_string(w) + " " + std::to_string(h)); }
    void BeginTag(const StringRef& t) override { m_ops.push_back("begin " + t.ToString()); }
    void EndTag(const StringRef& t) override { m_ops.push_back("end " + t.ToString()); }
    void SetMiterLimit(double l) override { m_ops.push_back("miter " + std::to_string(int(l))); }
    void SetStrokeColor(UInt32 c) override { m_ops.push_back("stroke " + std::to_string(c)); }
    void SetFillColor(UInt32 c) override { m_ops.push_back("fill " + std::to_string(c)); }
    void SetFillGradient(const GradientFill&) override { m_ops.push_back("gradient"); }
    void LineTo(Int32 dx, Int32 dy) override { m_ops.push_back("line " + std::to_string(dx) + " " + std::to_string(dy)); }
    void ClosePath() override { m_ops.push_back("close"); }
    void MoveTo(Int32 dx, Int32 dy) override { m_ops.push_back("move " + std::to_string(dx) + " " + std::to_string(dy)); }
    void CurveTo(const CurveSegment& c) override {
        m_ops.push_back("curve " + std::to_string(c.m_x1) + " " + std::to_string(c.m_y1) + " " + std::to_string(c.m_x2) +
                        " " + std::to_string(c.m_y2) + " " + std::to_string(c.m_x3) + " " + std::to_string(c.m_y3));
    }
    void SetLineWidth(Int32 w) override { m_ops.push_back("width " + std::to_string(w)); }
};

// Records a triangle, a stroked curve and items a replay steps over.
class DecorationBackgroundDrawer final : public iBackgroundDrawer {
public:
    // Coordinates recorded here are absolute; the replay turns them into steps from the current
    // point. The calls cover one and two colour values, a line style, text items, a curve and an
    // item without data.
    void Record(BasicContentBuffer& b) override {
        const Int32 fill[] = {Int32(0xFF112233u)};
        b.AddInts(BasicContentBuffer::e_color, fill, 1);
        b.MoveTo(100, 200);
        b.LineTo(300, 200);
        b.LineTo(300, 400);
        b.ClosePath();  // open: the line back to (100, 200) comes first
        // With two colour values the first is the fill and the second the stroke, so the replay
        // gives "fill 0" and then "stroke 4278190080". Of the three line style values, only the
        // leading 40 shows up in the log, as the width.
        const Int32 both[] = {0, Int32(0xFF000000u)}, width[] = {40, 2, 3};
        b.AddInts(BasicContentBuffer::e_color, both, 2);
        b.AddInts(BasicContentBuffer::e_line_style, width, 3);
        b.AddString("text", 4);
        const Int32 origin[] = {1, 2, 3};
        b.AddInts(BasicContentBuffer::e_text_origin, origin, 3);
        b.MoveTo(500, 500);
        // From (500, 500) the three points become the steps 20 -20, 80 -20 and 100 0, all measured
        // from the curve's start and not from one another.
        b.CurveTo(520, 480, 580, 480, 600, 500);
        b.AddInts(BasicContentBuffer::e_line_to, nullptr, 0);  // no point: stepped over
    }
};

// Follows one page start through three backgrounds: none, a colour and a gradient. The size, the
// marker pair and the miter limit come first each time, and the background is enclosed in its own
// tag after them.
TEST(PageDecorationStart, OpensThePageWithItsMarkerAndBackground) {
    SimpleFlowDocument document;
    SimpleSectionDescription section;
    section.SetPageSize(100.0125, 50);  // 4000.5 units: ties go to even
    RecordFixture f;
    // A leftover margin from earlier placement; starting a page must clear it and set the
    // available extent to the full page, 0 0 4000 2000.
    f.context.m_available.m_margin[0] = 9;
    PageStartRecord page;
    DecorationLog plain;
    StartPage(page, 3, section, plain, f.context, &document);
    EXPECT_EQ((std::vector<std::string>{"page 4000 2000", "begin <<&Header:3:>>", "end <<&Header:3:>>", "miter 10"}),
              plain.m_ops);
    EXPECT_EQ(3, page.m_actual_page_num);
    EXPECT_EQ((std::vector<Int32>{0, 0, 4000, 2000}),
              (std::vector<Int32>(f.context.m_available.m_extent, f.context.m_available.m_extent + 4)));
    EXPECT_EQ(0, f.context.m_available.m_margin[0]);

    document.SetBackgroundColor(0xFF00FF00u);
    DecorationLog colored;
    StartPage(page, 4, section, colored, f.context, &document);
    EXPECT_EQ((std::vector<std::string>{"page 4000 2000", "begin <<&Header:4:>>", "end <<&Header:4:>>", "miter 10",
                                        "begin <<Background::4:>>", "stroke 0", "fill 4278255360", "line 4000 0",
                                        "line 0 2000", "line -4000 0", "line 0 -2000", "close",
                                        "end <<Background::4:>>"}),
              colored.m_ops);

    // The colour is cleared before the gradient is set, so the gradient alone decides this page's
    // background.
    document.SetBackgroundColor(0);
    document.SetBackgroundGradient(GradientFill());
    DecorationLog gradient;
    StartPage(page, 5, section, gradient, f.context, &document);
    // Guards the index below. Four opening operations, the background tag and the stroke colour
    // fill slots 0 to 5, so the fill, now a gradient, is at 6.
    ASSERT_GE(gradient.m_ops.size(), 7u);
    EXPECT_EQ("gradient", gradient.m_ops[6]);
}

TEST(PageDecorationStart, RecordedBackgroundIsReplayedFromThePageOrigin) {
    SimpleFlowDocument document;
    DecorationBackgroundDrawer drawer;
    document.RecordBackground(drawer);
    SimpleSectionDescription section;
    section.SetPageSize(100, 50);
    RecordFixture f;
    PageStartRecord page;
    DecorationLog log;
    StartPage(page, 2, section, log, f.context, &document);
    // Closing the triangle first draws the line back to (100, 200), so the move to (500, 500) is
    // logged as 400 300. The curve ends at (600, 500), and the closing move of -600 -500 returns
    // to the page origin, where later drawing expects to start. A recording gets no background
    // tag.
    EXPECT_EQ((std::vector<std::string>{"page 4000 2000", "begin <<&Header:2:>>", "end <<&Header:2:>>", "miter 10",
                                        "fill 4279312947", "move 100 200", "line 200 0", "line 0 200",
                                        "line -200 -200", "close", "fill 0", "stroke 4278190080", "width 40",
                                        "move 400 300", "curve 20 -20 80 -20 100 0", "move -600 -500"}),
              log.m_ops);

    // A colour or gradient takes the place of the recording.
    document.SetBackgroundColor(0xFF00FF00u);
    DecorationLog colored;
    StartPage(page, 3, section, colored, f.context, &document);
    // Four opening operations plus nine for the coloured rectangle: two tags, two colours, four
    // lines and the close. Anything more would mean that the recording was drawn as well.
    EXPECT_EQ(13u, colored.m_ops.size());
    EXPECT_EQ("begin <<Background::3:>>", colored.m_ops[4]);

}

// Fixes the order of the roots: the ordinary ones, then special footnotes, special endnotes and
// comments. The endnote is created before the footnote here, so the expected order cannot come
// from creation order.
TEST(PageDecorationRoots, SpecialNotesAndCommentsFollowTheContentRoots) {
    SimpleFlowDocument document;
    SimpleCommentManager comments(&document);
    const std::vector<iContentNode*> plain = PaginationContentRoots(document);
    EXPECT_EQ(plain, AllContentRoots(document, &comments));
    // This getter only looks, whereas SpecialEndnoteContent below creates the content on demand.
    // Collecting roots must use the looking kind, or merely listing them would change the
    // document.
    EXPECT_EQ(nullptr, document.GetSpecialEndnoteContent(1));  // asking made nothing

    SimpleReference& endnote = document.SpecialEndnoteContent(1);
    SimpleReference& footnote = document.SpecialFootnoteContent(2);
    CommentBase* first = comments.AddComment(nullptr, 7);
    CommentBase* second = comments.AddComment(nullptr, 3);
    ASSERT_TRUE(first && second && first->GetContent() && second->GetContent());
    std::vector<iContentNode*> expected = plain;
    for (iContentNode* node : std::vector<iContentNode*>{footnote.GetTargetGroup(), endnote.GetTargetGroup()})
        expected.push_back(node);
    // Without a comment manager the list simply ends after the notes.
    EXPECT_EQ(expected, AllContentRoots(document, nullptr));
    const std::vector<CommentBase*> order = comments.ListComments();
    // Takes the order from ListComments, so the test ties the roots to the manager's own listing
    // without assuming how that sorts the ids 7 and 3.
    for (CommentBase* comment : order) expected.push_back(comment->GetContent());
    EXPECT_EQ(expected, AllContentRoots(document, &comments));
}

// A pagination made by the document is refused as PaginateAll refuses one:
// every root is checked, and the first failing root gives the problems.
TEST(PageDecorationChecks, CreatePaginationChecksEveryRootAndReportsTheFirstFailingOne) {
    const struct {
        const char* name;
        int header_faults;
        int note_faults;
        const char* message;  // empty: accepted
    } cases[] = {
        {"sound", 0, 0, ""},
        {"broken header", 1, 0, "invalid flow obstruction mode"},
        {"broken note content", 0, 1, "invalid flow obstruction mode"},
        {"header and note broken: the header's problems only", 2, 1,
         "invalid flow obstruction mode\ninvalid flow obstruction mode"},
    };
    // Each case goes through three entry points, ValidateFlowDocument, the document's Validate and
    // CreatePagination, which must agree on both the verdict and the text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimpleFlowDocument document;
        DocumentSection* header = document.CurrentSection().CreateHeaderFooter(eHeaderSection, eOddPages);
        ASSERT_NE(header, nullptr);
        // Mode 0 is rejected by validation, and each such box adds one problem. Two in the header
        // give the message twice, joined by a newline, and the note's fault is absent because the
        // header's root is checked first.
        for (int i = 0; i < c.header_faults; ++i)
            header->AddFloatingBox(ChildPosition::End())->SetSpaceFillingMode(0);
        for (int i = 0; i < c.note_faults; ++i)
            document.SpecialFootnoteContent(0).GetTargetGroup()->AddFloatingBox(ChildPosition::End())
                ->SetSpaceFillingMode(0);
        // Turns a refusal into its message and acceptance into an empty string, which lets both
        // outcomes be compared with the case's message. Only BadDocumentException is caught;
        // another exception type would escape and fail the test.
        auto refusal = [](auto&& make) {
            try {
                make();
            } catch (const BadDocumentException& e) {
                EXPECT_STREQ("broken flow doc", e.GetConditionalExpression());
                return std::string(e.GetMessage());
            }
            return std::string();
        };
        EXPECT_EQ(c.message, refusal([&] { ValidateFlowDocument(document); }));
        // The document's own check agrees, with the same problems.
        std::vector<std::string> problems;
        EXPECT_EQ(*c.message == 0, document.Validate(&problems));
        std::string joined;
        for (size_t i = 0; i < problems.size(); ++i) joined += (i ? "\n" : "") + problems[i];
        EXPECT_EQ(c.message, joined);
        NullContentStream out;
        std::unique_ptr<SimplePagination> pagination;
        EXPECT_EQ(c.message, refusal([&] {
                      pagination = document.CreatePagination(document.CurrentDescription(), &out, nullptr,
                                                             PaginationSettings{});
                  }));
        // A throw skips the assignment inside the lambda, so the pointer stays null exactly when
        // the document was refused.
        EXPECT_EQ(*c.message == 0, pagination != nullptr);
    }
}

// Without a target string the text is dropped quietly, so "lost" appears nowhere and callers need
// no check of their own.
TEST(PageDecorationText, CollectedOnlyWhereTheContextKeepsAString) {
    RecordFixture f;
    AppendCollectedText(f.context, "lost");
    std::string collected = "a";
    f.context.Core().mp_collected_text = &collected;
    AppendCollectedText(f.context, "b");
    AppendCollectedText(f.context, StringRef("c\0d", 3));
    // The explicit length of 5 is needed: built from the literal alone, the expected string would
    // end at the zero byte after "abc".
    EXPECT_EQ(std::string("abc\0d", 5), collected);  // bytes as given, a zero included
}

// Inches become points at 72 each and units at 40 per point: 8.5 in is 612 pt or 24480 units. The
// four margins are passed as left, top, right and bottom.
TEST(PageDecorationDefaults, PageSizeAndMarginsInInches) {
    PaginationDescription description;
    SetDefaultPageSize(description, 8.5, 11);
    SetDefaultPageMargins(description, 1, 0.5, 0.25, 2);
    const iSectionDescription& d = description.DefaultDescription();
    EXPECT_EQ(24480, PageLengthUnits(d.GetPageWidth()));
    EXPECT_EQ(31680, PageLengthUnits(d.GetPageHeight()));
    EXPECT_EQ((std::vector<double>{72, 36, 18, 144}),
              (std::vector<double>{d.GetLeftMargin(), d.GetTopMargin(), d.GetRightMargin(), d.GetBottomMargin()}));
    SetDefaultPageSize(description, 2, 3);
    EXPECT_DOUBLE_EQ(72, description.DefaultDescription().GetLeftMargin());  // kept

    // The document's own operations set its description's default page, and
    // a pagination of the document starts its pages with it.
    SimpleFlowDocument document;
    document.SetPageSize(8.5, 11);
    document.SetPageMargins(1, 0.5, 0.25, 2);
    const iSectionDescription& own = document.CurrentDescription().DefaultDescription();
    EXPECT_EQ(24480, PageLengthUnits(own.GetPageWidth()));
    EXPECT_EQ(31680, PageLengthUnits(own.GetPageHeight()));
    EXPECT_EQ((std::vector<double>{72, 36, 18, 144}), (std::vector<double>{own.GetLeftMargin(), own.GetTopMargin(),
                                                                            own.GetRightMargin(),
                                                                            own.GetBottomMargin()}));
    document.SetPageSize(5, 7);
    // The core copies the defaults into its current section description when it is built, so the
    // size is set beforehand: 5 by 7 in gives 360 by 504 pt. The left margin of 72 pt survives the
    // size change.
    PaginationContextCore core(&document, &document.CurrentDescription(), nullptr, nullptr, PaginationSettings{});
    EXPECT_DOUBLE_EQ(360, core.CurrentSectionDescription().GetPageWidth());
    EXPECT_DOUBLE_EQ(504, core.CurrentSectionDescription().GetPageHeight());
    EXPECT_DOUBLE_EQ(72, core.CurrentSectionDescription().GetLeftMargin());
}

// The side margins come from the description for both kinds. Top and bottom come from the computed
// values 11 and 22 for a body, but from the description's 2880 and 4000 for a footer.
TEST(PageDecorationMargins, FooterSectionsTakeTheirOwnTopAndBottom) {
    SimpleFlowDocument document;
    PaginationContextCore core(&document, &document.CurrentDescription(), nullptr, nullptr, PaginationSettings{});
    PaginationContext context(core);
    DocumentSection& source = document.CurrentSection();
    for (Int32 kind : {Int32(eBodySection), Int32(eFooterSection)}) {
        // Set on the source before the working section is made from it, so that each round's
        // section has the kind under test.
        source.SetSectionKind(kind);
        MutableSection* section = MutableSection::Make(context, nullptr, source);
        ASSERT_NE(nullptr, section);
        section->Description().GetMargins() = PaddingX4(1441, 2880, 721, 4000);
        section->m_computed_top = 11;
        section->m_computed_bottom = 22;
        const PaddingX4 m = SectionMargins(*section);
        // 1441 units are 36.025 pt: back to 1441; the side margins are kept.
        EXPECT_EQ(1441, m.m_left) << kind;
        EXPECT_EQ(721, m.m_right) << kind;
        EXPECT_EQ(kind == eFooterSection ? 2880 : 11, m.m_up) << kind;
        EXPECT_EQ(kind == eFooterSection ? 4000 : 22, m.m_down) << kind;
    }
}

// The texts differ by one character: "&" for the marks and "*" for the bands around placed headers
// and footers. The flag of PageBandTag selects the footer.
TEST(PageDecorationTags, TagTexts) {
    EXPECT_EQ("<<&Header:12:>>", HeaderMarkTag(12));
    EXPECT_EQ("<<&Footer:12:>>", FooterMarkTag(12));
    EXPECT_EQ("<<Background::1:>>", BackgroundTag(1));
    EXPECT_EQ("<<*Header:7:>>", PageBandTag(7, false));
    EXPECT_EQ("<<*Footer:7:>>", PageBandTag(7, true));
}

// Both maps are treated alike. Afterwards no mark has a current text, and the later non-empty text
// of each pair is pending: "now" for mark 1, "later" for mark 2, where "now" is dropped.
TEST(PageDecorationMarks, PendingTextsWaitForTheNextPage) {
    std::map<Int32, TextMark> first = {{1, {"now", ""}}, {2, {"now", "later"}}};
    std::map<Int32, TextMark> second = {{5, {"", ""}}};
    CarryTextMarks(first, second);
    EXPECT_EQ("", first[1].m_current);
    EXPECT_EQ("now", first[1].m_pending);
    EXPECT_EQ("", first[2].m_current);
    EXPECT_EQ("later", first[2].m_pending);
    EXPECT_EQ("", second[5].m_current);
}

// The far end is the larger of the two ends, and the start is the far end less the length, but
// never before the larger of the two starts when lengths are positive. In the first case the ends
// 100 and 150 give 150, and 150 less 100 puts the start at 50.
TEST(PageDecorationExtents, ExtendAxisExtentCases) {
    struct Case {
        Int32 s0, l0, s, l;
        Int32 start, length;
    };
    const Case cases[] = {
        {0, 100, 50, 100, 50, 100},   // far 150, start max(50, 0)
        {0, 100, -20, 30, 0, 100},    // far 100
        {0, -5, 10, 20, 30, -5},      // a negative length: start at far, the smaller length
        {0x7FFFFFF0, 100, 0x7FFFFFF0, 100, 0x7FFFFFF0, 100},  // the far end past 32 bits
        {0, -5, 0x7FFFFFF0, 100, 0x7FFFFFFF, -5},              // saturates
    };
    // Works on axis 1 and finally checks that axis 0 is untouched. In the last case 0x7FFFFFF0
    // plus 100 overshoots the largest Int32 by 85, so the start is held at 0x7FFFFFFF instead of
    // wrapping to a negative value.
    for (const Case& c : cases) {
        AxisExtentRecord r;
        r.m_start[1] = c.s0;
        r.m_length[1] = c.l0;
        ExtendAxisExtent(r, 1, c.s, c.l);
        EXPECT_EQ(c.start, r.m_start[1]) << c.s0 << " " << c.l0 << " " << c.s << " " << c.l;
        EXPECT_EQ(c.length, r.m_length[1]) << c.s0 << " " << c.l0 << " " << c.s << " " << c.l;
        EXPECT_EQ(0, r.m_start[0]);
    }
}

}  // namespace
}  // namespace kzr::Layout
