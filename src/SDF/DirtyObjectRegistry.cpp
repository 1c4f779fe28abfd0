#include "SDF/DirtyObjectRegistry.h"

#include "Common/Exception.h"

namespace kzr::SDF {

DirtyObjectRegistry::DirtyObjectRegistry() { Rehash(16); }

UInt64 DirtyObjectRegistry::KeyOf(const Indirect* entry) {
    return static_cast<UInt64>(reinterpret_cast<std::uintptr_t>(entry));
}

UInt32 DirtyObjectRegistry::Find(UInt64 key) const {
    if (m_keys == 0 && m_tombstones == 0) return kNotFound;
    const UInt64 mask = m_slots.size() - 1;
    UInt64 at = key & mask;
    // Fewer than half the slots are used, so the walk meets an empty slot
    // within the slot count; the bound only guards the arithmetic.
    for (UInt64 i = 1; i <= m_slots.size(); ++i) {
        const UInt64 k = m_slots[static_cast<UInt32>(at)].key;
        if (k == key) return static_cast<UInt32>(at);
        if (k == kEmptyKey) return kNotFound;
        at = (key + i * (i + 1) / 2) & mask;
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
        UInt64 at = old.key & mask;
        for (UInt64 i = 1; fresh[static_cast<UInt32>(at)].key != kEmptyKey; ++i)
            at = (old.key + i * (i + 1) / 2) & mask;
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
    if (m_keys + m_tombstones >= m_slots.size() / 2 - 1) Rehash(m_slots.size());
    const UInt64 mask = m_slots.size() - 1;
    UInt64 at = key & mask;
    for (UInt64 i = 1; m_slots[static_cast<UInt32>(at)].key != kEmptyKey; ++i)
        at = (key + i * (i + 1) / 2) & mask;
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
