#pragma once
// Small operations on dictionary entries and ordered maps of objects that
// page import, the trees and the comparisons share: visiting an entry that
// holds one object or an array of them, and finding the first key of a map
// range that another map lacks.
#include <functional>
#include <utility>

#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr::SDF {

// Called with each value and its index (0 for a single object).
using EntryValueCallback = std::function<void(Obj* value, UInt32 index)>;

// Looks key up in dict (an absent entry as Obj::FindObj has it calls
// nothing): an array calls callback for each element in order, anything else
// once with index 0. Calling an empty callback throws std::bad_function_call.
void ForEachValue(Obj& dict, const Name& key, const EntryValueCallback& callback);

// ForEachValue for a callback that needs only the value.
void ForEachValueInto(Obj& dict, const Name& key, const std::function<void(Obj* value)>& callback);

// The handle refers to an object.
inline bool IsValidObj(const Obj* obj) noexcept { return obj != nullptr; }

// The first element of [first, last) of an ordered map whose key other does
// not hold (looked up in other's own ordering), or last; first when other
// is empty.
template <class Iterator, class Map>
Iterator FirstKeyMissingFrom(Iterator first, Iterator last, const Map& other) {
    if (other.empty()) return first;
    for (; first != last; ++first) {
        const auto found = other.lower_bound(first->first);
        if (found == other.end() || other.key_comp()(first->first, found->first)) return first;
    }
    return last;
}

}  // namespace kzr::SDF
