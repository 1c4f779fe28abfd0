// Rectangles, quads and matrices of the page model, checked against numpy
// (matrices as 3x3 row-vector transforms, turns as complex products) and
// against hand-derived values.
#include "PageModel/VqnRect.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQMatrix.h"
#include "Support/Command.h"
#include "Support/Missing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace kzr::PageModel;
using kzr::support::Python;
using kzr::support::RunCommand;

namespace geometry_test {

// Runs a numpy script and answers its output as rows of numbers.
std::vector<std::vector<double>> Numpy(const std::string& script, const std::vector<std::string>& args = {}) {
    // The import line goes in front of the script, so scripts use np and sys without importing
    // them. The extra arguments follow "-c" and its text, so Python shows them as sys.argv[1:].
    std::vector<std::string> argv{Python(), "-c", "import numpy as np, sys\n" + script};
    argv.insert(argv.end(), args.begin(), args.end());
    const kzr::support::CommandResult result = RunCommand(argv);
    std::vector<std::vector<double>> rows;
    // A run that could not start or that failed answers no rows instead of failing here. Callers
    // therefore assert the row count before they index, or a broken script would pass with nothing
    // compared.
    if (!result.ran || result.status != 0) return rows;
    for (const std::string& line : kzr::support::OutputLines(result.output)) {
        std::istringstream in(line);
        std::vector<double> row;
        // Reading stops at the first token that is not a number, so a row can come out short. The
        // callers that index into a row check its size first or go through ExpectQuadNear, which
        // does.
        for (double value; in >> value;) row.push_back(value);
        rows.push_back(row);
    }
    return rows;
}

// Asked separately from Numpy() so that a missing package skips a test, while a script that breaks
// on a machine with numpy still fails it through the row count.
bool HaveNumpy() {
    const kzr::support::CommandResult probe = RunCommand({Python(), "-c", "import numpy"});
    return probe.ran && probe.status == 0;
}

std::string Args(const std::vector<float>& values) {
    std::ostringstream out;
    // Nine significant digits are enough to bring a float back unchanged, so the script works on
    // the same values as the engine and not on rounded ones. The default of six would add an error
    // of its own.
    out.precision(9);
    for (std::size_t k = 0; k < values.size(); ++k) out << (k ? "," : "") << values[k];
    return out.str();
}

void ExpectNear(float got, double want, double tolerance, const std::string& what) {
    // The tolerance is absolute near zero and relative for large values: with 1e-5, a wanted 0
    // allows 1e-5, while a wanted 612 allows about 0.0061. A purely relative one would demand
    // exact zeros.
    EXPECT_NEAR(got, want, tolerance * (1 + std::fabs(want))) << what;
}

void ExpectQuadNear(const VqnQuad& q, const std::vector<double>& want, double tolerance, const std::string& what) {
    // A fatal assertion leaves just this helper, not the calling test, but it does stop the loop
    // below from reading past a short row.
    ASSERT_EQ(want.size(), 8u) << what;
    const float got[8] = {q.x0, q.y0, q.x1, q.y1, q.x2, q.y2, q.x3, q.y3};
    for (int k = 0; k < 8; ++k) ExpectNear(got[k], want[k], tolerance, what + " #" + std::to_string(k));
}

// The order is a, b, c, d, h, v, with x' = a*x + c*y + h and y' = b*x + d*y + v. The sixth entry
// has the smallest determinant, 2e-6 + 6e-8 = 2.06e-6, still above the 3e-8 floor for inversion. A
// new entry must stay above it too, because the inverse of each one is asserted to succeed.
const std::vector<ZQMatrix> kMatrices = {
    {2, 0, 0, 2, 10, 20},           {0.8660254f, 0.5f, -0.5f, 0.8660254f, 72, -36},
    {1, 0, 0.75f, 1, 0, 0},          {0, 1, -1, 0, 612, 0},
    {-1, 0, 0, 1, 595, 0},           {1e-3f, 2e-4f, -3e-4f, 2e-3f, 1, 1},
    {250, -17, 33, 410, -1e4f, 3e3f}, {0.3f, 0.7f, 0.9f, -0.2f, -5.5f, 8.25f},
};

TEST(ZQMatrixTest, InverseProductAndPointsAgreeWithNumpy) {
    if (!HaveNumpy()) KZR_SKIP_MISSING("python3-numpy (python3)");
    std::vector<std::string> args;
    // One argument per matrix, its six numbers joined by commas, which is the form that mat() in
    // the script splits and lays out as rows of a 3x3 array.
    for (const ZQMatrix& m : kMatrices) args.push_back(Args({m.a, m.b, m.c, m.d, m.h, m.v}));
    // One row per matrix: its inverse, its product with the next one
    // (this one applied first) and the image of (3.5, -2.25).
    const auto rows = Numpy(R"(
def mat(s):
    a, b, c, d, h, v = map(float, s.split(','))
    return np.array([[a, b, 0], [c, d, 0], [h, v, 1]])
ms = [mat(s) for s in sys.argv[1:]]
for i, m in enumerate(ms):
    inv = np.linalg.inv(m)
    prod = m @ ms[(i + 1) % len(ms)]
    pt = np.array([3.5, -2.25, 1]) @ m
    pick = lambda x: [x[0, 0], x[0, 1], x[1, 0], x[1, 1], x[2, 0], x[2, 1]]
    print(*[repr(float(t)) for t in pick(inv) + pick(prod) + [pt[0], pt[1]]])
)",
                            args);
    ASSERT_EQ(rows.size(), kMatrices.size());
    for (std::size_t i = 0; i < kMatrices.size(); ++i) {
        const std::string what = "matrix " + std::to_string(i);
        // Fourteen columns: 0 to 5 hold the inverse, 6 to 11 the product, 12 and 13 the
        // transformed point. The indices below depend on this layout.
        ASSERT_EQ(rows[i].size(), 14u) << what;
        ZQMatrix inverse{};
        ASSERT_EQ(calcInverseMatrix(&inverse, &kMatrices[i]), 0) << what;
        const float gotInverse[6] = {inverse.a, inverse.b, inverse.c, inverse.d, inverse.h, inverse.v};
        // The inverse gets ten times the tolerance of the product, since dividing by a small
        // determinant magnifies the rounding of single-precision input.
        for (int k = 0; k < 6; ++k) ExpectNear(gotInverse[k], rows[i][k], 1e-4, what + " inverse");

        ZQMatrix product = kMatrices[i];
        // The index wraps, so the last matrix is multiplied by the first, as in the script. With
        // the output also the first operand, the multiplication must not overwrite a field it
        // still has to read.
        zqMatrixMultiply(&product, &product, &kMatrices[(i + 1) % kMatrices.size()]);  // result is an operand
        const float gotProduct[6] = {product.a, product.b, product.c, product.d, product.h, product.v};
        for (int k = 0; k < 6; ++k) ExpectNear(gotProduct[k], rows[i][6 + k], 1e-5, what + " product");

        float x = 0, y = 0;
        zqMatrixApply(&x, &y, &kMatrices[i], 3.5f, -2.25f);
        ExpectNear(x, rows[i][12], 1e-5, what + " x");
        ExpectNear(y, rows[i][13], 1e-5, what + " y");
    }
}

TEST(ZQMatrixTest, ExactInverseAndSingularMatrices) {
    ZQMatrix inverse{};
    // The determinant is 4, so a = d = 2/4 = 0.5, h = -10 * 0.5 = -5 and v = -20 * 0.5 = -10.
    // These are all exact in binary, which is why plain equality is used here and no tolerance.
    const ZQMatrix scale{2, 0, 0, 2, 10, 20};
    ASSERT_EQ(calcInverseMatrix(&inverse, &scale), 0);
    EXPECT_EQ(inverse.a, 0.5f);
    EXPECT_EQ(inverse.d, 0.5f);
    EXPECT_EQ(inverse.b, 0.0f);
    EXPECT_EQ(inverse.c, 0.0f);
    EXPECT_EQ(inverse.h, -5.0f);
    EXPECT_EQ(inverse.v, -10.0f);

    // Determinants 0, 0 and 1e-8 (below the 3e-8 floor), and ones that are
    // not numbers at all: status 19, result untouched.
    const ZQMatrix singular[] = {{1, 2, 2, 4, 0, 0},
                                 {0, 0, 0, 0, 5, 5},
                                 {1e-4f, 0, 0, 1e-4f, 0, 0},
                                 {std::nanf(""), 0, 0, 1, 0, 0},
                                 {HUGE_VALF, 0, 0, 1, 0, 0}};
    for (const ZQMatrix& m : singular) {
        // The sevens make a write on the failure path visible. The first and the last field stand
        // for the whole matrix in the two checks at the end of the loop.
        ZQMatrix result{7, 7, 7, 7, 7, 7};
        EXPECT_EQ(calcInverseMatrix(&result, &m), kVqnOutOfRange);
        EXPECT_EQ(vqnGetError(), kVqnOutOfRange);
        EXPECT_STREQ(vqnGetErrorMessage(), "non-invertible matrix");
        EXPECT_EQ(result.a, 7.0f);
        EXPECT_EQ(result.v, 7.0f);
    }
    // The status outlives the call that set it, so it is cleared here rather than left for a later
    // test to find.
    vqnClearError();
}

TEST(ZQMatrixTest, PageRotationsTurnTheUnitVectors) {
    // A quarter turn counter-clockwise takes (1, 0) to (0, 1).
    const struct {
        int turns;
        float x, y;
    } cases[] = {{0, 1, 0}, {1, 0, 1}, {2, -1, 0}, {3, 0, -1}, {4, 1, 0}, {-1, 1, 0}};
    // Turn counts outside 0 to 3 leave the vector as it is. The -1 row shows this: read as three
    // turns it would give (0, -1), but (1, 0) is wanted. The row for 4 cannot tell the two
    // readings apart.
    for (const auto& c : cases) {
        // Left without values on purpose of the check: the function has to fill in the whole
        // matrix, including the h and v tested below.
        ZQMatrix m;
        zqMatrixPageRotation(&m, c.turns);
        float x = 9, y = 9;
        zqMatrixApply(&x, &y, &m, 1, 0);
        // Equality without a tolerance needs matrix entries of exactly 0 and 1 or -1. A
        // single-precision cosine of 90 degrees would leave a tiny remainder and fail.
        EXPECT_EQ(x, c.x) << c.turns;
        EXPECT_EQ(y, c.y) << c.turns;
        EXPECT_EQ(m.h, 0.0f);
        EXPECT_EQ(m.v, 0.0f);
    }
}

TEST(ZQMatrixTest, TurnsAboutACentreMatchComplexRotation) {
    if (!HaveNumpy()) KZR_SKIP_MISSING("python3-numpy (python3)");
    const VqnQuad quad{10, 20, 10, 32, 50, 32, 50, 20};
    const VqnPoint centre{-7.5f, 13};
    // The smallest angle, 0.05 degrees, is about 8.7e-4 radians and so just above the limit under
    // which nothing is turned. It moves the far corners by about 0.05, far more than the tolerance
    // hides.
    const std::vector<float> angles{30, -45, 90, 179, 270, 0.05f};
    const auto rows = Numpy(R"(
q = [complex(*p) for p in ((10, 20), (10, 32), (50, 32), (50, 20))]
c = complex(-7.5, 13)
for deg in map(float, sys.argv[1].split(',')):
    r = np.exp(1j * np.radians(deg))
    out = [(p - c) * r + c for p in q]
    print(*[repr(float(t)) for z in out for t in (z.real, z.imag)])
)",
                            {Args(angles)});
    ASSERT_EQ(rows.size(), angles.size());
    for (std::size_t i = 0; i < angles.size(); ++i) {
        VqnQuad turned = quad;
        zqQuadRotate(&turned, angles[i], &centre);
        ExpectQuadNear(turned, rows[i], 1e-5, "quad by " + std::to_string(angles[i]));
        // The point is the quad's third corner, (50, 32), so its expected image is already in
        // columns 4 and 5 of the same row.
        VqnPoint point{quad.x2, quad.y2};
        zqPointRotate(&point, angles[i], &centre);
        ExpectNear(point.x, rows[i][4], 1e-5, "point x");
        ExpectNear(point.y, rows[i][5], 1e-5, "point y");
    }
    // Below 5e-4 radians (0.0286 degrees) a quad stays exactly as it was.
    VqnQuad still = quad;
    zqQuadRotate(&still, 0.0001f, &centre);
    // This angle is about -4.89e-4 radians, just inside the limit, and shows that the limit
    // applies to the size of the angle and not to its sign. Both calls work on the same quad, so a
    // change by either would show in the byte comparison.
    zqQuadRotate(&still, -0.028f, &centre);
    EXPECT_EQ(std::memcmp(&still, &quad, sizeof quad), 0);
}

TEST(ZQMatrixTest, ScalesAnglesAndSkew) {
    const struct {
        ZQMatrix m;
        float sx, sy, signedX, signedY;
    } scales[] = {
        {{-1, 0, 0, 1, 0, 0}, 1, 1, -1, 1},
        {{3, 4, 0, 2, 0, 0}, 5, 2, 5, 2},
        {{0, -2, 1.5f, 0, 0, 0}, 2, 1.5f, -2, 1.5f},
        {{0.6f, 0.8f, -0.8f, 0.6f, 0, 0}, 1, 1, 1, -1},
    };
    // The plain scales are the lengths of the rows (a, b) and (c, d): (3, 4) gives 5. The signed
    // ones add a direction, and a minus there does not prove a mirror: the last case is a pure
    // rotation, with determinant 0.36 + 0.64 = 1, and its signed y is still -1.
    for (const auto& c : scales) {
        float x = 0, y = 0;
        zqMatrixScales(&c.m, &x, &y);
        EXPECT_FLOAT_EQ(x, c.sx);
        EXPECT_FLOAT_EQ(y, c.sy);
        zqMatrixSignedScales(&c.m, &x, &y);
        EXPECT_FLOAT_EQ(x, c.signedX);
        EXPECT_FLOAT_EQ(y, c.signedY);
    }
    // The angle comes from the row (a, b). With that row zero there is no direction to measure and
    // the answer is 0, although (c, d) is not zero.
    const ZQMatrix zero{0, 0, 1, 1, 0, 0};
    EXPECT_EQ(zqMatrixAngle(&zero), 0.0f);
    const ZQMatrix turned{0.6f, 0.8f, -0.8f, 0.6f, 0, 0};
    EXPECT_NEAR(zqMatrixAngle(&turned), std::atan(0.8 / 0.6), 1e-6);

    // The skip stands here and not at the top, so the scale and angle checks above still run where
    // numpy is missing.
    if (!HaveNumpy()) KZR_SKIP_MISSING("python3-numpy (python3)");
    // Shears S (x += k*y) followed by turns R; the rotation must come out
    // before the shear is judged, so S*R answers as S does.
    const std::vector<float> shears{0, 0.2f, 1.2f, 1.8f, -3};
    const std::vector<float> turns{0, 40, -120};
    const auto rows = Numpy(R"(
for k in map(float, sys.argv[1].split(',')):
    for deg in map(float, sys.argv[2].split(',')):
        t = np.radians(deg)
        s = np.array([[1, 0], [k, 1]])
        r = np.array([[np.cos(t), np.sin(t)], [-np.sin(t), np.cos(t)]])
        m = s @ r
        print(m[0, 0], m[0, 1], m[1, 0], m[1, 1], 1 if np.arctan2(k, 1) > 1 else 0)
)",
                            {Args(shears), Args(turns)});
    ASSERT_EQ(rows.size(), shears.size() * turns.size());
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 5u);
        const ZQMatrix m{static_cast<float>(row[0]), static_cast<float>(row[1]), static_cast<float>(row[2]),
                         static_cast<float>(row[3]), 0, 0};
        EXPECT_EQ(zqMatrixIsSkewed(&m), static_cast<int>(row[4]))
            << m.a << " " << m.b << " " << m.c << " " << m.d;
    }
}

TEST(VqnQuadTest, AngleOfTurnedRectangles) {
    if (!HaveNumpy()) KZR_SKIP_MISSING("python3-numpy (python3)");
    // A 20 x 5 rectangle turned about its bottom-left corner; the angle read
    // back lies in (-179, 181].
    const std::vector<float> angles{0, 30, 45, 90, 135, 179.5f, 180, -30, -90, -178.5f, -179.5f, 200, 300};
    // The script folds each angle into [-180, 180) and then lifts what is below -179 by a full
    // turn. So 200 becomes -160, -178.5 stays, -179.5 becomes 180.5, and 180 folds to -180 and
    // returns as 180.
    const auto rows = Numpy(R"(
for deg in map(float, sys.argv[1].split(',')):
    r = np.exp(1j * np.radians(deg))
    pts = [complex(*p) * r for p in ((0, 0), (0, 5), (20, 5), (20, 0))]
    want = (deg + 180) % 360 - 180
    if want < -179: want += 360
    print(*[repr(float(t)) for z in pts for t in (z.real, z.imag)], want)
)",
                            {Args(angles)});
    ASSERT_EQ(rows.size(), angles.size());
    for (const auto& row : rows) {
        // Eight corner coordinates and then the expected angle.
        ASSERT_EQ(row.size(), 9u);
        const VqnQuad q{static_cast<float>(row[0]), static_cast<float>(row[1]), static_cast<float>(row[2]),
                        static_cast<float>(row[3]), static_cast<float>(row[4]), static_cast<float>(row[5]),
                        static_cast<float>(row[6]), static_cast<float>(row[7])};
        EXPECT_NEAR(vqnQuadAngle(&q), row[8], 1e-3) << row[8];
    }
}

TEST(VqnQuadTest, AngleOfFlatAndDegenerateBottomEdges) {
    // The angle is that of the edge from the first corner to the fourth. If those coincide, the
    // left edge is used, less 90 degrees: upwards gives 90 - 90 = 0, to the right gives 0 - 90 =
    // -90. In the flat case the true angle is about 0.0029 degrees, more than the tolerance of
    // 0.001, so the case passes only if the small rise is really ignored.
    const struct {
        VqnQuad q;
        double want;
        const char* what;
    } cases[] = {
        {{0, 0, 0, 5, 10, 5, 10, 0}, 0, "upright"},
        {{0, 0, -5, 5, 5, 15, 10, 10}, 45, "bottom edge (0,0)-(10,10)"},
        {{0, 0, 0, 5, 100, 5.005f, 100, 0.005f}, 0, "rise of 0.005 over 100 counts as flat"},
        {{10, 0, 10, -5, 0, -5, 0, 0}, 180, "right to left"},
        // atan2(-0.02, -10) is -179.8854 degrees, below -179: 360 is added.
        {{0, 0, 0, 5, -10, 5, -10, -0.02f}, 180.11459, "just below the negative axis"},
        {{3, 4, 3, 9, 3, 9, 3, 4}, 0, "point bottom edge, left edge upwards"},
        {{3, 4, 8, 4, 8, 4, 3, 4}, -90, "point bottom edge, left edge to the right"},
    };
    for (const auto& c : cases) EXPECT_NEAR(vqnQuadAngle(&c.q), c.want, 1e-3) << c.what;
    EXPECT_EQ(vqnQuadAngle(nullptr), 0.0f);
}

VqnQuad Turned(float degrees, float x, float y, float width, float height) {
    VqnQuad q{x, y, x, y + height, x + width, y + height, x + width, y};
    const VqnPoint corner{x, y};
    // The pivot is the quad's own bottom-left corner, so (x, y) remains its first corner whatever
    // the angle.
    zqQuadRotate(&q, degrees, &corner);
    return q;
}

// Every point of `inner` lies in `outer` (within `slack`) once both are
// turned upright by `degrees`.
void ExpectInside(const VqnQuad& inner, const VqnQuad& outer, float degrees, const char* what, float slack = 1e-3f) {
    const VqnPoint origin{0, 0};
    VqnQuad i = inner, o = outer;
    // Both quads are turned about the same pivot, which keeps their position relative to each
    // other.
    zqQuadRotate(&i, -degrees, &origin);
    zqQuadRotate(&o, -degrees, &origin);
    VqnRect box;
    // The bounds equal the outer quad only if it really has the rotation `degrees`. For another
    // rotation the box is larger than the quad and the check is weaker, so the tests check the
    // angle of the result as well.
    vqnQuadBounds(&box, &o);
    const float in[8] = {i.x0, i.y0, i.x1, i.y1, i.x2, i.y2, i.x3, i.y3};
    // Steps by two: k is the x of a corner and k + 1 its y.
    for (int k = 0; k < 8; k += 2) {
        EXPECT_GE(in[k], box.left - slack) << what;
        EXPECT_LE(in[k], box.right + slack) << what;
        EXPECT_GE(in[k + 1], box.bottom - slack) << what;
        EXPECT_LE(in[k + 1], box.top + slack) << what;
    }
}

TEST(VqnQuadTest, UnionKeepsOrLosesTheRotation) {
    VqnQuad empty;
    vqnQuadClear(&empty);
    const VqnQuad turned = Turned(30, 5, 5, 40, 10);
    VqnQuad result{};
    // An empty operand on either side yields the other one byte for byte, so it must be copied and
    // not turned upright and back, which would round it. The answer 1 says that the rotation was
    // kept.
    EXPECT_EQ(vqnQuadUnion(&result, &empty, &turned), 1);
    EXPECT_EQ(std::memcmp(&result, &turned, sizeof result), 0);
    EXPECT_EQ(vqnQuadUnion(&result, &turned, &empty), 1);
    EXPECT_EQ(std::memcmp(&result, &turned, sizeof result), 0);

    // Upright quads: the box of both, listed bottom-left, top-left, top-right, bottom-right.
    const VqnQuad left{0, 0, 0, 10, 20, 10, 20, 0};
    const VqnQuad right{30, -5, 30, 8, 45, 8, 45, -5};
    EXPECT_EQ(vqnQuadUnion(&result, &left, &right), 1);
    const VqnQuad box{0, -5, 0, 10, 45, 10, 45, -5};
    EXPECT_EQ(std::memcmp(&result, &box, sizeof box), 0);

    // Nearly the same rotation: the result keeps the first one's and holds both.
    const VqnQuad first = Turned(30, 0, 0, 40, 10);
    const VqnQuad second = Turned(30.5f, 42, 24, 30, 10);
    EXPECT_EQ(vqnQuadUnion(&result, &first, &second), 1);
    EXPECT_NEAR(vqnQuadAngle(&result), 30, 1e-3);
    ExpectInside(first, result, 30, "first in the join");
    // The second is made upright by its own 30.5 degrees: at about 80 units
    // from the first's corner that moves it by up to 0.7.
    ExpectInside(second, result, 30, "second in the join", 0.75f);

    // A degree or more apart: the upright box of both, and 0.
    const VqnQuad steep = Turned(45, 0, 0, 10, 10);
    // The 0 reports that the rotation was lost, not that the call failed: the result is filled in
    // and can be used.
    EXPECT_EQ(vqnQuadUnion(&result, &left, &steep), 0);
    EXPECT_EQ(vqnQuadAngle(&result), 0.0f);
    ExpectInside(left, result, 0, "upright in the box");
    ExpectInside(steep, result, 0, "turned in the box");
    VqnQuad into{};
    vqnQuadUnionInto(&into, &left, &steep);
    EXPECT_EQ(std::memcmp(&into, &result, sizeof into), 0);
}

TEST(VqnRectTest, GrowAddPointAndUnions) {
    // The fields run top, left, bottom, right, so this is 20 wide and 10 high. Growing takes the x
    // amount first: left and right move by 2, top and bottom by 3, and the height becomes 13 -
    // (-3) = 16.
    VqnRect r{10, 0, 0, 20};
    vqnRectGrow(&r, 2, 3);
    EXPECT_EQ(r.top, 13);
    EXPECT_EQ(r.left, -2);
    EXPECT_EQ(r.bottom, -3);
    EXPECT_EQ(r.right, 22);
    EXPECT_EQ(vqnRectHeight(&r), 16);

    const VqnPoint outside{30, -8};
    // Only the sides that the point lies beyond move: right from 22 to 30 and bottom from -3 to
    // -8.
    vqnRectAddPoint(&outside, &r);
    EXPECT_EQ(r.right, 30);
    EXPECT_EQ(r.bottom, -8);
    EXPECT_EQ(r.left, -2);
    EXPECT_EQ(r.top, 13);

    const VqnRect a{5, 1, 2, 4};
    const VqnRect b{9, -3, 3, 2};
    VqnRect u;
    vqnRectUnion(&u, &a, &b);
    EXPECT_EQ(u.top, 9);
    EXPECT_EQ(u.left, -3);
    EXPECT_EQ(u.bottom, 2);
    EXPECT_EQ(u.right, 4);

    // An empty rectangle (a point, even away from the origin) does not count.
    const VqnRect point{50, 50, 50, 50};
    VqnRect result{1, 1, 1, 1};
    vqnRectUnionNonEmpty(&result, &a, &point);
    EXPECT_EQ(std::memcmp(&result, &a, sizeof a), 0);
    vqnRectUnionNonEmpty(&result, &point, &b);
    EXPECT_EQ(std::memcmp(&result, &b, sizeof b), 0);
    const VqnRect before = result;
    // With both operands empty the result keeps what it held before, so a caller has to initialise
    // it.
    vqnRectUnionNonEmpty(&result, &point, &point);
    EXPECT_EQ(std::memcmp(&result, &before, sizeof before), 0);

    VqnQuad q;
    vqnQuadFromRect(&q, &a);
    const VqnQuad want{1, 2, 1, 5, 4, 5, 4, 2};
    EXPECT_EQ(std::memcmp(&q, &want, sizeof q), 0);
    VqnRect back;
    vqnQuadBounds(&back, &q);
    EXPECT_EQ(std::memcmp(&back, &a, sizeof a), 0);
}

int g_preTransforms = 0;
// Counts its calls and leaves the quad alone, so the mirrored coordinates below come from the
// mirroring itself.
void CountPreTransform(const VqnPageTransform*, VqnQuad*) { ++g_preTransforms; }

TEST(VqnRectTest, PageTurnsAndTheirInverse) {
    // A 600 x 800 page; the rectangle (top 700, left 100, bottom 650, right 300).
    const VqnRect r{700, 100, 650, 300};
    const struct {
        std::uint8_t rotation;
        VqnRect turned;  // worked by hand from the corner rules
    } cases[] = {
        {0, {700, 100, 650, 300}},
        {1, {300, 100, 100, 150}},  // (x, y) -> (800 - y, x)
        {2, {150, 300, 100, 500}},  // (x, y) -> (600 - x, 800 - y)
        {3, {500, 650, 300, 700}},  // (x, y) -> (y, 600 - x)
    };
    for (const auto& c : cases) {
        // Width, height, the page's transform, its pre-transform and the number of quarter turns.
        // Both hooks are null here, so only the turn acts.
        const VqnPageTransform page{600, 800, nullptr, nullptr, c.rotation};
        VqnQuad q;
        vqnQuadFromRect(&q, &r);
        vqnQuadRotatePage(&page, &q);
        VqnRect turned;
        // Turning keeps the order of the corners, so the first one need not be bottom-left any
        // more. Taking the bounds makes the comparison independent of that. For one turn, x runs
        // from 800 - 700 = 100 to 800 - 650 = 150.
        vqnQuadBounds(&turned, &q);
        EXPECT_EQ(std::memcmp(&turned, &c.turned, sizeof turned), 0) << int(c.rotation);
        vqnRectUnrotatePage(&page, &turned);
        EXPECT_EQ(std::memcmp(&turned, &r, sizeof r), 0) << int(c.rotation);
    }
    const VqnPageTransform half{600, 800, nullptr, nullptr, 2};
    VqnQuad q = Turned(20, 33, 44, 10, 5);
    const VqnQuad original = q;
    vqnQuadRotatePage(&half, &q);
    // The first corner is still the first after the half turn, with x0 replaced by 600 - x0, and
    // is not renumbered to suit its new place.
    EXPECT_NEAR(q.x0, 600 - original.x0, 1e-4);
    EXPECT_NEAR(q.y3, 800 - original.y3, 1e-4);
    vqnQuadRotatePage(&half, &q);
    // Back where it was, up to the rounding of width - x in floats.
    ExpectQuadNear(q, {original.x0, original.y0, original.x1, original.y1, original.x2, original.y2, original.x3,
                       original.y3},
                   1e-6, "two half turns");
    q = original;
    vqnQuadRotatePage(nullptr, &q);
    EXPECT_EQ(std::memcmp(&q, &original, sizeof q), 0);

    // Mirrored: the pre-transform runs first, then x becomes width - x; an
    // unrotated rectangle of a mirrored page is mirrored back.
    g_preTransforms = 0;
    const VqnPageTransform mirror{600, 800, vqnMirrorQuad, CountPreTransform, 0};
    VqnQuad m;
    vqnQuadFromRect(&m, &r);
    // Called directly, the mirror runs the page's pre-transform itself. The x range 100 to 300
    // becomes 600 - 300 = 300 to 600 - 100 = 500, and the y values stay.
    vqnMirrorQuad(&mirror, &m);
    EXPECT_EQ(g_preTransforms, 1);
    VqnRect mirrored;
    vqnQuadBounds(&mirrored, &m);
    const VqnRect wantMirrored{700, 300, 650, 500};
    EXPECT_EQ(std::memcmp(&mirrored, &wantMirrored, sizeof mirrored), 0);
    // The rotation is 0, so what is undone here is the mirroring alone, recognised from the page's
    // transform.
    vqnRectUnrotatePage(&mirror, &mirrored);
    EXPECT_EQ(std::memcmp(&mirrored, &r, sizeof r), 0);
}

}  // namespace geometry_test
