#pragma once
// Memory for buffers of megabytes that are filled and swept whole: aligned to
// and rounded up to huge pages, and the system asked to back it so. With small
// pages a fresh buffer takes a page fault every 4 KiB, and each sweep misses
// the address translation cache page by page.
#include <cstddef>

#include "Common/Types.h"

namespace kzr::Common {

constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;

// A block of at least bytes, aligned to kHugePageBytes, given back with
// std::free; nullptr when it cannot be had.
void* AllocateHugePageBacked(std::size_t bytes);

// Address space for one buffer that grows up to a bound without moving:
// reserved on first use, made writable as it grows in whole huge pages, and
// backed by huge pages. Growing keeps the memory and the bytes it holds, so
// a buffer grown for a larger page faults in only what it adds; a new buffer
// would have all of its memory fresh (cleared by the system) and the old
// one's given back.
class GrowableRegion {
public:
    explicit GrowableRegion(std::size_t limit) noexcept : m_limit(limit) {}
    ~GrowableRegion() { Release(); }
    GrowableRegion(const GrowableRegion&) = delete;
    GrowableRegion& operator=(const GrowableRegion&) = delete;

    // The start of the region with at least bytes writable (at most the
    // limit), the bytes written before where they were; nullptr when that
    // cannot be had, the region then as it was.
    UInt8* Grow(std::size_t bytes) noexcept;
    // Gives the memory and the address space back; the next Grow starts a
    // region of fresh memory.
    void Release() noexcept;

    UInt8* Data() const noexcept { return mp_base; }
    std::size_t Writable() const noexcept { return m_writable; }

private:
    bool MakeWritable(std::size_t bytes) noexcept;

    std::size_t m_limit;
    UInt8* mp_base = nullptr;
    std::size_t m_reserved = 0;
    std::size_t m_writable = 0;
    std::size_t m_granted = 0;  // the most bytes asked for
};

}  // namespace kzr::Common
