// The pixel sinks: a caller's byte array placed anywhere in device space,
// and the growing page canvases of the bitmap output with their size cap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Stream/LayoutBitmapSink.h"
#include "Layout/Stream/PixArrayAlphaSink.h"
#include "Layout/Stream/PixArrayBGRASink.h"

namespace kzr::Layout {
namespace {

TEST(PixArrayAlphaSink, RegionIsTheIntersectionWithTheSinksOwnArea) {
    std::vector<UInt8> bytes(16 * 10, 0);
    // 10 x 10 pixels at (20, 30), rows 16 bytes apart.
    PixArrayAlphaSink sink(bytes.data(), 20, 30, 10, 10, 16);
    struct Case { PixelRect ask; PixelRect got; } cases[] = {
        {{0, 0, 100, 100}, {20, 30, 10, 10}},
        {{25, 35, 3, 2}, {25, 35, 3, 2}},
        {{15, 25, 10, 10}, {20, 30, 5, 5}},
        {{28, 38, 10, 10}, {28, 38, 2, 2}},
        {{0, 0, 20, 30}, {0, 0, 0, 0}},       // ends where the sink starts
        {{30, 30, 5, 5}, {0, 0, 0, 0}},       // starts where it ends
        {{2147483600, 30, 100, 5}, {0, 0, 0, 0}},  // far edge beyond int32
        {{-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647}, {0, 0, 0, 0}},
        {{25, 35, -3, 2}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const PixelRegion r = sink.GetRegion(c.ask);
        EXPECT_EQ(r.m_x, c.got.m_x);
        EXPECT_EQ(r.m_y, c.got.m_y);
        EXPECT_EQ(r.m_width, c.got.m_width);
        EXPECT_EQ(r.m_height, c.got.m_height) << c.ask.m_x << "," << c.ask.m_y;
        if (c.got.m_width == 0) {
            EXPECT_EQ(r.mp_data, nullptr);
            EXPECT_EQ(r.m_stride, 0);
        } else {
            EXPECT_EQ(r.m_stride, 16);
            EXPECT_EQ(r.mp_data, bytes.data() + (c.got.m_y - 30) * 16 + (c.got.m_x - 20));
        }
    }
}

TEST(PixArrayAlphaSink, RunsFramesAndCopiesAreClippedToTheArea) {
    std::vector<UInt8> bytes(8 * 8, 0);
    PixArrayAlphaSink sink(bytes.data(), 10, 10, 8, 8, 8);
    auto at = [&](Int32 x, Int32 y) { return bytes[size_t(y - 10) * 8 + (x - 10)]; };
    sink.FillRow({14, 11}, -3, 7);  // 11, 12, 13
    EXPECT_EQ(at(10, 11), 0);
    EXPECT_EQ(at(11, 11), 7);
    EXPECT_EQ(at(13, 11), 7);
    EXPECT_EQ(at(14, 11), 0);
    sink.FillColumn({17, 5}, 7, 9);  // rows 5 .. 11, inside only 10 and 11
    EXPECT_EQ(at(17, 10), 9);
    EXPECT_EQ(at(17, 11), 9);
    EXPECT_EQ(at(17, 12), 0);
    sink.Clear();
    // The frame's far row and column are x + w and y + h themselves.
    sink.FillFrame({11, 12}, 3, 2, 1);
    const char* expected[] = {"........", "........", ".1111...", ".1..1...", ".1111...", "........"};
    for (Int32 y = 0; y < 6; ++y)
        for (Int32 x = 0; x < 8; ++x)
            EXPECT_EQ(at(10 + x, 10 + y), expected[y][x] == '1' ? 1 : 0) << x << "," << y;
    sink.Clear();
    const UInt8 src[] = {1, 2, 3, 4, 5, 6};  // 3 x 2, packed
    sink.CopyRegion(PixelRegion{const_cast<UInt8*>(src), 3, 2, 0, 0, 0}, {8, 16});
    EXPECT_EQ(at(10, 16), 3);
    EXPECT_EQ(at(10, 17), 6);
    EXPECT_EQ(at(11, 16), 0);
}

TEST(PixArrayBGRASink, WholePixelsClippedToTheAreaOffTheOrigin) {
    // 6 x 5 pixels at (-3, 20) in rows of 8.
    std::vector<UInt32> pixels(8 * 5, 0);
    PixArrayBGRASink sink(pixels.data(), -3, 20, 6, 5, 8);
    const PixelRegion r = sink.GetRegion(PixelRect{0, 18, 10, 4});
    EXPECT_EQ((std::vector<Int32>{r.m_x, r.m_y, r.m_width, r.m_height, r.m_stride}),
              (std::vector<Int32>{0, 20, 3, 2, 32}));
    EXPECT_EQ(reinterpret_cast<UInt32*>(r.mp_data), &pixels[3]);
    EXPECT_TRUE(sink.GetRegion(PixelRect{3, 20, 5, 5}).Empty());
    sink.FillRow({1, 21}, -9, 0xFF112233u);  // -8 .. 0, before the position; inside -3 .. 0
    EXPECT_EQ(sink.At(-3, 21), 0xFF112233u);
    EXPECT_EQ(sink.At(0, 21), 0xFF112233u);
    EXPECT_EQ(sink.At(1, 21), 0u);
    EXPECT_EQ(sink.At(-4, 21, 7), 7u);
    sink.Clear();
    sink.FillFrame({-2, 21}, 2, 2, 1);
    const char* expected[] = {"......", ".111..", ".1.1..", ".111..", "......"};
    for (Int32 y = 0; y < 5; ++y)
        for (Int32 x = 0; x < 6; ++x)
            EXPECT_EQ(sink.At(x - 3, 20 + y), expected[y][x] == '1' ? 1u : 0u) << x << "," << y;
    sink.FillColumn({2, 30}, -20, 5);  // rows 11 .. 29: all five
    for (Int32 y = 20; y < 25; ++y) EXPECT_EQ(sink.At(2, y), 5u);
    sink.Clear();
    const UInt32 src[] = {1, 2, 3, 4, 5, 6};  // 3 x 2, packed
    sink.CopyRegion(PixelRegion{reinterpret_cast<UInt8*>(const_cast<UInt32*>(src)), 3, 2, 0, 0, 0}, {-5, 23});
    EXPECT_EQ(sink.At(-3, 23), 3u);
    EXPECT_EQ(sink.At(-3, 24), 6u);
    EXPECT_EQ(sink.At(-2, 23), 0u);
}

UInt32 CanvasPixel(const LayoutBitmapSink& canvas, Int32 page, Int32 x, Int32 y) {
    const PixelRegion v = canvas.CanvasView(page);
    const UInt8* p = v.mp_data + Int64(y - v.m_y) * v.m_stride + Int64(x - v.m_x) * 4;
    return UInt32(p[0]) | UInt32(p[1]) << 8 | UInt32(p[2]) << 16 | UInt32(p[3]) << 24;
}

TEST(LayoutBitmapSink, CanvasGrowsToCoverAndKeepsOldPixelsInPlace) {
    LayoutBitmapSink canvas;
    canvas.SelectPage(1);
    EXPECT_EQ(canvas.PageCount(), 2);
    EXPECT_EQ(canvas.CanvasArea(1).m_x, -1);
    canvas.FillRow({10, 10}, 2, 0xFF112233u);
    EXPECT_EQ(canvas.CanvasArea(1).m_x, 10);
    EXPECT_EQ(canvas.CanvasArea(1).m_width, 2);
    canvas.FillColumn({4, 20}, -3, 0x80000000u);  // rows 17 .. 19
    const PixelRect area = canvas.CanvasArea(1);
    EXPECT_EQ(area.m_x, 4);
    EXPECT_EQ(area.m_y, 10);
    EXPECT_EQ(area.m_width, 8);
    EXPECT_EQ(area.m_height, 10);
    EXPECT_EQ(CanvasPixel(canvas, 1, 10, 10), 0xFF112233u);
    EXPECT_EQ(CanvasPixel(canvas, 1, 11, 10), 0xFF112233u);
    EXPECT_EQ(CanvasPixel(canvas, 1, 4, 17), 0x80000000u);
    EXPECT_EQ(CanvasPixel(canvas, 1, 5, 10), 0u);  // new pixels: transparent black
    // Page 0 was never drawn on.
    EXPECT_EQ(canvas.CanvasView(0).mp_data, nullptr);
    canvas.Clear();
    EXPECT_EQ(canvas.PageCount(), 0);
}

// A canvas without a size limit may start left of or above 0: growing it
// later keeps the first pixels where they were drawn.
TEST(LayoutBitmapSink, CanvasStartingAtNegativeCoordinatesGrowsInPlace) {
    struct Case {
        const char* name;
        PixelPoint first;
        PixelPoint second;
    } const cases[] = {
        {"left of 0", {-5, 3}, {10, 8}},
        {"above 0", {2, -4}, {12, 6}},
        {"left and above, then further left", {-3, -3}, {-9, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutBitmapSink canvas;
        canvas.FillRow(c.first, 2, 0xFF112233u);
        EXPECT_EQ(canvas.CanvasArea(0).m_x, c.first.m_x);
        EXPECT_EQ(canvas.CanvasArea(0).m_y, c.first.m_y);
        canvas.FillRow(c.second, 1, 0xFF445566u);
        const PixelRect area = canvas.CanvasArea(0);
        EXPECT_EQ(area.m_x, std::min(c.first.m_x, c.second.m_x));
        EXPECT_EQ(area.m_y, std::min(c.first.m_y, c.second.m_y));
        EXPECT_EQ(CanvasPixel(canvas, 0, c.first.m_x, c.first.m_y), 0xFF112233u);
        EXPECT_EQ(CanvasPixel(canvas, 0, c.first.m_x + 1, c.first.m_y), 0xFF112233u);
        EXPECT_EQ(CanvasPixel(canvas, 0, c.second.m_x, c.second.m_y), 0xFF445566u);
    }
}

TEST(LayoutBitmapSink, SizeLimitClampsAndFrameEdgesOutsideAreDropped) {
    LayoutBitmapSink canvas;
    canvas.SelectPage(0);
    canvas.SetPageSize(10, 6);
    const PixelRegion r = canvas.GetRegion({-5, -5, 100, 100});
    EXPECT_EQ(r.m_x, 0);
    EXPECT_EQ(r.m_y, 0);
    EXPECT_EQ(r.m_width, 10);
    EXPECT_EQ(r.m_height, 6);
    EXPECT_EQ(r.m_stride, 40);
    LayoutBitmapSink frame;
    frame.FillFrame({2, 3}, 4, 2, 0xFFFFFFFFu);
    const PixelRect area = frame.CanvasArea(0);
    EXPECT_EQ(area.m_x, 2);
    EXPECT_EQ(area.m_width, 4);   // the box x .. x + w - 1
    EXPECT_EQ(area.m_height, 2);  // and y .. y + h - 1
    EXPECT_EQ(CanvasPixel(frame, 0, 2, 3), 0xFFFFFFFFu);
    EXPECT_EQ(CanvasPixel(frame, 0, 5, 3), 0xFFFFFFFFu);
    EXPECT_EQ(CanvasPixel(frame, 0, 2, 4), 0xFFFFFFFFu);
    EXPECT_EQ(CanvasPixel(frame, 0, 3, 4), 0u);
}

// width x 4 x height is checked in 64 bits against the cap before anything
// is allocated; the canvas keeps what it had.
TEST(LayoutBitmapSink, OversizedCanvasIsRefusedAndTheOldOneKept) {
    struct Case { PixelRect rect; } cases[] = {
        {{0, 0, 65536, 65536}},                  // 16 GiB; 0 in 32-bit arithmetic
        {{0, 0, 2147483647, 1}},                 // one row wider than the cap
        {{-2147483647 - 1, 0, 1, 1}},            // union spans 2^31 columns with the old pixel
        {{0, 0, 16384, 16385}},                  // just above the cap
    };
    for (const auto& c : cases) {
        LayoutBitmapSink canvas;
        canvas.FillRow({0, 0}, 1, 0xFF0000FFu);
        EXPECT_THROW(canvas.EnsureCovers(c.rect), StorageCapacityException) << c.rect.m_width;
        const PixelRect area = canvas.CanvasArea(0);
        EXPECT_EQ(area.m_width, 1);
        EXPECT_EQ(area.m_height, 1);
        EXPECT_EQ(CanvasPixel(canvas, 0, 0, 0), 0xFF0000FFu);
    }
    static_assert(16384ull * 16384 * 4 == Limits::kMaxBitmapCanvasBytes, "the last case sits just above the cap");
}

}  // namespace
}  // namespace kzr::Layout
