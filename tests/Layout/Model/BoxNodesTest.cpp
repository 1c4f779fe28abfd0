// Boxes, floating boxes, groups, references and content streams as nodes:
// their settings by property id, the written form, copies and clones, and
// the chains of content streams.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "Common/JsonSerializer.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/ContentNodeFixture.h"
#include "Layout/Model/FixedContent.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/IndirectContentStream.h"
#include "Layout/Model/Reference.h"
#include "Layout/Model/SimpleBox.h"
#include "Layout/Model/SimpleFloatingBox.h"
#include "Layout/Model/SimpleTransformation.h"
#include "Layout/Style/GradientFill.h"
#include "Layout/Style/SimpleBoxBorder.h"

namespace kzr::Layout {
namespace {

using NodeFixture::TestLeaf;
using NodeFixture::TestNode;
using NodeFixture::TestProvider;

// A leaf that lines up with text.
class BoxNodesInlineLeaf : public TestLeaf {
public:
    using TestLeaf::TestLeaf;
    // A reference answers this question from its first child, so its test needs a leaf that says
    // yes beside the plain one.
    bool IsInline() const override { return true; }
};

// Two elements can be compared through this text, but it covers just what WriteProperties emits.
// Settings that an element writes elsewhere, such as those of a floating box, have to be checked
// separately.
std::string BoxNodeJson(const iConstElement& element, UInt32 flags = 0) {
    JsonSerializer json(false, false, true);
    InliningTreeSerializer tree(json);
    element.WriteProperties(tree, flags);
    return json.GetJsonText().ToString();
}

// Each test builds its nodes under one root whose memory comes from the test's own provider. That
// lets the tear-down count the blocks, so every test here also checks for leaks and double frees,
// even one that stopped early at a failed ASSERT.
class BoxNodesTest : public ::testing::Test {
protected:
    void SetUp() override { root = NewRootNode<TestNode>(provider); }
    void TearDown() override {
        // The tree has to go before the counts are read, since its nodes still hold blocks until
        // then.
        DestroyRootNode(root);
        EXPECT_EQ(provider.m_allocator.Live(), 0u) << "blocks left behind";
        EXPECT_EQ(provider.m_allocator.BadFrees(), 0u) << "blocks freed twice";
    }

    TestProvider provider;
    // A plain pointer: the tear-down destroys the root and the nodes under it, so tests must not
    // free the nodes they add.
    TestNode* root = nullptr;
};

TEST_F(BoxNodesTest, BoxSizesInPointsAndLayoutUnits) {
    SimpleBox* box = root->AddChild<SimpleBox>(ChildPosition::End());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->GetWidth(), 0);
    box->SetWidth(10);
    // One point is 40 layout units, so 10 points are stored as 400. Width goes into the right side
    // and height into the up side.
    EXPECT_EQ(box->Size().m_right, 400);
    EXPECT_EQ(box->GetWidth(), 10);
    // Writing the sides directly gives a box that extends to the left of its origin: 4000 units
    // wide, so 100 points.
    box->GetSizeContainer()->m_left = -4000;
    box->GetSizeContainer()->m_right = 0;
    EXPECT_EQ(box->GetWidth(), 100);  // absolute value
    box->SetHeight(2.5);
    EXPECT_EQ(box->Size().m_up, 100);
    box->SetSize(eDownDir, 0.0125);  // half a unit: ties to even
    EXPECT_EQ(box->Size().m_down, 0);
    // 1e30 points is far beyond an Int32; the conversion must clamp before the cast, because
    // casting such a double is undefined in C++.
    box->SetInnerPadding(eLeftDir, 1e30);  // saturates
    EXPECT_EQ(box->InnerPadding().m_left, INT_MAX);
}

TEST_F(BoxNodesTest, BoxPropertiesAndTheirWrittenForm) {
    SimpleBox* box = root->AddChild<SimpleBox>(ChildPosition::End());
    EXPECT_EQ(BoxNodeJson(*box), "{}");  // a default box writes none of its own
    // The colour equals 0xFF0000FF, which is above INT_MAX, so it has to be read as an unsigned
    // number to keep its top byte.
    const double seven = 7.9, colour = 4278190335.0;
    const bool yes = true;
    struct Case {
        UInt16 id;
        PropertyValue value;
        UInt8 (SimpleBox::*get)() const;
        // Numbers lose their fraction, 7.9 becoming 7. A bool or a string is accepted as well, but
        // stores 0: even the string "2" is not parsed.
        UInt8 expected;
    } cases[] = {
        {Prop::HorizontalJustification, PropertyValue::Number(seven), &SimpleBox::GetHorizontalJustification, 7},
        {Prop::VerticalJustification, PropertyValue::Bool(yes), &SimpleBox::GetVerticalJustification, 0},
        {Prop::HorizontalScalability, PropertyValue::Number(seven), &SimpleBox::GetHorizontalScalability, 7},
        {Prop::VerticalScalability, PropertyValue::Number(seven), &SimpleBox::GetVerticalScalability, 7},
        {Prop::HorizontalGravity, PropertyValue::String("2"), &SimpleBox::GetHorizontalGravity, 0},
        {Prop::VerticalGravity, PropertyValue::Number(seven), &SimpleBox::GetVerticalGravity, 7},
    };
    for (const Case& c : cases) {
        // The return value says that the id was recognised, not that the value had a fitting type,
        // so it is true for the bool and the string too.
        EXPECT_TRUE(box->SetProperty(c.id, c.value, 0)) << c.id;
        EXPECT_EQ((box->*c.get)(), c.expected) << c.id;
    }
    EXPECT_EQ(box->GetBorders(), nullptr);
    EXPECT_TRUE(box->SetProperty(Prop::Background, PropertyValue::Number(colour), 0));
    EXPECT_EQ(box->GetBackground(), 0xFF0000FFu);
    EXPECT_NE(box->GetBorders(), nullptr);  // made on demand
    ASSERT_TRUE(box->GetPropertyTarget(Prop::Size));
    const double left = 12.9;
    // Nested values arrive in layout units, not points: 12.9 is cut to 12 and not multiplied by
    // 40.
    box->GetPropertyTarget(Prop::Size)->SetProperty(Prop::Left, PropertyValue::Number(left), 0);
    EXPECT_EQ(box->Size().m_left, 12);
    EXPECT_EQ(box->GetPropertyTarget(Prop::InnerPadding), box->GetInnerPaddingContainer());
    // Unlike size and inner padding, neither of these has a nested object to offer on a box that
    // has not been given one.
    EXPECT_EQ(box->GetPropertyTarget(Prop::Transformation), nullptr);
    EXPECT_EQ(box->GetPropertyTarget(Prop::BackgroundGradient), nullptr);

    box->GetOrCreateTransformation()->Rotate(90);
    const std::string text = BoxNodeJson(*box);
    // The six values stand in the order of the cases above: 7, 0, 7, 7, 0, 7. The zeros are
    // written although an untouched box writes nothing, so setting a value to 0 is not the same as
    // leaving it alone.
    EXPECT_NE(text.find(R"("35":{"11":12},"74":7,"75":0,"76":7,"77":7,"78":0,"79":7,"17":4278190335)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(R"("80":{"HorizontalTransformationCenterAlignment":"AlignmentMiddle")"), std::string::npos)
        << text;
    // 80 removes the transformation whatever the value.
    EXPECT_TRUE(box->SetProperty(Prop::Transformation, PropertyValue::Bool(yes), 0));
    EXPECT_EQ(box->GetTransformation(), nullptr);
}

TEST_F(BoxNodesTest, BoxFlagsAndCopies) {
    SimpleBox* box = root->AddChild<SimpleBox>(ChildPosition::End());
    EXPECT_TRUE(box->HasBoxFlags(0));
    // The low half of the result holds the flags after the call and the high half those before it.
    // The box starts with none, so the high half is 0 here; the next call returns 0x50005.
    EXPECT_EQ(box->SetBoxFlags(0x5), 0x5u);
    EXPECT_EQ(box->SetBoxFlags(0x4), 0x5u | (0x5u << 16));  // nothing new
    EXPECT_FALSE(box->HasBoxFlags(0));
    EXPECT_TRUE(box->HasBoxFlags(0x4));
    // All the bits asked for must be set. The box holds 0x5, so 0x4 is found, but 0x6 fails for
    // want of 0x2. Asking for 0 is a special case that means no flags at all.
    EXPECT_FALSE(box->HasBoxFlags(0x6));
    box->ClearBoxFlags(0x1);
    EXPECT_TRUE(box->HasBoxFlags(0x4));

    // A plain source leaves the target's transformation and borders alone.
    SimpleBox* target = root->AddChild<SimpleBox>(ChildPosition::End());
    target->SetBackground(0xFF00FF00u);
    target->GetOrCreateTransformation()->Scale(2, 2);
    SimpleBox* plain = root->AddChild<SimpleBox>(ChildPosition::End());
    plain->SetWidth(3);
    plain->SetInnerPadding(eUpDir, 1.5);
    plain->SetVerticalGravity(9);
    // Copying merges: plain settings are overwritten, while a background or transformation that
    // the source lacks does not erase the target's.
    target->CopyProperties(*plain);
    EXPECT_EQ(target->GetWidth(), 3);
    EXPECT_EQ(target->InnerPadding().m_up, 60);
    EXPECT_EQ(target->GetVerticalGravity(), 9);
    EXPECT_EQ(target->GetBackground(), 0xFF00FF00u);
    ASSERT_TRUE(target->GetTransformation());
    EXPECT_EQ(target->GetTransformation()->GetMatrix().a, 2);

    // A full source carries its background, gradient and transformation.
    GradientFill gradient;
    gradient.m_kind = GradientFill::eLinear;
    gradient.AddStop(0, 0xFF000000u);
    plain->SetBackground(0xFFFF0000u);
    plain->SetBackgroundGradient(&gradient);
    plain->GetOrCreateTransformation()->Rotate(180);
    SimpleBox* fresh = root->AddChild<SimpleBox>(ChildPosition::End());
    fresh->CopyProperties(*plain);
    EXPECT_EQ(fresh->GetBackground(), 0xFFFF0000u);
    ASSERT_TRUE(fresh->GetBackgroundGradient());
    EXPECT_EQ(fresh->GetBackgroundGradient()->StopCount(), 1u);
    ASSERT_TRUE(fresh->GetTransformation());
    // The copy must own a transformation of its own, since removing or changing one box's must not
    // reach the other's. The matrix entry is cos 180° = -1.
    EXPECT_NE(fresh->GetTransformation(), plain->GetTransformation());
    EXPECT_EQ(fresh->GetTransformation()->GetMatrix().a, -1);
    // An empty value removes the gradient.
    plain->SetProperty(Prop::BackgroundGradient, PropertyValue(), 0);
    EXPECT_EQ(plain->GetBackgroundGradient(), nullptr);

    // A clone is a box with the same settings and its own children.
    plain->AddChild<TestLeaf>(ChildPosition::End(), "a");
    // With clone flags of 0 the children come along, as the label check below shows.
    iContentNode* clone = plain->CloneInto(*root, 0, ChildPosition::End());
    ASSERT_TRUE(clone);
    EXPECT_EQ(BoxNodeJson(*clone), BoxNodeJson(*plain));
    EXPECT_EQ(NodeFixture::Labels(*clone), "a");
}

TEST_F(BoxNodesTest, FloatingBoxDefaultsValidationAndSettings) {
    SimpleFloatingBox* first = root->AddChild<SimpleFloatingBox>(ChildPosition::End());
    SimpleFloatingBox* second = root->AddChild<SimpleFloatingBox>(ChildPosition::End());
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->GetFloatId(), second->GetFloatId());  // from the document's counter
    EXPECT_FALSE(first->HasFloat());
    EXPECT_FALSE(first->AnchorsToLastElement());
    EXPECT_TRUE(first->IsNonContent());
    EXPECT_TRUE(first->CollectPlainRuns(nullptr));
    // Anchoring depends on the range alone: the space filling mode is still at its default here.
    first->SetVerticalRange(ePageAreaLastElement);
    EXPECT_TRUE(first->AnchorsToLastElement());
    // Mode 0 makes the box count as a float, yet it is not a valid mode for layout. Collecting
    // runs reports that as a message and returns false, whereas placing the content throws.
    first->SetSpaceFillingMode(0);
    EXPECT_TRUE(first->HasFloat());
    ElementMessages messages;
    EXPECT_FALSE(first->CollectPlainRuns(&messages));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "invalid flow obstruction mode");
    EXPECT_THROW(first->PlaceContent(), LayoutAssertException);

    JsonSerializer json(false, false, true);
    InliningTreeSerializer tree(json);
    second->WriteNamedProperties(tree);
    // The second box is untouched, so this text pins down every default along with the names and
    // the order in which they are written.
    EXPECT_EQ(json.GetJsonText().ToString(),
              R"({"SpaceFillingMode":1,"ZHeight":0,"XPosition":0,"YPosition":0,"XRelativeOffset":0.0,)"
              R"("YRelativeOffset":0.0,"ExtraOuterPadding.left":0,"ExtraOuterPadding.up":0,)"
              R"("ExtraOuterPadding.right":0,"ExtraOuterPadding.down":0,"HorizontalRange":"Page",)"
              R"("VerticalRange":"Page","HorizontalSizeLimit":"Page","VerticalSizeLimit":"Page",)"
              R"("HorizontalAlignment":"AlignmentNone","VerticalAlignment":"AlignmentNone",)"
              R"("ShouldConstrainToPage":{"x":true,"y":true},"AllowsNegativeMovement":{"x":true,"y":true},)"
              R"("IsPageSpanning":false,"PositionNestedFloatsLocally":false,)"
              R"("BoundingPolygon":{"Type":"Polygon2D","Vertices":[]},"IsBehindText":false})");
    EXPECT_EQ(BoxNodeJson(*second), "{}");  // the node's own properties hold none of the settings

    // Copies take every named setting and the outline, not the id.
    first->SetExtraOuterPadding(eRightDir, 44);
    // The two axes get different values throughout, so a copy that mixed them up would fail below.
    first->SetHorizontalRange(ePageAreaColumn);
    first->SetVerticalRange(ePageAreaLine);
    first->SetHorizontalSizeLimit(ePageAreaContent);
    first->SetVerticalSizeLimit(ePageAreaParagraph);
    first->SetHorizontalAlignment(eContentAlignmentInside);
    first->SetVerticalAlignment(eContentAlignmentEnd);
    first->SetShouldConstrainToPage({false, true});
    first->AddChild<TestLeaf>(ChildPosition::End(), "x");
    PolygonPoint points[] = {{1, 2}, {3, 4}};
    first->SetBoundingPolygonVertices({points, 2});
    second->CopyProperties(*first);
    EXPECT_EQ(second->GetExtraOuterPadding(eRightDir), 44);
    // Each axis keeps its own areas and alignment.
    EXPECT_EQ(second->GetHorizontalRange(), ePageAreaColumn);
    EXPECT_EQ(second->GetVerticalRange(), ePageAreaLine);
    EXPECT_EQ(second->GetHorizontalSizeLimit(), ePageAreaContent);
    EXPECT_EQ(second->GetVerticalSizeLimit(), ePageAreaParagraph);
    EXPECT_EQ(second->GetHorizontalAlignment(), eContentAlignmentInside);
    EXPECT_EQ(second->GetVerticalAlignment(), eContentAlignmentEnd);
    EXPECT_EQ(second->GetShouldConstrainToPage(), (AxisFlags{false, true}));
    EXPECT_EQ(second->GetBoundingPolygon().GetVertices().count, 2u);
    EXPECT_NE(second->GetFloatId(), first->GetFloatId());
}

TEST_F(BoxNodesTest, FloatingBoxRefusesAnIdFromUnwrittenMemory) {
    provider.m_next_id = SimpleFloatingBox::kUninitialisedId;
    // The refusal must undo the whole insertion. The retry below succeeds without resetting the
    // counter, so the refused id has been used up.
    EXPECT_THROW(root->AddChild<SimpleFloatingBox>(ChildPosition::End()), LayoutAssertException);
    EXPECT_EQ(root->FirstChild(), nullptr);  // nothing inserted, the block given back (checked on tear-down)
    EXPECT_TRUE(root->AddChild<SimpleFloatingBox>(ChildPosition::End()));
}

TEST_F(BoxNodesTest, FloatingBoxSizeOfItsFirstBoxAndTheFloatSearch) {
    SimpleFloatingBox* floating = root->AddChild<SimpleFloatingBox>(ChildPosition::End());
    EXPECT_EQ(floating->GetFirstBoxSize(), 0u);
    SimpleBox* box = floating->AddChild<SimpleBox>(ChildPosition::End());
    box->SetWidth(10);
    box->SetHeight(2.5);
    // Height is in the high 32 bits and width in the low ones: 2.5 x 40 = 100 and 10 x 40 = 400. A
    // floating box without a box inside gives 0.
    EXPECT_EQ(floating->GetFirstBoxSize(), (UInt64{100} << 32) | 400);

    // The search goes into children first, then on along the siblings.
    TestNode* a = root->AddChild<TestNode>(ChildPosition::At(0));
    TestNode* inner = a->AddChild<TestNode>(ChildPosition::End());
    inner->AddChild<TestLeaf>(ChildPosition::End(), "t");
    EXPECT_TRUE(ContainsFloatingBox(root->FirstChild()));
    EXPECT_TRUE(ContainsFloatingBox(a));  // its sibling is one
    EXPECT_FALSE(ContainsFloatingBox(inner));
    EXPECT_FALSE(ContainsFloatingBox(nullptr));
    inner->AddChild<SimpleFloatingBox>(ChildPosition::End());
    EXPECT_TRUE(ContainsFloatingBox(inner));

    // Nesting past the limit is refused, not followed down the stack.
    TestNode* deep = root->AddChild<TestNode>(ChildPosition::End());
    // The variable moves down with each step and ends at the deepest node. The top of the chain is
    // found again as the root's last child, which is where the search has to start to pass the
    // limit.
    for (UInt32 i = 0; i < Limits::kMaxNesting + 2; ++i) deep = deep->AddChild<TestNode>(ChildPosition::End());
    EXPECT_THROW(ContainsFloatingBox(root->LastChild()), LayoutException);
}

TEST_F(BoxNodesTest, GroupDefaultsPropertiesAndClone) {
    SimpleGroup* group = root->AddChild<SimpleGroup>(ChildPosition::End());
    EXPECT_EQ(BoxNodeJson(*group), R"({"162":5})");
    // A placement of 1 is written too: left out, it would read back as 5.
    group->SetVerticalPlacement(1);
    EXPECT_EQ(BoxNodeJson(*group), R"({"162":1})");
    group->SetVerticalPlacement(5);
    const double three = 3, neg = -40;
    const bool yes = true;
    group->SetProperty(Prop::NumColumns, PropertyValue::Number(three), 0);
    // A negative spacing is clamped to 0 instead of wrapping round to a huge unsigned number.
    group->SetProperty(Prop::ColumnSpacing, PropertyValue::Number(neg), 0);
    group->SetProperty(Prop::AdvancedParagraphBreakingEnabled, PropertyValue::Bool(yes), 0);
    group->SetProperty(Prop::HorizontalDirection, PropertyValue::Number(three), 0);
    EXPECT_EQ(group->GetNumColumns(), 3u);
    EXPECT_EQ(group->GetColumnSpacing(), 0);  // taken as unsigned
    // Past the signed range it stays at the top rather than turning negative.
    const double huge = 1e36;
    group->SetProperty(Prop::ColumnSpacing, PropertyValue::Number(huge), 0);
    EXPECT_EQ(group->GetColumnSpacing(), 0x7FFFFFFF);
    // Back to 0, so that the clone is compared on ordinary settings.
    group->SetProperty(Prop::ColumnSpacing, PropertyValue::Number(neg), 0);
    EXPECT_TRUE(group->GetAdvancedParagraphBreakingEnabled());
    group->SetFlags(0x1);
    group->AddChild<TestLeaf>(ChildPosition::End(), "c");
    iContentNode* clone = group->CloneInto(*root, 0, ChildPosition::End());
    ASSERT_TRUE(clone);
    EXPECT_EQ(BoxNodeJson(*clone), BoxNodeJson(*group));
    EXPECT_EQ(clone->GetFlags(), group->GetFlags());
}

TEST_F(BoxNodesTest, ContentStreamChains) {
    // Each stream in a box of its own: a node whose first child is a stream
    // takes new children into that stream.
    TestNode* boxes[4];
    // The loop variable is a reference to the pointer, so the array itself is filled.
    for (TestNode*& box : boxes) box = root->AddChild<TestNode>(ChildPosition::End());
    IndirectContentStream* head = boxes[0]->AddChild<IndirectContentStream>(ChildPosition::End());
    IndirectContentStream* first = boxes[1]->AddChild<IndirectContentStream>(ChildPosition::End(), *head);
    // Linking to a stream that is itself linked still joins the head's chain: the new one gets
    // order 2, not a chain of its own below the first.
    IndirectContentStream* second = boxes[2]->AddChild<IndirectContentStream>(ChildPosition::End(), *first);
    EXPECT_EQ(first->GetListOrder(), 1u);
    EXPECT_EQ(second->GetListOrder(), 2u);
    EXPECT_EQ(head->GetListOrder(), 0u);
    EXPECT_EQ(head->GetListSize(), 3u);
    EXPECT_EQ(second->GetStreamIndex(), head->GetStreamIndex());
    const std::string text = BoxNodeJson(*head);
    EXPECT_NE(text.find(R"("ListOrder":0,"ListSize":3,"HasHeadStream":false)"), std::string::npos) << text;
    // New content of any stream goes into the head.
    EXPECT_EQ(second->InsertionTarget(), head);
    SimpleGroup* group = head->AddChild<SimpleGroup>(ChildPosition::End());
    // Once the head's first child is a group, new content goes into that group instead of straight
    // into the head.
    EXPECT_EQ(second->InsertionTarget(), group);
    // A clone of the head is the chain's next stream.
    iContentNode* clone = head->CloneInto(*boxes[3], CloneFlags::kNoChildren, ChildPosition::End());
    ASSERT_TRUE(clone);
    EXPECT_EQ(static_cast<IndirectContentStream*>(clone)->GetListOrder(), 3u);
    // Removing the head leaves the linked streams standing, not pointing at it.
    boxes[0]->RemoveChild(head);
    EXPECT_EQ(first->GetListOrder(), 1u);
    // The count stays at 4 and still includes the removed head: orders do not move up, and the
    // linked streams must not read them from the destroyed node.
    EXPECT_EQ(first->GetListSize(), 4u);
    EXPECT_NE(BoxNodeJson(*second).find(R"("HasHeadStream":true)"), std::string::npos);
}

TEST_F(BoxNodesTest, BoxContentContinuesInALinkedStream) {
    SimpleBox* box = root->AddChild<SimpleBox>(ChildPosition::End());
    box->AddChild<TestLeaf>(ChildPosition::End(), "a");
    box->AddChild<TestLeaf>(ChildPosition::End(), "b");
    SimpleBox* next = root->AddChild<SimpleBox>(ChildPosition::End());
    next->AddChild<TestLeaf>(ChildPosition::End(), "old");
    box->AddContentContinuation(*next);
    // The box's content moved into the head of a chain (behind a group,
    // since its first child was no group); the other box holds a linked stream.
    ASSERT_TRUE(box->FirstChild() && box->FirstChild()->IsKind(TypeId::kIndirectContentStream));
    auto* head = static_cast<IndirectContentStream*>(AsNode(box->FirstChild()));
    EXPECT_TRUE(head->IsHead());
    ASSERT_TRUE(next->FirstChild() && next->FirstChild()->IsKind(TypeId::kIndirectContentStream));
    auto* linked = static_cast<IndirectContentStream*>(AsNode(next->FirstChild()));
    EXPECT_FALSE(linked->IsHead());
    EXPECT_EQ(linked->GetStreamIndex(), head->GetStreamIndex());
    EXPECT_EQ(next->FirstChild()->NextElement(), nullptr);  // the old content gave way
    // The former children are the chain's content: inside the head's group,
    // where every stream of the chain looks for it.
    ASSERT_TRUE(head->FirstChild() && head->FirstChild()->IsKind(TypeId::kGroup));
    EXPECT_EQ(head->FirstChild()->NextElement(), nullptr);
    EXPECT_EQ(head->InsertionTarget(), AsNode(head->FirstChild()));
    // Both leaves moved in their original order.
    EXPECT_EQ(NodeFixture::Labels(*head->InsertionTarget()), "a b");
    // A second continuation joins the same chain.
    SimpleBox* third = root->AddChild<SimpleBox>(ChildPosition::End());
    // The box now starts with a stream, so no new head is made: the head is 0, the stream in the
    // other box is 1 and this one is 2.
    box->AddContentContinuation(*third);
    EXPECT_EQ(static_cast<IndirectContentStream*>(AsNode(third->FirstChild()))->GetListOrder(), 2u);
}

TEST_F(BoxNodesTest, ReferencesOwnTheirTargetGroup) {
    // The constructor's second argument comes back as the reference value: kTargetContent as 1
    // and, further down, kOwnContent as 2. The target group exists from the start with the usual
    // placement of 5.
    SimpleReference* reference = root->AddChild<SimpleReference>(ChildPosition::End(), SimpleReference::kTargetContent);
    ASSERT_TRUE(reference && reference->GetTargetGroup());
    EXPECT_EQ(reference->GetTargetGroup()->GetVerticalPlacement(), 5);
    EXPECT_EQ(reference->GetReferenceValue(), 1);
    EXPECT_FALSE(reference->IsInline());
    reference->AddChild<TestLeaf>(ChildPosition::End(), "block");
    EXPECT_FALSE(reference->IsInline());
    // Only the first child decides, so the block leaf has to go before the inline one can take its
    // place. An empty reference is not inline.
    reference->RemoveAllChildren();
    reference->AddChild<BoxNodesInlineLeaf>(ChildPosition::End(), "inline");
    EXPECT_TRUE(reference->IsInline());  // what its first child answers
    // Searching backwards from position 0 can match only at the very start, so the target must be
    // written first; whatever follows it is left open.
    EXPECT_EQ(BoxNodeJson(*reference).rfind(R"({"Target":{"162":5})", 0), 0u) << BoxNodeJson(*reference);
    SimpleReference* other = root->AddChild<SimpleReference>(ChildPosition::End(), SimpleReference::kOwnContent);
    EXPECT_NE(other->GetElementId(), reference->GetElementId());
    iContentNode* clone = other->CloneInto(*root, 0, ChildPosition::End());
    ASSERT_TRUE(clone);
    EXPECT_EQ(static_cast<SimpleReference*>(clone)->GetReferenceValue(), 2);
}

TEST_F(BoxNodesTest, FixedContentSettingsAndClone) {
    SimpleFixedContentElement* fixed = root->AddChild<SimpleFixedContentElement>(ChildPosition::End());
    EXPECT_EQ(BoxNodeJson(*fixed), "{}");
    const double two = 2;
    fixed->SetProperty(Prop::Alias, PropertyValue::String("logo"), 0);
    fixed->SetProperty(Prop::VerticalJustification, PropertyValue::Number(two), 0);
    fixed->GetPropertyTarget(Prop::Margin)->SetProperty(Prop::Down, PropertyValue::Number(two), 0);
    const FixedContentRect rect{1, 2, 3, 4};
    fixed->SetPlacementRect(&rect);
    uStreamContent records[2] = {};
    records[0].m_op_and_int = {eRect, 7};
    fixed->SetContent({records, 2});
    // The properties come out in a fixed order, margin first and alias last, not in the order they
    // were set. The placement rectangle and the records are absent from this text, which is why
    // the clone's are compared one by one below.
    EXPECT_EQ(BoxNodeJson(*fixed), R"({"186":{"14":2},"75":2,"123":"logo"})");
    iContentNode* clone = fixed->CloneInto(*root, 0, ChildPosition::End());
    ASSERT_TRUE(clone);
    auto* copy = static_cast<SimpleFixedContentElement*>(clone);
    EXPECT_EQ(BoxNodeJson(*copy), BoxNodeJson(*fixed));
    ASSERT_TRUE(copy->GetPlacementRect());
    EXPECT_EQ(copy->GetPlacementRect()->height, 4);
    // An ASSERT rather than an EXPECT, as the next line indexes into the records.
    ASSERT_EQ(copy->GetContent().m_count, 2u);
    EXPECT_EQ(copy->GetContent().m_data[0].m_op_and_int.m_int, 7);
    // The element id is the one thing a clone must not share with its source.
    EXPECT_NE(copy->GetElementId(), fixed->GetElementId());
    // A null pointer clears the rectangle, so a missing one is told apart from one whose values
    // are all zero.
    copy->SetPlacementRect(nullptr);
    EXPECT_EQ(copy->GetPlacementRect(), nullptr);
}

}  // namespace
}  // namespace kzr::Layout
