#pragma once
// The one walk up "Parent" links: page-tree nodes (inherited attributes)
// and form fields (full names, inherited values, the signature patcher).
// The links come from the file, so a chain may loop or run absurdly deep;
// the walk ends at a node met before and after a given number of nodes,
// and says which way it ended so that each caller can decide what to report.
#include <algorithm>

#include "Common/FlexVector.h"
#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr::SDF {

// How a walk up "Parent" ended.
enum class ParentWalkEnd : UInt8 {
    kStopped,   // the visitor answered false
    kNoParent,  // a node without "Parent": the top of the chain
    kNotDict,   // the next node (or the first) is missing or no dictionary
    kLoop,      // the next node was visited before
    kTooDeep,   // max_nodes nodes were visited and the chain goes on
};

// A node's "Parent" entry as found (a reference stays the same object each
// time), or null.
Obj* FindParentEntry(Obj* node);
// True for a node the walk enters: an object that answers IsDict.
bool IsParentWalkNode(Obj* node);

// Calls visit(node) for node and each node up its "Parent" chain, at most
// max_nodes of them, while visit answers true. Nodes are told apart by the
// object the entries give, as the links name them.
template <class Visit>
ParentWalkEnd WalkParents(Obj* node, UInt32 max_nodes, Visit&& visit) {
    FlexVector<const Obj*, 16> seen;
    for (;;) {
        if (!IsParentWalkNode(node)) return ParentWalkEnd::kNotDict;
        if (std::find(seen.begin(), seen.end(), node) != seen.end()) return ParentWalkEnd::kLoop;
        if (seen.size() >= max_nodes) return ParentWalkEnd::kTooDeep;
        seen.PushBack(node);
        if (!visit(node)) return ParentWalkEnd::kStopped;
        node = FindParentEntry(node);
        if (!node) return ParentWalkEnd::kNoParent;
    }
}

}  // namespace kzr::SDF
