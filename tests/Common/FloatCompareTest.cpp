#include "Common/FloatCompare.h"

#include <cmath>
#include <limits>
#include <ostream>

#include <gtest/gtest.h>

namespace kzr {
namespace {

struct ApproxCase {
    const char* what;
    double a;
    double b;
    bool equal;
};

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kDenormMin = std::numeric_limits<double>::denorm_min();

const ApproxCase kApproxCases[] = {
    {"identical", 3.5, 3.5, true},
    {"signed zeros", 0.0, -0.0, true},
    {"one ulp above 1", 1.0, 1.0 + 0x1p-52, true},
    {"two ulps above 1 is 2^-51", 1.0, 1.0 + 0x1p-51, false},
    {"three half-ulps below 1", 1.0, 1.0 - 3 * 0x1p-53, true},
    {"four half-ulps below 1", 1.0, 1.0 - 4 * 0x1p-53, false},
    {"tiny against zero", 0.0, 1e-300, false},
    {"smallest subnormal against zero", kDenormMin, 0.0, false},
    {"2^-52 against zero", 0x1p-52, 0.0, false},
    {"opposite signs", 1e-20, -1e-20, false},
    {"scaled ulp at 1e300", 1e300, std::nextafter(1e300, kInf), true},
    {"difference overflows", 1.7e308, -1.7e308, false},
    {"infinity equals itself", kInf, kInf, true},
    {"infinity against the largest double", kInf, std::numeric_limits<double>::max(), false},
    {"infinities of both signs", kInf, -kInf, false},
    {"NaN against itself", kNaN, kNaN, false},
    {"NaN against zero", kNaN, 0.0, false},
    {"zero against NaN", 0.0, kNaN, false},
};

void PrintTo(const ApproxCase& c, std::ostream* os) { *os << c.what; }

class ApproximatelyEqualCases : public ::testing::TestWithParam<ApproxCase> {};

TEST_P(ApproximatelyEqualCases, BothOrders) {
    const ApproxCase& c = GetParam();
    EXPECT_EQ(ApproximatelyEqual(c.a, c.b), c.equal) << c.what;
    EXPECT_EQ(ApproximatelyEqual(c.b, c.a), c.equal) << c.what << " (swapped)";
}

INSTANTIATE_TEST_SUITE_P(Table, ApproximatelyEqualCases, ::testing::ValuesIn(kApproxCases));

}  // namespace
}  // namespace kzr
