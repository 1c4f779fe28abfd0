#include "Common/IntegerText.h"

#include <cstring>

#include "Common/Exception.h"

namespace kzr {
namespace {

constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

void CheckBase(int base) {
    KZR_VERIFY(base >= 2 && base <= 36, "Unsupported number base %d", base);
}

// Writes the digits of the magnitude, after an optional minus sign.
UInt32 WriteDigits(UInt64 magnitude, bool negative, char* buffer, int base) {
    char digits[kInt64TextBytes];
    char* const end = digits + sizeof digits;
    char* p = end;
    const UInt64 b = static_cast<UInt64>(base);
    do {
        *--p = kDigits[magnitude % b];
        magnitude /= b;
    } while (magnitude);
    if (negative) *--p = '-';
    const UInt32 length = static_cast<UInt32>(end - p);
    std::memcpy(buffer, p, length);
    buffer[length] = '\0';
    return length;
}

}  // namespace

UInt32 Int32ToBaseString(Int32 value, char* buffer, int base) {
    CheckBase(base);
    if (base != 10) return WriteDigits(static_cast<UInt32>(value), false, buffer, base);
    // The magnitude in unsigned arithmetic, so the most negative value is exact.
    const UInt32 magnitude = value < 0 ? 0u - static_cast<UInt32>(value) : static_cast<UInt32>(value);
    return WriteDigits(magnitude, value < 0, buffer, base);
}

UInt32 Int64ToBaseString(Int64 value, char* buffer, int base) {
    CheckBase(base);
    if (base != 10) return WriteDigits(static_cast<UInt64>(value), false, buffer, base);
    const UInt64 magnitude = value < 0 ? UInt64{0} - static_cast<UInt64>(value) : static_cast<UInt64>(value);
    return WriteDigits(magnitude, value < 0, buffer, base);
}

UInt32 UInt32ToBaseString(UInt32 value, char* buffer, int base) {
    CheckBase(base);
    return WriteDigits(value, false, buffer, base);
}

UInt32 UInt64ToBaseString(UInt64 value, char* buffer, int base) {
    CheckBase(base);
    return WriteDigits(value, false, buffer, base);
}

}  // namespace kzr
