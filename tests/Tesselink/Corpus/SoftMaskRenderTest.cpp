// Corpus pages whose content draws under soft masks, converted and rendered
// by both XPS readers without complaint; mutool draw's render of the
// package compared, area by area, with the PDF's render by pdftoppm (or by
// mutool where pdftoppm departs from the PDF rules). xpstopng does not
// resolve keyed visuals and so leaves masked content out; its render is
// only checked to run cleanly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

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
// A grid of cells over the page; a cell matches when its mean colour is
// within kCellDistance (sum over the channels) of the reference's.
constexpr int kGrid = 12;
constexpr double kCellDistance = 45;

struct MaskPage {
    const char* file;
    const char* reference_tool;  // "pdftoppm" or "mutool"
    double min_matching;         // percent of the cells
    const char* note;
};

const MaskPage kPages[] = {
    {"qpdf/nested-images.pdf", "pdftoppm", 95, "alpha mask over an image"},
    // pdftoppm applies /BC to an alpha mask; the PDF rules consult it for
    // luminosity masks only, as mutool does.
    {"pdfjs/smask_alpha_bc.pdf", "mutool", 95, "alpha mask with a backdrop"},
    // The multiply blend stays untranslated, so some cells differ.
    {"pdfjs/nonisolated_blend_smask.pdf", "pdftoppm", 70, "masks with a blend mode"},
};

// Page 1 of the PDF as the tool renders it.
Render RenderPdf(const std::string& tool, const std::string& pdf, const std::string& folder) {
    if (tool != "mutool") return RenderPdfPage(pdf, folder + "/ref", kDpi);
    Render out;
    const std::string ppm = folder + "/ref.ppm";
    const support::CommandResult result =
        support::RunCommand({"mutool", "draw", "-q", "-r", std::to_string(int(kDpi)), "-o", ppm, pdf, "1"});
    out.log = result.output;
    if (result.ran && result.status == 0 && ReadPpm(ppm, out)) out.dpi = kDpi;
    return out;
}

TEST(SoftMaskRender, MaskedCorpusPagesLookLikeThePdf) {
    const auto dir = test::CorpusDir();
    if (dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    for (const char* tool : {"pdftoppm", "xpstopng", "mutool"})
        if (!support::HaveTool(tool)) FAIL() << tool << " is missing";
    for (const MaskPage& page : kPages) {
        SCOPED_TRACE(page.file);
        support::ScratchDir scratch("kzr-softmask-render");
        const std::string pdf = (dir / page.file).string();
        const Converted converted = ConvertFile(pdf, scratch, page.file);
        ASSERT_FALSE(converted.Page(1).empty());
        EXPECT_NE(converted.Page(1).find(".OpacityMask>"), std::string::npos) << "no mask translated";
        const Render reference = RenderPdf(page.reference_tool, pdf, scratch.Path().string());
        ASSERT_TRUE(reference.ran) << reference.log;
        for (Renderer renderer : {Renderer::e_xpstopng, Renderer::e_mutool}) {
            SCOPED_TRACE(xps::testing::RendererName(renderer));
            const Render render =
                xps::testing::RenderPage(renderer, converted.package_path, 1, kDpi, scratch.Path().string());
            ASSERT_TRUE(render.ran) << render.log;
            EXPECT_TRUE(xps::testing::CleanLog(render.log)) << render.log;
            EXPECT_LE(std::abs(render.width - reference.width), 1);
            EXPECT_LE(std::abs(render.height - reference.height), 1);
            const double matching = 100 * AgreeingCells(render, reference, kGrid, kCellDistance);
            std::printf("%-36s %-11s %5.1f %% of cells match %s (%s)\n", page.file,
                        xps::testing::RendererName(renderer), matching, page.reference_tool, page.note);
            if (renderer == Renderer::e_mutool) {
                EXPECT_GE(matching, page.min_matching);
            }
        }
    }
}

}  // namespace
}  // namespace kzr::tesselink::testing
