/*
 * Checks the object that carries a package's naming state while it is written: identity bytes,
 * folders, page count, numbers for fresh part names and the names already given to sources. A
 * source name and a kind go in and a part name comes out, either numbered or, when source names
 * are kept, escaped from the source itself. Several tests depend on call order, because numbers
 * are handed out one by one and Reset restarts them without forgetting earlier names. Raster
 * sizes, image kinds and escaping are checked through tables.
 */
#include "XPS/XPSContext.h"

#include <cmath>
#include <cstdlib>
#include <set>

#include <gtest/gtest.h>

namespace kzr::xps {
namespace {

// The twelve bytes are read from last to first, so ab comes at the front and 00 just before the
// number. The number fills the last eight hex digits: 255 ends in 000000ff.
TEST(XPSContext, FontPartNamesHaveTheShapeOfAGuid) {
    const UInt8 bytes[12] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0xab};
    EXPECT_EQ(FontPartName(bytes, 1), "ab0a0908-0706-0504-0302-010000000001.odttf");
    EXPECT_EQ(FontPartName(bytes, 255), "ab0a0908-0706-0504-0302-0100000000ff.odttf");
    // The largest number still fits its eight digits: 32 hex digits, 4 hyphens and the 6
    // characters of ".odttf" make 42.
    EXPECT_EQ(FontPartName(bytes, 0xFFFFFFFFu).size(), 42u);
}

// Sizes are in points, 72 to the inch, so 72 points at 96 dpi give 96 pixels; 10 points give
// 13.33, rounded up to 14. The longer side is limited to 32768: 3600 points at 1000 dpi would be
// 50000, so the resolution drops to 655. The other side shrinks by the same ratio, 10000 * 32768 /
// 50000, cut to 6553.
TEST(XPSContext, RasterSizes) {
    const struct {
        UInt32 dpi;
        double width, height;
        UInt32 pixel_width, pixel_height, resolution;
    } cases[] = {
        {96, 72, 36, 96, 48, 96},
        {1000, 3600, 720, 32768, 6553, 655},
        {96, 0, 10, 1, 14, 96},
        {96, std::nan(""), -5, 1, 1, 96},  // no size at all is one pixel
    };
    for (const auto& c : cases) {
        XPSContext context;
        context.SetResolution(c.dpi);
        UInt32 w = 0, h = 0;
        EXPECT_EQ(context.GetRasterSize(c.width, c.height, w, h), c.resolution) << c.width;
        EXPECT_EQ(w, c.pixel_width) << c.width;
        EXPECT_EQ(h, c.pixel_height) << c.width;
    }
}

TEST(XPSContext, ResetDrawsNewIdentityAndRestartsPages) {
    XPSContext context;
    context.NextPage();
    context.NextPage();
    const std::string folders = context.GetFontsFolder() + context.GetImagesFolder() + context.GetPagesFolder() +
                                context.GetDictionariesFolder();
    const UInt8(&bytes)[12] = context.GetIdentityBytes();
    // The bytes are copied into a string because the line above binds only a reference, which
    // could show the new identity after the reset.
    const std::string before(reinterpret_cast<const char*>(bytes), 12);
    context.Reset();
    EXPECT_NE(std::string(reinterpret_cast<const char*>(context.GetIdentityBytes()), 12), before);
    EXPECT_EQ(context.GetFontsFolder() + context.GetImagesFolder() + context.GetPagesFolder() +
                  context.GetDictionariesFolder(),
              folders);
    EXPECT_EQ(context.GetPageCount(), 0u);
    EXPECT_EQ(context.NextPage(), 1u);
    EXPECT_EQ(context.GetPageState(), 1);
}

// The kind is decided by the last letters alone, with no dot needed, so "jpg" itself counts as
// JPEG. Whatever is neither JPEG nor PNG, such as a GIF, counts as TIFF.
TEST(XPSContext, ImageKinds) {
    const struct {
        const char* name;
        int kind;
    } cases[] = {
        {"a.jpeg", XPSContext::e_JPEG}, {"a.jpg", XPSContext::e_JPEG}, {"jpg", XPSContext::e_JPEG},
        {"a.png", XPSContext::e_PNG},   {"png", XPSContext::e_PNG},    {"a.tif", XPSContext::e_TIFF},
        {"a.gif", XPSContext::e_TIFF},
        // Too short for an extension (an image source read from a package
        // may be anything): no JPEG or PNG, and no exception.
        {"pn", XPSContext::e_TIFF},     {"/", XPSContext::e_TIFF},     {"", XPSContext::e_TIFF},
    };
    for (const auto& c : cases) EXPECT_EQ(XPSContext::GetImageKind(c.name), c.kind) << '"' << c.name << '"';
}

// Images share one count whatever their kind, hence 1.jpg, 2.png and 3.tif, while dictionaries,
// profiles and fonts start at 1 on their own. An unknown kind gives an empty name.
TEST(XPSContext, FreshNamesByKindAreRememberedPerSource) {
    XPSContext context;
    EXPECT_EQ(context.GetPartName("photo", XPSContext::e_JPEG), "/Documents/1/Resources/Images/1.jpg");
    EXPECT_EQ(context.GetPartName("scan", XPSContext::e_PNG), "/Documents/1/Resources/Images/2.png");
    // A source seen before gets its first name back, even when asked for as another kind.
    EXPECT_EQ(context.GetPartName("photo", XPSContext::e_PNG), "/Documents/1/Resources/Images/1.jpg");
    EXPECT_EQ(context.GetPartName("fax", XPSContext::e_TIFF), "/Documents/1/Resources/Images/3.tif");
    EXPECT_EQ(context.GetPartName("pattern", XPSContext::e_Dictionary), "/Documents/1/Resources/Patterns/1.dict");
    EXPECT_EQ(context.GetPartName("profile", XPSContext::e_Profile), "/Documents/1/Resources/Profiles/1.icc");
    EXPECT_EQ(context.GetPartName("other", 9), "");
    const std::string font = context.GetPartName("font", XPSContext::e_Font);
    // The folder takes 29 characters and the file name 42.
    EXPECT_EQ(font.size(), 71u);
    EXPECT_EQ(font, context.GetFontsFolder() + FontPartName(context.GetIdentityBytes(), 1));
}

// The counts restart at a reset while the names given before stay: a new
// source must not get a name that an earlier one keeps.
TEST(XPSContext, FreshNamesNeverRepeatAcrossResets) {
    XPSContext context;
    const std::string first = context.GetPartName("a", XPSContext::e_PNG);
    context.Reset();
    const std::string again = context.GetPartName("a", XPSContext::e_PNG);
    // After the reset the count would offer 1.png again, but "a" still holds it, so "b" moves on
    // to 2.png.
    const std::string other = context.GetPartName("b", XPSContext::e_PNG);
    EXPECT_EQ(again, first);
    EXPECT_NE(other, first);
    EXPECT_EQ(other, "/Documents/1/Resources/Images/2.png");

    std::set<std::string> names;
    // Fifteen different sources, d0 to d14, are named in three rounds that each restart the count.
    // A name given twice would leave the set smaller than 15.
    for (int round = 0; round < 3; ++round) {
        context.Reset();
        for (int i = 0; i < 5; ++i)
            names.insert(context.GetPartName("d" + std::to_string(round * 5 + i), XPSContext::e_Dictionary));
    }
    EXPECT_EQ(names.size(), 15u);
}

TEST(XPSContext, KeptSourceNamesAreValidPartNames) {
    XPSContext context;
    context.SetKeepSourceNames(true);
    EXPECT_EQ(context.GetPartName("/Documents/1/Resources/Images/7.png", XPSContext::e_PNG),
              "/Documents/1/Resources/Images/7.png");
    EXPECT_EQ(context.GetPartName("/Documents/1/Resources/Fonts/a b.odttf", XPSContext::e_Font),
              "/Documents/1/Resources/Fonts/a%20b.odttf");
}

// The result starts with a slash unless it is empty, and empty segments are dropped. Dots ending a
// segment become underscores, so ".." turns into "__" and cannot climb. Characters outside ASCII
// are escaped byte by byte.
TEST(XPSContext, EscapedPartNames) {
    const struct {
        const char* name;
        const char* part;
    } cases[] = {
        {"/Documents/1/Pages/1.fpage", "/Documents/1/Pages/1.fpage"},
        {"a/b.png", "/a/b.png"},
        {"/a b/\xC3\xBC.png", "/a%20b/%C3%BC.png"},
        {"/a//b", "/a/b"},
        {"/x/../y", "/x/__/y"},
        {"/x./y.", "/x_/y_"},
        {"/a%20b", "/a%20b"},   // an escape of a byte that needs one stays
        {"/a%41", "/a%2541"},   // an escape of an unreserved byte is no valid escape
        {"/a%2F", "/a%252F"},   // nor one of a slash
        {"/a%zz", "/a%25zz"},
        {"/a#b?c", "/a%23b%3Fc"},
        {"/[x]", "/%5Bx%5D"},
        {"/a:b@c!$&'()*+,;=", "/a:b@c!$&'()*+,;="},
        {"//", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(EscapePartName(c.name), c.part) << c.name;
}

}  // namespace
}  // namespace kzr::xps
