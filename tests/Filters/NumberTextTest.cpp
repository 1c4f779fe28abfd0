/*
 * Checks number text in both directions: FormatReal writes a double into a caller's buffer, and
 * LexNumber reads a token back and says whether it was accepted. Tables of cases fix the exact
 * text and the exact value, and RoundTrip joins the two, so that what is written must read back as
 * the same double. Equality is exact throughout, with no tolerance. Return value and stored number
 * are checked separately, because a rejected token may still carry its value.
 */
#include "Filters/NumberText.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace kzr::Filters {
namespace {

// `text` is the whole expected output, compared character by character, so a missing or added ".0"
// fails.
struct RealCase {
    double value;
    const char* text;
};

class FormatRealCases : public ::testing::TestWithParam<RealCase> {};

// The result may start inside `buf` rather than at its beginning, so the returned pointer is
// compared, not the buffer. The range of integers without a point is uneven: -2^51 is written
// plain, but +2^51 gets ".0". Infinities come out as "0.0" and NaN as "0", and negative zero loses
// its sign.
TEST_P(FormatRealCases, Text) {
    char buf[kRealTextCapacity];
    const char* got = FormatReal(buf, sizeof buf, GetParam().value);
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got, GetParam().text);
}

// Integers below 2^51 without a point; every other value with the fewest
// digits that read back as it, never with an exponent.
INSTANTIATE_TEST_SUITE_P(
    Values, FormatRealCases,
    ::testing::Values(RealCase{2.0, "2"}, RealCase{-3.0, "-3"}, RealCase{0.0, "0"}, RealCase{-0.0, "0"},
                      RealCase{0.25, "0.25"}, RealCase{-0.001, "-0.001"}, RealCase{1.0e-5, "0.00001"},
                      RealCase{0.1, "0.1"}, RealCase{0.3, "0.3"}, RealCase{595.275591, "595.275591"},
                      RealCase{4501.002, "4501.002"}, RealCase{9.9999996, "9.9999996"},
                      RealCase{1.0e20, "100000000000000000000.0"}, RealCase{1.0e-39, "0.000000000000000000000000000000000000001"},
                      RealCase{1234567.891, "1234567.891"}, RealCase{3.14159265, "3.14159265"},
                      RealCase{12.5, "12.5"}, RealCase{1.0000001, "1.0000001"}, RealCase{0.5, "0.5"},
                      RealCase{0.001234567, "0.001234567"}, RealCase{2251799813685246.0, "2251799813685246"},
                      RealCase{-2251799813685248.0, "-2251799813685248"},
                      RealCase{2251799813685248.0, "2251799813685248.0"},
                      RealCase{9007199254740993.0, "9007199254740992.0"},  // 2^53 + 1 is not a double
                      RealCase{-1.5e17, "-150000000000000000.0"},
                      RealCase{std::numeric_limits<double>::infinity(), "0.0"},
                      RealCase{-std::numeric_limits<double>::infinity(), "0.0"},
                      RealCase{std::numeric_limits<double>::quiet_NaN(), "0"}));

TEST(FormatReal, IntegersEndAtTheBufferEndAndTooSmallBuffersGiveNull) {
    char buf[8];
    const char* got = FormatReal(buf, sizeof buf, 42.0);
    // The digits are placed from the back: in 8 bytes the terminator is at 7, '2' at 6 and '4' at
    // 5.
    EXPECT_EQ(got, buf + 5);
    EXPECT_STREQ(got, "42");
    // "1234" needs 5 bytes with its terminator, so 3 give null instead of a cut number.
    EXPECT_EQ(FormatReal(buf, 3, 1234.0), nullptr);
    EXPECT_EQ(FormatReal(buf, 4, 0.123), nullptr);  // "0.123" needs 6 bytes
    EXPECT_STREQ(FormatReal(buf, 6, 0.123), "0.123");
    char small[64];
    EXPECT_EQ(FormatReal(small, sizeof small, 1e300), nullptr);  // 301 digits
}

// What the writer writes, read back by the tokenizer's conversion.
double RoundTrip(double value, std::string* text = nullptr) {
    char buf[kRealTextCapacity];
    const char* written = FormatReal(buf, sizeof buf, value);
    EXPECT_NE(written, nullptr) << value;
    if (!written) return std::nan("");
    // Checked here because LexNumber accepts exponents: a number written with one would read back
    // correctly and go unnoticed.
    EXPECT_EQ(std::strpbrk(written, "eE"), nullptr) << written;
    if (text) *text = written;
    double back = std::nan("");
    // The result is ignored on purpose. 2147483648 is written without a point, and LexNumber
    // returns false for it but still stores the exact value.
    LexNumber(written, back);  // integers beyond 32 bits warn but keep their value
    return back;
}

// Magnitudes at and beyond the range the writer used to cover (1e38 to 1e41
// were written in full but read back as 0), the extremes of the double
// range, and integers at the 32-bit and 53-bit edges.
TEST(NumberText, EveryWrittenNumberReadsBackAsTheSameDouble) {
    const double cases[] = {1e37,
                            1e38,
                            9.999999999999999e38,
                            1e39,
                            1e40,
                            1e41,
                            1e42,
                            3.4028234663852886e38,
                            1.7976931348623157e308,
                            1e-7,
                            1e-38,
                            1e-39,
                            1e-300,
                            2.2250738585072014e-308,
                            4.9406564584124654e-324,
                            0.1,
                            0.2,
                            0.3,
                            595.275591,
                            4501.002,
                            1.0 / 3.0,
                            2147483647.0,
                            2147483648.0,
                            2147483649.0,
                            4294967296.0,
                            2147483647.5,
                            9007199254740991.0,
                            9007199254740992.0,
                            9007199254740994.0,
                            2251799813685247.0,
                            2251799813685248.0,
                            123456789.123456789};
    for (const double value : cases) {
        // The signs are not symmetric at the edges: -2147483648 fits 32 bits while 2147483648 does
        // not, and -2^51 is written without a point while 2^51 has one.
        for (const double signed_value : {value, -value}) {
            std::string text;
            const double back = RoundTrip(signed_value, &text);
            EXPECT_EQ(back, signed_value) << text;
        }
    }
}

TEST(NumberText, RandomDoublesOfEveryExponentReadBackAsTheSameDouble) {
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 20000; ++i) {
        // Random bits, not random values, make each exponent equally likely, so tiny and subnormal
        // numbers turn up as often as their bit patterns allow.
        std::uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        // Infinities and NaN are written as zeros and cannot read back as themselves.
        if (!std::isfinite(value)) continue;
        std::string text;
        const double back = RoundTrip(value, &text);
        ASSERT_EQ(back, value) << text;
        // Strictly less, which leaves room for the terminator.
        ASSERT_LT(text.size(), kRealTextCapacity);
    }
}

struct LexCase {
    const char* text;
    double value;
    // Whether the token is accepted. False does not imply a value of 0: an integer beyond 32 bits
    // is refused with its value kept, while "12a" is refused with 0.
    bool ok;
};

class LexNumberCases : public ::testing::TestWithParam<LexCase> {};

// Some accepted tokens are malformed, and the table fixes how they read. Only the first sign
// counts, so "--4" is -4 and "+-4" is 4. A minus after the point takes up a decimal place: "1.-5"
// is 1 + 0 tenths + 5 hundredths = 1.05. An empty token and a lone "-" read as 0 and are accepted.
TEST_P(LexNumberCases, Parse) {
    // No case expects -999, so a call that leaves the output unset is caught, also when the token
    // is refused.
    double v = -999;
    EXPECT_EQ(LexNumber(GetParam().text, v), GetParam().ok) << GetParam().text;
    // The nearest double, not merely a close one.
    EXPECT_EQ(v, GetParam().value) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LexNumberCases,
    ::testing::Values(LexCase{"12", 12, true}, LexCase{"-3.5", -3.5, true}, LexCase{"--4", -4, true},
                      LexCase{"+-4", 4, true}, LexCase{".5", 0.5, true}, LexCase{"1.-5", 1.05, true},
                      LexCase{"5.", 5, true}, LexCase{"0.3", 0.3, true}, LexCase{"595.275591", 595.275591, true},
                      LexCase{"-0.000123", -0.000123, true}, LexCase{"007", 7, true},
                      LexCase{"2147483648", 2147483648.0, false}, LexCase{"-2147483648", -2147483648.0, true},
                      LexCase{"-2147483649", -2147483649.0, false}, LexCase{"12a", 0, false},
                      LexCase{"", 0, true}, LexCase{"-", 0, true}, LexCase{"1.5.2", 0, false},
                      LexCase{"12345678901.5", 12345678901.5, true},
                      LexCase{"123456789012345678901234567890123456789.0", 1.2345678901234568e38, true},
                      LexCase{"12345678901234567890123456789012345678.0", 1.2345678901234568e37, true},
                      LexCase{"100000000000000000000000000000000000000000.0", 1e41, true}));

// Exponents, which writers put although PDF has none: read as the real
// they write when the whole token is mantissa and exponent; anything else
// after the digits still fails the token.
INSTANTIATE_TEST_SUITE_P(
    Exponents, LexNumberCases,
    ::testing::Values(LexCase{"1e300", 1e300, true}, LexCase{"-1E300", -1e300, true}, LexCase{"1e+300", 1e300, true},
                      LexCase{"-2.5E-3", -0.0025, true}, LexCase{"1.e5", 1e5, true}, LexCase{".5e1", 5, true},
                      LexCase{"007e2", 700, true}, LexCase{"1e0000000000000000000005", 1e5, true},
                      LexCase{"123456789012345678901234567890e-20", 123456789012345678901234567890e-20, true},
                      LexCase{"1.7976931348623157e308", 1.7976931348623157e308, true},
                      LexCase{"1e-400", 0, true},                                 // below the smallest double
                      LexCase{"0.0000000001e-320", 0, true},
                      LexCase{"1e400", 0, false}, LexCase{"1.8e308", 0, false},  // beyond the largest
                      LexCase{"1000000e-5", 10, true},
                      LexCase{"1e", 0, false}, LexCase{"1e+", 0, false}, LexCase{"1e5.5", 0, false},
                      LexCase{"1ee5", 0, false}, LexCase{"1e5x", 0, false}, LexCase{".e5", 0, false},
                      LexCase{"-e5", 0, false}, LexCase{"1d5", 0, false}));

TEST(NumberText, LongTokensConvertUpToTheDoubleRange) {
    double v = -1;
    // 309 digits: the largest double's size.
    const std::string max_text = "179769313486231570814527423731704356798070567525844996598917476803157260780028538760"
                                 "589558632766878171540458953514382464234321326889464182768467546703537516986049910576"
                                 "551282076245490090389328944075868508455133942304583236903222948165808559332123348274"
                                 "797826204144723168738177180919299881250404026184124858368.0";
    // The ".0" makes the token a real, so the 32-bit limit on integers does not apply to it.
    EXPECT_TRUE(LexNumber(max_text.c_str(), v));
    EXPECT_EQ(v, std::numeric_limits<double>::max());
    // Past it, and 310 digits, are refused.
    EXPECT_FALSE(LexNumber(("9" + std::string(308, '9') + ".0").c_str(), v));
    EXPECT_EQ(v, 0);
    EXPECT_FALSE(LexNumber((std::string(310, '1') + ".0").c_str(), v));
    EXPECT_EQ(v, 0);
    // Leading zeros do not count; a value below the smallest double is 0.
    EXPECT_TRUE(LexNumber((std::string(400, '0') + "12").c_str(), v));
    EXPECT_EQ(v, 12);
    // The value is 1e-401. The token is accepted, unlike one that is too large, and the comparison
    // with 0 holds whatever the sign of the zero.
    EXPECT_TRUE(LexNumber(("-0." + std::string(400, '0') + "1").c_str(), v));
    EXPECT_EQ(v, 0);
    // A fraction of many digits keeps converting correctly.
    EXPECT_TRUE(LexNumber(("0.1" + std::string(2000, '0')).c_str(), v));
    EXPECT_EQ(v, 0.1);
}

// A call through either pointer runs the same function the tests above call directly, so their
// results hold for it too.
TEST(NumberText, GlobalPointersAreTheConversions) {
    EXPECT_EQ(g_lex_number, &LexNumber);
    EXPECT_EQ(g_format_real, &FormatReal);
}

}  // namespace
}  // namespace kzr::Filters
