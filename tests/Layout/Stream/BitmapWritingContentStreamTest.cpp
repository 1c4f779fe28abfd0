// The bitmap output handler: element operations to coverage at a chosen
// resolution (at 72 dpi one pixel is 40 layout units), when the pending path
// is rendered, the pen's way through moves and closes, and pages.
#include "Layout/Stream/BitmapWritingContentStream.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Layout/Stream/PixArrayAlphaSink.h"

namespace kzr::Layout {
namespace {

struct BitmapPlane {
    explicit BitmapPlane(Int32 w, Int32 h) : pixels(size_t(w) * h, 0), sink(pixels.data(), 0, 0, w, h, w), width(w), height(h) {}
    UInt8 At(Int32 x, Int32 y) const { return pixels[size_t(y) * width + x]; }
    // Rows of '#' (255), '.' (0) and '+' (anything between).
    std::string Picture() const {
        std::string s;
        for (Int32 y = 0; y < height; ++y) {
            for (Int32 x = 0; x < width; ++x) s += At(x, y) == 255 ? '#' : At(x, y) == 0 ? '.' : '+';
            s += '\n';
        }
        return s;
    }
    std::vector<UInt8> pixels;
    PixArrayAlphaSink sink;
    Int32 width, height;
};

void BitmapSquare(iContentHandler& out, Int32 size) {
    out.MoveTo(0, 0);
    out.LineTo(size, 0);
    out.LineTo(0, size);
    out.LineTo(-size, 0);
    out.ClosePath();
}

TEST(BitmapWritingContentStream, FilledSquareCoversItsPixelsWeightedByAlpha) {
    for (const auto& [color, value] : std::vector<std::pair<UInt32, UInt8>>{{0xFF000000u, 255}, {0x80000000u, 128}}) {
        BitmapPlane plane(14, 14);
        BitmapWritingContentStream out(&plane.sink, nullptr, 72);
        out.SetFillColor(color);
        BitmapSquare(out, 400);
        out.EndPage();
        for (Int32 y = 0; y < 14; ++y)
            for (Int32 x = 0; x < 14; ++x) ASSERT_EQ(plane.At(x, y), x < 10 && y < 10 ? value : 0) << x << "," << y;
    }
}

TEST(BitmapWritingContentStream, StrokePassFollowsLineWidthAndColours) {
    struct Case {
        const char* name;
        UInt32 fill, stroke;
        Int32 width;
        bool inside, edge;
    } cases[] = {
        {"fill and stroke", 0xFF000000u, 0xFF000000u, 40, true, true},
        {"transparent fill, outline only", 0x00FFFFFFu, 0xFF000000u, 40, false, true},
        {"line width 0 never strokes", 0x00000000u, 0xFF000000u, 0, false, false},
        {"stroke colour alpha 0", 0x00000000u, 0x00FF0000u, 40, false, false},
    };
    for (const auto& c : cases) {
        BitmapPlane plane(20, 20);
        BitmapWritingContentStream out(&plane.sink, nullptr, 72);
        out.SetFillColor(c.fill);
        out.SetStrokeColor(c.stroke);
        out.SetLineWidth(c.width);
        out.MoveTo(200, 200);
        BitmapSquare(out, 400);  // pixels 5 .. 14
        out.EndPage();
        EXPECT_EQ(plane.At(10, 10) == 255, c.inside) << c.name;
        // The 1-pixel line is centred on the edge at x = 5: half on each side.
        EXPECT_EQ(plane.At(4, 10), c.edge ? 128 : 0) << c.name << "\n" << plane.Picture();
        EXPECT_EQ(plane.At(5, 10), c.inside ? 255 : c.edge ? 128 : 0) << c.name;
        EXPECT_EQ(plane.At(2, 2), 0) << c.name;
    }
}

TEST(BitmapWritingContentStream, ConsecutiveMovesLeaveOneAndCloseReturnsThePenToTheFirstSegment) {
    {
        // Two moves: one at (15, 0) pixels... in units (600, 0) after (400 + 200).
        BitmapPlane plane(20, 4);
        BitmapWritingContentStream out(&plane.sink, nullptr, 72);
        out.SetStrokeColor(0xFF000000u);
        out.SetLineWidth(40);
        out.MoveTo(400, 0);
        out.MoveTo(200, 0);
        out.LineTo(0, 160);
        out.EndPage();
        // A vertical line at x = 15 px: pixels 14 and 15 half covered.
        EXPECT_EQ(plane.At(14, 1), 128) << plane.Picture();
        EXPECT_EQ(plane.At(15, 1), 128);
        EXPECT_EQ(plane.At(9, 1), 0);  // no line from the first move
        EXPECT_EQ(plane.At(10, 1), 0);
    }
    {
        // P = (0, 0): a line to (400, 0); Q = (0, 400) + triangle, closed back
        // to Q. The pen then returns to P, so the last square starts there.
        BitmapPlane plane(24, 24);
        BitmapWritingContentStream out(&plane.sink, nullptr, 72);
        out.SetFillColor(0xFF000000u);
        out.LineTo(400, 0);
        out.MoveTo(-400, 400);
        out.LineTo(400, 0);
        out.LineTo(0, 400);
        out.ClosePath();
        out.MoveTo(800, 0);  // from P: (800, 0)
        out.LineTo(80, 0);
        out.LineTo(0, 80);
        out.LineTo(-80, 0);
        out.ClosePath();
        out.EndPage();
        EXPECT_EQ(plane.At(20, 0), 255) << plane.Picture();
        EXPECT_EQ(plane.At(20, 10), 0);  // where a pen left at Q would have put it
        EXPECT_EQ(plane.At(9, 15), 255);  // the triangle, closed to Q
        EXPECT_EQ(plane.At(1, 18), 0);
    }
}

// Whether an operation renders the pending path is seen by destroying the
// handler right after it: what was not rendered is lost.
TEST(BitmapWritingContentStream, WhichOperationsRenderThePendingPath) {
    struct Case {
        const char* name;
        std::function<void(BitmapWritingContentStream&)> op;
        bool renders;
    } cases[] = {
        {"nothing (destruction)", [](BitmapWritingContentStream&) {}, false},
        {"same fill colour", [](BitmapWritingContentStream& o) { o.SetFillColor(0xFF000000u); }, false},
        {"same stroke colour", [](BitmapWritingContentStream& o) { o.SetStrokeColor(0xFF000000u); }, false},
        {"same fill rule", [](BitmapWritingContentStream& o) { o.SetFillRule(1); }, false},
        {"same line width", [](BitmapWritingContentStream& o) { o.SetLineWidth(0); }, true},
        {"other fill colour", [](BitmapWritingContentStream& o) { o.SetFillColor(0xFF0000FFu); }, true},
        {"even-odd rule", [](BitmapWritingContentStream& o) { o.SetFillRule(2); }, true},
        {"dash", [](BitmapWritingContentStream& o) { o.SetDash(nullptr, 0); }, true},
        {"image", [](BitmapWritingContentStream& o) { o.OnImage(ImageDescription{}); }, true},
        {"glyphs", [](BitmapWritingContentStream& o) { o.AddGlyphs(PositionedGlyphSpan{}); }, true},
        {"end page", [](BitmapWritingContentStream& o) { o.EndPage(); }, true},
        {"clip rect", [](BitmapWritingContentStream& o) { o.SetClipRect(nullptr); }, true},
        {"text state", [](BitmapWritingContentStream& o) { o.SetTextState(TextState{}); }, false},
        {"engine flush marker", [](BitmapWritingContentStream& o) { static_cast<iContentHandler&>(o).Flush(); }, false},
        {"bounding box", [](BitmapWritingContentStream& o) { o.OnBoundingBox(0, 0, 1, 1, 1); }, false},
    };
    for (const auto& c : cases) {
        BitmapPlane plane(12, 12);
        {
            BitmapWritingContentStream out(&plane.sink, nullptr, 72);
            out.SetFillColor(0xFF000000u);
            out.SetStrokeColor(0xFF000000u);
            BitmapSquare(out, 400);
            c.op(out);
        }
        EXPECT_EQ(plane.At(5, 5), c.renders ? 255 : 0) << c.name;
    }
}

TEST(BitmapWritingContentStream, UndrawnOperationsLeaveTheSinkUnchanged) {
    BitmapPlane plane(12, 12);
    BitmapWritingContentStream out(&plane.sink, nullptr, 72);
    out.SetFillColor(0xFF000000u);
    out.SetStrokeColor(0xFF000000u);
    out.SetLineWidth(40);
    out.OnImage(ImageDescription{});
    out.SetFillGradient(GradientFill{});
    out.SetStrokeGradient(GradientFill{});
    const Int32 dash[] = {40, 40};
    out.SetDash(dash, 2);
    out.ArcTo(ArcSegment{});
    out.EndPage();
    for (UInt8 p : plane.pixels) ASSERT_EQ(p, 0);
}

TEST(BitmapWritingContentStream, BeginPageFillsThePageAreaOfTheSink) {
    struct Case { double dpi; Int32 w, h; } cases[] = {{72, 612, 792}, {96, 816, 1056}, {150.4, 1275, 1650}};
    for (const auto& c : cases) {
        BitmapPlane plane(c.w + 3, c.h + 3);
        BitmapWritingContentStream out(&plane.sink, nullptr, c.dpi);
        out.BeginPage(24480, 31680);
        EXPECT_EQ(out.PageCount(), 1);
        EXPECT_EQ(plane.At(c.w - 1, c.h - 1), 255) << c.dpi;
        EXPECT_EQ(plane.At(c.w, c.h - 1), 0) << c.dpi;
        EXPECT_EQ(plane.At(c.w - 1, c.h), 0) << c.dpi;
    }
}

TEST(BitmapWritingContentStream, CurvesAndClipRectangle) {
    // A quarter disc of radius 10 px from a cubic; area pi * 100 / 4.
    BitmapPlane plane(12, 12);
    const PixelRect clip{0, 0, 5, 12};
    BitmapWritingContentStream out(&plane.sink, nullptr, 72);
    out.SetFillColor(0xFF000000u);
    out.LineTo(400, 0);
    const Int32 k = 221;  // 0.5523 x 400
    out.CurveTo(CurveSegment{0, k, k - 400, 400, -400, 400});
    out.ClosePath();
    out.EndPage();
    double sum = 0;
    for (UInt8 p : plane.pixels) sum += p / 255.0;
    EXPECT_NEAR(sum, 78.54, 0.5);
    // The clip (with its one pixel of margin) keeps columns 6 and beyond empty.
    BitmapPlane clipped(12, 12);
    BitmapWritingContentStream cut(&clipped.sink, &clip, 72);
    cut.SetFillColor(0xFF000000u);
    BitmapSquare(cut, 400);
    cut.EndPage();
    EXPECT_EQ(clipped.At(4, 4), 255);
    EXPECT_EQ(clipped.At(5, 4), 255);
    EXPECT_EQ(clipped.At(6, 4), 0) << clipped.Picture();
}

// Content may be huge and far away; only the pixels the sink holds are
// rasterised, and they come out as they would for a small shape.
TEST(BitmapWritingContentStream, HugePathsOverASmallSinkDrawOnlyItsPixels) {
    struct Case { const char* name; Int32 x, y, w, h, line; } cases[] = {
        {"square reaching far beyond", -2000000000, -2000000000, 2147483647, 2147483647, 0},
        {"outline only, sink inside", -1000000000, -1000000000, 2000000000, 2000000000, 80},
        {"thin sliver across", -2000000000, 160, 2147483647, 40, 0},
    };
    for (const auto& c : cases) {
        BitmapPlane plane(16, 16);
        BitmapWritingContentStream out(&plane.sink, nullptr, 72);
        out.SetFillColor(c.line ? 0 : 0xFF000000u);
        out.SetStrokeColor(0xFF000000u);
        out.SetLineWidth(c.line);
        out.MoveTo(c.x, c.y);
        out.LineTo(c.w, 0);
        out.LineTo(0, c.h);
        out.LineTo(-c.w, 0);
        out.LineTo(0, -c.h);
        out.ClosePath();
        out.EndPage();
        if (c.line) {
            for (UInt8 p : plane.pixels) ASSERT_EQ(p, 0) << c.name;  // the outline is far outside
        } else if (c.h == 40) {
            EXPECT_EQ(plane.At(7, 4), 255) << c.name << "\n" << plane.Picture();
            EXPECT_EQ(plane.At(7, 5), 0) << c.name;
            EXPECT_EQ(plane.At(7, 3), 0) << c.name;
        } else {
            for (UInt8 p : plane.pixels) ASSERT_EQ(p, 255) << c.name;
        }
    }
}

}  // namespace
}  // namespace kzr::Layout
