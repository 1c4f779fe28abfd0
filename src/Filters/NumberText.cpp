#include "Filters/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "Common/Exception.h"

namespace kzr::Filters {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char* CopyText(char* buffer, std::size_t size, const char* text, std::size_t length) {
    if (length + 1 > size) return nullptr;
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return buffer;
}

// Digits of a number, with a point, for the correctly rounded conversion.
// Short tokens (nearly all of them) stay on the stack.
class DigitText {
public:
    void Append(char c) {
        if (m_heap.empty() && m_size < sizeof m_inline) {
            m_inline[m_size++] = c;
            return;
        }
        if (m_heap.empty()) m_heap.assign(m_inline, m_size);
        m_heap.push_back(c);
    }
    void Append(const char* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) Append(p[i]);
    }
    const char* Begin() const { return m_heap.empty() ? m_inline : m_heap.data(); }
    const char* End() const { return m_heap.empty() ? m_inline + m_size : m_heap.data() + m_heap.size(); }

private:
    char m_inline[64];
    std::size_t m_size = 0;
    std::string m_heap;
};

// The double nearest to the integer digits at `integer` and the fraction
// after them (a "." and digits, "+" and "-" there counting as 0); `end` is
// set past the fraction. NaN when the value is beyond the largest double;
// values below the smallest one give 0.
double Convert(const char* integer, std::size_t integer_digits, const char*& end) {
    DigitText digits;
    if (integer_digits) {
        digits.Append(integer, integer_digits);
    } else {
        digits.Append('0');
    }
    const char* p = integer + integer_digits;
    if (*p == '.') {
        ++p;
        digits.Append('.');
        while (IsDigit(*p) || *p == '+' || *p == '-') {
            digits.Append(IsDigit(*p) ? *p : '0');
            ++p;
        }
    }
    end = p;
    double value = 0;
    const auto converted = std::from_chars(digits.Begin(), digits.End(), value);
    if (converted.ec == std::errc::result_out_of_range) return integer_digits ? std::nan("") : 0.0;
    return value;
}

// The end of an exponent at p ("e" or "E", an optional sign, digits) when
// it ends the text, else null.
const char* ExponentEnd(const char* p) {
    if (*p != 'e' && *p != 'E') return nullptr;
    ++p;
    if (*p == '+' || *p == '-') ++p;
    if (!IsDigit(*p)) return nullptr;
    while (IsDigit(*p)) ++p;
    return *p == '\0' ? p : nullptr;
}

// The double nearest to the mantissa (integer digits, then from `fraction`
// to `exponent` a "." and fraction digits) times 10 to the exponent's
// power. False beyond the largest double; values below the smallest one
// give 0.
bool ConvertWithExponent(const char* integer, std::size_t integer_digits, const char* fraction,
                         const char* exponent, double& value) {
    DigitText digits;
    if (integer_digits) {
        digits.Append(integer, integer_digits);
    } else {
        digits.Append('0');
    }
    // The power of ten of the first significant digit, to tell an overflow
    // from an underflow.
    long long magnitude = integer_digits ? static_cast<long long>(integer_digits) - 1 : 0;
    bool significant = integer_digits != 0;
    for (const char* p = fraction; p < exponent; ++p) {
        const char digit = IsDigit(*p) ? *p : *p == '.' ? '.' : '0';
        digits.Append(digit);
        if (significant || digit == '.') continue;
        --magnitude;
        significant = digit != '0';
    }
    digits.Append('e');
    const char* e = exponent + 1;
    digits.Append(e, std::strlen(e));
    const bool negative_exponent = *e == '-';
    if (*e == '+' || *e == '-') ++e;
    long long power = 0;
    for (; *e; ++e) power = power < 1000000 ? power * 10 + (*e - '0') : power;
    value = 0;
    const auto converted = std::from_chars(digits.Begin(), digits.End(), value, std::chars_format::general);
    if (converted.ec != std::errc::result_out_of_range) return true;
    value = 0;
    return !significant || magnitude + (negative_exponent ? -power : power) < 0;
}

}  // namespace

bool LexNumber(const char* text, double& result) {
    const char* p = text;
    const bool negative = *p == '-';
    while (*p == '+' || *p == '-') ++p;

    const char* mantissa = p;
    while (*p == '0') ++p;  // leading zeros add nothing
    const char* integer = p;
    while (IsDigit(*p)) ++p;
    const std::size_t integer_digits = static_cast<std::size_t>(p - integer);
    if (integer_digits > static_cast<std::size_t>(kMaxIntegerDigits)) {
        KZR_WARN("false", "Bad number");
        result = 0;
        return false;
    }

    // PDF has no exponents, yet writers put them ("1e300", "2.5E-3"): a
    // number that ends in one is read as the value it writes.
    const char* fraction = p;
    const char* mantissa_end = p;
    bool fraction_digits = false;
    if (*mantissa_end == '.') {
        ++mantissa_end;
        for (; IsDigit(*mantissa_end) || *mantissa_end == '+' || *mantissa_end == '-'; ++mantissa_end)
            fraction_digits = fraction_digits || IsDigit(*mantissa_end);
    }
    if ((p > mantissa || fraction_digits) && ExponentEnd(mantissa_end)) {
        double value = 0;
        if (!ConvertWithExponent(integer, integer_digits, fraction, mantissa_end, value)) {
            KZR_WARN("false", "Bad number");
            result = 0;
            return false;
        }
        KZR_WARN("false", "Number with an exponent");
        result = negative ? -value : value;
        return true;
    }

    double value = 0;
    const bool real = *p == '.';
    if (!real && integer_digits <= 18) {
        // Whole numbers of up to 18 digits are exact in 64-bit integers, and
        // their conversion rounds once.
        long long whole = 0;
        for (const char* d = integer; d < p; ++d) whole = whole * 10 + (*d - '0');
        value = static_cast<double>(whole);
    } else {
        value = Convert(integer, integer_digits, p);
        if (std::isnan(value)) {
            KZR_WARN("false", "Bad number");
            result = 0;
            return false;
        }
    }

    if (!real) {
        if (!negative && value > 2147483647.0) {
            KZR_WARN("false", "Bad integer");
            result = value;
            return false;
        }
        if (negative && value > 2147483648.0) {
            KZR_WARN("false", "Bad integer");
            result = -value;
            return false;
        }
    }
    result = negative ? -value : value;

    if (*p != '\0') {
        result = 0;
        return false;
    }
    return true;
}

char* FormatReal(char* buffer, std::size_t size, double value) {
    if (!buffer || size == 0) return nullptr;
    if (std::isnan(value)) return CopyText(buffer, size, "0", 1);

    // Integral values in range: built backwards from the end of the buffer.
    if (value == std::floor(value) && value >= -2251799813685248.0 && value < 2251799813685247.0) {
        long long v = static_cast<long long>(value);
        const bool negative = v < 0;
        unsigned long long m = negative ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        char* p = buffer + size - 1;
        *p = '\0';
        do {
            if (p == buffer) return nullptr;
            *--p = static_cast<char>('0' + m % 10);
            m /= 10;
        } while (m);
        if (negative) {
            if (p == buffer) return nullptr;
            *--p = '-';
        }
        return p;
    }
    // Infinities cannot be written in PDF; like NaN they become zero.
    if (std::isinf(value)) return CopyText(buffer, size, "0.0", 3);

    // The shortest digits that convert back to the value, as d.ddde[+-]x.
    char shortest[32];
    const auto made = std::to_chars(shortest, shortest + sizeof shortest, std::fabs(value),
                                    std::chars_format::scientific);
    if (made.ec != std::errc()) return nullptr;
    char digit[24];
    int count = 0;
    const char* s = shortest;
    for (; s < made.ptr && *s != 'e'; ++s) {
        if (IsDigit(*s) && count < static_cast<int>(sizeof digit)) digit[count++] = *s;
    }
    int e = 0;  // the first digit's power of ten
    if (s < made.ptr) std::from_chars(s + 1 + (s[1] == '+'), made.ptr, e);

    // Laid out without an exponent: digit i stands for 10^(e - i).
    char text[kRealTextCapacity];
    std::size_t len = 0;
    if (value < 0) text[len++] = '-';
    if (e >= 0) {
        if (static_cast<std::size_t>(e) + 4 + len > sizeof text) return nullptr;
        for (int i = 0; i <= e; ++i) text[len++] = i < count ? digit[i] : '0';
        text[len++] = '.';
        if (count > e + 1) {
            for (int i = e + 1; i < count; ++i) text[len++] = digit[i];
        } else {
            text[len++] = '0';
        }
    } else {
        if (static_cast<std::size_t>(-e) + static_cast<std::size_t>(count) + 2 + len > sizeof text) return nullptr;
        text[len++] = '0';
        text[len++] = '.';
        for (int i = 1; i < -e; ++i) text[len++] = '0';
        for (int i = 0; i < count; ++i) text[len++] = digit[i];
    }
    return CopyText(buffer, size, text, len);
}

const LexNumberFn g_lex_number = LexNumber;
const FormatRealFn g_format_real = FormatReal;

}  // namespace kzr::Filters
