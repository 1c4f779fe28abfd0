// Shadings through the whole converter: gradient brushes and their stops
// for axial and nested radial shadings, tessellated pieces for the others,
// the faults a shading may bring, and renders of both kinds by xpstopng and
// mutool against pdftoppm's render of the same PDF.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <iterator>
#include <cstdio>
#include <functional>
#include <regex>

#include "Support/Command.h"
#include "Tesselink/ConvertHarness.h"
#include "PDF/Shading/Shading.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "Tesselink/PdfRender.h"
#include "Tesselink/RasterResources.h"
#include "Tesselink/ResourceTestUtil.h"
#include "Tesselink/TesselinkResources.h"
#include "Support/Missing.h"
#include "XPS/FixedPage.h"
#include "XPS/Path.h"
#include "XPS/XpsRenderCheck.h"

namespace kzr::tesselink {

// Paints a shading into a path as the fill of a shading pattern would, the
// page state reset to a page of side x side points; images receives the
// shading images made for it.
class ShadingTestAccess {
public:
    static std::string FillWith(const std::string& shading_body, std::vector<std::string>& errors,
                                bool rendering = false, double side = 200,
                                std::vector<XPSShadingImage>* images = nullptr) {
        SDF::testing::PdfFixture pdf;
        pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Obj(2, "<< /Type /Pages /Count 0 /Kids [] >>");
        pdf.Obj(20, "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>");
        pdf.Obj(21, "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Length LEN >>\nstream\n"
                    "{ pop dup 0 exch }\nendstream");
        pdf.Obj(30, shading_body);
        const std::string bytes = pdf.Build("/Root 1 0 R");
        PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
        TesselinkImpl converter;
        converter.SetErrorCallback(&testing::CollectError, &errors);
        converter.SetRenderingAllowed(rendering);
        converter.ResetPageStacks(PDF::Rect(0, 0, side, side));
        converter.m_factory_stack.push_back(std::make_unique<xps::ElementFactory>());
        converter.mp_factory = converter.m_factory_stack.back().get();
        const PDF::Shading shading(doc.GetSDFDoc()->GetObj(30));
        xps::Path path;
        converter.mp_factory->SetRectangle(xps::Rect{0, 0, side, side}, true);
        path.SetPathData(&converter.mp_factory->GetPathDataBuilder());
        // The pattern space: a scale by 2 onto the page.
        converter.ProcessShading(&path, shading, Common::Matrix2D(2, 0, 0, 2, 0, 0), Common::Matrix2D(), true);
        while (XPSResource* resource = converter.mp_images->PopQueued())
            if (images && resource->GetType() == e_xps_shading_image)
                images->push_back(static_cast<XPSShadingImage&>(*resource));
        return xps::testing::WriteMarkup([&](Filters::FilterWriter& out) { path.Write(converter.m_context, out); });
    }
};

namespace testing {
namespace {

const char* const kRedToBlue = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";

std::string Axial(const std::string& coords, const std::string& extra) {
    return std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [") + coords + "] /Function 20 0 R " +
           extra + " >>";
}

std::string Radial(const std::string& coords, const std::string& extra) {
    return std::string("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [") + coords + "] /Function 20 0 R " +
           extra + " >>";
}

// A PostScript function as a stream object.
std::string PsFunction(const std::string& domain, const std::string& range, const std::string& code) {
    return "<< /FunctionType 4 /Domain [" + domain + "] /Range [" + range + "] /Length LEN >>\nstream\n" + code +
           "\nendstream";
}

// The shading drawn as shading 30 under the sh operator over the whole page,
// with rendering off unless the modes say otherwise.
Converted ConvertShading(const std::string& shading, const std::string& content = "/Sh sh",
                         std::map<unsigned, std::string> extra = {}, ConvertModes modes = {}) {
    support::ScratchDir dir("kzr-shading");
    extra[20] = kRedToBlue;
    extra[30] = shading;
    const std::string patterns = extra.count(31) ? " /Pattern << /P 31 0 R >>" : "";
    const std::string second = extra.count(32) ? " /Sh2 32 0 R" : "";
    const std::string bytes =
        PagesFile({content}, "<< /Shading << /Sh 30 0 R" + second + " >>" + patterns + " >>", extra);
    PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    return ConvertDocument(doc, dir, modes);
}

const ConvertModes kRendering{true, false};

// What a page converted without rendering says when it held something that
// would need it.
const char* const kRenderingNote = "Page 1: effects that need rendering are converted without it";

// The reports other than that note.
std::vector<std::string> OtherReports(const std::vector<std::string>& errors) {
    std::vector<std::string> out;
    for (const std::string& e : errors)
        if (e != kRenderingNote) out.push_back(e);
    return out;
}

// A free-form mesh over the page (0..200 both ways): a red, green, blue
// triangle and a yellow corner continuing it.
const char* const kMesh =
    "<< /ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
    "/Decode [0 200 0 200 0 1 0 1 0 1] /Filter /ASCIIHexDecode /Length LEN >>\nstream\n"
    "00 00 00 FF0000  00 FF 00 00FF00  00 00 FF 0000FF  01 FF FF FFFF00>\nendstream";

std::vector<std::string> Stops(const std::string& page) {
    std::vector<std::string> stops;
    static const std::regex stop("<GradientStop Color=\"([^\"]*)\" Offset=\"([^\"]*)\"/>");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), stop); it != std::sregex_iterator(); ++it)
        stops.push_back((*it)[1].str() + "@" + (*it)[2].str());
    return stops;
}

// The PDF written to in.pdf and converted.
Converted ConvertFile(const std::string& bytes, const support::ScratchDir& dir, std::string& pdf,
                      ConvertModes modes = {}) {
    pdf = dir.File("in.pdf");
    support::WriteFile(pdf, bytes);
    PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    return ConvertDocument(doc, dir, modes);
}

// n x n areas of size units, step apart from (x0, y0), in page units.
struct Grid {
    double x0, y0, step, size;
    int n;
};

// pdftoppm's render of the PDF against each reader's render of the package:
// the readers draw without complaint and the mean colours of the grid's
// areas agree; `also` checks more of each render against the reference.
void ExpectReadersMatch(const std::string& pdf, const Converted& converted, const support::ScratchDir& dir,
                        const Grid& grid,
                        const std::function<void(const xps::testing::Render&, const xps::testing::Render&)>& also =
                            nullptr) {
    const xps::testing::Render reference = RenderPdfPage(pdf, dir.File("ref"), 96);
    ASSERT_TRUE(reference.ran) << reference.log;
    for (auto renderer : {xps::testing::Renderer::e_xpstopng, xps::testing::Renderer::e_mutool}) {
        SCOPED_TRACE(xps::testing::RendererName(renderer));
        const xps::testing::Render render =
            xps::testing::RenderPage(renderer, converted.package_path, 1, 96, dir.Path().string());
        ASSERT_TRUE(render.ran) << render.log;
        EXPECT_TRUE(xps::testing::CleanLog(render.log)) << render.log;
        for (int j = 0; j < grid.n; ++j)
            for (int i = 0; i < grid.n; ++i) {
                const double x = grid.x0 + i * grid.step, y = grid.y0 + j * grid.step;
                double want[3], got[3];
                reference.MeanColor(x, y, x + grid.size, y + grid.size, want);
                render.MeanColor(x, y, x + grid.size, y + grid.size, got);
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(got[k], want[k], 24) << "area " << i << "," << j << " channel " << k;
            }
        if (also) also(reference, render);
    }
}

TEST(Shading, LinearAxialWithBothEndsExtendedHasTwoStops) {
    const Converted r = ConvertShading(Axial("20 0 180 0", "/Extend [true true]"));
    const std::string& page = r.Page(1);
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
    ASSERT_EQ(CountOf(page, "<LinearGradientBrush "), 1) << page;
    EXPECT_NE(page.find("StartPoint=\"20,0\" EndPoint=\"180,0\""), std::string::npos) << page;
    EXPECT_EQ(Stops(page), (std::vector<std::string>{"#FF0000@0", "#0000FF@1"})) << page;
}

// Without Extend nothing is painted beyond the ends: a transparent stop, or
// the Background at each end.
TEST(Shading, EndsWithoutExtendTakeTheBackground) {
    const struct {
        const char* extra;
        std::vector<std::string> stops;
    } cases[] = {
        {"", {"#00000000@0", "#FF0000@0", "#0000FF@1", "#00000000@1"}},
        {"/Background [0 1 0]", {"#00FF00@0", "#FF0000@0", "#0000FF@1", "#00FF00@1"}},
        {"/Extend [true false]", {"#FF0000@0", "#0000FF@1", "#00000000@1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        const Converted r = ConvertShading(Axial("20 0 180 0", c.extra));
        EXPECT_EQ(Stops(r.Page(1)), c.stops) << r.Page(1);
    }
}

// A function that bends gets the stops needed to follow it, and never more
// than the limit.
TEST(Shading, BentFunctionIsSampledWithinTheStopLimit) {
    const Converted bent = ConvertShading(
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /Extend [true true] /Function 21 0 R >>",
        "/Sh sh", {{21, PsFunction("0 1", "0 1 0 1 0 1", "{ 360 mul 8 mul sin 1 add 2 div dup dup }")}});
    const std::vector<std::string> stops = Stops(bent.Page(1));
    EXPECT_GT(stops.size(), 16u) << bent.Page(1);
    EXPECT_LE(stops.size(), 100u);
    // Eight periods: the stops at the crests are white, those at the troughs black.
    EXPECT_GE(CountOf(bent.Page(1), "Color=\"#FFFFFF\""), 7) << bent.Page(1);
    EXPECT_GE(CountOf(bent.Page(1), "Color=\"#000000\""), 7) << bent.Page(1);
}

TEST(Shading, RadialGradientGeometry) {
    const struct {
        const char* coords;
        const char* origin_centre;  // GradientOrigin, Center
        const char* radius;
        std::vector<std::string> stops;
    } cases[] = {
        // From a point to a circle: the focus at the point.
        {"60 100 0 100 100 50", "Center=\"100,100\" GradientOrigin=\"60,100\"", "50", {"#FF0000@0", "#0000FF@1"}},
        // Concentric: the inner circle starts a quarter out.
        {"100 100 10 100 100 40", "Center=\"100,100\" GradientOrigin=\"100,100\"", "40",
         {"#FF0000@0.25", "#0000FF@1"}},
        // The small circle inside the big one at the end: t1 first.
        {"100 100 40 100 100 10", "Center=\"100,100\" GradientOrigin=\"100,100\"", "40",
         {"#0000FF@0.25", "#FF0000@1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.coords);
        const Converted r = ConvertShading(Radial(c.coords, "/Extend [true true]"));
        const std::string& page = r.Page(1);
        ASSERT_EQ(CountOf(page, "<RadialGradientBrush "), 1) << page;
        EXPECT_NE(page.find(c.origin_centre), std::string::npos) << page;
        EXPECT_NE(page.find(std::string("RadiusX=\"") + c.radius + "\" RadiusY=\"" + c.radius + "\""),
                  std::string::npos)
            << page;
        EXPECT_EQ(Stops(page), c.stops) << page;
    }
}

// With rendering off, what XPS cannot express is drawn as solid pieces
// inside a clipped canvas: no image, no gradient; the page says it would
// need rendering.
TEST(Shading, InexpressibleShadingsAreTessellated) {
    const std::map<unsigned, std::string> objects = {
        {21, PsFunction("0 1 0 1", "0 1 0 1 0 1", "{ exch pop dup dup }")},
    };
    const std::string mesh =
        "<< /ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
        "/Decode [0 200 0 200 0 1 0 1 0 1] /Filter /ASCIIHexDecode /Length LEN >>\nstream\n"
        "00 14 14 FF0000  00 B4 14 00FF00  00 64 B4 0000FF>\nendstream";
    const struct {
        const char* name;
        std::string shading;
        const char* clip;
    } cases[] = {
        {"function-based", "<< /ShadingType 1 /ColorSpace /DeviceRGB /Matrix [200 0 0 200 0 0] /Function 21 0 R >>",
         "M0,0 h200 v200 h-200 Z"},
        // The box is in the space the matrix maps to.
        {"function-based with a box",
         "<< /ShadingType 1 /ColorSpace /DeviceRGB /Matrix [180 0 0 180 10 10] /BBox [10 20 190 180] "
         "/Function 21 0 R >>",
         "M10,20 h180 v160 h-180 Z"},
        {"free-form mesh", mesh, "M0,0 h200 v200 h-200 Z"},
        // Intersecting circles without Extend.
        {"radial", Radial("70 100 30 130 100 40", ""), "M0,0 h200 v200 h-200 Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Converted r = ConvertShading(c.shading, "/Sh sh", objects);
        const std::string& page = r.Page(1);
        EXPECT_EQ(r.errors, std::vector<std::string>{kRenderingNote});
        EXPECT_EQ(page.find("GradientBrush"), std::string::npos) << page;
        EXPECT_EQ(page.find("ImageBrush"), std::string::npos) << page;
        EXPECT_TRUE(r.ImageParts().empty());
        EXPECT_NE(page.find(std::string("Clip=\"F1 ") + c.clip + " \""), std::string::npos) << page;
        // Colours that differ are refined into many pieces.
        EXPECT_GT(CountOf(page, "<Path "), 20) << page;
        EXPECT_LE(CountOf(page, "<Path "), int(20000));
    }
}

// A shading whose colours change everywhere stops at the piece limit and
// says so.
TEST(Shading, PieceLimitIsReported) {
    const Converted r = ConvertShading(
        "<< /ShadingType 1 /ColorSpace /DeviceRGB /Matrix [200 0 0 200 0 0] /Function 21 0 R >>", "/Sh sh",
        {{21, PsFunction("0 1 0 1", "0 1 0 1 0 1", "{ 5000 mul exch 5000 mul add sin 1 add 2 div dup dup }")}});
    const std::string& page = r.Page(1);
    EXPECT_LE(CountOf(page, "<Path "), 20000);
    EXPECT_GT(CountOf(page, "<Path "), 1000);
    const std::vector<std::string> errors = OtherReports(r.errors);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("at most 20000 pieces"), std::string::npos) << errors[0];
}

// Two Coons patches, the second continuing the first's right edge (flag
// 2), whose colour changes so often that their pieces outrun the limit:
// both patches are drawn, each with its share, rather than the first one in
// fine detail and nothing of the second.
TEST(Shading, EveryPatchGetsItsShareOfThePieceLimit) {
    const std::string coons =
        "<< /ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
        "/Decode [0 255 0 255 0 1] /Function 21 0 R /Filter /ASCIIHexDecode /Length LEN >>\nstream\n"
        // x 0..100: up the left edge, along the top, down the right edge, back along the bottom.
        "00 0000 0043 0085 00C8 21C8 43C8 64C8 6485 6443 6400 4300 2100 00 55 AA FF\n"
        // x 100..200 on the shared edge.
        "02 8500 A700 C800 C843 C885 C8C8 A7C8 85C8 33 E6>\nendstream";
    const Converted r = ConvertShading(coons, "/Sh sh",
                                       {{21, PsFunction("0 1", "0 1 0 1 0 1", "{ 36000 mul sin 1 add 2 div dup dup }")}});
    const std::string& page = r.Page(1);
    const std::vector<std::string> errors = OtherReports(r.errors);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("at most 20000 pieces"), std::string::npos) << errors[0];
    // Pieces by the side of x = 100 their first corner lies on.
    static const std::regex piece("<Path Data=\"F1 M([-0-9.]+),");
    int left = 0, right = 0;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), piece); it != std::sregex_iterator(); ++it)
        (std::stod((*it)[1].str()) < 100 ? left : right)++;
    EXPECT_GT(left, 2000);
    EXPECT_GT(right, 2000);
    EXPECT_LE(left + right, 20000);
}

// Faults cost the shading, not the page: what follows is still drawn.
TEST(Shading, FaultsSkipOnlyTheShading) {
    const std::string after = " 0 1 0 rg 10 10 30 30 re f";
    const struct {
        const char* name;
        std::string shading;
        const char* content;
        const char* report;  // empty: nothing reported
    } cases[] = {
        {"failing function",
         "<< /ShadingType 1 /ColorSpace /DeviceRGB /Matrix [200 0 0 200 0 0] /Function 21 0 R >>", "/Sh sh",
         "shading skipped"},
        {"equal axial points", Axial("50 50 50 50", ""), "/Sh sh", ""},
        {"zero radii", Radial("50 50 0 80 80 0", ""), "/Sh sh", ""},
        {"singular matrix", Axial("0 0 100 0", ""), "0 0 0 0 0 0 cm /Sh sh", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Converted r = ConvertShading(c.shading, std::string("q ") + c.content + " Q" + after,
                                           {{21, PsFunction("0 1 0 1", "0 1 0 1 0 1", "{ pop pop add }")}});
        const std::string& page = r.Page(1);
        EXPECT_NE(page.find("#00FF00"), std::string::npos) << page;
        EXPECT_EQ(page.find("GradientBrush"), std::string::npos) << page;
        const std::vector<std::string> errors = OtherReports(r.errors);
        if (*c.report) {
            ASSERT_EQ(errors.size(), 1u) << page;
            EXPECT_NE(errors[0].find(c.report), std::string::npos) << errors[0];
        } else {
            EXPECT_TRUE(errors.empty()) << errors.front();
        }
    }
}

// A shading box of 1e8 or more, possible on a page that large, is reported
// and skipped; the page goes on.
TEST(Shading, HugeShadingBoxIsSkipped) {
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300000000 300] /Resources << /Shading << /Sh 5 0 R >> "
               ">> /Contents 4 0 R >>");
    pdf.Obj(4, "<< /Length LEN >>\nstream\n/Sh sh 0 1 0 rg 10 10 30 30 re f\nendstream");
    pdf.Obj(5, Axial("0 0 100 0", "/Extend [true true]"));
    pdf.Obj(20, kRedToBlue);
    const std::string bytes = pdf.Build("/Root 1 0 R");
    PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    support::ScratchDir dir("kzr-shading");
    const Converted r = ConvertDocument(doc, dir);
    const std::string& page = r.Page(1);
    EXPECT_EQ(page.find("GradientBrush"), std::string::npos) << page;
    EXPECT_NE(page.find("#00FF00"), std::string::npos) << page;
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_NE(r.errors[0].find("shading skipped"), std::string::npos) << r.errors[0];
    EXPECT_NE(r.errors[0].find("A conversion error has occurred."), std::string::npos) << r.errors[0];
}

// Renders of converted shadings by two independent XPS readers against the
// PDF's own render: the mean colour of areas across each shading.
TEST(Shading, RendersMatchThePdf) {
    for (const char* tool : {"pdftoppm", "xpstopng", "mutool"})
        if (!support::HaveTool(tool)) FAIL() << tool << " is missing";
    const struct {
        const char* name;
        std::string shading;
        const char* content;
    } cases[] = {
        {"axial", Axial("20 0 180 0", "/Extend [true true]"), "/Sh sh"},
        // Sheared: the lines of equal colour are no longer upright.
        {"sheared axial", Axial("0 0 1 0", "/Extend [true true]"), "160 0 60 160 20 20 cm /Sh sh"},
        {"axial with a box", Axial("0 0 1 0", "/BBox [0 0 1 1]"), "0 160 -160 0 180 20 cm /Sh sh"},
        {"nested radial", Radial("100 100 10 100 100 90", "/Extend [true true]"), "/Sh sh"},
        {"turned nested radial", Radial("0.5 0.5 0.05 0.4 0.5 0.45", "/Extend [true true]"),
         "0 200 -200 0 200 0 cm /Sh sh"},
        {"stretched nested radial", Radial("0.5 0.5 0.05 0.4 0.5 0.45", "/Extend [true true]"),
         "200 0 0 120 0 40 cm /Sh sh"},
        {"intersecting radial", Radial("60 100 20 140 100 40", "/Extend [true true]"), "/Sh sh"},
        // The start point on the end circle: the circles beyond it enclose it
        // but do not paint over it.
        {"radial from its rim", Radial("160 100 0 100 100 60", "/Extend [true true]"), "/Sh sh"},
        {"function-based",
         "<< /ShadingType 1 /ColorSpace /DeviceRGB /Matrix [200 0 0 200 0 0] /Function 21 0 R >>", "/Sh sh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::ScratchDir dir("kzr-shading-render");
        std::map<unsigned, std::string> objects = {
            {20, kRedToBlue}, {21, PsFunction("0 1 0 1", "0 1 0 1 0 1", "{ 2 copy mul 3 1 roll }")}, {30, c.shading}};
        const std::string bytes = PagesFile({c.content}, "<< /Shading << /Sh 30 0 R >> >>", objects);
        std::string pdf;
        const Converted converted = ConvertFile(bytes, dir, pdf);
        for (const std::string& error : converted.errors) std::printf("%s: %s\n", c.name, error.c_str());
        // A 5 x 5 grid of areas of 16 x 16 units over the 266 x 266 page.
        ExpectReadersMatch(pdf, converted, dir, Grid{20, 20, 50, 16, 5});
    }
}

// With rendering off, a path filled with a tessellated shading pattern, inside a clip and a
// canvas moved off the origin (where libgxps draws a visual brush in part or
// not at all): the pieces go into a canvas clipped to the path, before the
// path's stroke, and every reader shows the PDF's colours inside the path
// and nothing outside it.
TEST(Shading, TessellatedPatternFillsDrawAsClippedCanvases) {
    for (const char* tool : {"pdftoppm", "xpstopng", "mutool"})
        if (!support::HaveTool(tool)) FAIL() << tool << " is missing";
    const std::string mesh =
        "<< /ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
        "/Decode [0 255 0 255 0 1 0 1 0 1] /Filter /ASCIIHexDecode /Length LEN >>\nstream\n"
        "00 00 00 FF0000  00 FF 00 00FF00  00 00 FF 0000FF  00 FF FF FFFF00>\nendstream";
    const struct {
        const char* name;
        std::string shading;
    } cases[] = {
        {"free-form mesh", mesh},
        {"function-based", "<< /ShadingType 1 /ColorSpace /DeviceRGB /Matrix [200 0 0 200 0 0] /Function 21 0 R >>"},
    };
    // The filled square is 40..140 on the page, inside the clip 30..160.
    const char* const content =
        "q 1 0 0 1 -40 -40 cm 70 70 130 130 re W n /Pattern cs /P scn 0 0 0 RG 2 w 80 80 100 100 re B Q";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::ScratchDir dir("kzr-shading-fill");
        const std::map<unsigned, std::string> objects = {
            {20, kRedToBlue},
            {21, PsFunction("0 1 0 1", "0 1 0 1 0 1", "{ 2 copy mul 3 1 roll }")},
            {30, c.shading},
            {31, "<< /PatternType 2 /Shading 30 0 R >>"}};
        const std::string bytes = PagesFile({content}, "<< /Pattern << /P 31 0 R >> >>", objects);
        std::string pdf;
        const Converted converted = ConvertFile(bytes, dir, pdf);
        EXPECT_EQ(converted.errors, std::vector<std::string>{kRenderingNote});
        const std::string& page = converted.Page(1);
        EXPECT_EQ(page.find("VisualBrush"), std::string::npos) << page.substr(0, 3000);
        EXPECT_NE(page.find("<Canvas Clip=\"F1 M80,80 h100 v100 h-100 Z \">"), std::string::npos)
            << page.substr(0, 3000);
        EXPECT_GT(CountOf(page, "<Path "), 20);
        // The stroke comes after the pieces, on the path that no longer fills.
        const size_t stroke = page.find("Stroke=\"#000000\"");
        ASSERT_NE(stroke, std::string::npos);
        EXPECT_GT(stroke, page.rfind("Fill=\"#"));
        // Inside the square (page units 56..184 across, 83..211 down); inside
        // the clip but outside the square, nothing of the shading.
        ExpectReadersMatch(pdf, converted, dir, Grid{62, 89, 30, 12, 4},
                           [](const xps::testing::Render& reference, const xps::testing::Render& render) {
                               EXPECT_FALSE(render.HasInk(192, 60, 208, 76));
                               EXPECT_FALSE(reference.HasInk(192, 60, 208, 76));
                           });
    }
}

// As a pattern's fill: gradients carry the whole transform, shadings no
// gradient shows become an image brush over the box (with rendering off a
// visual brush with the Background under the pieces), and what cannot be
// drawn paints opaque white.
TEST(Shading, PatternFillsTakeTheBrush) {
    const std::string function =
        "<< /ShadingType 1 /ColorSpace /DeviceRGB /Matrix [100 0 0 100 0 0] /Background [0 1 0] /Function 21 0 R >>";
    const struct {
        const char* name;
        std::string shading;
        bool rendering;
        std::vector<std::string> expected;
    } cases[] = {
        {"axial", Axial("10 0 90 0", "/Extend [true true]"), true,
         {"<LinearGradientBrush", "StartPoint=\"20,0\" EndPoint=\"180,0\""}},
        {"function-based", function, true,
         {"<ImageBrush Viewbox=\"0,0,267,267\" Viewport=\"0,0,200,200\"",
          "ImageSource=\"/Documents/1/Resources/Images/1.png\""}},
        {"function-based without rendering", function, false,
         {"<VisualBrush", "Viewbox=\"0,0,200,200\"", "Viewport=\"0,0,200,200\"", "Fill=\"#00FF00\"",
          "<Canvas Clip=\"F1 M0,0 h200 v200 h-200 Z \""}},
        {"equal axial points", Axial("50 50 50 50", ""), true, {"Fill=\"#FFFFFF\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> errors;
        const std::string markup = ShadingTestAccess::FillWith(c.shading, errors, c.rendering);
        EXPECT_TRUE(errors.empty()) << errors.front();
        for (const std::string& text : c.expected) EXPECT_NE(markup.find(text), std::string::npos) << text << "\n" << markup.substr(0, 3000);
    }
}


// Rendered shadings ------------------------------------------------------------

// The function (x, y) -> (x y, x, y) over the unit square.
const char* const kXyCode = "{ 2 copy mul 3 1 roll }";

const UInt8* PixelAt(const Png& png, unsigned x, unsigned y) { return &png.rgba[(size_t(y) * png.width + x) * 4]; }

std::string ShowPixel(const UInt8* p) {
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
           std::to_string(p[3]);
}

bool PixelNear(const UInt8* p, int r, int g, int b, int a, int tolerance) {
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance &&
           std::abs(p[3] - a) <= tolerance;
}

Png ImagePart(const Converted& r, const std::string& name) {
    const std::string& data = r.Part("Documents/1/Resources/Images/" + name);
    return DecodePng(Bytes(data.begin(), data.end()));
}

// With rendering, what no gradient shows is one image brush over the box,
// an RGBA PNG at 96 dpi of the box's raster size (200 points: 267 pixels),
// its first row at the bottom of the box, as the page's y axis points up.
TEST(Shading, RenderedShadingsBecomeImageBrushesOfRgbaPngs) {
    const struct {
        const char* name;
        std::string shading;
        // Pixel (x, y) of the image and its colour, red, green, blue, alpha.
        std::vector<std::array<int, 6>> pixels;
    } cases[] = {
        {"function-based", "<< /ShadingType 1 /ColorSpace /DeviceRGB /Matrix [200 0 0 200 0 0] /Function 21 0 R >>",
         {{{1, 1, 0, 0, 0, 255}},
          {{265, 1, 0, 255, 0, 255}},
          {{1, 265, 0, 0, 255, 255}},
          {{265, 265, 255, 255, 255, 255}}}},
        {"free-form mesh", kMesh,
         {{{3, 3, 255, 0, 0, 255}},
          {{263, 3, 0, 255, 0, 255}},
          {{3, 263, 0, 0, 255, 255}},
          {{263, 263, 255, 255, 0, 255}}}},
        // Intersecting circles without Extend: transparent where no circle is.
        // (60, 100) lies on the circle of t = 0.4 only.
        {"radial", Radial("70 100 30 130 100 40", ""), {{{80, 133, 153, 0, 102, 255}}, {{2, 2, 0, 0, 0, 0}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Converted r = ConvertShading(c.shading, "/Sh sh", {{21, PsFunction("0 1 0 1", "0 1 0 1 0 1", kXyCode)}},
                                           kRendering);
        const std::string& page = r.Page(1);
        EXPECT_TRUE(r.errors.empty()) << r.errors.front();
        EXPECT_EQ(page.find("GradientBrush"), std::string::npos) << page;
        EXPECT_EQ(CountOf(page, "<Path "), 1) << page;
        EXPECT_NE(page.find("<Path Data=\"F1 M0,0 h200 v200 h-200 Z \">"), std::string::npos) << page;
        EXPECT_NE(page.find("<ImageBrush Viewbox=\"0,0,267,267\" Viewport=\"0,0,200,200\" ViewboxUnits=\"Absolute\" "
                            "ViewportUnits=\"Absolute\" ImageSource=\"/Documents/1/Resources/Images/1.png\"/>"),
                  std::string::npos)
            << page;
        ASSERT_EQ(r.ImageParts(), std::vector<std::string>{"Documents/1/Resources/Images/1.png"});
        const Png png = ImagePart(r, "1.png");
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.color_type, 6);
        EXPECT_EQ(png.bit_depth, 8);
        EXPECT_NEAR(png.dpi_x, 96, 0.5);
        ASSERT_EQ(png.width, 267u);
        ASSERT_EQ(png.height, 267u);
        for (const auto& [x, y, red, green, blue, alpha] : c.pixels)
            EXPECT_TRUE(PixelNear(PixelAt(png, x, y), red, green, blue, alpha, 12))
                << x << "," << y << ": " << ShowPixel(PixelAt(png, x, y));
    }
}

// The Background is painted for a pattern's fill, under the shading and
// where it paints nothing, and never for the sh operator: there the pixels
// the shading does not cover stay transparent (all four bytes 0).
TEST(Shading, BackgroundIsPaintedForPatternFillsOnly) {
    const std::string function =
        "<< /ShadingType 1 /ColorSpace /DeviceRGB /Matrix [100 0 0 100 0 0] /Background [0 1 0] /Function 21 0 R >>";
    // A triangle over the lower left half of the page.
    const std::string mesh =
        "<< /ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
        "/Decode [0 255 0 255 0 1 0 1 0 1] /Background [0 1 0] /Filter /ASCIIHexDecode /Length LEN >>\nstream\n"
        "00 00 00 FF0000  00 FF 00 FF0000  00 00 FF FF0000>\nendstream";
    const struct {
        const char* name;
        std::string shading;
        const char* content;
        std::array<int, 4> far_corner;  // the pixel at the top right
    } cases[] = {
        {"function-based by sh", function, "/Sh sh", {0, 0, 0, 0}},
        {"function-based as a pattern fill", function, "/Pattern cs /P scn 0 0 200 200 re f", {0, 255, 0, 255}},
        {"mesh by sh", mesh, "/Sh sh", {0, 0, 0, 0}},
        {"mesh as a pattern fill", mesh, "/Pattern cs /P scn 0 0 200 200 re f", {0, 255, 0, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Converted r = ConvertShading(c.shading, c.content,
                                           {{21, PsFunction("0 1 0 1", "0 1 0 1 0 1", kXyCode)},
                                            {31, "<< /PatternType 2 /Shading 30 0 R >>"}},
                                           kRendering);
        EXPECT_TRUE(r.errors.empty()) << r.errors.front();
        const Png png = ImagePart(r, "1.png");
        ASSERT_TRUE(png.ok) << r.Page(1);
        ASSERT_EQ(png.width, 267u);
        ASSERT_EQ(png.height, 267u);
        const UInt8* corner = PixelAt(png, png.width - 3, png.height - 3);
        const auto& [red, green, blue, alpha] = c.far_corner;
        EXPECT_TRUE(PixelNear(corner, red, green, blue, alpha, 0)) << ShowPixel(corner);
        // What the shading paints is the same either way.
        EXPECT_TRUE(PixelNear(PixelAt(png, 2, 2), c.shading == mesh ? 255 : 0, 0, 0, 255, 8))
            << ShowPixel(PixelAt(png, 2, 2));
    }
}

// The same shading over the same box under the same transform shares one
// image part; another transform or the Background rule makes its own.
TEST(Shading, RepeatedShadingsShareTheirImage) {
    const struct {
        const char* content;
        size_t parts;
    } cases[] = {
        {"/Sh sh /Sh sh", 1},
        {"q /Sh sh Q q 0 0 100 100 re W n /Sh sh Q", 2},
        {"/Sh sh 0.5 0 0 0.5 0 0 cm /Sh sh", 2},
        {"/Sh sh /Pattern cs /P scn 0 0 200 200 re f", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        const Converted r =
            ConvertShading(kMesh, c.content, {{31, "<< /PatternType 2 /Shading 30 0 R >>"}}, kRendering);
        EXPECT_TRUE(r.errors.empty()) << r.errors.front();
        EXPECT_EQ(CountOf(r.Page(1), "<ImageBrush "), 2) << r.Page(1);
        EXPECT_EQ(r.ImageParts().size(), c.parts);
    }
}

// A shading that fails to render leaves a transparent 1 x 1 placeholder
// under its name and a report, and the shadings after it are still drawn;
// a mesh drawn in part keeps what was drawn and is reported.
TEST(Shading, ShadingsThatFailToRenderAreReported) {
    const struct {
        const char* name;
        std::string shading;
        unsigned width;  // of the first part
        const char* report;
    } cases[] = {
        {"failing function", "<< /ShadingType 1 /ColorSpace /DeviceRGB /Matrix [200 0 0 200 0 0] /Function 21 0 R >>",
         1, "was not rendered"},
        // Four coordinates of decode range and no colour ranges.
        {"short mesh decode array",
         "<< /ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
         "/Decode [0 255 0 255] /Filter /ASCIIHexDecode /Length LEN >>\nstream\n"
         "00 00 00 FF0000  00 FF 00 00FF00  00 00 FF 0000FF>\nendstream",
         267, "Rendering Gouraud Shading"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Converted r = ConvertShading(c.shading, "/Sh sh /Sh2 sh",
                                           {{21, PsFunction("0 1 0 1", "0 1 0 1 0 1", "{ pop pop add }")},
                                            {32, kMesh}},
                                           kRendering);
        ASSERT_EQ(r.errors.size(), 1u) << r.Page(1);
        EXPECT_NE(r.errors[0].find("/Documents/1/Resources/Images/1.png"), std::string::npos) << r.errors[0];
        EXPECT_NE(r.errors[0].find(c.report), std::string::npos) << r.errors[0];
        const Png first = ImagePart(r, "1.png");
        ASSERT_TRUE(first.ok);
        EXPECT_EQ(first.width, c.width);
        EXPECT_EQ(first.color_type, 6);
        if (c.width == 1) EXPECT_TRUE(PixelNear(PixelAt(first, 0, 0), 0, 0, 0, 0, 0));
        const Png second = ImagePart(r, "2.png");
        ASSERT_TRUE(second.ok);
        ASSERT_EQ(second.width, 267u);
        EXPECT_TRUE(PixelNear(PixelAt(second, 3, 3), 255, 0, 0, 255, 12)) << ShowPixel(PixelAt(second, 3, 3));
    }
}

// A box too big for 32768 pixels a side at the resolution is drawn smaller,
// the whole box still onto the whole image: the image's pixel size is the
// brush's view box, and the transform takes the box's corners to the
// image's corners.
TEST(Shading, HugeShadingBoxesGetAReducedResolution) {
    std::vector<std::string> errors;
    std::vector<XPSShadingImage> images;
    // 60000 points: 80000 pixels at 96 dpi, capped at 32768 and then
    // shrunk to the byte limit.
    const std::string markup = ShadingTestAccess::FillWith(
        "<< /ShadingType 1 /ColorSpace /DeviceRGB /Matrix [100 0 0 100 0 0] /Function 21 0 R >>", errors, true,
        60000, &images);
    EXPECT_TRUE(errors.empty()) << errors.front();
    ASSERT_EQ(images.size(), 1u);
    const XPSShadingImage& image = images[0];
    UInt32 pw = 0, ph = 0;
    xps::XPSContext context;
    ShadingImageSize(context, image.m_area.Width(), image.m_area.Height(), pw, ph);
    EXPECT_EQ(pw, 4096u);
    EXPECT_EQ(ph, 4096u);
    EXPECT_NE(markup.find("Viewbox=\"0,0,4096,4096\" Viewport=\"0,0,60000,60000\""), std::string::npos)
        << markup;
    // Shading space is half the page.
    double x = 30000, y = 30000, ox = 0, oy = 0;
    image.m_matrix.Mult(x, y);
    image.m_matrix.Mult(ox, oy);
    EXPECT_NEAR(x, 4096, 1e-6);
    EXPECT_NEAR(y, 4096, 1e-6);
    EXPECT_NEAR(ox, 0, 1e-6);
    EXPECT_NEAR(oy, 0, 1e-6);
}

// The pixel size of a shading image: the context's raster size, shrunk on
// both sides to the byte limit when it passes it.
TEST(Shading, ShadingImageSizeKeepsToTheByteLimit) {
    const struct {
        UInt32 dpi;
        double width, height;
        UInt32 pw, ph;  // 0: only within the limit
    } cases[] = {
        {96, 72, 36, 96, 48},
        {96, 0, 36, 1, 48},
        // 4096 x 4096 is exactly the limit.
        {96, 3072, 3072, 4096, 4096},
        {96, 3072.75, 3072, 0, 0},
        // The cap gives 32768 x 6553, shrunk further.
        {1000, 3600, 720, 0, 0},
        // One pixel high: the width alone is within the limit.
        {1000, 1e7, 0.01, 32768, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " at " + std::to_string(c.dpi));
        xps::XPSContext context;
        context.SetResolution(c.dpi);
        UInt32 pw = 0, ph = 0;
        ShadingImageSize(context, c.width, c.height, pw, ph);
        EXPECT_LE(UInt64(4) * pw * ph, kMaxShadingImageBytes);
        if (c.pw) {
            EXPECT_EQ(pw, c.pw);
            EXPECT_EQ(ph, c.ph);
        } else {
            EXPECT_GT(UInt64(4) * (pw + 1) * (ph + 1), kMaxShadingImageBytes);
            UInt32 rw = 0, rh = 0;
            context.GetRasterSize(c.width, c.height, rw, rh);
            EXPECT_NEAR(double(pw) / ph, double(rw) / rh, 0.01 * double(rw) / rh);
        }
    }
}

// Premultiplied blue, green, red, alpha to straight red, green, blue,
// alpha.
TEST(Shading, UnpremultiplyGivesStraightRgba) {
    const struct {
        std::array<UInt8, 4> bgra, rgba;
    } cases[] = {
        {{10, 20, 30, 0}, {0, 0, 0, 0}},          // transparent: all zero
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{10, 20, 30, 255}, {30, 20, 10, 255}},   // opaque: only the order
        {{64, 32, 128, 128}, {255, 63, 127, 128}},  // c x 255 / a, truncated
        {{200, 90, 100, 100}, {255, 229, 255, 100}},  // above the alpha: 255
        {{1, 0, 1, 1}, {255, 0, 255, 1}},
    };
    std::vector<UInt8> pixels;
    for (const auto& c : cases) pixels.insert(pixels.end(), c.bgra.begin(), c.bgra.end());
    UnpremultiplyBgraToRgba(pixels.data(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((std::array<UInt8, 4>{pixels[4 * i], pixels[4 * i + 1], pixels[4 * i + 2], pixels[4 * i + 3]}),
                  cases[i].rgba);
    }
}

// Rendered shadings in both readers against pdftoppm: by sh, inside a
// turned clip, and as the fill and the stroke of a path inside a clip and a
// canvas moved off the origin (where libgxps draws visual brushes in part).
// The similarity has no blur, so the edges of a stroke weigh on it.
TEST(Shading, RenderedShadingsMatchThePdfInBothReaders) {
    KZR_REQUIRE_TOOL("pdftoppm");
    KZR_REQUIRE_TOOL("xpstopng");
    KZR_REQUIRE_TOOL("mutool");
    const std::string function =
        "<< /ShadingType 1 /ColorSpace /DeviceRGB /Matrix [200 0 0 200 0 0] /Background [0 1 0] /Function 21 0 R >>";
    const char* const moved = "q 1 0 0 1 -40 -40 cm 70 70 130 130 re W n ";
    const struct {
        const char* name;
        std::string shading;
        std::string content;
        Grid grid;
        double similarity;  // at least, in each reader
    } cases[] = {
        {"mesh", kMesh, "/Sh sh", Grid{20, 20, 50, 16, 5}, 98},
        {"mesh in a turned clip", kMesh, "q 0.8 0.6 -0.6 0.8 100 0 cm 10 10 m 120 20 l 60 110 l h W n /Sh sh Q",
         Grid{20, 20, 50, 16, 5}, 96},
        {"mesh filling a path", kMesh, std::string(moved) + "/Pattern cs /P scn 0 0 0 RG 2 w 80 80 100 100 re B Q",
         Grid{62, 89, 30, 12, 4}, 95},
        {"mesh stroking a path", kMesh, std::string(moved) + "/Pattern CS /P SCN 12 w 80 80 100 100 re S Q",
         Grid{50, 77, 32, 6, 5}, 88},
        {"function-based filling a path", function,
         std::string(moved) + "/Pattern cs /P scn 0 0 0 RG 2 w 80 80 100 100 re B Q", Grid{62, 89, 30, 12, 4}, 95},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::ScratchDir dir("kzr-shading-image");
        const std::map<unsigned, std::string> objects = {
            {21, PsFunction("0 1 0 1", "0 1 0 1 0 1", kXyCode)},
            {30, c.shading},
            {31, "<< /PatternType 2 /Shading 30 0 R >>"}};
        const std::string bytes =
            PagesFile({c.content}, "<< /Shading << /Sh 30 0 R >> /Pattern << /P 31 0 R >> >>", objects);
        std::string pdf;
        const Converted converted = ConvertFile(bytes, dir, pdf, kRendering);
        EXPECT_TRUE(converted.errors.empty()) << converted.errors.front();
        EXPECT_EQ(CountOf(converted.Page(1), "<ImageBrush "), 1) << converted.Page(1);
        ExpectReadersMatch(pdf, converted, dir, c.grid,
                           [&](const xps::testing::Render& reference, const xps::testing::Render& render) {
                               const double similarity = Similarity(render, reference);
                               std::printf("%-32s %6.2f\n", c.name, similarity);
                               EXPECT_GE(similarity, c.similarity);
                           });
    }
}

}  // namespace
}  // namespace testing
}  // namespace kzr::tesselink
