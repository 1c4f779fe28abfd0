#include "Common/LargeBuffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <utility>

#include "Common/Allocators.h"
#include "Common/Exception.h"

namespace kzr {

// An anonymous shared mapping: readable, writable, backed by no file, given
// back to the system with munmap.
class LargeBufferMapping {
public:
    // Null when the system refuses the mapping.
    static std::unique_ptr<LargeBufferMapping> Create(UInt64 size) {
        if (size == 0 || size > SIZE_MAX) return nullptr;
        void* base = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) return nullptr;
        return std::unique_ptr<LargeBufferMapping>(
            new LargeBufferMapping(static_cast<unsigned char*>(base), size));
    }

    LargeBufferMapping(const LargeBufferMapping&) = delete;
    LargeBufferMapping& operator=(const LargeBufferMapping&) = delete;
    ~LargeBufferMapping() { munmap(m_base, static_cast<std::size_t>(m_size)); }

    unsigned char* GetBase() const { return m_base; }
    UInt64 GetSize() const { return m_size; }

private:
    LargeBufferMapping(unsigned char* base, UInt64 size) : m_base(base), m_size(size) {}

    unsigned char* m_base;
    UInt64 m_size;
};

LargeBuffer::LargeBuffer() = default;

LargeBuffer::LargeBuffer(UInt64 size, UInt32 threshold) : m_threshold(threshold) {
    if (size > 0) Allocate(size);
}

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept { Swap(other); }

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
    if (this != &other) {
        LargeBuffer gone(std::move(*this));
        Swap(other);
    }
    return *this;
}

LargeBuffer::~LargeBuffer() { Free(); }

UInt64 LargeBuffer::GetSize() const { return m_mapping ? m_mapping->GetSize() : m_heap_size; }

unsigned char* LargeBuffer::GetData() const {
    return m_mapping ? m_mapping->GetBase() : m_heap_data;
}

void LargeBuffer::Free() {
    if (m_heap_data) std::free(m_heap_data - m_alignment_offset);
    m_heap_data = nullptr;
    m_heap_size = 0;
    m_alignment_offset = 0;
}

void LargeBuffer::Swap(LargeBuffer& other) noexcept {
    std::swap(m_heap_data, other.m_heap_data);
    std::swap(m_heap_size, other.m_heap_size);
    std::swap(m_alignment_offset, other.m_alignment_offset);
    std::swap(m_mapping, other.m_mapping);
    std::swap(m_threshold, other.m_threshold);
}

bool LargeBuffer::AllocateOnHeap(UInt64 size) {
    // size < threshold <= 0xFFFFFFFF, so the block size cannot wrap.
    const UInt64 block_size = ((size + 63) & ~UInt64{63}) + 64;
    auto* block = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(block_size)));
    if (!block) return false;
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t aligned = (address + 63) & ~std::uintptr_t{63};
    m_alignment_offset = static_cast<Int32>(aligned - address);
    m_heap_data = block + m_alignment_offset;
    m_heap_size = static_cast<UInt32>(size);
    return true;
}

void LargeBuffer::Allocate(UInt64 size) {
    if (size == 0) return;
    Free();

    if (size < m_threshold && AllocateOnHeap(size)) {
        // The data is the mapping's while one exists: a kept mapping would
        // hide the new block, and may be smaller than it.
        m_mapping.reset();
        return;
    }

    if (std::unique_ptr<LargeBufferMapping> region = LargeBufferMapping::Create(size)) {
        m_mapping = std::move(region);
        return;
    }

    // Neither heap nor a new mapping: an old mapping serves only if it is
    // large enough, else the request is refused rather than answered short.
    if (GetSize() < size) {
        ReportBadAlloc({"failed to allocate", 83, __FILE__, "Allocate(UInt32 num_bytes)"}, size);
    }
}

LargeBufferPool::LargeBufferPool() = default;

LargeBufferPool::~LargeBufferPool() = default;

LargeBufferPool::Block LargeBufferPool::Acquire(UInt64 n) {
    if (n > ~UInt64{0} - 4095) {
        ReportBadAlloc({"failed to allocate", 83, __FILE__, "Allocate(UInt32 num_bytes)"}, n);  // code -1: n is past 32 bits
    }
    const UInt64 length = (n + 4095) & ~UInt64{4095};

    // Best fit among the free buffers: the smallest of at least n bytes,
    // else the largest below n; a buffer of exactly n bytes ends the search.
    const UInt32 free_count = m_free.size();
    UInt32 best = free_count;  // position in m_free
    UInt64 best_size = 0;
    for (UInt32 i = 0; i < free_count; ++i) {
        const UInt64 size = m_buffers[m_free[i]].GetSize();
        if (size >= n && (best == free_count || best_size < n || size < best_size)) {
            best = i;
            best_size = size;
            if (size == n) break;
        } else if (size < n && (best == free_count || (best_size < n && size > best_size))) {
            best = i;
            best_size = size;
        }
    }

    UInt32 index;
    if (best == free_count) {
        LargeBuffer fresh(length, LargeBuffer::kDefaultThreshold);
        index = m_buffers.size();
        m_in_use.Reserve(m_in_use.size() + 1);
        m_buffers.PushBack(std::move(fresh));
        m_in_use.PushBack(index);
    } else {
        index = m_free[best];
        m_in_use.PushBack(index);  // may throw: nothing has changed yet
        m_free[best] = m_free[free_count - 1];
        m_free.Resize(free_count - 1);
    }

    LargeBuffer& buffer = m_buffers[index];
    if (buffer.GetSize() < n) buffer.Allocate(length);
    return Block{buffer.GetData(), n};
}

void LargeBufferPool::ReleaseAll() {
    m_free.Reserve(m_buffers.size());
    while (m_in_use.size() > 0) {
        const UInt32 last = m_in_use.size() - 1;
        m_free.PushBack(m_in_use[last]);
        m_in_use.Resize(last);
    }
}

void LargeBufferPool::FreeIdleMemory() {
    for (UInt32 i = 0; i < m_free.size(); ++i) m_buffers[m_free[i]].Free();
}

}  // namespace kzr
