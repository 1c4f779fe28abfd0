// Working paragraphs: made from the pools after their predecessor, sharing
// what follows the source, cloned with their line builder (and refused
// without one, the slot given back), structure properties and chain tests.
#include "Layout/Model/MutableParagraph.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "Common/Exception.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/Group.h"
#include "Layout/Paginate/ObjectPools.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PoolSet.h"
#include "Layout/Paginate/SimpleFlowDocument.h"

namespace kzr::Layout {
namespace {

// A line-builder stand-in: a working element whose marks the test can see.
class ParagraphTestLine : public iMutableElement {
public:
    ParagraphTestLine(PaginationContext& context, iConstElement* prev, bool marker = false)
        : iMutableElement(nullptr, context, prev), m_marker(marker) {}
    iConstElement* FirstChild() override { return nullptr; }
    iMutableElement* Clone(PaginationContext& context, iMutableElement* prev) override {
        m_copies.push_back(std::make_unique<ParagraphTestLine>(context, prev, m_marker));
        return m_copies.back().get();
    }
    ResultBox& PlaceContent(PaginationContext&, ResultBox& result) override { return result; }
    bool IsMarker() const override { return m_marker; }
    bool IsPageBreak() const override { return m_page_break; }

    bool m_marker;
    bool m_page_break = false;
    std::vector<std::unique_ptr<ParagraphTestLine>> m_copies;
};

class MutableParagraphTest : public ::testing::Test {
protected:
    MutableParagraphTest() { m_core.m_pools = &m_pools; }

    SimpleFlowDocument m_document;
    PoolManagerSet m_pools;
    PaginationContextCore m_core;
    PaginationContext m_context{m_core};
};

TEST_F(MutableParagraphTest, WorkingCopiesComeFromThePools) {
    SimpleGroup& root = m_document.RootNode();
    SimpleParagraph* first = root.AddChild<SimpleParagraph>(ChildPosition::End());
    SimpleParagraph* second = root.AddChild<SimpleParagraph>(ChildPosition::End());
    first->AddStructureProps().m_alias = "P";

    iMutableElement* copy = first->AsMutable(nullptr, m_context);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetTypeId(), TypeId::kMutableParagraph);
    EXPECT_EQ(static_cast<MutableParagraph*>(copy)->GetSource(), first);
    // The source's next sibling stays shared; making it mutable links it.
    EXPECT_EQ(copy->NextElement(), static_cast<iConstElement*>(second));
    iMutableElement* next = copy->MutableNext(m_context);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->ConstPrev(), copy);
    EXPECT_EQ(m_pools.LiveCount(), 2u);
    // The second one's structure properties differ from the first one's.
    EXPECT_TRUE(static_cast<MutableParagraph*>(copy)->SameStructureProps(next));
    EXPECT_FALSE(static_cast<MutableParagraph*>(next)->StructureProps().size() ==
                 static_cast<MutableParagraph*>(copy)->StructureProps().size());

    // Without pools there is no working copy.
    PaginationContextCore bare;
    PaginationContext bare_context(bare);
    EXPECT_EQ(first->AsMutable(nullptr, bare_context), nullptr);
}

TEST_F(MutableParagraphTest, ClonesNeedTheirLineBuilder) {
    SimpleParagraph* source = m_document.RootNode().AddChild<SimpleParagraph>(ChildPosition::End());
    auto* working = static_cast<MutableParagraph*>(source->AsMutable(nullptr, m_context));
    ASSERT_NE(working, nullptr);
    const UInt64 live = m_pools.LiveCount();
    try {
        working->Clone(m_context, nullptr);
        FAIL() << "no exception";
    } catch (const LayoutAssertException& e) {
        EXPECT_EQ(std::string(e.GetConditionalExpression()), "(m_line_builder)");
    }
    // The refused clone gave its slot back.
    EXPECT_EQ(m_pools.LiveCount(), live);

    ParagraphTestLine line1(m_context, nullptr);
    ParagraphTestLine line2(m_context, &line1);
    working->SetLineBuilder(&line1);
    iMutableElement* clone = working->Clone(m_context, nullptr);
    ASSERT_NE(clone, nullptr);
    auto* copy = static_cast<MutableParagraph*>(clone);
    ASSERT_NE(copy->GetLineBuilder(), nullptr);
    EXPECT_NE(copy->GetLineBuilder(), &line1);
    EXPECT_NE(copy->GetLineBuilder()->NextElement(), nullptr);
    EXPECT_EQ(copy->GetSource(), source);

    working->KeepChildrenAlive();
    EXPECT_TRUE(line1.IsMarkedAlive());
    EXPECT_TRUE(line2.IsMarkedAlive());
    working->SetLineBuilder(nullptr);
    copy->SetLineBuilder(nullptr);
    EXPECT_THROW(copy->PlaceContent(m_context, *reinterpret_cast<ResultBox*>(&line1)), LayoutException);
}

TEST_F(MutableParagraphTest, ChainsOfMarkersAndBreaks) {
    ParagraphTestLine a(m_context, nullptr, true);
    ParagraphTestLine b(m_context, &a, true);
    EXPECT_TRUE(AllElementsAreMarkers(&a));
    EXPECT_TRUE(AllElementsAreMarkers(nullptr));
    EXPECT_FALSE(ChainStartsWithBreak(&a));
    b.m_page_break = true;
    EXPECT_TRUE(ChainStartsWithBreak(&a));
    ParagraphTestLine c(m_context, nullptr, false);
    ParagraphTestLine d(m_context, &c, true);
    d.m_page_break = true;
    // The walk stops at the first element that is not a marker.
    EXPECT_FALSE(ChainStartsWithBreak(&c));
    EXPECT_FALSE(AllElementsAreMarkers(&c));
}

TEST(ParagraphDirections, PositionsCountFromTheStartingEdges) {
    struct DirectionCase {
        UInt8 first, second;
        PaddingX4 sides;
        Int32 tx, ty;
    };
    // Sides 10, 20, 90, 180: a placement area 100 wide and 200 high.
    const DirectionCase cases[] = {
        {2, 3, PaddingX4(0, 0, 100, 200), -10, -20},
        {0, 3, PaddingX4(100, 0, 0, 200), 90, -20},   // right-to-left: from the right edge
        {3, 0, PaddingX4(100, 0, 0, 200), 90, -20},   // the axis decides, not the order
        {2, 1, PaddingX4(0, 200, 100, 0), -10, 180},  // upward: from the bottom
        {7, 9, PaddingX4(0, 0, 100, 200), -10, -20},  // no direction: right and down
    };
    for (const DirectionCase& c : cases) {
        PaddingX4 sides(10, 20, 90, 180);
        Int32 totals[2] = {0, 0};
        ApplyParagraphDirections(sides, totals, c.first, c.second);
        EXPECT_EQ(sides, c.sides) << int(c.first) << " " << int(c.second);
        EXPECT_EQ(totals[0], c.tx);
        EXPECT_EQ(totals[1], c.ty);
    }
    PaddingX4 huge(INT_MIN, 0, INT_MIN, 0);
    Int32 totals[2] = {INT_MAX, 0};
    ApplyParagraphDirections(huge, totals, 0, 3);
    EXPECT_EQ(totals[0], INT_MAX);
}

struct ParagraphSlantCase {
    Int32 angle;
    Int32 lengthening, first_shift, second_shift;
};

TEST(ParagraphLineSlant, AnglesLengthenAndShiftTheLine) {
    // g = 10000, m = 1000 above, u = 500 below; cos 30 = 0.8660254,
    // tan 60 = 1.7320508, tan 30 = 0.5773503.
    const ParagraphSlantCase cases[] = {
        {0, 0, 0, 0},
        {30, 1547, 577, 289},
        {-30, 1547, 577, 289},
        {60, 10000, 1732, 866},
        {45, 4142, 1000, 500},
    };
    for (const ParagraphSlantCase& c : cases) {
        const LineSlant slant = ComputeLineSlant(c.angle, 10000, 1000, 500);
        EXPECT_EQ(slant.m_lengthening, c.lengthening) << c.angle;
        EXPECT_EQ(slant.m_first_shift, c.first_shift) << c.angle;
        EXPECT_EQ(slant.m_second_shift, c.second_shift) << c.angle;
    }
    EXPECT_NEAR(ComputeLineSlant(-30, 10000, 0, 0).m_phi, -0.5235987756, 1e-9);
    // An unbounded line is not lengthened.
    EXPECT_EQ(ComputeLineSlant(30, INT_MAX, 0, 0).m_lengthening, 0);
}

TEST(ParagraphLineSlant, UprightLinesStayWithin32Bits) {
    // At -90 degrees the tangent is exactly 0 and at 90 the cosine nearly
    // so: the quotients saturate instead of overflowing the conversion.
    const LineSlant down = ComputeLineSlant(-90, 10000, 1000, -500);
    EXPECT_EQ(down.m_first_shift, INT_MAX);
    EXPECT_EQ(down.m_second_shift, INT_MIN);
    EXPECT_EQ(ComputeLineSlant(90, 10000, 0, 0).m_lengthening, INT_MAX);
    EXPECT_EQ(ComputeLineSlant(90, -10000, 0, 0).m_lengthening, INT_MIN);
    for (Int32 angle = -128; angle <= 127; ++angle) {
        const LineSlant slant = ComputeLineSlant(angle, INT_MAX - 1, INT_MAX, INT_MIN);
        EXPECT_GE(slant.m_phi, -3.1415926536) << angle;
        EXPECT_LT(slant.m_phi, 3.1415926536) << angle;
    }
}

}  // namespace
}  // namespace kzr::Layout
