// Path building, boxes with stroke widening and turning, checked against
// numpy for the geometry; untrusted values (NaN, infinities, huge counts)
// must never reach an element or a box.
#include "PageModel/ZQPath.h"

#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQGlobal.h"
#include "Support/Command.h"
#include "Support/Missing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using namespace kzr::PageModel;

namespace path_test {

// Each test appends elements to a fresh path state whose elements come from a pool made for that
// test, then reads the result back through the element list, the box or the turned values. The box
// and rotation tests compute their expected numbers in a separate Python process and skip when it
// yields nothing usable. The overflow test checks only that results are finite, since no exact box
// is expected there. The width test needs neither pool nor path and so stands outside the fixture.
class PathTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(zqdInit(), 0);
        m_pool = vqnChainCreate(1 << 16);
        ASSERT_NE(m_pool, nullptr);
        zqPathStateReset(&m_state);
    }
    // gtest runs this even after a failed assertion in SetUp. The elements live in the pool, so no
    // element may be read after this call.
    void TearDown() override { vqnChainFree(m_pool, __FILE__, __LINE__); }

    // The vector is a temporary that dies on return, yet tests read element values later, so the
    // append has to keep its own copy. An empty list passes a count of 0, as the close and marker
    // elements do.
    int Add(std::uint8_t type, std::vector<float> values) {
        return zqPathStateAppend(&m_state, m_pool, type, values.data(), static_cast<std::uint32_t>(values.size()));
    }
    // Counts by following next until null, so it also relies on the append keeping the list
    // terminated.
    int Elements() const {
        int n = 0;
        for (const ZQPathElem* e = zqPathStateHead(&m_state); e; e = e->next) ++n;
        return n;
    }

    VqnChainBlock* m_pool = nullptr;
    ZQPathState m_state{};
};

TEST_F(PathTest, SecondMoveToTakesOverTheFirst) {
    ASSERT_EQ(Add(kZQPathMove, {1, 1}), 0);
    ASSERT_EQ(Add(kZQPathMove, {5, 5}), 0);
    ASSERT_EQ(Elements(), 1);
    const float* v = zqPathElemValues(zqPathStateHead(&m_state));
    EXPECT_EQ(v[0], 5.0f);
    EXPECT_EQ(v[1], 5.0f);
    // Only consecutive moves merge. With a line in between, the next move is a new element, giving
    // move (5,5), line (9,9), move (2,2): three in all.
    ASSERT_EQ(Add(kZQPathLine, {9, 9}), 0);
    ASSERT_EQ(Add(kZQPathMove, {2, 2}), 0);
    EXPECT_EQ(Elements(), 3);
}

// Content can carry any float; none that is not finite may be stored, and a
// refused value leaves what was appended before.
TEST_F(PathTest, UntrustedValuesAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    ASSERT_EQ(Add(kZQPathMove, {0, 0}), 0);
    ASSERT_EQ(Add(kZQPathLine, {10, 0}), 0);
    EXPECT_EQ(Add(kZQPathLine, {nan, 1}), kVqnOutOfRange);
    // The infinity is the fourth of six values, so checking just the first point would miss it.
    EXPECT_EQ(Add(kZQPathCurve, {1, 2, 3, inf, 5, 6}), kVqnOutOfRange);
    // The last element is a line here, so a refused move must not leave a new, half-filled element
    // behind either.
    EXPECT_EQ(Add(kZQPathMove, {-inf, 0}), kVqnOutOfRange);
    EXPECT_EQ(Add(kZQPathMove, {4, nan}), kVqnOutOfRange);
    EXPECT_EQ(Elements(), 2);
    // A count past the bound is refused before anything is allocated.
    std::vector<float> many(kZQPathMaxValues + 2, 1.0f);
    // The vector really holds this many values, so the refusal must come from the count and not
    // from a bad pointer.
    EXPECT_EQ(zqPathStateAppend(&m_state, m_pool, kZQPathLine, many.data(), kZQPathMaxValues + 2), kVqnOutOfRange);
    EXPECT_EQ(zqPathStateAppend(&m_state, m_pool, kZQPathLine, nullptr, 4), kVqnOutOfRange);
    EXPECT_EQ(Elements(), 2);

    VqnRect box;
    // The segment from (0,0) to (10,0) has a vertical normal and a half width of 0.5. Top and
    // bottom therefore move to 0.5 and -0.5 while left and right stay put: the ends get no cap.
    // Top is the larger y.
    zqPathBBoxOf(&box, zqPathStateHead(&m_state), kZQPathPaintStroke, 1.0f);
    EXPECT_FLOAT_EQ(box.left, 0.0f);
    EXPECT_FLOAT_EQ(box.right, 10.0f);
    EXPECT_FLOAT_EQ(box.top, 0.5f);
    EXPECT_FLOAT_EQ(box.bottom, -0.5f);
}

// Finite values can still overflow once widened and turned: the box is
// then cleared instead of carrying an infinity.
TEST_F(PathTest, HugeCoordinatesGiveAFiniteBox) {
    ASSERT_EQ(Add(kZQPathMove, {-3.0e38f, -3.0e38f}), 0);
    // The difference between the end points is 6e38, beyond the float maximum of about 3.4e38, so
    // even the segment's direction overflows in float arithmetic.
    ASSERT_EQ(Add(kZQPathLine, {3.0e38f, 3.0e38f}), 0);
    ASSERT_EQ(Add(kZQPathRect, {-3.4e38f, -3.4e38f, 3.4e38f, 3.4e38f}), 0);
    VqnRect box;
    zqPathBBoxOf(&box, zqPathStateHead(&m_state), kZQPathPaintStroke, 1000.0f);
    EXPECT_TRUE(std::isfinite(box.top) && std::isfinite(box.left) && std::isfinite(box.bottom) &&
                std::isfinite(box.right));
    // At 45 degrees the point (3e38, 3e38) gets a y of about 4.24e38, which no float can hold.
    // This reaches the overflow through turning, where the first box reached it through widening.
    zqPathRotate(zqPathStateHead(&m_state), 45.0f);
    zqPathBBoxOf(&box, zqPathStateHead(&m_state), kZQPathPaintFill, 1.0f);
    EXPECT_TRUE(std::isfinite(box.top) && std::isfinite(box.left) && std::isfinite(box.bottom) &&
                std::isfinite(box.right));
}

TEST_F(PathTest, PolylineReplacesThePath) {
    // This move and the pending close set next are leftovers that the polyline must discard, or
    // the type list below would start with an extra element.
    ASSERT_EQ(Add(kZQPathMove, {7, 7}), 0);
    m_state.closePending = 1;
    const VqnPoint pts[3] = {{0, 0}, {4, 0}, {4, 3}};
    // The final argument asks for a closed shape: three points become a move, two lines and a
    // close.
    ASSERT_EQ(zqPathStatePolyline(&m_state, m_pool, pts, 3, 1), 0);
    std::vector<int> types;
    for (const ZQPathElem* e = zqPathStateHead(&m_state); e; e = e->next) types.push_back(zqPathElemType(e));
    EXPECT_EQ(types, (std::vector<int>{kZQPathMove, kZQPathLine, kZQPathLine, kZQPathClose}));
    EXPECT_EQ(m_state.closePending, 0);
    // The tail must end the new list; a stale link would lead walkers on into old elements.
    EXPECT_EQ(m_state.last->next, nullptr);
}

// One box case: a path as (type, values) and the paint kind and width.
struct BoxCase {
    const char* what;
    // Compared with plain numbers in NumpyBoxes to decide whether the case is stroked; it must
    // agree with the kinds the box code treats as strokes.
    std::uint16_t kind;
    float width;
    std::vector<std::pair<std::uint8_t, std::vector<float>>> elems;
};

// The boxes as numpy computes them from the segments: every point, and for
// strokes the four corners of each segment widened along its normal.
std::vector<std::vector<double>> NumpyBoxes(const std::vector<BoxCase>& cases) {
    // One text line per case: the half width, then type, value count and values for each element.
    // The width 4 case becomes "2 9 2 10 10 8 2 50 10".
    std::ostringstream data;
    for (const BoxCase& c : cases) {
        const bool stroked = c.kind == 1 || c.kind == 3 || c.kind == 15 || c.kind == 20 || c.kind == 21;
        // The half width never drops below 0.5, so width 0.2 gives 0.5 and not 0.1. Fills send -1,
        // which fails every h > 0 test in the script and so turns widening off.
        data << (stroked ? std::max(c.width / 2.0, 0.5) : -1.0);
        for (const auto& [type, values] : c.elems) {
            data << " " << int(type) << " " << values.size();
            for (float v : values) data << " " << v;
        }
        data << "\n";
    }
    // Type 9 starts a subpath, 7 adds the segment back to its start, 11 is a rectangle by two
    // corners, and the rest are point pairs joined in turn. For (0,0) to (30,40) at half width 3
    // the unit normal is (-0.8, 0.6), so corners lie (2.4, 1.8) off the line. A segment of no
    // length uses the normal (0, 1). The output order is top, left, bottom, right.
    const std::string script = R"(
import numpy as np, sys
for line in sys.argv[1].strip().split('\n'):
    f = line.split(); h = float(f[0]); i = 1
    pts = []; prev = None; start = None; extra = []
    while i < len(f):
        t = int(f[i]); n = int(f[i+1]); v = [float(x) for x in f[i+2:i+2+n]]; i += 2 + n
        if t == 9:
            p = np.array(v[:2]); pts.append(p); prev = start = p
        elif t == 7:
            if h > 0 and prev is not None: extra.append((prev, start))
            prev = start
        elif t == 11:
            a = np.array(v[:2]); b = np.array(v[2:4]); pts += [a, b]
            if h > 0: pts += [a - h, b + h, np.array([a[0]-h, b[1]+h]), np.array([b[0]+h, a[1]-h])]
        else:
            for k in range(0, n - 1, 2):
                p = np.array(v[k:k+2]); pts.append(p)
                if h > 0 and prev is not None: extra.append((prev, p))
                prev = p
    for a, b in extra:
        d = b - a; l = np.hypot(*d)
        nrm = np.array([-d[1], d[0]]) / l if l > 0 else np.array([0.0, 1.0])
        pts += [a + h * nrm, b + h * nrm, b - h * nrm, a - h * nrm]
    P = np.array(pts)
    print(P[:,1].max(), P[:,0].min(), P[:,1].min(), P[:,0].max())
)";
    const auto result = kzr::support::RunCommand({kzr::support::Python(), "-c", script, data.str()});
    std::vector<std::vector<double>> rows;
    // A missing interpreter, a missing numpy and a script error all end up as no rows, which the
    // caller turns into a skip.
    if (!result.ran || result.status != 0) return rows;
    for (const std::string& line : kzr::support::OutputLines(result.output)) {
        std::istringstream in(line);
        std::vector<double> row;
        for (double v; in >> v;) row.push_back(v);
        rows.push_back(row);
    }
    return rows;
}

TEST_F(PathTest, BoxesAgreeWithNumpy) {
    // For the stroked rectangle, width 2 adds 1 on each side: top 17, left 4, bottom 5, right 26.
    // The curve case expects 50 and -40, its control points, although the curve itself stays
    // inside them.
    const std::vector<BoxCase> cases = {
        {"thin stroke widened by the minimum half width", 15, 0.2f, {{9, {10, 10}}, {8, {50, 10}}}},
        {"width 4 widens by 2", 15, 4.0f, {{9, {10, 10}}, {8, {50, 10}}}},
        {"diagonal stroke band", 15, 6.0f, {{9, {0, 0}}, {8, {30, 40}}, {8, {60, 0}}}},
        {"closing segment is widened too", 1, 3.0f, {{9, {0, 0}}, {8, {20, 0}}, {8, {10, 15}}, {7, {}}}},
        {"fill is not widened", 5, 9.0f, {{9, {0, 0}}, {8, {20, 5}}, {8, {3, 17}}, {7, {}}}},
        {"curve control points count", 6, 1.0f, {{9, {0, 0}}, {4, {10, 50, 20, -40, 30, 0}}}},
        {"stroked rectangle grows on every side", 15, 2.0f, {{11, {5, 6, 25, 16}}}},
        {"many points in one line-to", 15, 1.0f, {{9, {0, 0}}, {8, {5, 5, 10, -3, 20, 8}}}},
    };
    const auto expected = NumpyBoxes(cases);
    if (expected.empty()) KZR_SKIP_MISSING("python3-numpy");
    // Must hold before expected is indexed by case number below.
    ASSERT_EQ(expected.size(), cases.size());
    for (std::size_t k = 0; k < cases.size(); ++k) {
        // Drops the previous case's path; the pool itself is only released in TearDown.
        zqPathStateReset(&m_state);
        for (const auto& [type, values] : cases[k].elems) ASSERT_EQ(Add(type, values), 0);
        VqnRect box;
        zqPathBBoxOf(&box, zqPathStateHead(&m_state), cases[k].kind, cases[k].width);
        ASSERT_EQ(expected[k].size(), 4u);
        EXPECT_NEAR(box.top, expected[k][0], 1e-3) << cases[k].what;
        EXPECT_NEAR(box.left, expected[k][1], 1e-3) << cases[k].what;
        EXPECT_NEAR(box.bottom, expected[k][2], 1e-3) << cases[k].what;
        EXPECT_NEAR(box.right, expected[k][3], 1e-3) << cases[k].what;
    }
}

TEST_F(PathTest, MoveToAtTheEndAndMarkersAddNothing) {
    ASSERT_EQ(Add(kZQPathMove, {0, 0}), 0);
    ASSERT_EQ(Add(kZQPathLine, {10, 10}), 0);
    ASSERT_EQ(Add(kZQPathMark5, {}), 0);
    // No segment follows this move, so (500,500) must not stretch the box beyond (10,10).
    ASSERT_EQ(Add(kZQPathMove, {500, 500}), 0);
    VqnRect box;
    zqPathBBoxOf(&box, zqPathStateHead(&m_state), kZQPathPaintFill, 1.0f);
    EXPECT_FLOAT_EQ(box.right, 10.0f);
    EXPECT_FLOAT_EQ(box.top, 10.0f);
    // The box still holds the 10s from the call before, so the zeros below show that a null path
    // writes it and does not leave it alone.
    zqPathBBoxOf(&box, nullptr, kZQPathPaintFill, 1.0f);
    EXPECT_EQ(box.top, 0.0f);
    EXPECT_EQ(box.right, 0.0f);
}

TEST_F(PathTest, RotateTurnsEveryPointAboutTheOrigin) {
    ASSERT_EQ(Add(kZQPathMove, {10, 0}), 0);
    ASSERT_EQ(Add(kZQPathCurve, {1, 2, 3, 4, 5, 6}), 0);
    ASSERT_EQ(Add(kZQPathRect, {0, 0, 2, 1}), 0);
    // Only the centre (3,4) turns; the radius 7 is expected back unchanged.
    ASSERT_EQ(Add(kZQPathCircle, {3, 4, 7}), 0);
    // A move with nothing after it is expected to keep (8,9) unturned, as the last two numbers of
    // the script's list show.
    ASSERT_EQ(Add(kZQPathMove, {8, 9}), 0);
    zqPathRotate(zqPathStateHead(&m_state), 30.0f);
    std::vector<float> got;
    for (const ZQPathElem* e = zqPathStateHead(&m_state); e; e = e->next)
        for (std::uint32_t k = 0; k < zqPathElemCount(e); ++k) got.push_back(zqPathElemValues(e)[k]);
    const auto result = kzr::support::RunCommand({kzr::support::Python(), "-c", R"(
import numpy as np
t = np.radians(30); r = np.array([[np.cos(t), -np.sin(t)], [np.sin(t), np.cos(t)]])
rot = lambda *p: list(r @ np.array(p, dtype=float))
out = rot(10, 0) + rot(1, 2) + rot(3, 4) + rot(5, 6) + rot(0, 0) + rot(2, 1) + rot(3, 4) + [7] + [8, 9]
print(' '.join('%.6f' % v for v in out))
)"});
    if (!result.ran || result.status != 0) KZR_SKIP_MISSING("python3-numpy");
    std::istringstream in(result.output);
    std::vector<double> want;
    for (double v; in >> v;) want.push_back(v);
    // The list has 17 values: 2 for the move, 6, 4, 3 and 2 for the others. Equal sizes are needed
    // before both are indexed together.
    ASSERT_EQ(want.size(), got.size());
    for (std::size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-4) << "value " << k;
}

TEST(PathWidthTest, ScaledWidthUnderTheCtm) {
    // With r as the square root of 2, the matrix (r, r, -r, r) is a 45 degree turn scaled by 2,
    // because r equals 2 times cos 45. Width 1 becomes 2 there, and 1500 would become 3000 without
    // the cap.
    const float r = std::sqrt(2.0f);
    struct Case {
        const char* what;
        ZQMatrix ctm;
        float width;
        float want;
    } cases[] = {
        {"pure scale keeps the width", {2, 0, 0, 2, 0, 0}, 1.0f, 1.0f},
        {"45 degrees at scale 2 doubles it", {r, r, -r, r, 0, 0}, 1.0f, 2.0f},
        {"capped at 1000", {r, r, -r, r, 0, 0}, 1500.0f, 1000.0f},
        {"no CTM", {1, 0, 0, 1, 0, 0}, 1500.0f, 1000.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(zqPathScaledWidth(&c.ctm, c.width), c.want, 1e-4) << c.what;
}

}  // namespace path_test
