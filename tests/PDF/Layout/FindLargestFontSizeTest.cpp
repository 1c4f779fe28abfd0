// The largest font size of the text runs in some flow content: only
// text runs count, however deep they sit, and a damaged child list that
// leads back ends.
#include "PDF/Layout/FindLargestFontSize.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "Layout/Model/ContentNodeFixture.h"
#include "Layout/Style/SimpleTextStyle.h"

namespace kzr::PDF {
namespace {

using Layout::ChildPosition;
using Layout::NodeFixture::TestLeaf;
using Layout::NodeFixture::TestNode;
using Layout::NodeFixture::TestProvider;
namespace TypeId = Layout::TypeId;

class FindLargestFontSizeTest : public ::testing::Test {
protected:
    void SetUp() override { root = Layout::NewRootNode<TestNode>(provider, TypeId::kParagraph); }
    void TearDown() override { Layout::DestroyRootNode(root); }

    // A leaf of the given kind whose style has the given size in points.
    TestLeaf* Run(Layout::iContentNode& parent, double points, Layout::ElementTypeId id = TypeId::kTextRun) {
        styles.push_back(std::make_unique<Layout::SimpleTextStyle>());
        styles.back()->SetFontSize(points);
        TestLeaf* leaf = parent.AddChild<TestLeaf>(ChildPosition::End(), "run", id);
        leaf->mp_style = styles.back().get();
        return leaf;
    }
    TestNode* Span(Layout::iContentNode& parent) {
        return parent.AddChild<TestNode>(ChildPosition::End(), TypeId::kGroup, "span");
    }

    TestProvider provider;
    TestNode* root = nullptr;
    std::vector<std::unique_ptr<Layout::SimpleTextStyle>> styles;
};

TEST_F(FindLargestFontSizeTest, OnlyTextRunsCount) {
    // Runs of 12 and 9 points and a span with a run of 18 points; an image
    // and a leaf of kind 0x33 (no text bit) with larger sizes do not count.
    Run(*root, 12);
    TestNode* span = Span(*root);
    Run(*span, 18);
    TestLeaf* not_run = Run(*span, 50, 0x33);
    Run(*span, 60, TypeId::kImage);
    Run(*root, 9);
    const TestLeaf* quarter = Run(*Span(*root), 10.25);

    const struct {
        const Layout::iContentElement* element;
        std::optional<double> best;
        std::optional<double> expected;
    } cases[] = {
        {root, std::nullopt, 18.0}, {root, 10.0, 18.0},      {root, 24.0, 24.0},
        {not_run, std::nullopt, std::nullopt}, {nullptr, 5.0, 5.0}, {nullptr, std::nullopt, std::nullopt},
        // Sizes keep their fraction.
        {quarter, std::nullopt, 10.25},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindLargestFontSize(c.element, c.best), c.expected);
    }
}

TEST_F(FindLargestFontSizeTest, DeepTreesAndListsThatLeadBack) {
    // Nesting far beyond any call stack, with the largest run at the bottom.
    Layout::iContentNode* at = root;
    for (int i = 0; i < 200000; ++i) at = Span(*at);
    Run(*at, 7);
    EXPECT_EQ(FindLargestFontSize(root, std::nullopt), 7.0);
    root->RemoveAllChildren();

    // A damaged sibling chain that runs back to its start, and one that runs
    // into an ancestor, both end.
    TestNode* span = Span(*root);
    TestLeaf* first = Run(*span, 11);
    TestLeaf* last = Run(*span, 3);
    last->SetNext(first);
    EXPECT_EQ(FindLargestFontSize(root, std::nullopt), 11.0);
    last->SetNext(span);
    EXPECT_EQ(FindLargestFontSize(root, std::nullopt), 11.0);
    last->SetNext(nullptr);
}

}  // namespace
}  // namespace kzr::PDF
