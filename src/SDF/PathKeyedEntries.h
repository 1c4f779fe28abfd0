#pragma once
// The registry of path-keyed entries: in-memory Indirects that stand for a
// place inside the document that has no number of its own, such as a font
// dictionary written inline in a resource dictionary. A place is named by
// the Indirect that owns it and the direct path from that Indirect's value
// down to it (an Indirect itself is the empty path under itself), so the
// same place always answers the same entry.
//
// The registry only maps; the entries belong to the cross-reference table,
// which makes them (XRefTable::NewPathKeyedEntryLocked) and answers them to
// SDFDocImpl::GetPathKeyedEntry. Its own mutex is a leaf: nothing else is
// taken while it is held, so an entry being destroyed under any other lock
// can still leave the maps.
#include <cstddef>
#include <map>
#include <mutex>
#include <utility>

#include "SDF/DirectPath.h"

namespace kzr::SDF {

class Indirect;

struct PathKey {
    // Compared by address only, never followed.
    const Indirect* m_owner = nullptr;
    DirectPath m_path;
};

// Owner address first, then the path (DirectPath.h's step order, a prefix
// first).
bool operator<(const PathKey& a, const PathKey& b) noexcept;

class PathKeyedEntries {
public:
    using ForwardMap = std::map<PathKey, Indirect*>;

    // The entry of a place, or null.
    Indirect* Find(const PathKey& key) const;
    // Records the entry for a place that has none yet; otherwise the present
    // entry stays. Answers the entry the place now has and whether it is
    // the given one.
    std::pair<Indirect*, bool> InsertIfAbsent(const PathKey& key, Indirect* entry);
    // Removes every entry of the place from both maps; answers how many.
    std::size_t EraseKey(const PathKey& key);
    // Whether the entry is one of the registry's.
    bool Contains(const Indirect* entry) const;
    // The entry leaves the registry, and so do the entries of places it
    // owns (their key names it by address, which a later Indirect may
    // reuse). Answers whether the entry itself was registered.
    bool Forget(const Indirect* entry);
    std::size_t size() const;
    void Clear();

private:
    // The places with this key: all of them when the range spans the map.
    std::pair<ForwardMap::iterator, ForwardMap::iterator> EqualRangeLocked(const PathKey& key);
    std::size_t EraseRangeLocked(ForwardMap::iterator first, ForwardMap::iterator last);

    mutable std::mutex m_mutex;
    ForwardMap m_forward;
    std::map<const Indirect*, PathKey> m_backward;
};

}  // namespace kzr::SDF
