#pragma once
// kzr::Layout::OpenHashTable: unsigned 32-bit keys to unsigned 32-bit
// values, open addressing with triangular probing over a power-of-two slot
// count (at least 16), no allocation per entry. 0xFFFFFFFF is the empty key
// and is never stored. The float manager keeps its float ids in these.
// kzr::Layout::FlagMap: the same over 64-bit keys to a byte; the font side
// of a pagination keeps the faces it handed out for output in one.
#include <vector>

#include "Common/Types.h"

namespace kzr::Layout {

class OpenHashTable {
public:
    static constexpr UInt32 kEmptyKey = 0xFFFFFFFFu;
    static constexpr UInt32 kMinSlots = 16;

    OpenHashTable() = default;
    // Room for about `entries` entries from the start.
    explicit OpenHashTable(UInt32 entries);

    // Adds key -> value, or overwrites the value of a present key. The
    // empty key is ignored. Grows first when count >= slots / 2 - 1.
    void Insert(UInt32 key, UInt32 value);
    // The value of key, or nullptr.
    const UInt32* Find(UInt32 key) const noexcept;
    bool Contains(UInt32 key) const noexcept { return Find(key) != nullptr; }
    // Every slot empty, count 0; the slots stay.
    void Clear() noexcept;
    // Keys in slot order.
    std::vector<UInt32> Keys() const;

    UInt32 Size() const noexcept { return m_count; }
    UInt32 SlotCount() const noexcept { return UInt32(m_slots.size() / 2); }

private:
    void Grow(UInt64 wanted_entries);
    UInt32* FindSlot(UInt32 key) noexcept;

    // Key, value pairs.
    std::vector<UInt32> m_slots;
    UInt32 m_count = 0;
};

// Open-addressing map from 64-bit keys to a byte (-1 marks an empty slot);
// probes at triangular offsets, grows to keep under half full.
class FlagMap {
public:
    explicit FlagMap(UInt32 entries = 32);
    void Insert(UInt64 key, UInt8 value);
    // Null when absent.
    const UInt8* Find(UInt64 key) const;
    UInt32 Capacity() const noexcept { return static_cast<UInt32>(m_slots.size()); }
    UInt32 Count() const noexcept { return m_count; }
    void Clear();

private:
    struct Slot {
        UInt64 m_key = ~UInt64{0};
        UInt8 m_value = 0;
    };
    size_t Probe(UInt64 key) const;
    void Grow(size_t capacity);
    std::vector<Slot> m_slots;
    UInt32 m_count = 0;
};

}  // namespace kzr::Layout
