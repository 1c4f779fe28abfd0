#pragma once
// kzr::PDF::FontconfigFamilyIndex: family name -> the lowest position in the
// global fontconfig font set of a font with that family. Built once at
// set-up; names are views of the font set's own strings, which live as long
// as the set, so the index must not outlive it.
//
// Storage: a vector sorted by name (byte order, a shorter name first on a
// common prefix) and a short unsorted list of recent additions, merged in
// (one sort) whenever it holds more than kFamilyIndexPendingMax entries.
// Growth past the standard containers' limits throws std::bad_alloc or
// std::length_error. No lock: the fontconfig mutex guards it.
#include <vector>

#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr::PDF {

class FontconfigFamilyIndex {
public:
    struct Entry {
        UInt32 position;
        StringRef name;
    };

    // Room for the sorted entries; the pending list keeps its own room.
    void Reserve(UInt32 count);
    // The name's position becomes `position` (added when new). Callers that
    // walk the set from its last font to its first leave each name with its
    // lowest position.
    void Set(StringRef name, UInt32 position);
    // The position of the name, or -1.
    Int64 Find(StringRef name) const;
    // Moves the pending entries into the sorted vector.
    void Consolidate();
    void Clear() noexcept;

    UInt32 GetSortedCount() const noexcept { return static_cast<UInt32>(m_sorted.size()); }
    UInt32 GetPendingCount() const noexcept { return static_cast<UInt32>(m_pending.size()); }
    const std::vector<Entry>& GetSorted() const noexcept { return m_sorted; }

private:
    Entry* FindEntry(StringRef name);
    const Entry* FindEntry(StringRef name) const;

    std::vector<Entry> m_sorted;
    std::vector<Entry> m_pending;
};

}  // namespace kzr::PDF
