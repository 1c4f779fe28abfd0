// The rows of a rendered luminosity mask turned into the alpha of black:
// the luminosity weights and their rounding, the transfer table, a pixel
// of alpha 0, the row padding of the input, and conversion in place.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "Tesselink/MaskRows.h"

namespace kzr::tesselink {
namespace {

using Rows = void (*)(const UInt8*, UInt64, UInt32, UInt32, const UInt8*, UInt8*);

struct PixelCase {
    const char* what;
    UInt8 bgra[4];
    UInt8 alpha;  // expected, without transfer
};

// (77 R + 150 G + 29 B) >> 8, from blue-green-red-alpha bytes.
const PixelCase kPixels[] = {
    {"white", {255, 255, 255, 255}, 255},
    {"black", {0, 0, 0, 255}, 0},
    {"red", {0, 0, 255, 255}, 76},
    {"green", {0, 255, 0, 255}, 149},
    {"blue", {255, 0, 0, 255}, 28},
    {"mid gray", {128, 128, 128, 255}, 128},
    {"transparent white", {255, 255, 255, 0}, 0},
    {"half transparent white", {255, 255, 255, 128}, 255},
};

TEST(MaskRowsTest, EachPixelGivesItsLuminosityAsAlpha) {
    for (const auto& [name, rows, size] :
         {std::tuple<const char*, Rows, UInt32>{"2 bytes", &LuminosityToAlpha2, 2},
          std::tuple<const char*, Rows, UInt32>{"4 bytes", &LuminosityToAlpha4, 4}}) {
        SCOPED_TRACE(name);
        for (const PixelCase& c : kPixels) {
            SCOPED_TRACE(c.what);
            std::vector<UInt8> out(size, 0xAA);
            rows(c.bgra, 4, 1, 1, nullptr, out.data());
            std::vector<UInt8> expected(size, 0);
            expected[size - 1] = c.alpha;
            EXPECT_EQ(out, expected);
        }
    }
}

TEST(MaskRowsTest, TheTransferTableMapsTheLuminosityButNotATransparentPixel) {
    UInt8 invert[256];
    for (int v = 0; v < 256; ++v) invert[v] = static_cast<UInt8>(255 - v);
    const UInt8 in[8] = {0, 0, 255, 255, 255, 255, 255, 0};  // red, transparent white
    UInt8 out[4];
    LuminosityToAlpha2(in, 8, 2, 1, invert, out);
    EXPECT_EQ(std::vector<UInt8>(out, out + 4), (std::vector<UInt8>{0, 255 - 76, 0, 0}));
}

TEST(MaskRowsTest, PaddedRowsAreConvertedInPlace) {
    // Two rows of two pixels, each row padded to 12 bytes.
    const std::vector<UInt8> source = {255, 255, 255, 255, 0, 0, 255, 255, 9, 9, 9, 9,
                                       0,   255, 0,   255, 0, 0, 0,   0,   9, 9, 9, 9};
    std::vector<UInt8> two = source;
    LuminosityToAlpha2(two.data(), 12, 2, 2, nullptr, two.data());
    EXPECT_EQ(std::vector<UInt8>(two.begin(), two.begin() + 8), (std::vector<UInt8>{0, 255, 0, 76, 0, 149, 0, 0}));
    std::vector<UInt8> four = source;
    LuminosityToAlpha4(four.data(), 12, 2, 2, nullptr, four.data());
    EXPECT_EQ(std::vector<UInt8>(four.begin(), four.begin() + 16),
              (std::vector<UInt8>{0, 0, 0, 255, 0, 0, 0, 76, 0, 0, 0, 149, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace kzr::tesselink
