#include "PageModel/ZQUniTable.h"

#include <cstdlib>
#include <cstring>

#include "PageModel/VqnStatus.h"
#include "PageModel/VqnString.h"
#include "PageModel/VqnUtil.h"
#include "PageModel/ZQCharArray.h"
#include "PageModel/ZQGlobal.h"

namespace kzr::PageModel {

namespace {

struct Entry {
    std::uint8_t code;
    const char* hex;
};

// Codes 24, 26 and 31 give U+0208, U+02C4 and U+007E, not the breve,
// circumflex and tilde that other 8-bit tables put there.
constexpr Entry kEntries[] = {
    {24, "0208"},  {25, "02C7"},  {26, "02C4"},  {27, "02D9"},  {28, "02DD"},  {29, "02DB"},  {30, "02DA"},
    {31, "007E"},  {128, "2022"}, {129, "2020"}, {130, "2021"}, {131, "2026"}, {132, "2014"}, {133, "2013"},
    {134, "0192"}, {135, "2044"}, {136, "2039"}, {137, "203A"}, {138, "2212"}, {139, "2030"}, {140, "201E"},
    {141, "201C"}, {142, "201D"}, {143, "2018"}, {144, "2019"}, {145, "201A"}, {146, "2122"}, {147, "FB01"},
    {148, "FB02"}, {149, "0141"}, {150, "0152"}, {151, "0160"}, {152, "0178"}, {153, "017D"}, {154, "0131"},
    {155, "0142"}, {156, "0153"}, {157, "0161"}, {158, "017E"}, {160, "20AC"},
};

// Room for the longest text of the table and its terminator.
constexpr std::size_t kMaxUnits = 8;

// The units of four hexadecimal digits each, terminated; a short or bad
// group ends the text.
void ReadHex(const char* hex, std::uint16_t* units) {
    std::size_t n = 0;
    while (n + 1 < kMaxUnits) {
        std::uint16_t unit = 0;
        int digits = 0;
        for (; digits < 4; ++digits) {
            const int value = vqnHexValue(hex[digits]);
            if (value < 0) break;
            unit = static_cast<std::uint16_t>(unit << 4 | value);
        }
        if (digits < 4) break;
        units[n++] = unit;
        hex += 4;
    }
    units[n] = 0;
}

// A new array with twice the room holding the first written entries; the
// old one is freed either way. Null when the room cannot be had.
ZQCharArray* Grow(ZQCharArray* array, std::uint64_t written) {
    const std::uint64_t room = array->capacity ? array->capacity : 1;
    ZQCharArray* grown = room > UINT64_MAX / 2 ? nullptr : zqCharArrayAlloc(nullptr, room * 2, "zq2uni", 341);
    if (grown) vqnCharEntriesCopy(zqCharEntries(grown), zqCharEntries(array), written);
    zqCharArrayFree(array);
    return grown;
}

}  // namespace

int zqUniTableInit() {
    std::uint16_t** table = zqGetUniTable();
    for (int code = 0; code < 256; ++code) table[code] = nullptr;
    vqnClearError();
    bool failed = false;
    for (const Entry& entry : kEntries) {
        std::uint16_t units[kMaxUnits];
        ReadHex(entry.hex, units);
        table[entry.code] = istrdup(units);
        if (!table[entry.code]) failed = true;
    }
    return failed ? vqnGetError() : 0;
}

void zqUniTableFree() {
    std::uint16_t** table = zqGetUniTable();
    for (int code = 0; code < 256; ++code) {
        std::free(table[code]);
        table[code] = nullptr;
    }
}

ZQCharArray* zqCharsToUnicode(const ZQCharArray* chars) {
    if (!chars) return nullptr;
    std::uint16_t* const* table = zqGetUniTable();
    ZQCharArray* out = zqCharArrayAlloc(nullptr, chars->count, "zq2uni", 100);
    if (!out) return nullptr;
    const ZQCharEntry* in = zqCharEntries(chars);
    std::uint64_t written = 0;
    // Appends one entry, growing the array when it is full.
    auto append = [&out, &written](const ZQCharEntry& entry) {
        if (written == out->capacity && !(out = Grow(out, written))) return false;
        zqCharEntries(out)[written++] = entry;
        return true;
    };
    for (std::uint64_t i = 0; i < chars->count; ++i) {
        const ZQCharEntry& entry = in[i];
        const std::uint16_t* text = entry.code <= 255 ? table[entry.code] : nullptr;
        if (!text) {
            if (!append(entry)) return nullptr;
            continue;
        }
        for (; *text; ++text) {
            ZQCharEntry unit = entry;
            unit.code = unit.displayCode = *text;
            if (!append(unit)) return nullptr;
        }
    }
    out->count = written;
    return out;
}

int zqUniTableCodeFor(std::uint16_t unit) {
    std::uint16_t* const* table = zqGetUniTable();
    for (int code = 0; code < 256; ++code)
        if (table[code] && table[code][0] == unit) return code;
    return -1;
}

}  // namespace kzr::PageModel
