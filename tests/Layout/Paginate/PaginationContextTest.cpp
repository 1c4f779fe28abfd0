/*
 * Exercises the state a pagination carries between pages and between attempts: reference
 * rectangles, the reset, the order of font providers, the hash map, the section page table,
 * snapshots and the collection of result boxes. Tests write the fields of a PaginationContextCore
 * directly, make one call and read the fields back, so few of them need a real document. Where a
 * cursor matters, a PaginationContext is laid over the core; it writes its rectangles through to
 * the core, which is where the checks read them. Snapshot tests depend on order: set the state,
 * capture, change it, restore.
 */
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/OpenHashTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "FontSupport/iFontProvider.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Style/SimpleTextStyle.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PaginationFonts.h"
#include "Layout/Paginate/PaginationStateRecord.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Stream/PromiseStream.h"

namespace kzr::Layout {
namespace {

// Joins the message and the raising function into one string, so a single comparison checks both
// which condition failed and which method checked it. A call that returns gives "no exception",
// which equals none of the expected texts. Exceptions of other types pass through and fail the
// test.
template <class F>
std::string ContextFailure(F&& f) {
    try {
        f();
    } catch (const Common::Exception& e) {
        return std::string(e.GetMessage()) + " in " + e.GetFunction();
    }
    return "no exception";
}

// The four numbers as a vector, so that EXPECT_EQ compares them together and prints them when they
// differ.
std::vector<Int32> ContextRect(const LayoutRect& r) { return {r.x, r.y, r.width, r.height}; }

// Keeps each mark as five numbers, the kind first and then the rectangle. The numbers are taken
// out of `r` during the call, so nothing depends on how long the caller's array lives; `r` must
// point to at least four values.
struct ContextMarkLog : NullContentStream {
    std::vector<std::vector<Int32>> m_marks;
    void MarkPosition(Int32 kind, const Int32* r) override { m_marks.push_back({kind, r[0], r[1], r[2], r[3]}); }
};

// A provider that is only a name: it yields an empty face for every request, which is enough where
// just the order of the providers is looked at.
class ContextNamedProvider : public FontSupport::iFontProvider {
public:
    explicit ContextNamedProvider(std::string name) : m_name(std::move(name)) {}
    FT::FreeTypeFacePtr FindFont(const FontRequest&, UInt32, UInt32) override { return {}; }
    StringRef GetName() const override { return StringRef(m_name); }

private:
    std::string m_name;
};

// The same two conditions guard writing and reading: 0 is the invalid kind, and 19 and 255 lie
// past the table. As the expected text ends in the method's name, a check missing from either
// method shows up.
TEST(PaginationContextRefPositions, KindsOutsideTheTableRaise) {
    PaginationContextCore core;
    PaginationContext context(core);
    EXPECT_EQ("ref_type != InternalRefPos::eInternalRefPosInvalid in SetRefPosition",
              ContextFailure([&] { context.SetRefPosition(0, {}); }));
    EXPECT_EQ("ref_type < InternalRefPos::eNumValues in SetRefPosition",
              ContextFailure([&] { context.SetRefPosition(19, {}); }));
    EXPECT_EQ("ref_type < InternalRefPos::eNumValues in RefPosition", ContextFailure([&] { core.RefPosition(255); }));
    EXPECT_EQ("ref_type != InternalRefPos::eInternalRefPosInvalid in RefPosition",
              ContextFailure([&] { core.RefPosition(0); }));
}

// Only the corner moves with the cursor: 100 + 10 = 110 and 200 + 20 = 220, while 30 x 40 is
// stored as given. Setting kind 3 also determines the content area size, again without the cursor.
TEST(PaginationContextRefPositions, StoredRelativeToTheCursor) {
    PaginationContextCore core;
    PaginationContext context(core);
    context.m_x = 100;
    context.m_y = 200;
    context.SetRefPosition(3, {10, 20, 30, 40});
    EXPECT_EQ((std::vector<Int32>{110, 220, 30, 40}), ContextRect(core.RefPosition(3)));
    EXPECT_EQ(30, context.ContentAreaSize().x);
    EXPECT_EQ(40, context.ContentAreaSize().y);
}

TEST(PaginationContextRefPositions, PageRectanglesReportedInOrderAndStored) {
    PaginationContextCore core;
    core.m_page_width = 24480;
    core.m_page_height = 31680;
    core.m_bottom_reserve = 400;
    PaginationContext context(core);
    context.m_x = 1000;  // the context sits at the offset, so stored = page coordinates
    context.m_y = 500;
    PaginationContext::PageFrame f;
    // Left, top, right, bottom, as the expected values below show: 2880 + 1440 = 4320 comes off
    // the width, and 2160 off the height.
    const Int32 margins[4] = {2880, 1440, 1440, 2160};
    std::copy(margins, margins + 4, f.m_margins);
    f.m_hf_margins[1] = 720;
    f.m_hf_margins[3] = 720;
    f.m_offset = {1000, 500};
    f.m_size = {300, 400};
    f.m_column = {2880, 1440, 10000, 28080};
    // Added to the top margin, so the content starts at 1440 + 100 = 1540 and is 31680 - 1540 -
    // 2160 = 27980 high.
    f.m_top_offset = 100;
    ContextMarkLog log;
    context.SetPageReferencePositions(&log, f, true);

    std::vector<Int32> kinds;
    for (const auto& m : log.m_marks) kinds.push_back(m[0]);
    EXPECT_EQ((std::vector<Int32>{2, 16, 5, 3, 4, 7, 11, 12, 13, 14, 9, 10}), kinds);
    // Marks are relative to the cursor, so the page's own corner is reported at minus the offset.
    // Adding the cursor on storing brings it back to 0, 0, as the check of kind 2 below expects.
    EXPECT_EQ((std::vector<Int32>{2, -1000, -500, 24480, 31680}), log.m_marks[0]);
    EXPECT_EQ((std::vector<Int32>{3, 2880 - 1000, 1540 - 500, 24480 - 4320, 31680 - 1540 - 2160}), log.m_marks[3]);

    EXPECT_EQ((std::vector<Int32>{0, 0, 24480, 31680}), ContextRect(core.RefPosition(2)));
    EXPECT_EQ((std::vector<Int32>{2880, 1540, 20160, 27980}), ContextRect(core.RefPosition(3)));
    // Kind 7 starts at the content corner but takes its size from the frame's m_size.
    EXPECT_EQ((std::vector<Int32>{2880, 1540, 300, 400}), ContextRect(core.RefPosition(7)));
    EXPECT_EQ((std::vector<Int32>{0, 31680 - 400, 24480, 400}), ContextRect(core.RefPosition(14)));
    EXPECT_EQ(ContextRect(core.RefPosition(11)), ContextRect(core.RefPosition(9)));  // inner is left
    EXPECT_EQ((std::vector<Int32>{0, 0, 0, 0}), ContextRect(core.RefPosition(4)));  // reported only
    EXPECT_EQ((std::vector<Int32>{0, 0, 0, 0}), ContextRect(core.RefPosition(16)));

    // Mirroring swaps the inner and outer strips: kind 9 now takes the right margin, from 24480 -
    // 1440 = 23040, and kind 10 the left one. The null handler shows that rectangles are stored
    // even when nobody receives the marks.
    core.m_mirrored = true;
    context.SetPageReferencePositions(nullptr, f, true);
    EXPECT_EQ((std::vector<Int32>{24480 - 1440, 0, 1440, 31680}), ContextRect(core.RefPosition(9)));
    EXPECT_EQ(ContextRect(core.RefPosition(11)), ContextRect(core.RefPosition(10)));

    // A recorded footer above the reserve moves the bottom strip to it.
    core.m_footer_height = 800;
    core.m_footer_top = 30000;
    context.SetPageReferencePositions(nullptr, f, true);
    EXPECT_EQ((std::vector<Int32>{0, 30000, 24480, 31680 - 800}), ContextRect(core.RefPosition(14)));

    // With no reserve recorded the bottom strip is the frame's bottom
    // margin, as the top strip is its top margin; a reserve goes through
    // points without losing its fraction.
    core.m_footer_height = 0;
    core.m_bottom_reserve = 0;
    context.SetPageReferencePositions(nullptr, f, true);
    // m_footer_top is still 30000 here; a footer height of 0 takes it out of play, and the strip
    // starts at 31680 - 2160 = 29520.
    EXPECT_EQ((std::vector<Int32>{0, 31680 - 2160, 24480, 2160}), ContextRect(core.RefPosition(14)));
    core.m_bottom_reserve = 30;
    context.SetPageReferencePositions(nullptr, f, true);
    EXPECT_EQ((std::vector<Int32>{0, 31680 - 30, 24480, 30}), ContextRect(core.RefPosition(14)));
}

// Extreme values must clamp instead of wrapping. The x of kind 2 is the cursor minus the offset,
// 2147483647 + 2147483648, which would wrap to -1 in 32 bits. The width of kind 3 is the page
// width less two margins of INT32_MIN, also far above the range.
TEST(PaginationContextRefPositions, DamagedMarginsSaturate) {
    PaginationContextCore core;
    core.m_page_width = INT32_MAX;
    core.m_page_height = INT32_MAX;
    PaginationContext context(core);
    context.m_x = INT32_MAX;
    PaginationContext::PageFrame f;
    for (Int32& m : f.m_margins) m = INT32_MIN;
    f.m_offset = {INT32_MIN, INT32_MIN};
    f.m_top_offset = INT32_MAX;
    context.SetPageReferencePositions(nullptr, f, true);
    EXPECT_EQ(INT32_MAX, core.RefPosition(3).width);
    EXPECT_EQ(INT32_MAX, core.RefPosition(2).x);
}

// Every field is first given a value other than the one expected after the reset, so a field that
// Reset skips fails its check.
TEST(PaginationContextCoreConstruction, AResetForgetsWhatTheLastRunLeftForItsLaterPages) {
    SimpleFlowDocument document;
    PaginationContextCore core(&document, &document.CurrentDescription(), nullptr, nullptr, PaginationSettings{});
    core.m_first_footnote_section = &document.CurrentSection();
    core.m_footnote_reserved = 400;
    core.m_footnote_limit = 3;
    core.m_footnote_limit_in_force = true;
    core.m_working_footer_y = 900;
    core.m_column_shortening = 40;
    core.m_header_offset = 20;
    core.m_pagination_state.m_footnote_counter = 7;
    core.m_pagination_state.m_section_index = 2;
    core.m_pagination_state.m_section_page_value = 5;
    core.Reset();
    EXPECT_EQ(core.m_first_footnote_section, nullptr);
    EXPECT_EQ(core.m_footnote_reserved, 0);
    // The limit goes back to -1, not to 0 like the amounts around it.
    EXPECT_EQ(core.m_footnote_limit, -1);
    EXPECT_FALSE(core.m_footnote_limit_in_force);
    EXPECT_EQ(core.m_working_footer_y, 0);
    EXPECT_EQ(core.m_column_shortening, 0);
    EXPECT_EQ(core.m_header_offset, 0);
    EXPECT_EQ(core.m_pagination_state.m_footnote_counter, 0);
    EXPECT_EQ(core.m_pagination_state.m_section_index, 0);
    EXPECT_EQ(core.m_pagination_state.m_section_page_value, 0u);
}

TEST(PaginationContextCoreConstruction, TheLayoutVersionComesFromTheDocument) {
    struct Case {
        float set;
        double expected;
    };
    // Zero and negative settings both fall back to 15; positive ones are taken as they are. The
    // option is set before the core is built and nothing is called in between, so the constructor
    // itself has to read it. All the values are exact in binary, which allows a plain equality
    // check.
    for (const Case& c : {Case{0.0f, 15.0}, Case{14.0f, 14.0}, Case{16.0f, 16.0}, Case{-3.0f, 15.0}}) {
        SimpleFlowDocument document;
        document.SetOptionFloat(c.set);
        PaginationContextCore core(&document, &document.CurrentDescription(), nullptr, nullptr, PaginationSettings{});
        EXPECT_EQ(core.m_layout_version, c.expected) << c.set;
    }
}

TEST(PaginationContextFonts, BoxLibraryMovesBeforeTheWebProviderOnly) {
    struct Case {
        std::vector<std::string> in, out;
    };
    // The first case tells an exchange from a move to the front: the two named providers trade
    // places and "Other" stays in the middle. The rest must come out unchanged: already in order,
    // no box library, and an empty list.
    const Case cases[] = {
        {{"WebFontProvider", "Other", "BoxFontLibrary"}, {"BoxFontLibrary", "Other", "WebFontProvider"}},
        {{"BoxFontLibrary", "Other", "WebFontProvider"}, {"BoxFontLibrary", "Other", "WebFontProvider"}},
        {{"WebFontProvider", "Other"}, {"WebFontProvider", "Other"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        PaginationContextCore core;
        for (const auto& name : c.in) core.m_font_providers.push_back(std::make_shared<ContextNamedProvider>(name));
        core.OrderFontProviders();
        // Set in every case, also when there was nothing to reorder.
        EXPECT_TRUE(core.m_providers_ordered);
        std::vector<std::string> names;
        for (const auto& p : core.m_font_providers) names.push_back(p->GetName().ToString());
        EXPECT_EQ(c.out, names);
    }
}

TEST(PaginationContextCoreTables, FlagMapSizesAndGrowth) {
    FlagMap map(32);
    EXPECT_EQ(64u, map.Capacity());
    for (UInt64 k = 0; k < 31; ++k) map.Insert(k * 64, static_cast<UInt8>(k));  // all on one home slot
    EXPECT_EQ(64u, map.Capacity());
    // The 32nd entry fills half of the 64 slots and doubles the table. The loop below then shows
    // that growing carried over every key with its value, although the keys had all collided
    // before.
    map.Insert(99999, 7);
    EXPECT_EQ(128u, map.Capacity());
    for (UInt64 k = 0; k < 31; ++k) {
        ASSERT_NE(nullptr, map.Find(k * 64));
        EXPECT_EQ(k, *map.Find(k * 64));
    }
    EXPECT_EQ(nullptr, map.Find(5));
    // A map asked for no entries has no slots at all until the first insertion gives it 16.
    FlagMap empty(0);
    EXPECT_EQ(0u, empty.Capacity());
    empty.Insert(3, 1);
    EXPECT_EQ(16u, empty.Capacity());
    // Maps asked for one to eight entries still grow before they fill.
    for (UInt32 entries = 1; entries <= 8; ++entries) {
        SCOPED_TRACE(entries);
        FlagMap small(entries);
        EXPECT_EQ(16u, small.Capacity());
        for (UInt64 k = 0; k < 40; ++k) small.Insert(k, static_cast<UInt8>(k));
        EXPECT_EQ(40u, small.Count());
        for (UInt64 k = 0; k < 40; ++k) ASSERT_NE(nullptr, small.Find(k));
    }
    // The key that marks empty slots is never stored.
    FlagMap marked(4);
    // Inserting the marker does nothing, and looking it up must give null, not the first empty
    // slot, whose key would compare equal.
    marked.Insert(~UInt64{0}, 1);
    EXPECT_EQ(0u, marked.Count());
    EXPECT_EQ(nullptr, marked.Find(~UInt64{0}));
}

// Recording index 40 in an empty table makes it 41 entries long, with zeros in 0 to 39. The
// pending value 17 moves into the new entry and is cleared, so a later section cannot record it
// again.
TEST(PaginationContextCoreTables, SectionPageTableFillsGapsAndTakesTheValue) {
    PaginationContextCore core;
    core.m_pagination_state.m_section_page_value = 17;
    core.RecordSectionPage(40);
    EXPECT_EQ(41u, core.SectionPageCount());
    EXPECT_EQ(17u, core.SectionPage(40));
    for (UInt32 i = 0; i < 40; ++i) EXPECT_EQ(0u, core.SectionPage(i));
    EXPECT_EQ(0u, core.m_pagination_state.m_section_page_value);
    // Written out instead of using ContextFailure because the exception's type matters here as
    // well as its message. An index this large must be refused, not filled up to.
    try {
        core.RecordSectionPage(0x3FFFFC00u);
        ADD_FAILURE() << "no exception";
    } catch (const StorageCapacityException& e) {
        EXPECT_STREQ("required buffer exceeds maximum size", e.GetMessage());
    }
}

TEST(PaginationContextCoreTables, MidPageCollectionNeedsARootAndFullPools) {
    PaginationContextCore core;
    EXPECT_EQ("m_doc_root in CollectGarbageMidPage", ContextFailure([&] { core.CollectGarbageMidPage(); }));
    // Collection starts only strictly above 80 percent: 800 of 1000 is not enough, 801 is. The
    // strict comparison also keeps 0 of 0 from triggering it.
    EXPECT_FALSE(ShouldCollectMidPage(800, 1000));
    EXPECT_TRUE(ShouldCollectMidPage(801, 1000));
    EXPECT_FALSE(ShouldCollectMidPage(0, 0));
    // No overflow for the largest footprints.
    EXPECT_TRUE(ShouldCollectMidPage(UInt64{1} << 60, UInt64{1} << 60));
}

TEST(PaginationContextSnapshot, RestoreUndoesAnAttemptButHeaderPlacementKeepsTheState) {
    PaginationContextCore core;
    PaginationContext context(core);
    context.m_x = 10;
    context.m_available.m_extent[eDownDir] = 500;
    core.m_pagination_state.m_counters[0] = 1;
    core.m_pagination_state.m_int_lists = {{1, 2}};
    core.m_snapshot_texts[3] = "before";
    core.m_result_box_depth = 1;
    core.m_result_boxes.push_back(std::make_unique<ResultBox>());
    PlacementSnapshot snap;
    // Both attempts below go back to this one capture, so Restore must leave the snapshot usable a
    // second time.
    snap.Capture(context);

    // Touches each kind of state a failed placement can leave behind: the context's position and
    // space, the pagination state, the core's texts and flags, and the result boxes.
    auto attempt = [&] {
        context.m_x = 99;
        context.m_available.m_extent[eDownDir] = 20;
        core.m_pagination_state.m_counters[0] = 5;
        core.m_pagination_state.m_int_lists[0].push_back(3);
        core.m_snapshot_texts[3] = "after";
        core.m_last_section = true;
        core.m_result_box_depth = 3;
        for (int i = 0; i < 3; ++i) core.m_result_boxes.push_back(std::make_unique<ResultBox>());
    };
    attempt();
    snap.Restore(context);
    EXPECT_EQ(10, context.m_x);
    EXPECT_EQ(500, context.m_available.m_extent[eDownDir]);
    EXPECT_EQ(1u, core.m_pagination_state.m_counters[0]);
    // The attempt appended to the inner list itself, so this holds only if the snapshot has its
    // own copy of the nested vectors.
    EXPECT_EQ((std::vector<Int32>{1, 2}), core.m_pagination_state.m_int_lists[0]);
    EXPECT_EQ("before", core.m_snapshot_texts[3]);
    EXPECT_FALSE(core.m_last_section);
    // The attempt had raised the count from 1 to 4; Restore drops the three boxes added since the
    // capture.
    EXPECT_EQ(1u, core.m_result_boxes.size());

    attempt();
    // The flag is set after the capture, so Restore has to take it from the context as it stands.
    // With it, the position still goes back to 10, but the counter keeps the attempt's 5.
    context.m_flags[1] = PaginationContext::eHeaderFooter;
    snap.Restore(context);
    EXPECT_EQ(10, context.m_x);
    EXPECT_EQ(5u, core.m_pagination_state.m_counters[0]);
}

TEST(PaginationContextSnapshot, RestoreTakesTheRetryBackToItsSectionChainsAndCounts) {
    SimpleFlowDocument document;
    PaginationContextCore core;
    PaginationContext context(core);
    DocumentSection* first = &document.CurrentSection();
    core.m_current_section = first;
    core.m_section_description.SetPageSize(400, 300);
    core.CountParagraph();
    ContentStreamChains& chains = core.m_stream_chains;
    iConstElement* rest_of_chain = &document.AddParagraph();
    chains.content[2] = rest_of_chain;
    chains.instances[2].resize(2);
    // An index into chains.reserved: this stream owns the box added next. The attempt later gives
    // index 1 to a stream of chain 5 in the same way.
    chains.instances[2][1].reserved = 0;
    chains.reserved.push_back(std::make_unique<ResultBox>());
    chains.reservations = 1;
    PlacementSnapshot snap;
    snap.Capture(context);

    // The attempt begins another section, counts two paragraphs, places
    // the chain's first stream and reserves a box for another chain.
    core.m_current_section = nullptr;
    core.m_section_description.SetPageSize(612, 792);
    core.CountParagraph();
    core.CountParagraph();
    chains.content[2] = nullptr;
    chains.instances[2][0].placed = true;
    // Creates an entry for a chain unknown at the capture. Restore must remove it altogether, not
    // just reset its values, hence the size checks below.
    chains.instances[5].resize(3);
    chains.instances[5][2].reserved = 1;
    chains.reserved.push_back(std::make_unique<ResultBox>());
    chains.reservations = 2;
    snap.Restore(context);

    EXPECT_EQ(first, core.m_current_section);
    EXPECT_EQ(400, core.m_section_description.GetPageWidth());
    EXPECT_EQ(300, core.m_section_description.GetPageHeight());
    // CountParagraph raises all four counters together. One call came before the capture and two
    // after it, so 3 has to go back to 1.
    EXPECT_EQ((std::vector<UInt32>{1, 1, 1, 1}),
              std::vector<UInt32>(core.ParagraphCounters(), core.ParagraphCounters() + 4));
    ASSERT_EQ(1u, chains.content.size());
    EXPECT_EQ(rest_of_chain, chains.content[2]);
    ASSERT_EQ(1u, chains.instances.size());
    EXPECT_FALSE(chains.instances[2][0].placed);
    EXPECT_EQ(0, chains.instances[2][1].reserved);
    EXPECT_EQ(1u, chains.reserved.size());
    EXPECT_EQ(1u, chains.reservations);
}

TEST(PaginationContextCollection, ResetLetsGoOfTheCurrentFaceAndStyle) {
    SimpleFlowDocument document;
    NullContentStream handler;
    PaginationSettings settings;
    // The font data is needed for a face to be found at all; the two assertions below make sure
    // there is one for Reset to let go of.
    settings.SetFontData(BuiltInFontData());
    PaginationContextCore core(&document, &document.CurrentDescription(), &handler, nullptr, settings);
    SimpleTextStyle style;
    style.SetFontFace("Liberation Serif");
    style.SetFontSize(11);
    ASSERT_TRUE(core.Fonts().SetCurrentTextStyle(style));
    ASSERT_TRUE(core.Fonts().HasCurrentFace());
    core.Reset();
    // A style later made at the same address is looked up again.
    EXPECT_FALSE(core.Fonts().HasCurrentFace());
    EXPECT_EQ(nullptr, core.Fonts().CurrentStyle());
}

TEST(PaginationContextCollection, PageEndDropsFinishedBoxesAndResetEmptiesTheCore) {
    NullContentStream down;
    // Declared before the core so that it is destroyed after it: the result boxes hold a pointer
    // to this stream.
    PromiseStream stream(&down, nullptr);
    PaginationContextCore core;
    core.m_state_record = std::make_unique<PaginationStateRecord>(nullptr);
    // A live box holds an open block of the stream; the other kind keeps its default content and
    // counts as finished.
    auto push = [&](bool live) {
        core.m_result_boxes.push_back(std::make_unique<ResultBox>(&stream));
        if (live) core.m_result_boxes.back()->m_content = stream.NewBlock();
    };
    push(true);   // still open: stays, and so does everything under it
    push(false);
    push(true);
    // The box still holds its block handle after this, so whether it is finished must be judged by
    // the block's state, not by the handle being set.
    stream.GetBlock(core.m_result_boxes.back()->m_content).Discard();  // vacant now
    push(false);
    // Three finished boxes lie above the open one, two empty and one discarded. They go, and the
    // open box remains, which leaves 1 of 4.
    core.EndOfPageCollect();
    EXPECT_EQ(1u, core.m_result_boxes.size());

    core.m_page_counter = 4;
    core.m_pagination_state.m_counters[1] = 3;
    core.m_heading_texts[1] = "Title";
    core.m_ref_positions[3] = {1, 2, 3, 4};
    // Even a null content makes an entry in the map, so the check for an empty map after the reset
    // has something to detect.
    core.m_stream_chains.content[1] = nullptr;
    core.m_stream_chains.instances[1].resize(2);
    core.m_stream_chains.reserved.push_back(std::make_unique<ResultBox>());
    core.m_stream_chains.reservations = 1;
    core.Reset();
    // The chains' tables would name working elements of the last pagination.
    EXPECT_TRUE(core.m_stream_chains.content.empty());
    EXPECT_TRUE(core.m_stream_chains.instances.empty());
    EXPECT_TRUE(core.m_stream_chains.reserved.empty());
    EXPECT_EQ(0u, core.m_stream_chains.reservations);
    EXPECT_TRUE(core.m_result_boxes.empty());
    EXPECT_EQ(0u, core.m_page_counter);
    EXPECT_EQ(0u, core.m_pagination_state.m_counters[1]);
    EXPECT_TRUE(core.m_heading_texts.empty());
    EXPECT_EQ((std::vector<Int32>{0, 0, 0, 0}), ContextRect(core.RefPosition(3)));
    // Reset empties the state record but keeps the object; the assertion guards the dereference
    // that follows.
    ASSERT_TRUE(core.m_state_record);
    EXPECT_EQ(0u, core.m_state_record->PageCount());
}

}  // namespace
}  // namespace kzr::Layout
