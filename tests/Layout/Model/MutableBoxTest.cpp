// Working boxes and floating boxes: the settings they take from their node,
// a box's size, fit, split refusal and content placement, and the floating box's layer, range and page rules.
#include "Layout/Model/MutableBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "Layout/Model/ContentNodeFixture.h"
#include "Layout/Model/SimpleBox.h"
#include "Layout/Model/SimpleFloatingBox.h"
#include "Layout/Model/SimpleImage.h"
#include "Layout/Model/WorkingElements.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Common/JsonSerializer.h"
#include "Layout/Model/MutableElementGroup.h"
#include "Layout/Paginate/PlacementFixture.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/SimpleTransformation.h"
#include "Layout/Stream/StreamTestLog.h"

namespace kzr::Layout {
namespace {

using NodeFixture::TestNode;
using NodeFixture::TestProvider;

// The placed kinds come with pagination; these stand in for them.
class MutableBoxTestBox : public MutableBox {
public:
    using MutableBox::MutableBox;
    // No children and a PlaceContent that hands the result back untouched: tests with this class
    // can check settings and identity, but nothing about layout.
    iConstElement* FirstChild() override { return nullptr; }
    iMutableElement* Clone(PaginationContext&, iMutableElement*) override { return nullptr; }
    ResultBox& PlaceContent(PaginationContext&, ResultBox& result) override { return result; }
    void PostResizeNode(UInt8, PaginationContext&, ResultBox&) override {}
};

// Unlike the box above, this one reports its contained element as first child, so the content
// passed to TakeSettingsFrom stays reachable through it.
class MutableBoxTestFloat : public MutableFloatingBox {
public:
    using MutableFloatingBox::MutableFloatingBox;
    iConstElement* FirstChild() override { return ContainedElement(); }
    iMutableElement* Clone(PaginationContext&, iMutableElement*) override { return nullptr; }
    ResultBox& PlaceContent(PaginationContext&, ResultBox& result) override { return result; }
};

// Tests hang their nodes under one root, built anew for each test and destroyed after it. The core
// must stay declared before the context, because members are initialised in that order and the
// context is constructed from the core.
class MutableBoxTest : public ::testing::Test {
protected:
    void SetUp() override { root = NewRootNode<TestNode>(provider); }
    void TearDown() override { DestroyRootNode(root); }

    TestProvider provider;
    TestNode* root = nullptr;
    PaginationContextCore core;
    PaginationContext context{core};
};

TEST_F(MutableBoxTest, WorkingBoxSettingsAndSavedChild) {
    MutableBoxTestBox plain(nullptr, context);
    EXPECT_EQ(plain.GetTypeId(), 0x1009u);
    EXPECT_EQ(plain.Settings().horizontal_gravity, 3);  // a box's defaults without a box
    EXPECT_EQ(plain.Settings().vertical_gravity, 1);
    EXPECT_FALSE(plain.IsNonContent());

    SimpleBox* box = root->AddChild<SimpleBox>(ChildPosition::End());
    // The node's left side is set to -4000 and the working box reports a width of 100, so neither
    // the sign nor the unit of the stored value shows in GetWidth.
    box->GetSizeContainer()->m_left = -4000;
    box->SetHorizontalScalability(5);
    box->SetVerticalGravity(6);
    box->SetVerticalScalability(2);  // free space goes by gravity
    MutableBoxTestBox working(nullptr, context);
    working.TakeSettingsFrom(*box);
    EXPECT_EQ(working.GetWidth(), 100);
    EXPECT_EQ(working.Settings().horizontal_scalability, 5);
    EXPECT_EQ(working.GetVerticalGravity(), 6);
    // Half of the missing 7 units goes up. Integer division drops the fraction towards zero, so -7
    // gives -3; rounding down would give -4.
    EXPECT_EQ(working.DistributeFreeSpace({0, -7}).m_up, -3);

}

TEST_F(MutableBoxTest, WorkingFloatingBoxFromItsNode) {
    SimpleFloatingBox* node = root->AddChild<SimpleFloatingBox>(ChildPosition::End());
    node->SetIsBehindText(true);
    node->SetHorizontalRange(ePageAreaLastElement);
    PolygonPoint points[] = {{0, 0}, {5, 5}};
    node->SetBoundingPolygonVertices({points, 2});
    // The floating box keeps a pointer to its content, as the check on the copy shows, so the
    // content is declared first and is destroyed last.
    MutableBoxTestBox content(nullptr, context);
    MutableBoxTestFloat working(nullptr, context);
    working.TakeSettingsFrom(*node, &content, 3, {0x10, 0x1});
    EXPECT_EQ(working.GetTypeId(), 0x20000009u);
    EXPECT_EQ(working.Layer(), 1);  // behind the text
    EXPECT_TRUE(working.AnchorsToLastElement());
    EXPECT_TRUE(working.IsNonContent());
    EXPECT_FALSE(working.IsInline());
    EXPECT_FALSE(working.TakesPartInTextFlow());  // mode 1
    EXPECT_EQ(working.GetFloatId(), node->GetFloatId());
    EXPECT_FALSE(working.ConstrainToPage().y);  // layout mode 3, mode 1
    EXPECT_TRUE(working.ConstrainToPage().x);
    EXPECT_EQ(working.Polygon().GetVertices().count, 2u);
    // Shortening the node's polygon after the settings were taken must not reach the working box,
    // which still has two vertices.
    node->SetBoundingPolygonVertices({points, 1});
    EXPECT_EQ(working.Polygon().GetVertices().count, 2u);  // its own copy

    MutableBoxTestFloat copy(nullptr, context);
    // This overload copies from another working floating box. Layer and float id come over, and
    // the contained element is the same object, not a clone.
    copy.TakeSettingsFrom(working);
    EXPECT_EQ(copy.Layer(), 1);
    EXPECT_EQ(copy.GetFloatId(), working.GetFloatId());
    EXPECT_EQ(copy.ContainedElement(), &content);
    node->SetSpaceFillingMode(2);
    MutableBoxTestFloat other(nullptr, context);
    // With space filling mode 2 and {0, 0} as the last argument, the page constraint on y and the
    // part in text flow both turn from false to true. Null is accepted as the content.
    other.TakeSettingsFrom(*node, nullptr, 3, {0, 0});
    EXPECT_TRUE(other.ConstrainToPage().y);
    EXPECT_TRUE(other.TakesPartInTextFlow());
}

class MutableBoxTestImage : public MutableImage {
public:
    using MutableImage::MutableImage;
    iMutableElement* Clone(PaginationContext&, iMutableElement*) override { return nullptr; }
    ResultBox& PlaceContent(PaginationContext&, ResultBox& result) override { return result; }
};

TEST_F(MutableBoxTest, WorkingImageWritesItsSourceWithFlagsZero) {
    SimpleImage image;
    image.SetName("a.png");
    image.SetFlags(0x8);
    MutableBoxTestImage working(nullptr, context, &image);
    EXPECT_EQ(working.GetTypeId(), 0x400000009u);
    JsonSerializer json(false, false, true);
    InliningTreeSerializer tree(json);
    working.WriteProperties(tree, WriteFlags::kWriteAll | WriteFlags::kNoFlags);
    // The whole text is compared, so the order of the keys counts as well as their values.
    EXPECT_EQ(json.GetJsonText().ToString(), R"({"36":0,"37":0,"8":"a.png","7":8})");
}

// A row holds the space to fill, the advance of one copy and the minimum asked for, then the
// expected number of copies and the offset at which the first one starts.
struct LeafFillCase {
    Int32 length, advance, minimum;
    Int32 copies, start;
};

// Whole copies are counted and the remainder goes in front of them: 100 with an advance of 30
// gives 3 copies and a start of 10. An advance of zero or less must be caught before the division,
// and a negative length gives no copies and no offset.
TEST(LeafFlexibleSpaceFill, CopiesOfTheFillString) {
    const LeafFillCase cases[] = {
        {100, 30, 1, 3, 10},
        {100, 0, 1, 0, 0},   // an advance of nothing fills nothing
        {100, -5, 1, 0, 0},
        {20, 30, 1, 1, 20},  // too short: one copy when one is asked for
        {20, 30, 0, 0, 20},
        {90, 30, 3, 1, 0},
        {INT_MIN, 1, 0, 0, 0},
        {INT_MAX, 1, 0, INT_MAX, 0},
    };
    for (const LeafFillCase& c : cases) {
        const FillPlan plan = PlanFill(c.length, c.advance, c.minimum);
        EXPECT_EQ(plan.m_copies, c.copies) << c.length << " / " << c.advance;
        EXPECT_EQ(plan.m_start_offset, c.start) << c.length << " / " << c.advance;
    }
}

// ---- placing boxes ----------------------------------------------------------------------

using placement_test::SizedSource;
using placement_test::TestPage;

// The size on one axis is kept as two parts, lo before the origin and hi after it. Their sum is
// the size of the box on that axis.
struct BoxSizeCase {
    const char* what;
    UInt8 scalability;
    UInt8 overflow;
    Int32 available;
    Int32 lo;
    Int32 hi;
};

// A filling box drops its own 30 and 70 and divides the available space instead. In the middle,
// 301 / 2 gives 150 before, and the rest, 151, goes after, so no unit is lost. A negative space is
// divided in the same way: -150 and -151.
TEST(BoxSizing, OwnSizeOrTheAvailableSpaceSplitByTheOverflowAlignment) {
    // The box's own extents are 30 before and 70 after the origin.
    const BoxSizeCase cases[] = {
        {"fixed keeps its size in less space", eBoxSizeFixed, eAlignMiddle, 50, 30, 70},
        {"shrink to contents keeps its size", eBoxShrinkToContents, eAlignMiddle, 500, 30, 70},
        {"fill, middle: the odd unit goes after", eBoxExpandToFill, eAlignMiddle, 301, 150, 151},
        {"fill, begin: all before", eBoxExpandToFill, eAlignBegin, 301, 301, 0},
        {"fill, end: all after", eBoxExpandToFill, eAlignEnd, 301, 0, 301},
        {"fill, none: the signed size halved", eBoxExpandToFill, eAlignNone, -301, -150, -151},
    };
    for (const BoxSizeCase& c : cases) {
        // Both outputs are reset for each row, so a value left from the row before cannot satisfy
        // the checks.
        Int32 lo = 0;
        Int32 hi = 0;
        BoxSizeOnAxis(c.scalability, c.overflow, 30, 70, c.available, lo, hi);
        EXPECT_EQ(lo, c.lo) << c.what;
        EXPECT_EQ(hi, c.hi) << c.what;
    }
    // The axes swap from 45 degrees, which counts, up to 135, which does not. Angles are taken
    // round the full circle: -90 and 630 both come to 270, where the box lies on its side again.
    for (double turned : {90.0, 45.0, -90.0, 630.0}) EXPECT_TRUE(RotationSwapsAxes(turned)) << turned;
    for (double straight : {0.0, 44.9, 135.0, 180.0, 315.0}) EXPECT_FALSE(RotationSwapsAxes(straight)) << straight;
}

// Boxes are placed on a page of 300 by 1000, and the expected shortfalls, offsets and fill sizes
// are counted from these two numbers. The nodes belong to the document, while the working boxes
// are made from the page's context.
class MutableBoxPlacement : public ::testing::Test {
protected:
    // A working box of w x h (origin at its top-left corner).
    // A box node of w x h (origin at its top-left corner).
    SimpleBox* Node(Int32 w, Int32 h) {
        SimpleBox* node = document.RootNode().AddChild<SimpleBox>(ChildPosition::End());
        node->GetSizeContainer()->m_right = w;
        node->GetSizeContainer()->m_down = h;
        return node;
    }
    MutableBox& Box(Int32 w, Int32 h, UInt8 h_scale = eBoxSizeFixed, UInt8 v_scale = eBoxSizeFixed) {
        SimpleBox* node = Node(w, h);
        node->SetHorizontalScalability(h_scale);
        node->SetVerticalScalability(v_scale);
        node->SetHorizontalGravity(eAlignEnd);
        node->SetVerticalGravity(eAlignEnd);
        MutableBox* box = MutableBox::Make(page.m_context, nullptr, *node);
        EXPECT_NE(box, nullptr);
        return *box;
    }
    // `node` as a working box around the 50 x 20 child "c", placed into
    // `result`; null when no working box was made.
    MutableBox* PlaceAroundContent(SimpleBox& node, ResultBox& result) {
        MutableBox* box = MutableBox::Make(page.m_context, nullptr, node);
        if (box == nullptr) return nullptr;
        // The content must be set before placing, since PlaceContent lays out what the box holds
        // at that time. The child is a member of the fixture, so it outlives this call and is
        // still there when the test finishes the page.
        box->SetContentElement(&child_c);
        box->PlaceContent(page.m_context, result);
        return box;
    }

    SimpleFlowDocument document;
    TestPage page{300, 1000};
    SizedSource child_c{"c", 50, 20};
};

TEST_F(MutableBoxPlacement, ACentredBoxIsOffsetByHalfTheFreeWidth) {
    MutableBox& box = Box(100, 50);
    box.Settings().horizontal_justification = eAlignMiddle;
    ResultBox result(page.m_root);
    box.PlaceContent(page.m_context, result);
    // The page is 300 wide and the box 100, so 200 are free and half of that is the offset.
    EXPECT_EQ(box.CentringOffset().horizontal, 100);
}

TEST_F(MutableBoxPlacement, TurnedOnItsSideTheBoxTakesTheHeightAsItsWidth) {
    // The node's own size is 0 x 0, so the numbers below can come only from the available space.
    MutableBox& box = Box(0, 0, eBoxExpandToFill, eBoxExpandToFill);
    box.SetRotation(90);
    const BoxExtent size = box.SizeFor(IntVec2{300, 1000});
    EXPECT_EQ(size.Width(), 1000);
    EXPECT_EQ(size.Height(), 300);
}

// The fit check of a fixed box against the page height, at and under 1 %.
TEST_F(MutableBoxPlacement, TooTallByOnePercentGoesToTheNextPage) {
    MutableBox& tall = Box(100, 1010);  // 10 over: 0.99 % of 1010
    ResultBox fits(page.m_root);
    tall.PlaceContent(page.m_context, fits);
    // The overhang is measured against the height of the box: 10 / 1010 stays under 1 %, while 10
    // / 1000 of the page would be exactly 1 %. The box is taken, but marked as oversize.
    EXPECT_FALSE(fits.Has(ResultBox::CouldNotPlace));
    EXPECT_TRUE(fits.Has(ResultBox::PlacedOversize));
    fits.DiscardContentBlock();

    MutableBox& taller = Box(100, 1011);  // 11 over: 1.09 %
    ResultBox refused(page.m_root);
    taller.PlaceContent(page.m_context, refused);
    // The whole flag word is compared, so a refusal must not carry the oversize mark as well.
    EXPECT_EQ(refused.m_flags, UInt32(ResultBox::CouldNotPlace));
    // Only the height falls short, by 1011 - 1000 = 11. The width of 100 fits into 300 and reports
    // 0.
    EXPECT_EQ(refused.m_shortfall, (IntVec2{0, 11}));
    EXPECT_EQ(refused.m_placed, &taller);
    EXPECT_EQ(refused.m_next, &taller);  // placed whole on the next page
    refused.DiscardContentBlock();

    page.m_context.m_flags[1] = eForceFirst;  // a forced context takes it
    ResultBox forced(page.m_root);
    // The box refused above is placed a second time, so a refusal must leave it in a state from
    // which it can be placed again.
    taller.PlaceContent(page.m_context, forced);
    EXPECT_FALSE(forced.Has(ResultBox::CouldNotPlace));
}

TEST_F(MutableBoxPlacement, AnUnsplittableBoxWiderThanTheLineIsRefused) {
    MutableBox& box = Box(400, 50);
    // The flag is added to those the box already has, so the refusal comes from the split rule
    // with the other settings unchanged.
    box.SetBoxFlags(box.BoxFlags() | eBoxNoSplit);
    page.m_context.m_flags[0] = 0x10000 | eForcePlacement;  // the width passes the fit check
    ResultBox result(page.m_root);
    box.PlaceContent(page.m_context, result);
    EXPECT_EQ(result.m_flags, UInt32(ResultBox::CouldNotPlace));
    // The shortfall is now on the line axis: 400 - 300 = 100.
    EXPECT_EQ(result.m_shortfall, (IntVec2{100, 0}));
    EXPECT_EQ(result.m_next, &box);
    result.DiscardContentBlock();

    // Index 0 of the flags is the line axis and index 1 the page axis. The bits set earlier stay,
    // so forcing the first element is the only difference from the refused attempt.
    page.m_context.m_flags[0] |= eForceFirst;  // the line axis forced: kept
    ResultBox kept(page.m_root);
    box.PlaceContent(page.m_context, kept);
    EXPECT_FALSE(kept.Has(ResultBox::CouldNotPlace));
}

TEST_F(MutableBoxPlacement, SeveralContentElementsGoThroughABlankGroupInsideThePadding) {
    MutableBox& box = Box(200, 100);
    for (UInt8 d = 0; d < 4; ++d) box.InnerPadding()[d] = 10;
    SizedSource a("a", 50, 20);
    // The second source is linked to the first through its last argument, so the box is given only
    // the first and finds the other by following the chain.
    SizedSource b("b", 30, 20, &a);
    box.SetContentElement(&a);
    ResultBox result(page.m_root);
    box.PlaceContent(page.m_context, result);
    ASSERT_NE(box.GetContentElement(), nullptr);
    // Placing replaces the box's content element: it was the first source, and afterwards it is a
    // group that holds both.
    EXPECT_NE(dynamic_cast<MutableElementGroup*>(box.GetContentElement()->TryMutable()), nullptr);
    EXPECT_EQ(result.BlockExtent().Width(), 200);
    EXPECT_EQ(result.BlockExtent().Height(), 100);
    // The result is marked before the page root accepts it, and the recorder is read only after
    // Finish, when the content has been replayed.
    result.SetPreMove();
    page.m_root.AcceptChild(result);
    page.Finish();
    // Both start at the left padding of 10. The first begins at the top padding of 10, and its
    // height of 20 puts the second at 30.
    EXPECT_EQ(page.m_recorder.m_marks, (std::vector<std::string>{"a@10,10", "b@10,30"}));
}

// A box that registers named areas marks its block (header value 16) and
// records its inner area under each active request; a one-shot request is
// answered once, an inactive one waits.
TEST_F(MutableBoxPlacement, NamedAreasAnswerTheCoresRequests) {
    // This is a reference to the core's own list, so requests that placing removes are gone from
    // here too. A row holds the id, whether the request is active, and whether it is answered only
    // once.
    std::vector<AreaRequest>& requests = page.m_context.Core().m_area_requests;
    requests = {{40, true, false}, {41, true, true}, {42, false, true}};
    // Places a fresh box and returns only the MarkPosition calls of its block. The block has to be
    // replayed into the log before it is discarded.
    const auto place = [&]() {
        MutableBox& box = Box(200, 100);
        for (UInt8 d = 0; d < 4; ++d) box.InnerPadding()[d] = 10;
        box.SetBoxFlags(box.BoxFlags() | eBoxNamedAreas);
        ResultBox result(page.m_root);
        box.PlaceContent(page.m_context, result);
        stream_test::CallLog log;
        result.Block().ReplayBuffers(log);
        result.DiscardContentBlock();
        std::vector<std::string> marks;
        for (const std::string& call : log.calls)
            if (call.rfind("MarkPosition ", 0) == 0) marks.push_back(call);
        return marks;
    };
    const std::vector<std::string> first = place();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].rfind("MarkPosition 16 ", 0), 0u) << first[0];
    // The area is what the padding leaves: it starts at 10, 10 and measures 200 - 20 = 180 by 100
    // - 20 = 80.
    EXPECT_EQ(first[1], "MarkPosition 40 10 10 180 80");
    EXPECT_EQ(first[2], "MarkPosition 41 10 10 180 80");
    // Request 41 was active and for one answer, so it is removed. Request 42 is also for one
    // answer but was inactive, so it stays unanswered in the list.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].id, 40u);
    EXPECT_EQ(requests[1].id, 42u);
    // The next box answers only the lasting request.
    const std::vector<std::string> second = place();
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[1], "MarkPosition 40 10 10 180 80");
}

// Scalability per axis and the size of the content, with the two expected factors. The size of the
// box is the same for all rows.
struct BoxScaleCase {
    const char* what;
    UInt8 h;
    UInt8 v;
    IntVec2 content;
    double sx;
    double sy;
};

// A factor is box size over content size: 200 / 400 = 0.5 across and 100 / 50 = 2 down. When both
// axes only shrink, the smaller need does not count alone: a height of 50 would fit into 100, yet
// it follows the 0.5 of the width to keep the proportion. Content of no width must give 1 and not
// a division by zero.
TEST(BoxScaling, ContentIsFittedToTheBoxByItsScalability) {
    const IntVec2 box{200, 100};
    const BoxScaleCase cases[] = {
        {"width only: the height keeps the proportion", eBoxScaleContentToBoxSize, eBoxSizeFixed, {400, 50}, 0.5, 0.5},
        {"both axes", eBoxScaleContentToBoxSize, eBoxScaleContentToBoxSize, {400, 50}, 0.5, 2.0},
        {"shrink only what is too wide", eBoxShrinkContentToBoxSize, eBoxShrinkContentToBoxSize, {400, 50}, 0.5, 0.5},
        {"shrink leaves smaller content", eBoxShrinkContentToBoxSize, eBoxShrinkContentToBoxSize, {100, 50}, 1, 1},
        {"no width to scale", eBoxScaleContentToBoxSize, eBoxSizeFixed, {0, 50}, 1, 1},
        {"fixed", eBoxSizeFixed, eBoxSizeFixed, {400, 50}, 1, 1},
    };
    for (const BoxScaleCase& c : cases) {
        const auto [sx, sy] = MutableBox::ContentScale(c.h, c.v, c.content, box);
        EXPECT_DOUBLE_EQ(sx, c.sx) << c.what;
        EXPECT_DOUBLE_EQ(sy, c.sy) << c.what;
    }
}

TEST_F(MutableBoxPlacement, ScaledContentIsEnclosedInTheScale) {
    MutableBox& box = Box(200, 100, eBoxScaleContentToBoxSize, eBoxSizeFixed);
    SizedSource narrow("narrow", 80, 40);
    box.SetContentElement(&narrow);
    ResultBox result(page.m_root);
    box.PlaceContent(page.m_context, result);
    result.SetPreMove();
    page.m_root.AcceptChild(result);
    page.Finish();
    // The mark has the position before scaling. The enlargement shows only in the transform
    // recorded below.
    EXPECT_EQ(page.m_recorder.m_marks, (std::vector<std::string>{"narrow@0,0"}));
    // A scaling axis takes the available width (300): 300 / 80 on both
    // axes about the box's corner, pushed before the content.
    EXPECT_EQ(page.m_recorder.m_transforms,
              (std::vector<std::string>{"3.750000 3.750000 -0.000000 -0.000000 before 0"}));
}

struct BoxClipCase {
    const char* what;
    UInt32 flags;
    Int32 clip_left;
    Int32 content_width;
    bool dropped;
};

// The clip goes only when three things hold: the flag asks for it, the content lies inside the
// box, and no clip side is negative. Each of the other rows breaks just one of them, for example
// by a content width of 300 in a box of 200.
TEST_F(MutableBoxPlacement, AClipThatCutsNothingIsDroppedWhenAsked) {
    const BoxClipCase cases[] = {
        {"content inside the box", eBoxDropFittingClip, 0, 80, true},
        {"not asked", 0, 0, 80, false},
        {"content wider than the box", eBoxDropFittingClip, 0, 300, false},
        {"a negative clip side", eBoxDropFittingClip, -5, 80, false},
    };
    for (const BoxClipCase& c : cases) {
        MutableBox& box = Box(200, 100);
        // The flags are replaced here, not added to, so a row without the flag really runs without
        // it.
        box.SetBoxFlags(c.flags);
        PaddingX4 clip(c.clip_left, 0, 0, 0);
        box.Border().SetClipping(&clip);
        SizedSource content("c", c.content_width, 40);
        box.SetContentElement(&content);
        ResultBox result(page.m_root);
        box.PlaceContent(page.m_context, result);
        EXPECT_EQ(box.Border().GetClipping() == nullptr, c.dropped) << c.what;
        result.DiscardContentBlock();
    }
}

TEST_F(MutableBoxPlacement, ATurnedBoxTurnsAboutItsAnchorAndCoversItsOutline) {
    SimpleBox* node = Node(200, 100);
    SimpleTransformation* turn = node->GetOrCreateTransformation();
    turn->Rotate(90);
    // Alignment 2 on both axes puts the turning point in the middle of the box, at (100, 50). The
    // matrix checks below rely on it.
    turn->SetHorizontalCenterAlignment(2);
    turn->SetVerticalCenterAlignment(2);
    turn->SetAffectsResultBox(true);
    ResultBox result(page.m_root);
    MutableBox* box = PlaceAroundContent(*node, result);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->IsTransformed());
    // The centre stays where it is.
    const Common::Matrix2D& m = box->Matrix();
    // The point (100, 50) is sent through the matrix by hand, x from a, c and h and y from b, d
    // and v, and must come back unchanged. The tolerance absorbs the rounding of sine and cosine.
    EXPECT_NEAR(m.a * 100 + m.c * 50 + m.h, 100, 1e-9);
    EXPECT_NEAR(m.b * 100 + m.d * 50 + m.v, 50, 1e-9);
    // Turned on its side, 200 x 100 about (100, 50) reaches from 50 to 150
    // across and from -50 to 150 down: the block grows to cover it.
    const BoxExtent e = result.BlockExtent();
    EXPECT_EQ(e.m_extent[eLeftDir], 0);
    // The block covers the straight and the turned outline together: the straight box still needs
    // 200 to the right, although the turned one ends at 150. Upwards and downwards the turned one
    // reaches further, 50 and 150.
    EXPECT_EQ(e.m_extent[eRightDir], 200);
    EXPECT_EQ(e.m_extent[eUpDir], 50);
    EXPECT_EQ(e.m_extent[eDownDir], 150);
    result.SetPreMove();
    page.m_root.AcceptChild(result);
    page.Finish();
    // Opened before the content, closed after it (and after the border).
    ASSERT_EQ(page.m_recorder.m_transforms.size(), 1u);
    EXPECT_NE(page.m_recorder.m_transforms[0].find("before 0"), std::string::npos);
    // The number is the count of marks recorded when the transform was closed: one, so the content
    // lies inside it.
    EXPECT_EQ(page.m_recorder.m_pops, (std::vector<size_t>{1}));
    EXPECT_EQ(page.m_recorder.m_marks, (std::vector<std::string>{"c@0,0"}));
}

TEST_F(MutableBoxPlacement, TheBackgroundGoesUnderTheContent) {
    SimpleBox* node = Node(200, 100);
    node->SetBackground(0xFF336699u);
    ResultBox result(page.m_root);
    MutableBox* box = PlaceAroundContent(*node, result);
    ASSERT_NE(box, nullptr);
    // The result names the box as its drawable, which is how the page gets to draw its background.
    EXPECT_EQ(result.m_drawable, box);
    result.SetPreMove();
    page.m_root.AcceptChild(result);
    page.Finish();
    // The background first, the content on it, then what the border draws
    // over the content.
    const std::vector<std::string>& marks = page.m_recorder.m_marks;
    // Only a lower bound is checked, because the border may add marks of its own after the
    // content.
    ASSERT_GE(marks.size(), 2u);
    EXPECT_EQ(marks[0], "fill");
    EXPECT_EQ(marks[1], "c@0,0");
}

TEST_F(MutableBoxPlacement, ABoxWhoseContentCannotStartHereGoesOnWhole) {
    // A filling box at the top of the area whose content is taller than
    // the page: the box is refused and comes next itself.
    SimpleBox* node = Node(0, 0);
    node->SetHorizontalScalability(eBoxExpandToFill);
    node->SetVerticalScalability(eBoxExpandToFill);
    // The sibling gives the box a next element. Without it the last check could not tell a box
    // that comes again from one that is passed over.
    SimpleBox* sibling = Node(10, 10);
    MutableBox* made = MutableBox::Make(page.m_context, nullptr, *node);
    ASSERT_NE(made, nullptr);
    MutableBox& box = *made;
    ASSERT_EQ(box.NextElement(), sibling);
    SizedSource tall("tall", 50, 2000);
    box.SetContentElement(&tall);
    ResultBox result(page.m_root);
    box.PlaceContent(page.m_context, result);
    // The box itself fits, as it fills the 300 x 1000 available. The refusal comes from the
    // content, which needs 2000 and so falls 1000 short.
    EXPECT_EQ(result.m_flags, UInt32(ResultBox::CouldNotPlace));
    EXPECT_EQ(result.m_shortfall.y, 1000);
    EXPECT_EQ(result.m_placed, &box);
    // The box is its own successor here, not the sibling, so its content is tried again on the
    // next page and is not skipped.
    EXPECT_EQ(result.m_next, &box);
    result.DiscardContentBlock();
}

}  // namespace
}  // namespace kzr::Layout
