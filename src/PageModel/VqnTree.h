#pragma once
// An intrusive red-black tree: the caller's record starts with a VqnTreeNode,
// and the tree orders records with the caller's comparison. The tree owns
// nothing; there is no removal. Walks are iterative, so depth costs no stack.

#include <cstdint>

namespace kzr::PageModel {

struct VqnTreeNode {
    VqnTreeNode* left;
    VqnTreeNode* right;
    VqnTreeNode* parent;
    std::int32_t colour;  // 1 red, 0 black
};

// Positive when the node in the tree orders after the other, negative when
// before, 0 when they are equal.
using VqnTreeCompare = int (*)(const VqnTreeNode* inTree, const VqnTreeNode* other);

struct VqnTree {
    VqnTreeNode* root;
    VqnTreeCompare compare;
    VqnTreeNode* first;
    VqnTreeNode* last;
};

enum : std::int32_t { kVqnTreeBlack = 0, kVqnTreeRed = 1 };

// Flags other than 0 give -1 and leave the tree alone; else it is emptied.
int vqnTreeInit(VqnTree* tree, VqnTreeCompare compare, int flags);
// Null when the node was linked in; the equal node already there otherwise
// (and nothing is linked).
VqnTreeNode* vqnTreeInsert(VqnTreeNode* node, VqnTree* tree);
VqnTreeNode* vqnTreeFind(const VqnTreeNode* key, const VqnTree* tree);
VqnTreeNode* vqnTreeFirst(const VqnTree* tree);
// The in-order successor, null after the last node.
VqnTreeNode* vqnTreeNext(const VqnTreeNode* node);

}  // namespace kzr::PageModel
