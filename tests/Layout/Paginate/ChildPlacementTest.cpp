// The steps containers share around their children: the fit check with its
// 1 % tolerance and forced axes, and which axes a box resizes afterwards.
#include "Layout/Paginate/ChildPlacement.h"

#include <gtest/gtest.h>

#include "Layout/Model/iPostSizer.h"
#include "Layout/Paginate/PlacementFixture.h"

namespace kzr::Layout {
namespace {

using placement_test::SizedLeaf;
using placement_test::TestPage;

// Checks two steps that containers share: CheckFit, run over a table of page heights, flags and
// modes, and the later resize, run through BoxNeedsPostResize and PostResizeBox. Each row of the
// fit table builds its own page, element and ResultBox, so no flag or shortfall carries over to
// the next row. The resize test keeps one page and one recording sizer, and therefore clears the
// recorded calls between its two halves.
struct FitCase {
    const char* what;
    Int32 available_height;
    UInt32 vertical_flags;
    UInt32 mode;
    bool fits;
    bool oversize;
    Int32 shortfall;
};

// A shape 1000 high with margins of 100 above and below (1200 in all).
TEST(ChildPlacementFit, ShortfallsUnderOnePercentOrOnForcedAxesAreTolerated) {
    // The shape needs 1200. At 1194 it is short by 6 and still placed, marked oversize; at 1188 it
    // is short by 12, exactly 1 %, and refused, so the limit itself is outside the tolerance. The
    // forced rows lack 200 and are placed as oversize, while the width-only row lacks the same 200
    // without being marked, because its height is not looked at.
    const FitCase cases[] = {
        {"room to spare", 1300, 0, kFitBothAxes, true, false, 0},
        {"short by 0.5 %", 1194, 0, kFitBothAxes, true, true, 0},
        {"short by 1 %", 1188, 0, kFitBothAxes, false, false, 12},
        {"forced first", 1000, PaginationContext::eForceFirst, kFitBothAxes, true, true, 0},
        {"forced placement", 1000, 0x1, kFitBothAxes, true, true, 0},
        {"only the width checked", 1000, 0, kFitRight, true, false, 0},
    };
    for (const FitCase& c : cases) {
        TestPage page(300, c.available_height);
        // Index 1 holds the flags of the vertical axis; the horizontal ones at index 0 stay as the
        // page sets them.
        page.m_context.m_flags[1] = c.vertical_flags;
        SizedLeaf element(page.m_context, nullptr, "x", 10, 1000);
        BoxExtent shape;
        shape.m_extent[eRightDir] = 10;
        shape.m_extent[eDownDir] = 1000;
        shape.m_margin[eUpDir] = shape.m_margin[eDownDir] = 100;
        ResultBox box(page.m_root);
        EXPECT_EQ(CheckFit(element, shape, page.m_context, c.mode, box), c.fits) << c.what;
        EXPECT_EQ(box.Has(ResultBox::PlacedOversize), c.oversize) << c.what;
        if (!c.fits) {
            EXPECT_EQ(box.m_flags, UInt32(ResultBox::CouldNotPlace)) << c.what;
            // Only the height can fall short here, since a width of 10 fits easily into 300.
            EXPECT_EQ(box.m_shortfall, (IntVec2{0, c.shortfall})) << c.what;
            EXPECT_EQ(box.m_placed, &element) << c.what;
            EXPECT_EQ(box.m_next, &element) << c.what;
        } else {
            EXPECT_EQ(box.BlockExtent(), shape) << c.what;  // the block takes the shape
        }
    }
    // Containers without a shape of their own always fit.
    TestPage page(0, 0);
    SizedLeaf element(page.m_context, nullptr, "x", 10, 10);
    ResultBox box(page.m_root);
    // The element was made 10 by 10 and the page has no room, yet it fits: the empty extent passed
    // in decides.
    EXPECT_TRUE(CheckFit(element, BoxExtent{}, page.m_context, kFitBothAxes, box));
}

class ChildPlacementSizer : public iPostSizer {
public:
    void PostResizeNode(UInt8 direction, PaginationContext&, ResultBox&) override { m_calls.push_back(direction); }
    std::vector<UInt8> m_calls;
};

TEST(ChildPlacementResize, ModesAboveFourResizeUnlessTheirAxisIsPositionedLater) {
    // Modes 5, 7 and 9 wait when the axis is positioned later; 6 and 8 do not.
    const UInt8 later_skips[] = {5, 7, 9};
    for (UInt8 mode : later_skips) {
        EXPECT_TRUE(BoxNeedsPostResize(mode, 0)) << int(mode);
        EXPECT_FALSE(BoxNeedsPostResize(mode, 0x10)) << int(mode);
    }
    for (UInt8 mode : {UInt8(6), UInt8(8)}) EXPECT_TRUE(BoxNeedsPostResize(mode, 0x10)) << int(mode);
    for (UInt8 mode : {UInt8(1), UInt8(2), UInt8(3), UInt8(4)}) EXPECT_FALSE(BoxNeedsPostResize(mode, 0)) << int(mode);

    TestPage page(300, 300);
    ChildPlacementSizer sizer;
    // One mode for each axis, horizontal at index 0 and vertical at index 1.
    const UInt8 both[2] = {6, 8};
    PostResizeBox(sizer, both, page.m_context, page.m_root);
    EXPECT_EQ(sizer.m_calls, (std::vector<UInt8>{eRightDir, eDownDir}));  // horizontal first
    sizer.m_calls.clear();
    // With the horizontal axis positioned later, mode 5 waits and only the vertical call is
    // recorded.
    page.m_context.m_flags[0] = 0x10;
    const UInt8 vertical_only[2] = {5, 6};
    PostResizeBox(sizer, vertical_only, page.m_context, page.m_root);
    EXPECT_EQ(sizer.m_calls, (std::vector<UInt8>{eDownDir}));
}

}  // namespace
}  // namespace kzr::Layout
