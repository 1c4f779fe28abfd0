#pragma once
// Named limits of the page-document layer.
#include "Common/Types.h"

namespace kzr::PDF {

// Deepest path from a page-tree root to a page that the page iterators
// follow. Real trees are a few levels deep (balanced trees of millions of
// pages stay under 20); a node below this depth is passed over like a
// node without kids, so a chain of nodes built to be absurdly deep costs
// neither unbounded memory nor time.
constexpr UInt32 kMaxPageTreeDepth = 256;

// Most "Parent" links the inherited-attribute lookup follows before it
// gives up: deeper than any tree the iterators walk, so every attribute
// they can reach is found, and a longer chain of "Parent" links is a cycle.
constexpr UInt32 kMaxParentChain = kMaxPageTreeDepth + 2;

}  // namespace kzr::PDF
