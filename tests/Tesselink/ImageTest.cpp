// Image elements through the whole converter: the markup of the page, the
// image parts of the package and what the converter reported.
#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>

#include "Common/WarningCapture.h"
#include "Filters/JP2TestFile.h"
#include "PDF/Image/ImageDataFixtures.h"
#include "PDF/Image/JPXImagePage.h"
#include "Support/Command.h"
#include "Tesselink/ConvertHarness.h"
#include "Support/Missing.h"
#include "Tesselink/ResourceTestUtil.h"
#include "XPS/XpsRenderCheck.h"

namespace kzr::tesselink::testing {
namespace {

const char* const kImages = "/Documents/1/Resources/Images/";

// Samples as hex text, so that the fixtures read as what they hold.
std::string ImageObj(const std::string& entries, const std::string& hex) {
    return "<< /Type /XObject /Subtype /Image /BitsPerComponent 8 /Filter /ASCIIHexDecode " + entries +
           " /Length LEN >>\nstream\n" + hex + ">\nendstream";
}

std::string StencilObj(const std::string& entries, const std::string& hex) {
    return "<< /Type /XObject /Subtype /Image /ImageMask true /BitsPerComponent 1 /Filter /ASCIIHexDecode " +
           entries + " /Length LEN >>\nstream\n" + hex + ">\nendstream";
}

// Every object the cases draw, by resource name.
const std::map<unsigned, std::string>& Objects() {
    static const std::map<unsigned, std::string> objects = {
        {20, ImageObj("/Width 2 /Height 2 /ColorSpace /DeviceRGB", "FF0000 00FF00 0000FF FFFFFF")},
        {21, StencilObj("/Width 8 /Height 2", "F0 0F")},
        {22, ImageObj("/Width 2 /Height 2 /ColorSpace /DeviceGray", "FF80 40 00")},
        {23, ImageObj("/Width 2 /Height 2 /ColorSpace /DeviceRGB /SMask 22 0 R", "FF0000 00FF00 0000FF FFFFFF")},
        {24, ImageObj("/Width 4 /Height 1 /ColorSpace /DeviceGray", "FF804000")},
        {25, ImageObj("/Width 2 /Height 2 /ColorSpace /DeviceRGB /SMask 24 0 R", "FF0000 00FF00 0000FF FFFFFF")},
        {26, ImageObj("/Width 2 /Height 2 /ColorSpace /DeviceRGB /Mask [0 10 0 10 0 10]",
                      "000000 00FF00 0000FF FFFFFF")},
        {27, ImageObj("/Width 0 /Height 2 /ColorSpace /DeviceRGB", "")},
        {28, ImageObj("/Width 2 /Height 2 /ColorSpace /NoSuchSpace", "FF0000 00FF00 0000FF FFFFFF")},
        {29, StencilObj("/Width 8 /Height 1", "F0")},
        {30, ImageObj("/Width 2 /Height 2 /ColorSpace /DeviceRGB /Mask 29 0 R", "FF0000 00FF00 0000FF FFFFFF")},
        {31, "<< /Type /ExtGState /ca 0.5 >>"},
        {32, "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
             "/Resources << >> /Length LEN >>\nstream\n0 0 1 rg 0 0 5 5 re f\nendstream"},
        {33, ImageObj("/Width 2 /Height -1 /ColorSpace /DeviceGray", "FF80")},
        {34, ImageObj("/Width 2 /Height 2 /ColorSpace /DeviceRGB /SMask 33 0 R", "FF0000 00FF00 0000FF FFFFFF")},
    };
    return objects;
}

const char* const kResources =
    "<< /XObject << /RGB 20 0 R /Stencil 21 0 R /SMaskSame 23 0 R /SMaskWide 25 0 R /ColorKey 26 0 R "
    "/ZeroWidth 27 0 R /Broken 28 0 R /StencilMask 30 0 R /SMaskNegative 34 0 R >> /ExtGState << /Half 31 0 R >> "
    "/Pattern << /P1 32 0 R >> >>";

// Draws the named XObject over (50, 50)-(150, 150).
std::string Draw(const std::string& name) { return "q 100 0 0 100 50 50 cm /" + name + " Do Q\n"; }

struct Result : Converted {
    int Brushes() const { return CountOf(Page(1), "<ImageBrush"); }
    int OpacityMasks() const { return CountOf(Page(1), "<Path.OpacityMask>"); }
};

Result ConvertOnePage(const std::string& content) {
    support::ScratchDir dir("kzr-image");
    Result r;
    static_cast<Converted&>(r) = ConvertPages({content}, kResources, Objects(), dir);
    return r;
}

TEST(Image, ZeroWidthIsSkippedWithAWarningOnly) {
    Common::WarningCapture warnings;
    const Result r = ConvertOnePage(Draw("ZeroWidth"));
    EXPECT_EQ(r.Brushes(), 0);
    EXPECT_TRUE(r.ImageParts().empty());
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
    EXPECT_TRUE(warnings.Contains("Invalid Image. Width or Height is zero."));
}

TEST(Image, PlainImageFillsTheFlippedUnitSquare) {
    const Result r = ConvertOnePage(Draw("RGB"));
    const std::string& page = r.Page(1);
    ASSERT_EQ(r.Brushes(), 1) << page;
    EXPECT_NE(page.find("<Path Data=\"M0,0 h1 v1 h-1 Z \" RenderTransform=\"1,0,0,-1,0,1\">"), std::string::npos)
        << page;
    EXPECT_NE(page.find("Viewbox=\"0,0,2,2\" Viewport=\"0,0,1,1\""), std::string::npos) << page;
    EXPECT_NE(page.find(std::string("ImageSource=\"") + kImages + "1.png\""), std::string::npos) << page;
    EXPECT_NE(page.find("<Path.Fill>"), std::string::npos) << page;
    EXPECT_EQ(r.OpacityMasks(), 0);
    EXPECT_EQ(r.ImageParts(), std::vector<std::string>{"Documents/1/Resources/Images/1.png"});
    EXPECT_NE(r.Part("Documents/1/Pages/_rels/1.fpage.rels").find(std::string(kImages) + "1.png"),
              std::string::npos);
}

// A stencil is one part per colour; the same colour finds its part again.
TEST(Image, StencilColoursShareAndSplitParts) {
    const Result r = ConvertOnePage("1 0 0 rg " + Draw("Stencil") + "0 0 1 rg " + Draw("Stencil") + "1 0 0 rg " +
                                    Draw("Stencil"));
    const std::string& page = r.Page(1);
    ASSERT_EQ(r.Brushes(), 3) << page;
    EXPECT_EQ(CountOf(page, std::string(kImages) + "1.png"), 2) << page;
    EXPECT_EQ(CountOf(page, std::string(kImages) + "2.png"), 1) << page;
    EXPECT_EQ(r.ImageParts().size(), 2u);
    EXPECT_EQ(r.OpacityMasks(), 0);
}

TEST(Image, PatternStencilIsTheOpacityMaskOfThePatternFill) {
    const Result r = ConvertOnePage("/Pattern cs /P1 scn " + Draw("Stencil"));
    const std::string& page = r.Page(1);
    ASSERT_EQ(r.Brushes(), 1) << page;
    const size_t mask = page.find("<Path.OpacityMask>");
    ASSERT_NE(mask, std::string::npos) << page;
    EXPECT_LT(mask, page.find("<ImageBrush"));
    // The fill is the pattern's, not the stencil's.
    EXPECT_EQ(page.find("<Path.Fill><ImageBrush"), std::string::npos) << page;
    EXPECT_EQ(r.ImageParts().size(), 1u);
}

struct MaskCase {
    const char* name;
    const char* xobject;
    int image_parts;
    int opacity_masks;
    const char* mask_viewbox;  // of the opacity mask, when there is one
};

TEST(Image, MasksMergeOrStaySeparate) {
    const MaskCase cases[] = {
        // A soft mask of the image's size goes into one RGBA part.
        {"soft mask same size", "SMaskSame", 1, 0, nullptr},
        // Wider but lower than the image: not mergeable.
        {"soft mask wider and lower", "SMaskWide", 2, 1, "Viewbox=\"0,0,4,1\""},
        {"colour key", "ColorKey", 1, 0, nullptr},
        // A stencil /Mask of another size stays a separate mask.
        {"mask image", "StencilMask", 2, 1, "Viewbox=\"0,0,8,1\""},
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = ConvertOnePage(Draw(c.xobject));
        const std::string& page = r.Page(1);
        EXPECT_EQ(static_cast<int>(r.ImageParts().size()), c.image_parts) << page;
        EXPECT_EQ(r.OpacityMasks(), c.opacity_masks) << page;
        if (c.mask_viewbox) {
            const size_t mask = page.find("<Path.OpacityMask>");
            ASSERT_NE(mask, std::string::npos);
            EXPECT_EQ(page.find(c.mask_viewbox, mask), page.find(c.mask_viewbox)) << page;
            EXPECT_NE(page.find(c.mask_viewbox), std::string::npos) << page;
        }
        EXPECT_TRUE(r.errors.empty()) << r.errors.front();
    }
}

// A soft mask whose height is negative has no size: the image keeps its
// own (not a viewbox some four billion samples high) and is drawn without
// the mask.
TEST(Image, SoftMaskWithANegativeSideKeepsTheImageSize) {
    const Result r = ConvertOnePage(Draw("SMaskNegative"));
    const std::string& page = r.Page(1);
    ASSERT_EQ(r.Brushes(), 1) << page;
    EXPECT_NE(page.find("Viewbox=\"0,0,2,2\""), std::string::npos) << page;
    EXPECT_EQ(r.OpacityMasks(), 0) << page;
    EXPECT_EQ(r.ImageParts().size(), 1u);
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
}

// A JPEG 2000 image whose soft mask is in its data (/SMaskInData 1): one
// RGBA part whose alpha is the opacity channel, and the page drawn as
// mutool draws the PDF (the colour masked by the opacity over the blue
// page); with /SMaskInData 0 the part is opaque and the page looks as
// pdftoppm draws it.
TEST(Image, SoftMaskInDataBecomesTheAlphaOfTheImagePart) {
    using namespace Filters::testing;
    // 8 x 8 values, each a block of 4 x 4 samples: the readers smooth an
    // enlarged image, which leaves the middle of a block alone.
    constexpr int kBlocks = 8, kScale = 4, kSide = kBlocks * kScale;
    const std::vector<std::string> values = RGBAPlanes(kBlocks, kBlocks);
    std::vector<std::string> planes(4);
    for (int p = 0; p < 4; ++p)
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) planes[p].push_back(values[p][(y / kScale) * kBlocks + x / kScale]);
    const std::string jp2 = PlanesJP2(planes, {e_red, e_green, e_blue, e_opacity}, kSide, kSide,
                                      {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 1, 0}});
    const std::string rgb = Interleave({planes[e_red], planes[e_green], planes[e_blue]});
    const std::string block_rgb = Interleave({values[e_red], values[e_green], values[e_blue]});
    // The colour at the middle of each block of a render of width x height pixels.
    const auto block_middles = [&](const UInt8* pixels, int width, int height) {
        std::string out;
        for (int by = 0; by < kBlocks; ++by) {
            for (int bx = 0; bx < kBlocks; ++bx) {
                const std::size_t px = static_cast<std::size_t>((2 * bx + 1) * width / (2 * kBlocks));
                const std::size_t py = static_cast<std::size_t>((2 * by + 1) * height / (2 * kBlocks));
                out.append(reinterpret_cast<const char*>(pixels + (py * width + px) * 3), 3);
            }
        }
        return out;
    };
    int rendered = 0;
    for (const bool in_data : {true, false}) {
        SCOPED_TRACE(in_data ? "/SMaskInData 1" : "/SMaskInData 0");
        const std::string pdf =
            PDF::testing::JPXImagePage(in_data ? "/SMaskInData 1" : "/SMaskInData 0", kSide, kSide, jp2);
        support::ScratchDir dir("kzr-image");
        Converted r;
        {
            PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(pdf.data()), pdf.size());
            r = ConvertDocument(doc, dir);
        }
        EXPECT_TRUE(r.errors.empty()) << r.errors.front();
        EXPECT_EQ(CountOf(r.Page(1), "<Path.OpacityMask>"), 0) << r.Page(1);
        const std::vector<std::string> images = r.ImageParts();
        ASSERT_EQ(images.size(), 1u);
        const std::string& part = r.Part(images[0]);
        const Png png = DecodePng(Bytes(part.begin(), part.end()));
        ASSERT_TRUE(png.ok) << images[0];
        ASSERT_EQ(png.width, static_cast<unsigned>(kSide));
        ASSERT_EQ(png.height, static_cast<unsigned>(kSide));
        std::string colour, alpha;
        for (std::size_t i = 0; i < png.rgba.size(); i += 4) {
            colour.append(reinterpret_cast<const char*>(&png.rgba[i]), 3);
            alpha.push_back(static_cast<char>(png.rgba[i + 3]));
        }
        EXPECT_EQ(colour, rgb);
        EXPECT_EQ(alpha, in_data ? planes[e_opacity] : std::string(planes[e_opacity].size(), '\xFF'));

        const std::string expected = in_data ? PDF::testing::OverBlue(block_rgb, values[e_opacity]) : block_rgb;
        const PDF::testing::PdfReader reference =
            in_data ? PDF::testing::PdfReader::e_mutool : PDF::testing::PdfReader::e_pdftoppm;
        const std::string cells = PDF::testing::RenderCells(reference, pdf, kSide, kSide);
        if (!cells.empty()) {
            EXPECT_LE(PDF::testing::MaxDifference(
                          block_middles(reinterpret_cast<const UInt8*>(cells.data()), kSide, kSide), expected),
                      3)
                << PDF::testing::PdfReaderName(reference);
        }
        // The package at 4 pixels a sample.
        for (xps::testing::Renderer renderer : {xps::testing::Renderer::e_xpstopng, xps::testing::Renderer::e_mutool}) {
            if (!xps::testing::HaveRenderer(renderer)) continue;
            const xps::testing::Render render =
                xps::testing::RenderPage(renderer, r.package_path, 1, 4 * 72, dir.Path().string());
            ASSERT_TRUE(render.ran) << render.log;
            ASSERT_GE(render.width, 2 * kSide);
            ASSERT_GE(render.height, 2 * kSide);
            ++rendered;
            const std::string middles = block_middles(render.rgb.data(), render.width, render.height);
            EXPECT_LE(PDF::testing::MaxDifference(middles, expected), 3) << xps::testing::RendererName(renderer);
        }
    }
    if (rendered == 0) KZR_SKIP_MISSING("xpstopng and mutool");
}

TEST(Image, FillAlphaGoesOnTheBrushNotThePath) {
    const Result r = ConvertOnePage("/Half gs " + Draw("RGB"));
    const std::string& page = r.Page(1);
    ASSERT_EQ(r.Brushes(), 1) << page;
    const size_t brush = page.find("<ImageBrush");
    EXPECT_NE(page.find("Opacity=\"0.5\"", brush), std::string::npos) << page;
    EXPECT_EQ(page.find("Opacity=\"0.5\""), page.find("Opacity=\"0.5\"", brush)) << page;
}

// An image whose resource cannot be made costs that image only: the page goes
// on, and the report names the page and the reason.
TEST(Image, UnreadableImageIsSkippedAndReported) {
    support::ScratchDir dir("kzr-image");
    const Converted r = ConvertPages({Draw("RGB"), Draw("Broken") + "0 0 1 rg 10 10 20 20 re f\n" + Draw("RGB")},
                                     kResources, Objects(), dir);
    const std::string& page = r.Page(2);
    EXPECT_EQ(CountOf(page, "<ImageBrush"), 1) << page;
    EXPECT_NE(page.find("Data=\"F1 M10,10 h20 v20 h-20 Z \""), std::string::npos) << page;
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].rfind("Page 2: image skipped. Error: ", 0), 0u) << r.errors[0];
    EXPECT_NE(r.errors[0].find("color space"), std::string::npos) << r.errors[0];
}

// The same XObject on two pages is one part, listed by both pages.
TEST(Image, ImageOnTwoPagesIsOnePart) {
    support::ScratchDir dir("kzr-image");
    const Converted r = ConvertPages({Draw("RGB"), Draw("RGB")}, kResources, Objects(), dir);
    EXPECT_EQ(r.ImageParts(), std::vector<std::string>{"Documents/1/Resources/Images/1.png"});
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        EXPECT_NE(r.Page(n).find(std::string(kImages) + "1.png"), std::string::npos);
        const std::string rels = r.Part("Documents/1/Pages/_rels/" + std::to_string(n) + ".fpage.rels");
        EXPECT_NE(rels.find(std::string(kImages) + "1.png"), std::string::npos) << rels;
    }
    // A real PNG, written once.
    EXPECT_EQ(r.Part("Documents/1/Resources/Images/1.png").substr(1, 3), "PNG");
}

// Inline images with the same content share one part across pages.
TEST(Image, SameInlineImageOnTwoPagesIsOnePart) {
    const std::string inline_image =
        "q 100 0 0 100 50 50 cm BI /W 2 /H 1 /CS /RGB /BPC 8 /F /AHx ID FF000000FF00> EI Q\n";
    support::ScratchDir dir("kzr-image");
    const Converted r = ConvertPages({inline_image, inline_image}, kResources, Objects(), dir);
    EXPECT_EQ(r.ImageParts().size(), 1u);
    EXPECT_EQ(CountOf(r.Page(1), "<ImageBrush"), 1) << r.Page(1);
    EXPECT_EQ(CountOf(r.Page(2), "<ImageBrush"), 1) << r.Page(2);
}

// An image whose data fails while its part is encoded, after the page
// referred to it: the part holds a placeholder, so the package is whole and
// the page still finds its image, and the failure is reported.
TEST(Image, ImageFailingWhileWrittenLeavesAPlaceholderPart) {
    support::ScratchDir dir("kzr-image");
    std::map<unsigned, std::string> objects = Objects();
    objects[40] = "<< /Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceGray "
                  "/BitsPerComponent 8 /Filter [/ASCIIHexDecode /JBIG2Decode] /Length LEN >>\nstream\n"
                  "00112233445566778899AABBCCDDEEFF>\nendstream";
    const Converted r = ConvertPages({"q 100 0 0 100 50 50 cm /Bad Do Q\n"},
                                     "<< /XObject << /Bad 40 0 R >> >>", objects, dir);
    const std::vector<std::string> images = r.ImageParts();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_NE(r.Page(1).find("/" + images[0]), std::string::npos) << r.Page(1);
    EXPECT_EQ(r.Part(images[0]).substr(1, 3), "PNG");
    bool reported = false;
    for (const std::string& e : r.errors) reported |= e.find("placeholder") != std::string::npos;
    EXPECT_TRUE(reported) << ::testing::PrintToString(r.errors);
    if (!support::HaveTool("unzip")) KZR_SKIP_MISSING("unzip");
    EXPECT_EQ(support::RunCommand({"unzip", "-tq", r.package_path}).status, 0);
}


// Whether the pixel at (x, y) of a render (top-down) is dark.
bool DarkAt(const xps::testing::Render& render, int x, int y) {
    return render.rgb[(static_cast<std::size_t>(y) * render.width + x) * 3] < 128;
}

// Page 1 of the package drawn at 72 dpi by each XPS reader installed, handed
// to check with the reader's name; skips when neither is.
void CheckRenders(const Converted& r, const support::ScratchDir& dir,
                  const std::function<void(const xps::testing::Render&, const char*)>& check) {
    int rendered = 0;
    for (xps::testing::Renderer renderer : {xps::testing::Renderer::e_xpstopng, xps::testing::Renderer::e_mutool}) {
        if (!xps::testing::HaveRenderer(renderer)) continue;
        const xps::testing::Render render = xps::testing::RenderPage(renderer, r.package_path, 1, 72, dir.Path().string());
        ASSERT_TRUE(render.ran) << render.log;
        ++rendered;
        check(render, xps::testing::RendererName(renderer));
    }
    if (rendered == 0) KZR_SKIP_MISSING("xpstopng and mutool");
}

// A JBIG2 image whose page is an intermediate region refined by the region
// after it: its part was white. The part now holds the refined page, and
// both readers draw it (four pixels a sample, each read at its middle); a
// page jbig2dec cannot decode gets a placeholder part and a report naming
// jbig2dec's reason, not a white part without a word.
TEST(Image, RefinedJBIG2ImageIsItsRefinedPage) {
    const UInt32 w = 24, h = 16;
    std::string target;
    const std::string entries = "/Width 24 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 1";
    const std::map<unsigned, std::string> objects = {
        {40, PDF::testing::EncodedImageObj(entries, "JBIG2Decode", PDF::testing::RefinedJBIG2Page(w, h, target))},
        {41, PDF::testing::EncodedImageObj(entries, "JBIG2Decode", PDF::testing::UndecodableJBIG2Page(w, h))},
    };
    support::ScratchDir dir("kzr-image");
    const Converted r = ConvertPages({"q 96 0 0 64 50 50 cm /J Do Q\n", "q 96 0 0 64 50 50 cm /U Do Q\n"},
                                     "<< /XObject << /J 40 0 R /U 41 0 R >> >>", objects, dir);
    const std::vector<std::string> images = r.ImageParts();
    ASSERT_EQ(images.size(), 2u);
    const std::string& part = r.Part(images[0]);
    const Png png = DecodePng(Bytes(part.begin(), part.end()));
    ASSERT_TRUE(png.ok);
    ASSERT_EQ(png.width, w);
    ASSERT_EQ(png.height, h);
    int wrong = 0;
    for (UInt32 y = 0; y < h; ++y) {
        for (UInt32 x = 0; x < w; ++x) {
            wrong += (png.rgba[(y * w + x) * 4] < 128) != PDF::testing::BitAt(target, w, x, y);
        }
    }
    EXPECT_EQ(wrong, 0);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_NE(r.errors[0].find("intermediate generic region"), std::string::npos) << r.errors[0];
    EXPECT_NE(r.errors[0].find("placeholder"), std::string::npos) << r.errors[0];

    CheckRenders(r, dir, [&](const xps::testing::Render& render, const char* reader) {
        int wrong_drawn = 0;
        for (UInt32 y = 0; y < h; ++y) {
            for (UInt32 x = 0; x < w; ++x) {
                wrong_drawn += DarkAt(render, 50 + 4 * int(x) + 2, 200 - 50 - 64 + 4 * int(y) + 2) !=
                               PDF::testing::BitAt(target, w, x, y);
            }
        }
        EXPECT_EQ(wrong_drawn, 0) << reader;
    });
}

// A grey JPEG 2000 image without a colour space of its own: its part held
// the samples three times across. It holds each sample once, as grey.
TEST(Image, GreyJPEG2000PartIsOneSampleAPixel) {
    std::string gray;
    for (int i = 0; i < 64; ++i) gray.push_back(static_cast<char>(i * 4));
    const std::map<unsigned, std::string> objects = {
        {40, PDF::testing::EncodedImageObj("/Width 8 /Height 8", "JPXDecode",
                                           Filters::testing::MakeJP2(gray, 8, 8, 1, 17, {}))},
    };
    support::ScratchDir dir("kzr-image");
    const Converted r = ConvertPages({"q 80 0 0 80 50 50 cm /G Do Q\n"}, "<< /XObject << /G 40 0 R >> >>", objects, dir);
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
    const std::vector<std::string> images = r.ImageParts();
    ASSERT_EQ(images.size(), 1u);
    const std::string& part = r.Part(images[0]);
    const Png png = DecodePng(Bytes(part.begin(), part.end()));
    ASSERT_TRUE(png.ok);
    ASSERT_EQ(png.width, 8u);
    ASSERT_EQ(png.height, 8u);
    std::string samples;
    for (std::size_t i = 0; i < png.rgba.size(); i += 4) {
        EXPECT_EQ(png.rgba[i], png.rgba[i + 1]);
        EXPECT_EQ(png.rgba[i], png.rgba[i + 2]);
        samples.push_back(static_cast<char>(png.rgba[i]));
    }
    EXPECT_EQ(samples, gray);
}

// A one-bit image of 100000 x 20000 pixels: its part could not be written
// (2 * 10^9 RGBA pixels pass the size limit) and a 1 x 1 placeholder took
// its place. It is written shrunk by 8, 12500 x 2500 grey samples, seen
// through a viewbox of that size, and both readers draw it: black on the
// left of the upper half, on the right of the lower half.
TEST(Image, AHugeOneBitImageIsWrittenShrunk) {
    const std::map<unsigned, std::string> objects = {
        {40, PDF::testing::EncodedImageObj("/Width 100000 /Height 20000 /ColorSpace /DeviceGray /BitsPerComponent 1",
                                           "FlateDecode", PDF::testing::HalvesOneBitFlate(100000, 20000))},
    };
    support::ScratchDir dir("kzr-image");
    const Converted r = ConvertPages({"q 100 0 0 20 50 50 cm /H Do Q\n"}, "<< /XObject << /H 40 0 R >> >>", objects, dir);
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
    const std::vector<std::string> images = r.ImageParts();
    ASSERT_EQ(images.size(), 1u);
    const std::string& part = r.Part(images[0]);
    ASSERT_GT(part.size(), 24u);
    const auto u32 = [&](std::size_t at) {
        return (UInt32(UInt8(part[at])) << 24) | (UInt32(UInt8(part[at + 1])) << 16) | (UInt32(UInt8(part[at + 2])) << 8) |
               UInt8(part[at + 3]);
    };
    EXPECT_EQ(part.substr(12, 4), "IHDR");
    EXPECT_EQ(u32(16), 12500u);
    EXPECT_EQ(u32(20), 2500u);
    EXPECT_NE(r.Page(1).find("Viewbox=\"0,0,12500,2500\""), std::string::npos) << r.Page(1);

    CheckRenders(r, dir, [&](const xps::testing::Render& render, const char* reader) {
        // Device rows 130 to 149 (page y 70 down to 50), columns 50 to 149.
        for (const auto& [x, y, dark] : std::vector<std::tuple<int, int, bool>>{
                 {60, 135, true}, {140, 135, false}, {60, 145, false}, {140, 145, true}}) {
            EXPECT_EQ(DarkAt(render, x, y), dark) << reader << " " << x << ", " << y;
        }
    });
}
}  // namespace
}  // namespace kzr::tesselink::testing
