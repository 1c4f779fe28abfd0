// Quadrilateral geometry: corner orders, widening along the base, bounds,
// the same-line test and oriented bounds, each against hand-computed values.
#include "PDF/Quad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Common/Matrix2D.h"
#include "Common/WarningCapture.h"

namespace kzr::PDF {
namespace {

// Compares unequal even to itself, so results that carry it are tested with std::isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Lists the corners in stored order for failure messages. std::to_string prints six decimals, so
// corners that differ by less can look equal in the text.
std::string Text(const Quad& q) {
    std::string s;
    for (int i = 0; i < 4; ++i) {
        s += "(" + std::to_string(q[i].x) + "," + std::to_string(q[i].y) + ")";
    }
    return s;
}

// Compares corner by corner, so the order counts: the same square started from another corner
// fails. The default tolerance absorbs the rounding that comes with the 45 degree cases.
void ExpectQuadNear(const Quad& expected, const Quad& actual, double tolerance = 1e-9) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(expected[i].x, actual[i].x, tolerance) << "corner " << i << " of " << Text(actual);
        EXPECT_NEAR(expected[i].y, actual[i].y, tolerance) << "corner " << i << " of " << Text(actual);
    }
}

// One quad as stored, the expected return value of NormalizeOrder(), and the corners expected
// afterwards.
struct OrderCase {
    const char* what;
    Quad stored;
    bool reordered;
    Quad expected;
};

// In the first row the stored corners 2, 3, 1, 0 become the new corners 0 to 3: (0,0), (10,0),
// (10,10), (0,10). The clockwise row shows that the winding is kept; what triggers a reorder is
// crossing, not direction.
const OrderCase kOrderCases[] = {
    {"upper-left, upper-right, lower-left, lower-right (crossing)", {0, 10, 10, 10, 0, 0, 10, 0}, true,
     {0, 0, 10, 0, 10, 10, 0, 10}},
    {"already edge order", {0, 0, 10, 0, 10, 10, 0, 10}, false, {0, 0, 10, 0, 10, 10, 0, 10}},
    {"edge order, clockwise", {0, 10, 10, 10, 10, 0, 0, 0}, false, {0, 10, 10, 10, 10, 0, 0, 0}},
    // Text turned by 90 degrees, stored crossing: base runs upwards.
    {"rotated text, crossing", {-10, 0, -10, 10, 0, 0, 0, 10}, true, {0, 0, 0, 10, -10, 10, -10, 0}},
    // Corner on the other edge's line counts as not below it: no crossing.
    {"degenerate: all corners on one line", {0, 0, 5, 0, 10, 0, 15, 0}, false, {0, 0, 5, 0, 10, 0, 15, 0}},
    {"single point", {3, 3, 3, 3, 3, 3, 3, 3}, false, {3, 3, 3, 3, 3, 3, 3, 3}},
};

TEST(QuadOrderTest, NormalizeOrderPutsCrossingQuadsIntoEdgeOrder) {
    for (const OrderCase& c : kOrderCases) {
        // NormalizeOrder() works in place, so each case runs on a copy of the table's quad.
        Quad q = c.stored;
        EXPECT_EQ(c.reordered, q.NormalizeOrder()) << c.what;
        ExpectQuadNear(c.expected, q);
        // Edge order is a fixed point.
        EXPECT_FALSE(q.NormalizeOrder()) << c.what;
        ExpectQuadNear(c.expected, q);
    }
}

TEST(QuadOrderTest, CornerOrdersAndTheirCheck) {
    // Entry k tells which edge-order corner sits at stored position k. The extra parentheses keep
    // the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ((CornerOrder{{3, 2, 0, 1}}), CornerOrder::Crossing());
    EXPECT_EQ((CornerOrder{{0, 1, 2, 3}}), CornerOrder::Edge());
    EXPECT_NE(CornerOrder::Edge(), CornerOrder::Crossing());
    EXPECT_TRUE(CornerOrder::Crossing().IsValid());
    // An index outside 0 to 3 on either side makes the order invalid, as it would address a corner
    // the quad does not have.
    EXPECT_FALSE((CornerOrder{{0, 1, 2, 4}}).IsValid());
    EXPECT_FALSE((CornerOrder{{-1, 1, 2, 3}}).IsValid());

    // Writing the edge order through the crossing order gives the stored
    // order back.
    const Quad edge(0, 0, 10, 0, 10, 10, 0, 10);
    Quad written;
    // Traced: written[0] is edge[3] = (0,10), written[1] is edge[2] = (10,10), written[2] is
    // edge[0] = (0,0) and written[3] is edge[1] = (10,0).
    for (int k = 0; k < 4; ++k) written[k] = edge[CornerOrder::Crossing()[k]];
    ExpectQuadNear(Quad(0, 10, 10, 10, 0, 0, 10, 0), written);
}

// The amount is applied at both ends of the base, so the base grows by twice that much; a negative
// amount shrinks it.
struct InflateCase {
    const char* what;
    Quad edge;
    double amount;
    Quad expected;
};

// The diagonal base from (0,0) to (3,4) has length 5, so an amount of 5 moves its ends by (3,4):
// to (-3,-4) and (6,8). Shrinking is limited to half the base: -20 on a base of 10 acts as -5 and
// both ends meet at x = 5. Without a base the direction is taken at right angles to the side.
const InflateCase kInflateCases[] = {
    {"grow by 1", {0, 0, 10, 0, 10, 5, 0, 5}, 1, {-1, 0, 11, 0, 11, 5, -1, 5}},
    {"shrink by 2", {0, 0, 10, 0, 10, 5, 0, 5}, -2, {2, 0, 8, 0, 8, 5, 2, 5}},
    {"shrink past the middle stops there", {0, 0, 10, 0, 10, 5, 0, 5}, -20, {5, 0, 5, 0, 5, 5, 5, 5}},
    {"diagonal base", {0, 0, 3, 4, 0, 8, -3, 4}, 5, {-3, -4, 6, 8, 3, 12, -6, 0}},
    {"no base: widened across the side", {0, 0, 0, 0, 0, 5, 0, 5}, 1, {-1, 0, 1, 0, 1, 5, -1, 5}},
    {"a single point stays", {2, 2, 2, 2, 2, 2, 2, 2}, 3, {2, 2, 2, 2, 2, 2, 2, 2}},
    {"across the base nothing moves", {0, 0, 10, 0, 10, 5, 0, 5}, 0, {0, 0, 10, 0, 10, 5, 0, 5}},
};

TEST(QuadGeometryTest, InflateAlongBase) {
    for (const InflateCase& c : kInflateCases) {
        // ExpectQuadNear reports corners but not the case, so the trace adds the case's name to a
        // failure.
        SCOPED_TRACE(c.what);
        Quad q = c.edge;
        q.InflateAlongBase(c.amount);
        ExpectQuadNear(c.expected, q);
    }
}

TEST(QuadGeometryTest, BoundingRectAndTransform) {
    // The corners are in crossing order on purpose: the bounds must not depend on the order.
    const Quad q(0, 10, 10, 10, 0, 0, 10, 0);
    const Rect r = q.BoundingRect();
    EXPECT_EQ(0, r.x1);
    EXPECT_EQ(0, r.y1);
    EXPECT_EQ(10, r.x2);
    EXPECT_EQ(10, r.y2);

    // Scale by 2, turn by 90 degrees, then shift by (100, 50).
    Quad t(0, 0, 10, 0, 10, 5, 0, 5);
    // A point (x, y) goes to (100 - 2y, 50 + 2x), so (10, 5) lands on (90, 70).
    t.Transform(Common::Matrix2D(0, 2, -2, 0, 100, 50));
    ExpectQuadNear(Quad(100, 50, 100, 70, 90, 70, 90, 50), t);
    const Rect tr = t.BoundingRect();
    EXPECT_EQ(90, tr.x1);
    EXPECT_EQ(50, tr.y1);
    EXPECT_EQ(100, tr.x2);
    EXPECT_EQ(70, tr.y2);
}

// Two quads with the frame to measure them in: u runs along the base and v across it. The gap
// limits the space between the quads along u, line the offset of their edges along v.
struct SameLineCase {
    const char* what;
    Quad a;
    Quad b;
    Point u;
    Point v;
    double gap;
    double line;
    bool expected;
};

// Sine and cosine of 45 degrees, which makes kTurnedU and kTurnedV unit vectors at right angles.
constexpr double kHalfRoot2 = 0.70710678118654752;
// Word boxes [0,10]x[0,10] and [12,20]x[0,10] turned by 45 degrees about the
// origin, with their frame.
const Point kTurnedU{kHalfRoot2, kHalfRoot2};
const Point kTurnedV{-kHalfRoot2, kHalfRoot2};
// A frame point (x, y) lies at (x - y, x + y) times kHalfRoot2 on the page, so the corner (10, 10)
// becomes (0, 20 * kHalfRoot2).
const Quad kTurnedA(0, 0, 10 * kHalfRoot2, 10 * kHalfRoot2, 0, 20 * kHalfRoot2, -10 * kHalfRoot2, 10 * kHalfRoot2);
const Quad kTurnedB(12 * kHalfRoot2, 12 * kHalfRoot2, 20 * kHalfRoot2, 20 * kHalfRoot2, 10 * kHalfRoot2,
                    30 * kHalfRoot2, 2 * kHalfRoot2, 22 * kHalfRoot2);

// The word boxes end at 10 and start at 12, so their space of 2 passes a gap of 3 and fails a gap
// of 1, whichever box comes first. Both the lower and the upper edges must agree: the taller word
// shares the baseline, but its top at 14 is 4 away from 10, more than the 1 allowed.
const SameLineCase kSameLineCases[] = {
    {"word boxes 2 apart, gap 3", {0, 0, 10, 0, 10, 10, 0, 10}, {12, 0, 20, 0, 20, 10, 12, 10}, {1, 0}, {0, 1}, 3,
     1, true},
    {"word boxes 2 apart, gap 1", {0, 0, 10, 0, 10, 10, 0, 10}, {12, 0, 20, 0, 20, 10, 12, 10}, {1, 0}, {0, 1}, 1,
     1, false},
    {"b before a", {12, 0, 20, 0, 20, 10, 12, 10}, {0, 0, 10, 0, 10, 10, 0, 10}, {1, 0}, {0, 1}, 1, 1, false},
    {"overlapping along the base", {0, 0, 10, 0, 10, 10, 0, 10}, {5, 0, 15, 0, 15, 10, 5, 10}, {1, 0}, {0, 1}, 0,
     1, true},
    {"next line down", {0, 0, 10, 0, 10, 10, 0, 10}, {12, -12, 20, -12, 20, -2, 12, -2}, {1, 0}, {0, 1}, 3, 1,
     false},
    {"baseline off by 0.5 within 1", {0, 0, 10, 0, 10, 10, 0, 10}, {12, 0.5, 20, 0.5, 20, 10.5, 12, 10.5}, {1, 0},
     {0, 1}, 3, 1, true},
    {"taller word, top differs by 4", {0, 0, 10, 0, 10, 10, 0, 10}, {12, 0, 20, 0, 20, 14, 12, 14}, {1, 0}, {0, 1},
     3, 1, false},
    {"turned by 45 degrees", kTurnedA, kTurnedB, kTurnedU, kTurnedV, 3, 1, true},
    {"turned by 45 degrees, gap 1", kTurnedA, kTurnedB, kTurnedU, kTurnedV, 1, 1, false},
    // Vertical text: the base runs up the page.
    {"vertical text", {0, 0, 0, 10, -10, 10, -10, 0}, {0, 12, 0, 20, -10, 20, -10, 12}, {0, 1}, {-1, 0}, 3, 1, true},
    {"NaN coordinate", {0, 0, kNaN, 0, 10, 10, 0, 10}, {12, 0, 20, 0, 20, 10, 12, 10}, {1, 0}, {0, 1}, 3, 1, false},
};

TEST(QuadLineTest, IsOnSameLine) {
    for (const SameLineCase& c : kSameLineCases) {
        EXPECT_EQ(c.expected, Quad::IsOnSameLine(c.a, c.b, c.u, c.v, c.gap, c.line)) << c.what;
    }
}

TEST(QuadLineTest, ParallelDirectionsFallBackToThePageFrameWithAWarning) {
    // The capture has to exist before the call whose warning it is to record.
    Common::WarningCapture warnings;
    const Quad a(0, 0, 10, 0, 10, 10, 0, 10);
    const Quad b(12, 0, 20, 0, 20, 10, 12, 10);
    // u and v parallel: no basis; the identity frame is used.
    EXPECT_TRUE(Quad::IsOnSameLine(a, b, {0.6, 0.8}, {0.6, 0.8}, 3, 1));
    EXPECT_TRUE(warnings.Contains("non-inv mtx"));
}

TEST(QuadLineTest, OrientedBounds) {
    // Page axes: the plain bounding box, in edge order.
    {
        Quad q(0, 0, 10, 0, 10, 10, 0, 10);
        const Quad more[] = {{12, -1, 20, -1, 20, 9, 12, 9}, {30, 2, 35, 2, 35, 12, 30, 12}};
        // q is input and result at once. The three boxes span 0 to 35 in x and -1 to 12 in y.
        Quad::OrientedBounds(q, more, 2, {1, 0}, {0, 1});
        ExpectQuadNear(Quad(0, -1, 35, -1, 35, 12, 0, 12), q);
    }
    // No further quads: q itself, in edge order.
    {
        Quad q(0, 10, 10, 10, 0, 0, 10, 0);
        // A null array is accepted with a count of 0; the crossing corners still come back in edge
        // order.
        Quad::OrientedBounds(q, nullptr, 0, {1, 0}, {0, 1});
        ExpectQuadNear(Quad(0, 0, 10, 0, 10, 10, 0, 10), q);
    }
    // Turned by 45 degrees: bounds in the turned frame, back in page space.
    {
        const Point u = kTurnedU;
        const Point v = kTurnedV;
        // Turns frame coordinates into page coordinates, x steps along u and y steps along v, so
        // the boxes below can be written as if they were upright.
        auto page = [&](double x, double y) { return Point{u.x * x + v.x * y, u.y * x + v.y * y}; };
        auto quad = [&](double x1, double y1, double x2, double y2) {
            const Point a = page(x1, y1), b = page(x2, y1), c = page(x2, y2), d = page(x1, y2);
            return Quad(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y);
        };
        Quad q = quad(0, 0, 10, 10);
        const Quad more[] = {quad(12, -1, 20, 9)};
        Quad::OrientedBounds(q, more, 1, u, v);
        // In the frame, [0,10]x[0,10] joined with [12,20]x[-1,9] gives [0,20]x[-1,10].
        ExpectQuadNear(quad(0, -1, 20, 10), q);
    }
}

// The tolerance is relative and tiny: the neighbouring double of 1 passes, while 1e-12 more, some
// 4500 doubles away, does not. Near zero even 1e-300 counts as different.
TEST(QuadPointTest, ApproxEqualPointsAndNormalizeVector) {
    EXPECT_TRUE(ApproxEqualPoints({1, 2}, {1, 2}));
    EXPECT_TRUE(ApproxEqualPoints({1, 2}, {std::nextafter(1.0, 2.0), 2}));
    EXPECT_FALSE(ApproxEqualPoints({1, 2}, {1 + 1e-12, 2}));
    EXPECT_FALSE(ApproxEqualPoints({0, 0}, {1e-300, 0}));
    EXPECT_FALSE(ApproxEqualPoints({kNaN, 0}, {kNaN, 0}));

    struct VectorCase {
        Point in;
        bool ok;
        Point out;
    };
    // A zero vector has no direction, so it is reported as false and left as it was. Squaring
    // 3e200 would give 9e400, beyond the range of a double, and squaring 3e-200 would give zero.
    const VectorCase cases[] = {
        {{3, 4}, true, {0.6, 0.8}},
        {{0, -2}, true, {0, -1}},
        {{0, 0}, false, {0, 0}},
        {{-0.0, 0}, false, {-0.0, 0}},
        // Squaring would overflow: the length must still come out right.
        {{3e200, 4e200}, true, {0.6, 0.8}},
        {{3e-200, 4e-200}, true, {0.6, 0.8}},
    };
    for (const VectorCase& c : cases) {
        Point p = c.in;
        EXPECT_EQ(c.ok, NormalizeVector(p)) << c.in.x << "," << c.in.y;
        EXPECT_NEAR(c.out.x, p.x, 1e-12) << c.in.x << "," << c.in.y;
        EXPECT_NEAR(c.out.y, p.y, 1e-12) << c.in.x << "," << c.in.y;
    }
}

TEST(QuadGeometryTest, NaNCoordinatesAreCarriedNotFatal) {
    Quad q(kNaN, 0, 10, 0, 10, 5, 0, kNaN);
    EXPECT_FALSE(q.NormalizeOrder());
    q.InflateAlongBase(1);
    q.InflateAlongBase(-100);
    q.Transform(Common::Matrix2D(kNaN, 0, 0, 1, 0, 0));
    (void)q.BoundingRect();
    // q is passed both as the result and as the further quad, so the two arguments overlap here.
    Quad::OrientedBounds(q, &q, 1, {kNaN, 0}, {0, 1});
    Point v{kNaN, 1};
    // True says that the vector was not zero, not that the result is usable: the NaN is still in
    // it.
    EXPECT_TRUE(NormalizeVector(v));
    EXPECT_TRUE(std::isnan(v.x));

    // A NaN corner, even the first, does not hide the others from the bounds.
    const Rect r = Quad(kNaN, kNaN, 0, 0, 10, 5, 0, 5).BoundingRect();
    EXPECT_EQ(0, r.x1);
    EXPECT_EQ(0, r.y1);
    EXPECT_EQ(10, r.x2);
    EXPECT_EQ(5, r.y2);
}

}  // namespace
}  // namespace kzr::PDF
