/*
 * Supplies the two steps of the parent walk that need no template: following the link and
 * admitting a node.
 */
#include "SDF/ParentWalk.h"

#include "SDF/BuiltinNames.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::SDF {

Obj* FindParentEntry(Obj* node) {
    static const Name parent_key(BuiltinName::kParent);
    return node->FindObj(parent_key);
}

bool IsParentWalkNode(Obj* node) { return node && node->IsDict(); }

}  // namespace kzr::SDF
