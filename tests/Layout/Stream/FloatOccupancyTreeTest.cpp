#include "Layout/Stream/FloatOccupancyTree.h"

#include <gtest/gtest.h>

#include <vector>

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"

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

namespace kzr::Layout {
namespace {

// A pixel map beside a tree: every insertion marks both, and the tree's
// answers are checked against the pixels.
struct OccupancyPixelModel {
    Int32 w, h;
    std::vector<bool> pixels;
    OccupancyPixelModel(Int32 width, Int32 height)
        : w(width), h(height), pixels(static_cast<size_t>(width) * height, false) {}
    void Mark(const LayoutRect& r) {
        for (Int32 y = std::max(0, r.y); y < std::min(h, r.y + r.height); ++y)
            for (Int32 x = std::max(0, r.x); x < std::min(w, r.x + r.width); ++x) pixels[size_t(y) * w + x] = true;
    }
    // {any marked, all marked} over the part of r inside the area.
    std::pair<bool, bool> Scan(const LayoutRect& r) const {
        bool any = false;
        bool all = true;
        for (Int32 y = std::max(0, r.y); y < std::min(h, r.y + r.height); ++y)
            for (Int32 x = std::max(0, r.x); x < std::min(w, r.x + r.width); ++x) {
                const bool p = pixels[size_t(y) * w + x];
                any = any || p;
                all = all && p;
            }
        return {any, all};
    }
    bool Inside(const LayoutRect& r) const {
        return std::max(0, r.x) < std::min(w, r.x + r.width) && std::max(0, r.y) < std::min(h, r.y + r.height);
    }
};

// Random rectangles into trees of several area shapes (square, odd sizes,
// one axis much longer than the other, one unit wide): after every insertion
// Overlaps and IsCovered agree with the pixels for a sample of rectangles,
// and at the end for every small rectangle.
TEST(FloatOccupancyInsert, AnswersAgreeWithAPixelMapAfterRandomInsertions) {
    struct Area {
        Int32 w, h;
    };
    const Area areas[] = {{16, 16}, {13, 11}, {4, 32}, {1, 9}, {32, 3}};
    UInt32 seed = 12345;
    auto next = [&seed](Int32 n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<Int32>((seed >> 8) % static_cast<UInt32>(n));
    };
    int covered_checks = 0;
    for (const Area& a : areas) {
        for (int round = 0; round < 20; ++round) {
            FloatOccupancyTree tree;
            tree.Resize(a.w, a.h);
            OccupancyPixelModel model(a.w, a.h);
            const int inserts = 1 + next(12);
            for (int i = 0; i < inserts; ++i) {
                const LayoutRect r{next(a.w + 4) - 2, next(a.h + 4) - 2, next(a.w / 2 + 3), next(a.h / 2 + 3)};
                const Int32 before = tree.InsertCount();
                tree.Insert(r);
                EXPECT_EQ(before + (model.Inside(r) ? 1 : 0), tree.InsertCount());
                model.Mark(r);
                for (int probe = 0; probe < 40; ++probe) {
                    const LayoutRect q{next(a.w + 2) - 1, next(a.h + 2) - 1, 1 + next(a.w), 1 + next(a.h)};
                    const auto expect = model.Scan(q);
                    ASSERT_EQ(expect.first, tree.Overlaps(q)) << a.w << "x" << a.h << " round " << round;
                    ASSERT_EQ(model.Inside(q) && expect.second, tree.IsCovered(q))
                        << a.w << "x" << a.h << " round " << round << " q " << q.x << "," << q.y << " " << q.width
                        << "x" << q.height;
                    covered_checks += expect.second ? 1 : 0;
                }
            }
            for (Int32 y = 0; y < a.h; ++y)
                for (Int32 x = 0; x < a.w; ++x)
                    for (Int32 hh = 1; hh <= 3; ++hh)
                        for (Int32 ww = 1; ww <= 3; ++ww) {
                            const LayoutRect q{x, y, ww, hh};
                            const auto expect = model.Scan(q);
                            ASSERT_EQ(expect.first, tree.Overlaps(q));
                            ASSERT_EQ(expect.second, tree.IsCovered(q));
                        }
        }
    }
    EXPECT_GT(covered_checks, 500);
}

TEST(FloatOccupancyInsert, TheWholeAreaCollapsesTheRootToFullQuadrants) {
    FloatOccupancyTree tree;
    EXPECT_TRUE(tree.Insert({0, 0, 1024, 1024}));
    const Node& root = tree.Nodes()[FloatOccupancyTree::kRoot];
    for (int q = 0; q < 4; ++q) EXPECT_EQ(FloatOccupancyTree::kFull, root.m_child[q]) << q;
    EXPECT_TRUE(tree.IsCovered({0, 0, 1024, 1024}));
    EXPECT_TRUE(tree.IsCovered({517, 3, 1, 900}));

    // Pieces that fill a quadrant bit by bit end the same way, and their
    // nodes go to the free list.
    FloatOccupancyTree pieces;
    pieces.Resize(16, 16);
    pieces.Insert({0, 0, 3, 8});
    pieces.Insert({3, 0, 5, 5});
    const size_t nodes = pieces.Nodes().size();
    EXPECT_GT(nodes, 3u);
    pieces.Insert({2, 4, 6, 4});
    EXPECT_EQ(FloatOccupancyTree::kFull, pieces.Nodes()[2].m_child[0]);
    EXPECT_EQ(nodes - 3, pieces.FreeNodes().size());
    EXPECT_TRUE(pieces.IsCovered({0, 0, 8, 8}));
    EXPECT_FALSE(pieces.IsCovered({0, 0, 9, 8}));
    // A later insertion takes the last released node first.
    const UInt32 reused = pieces.FreeNodes().back();
    pieces.Insert({9, 1, 2, 2});
    EXPECT_EQ(reused, pieces.Nodes()[2].m_child[1]);
    EXPECT_EQ(nodes, pieces.Nodes().size());
}

TEST(FloatOccupancyInsert, LeavesKeepReplaceOrSplit) {
    FloatOccupancyTree tree;
    tree.Resize(16, 16);
    tree.Insert({1, 1, 4, 4});
    const UInt32 leaf = tree.Nodes()[2].m_child[0];
    ASSERT_GE(leaf, FloatOccupancyTree::kRoot);
    auto leaf_rect = [&tree](UInt32 n) {
        const Node& node = tree.Nodes()[n];
        return std::vector<Int32>{Int32(node.m_child[0]), Int32(node.m_child[1]), Int32(node.m_child[2]),
                                  Int32(node.m_child[3]), Int32(node.m_split)};
    };
    tree.Insert({2, 2, 1, 1});  // inside: nothing changes
    EXPECT_EQ((std::vector<Int32>{1, 1, 4, 4, 0}), leaf_rect(leaf));
    EXPECT_EQ(4u, tree.Nodes().size());
    tree.Insert({0, 1, 6, 5});  // contains the leaf's rectangle: replaces it
    EXPECT_EQ((std::vector<Int32>{0, 1, 6, 5, 0}), leaf_rect(leaf));
    tree.Insert({5, 5, 3, 2});  // overlaps only: the leaf splits, both stay marked
    EXPECT_EQ(1, leaf_rect(leaf)[4]);
    EXPECT_TRUE(tree.IsCovered({0, 1, 6, 5}));
    EXPECT_TRUE(tree.IsCovered({5, 5, 3, 2}));
    EXPECT_FALSE(tree.IsCovered({5, 5, 3, 3}));
    EXPECT_FALSE(tree.Overlaps({6, 1, 2, 4}));
}

TEST(FloatOccupancyInsert, MissesAndEmptyRectanglesAreNotCounted) {
    FloatOccupancyTree tree;
    tree.Resize(100, 50);
    const LayoutRect misses[] = {{-10, 0, 10, 10}, {100, 0, 5, 5}, {0, 50, 5, 5}, {3, 3, 0, 9}, {3, 3, 9, 0}};
    for (const LayoutRect& r : misses) EXPECT_FALSE(tree.Insert(r));
    EXPECT_EQ(0, tree.InsertCount());
    EXPECT_EQ(3u, tree.Nodes().size());
    EXPECT_FALSE(tree.IsCovered({3, 3, 0, 9}));
    // Width 0 makes the root 0 wide: nothing is ever marked.
    FloatOccupancyTree flat;
    flat.Resize(0, 50);
    EXPECT_FALSE(flat.Insert({0, 0, 10, 10}));
    EXPECT_FALSE(flat.IsCovered({0, 0, 10, 10}));
}

// A cell one unit wide has quadrants beside it that are never marked; only
// the part of a rectangle inside the cell counts there.
TEST(FloatOccupancyInsert, CoveredAcrossCellsOneUnitWide) {
    FloatOccupancyTree tree;
    tree.Resize(2, 8);
    tree.Insert({0, 0, 1, 1});
    tree.Insert({0, 1, 1, 1});
    tree.Insert({1, 0, 1, 2});
    EXPECT_TRUE(tree.IsCovered({0, 0, 2, 2}));
    EXPECT_FALSE(tree.IsCovered({0, 0, 2, 3}));
}

// 26.114's collection of the marked area: what insertion built comes back
// as rectangles covering exactly the marked pixels.
TEST(FloatOccupancyInsert, CollectedRectanglesCoverTheMarkedPixels) {
    FloatOccupancyTree tree;
    tree.Resize(20, 12);
    OccupancyPixelModel model(20, 12);
    const LayoutRect rects[] = {{1, 1, 5, 3}, {4, 2, 9, 7}, {15, 0, 5, 12}, {0, 10, 3, 2}, {8, 8, 8, 1}};
    for (const LayoutRect& r : rects) {
        tree.Insert(r);
        model.Mark(r);
    }
    std::vector<LayoutRect> out;
    tree.CollectRects(out);
    OccupancyPixelModel collected(20, 12);
    for (const LayoutRect& r : out) collected.Mark(r);
    EXPECT_EQ(model.pixels, collected.pixels);
}

}  // namespace
}  // namespace kzr::Layout

namespace kzr::Layout {
namespace {

// At the node limit an insertion stops with the capacity error and what was
// marked before stays marked, also the rectangle of a leaf that would split.
TEST(FloatOccupancyInsert, TheNodeLimitKeepsWhatWasMarked) {
    FloatOccupancyTree tree;
    tree.Resize(16, 16);
    // Unreferenced nodes fill the array up to two below the limit.
    tree.Nodes().resize(Limits::kMaxOccupancyNodes - 2);
    tree.Insert({1, 1, 4, 4});
    tree.Insert({9, 1, 4, 4});
    ASSERT_EQ(size_t{Limits::kMaxOccupancyNodes}, tree.Nodes().size());
    EXPECT_THROW(tree.Insert({1, 9, 4, 4}), StorageCapacityException);
    EXPECT_THROW(tree.Insert({3, 3, 4, 4}), StorageCapacityException);  // splits the first leaf
    EXPECT_TRUE(tree.IsCovered({1, 1, 4, 4}));
    EXPECT_TRUE(tree.IsCovered({9, 1, 4, 4}));
    EXPECT_FALSE(tree.Overlaps({5, 5, 2, 2}));
    // A quadrant filled whole needs no node.
    tree.Insert({0, 8, 8, 8});
    EXPECT_TRUE(tree.IsCovered({0, 8, 8, 8}));
}

}  // namespace
}  // namespace kzr::Layout
