// Fuzz target for the page model's character maps: a few maps get code
// ranges (up to 2^32 codes), mappings of every kind and parents (loops
// included), then forward lookups, mapped tests, reverse lookups and
// character-array conversions run on them.
// Input: a map-count byte, then operations of an opcode byte and its
// operands (big-endian); a short operand ends the input.
// Contract: returns normally; no sanitizer report; time bounded (each map's
// reverse scan visits a code at most once, parent walks are depth-capped).
// Traps when a reverse answer of a map that never had a parent is a code
// that does not map forward to the value, or lies above 16 bits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "PageModel/ZQCMap.h"
#include "PageModel/ZQCharArray.h"

namespace {

using namespace kzr::PageModel;

constexpr int kMaxMaps = 4;
constexpr int kMaxOps = 256;
constexpr int kMaxEntries = 32;
constexpr int kMaxReverse = 16;

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool Take(std::uint32_t& out, int bytes) {
        if (size - at < static_cast<std::size_t>(bytes)) return false;
        out = 0;
        for (int i = 0; i < bytes; ++i) out = out << 8 | data[at++];
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 4096) return 0;
    Reader in{data, size};
    std::uint32_t v = 0;
    in.Take(v, 1);
    const int count = 1 + static_cast<int>(v % kMaxMaps);
    ZQCMap* maps[kMaxMaps] = {};
    bool hadParent[kMaxMaps] = {};
    for (int i = 0; i < count; ++i)
        if (!(maps[i] = zqCMapCreate(nullptr))) return 0;
    int reverses = 0;
    for (int op = 0; op < kMaxOps; ++op) {
        std::uint32_t code = 0, which = 0;
        if (!in.Take(code, 1) || !in.Take(which, 1)) break;
        ZQCMap* map = maps[which % count];
        std::uint32_t low = 0, high = 0, value = 0, n = 0;
        bool ok = true;
        switch (code % 7) {
        case 0:
            ok = in.Take(low, 4) && in.Take(high, 4);
            if (ok) zqCMapAddCodeRange(map, low, high);
            break;
        case 1:
            ok = in.Take(n, 1) && in.Take(low, 4) && in.Take(high, 4) && in.Take(value, 2);
            if (ok && map->mapCount < kMaxEntries)
                zqCMapAddEntry(map, static_cast<std::uint8_t>(n % 5), low, high, static_cast<std::uint16_t>(value));
            break;
        case 2:
            ok = in.Take(low, 2) && in.Take(high, 2) && in.Take(n, 1) && in.size - in.at >= n % 24;
            if (ok) {
                n %= 24;
                if (map->mapCount < kMaxEntries) zqCMapAddString(map, low, high, in.data + in.at, n);
                in.at += n;
            }
            break;
        case 3:
            ok = in.Take(n, 1);
            if (ok) {
                const int parent = static_cast<int>(n % (count + 1));
                zqCMapSetParent(map, parent < count ? maps[parent] : nullptr);
                if (parent < count) hadParent[which % count] = true;
            }
            break;
        case 4: {
            ok = in.Take(value, 2) && reverses < kMaxReverse;
            if (!ok) break;
            ++reverses;
            const std::int32_t c = zqCMapReverse(map, nullptr, static_cast<std::uint16_t>(value));
            if (c > 0xFFFF) std::abort();
            if (c >= 0 && !hadParent[which % count]) {
                std::uint16_t values[9] = {};
                const int got = zqCMapLookup(map, nullptr, values, 9, static_cast<std::uint32_t>(c));
                if (got == 1 && values[0] != value) std::abort();
                if (got == 0 && static_cast<std::uint32_t>(c) != value) std::abort();
            }
            break;
        }
        case 5: {
            ok = in.Take(value, 4);
            if (!ok) break;
            std::uint16_t values[8] = {};
            const int got = zqCMapLookupDefault(map, nullptr, values, 1 + static_cast<int>(value % 8), value);
            if (got < 0 || got > 8) std::abort();
            (void)zqCMapIsMapped(map, value);
            break;
        }
        default: {
            ok = in.Take(n, 1);
            if (!ok) break;
            n %= 16;
            std::vector<ZQCharEntry> entries(n);
            for (std::uint32_t i = 0; i < n; ++i) {
                std::uint32_t c = 0;
                if (!in.Take(c, 2)) break;
                entries[i].displayCode = static_cast<std::uint16_t>(c);
                entries[i].startX = static_cast<float>(i);
                entries[i].endX = static_cast<float>(i + 1);
            }
            ZQCharArray* chars = zqCharArrayCreate(nullptr, entries.data(), entries.size());
            ZQCharArray* out = zqCMapConvertChars(map, nullptr, chars);
            if (chars && out && out->count > chars->count * 100) std::abort();
            zqCharArrayFree(out);
            zqCharArrayFree(chars);
            break;
        }
        }
        if (!ok) break;
    }
    for (int i = 0; i < count; ++i) zqCMapFree(maps[i]);
    return 0;
}
