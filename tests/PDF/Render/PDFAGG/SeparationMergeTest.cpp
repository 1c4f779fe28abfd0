// The merge of separation planes into BGR and CMYK bitmaps, whole-buffer
// and per pixel: tints under partial alpha, skipped pixels, ink sums held
// at full ink, and which planes a CMYK merge keeps for the caller.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PDF/Color/ColorSpaceFixture.h"
#include "PDF/Render/PDFAGG/PixFmt.h"
#include "PDF/Render/PDFAGG/SeparationPlane.h"

namespace separation_merge_test {

using namespace kzr::PDF;
using kzr::Int32;
using kzr::UInt32;
using kzr::UInt8;
using kzr::PDF::testing::ColorSpaceDoc;
using Bytes = std::vector<UInt8>;

// Full tints: Gold is RGB (255, 51, 0) through DeviceRGB and inks
// (0, 51, 255, 0) through DeviceCMYK; Lemon is yellow ink only.
const char* const kGoldRgb = "[/Separation /Gold /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0.2 0] /N 1 >>]";
// With N 1 the function is linear in the tint: full tint gives 0.2 x 255 = 51 magenta and 255
// yellow, and tint 146 gives 29 and 146.
const char* const kGoldCmyk =
    "[/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.2 1 0] /N 1 >>]";
const char* const kLemonCmyk =
    "[/Separation /Lemon /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 1 0] /N 1 >>]";
// This colorant bears the name of a process ink. The keep cases expect it to merge and leave the
// list while Gold stays.
const char* const kCyanCmyk =
    "[/Separation /Cyan /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >>]";

// One bitmap with its planes, wired to a PixFmt. The layout passed on is the number of colour
// bytes, 3 for BGR and 4 for CMYK, with the alpha as the last byte. rbuf and pf hold pointers to
// other members, so a Page must not be copied or moved, and pixels must hold w x h x pixel_bytes
// bytes.
struct Page
{
    Page(Int32 w, Int32 h, UInt32 pixel_bytes, Bytes pixels) : bytes(std::move(pixels))
    {
        rbuf.Attach(bytes.data(), w, h, Int64(w) * pixel_bytes);
        pf.SetLayout(pixel_bytes - 1);
        pf.Attach(&rbuf);
        pf.m_planes = &planes;
    }
    // Component 0 makes the plane take part in a merge. The returned pointer stays owned by the
    // list and lets a test change removed or component before merging; it must not be used after a
    // merge that drops the plane.
    SeparationPlane* AddPlane(const ColorSpace& cs, const std::string& name, Bytes tints)
    {
        auto plane = std::make_unique<SeparationPlane>();
        plane->name = name;
        plane->colour_space = cs;
        plane->component = 0;
        plane->Resize(UInt32(rbuf.width), UInt32(rbuf.height));
        // This replaces the buffer Resize made, so tints needs one byte for each pixel, row after
        // row; nothing here checks the count.
        plane->data = std::move(tints);
        return planes.Append(std::move(plane));
    }
    using Int64 = kzr::Int64;
    Bytes bytes;
    RenderingBuffer rbuf;
    PlaneList planes;
    PixFmt pf;
};

TEST(MergeSeparations, BgrPixelsDarkenByTheTintColour)
{
    ColorSpaceDoc doc({{5, kGoldRgb}});
    const ColorSpace gold(doc.Obj(5));
    // Blue, green, red, alpha per pixel, and the plane byte of each.
    const Bytes pixels = {200, 100, 50, 255,  // no tint: unchanged
                          200, 100, 50, 255,  // full tint: times (255, 51, 0)
                          0,   0,   0,  0,    // alpha 0: untouched
                          100, 100, 100, 128, // byte 200 at alpha 128 is tint 146
                          90,  90,  90, 100,  // byte 10 at alpha 100 adds nothing
                          200, 100, 50, 255}; // byte 1
    Page page(6, 1, 4, pixels);
    // The expected tints fit a plane byte read against a no-tint level of 255 - alpha. At alpha
    // 128 that level is 127, and (200 - 127) x 255 / 128 is about 145.4, next to the 146 expected;
    // at alpha 100 it is 155, and 10 lies below it.
    page.AddPlane(gold, "Gold", {0, 255, 255, 200, 10, 1});
    page.pf.MergeSeparations(nullptr, false);
    // Tint 146: (255, 138, 109); tint 1: (255, 254, 254).
    const Bytes want = {200, 100, 50, 255,  //
                        0,   20,  50, 255,  //
                        0,   0,   0,  0,    //
                        43,  54, 100, 128,  //
                        90,  90,  90, 100,  //
                        199, 100, 50, 255};
    // The tint is in RGB order but the pixels are BGR, so blue takes the third value: 100 x 109 /
    // 255 = 43, then 100 x 138 / 255 = 54 for green, while red keeps its 100.
    EXPECT_EQ(page.bytes, want);
    EXPECT_TRUE(page.planes.IsEmpty()) << "the merge consumes the planes";
}

TEST(MergeSeparations, BgrPlanesStayWhenKeptOrRemoved)
{
    ColorSpaceDoc doc({{5, kGoldRgb}});
    const ColorSpace gold(doc.Obj(5));
    Page page(1, 1, 4, {200, 100, 50, 255});
    // In a BGR merge with keep set, a removed plane is skipped yet stays listed, so the same plane
    // can be put back in use below.
    page.AddPlane(gold, "Gold", {255})->removed = true;
    page.pf.MergeSeparations(nullptr, true);
    EXPECT_EQ(page.bytes, (Bytes{200, 100, 50, 255})) << "a removed plane is never merged";
    EXPECT_EQ(page.planes.Count(), 1u);
    page.planes.At(0)->removed = false;
    page.pf.MergeSeparations(nullptr, true);
    EXPECT_EQ(page.bytes, (Bytes{0, 20, 50, 255}));
    EXPECT_EQ(page.planes.Count(), 1u) << "kept for the caller";
}

TEST(MergeSeparations, CmykPixelsTakeTheInks)
{
    ColorSpaceDoc doc({{5, kGoldCmyk}});
    const ColorSpace gold(doc.Obj(5));
    // Four complemented inks premultiplied, then alpha.
    const Bytes pixels = {255, 255, 255, 255, 255,  // white, full tint
                          128, 128, 128, 128, 128,  // empty at alpha 128, tint 146
                          255, 255, 255, 255, 255,  // no tint
                          0,   0,   0,   0,   0,    // alpha 0
                          10,  255, 255, 255, 255}; // inks already there add up
    Page page(5, 1, 5, pixels);
    page.AddPlane(gold, "Gold", {255, 200, 0, 255, 255});
    page.pf.MergeSeparations(nullptr, false);
    // At tint 146 and alpha 128 the inks 29 and 146 scale to 15 and 73, leaving 128 - 15 = 113 and
    // 128 - 73 = 55. In the last pixel cyan stays at 10 because Gold brings no cyan.
    const Bytes want = {255, 204, 0,  255, 255,  //
                        128, 113, 55, 128, 128,  //
                        255, 255, 255, 255, 255, //
                        0,   0,   0,   0,   0,   //
                        10,  204, 0,  255, 255};
    EXPECT_EQ(page.bytes, want);
    EXPECT_TRUE(page.planes.IsEmpty());
}

TEST(MergeSeparations, CmykKeepsTheSpotPlanesForTheCaller)
{
    ColorSpaceDoc doc({{5, kGoldCmyk}, {6, kCyanCmyk}, {7, kLemonCmyk}});
    struct Case
    {
        const char* what;
        bool keep;
        bool lemon_removed;
        Bytes want;
        std::vector<std::string> left;
    };
    const std::vector<Case> cases = {
        // Cyan merges and leaves; Gold stays unmerged; a removed plane
        // leaves unmerged.
        {"keep", true, true, {0, 255, 255, 255, 255}, {"Gold"}},
        {"keep, lemon in use", true, false, {0, 255, 255, 255, 255}, {"Gold", "Lemon"}},
        {"merge all", false, false, {0, 204, 0, 255, 255}, {}},
        {"merge all but the removed", false, true, {0, 204, 0, 255, 255}, {}},
    };
    for (const Case& c : cases) {
        // A merge changes both the pixels and the list, so each case starts from a fresh page.
        Page page(1, 1, 5, {255, 255, 255, 255, 255});
        page.AddPlane(ColorSpace(doc.Obj(5)), "Gold", {255});
        page.AddPlane(ColorSpace(doc.Obj(6)), "Cyan", {255});
        // Lemon's tint is 0, so the pixel cannot show whether it was merged; only the names left
        // in the list tell the cases apart.
        page.AddPlane(ColorSpace(doc.Obj(7)), "Lemon", {0})->removed = c.lemon_removed;
        page.pf.MergeSeparations(nullptr, c.keep);
        EXPECT_EQ(page.bytes, c.want) << c.what;
        std::vector<std::string> left;
        for (UInt32 i = 0; i < page.planes.Count(); ++i) left.push_back(page.planes.At(i)->name);
        EXPECT_EQ(left, c.left) << c.what;
    }
}

TEST(MergeSeparations, GivenBufferAndPlanesThatTakeNoPart)
{
    ColorSpaceDoc doc({{5, kGoldRgb}});
    const ColorSpace gold(doc.Obj(5));
    Page page(2, 1, 4, {200, 100, 50, 255, 200, 100, 50, 255});
    Bytes layer = page.bytes;
    page.AddPlane(gold, "Gold", {255, 0});
    // Its tints are full, so if component -1 did not exclude it, the second pixel would darken
    // too.
    page.AddPlane(gold, "Process", {255, 255})->component = -1;
    // Built by hand because AddPlane would resize it. Colour space and component are valid, so the
    // lack of pixels is the only thing that sets it apart.
    auto empty = std::make_unique<SeparationPlane>();
    empty->colour_space = gold;
    empty->component = 0;
    page.planes.Append(std::move(empty));
    page.pf.MergeSeparations(layer.data(), false);
    EXPECT_EQ(layer, (Bytes{0, 20, 50, 255, 200, 100, 50, 255})) << "the given buffer, the attached geometry";
    EXPECT_EQ(page.bytes, (Bytes{200, 100, 50, 255, 200, 100, 50, 255}));
    EXPECT_TRUE(page.planes.IsEmpty());
}

TEST(GetSeparationTint, BgrTintsMultiply)
{
    ColorSpaceDoc doc({{5, kGoldRgb}});
    const ColorSpace gold(doc.Obj(5));
    Page page(4, 1, 4, Bytes(16, 255));
    page.AddPlane(gold, "Gold", {0, 255, 200, 255});
    page.AddPlane(gold, "Gold2", {0, 255, 0, 10});
    // The preparation has to come before GetSeparationTint; its argument is the number of colour
    // components, and success is recorded in m_merge_mode.
    ASSERT_TRUE(page.pf.InitSeparationsForMerge(3));
    EXPECT_EQ(page.pf.m_merge_mode, 3);
    struct Case
    {
        kzr::UInt64 idx;
        UInt8 alpha;
        bool any;
        Bytes want;
    };
    // The results are in RGB order with a last byte of 255 whatever the alpha. Two full tints give
    // 51 x 51 / 255 = 10 in green; fading 138 towards white at alpha 128 gives 255 - 117 x 128 /
    // 255 = 196.
    const std::vector<Case> cases = {
        {0, 255, false, {255, 255, 255, 255}},
        // Two full tints: (255, 51, 0) twice.
        {1, 255, true, {255, 10, 0, 255}},
        // Tint 146 of one plane, (255, 138, 109), then towards white at
        // alpha 128.
        {2, 128, true, {255, 196, 182, 255}},
        // Byte 10 at alpha 100 adds nothing; the other plane's 255 is tint 255.
        {3, 100, true, {255, 175, 155, 255}},
    };
    for (const Case& c : cases) {
        // The junk start values show that the output is written even when the call returns false:
        // the first case still expects white.
        UInt8 out[4] = {1, 2, 3, 4};
        EXPECT_EQ(page.pf.GetSeparationTint(out, c.idx, c.alpha), c.any) << c.idx;
        EXPECT_EQ(Bytes(out, out + 4), c.want) << c.idx;
    }
}

TEST(GetSeparationTint, CmykInksAddUpToFullInk)
{
    ColorSpaceDoc doc({{5, kGoldCmyk}, {6, kLemonCmyk}});
    Page page(2, 1, 5, {255, 255, 255, 255, 255, 128, 128, 128, 128, 128});
    page.AddPlane(ColorSpace(doc.Obj(5)), "Gold", {255, 200});
    page.AddPlane(ColorSpace(doc.Obj(6)), "Lemon", {255, 0});
    ASSERT_TRUE(page.pf.InitSeparationsForMerge(4));
    UInt8 out[5];
    ASSERT_TRUE(page.pf.GetSeparationTint(out, 0, 255));
    // Inks come back uncomplemented. Yellow is 255 from both planes and is held at 255, where a
    // sum wrapped to a byte would be 254.
    EXPECT_EQ(Bytes(out, out + 5), (Bytes{0, 51, 255, 0, 255}));
    // Gold at tint 146 is (0, 29, 146, 0); at alpha 128 each ink becomes
    // 255 - mul(255 - ink, 128).
    ASSERT_TRUE(page.pf.GetSeparationTint(out, 1, 128));
    // Magenta is 255 - 226 x 128 / 255 = 142 and yellow 255 - 109 x 128 / 255 = 200; even the
    // absent inks become 127. Lemon's byte 0 adds nothing.
    EXPECT_EQ(Bytes(out, out + 5), (Bytes{127, 142, 200, 127, 255}));

    // The whole-buffer merge gives the same full ink.
    page.pf.MergeSeparations(nullptr, false);
    // Reading tints did not consume the planes, so the merge can still use them. The bytes are the
    // complements of the inks above: 255 - 51 = 204 and 255 - 255 = 0.
    EXPECT_EQ(Bytes(page.bytes.begin(), page.bytes.begin() + 5), (Bytes{255, 204, 0, 255, 255}));
}

TEST(GetSeparationTint, NothingToPrepare)
{
    ColorSpaceDoc doc({{5, kGoldRgb}});
    Page page(1, 1, 4, Bytes(4, 255));
    EXPECT_FALSE(page.pf.InitSeparationsForMerge(3)) << "no planes";
    page.AddPlane(ColorSpace(doc.Obj(5)), "Gold", {255})->component = -1;
    EXPECT_FALSE(page.pf.InitSeparationsForMerge(3)) << "no colorant component";
    // After both failed preparations the mode is -1, so it does not pass for a prepared 3 or 4.
    EXPECT_EQ(page.pf.m_merge_mode, -1);
}

}  // namespace separation_merge_test
