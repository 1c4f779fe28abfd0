#include "PageModel/ZQAtom.h"

#include <cstring>

#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQObj.h"

namespace kzr::PageModel {

namespace {

int CompareAtoms(const VqnTreeNode* inTree, const VqnTreeNode* other) {
    return std::strcmp(reinterpret_cast<const ZQAtom*>(inTree)->name, reinterpret_cast<const ZQAtom*>(other)->name);
}

// The key of a lookup: the name cut to the atom's room.
void FillKey(ZQAtom& key, const char* name) {
    std::memset(&key.node, 0, sizeof key.node);
    std::strncpy(key.name, name, kZQAtomMaxLength);
    key.name[kZQAtomMaxLength] = 0;
}

bool IsType(ZQDict* dict, const char* type) {
    const char* name = zqObjGetName(zqDictGetObj(dict, "Type", kZQName));
    return name && std::strcmp(name, type) == 0;
}

// A group's own state: its boolean "State", on without one.
bool GroupState(ZQDict* group) {
    const ZQObj* state = zqDictGetObj(group, "State", kZQBool);
    return !state || zqObjGetBool(state) != 0;
}

// The policy of a membership dictionary on its members' states.
bool MembershipOn(ZQDict* dict) {
    bool anyOn = false;
    bool allOn = true;
    if (ZQObj* single = zqDictGetObj(dict, "OCGs", kZQDict)) {
        anyOn = allOn = GroupState(zqObjGetDict(single));
    } else if (ZQObj* list = zqDictGetObj(dict, "OCGs", kZQArray)) {
        ZQArray* members = zqObjGetArray(list);
        const std::int32_t count = zqArrayCount(members);
        for (std::int32_t i = 0; i < count; ++i) {
            ZQObj* member = zqArrayGet(members, i);
            if (zqObjGetKind(member) != kZQDict) continue;
            const bool on = GroupState(zqObjGetDict(member));
            anyOn = anyOn || on;
            allOn = allOn && on;
        }
    } else {
        return false;
    }
    const char* name = zqObjGetName(zqDictGetObj(dict, "P", kZQName));
    const ZQAtom* policy = zqAtomIntern(name ? name : "AnyOn");
    if (!policy) return false;
    if (policy == zqAtomIntern("AnyOn")) return anyOn;
    if (policy == zqAtomIntern("AllOn")) return allOn;
    if (policy == zqAtomIntern("AnyOff")) return !allOn;
    if (policy == zqAtomIntern("AllOff")) return !anyOn;
    return false;
}

ZQDict* Parent(ZQDict* dict) { return zqObjGetDict(zqDictGetObj(dict, "Parent", kZQDict)); }

// Whether this dictionary alone hides what it marks.
bool Hides(ZQDict* dict) {
    if (IsType(dict, "OCMD")) return !MembershipOn(dict);
    if (IsType(dict, "OCG")) return !GroupState(dict);
    return false;
}

}  // namespace

VqnTree* zqAtomTreeCreate() {
    ZQGlobal* g = zqGetGlobal();
    if (!g) return nullptr;
    auto* tree = static_cast<VqnTree*>(vqnChainAlloc(g->chainPool, sizeof(VqnTree)));
    if (!tree) return nullptr;
    vqnTreeInit(tree, CompareAtoms, 0);
    return tree;
}

ZQAtom* zqAtomFind(const char* name) {
    ZQGlobal* g = zqGetGlobal();
    if (!name || !g || !g->nameTree) return nullptr;
    ZQAtom key;
    FillKey(key, name);
    return reinterpret_cast<ZQAtom*>(vqnTreeFind(&key.node, g->nameTree));
}

ZQAtom* zqAtomIntern(const char* name) {
    if (!name) return nullptr;
    if (std::strlen(name) > kZQAtomMaxLength) {
        VQN_SET_ERROR(kVqnLimitExceeded, "Name too long");
        return nullptr;
    }
    ZQGlobal* g = zqGetGlobal();
    if (!g || !g->nameTree) return nullptr;
    if (ZQAtom* found = zqAtomFind(name)) return found;
    auto* atom = static_cast<ZQAtom*>(vqnChainAlloc(g->chainPool, sizeof(ZQAtom)));
    if (!atom) return nullptr;
    FillKey(*atom, name);
    vqnTreeInsert(&atom->node, g->nameTree);
    return atom;
}

const char* zqAtomText(const ZQAtom* atom) { return atom ? atom->name : "<NULL>"; }

bool zqOCIsOn(ZQDict* dict) {
    if (!dict) return true;
    if (IsType(dict, "OCG")) return GroupState(dict);
    if (IsType(dict, "OCMD")) return MembershipOn(dict);
    return true;
}

bool zqOCIsVisible(ZQDict* dict) {
    // The "Parent" chain comes from the file and may loop through any number
    // of dictionaries. A second pointer at half speed meets the first inside
    // any loop, so the walk ends there without keeping what it saw, and
    // without touching the document.
    ZQDict* slow = dict;
    bool step = false;
    for (ZQDict* d = dict; d; d = Parent(d)) {
        if (Hides(d)) return false;
        if (step) slow = Parent(slow);
        step = !step;
        if (Parent(d) == slow) break;
    }
    return true;
}

}  // namespace kzr::PageModel
