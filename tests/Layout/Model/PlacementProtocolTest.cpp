// The shared rules of placing children: collapsing margins, which
// alignments allow positioning afterwards, and the direction helpers.
#include "Layout/Model/PlacementProtocol.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/MutableElementGroup.h"

namespace kzr::Layout {
namespace {

struct ProtocolMarginCase {
    Int32 a, b, collapsed;
};

TEST(PlacementProtocolMargins, CollapseTakesTheSmallerOfSumAndLarger) {
    const ProtocolMarginCase cases[] = {
        {10, 20, 20},     // positive margins overlap
        {-5, 20, 15},     // a negative one pulls back
        {-5, -7, -12},    // two negative ones add
        {0, 0, 0},
        {INT_MAX, INT_MAX, INT_MAX},  // no wrap
        {INT_MIN, INT_MIN, INT_MIN},
        {INT_MIN, INT_MAX, -1},
    };
    for (const ProtocolMarginCase& c : cases) {
        EXPECT_EQ(CollapseMargins(c.a, c.b), c.collapsed) << c.a << " " << c.b;
        EXPECT_EQ(CollapseMargins(c.b, c.a), c.collapsed) << c.b << " " << c.a;
    }
}

TEST(PlacementProtocolAlignment, OnlyNextToIsPositionedAtOnce) {
    for (Int32 a : {eSeriesPlacementStart, eSeriesPlacementCentered, eSeriesPlacementBaseline, eSeriesPlacementEnd,
                    eSeriesPlacementNone})
        EXPECT_TRUE(CanPostPositionAlignment(a)) << a;
    EXPECT_FALSE(CanPostPositionAlignment(eSeriesPlacementNextTo));
    for (Int32 bad : {Int32(eSeriesAlignmentInvalid), 7, -1}) {
        try {
            CanPostPositionAlignment(bad);
            ADD_FAILURE() << bad;
        } catch (const LayoutAssertException& e) {
            EXPECT_EQ(std::string(e.GetConditionalExpression()), "(m_align[d] == eSeriesPlacementNextTo)");
        }
    }
}

TEST(PlacementProtocolAlignment, DirectionsAxesAndMasks) {
    EXPECT_EQ(AxisOf(eLeftDir), 0);
    EXPECT_EQ(AxisOf(eDownDir), 1);
    EXPECT_EQ(OppositeOf(eLeftDir), eRightDir);
    EXPECT_EQ(OppositeOf(eDownDir), eUpDir);
    // A paragraph's working copy is a working element; a null element is not.
    EXPECT_TRUE(HasTypeBits(TypeId::kMutableParagraph, TypeId::kMutableElement));
    EXPECT_TRUE(HasTypeBits(TypeId::kMutableTextRun, TypeId::kMutableElement));
    EXPECT_FALSE(HasTypeBits(TypeId::kMutableParagraph, TypeId::kMutableBox));
}

}  // namespace
}  // namespace kzr::Layout
