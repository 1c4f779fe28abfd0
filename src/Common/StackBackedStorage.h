#pragma once
// Storage of N item slots inside the object, followed by a heap block.
//
// While no heap block exists the inline slots are active and the capacity is
// N items; after the first growth the items live in the heap block (first
// 2N items, then doubling) and the inline slots hold nothing until the block
// is released. The slots are raw: the owner constructs and destroys items.
// Growth past kMaxAlignedBufferBytes throws kzr::Common::BadAllocException.
#include <cstring>

#include "Common/AlignedBuffer.h"
#include "Common/AlignedBufferStorage.h"
#include "Common/Exception.h"
#include "Common/Types.h"

namespace kzr {

template <class T, UInt32 N>
class StackBackedStorage {
    static_assert(N > 0, "use AlignedBufferStorage for heap-only storage");

public:
    using tItemMover = ItemMover<T>;
    static constexpr UInt32 kInlineCount = N;

    StackBackedStorage() noexcept { std::memset(m_inline, 0, sizeof m_inline); }
    StackBackedStorage(const StackBackedStorage&) = delete;
    StackBackedStorage& operator=(const StackBackedStorage&) = delete;

    T* Data() const noexcept {
        return HasHeapBlock() ? reinterpret_cast<T*>(m_buffer.GetData()) : InlineData();
    }
    UInt32 Capacity() const noexcept {
        return HasHeapBlock() ? m_buffer.GetCapacity() / tItemMover::kItemBytes : N;
    }
    bool HasHeapBlock() const noexcept { return m_buffer.GetCapacity() != 0; }
    T* InlineData() const noexcept {
        return reinterpret_cast<T*>(const_cast<unsigned char*>(m_inline));
    }
    const AlignedBuffer<16>& Buffer() const noexcept { return m_buffer; }

    // Makes room for new_size items (new_size > Capacity()), keeping the first
    // old_size items.
    void GrowHeapArray(UInt32 old_size, UInt64 new_size) {
        if (!HaveEnoughBytes(new_size, tItemMover::kItemBytes)) {
            // The code is the required count as its 32-bit pattern.
            Common::ReportText<Common::BadAllocException>(
                {"new_size is over the maximum capacity of AlignedBuffer.", 132, __FILE__,
                 "GrowHeapArray(UInt32 old_size, UInt32 new_size)"},
                "Bad Allocation", static_cast<int>(static_cast<UInt32>(new_size)));
        }
        constexpr UInt32 kMaxItems = kMaxAlignedBufferBytes / tItemMover::kItemBytes;
        const bool was_inline = !HasHeapBlock();
        UInt64 new_cap = UInt64{Capacity()} * 2;
        if (new_cap >= kMaxItems) new_cap = kMaxItems;
        if (new_size > new_cap) new_cap = new_size;

        AlignedBuffer<16> fresh;
        fresh.Allocate(static_cast<UInt32>(new_cap) * tItemMover::kItemBytes);
        T* to = reinterpret_cast<T*>(fresh.GetData());
        tItemMover::Relocate(Data(), old_size, to);
        if constexpr (kIsByteItem<T>) {
            std::memset(to + old_size, 0, static_cast<std::size_t>(new_cap) - old_size);
            // Byte vectors find zeros when the inline slots become active again.
            if (was_inline) std::memset(m_inline, 0, old_size);
        }
        m_buffer.Swap(fresh);
    }

    // Releases the heap block, making the inline slots active again; the items
    // in the block must have been destroyed.
    void Free() noexcept { m_buffer.Free(); }

    // Exchanges the heap blocks only; the caller deals with inline items.
    void SwapHeap(StackBackedStorage& other) noexcept { m_buffer.Swap(other.m_buffer); }

private:
    alignas(T) unsigned char m_inline[N * sizeof(T)];
    AlignedBuffer<16> m_buffer;
};

}  // namespace kzr
