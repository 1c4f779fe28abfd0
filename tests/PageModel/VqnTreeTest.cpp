// The engine's intrusive red-black tree.
#include "PageModel/VqnTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <vector>

using namespace kzr::PageModel;

namespace {

// The node must stay the first member, because the functions below cast a node pointer straight to
// its TreeItem. The tree links the items themselves and copies nothing, so an item must not move
// or go away while it is in a tree.
struct TreeItem {
    VqnTreeNode node;
    int key;
};

int CompareItems(const VqnTreeNode* inTree, const VqnTreeNode* other) {
    const int a = reinterpret_cast<const TreeItem*>(inTree)->key;
    const int b = reinterpret_cast<const TreeItem*>(other)->key;
    return a > b ? 1 : a < b ? -1 : 0;
}

int KeyOf(const VqnTreeNode* node) { return reinterpret_cast<const TreeItem*>(node)->key; }

// Checks the red-black rules below node and returns its black height (-1 on
// a broken rule).
int BlackHeight(const VqnTreeNode* node, const VqnTreeNode* parent) {
    // An empty place counts as one black, so a single black node has height 2. A red node adds
    // nothing to the height.
    if (!node) return 1;
    if (node->parent != parent) return -1;
    if (node->colour == kVqnTreeRed && ((node->left && node->left->colour == kVqnTreeRed) ||
                                        (node->right && node->right->colour == kVqnTreeRed)))
        return -1;
    const int left = BlackHeight(node->left, node);
    const int right = BlackHeight(node->right, node);
    // A broken right side needs no test of its own: its -1 differs from a left height that has
    // passed the first check.
    if (left < 0 || left != right) return -1;
    return left + (node->colour == kVqnTreeBlack ? 1 : 0);
}

// Depth counts the nodes from the root down to an empty place. The outputs change only when a path
// beats the value already there, so the caller must start shortest very high and longest at 0.
void MinMaxDepth(const VqnTreeNode* node, int depth, int* shortest, int* longest) {
    if (!node) {
        *shortest = std::min(*shortest, depth);
        *longest = std::max(*longest, depth);
        return;
    }
    MinMaxDepth(node->left, depth + 1, shortest, longest);
    MinMaxDepth(node->right, depth + 1, shortest, longest);
}

std::vector<int> InOrder(const VqnTree& tree) {
    std::vector<int> keys;
    for (const VqnTreeNode* at = vqnTreeFirst(&tree); at; at = vqnTreeNext(at)) keys.push_back(KeyOf(at));
    return keys;
}

TEST(VqnTreeTest, InitRefusesFlags) {
    VqnTree tree{};
    TreeItem a{{}, 1};
    ASSERT_EQ(vqnTreeInit(&tree, CompareItems, 0), 0);
    EXPECT_EQ(vqnTreeInsert(&a.node, &tree), nullptr);
    EXPECT_EQ(vqnTreeInit(&tree, CompareItems, 1), -1);
    EXPECT_EQ(tree.root, &a.node);  // untouched
    EXPECT_EQ(vqnTreeInit(&tree, CompareItems, 0), 0);
    EXPECT_EQ(tree.root, nullptr);
    EXPECT_EQ(vqnTreeFirst(&tree), nullptr);
}

TEST(VqnTreeTest, AscendingDescendingAndRandomKeysStayBalancedAndOrdered) {
    std::mt19937 random(7);
    std::vector<int> ascending(1000), descending(1000), shuffled(1000);
    // 7 shares no factor with 1000, so i * 7 % 1000 gives each key from 0 to 999 once. A repeated
    // key would make an insert below return a node instead of null.
    for (int i = 0; i < 1000; ++i) ascending[i] = i, descending[i] = 999 - i, shuffled[i] = i * 7 % 1000;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    for (const auto* keys : {&ascending, &descending, &shuffled}) {
        VqnTree tree{};
        ASSERT_EQ(vqnTreeInit(&tree, CompareItems, 0), 0);
        // The vector gets its full size before the first insert, since growing it later would move
        // items the tree points to.
        std::vector<TreeItem> items(keys->size());
        for (std::size_t i = 0; i < keys->size(); ++i) {
            items[i].key = (*keys)[i];
            ASSERT_EQ(vqnTreeInsert(&items[i].node, &tree), nullptr);
            ASSERT_EQ(KeyOf(tree.first), *std::min_element(keys->begin(), keys->begin() + i + 1));
            ASSERT_EQ(KeyOf(tree.last), *std::max_element(keys->begin(), keys->begin() + i + 1));
        }
        EXPECT_EQ(tree.root->colour, kVqnTreeBlack);
        EXPECT_GT(BlackHeight(tree.root, nullptr), 0);
        int shortest = 1 << 30, longest = 0;
        MinMaxDepth(tree.root, 0, &shortest, &longest);
        // With equal black counts on each path and no two reds in a row, the longest path has at
        // most twice the nodes of the shortest.
        EXPECT_LE(longest, 2 * shortest);
        std::vector<int> sorted(*keys);
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(InOrder(tree), sorted);
        EXPECT_EQ(vqnTreeNext(tree.last), nullptr);
        for (int key : {0, 500, 999}) {
            TreeItem probe{{}, key};
            const VqnTreeNode* found = vqnTreeFind(&probe.node, &tree);
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(KeyOf(found), key);
        }
        TreeItem missing{{}, 1000};
        EXPECT_EQ(vqnTreeFind(&missing.node, &tree), nullptr);
    }
}

TEST(VqnTreeTest, EqualKeyReturnsTheExistingNodeAndChangesNothing) {
    VqnTree tree{};
    vqnTreeInit(&tree, CompareItems, 0);
    std::vector<TreeItem> items(20);
    for (int i = 0; i < 20; ++i) {
        items[i].key = i * 2;
        vqnTreeInsert(&items[i].node, &tree);
    }
    const VqnTree before = tree;
    std::vector<VqnTreeNode> nodes;
    for (const TreeItem& item : items) nodes.push_back(item.node);
    // Key 14 is already held by items[7], as 7 * 2 is 14. The colour 5 is a marker that an insert
    // linking the node would overwrite.
    TreeItem again{{nullptr, nullptr, nullptr, 5}, 14};
    EXPECT_EQ(vqnTreeInsert(&again.node, &tree), &items[7].node);
    EXPECT_EQ(std::memcmp(&tree, &before, sizeof tree), 0);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(std::memcmp(&items[i].node, &nodes[i], sizeof nodes[i]), 0);
    EXPECT_EQ(again.node.colour, 5);  // not linked in
}

}  // namespace
