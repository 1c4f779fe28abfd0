/*
 * Keeps caller-supplied nodes in a red-black tree ordered by the tree's compare function. Nothing
 * is allocated here, so a node must outlive its place in the tree and keep its ordering unchanged.
 * vqnTreeInit comes first; vqnTreeInsert links a node and lets FixAfterInsert restore the balance,
 * and vqnTreeFirst with vqnTreeNext then walks the nodes in ascending order.
 */
#include "PageModel/VqnTree.h"

namespace kzr::PageModel {

namespace {

// A missing child counts as black.
bool IsRed(const VqnTreeNode* node) { return node && node->colour == kVqnTreeRed; }

// Changes only the link from above; the children of old and its own parent field are left to the
// caller.
void Replace(VqnTree* tree, VqnTreeNode* old, VqnTreeNode* with) {
    VqnTreeNode* parent = old->parent;
    if (!parent)
        tree->root = with;
    else if (parent->left == old)
        parent->left = with;
    else
        parent->right = with;
    if (with) with->parent = parent;
}

void RotateLeft(VqnTree* tree, VqnTreeNode* x) {
    VqnTreeNode* y = x->right;
    x->right = y->left;
    if (y->left) y->left->parent = x;
    // Must run before x->parent is overwritten, because Replace finds the place through it.
    Replace(tree, x, y);
    y->left = x;
    x->parent = y;
}

void RotateRight(VqnTree* tree, VqnTreeNode* x) {
    VqnTreeNode* y = x->left;
    x->left = y->right;
    if (y->right) y->right->parent = x;
    Replace(tree, x, y);
    y->right = x;
    x->parent = y;
}

void FixAfterInsert(VqnTree* tree, VqnTreeNode* node) {
    while (IsRed(node->parent)) {
        VqnTreeNode* parent = node->parent;
        VqnTreeNode* grand = parent->parent;  // a red parent is never the root
        const bool parentIsLeft = grand->left == parent;
        VqnTreeNode* uncle = parentIsLeft ? grand->right : grand->left;
        // Recolouring keeps the black count of each path but may leave grand red under a red
        // parent, so the check moves up two levels.
        if (IsRed(uncle)) {
            parent->colour = kVqnTreeBlack;
            uncle->colour = kVqnTreeBlack;
            grand->colour = kVqnTreeRed;
            node = grand;
            continue;
        }
        if (parentIsLeft) {
            // An inner node is first turned outward. Inserting 10, 5, 7 rotates 5 below 7, then 10
            // below 7, leaving 7 black over red 5 and 10.
            if (node == parent->right) {
                RotateLeft(tree, parent);
                node = parent;
                parent = node->parent;
            }
            RotateRight(tree, grand);
        } else {
            if (node == parent->left) {
                RotateRight(tree, parent);
                node = parent;
                parent = node->parent;
            }
            RotateLeft(tree, grand);
        }
        parent->colour = kVqnTreeBlack;
        grand->colour = kVqnTreeRed;
        break;
    }
    tree->root->colour = kVqnTreeBlack;
}

}  // namespace

int vqnTreeInit(VqnTree* tree, VqnTreeCompare compare, int flags) {
    if (!tree || flags != 0) return -1;
    tree->root = nullptr;
    tree->first = nullptr;
    tree->last = nullptr;
    tree->compare = compare;
    return 0;
}

VqnTreeNode* vqnTreeInsert(VqnTreeNode* node, VqnTree* tree) {
    if (!node || !tree || !tree->compare) return nullptr;
    VqnTreeNode* parent = nullptr;
    bool goLeft = false;
    // Stays true only if the descent never turns right, which makes the node the new smallest;
    // rightmost mirrors it.
    bool leftmost = true;
    bool rightmost = true;
    for (VqnTreeNode* at = tree->root; at;) {
        const int order = tree->compare(at, node);
        // An equal node is returned and the new one stays unlinked, so the caller still has to
        // dispose of it.
        if (order == 0) return at;
        parent = at;
        goLeft = order > 0;
        if (goLeft) {
            rightmost = false;
            at = at->left;
        } else {
            leftmost = false;
            at = at->right;
        }
    }
    node->left = nullptr;
    node->right = nullptr;
    node->parent = parent;
    node->colour = kVqnTreeRed;
    if (!parent)
        tree->root = node;
    else if (goLeft)
        parent->left = node;
    else
        parent->right = node;
    if (leftmost) tree->first = node;
    if (rightmost) tree->last = node;
    FixAfterInsert(tree, node);
    return nullptr;
}

VqnTreeNode* vqnTreeFind(const VqnTreeNode* key, const VqnTree* tree) {
    if (!key || !tree || !tree->compare) return nullptr;
    for (VqnTreeNode* at = tree->root; at;) {
        const int order = tree->compare(at, key);
        if (order == 0) return at;
        at = order > 0 ? at->left : at->right;
    }
    return nullptr;
}

VqnTreeNode* vqnTreeFirst(const VqnTree* tree) { return tree ? tree->first : nullptr; }

VqnTreeNode* vqnTreeNext(const VqnTreeNode* node) {
    if (!node) return nullptr;
    if (node->right) {
        VqnTreeNode* at = node->right;
        while (at->left) at = at->left;
        return at;
    }
    // Without a right subtree, the successor is the first ancestor reached from its left side;
    // climbing past the root gives null at the end.
    const VqnTreeNode* child = node;
    VqnTreeNode* parent = node->parent;
    while (parent && parent->right == child) {
        child = parent;
        parent = parent->parent;
    }
    return parent;
}

}  // namespace kzr::PageModel
