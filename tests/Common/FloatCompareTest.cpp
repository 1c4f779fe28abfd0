/*
 * Checks three tolerant comparisons of doubles, first against hand-picked tables and then against
 * a Python script that works out the answers separately. The tolerance is 2^-52 times the first
 * power of two above the larger magnitude, so it shrinks with the values and has no fixed floor
 * near zero. Approximate equality needs a difference below the tolerance and the ordering tests
 * need one above it, so a difference of exactly the tolerance is neither equal nor ordered. NaN
 * compares as not equal, not less and not definitely greater.
 */
#include "Common/FloatCompare.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr {
namespace {

// One row for ApproximatelyEqual. The expected answer must hold for both argument orders, because
// the test also swaps a and b.
struct ApproxCase {
    const char* what;
    double a;
    double b;
    bool equal;
};

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kDenormMin = std::numeric_limits<double>::denorm_min();

// For a larger magnitude of 1 the next power of two is 2, which gives a tolerance of 2^-51. A
// difference of 3 * 2^-53 is below it and counts as equal, while 4 * 2^-53 is exactly 2^-51 and
// does not. Against zero the difference is the magnitude itself, far above the tolerance, so even
// the smallest subnormal differs from 0.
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

// GoogleTest finds this overload through the argument's namespace and prints the label instead of
// the raw bytes of the struct.
void PrintTo(const ApproxCase& c, std::ostream* os) { *os << c.what; }

class ApproximatelyEqualCases : public ::testing::TestWithParam<ApproxCase> {};

TEST_P(ApproximatelyEqualCases, BothOrders) {
    const ApproxCase& c = GetParam();
    EXPECT_EQ(ApproximatelyEqual(c.a, c.b), c.equal) << c.what;
    EXPECT_EQ(ApproximatelyEqual(c.b, c.a), c.equal) << c.what << " (swapped)";
}

INSTANTIATE_TEST_SUITE_P(Table, ApproximatelyEqualCases, ::testing::ValuesIn(kApproxCases));

// The two ordering tests, hand-picked where the tolerance decides: two ulps
// of the larger magnitude (2^-51 at 1, 2^-52 at 0.75, 2^-42 at 1000) is not
// "definitely" different, a little more is; the tolerance underflows to 0
// for subnormal magnitudes; NaN is never less and never definitely greater.
struct OrderCase {
    const char* what;
    double a;
    double b;
    bool a_less;        // DefinitelyLessThan(a, b)
    bool a_not_greater;  // NotDefinitelyGreaterThan(a, b)
};

// At 1000 the next power of two is 1024, so the tolerance is 2^-42: a surplus of 2^-42 is still
// not greater, 2^-41 is. On the negative side the magnitude counts, so -1 + 2^-50 against -1 is
// judged with 2^-51 and is definitely greater. 1e-300 is definitely greater than 0 because the
// tolerance shrinks along with it.
const OrderCase kOrderCases[] = {
    {"1 and 1 + 2^-52", 1.0, 1.0 + 0x1p-52, false, true},
    {"1 + 2^-52 and 1", 1.0 + 0x1p-52, 1.0, false, true},
    {"1 and 1 + 2^-51, exactly the tolerance", 1.0, 1.0 + 0x1p-51, false, true},
    {"1 and 1.0001", 1.0, 1.0001, true, true},
    {"2 and 1", 2.0, 1.0, false, false},
    {"equal", 2.5, 2.5, false, true},
    {"0.75 and two ulps above", 0.75, 0.75 + 0x1p-52, false, true},
    {"0.75 and three ulps above", 0.75, 0.75 + 3 * 0x1p-53, true, true},
    {"1000 + 2^-41 and 1000", 1000.0 + 0x1p-41, 1000.0, false, false},
    {"1000 + 2^-42 and 1000", 1000.0 + 0x1p-42, 1000.0, false, true},
    {"negative side, -1 + 2^-50 and -1", -1.0 + 0x1p-50, -1.0, false, false},
    {"smallest subnormal and 0", kDenormMin, 0.0, false, false},
    {"0 and smallest subnormal", 0.0, kDenormMin, true, true},
    {"matrix scale against 0", 1e-300, 0.0, false, false},
    {"opacity a rounding above 1", 1.0 + 0x1p-52, 1.0, false, true},
    {"NaN and 1", kNaN, 1.0, false, true},
    {"1 and NaN", 1.0, kNaN, false, true},
    {"NaN and NaN", kNaN, kNaN, false, true},
    {"-infinity and infinity", -kInf, kInf, true, true},
    {"infinity and the largest double", kInf, std::numeric_limits<double>::max(), false, false},
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.what; }

class OrderCases : public ::testing::TestWithParam<OrderCase> {};

TEST_P(OrderCases, LessAndNotGreater) {
    const OrderCase& c = GetParam();
    EXPECT_EQ(DefinitelyLessThan(c.a, c.b), c.a_less) << c.what;
    EXPECT_EQ(NotDefinitelyGreaterThan(c.a, c.b), c.a_not_greater) << c.what;
    // Not definitely greater is the negation of "b definitely less" only
    // when nothing is NaN; with NaN both are answered as unordered.
    if (!std::isnan(c.a) && !std::isnan(c.b)) {
        EXPECT_EQ(DefinitelyLessThan(c.b, c.a), !c.a_not_greater) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, OrderCases, ::testing::ValuesIn(kOrderCases));

// Python works the tolerance out on its own (math.frexp and math.ldexp) for
// every pair of a table of doubles and their neighbours a few ulps away
// (std::nextafter here), and the three comparisons must agree with it.
constexpr char kFloatCompareScript[] = R"PY(
import math, sys
def tol(m):
    return math.ldexp(2.0 ** -52, math.frexp(m)[1])
out = []
for pair in sys.argv[1:]:
    a, b = (float.fromhex(x) for x in pair.split(','))
    if math.isnan(a) or math.isnan(b):
        out.append('001')
        continue
    m = max(abs(a), abs(b))
    if a == b:
        eq = True
    elif math.isinf(a) or math.isinf(b):
        eq = False
    elif (a == 0 or b == 0) and m > 2.0 ** -52:
        eq = False
    else:
        d = abs(b - a)
        eq = d <= m and d < tol(m)
    t = tol(m) if math.isfinite(m) else 2.0 ** -52
    less = (b - a) > t
    not_greater = not ((a - b) > t)
    out.append('%d%d%d' % (eq, less, not_greater))
print('\n'.join(out))
)PY";

// Writes a double so that Python's float.fromhex reads back the same bits; decimal text with too
// few digits could shift a value by an ulp. NaN and the infinities are spelled out because the
// text printf gives for them can differ by platform. The longest finite form, such as
// -0x1.fffffffffffffp+1023, has 24 characters and fits the buffer easily.
std::string FloatCompareHex(double x) {
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    char text[64];
    std::snprintf(text, sizeof text, "%a", x);
    return text;
}

TEST(FloatCompareAgainstPython, NeighboursOfATableOfDoubles) {
    KZR_REQUIRE_TOOL("python3");
    // Besides ordinary values the table has powers of two, where the spacing of doubles changes,
    // and values around the smallest normal double, where the tolerance becomes subnormal or 0.
    const double bases[] = {0.0,   -0.0,  1.0,    -1.0,    0.75,   0.5,     1000.0, 1e-300, 3e-308,
                            2.2250738585072014e-308, kDenormMin, 4 * kDenormMin, 0x1p-52, 0x1p-53, 1e16,
                            1e300, -7.25, std::numeric_limits<double>::max(), kInf, kNaN};
    std::vector<std::pair<double, double>> pairs;
    for (double base : bases) {
        // Both start at the base and move on by one neighbour per step, so step 4 compares values
        // 4 ulps apart. Beyond the largest double, up becomes infinity and stays there; a NaN base
        // stays NaN, and its pairs are still valid input.
        double up = base, down = base;
        pairs.emplace_back(base, base);
        for (int step = 1; step <= 4; ++step) {
            up = std::nextafter(up, kInf);
            down = std::nextafter(down, -kInf);
            pairs.emplace_back(base, up);
            pairs.emplace_back(down, base);
            // Nearly equal magnitudes with opposite signs, which for the largest doubles also
            // makes the difference overflow.
            pairs.emplace_back(base, -up);
        }
        pairs.emplace_back(base, 0.0);
        pairs.emplace_back(base, 1.0);
    }
    // Python hands everything after the -c script to the script itself, so a pair that starts with
    // a minus sign is not taken for an option. 20 bases with 15 pairs each add 300 arguments
    // behind these three.
    std::vector<std::string> argv{support::Python(), "-c", kFloatCompareScript};
    for (const auto& p : pairs) argv.push_back(FloatCompareHex(p.first) + "," + FloatCompareHex(p.second));
    const support::CommandResult run = support::RunCommand(argv, support::ErrorOutput::e_discard);
    ASSERT_EQ(run.status, 0) << run.output.substr(0, 2000);
    const std::vector<std::string> lines = support::OutputLines(run.output);
    // Has to stop the test on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(lines.size(), pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const double a = pairs[i].first, b = pairs[i].second;
        // The digits must come in the order the script prints them: equal, less, not greater. A
        // pair with a NaN gives 001.
        const std::string ours = std::string(ApproximatelyEqual(a, b) ? "1" : "0") +
                                 (DefinitelyLessThan(a, b) ? "1" : "0") +
                                 (NotDefinitelyGreaterThan(a, b) ? "1" : "0");
        // The first three entries are the interpreter, -c and the script, so pair i sits at 3 + i.
        EXPECT_EQ(ours, lines[i]) << argv[3 + i];
    }
}

}  // namespace
}  // namespace kzr
