#include "Layout/Paginate/SpaceBefore.h"

#include <gtest/gtest.h>

#include <limits>

#include "Layout/Style/SimpleParagraphStyle.h"

namespace kzr::Layout {
namespace {

TEST(SpaceBeforeParagraph, TheFirstFormSetWins) {
    struct Case {
        const char* name;
        bool automatic;
        UInt32 lines;
        double percent, length, size;
        Int32 expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"automatic at any size", true, 150, 100, 6, 30, 560},
        {"lines 100 at 12 pt", false, 100, 100, 6, 12, 480},
        {"lines 150 at 10 pt", false, 150, 0, 6, 10, 600},
        {"lines truncate", false, 33, 0, 0, 10.0125, 132},  // 33 * 400 / 100 = 132
        {"percentage 100 at 10 pt", false, 0, 100, 6, 10, 48},
        {"length 6 pt", false, 0, 0, 6, 12, 240},
        {"length ties to even", false, 0, 0, 0.0125 * 5, 12, 2},  // 2.5 -> 2
        {"huge length saturates", false, 0, 0, 1e300, 12, std::numeric_limits<Int32>::max()},
        {"infinite percentage saturates", false, 0, -inf, 0, 12, std::numeric_limits<Int32>::min()},
    };
    for (const Case& c : cases) {
        SimpleParagraphStyle style;
        style.SetSpaceBeforeAuto(c.automatic);
        style.SetSpaceBeforeLines(c.lines);
        style.SetSpaceBeforePercent(c.percent);
        style.SetSpaceBefore(c.length);
        EXPECT_EQ(c.expected, SpaceBeforeFor(style, c.size)) << c.name;
    }
}

}  // namespace
}  // namespace kzr::Layout
