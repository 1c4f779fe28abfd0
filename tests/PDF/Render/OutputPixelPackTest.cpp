#include "PDF/Render/OutputPixelPack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Common/PlatformInfo.h"
#include "PDF/Color/BGRABitmapConvert.h"

namespace kzr { namespace PDF {
namespace {

using OutputPixelPack::PackBGRARun;
using OutputPixelPack::PackBGRARunScalar;
using OutputPixelPack::PackedPixelBytes;

// Pixels of every sort: alpha 0 and 255 among others, extreme and mixed
// colour bytes, no two neighbours alike.
std::vector<UInt8> MakePixels(UInt64 count, UInt32 seed)
{
    std::vector<UInt8> px(count * 4);
    UInt32 s = seed * 2654435761u + 1;
    for (UInt64 i = 0; i < count * 4; ++i) {
        s = s * 1103515245u + 12345u;
        px[i] = UInt8(s >> 16);
        if (i % 4 == 3 && (i / 4) % 5 == 0) px[i] = 0;
        if (i % 4 == 3 && (i / 4) % 5 == 1) px[i] = 255;
        if ((i / 4) % 7 == 3) px[i] = 255;
        if ((i / 4) % 11 == 4) px[i] = 0;
    }
    return px;
}

// The output pixel as the format defines it, one pixel at a time.
std::vector<UInt8> Expected(const UInt8* bgra, Int32 format)
{
    const UInt8 b = bgra[0], g = bgra[1], r = bgra[2], a = bgra[3];
    switch (format) {
        case Color::e_bitmap_rgba: return {r, g, b, a};
        case Color::e_bitmap_rgb: return {r, g, b};
        case Color::e_bitmap_bgr: return {b, g, r};
        case Color::e_bitmap_gray: return {Color::BGRAGray(r, g, b)};
        default: return {Color::BGRAGray(r, g, b), a};
    }
}

// Rows of width pixels at in_stride, packed over themselves to rows of
// width * n bytes, as the drawing does with its buffer.
template <typename Pack>
std::vector<UInt8> PackRowsInPlace(std::vector<UInt8> buffer, UInt64 width, UInt64 rows, UInt64 in_stride,
                                   Int32 format, Pack pack)
{
    const UInt64 out_stride = width * UInt64(PackedPixelBytes(format));
    for (UInt64 y = 0; y < rows; ++y) pack(buffer.data() + y * in_stride, buffer.data() + y * out_stride, width, format);
    buffer.resize(out_stride * rows);
    return buffer;
}

const Int32 kFormats[] = {Color::e_bitmap_rgba, Color::e_bitmap_rgb, Color::e_bitmap_bgr, Color::e_bitmap_gray,
                          Color::e_bitmap_gray_alpha};
// Empty, single pixels, the tails around the vector rounds of 4, 8 and 16
// pixels, and a long run.
const UInt64 kWidths[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 48, 49, 63, 64, 65, 1000};

TEST(OutputPixelPack, EveryFormWritesEachPixelAsTheFormatDefinesIt)
{
    for (Int32 format : kFormats) {
        const UInt64 n = UInt64(PackedPixelBytes(format));
        for (UInt64 width : kWidths) {
            const std::vector<UInt8> in = MakePixels(width, UInt32(width + 97 * format));
            for (int limit : {0, -1}) {
                Common::SetSimdLevelLimit(limit);
                // Apart from the input, with guard bytes behind the output.
                std::vector<UInt8> out(width * n + 64, 0xA5);
                PackBGRARun(in.data(), out.data(), width, format);
                Common::SetSimdLevelLimit(-1);
                const std::string what = "format " + std::to_string(format) + " width " + std::to_string(width) +
                                         " limit " + std::to_string(limit);
                for (UInt64 i = 0; i < width; ++i) {
                    const std::vector<UInt8> got(out.begin() + long(i * n), out.begin() + long((i + 1) * n));
                    ASSERT_EQ(got, Expected(in.data() + i * 4, format)) << what << " pixel " << i;
                }
                for (UInt64 i = width * n; i < out.size(); ++i) ASSERT_EQ(out[i], 0xA5) << what << " byte " << i;
            }
        }
    }
}

TEST(OutputPixelPack, VectorFormMatchesScalarInPlaceWithAndWithoutRowPadding)
{
    // Below level 2 the two are the same routine; the test still runs.
    for (Int32 format : kFormats) {
        for (UInt64 width : kWidths) {
            for (UInt64 pad : {UInt64(0), UInt64(4), UInt64(12)}) {
                const UInt64 rows = 3;
                const UInt64 in_stride = width * 4 + pad;
                const std::vector<UInt8> buffer = MakePixels(in_stride * rows / 4 + 1, UInt32(width * 31 + pad));
                const std::vector<UInt8> scalar =
                    PackRowsInPlace(buffer, width, rows, in_stride, format, PackBGRARunScalar);
                const std::vector<UInt8> fast = PackRowsInPlace(buffer, width, rows, in_stride, format, PackBGRARun);
                ASSERT_EQ(fast, scalar) << "format " << format << " width " << width << " pad " << pad;
                // The packed rows hold the pixels of the rows they came from.
                const UInt64 n = UInt64(PackedPixelBytes(format));
                for (UInt64 y = 0; y < rows; ++y)
                    for (UInt64 x = 0; x < width; ++x) {
                        const std::vector<UInt8> got(fast.begin() + long((y * width + x) * n),
                                                     fast.begin() + long((y * width + x + 1) * n));
                        ASSERT_EQ(got, Expected(buffer.data() + y * in_stride + x * 4, format))
                            << "format " << format << " width " << width << " pad " << pad << " at " << x << "," << y;
                    }
            }
        }
    }
}

TEST(OutputPixelPack, PackingThatRestoresTheBackgroundWritesWhatAPlainPackWrites)
{
    // One pair of buffers through a run of pages, as a drawing keeps them:
    // each page is the background with some ink, packed while the
    // background is put back; the output must be the plain pack of the
    // page whatever the earlier pages left in it, and the input must be all
    // background again. The sizes stop around the chunks' edges, grow and
    // shrink; a page smaller than the one before leaves the rest of the
    // output as it was, so a larger blank page after it shows a chunk taken
    // for packed that was not. With the chunks the page touched given (and
    // one more that holds only background), the rest is not read but must
    // pack the same.
    using OutputPixelPack::kRestoreChunkPixels;
    using OutputPixelPack::PackBGRARunRestoring;
    constexpr UInt64 K = kRestoreChunkPixels;
    enum Ink { kNone, kFirst, kLast, kEdges, kAlphaOnly, kEverywhere };
    struct PageCase {
        UInt64 count;
        Ink ink;
    };
    const PageCase pages[] = {
        {0, kNone},          {1, kNone},         {1, kFirst},          {4 * K + 9, kEverywhere}, {K + 10, kNone},
        {4 * K + 9, kNone},  {2 * K, kEdges},    {2 * K, kNone},       {2 * K, kNone},           {K - 1, kLast},
        {3 * K + 1, kLast},  {3 * K + 1, kNone}, {3 * K, kAlphaOnly},  {4 * K + 9, kNone},       {33, kEverywhere},
        {4 * K + 9, kNone},
    };
    const UInt8 backgrounds[][4] = {{255, 255, 255, 255}, {50, 100, 200, 255}, {0, 0, 0, 0}, {64, 64, 64, 128}};
    constexpr UInt64 kMax = 4 * K + 9, kGuard = 32;
    for (int limit : {0, -1}) {
        Common::SetSimdLevelLimit(limit);
        for (bool given : {false, true})
        for (Int32 format : kFormats) {
            const UInt64 n = UInt64(PackedPixelBytes(format));
            for (const auto& background : backgrounds) {
                std::vector<UInt8> in((kMax + kGuard) * 4, 0xA5);
                OutputPixelPack::FillPixels(in.data(), kMax, background);
                std::vector<UInt8> out(kMax * n, 0x5A);
                std::vector<UInt8> clean((kMax + K - 1) / K, 0);
                UInt32 seed = 1;
                for (const PageCase& page : pages) {
                    const std::string what = "limit " + std::to_string(limit) + " touched " + std::to_string(given) +
                                             " format " + std::to_string(format) +
                                             " background " + std::to_string(background[0]) + " count " +
                                             std::to_string(page.count) + " ink " + std::to_string(page.ink) +
                                             " page " + std::to_string(seed);
                    const std::vector<UInt8> ink = MakePixels(page.count, seed++);
                    std::vector<UInt8> touched((kMax + K - 1) / K, 0);
                    touched.back() = 1;
                    const auto put = [&](UInt64 i) {
                        std::memcpy(&in[i * 4], &ink[i * 4], 4);
                        touched[i / K] = 1;
                    };
                    if (page.count > 0) {
                        switch (page.ink) {
                            case kNone: break;
                            case kFirst: put(0); break;
                            case kLast: put(page.count - 1); break;
                            case kEdges:
                                for (UInt64 i = K - 1; i < page.count; i += K) put(i);
                                break;
                            case kAlphaOnly:
                                // Colour bytes as the background's: only the
                                // alpha tells the pixel apart.
                                in[(K + 3) * 4 + 3] = UInt8(background[3] ^ 1);
                                touched[1] = 1;
                                break;
                            case kEverywhere:
                                for (UInt64 i = 0; i < page.count; ++i) put(i);
                                break;
                        }
                    }
                    std::vector<UInt8> want(page.count * n);
                    PackBGRARunScalar(in.data(), want.data(), page.count, format);
                    PackBGRARunRestoring(in.data(), out.data(), page.count, format, background, clean.data(),
                                         given ? touched.data() : nullptr);
                    ASSERT_TRUE(std::equal(want.begin(), want.end(), out.begin())) << what;
                    for (UInt64 i = 0; i < kMax; ++i)
                        ASSERT_EQ(0, std::memcmp(&in[i * 4], background, 4)) << what << " input pixel " << i;
                    for (UInt64 i = kMax * 4; i < in.size(); ++i) ASSERT_EQ(in[i], 0xA5) << what << " guard " << i;
                }
            }
        }
    }
    Common::SetSimdLevelLimit(-1);
}

TEST(OutputPixelPack, FormatsNotPackedLeaveTheOutputAlone)
{
    const std::vector<UInt8> in = MakePixels(20, 5);
    for (Int32 format : {Int32(Color::e_bitmap_bgra), Int32(6), Int32(-1), Int32(99)}) {
        EXPECT_EQ(PackedPixelBytes(format), 0) << format;
        std::vector<UInt8> out(80, 0x5A);
        PackBGRARun(in.data(), out.data(), 20, format);
        PackBGRARunScalar(in.data(), out.data(), 20, format);
        EXPECT_EQ(out, std::vector<UInt8>(80, 0x5A)) << format;
    }
}

}  // namespace
}}  // namespace kzr::PDF
