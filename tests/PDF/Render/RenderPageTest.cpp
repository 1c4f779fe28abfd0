// Pages of paths, clips and solid colours drawn by the built-in rasterizer
// through the page entry, compared with two independent renderers
// (pdftoppm and mutool draw at 72 dpi) by the share of pixels whose colour
// matches; and what the page render does with elements it does not draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Common/WarningCapture.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/Render/BuiltInRasterizer.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"
#include "PDF/Render/PageCompareSupport.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

constexpr int kSize = 120;  // points, and pixels at 72 dpi

// A one-page PDF of kSize x kSize points with the content and resources.
// page_entries go into the page dictionary as they are.
std::string PagePdf(const std::string& content, const std::string& resources = "<< >>",
                    const std::vector<std::string>& extra = {}, const std::string& page_entries = "") {
    return testing::SquarePagePdf(kSize, content, resources, extra, page_entries);
}

using Image = testing::RgbImage;

struct Drawn {
    Image image;
    std::vector<std::string> messages;
    std::vector<std::string> warnings;
    bool ok = false;
};

void Collect(const char* text, void* data) { static_cast<std::vector<std::string>*>(data)->push_back(text); }

// Our page on a BGRA buffer of prefill bytes (white and opaque unless
// said), as RGB; the BGRA pixels are kept when asked for.
Drawn RenderOurs(const std::string& pdf_bytes, bool layered = false, UInt8 prefill = 255,
                 std::vector<UInt8>* bgra_out = nullptr, const std::function<void(BuiltInRasterizer&)>& setup = {}) {
    Drawn out;
    PDFDoc doc(reinterpret_cast<const UInt8*>(pdf_bytes.data()), pdf_bytes.size());
    Page page(doc.GetPageIterator().Current().GetSDFObj());
    BuiltInRasterizer rast;
    if (setup) setup(rast);
    rast.SetErrorReportProc(&Collect, &out.messages);
    ElementReader reader;
    std::vector<UInt8> bgra(size_t(kSize) * kSize * 4, prefill);
    const Common::Matrix2D device(1, 0, 0, -1, 0, kSize);
    Common::WarningCapture warnings;
    out.ok = rast.RasterizePage(reader, page, nullptr, -1, bgra.data(), kSize, kSize, 0, 4, layered, device, nullptr,
                                nullptr, nullptr, nullptr, false);
    if (bgra_out) *bgra_out = bgra;
    out.warnings = warnings.Messages();
    out.image.width = out.image.height = kSize;
    out.image.rgb.resize(size_t(kSize) * kSize * 3);
    for (size_t i = 0; i < size_t(kSize) * kSize; ++i) {
        out.image.rgb[i * 3 + 0] = bgra[i * 4 + 2];
        out.image.rgb[i * 3 + 1] = bgra[i * 4 + 1];
        out.image.rgb[i * 3 + 2] = bgra[i * 4 + 0];
    }
    return out;
}

// Percent of pixels that are not white: a page that drew nothing matches a
// mostly white tool page too well, so the share of painted pixels is
// checked against the tool's as well.
double PaintedShare(const Image& img) {
    size_t painted = 0;
    for (size_t i = 0; i < img.rgb.size(); i += 3) painted += img.rgb[i] < 250 || img.rgb[i + 1] < 250 || img.rgb[i + 2] < 250;
    return 100.0 * painted / (img.rgb.size() / 3);
}

struct PageCase {
    const char* name;
    std::string content;
    // Floors of the matching share (within 8 levels per channel), percent,
    // just under what was measured. The differing pixels lie on the edges,
    // where the tools sample coverage on their own grids (pdftoppm 4 x 4
    // per pixel); mutool also turns DeviceCMYK into RGB through a colour
    // profile, so its cyan square differs throughout.
    double poppler_floor;
    double mupdf_floor;
    std::string resources = "<< >>";
    // Objects 5, 6, ... of the file.
    std::vector<std::string> extra = {};
};

const char* const kStar = "60 110 m 89.4 19.1 l 13.4 75.4 l 106.6 75.4 l 30.6 19.1 l h";

std::vector<PageCase> PageCases() {
    return {
        {"fill rgb, gray, cmyk", "1 0 0 rg 10 10 50 40 re f 0.5 g 60 40 50 70 re f 0 1 0 0 k 20 70 30 30 re f", 99.5,
         93.2},
        // The star's edge along y 75.4 is snapped to a whole pixel by the
        // path hinter, which mutool does not do: 98.4 and 97.9 % against
        // it, 99.7 % with the hinter off.
        {"fill nonzero star", std::string("0 0 1 rg ") + kStar + " f", 97.5, 98.1},
        {"fill even-odd star", std::string("0 0.5 0 rg ") + kStar + " f*", 97, 97.5},
        {"stroke", "0 0 0 RG 4 w 10 10 m 110 60 l 20 100 l S 1 0 0 RG 1 w 1 J 15 110 m 105 110 l S", 96.4, 98.2},
        {"fill and stroke", "1 1 0 rg 0 0 1 RG 6 w 1 j 20 20 80 80 re B", 99.4, 99.4},
        {"clip rect then fill", "20 20 60 60 re W n 1 0 0 rg 0 0 120 120 re f", 99, 99.5},
        // The clip is hinted as the fill of the same star is.
        {"clip star even-odd", std::string(kStar) + " W* n 0 0 1 rg 0 0 120 120 re f", 97, 97.5},
        {"nested q Q", "q 10 10 50 50 re W n q 30 30 60 60 re W n 1 0 0 rg 0 0 120 120 re f Q "
                       "0 1 0 rg 0 0 40 120 re f Q 0 0 1 rg 100 0 20 120 re f",
         99.3, 99.5},
        {"cm and curve", "q 1 0 0 1 60 60 cm 0.8 0.2 0.5 rg 40 0 m 40 22 22 40 0 40 c -22 40 -40 22 -40 0 c "
                         "-40 -22 -22 -40 0 -40 c 22 -40 40 -22 40 0 c f Q",
         98.2, 99.2},
        // Opacity in the graphics state: the page is drawn into an image of
        // its own and composited on the paper. The fill of a translucent
        // filled and stroked path does not show through its stroke, as
        // mutool draws it; pdftoppm paints the stroke over the fill, so the
        // inner half of the stroke differs from it.
        {"fill and stroke opacity", "0 0 1 rg 10 10 60 60 re f /A gs 1 0 0 rg 0 1 0 RG 5 w 40 40 60 60 re B", 93,
         96.2, "<< /ExtGState << /A << /ca 0.5 /CA 0.75 >> >> >>"},
        // A form drawn twice under different matrices, clipped by its box;
        // the second form draws itself, which is drawn once.
        {"forms",
         "/F1 Do q 1 0 0 1 50 50 cm /F1 Do Q q 0.5 0 0 0.5 0 70 cm /F2 Do Q",
         99.1, 99.5, "<< /XObject << /F1 5 0 R /F2 6 0 R >> >>",
         {"<< /Type /XObject /Subtype /Form /BBox [10 10 50 40] /Matrix [1 0 0 1 5 0] /Length LEN >>\nstream\n"
          "1 0 0 rg 0 0 100 100 re f\nendstream",
          "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /F2 6 0 R >> >> "
          "/Length LEN >>\nstream\n0 0 1 rg 10 10 30 30 re f 0.5 0 0 0.5 50 50 cm /F2 Do\nendstream"}},
    };
}

TEST(RenderPage, PagesOfPathsMatchTwoIndependentRenderers) {
    KZR_REQUIRE_TOOL("pdftoppm");
    KZR_REQUIRE_TOOL("mutool");
    support::ScratchDir dir("kzr-render-page");
    std::string table = "| page | pdftoppm | mutool | painted ours / pdftoppm |\n|---|---:|---:|---|\n";
    const std::vector<PageCase> cases = PageCases();
    for (size_t i = 0; i < cases.size(); ++i) {
        const PageCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string bytes = PagePdf(c.content, c.resources, c.extra);
        const testing::ToolRenders tools = testing::RenderWithBothTools(dir, "page" + std::to_string(i), bytes);
        const Image& pop = tools.poppler;
        const Image& mu = tools.mupdf;
        ASSERT_EQ(pop.width, kSize) << "pdftoppm gave no page";
        ASSERT_EQ(mu.width, kSize) << "mutool gave no page";
        const Drawn ours = RenderOurs(bytes);
        ASSERT_TRUE(ours.ok);
        EXPECT_TRUE(ours.messages.empty()) << ours.messages[0];
        const double sp = testing::MatchShare(ours.image, pop, 8);
        const double sm = testing::MatchShare(ours.image, mu, 8);
        char row[200];
        std::snprintf(row, sizeof row, "| %s | %.2f %% | %.2f %% | %.2f %% / %.2f %% |\n", c.name, sp, sm,
                      PaintedShare(ours.image), PaintedShare(pop));
        table += row;
        EXPECT_GE(sp, c.poppler_floor) << "pdftoppm";
        EXPECT_GE(sm, c.mupdf_floor) << "mutool";
        EXPECT_NEAR(PaintedShare(ours.image), PaintedShare(pop), 1.5);
    }
    std::printf("%s", table.c_str());
}

// Elements of every kind between two fills: a shading in a clip, a
// transparency group and a text object are drawn, none is counted as
// skipped, and the fills before and after them are there.
TEST(RenderPage, ElementsOfEveryKindAreDrawnAndNoneIsCountedAsSkipped) {
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    const std::string shading = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 120 0] "
                                "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 1 1] /N 1 >> >>";
    const std::string group = "<< /Type /XObject /Subtype /Form /BBox [0 0 120 120] /Group << /S /Transparency >> "
                              "/Length LEN >>\nstream\n0 1 0 rg 40 60 20 20 re f\nendstream";
    const std::string bytes = PagePdf("1 0 0 rg 0 0 60 120 re f "
                                      "q 0 0 10 10 re W n /Sh1 sh Q "
                                      "/Fm1 Do "
                                      "BT /F1 12 Tf 10 100 Td (Hello) Tj ET "
                                      "0 0 1 rg 60 0 60 120 re f",
                                      "<< /Font << /F1 5 0 R >> /Shading << /Sh1 6 0 R >> /XObject << /Fm1 7 0 R >> >>",
                                      {font, shading, group});
    const Drawn ours = RenderOurs(bytes);
    ASSERT_TRUE(ours.ok);
    EXPECT_TRUE(ours.messages.empty()) << ours.messages[0];
    for (const std::string& w : ours.warnings) EXPECT_EQ(w.find("were skipped"), std::string::npos) << w;
    const UInt8* left = ours.image.At(30, 80);
    const UInt8* right = ours.image.At(90, 20);
    const UInt8* shaded = ours.image.At(5, kSize - 5);
    const UInt8* grouped = ours.image.At(50, kSize - 70);
    EXPECT_EQ(std::vector<int>(left, left + 3), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(std::vector<int>(right, right + 3), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(std::vector<int>(grouped, grouped + 3), (std::vector<int>{0, 255, 0}));
    EXPECT_GE(shaded[0], 240);
    EXPECT_EQ(shaded[1], 255);
    EXPECT_LE(shaded[2], 15);
}

// With overprint simulated a page is drawn in CMYK, into an image of its
// own with five bytes a pixel, and converted into the caller's BGRA at its
// end: the colours as pdftoppm gives them.
TEST(RenderPage, APageDrawnInCMYKIsDeliveredInTheCallersColours) {
    KZR_REQUIRE_TOOL("pdftoppm");
    support::ScratchDir dir("kzr-render-page-cmyk");
    const std::string bytes =
        PagePdf("0 0 0 1 k 10 10 50 40 re f 0 0 0 0.5 k 60 40 50 70 re f 0 1 0 0 k 20 70 30 30 re f "
                "1 0 0 0 k 70 5 40 20 re f",
                "<< >>");
    const std::string pdf = dir.Write("cmyk.pdf", bytes);
    const Image pop = testing::RenderWithTool(false, pdf, dir.File("cmyk"));
    ASSERT_EQ(pop.width, kSize) << "pdftoppm gave no page";
    const Drawn ours = RenderOurs(bytes, false, 255, nullptr, [](BuiltInRasterizer& r) { r.SetOverprintMode(1); });
    ASSERT_TRUE(ours.ok);
    EXPECT_TRUE(ours.messages.empty()) << ours.messages[0];
    EXPECT_NEAR(PaintedShare(ours.image), PaintedShare(pop), 1.5);
    EXPECT_GE(testing::MatchShare(ours.image, pop, 8), 99.0);
    // Inside each fill, away from the edges.
    for (const auto& at : std::vector<std::pair<int, int>>{{30, 90}, {85, 40}, {35, 35}, {90, 105}}) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(ours.image.At(at.first, at.second)[c], pop.At(at.first, at.second)[c], 8)
                << at.first << ", " << at.second << " channel " << c;
        }
    }
}

// A layered page (on a transparent buffer) is delivered with its colours
// divided by their alpha; otherwise they stay premultiplied.
// With a raster output file set, the page goes into that file as a
// headerless RGBA raster (red first), which reads as what two independent
// renderers draw and as our own render into a buffer.
TEST(RenderPage, ARasterOutputFileReceivesThePageAsRgba) {
    KZR_REQUIRE_TOOL("pdftoppm");
    const std::string pdf = PagePdf("1 0 0 rg 10 10 50 40 re f 0 0.5 1 rg 40 30 70 80 re f 0.1 0.8 0.2 rg 5 90 30 25 re f");
    support::ScratchDir dir("kzr-raster-file");
    const std::string file = dir.File("page.rgba");
    // A layered render: the page is drawn into the renderer's own buffer
    // and delivered at the end, to the caller's buffer or to the file.
    const Drawn plain = RenderOurs(pdf, true);
    const Drawn streamed =
        RenderOurs(pdf, true, 255, nullptr, [&](BuiltInRasterizer& r) { r.SetRasterOutputFile(UString(file.c_str())); });
    ASSERT_TRUE(plain.ok);
    ASSERT_TRUE(streamed.ok);
    const std::string raw = support::ReadFile(file);
    ASSERT_EQ(raw.size(), size_t(kSize) * kSize * 4);
    Image from_file;
    from_file.width = from_file.height = kSize;
    size_t opaque = 0;
    for (size_t i = 0; i < size_t(kSize) * kSize; ++i) {
        for (int c = 0; c < 3; ++c) from_file.rgb.push_back(UInt8(raw[i * 4 + c]));
        opaque += UInt8(raw[i * 4 + 3]) == 255;
    }
    EXPECT_EQ(opaque, size_t(kSize) * kSize);
    EXPECT_GE(testing::MatchShare(from_file, plain.image, 1), 99.9);
    const Image poppler = testing::RenderWithTool(false, dir.Write("page.pdf", pdf), dir.File("ref"));
    ASSERT_EQ(poppler.width, kSize);
    EXPECT_GE(testing::MatchShare(from_file, poppler, 8), 99.0);
    EXPECT_LT(testing::MatchShare(from_file, Image{kSize, kSize, std::vector<UInt8>(raw.size() / 4 * 3, 255)}, 8), 80.0);
}

TEST(RenderPage, ALayeredPageIsDeliveredDemultiplied) {
    const std::string bytes =
        PagePdf("/A gs 1 0.5 0 rg 0 0 60 120 re f", "<< /ExtGState << /A << /ca 0.5 >> >> >>");
    for (bool layered : {false, true}) {
        SCOPED_TRACE(layered ? "layered" : "plain");
        std::vector<UInt8> bgra;
        const Drawn ours = RenderOurs(bytes, layered, 0, &bgra);
        ASSERT_TRUE(ours.ok);
        const UInt8* p = &bgra[(size_t(60) * kSize + 30) * 4];
        EXPECT_NEAR(p[3], 128, 1);
        EXPECT_EQ(p[0], 0);
        EXPECT_NEAR(p[2], layered ? 255 : 128, 1);
        EXPECT_NEAR(p[1], layered ? 128 : 64, 1);
        // Unpainted pixels stay empty.
        const UInt8* q = &bgra[(size_t(60) * kSize + 90) * 4];
        EXPECT_EQ(std::vector<int>(q, q + 4), std::vector<int>(4, 0));
    }
}

// The rasterizer's page driver starts every page with an empty stack of
// render transforms and leaves it empty, without a "bad pop".
TEST(RenderPage, TheDriverStartsEachPageWithItsOwnTransform) {
    const std::string bytes = PagePdf("0 g 10 10 20 20 re f");
    PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    Page page(doc.GetPageIterator().Current().GetSDFObj());
    BuiltInRasterizer rast;
    PageRenderContext& ctx = rast.GetContext();
    PushRenderTfmMatrix(ctx, Common::Matrix2D(5, 0, 0, 5, 0, 0));
    PushRenderTfmMatrix(ctx, Common::Matrix2D(7, 0, 0, 7, 0, 0));
    ElementReader reader;
    reader.Begin(page, nullptr);
    std::vector<UInt8> bgra(size_t(kSize) * kSize * 4, 255);
    Common::WarningCapture warnings;
    rast.RenderPage(bgra.data(), kSize, kSize, kSize * 4, 4, 4, 0, false, reader,
                    Common::Matrix2D(1, 0, 0, -1, 0, kSize), Rect(0, 0, kSize, kSize), nullptr, nullptr, nullptr,
                    false);
    EXPECT_TRUE(ctx.m_render_transforms.empty());
    EXPECT_FALSE(warnings.Contains("bad pop"));
    // Drawn at the page's own scale.
    EXPECT_EQ(bgra[(size_t(kSize - 15) * kSize + 15) * 4], 0);
    EXPECT_EQ(bgra[(size_t(kSize - 35) * kSize + 35) * 4], 255);
}

// Each page starts by trimming what the pages before it left in scratch to
// what a page of its size could use (its buffer's bytes): larger scratch is
// freed, smaller stays, and the page draws as on a fresh rasterizer.
TEST(RenderPage, EachPageTrimsTheScratchOfTheLastOne) {
    const std::string bytes = PagePdf("0 g 10 10 20 20 re f");
    PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    Page page(doc.GetPageIterator().Current().GetSDFObj());
    BuiltInRasterizer rast;
    PageRenderContext& ctx = rast.GetContext();
    // The page's buffer: 120 x 120 x 4 = 57,600 bytes.
    ctx.m_glyph_ops.reserve(4 << 20);
    ctx.m_text_clip_coords.reserve(1000);  // 8,000 bytes
    ctx.m_ras.Cells().Line(128, 0, 128, 64 * 4096 * 256);  // 64 blocks, 4 MiB
    const auto block = [](size_t n) { return static_cast<UInt8*>(std::calloc(n, 1)); };
    ctx.m_spare_group_layers.GiveBack(block(1 << 20), 1 << 20);
    ctx.m_spare_group_layers.GiveBack(block(4096), 4096);
    std::vector<UInt8> bgra(size_t(kSize) * kSize * 4, 255);
    const auto render = [&] {
        ElementReader reader;
        reader.Begin(page, nullptr);
        rast.RenderPage(bgra.data(), kSize, kSize, kSize * 4, 4, 4, 0, false, reader,
                        Common::Matrix2D(1, 0, 0, -1, 0, kSize), Rect(0, 0, kSize, kSize), nullptr, nullptr,
                        nullptr, false);
    };
    render();
    EXPECT_EQ(ctx.m_glyph_ops.capacity(), 0u);
    EXPECT_GE(ctx.m_text_clip_coords.capacity(), 1000u);
    // The page's own square took one block again.
    EXPECT_EQ(ctx.m_ras.Cells().BlockCount(), 1u);
    ASSERT_EQ(ctx.m_spare_group_layers.Count(), 1u);
    EXPECT_EQ(ctx.m_spare_group_layers.Bytes(), 4096u);
    EXPECT_EQ(bgra[(size_t(kSize - 15) * kSize + 15) * 4], 0);
    EXPECT_EQ(bgra[(size_t(kSize - 35) * kSize + 35) * 4], 255);
    // Drawn again after another trim: the same pixels.
    const std::vector<UInt8> first = bgra;
    std::fill(bgra.begin(), bgra.end(), 255);
    render();
    EXPECT_TRUE(bgra == first);
}

// A render job stepped by its caller: the rows drawn so far reach the
// caller's buffer on UpdateOutput, the rest at the job's end; once the
// output is complete an update delivers nothing.
TEST(RenderPage, AJobSteppedByItsCallerDeliversOnUpdate) {
    const std::string bytes = PagePdf("0 g 0 0 60 120 re f 0 0 1 rg 60 0 60 120 re f");
    PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    Page page(doc.GetPageIterator().Current().GetSDFObj());
    BuiltInRasterizer rast;
    ElementReader reader;
    reader.Begin(page, nullptr);
    std::vector<UInt8> bgra(size_t(kSize) * kSize * 4, 255);
    EXPECT_FALSE(rast.UpdateOutput(true));
    std::unique_ptr<PageRenderJob> job =
        rast.BeginRenderJob(bgra.data(), kSize, kSize, kSize * 4, 4, 4, 2, false, &reader,
                            Common::Matrix2D(1, 0, 0, -1, 0, kSize), Rect(0, 0, kSize, kSize), nullptr);
    ASSERT_NE(job, nullptr);
    const UInt8* left = &bgra[(size_t(60) * kSize + 30) * 4];
    const UInt8* right = &bgra[(size_t(60) * kSize + 90) * 4];
    // Steps until the black fill is drawn.
    while (rast.GetContext().m_rbuf.RowPtr(60)[30 * 4 + 3] == 0) ASSERT_TRUE(job->Step());
    EXPECT_EQ(left[0], 255);
    EXPECT_TRUE(rast.UpdateOutput(true));
    EXPECT_EQ(std::vector<int>(left, left + 4), (std::vector<int>{0, 0, 0, 255}));
    EXPECT_EQ(std::vector<int>(right, right + 4), std::vector<int>(4, 255));
    while (job->Step()) {
    }
    rast.GetContext().FinishRender(job->m_mode, job->m_demultiply);
    EXPECT_EQ(std::vector<int>(right, right + 4), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_FALSE(rast.UpdateOutput(true));
}

TEST(RenderPage, ACleanPageWarnsOfNothing) {
    const Drawn ours = RenderOurs(PagePdf("0 g 10 10 20 20 re f"));
    ASSERT_TRUE(ours.ok);
    EXPECT_TRUE(ours.warnings.empty());
    const UInt8* p = ours.image.At(15, 100);
    EXPECT_EQ(std::vector<int>(p, p + 3), (std::vector<int>{0, 0, 0}));
}

}  // namespace
}  // namespace kzr::PDF

namespace kzr::PDF {
namespace {

// A chain of 200 distinct forms, each drawing a square and the next: the
// reader cuts the nesting, the page ends, and the outer squares are drawn.
TEST(RenderPage, ADeepChainOfFormsIsCutAndThePageEnds) {
    const int kForms = 200;
    std::vector<std::string> forms;
    for (int i = 0; i < kForms; ++i) {
        const int self = 5 + i;
        std::string body = "<< /Type /XObject /Subtype /Form /BBox [0 0 120 120] ";
        if (i + 1 < kForms) body += "/Resources << /XObject << /F " + std::to_string(self + 1) + " 0 R >> >> ";
        body += "/Length LEN >>\nstream\n0 0 1 rg " + std::to_string(i % 100) + " 0 1 1 re f" +
                (i + 1 < kForms ? " /F Do" : "") + "\nendstream";
        forms.push_back(body);
    }
    const Drawn ours = RenderOurs(PagePdf("/F Do 1 0 0 rg 0 110 10 10 re f", "<< /XObject << /F 5 0 R >> >>", forms));
    ASSERT_TRUE(ours.ok);
    EXPECT_TRUE(ours.messages.empty()) << ours.messages[0];
    const UInt8* first = ours.image.At(0, kSize - 1);
    EXPECT_EQ(std::vector<int>(first, first + 3), (std::vector<int>{0, 0, 255}));
    // The fill after the forms.
    const UInt8* after = ours.image.At(5, 5);
    EXPECT_EQ(std::vector<int>(after, after + 3), (std::vector<int>{255, 0, 0}));
}

}  // namespace
}  // namespace kzr::PDF
