// Path elements of small pages drawn through the render context, compared
// with two independent renderers (pdftoppm and mutool draw at 72 dpi): thin
// fills, the knockout of a fill under its translucent stroke, hinted clips,
// colours that paint nothing, and what culling leaves out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "PDF/Content/ElementReader.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/Render/PDFAGG/ClipStack.h"
#include "PDF/Render/PDFAGG/ContextRenderSupport.h"
#include "PDF/Render/PDFAGG/EnhancedPathHinter.h"
#include "PDF/Render/PDFAGG/FillTestSupport.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"
#include "PDF/Render/PageCompareSupport.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

using fill_testing::FillPath;
using fill_testing::FillPathElement;
using testing::RgbImage;

constexpr int kSide = 40;  // points, and pixels at 72 dpi

std::string SquarePagePdf(const std::string& content, const std::string& resources,
                          const std::vector<std::string>& extra = {}) {
    return testing::SquarePagePdf(kSide, content, resources, extra);
}

using Ours = testing::ContextRender;
using testing::ContextStep;

Ours RenderWithContext(const std::string& bytes, const ContextStep& before = {}, const ContextStep& after = {}) {
    return testing::RenderWithContext(bytes, kSide, kSide, before, after);
}

// Darkness (255 per black pixel, from the green channel) summed over the
// page.
long Ink(const RgbImage& image) {
    long sum = 0;
    for (size_t i = 1; i < image.rgb.size(); i += 3) sum += 255 - image.rgb[i];
    return sum;
}

// Every inked pixel of a lies within one pixel of an inked pixel of b.
bool InkNear(const RgbImage& a, const RgbImage& b) {
    const auto inked = [](const RgbImage& r, int x, int y) { return r.At(x, y)[1] < 250; };
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (!inked(a, x, y)) continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    near = xx >= 0 && yy >= 0 && xx < b.width && yy < b.height && inked(b, xx, yy);
                }
            if (!near) return false;
        }
    }
    return true;
}

// Fills thinner than a pixel stay visible: the hinter widens thin
// rectangles to a pixel and reduces shapes without area to lines, which are
// drawn as hairlines. pdftoppm draws all of them along the same pixels
// (mutool draws thin rectangles faint and shapes without area not at all).
TEST(PathRendering, ThinFillsStayVisibleWherePdftoppmDrawsThem) {
    KZR_REQUIRE_TOOL("pdftoppm");
    KZR_REQUIRE_TOOL("mutool");
    support::ScratchDir dir("kzr-render-thin");
    const struct {
        const char* name;
        const char* content;
    } cases[] = {
        {"horizontal, 0.1 high", "0 g 5 10.3 30 0.1 re f"},
        {"vertical, 0.1 wide", "0 g 10.3 5 0.1 30 re f"},
        {"horizontal, 0.3 high", "0 g 5 10.3 30 0.3 re f"},
        {"rectangle of no height", "0 g 5 10 30 0 re f"},
        {"closed diagonal line", "0 g 5 10.5 m 35 20.5 l h f"},
        {"vertical line there and back", "0 g 20 5 m 20 35 l 20 5 l f"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string bytes = SquarePagePdf(cases[i].content, "<< >>");
        const testing::ToolRenders tools = testing::RenderWithBothTools(dir, "thin" + std::to_string(i), bytes);
        const RgbImage& pop = tools.poppler;
        const RgbImage& mu = tools.mupdf;
        ASSERT_EQ(pop.width, kSide) << "pdftoppm gave no page";
        ASSERT_EQ(mu.width, kSide) << "mutool gave no page";
        const RgbImage ours = RenderWithContext(bytes).image;
        const long ink = Ink(ours);
        EXPECT_GT(ink, 0);
        EXPECT_GE(ink, std::min(Ink(pop), Ink(mu))) << "pdftoppm " << Ink(pop) << ", mutool " << Ink(mu);
        EXPECT_TRUE(InkNear(ours, pop)) << "ours beside pdftoppm's";
        EXPECT_TRUE(InkNear(pop, ours)) << "pdftoppm's beside ours";
    }
}

struct ToolCase {
    const char* name;
    std::string content;
    std::string resources;
    std::vector<std::string> extra;
    // Floors of the matching share (within 8 levels), percent; a negative
    // floor is not compared.
    double poppler_floor;
    double mupdf_floor;
};

const char* const kOpacity = "<< /ExtGState << /A << /CA 0.5 >> >> >>";

std::vector<ToolCase> ToolCases() {
    return {
        // Where the half-transparent stroke covers the fill only the stroke
        // over the paper shows, as mutool draws it; pdftoppm composites the
        // stroke over the fill there.
        {"fill under translucent stroke", "/A gs 1 0 0 rg 0 0 1 RG 6 w 10 10 20 20 re B", kOpacity, {}, 85, 99.9},
        // The same inside a clip of coverage: the knockout's level combines
        // with it and goes again before the stroke.
        {"fill under translucent stroke, clipped",
         "0 0 m 40 0 l 0 40 l h W n /A gs 1 0 0 rg 0 0 1 RG 6 w 10 10 20 20 re B", kOpacity, {}, 85, 99.9},
        // With an opaque stroke the fill is painted normally.
        {"fill under opaque stroke", "1 0 0 rg 0 0 1 RG 6 w 10 10 20 20 re B", "<< >>", {}, 99.9, 99.9},
        // A clip with edges inside pixels is hinted to whole pixels: the
        // hinter keeps its width of 19 pixels where mutool rounds each edge
        // outwards, so one row and one column differ; unhinted, all four
        // edges differ.
        {"hinted clip", "10.4 10.4 19.2 19.2 re W n 0 g 0 0 40 40 re f", "<< >>", {}, 96, 97.5},
        // A form's box with edges inside pixels: hinted as the clip above.
        {"hinted form box", "/F Do", "<< /XObject << /F 5 0 R >> >>",
         {"<< /Type /XObject /Subtype /Form /BBox [10.4 10.4 29.6 29.6] /Length LEN >>\nstream\n"
          "0 g 0 0 40 40 re f\nendstream"},
         96, 97.5},
        // The None separation marks nothing (mutool paints the alternate
        // colour, so it is not compared).
        {"separation None", "/CS0 cs 1 scn 5 5 30 30 re f 0 0 1 rg 15 15 10 10 re f",
         "<< /ColorSpace << /CS0 [/Separation /None /DeviceGray 5 0 R] >> >>",
         {"<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>"}, 99.9, -1},
        // Clips that only narrow the clip rectangle, or wait as polygons
        // until a mask is asked for, under each kind of drawing.
        {"triangle clip", "5 5 m 35 5 l 20 35 l h W n 0 0 1 rg 0 0 40 40 re f", "<< >>", {}, 94, 97},
        {"even-odd polygon clip",
         "2 2 m 38 2 l 38 38 l 2 38 l h 20 5 m 35 20 l 20 35 l 5 20 l h W* n 0 g 0 0 40 40 re f", "<< >>", {}, 92.5,
         97},
        {"polygon clip inside a polygon clip",
         "q 20 2 m 38 20 l 20 38 l 2 20 l h W n q 0 0 m 40 10 l 10 40 l h W n 0 g 0 0 40 40 re f Q "
         "1 0 0 rg 0 0 40 40 re f Q",
         "<< >>", {}, 96.5, 96},
        {"rectangle clips down to nothing",
         "q 2 2 10 10 re W n 20 20 10 10 re W n 0 g 0 0 40 40 re f Q 0 0 1 rg 30 30 5 5 re f", "<< >>", {}, 99.9,
         99.9},
        // A clip path that encloses nothing hides everything up to its Q.
        {"clip of a lone move-to", "q 10 10 m W n 0 g 0 0 40 40 re f Q 1 0 0 rg 0 0 5 5 re f", "<< >>", {}, 99.9,
         99.9},
        {"image in a rectangle clip", "q 5.5 5.5 20 25 re W n q 40 0 0 40 0 0 cm /Im Do Q Q",
         "<< /XObject << /Im 5 0 R >> >>",
         {"<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
          "/Length LEN >>\nstream\nA~0p\nendstream"},
         95, 96.5},
        {"image in a polygon clip",
         "q 20 2 m 38 20 l 20 38 l 2 20 l h W n 6.5 6 20 28 re W n q 40 0 0 40 0 0 cm /Im Do Q Q",
         "<< /XObject << /Im 5 0 R >> >>",
         {"<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
          "/Length LEN >>\nstream\nA~0p\nendstream"},
         97, 98},
        // A clip wholly off the page skips its group; the elements after
        // the group draw as usual.
        {"clip off the page",
         "q 200 200 10 10 re W n 1 0 0 rg 0 0 40 40 re f Q 0 0 1 rg 10 10 20 20 re f", "<< >>", {}, 99.9, 99.9},
    };
}

TEST(PathRendering, SmallPagesMatchTwoIndependentRenderers) {
    KZR_REQUIRE_TOOL("pdftoppm");
    KZR_REQUIRE_TOOL("mutool");
    support::ScratchDir dir("kzr-render-path");
    std::string table = "| page | pdftoppm | mutool |\n|---|---:|---:|\n";
    const std::vector<ToolCase> cases = ToolCases();
    for (size_t i = 0; i < cases.size(); ++i) {
        const ToolCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string bytes = SquarePagePdf(c.content, c.resources, c.extra);
        const testing::ToolRenders tools = testing::RenderWithBothTools(dir, "page" + std::to_string(i), bytes);
        const RgbImage& pop = tools.poppler;
        const RgbImage& mu = tools.mupdf;
        ASSERT_EQ(pop.width, kSide) << "pdftoppm gave no page";
        ASSERT_EQ(mu.width, kSide) << "mutool gave no page";
        const Ours ours = RenderWithContext(bytes);
        EXPECT_TRUE(ours.messages.empty()) << ours.messages[0];
        const double sp = testing::MatchShare(ours.image, pop, 8);
        const double sm = testing::MatchShare(ours.image, mu, 8);
        char row[160];
        std::snprintf(row, sizeof row, "| %s | %.2f %% | %.2f %% |\n", c.name, sp, sm);
        table += row;
        if (c.poppler_floor >= 0) EXPECT_GE(sp, c.poppler_floor) << "pdftoppm";
        if (c.mupdf_floor >= 0) EXPECT_GE(sm, c.mupdf_floor) << "mutool";
    }
    std::printf("%s", table.c_str());
}

// Fills of a translucent black: the paint's coverage byte is
// floor(255 a + 0.5), as pdftoppm has it to the level (mutool truncates).
TEST(PathRendering, TranslucentFillsMatchPdftoppmToTheLevel) {
    KZR_REQUIRE_TOOL("pdftoppm");
    support::ScratchDir dir("kzr-render-alpha");
    for (const char* alpha : {"0.5", "0.3", "0.7", "0.25", "1.5"}) {
        SCOPED_TRACE(alpha);
        const std::string bytes = SquarePagePdf("/A gs 0 g 0 0 40 40 re f",
                                                std::string("<< /ExtGState << /A << /ca ") + alpha + " >> >> >>");
        const RgbImage pop =
            testing::RenderWithTool(false, dir.Write(std::string("a") + alpha + ".pdf", bytes), dir.File(alpha));
        ASSERT_EQ(pop.width, kSide) << "pdftoppm gave no page";
        const RgbImage ours = RenderWithContext(bytes).image;
        EXPECT_EQ(int(ours.At(20, 20)[1]), int(pop.At(20, 20)[1]));
    }
}

constexpr Int32 kW = 16;
constexpr Int32 kH = 16;

// A white BGRA page with a render context set up on it (device space is
// the path's space).
struct ContextPage {
    ContextPage() { ctx.Initialize(bgra.data(), kW, kH, kW * 4, 4, 4, 0, Common::Matrix2D(), Rect(0, 0, kW, kH),
                                   nullptr, false); }
    // 255 - green: the darkness of black paint.
    int Ink(Int32 x, Int32 y) const { return 255 - bgra[(size_t(y) * kW + x) * 4 + 1]; }
    long TotalInk() const {
        long sum = 0;
        for (Int32 y = 0; y < kH; ++y)
            for (Int32 x = 0; x < kW; ++x) sum += Ink(x, y);
        return sum;
    }
    void Draw(FillPathElement& e, bool paint_nothing = false, bool glyph_outline = false) {
        RenderPathElement(ctx, Common::Matrix2D(), e, paint_nothing, glyph_outline, false);
    }
    std::vector<UInt8> bgra = std::vector<UInt8>(size_t(kW) * kH * 4, 255);
    PageRenderContext ctx{nullptr};
};

// Shapes without area: as ordinary fills the hinter hands back their centre
// lines, drawn as hairlines; as text rendering's glyph outlines they are not
// reinforced.
// A fill of separate shapes is drawn shape by shape through copies kept
// for the next such path: after paths of more, larger or curved shapes the
// copies give the pixels of a first use (on a thread of its own).
TEST(PathRendering, FillsDrawnShapeByShapeDrawTheSameAfterOthers) {
    const std::string many = SquarePagePdf(
        "0 0 1 rg 1 1 m 9 1 l 9 9 l 1 9 l h 11 1 m 19 1 l 19 9 l 11 9 l h 21 1 m 29 1 l 29 9 l h "
        "1 21 m 9 21 l 9 29 l 1 29 l h 21 21 m 29 21 c 29 29 29 29 21 29 c h 31 31 m 39 31 l 39 39 l h f",
        "<< >>");
    const std::string few =
        SquarePagePdf("1 0 0 rg 2.5 3 m 17 3 l 10 16.5 l h 22 24 m 37 30 l 30 37.5 l 23 35 l h f", "<< >>");
    const std::string rings = SquarePagePdf("0 g 4 4 m 36 4 l 36 36 l 4 36 l h 10 10 m 30 10 l 30 30 l h f", "<< >>");
    Ours first;
    std::thread([&] { first = RenderWithContext(few); }).join();
    EXPECT_GT(Ink(first.image), 255 * 100);
    for (const std::string* before : {&many, &rings, &few}) {
        RenderWithContext(*before);
        EXPECT_EQ(RenderWithContext(few).image.rgb, first.image.rgb);
    }
}

// Whether a fill is drawn shape by shape follows the shapes' boxes on the
// device, through the element's matrix: boxes apart there give the pixels
// of the shapes drawn one after the other, boxes that meet there (though
// apart before the matrix) those of the path drawn whole. Each pair of
// shapes shares a pixel, where the two ways differ.
TEST(PathRendering, ShapesAreDrawnApartWhereTheirDeviceBoxesAre) {
    const struct {
        const char* name;
        FillPath a, b;
        Common::Matrix2D ctm;
        bool apart;
    } cases[] = {
        {"apart, scaled", FillPath().M(1, 1).L(2.65, 1).L(2.65, 6).L(1, 6).H(),
         FillPath().M(2.8, 1).L(4.5, 1).L(4.5, 6).L(2.8, 6).H(), Common::Matrix2D(2, 0, 0, 2, 0, 0), true},
        {"apart before a shear, meeting after it", FillPath().M(1, 1).L(3, 1).L(3, 6).L(1, 6).H(),
         FillPath().M(3.3, 0.5).L(5, 0.5).L(5, 1.5).L(3.3, 1.5).H(), Common::Matrix2D(1, 0, 1, 1, 0, 0), false},
        // The box of a part is that of its control points: a move-to that
        // ends the part (just before the close-path that cuts) is not one;
        // a move-to that a close-path inside the part follows is.
        {"apart, a move-to far off before the cut", FillPath().M(1, 1).L(2.65, 1).L(2.65, 6).L(1, 6).M(9, 9).H(),
         FillPath().M(2.8, 1).L(4.5, 1).L(4.5, 6).L(2.8, 6).H(), Common::Matrix2D(2, 0, 0, 2, 0, 0), true},
        {"meeting, a closed move-to far off", FillPath().M(8, 6).H().M(1, 1).L(2.65, 1).L(2.65, 6).L(1, 6).H(),
         FillPath().M(2.8, 1).L(4.5, 1).L(4.5, 6).L(2.8, 6).H(), Common::Matrix2D(2, 0, 0, 2, 0, 0), false},
        {"apart, a move-to far off ending the path", FillPath().M(2.8, 1).L(4.5, 1).L(4.5, 6).L(2.8, 6).H(),
         FillPath().M(1, 1).L(2.65, 1).L(2.65, 6).L(1, 6).M(9, 9), Common::Matrix2D(2, 0, 0, 2, 0, 0), true},
        // A retired point takes no place in the box of its slice, whose
        // later points then shift by one: here onto the retired point's.
        {"meeting, the numbers of a retired point", FillPath().M(1, 1).Op(7, {9, 9}).L(2.65, 1).L(2.65, 6).L(1, 6).H(),
         FillPath().M(2.8, 1).L(4.5, 1).L(4.5, 6).L(2.8, 6).H(), Common::Matrix2D(2, 0, 0, 2, 0, 0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FillPath both = c.a;
        both.ops.insert(both.ops.end(), c.b.ops.begin(), c.b.ops.end());
        both.pts.insert(both.pts.end(), c.b.pts.begin(), c.b.pts.end());
        auto element = [&](const FillPath& path) {
            FillPathElement e(path);
            e.m_ctm = c.ctm;
            return e;
        };
        ContextPage drawn, one_by_one, whole;
        FillPathElement e = element(both);
        drawn.Draw(e);
        // The first shape as the split leaves it: without the close-path
        // that cut it off.
        FillPath cut = c.a;
        cut.ops.pop_back();
        FillPathElement ea = element(cut), eb = element(c.b);
        one_by_one.Draw(ea);
        one_by_one.Draw(eb);
        FillPathElement ew = element(both);
        RenderPathElement(whole.ctx, Common::Matrix2D(), ew, false, false, true);
        ASSERT_NE(one_by_one.bgra, whole.bgra);
        EXPECT_EQ(drawn.bgra, c.apart ? one_by_one.bgra : whole.bgra);
    }
}

TEST(PathRendering, GlyphOutlinesAreNotReinforced) {
    const struct {
        const char* name;
        FillPath path;
    } cases[] = {
        {"line there and back", FillPath().M(8, 2).L(8, 14).L(8, 2)},
        {"closed line", FillPath().M(2, 3).L(13, 12).H()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool glyph : {false, true}) {
            SCOPED_TRACE(glyph ? "glyph" : "fill");
            ContextPage page;
            FillPathElement e(c.path);
            page.Draw(e, false, glyph);
            EXPECT_EQ(page.TotalInk() > 0, !glyph);
        }
    }
}

// A filled clipping path: with paint_nothing only its clip is left; else
// all of it is painted (two shapes apart are not drawn part by part) and
// the clip becomes their union.
TEST(PathRendering, AFilledClipPaintsWholeAndClipsToTheUnionOfItsShapes) {
    const FillPath two = FillPath().M(1, 1).L(5, 1).L(5, 5).L(1, 5).H().M(9, 9).L(14, 9).L(14, 14).L(9, 14).H();
    for (const bool paint_nothing : {true, false}) {
        SCOPED_TRACE(paint_nothing ? "paint nothing" : "painted");
        ContextPage page;
        FillPathElement clip(two);
        clip.m_clip = true;
        page.Draw(clip, paint_nothing);
        const long painted = page.TotalInk();
        EXPECT_EQ(painted, paint_nothing ? 0 : (16 + 25) * 255);
        // An opaque grey fill of the whole page shows inside the clip only.
        FillPathElement all(FillPath().Re(0, 0, kW, kH));
        all.m_gs.SetFillColor(Common::ColorComponents(0.5, 0, 0, 0));
        page.Draw(all);
        EXPECT_EQ(page.Ink(0, 0), 0);
        EXPECT_EQ(page.Ink(7, 7), 0);
        EXPECT_EQ(page.Ink(3, 3), 127);
        EXPECT_EQ(page.Ink(11, 11), 127);
    }
}

// A clip path takes the cheapest form that keeps its pixels: a hinted
// rectangle only narrows the top clip rectangle, another polygon is
// recorded until a fill asks for the mask, curves are rasterised at once.
// Whatever the form, a fill after the clips paints the pixels it paints
// when every clip is rasterised into a mask (the context's fill set-up and
// the stack's rasterising clip, on a page of its own).
TEST(PathRendering, ClipPathsKeepTheirPixelsInTheCheapestForm) {
    const FillPath square = FillPath().M(8, 1).L(15, 8).L(8, 15).L(1, 8).H();
    const FillPath circle =
        FillPath().M(8, 2).C(11.5, 2, 14, 4.5, 14, 8).C(14, 11.5, 11.5, 14, 8, 14).C(4.5, 14, 2, 11.5, 2, 8).C(
            2, 4.5, 4.5, 2, 8, 2).H();
    struct Clip {
        FillPath path;
        bool winding = true;
        bool push = false;  // on a new level
    };
    const struct {
        const char* name;
        std::vector<Clip> clips;
        std::size_t masks;
        UInt32 deferred;
        bool empty;  // the top rectangle holds no pixel
    } cases[] = {
        {"whole-pixel rectangle", {{FillPath().Re(3, 4, 8, 6)}}, 0, 0, false},
        {"rectangle with edges inside pixels", {{FillPath().Re(3.3, 4.2, 7.9, 6.4)}}, 0, 0, false},
        {"rectangle of four lines, not closed", {{FillPath().M(2, 2).L(12, 2).L(12, 9).L(2, 9)}}, 0, 0, false},
        {"even-odd rectangle", {{FillPath().Re(2.5, 2.5, 9, 9), false}}, 0, 0, false},
        {"turned square", {{square}}, 0, 1, false},
        {"even-odd turned square", {{square, false}}, 0, 1, false},
        // Even-odd paths of overlapping parts are left to the rasteriser.
        {"even-odd ring", {{FillPath(square).Re(6, 6, 4, 4), false}}, 1, 0, false},
        {"circle", {{circle}}, 1, 0, false},
        {"rectangle inside a turned square", {{square}, {FillPath().Re(4, 4, 8, 8)}}, 0, 1, false},
        {"turned square on a level of its own", {{FillPath().Re(1, 1, 13, 13)}, {square, true, true}}, 0, 1, false},
        {"turned square over a circle", {{circle}, {square}}, 1, 0, false},
        {"disjoint rectangles", {{FillPath().Re(1, 1, 4, 4)}, {FillPath().Re(9, 9, 4, 4)}}, 0, 0, true},
        // Nothing to enclose: the level gets an empty mask as well.
        {"move-to only", {{FillPath().M(5, 5)}}, 1, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ContextPage ours;
        ContextPage rasterised;
        for (const Clip& clip : c.clips) {
            FillPathElement e(clip.path);
            e.m_clip = true;
            e.m_fill = false;
            e.m_winding = clip.winding;
            for (ContextPage* page : {&ours, &rasterised}) {
                if (clip.push) page->ctx.m_clip_stack.Push();
            }
            ours.Draw(e);
            rasterised.ctx.PrepareFill(e, rasterised.ctx.m_ras, true);
            rasterised.ctx.m_clip_stack.ClipToRasterizer(rasterised.ctx.m_ras, nullptr);
        }
        const ClipStack& clip = ours.ctx.m_clip_stack;
        EXPECT_EQ(clip.MaskCount(), c.masks);
        EXPECT_EQ(clip.DeferredCount(), c.deferred);
        const Rect top = clip.TopRect();
        EXPECT_EQ(!(top.Width() > 0 && top.Height() > 0), c.empty)
            << top.x1 << " " << top.y1 << " " << top.x2 << " " << top.y2;
        if (c.deferred > 0 && clip.DeferredCount() > 0) {
            EXPECT_EQ(int(clip.DeferredAt(0).nonzero), c.clips[0].winding ? 1 : 0);
        }

        for (ContextPage* page : {&ours, &rasterised}) {
            FillPathElement all(FillPath().Re(0, 0, kW, kH));
            page->Draw(all);
        }
        EXPECT_EQ(ours.bgra, rasterised.bgra);
        if (!c.empty) EXPECT_GT(ours.TotalInk(), 0);
        // A clip that narrows the rectangle alone paints it whole.
        if (c.masks == 0 && c.deferred == 0 && !c.empty) {
            int wrong = 0;
            for (Int32 y = 0; y < kH; ++y)
                for (Int32 x = 0; x < kW; ++x) {
                    const bool inside = x >= top.x1 && x < top.x2 && y >= top.y1 && y < top.y2;
                    wrong += ours.Ink(x, y) != (inside ? 255 : 0);
                }
            EXPECT_EQ(wrong, 0) << "pixels other than the top rectangle's";
        }
    }
}

// Forms, q and Q and clips leave the hinter as they found it: its clip
// levels follow the clip stack's (also those a form's content leaves open),
// and a form pops only the offset it pushed (here one set before the page,
// as a displaced buffer has).
TEST(PathRendering, FormsAndGroupsLeaveTheHinterAsTheyFoundIt) {
    const std::string form = "<< /Type /XObject /Subtype /Form /BBox [5 5 35 35] /Length LEN >>\nstream\n"
                             "q 6 6 20 20 re W n 0 g 0 0 40 40 re f Q q q 7 7 5 5 re W n\nendstream";
    EnhancedPathHinter::FixPoint offset{};
    size_t depth = 0;
    const Ours ours = RenderWithContext(
        SquarePagePdf("q 1 1 30 30 re W n /F Do Q q 2 2 30 30 re W n /F Do", "<< /XObject << /F 5 0 R >> >>",
                      {form}),
        [](PageRenderContext& ctx) { ctx.mp_hinter->PushOffset(3, 4); },
        [&](PageRenderContext& ctx) {
            const EnhancedPathHinter& hinter = *ctx.mp_own_hinter;
            offset = hinter.GetLayerOffset();
            depth = hinter.ClipDepth();
        });
    EXPECT_TRUE(ours.messages.empty()) << ours.messages[0];
    EXPECT_EQ(offset.x, 3 * EnhancedPathHinter::kOne);
    EXPECT_EQ(offset.y, 4 * EnhancedPathHinter::kOne);
    // The page's level and the one q left open.
    EXPECT_EQ(depth, 2u);
}

// Elements that cannot reach the page are culled before their renderer is
// asked: kinds not drawn yet are then not counted as skipped either.
TEST(PathRendering, ElementsOffThePageAreCulled) {
    const std::string image = "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                              "/BitsPerComponent 8 /Length LEN >>\nstream\nA\nendstream";
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    const std::string resources = "<< /XObject << /Im 5 0 R >> /Font << /F 6 0 R >> >>";
    // The image is gray 65 ('A'); at (5, 5) it covers device pixel (10, 30),
    // at (20, 5) pixel (25, 30).
    const struct {
        const char* name;
        const char* content;
        UInt32 skipped;
        bool first, second;  // the image is drawn at (5, 5), at (20, 5)
    } cases[] = {
        {"image on the page", "q 10 0 0 10 5 5 cm /Im Do Q", 0, true, false},
        {"image off the page", "q 10 0 0 10 500 5 cm /Im Do Q", 0, false, false},
        // Everything up to the Q that closes the clip's group is passed
        // over (the text object is not counted); the image after it is
        // drawn.
        {"group of a clip off the page",
         "q 500 500 10 10 re W n q 10 0 0 10 20 5 cm /Im Do Q BT /F 12 Tf (x) Tj ET Q q 10 0 0 10 5 5 cm /Im Do Q",
         0, true, false},
        // A zero-height line off the page is not culled.
        {"line off the page", "0 G 0 w 100 10 m 200 10 l S q 10 0 0 10 500 5 cm /Im Do Q", 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Ours ours = RenderWithContext(SquarePagePdf(c.content, resources, {image, font}));
        EXPECT_TRUE(ours.messages.empty()) << ours.messages[0];
        EXPECT_EQ(ours.skipped, c.skipped);
        EXPECT_EQ(ours.image.At(10, 30)[1], c.first ? 65 : 255);
        EXPECT_EQ(ours.image.At(25, 30)[1], c.second ? 65 : 255);
    }
}

}  // namespace
}  // namespace kzr::PDF
