// Corpus pages with tiling patterns, converted and rendered by xpstopng and
// mutool draw; mutool's render is compared cell by cell with pdftoppm's.
// xpstopng draws no visual brush whose visual is a keyed resource (every
// coloured pattern), so it is only required to read the page cleanly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "CorpusManifest.h"
#include "Support/Command.h"
#include "Tesselink/ConvertHarness.h"
#include "Tesselink/PdfRender.h"
#include "XPS/XpsRenderCheck.h"
#include "Support/Missing.h"

namespace kzr::tesselink::testing {
namespace {

using Render = xps::testing::Render;
using Renderer = xps::testing::Renderer;

constexpr int kGrid = 8;
// Mean colours further apart than this make a cell differ.
constexpr double kCellTolerance = 45;
// Share of cells that must agree with the PDF's render.
constexpr double kMinAgreeing = 0.8;

// A page whose shortfall lies outside the pattern translation (its second
// line is text filled with a shading pattern); rendered, its score printed.
const char* const kShadingText = "pdfjs/pattern_text_embedded_font.pdf";

TEST(PatternRender, TilingPatternPagesLookLikeThePdf) {
    const auto dir = test::CorpusDir();
    if (dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    for (const char* tool : {"pdftoppm", "xpstopng", "mutool"})
        if (!support::HaveTool(tool)) FAIL() << tool << " is missing";
    int pages = 0;
    for (const test::ManifestRow& row : test::ReadManifest(dir)) {
        if (!row.password.empty() || row.tags.find("pattern:tiling") == std::string::npos) continue;
        SCOPED_TRACE(row.file);
        support::ScratchDir scratch("kzr-pattern-render");
        const std::string pdf = (dir / row.file).string();
        const Converted converted = ConvertFile(pdf, scratch, row.file);
        ASSERT_FALSE(converted.Page(1).empty());
        if (!converted.Page(10).empty()) {
            // The render helper finds xpstopng's file only for fewer than
            // ten pages (the tool widens the page number in the name).
            std::printf("%s: not rendered, ten pages or more\n", row.file.c_str());
            continue;
        }
        const Render reference = RenderPdfPage(pdf, scratch.File("reference"), 96);
        ASSERT_TRUE(reference.ran) << reference.log;
        const bool known = row.file == kShadingText;
        for (Renderer renderer : {Renderer::e_xpstopng, Renderer::e_mutool}) {
            SCOPED_TRACE(xps::testing::RendererName(renderer));
            const Render render = xps::testing::RenderPage(renderer, converted.package_path, 1, 96,
                                                           scratch.Path().string());
            ASSERT_TRUE(render.ran) << render.log;
            EXPECT_TRUE(xps::testing::CleanLog(render.log)) << render.log;
            const double agreeing = AgreeingCells(render, reference, kGrid, kCellTolerance);
            std::printf("%-48s %-9s %5.2f%s\n", row.file.c_str(), xps::testing::RendererName(renderer), agreeing,
                        known ? "  known: shading pattern text" : "");
            if (renderer == Renderer::e_mutool && !known) {
                EXPECT_GE(agreeing, kMinAgreeing);
            }
        }
        ++pages;
    }
    EXPECT_GT(pages, 0) << "no tiling-pattern page in the corpus";
}

}  // namespace
}  // namespace kzr::tesselink::testing
