#include "Layout/Tables/TableRangeStyles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Style/Border.h"

namespace kzr::Layout {
namespace {

struct Range {
    UInt32 left, top, width, height;
};

// The styles covering (x, y), newest first, found without the index.
std::vector<Int32> BruteForce(const TableRangeStyleSet& list, UInt32 x, UInt32 y) {
    std::vector<Int32> found;
    for (UInt32 i = list.Size(); i-- > 0;) {
        if (list.At(i).Contains(x, y)) found.push_back(list.At(i).m_sequence);
    }
    return found;
}

std::vector<Int32> Indexed(const TableRangeStyleSet& list, UInt32 x, UInt32 y) {
    const std::vector<const TableRangeStyle*> styles = list.Find(x, y);
    std::vector<Int32> found;
    for (const TableRangeStyle* style : styles) found.push_back(style->m_sequence);
    return found;
}

// A fixed pseudo-random sequence, so that failures reproduce.
struct Lcg {
    UInt32 state;
    UInt32 Next(UInt32 bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    }
};

TEST(TableRangeStyleIndex, AgreesWithAScanOverEveryPosition) {
    // Wide, tall, square, empty and repeated rectangles, enough of them to
    // split the tree several levels deep, with lookups between additions.
    TableRangeStyleSet list;
    Lcg rng{7};
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 25; ++i) {
            const UInt32 left = rng.Next(24), top = rng.Next(24);
            UInt32 width = rng.Next(9), height = rng.Next(9);
            if (i % 7 == 0) width = 1;   // columns
            if (i % 5 == 0) height = 1;  // rows
            list.Add(left, top, width, height);
        }
        list.Add(3, 3, 2, 2);
        list.Add(3, 3, 2, 2);
        for (UInt32 y = 0; y < 34; ++y) {
            for (UInt32 x = 0; x < 34; ++x) {
                ASSERT_EQ(Indexed(list, x, y), BruteForce(list, x, y)) << "round " << round << " at " << x << "," << y;
            }
        }
    }
    EXPECT_GT(list.IndexNodeCount(), 7u);
}

TEST(TableRangeStyleIndex, LookupVisitsOnlyTheNodesAroundThePosition) {
    TableRangeStyleSet list;
    for (UInt32 y = 0; y < 64; ++y) {
        for (UInt32 x = 0; x < 64; ++x) list.Add(x, y, 1, 1);
    }
    EXPECT_EQ(Indexed(list, 17, 40), std::vector<Int32>{40 * 64 + 17});
    EXPECT_LT(list.LastVisitedNodes(), 80u);
    EXPECT_GT(list.IndexNodeCount(), 1000u);
}

TEST(TableRangeStyleIndex, RectanglesAtTheEndOfTheUInt32Range) {
    // Right and bottom edges past 2^31 and up to 2^32: a 32-bit sum would
    // wrap and lose these styles.
    TableRangeStyleSet list;
    const std::vector<Range> ranges = {
        {0xFFFFFFF0u, 0, 0x10, 4}, {0x7FFFFFF0u, 0x7FFFFFF0u, 0x20, 0x20}, {0, 0xFFFFFFFEu, 8, 2},
        {0, 0, 0xFFFFFFFFu, 1},    {5, 5, 0, 3},                           {1, 1, 2, 2},
    };
    for (const Range& r : ranges) list.Add(r.left, r.top, r.width, r.height);
    for (int i = 0; i < 6; ++i) list.Add(i, 2, 1, 1);  // enough items to split
    const std::vector<std::pair<UInt32, UInt32>> probes = {
        {0xFFFFFFF5u, 1}, {0xFFFFFFFFu, 3}, {0x80000005u, 0x80000005u}, {3, 0xFFFFFFFFu},
        {0xFFFFFFFEu, 0}, {5, 6},           {2, 2},                     {0x7FFFFFEFu, 0x7FFFFFF0u},
    };
    for (const auto& [x, y] : probes) EXPECT_EQ(Indexed(list, x, y), BruteForce(list, x, y)) << x << "," << y;
    EXPECT_EQ(Indexed(list, 0xFFFFFFF5u, 1), std::vector<Int32>{0});
    EXPECT_EQ(Indexed(list, 0xFFFFFFFEu, 0), (std::vector<Int32>{3, 0}));
}

TEST(TableRangeStyleIndex, CopiesAndLimits) {
    TableRangeStyleSet list;
    list.Add(0, 0, 2, 2).m_style.SetCellSpacing(3.0);
    EXPECT_EQ(Indexed(list, 1, 1), std::vector<Int32>{0});
    TableRangeStyleSet copy(list);
    copy.Add(1, 1, 1, 1);
    EXPECT_EQ(Indexed(copy, 1, 1), (std::vector<Int32>{1, 0}));
    EXPECT_EQ(Indexed(list, 1, 1), std::vector<Int32>{0});
    EXPECT_EQ(copy.At(0).m_style.GetCellSpacing(), 3.0);
    EXPECT_EQ(copy.Get(2), nullptr);
    list.Clear();
    EXPECT_TRUE(Indexed(list, 1, 1).empty());

    for (UInt32 i = 0; i < Limits::kMaxRangeStyles; ++i) list.Add(i, 0, 1, 1);
    EXPECT_THROW(list.Add(0, 0, 1, 1), StorageCapacityException);
    EXPECT_EQ(list.Size(), Limits::kMaxRangeStyles);
}

SimpleBorder MakeBorder(Int32 width, Int32 style, UInt32 color) {
    SimpleBorder border;
    border.SetThickness(width).SetStyle(style).SetColor(color);
    return border;
}

struct PriorityCase {
    const char* what;
    SimpleBorder a, b;
    int priority;
};

TEST(TableBorderPriority, WeightThenDarkness) {
    const PriorityCase cases[] = {
        {"double 40 (120) under triple 20 (200)", MakeBorder(40, 1, 0xFF000000), MakeBorder(20, 2, 0xFF000000), 1},
        {"same weight: black over red", MakeBorder(20, 0, 0xFF000000), MakeBorder(20, 0, 0xFFFF0000), 0},
        {"same weight: red under black", MakeBorder(20, 0, 0xFFFF0000), MakeBorder(20, 0, 0xFF000000), 1},
        {"same brightness sum: less green wins", MakeBorder(10, 0, 0xFF000002), MakeBorder(10, 0, 0xFF000100), 0},
        {"only red differs then green", MakeBorder(10, 0, 0xFF020000), MakeBorder(10, 0, 0xFF000001), 1},
        {"alpha does not count", MakeBorder(10, 0, 0x00112233), MakeBorder(10, 0, 0xFF112233), 2},
        {"weight 0 counts as 1", MakeBorder(0, 0, 0xFF000000), MakeBorder(1, 0, 0xFF000000), 2},
        {"unknown style weighs 1", MakeBorder(7, 40, 0xFF000000), MakeBorder(7, 0, 0xFF000000), 2},
        {"thin-thick-thin-medium 16 per unit", MakeBorder(2, 15, 0xFF000000), MakeBorder(31, 0, 0xFF000000), 0},
    };
    for (const PriorityCase& c : cases) EXPECT_EQ(BorderPriority(c.a, c.b), c.priority) << c.what;
}

TEST(TableBorderPriority, SortOrderIsWeakestFirst) {
    std::vector<SimpleBorder> borders;
    borders.push_back(MakeBorder(40, 2, 0xFF000000));  // heaviest
    borders.push_back(MakeBorder(20, 0, 0xFFFF0000));  // red, lighter than the black of equal weight
    borders.push_back(MakeBorder(20, 0, 0xFF000000));
    borders.push_back(MakeBorder(0, 0, 0xFF000000));   // ties with the next on weight and colour
    borders.push_back(MakeBorder(1, 0, 0xFF000000));
    borders.push_back(MakeBorder(1, 0, 0x00000000));   // same weight and darkness: by whole colour
    std::stable_sort(borders.begin(), borders.end(),
                     [](const SimpleBorder& a, const SimpleBorder& b) { return BorderLess(a, b); });
    const std::vector<std::pair<Int32, UInt32>> expected = {
        {0, 0xFF000000}, {1, 0x00000000}, {1, 0xFF000000}, {20, 0xFFFF0000}, {20, 0xFF000000}, {40, 0xFF000000}};
    ASSERT_EQ(borders.size(), expected.size());
    for (std::size_t i = 0; i < borders.size(); ++i) {
        EXPECT_EQ(borders[i].GetThickness(), expected[i].first) << i;
        EXPECT_EQ(borders[i].GetColor(), expected[i].second) << i;
    }
    EXPECT_FALSE(BorderLess(borders[0], borders[0]));
}

}  // namespace
}  // namespace kzr::Layout
