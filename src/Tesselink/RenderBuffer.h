#pragma once
// The raster fallback's render buffers: a few megabytes each, filled and
// swept whole by every render. From one huge page on they are aligned to
// and rounded up to huge pages and the system is asked to back them so: a
// fresh buffer of small pages takes a page fault every 4 KiB, which costs a
// one-page conversion more than the fill itself.
#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#include "Common/Types.h"

namespace kzr::tesselink {

constexpr std::size_t kRenderHugePageBytes = std::size_t(2) << 20;

template <class T>
struct HugePageAllocator {
    using value_type = T;
    HugePageAllocator() noexcept = default;
    template <class U>
    HugePageAllocator(const HugePageAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > (~std::size_t(0) - kRenderHugePageBytes) / sizeof(T)) throw std::bad_alloc();
        const std::size_t bytes = n * sizeof(T);
        void* p = nullptr;
        if (bytes >= kRenderHugePageBytes) {
            const std::size_t rounded = (bytes + kRenderHugePageBytes - 1) & ~(kRenderHugePageBytes - 1);
            p = std::aligned_alloc(kRenderHugePageBytes, rounded);
#if defined(MADV_HUGEPAGE)
            if (p) ::madvise(p, rounded, MADV_HUGEPAGE);
#endif
        } else {
            p = std::malloc(bytes ? bytes : 1);
        }
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }

    friend bool operator==(const HugePageAllocator&, const HugePageAllocator&) noexcept { return true; }
    friend bool operator!=(const HugePageAllocator&, const HugePageAllocator&) noexcept { return false; }
};

using RenderBuffer = std::vector<UInt8, HugePageAllocator<UInt8>>;

}  // namespace kzr::tesselink
