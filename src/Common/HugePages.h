#pragma once
// Memory for buffers of megabytes that are filled and swept whole: aligned to
// and rounded up to huge pages, and the system asked to back it so. With small
// pages a fresh buffer takes a page fault every 4 KiB, and each sweep misses
// the address translation cache page by page.
#include <cstddef>

namespace kzr::Common {

constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;

// A block of at least bytes, aligned to kHugePageBytes, given back with
// std::free; nullptr when it cannot be had.
void* AllocateHugePageBacked(std::size_t bytes);

}  // namespace kzr::Common
