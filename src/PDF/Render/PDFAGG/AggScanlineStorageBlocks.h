#pragma once
// The block-allocated array under the scanline storage: items live in blocks
// of 2^kShift that never move, so indices and pointers into a block stay
// valid while the array grows; only the table of block pointers is copied,
// growing by a fixed step.
//
// Limits: no array holds more blocks than kMaxAlignedBufferBytes of items
// (the limit of the toolkit's growable arrays); adding beyond it is the
// error report with kzr::StorageCapacityException, and a failed allocation
// throws kzr::Common::BadAllocException. Either leaves the items already
// held as they were. Counts are 32-bit and never wrap.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

#include "Common/AlignedBuffer.h"
#include "Common/Exception.h"

namespace kzr { namespace PDF {

namespace AggBlocks {
// Memory from the C allocator; null is the toolkit's allocation failure.
[[noreturn]] void ReportNoMemory(const char* function);
[[noreturn]] void ReportCapacity();
inline void* Allocate(size_t bytes, const char* function)
{
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p) ReportNoMemory(function);
    return p;
}
}  // namespace AggBlocks

template <class T, unsigned kShift>
class AggBlockArray
{
    static_assert(std::is_trivially_copyable<T>::value, "block items are plain records");

public:
    static constexpr uint32_t kBlockSize = uint32_t(1) << kShift;
    static constexpr uint32_t kBlockMask = kBlockSize - 1;
    // Blocks that fit the toolkit's largest array.
    static constexpr uint32_t kDefaultBlockLimit =
        static_cast<uint32_t>(uint64_t(kMaxAlignedBufferBytes) / (uint64_t(kBlockSize) * sizeof(T)));

    explicit AggBlockArray(uint32_t table_step, uint32_t block_limit = kDefaultBlockLimit)
        : m_table_step(table_step ? table_step : 1), m_block_limit(block_limit)
    {
    }
    AggBlockArray(const AggBlockArray&) = delete;
    AggBlockArray& operator=(const AggBlockArray&) = delete;
    ~AggBlockArray() { Free(); }

    uint32_t Size() const { return m_size; }
    uint32_t BlockCount() const { return m_num_blocks; }
    uint32_t TableCapacity() const { return m_max_blocks; }
    uint32_t TableStep() const { return m_table_step; }

    // Unchecked: the index must be below Size().
    T& operator[](uint32_t i) { return m_blocks[i >> kShift][i & kBlockMask]; }
    const T& operator[](uint32_t i) const { return m_blocks[i >> kShift][i & kBlockMask]; }

    void Add(const T& item)
    {
        EnsureBlock(m_size >> kShift);
        m_blocks[m_size >> kShift][m_size & kBlockMask] = item;
        ++m_size;
    }

    // n items (0 < n < kBlockSize) inside one block, skipping the rest of the
    // current block when it is too short. Gives the first index, or -1 (and
    // takes nothing) when the run would end past max_end.
    int64_t AllocateContinuous(uint32_t n, uint64_t max_end)
    {
        if (n == 0 || n >= kBlockSize) return -1;
        uint64_t index = m_size;
        const uint32_t rest = kBlockSize - (m_size & kBlockMask);
        if (n > rest) index += rest;
        if (index + n > max_end) return -1;
        EnsureBlock(static_cast<uint32_t>(index >> kShift));
        m_size = static_cast<uint32_t>(index + n);
        return static_cast<int64_t>(index);
    }

    // Empties the array; the blocks stay for reuse.
    void RemoveAll() { m_size = 0; }

    void Free()
    {
        for (uint32_t i = m_num_blocks; i > 0; --i) std::free(m_blocks[i - 1]);
        std::free(m_blocks);
        m_blocks = nullptr;
        m_size = m_num_blocks = m_max_blocks = 0;
    }

    // Replaces the items with a copy of other's (only the used blocks are
    // copied). The step and the limit stay this array's own.
    void CopyFrom(const AggBlockArray& other)
    {
        if (this == &other) return;
        RemoveAll();
        const uint32_t used = (other.m_size + kBlockMask) >> kShift;
        for (uint32_t b = 0; b < used; ++b) {
            EnsureBlock(b);
            const uint32_t count = (b + 1 == used && (other.m_size & kBlockMask)) ? (other.m_size & kBlockMask)
                                                                                  : kBlockSize;
            std::memcpy(static_cast<void*>(m_blocks[b]), other.m_blocks[b], size_t(count) * sizeof(T));
        }
        m_size = other.m_size;
    }

    void Swap(AggBlockArray& other) noexcept
    {
        std::swap(m_size, other.m_size);
        std::swap(m_num_blocks, other.m_num_blocks);
        std::swap(m_max_blocks, other.m_max_blocks);
        std::swap(m_blocks, other.m_blocks);
        std::swap(m_table_step, other.m_table_step);
        std::swap(m_block_limit, other.m_block_limit);
    }

private:
    // Makes block nb exist (blocks are made in order, so nb <= m_num_blocks).
    void EnsureBlock(uint32_t nb)
    {
        if (nb < m_num_blocks) return;
        if (nb >= m_block_limit) AggBlocks::ReportCapacity();
        if (nb >= m_max_blocks) {
            const uint64_t cap = uint64_t(m_max_blocks) + m_table_step;
            const uint32_t new_cap = static_cast<uint32_t>(cap < m_block_limit ? cap : m_block_limit);
            T** table = static_cast<T**>(AggBlocks::Allocate(size_t(new_cap) * sizeof(T*), "AllocateBlock"));
            if (m_num_blocks) std::memcpy(static_cast<void*>(table), m_blocks, size_t(m_num_blocks) * sizeof(T*));
            std::free(m_blocks);
            m_blocks = table;
            m_max_blocks = new_cap;
        }
        m_blocks[nb] = static_cast<T*>(AggBlocks::Allocate(size_t(kBlockSize) * sizeof(T), "AllocateBlock"));
        ++m_num_blocks;
    }

    uint32_t m_size = 0;
    uint32_t m_num_blocks = 0;
    uint32_t m_max_blocks = 0;
    T** m_blocks = nullptr;
    uint32_t m_table_step;
    uint32_t m_block_limit;
};

}}  // namespace kzr::PDF
