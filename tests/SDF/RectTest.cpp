/*
 * Checks rectangle arithmetic on literal corners, many of them given in reversed order, because a
 * Rect keeps its corners as stored until an operation normalises them. Inputs go through one
 * operation and the outcome is compared exactly, mostly through one shared helper. Several tests
 * also look at the input afterwards: intersection and integer conversion must leave it alone,
 * while the tolerance comparison rewrites both operands.
 */
#include "SDF/Rect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Common/Matrix2D.h"

namespace sdf_rect_test {

using kzr::Common::Matrix2D;
using kzr::SDF::IntRect;
using kzr::SDF::Rect;

// Compares with exact equality, so a NaN corner would fail even against itself.
void ExpectRect(const Rect& r, double x1, double y1, double x2, double y2, const char* what) {
    EXPECT_EQ(r.x1, x1) << what;
    EXPECT_EQ(r.y1, y1) << what;
    EXPECT_EQ(r.x2, x2) << what;
    EXPECT_EQ(r.y2, y2) << what;
}

TEST(SDFRect, IntersectsAndContainsInEitherOrientation) {
    const struct {
        Rect a, b;
        bool overlap;
        Rect expected;
    } cases[] = {
        {{0, 0, 10, 10}, {10, 0, 20, 10}, false, {0, 0, 0, 0}},  // shared edge
        {{0, 0, 10, 10}, {5, 5, 20, 20}, true, {5, 5, 10, 10}},
        {{0, 0, 10, 10}, {20, 20, 30, 30}, false, {0, 0, 0, 0}},
        {{10, 10, 0, 0}, {5, 5, 20, 20}, true, {5, 5, 10, 10}},
    };
    for (const auto& c : cases) {
        // The sevens show that a miss also writes the result: without overlap it must become all
        // zeros.
        Rect result(7, 7, 7, 7);
        const Rect a = c.a;
        EXPECT_EQ(Rect::IntersectRect(result, c.a, c.b), c.overlap);
        ExpectRect(result, c.expected.x1, c.expected.y1, c.expected.x2, c.expected.y2, "intersection");
        ExpectRect(c.a, a.x1, a.y1, a.x2, a.y2, "input unchanged");
    }
    // Edges count as inside, although a shared edge is no intersection above.
    const Rect flipped(10, 10, 0, 0);
    EXPECT_TRUE(flipped.Contains(0, 0));
    EXPECT_TRUE(flipped.Contains(10, 10));
    EXPECT_TRUE(flipped.Contains(5, 5));
    EXPECT_FALSE(flipped.Contains(10.5, 5));
}

TEST(SDFRect, MovesInflatesRoundsAndCentres) {
    // The extents are -10 and -6, so the second corner lands at 1 - 10 = -9 and 2 - 6 = -4.
    Rect moved(10, 10, 0, 4);
    moved.MoveTo(1, 2);
    ExpectRect(moved, 1, 2, -9, -4, "move keeps the signed extents");
    EXPECT_EQ(Rect(0, 0, 4, 2).Center(), std::make_pair(2.0, 1.0));

    Rect inflated(4, 4, 0, 0);
    inflated.InflateXY(1, 2);
    ExpectRect(inflated, -1, -2, 5, 6, "inflate normalises first");

    // After normalising, the lower corner drops its fraction towards zero and the upper one moves
    // away from zero: -3.5 gives -3, but -1.5 gives -2.
    const struct {
        Rect in, out;
    } rounding[] = {
        {{0.2, 0.7, 5.1, 5.9}, {0, 0, 6, 6}},
        {{-1.5, -0.5, 2.5, 3}, {-1, 0, 3, 3}},
        {{5.1, 5.9, 0.2, 0.7}, {0, 0, 6, 6}},
        {{-3.5, -2.5, -1.5, -0.5}, {-3, -2, -2, -1}},
    };
    for (const auto& c : rounding) {
        Rect r = c.in;
        r.RoundCoordinates();
        ExpectRect(r, c.out.x1, c.out.y1, c.out.x2, c.out.y2, "round");
    }
}

// The first row traced: 2 * 1.5 - 1 = 2 halves to x = 1, and the far edge 3.0 + 0.5 = 3.5 goes to
// the even 4, so the width is 4 - 1 = 3.
TEST(SDFRect, ToIntRectRoundsHalvesToEvenAndSaturates) {
    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr int kMax = std::numeric_limits<int>::max();
    const double nan = std::nan("");
    const struct {
        Rect in;
        IntRect out;
    } cases[] = {
        {{1.5, 2.0, 3.0, 4.2}, {1, 1, 3, 4}},
        {{3.0, 4.2, 1.5, 2.0}, {1, 1, 3, 4}},  // unnormalised
        // A whole origin above 0 steps back one; a whole far edge one on.
        {{3.0, 3.0, 3.0, 3.0}, {2, 2, 2, 2}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        // Negative origins: whole values stay, others take the floor.
        {{-1.5, -0.5, 2.5, 3}, {-2, -1, 5, 5}},
        {{2.3, -1.0, 2.3, -0.5}, {2, -1, 1, 1}},
        // Halves go to the even neighbour: 2 * 0.25 - 1, 2 * 1.75 - 1 and
        // 2 * -0.25 - 1 at the origin, 0 + 0.5 and 2 + 0.5 at the far edge.
        {{0.25, 1.75, 1.5, 2.25}, {0, 1, 2, 2}},
        {{-0.25, 1.25, 0.0, 2.0}, {-1, 1, 1, 1}},
        // Numbers from a document past 32 bits, or NaN.
        {{-1e300, nan, 1e300, nan}, {kMin, 0, kMax, 0}},
        {{0, -3e9, HUGE_VAL, 3e9}, {0, kMin, kMax, kMax}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.x1 << ' ' << c.in.y1 << ' ' << c.in.x2 << ' ' << c.in.y2);
        const Rect before = c.in;
        const IntRect got = c.in.ToIntRect();
        EXPECT_EQ(got.x, c.out.x);
        EXPECT_EQ(got.y, c.out.y);
        EXPECT_EQ(got.width, c.out.width);
        EXPECT_EQ(got.height, c.out.height);
        // NaN never equals itself, so the NaN row has to skip this comparison.
        if (!std::isnan(before.y1)) ExpectRect(c.in, before.x1, before.y1, before.x2, before.y2, "unchanged");
    }
}

// The differences 0.0059 and 0.0061 bracket the tolerance from both sides.
TEST(SDFRect, NearlyEqualsNormalisesBothAndAllowsUnderTheTolerance) {
    Rect a(10, 10, 0, 0);
    Rect b(0.005, 0, 10, 10.0059);
    EXPECT_TRUE(a.NearlyEquals(b));
    ExpectRect(a, 0, 0, 10, 10, "this normalised");
    ExpectRect(b, 0.005, 0, 10, 10.0059, "other normalised");
    Rect c(0, 0, 10, 10.0061);
    EXPECT_FALSE(a.NearlyEquals(c));
}

TEST(SDFRect, TransformsCornersAndBoundingBoxes) {
    // Maps (x, y) to (-y, x), so the corner (2, 1) goes to (-1, 2).
    const Matrix2D rotate(0, 1, -1, 0, 0, 0);
    Rect box;
    TransformRectBBox(box, Rect(0, 0, 2, 1), rotate);
    ExpectRect(box, -1, 0, 0, 2, "rotated box");

    // The identity copies, keeping the orientation.
    TransformRectBBox(box, Rect(5, 6, 1, 2), Matrix2D::IdentityMatrix());
    ExpectRect(box, 5, 6, 1, 2, "identity");

    // out may be the input itself.
    Rect same(0, 0, 2, 1);
    // x becomes 2x + 1 and y becomes 1 - 3y, which flips the box: y 0 and 1 give 1 and -2,
    // reordered in the result.
    TransformRectBBox(same, same, Matrix2D(2, 0, 0, -3, 1, 1));
    ExpectRect(same, 1, -2, 5, 1, "in place");

    Rect corners(0, 0, 2, 1);
    TransformRectCorners(corners, rotate);
    ExpectRect(corners, 0, 0, -1, 2, "corners stay unnormalised");
}

}  // namespace sdf_rect_test
