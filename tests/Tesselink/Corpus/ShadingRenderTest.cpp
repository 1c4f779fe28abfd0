// Corpus pages painted with shadings (the sh operator and shading
// patterns), converted with rendering (shadings no gradient shows become
// images) and without it (they are tessellated), and rendered by two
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
#include "Support/Missing.h"

namespace kzr::tesselink::testing {
namespace {

using xps::testing::Render;
using xps::testing::Renderer;

constexpr double kDpi = 48;

// Below this the page shows its shadings only in part.
constexpr double kMinSimilarity = 80;

bool Has(const test::ManifestRow& row, const char* tag) { return row.tags.find(tag) != std::string::npos; }

// Pages that paint shadings with sh, or shading patterns of the kinds that
// become images, and nothing the converter leaves to other parts of it
// (tiling patterns, blend modes, soft masks).
bool ShadingsOnly(const test::ManifestRow& row) {
    if (!row.password.empty() || !Has(row, "shading:")) return false;
    for (const char* other : {"pattern:tiling", "blend:", "transparency:", "annot:", "enc:", "damaged"})
        if (Has(row, other)) return false;
    if (!Has(row, "pattern:")) return true;
    for (const char* imaged : {"shading:1", "shading:3", "shading:4", "shading:5", "shading:6", "shading:7"})
        if (Has(row, imaged)) return true;
    return false;
}

TEST(ShadingRender, ShadingPagesLookLikeThePdf) {
    const auto dir = test::CorpusDir();
    if (dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    for (const char* tool : {"pdftoppm", "xpstopng", "mutool"})
        if (!support::HaveTool(tool)) FAIL() << tool << " is missing";
    int pages = 0;
    for (const test::ManifestRow& row : test::ReadManifest(dir)) {
        if (!ShadingsOnly(row)) continue;
        SCOPED_TRACE(row.file);
        const std::string pdf = (dir / row.file).string();
        for (const bool rendering : {true, false}) {
            SCOPED_TRACE(rendering ? "rendered" : "tessellated");
            support::ScratchDir scratch("kzr-shading-render");
            const std::string label = row.file + (rendering ? "" : " (no rendering)");
            const Converted converted = ConvertFile(pdf, scratch, label, ConvertModes{rendering, false});
            ASSERT_FALSE(converted.Page(1).empty());
            const Render reference = RenderPdfPage(pdf, scratch.File("ref"), kDpi);
            ASSERT_TRUE(reference.ran) << reference.log;
            double best = 0;
            for (Renderer renderer : {Renderer::e_xpstopng, Renderer::e_mutool})
                best = std::max(best, CompareWithReader(renderer, converted, reference, kDpi,
                                                        scratch.Path().string(), label, nullptr, true));
            EXPECT_GE(best, kMinSimilarity);
        }
        ++pages;
    }
    EXPECT_GT(pages, 0) << "no shading page in the corpus";
}

}  // namespace
}  // namespace kzr::tesselink::testing
