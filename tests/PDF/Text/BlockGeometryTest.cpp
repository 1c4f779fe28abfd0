// Geometry of the layout blocks against hand-computed values: uniting
// quads along their text direction, the overlap test of a joined pair with
// the other blocks, and the page box that can be divided by.
#include "PDF/Text/BlockGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "PDF/Page.h"
#include "PDF/PDFTestUtil.h"

namespace kzr::PDF {
namespace {

Quad FromRect(double x1, double y1, double x2, double y2) { return Quad(x1, y1, x2, y1, x2, y2, x1, y2); }

// The quad of a rectangle of the reading frame, turned by degrees
// (anticlockwise) about the point (cx, cy).
Quad Turned(double x1, double y1, double x2, double y2, double degrees, double cx = 0, double cy = 0) {
    const double t = degrees * M_PI / 180.0;
    const double c = std::cos(t), s = std::sin(t);
    Quad q = FromRect(x1, y1, x2, y2);
    for (int i = 0; i < 4; ++i) {
        const double x = q[i].x - cx, y = q[i].y - cy;
        q[i] = {cx + c * x - s * y, cy + s * x + c * y};
    }
    return q;
}

void ExpectUnitedQuad(const Quad& q, const std::vector<double>& expected, double tolerance) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(q[i].x, expected[2 * i], tolerance) << "corner " << i;
        EXPECT_NEAR(q[i].y, expected[2 * i + 1], tolerance) << "corner " << i;
    }
}

bool SameUnitedQuad(const Quad& a, const Quad& b) {
    for (int i = 0; i < 4; ++i) {
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    }
    return true;
}

struct UniteCase {
    const char* name;
    Quad quad;
    std::vector<Quad> others;
    std::vector<double> expected;
};

TEST(TextBlockGeometryTest, UniteQuadsLenientTable) {
    const std::vector<UniteCase> cases = {
        // Upright: the quad of the union rectangle, from its lower left.
        {"two upright rectangles", FromRect(0, 0, 10, 5), {FromRect(8, -1, 20, 4)}, {0, -1, 20, -1, 20, 5, 0, 5}},
        {"a batch of two", FromRect(0, 0, 10, 5), {FromRect(12, 1, 14, 3), FromRect(-4, 2, -1, 9)},
         {-4, 0, 14, 0, 14, 9, -4, 9}},
        {"no others", FromRect(3, 4, 7, 6), {}, {3, 4, 7, 4, 7, 6, 3, 6}},
        // Both turned by 30 degrees: in their frame the union is
        // (0, 0, 15, 3), mapped back by cos 30 = 0.8660254037844386,
        // sin 30 = 0.5.
        {"turned by 30 degrees", Turned(0, 0, 10, 2, 30), {Turned(12, 0, 15, 3, 30)},
         {0, 0, 12.99038105676658, 7.5, 11.49038105676658, 10.098076211353316, -1.5, 2.598076211353316}},
        // Upside down (a half turn): the frame runs the other way.
        {"half turn", Turned(0, 0, 10, 2, 180), {Turned(10, 0, 14, 4, 180)}, {0, 0, -14, 0, -14, -4, 0, -4}},
    };
    for (const UniteCase& c : cases) {
        SCOPED_TRACE(c.name);
        Quad q = c.quad;
        EXPECT_TRUE(UniteQuads(q, c.others.data(), c.others.size(), false, 0.0));
        ExpectUnitedQuad(q, c.expected, 1e-9);
    }
}

TEST(TextBlockGeometryTest, UniteQuadsStrictChecksOrientationAndExtents) {
    struct Case {
        const char* name;
        Quad other;
        double tolerance;
        bool united;
    };
    // The second rectangle continues the first along its baseline, turned
    // about the joint.
    const std::vector<Case> cases = {
        {"parallel", FromRect(10, 0, 20, 2), 10.0, true},
        {"turned by 1 degree", Turned(10, 0, 20, 2, 1, 10, 0), 10.0, true},
        {"turned by -1 degree", Turned(10, 0, 20, 2, -1, 10, 0), 10.0, true},
        {"turned by 3 degrees", Turned(10, 0, 20, 2, 3, 10, 0), 10.0, false},
        // Parallel but apart along the line by more than the tolerance.
        {"too far along", FromRect(40, 0, 50, 2), 10.0, false},
        // Parallel but its lower edge off by more than a quarter tolerance.
        {"off across", FromRect(10, 3, 20, 5), 10.0, false},
        {"off across within a quarter", FromRect(10, 2, 20, 4), 10.0, true},
        {"zero-length edge", Quad(10, 0, 10, 0, 20, 2, 10, 2), 10.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Quad first = FromRect(0, 0, 10, 2);
        Quad q = first;
        EXPECT_EQ(UniteQuads(q, &c.other, 1, true, c.tolerance), c.united);
        // Refused: unchanged; united: grown by the second.
        EXPECT_EQ(SameUnitedQuad(q, first), !c.united);
    }
    // Lenient mode takes the degenerate quad.
    Quad q = FromRect(0, 0, 10, 2);
    const Quad flat(10, 0, 10, 0, 20, 2, 10, 2);
    EXPECT_TRUE(UniteQuads(q, &flat, 1, false, 0.0));
}

TEST(TextBlockGeometryTest, UnionTouchesOtherBlockTable) {
    TRun a(1), b(2);
    a.m_rect = Rect(0, 0, 10, 10);
    b.m_rect = Rect(20, 0, 30, 10);  // union (0, 0, 30, 10)
    struct Case {
        const char* name;
        Rect other;
        bool touches;
    };
    const std::vector<Case> cases = {
        {"inside the gap", Rect(15, 5, 16, 6), true},
        {"across the corner", Rect(29.5, 9.5, 31, 11), true},
        {"sharing the right edge", Rect(30, 0, 40, 10), false},
        {"sharing the top edge", Rect(10, 10, 20, 20), false},
        {"sharing the left edge", Rect(-5, 2, 0, 8), false},
        {"sharing the bottom edge", Rect(5, -3, 25, 0), false},
        {"apart", Rect(50, 50, 60, 60), false},
    };
    for (const Case& c : cases) {
        TRun other(3);
        other.m_rect = c.other;
        const std::list<Block*> others{&a, &b, nullptr, &other};
        EXPECT_EQ(UnionTouchesOtherBlock(a, b, others), c.touches) << c.name;
    }
    // a and b themselves overlap the union, and never count.
    const std::list<Block*> only_pair{&a, &b};
    EXPECT_FALSE(UnionTouchesOtherBlock(a, b, only_pair));
    // A copy of a at another address does.
    TRun a_copy(a);
    const std::list<Block*> with_copy{&a, &b, &a_copy};
    EXPECT_TRUE(UnionTouchesOtherBlock(a, b, with_copy));
}

TEST(TextBlockGeometryTest, NonEmptyMediaBoxTable) {
    struct Case {
        const char* box;
        double x1, y1, x2, y2;
    };
    const std::vector<Case> cases = {
        {"0 0 612 792", 0, 0, 612, 792},
        {"612 792 0 0", 612, 792, 0, 0},  // kept as stored
        {"0 0 0 792", 0, 0, 0.0001, 792},
        {"0 792 612 792", 0, 792, 612, 792.0001},
        {"612 0 0 0", 0, 0, 612, 0.0001},  // normalised first
        {"10 5 10 5", 10, 5, 10.0001, 5.0001},
    };
    for (const Case& c : cases) {
        PDFDoc doc = PDF::testing::OpenObjects(
            {{2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
             {3, std::string("<< /Type /Page /Parent 2 0 R /MediaBox [") + c.box + "] >>"}});
        const RectRecord r = GetNonEmptyMediaBox(Page(PDF::testing::ObjOf(doc, 3)));
        EXPECT_DOUBLE_EQ(r.m_rect.x1, c.x1) << c.box;
        EXPECT_DOUBLE_EQ(r.m_rect.y1, c.y1) << c.box;
        EXPECT_DOUBLE_EQ(r.m_rect.x2, c.x2) << c.box;
        EXPECT_DOUBLE_EQ(r.m_rect.y2, c.y2) << c.box;
        EXPECT_EQ(r.m_tag, 0u) << c.box;
    }
}

}  // namespace
}  // namespace kzr::PDF
