#pragma once
// The raster fallback's render buffers: a few megabytes each, filled and
// swept whole by every render. From one huge page on they are backed by huge
// pages: the page faults of a fresh buffer of small pages cost a one-page
// conversion more than the fill itself.
#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#include "Common/HugePages.h"
#include "Common/Types.h"

namespace kzr::tesselink {

template <class T>
struct HugePageAllocator {
    using value_type = T;
    HugePageAllocator() noexcept = default;
    template <class U>
    HugePageAllocator(const HugePageAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > (~std::size_t(0) - Common::kHugePageBytes) / sizeof(T)) throw std::bad_alloc();
        const std::size_t bytes = n * sizeof(T);
        void* p = bytes >= Common::kHugePageBytes ? Common::AllocateHugePageBacked(bytes)
                                                  : std::malloc(bytes ? bytes : 1);
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }

    friend bool operator==(const HugePageAllocator&, const HugePageAllocator&) noexcept { return true; }
    friend bool operator!=(const HugePageAllocator&, const HugePageAllocator&) noexcept { return false; }
};

using RenderBuffer = std::vector<UInt8, HugePageAllocator<UInt8>>;

}  // namespace kzr::tesselink
