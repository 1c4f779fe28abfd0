#include "Common/DoubleToText.h"

#include <charconv>
#include <cmath>

namespace kzr::Common {

namespace {

constexpr Int32 kDoubleToTextMaxPrecision = 1100;  // every double ends before 1075 places
constexpr int kDoubleToTextSignificant = 15;

bool DoubleToTextIsDigit(char c) { return c >= '0' && c <= '9'; }

// Rounds the digit text to 15 significant digits: later digits become "0",
// and the first of them carries 1 into the kept ones when it is 5 or more.
void DoubleToTextCutDigits(std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (!DoubleToTextIsDigit(text[i]) || text[i] == '0')) ++i;
    if (i == text.size()) return;  // no nonzero digit
    int kept = 0;
    std::size_t last_kept = i;
    for (; i < text.size(); ++i) {
        if (!DoubleToTextIsDigit(text[i])) continue;
        if (kept < kDoubleToTextSignificant) {
            ++kept;
            last_kept = i;
        } else {
            break;
        }
    }
    if (i == text.size()) return;  // 15 digits or fewer
    const bool carry = text[i] >= '5';
    for (; i < text.size(); ++i)
        if (DoubleToTextIsDigit(text[i])) text[i] = '0';
    if (!carry) return;
    for (std::size_t j = last_kept + 1; j-- > 0;) {
        if (!DoubleToTextIsDigit(text[j])) continue;
        if (text[j] != '9') {
            ++text[j];
            return;
        }
        text[j] = '0';
    }
    text.insert(text[0] == '-' ? 1 : 0, 1, '1');
}

}  // namespace

std::string DoubleToText(Int32 precision, double x) {
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    Int32 digits = 0;
    if (precision < 0) {
        if (x != 0) {
            // log10 of a finite nonzero double lies within [-324, 309).
            const double magnitude = std::floor(std::log10(std::fabs(x)));
            const Int32 places = 15 - static_cast<Int32>(magnitude);
            digits = places > 0 ? places : 0;
        }
    } else {
        digits = precision < kDoubleToTextMaxPrecision ? precision : kDoubleToTextMaxPrecision;
    }
    // 309 integer digits, sign, point, the fraction digits.
    std::string text(static_cast<std::size_t>(digits) + 320, '\0');
    const auto written = std::to_chars(text.data(), text.data() + text.size(), x, std::chars_format::fixed, digits);
    text.resize(static_cast<std::size_t>(written.ptr - text.data()));
    DoubleToTextCutDigits(text);
    if (text.find_first_of(".,") != std::string::npos) {
        std::size_t end = text.size();
        while (end > 0 && text[end - 1] == '0') --end;
        if (end > 0 && (text[end - 1] == '.' || text[end - 1] == ',')) --end;
        text.resize(end);
    }
    return text;
}

}  // namespace kzr::Common
