/*
 * Checks the box that carries placed content between pagination steps: its extent arithmetic, how
 * its block changes hands, and how a parent positions and takes in a child. The extent tests run
 * on plain values. The middle group gives boxes blocks from a stream set up by a small fixture,
 * with no parent involved. The later tests build boxes under a page root, where a box claims the
 * root's single waiting-child slot, gets its moves, and is then accepted, released or discarded.
 * What reached the output is read from the page's recorder after the page is finished.
 */
#include "Layout/Paginate/ResultBox.h"

#include <gtest/gtest.h>

#include <string>

#include "Common/Exception.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Stream/PromiseStream.h"
#include "Layout/Style/iDrawableBox.h"
#include "Layout/Paginate/PlacementFixture.h"

namespace kzr::Layout {
namespace {

// Values are listed in direction order: left, up, right, down. The copies do no bounds check, so
// pass exactly four in each list.
BoxExtent ResultExtent(std::initializer_list<Int32> extent, std::initializer_list<Int32> margin) {
    BoxExtent b;
    std::copy(extent.begin(), extent.end(), b.m_extent);
    std::copy(margin.begin(), margin.end(), b.m_margin);
    return b;
}

// Yields the text of the assertion that f trips. The tests compare it with the asserted expression
// as spelled in the source, so rewording a condition there means changing the string expected
// here.
template <class F>
std::string ResultAssertText(F&& f) {
    return placement_test::AssertText(std::forward<F>(f));
}

// Boxes filled by Give keep a plain pointer to m_stream, so declare the fixture before them.
// Within it, m_down comes first because m_stream is built on its address.
struct ResultBoxFixture {
    NullContentStream m_down;
    PromiseStream m_stream{&m_down, nullptr};

    // A box owning a fresh block of the given extent.
    void Give(ResultBox& box, const BoxExtent& extent) {
        box.m_stream = &m_stream;
        // The block is not attached to any parent, so several boxes can own one at the same time,
        // as box and child do in the fitting tests.
        box.m_content = m_stream.NewBlock();
        box.SetBlockExtent(extent);
    }
};

// In the offset case the other's right edge lands at 5 + 30 = 35 and beats 20, while its lower
// edge at 5 + 5 = 10 loses to 20. Its left side shrinks to 5 - 30 = -25, so the target's 10 stays.
TEST(ResultBoxExtent, MergeCollapsesMarginsAndKeepsNegativeOnes) {
    struct Case {
        const char* name;
        BoxExtent target, other;
        IntVec2 offset;
        BoxExtent expected;
    };
    const Case cases[] = {
        // Equal extents: the larger positive margin wins, the extent stays.
        {"larger margin wins", ResultExtent({0, 0, 50, 0}, {0, 0, 4, 0}), ResultExtent({0, 0, 50, 0}, {0, 0, 10, 0}),
         {}, ResultExtent({0, 0, 50, 0}, {0, 0, 10, 0})},
        // A negative margin: the extent reaches the larger outer edge.
        {"negative margin", ResultExtent({0, 0, 50, 0}, {0, 0, 4, 0}), ResultExtent({0, 0, 50, 0}, {0, 0, -3, 0}),
         {}, ResultExtent({0, 0, 54, 0}, {0, 0, -3, 0})},
        // The other's origin moved right by 30 and down by 5.
        {"offset", ResultExtent({10, 10, 20, 20}, {0, 0, 0, 0}), ResultExtent({5, 5, 5, 5}, {0, 0, 0, 0}), {30, 5},
         ResultExtent({10, 10, 35, 20}, {0, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        BoxExtent t = c.target;
        t.Merge(c.other, c.offset);
        EXPECT_EQ(c.expected, t) << c.name;
    }
}

TEST(ResultBoxExtent, StackingDownAddsTheCollapsedGapAndTakesTheLowerMargin) {
    BoxExtent t = ResultExtent({0, 0, 100, 40}, {0, 0, 0, 8});
    // The facing margins are 8 below the target and 6 above this one. They collapse to the larger,
    // 8, instead of adding up to 14, and the lower margin 2 then replaces the 8.
    const BoxExtent o = ResultExtent({0, 0, 120, 100}, {0, 6, 0, 2});
    t.MergeAxisExtent(eDownDir, o);
    EXPECT_EQ(40 + 8 + 100, t.m_extent[eDownDir]);
    EXPECT_EQ(2, t.m_margin[eDownDir]);
    EXPECT_EQ(120, t.m_extent[eRightDir]);  // across: the union
}

TEST(ResultBoxExtent, HugeExtentsSaturateInsteadOfWrapping) {
    // Only 15 below INT32_MAX, so adding a second value of this size cannot fit in 32 bits.
    const Int32 big = 0x7FFFFFF0;
    BoxExtent t = ResultExtent({0, 0, 0, big}, {0, 0, 0, big});
    t.MergeAxisExtent(eDownDir, ResultExtent({0, big, 0, big}, {0, big, 0, 0}));
    EXPECT_EQ(INT32_MAX, t.m_extent[eDownDir]);
    BoxExtent m = ResultExtent({0, 0, big, 0}, {0, 0, big, 0});
    // The other's right edge would be big + big once the offset is applied, so the sum has to be
    // clamped before the two edges are compared.
    m.Merge(ResultExtent({0, 0, big, 0}, {0, 0, 5, 0}), {big, 0});
    EXPECT_EQ(INT32_MAX, m.m_extent[eRightDir]);
    EXPECT_EQ(INT32_MIN, ResultExtent({0, 0, 0, 0}, {0, 0, 0, 0})
                             .AxisAlignOffset(eRightDir, ResultExtent({INT32_MIN, 0, INT32_MIN, 0}, {0, 0, 0, 0})));
    EXPECT_EQ(INT32_MAX, CollapsedMargin(INT32_MAX, INT32_MAX));
    BoxExtent::ElementGeometry g;
    g.m_align[0] = 1;
    g.m_margin[eLeftDir] = INT32_MIN;
    EXPECT_EQ(INT32_MAX, BoxExtent::FromAlignedSize(g, {INT32_MIN, 0}).m_extent[eLeftDir]);
}

TEST(ResultBoxExtent, AxisAlignOffsetMayGoNegative) {
    const BoxExtent container = ResultExtent({0, 0, 100, 50}, {5, 0, 5, 0});
    // Margins collapse on each side before they are subtracted: left is max(5, 8) = 8, right is
    // max(5, 2) = 5, and 40 is the child's width.
    EXPECT_EQ(100 - 8 - 5 - 40, container.AxisAlignOffset(eRightDir, ResultExtent({0, 0, 40, 10}, {8, 0, 2, 0})));
    // With no margins on the child, the container's own 5 and 5 still count: 100 - 5 - 5 - 120 =
    // -30. The result is not clamped at zero, so a child that is too wide starts before the
    // container.
    EXPECT_EQ(-30, container.AxisAlignOffset(eRightDir, ResultExtent({0, 0, 120, 10}, {0, 0, 0, 0})));
}

TEST(ResultBoxExtent, FromAlignedSizeByCode) {
    struct Case {
        UInt8 code;
        Int32 w;
        Int32 left, right;
    };
    // Code 1 puts the whole size on the left. Code 2 halves it and the odd unit goes right: 7
    // becomes 3 and 4. Halving truncates toward zero for negative sizes too, so code 6 splits -7
    // into -3 and -4.
    const Case cases[] = {{1, 7, 7, 0}, {2, 7, 3, 4}, {6, -7, -3, -4}, {0, -7, 0, 7}, {9, 7, 0, 7}};
    for (const Case& c : cases) {
        BoxExtent::ElementGeometry g;
        g.m_align[0] = c.code;
        // The element's left margin is taken off the left extent and is not recorded as a margin.
        // With code 1 and width 7 the left extent is 7 - 1 = 6 and the left margin stays 0.
        g.m_margin[eLeftDir] = 1;
        const BoxExtent e = BoxExtent::FromAlignedSize(g, {c.w, 0});
        EXPECT_EQ(c.left - 1, e.m_extent[eLeftDir]) << int(c.code);
        EXPECT_EQ(c.right, e.m_extent[eRightDir]) << int(c.code);
        EXPECT_EQ(0, e.m_margin[eLeftDir]);
    }
}

TEST(ResultBoxExtent, ForBoxUsesFixedExtentsExceptForSizeFollowingCodes) {
    BoxExtent::ElementGeometry g;
    // The two fixed sides differ from each other and from the computed width of 86, so a swapped
    // side or a wrong branch shows up in the result.
    g.m_fixed[eLeftDir] = 11;
    g.m_fixed[eRightDir] = 22;
    g.m_margin[eLeftDir] = 4;
    g.m_margin[eRightDir] = 6;
    // The surrounding margins, in direction order. The -2 on the right exercises the mixed-sign
    // rule: a positive and a negative margin add up, so 6 and -2 give 4.
    const Int32 given[4] = {10, 0, -2, 0};
    for (UInt8 code = 0; code < 10; ++code) {
        g.m_scale[0] = code;
        const BoxExtent e = BoxExtent::ForBox(g, {100, 0}, given);
        const bool follows = code == 0 || code == 6 || code == 7;
        // Inner width: 100 - collapsed(4, 10) - collapsed(6, -2) = 100 - 10 - 4.
        EXPECT_EQ(follows ? 86 : 22, e.m_extent[eRightDir]) << int(code);
        EXPECT_EQ(follows ? 0 : 11, e.m_extent[eLeftDir]) << int(code);
        // The result carries the element's own margin of 4, not the collapsed 10 that was used to
        // work out the width.
        EXPECT_EQ(4, e.m_margin[eLeftDir]);
    }
}

TEST(ResultBoxPlacement, SetCannotPlaceNeedsAShortfallAndLeavesOnlyItsFlag) {
    ResultBoxFixture f;
    ResultBox box;
    f.Give(box, ResultExtent({1, 2, 3, 4}, {5, 6, 7, 8}));
    // Two flags unrelated to failure, set so the test can see both that a refused call keeps them
    // and that a successful one wipes them.
    box.m_flags = ResultBox::PlacedLine | ResultBox::OverStack;
    // None of these has a component above zero. One positive axis is enough, as {5, 0} shows
    // below.
    for (IntVec2 bad : {IntVec2{0, 0}, IntVec2{-1, 0}, IntVec2{0, -5}})
        EXPECT_EQ("(shortfall[eRightDir] > 0 || shortfall[eDownDir] > 0)",
                  ResultAssertText([&] { box.SetCannotPlace(bad); }));
    EXPECT_EQ(ResultBox::PlacedLine | ResultBox::OverStack, box.m_flags);  // unchanged on failure
    box.SetCannotPlace({5, 0});
    EXPECT_EQ(UInt32{ResultBox::CouldNotPlace}, box.m_flags);
    EXPECT_EQ((IntVec2{5, 0}), box.m_shortfall);
    // A box that could not be placed takes up no room: the extent given above is reset along with
    // the flags.
    EXPECT_EQ(BoxExtent{}, box.BlockExtent());
}

TEST(ResultBoxPlacement, MovesHandTheBlockOverOnce) {
    ResultBoxFixture f;
    ResultBox source;
    f.Give(source, ResultExtent({0, 0, 10, 10}, {0, 0, 0, 0}));
    source.m_flags = ResultBox::HasWrappedText;
    // The auxiliary value and the shortfall are set on the source to show that neither travels
    // with the block.
    source.m_aux[3] = 9;
    source.m_shortfall = {3, 3};

    ResultBox moved;
    moved.m_aux[3] = 4;
    moved.MoveFrom(source);
    EXPECT_EQ(UInt32{ResultBox::HasWrappedText}, moved.m_flags);
    EXPECT_EQ(0, moved.m_aux[3]);  // the moving construction starts cleared
    EXPECT_EQ((IntVec2{0, 0}), moved.m_shortfall);
    // After the move the source no longer has a block, so asking for it asserts instead of
    // returning the one now owned by the target.
    EXPECT_EQ("m_content.IsValid()", ResultAssertText([&] { source.Block(); }));
    EXPECT_FALSE(source.IsValid());
    EXPECT_TRUE(moved.IsValid());

    ResultBox assigned;
    assigned.m_shortfall = {7, 0};
    // Move assignment differs from MoveFrom in one respect checked here: MoveFrom ends with a zero
    // shortfall, while assignment leaves the target's {7, 0} alone.
    assigned = std::move(moved);
    EXPECT_EQ(0, assigned.m_aux[3]);
    EXPECT_EQ((IntVec2{7, 0}), assigned.m_shortfall);  // assignment keeps its own shortfall
    EXPECT_EQ(10, assigned.BlockExtent().m_extent[eRightDir]);
    EXPECT_EQ("m_content.IsValid()", ResultAssertText([&] { moved.Block(); }));
}

TEST(ResultBoxPlacement, InitBaseRefusesABoxWithABlockOrWithoutAStore) {
    ResultBoxFixture f;
    ResultBox bare;
    // This box lacks both store and block, and the missing store is what gets reported.
    EXPECT_EQ("m_stream", ResultAssertText([&] { bare.InitBase(); }));
    ResultBox owning;
    f.Give(owning, BoxExtent{});
    EXPECT_EQ("!m_content.IsValid()", ResultAssertText([&] { owning.InitBase(); }));
    ResultBox fresh(&f.m_stream);
    // InitBase clears the flags but not the shortfall, so a caller that reuses a box must reset
    // the shortfall itself.
    fresh.m_flags = 0xFFFF;
    fresh.m_shortfall = {2, 2};
    fresh.InitBase();
    EXPECT_EQ(0u, fresh.m_flags);
    EXPECT_EQ((IntVec2{2, 2}), fresh.m_shortfall);
}

TEST(ResultBoxPlacement, DoPostResizeNeedsABlockAndAnAcceptor) {
    ResultBoxFixture f;
    PaginationContextCore core;
    PaginationContext context(core);
    ResultBox box;
    EXPECT_EQ("IsValid() && m_content.IsValid()", ResultAssertText([&] { box.DoPostResize(eDownDir, context); }));
    // With a block present the first check passes, and the missing acceptor for the direction is
    // reported next.
    f.Give(box, BoxExtent{});
    EXPECT_EQ("m_second_pass_acceptor[d] != 0", ResultAssertText([&] { box.DoPostResize(eDownDir, context); }));
}

// The difference between child size and box size is split by the alignment code. Growing 10 to 17
// centred adds 3 before and 4 after, giving 3 and 14. Shrinking 17 to 10 centred adds -3 and -4,
// giving -3 and 13. On a resized axis the two sides again sum to the child's size.
TEST(ResultBoxPlacement, FitToChildGrowsAndShrinksByAlignment) {
    struct Case {
        const char* name;
        UInt8 axis, scale, align;
        UInt32 child_flags;
        Int32 box_lo, box_hi, child_size;
        Int32 expect_lo, expect_hi;
    };
    const Case cases[] = {
        {"grow centred", 0, 7, 2, 0, 0, 10, 17, 3, 14},
        {"grow at start", 0, 7, 1, 0, 0, 10, 17, 7, 10},
        {"grow at end", 0, 7, 0, 0, 0, 10, 17, 0, 17},
        {"shrink centred", 0, 5, 2, 0, 0, 17, 10, -3, 13},
        {"shrink from top", 1, 5, 1, 0, 0, 300, 200, -100, 300},
        {"vertical shrink ignores wrapping", 1, 5, 1, ResultBox::HasWrappedText, 0, 300, 200, -100, 300},
        {"horizontal shrink skipped for wrapped text", 0, 5, 1, ResultBox::HasWrappedText, 0, 300, 200, 0, 300},
        {"other codes leave the axis", 0, 3, 2, 0, 0, 10, 17, 0, 10},
    };
    for (const Case& c : cases) {
        ResultBoxFixture f;
        ResultBox box, child;
        BoxExtent be, ce;
        be.m_extent[c.axis] = c.box_lo;
        // Directions two apart are the opposite sides of one axis: 0 and 2 are left and right, 1
        // and 3 are up and down.
        be.m_extent[c.axis + 2] = c.box_hi;
        ce.m_extent[c.axis + 2] = c.child_size;
        f.Give(box, be);
        f.Give(child, ce);
        box.m_flags = ResultBox::ZeroSizeContent;
        // Both boxes start with ZeroSizeContent, yet the result must not have it. The child's
        // other flags are passed on, even in the rows where the axis itself is left unchanged.
        child.m_flags = c.child_flags | ResultBox::ZeroSizeContent;
        BoxExtent::ElementGeometry g;
        g.m_scale[c.axis] = c.scale;
        g.m_align[c.axis] = c.align;
        FitResultToChild(g, box, child);
        const BoxExtent out = box.BlockExtent();
        EXPECT_EQ(c.expect_lo, out.m_extent[c.axis]) << c.name;
        EXPECT_EQ(c.expect_hi, out.m_extent[c.axis + 2]) << c.name;
        EXPECT_EQ(c.child_flags, box.m_flags) << c.name;
    }
}

// The least an element needs to be instantiated. PlaceContent hands back the result untouched, so
// changes to a box in these tests come from the function under test.
class ResultTestWorking : public iMutableElement {
public:
    explicit ResultTestWorking(PaginationContext& context) : iMutableElement(nullptr, context) {}
    iConstElement* FirstChild() override { return nullptr; }
    iMutableElement* Clone(PaginationContext&, iMutableElement*) override { return nullptr; }
    ResultBox& PlaceContent(PaginationContext&, ResultBox& result) override { return result; }
};

// A shortfall is passed up when the position on its axis is still at the start of the area, since
// nothing there can make way. Further along, the element is kept as overstack instead. With a
// nonzero first scale code the last row does neither.
TEST(ResultBoxPlacement, ChildThatCannotPlacePassesUpOnlyAtTheAreaStart) {
    struct Case {
        const char* name;
        UInt8 scale[2];
        IntVec2 shortfall;
        Int32 x, y;
        bool passes_up, carries_over;
    };
    // The Content reference starts at (100, 200).
    const Case cases[] = {
        {"downward at the top", {0, 0}, {0, 30}, 500, 200, true, false},
        {"downward below other content", {0, 0}, {0, 30}, 100, 260, false, true},
        {"rightward at the left edge", {0, 0}, {30, 0}, 100, 999, true, false},
        {"scalable element keeps quiet", {2, 0}, {0, 30}, 100, 200, false, false},
    };
    for (const Case& c : cases) {
        ResultBoxFixture f;
        PaginationContextCore core;
        core.m_ref_positions[3] = {100, 200, 1000, 1000};
        PaginationContext context(core);
        context.m_x = c.x;
        context.m_y = c.y;
        ResultTestWorking element(context);
        ResultBox box, child;
        f.Give(box, ResultExtent({0, 0, 10, 10}, {0, 0, 0, 0}));
        child.m_shortfall = c.shortfall;
        child.m_flags = ResultBox::CouldNotPlace;
        EXPECT_EQ(nullptr, HandleChildCannotPlace(element, c.scale, context, box, child));
        EXPECT_EQ(c.passes_up, box.Has(ResultBox::CouldNotPlace)) << c.name;
        EXPECT_EQ(c.passes_up ? c.shortfall : IntVec2{}, box.m_shortfall) << c.name;
        EXPECT_EQ(c.carries_over, box.m_overstack == &element) << c.name;
        EXPECT_EQ(c.carries_over, box.Has(ResultBox::OverStack)) << c.name;
        // An element remembered in the box is also marked alive.
        EXPECT_EQ(c.carries_over, element.IsMarkedAlive()) << c.name;
    }
}

TEST(ResultBoxPlacement, MovedOverstackStaysAliveAndOnlyAnOwnOneIsKept) {
    ResultBoxFixture f;
    PaginationContextCore core;
    PaginationContext context(core);
    ResultTestWorking carried(context), own(context);
    ResultBox source, target;
    f.Give(source, BoxExtent{});
    source.m_overstack = &carried;
    target.MoveFrom(source);
    EXPECT_EQ(&carried, target.m_overstack);
    EXPECT_EQ(nullptr, source.m_overstack);
    // The test set only the pointer on the source, never the flag, so MoveFrom derives the flag
    // from the pointer it takes over.
    EXPECT_TRUE(target.Has(ResultBox::OverStack));
    EXPECT_TRUE(carried.IsMarkedAlive());

    ResultBox keeper;
    keeper.m_overstack = &own;
    keeper = std::move(target);  // the source has one: it replaces ours
    EXPECT_EQ(&carried, keeper.m_overstack);
    ResultBox plain;
    f.Give(plain, BoxExtent{});
    keeper = std::move(plain);  // the source has none: ours stays
    EXPECT_EQ(&carried, keeper.m_overstack);
}

TEST(ResultBoxPlacement, GrowToChildCoversTheChildsFullSize) {
    ResultBoxFixture f;
    ResultBox box, child;
    f.Give(box, ResultExtent({0, 0, 10, 100}, {0, 0, 0, 0}));
    f.Give(child, ResultExtent({5, 5, 20, 20}, {1, 2, 3, 4}));
    // The child's margins count towards its size: 5 + 20 + 1 + 3 = 29 across. Down it needs only 5
    // + 20 + 2 + 4 = 31, so the box keeps its 100.
    box.GrowToChild(child);
    EXPECT_EQ(29, box.BlockExtent().m_extent[eRightDir]);
    EXPECT_EQ(100, box.BlockExtent().m_extent[eDownDir]);
}

// ---- the placement side -------------------------------------------------------------

using placement_test::TestPage;

// Goes through Block(), which asserts on a box without a block, so call it before the box is
// released.
IntVec2 StoredPreMove(const ResultBox& box) {
    const BlockMove& m = box.Block().m_pre_move;
    return IntVec2{m.m_x, m.m_y};
}

TEST(ResultBoxPreMove, RepeatsMustAgreeAndDirectionsCarryTheirSign) {
    TestPage page(1000, 1000);
    {
        // The inner scope ends this box's life before the next one is built on the same root,
        // which can have one waiting child at a time.
        ResultBox box(page.m_root);
        box.SetPreMove(IntVec2{5, 7});
        box.SetPreMove(IntVec2{5, 7});  // the same again is fine
        EXPECT_EQ(ResultAssertText([&] { box.SetPreMove(IntVec2{5, 8}); }),
                  "(pos == IntVec2(block.m_pre_move.m_value.XY())).All()");
    }
    struct Case {
        UInt8 d;
        IntVec2 stored;
    };
    for (const Case& c : {Case{eLeftDir, {-30, 0}}, Case{eUpDir, {0, -30}}, Case{eRightDir, {30, 0}},
                          Case{eDownDir, {0, 30}}}) {
        ResultBox box(page.m_root);
        box.SetPreMove(c.d, 30);
        EXPECT_EQ(StoredPreMove(box), c.stored) << int(c.d);
        box.SetPreMove(c.d, 30);  // a repeat is compared with its sign applied
        // For left and up the value compared is negative: 31 becomes -31 and is checked against
        // the stored -30.
        EXPECT_EQ(ResultAssertText([&] { box.SetPreMove(c.d, 31); }), "pos == block.m_pre_move.m_value[d]");
        box.DiscardContentBlock();
    }
    // One axis set: the two-axis form overwrites both without a check.
    ResultBox half(page.m_root);
    half.SetPreMove(eRightDir, 4);
    half.SetPreMove(IntVec2{9, 11});
    EXPECT_EQ(StoredPreMove(half), (IntVec2{9, 11}));
}

// A decoration that draws a mark under and over the content.
class ResultTestDecoration : public iDrawableBox {
public:
    // The over handler comes before the under handler in the parameter list. Signalling a
    // different word on each lets the recorded marks tell them apart.
    void Draw(const PaddingX4& area, iContentHandler& over, iContentHandler& under) const override {
        ++m_draws;
        m_area = area;
        under.Signal(StringRef("under"));
        over.Signal(StringRef("over"));
    }
    // Draw is const, so the counters it updates have to be mutable.
    mutable int m_draws = 0;
    mutable PaddingX4 m_area;
};

TEST(ResultBoxLifecycle, PositionedChildrenReachTheOutputAtTheirOffsets) {
    TestPage page(1000, 1000);
    {
        ResultBox a(page.m_root);
        a.Block().Signal(StringRef("a"));
        a.SetPreMove(IntVec2{100, 200});
        // The post-move cancels the pre-move and returns the pen to the origin, which is why the
        // next child is recorded at 0,0 and not at 100,200.
        a.SetPostMove(eRightDir, -100);
        a.SetPostMove(eDownDir, -200);
        page.m_root.AcceptChild(a);
        EXPECT_FALSE(a.m_content.IsValid());  // released into the parent
    }
    {
        // Never positioned: finalising completes it with a zero pre-move.
        ResultBox b(page.m_root);
        b.Block().Signal(StringRef("b"));
        b.FinalizeContent();
        EXPECT_EQ(b.Block().m_state, ContentBlock::eComplete);
        EXPECT_EQ(StoredPreMove(b), (IntVec2{0, 0}));
        // Adds the content to the parent without going through AcceptChild, so the box is released
        // by hand on the next line.
        page.m_root.AddChildContent(b);
        b.ReleaseContent();
    }
    page.Finish();
    EXPECT_EQ(page.m_recorder.m_marks, (std::vector<std::string>{"a@100,200", "b@0,0"}));
}

TEST(ResultBoxLifecycle, AcceptingDependsOnThePreMoveAndOnWhatWasPlaced) {
    TestPage page(1000, 1000);
    {
        ResultBox open(page.m_root);
        open.SetPreMove(eDownDir, 10);  // x still unknown
        // AcceptChild takes no content while one axis of the pre-move is missing. The box keeps
        // its block and goes on filling the parent's waiting slot.
        page.m_root.AcceptChild(open);
        EXPECT_TRUE(open.IsValid());
        EXPECT_EQ(page.m_root.Block().m_child, open.m_content);  // the parent still waits on it
    }
    EXPECT_FALSE(page.m_root.Block().m_child.IsValid());  // the destructor discarded it
    {
        ResultBox nothing(page.m_root);
        nothing.m_flags = ResultBox::CouldNotPlace;
        nothing.SetPreMove();
        // The pre-move is complete here, so the child is dealt with at once: the box ends up
        // without its block.
        page.m_root.AcceptChild(nothing);
        EXPECT_FALSE(nothing.m_content.IsValid());
    }
    ResultTestDecoration decoration;
    {
        ResultBox drawn(page.m_root);
        drawn.Block().Signal(StringRef("kept"));
        // The flag does not suppress what is already in the block: "kept" is still expected among
        // the marks below.
        drawn.m_flags = ResultBox::NoContent;
        drawn.m_drawable = &decoration;
        drawn.SetBlockExtent(ResultExtent({0, 0, 40, 30}, {0, 0, 0, 0}));
        drawn.SetPreMove();
        page.m_root.AcceptChild(drawn);
        EXPECT_EQ(drawn.m_drawable, nullptr);  // painted once
    }
    page.Finish();
    EXPECT_EQ(decoration.m_draws, 1);
    EXPECT_EQ(decoration.m_area.m_right, 40);
    // The placed one's content, then what the decoration puts over it.
    const std::vector<std::string>& marks = page.m_recorder.m_marks;
    // One mark from the content and two from the decoration. Only the first and last are compared.
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks.front(), "kept@0,0");
    EXPECT_EQ(marks.back(), "over@0,0");
    EXPECT_EQ(page.m_recorder.m_areas, (std::vector<std::string>{"0,0 40x30"}));
}

TEST(ResultBoxLifecycle, OneWaitingChildAtATimeAndInertBoxes) {
    TestPage page(1000, 1000);
    ResultBox first(page.m_root);
    // Building a box on a parent claims the parent's waiting slot, so a second one fails in its
    // constructor while the first is pending.
    EXPECT_EQ(ResultAssertText([&] { ResultBox second(page.m_root); }), "!parent.Block().m_child.IsValid()");
    ResultBox loose(&page.m_stream);
    // This box gets its block straight from the stream, bypassing the constructor's check, so that
    // AttachChild is seen to enforce the same rule itself.
    loose.m_content = page.m_stream.NewBlock();
    EXPECT_EQ(ResultAssertText([&] { page.m_root.AttachChild(loose); }), "!Block().m_child.IsValid()");
    // Discarding frees the root's slot, which the box built on the same root further down depends
    // on.
    first.DiscardContentBlock();
    first.DiscardContentBlock();  // nothing left: nothing happens
    first.ReleaseContent();
    {
        ResultBox never;  // no store, no block
        never.DiscardPendingContent();
    }
    ResultBox released(page.m_root);
    released.FinalizeContent();
    released.ReleaseContent();
    EXPECT_FALSE(released.IsValid());
}

struct PositionCase {
    const char* what;
    UInt8 d;
    UInt8 align;
    UInt8 overflow;
    Int32 display_page;
    Int32 lead_width;
    Int32 child_height;
    Int32 stored;  // the pre-move on d's axis
};

// The page is 300 by 500 and the box 100 wide, so 300 - 100 = 200 is left over. Begin stores 0,
// middle 100 and end 200, or 180 after a lead width of 20. Inside acts as begin on odd pages and
// as end on even ones; outside on an odd page acts as end. A child 600 high does not fit in 500,
// so the overflow alignment, end, gives 500 - 600 = -100.
TEST(ResultBoxPositioning, AlignmentByDirection) {
    const PositionCase cases[] = {
        {"start", eRightDir, eAlignBegin, eAlignBegin, 1, 0, 50, 0},
        {"end", eRightDir, eAlignEnd, eAlignBegin, 1, 0, 50, 200},
        {"end less the lead width", eRightDir, eAlignEnd, eAlignBegin, 1, 20, 50, 180},
        {"centre of 100 in 300", eRightDir, eAlignMiddle, eAlignMiddle, 1, 0, 50, 100},
        {"inside, odd page", eRightDir, eAlignInside, eAlignBegin, 3, 0, 50, 0},
        {"inside, even page", eRightDir, eAlignInside, eAlignBegin, 4, 0, 50, 200},
        {"outside, odd page", eRightDir, eAlignOutside, eAlignBegin, 3, 0, 50, 200},
        {"none", eRightDir, eAlignNone, eAlignBegin, 1, 0, 50, 0},
        {"down, start", eDownDir, eAlignBegin, eAlignEnd, 1, 0, 50, 0},
        {"down, taller than the space: overflow alignment", eDownDir, eAlignBegin, eAlignEnd, 1, 0, 600, -100},
    };
    for (const PositionCase& c : cases) {
        // A new page for each row: the box stays the root's waiting child until it is destroyed,
        // and the page number is set per row. The box is declared after the page and so goes
        // first.
        TestPage page(300, 500);
        page.m_core.m_display_page_number = c.display_page;
        ResultBox box(page.m_root);
        box.SetBlockExtent(ResultExtent({0, 0, 100, c.child_height}, {0, 0, 0, 0}));
        box.m_aux_value = c.lead_width;
        BoxPositioning element;
        element.m_align[AxisOf(c.d)] = c.align;
        element.m_overflow[AxisOf(c.d)] = c.overflow;
        PositionBoxForDirection(element, c.d, page.m_context, box);
        const BlockMove& pre = box.Block().m_pre_move;
        const BlockMove& post = box.Block().m_post_move;
        EXPECT_EQ(AxisOf(c.d) == 0 ? pre.m_x : pre.m_y, c.stored) << c.what;
        EXPECT_EQ(AxisOf(c.d) == 0 ? post.m_x : post.m_y, -c.stored) << c.what;  // the pen comes back
        EXPECT_TRUE(AxisOf(c.d) == 0 ? post.m_has_x : post.m_has_y) << c.what;
    }
    TestPage page(300, 500);
    ResultBox box(page.m_root);
    BoxPositioning bad;
    // 7 matches no alignment that is handled. The asserted expression is a negated string literal,
    // which is always false, and its text is what comes back.
    bad.m_align[0] = 7;
    EXPECT_EQ(ResultAssertText([&] { PositionBoxForDirection(bad, eRightDir, page.m_context, box); }),
              "!\"unhandled case\"");
}

}  // namespace
}  // namespace kzr::Layout
