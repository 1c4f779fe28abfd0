// Soft masks of the graphics state: the keyed visual of the mask group and
// the visual brushes of the elements under it, read from the page markup;
// alpha and luminosity masks (transfer function, backdrop, a gray image in
// the mask) rendered by xpstopng and mutool against pdftoppm's rendering of
// the PDF; nested and self-referring masks, empty and huge mask boxes. These
// convert without rendering, where luminosity masks are vector stand-ins.
//
// Rendered luminosity masks (the default): the gray-with-alpha image part,
// its size and pixels read back by libpng, the image brush that names it,
// the resources the group is drawn with, the bound on one mask's pixels,
// the placeholder of a mask that cannot be drawn, and both readers against
// pdftoppm.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "ConvertHarness.h"
#include "PDF/PDFTestUtil.h"
#include "PDF/Render/PDFRasterizer.h"
#include "PackageParts.h"
#include "ResourceTestUtil.h"
#include "SDF/PdfFixture.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"
#include "Tesselink/TesselinkResources.h"
#include "XPS/XPSContext.h"
#include "XpsRenderCheck.h"

namespace kzr::tesselink {

namespace {

using testing::ConvertPages;
using testing::Converted;
using testing::CountOf;

// A transparency group form of the page's size drawing `content`.
std::string GroupForm(const std::string& content, const std::string& extra = "") {
    return "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency " + extra +
           ">> /Length LEN >>\nstream\n" + content + "\nendstream";
}

// One page: a red square over the page under the soft mask dictionary
// `smask` (its group form is object 21).
std::map<unsigned, std::string> MaskedRedPage(const std::string& smask, const std::string& group,
                                              std::map<unsigned, std::string> more = {}) {
    more[20] = "<< /Type /ExtGState /SMask " + smask + " >>";
    more[21] = group;
    return more;
}

const char* const kRedUnderMask = "q /G1 gs 1 0 0 rg 0 0 200 200 re f Q";
const char* const kResources = "<< /ExtGState << /G1 20 0 R >> >>";

Converted Convert(const std::string& bytes, const support::ScratchDir& dir, bool rendering = false) {
    PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    testing::ConvertModes modes;
    modes.rendering_allowed = rendering;
    return testing::ConvertDocument(doc, dir, modes);
}

Converted ConvertRendered(const std::string& bytes, const support::ScratchDir& dir) {
    return Convert(bytes, dir, true);
}

// What a page whose luminosity mask stays a vector stand-in reports.
const char* const kNotRendered = "Page 1: effects that need rendering are converted without it";


// Renders the converted page with both XPS readers and compares the mean
// colour of each area (page units, y down) with pdftoppm's rendering.
// xpstopng does not resolve a visual brush's keyed visual (it paints such a
// mask as empty), so unless both are to be compared (image masks) only its
// log is checked; mutool draw is compared.
void ExpectLooksLikePdftoppm(const std::string& pdf_bytes, const Converted& converted,
                             const std::vector<std::vector<double>>& areas, const support::ScratchDir& dir,
                             bool compare_xpstopng = false, bool mutool_reference = false) {
    const char* tool = mutool_reference ? "mutool" : "pdftoppm";
    if (!support::HaveTool(tool)) {
        ADD_FAILURE() << "SKIPPED check: " << tool << " is not installed";
        return;
    }
    const std::string pdf_path = dir.Write("in.pdf", pdf_bytes);
    const support::CommandResult r =
        mutool_reference
            ? support::RunCommand({"mutool", "draw", "-q", "-r", "96", "-o", dir.File("reference.ppm"), pdf_path, "1"})
            : support::RunCommand({"pdftoppm", "-r", "96", "-singlefile", pdf_path, dir.File("reference")});
    ASSERT_EQ(r.status, 0) << r.output;
    xps::testing::Render reference;
    ASSERT_TRUE(testing::ReadPpm(dir.File("reference.ppm"), reference));
    reference.dpi = 96;
    for (xps::testing::Renderer renderer : {xps::testing::Renderer::e_xpstopng, xps::testing::Renderer::e_mutool}) {
        const char* name = xps::testing::RendererName(renderer);
        if (!xps::testing::HaveRenderer(renderer)) {
            ADD_FAILURE() << "SKIPPED check: " << name << " is not installed";
            continue;
        }
        const xps::testing::Render render =
            xps::testing::RenderPage(renderer, converted.package_path, 1, 96, dir.Path().string());
        ASSERT_TRUE(render.ran) << name << "\n" << render.log;
        EXPECT_TRUE(xps::testing::CleanLog(render.log)) << name << "\n" << render.log;
        if (renderer == xps::testing::Renderer::e_xpstopng && !compare_xpstopng) continue;
        for (const auto& a : areas) {
            EXPECT_TRUE(testing::AreaColoursMatch(render, reference, a[0], a[1], a[2], a[3])) << name;
        }
    }
}

// The left and right halves of the page, away from the edges and the seam.
const std::vector<std::vector<double>> kHalves = {{20, 20, 110, 240}, {160, 20, 250, 240}};

}  // namespace

// These check the keyed structure the Part describes.
class SoftMaskTest : public testing::KeyedVisuals {};

TEST_F(SoftMaskTest, AlphaMasksBecomeKeyedVisualsThatLaterElementsShow) {
    support::ScratchDir dir;
    // Two masks on one page; the second one's group paints a path of its own.
    const std::string content = std::string(kRedUnderMask) + "\nq /G2 gs 0 0 1 rg 0 0 50 50 re f Q\n0 1 0 rg 0 0 9 9 re f";
    std::map<unsigned, std::string> objects =
        MaskedRedPage("<< /S /Alpha /G 21 0 R >>", GroupForm("0 0 0 rg 0 0 100 200 re f"));
    objects[22] = "<< /Type /ExtGState /SMask << /S /Alpha /G 23 0 R >> >>";
    objects[23] = GroupForm("0 0 0 rg 0 0 25 25 re f");
    const Converted out =
        ConvertPages({content}, "<< /ExtGState << /G1 20 0 R /G2 22 0 R >> >>", objects, dir);
    EXPECT_TRUE(out.errors.empty()) << out.errors[0];
    const std::string& page = out.Page(1);
    EXPECT_EQ(CountOf(page, "<Canvas.Resources>"), 2) << page;
    EXPECT_EQ(CountOf(page, "x:Key=\"x1\""), 1) << page;
    EXPECT_EQ(CountOf(page, "x:Key=\"x2\""), 1) << page;
    EXPECT_EQ(CountOf(page, "Visual=\"{StaticResource x1}\""), 1) << page;
    EXPECT_EQ(CountOf(page, "Visual=\"{StaticResource x2}\""), 1) << page;
    // Only the two masked paths get a mask: not the content of the groups,
    // not the path drawn after the levels closed.
    EXPECT_EQ(CountOf(page, "OpacityMask"), 2 * 2) << page;
    // The visual is written before the elements that refer to it.
    EXPECT_LT(page.find("x:Key=\"x1\""), page.find("{StaticResource x1}"));
}

TEST_F(SoftMaskTest, MasksRenderAsPdftoppmDrawsThem) {
    // Mask dictionary, group form; the halves then compare with pdftoppm.
    struct Case {
        const char* name;
        std::string smask;
        std::string group;
    };
    const std::string ramp_tr = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 2 >>";
    const Case cases[] = {
        {"alpha", "<< /S /Alpha /G 21 0 R >>", GroupForm("0 0 0 rg 0 0 100 200 re f")},
        {"alpha from opacity", "<< /S /Alpha /G 21 0 R >>",
         "<< /Type /XObject /Subtype /Form /BBox [0 0 100 200] /Group << /S /Transparency >> "
         "/Resources << /ExtGState << /A1 << /ca 0.5 >> >> >> /Length LEN >>\nstream\n"
         "/A1 gs 0 0 0 rg 0 0 200 200 re f\nendstream"},
        {"luminosity", "<< /S /Luminosity /G 21 0 R >>", GroupForm("1 g 0 0 100 200 re f 0.5 g 100 0 100 200 re f")},
        {"luminosity of colours", "<< /S /Luminosity /G 21 0 R >>",
         GroupForm("0 1 0 rg 0 0 100 200 re f 0 0 1 RG 100 w 150 0 m 150 200 l S")},
        {"transfer function", "<< /S /Luminosity /G 21 0 R /TR " + ramp_tr + " >>",
         GroupForm("1 g 0 0 100 200 re f 0.5 g 100 0 100 200 re f")},
        {"backdrop", "<< /S /Luminosity /G 21 0 R /BC [0.5] >>",
         GroupForm("1 g 0 0 100 200 re f", "/CS /DeviceGray")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::ScratchDir dir;
        const std::map<unsigned, std::string> objects = MaskedRedPage(c.smask, c.group);
        const std::string bytes = testing::PagesFile({kRedUnderMask}, kResources, objects);
        const Converted out = Convert(bytes, dir);
        // A luminosity mask's stand-in is noted as needing rendering.
        const bool alpha = c.smask.find("/Alpha") != std::string::npos;
        EXPECT_EQ(out.errors, alpha ? std::vector<std::string>{} : std::vector<std::string>{kNotRendered});
        ExpectLooksLikePdftoppm(bytes, out, kHalves, dir);
    }
}

TEST_F(SoftMaskTest, AGrayImageInALuminosityMaskGivesItsSamplesAsAlpha) {
    support::ScratchDir dir;
    std::map<unsigned, std::string> objects = MaskedRedPage(
        "<< /S /Luminosity /G 21 0 R >>",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency >> "
        "/Resources << /XObject << /Im1 22 0 R >> >> /Length LEN >>\nstream\n200 0 0 200 0 0 cm /Im1 Do\nendstream");
    // Wide enough that smoothing stays near the middle.
    objects[22] = "<< /Type /XObject /Subtype /Image /Width 32 /Height 1 /ColorSpace /DeviceGray "
                  "/BitsPerComponent 8 /Length 32 >>\nstream\n" +
                  std::string(16, '\0') + std::string(16, '\xff') + "\nendstream";
    const std::string bytes = testing::PagesFile({kRedUnderMask}, kResources, objects);
    const Converted out = Convert(bytes, dir);
    EXPECT_EQ(out.errors, std::vector<std::string>{kNotRendered});
    EXPECT_EQ(out.ImageParts().size(), 1u);
    ExpectLooksLikePdftoppm(bytes, out, kHalves, dir);
}

TEST_F(SoftMaskTest, MasksInsideMaskContentAreTranslatedAndLoopsEnd) {
    support::ScratchDir dir;
    // The outer group draws under a mask of its own; object 30's group
    // sets its own mask again, without end.
    std::map<unsigned, std::string> objects = MaskedRedPage(
        "<< /S /Alpha /G 21 0 R >>",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency >> "
        "/Resources << /ExtGState << /G2 22 0 R >> >> /Length LEN >>\nstream\n"
        "/G2 gs 0 0 0 rg 0 0 200 200 re f\nendstream");
    objects[22] = "<< /Type /ExtGState /SMask << /S /Alpha /G 23 0 R >> >>";
    objects[23] = GroupForm("0 0 0 rg 0 0 100 200 re f");
    objects[30] = "<< /Type /ExtGState /SMask << /S /Luminosity /G 31 0 R >> >>";
    objects[31] = "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency >> "
                  "/Resources << /ExtGState << /L 30 0 R >> >> /Length LEN >>\nstream\n"
                  "/L gs 1 g 0 0 200 200 re f\nendstream";
    const std::string loop = "q /L gs 0 0 1 rg 0 0 200 200 re f Q";
    const std::string bytes =
        testing::PagesFile({kRedUnderMask, loop}, "<< /ExtGState << /G1 20 0 R /L 30 0 R >> >>", objects);
    const Converted out = Convert(bytes, dir);
    const std::string& page = out.Page(1);
    // The inner mask's visual lives inside the outer one's content.
    const size_t outer = page.find("x:Key=\"x1\"");
    const size_t inner = page.find("x:Key=\"x2\"");
    ASSERT_NE(outer, std::string::npos) << page;
    ASSERT_NE(inner, std::string::npos) << page;
    EXPECT_LT(outer, inner);
    EXPECT_EQ(CountOf(page, "{StaticResource x2}"), 1) << page;
    ExpectLooksLikePdftoppm(bytes, out, kHalves, dir);
    // The loop is cut at the depth bound, and the page is still written.
    EXPECT_FALSE(out.Page(2).empty());
    EXPECT_NE(out.Page(2).find("#0000FF"), std::string::npos);
    if (!support::HaveTool("unzip")) {
        ADD_FAILURE() << "SKIPPED check: unzip is not installed";
    } else {
        const support::CommandResult unzip = support::RunCommand({"unzip", "-t", out.package_path});
        EXPECT_EQ(unzip.status, 0) << unzip.output;
    }
}

TEST_F(SoftMaskTest, AnEmptyMaskBoxMasksEverythingUnderIt) {
    support::ScratchDir dir;
    std::map<unsigned, std::string> objects = MaskedRedPage(
        "<< /S /Alpha /G 21 0 R >>",
        "<< /Type /XObject /Subtype /Form /BBox [50 50 50 150] /Group << /S /Transparency >> /Length LEN >>\n"
        "stream\n0 g 0 0 200 200 re f\nendstream");
    // An image with a soft mask of its own is drawn, but wholly masked.
    objects[22] = "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB "
                  "/BitsPerComponent 8 /SMask 23 0 R /Length 3 >>\nstream\n" +
                  std::string("\x00\x00\xff", 3) + "\nendstream";
    objects[23] = std::string("<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                              "/BitsPerComponent 8 /Length 1 >>\nstream\n") +
                  "\xff" + "\nendstream";
    const std::string content = "q /G1 gs 1 0 0 rg 0 0 200 200 re f 200 0 0 200 0 0 cm /Im1 Do Q";
    const std::string bytes =
        testing::PagesFile({content}, "<< /ExtGState << /G1 20 0 R >> /XObject << /Im1 22 0 R >> >>", objects);
    const Converted out = Convert(bytes, dir);
    EXPECT_TRUE(out.errors.empty()) << out.errors[0];
    const std::string& page = out.Page(1);
    EXPECT_EQ(page.find("x:Key"), std::string::npos) << page;
    EXPECT_EQ(page.find("#FF0000"), std::string::npos) << page;
    EXPECT_EQ(page.find("empty"), std::string::npos) << page;
    // pdftoppm draws the image unmasked; an empty group masks out all.
    for (xps::testing::Renderer renderer : {xps::testing::Renderer::e_xpstopng, xps::testing::Renderer::e_mutool}) {
        if (!xps::testing::HaveRenderer(renderer)) {
            ADD_FAILURE() << "SKIPPED check: " << xps::testing::RendererName(renderer) << " is not installed";
            continue;
        }
        const xps::testing::Render render =
            xps::testing::RenderPage(renderer, out.package_path, 1, 96, dir.Path().string());
        ASSERT_TRUE(render.ran) << render.log;
        EXPECT_TRUE(xps::testing::CleanLog(render.log)) << render.log;
        EXPECT_FALSE(render.HasInk(2, 2, 264, 264)) << xps::testing::RendererName(renderer);
    }
}

TEST_F(SoftMaskTest, AHugeMaskBoxIsReportedAndTheElementsDrawnUnmasked) {
    support::ScratchDir dir;
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300000000 200] "
               "/Resources << /ExtGState << /G1 20 0 R >> >> /Contents 4 0 R >>");
    pdf.Obj(4, "<< /Length LEN >>\nstream\nq /G1 gs 1 0 0 rg 0 0 200 200 re f Q 0 0 1 rg 0 0 9 9 re f\nendstream");
    pdf.Obj(20, "<< /Type /ExtGState /SMask << /S /Alpha /G 21 0 R >> >>");
    pdf.Obj(21, "<< /Type /XObject /Subtype /Form /BBox [0 0 300000000 200] /Group << /S /Transparency >> "
                "/Length LEN >>\nstream\n0 g 0 0 100 200 re f\nendstream");
    const std::string bytes = pdf.Build("/Root 1 0 R");
    const Converted out = Convert(bytes, dir);
    ASSERT_EQ(out.errors.size(), 1u);
    EXPECT_NE(out.errors[0].find("A conversion error has occurred."), std::string::npos) << out.errors[0];
    const std::string& page = out.Page(1);
    EXPECT_NE(page.find("#FF0000"), std::string::npos) << page;
    EXPECT_NE(page.find("#0000FF"), std::string::npos) << page;
    EXPECT_EQ(page.find("OpacityMask"), std::string::npos) << page;
}


// ---- Rendered luminosity masks.

namespace {

const char* const kImages = "Documents/1/Resources/Images/";

// The one image part of the package, decoded by libpng.
testing::Png MaskImage(const Converted& out) {
    const std::vector<std::string> images = out.ImageParts();
    if (images.size() != 1) {
        ADD_FAILURE() << images.size() << " image parts";
        return {};
    }
    const std::string& data = out.Part(images[0]);
    return testing::DecodePng(testing::Bytes(data.begin(), data.end()));
}

// The alpha at a point of the mask's box (points from the box's lower
// left corner): the image's first row is the bottom of the box.
int AlphaAt(const testing::Png& png, double x, double y, double dpi = 96) {
    const unsigned px = static_cast<unsigned>(x * dpi / 72), row = static_cast<unsigned>(y * dpi / 72);
    if (px >= png.width || row >= png.height) return -1;
    return png.rgba[4 * (size_t(row) * png.width + px) + 3];
}

}  // namespace

TEST(RenderedSoftMaskTest, AMaskOverAHundredPointBoxIsA134PixelGrayAlphaImageTheBrushNames) {
    support::ScratchDir dir;
    const std::map<unsigned, std::string> objects = MaskedRedPage(
        "<< /S /Luminosity /G 21 0 R >>",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency >> /Length LEN >>\n"
        "stream\n1 g 0 0 100 100 re f\nendstream");
    const std::string bytes = testing::PagesFile({kRedUnderMask}, kResources, objects);
    const Converted out = ConvertRendered(bytes, dir);
    EXPECT_TRUE(out.errors.empty()) << out.errors[0];
    ASSERT_EQ(out.ImageParts(), std::vector<std::string>{std::string(kImages) + "1.png"});
    const testing::Png png = MaskImage(out);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 134u);
    EXPECT_EQ(png.height, 134u);
    EXPECT_EQ(png.color_type, 4);  // gray with alpha
    EXPECT_EQ(png.bit_depth, 8);
    EXPECT_NEAR(png.dpi_x, 96, 0.05);
    EXPECT_EQ(AlphaAt(png, 50, 50), 255);
    EXPECT_EQ(png.rgba[0], 0) << "the mask's colour is black";
    const std::string& page = out.Page(1);
    EXPECT_NE(page.find("<ImageBrush Viewbox=\"0,0,134,134\" Viewport=\"0,0,100,100\""), std::string::npos) << page;
    EXPECT_NE(page.find("ImageSource=\"/Documents/1/Resources/Images/1.png\""), std::string::npos) << page;
    EXPECT_EQ(page.find("VisualBrush"), std::string::npos) << page;
    EXPECT_NE(out.Part("Documents/1/Pages/_rels/1.fpage.rels").find("/Documents/1/Resources/Images/1.png"),
              std::string::npos);
    if (!support::HaveTool("file")) KZR_SKIP_MISSING("file");
    const std::string path = dir.Write("mask.png", out.Part(out.ImageParts()[0]));
    const support::CommandResult file = support::RunCommand({"file", "-b", path});
    EXPECT_NE(file.output.find("PNG image data, 134 x 134, 8-bit gray+alpha"), std::string::npos) << file.output;
}

TEST(RenderedSoftMaskTest, TheMaskPixelsAreTheLuminosityOverTheBackdropThroughTheTransfer) {
    // The group paints its left half; the right half shows the backdrop.
    struct Case {
        const char* name;
        std::string mask_entries;  // after /S /Luminosity /G 21 0 R
        std::string group_entries;  // of the /Group dictionary
        std::string paint;          // of the left half
        int left, right;            // alpha, within one
    };
    const std::string invert = "/TR << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>";
    const std::string cmyk = "0.2 0.3 0.4 0.5";
    const Case cases[] = {
        {"white over black", "", "", "1 g", 255, 0},
        {"gray backdrop", "/BC [0.5]", "/CS /DeviceGray", "1 g", 255, 127},
        {"white backdrop", "/BC [1]", "/CS /DeviceGray", "0 g", 0, 255},
        {"a backdrop without colour space is black", "/BC [1]", "", "1 g", 255, 0},
        {"an unknown colour space without backdrop is not read", "", "/CS /NoSuchSpace", "1 g", 255, 0},
        {"RGB backdrop", "/BC [1 0 0]", "/CS /DeviceRGB", "0 1 0 rg", 149, 76},
        {"transfer", invert, "", "1 g", 0, 255},
        {"transfer of the backdrop", invert + " /BC [0.5]", "/CS /DeviceGray", "0 g", 255, 128},
        {"identity transfer", "/TR /Identity", "", "0.5 g", 128, 0},
        {"a transfer of two outputs is none",
         "/TR << /FunctionType 2 /Domain [0 1] /C0 [1 1] /C1 [0 0] /N 1 >>", "", "1 g", 255, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::ScratchDir dir;
        const std::map<unsigned, std::string> objects =
            MaskedRedPage("<< /S /Luminosity /G 21 0 R " + c.mask_entries + " >>",
                          GroupForm(c.paint + " 0 0 100 200 re f", c.group_entries));
        const Converted out = ConvertRendered(testing::PagesFile({kRedUnderMask}, kResources, objects), dir);
        const testing::Png png = MaskImage(out);
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.width, 267u);
        EXPECT_NEAR(AlphaAt(png, 50, 100), c.left, 1);
        EXPECT_NEAR(AlphaAt(png, 150, 100), c.right, 1);
    }
    // A CMYK backdrop gives what a paint of the same colour gives.
    support::ScratchDir dir;
    const std::map<unsigned, std::string> objects = MaskedRedPage(
        "<< /S /Luminosity /G 21 0 R /BC [" + cmyk + "] >>",
        GroupForm(cmyk + " k 0 0 100 200 re f", "/CS /DeviceCMYK"));
    const testing::Png png =
        MaskImage(ConvertRendered(testing::PagesFile({kRedUnderMask}, kResources, objects), dir));
    ASSERT_TRUE(png.ok);
    EXPECT_GT(AlphaAt(png, 50, 100), 30);
    EXPECT_NEAR(AlphaAt(png, 150, 100), AlphaAt(png, 50, 100), 1);
}

TEST(RenderedSoftMaskTest, TheGroupIsDrawnWithItsOwnResourcesElseThoseWhereTheMaskWasSet) {
    // /W paints the left half white, /B the whole box black.
    const std::string white = "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Length LEN >>\nstream\n"
                              "1 g 0 0 100 200 re f\nendstream";
    const std::string black = "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Length LEN >>\nstream\n"
                              "0 g 0 0 200 200 re f\nendstream";
    const std::string group = "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency >> "
                              "%s/Length LEN >>\nstream\n/W Do\nendstream";
    struct Case {
        const char* name;
        std::string content, page_resources, group_resources;
    };
    const Case cases[] = {
        {"the page's", kRedUnderMask, "<< /ExtGState << /G1 20 0 R >> /XObject << /W 22 0 R >> >>", ""},
        {"the group's own first", kRedUnderMask, "<< /ExtGState << /G1 20 0 R >> /XObject << /W 23 0 R >> >>",
         "/Resources << /XObject << /W 22 0 R >> >> "},
        // The mask is set inside a form whose resources have /W.
        {"the form's", "/F Do", "<< /XObject << /F 24 0 R >> >>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<unsigned, std::string> objects;
        objects[20] = "<< /Type /ExtGState /SMask << /S /Luminosity /G 21 0 R >> >>";
        char buffer[512];
        std::snprintf(buffer, sizeof buffer, group.c_str(), c.group_resources.c_str());
        objects[21] = buffer;
        objects[22] = white;
        objects[23] = black;
        objects[24] = "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] "
                      "/Resources << /ExtGState << /G1 20 0 R >> /XObject << /W 22 0 R >> >> /Length LEN >>\n"
                      "stream\n" +
                      std::string(kRedUnderMask) + "\nendstream";
        support::ScratchDir dir;
        const Converted out = ConvertRendered(testing::PagesFile({c.content}, c.page_resources, objects), dir);
        EXPECT_TRUE(out.errors.empty()) << out.errors[0];
        const testing::Png png = MaskImage(out);
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(AlphaAt(png, 50, 100), 255);
        EXPECT_EQ(AlphaAt(png, 150, 100), 0);
    }
}

TEST(RenderedSoftMaskTest, RenderedMasksLookAsPdftoppmDrawsThem) {
    for (const char* tool : {"pdftoppm", "xpstopng", "mutool"}) KZR_REQUIRE_TOOL(tool);
    struct Case {
        const char* name;
        std::string smask, group;
        bool mutool_reference = false;
        std::string content = kRedUnderMask;
    };
    const std::string ramp_tr = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 2 >>";
    const Case cases[] = {
        {"halves", "<< /S /Luminosity /G 21 0 R >>", GroupForm("1 g 0 0 100 200 re f 0.5 g 100 0 100 200 re f")},
        // Top and bottom differ: the image is not upside down. Between them
        // the group paints nothing, which pdftoppm shows unmasked; mutool and
        // Ghostscript mask it out, as the black backdrop makes it.
        {"bottom", "<< /S /Luminosity /G 21 0 R >>", GroupForm("1 g 0 0 200 60 re f 0.25 g 0 140 200 60 re f"),
         true},
        {"colours", "<< /S /Luminosity /G 21 0 R >>",
         GroupForm("0 1 0 rg 0 0 100 200 re f 0 0 1 RG 100 w 150 0 m 150 200 l S")},
        {"transfer function", "<< /S /Luminosity /G 21 0 R /TR " + ramp_tr + " >>",
         GroupForm("1 g 0 0 100 200 re f 0.5 g 100 0 100 200 re f")},
        {"backdrop", "<< /S /Luminosity /G 21 0 R /BC [0.5] >>",
         GroupForm("1 g 0 0 100 200 re f", "/CS /DeviceGray")},
        {"gray image", "<< /S /Luminosity /G 21 0 R >>",
         "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency >> "
         "/Resources << /XObject << /Im1 22 0 R >> >> /Length LEN >>\nstream\n200 0 0 200 0 0 cm /Im1 Do\nendstream"},
        // A mask inside the group: the rasteriser draws it. pdftoppm leaves
        // the inner mask out; mutool and Ghostscript apply it.
        {"nested", "<< /S /Luminosity /G 21 0 R >>",
         "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency >> "
         "/Resources << /ExtGState << /G2 23 0 R >> >> /Length LEN >>\nstream\n/G2 gs 1 g 0 0 200 200 re f\nendstream",
         true},
        // The group's matrix moves its box to the top half of the page.
        {"form matrix", "<< /S /Luminosity /G 21 0 R >>",
         "<< /Type /XObject /Subtype /Form /BBox [0 0 200 100] /Matrix [1 0 0 1 0 100] "
         "/Group << /S /Transparency >> /Length LEN >>\nstream\n1 g 0 0 100 100 re f\nendstream",
         true},
        // Set under a transform: the mask takes the one in force.
        {"scaled", "<< /S /Luminosity /G 21 0 R >>",
         "<< /Type /XObject /Subtype /Form /BBox [0 0 400 400] /Group << /S /Transparency >> /Length LEN >>\n"
         "stream\n1 g 0 0 200 400 re f 0.5 g 200 0 200 400 re f\nendstream",
         false, "q 0.5 0 0 0.5 0 0 cm /G1 gs 1 0 0 rg 0 0 400 400 re f Q"},
    };
    const std::vector<std::vector<double>> areas = {
        {20, 20, 110, 60}, {160, 20, 250, 60}, {20, 100, 110, 160}, {160, 100, 250, 160}, {20, 210, 110, 250},
        {160, 210, 250, 250}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::ScratchDir dir;
        std::map<unsigned, std::string> objects = MaskedRedPage(c.smask, c.group);
        objects[22] = "<< /Type /XObject /Subtype /Image /Width 32 /Height 1 /ColorSpace /DeviceGray "
                      "/BitsPerComponent 8 /Length 32 >>\nstream\n" +
                      std::string(16, '\0') + std::string(16, '\xff') + "\nendstream";
        objects[23] = "<< /Type /ExtGState /SMask << /S /Luminosity /G 24 0 R >> >>";
        objects[24] = GroupForm("1 g 0 0 100 200 re f");
        const std::string bytes = testing::PagesFile({c.content}, kResources, objects);
        const Converted out = ConvertRendered(bytes, dir);
        EXPECT_TRUE(out.errors.empty()) << out.errors[0];
        EXPECT_EQ(out.ImageParts().size(), 1u);
        ExpectLooksLikePdftoppm(bytes, out, areas, dir, true, c.mutool_reference);
    }
}

TEST(RenderedSoftMaskTest, WithoutRenderingTheStandInStaysAndThePageSaysSo) {
    const std::map<unsigned, std::string> objects =
        MaskedRedPage("<< /S /Luminosity /G 21 0 R >>", GroupForm("1 g 0 0 100 200 re f"));
    const std::string bytes = testing::PagesFile({kRedUnderMask}, kResources, objects);
    support::ScratchDir vector_dir, raster_dir;
    const Converted vector = Convert(bytes, vector_dir);
    EXPECT_EQ(vector.errors, std::vector<std::string>{kNotRendered});
    EXPECT_TRUE(vector.ImageParts().empty());
    EXPECT_NE(vector.Page(1).find("VisualBrush"), std::string::npos);
    const Converted raster = ConvertRendered(bytes, raster_dir);
    EXPECT_TRUE(raster.errors.empty()) << raster.errors[0];
    EXPECT_EQ(raster.ImageParts().size(), 1u);
    EXPECT_EQ(raster.Page(1).find("VisualBrush"), std::string::npos);
}

TEST(RenderedSoftMaskTest, AnEmptyBoxStillMasksOutAllAndRendersNothing) {
    support::ScratchDir dir;
    const std::map<unsigned, std::string> objects = MaskedRedPage(
        "<< /S /Luminosity /G 21 0 R >>",
        "<< /Type /XObject /Subtype /Form /BBox [50 50 50 150] /Group << /S /Transparency >> /Length LEN >>\n"
        "stream\n1 g 0 0 200 200 re f\nendstream");
    const Converted out = ConvertRendered(testing::PagesFile({kRedUnderMask}, kResources, objects), dir);
    EXPECT_TRUE(out.errors.empty()) << out.errors[0];
    EXPECT_TRUE(out.ImageParts().empty());
    // Nothing under the mask is drawn at all.
    const std::string& page = out.Page(1);
    EXPECT_EQ(page.find("ImageBrush"), std::string::npos) << page;
    EXPECT_EQ(page.find("#FF0000"), std::string::npos) << page;
}

TEST(RenderedSoftMaskTest, AMaskTooLargeToRenderIsDrawnAtALowerResolution) {
    // 3000 points at 1000 dpi: 41667 pixels a side, capped at 32768, whose
    // 4 GiB are over the bound.
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 3000 1500] "
               "/Resources << /ExtGState << /G1 20 0 R >> >> /Contents 4 0 R >>");
    pdf.Obj(4, "<< /Length LEN >>\nstream\nq /G1 gs 1 0 0 rg 0 0 3000 1500 re f Q\nendstream");
    pdf.Obj(20, "<< /Type /ExtGState /SMask << /S /Luminosity /G 21 0 R >> >>");
    pdf.Obj(21, "<< /Type /XObject /Subtype /Form /BBox [0 0 3000 1500] /Group << /S /Transparency >> "
                "/Length LEN >>\nstream\n1 g 0 0 1500 1500 re f\nendstream");
    std::vector<std::string> errors;
    const std::string package = testing::ConvertInMemory(pdf.Build("/Root 1 0 R"), &testing::CollectError, &errors,
                                                         [](TesselinkImpl& c) {
                                                             c.SetResolution(1000);
                                                             c.SetRenderingAllowed(true);
                                                         });
    EXPECT_TRUE(errors.empty()) << errors[0];
    const std::string data = testing::Part(package, "/Documents/1/Resources/Images/1.png");
    const testing::Png png = testing::DecodePng(testing::Bytes(data.begin(), data.end()));
    ASSERT_TRUE(png.ok);
    EXPECT_LE(UInt64(4) * png.width * png.height, kMaxMaskRenderBytes);
    EXPECT_GT(UInt64(4) * png.width * png.height, kMaxMaskRenderBytes / 2);
    EXPECT_NEAR(double(png.width) / png.height, 2.0, 0.01);
    // The brush shows all of it over the box; left half white, right black.
    const std::string page = testing::PagePart(package, 1);
    const std::string viewbox = "Viewbox=\"0,0," + std::to_string(png.width) + "," + std::to_string(png.height) +
                                "\" Viewport=\"0,0,3000,1500\"";
    EXPECT_NE(page.find(viewbox), std::string::npos) << page.substr(0, 2000);
    const size_t row = png.height / 2;
    EXPECT_EQ(png.rgba[4 * (row * png.width + png.width / 4) + 3], 255);
    EXPECT_EQ(png.rgba[4 * (row * png.width + 3 * png.width / 4) + 3], 0);
}

namespace {

// Part writers that draw with a rasteriser of their own, or with none.
class RasterParts : public testing::MemoryParts {
public:
    PDF::PDFRasterizer* ResourceRasterizer() override { return m_rasterizer.get(); }
    std::unique_ptr<PDF::PDFRasterizer> m_rasterizer =
        std::make_unique<PDF::PDFRasterizer>(true, PDF::PDFRasterizer::e_builtin);
};

std::vector<std::string> g_mask_errors;
void CollectMaskError(const char* message, void*) { g_mask_errors.emplace_back(message); }

}  // namespace

TEST(RenderedSoftMaskTest, AMaskThatCannotBeDrawnLeavesWhatIsUnderItShown) {
    // Object 20 is a mask dictionary whose /G is no stream.
    PDF::PDFDoc doc = PDF::testing::OpenObjects({{2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                                                 {20, "<< /S /Luminosity /G 5 >>"}});
    struct Case {
        const char* name;
        bool rasterizer;
        const char* report;
    };
    for (const Case& c : {Case{"no rasteriser", false, "was not rendered"},
                          Case{"invalid mask", true, "could not be rendered"}}) {
        SCOPED_TRACE(c.name);
        xps::XPSContext context;
        context.Reset();
        UInt32 patterns = 0, images = 0;
        ImageResourceCache cache(context, &patterns, &images);
        FontResourceCache fonts(context);
        cache.NewSoftMask(PDF::testing::ObjOf(doc, 20), PDF::Rect(0, 0, 10, 10), Common::Matrix2D(), 14, 14);
        std::unique_ptr<testing::MemoryParts> parts =
            c.rasterizer ? std::make_unique<RasterParts>() : std::make_unique<testing::MemoryParts>();
        g_mask_errors.clear();
        WriteAllResources(fonts, cache, *parts, context, &CollectMaskError, nullptr);
        ASSERT_EQ(g_mask_errors.size(), 1u);
        EXPECT_NE(g_mask_errors[0].find(c.report), std::string::npos) << g_mask_errors[0];
        EXPECT_NE(g_mask_errors[0].find("1.png"), std::string::npos) << g_mask_errors[0];
        ASSERT_EQ(parts->order, std::vector<std::string>{"/Documents/1/Resources/Images/1.png"});
        const testing::Png png = testing::DecodePng(parts->parts.begin()->second);
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.color_type, 4);
        EXPECT_EQ(png.rgba, (testing::Bytes{0, 0, 0, 255})) << "one opaque pixel";
    }
}

}  // namespace kzr::tesselink
