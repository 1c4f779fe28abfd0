#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PDF/Color/ColorSpaceFixture.h"
#include "PDF/Render/PDFAGG/FillPaintSetup.h"

namespace fill_paint_setup_test {

using namespace kzr::PDF;
using kzr::Int32;
using kzr::Common::ColorComponents;
using kzr::PDF::testing::ColorSpaceDoc;

const std::string kGrayTint = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
const std::string kCmykTint = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >>";
const std::string kCmykTint3 =
    "<< /FunctionType 4 /Domain [0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1] /Length LEN >>\nstream\n"
    "{ pop pop pop 0 0 0 0 }\nendstream";

struct Target
{
    explicit Target(kzr::UInt32 pixel_size = 5)
    {
        out.list = &list;
        out.width = 6;
        out.height = 4;
        out.pixel_size = pixel_size;
    }
    PlaneList list;
    SeparationOutput out;
};

std::vector<double> Values(const ColorComponents& c, int n)
{
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(c[i]);
    return v;
}

// A process colorant on 5-byte pixels: the tint goes to the process value,
// one process channel without a plane, made once.
TEST(FillPaintSetup, ProcessSeparation)
{
    ColorSpaceDoc doc({{5, "[/Separation /Cyan /DeviceCMYK " + kCmykTint + "]"}});
    ColorSpace cs(doc.Obj(5));
    Target t;
    for (int round = 0; round < 2; ++round) {
        ColorComponents colour(0.7, 0, 0, 0), process(9, 9, 9, 9);
        Int32 count = -1;
        SetUpFillPaint(t.out, cs, &colour, &process, &count);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(Values(process, 4), (std::vector<double>{0.7, 0, 0, 0}));
        ASSERT_EQ(t.list.Count(), 1u);
        const SeparationPlane& p = *t.list.At(0);
        EXPECT_EQ(p.kind, 0);
        EXPECT_EQ(p.name, "Cyan");
        EXPECT_EQ(p.component, -1);
        EXPECT_FALSE(p.HasPixels());
        EXPECT_EQ(t.out.table.used, (std::vector<kzr::UInt8>{1}));
        EXPECT_EQ(t.out.table.order, (std::vector<Int32>{0}));
        EXPECT_EQ(t.out.table.planes, (std::vector<kzr::UInt8*>{nullptr}));
        EXPECT_FALSE(t.out.table.all_none);
    }
}

// A spot colorant gets one named channel with a zeroed plane of the raster
// size, reused by a later fill; the count is 0. "None" keeps the all-None
// flag while every channel is None.
TEST(FillPaintSetup, NamedSeparations)
{
    ColorSpaceDoc doc({{5, "[/Separation /Gold /DeviceGray " + kGrayTint + "]"},
                       {6, "[/Separation /None /DeviceGray " + kGrayTint + "]"}});
    ColorSpace gold(doc.Obj(5)), none(doc.Obj(6));
    {
        Target t;
        for (int round = 0; round < 2; ++round) {
            ColorComponents colour(0.4, 0, 0, 0), process(9, 9, 9, 9);
            Int32 count = -1;
            SetUpFillPaint(t.out, gold, &colour, &process, &count);
            EXPECT_EQ(count, 0);
            EXPECT_EQ(Values(process, 4), (std::vector<double>{0, 0, 0, 0}));
            ASSERT_EQ(t.list.Count(), 1u);
            const SeparationPlane& p = *t.list.At(0);
            EXPECT_EQ(p.kind, -1);
            EXPECT_EQ(p.name, "Gold");
            EXPECT_EQ(p.data, std::vector<kzr::UInt8>(24, 0));
            EXPECT_EQ(t.out.table.planes.at(0), t.list.At(0)->data.data());
            EXPECT_FALSE(t.out.table.all_none);
        }
    }
    {
        Target t;
        SetUpFillPaint(t.out, none, nullptr, nullptr, nullptr);
        EXPECT_TRUE(t.out.table.all_none);
        EXPECT_EQ(t.out.table.special, (std::vector<kzr::UInt8>{1}));
        SetUpFillPaint(t.out, none, nullptr, nullptr, nullptr);
        EXPECT_EQ(t.list.Count(), 1u);
        EXPECT_TRUE(t.out.table.all_none);
        SetUpFillPaint(t.out, gold, nullptr, nullptr, nullptr);
        EXPECT_FALSE(t.out.table.all_none);
        SetUpFillPaint(t.out, none, nullptr, nullptr, nullptr);
        EXPECT_FALSE(t.out.table.all_none);
        EXPECT_EQ(t.out.table.used, (std::vector<kzr::UInt8>{1, 0}));
    }
}

// DeviceN Cyan, a spot and Black: the values in component order, three
// handled, process channels for cyan and black, a named one for the spot,
// in the order of the components; on 4-byte pixels the process channels
// count their components.
TEST(FillPaintSetup, DeviceNMixesProcessAndSpotColorants)
{
    ColorSpaceDoc doc({{5, "[/DeviceN [/Cyan /Spot /Black] /DeviceCMYK 7 0 R]"},
                       {7, kCmykTint3},
                       {8, "[/DeviceN [/All] /DeviceGray " + kGrayTint + "]"}});
    ColorSpace cs(doc.Obj(5));
    for (kzr::UInt32 size : {5u, 4u}) {
        SCOPED_TRACE(size);
        Target t(size);
        ColorComponents colour(0.1, 0.2, 0.3, 0), process(9, 9, 9, 9);
        Int32 count = -1;
        SetUpFillPaint(t.out, cs, &colour, &process, &count);
        EXPECT_EQ(count, 3);
        EXPECT_EQ(Values(process, 3), (std::vector<double>{0.1, 0.2, 0.3}));
        ASSERT_EQ(t.list.Count(), 3u);
        EXPECT_EQ(t.list.At(0)->kind, 0);
        EXPECT_EQ(t.list.At(1)->kind, -1);
        EXPECT_EQ(t.list.At(1)->name, "Spot");
        EXPECT_EQ(t.list.At(1)->component, 1);
        EXPECT_EQ(t.list.At(2)->kind, 3);
        EXPECT_EQ(t.list.At(0)->component, size == 5 ? -1 : 0);
        EXPECT_EQ(t.list.At(2)->component, size == 5 ? -1 : 1);
        EXPECT_EQ(t.out.table.order, (std::vector<Int32>{0, 1, 2}));
        EXPECT_EQ(t.out.table.process, (std::vector<Int32>{0, -1, 3}));
    }
    Target t;
    SetUpFillPaint(t.out, ColorSpace(doc.Obj(8)), nullptr, nullptr, nullptr);
    ASSERT_EQ(t.list.Count(), 1u);
    EXPECT_EQ(t.list.At(0)->name, "All");
    EXPECT_FALSE(t.list.At(0)->is_all);
}

// An Indexed space over a Separation takes the palette entry of index + 0.5
// truncated: 2.6 is entry 3.
TEST(FillPaintSetup, IndexedOverSeparationUsesThePalette)
{
    ColorSpaceDoc doc({{5, "[/Indexed 6 0 R 3 <00336699>]"},
                       {6, "[/Separation /Cyan /DeviceCMYK " + kCmykTint + "]"}});
    ColorSpace cs(doc.Obj(5));
    Target t;
    ColorComponents colour(2.6, 0, 0, 0), process(9, 9, 9, 9);
    Int32 count = -1;
    SetUpFillPaint(t.out, cs, &colour, &process, &count);
    EXPECT_EQ(count, 1);
    EXPECT_NEAR(process[0], 0x99 / 255.0, 1e-6);
}

// A channel named first by a space with a gray alternate takes a later
// space with a CMYK alternate; not the reverse.
TEST(FillPaintSetup, BetterColourSpaceReplacesTheChannels)
{
    ColorSpaceDoc doc({{5, "[/Separation /Gold /DeviceGray " + kGrayTint + "]"},
                       {6, "[/Separation /Gold /DeviceCMYK " + kCmykTint + "]"}});
    ColorSpace gray(doc.Obj(5)), cmyk(doc.Obj(6));
    {
        Target t;
        SetUpFillPaint(t.out, gray, nullptr, nullptr, nullptr);
        SetUpFillPaint(t.out, cmyk, nullptr, nullptr, nullptr);
        ASSERT_EQ(t.list.Count(), 1u);
        EXPECT_EQ(t.list.At(0)->colour_space.GetImpl(), cmyk.GetImpl());
    }
    {
        Target t;
        SetUpFillPaint(t.out, cmyk, nullptr, nullptr, nullptr);
        SetUpFillPaint(t.out, gray, nullptr, nullptr, nullptr);
        ASSERT_EQ(t.list.Count(), 1u);
        EXPECT_EQ(t.list.At(0)->colour_space.GetImpl(), cmyk.GetImpl());
    }
}

}  // namespace fill_paint_setup_test
