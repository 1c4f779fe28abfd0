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
//
// The huge page where the used bytes end is backed by small pages while it
// holds only a little of them (kSmallTailBytes): the system clears each huge
// page whole on its first touch, and a page of 1275 x 1650 pixels ends 27 KB
// into its fifth. When the buffer comes to use more of that huge page, its
// small pages are replaced by a fresh huge page holding the same bytes.
class GrowableRegion {
public:
    // Small pages fault in one by one, a few microseconds each; a huge page's
    // first touch clears 2 MiB, which takes as long as some 50 to 100 of them.
    static constexpr std::size_t kSmallTailBytes = std::size_t(128) << 10;

    explicit GrowableRegion(std::size_t limit) noexcept : m_limit(limit) {}
    ~GrowableRegion() { Release(); }
    GrowableRegion(const GrowableRegion&) = delete;
    GrowableRegion& operator=(const GrowableRegion&) = delete;

    // The start of the region with at least bytes writable (at most the
    // limit), of which the caller writes the first used (at most bytes);
    // nullptr when that cannot be had: past the limit the region is then as
    // it was, otherwise it is to be released. The bytes below the most used
    // so far are where they were; those past them are not kept.
    UInt8* Grow(std::size_t bytes, std::size_t used) noexcept;
    UInt8* Grow(std::size_t bytes) noexcept { return Grow(bytes, bytes); }
    // Gives the memory and the address space back; the next Grow starts a
    // region of fresh memory.
    void Release() noexcept;

    UInt8* Data() const noexcept { return mp_base; }
    std::size_t Writable() const noexcept { return m_writable; }

private:
    bool MakeWritable(std::size_t bytes) noexcept;
    // Backs the huge pages that used reaches, past those used before.
    bool BackUsed(std::size_t used) noexcept;

    static constexpr std::size_t kNoSmallTail = ~std::size_t(0);

    std::size_t m_limit;
    UInt8* mp_base = nullptr;
    std::size_t m_reserved = 0;
    std::size_t m_writable = 0;
    std::size_t m_granted = 0;  // the most bytes asked for
    std::size_t m_used = 0;     // the most bytes used
    // Offset of the huge page backed by small pages, or kNoSmallTail.
    std::size_t m_small_tail = kNoSmallTail;
};

}  // namespace kzr::Common
