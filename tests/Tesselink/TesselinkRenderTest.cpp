// Converted packages read by independent tools: a page of paths rendered by
// xpstopng and mutool against pdftoppm's rendering of the PDF, and corpus
// files with vector content checked by unzip and both XPS renderers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Common/UString.h"
#include "CorpusManifest.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"
#include "Tesselink/TesselinkImpl.h"
#include "PackageParts.h"
#include "XpsRenderCheck.h"
#include "Support/Missing.h"

namespace kzr::tesselink {

namespace {

// Two tests share one route: PDF bytes are loaded into a PDFDoc, ConvertFile writes them to a
// package in a scratch directory, and outside tools then read that package. The first test builds
// its own page and compares sampled areas with a reference image, while the second needs only a
// sound archive and clean renderer runs. Converter messages reach the tests through Collect, whose
// untyped data pointer must be the address of a std::vector<std::string>.
void Collect(const char* message, void* data) { static_cast<std::vector<std::string>*>(data)->push_back(message); }

// Converts every page of the document into the package file; the page count.
int ConvertFile(PDF::PDFDoc& doc, const std::string& xps_path, std::vector<std::string>& messages) {
    const int pages = doc.GetPageCount();
    // Page numbers start at 1, so the map has one extra slot and index 0 stays 0. Three pages give
    // {0, 1, 2, 3}, each page mapped to itself.
    std::vector<Int32> map(pages + 1, 0);
    for (int i = 1; i <= pages; ++i) map[i] = i;
    TesselinkImpl converter;
    converter.SetErrorCallback(Collect, &messages);
    // BeginPackage comes before the pages and Finish after the last one, so callers open the
    // package only once this function has returned. The map is passed by address and lives through
    // the whole sequence.
    converter.BeginPackage(*doc.GetSDFDoc(), UString(xps_path.c_str()), &map);
    for (int i = 1; i <= pages; ++i) converter.ConvertPage(doc.GetPageIterator(i).Current());
    converter.Finish();
    return pages;
}

using testing::ReadPpm;


}  // namespace

TEST(TesselinkRenderTest, APathPageLooksAsPdftoppmDrawsIt) {
    if (!support::HaveTool("pdftoppm")) KZR_SKIP_MISSING("pdftoppm");
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    // The rotation turns 300 x 200 points into 200 x 300, or 266.7 x 400 at 96 per inch. A point
    // (x, y) lands at (y * 4/3, x * 4/3) from the top left, so the red rectangle covers 26.7 to
    // 106.7 across and 26.7 to 160 down, around the first sampled area.
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R /Rotate 90 >>");
    // The green fill is far larger than its 50 x 50 clip, so a lost clip would spread green over
    // its surroundings. Each q and Q pair keeps its colour, clip and matrix from the next shape.
    pdf.Obj(4, "<< /Length LEN >>\nstream\n"
               "1 0 0 rg 20 20 100 60 re f\n"
               "q 0 0 1 RG 8 w 1 J 150 30 m 280 170 l S Q\n"
               "q 150 100 50 50 re W n 0 0.6 0 rg 120 80 200 200 re f Q\n"
               "q 2 0 0 2 20 120 cm 1 1 0 rg 0 0 m 20 0 l 20 20 10 30 0 20 c h f Q\n"
               "endstream");
    const std::string bytes = pdf.Build("/Root 1 0 R");
    support::ScratchDir dir;
    const std::string pdf_path = dir.Write("paths.pdf", bytes);
    PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    std::vector<std::string> messages;
    ConvertFile(doc, dir.File("paths.xps"), messages);
    // The streamed messages[0] is evaluated only when the expectation fails, so an empty list is
    // never indexed.
    EXPECT_TRUE(messages.empty()) << messages[0];

    const support::CommandResult r =
        support::RunCommand({"pdftoppm", "-r", "96", "-singlefile", pdf_path, dir.File("reference")});
    ASSERT_EQ(r.status, 0) << r.output;
    xps::testing::Render reference;
    ASSERT_TRUE(ReadPpm(dir.File("reference.ppm"), reference));
    // A PPM file carries no resolution, so this must agree with the -r value given to pdftoppm.
    reference.dpi = 96;

    // Areas in page units (the rotated page is 266.7 x 400), away from edges.
    const double areas[][4] = {{40, 40, 90, 140},   {125, 220, 160, 250}, {190, 20, 230, 40},
                               {180, 300, 220, 340}, {5, 380, 30, 395},    {140, 210, 170, 260}};
    for (xps::testing::Renderer renderer : {xps::testing::Renderer::e_xpstopng, xps::testing::Renderer::e_mutool}) {
        if (!xps::testing::HaveRenderer(renderer)) {
            // A missing renderer fails the test, but the loop still goes on to the other one.
            ADD_FAILURE() << "SKIPPED check: " << xps::testing::RendererName(renderer) << " is not installed";
            continue;
        }
        const xps::testing::Render render =
            xps::testing::RenderPage(renderer, dir.File("paths.xps"), 1, 96, dir.Path().string());
        ASSERT_TRUE(render.ran) << render.log;
        EXPECT_TRUE(xps::testing::CleanLog(render.log)) << render.log;
        // One pixel of slack allows for rounding: a width of 266.7 may come out as 266 or 267.
        EXPECT_NEAR(render.width, reference.width, 1);
        EXPECT_NEAR(render.height, reference.height, 1);
        for (const auto& area : areas) {
            EXPECT_TRUE(testing::AreaColoursMatch(render, reference, area[0], area[1], area[2], area[3]))
                << xps::testing::RendererName(renderer);
        }
    }
}

TEST(TesselinkRenderTest, CorpusFilesWithVectorContentConvertIntoReadablePackages) {
    const std::filesystem::path corpus = test::CorpusDir();
    if (corpus.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    if (!support::HaveTool("unzip")) KZR_SKIP_MISSING("unzip");
    const char* files[] = {"pdfium/clip_path.pdf", "pdfjs/clippath.pdf", "pdfjs/close-path-bug.pdf",
                           "pdfium/dashed_lines.pdf", "pdfjs/glyph_accent.pdf"};
    for (const char* name : files) {
        SCOPED_TRACE(name);
        const std::string bytes = support::ReadFile((corpus / name).string());
        // An unreadable or empty file ends the whole test here, so the names after it are not
        // tried.
        ASSERT_FALSE(bytes.empty());
        support::ScratchDir dir;
        PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
        std::vector<std::string> messages;
        const std::string xps_path = dir.File("out.xps");
        const int pages = ConvertFile(doc, xps_path, messages);
        // Messages without the word "Error" are accepted here, whereas the path page must produce
        // none at all.
        for (const std::string& m : messages) EXPECT_EQ(m.find("Error"), std::string::npos) << m;
        // The -t option makes unzip check every entry against its stored CRC without extracting
        // anything.
        const support::CommandResult unzip = support::RunCommand({"unzip", "-t", xps_path});
        EXPECT_EQ(unzip.status, 0) << unzip.output;
        for (xps::testing::Renderer renderer :
             {xps::testing::Renderer::e_xpstopng, xps::testing::Renderer::e_mutool}) {
            if (!xps::testing::HaveRenderer(renderer)) {
                ADD_FAILURE() << "SKIPPED check: " << xps::testing::RendererName(renderer) << " is not installed";
                continue;
            }
            for (int page = 1; page <= pages; ++page) {
                // Nothing is compared with a reference here, so 48 dpi is enough. The expectations
                // below do not stop the loop, and every bad page gets reported.
                const xps::testing::Render render =
                    xps::testing::RenderPage(renderer, xps_path, page, 48, dir.Path().string());
                EXPECT_TRUE(render.ran) << xps::testing::RendererName(renderer) << " page " << page << "\n"
                                        << render.log;
                EXPECT_TRUE(xps::testing::CleanLog(render.log))
                    << xps::testing::RendererName(renderer) << " page " << page << "\n"
                    << render.log;
            }
        }
    }
}

}  // namespace kzr::tesselink
