// Number text, rounding and digit layout of the formatter: reading the value
// text, rounding half away from zero, fixed-point text, laying digit texts
// into "0", "#" and "?" placeholders, and the number, exponent and fraction
// operations built on them.
#include <algorithm>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>

#include <boost/format.hpp>
#include <boost/regex.hpp>

#include "Common/DataFormatter.h"
#include "Common/DoubleToText.h"
#include "Common/Exception.h"

namespace kzr::Common {

namespace {

constexpr Int64 kNumberFixedMaxDecimals = 340;  // enough for 17 digits of the smallest double
constexpr Int64 kNumberRoundMaxPlaces = 400;    // 10^400 is out of range either way
constexpr Int64 kNumberRoundZeroPlaces = -309;  // every double rounds to 0 at 10^309 units
constexpr Int64 kNumberMaxExponentStep = 154;   // (10^154)^2 still fits a double
constexpr Int64 kNumberMaxDenominatorDigits = 18;
constexpr Int64 kNumberMaxDenominator = 999999999999999999;  // 10^18 - 1
constexpr double kNumberTwo53 = 9007199254740992.0;
constexpr std::size_t kNumberMaxFractionDigitsRead = 308;

// sign is +1, -1, 0 for 0 and -1 for NaN.
double NumberSign(double v) {
    if (v > 0) return 1;
    if (v == 0) return 0;
    return -1;
}

// Half away from zero. std::round rather than floor(|v| + 0.5): the sum
// rounds up 0.49999999999999994 and odd integers from 2^52 on.
double NumberRoundHalfAway(double v) { return NumberSign(v) * std::round(std::fabs(v)); }

// 10^k from the table of 10^-16 .. 10^16, further factors of 10^16 beyond.
double NumberPowerOfTen(Int64 k) {
    static const double kTable[33] = {1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-7, 1e-6,
                                      1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,   1e2,  1e3,  1e4,  1e5,
                                      1e6,   1e7,   1e8,   1e9,   1e10,  1e11,  1e12,  1e13, 1e14, 1e15, 1e16};
    double factor = 1;
    while (k > 16) {
        factor *= 1e16;
        k -= 16;
        if (std::isinf(factor)) return factor;
    }
    while (k < -16) {
        factor *= 1e-16;
        k += 16;
        if (factor == 0) return factor;
    }
    return factor * kTable[k + 16];
}

// One rounding to k places for the cases the two-step product cannot
// carry: a power that leaves the double range means the rounding cannot
// change the double (or, far to the left, gives 0).
double NumberRoundPlacesSafely(double v, Int64 k) {
    if (k <= kNumberRoundZeroPlaces) return 0;
    const double p = NumberPowerOfTen(k);
    if (p == 0 || std::isinf(p)) return v;
    const double y = v * p;
    if (!std::isfinite(y)) return v;
    return NumberRoundHalfAway(y) / p;
}

double NumberDivide(double x, double divisor) {
    if (divisor != 0) return x / divisor;
    // IEEE's quotient, without the division that a trapping build reports.
    if (x == 0 || std::isnan(x)) return std::numeric_limits<double>::quiet_NaN();
    return (std::signbit(x) != std::signbit(divisor) ? -1 : 1) * std::numeric_limits<double>::infinity();
}

// The text split at its first run of "."; the second part is empty when
// there is none.
std::pair<std::string, std::string> NumberSplitAtPoint(const std::string& text) {
    const std::size_t point = text.find('.');
    if (point == std::string::npos) return {text, std::string()};
    std::size_t start = point;
    while (start < text.size() && text[start] == '.') ++start;
    std::size_t end = text.find('.', start);
    if (end == std::string::npos) end = text.size();
    return {text.substr(0, point), text.substr(start, end - start)};
}

bool NumberIsPlaceholder(char c) { return c == '0' || c == '#' || c == '?'; }

char NumberEmptyPlaceholder(char c) { return c == '0' ? '0' : ' '; }

Int32 NumberClampPrecision(Int64 precision) {
    if (precision < 0) return -1;
    return precision > 100000 ? 100000 : static_cast<Int32>(precision);
}

[[noreturn]] void NumberReportConversion(int line) {
    ReportText<Exception>(ReportSite{"StringToDouble", line, "Common/DataFormatter", "StringToDouble"},
                          "Cannot convert from string to double", 0);
}

// Reads the trimmed text whole and rounds it to `decimals` places (none when
// negative) as the pow-based rounding does.
bool NumberReadRounded(StringRef text, double& out, Int64 decimals) {
    double x = 0;
    if (!text.ToDouble(x)) return false;
    if (decimals >= 0 && std::isfinite(x)) {
        const double p = std::pow(10.0, static_cast<double>(std::min(decimals, kNumberRoundMaxPlaces)));
        const double y = x * p;
        // Past the double range the rounding cannot change x.
        if (std::isfinite(y) && !std::isinf(p)) x = NumberRoundHalfAway(y) / p;
    }
    out = x;
    return true;
}

}  // namespace

// ---- Reading and rounding ----

bool DataFormatter::ParseDouble(StringRef text, double& out, Int64 decimals) {
    text = text.Trim(' ');
    if (text.size() <= 15) return NumberReadRounded(text, out, decimals);
    const char* data = text.data();
    const Int64 length = text.size();
    Int64 significant = 0, zeros = 0, b = length, c = length;
    bool seen_nonzero = false;
    for (Int64 i = 0; i < length; ++i) {
        const char ch = data[i];
        if (ch == 'E' || ch == 'e') return NumberReadRounded(text, out, decimals);
        if (ch >= '0' && ch <= '9') {
            if (!seen_nonzero) {
                if (ch != '0') {
                    significant = 1;
                    seen_nonzero = true;
                }
            } else if (ch == '0') {
                ++zeros;
            } else {
                significant += zeros + 1;
                zeros = 0;
            }
        } else if (ch == '.') {
            c = i;
        }
        if (significant == 15) b = i;
    }
    if (significant <= 15) return NumberReadRounded(text, out, decimals);
    double x = 0;
    if (!text.ToDouble(x)) return false;
    const Int64 places = b - c + 1;
    out = RoundToDecimals(places, decimals >= 0 ? decimals : places, x);
    return true;
}

double DataFormatter::StringToDouble(StringRef text) { return StringToDouble(text, -1); }

double DataFormatter::StringToDouble(StringRef text, Int64 decimals) {
    double x = 0;
    if (!ParseDouble(text, x, decimals < 0 ? -1 : decimals)) NumberReportConversion(__LINE__);
    return x;
}

double DataFormatter::RoundToDecimals(Int64 a, Int64 b, double x) {
    if (!std::isfinite(x)) return x;
    a = std::clamp(a, -kNumberRoundMaxPlaces, kNumberRoundMaxPlaces);
    b = std::clamp(b, -kNumberRoundMaxPlaces, kNumberRoundMaxPlaces);
    if (a <= kNumberRoundZeroPlaces || b <= kNumberRoundZeroPlaces) return 0;
    const double pa = NumberPowerOfTen(a), pab = NumberPowerOfTen(a - b), pb = NumberPowerOfTen(b);
    const bool powers_in_range = pa != 0 && pab != 0 && pb != 0 && std::isfinite(pa) && std::isfinite(pab) &&
                                 std::isfinite(pb);
    if (powers_in_range) {
        const double y = x * pa;
        if (std::isfinite(y)) {
            const double r = NumberRoundHalfAway(y) / pab;
            if (std::isfinite(r)) return NumberRoundHalfAway(r) / pb;
        }
    }
    // Scales the doubles cannot hold: each rounding on its own, skipped where
    // it cannot change the double.
    return NumberRoundPlacesSafely(NumberRoundPlacesSafely(x, a), b);
}

std::pair<std::string, double> DataFormatter::FormatFixed(Int64 decimals, double x) {
    if (!std::isfinite(x)) return {DoubleToText(-1, x), x};
    decimals = std::clamp<Int64>(decimals, 0, kNumberFixedMaxDecimals);
    const std::string printf_format = "%." + DoubleToText(-1, static_cast<double>(decimals)) + "f";
    boost::format format(printf_format, std::locale::classic());
    format % x;
    std::string text = format.str();
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double value = 0;
    in >> value;
    return {std::move(text), value};
}

// ---- Laying digits into patterns ----

std::pair<std::string, bool> DataFormatter::StripGroupSeparators(const std::string& pattern) const {
    static const std::string kCommaText = ",";
    static const boost::regex kCommaGroups("(0|#|\\?)((?:,)+?)(0|#|\\?)", boost::regex::perl);
    const bool usual = m_thousands_separator_regex == kCommaText;
    const boost::regex other =
        usual ? boost::regex()
              : boost::regex("(0|#|\\?)((?:" + m_thousands_separator_regex + ")+?)(0|#|\\?)", boost::regex::perl);
    const boost::regex& groups = usual ? kCommaGroups : other;
    const bool found = boost::regex_search(pattern, groups);
    if (!found) return {pattern, false};
    return {boost::regex_replace(pattern, groups, "$1$3", boost::format_perl), true};
}

std::string DataFormatter::FillPattern(const std::string& pattern, const std::string& side, Int64 zeros,
                                       Int64 precision, double x) const {
    if (std::fabs(std::ceil(x) - x) < 1e-10) {
        x = std::ceil(x);
    } else if (std::fabs(std::floor(x) - x) < 1e-10) {
        x = std::floor(x);
    }
    std::string digits(static_cast<std::size_t>(zeros > 0 ? zeros : 0), '0');
    digits += DoubleToText(NumberClampPrecision(precision), x);
    if (digits == "0") digits.clear();

    if (side == "right") {
        std::string out;
        std::size_t j = 0;
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            const char ch = pattern[i];
            if (NumberIsPlaceholder(ch)) {
                if (j < digits.size()) {
                    out += digits[j++];
                } else if (ch != '#') {
                    out += NumberEmptyPlaceholder(ch);
                }
            } else if (ch == '[') {
                const std::size_t close = pattern.find(']', i);
                const std::size_t end = close == std::string::npos ? pattern.size() : close + 1;
                out.append(pattern, i, end - i);
                i = end - 1;
            } else {
                out += ch;
            }
        }
        return out;
    }

    const auto [plain, grouping] = StripGroupSeparators(pattern);
    if (grouping) {
        const Int64 lowest = !digits.empty() && digits[0] == '-' ? 2 : 1;
        for (Int64 n = static_cast<Int64>(digits.size()) - 3; n >= lowest; n -= 3)
            digits.insert(static_cast<std::size_t>(n), m_thousands_separator);
    }
    // Built back to front, then turned round.
    std::string reversed;
    Int64 k = static_cast<Int64>(digits.size()) - 1;
    Int64 leftmost = -1;
    for (Int64 i = static_cast<Int64>(plain.size()) - 1; i >= 0; --i) {
        const char ch = plain[static_cast<std::size_t>(i)];
        if (NumberIsPlaceholder(ch)) {
            if (k >= 0) {
                reversed += digits[static_cast<std::size_t>(k--)];
            } else if (ch != '#') {
                reversed += NumberEmptyPlaceholder(ch);
            }
            leftmost = i;
        } else if (ch == ']' && i > 0) {
            reversed += ch;
            Int64 j = i - 1;
            while (j > 0 && plain[static_cast<std::size_t>(j)] != '[') reversed += plain[static_cast<std::size_t>(j--)];
            i = j + 1;  // the "[" or the first character is handled as usual
        } else {
            reversed += ch;
        }
    }
    std::string out(reversed.rbegin(), reversed.rend());
    if (k >= 0 && leftmost >= 0) out.insert(static_cast<std::size_t>(leftmost), digits, 0, static_cast<std::size_t>(k + 1));
    return out;
}

std::string DataFormatter::FillFractionDigits(const std::string& digits, const std::string& pattern,
                                              const std::string& side, Int64 precision) const {
    std::size_t count = 0;
    while (count < digits.size() && digits[count] == '0') ++count;
    // Read as a number, more than 308 digits would be inf; the digit text
    // keeps 15 significant digits anyway.
    const std::size_t rest = std::min<std::size_t>(digits.size() - count, kNumberMaxFractionDigitsRead);
    double number = 0;
    if (!StringRef(digits.data() + count, static_cast<UInt32>(rest)).ToDouble(number)) number = 0;
    return FillPattern(pattern, side, static_cast<Int64>(count), precision, number);
}

std::string DataFormatter::FormatDecimalParts(const std::string& value, Int64 decimals,
                                              const std::string& integer_pattern,
                                              const std::string& fraction_pattern) const {
    const double x = StringToDouble(value, decimals);
    const std::string fixed = FormatFixed(decimals, x).first;
    auto [integer_text, fraction_text] = NumberSplitAtPoint(fixed);
    if (fraction_text.empty()) fraction_text = "0";
    const Int64 k = static_cast<Int64>(integer_text.size()) - (!integer_text.empty() && integer_text[0] == '-' ? 1 : 0);
    double integer_number = 0;
    if (!ParseDouble(integer_text, integer_number, -1)) NumberReportConversion(__LINE__);
    const Int64 precision = 15 - k > 0 ? 15 - k : 1;
    return FillPattern(integer_pattern, std::string(), 0, -1, integer_number) + m_decimal_separator +
           FillFractionDigits(fraction_text, fraction_pattern, "right", precision);
}

// ---- Operations on the value ----

void DataFormatter::AbsN(DataFormatter& object) {
    if (IsDone(object)) return;
    if (!(object.m_variable_stack.size() > 0))
        ReportPrecondition("object.m_variable_stack.size() > 0", "AbsN", __LINE__);
    FuncVariables& state = object.m_variable_stack.front();
    state.m_value = DoubleToText(-1, std::fabs(StringToDouble(state.m_value)));
}

void DataFormatter::DivideNByFactor(DataFormatter& object) {
    if (IsDone(object)) return;
    if (!(object.m_variable_stack.size() > 1 && object.m_variable_stack.back().m_double))
        ReportPrecondition("object.m_variable_stack.size() > 1 && object.m_variable_stack.back().m_double",
                           "DivideNByFactor", __LINE__);
    const double divisor = *object.m_variable_stack.back().m_double;
    FuncVariables& state = object.m_variable_stack.front();
    state.m_value = DoubleToText(-1, NumberDivide(StringToDouble(state.m_value), divisor));
    object.m_variable_stack.pop_back();
}

void DataFormatter::RoundNAndAssignResultValue(DataFormatter& object) {
    if (IsDone(object)) return;
    if (!(object.m_variable_stack.size() > 1 && object.m_variable_stack.back().m_str1))
        ReportPrecondition("object.m_variable_stack.size() > 1 && object.m_variable_stack.back().m_str1",
                           "RoundNAndAssignResultValue", __LINE__);
    const std::string pattern = *object.m_variable_stack.back().m_str1;
    {
        FuncVariables& state = object.m_variable_stack.front();
        state.m_value = DoubleToText(-1, NumberRoundHalfAway(StringToDouble(state.m_value)));
    }
    const double rounded = StringToDouble(object.m_variable_stack.front().m_value);
    ReturnValue text;
    // Infinity and NaN have no digits to lay out: they show as their text,
    // as the exponent and fraction layouts show them.
    text.m_string = std::isfinite(rounded) ? object.FillPattern(pattern, std::string(), 0, -1, rounded)
                                           : DoubleToText(-1, rounded);
    object.m_return_stack.push(std::move(text));
    AssignResultValue(object);
    object.m_variable_stack.pop_back();
}

void DataFormatter::FormatAsNumberDecimal(DataFormatter& object) {
    if (IsDone(object)) return;
    const bool ready = object.m_variable_stack.size() > 1 && object.m_variable_stack.back().m_int1 &&
                       object.m_variable_stack.back().m_str1 && object.m_variable_stack.back().m_str2;
    if (!ready)
        ReportPrecondition("object.m_variable_stack.size() > 1 && object.m_variable_stack.back().m_int1 && "
                           "object.m_variable_stack.back().m_str1 && object.m_variable_stack.back().m_str2",
                           "FormatAsNumberDecimal", __LINE__);
    const FuncVariables& record = object.m_variable_stack.back();
    const std::string& value = object.m_variable_stack.front().m_value;
    const double x = StringToDouble(value);
    ReturnValue text;
    text.m_string = std::isfinite(x) ? object.FormatDecimalParts(value, *record.m_int1, *record.m_str1,
                                                                 *record.m_str2)
                                     : DoubleToText(-1, x);
    object.m_return_stack.push(std::move(text));
    object.m_variable_stack.pop_back();
}

// ---- Exponents and fractions ----

void DataFormatter::FormatAsNumberExponential(DataFormatter& object) {
    if (IsDone(object)) return;
    if (!(object.m_variable_stack.size() > 1))
        ReportPrecondition("object.m_variable_stack.size() > 1", "FormatAsNumberExponential", __LINE__);
    const FuncVariables variables = object.m_variable_stack.back();
    if (!(variables.m_str1 && variables.m_str2 && variables.m_str3))
        ReportPrecondition("variables.m_str1 && variables.m_str2 && variables.m_str3", "FormatAsNumberExponential",
                           __LINE__);
    if (!(variables.m_int1 && variables.m_int2))
        ReportPrecondition("variables.m_int1 && variables.m_int2", "FormatAsNumberExponential", __LINE__);

    double x = StringToDouble(object.m_variable_stack.front().m_value);
    ReturnValue result;
    if (!std::isfinite(x)) {
        // No exponent brings inf or NaN into range.
        result.m_string = DoubleToText(-1, x);
        object.m_return_stack.push(std::move(result));
        object.m_variable_stack.pop_back();
        return;
    }
    const Int64 step = std::clamp<Int64>(*variables.m_int1, 1, kNumberMaxExponentStep);
    const Int64 decimals = *variables.m_int2;
    double sign = 1;
    if (x < 0) {
        sign = -1;
        x = -x;
    }
    Int64 exponent = 0;
    if (x == 0) {
        x = 0;
    } else {
        // x < a on every multiplication, so x * a < a^2 stays finite.
        const double a = std::pow(10.0, static_cast<double>(step));
        for (;;) {
            while (a > x) {
                x *= a;
                exponent -= step;
            }
            if (a > FormatFixed(decimals, x).second) {
                x *= a;
                exponent -= step;
                continue;
            }
            break;
        }
        for (;;) {
            while (x >= a) {
                x /= a;
                exponent += step;
            }
            if (FormatFixed(decimals, x).second >= a) {
                x /= a;
                exponent += step;
                continue;
            }
            break;
        }
    }
    const std::string mantissa = FormatFixed(decimals, sign * x).first;
    // Without decimals there is no fraction part: its placeholders get no digits.
    const auto [integer_text, fraction_text] = NumberSplitAtPoint(mantissa);
    std::string text = object.FillPattern(*variables.m_str1, std::string(), 0, -1, StringToDouble(integer_text));
    if (!variables.m_str2->empty()) text += "." + object.FillFractionDigits(fraction_text, *variables.m_str2, "right", 15);
    text += exponent >= 0 ? "E+" : "E-";
    text += object.FillPattern(*variables.m_str3, std::string(), 0, -1,
                               static_cast<double>(exponent >= 0 ? exponent : -exponent));
    result.m_string = std::move(text);
    object.m_return_stack.push(std::move(result));
    object.m_variable_stack.pop_back();
}

void DataFormatter::FormatAsNumberFractial(DataFormatter& object) {
    if (IsDone(object)) return;
    {
        const bool ok = object.m_variable_stack.size() > 1 && object.m_variable_stack.back().m_str1 &&
                        object.m_variable_stack.back().m_str2 && object.m_variable_stack.back().m_str3;
        if (!ok)
            ReportPrecondition("object.m_variable_stack.size() > 1 && object.m_variable_stack.back().m_str1 && "
                               "object.m_variable_stack.back().m_str2 && object.m_variable_stack.back().m_str3",
                               "FormatAsNumberFractial", __LINE__);
    }
    const FuncVariables& variables = object.m_variable_stack.back();
    const std::string& whole_pattern = *variables.m_str1;
    const std::string& numerator_pattern = *variables.m_str2;
    const std::string& denominator_code = *variables.m_str3;
    const double v = StringToDouble(object.m_variable_stack.front().m_value);
    ReturnValue result;
    const double w = std::fabs(v);
    if (!std::isfinite(v) || w >= kNumberTwo53) {
        // No fraction digits left to show, and no integer holds the parts.
        result.m_string = DoubleToText(-1, v);
    } else {
        const double f = w - std::floor(w);
        Int64 n = 0, d = 1;
        std::string denominator_pattern = denominator_code;
        if (!denominator_code.empty() && denominator_code[0] >= '1' && denominator_code[0] <= '9') {
            std::size_t run = 0;
            while (run < denominator_code.size() && denominator_code[run] >= '0' && denominator_code[run] <= '9') ++run;
            // The shared reader wraps past 32 bits; such a denominator counts as unread.
            Int32 fixed = 1;
            const StringRef digits(denominator_code.data(), static_cast<UInt32>(run));
            if (run > 10 || !digits.ToInt(fixed) || fixed < 1 || std::to_string(fixed) != denominator_code.substr(0, run))
                fixed = 1;
            d = fixed;
            denominator_pattern = "#" + denominator_code.substr(run);
            n = static_cast<Int64>(std::floor(static_cast<double>(d) * f + 0.5));  // below 2^31
        } else {
            const Int64 k = std::min<Int64>(
                std::count_if(denominator_code.begin(), denominator_code.end(), NumberIsPlaceholder),
                kNumberMaxDenominatorDigits);
            Int64 largest = 1;
            for (Int64 i = 0; i < k; ++i) largest *= 10;
            largest -= 1;
            if (largest > 0 && f > 0.5 / static_cast<double>(largest)) {
                const auto best = BestFraction(largest, f);
                n = best.first;
                d = best.second;
            }
        }
        const auto lay = [&object](const std::string& pattern, double number) {
            return object.FillPattern(pattern, std::string(), 0, -1, number);
        };
        std::string text;
        if (!whole_pattern.empty()) {
            // + 0.0: the whole part 0 of -0.25 lays as 0, not -0.
            double q = std::trunc(v) + 0.0;
            if (n == d) {
                n = 0;
                q += v >= 0 ? 1 : -1;
            }
            if (n == 0) {
                text = lay(whole_pattern, q) + lay(denominator_pattern, 0);
            } else {
                // Neither the whole part 0 nor the numerator carries the sign
                // of -0.25, so it goes in front: "- 1/4".
                if (v < 0 && q == 0) text = "-";
                text += lay(whole_pattern, q) + lay(numerator_pattern, static_cast<double>(n)) + "/" +
                        lay(denominator_pattern, static_cast<double>(d));
            }
        } else {
            // In doubles: d * trunc(w) can pass the 64-bit range.
            const double t = static_cast<double>(n) + static_cast<double>(d) * std::trunc(w);
            if (t == 0) {
                text = "0/" + lay(denominator_pattern, static_cast<double>(d));
            } else {
                text = lay(numerator_pattern, t * NumberSign(v)) + "/" + lay(denominator_pattern, static_cast<double>(d));
            }
        }
        result.m_string = std::move(text);
    }
    object.m_return_stack.push(std::move(result));
    object.m_variable_stack.pop_back();
}

// Walks the Stern-Brocot tree as the one-mediant-per-step search does, but
// takes each run of steps to one side at once. Along a run the mediants move
// monotonically, and so do their double values, so the step at which the run
// turns is found by doubling and halving. While numerators and denominators
// stay below 2^53 (denominators up to 15 digits) every comparison is the one
// the step-by-step search makes, so the result is the same.
std::pair<Int64, Int64> DataFormatter::BestFraction(Int64 largest_denominator, double x) {
    const Int64 m = std::min(largest_denominator, kNumberMaxDenominator);
    Int64 p0 = 0, q0 = 1, p1 = 1, q1 = 1;
    for (;;) {
        if (q0 > m || q1 > m) return q0 > m ? std::make_pair(p1, q1) : std::make_pair(p0, q0);
        const double first = static_cast<double>(p0 + p1) / static_cast<double>(q0 + q1);
        if (x == first) {
            if (q0 + q1 <= m) return {p0 + p1, q0 + q1};
            return q0 < q1 ? std::make_pair(p1, q1) : std::make_pair(p0, q0);
        }
        // A lower run moves the lower bound to (p0 + i p1) / (q0 + i q1) while
        // x lies above; an upper run the upper bound to (p1 + i p0) / (q1 + i q0)
        // while x lies below (or is not comparable).
        const bool lower_run = x > first;
        const Int64 base_p = lower_run ? p0 : p1, base_q = lower_run ? q0 : q1;
        const Int64 step_p = lower_run ? p1 : p0, step_q = lower_run ? q1 : q0;
        const auto goes_on = [&](Int64 i) {
            const double mediant = static_cast<double>(base_p + i * step_p) / static_cast<double>(base_q + i * step_q);
            return lower_run ? x > mediant : !(x > mediant) && !(x == mediant);
        };
        // Step i is compared only while the bound before it fits: i <= last.
        const Int64 last = (m - base_q) / step_q + 1;
        Int64 good = 1, turn = last + 1;  // step 1 goes on
        for (Int64 probe = 2; probe <= last;) {
            if (!goes_on(probe)) {
                turn = probe;
                break;
            }
            good = probe;
            if (probe == last) break;
            probe = probe > last / 2 ? last : probe * 2;
        }
        while (turn - good > 1) {
            const Int64 mid = good + (turn - good) / 2;
            if (goes_on(mid)) {
                good = mid;
            } else {
                turn = mid;
            }
        }
        if (lower_run) {
            p0 = base_p + good * step_p;
            q0 = base_q + good * step_q;
        } else {
            p1 = base_p + good * step_p;
            q1 = base_q + good * step_q;
        }
        // A run to the end leaves a bound above m, which the check above sees;
        // a turning step is the next mediant, handled by the next round.
    }
}

}  // namespace kzr::Common
