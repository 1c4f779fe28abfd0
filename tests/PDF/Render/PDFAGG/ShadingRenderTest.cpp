// Shadings drawn by the shading renderer: whole pages of every shading type
// against pdftoppm and mutool, and the renderer's own rules (box clip, the
// extend flags, the coverage table, unknown kinds, spot plates, the
// cancel flag, mesh errors) on a context drawn into directly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "Common/AllocSpy.h"
#include "Common/Exception.h"
#include "Common/Matrix2D.h"
#include "Common/PlatformInfo.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Color/ColorSpaceFixture.h"
#include "PDF/Content/GStateImpl.h"
#include "PDF/Render/PDFAGG/ContextRenderSupport.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"
#include "PDF/Render/PDFAGG/ShadingRender.h"
#include "PDF/Render/PDFAGG/ShadingSpanGen.h"
#include "PDF/Render/PageCompareSupport.h"
#include "PDF/Shading/Shading.h"
#include "PDF/Shading/ShadingImpl.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace shading_render_test {

using namespace kzr;
using namespace kzr::PDF;
namespace pt = kzr::PDF::testing;
using kzr::PDF::testing::ColorSpaceDoc;

constexpr int kPage = 120;

// Red to blue over t in [0, 1].
const std::string kRedToBlue = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";

// Big-endian 16-bit coordinates over a decode range of [0, 120].
std::string Coord(double v) {
    const unsigned q = unsigned(std::lround(v / 120.0 * 65535));
    return std::string{char(q >> 8), char(q & 0xFF)};
}

std::string Rgb(int r, int g, int b) { return std::string{char(r), char(g), char(b)}; }

std::string MeshStream(const std::string& entries, const std::string& data) {
    return "<< " + entries + " /Length LEN >>\nstream\n" + data + "\nendstream";
}

const std::string kMeshEntries =
    "/ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 /Decode [0 120 0 120 0 1 0 1 0 1]";

// Free-form: a triangle and one more vertex continuing it.
std::string FreeFormData() {
    std::string d;
    const struct {
        int flag;
        double x, y;
        int r, g, b;
    } v[] = {{0, 10, 10, 255, 0, 0}, {0, 110, 20, 0, 255, 0}, {0, 60, 110, 0, 0, 255}, {1, 10, 100, 255, 255, 0}};
    for (const auto& p : v) d += char(p.flag) + Coord(p.x) + Coord(p.y) + Rgb(p.r, p.g, p.b);
    return d;
}

// Lattice: 3 rows of 4 vertices.
std::string LatticeData() {
    std::string d;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) d += Coord(10 + c * 33) + Coord(10 + r * 50) + Rgb(c * 80, r * 120, 200);
    return d;
}

// One patch over the square 10 .. 110, bent a little at one corner; the
// tensor form adds its four inner points.
std::string PatchData(bool tensor) {
    std::vector<std::pair<double, double>> p = {{10, 10},  {10, 40},  {10, 80},  {10, 110}, {40, 110}, {80, 110},
                                                {110, 110}, {110, 80}, {110, 40}, {110, 10}, {80, 10},  {40, 10}};
    if (tensor) p.insert(p.end(), {{40, 40}, {40, 80}, {80, 80}, {80, 40}});
    std::string d(1, '\0');
    for (const auto& [x, y] : p) d += Coord(x) + Coord(y);
    return d + Rgb(255, 0, 0) + Rgb(0, 255, 0) + Rgb(0, 0, 255) + Rgb(255, 255, 0);
}

std::string ShPage(const std::string& content, const std::vector<std::string>& objects) {
    return pt::SquarePagePdf(kPage, content, "<< /Shading << /Sh 5 0 R >> >>", objects);
}

std::string Axial(const std::string& coords, const std::string& extra = "/Extend [true true]") {
    return "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [" + coords + "] /Function " + kRedToBlue + " " + extra +
           " >>";
}

std::string Radial(const std::string& coords, const std::string& extra = "/Extend [true true]") {
    return "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [" + coords + "] /Function " + kRedToBlue + " " + extra +
           " >>";
}

const UInt8* At(const pt::RgbImage& img, int x, int y) { return img.At(x, y); }

bool IsRgb(const UInt8* p, int r, int g, int b, int tolerance = 0) {
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
}

std::string Show(const UInt8* p) {
    return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
}

// Pages of every type ----------------------------------------------------------

struct PageCase {
    const char* name;
    std::string content;
    std::vector<std::string> objects;  // object 5 is /Sh
    // Percent of pixels within 8 levels of pdftoppm's and mutool's.
    double poppler_floor;
    double mupdf_floor;
};

std::vector<PageCase> PageCases() {
    const std::string xy_function =
        "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Length LEN >>\nstream\n"
        "{ 2 copy mul 3 1 roll }\nendstream";
    return {
        {"function-based", "/Sh sh",
         {"<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] /Matrix [80 0 0 80 20 20] /Function 6 0 R >>",
          xy_function},
         98.5, 98.5},
        {"axial", "/Sh sh", {Axial("20 20 100 80")}, 99.5, 99.5},
        {"axial without extend over green", "0 1 0 rg 0 0 120 120 re f /Sh sh", {Axial("30 0 90 0", "")}, 99, 98},
        {"axial in a clip path", "q 20 20 m 100 30 l 60 100 l h W n /Sh sh Q", {Axial("20 20 100 80")}, 98.5, 98.5},
        {"radial", "/Sh sh", {Radial("50 50 5 60 60 50")}, 99.5, 99.5},
        {"radial cone", "/Sh sh", {Radial("30 30 10 80 80 30", "/Extend [false true]")}, 99.5, 98.3},
        {"free-form Gouraud", "/Sh sh", {MeshStream("/ShadingType 4 /BitsPerFlag 8 " + kMeshEntries, FreeFormData())},
         98, 97.5},
        // The vertex colours are converted in the base space and blended
        // (as mutool does); pdftoppm blends the indices and looks each up.
        {"indexed free-form Gouraud", "/Sh sh",
         {MeshStream("/ShadingType 4 /ColorSpace [/Indexed /DeviceRGB 1 <ff000000ff00>] /BitsPerCoordinate 16 "
                     "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 120 0 120 0 255]",
                     std::string(1, '\0') + Coord(10) + Coord(10) + '\0' + std::string(1, '\0') + Coord(110) +
                         Coord(20) + '\1' + std::string(1, '\0') + Coord(60) + Coord(110) + '\1')},
         60, 98},
        {"lattice Gouraud", "/Sh sh", {MeshStream("/ShadingType 5 /VerticesPerRow 4 " + kMeshEntries, LatticeData())},
         96.8, 98},
        {"Coons patch", "/Sh sh", {MeshStream("/ShadingType 6 /BitsPerFlag 8 " + kMeshEntries, PatchData(false))}, 98,
         98},
        {"tensor patch", "/Sh sh", {MeshStream("/ShadingType 7 /BitsPerFlag 8 " + kMeshEntries, PatchData(true))}, 98,
         98},
    };
}

TEST(ShadingRender, PagesOfEveryTypeMatchPdftoppmAndMutool) {
    KZR_REQUIRE_TOOL("pdftoppm");
    KZR_REQUIRE_TOOL("mutool");
    support::ScratchDir dir("kzr-shading-page");
    std::string table = "| page | pdftoppm | mutool |\n|---|---:|---:|\n";
    const std::vector<PageCase> cases = PageCases();
    for (size_t i = 0; i < cases.size(); ++i) {
        const PageCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string bytes = ShPage(c.content, c.objects);
        const pt::ToolRenders tools = pt::RenderWithBothTools(dir, "shading" + std::to_string(i), bytes);
        ASSERT_EQ(tools.poppler.width, kPage) << "pdftoppm gave no page";
        ASSERT_EQ(tools.mupdf.width, kPage) << "mutool gave no page";
        const pt::ContextRender ours = pt::RenderPageWithContext(bytes, kPage);
        EXPECT_TRUE(ours.messages.empty()) << ours.messages[0];
        EXPECT_EQ(ours.skipped, 0u);
        const double sp = pt::MatchShare(ours.image, tools.poppler, 8);
        const double sm = pt::MatchShare(ours.image, tools.mupdf, 8);
        char row[200];
        std::snprintf(row, sizeof row, "| %s | %.2f %% | %.2f %% |\n", c.name, sp, sm);
        table += row;
        EXPECT_GE(sp, c.poppler_floor) << "pdftoppm";
        EXPECT_GE(sm, c.mupdf_floor) << "mutool";
    }
    std::printf("%s", table.c_str());
}

// Page-level rules ----------------------------------------------------------------

// Without Extend and without a background, the pixels before the start and
// after the end keep what was under them; the "sh" operator never paints a
// background, even when the shading has one.
TEST(ShadingRender, AxialWithoutExtendLeavesThePixelsBeyondItsEnds) {
    for (const char* background : {"", "/Background [1 1 0]"}) {
        SCOPED_TRACE(background);
        const pt::ContextRender ours =
            pt::RenderPageWithContext(ShPage("0 1 0 rg 0 0 120 120 re f /Sh sh", {Axial("30 0 90 0", background)}),
                                           kPage);
        ASSERT_TRUE(ours.messages.empty()) << ours.messages[0];
        for (int x : {0, 10, 28, 92, 119}) EXPECT_TRUE(IsRgb(At(ours.image, x, 60), 0, 255, 0)) << x;
        EXPECT_TRUE(IsRgb(At(ours.image, 31, 60), 255, 0, 0, 12)) << Show(At(ours.image, 31, 60));
        EXPECT_TRUE(IsRgb(At(ours.image, 89, 60), 0, 0, 255, 12)) << Show(At(ours.image, 89, 60));
    }
}

// Nor for a mesh: "sh" of a mesh with a Background draws the very page
// the mesh draws without one.
TEST(ShadingRender, MeshesByShPaintNoBackground) {
    const std::vector<std::pair<std::string, std::string>> meshes = {
        {"/ShadingType 4 /BitsPerFlag 8 " + kMeshEntries, FreeFormData()},
        {"/ShadingType 5 /VerticesPerRow 4 " + kMeshEntries, LatticeData()},
        {"/ShadingType 6 /BitsPerFlag 8 " + kMeshEntries, PatchData(false)},
    };
    for (const auto& [entries, data] : meshes) {
        SCOPED_TRACE(entries);
        const std::string content = "0 1 0 rg 0 0 120 120 re f /Sh sh";
        const pt::ContextRender plain = pt::RenderPageWithContext(ShPage(content, {MeshStream(entries, data)}), kPage);
        const pt::ContextRender with = pt::RenderPageWithContext(
            ShPage(content, {MeshStream(entries + " /Background [1 1 0]", data)}), kPage);
        ASSERT_TRUE(with.messages.empty()) << with.messages[0];
        EXPECT_TRUE(IsRgb(At(with.image, 3, 3), 0, 255, 0)) << Show(At(with.image, 3, 3));
        EXPECT_TRUE(with.image.rgb == plain.image.rgb);
    }
}

// Coincident points: the axis runs along the diagonal over a tiny length;
// the page is split into the extended start and end colours.
TEST(ShadingRender, CoincidentAxialPointsDrawWithoutFailing) {
    const pt::ContextRender ours = pt::RenderPageWithContext(ShPage("/Sh sh", {Axial("60 60 60 60")}), kPage);
    ASSERT_TRUE(ours.messages.empty()) << ours.messages[0];
    // Image rows run from the top: (5, 115) is near the page's origin.
    EXPECT_TRUE(IsRgb(At(ours.image, 5, 115), 255, 0, 0)) << Show(At(ours.image, 5, 115));
    EXPECT_TRUE(IsRgb(At(ours.image, 115, 5), 0, 0, 255)) << Show(At(ours.image, 115, 5));
}

// Identical circles: the start colour inside and on the circle, the end
// colour outside, whatever the extend flags; without them both are the
// (absent) background.
TEST(ShadingRender, IdenticalRadialCirclesSplitInsideFromOutside) {
    const pt::ContextRender both = pt::RenderPageWithContext(ShPage("/Sh sh", {Radial("60 60 30 60 60 30")}), kPage);
    ASSERT_TRUE(both.messages.empty()) << both.messages[0];
    EXPECT_TRUE(IsRgb(At(both.image, 60, 60), 255, 0, 0));
    EXPECT_TRUE(IsRgb(At(both.image, 60, 35), 255, 0, 0));
    EXPECT_TRUE(IsRgb(At(both.image, 5, 5), 0, 0, 255));
    EXPECT_TRUE(IsRgb(At(both.image, 60, 25), 0, 0, 255));
    const pt::ContextRender none =
        pt::RenderPageWithContext(ShPage("/Sh sh", {Radial("60 60 30 60 60 30", "")}), kPage);
    for (int y = 0; y < kPage; y += 7)
        for (int x = 0; x < kPage; x += 7) ASSERT_TRUE(IsRgb(At(none.image, x, y), 255, 255, 255)) << x << " " << y;
}

// Extend [true true] with the start circle inside the end circle: the
// start colour inside the start circle, the end colour outside the end one.
TEST(ShadingRender, NestedRadialCirclesExtendBothWays) {
    const pt::ContextRender ours =
        pt::RenderPageWithContext(ShPage("/Sh sh", {Radial("60 60 10 60 60 40")}), kPage);
    EXPECT_TRUE(IsRgb(At(ours.image, 60, 60), 255, 0, 0));
    EXPECT_TRUE(IsRgb(At(ours.image, 3, 3), 0, 0, 255));
    EXPECT_TRUE(IsRgb(At(ours.image, 60, 110), 0, 0, 255));
}

// A broken mesh is reported with the renderer's own text, nothing of it is
// painted, and the page goes on: a later fill is drawn with the page's own
// coverage table (its edge pixels as on a page without the shading).
TEST(ShadingRender, BrokenMeshesAreReportedAndThePageGoesOn) {
    const std::string short_decode =
        "/ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 120 0 120]";
    const std::string fill = " 0 0 1 rg 10.3 10.3 40.4 40.4 re f";
    const pt::ContextRender reference = pt::RenderPageWithContext(ShPage(fill, {Axial("0 0 1 1")}), kPage);
    const struct {
        const char* name;
        std::string shading;
        const char* message;
    } cases[] = {
        {"free-form", MeshStream("/ShadingType 4 " + short_decode, FreeFormData()), "Error: Rendering Gouraud Shading"},
        {"Coons", MeshStream("/ShadingType 6 " + short_decode, PatchData(false)), "shading error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const pt::ContextRender ours = pt::RenderPageWithContext(ShPage("/Sh sh" + fill, {c.shading}), kPage);
        ASSERT_EQ(ours.messages.size(), 1u);
        EXPECT_EQ(ours.messages[0], c.message);
        EXPECT_EQ(ours.image.rgb, reference.image.rgb);
    }
}

// One flat, upright patch over x0 .. x1, y0 .. y1 in one colour.
std::string FlatPatch(double x0, double y0, double x1, double y1) {
    const double dx = (x1 - x0) / 3, dy = (y1 - y0) / 3;
    const std::vector<std::pair<double, double>> p = {
        {x0, y0},          {x0, y0 + dy},     {x0, y1 - dy}, {x0, y1},     {x0 + dx, y1}, {x1 - dx, y1},
        {x1, y1},          {x1, y1 - dy},     {x1, y0 + dy}, {x1, y0},     {x1 - dx, y0}, {x0 + dx, y0}};
    std::string d(1, '\0');
    for (const auto& [x, y] : p) d += Coord(x) + Coord(y);
    for (int i = 0; i < 4; ++i) d += Rgb(0, 0, 0);
    return MeshStream("/ShadingType 6 /BitsPerFlag 8 " + kMeshEntries, d);
}

// Patch meshes have their boundary pushed outwards so that abutting
// patches leave no seam: by 0.75 pixel for a patch of 3.5 pixels or more,
// not at all below 0.45 pixel.
TEST(ShadingRender, PatchBoundariesArePushedOutByTheirSize) {
    const pt::ContextRender big = pt::RenderPageWithContext(ShPage("/Sh sh", {FlatPatch(10, 10, 110, 110)}), kPage);
    ASSERT_TRUE(big.messages.empty()) << big.messages[0];
    // Columns 9 and 110 and rows 9 and 110 lie outside the patch by up to a
    // pixel: 0.75 of each is covered, which paints it.
    for (const auto& [x, y] : {std::pair{9, 60}, {110, 60}, {60, 9}, {60, 110}}) {
        EXPECT_TRUE(IsRgb(At(big.image, x, y), 0, 0, 0)) << x << " " << y << ": " << Show(At(big.image, x, y));
    }
    for (const auto& [x, y] : {std::pair{8, 60}, {111, 60}, {60, 8}, {60, 111}}) {
        EXPECT_TRUE(IsRgb(At(big.image, x, y), 255, 255, 255)) << x << " " << y << ": " << Show(At(big.image, x, y));
    }
    // 0.4 of a pixel square keeps its size: a fraction of the pixel is
    // covered, below the share that paints it opaque.
    const pt::ContextRender tiny =
        pt::RenderPageWithContext(ShPage("/Sh sh", {FlatPatch(60.3, 59.3, 60.7, 59.7)}), kPage);
    ASSERT_TRUE(tiny.messages.empty()) << tiny.messages[0];
    const UInt8* p = At(tiny.image, 60, 60);
    EXPECT_GT(p[0], 20) << Show(p);
    EXPECT_LT(p[0], 250) << Show(p);
}

// Without anti-aliasing every pixel of a clipped shading is either left
// alone or takes the very colour the unclipped shading gives it; with
// anti-aliasing the clip's edge pixels are blends of the two.
TEST(ShadingRender, AliasedShadingsPaintWholePixels) {
    const std::string clip = "q 20.3 20.6 m 100.2 30.4 l 60.7 100.1 l h W n /Sh sh Q";
    const std::vector<std::string> shadings = {
        Axial("20 20 100 80"),
        Radial("50 50 5 60 60 50"),
        "<< /ShadingType 1 /ColorSpace /DeviceRGB /Matrix [120 0 0 120 0 0] /Function 6 0 R >>",
        MeshStream("/ShadingType 4 /BitsPerFlag 8 " + kMeshEntries, FreeFormData()),
    };
    const std::string xy = "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Length LEN >>\nstream\n"
                           "{ 2 copy mul 3 1 roll }\nendstream";
    for (size_t i = 0; i < shadings.size(); ++i) {
        SCOPED_TRACE(i);
        for (bool aa : {false, true}) {
            const pt::ContextStep mode = [aa](PageRenderContext& ctx) { ctx.m_anti_aliasing = aa; };
            const pt::ContextRender whole = pt::RenderPageWithContext(ShPage("/Sh sh", {shadings[i], xy}), kPage, mode);
            const pt::ContextRender clipped = pt::RenderPageWithContext(ShPage(clip, {shadings[i], xy}), kPage, mode);
            ASSERT_TRUE(clipped.messages.empty()) << clipped.messages[0];
            int painted = 0, other = 0;
            for (int y = 0; y < kPage; ++y)
                for (int x = 0; x < kPage; ++x) {
                    const UInt8* p = At(clipped.image, x, y);
                    if (IsRgb(p, 255, 255, 255)) continue;
                    const UInt8* q = At(whole.image, x, y);
                    ++painted;
                    other += !IsRgb(p, q[0], q[1], q[2]);
                }
            EXPECT_GT(painted, 1500);
            if (aa)
                EXPECT_GT(other, 20) << "anti-aliased";
            else
                EXPECT_EQ(other, 0) << "aliased";
        }
    }
}

// A context drawn into directly ------------------------------------------------------

constexpr int kSide = 40;

// A white BGRA page of kSide x kSide with the identity as page matrix.
struct Rig {
    explicit Rig(const CancelFlag* cancel = nullptr) : pixels(size_t(kSide) * kSide * 4, 255) {
        ctx.mp_error_proc = &pt::CollectRenderMessage;
        ctx.mp_error_data = &messages;
        EXPECT_TRUE(ctx.Initialize(pixels.data(), kSide, kSide, kSide * 4, 4, 4, 0, Common::Matrix2D(),
                                   Rect(0, 0, kSide, kSide), cancel, false));
    }
    // Blue, green, red, alpha.
    const UInt8* Pixel(int x, int y) const { return &pixels[(size_t(y) * kSide + x) * 4]; }
    bool Is(int x, int y, int r, int g, int b, int tolerance = 0) const {
        const UInt8* p = Pixel(x, y);
        return std::abs(p[2] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[0] - b) <= tolerance;
    }
    int RowsTouched() const {
        int rows = 0;
        for (int y = 0; y < kSide; ++y) {
            bool touched = false;
            for (int x = 0; x < kSide; ++x) touched |= !Is(x, y, 255, 255, 255);
            rows += touched;
        }
        return rows;
    }
    std::vector<Int32> Table() const { return {ctx.m_ras.GammaTable(), ctx.m_ras.GammaTable() + 256}; }

    std::vector<UInt8> pixels;
    std::vector<std::string> messages;
    PageRenderContext ctx{nullptr};
};

void Draw(Rig& rig, const Shading& sh, const NColor* background = nullptr, bool whole_clip = true,
          const GState* gs = nullptr, const ColorSpace* spot = nullptr) {
    RenderShading(rig.ctx, sh, Common::Matrix2D(), background, whole_clip, false, gs, spot, nullptr);
}

NColor Opaque(UInt8 b, UInt8 g, UInt8 r) {
    NColor c{};
    c[0] = b;
    c[1] = g;
    c[2] = r;
    c[3] = 255;
    return c;
}

// A BBox whose device box misses the clip paints nothing and leaves the
// clip stack as it was; one that meets it limits the painting to itself.
TEST(ShadingRender, TheBoundingBoxClipsTheShading) {
    ColorSpaceDoc doc({{5, Axial("0 0 40 0", "/Extend [true true] /BBox [100 100 200 200]")},
                       {6, Axial("0 0 40 0", "/Extend [true true] /BBox [0 0 20.5 20.5]")}});
    Rig miss;
    const UInt32 depth = miss.ctx.m_clip_stack.Depth();
    Draw(miss, Shading(doc.Obj(5)));
    EXPECT_EQ(miss.RowsTouched(), 0);
    EXPECT_EQ(miss.ctx.m_clip_stack.Depth(), depth);

    Rig part;
    Draw(part, Shading(doc.Obj(6)));
    EXPECT_EQ(part.ctx.m_clip_stack.Depth(), depth);
    EXPECT_FALSE(part.Is(5, 5, 255, 255, 255));
    EXPECT_FALSE(part.Is(19, 19, 255, 255, 255));
    EXPECT_TRUE(part.Is(22, 5, 255, 255, 255));
    EXPECT_TRUE(part.Is(5, 22, 255, 255, 255));
    EXPECT_TRUE(part.Is(30, 30, 255, 255, 255));
}

// A PostScript function whose operand stack outgrows its inline room: its
// evaluation takes memory.
std::string DeepStackFunction() {
    std::string program = "{";
    for (int i = 0; i < 150; ++i) program += " dup";
    for (int i = 0; i < 148; ++i) program += " pop";
    program += " }";
    return "<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1] /Length LEN >>\nstream\n" + program +
           "\nendstream";
}

// A free-form mesh of two triangles whose vertices carry a parameter of
// object 7's function.
std::string ParametricFreeForm() {
    std::string d;
    const struct {
        int flag;
        double x, y, t;
    } v[] = {{0, 10, 10, 0}, {0, 110, 20, 0.5}, {0, 60, 110, 1}, {1, 10, 100, 0.25}};
    for (const auto& p : v) d += char(p.flag) + Coord(p.x) + Coord(p.y) + char(int(p.t * 255));
    return MeshStream("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 "
                      "/BitsPerFlag 8 /Decode [0 120 0 120 0 1] /Function 7 0 R",
                      d);
}

// A mesh that cannot be drawn for want of memory is no broken mesh: each of
// the drawing's allocations, failed in turn, reaches the caller (the page
// then fails) with the renderer's state put back, and no mesh error is
// reported as if the page could go on.
TEST(ShadingRender, AllocationFailuresInAMeshReachTheCaller) {
    const std::string patch = PatchData(false);
    // The patch with one parameter a corner instead of a colour.
    std::string parametric_patch = patch.substr(0, patch.size() - 12);
    for (int corner = 0; corner < 4; ++corner) parametric_patch += char(corner * 85);
    for (const std::string& mesh :
         {ParametricFreeForm(),
          MeshStream("/ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 "
                     "/BitsPerFlag 8 /Decode [0 120 0 120 0 1] /Function 7 0 R",
                     parametric_patch)}) {
        SCOPED_TRACE(mesh.substr(0, 20));
        int calls = 0;
        {
            ColorSpaceDoc doc({{5, mesh}, {7, DeepStackFunction()}});
            Rig rig;
            const Shading shading(doc.Obj(5));
            kzr::testing::ScopedAllocSpy spy;
            Draw(rig, shading);
            calls = spy.Calls();
            ASSERT_TRUE(rig.messages.empty()) << rig.messages.front();
            EXPECT_FALSE(rig.Is(30, 25, 255, 255, 255)) << "the mesh is drawn";
        }
        ASSERT_GT(calls, 0);
        for (int call = 0; call < calls; ++call) {
            SCOPED_TRACE(call);
            ColorSpaceDoc doc({{5, mesh}, {7, DeepStackFunction()}});
            Rig rig;
            const UInt32 depth = rig.ctx.m_clip_stack.Depth();
            const std::vector<Int32> table = rig.Table();
            const Shading shading(doc.Obj(5));
            const kzr::testing::RefusedRun run = kzr::testing::RunRefusingFrom(call, [&] { Draw(rig, shading); });
            EXPECT_TRUE(run.refused);
            EXPECT_TRUE(run.thrown);
            EXPECT_TRUE(rig.messages.empty()) << rig.messages.front();
            EXPECT_EQ(rig.ctx.m_clip_stack.Depth(), depth);
            EXPECT_EQ(rig.Table(), table);
        }
    }
}

// The coverage table of the rasteriser is the caller's again after every
// kind, also after a mesh that failed.
TEST(ShadingRender, TheCoverageTableIsRestoredAfterEveryKind) {
    const std::string short_decode =
        "/ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 120 0 120]";
    ColorSpaceDoc doc({
        {5, Axial("0 0 40 0")},
        {6, Radial("20 20 2 20 20 15")},
        {7, "<< /ShadingType 1 /ColorSpace /DeviceRGB /Matrix [40 0 0 40 0 0] /Function 12 0 R >>"},
        {12, "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Length LEN >>\nstream\n{ pop 0 1 }\nendstream"},
        {8, MeshStream("/ShadingType 4 /BitsPerFlag 8 " + kMeshEntries, FreeFormData())},
        {9, MeshStream("/ShadingType 4 " + short_decode, FreeFormData())},
        {10, MeshStream("/ShadingType 6 /BitsPerFlag 8 " + kMeshEntries, PatchData(false))},
        {11, MeshStream("/ShadingType 6 " + short_decode, PatchData(false))},
    });
    for (unsigned obj = 5; obj <= 11; ++obj) {
        SCOPED_TRACE(obj);
        Rig rig;
        rig.ctx.m_ras.SetGamma(1.7);
        const std::vector<Int32> before = rig.Table();
        Draw(rig, Shading(doc.Obj(obj)));
        EXPECT_EQ(rig.Table(), before);
        EXPECT_EQ(rig.messages.size(), obj == 9 || obj == 11 ? 1u : 0u);
    }
}

// A kind the renderer does not know paints the area in the background, or
// in 75 % gray without one.
class UnknownKind : public Shd::ShadingImpl {
public:
    explicit UnknownKind(SDF::Obj* obj) : ShadingImpl(obj) {}
    int GetType() const override { return 7; }
};

struct BorrowedShading : Shading {
    explicit BorrowedShading(Shd::ShadingImpl* impl) {
        static_cast<SDF::ResourceHandle&>(*this) = SDF::ResourceHandle::MakeBorrowed(impl);
    }
};

TEST(ShadingRender, AnUnknownKindPaintsItsBackgroundOrGray) {
    ColorSpaceDoc doc({{5, "<< /ShadingType 2 /ColorSpace /DeviceRGB >>"},
                       {6, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Background [0 0 1] >>"}});
    for (unsigned obj : {5u, 6u}) {
        UnknownKind impl(doc.Obj(obj));
        Rig rig;
        Draw(rig, BorrowedShading(&impl));
        ASSERT_TRUE(rig.messages.empty()) << rig.messages[0];
        for (int y = 0; y < kSide; y += 13)
            for (int x = 0; x < kSide; x += 13) {
                if (obj == 5)
                    EXPECT_TRUE(rig.Is(x, y, 191, 191, 191));
                else
                    EXPECT_TRUE(rig.Is(x, y, 0, 0, 255));
            }
    }
}

// The shape in the rasteriser (a shading pattern's fill): only it is
// painted, the background where the axis or the mesh does not reach; a mesh
// is clipped to it through a clip level of its own that goes again. Over
// the whole clip (a shading drawn into an image) a mesh has the background
// everywhere around it.
TEST(ShadingRender, TheCallersShapeIsPaintedWithTheBackground) {
    ColorSpaceDoc doc({{5, Axial("10 0 30 0", "")},
                       {6, MeshStream("/ShadingType 4 /BitsPerFlag 8 " + kMeshEntries, FreeFormData())},
                       {7, MeshStream("/ShadingType 6 /BitsPerFlag 8 " + kMeshEntries, PatchData(false))}});
    const NColor green = Opaque(0, 255, 0);
    for (unsigned obj : {5u, 6u, 7u}) {
        SCOPED_TRACE(obj);
        Rig rig;
        const UInt32 depth = rig.ctx.m_clip_stack.Depth();
        rig.ctx.m_ras.Reset();
        rig.ctx.m_ras.SetQuad(0, 0, 40, 0, 40, 20, 0, 20);
        Draw(rig, Shading(doc.Obj(obj)), &green, false);
        EXPECT_EQ(rig.ctx.m_clip_stack.Depth(), depth);
        EXPECT_TRUE(rig.Is(20, 30, 255, 255, 255));
        EXPECT_TRUE(rig.Is(20, 25, 255, 255, 255));
        // Left of x 10 and (but for the axial) above y 10 lies no mesh.
        EXPECT_TRUE(rig.Is(3, 10, 0, 255, 0));
        EXPECT_TRUE(rig.Is(36, 5, 0, 255, 0));
        if (obj == 5) {
            EXPECT_TRUE(rig.Is(36, 10, 0, 255, 0));
            EXPECT_TRUE(rig.Is(20, 10, 122, 0, 133, 4)) << int(rig.Pixel(20, 10)[2]);
        } else {
            // The mesh reaches the page's y 0 .. 36 (120 units scaled by 1:
            // only its part above row 20 is shown).
            EXPECT_FALSE(rig.Is(20, 12, 255, 255, 255));
            EXPECT_FALSE(rig.Is(20, 12, 0, 255, 0));
        }
    }
    for (unsigned obj : {6u, 7u}) {
        SCOPED_TRACE(obj);
        Rig rig;
        Draw(rig, Shading(doc.Obj(obj)), &green, true);
        for (int y : {3, 20, 35}) EXPECT_TRUE(rig.Is(3, y, 0, 255, 0)) << y;
        EXPECT_TRUE(rig.Is(36, 3, 0, 255, 0));
        EXPECT_FALSE(rig.Is(30, 30, 0, 255, 0));
        EXPECT_FALSE(rig.Is(30, 30, 255, 255, 255));
    }
}

// Overprint simulation with a Separation space: the shading paints the
// spot plane (through the spot painting mode) and the fill leaves the
// painting mode, spot count and channel table reset.
TEST(ShadingRender, ASeparationShadingPaintsItsPlaneAndResetsThePaintState) {
    ColorSpaceDoc doc({{5, "<< /ShadingType 2 /ColorSpace 6 0 R /Coords [0 0 40 0] /Extend [true true] "
                           "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>"},
                       {6, "[/Separation /Gold /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>]"}});
    for (bool separations : {false, true}) {
        SCOPED_TRACE(separations);
        Rig rig;
        rig.ctx.m_pixf.m_planes = &rig.ctx.m_planes;
        rig.ctx.m_pixf.m_overprint_enabled = separations;
        const Shading sh(doc.Obj(5));
        const ColorSpace cs = sh.GetColorSpace();
        GStateImpl gs;
        Draw(rig, sh, nullptr, true, &gs, &cs);
        const PixFmt& pf = rig.ctx.m_pixf;
        EXPECT_FALSE(pf.m_overprint);
        EXPECT_EQ(pf.m_paint_mode, PixFmt::e_paint_normal);
        EXPECT_EQ(pf.m_spot_count, -1);
        EXPECT_TRUE(rig.ctx.m_separations.table.planes.empty());
        if (!separations) {
            EXPECT_EQ(rig.ctx.m_planes.Count(), 0u);
            EXPECT_FALSE(rig.Is(35, 20, 255, 255, 255));
            continue;
        }
        ASSERT_EQ(rig.ctx.m_planes.Count(), 1u);
        const SeparationPlane& plane = *rig.ctx.m_planes.At(0);
        EXPECT_EQ(plane.name, "Gold");
        ASSERT_EQ(plane.ByteCount(), size_t(kSide) * kSide);
        // The tint grows along x.
        EXPECT_LT(plane.data[20 * kSide + 2], plane.data[20 * kSide + 37]);
        EXPECT_GT(plane.data[20 * kSide + 37], 200);
    }
}

// A cancel flag set before the fill stops it after its first row.
TEST(ShadingRender, ACancelledShadingStopsAfterOneRow) {
    ColorSpaceDoc doc({{5, Axial("0 0 40 0")}, {6, Radial("20 20 2 20 20 15")}});
    for (unsigned obj : {5u, 6u}) {
        CancelFlag cancel = 0;
        Rig rig(&cancel);
        cancel = 1;
        Draw(rig, Shading(doc.Obj(obj)));
        EXPECT_EQ(rig.RowsTouched(), 1) << obj;
    }
}

// The axial span generator -----------------------------------------------------

struct AxialRig {
    ColorSpaceDoc doc{{5, "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] "
                          "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>"}};
    Shading sh{doc.Obj(5)};
    PixFmt pixf;
    ShadingColorRamp ramp;
    AxialShadingSpanGen gen;

    // t spans [0, span] over the steps.
    explicit AxialRig(UInt32 steps = 50, double span = 1.0) : ramp(sh, steps, pixf, false, 1, 0.0, span) {
        gen.ramp = &ramp;
        gen.d2 = 16 * 50;
        gen.last_step = 50;
        gen.start_colour[0] = 1;
        gen.end_colour[0] = 2;
        gen.outside_colour[0] = 3;
    }
    // The colour of pixel 0 of row 0 when its centre maps to gradient x gx.
    NColor At(double gx) {
        gen.matrix = AggTransAffine(1, 0, 0, 1, gx - 0.5, 0);
        NColor c[1];
        gen.Generate(c, 0, 0, 1);
        return c[0];
    }
};

bool Same(const NColor& a, const NColor& b) { return std::memcmp(a.v, b.v, sizeof a.v) == 0; }

// An entry asked for again, at once or after others, is the entry made
// the first time: the same bytes as a fresh ramp's, converted once; for a
// ramp found through its index (50 steps; an entry past the last step is
// kept aside) and one too long for the index.
TEST(ShadingRender, RampEntriesAskedAgainAreTheFirstConversion) {
    const UInt32 long_ramp = UInt32(kMaxRampIndexBytes / sizeof(const NColor*));
    for (UInt32 steps : {50u, long_ramp}) {
        SCOPED_TRACE(steps);
        // Entry i at t = i / 50 for both.
        const double span = steps / 50.0;
        AxialRig r(steps, span), fresh(steps, span);
        const UInt32 order[] = {7, 7, 7, 8, 7, 0, 0, 50, 8, 8, 49, 50, 7, 60, 7, 60, 50};
        for (UInt32 i : order) {
            AxialRig once(steps, span);
            const NColor got = r.ramp.GetColor(i);
            EXPECT_TRUE(Same(got, once.ramp.GetColor(i))) << i;
            EXPECT_TRUE(Same(got, fresh.ramp.GetColor(i))) << i;
        }
        EXPECT_EQ(r.ramp.Evaluated(), 6u);
        EXPECT_FALSE(Same(r.ramp.GetColor(7), r.ramp.GetColor(8)));
    }
}

// The index is truncated towards zero from 1/16 units: gradient x in
// [-240/256, 1) is step 0, below it the start colour; step n covers
// [n, n + 1), above it the end colour; far out (beyond 2^31 / 256, within
// 2^31) the whole-pixel path still gives the ends; beyond 2^31, or not a
// number, the outside colour.
TEST(ShadingRender, AxialSpansFollowTheGradientPosition) {
    AxialRig r;
    const NColor step0 = r.ramp.GetColor(0);
    const NColor step1 = r.ramp.GetColor(1);
    const NColor step50 = r.ramp.GetColor(50);
    const struct {
        double gx;
        const NColor* want;
    } cases[] = {
        {-241.0 / 256, &r.gen.start_colour}, {-240.0 / 256, &step0}, {0.99, &step0},
        {1.0, &step1},                       {50.0, &step50},       {50.99, &step50},
        {51.0, &r.gen.end_colour},           {1e7, &r.gen.end_colour}, {-1e7, &r.gen.start_colour},
        {3e9, &r.gen.outside_colour},        {NAN, &r.gen.outside_colour},
    };
    for (const auto& c : cases) EXPECT_TRUE(Same(r.At(c.gx), *c.want)) << c.gx;
    EXPECT_FALSE(Same(step0, step1));
}

// Runs give the colours of finding each pixel's colour afresh: across the
// axis (one colour a row), along it, slanted, steep, reversed, beyond both
// ends and on the whole-pixel path far out.
TEST(ShadingRender, AxialRunsGiveTheColoursOfEachPixelAlone) {
    const AggTransAffine matrices[] = {
        AggTransAffine(0, 1, 1, 0, 0, 0),          AggTransAffine(0, 0.37, 1, 0, -3, 0),
        AggTransAffine(0.25, 0, 0, 1, 0, 0),       AggTransAffine(1, 0, 0, 1, -10, 0),
        AggTransAffine(0.3, 0.2, 0.9, 1, -5, 2),   AggTransAffine(-0.7, 0, 0.01, 1, 40, 0),
        AggTransAffine(0.001, 0, 0.002, 1, 25, 0), AggTransAffine(3, 0, 0, 1, -100, 0),
        AggTransAffine(1, 0, 0, 1, 2e7, 0),        AggTransAffine(0.5, 0, 0, 1, -1e7, 0),
    };
    const struct {
        int x, y;
        uint32_t len;
    } runs[] = {{0, 0, 0}, {3, 7, 1}, {-70, -3, 63}, {0, 30, 64}, {-5, 60, 65}, {-1, 1, 130}, {20, 45, 200}};
    std::vector<NColor> got(256), want(256);
    for (const AggTransAffine& m : matrices) {
        AxialRig r;
        r.gen.matrix = m;
        for (const auto& run : runs) {
            std::fill(got.begin(), got.end(), NColor{});
            std::fill(want.begin(), want.end(), NColor{});
            r.gen.Generate(got.data(), run.x, run.y, run.len);
            r.gen.GenerateEach(want.data(), run.x, run.y, run.len);
            for (uint32_t k = 0; k < 256; ++k)
                ASSERT_TRUE(Same(got[k], want[k])) << "matrix " << m.sx << " " << m.shy << " " << m.shx << " " << m.tx
                                                   << " run " << run.x << "," << run.y << " pixel " << k;
        }
    }
}

// Only the steps a run hits are evaluated, each once.
TEST(ShadingRender, TheRampEvaluatesEachStepOnce) {
    AxialRig r;
    r.gen.matrix = AggTransAffine(0.25, 0, 0, 1, 0, 0);
    NColor c[40];
    r.gen.Generate(c, 0, 0, 40);
    r.gen.Generate(c, 0, 1, 40);
    EXPECT_EQ(r.ramp.Evaluated(), 10u);
}

// The radial span generator ----------------------------------------------------

// A radial generator set up as the renderer sets it (50 steps, gray ramp).
struct RadialRig {
    AxialRig axial;
    RadialShadingSpanGen gen;

    RadialRig(double r0, double r1, double dx, double dy, bool e0, bool e1, const AggTransAffine& m) {
        gen.r0 = r0;
        gen.r1 = r1;
        gen.dx = dx;
        gen.dy = dy;
        gen.r0_sq = r0 * r0;
        gen.dr = r1 - r0;
        gen.dr_sq = gen.dr * gen.dr;
        gen.r0_dr = r0 * gen.dr;
        gen.a = gen.dr_sq - (dx * dx + dy * dy);
        gen.identical = gen.dr == 0 && dx == 0 && dy == 0;
        gen.extend_start = e0;
        gen.extend_end = e1;
        gen.ramp = &axial.ramp;
        gen.n = 50;
        gen.start_colour[0] = 1;
        gen.end_colour[0] = 2;
        gen.background[0] = 3;
        gen.matrix = m;
    }
};

// Runs in blocks, in the vector form and the scalar one, give the colours
// of the pixel-by-pixel reference: circles
// apart, nested, touching, equal radii (a = 0), identical, zero and
// negative radii, each with every extend pair; under scaled, rotated,
// far-off and broken (infinite, not a number) matrices; at run lengths
// around the block size and at negative positions.
TEST(ShadingRender, RadialRunsGiveTheColoursOfEachPixelAlone) {
    const struct {
        double r0, r1, dx, dy;
    } circles[] = {
        {5, 50, 10, 10},  {10, 40, 0, 0},  {40, 10, 3, -2}, {0, 50, 50, 0},   {20, 20, 30, 0}, {20, 20, 0, 0},
        {0, 0, 10, 0},    {-10, 30, 5, 5}, {30, -10, 5, 5}, {50, 0, -50, 20}, {10, 11, 40, 40}, {25, 25, 25, 0},
    };
    const AggTransAffine matrices[] = {
        AggTransAffine(1, 0, 0, 1, -60, -60),
        AggTransAffine(0.37, 0.11, -0.23, 0.41, -17.3, 3.1),
        AggTransAffine(-1.5, 0, 0, 2.25, 1e6, -1e6),
        AggTransAffine(1e-9, 0, 0, 1e-9, 0.5, 0.5),
        AggTransAffine(1, 0, 0, 1, INFINITY, 0),
        AggTransAffine(NAN, 0, 0, 1, 0, 0),
        AggTransAffine(1e300, 1e300, 0, 1, 0, 0),
    };
    const struct {
        int x, y;
        uint32_t len;
    } runs[] = {{0, 0, 0}, {3, 7, 1}, {-70, -3, 63}, {0, 30, 64}, {-5, 60, 65}, {-1, 1, 130}, {20, 45, 200}};
    std::vector<NColor> got(256), want(256);
    for (const auto& c : circles) {
        for (int e = 0; e < 4; ++e) {
            for (const AggTransAffine& m : matrices) {
                RadialRig r(c.r0, c.r1, c.dx, c.dy, e & 1, e & 2, m);
                for (int level = 0; level < 2; ++level)
                for (const auto& run : runs) {
                    std::fill(got.begin(), got.end(), NColor{});
                    std::fill(want.begin(), want.end(), NColor{});
                    Common::SetSimdLevelLimit(level == 0 ? -1 : 0);
                    r.gen.Generate(got.data(), run.x, run.y, run.len);
                    Common::SetSimdLevelLimit(-1);
                    r.gen.GenerateEach(want.data(), run.x, run.y, run.len);
                    for (uint32_t k = 0; k < 256; ++k) {
                        ASSERT_TRUE(Same(got[k], want[k]))
                            << "circle " << c.r0 << " " << c.r1 << " " << c.dx << " " << c.dy << " extend " << e
                            << " matrix " << m.sx << " " << m.tx << " run " << run.x << "," << run.y << " pixel " << k
                            << " scalar " << level;
                    }
                }
            }
        }
    }
}

}  // namespace shading_render_test
