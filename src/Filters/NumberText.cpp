#include "Filters/NumberText.h"

#include <cmath>
#include <cstring>

#include "Common/Exception.h"

namespace kzr::Filters {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr int kMaxIntegerDigits = 38;

const double kPow1[10] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
const double kPow10[10] = {1e0, 1e10, 1e20, 1e30, 1e40, 1e50, 1e60, 1e70, 1e80, 1e90};
const double kPow100[4] = {1e0, 1e100, 1e200, 1e300};

// 10^e from the tables: a product (or for e < 0 a quotient) of at most one
// entry of each table.
double PowerOfTen(int e) {
    if (e > 399) return 1e304;
    if (e < -399) return 1e-304;
    const int f = e < 0 ? -e : e;
    double p = 1.0;
    if (e >= 0) {
        if (f % 10) p *= kPow1[f % 10];
        if ((f / 10) % 10) p *= kPow10[(f / 10) % 10];
        if (f / 100) p *= kPow100[f / 100];
    } else {
        if (f % 10) p /= kPow1[f % 10];
        if ((f / 10) % 10) p /= kPow10[(f / 10) % 10];
        if (f / 100) p /= kPow100[f / 100];
    }
    return p;
}

char* CopyText(char* buffer, std::size_t size, const char* text, std::size_t length) {
    if (length + 1 > size) return nullptr;
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return buffer;
}

}  // namespace

bool LexNumber(const char* text, double& result) {
    const char* p = text;
    const bool negative = *p == '-';
    while (*p == '+' || *p == '-') ++p;

    double value = 0;
    int digits = 0;
    long long small = 0;
    while (IsDigit(*p)) {
        if (++digits > kMaxIntegerDigits) {
            KZR_WARN("false", "Bad number");
            result = 0;
            return false;
        }
        const int d = *p - '0';
        if (digits <= 9) {
            small = small * 10 + d;
            value = static_cast<double>(small);
        } else {
            value = value * 10 + d;
        }
        ++p;
    }

    if (*p == '.') {
        ++p;
        double weight = 0.1;
        while (IsDigit(*p) || *p == '+' || *p == '-') {
            const int d = IsDigit(*p) ? *p - '0' : 0;
            value += d * weight;
            weight *= 0.1;
            ++p;
        }
        result = negative ? -value : value;
    } else {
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
        result = negative ? -value : value;
    }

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

    const double magnitude = std::fabs(value);
    // Infinities are beyond the range written: like any huge value, "0.0".
    if (std::isinf(magnitude)) return CopyText(buffer, size, "0.0", 3);
    const double lg = std::log10(magnitude);
    int e = static_cast<int>(std::trunc(lg));
    if (e > lg) --e;
    double q = magnitude / PowerOfTen(e) + 0.000005;
    if (q >= 10) {
        q /= 10;
        ++e;
    }
    if (e > 40 || e < -38) return CopyText(buffer, size, "0.0", 3);

    int digit[6];
    int k = 0;  // position (1-based) of the last non-zero digit
    for (int i = 0; i < 6; ++i) {
        int d = static_cast<int>(q);
        if (d > 9) d = 9;
        if (d < 0) d = 0;
        digit[i] = d;
        if (d) k = i + 1;
        q = (q - d) * 10;
    }

    char text[64];
    std::size_t len = 0;
    if (value < 0) text[len++] = '-';
    const int n = e + 1;
    if (n >= 6) {
        for (int i = 0; i < 6; ++i) text[len++] = static_cast<char>('0' + digit[i]);
        for (int i = 6; i < n; ++i) text[len++] = '0';
        text[len++] = '.';
        text[len++] = '0';
    } else if (n >= 1) {
        for (int i = 0; i < n; ++i) text[len++] = static_cast<char>('0' + digit[i]);
        text[len++] = '.';
        const int last = k > n ? k : n + 1;
        for (int i = n; i < last; ++i) text[len++] = static_cast<char>('0' + digit[i]);
    } else {
        text[len++] = '0';
        text[len++] = '.';
        for (int i = 0; i < -n; ++i) text[len++] = '0';
        for (int i = 0; i < k; ++i) text[len++] = static_cast<char>('0' + digit[i]);
    }
    return CopyText(buffer, size, text, len);
}

const LexNumberFn g_lex_number = LexNumber;
const FormatRealFn g_format_real = FormatReal;

}  // namespace kzr::Filters
