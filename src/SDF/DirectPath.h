#pragma once
// Direct paths: the way from an indirect object's value down to one direct
// object inside it, as dictionary keys and array indexes. A direct object
// has no number of its own, so this is how it is named across copies of its
// parent: the same path followed in a copy read again from the file finds
// the same place there.
//
// Neither operation enters references: what an Indirect inside the parent
// points to is another object, not part of the parent's direct content.
#include <cstddef>
#include <string>
#include <vector>

#include "SDF/Obj.h"

namespace kzr::SDF {

struct DirectPathStep {
    // Obj::e_dict (a dictionary entry, also of a stream's dictionary) or
    // Obj::e_array (an array element).
    UInt32 m_kind = Obj::e_dict;
    // e_dict: the entry's key text; empty for e_array.
    std::string m_key;
    // e_array: the element index; unused for e_dict.
    std::ptrdiff_t m_index = 0;
};

// The order of places: two dictionary steps by key text (byte-wise), two
// array steps by index, steps of different kinds by kind number (so a
// dictionary step comes before an array step). Paths, as vectors of steps,
// then compare step by step with a prefix first.
bool operator<(const DirectPathStep& a, const DirectPathStep& b) noexcept;
inline bool operator==(const DirectPathStep& a, const DirectPathStep& b) noexcept {
    return !(a < b) && !(b < a);
}

// Steps from the parent's value down, the one nearest the parent first.
using DirectPath = std::vector<DirectPathStep>;

// Fills path (given empty) with the steps from parent to target. An Indirect
// parent is resolved first, loading its object when needed. The search is
// depth-first in pre-order (dictionary entries in key order, array elements
// by index) and stops at the first object that is target itself; the path
// is empty when target is the parent's value. Throws kzr::Common::Exception
// ("Could not locate the object within its parent indirect object") when the
// target is not there, and "Exceeds maximum nesting level" past
// kMaxNestingDepth; either way the path is left empty.
void FindDirectPath(Obj* parent, const Obj* target, DirectPath& path);

// The object reached from obj by the steps, or null when a step does not fit
// (a missing or free object, a key that is absent, a kind that changed). An
// index beyond an array fails as Array::GetAt does. An empty path answers
// obj itself; Indirects met on the way are followed.
Obj* FollowDirectPath(Obj* obj, const DirectPath& path);

}  // namespace kzr::SDF
