// One package holding every element kind of the page model, written in both
// flavours and rendered by two independent readers: every page renders
// without an error or warning, with ink where elements were put and none
// where none were; and our reader reads every page back into the same markup.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include "Support/ScratchDir.h"
#include "XPS/FixedPage.h"
#include "XPS/Package.h"
#include "XPS/PageReader.h"
#include "XPS/XPSReader.h"
#include "XPS/TextHelpers.h"
#include "XPS/XPSContext.h"
#include "XPSTestBrush.h"
#include "XpsRenderCheck.h"
#include "Support/Missing.h"

namespace kzr::xps {
namespace {

using testing::Renderer;
using testing::Solid;

// A rectangle of the page in page units, from its top left to its bottom right corner, and whether
// the render must show ink in it. The text names the spot in failure messages.
struct Area {
    double x0, y0, x1, y1;
    bool ink;
    const char* what;
};

// Page units are 1/96 inch, so a render at 96 dpi has one pixel per unit and the areas below can
// be read as pixels.
constexpr double kPageSize = 240;

// Glyph indices and advances (hundredths of the em) from the font's cmap.
struct FontMetrics {
    // Takes the text byte by byte, so it is meant for ASCII. The result is empty if FreeType or
    // the font cannot be opened, which the caller checks by its size.
    std::vector<GlyphIndexEntry> Run(const std::string& text) const {
        std::vector<GlyphIndexEntry> run;
        FT_Library library = nullptr;
        FT_Face face = nullptr;
        if (FT_Init_FreeType(&library) != 0) return run;
        if (FT_New_Face(library, testing::TestFontPath().c_str(), 0, &face) == 0) {
            for (char c : text) {
                GlyphIndexEntry e;
                e.hasIndex = 1;
                // A character the font lacks gives index 0, the missing glyph; the entry is still
                // added, so entries and characters stay in step.
                e.glyphIndex = static_cast<UInt16>(FT_Get_Char_Index(face, static_cast<FT_ULong>(c)));
                if (FT_Load_Glyph(face, e.glyphIndex, FT_LOAD_NO_SCALE) == 0) {
                    e.hasAdvance = 1;
                    // Unscaled loading gives font units: 1479 at 2048 units per em becomes about
                    // 72.2. If the glyph does not load, the entry goes without an advance.
                    e.advance = 100.0 * face->glyph->advance.x / face->units_per_EM;
                }
                run.push_back(e);
            }
            FT_Done_Face(face);
        }
        FT_Done_FreeType(library);
        return run;
    }
};

// Wraps what the body writes in the XML declaration and a FixedPage element. One header object
// writes both start and end, and the body gets a factory that no other page has used.
std::string Page(XPSContext& context, const std::function<void(ElementFactory&, Filters::FilterWriter&)>& body) {
    return testing::WriteMarkup([&](Filters::FilterWriter& out) {
        WriteXMLDeclaration(out);
        FixedPageHeader header("en-US", kPageSize, kPageSize);
        header.WriteStart(context, out);
        ElementFactory factory;
        body(factory, out);
        header.WriteEnd(context, out);
    });
}

// Paths: abbreviated data, a transformed geometry (PathGeometry element), the
// verbose form with an unstroked segment, and a dashed stroke.
std::string PathsPage(XPSContext& context) {
    return Page(context, [&](ElementFactory& factory, Filters::FilterWriter& out) {
        // Clear empties the path builder before each new figure; without it the earlier segments
        // would be written again with the next path.
        factory.Clear();
        factory.AddRect(20, 20, 40, 40);
        Path& square = factory.GetPath();
        square.SetPathData(&factory.GetPathDataBuilder());
        square.SetFill(Solid());
        square.Write(context, out);

        factory.Clear();
        factory.SetFillRule(true);
        factory.MoveTo(false, 20, 100);
        factory.CurveTo(false, 20, 80, 60, 80, 60, 100);
        factory.LineTo(false, 60, 140);
        // A relative step: from (60, 140) by (-40, 0) to (20, 140), the lower left corner of the
        // shape.
        factory.LineTo(true, -40, 0);
        factory.ClosePath();
        // A copy of the builder's geometry, so that the transform belongs to this path alone. It
        // moves the shape from x 20 to 60 over to 120 to 160, where kExpected looks for it.
        PathGeometry shape = factory.GetPathDataBuilder();
        shape.m_transform.Translate(100, 0);
        Path& curved = factory.GetPath();
        curved.SetPathData(&shape);
        curved.SetFill(Solid("#FF0000C0"));
        curved.Write(context, out);

        // An unfilled second figure needs the verbose form; the stroke shows it.
        PathGeometry verbose;
        verbose.Append('M', {20, 170});
        verbose.Append('L', {60, 170});
        verbose.Append('v', {40});
        // A half circle of radius 20 from (60, 210) back to (20, 210), bulging downwards and
        // closing the filled figure.
        verbose.Append('A', {20, 20, 0, 0, 1, 20, 210});
        verbose.Append('z', {});
        // Switches the fill off for the figure that follows. That figure is left open: filled, its
        // triangle would cover the area at (170, 30) to (190, 50) that has to stay blank.
        verbose.Append('y', {0});
        verbose.Append('M', {100, 20});
        verbose.Append('H', {200});
        verbose.Append('L', {200, 100});
        // Goes with the 'y' entry above; the two must agree that not every figure is filled.
        verbose.m_all_filled = false;
        Path& full = factory.GetPath();
        full.SetPathData(&verbose);
        full.SetFill(Solid("#FF008000"));
        full.SetStroke(Solid());
        full.SetStrokeThickness(4);
        full.Write(context, out);

        factory.Clear();
        factory.MoveTo(false, 110, 190);
        factory.LineTo(false, 200, 190);
        Path& stroked = factory.GetPath();
        stroked.SetPathData(&factory.GetPathDataBuilder());
        stroked.SetStroke(Solid());
        stroked.SetStrokeThickness(6);
        // Dash lengths count in stroke thicknesses: at 6 units wide, a dash of 12 and a gap of 6.
        // The area checked spans several of them, so it holds ink wherever the dashes fall.
        stroked.SetStrokeDashArray({2, 1});
        stroked.SetStrokeStartLineCap(e_RoundCap);
        stroked.SetStrokeLineJoin(e_BevelJoin);
        stroked.Write(context, out);
    });
}

// Nested canvases with transforms and clips (attribute and property element)
// around a rectangle larger than the clips, and a glyph run.
std::string CanvasGlyphsPage(XPSContext& context, const std::string& font_part) {
    return Page(context, [&](ElementFactory& factory, Filters::FilterWriter& out) {
        Canvas& outer = factory.GetCanvas();
        // The clip is given in the canvas's own coordinates and moves with it: 0 to 100 becomes 20
        // to 120 on the page.
        outer.SetRenderTransform(Common::Matrix2D(1, 0, 0, 1, 20, 20));
        factory.SetRectangle({0, 0, 100, 100}, false);
        outer.SetClip(&factory.GetPathDataBuilder());
        outer.Write(context, out);

        Canvas& inner = factory.GetCanvas();
        // Adds to the outer transform. The clip of 30 is doubled to 60 and then shifted, so the
        // inner canvas shows through at 20 to 80 on the page, and 85 to 115 tests that it ends
        // there.
        inner.SetRenderTransform(Common::Matrix2D(2, 0, 0, 2, 0, 0));
        factory.SetRectangle({0, 0, 30, 30}, true);
        inner.SetClip(&factory.GetPathDataBuilder());
        inner.SetOpacity(0.75);
        inner.Write(context, out);

        factory.Clear();
        // Reaches beyond both clips on every side, so any edge seen in the render comes from a
        // clip and not from the rectangle.
        factory.AddRect(-50, -50, 500, 500);
        Path& big = factory.GetPath();
        big.SetPathData(&factory.GetPathDataBuilder());
        big.SetFill(Solid());
        big.Write(context, out);
        // One end tag for each canvas, inner then outer. The glyph run after them is outside both
        // clips and transforms.
        factory.GetCanvasEnd().Write(context, out);
        factory.GetCanvasEnd().Write(context, out);

        Glyphs& glyphs = factory.GetGlyphs(Glyphs::e_StandardGlyphs);
        glyphs.SetFontUri(font_part);
        // An em size of 1 is enlarged by the transform below to 40 units, with the baseline
        // starting at (20, 210). A reader that ignores the transform leaves only a speck at the
        // page corner.
        glyphs.SetFontRenderingEmSize(1);
        glyphs.SetFontOrigin({0, 0});
        glyphs.SetRenderTransform(Common::Matrix2D(40, 0, 0, 40, 20, 210));
        std::vector<GlyphIndexEntry> run = FontMetrics().Run("HIH");
        // A failed ASSERT leaves only this lambda, which it may do because the lambda returns
        // nothing; Page still closes the page element.
        ASSERT_EQ(run.size(), 3u);
        ASSERT_NE(run[0].glyphIndex, 0) << "no glyph for H in " << testing::TestFontPath();
        // Offsets are in hundredths of the em, so the middle glyph moves by 4 units vertically and
        // 2 horizontally. It makes the indices carry all their fields through writing and reading.
        run[1].vOffset = 10;
        run[1].uOffset = 5;
        glyphs.SetIndices(run);
        glyphs.SetText(UString(StringRef("HIH")));
        glyphs.SetFill(Solid());
        glyphs.Write(context, out);
    });
}

// Property-element forms: a Canvas.Clip (a transformed geometry) and a figure
// with unstroked segments (the verbose form). xpstopng renders this page
// without complaint but ignores Canvas.Clip and leaves out the fill of
// unstroked segments, so only mutool's render is checked for ink.
std::string PropertyElementsPage(XPSContext& context) {
    return Page(context, [&](ElementFactory& factory, Filters::FilterWriter& out) {
        Canvas& canvas = factory.GetCanvas();
        PathGeometry clip;
        clip.Append('M', {0, 0});
        clip.Append('L', {20, 0});
        clip.Append('L', {20, 20});
        clip.Append('L', {0, 20});
        clip.Append('Z', {});
        // The transform is what forces the property element. It triples the clip from 20 to 60
        // units, which is why ink is expected up to 55 and none from 65 on.
        clip.m_transform.Scale(3, 3);
        canvas.SetClip(&clip);
        canvas.Write(context, out);
        factory.Clear();
        factory.AddRect(0, 0, 500, 500);
        Path& big = factory.GetPath();
        big.SetPathData(&factory.GetPathDataBuilder());
        big.SetFill(Solid());
        big.Write(context, out);
        factory.GetCanvasEnd().Write(context, out);

        PathGeometry unstroked;
        unstroked.Append('M', {120, 120});
        // Marks the segments after it as unstroked, in agreement with m_all_stroked below. The
        // path gets a fill and no stroke, so ink inside it shows that the fill survives.
        unstroked.Append('x', {0});
        unstroked.Append('L', {200, 120});
        unstroked.Append('L', {200, 200});
        unstroked.Append('L', {120, 200});
        unstroked.Append('Z', {});
        unstroked.m_all_stroked = false;
        Path& path = factory.GetPath();
        path.SetPathData(&unstroked);
        path.SetFill(Solid());
        path.Write(context, out);
    });
}

// One list per page, in the order the test builds the pages. Blank areas keep a few units away
// from the edges of shapes, so that smoothed edge pixels do not count as ink.
const std::vector<std::vector<Area>> kExpected = {
    {{25, 25, 55, 55, true, "abbreviated square"},
     {125, 95, 155, 135, true, "transformed geometry"},
     {40, 174, 56, 190, true, "filled figure of the verbose geometry"},
     {120, 17, 180, 23, true, "stroke of the unfilled figure"},
     {170, 30, 190, 50, false, "inside the unfilled figure"},
     {120, 187, 195, 193, true, "dashed stroke"},
     {70, 20, 95, 60, false, "between square and curve"},
     {170, 110, 235, 170, false, "right of the curve"},
     {70, 200, 235, 235, false, "below the stroke"}},
    {{25, 25, 75, 75, true, "inside both clips"},
     {85, 25, 115, 115, false, "inside the outer clip, outside the inner"},
     {130, 20, 235, 150, false, "outside the outer clip"},
     {22, 182, 100, 208, true, "glyph run"},
     {150, 170, 235, 235, false, "right of the glyph run"}},
    {{0, 0, kPageSize, kPageSize, false, "the empty page"}},
    {{5, 5, 55, 55, true, "inside the property-element clip"},
     {65, 5, 235, 55, false, "right of the property-element clip"},
     {5, 65, 55, 235, false, "below the property-element clip"},
     {130, 130, 190, 190, true, "figure of unstroked segments"}},
};
// An index into kExpected, counted from 0.
constexpr size_t kPropertyElementsPage = 3;

// The parameter is the flavour: true for OpenXPS, false for XPS.
class XPSPackageRender : public ::testing::TestWithParam<bool> {};

TEST_P(XPSPackageRender, EveryPageRendersCleanlyWithInkWhereElementsAre) {
    const bool openxps = GetParam();
    XPSContext context;
    // Set before any name or markup is made, since both come from this context.
    context.SetOpenXPS(openxps);
    const std::string font_part = context.GetPartName("LiberationSans-Regular", XPSContext::e_Font);
    const std::string program = support::ReadFile(testing::TestFontPath());
    ASSERT_FALSE(program.empty()) << testing::TestFontPath() << " (fonts-liberation2) is missing";

    std::vector<testing::TestPage> pages(4);
    pages[0].markup = PathsPage(context);
    pages[1].markup = CanvasGlyphsPage(context, "LiberationSans-Regular");
    pages[1].required_resources = {font_part};
    pages[2].markup = Page(context, [](ElementFactory&, Filters::FilterWriter&) {});
    pages[3].markup = PropertyElementsPage(context);
    const std::string package =
        testing::BuildPackage(openxps, pages, {{font_part, testing::ObfuscateFont(program, font_part), "", true}});

    // Our reader reads each page back into elements that write the same markup.
    Package read(std::vector<unsigned char>(package.begin(), package.end()));
    XPSReader reader(read);
    // An ASSERT, because the loop below reads as many pages as were written.
    ASSERT_EQ(pages.size(), reader.GetPages().size());
    XPSContext keep_names;
    // Resource names must come back as they were in the source, or the markup comparison below
    // would fail on names alone.
    keep_names.SetKeepSourceNames(true);
    keep_names.SetOpenXPS(openxps);
    for (size_t i = 0; i < pages.size(); ++i) {
        auto page = reader.ReadPage(i);
        // The test brush writes an opaque colour with its alpha pair, a real
        // solid colour brush without it.
        std::string expected = pages[i].markup;
        // Shortens "#FF008000" to "#008000". The closing quote 10 characters after the opening one
        // proves eight digits; a six-digit colour that merely starts with FF is stepped over.
        for (size_t at = 0; (at = expected.find("\"#FF", at)) != std::string::npos;)
            if (at + 11 < expected.size() && expected[at + 10] == '"') expected.erase(at + 2, 2);
            else ++at;
        EXPECT_EQ(expected, testing::WriteMarkup([&](Filters::FilterWriter& out) {
                      WriteXMLDeclaration(out);
                      WriteFixedPage(*page, keep_names, out);
                  })) << "page " << i + 1;
    }

    support::ScratchDir dir("xps-render");
    const std::string path = dir.Write(openxps ? "pages.oxps" : "pages.xps", package);
    for (Renderer renderer : {Renderer::e_xpstopng, Renderer::e_mutool}) {
        // Checked only here, so the comparison with our own reader has already run when a renderer
        // is not installed.
        if (!testing::HaveRenderer(renderer)) KZR_SKIP_MISSING(RendererName(renderer));
        for (size_t page = 0; page < kExpected.size(); ++page) {
            SCOPED_TRACE(std::string(RendererName(renderer)) + ", page " + std::to_string(page + 1));
            // Renderers count pages from 1, the lists here from 0.
            const testing::Render render =
                testing::RenderPage(renderer, path, static_cast<int>(page + 1), 96, dir.Path().string());
            ASSERT_TRUE(render.ran) << render.log;
            EXPECT_TRUE(testing::CleanLog(render.log)) << render.log;
            EXPECT_EQ(render.width, static_cast<int>(kPageSize));
            // Comes after the checks of log and size, so this page must still render cleanly in
            // xpstopng; only its ink goes unchecked.
            if (renderer == Renderer::e_xpstopng && page == kPropertyElementsPage) continue;
            for (const Area& a : kExpected[page])
                EXPECT_EQ(render.HasInk(a.x0, a.y0, a.x1, a.y1), a.ink) << a.what << "\n" << pages[page].markup;
        }
    }
}

// Names the two runs after their flavour instead of by number.
INSTANTIATE_TEST_SUITE_P(Flavours, XPSPackageRender, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("OpenXPS") : std::string("XPS");
                         });

}  // namespace
}  // namespace kzr::xps
