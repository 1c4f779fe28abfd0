#include "Common/IntegerText.h"

#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "Common/Exception.h"

namespace kzr {
namespace {

enum class Kind { kInt32, kInt64, kUInt32, kUInt64 };

struct IntegerTextCase {
    Kind kind;
    Int64 signed_value;    // for the signed kinds
    UInt64 unsigned_value; // for the unsigned kinds
    int base;
    const char* text;
};

// Guard and buffer bytes around the conversion catch writes past the text.
std::string Convert(const IntegerTextCase& c) {
    char buffer[kInt64TextBytes + 8];
    std::memset(buffer, '#', sizeof buffer);
    UInt32 length = 0;
    switch (c.kind) {
        case Kind::kInt32: length = Int32ToBaseString(static_cast<Int32>(c.signed_value), buffer, c.base); break;
        case Kind::kInt64: length = Int64ToBaseString(c.signed_value, buffer, c.base); break;
        case Kind::kUInt32: length = UInt32ToBaseString(static_cast<UInt32>(c.unsigned_value), buffer, c.base); break;
        case Kind::kUInt64: length = UInt64ToBaseString(c.unsigned_value, buffer, c.base); break;
    }
    EXPECT_EQ(length, std::strlen(buffer));
    EXPECT_EQ(buffer[length + 1], '#');
    const UInt32 limit = c.kind == Kind::kInt32 || c.kind == Kind::kUInt32 ? kInt32TextBytes : kInt64TextBytes;
    EXPECT_LT(length, limit);
    return buffer;
}

constexpr Int64 kMin32 = std::numeric_limits<Int32>::min();
constexpr Int64 kMin64 = std::numeric_limits<Int64>::min();
constexpr UInt64 kMaxU64 = std::numeric_limits<UInt64>::max();

const IntegerTextCase kCases[] = {
    {Kind::kInt32, 0, 0, 10, "0"},                 // zero is one digit
    {Kind::kInt32, -1, 0, 10, "-1"},
    {Kind::kUInt32, 0, 255, 16, "ff"},             // letters are lower case
    {Kind::kUInt32, 0, 35, 36, "z"},
    {Kind::kUInt32, 0, 5, 2, "101"},
    {Kind::kInt32, 255, 0, 16, "ff"},
    {Kind::kInt32, kMin32, 0, 10, "-2147483648"},  // magnitude without overflow
    {Kind::kInt32, 2147483647, 0, 10, "2147483647"},
    {Kind::kInt64, kMin64, 0, 10, "-9223372036854775808"},
    {Kind::kInt64, -42, 0, 10, "-42"},
    {Kind::kUInt32, 0, 4294967295u, 10, "4294967295"},
    {Kind::kUInt64, 0, kMaxU64, 10, "18446744073709551615"},
    // Longest texts: every bit a digit, exactly filling the documented buffer.
    {Kind::kUInt32, 0, 4294967295u, 2, "11111111111111111111111111111111"},
    {Kind::kUInt64, 0, kMaxU64, 2,
     "1111111111111111111111111111111111111111111111111111111111111111"},
    // Negative values in other bases are written as their bit pattern, so
    // they never need more room than the unsigned text.
    {Kind::kInt32, -1, 0, 16, "ffffffff"},
    {Kind::kInt32, kMin32, 0, 2, "10000000000000000000000000000000"},
    {Kind::kInt64, -1, 0, 2, "1111111111111111111111111111111111111111111111111111111111111111"},
    {Kind::kInt64, 1234567890123, 0, 36, "fr5hugnf"},
};

class IntegerTextTest : public ::testing::TestWithParam<IntegerTextCase> {};

TEST_P(IntegerTextTest, Text) { EXPECT_EQ(Convert(GetParam()), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Cases, IntegerTextTest, ::testing::ValuesIn(kCases));

TEST(IntegerText, BaseOutsideRangeIsReportedAndBufferUntouched) {
    for (int base : {-10, 0, 1, 37}) {
        char buffer[kInt32TextBytes] = "keep";
        EXPECT_THROW(Int32ToBaseString(7, buffer, base), Common::Exception) << base;
        EXPECT_THROW(UInt64ToBaseString(7, buffer, base), Common::Exception) << base;
        EXPECT_STREQ(buffer, "keep");
    }
}

}  // namespace
}  // namespace kzr
