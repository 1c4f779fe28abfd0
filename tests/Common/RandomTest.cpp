#include "Common/Random.h"

#include <ostream>
#include <vector>

#include <gtest/gtest.h>

namespace kzr {
namespace {

std::vector<UInt32> Draw(XorShiftRandom& r, int n) {
    std::vector<UInt32> v;
    for (int i = 0; i < n; ++i) v.push_back(r.Next());
    return v;
}

struct SeedCase {
    UInt32 seed;
    UInt32 first[5];
};

void PrintTo(const SeedCase& c, std::ostream* os) { *os << "seed " << c.seed; }

class XorShiftSequence : public ::testing::TestWithParam<SeedCase> {};

// Numbers worked out by hand from the rotations, the 37 warm-up steps and the
// 11/19/8 shifts; files and names seeded with a fixed number depend on them.
TEST_P(XorShiftSequence, FirstNumbersAfterSeed) {
    XorShiftRandom r;
    r.Seed(GetParam().seed);
    EXPECT_EQ(r.GetSeed(), GetParam().seed);
    for (UInt32 expected : GetParam().first) EXPECT_EQ(r.Next(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Seeds, XorShiftSequence,
    ::testing::Values(SeedCase{1, {0x30e22147, 0x2fbfe39e, 0x3a7d22e5, 0x37419fba, 0x1688680c}},
                      SeedCase{0xDEADBEEF, {0xcdf80e57, 0xa27b2869, 0x2881bb37, 0x04d40cf9, 0x09533082}},
                      SeedCase{0x80000000, {0x02eae03a, 0x35fa3762, 0xaccd4e27, 0x38de2ce6, 0x6d60f0f7}}));

TEST(XorShiftRandom, SameSeedSameSequenceAndReseedRestarts) {
    XorShiftRandom a(12345), b(12345), c(12346);
    const std::vector<UInt32> first = Draw(a, 100);
    EXPECT_EQ(first, Draw(b, 100));
    EXPECT_NE(first, Draw(c, 100));
    a.Seed(12345);
    EXPECT_EQ(first, Draw(a, 100));
}

TEST(XorShiftRandom, ZeroSeedNeverGivesTheZeroState) {
    EXPECT_EQ(XorShiftRandom::EffectiveSeed(0, 0), 1u);
    EXPECT_EQ(XorShiftRandom::EffectiveSeed(0, UInt64(7) << 32), 1u);  // low word 0
    EXPECT_EQ(XorShiftRandom::EffectiveSeed(0, (UInt64(7) << 32) | 99), 99u);
    EXPECT_EQ(XorShiftRandom::EffectiveSeed(5, 99), 5u);

    XorShiftRandom clocked(0);
    ASSERT_NE(clocked.GetSeed(), 0u);
    XorShiftRandom same(clocked.GetSeed());
    const std::vector<UInt32> numbers = Draw(clocked, 50);
    EXPECT_EQ(numbers, Draw(same, 50));
    bool any_non_zero = false;
    for (UInt32 n : numbers) any_non_zero |= n != 0;
    EXPECT_TRUE(any_non_zero);

    // The fallback for a clock reading of 0 is the sequence of seed 1, which
    // is also what an unseeded generator gives.
    XorShiftRandom unseeded, one(1);
    EXPECT_EQ(unseeded.GetSeed(), 1u);
    EXPECT_EQ(Draw(unseeded, 20), Draw(one, 20));
}

}  // namespace
}  // namespace kzr
