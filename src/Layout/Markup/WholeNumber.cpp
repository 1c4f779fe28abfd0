/*
 * Reads a signed decimal integer from text, writing the result only once the whole text has
 * passed.
 */
#include "Layout/Markup/WholeNumber.h"

namespace kzr::Layout::Template {

bool ReadWholeInt32(StringRef text, Int32& value) noexcept {
    if (text.empty()) return false;
    UInt32 i = 0;
    const bool negative = text[0] == '-';
    if (negative || text[0] == '+') ++i;
    if (i == text.size()) return false;
    Int64 number = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        number = number * 10 + (text[i] - '0');
        // Checked after each digit, so the 64-bit number cannot overflow however many digits
        // follow.
        if (number > 0x7FFFFFFFll) return false;
    }
    value = static_cast<Int32>(negative ? -number : number);
    return true;
}

}  // namespace kzr::Layout::Template
