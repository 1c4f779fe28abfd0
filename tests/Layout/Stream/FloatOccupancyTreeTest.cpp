#include "Layout/Stream/FloatOccupancyTree.h"

#include <gtest/gtest.h>

#include <vector>

namespace kzr::Layout {
namespace {

using Node = FloatOccupancyTree::Node;

UInt32 OccupancyAddNode(FloatOccupancyTree& tree, const Node& node) {
    tree.Nodes().push_back(node);
    return static_cast<UInt32>(tree.Nodes().size() - 1);
}

Node OccupancyLeaf(Int32 x, Int32 y, Int32 w, Int32 h) {
    Node n;
    n.m_child[0] = static_cast<UInt32>(x);
    n.m_child[1] = static_cast<UInt32>(y);
    n.m_child[2] = static_cast<UInt32>(w);
    n.m_child[3] = static_cast<UInt32>(h);
    return n;
}

// A 16 x 16 area: the top-right quadrant full, the bottom-left one holding
// a 2 x 2 leaf, and inside the bottom-right one a split node whose
// top-left 4 x 4 quadrant is full.
struct OccupancyFixture {
    FloatOccupancyTree tree;
    bool pixels[16][16] = {};

    OccupancyFixture() {
        tree.Resize(16, 16);
        const UInt32 leaf = OccupancyAddNode(tree, OccupancyLeaf(1, 9, 2, 2));
        Node split;
        split.m_split = 1;
        split.m_child[0] = FloatOccupancyTree::kFull;
        const UInt32 inner = OccupancyAddNode(tree, split);
        Node& root = tree.Nodes()[FloatOccupancyTree::kRoot];
        root.m_child[1] = FloatOccupancyTree::kFull;
        root.m_child[2] = inner;
        root.m_child[3] = leaf;
        Mark(8, 0, 8, 8);
        Mark(1, 9, 2, 2);
        Mark(8, 8, 4, 4);
    }
    void Mark(int x, int y, int w, int h) {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) pixels[j][i] = true;
    }
    bool Expected(int x, int y, int w, int h) const {
        for (int j = std::max(0, y); j < std::min(16, y + h); ++j)
            for (int i = std::max(0, x); i < std::min(16, x + w); ++i)
                if (pixels[j][i]) return true;
        return false;
    }
};

TEST(FloatOccupancyTree, EmptyAfterConstructionClearAndResize) {
    FloatOccupancyTree tree;
    EXPECT_EQ(1024, tree.RootWidth());
    ASSERT_EQ(3u, tree.Nodes().size());
    EXPECT_EQ(1u, tree.Nodes()[2].m_split);
    EXPECT_FALSE(tree.Overlaps({0, 0, 1024, 1024}));
    tree.Nodes()[2].m_child[0] = FloatOccupancyTree::kFull;
    tree.FreeNodes().push_back(7);
    tree.CountInsert();
    EXPECT_TRUE(tree.Overlaps({0, 0, 1, 1}));
    tree.Clear();
    EXPECT_FALSE(tree.Overlaps({0, 0, 1024, 1024}));
    EXPECT_TRUE(tree.FreeNodes().empty());
    EXPECT_EQ(0, tree.InsertCount());
    std::vector<LayoutRect> rects;
    EXPECT_EQ(0u, tree.CollectRects(rects).second);
}

TEST(FloatOccupancyTree, ResizeRoundsEachAxisUpToAPowerOfTwo) {
    struct Case {
        Int32 w, h, root_w, root_h;
    };
    const Case cases[] = {{24480, 31680, 32768, 32768}, {1, 5, 1, 8}, {8, 8, 8, 8}, {0, 100, 0, 128}};
    for (const Case& c : cases) {
        FloatOccupancyTree tree;
        tree.Resize(c.w, c.h);
        EXPECT_EQ(c.root_w, tree.RootWidth()) << c.w;
        EXPECT_EQ(c.root_h, tree.RootHeight()) << c.h;
        EXPECT_EQ(c.w, tree.AreaWidth());
    }
}

TEST(FloatOccupancyTree, OverlapsAgreesWithAPixelMapForEveryRectangle) {
    OccupancyFixture f;
    int checked = 0;
    for (int y = -3; y <= 17; ++y)
        for (int x = -3; x <= 17; ++x)
            for (int h = 0; h <= 6; ++h)
                for (int w = 0; w <= 6; ++w) {
                    ASSERT_EQ(f.Expected(x, y, w, h), f.tree.Overlaps({x, y, w, h}))
                        << x << "," << y << " " << w << "x" << h;
                    ++checked;
                }
    EXPECT_GT(checked, 20000);
}

TEST(FloatOccupancyTree, EdgesAndDegenerateAreas) {
    OccupancyFixture f;
    EXPECT_FALSE(f.tree.Overlaps({0, 0, 8, 8}));   // ends where the full quadrant starts
    EXPECT_TRUE(f.tree.Overlaps({0, 0, 9, 1}));
    EXPECT_FALSE(f.tree.Overlaps({-10, 0, 10, 16}));  // entirely left of the area
    EXPECT_FALSE(f.tree.Overlaps({9, 1, 0, 5}));      // zero width
    EXPECT_FALSE(f.tree.Overlaps({16, 0, 5, 5}));     // beyond the area

    FloatOccupancyTree flat;
    flat.Resize(0, 16);
    flat.Nodes()[2].m_child[0] = FloatOccupancyTree::kFull;
    EXPECT_FALSE(flat.Overlaps({0, 0, 16, 16}));

    // A root one unit wide keeps child cells one unit wide.
    FloatOccupancyTree thin;
    thin.Resize(1, 4);
    thin.Nodes()[2].m_child[3] = FloatOccupancyTree::kFull;  // bottom-left: (0, 2, 1, 2)
    EXPECT_TRUE(thin.Overlaps({0, 3, 1, 1}));
    EXPECT_FALSE(thin.Overlaps({0, 0, 1, 2}));
}

TEST(FloatOccupancyTree, CollectRectsWalksDepthFirstInQuadrantOrder) {
    FloatOccupancyTree tree;
    tree.Resize(16, 16);
    const UInt32 leaf = OccupancyAddNode(tree, OccupancyLeaf(1, 9, 2, 2));
    tree.Nodes()[2].m_child[1] = FloatOccupancyTree::kFull;
    tree.Nodes()[2].m_child[3] = leaf;
    std::vector<LayoutRect> rects(1);
    const auto added = tree.CollectRects(rects);
    EXPECT_EQ(1u, added.first);
    ASSERT_EQ(2u, added.second);
    EXPECT_EQ(8, rects[1].x);
    EXPECT_EQ(8, rects[1].width);
    EXPECT_EQ(1, rects[2].x);
    EXPECT_EQ(9, rects[2].y);
}

TEST(FloatOccupancyTree, DamagedLinksEndTheWalk) {
    // A node naming itself at unit size, and one naming a node past the end.
    FloatOccupancyTree tree;
    tree.Resize(1, 1);
    tree.Nodes()[2].m_child[0] = FloatOccupancyTree::kRoot;
    tree.Nodes()[2].m_child[1] = 999;
    EXPECT_FALSE(tree.Overlaps({0, 0, 1, 1}));
    std::vector<LayoutRect> rects;
    EXPECT_EQ(0u, tree.CollectRects(rects).second);
}

}  // namespace
}  // namespace kzr::Layout
