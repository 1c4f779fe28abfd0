#include "SDF/DirtyObjectRegistry.h"

#include "Common/Exception.h"

namespace kzr::SDF {

DirtyObjectRegistry::DirtyObjectRegistry() { Rehash(16); }

UInt64 DirtyObjectRegistry::KeyOf(const Indirect* entry) {
    return static_cast<UInt64>(reinterpret_cast<std::uintptr_t>(entry));
}

UInt64 DirtyObjectRegistry::Spread(UInt64 key) {
    // Addresses of entries are multiples of 16 and lie close together: used
    // as they are, they would fill one slot in sixteen and make long probe
    // chains (bench/SDFDocBench.cpp, BM_DirtyRegistryHeapKeys). The 64-bit
    // finalizer of MurmurHash3 spreads them over every slot.
    key ^= key >> 33;
    key *= 0xFF51AFD7ED558CCDull;
    key ^= key >> 33;
    key *= 0xC4CEB9FE1A85EC53ull;
    key ^= key >> 33;
    return key;
}

UInt32 DirtyObjectRegistry::Find(UInt64 key) const {
    if (m_keys == 0 && m_tombstones == 0) return kNotFound;
    const UInt64 mask = m_slots.size() - 1;
    const UInt64 h = Spread(key);
    UInt64 at = h & mask;
    // Fewer than half the slots are used, so the walk meets an empty slot
    // within the slot count; the bound only guards the arithmetic.
    for (UInt64 i = 1; i <= m_slots.size(); ++i) {
        const UInt64 k = m_slots[static_cast<UInt32>(at)].key;
        if (k == key) return static_cast<UInt32>(at);
        if (k == kEmptyKey) return kNotFound;
        at = (h + i * (i + 1) / 2) & mask;
    }
    return kNotFound;
}

void DirtyObjectRegistry::Rehash(UInt32 requested) {
    UInt64 count = 1;
    while (count < UInt64{requested} * 2) count *= 2;
    KZR_VERIFY(count <= 0x80000000u, "dirty-entry set cannot grow to %llu slots",
               static_cast<unsigned long long>(count));
    FlexVector<Slot> fresh;
    fresh.Resize(static_cast<UInt32>(count));
    for (Slot& s : fresh) s = Slot{kEmptyKey, 0};
    const UInt64 mask = count - 1;
    for (const Slot& old : m_slots) {
        if (old.key == kEmptyKey || old.key == kTombstoneKey) continue;
        const UInt64 h = Spread(old.key);
        UInt64 at = h & mask;
        for (UInt64 i = 1; fresh[static_cast<UInt32>(at)].key != kEmptyKey; ++i)
            at = (h + i * (i + 1) / 2) & mask;
        fresh[static_cast<UInt32>(at)] = old;
    }
    m_slots.Swap(fresh);
    m_tombstones = 0;
}

void DirtyObjectRegistry::MarkDirty(const Indirect* entry) {
    const UInt64 key = KeyOf(entry);
    const UInt32 found = Find(key);
    if (found != kNotFound) {
        Slot& s = m_slots[found];
        if (s.mark == 0) {
            s.mark = 1;
            --m_unmarked;
        }
        return;
    }
    if (m_keys + m_tombstones >= m_slots.size() / 2 - 1) {
        // Mostly tombstones: rebuilt at the same size, so that entries made
        // and destroyed in turn cannot grow the table without end.
        Rehash(m_keys + 1 >= m_slots.size() / 4 ? m_slots.size() : m_slots.size() / 2);
    }
    const UInt64 mask = m_slots.size() - 1;
    const UInt64 h = Spread(key);
    UInt64 at = h & mask;
    for (UInt64 i = 1; m_slots[static_cast<UInt32>(at)].key != kEmptyKey; ++i)
        at = (h + i * (i + 1) / 2) & mask;
    m_slots[static_cast<UInt32>(at)] = Slot{key, 1};
    ++m_keys;
}

void DirtyObjectRegistry::UnmarkDirty(const Indirect* entry) {
    const UInt32 found = Find(KeyOf(entry));
    if (found == kNotFound) return;
    Slot& s = m_slots[found];
    if (s.mark != 0) {
        s.mark = 0;
        ++m_unmarked;
    }
}

void DirtyObjectRegistry::Forget(const Indirect* entry) {
    const UInt32 found = Find(KeyOf(entry));
    if (found == kNotFound) return;
    Slot& s = m_slots[found];
    if (s.mark == 0) --m_unmarked;
    s = Slot{kTombstoneKey, 0};
    --m_keys;
    ++m_tombstones;
}

void DirtyObjectRegistry::Clear() {
    if (m_keys != 0 || m_tombstones != 0) {
        for (Slot& s : m_slots) s = Slot{kEmptyKey, 0};
    }
    m_keys = 0;
    m_tombstones = 0;
    m_unmarked = 0;
}

bool DirtyObjectRegistry::Contains(const Indirect* entry) const {
    return Find(KeyOf(entry)) != kNotFound;
}

bool DirtyObjectRegistry::IsMarked(const Indirect* entry) const {
    const UInt32 found = Find(KeyOf(entry));
    return found != kNotFound && m_slots[found].mark != 0;
}

}  // namespace kzr::SDF
