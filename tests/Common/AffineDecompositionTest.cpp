/*
 * Tests the splitting of an affine matrix into a translation t, a sign f, a rotation q and a
 * stretch made of a rotation u and factors k. The recomposition checks multiply the parts back
 * with a small quaternion and matrix kit of their own and compare the product with the input, so a
 * mistake in the kit would look like one in the decomposition. One case table feeds two
 * parameterized tests and also supplies matrices for the comparison with numpy. The last test
 * calls the steps one by one and checks that polar, spectral and snuggle steps lead to the same
 * parts as DecomposeAffine.
 */
#include "Common/AffineDecomposition.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::Common {
namespace {

using M3 = double[3][3];

// Expects a unit quaternion, since nothing is normalized here; another length gives a matrix that
// is no rotation. The result acts on column vectors: the quarter turn about z, (0, 0, sqrt(0.5),
// sqrt(0.5)), gives r[0][1] = -1 and r[1][0] = 1.
void RotationOf(const Quaternion& q, M3& r) {
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    const double rows[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                               {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                               {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = rows[i][j];
}

// Hamilton product, with the components in the order x, y, z, w. The matrix of the product is
// RotationOf(l) times RotationOf(r), so r turns first, and swapping the arguments gives another
// rotation in general.
Quaternion Product(const Quaternion& l, const Quaternion& r) {
    return {l.w * r.x + r.w * l.x + l.y * r.z - l.z * r.y, l.w * r.y + r.w * l.y + l.z * r.x - l.x * r.z,
            l.w * r.z + r.w * l.z + l.x * r.y - l.y * r.x, l.w * r.w - l.x * r.x - l.y * r.y - l.z * r.z};
}

double Norm(const Quaternion& q) { return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w); }

// f * R(q) * R(u) * diag(k) * R(u)^T
void Recompose(const AffineParts& p, M3& out) {
    // The translation p.t plays no part in the result; a test that cares about it has to compare
    // it separately.
    M3 rq, ru;
    RotationOf(p.q, rq);
    RotationOf(p.u, ru);
    const double k[3] = {p.k.x, p.k.y, p.k.z};
    M3 stretch;
    // Column n of ru is the axis along which k[n] stretches. Indexing ru[j][n] in the last factor
    // multiplies by the transpose without forming it, which makes the sum symmetric in i and j.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            stretch[i][j] = 0.0;
            for (int n = 0; n < 3; ++n) stretch[i][j] += ru[i][n] * k[n] * ru[j][n];
        }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            out[i][j] = 0.0;
            for (int n = 0; n < 3; ++n) out[i][j] += p.f * rq[i][n] * stretch[n][j];
        }
}

// The 24 rotations that map the coordinate axes onto themselves.
std::vector<Quaternion> AxisPermutingRotations() {
    // The list gets 32 entries for the 24 rotations: 4 with a single component, 16 with four
    // halves and 12 with two components. The 16 hold both q and -q of 8 rotations. The repeats do
    // no harm because the tests compare |w|, which is the same for both signs.
    std::vector<Quaternion> all;
    // Both values keep the quaternions at length 1: 4 * 0.25 for the halves, 2 * 0.5 for the
    // pairs.
    const double h = 0.5, r = std::sqrt(0.5);
    for (int i = 0; i < 4; ++i) {
        Quaternion q{0, 0, 0, 0};
        (i == 0 ? q.x : i == 1 ? q.y : i == 2 ? q.z : q.w) = 1.0;
        all.push_back(q);
    }
    // Each bit of signs negates one component: signs = 5 has bits 0 and 2 set and gives (-h, h,
    // -h, h).
    for (int signs = 0; signs < 16; ++signs)
        all.push_back({signs & 1 ? -h : h, signs & 2 ? -h : h, signs & 4 ? -h : h, signs & 8 ? -h : h});
    // Six index pairs with two signs each give 12 rotations. A pair with j = 3 has a w part and is
    // a quarter turn about one axis, such as i = 2 about z; the other pairs are half turns about
    // the diagonal between two axes.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            for (int s = 0; s < 2; ++s) {
                double c[4] = {0, 0, 0, 0};
                c[i] = r;
                c[j] = s ? -r : r;
                all.push_back({c[0], c[1], c[2], c[3]});
            }
    return all;
}

// Expands along the first row of the upper left 3x3 block; the translation column and the last row
// do not enter.
double Det3(const double (&m)[4][4]) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// One row of the table: a label for failure messages and a matrix in row order, with the
// translation in the last column and 0 0 0 1 as the last row.
struct DecompCase {
    const char* what;
    double m[4][4];
};

// Covers regular and mirrored matrices, repeated stretch factors, ranks 2, 1 and 0, and entries so
// large that their products overflow. The label of the last row is also compared as text in the
// numpy test, which leaves that row out, so the two strings have to change together.
const DecompCase kDecompCases[] = {
    {"identity", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
    {"uniform scale 2 with translation", {{2, 0, 0, 7}, {0, 2, 0, -8}, {0, 0, 2, 9}, {0, 0, 0, 1}}},
    {"mirror in x", {{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
    {"general", {{1, 2, 3, 1}, {4, 5, 6, 2}, {7, 8, 10, 3}, {0, 0, 0, 1}}},
    {"negative determinant", {{0, 2, 1, 0}, {3, 0, 0, 0}, {1, 1, -4, 0}, {0, 0, 0, 1}}},
    {"2-D shear embedded", {{1, 0.5, 0, 3}, {0, 1, 0, 4}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
    {"2-D quarter turn embedded", {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
    // Two equal stretch factors: rotation * diag(2, 2, 5) * rotation^T.
    {"two equal factors",
     {{2.6, 0, 1.2, 0}, {0, 2, 0, 0}, {1.2, 0, 4.4, 0}, {0, 0, 0, 1}}},
    {"x and z factors equal (2-D [1 0 0 2] turned)",
     {{1.5, 0.5, 0, 0}, {0.5, 1.5, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
    {"rank 2", {{1, 2, 3, 0}, {2, 4, 6, 0}, {1, 0, 1, 0}, {0, 0, 0, 1}}},
    {"rank 2, 2-D [0 0 1 0] embedded", {{0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
    {"rank 2, 2-D [1 2 2 4] embedded", {{1, 2, 0, 0}, {2, 4, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
    // Rank 2 with a negative corner cofactor: once the null directions are
    // split off, the remaining 2x2 block has a negative determinant, and the
    // rotation must take the third axis along to stay proper.
    {"rank 2, block with negative determinant", {{0, 1, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}, {0, 0, 0, 1}}},
    {"rank 2, block with negative determinant, full", {{1, 3, 2, 0}, {2, 1, 3, 0}, {3, 4, 5, 0}, {0, 0, 0, 1}}},
    {"rank 1", {{1, 2, 3, 0}, {2, 4, 6, 0}, {3, 6, 9, 0}, {0, 0, 0, 1}}},
    {"rank 1 with negative entry", {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, -3, 0}, {0, 0, 0, 1}}},
    {"rank 1, 2-D zero embedded", {{0, 0, 0, 5}, {0, 0, 0, 6}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
    {"zero", {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}}},
    {"ill-conditioned 2-D embedded", {{1e200, 0, 0, 0}, {0, 1e200, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
    {"near the top of the double range",
     {{1.7e308, 0, 0, 0}, {0, -1.7e308, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
};

// GoogleTest finds this overload through the namespace of DecompCase and prints the label for a
// parameter instead of its raw bytes.
void PrintTo(const DecompCase& c, std::ostream* os) { *os << c.what; }

class DecomposeAffineCases : public ::testing::TestWithParam<DecompCase> {};

TEST_P(DecomposeAffineCases, PartsRecomposeTheMatrix) {
    const DecompCase& c = GetParam();
    const AffineParts p = DecomposeAffine(c.m);
    // The translation has to come out bit for bit, hence no tolerance; the fixed w parts of t and
    // k are exact as well.
    EXPECT_EQ(p.t.x, c.m[0][3]) << c.what;
    EXPECT_EQ(p.t.y, c.m[1][3]) << c.what;
    EXPECT_EQ(p.t.z, c.m[2][3]) << c.what;
    EXPECT_EQ(p.t.w, 0.0) << c.what;
    EXPECT_EQ(p.k.w, 1.0) << c.what;
    EXPECT_NEAR(Norm(p.q), 1.0, 1e-12) << c.what;
    EXPECT_NEAR(Norm(p.u), 1.0, 1e-12) << c.what;
    // Only the sign of det is used, so it may overflow: the 1.7e308 row gives minus infinity,
    // which still expects f = -1. The row "general" has det -3 and expects -1 too, while a
    // singular row has det 0 and expects +1.
    const double det = Det3(c.m);
    EXPECT_EQ(p.f, det < 0 ? -1.0 : 1.0) << c.what;

    // Dividing both sides by the largest entry turns 1e-12 into a relative tolerance. In the 1e200
    // row this allows an error of 1e188 in any entry, so the entry 1 there is hardly tested.
    double scale = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) scale = std::fmax(scale, std::fabs(c.m[i][j]));
    // Without this the zero matrix would be compared as 0 / 0, and a NaN fails EXPECT_NEAR.
    if (scale == 0.0) scale = 1.0;
    M3 back;
    Recompose(p, back);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(back[i][j] / scale, c.m[i][j] / scale, 1e-12)
                << c.what << " at " << i << "," << j;
}

// Multiplying u by g on the right only permutes and flips the columns of its matrix, so the same
// stretch can be written with 24 different rotations. The w of a unit quaternion is the cosine of
// half its angle, so the largest |w| marks the smallest turn, and u has to be that one.
TEST_P(DecomposeAffineCases, StretchRotationIsTheNearestToTheIdentity) {
    const DecompCase& c = GetParam();
    const AffineParts p = DecomposeAffine(c.m);
    // u and -u are the same rotation; the one with w not below zero is expected, which lets the
    // loop compare with p.u.w directly.
    EXPECT_GE(p.u.w, 0.0) << c.what;
    for (const Quaternion& g : AxisPermutingRotations())
        EXPECT_LE(std::fabs(Product(p.u, g).w), p.u.w + 1e-12) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, DecomposeAffineCases, ::testing::ValuesIn(kDecompCases));

// The fixed seed repeats the same matrices on every run with the same standard library, so the n
// printed on failure leads back to the matrix.
TEST(DecomposeAffine, RandomMatricesRecompose) {
    std::mt19937_64 rng(77);
    std::uniform_real_distribution<double> entry(-5.0, 5.0);
    const std::vector<Quaternion> group = AxisPermutingRotations();
    for (int n = 0; n < 1000; ++n) {
        double m[4][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j) m[i][j] = entry(rng);
        if (n % 4 == 0)  // every fourth one singular: third row = first + second
            for (int j = 0; j < 3; ++j) m[2][j] = m[0][j] + m[1][j];
        // The sign f is not compared here: for the singular matrices a determinant computed in
        // doubles can land slightly on either side of zero.
        const AffineParts p = DecomposeAffine(m);
        M3 back;
        Recompose(p, back);
        // Entries are at most 5 in size, so an absolute tolerance is enough. ASSERT ends the test
        // at the first bad matrix instead of reporting up to a thousand.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) ASSERT_NEAR(back[i][j], m[i][j], 1e-10) << n;
        for (const Quaternion& g : group) ASSERT_LE(std::fabs(Product(p.u, g).w), p.u.w + 1e-12) << n;
    }
}

TEST(DecomposeAffine, KnownParts) {
    const double identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    // The identity and its double have to come out without any rounding, hence the exact
    // comparisons.
    AffineParts p = DecomposeAffine(identity);
    EXPECT_EQ(p.q.x, 0.0);
    EXPECT_EQ(p.q.y, 0.0);
    EXPECT_EQ(p.q.z, 0.0);
    EXPECT_EQ(p.q.w, 1.0);
    EXPECT_EQ(p.k.x, 1.0);
    EXPECT_EQ(p.k.y, 1.0);
    EXPECT_EQ(p.k.z, 1.0);
    EXPECT_EQ(p.f, 1.0);

    const double twice[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}};
    p = DecomposeAffine(twice);
    EXPECT_EQ(p.q.w, 1.0);
    EXPECT_EQ(p.k.x, 2.0);
    EXPECT_EQ(p.k.y, 2.0);
    EXPECT_EQ(p.k.z, 2.0);

    // diag(3, 1, 2) turned a quarter about z: the factors follow the axes,
    // and the stretch needs no turn of its own.
    const double quarter[4][4] = {{0, -1, 0, 0}, {3, 0, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}};
    p = DecomposeAffine(quarter);
    EXPECT_NEAR(p.k.x, 3.0, 1e-12);
    EXPECT_NEAR(p.k.y, 1.0, 1e-12);
    EXPECT_NEAR(p.k.z, 2.0, 1e-12);
    EXPECT_NEAR(p.u.w, 1.0, 1e-12);
    // A quarter turn has the half angle 45 degrees, so z and w are both sqrt(0.5).
    EXPECT_NEAR(p.q.z, std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(p.q.w, std::sqrt(0.5), 1e-12);
}

TEST(DecomposeAffine, StretchFactorsFollowTheirAxesWhenTheRotationIsSnuggled) {
    // diag(1, 2, 3) seen through a quarter turn about z: S = diag(2, 1, 3).
    // The Jacobi pass already finds it diagonal; the nearest stretch rotation
    // is the identity and the factors stay (2, 1, 3).
    const double m[4][4] = {{2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 3, 0}, {0, 0, 0, 1}};
    // Factors sorted as (1, 2, 3) with a turned u would recompose just as well, so only these
    // exact checks fix the order.
    const AffineParts p = DecomposeAffine(m);
    EXPECT_EQ(p.k.x, 2.0);
    EXPECT_EQ(p.k.y, 1.0);
    EXPECT_EQ(p.k.z, 3.0);
    EXPECT_EQ(p.u.w, 1.0);
}

// Reaching the checks at all is half of the test: an iteration that waits for a NaN difference to
// become small would not end.
TEST(DecomposeAffine, NonFiniteEntriesSpreadWithoutHanging) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double bad : {nan, inf, -inf}) {
        const double m[4][4] = {{bad, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        const AffineParts p = DecomposeAffine(m);
        // Which part shows the bad value first is left open; one of the three is enough.
        EXPECT_TRUE(std::isnan(p.k.x) || std::isnan(p.q.w) || std::isinf(p.k.x)) << bad;
        EXPECT_EQ(p.k.w, 1.0);
    }
}

// numpy's SVD gives the polar factors independently: M = W Sigma V^T, so
// Q = W V^T and S = V Sigma V^T (tests/data/Common/polar-reference.py).
// Each step answers what numpy does for it: the factors of PolarDecompose,
// the eigenvalues of SpectralDecompose (the singular values), and the
// parts of DecomposeAffine, f * R(q) = Q.
TEST(DecomposeAffine, PolarFactorsMatchNumpysSvd) {
    const char* data = std::getenv("KZR_TEST_DATA_DIR");
    if (!data) KZR_SKIP_MISSING("the test data folder (KZR_TEST_DATA_DIR)");
    // Importing numpy in a run of its own separates a machine without numpy from a reference
    // script that fails, which the ASSERT after the real run reports.
    const support::CommandResult probe = support::RunCommand({support::Python(), "-c", "import numpy"});
    if (!probe.ran || probe.status != 0) KZR_SKIP_MISSING("numpy (python3-numpy)");

    // Nine entries per matrix in row order. The position in this list is the only link between a
    // matrix and its line of the script's output.
    std::vector<std::vector<double>> matrices;
    for (const DecompCase& c : kDecompCases) {
        if (std::string(c.what) == "near the top of the double range") continue;  // numpy's norms overflow
        std::vector<double> m;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) m.push_back(c.m[i][j]);
        matrices.push_back(m);
    }
    std::mt19937_64 rng(2024);
    std::uniform_real_distribution<double> entry(-1.0, 1.0);
    // Scales from 2^-20 to 2^20, about 1e-6 to 1e6, show whether thresholds in the steps depend on
    // the size of the entries.
    std::uniform_int_distribution<int> exponent(-20, 20);
    for (int n = 0; n < 300; ++n) {
        std::vector<double> m(9);
        const double scale = std::ldexp(1.0, exponent(rng));
        for (double& v : m) v = entry(rng) * scale;
        if (n % 5 == 0)  // rank 2
            for (int j = 0; j < 3; ++j) m[6 + j] = 0.5 * m[j] - 2.0 * m[3 + j];
        // This comes last and replaces the whole matrix, so it wins where n is divisible by both 5
        // and 7. The random draws are already made, which leaves the later matrices as they are.
        if (n % 7 == 0)  // a rotation times diag(3, 3, 1): two equal factors
            m = {0.0, -3.0, 0.0, 3.0, 0.0, 0.0, 0.0, 0.0, 1.0};
        matrices.push_back(m);
    }
    support::ScratchDir dir("kzr-polar");
    std::ostringstream text;
    // 17 significant digits carry a double through text unchanged; the default of 6 would hand
    // numpy a different matrix.
    text.precision(17);
    for (const auto& m : matrices) {
        for (double v : m) text << v << ' ';
        text << '\n';
    }
    const std::string input = dir.Write("matrices.txt", text.str());
    const support::CommandResult r = support::RunCommand(
        {support::Python(), (std::filesystem::path(data) / "Common" / "polar-reference.py").string(), input},
        support::ErrorOutput::e_discard);
    ASSERT_TRUE(r.ran && r.status == 0) << r.output;

    std::istringstream lines(r.output);
    std::string line;
    std::size_t index = 0;
    for (; std::getline(lines, line) && index < matrices.size(); ++index) {
        SCOPED_TRACE(index);
        // A line holds the sign, nine entries of Q, nine of S and three singular values, parted by
        // blanks.
        std::istringstream fields(line);
        int sign = 0;
        fields >> sign;
        std::string word;
        double ref_q[9], ref_s[9], ref_sigma[3];
        // A "-" means that the reference gives no Q. All nine places are still read, so that S
        // starts at the right field, but std::stod is no longer called, as it would throw on "-".
        bool have_q = true;
        for (double& v : ref_q) {
            fields >> word;
            if (word == "-") have_q = false;
            v = have_q ? std::stod(word) : 0.0;
        }
        for (double& v : ref_s) fields >> v;
        for (double& v : ref_sigma) fields >> v;
        // One check after all reads is enough, because a stream that has failed stays failed.
        ASSERT_TRUE(fields) << line;

        const std::vector<double>& mv = matrices[index];
        double m[4][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}};
        double big = 0.0;
        for (int i = 0; i < 9; ++i) {
            m[i / 3][i % 3] = mv[i];
            big = std::fmax(big, std::fabs(mv[i]));
        }
        // S and the singular values grow with the matrix, so their tolerance does too: a largest
        // entry of 1e6 allows 1e-3. Entries of Q lie within -1 and 1 and get a plain 1e-9.
        const double tol = 1e-9 * (big == 0.0 ? 1.0 : big);

        double q[4][4], st[4][4];
        PolarDecompose(m, q, st);
        for (int i = 0; i < 9; ++i) {
            EXPECT_NEAR(st[i / 3][i % 3], ref_s[i], tol) << "S at " << i;
            if (have_q) EXPECT_NEAR(q[i / 3][i % 3], ref_q[i], 1e-9) << "Q at " << i;
        }
        double u[4][4];
        // Works on the computed st, not on m: the eigenvalues of the symmetric factor S are the
        // singular values of m.
        Vector4 k = SpectralDecompose(st, u);
        double eig[3] = {k.x, k.y, k.z};
        // The order of the eigenvalues is free, so they are sorted; the reference has to list its
        // values in ascending order.
        std::sort(eig, eig + 3);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(eig[i], ref_sigma[i], tol) << "eigenvalue " << i;

        const AffineParts parts = DecomposeAffine(m);
        double factors[3] = {parts.k.x, parts.k.y, parts.k.z};
        std::sort(factors, factors + 3);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(factors[i], ref_sigma[i], tol) << "stretch factor " << i;
        if (have_q) {
            EXPECT_EQ(parts.f, static_cast<double>(sign));
            M3 rq;
            RotationOf(parts.q, rq);
            for (int i = 0; i < 9; ++i) EXPECT_NEAR(parts.f * rq[i / 3][i % 3], ref_q[i], 1e-9) << "f R(q) at " << i;
        }
    }
    // Catches output that ends early, which would otherwise leave the remaining matrices untested
    // without a failure.
    EXPECT_EQ(index, matrices.size()) << r.output;
}

TEST(DecomposeAffine, StepsOnFourByFourMatrices) {
    // A quarter turn about z; then the same with 4 as its homogeneous
    // element, which enters the square root and scales the result.
    const double turn[4][4] = {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    Quaternion q = QuaternionFromMatrix(turn);
    EXPECT_NEAR(q.z, std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(q.w, std::sqrt(0.5), 1e-15);
    double scaled[4][4] = {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 4}};
    q = QuaternionFromMatrix(scaled);
    // s = sqrt(1 + 4) and w = s / 2, then everything divided by sqrt(4).
    EXPECT_NEAR(q.w, std::sqrt(5.0) / 2.0 / 2.0, 1e-15);
    EXPECT_NEAR(q.z, (1.0 + 1.0) * 0.5 / std::sqrt(5.0) / 2.0, 1e-15);

    // The answered matrices are padded with the identity.
    const double m[4][4] = {{1, 2, 3, 9}, {4, 5, 6, 9}, {7, 8, 10, 9}, {9, 9, 9, 9}};
    // The nines in the last row and column of m would show up in the results if they were copied.
    // The 3x3 block has determinant -3, and PolarDecompose has to answer a negative number for it.
    double pq[4][4], ps[4][4], pu[4][4];
    EXPECT_LT(PolarDecompose(m, pq, ps), 0.0);
    SpectralDecompose(ps, pu);
    for (const auto* out : {&pq, &ps, &pu})
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ((*out)[i][3], i == 3 ? 1.0 : 0.0);
            EXPECT_EQ((*out)[3][i], i == 3 ? 1.0 : 0.0);
        }

    // SnuggleRotation answers the correction p, and u * p is what
    // DecomposeAffine keeps.
    const double twisted[4][4] = {{2.6, 0, 1.2, 0}, {0, 2, 0, 0}, {1.2, 0, 4.4, 0}, {0, 0, 0, 1}};
    double tq[4][4], ts[4][4], tu[4][4];
    PolarDecompose(twisted, tq, ts);
    // This k goes through SnuggleRotation before it is compared with parts.k below, so the
    // comparison has to stay after that call.
    Vector4 k = SpectralDecompose(ts, tu);
    const Quaternion u = QuaternionFromMatrix(tu);
    const Quaternion p = SnuggleRotation(u, k);
    // The correction belongs on the right: p * u would turn the stretch axes in space instead of
    // renaming them.
    const Quaternion kept = QuaternionProduct(u, p);
    const AffineParts parts = DecomposeAffine(twisted);
    EXPECT_NEAR(kept.x, parts.u.x, 1e-15);
    EXPECT_NEAR(kept.y, parts.u.y, 1e-15);
    EXPECT_NEAR(kept.z, parts.u.z, 1e-15);
    EXPECT_NEAR(kept.w, parts.u.w, 1e-15);
    EXPECT_EQ(k.x, parts.k.x);
    EXPECT_EQ(k.y, parts.k.y);
    EXPECT_EQ(k.z, parts.k.z);
}

}  // namespace
}  // namespace kzr::Common
