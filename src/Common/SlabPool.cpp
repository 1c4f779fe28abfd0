/*
 * Serves memory by moving an offset through malloc blocks and recycles it in whole blocks.
 * DoAllocate bumps within the current slab and, when too little room is left, puts a slab from the
 * pool or from malloc at the front of its chain. ReleaseSlabs walks that chain newest first, and
 * each slab goes to the callback, then to the pool or to free. The same m_next field links a slab
 * into an allocator's chain or the pool's, so a slab may be on just one of them.
 */
#include "Common/SlabPool.h"

#include <cstdlib>

#include "Common/Exception.h"

namespace kzr {

SlabPool::SlabPool(UInt32 slab_size) : m_slab_size(slab_size) {
    if (slab_size <= Slab::SlabSize()) {
        Common::Report<Common::Exception>({
            "slab_size > Slab::SlabSize()", 19, __FILE__, "SlabPool"},
            "Slab size must be greater than the size of the slab header");
    }
}

SlabPool::~SlabPool() {
    while (m_head) {
        Slab* next = m_head->m_next;
        std::free(m_head);
        m_head = next;
    }
}

Slab* SlabPool::Take(std::size_t bytes) {
    // The constructor refuses a slab size of 16 or less, so the subtraction cannot wrap. Checking
    // the head is enough, as GiveBack keeps slabs of one size only.
    if (!m_head || m_slab_size - Slab::SlabSize() < bytes) return nullptr;
    Slab* slab = m_head;
    m_head = slab->m_next;
    slab->m_next = nullptr;
    return slab;
}

void SlabPool::GiveBack(Slab* slab) {
    if (!slab) return;
    if (slab->m_size != m_slab_size) {
        std::free(slab);
        return;
    }
    slab->m_free_offset = Slab::SlabSize();
    slab->m_next = m_head;
    m_head = slab;
}

UInt32 SlabPool::CountFree() const {
    UInt32 count = 0;
    for (const Slab* slab = m_head; slab; slab = slab->m_next) ++count;
    return count;
}

SlabAllocator::SlabAllocator(UInt32 slab_size) : m_slab_size(slab_size) {}

SlabAllocator::SlabAllocator(SlabPool& pool) : m_pool(&pool), m_slab_size(pool.GetSlabSize()) {}

SlabAllocator::~SlabAllocator() { ReleaseSlabs(); }

void SlabAllocator::Deallocate(void* address, const char* file, int line) {}

void* SlabAllocator::DoAllocate(std::size_t size) {
    // The slab header holds 32-bit sizes: a request that cannot be described
    // there is refused before anything is rounded or added.
    if (size > 0xFFFFFFFFu - Slab::SlabSize() - 7) ReportBadAlloc(KZR_SITE("size fits a slab", "DoAllocate"), size);
    // Rounding keeps the free offset a multiple of 8: 13 becomes 20, then 16 once the low three
    // bits are cleared.
    const UInt32 bytes = static_cast<UInt32>((size + 7) & ~std::size_t{7});

    if (!m_current || m_current->m_size - m_current->m_free_offset < bytes) {
        Slab* slab = m_pool ? m_pool->Take(bytes) : nullptr;
        if (!slab) {
            const UInt32 needed = bytes + Slab::SlabSize();
            // A request too big for a normal slab gets one of exactly its size, which GiveBack
            // later frees instead of keeping.
            const UInt32 slab_bytes = needed > m_slab_size ? needed : m_slab_size;
            slab = static_cast<Slab*>(std::malloc(slab_bytes));
            if (!slab) ReportBadAlloc(KZR_SITE("slab != 0", "DoAllocate"), slab_bytes);
            slab->m_size = slab_bytes;
            slab->m_free_offset = Slab::SlabSize();
        }
        slab->m_next = m_current;
        m_current = slab;
    }

    void* address = m_current->Bytes() + m_current->m_free_offset;
    m_current->m_free_offset += bytes;
    return address;
}

void SlabAllocator::DoDeallocate(void* address) {}

void SlabAllocator::Reset() { ReleaseSlabs(); }

void SlabAllocator::UndoLastAllocation(void* address) {
    // The address must lie in the current slab, as it does right after DoAllocate returned it.
    m_current->m_free_offset =
        static_cast<UInt32>(static_cast<unsigned char*>(address) - m_current->Bytes());
}

void SlabAllocator::ReleaseSlabs() {
    while (m_current) {
        Slab* slab = m_current;
        if (m_release_callback) m_release_callback(slab);
        // The link is read before the slab is let go, because GiveBack overwrites m_next.
        m_current = slab->m_next;
        if (m_pool) {
            m_pool->GiveBack(slab);
        } else {
            std::free(slab);
        }
    }
}

}  // namespace kzr
