// The shared rules of placing children: which alignments allow
// positioning afterwards, the nesting guard and skipped elements.
#include "Layout/Model/PlacementProtocol.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/MutableElementGroup.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/ResultBox.h"

namespace kzr::Layout {
namespace {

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

TEST(PlacementProtocolAlignment, WorkingKindsShareTheElementBits) {
    // A paragraph's working copy is a working element; a null element is not.
    EXPECT_TRUE(HasTypeBits(TypeId::kMutableParagraph, TypeId::kMutableElement));
    EXPECT_TRUE(HasTypeBits(TypeId::kMutableTextRun, TypeId::kMutableElement));
    EXPECT_FALSE(HasTypeBits(TypeId::kMutableParagraph, TypeId::kMutableBox));
}

TEST(PlacementProtocolGuard, DeepOrAbortedContextsPlaceNothing) {
    PaginationContextCore core;
    PaginationContext context(core);
    const std::pair<Int32, bool> depths[] = {{0, true}, {256, true}, {257, false}, {1 << 30, false}, {-1, false}};
    for (const auto& d : depths) {
        context.m_depth = d.first;
        EXPECT_EQ(NodeMayPlaceChildren(context), d.second) << d.first;
    }
    context.m_depth = 3;
    context.m_flags[0] = ePlacementAborted;
    EXPECT_FALSE(NodeMayPlaceChildren(context));
    context.m_flags[0] = 0;
    context.m_flags[1] = ePlacementAborted;  // only the horizontal word aborts
    EXPECT_TRUE(NodeMayPlaceChildren(context));
}

// A leaf that records whether it was asked to place itself.
class ProtocolLeaf : public iMutableElement {
public:
    ProtocolLeaf(PaginationContext& context, iConstElement* prev) : iMutableElement(nullptr, context, prev) {}
    iConstElement* FirstChild() override { return nullptr; }
    iMutableElement* Clone(PaginationContext&, iMutableElement*) override { return nullptr; }
    ResultBox& PlaceContent(PaginationContext&, ResultBox& result) override {
        ++m_placed;
        result.m_flags = PlacedLine;
        return result;
    }
    int m_placed = 0;
};

TEST(PlacementProtocolSkip, SkippedElementsAreConsumedWithoutSize) {
    PaginationContextCore core;
    PaginationContext context(core);
    ProtocolLeaf first(context, nullptr);
    ProtocolLeaf second(context, &first);
    ResultBox placed;
    EXPECT_EQ(&PlaceOrSkip(first, context, placed), &placed);
    EXPECT_EQ(first.m_placed, 1);
    EXPECT_EQ(placed.m_flags, UInt32(PlacedLine));

    core.m_skip_all = true;
    ResultBox skipped;
    skipped.m_flags = CouldNotPlace | HasWrappedText;
    PlaceOrSkip(first, context, skipped);
    EXPECT_EQ(first.m_placed, 1);
    EXPECT_EQ(skipped.m_flags, UInt32(ZeroSizeContent));
    EXPECT_EQ(skipped.m_placed, &first);
    EXPECT_EQ(skipped.m_next, &second);
}

}  // namespace
}  // namespace kzr::Layout
