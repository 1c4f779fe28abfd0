#include "Filters/NumberText.h"

#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace kzr::Filters {
namespace {

struct RealCase {
    double value;
    const char* text;
};

class FormatRealCases : public ::testing::TestWithParam<RealCase> {};

TEST_P(FormatRealCases, Text) {
    char buf[64];
    const char* got = FormatReal(buf, sizeof buf, GetParam().value);
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Values, FormatRealCases,
    ::testing::Values(RealCase{2.0, "2"}, RealCase{-3.0, "-3"}, RealCase{0.0, "0"}, RealCase{-0.0, "0"},
                      RealCase{0.25, "0.25"}, RealCase{-0.001, "-0.001"}, RealCase{1.0e-5, "0.00001"},
                      RealCase{9.9999996, "10.0"}, RealCase{1.0e20, "100000000000000000000.0"},
                      RealCase{1.0e-39, "0.0"}, RealCase{1.0e41, "0.0"}, RealCase{1234567.891, "1234570.0"},
                      RealCase{3.14159265, "3.14159"}, RealCase{12.5, "12.5"}, RealCase{1.0000001, "1.0"},
                      RealCase{0.5, "0.5"}, RealCase{0.001234567, "0.00123457"},
                      RealCase{2251799813685246.0, "2251799813685246"},
                      RealCase{-2251799813685248.0, "-2251799813685248"},
                      RealCase{2251799813685248.0, "2251800000000000.0"},
                      RealCase{std::numeric_limits<double>::infinity(), "0.0"},
                      RealCase{std::numeric_limits<double>::quiet_NaN(), "0"},
                      RealCase{5e-324, "0.0"}, RealCase{-1.7e308, "0.0"}));

TEST(FormatReal, IntegersEndAtTheBufferEndAndTooSmallBuffersGiveNull) {
    char buf[8];
    const char* got = FormatReal(buf, sizeof buf, 42.0);
    EXPECT_EQ(got, buf + 5);
    EXPECT_STREQ(got, "42");
    EXPECT_EQ(FormatReal(buf, 3, 1234.0), nullptr);
    EXPECT_EQ(FormatReal(buf, 4, 0.123), nullptr);  // "0.123" needs 6 bytes
    EXPECT_STREQ(FormatReal(buf, 6, 0.123), "0.123");
}

struct LexCase {
    const char* text;
    double value;
    bool ok;
};

class LexNumberCases : public ::testing::TestWithParam<LexCase> {};

TEST_P(LexNumberCases, Parse) {
    double v = -999;
    EXPECT_EQ(LexNumber(GetParam().text, v), GetParam().ok) << GetParam().text;
    EXPECT_DOUBLE_EQ(v, GetParam().value) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LexNumberCases,
    ::testing::Values(LexCase{"12", 12, true}, LexCase{"-3.5", -3.5, true}, LexCase{"--4", -4, true},
                      LexCase{"+-4", 4, true}, LexCase{".5", 0.5, true}, LexCase{"1.-5", 1.05, true},
                      LexCase{"2147483648", 2147483648.0, false}, LexCase{"-2147483648", -2147483648.0, true},
                      LexCase{"-2147483649", -2147483649.0, false}, LexCase{"12a", 0, false},
                      LexCase{"", 0, true}, LexCase{"-", 0, true}, LexCase{"1.5.2", 0, false},
                      LexCase{"12345678901.5", 12345678901.5, true},
                      LexCase{"123456789012345678901234567890123456789", 0, false},  // 39 digits
                      LexCase{"12345678901234567890123456789012345678.0", 1.2345678901234568e37, true}));

TEST(NumberText, GlobalPointersAreTheConversions) {
    EXPECT_EQ(g_lex_number, &LexNumber);
    EXPECT_EQ(g_format_real, &FormatReal);
}

}  // namespace
}  // namespace kzr::Filters
