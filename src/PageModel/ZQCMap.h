#pragma once
// A font's character map: font codes to Unicode (the content of a ToUnicode
// map), the cached test whether a code is mapped, the reverse lookup with
// its table, and the process-wide composite-character table that collapses
// a multi-character mapping back into one character.
//
// Maps come from untrusted PDFs: a code range may claim up to 2^32 codes and
// a "usecmap" chain may loop. Every walk up the parents stops after
// kZQCMapMaxDepth maps, the reverse scan never goes past 0xFFFF and visits a
// code at most once in a map's life, and reverse entries live in the pool
// the map was made with (the document's), so they go with the document.

#include <cstdint>

#include "PageModel/VqnTree.h"

namespace kzr::PDF {
struct VqnFont;
}

namespace kzr::PageModel {

struct VqnChainBlock;
struct ZQCharArray;
struct ZQDoc;
struct ZQString;

constexpr int kZQCMapMaxRanges = 512;
// Maps consulted in one walk: the map itself and its parents.
constexpr int kZQCMapMaxDepth = 16;
// Entries one map may hold.
constexpr std::int32_t kZQCMapMaxEntries = 1 << 20;
// The highest code the reverse lookup and the cache consider.
constexpr std::uint32_t kZQCMapMaxCode = 0xFFFF;
// Codes one reverse entry keeps.
constexpr int kZQCMapRevSlots = 20;
constexpr std::uint32_t kZQCMapRevEmpty = 0xFFFFFFFEu;
constexpr std::uint32_t kZQCMapRevNone = 0xFFFFFFFFu;

enum ZQCMapKind : std::uint8_t {
    kZQCMapSingle = 1,  // one value for every code of the range
    kZQCMapRange = 2,   // base value plus the offset in the range
    kZQCMapString = 3,  // big-endian 16-bit values
};

struct ZQCMapEntry {
    std::uint8_t kind;
    std::uint32_t low;
    std::uint32_t high;
    union {
        std::uint16_t value;
        ZQString* string;
    } val;
};

// Cached states of zqCMapIsMapped.
enum : std::uint8_t { kZQCMapUnknown = 0, kZQCMapNotMapped = 1, kZQCMapMapped = 2 };

struct ZQCMapRevEntry {
    VqnTreeNode node;
    std::uint16_t unicode;
    std::uint32_t codes[kZQCMapRevSlots];
};

struct ZQCMap {
    std::uint32_t codeRanges[kZQCMapMaxRanges][2];
    std::int32_t codeRangeCount;
    ZQCMapEntry* maps;
    std::int32_t mapCount;
    std::int32_t mapCapacity;
    // Kind-3 strings and reverse entries; ownPool is set when the map made
    // it itself (no document) and frees it with the map.
    VqnChainBlock* pool;
    VqnChainBlock* ownPool;
    // 65536 states, made on first use.
    std::uint8_t* isMappedLut;
    VqnTree revLut;
    // One bit per code the reverse scan has visited; freed once the scan
    // has been through every range.
    std::uint8_t* revVisited;
    std::uint8_t revScanned;
    ZQCMap* parent;
};

// An empty map whose strings and reverse entries come from the document's
// pool; without a document (or pool) the map keeps a pool of its own.
// Null with status 4 when the memory cannot be had.
ZQCMap* zqCMapCreate(ZQDoc* doc);
// Frees the map's own blocks; not the parent, not the document's pool.
void zqCMapFree(ZQCMap* map);
// Status 19 when the map already holds kZQCMapMaxRanges ranges or low > high.
int zqCMapAddCodeRange(ZQCMap* map, std::uint32_t low, std::uint32_t high);
// Kinds 1 and 2 take value; kind 3 copies the bytes (big-endian pairs).
int zqCMapAddEntry(ZQCMap* map, std::uint8_t kind, std::uint32_t low, std::uint32_t high, std::uint16_t value);
int zqCMapAddString(ZQCMap* map, std::uint32_t low, std::uint32_t high, const void* bytes, std::uint64_t length);
void zqCMapSetParent(ZQCMap* map, ZQCMap* parent);

int zqCMapIsMapped(ZQCMap* map, std::uint32_t code);
int zqCMapLookup(ZQCMap* map, PDF::VqnFont* font, std::uint16_t* values, int capacity, std::uint32_t code);
int zqCMapLookupDefault(ZQCMap* map, PDF::VqnFont* font, std::uint16_t* values, int capacity, std::uint32_t code);
std::int32_t zqCMapReverse(ZQCMap* map, PDF::VqnFont* font, std::uint16_t unicode);
void zqCMapRevLutSet(ZQCMap* map, std::uint16_t unicode, std::uint32_t code);
// The same on a tree whose entries come from pool.
void zqCMapRevLutSetAt(VqnTree* root, VqnChainBlock* pool, std::uint16_t unicode, std::uint32_t code);
// The reverse entry of a value, or null.
const ZQCMapRevEntry* zqCMapRevLutGet(const ZQCMap* map, std::uint16_t unicode);

std::int32_t zqCompositeFind(const char* text);
ZQCharArray* zqCMapConvertChars(ZQCMap* map, PDF::VqnFont* font, const ZQCharArray* chars);

}  // namespace kzr::PageModel
