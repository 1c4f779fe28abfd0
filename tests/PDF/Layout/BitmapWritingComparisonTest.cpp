// The bitmap output handler against an independent renderer: the same
// element operations go into the bitmap handler and, as PDF, through the
// flow output into a page that pdftoppm renders in grey at the same
// resolution. Black content on white gives grey = 255 - coverage, so the
// page means must agree within 2/255.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Common/UString.h"
#include "Layout/Stream/BitmapWritingContentStream.h"
#include "Layout/Stream/PixArrayAlphaSink.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/PDFDoc.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"
#include "Layout/Stream/LayoutBitmapSink.h"
#include "PDF/Layout/FlowTextFixture.h"

namespace kzr::PDF {
namespace {

using Layout::iContentHandler;

constexpr Int32 kCompareWidth = 200 * 40;  // 200 x 120 pt
constexpr Int32 kCompareHeight = 120 * 40;
constexpr double kCompareDpi = 144;  // 400 x 240 pixels

void CompareRect(iContentHandler& out, Int32 x, Int32 y, Int32 w, Int32 h) {
    out.MoveTo(x, y);
    out.LineTo(w, 0);
    out.LineTo(0, h);
    out.LineTo(-w, 0);
    out.LineTo(0, -h);
    out.ClosePath();
    out.MoveTo(-x, -y);
}

// Every closed figure ends with an explicit line back to its start: the
// handlers need not agree where a close leaves the pen.

// A disc of radius r centred at (cx, cy) from four cubics; the pen ends at
// the origin.
void CompareDisc(iContentHandler& out, Int32 cx, Int32 cy, Int32 r) {
    const Int32 k = static_cast<Int32>(std::lround(r * 0.5522847498));
    out.MoveTo(cx + r, cy);
    out.CurveTo(Layout::CurveSegment{0, k, k - r, r, -r, r});
    out.CurveTo(Layout::CurveSegment{-k, 0, -r, k - r, -r, -r});
    out.CurveTo(Layout::CurveSegment{0, -k, r - k, -r, r, -r});
    out.CurveTo(Layout::CurveSegment{k, 0, r, r - k, r, r});
    out.ClosePath();
    out.MoveTo(-(cx + r), -cy);
}

// A square outline as one figure of the current path, without a close (a
// close ends the path on the PDF side); the pen ends at the origin.
void CompareSquareFigure(iContentHandler& out, Int32 x, Int32 y, Int32 side) {
    out.MoveTo(x, y);
    out.LineTo(side, 0);
    out.LineTo(0, side);
    out.LineTo(-side, 0);
    out.LineTo(0, -side);
    out.MoveTo(-x, -y);
}

struct CompareScene {
    const char* name;
    std::function<void(iContentHandler&)> draw;
};

const std::vector<CompareScene>& CompareScenes() {
    static const std::vector<CompareScene> scenes = {
        {"filled shapes",
         [](iContentHandler& out) {
             out.SetStrokeColor(0);
             out.SetFillColor(0xFF000000u);
             CompareRect(out, 413, 407, 2210, 1530);  // off the pixel grid
             out.MoveTo(3000, 3900);                  // a triangle
             out.LineTo(1700, -2900);
             out.LineTo(1300, 2900);
             out.LineTo(-3000, 0);
             out.ClosePath();
             out.MoveTo(-3000, -3900);
             out.MoveTo(6600, 1000);  // a five-pointed star, non-zero: all filled
             out.LineTo(700, 2200);
             out.LineTo(-1800, -1400);
             out.LineTo(2200, 0);
             out.LineTo(-1800, 1400);
             out.LineTo(700, -2200);
             out.ClosePath();
             out.MoveTo(-6600, -1000);
             CompareRect(out, 1000, 3000, 20, 1200);  // half a pixel wide
         }},
        {"curves",
         [](iContentHandler& out) {
             out.SetStrokeColor(0);
             out.SetFillColor(0xFF000000u);
             CompareDisc(out, 1700, 2400, 1300);
             CompareDisc(out, 4300, 1500, 311);
             out.MoveTo(5200, 4200);  // a quadratic arch
             out.QuadTo(Layout::QuadSegment{1200, -3600, 2400, 0});
             out.LineTo(-2400, 0);
             out.ClosePath();
             out.MoveTo(-5200, -4200);
         }},
        {"strokes, caps and joins",
         [](iContentHandler& out) {
             out.SetStrokeColor(0xFF000000u);
             struct Stroke { Int32 width, cap, join; } strokes[] = {{240, 2, 2}, {160, 1, 1}, {200, 3, 3}, {40, 2, 2}};
             Int32 y = 600;
             for (const Stroke& s : strokes) {
                 out.SetLineWidth(s.width);
                 out.SetLineStartCap(s.cap);
                 out.SetLineEndCap(s.cap);
                 out.SetLineJoin(s.join);
                 out.MoveTo(500, y);
                 out.LineTo(1500, 700);
                 out.LineTo(1500, -700);
                 out.LineTo(2000, 300);
                 out.MoveTo(-5500, -y - 300);
                 y += 1000;
             }
             out.SetLineWidth(120);  // a stroked curve
             out.MoveTo(6000, 600);
             out.CurveTo(Layout::CurveSegment{1500, 0, -1500, 3600, 1400, 3600});
             out.MoveTo(-7400, -4200);
         }},
        {"translucency, and fill with stroke",
         [](iContentHandler& out) {
             out.SetFillColor(0xFF000000u);
             out.SetStrokeColor(0xFF000000u);
             out.SetLineWidth(200);
             CompareRect(out, 800, 800, 2400, 1600);
             // Line width 0 is a hairline in PDF: no stroke colour instead.
             out.SetStrokeColor(0);
             out.SetFillColor(0x80000000u);
             // Apart: one path here, two fills in PDF, so overlaps would differ.
             CompareRect(out, 4200, 700, 3000, 3200);
             CompareDisc(out, 2000, 3700, 800);
         }},
        {"even-odd fills, no stroke colour set",
         [](iContentHandler& out) {
             // Nothing sets the stroke: a fill alone draws no outline.
             out.SetFillColor(0xFF000000u);
             out.SetFillRule(2);
             CompareSquareFigure(out, 600, 600, 3600);  // a square with a square hole
             CompareSquareFigure(out, 1500, 1500, 1800);
             out.MoveTo(5800, 800);  // a five-pointed star, even-odd: its centre empty
             out.LineTo(700, 2200);
             out.LineTo(-1800, -1400);
             out.LineTo(2200, 0);
             out.LineTo(-1800, 1400);
             out.LineTo(700, -2200);
             out.MoveTo(-5800, -800);
             out.SetFillRule(1);  // the same figures beside it, non-zero: all filled
             CompareSquareFigure(out, 600 + 200, 4400, 300);
             CompareSquareFigure(out, 600 + 200, 4400, 150);
         }},
    };
    return scenes;
}

// The page as the bitmap handler draws it, as grey: 255 - coverage.
std::vector<UInt8> CompareBitmapGrey(const CompareScene& scene, Int32* width, Int32* height, bool text) {
    *width = static_cast<Int32>(std::ceil(kCompareWidth * kCompareDpi / 2880.0));
    *height = static_cast<Int32>(std::ceil(kCompareHeight * kCompareDpi / 2880.0));
    std::vector<UInt8> pixels(size_t(*width) * *height, 0);
    Layout::PixArrayAlphaSink sink(pixels.data(), 0, 0, *width, *height, *width);
    if (text) {
        // Glyph runs go to the colour output: the page canvas, cleared to
        // white by BeginPage; black text gives the grey in any channel.
        Layout::BitmapWritingContentStream out(&sink, nullptr, kCompareDpi);
        Layout::LayoutBitmapSink& canvas = out.AttachPageCanvases();
        out.BeginPage(kCompareWidth, kCompareHeight);
        scene.draw(out);
        out.EndPage();
        const Layout::PixelRegion view = canvas.CanvasView(0);
        EXPECT_EQ(view.m_width, *width);
        EXPECT_EQ(view.m_height, *height);
        if (view.m_width != *width || view.m_height != *height) return {};
        for (Int32 y = 0; y < *height; ++y)
            for (Int32 x = 0; x < *width; ++x)
                pixels[size_t(y) * *width + x] = view.mp_data[Int64(y) * view.m_stride + Int64(x) * 4 + 1];
        return pixels;
    }
    {
        // No BeginPage: it would mark the whole page as covered.
        Layout::BitmapWritingContentStream out(&sink, nullptr, kCompareDpi);
        scene.draw(out);
        out.EndPage();
    }
    for (UInt8& p : pixels) p = static_cast<UInt8>(255 - p);
    return pixels;
}

// The grey page pdftoppm renders; empty on failure.
std::vector<UInt8> CompareRenderedGrey(const CompareScene& scene, const support::ScratchDir& dir, Int32* width, Int32* height) {
    SDF::testing::PdfFixture fixture;
    fixture.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    fixture.Obj(2, "<< /Type /Pages /Count 0 /Kids [] >>");
    const std::string bytes = fixture.Build("/Root 1 0 R");
    PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    ElementWriter writer;
    {
        FlowToPDFStream out(doc, writer, 0);
        out.SetPageMode(true);
        out.BeginPage(kCompareWidth, kCompareHeight);
        scene.draw(out);
        out.EndPage();
    }
    const std::string pdf = dir.File("scene.pdf");
    doc.GetSDFDoc()->Save(UString::FromStdStringUtf8(pdf), 0, nullptr, "%PDF-1.7");
    const std::string stem = dir.File("scene");
    const support::CommandResult r =
        support::RunCommand({"pdftoppm", "-gray", "-r", "144", "-aa", "yes", "-aaVector", "yes", "-singlefile", pdf, stem});
    EXPECT_EQ(r.status, 0) << r.output;
    std::ifstream in(stem + ".pgm", std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    in >> magic >> w >> h >> maxval;
    in.get();
    *width = w;
    *height = h;
    if (magic != "P5" || maxval != 255 || w <= 0 || h <= 0) return {};
    std::vector<UInt8> grey(size_t(w) * h);
    in.read(reinterpret_cast<char*>(grey.data()), static_cast<std::streamsize>(grey.size()));
    if (!in) return {};
    return grey;
}

double CompareMean(const std::vector<UInt8>& grey) {
    double sum = 0;
    for (UInt8 g : grey) sum += g;
    return grey.empty() ? 0 : sum / grey.size();
}

void CompareSceneAgainstPdftoppm(const CompareScene& scene, bool text) {
    support::ScratchDir dir("kzr-bitmap-compare");
    Int32 bw = 0, bh = 0, rw = 0, rh = 0;
    const std::vector<UInt8> bitmap = CompareBitmapGrey(scene, &bw, &bh, text);
    const std::vector<UInt8> rendered = CompareRenderedGrey(scene, dir, &rw, &rh);
    ASSERT_EQ(bw, rw) << scene.name;
    ASSERT_EQ(bh, rh) << scene.name;
    ASSERT_EQ(bitmap.size(), rendered.size()) << scene.name;
    const double ours = CompareMean(bitmap), theirs = CompareMean(rendered);
    // Equal means could still hide shapes in the wrong place: pixel by
    // pixel the two differ only along anti-aliased edges. pdftoppm puts
    // each text baseline on a whole pixel where ours keeps the fraction, so
    // text lines off the grid differ more; a run one row off gives about 10.
    double apart = 0;
    for (size_t i = 0; i < bitmap.size(); ++i) apart += std::abs(int(bitmap[i]) - int(rendered[i]));
    apart /= bitmap.size();
    EXPECT_LT(apart, text ? 6.0 : 2.0) << scene.name;
    // Each scene puts real ink on the page: the means sit well below white.
    EXPECT_LT(theirs, 245.0) << scene.name;
    EXPECT_NEAR(ours, theirs, 2.0) << scene.name;
    std::printf("[ figure   ] %-36s bitmap %.3f  pdftoppm %.3f  difference %.3f  per pixel %.3f\n", scene.name, ours,
                theirs, ours - theirs, apart);
}

TEST(BitmapWritingComparison, PageMeansWithinTwoLevelsOfPdftoppmGrey) {
    KZR_REQUIRE_TOOL("pdftoppm");
    for (const CompareScene& scene : CompareScenes()) CompareSceneAgainstPdftoppm(scene, false);
}

// Lines of text at several sizes, the pen off the pixel grid and on it.
TEST(BitmapWritingComparison, TextPageMeanWithinTwoLevelsOfPdftoppmGrey) {
    KZR_REQUIRE_TOOL("pdftoppm");
    KZR_REQUIRE_TOOL("fc-match");
    const flowtext::InstalledFace face = flowtext::LoadInstalledFace("Liberation Serif");
    if (!face.ok()) KZR_SKIP_MISSING("fonts-liberation2");
    const CompareScene scene{"text", [&face](iContentHandler& out) {
        struct Line { double size; Int32 x, y; const char* text; } lines[] = {
            {8, 400, 600, "Small print, eight points: the quick brown fox jumps."},
            {11, 413, 1290, "Eleven points, off the grid: over the lazy dog 0123456789."},
            {18, 400, 2200, "Eighteen points, on whole pixels"},
            {30, 617, 3507, "Thirty: Waving QR&gy"},
            {11, 400, 4300, "A last line, the pen moved back to the left margin."},
        };
        Int32 pen_x = 0, pen_y = 0;
        for (const Line& line : lines) {
            Layout::TextState state;
            state.m_font_size = static_cast<Int32>(std::lround(line.size * 40));
            state.m_fill_color = 0xFF000000u;
            state.m_horizontal_stretch = 1.0;
            out.SetTextState(state);
            FontRequest request;
            request.SetFamilyName(face.family);
            FT_Face ft = face.face->GetFTFace();
            const Int32 metrics[3] = {
                static_cast<Int32>(std::lround(ft->ascender * line.size * 40.0 / ft->units_per_EM)),
                static_cast<Int32>(std::lround(ft->descender * line.size * 40.0 / ft->units_per_EM)), 0};
            out.SetFont(request, metrics, reinterpret_cast<FreeTypeFace*>(face.face.get()));
            out.MoveTo(line.x - pen_x, line.y - pen_y);
            pen_x = line.x;
            pen_y = line.y;
            const std::vector<Layout::PositionedGlyph> run = flowtext::LayOutRun(*face.face, line.text, line.size);
            out.AddGlyphs(Layout::PositionedGlyphSpan{run.data(), static_cast<UInt32>(run.size())});
        }
    }};
    CompareSceneAgainstPdftoppm(scene, true);
}

// A fill with no stroke colour set leaves the pixels around it white: no
// outline of its own (a line width of 0 would be a one-pixel hairline).
TEST(BitmapWritingComparison, AFillAloneDrawsNoOutline) {
    KZR_REQUIRE_TOOL("pdftoppm");
    support::ScratchDir dir("kzr-bitmap-compare");
    const CompareScene scene{"fill alone", [](iContentHandler& out) {
                                 out.SetFillColor(0xFF000000u);
                                 CompareRect(out, 800, 800, 3200, 2400);  // pixels 40..199 x 40..159
                             }};
    Int32 w = 0, h = 0;
    const std::vector<UInt8> grey = CompareRenderedGrey(scene, dir, &w, &h);
    ASSERT_EQ(grey.size(), size_t(400) * 240);
    auto at = [&](Int32 x, Int32 y) { return grey[size_t(y) * w + x]; };
    EXPECT_EQ(at(120, 100), 0);  // filled
    int touched = 0;
    for (Int32 y = 36; y < 164; ++y)
        for (Int32 x = 36; x < 204; ++x) {
            const bool outside = x < 40 || x >= 200 || y < 40 || y >= 160;
            if (outside && at(x, y) != 255) ++touched;
        }
    EXPECT_EQ(touched, 0) << "pixels around the fill that are not white";
}

}  // namespace
}  // namespace kzr::PDF
