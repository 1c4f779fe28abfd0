#include "Common/CharMaps.h"

#include "Common/CaseMapTables.h"
#include "Common/TextEncodingTables.h"

namespace kzr {

namespace {

inline UInt32 MapThrough(const CaseMaps::CaseMapTable& table, UInt32 cp) noexcept {
    const UInt32 block = cp >> CaseMaps::kBlockShift;
    if (block >= table.stage1_size) return cp;
    const UInt32 at = (UInt32{table.stage1[block]} << CaseMaps::kBlockShift) | (cp & CaseMaps::kBlockMask);
    return cp + static_cast<UInt32>(table.deltas[at]);
}

}  // namespace

UInt32 UpperCaseCodePoint(UInt32 cp) noexcept {
    if (cp < 0x80) return (cp - 'a' < 26u) ? cp - 32 : cp;
    return MapThrough(CaseMaps::kUpper, cp);
}

UInt32 LowerCaseCodePoint(UInt32 cp) noexcept {
    if (cp < 0x80) return (cp - 'A' < 26u) ? cp + 32 : cp;
    return MapThrough(CaseMaps::kLower, cp);
}

UInt32 PDFDocEncodeUnit(UInt32 unit) noexcept {
    unit &= 0xFFFFu;
    if (unit < 0x100) {
        const UInt32 byte = TextEncodings::kPDFDocEncodeLatin[unit];
        return byte == 0xFFFFu ? kNoPDFDocByte : byte;
    }
    // Binary search over the few units from 0x100 up.
    UInt32 lo = 0;
    UInt32 hi = TextEncodings::kPDFDocEncodeHighCount;
    while (lo < hi) {
        const UInt32 mid = (lo + hi) / 2;
        const UInt32 at = TextEncodings::kPDFDocEncodeHigh[mid].unit;
        if (at == unit) return TextEncodings::kPDFDocEncodeHigh[mid].byte;
        if (at < unit) lo = mid + 1; else hi = mid;
    }
    return kNoPDFDocByte;
}

bool IsPDFDocEncodable(const UInt16* units, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        if (PDFDocEncodeUnit(units[i]) == kNoPDFDocByte) return false;
    }
    return true;
}

}  // namespace kzr
