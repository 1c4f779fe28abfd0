#include "Common/TextDirection.h"

#include <cstddef>

#include "Common/BidiMirroringTables.h"
#include "Common/UString.h"
#include "Common/UnicodeUtils.h"

namespace kzr {
namespace {

enum class Direction { kNone, kLeftToRight, kRightToLeft };

bool IsRightToLeft(UInt32 cp) {
    return (cp >= 0x0590 && cp <= 0x06FF)     // Hebrew, Arabic
           || (cp >= 0x0750 && cp <= 0x077F)  // Arabic Supplement
           || (cp >= 0xFB50 && cp <= 0xFDFF)  // Arabic Presentation Forms-A
           || (cp >= 0xFE70 && cp <= 0xFEFF);  // Arabic Presentation Forms-B
}

bool IsLeftToRight(UInt32 cp) {
    return (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') ||
           (cp >= 0xFB00 && cp <= 0xFB06);  // Latin ligatures
}

Direction FirstStrongDirection(const UString& text) {
    const Unicode* p = text.CGetBuffer();
    const Unicode* const end = p + text.GetLength();
    const Uni::tCodePointFromUTF16 decode =
        Uni::GetUnicodeConverters().code_point_from_utf16[Uni::kNativeOrder];
    while (p < end) {
        UInt32 cp = 0;
        std::size_t used = 0;
        decode(p, static_cast<std::size_t>(end - p), cp, used);
        if (used == 0) break;  // a high surrogate as the last unit
        if (IsRightToLeft(cp)) return Direction::kRightToLeft;
        if (IsLeftToRight(cp)) return Direction::kLeftToRight;
        p += used;
    }
    return Direction::kNone;
}

}  // namespace

bool StartsRightToLeft(const UString& text) {
    return FirstStrongDirection(text) == Direction::kRightToLeft;
}

bool StartsLeftToRight(const UString& text) {
    return FirstStrongDirection(text) == Direction::kLeftToRight;
}

UInt32 GetMirroredCodePoint(UInt32 codePoint) {
    namespace T = BidiMirroringTables;
    UInt32 lo = 0;
    UInt32 hi = T::kPairCount;
    while (lo < hi) {
        const UInt32 mid = lo + (hi - lo) / 2;
        if (T::kPairs[mid].from < codePoint) lo = mid + 1;
        else hi = mid;
    }
    return lo < T::kPairCount && T::kPairs[lo].from == codePoint ? T::kPairs[lo].to : 0;
}

}  // namespace kzr
