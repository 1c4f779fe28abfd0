/*
 * Maps family names to font positions with a sorted vector for binary search and a short unsorted
 * list for new names. Set and Find share one lookup over both, and Consolidate folds the list into
 * the vector.
 */
#include "FontSupport/FontconfigFamilyIndex.h"

#include <algorithm>

#include "FontSupport/FontConfigLimits.h"

namespace kzr::PDF {

namespace {
bool EntryLess(const FontconfigFamilyIndex::Entry& a, const FontconfigFamilyIndex::Entry& b) noexcept {
    return a.name < b.name;
}
}  // namespace

void FontconfigFamilyIndex::Reserve(UInt32 count) {
    m_sorted.reserve(count);
    // Set merges only once the list is past the limit, so the list can hold one entry more than
    // that limit.
    m_pending.reserve(kFamilyIndexPendingMax + 1);
}

const FontconfigFamilyIndex::Entry* FontconfigFamilyIndex::FindEntry(StringRef name) const {
    for (const Entry& e : m_pending)
        if (e.name == name) return &e;
    // Only names are compared, so the key's position of 0 has no effect.
    const Entry key{0, name};
    auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), key, EntryLess);
    if (it != m_sorted.end() && it->name == name) return &*it;
    return nullptr;
}

FontconfigFamilyIndex::Entry* FontconfigFamilyIndex::FindEntry(StringRef name) {
    return const_cast<Entry*>(static_cast<const FontconfigFamilyIndex*>(this)->FindEntry(name));
}

void FontconfigFamilyIndex::Set(StringRef name, UInt32 position) {
    // Merging has to come before the lookup: it moves entries, which would leave e dangling.
    if (m_pending.size() > kFamilyIndexPendingMax) Consolidate();
    if (Entry* e = FindEntry(name)) {
        e->position = position;
        return;
    }
    m_pending.push_back(Entry{position, name});
}

Int64 FontconfigFamilyIndex::Find(StringRef name) const {
    const Entry* e = FindEntry(name);
    return e ? static_cast<Int64>(e->position) : -1;
}

void FontconfigFamilyIndex::Consolidate() {
    if (m_pending.empty()) return;
    m_sorted.insert(m_sorted.end(), m_pending.begin(), m_pending.end());
    m_pending.clear();
    std::sort(m_sorted.begin(), m_sorted.end(), EntryLess);
}

void FontconfigFamilyIndex::Clear() noexcept {
    m_sorted.clear();
    m_pending.clear();
}

}  // namespace kzr::PDF
