// Annotations on converted pages: which ones the mode shows, when
// highlights are drawn, links, and appearances that fail or hide.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ConvertHarness.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/Annot.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Annots/RichTextLayoutHook.h"
#include "PDF/Layout/BoxTextAppearance.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/PDFDoc.h"
#include "SDF/PdfFixture.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"
#include "Tesselink/PackageParts.h"
#include "Tesselink/PdfRender.h"
#include "XpsRenderCheck.h"

namespace kzr::tesselink {
namespace {

using testing::ConvertModes;
using testing::Converted;
using testing::CountOf;

// A red square appearance (object 30) and a blue one (31).
const char kRedAppearance[] =
    "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length LEN >>\nstream\n1 0 0 rg 0 0 10 10 re f\nendstream";
const char kBlueAppearance[] =
    "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length LEN >>\nstream\n0 0 1 rg 0 0 10 10 re f\nendstream";
constexpr char kRed[] = "Fill=\"#FF0000\"";
constexpr char kBlue[] = "Fill=\"#0000FF\"";
constexpr char kGreen[] = "Fill=\"#00FF00\"";

// Two pages of 200 x 200 points: page 1 (object 3) carries the annotations
// given (objects from 10 on) and draws `content`; page 2 (object 5) is empty.
// Further objects (appearances, groups) come in `objects`.
Converted ConvertAnnotated(const std::string& content, const std::vector<std::string>& annots,
                           std::map<unsigned, std::string> objects, const support::ScratchDir& dir,
                           ConvertModes modes = {}, const std::string& catalog_extra = "") {
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R " + catalog_extra + " >>");
    pdf.Obj(2, "<< /Type /Pages /Count 2 /Kids [3 0 R 5 0 R] >>");
    std::string refs;
    for (size_t i = 0; i < annots.size(); ++i) {
        const unsigned n = 10 + static_cast<unsigned>(i);
        refs += std::to_string(n) + " 0 R ";
        pdf.Obj(n, annots[i]);
    }
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /ExtGState << /Half << /ca 0.5 "
               ">> >> >> /Contents 4 0 R /Annots [" +
                   refs + "] >>");
    pdf.Obj(4, "<< /Length LEN >>\nstream\n" + content + "\nendstream");
    pdf.Obj(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R >>");
    pdf.Obj(6, "<< /Length LEN >>\nstream\n\nendstream");
    objects.emplace(30, kRedAppearance);
    objects.emplace(31, kBlueAppearance);
    for (const auto& [n, body] : objects) pdf.Obj(n, body);
    const std::string bytes = pdf.Build("/Root 1 0 R");
    PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    return testing::ConvertDocument(doc, dir, modes);
}

std::string Square(const std::string& flags, const std::string& extra = "") {
    return "<< /Type /Annot /Subtype /Square /Rect [20 20 60 60] " + flags + " /AP << /N 30 0 R >> " + extra + " >>";
}

// Screen mode hides NoView; print mode shows only Print; Hidden shows in
// neither.
TEST(TesselinkAnnotationTest, TheModeAndTheFlagsChooseWhatIsDrawn) {
    struct Case {
        const char* flags;
        bool screen;
        bool print;
    };
    const Case cases[] = {
        {"", true, false},          {"/F 4", true, true},  {"/F 32", false, false},
        {"/F 36", false, true},     {"/F 2", false, false}, {"/F 6", false, false},
        {"/F 4.9", true, true},  // read as an integer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        for (bool print : {false, true}) {
            support::ScratchDir dir;
            ConvertModes modes;
            modes.print_mode = print;
            const Converted out = ConvertAnnotated("", {Square(c.flags)}, {}, dir, modes);
            EXPECT_EQ(CountOf(out.Page(1), kRed), (print ? c.print : c.screen) ? 1 : 0) << out.Page(1);
            EXPECT_TRUE(out.errors.empty()) << out.errors.front();
        }
    }
}

// The appearance is placed on its rectangle, clipped to its box, inside a
// canvas of its own that closes again.
TEST(TesselinkAnnotationTest, AnAppearanceIsACanvasPlacedOnTheRectangle) {
    support::ScratchDir dir;
    const Converted out = ConvertAnnotated("", {Square("")}, {}, dir);
    const std::string& page = out.Page(1);
    // [0 0 10 10] onto [20 20 60 60]: scaled by 4 and moved by 20.
    EXPECT_NE(page.find("<Canvas RenderTransform=\"4,0,0,4,20,20\" Clip=\"M0,0 h10 v10 h-10 Z \""), std::string::npos)
        << page;
    EXPECT_EQ(CountOf(page, "<Canvas"), CountOf(page, "</Canvas>"));
}

// Without rendering, highlights go under the page's content, and only
// there (their multiply blend cannot be shown); with rendering they are
// drawn with the other annotations over it, where the page's render shows
// their blend.
TEST(TesselinkAnnotationTest, HighlightsAreDrawnOnceUnderTheContentOnlyWithoutRendering) {
    const std::string highlight = "<< /Type /Annot /Subtype /Highlight /Rect [0 0 100 100] /AP << /N 30 0 R >> >>";
    for (bool rendering : {false, true}) {
        SCOPED_TRACE(rendering ? "rendering allowed" : "norender");
        support::ScratchDir dir;
        ConvertModes modes;
        modes.rendering_allowed = rendering;
        const Converted out = ConvertAnnotated("0 1 0 rg 10 10 50 50 re f", {highlight, Square("")}, {}, dir, modes);
        const std::string& page = out.Page(1);
        ASSERT_EQ(CountOf(page, kRed), 2) << page;
        const size_t content = page.find(kGreen);
        ASSERT_NE(content, std::string::npos) << page;
        if (rendering)
            EXPECT_GT(page.find(kRed), content);
        else
            EXPECT_LT(page.find(kRed), content);
        EXPECT_GT(page.rfind(kRed), content);
    }
}

// A highlight without appearance is drawn from its generated appearance,
// where its quadrilaterals are, also when its /Rect lies off the page; as
// pdftoppm draws it.
TEST(TesselinkAnnotationTest, AGeneratedHighlightIsPlacedByItsQuadrilaterals) {
    KZR_REQUIRE_TOOL("pdftoppm");
    const PDF::AppearanceFramework* before = PDF::SetAppearanceFramework(nullptr);
    PDF::Annots::InstallAppearanceRefresh();
    const std::string highlight =
        "<< /Type /Annot /Subtype /Highlight /F 4 /C [1 1 0] /Rect [300 300 400 400] "
        "/QuadPoints [20 120 100 120 20 100 100 100 40 60 160 60 40 40 160 40] >>";
    support::ScratchDir dir;
    const Converted out = ConvertAnnotated("", {highlight}, {}, dir);
    PDF::SetAppearanceFramework(before);
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [10 0 R] >>");
    pdf.Obj(10, highlight);
    const xps::testing::Render reference =
        testing::RenderPdfPage(dir.Write("highlight.pdf", pdf.Build("/Root 1 0 R")), dir.File("reference"), 96);
    ASSERT_TRUE(reference.ran) << reference.log;
    int rendered = 0;
    for (xps::testing::Renderer renderer : {xps::testing::Renderer::e_xpstopng, xps::testing::Renderer::e_mutool}) {
        SCOPED_TRACE(xps::testing::RendererName(renderer));
        if (!xps::testing::HaveRenderer(renderer)) continue;
        const xps::testing::Render render =
            xps::testing::RenderPage(renderer, out.package_path, 1, 96, dir.Path().string());
        ASSERT_TRUE(render.ran) << render.log;
        ++rendered;
        // Within each quadrilateral, in page units of 1/96 inch, y down.
        const double k = 4.0 / 3.0, h = 200 * k;
        EXPECT_TRUE(testing::AreaColoursMatch(render, reference, 30 * k, h - 115 * k, 90 * k, h - 105 * k));
        EXPECT_TRUE(testing::AreaColoursMatch(render, reference, 50 * k, h - 55 * k, 150 * k, h - 45 * k));
    }
    if (rendered == 0) KZR_SKIP_MISSING("xpstopng and mutool");
}

// A free text without an appearance gets one made through the installed
// text layout, in the converter's scratch document, which the layout wraps
// in page-layer handles of its own: the document must outlive them (it was
// once freed by the last handle, then again by the converter).
TEST(TesselinkAnnotationTest, AGeneratedFreeTextKeepsTheScratchDocumentAlive) {
    // What the converter's start installs for this: the standard fonts'
    // widths, the font library (the text layout's fonts are made through
    // it), the appearance framework and the text layout (the last three put
    // back afterwards, for the other tests).
    PDF::Fnt::BuildBase14WidthTables();
    const bool own_library = !FT::GetFreeTypeLibrary();
    if (own_library) FT::CreateFreeTypeLibrary(UString(), nullptr);
    const PDF::AppearanceFramework* before = PDF::SetAppearanceFramework(nullptr);
    PDF::Annots::InstallAppearanceRefresh();
    const PDF::Annots::RichTextLayoutHook* hook = PDF::Annots::GetRichTextLayoutHook();
    PDF::InstallRichTextLayout();
    const std::string free_text =
        "<< /Type /Annot /Subtype /FreeText /F 4 /Rect [20 20 180 80] /DA (/Helv 12 Tf 0 g) /Contents (Hello) >>";
    support::ScratchDir dir;
    const Converted out = ConvertAnnotated("", {free_text, free_text}, {}, dir);
    PDF::Annots::SetRichTextLayoutHook(hook);
    PDF::SetAppearanceFramework(before);
    if (own_library) FT::ReleaseFreeTypeLibrary();
    EXPECT_TRUE(out.errors.empty()) << out.errors.front();
    EXPECT_NE(out.Page(1).find("<Glyphs"), std::string::npos) << out.Page(1);
}

// A link with an appearance is drawn and becomes a clickable area; a link
// to a page of the package names that page's link target, which the fixed
// document then declares.
TEST(TesselinkAnnotationTest, LinksAreDrawnAndBecomeNavigableAreas) {
    support::ScratchDir dir;
    const Converted out = ConvertAnnotated(
        "",
        {"<< /Type /Annot /Subtype /Link /Rect [10 10 30 40] /Dest [5 0 R /Fit] /AP << /N 31 0 R >> >>",
         "<< /Type /Annot /Subtype /Link /Rect [50 50 70 60] /A << /S /URI /URI (https://x.test/a?b=1&c=<2>) >> >>",
         "<< /Type /Annot /Subtype /Link /Rect [80 80 90 90] /A << /S /Launch /F (evil.sh) >> >>",
         "<< /Type /Annot /Subtype /Link /Rect [0 0 10] /Dest [5 0 R /Fit] >>"},
        {}, dir);
    const std::string& page = out.Page(1);
    EXPECT_EQ(CountOf(page, kBlue), 1) << page;
    EXPECT_NE(page.find("<Path Data=\"F1 M10,10 h20 v30 h-20 Z \" Fill=\"#00000000\" "
                        "FixedPage.NavigateUri=\"/FixedDocumentSequence.fdseq#P2\"/>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("FixedPage.NavigateUri=\"https://x.test/a?b=1&amp;c=&lt;2&gt;\""), std::string::npos) << page;
    // A launch is no target, and a link without a readable rectangle has no
    // area: nothing is written for them.
    EXPECT_EQ(CountOf(page, "NavigateUri"), 2) << page;
    EXPECT_EQ(page.find("evil"), std::string::npos);
    const std::string& fdoc = out.Part("Documents/1/FixedDocument_1.fdoc");
    EXPECT_NE(fdoc.find("<LinkTarget Name=\"P2\" />"), std::string::npos) << fdoc;
}

// Without links into the package (and without outline) the fixed document
// declares no link targets.
TEST(TesselinkAnnotationTest, NoLinkTargetsWithoutLinksIntoThePackage) {
    support::ScratchDir dir;
    const Converted out = ConvertAnnotated(
        "", {"<< /Type /Annot /Subtype /Link /Rect [50 50 70 60] /A << /S /URI /URI (https://x.test/) >> >>"}, {},
        dir);
    EXPECT_EQ(out.Part("Documents/1/FixedDocument_1.fdoc").find("LinkTarget"), std::string::npos);
}

// What the page's content leaves pending (a transform, an opacity) does not
// reach the appearances drawn after it.
TEST(TesselinkAnnotationTest, AppearancesStartFromAFreshGraphicsState) {
    support::ScratchDir dir;
    const Converted out =
        ConvertAnnotated("0.5 0 0 0.5 0 0 cm /Half gs 0 1 0 rg 0 0 10 10 re f", {Square("")}, {}, dir);
    const std::string& page = out.Page(1);
    const size_t red = page.find(kRed);
    ASSERT_NE(red, std::string::npos) << page;
    const std::string path = page.substr(page.rfind("<Path", red), page.find("/>", red) - page.rfind("<Path", red));
    EXPECT_EQ(path.find("RenderTransform"), std::string::npos) << path;
    EXPECT_EQ(path.find("Opacity"), std::string::npos) << path;
}

// A failure inside an appearance is reported; its canvas still closes, and
// the next annotation is drawn. An appearance that draws itself ends.
TEST(TesselinkAnnotationTest, BrokenAppearancesAreReportedAndTheRestIsDrawn) {
    support::ScratchDir dir;
    const Converted out = ConvertAnnotated(
        "",
        {"<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /AP << /N 32 0 R >> >>",
         "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /AP << /N 33 0 R >> >>", Square("")},
        {{32, "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /Im 34 0 R >> >> "
              "/Length LEN >>\nstream\n/Im Do\nendstream"},
         {34, "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /Nowhere "
              "/Length 4 >>\nstream\nabcd\nendstream"},
         {33, "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /Me 33 0 R >> >> "
              "/Length LEN >>\nstream\n0 0 1 rg 0 0 5 5 re f /Me Do\nendstream"}},
        dir);
    const std::string& page = out.Page(1);
    EXPECT_EQ(CountOf(page, kRed), 1) << page;
    EXPECT_EQ(CountOf(page, "<Canvas"), CountOf(page, "</Canvas>")) << page;
    ASSERT_FALSE(out.errors.empty());
    bool reported = false;
    for (const std::string& e : out.errors) reported = reported || e.find("Error: ") != std::string::npos;
    EXPECT_TRUE(reported) << out.errors.front();
    EXPECT_NE(out.Page(2).find("<FixedPage"), std::string::npos);
}

// An annotation in optional content that is off draws an empty canvas; a
// state that names no appearance draws nothing.
TEST(TesselinkAnnotationTest, HiddenOptionalContentAndMissingStatesDrawNothing) {
    support::ScratchDir dir;
    const Converted out = ConvertAnnotated(
        "",
        {Square("", "/OC 40 0 R"), Square("", "/OC 41 0 R"),
         "<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /AS /On /AP << /N << /Off 31 0 R >> >> >>"},
        {{40, "<< /Type /OCG /Name (off) >>"}, {41, "<< /Type /OCG /Name (on) >>"}}, dir, {},
        "/OCProperties << /OCGs [40 0 R 41 0 R] /D << /OFF [40 0 R] >> >>");
    const std::string& page = out.Page(1);
    EXPECT_EQ(CountOf(page, kRed), 1) << page;
    EXPECT_EQ(CountOf(page, kBlue), 0) << page;
    EXPECT_EQ(CountOf(page, "<Canvas RenderTransform=\"4,0,0,4,20,20\""), 2) << page;
}

}  // namespace
}  // namespace kzr::tesselink
