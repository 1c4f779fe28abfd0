// Shadings in CMYK and in a Separation space drawn by the built-in
// rasterizer with overprint simulated (the page drawn in CMYK and converted
// at its end), compared with pdftoppm, and the same pages without overprint.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "PDF/Content/ElementReader.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/Render/BuiltInRasterizer.h"
#include "PDF/Render/PageCompareSupport.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

constexpr int kSide = 120;

struct Page120 {
    testing::RgbImage image;
    std::vector<std::string> messages;
    bool ok = false;
};

void CollectMessage(const char* text, void* data) { static_cast<std::vector<std::string>*>(data)->push_back(text); }

Page120 DrawOurs(const std::string& bytes, bool overprint) {
    Page120 out;
    PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    Page page(doc.GetPageIterator().Current().GetSDFObj());
    BuiltInRasterizer rast;
    if (overprint) rast.SetOverprintMode(1);
    rast.SetErrorReportProc(&CollectMessage, &out.messages);
    ElementReader reader;
    std::vector<UInt8> bgra(size_t(kSide) * kSide * 4, 255);
    const Common::Matrix2D device(1, 0, 0, -1, 0, kSide);
    out.ok = rast.RasterizePage(reader, page, nullptr, -1, bgra.data(), kSide, kSide, 0, 4, false, device, nullptr,
                                nullptr, nullptr, nullptr, false);
    out.image.width = out.image.height = kSide;
    for (size_t i = 0; i < size_t(kSide) * kSide; ++i) {
        out.image.rgb.insert(out.image.rgb.end(), {bgra[i * 4 + 2], bgra[i * 4 + 1], bgra[i * 4]});
    }
    return out;
}

std::string Coord(double v) {
    const unsigned q = unsigned(v / 120.0 * 65535 + 0.5);
    return std::string{char(q >> 8), char(q & 0xFF)};
}

// A lattice of 2 x 2 vertices of one component (a tint or gray) each.
std::string OneComponentLattice() {
    std::string d;
    const double xy[4][2] = {{10, 10}, {110, 10}, {10, 110}, {110, 110}};
    const int tint[4] = {0, 255, 128, 40};
    for (int i = 0; i < 4; ++i) d += Coord(xy[i][0]) + Coord(xy[i][1]) + char(tint[i]);
    return "<< /ShadingType 5 /ColorSpace 6 0 R /VerticesPerRow 2 /BitsPerCoordinate 16 /BitsPerComponent 8 "
           "/Decode [0 120 0 120 0 1] /Length LEN >>\nstream\n" +
           d + "\nendstream";
}

TEST(ShadingRenderPage, ShadingsInCmykAndSeparationsMatchPdftoppmWithAndWithoutOverprint) {
    KZR_REQUIRE_TOOL("pdftoppm");
    support::ScratchDir dir("kzr-shading-cmyk");
    const std::string cmyk_ramp = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0 0] /C1 [0 0.5 1 0] /N 1 >>";
    const std::string tint_ramp = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
    const std::string gold = "[/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
                             "/C1 [0 0.3 1 0] /N 1 >>]";
    const struct {
        const char* name;
        std::string shading;  // object 5; its colour space is object 6
        std::string space;
        // Percent of pixels within 8 levels of pdftoppm's, with overprint
        // and without; below 0: not compared.
        double overprint_floor;
        double plain_floor;
    } cases[] = {
        {"cmyk axial",
         "<< /ShadingType 2 /ColorSpace 6 0 R /Coords [10 0 110 0] /Function " + cmyk_ramp + " /Extend [true true] >>",
         "/DeviceCMYK", 99.5, 99.5},
        {"cmyk radial",
         "<< /ShadingType 3 /ColorSpace 6 0 R /Coords [60 60 5 60 60 50] /Function " + cmyk_ramp + " >>",
         "/DeviceCMYK", 99.5, 99.5},
        {"separation axial",
         "<< /ShadingType 2 /ColorSpace 6 0 R /Coords [10 0 110 0] /Function " + tint_ramp + " /Extend [true true] >>",
         gold, 99.5, 99.5},
        // Without overprint the vertex tints are converted through the
        // alternate space first and the colours blended; pdftoppm blends the
        // tints (as the spot plate does).
        {"separation lattice", OneComponentLattice(), gold, 97, 91},
        // On the CMYK page gray is black ink, which the page turns back into
        // RGB otherwise than pdftoppm converts gray (so do solid fills).
        {"gray lattice", OneComponentLattice(), "/DeviceGray", -1, 97},
        {"gray axial",
         "<< /ShadingType 2 /ColorSpace 6 0 R /Coords [10 0 110 0] /Function " + tint_ramp + " /Extend [true true] >>",
         "/DeviceGray", -1, 99.5},
    };
    std::string table = "| page | overprint | plain |\n|---|---:|---:|\n";
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string bytes = testing::SquarePagePdf(kSide, "/Sh sh", "<< /Shading << /Sh 5 0 R >> >>",
                                                          {c.shading, c.space});
        const std::string pdf = dir.Write("sh" + std::to_string(i) + ".pdf", bytes);
        const testing::RgbImage pop = testing::RenderWithTool(false, pdf, dir.File("sh" + std::to_string(i)));
        ASSERT_EQ(pop.width, kSide) << "pdftoppm gave no page";
        double share[2];
        for (bool overprint : {true, false}) {
            const Page120 ours = DrawOurs(bytes, overprint);
            ASSERT_TRUE(ours.ok);
            EXPECT_TRUE(ours.messages.empty()) << ours.messages[0];
            share[overprint ? 0 : 1] = testing::MatchShare(ours.image, pop, 8);
            const double floor = overprint ? c.overprint_floor : c.plain_floor;
            if (floor >= 0) EXPECT_GE(share[overprint ? 0 : 1], floor) << (overprint ? "overprint" : "plain");
        }
        char row[160];
        std::snprintf(row, sizeof row, "| %s | %.2f %% | %.2f %% |\n", c.name, share[0], share[1]);
        table += row;
    }
    std::printf("%s", table.c_str());
}

}  // namespace
}  // namespace kzr::PDF
