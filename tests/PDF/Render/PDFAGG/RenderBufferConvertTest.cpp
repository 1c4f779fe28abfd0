// The conversion of a BGRA render buffer into BGRA and gray output: the
// size checks, bottom-up output, the paper backgrounds against source over
// in doubles, unpremultiplication and cancelling.
#include "PDF/Render/PDFAGG/RenderBufferConvert.h"

#include "PDF/Color/ColorSpace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

using namespace kzr;
using namespace kzr::PDF;

namespace {

// A tightly packed image that owns its bytes. Source and Output hand out pointers into px, so the
// image has to outlive them and px must keep its size while they are in use; copying the image
// copies the pixels.
struct ConvImage {
    Int32 w, h, bpp;
    std::vector<UInt8> px;
    ConvImage(Int32 width, Int32 height, Int32 bytes, UInt8 fill) : w(width), h(height), bpp(bytes)
    {
        px.assign(size_t(w * h * bpp), fill);
    }
    // Nothing is range-checked. The byte offset is (y * w + x) * bpp, so pixel (1, 0) of a 5-byte
    // image starts at byte 5.
    UInt8* At(Int32 x, Int32 y) { return px.data() + size_t((y * w + x) * bpp); }
    // The format is fixed to BGRA whatever bpp is, so the tests with 5-byte CMYKA pixels fill in
    // their RenderBufferSource by hand.
    RenderBufferSource Source() const { return {px.data(), w, h, Int64(w) * bpp, kRenderBGRA}; }
    // The caller's format has to fit bpp: 4 bytes for BGRA, 2 for gray with alpha, 5 for CMYKA.
    RenderBufferOutput Output(Int32 format) { return {px.data(), w, h, Int64(w) * bpp, format}; }
};

// The bytes are stored as given, so the caller passes colours already multiplied by the alpha.
void SetPx(UInt8* p, UInt8 b, UInt8 g, UInt8 r, UInt8 a)
{
    p[0] = b;
    p[1] = g;
    p[2] = r;
    p[3] = a;
}

}  // namespace

namespace {

// The checkerboard written out: squares of 7, 204 where both remainders
// by 14 fall on the same side of 7.
unsigned RefChecker(long x, long y, long x0, long y0)
{
    // A C++ remainder takes the sign of the dividend; adding 14 and reducing again brings it into
    // 0..13. One pixel left of the origin gives -1, then 13, which lies in the second square.
    long mx = ((x - x0) % 14 + 14) % 14, my = ((y - y0) % 14 + 14) % 14;
    return (mx < 7) == (my < 7) ? 204 : 253;
}

}  // namespace

// A black pixel of alpha 1 over each pixel of an opaque output shows the
// checkerboard at 254 / 255.
TEST(ConvertRenderBuffer, CheckerboardSquaresFromTheOrigin)
{
    // The output starts opaque because a pixel of alpha 0 would take the source as it is and show
    // no paper.
    ConvImage src(16, 16, 4, 0), out(16, 16, 4, 255);
    for (Int32 y = 0; y < 16; ++y) {
        // Alpha 1 is the smallest that still paints: a source pixel of alpha 0 would leave the
        // output alone.
        for (Int32 x = 0; x < 16; ++x) SetPx(src.At(x, y), 0, 0, 0, 1);
    }
    RenderBufferOptions o;
    o.paper = true;
    o.background = kBackgroundChecker;
    // Unequal offsets reveal mixed-up axes: pixel (9, 11) lies 6, 6 from this origin and is 204,
    // but it would lie 4, 8 from (5, 3) and be 253.
    o.checker_x = 3;
    o.checker_y = 5;
    ASSERT_TRUE(ConvertRenderBuffer(out.Output(kRenderBGRA), src.Source(), o));
    struct Case {
        Int32 x, y;
        unsigned gray;
    };
    const Case cases[] = {{3, 5, 204}, {10, 5, 253}, {2, 5, 253}, {10, 12, 204}, {9, 11, 204}, {3, 12, 253}};
    // Rounded g * 254 / 255 in integers: 204 gives 51816, plus 128 is 51944, plus 51944 >> 8 = 202
    // is 52146, and >> 8 leaves 203. In the same way 253 becomes 252. The black source adds
    // nothing to it.
    auto shown = [](unsigned g) { return (g * 254 + 128 + ((g * 254 + 128) >> 8)) >> 8; };
    for (const Case& c : cases) {
        // The reference itself is held against the hand-written grays first, since the loop over
        // the whole page relies on it.
        EXPECT_EQ(RefChecker(c.x, c.y, 3, 5), c.gray);
        EXPECT_EQ(out.At(c.x, c.y)[1], shown(c.gray)) << c.x << "," << c.y;
    }
    for (Int32 y = 0; y < 16; ++y) {
        for (Int32 x = 0; x < 16; ++x) ASSERT_EQ(out.At(x, y)[0], shown(RefChecker(x, y, 3, 5))) << x << "," << y;
    }
    // An origin far from the page does not overflow the difference.
    o.checker_x = INT32_MIN;
    o.checker_y = INT32_MAX;
    ConvImage far(16, 16, 4, 255);
    ASSERT_TRUE(ConvertRenderBuffer(far.Output(kRenderBGRA), src.Source(), o));
    EXPECT_EQ(far.At(0, 0)[0], shown(RefChecker(0, 0, INT32_MIN, INT32_MAX)));
}

// Each refusal has to return false. The outputs are filled with 77 so that a write made before the
// refusal shows up in the comparisons.
TEST(ConvertRenderBuffer, RefusesWhatItCannotConvert)
{
    // The image named same has the source's size, so the calls that use it can only be refused
    // because of the source.
    ConvImage src(4, 3, 4, 10), out(4, 2, 4, 77), same(4, 3, 4, 77);
    RenderBufferOptions o;
    EXPECT_FALSE(ConvertRenderBuffer(out.Output(kRenderBGRA), src.Source(), o)) << "one row fewer";
    EXPECT_EQ(out.px, std::vector<UInt8>(out.px.size(), 77));
    ConvImage narrow(3, 3, 4, 77);
    EXPECT_FALSE(ConvertRenderBuffer(narrow.Output(kRenderBGRA), src.Source(), o));
    // Size, stride (4 pixels of 4 bytes) and format all fit here; the shared pointer is the one
    // thing left to refuse.
    RenderBufferOutput alias{src.px.data(), 4, 3, 16, kRenderBGRA};
    EXPECT_FALSE(ConvertRenderBuffer(alias, src.Source(), o)) << "the render buffer itself";
    RenderBufferOutput empty{nullptr, 4, 3, 16, kRenderBGRA};
    EXPECT_FALSE(ConvertRenderBuffer(empty, src.Source(), o));
    RenderBufferSource none = src.Source();
    none.buffer = nullptr;
    EXPECT_FALSE(ConvertRenderBuffer(same.Output(kRenderBGRA), none, o));
    // Buffer and size stay valid, which leaves the format value as the only reason to refuse.
    RenderBufferSource odd = src.Source();
    odd.format = 3;
    EXPECT_FALSE(ConvertRenderBuffer(same.Output(kRenderBGRA), odd, o));
    EXPECT_EQ(same.px, std::vector<UInt8>(same.px.size(), 77));
}

// Without paper the rows are copied as they are, empty pixels too; a
// bottom-up output takes row 0 into its highest row.
TEST(ConvertRenderBuffer, BgraRowsAreCopiedTopDownAndBottomUp)
{
    ConvImage src(3, 2, 4, 0);
    // The 24 bytes run from 0 to 161 without wrapping, so all differ and a misplaced byte is
    // noticed. The outputs' fill of 1 is not a multiple of 7 and cannot pass for a copied byte.
    for (size_t i = 0; i < src.px.size(); ++i) src.px[i] = UInt8(i * 7);
    RenderBufferOptions o;
    ConvImage out(3, 2, 4, 1);
    ASSERT_TRUE(ConvertRenderBuffer(out.Output(kRenderBGRA), src.Source(), o));
    EXPECT_EQ(out.px, src.px);

    ConvImage up(3, 2, 4, 1);
    // With a negative stride the pointer still names the lowest address of the buffer, not the
    // start of row 0. Row 0 therefore lands in bytes 12 to 23 and row 1 in bytes 0 to 11.
    RenderBufferOutput flipped{up.px.data(), 3, 2, -12, kRenderBGRA};
    ASSERT_TRUE(ConvertRenderBuffer(flipped, src.Source(), o));
    EXPECT_TRUE(std::equal(src.px.begin(), src.px.begin() + 12, up.px.begin() + 12)) << "row 0 on top in memory";
    EXPECT_TRUE(std::equal(src.px.begin() + 12, src.px.end(), up.px.begin()));
}

// With paper: each source alpha and colour over each background kind,
// against source over in doubles (one step for the rounding of the
// product); empty source pixels leave the output, an empty output pixel
// takes the source as it is.
TEST(ConvertRenderBuffer, BgraOverPaper)
{
    const Int32 kinds[] = {kBackgroundWhite, kBackgroundSolid, kBackgroundChecker};
    for (Int32 kind : kinds) {
        for (UInt8 bg_alpha : {UInt8(255), UInt8(100)}) {
            ConvImage src(16, 16, 4, 0), out(16, 16, 4, 0);
            for (Int32 y = 0; y < 16; ++y) {
                for (Int32 x = 0; x < 16; ++x) {
                    // The alpha grows by column from 0 to 255, so column 0 is empty and column 15
                    // opaque.
                    const UInt8 a = UInt8(x * 17);
                    // No colour exceeds its alpha, as premultiplied pixels require: blue runs from
                    // 0 in row 0 up to a in row 15.
                    SetPx(src.At(x, y), UInt8(a * y / 15), UInt8(a / 2), a, a);
                    // Row 3 is the empty output row; the other rows have alphas from 40 to 190.
                    SetPx(out.At(x, y), 9, 9, 9, y == 3 ? 0 : UInt8(40 + y * 10));
                }
            }
            RenderBufferOptions o;
            o.paper = true;
            o.background = kind;
            o.red = 250;
            o.green = 128;
            o.blue = 3;
            o.alpha = bg_alpha;
            o.checker_x = 2;
            o.checker_y = 1;
            // The conversion overwrites the output alphas that the expected values are computed
            // from, so they are kept in a copy.
            ConvImage before = out;
            ASSERT_TRUE(ConvertRenderBuffer(out.Output(kRenderBGRA), src.Source(), o));
            for (Int32 y = 0; y < 16; ++y) {
                for (Int32 x = 0; x < 16; ++x) {
                    const UInt8* s = src.At(x, y);
                    const UInt8* d = out.At(x, y);
                    const unsigned sa = s[3], da = before.At(x, y)[3];
                    // The source is tested first: at pixel (0, 3) both sides are empty, and the
                    // output keeps its 9, 9, 9, 0 instead of taking the source's zeros.
                    if (sa == 0) {
                        EXPECT_TRUE(std::equal(d, d + 4, before.At(x, y))) << "empty source " << x;
                        continue;
                    }
                    if (da == 0) {
                        EXPECT_TRUE(std::equal(d, d + 4, s)) << "empty output pixel " << x;
                        continue;
                    }
                    // A solid paper counts premultiplied by its own alpha: red 250 at alpha 100
                    // gives about 98. White and checkerboard papers are expected to be the same
                    // for both values of bg_alpha.
                    const double solid_bgr[3] = {3 * bg_alpha / 255.0, 128 * bg_alpha / 255.0, 250 * bg_alpha / 255.0};
                    for (int c = 0; c < 3; ++c) {
                        const double paper = kind == kBackgroundWhite   ? 255.0
                                             : kind == kBackgroundSolid ? solid_bgr[c]
                                                                        : double(RefChecker(x, y, 2, 1));
                        // The source is premultiplied and is added without another product; the
                        // old output colour 9 has no share. Over white, green 51 at alpha 102
                        // gives 51 + 255 * 153 / 255 = 204.
                        const double want = std::min(255.0, s[c] + paper * (255 - sa) / 255.0);
                        EXPECT_NEAR(d[c], want, 1.0) << kind << " " << x << "," << y << " channel " << c;
                    }
                    // The alpha is the union of source and old output, without the paper's alpha:
                    // 102 over 40 gives 102 + 40 - 16 = 126. The tolerance leaves room for a
                    // single rounding to nearest.
                    const double want_a = sa == 255 || da == 255 ? 255 : sa + da - sa * da / 255.0;
                    EXPECT_NEAR(d[3], want_a, 0.51) << x << "," << y;
                }
            }
        }
    }
}

TEST(ConvertRenderBuffer, BgraUnpremultipliedOverPaper)
{
    // An empty output pixel takes the source without mixing in paper, so only the division by the
    // alpha shows in pixel 0.
    ConvImage src(2, 1, 4, 0), out(2, 1, 4, 0);
    SetPx(src.At(0, 0), 20, 40, 60, 100);  // over an empty output pixel: alpha stays 100
    SetPx(src.At(1, 0), 20, 40, 60, 255);
    RenderBufferOptions o;
    o.paper = true;
    o.unpremultiply = true;
    ASSERT_TRUE(ConvertRenderBuffer(out.Output(kRenderBGRA), src.Source(), o));
    // The three quotients are exact, 51, 102 and 153, so the check does not depend on how the
    // division rounds.
    EXPECT_EQ(out.At(0, 0)[0], 20 * 255 / 100);
    EXPECT_EQ(out.At(0, 0)[1], 40 * 255 / 100);
    EXPECT_EQ(out.At(0, 0)[2], 60 * 255 / 100);
    EXPECT_EQ(out.At(0, 0)[3], 100);
    EXPECT_EQ(out.At(1, 0)[2], 60) << "alpha 255 is not divided";
}

// Gray: 76, 150 and 29 of 255 for red, green and blue, within two steps of
// the luminance in doubles; nothing without paper; cancelling stops before
// the next row.
TEST(ConvertRenderBuffer, BgraToGray)
{
    ConvImage src(8, 3, 4, 0);
    for (Int32 y = 0; y < 3; ++y) {
        // These pixels are opaque, so their colours are the same premultiplied or not.
        for (Int32 x = 0; x < 8; ++x) SetPx(src.At(x, y), UInt8(x * 36), UInt8(y * 120), UInt8(255 - x * 30), 255);
    }
    SetPx(src.At(7, 2), 0, 0, 0, 0);
    ConvImage out(8, 3, 2, 0);
    RenderBufferOptions o;
    // Missing paper is not a refusal: the call succeeds and leaves the output as it was.
    ASSERT_TRUE(ConvertRenderBuffer(out.Output(kRenderGrayAlpha), src.Source(), o));
    EXPECT_EQ(out.px, std::vector<UInt8>(out.px.size(), 0)) << "gray needs paper";

    o.paper = true;
    ASSERT_TRUE(ConvertRenderBuffer(out.Output(kRenderGrayAlpha), src.Source(), o));
    for (Int32 y = 0; y < 3; ++y) {
        for (Int32 x = 0; x < 8; ++x) {
            const UInt8* s = src.At(x, y);
            const UInt8* d = out.At(x, y);
            if (s[3] == 0) {
                EXPECT_EQ(d[0], 0);
                EXPECT_EQ(d[1], 0);
                continue;
            }
            // The weights 76, 150 and 29 add up to 255, so white stays 255. Three products rounded
            // one by one can be off by 1.5 together, hence the tolerance of 2.
            EXPECT_NEAR(d[0], 0.298 * s[2] + 0.588 * s[1] + 0.114 * s[0], 2.0) << x << "," << y;
            EXPECT_EQ(d[1], 255);
        }
    }

    ConvImage cancelled(8, 3, 2, 5);
    const CancelFlag set = 1;
    // The paper is still switched on from above, so only the flag can hold the rows back. The
    // options keep a pointer, so the flag has to live until the call returns.
    o.cancel2 = &set;
    // A cancelled conversion also returns true; the result does not tell a caller whether all rows
    // were written.
    ASSERT_TRUE(ConvertRenderBuffer(cancelled.Output(kRenderGrayAlpha), src.Source(), o));
    EXPECT_EQ(cancelled.px, std::vector<UInt8>(cancelled.px.size(), 5));
}

// CMYKA pixels hold 255 - ink, premultiplied: over white paper the ink is
// sa - p, over a solid paper of inks b also b (255 - sa) / 255 of it.
TEST(ConvertRenderBuffer, CmykaToCmyk)
{
    ConvImage src(4, 1, 5, 0);
    // In order: an empty pixel, a translucent one, an opaque one, and one of alpha 30 whose zeros
    // mean full ink.
    const UInt8 pixels[4][5] = {{0, 0, 0, 0, 0}, {10, 60, 0, 100, 100}, {255, 0, 128, 40, 255}, {0, 0, 0, 0, 30}};
    for (Int32 x = 0; x < 4; ++x) std::copy(pixels[x], pixels[x] + 5, src.At(x, 0));
    RenderBufferSource source{src.px.data(), 4, 1, 20, kRenderCMYKA};

    RenderBufferOptions o;
    ConvImage out(4, 1, 5, 99);
    ASSERT_TRUE(ConvertRenderBuffer(out.Output(kRenderCMYKA), source, o));
    EXPECT_EQ(out.px, src.px) << "without paper the values are copied, an empty pixel as zeros";

    o.unpremultiply = true;
    ASSERT_TRUE(ConvertRenderBuffer(out.Output(kRenderCMYKA), source, o));
    // Unpremultiplying also turns the stored complements into inks. The quotient is cut off before
    // the subtraction: 10 * 255 / 100 = 25 gives ink 230, and 60 gives 255 - 153 = 102.
    const int want_inks[5] = {255 - 10 * 255 / 100, 255 - 60 * 255 / 100, 255, 255 - 100 * 255 / 100, 100};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(out.At(1, 0)[i], want_inks[i]) << i;
    // At alpha 255 there is nothing to divide, but the turn into inks still happens: 255 becomes 0
    // and 128 becomes 127.
    EXPECT_EQ(out.At(2, 0)[0], 0);
    EXPECT_EQ(out.At(2, 0)[2], 127);

    for (Int32 kind : {kBackgroundWhite, kBackgroundSolid}) {
        RenderBufferOptions paper;
        paper.paper = true;
        paper.background = kind;
        paper.red = 0;
        paper.green = 255;
        paper.blue = 255;  // cyan paper
        // White paper has no ink and must ignore the cyan set above, so b stays zero for it.
        UInt8 b[4] = {0, 0, 0, 0};
        if (kind == kBackgroundSolid) {
            const UInt8 rgb[3] = {0, 255, 255};
            // The solid paper's inks are taken from the device RGB conversion, so the test does
            // not fix their values.
            ColorSpace::CreateDeviceRGB().Convert2CMYK(rgb, 3, b);
        }
        ConvImage painted(4, 1, 5, 0);
        // Pixel 3 starts empty to reach the case where the source replaces the output; the others
        // start at alpha 200.
        for (Int32 x = 0; x < 4; ++x) painted.At(x, 0)[4] = x == 3 ? 0 : 200;
        ASSERT_TRUE(ConvertRenderBuffer(painted.Output(kRenderCMYKA), source, paper));
        // This differs from BGRA output, where an empty source pixel leaves the output untouched.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(painted.At(0, 0)[i], b[i]) << "empty source: the paper's inks";
        EXPECT_EQ(painted.At(0, 0)[4], 200) << "and the alpha stays";
        for (Int32 x = 1; x < 3; ++x) {
            const UInt8* p = src.At(x, 0);
            const double sa = p[4];
            for (int i = 0; i < 4; ++i) {
                // In premultiplied form sa - p is the ink: at alpha 100 the stored 10 means 90, to
                // which the paper adds b * 155 / 255. The opaque pixel 2 gets nothing from the
                // paper.
                const double want = std::max(0.0, sa - p[i] + b[i] * (255 - sa) / 255);
                EXPECT_NEAR(painted.At(x, 0)[i], want, 1.0) << kind << " " << x << " " << i;
            }
        }
        EXPECT_EQ(painted.At(2, 0)[4], 255);
        // Integer form of the alpha union: 20000 + 128 + 78 = 20206, divided by 256 is 78, so the
        // alpha becomes 222.
        EXPECT_EQ(painted.At(1, 0)[4], 100 + 200 - (100 * 200 + 128 + ((100 * 200 + 128) >> 8)) / 256);
        // The complement is taken from 255 here and not from the alpha 30, and the paper has no
        // share.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(painted.At(3, 0)[i], 255) << "an empty output pixel: 255 - p";
        EXPECT_EQ(painted.At(3, 0)[4], 30);
    }
}

// The colour of a pixel comes from the colour conversion of its source
// colour; the alpha rules are checked against an opaque pixel of the same
// colour converted first.
TEST(ConvertRenderBuffer, BgraToCmyk)
{
    const UInt8 colour[3] = {40, 90, 160};  // blue, green, red
    ConvImage src(4, 1, 4, 0);
    SetPx(src.At(0, 0), colour[0], colour[1], colour[2], 255);
    // The same colour bytes are used at each non-zero alpha, so they convert to the same inks k
    // and only the alpha rules differ. The largest byte, 160, stays below the smallest of these
    // alphas, 180.
    SetPx(src.At(1, 0), colour[0], colour[1], colour[2], 200);
    SetPx(src.At(2, 0), 0, 0, 0, 0);
    SetPx(src.At(3, 0), colour[0], colour[1], colour[2], 180);
    RenderBufferOptions o;
    ConvImage out(4, 1, 5, 9);
    ASSERT_TRUE(ConvertRenderBuffer(out.Output(kRenderCMYKA), src.Source(), o));
    const UInt8* k = out.At(0, 0);
    EXPECT_EQ(k[4], 255);
    EXPECT_GT(k[2], k[0]) << "an orange colour takes more yellow than cyan";
    // An ink is at least 255 - alpha, here 55, which keeps its complement from exceeding the alpha
    // of 200.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out.At(1, 0)[i], std::max<int>(k[i], 55)) << i;
    EXPECT_EQ(out.At(1, 0)[4], 200);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(out.At(2, 0)[i], 0) << "an empty pixel: zeros";

    RenderBufferOptions internal;
    internal.internal_form = true;
    ConvImage inv(4, 1, 5, 9);
    ASSERT_TRUE(ConvertRenderBuffer(inv.Output(kRenderCMYKA), src.Source(), internal));
    for (int i = 0; i < 4; ++i) {
        // The internal form stores 255 - ink, the same form the CMYKA render buffer uses.
        EXPECT_EQ(inv.At(0, 0)[i], 255 - k[i]) << i;
        EXPECT_EQ(inv.At(1, 0)[i], 255 - std::max<int>(k[i], 55)) << i;
    }
    internal.unpremultiply = true;
    ASSERT_TRUE(ConvertRenderBuffer(inv.Output(kRenderCMYKA), src.Source(), internal));
    // The result stays a complement here. The lower limit is 255 - 180 = 75, so the complement is
    // at most 180 and the quotient at most 255; an ink of 105 would give 150 * 255 / 180 = 212.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(inv.At(3, 0)[i], (255 - std::max<int>(k[i], 75)) * 255 / 180) << i;

    RenderBufferOptions paper;
    paper.paper = true;
    ConvImage over(4, 1, 5, 0);
    ASSERT_TRUE(ConvertRenderBuffer(over.Output(kRenderCMYKA), src.Source(), paper));
    // Painting over paper writes plain inks, not complements.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(over.At(0, 0)[i], k[i]) << "opaque over an empty pixel";
    for (int i = 0; i < 5; ++i) EXPECT_EQ(over.At(2, 0)[i], 0) << "an empty source leaves the output";
    EXPECT_EQ(over.At(1, 0)[4], 200);
}

// Inks k of alpha 51 stored as p = 51 (255 - k) / 255 convert like the
// opaque pixel of inks k, times the alpha.
TEST(ConvertRenderBuffer, CmykaToBgraAndGray)
{
    // The complements 255, 155, 0 and 250 are multiples of 5, so at alpha 51, a fifth of 255, they
    // divide exactly to 51, 31, 0 and 50 and no rounding disturbs the comparison with the opaque
    // pixel.
    const UInt8 inks[4] = {0, 100, 255, 5};
    ConvImage src(3, 1, 5, 0);
    for (int i = 0; i < 4; ++i) {
        src.At(0, 0)[i] = UInt8(255 - inks[i]);
        src.At(1, 0)[i] = UInt8((255 - inks[i]) / 5);
    }
    src.At(0, 0)[4] = 255;
    src.At(1, 0)[4] = 51;
    RenderBufferSource source{src.px.data(), 3, 1, 15, kRenderCMYKA};

    RenderBufferOptions o;
    ConvImage out(3, 1, 4, 7);
    ASSERT_TRUE(ConvertRenderBuffer(out.Output(kRenderBGRA), source, o));
    // This points into out and serves as the reference down to the end of the test, so the later
    // conversions write to images of their own.
    const UInt8* opaque = out.At(0, 0);
    EXPECT_EQ(opaque[3], 255);
    EXPECT_GT(opaque[2], opaque[0]) << "magenta and yellow inks make a reddish colour";
    auto mul = [](unsigned a, unsigned b) { return (a * b + 128 + ((a * b + 128) >> 8)) >> 8; };
    for (int c = 0; c < 3; ++c) EXPECT_EQ(out.At(1, 0)[c], mul(opaque[c], 51)) << c;
    EXPECT_EQ(out.At(1, 0)[3], 51);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(out.At(2, 0)[c], 0) << "an empty pixel: zeros";

    o.unpremultiply = true;
    ConvImage un(3, 1, 4, 7);
    ASSERT_TRUE(ConvertRenderBuffer(un.Output(kRenderBGRA), source, o));
    // At alpha 51 one step of a premultiplied colour is worth 255 / 51 = 5 after the division, so
    // an exact match cannot be expected.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(un.At(1, 0)[c], opaque[c], 5.0) << c;

    // Over white paper an opaque pixel shows its own colour.
    RenderBufferOptions paper;
    paper.paper = true;
    ConvImage painted(3, 1, 4, 255);
    ASSERT_TRUE(ConvertRenderBuffer(painted.Output(kRenderBGRA), source, paper));
    for (int c = 0; c < 4; ++c) EXPECT_EQ(painted.At(0, 0)[c], opaque[c]) << c;
    for (int c = 0; c < 4; ++c) EXPECT_EQ(painted.At(2, 0)[c], 255) << "an empty source leaves the output";

    ConvImage gray(3, 1, 2, 0);
    ASSERT_TRUE(ConvertRenderBuffer(gray.Output(kRenderGrayAlpha), source, paper));
    // Each weighted product is rounded before the sum; rounding only the sum could differ by a
    // step and fail this exact check.
    EXPECT_EQ(gray.At(0, 0)[0], mul(opaque[2], 76) + mul(opaque[1], 150) + mul(opaque[0], 29));
    EXPECT_EQ(gray.At(0, 0)[1], 255);
    // The gray output started empty, so the source's alpha is taken over unchanged.
    EXPECT_EQ(gray.At(1, 0)[1], 51);
    EXPECT_EQ(gray.At(2, 0)[1], 0);
    ConvImage no_paper(3, 1, 2, 3);
    ASSERT_TRUE(ConvertRenderBuffer(no_paper.Output(kRenderGrayAlpha), source, RenderBufferOptions()));
    EXPECT_EQ(no_paper.px, std::vector<UInt8>(no_paper.px.size(), 3)) << "gray needs paper";
}
