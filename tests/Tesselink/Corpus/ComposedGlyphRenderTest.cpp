// pdfjs/endchar.pdf: a Type 1C font whose accented letters are charstrings
// that end in endchar with four more operands (accent offset, base and
// accent codes of the standard encoding), shown on a page whose crop box
// holds only the "É" of the line. The converted package rendered by
// xpstopng and mutool draw, and the rasteriser's render of the page, are
// compared with pdftoppm's render of the crop box (pdftoppm draws the media
// box by default, where the whole line is seen).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "CorpusManifest.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "PDF/Render/PDFDraw.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Tesselink/ConvertHarness.h"
#include "Tesselink/PdfRender.h"
#include "Tesselink/TextTestUtil.h"
#include "XPS/XpsRenderCheck.h"

namespace kzr::tesselink::testing {
namespace {

using xps::testing::Render;
using xps::testing::Renderer;

// The page is 14.6 x 34 units: at this resolution the letter is some
// 50 x 120 pixels, its accent some 11 % of its ink.
constexpr double kComposedGlyphDpi = 288;
// The readers draw the glyph edges where pdftoppm does; the rasteriser
// places the page a fraction of a pixel apart (its width is 58 pixels to
// pdftoppm's 59), which costs one row of edge pixels.
constexpr double kComposedGlyphReaderSimilarity = 95;
constexpr double kComposedGlyphRasterSimilarity = 85;

// The letter in page units of 1/96 inch, y down, as pdftoppm draws it: the
// acute from 2.3 to 10.3, the E from 12.3 to 41.7, nothing between them;
// an accent drawn without its offset, or a glyph without its base or its
// accent, leaves one band empty or fills the gap.
void ExpectComposedLetter(const Render& render, const char* who) {
    EXPECT_TRUE(render.HasInk(0, 3, 19.4, 9.5)) << who << ": no accent";
    EXPECT_FALSE(render.HasInk(0, 10.7, 19.4, 11.9)) << who << ": ink between accent and letter";
    EXPECT_TRUE(render.HasInk(0, 14, 19.4, 40)) << who << ": no base letter";
}

Render RasteriseComposedGlyphPage(const std::string& pdf, double dpi) {
    Render out;
    PDF::PDFDoc doc(UString(pdf.c_str()));
    PDF::Page page(doc.GetPageIterator(1).Current().GetSDFObj());
    PDF::PDFDraw draw(false, dpi);
    draw.SetBackgroundColor(255, 255, 255, 255);
    if (!draw.DrawPage(page, PDF::PDFDraw::e_rgb, false, false, false)) return out;
    out.width = draw.GetWidth();
    out.height = draw.GetHeight();
    out.rgb.resize(size_t(out.width) * out.height * 3);
    for (int y = 0; y < out.height; ++y)
        std::copy_n(draw.GetBuffer() + UInt64(y) * draw.GetStride(), size_t(out.width) * 3,
                    out.rgb.begin() + size_t(y) * out.width * 3);
    out.dpi = dpi;
    out.ran = true;
    return out;
}

TEST(ComposedGlyphRender, AccentedLetterOfEndcharCompositionOnACroppedPage) {
    const auto dir = test::CorpusDir();
    if (dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    for (const char* tool : {"pdftoppm", "xpstopng", "mutool"}) KZR_REQUIRE_TOOL(tool);
    const std::string file = "pdfjs/endchar.pdf";
    const std::string pdf = (dir / file).string();
    const TextEnvironment environment;
    support::ScratchDir scratch("kzr-composed-glyph");
    const Render reference = RenderPdfPage(pdf, scratch.Path().string() + "/ref", kComposedGlyphDpi, true);
    ASSERT_TRUE(reference.ran) << reference.log;

    ExpectComposedLetter(reference, "pdftoppm");

    const Converted converted = ConvertFile(pdf, scratch, file);
    ASSERT_FALSE(converted.Page(1).empty());
    EXPECT_TRUE(converted.errors.empty());
    for (Renderer renderer : {Renderer::e_xpstopng, Renderer::e_mutool}) {
        const char* const who = xps::testing::RendererName(renderer);
        const Render render =
            xps::testing::RenderPage(renderer, converted.package_path, 1, kComposedGlyphDpi, scratch.Path().string());
        ASSERT_TRUE(render.ran) << who << ": " << render.log;
        EXPECT_TRUE(xps::testing::CleanLog(render.log)) << who << ": " << render.log;
        // The page is 19.43 units of 1/96 inch wide: the readers round
        // 58.3 pixels either way.
        EXPECT_LE(std::abs(render.width - reference.width), 2) << who;
        EXPECT_LE(std::abs(render.height - reference.height), 1) << who;
        const double similarity = Similarity(render, reference);
        std::printf("%-40s %-11s %6.1f\n", file.c_str(), who, similarity);
        EXPECT_GE(similarity, kComposedGlyphReaderSimilarity) << who;
        ExpectComposedLetter(render, who);
    }

    const Render ours = RasteriseComposedGlyphPage(pdf, kComposedGlyphDpi);
    ASSERT_TRUE(ours.ran);
    EXPECT_LE(std::abs(ours.width - reference.width), 1);
    EXPECT_LE(std::abs(ours.height - reference.height), 1);
    const double similarity = Similarity(ours, reference);
    std::printf("%-40s %-11s %6.1f\n", file.c_str(), "rasteriser", similarity);
    EXPECT_GE(similarity, kComposedGlyphRasterSimilarity);
    ExpectComposedLetter(ours, "rasteriser");
}

}  // namespace
}  // namespace kzr::tesselink::testing
