// Indexed spaces: palette lookups in value and buffer form, the checks on
// /HiVal, the lookup table and the base, and the rasteriser's per-image
// colour lookup table.
#include "PDF/Color/Indexed.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "PDF/Color/ColorLookupTable.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Color/ColorSpaceFixture.h"
#include "SDF/PdfFixture.h"
#include "Support/Command.h"
#include "Support/ExceptionText.h"
#include "Support/ScratchDir.h"
#include "Support/Missing.h"

namespace kzr::PDF::Color {
namespace {

using Common::ColorComponents;
using support::CatchReport;
using support::MessageOf;
using testing::ColorSpaceDoc;

// Hival 1 means two palette entries of three bytes: index 0 is FF 00 00, red, and index 1 is 00 FF
// 00, green. Indices from 2 up lie above hival.
const char* const kRedGreen = "[/Indexed /DeviceRGB 1 <FF000000FF00>]";

// Puts the index in slot 0 and returns the first three output slots. The output starts at -1, so a
// component the conversion leaves unwritten appears as -1 and cannot pass for a black 0.
std::vector<double> RGBOf(const ColorSpace& cs, double index) {
    ColorComponents out(-1, -1, -1, -1);
    cs.Convert2RGB(ColorComponents(index, 0, 0, 0), out);
    return {out[0], out[1], out[2]};
}

TEST(IndexedSpace, PaletteIndicesSelectTheirBaseColours) {
    ColorSpaceDoc doc({{5, kRedGreen}});
    ColorSpace cs(doc.Obj(5));
    const struct {
        // The rows follow one rule: add one half, truncate toward zero, keep the low 8 bits, then
        // compare with hival. So 257.2 becomes 257.7, 257 and index 1; -0.4 becomes 0.1 and index
        // 0; -255 becomes -254.5, -254 and, modulo 256, index 2.
        double component;
        std::vector<double> rgb;
    } cases[] = {
        {0, {1, 0, 0}},
        {1, {0, 1, 0}},
        {2, {0, 0, 0}},      // above hival: the base colour of zero components
        {0.6, {0, 1, 0}},    // rounds to index 1
        {0.4, {1, 0, 0}},
        {255.7, {1, 0, 0}},  // 256 keeps its low 8 bits: index 0
        {257.2, {0, 1, 0}},
        {-0.4, {1, 0, 0}},
        {-255, {0, 0, 0}},   // -254 keeps 2 in its low 8 bits: above hival
        {1e300, {1, 0, 0}},  // a multiple of 256
    };
    for (const auto& c : cases) EXPECT_EQ(RGBOf(cs, c.component), c.rgb) << c.component;

    ColorComponents gray, cmyk;
    cs.Convert2Gray(ColorComponents(1, 0, 0, 0), gray);
    EXPECT_NEAR(gray[0], 0.587, 1e-12);
    cs.Convert2CMYK(ColorComponents(0, 0, 0, 0), cmyk);
    EXPECT_TRUE(cmyk.ApproxEquals(ColorComponents(0, 1, 1, 0)));

    EXPECT_EQ(cs.GetHighVal(), 1);
    EXPECT_EQ(cs.GetBaseCompNum(), 3);
    // The table is hival + 1 entries of GetBaseCompNum() bytes, 2 x 3 = 6. Both strings take an
    // explicit length because the table holds zero bytes, at which a C string would end.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(cs.GetLookupTable()), 6),
              std::string("\xFF\0\0\0\xFF\0", 6));
    std::vector<double> low, range;
    cs.InitComponentRanges(low, range);
    EXPECT_EQ(low, std::vector<double>{0});
    EXPECT_EQ(range, std::vector<double>{1});
    ColorComponents init(5, 5, 5, 5);
    cs.InitColor(init);
    EXPECT_EQ(init[0], 0);
}

// Unlike Convert2RGB on a value, which gives the base's zero colour above hival, GetBaseColor
// writes nothing there and the caller keeps what it had. With hival 0 the four bytes 00 FF 80 00
// belong to index 0, and index 1 is the first one above.
TEST(IndexedSpace, GetBaseColorLeavesTheOutputAloneAboveHival) {
    ColorSpaceDoc doc({{5, "[/Indexed /DeviceCMYK 0 <00FF8000>]"}});
    ColorSpace cs(doc.Obj(5));
    ColorComponents out(9, 9, 9, 9);
    cs.GetBaseColor(1, out);
    EXPECT_TRUE(out.Equals(ColorComponents(9, 9, 9, 9)));
    cs.GetBaseColor(0, out);
    EXPECT_TRUE(out.Equals(ColorComponents(0, 1, 128 / 255.0, 0)));
}

TEST(IndexedSpace, BufferConversionsRepeatThePreviousPixelForIndicesAboveHival) {
    ColorSpaceDoc doc({{5, kRedGreen}});
    ColorSpace cs(doc.Obj(5));
    // Read as indices: 0 gives red, 5 is above hival and repeats red, 1 gives green, 9 repeats
    // green. The value form would answer black for 5 and 9, so the two forms are not
    // interchangeable for such indices.
    const UInt8 in[] = {0, 5, 1, 9};
    std::vector<UInt8> rgb(12, 0xEE);
    cs.Convert2RGB(in, 4, rgb.data());
    EXPECT_EQ(rgb, (std::vector<UInt8>{255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 0}));
    std::vector<UInt8> cmyk(16, 0xEE);
    cs.Convert2CMYK(in, 4, cmyk.data());
    EXPECT_EQ(cmyk, (std::vector<UInt8>{0, 255, 255, 0, 0, 255, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0}));
    // An index above hival first in the buffer keeps the starting black.
    const UInt8 high_first[] = {7};
    // rgb[0] still holds 255 from the conversion above, so reading 0 shows that black was written
    // and that the repeated colour starts afresh in a new call.
    cs.Convert2RGB(high_first, 1, rgb.data());
    EXPECT_EQ(rgb[0], 0);
    // Gray reads each byte as the index: 0.299 x 255 = 76.2, 0.587 x 255 = 149.7.
    std::vector<UInt8> gray(4, 0xEE);
    // The gray form carries nothing over: 5 and 9 give 0 instead of the gray before them, unlike
    // the RGB and CMYK forms.
    cs.Convert2Gray(in, 4, gray.data());
    EXPECT_EQ(gray, (std::vector<UInt8>{76, 0, 149, 0}));
}

struct BuildCase {
    const char* defect;
    const char* object;
    const char* message;  // "" when the space builds
};

// 768 and 767 bytes of lookup string for hival 255 over DeviceRGB.
const std::string kFull = "[/Indexed /DeviceRGB 255 <" + std::string(1536, 'A') + ">]";
const std::string kShort = "[/Indexed /DeviceRGB 255 <" + std::string(1534, 'A') + ">]";

// Two rows hold c_str() pointers into kFull and kShort, so those strings must be defined above
// this array: objects in one translation unit are initialised in order of definition. Hival is
// truncated toward zero before its range is checked: 255.9 becomes 255 and fails on the table
// length, and -0.5 becomes 0 and builds.
const BuildCase kBuildCases[] = {
    {"hival 256", "[/Indexed /DeviceRGB 256 <FF0000>]", "Indexed hival can be no greater than 255"},
    {"huge hival", "[/Indexed /DeviceRGB 99999999999999999999999 <FF0000>]", "Indexed hival can be no greater than 255"},
    {"negative hival", "[/Indexed /DeviceRGB -1 <FF0000>]", "Indexed hival can not be negative"},
    {"hival truncated toward zero", "[/Indexed /DeviceRGB 255.9 <" "00>]", "Lookup table string too short for Indexed ColorSpace"},
    {"hival -0.5 is 0", "[/Indexed /DeviceGray -0.5 <80>]", ""},
    {"full table", kFull.c_str(), ""},
    {"one byte short", kShort.c_str(), "Lookup table string too short for Indexed ColorSpace"},
    {"empty string", "[/Indexed /DeviceGray 0 ()]", "Lookup table string too short for Indexed ColorSpace"},
    {"longer string", "[/Indexed /DeviceGray 0 <80FFFF>]", ""},
    {"Indexed base", "[/Indexed [/Indexed /DeviceRGB 0 <000000>] 0 <00>]",
     "The base of an Indexed ColorSpace can not be Indexed or Pattern"},
    {"Pattern base", "[/Indexed /Pattern 0 <>]", "The base of an Indexed ColorSpace can not be Indexed or Pattern"},
    {"unknown base", "[/Indexed /Spot 0 <00>]", "Unknown color space."},
    {"lookup a number", "[/Indexed /DeviceGray 0 7]", "GetBuffer() can't be invoked on Obj of this type."},
    {"no lookup", "[/Indexed /DeviceGray 0]", "Array::GetAt - Index is out of range"},
};

TEST(IndexedSpace, ConstructionChecksHivalLookupAndBase) {
    for (const BuildCase& c : kBuildCases) {
        ColorSpaceDoc doc({{5, c.object}});
        ColorSpace cs;
        // When the constructor throws, the assignment does not take place and cs keeps its
        // default, empty state; when it succeeds, MessageOf gives an empty text. Both outcomes go
        // through the same two checks.
        EXPECT_EQ(MessageOf([&] { cs = ColorSpace(doc.Obj(5)); }), c.message) << c.defect;
        EXPECT_EQ(cs.IsEmpty(), *c.message != 0) << c.defect;
    }
}

TEST(IndexedSpace, AShortLookupStreamLeavesTheRestOfThePaletteBlack) {
    // Hival 2 over RGB needs 9 bytes, and the stream decodes to four: 00 FF 00 FF. Index 0 is
    // green; index 1 takes the last FF and two filled zeros, hence red; index 2 is zeros
    // throughout. A lookup string this short would be refused instead.
    ColorSpaceDoc doc({{5, "[/Indexed /DeviceRGB 2 6 0 R]"},
                       {6, "<< /Filter /ASCIIHexDecode /Length LEN >>\nstream\n00FF00 FF>\nendstream"},
                       {7, "[/Indexed /DeviceGray 0 8 0 R]"},
                       {8, "<< /Filter /ASCIIHexDecode /Length LEN >>\nstream\n4080C0>\nendstream"}});
    ColorSpace cs(doc.Obj(5));
    EXPECT_EQ(RGBOf(cs, 0), (std::vector<double>{0, 1, 0}));
    EXPECT_EQ(RGBOf(cs, 1), (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(RGBOf(cs, 2), (std::vector<double>{0, 0, 0}));
    const UInt8* table = cs.GetLookupTable();
    EXPECT_EQ(std::vector<UInt8>(table, table + 9), (std::vector<UInt8>{0, 255, 0, 255, 0, 0, 0, 0, 0}));
    // A longer stream is read no further than the table.
    ColorSpace gray(doc.Obj(7));
    EXPECT_EQ(gray.GetLookupTable()[0], 0x40);
}

TEST(ColorLookupTable, FillsEachEntryFromTheImageSpace) {
    // Palette entry i over DeviceRGB is (i, 2i, 3i) for i below 16.
    std::string hex;
    const char* digits = "0123456789ABCDEF";
    for (int i = 0; i < 16; ++i) {
        for (int v : {i, 2 * i, 3 * i}) {
            hex += digits[v >> 4];
            hex += digits[v & 15];
        }
    }
    ColorSpaceDoc doc({{5, "[/Indexed /DeviceRGB 15 <" + hex + ">]"}, {6, "[/Indexed /DeviceGray 1 <80FF>]"}});
    const ColorSpace indexed(doc.Obj(5));
    const ColorSpace gray_base(doc.Obj(6));
    const ColorSpace empty;

    ColorLookupTable none4(&empty, 4);
    // Entries are filled on the first GetEntry, so this check has to come before it. Without a
    // usable space, empty or null, the sample passes through as gray: 10 stays 10 for one and
    // three channels and becomes 255 - 10 = 245 for four.
    EXPECT_FALSE(none4.IsFilled(10));
    EXPECT_EQ(std::vector<UInt8>(none4.GetEntry(10), none4.GetEntry(10) + 4), (std::vector<UInt8>{245, 245, 245, 245}));
    EXPECT_TRUE(none4.IsFilled(10));
    ColorLookupTable none3(nullptr, 3);
    EXPECT_EQ(std::vector<UInt8>(none3.GetEntry(10), none3.GetEntry(10) + 3), (std::vector<UInt8>{10, 10, 10}));
    ColorLookupTable none1(&empty, 1);
    EXPECT_EQ(none1.GetEntry(10)[0], 10);

    ColorLookupTable rgb(&indexed, 3);
    EXPECT_EQ(std::vector<UInt8>(rgb.GetEntry(10), rgb.GetEntry(10) + 3), (std::vector<UInt8>{30, 20, 10}))
        << "B, G, R";
    ColorLookupTable gray(&indexed, 1);
    // 0.299 x 10 + 0.587 x 20 + 0.114 x 30 = 18.15
    EXPECT_EQ(gray.GetEntry(10)[0], 18);
    // Black is taken off by subtraction, without dividing by 1 - k: k is 255 - 30 = 225, and the
    // inks are 245 - 225 = 20, 235 - 225 = 10 and 225 - 225 = 0.
    ColorLookupTable cmyk(&indexed, 4);
    // (10, 20, 30) / 255: k = 1 - 30/255, the rest relative to it.
    EXPECT_EQ(std::vector<UInt8>(cmyk.GetEntry(10), cmyk.GetEntry(10) + 4), (std::vector<UInt8>{20, 10, 0, 225}));

    // With these flags a one-channel entry holds the palette byte, 80 hex giving 128 and FF giving
    // 255.
    ColorLookupTable separation(&gray_base, 1, true, true, false);
    EXPECT_EQ(separation.GetEntry(0)[0], 128);
    EXPECT_EQ(separation.GetEntry(1)[0], 255);
    EXPECT_EQ(separation.GetEntry(2)[0], 0) << "above hival: the zero colour";
    // Two channels take the first two base components of entry 10 as they stand, 10 then 20, in
    // palette order and not in the B, G, R order of the three-channel table.
    ColorLookupTable devicen(&indexed, 2, true, false, true);
    EXPECT_EQ(std::vector<UInt8>(devicen.GetEntry(10), devicen.GetEntry(10) + 2), (std::vector<UInt8>{10, 20}));
    EXPECT_TRUE(devicen.IsIndexedMode());
}

std::string Hex(const std::vector<UInt8>& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (UInt8 b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// A page of one row of `count` image pixels, each one point wide, in the
// colour space `cs` (whose objects 6 on are `extra`), drawn with sample i =
// palette index i; rendered by poppler at 720 dpi, so pixel i is the block
// of 10 x 10 device pixels at x = 10 i. Answers the RGB bytes of the block
// centres, or "" when the rendering failed.
std::string RenderRow(const std::string& cs, const std::vector<std::pair<unsigned, std::string>>& extra, int count) {
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(count) +
                   " 1] /Resources << /XObject << /Im0 4 0 R >> >> /Contents 5 0 R >>");
    std::vector<UInt8> samples;
    for (int i = 0; i < count; ++i) samples.push_back(static_cast<UInt8>(i));
    pdf.Obj(4, "<< /Type /XObject /Subtype /Image /Width " + std::to_string(count) +
                   " /Height 1 /BitsPerComponent 8 /ColorSpace " + cs +
                   " /Filter /ASCIIHexDecode /Length LEN >>\nstream\n" + Hex(samples) + ">\nendstream");
    // An image fills the unit square, so this matrix stretches it to count by 1 points, the size
    // of the MediaBox; 720 dpi then gives 10 device pixels per point.
    const std::string content = "q " + std::to_string(count) + " 0 0 1 0 0 cm /Im0 Do Q";
    pdf.Obj(5, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    for (const auto& [number, text] : extra) pdf.Obj(number, text);
    support::ScratchDir dir;
    const std::string path = dir.Write("row.pdf", pdf.Build("/Root 1 0 R"));
    if (support::RunCommand({"pdftoppm", "-r", "720", "-singlefile", path, dir.File("row")}).status != 0) return "";
    const std::string ppm = support::ReadFile(dir.File("row.ppm"));
    // P6, width, height, 255, then RGB rows.
    const std::string header = "P6\n" + std::to_string(10 * count) + " 10\n255\n";
    if (ppm.compare(0, header.size(), header) != 0) return "";
    std::string centres;
    // Row 5, column 10 i + 5, three bytes per pixel. With count 16 and i = 1 that is (5 x 160 +
    // 15) x 3 = 2445 bytes past the header. Taking the centre keeps clear of blending at the block
    // edges.
    for (int i = 0; i < count; ++i) centres += ppm.substr(header.size() + (5 * 10 * count + 10 * i + 5) * 3, 3);
    return centres;
}

// Poppler, reading the same objects, draws each palette index in the colour
// our conversion gives it: the palette order, the lookup stream and string
// forms, and gray and RGB bases.
TEST(IndexedSpace, PaletteColoursMatchPopplersRendering) {
    if (!support::HaveTool("pdftoppm")) KZR_SKIP_MISSING("pdftoppm (poppler-utils)");
    std::vector<UInt8> rgb_palette;
    for (int i = 0; i < 16; ++i) {
        // The three channels run differently, so swapped channels or shifted entries change the
        // result: index 4 is (68, 203, 284 - 256 = 28). The first two stay within a byte up to i =
        // 15, at 255 and 60; the third wraps.
        rgb_palette.push_back(static_cast<UInt8>(i * 17));
        rgb_palette.push_back(static_cast<UInt8>(255 - i * 13));
        rgb_palette.push_back(static_cast<UInt8>((i * 71) % 256));
    }
    std::vector<UInt8> gray_palette;
    for (int i = 0; i < 16; ++i) gray_palette.push_back(static_cast<UInt8>((i * 97 + 3) % 256));
    const struct {
        const char* what;
        std::string cs;
        std::vector<std::pair<unsigned, std::string>> extra;
        bool gray;
    } cases[] = {
        {"RGB palette string", "[/Indexed /DeviceRGB 15 <" + Hex(rgb_palette) + ">]", {}, false},
        {"RGB palette stream",
         "[/Indexed /DeviceRGB 15 6 0 R]",
         {{6, "<< /Filter /ASCIIHexDecode /Length LEN >>\nstream\n" + Hex(rgb_palette) + ">\nendstream"}},
         false},
        {"gray palette", "[/Indexed /DeviceGray 15 <" + Hex(gray_palette) + ">]", {}, true},
    };
    for (const auto& c : cases) {
        const std::string rendered = RenderRow(c.cs, c.extra, 16);
        // RenderRow answers an empty string on failure; ASSERT_EQ then ends the test before the
        // loop indexes 48 bytes, 16 pixels of three.
        ASSERT_EQ(rendered.size(), 48u) << c.what << ": poppler did not render the row";

        std::vector<std::pair<unsigned, std::string>> objects = c.extra;
        objects.emplace_back(20, c.cs);
        SDF::testing::PdfFixture pdf;
        pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>").Obj(2, "<< /Type /Pages /Count 0 /Kids [] >>");
        for (const auto& [number, text] : objects) pdf.Obj(number, text);
        const std::string bytes = pdf.Build("/Root 1 0 R");
        SDF::SDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size(), false, 0);
        const ColorSpace cs(doc.GetObj(20));
        std::vector<UInt8> indices(16), ours(48);
        for (int i = 0; i < 16; ++i) indices[i] = static_cast<UInt8>(i);
        cs.Convert2RGB(indices.data(), 16, ours.data());
        for (int i = 0; i < 48; ++i) {
            // char may be signed, so the cast is needed for bytes above 127 to compare equal.
            EXPECT_EQ(static_cast<UInt8>(rendered[i]), ours[i]) << c.what << ": pixel " << i / 3 << " channel " << i % 3;
        }
        if (c.gray) {
            std::vector<UInt8> gray(16);
            cs.Convert2Gray(indices.data(), 16, gray.data());
            for (int i = 0; i < 16; ++i) EXPECT_EQ(gray[i], gray_palette[i]) << c.what << ": gray of index " << i;
        }
    }
}

}  // namespace
}  // namespace kzr::PDF::Color
