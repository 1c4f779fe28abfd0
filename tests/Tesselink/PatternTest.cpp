// Pattern fills through the whole converter: the brushes in the page markup,
// the dictionary parts of coloured patterns and the pages' required
// resources, the guarded faults (steps of zero, cells overlapping too many
// neighbours, content that paints with its own pattern, a pattern that
// fails as it is read), and a patterned page rendered by xpstopng and
// mutool against pdftoppm's rendering.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Support/Command.h"
#include "Tesselink/ConvertHarness.h"
#include "Tesselink/PdfRender.h"
#include "PackageParts.h"
#include "TextTestUtil.h"
#include "XpsRenderCheck.h"
#include "Support/Missing.h"

namespace kzr::tesselink::testing {
namespace {

const char* const kDict = "Documents/1/Resources/Patterns/P0.dict";

// A tiling pattern stream: paint type, box, steps, extra entries, content.
std::string TilingObj(int paint_type, const std::string& bbox, const std::string& xstep, const std::string& ystep,
                      const std::string& content, const std::string& extra = "") {
    return "<< /Type /Pattern /PatternType 1 /PaintType " + std::to_string(paint_type) +
           " /TilingType 1 /BBox [" + bbox + "] /XStep " + xstep + " /YStep " + ystep + " " + extra +
           " /Length LEN >>\nstream\n" + content + "\nendstream";
}

const std::string kResources = "<< /Pattern << /P0 20 0 R /P1 21 0 R >> >>";

Converted ConvertOne(const std::string& content, const std::map<unsigned, std::string>& objects,
                     const support::ScratchDir& dir) {
    return ConvertPages({content}, kResources, objects, dir);
}

int OpenCanvases(const std::string& markup) {
    return CountOf(markup, "<Canvas") - CountOf(markup, "<Canvas.");
}

std::string AllErrors(const Converted& c) {
    std::string text;
    for (const auto& e : c.errors) text += e + "\n";
    return text;
}

// These check the keyed structure the Part describes.
class PatternTest : public testing::KeyedVisuals {};

TEST_F(PatternTest, AColouredPatternIsDrawnOnceIntoItsDictionaryAndReferredToFromEveryPage) {
    support::ScratchDir dir;
    const std::string fill = "/Pattern cs /P0 scn 10 10 100 100 re f";
    const Converted c = ConvertPages({fill, fill}, kResources,
                                     {{20, TilingObj(1, "0 0 10 10", "10", "10", "1 0 0 rg 0 0 5 5 re f")}}, dir);
    EXPECT_TRUE(c.errors.empty()) << AllErrors(c);
    const std::string& dict = c.Part(kDict);
    ASSERT_FALSE(dict.empty());
    EXPECT_EQ(CountOf(dict, "x:Key=\"P0\""), 1) << dict;
    EXPECT_EQ(CountOf(dict, "<Path"), 1) << dict;
    int dict_parts = 0;
    for (const auto& [name, data] : c.parts) dict_parts += name.rfind("Documents/1/Resources/Patterns/", 0) == 0;
    EXPECT_EQ(dict_parts, 1);
    for (int page = 1; page <= 2; ++page) {
        const std::string& markup = c.Page(page);
        EXPECT_EQ(CountOf(markup, "Visual=\"{StaticResource P0}\""), 1) << markup;
        EXPECT_EQ(CountOf(markup, "<ResourceDictionary Source=\"/Documents/1/Resources/Patterns/P0.dict\"/>"), 1)
            << markup;
        EXPECT_EQ(CountOf(markup, "TileMode=\"Tile\""), 1) << markup;
        const std::string rels = c.Part("Documents/1/Pages/_rels/" + std::to_string(page) + ".fpage.rels");
        EXPECT_EQ(CountOf(rels, "Target=\"/Documents/1/Resources/Patterns/P0.dict\""), 1) << rels;
    }
}

TEST_F(PatternTest, TheBoxAgainstTheStepsDecidesTheCopiesAndTheClip) {
    struct Case {
        const char* xstep;
        const char* ystep;
        int copies;      // paths filled with the overlap brush
        bool clipped;    // the cell cut to its box
        const char* cell;  // the brush's view box
    };
    const Case cases[] = {
        {"10", "10", 0, false, "Viewbox=\"0,0,10,10\""},
        {"5", "5", 9, false, "Viewbox=\"0,0,10,10\""},
        {"-10", "-10", 0, false, "Viewbox=\"0,0,10,10\""},
        {"20", "20", 0, true, "Viewbox=\"0,0,20,20\""},
        {"5", "10", 3, false, "Viewbox=\"0,0,10,10\""},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(std::string(t.xstep) + " " + t.ystep);
        support::ScratchDir dir;
        const Converted c =
            ConvertOne("/Pattern cs /P0 scn 0 0 200 200 re f",
                       {{20, TilingObj(1, "0 0 10 10", t.xstep, t.ystep, "0 0 1 rg 0 0 10 10 re f")}}, dir);
        EXPECT_TRUE(c.errors.empty()) << AllErrors(c);
        const std::string& dict = c.Part(kDict);
        EXPECT_EQ(CountOf(dict, "Fill=\"{StaticResource tvb}\""), t.copies) << dict;
        EXPECT_EQ(CountOf(dict, "x:Key=\"tvb\""), t.copies ? 1 : 0) << dict;
        EXPECT_EQ(CountOf(dict, "Clip=\""), t.clipped ? 1 : 0) << dict;
        EXPECT_EQ(CountOf(c.Page(1), t.cell), 1) << c.Page(1);
    }
}

TEST_F(PatternTest, ABrokenStepPaintsNothingForThatElementOnly) {
    for (const char* step : {"0", "/Foo"}) {
        SCOPED_TRACE(step);
        support::ScratchDir dir;
        const Converted c = ConvertOne("/Pattern cs /P0 scn 0 0 50 50 re f 0 1 0 rg 60 60 20 20 re f",
                                       {{20, TilingObj(1, "0 0 10 10", step, "10", "0 0 10 10 re f")}}, dir);
        ASSERT_EQ(c.errors.size(), 1u) << AllErrors(c);
        const std::string& page = c.Page(1);
        EXPECT_EQ(CountOf(page, "<VisualBrush"), 0) << page;
        // The later element of the page is still there.
        EXPECT_EQ(CountOf(page, "Fill=\"#00FF00\""), 1) << page;
    }
}

// A pattern that fails as it is read (a /Matrix of three numbers) costs the
// glyphs or the path that paint with it: the glyphs before and after it in
// the same text object and what follows on the page are still written, and
// the canvases stay balanced.
TEST_F(PatternTest, ABrokenPatternCostsOnlyTheElementThatPaintsWithIt) {
    const TextEnvironment environment;
    const std::string broken = TilingObj(1, "0 0 10 10", "10", "10", "0 0 1 rg 0 0 10 10 re f", "/Matrix [1 0 0]");
    const struct {
        const char* what;
        const char* content;
        int glyphs;  // Glyphs elements written, the one of the broken pattern transparent
    } cases[] = {
        {"a glyph", "BT /F1 40 Tf 10 10 Td /Pattern cs /P0 scn (A) Tj /P1 scn (B) Tj /P0 scn (C) Tj ET", 3},
        {"a path", "/Pattern cs /P1 scn 0 0 50 50 re f", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        support::ScratchDir dir;
        const Converted out =
            ConvertPages({std::string(c.content) + " 0 1 0 rg 60 60 20 20 re f"},
                         "<< /Pattern << /P0 20 0 R /P1 21 0 R >> /Font << /F1 22 0 R >> >>",
                         {{20, TilingObj(1, "0 0 10 10", "10", "10", "1 0 0 rg 0 0 10 10 re f")},
                          {21, broken},
                          {22, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}},
                         dir);
        ASSERT_FALSE(out.errors.empty());
        EXPECT_NE(AllErrors(out).find("pattern left out"), std::string::npos) << AllErrors(out);
        const std::string& page = out.Page(1);
        EXPECT_EQ(CountOf(page, "<Glyphs "), c.glyphs) << page;
        EXPECT_EQ(CountOf(page, "Visual=\"{StaticResource P0}\""), c.glyphs ? 2 : 0) << page;
        EXPECT_EQ(CountOf(page, "Fill=\"#00000000\""), 1) << page;
        EXPECT_EQ(CountOf(page, "Fill=\"#00FF00\""), 1) << page;
        EXPECT_EQ(OpenCanvases(page), CountOf(page, "</Canvas>")) << page;
        const std::string& dict = out.Part(kDict);
        EXPECT_EQ(OpenCanvases(dict), CountOf(dict, "</Canvas>")) << dict;
        // Every dictionary part the page loads is written.
        const std::string source = "ResourceDictionary Source=\"/";
        for (size_t at = page.find(source); at != std::string::npos; at = page.find(source, at + 1)) {
            const size_t from = at + source.size();
            EXPECT_NE(out.parts.count(page.substr(from, page.find('"', from) - from)), 0u) << page;
        }
    }
}

TEST_F(PatternTest, ACellOverlappingTooManyNeighboursIsCutToOneStep) {
    support::ScratchDir dir;
    const Converted c = ConvertOne("/Pattern cs /P0 scn 0 0 200 200 re f",
                                   {{20, TilingObj(1, "0 0 100 100", "0.5", "0.5", "0 0 1 rg 0 0 0.25 0.25 re f")}},
                                   dir);
    ASSERT_EQ(c.errors.size(), 1u) << AllErrors(c);
    EXPECT_NE(c.errors[0].find("cut to one step"), std::string::npos) << c.errors[0];
    const std::string& dict = c.Part(kDict);
    EXPECT_EQ(CountOf(dict, "{StaticResource tvb}"), 0);
    EXPECT_EQ(CountOf(dict, "Clip=\""), 1) << dict;
    EXPECT_EQ(CountOf(c.Page(1), "Viewbox=\"0,0,0.5,0.5\""), 1) << c.Page(1);
}

TEST_F(PatternTest, ContentThatPaintsWithItsOwnPatternEnds) {
    // Coloured: the use inside the cell paints nothing; uncoloured: the
    // reader refuses to open the content again.
    for (int paint_type : {1, 2}) {
        SCOPED_TRACE(paint_type);
        support::ScratchDir dir;
        const std::string inner = "/Pattern cs /P0 scn 0 0 10 10 re f";
        const Converted c = ConvertPages(
            {(paint_type == 1 ? std::string("/Pattern cs /P0 scn") : std::string("/CS0 cs 1 0 0 /P0 scn")) +
             " 0 0 100 100 re f"},
            "<< /Pattern << /P0 20 0 R >> /ColorSpace << /CS0 [/Pattern /DeviceRGB] >> >>",
            {{20, TilingObj(paint_type, "0 0 20 20", "20", "20", inner,
                            "/Resources << /Pattern << /P0 20 0 R >> >>")}},
            dir);
        const std::string& page = c.Page(1);
        EXPECT_EQ(OpenCanvases(page), CountOf(page, "</Canvas>")) << page;
        const std::string& dict = c.Part(kDict);
        EXPECT_EQ(OpenCanvases(dict), CountOf(dict, "</Canvas>")) << dict;
        EXPECT_LE(CountOf(page + dict, "<VisualBrush"), 2) << page << dict;
    }
}

TEST_F(PatternTest, TheUsingElementOutlivesTheCellDrawnForIt) {
    // Drawing a cell reads other content; the element that uses the pattern
    // is read afterwards: a path's stroke pattern after its fill pattern's
    // cell (the next text of one text object is the corpus glyph check's).
    support::ScratchDir dir;
    const Converted c = ConvertOne("/Pattern cs /P0 scn /Pattern CS /P1 SCN 4 w 10 10 80 80 re B",
                                   {{20, TilingObj(1, "0 0 10 10", "10", "10", "1 0 0 rg 0 0 5 5 re f")},
                                    {21, TilingObj(1, "0 0 8 8", "8", "8", "0 0 1 rg 0 0 4 4 re f")}},
                                   dir);
    EXPECT_TRUE(c.errors.empty()) << AllErrors(c);
    const std::string& page = c.Page(1);
    const size_t fill = page.find("<Path.Fill>"), stroke = page.find("<Path.Stroke>");
    ASSERT_NE(fill, std::string::npos) << page;
    ASSERT_NE(stroke, std::string::npos) << page;
    EXPECT_NE(page.find("Visual=\"{StaticResource P0}\"", fill), std::string::npos) << page;
    EXPECT_NE(page.find("Visual=\"{StaticResource P1}\"", stroke), std::string::npos) << page;
    EXPECT_EQ(CountOf(page, "ResourceDictionary Source"), 2) << page;
    EXPECT_EQ(OpenCanvases(page), CountOf(page, "</Canvas>")) << page;
}

TEST_F(PatternTest, AnUncolouredPatternIsDrawnInlineInTheColourOfEachUse) {
    support::ScratchDir dir;
    const Converted c = ConvertPages(
        {"/CS0 cs 1 0 0 /P0 scn 0 0 50 50 re f 0 0 1 /P0 scn 60 60 50 50 re f"},
        "<< /Pattern << /P0 20 0 R >> /ColorSpace << /CS0 [/Pattern /DeviceRGB] >> >>",
        {{20, TilingObj(2, "0 0 10 10", "10", "10", "0 0 5 5 re f")}}, dir);
    EXPECT_TRUE(c.errors.empty()) << AllErrors(c);
    const std::string& page = c.Page(1);
    EXPECT_EQ(CountOf(page, "<VisualBrush.Visual>"), 2) << page;
    EXPECT_EQ(CountOf(page, "Fill=\"#FF0000\""), 1) << page;
    EXPECT_EQ(CountOf(page, "Fill=\"#0000FF\""), 1) << page;
    EXPECT_TRUE(c.Part(kDict).empty());
}

TEST_F(PatternTest, AColouredPatternInsideAnotherColouredCellIsInlined) {
    support::ScratchDir dir;
    const Converted c = ConvertOne(
        "/Pattern cs /P0 scn 0 0 100 100 re f",
        {{20, TilingObj(1, "0 0 20 20", "20", "20", "/Pattern cs /P1 scn 0 0 10 10 re f",
                        "/Resources << /Pattern << /P1 21 0 R >> >>")},
         {21, TilingObj(1, "0 0 4 4", "4", "4", "1 0 0 rg 0 0 2 2 re f")}},
        dir);
    EXPECT_TRUE(c.errors.empty()) << AllErrors(c);
    const std::string& dict = c.Part(kDict);
    EXPECT_EQ(CountOf(dict, "<VisualBrush.Visual>"), 1) << dict;
    EXPECT_EQ(CountOf(dict, "StaticResource P1"), 0) << dict;
    EXPECT_EQ(CountOf(dict, "ResourceDictionary Source"), 0) << dict;
    EXPECT_EQ(CountOf(c.Page(1), "Visual=\"{StaticResource P0}\""), 1);
}

TEST_F(PatternTest, FarApartTilesGiveOneBrushPlacedOnTheVisibleTile) {
    support::ScratchDir dir;
    // Tiles 1000 apart; the clip shows only the tile at (1000, 0) shifted
    // by the pattern matrix to (-900, 50), i.e. page (100, 50).
    const Converted c = ConvertOne("20 20 150 150 re W n /Pattern cs /P0 scn 0 0 200 200 re f",
                                   {{20, TilingObj(1, "0 0 30 30", "1000", "1000", "0 1 0 rg 0 0 30 30 re f",
                                                   "/Matrix [1 0 0 1 -900 50]")}},
                                   dir);
    EXPECT_TRUE(c.errors.empty()) << AllErrors(c);
    const std::string& page = c.Page(1);
    EXPECT_EQ(CountOf(page, "TileMode="), 0) << page;
    EXPECT_EQ(CountOf(page, "Viewbox=\"0,0,30,30\""), 1) << page;
    EXPECT_EQ(CountOf(page, "Viewport=\"1000,0,30,30\""), 1) << page;
}

TEST_F(PatternTest, AStencilImagePaintedWithAPatternGetsThePatternBrush) {
    support::ScratchDir dir;
    const Converted c = ConvertPages(
        {"/Pattern cs /P0 scn q 100 0 0 100 50 50 cm /Im0 Do Q"},
        "<< /Pattern << /P0 20 0 R >> /XObject << /Im0 22 0 R >> >>",
        {{20, TilingObj(1, "0 0 10 10", "10", "10", "1 0 0 rg 0 0 5 5 re f")},
         {22, "<< /Type /XObject /Subtype /Image /ImageMask true /Width 8 /Height 2 /BitsPerComponent 1 "
              "/Filter /ASCIIHexDecode /Length LEN >>\nstream\nF0 0F>\nendstream"}},
        dir);
    EXPECT_TRUE(c.errors.empty()) << AllErrors(c);
    const std::string& page = c.Page(1);
    EXPECT_EQ(CountOf(page, "Visual=\"{StaticResource P0}\""), 1) << page;
    EXPECT_EQ(CountOf(page, "<Path.OpacityMask>"), 1) << page;
    // The pattern space is reached through the image's unit square: the
    // brush scales the 10-unit cell down to a hundredth of it.
    EXPECT_NE(page.find("Transform=\"0.01,0,0,-0.01,-0.5,1.5\""), std::string::npos) << page;
}


TEST_F(PatternTest, PatternedPagesLookAsPdftoppmDrawsThem) {
    if (!support::HaveTool("pdftoppm")) KZR_SKIP_MISSING("pdftoppm");
    support::ScratchDir dir;
    // A coloured checker with overlapping copies, an uncoloured pattern in
    // blue, and a coloured one nested in another's cell.
    const std::string bytes = PagesFile(
        {"/Pattern cs /P0 scn 10 10 80 80 re f /CS0 cs 0 0 1 /P1 scn 110 10 80 80 re f "
         "/Pattern cs /P2 scn 10 110 180 80 re f"},
        "<< /Pattern << /P0 20 0 R /P1 21 0 R /P2 22 0 R >> /ColorSpace << /CS0 [/Pattern /DeviceRGB] >> >>",
        {{20, TilingObj(1, "0 0 20 20", "10", "10", "1 0 0 rg 0 0 5 5 re f 0 0.5 0 rg 5 5 5 5 re f")},
         {21, TilingObj(2, "0 0 8 8", "8", "8", "0 0 4 8 re f")},
         {22, TilingObj(1, "0 0 40 40", "40", "40", "/Pattern cs /P0 scn 0 0 20 40 re f",
                        "/Resources << /Pattern << /P0 20 0 R >> >>")}});
    const std::string pdf_path = dir.Write("patterns.pdf", bytes);
    PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    const Converted c = ConvertDocument(doc, dir);
    EXPECT_TRUE(c.errors.empty()) << AllErrors(c);

    const support::CommandResult r =
        support::RunCommand({"pdftoppm", "-r", "96", "-singlefile", pdf_path, dir.File("reference")});
    ASSERT_EQ(r.status, 0) << r.output;
    xps::testing::Render reference;
    ASSERT_TRUE(ReadPpm(dir.File("reference.ppm"), reference));
    reference.dpi = 96;
    // Page units of 1/96 inch, y down: 4/3 of the points.
    const double k = 4.0 / 3.0;
    // xpstopng draws no visual brush whose visual is a keyed resource, so
    // it is held to the inline (uncoloured) pattern and the blank gap only;
    // mutool draws both kinds.
    struct Area {
        double box[4];
        bool keyed;
    };
    const Area areas[] = {{{15 * k, 115 * k, 85 * k, 185 * k}, true},     // checker
                          {{118 * k, 115 * k, 182 * k, 185 * k}, false},  // blue stripes, whole periods
                          {{15 * k, 15 * k, 185 * k, 85 * k}, true},      // nested
                          {{95 * k, 95 * k, 105 * k, 105 * k}, false}};   // blank
    for (xps::testing::Renderer renderer : {xps::testing::Renderer::e_xpstopng, xps::testing::Renderer::e_mutool}) {
        if (!xps::testing::HaveRenderer(renderer)) {
            ADD_FAILURE() << "SKIPPED check: " << xps::testing::RendererName(renderer) << " is not installed";
            continue;
        }
        const xps::testing::Render render =
            xps::testing::RenderPage(renderer, c.package_path, 1, 96, dir.Path().string());
        ASSERT_TRUE(render.ran) << render.log;
        EXPECT_TRUE(xps::testing::CleanLog(render.log)) << render.log;
        for (const auto& [area, keyed] : areas) {
            if (keyed && renderer == xps::testing::Renderer::e_xpstopng) continue;
            EXPECT_TRUE(AreaColoursMatch(render, reference, area[0], area[1], area[2], area[3]))
                << xps::testing::RendererName(renderer);
        }
    }
}

// The converter's default: a coloured cell and an alpha soft mask travel
// inline in the brushes that use them, so a reader that resolves no visual
// by key (xpstopng) still draws them.
TEST(InlineVisualTest, ColouredCellsAndMasksAreInlineAndEveryReaderDrawsThem) {
    support::ScratchDir dir;
    const std::map<unsigned, std::string> objects = {
        {20, TilingObj(1, "0 0 10 10", "10", "10", "1 0 0 rg 0 0 10 10 re f")},
        {22, "<< /Type /ExtGState /SMask << /Type /Mask /S /Alpha /G 23 0 R >> >>"},
        {23, "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency >> /Length LEN >>\n"
             "stream\n0 0 0 rg 120 0 80 200 re f\nendstream"}};
    const Converted c = ConvertPages({"/Pattern cs /P0 scn 0 100 100 100 re f q /M gs 0 0 1 rg 100 0 100 100 re f Q"},
                                     "<< /Pattern << /P0 20 0 R >> /ExtGState << /M 22 0 R >> >>", objects, dir);
    const std::string& page = c.Page(1);
    EXPECT_EQ(CountOf(page, "{StaticResource"), 0) << page;
    EXPECT_EQ(CountOf(page, "<VisualBrush.Visual>"), 2) << page;
    using xps::testing::Renderer;
    for (Renderer r : {Renderer::e_xpstopng, Renderer::e_mutool}) {
        SCOPED_TRACE(xps::testing::RendererName(r));
        if (!xps::testing::HaveRenderer(r)) FAIL() << "not installed";
        const xps::testing::Render render = xps::testing::RenderPage(r, c.package_path, 1, 96, dir.File(""));
        ASSERT_TRUE(render.ran) << render.log;
        // The pattern's red fills the top left quarter (page y down).
        double rgb[3];
        render.MeanColor(10, 10, 120, 120, rgb);
        EXPECT_GT(rgb[0], 200);
        EXPECT_LT(rgb[1], 60);
        // The mask lets the blue through only where its form paints (x > 120 pt).
        EXPECT_TRUE(render.HasInk(175, 160, 260, 260));
        EXPECT_FALSE(render.HasInk(140, 160, 150, 260));
    }
}

// A single coloured cell filling a path inside a clip and a moved canvas,
// where libgxps draws an untiled visual brush in part or not at all: the
// cell goes into canvases clipped to the path and the cell, before the
// path's stroke, and every reader draws it where pdftoppm does.
TEST(InlineVisualTest, ASingleCellFillingAPathIsDrawnInClippedCanvases) {
    if (!support::HaveTool("pdftoppm")) FAIL() << "pdftoppm is not installed";
    support::ScratchDir dir;
    // One tile at page (90, 90) to (150, 150): green, with a red square at
    // (100, 100) to (120, 120); the filled square is page 40 to 140.
    const std::string bytes = PagesFile(
        {"q 1 0 0 1 -40 -40 cm 50 50 150 150 re W n /Pattern cs /P0 scn 0 0 0 RG 80 80 100 100 re B Q"},
        "<< /Pattern << /P0 20 0 R >> >>",
        {{20, TilingObj(1, "0 0 60 60", "1000", "1000", "0 1 0 rg 0 0 60 60 re f 1 0 0 rg 10 10 20 20 re f",
                        "/Matrix [1 0 0 1 90 90]")}});
    const std::string pdf_path = dir.Write("cell.pdf", bytes);
    PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    const Converted c = ConvertDocument(doc, dir);
    EXPECT_TRUE(c.errors.empty()) << AllErrors(c);
    const std::string& page = c.Page(1);
    EXPECT_EQ(CountOf(page, "VisualBrush"), 0) << page;
    EXPECT_NE(page.find("<Canvas Clip=\"F1 M80,80 h100 v100 h-100 Z \">"), std::string::npos) << page;
    EXPECT_GT(page.find("Stroke=\"#000000\""), page.find("Fill=\"#FF0000\"")) << page;

    const xps::testing::Render reference = RenderPdfPage(pdf_path, dir.File("reference"), 96);
    ASSERT_TRUE(reference.ran) << reference.log;
    const double k = 4.0 / 3.0;  // page units of 1/96 inch, y down
    const double h = 200 * k;
    for (xps::testing::Renderer renderer : {xps::testing::Renderer::e_xpstopng, xps::testing::Renderer::e_mutool}) {
        SCOPED_TRACE(xps::testing::RendererName(renderer));
        if (!xps::testing::HaveRenderer(renderer)) FAIL() << "not installed";
        const xps::testing::Render render =
            xps::testing::RenderPage(renderer, c.package_path, 1, 96, dir.Path().string());
        ASSERT_TRUE(render.ran) << render.log;
        EXPECT_TRUE(xps::testing::CleanLog(render.log)) << render.log;
        // The red square, the green beside it, and the filled square's
        // corner that the cell does not reach.
        EXPECT_TRUE(AreaColoursMatch(render, reference, 104 * k, h - 116 * k, 116 * k, h - 104 * k));
        EXPECT_TRUE(AreaColoursMatch(render, reference, 124 * k, h - 136 * k, 136 * k, h - 124 * k));
        EXPECT_TRUE(AreaColoursMatch(render, reference, 50 * k, h - 80 * k, 80 * k, h - 50 * k));
        double rgb[3];
        render.MeanColor(104 * k, h - 116 * k, 116 * k, h - 104 * k, rgb);
        EXPECT_GT(rgb[0], 200);
        EXPECT_LT(rgb[1], 60);
    }
}

// A translucent path that is filled and stroked takes its opacity as the
// element's: its single cell stays its brush, which that opacity covers.
TEST(InlineVisualTest, ASingleCellFillingATranslucentPathStaysItsBrush) {
    support::ScratchDir dir;
    const Converted c = ConvertPages(
        {"/G gs /Pattern cs /P0 scn 0 0 0 RG 80 80 100 100 re B"},
        "<< /Pattern << /P0 20 0 R >> /ExtGState << /G 21 0 R >> >>",
        {{20, TilingObj(1, "0 0 60 60", "1000", "1000", "0 1 0 rg 0 0 60 60 re f", "/Matrix [1 0 0 1 90 90]")},
         {21, "<< /Type /ExtGState /CA 0.5 /ca 0.5 >>"}},
        dir);
    EXPECT_TRUE(c.errors.empty()) << AllErrors(c);
    const std::string& page = c.Page(1);
    EXPECT_EQ(CountOf(page, "<VisualBrush "), 1) << page;
    EXPECT_NE(page.find("Opacity=\"0.5\""), std::string::npos) << page;
}

}  // namespace
}  // namespace kzr::tesselink::testing
