// Soft masks of the graphics state: the keyed visual of the mask group and
// the visual brushes of the elements under it, read from the page markup;
// alpha and luminosity masks (transfer function, backdrop, a gray image in
// the mask) rendered by xpstopng and mutool against pdftoppm's rendering of
// the PDF; nested and self-referring masks, empty and huge mask boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "ConvertHarness.h"
#include "PackageParts.h"
#include "SDF/PdfFixture.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"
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

Converted Convert(const std::string& bytes, const support::ScratchDir& dir) {
    PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    return testing::ConvertDocument(doc, dir);
}


// Renders the converted page with both XPS readers and compares the mean
// colour of each area (page units, y down) with pdftoppm's rendering.
// xpstopng does not resolve a visual brush's keyed visual (it paints such a
// mask as empty), so only its log is checked; mutool draw is compared.
void ExpectLooksLikePdftoppm(const std::string& pdf_bytes, const Converted& converted,
                             const std::vector<std::vector<double>>& areas, const support::ScratchDir& dir) {
    if (!support::HaveTool("pdftoppm")) {
        ADD_FAILURE() << "SKIPPED check: pdftoppm is not installed";
        return;
    }
    const std::string pdf_path = dir.Write("in.pdf", pdf_bytes);
    const support::CommandResult r =
        support::RunCommand({"pdftoppm", "-r", "96", "-singlefile", pdf_path, dir.File("reference")});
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
        if (renderer == xps::testing::Renderer::e_xpstopng) continue;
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
        EXPECT_TRUE(out.errors.empty()) << out.errors[0];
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
    EXPECT_TRUE(out.errors.empty()) << out.errors[0];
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

}  // namespace kzr::tesselink
