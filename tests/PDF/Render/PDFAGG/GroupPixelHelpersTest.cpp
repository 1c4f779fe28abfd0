// The group and spot pixel helpers on small hand-made layers, colours and
// planes, against the formulas worked in doubles with rounding.
#include "PDF/Render/PDFAGG/GroupPixelHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "PDF/Color/ColorSpaceFixture.h"
#include "PDF/Render/PDFAGG/PixFmt.h"
#include "PDF/Render/PDFAGG/PixFmtTestPage.h"
#include "PDF/Render/PDFAGG/RenderingBuffer.h"
#include "PDF/Render/PDFAGG/SeparationPlane.h"

namespace group_pixel_helpers_test {

using namespace kzr;
using namespace kzr::PDF;
using kzr::PDF::testing::ColorSpaceDoc;
using kzr::PDF::testing::RefMul;

namespace {

// The shape byte after a merge, worked from the rule with rounded products.
unsigned RefShape(unsigned e, unsigned alpha_a, unsigned alpha_b, unsigned o)
{
    // A shape of 0 stays 0 whatever the alphas and opacity. Without this exit the formula below
    // would turn it into 255 - alpha_b at opacity 0.
    if (e == 0) return 0;
    const unsigned m = RefMul(o, alpha_a);
    // h is o times the smaller of alpha_a and 255 - e. For e = 200, alpha_a = 100 and o = 128, the
    // 55 left above e replaces the 100, so h is 28 while m is 50.
    const unsigned h = 255 - e >= alpha_a ? m : RefMul(255 - e, o);
    if (alpha_b == 0) return 255 - h;
    // The arithmetic is unsigned, so a sum above 255 would wrap round to a huge value; the cap
    // makes 0 the lowest result.
    return 255 - std::min(h + RefMul(alpha_b, 255 - m), 255u);
}

// w x h pixels of bytes_per_pixel bytes with the alphas given per pixel and
// a row padding, the colour bytes filled with junk the rule must not read.
std::vector<UInt8> LayerPixelsOf(const std::vector<UInt8>& alphas, UInt32 w, UInt32 bpp, UInt32 stride)
{
    // The height follows from the number of alphas, so their count has to be a multiple of w; a
    // partial last row would be dropped.
    const UInt32 h = UInt32(alphas.size()) / w;
    std::vector<UInt8> v(size_t(stride) * h, 0xA5);
    // The alpha is the last byte of a pixel: offset 3 of 4, or 4 of 5.
    for (UInt32 y = 0; y < h; ++y)
        for (UInt32 x = 0; x < w; ++x) v[size_t(y) * stride + x * bpp + bpp - 1] = alphas[y * w + x];
    return v;
}

}  // namespace

TEST(GroupLayerShape, FollowsTheRuleForBothPixelSizes)
{
    const UInt32 w = 4, h = 2;
    // The columns of these three lists are chosen together. Pixel 0 has shape 0; pixels 3 and 5
    // have alpha_b 0, one with alpha_a above 255 - e (240 against 225), the other below it (60
    // against 127).
    const std::vector<UInt8> shape0 = {0, 200, 255, 30, 1, 128, 90, 254};
    const std::vector<UInt8> alpha_a = {255, 100, 0, 240, 255, 60, 180, 3};
    const std::vector<UInt8> alpha_b = {90, 50, 70, 0, 255, 0, 33, 128};
    struct Case { double opacity; unsigned o; };
    // 0.5 x 255 = 127.5 goes to the even 128; 0.3 x 255 = 76.5 to 76.
    const Case cases[] = {{0.5, 128}, {0.3, 76}, {0.0, 0}, {0.9, 230}};
    for (UInt32 bpp : {4u, 5u}) {
        // Three bytes of padding, so that a row step worked out as w * bpp would read the second
        // row from the wrong place.
        const UInt32 stride = w * bpp + 3;
        const std::vector<UInt8> pa = LayerPixelsOf(alpha_a, w, bpp, stride);
        const std::vector<UInt8> pb = LayerPixelsOf(alpha_b, w, bpp, stride);
        for (const Case& c : cases) {
            // The merge rewrites the shape in place, so each case starts from a fresh copy; shape0
            // keeps the old values that RefShape needs. The shape rows are w bytes apart, without
            // the padding of the pixel rows.
            std::vector<UInt8> shape(shape0);
            GroupLayer layer;
            layer.shape = shape.data();
            layer.width = w;
            layer.height = h;
            const GroupLayerPixels a{pa.data(), stride}, b{pb.data(), stride};
            if (bpp == 5) layer.ComposeShape5(a, b, c.opacity);
            else layer.ComposeShape4(a, b, c.opacity);
            for (UInt32 i = 0; i < w * h; ++i)
                EXPECT_EQ(unsigned(shape[i]), RefShape(shape0[i], alpha_a[i], alpha_b[i], c.o))
                    << "pixel " << i << " opacity " << c.opacity << " bpp " << bpp;
        }
    }
    // A worked pixel: e 200, alphas 100 and 50, opacity 0.5: m = 50,
    // h = mul(55, 128) = 28, shape = ~(28 + mul(50, 205)) = ~(28 + 40).
    EXPECT_EQ(RefShape(200, 100, 50, 128), 187u);
}

TEST(GroupLayerShape, FullOpacityOrNoShapeBufferChangesNothing)
{
    std::vector<UInt8> shape = {10, 0, 255};
    const std::vector<UInt8> px = LayerPixelsOf({100, 200, 50}, 3, 5, 15);
    GroupLayer layer;
    layer.shape = shape.data();
    layer.width = 3;
    layer.height = 1;
    // The rule itself would change these bytes: shape 10 under alphas 100 and 100 at o = 255 gives
    // 255 - (100 + 61) = 94. The unchanged 10 therefore shows that full opacity skips the rule.
    layer.ComposeShape5({px.data(), 15}, {px.data(), 15}, 1.0);
    EXPECT_EQ(shape, (std::vector<UInt8>{10, 0, 255}));
    // 0.999 x 255 = 254.7 is 255 too.
    layer.ComposeShape5({px.data(), 15}, {px.data(), 15}, 0.999);
    EXPECT_EQ(shape, (std::vector<UInt8>{10, 0, 255}));
    // The shape pointer is left as the constructor set it. There is no result to compare; the test
    // is that the call returns.
    GroupLayer none;
    none.width = 3;
    none.height = 1;
    none.ComposeShape5({px.data(), 15}, {px.data(), 15}, 0.5);  // nothing to read or write
}

TEST(GroupLayerAlternate, NarrowsFromManyComponentsToOne)
{
    // The length of C0 and C1 has to match the alternate space: one output for DeviceGray, three
    // for DeviceRGB.
    const std::string tint1 = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
    const std::string tint3 = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0 0] /N 1 >>";
    ColorSpaceDoc doc({
        {5, "[/Separation /SpotA /DeviceGray " + tint1 + "]"},
        {6, "[/Separation /SpotB /DeviceRGB " + tint3 + "]"},
        {7, "[/Separation /SpotC /DeviceGray " + tint1 + "]"},
        {8, "[/DeviceN [/SpotD] /DeviceRGB " + tint3 + "]"},
    });
    const ColorSpace gray_alt(doc.Obj(5)), rgb_alt(doc.Obj(6)), gray_alt2(doc.Obj(7)), n_rgb(doc.Obj(8));
    const ColorSpace rgb = ColorSpace::CreateDeviceRGB();
    // A null given stands for a second ColorSpace built from object 5, which the loop makes.
    struct Case { const char* what; const ColorSpace* group; const ColorSpace* given; bool want; };
    // The spot spaces here all have one tint component, so the answer depends on their alternates:
    // true when the group's has fewer components than the given one's (1 against 3), false for
    // equal counts or for 3 against 1.
    const Case cases[] = {
        {"gray alternate group, RGB alternate space", &gray_alt, &rgb_alt, true},
        {"gray alternate group, DeviceN over RGB", &gray_alt, &n_rgb, true},
        {"the group's own space", &gray_alt, &gray_alt, false},
        {"same space read again from the document", &gray_alt, nullptr, false},
        {"gray alternate group, gray alternate space", &gray_alt, &gray_alt2, false},
        {"RGB alternate group, gray alternate space", &rgb_alt, &gray_alt, false},
        {"a space without an alternate", &gray_alt, &rgb, false},
        {"a group space without an alternate", &rgb, &rgb_alt, false},
    };
    for (const Case& c : cases) {
        GroupLayer layer;
        layer.colour_space = *c.group;
        const ColorSpace again(doc.Obj(5));
        EXPECT_EQ(layer.AlternateNarrows(c.given ? *c.given : again), c.want) << c.what;
    }
}

TEST(SolidColourCache, FourBytesScaledByTheCoverage)
{
    const UInt8 colour[4] = {200, 100, 50, 0};
    // With 1 as the second argument Get writes five bytes: the four colour bytes times the
    // coverage, then 255. The coverage is already in the colours, so the last byte does not vary
    // with it.
    SolidColourCache cache(colour, 1);
    UInt8 out[5];
    cache.Get(out, 128);
    EXPECT_EQ(std::vector<UInt8>(out, out + 5), (std::vector<UInt8>{100, 50, 25, 0, 255}));
    for (unsigned b : {0u, 1u, 77u, 255u}) {
        cache.Get(out, UInt8(b));
        for (int k = 0; k < 4; ++k) EXPECT_EQ(unsigned(out[k]), RefMul(colour[k], b)) << b;
        EXPECT_EQ(out[4], 255);
    }
    // The entry once filled is reused as it is.
    cache.Get(out, 128);
    // The loop ended at coverage 255, which left 200 in out[0]; reading 100 shows that Get wrote
    // the entry for 128 again.
    EXPECT_EQ(out[0], 100);
}

TEST(SolidColourCache, ThreeBytesOverWhiteOrThroughTheColourSpace)
{
    const UInt8 colour[4] = {200, 100, 0, 0};
    SolidColourCache cache(colour, 3);
    UInt8 out[4];
    cache.Get(out, 255);
    EXPECT_EQ(std::vector<UInt8>(out, out + 4), (std::vector<UInt8>{200, 100, 0, 255}));
    for (unsigned b : {0u, 64u, 200u}) {
        cache.Get(out, UInt8(b));
        // The distance from white is what gets scaled. For 200 at coverage 64: 255 - mul(55, 64) =
        // 255 - 14 = 241; coverage 0 gives pure white.
        for (int k = 0; k < 3; ++k) EXPECT_EQ(unsigned(out[k]), 255 - RefMul(255 - colour[k], b)) << b;
        EXPECT_EQ(out[3], 255);
    }

    // Tint 0 is white, tint 1 red (1, 0, 0); the bytes are blue, green, red.
    ColorSpaceDoc doc({{5, "[/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] "
                           "/C1 [1 0 0] /N 1 >>]"}});
    const ColorSpace spot(doc.Obj(5));
    Common::ColorComponents value(0, 0, 0, 0);
    // Here the coverage serves as the tint, b / 255, and the colour space turns it into a colour.
    SolidColourCache through(spot, value, 0);
    through.Get(out, 255);
    EXPECT_EQ(std::vector<UInt8>(out, out + 4), (std::vector<UInt8>{0, 0, 255, 255}));
    through.Get(out, 0);
    EXPECT_EQ(std::vector<UInt8>(out, out + 4), (std::vector<UInt8>{255, 255, 255, 255}));
    through.Get(out, 102);  // tint 0.4: green and blue 0.6
    // One step of tolerance, because 0.6 x 255 = 153 is reached through floating-point tints and
    // may round either way.
    EXPECT_NEAR(out[0], 153, 1);
    EXPECT_NEAR(out[1], 153, 1);
    EXPECT_EQ(out[2], 255);
}

namespace {

// Owns the planes for a test. A PixFmt is given the address of the list, so this object has to
// outlive the packing call.
struct SpotPlanes
{
    SpotPlanes(UInt32 w, UInt32 h, UInt32 count, UInt32 empty_every)
    {
        for (UInt32 j = 0; j < count; ++j) {
            auto p = std::make_unique<SeparationPlane>();
            p->name = "Spot" + std::to_string(j);
            // With empty_every 0 no plane is left empty, and testing for it first avoids a modulo
            // by zero. With 3, planes 2, 5 and so on keep no pixels.
            if (empty_every == 0 || j % empty_every != empty_every - 1) {
                p->Resize(w, h);
                // The value differs between neighbouring planes and pixels, so a swapped index
                // shows; it wraps at 256. Plane 1, pixel 2 holds 17 + 58 + 3 = 78.
                for (UInt32 i = 0; i < w * h; ++i) p->data[i] = UInt8(17 * j + 29 * i + 3);
            }
            list.Append(std::move(p));
        }
    }
    PlaneList list;
};

}  // namespace

TEST(PackSpotPlanes, InterleavesPlanesUnderTheSourceAlpha)
{
    const Int32 w = 3, h = 2;
    for (UInt32 channels : {3u, 4u}) {
        const UInt32 bpp = channels + 1;
        std::vector<UInt8> src(size_t(w * bpp + 5) * h, 0x5A);
        const UInt8 alphas[6] = {255, 0, 128, 1, 77, 254};
        for (Int32 y = 0; y < h; ++y)
            for (Int32 x = 0; x < w; ++x) src[size_t(y) * (w * bpp + 5) + x * bpp + channels] = alphas[y * w + x];
        RenderingBuffer source(src.data(), w, h, w * bpp + 5);
        SpotPlanes planes(w, h, 3, 3);  // the third plane has no pixels
        PixFmt pixf;
        // The layout tells the packer where the source alpha sits: byte 3 of 4 or byte 4 of 5. The
        // 0x5A bytes around it must not reach the output.
        pixf.SetLayout(channels);
        pixf.m_planes = &planes.list;

        std::vector<UInt8> buffer(7, 0xEE);  // a size that differs: resized and cleared
        SpotPlaneBuffer out;
        PackSpotPlanes(source, pixf, buffer, out);
        // A packed pixel is one byte for each of the three planes plus the alpha, and rows are
        // rounded up to 4 bytes.
        const UInt32 row = (4 * w + 3) & ~3u;  // 12: already a multiple of 4
        ASSERT_EQ(out.stride, row);
        EXPECT_EQ(out.width, UInt32(w));
        EXPECT_EQ(out.height, UInt32(h));
        ASSERT_EQ(buffer.size(), size_t(row) * h);
        // The descriptor points into the caller's vector, so resizing that vector later may leave
        // out.data dangling.
        EXPECT_EQ(out.data, buffer.data());
        for (Int32 y = 0; y < h; ++y) {
            for (Int32 x = 0; x < w; ++x) {
                const UInt8* px = buffer.data() + size_t(y) * row + x * 4;
                const unsigned m = alphas[y * w + x];
                for (UInt32 j = 0; j < 2; ++j) {
                    const unsigned p = planes.list.At(j)->data[y * w + x];
                    // Alpha 255 keeps the plane byte and alpha 0 gives 255. Between them, plane 0
                    // at pixel 2 holds 61 and has alpha 128: 255 - mul(194, 128) = 255 - 97 = 158.
                    EXPECT_EQ(unsigned(px[j]), 255 - RefMul(255 - p, m)) << x << "," << y << " plane " << j;
                }
                // The empty plane still takes its byte, which keeps the alpha at offset 3. The
                // byte is 0 under every alpha, unlike a filled plane, which gives 255 where the
                // alpha is 0.
                EXPECT_EQ(px[2], 0) << "a plane without pixels packs 0";
                EXPECT_EQ(unsigned(px[3]), m);
            }
        }
    }
}

TEST(PackSpotPlanes, TakesAtMost32PlanesAndPadsRows)
{
    const Int32 w = 5, h = 3;
    std::vector<UInt8> src(size_t(w) * 4 * h, 200);
    RenderingBuffer source(src.data(), w, h, w * 4);
    // Eight planes more than fit: planes 32 to 39 are left out, and the alpha follows plane 31
    // directly.
    SpotPlanes planes(w, h, 40, 0);
    PixFmt pixf;
    pixf.m_planes = &planes.list;
    std::vector<UInt8> buffer;
    SpotPlaneBuffer out;
    PackSpotPlanes(source, pixf, buffer, out);
    const UInt32 row = (33 * w + 3) & ~3u;  // 165 rounded up to 168
    ASSERT_EQ(out.stride, row);
    ASSERT_EQ(buffer.size(), size_t(row) * h);
    for (Int32 y = 0; y < h; ++y) {
        const UInt8* r = buffer.data() + size_t(y) * row;
        for (Int32 x = 0; x < w; ++x) {
            EXPECT_EQ(r[x * 33 + 32], 200) << "byte 32 is the alpha";
            EXPECT_EQ(unsigned(r[x * 33 + 31]), 255 - RefMul(255 - planes.list.At(31)->data[y * w + x], 200));
        }
        for (UInt32 k = 33 * w; k < row; ++k) EXPECT_EQ(r[k], 0) << "row padding is cleared";
    }

    // Without planes: one byte per pixel, the alpha.
    PixFmt bare;
    // The buffer and descriptor from the larger packing are reused, so the stride has to be set
    // anew: 5 one-byte pixels round up to 8.
    PackSpotPlanes(source, bare, buffer, out);
    EXPECT_EQ(out.stride, 8u);
    EXPECT_EQ(buffer[0], 200);
}

}  // namespace group_pixel_helpers_test
