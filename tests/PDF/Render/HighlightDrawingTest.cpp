// Borders and highlights drawn straight into a BGRA buffer: exact pixels
// where the geometry falls on whole pixels, and pdftoppm's rendering of the
// same shape as a page where it does not.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Common/ColorComponents.h"
#include "Filters/PnmTestUtil.h"
#include "PDF/Annot.h"
#include "PDF/Render/BuiltInRasterizer.h"
#include "SDF/PdfFixture.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace highlight_drawing_test {

using namespace kzr;
using namespace kzr::PDF;

// A white opaque BGRA buffer and the matrix from page space (y up) to its
// pixels (y down).
struct Canvas {
    Canvas(int w, int h, UInt8 fill = 255) : width(w), height(h), pixels(std::size_t(w) * h * 4, fill) {
        for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    }
    BitmapDescription Bitmap(bool bottom_up = false) {
        BitmapDescription b;
        b.m_width = UInt32(width);
        b.m_height = UInt32(height);
        b.m_components = 4;
        b.m_bits_per_component = 8;
        b.m_stride = bottom_up ? -Int64(width) * 4 : Int64(width) * 4;
        b.mp_data = pixels.data();
        return b;
    }
    Common::Matrix2D PageMatrix() const { return Common::Matrix2D(1, 0, 0, -1, 0, height); }
    // Blue, green, red, alpha of pixel (x, y), y counted from the top.
    const UInt8* At(int x, int y) const { return &pixels[(std::size_t(y) * width + x) * 4]; }
    bool IsWhite(int x, int y) const { return At(x, y)[0] == 255 && At(x, y)[1] == 255 && At(x, y)[2] == 255; }
    bool IsRed(int x, int y) const { return At(x, y)[0] == 0 && At(x, y)[1] == 0 && At(x, y)[2] == 255; }
    int width, height;
    std::vector<UInt8> pixels;
};

const Common::ColorComponents kRed(1, 0, 0, 1);

BorderStyle Style(double width, std::vector<double> dash = {}, BorderStyle::Style kind = BorderStyle::e_solid) {
    BorderStyle s;
    s.m_style = kind;
    s.m_width = width;
    s.m_dash = std::move(dash);
    return s;
}

// The 72 dpi rendering by pdftoppm or mutool of a width x height page
// with the content, as RGB; empty when the tool gave none.
std::vector<UInt8> ToolRendering(bool mutool, int width, int height, const std::string& content) {
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " +
                   std::to_string(height) + "] /Contents 4 0 R >>");
    pdf.Obj(4, "<< /Length LEN >>\nstream\n" + content + "\nendstream");
    support::ScratchDir dir;
    const std::string file = dir.Write("page.pdf", pdf.Build("/Root 1 0 R"));
    const std::string ppm = dir.File("page.ppm");
    const std::vector<std::string> argv =
        mutool ? std::vector<std::string>{"mutool", "draw", "-q", "-r", "72", "-c", "rgb", "-o", ppm, file}
               : std::vector<std::string>{"pdftoppm", "-r", "72", "-singlefile", file, dir.File("page")};
    if (support::RunCommand(argv, support::ErrorOutput::e_discard).status != 0) return {};
    const Filters::testing::Pnm pnm = Filters::testing::ReadPnm(support::ReadFile(ppm));
    if (pnm.channels != 3 || pnm.width != width || pnm.height != height) return {};
    return std::vector<UInt8>(pnm.pixels.begin(), pnm.pixels.begin() + std::size_t(width) * height * 3);
}

// Pixels (of all) whose red, green and blue lie within tolerance of the
// tool's, and pixels painted (not white) in ours and in the tool's.
struct Comparison {
    int matching = 0, ours_painted = 0, tool_painted = 0;
};

Comparison Compare(const Canvas& ours, const std::vector<UInt8>& rgb, int tolerance) {
    Comparison c;
    for (int y = 0; y < ours.height; ++y) {
        for (int x = 0; x < ours.width; ++x) {
            const UInt8* a = ours.At(x, y);
            const UInt8* b = &rgb[(std::size_t(y) * ours.width + x) * 3];
            c.matching += std::abs(a[2] - b[0]) <= tolerance && std::abs(a[1] - b[1]) <= tolerance &&
                          std::abs(a[0] - b[2]) <= tolerance;
            c.ours_painted += !ours.IsWhite(x, y);
            c.tool_painted += b[0] < 255 || b[1] < 255 || b[2] < 255;
        }
    }
    return c;
}

// The coverage-weighted centre, mean distance from it and total coverage
// (in pixels) of an image whose coverage at (x, y) is cover(x, y), 0..255.
struct Ring {
    double cx = 0, cy = 0, radius = 0, ink = 0;
};

template <class Cover>
Ring RingOf(int width, int height, Cover cover) {
    Ring r;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double w = cover(x, y) / 255.0;
            r.ink += w;
            r.cx += w * (x + 0.5);
            r.cy += w * (y + 0.5);
        }
    }
    if (r.ink <= 0) return r;
    r.cx /= r.ink;
    r.cy /= r.ink;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) r.radius += cover(x, y) / 255.0 * std::hypot(x + 0.5 - r.cx, y + 0.5 - r.cy);
    r.radius /= r.ink;
    return r;
}

TEST(DrawBorder, RectangleOutlineOnWholePixelsWithSquareCorners) {
    Canvas c(20, 20);
    BuiltInRasterizer rast;
    rast.DrawBorder(Rect(4, 4, 16, 16), c.Bitmap(), c.PageMatrix(), kRed, Style(2), Rect(0, 0, 20, 20), false);
    // The 2-pixel line is centred on the rectangle's sides: rows and columns
    // 3 and 4, 15 and 16, corners included.
    for (int i = 3; i <= 16; ++i) {
        for (int edge : {3, 4, 15, 16}) {
            EXPECT_TRUE(c.IsRed(i, edge)) << i << "," << edge;
            EXPECT_TRUE(c.IsRed(edge, i)) << edge << "," << i;
        }
    }
    for (int i = 0; i < 20; ++i) {
        for (int edge : {2, 17}) {
            EXPECT_TRUE(c.IsWhite(i, edge)) << i << "," << edge;
            EXPECT_TRUE(c.IsWhite(edge, i)) << edge << "," << i;
        }
    }
    EXPECT_TRUE(c.IsWhite(10, 10));
}

TEST(DrawBorder, DrawsNothingWithoutWidthOrOutsideTheClip) {
    BuiltInRasterizer rast;
    const struct {
        const char* what;
        double width;
        Rect clip;
    } cases[] = {
        {"width 0", 0, Rect(0, 0, 20, 20)},
        {"clip beside the buffer", 2, Rect(30, 0, 40, 20)},
        {"empty clip", 2, Rect(5, 5, 5, 15)},
    };
    for (const auto& k : cases) {
        Canvas c(20, 20);
        rast.DrawBorder(Rect(4, 4, 16, 16), c.Bitmap(), c.PageMatrix(), kRed, Style(k.width), k.clip, false);
        EXPECT_EQ(c.pixels, Canvas(20, 20).pixels) << k.what;
    }
    // A clip of the upper half keeps the lower sides away.
    Canvas c(20, 20);
    rast.DrawBorder(Rect(4, 4, 16, 16), c.Bitmap(), c.PageMatrix(), kRed, Style(2), Rect(0, 0, 20, 10), false);
    EXPECT_TRUE(c.IsRed(10, 3));
    EXPECT_TRUE(c.IsWhite(10, 16));
}

TEST(DrawBorder, CircleOfRadiusFiveCentredInATwentyByTenRectangle) {
    KZR_REQUIRE_TOOL("mutool");
    Canvas c(30, 20);
    BuiltInRasterizer rast;
    rast.DrawBorder(Rect(5, 5, 25, 15), c.Bitmap(), c.PageMatrix(), kRed, Style(1), Rect(0, 0, 30, 20), true);
    // The same circle, stroked 1 wide by the tool: centre (15, 10), r 5.
    const double k = 0.551915024494 * 5;
    char content[512];
    std::snprintf(content, sizeof content,
                  "1 0 0 RG 1 w 15 15 m %.6f 15 20 %.6f 20 10 c 20 %.6f %.6f 5 15 5 c %.6f 5 10 %.6f 10 10 c "
                  "10 %.6f %.6f 15 15 15 c h S",
                  15 + k, 10 + k, 10 - k, 15 + k, 15 - k, 10 - k, 10 + k, 15 - k);
    const std::vector<UInt8> tool = ToolRendering(true, 30, 20, content);
    ASSERT_FALSE(tool.empty()) << "mutool gave no page";
    // The renderers spread the coverage of a thin ring over its pixels each
    // in their own way; its centre, mean radius and ink agree. (pdftoppm
    // adjusts thin strokes and draws this ring 0.25 smaller.)
    const Ring ours = RingOf(30, 20, [&](int x, int y) { return 255 - c.At(x, y)[1]; });
    const Ring theirs = RingOf(30, 20, [&](int x, int y) { return 255 - tool[(std::size_t(y) * 30 + x) * 3 + 1]; });
    EXPECT_NEAR(ours.cx, 15.0, 0.05);
    EXPECT_NEAR(ours.cy, 10.0, 0.05);
    EXPECT_NEAR(theirs.cx, 15.0, 0.05);
    EXPECT_NEAR(ours.radius, theirs.radius, 0.1);
    EXPECT_NEAR(ours.ink, theirs.ink, theirs.ink * 0.1);
    // Nothing beyond the circle's box, nothing at its centre.
    EXPECT_TRUE(c.IsWhite(15, 10));
    for (int y = 0; y < 20; ++y) {
        EXPECT_TRUE(c.IsWhite(8, y)) << y;
        EXPECT_TRUE(c.IsWhite(22, y)) << y;
    }
}

TEST(DrawBorder, DashesAndDotsAlongAnUnderline) {
    BuiltInRasterizer rast;
    {
        // Dashes of 3 and gaps of 3 from x 2 on the bottom side (y 10 up,
        // rows 9 and 10 down).
        Canvas c(40, 20);
        rast.DrawBorder(Rect(2, 10, 38, 16), c.Bitmap(), c.PageMatrix(), kRed,
                        Style(2, {3}, BorderStyle::e_underline), Rect(0, 0, 40, 20), false);
        for (int x = 2; x < 38; ++x) {
            const bool dash = ((x - 2) / 3) % 2 == 0;
            for (int row : {9, 10}) {
                if (dash)
                    EXPECT_TRUE(c.IsRed(x, row)) << x << "," << row;
                else
                    EXPECT_TRUE(c.IsWhite(x, row)) << x << "," << row;
            }
        }
        // The other sides are not drawn.
        EXPECT_TRUE(c.IsWhite(3, 4));
        EXPECT_TRUE(c.IsWhite(2, 7));
    }
    {
        // [0 2]: dots a tenth of the width long, so no pixel is covered fully.
        Canvas c(40, 20);
        rast.DrawBorder(Rect(2, 10, 38, 16), c.Bitmap(), c.PageMatrix(), kRed,
                        Style(2, {0, 2}, BorderStyle::e_underline), Rect(0, 0, 40, 20), false);
        int touched = 0;
        for (int x = 0; x < 40; ++x) {
            EXPECT_GT(c.At(x, 9)[1], 150) << x;
            touched += c.At(x, 9)[1] < 255;
        }
        EXPECT_GE(touched, 14);
    }
}

TEST(DrawBorder, UnderlineFollowsTheMatrixRotation) {
    // Turned by 90 degrees: (x, y) goes to pixel (y, x), and the underline
    // is the side from (x2, y2) to (x2, y1): row 12, columns 4 to 16.
    Canvas c(20, 20);
    BuiltInRasterizer rast;
    rast.DrawBorder(Rect(2, 4, 12, 16), c.Bitmap(), Common::Matrix2D(0, 1, 1, 0, 0, 0), kRed,
                    Style(2, {}, BorderStyle::e_underline), Rect(0, 0, 20, 20), false);
    for (int x = 4; x < 16; ++x) {
        EXPECT_TRUE(c.IsRed(x, 11)) << x;
        EXPECT_TRUE(c.IsRed(x, 12)) << x;
    }
    // Not the side (x1, y1) to (x2, y1) at column 4, nor the side at x1.
    EXPECT_TRUE(c.IsWhite(3, 7));
    EXPECT_TRUE(c.IsWhite(10, 2));
}

TEST(FillHighlight, MultipliesTheRectangleAndDrawsTheDropDownArrow) {
    KZR_REQUIRE_TOOL("pdftoppm");
    // A 100 x 40 field: the arrow is 12 wide, its right end 16/3 inside the
    // right side, its top 14 below the top side.
    Canvas c(120, 60);
    BuiltInRasterizer rast;
    const Common::ColorComponents blueish(0.5, 1, 1, 1);
    rast.FillHighlight(Rect(10, 10, 110, 50), c.Bitmap(), c.PageMatrix(), blueish, 1, 1);
    EXPECT_TRUE(c.IsWhite(5, 30));
    EXPECT_TRUE(c.IsWhite(60, 5));
    EXPECT_EQ(c.At(30, 30)[2], 128);
    EXPECT_EQ(c.At(30, 30)[1], 255);
    // Inside the arrow, and beside it.
    EXPECT_EQ(c.At(98, 27)[2], 0);
    EXPECT_EQ(c.At(98, 27)[1], 0);
    EXPECT_EQ(c.At(91, 27)[2], 128);
    EXPECT_EQ(c.At(106, 27)[2], 128);
    EXPECT_EQ(c.At(98, 36)[2], 128);

    const double right = 110 - 16.0 / 3, left = right - 12, top = 50 - 14;
    char content[256];
    std::snprintf(content, sizeof content, "0.5 1 1 rg 10 10 100 40 re f 0 g %.6f %.6f m %.6f %.6f l %.6f %.6f l h f",
                  left, top - 1.8, right, top - 1.8, right - 6, top - 12 + 1.8);
    const std::vector<UInt8> tool = ToolRendering(false, 120, 60, content);
    ASSERT_FALSE(tool.empty()) << "pdftoppm gave no page";
    const Comparison cmp = Compare(c, tool, 64);
    EXPECT_GE(cmp.matching, 120 * 60 * 99 / 100);
}

TEST(FillHighlight, ShowsThePageThroughAndKeepsToTheBuffer) {
    BuiltInRasterizer rast;
    {
        // Gray 200 times 128/255.
        Canvas c(20, 20, 200);
        rast.FillHighlight(Rect(-10, -10, 30, 30), c.Bitmap(), c.PageMatrix(), Common::ColorComponents(0.5, 1, 1, 1),
                           0, 0);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) ASSERT_EQ(c.At(x, y)[2], 100) << x << "," << y;
        EXPECT_EQ(c.At(7, 7)[1], 200);
    }
    {
        Canvas c(20, 20);
        rast.FillHighlight(Rect(30, 30, 40, 40), c.Bitmap(), c.PageMatrix(), kRed, 1, 1);
        EXPECT_EQ(c.pixels, Canvas(20, 20).pixels);
    }
}

TEST(FillHighlight, ABottomUpBufferGetsTheRowsInReverse) {
    BuiltInRasterizer rast;
    Canvas down(20, 20), up(20, 20);
    // The lower quarter of the page.
    rast.FillHighlight(Rect(0, 0, 20, 5), down.Bitmap(), down.PageMatrix(), kRed, 0, 1);
    rast.FillHighlight(Rect(0, 0, 20, 5), up.Bitmap(true), up.PageMatrix(), kRed, 0, 1);
    for (int y = 0; y < 20; ++y) {
        EXPECT_EQ(down.IsRed(10, y), y >= 15) << y;
        EXPECT_EQ(up.IsRed(10, y), y < 5) << y;
    }
}

}  // namespace highlight_drawing_test
