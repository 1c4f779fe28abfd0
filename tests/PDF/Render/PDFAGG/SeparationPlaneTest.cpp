// The knockout fade of a plane list: hand-worked windows (cut at every
// side, the coverage read from its own start), planes without pixels, and
// every byte pair against AGG's 8-bit product.
#include "PDF/Render/PDFAGG/SeparationPlane.h"

#include <agg_color_rgba.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kzr { namespace PDF { namespace SeparationPlaneTests {

namespace {

std::unique_ptr<SeparationPlane> Plane(UInt32 w, UInt32 h, UInt8 fill)
{
    auto plane = std::make_unique<SeparationPlane>();
    plane->Resize(w, h);
    for (UInt8& b : plane->data) b = fill;
    return plane;
}

}  // namespace

TEST(PlaneListKnockOut, FadesTheWindowCutToEachPlane)
{
    // Coverage rows of 3 bytes, 4 apart (the last byte of a row is never read).
    const std::vector<UInt8> coverage = {255, 128, 0, 99, 1, 254, 64, 99};
    struct Case
    {
        const char* what;
        Int32 x, y, w, h;
        std::vector<UInt8> want;  // the 5 x 3 plane, all 200 before
    };
    // 200 faded: c 255 -> 0, 128 -> 100, 0 -> 200, 1 -> 199, 254 -> 1, 64 -> 150.
    const std::vector<Case> cases = {
        {"inside", 1, 1, 3, 2,
         {200, 200, 200, 200, 200,  //
          200, 0, 100, 200, 200,    //
          200, 199, 1, 150, 200}},
        // Cut on the left and top: the window starts at (0, 0), and the
        // coverage is still read from its first byte.
        {"cut left and top", -1, -1, 3, 2,
         {0, 100, 200, 200, 200,  //
          200, 200, 200, 200, 200,  //
          200, 200, 200, 200, 200}},
        {"cut right and bottom", 3, 2, 3, 2,
         {200, 200, 200, 200, 200,  //
          200, 200, 200, 200, 200,  //
          200, 200, 200, 0, 100}},
        {"outside", 5, 0, 3, 2, std::vector<UInt8>(15, 200)},
        {"no width", 1, 1, 0, 2, std::vector<UInt8>(15, 200)},
        {"negative size", 1, 1, -3, 2, std::vector<UInt8>(15, 200)},
    };
    for (const Case& c : cases) {
        PlaneList list;
        SeparationPlane* plane = list.Append(Plane(5, 3, 200));
        list.KnockOut(c.x, c.y, c.w, c.h, coverage.data(), 4);
        EXPECT_EQ(plane->data, c.want) << c.what;
    }
}

TEST(PlaneListKnockOut, EveryPlaneWithPixelsFadesAndTheOthersAreSkipped)
{
    PlaneList list;
    SeparationPlane* big = list.Append(Plane(4, 4, 90));
    SeparationPlane* empty = list.Append(std::make_unique<SeparationPlane>());
    empty->name = "Spot";
    SeparationPlane* small = list.Append(Plane(2, 1, 255));
    const std::vector<UInt8> full(16, 255);
    list.KnockOut(0, 0, 4, 4, full.data(), 4);
    EXPECT_EQ(big->data, std::vector<UInt8>(16, 0));
    EXPECT_TRUE(empty->data.empty());
    EXPECT_EQ(small->data, std::vector<UInt8>(2, 0));

    // No coverage at all: nothing to fade by.
    SeparationPlane* again = list.Append(Plane(2, 2, 7));
    list.KnockOut(0, 0, 2, 2, nullptr, 2);
    EXPECT_EQ(again->data, std::vector<UInt8>(4, 7));
}

TEST(PlaneListKnockOut, EveryByteAndCoverageAsAGGsProduct)
{
    PlaneList list;
    SeparationPlane* plane = list.Append(Plane(256, 256, 0));
    std::vector<UInt8> coverage(256 * 256);
    for (UInt32 j = 0; j < 256; ++j)
        for (UInt32 k = 0; k < 256; ++k) {
            plane->data[j * 256 + k] = UInt8(k);
            coverage[j * 256 + k] = UInt8(j);
        }
    list.KnockOut(0, 0, 256, 256, coverage.data(), 256);
    int wrong = 0;
    for (UInt32 j = 0; j < 256; ++j)
        for (UInt32 k = 0; k < 256; ++k)
            wrong += plane->data[j * 256 + k] != agg::rgba8::multiply(agg::int8u(k), agg::int8u(255 - j));
    EXPECT_EQ(wrong, 0);
}

}}}  // namespace kzr::PDF::SeparationPlaneTests
