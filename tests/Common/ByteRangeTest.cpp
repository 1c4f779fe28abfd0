// The check of a signature's /ByteRange values against the file they came
// from: what it answers for sound arrays, and a table of hostile ones, each
// refused with a message naming what is wrong.
#include "Common/ByteRange.h"

#include <cstring>
#include <limits>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"

namespace kzr {
namespace {

constexpr double kRangeNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kRangeInf = std::numeric_limits<double>::infinity();
// Used as a file size so large that even 2^63 lies below it. The 2^63 and 2^64 rows are therefore
// refused because of the value itself, not because a real file is shorter.
constexpr UInt64 kRangeTop = std::numeric_limits<UInt64>::max();

// One row of the table: four numbers in the order start, length, start, length, the file size they
// are held against, and the answer wanted.
struct SignedRangeCase {
    const char* what;
    // Kept as doubles, the form the check takes them in, so a row can also hold a fraction, a NaN
    // or a negative number. The vector's length is passed as the count, which lets rows have too
    // few or too many values.
    std::vector<double> values;
    UInt64 file_size;
    const char* error;  // part of the message, or null for a sound array
    // Read only when error is null; refused rows leave it empty.
    SignedByteRanges expected;
};

// GoogleTest finds this overload through the namespace of the type and prints the row's name on a
// failure, where it would otherwise dump raw bytes.
void PrintTo(const SignedRangeCase& c, std::ostream* os) { *os << c.what; }

// The messages count values from 0 but ranges from 1. In {0, 4000, 6000, 4001} the second pair is
// "Range 2", and 6000 + 4001 = 10001 is one more than the 10000 bytes of the file. In {0, 4000,
// 10001, 0} the third number is "Value 2".
const SignedRangeCase kSignedRangeCases[] = {
    {"the signed file", {0, 4000, 6000, 4000}, 10000, nullptr, {{0, 4000}, {6000, 4000}}},
    {"no gap", {0, 5000, 5000, 5000}, 10000, nullptr, {{0, 5000}, {5000, 5000}}},
    {"updates after the signature", {0, 4000, 6000, 1000}, 10000, nullptr, {{0, 4000}, {6000, 1000}}},
    {"empty second range at the end", {0, 10000, 10000, 0}, 10000, nullptr, {{0, 10000}, {10000, 0}}},
    {"not from the start", {10, 20, 40, 10}, 100, nullptr, {{10, 20}, {40, 10}}},
    {"minus zero is zero", {-0.0, 10, 20, 5}, 100, nullptr, {{0, 10}, {20, 5}}},
    {"offsets past 4 GiB", {0, 5e9, 5.5e9, 5e8}, 6000000000ull, nullptr, {{0, 5000000000ull}, {5500000000ull, 500000000ull}}},
    {"2^62 exactly", {0, 4611686018427387904.0, 4611686018427387904.0, 0}, kRangeTop, nullptr,
     {{0, 4611686018427387904ull}, {4611686018427387904ull, 0}}},

    {"no values", {}, 10000, "holds 0 numbers; it must hold four", {}},
    {"three values", {0, 4000, 6000}, 10000, "holds 3 numbers", {}},
    {"five values", {0, 4000, 6000, 4000, 0}, 10000, "holds 5 numbers", {}},
    {"negative length", {0, -1, 6000, 4000}, 10000, "Value 1 of the signature's ByteRange (-1) is negative", {}},
    {"negative start", {0, 4000, -6000, 4000}, 10000, "Value 2 of the signature's ByteRange (-6000) is negative", {}},
    {"huge negative", {-1e300, 4000, 6000, 4000}, 10000, "is negative", {}},
    {"fraction", {0, 4000.5, 6000, 4000}, 10000, "(4000.5) is not a whole number", {}},
    {"NaN", {0, 4000, kRangeNaN, 4000}, 10000, "Value 2 of the signature's ByteRange (NaN) is not a whole number", {}},
    {"infinity", {0, kRangeInf, 6000, 4000}, 10000, "is not a whole number", {}},
    {"minus infinity", {0, 4000, 6000, -kRangeInf}, 10000, "is not a whole number", {}},
    {"start past the end", {0, 4000, 10001, 0}, 10000, "Value 2 of the signature's ByteRange (10001) lies past the end of the file (10000 bytes)", {}},
    {"length past the end", {0, 4000, 6000, 4001}, 10000,
     "Range 2 of the signature's ByteRange (6000 + 4001) runs past the end of the file (10000 bytes)", {}},
    {"first range past the end", {0, 10001, 10001, 0}, 10000, "lies past the end", {}},
    {"sum past the end", {9000, 9000, 9000, 0}, 10000, "Range 1 of the signature's ByteRange (9000 + 9000) runs past", {}},
    // Values at or past 2^63 (and 2^64, which a double rounds
    // 18446744073709551615 to) never convert, whatever the file size.
    {"2^63", {0, 9223372036854775808.0, 0, 0}, kRangeTop, "lies past the end", {}},
    {"2^64", {0, 4000, 18446744073709551616.0, 0}, kRangeTop, "lies past the end", {}},
    {"1e300", {0, 1e300, 6000, 4000}, 10000, "lies past the end", {}},
    // Two values that fit alone but whose sum lies near 2^64.
    {"sum near 2^64", {9223372036854774784.0, 9223372036854774784.0, 0, 0}, 9223372036854775000ull, "runs past the end", {}},
    {"overlap", {0, 5000, 4000, 1000}, 10000,
     "overlap or are out of order: the first ends at 5000, the second starts at 4000", {}},
    {"out of order", {6000, 4000, 0, 4000}, 10000, "overlap or are out of order", {}},
    {"second inside the first", {0, 9000, 100, 10}, 10000, "overlap or are out of order", {}},
    {"empty file", {0, 0, 0, 1}, 0, "Value 3 of the signature's ByteRange (1) lies past the end of the file (0 bytes)", {}},
};

class SignedRangeCheck : public ::testing::TestWithParam<SignedRangeCase> {};

TEST_P(SignedRangeCheck, SoundArraysGiveTheirRangesAndHostileOnesAreRefused) {
    const SignedRangeCase& c = GetParam();
    // A null error picks the path for sound arrays. An exception thrown here is not caught by the
    // test, so GoogleTest reports it as a failure.
    if (!c.error) {
        const SignedByteRanges r = CheckSignedByteRanges(c.values.data(), c.values.size(), c.file_size);
        EXPECT_EQ(r.first, c.expected.first);
        EXPECT_EQ(r.second, c.expected.second);
        // Without this return a sound row would go on to the part below, where being accepted
        // counts as a failure.
        return;
    }
    // The block is written out because the message must be looked at too; EXPECT_THROW would check
    // the type alone.
    try {
        CheckSignedByteRanges(c.values.data(), c.values.size(), c.file_size);
        // Reached only when the call returned without throwing.
        ADD_FAILURE() << "accepted";
    } catch (const Common::Exception& e) {
        // A substring search, so a row may quote just the telling part of the message, such as "is
        // negative".
        EXPECT_NE(std::strstr(e.GetMessage(), c.error), nullptr) << e.GetMessage();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SignedRangeCheck, ::testing::ValuesIn(kSignedRangeCases));

}  // namespace
}  // namespace kzr
