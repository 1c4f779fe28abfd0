// The span of separation-plane colours under the alpha of a colour bitmap.
#include "PDF/Render/PDFAGG/ScanlineSubtractive.h"

#include "PDF/Render/PDFAGG/SeparationPlane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace kzr;
using namespace kzr::PDF;

namespace {

// The tests share an 8 x 4 bitmap of four-byte pixels, with only the alpha set, and a list of
// planes. rbuf points into bitmap, so bitmap has to be declared first, and the fixture must stay
// alive and in place while a span source refers to it.
struct SubtractiveFixture {
    static constexpr Int32 kW = 8, kH = 4;
    std::vector<UInt8> bitmap = std::vector<UInt8>(size_t(kW * kH * 4));
    RenderingBuffer rbuf{bitmap.data(), kW, kH, kW * 4};
    PlaneList planes;

    // Alpha of pixel (x, y): 0 at x = 0, 255 at x = 7, between elsewhere.
    SubtractiveFixture()
    {
        for (Int32 y = 0; y < kH; ++y) {
            // Left of x = 7 the alpha is 31x + y, at most 189, so its value tells which column and
            // row were read.
            for (Int32 x = 0; x < kW; ++x) bitmap[size_t((y * kW + x) * 4 + 3)] = UInt8(x == 7 ? 255 : x * 31 + y);
        }
    }
    UInt8 Alpha(Int32 x, Int32 y) const { return bitmap[size_t((y * kW + x) * 4 + 3)]; }

    // The list takes ownership; the returned pointer lets a test reach the bytes. These step by 13
    // and wrap at 256. With pixels false the plane is listed but never resized.
    SeparationPlane* AddPlane(UInt8 seed, bool pixels = true)
    {
        auto p = std::make_unique<SeparationPlane>();
        if (pixels) {
            p->Resize(kW, kH);
            for (size_t i = 0; i < p->data.size(); ++i) p->data[i] = UInt8(seed + 13 * i);
        }
        return planes.Append(std::move(p));
    }
};

}  // namespace

// Each byte against 255 - (255 - v) a / 255 rounded in doubles (no such
// product lies half-way), with the offsets moving the read position.
TEST(ScanlineSubtractiveRow, PlanesUnderTheAlpha)
{
    SubtractiveFixture f;
    SeparationPlane* p0 = f.AddPlane(3);
    // Placed between two painted planes, it shows that a plane without pixels keeps its slot, so
    // p2 stays at byte 2.
    f.AddPlane(0, false);
    SeparationPlane* p2 = f.AddPlane(250);
    SubtractiveSpanSource src;
    src.alpha_buffer = &f.rbuf;
    src.planes = &f.planes;
    src.x_offset = 1;
    src.y_offset = 2;
    SubtractiveItem out[7];
    ScanlineSubtractiveRow(src, out, 0, 1, 7);  // pixels (1..7, 3)
    for (Int32 k = 0; k < 7; ++k) {
        const Int32 x = k + 1, y = 3;
        const unsigned a = f.Alpha(x, y);
        // For k = 0 the alpha is 31 + 3 = 34 and p0 holds 3 + 13 x 25 = 328, wrapped to 72; 183 x
        // 34 / 255 is 24.4, so 231 is wanted.
        auto want = [&](const SeparationPlane* p) {
            const unsigned v = p->data[size_t(y * SubtractiveFixture::kW + x)];
            return unsigned(255 - std::lround((255.0 - v) * a / 255.0));
        };
        EXPECT_EQ(out[k].v[0], want(p0)) << k;
        EXPECT_EQ(out[k].v[1], 0) << "a plane without pixels";
        EXPECT_EQ(out[k].v[2], want(p2)) << k;
        EXPECT_EQ(out[k].v[3], a) << "the alpha follows the planes";
    }
}

TEST(ScanlineSubtractiveRow, EdgeValues)
{
    SubtractiveFixture f;
    SeparationPlane* p = f.AddPlane(0);
    p->data[0] = 0;    // (0, 0): alpha 0
    p->data[7] = 0;    // (7, 0): alpha 255
    // The distance from 255 is 0 here, so the alpha of 186 has nothing to scale and the byte stays
    // 255.
    p->data[6] = 255;  // (6, 0): no colorant
    SubtractiveSpanSource src;
    src.alpha_buffer = &f.rbuf;
    src.planes = &f.planes;
    SubtractiveItem out[8];
    ScanlineSubtractiveRow(src, out, 0, 0, 8);
    EXPECT_EQ(out[0].v[0], 255) << "no alpha: no colorant";
    EXPECT_EQ(out[0].v[1], 0);
    EXPECT_EQ(out[7].v[0], 0) << "opaque: the plane's byte";
    EXPECT_EQ(out[6].v[0], 255);
}

// 40 planes: only the first 32 are written, and the alpha is byte 32.
TEST(ScanlineSubtractiveRow, AtMost32Planes)
{
    SubtractiveFixture f;
    for (UInt8 j = 0; j < 40; ++j) f.AddPlane(j);
    SubtractiveSpanSource src;
    src.alpha_buffer = &f.rbuf;
    src.planes = &f.planes;
    SubtractiveItem out[2];
    for (auto& item : out) {
        // No compared byte is expected to be 0xEE, so one left unwritten fails the test.
        for (UInt8& b : item.v) b = 0xEE;
    }
    ScanlineSubtractiveRow(src, out, 6, 0, 2);
    for (Int32 k = 0; k < 2; ++k) {
        const unsigned a = f.Alpha(6 + k, 0);
        for (UInt32 j = 0; j < 32; ++j) {
            const unsigned v = f.planes.At(j)->data[size_t(6 + k)];
            EXPECT_EQ(out[k].v[j], unsigned(255 - std::lround((255.0 - v) * a / 255.0))) << k << " " << j;
        }
        EXPECT_EQ(out[k].v[32], a);
    }
}

TEST(ScanlineSubtractiveRow, NoPlanesGivesTheAlphaOnly)
{
    SubtractiveFixture f;
    SubtractiveSpanSource src;
    src.alpha_buffer = &f.rbuf;
    src.planes = &f.planes;
    SubtractiveItem out[3];
    ScanlineSubtractiveRow(src, out, 2, 1, 3);
    for (Int32 k = 0; k < 3; ++k) EXPECT_EQ(out[k].v[0], f.Alpha(2 + k, 1));
    // A write would put the alpha 63 of pixel (2, 1) here, so a surviving 9 proves the item was
    // left alone.
    out[0].v[0] = 9;
    ScanlineSubtractiveRow(src, out, 2, 1, 0);
    EXPECT_EQ(out[0].v[0], 9) << "an empty span writes nothing";
}
