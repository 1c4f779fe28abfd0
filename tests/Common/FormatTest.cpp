/*
 * Checks printf-style formatting into a growing string and into a fixed buffer, and the conversion
 * of doubles to short decimal text. FormatDouble takes either a number of decimals or -1 for 15
 * significant digits, and drops trailing zeros in both modes. RoundToSignificantDigits is tested
 * on plain strings, as it edits decimal text in place.
 */
#include "Common/Format.h"

#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace kzr::Common {
namespace {

TEST(Format, StringOfAnyLengthArrivesWhole) {
    std::string out = "old";
    const std::string big(2000, 'q');
    // The result has 2002 characters, too long for a small fixed buffer, and it replaces the old
    // contents instead of being appended.
    FormatString(out, "<%s>", big.c_str());
    EXPECT_EQ(out, "<" + big + ">");
    FormatString(out, "%d %.2f %x %s", -5, 2.125, 255u, "z");
    EXPECT_EQ(out, "-5 2.13 ff z");
}

TEST(Format, BoundedWritesAtMostSizeMinusOne) {
    char buf[8];
    // The return value is the number of characters stored, 7 here, where snprintf would report the
    // 12 it wanted to write.
    EXPECT_EQ(FormatBounded(buf, sizeof buf, "%s", "abcdefghijkl"), 7);
    EXPECT_STREQ(buf, "abcdefg");
    EXPECT_EQ(FormatBounded(buf, sizeof buf, "%d", 12), 2);
    EXPECT_STREQ(buf, "12");
    // With room for one byte only the terminator is written, and the count is 0.
    EXPECT_EQ(FormatBounded(buf, 1, "%d", 12), 0);
    EXPECT_STREQ(buf, "");
}

struct DoubleCase {
    double value;
    const char* text;
};

class FormatDoubleAuto : public ::testing::TestWithParam<DoubleCase> {};

TEST_P(FormatDoubleAuto, FifteenSignificantDigits) {
    std::string out;
    FormatDouble(out, -1, GetParam().value);
    EXPECT_EQ(out, GetParam().text);
}

// 123456789012345678 has 18 digits; the first 15 round up to 123456789012346 and three zeros keep
// the magnitude. 0.1 + 0.2 is slightly above 0.3, but the excess lies beyond the 15th digit.
INSTANTIATE_TEST_SUITE_P(Values, FormatDoubleAuto,
                         ::testing::Values(DoubleCase{0.0, "0"}, DoubleCase{2.5, "2.5"},
                                           DoubleCase{-2.5, "-2.5"},
                                           DoubleCase{1e20, "100000000000000000000"},
                                           DoubleCase{0.000123456, "0.000123456"},
                                           DoubleCase{123456789012345678.0, "123456789012346000"},
                                           DoubleCase{0.1 + 0.2, "0.3"},
                                           DoubleCase{-999.9999999999999999, "-1000"}));

TEST(FormatDouble, NonFiniteValuesDoNotMisbehave) {
    std::string out;
    FormatDouble(out, -1, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(out, "nan");
    FormatDouble(out, -1, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(out, "-inf");
}

TEST(FormatDouble, FixedDecimals) {
    std::string out;
    FormatDouble(out, 2, 3.14159);
    EXPECT_EQ(out, "3.14");
    // The count is an upper limit on decimals: 2.000 loses its zeros and then the separator.
    FormatDouble(out, 3, 2.0);
    EXPECT_EQ(out, "2");
}

// leading tells whether zeros in front of the first nonzero digit use up the count.
struct RoundCase {
    const char* in;
    int count;
    bool leading;
    const char* out;
};

class RoundDigits : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundDigits, RoundsAndStrips) {
    std::string text = GetParam().in;
    RoundToSignificantDigits(text, GetParam().count, GetParam().leading);
    EXPECT_EQ(text, GetParam().out);
}

// In -9.996 the digits kept are 9.99 and the next one, 6, rounds up. The carry runs through all
// three and gives 10.00, from which the zeros and the separator are stripped, leaving -10.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoundDigits,
    ::testing::Values(RoundCase{"9.9999999999999999", 15, false, "10"},
                      RoundCase{"-9.996", 3, false, "-10"},     // carry past the first digit keeps the sign first
                      RoundCase{"0.0012345", 3, false, "0.00123"},
                      RoundCase{"0.0012345", 3, true, "0"},     // leading zeros count: 0.00|12345 rounds down
                      RoundCase{"1234", 2, false, "1200"},      // no separator: zeros stay
                      RoundCase{"12,50", 5, false, "12,5"},     // comma separator
                      RoundCase{"1.5", 5, false, "1.5"}));      // fewer digits than asked

}  // namespace
}  // namespace kzr::Common
