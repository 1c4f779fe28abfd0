/*
 * Obtains raw blocks through a replaceable allocation function, places an aligned start inside
 * each, and remembers the distance back to the block's true start so that it can be freed.
 * Allocation, release and swapping keep pointer, capacity and offset in step; an empty buffer has
 * all three at zero.
 */
#include "Common/AlignedBuffer.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "Common/Exception.h"

namespace kzr {

namespace {

std::atomic<AlignedBufferAllocFn> g_alloc_fn{nullptr};

void* AllocateBlock(std::size_t num_bytes) {
    const AlignedBufferAllocFn fn = g_alloc_fn.load(std::memory_order_relaxed);
    return fn ? fn(num_bytes) : std::malloc(num_bytes);
}

}  // namespace

AlignedBufferAllocFn SetAlignedBufferAllocator(AlignedBufferAllocFn fn) noexcept {
    return g_alloc_fn.exchange(fn);
}

template <UInt32 kAlignment>
void AlignedBuffer<kAlignment>::Allocate(UInt32 num_bytes) {
    // The old block goes first, so its contents are lost even when the allocation below throws; a
    // caller that must keep them fills a second buffer and swaps.
    Free();
    if (num_bytes == 0) return;

    // Rounded up and one alignment unit spare, so an aligned start always fits.
    // In 64 bits: near 4 GiB the sum does not fit 32.
    const UInt64 block_bytes =
        ((static_cast<UInt64>(num_bytes) + kAlignment - 1) & ~UInt64{kAlignment - 1}) + kAlignment;
    void* allocated_array = AllocateBlock(static_cast<std::size_t>(block_bytes));
    if (allocated_array == 0) {
        // The code is the size asked of the allocator, as its 32-bit pattern.
        Common::ReportText<Common::BadAllocException>(
            {"allocated_array == 0", 223, __FILE__, "Allocate(UInt32 num_bytes)"}, "Bad Allocation",
            static_cast<int>(static_cast<UInt32>(block_bytes)));
    }
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(allocated_array);
    // For example, 20 bytes ask for 32 + 16 = 48; a start of 0x1008 rounds up to 0x1010, giving
    // offset 8.
    const std::uintptr_t aligned = (start + kAlignment - 1) & ~std::uintptr_t{kAlignment - 1};
    m_data = static_cast<unsigned char*>(allocated_array) + (aligned - start);
    m_capacity = num_bytes;
    m_alignment_offset = static_cast<Int32>(aligned - start);
}

template <UInt32 kAlignment>
void AlignedBuffer<kAlignment>::Free() noexcept {
    // free() accepts only the address the allocator returned, so the offset is taken off first.
    if (m_data) std::free(m_data - m_alignment_offset);
    m_data = nullptr;
    m_capacity = 0;
    m_alignment_offset = 0;
}

template <UInt32 kAlignment>
void AlignedBuffer<kAlignment>::Swap(AlignedBuffer& other) noexcept {
    std::swap(m_data, other.m_data);
    std::swap(m_capacity, other.m_capacity);
    std::swap(m_alignment_offset, other.m_alignment_offset);
}

template class AlignedBuffer<16>;

}  // namespace kzr
