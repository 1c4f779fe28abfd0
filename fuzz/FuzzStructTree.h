#pragma once
// What the structure tree targets check after the builder's steps: the tree
// stays a tree, every element met once in a walk from the root.
#include <set>
#include <vector>

#include "Common/Types.h"
#include "PDF/Layout/StructTree.h"

namespace kzr::fuzz {

// The number of elements below and with the root; traps on an element met twice.
inline UInt64 CheckedStructTreeSize(const Layout::StructElement& root) {
    std::set<const Layout::StructElement*> seen;
    std::vector<const Layout::StructElement*> work{&root};
    while (!work.empty()) {
        const Layout::StructElement* at = work.back();
        work.pop_back();
        if (!seen.insert(at).second) __builtin_trap();
        for (UInt32 i = 0; i < at->GetNumChildren(); ++i) work.push_back(&at->GetChild(i));
    }
    return seen.size();
}

}  // namespace kzr::fuzz
