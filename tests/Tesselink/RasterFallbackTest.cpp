// Pages rendered because XPS cannot express their effects: the comparison
// of the two renders, the overlay of the pixels that differ, the rendered page that replaces a translation,
// pages that are left alone, the memory bound of the renders and renders
// that fail. Packages are read back by value, decoded with libpng, checked
// with unzip and drawn by xpstopng and mutool against pdftoppm.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "ConvertHarness.h"
#include "CorpusManifest.h"
#include "PDF/PDFDoc.h"
#include "PDF/Render/PDFRasterizer.h"
#include "PdfRender.h"
#include "ResourceTestUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/PdfFixture.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"
#include "Tesselink/FallbackCompare.h"
#include "Tesselink/RenderBuffer.h"
#include "XpsRenderCheck.h"
#include "ZIP/ZipPackage.h"

namespace kzr::tesselink {

// Reaches the converter's render settings and its test hook.
class RasterFallbackTestAccess {
public:
    static void SetMaxBytes(TesselinkImpl& converter, UInt64 bytes) { converter.m_max_fallback_bytes = bytes; }
    static void SetRenderFault(TesselinkImpl& converter, void (*fault)()) { converter.mp_render_fault = fault; }
    static bool MadeRasterizer(const TesselinkImpl& converter) { return converter.mp_rasterizer != nullptr; }
    // Bytes of the render and overlay buffers kept for the next page.
    static UInt64 KeptBytes(const TesselinkImpl& converter) {
        return converter.m_fallback_first.capacity() + converter.m_fallback_second.capacity() +
               converter.m_fallback_overlay.capacity();
    }
    static constexpr UInt64 kKeepBytes = TesselinkImpl::kKeepFallbackBytes;
};

namespace {

using testing::Converted;
using testing::CountOf;

constexpr char kRendering[] = "effects that need rendering are converted without it";

// One page of the size given (points), with the content, the page's extra
// entries and the resources; further objects numbered from 20 on. A second
// page with `second` as content follows when it is not empty.
std::string PageFile(const std::string& content, double width, double height, const std::string& page_extra,
                     const std::string& resources, const std::map<unsigned, std::string>& objects = {},
                     const std::string& second = "", const std::string& info = "") {
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    const std::string box = "/MediaBox [0 0 " + std::to_string(width) + " " + std::to_string(height) + "]";
    pdf.Obj(2, std::string("<< /Type /Pages /Count ") + (second.empty() ? "1 /Kids [3 0 R]" : "2 /Kids [3 0 R 5 0 R]") +
                   " >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R " + box + " /Resources " + resources + " " + page_extra +
                   " /Contents 4 0 R >>");
    pdf.Obj(4, "<< /Length LEN >>\nstream\n" + content + "\nendstream");
    if (!second.empty()) {
        pdf.Obj(5, "<< /Type /Page /Parent 2 0 R " + box + " /Resources " + resources + " " + page_extra +
                       " /Contents 6 0 R >>");
        pdf.Obj(6, "<< /Length LEN >>\nstream\n" + second + "\nendstream");
    }
    if (!info.empty()) pdf.Obj(7, info);
    for (const auto& [n, body] : objects) pdf.Obj(n, body);
    return pdf.Build(info.empty() ? "/Root 1 0 R" : "/Root 1 0 R /Info 7 0 R");
}

// A blue square partly covered by a red one that multiplies: black where
// they overlap (60..120 points), red and blue as they are elsewhere.
const char kMultiplyContent[] = "0 0 1 rg 20 20 100 100 re f /Mul gs 1 0 0 rg 60 60 100 100 re f";
const char kMultiplyResources[] = "<< /ExtGState << /Mul << /BM /Multiply >> >> >>";
// A full page in blue, then red at half opacity over all of it: in a
// knockout group the red knocks the blue out (pink); without it, purple
// everywhere.
const char kKnockoutContent[] = "0 0 1 rg 0 0 612 792 re f /Half gs 1 0 0 rg 0 0 612 792 re f";
const char kHalfResources[] = "<< /ExtGState << /Half << /ca 0.5 >> >> >>";
const char kKnockoutGroup[] = "/Group << /S /Transparency /K true >>";

struct Options {
    bool rendering = true;
    UInt64 max_bytes = 0;  // 0: the converter's own
    void (*fault)() = nullptr;
    int dpi = 96;
};

Converted Convert(const std::string& bytes, const support::ScratchDir& dir, const Options& options = {},
                  bool* made_rasterizer = nullptr) {
    const std::string pdf = dir.Write("in.pdf", bytes);
    Converted result;
    result.package_path = dir.File("out.xps");
    {
        PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
        TesselinkImpl converter;
        converter.SetErrorCallback(&testing::CollectError, &result.errors);
        converter.SetRenderingAllowed(options.rendering);
        converter.SetResolution(options.dpi);
        if (options.max_bytes) RasterFallbackTestAccess::SetMaxBytes(converter, options.max_bytes);
        RasterFallbackTestAccess::SetRenderFault(converter, options.fault);
        converter.BeginPackage(*doc.GetSDFDoc(), UString(result.package_path.c_str()), nullptr);
        for (PDF::PageIterator it = doc.GetPageIterator(); it != doc.GetPageEnd(); it.Next())
            converter.ConvertPage(it.Current());
        converter.Finish();
        if (made_rasterizer) *made_rasterizer = RasterFallbackTestAccess::MadeRasterizer(converter);
    }
    result.parts = testing::ReadPackage(support::ReadFile(result.package_path));
    return result;
}

bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

size_t Reports(const Converted& c, const std::string& what) {
    size_t n = 0;
    for (const std::string& e : c.errors) n += Has(e, what) ? 1 : 0;
    return n;
}

testing::Png ImagePart(const Converted& c, const std::string& name) {
    const std::string& bytes = c.Part(name);
    return testing::DecodePng(testing::Bytes(bytes.begin(), bytes.end()));
}

// The value of the attribute in the first element that has it.
std::string Attribute(const std::string& markup, const std::string& name) {
    const size_t at = markup.find(" " + name + "=\"");
    if (at == std::string::npos) return {};
    const size_t begin = at + name.size() + 3;
    return markup.substr(begin, markup.find('"', begin) - begin);
}

std::vector<double> Numbers(const std::string& text) {
    std::vector<double> out;
    const char* p = text.c_str();
    for (char* end = nullptr;; p = end) {
        while (*p && !(std::isdigit(static_cast<unsigned char>(*p)) || *p == '-' || *p == '.')) ++p;
        if (!*p) break;
        out.push_back(std::strtod(p, &end));
    }
    return out;
}

const UInt8* Pixel(const testing::Png& png, unsigned x, unsigned y) { return &png.rgba[(size_t(y) * png.width + x) * 4]; }

// The package in both readers against pdftoppm; unzip tests the archive.
// Page 1 of the PDF drawn by Ghostscript, which shows knockout groups
// (pdftoppm draws them as plain groups).
xps::testing::Render RenderPdfWithGhostscript(const std::string& pdf, const std::string& ppm, double dpi) {
    xps::testing::Render out;
    const support::CommandResult result = support::RunCommand(
        {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=ppmraw", "-r" + std::to_string(int(dpi)),
         "-dFirstPage=1", "-dLastPage=1", "-o", ppm, pdf});
    out.log = result.output;
    if (!result.ran || result.status != 0) return out;
    // Its header carries a comment line, which the PPM reader does not take.
    std::string bytes = support::ReadFile(ppm);
    if (bytes.compare(0, 4, "P6\n#") == 0) bytes.erase(3, bytes.find('\n', 3) - 2);
    support::WriteFile(ppm, bytes);
    if (testing::ReadPpm(ppm, out)) out.dpi = dpi;
    return out;
}

enum class Reference { e_pdftoppm, e_ghostscript };

void CheckReaders(const Converted& c, const support::ScratchDir& dir, const std::string& label, double min_similarity,
                  Reference against = Reference::e_pdftoppm) {
    // Every part once in the archive.
    const std::string archive = support::ReadFile(c.package_path);
    opc::ZipPackage zip(reinterpret_cast<const unsigned char*>(archive.data()), archive.size());
    std::map<std::string, int> entries;
    for (UInt32 i = 0; i < zip.GetEntryCount(); ++i) ++entries[zip.GetEntry(i).name];
    for (const auto& [name, count] : entries) EXPECT_EQ(count, 1) << name;
    if (!support::HaveTool("unzip")) {
        ADD_FAILURE() << "SKIPPED check: unzip is not installed";
    } else {
        const support::CommandResult unzip = support::RunCommand({"unzip", "-t", c.package_path});
        EXPECT_EQ(unzip.status, 0) << unzip.output;
    }
    const char* tool = against == Reference::e_pdftoppm ? "pdftoppm" : "gs";
    if (!support::HaveTool(tool)) {
        ADD_FAILURE() << "SKIPPED check: " << tool << " is not installed";
        return;
    }
    const xps::testing::Render reference =
        against == Reference::e_pdftoppm ? testing::RenderPdfPage(dir.File("in.pdf"), dir.File("ref"), 96)
                                         : RenderPdfWithGhostscript(dir.File("in.pdf"), dir.File("ref.ppm"), 96);
    ASSERT_TRUE(reference.ran) << reference.log;
    for (xps::testing::Renderer renderer : {xps::testing::Renderer::e_xpstopng, xps::testing::Renderer::e_mutool}) {
        if (!xps::testing::HaveRenderer(renderer)) {
            ADD_FAILURE() << "SKIPPED check: " << xps::testing::RendererName(renderer) << " is not installed";
            continue;
        }
        const double similarity =
            testing::CompareWithReader(renderer, c, reference, 96, dir.Path().string(), label, nullptr, true);
        EXPECT_GE(similarity, min_similarity) << xps::testing::RendererName(renderer);
    }
}

// A blend mode that acts on part of the page: the translation stays and
// one image of the pixels where the blend acts, cropped to them with the
// 2-pixel margin, lies over it; both readers show the blend as pdftoppm does.
TEST(RasterFallbackTest, ABlendOverPartOfThePageGetsACroppedOverlay) {
    support::ScratchDir dir;
    const Converted c = Convert(PageFile(kMultiplyContent, 200, 200, "", kMultiplyResources), dir);
    EXPECT_EQ(Reports(c, kRendering), 0u);
    EXPECT_TRUE(c.errors.empty()) << c.errors.front();
    const std::vector<std::string> images = c.ImageParts();
    ASSERT_EQ(images.size(), 1u);
    const std::string& page = c.Page(1);
    EXPECT_EQ(CountOf(page, "<ImageBrush"), 1) << page;
    EXPECT_TRUE(Has(page, "ImageSource=\"/" + images[0] + "\"")) << page;
    EXPECT_TRUE(Has(c.Part("Documents/1/Pages/_rels/1.fpage.rels"), "Target=\"/" + images[0] + "\""));
    EXPECT_TRUE(Has(c.Part("Documents/1/FixedDocument_1.fdoc"), "Source=\"/Documents/1/Pages/1.fpage\""));
    // The overlay is the last element of the page, over the translation.
    EXPECT_GT(page.find("<ImageBrush"), page.rfind("</Canvas>"));

    // 60..120 points are 80..160 pixels at 96 dpi, widened by the margin
    // (and by one pixel where antialiasing touches an edge).
    const testing::Png png = ImagePart(c, images[0]);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.color_type, 6);  // RGBA
    EXPECT_NEAR(png.dpi_x, 96, 0.5);
    EXPECT_GE(png.width, 84u);
    EXPECT_LE(png.width, 86u);
    EXPECT_GE(png.height, 84u);
    EXPECT_LE(png.height, 86u);
    const UInt8* centre = Pixel(png, png.width / 2, png.height / 2);
    EXPECT_LE(centre[0] + centre[1] + centre[2], 30);
    EXPECT_EQ(centre[3], 255);
    // The margin holds the first render's colours around the overlap: red
    // above it (first rows), blue below (last rows); its rows are top down.
    const UInt8* top = Pixel(png, png.width / 2, 0);
    const UInt8* bottom = Pixel(png, png.width / 2, png.height - 1);
    EXPECT_GT(top[0], 200);
    EXPECT_LT(top[2], 60);
    EXPECT_GT(bottom[2], 200);
    EXPECT_LT(bottom[0], 60);

    // Its viewport is the overlap in page space, with the margin.
    const std::vector<double> viewport = Numbers(Attribute(page.substr(page.find("<ImageBrush")), "Viewport"));
    ASSERT_EQ(viewport.size(), 4u);
    EXPECT_NEAR(viewport[0], 58.5, 1);
    EXPECT_NEAR(viewport[1], 58.5, 1);
    EXPECT_NEAR(viewport[2], 63, 1.5);
    EXPECT_NEAR(viewport[3], 63, 1.5);

    CheckReaders(c, dir, "multiply overlay", 97);
    for (xps::testing::Renderer renderer : {xps::testing::Renderer::e_xpstopng, xps::testing::Renderer::e_mutool}) {
        if (!xps::testing::HaveRenderer(renderer)) continue;
        const xps::testing::Render r = xps::testing::RenderPage(renderer, c.package_path, 1, 96, dir.Path().string());
        ASSERT_TRUE(r.ran) << r.log;
        double rgb[3];
        // The overlap (XPS units, y down: 200 points is 266.7 units).
        r.MeanColor(90, 110, 150, 170, rgb);
        EXPECT_LT(rgb[0] + rgb[1] + rgb[2], 60) << xps::testing::RendererName(renderer);
    }
}

// A knockout group over the whole page (a form's) that changes every
// pixel: the page is replaced by
// its rendered image, "1-rendered.fpage" with the image as R1, at 96 dpi a
// letter page of 816 x 1056; the translated part stays, referred to by
// nothing, and both readers accept the package.
TEST(RasterFallbackTest, AKnockoutGroupOverThePageReplacesItByTheRenderedPage) {
    support::ScratchDir dir;
    const Converted c = Convert(PageFile("/Fm0 Do", 612, 792, "", "<< /XObject << /Fm0 20 0 R >> >>",
                                         {{20, std::string("<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] "
                                                           "/Resources ") +
                                                   kHalfResources + " " + kKnockoutGroup +
                                                   " /Length LEN >>\nstream\n" + kKnockoutContent + "\nendstream"}}),
                                dir);
    EXPECT_EQ(Reports(c, kRendering), 0u);
    EXPECT_TRUE(c.errors.empty()) << c.errors.front();
    const std::string& rendered = c.Part("Documents/1/Pages/1-rendered.fpage");
    ASSERT_FALSE(rendered.empty());
    EXPECT_TRUE(Has(rendered, "Width=\"816\" Height=\"1056\"")) << rendered;
    EXPECT_TRUE(Has(rendered, "xml:lang=\"und\"")) << rendered;
    EXPECT_EQ(CountOf(rendered, "<Path "), 1) << rendered;
    const std::vector<std::string> images = c.ImageParts();
    ASSERT_EQ(images.size(), 1u);
    const std::string& rels = c.Part("Documents/1/Pages/_rels/1-rendered.fpage.rels");
    EXPECT_TRUE(Has(rels, "Target=\"/" + images[0] + "\" Id=\"R1\"")) << rels;
    EXPECT_TRUE(Has(rels, "http://schemas.microsoft.com/xps/2005/06/required-resource")) << rels;
    const std::string& fdoc = c.Part("Documents/1/FixedDocument_1.fdoc");
    EXPECT_TRUE(Has(fdoc, "Source=\"/Documents/1/Pages/1-rendered.fpage\"")) << fdoc;
    EXPECT_FALSE(Has(fdoc, "Source=\"/Documents/1/Pages/1.fpage\"")) << fdoc;
    EXPECT_FALSE(c.Page(1).empty());

    const testing::Png png = ImagePart(c, images[0]);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.color_type, 2);  // RGB
    EXPECT_EQ(png.width, 816u);
    EXPECT_EQ(png.height, 1056u);
    // Knocked out: red at half opacity over white.
    const UInt8* p = Pixel(png, 400, 500);
    EXPECT_NEAR(p[0], 255, 3);
    EXPECT_NEAR(p[1], 128, 3);
    EXPECT_NEAR(p[2], 128, 3);

    CheckReaders(c, dir, "knockout page", 97, Reference::e_ghostscript);
}

// The renders draw annotations as the translation shows them: a square
// without the print flag is on the rendered page in screen mode only.
TEST(RasterFallbackTest, TheRendersShowAnnotationsInTheConvertersMode) {
    const std::map<unsigned, std::string> objects = {
        {20, std::string("<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources ") + kHalfResources + " " +
                 kKnockoutGroup + " /Length LEN >>\nstream\n" + kKnockoutContent + "\nendstream"},
        {21, "<< /Type /Annot /Subtype /Square /Rect [100 100 200 200] /AP << /N 22 0 R >> >>"},
        {22, "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length LEN >>\nstream\n0 1 0 rg 0 0 10 10 re "
             "f\nendstream"}};
    const std::string pdf =
        PageFile("/Fm0 Do", 612, 792, "/Annots [21 0 R]", "<< /XObject << /Fm0 20 0 R >> >>", objects);
    for (bool print : {false, true}) {
        SCOPED_TRACE(print ? "print mode" : "screen mode");
        support::ScratchDir dir;
        const std::string path = dir.Write("in.pdf", pdf);
        Converted c;
        c.package_path = dir.File("out.xps");
        {
            PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(pdf.data()), pdf.size());
            TesselinkImpl converter;
            converter.SetErrorCallback(&testing::CollectError, &c.errors);
            converter.SetPrintMode(print);
            converter.BeginPackage(*doc.GetSDFDoc(), UString(c.package_path.c_str()), nullptr);
            converter.ConvertPage(doc.GetPageIterator().Current());
            converter.Finish();
        }
        c.parts = testing::ReadPackage(support::ReadFile(c.package_path));
        ASSERT_FALSE(c.Part("Documents/1/Pages/1-rendered.fpage").empty());
        // The translation agrees.
        EXPECT_EQ(CountOf(c.Page(1), "Fill=\"#00FF00\""), print ? 0 : 1);
        const std::vector<std::string> images = c.ImageParts();
        ASSERT_EQ(images.size(), 1u);
        const testing::Png png = ImagePart(c, images[0]);
        ASSERT_TRUE(png.ok);
        // The square's middle: 150 points from the left and from the bottom.
        const UInt8* p = Pixel(png, 200, 1056 - 200);
        if (print) {
            EXPECT_GT(p[0], 200);  // the knocked-out pink
            EXPECT_GT(p[2], 100);
        } else {
            EXPECT_LT(p[0], 30);
            EXPECT_GT(p[1], 200);
            EXPECT_LT(p[2], 30);
        }
    }
}

// Pages that are never rendered or whose renders agree keep their
// translation alone; without rendering, a page with effects says so.
TEST(RasterFallbackTest, PagesWithoutEffectsOrWithoutRenderingKeepTheirTranslation) {
    struct Case {
        const char* label;
        std::string pdf;
        bool rendering;
        size_t reports;
        bool rasterizer;
    };
    const Case cases[] = {
        {"no effects", PageFile("0 0 1 rg 20 20 100 100 re f 1 0 0 rg 60 60 100 100 re f", 200, 200, "", "<< >>"),
         true, 0, false},
        // One object in a knockout group: the two renders agree.
        {"renders agree", PageFile("0 0 1 rg 20 20 100 100 re f", 200, 200, kKnockoutGroup, "<< >>"), true, 0, true},
        {"norender knockout", PageFile(kKnockoutContent, 612, 792, kKnockoutGroup, kHalfResources), false, 1, false},
        {"norender blend", PageFile(kMultiplyContent, 200, 200, "", kMultiplyResources), false, 1, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        support::ScratchDir dir;
        Options options;
        options.rendering = k.rendering;
        bool made = false;
        const Converted c = Convert(k.pdf, dir, options, &made);
        EXPECT_TRUE(c.ImageParts().empty());
        EXPECT_TRUE(c.Part("Documents/1/Pages/1-rendered.fpage").empty());
        EXPECT_FALSE(Has(c.Page(1), "ImageBrush")) << c.Page(1);
        EXPECT_TRUE(Has(c.Part("Documents/1/FixedDocument_1.fdoc"), "Source=\"/Documents/1/Pages/1.fpage\""));
        EXPECT_EQ(Reports(c, kRendering), k.reports);
        if (k.reports && !c.errors.empty()) {
            EXPECT_TRUE(Has(c.errors.front(), "Page 1: ")) << c.errors.front();
        }
        EXPECT_EQ(c.errors.size(), k.reports) << (c.errors.empty() ? "" : c.errors.back());
        EXPECT_EQ(made, k.rasterizer);
    }
}

// A page whose buffers would pass the bound is rendered at a resolution
// that fits, and says so with its page and that resolution; the overlay is
// still placed on the overlap.
TEST(RasterFallbackTest, APageOverTheMemoryBoundIsRenderedAtALowerResolution) {
    // 200 points at 96 dpi: four buffers of 267 x 267 pixels (the two
    // renders, the overlay and the rasteriser's layer), 1140624 bytes.
    support::ScratchDir dir;
    Options options;
    options.max_bytes = 100000;
    const Converted c = Convert(PageFile(kMultiplyContent, 200, 200, "", kMultiplyResources), dir, options);
    ASSERT_EQ(c.errors.size(), 1u);
    EXPECT_EQ(c.errors[0], "Page 1: rendered at 28 dpi instead of 96, within the memory allowed for rendering");
    const std::vector<std::string> images = c.ImageParts();
    ASSERT_EQ(images.size(), 1u);
    // The overlap at 28 dpi: 23.3..46.7 pixels, with the margin.
    const testing::Png png = ImagePart(c, images[0]);
    ASSERT_TRUE(png.ok);
    EXPECT_NEAR(png.width, 28, 2);
    EXPECT_NEAR(png.height, 28, 2);
    EXPECT_NEAR(png.dpi_x, 96, 0.5);  // declared at 96 whatever it was drawn at
    const std::string& page = c.Page(1);
    const std::vector<double> viewport = Numbers(Attribute(page.substr(page.find("<ImageBrush")), "Viewport"));
    ASSERT_EQ(viewport.size(), 4u);
    EXPECT_NEAR(viewport[0], 55.5, 2.5);
    EXPECT_NEAR(viewport[2], 69, 4.5);
    CheckReaders(c, dir, "multiply overlay at 28 dpi", 90);
}

// Pages of one document given as (width, height, page entries, resources,
// content), numbered from 3 on; further objects from 50 on.
struct TestPage {
    double width, height;
    std::string extra, resources, content;
};

std::string PagesFile(const std::vector<TestPage>& pages, const std::map<unsigned, std::string>& objects = {}) {
    SDF::testing::PdfFixture pdf;
    for (const auto& [n, body] : objects) pdf.Obj(n, body);
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (size_t i = 0; i < pages.size(); ++i) {
        const TestPage& p = pages[i];
        const unsigned page = unsigned(3 + 2 * i);
        kids += std::to_string(page) + " 0 R ";
        pdf.Obj(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(p.width) + " " +
                          std::to_string(p.height) + "] /Resources " + p.resources + " " + p.extra + " /Contents " +
                          std::to_string(page + 1) + " 0 R >>");
        pdf.Obj(page + 1, "<< /Length LEN >>\nstream\n" + p.content + "\nendstream");
    }
    pdf.Obj(2, "<< /Type /Pages /Count " + std::to_string(pages.size()) + " /Kids [" + kids + "] >>");
    return pdf.Build("/Root 1 0 R");
}

// What the fallback made of page n (from 1) of a package: the part the
// fixed document names, the viewport of its image and the image's pixels.
struct PageImage {
    std::string source;
    std::string viewport;
    testing::Png png;
};

PageImage ImageOfPage(const Converted& c, int n) {
    PageImage out;
    const std::string& fdoc = c.Part("Documents/1/FixedDocument_1.fdoc");
    size_t at = 0;
    for (int i = 0; i < n && at != std::string::npos; ++i) {
        at = fdoc.find("Source=\"/", at);
        if (at != std::string::npos) at += 9;
    }
    if (at == std::string::npos) return out;
    out.source = fdoc.substr(at, fdoc.find('"', at) - at);
    const std::string& page = c.Part(out.source);
    const size_t brush = page.find("<ImageBrush");
    if (brush == std::string::npos) return out;
    out.viewport = Attribute(page.substr(brush), "Viewport");
    const std::string image = Attribute(page.substr(brush), "ImageSource");
    if (!image.empty()) out.png = ImagePart(c, image.substr(1));
    return out;
}

// The renders of a page do not depend on the pages before it: pages of
// other sizes, with overlays over the same pixels in other colours, renders
// that agree and a page replaced by its render, converted in one document,
// each give what they give converted alone.
TEST(RasterFallbackTest, EachPageRendersAsItDoesAlone) {
    const std::string multiply = "<< /ExtGState << /Mul << /BM /Multiply >> >> >>";
    const std::string difference = "<< /ExtGState << /Dif << /BM /Difference >> >> >>";
    const std::vector<TestPage> pages = {
        {200, 200, "", multiply, kMultiplyContent},
        // Larger, the blend over the same device pixels in other colours.
        {300, 250, "", difference, "0 1 0 rg 0 0 300 250 re f /Dif gs 1 1 0 rg 40 90 130 130 re f"},
        // The renders agree.
        {150, 150, kKnockoutGroup, "<< >>", "0 0 1 rg 20 20 100 100 re f"},
        {200, 200, "", multiply, "1 0 1 rg 10 50 150 120 re f /Mul gs 0 1 1 rg 30 30 60 150 re f"},
        // Replaced by its render.
        {612, 792, "", "<< /XObject << /Fm0 50 0 R >> >>", "/Fm0 Do"},
        {200, 200, "", multiply, kMultiplyContent},
        // An overlay as wide as the page, a few rows high.
        {200, 100, "", multiply, "0 0 1 rg 0 0 200 100 re f /Mul gs 1 0 0 rg 0 49.5 200 0.75 re f"},
    };
    const std::map<unsigned, std::string> form = {
        {50, std::string("<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources ") + kHalfResources + " " +
                 kKnockoutGroup + " /Length LEN >>\nstream\n" + kKnockoutContent + "\nendstream"}};
    support::ScratchDir dir;
    const Converted all = Convert(PagesFile(pages, form), dir);
    EXPECT_TRUE(all.errors.empty()) << all.errors.front();
    int overlays = 0, replaced = 0, plain = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        support::ScratchDir alone_dir;
        const Converted alone = Convert(PagesFile({pages[i]}, form), alone_dir);
        const PageImage a = ImageOfPage(all, int(i + 1)), b = ImageOfPage(alone, 1);
        const bool is_replaced = Has(b.source, "-rendered.fpage");
        EXPECT_EQ(Has(a.source, "-rendered.fpage"), is_replaced) << a.source;
        EXPECT_EQ(a.viewport, b.viewport);
        EXPECT_EQ(a.png.ok, b.png.ok);
        EXPECT_EQ(a.png.width, b.png.width);
        EXPECT_EQ(a.png.height, b.png.height);
        EXPECT_EQ(a.png.color_type, b.png.color_type);
        EXPECT_TRUE(a.png.rgba == b.png.rgba);
        (is_replaced ? replaced : b.png.ok ? overlays : plain) += 1;
    }
    // The overlay as wide as the render (200 points at 96 dpi): black where
    // the red multiplies the blue, the blue of the first render in the
    // margins above and below.
    const PageImage strip = ImageOfPage(all, 7);
    ASSERT_TRUE(strip.png.ok);
    EXPECT_EQ(strip.png.width, 267u);
    EXPECT_GE(strip.png.height, 5u);
    EXPECT_LE(strip.png.height, 6u);
    for (unsigned x : {0u, 133u, 266u}) {
        const UInt8* top = Pixel(strip.png, x, 0);
        const UInt8* middle = Pixel(strip.png, x, strip.png.height / 2);
        const UInt8* bottom = Pixel(strip.png, x, strip.png.height - 1);
        EXPECT_GT(top[2], 200) << x;
        EXPECT_LT(middle[0] + middle[1] + middle[2], 60) << x;
        EXPECT_GT(bottom[2], 200) << x;
        EXPECT_EQ(top[3] & middle[3] & bottom[3], 255);
    }
    // The cases above are what they say.
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(plain, 1);
    EXPECT_EQ(overlays, 5);
}

// The buffers of a page's renders stay for the next page only while they
// are small: a page whose three buffers pass the limit lets them go, and
// the page after it renders as before.
TEST(RasterFallbackTest, LargeRenderBuffersAreNotKept) {
    const std::string multiply = "<< /ExtGState << /Mul << /BM /Multiply >> >> >>";
    // 2000 points at 96 dpi: three buffers of 2667 x 2667 pixels, 85 MB.
    const std::vector<TestPage> pages = {{200, 200, "", multiply, kMultiplyContent},
                                         {2000, 2000, "", multiply, kMultiplyContent},
                                         {200, 200, "", multiply, kMultiplyContent}};
    ASSERT_GT(3 * 4 * UInt64(2667) * 2667, RasterFallbackTestAccess::kKeepBytes);
    const std::string bytes = PagesFile(pages);
    support::ScratchDir dir;
    Converted c;
    c.package_path = dir.File("out.xps");
    UInt64 kept[3] = {};
    {
        PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
        TesselinkImpl converter;
        converter.SetErrorCallback(&testing::CollectError, &c.errors);
        converter.BeginPackage(*doc.GetSDFDoc(), UString(c.package_path.c_str()), nullptr);
        int n = 0;
        for (PDF::PageIterator it = doc.GetPageIterator(); it != doc.GetPageEnd(); it.Next(), ++n) {
            converter.ConvertPage(it.Current());
            kept[n] = RasterFallbackTestAccess::KeptBytes(converter);
        }
        converter.Finish();
    }
    EXPECT_TRUE(c.errors.empty()) << c.errors.front();
    // Two renders and an overlay of 267 x 267 pixels.
    EXPECT_GE(kept[0], 3 * 4 * UInt64(267) * 267);
    EXPECT_LE(kept[0], RasterFallbackTestAccess::kKeepBytes);
    EXPECT_EQ(kept[1], 0u);
    EXPECT_EQ(kept[2], kept[0]);
    c.parts = testing::ReadPackage(support::ReadFile(c.package_path));
    const PageImage first = ImageOfPage(c, 1), last = ImageOfPage(c, 3);
    ASSERT_TRUE(first.png.ok);
    EXPECT_EQ(first.viewport, last.viewport);
    EXPECT_TRUE(first.png.rgba == last.png.rgba);
}

void FailWithException() { throw Common::Exception("render fault", 0, "RasterFallbackTest", "test", "injected", 0); }

int g_faults_left = 0;
void FailOnce() {
    if (g_faults_left > 0) {
        --g_faults_left;
        FailWithException();
    }
}

// A render that fails leaves the page as translated, reported for the page
// (not as a corrupt page); the next page is rendered.
TEST(RasterFallbackTest, AFailingRenderKeepsTheTranslatedPageAndTheNextPageConverts) {
    support::ScratchDir plain_dir;
    Options norender;
    norender.rendering = false;
    const std::string pdf =
        PageFile(kMultiplyContent, 200, 200, "", kMultiplyResources, {}, kMultiplyContent);
    const Converted plain = Convert(pdf, plain_dir, norender);

    support::ScratchDir dir;
    Options options;
    options.fault = &FailOnce;
    g_faults_left = 1;
    const Converted c = Convert(pdf, dir, options);
    ASSERT_EQ(c.errors.size(), 1u);
    EXPECT_EQ(c.errors[0].rfind("Page 1: ", 0), 0u) << c.errors[0];
    EXPECT_TRUE(Has(c.errors[0], "injected")) << c.errors[0];
    EXPECT_FALSE(Has(c.errors[0], "Corrupt Page")) << c.errors[0];
    // Page 1 as without rendering; page 2 with its overlay.
    EXPECT_EQ(c.Page(1), plain.Page(1));
    EXPECT_TRUE(c.Part("Documents/1/Pages/_rels/1.fpage.rels").empty());
    EXPECT_TRUE(Has(c.Page(2), "ImageBrush")) << c.Page(2);
    EXPECT_EQ(c.ImageParts().size(), 1u);
    CheckReaders(c, dir, "failed render, page 1", 60);
}

// Overprint simulation of a PDF/X document renders with the converter's
// page group on a page that has none; the document is left as it was.
TEST(RasterFallbackTest, TheOverprintPageGroupDoesNotStayInTheDocument) {
    const std::string bytes =
        PageFile("0 0 1 0 k 20 20 100 100 re f /OP gs 1 0 0 0 k 60 60 100 100 re f", 200, 200, "",
                 "<< /ExtGState << /OP << /OP true /op true /OPM 1 >> >> >>", {}, "",
                 "<< /GTS_PDFXConformance (PDF/X-1a:2001) >>");
    support::ScratchDir dir;
    const std::string pdf = dir.Write("in.pdf", bytes);
    PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    std::vector<std::string> errors;
    {
        TesselinkImpl converter;
        converter.SetErrorCallback(&testing::CollectError, &errors);
        converter.BeginPackage(*doc.GetSDFDoc(), UString(dir.File("out.xps").c_str()), nullptr);
        const PDF::Page page = doc.GetPageIterator().Current();
        const bool dirty = page.GetSDFObj()->IsDirty();
        converter.ConvertPage(page);
        EXPECT_EQ(page.GetSDFObj()->FindObj(SDF::Name("Group")), nullptr);
        EXPECT_EQ(page.GetSDFObj()->IsDirty(), dirty);
        converter.Finish();
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_FALSE(doc.GetSDFDoc()->IsModified());
}

// The page renders read the display list: the first render records it and
// the second replays it. Reading a page from its list draws the same pixels
// as reading its content, on corpus pages with transparency.
TEST(RasterFallbackTest, RendersFromTheDisplayListMatchRendersFromContent) {
    const std::string corpus = test::CorpusDir().string();
    if (corpus.empty()) KZR_SKIP_MISSING(test::kCorpusWhat);
    for (const char* name : {"pdfjs/blendmode.pdf", "pdfjs/transparency_group.pdf", "pdfjs/knockout_groups_test.pdf",
                             "pdfjs/nonisolated_blend_smask.pdf", "pdfjs/annotation-highlight.pdf"}) {
        SCOPED_TRACE(name);
        PDF::PDFDoc doc(UString((corpus + "/" + name).c_str()));
        const PDF::Page page = doc.GetPageIterator().Current();
        PDF::Rect box = page.GetCropBox();
        box.Normalize();
        const Int32 w = Int32(box.Width() * 96 / 72 + 1), h = Int32(box.Height() * 96 / 72 + 1);
        const double s = 96 / 72.0;
        const Common::Matrix2D device(s, 0, 0, -s, -box.x1 * s, box.y2 * s);
        std::vector<UInt8> pixels[3];
        PDF::PDFRasterizer content(true, PDF::PDFRasterizer::e_builtin);
        PDF::PDFRasterizer lists(true, PDF::PDFRasterizer::e_builtin);
        lists.SetDispListCaching(true);
        for (int i = 0; i < 3; ++i) {
            pixels[i].assign(size_t(w) * h * 4, 255);
            PDF::PDFRasterizer& r = i == 0 ? content : lists;
            ASSERT_TRUE(r.Rasterize(page, pixels[i].data(), w, h, w * 4, 4, false, device, nullptr, nullptr, nullptr,
                                    nullptr));
        }
        // What the comparison needs: the two renders from the list agree.
        EXPECT_TRUE(pixels[1] == pixels[2]);
        // Lists keep their operands as floats: a pixel may differ from the
        // content's render by one level, no more.
        size_t differing = 0;
        int most = 0;
        for (size_t i = 0; i < pixels[0].size(); ++i) {
            const int d = std::abs(int(pixels[0][i]) - int(pixels[1][i]));
            differing += d != 0;
            most = std::max(most, d);
        }
        std::printf("%-36s %zu of %zu bytes differ from the content's render, by %d at most\n", name, differing,
                    pixels[0].size(), most);
        EXPECT_LE(most, 1);
    }
}

// The comparison of the renders against the square-by-square reference:
// sizes around the 8-pixel runs it passes at once and the margin band,
// differences at the edges and corners, in the colour or only in alpha,
// none, all, and overlays kept from a larger page.
namespace compare_cases {

struct Renders {
    UInt32 w = 0, h = 0;
    std::vector<UInt8> first, second;
};

// A first render of varied pixels and a second equal to it.
Renders MakeRenders(UInt32 w, UInt32 h, UInt32 seed) {
    Renders r;
    r.w = w;
    r.h = h;
    r.first.resize(size_t(w) * h * 4);
    UInt32 state = seed * 2654435761u + 1;
    for (UInt8& b : r.first) {
        state = state * 1103515245u + 12345u;
        b = static_cast<UInt8>(state >> 16);
    }
    r.second = r.first;
    return r;
}

// Changes byte `channel` of pixel (x, y) of the second render.
void Change(Renders& r, Int64 x, Int64 y, int channel = 1) {
    if (x < 0 || y < 0 || x >= Int64(r.w) || y >= Int64(r.h)) return;
    UInt8& b = r.second[(size_t(y) * r.w + size_t(x)) * 4 + channel];
    b = static_cast<UInt8>(b ^ 0x5A);
}

struct Case {
    const char* label;
    UInt32 w, h;
    void (*differ)(Renders&);
};

void None(Renders&) {}
void OnlyAlpha(Renders& r) {
    for (UInt32 y = 0; y < r.h; ++y)
        for (UInt32 x = 0; x < r.w; x += 2) Change(r, x, y, 3);
}
void Corners(Renders& r) {
    Change(r, 0, 0, 0);
    Change(r, r.w - 1, 0, 2);
    Change(r, 0, r.h - 1, 1);
    Change(r, Int64(r.w) - 1, Int64(r.h) - 1, 0);
}
void Middle(Renders& r) { Change(r, r.w / 2, r.h / 2); }
void Everything(Renders& r) {
    for (UInt32 y = 0; y < r.h; ++y)
        for (UInt32 x = 0; x < r.w; ++x) Change(r, x, y, int((x + y) % 3));
}
void OneRow(Renders& r) {
    for (UInt32 x = 0; x < r.w; ++x) Change(r, x, r.h / 3);
}
void OneColumn(Renders& r) {
    for (UInt32 y = 0; y < r.h; ++y) Change(r, r.w - 1, y, 2);
}
// At the ends of the 8-pixel runs and one past them.
void RunEnds(Renders& r) {
    for (UInt32 y = 0; y < r.h; y += 3) {
        Change(r, 7, y);
        Change(r, 8, y + 1);
        Change(r, 15, y + 2, 0);
        Change(r, 16, y);
    }
}
// Differences 5 and 6 pixels apart: squares that touch and that do not.
void Gaps(Renders& r) {
    for (UInt32 x = 1; x < r.w; x += 5) Change(r, x, 1);
    for (UInt32 x = 2; x < r.w; x += 6) Change(r, x, Int64(r.h) - 2);
    for (UInt32 y = 0; y < r.h; y += 6) Change(r, r.w / 2, y);
}
void Scattered(Renders& r) {
    UInt32 state = r.w * 31 + r.h;
    for (UInt32 y = 0; y < r.h; ++y)
        for (UInt32 x = 0; x < r.w; ++x) {
            state = state * 1103515245u + 12345u;
            if ((state >> 16) % 23 == 0) Change(r, x, y, int((state >> 8) % 4));
        }
}

TEST(FallbackCompareTest, CompareRendersMatchesTheSquareByReference) {
    const std::pair<UInt32, UInt32> sizes[] = {{1, 1}, {1, 9}, {9, 1},  {2, 3},   {4, 4},   {5, 6},  {7, 2},
                                               {8, 8}, {9, 5}, {15, 4}, {16, 17}, {17, 16}, {33, 7}, {64, 40}};
    const Case kinds[] = {{"none", 0, 0, None},         {"only alpha", 0, 0, OnlyAlpha}, {"corners", 0, 0, Corners},
                          {"middle", 0, 0, Middle},     {"everything", 0, 0, Everything}, {"one row", 0, 0, OneRow},
                          {"one column", 0, 0, OneColumn}, {"run ends", 0, 0, RunEnds},  {"gaps", 0, 0, Gaps},
                          {"scattered", 0, 0, Scattered}};
    int with_copies = 0, partial = 0;
    for (const auto& [w, h] : sizes) {
        for (const Case& kind : kinds) {
            SCOPED_TRACE(std::string(kind.label) + " " + std::to_string(w) + "x" + std::to_string(h));
            Renders r = MakeRenders(w, h, w * 100 + h);
            kind.differ(r);
            // A fresh overlay, and one kept zero from a larger page.
            for (size_t kept : {size_t(0), size_t(w + 3) * (h + 5) * 4}) {
                RenderBuffer expected(kept, 0), got(kept, 0);
                const OverlayBox e = CompareRendersBySquares(r.first.data(), r.second.data(), w, h, expected);
                const OverlayBox g = CompareRenders(r.first.data(), r.second.data(), w, h, got);
                EXPECT_EQ(g.copied, e.copied);
                if (e.copied) {
                    EXPECT_EQ(g.min_x, e.min_x);
                    EXPECT_EQ(g.min_y, e.min_y);
                    EXPECT_EQ(g.max_x, e.max_x);
                    EXPECT_EQ(g.max_y, e.max_y);
                    ASSERT_GE(got.size(), size_t(w) * h * 4);
                    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + size_t(w) * h * 4, got.begin()));
                    with_copies += kept == 0;
                    partial += kept == 0 && e.copied < UInt64(w) * h;
                } else {
                    EXPECT_EQ(got.size(), kept);  // nothing made
                }
                ClearOverlayBox(got, g, w);
                EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](UInt8 b) { return b == 0; }));
            }
        }
    }
    // Most cases copy something, and many only part of the render.
    EXPECT_GT(with_copies, 90);
    EXPECT_GT(partial, 50);
}

// No pixel, or no row: nothing is compared and nothing made.
TEST(FallbackCompareTest, EmptyRendersCopyNothing) {
    for (const auto& [w, h] : {std::pair<UInt32, UInt32>{0, 5}, {5, 0}, {0, 0}}) {
        std::vector<UInt8> none;
        RenderBuffer overlay;
        const OverlayBox box = CompareRenders(none.data(), none.data(), w, h, overlay);
        EXPECT_EQ(box.copied, 0u);
        EXPECT_TRUE(overlay.empty());
    }
}

}  // namespace compare_cases

// A render buffer holds what it was given at every size, refilled larger
// and smaller as pages follow one another; one of a huge page or more
// starts on a huge-page boundary (what the system needs to back it so).
TEST(RenderBufferTest, HoldsItsBytesAtEverySizeAndAlignsLargeOnes) {
    const std::size_t huge = Common::kHugePageBytes;
    const std::size_t sizes[] = {0, 1, 4095, huge - 1, huge, 782 * 1012 * 4, 2 * huge + 1, 7, 3 * huge};
    RenderBuffer buffer;
    UInt8 fill = 0;
    for (std::size_t n : sizes) {
        SCOPED_TRACE(n);
        fill = static_cast<UInt8>(fill + 37);
        if (buffer.size() < n) RenderBuffer().swap(buffer);
        buffer.assign(n, fill);
        ASSERT_EQ(buffer.size(), n);
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [fill](UInt8 b) { return b == fill; }));
        if (n >= huge) EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % huge, 0u);
        if (n) buffer[n - 1] = static_cast<UInt8>(fill + 1);  // the last byte is the buffer's
    }
}

}  // namespace
}  // namespace kzr::tesselink
