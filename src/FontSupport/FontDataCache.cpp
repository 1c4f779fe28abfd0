/*
 * Holds font buffers in reusable slots, reached by name and by buffer address through entries that
 * pair a slot number with an id. Releasing a slot or replacing its buffer changes the id, so old
 * entries go stale without a search for them. Put leads through Insert and MakeRoom to Release,
 * while Get looks a name up, stamps its slot and drops a stale name. m_total must follow each
 * change of a slot's owner, because eviction is decided by it.
 */
#include "FontSupport/FontDataCache.h"

#include <algorithm>

namespace kzr::FT {

FontDataCache::FontDataCache(UInt64 capacity) : m_capacity(capacity ? capacity : 1) {}

void FontDataCache::Stamp(Slot& slot) noexcept {
    // Stamp 0 belongs to released slots, so the clock steps over it after wrapping.
    if (m_clock == 0) m_clock = 1;
    slot.stamp = m_clock++;
}

UInt32 FontDataCache::NewId() noexcept {
    // Id 0 marks a free slot, so it is skipped when the counter wraps.
    if (m_next_id == 0) m_next_id = 1;
    return m_next_id++;
}

UInt32 FontDataCache::GetBufferCount() const noexcept {
    return static_cast<UInt32>(m_slots.size() - m_free_slots.size());
}

FontDataPtr FontDataCache::Get(StringRef name) {
    if (name.empty()) return nullptr;
    const auto it = m_by_name.find(std::string_view(name.data(), name.size()));
    if (it == m_by_name.end()) return nullptr;
    if (!IsLive(it->second)) {
        m_by_name.erase(it);
        return nullptr;
    }
    Slot& slot = m_slots[it->second.slot];
    Stamp(slot);
    return slot.owner;
}

void FontDataCache::Put(StringRef name, const FontDataPtr& buffer) {
    if (!buffer || name.empty()) return;
    auto [it, inserted] = m_by_name.try_emplace(name.ToString());
    // A fresh entry is slot 0 with id 0, which would pass for live while slot 0 is free; testing
    // `inserted` first rules that out.
    if (!inserted && IsLive(it->second)) {
        Slot& slot = m_slots[it->second.slot];
        if (slot.owner == buffer) {
            Stamp(slot);
            return;
        }
        const auto held = m_by_data.find(buffer.get());
        if (held == m_by_data.end() || !IsLive(held->second)) {
            // The name's slot takes the new buffer in place, under a new id:
            // other names of the old buffer become stale.
            const UInt32 id = NewId();
            // The buffer is not the slot's owner here, so the two keys differ and this erase
            // leaves `held` valid.
            m_by_data.erase(slot.owner.get());
            if (held != m_by_data.end()) m_by_data.erase(held);
            m_total -= SizeOf(slot.owner);
            m_total += SizeOf(buffer);
            slot.owner = buffer;
            slot.id = id;
            it->second.id = id;
            m_by_data[buffer.get()] = it->second;
            Stamp(slot);
            // A larger buffer must not carry the cache past its capacity.
            MakeRoom(0, it->second.slot);
            return;
        }
        // The buffer is held already (under another name): the name joins it,
        // so that no buffer is held, or counted, twice.
    }
    it->second = Insert(buffer);
    // Swept after the new entry is stored. With 3 buffers the sweep starts at the 71st name.
    if (m_by_name.size() > 2 * static_cast<size_t>(GetBufferCount()) + 64) SweepStaleNames();
}

FontDataCache::Entry FontDataCache::Insert(const FontDataPtr& buffer) {
    const auto held = m_by_data.find(buffer.get());
    if (held != m_by_data.end()) {
        if (IsLive(held->second)) {
            Stamp(m_slots[held->second.slot]);
            return held->second;
        }
        m_by_data.erase(held);
    }
    const UInt32 id = NewId();
    // Room is made before a slot is picked, so one released here can be reused at once.
    MakeRoom(SizeOf(buffer));
    UInt32 index;
    if (!m_free_slots.empty()) {
        index = m_free_slots.back();
        m_free_slots.pop_back();
    } else {
        index = static_cast<UInt32>(m_slots.size());
        m_slots.emplace_back();
    }
    Slot& slot = m_slots[index];
    m_total += SizeOf(buffer);
    slot.id = id;
    slot.owner = buffer;
    Stamp(slot);
    const Entry entry{index, id};
    m_by_data[buffer.get()] = entry;
    return entry;
}

void FontDataCache::MakeRoom(UInt64 bytes, UInt32 keep) {
    if (bytes + m_total < m_capacity || GetBufferCount() == 0) return;
    std::vector<UInt32> used;
    for (UInt32 i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i].id != 0 && i != keep) used.push_back(i);
    }
    // No choice of victims can make such a buffer fit, so the heap is not built and all used slots
    // go.
    if (bytes >= m_capacity) {
        for (const UInt32 i : used) Release(i);
        return;
    }
    // Oldest on top: the largest age, the clock minus the stamp (modulo 2^32).
    const auto younger = [this](UInt32 a, UInt32 b) {
        // After a wrap, clock 3 and stamp 0xFFFFFFFE still give age 5, older than stamp 2 with age
        // 1.
        return static_cast<UInt32>(m_clock - m_slots[a].stamp) < static_cast<UInt32>(m_clock - m_slots[b].stamp);
    };
    std::make_heap(used.begin(), used.end(), younger);
    while (m_capacity < bytes + m_total && !used.empty()) {
        std::pop_heap(used.begin(), used.end(), younger);
        Release(used.back());
        used.pop_back();
    }
}

void FontDataCache::Release(UInt32 index) {
    Slot& slot = m_slots[index];
    if (slot.owner) {
        m_total -= SizeOf(slot.owner);
        const auto held = m_by_data.find(slot.owner.get());
        if (held != m_by_data.end() && held->second.slot == index) m_by_data.erase(held);
        slot.owner.reset();
    }
    slot.stamp = 0;
    // Clearing the id makes every name of the buffer stale; m_by_name itself is not touched.
    slot.id = 0;
    m_free_slots.push_back(index);
}

void FontDataCache::SweepStaleNames() {
    for (auto it = m_by_name.begin(); it != m_by_name.end();) {
        it = IsLive(it->second) ? std::next(it) : m_by_name.erase(it);
    }
}

}  // namespace kzr::FT
