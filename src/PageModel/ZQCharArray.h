#pragma once
// The characters of a text visual as a counted array of fixed-size entries,
// and raw byte data (font and character-map strings) as a counted byte
// string. Either lives in a page's pool (a chain, whose memory is given back
// all at once) or on the heap; the array's pooled byte tells which, so that
// freeing only hands heap blocks back. Sizes are 64-bit and checked before
// allocating; copies into an existing array never exceed its capacity.

#include <cstddef>
#include <cstdint>

namespace kzr::PageModel {

struct VqnChainBlock;

struct ZQCharEntry {
    std::uint16_t code;         // in the font, or Unicode when stored as Unicode
    std::uint16_t displayCode;  // drawn and tested; 0xE501 when the font lacks it
    std::uint32_t glyph;
    float startX;
    float startY;
    float endX;  // the pen position after the character
    float endY;
    std::uint32_t layout;
};

struct ZQCharArray {
    std::uint8_t pooled;  // 1 when the array came from a pool
    std::uint64_t count;
    std::uint64_t capacity;
};

inline ZQCharEntry* zqCharEntries(ZQCharArray* array) { return reinterpret_cast<ZQCharEntry*>(array + 1); }
inline const ZQCharEntry* zqCharEntries(const ZQCharArray* array) {
    return reinterpret_cast<const ZQCharEntry*>(array + 1);
}

// n entries copied in, from the pool when one is given; null on failure.
ZQCharArray* zqCharArrayCreate(VqnChainBlock* pool, const ZQCharEntry* entries, std::uint64_t n);
// n zero entries (count and capacity n); the tag names heap allocations.
ZQCharArray* zqCharArrayAlloc(VqnChainBlock* pool, std::uint64_t n, const char* tag, int line);
#define zqCharArrayNew(pool, n) ::kzr::PageModel::zqCharArrayAlloc((pool), (n), __FILE__, __LINE__)
// a's entries then b's in a new heap array; null when either is missing.
ZQCharArray* zqCharArrayJoin(const ZQCharArray* a, const ZQCharArray* b);
// Heap arrays are freed; pooled ones are left to their pool.
void zqCharArrayFree(ZQCharArray* array);

// A copy of the whole array (header and every allocated entry) from the
// chain, or from the heap without one.
ZQCharArray* vqnCharArrayDup(const ZQCharArray* array, VqnChainBlock* chain);
// src's count and entries over dst, which keeps its own pooled byte and
// capacity; status 1 and nothing copied when dst cannot hold them.
int vqnCharArrayCopy(ZQCharArray* dst, const ZQCharArray* src);
void vqnCharEntriesCopy(ZQCharEntry* dst, const ZQCharEntry* src, std::uint64_t n);
// The entries' codes as a new istr (a code 0 as a space), from the chain or
// with the tag; status 4 "istrdupcs" and null on failure.
std::uint16_t* istrdupcs(const ZQCharArray* array, VqnChainBlock* chain, const char* tag);

struct ZQString {
    std::uint32_t word;  // its first byte is the pooled byte
    std::uint64_t length;
};

// length bytes (and a zero byte after them) from the pool or the heap
// ("ZQSTRING"); the pooled byte is left clear. Null on failure.
ZQString* zqStringCreate(VqnChainBlock* pool, const void* bytes, std::uint64_t length);
std::uint64_t zqStringLength(const ZQString* s);
std::uint8_t* zqStringBytes(ZQString* s);
const std::uint8_t* zqStringBytes(const ZQString* s);
void zqStringSetWord(ZQString* s, std::uint32_t value);

}  // namespace kzr::PageModel
