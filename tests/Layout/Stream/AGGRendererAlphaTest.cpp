// The raster back end: coverage blended into 8-bit sinks, fill rules, the
// stroke pass, and sinks whose area does not start at the origin.
#include "Layout/Stream/AGGRendererAlpha.h"

#include <gtest/gtest.h>

#include <vector>

#include "Layout/Stream/PixArrayAlphaSink.h"
#include "Layout/Stream/RasterPath.h"

namespace kzr::Layout {
namespace {

// A closed axis-aligned rectangle.
void RasterRect(RasterPath& path, double x0, double y0, double x1, double y1) {
    path.MoveTo(x0, y0);
    path.LineTo(x1, y0);
    path.LineTo(x1, y1);
    path.LineTo(x0, y1);
    path.Close();
}

struct RasterPlane {
    RasterPlane(Int32 x, Int32 y, Int32 w, Int32 h) : pixels(size_t(w) * h, 0), sink(pixels.data(), x, y, w, h, w), x0(x), y0(y), width(w) {}
    // By device coordinates.
    UInt8 At(Int32 x, Int32 y) const { return pixels[size_t(y - y0) * width + (x - x0)]; }
    std::vector<UInt8> pixels;
    PixArrayAlphaSink sink;
    Int32 x0, y0, width;
};

void RasterFill(RasterPath& path, RasterPlane& plane, UInt32 color, bool even_odd = false) {
    AGGRendererAlpha renderer(&path);
    renderer.SetSink(&plane.sink);
    renderer.SetFillColor(color);
    renderer.SetEvenOdd(even_odd);
    renderer.FillPath();
}

TEST(AGGRendererAlphaBlend, RoundedProductAndSourceOver) {
    struct Case { UInt32 p, q, product; } cases[] = {
        {255, 255, 255}, {128, 255, 128}, {127, 128, 64}, {0, 200, 0}, {1, 1, 0}, {255, 1, 1}, {200, 100, 78},
    };
    for (const auto& c : cases) EXPECT_EQ(AGGRendererAlpha::Mul255(c.p, c.q), c.product) << c.p << " x " << c.q;

    // Half a pixel column at full alpha: 128; the same pass again: 192; an
    // opaque pixel stays opaque.
    RasterPlane plane(0, 0, 4, 1);
    plane.pixels[2] = 255;
    RasterPath path;
    RasterRect(path, 0, 0, 0.5, 1);
    RasterRect(path, 2, 0, 2.5, 1);
    RasterFill(path, plane, 0xFF000000);
    EXPECT_EQ(plane.At(0, 0), 128);
    EXPECT_EQ(plane.At(2, 0), 255);
    RasterFill(path, plane, 0xFF000000);
    EXPECT_EQ(plane.At(0, 0), 192);
    EXPECT_EQ(plane.At(1, 0), 0);
    EXPECT_EQ(plane.At(2, 0), 255);
}

TEST(AGGRendererAlphaBlend, AlphaByteWeightsCoverageAndZeroDrawsNothing) {
    for (const auto& [color, expected] : std::vector<std::pair<UInt32, UInt8>>{
             {0xFF000000u, 255}, {0x80FFFFFFu, 128}, {0x00FFFFFFu, 0}, {0x00000000u, 0}}) {
        RasterPlane plane(0, 0, 3, 3);
        RasterPath path;
        RasterRect(path, 0, 0, 3, 3);
        RasterFill(path, plane, color);
        for (UInt8 p : plane.pixels) ASSERT_EQ(p, expected) << std::hex << color;
    }
}

TEST(AGGRendererAlphaBlend, PartialRightColumnAndBottomRowKeepTheirCoverage) {
    RasterPlane plane(0, 0, 4, 4);
    RasterPath path;
    RasterRect(path, 0, 0, 2.25, 2.75);
    RasterFill(path, plane, 0xFF000000);
    EXPECT_EQ(plane.At(1, 1), 255);
    EXPECT_EQ(plane.At(2, 0), 64);   // a quarter of the column
    EXPECT_EQ(plane.At(0, 2), 192);  // three quarters of the row
    EXPECT_EQ(plane.At(3, 0), 0);
    EXPECT_EQ(plane.At(0, 3), 0);
}

TEST(AGGRendererAlphaRules, EvenOddEmptiesDoubleCoverWhileStrokesStaySolid) {
    // Two squares wound the same way, overlapping in [4, 6) x [4, 6).
    auto squares = [](RasterPath& path) {
        RasterRect(path, 0, 0, 6, 6);
        RasterRect(path, 4, 4, 10, 10);
    };
    for (bool even_odd : {false, true}) {
        RasterPlane plane(0, 0, 10, 10);
        RasterPath path;
        squares(path);
        RasterFill(path, plane, 0xFF000000, even_odd);
        EXPECT_EQ(plane.At(5, 5), even_odd ? 0 : 255);
        EXPECT_EQ(plane.At(1, 1), 255);
        EXPECT_EQ(plane.At(8, 8), 255);
    }
    // A wide stroke of a zigzag overlaps itself at the turn; under the
    // even-odd setting the stroke pass is still non-zero.
    RasterPlane plane(0, 0, 20, 20);
    RasterPath path;
    path.MoveTo(2, 10);
    path.LineTo(18, 10);
    path.LineTo(2, 11);
    AGGRendererAlpha renderer(&path);
    renderer.SetSink(&plane.sink);
    renderer.SetEvenOdd(true);
    renderer.SetStrokeColor(0xFF000000);
    renderer.SetStrokeWidth(6);
    renderer.StrokePath();
    EXPECT_EQ(plane.At(8, 10), 255);
    EXPECT_TRUE(renderer.EvenOdd());
}

TEST(AGGRendererAlphaRules, OnlyMovesDrawNothing) {
    RasterPlane plane(0, 0, 8, 8);
    RasterPath path;
    path.MoveTo(1, 1);
    path.LineTo(1, 1);  // a degenerate line between moves
    path.MoveTo(3, 3);
    path.MoveTo(5, 5);
    RasterFill(path, plane, 0xFF000000);
    for (UInt8 p : plane.pixels) ASSERT_EQ(p, 0);
}

// A sink placed anywhere: every pixel of the shape lands at its own device
// position and nothing outside the shape is touched.
TEST(AGGRendererAlphaSinks, SinkOffTheOriginGetsTheTrueIntersection) {
    struct Case { Int32 x, y, w, h; } cases[] = {
        {0, 0, 20, 20},   // at the origin
        {10, 10, 20, 20}, // the shape starts left of and above the sink
        {-5, -5, 12, 12}, // the sink reaches into negative coordinates
        {7, 3, 4, 30},    // a narrow strip through the middle
        {14, 14, 5, 5},   // only the shape's last row and column
    };
    for (const auto& c : cases) {
        RasterPlane plane(c.x, c.y, c.w, c.h);
        RasterPath path;
        RasterRect(path, 5, 5, 15, 15);
        RasterFill(path, plane, 0xFF000000);
        for (Int32 y = c.y; y < c.y + c.h; ++y)
            for (Int32 x = c.x; x < c.x + c.w; ++x) {
                const bool inside = x >= 5 && x < 15 && y >= 5 && y < 15;
                ASSERT_EQ(plane.At(x, y), inside ? 255 : 0)
                    << "sink at " << c.x << "," << c.y << " pixel " << x << "," << y;
            }
    }
}

TEST(AGGRendererAlphaSinks, ShapeOutsideTheSinkWritesNothing) {
    RasterPlane plane(100, 100, 4, 4);
    RasterPath path;
    RasterRect(path, 0, 0, 50, 50);
    RasterRect(path, 104, 0, 200, 300);
    RasterFill(path, plane, 0xFF000000);
    for (UInt8 p : plane.pixels) ASSERT_EQ(p, 0);
}

}  // namespace
}  // namespace kzr::Layout
