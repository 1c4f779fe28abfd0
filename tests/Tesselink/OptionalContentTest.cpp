// Optional content in the converter's pages: the page of optional-content
// cases converted and drawn by both XPS readers shows what our rasterizer
// and the PDF readers show, and a hidden image leaves nothing in the page
// part; a text object that ends inside a hidden section ends there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/WarningCapture.h"
#include "PDF/OCG/OptionalContentPage.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"
#include "Tesselink/ConvertHarness.h"
#include "Tesselink/TextTestUtil.h"
#include "XPS/XpsRenderCheck.h"

namespace kzr::tesselink {
namespace {

using testing::CountOf;

// A page of the content with Helvetica as /F1 and the group /g2, which the
// default configuration turns off.
testing::Converted ConvertWithHiddenGroup(const std::string& content, support::ScratchDir& dir) {
    return testing::ConvertPages(
        {content}, "<< /Font << /F1 20 0 R >> /Properties << /g2 21 0 R >> >>",
        {{20, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
         {21, "<< /Type /OCG /Name (G2) >>"},
         {1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [21 0 R] /D << /OFF [21 0 R] >> >> >>"}},
        dir);
}

TEST(TesselinkOptionalContent, HiddenCellsAreAbsentAndBothReadersShowTheRest) {
    support::ScratchDir dir("kzr-oc-xps");
    const std::string bytes = PDF::testing::OCPagePdf();
    PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    const testing::Converted out = testing::ConvertDocument(doc, dir);
    EXPECT_TRUE(out.errors.empty()) << out.errors[0];
    const std::string& page = out.Page(1);
    ASSERT_FALSE(page.empty());
    // Of the two images one is shown.
    EXPECT_EQ(out.ImageParts().size() + CountOf(page, "ImageSource=\"data:"), 1u) << page;

    const std::vector<PDF::testing::OCCell> cells = PDF::testing::OCCells();
    for (xps::testing::Renderer renderer : {xps::testing::Renderer::e_xpstopng, xps::testing::Renderer::e_mutool}) {
        const char* name = xps::testing::RendererName(renderer);
        if (!xps::testing::HaveRenderer(renderer)) {
            KZR_SKIP_MISSING(name);
        }
        SCOPED_TRACE(name);
        const xps::testing::Render render = xps::testing::RenderPage(renderer, out.package_path, 1, 96, dir.Path().string());
        ASSERT_TRUE(render.ran) << render.log;
        for (size_t i = 0; i < cells.size(); ++i) {
            SCOPED_TRACE(cells[i].what);
            int x = 0, y = 0;
            PDF::testing::OCCellOrigin(i, x, y);
            // Page units of 1/96 inch, y down, a point's margin left out.
            const double k = 96.0 / 72.0;
            const double top = PDF::testing::kOCPageSize - (y + 19);
            EXPECT_EQ(render.HasInk((x + 1) * k, top * k, (x + 19) * k, (top + 18) * k), cells[i].visible);
        }
    }
}

TEST(TesselinkOptionalContent, ATextObjectEndingInAHiddenSectionEndsThere) {
    support::ScratchDir dir("kzr-oc-xps-text");
    Common::WarningCapture warnings;
    const testing::Converted out =
        ConvertWithHiddenGroup("BT /F1 12 Tf 10 10 Td (A) Tj /OC /g2 BDC (B) Tj ET EMC 0 0 1 rg 50 50 20 20 re f", dir);
    const std::string& page = out.Page(1);
    EXPECT_EQ(CountOf(page, "Fill=\"#0000FF\""), 1) << page;
    EXPECT_FALSE(warnings.Contains("was not matched")) << page;
}

// A text begin and end in hidden content inside a text object pair up: the
// object goes on after them, so C is converted.
TEST(TesselinkOptionalContent, HiddenTextBeginsAndEndsInsideATextObjectPairUp) {
    // The standard font's resources, as the started program has them.
    const testing::TextEnvironment environment;
    support::ScratchDir dir("kzr-oc-xps-pair");
    Common::WarningCapture warnings;
    const testing::Converted out = ConvertWithHiddenGroup(
        "BT /F1 12 Tf 10 10 Td (A) Tj /OC /g2 BDC BT (B) Tj ET EMC 40 10 Td (C) Tj ET 0 0 1 rg 50 50 20 20 re f", dir);
    const std::string& page = out.Page(1);
    EXPECT_EQ(CountOf(page, "UnicodeString=\"A\""), 1) << page;
    EXPECT_EQ(CountOf(page, "UnicodeString=\"B\""), 0) << page;
    EXPECT_EQ(CountOf(page, "UnicodeString=\"C\""), 1) << page;
    EXPECT_EQ(CountOf(page, "Fill=\"#0000FF\""), 1) << page;
    EXPECT_FALSE(warnings.Contains("was not matched")) << page;
}

// Each text object that ran on past a hidden ET took the next BT as a text
// object inside it, one level deeper each time, until the stack ran out.
TEST(TesselinkOptionalContent, ManyTextObjectsEndingInHiddenSectionsStayFlat) {
    support::ScratchDir dir("kzr-oc-xps-flat");
    std::string content;
    for (int i = 0; i < 20000; ++i) content += "BT /OC /g2 BDC ET EMC ";
    content += "0 0 1 rg 50 50 20 20 re f";
    Common::WarningCapture warnings;
    const testing::Converted out = ConvertWithHiddenGroup(content, dir);
    EXPECT_EQ(CountOf(out.Page(1), "Fill=\"#0000FF\""), 1) << out.Page(1);
}

}  // namespace
}  // namespace kzr::tesselink
