#pragma once
// A raw block of memory from the C allocator whose usable area starts on an
// alignment boundary (16 bytes is the only alignment instantiated).
//
// The buffer owns its block and frees it on destruction; it knows nothing of
// items (AlignedBufferStorage, StackBackedStorage and FlexVector build on it).
// No block exceeds kMaxAlignedBufferBytes. An allocator failure throws
// kzr::Common::BadAllocException ("Bad Allocation") and leaves the buffer empty.
#include <cstddef>

#include "Common/Types.h"

namespace kzr {

// The largest block any buffer or container may hold: 4096 bytes short of 4 GiB.
inline constexpr UInt32 kMaxAlignedBufferBytes = 0xFFFFF000u;

template <UInt32 kAlignment>
class AlignedBuffer {
    static_assert(kAlignment != 0 && (kAlignment & (kAlignment - 1)) == 0,
                  "alignment must be a power of two");

public:
    AlignedBuffer() noexcept = default;
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    ~AlignedBuffer() { Free(); }

    // Releases the present block, then obtains room for num_bytes (nothing for
    // 0). The new contents are uninitialised.
    void Allocate(UInt32 num_bytes);
    // Releases the block and empties the buffer.
    void Free() noexcept;
    void Swap(AlignedBuffer& other) noexcept;

    unsigned char* GetData() const noexcept { return m_data; }
    UInt32 GetCapacity() const noexcept { return m_capacity; }
    Int32 GetAlignmentOffset() const noexcept { return m_alignment_offset; }

private:
    unsigned char* m_data = nullptr;  // usable area, a multiple of kAlignment
    UInt32 m_capacity = 0;            // usable bytes at m_data
    Int32 m_alignment_offset = 0;     // m_data minus the block the allocator gave
};

extern template class AlignedBuffer<16>;

// Where every AlignedBuffer block comes from. Tests and fuzz builds install a
// replacement to fail or observe allocations; it must return blocks that
// free() releases, or null. Passing null restores malloc. Returns the previous
// function. Not for use while another thread allocates.
using AlignedBufferAllocFn = void* (*)(std::size_t num_bytes);
AlignedBufferAllocFn SetAlignedBufferAllocator(AlignedBufferAllocFn fn) noexcept;

}  // namespace kzr
