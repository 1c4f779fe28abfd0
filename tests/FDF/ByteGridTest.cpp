// The byte grid: contents kept at an offset through a resize, the sizes that
// leave it alone or empty, and failures that leave it as it was.
#include "FDF/ByteGrid.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/AllocSpy.h"
#include "Common/Exception.h"

namespace kzr::FDF {
namespace {

// GridRows of the grid, one text per row, a cell as its byte value in base 36
// (0 is '.').
std::vector<std::string> GridRows(const ByteGrid& g) {
    std::vector<std::string> rows;
    for (Int32 y = 0; y < g.GetHeight(); ++y) {
        std::string row;
        for (Int32 x = 0; x < g.GetWidth(); ++x) {
            const int v = g.Row(y)[x];
            row += v == 0 ? '.' : "0123456789abcdefghijklmnopqrstuvwxyz"[v % 36];
        }
        rows.push_back(row);
    }
    return rows;
}

// A 4 x 2 grid holding 1..8 row by row.
void FillGrid4x2(ByteGrid& g) {
    g.Resize(4, 2, 0, 0);
    for (Int32 i = 0; i < 8; ++i) g.GetData()[i] = static_cast<unsigned char>(i + 1);
}

struct GridResizeCase {
    const char* what;
    Int32 w, h, dx, dy;
    std::vector<std::string> rows;
};

class ByteGridResize : public ::testing::TestWithParam<GridResizeCase> {};

TEST_P(ByteGridResize, KeepsTheOverlapAtTheOffset) {
    const GridResizeCase& c = GetParam();
    ByteGrid g;
    FillGrid4x2(g);
    g.Resize(c.w, c.h, c.dx, c.dy);
    EXPECT_EQ(g.GetWidth(), c.w);
    EXPECT_EQ(g.GetHeight(), c.h);
    EXPECT_EQ(g.GetByteCount(), UInt32(c.w * c.h));
    EXPECT_EQ(GridRows(g), c.rows);
}

const GridResizeCase kResizeCases[] = {
    {"grown down and right", 6, 3, 1, 1, {"......", ".1234.", ".5678."}},
    {"left columns dropped", 5, 2, -2, 0, {"34...", "78..."}},
    {"top row dropped, narrower", 3, 2, 0, -1, {"567", "..."}},
    {"moved past the right edge", 5, 3, 5, 0, {".....", ".....", "....."}},
    {"moved above the top", 4, 4, 0, -2, {"....", "....", "....", "...."}},
    {"offsets at the Int32 limits", 5, 2, INT32_MIN, INT32_MAX, {".....", "....."}},
    {"same size, offset ignored", 4, 2, 3, 1, {"1234", "5678"}},
    {"shrunk to nothing", 0, 0, 0, 0, {}},
    {"zero height", 7, 0, 0, 0, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ByteGridResize, ::testing::ValuesIn(kResizeCases));

TEST(ByteGridTest, EmptyGridGrowsToZeros) {
    ByteGrid g;
    EXPECT_EQ(g.GetData(), nullptr);
    g.Resize(3, 2, 1, 1);
    EXPECT_EQ(GridRows(g), (std::vector<std::string>{"...", "..."}));
    g.Resize(0, 0, 0, 0);
    EXPECT_EQ(g.GetByteCount(), 0u);
    EXPECT_EQ(g.GetData(), nullptr);
}

TEST(ByteGridTest, FailuresLeaveTheGridAsItWas) {
    ByteGrid g;
    FillGrid4x2(g);
    const std::vector<std::string> before = GridRows(g);

    // 0x10000 x 0x10000 bytes passes the largest block.
    try {
        g.Resize(0x10000, 0x10000, 0, 0);
        ADD_FAILURE() << "no capacity report";
    } catch (const StorageCapacityException& e) {
        EXPECT_STREQ(e.GetConditionalExpression(), "HaveEnoughBytes(new_cap, tItemMover::kItemBytes)");
    }
    EXPECT_EQ(GridRows(g), before);

    // A negative size is refused rather than read as a huge unsigned count.
    EXPECT_THROW(g.Resize(-1, 4, 0, 0), Common::Exception);
    EXPECT_EQ(GridRows(g), before);

    {
        testing::ScopedAllocSpy spy;
        spy.FailFromNow();
        try {
            g.Resize(8, 8, 1, 1);
            ADD_FAILURE() << "no allocation report";
        } catch (const Common::BadAllocException& e) {
            EXPECT_STREQ(e.GetConditionalExpression(), "allocated_array == 0");
        }
    }
    EXPECT_EQ(GridRows(g), before);
    EXPECT_EQ(g.GetByteCount(), 8u);
}

TEST(ByteGridTest, SmallGridsTakeOneFirstBlock) {
    testing::ScopedAllocSpy spy;
    ByteGrid g;
    g.Resize(5, 5, 0, 0);
    EXPECT_EQ(spy.Calls(), 1);
    // 128 usable bytes plus the alignment slack of the block.
    EXPECT_GE(spy.LastBytes(), 128u);
    EXPECT_LT(spy.LastBytes(), 128u + 32u);
}

}  // namespace
}  // namespace kzr::FDF
