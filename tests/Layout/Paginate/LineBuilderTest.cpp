// Line geometry of the line builder that needs no placed content: grid
// snapping, the hash-sign overflow rule, and the space before a paragraph.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/Paginate/LineBuilder.h"

namespace kzr::Layout {
namespace {

TEST(LineBuilderGeometryTest, GridSnap) {
    struct Case {
        const char* name;
        Int32 height;
        double pitch;
        double min_lines;
        Int32 upper;
        Int32 lower;
    };
    const std::vector<Case> cases = {
        // 1.2 pitches with a minimum of one line: two pitches.
        {"1.2 pitches", 576, 480.0, 1.0, 192, 192},
        {"odd growth", 577, 480.0, 1.0, 191, 192},
        {"exact", 960, 480.0, 1.0, 0, 0},
        {"minimum lines", 100, 480.0, 3.0, 670, 670},
        {"pitch 0", 576, 0.0, 1.0, 0, 0},
        {"NaN pitch", 576, std::nan(""), 1.0, 0, 0},
        {"no room to grow in 32 bits", std::numeric_limits<Int32>::max(), 7.0, 1.0, 0, 0},
    };
    for (const Case& c : cases) {
        const LineGridGrowth g = SnapLineToGrid(c.height, c.pitch, c.min_lines);
        EXPECT_EQ(g.m_upper, c.upper) << c.name;
        EXPECT_EQ(g.m_lower, c.lower) << c.name;
    }
}

TEST(LineBuilderGeometryTest, HashSignsAndSpaceBefore) {
    EXPECT_FALSE(LineOverflowsForHashSigns(1040, 1000));
    EXPECT_TRUE(LineOverflowsForHashSigns(1041, 1000));
    EXPECT_FALSE(LineOverflowsForHashSigns(std::numeric_limits<Int32>::min(), std::numeric_limits<Int32>::max()));
    EXPECT_TRUE(LineOverflowsForHashSigns(std::numeric_limits<Int32>::max(), std::numeric_limits<Int32>::min()));

    EXPECT_EQ(MergeSpaceBefore(200, 480, 0), 680);
    EXPECT_EQ(MergeSpaceBefore(200, 480, 1), 480);
    EXPECT_EQ(MergeSpaceBefore(600, 480, 2), 600);
    EXPECT_EQ(MergeSpaceBefore(std::numeric_limits<Int32>::max(), 480, 3), std::numeric_limits<Int32>::max());
}

}  // namespace
}  // namespace kzr::Layout
