#include "Common/AlignedNew.h"

#include <cstdlib>
#include <new>

namespace kzr {

void* AlignedNew64(std::size_t size) {
    if (size == 0) size = 1;
    for (;;) {
        void* block = nullptr;
        if (posix_memalign(&block, 64, size) == 0) return block;
        // The handler frees memory, installs another handler or throws; with
        // none installed nothing more can be had.
        const std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

}  // namespace kzr
