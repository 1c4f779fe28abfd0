// The ranged map of CIDFont widths: the first value of a key stays, equal
// neighbours join, and ends are exclusive.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/NonOverlappingRangedMap.h"

namespace kzr {
namespace {

// One call of Insert. The end is the first key after the range.
struct Insertion {
    UInt32 start, end;
    double value;
};
struct Stored {
    UInt32 start, end;
    double value;
    // The values are compared exactly, which is right here because the map hands back the numbers
    // it was given without any arithmetic.
    bool operator==(const Stored& o) const { return start == o.start && end == o.end && value == o.value; }
};

// Copies the ranges in the order in which the map walks them, so a wrong order fails the
// comparison as well.
std::vector<Stored> Contents(const NonOverlappingRangedMap<double>& map) {
    std::vector<Stored> out;
    for (const auto& [range, value] : map.Ranges()) out.push_back({range.start, range.end, value});
    return out;
}

struct MapCase {
    const char* what;
    std::vector<Insertion> inserts;
    // What the last insertion returned: true when it added at least one key.
    bool last_result;
    std::vector<Stored> stored;
};

// In the case with gaps, 0 to 50 is laid over 10 to 20 and 30 to 40 and fills just the free parts:
// 0 to 10, 20 to 30 and 40 to 50. The largest end is 0xFFFFFFFF and ends are exclusive, so that
// key itself is in no range.
const MapCase kCases[] = {
    {"overlap keeps the first value", {{10, 20, 500}, {15, 30, 600}}, true, {{10, 20, 500}, {20, 30, 600}}},
    {"touching equal values join", {{10, 20, 500}, {20, 30, 500}}, true, {{10, 30, 500}}},
    {"a gap keeps two ranges", {{10, 20, 500}, {30, 40, 500}}, true, {{10, 20, 500}, {30, 40, 500}}},
    {"a wider range fills both sides",
     {{10, 20, 500}, {5, 25, 600}},
     true,
     {{5, 10, 600}, {10, 20, 500}, {20, 25, 600}}},
    {"a wider equal range absorbs", {{10, 20, 500}, {5, 25, 500}}, true, {{5, 25, 500}}},
    {"the same range again adds nothing", {{10, 20, 500}, {10, 20, 500}}, false, {{10, 20, 500}}},
    {"a covered range adds nothing", {{10, 20, 500}, {12, 18, 600}}, false, {{10, 20, 500}}},
    {"an empty range adds nothing", {{10, 20, 500}, {7, 7, 600}}, false, {{10, 20, 500}}},
    {"touching the start with another value",
     {{10, 20, 500}, {5, 10, 600}},
     true,
     {{5, 10, 600}, {10, 20, 500}}},
    {"a range spanning several with gaps",
     {{10, 20, 1}, {30, 40, 2}, {0, 50, 3}},
     true,
     {{0, 10, 3}, {10, 20, 1}, {20, 30, 3}, {30, 40, 2}, {40, 50, 3}}},
    {"bridging two equal ranges", {{10, 20, 1}, {30, 40, 1}, {20, 30, 1}}, true, {{10, 40, 1}}},
    {"up to the largest key", {{0xFFFFFFF0u, 0xFFFFFFFFu, 1}, {0, 0xFFFFFFFFu, 2}}, true,
     {{0, 0xFFFFFFF0u, 2}, {0xFFFFFFF0u, 0xFFFFFFFFu, 1}}},
};

TEST(NonOverlappingRangedMap, InsertKeepsFirstValuesAndJoinsEqualNeighbours) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        NonOverlappingRangedMap<double> map;
        bool result = false;
        // Each insertion overwrites the result, so the last one is left for the check.
        for (const auto& i : c.inserts) result = map.Insert(KeyRange(i.start, i.end), i.value);
        EXPECT_EQ(result, c.last_result);
        EXPECT_EQ(Contents(map), c.stored);
        // No two stored ranges overlap and none is empty.
        UInt32 previous_end = 0;
        for (const auto& s : Contents(map)) {
            EXPECT_LT(s.start, s.end);
            // Equality is allowed because ranges with different values may touch, and because the
            // first may start at 0.
            EXPECT_LE(previous_end, s.start);
            previous_end = s.end;
        }
    }
}

TEST(NonOverlappingRangedMap, FindTreatsEndsAsExclusive) {
    NonOverlappingRangedMap<double> map;
    map.Insert(KeyRange(10, 20), 500);
    EXPECT_EQ(map.Find(9), nullptr);
    ASSERT_NE(map.Find(10), nullptr);
    EXPECT_EQ(map.Find(19)->second, 500);
    EXPECT_EQ(map.Find(20), nullptr);
    EXPECT_EQ(NonOverlappingRangedMap<double>().Find(0), nullptr);
}

TEST(NonOverlappingRangedMap, VerticalMetricsCompareAllThreeNumbers) {
    NonOverlappingRangedMap<VerticalMetrics> map;
    map.Insert(KeyRange(0, 5), {-1000, 500, 880});
    map.Insert(KeyRange(5, 9), {-1000, 500, 880});
    // Differs from its neighbour in the last number only. The first two join to 0 to 9 and this
    // one stays apart, hence two ranges.
    map.Insert(KeyRange(9, 12), {-1000, 500, 881});
    EXPECT_EQ(map.Ranges().size(), 2u);
    EXPECT_EQ(map.Find(11)->second.vy, 881);
}

TEST(NonOverlappingRangedMap, AReversedRangeIsRefused) {
    try {
        // The check sits in the constructor of KeyRange, so a reversed range never reaches a map.
        // Equal ends are allowed and make an empty range.
        KeyRange bad(5, 4);
        FAIL() << "a reversed range was made";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Range start must be less than or equal to end");
        EXPECT_STREQ(e.GetConditionalExpression(), "start <= end");
    }
    EXPECT_TRUE(KeyRange(5, 5).Empty());
}

}  // namespace
}  // namespace kzr
