/*
 * Gives allocators their shared behaviour: the public slots of BasicAllocator forward to the Do
 * slots, which do the real work. Mallocator overrides the public slots to put the tracking hooks
 * around malloc, realloc and free, handing them the caller's file and line. An allocator that
 * implements just allocation and release inherits a reallocation that copies. ReportBadAlloc turns
 * a failed request into an exception.
 */
#include "Common/Allocators.h"

#include <cstring>

#include "Common/Exception.h"
#include "Common/StringRef.h"

namespace kzr {

namespace {

// The two tracking hooks. They record nothing in this build; every block the
// Mallocator hands out or takes back passes through them.
void RecordAllocation(void* address, std::size_t size, const char* file, int line) {}
void RecordRelease(void* address, const char* file, int line) {}

}  // namespace

void ReportBadAlloc(const Common::ReportSite& site, std::uint64_t size) {
    const int code = size <= 0xFFFFFFFFu ? static_cast<int>(static_cast<std::uint32_t>(size)) : -1;
    Common::ReportText<Common::BadAllocException>(site, "Bad Allocation", code);
}

BasicAllocator::~BasicAllocator() = default;

void* BasicAllocator::Allocate(std::size_t size, const char* file, int line) {
    return DoAllocate(size);
}

void BasicAllocator::Deallocate(void* address, const char* file, int line) {
    DoDeallocate(address);
}

void* BasicAllocator::Reallocate(void* address, std::size_t old_size, std::size_t new_size,
                                 const char* file, int line) {
    return DoReallocate(address, old_size, new_size);
}

void* BasicAllocator::DoReallocate(void* address, std::size_t old_size, std::size_t new_size) {
    void* block = DoAllocate(new_size);
    // Keep the old block when there is nothing to move it to.
    if (!block && new_size != 0) ReportBadAlloc(KZR_SITE("new_block != 0", "DoReallocate"), new_size);
    // Growing from 40 bytes to 100 and shrinking from 100 to 40 both copy 40; any more would run
    // past the end of one of the blocks.
    const std::size_t keep = old_size < new_size ? old_size : new_size;
    if (address && block && keep != 0) std::memcpy(block, address, keep);
    // The release has to follow the copy, which still reads the old block. When new_size is 0 and
    // the new block is null, nothing is copied, the old block still goes back and null is
    // returned.
    DoDeallocate(address);
    return block;
}

Mallocator& Mallocator::Instance() {
    static Mallocator instance;
    return instance;
}

void* Mallocator::Allocate(std::size_t size, const char* file, int line) {
    void* block = DoAllocate(size);
    RecordAllocation(block, size, file, line);
    return block;
}

void Mallocator::Deallocate(void* address, const char* file, int line) {
    RecordRelease(address, file, line);
    DoDeallocate(address);
}

void* Mallocator::Reallocate(void* address, std::size_t old_size, std::size_t new_size,
                             const char* file, int line) {
    // Recorded while the address still names a live block, since realloc may free it.
    RecordRelease(address, file, line);
    void* block = DoReallocate(address, old_size, new_size);
    RecordAllocation(block, new_size, file, line);
    return block;
}

void* Mallocator::DoAllocate(std::size_t size) { return std::malloc(size); }

void Mallocator::DoDeallocate(void* address) { std::free(address); }

void* Mallocator::DoReallocate(void* address, std::size_t old_size, std::size_t new_size) {
    // The C library knows the old size itself. On failure realloc returns null and keeps the old
    // block, where the base version throws.
    return std::realloc(address, new_size);
}

StringRef AllocateStringCopy(const StringRef& text, BasicAllocator& allocator) {
    if (text.empty()) return StringRef();
    // Widened before the addition, so that the largest 32-bit length does not wrap to 0.
    const std::size_t bytes = std::size_t{text.size()} + 1;
    auto* copy = static_cast<char*>(allocator.DoAllocate(bytes));
    if (!copy) ReportBadAlloc(KZR_SITE("copy != 0", "AllocateStringCopy"), bytes);
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return StringRef(copy, text.size());
}

void ShutDownAllocators() {}

}  // namespace kzr
