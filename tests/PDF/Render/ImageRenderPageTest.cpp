// Pages of images drawn by the built-in rasterizer through the page entry,
// compared with pdftoppm at 72 dpi by the share of pixels whose colour
// matches within 8 levels: upright, flipped and turned images, image masks,
// inline images, one-bit, gray and CMYK samples, /Interpolate and /Decode.
// The images are smooth gradients (16 levels a sample), so that where the
// renderers pick or blend neighbouring samples differently they stay
// within the tolerance. mutool draws these upright images as we do, pixel
// for pixel, except CMYK, which it converts through a colour profile;
// pdftoppm draws every image one device row taller than its placement (17
// rows for 16 at 1:1, 81 for 80), which moves the sample bands of a flipped
// image down by a row. Images under other than upright matrices are not
// here: their renderers have no pools yet.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <chrono>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "Filters/JP2TestFile.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Image/ImageDataFixtures.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/Render/BuiltInRasterizer.h"
#include "PDF/Render/PageCompareSupport.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

constexpr int kSize = 120;

struct Ours {
    testing::RgbImage image;
    std::vector<std::string> messages;
    bool ok = false;
};

void Collect(const char* text, void* data) { static_cast<std::vector<std::string>*>(data)->push_back(text); }

// The page drawn by rast (the caller's rasteriser, kept from page to page)
// on white BGRA, as RGB; cancel may be null.
Ours RenderWith(BuiltInRasterizer& rast, const std::string& bytes, const CancelFlag* cancel = nullptr) {
    Ours out;
    PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    Page page(doc.GetPageIterator().Current().GetSDFObj());
    rast.SetErrorReportProc(&Collect, &out.messages);
    ElementReader reader;
    std::vector<UInt8> bgra(size_t(kSize) * kSize * 4, 255);
    const Common::Matrix2D device(1, 0, 0, -1, 0, kSize);
    out.ok = rast.RasterizePage(reader, page, nullptr, -1, bgra.data(), kSize, kSize, 0, 4, false, device, nullptr,
                                nullptr, cancel, nullptr, false);
    out.image.width = out.image.height = kSize;
    for (size_t i = 0; i < size_t(kSize) * kSize; ++i) {
        out.image.rgb.insert(out.image.rgb.end(), {bgra[i * 4 + 2], bgra[i * 4 + 1], bgra[i * 4]});
    }
    return out;
}

Ours RenderOurs(const std::string& bytes) {
    BuiltInRasterizer rast;
    return RenderWith(rast, bytes);
}

// Samples of a 16 x 16 image, row by row from the top.
std::string Samples(int channels, int (*sample)(int x, int y, int c)) {
    std::string s;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            for (int c = 0; c < channels; ++c) s += static_cast<char>(sample(x, y, c));
    return s;
}

int RgbSample(int x, int y, int c) { return c == 0 ? x * 16 + 8 : (c == 1 ? y * 16 + 8 : 128); }
int GraySample(int x, int y, int) { return (x + y) * 8 + 4; }
int CmykSample(int x, int y, int c) { return c == 0 ? x * 16 : (c == 1 ? y * 12 : (c == 3 ? 32 : 0)); }

// One-bit rows of 16 pixels: blocks of 4 x 4, as two bytes a row.
std::string OneBitBlocks() {
    std::string s;
    for (int y = 0; y < 16; ++y) {
        const bool odd = (y / 4) % 2;
        s += static_cast<char>(odd ? 0x0F : 0xF0);
        s += static_cast<char>(odd ? 0x0F : 0xF0);
    }
    return s;
}

std::string ImageXObject(const std::string& entries, const std::string& samples) {
    return "<< /Type /XObject /Subtype /Image /Width 16 /Height 16 " + entries + " /Length LEN >>\nstream\n" +
           samples + "\nendstream";
}

// Object 6: a gray soft mask whose coverage falls from left to right.
std::string SoftMask() {
    return ImageXObject("/ColorSpace /DeviceGray /BitsPerComponent 8",
                        Samples(1, [](int x, int, int) { return 255 - x * 16; }));
}

std::string InlineHexRgb() {
    std::string hex;
    char byte[3];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c) {
                std::snprintf(byte, sizeof byte, "%02x", c == 0 ? x * 64 + 32 : (c == 1 ? y * 64 + 32 : 200));
                hex += byte;
            }
    return hex + ">";
}

struct ImagePageCase {
    const char* name;
    std::string content;
    std::string image;  // object 5, /Im1
    // Percent of pixels within 8 levels of pdftoppm's and mutool's.
    double poppler_floor;
    double mupdf_floor;
};

std::vector<ImagePageCase> ImagePageCases() {
    const std::string rgb = ImageXObject("/ColorSpace /DeviceRGB /BitsPerComponent 8", Samples(3, RgbSample));
    const std::string gray = ImageXObject("/ColorSpace /DeviceGray /BitsPerComponent 8", Samples(1, GraySample));
    return {
        {"rgb upright", "q 80 0 0 80 20 20 cm /Im1 Do Q", rgb, 98.5, 99.9},
        {"rgb flipped", "q 80 0 0 -80 20 100 cm /Im1 Do Q", rgb, 90, 99.9},
        {"rgb 1:1", "q 16 0 0 16 30 30 cm /Im1 Do Q", rgb, 98.3, 99.9},
        {"rgb interpolated",  "q 80 0 0 80 20 20 cm /Im1 Do Q",
         ImageXObject("/ColorSpace /DeviceRGB /BitsPerComponent 8 /Interpolate true", Samples(3, RgbSample)), 98.5, 99.9},
        {"gray", "q 80 0 0 80 20 20 cm /Im1 Do Q", gray, 98.5, 99.9},
        {"gray decode inverted", "q 80 0 0 80 20 20 cm /Im1 Do Q",
         ImageXObject("/ColorSpace /DeviceGray /BitsPerComponent 8 /Decode [1 0]", Samples(1, GraySample)), 98.5, 99.9},
        {"cmyk", "q 80 0 0 80 20 20 cm /Im1 Do Q",
         ImageXObject("/ColorSpace /DeviceCMYK /BitsPerComponent 8", Samples(4, CmykSample)), 98.5, 55},
        {"one-bit gray", "q 80 0 0 80 20 20 cm /Im1 Do Q",
         ImageXObject("/ColorSpace /DeviceGray /BitsPerComponent 1", OneBitBlocks()), 99.2, 99.9},
        {"image mask", "0 0.5 1 rg q 80 0 0 80 20 20 cm /Im1 Do Q",
         ImageXObject("/ImageMask true /BitsPerComponent 1", OneBitBlocks()), 99.2, 99.9},
        {"image mask decode inverted", "0 0.5 1 rg q 80 0 0 80 20 20 cm /Im1 Do Q",
         ImageXObject("/ImageMask true /BitsPerComponent 1 /Decode [1 0]", OneBitBlocks()), 99.2, 99.9},
        {"rgb with soft mask", "q 80 0 0 80 20 20 cm /Im1 Do Q",
         ImageXObject("/ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 6 0 R", Samples(3, RgbSample)), 99, 99.9},
        {"inline image", "q 80 0 0 80 20 20 cm BI /W 4 /H 4 /CS /RGB /BPC 8 /F /AHx ID " + InlineHexRgb() + " EI Q",
         rgb, 98.5, 99.9},
    };
}

TEST(ImageRenderPage, PagesOfImagesMatchPdftoppm) {
    KZR_REQUIRE_TOOL("pdftoppm");
    KZR_REQUIRE_TOOL("mutool");
    support::ScratchDir dir("kzr-image-page");
    std::string table = "| page | pdftoppm | mutool |\n|---|---:|---:|\n";
    const std::vector<ImagePageCase> cases = ImagePageCases();
    for (size_t i = 0; i < cases.size(); ++i) {
        const ImagePageCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string bytes =
            testing::SquarePagePdf(kSize, c.content, "<< /XObject << /Im1 5 0 R >> >>", {c.image, SoftMask()});
        const testing::ToolRenders tools = testing::RenderWithBothTools(dir, "image" + std::to_string(i), bytes);
        const testing::RgbImage& pop = tools.poppler;
        const testing::RgbImage& mu = tools.mupdf;
        ASSERT_EQ(pop.width, kSize) << "pdftoppm gave no page";
        ASSERT_EQ(mu.width, kSize) << "mutool gave no page";
        const Ours ours = RenderOurs(bytes);
        ASSERT_TRUE(ours.ok);
        EXPECT_TRUE(ours.messages.empty()) << ours.messages[0];
        const double sp = testing::MatchShare(ours.image, pop, 8);
        const double sm = testing::MatchShare(ours.image, mu, 8);
        char row[160];
        std::snprintf(row, sizeof row, "| %s | %.2f %% | %.2f %% |\n", c.name, sp, sm);
        table += row;
        EXPECT_GE(sp, c.poppler_floor) << "pdftoppm";
        EXPECT_GE(sm, c.mupdf_floor) << "mutool";
    }
    std::printf("%s", table.c_str());
}

std::string Turned(double degrees, double size, double x, double y) {
    const double r = degrees * M_PI / 180;
    char cm[160];
    std::snprintf(cm, sizeof cm, "%.5f %.5f %.5f %.5f %.2f %.2f cm", size * std::cos(r), size * std::sin(r),
                  -size * std::sin(r), size * std::cos(r), x, y);
    return cm;
}

// Images under a fill alpha of 0.5 over a red page: the image's pixels,
// those of its soft mask and the fill through an image mask are all taken
// at half opacity, on a plain page and on a page that is a transparency
// group, upright and turned.
TEST(ImageRenderPage, ImagesUnderAFillAlphaMatchBothRenderers) {
    KZR_REQUIRE_TOOL("pdftoppm");
    KZR_REQUIRE_TOOL("mutool");
    support::ScratchDir dir("kzr-image-alpha");
    const std::string rgb = ImageXObject("/ColorSpace /DeviceRGB /BitsPerComponent 8", Samples(3, RgbSample));
    const std::string under = "1 0 0 rg 0 0 120 120 re f /H gs ";
    const std::string page_group = "/Group << /S /Transparency /CS /DeviceRGB >> ";
    const struct {
        const char* name;
        std::string content;
        std::string image;  // object 5, /Im1
        std::string page_entries;
        double poppler_floor = 98;
        double mupdf_floor = 99.5;
    } cases[] = {
        {"rgb", under + "q 80 0 0 80 20 20 cm /Im1 Do Q", rgb, ""},
        {"rgb on a group page", under + "q 80 0 0 80 20 20 cm /Im1 Do Q", rgb, page_group},
        {"inline image", under + "q 80 0 0 80 20 20 cm BI /W 4 /H 4 /CS /RGB /BPC 8 /F /AHx ID " +
                             InlineHexRgb() + " EI Q",
         rgb, ""},
        {"rgb with soft mask", under + "q 80 0 0 80 20 20 cm /Im1 Do Q",
         ImageXObject("/ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 6 0 R", Samples(3, RgbSample)), ""},
        {"image mask", under + "0 0.5 1 rg q 80 0 0 80 20 20 cm /Im1 Do Q",
         ImageXObject("/ImageMask true /BitsPerComponent 1", OneBitBlocks()), ""},
        // Turned: the renderers of images under any matrix.
        {"turned rgb", under + "q " + Turned(30, 70, 50, 5) + " /Im1 Do Q", rgb, "", 97.5, 97.5},
    };
    // Measured: pdftoppm 98.9 to 99.5 %, mutool 100 %; turned 98.3 and
    // 98.4 %, the differences along the turned edges.
    std::string table = "| page | pdftoppm | mutool |\n|---|---:|---:|\n";
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string bytes = testing::SquarePagePdf(
            kSize, c.content, "<< /XObject << /Im1 5 0 R >> /ExtGState << /H 7 0 R >> >>",
            {c.image, SoftMask(), "<< /ca 0.5 >>"}, c.page_entries);
        const Ours ours = RenderOurs(bytes);
        ASSERT_TRUE(ours.ok);
        EXPECT_TRUE(ours.messages.empty()) << ours.messages[0];
        testing::ExpectSharesAtLeast(dir, "alpha" + std::to_string(i), c.name, bytes, ours.image, c.poppler_floor,
                                     c.mupdf_floor, table);
    }
    std::printf("%s", table.c_str());
}

// Images turned by 30 degrees go to the renderers of images under any
// matrix.
TEST(ImageRenderPage, ImagesForTheGeneralRenderersMatchBothRenderers) {
    KZR_REQUIRE_TOOL("pdftoppm");
    KZR_REQUIRE_TOOL("mutool");
    support::ScratchDir dir("kzr-image-turned");
    const struct {
        const char* name;
        std::string content;
        std::string image;
        double poppler_floor;
        double mupdf_floor;
    } cases[] = {
        {"rgb", "q " + Turned(30, 70, 50, 5) + " /Im1 Do Q",
         ImageXObject("/ColorSpace /DeviceRGB /BitsPerComponent 8", Samples(3, RgbSample)), 95, 97.5},
        {"gray", "q " + Turned(30, 70, 50, 5) + " /Im1 Do Q",
         ImageXObject("/ColorSpace /DeviceGray /BitsPerComponent 8", Samples(1, GraySample)), 98, 98},
        {"image mask", "1 0 0 rg q " + Turned(30, 70, 50, 5) + " /Im1 Do Q",
         ImageXObject("/ImageMask true /BitsPerComponent 1", OneBitBlocks()), 97.5, 99},
        // Upright, but a transfer function (here one that inverts) takes a
        // gray image to the same renderers. mutool leaves the transfer
        // function of images out, so only pdftoppm is compared.
        {"gray under an inverting transfer function", "q /T gs 80 0 0 80 20 20 cm /Im1 Do Q",
         ImageXObject("/ColorSpace /DeviceGray /BitsPerComponent 8", Samples(1, GraySample)), 98.5, 0},
    };
    // Measured: pdftoppm 95.5, 98.4, 97.8 and 98.9 %, mutool 98.0, 98.5
    // and 99.2 %; the differences lie along the turned edges.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string bytes = testing::SquarePagePdf(
            kSize, c.content, "<< /XObject << /Im1 5 0 R >> /ExtGState << /T 6 0 R >> >>",
            {c.image, "<< /TR 7 0 R >>", "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>"});
        const Ours ours = RenderOurs(bytes);
        ASSERT_TRUE(ours.ok);
        EXPECT_TRUE(ours.messages.empty()) << ours.messages[0];
        const testing::ToolRenders tools = testing::RenderWithBothTools(dir, "turned" + std::to_string(i), bytes);
        ASSERT_EQ(tools.poppler.width, kSize) << "pdftoppm gave no page";
        ASSERT_EQ(tools.mupdf.width, kSize) << "mutool gave no page";
        const double sp = testing::MatchShare(ours.image, tools.poppler, 8);
        const double sm = testing::MatchShare(ours.image, tools.mupdf, 8);
        std::printf("| turned %s | %.2f %% | %.2f %% |\n", c.name, sp, sm);
        EXPECT_GE(sp, c.poppler_floor) << "pdftoppm";
        EXPECT_GE(sm, c.mupdf_floor) << "mutool";
    }
}

// Images large enough to be drawn in many slices, two at a time on the
// pipeline's threads, and through reduced levels: 600 x 600 drawn into 100
// x 100 (upright and flipped) and 100 x 4000 (38 slices of 108 rows).
TEST(ImageRenderPage, LargeImagesDrawnInSlicesMatchBothRenderers) {
    KZR_REQUIRE_TOOL("pdftoppm");
    KZR_REQUIRE_TOOL("mutool");
    support::ScratchDir dir("kzr-image-large");
    const auto rows = [](int w, int h, int (*sample)(int, int, int, int, int)) {
        std::string s;
        s.reserve(size_t(w) * h * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c) s += static_cast<char>(sample(x, y, c, w, h));
        return s;
    };
    const auto gradient = [](int x, int y, int c, int w, int h) {
        return c == 0 ? x * 255 / w : (c == 1 ? y * 255 / h : 128);
    };
    const std::string square = rows(600, 600, gradient);
    const std::string tall = rows(100, 4000, gradient);
    const auto object = [](int w, int h, const std::string& samples) {
        return "<< /Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
               " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length LEN >>\nstream\n" + samples + "\nendstream";
    };
    const struct {
        const char* name;
        std::string content;
        std::string image;
    } cases[] = {
        {"600 x 600 into 100 x 100", "q 100 0 0 100 10 10 cm /Im1 Do Q", object(600, 600, square)},
        {"600 x 600 flipped", "q 100 0 0 -100 10 110 cm /Im1 Do Q", object(600, 600, square)},
        {"100 x 4000 into 100 x 100", "q 100 0 0 100 10 10 cm /Im1 Do Q", object(100, 4000, tall)},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string bytes = testing::SquarePagePdf(kSize, c.content, "<< /XObject << /Im1 5 0 R >> >>", {c.image});
        const testing::ToolRenders tools = testing::RenderWithBothTools(dir, "large" + std::to_string(i), bytes);
        ASSERT_EQ(tools.poppler.width, kSize) << "pdftoppm gave no page";
        ASSERT_EQ(tools.mupdf.width, kSize) << "mutool gave no page";
        const Ours ours = RenderOurs(bytes);
        ASSERT_TRUE(ours.ok);
        EXPECT_TRUE(ours.messages.empty()) << ours.messages[0];
        // pdftoppm's extra row along the bottom edge is what differs.
        EXPECT_GE(testing::MatchShare(ours.image, tools.poppler, 8), 98.3);
        EXPECT_GE(testing::MatchShare(ours.image, tools.mupdf, 8), 99.9);
    }
}

// A render cancelled from another thread while the image's slices are
// drawn on the pipeline's threads returns (no worker is left; the
// sanitizer sees nothing leak), and the next page drawn by the same
// rasteriser is whole. Wherever the cancel lands, that holds.
TEST(ImageRenderPage, ACancelledImageEndsAndTheNextPageIsWhole) {
    std::string samples;
    for (int y = 0; y < 3000; ++y)
        for (int x = 0; x < 300; ++x)
            for (int c = 0; c < 3; ++c) samples += static_cast<char>(c == 0 ? x * 255 / 300 : (c == 1 ? y / 12 : 90));
    const std::string bytes = testing::SquarePagePdf(
        kSize, "q 100 0 0 100 10 10 cm /Im1 Do Q", "<< /XObject << /Im1 5 0 R >> >>",
        {"<< /Type /XObject /Subtype /Image /Width 300 /Height 3000 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
         "/Length LEN >>\nstream\n" + samples + "\nendstream"});
    const Ours whole = RenderOurs(bytes);
    ASSERT_TRUE(whole.ok);
    ASSERT_TRUE(whole.messages.empty()) << whole.messages[0];
    BuiltInRasterizer rast;
    for (int delay_us : {0, 2000, 5000, 8000, 11000, 14000, 20000}) {
        SCOPED_TRACE(delay_us);
        CancelFlag cancel = 0;
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
            __atomic_store_n(&cancel, 1, __ATOMIC_RELAXED);
        });
        const Ours cut = RenderWith(rast, bytes, &cancel);
        canceller.join();
        std::printf("cancel after %d us: %.1f %% of the page as drawn whole\n", delay_us,
                    testing::MatchShare(cut.image, whole.image, 0));
        const Ours next = RenderWith(rast, bytes);
        ASSERT_TRUE(next.ok);
        EXPECT_TRUE(next.messages.empty()) << next.messages[0];
        EXPECT_EQ(testing::MatchShare(next.image, whole.image, 0), 100.0);
    }
}

// Images that cannot be drawn as placed, or whose data ends early, end
// cleanly: the rows read are drawn as pdftoppm draws them, a placement
// without area draws nothing, and the page goes on (a fill after the image
// is there).
TEST(ImageRenderPage, BrokenAndDegenerateImagesEndCleanly) {
    KZR_REQUIRE_TOOL("pdftoppm");
    support::ScratchDir dir("kzr-image-faults");
    const std::string rgb = Samples(3, RgbSample);
    const std::string fill = " 0 0 1 rg 100 0 20 20 re f";
    const std::string huge = "1" + std::string(300, '0');  // PDF numbers have no exponents
    const struct {
        const char* name;
        std::string content;
        std::string image;
        double floor;  // percent within 8 levels of pdftoppm's
    } cases[] = {
        {"data ends after five rows", "q 80 0 0 80 20 20 cm /Im1 Do Q" + fill,
         ImageXObject("/ColorSpace /DeviceRGB /BitsPerComponent 8", rgb.substr(0, 16 * 3 * 5 + 7)), 99},
        {"1 x 1 over the whole page", "q 1000 0 0 1000 -400 -400 cm /Im1 Do Q" + fill,
         "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
         "/Length LEN >>\nstream\n\xFF\x20\x80\nendstream",
         100},
        {"singular and 1e300 matrices",
         "q 0 0 0 0 50 50 cm /Im1 Do Q q " + huge + " 0 0 " + huge + " 0 0 cm /Im1 Do Q q " + huge + " 0 0 " + huge +
             " -" + huge.substr(0, 300) + " 0 cm /Im1 Do Q" + fill,
         ImageXObject("/ColorSpace /DeviceRGB /BitsPerComponent 8", rgb), 100},
        // An inline image whose size is left out is not drawn, and neither
        // is an ID that no BI opened: the content around them is.
        {"inline image without W",
         "0 1 0 rg 0 0 20 20 re f q 80 0 0 80 20 20 cm BI /H 4 /CS /RGB /BPC 8 /F /AHx ID " + InlineHexRgb() +
             " EI Q" + fill,
         ImageXObject("/ColorSpace /DeviceRGB /BitsPerComponent 8", rgb), 100},
        {"ID without BI", "0 1 0 rg 0 0 20 20 re f ID" + fill,
         ImageXObject("/ColorSpace /DeviceRGB /BitsPerComponent 8", rgb), 100},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string bytes = testing::SquarePagePdf(kSize, c.content, "<< /XObject << /Im1 5 0 R >> >>", {c.image});
        const std::string pdf = dir.Write("fault" + std::to_string(i) + ".pdf", bytes);
        const testing::RgbImage pop = testing::RenderWithTool(false, pdf, dir.File("fault" + std::to_string(i)));
        ASSERT_EQ(pop.width, kSize) << "pdftoppm gave no page";
        const Ours ours = RenderOurs(bytes);
        ASSERT_TRUE(ours.ok);
        EXPECT_TRUE(ours.messages.empty()) << ours.messages[0];
        EXPECT_GE(testing::MatchShare(ours.image, pop, 8), c.floor);
        const UInt8* after = ours.image.At(110, 110);
        EXPECT_EQ(std::vector<int>(after, after + 3), (std::vector<int>{0, 0, 255}));
    }
}

// A decode error after six rows of samples: those rows are drawn as
// pdftoppm draws them, and the page goes on. (What follows the error
// differs: pdftoppm skips the bad byte and reads on.)
TEST(ImageRenderPage, ADecodeErrorKeepsTheRowsBeforeIt) {
    KZR_REQUIRE_TOOL("pdftoppm");
    support::ScratchDir dir("kzr-image-decode-error");
    const std::string rgb = Samples(3, RgbSample);
    std::string hex;
    char byte[3];
    for (unsigned char c : rgb) {
        std::snprintf(byte, sizeof byte, "%02x", c);
        hex += byte;
    }
    hex.insert(16 * 3 * 2 * 6, "zz");
    const std::string bytes = testing::SquarePagePdf(
        kSize, "q 80 0 0 80 20 20 cm /Im1 Do Q 0 0 1 rg 100 0 20 20 re f", "<< /XObject << /Im1 5 0 R >> >>",
        {ImageXObject("/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /ASCIIHexDecode", hex + ">")});
    const std::string pdf = dir.Write("error.pdf", bytes);
    const testing::RgbImage pop = testing::RenderWithTool(false, pdf, dir.File("error"));
    ASSERT_EQ(pop.width, kSize) << "pdftoppm gave no page";
    const Ours ours = RenderOurs(bytes);
    ASSERT_TRUE(ours.ok);
    // Image rows 0 to 5 are device rows 20 to 49.
    for (int y = 20; y < 50; ++y) {
        for (int x = 20; x < 100; ++x) {
            for (int c = 0; c < 3; ++c) ASSERT_NEAR(ours.image.At(x, y)[c], pop.At(x, y)[c], 8) << x << ", " << y;
        }
    }
    const UInt8* after = ours.image.At(110, 110);
    EXPECT_EQ(std::vector<int>(after, after + 3), (std::vector<int>{0, 0, 255}));
}

// The pooled buffers of one image serve the next one on the page and still
// hold its pixels: an image, or the soft mask of one, whose data ends early
// draws the same page after a complete image of the same size as without
// it, with one image worker or four.
TEST(ImageRenderPage, AnImageDrawnAfterAnotherShowsNoneOfItsPixels) {
    constexpr int kWidth = 100;
    constexpr int kHeight = 4000;
    // An 8-bit kWidth x kHeight image whose data holds its first rows only.
    const auto image = [](const std::string& entries, int channels, int rows, int (*sample)(int x, int y, int c)) {
        std::string s;
        s.reserve(size_t(kWidth) * rows * channels);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < channels; ++c) s += static_cast<char>(sample(x, y, c));
        return "<< /Type /XObject /Subtype /Image /Width " + std::to_string(kWidth) + " /Height " +
               std::to_string(kHeight) + " /BitsPerComponent 8 " + entries + " /Length LEN >>\nstream\n" + s +
               "\nendstream";
    };
    const auto gradient = [](int x, int y, int c) { return c == 0 ? x * 255 / kWidth : (c == 1 ? y * 255 / kHeight : 128); };
    const auto green = [](int, int, int c) { return c == 1 ? 255 : 0; };
    const auto opaque = [](int, int, int) { return 255; };
    const std::string rgb = "/ColorSpace /DeviceRGB";
    const std::string gray = "/ColorSpace /DeviceGray";
    // Objects 5 and 6: the image drawn second (Im1) and the one before it
    // (Im2); 7 and 8 their soft masks.
    const struct {
        const char* name;
        std::vector<std::string> objects;
    } cases[] = {
        {"image ends inside a slice", {image(rgb, 3, 1500, gradient), image(rgb, 3, kHeight, green)}},
        {"image ends where a slice begins", {image(rgb, 3, 2048, gradient), image(rgb, 3, kHeight, green)}},
        {"soft mask ends early",
         {image(rgb + " /SMask 7 0 R", 3, kHeight, gradient), image(rgb + " /SMask 8 0 R", 3, kHeight, green),
          image(gray, 1, 1500, opaque), image(gray, 1, kHeight, opaque)}},
    };
    const std::string resources = "<< /XObject << /Im1 5 0 R /Im2 6 0 R >> >>";
    // The white fill hides the first image; only what the second one's
    // draw reads of it could show.
    const std::string alone = "1 g 0 0 120 120 re f q 100 0 0 100 10 10 cm /Im1 Do Q";
    const std::string after = "q 100 0 0 100 10 10 cm /Im2 Do Q " + alone;
    const testing::RgbImage white{kSize, kSize, std::vector<UInt8>(size_t(kSize) * kSize * 3, 255)};
    for (const char* workers : {"1", "4"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", workers " + workers);
            const auto draw = [&](const std::string& content) {
                BuiltInRasterizer rast;
                rast.SetRasterizerOption("threads", workers);
                return RenderWith(rast, testing::SquarePagePdf(kSize, content, resources, c.objects));
            };
            const Ours expected = draw(alone);
            const Ours drawn = draw(after);
            ASSERT_TRUE(expected.ok);
            ASSERT_TRUE(drawn.ok);
            EXPECT_LT(testing::MatchShare(expected.image, white, 0), 80.0) << "the image's first rows are drawn";
            EXPECT_EQ(testing::MatchShare(drawn.image, expected.image, 0), 100.0);
        }
    }
}

// The rasteriser outlives the document it drew: what it keeps between
// images must not hold the document's colour spaces (here the CalGray
// space of a gray image, and a transfer function's space).
TEST(ImageRenderPage, TheRasteriserOutlivesTheDocumentsItDrew) {
    const std::string samples = Samples(1, GraySample);
    for (const char* content : {"q 80 0 0 80 20 20 cm /Im1 Do Q", "q /T gs 80 0 0 80 20 20 cm /Im1 Do Q"}) {
        SCOPED_TRACE(content);
        auto rast = std::make_unique<BuiltInRasterizer>();
        {
            const std::string bytes = testing::SquarePagePdf(
                kSize, content, "<< /XObject << /Im1 5 0 R >> /ExtGState << /T 6 0 R >> >>",
                {ImageXObject("/ColorSpace [/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 1 >>] /BitsPerComponent 8",
                              samples),
                 "<< /TR 7 0 R >>", "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>"});
            ASSERT_TRUE(RenderWith(*rast, bytes).ok);
        }
        rast.reset();
    }
}

// A one-bit image of 100000 x 100000 pixels drawn into 10, whose data ends
// after 1000 bytes: its buffers stay within the pipeline's limits, and the
// page goes on.
TEST(ImageRenderPage, AHugeImageDrawnSmallStaysWithinTheMemoryLimits) {
    const std::string bytes = testing::SquarePagePdf(
        kSize, "q 10 0 0 10 50 50 cm /Im1 Do Q 0 0 1 rg 100 0 20 20 re f", "<< /XObject << /Im1 5 0 R >> >>",
        {"<< /Type /XObject /Subtype /Image /Width 100000 /Height 100000 /ColorSpace /DeviceGray "
         "/BitsPerComponent 1 /Length LEN >>\nstream\n" + std::string(1000, '\x55') + "\nendstream"});
    const Ours ours = RenderOurs(bytes);
    ASSERT_TRUE(ours.ok);
    EXPECT_LE(ours.messages.size(), 1u);
    const UInt8* after = ours.image.At(110, 110);
    EXPECT_EQ(std::vector<int>(after, after + 3), (std::vector<int>{0, 0, 255}));
}


// The number of the pixels of a render that differ from the colour.
int PixelsOtherThan(const testing::RgbImage& image, int r, int g, int b) {
    int n = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const UInt8* p = image.At(x, y);
            n += std::abs(p[0] - r) > 8 || std::abs(p[1] - g) > 8 || std::abs(p[2] - b) > 8;
        }
    }
    return n;
}

// A JBIG2 image whose page is an intermediate region refined by the region
// after it came out white, without a word; jbig2dec's own failure on a page
// it cannot decode is now said through the error callback. poppler decodes
// JBIG2 with a decoder of its own: the refined page, four pixels a sample,
// is drawn as it draws it (compared at the middle of each sample's cell,
// which the readers' smoothing leaves alone).
TEST(ImageRenderPage, RefinedJBIG2IsDrawnAndAPageJbig2decCannotDecodeIsReported) {
    KZR_REQUIRE_TOOL("pdftoppm");
    support::ScratchDir dir("kzr-image-jbig2");
    const UInt32 w = 24, h = 16;
    std::string target;
    const std::string entries = "/Width 24 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 1";
    const std::string content = "q 96 0 0 64 12 28 cm /Im1 Do Q 0 0 1 rg 100 0 20 20 re f";
    const std::string refined = testing::SquarePagePdf(
        kSize, content, "<< /XObject << /Im1 5 0 R >> >>",
        {testing::EncodedImageObj(entries, "JBIG2Decode", testing::RefinedJBIG2Page(w, h, target))});
    const testing::RgbImage pop = testing::RenderWithTool(false, dir.Write("refined.pdf", refined), dir.File("refined"));
    ASSERT_EQ(pop.width, kSize) << "pdftoppm gave no page";
    const Ours ours = RenderOurs(refined);
    ASSERT_TRUE(ours.ok);
    EXPECT_TRUE(ours.messages.empty()) << ours.messages[0];
    int wrong = 0, wrong_by_pdftoppm = 0;
    for (UInt32 y = 0; y < h; ++y) {
        for (UInt32 x = 0; x < w; ++x) {
            const bool black = testing::BitAt(target, w, x, y);
            const int px = 12 + 4 * int(x) + 2, py = kSize - 28 - 64 + 4 * int(y) + 2;
            wrong += (ours.image.At(px, py)[0] < 128) != black;
            wrong_by_pdftoppm += (pop.At(px, py)[0] < 128) != black;
        }
    }
    EXPECT_EQ(wrong_by_pdftoppm, 0);
    EXPECT_EQ(wrong, 0);

    const Ours failed = RenderOurs(testing::SquarePagePdf(
        kSize, content, "<< /XObject << /Im1 5 0 R >> >>",
        {testing::EncodedImageObj(entries, "JBIG2Decode", testing::UndecodableJBIG2Page(w, h))}));
    ASSERT_TRUE(failed.ok);
    ASSERT_EQ(failed.messages.size(), 1u);
    EXPECT_NE(failed.messages[0].find("intermediate generic region"), std::string::npos) << failed.messages[0];
    const UInt8* after = failed.image.At(110, 110);
    EXPECT_EQ(std::vector<int>(after, after + 3), (std::vector<int>{0, 0, 255}));
}

// JPEG 2000 images: a grey one without a colour space of its own was read
// as RGB and drawn three times across; an RGB one with an opacity channel
// and /SMaskInData 1 was drawn opaque. mutool draw masks such an image by
// its opacity channel as we do now (pdftoppm misreads its samples, and is
// asked about the others; mutool's smoothing of the enlarged colour and
// opacity together passes the tolerance at some edges between samples).
TEST(ImageRenderPage, GreyJPEG2000AndTheSoftMaskInItsDataMatchTheReaders) {
    KZR_REQUIRE_TOOL("pdftoppm");
    KZR_REQUIRE_TOOL("mutool");
    support::ScratchDir dir("kzr-image-jpx");
    using namespace Filters::testing;
    std::string gray;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) gray.push_back(static_cast<char>(GraySample(x, y, 0)));
    // Smooth planes (16 levels a sample, as above): where the readers blend
    // neighbouring samples they stay within the tolerance.
    std::string rgba_samples;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            for (int c = 0; c < 4; ++c) rgba_samples.push_back(static_cast<char>(c == 3 ? 255 - x * 16 : RgbSample(x, y, c)));
    const std::string rgba = MakeJP2(rgba_samples, 16, 16, 4, 16, {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 1, 0}});
    const struct {
        const char* name;
        std::string image;
        double poppler_floor, mupdf_floor;
    } cases[] = {
        {"grey, no colour space", testing::EncodedImageObj("/Width 16 /Height 16", "JPXDecode", MakeJP2(gray, 16, 16, 1, 17, {})),
         98.5, 99.9},
        {"opacity channel, /SMaskInData 1",
         testing::EncodedImageObj("/Width 16 /Height 16 /ColorSpace /DeviceRGB /SMaskInData 1", "JPXDecode", rgba), 0,
         98.5},
        {"opacity channel, /SMaskInData 0",
         testing::EncodedImageObj("/Width 16 /Height 16 /ColorSpace /DeviceRGB /SMaskInData 0", "JPXDecode", rgba), 98.5,
         0},
    };
    std::string table;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string bytes = testing::SquarePagePdf(kSize, "0 0 1 rg 0 0 120 120 re f q 80 0 0 80 20 20 cm /Im1 Do Q",
                                                         "<< /XObject << /Im1 5 0 R >> >>", {c.image});
        const Ours ours = RenderOurs(bytes);
        ASSERT_TRUE(ours.ok);
        EXPECT_TRUE(ours.messages.empty()) << ours.messages[0];
        testing::ExpectSharesAtLeast(dir, "jpx" + std::to_string(i), c.name, bytes, ours.image, c.poppler_floor,
                                     c.mupdf_floor, table);
    }
    std::printf("%s", table.c_str());
}

// A JPEG of one pixel under /Width 20 /Height 10: data shorter than one row
// of the dictionary's size was not drawn at all. It is drawn as far as it
// goes, that pixel in the first sample's place and the rest as data that
// ends early (white), as pdftoppm draws it (mutool fills the rest black).
TEST(ImageRenderPage, AJPEGOfFewerPixelsThanItsDictionaryIsDrawn) {
    KZR_REQUIRE_TOOL("pdftoppm");
    support::ScratchDir dir("kzr-image-short-jpeg");
    const std::string bytes = testing::SquarePagePdf(
        kSize, "0 0 1 rg 0 0 120 120 re f q 80 0 0 40 20 40 cm /Im1 Do Q", "<< /XObject << /Im1 5 0 R >> >>",
        {testing::EncodedImageObj("/Width 20 /Height 10 /ColorSpace /DeviceRGB /BitsPerComponent 8", "DCTDecode",
                                  testing::OnePixelJpeg(200, 30, 30))});
    const testing::RgbImage pop = testing::RenderWithTool(false, dir.Write("jpeg.pdf", bytes), dir.File("jpeg"));
    ASSERT_EQ(pop.width, kSize) << "pdftoppm gave no page";
    const Ours ours = RenderOurs(bytes);
    ASSERT_TRUE(ours.ok);
    EXPECT_TRUE(ours.messages.empty()) << ours.messages[0];
    // The pixel's 4 x 4 cell, and white below it.
    for (const auto& [x, y, r] : std::vector<std::tuple<int, int, int>>{{21, 41, 200}, {22, 43, 200}, {21, 50, 255},
                                                                        {90, 70, 255}}) {
        EXPECT_NEAR(ours.image.At(x, y)[0], r, 8) << x << ", " << y;
        EXPECT_NEAR(pop.At(x, y)[0], r, 8) << "pdftoppm " << x << ", " << y;
    }
    EXPECT_GE(testing::MatchShare(ours.image, pop, 8), 98.5);
}

// Images of a quarter of a point at the corner of the form that draws
// them, in a hundred places: the form's box, snapped to whole pixels, could
// leave the image's pixel outside it, and the image was not drawn (here 56
// of 100 were lost). Each now keeps at least one pixel, as both readers
// draw one.
TEST(ImageRenderPage, QuarterPointImagesAtTheEdgeOfTheirFormAreDrawn) {
    KZR_REQUIRE_TOOL("pdftoppm");
    support::ScratchDir dir("kzr-image-tiny");
    std::string content = "0 0 1 rg 0 0 120 120 re f";
    std::vector<std::pair<double, double>> places;
    for (int i = 0; i < 10; ++i) {
        for (int j = 0; j < 10; ++j) {
            places.emplace_back(5 + i * 11 + j * 0.1, 5 + j * 11 + i * 0.1);
            char cm[64];
            std::snprintf(cm, sizeof cm, " q 1 0 0 1 %.2f %.2f cm /Fm Do Q", places.back().first, places.back().second);
            content += cm;
        }
    }
    const std::string bytes = testing::SquarePagePdf(
        kSize, content, "<< /XObject << /Fm 6 0 R >> >>",
        {"<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
         "/Length LEN >>\nstream\n" + std::string("\xFF\0\0\xFF\0\0\xFF\0\0\xFF\0\0", 12) + "\nendstream",
         "<< /Type /XObject /Subtype /Form /BBox [0 0 4 4] /Resources << /XObject << /Im 5 0 R >> >> /Length LEN >>\n"
         "stream\nq 0.25 0 0 0.25 0 0 cm /Im Do Q\nendstream"});
    const testing::RgbImage pop = testing::RenderWithTool(false, dir.Write("tiny.pdf", bytes), dir.File("tiny"));
    ASSERT_EQ(pop.width, kSize) << "pdftoppm gave no page";
    const Ours ours = RenderOurs(bytes);
    ASSERT_TRUE(ours.ok);
    // Every image paints a pixel next to its place.
    const auto painted_near = [](const testing::RgbImage& image, double px, double py) {
        const int cx = static_cast<int>(px), cy = kSize - 1 - static_cast<int>(py);
        for (int y = cy - 1; y <= cy + 1; ++y)
            for (int x = cx - 1; x <= cx + 1; ++x)
                if (image.At(x, y)[0] > 8) return true;
        return false;
    };
    int lost = 0, lost_by_pdftoppm = 0;
    for (const auto& [x, y] : places) {
        lost += !painted_near(ours.image, x, y);
        lost_by_pdftoppm += !painted_near(pop, x, y);
    }
    EXPECT_EQ(lost_by_pdftoppm, 0);
    EXPECT_EQ(lost, 0);
    EXPECT_LE(PixelsOtherThan(ours.image, 0, 0, 255), PixelsOtherThan(pop, 0, 0, 255));
}

// A one-bit image of 100000 x 10000 pixels drawn into 100 x 10: its slices
// of full-size rows (a byte a pixel) passed the pipeline's memory limit and
// the draw failed with "Bad Allocation". It is read shrunk to what the page
// needs and drawn as pdftoppm draws it: black on the left of the upper half,
// on the right of the lower half. (mutool draw refuses it: "image is too
// wide".)
TEST(ImageRenderPage, AHugeOneBitImageIsReadAtTheResolutionThePageNeeds) {
    KZR_REQUIRE_TOOL("pdftoppm");
    support::ScratchDir dir("kzr-image-huge");
    const std::string bytes = testing::SquarePagePdf(
        kSize, "0 0 1 rg 0 0 120 120 re f q 100 0 0 10 10 55 cm /Im1 Do Q", "<< /XObject << /Im1 5 0 R >> >>",
        {testing::EncodedImageObj("/Width 100000 /Height 10000 /ColorSpace /DeviceGray /BitsPerComponent 1",
                                  "FlateDecode", testing::HalvesOneBitFlate(100000, 10000))});
    const Ours ours = RenderOurs(bytes);
    ASSERT_TRUE(ours.ok);
    EXPECT_TRUE(ours.messages.empty()) << ours.messages[0];
    const testing::RgbImage pop = testing::RenderWithTool(false, dir.Write("huge.pdf", bytes), dir.File("huge"));
    ASSERT_EQ(pop.width, kSize) << "pdftoppm gave no page";
    // Device rows 55 to 64; pdftoppm's render is a row taller (its rows 56
    // to 58 and 61 to 63 are ours), and its white is 246.
    for (int y : {56, 57, 58, 61, 62, 63}) {
        for (int x : {12, 30, 58, 62, 90, 108}) {
            const bool black = (y < 60) == (x < 60);
            EXPECT_NEAR(ours.image.At(x, y)[0], black ? 0 : 255, 8) << x << ", " << y;
            EXPECT_NEAR(pop.At(x, y)[0], black ? 0 : 246, 8) << "pdftoppm " << x << ", " << y;
        }
    }
}
}  // namespace
}  // namespace kzr::PDF
