#pragma once
// Name atoms: names interned once into the engine's name tree, so that two
// names are equal exactly when their atoms are the same; and whether an
// optional-content dictionary (a group or a membership dictionary) is on and
// visible. Atoms live in the global pool until zqdTerm.

#include <cstdint>

#include "PageModel/VqnTree.h"

namespace kzr::PageModel {

struct ZQDict;

constexpr int kZQAtomMaxLength = 255;

struct ZQAtom {
    VqnTreeNode node;
    char name[kZQAtomMaxLength + 1];
};

// The tree of the global record, made from its pool; null when the pool is
// exhausted.
VqnTree* zqAtomTreeCreate();
// The atom of the name (cut to 255 characters), or null.
ZQAtom* zqAtomFind(const char* name);
// The atom of the name, made when missing; null for null, for a name of 256
// characters or more (status 28) and when the pool is exhausted.
ZQAtom* zqAtomIntern(const char* name);
// "<NULL>" for a null atom.
const char* zqAtomText(const ZQAtom* atom);

// Whether the dictionary itself is on: a group by its "State", a membership
// dictionary by its members and policy; anything else is on.
bool zqOCIsOn(ZQDict* dict);
// Whether the dictionary and every "Parent" above it are visible. A
// "Parent" chain that comes back to a dictionary already seen ends there;
// the dictionaries are not changed.
bool zqOCIsVisible(ZQDict* dict);

}  // namespace kzr::PageModel
