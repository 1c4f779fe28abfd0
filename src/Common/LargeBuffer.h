#pragma once
// Scratch buffers of many megabytes for rendering and image decoding, and a
// pool that hands the same memory out again for the next band or image.
//
// Below its threshold a buffer lives on the heap, 64-byte aligned; at or
// above it, or when the heap has nothing, it is an anonymous shared mapping,
// which goes back to the system when released. Neither class locks.
#include <cstddef>
#include <memory>

#include "Common/FlexVector.h"
#include "Common/Types.h"

namespace kzr {

class LargeBufferMapping;

class LargeBuffer {
public:
    static constexpr UInt32 kDefaultThreshold = 0x40000000;  // 1 GiB

    LargeBuffer();
    // Empty with that threshold; a size above 0 is obtained as by Allocate.
    LargeBuffer(UInt64 size, UInt32 threshold);
    LargeBuffer(LargeBuffer&& other) noexcept;
    LargeBuffer& operator=(LargeBuffer&& other) noexcept;
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;
    ~LargeBuffer();

    // Size 0 changes nothing. Otherwise the present memory is given up (its
    // contents are lost) and at least `size` bytes are obtained; when neither
    // the heap nor a mapping can supply them, throws
    // kzr::Common::BadAllocException and the buffer keeps no heap block.
    void Allocate(UInt64 size);

    // The mapping's size and address when there is a mapping, else the heap
    // block's.
    UInt64 GetSize() const;
    unsigned char* GetData() const;
    bool IsMapped() const { return m_mapping != nullptr; }
    UInt32 GetThreshold() const { return m_threshold; }

    // Releases the heap block; a mapping is kept.
    void Free();
    // Exchanges everything, the threshold included.
    void Swap(LargeBuffer& other) noexcept;

private:
    bool AllocateOnHeap(UInt64 size);

    unsigned char* m_heap_data = nullptr;  // a multiple of 64, or null
    UInt32 m_heap_size = 0;
    Int32 m_alignment_offset = 0;           // heap data minus the block malloc returned
    std::unique_ptr<LargeBufferMapping> m_mapping;
    UInt32 m_threshold = kDefaultThreshold;
};

// Buffers are never removed: an index stays valid for the pool's life. A
// buffer is free or in use; Acquire takes one, only ReleaseAll frees them.
class LargeBufferPool {
public:
    struct Block {
        unsigned char* data;
        UInt64 size;  // the size asked for
    };

    LargeBufferPool();
    LargeBufferPool(const LargeBufferPool&) = delete;
    LargeBufferPool& operator=(const LargeBufferPool&) = delete;
    ~LargeBufferPool();

    // A buffer of at least n bytes, the best fitting free one (or a new one,
    // sizes rounded up to 4096), marked in use. Returns its data and n.
    Block Acquire(UInt64 n);
    // Marks every buffer free again; memory and contents stay.
    void ReleaseAll();
    // Releases the heap blocks of the free buffers; mappings stay.
    void FreeIdleMemory();

    UInt32 GetBufferCount() const { return m_buffers.size(); }
    const LargeBuffer& GetBuffer(UInt32 index) const { return m_buffers[index]; }
    UInt32 GetFreeCount() const { return m_free.size(); }
    UInt32 GetInUseCount() const { return m_in_use.size(); }

private:
    FlexVector<LargeBuffer, 0> m_buffers;
    FlexVector<UInt32, 0> m_free;
    FlexVector<UInt32, 0> m_in_use;
};

}  // namespace kzr
