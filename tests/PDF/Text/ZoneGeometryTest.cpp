// Quarter-turn rotations of zone rectangles and rectangle containment.
#include "PDF/Text/ZoneGeometry.h"

#include <gtest/gtest.h>

namespace kzr::PDF::testing {
namespace zone_geometry_test {

void ExpectRect(const Rect& r, double x1, double y1, double x2, double y2) {
    EXPECT_DOUBLE_EQ(r.x1, x1);
    EXPECT_DOUBLE_EQ(r.y1, y1);
    EXPECT_DOUBLE_EQ(r.x2, x2);
    EXPECT_DOUBLE_EQ(r.y2, y2);
}

TEST(ZoneGeometry, QuarterTurnsMapCornersAndNormalise) {
    struct Case {
        int turns;
        double x1, y1, x2, y2;  // the turned (10, 20, 30, 50)
    };
    // (x, y) -> (y, -x), (-x, -y), (-y, x); other counts copy.
    const Case cases[] = {
        {0, 10, 20, 30, 50}, {1, 20, -30, 50, -10}, {2, -30, -50, -10, -20},
        {3, -50, 10, -20, 30}, {4, 10, 20, 30, 50},  {-1, 10, 20, 30, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.turns);
        ExpectRect(RotateRectByQuarterTurns(Rect(10, 20, 30, 50), c.turns), c.x1, c.y1, c.x2, c.y2);
        // A rectangle given with its corners swapped turns the same way.
        ExpectRect(RotateRectByQuarterTurns(Rect(30, 50, 10, 20), c.turns), c.x1, c.y1, c.x2, c.y2);
    }
}

TEST(ZoneGeometry, TurningBackUndoesEveryTurnAndKeepsTheTag) {
    const Rect r(10, 20, 30, 50);
    for (int turns = 0; turns < 4; ++turns) {
        SCOPED_TRACE(turns);
        ExpectRect(RotateRectBackByQuarterTurns(RotateRectByQuarterTurns(r, turns), turns), 10, 20, 30, 50);
        RectRecord rec{r, 77};
        RotateRectByQuarterTurns(rec, rec, turns);
        EXPECT_EQ(rec.m_tag, 77u);
        RotateRectBackByQuarterTurns(rec, rec, turns);
        EXPECT_EQ(rec.m_tag, 77u);
        ExpectRect(rec.m_rect, 10, 20, 30, 50);
    }
    // One turn back is (x, y) -> (-y, x), not the forward map.
    ExpectRect(RotateRectBackByQuarterTurns(r, 1), -50, 10, -20, 30);
    ExpectRect(RotateRectBackByQuarterTurns(r, 3), 20, -30, 50, -10);
}

TEST(ZoneGeometry, ContainmentIncludesEdgesWhateverTheCornerOrder) {
    EXPECT_TRUE(RectContainsRect(Rect(0, 0, 10, 10), Rect(0, 0, 10, 10)));
    EXPECT_TRUE(RectContainsRect(Rect(10, 10, 0, 0), Rect(2, 8, 8, 2)));
    EXPECT_FALSE(RectContainsRect(Rect(0, 0, 10, 10), Rect(2, 2, 10.5, 8)));
    EXPECT_FALSE(RectContainsRect(Rect(2, 2, 8, 8), Rect(0, 0, 10, 10)));
}

}  // namespace zone_geometry_test
}  // namespace kzr::PDF::testing
