// Corpus pages painted with the sh operator, converted and rendered by two
// independent XPS readers (xpstopng, mutool draw), each render compared
// with the PDF's own render by pdftoppm.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "CorpusManifest.h"
#include "Support/Command.h"
#include "Tesselink/ConvertHarness.h"
#include "Tesselink/PdfRender.h"
#include "XPS/XpsRenderCheck.h"

namespace kzr::tesselink::testing {
namespace {

using xps::testing::Render;
using xps::testing::Renderer;

constexpr double kDpi = 48;

// Below this the page shows its shadings only in part.
constexpr double kMinSimilarity = 80;

// Pages that paint shadings with sh and nothing the converter leaves to
// other parts of it (patterns, blend modes, soft masks).
bool ShadingsOnly(const test::ManifestRow& row) {
    if (!row.password.empty() || row.tags.find("shading:") == std::string::npos) return false;
    for (const char* other : {"pattern:", "blend:", "transparency:", "annot:", "enc:", "damaged"})
        if (row.tags.find(other) != std::string::npos) return false;
    return true;
}

TEST(ShadingRender, ShadingPagesLookLikeThePdf) {
    const auto dir = test::CorpusDir();
    if (dir.empty()) GTEST_SKIP() << "SKIPPED: no corpus (KZR_CORPUS_DIR)";
    for (const char* tool : {"pdftoppm", "xpstopng", "mutool"})
        if (!support::HaveTool(tool)) FAIL() << tool << " is missing";
    int pages = 0;
    for (const test::ManifestRow& row : test::ReadManifest(dir)) {
        if (!ShadingsOnly(row)) continue;
        SCOPED_TRACE(row.file);
        support::ScratchDir scratch("kzr-shading-render");
        const std::string pdf = (dir / row.file).string();
        Converted converted;
        {
            PDF::PDFDoc doc(UString(pdf.c_str()));
            converted = ConvertDocument(doc, scratch);
        }
        ASSERT_FALSE(converted.Page(1).empty());
        for (const std::string& error : converted.errors) std::printf("%s: %s\n", row.file.c_str(), error.c_str());
        const Render reference = RenderPdfPage(pdf, scratch.File("ref"), kDpi);
        ASSERT_TRUE(reference.ran) << reference.log;
        double best = 0;
        for (Renderer renderer : {Renderer::e_xpstopng, Renderer::e_mutool}) {
            SCOPED_TRACE(xps::testing::RendererName(renderer));
            const Render render =
                xps::testing::RenderPage(renderer, converted.package_path, 1, kDpi, scratch.Path().string());
            ASSERT_TRUE(render.ran) << render.log;
            EXPECT_TRUE(xps::testing::CleanLog(render.log)) << render.log;
            EXPECT_LE(std::abs(render.width - reference.width), 1);
            EXPECT_LE(std::abs(render.height - reference.height), 1);
            const double similarity = Similarity(render, reference);
            std::printf("%-40s %-11s %6.1f\n", row.file.c_str(), xps::testing::RendererName(renderer), similarity);
            best = std::max(best, similarity);
        }
        EXPECT_GE(best, kMinSimilarity);
        ++pages;
    }
    EXPECT_GT(pages, 0) << "no shading page in the corpus";
}

}  // namespace
}  // namespace kzr::tesselink::testing
