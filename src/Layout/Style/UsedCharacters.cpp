/*
 * Finds the entry for a key in two steps, a linear scan of the newest entries and then a binary
 * search of the sorted ones, and adds an entry when both miss. Both vectors own their entries
 * through pointers, so folding and sorting move pointers and leave references to an entry valid.
 */
#include "Layout/Style/UsedCharacters.h"

#include <algorithm>
#include <cstring>

namespace kzr::Layout {

namespace {

constexpr size_t kRecentEntries = 8;

// Byte order over the common length, then the shorter key first.
bool KeyLess(StringRef a, StringRef b) noexcept {
    const UInt32 common = std::min(a.size(), b.size());
    // An empty key may carry a null pointer, which memcmp must not get even for length 0.
    const int order = common ? std::memcmp(a.data(), b.data(), common) : 0;
    return order != 0 ? order < 0 : a.size() < b.size();
}

}  // namespace

UsedCharacters::UsedCharacters() { m_recent.reserve(kRecentEntries); }

UsedCharacters::~UsedCharacters() = default;

void UsedCharacters::FoldRecent() {
    for (auto it = m_recent.rbegin(); it != m_recent.rend(); ++it) m_sorted.push_back(std::move(*it));
    m_recent.clear();
    std::sort(m_sorted.begin(), m_sorted.end(), [](const std::unique_ptr<Entry>& a, const std::unique_ptr<Entry>& b) {
        return KeyLess(a->m_key, b->m_key);
    });
}

UsedCharacters::Entry& UsedCharacters::FindOrAddEntry(StringRef key) {
    // Folding waits for the lookup after the ninth new key, and it must precede the searches
    // because it empties m_recent.
    if (m_recent.size() > kRecentEntries) FoldRecent();
    for (const std::unique_ptr<Entry>& entry : m_recent) {
        if (StringRef(entry->m_key) == key) return *entry;
    }
    const auto found = std::lower_bound(m_sorted.begin(), m_sorted.end(), key,
                                        [](const std::unique_ptr<Entry>& a, StringRef k) { return KeyLess(a->m_key, k); });
    if (found != m_sorted.end() && StringRef((*found)->m_key) == key) return **found;
    auto entry = std::make_unique<Entry>();
    entry->m_key = key.ToString();
    m_recent.push_back(std::move(entry));
    return *m_recent.back();
}

void UsedCharacters::AddUsedText(StringRef key, StringRef utf8) {
    Entry& entry = FindOrAddEntry(key);
    if (entry.m_set.CoversText(utf8)) return;
    entry.m_set.AddText(utf8);
}

}  // namespace kzr::Layout
