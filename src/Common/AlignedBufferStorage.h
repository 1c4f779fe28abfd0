#pragma once
// Heap storage of items in one AlignedBuffer<16>, and the item mover shared
// by the storages.
//
// The storage holds raw slots; which of them hold live items is the owner's
// business (FlexVector keeps the count). Growth obtains the new block before
// moving anything and releases the old one last, so a failed growth leaves
// the storage as it was. Byte items (text) keep every byte past the kept ones
// zero in a new block.
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "Common/AlignedBuffer.h"
#include "Common/Exception.h"
#include "Common/Types.h"

namespace kzr {

// Single-byte integral items: the byte vectors that may hold text.
template <class T>
inline constexpr bool kIsByteItem =
    sizeof(T) == 1 && std::is_integral_v<T> && !std::is_same_v<T, bool>;

// True when count items of item_bytes each fit the largest block.
constexpr bool HaveEnoughBytes(UInt64 count, UInt32 item_bytes) {
    return count * item_bytes <= kMaxAlignedBufferBytes;
}

// Moves items between blocks: plain items by memcpy, others by move (or, when
// moving may throw, copy) construction followed by destruction of the source.
template <class T>
struct ItemMover {
    static constexpr UInt32 kItemBytes = static_cast<UInt32>(sizeof(T));
    static_assert(alignof(T) <= 16, "items need at most 16-byte alignment");

    // Constructs count items at to from the items at from, then destroys
    // those at from. The two ranges do not overlap.
    static void Relocate(T* from, UInt32 count, T* to) {
        if constexpr (std::is_trivially_copyable_v<T>) {
            // (from is tested too: it keeps a false -Wnonnull of g++ -O2 quiet.)
            if (count && from) std::memcpy(static_cast<void*>(to), from, std::size_t{count} * sizeof(T));
        } else if constexpr (std::is_nothrow_move_constructible_v<T>) {
            for (UInt32 i = 0; i < count; ++i) ::new (static_cast<void*>(to + i)) T(std::move(from[i]));
            for (UInt32 i = 0; i < count; ++i) from[i].~T();
        } else {
            UInt32 i = 0;
            try {
                for (; i < count; ++i) ::new (static_cast<void*>(to + i)) T(std::as_const(from[i]));
            } catch (...) {
                while (i) to[--i].~T();
                throw;
            }
            for (i = 0; i < count; ++i) from[i].~T();
        }
    }
};

// The new capacity, in items, of a heap array of item_bytes-sized items that
// holds capacity items and must hold required: the first block holds 128
// bytes' worth of items, later ones double. Throws StorageCapacityException
// past kMaxAlignedBufferBytes. Only called when required > capacity.
inline UInt32 NextHeapCapacity(UInt32 item_bytes, UInt32 capacity, UInt64 required) {
    UInt64 new_cap;
    if (capacity == 0) {
        const UInt64 first = (128 + UInt64{item_bytes} - 1) / item_bytes;
        new_cap = required > first ? required : first;
    } else if (item_bytes == 1 && capacity >= 0x80000000u) {
        // Doubling would pass 4 GiB: the last step goes to the largest block.
        new_cap = kMaxAlignedBufferBytes;
        if (required > new_cap) new_cap = required;
    } else {
        new_cap = UInt64{capacity} * 2;
        if (required > new_cap) new_cap = required;
    }
    if (!HaveEnoughBytes(new_cap, item_bytes)) {
        Common::ReportText<StorageCapacityException>(
            {"HaveEnoughBytes(new_cap, tItemMover::kItemBytes)", 71, __FILE__, "GrowHeapArray"},
            "required buffer exceeds maximum size");
    }
    return static_cast<UInt32>(new_cap);
}

template <class T>
class AlignedBufferStorage {
public:
    using tItemMover = ItemMover<T>;

    AlignedBufferStorage() noexcept = default;
    AlignedBufferStorage(const AlignedBufferStorage&) = delete;
    AlignedBufferStorage& operator=(const AlignedBufferStorage&) = delete;

    T* Data() const noexcept { return reinterpret_cast<T*>(m_buffer.GetData()); }
    UInt32 Capacity() const noexcept { return m_buffer.GetCapacity() / tItemMover::kItemBytes; }
    bool HasHeapBlock() const noexcept { return m_buffer.GetData() != nullptr; }
    const AlignedBuffer<16>& Buffer() const noexcept { return m_buffer; }

    // Makes room for required items (required > Capacity()), keeping the
    // first count items.
    void GrowHeapArray(UInt32 count, UInt64 required) {
        const UInt32 new_cap = NextHeapCapacity(tItemMover::kItemBytes, Capacity(), required);
        AlignedBuffer<16> fresh;
        fresh.Allocate(new_cap * tItemMover::kItemBytes);
        T* to = reinterpret_cast<T*>(fresh.GetData());
        tItemMover::Relocate(Data(), count, to);
        if constexpr (kIsByteItem<T>) std::memset(to + count, 0, new_cap - count);
        m_buffer.Swap(fresh);
    }

    // Releases the block; the items in it must have been destroyed.
    void Free() noexcept { m_buffer.Free(); }

    // Exchanges the blocks (items move with them).
    void SwapHeap(AlignedBufferStorage& other) noexcept { m_buffer.Swap(other.m_buffer); }

private:
    AlignedBuffer<16> m_buffer;
};

}  // namespace kzr
