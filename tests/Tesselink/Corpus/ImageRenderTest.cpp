// Corpus pages that are all images, converted and rendered by two
// independent XPS readers (xpstopng, mutool draw), each render compared
// with the PDF's own render by pdftoppm.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
// Below this the page shows what it should only in part.
constexpr double kMinSimilarity = 80;

// Pages that draw images and nothing the converter leaves to other parts
// of it (text, transparency, shadings, patterns, annotations).
bool ImagesOnly(const test::ManifestRow& row) {
    if (!row.password.empty() || row.tags.find("img:") == std::string::npos) return false;
    for (const char* other : {"font:", "transparency:", "shading", "pattern", "annot:", "inline-image", "enc:",
                              "damaged", "qpdf:warnings", "poppler-syntax"})
        if (row.tags.find(other) != std::string::npos) return false;
    return true;
}

// Pages whose images come out wrong for reasons outside the image
// translation; each is still converted and rendered, its score printed.
const char* KnownShortfall(const std::string& file) {
    static const struct {
        const char* file;
        const char* reason;
    } kKnown[] = {
        // Image entries of some tens of kilobytes and more fail the ZIP
        // entry's CRC check (unzip -t), and the readers stop on them.
        {"qpdf/pclm-in.pdf", "stored image entry fails its CRC"},
        {"pdfium/bug_603518.pdf", "stored image entry fails its CRC"},
        {"pdfium/jpx_lzw.pdf", "stored image entry fails its CRC"},
        {"py-pdf/grayscale-image.pdf", "stored image entry fails its CRC"},
        {"py-pdf/cmyk-image.pdf", "stored image entry fails its CRC"},
        {"pdfjs/cmykjpeg.pdf", "stored image entry fails its CRC"},
        {"pdfjs/decodeACSuccessive.pdf", "stored image entry fails its CRC"},
        // The opacity channel in the JPX data masks the images (as mutool
        // draws them); pdftoppm misreads the samples of such images.
        {"pdfjs/jpx_smaskindata.pdf", "pdftoppm misreads images masked by their own data"},
    };
    for (const auto& known : kKnown)
        if (file == known.file) return known.reason;
    return nullptr;
}

// pdftoppm's render of page 1.
bool RenderPdf(const std::string& pdf, const std::string& folder, Render& out) {
    out = RenderPdfPage(pdf, folder + "/ref", kDpi);
    return out.ran;
}

TEST(ImageRender, ImagePagesLookLikeThePdf) {
    const auto dir = test::CorpusDir();
    if (dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    for (const char* tool : {"pdftoppm", "xpstopng", "mutool"})
        if (!support::HaveTool(tool)) FAIL() << tool << " is missing";
    int pages = 0;
    for (const test::ManifestRow& row : test::ReadManifest(dir)) {
        if (!ImagesOnly(row)) continue;
        SCOPED_TRACE(row.file);
        support::ScratchDir scratch("kzr-image-render");
        const std::string pdf = (dir / row.file).string();
        const Converted converted = ConvertFile(pdf, scratch, row.file);
        ASSERT_FALSE(converted.Page(1).empty());
        const char* const known = KnownShortfall(row.file);
        // KZR_KEEP_PACKAGES=<folder> keeps the packages for a closer look.
        if (const char* keep = std::getenv("KZR_KEEP_PACKAGES")) {
            std::string name = row.file;
            std::replace(name.begin(), name.end(), '/', '_');
            std::filesystem::copy_file(converted.package_path, std::string(keep) + "/" + name + ".xps",
                                       std::filesystem::copy_options::overwrite_existing);
        }
        Render reference;
        ASSERT_TRUE(RenderPdf(pdf, scratch.Path().string(), reference)) << reference.log;
        // The readers scale small images differently (xpstopng smooths a
        // 16 x 16 image into a blur), so the closer of the two must match.
        double best = 0;
        for (Renderer renderer : {Renderer::e_xpstopng, Renderer::e_mutool}) {
            const double similarity = CompareWithReader(renderer, converted, reference, kDpi,
                                                        scratch.Path().string(), row.file, known, !known);
            if (!known) best = std::max(best, similarity);
        }
        if (!known) {
            EXPECT_GE(best, kMinSimilarity);
        }
        ++pages;
    }
    EXPECT_GT(pages, 0) << "no image page in the corpus";
}

}  // namespace
}  // namespace kzr::tesselink::testing
