// Text objects drawn through the render context: every render mode, the
// text clip and what it clips, text begins inside a text object, text
// outside one, Type3
// glyphs, culled glyphs and fonts that cannot be used. Pages are compared
// with pdftoppm (72 dpi) on coverage masks of each paint colour: glyph
// anti-aliasing differs between the two, so the masks' pixel counts and ink
// boxes are compared with a tolerance.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "PDF/Font/FontTestFont.h"
#include "PDF/Render/PDFAGG/ContextRenderSupport.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"
#include "PDF/Render/PageCompareSupport.h"
#include "SDF/Indirect.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace text_render_tests {

using testing::RgbImage;

constexpr int kWidth = 200;  // points, and pixels at 72 dpi
constexpr int kHeight = 100;

// Liberation Sans as /F (WinAnsi, widths from the program), with further
// resources and objects numbered 10, 11, ...; catalog_extra goes into the
// catalog.
// page_resources: more entries of the page's resources beside /Font.
std::string TextPagePdf(const std::string& content, const std::string& resources = "",
                        const std::vector<std::string>& extra = {}, const std::string& catalog_extra = "",
                        const std::string& page_resources = "") {
    const std::vector<unsigned char> program = testing::FileBytes(testing::kLiberationSans);
    FT_Face face = testing::OpenTestFace(testing::kLiberationSans);
    std::string widths;
    for (unsigned c = 32; c <= 126; ++c) {
        FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_SCALE);
        widths += std::to_string(face->glyph->advance.x * 1000 / face->units_per_EM) + " ";
    }
    FT_Done_Face(face);
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R " + catalog_extra + ">>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(kWidth) + " " +
                   std::to_string(kHeight) + "] /Resources << /Font << /F 5 0 R " +
                   resources + " >> " + page_resources + " >> /Contents 4 0 R >>");
    pdf.Obj(4, "<< /Length LEN >>\nstream\n" + content + "\nendstream");
    pdf.Obj(5, "<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /FirstChar 32 /LastChar 126 /Widths [" +
                   widths + "] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>");
    pdf.Obj(6, "<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [-200 -300 1200 1000] "
               "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>");
    pdf.Obj(7, "<< /Length LEN /Length1 " + std::to_string(program.size()) + " >>\nstream\n" +
                   std::string(program.begin(), program.end()) + "\nendstream");
    unsigned n = 10;
    for (const std::string& body : extra) pdf.Obj(n++, body);
    return pdf.Build("/Root 1 0 R");
}

using Ours = testing::ContextRender;

Ours RenderOurs(const std::string& bytes, const testing::ContextStep& before = {}) {
    return testing::RenderWithContext(bytes, kWidth, kHeight, before);
}

// The paints of the fixtures: red fills, blue strokes, green for what a
// text clip lets through. A pixel counts for a paint when it is nearly that
// paint: the two renderers blend glyph edges differently, most of all where
// a clipped fill meets the glyph fill it covers.
enum Paint { e_red, e_blue, e_green };

bool IsPaint(const UInt8* p, Paint paint) {
    const int r = p[0], g = p[1], b = p[2];
    switch (paint) {
        case e_red:
            return r > 200 && g < 60 && b < 60;
        case e_blue:
            return b > 180 && r < 90 && g < 90;
        case e_green:
            return g > 120 && r < 50 && b < 50;
    }
    return false;
}

// The coverage of one paint: the pixels nearly of that paint (their count
// and box), and the paint's coverage summed over the page (a pixel of the
// paint counts 1, an edge pixel on white its share of it).
struct Mask {
    long count = 0;
    int x1 = 0, y1 = 0, x2 = -1, y2 = -1;
    double coverage = 0;
};

double CoverageOf(const UInt8* p, Paint paint) {
    const int r = p[0], g = p[1], b = p[2];
    switch (paint) {
        case e_red:
            return std::max(0, r - std::max(g, b)) / 255.0;
        case e_blue:
            return std::max(0, b - std::max(r, g)) / 255.0;
        case e_green:
            return std::max(0, g - std::max(r, b)) / 153.0;
    }
    return 0;
}

Mask MaskOf(const RgbImage& image, Paint paint) {
    Mask m;
    m.x1 = image.width;
    m.y1 = image.height;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            m.coverage += CoverageOf(image.At(x, y), paint);
            if (!IsPaint(image.At(x, y), paint)) continue;
            ++m.count;
            m.x1 = std::min(m.x1, x);
            m.y1 = std::min(m.y1, y);
            m.x2 = std::max(m.x2, x);
            m.y2 = std::max(m.y2, y);
        }
    }
    return m;
}

// The masks of the two renders agree: coverage within a tenth (and a few
// pixels of edge), boxes within a pixel.
void ExpectMasksAgree(const RgbImage& ours, const RgbImage& ref) {
    for (Paint paint : {e_red, e_blue, e_green}) {
        SCOPED_TRACE(paint == e_red ? "red" : paint == e_blue ? "blue" : "green");
        const Mask a = MaskOf(ours, paint);
        const Mask b = MaskOf(ref, paint);
        EXPECT_NEAR(a.coverage, b.coverage, 20 + b.coverage / 10);
        if (a.count == 0 || b.count == 0) {
            EXPECT_EQ(a.count == 0, b.count == 0);
            continue;
        }
        EXPECT_NEAR(a.x1, b.x1, 1);
        EXPECT_NEAR(a.y1, b.y1, 1);
        EXPECT_NEAR(a.x2, b.x2, 1);
        EXPECT_NEAR(a.y2, b.y2, 1);
    }
}

class TextRendering : public ::testing::Test {
protected:
    void SetUp() override {
        if (testing::FileBytes(testing::kLiberationSans).empty()) KZR_SKIP_MISSING(testing::kLiberationSans);
    }
    testing::ScopedFreeTypeLibrary m_freetype;
};

// Each mode fills (red), strokes (blue) or both, and the clipping modes let
// the green fill after the text object through only inside the glyphs.
TEST_F(TextRendering, EveryRenderModeAsPdftoppmDrawsIt) {
    KZR_REQUIRE_TOOL("pdftoppm");
    support::ScratchDir dir("kzr-render-text-modes");
    const struct {
        int mode;
        bool fill, stroke, clip;
    } cases[] = {{0, true, false, false}, {1, false, true, false}, {2, true, true, false},
                 {3, false, false, false}, {4, true, false, true}, {5, false, true, true},
                 {6, true, true, true},  {7, false, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        const std::string bytes = TextPagePdf("1 0 0 rg 0 0 1 RG 1.5 w BT /F 48 Tf " + std::to_string(c.mode) +
                                              " Tr 10 30 Td (Hg Ax) Tj ET 0 0.6 0 rg 100 0 100 100 re f");
        const Ours ours = RenderOurs(bytes);
        EXPECT_TRUE(ours.messages.empty()) << ours.messages[0];
        const std::string pdf = dir.Write("mode" + std::to_string(c.mode) + ".pdf", bytes);
        const RgbImage ref = testing::RenderWithTool(false, pdf, dir.File("mode" + std::to_string(c.mode)));
        ASSERT_EQ(ref.width, kWidth) << "pdftoppm gave no page";
        EXPECT_EQ(MaskOf(ours.image, e_red).count > 0, c.fill);
        EXPECT_EQ(MaskOf(ours.image, e_blue).count > 0, c.stroke);
        // Unclipped, the green square is whole; clipped, it is the glyphs
        // of "Ax" that reach into it.
        const long green = MaskOf(ours.image, e_green).count;
        if (c.clip) {
            EXPECT_GT(green, 100);
            EXPECT_LT(green, 2000);
        } else {
            EXPECT_GT(green, 9000);
        }
        ExpectMasksAgree(ours.image, ref);
    }
}

// Clip collection across the runs of one text object, and where the clip
// ends.
TEST_F(TextRendering, TextClipsAsPdftoppmDrawsThem) {
    KZR_REQUIRE_TOOL("pdftoppm");
    support::ScratchDir dir("kzr-render-text-clip");
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"mode 3 adds nothing, a later mode 7 run still clips",
         "BT /F 48 Tf 3 Tr 10 30 Td (Hg) Tj 7 Tr ( Ax) Tj ET 0 0.6 0 rg 0 0 200 100 re f"},
        {"spaces in mode 7 clip everything away", "BT /F 48 Tf 7 Tr 10 30 Td (   ) Tj ET 0 0.6 0 rg 0 0 200 100 re f"},
        {"the clip ends with its save level",
         "q BT /F 48 Tf 7 Tr 10 30 Td (Hg) Tj ET 0 0.6 0 rg 0 0 200 100 re f Q 0 0 1 rg 150 0 50 100 re f"},
        {"a clipped glyph clips a later clip", "q BT /F 48 Tf 7 Tr 10 30 Td (O) Tj ET 30 0 200 100 re W n "
                                               "0 0.6 0 rg 0 0 200 100 re f Q"},
        {"a horizontal scale of 50 halves the widths",
         "1 0 0 rg BT /F 48 Tf 50 Tz 10 30 Td (Hg Ax) Tj ET"},
        {"a rotated and scaled text matrix", "1 0 0 rg BT /F 1 Tf 0 30 -30 0 100 10 Tm (Hg) Tj ET"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string bytes = TextPagePdf(cases[i].content);
        const Ours ours = RenderOurs(bytes);
        EXPECT_TRUE(ours.messages.empty()) << ours.messages[0];
        const std::string name = "clip" + std::to_string(i);
        const RgbImage ref = testing::RenderWithTool(false, dir.Write(name + ".pdf", bytes), dir.File(name));
        ASSERT_EQ(ref.width, kWidth) << "pdftoppm gave no page";
        ExpectMasksAgree(ours.image, ref);
    }
}

// The green mask of our render within its bounds, and every mask as
// pdftoppm draws the same bytes.
void ExpectGreenAndMasksAsPdftoppm(support::ScratchDir& dir, const std::string& name, const std::string& bytes,
                                   const Ours& ours, long green_min, long green_max) {
    const long green = MaskOf(ours.image, e_green).count;
    EXPECT_GE(green, green_min);
    EXPECT_LE(green, green_max);
    const RgbImage ref = testing::RenderWithTool(false, dir.Write(name + ".pdf", bytes), dir.File(name));
    ASSERT_EQ(ref.width, kWidth) << "pdftoppm gave no page";
    ExpectMasksAgree(ours.image, ref);
}

// A text begin inside a text object opens no second one, as pdftoppm and
// mutool read it: the clip collected before it is applied at the next text
// end, and text up to the text end that balances it is still drawn. A
// stream of text begins without an end is read without a stack per begin.
TEST_F(TextRendering, TextBeginsInsideATextObjectAsPdftoppmDrawsThem) {
    KZR_REQUIRE_TOOL("pdftoppm");
    support::ScratchDir dir("kzr-render-text-begins");
    std::string begins;
    for (int i = 0; i < 200000; ++i) begins += "BT ";
    const struct {
        const char* name;
        std::string content;
        long green_min, green_max;
    } cases[] = {
        {"many text begins without a text end",
         begins + "/F 48 Tf 1 0 0 rg 10 30 Td (Hg) Tj ET 0 0.6 0 rg 150 0 50 100 re f", 4900, 5100},
        {"the clip collects across a text begin",
         "q BT /F 48 Tf 7 Tr 10 30 Td (Hg) Tj BT 110 30 Td (Ax) Tj ET 0 0.6 0 rg 0 0 200 100 re f Q", 900, 1300},
        {"a second text end clips with nothing more",
         "q BT /F 48 Tf 7 Tr 10 30 Td (Hg) Tj BT 110 30 Td (Ax) Tj ET ET 0 0.6 0 rg 0 0 200 100 re f Q", 900, 1300},
        {"text between the two text ends is drawn",
         "1 0 0 rg BT /F 48 Tf 10 30 Td (Hg) Tj BT 100 30 Td (A) Tj ET 40 0 Td (x) Tj ET "
         "0 0.6 0 rg 0 0 200 10 re f", 1900, 2100},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string bytes = TextPagePdf(cases[i].content);
        const Ours ours = RenderOurs(bytes);
        EXPECT_TRUE(ours.messages.empty()) << ours.messages[0];
        ExpectGreenAndMasksAsPdftoppm(dir, "begins" + std::to_string(i), bytes, ours, cases[i].green_min,
                                      cases[i].green_max);
    }
}

// Text shown with no text begin before it, as pdftoppm and mutool draw it:
// from the run as if a text object had opened there, with the text state
// it finds, up to the next text end (which applies a clip) or text begin
// (which opens the real one). It is still reported once as a bad block.
TEST_F(TextRendering, TextOutsideATextObjectAsPdftoppmDrawsIt) {
    KZR_REQUIRE_TOOL("pdftoppm");
    support::ScratchDir dir("kzr-render-text-stray");
    const struct {
        const char* name;
        std::string content;
        bool red;
        long green_min, green_max;
    } cases[] = {
        {"a run up to a text end", "/F 48 Tf 1 0 0 rg 10 30 Td (Hg) Tj ET 0 0.6 0 rg 150 0 50 100 re f", true, 4900,
         5100},
        {"a clipping run clips at the text end", "q /F 48 Tf 7 Tr 10 30 Td (Hg) Tj ET 0 0.6 0 rg 0 0 200 100 re f Q",
         false, 500, 900},
        {"a text begin after the run opens the real text object",
         "/F 48 Tf 1 0 0 rg 10 30 Td (Hg) Tj BT 100 30 Td (Ax) Tj ET 0 0.6 0 rg 150 0 50 10 re f", true, 450, 550},
        {"an array run with no text end", "/F 48 Tf 1 0 0 rg 10 30 Td [(H) -500 (g)] TJ", true, 0, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string bytes = TextPagePdf(cases[i].content);
        const Ours ours = RenderOurs(bytes);
        EXPECT_EQ(ours.messages, std::vector<std::string>{"Bad text block"});
        EXPECT_EQ(MaskOf(ours.image, e_red).count > 0, cases[i].red);
        ExpectGreenAndMasksAsPdftoppm(dir, "stray" + std::to_string(i), bytes, ours, cases[i].green_min,
                                      cases[i].green_max);
    }
}

// Text shown with no text begin as the first thing a non-isolated group
// draws over a painted backdrop: the group's backdrop comes in before the
// text, not over it on the next painting, so the text shows as it does
// without the group.
TEST_F(TextRendering, TextOutsideATextObjectFirstInANonIsolatedGroupStays) {
    const std::string run = "/F 48 Tf 1 0 0 rg 10 30 Td (Hg) Tj ET 0 0 1 rg 150 0 20 20 re f";
    const std::string backdrop = "0.5 g 0 0 200 100 re f ";
    const Ours direct = RenderOurs(TextPagePdf(backdrop + run));
    const Ours grouped = RenderOurs(TextPagePdf(
        backdrop + "/X Do", "", {"<< /Type /XObject /Subtype /Form /BBox [0 0 200 100] /Group << /S /Transparency "
                                 "/I false >> /Resources << /Font << /F 5 0 R >> >> /Length LEN >>\nstream\n" +
                                 run + "\nendstream"},
        "", "/XObject << /X 10 0 R >>"));
    EXPECT_EQ(grouped.messages, std::vector<std::string>{"Bad text block"});
    const long red = MaskOf(direct.image, e_red).count;
    ASSERT_GT(red, 500);
    EXPECT_GT(MaskOf(grouped.image, e_red).count, red * 9 / 10);
    EXPECT_GT(MaskOf(grouped.image, e_blue).count, 300);
}

// The content on a page whose group /L the default configuration turns
// off, drawn without messages and as pdftoppm draws it.
Ours ExpectAsPdftoppmWithHiddenGroup(support::ScratchDir& dir, const std::string& content) {
    const std::string bytes =
        TextPagePdf(content, " >> /Properties << /L 10 0 R", {"<< /Type /OCG /Name (Hidden) >>"},
                    "/OCProperties << /OCGs [10 0 R] /D << /OFF [10 0 R] >> >>");
    Ours ours = RenderOurs(bytes);
    EXPECT_TRUE(ours.messages.empty()) << ours.messages[0];
    const RgbImage ref = testing::RenderWithTool(false, dir.Write("hidden.pdf", bytes), dir.File("hidden"));
    EXPECT_EQ(ref.width, kWidth) << "pdftoppm gave no page";
    if (ref.width == kWidth) ExpectMasksAgree(ours.image, ref);
    return ours;
}

// A text object hidden by optional content is read to its end: it draws
// nothing and clips nothing, and what follows it is drawn.
TEST_F(TextRendering, HiddenTextDrawsAndClipsNothing) {
    KZR_REQUIRE_TOOL("pdftoppm");
    support::ScratchDir dir("kzr-render-text-hidden");
    const Ours ours = ExpectAsPdftoppmWithHiddenGroup(
        dir, "1 0 0 rg /OC /L BDC BT /F 48 Tf 10 30 Td (Hg) Tj 7 Tr (Ax) Tj ET EMC "
             "0 0.6 0 rg 100 0 100 100 re f BT /F 48 Tf 10 30 Td (Hg) Tj ET");
    EXPECT_GT(MaskOf(ours.image, e_green).count, 9000);
}

// A text begin and end inside a text object pair up also when they lie in
// hidden content: the object goes on after them, so the "x" is drawn.
TEST_F(TextRendering, HiddenTextBeginsAndEndsInsideATextObjectPairUp) {
    KZR_REQUIRE_TOOL("pdftoppm");
    support::ScratchDir dir("kzr-render-text-hidden-pair");
    ExpectAsPdftoppmWithHiddenGroup(dir, "1 0 0 rg BT /F 48 Tf 10 30 Td (Hg) Tj /OC /L BDC BT (Ax) Tj ET EMC "
                                         "120 30 Td (x) Tj ET 0 0.6 0 rg 0 0 200 10 re f");
}

// Once a run has started the text clip, later runs of the same object add
// their glyphs to it whatever their own mode: the "Ax" drawn in mode 0
// after "Hg" in mode 4 is painted and lets the green through.
TEST_F(TextRendering, RunsAfterAClippingRunJoinTheClip) {
    const Ours ours = RenderOurs(
        TextPagePdf("1 0 0 rg BT /F 48 Tf 4 Tr 10 30 Td (Hg) Tj 0 Tr ( Ax) Tj ET 0 0.6 0 rg 0 0 200 100 re f"));
    EXPECT_TRUE(ours.messages.empty()) << ours.messages[0];
    const Mask green = MaskOf(ours.image, e_green);
    EXPECT_EQ(MaskOf(ours.image, e_red).count, 0);
    EXPECT_GT(green.count, 1000);
    // "Hg" starts at 10 pt, "Ax" ends near 140 pt.
    EXPECT_LE(green.x1, 14);
    EXPECT_GE(green.x2, 135);
}

// The glyph outline cache gives exactly the pixels of the outlines asked
// from the font every time: filled and stroked, and collected into a text
// clip, glyphs of many points before glyphs of fewer.
TEST_F(TextRendering, TheGlyphCacheDrawsWhatTheFontDraws) {
    const char* contents[] = {
        "1 0 0 rg 0 0 1 RG BT /F 30 Tf 2 Tr 5 60 Td (Hg Ax Hg) Tj 0 Tr 0 -40 Td 0.5 0.2 -0.2 0.7 10 20 Tm "
        "(rotated) Tj ET",
        "BT /F 40 Tf 7 Tr 5 50 Td (g@H Ixl) Tj 0 -40 Td (Bo-) Tj ET 0 0.6 0 rg 0 0 200 100 re f",
        "1 0 0 rg 0 0 1 RG BT /F 40 Tf 6 Tr 5 50 Td (&g.H) Tj 4 Tr ( i) Tj ET 0 0.6 0 rg 0 0 200 100 re f",
    };
    for (const char* content : contents) {
        SCOPED_TRACE(content);
        const std::string bytes = TextPagePdf(content);
        const Ours cached = RenderOurs(bytes);
        const Ours direct = RenderOurs(bytes, [](PageRenderContext& ctx) { ctx.SetCaching(false); });
        EXPECT_GT(MaskOf(cached.image, e_red).count + MaskOf(cached.image, e_green).count, 300);
        EXPECT_EQ(cached.image.rgb, direct.image.rgb);
    }
}

// Glyphs of shapes lying apart (the ellipsis, the division sign, the
// per cent sign), so small that the shapes' boxes share pixels: drawn shape
// by shape, such a pixel is blended once per shape. The cache knows which
// glyphs cannot come apart; the others must still be looked at.
TEST_F(TextRendering, GlyphsOfShapesApartDrawAsWithoutTheCache) {
    std::string content = "1 0 0 rg BT";
    const char* sizes[] = {"2.5", "3", "3.7", "4.2", "5", "6.5"};
    for (int i = 0; i < 6; ++i) {
        content += std::string(" /F ") + sizes[i] + " Tf 1 0 0 1 " + std::to_string(3 + i * 0.37) + " " +
                   std::to_string(8 + i * 15.13) + " Tm (\\205\\367%\\205 \\205\\367:%) Tj";
    }
    content += " ET";
    const std::string bytes = TextPagePdf(content);
    const Ours cached = RenderOurs(bytes);
    const Ours direct = RenderOurs(bytes, [](PageRenderContext& ctx) { ctx.SetCaching(false); });
    EXPECT_GT(MaskOf(cached.image, e_red).coverage, 20);
    EXPECT_EQ(cached.image.rgb, direct.image.rgb);
}

// Page 1 drawn by ctx, which lives on between the renders, as RGB.
RgbImage RenderPageInto(PageRenderContext& ctx, PDFDoc& doc) {
    Page page(doc.GetPageIterator().Current().GetSDFObj());
    ElementReader reader;
    reader.Begin(page, nullptr);
    std::vector<UInt8> bgra(size_t(kWidth) * kHeight * 4, 255);
    ctx.RenderContent(bgra.data(), kWidth, kHeight, kWidth * 4, 4, 4, 0, false, &reader,
                      Common::Matrix2D(1, 0, 0, -1, 0, kHeight), Rect(0, 0, kWidth, kHeight), nullptr, false);
    reader.End();
    RgbImage image;
    image.width = kWidth;
    image.height = kHeight;
    for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i) {
        image.rgb.insert(image.rgb.end(), {bgra[i * 4 + 2], bgra[i * 4 + 1], bgra[i * 4]});
    }
    return image;
}

// A font dictionary freed between two pages and replaced by another that
// the allocator puts at the same address: the second page shows the new
// font's glyphs, not those the cache kept of the first.
TEST_F(TextRendering, AFontMadeWhereAFreedOneWasDrawsItsOwnGlyphs) {
    // Object 10 is /F again but draws code 65 as B.
    const std::string bytes =
        TextPagePdf("1 0 0 rg BT /F 80 Tf 20 20 Td (A) Tj ET", "",
                    {"<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /FirstChar 65 /LastChar 65 "
                     "/Widths [667] /Encoding << /Differences [65 /B] >> /FontDescriptor 6 0 R >>"});
    PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    PageRenderContext ctx(nullptr);
    ctx.SetCaching(true);
    const RgbImage first = RenderPageInto(ctx, doc);

    SDF::SDFDoc& sdf = *doc.GetSDFDoc();
    SDF::Indirect* entry = sdf.GetObj(5);
    const SDF::Obj* old_dict = entry->GetRefObj();
    const SDF::Obj* other = sdf.GetObj(10)->GetRefObj();
    entry->ReleaseRefObj();
    SDF::Obj* replacement = other->Clone();
    const bool same_address = replacement == old_dict;
    entry->SetRefObj(replacement);
    if (!same_address) GTEST_SKIP() << "SKIPPED: the allocator gave the new dictionary another address";

    const RgbImage second = RenderPageInto(ctx, doc);
    PageRenderContext fresh(nullptr);
    fresh.SetCaching(true);
    const RgbImage expected = RenderPageInto(fresh, doc);
    EXPECT_NE(expected.rgb, first.rgb);
    EXPECT_EQ(second.rgb, expected.rgb);
}

// Type3 glyphs are their own content: a d1 glyph in the text's colour, a
// d0 glyph with its own colour, placed by the font matrix and the text
// position; nested in a form they draw the same.
TEST_F(TextRendering, Type3GlyphsAsPdftoppmDrawsThem) {
    KZR_REQUIRE_TOOL("pdftoppm");
    support::ScratchDir dir("kzr-render-text-type3");
    const std::string resources = "/T3 10 0 R";
    const std::vector<std::string> objects = {
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /a 11 0 R /b 12 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b] >> "
        "/FirstChar 97 /LastChar 98 /Widths [1000 600] /Resources << >> >>",
        "<< /Length LEN >>\nstream\n1000 0 0 0 800 800 d1 0 0 800 800 re f\nendstream",
        "<< /Length LEN >>\nstream\n600 0 d0 0 0 1 rg 0 0 500 800 re f 0 0.6 0 rg 100 100 300 200 re f\nendstream",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 200 100] /Resources << /Font << /T3 10 0 R >> >> "
        "/Length LEN >>\nstream\n1 0 0 rg BT /T3 20 Tf 10 10 Td (baab) Tj ET\nendstream",
    };
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"on the page", "1 0 0 rg BT /T3 40 Tf 10 40 Td (abba) Tj ET"},
        {"turned and scaled", "1 0 0 rg BT /T3 30 Tf 50 Tz 0.9 0.3 -0.3 0.9 60 20 Tm (ab) Tj ET"},
        {"in a form", "q /Fm Do Q"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string bytes = TextPagePdf(cases[i].content, resources + " >> /XObject << /Fm 13 0 R", objects);
        const Ours ours = RenderOurs(bytes);
        EXPECT_TRUE(ours.messages.empty()) << ours.messages[0];
        EXPECT_GT(MaskOf(ours.image, e_red).count, 100);
        EXPECT_GT(MaskOf(ours.image, e_blue).count, 100);
        const std::string name = "type3_" + std::to_string(i);
        const RgbImage ref = testing::RenderWithTool(false, dir.Write(name + ".pdf", bytes), dir.File(name));
        ASSERT_EQ(ref.width, kWidth) << "pdftoppm gave no page";
        ExpectMasksAgree(ours.image, ref);
    }
}

// A Type3 glyph that shows itself is drawn once, without its inner copy.
TEST_F(TextRendering, AType3GlyphThatDrawsItselfEnds) {
    const std::string bytes = TextPagePdf(
        "1 0 0 rg BT /T3 40 Tf 10 40 Td (a) Tj ET 0 0.6 0 rg 150 0 50 100 re f", "/T3 10 0 R",
        {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
         "/CharProcs << /a 11 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> "
         "/FirstChar 97 /LastChar 97 /Widths [1000] >>",
         "<< /Length LEN >>\nstream\n1000 0 0 0 800 800 d1 0 0 800 800 re f BT /T3 0.5 Tf (aa) Tj ET\nendstream"});
    const Ours ours = RenderOurs(bytes);
    EXPECT_NEAR(MaskOf(ours.image, e_red).count, 32 * 32, 70);
    EXPECT_GT(MaskOf(ours.image, e_green).count, 4900);
}

// Glyphs wholly outside the clip never reach the path renderer; the glyphs
// drawn are counted here by a tiling pattern fill whose cell holds one
// copy of the pattern, counted in a copy counter of the test's own. Stroked
// glyphs and glyphs of a text clip are not culled.
TEST_F(TextRendering, GlyphsOutsideTheClipAreNotDrawn) {
    const std::string pattern = "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 "
                                "/YStep 10 /Resources << >> /Length LEN >>\nstream\n0 0 5 5 re f\nendstream";
    const struct {
        const char* name;
        const char* clip;
        int mode;
        UInt32 drawn;
    } cases[] = {
        {"both glyphs in the clip", "0 0 200 100 re W n", 0, 2},
        {"the second glyph outside", "0 0 60 100 re W n", 0, 1},
        {"stroked glyphs are not culled", "0 0 60 100 re W n", 1, 2},
        {"glyphs of a text clip are not culled", "0 0 60 100 re W n", 4, 2},
        {"nothing inside", "190 0 10 100 re W n", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes =
            TextPagePdf(std::string("q ") + c.clip + " /Pattern cs /P scn /Pattern CS /P SCN BT /F 48 Tf " +
                            std::to_string(c.mode) + " Tr 10 30 Td (l) Tj 100 0 Td (l) Tj ET Q",
                        " >> /Pattern << /P 10 0 R", {pattern});
        UInt64 copies = 0;
        const Ours ours = RenderOurs(bytes, [&copies](PageRenderContext& ctx) { ctx.mp_pattern_work = &copies; });
        EXPECT_TRUE(ours.messages.empty()) << ours.messages[0];
        EXPECT_EQ(copies, c.drawn);
    }
}

// A glyph whose pattern fails as it is read (a /Matrix of three numbers)
// is reported and left out; the glyphs before and after it in the same
// text object are drawn, as pdftoppm draws the page without that glyph.
TEST_F(TextRendering, AGlyphWhosePatternFailsCostsThatGlyphOnly) {
    KZR_REQUIRE_TOOL("pdftoppm");
    support::ScratchDir dir("kzr-render-text-pattern");
    const std::string tiling = "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
                               "/Resources << >>";
    const std::vector<std::string> patterns = {
        "<< " + tiling + " /Length LEN >>\nstream\n1 0 0 rg 0 0 10 10 re f\nendstream",
        "<< " + tiling + " /Matrix [1 0 0] /Length LEN >>\nstream\n0 0 1 rg 0 0 10 10 re f\nendstream"};
    const std::string resources = " >> /Pattern << /P1 10 0 R /P2 11 0 R";
    const std::string after = " 0 0.6 0 rg 150 0 50 100 re f";
    const std::string bytes = TextPagePdf(
        "BT /F 48 Tf 10 30 Td /Pattern cs /P1 scn (H) Tj /P2 scn (g) Tj /P1 scn (A) Tj ET" + after, resources,
        patterns);
    // The reference shows the failing glyph in mode 3, which paints nothing.
    const std::string without = TextPagePdf(
        "BT /F 48 Tf 10 30 Td /Pattern cs /P1 scn (H) Tj 3 Tr (g) Tj 0 Tr (A) Tj ET" + after, resources, patterns);
    const Ours ours = RenderOurs(bytes);
    ASSERT_EQ(ours.messages.size(), 1u);
    EXPECT_NE(ours.messages[0].find("Error: "), std::string::npos) << ours.messages[0];
    const RgbImage ref = testing::RenderWithTool(false, dir.Write("without.pdf", without), dir.File("without"));
    ASSERT_EQ(ref.width, kWidth) << "pdftoppm gave no page";
    EXPECT_GT(MaskOf(ours.image, e_red).count, 400);
    ExpectMasksAgree(ours.image, ref);
}

// Fonts that cannot draw leave their glyphs out and the page goes on: the
// fill after the text object is there, and nothing is reported as a bad
// text block.
TEST_F(TextRendering, FontsThatCannotDrawLeaveTheRestOfThePage) {
    const std::string widths = "/FirstChar 32 /LastChar 126 /Encoding /WinAnsiEncoding";
    const struct {
        const char* name;
        std::string font;
    } cases[] = {
        {"a program that is not a font",
         "<< /Type /Font /Subtype /TrueType /BaseFont /Broken " + widths +
             " /FontDescriptor << /Flags 32 /FontFile2 11 0 R >> >>"},
        {"a font that is not a dictionary", "42"},
        {"a Type3 font without glyph procedures",
         "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1 1] " + widths + " >>"},
        {"a Type3 font with a degenerate matrix",
         "<< /Type /Font /Subtype /Type3 /FontMatrix [0 0 0 0 0 0] /FontBBox [0 0 1 1] /CharProcs << /a 11 0 R >> "
         "/Encoding << /Differences [97 /a] >> >>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* font : {"/G", "/Missing"}) {
            SCOPED_TRACE(font);
            const std::string bytes = TextPagePdf(
                std::string("1 0 0 rg BT ") + font + " 40 Tf 10 40 Td (abc) Tj 0 -20 Td (d) Tj ET "
                "0 0.6 0 rg 150 0 50 100 re f",
                "/G 10 0 R", {c.font, "<< /Length LEN >>\nstream\nnot a font program\nendstream"});
            const Ours ours = RenderOurs(bytes);
            for (const std::string& m : ours.messages) EXPECT_EQ(m.find("Bad text block"), std::string::npos) << m;
            EXPECT_GT(MaskOf(ours.image, e_green).count, 4900);
        }
    }
}

}  // namespace text_render_tests
}  // namespace kzr::PDF
