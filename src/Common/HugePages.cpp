#include "Common/HugePages.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define KZR_REGION_POISONED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KZR_REGION_POISONED 1
#endif
#endif
#if defined(KZR_REGION_POISONED)
#include <sanitizer/asan_interface.h>
#endif

namespace kzr::Common {

namespace {

// Under the address sanitizer the bytes past those granted are poisoned, as
// the end of a heap block is: a buffer read or written past its size is
// reported though the huge page it ends in is writable.
void Poison(UInt8* p, std::size_t bytes) noexcept {
#if defined(KZR_REGION_POISONED)
    ASAN_POISON_MEMORY_REGION(p, bytes);
#else
    (void)p;
    (void)bytes;
#endif
}

void Unpoison(UInt8* p, std::size_t bytes) noexcept {
#if defined(KZR_REGION_POISONED)
    ASAN_UNPOISON_MEMORY_REGION(p, bytes);
#else
    (void)p;
    (void)bytes;
#endif
}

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

UInt8* GrowableRegion::Grow(std::size_t bytes, std::size_t used) noexcept {
    if (bytes > m_limit) return nullptr;
    used = std::min(used, bytes);
    if (bytes <= m_granted && used <= m_used) return mp_base;
    if (bytes > m_writable && !MakeWritable(bytes)) return nullptr;
    if (used > m_used) {
        if (!BackUsed(used)) return nullptr;
        m_used = used;
    }
    if (bytes > m_granted) {
        Unpoison(mp_base + m_granted, bytes - m_granted);
        Poison(mp_base + bytes, m_writable - bytes);
        m_granted = bytes;
    }
    return mp_base;
}

bool GrowableRegion::BackUsed(std::size_t used) noexcept {
    if (m_small_tail != kNoSmallTail && used > m_small_tail + kSmallTailBytes) {
        // The bytes of the small pages move to a fresh huge page: a huge
        // page is made only where the page tables hold no small pages, so
        // the part is mapped anew. Its first write (the copy back) takes the
        // huge page.
        UInt8* const tail = mp_base + m_small_tail;
        const std::size_t kept = m_used - m_small_tail;
        std::unique_ptr<UInt8[]> saved(new (std::nothrow) UInt8[kept]);
        if (!saved) return false;
        std::memcpy(saved.get(), tail, kept);
        constexpr int kFlags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED;
        if (::mmap(tail, kHugePageBytes, PROT_READ | PROT_WRITE, kFlags, -1, 0) == MAP_FAILED) return false;
#if defined(MADV_HUGEPAGE)
        ::madvise(tail, kHugePageBytes, MADV_HUGEPAGE);
#endif
        std::memcpy(tail, saved.get(), kept);
        // A sanitizer may clear the marks of a new mapping.
        Poison(mp_base + m_granted, m_writable - m_granted);
        m_small_tail = kNoSmallTail;
    }
    const std::size_t last = used & ~(kHugePageBytes - 1);
    // A huge page that used ends just inside and that holds nothing yet.
    if (last >= m_used && used - last <= kSmallTailBytes && used != last) {
#if defined(MADV_NOHUGEPAGE)
        if (::madvise(mp_base + last, kHugePageBytes, MADV_NOHUGEPAGE) == 0) m_small_tail = last;
#endif
    }
    return true;
}

bool GrowableRegion::MakeWritable(std::size_t bytes) noexcept {
    if (!mp_base) {
        // Inaccessible address space costs no memory and no commitment;
        // one huge page more leaves room to align the start.
        const std::size_t reserved = RoundUpToHugePages(m_limit);
        constexpr int kFlags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
        void* const p = ::mmap(nullptr, reserved + kHugePageBytes, PROT_NONE, kFlags, -1, 0);
        if (p == MAP_FAILED) return false;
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
    if (::mprotect(mp_base + m_writable, writable - m_writable, PROT_READ | PROT_WRITE) != 0) return false;
    m_writable = writable;
    return true;
}

void GrowableRegion::Release() noexcept {
    if (mp_base) {
        // The next mapping at these addresses starts unpoisoned.
        Unpoison(mp_base, m_writable);
        ::munmap(mp_base, m_reserved);
    }
    mp_base = nullptr;
    m_reserved = m_writable = m_granted = m_used = 0;
    m_small_tail = kNoSmallTail;
}

}  // namespace kzr::Common
