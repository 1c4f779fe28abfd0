// The in-place conversion of a BGRA bitmap: the luminance against rounded
// real division, every format's bytes and padded rows against a copy of the
// input converted separately, the untouched padding, and the cases that
// must leave the bitmap alone (cancel, unknown format, BGRA itself).
#include "PDF/Color/BGRABitmapConvert.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kzr::PDF::Color {
namespace {

// Rounded x * w / 255 in doubles; never a tie since 255 is odd.
UInt32 RefMul(UInt32 x, UInt32 w) { return UInt32(std::lround(double(x) * w / 255.0)); }

// The weights add up to 255, so white stays 255 and the sum of the rounded parts cannot exceed a
// byte. Each part is rounded by itself: red 30, green 20, blue 10 give 8.94, 11.76 and 1.14, so 9
// + 12 + 1 = 22.
UInt8 RefGray(UInt8 r, UInt8 g, UInt8 b) { return UInt8(RefMul(r, 76) + RefMul(g, 150) + RefMul(b, 29)); }

TEST(BGRABitmapConvert, GrayWeights)
{
    // The fields follow the byte order of the bitmap, blue first, while BGRAGray takes red first.
    struct Case {
        UInt8 b, g, r;
        UInt8 gray;
    };
    for (const Case& c : {Case{255, 255, 255, 255}, Case{0, 0, 255, 76}, Case{0, 255, 0, 150}, Case{255, 0, 0, 29},
                          Case{10, 20, 30, 22}, Case{0, 0, 0, 0}})
        EXPECT_EQ(BGRAGray(c.r, c.g, c.b), c.gray) << int(c.b) << " " << int(c.g) << " " << int(c.r);
    // Goes through all 256 byte values for the three weights, so the integer division is compared
    // over its full input range for gray.
    for (UInt32 x = 0; x < 256; ++x)
        for (UInt32 w : {76u, 150u, 29u}) ASSERT_EQ(BGRAMulDiv255(x, w), RefMul(x, w)) << x << " * " << w;
}

// The conversion overwrites bytes, so original keeps the input from which the expected pixels are
// computed.
struct ConvBitmap {
    BGRABitmapInfo info;
    std::vector<UInt8> bytes;
    std::vector<UInt8> original;
};

// Pixels of varied bytes; the padding past 4 * width holds 0xEE.
ConvBitmap MakeConvBitmap(UInt32 width, UInt32 height, UInt64 stride)
{
    ConvBitmap m;
    m.info.width = width;
    m.info.height = height;
    m.info.stride = stride;
    m.info.length = stride * height;
    // The whole buffer is filled first and the pixels are written over it, which leaves the marker
    // only in the padding.
    m.bytes.assign(std::size_t(stride * height), 0xEE);
    UInt32 seed = 12345;
    for (UInt32 y = 0; y < height; ++y)
        for (UInt32 i = 0; i < 4 * width; ++i) {
            // A fixed seed and unsigned wrap-around give the same bytes on each run. The next line
            // takes bits from 16 up, because the low bits of such a generator repeat after a short
            // period.
            seed = seed * 1103515245u + 12345u;
            m.bytes[y * stride + i] = UInt8(seed >> 16);
        }
    m.original = m.bytes;
    return m;
}

TEST(BGRABitmapConvert, EveryFormatAgainstItsLayout)
{
    struct Case {
        const char* what;
        Int32 format;
        UInt64 pixel;  // output bytes per pixel; 4 keeps the stride
    };
    for (const Case& c : {Case{"RGBA", e_bitmap_rgba, 4}, Case{"RGB", e_bitmap_rgb, 3}, Case{"BGR", e_bitmap_bgr, 3},
                          Case{"gray", e_bitmap_gray, 1}, Case{"gray alpha", e_bitmap_gray_alpha, 2}}) {
        for (UInt32 width : {1u, 3u, 5u, 8u}) {
            // With a pad of 8 the input rows are longer than their pixels, which shows whether
            // rows are read at the stride and not at 4 * width.
            for (UInt64 pad : {0u, 8u}) {
                SCOPED_TRACE(std::string(c.what) + " width " + std::to_string(width) + " pad " + std::to_string(pad));
                const UInt32 height = 4;
                const UInt64 stride = 4 * width + pad;
                ConvBitmap m = MakeConvBitmap(width, height, stride);
                ConvertBGRABitmap(m.info, m.bytes.data(), c.format);
                // Packed rows are rounded up to a multiple of 4: three RGB pixels take 9 bytes and
                // give (9 + 3) / 4 * 4 = 12. RGBA keeps the input stride with its padding.
                const UInt64 row = c.pixel == 4 ? stride : (c.pixel * width + 3) / 4 * 4;
                ASSERT_EQ(m.info.stride, row);
                ASSERT_EQ(m.info.length, row * height);
                for (UInt32 y = 0; y < height; ++y) {
                    for (UInt32 x = 0; x < width; ++x) {
                        // Input rows are found with the old stride and output rows with the new
                        // one; m.info already holds the new one at this point.
                        const UInt8* in = &m.original[y * stride + 4 * x];
                        const UInt8* out = &m.bytes[y * row + c.pixel * x];
                        std::vector<UInt8> want;
                        switch (c.format) {
                            case e_bitmap_rgba: want = {in[2], in[1], in[0], in[3]}; break;
                            case e_bitmap_rgb: want = {in[2], in[1], in[0]}; break;
                            case e_bitmap_bgr: want = {in[0], in[1], in[2]}; break;
                            case e_bitmap_gray: want = {RefGray(in[2], in[1], in[0])}; break;
                            default: want = {RefGray(in[2], in[1], in[0]), in[3]}; break;
                        }
                        ASSERT_EQ(std::vector<UInt8>(out, out + c.pixel), want) << "pixel " << x << " row " << y;
                    }
                }
                // Only RGBA leaves the rows where they were, so only there is the padding still at
                // its input offset.
                if (c.format == e_bitmap_rgba) {
                    for (UInt32 y = 0; y < height; ++y)
                        for (UInt64 i = 4 * width; i < stride; ++i) ASSERT_EQ(m.bytes[y * stride + i], 0xEE);
                }
            }
        }
    }
}

TEST(BGRABitmapConvert, RgbRowOfFivePixelsIsPaddedToSixteen)
{
    ConvBitmap m = MakeConvBitmap(5, 2, 20);
    // Five pixels of 3 bytes take 15, rounded up to 16, and two such rows make 32.
    ConvertBGRABitmap(m.info, m.bytes.data(), e_bitmap_rgb);
    EXPECT_EQ(m.info.stride, 16u);
    EXPECT_EQ(m.info.length, 32u);
    // The byte after the last pixel of row 0 is not written: it still holds
    // what the input had there (byte 15 of the first input row).
    EXPECT_EQ(m.bytes[15], m.original[15]);
    // The second input row starts at byte 20 in the order blue, green, red, alpha, so its red is
    // byte 22.
    EXPECT_EQ(m.bytes[16], m.original[22]) << "row 1 starts with its red";
}

TEST(BGRABitmapConvert, GrayAlphaKeepsAlpha)
{
    ConvBitmap m = MakeConvBitmap(1, 1, 4);
    // The helper's bytes are replaced by known ones of the same number, so the info still fits.
    // The gray of 30, 20, 10 is 22.
    m.bytes = {10, 20, 30, 40};
    ConvertBGRABitmap(m.info, m.bytes.data(), e_bitmap_gray_alpha);
    EXPECT_EQ(m.bytes[0], 22);
    EXPECT_EQ(m.bytes[1], 40);
    // The two output bytes are rounded up to 4, which here equals the input stride.
    EXPECT_EQ(m.info.stride, 4u);
}

TEST(BGRABitmapConvert, LeavesTheBitmapAlone)
{
    struct Case {
        const char* what;
        Int32 format;
        bool cancelled;
    };
    for (const Case& c : {Case{"cancelled RGB", e_bitmap_rgb, true}, Case{"cancelled RGBA", e_bitmap_rgba, true},
                          Case{"cancelled gray", e_bitmap_gray, true}, Case{"BGRA", e_bitmap_bgra, false},
                          Case{"CMYK code", 6, false}, Case{"negative code", -1, false}}) {
        SCOPED_TRACE(c.what);
        ConvBitmap m = MakeConvBitmap(3, 2, 16);
        // The info holds only a pointer to the flag, so the variable has to live until the
        // conversion returns. It is set beforehand, so a cancelled conversion sees it from the
        // start.
        const UInt8 cancel = c.cancelled ? 1 : 0;
        m.info.cancel = &cancel;
        ConvertBGRABitmap(m.info, m.bytes.data(), c.format);
        EXPECT_EQ(m.bytes, m.original);
        // Stride and length must stay too, or the info would no longer describe the unchanged
        // bytes.
        EXPECT_EQ(m.info.stride, 16u);
        EXPECT_EQ(m.info.length, 32u);
    }
}

}  // namespace
}  // namespace kzr::PDF::Color
