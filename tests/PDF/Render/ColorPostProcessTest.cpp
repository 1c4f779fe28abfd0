// The colour post-process of a finished BGRA bitmap: inversion, the gray
// map, the night mode and the region they convert; the one-colour form of
// the rasteriser; and a page rendered with each mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/Render/BuiltInRasterizer.h"
#include "PDF/Render/ColorPostProcess.h"
#include "PDF/Render/PDFRasterizer.h"
#include "PDF/Render/PageCompareSupport.h"

namespace color_post_process_test {

using namespace kzr;
using namespace kzr::PDF;
using Bytes = std::vector<UInt8>;

// width x height pixels, rows stride bytes apart (0: width x 4).
struct Bitmap {
    // desc points into bytes, so bytes must be declared, and with that built, before desc. The
    // description takes the height first, then the width.
    Bitmap(UInt32 w, UInt32 h, Bytes pixels, Int64 stride = 0, UInt32 components = 4)
        : bytes(std::move(pixels)), desc{h, w, components, 8, stride, bytes.data()} {}
    // Forwards to ConvertBitmapColors with the identity matrix, so a region is given directly in
    // pixels. An empty map goes in as a null table of size 0, and the defaults of -1 choose the
    // built-in night mode parameters.
    void Convert(Int32 mode, const Rect* region = nullptr, const OutputSubRect* sub = nullptr,
                 const std::vector<UInt32>& map = {}, double a = -1, double b = -1, double c = -1) {
        const Common::Matrix2D identity;
        ConvertBitmapColors(desc, mode, &identity, region, sub, map.empty() ? nullptr : map.data(),
                            UInt32(map.size()), a, b, c);
    }
    Bytes bytes;
    BitmapDescription desc;
};

// The message of the exception the conversion throws, or an empty string when it finishes.
std::string ReportOf(Bitmap& bm, Int32 mode) {
    try {
        bm.Convert(mode);
    } catch (const Common::Exception& e) {
        return e.GetMessage();
    }
    return "";
}

// One negative parameter is enough for the built-in set: the first three cases put the -1 in a, b
// and c in turn. With a = 1 pure green becomes its luma, 0.587 x 255 = 149.7, so 150, and a = 7
// gives the same after clamping. The alpha bytes 200 and 9 come through unchanged.
TEST(ConvertBitmapColors, NightModePixels) {
    struct Case {
        const char* what;
        double a, b, c;
        Bytes in, want;  // blue, green, red, alpha
    };
    const std::vector<Case> cases = {
        {"built-in: white", -1, 0, 0, {255, 255, 255, 200}, {0, 0, 0, 200}},
        {"built-in: black", 0, -1, 0, {0, 0, 0, 255}, {166, 166, 166, 255}},
        {"built-in: mid gray", 0, 0, -1, {128, 128, 128, 255}, {83, 83, 83, 255}},
        {"built-in: red", -1, -1, -1, {0, 0, 255, 255}, {41, 41, 206, 255}},
        {"built-in: green", -1, -1, -1, {0, 255, 0, 9}, {24, 190, 24, 9}},
        {"all zero: white", 0, 0, 0, {0, 255, 0, 255}, {255, 255, 255, 255}},
        {"luma only", 1, 0, 0, {0, 255, 0, 255}, {150, 150, 150, 255}},
        {"clamped to 1", 7, 0, 0, {0, 255, 0, 255}, {150, 150, 150, 255}},
    };
    for (const Case& c : cases) {
        // A bitmap of a single pixel, so c.want is its whole contents.
        Bitmap bm(1, 1, c.in);
        bm.Convert(3, nullptr, nullptr, {}, c.a, c.b, c.c);
        EXPECT_EQ(bm.bytes, c.want) << c.what;
    }
}

TEST(ConvertBitmapColors, InversionAndGrayMap) {
    const Bytes pixels = {0, 255, 0, 128, 10, 20, 30, 255, 255, 255, 255, 0};
    Bitmap bm(3, 1, pixels);
    bm.Convert(1);
    // Blue, green and red become 255 minus themselves, 10, 20, 30 turning into 245, 235, 225; the
    // alphas 128, 255 and 0 stay.
    EXPECT_EQ(bm.bytes, (Bytes{255, 0, 255, 128, 245, 235, 225, 255, 0, 0, 0, 0}));
    // Besides testing the round trip, this puts the original pixels back, and the gray map below
    // is applied to them.
    bm.Convert(1);
    EXPECT_EQ(bm.bytes, pixels) << "twice restores";

    // Entry i of the table: blue i, green 255 - i, red 7, alpha 1. Pure
    // green has luma 150; (10, 20, 30) has 22; white 255.
    std::vector<UInt32> map(256);
    // Packed with alpha in the top byte and blue in the lowest: entry 150 is 0x01076996, that is
    // red 7, green 105, blue 150. The alpha of 1 must not show up in the result.
    for (UInt32 i = 0; i < 256; ++i) map[i] = 0x01070000u | (255 - i) << 8 | i;
    bm.Convert(2, nullptr, nullptr, map);
    EXPECT_EQ(bm.bytes, (Bytes{150, 105, 7, 128, 22, 233, 7, 255, 255, 0, 7, 0})) << "the alpha is kept";

    // A short table maps every gray level onto itself.
    Bitmap gray(3, 1, pixels);
    // The single entry is pure blue, which appears nowhere in the result: a table of fewer than
    // 256 entries is passed over and not used in part.
    gray.Convert(2, nullptr, nullptr, {0xFF0000FFu});
    EXPECT_EQ(gray.bytes, (Bytes{150, 150, 150, 128, 22, 22, 22, 255, 255, 255, 255, 0}));

    Bitmap other(3, 1, pixels);
    // Run one after the other on the same bitmap, so a change made by one of the three modes would
    // show in the single comparison.
    other.Convert(0);
    other.Convert(4);
    other.Convert(-1);
    EXPECT_EQ(other.bytes, pixels) << "modes without a conversion";
}

// Pixel i lies in row i / 4, column i % 4. Rect(0.5, 1.2, 2.1, 1.8) widens to columns 0 to 2 of
// row 1, pixels 4 to 6. The sub-rectangle {0, 0, 3, 2} starts at column 1, row 1 and ends before
// column 3, row 2, leaving 5 and 6. Its last two values act as a size: {-9, -9, 3, 3} ends at -6
// and misses the bitmap.
TEST(ConvertBitmapColors, RegionsLimitThePixels) {
    // 4 x 3 black pixels; the converted ones become white.
    struct Case {
        const char* what;
        bool has_rect;
        Rect rect;
        bool has_sub;
        OutputSubRect sub;
        std::vector<int> white;  // pixel indices
    };
    const std::vector<Case> cases = {
        {"whole bitmap", false, {}, false, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"rectangle out to whole pixels", true, Rect(0.5, 1.2, 2.1, 1.8), false, {}, {4, 5, 6}},
        {"sub-rectangle from one past its corner", false, {}, true, {0, 0, 3, 2}, {5, 6}},
        {"rectangle beyond the bitmap", true, Rect(2, -5, 40, 1), false, {}, {2, 3}},
        {"rectangle missing the bitmap", true, Rect(10, 10, 20, 20), false, {}, {}},
        {"sub-rectangle missing the bitmap", false, {}, true, {-9, -9, 3, 3}, {}},
    };
    for (const Case& c : cases) {
        Bitmap bm(4, 3, Bytes(48, 0));
        // Makes the black pixels opaque. Inversion keeps the alpha, so the check below looks at
        // the blue byte, at index 4i, to tell white from black.
        for (size_t i = 3; i < 48; i += 4) bm.bytes[i] = 255;
        bm.Convert(1, c.has_rect ? &c.rect : nullptr, c.has_sub ? &c.sub : nullptr);
        std::vector<int> white;
        for (int i = 0; i < 12; ++i)
            if (bm.bytes[size_t(i) * 4] == 255) white.push_back(i);
        EXPECT_EQ(white, c.white) << c.what;
    }
}

TEST(ConvertBitmapColors, BottomUpRowsAndRowsWiderThanThePixels) {
    // Rows of 3 pixels, 16 bytes apart; the last 4 bytes of a row are not
    // pixels.
    Bytes up(32, 0);
    Bitmap bm(3, 2, up, -16);
    // The constructor points desc at the start of the buffer. With a stride of -16 the second row
    // would then lie before the buffer, so the pointer has to move before Convert.
    bm.desc.mp_data = bm.bytes.data() + 16;  // row 0 is the higher one in memory
    bm.Convert(1);
    Bytes want(32, 0);
    // The indices left out are the alphas (3, 7, 11 and 19, 23, 27) and the row ends 12 to 15 and
    // 28 to 31; these must stay 0.
    for (int k : {0, 1, 2, 4, 5, 6, 8, 9, 10, 16, 17, 18, 20, 21, 22, 24, 25, 26}) want[size_t(k)] = 255;
    EXPECT_EQ(bm.bytes, want);
}

TEST(ConvertBitmapColors, ReportsWhatItCannotConvert) {
    // Stride 6 x 4 + 2.
    const Bytes pixels(28 * 2, 9);
    struct Case {
        const char* what;
        Int32 mode;
        Int64 stride;
        UInt32 components;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"inversion, odd stride", 1, 26, 4, "This only works on stride alignments divisible by 4"},
        {"night mode, odd stride", 3, 26, 4, "This only works on stride alignments divisible by 4"},
        {"night mode, 5 components", 3, 28, 5, "This only works on 8 bit BGRA images"},
        {"gray map checks nothing", 2, 26, 4, ""},
    };
    for (const Case& c : cases) {
        Bitmap bm(6, 2, pixels, c.stride, c.components);
        const std::string message = ReportOf(bm, c.mode);
        EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
        // A report has to come before the first pixel is written, so a refused bitmap keeps its
        // bytes.
        if (*c.message) EXPECT_EQ(bm.bytes, pixels) << c.what << ": unchanged";
    }
}

// Components pass through 8 bits: 0.5 x 255 = 127.5 rounds to 128 and 0.2 gives 51. Inverted they
// are 127 and 204, hence the fractions of 255. Night mode turns white into black, as it does for a
// pixel, and the fourth component remains 1.
TEST(PostProcessedColor, OneColourThroughTheRasterisersMode) {
    struct Case {
        Int32 mode;
        double r, g, b;
        std::vector<double> want;
    };
    const std::vector<Case> cases = {
        {0, 1.0, 0.5, 0.2, {1.0, 128 / 255.0, 51 / 255.0, 1.0}},
        {1, 1.0, 0.5, 0.2, {0.0, 127 / 255.0, 204 / 255.0, 1.0}},
        {3, 1.0, 1.0, 1.0, {0.0, 0.0, 0.0, 1.0}},
    };
    for (const Case& c : cases) {
        BuiltInRasterizer rast;
        rast.SetPostProcessMode(c.mode);
        // Negative values select the built-in parameters, as in the bitmap cases.
        if (c.mode == 3) rast.SetNightModeParameters(-1, -1, -1);
        const Common::ColorComponents got = rast.GetPostProcessedColor(c.r, c.g, c.b);
        for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(got[k], c.want[size_t(k)]) << c.mode << " component " << k;
    }
}

// A red square on white through the drawing adapter's rasteriser, in each
// mode.
TEST(PostProcessPage, EachModeConvertsTheRenderedPage) {
    constexpr int kSide = 20;
    // The red rectangle covers x from 0 to 10 of 20, the left half over the full height.
    const std::string bytes = kzr::PDF::testing::SquarePagePdf(kSide, "1 0 0 rg 0 0 10 20 re f");
    struct Case {
        const char* what;
        Int32 mode;
        // Kept as int, so that a failed comparison prints numbers and not characters.
        std::vector<int> red_half, white_half;  // blue, green, red, alpha
    };
    const std::vector<Case> cases = {
        {"none", PDFRasterizer::e_postprocess_none, {0, 0, 255, 255}, {255, 255, 255, 255}},
        {"inverted", PDFRasterizer::e_postprocess_invert, {255, 255, 0, 255}, {0, 0, 0, 255}},
        {"gray map of the colours", PDFRasterizer::e_postprocess_colour_map, {76, 76, 76, 255}, {255, 255, 255, 255}},
        {"night mode", PDFRasterizer::e_postprocess_night_mode, {41, 41, 206, 255}, {0, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        // Document and adapter are new for each mode, so no state of an earlier conversion can
        // reach the next.
        PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
        Page page(doc.GetPageIterator().Current().GetSDFObj());
        PDFRasterizer adapter(true, PDFRasterizer::e_builtin);
        adapter.GetRasterizer().SetPostProcessMode(c.mode);
        adapter.GetRasterizer().SetNightModeParameters(-1, -1, -1);
        std::vector<UInt8> bgra(size_t(kSide) * kSide * 4, 255);
        const Common::Matrix2D device(1, 0, 0, -1, 0, kSide);
        ASSERT_TRUE(adapter.Rasterize(page, bgra.data(), kSide, kSide, 0, 4, false, device, nullptr, nullptr, nullptr,
                                      nullptr))
            << c.what;
        // Row 10, columns 4 and 15: well inside the two halves and away from the edge at x = 10,
        // so a blended edge pixel cannot blur the result. With no table set, the gray map turns
        // red into its luma, 0.299 x 255 = 76.
        const UInt8* left = &bgra[(size_t(10) * kSide + 4) * 4];
        const UInt8* right = &bgra[(size_t(10) * kSide + 15) * 4];
        EXPECT_EQ(std::vector<int>(left, left + 4), c.red_half) << c.what;
        EXPECT_EQ(std::vector<int>(right, right + 4), c.white_half) << c.what;
    }
}

}  // namespace color_post_process_test
