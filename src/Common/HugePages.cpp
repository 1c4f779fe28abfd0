#include "Common/HugePages.h"

#include <sys/mman.h>

#include <cstdlib>

namespace kzr::Common {

void* AllocateHugePageBacked(std::size_t bytes) {
    if (bytes > ~std::size_t(0) - kHugePageBytes) return nullptr;
    const std::size_t rounded = (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    void* p = std::aligned_alloc(kHugePageBytes, rounded ? rounded : kHugePageBytes);
#if defined(MADV_HUGEPAGE)
    if (p) ::madvise(p, rounded, MADV_HUGEPAGE);
#endif
    return p;
}

}  // namespace kzr::Common
