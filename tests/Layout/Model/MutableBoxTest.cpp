// Working boxes and floating boxes: the settings they take from their node
// and the floating box's layer, range and page rules.
#include "Layout/Model/MutableBox.h"

#include <gtest/gtest.h>

#include <climits>

#include "Layout/Model/ContentNodeFixture.h"
#include "Layout/Model/SimpleBox.h"
#include "Layout/Model/SimpleFloatingBox.h"
#include "Layout/Model/SimpleImage.h"
#include "Layout/Model/WorkingElements.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Common/JsonSerializer.h"

namespace kzr::Layout {
namespace {

using NodeFixture::TestNode;
using NodeFixture::TestProvider;

// The placed kinds come with pagination; these stand in for them.
class MutableBoxTestBox : public MutableBox {
public:
    using MutableBox::MutableBox;
    iConstElement* FirstChild() override { return nullptr; }
    iMutableElement* Clone(PaginationContext&, iMutableElement*) override { return nullptr; }
    ResultBox& PlaceContent(PaginationContext&, ResultBox& result) override { return result; }
    void PostResizeNode(UInt8, PaginationContext&, ResultBox&) override {}
};

class MutableBoxTestFloat : public MutableFloatingBox {
public:
    using MutableFloatingBox::MutableFloatingBox;
    iConstElement* FirstChild() override { return ContainedElement(); }
    iMutableElement* Clone(PaginationContext&, iMutableElement*) override { return nullptr; }
    ResultBox& PlaceContent(PaginationContext&, ResultBox& result) override { return result; }
};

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
    box->GetSizeContainer()->m_left = -4000;
    box->SetHorizontalScalability(5);
    box->SetVerticalGravity(6);
    box->SetVerticalScalability(2);  // free space goes by gravity
    MutableBoxTestBox working(nullptr, context);
    working.TakeSettingsFrom(*box);
    EXPECT_EQ(working.GetWidth(), 100);
    EXPECT_EQ(working.Settings().horizontal_scalability, 5);
    EXPECT_EQ(working.GetVerticalGravity(), 6);
    EXPECT_EQ(working.DistributeFreeSpace({0, -7}).m_up, -3);

}

TEST_F(MutableBoxTest, WorkingFloatingBoxFromItsNode) {
    SimpleFloatingBox* node = root->AddChild<SimpleFloatingBox>(ChildPosition::End());
    node->SetIsBehindText(true);
    node->SetHorizontalRange(ePageAreaLastElement);
    PolygonPoint points[] = {{0, 0}, {5, 5}};
    node->SetBoundingPolygonVertices({points, 2});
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
    node->SetBoundingPolygonVertices({points, 1});
    EXPECT_EQ(working.Polygon().GetVertices().count, 2u);  // its own copy

    MutableBoxTestFloat copy(nullptr, context);
    copy.TakeSettingsFrom(working);
    EXPECT_EQ(copy.Layer(), 1);
    EXPECT_EQ(copy.GetFloatId(), working.GetFloatId());
    EXPECT_EQ(copy.ContainedElement(), &content);
    node->SetSpaceFillingMode(2);
    MutableBoxTestFloat other(nullptr, context);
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
    EXPECT_EQ(json.GetJsonText().ToString(), R"({"36":0,"37":0,"8":"a.png","7":8})");
}

struct LeafFillCase {
    Int32 length, advance, minimum;
    Int32 copies, start;
};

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

}  // namespace
}  // namespace kzr::Layout
