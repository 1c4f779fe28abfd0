// Text pages of the corpus drawn by the built-in rasteriser in the started
// toolkit, against pdftoppm at 72 dpi: where the glyphs land. Glyph
// anti-aliasing differs between the two, so the pages are compared on ink
// masks (pixels darker than mid-gray): the ink boxes agree within a pixel,
// and almost every inked pixel of each lies within a pixel of the other's
// ink. Skips without the corpus or pdftoppm.
#include <gtest/gtest.h>

#include "CorpusManifest.h"
#include "StartedToolkit.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "Common/UString.h"
#include "PDF/Render/PDFDraw.h"
#include "PDF/Render/PageCompareSupport.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace text_render_corpus {

// First pages holding text and vector graphics only, of several font kinds
// (embedded TrueType and CFF, a standard font, CJK without a program,
// rotated text and a font matrix).
const char* const kTextPages[] = {
    "pdf20/PDF 2.0 via incremental save.pdf", "pdfium/font_matrix.pdf", "pdfium/rotated_text_90.pdf",
    "pdfjs/helloworld-bad.pdf",               "pdfjs/noembed-sjis.pdf", "py-pdf/GeoTopo-komprimiert.pdf",
    "qpdf/lin5.pdf",                          "qpdf/tokens.pdf",
};

// Ink of an RGB image: true where the pixel is darker than mid-gray.
struct Ink {
    int width = 0, height = 0;
    std::vector<bool> on;
    bool At(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && on[size_t(y) * width + x]; }
};

Ink InkOf(const UInt8* rgb, int width, int height, long stride) {
    Ink ink;
    ink.width = width;
    ink.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const UInt8* p = rgb + y * stride + x * 3;
            ink.on.push_back((p[0] + p[1] + p[2]) < 3 * 128);
        }
    }
    return ink;
}

// Inked pixels of a (within w x h) with no ink of b within a pixel.
long Unmatched(const Ink& a, const Ink& b, int w, int h) {
    long count = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!a.At(x, y)) continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) near = b.At(x + dx, y + dy);
            count += !near;
        }
    }
    return count;
}

struct Box {
    int x1 = 1 << 30, y1 = 1 << 30, x2 = -1, y2 = -1;
    long pixels = 0;
};

Box BoxOf(const Ink& ink, int w, int h) {
    Box b;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!ink.At(x, y)) continue;
            ++b.pixels;
            b.x1 = std::min(b.x1, x);
            b.y1 = std::min(b.y1, y);
            b.x2 = std::max(b.x2, x);
            b.y2 = std::max(b.y2, y);
        }
    }
    return b;
}

class TextRenderCorpus : public testing::StartedToolkit {};

TEST_F(TextRenderCorpus, GlyphsLandWherePdftoppmPutsThem) {
    const std::filesystem::path corpus = test::CorpusDir();
    if (corpus.empty()) KZR_SKIP_MISSING(test::kCorpusWhat);
    KZR_REQUIRE_TOOL("pdftoppm");
    support::ScratchDir dir("kzr-text-corpus");
    int compared = 0;
    for (const char* file : kTextPages) {
        SCOPED_TRACE(file);
        const std::string path = (corpus / file).string();
        ASSERT_TRUE(std::filesystem::exists(path));
        PDFDoc doc(UString(path.c_str()));
        Page page(doc.GetPageIterator().Current().GetSDFObj());
        PDFDraw draw(false, 72);
        draw.SetBackgroundColor(255, 255, 255, 255);
        ASSERT_TRUE(draw.DrawPage(page, PDFDraw::e_rgb, false, false, false));
        const Ink ours = InkOf(draw.GetBuffer(), draw.GetWidth(), draw.GetHeight(), long(draw.GetStride()));
        const testing::RgbImage ref_image =
            testing::RenderWithTool(false, path, dir.File("page" + std::to_string(compared)));
        ASSERT_GT(ref_image.width, 0) << "pdftoppm gave no page";
        const Ink ref = InkOf(ref_image.rgb.data(), ref_image.width, ref_image.height, ref_image.width * 3L);
        // The two may round the page size differently by a pixel.
        const int w = std::min(ours.width, ref.width);
        const int h = std::min(ours.height, ref.height);
        EXPECT_LE(std::abs(ours.width - ref.width), 1);
        EXPECT_LE(std::abs(ours.height - ref.height), 1);
        const Box a = BoxOf(ours, w, h);
        const Box b = BoxOf(ref, w, h);
        ASSERT_GT(b.pixels, 50);
        EXPECT_NEAR(a.x1, b.x1, 1);
        EXPECT_NEAR(a.y1, b.y1, 1);
        EXPECT_NEAR(a.x2, b.x2, 1);
        EXPECT_NEAR(a.y2, b.y2, 1);
        EXPECT_LE(Unmatched(ours, ref, w, h), a.pixels / 100) << "our ink away from pdftoppm's";
        EXPECT_LE(Unmatched(ref, ours, w, h), b.pixels / 100) << "pdftoppm's ink away from ours";
        ++compared;
    }
}


// One drawing object draws the pages of two files, the first closed before
// the second is opened, as a batch conversion does: what its reader kept
// of the first page (graphics states holding that document's resources)
// must go with the page. ASan saw the second page's start release them
// from the closed document.
TEST_F(TextRenderCorpus, ADrawingObjectOutlivesTheDocumentsItDrew) {
    const std::filesystem::path corpus = test::CorpusDir();
    if (corpus.empty()) KZR_SKIP_MISSING(test::kCorpusWhat);
    PDFDraw draw(false, 36);
    draw.SetBackgroundColor(255, 255, 255, 255);
    for (const char* file : {"pdfjs/IndexedCS_negative_and_high.pdf", "pdfjs/Pages-tree-refs.pdf",
                             "pdfjs/IndexedCS_negative_and_high.pdf"}) {
        SCOPED_TRACE(file);
        const std::string path = (corpus / file).string();
        ASSERT_TRUE(std::filesystem::exists(path));
        auto doc = std::make_unique<PDFDoc>(UString(path.c_str()));
        Page page(doc->GetPageIterator().Current().GetSDFObj());
        EXPECT_TRUE(draw.DrawPage(page, PDFDraw::e_rgb, false, false, false));
        doc.reset();
    }
}

}  // namespace text_render_corpus
}  // namespace kzr::PDF
