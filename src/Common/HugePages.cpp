#include "Common/HugePages.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace kzr::Common {

namespace {

std::size_t RoundUpToHugePages(std::size_t bytes) noexcept {
    return (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
}

}  // namespace

void* AllocateHugePageBacked(std::size_t bytes) {
    if (bytes > ~std::size_t(0) - kHugePageBytes) return nullptr;
    const std::size_t rounded = RoundUpToHugePages(bytes);
    void* p = std::aligned_alloc(kHugePageBytes, rounded ? rounded : kHugePageBytes);
#if defined(MADV_HUGEPAGE)
    if (p) ::madvise(p, rounded, MADV_HUGEPAGE);
#endif
    return p;
}

UInt8* GrowableRegion::Grow(std::size_t bytes) noexcept {
    if (bytes > m_limit) return nullptr;
    if (bytes <= m_writable) return mp_base;
    if (!mp_base) {
        // Inaccessible address space costs no memory and no commitment;
        // one huge page more leaves room to align the start.
        const std::size_t reserved = RoundUpToHugePages(m_limit);
        constexpr int kFlags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
        void* const p = ::mmap(nullptr, reserved + kHugePageBytes, PROT_NONE, kFlags, -1, 0);
        if (p == MAP_FAILED) return nullptr;
        UInt8* const start = static_cast<UInt8*>(p);
        const std::size_t head = (kHugePageBytes - reinterpret_cast<std::uintptr_t>(start) % kHugePageBytes) %
                                 kHugePageBytes;
        if (head) ::munmap(start, head);
        ::munmap(start + head + reserved, kHugePageBytes - head);
        mp_base = start + head;
        m_reserved = reserved;
#if defined(MADV_HUGEPAGE)
        // The advice stays with the parts made writable.
        ::madvise(mp_base, m_reserved, MADV_HUGEPAGE);
#endif
    }
    const std::size_t writable = RoundUpToHugePages(bytes);
    if (::mprotect(mp_base + m_writable, writable - m_writable, PROT_READ | PROT_WRITE) != 0) return nullptr;
    m_writable = writable;
    return mp_base;
}

void GrowableRegion::Release() noexcept {
    if (mp_base) ::munmap(mp_base, m_reserved);
    mp_base = nullptr;
    m_reserved = m_writable = 0;
}

}  // namespace kzr::Common
