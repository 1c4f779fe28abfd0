/*
 * Allocates, copies, joins and frees character arrays and counted byte strings, each a single
 * block with its data right after the header. Both kinds get their memory through one helper that
 * picks the pool or the heap. Array creation runs through NewArray, which checks the size, zeroes
 * the block and records its origin, and zqCharArrayFree later relies on that record.
 */
#include "PageModel/ZQCharArray.h"

#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnStatus.h"

#include <cstdlib>
#include <cstring>

namespace kzr::PageModel {

namespace {

// The largest count for which header plus entries still fits in size_t, so the size computed in
// NewArray cannot wrap to a small block.
constexpr std::uint64_t kMaxEntries = (SIZE_MAX - sizeof(ZQCharArray)) / sizeof(ZQCharEntry);

void* Allocate(VqnChainBlock* pool, std::size_t size, const char* tag) {
    return pool ? vqnChainAlloc(pool, size) : vqnMalloc(size, tag);
}

ZQCharArray* NewArray(VqnChainBlock* pool, std::uint64_t n, const char* tag) {
    if (n > kMaxEntries) {
        VQN_SET_ERROR(kVqnNoMemory, "%s", tag);
        return nullptr;
    }
    const std::size_t size = sizeof(ZQCharArray) + static_cast<std::size_t>(n) * sizeof(ZQCharEntry);
    auto* array = static_cast<ZQCharArray*>(Allocate(pool, size, tag));
    if (!array) return nullptr;
    // Zeroing the whole block matters to callers that fill only part of it: in vqnCharArrayDup the
    // spare entries past count stay zero.
    std::memset(array, 0, size);
    array->pooled = pool ? 1 : 0;
    array->count = n;
    array->capacity = n;
    return array;
}

}  // namespace

ZQCharArray* zqCharArrayCreate(VqnChainBlock* pool, const ZQCharEntry* entries, std::uint64_t n) {
    ZQCharArray* array = NewArray(pool, n, __FILE__);
    if (array && entries && n) std::memcpy(zqCharEntries(array), entries, static_cast<std::size_t>(n) * sizeof *entries);
    return array;
}

ZQCharArray* zqCharArrayAlloc(VqnChainBlock* pool, std::uint64_t n, const char* tag, int) {
    return NewArray(pool, n, tag ? tag : __FILE__);
}

ZQCharArray* zqCharArrayJoin(const ZQCharArray* a, const ZQCharArray* b) {
    // Subtracting instead of adding keeps the test from wrapping, given that b's count is itself
    // within kMaxEntries, as NewArray ensures.
    if (!a || !b || a->count > kMaxEntries - b->count) return nullptr;
    ZQCharArray* joined = NewArray(nullptr, a->count + b->count, __FILE__);
    if (!joined) return nullptr;
    vqnCharEntriesCopy(zqCharEntries(joined), zqCharEntries(a), a->count);
    vqnCharEntriesCopy(zqCharEntries(joined) + a->count, zqCharEntries(b), b->count);
    return joined;
}

void zqCharArrayFree(ZQCharArray* array) {
    if (array && !array->pooled) std::free(array);
}

ZQCharArray* vqnCharArrayDup(const ZQCharArray* array, VqnChainBlock* chain) {
    if (!array) return nullptr;
    // Spare room is kept: an array with count 3 and capacity 8 gives a copy with 8 entries, of
    // which 3 are copied. NewArray sets count to 8, so it is put back to 3 afterwards.
    const std::uint64_t entries = array->capacity > array->count ? array->capacity : array->count;
    ZQCharArray* copy = NewArray(chain, entries, "vqnCharArrayDup");
    if (!copy) return nullptr;
    vqnCharEntriesCopy(zqCharEntries(copy), zqCharEntries(array), array->count);
    copy->count = array->count;
    return copy;
}

int vqnCharArrayCopy(ZQCharArray* dst, const ZQCharArray* src) {
    if (!dst || !src) return vqnClearError();
    // The limit is dst's capacity, not its current count, so a shortened array can grow again
    // without a new allocation.
    if (src->count > dst->capacity) {
        VQN_SET_ERROR(kVqnBufferTooSmall, "vqnCharArrayCopy");
        return vqnGetError();
    }
    vqnCharEntriesCopy(zqCharEntries(dst), zqCharEntries(src), src->count);
    dst->count = src->count;
    return vqnClearError();
}

void vqnCharEntriesCopy(ZQCharEntry* dst, const ZQCharEntry* src, std::uint64_t n) {
    // memmove lets the two ranges overlap, for instance when entries shift within one array.
    if (dst && src && n && dst != src) std::memmove(dst, src, static_cast<std::size_t>(n) * sizeof *src);
}

std::uint16_t* istrdupcs(const ZQCharArray* array, VqnChainBlock* chain, const char* tag) {
    if (!array) return nullptr;
    std::uint16_t* s = nullptr;
    // Below this bound (count + 1) * 2 cannot wrap. A larger count leaves s null and takes the
    // same error path as a failed allocation.
    if (array->count < SIZE_MAX / 2 - 1) {
        const std::size_t size = (static_cast<std::size_t>(array->count) + 1) * 2;
        s = static_cast<std::uint16_t*>(chain ? vqnChainAlloc(chain, size) : vqnMalloc(size, tag ? tag : "istrdupcs"));
    }
    if (!s) {
        VQN_SET_ERROR(kVqnNoMemory, "istrdupcs");
        return nullptr;
    }
    const ZQCharEntry* entries = zqCharEntries(array);
    // A zero would end the string early, so codes 0x41, 0, 0x42 become 0x41, 0x20, 0x42 and then
    // the terminator.
    for (std::uint64_t i = 0; i < array->count; ++i) s[i] = entries[i].code ? entries[i].code : 0x20;
    s[array->count] = 0;
    return s;
}

ZQString* zqStringCreate(VqnChainBlock* pool, const void* bytes, std::uint64_t length) {
    // Room for the header, the bytes and a zero after them.
    if (length > SIZE_MAX - 23) {
        VQN_SET_ERROR(kVqnNoMemory, "ZQSTRING");
        return nullptr;
    }
    const std::size_t size = static_cast<std::size_t>(length) + 23;
    static_assert(sizeof(ZQString) + 1 <= 23, "the header and the zero fit the spare bytes");
    auto* s = static_cast<ZQString*>(Allocate(pool, size, "ZQSTRING"));
    if (!s) return nullptr;
    // The word stays zero for pool strings too, so unlike an array a string does not tell where
    // its memory came from.
    std::memset(s, 0, sizeof *s);
    s->length = length;
    std::uint8_t* data = zqStringBytes(s);
    if (bytes && length) std::memcpy(data, bytes, static_cast<std::size_t>(length));
    data[length] = 0;
    return s;
}

std::uint64_t zqStringLength(const ZQString* s) { return s ? s->length : 0; }

std::uint8_t* zqStringBytes(ZQString* s) { return s ? reinterpret_cast<std::uint8_t*>(s + 1) : nullptr; }

const std::uint8_t* zqStringBytes(const ZQString* s) {
    return s ? reinterpret_cast<const std::uint8_t*>(s + 1) : nullptr;
}

void zqStringSetWord(ZQString* s, std::uint32_t value) {
    if (s) s->word = value;
}

}  // namespace kzr::PageModel
