/*
 * Formats text two ways: printf-style through stb_sprintf, and doubles through a string stream
 * followed by decimal rounding on the text itself. The growing variants send chunks from a stack
 * buffer through a callback that appends to the target string, while the bounded ones write
 * straight into the caller's buffer and cut what does not fit. Variadic functions only wrap their
 * va_list twins.
 */
#include "Common/Format.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>

#include <stb_sprintf.h>

namespace kzr::Common {

namespace {

constexpr int kWorkBufferBytes = 520;  // stb_sprintf needs at least STB_SPRINTF_MIN (512)
static_assert(kWorkBufferBytes >= STB_SPRINTF_MIN, "work buffer too small for stb_sprintf");

// Returning the same chunk lets the library refill the one work buffer for the next piece; the
// cast is allowed because that buffer is writable.
char* AppendToString(const char* chunk, void* user, int length) {
    static_cast<std::string*>(user)->append(chunk, static_cast<std::size_t>(length));
    return const_cast<char*>(chunk);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void FormatChunked(FormatChunkCallback callback, void* user, const char* format, va_list args) {
    char work[kWorkBufferBytes];
    stbsp_vsprintfcb(callback, user, work, format, args);
}

// No argument may point into out, which is emptied before the arguments are read.
void FormatStringV(std::string& out, const char* format, va_list args) {
    out.clear();
    FormatChunked(AppendToString, &out, format, args);
}

void FormatString(std::string& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatStringV(out, format, args);
    va_end(args);
}

int FormatBoundedV(char* buffer, std::size_t size, const char* format, va_list args) {
    if (size == 0) return 0;
    const int capped = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
    const int wanted = stbsp_vsnprintf(buffer, capped, format, args);
    // The library reports the length of the whole text, even when it was cut. With size 4 and the
    // text 12345, wanted is 5, the buffer holds 123 and the result is 3, so callers can advance by
    // it.
    return std::min(wanted, capped - 1);
}

int FormatBounded(char* buffer, std::size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int written = FormatBoundedV(buffer, size, format, args);
    va_end(args);
    return written;
}

void RoundToSignificantDigits(std::string& text, int count, bool count_leading_zeros) {
    // 1. The position of the count-th significant digit.
    std::ptrdiff_t position = -1;
    int seen = 0;
    bool started = count_leading_zeros;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!IsDigit(c)) continue;
        if (!started && c != '0') started = true;
        if (!started) continue;
        position = static_cast<std::ptrdiff_t>(i);
        if (++seen == count) break;
    }
    // Turns rounding off but still lets step 4 strip zeros. Without it, a count of 0 would leave
    // the position on the last digit.
    if (count <= 0) position = -1;

    // 2. Zero the digits right of the position; the first of them decides the
    // rounding; carry leftwards.
    bool carry = false;
    if (position >= 0) {
        for (std::size_t i = static_cast<std::size_t>(position) + 1; i < text.size(); ++i) {
            if (!IsDigit(text[i])) continue;
            carry = text[i] >= '5';
            break;
        }
        for (std::size_t i = static_cast<std::size_t>(position) + 1; i < text.size(); ++i)
            if (IsDigit(text[i])) text[i] = '0';
        // Nines turn to 0 and pass the carry on, and separators are stepped over: 9.96 to two
        // digits becomes 0.00, gains a leading 1 as 10.00 and ends as 10.
        for (std::ptrdiff_t i = position; i >= 0 && carry; --i) {
            char& c = text[static_cast<std::size_t>(i)];
            if (!IsDigit(c)) continue;
            if (c == '9') {
                c = '0';
            } else {
                ++c;
                carry = false;
            }
        }
        // 3. A carry past the first digit adds a leading 1.
        if (carry) text.insert(!text.empty() && text[0] == '-' ? 1 : 0, 1, '1');
    }

    // 4. Strip trailing fractional zeros and a bare separator.
    const std::string::size_type separator = text.find_last_of(".,");
    // Without a separator nothing is stripped, so the zeros of 1200 stay.
    if (separator != std::string::npos) {
        std::string::size_type end = text.size();
        while (end > separator + 1 && text[end - 1] == '0') --end;
        if (end == separator + 1) --end;
        text.erase(end);
    }
}

void FormatDouble(std::string& out, int digits, double value) {
    int decimals = digits;
    if (digits == -1) {
        decimals = 0;
        // Non-finite values would make the logarithm meaningless; they print as they are.
        if (value != 0 && std::isfinite(value)) {
            const double magnitude = std::floor(std::log(std::fabs(value)) * 0.4342944819032518);
            // For 1234.5 the magnitude is 3, giving 12 decimals: 16 significant digits, one more
            // than the rounding below keeps. From 1e16 upwards the difference is negative and no
            // decimals are printed.
            decimals = std::max(0, 15 - static_cast<int>(magnitude));
        }
    }
    std::ostringstream stream;
    // A global locale could bring in digit grouping or another decimal mark, and the separator
    // search in the rounding would then act on the wrong character.
    stream.imbue(std::locale::classic());
    stream.setf(std::ios::fixed, std::ios::floatfield);
    stream.precision(std::max(decimals, 0));
    stream << value;
    out = stream.str();
    // Runs for an explicit number of decimals too, so 1.5 with two decimals gives 1.5, not 1.50.
    // Text for infinities and NaN has no digits or separator and passes unchanged.
    RoundToSignificantDigits(out, 15, false);
}

}  // namespace kzr::Common
