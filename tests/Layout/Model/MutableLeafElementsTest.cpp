// Leaf working elements: their copies from the pools, the image fit test,
// flexible spaces (whitespace signal, leaders, links) and the null element.
#include "Layout/Model/MutableLeafElements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Layout/Model/FixedContent.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/IndirectContentStream.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Model/Reference.h"
#include "Layout/Model/WorkingElementFactory.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Model/SimpleImage.h"
#include "Layout/Model/MutableElementGroup.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationMonitor.h"
#include "Layout/Paginate/PoolSet.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Stream/PromiseStream.h"
#include "Layout/Style/LineTabStops.h"
#include "Layout/Style/SimpleTextStyle.h"
#include "Layout/Stream/StreamTestLog.h"

namespace kzr::Layout {
namespace {

// Fixture that ties pools, core and context together. Members are built in declaration order and
// destroyed in reverse, so each one may point only at members declared above it. Elements made
// through m_context and through any context from Room share the same pools and the same chain
// state in the core.
class LeafElementsTest : public ::testing::Test {
protected:
    // The core holds a plain pointer to the pools, so it has to be set before a test makes its
    // first element.
    LeafElementsTest() { m_core.m_pools = &m_pools; }

    // A result box with a fresh block of the stream.
    void Give(ResultBox& box) {
        box.m_stream = &m_stream;
        box.m_content = m_stream.NewBlock();
    }
    // Replays the box's block into a log and returns the calls as text. The box must have gone
    // through Give first, since that is where its block comes from.
    std::vector<std::string> Calls(ResultBox& box) {
        stream_test::CallLog log;
        box.Block().ReplayBuffers(log);
        // The block's own origin and position marks come first.
        std::vector<std::string> calls;
        // The origin mark is dropped on an exact match, so a move elsewhere stays in the list; the
        // fixed content test relies on seeing "MoveTo 30 40". The rfind with position 0 is a test
        // for the prefix.
        for (const std::string& call : log.calls)
            if (call != "MoveTo 0 0" && call.rfind("MarkPosition ", 0) != 0) calls.push_back(call);
        return calls;
    }
    // Builds a new context over the fixture's core with just the right and down extents set.
    // Pools, message sink and stream chains are therefore those that m_context sees.
    PaginationContext Room(Int32 width, Int32 height) {
        PaginationContext context(m_core);
        context.m_available.m_extent[eRightDir] = width;
        context.m_available.m_extent[eDownDir] = height;
        return context;
    }

    // The stream outlives the core: boxes the core keeps write to it.
    NullContentStream m_down;
    // Takes the address of m_down, which must stay declared above it.
    PromiseStream m_stream{&m_down, nullptr};
    PoolManagerSet m_pools;
    PaginationContextCore m_core;
    PaginationContext m_context{m_core};
};

// The working copy counts its placement attempts. The first two pass whatever the room; from the
// third on, the image's width is compared with the room and the flags matter.
TEST_F(LeafElementsTest, ImagesAskForTheirSizeFromTheThirdAttempt) {
    SimpleImage image;
    image.SetWidth(100);  // 4000 units
    image.SetHeight(50);
    struct Case {
        // The expected results in a row describe the third attempt, not the first two.
        const char* name;
        Int32 width;
        UInt32 flags;
        bool placed;
        bool oversize;
    };
    // Against a width of 4000, room for 3970 lacks 30 units (0.75 %), which is tolerated but
    // reported as oversize. Room for 3900 lacks 100 (2.5 %), which is refused. Either flag bit
    // gets the image placed even when 3000 units are missing, again marked oversize.
    const Case cases[] = {
        {"fits", 4000, 0, true, false},
        {"short by under 1 %", 3970, 0, true, true},
        {"short by 2.5 %", 3900, 0, false, false},
        {"forced axis", 1000, 0x1, true, true},
        {"forced too (0x200)", 1000, 0x200, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs its own copy, because the attempt count lives in the copy and would
        // otherwise run on from the previous row.
        MutableImage* copy = MutableImage::Make(m_context, nullptr, &image);
        ASSERT_NE(copy, nullptr);
        PaginationContext room = Room(c.width, 100000);
        room.m_flags[0] = c.flags;
        // The first two attempts ask for nothing and are placed.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // A new box for each attempt keeps result flags from one attempt out of the next
            // check. It has no stream, as only its flags are read.
            ResultBox early;
            copy->PlaceContent(room, early);
            EXPECT_FALSE(early.Has(ResultBox::CouldNotPlace));
        }
        ResultBox box;
        copy->PlaceContent(room, box);
        EXPECT_EQ(!box.Has(ResultBox::CouldNotPlace), c.placed);
        EXPECT_EQ(box.Has(ResultBox::PlacedOversize), c.oversize);
        if (!c.placed) {
            // Tried again later: the element stays the box's next element.
            EXPECT_EQ(box.m_next, copy);
            // The shortfall is the missing width: 4000 - 3900 = 100 in the one row that gets here.
            EXPECT_EQ(box.m_shortfall.x, 4000 - c.width);
        }
        // Attempts that placed the image count as well as refused ones, so every row ends at
        // three.
        EXPECT_EQ(copy->Attempts(), 3u);
        // A copy starts counting again.
        auto* clone = static_cast<MutableImage*>(copy->Clone(m_context, nullptr));
        EXPECT_EQ(clone->Attempts(), 0u);
    }
}

TEST_F(LeafElementsTest, PlacedImagesEmitTheirElementOnTheHalfPointGrid) {
    SimpleImage image;
    image.SetWidth(10.03);  // 200.6 twentieths: 201 -> 402 units
    image.SetHeight(5);
    image.SetFlipHorizontal(true);
    image.SetCrop(eLeftDir, 1.5);  // limited to 1
    // The copy is made after all setters have run, so that it sees the final size, flip and crop.
    MutableImage* copy = MutableImage::Make(m_context, nullptr, &image);
    ResultBox box;
    Give(box);
    PaginationContext room = Room(100000, 100000);
    copy->PlaceContent(room, box);
    std::vector<std::string> calls = Calls(box);
    // Asserted rather than expected, because the lines below index into the list.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "Signal '{{ImageID}}0'");
    // Everything from " tilt" on is cut off and not compared. The width is 201 * 2 = 402, the
    // height 5 points at 40 units each = 200, and the crop of 1.5 arrives as 1.
    EXPECT_EQ(calls[1].substr(0, calls[1].find(" tilt")), "OnImage 0 00000009 402 200 crop 1 0 0 0 pkg 0");

    // A numbered image filling a template box names the box and marks its area.
    image.SetImageNumber(7);
    image.SetTemplateBox(StringRef("logo"));
    // A second working copy is made for the changed image; the first one has already been placed.
    MutableImage* boxed = MutableImage::Make(m_context, nullptr, &image);
    ResultBox template_box;
    Give(template_box);
    boxed->PlaceContent(room, template_box);
    calls = Calls(template_box);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], "Signal '{{ImageID}}7'");
    EXPECT_EQ(calls[1], "Signal '{{template_box}} logo'");
    // The marked area has the image's own size, 402 by 200, and comes before the image call
    // itself.
    EXPECT_EQ(calls[2], "OnBoundingBox 0 0 402 200 4");
    // Comparing seven characters checks just the kind of call; its details are covered by the
    // first half of the test.
    EXPECT_EQ(calls[3].substr(0, 7), "OnImage");
}

TEST_F(LeafElementsTest, FlexibleSpacesSignalTheirWidthAndWrapLinks) {
    struct Case {
        const char* link;
        std::vector<std::string> calls;  // "N" stands for the serial
    };
    // The target's first character picks the signals: "@target" gives a REF pair, the web address
    // a URL pair, and an empty link gives neither signals nor tag. The tag encloses the signals,
    // and these enclose the whitespace signal.
    const Case cases[] = {
        {"", {"Signal \'{{WhitespaceFill}}480,0'"}},
        {"@target",
         {"BeginTag \'<<Link::N>>'", "Signal \'{{REF}}@target'", "Signal \'{{WhitespaceFill}}480,0'", "Signal \'{{REF_END}}'",
          "EndTag \'<<Link::N>>'"}},
        {"https://example.org/",
         {"BeginTag \'<<Link::N>>'", "Signal \'{{URL}}https://example.org/'", "Signal \'{{WhitespaceFill}}480,0'",
          "Signal \'{{URL_END}}'", "EndTag \'<<Link::N>>'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        FlexibleSpace* space = FlexibleSpace::Make(m_context, nullptr, nullptr);
        ASSERT_NE(space, nullptr);
        // Minimum first, then maximum. With 1000 units of room the space takes its full 480, the
        // number seen in the signal and in the extent.
        space->SetLengths(100, 480);
        space->SetLinkTarget(c.link);
        ResultBox box;
        Give(box);
        PaginationContext room = Room(1000, 1000);
        space->PlaceContent(room, box);
        // Compared as a whole word, so an unwanted extra flag such as BreakSequence fails the test
        // too.
        EXPECT_EQ(box.m_flags, UInt32(ResultBox::IsAllWhiteSpace));
        EXPECT_EQ(box.BlockExtent().m_extent[eRightDir], 480);
        std::vector<std::string> expected = c.calls;
        // The serial is known only once the space exists, so it is filled in here. In "::N>>" the
        // N sits two characters after the match. Opening and closing tag get the same number;
        // calls without the pattern stay as they are.
        for (std::string& call : expected) {
            const auto at = call.find("::N>>");
            if (at != std::string::npos) call.replace(at + 2, 1, std::to_string(space->GetSerial()));
        }
        EXPECT_EQ(Calls(box), expected);
    }
    // Shorter room than the minimum ends the line's sequence.
    FlexibleSpace* space = FlexibleSpace::Make(m_context, nullptr, nullptr);
    // A minimum of 500 cannot fit the 300 units of room below, so the space still counts as white
    // space but also breaks the sequence.
    space->SetLengths(500, 900);
    ResultBox box;
    PaginationContext narrow = Room(300, 1000);
    space->PlaceContent(narrow, box);
    EXPECT_EQ(box.m_flags, UInt32(ResultBox::IsAllWhiteSpace | ResultBox::BreakSequence));
}

// A style whose decorations run along the text (underline, strike-through,
// a visible text border) is drawn across the space; a plain one, or a mere
// background, is not.
TEST_F(LeafElementsTest, DecoratedSpacesDrawTheirStyle) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        void (*decorate)(SimpleTextStyle&);
        bool drawn;
    };
    // The two border rows differ only in the top byte of the colour, 0xFF against 0x00. A border
    // with that byte at zero counts as invisible and does not cause drawing.
    const Case cases[] = {
        {"plain", [](SimpleTextStyle&) {}, false},
        {"background only", [](SimpleTextStyle& s) { s.SetTextBackgroundColor(0xFFFF0000u); }, false},
        {"underline", [](SimpleTextStyle& s) { s.SetUnderlineStyle(2); }, true},
        {"strike-through", [](SimpleTextStyle& s) { s.SetStrikeThrough(true); }, true},
        {"double strike-through", [](SimpleTextStyle& s) { s.SetDoubleStrikeThrough(true); }, true},
        {"visible text border", [](SimpleTextStyle& s) { s.GetTextBorderForWrite()->SetColor(0xFF0000FFu); }, true},
        {"transparent text border", [](SimpleTextStyle& s) { s.GetTextBorderForWrite()->SetColor(0x000000FFu); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimpleTextStyle style;
        style.SetFontFace("Liberation Serif");
        c.decorate(style);
        FlexibleSpace* space = FlexibleSpace::Make(m_context, nullptr, nullptr);
        ASSERT_NE(space, nullptr);
        space->SetTextStyle(&style);
        space->SetLengths(0, 480);
        ResultBox box;
        Give(box);
        PaginationContext room = Room(1000, 1000);
        space->PlaceContent(room, box);
        EXPECT_EQ(box.m_drawable != nullptr, c.drawn);
        // The box must point to the style the space itself reports, so the check does not depend
        // on that being the local object. The cast gives the pointer the drawable base type that
        // the box stores.
        if (c.drawn) EXPECT_EQ(box.m_drawable, static_cast<const iDrawableBox*>(space->GetTextStyle()));
    }
}

// A space stands above and below the baseline as its line's text does: the line style's metrics (a 20 pt
// style without a face: 880 above, 200 below), or the metrics the line builder saved, as the block's
// extents, with no margins; the line direction gets only the length.
TEST_F(LeafElementsTest, FlexibleSpacesTakeTheirLinesMetricsAsTheirExtents) {
    struct Case {
        const char* what;
        bool line_style;
        bool saved;
        Int32 up;
        Int32 down;
    };
    // Saved metrics win over the line style: with both set, 300 and 100 come out, not 880 and 200.
    // The last row shows that saved zeros count as a real value and do not fall back to the style.
    const Case cases[] = {
        {"no line style", false, false, 0, 0},
        {"20 pt line style", true, false, 880, 200},
        {"saved metrics", true, true, 300, 100},
        {"saved zero metrics", true, true, 0, 0},
    };
    SimpleTextStyle line;
    line.SetFontFace("Liberation Serif");
    line.SetFontSize(20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlexibleSpace* space = FlexibleSpace::Make(m_context, nullptr, nullptr);
        ASSERT_NE(space, nullptr);
        space->SetLengths(0, 480);
        if (c.line_style) space->SetLineStyle(&line);
        // The up value goes second and the down value fourth; the two zeros are the sides along
        // the line.
        if (c.saved) space->SaveLineMetrics(PaddingX4(0, c.up, 0, c.down));
        ResultBox box;
        Give(box);
        PaginationContext room = Room(1000, 1000);
        space->PlaceContent(room, box);
        const BoxExtent extent = box.BlockExtent();
        EXPECT_EQ(extent.m_extent[eUpDir], c.up);
        EXPECT_EQ(extent.m_extent[eDownDir], c.down);
        EXPECT_EQ(extent.m_extent[eLeftDir], 0);
        EXPECT_EQ(extent.m_extent[eRightDir], 480);
        // Covers all four directions, so metrics that ended up in a margin instead of an extent
        // would be caught.
        for (UInt8 d = 0; d < 4; ++d) EXPECT_EQ(extent.m_margin[d], 0);
    }
}

// The length to fill is 250 and one copy is 100 long, so two whole copies fit. The remaining 50
// units stay empty and the result is 200, the length really filled.
TEST_F(LeafElementsTest, ALeaderLaysItsCopiesEndToEnd) {
    GlyphRecord copy[2];
    copy[0].glyph = 7;
    copy[0].advance = 40;
    copy[1].glyph = 8;
    // The second glyph starts where the first one's advance ends. The advances add up to 40 + 60 =
    // 100, the copy length passed to FillCopies.
    copy[1].x = 40;
    copy[1].advance = 60;
    stream_test::CallLog log;
    const Int32 filled = FillLength(log, 250, false, 0, ".", FillCopies{copy, 2, 100}, "");
    EXPECT_EQ(filled, 200);
    ASSERT_EQ(log.calls.size(), 3u);
    EXPECT_EQ(log.calls[0], "Signal \'{{ExpectFillText}}1'");
    // The second copy repeats both glyphs with 100 added to their x: 0 becomes 100 and 40 becomes
    // 140. All four go out in one call.
    EXPECT_EQ(log.calls[1], "AddGlyphs [0 0 7 40 0 0] [40 0 8 60 0 0] [100 0 7 40 0 0] [140 0 8 60 0 0]");
    EXPECT_EQ(log.calls[2], "Signal \'{{ExpectFillText}}0'");
    // A copy that does not advance fills nothing and divides by nothing.
    stream_test::CallLog none;
    // The same glyphs with a copy length of 0. Not even the pair of ExpectFillText signals is
    // sent.
    EXPECT_EQ(FillLength(none, 250, false, 0, ".", FillCopies{copy, 2, 0}, ""), 0);
    EXPECT_TRUE(none.calls.empty());
}

TEST_F(LeafElementsTest, SignalsAndNullElementsCopyWhatTheyCarry) {
    PooledSignal* signal = PooledSignal::Make(m_context, nullptr, nullptr, nullptr, SignalTab);
    ASSERT_NE(signal, nullptr);
    signal->SetText("\t");
    signal->SetCarriedWord(42);
    signal->AddFlags(0x8);
    // Clone returns a more general pointer; the checked cast also proves that the copy is again a
    // signal.
    auto* copy = dynamic_cast<PooledSignal*>(signal->Clone(m_context, nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetKind(), SignalTab);
    EXPECT_EQ(copy->CarriedWord(), 42u);
    EXPECT_EQ(copy->GetText().size(), 1u);
    EXPECT_TRUE(copy->GetState() & 0x8);
    EXPECT_TRUE(copy->IsValid());

    // Placed on its own, a signal passes and says so.
    struct Messages final : iPaginationMessageSink {
        void AddMessage(const std::string& text, Int32, Int32, const char*) override { texts.push_back(text); }
        std::vector<std::string> texts;
    } messages;
    m_core.m_message_sink = &messages;
    ResultBox alone;
    signal->PlaceContent(m_context, alone);
    // The sink is a local object while the core belongs to the fixture, so the pointer is cleared
    // before the sink goes out of scope.
    m_core.m_message_sink = nullptr;
    // The message does not stop placement: the signal still ends up as the box's placed element.
    EXPECT_EQ(alone.m_placed, signal);
    EXPECT_EQ(messages.texts, (std::vector<std::string>{"Attempting to place signal element outside of paragraph"}));

    // The last argument is the element that follows, which comes back below as the box's next
    // element.
    NullElement* null = NullElement::Make(m_context, nullptr, signal);
    ResultBox box;
    null->PlaceContent(m_context, box);
    EXPECT_EQ(box.m_flags, UInt32(ResultBox::ZeroSizeContent));
    EXPECT_EQ(box.m_placed, null);
    EXPECT_EQ(box.m_next, signal);
    // The three are the signal, its clone and the null element; placing them neither released one
    // nor made another.
    EXPECT_EQ(m_pools.LiveCount(), 3u);
}


// Three linked streams share the content held by the head. They are placed in the order third,
// head, second, to show that the images appear exactly once and that the chain's state is dropped
// after the last stream.
TEST_F(LeafElementsTest, LinkedStreamsReachedOutOfOrderShareOneFlow) {
    SimpleFlowDocument document;
    auto* head = document.RootNode().AddChild<IndirectContentStream>(ChildPosition::End());
    auto* second = document.RootNode().AddChild<IndirectContentStream>(ChildPosition::End(), *head);
    auto* third = document.RootNode().AddChild<IndirectContentStream>(ChildPosition::End(), *head);
    // List order counts from zero with the head as 0, so the third stream is 2. The same numbers
    // index the chain's instances below.
    ASSERT_EQ(third->GetListOrder(), 2u);
    SimpleGroup* content = head->AddChild<SimpleGroup>(ChildPosition::End());
    SimpleImage* images[3];
    for (int i = 0; i < 3; ++i) {
        images[i] = content->AddChild<SimpleImage>(ChildPosition::End());
        images[i]->SetImageNumber(i + 1);
    }
    // Makes a new working element on every call, so what carries over between placements is the
    // chain state in the core, not the element.
    const auto working = [&](IndirectContentStream* stream) {
        return MakeWorkingElement<MutableIndirectContentStream>(m_context, nullptr, nullptr,
                                                                [](MutableIndirectContentStream&) {}, stream);
    };
    ContentStreamChains& chains = m_core.m_stream_chains;
    PaginationContext room = Room(1000, 1000);
    const auto images_in = [&](ResultBox& box) {
        std::string seen;
        // The prefix is 19 characters long, and taking size - 20 also drops the closing quote.
        // From "Signal '{{ImageID}}2'", 21 characters, one is left: "2".
        for (const std::string& call : Calls(box))
            if (call.rfind("Signal '{{ImageID}}", 0) == 0) seen += call.substr(19, call.size() - 20) + " ";
        return seen;
    };
    const std::string ids = "1 2 3 ";

    // The last stream comes first: it reserves a box and waits, placing nothing.
    ResultBox last;
    Give(last);
    working(third)->PlaceContent(room, last);
    ASSERT_EQ(chains.reserved.size(), 1u);
    // The instance stores the index of its entry in the reserved list; the first reservation has
    // index 0.
    EXPECT_EQ(chains.instances[head->GetStreamIndex()][2].reserved, 0);
    EXPECT_EQ(images_in(last), "");
    // The head places what fits of the content (all of it, here) and stops
    // before its followers, which have not been reached.
    ResultBox first;
    Give(first);
    working(head)->PlaceContent(room, first);
    EXPECT_EQ(images_in(first), ids);
    // The shared content is kept although all images are placed, because two streams of the chain
    // are still open.
    ASSERT_EQ(chains.content.count(head->GetStreamIndex()), 1u);
    EXPECT_TRUE(chains.instances[head->GetStreamIndex()][0].placed);
    EXPECT_FALSE(chains.instances[head->GetStreamIndex()][1].placed);
    // The middle one and the reserved box find nothing left: no image twice.
    ResultBox middle;
    Give(middle);
    working(second)->PlaceContent(room, middle);
    EXPECT_EQ(images_in(middle), "");
    // Every stream is placed: the chain's state is gone.
    EXPECT_EQ(chains.content.count(head->GetStreamIndex()), 0u);
    // Looked up with count, since operator[] would itself create the entry that is supposed to be
    // gone.
    EXPECT_EQ(chains.instances.count(head->GetStreamIndex()), 0u);
    // A stream reached again places nothing more.
    ResultBox again;
    working(head)->PlaceContent(room, again);
    // Reaching the head again sets up the chain's instances anew, one for each of the three
    // streams.
    EXPECT_EQ(chains.instances[head->GetStreamIndex()].size(), 3u);
}


// A retry from a snapshot takes the chain's content as it was then: the
// attempt used up the content it carries, the retry places it again.
TEST_F(LeafElementsTest, ARetryFindsTheChainsContentAsItWas) {
    SimpleFlowDocument document;
    SimpleImage* image = document.RootNode().AddChild<SimpleImage>(ChildPosition::End());
    MutableElementGroup* carrier = MutableElementGroup::MakeBlank(m_context, nullptr, image);
    ASSERT_NE(carrier, nullptr);
    ContentStreamChains& chains = m_core.m_stream_chains;
    // The key is an arbitrary chain number; no stream in the document is needed for it.
    chains.content[3] = carrier;
    PlacementSnapshot snapshot;
    // Captured while the carrier still holds the image, so this is the state each restore has to
    // bring back.
    snapshot.Capture(m_context);
    carrier->SetChildren(nullptr);  // the attempt placed it all
    // Two rounds show that a snapshot can be used more than once: the first round empties what it
    // got back, and the second must still find the image.
    for (int retry = 0; retry < 2; ++retry) {
        SCOPED_TRACE(retry);
        snapshot.Restore(m_context);
        // The content is looked up again after each restore, because the chain may by then hold a
        // different element than the carrier.
        auto* restored = dynamic_cast<MutableElementGroup*>(chains.content[3]->TryMutable());
        ASSERT_NE(restored, nullptr);
        // Compared by address: the restored group refers to the same image node of the document.
        EXPECT_EQ(restored->Children(), static_cast<iConstElement*>(image));
        restored->SetChildren(nullptr);
    }
}

TEST_F(LeafElementsTest, ReferencesPlaceTheirTargetAndNameThemselves) {
    SimpleFlowDocument document;
    auto* reference = document.RootNode().AddChild<SimpleReference>(ChildPosition::End(), SimpleReference::kTargetContent);
    ASSERT_NE(reference->GetTargetGroup(), nullptr);
    SimpleImage* image = reference->GetTargetGroup()->AddChild<SimpleImage>(ChildPosition::End());
    image->SetWidth(10);
    image->SetHeight(5);
    iMutableElement* copy = reference->AsMutable(nullptr, m_context);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetTypeId(), MutableReference::kTypeId);
    ResultBox box;
    Give(box);
    PaginationContext room = Room(1000, 1000);
    copy->PlaceContent(room, box);
    EXPECT_EQ(box.m_placed, copy);
    EXPECT_EQ(box.m_next, copy->NextElement());
    const std::vector<std::string> calls = Calls(box);
    ASSERT_FALSE(calls.empty());
    // The reference names itself after its target's content has been written, so this call is the
    // last one.
    EXPECT_EQ(calls.back(), "AddReference object " + std::to_string(SimpleReference::kTargetContent));
    // The copy goes on with the node's next sibling.
    auto* clone = copy->Clone(m_context, nullptr);
    EXPECT_EQ(clone->NextElement(), reference->Next());
}


// The rectangle is given as x, y, width and height. It is moved to its position inside the figure
// tag if its width fits, and left out otherwise.
TEST_F(LeafElementsTest, FixedContentFitsItsRectangleInsideItsFigureTag) {
    SimpleFlowDocument document;
    auto* node = document.RootNode().AddChild<SimpleFixedContentElement>(ChildPosition::End());
    node->SetAlias("fig");
    const FixedContentRect rect{30, 40, 4000, 2000};
    node->SetPlacementRect(&rect);
    struct Case {
        const char* name;
        Int32 width;
        bool placed;
    };
    for (const Case& c : {Case{"fits", 5000, true}, Case{"too narrow", 3000, false}}) {
        SCOPED_TRACE(c.name);
        iMutableElement* copy = node->AsMutable(nullptr, m_context);
        ASSERT_NE(copy, nullptr);
        ResultBox box;
        Give(box);
        PaginationContext room = Room(c.width, 5000);
        copy->PlaceContent(room, box);
        EXPECT_EQ(!box.Has(ResultBox::CouldNotPlace), c.placed);
        EXPECT_EQ(box.m_placed, copy);
        // Holds for the refused case too: the flow goes on with the following element, whereas a
        // refused image stays its box's next element.
        EXPECT_EQ(box.m_next, copy->NextElement());
        // Opening and closing tag are written in both cases, so the tags stay balanced even when
        // nothing is placed between them.
        std::vector<std::string> expected = {"BeginTag '<<Figure::fig>>'"};
        if (c.placed) expected.push_back("MoveTo 30 40");
        expected.push_back("EndTag '<<Figure::fig>>'");
        EXPECT_EQ(Calls(box), expected);
        // The shortfall is the rectangle's width less the room, 4000 - 3000 = 1000; the x offset
        // of 30 is not added.
        if (!c.placed) EXPECT_EQ(box.m_shortfall.x, 1000);
    }
}


TEST_F(LeafElementsTest, TabOrdersBecomeSpacesOfTheirWidth) {
    TabSpaceOrder order;
    // An order left at its defaults asks for no space, and the null result says so.
    EXPECT_EQ(TabSpaceFromOrder(m_context, nullptr, nullptr, order, nullptr), nullptr);
    order.kind = TabSpaceOrder::e_space;
    order.width = 720;
    order.leader = ".";
    order.draw_leader = false;
    FlexibleSpace* space = TabSpaceFromOrder(m_context, nullptr, nullptr, order, nullptr);
    ASSERT_NE(space, nullptr);
    EXPECT_TRUE(space->IsTab());
    // Minimum and maximum are both the ordered width, so a tab's space cannot stretch or shrink.
    // With 1000 units of room it is placed at exactly 720.
    EXPECT_EQ(space->MinLength(), 720);
    EXPECT_EQ(space->MaxLength(), 720);
    EXPECT_TRUE(space->FillString().empty());  // a leader not drawn
    ResultBox box;
    Give(box);
    PaginationContext room = Room(1000, 1000);
    space->PlaceContent(room, box);
    EXPECT_EQ(box.BlockExtent().m_extent[eRightDir], 720);
}

}  // namespace
}  // namespace kzr::Layout
