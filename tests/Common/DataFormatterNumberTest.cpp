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
#include <optional>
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
// Negated in some cases below to check that a NaN's sign bit never shows: both signs must read
// "nan".
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Seventeen significant digits identify a double exactly, so the Python scripts read back the very
// value the C++ side worked on, and a failure message names it without loss. The longest such
// text, a sign, 17 digits, a point and a three-digit exponent, fits easily in 64 bytes.
std::string G17(double x) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", x);
    return buffer;
}

// Values of every kind the layouts meet: ties, carries, integers near
// 2^52, tiny and huge magnitudes, negative zero.
std::vector<double> SampleValues() {
    // Some entries are there for one rounding trap. 0.49999999999999994 plus 0.5 gives exactly 1
    // in doubles, and 4503599627370497 is 2^52 + 1, where adding 0.5 makes a tie that goes to the
    // next even integer. Rounding by "add a half and floor" gets both wrong.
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
    // The fixed seed brings a failing value back on the next run. The engine's sequence is set by
    // the standard, but the distributions are left to the library, so another standard library may
    // draw other values.
    std::mt19937_64 random(20261220);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> power(-30, 30);
    for (int i = 0; i < 260; ++i) {
        // A factor below 1 times a power from 1e-30 to 1e30 spreads the samples over some sixty
        // decimal magnitudes instead of crowding them near 1.
        double x = unit(random) * std::pow(10.0, power(random));
        if (i % 3 == 0) x = -x;
        // Every fifth a short decimal, where printed ties live.
        if (i % 5 == 0) x = std::round(x * 1000) / 1000;
        values.push_back(x);
    }
    // The order is fixed, and the tests rely on it when they pair the n-th value with a precision
    // or a decimal count taken in rotation.
    return values;
}

// ---- DoubleToText ----

TEST(DataFormatterNumberTest, DoubleToTextCases) {
    // The double nearest 1e308 has further nonzero digits from the 17th on. Fifteen kept digits
    // drop them, which leaves a 1 and 308 zeros.
    const std::string huge = "1" + std::string(308, '0');
    // The smallest double is about 4.940656458412465e-324. Its first digit stands at the 324th
    // decimal, after 323 zeros, and rounding at the 15th digit turns the tail 2465 into 247.
    const std::string tiny = "0." + std::string(323, '0') + "494065645841247";
    // A negative precision, -1 or -7 alike, asks for 15 significant digits. Otherwise the value is
    // first written with that many decimals, and then trailing zeros and a bare point go: 12.5
    // with 5 is 12.50000 and then 12.5, and 1.005 with 2 is 1.00 and then 1. The sign outlives the
    // digits, so -0.0001 with 3 gives -0.000 and then -0.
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
    // A request for two billion decimals must still end in a bounded text. Once trailing zeros are
    // gone, only the sign and the 309 integer digits of the largest double remain.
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

// Writes one case per line to a temporary file and has the Python script judge each line; the
// callers expect one entry per case, in the same order, empty when the case passed. The scripts
// split a line at white space, so no field may be empty or contain a blank. `count` must equal the
// number of lines, since the callers index the result up to it.
std::vector<std::string> RunPythonChecks(const char* script, const std::string& lines, std::size_t count) {
    // The case count and the script's address go into the name, so that checks with different
    // scripts in one run do not overwrite each other's file.
    const std::string path = ::testing::TempDir() + "kzr-dfn-" + std::to_string(count) + "-" +
                             std::to_string(reinterpret_cast<std::uintptr_t>(script)) + ".txt";
    FILE* file = std::fopen(path.c_str(), "wb");
    // Answers `count` copies of the reason, so the callers can still index every case and each one
    // fails with a message.
    if (!file) return std::vector<std::string>(count, "cannot write " + path);
    std::fwrite(lines.data(), 1, lines.size(), file);
    // Closing flushes the buffered lines. It has to come before Python starts, or the script could
    // read a file that is cut short.
    std::fclose(file);
    auto result = support::RunCaseChecks({support::Python(), "-c", script, path}, count);
    std::remove(path.c_str());
    return result;
}

// Each sample goes through the automatic precision and through one fixed precision taken in
// rotation. The script rebuilds the text from exact decimal arithmetic, so it does not share the
// rounding steps of the code under test.
TEST(DataFormatterNumberTest, DoubleToTextAgreesWithPython) {
    KZR_REQUIRE_TOOL("python3");
    std::string lines;
    std::vector<std::string> names;
    // 15, 17 and 20 decimals exceed what a double of ordinary size can hold, so the cut back to 15
    // significant digits acts on top of the requested precision.
    const Int32 precisions[] = {-1, 0, 1, 2, 3, 6, 15, 17, 20};
    std::size_t i = 0;
    for (double x : SampleValues()) {
        const Int32 p = precisions[i++ % (sizeof precisions / sizeof *precisions)];
        for (Int32 precision : {Int32{-1}, p}) {
            const std::string ours = DoubleToText(precision, x);
            // The field order has to match the script's unpacking: precision, value, then the text
            // to be judged.
            lines += std::to_string(precision) + " " + G17(x) + " " + ours + "\n";
            // Pushed in step with `lines`, so that entry k of the verdicts belongs to name k.
            names.push_back(std::to_string(precision) + " " + G17(x) + " -> " + ours);
        }
    }
    const auto failures = RunPythonChecks(kDoubleToTextScript, lines, names.size());
    for (std::size_t k = 0; k < names.size(); ++k) EXPECT_EQ(failures[k], "") << names[k];
}

// ---- Reading value texts ----

TEST(DataFormatterNumberTest, ParseDoubleCases) {
    // Negative `decimals` leaves the value unrounded, as 1234.5678 with -5 shows; zero or more
    // rounds halves away from zero, so 0.125 becomes 0.13 and -0.125 becomes -0.13. Blanks around
    // a number are skipped and a blank text counts as 0, but any other character left over, such
    // as the comma in "1,5", makes the read fail.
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
        // A mark that no row expects. If it is still there after a failed read, the function left
        // the output alone.
        double out = -99;
        const bool ok = DF::ParseDouble(c.text, out, c.decimals);
        EXPECT_EQ(ok, c.ok) << "'" << c.text << "'";
        if (!c.ok) {
            EXPECT_EQ(out, -99) << "'" << c.text << "': out written on failure";
            continue;
        }
        EXPECT_DOUBLE_EQ(out, c.value) << "'" << c.text << "' " << c.decimals;
        // The comparison above takes 0.0 and -0.0 as equal, so the sign of "-0" needs its own
        // check.
        EXPECT_EQ(std::signbit(out), std::signbit(c.value)) << "'" << c.text << "'";
    }
    double out = 0;
    // Compared through its text because the table's comparison allows a few units in the last
    // place, which would not pin the 15 digits that were kept.
    EXPECT_TRUE(DF::ParseDouble("12345678901234567890", out, -1));
    EXPECT_EQ(DoubleToText(-1, out), "12345678901234600000");
    // The words for infinity and NaN are numbers too, and asking for two decimals must not turn
    // one into the other or reject it.
    EXPECT_TRUE(DF::ParseDouble("inf", out, 2));
    EXPECT_EQ(out, kInf);
    EXPECT_TRUE(DF::ParseDouble(" nan", out, 2));
    EXPECT_TRUE(std::isnan(out));
    // Rounding far past the double range leaves the value alone.
    EXPECT_TRUE(DF::ParseDouble("1.7976931348623157e308", out, 2));
    EXPECT_EQ(out, std::numeric_limits<double>::max());
    // 10^400 is beyond the double range. Scaling by it would give infinity instead of the value,
    // so rounding at 400 decimals has to leave the smallest double as it is.
    EXPECT_TRUE(DF::ParseDouble("5e-324", out, 400));
    EXPECT_EQ(out, 5e-324);
    // More than 15 significant digits, but all of them behind 330 zeros, below the smallest
    // double. The value reads as 0, and the cut at the 15th digit has to cope with a value that
    // has no leading digit.
    EXPECT_TRUE(DF::ParseDouble("0." + std::string(330, '0') + "12345678901234567", out, -1));
    EXPECT_EQ(out, 0.0);
    EXPECT_FALSE(std::isnan(out));
}

// The throwing form of ParseDouble: it answers the value itself and turns a failed read into an
// exception. Without a second argument it does not round.
TEST(DataFormatterNumberTest, StringToDoubleReportsTheConversionError) {
    EXPECT_EQ(DF::StringToDouble(" 7 "), 7);
    EXPECT_EQ(DF::StringToDouble("0.125", 2), 0.13);
    for (const char* text : {"12.5x", "abc", "1 2"}) {
        // Tried without and with rounding, since the error must be the same on both ways through
        // the read.
        for (Int64 decimals : {Int64{-1}, Int64{2}}) {
            const auto report = support::CatchReport([&] { DF::StringToDouble(text, decimals); });
            // Stops the test here when nothing was thrown, because the fields compared next would
            // then hold nothing meaningful.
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
    // The value is rounded twice, half away from zero: first at `a` decimals, then that result at
    // `b`. With equal counts the second rounding changes nothing. With a 2 and b 1, 2.449 becomes
    // 244.9, 245, then 24.5, 25 and so 2.5, though a single rounding at one decimal would give
    // 2.4. In the last row a - b does not fit in Int64, so the counts have to be limited before
    // they are subtracted.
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
    // Checked apart from the table because a NaN compares unequal even to itself.
    EXPECT_TRUE(std::isnan(DF::RoundToDecimals(2, 2, kNaN)));
    // This comparison holds for either sign of zero, so it fixes the value but not the sign.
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
        // Keeps the products and quotients of the script within the double range. With at most six
        // decimals, a value up to 1e200 cannot overflow when it is scaled; the extremes have rows
        // of their own in the table test.
        if (!std::isfinite(x) || std::fabs(x) > 1e200 || (std::fabs(x) < 1e-200 && x != 0)) continue;
        // `a` runs through 0 to 6 and `b` lies zero to two places below it, so `b` can fall to -2,
        // which rounds to hundreds.
        const Int64 a = static_cast<Int64>(i % 7), b = static_cast<Int64>(i % 7) - static_cast<Int64>(i % 3);
        ++i;
        // The three pairs are one plain rounding, one double rounding, and one left of the decimal
        // point. The last uses the counter after its increment, so it runs through 0 to -3.
        for (auto [pa, pb] : {std::pair<Int64, Int64>{a, a}, {a, b}, {-static_cast<Int64>(i % 4), -static_cast<Int64>(i % 4)}}) {
            const double ours = DF::RoundToDecimals(pa, pb, x);
            // The result is passed with 17 digits and the script compares it as a double, so the
            // two must agree to the last bit; only the sign of zero is not told apart.
            lines += std::to_string(pa) + " " + std::to_string(pb) + " " + G17(x) + " " + G17(ours) + "\n";
            names.push_back(std::to_string(pa) + " " + std::to_string(pb) + " " + G17(x) + " -> " + G17(ours));
        }
    }
    const auto failures = RunPythonChecks(kRoundScript, lines, names.size());
    for (std::size_t k = 0; k < names.size(); ++k) EXPECT_EQ(failures[k], "") << names[k];
}

// Judges both halves of the answer: the text must match Python's letter for letter, and the value
// must be what that text reads back as, not the unrounded input. Python rounds the exact binary
// value and sends true ties to the even digit, so 1.125 at two decimals is 1.12.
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
    // Ends at 340, the largest number of decimals the function writes. The counts above 17 make it
    // print digits far past a double's precision, which must still be the exact binary expansion.
    const Int64 decimals[] = {0, 1, 2, 3, 4, 6, 10, 17, 25, 340};
    std::size_t i = 0;
    for (double x : SampleValues()) {
        // Two decimals are tried on every sample, next to the count whose turn it is.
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
    // 1.125 is exact in binary, so this is a true tie and goes to the even digit. RoundToDecimals
    // sends such a tie away from zero instead, 0.125 to 0.13, so the two cannot stand in for each
    // other.
    EXPECT_EQ(DF::FormatFixed(2, 1.125).first, "1.12");
    EXPECT_EQ(DF::FormatFixed(2, 1.125).second, 1.12);
    EXPECT_EQ(DF::FormatFixed(0, -0.0).first, "-0");
    // A negative count writes no decimals; more than 340 write 340.
    EXPECT_EQ(DF::FormatFixed(-3, 2.75).first, "3");
    EXPECT_EQ(DF::FormatFixed(100000, 1e308), DF::FormatFixed(340, 1e308));
    // A sign, 309 integer digits and the point make 311 characters, followed by the 340 decimals
    // of the cap.
    EXPECT_EQ(DF::FormatFixed(std::numeric_limits<Int64>::max(), -1e308).first.size(), 311u + 340u);
    // The first nonzero digit stands at decimal 324, so 340 decimals hold 17 significant digits,
    // enough to read the same double back.
    EXPECT_EQ(DF::FormatFixed(340, 5e-324).second, 5e-324);
    EXPECT_EQ(DF::FormatFixed(2, kInf).first, "inf");
    EXPECT_EQ(DF::FormatFixed(2, -kInf).second, -kInf);
    EXPECT_EQ(DF::FormatFixed(2, -kNaN).first, "nan");
    EXPECT_TRUE(std::isnan(DF::FormatFixed(2, kNaN).second));
}

// ---- Laying digits into patterns ----

TEST(DataFormatterNumberTest, FillPatternIntegerSide) {
    // On the integer side the digits are laid in from the right, and digits left over go in front
    // of the first placeholder: 12345 in "00" stays 12345. A placeholder without a digit gives 0
    // for '0', a blank for '?' and nothing for '#'. In "0,0,0" the first separator only turns
    // grouping on, which makes 1,234,567, while the second stays as text before the last
    // placeholder, hence 1,234,56,7.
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
    // The side "left" is treated like the empty side.
    EXPECT_EQ(formatter.FillPattern("#,##0", "left", 0, -1, 1234), "1,234");
    // The zero count acts on the fraction side only: a 2 here leaves 005 as it is.
    EXPECT_EQ(formatter.FillPattern("000", "", 2, -1, 5), "005");
    // 1e308 has 309 digits, and groups of three need (309 - 1) / 3 = 102 separators.
    EXPECT_EQ(formatter.FillPattern("#,##0", "", 0, -1, 1e308).size(), 309u + 102u);
}

TEST(DataFormatterNumberTest, FillPatternFractionSideAndGroups) {
    DataFormatter formatter;
    // On the fraction side the digits run from the left, so missing ones are filled at the end and
    // surplus ones are dropped: 5 in "00" is 50, and 12345 in "000" is 123. The value is the
    // fraction read as an integer, which loses its leading zeros, and `zeros` puts them back: .05
    // arrives as 5 with one zero and gives 05.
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

    // The answer is the pattern without the separators between its first two placeholders, and
    // whether there were any. A run such as ",," goes as a whole; separators before the first
    // placeholder or after the last are plain text and turn no grouping on.
    EXPECT_EQ(formatter.StripGroupSeparators("#,##0"), std::make_pair(std::string("###0"), true));
    EXPECT_EQ(formatter.StripGroupSeparators("0,,0"), std::make_pair(std::string("00"), true));
    EXPECT_EQ(formatter.StripGroupSeparators("0,0,0"), std::make_pair(std::string("00,0"), true));
    EXPECT_EQ(formatter.StripGroupSeparators(",0,"), std::make_pair(std::string(",0,"), false));

    // Here the digits come as text and carry their own leading zeros, so 05 needs no zero count.
    // Given zeros are kept even under '#', while an empty text fills only the '0' placeholders.
    EXPECT_EQ(formatter.FillFractionDigits("05", "00", "right", 15), "05");
    EXPECT_EQ(formatter.FillFractionDigits("50", "00", "right", 15), "50");
    EXPECT_EQ(formatter.FillFractionDigits("00", "0#", "right", 15), "00");
    EXPECT_EQ(formatter.FillFractionDigits("", "0#", "right", 15), "0");
    EXPECT_EQ(formatter.FillFractionDigits("x", "0", "right", 15), "0");
}

TEST(DataFormatterNumberTest, FormatDecimalPartsCases) {
    DataFormatter formatter;
    // The value is rounded half away from zero, split at the point, and each side is laid into its
    // own pattern, with a point in between even when the fraction pattern is empty: 7 gives "7.".
    // With 400 decimals the smallest double shows 323 zeros and 17 digits, which reaches decimal
    // 340, and the pattern's remaining 60 placeholders become zeros. Infinity goes through the
    // patterns here as well; keeping it plain is left to the operation that calls this.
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
        {"1.5", 400, "0", std::string(400, '0'), "1.5" + std::string(399, '0')},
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

// ---- The operations, on a hand-built machine state ----

DF::FuncVariables StateRecord(const std::string& value) {
    // The bottom record of the variable stack. Operations read the number from its `m_value` and
    // write their outcome back to it or push it on the return stack; a parameter record, if one is
    // needed, lies above.
    DF::FuncVariables state;
    state.m_value = value;
    state.m_type = 1;
    return state;
}

// An argument left out stays unset, which is not the same as an empty string: the operations'
// preconditions fail on an unset field, while an empty pattern is accepted.
DF::FuncVariables Strings(std::optional<std::string> s1, std::optional<std::string> s2 = std::nullopt,
                          std::optional<std::string> s3 = std::nullopt) {
    DF::FuncVariables v;
    v.m_str1 = std::move(s1);
    v.m_str2 = std::move(s2);
    v.m_str3 = std::move(s3);
    return v;
}

// The three strings are the patterns for the integer part, the fraction part and the exponent;
// `i1` is the step between exponents and `i2` the number of mantissa decimals.
DF::FuncVariables Exponent(const std::string& s1, const std::string& s2, const std::string& s3, Int64 i1,
                           Int64 i2) {
    DF::FuncVariables v = Strings(s1, s2, s3);
    v.m_int1 = i1;
    v.m_int2 = i2;
    return v;
}

// Here `m_int1` is the number of decimals, while an exponent record keeps its step in the same
// field.
DF::FuncVariables Decimal(Int64 decimals, const std::string& integer_pattern, const std::string& fraction_pattern) {
    DF::FuncVariables v = Strings(integer_pattern, fraction_pattern);
    v.m_int1 = decimals;
    return v;
}

DF::FuncVariables Divisor(double divisor) {
    DF::FuncVariables v;
    v.m_double = divisor;
    return v;
}

// Runs one operation on a state record holding `value` and the parameter
// record (when given); answers the text it pushed, or the new m_result,
// or the new m_value, whichever the operation makes.
struct OperationRun {
    // Shared by all runs of one object, so a case also shows that nothing kept from the operation
    // before it changes the result.
    DataFormatter formatter;

    std::string Run(void (*operation)(DataFormatter&), const std::string& value,
                    const std::optional<DF::FuncVariables>& parameters) {
        // Both stacks are emptied first, because a text left over from an earlier run would be
        // taken for this run's result.
        formatter.m_variable_stack.clear();
        while (!formatter.m_return_stack.empty()) formatter.m_return_stack.pop();
        formatter.m_variable_stack.push_back(StateRecord(value));
        // The parameter record has to go on last: the operations look for it at the top and for
        // the state below it.
        if (parameters) formatter.m_variable_stack.push_back(*parameters);
        operation(formatter);
        EXPECT_EQ(formatter.m_variable_stack.size(), 1u) << "the parameter record is popped";
        if (!formatter.m_return_stack.empty()) {
            EXPECT_EQ(formatter.m_return_stack.size(), 1u);
            const auto& top = formatter.m_return_stack.top();
            // A pushed result must be plain text. Any other field that is set would give it a
            // second meaning.
            EXPECT_TRUE(top.m_string && !top.m_bool && !top.m_is_number && !top.m_is_date);
            return top.m_string.value_or("<none>");
        }
        // Nothing was pushed, so the operation worked on the value in place.
        return formatter.m_variable_stack.front().m_value;
    }
};

TEST(DataFormatterNumberTest, ValueOperations) {
    OperationRun run;
    // The new value is stored as text with 15 significant digits, and the next operation starts
    // from that text. Division follows floating point rules instead of failing: -5 by 0 is -inf, 0
    // by 0 is nan, and a quotient outside the double range becomes inf or 0.
    const struct {
        void (*operation)(DataFormatter&);
        std::string value;
        std::optional<DF::FuncVariables> parameters;
        std::string value_after;
    } cases[] = {
        {&DF::AbsN, "-12.5", std::nullopt, "12.5"},
        {&DF::AbsN, "7", std::nullopt, "7"},
        {&DF::AbsN, " -0 ", std::nullopt, "0"},
        {&DF::AbsN, "-1e308", std::nullopt, "1" + std::string(308, '0')},
        {&DF::AbsN, "-inf", std::nullopt, "inf"},
        {&DF::AbsN, "nan", std::nullopt, "nan"},
        {&DF::DivideNByFactor, "0.07", Divisor(0.01), "7"},  // the 15 digits hide 7.000000000000001
        {&DF::DivideNByFactor, "1234567", Divisor(1000), "1234.567"},
        {&DF::DivideNByFactor, "-5", Divisor(0), "-inf"},
        {&DF::DivideNByFactor, "0", Divisor(0), "nan"},
        {&DF::DivideNByFactor, "1e308", Divisor(0.01), "inf"},
        {&DF::DivideNByFactor, "5e-324", Divisor(1e300), "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(run.Run(c.operation, c.value, c.parameters), c.value_after) << c.value;
}

TEST(DataFormatterNumberTest, RoundNAndAssignResultValue) {
    // `result` is the rounded number laid into the pattern, `value_after` the same number as plain
    // text, so later operations go on from the rounded value. Both pass through 15 significant
    // digits, which is why 4503599627370497 ends in 500. With "#" a zero leaves the result empty
    // while the value still becomes 0.
    const struct {
        std::string value, pattern, result, value_after;
    } cases[] = {
        {"2.5", "0", "3", "3"},
        {"-2.5", "0", "-3", "-3"},
        {"0.4", "0", "0", "0"},
        {"-0.4", "0", "-0", "-0"},  // the sign of a rounded-away fraction stays
        {"1234567.5", "#,##0", "1,234,568", "1234568"},
        {"4503599627370497", "0", "4503599627370500", "4503599627370500"},
        {"1e308", "0", "1" + std::string(308, '0'), "1" + std::string(308, '0')},
        {"5e-324", "#", "", "0"},
        {"-inf", "#,##0", "-inf", "-inf"},
        {"nan", "0", "nan", "nan"},
    };
    for (const auto& c : cases) {
        DataFormatter formatter;
        formatter.m_variable_stack.push_back(StateRecord(c.value));
        // A marked entry placed on the return stack beforehand. Finding it alone at the end shows
        // that the operation left no entry of its own there and took away none of the others'.
        DF::ReturnValue below;
        below.m_bool = true;
        formatter.m_return_stack.push(below);
        formatter.m_variable_stack.push_back(Strings(c.pattern));
        DF::RoundNAndAssignResultValue(formatter);
        ASSERT_EQ(formatter.m_variable_stack.size(), 1u);
        EXPECT_EQ(formatter.m_variable_stack.front().m_result, c.result) << c.value;
        EXPECT_EQ(formatter.m_variable_stack.front().m_value, c.value_after) << c.value;
        ASSERT_EQ(formatter.m_return_stack.size(), 1u) << "the return stack is as before";
        EXPECT_TRUE(formatter.m_return_stack.top().m_bool);
    }
}

TEST(DataFormatterNumberTest, FormatAsNumberDecimal) {
    OperationRun run;
    EXPECT_EQ(run.Run(&DF::FormatAsNumberDecimal, "1234.5", Decimal(2, "#,##0", "00")), "1,234.50");
    EXPECT_EQ(run.Run(&DF::FormatAsNumberDecimal, "-0.125", Decimal(2, "0", "00")), "-0.13");
    // 309 digits and 102 separators make 411 characters; the point and one decimal add two.
    EXPECT_EQ(run.Run(&DF::FormatAsNumberDecimal, "1e308", Decimal(1, "#,##0", "0")).size(), 411u + 2u);
    // Infinity and NaN show as their text, not laid into the placeholders.
    EXPECT_EQ(run.Run(&DF::FormatAsNumberDecimal, "-inf", Decimal(2, "#,##0", "00")), "-inf");
    EXPECT_EQ(run.Run(&DF::FormatAsNumberDecimal, "nan", Decimal(2, "0", "00")), "nan");
}

TEST(DataFormatterNumberTest, FormatAsNumberExponential) {
    OperationRun run;
    // One integer digit, two decimals and at least two exponent digits, with only the step left
    // open.
    const auto scientific = [](Int64 step) { return Exponent("0", "00", "00", step, 2); };
    // The exponent moves in multiples of the step until the mantissa fits. With step 3, 12345 is
    // 12.345 times 10^3 and shows as 12.3E+3, and 0.5 becomes 500.0E-3. The mantissa is then
    // written as fixed text and may round up to the next power, so 9.999 prints as 10.00 and is
    // taken one step further to 1.00E+01. With the largest step, 154, 1e-300 needs two steps:
    // times 10^308 it is 100000000, hence E-308.
    const struct {
        std::string value;
        DF::FuncVariables parameters;
        std::string text;
    } cases[] = {
        {"12345", scientific(1), "1.23E+04"},
        {"0.000123", scientific(1), "1.23E-04"},
        {"0", scientific(1), "0.00E+00"},
        {"-0", scientific(1), "0.00E+00"},
        {"-12345", scientific(1), "-1.23E+04"},
        {"9.999", scientific(1), "1.00E+01"},  // printed mantissa 10.00 takes one more step
        {"1125", scientific(1), "1.12E+03"},   // the fixed text rounds a tie to even
        {"12345", Exponent("##0", "0", "0", 3, 1), "12.3E+3"},
        {"0.5", Exponent("##0", "0", "0", 3, 1), "500.0E-3"},
        {"1e308", scientific(1), "1.00E+308"},
        {"-1e308", scientific(1), "-1.00E+308"},
        {"5e-324", scientific(1), "4.94E-324"},
        {"1.7976931348623157e308", scientific(1), "1.80E+308"},
        {"12345", Exponent("0", "", "0", 1, 0), "1E+4"},
        {"12345", Exponent("0", "0#", "0", 1, 0), "1.0E+4"},  // no fraction part, no digits
        // A step of 0 or less is taken as 1; a step past 154 as 154.
        {"12345", scientific(0), "1.23E+04"},
        {"12345", scientific(-3), "1.23E+04"},
        {"12345", Exponent("0", "0", "0", 1000, 1), "12345.0E+0"},
        {"1e-300", Exponent("0", "0", "0", 1000, 1), "1" + std::string(8, '0') + ".0E-308"},
        {"12345", Exponent("0", "00", "0", 1, 100000), "1.23E+4"},
        {"inf", scientific(1), "inf"},
        {"-inf", scientific(3), "-inf"},
        {"nan", scientific(1), "nan"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run.Run(&DF::FormatAsNumberExponential, c.value, c.parameters), c.text) << c.value;
}

TEST(DataFormatterNumberTest, FormatAsNumberFractial) {
    OperationRun run;
    // With an empty integer pattern the whole value goes into the fraction, so 1.75 becomes 7/4.
    const auto improper = [](const std::string& denominator) { return Strings("", "?", denominator); };
    // The blank between the integer and the fraction belongs to the numerator pattern. It
    // therefore stays when the fraction vanishes, as in "3 ".
    const auto mixed = Strings("#", " ?", "?");
    // Placeholders in the denominator set its limit, 9 for one and 999 for three, and the fraction
    // comes from BestFraction. A number there is a fixed denominator: the numerator is rounded to
    // it and not reduced, so 0.3 over 8 is 2.4 eighths and prints 2/8, and 0.5 prints 4/8. A
    // fraction that rounds up to a whole carries into the integer part, as 2.9999 shows.
    const struct {
        std::string value;
        DF::FuncVariables parameters;
        std::string text;
    } cases[] = {
        {"0.5", improper("?"), "1/2"},
        {"0.3", improper("?"), "2/7"},  // 3/10 equals x but needs a denominator above 9
        {"0.32", improper("?"), "1/3"},
        {"1.75", improper("?"), "7/4"},
        {"-1.75", improper("?"), "-7/4"},
        {"0", improper("?"), "0/1"},
        {"0.01", improper("?"), "0/1"},
        {"1.01", improper("?"), "1/1"},
        {"0.3", improper("8"), "2/8"},
        {"0.5", improper("8"), "4/8"},
        {"0.5", improper("16 x"), "8/16 x"},
        {"0.75", improper("99999999999"), "1/1"},  // a denominator past 32 bits reads as 1
        {"0.75", improper("4294967296"), "1/1"},
        {"0.75", improper("2147483647"), "1610612735/2147483647"},
        {"0.1415926", improper("???"), "16/113"},
        {"2.25", mixed, "2 1/4"},
        {"2.9999", mixed, "3 "},
        {"-2.25", mixed, "-2 1/4"},
        {"-2.9999", mixed, "-3 "},
        {"0.01", mixed, " "},
        {"-0.25", mixed, "- 1/4"},  // the sign that neither part carries goes in front
        {"-0.25", Strings("0", " ?", "?"), "-0 1/4"},
        {"-0.01", mixed, " "},  // rounded to no fraction: nothing negative is left
        {"3", mixed, "3 "},
        // Magnitudes from 2^53 on and non-finite values are written plainly.
        {"1e16", mixed, "10000000000000000"},
        {"9007199254740993", mixed, "9007199254740990 "},  // cut to 15 digits, below 2^53
        {"1e308", improper("?"), "1" + std::string(308, '0')},
        {"-1e308", mixed, "-1" + std::string(308, '0')},
        {"-inf", mixed, "-inf"},
        {"nan", improper("?"), "nan"},
        {"5e-324", improper("?"), "0/1"},
        {"5e-324", mixed, " "},
        {"-0", improper("?"), "0/1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run.Run(&DF::FormatAsNumberFractial, c.value, c.parameters), c.text) << c.value;

    // More than 18 denominator placeholders count as 18.
    const std::string text =
        run.Run(&DF::FormatAsNumberFractial, "0.123456789", improper(std::string(25, '?')));
    // Takes the fraction apart and checks its value, because the exact digits of such a large
    // denominator say little to a reader.
    const std::size_t slash = text.find('/');
    ASSERT_NE(slash, std::string::npos) << text;
    const double numerator = std::stod(text.substr(0, slash)), denominator = std::stod(text.substr(slash + 1));
    // Eighteen nines are not a double and read back as 1e18, so the bound has to admit equality.
    EXPECT_LE(denominator, 1e18);
    EXPECT_NEAR(numerator / denominator, 0.123456789, 1e-15) << text;
}

using OperationWithRecord = std::pair<void (*)(DataFormatter&), std::optional<DF::FuncVariables>>;

// Each operation of the number layouts with a parameter record it accepts.
std::vector<OperationWithRecord> EveryOperation() {
    // The conversion error test and the pass-over test both walk this list, so an operation added
    // here is covered by both.
    return {{&DF::AbsN, std::nullopt},
            {&DF::DivideNByFactor, Divisor(2)},
            {&DF::RoundNAndAssignResultValue, Strings("0")},
            {&DF::FormatAsNumberDecimal, Decimal(2, "0", "00")},
            {&DF::FormatAsNumberExponential, Exponent("0", "00", "00", 1, 2)},
            {&DF::FormatAsNumberFractial, Strings("#", " ?", "?")}};
}

TEST(DataFormatterNumberTest, OperationPreconditions) {
    // The conditions are compared letter for letter, so rewording a check in an operation also
    // means changing its text here.
    const std::string both = "object.m_variable_stack.size() > 1 && object.m_variable_stack.back().";
    // `with_state` false and no parameters leave the stack empty. The exponent operation checks in
    // three stages, the stack size, then the strings, then the integers: a record without the
    // third string and without integers is reported for its strings.
    const struct {
        void (*operation)(DataFormatter&);
        const char* function;
        bool with_state;
        std::optional<DF::FuncVariables> parameters;
        std::string condition;
    } cases[] = {
        {&DF::AbsN, "AbsN", false, std::nullopt, "object.m_variable_stack.size() > 0"},
        {&DF::DivideNByFactor, "DivideNByFactor", true, std::nullopt, both + "m_double"},
        {&DF::DivideNByFactor, "DivideNByFactor", true, Strings("x"), both + "m_double"},
        {&DF::RoundNAndAssignResultValue, "RoundNAndAssignResultValue", true, Divisor(2), both + "m_str1"},
        {&DF::FormatAsNumberDecimal, "FormatAsNumberDecimal", false, std::nullopt,
         both + "m_int1 && object.m_variable_stack.back().m_str1 && object.m_variable_stack.back().m_str2"},
        {&DF::FormatAsNumberDecimal, "FormatAsNumberDecimal", true, Strings("0", "00"),
         both + "m_int1 && object.m_variable_stack.back().m_str1 && object.m_variable_stack.back().m_str2"},
        {&DF::FormatAsNumberExponential, "FormatAsNumberExponential", true, std::nullopt,
         "object.m_variable_stack.size() > 1"},
        {&DF::FormatAsNumberExponential, "FormatAsNumberExponential", true, Strings("0", "00"),
         "variables.m_str1 && variables.m_str2 && variables.m_str3"},
        {&DF::FormatAsNumberExponential, "FormatAsNumberExponential", true, Strings("0", "00", "00"),
         "variables.m_int1 && variables.m_int2"},
        {&DF::FormatAsNumberFractial, "FormatAsNumberFractial", true, Strings("#", " ?"),
         both + "m_str1 && object.m_variable_stack.back().m_str2 && object.m_variable_stack.back().m_str3"},
    };
    for (const auto& c : cases) {
        DataFormatter formatter;
        if (c.with_state) formatter.m_variable_stack.push_back(StateRecord("12.5"));
        if (c.parameters) formatter.m_variable_stack.push_back(*c.parameters);
        // Counted before the call, since a refused operation must leave its parameter record where
        // it was.
        const std::size_t records = formatter.m_variable_stack.size();
        const auto report = support::CatchReport([&] { c.operation(formatter); });
        ASSERT_TRUE(report.thrown) << c.function;
        EXPECT_EQ(report.condition, c.condition) << c.function;
        EXPECT_EQ(report.message, c.condition) << c.function;
        EXPECT_EQ(report.function, c.function);
        EXPECT_EQ(report.file, "DataFormatter");
        EXPECT_EQ(formatter.m_variable_stack.size(), records) << c.function << ": nothing changed";
        EXPECT_TRUE(formatter.m_return_stack.empty()) << c.function;
    }
    // A value text that is no number stops every operation with the
    // conversion error.
    for (auto [operation, parameters] : EveryOperation()) {
        DataFormatter formatter;
        // The parameters are valid here, so the comma in the value is the one thing that can stop
        // the operation.
        formatter.m_variable_stack.push_back(StateRecord("12,5"));
        if (parameters) formatter.m_variable_stack.push_back(*parameters);
        const auto report = support::CatchReport([&] { operation(formatter); });
        EXPECT_EQ(report.message, "Cannot convert from string to double");
        EXPECT_EQ(report.condition, "StringToDouble");
    }
}

TEST(DataFormatterNumberTest, OperationsPassOverOnceDone) {
    for (auto [operation, parameters] : EveryOperation()) {
        DataFormatter formatter;
        // This text would raise the conversion error if it were read, so a call that does not
        // throw shows that a finished state is recognised before its value is looked at.
        DF::FuncVariables state = StateRecord("not a number");
        state.m_done = true;
        formatter.m_variable_stack.push_back(state);
        if (parameters) formatter.m_variable_stack.push_back(*parameters);
        const std::size_t records = formatter.m_variable_stack.size();
        EXPECT_NO_THROW(operation(formatter));
        // Unlike in a normal run, the parameter record is not popped.
        EXPECT_EQ(formatter.m_variable_stack.size(), records);
        EXPECT_EQ(formatter.m_variable_stack.front().m_value, "not a number");
        EXPECT_TRUE(formatter.m_variable_stack.front().m_result.empty());
        EXPECT_TRUE(formatter.m_return_stack.empty());
    }
}

// Every operation and service takes the values at the edges of the double
// range without failing and with bounded texts (the sanitizers watch the
// casts and the arithmetic).
TEST(DataFormatterNumberTest, EdgeValuesThroughEveryOperation) {
    // The last two lie outside the double range, one overflowing and one underflowing. They still
    // have to be accepted as numbers, as the parse further down requires.
    const std::vector<std::string> values = {"nan", "-nan", "inf", "-inf", "-0", "1e308", "-1e308", "5e-324",
                                             "-5e-324", "1.7976931348623157e308", "-1.7976931348623157e308",
                                             "2.2250738585072014e-308", "9007199254740993", "1e400", "-1e-400"};
    // The parameters are extreme as well: a divisor of 1e-300 overflows large values, 400 decimals
    // exceed the 340 that are written, a step of 200 exceeds the limit of 154, and thirty
    // placeholders exceed the eighteen that count.
    const std::vector<OperationWithRecord> operations = {
        {&DF::AbsN, std::nullopt},
        {&DF::DivideNByFactor, Divisor(0.01)},
        {&DF::DivideNByFactor, Divisor(1e-300)},
        {&DF::RoundNAndAssignResultValue, Strings("#,##0")},
        {&DF::FormatAsNumberDecimal, Decimal(2, "#,##0", "00")},
        {&DF::FormatAsNumberDecimal, Decimal(400, "0", std::string(400, '0'))},
        {&DF::FormatAsNumberExponential, Exponent("0", "00", "00", 1, 2)},
        {&DF::FormatAsNumberExponential, Exponent("##0", "0", "0", 3, 1)},
        {&DF::FormatAsNumberExponential, Exponent(std::string(200, '0'), "0", "0", 200, 400)},
        {&DF::FormatAsNumberFractial, Strings("#", " ?", "?")},
        {&DF::FormatAsNumberFractial, Strings("", "?", std::string(30, '?'))},
        {&DF::FormatAsNumberFractial, Strings("0", " 0", "2147483647")},
    };
    DataFormatter formatter;
    for (const std::string& value : values) {
        for (const auto& [operation, parameters] : operations) {
            // Replaces the whole stack with one fresh state, so parameters left by the previous
            // operation cannot be picked up.
            formatter.m_variable_stack.assign(1, StateRecord(value));
            while (!formatter.m_return_stack.empty()) formatter.m_return_stack.pop();
            if (parameters) formatter.m_variable_stack.push_back(*parameters);
            ASSERT_NO_THROW(operation(formatter)) << value;
            // Operations that push no text have changed the value in place, so that is measured
            // instead.
            const std::string text = formatter.m_return_stack.empty() ? formatter.m_variable_stack.front().m_value
                                                                      : *formatter.m_return_stack.top().m_string;
            EXPECT_LE(text.size(), 2000u) << value;
            EXPECT_LE(formatter.m_variable_stack.front().m_result.size(), 2000u) << value;
        }
        double x = 0;
        ASSERT_TRUE(DF::ParseDouble(value, x, -1)) << value;
        for (Int64 decimals : {Int64{-1}, Int64{0}, Int64{2}, Int64{400}, std::numeric_limits<Int64>::max()}) {
            EXPECT_LE(DF::FormatFixed(decimals, x).first.size(), 700u) << value;
            // The count is limited before the cast, because the largest Int64 does not fit in
            // Int32.
            EXPECT_LE(DoubleToText(static_cast<Int32>(std::min<Int64>(decimals, 1 << 30)), x).size(), 1500u);
            // The answers are not looked at: these calls are made for the range checks inside. In
            // the next one, with the largest count negated, the difference of the two counts no
            // longer fits in Int64.
            DF::RoundToDecimals(decimals, decimals, x);
            DF::RoundToDecimals(-decimals, decimals, x);
            EXPECT_LE(formatter.FillPattern("#,##0", "", 0, decimals, x).size(), 2000u) << value;
            // Surplus digits are dropped on the fraction side, so even a value of 309 digits stays
            // about as short as its pattern.
            EXPECT_LE(formatter.FillPattern("000", "right", 5, decimals, x).size(), 10u) << value;
        }
        // The search works on the fractional part of a magnitude, so values outside the open range
        // from 0 to 1 are left out here.
        if (std::isfinite(x) && x > 0 && x < 1) {
            // The limits are one, nine and eighteen placeholders full of nines, the last being the
            // largest denominator the fraction layout asks for.
            for (Int64 m : {Int64{9}, Int64{999999999}, Int64{999999999999999999}}) {
                const auto [n, d] = DF::BestFraction(m, x);
                EXPECT_GE(n, 0);
                EXPECT_LE(n, d);
                EXPECT_LE(d, m);
            }
        }
    }
}

// ---- BestFraction ----

// The search one mediant at a time, as written down.
std::pair<Int64, Int64> MediantSearchOneStepAtATime(Int64 m, double x) {
    // The bounds start at 0/1 and 1/1 and close in on x, each step putting the mediant in place of
    // one of them. With m 9 and x 0.32 the upper bound falls to 1/2 and 1/3, then the lower one
    // rises to 1/4, 2/7 and 3/10. Ten is above 9, so the answer is the upper bound, 1/3.
    Int64 p0 = 0, q0 = 1, p1 = 1, q1 = 1;
    for (;;) {
        // A step replaces one bound and the check runs before the next, so for m of at least 1 at
        // most one denominator can be too large and the other bound is usable. With m of 0 or less
        // both are too large, and 1/1 comes out at once.
        if (q0 > m || q1 > m) return q0 > m ? std::make_pair(p1, q1) : std::make_pair(p0, q0);
        const Int64 pm = p0 + p1, qm = q0 + q1;
        // The comparison is made in doubles. Once a denominator passes 2^53 it is rounded first,
        // so a mediant can count as equal to x without being so exactly.
        const double mediant = static_cast<double>(pm) / static_cast<double>(qm);
        if (x == mediant) {
            // When the mediant equals x but its denominator is too large, the bound with the
            // larger denominator is taken, and the lower one if they are the same. For 0.3 and m 9
            // the mediant 3/10 is hit between 2/7 and 1/3, and 7 is above 3, so 2/7 is the answer.
            if (qm <= m) return {pm, qm};
            return q0 < q1 ? std::make_pair(p1, q1) : std::make_pair(p0, q0);
        }
        if (x > mediant) {
            p0 = pm;
            q0 = qm;
        } else {
            // A NaN fails both comparisons and so always ends up here. The upper bound shrinks
            // until its denominator passes m, and the answer is 0/1.
            p1 = pm;
            q1 = qm;
        }
    }
}

TEST(DataFormatterNumberTest, BestFractionEqualsTheStepByStepSearch) {
    std::mt19937_64 random(1899);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Covers every limit of up to three digits, fixed denominators aside. The reference is fast
    // enough at this size to run for each sample.
    for (Int64 m = 1; m <= 999; ++m) {
        // The first two values sit close to half a step from 0 and from 1, where the search moves
        // the same bound again and again and a miscounted run would show.
        std::vector<double> xs = {0.5 / static_cast<double>(m) * 1.0000001, 1 - 0.5 / static_cast<double>(m),
                                  0.5, 0.3, 1.0 / 3, 0.1415926, 0.999, 0.001, 0.0625, 0.7071067811865476};
        for (int i = 0; i < 24; ++i) xs.push_back(unit(random));
        // Exact fractions and their neighbours, where the equality rules act.
        for (int i = 0; i < 6; ++i) {
            // The denominators go up to 1201, past the largest m, so some exact fractions cannot
            // be used and the rule for an equal mediant above the limit gets its turn. The
            // numerator stays below the denominator, which keeps the value between 0 and 1.
            const Int64 q = 2 + static_cast<Int64>(random() % 1200), p = 1 + static_cast<Int64>(random() % (q - 1));
            const double f = static_cast<double>(p) / static_cast<double>(q);
            xs.push_back(f);
            // One double to either side of the fraction: close enough that a comparison with any
            // tolerance would take it for equal.
            xs.push_back(std::nextafter(f, 0.0));
            xs.push_back(std::nextafter(f, 1.0));
        }
        // Numerator and denominator must both match, not just the quotient, so an unreduced or
        // merely close fraction fails.
        for (double x : xs)
            ASSERT_EQ(DF::BestFraction(m, x), MediantSearchOneStepAtATime(m, x)) << m << " " << G17(x);
    }
    // Nine-digit denominators: near 0 and 1 the step-by-step search runs a
    // million steps; the runs are taken at once.
    const Int64 nine = 999999999;
    for (double x : {1e-6, 2.5e-6, 1 - 1e-6, 0.999997, 0.123456789, 0.3, 1.0 / 3, 0.5, 0.7071067811865476})
        EXPECT_EQ(DF::BestFraction(nine, x), MediantSearchOneStepAtATime(nine, x)) << G17(x);
    // Just above 0.5 / M the search would take 1.7e9 steps: every mediant
    // 1/(1+i) stays above x until the denominator passes M, so the lower
    // bound 0/1 is the answer (on the other side, 1/1).
    EXPECT_EQ(DF::BestFraction(nine, 6e-10), std::make_pair(Int64{0}, Int64{1}));
    EXPECT_EQ(DF::BestFraction(nine, 1 - 6e-10), std::make_pair(Int64{1}, Int64{1}));
    // At this limit the reference could need about 10^17 steps for the smallest values, so the
    // expected fractions are written out instead.
    const Int64 eighteen = 999999999999999999;
    // Past 2^53 the denominators' doubles round: 1/(1e17 - 8) already
    // compares equal to 1e-17, as it does in the step-by-step search.
    EXPECT_EQ(DF::BestFraction(eighteen, 1e-17), std::make_pair(Int64{1}, Int64{99999999999999992}));
    EXPECT_EQ(DF::BestFraction(eighteen, 1e-19), std::make_pair(Int64{0}, Int64{1}));
    // The first mediant, (0 + 1) / (1 + 1), already equals the value.
    EXPECT_EQ(DF::BestFraction(eighteen, 0.5), std::make_pair(Int64{1}, Int64{2}));
    // Degenerate arguments end as the step-by-step search does.
    for (auto [m, x] : std::vector<std::pair<Int64, double>>{{0, 0.5}, {-5, 0.5}, {9, 0}, {9, 1}, {9, 2}, {9, -1}, {9, kNaN}})
        EXPECT_EQ(DF::BestFraction(m, x), MediantSearchOneStepAtATime(m, x)) << m << " " << G17(x);
}

// ---- Whole codes through Format ----

TEST(DataFormatterNumberTest, NumberCodesThroughFormat) {
    // One formatter serves all rows, so what is left over from one code must not reach the next.
    DataFormatter formatter;
    const struct {
        std::string value, code, text;
    } cases[] = {
        {"1234.5", "#,##0.00", "1,234.50"},
        {"-1234.5", "#,##0.00", "-1,234.50"},
        {"-1234.5", "#,##0.00;(#,##0.00)", "(1,234.50)"},
        {"1.005", "0.00", "1.00"},
        {"0.07", "0%", "7%"},
        {"0.125", "0.0%", "12.5%"},
        {"1234567", "#,##0,.00", "1,234.57"},
        {"1234567", "0,,.0", "1.2"},
        {"2.5", "0", "3"},
        {"-2.5", "0", "-3"},
        {"12", "0000", "0012"},
        {"12345", "0.00E+00", "1.23E+04"},
        {"0.000123", "0.00E-00", "1.23E-04"},
        {"12345", "##0.0E+0", "12.3E+3"},
        {"2.25", "# ?/?", "2 1/4"},
        {"-2.25", "# ?/?", "-2 1/4"},
        {"0.3", "?/?", "2/7"},
        {"0.3", "?/8", "2/8"},
        {"0.1415926", "# ???" "/???", "  16/113"},
        {"inf", "0.00E+00", "inf"},
        {"-inf", "# ?/?", "-inf"},
        {"nan", "0.00", "nan"},
        {"inf", "#,##0", "inf"},
        {"-inf", "0%", "-inf"},
        {"1e308", "# ?/?", "1" + std::string(308, '0')},
        {"5e-324", "0.00E+00", "4.94E-324"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatter.Format(c.value, 1, c.code, "").m_text, c.text) << c.code << " " << c.value;
}

}  // namespace
}  // namespace kzr::Common
