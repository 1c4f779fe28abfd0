#include "Layout/Paginate/ResultBox.h"

#include <gtest/gtest.h>

#include <string>

#include "Common/Exception.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Stream/PromiseStream.h"

namespace kzr::Layout {
namespace {

BoxExtent ResultExtent(std::initializer_list<Int32> extent, std::initializer_list<Int32> margin) {
    BoxExtent b;
    std::copy(extent.begin(), extent.end(), b.m_extent);
    std::copy(margin.begin(), margin.end(), b.m_margin);
    return b;
}

template <class F>
std::string ResultAssertText(F&& f) {
    try {
        f();
    } catch (const LayoutAssertException& e) {
        return e.GetMessage();
    }
    return "no exception";
}

struct ResultBoxFixture {
    NullContentStream m_down;
    PromiseStream m_stream{&m_down, nullptr};

    // A box owning a fresh block of the given extent.
    void Give(ResultBox& box, const BoxExtent& extent) {
        box.m_stream = &m_stream;
        box.m_content = m_stream.NewBlock();
        box.SetBlockExtent(extent);
    }
};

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
    const BoxExtent o = ResultExtent({0, 0, 120, 100}, {0, 6, 0, 2});
    t.MergeAxisExtent(eDownDir, o);
    EXPECT_EQ(40 + 8 + 100, t.m_extent[eDownDir]);
    EXPECT_EQ(2, t.m_margin[eDownDir]);
    EXPECT_EQ(120, t.m_extent[eRightDir]);  // across: the union
}

TEST(ResultBoxExtent, AxisAlignOffsetMayGoNegative) {
    const BoxExtent container = ResultExtent({0, 0, 100, 50}, {5, 0, 5, 0});
    EXPECT_EQ(100 - 8 - 5 - 40, container.AxisAlignOffset(eRightDir, ResultExtent({0, 0, 40, 10}, {8, 0, 2, 0})));
    EXPECT_EQ(-30, container.AxisAlignOffset(eRightDir, ResultExtent({0, 0, 120, 10}, {0, 0, 0, 0})));
}

TEST(ResultBoxExtent, FromAlignedSizeByCode) {
    struct Case {
        UInt8 code;
        Int32 w;
        Int32 left, right;
    };
    const Case cases[] = {{1, 7, 7, 0}, {2, 7, 3, 4}, {6, -7, -3, -4}, {0, -7, 0, 7}, {9, 7, 0, 7}};
    for (const Case& c : cases) {
        BoxExtent::ElementGeometry g;
        g.m_align[0] = c.code;
        g.m_margin[eLeftDir] = 1;
        const BoxExtent e = BoxExtent::FromAlignedSize(g, {c.w, 0});
        EXPECT_EQ(c.left - 1, e.m_extent[eLeftDir]) << int(c.code);
        EXPECT_EQ(c.right, e.m_extent[eRightDir]) << int(c.code);
        EXPECT_EQ(0, e.m_margin[eLeftDir]);
    }
}

TEST(ResultBoxExtent, ForBoxUsesFixedExtentsExceptForSizeFollowingCodes) {
    BoxExtent::ElementGeometry g;
    g.m_fixed[eLeftDir] = 11;
    g.m_fixed[eRightDir] = 22;
    g.m_margin[eLeftDir] = 4;
    g.m_margin[eRightDir] = 6;
    const Int32 given[4] = {10, 0, -2, 0};
    for (UInt8 code = 0; code < 10; ++code) {
        g.m_scale[0] = code;
        const BoxExtent e = BoxExtent::ForBox(g, {100, 0}, given);
        const bool follows = code == 0 || code == 6 || code == 7;
        // Inner width: 100 - collapsed(4, 10) - collapsed(6, -2) = 100 - 10 - 4.
        EXPECT_EQ(follows ? 86 : 22, e.m_extent[eRightDir]) << int(code);
        EXPECT_EQ(follows ? 0 : 11, e.m_extent[eLeftDir]) << int(code);
        EXPECT_EQ(4, e.m_margin[eLeftDir]);
    }
}

TEST(ResultBoxPlacement, SetCannotPlaceNeedsAShortfallAndLeavesOnlyItsFlag) {
    ResultBoxFixture f;
    ResultBox box;
    f.Give(box, ResultExtent({1, 2, 3, 4}, {5, 6, 7, 8}));
    box.m_flags = ResultBox::PlacedLine | ResultBox::OverStack;
    for (IntVec2 bad : {IntVec2{0, 0}, IntVec2{-1, 0}, IntVec2{0, -5}})
        EXPECT_EQ("(shortfall[eRightDir] > 0 || shortfall[eDownDir] > 0)",
                  ResultAssertText([&] { box.SetCannotPlace(bad); }));
    EXPECT_EQ(ResultBox::PlacedLine | ResultBox::OverStack, box.m_flags);  // unchanged on failure
    box.SetCannotPlace({5, 0});
    EXPECT_EQ(UInt32{ResultBox::CouldNotPlace}, box.m_flags);
    EXPECT_EQ((IntVec2{5, 0}), box.m_shortfall);
    EXPECT_EQ(BoxExtent{}, box.BlockExtent());
}

TEST(ResultBoxPlacement, MovesHandTheBlockOverOnce) {
    ResultBoxFixture f;
    ResultBox source;
    f.Give(source, ResultExtent({0, 0, 10, 10}, {0, 0, 0, 0}));
    source.m_flags = ResultBox::HasWrappedText;
    source.m_aux[3] = 9;
    source.m_shortfall = {3, 3};

    ResultBox moved;
    moved.m_aux[3] = 4;
    moved.MoveFrom(source);
    EXPECT_EQ(UInt32{ResultBox::HasWrappedText}, moved.m_flags);
    EXPECT_EQ(0, moved.m_aux[3]);  // the moving construction starts cleared
    EXPECT_EQ((IntVec2{0, 0}), moved.m_shortfall);
    EXPECT_EQ("m_content.IsValid()", ResultAssertText([&] { source.Block(); }));
    EXPECT_FALSE(source.IsValid());
    EXPECT_TRUE(moved.IsValid());

    ResultBox assigned;
    assigned.m_shortfall = {7, 0};
    assigned = std::move(moved);
    EXPECT_EQ(0, assigned.m_aux[3]);
    EXPECT_EQ((IntVec2{7, 0}), assigned.m_shortfall);  // assignment keeps its own shortfall
    EXPECT_EQ(10, assigned.BlockExtent().m_extent[eRightDir]);
    EXPECT_EQ("m_content.IsValid()", ResultAssertText([&] { moved.Block(); }));
}

TEST(ResultBoxPlacement, InitBaseRefusesABoxWithABlockOrWithoutAStore) {
    ResultBoxFixture f;
    ResultBox bare;
    EXPECT_EQ("m_stream", ResultAssertText([&] { bare.InitBase(); }));
    ResultBox owning;
    f.Give(owning, BoxExtent{});
    EXPECT_EQ("!m_content.IsValid()", ResultAssertText([&] { owning.InitBase(); }));
    ResultBox fresh(&f.m_stream);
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
    f.Give(box, BoxExtent{});
    EXPECT_EQ("m_second_pass_acceptor[d] != 0", ResultAssertText([&] { box.DoPostResize(eDownDir, context); }));
}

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
        be.m_extent[c.axis + 2] = c.box_hi;
        ce.m_extent[c.axis + 2] = c.child_size;
        f.Give(box, be);
        f.Give(child, ce);
        box.m_flags = ResultBox::ZeroSizeContent;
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

TEST(ResultBoxPlacement, GrowToChildCoversTheChildsFullSize) {
    ResultBoxFixture f;
    ResultBox box, child;
    f.Give(box, ResultExtent({0, 0, 10, 100}, {0, 0, 0, 0}));
    f.Give(child, ResultExtent({5, 5, 20, 20}, {1, 2, 3, 4}));
    box.GrowToChild(child);
    EXPECT_EQ(29, box.BlockExtent().m_extent[eRightDir]);
    EXPECT_EQ(100, box.BlockExtent().m_extent[eDownDir]);
}

}  // namespace
}  // namespace kzr::Layout
