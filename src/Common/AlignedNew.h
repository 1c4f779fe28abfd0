#pragma once
// Aligned memory the way operator new gets it.
#include <cstddef>

namespace kzr {

// size bytes (1 for 0) aligned to 64: when none is had, the installed
// new-handler runs and the allocation is tried again, for as long as a
// handler is installed; without one std::bad_alloc. The block goes back
// with std::free.
void* AlignedNew64(std::size_t size);

}  // namespace kzr
