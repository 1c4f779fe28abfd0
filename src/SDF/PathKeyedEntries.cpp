/*
 * Keeps two maps in step under one mutex: m_forward leads from a place to its entry, m_backward
 * from an entry to its place. The public methods take the mutex once and then call the Locked
 * helpers, which must not lock again because std::mutex is not recursive. Entries are handled as
 * bare pointers, neither followed nor freed here.
 */
#include "SDF/PathKeyedEntries.h"

#include <functional>

namespace kzr::SDF {

bool operator<(const PathKey& a, const PathKey& b) noexcept {
    // std::less: addresses of unrelated objects have a total order there.
    if (a.m_owner != b.m_owner) return std::less<const Indirect*>()(a.m_owner, b.m_owner);
    // Owners are equal here, so the keys of one owner sort side by side, which the scan in Forget
    // depends on.
    return a.m_path < b.m_path;
}

Indirect* PathKeyedEntries::Find(const PathKey& key) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_forward.find(key);
    return found == m_forward.end() ? nullptr : found->second;
}

std::pair<Indirect*, bool> PathKeyedEntries::InsertIfAbsent(const PathKey& key, Indirect* entry) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto [at, inserted] = m_forward.emplace(key, entry);
    // The place is taken: the given entry goes into neither map and stays the caller's to deal
    // with.
    if (!inserted) return {at->second, false};
    try {
        // Allocation can throw here; undoing the forward insert keeps the maps in agreement.
        m_backward.emplace(entry, key);
    } catch (...) {
        m_forward.erase(at);
        throw;
    }
    return {entry, true};
}

std::pair<PathKeyedEntries::ForwardMap::iterator, PathKeyedEntries::ForwardMap::iterator>
PathKeyedEntries::EqualRangeLocked(const PathKey& key) {
    return m_forward.equal_range(key);
}

std::size_t PathKeyedEntries::EraseRangeLocked(ForwardMap::iterator first, ForwardMap::iterator last) {
    std::size_t erased = 0;
    if (first == m_forward.begin() && last == m_forward.end()) {
        erased = m_forward.size();
        m_forward.clear();
        m_backward.clear();
        return erased;
    }
    while (first != last) {
        // Reads first->second, so it has to come before the erase that invalidates first.
        m_backward.erase(first->second);
        first = m_forward.erase(first);
        ++erased;
    }
    return erased;
}

std::size_t PathKeyedEntries::EraseKey(const PathKey& key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto [first, last] = EqualRangeLocked(key);
    return EraseRangeLocked(first, last);
}

bool PathKeyedEntries::Contains(const Indirect* entry) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_backward.count(entry) != 0;
}

bool PathKeyedEntries::Forget(const Indirect* entry) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_forward.empty()) return false;
    bool registered = false;
    if (const auto back = m_backward.find(entry); back != m_backward.end()) {
        // The erase that follows removes the node back points to, so the later erase goes by entry
        // and not by back.
        const auto [first, last] = EqualRangeLocked(back->second);
        EraseRangeLocked(first, last);
        // The range held it unless the maps disagree; then the backward
        // entry goes alone.
        m_backward.erase(entry);
        registered = true;
    }
    // The places it owns: the keys with this owner, whatever their path,
    // follow one another from the empty path on.
    PathKey lowest;
    lowest.m_owner = entry;
    // Searched only now: the entry's own place may have been among those just erased, and an
    // earlier iterator to it would dangle.
    auto first = m_forward.lower_bound(lowest);
    auto last = first;
    while (last != m_forward.end() && last->first.m_owner == entry) ++last;
    EraseRangeLocked(first, last);
    return registered;
}

std::size_t PathKeyedEntries::size() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_forward.size();
}

void PathKeyedEntries::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_forward.clear();
    m_backward.clear();
}

}  // namespace kzr::SDF
