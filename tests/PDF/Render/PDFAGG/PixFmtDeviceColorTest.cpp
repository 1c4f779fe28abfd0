// The conversion of a colour into device pixel bytes: layouts, polarity,
// coverage, palettes and spot output.
#include "PDF/Render/PDFAGG/PixFmt.h"

#include "Common/ColorComponents.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Color/ColorSpaceFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace kzr;
using namespace kzr::PDF;
using kzr::Common::ColorComponents;
using kzr::PDF::testing::ColorSpaceDoc;

namespace {

// With N 1 the function is linear from C0 to C1: tint 0.5 gives CMYK (0.5, 0, 0, 0).
const char* const kDevColTintCmyk = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >>";
const char* const kDevColTintRgb = "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0 0 0] /N 1 >>";

// The spaces are built from objects of doc, looked up by the numbers 5 to 9. Members are
// initialised in declaration order, so doc has to stay first.
struct DevColSpaces {
    ColorSpaceDoc doc{
        {5, std::string("[/Separation /Spot /DeviceCMYK ") + kDevColTintCmyk + "]"},
        {6, std::string("[/Separation /Cyan /DeviceCMYK ") + kDevColTintCmyk + "]"},
        {7, std::string("[/Separation /None /DeviceRGB ") + kDevColTintRgb + "]"},
        {8, "[/Indexed /DeviceRGB 3 <FF0000 00FF00 0000FF FFFFFF>]"},
        // The tint transform is never run: spot output takes the tints.
        {9, std::string("[/DeviceN [/SpotA /SpotB /SpotC] /DeviceCMYK ") + kDevColTintCmyk + "]"},
    };
    ColorSpace rgb = ColorSpace::CreateDeviceRGB();
    ColorSpace cmyk = ColorSpace::CreateDeviceCMYK();
    ColorSpace gray = ColorSpace::CreateDeviceGray();
    ColorSpace spot{doc.Obj(5)};
    ColorSpace cyan{doc.Obj(6)};
    ColorSpace none{doc.Obj(7)};
    ColorSpace indexed{doc.Obj(8)};
    ColorSpace spots3{doc.Obj(9)};
};

// Widened to int so that the output compares directly with the integer lists in the cases.
std::vector<int> Bytes(const UInt8* p, size_t n) { return std::vector<int>(p, p + n); }

}  // namespace

// The output is the colour bytes followed by one coverage byte. Three-channel pixels are stored
// blue first, so RGB (1, 0.5, 0) becomes 0, 128, 255 with 0.5 * 255 = 127.5 rounded up. Direct and
// inverted bytes are scaled by the coverage; ink bytes are scaled through their complement.
TEST(PixFmtConvertColor, ProcessLayoutsAndCoverage)
{
    DevColSpaces s;
    // polarity_form chooses the call made below; inverted is passed on only by that form and has
    // no effect in the other rows.
    struct Case {
        const char* what;
        UInt32 channels;
        const ColorSpace* cs;
        ColorComponents colour;
        double coverage;
        bool polarity_form, inverted;
        std::vector<int> want;
    };
    // At half coverage (byte 128) a direct 128 becomes mul(128, 128) = 64. Coverage 0 has to give
    // zero bytes in ink polarity too, where the complement form alone would yield 255 - 0 = 255.
    // RGB black on CMYK pixels goes to the fourth channel alone: inverted, 255 means no ink and 0
    // full ink.
    const Case cases[] = {
        {"RGB on BGRA", 3, &s.rgb, {1, 0.5, 0, 0}, 1.0, false, true, {0, 128, 255, 255}},
        {"CMYK inverted", 4, &s.cmyk, {1, 0, 0, 0}, 1.0, false, true, {0, 255, 255, 255, 255}},
        {"CMYK as ink", 4, &s.cmyk, {1, 0, 0, 0}, 1.0, true, false, {255, 0, 0, 0, 255}},
        {"CMYK, the polarity form inverted", 4, &s.cmyk, {1, 0, 0, 0}, 1.0, true, true, {0, 255, 255, 255, 255}},
        {"half coverage, direct", 3, &s.rgb, {1, 0.5, 0, 0}, 0.5, false, true, {0, 64, 128, 128}},
        // the complement form on ink bytes: 255 - mul(255 - c, 128)
        {"half coverage, ink", 4, &s.cmyk, {1, 0.5, 0, 0}, 0.5, true, false, {255, 191, 127, 127, 128}},
        {"no coverage, direct", 3, &s.rgb, {1, 1, 1, 0}, 0.0, false, true, {0, 0, 0, 0}},
        {"no coverage, ink", 4, &s.cmyk, {1, 1, 1, 1}, 0.0, true, false, {0, 0, 0, 0, 0}},
        {"no coverage, inverted", 4, &s.cmyk, {0, 0, 0, 0}, 0.0, false, true, {0, 0, 0, 0, 0}},
        {"gray", 1, &s.gray, {0.2, 0, 0, 0}, 1.0, false, true, {51, 255}},
        {"RGB on CMYK pixels", 4, &s.rgb, {0, 0, 0, 0}, 1.0, false, true, {255, 255, 255, 0, 255}},
        // (1, 0.5, 0) inverted is (0, 127, 255, 255); with 0.3 (byte 77)
        {"coverage 0.3", 4, &s.cmyk, {1, 0.5, 0, 0}, 0.3, false, true, {0, 38, 77, 77, 77}},
        {"values past 1 are held", 3, &s.rgb, {1.7, -0.4, 0.5, 0}, 1.0, false, true, {128, 0, 255, 255}},
        {"Separation None paints nothing", 3, &s.none, {1, 0, 0, 0}, 1.0, false, true, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        PixFmt pf;
        pf.SetLayout(c.channels);
        ColorComponents scratch;
        UInt8 out[8];
        // A marker value, so that a write past the coverage byte shows up. The longest result
        // takes five of the eight bytes.
        std::fill(out, out + 8, 0xAB);
        // ConvertColor has no polarity argument; for CMYK pixels it gives the same bytes as the
        // polarity form with inverted set.
        const Int32 r = c.polarity_form
                            ? pf.ConvertColorWithPolarity(*c.cs, c.colour, scratch, out, false, c.coverage, 3,
                                                          c.inverted, nullptr, nullptr)
                            : pf.ConvertColor(*c.cs, c.colour, scratch, out, false, c.coverage, 3, nullptr, nullptr);
        // 0 says that process colours were written; spot output returns its number of tints
        // instead.
        EXPECT_EQ(r, 0) << c.what;
        EXPECT_EQ(Bytes(out, c.want.size()), c.want) << c.what;
        EXPECT_EQ(out[c.want.size()], 0xAB) << c.what << ": nothing past the coverage byte";
    }
}

// Palette index: the low byte of the integer part of v + 0.5.
TEST(PixFmtConvertColor, IndexedEntries)
{
    DevColSpaces s;
    struct Case {
        double index;
        std::vector<int> want;  // blue, green, red, coverage
    };
    // 2.4 + 0.5 has integer part 2, the blue entry, while 2.5 moves on to 3, white. 255.6 gives
    // 256, whose low byte is 0, so the index wraps to the red entry instead of being held at 3.
    // -0.4 gives 0.1 and also lands on entry 0.
    const Case cases[] = {
        {0, {0, 0, 255, 255}},   {2.4, {255, 0, 0, 255}},   {2.5, {255, 255, 255, 255}},
        {1, {0, 255, 0, 255}},   {255.6, {0, 0, 255, 255}}, {-0.4, {0, 0, 255, 255}},
    };
    for (const Case& c : cases) {
        PixFmt pf;
        pf.SetLayout(3);
        ColorComponents scratch;
        UInt8 out[4];
        pf.ConvertColor(s.indexed, ColorComponents(c.index, 0, 0, 0), scratch, out, false, 1.0, 3, nullptr, nullptr);
        EXPECT_EQ(Bytes(out, 4), c.want) << c.index;
    }
}

TEST(PixFmtConvertColor, RecordedSourceKind)
{
    DevColSpaces s;
    struct Case {
        const char* what;
        UInt32 channels;
        const ColorSpace* cs;
        bool record;
        Int32 paint_kind;
        Int32 want;
    };
    // On three channels the kind is normal and on one channel copy, whatever the source. On CMYK
    // pixels a CMYK source gives the CMYK overprint kind, except when recorded with paint kind 1,
    // the shading row. RGB, also as the base of an Indexed space, gives plain overprint.
    const Case cases[] = {
        {"BGRA", 3, &s.cmyk, false, 0, PixFmt::e_paint_normal},
        {"BGRA, recorded", 3, &s.cmyk, true, 3, PixFmt::e_paint_normal},
        {"gray", 1, &s.rgb, false, 3, PixFmt::e_paint_copy},
        {"CMYK solid fill, recorded", 4, &s.cmyk, true, 3, PixFmt::e_paint_cmyk_overprint},
        {"CMYK shading, recorded", 4, &s.cmyk, true, 1, PixFmt::e_paint_overprint},
        {"CMYK image, not recorded", 4, &s.cmyk, false, 0, PixFmt::e_paint_cmyk_overprint},
        {"RGB on CMYK pixels", 4, &s.rgb, false, 3, PixFmt::e_paint_overprint},
        {"Indexed over RGB on CMYK pixels, recorded", 4, &s.indexed, true, 3, PixFmt::e_paint_overprint},
    };
    for (const Case& c : cases) {
        PixFmt pf;
        pf.SetLayout(c.channels);
        // A value none of the cases expects, so a call that leaves the mode unset fails. The mode
        // has to be set even where record is false.
        pf.m_paint_mode = -99;
        ColorComponents scratch;
        UInt8 out[8];
        pf.ConvertColor(*c.cs, ColorComponents(0.5, 0.5, 0.5, 0.5), scratch, out, c.record, 1.0, c.paint_kind, nullptr,
                        nullptr);
        EXPECT_EQ(pf.m_paint_mode, c.want) << c.what;
    }
}

// With overprint simulation, spot colours are written as their tints
// (truncated), premultiplied as complements.
TEST(PixFmtConvertColor, SpotOutput)
{
    DevColSpaces s;
    struct Case {
        const char* what;
        UInt32 channels;
        const ColorSpace* cs;
        ColorComponents colour;
        double coverage;
        Int32 result;
        std::vector<int> want;
    };
    // Truncation makes 0.5 into 127 and 0.999 into 254, where process colours would round 0.5 to
    // 128. At half coverage the complement form gives 255 - mul(255 - 127, 128) = 191. The
    // coverage byte follows the last tint, so its index equals the returned count.
    const Case cases[] = {
        {"Separation", 3, &s.spot, {0.5, 0, 0, 0}, 1.0, 1, {127, 255}},
        {"Separation, half coverage", 3, &s.spot, {0.5, 0, 0, 0}, 0.5, 1, {191, 128}},
        {"DeviceN", 4, &s.spots3, {0.2, 1, 0.999, 0}, 1.0, 3, {51, 255, 254, 255}},
        {"DeviceN, no coverage", 4, &s.spots3, {0.2, 1, 0.999, 0}, 0.0, 3, {0, 0, 0, 0}},
        {"process colorant on CMYK pixels", 4, &s.cyan, {1, 0, 0, 0}, 1.0, 1, {255, 255}},
    };
    for (const Case& c : cases) {
        PixFmt pf;
        pf.SetLayout(c.channels);
        // The spot path depends on this flag; with it off, as in the layout cases above, a
        // Separation is written as process colour.
        pf.m_overprint_enabled = true;
        ColorComponents scratch;
        UInt8 out[8];
        const Int32 r = pf.ConvertColor(*c.cs, c.colour, scratch, out, false, c.coverage, 3, nullptr, nullptr);
        EXPECT_EQ(r, c.result) << c.what;
        EXPECT_EQ(Bytes(out, c.want.size()), c.want) << c.what;
        if (r > 0) {
            EXPECT_EQ(pf.m_paint_mode, PixFmt::e_paint_spot) << c.what;
            EXPECT_EQ(pf.m_spot_count, r) << c.what;
        }
    }
}

// On BGRA a process colorant is painted through its alternate, as the
// space's own conversion to RGB gives it.
TEST(PixFmtConvertColor, ProcessColorantOnBgraThroughItsAlternate)
{
    DevColSpaces s;
    PixFmt pf;
    pf.SetLayout(3);
    pf.m_overprint_enabled = true;
    ColorComponents scratch, rgb;
    const ColorComponents tint(1, 0, 0, 0);
    s.cyan.Convert2RGB(tint, rgb);
    UInt8 out[4];
    EXPECT_EQ(pf.ConvertColor(s.cyan, tint, scratch, out, false, 1.0, 3, nullptr, nullptr), 0);
    // Rounds to nearest as the process path does; truncating like the spot path could be one off.
    auto byte = [](double v) { return int(std::floor(255 * v + 0.5)); };
    EXPECT_EQ(Bytes(out, 4), (std::vector<int>{byte(rgb[2]), byte(rgb[1]), byte(rgb[0]), 255}));
    // The expected bytes come from the space's own conversion, so an error shared by both sides
    // would pass without this absolute bound.
    EXPECT_LT(out[2], 64) << "cyan has little red";
    EXPECT_EQ(pf.m_paint_mode, PixFmt::e_paint_normal);
}

// When values and a count are passed, they replace the tints of the colour argument, and the count
// decides where the coverage byte goes.
TEST(PixFmtConvertColor, GivenSeparationValues)
{
    DevColSpaces s;
    PixFmt pf;
    pf.SetLayout(3);
    pf.m_overprint_enabled = true;
    ColorComponents scratch;
    UInt8 out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    const ColorComponents values(0.1, 0.6, 0, 0);
    Int32 count = 0;
    EXPECT_EQ(pf.ConvertColor(s.spot, ColorComponents(1, 0, 0, 0), scratch, out, false, 1.0, 3, &values, &count), 0);
    EXPECT_EQ(Bytes(out, 2), (std::vector<int>{255, 9})) << "no tint, the coverage at index 0";
    EXPECT_EQ(pf.m_spot_count, 0);

    count = 2;
    EXPECT_EQ(pf.ConvertColor(s.spots3, ColorComponents(1, 1, 1, 0), scratch, out, false, 1.0, 3, &values, &count), 2);
    // 0.1 * 255 = 25.5 is truncated to 25 and 0.6 gives 153. The colour's own tints of 1 would
    // have shown as 255, and the third colorant of the space is dropped because the count is 2.
    EXPECT_EQ(Bytes(out, 4), (std::vector<int>{25, 153, 255, 9}));

    count = 40;  // past what a device colour holds and what the values give
    UInt8 wide[40] = {};
    // The count is held at 32, so the buffer needs 33 bytes with the coverage at index 32. Entries
    // past the four given values read as 0.
    EXPECT_EQ(pf.ConvertColor(s.spots3, ColorComponents(1, 1, 1, 0), scratch, wide, false, 1.0, 3, &values, &count), 32);
    EXPECT_EQ(wide[1], 153);
    EXPECT_EQ(wide[4], 0);
    EXPECT_EQ(wide[32], 255);

    // The None colorant also paints nothing as a spot colour.
    EXPECT_EQ(pf.ConvertColor(s.none, ColorComponents(1, 0, 0, 0), scratch, out, false, 1.0, 3, nullptr, nullptr), 1);
    // The call still reports one spot, but its tint and its coverage are both 0.
    EXPECT_EQ(Bytes(out, 2), (std::vector<int>{0, 0}));
}

// A default-constructed space has nothing to convert with, so the call has to throw instead of
// returning a count. The check accepts any exception type.
TEST(PixFmtConvertColor, EmptySpaceIsTheColourSpaceError)
{
    PixFmt pf;
    pf.SetLayout(3);
    ColorComponents scratch;
    UInt8 out[4];
    EXPECT_ANY_THROW(pf.ConvertColor(ColorSpace(), ColorComponents(), scratch, out, false, 1.0, 3, nullptr, nullptr));
}
