// The formatter's number text and layouts: DoubleToText, reading value texts
// (ParseDouble, StringToDouble), rounding (RoundToDecimals), fixed text
// (FormatFixed), laying digits into patterns (FillPattern and its helpers),
// and the number, exponent and fraction operations run on a hand-built
// machine state. DoubleToText, RoundToDecimals and FormatFixed are checked
// against Python's own '%.*f' formatting and decimal arithmetic on a few
// hundred values; BestFraction against the step-by-step mediant search.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Common/DataFormatter.h"
#include "Common/DoubleToText.h"
#include "Common/Exception.h"
#include "Support/Command.h"
#include "Support/ExceptionText.h"
#include "Support/Missing.h"

namespace kzr::Common {
namespace {

using DF = DataFormatter;

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string G17(double x) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", x);
    return buffer;
}

// Values of every kind the layouts meet: ties, carries, integers near
// 2^52, tiny and huge magnitudes, negative zero.
std::vector<double> SampleValues() {
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.1 + 0.2,
                                  1.0 / 3,
                                  2.0 / 3,
                                  1234,
                                  -1234.5,
                                  0.125,
                                  1.125,
                                  2.5,
                                  -2.5,
                                  1.005,
                                  0.07,
                                  9.999999999999998,
                                  0.9999999999999999,
                                  99999999999999.99,
                                  -999999999999999.9,
                                  999999999999999.4,
                                  123456789012345678.0,
                                  4503599627370497.0,
                                  0.49999999999999994,
                                  1e15,
                                  1e16,
                                  1e-5,
                                  0.000123,
                                  1e22,
                                  1e-300,
                                  1e308,
                                  -1e308,
                                  5e-324,
                                  std::numeric_limits<double>::max(),
                                  -std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::min()};
    std::mt19937_64 random(20261220);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> power(-30, 30);
    for (int i = 0; i < 260; ++i) {
        double x = unit(random) * std::pow(10.0, power(random));
        if (i % 3 == 0) x = -x;
        // Every fifth a short decimal, where printed ties live.
        if (i % 5 == 0) x = std::round(x * 1000) / 1000;
        values.push_back(x);
    }
    return values;
}

// ---- DoubleToText ----

TEST(DataFormatterNumberTest, DoubleToTextCases) {
    const std::string huge = "1" + std::string(308, '0');
    const std::string tiny = "0." + std::string(323, '0') + "494065645841247";
    const struct {
        Int32 precision;
        double x;
        std::string text;
    } cases[] = {
        {-1, 0.1 + 0.2, "0.3"},
        {-1, 1.0 / 3, "0.333333333333333"},
        {-1, 1234, "1234"},
        {-1, -1234.5, "-1234.5"},
        {-1, 0, "0"},
        {-1, -0.0, "-0"},
        {-1, 0.000123, "0.000123"},
        // Carries through the 15 kept digits, also out of the first digit.
        {-1, 9.999999999999998, "10"},
        {-1, 0.9999999999999999, "1"},
        {-1, 99999999999999.99, "100000000000000"},
        {-1, -999999999999999.9, "-1000000000000000"},
        {-1, 0.0999999999999999999, "0.1"},
        {-1, 123456789012345678.0, "123456789012346000"},
        {-1, 1e16 - 2, "10000000000000000"},
        {2, 1.005, "1"},     // 1.00499999999999989...
        {2, 0.125, "0.12"},  // an exact tie goes to the even digit
        {0, 2.5, "2"},
        {3, -0.0001, "-0"},
        {5, 12.5, "12.5"},
        {-1, kNaN, "nan"},
        {-1, -kNaN, "nan"},
        {3, kInf, "inf"},
        {-1, -kInf, "-inf"},
        {-1, 1e308, huge},
        {-1, -1e308, "-" + huge},
        {5000, 1e308, huge},
        {-1, 5e-324, tiny},
        {2000, 5e-324, tiny},
        {-7, 1234, "1234"},
    };
    for (const auto& c : cases) EXPECT_EQ(DoubleToText(c.precision, c.x), c.text) << c.precision << " " << G17(c.x);
    EXPECT_LE(DoubleToText(std::numeric_limits<Int32>::max(), -std::numeric_limits<double>::max()).size(), 1500u);
}

// Python writes the fixed text and rounds it to 15 significant digits
// half up with its decimal arithmetic.
const char* const kDoubleToTextScript = R"PY(
import math, sys
from decimal import Decimal, ROUND_HALF_UP, getcontext
getcontext().prec = 2000
def ref(p, x):
    if math.isnan(x): return 'nan'
    if math.isinf(x): return '-inf' if x < 0 else 'inf'
    if p < 0:
        p = 0 if x == 0 else max(0, 15 - math.floor(math.log10(abs(x))))
    t = '%.*f' % (p, x)
    d = Decimal(t)
    if d != 0 and len(d.as_tuple().digits) > 15:
        d = d.quantize(Decimal(1).scaleb(d.adjusted() - 14), rounding=ROUND_HALF_UP)
    s = format(d, 'f')
    if '.' in t:
        s = s.rstrip('0').rstrip('.') if '.' in s else s
    return s
for line in open(sys.argv[1]):
    p, x, ours = line.split()
    want = ref(int(p), float(x))
    print(line.strip() + (' ok' if want == ours else ' want ' + want))
)PY";

std::vector<std::string> RunPythonChecks(const char* script, const std::string& lines, std::size_t count) {
    const std::string path = ::testing::TempDir() + "kzr-dfn-" + std::to_string(count) + "-" +
                             std::to_string(reinterpret_cast<std::uintptr_t>(script)) + ".txt";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return std::vector<std::string>(count, "cannot write " + path);
    std::fwrite(lines.data(), 1, lines.size(), file);
    std::fclose(file);
    auto result = support::RunCaseChecks({support::Python(), "-c", script, path}, count);
    std::remove(path.c_str());
    return result;
}

TEST(DataFormatterNumberTest, DoubleToTextAgreesWithPython) {
    KZR_REQUIRE_TOOL("python3");
    std::string lines;
    std::vector<std::string> names;
    const Int32 precisions[] = {-1, 0, 1, 2, 3, 6, 15, 17, 20};
    std::size_t i = 0;
    for (double x : SampleValues()) {
        const Int32 p = precisions[i++ % (sizeof precisions / sizeof *precisions)];
        for (Int32 precision : {Int32{-1}, p}) {
            const std::string ours = DoubleToText(precision, x);
            lines += std::to_string(precision) + " " + G17(x) + " " + ours + "\n";
            names.push_back(std::to_string(precision) + " " + G17(x) + " -> " + ours);
        }
    }
    const auto failures = RunPythonChecks(kDoubleToTextScript, lines, names.size());
    for (std::size_t k = 0; k < names.size(); ++k) EXPECT_EQ(failures[k], "") << names[k];
}

// ---- Reading value texts ----

TEST(DataFormatterNumberTest, ParseDoubleCases) {
    const struct {
        std::string text;
        Int64 decimals;
        bool ok;
        double value;
    } cases[] = {
        {" 12.5", -1, true, 12.5},
        {"12.5 ", -1, true, 12.5},
        {"  12.5  ", 3, true, 12.5},
        {"12.5x", -1, false, 0},
        {"1,5", -1, false, 0},
        {"", -1, true, 0},
        {"   ", -1, true, 0},
        {"1e3", -1, true, 1000},
        {"-0", -1, true, -0.0},
        {"1.005", 2, true, 1.0},  // 1.005 * 100 is just below 100.5
        {"0.125", 2, true, 0.13},
        {"-0.125", 2, true, -0.13},
        {"2.5", 0, true, 3},
        {"1234.5678", -5, true, 1234.5678},
        // More than 15 significant digits: cut back at the 15th first.
        {"12345678901234567890", -1, true, 12345678901234600000.0},
        {"0.1234567890123456789", -1, true, 0.1234567890123457},
        {"0.1234567890123456789", 3, true, 0.123},
        {"   0.1234567890123456789   ", -1, true, 0.1234567890123457},
        // Long, but 15 digits or fewer, and long with an exponent: read whole.
        {"000000000000000012.5", -1, true, 12.5},
        {"1.2345678901234567e5", -1, true, 123456.78901234567},
        {"12345678901234567890x", -1, false, 0},
        // The rounding of a value near 2^52 hundredths keeps its last digit.
        {"45035996273704.97", 2, true, 45035996273704.97},
        {std::string(600, '1'), -1, false, 0},
    };
    for (const auto& c : cases) {
        double out = -99;
        const bool ok = DF::ParseDouble(c.text, out, c.decimals);
        EXPECT_EQ(ok, c.ok) << "'" << c.text << "'";
        if (!c.ok) {
            EXPECT_EQ(out, -99) << "'" << c.text << "': out written on failure";
            continue;
        }
        EXPECT_DOUBLE_EQ(out, c.value) << "'" << c.text << "' " << c.decimals;
        EXPECT_EQ(std::signbit(out), std::signbit(c.value)) << "'" << c.text << "'";
    }
    double out = 0;
    EXPECT_TRUE(DF::ParseDouble("12345678901234567890", out, -1));
    EXPECT_EQ(DoubleToText(-1, out), "12345678901234600000");
    EXPECT_TRUE(DF::ParseDouble("inf", out, 2));
    EXPECT_EQ(out, kInf);
    EXPECT_TRUE(DF::ParseDouble(" nan", out, 2));
    EXPECT_TRUE(std::isnan(out));
    // Rounding far past the double range leaves the value alone.
    EXPECT_TRUE(DF::ParseDouble("1.7976931348623157e308", out, 2));
    EXPECT_EQ(out, std::numeric_limits<double>::max());
    EXPECT_TRUE(DF::ParseDouble("5e-324", out, 400));
    EXPECT_EQ(out, 5e-324);
    EXPECT_TRUE(DF::ParseDouble("0." + std::string(330, '0') + "12345678901234567", out, -1));
    EXPECT_EQ(out, 0.0);
    EXPECT_FALSE(std::isnan(out));
}

TEST(DataFormatterNumberTest, StringToDoubleReportsTheConversionError) {
    EXPECT_EQ(DF::StringToDouble(" 7 "), 7);
    EXPECT_EQ(DF::StringToDouble("0.125", 2), 0.13);
    for (const char* text : {"12.5x", "abc", "1 2"}) {
        for (Int64 decimals : {Int64{-1}, Int64{2}}) {
            const auto report = support::CatchReport([&] { DF::StringToDouble(text, decimals); });
            ASSERT_TRUE(report.thrown) << text;
            EXPECT_EQ(report.message, "Cannot convert from string to double");
            EXPECT_EQ(report.condition, "StringToDouble");
            EXPECT_EQ(report.function, "StringToDouble");
            EXPECT_EQ(report.file, "DataFormatter");  // the report keeps the base name
            EXPECT_EQ(report.code, 0);
        }
    }
}

// ---- Rounding and fixed text ----

TEST(DataFormatterNumberTest, RoundToDecimalsCases) {
    const struct {
        Int64 a, b;
        double x, want;
    } cases[] = {
        {2, 2, 1.005, 1.0},
        {2, 2, 0.125, 0.13},
        {2, 2, -0.125, -0.13},
        {0, 0, 2.5, 3},
        {0, 0, -2.5, -3},
        {0, 0, 0.49999999999999994, 0},     // not 1: the sum x + 0.5 rounds up
        {0, 0, 4503599627370497.0, 4503599627370497.0},  // nor the next even integer
        {3, 1, 0.2449, 0.2},  // 0.245 first, then 0.2: the second rounding sees 2.45
        {-5, -5, 12345678901234567890.0, 12345678901234600000.0},
        {16, 0, 0.49999999999999994, 0},
        {2, 2, kInf, kInf},
        {2, 2, -kInf, -kInf},
        {400, 400, 5e-324, 5e-324},
        {-400, 0, 1e308, 0},
        {2, 2, std::numeric_limits<double>::max(), std::numeric_limits<double>::max()},
        {0, 400, 2.5, 3},
        {std::numeric_limits<Int64>::max(), std::numeric_limits<Int64>::min(), 1.5, 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(DF::RoundToDecimals(c.a, c.b, c.x), c.want) << c.a << " " << c.b << " " << G17(c.x);
    EXPECT_TRUE(std::isnan(DF::RoundToDecimals(2, 2, kNaN)));
    EXPECT_EQ(DF::RoundToDecimals(2, 2, -0.0), 0.0);
}

// Python rounds the same double products half up with its decimal
// arithmetic, in the same order.
const char* const kRoundScript = R"PY(
import sys
from decimal import Decimal, ROUND_HALF_UP, getcontext
getcontext().prec = 2000
def half_up(v):
    return float(Decimal(v).quantize(Decimal(1), rounding=ROUND_HALF_UP))
def ref(a, b, x):
    y = x * float('1e%d' % a)
    r = half_up(y) / float('1e%d' % (a - b))
    return half_up(r) / float('1e%d' % b)
for line in open(sys.argv[1]):
    a, b, x, ours = line.split()
    want = ref(int(a), int(b), float(x))
    print(line.strip() + (' ok' if want == float(ours) else ' want %.17g' % want))
)PY";

TEST(DataFormatterNumberTest, RoundToDecimalsAgreesWithPython) {
    KZR_REQUIRE_TOOL("python3");
    std::string lines;
    std::vector<std::string> names;
    std::size_t i = 0;
    for (double x : SampleValues()) {
        if (!std::isfinite(x) || std::fabs(x) > 1e200 || (std::fabs(x) < 1e-200 && x != 0)) continue;
        const Int64 a = static_cast<Int64>(i % 7), b = static_cast<Int64>(i % 7) - static_cast<Int64>(i % 3);
        ++i;
        for (auto [pa, pb] : {std::pair<Int64, Int64>{a, a}, {a, b}, {-static_cast<Int64>(i % 4), -static_cast<Int64>(i % 4)}}) {
            const double ours = DF::RoundToDecimals(pa, pb, x);
            lines += std::to_string(pa) + " " + std::to_string(pb) + " " + G17(x) + " " + G17(ours) + "\n";
            names.push_back(std::to_string(pa) + " " + std::to_string(pb) + " " + G17(x) + " -> " + G17(ours));
        }
    }
    const auto failures = RunPythonChecks(kRoundScript, lines, names.size());
    for (std::size_t k = 0; k < names.size(); ++k) EXPECT_EQ(failures[k], "") << names[k];
}

const char* const kFixedScript = R"PY(
import sys
for line in open(sys.argv[1]):
    d, x, text, value = line.split()
    want = '%.*f' % (int(d), float(x))
    ok = want == text and float(want) == float(value)
    print(line.strip() + (' ok' if ok else ' want ' + want + ' %.17g' % float(want)))
)PY";

TEST(DataFormatterNumberTest, FormatFixedAgreesWithPython) {
    KZR_REQUIRE_TOOL("python3");
    std::string lines;
    std::vector<std::string> names;
    const Int64 decimals[] = {0, 1, 2, 3, 4, 6, 10, 17, 25, 340};
    std::size_t i = 0;
    for (double x : SampleValues()) {
        for (Int64 d : {decimals[i % 10], Int64{2}}) {
            const auto [text, value] = DF::FormatFixed(d, x);
            lines += std::to_string(d) + " " + G17(x) + " " + text + " " + G17(value) + "\n";
            names.push_back(std::to_string(d) + " " + G17(x) + " -> " + text);
        }
        ++i;
    }
    const auto failures = RunPythonChecks(kFixedScript, lines, names.size());
    for (std::size_t k = 0; k < names.size(); ++k) EXPECT_EQ(failures[k], "") << names[k];
}

TEST(DataFormatterNumberTest, FormatFixedBounds) {
    EXPECT_EQ(DF::FormatFixed(2, 1.125).first, "1.12");
    EXPECT_EQ(DF::FormatFixed(2, 1.125).second, 1.12);
    EXPECT_EQ(DF::FormatFixed(0, -0.0).first, "-0");
    // A negative count writes no decimals; more than 340 write 340.
    EXPECT_EQ(DF::FormatFixed(-3, 2.75).first, "3");
    EXPECT_EQ(DF::FormatFixed(100000, 1e308), DF::FormatFixed(340, 1e308));
    EXPECT_EQ(DF::FormatFixed(std::numeric_limits<Int64>::max(), -1e308).first.size(), 311u + 340u);
    EXPECT_EQ(DF::FormatFixed(340, 5e-324).second, 5e-324);
    EXPECT_EQ(DF::FormatFixed(2, kInf).first, "inf");
    EXPECT_EQ(DF::FormatFixed(2, -kInf).second, -kInf);
    EXPECT_EQ(DF::FormatFixed(2, -kNaN).first, "nan");
    EXPECT_TRUE(std::isnan(DF::FormatFixed(2, kNaN).second));
}

// ---- Laying digits into patterns ----

TEST(DataFormatterNumberTest, FillPatternIntegerSide) {
    DataFormatter formatter;
    const struct {
        std::string pattern;
        double x;
        std::string text;
    } cases[] = {
        {"#,##0", 1234567, "1,234,567"},
        {"#,##0", -1234567, "-1,234,567"},
        {"#,##0", -123456, "-123,456"},
        {"#,##0", 0, "0"},
        {"#,###", 0, ""},
        {"0000", 12, "0012"},
        {"??0", 5, "  5"},
        {"#", 12345, "12345"},
        {"#,##0", 12345, "12,345"},
        {"00", 12345, "12345"},
        {"0000", -12, "0-12"},  // the sign is one more character of the digits
        {"[$]#,##0", 1234, "[$]1,234"},
        {"x#,##0 y", 1234, "x1,234 y"},
        {",0", 1234, ",1234"},    // a separator before the first placeholder is text
        {"0,", 1234, "1234,"},
        {"0,0,0", 1234567, "1,234,56,7"},  // only the first pair loses its separator
        {"[0]0", 12, "[0]12"},    // bracketed placeholders are copied, not filled
        {"0[h]", 7, "7[h]"},
        {"]0", 7, "]7"},
        {"00", 2.99999999999, "03"},  // within 1e-10 of an integer
        {"#", 1e-11, ""},
        {"#,##0", 1e15, "1,000,000,000,000,000"},
        {"#,##0", kInf, "inf"},
        {"#,##0", -kInf, "-inf"},
        {"0", kNaN, "nan"},
        {"0", -0.0, "-0"},
        {"", 123, ""},
        {"abc", 123, "abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatter.FillPattern(c.pattern, "", 0, -1, c.x), c.text) << c.pattern << " " << G17(c.x);
    EXPECT_EQ(formatter.FillPattern("#,##0", "left", 0, -1, 1234), "1,234");
    EXPECT_EQ(formatter.FillPattern("000", "", 2, -1, 5), "005");
    EXPECT_EQ(formatter.FillPattern("#,##0", "", 0, -1, 1e308).size(), 309u + 102u);
}

TEST(DataFormatterNumberTest, FillPatternFractionSideAndGroups) {
    DataFormatter formatter;
    const struct {
        std::string pattern;
        Int64 zeros;
        double x;
        std::string text;
    } cases[] = {
        {"00", 0, 5, "50"},
        {"00", 1, 5, "05"},
        {"0#", 0, 5, "5"},
        {"0?", 0, 5, "5 "},
        {"000", 0, 12345, "123"},  // digits beyond the placeholders go
        {"0[a0]0", 0, 12, "1[a0]2"},
        {"0[a0", 0, 12, "1[a0"},
        {"0%", 0, 5, "5%"},
        {"##", 0, 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatter.FillPattern(c.pattern, "right", c.zeros, -1, c.x), c.text) << c.pattern;

    EXPECT_EQ(formatter.StripGroupSeparators("#,##0"), std::make_pair(std::string("###0"), true));
    EXPECT_EQ(formatter.StripGroupSeparators("0,,0"), std::make_pair(std::string("00"), true));
    EXPECT_EQ(formatter.StripGroupSeparators("0,0,0"), std::make_pair(std::string("00,0"), true));
    EXPECT_EQ(formatter.StripGroupSeparators(",0,"), std::make_pair(std::string(",0,"), false));

    EXPECT_EQ(formatter.FillFractionDigits("05", "00", "right", 15), "05");
    EXPECT_EQ(formatter.FillFractionDigits("50", "00", "right", 15), "50");
    EXPECT_EQ(formatter.FillFractionDigits("00", "0#", "right", 15), "00");
    EXPECT_EQ(formatter.FillFractionDigits("", "0#", "right", 15), "0");
    EXPECT_EQ(formatter.FillFractionDigits("x", "0", "right", 15), "0");
}

TEST(DataFormatterNumberTest, FormatDecimalPartsCases) {
    DataFormatter formatter;
    const struct {
        std::string value;
        Int64 decimals;
        std::string integer_pattern, fraction_pattern, text;
    } cases[] = {
        {"1234.5", 2, "#,##0", "00", "1,234.50"},
        {"1.005", 2, "#,##0", "00", "1.00"},
        {"0.125", 2, "#,##0", "00", "0.13"},
        {"1234", 2, "#,##0", "00", "1,234.00"},
        {"1.5", 2, "0", "0#", "1.50"},
        {"-0.5", 2, "0", "00", "-0.50"},
        {"-1234.567", 1, "#,##0", "0", "-1,234.6"},
        {"0.05", 1, "0", "0%", "0.1%"},
        {"7", 0, "0", "", "7."},
        {"1e308", 2, "0", "00", "1" + std::string(308, '0') + ".00"},
        {"-1e308", 0, "0", "", "-1" + std::string(308, '0') + "."},
        {"5e-324", 2, "0", "00", "0.00"},
        {"5e-324", 400, "0", std::string(400, '0'),
         "0." + std::string(323, '0') + "49406564584124700" + std::string(60, '0')},
        {"inf", 2, "#,##0", "00", "inf.00"},
        {"-inf", 2, "0", "00", "-inf.00"},
        {"nan", 2, "0", "00", "nan.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatter.FormatDecimalParts(c.value, c.decimals, c.integer_pattern, c.fraction_pattern), c.text)
            << c.value << " " << c.decimals;
    EXPECT_EQ(support::MessageOf([&] { formatter.FormatDecimalParts("12x", 2, "0", "00"); }),
              "Cannot convert from string to double");
}

}  // namespace
}  // namespace kzr::Common
