#pragma once
// SortedNameSet: answers under a lock whether a name is in a set that grows
// by appends. New entries wait in a short unsorted list; a lookup that finds
// more than kMaxRecent of them merges them into the main vector and sorts it,
// so most lookups halve a sorted vector and only a few recent additions are
// scanned one by one.
//
// Entries refer to their named objects and key bytes without owning them: the
// owner of the set keeps both alive while they are in it.
#include <memory>
#include <mutex>
#include <vector>

#include "Common/StringRef.h"

namespace kzr::Filters {

class SortedNameSet {
public:
    static constexpr std::size_t kMaxRecent = 8;

    struct Entry {
        void* object;
        StringRef key;
    };

    // With locked false the set takes no lock (one thread only).
    explicit SortedNameSet(bool locked = true);

    // Appends an entry to the recent list, under the set's lock.
    void Add(void* object, StringRef key);

    // True when an entry's key equals the name byte for byte.
    bool Contains(StringRef name);

    std::size_t GetSortedCount() const noexcept { return m_main.size(); }
    std::size_t GetRecentCount() const noexcept { return m_recent.size(); }

private:
    std::vector<Entry> m_main;    // sorted by key
    std::vector<Entry> m_recent;  // unsorted, appended since the last merge
    std::unique_ptr<std::mutex> m_lock;
};

}  // namespace kzr::Filters
