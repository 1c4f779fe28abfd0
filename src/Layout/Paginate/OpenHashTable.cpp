/*
 * Two open-addressing hash tables, one from 32-bit keys to 32-bit values and one from 64-bit keys
 * to byte values. Both keep a power-of-two slot count, reserve one key value to mark empty slots
 * and probe at triangular offsets. An insert first looks for the key and overwrites its value, and
 * only a new key can trigger growth, which rehashes the entries into a larger array. Entries are
 * not removed singly; Clear empties the whole table.
 */
#include "Layout/Paginate/OpenHashTable.h"

#include <algorithm>

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"

namespace kzr::Layout {

namespace {

UInt64 FloatIdSlotsFor(UInt64 entries) {
    // The smallest power of two not below 2n - 1, at least 16.
    const UInt64 want = entries == 0 ? 1 : 2 * entries - 1;
    UInt64 slots = OpenHashTable::kMinSlots;
    while (slots < want) slots *= 2;
    return slots;
}

}  // namespace

OpenHashTable::OpenHashTable(UInt32 entries) { Grow(entries); }

void OpenHashTable::Grow(UInt64 wanted_entries) {
    // The size is checked before the swap, so a refused growth leaves the present entries
    // untouched.
    const UInt64 slots = FloatIdSlotsFor(wanted_entries);
    // Two words a slot; a table past 2^28 slots is a runaway input.
    if (slots > (UInt64(1) << 28)) {
        Common::ReportText<StorageCapacityException>(KZR_SITE("(slots <= max_slots)", "Grow"),
                                                     "required buffer exceeds maximum size", 0);
    }
    std::vector<UInt32> old;
    old.swap(m_slots);
    m_slots.assign(size_t(slots) * 2, kEmptyKey);
    m_count = 0;
    for (size_t i = 0; i + 1 < old.size(); i += 2) {
        if (old[i] != kEmptyKey) Insert(old[i], old[i + 1]);
    }
}

// Key 35 in 16 slots tries 3, then 4, 6 and 9 (offsets 1, 3, 6). With a power-of-two size these
// offsets reach each slot once, so null means the table is full and lacks the key.
UInt32* OpenHashTable::FindSlot(UInt32 key) noexcept {
    const UInt32 mask = SlotCount() - 1;
    UInt32 slot = key & mask;
    for (UInt32 n = 1; n <= SlotCount(); ++n) {
        UInt32* entry = &m_slots[size_t(slot) * 2];
        if (entry[0] == key || entry[0] == kEmptyKey) return entry;
        slot = UInt32((UInt64(key) + UInt64(n) * (n + 1) / 2) & mask);
    }
    return nullptr;
}

void OpenHashTable::Insert(UInt32 key, UInt32 value) {
    if (key == kEmptyKey) return;
    if (m_slots.empty()) Grow(0);
    if (const UInt32* present = Find(key)) {
        // Find points at the value word, so index 0 here is the value and not the key.
        const_cast<UInt32*>(present)[0] = value;
        return;
    }
    // Sixteen slots hold at most 7 entries; the eighth new key asks for 16 entries, which gives 32
    // slots. The empty slots left over end the probe for an absent key.
    if (m_count >= SlotCount() / 2 - 1) Grow(UInt64(SlotCount()));
    UInt32* entry = FindSlot(key);
    entry[0] = key;
    entry[1] = value;
    ++m_count;
}

// The pointer leads into the slot array, so an insert that grows the table invalidates it.
const UInt32* OpenHashTable::Find(UInt32 key) const noexcept {
    if (key == kEmptyKey || m_slots.empty()) return nullptr;
    UInt32* entry = const_cast<OpenHashTable*>(this)->FindSlot(key);
    if (entry == nullptr || entry[0] != key) return nullptr;
    return entry + 1;
}

void OpenHashTable::Clear() noexcept {
    for (auto& word : m_slots) word = kEmptyKey;
    m_count = 0;
}

// Keys come in slot order, which depends on the table size and not on the order of insertion.
std::vector<UInt32> OpenHashTable::Keys() const {
    std::vector<UInt32> keys;
    keys.reserve(m_count);
    for (size_t i = 0; i + 1 < m_slots.size(); i += 2) {
        if (m_slots[i] != kEmptyKey) keys.push_back(m_slots[i]);
    }
    return keys;
}

// FlagMap ---------------------------------------------------------------------------

namespace {
size_t NextPow2(size_t v) {
    size_t p = 1;
    while (p < v) p <<= 1;
    return p;
}
}  // namespace

// At least 16 slots, as the other table: with one or two slots the growth
// test below (half full less one) never fires and a full table is probed past.
FlagMap::FlagMap(UInt32 entries) {
    // Nine entries give NextPow2(17) = 32 slots; zero entries allocate nothing until the first
    // Insert.
    m_slots.resize(entries == 0 ? 0 : std::max<size_t>(16, NextPow2(2 * size_t{entries} - 1)));
}

// Needs a nonempty table, or the mask would wrap. Returns the key's slot or the first empty one on
// its path, and m_slots.size() when there is neither.
size_t FlagMap::Probe(UInt64 key) const {
    size_t mask = m_slots.size() - 1;
    size_t pos = static_cast<size_t>(key) & mask;
    for (size_t step = 1; step <= m_slots.size(); ++step) {
        const Slot& s = m_slots[pos];
        if (s.m_key == key || s.m_key == ~UInt64{0}) return pos;
        pos = (pos + step) & mask;
    }
    return m_slots.size();
}

void FlagMap::Grow(size_t capacity) {
    std::vector<Slot> old;
    old.swap(m_slots);
    m_slots.assign(capacity, Slot{});
    m_count = 0;
    for (const Slot& s : old)
        if (s.m_key != ~UInt64{0}) Insert(s.m_key, s.m_value);
}

void FlagMap::Insert(UInt64 key, UInt8 value) {
    // The empty slots' key is never stored.
    if (key == ~UInt64{0}) return;
    if (m_slots.empty()) Grow(16);
    size_t pos = Probe(key);
    if (pos < m_slots.size() && m_slots[pos].m_key == key) {
        m_slots[pos].m_value = value;
        return;
    }
    if (m_count >= m_slots.size() / 2 - 1) Grow(m_slots.size() * 2);
    // Growth moves the entries, so the position found earlier no longer holds.
    pos = Probe(key);
    m_slots[pos].m_key = key;
    m_slots[pos].m_value = value;
    ++m_count;
}

const UInt8* FlagMap::Find(UInt64 key) const {
    if (m_slots.empty() || key == ~UInt64{0}) return nullptr;
    size_t pos = Probe(key);
    if (pos >= m_slots.size() || m_slots[pos].m_key != key) return nullptr;
    return &m_slots[pos].m_value;
}

void FlagMap::Clear() {
    std::fill(m_slots.begin(), m_slots.end(), Slot{});
    m_count = 0;
}

}  // namespace kzr::Layout
