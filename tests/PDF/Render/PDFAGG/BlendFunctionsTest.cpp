// The Normal blend functions against source over computed in doubles, and
// against AGG's premultiplied blend where both apply; the choice of function
// by blend kind and channel count.
#include "PDF/Render/PDFAGG/BlendFunctions.h"

#include <gtest/gtest.h>

#include <agg_color_rgba.h>
#include <algorithm>
#include <cmath>
#include <vector>

using namespace kzr;
using namespace kzr::PDF;

namespace {

// min(255, s + round(d (255 - a) / 255)): no product of two bytes over 255
// lies half-way between two integers, so lround is the exact rounding.
unsigned BlendFnRefSrcOver(unsigned d, unsigned s, unsigned a)
{
    long v = long(s) + std::lround(double(d) * double(255 - a) / 255.0);
    return v > 255 ? 255u : unsigned(v);
}

}  // namespace

// Every destination byte, every alpha and every premultiplied source
// channel (s <= a) on gray pixels; for premultiplied input AGG's prelerp
// (p + q - mul(p, a)) is the same product rounded the other way round and
// agrees too. Sources above their alpha are clamped.
TEST(BlendPixSrcOver, MatchesSourceOverInDoublesEverywhere)
{
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned s = 0; s < 256; ++s) {
            for (unsigned d = 0; d < 256; d += (s <= a ? 1 : 17)) {
                UInt8 dst[2] = {UInt8(d), 0}, src[2] = {UInt8(s), UInt8(a)};
                BlendPixSrcOver1(dst, src, 1);
                ASSERT_EQ(dst[0], BlendFnRefSrcOver(d, s, a)) << d << " " << s << " " << a;
                if (s <= a) {
                    ASSERT_EQ(dst[0], agg::rgba8::prelerp(agg::int8u(d), agg::int8u(s), agg::int8u(a)))
                        << d << " " << s << " " << a;
                }
            }
        }
    }
}

// The 3-, 4-channel and generic forms on a dense grid, each channel of a
// pixel with another backdrop and source.
TEST(BlendPixSrcOver, WiderFormsMatchOnADenseGrid)
{
    for (unsigned n : {3u, 4u, 5u}) {
        const BlendFunction fn = GetBlendRowFunction(e_blend_normal, n);
        for (unsigned a = 0; a < 256; ++a) {
            for (unsigned s = 0; s <= a; s += 3) {
                for (unsigned d = 0; d < 256; d += 5) {
                    UInt8 dst[6], src[6];
                    for (unsigned k = 0; k < n; ++k) {
                        dst[k] = UInt8((d + 101 * k) % 256);
                        src[k] = UInt8(s - std::min(s, k));
                    }
                    src[n] = UInt8(a);
                    dst[n] = 77;
                    UInt8 want[6];
                    for (unsigned k = 0; k < n; ++k) want[k] = UInt8(BlendFnRefSrcOver(dst[k], src[k], a));
                    fn(dst, src, n);
                    for (unsigned k = 0; k < n; ++k)
                        ASSERT_EQ(dst[k], want[k]) << "n " << n << " channel " << k << " s " << s << " a " << a;
                    ASSERT_EQ(dst[n], 77);
                }
            }
        }
    }
}

TEST(BlendPixSrcOver, GenericFormCoversWidePixels)
{
    std::vector<UInt8> d(33), s(33);
    for (unsigned k = 0; k < 32; ++k) {
        d[k] = UInt8(k * 8);
        s[k] = UInt8(k * 3);
    }
    s[32] = 100;
    std::vector<UInt8> want(d);
    for (unsigned k = 0; k < 32; ++k) want[k] = UInt8(BlendFnRefSrcOver(d[k], s[k], 100));
    BlendPixSrcOver(d.data(), s.data(), 32);
    EXPECT_EQ(d, want);
    EXPECT_EQ(d[32], 0) << "the alpha is the caller's";
}

TEST(BlendPixNone, LeavesTheDestination)
{
    UInt8 d[4] = {1, 2, 3, 4}, s[4] = {200, 200, 200, 255};
    BlendPixNone(d, s, 3);
    EXPECT_EQ(d[0], 1);
    EXPECT_EQ(d[1], 2);
    EXPECT_EQ(d[2], 3);
    EXPECT_EQ(d[3], 4);
}

TEST(GetBlendRowFunction, ChoosesByKindAndChannelCount)
{
    struct Case { UInt8 code; UInt32 n; BlendFunction want; };
    const Case cases[] = {
        {3, 1, BlendPixSrcOver1},  {3, 3, BlendPixSrcOver3}, {3, 4, BlendPixSrcOver4},
        {3, 2, BlendPixSrcOver},   {3, 7, BlendPixSrcOver},  {32, 4, BlendPixSrcOver4},
        {30, 1, BlendPixSrcOver},  // non-separable kinds are Normal for one channel
        {40, 3, BlendPixSrcOver},  // a code outside the table
        {0, 3, BlendPixSrcOver},
    };
    for (const Case& c : cases) EXPECT_EQ(GetBlendRowFunction(c.code, c.n), c.want) << int(c.code) << " " << c.n;
    EXPECT_TRUE(IsSpecialisedNormal(BlendPixSrcOver3));
    EXPECT_FALSE(IsSpecialisedNormal(BlendPixSrcOver));
    EXPECT_FALSE(IsSpecialisedNormal(BlendPixNone));
}
