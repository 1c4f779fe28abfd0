/*
 * Maps character codes to Unicode text and back, through entries that cover code ranges and a
 * chain of parent maps searched in turn. A forward lookup first asks a per-map cache of mapped
 * codes, then takes the first entry holding the code, and moves on to the parent when that yields
 * nothing. The reverse lookup consults a tree of recorded codes and, on a miss, scans the code
 * ranges bit by bit, recording what it passes so that later calls resume where the last one
 * stopped. Changing entries, ranges or the parent resets cached state, so changes must go through
 * the functions here. The converter at the end rewrites a character array with the forward lookup,
 * joining or splitting entries where a code stands for several characters.
 */
#include "PageModel/ZQCMap.h"

#include <cstdlib>
#include <cstring>

#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/VqnString.h"
#include "PageModel/ZQCharArray.h"
#include "PageModel/ZQObj.h"

namespace kzr::PageModel {

namespace {

// One character and the byte text it stands for. zqCompositeFind goes from text to character, so
// where two rows share a text their order decides the answer.
struct CompositeRow {
    std::uint16_t unicode;
    const char* text;
};

// Windows-1252 texts; the first matching row wins ("DZ" is U+01C4).
constexpr CompositeRow kComposites[] = {
    {0xE502, ""},
    {0xFB00, "ff"},
    {0xFB01, "fi"},
    {0xFB02, "fl"},
    {0xFB05, "ft"},
    {0x0131, "i"},
    {0x0132, "IJ"},
    {0x0133, "ij"},
    {0x013D, "L\x92"},
    {0x013E, "l\x92"},
    {0x013F, "L\xB7"},
    {0x0140, "l\xB7"},
    {0x0141, "L"},
    {0x0142, "l"},
    {0x0149, "\x92n"},
    {0x0152, "\x8C"},
    {0x0153, "\x9C"},
    {0x0160, "\x8A"},
    {0x0161, "\x9A"},
    {0x0178, "\xFF"},
    {0x017D, "Z"},
    {0x017E, "\x9E"},
    {0x0192, "\x83"},
    {0x01A0, "O'"},
    {0x01A1, "o'"},
    {0x01AF, "U'"},
    {0x01B0, "u'"},
    {0x01C4, "DZ"},
    {0x01C5, "D\x9E"},
    {0x01C6, "d\x9E"},
    {0x01C7, "LJ"},
    {0x01C8, "Lj"},
    {0x01C9, "lj"},
    {0x01CA, "NJ"},
    {0x01CA, "NJ"},
    {0x01CB, "Nj"},
    {0x01CC, "nj"},
    {0x01F1, "DZ"},
    {0x01F2, "Dz"},
    {0x01F3, "dz"},
    {0x2013, "\x96"},
    {0x2014, "\x97"},
    {0x2019, "\x92"},
    {0x201A, ","},
    {0x201C, "\x93"},
    {0x201D, "\x94"},
    {0x201E, "\x84"},
    {0x2018, "'"},
    {0x2020, "\x86"},
    {0x2021, "/"},
    {0x2022, "\x95"},
    {0x2024, "."},
    {0x2025, ".."},
    {0x2026, "\x85"},
    {0x2027, "\xB7"},
    {0x2030, "\x89"},
    {0x2032, "\x92"},
    {0x2033, "\x94"},
    {0x2034, "\x92\x92\x92"},
    {0x2035, "\x91"},
    {0x2036, "\x93"},
    {0x2037, "\x91\x91\x91"},
    {0x2038, "^"},
    {0x2039, "\x8B"},
    {0x203A, "\x9B"},
    {0x203C, "!!"},
    {0x203D, "?!"},
    {0x203E, "-"},
    {0x2044, "/"},
    {0x2070, "0"},
    {0x2071, "1"},
    {0x2072, "2"},
    {0x2073, "3"},
    {0x2074, "4"},
    {0x2075, "5"},
    {0x2076, "6"},
    {0x2077, "7"},
    {0x2078, "8"},
    {0x2079, "9"},
    {0x2080, "0"},
    {0x2081, "1"},
    {0x2082, "2"},
    {0x2083, "3"},
    {0x2084, "4"},
    {0x2085, "5"},
    {0x2086, "6"},
    {0x2087, "7"},
    {0x2088, "8"},
    {0x2089, "9"},
    {0x20AC, "\x80"},
    {0x2100, "a/c"},
    {0x2101, "a/s"},
    {0x2102, "C"},
    {0x2103,
     "\xB0"
     "C"},
    {0x2105, "c/o"},
    {0x2106, "c/u"},
    {0x2109,
     "\xB0"
     "F"},
    {0x2114, "lb"},
    {0x2115, "'N'"},
    {0x2116, "No"},
    {0x2117, "(p)"},
    {0x2120, "SM"},
    {0x2121, "TEL"},
    {0x2122, "\x92"},
    {0x2153, "1/3"},
    {0x2154, "2/3"},
    {0x2155, "1/5"},
    {0x2156, "2/5"},
    {0x2157, "3/5"},
    {0x2158, "4/5"},
    {0x2159, "1/6"},
    {0x215A, "5/6"},
    {0x215B, "1/8"},
    {0x215C, "3/8"},
    {0x215D, "5/8"},
    {0x215E, "7/8"},
    {0x215F, "1/"},
    {0x2160, "I"},
    {0x2161, "II"},
    {0x2162, "III"},
    {0x2163, "IV"},
    {0x2164, "V"},
    {0x2165, "VI"},
    {0x2166, "VII"},
    {0x2167, "VIII"},
    {0x2168, "IX"},
    {0x2169, "X"},
    {0x216A, "XI"},
    {0x216B, "XII"},
    {0x2171, "ii"},
    {0x2172, "iii"},
    {0x2173, "iv"},
    {0x2174, "v"},
    {0x2175, "vi"},
    {0x2176, "vii"},
    {0x2177, "viii"},
    {0x2178, "ix"},
    {0x2179, "x"},
    {0x217A, "xi"},
    {0x217B, "xii"},
    {0x2212, "-"},
    {0x02BB, "'"},
    {0x02BC, "'"},
    {0x02BD, "\x60"},
    {0x02C4, "^"},
};
// Adding or removing a row means changing this count too, or the build stops.
static_assert(sizeof kComposites / sizeof kComposites[0] == 145, "the composite table has 145 rows");

constexpr std::size_t kOwnPoolSize = 16 * 1024;
constexpr std::size_t kCodeCount = static_cast<std::size_t>(kZQCMapMaxCode) + 1;

// The casts need the tree node to be the first member of ZQCMapRevEntry. Both keys are 16 bits
// wide, so their difference fits an int.
int CompareRev(const VqnTreeNode* inTree, const VqnTreeNode* other) {
    const auto* a = reinterpret_cast<const ZQCMapRevEntry*>(inTree);
    const auto* b = reinterpret_cast<const ZQCMapRevEntry*>(other);
    return static_cast<int>(a->unicode) - static_cast<int>(b->unicode);
}

// A tree without a compare function has not been set up yet and counts as empty. The key entry
// lives on the stack and serves only for the comparison.
ZQCMapRevEntry* FindRev(const VqnTree* tree, std::uint16_t unicode) {
    if (!tree->compare) return nullptr;
    ZQCMapRevEntry key{};
    key.unicode = unicode;
    return reinterpret_cast<ZQCMapRevEntry*>(vqnTreeFind(&key.node, tree));
}

// The map's own entry that holds the code, or null.
const ZQCMapEntry* OwnEntry(const ZQCMap* map, std::uint32_t code) {
    // Entries are tried in the order they were added, both ends inclusive, so of two overlapping
    // entries the earlier one wins.
    for (std::int32_t i = 0; i < map->mapCount; ++i) {
        const ZQCMapEntry& e = map->maps[i];
        if (e.low <= code && e.high >= code) return &e;
    }
    return nullptr;
}

// Allocates the cache, one byte per code, on first use. The zero fill stands for kZQCMapUnknown.
// Without memory it answers null, and zqCMapIsMapped then works from the entries alone.
std::uint8_t* Lut(ZQCMap* map) {
    if (!map->isMappedLut) {
        map->isMappedLut = static_cast<std::uint8_t*>(vqnMalloc(kCodeCount, "zqCMapIsMapped"));
        if (map->isMappedLut) std::memset(map->isMappedLut, 0, kCodeCount);
    }
    return map->isMappedLut;
}

// The forward lookup in one map, parents aside.
int LookupOne(const ZQCMap* map, std::uint16_t* values, int capacity, std::uint32_t code) {
    if (capacity <= 0) return 0;
    const ZQCMapEntry* e = OwnEntry(map, code);
    if (!e) return 0;
    int n = 0;
    switch (e->kind) {
    case kZQCMapSingle:
        values[n++] = e->val.value;
        break;
    case kZQCMapRange:
        // A range counts up from its first value: with low 0x20 and value 0x41, code 0x22 gives
        // 0x43. The sum is cut to 16 bits.
        values[n++] = static_cast<std::uint16_t>(e->val.value + (code - e->low));
        break;
    case kZQCMapString: {
        const std::uint64_t length = zqStringLength(e->val.string);
        const std::uint8_t* bytes = zqStringBytes(e->val.string);
        // Two bytes make one value, so an odd last byte is dropped: five bytes give two values.
        // The count is then held to the caller's capacity.
        std::uint64_t pairs = length / 2;
        const int count = pairs < static_cast<std::uint64_t>(capacity) ? static_cast<int>(pairs) : capacity;
        // Answering 0 for an empty string lets zqCMapLookup go on to the parent map.
        if (!bytes || count == 0) return 0;
        for (int i = 0; i < count; ++i) {
            // The high byte comes first: bytes 0x00 0x66 give 0x0066.
            const auto v = static_cast<std::uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
            values[i] = v;
            // A control character ends a long text; it is written, not counted.
            if (count >= 4 && v < 32) break;
            ++n;
        }
        break;
    }
    // An entry of another kind still counts as mapped and gives a space.
    default:
        values[n++] = 32;
        break;
    }
    // A lone U+FFFD, the replacement character, says nothing useful, so the code itself is given
    // instead. Inside a longer text it is left alone.
    if (n == 1 && values[0] == 0xFFFD) values[0] = static_cast<std::uint16_t>(code);
    return n;
}

// The maps of the chain starting at map: at most kZQCMapMaxDepth, each once.
int Chain(ZQCMap* map, ZQCMap** out) {
    // Ending at the first repeated map keeps a parent loop from running forever. The caller's
    // array must have room for kZQCMapMaxDepth maps.
    int n = 0;
    for (ZQCMap* m = map; m && n < kZQCMapMaxDepth; m = m->parent) {
        for (int i = 0; i < n; ++i)
            if (out[i] == m) return n;
        out[n++] = m;
    }
    return n;
}

// Codes not above 0xFFFF: true when the code has not been visited before.
bool Visit(ZQCMap* map, std::uint32_t code) {
    // One bit per code: code 0x41 is bit 1 of byte 8. The bitmap must have been allocated, which
    // ScanOwn does before its walk.
    std::uint8_t& byte = map->revVisited[code >> 3];
    const auto bit = static_cast<std::uint8_t>(1u << (code & 7));
    if (byte & bit) return false;
    byte = static_cast<std::uint8_t>(byte | bit);
    return true;
}

// A run of codes, both ends included.
struct Span {
    std::uint32_t low;
    std::uint32_t high;
};

// Compares rather than subtracts, since the difference of two 32-bit codes need not fit an int.
// Only the low ends are ordered, so the merge has to look at the high ends itself.
int CompareSpans(const void* a, const void* b) {
    const auto* x = static_cast<const Span*>(a);
    const auto* y = static_cast<const Span*>(b);
    return x->low < y->low ? -1 : x->low > y->low ? 1 : 0;
}

// The codes up to 0xFFFF that some map of the chain has an entry for, as
// sorted disjoint spans (null with *count 0 when there are none).
Span* MappedSpans(ZQCMap* map, std::int64_t* count) {
    *count = 0;
    ZQCMap* chain[kZQCMapMaxDepth];
    const int depth = Chain(map, chain);
    std::int64_t total = 0;
    for (int i = 0; i < depth; ++i) total += chain[i]->mapCount;
    if (total == 0) return nullptr;
    // The total is an upper limit, as entries that start above kZQCMapMaxCode are left out below.
    // When memory runs out the answer is also null with count 0, which ScanOwn tells apart by the
    // status.
    auto* spans = static_cast<Span*>(vqnMalloc(static_cast<std::size_t>(total) * sizeof(Span), "zqCMapReverse"));
    if (!spans) return nullptr;
    std::int64_t n = 0;
    for (int i = 0; i < depth; ++i)
        for (std::int32_t k = 0; k < chain[i]->mapCount; ++k) {
            const ZQCMapEntry& e = chain[i]->maps[k];
            if (e.low <= kZQCMapMaxCode) spans[n++] = {e.low, e.high < kZQCMapMaxCode ? e.high : kZQCMapMaxCode};
        }
    std::qsort(spans, static_cast<std::size_t>(n), sizeof(Span), CompareSpans);
    // Merges in place: the write position never passes the read position, so no unread span is
    // overwritten.
    std::int64_t merged = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        // Adjoining spans merge as well as overlapping ones: 10 to 20 and 21 to 30 become 10 to
        // 30. The high ends were cut to kZQCMapMaxCode, so adding one cannot wrap.
        if (merged && spans[i].low <= spans[merged - 1].high + 1) {
            if (spans[i].high > spans[merged - 1].high) spans[merged - 1].high = spans[i].high;
        } else {
            spans[merged++] = spans[i];
        }
    }
    *count = merged;
    return spans;
}

// What the scan makes of one code: the value the reverse table records it
// under, or -1 when it gives none.
std::int32_t ScanValue(ZQCMap* map, PDF::VqnFont* font, std::uint32_t c) {
    // Nine values leave room in text16 for the closing zero, and the longest text in the composite
    // table has only four characters.
    std::uint16_t values[9];
    const int n = zqCMapLookup(map, font, values, 9, c);
    if (n == 1) return values[0];
    // A mapped code whose entries give no value, such as one with an empty string, is recorded
    // under its own number.
    if (n == 0) return static_cast<std::int32_t>(c);
    std::uint16_t text16[10];
    std::memcpy(text16, values, sizeof(std::uint16_t) * static_cast<std::size_t>(n));
    text16[n] = 0;
    char text[64];
    if (istrtoc(text, sizeof text, text16) != 0) return -1;
    // Several values count only if they spell a composite: "f" and "i" are recorded under U+FB01.
    // Other texts give -1 and are not recorded.
    return zqCompositeFind(text);
}

// The reverse scan of one map's ranges; -1 when no code of them gives u.
// Only codes that some entry of the chain covers can be mapped, so the scan
// walks those spans of each range, in code order.
std::int32_t ScanOwn(ZQCMap* map, PDF::VqnFont* font, std::uint16_t u) {
    // Set once a full walk has ended without a hit; from then on the reverse tree holds what this
    // map's ranges gave.
    if (map->revScanned) return -1;
    // The bitmap outlives the call. A scan that stops at a hit leaves its bits in place, so the
    // next scan for another character passes over those codes.
    if (!map->revVisited) {
        map->revVisited = static_cast<std::uint8_t*>(vqnMalloc(kCodeCount / 8, "zqCMapReverse"));
        if (!map->revVisited) return -1;
        std::memset(map->revVisited, 0, kCodeCount / 8);
    }
    std::int64_t spanCount = 0;
    Span* spans = MappedSpans(map, &spanCount);
    // Returning here leaves revScanned unset, so a later call can try again once memory is
    // available.
    if (!spans && spanCount == 0 && vqnGetError() == kVqnNoMemory) return -1;
    std::int32_t found = -1;
    for (std::int32_t r = 0; r < map->codeRangeCount && found < 0; ++r) {
        const std::uint32_t low = map->codeRanges[r][0];
        if (low > kZQCMapMaxCode) continue;
        const std::uint32_t high = map->codeRanges[r][1] < kZQCMapMaxCode ? map->codeRanges[r][1] : kZQCMapMaxCode;
        // The first span that ends at or after low.
        std::int64_t lo = 0, hi = spanCount;
        // The spans are disjoint and sorted, so their high ends ascend too and can be searched by
        // halves. With spans 10 to 20 and 30 to 40, a low of 25 lands on the second.
        while (lo < hi) {
            const std::int64_t mid = lo + (hi - lo) / 2;
            if (spans[mid].high < low)
                lo = mid + 1;
            else
                hi = mid;
        }
        for (std::int64_t k = lo; k < spanCount && spans[k].low <= high && found < 0; ++k) {
            // Walks only the part that the range and the span have in common.
            const std::uint32_t from = spans[k].low > low ? spans[k].low : low;
            const std::uint32_t to = spans[k].high < high ? spans[k].high : high;
            for (std::uint32_t c = from; c <= to; ++c) {
                // A code seen before is in the reverse table if it gives anything.
                if (!Visit(map, c) || !zqCMapIsMapped(map, c)) continue;
                const std::int32_t value = ScanValue(map, font, c);
                if (value < 0) continue;
                // Every value found on the way is recorded, not just the one sought, because the
                // visited bit keeps this code from being looked at again.
                zqCMapRevLutSet(map, static_cast<std::uint16_t>(value), c);
                if (value == u) {
                    found = static_cast<std::int32_t>(c);
                    break;
                }
            }
        }
    }
    std::free(spans);
    if (found >= 0) return found;
    // No code is left to visit, so the bitmap can go. A later reset of revScanned starts again
    // with a fresh one.
    map->revScanned = 1;
    std::free(map->revVisited);
    map->revVisited = nullptr;
    return -1;
}

// Room for at least need entries.
bool Reserve(ZQCMap* map, std::int32_t need) {
    if (need <= map->mapCapacity) return true;
    if (need > kZQCMapMaxEntries) {
        VQN_SET_ERROR(kVqnOutOfRange, "zqCMapAddEntry");
        return false;
    }
    // Capacity doubles from 16, so a need of 17 gives 32, held at kZQCMapMaxEntries. The 64-bit
    // type keeps the doubling from overflowing.
    std::int64_t capacity = map->mapCapacity ? map->mapCapacity : 16;
    while (capacity < need) capacity *= 2;
    if (capacity > kZQCMapMaxEntries) capacity = kZQCMapMaxEntries;
    // The old array is freed only after the copy, so on failure the map keeps its entries. On
    // success, pointers to entries taken earlier are no longer valid.
    auto* grown = static_cast<ZQCMapEntry*>(
        vqnMalloc(static_cast<std::size_t>(capacity) * sizeof(ZQCMapEntry), "zqCMapAddEntry"));
    if (!grown) return false;
    if (map->mapCount) std::memcpy(grown, map->maps, static_cast<std::size_t>(map->mapCount) * sizeof(ZQCMapEntry));
    std::free(map->maps);
    map->maps = grown;
    map->mapCapacity = static_cast<std::int32_t>(capacity);
    return true;
}

// Entries changed: what was cached may no longer hold.
void Invalidate(ZQCMap* map) {
    // Zeros put each code back to unknown, so zqCMapIsMapped asks the entries again. The table
    // itself is kept for reuse.
    if (map->isMappedLut) std::memset(map->isMappedLut, 0, kCodeCount);
}

}  // namespace

// Strings and reverse entries come from the document's pool, or from a pool of the map's own when
// there is no document or it has none. The map structure itself is on the heap.
ZQCMap* zqCMapCreate(ZQDoc* doc) {
    auto* map = static_cast<ZQCMap*>(vqnMalloc(sizeof(ZQCMap), "zqCMapCreate"));
    if (!map) return nullptr;
    std::memset(map, 0, sizeof *map);
    map->pool = doc ? doc->pool : nullptr;
    if (!map->pool) {
        map->ownPool = vqnChainCreate(kOwnPoolSize);
        if (!map->ownPool) {
            std::free(map);
            VQN_SET_ERROR(kVqnNoMemory, "zqCMapCreate");
            return nullptr;
        }
        map->pool = map->ownPool;
    }
    vqnTreeInit(&map->revLut, CompareRev, 0);
    return map;
}

// Frees the pool only if the map made it; strings and reverse entries in a document's pool stay
// there. The parent is not freed.
void zqCMapFree(ZQCMap* map) {
    if (!map) return;
    std::free(map->maps);
    std::free(map->isMappedLut);
    std::free(map->revVisited);
    if (map->ownPool) vqnChainFree(map->ownPool, __FILE__, __LINE__);
    std::free(map);
}

// Both ends are inclusive. The ranges steer the reverse scan only; forward lookups do not consult
// them. Clearing revScanned lets the next reverse lookup walk the new range.
int zqCMapAddCodeRange(ZQCMap* map, std::uint32_t low, std::uint32_t high) {
    if (!map || map->codeRangeCount >= kZQCMapMaxRanges || low > high)
        return VQN_SET_ERROR(kVqnOutOfRange, "zqCMapAddCodeRange"), vqnGetError();
    map->codeRanges[map->codeRangeCount][0] = low;
    map->codeRanges[map->codeRangeCount][1] = high;
    ++map->codeRangeCount;
    map->revScanned = 0;
    return vqnClearError();
}

namespace {

// A new entry of the map, its value left to the caller; null with the status.
ZQCMapEntry* NewEntry(ZQCMap* map, std::uint8_t kind, std::uint32_t low, std::uint32_t high) {
    // The new slot is not counted yet. The caller raises mapCount once the value is set, so a
    // failure in between leaves no half-made entry.
    if (!map || low > high) {
        VQN_SET_ERROR(kVqnOutOfRange, "zqCMapAddEntry");
        return nullptr;
    }
    if (!Reserve(map, map->mapCount + 1)) return nullptr;
    ZQCMapEntry& e = map->maps[map->mapCount];
    e.kind = kind;
    e.low = low;
    e.high = high;
    e.val.string = nullptr;
    return &e;
}

}  // namespace

int zqCMapAddEntry(ZQCMap* map, std::uint8_t kind, std::uint32_t low, std::uint32_t high, std::uint16_t value) {
    // String entries are refused, since their text has to be copied by zqCMapAddString. The status
    // answered on this path is never zero.
    ZQCMapEntry* e = kind == kZQCMapString ? nullptr : NewEntry(map, kind, low, high);
    if (!e) return vqnGetError() ? vqnGetError() : kVqnOutOfRange;
    e->val.value = value;
    ++map->mapCount;
    Invalidate(map);
    return vqnClearError();
}

int zqCMapAddString(ZQCMap* map, std::uint32_t low, std::uint32_t high, const void* bytes, std::uint64_t length) {
    ZQCMapEntry* e = NewEntry(map, kZQCMapString, low, high);
    if (!e) return vqnGetError();
    e->val.string = zqStringCreate(map->pool, bytes, length);
    // The slot stays uncounted, and the next entry added takes it.
    if (!e->val.string) return vqnGetError() ? vqnGetError() : kVqnNoMemory;
    ++map->mapCount;
    Invalidate(map);
    return vqnClearError();
}

// The map only refers to its parent. Cached answers take in the whole chain, so they are dropped
// when it changes.
void zqCMapSetParent(ZQCMap* map, ZQCMap* parent) {
    if (!map) return;
    map->parent = parent;
    Invalidate(map);
    map->revScanned = 0;
}

int zqCMapIsMapped(ZQCMap* map, std::uint32_t code) {
    if (!map) return 0;
    // The cache has one byte per 16-bit code, so 0x10041 is asked as 0x41.
    code &= 0xFFFF;
    ZQCMap* chain[kZQCMapMaxDepth];
    const int n = Chain(map, chain);
    // The first map of the chain that knows or holds the code decides for
    // every map before it.
    int found = -1;
    int answer = 0;
    for (int i = 0; i < n; ++i) {
        std::uint8_t* lut = Lut(chain[i]);
        const std::uint8_t state = lut ? lut[code] : static_cast<std::uint8_t>(kZQCMapUnknown);
        // A cached "not mapped" also settles the question, because it was worked out over that
        // map's own parents.
        if (state != kZQCMapUnknown) {
            found = i;
            answer = state == kZQCMapMapped;
            break;
        }
        if (OwnEntry(chain[i], code)) {
            found = i;
            answer = 1;
            break;
        }
    }
    // Every map up to the deciding one gets the answer. If only the parent holds 0x41, child and
    // parent are both marked mapped; if no map holds it, the whole chain is marked not mapped.
    const int last = found < 0 ? n - 1 : found;
    for (int i = 0; i <= last; ++i)
        if (std::uint8_t* lut = Lut(chain[i])) lut[code] = answer ? kZQCMapMapped : kZQCMapNotMapped;
    return answer;
}

int zqCMapLookup(ZQCMap* map, PDF::VqnFont*, std::uint16_t* values, int capacity, std::uint32_t code) {
    if (!map || !values || capacity <= 0) return 0;
    ZQCMap* chain[kZQCMapMaxDepth];
    const int n = Chain(map, chain);
    for (int i = 0; i < n; ++i) {
        // This asks about the map and its parents together, so "no" ends the search. "Yes" may be
        // due to a parent alone; LookupOne then gives 0 and the loop moves on.
        if (!zqCMapIsMapped(chain[i], code)) return 0;
        const int got = LookupOne(chain[i], values, capacity, code);
        if (got > 0) return got;
    }
    return 0;
}

// Falls back to the code itself, cut to 16 bits, for a code without a value. The closing zero it
// writes is why it needs room for two; the answer is still 1.
int zqCMapLookupDefault(ZQCMap* map, PDF::VqnFont* font, std::uint16_t* values, int capacity, std::uint32_t code) {
    const int n = zqCMapLookup(map, font, values, capacity, code);
    if (n > 0 || !values || capacity < 2) return n;
    values[0] = static_cast<std::uint16_t>(code);
    values[1] = 0;
    return 1;
}

std::int32_t zqCMapReverse(ZQCMap* map, PDF::VqnFont* font, std::uint16_t unicode) {
    if (!map) return -1;
    ZQCMap* chain[kZQCMapMaxDepth];
    const int n = Chain(map, chain);
    for (int i = 0; i < n; ++i) {
        if (const ZQCMapRevEntry* e = FindRev(&chain[i]->revLut, unicode)) {
            // A recorded "none" ends the search for the whole chain, without asking the parents.
            if (e->codes[0] == kZQCMapRevNone) return -1;
            // Only the first slot is answered, so the code recorded first wins when several give
            // the same character.
            if (e->codes[0] != kZQCMapRevEmpty) return static_cast<std::int32_t>(e->codes[0]);
        }
        const std::int32_t code = ScanOwn(chain[i], font, unicode);
        if (code >= 0) return code;
    }
    // Remembers the failure in the first map, so asking again for this character costs one tree
    // search and no scan.
    zqCMapRevLutSet(map, unicode, kZQCMapRevNone);
    return -1;
}

void zqCMapRevLutSetAt(VqnTree* root, VqnChainBlock* pool, std::uint16_t unicode, std::uint32_t code) {
    if (!root || !pool) return;
    // A tree that was only zeroed is set up at its first use.
    if (!root->compare) vqnTreeInit(root, CompareRev, 0);
    ZQCMapRevEntry* e = FindRev(root, unicode);
    if (!e) {
        e = static_cast<ZQCMapRevEntry*>(vqnChainAlloc(pool, sizeof(ZQCMapRevEntry)));
        if (!e) return;
        std::memset(e, 0, sizeof *e);
        // The key must be in place before the insert, which orders entries by it.
        e->unicode = unicode;
        for (std::uint32_t& slot : e->codes) slot = kZQCMapRevEmpty;
        vqnTreeInsert(&e->node, root);
    }
    // Slots fill from the front, so a used last slot means the entry is full and further codes are
    // dropped.
    if (e->codes[kZQCMapRevSlots - 1] != kZQCMapRevEmpty) return;
    for (std::uint32_t& slot : e->codes) {
        // A code already recorded is not stored twice.
        if (slot == code) return;
        if (slot == kZQCMapRevEmpty) {
            slot = code;
            return;
        }
    }
}

void zqCMapRevLutSet(ZQCMap* map, std::uint16_t unicode, std::uint32_t code) {
    if (map) zqCMapRevLutSetAt(&map->revLut, map->pool, unicode, code);
}

const ZQCMapRevEntry* zqCMapRevLutGet(const ZQCMap* map, std::uint16_t unicode) {
    return map ? FindRev(&map->revLut, unicode) : nullptr;
}

// Matches the whole text byte for byte and takes the first row: "fi" gives U+FB01, and "/" gives
// U+2021 because that row stands before U+2044.
std::int32_t zqCompositeFind(const char* text) {
    if (!text) return -1;
    for (const CompositeRow& row : kComposites)
        if (std::strcmp(row.text, text) == 0) return row.unicode;
    return -1;
}

// Answers a new array that the caller must free, or null without input or memory. With a null map
// each character keeps its display code.
ZQCharArray* zqCMapConvertChars(ZQCMap* map, PDF::VqnFont* font, const ZQCharArray* chars) {
    if (!chars) return nullptr;
    // Keeps the size below from wrapping. Five characters get room for 20 entries, which is often
    // enough for split ones without growing.
    if (chars->count > (UINT64_MAX - 10) / 2) return nullptr;
    ZQCharArray* out = zqCharArrayAlloc(nullptr, chars->count * 2 + 10, "zqCMapConvertChars", __LINE__);
    if (!out) return nullptr;
    std::uint64_t written = 0;
    // Room for need more entries, growing to twice what is needed.
    auto reserve = [&out, &written](std::uint64_t need) {
        // On growth the old array is freed even if no new one could be made; out is then null and
        // the caller just returns. Entries must be fetched from out again after each call, as it
        // may have moved.
        if (written + need <= out->capacity) return true;
        const std::uint64_t room = (written + need) * 2;
        ZQCharArray* grown = zqCharArrayAlloc(nullptr, room, "zqCMapConvertChars", __LINE__);
        if (grown) vqnCharEntriesCopy(zqCharEntries(grown), zqCharEntries(out), written);
        zqCharArrayFree(out);
        out = grown;
        return grown != nullptr;
    };
    const ZQCharEntry* in = zqCharEntries(chars);
    for (std::uint64_t i = 0; i < chars->count; ++i) {
        const ZQCharEntry& src = in[i];
        std::uint16_t values[100];
        const int n = zqCMapLookupDefault(map, font, values, 100, src.displayCode);
        if (n <= 0) continue;
        std::int32_t composite = -1;
        if (n > 1) {
            char text[101];
            for (int k = 0; k < n; ++k) text[k] = static_cast<char>(values[k] & 0xFF);
            text[n] = 0;
            // A zero low byte would cut the text short: no row matches it.
            if (std::strlen(text) == static_cast<std::size_t>(n)) composite = zqCompositeFind(text);
        }
        // One value, or several that form a composite, stay one entry with the full width: "f" and
        // "i" become U+FB01. The source's display code is kept in code.
        if (n == 1 || composite >= 0) {
            if (!reserve(1)) return nullptr;
            ZQCharEntry e = src;
            e.displayCode = static_cast<std::uint16_t>(n == 1 ? values[0] : composite);
            e.code = src.displayCode;
            zqCharEntries(out)[written++] = e;
            continue;
        }
        if (!reserve(static_cast<std::uint64_t>(n))) return nullptr;
        // The width is shared out evenly: from 10 to 16 with three values gives 10 to 12, 12 to 14
        // and 14 to 16.
        const float step = (src.endX - src.startX) / static_cast<float>(n);
        float x = src.startX;
        for (int k = 0; k < n; ++k) {
            ZQCharEntry e = src;
            e.code = e.displayCode = values[k];
            e.startX = x;
            e.endX = x + step;
            x = e.endX;
            zqCharEntries(out)[written++] = e;
        }
    }
    // The count is set only here; until then written tells how many entries are filled, which is
    // why the growth step copies by it.
    out->count = written;
    return out;
}

}  // namespace kzr::PageModel
