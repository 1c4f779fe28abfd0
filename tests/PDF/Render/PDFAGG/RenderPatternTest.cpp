// Tiling patterns drawn through the render context: coloured and uncoloured
// cells, turned and scaled pattern matrices, patterns in strokes, glyphs and
// image masks, and cells drawn once at output size, compared with two
// independent renderers (pdftoppm and mutool at 72 dpi); then patterns
// whose steps or boxes are degenerate, that paint with themselves or nest
// deeply, which must still leave a rendered page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "PDF/Font/FontTestFont.h"
#include "PDF/Render/PDFAGG/ContextRenderSupport.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"
#include "PDF/Render/PDFAGG/PatternFill.h"
#include "PDF/Render/PDFAGG/SeparationPlane.h"
#include "PDF/Render/PageCompareSupport.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace render_pattern_tests {

using testing::RgbImage;

constexpr int kSide = 100;  // points, and pixels at 72 dpi

// A coloured cell of 10 x 10: a red square and a blue square on the
// diagonal, the rest of the cell open.
const char* const kColouredCell = "1 0 0 rg 0 0 5 5 re f 0 0 1 rg 5 5 5 5 re f";

std::string TilingPattern(int paint_type, const std::string& extra_keys, const std::string& content,
                          const std::string& resources = "<< >>") {
    return "<< /Type /Pattern /PatternType 1 /PaintType " + std::to_string(paint_type) +
           " /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources " + resources + " " + extra_keys +
           " /Length LEN >>\nstream\n" + content + "\nendstream";
}

// Liberation Sans as /F with the widths of A and B.
std::string FontObject() {
    return "<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /FirstChar 65 /LastChar 66 "
           "/Widths [667 667] /Encoding /WinAnsiEncoding /FontDescriptor 7 0 R >>";
}
std::string FontDescriptor() {
    return "<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [-200 -300 1200 1000] "
           "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 8 0 R >>";
}
std::string FontProgram() {
    const std::vector<unsigned char> program = testing::FileBytes(testing::kLiberationSans);
    return "<< /Length LEN /Length1 " + std::to_string(program.size()) + " >>\nstream\n" +
           std::string(program.begin(), program.end()) + "\nendstream";
}

// An image mask of 4 x 4: a ring with an open centre.
const char* const kMaskImage =
    "<< /Type /XObject /Subtype /Image /Width 4 /Height 4 /ImageMask true /BitsPerComponent 1 "
    "/Decode [1 0] /Filter /ASCIIHexDecode /Length LEN >>\nstream\nF0 90 90 F0>\nendstream";

// Objects 5 (the pattern), 6 (the font), 7, 8 (its descriptor and program)
// and 9 (the image mask) on every page; object 10 (a mesh shading's stream)
// when given.
std::string PatternPage(const std::string& content, const std::string& pattern, const std::string& mesh = "") {
    const std::string resources =
        "<< /Pattern << /P 5 0 R >> /Font << /F 6 0 R >> /XObject << /Im 9 0 R >> "
        "/ColorSpace << /CS0 [/Pattern /DeviceRGB] >> /ExtGState << /A << /CA 0.5 >> /H << /ca 0.5 /CA 0.5 >> >> >>";
    std::vector<std::string> objects = {pattern, FontObject(), FontDescriptor(), FontProgram(), kMaskImage};
    if (!mesh.empty()) objects.push_back(mesh);
    return testing::SquarePagePdf(kSide, content, resources, objects);
}

testing::ContextRender RenderOurs(const std::string& bytes) {
    return testing::RenderWithContext(bytes, kSide, kSide);
}

struct ToolCase {
    const char* name;
    std::string content;
    std::string pattern;
    // Floors of the matching share (within 8 levels), percent. pdftoppm
    // places cell edges half a pixel apart from mutool and paints the open
    // parts of a pattern under an image mask black; its share with mutool
    // is what ours with it is, so its floors sit that low.
    double poppler_floor;
    double mupdf_floor;
    std::string mesh = "";  // object 10
};

const char* const kAxialShading =
    "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Extend [true true] "
    "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>";

std::string ShadingPattern(const std::string& keys, const std::string& shading) {
    return "<< /Type /Pattern /PatternType 2 " + keys + " /Shading " + shading + " >>";
}

const std::string kAxial = ShadingPattern("", kAxialShading);

// Big-endian 16-bit coordinates over a decode range of [0, 100].
std::string MeshCoord(double v) {
    const unsigned q = unsigned(v / 100.0 * 65535 + 0.5);
    return std::string{char(q >> 8), char(q & 0xFF)};
}

// Meshes over a part of the page only, with a yellow Background: a
// free-form triangle and a Coons patch over 30 .. 70.
std::string MeshShading(int type, const std::string& data) {
    return "<< /ShadingType " + std::to_string(type) +
           " /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 /BitsPerFlag 8 "
           "/Decode [0 100 0 100 0 1 0 1 0 1] /Background [1 1 0] /Length LEN >>\nstream\n" +
           data + "\nendstream";
}
std::string TriangleMesh() {
    const std::string colours[3] = {std::string("\xff\x00\x00", 3), std::string("\x00\x00\xff", 3),
                                    std::string("\xff\x00\xff", 3)};
    const double xy[3][2] = {{20, 20}, {80, 30}, {50, 80}};
    std::string d;
    for (int i = 0; i < 3; ++i) d += std::string(1, '\0') + MeshCoord(xy[i][0]) + MeshCoord(xy[i][1]) + colours[i];
    return MeshShading(4, d);
}
std::string PatchMesh() {
    const double p[12][2] = {{30, 30}, {30, 43}, {30, 57}, {30, 70}, {43, 70}, {57, 70},
                             {70, 70}, {70, 57}, {70, 43}, {70, 30}, {57, 30}, {43, 30}};
    std::string d(1, '\0');
    for (const auto& xy : p) d += MeshCoord(xy[0]) + MeshCoord(xy[1]);
    d += std::string("\xff\x00\x00\x00\x00\xff\xff\x00\xff\x00\xff\xff", 12);
    return MeshShading(6, d);
}
const std::string kMeshPattern = ShadingPattern("", "10 0 R");

std::vector<ToolCase> ToolCases() {
    const std::string coloured = TilingPattern(1, "", kColouredCell);
    return {
        {"coloured fill", "/Pattern cs /P scn 10 10 80 80 re f", coloured, 83, 99.5},
        {"uncoloured fill", "/CS0 cs 0 0.6 0 /P scn 10 10 80 80 re f",
         TilingPattern(2, "", "0 0 5 5 re f 5 5 5 5 re f"), 83, 99.5},
        {"scaled and shifted matrix", "/Pattern cs /P scn 0 0 100 100 re f",
         TilingPattern(1, "/Matrix [1.5 0 0 1.5 3 7]", kColouredCell), 75, 93},
        {"turned matrix", "/Pattern cs /P scn 10 10 80 80 re f",
         TilingPattern(1, "/Matrix [1.7320508 1 -1 1.7320508 0 0]", kColouredCell), 72, 81},
        {"mirrored matrix", "/Pattern cs /P scn 10 10 80 80 re f",
         TilingPattern(1, "/Matrix [-1 0 0 2 0 0]", kColouredCell), 76, 99.5},
        {"box wider than the step", "/Pattern cs /P scn 10 10 80 80 re f",
         "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [-5 -5 15 15] /XStep 10 /YStep 10 /Resources << >> "
         "/Length LEN >>\nstream\n0 0.5 0 RG 2 w 0 0 10 10 re S\nendstream",
         98, 99.5},
        {"content beyond the box", "/Pattern cs /P scn 10 10 80 80 re f",
         TilingPattern(1, "", "1 0 0 rg -5 -5 20 8 re f"), 85, 99.5},
        {"stroke", "/Pattern CS /P SCN 12 w 20 20 60 60 re S", coloured, 91, 99.5},
        {"text", "BT /F 60 Tf /Pattern cs /P scn 8 30 Td (AB) Tj ET", coloured, 94, 99.5},
        {"image mask", "q /Pattern cs /P scn 80 0 0 80 10 10 cm /Im Do Q", coloured, 70, 99.5},
        // A step past the page: the cell is drawn once at output size.
        {"step beyond the page", "/Pattern cs /P scn 0 0 100 100 re f",
         "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 60 60] /XStep 150 /YStep 150 /Resources << >> "
         "/Matrix [1 0 0 1 20 20] /Length LEN >>\nstream\n0 0 1 rg 0 0 60 60 re f 1 0 0 rg 10 10 20 20 re f\n"
         "endstream",
         99.5, 99.5},
        {"under a clip", "0 0 m 100 0 l 0 100 l h W n /Pattern cs /P scn 10 10 80 80 re f", coloured, 91, 99.5},
        // Shading patterns.
        {"axial shading fill", "/Pattern cs /P scn 10 10 80 80 re f", kAxial, 97, 97},
        {"turned axial shading", "/Pattern cs /P scn 10 10 80 80 re f",
         ShadingPattern("/Matrix [0 1 -1 0 100 0]", kAxialShading), 97, 97},
        {"axial shading stroke", "/Pattern CS /P SCN 12 w 20 20 60 60 re S", kAxial, 96, 96},
        {"axial shading text", "BT /F 60 Tf /Pattern cs /P scn 8 30 Td (AB) Tj ET", kAxial, 94, 94},
        {"axial shading under a clip", "0 0 m 100 0 l 0 100 l h W n /Pattern cs /P scn 10 10 80 80 re f", kAxial,
         96, 96},
        {"axial shading knocked out under a translucent stroke",
         "/A gs 0 0 0 RG 8 w /Pattern cs /P scn 20 20 60 60 re B", kAxial, 85, 95},
        // Half opacity (ca and CA 0.5) over a yellow page.
        {"coloured fill at half opacity", "1 1 0 rg 0 0 100 100 re f /H gs /Pattern cs /P scn 10 10 80 80 re f",
         coloured, 83, 99.5},
        {"stroke at half opacity", "1 1 0 rg 0 0 100 100 re f /H gs /Pattern CS /P SCN 12 w 20 20 60 60 re S",
         coloured, 91, 99.5},
        {"text at half opacity", "1 1 0 rg 0 0 100 100 re f /H gs BT /F 60 Tf /Pattern cs /P scn 8 30 Td (AB) Tj ET",
         coloured, 94, 99.5},
        {"image mask at half opacity",
         "1 1 0 rg 0 0 100 100 re f /H gs q /Pattern cs /P scn 80 0 0 80 10 10 cm /Im Do Q", coloured, 85, 99.5},
        {"axial shading fill at half opacity",
         "1 1 0 rg 0 0 100 100 re f /H gs /Pattern cs /P scn 10 10 80 80 re f", kAxial, 97, 99.5},
        // Meshes that cover a part of the shape: the Background fills the
        // rest of it.
        {"mesh with a background", "0 1 0 rg 0 0 100 100 re f /Pattern cs /P scn 10 10 80 80 re f", kMeshPattern,
         98.5, 98.3, TriangleMesh()},
        {"patch with a background", "0 1 0 rg 0 0 100 100 re f /Pattern cs /P scn 10 10 80 80 re f", kMeshPattern,
         98.5, 97.5, PatchMesh()},
        {"mesh with a background in text", "0 1 0 rg 0 0 100 100 re f BT /F 60 Tf /Pattern cs /P scn 8 30 Td (AB) Tj ET",
         kMeshPattern, 95, 97, TriangleMesh()},
        // The stroke lies wholly outside the patch.
        {"patch with a background in a stroke", "0 1 0 rg 0 0 100 100 re f /Pattern CS /P SCN 12 w 20 20 60 60 re S",
         kMeshPattern, 99.5, 99.5, PatchMesh()},
    };
}

class TilingPatterns : public ::testing::Test {
protected:
    void SetUp() override {
        if (testing::FileBytes(testing::kLiberationSans).empty()) KZR_SKIP_MISSING(testing::kLiberationSans);
    }
    testing::ScopedFreeTypeLibrary m_freetype;
};

TEST_F(TilingPatterns, SmallPagesMatchTwoIndependentRenderers) {
    KZR_REQUIRE_TOOL("pdftoppm");
    KZR_REQUIRE_TOOL("mutool");
    support::ScratchDir dir("kzr-render-pattern");
    std::string table = "| page | pdftoppm | mutool |\n|---|---:|---:|\n";
    const std::vector<ToolCase> cases = ToolCases();
    for (size_t i = 0; i < cases.size(); ++i) {
        const ToolCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string bytes = PatternPage(c.content, c.pattern, c.mesh);
        const testing::ContextRender ours = RenderOurs(bytes);
        EXPECT_TRUE(ours.messages.empty()) << ours.messages[0];
        EXPECT_EQ(ours.skipped, 0u);
        testing::ExpectSharesAtLeast(dir, "page" + std::to_string(i), c.name, bytes, ours.image, c.poppler_floor,
                                     c.mupdf_floor, table);
    }
    std::printf("%s", table.c_str());
}


// A bitmap of 4 x 3 BGRA pixels whose pixel (x, y) is (x, y, 7, 200).
struct SmallBitmap {
    std::vector<UInt8> pixels = std::vector<UInt8>(4 * 3 * 4);
    RenderingBuffer rbuf;
    SmallBitmap() {
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                UInt8* p = &pixels[size_t(y * 4 + x) * 4];
                p[0] = UInt8(x);
                p[1] = UInt8(y);
                p[2] = 7;
                p[3] = 200;
            }
        rbuf.Attach(pixels.data(), 4, 3, 16);
    }
};

// Runs that start left of, overlap and pass the bitmap, and rows above and
// below it: pixels outside read as transparent, never past the bitmap
// (ASan watches the reads of the exact-size buffer).
TEST(BitmapSpanSource, CopiesInsideAndIsTransparentOutside) {
    SmallBitmap bm;
    BitmapSpanSource source;
    source.x_offset = -10;  // device column 10 reads bitmap column 0
    source.y_offset = -20;
    source.components = 3;
    source.has_alpha = true;
    source.pixel_size = 4;
    source.bitmap = bm.rbuf;
    const struct {
        Int32 x, y;
        UInt32 len;
    } runs[] = {{5, 20, 12}, {10, 22, 4}, {12, 21, 1}, {0, 19, 30}, {0, 23, 30}, {-2000000000, 20, 8}};
    for (const auto& r : runs) {
        SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y));
        std::vector<NColor> out(r.len);
        for (NColor& c : out) std::memset(c.Data(), 0xAB, sizeof(NColor));
        source.Generate(out.data(), r.x, r.y, r.len);
        for (UInt32 i = 0; i < r.len; ++i) {
            const Int64 bx = Int64(r.x) + i - 10, by = Int64(r.y) - 20;
            const UInt8* c = out[i].Data();
            if (bx >= 0 && bx < 4 && by >= 0 && by < 3) {
                EXPECT_EQ(int(c[0]), int(bx));
                EXPECT_EQ(int(c[1]), int(by));
                EXPECT_EQ(int(c[2]), 7);
                EXPECT_EQ(int(c[3]), 200);
            } else {
                EXPECT_EQ(int(c[3]), 0) << "column " << bx;
            }
        }
    }
    // Without alpha in the bitmap the records are opaque.
    source.has_alpha = false;
    NColor one;
    source.Generate(&one, 11, 21, 1);
    EXPECT_EQ(int(one.Data()[0]), 1);
    EXPECT_EQ(int(one.Data()[3]), 255);
}

// A context drawing into a white BGRA buffer of side x side.
struct SmallContext {
    static constexpr int side = 16;
    std::vector<UInt8> buffer = std::vector<UInt8>(size_t(side) * side * 4, 255);
    PageRenderContext ctx{nullptr};
    SmallContext() {
        EXPECT_TRUE(ctx.Initialize(buffer.data(), side, side, side * 4, 4, 4, 0, Common::Matrix2D(),
                                   Rect(0, 0, side, side), nullptr, false));
    }
    const UInt8* At(int x, int y) const { return &buffer[size_t(y * side + x) * 4]; }
};

// An opaque 8 x 8 bitmap of one colour, placed at (4, 4) on the page.
struct OpaqueSquare {
    std::vector<UInt8> pixels = std::vector<UInt8>(8 * 8 * 4);
    BitmapSpanSource source;
    explicit OpaqueSquare(UInt8 b, UInt8 g, UInt8 r) {
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = b;
            pixels[i + 1] = g;
            pixels[i + 2] = r;
            pixels[i + 3] = 255;
        }
        source.x_offset = -4;
        source.y_offset = -4;
        source.bitmap.Attach(pixels.data(), 8, 8, 32);
    }
};

// The coverage decides what is painted, the bitmap what colour, the clip
// what remains: a coverage larger than the bitmap paints nothing outside
// it, and a clip triangle cuts the square along its diagonal.
TEST(FillCoverage, PaintsTheBitmapUnderCoverageAndClip) {
    for (bool clipped : {false, true}) {
        SCOPED_TRACE(clipped ? "clipped" : "unclipped");
        SmallContext page;
        PageRenderContext& ctx = page.ctx;
        if (clipped) {
            AggRasterizer clip;
            clip.SetQuad(0, 0, 16, 0, 0, 16, 0, 16);
            ctx.m_clip_stack.Push();
            ctx.m_clip_stack.ClipToRasterizer(clip, nullptr);
        }
        OpaqueSquare square(10, 20, 30);
        ctx.m_ras.SetQuad(0, 0, 16, 0, 16, 16, 0, 16);
        FillCoverage(ctx, square.source, true, false, nullptr, nullptr, 3, nullptr);
        for (int y = 0; y < SmallContext::side; ++y) {
            for (int x = 0; x < SmallContext::side; ++x) {
                const bool in_square = x >= 4 && x < 12 && y >= 4 && y < 12;
                const bool cut = clipped && x + y >= 15;  // at or past the clip's diagonal
                const UInt8* p = page.At(x, y);
                if (in_square && !cut) {
                    EXPECT_EQ(int(p[0]), 10) << x << "," << y;
                    EXPECT_EQ(int(p[2]), 30) << x << "," << y;
                } else if (!in_square) {
                    EXPECT_EQ(int(p[0]), 255) << x << "," << y;
                    EXPECT_EQ(int(p[2]), 255) << x << "," << y;
                }
            }
        }
        if (clipped) {
            EXPECT_EQ(int(page.At(11, 11)[0]), 255) << "below the clip's diagonal";
        }
        // The paint state is back to plain painting.
        EXPECT_EQ(ctx.m_pixf.m_paint_mode, Int32(PixFmt::e_paint_normal));
        EXPECT_EQ(ctx.m_pixf.m_spot_count, -1);
    }
}


// A page whose whole area is filled with the pattern (object 5, further
// objects 6, 7, ...), then a black square at (40, 40, 20, 20): the square
// shows that the page went on after the pattern.
std::string FilledPage(const std::vector<std::string>& objects) {
    return testing::SquarePagePdf(kSide, "/Pattern cs /P scn 0 0 100 100 re f 0 g 40 40 20 20 re f",
                                  "<< /Pattern << /P 5 0 R >> >>", objects);
}

std::string Pattern(const std::string& keys, const std::string& content, const std::string& resources = "<< >>") {
    return "<< /PatternType 1 /PaintType 1 /TilingType 1 " + keys + " /Resources " + resources +
           " /Length LEN >>\nstream\n" + content + "\nendstream";
}

// The page went on after the pattern: the black square is drawn.
void ExpectTheSquareAfterThePattern(const RgbImage& image) {
    const UInt8* centre = image.At(50, 50);
    EXPECT_LT(int(centre[0]) + centre[1] + centre[2], 30);
}

bool IsRed(const UInt8* p) { return p[0] > 200 && p[1] < 80 && p[2] < 80; }
bool IsWhite(const UInt8* p) { return p[0] > 250 && p[1] > 250 && p[2] > 250; }

// Red pixels of the page outside the black square.
int RedPixels(const RgbImage& image) {
    int n = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) n += IsRed(image.At(x, y));
    return n;
}

struct DegenerateCase {
    const char* name;
    std::string keys;
    // The cell's content; null for a red square in the cell's corner.
    const char* content;
    // Whether the pattern paints anything (-1: either).
    int paints;
};

// Steps and boxes of no size, of a size below any pixel, undefined
// splits of the matrix and boxes far from the origin or overlapping
// millions of their copies: each gives a bounded (or no) cell, and the page
// is drawn to its end.
TEST_F(TilingPatterns, DegenerateStepsAndBoxesStayBounded) {
    const std::string red = "1 0 0 rg 0 0 5 5 re f";
    const std::string huge = "1" + std::string(300, '0');
    const std::vector<DegenerateCase> cases = {
        {"XStep 0", "/BBox [0 0 10 10] /XStep 0 /YStep 10", nullptr, 0},
        {"YStep 0", "/BBox [0 0 10 10] /XStep 10 /YStep 0", nullptr, 0},
        {"XStep 1e-30", "/BBox [0 0 10 10] /XStep 0.000000000000000000000000000001 /YStep 10", nullptr, 0},
        {"both steps 1e-30",
         "/BBox [0 0 10 10] /XStep 0.000000000000000000000000000001 /YStep 0.000000000000000000000000000001",
         nullptr, 0},
        {"negative steps", "/BBox [0 0 10 10] /XStep -10 /YStep -10", nullptr, 1},
        {"step 1e30", "/BBox [0 0 10 10] /XStep 1000000000000000000000000000000 /YStep 10", nullptr, 1},
        {"empty box", "/BBox [0 0 0 10] /XStep 10 /YStep 10", nullptr, 0},
        {"zero matrix", "/BBox [0 0 10 10] /XStep 10 /YStep 10 /Matrix [0 0 0 0 0 0]", nullptr, 0},
        {"matrix of 1e-30",
         "/BBox [0 0 10 10] /XStep 10 /YStep 10 /Matrix [0.000000000000000000000000000001 0 0 "
         "0.000000000000000000000000000001 0 0]",
         nullptr, 0},
        // Cells far out: copy positions no longer differ by a step.
        {"box far from the origin",
         "/BBox [1000000000000000 1000000000000000 1000000000000010 1000000000000010] /XStep 10 /YStep 10 "
         "/Matrix [1 0 0 1 -1000000000000000 -1000000000000000]",
         "1 0 0 rg 1000000000000000 1000000000000000 5 5 re f", -1},
        // A device step of 0.02 pixel under a box of 400 pixels: some
        // 4 * 10^8 copies reach into the cell of one pixel.
        {"tiny step under a large box", "/BBox [0 0 1000 1000] /XStep 0.05 /YStep 0.05 /Matrix [0.4 0 0 0.4 0 0]",
         nullptr, 1},
        {"box of 10^300", "/BBox [0 0 " + huge + " " + huge + "] /XStep 10 /YStep 10", nullptr, 1},
    };
    for (const DegenerateCase& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::ContextRender ours = RenderOurs(FilledPage({Pattern(c.keys, c.content ? c.content : red)}));
        EXPECT_TRUE(ours.messages.empty()) << ours.messages[0];
        // The square after the pattern is drawn.
        ExpectTheSquareAfterThePattern(ours.image);
        if (c.paints > 0) {
            EXPECT_GT(RedPixels(ours.image), 0);
        } else if (c.paints == 0) {
            EXPECT_TRUE(IsWhite(ours.image.At(10, 10)));
            EXPECT_EQ(RedPixels(ours.image), 0);
        }
    }
}

// A pattern whose content paints with the pattern itself: the inner use
// meets an empty level of the reader, the rest of the cell is drawn (the
// red square of every step) and the page goes on.
TEST_F(TilingPatterns, PatternPaintingWithItselfIsCut) {
    const std::string self = Pattern("/BBox [0 0 10 10] /XStep 10 /YStep 10",
                                     "/Pattern cs /P scn 0 0 10 10 re f 1 0 0 rg 0 0 5 5 re f",
                                     "<< /Pattern << /P 5 0 R >> >>");
    const testing::ContextRender ours = RenderOurs(FilledPage({self}));
    EXPECT_TRUE(ours.messages.empty()) << ours.messages[0];
    EXPECT_TRUE(IsRed(ours.image.At(2, 97)));   // pattern space (2, 2)
    EXPECT_TRUE(IsWhite(ours.image.At(7, 92)));  // (7, 7): the self fill drew nothing
    ExpectTheSquareAfterThePattern(ours.image);
}

// Patterns inside patterns multiply their copies: each cell here draws
// 102 x 102 copies of its box, each painting all of it with the next
// pattern. The
// copies under the outermost fill stop at their limit, which is said once,
// and the page goes on.
TEST_F(TilingPatterns, NestedPatternsStopAtTheWorkLimit) {
    const std::string keys = "/BBox [-500 -500 510 510] /XStep 10 /YStep 10";
    const std::string outer =
        Pattern(keys, "/Pattern cs /Q scn -500 -500 1010 1010 re f", "<< /Pattern << /Q 6 0 R >> >>");
    const std::string middle =
        Pattern(keys, "/Pattern cs /R scn -500 -500 1010 1010 re f", "<< /Pattern << /R 7 0 R >> >>");
    const std::string inner = Pattern("/BBox [0 0 10 10] /XStep 10 /YStep 10", "1 0 0 rg 0 0 5 5 re f");
    const testing::ContextRender ours = RenderOurs(FilledPage({outer, middle, inner}));
    ASSERT_EQ(ours.messages.size(), 1u);
    EXPECT_NE(ours.messages[0].find("work limit"), std::string::npos) << ours.messages[0];
    ExpectTheSquareAfterThePattern(ours.image);
}


// Cells held by patterns inside one another count against one budget: with
// the budget all but spent, the pattern's cell is refused ("pattern cells
// need too much memory", through the error callback), the element is left
// out and the page goes on.
TEST_F(TilingPatterns, CellsPastTheMemoryBudgetAreRefused) {
    const std::string bytes = FilledPage({Pattern("/BBox [0 0 10 10] /XStep 10 /YStep 10", "1 0 0 rg 0 0 5 5 re f")});
    const auto nearly_spent = [](PageRenderContext& ctx) { ctx.m_pattern_cell_bytes = kMaxPatternCellBytes - 100; };
    const testing::ContextRender ours = testing::RenderWithContext(bytes, kSide, kSide, nearly_spent);
    ASSERT_EQ(ours.messages.size(), 1u);
    EXPECT_NE(ours.messages[0].find("pattern cells need too much memory"), std::string::npos) << ours.messages[0];
    EXPECT_EQ(RedPixels(ours.image), 0);
    ExpectTheSquareAfterThePattern(ours.image);
    // With the budget free the same page draws its pattern.
    EXPECT_GT(RedPixels(RenderOurs(bytes).image), 0);
}

// The separation source reads the planes under the bitmap's alpha inside
// the bitmap only.
TEST(SeparationBitmapSpanSource, IsTransparentOutsideTheBitmap) {
    SmallBitmap bm;
    PlaneList planes;
    SeparationBitmapSpanSource source;
    source.x_offset = -10;
    source.y_offset = -20;
    source.bitmap = bm.rbuf;
    source.planes = &planes;
    std::vector<NColor> out(12);
    for (NColor& c : out) std::memset(c.Data(), 0xAB, sizeof(NColor));
    source.Generate(out.data(), 5, 21, 12);
    for (UInt32 i = 0; i < 12; ++i) {
        const bool inside = 5 + i >= 10 && 5 + i < 14;
        // No plane: the alpha sits at byte 0.
        EXPECT_EQ(int(out[i].Data()[0]), inside ? 200 : 0) << i;
    }
    source.Generate(out.data(), 10, 25, 4);
    for (UInt32 i = 0; i < 4; ++i) EXPECT_EQ(int(out[i].Data()[0]), 0);
}


// A step past the page under a large box: drawn once at output size, the
// copies that can reach the page number some 4 * 10^6, past the limit of
// one direct rendering. The fill fails with "too many cells in pattern"
// (through the error callback) and the page goes on.
TEST_F(TilingPatterns, ADirectRenderingOfTooManyCellsFails) {
    const std::string bytes = FilledPage({Pattern(
        "/BBox [-100000 -100000 100000 100000] /XStep 0.2 /YStep 0.2 /Matrix [1000 0 0 1000 0 0]",
        "1 0 0 rg 0 0 0.1 0.1 re f")});
    const testing::ContextRender ours = RenderOurs(bytes);
    ASSERT_EQ(ours.messages.size(), 1u);
    EXPECT_NE(ours.messages[0].find("too many cells in pattern"), std::string::npos) << ours.messages[0];
    EXPECT_EQ(RedPixels(ours.image), 0);
    ExpectTheSquareAfterThePattern(ours.image);
}


// The cell takes the pattern matrix's scale (the larger one in both
// directions when the matrix turns, unmirrored when it mirrors), is as
// large as the output when a step passes it, and is drawn bi-level when
// both steps are at most half a pixel. Read from the page context's cell
// buffer after the render: BGRA rows of the cell's width.
TEST_F(TilingPatterns, CellsTakeTheScaleOfTheirMatrix) {
    const struct {
        const char* name;
        std::string keys;
        const char* content;
        size_t bytes;     // 4 x the cell's width x height
        int alpha;        // of the first pixel: -1 not compared, -2 0 or 255, -3 neither
    } cases[] = {
        {"identity", "/XStep 10 /YStep 10", "1 0 0 rg 0 0 5 5 re f", 4 * 10 * 10, -1},
        {"scales 2 and 3", "/XStep 10 /YStep 10 /Matrix [2 0 0 3 0 0]", "1 0 0 rg 0 0 5 5 re f", 4 * 20 * 30, -1},
        {"turned by 45 degrees with scales 2 and 3",
         "/XStep 10 /YStep 10 /Matrix [1.41421356 1.41421356 -2.12132034 2.12132034 0 0]", "1 0 0 rg 0 0 5 5 re f",
         4 * 30 * 30, -1},
        {"mirrored", "/XStep 10 /YStep 10 /Matrix [-1 0 0 2 0 0]", "1 0 0 rg 0 0 5 5 re f", 4 * 10 * 20, -1},
        {"step past the page", "/XStep 150 /YStep 150", "1 0 0 rg 0 0 5 5 re f", 4 * 100 * 100, -1},
        // Both cells are one pixel holding four copies of a square of 0.1
        // (widened by the thin-fill rules): drawn bi-level (none or all)
        // at steps of 0.5, anti-aliased (a part) at 0.51.
        {"steps of 0.5 pixel", "/XStep 0.5 /YStep 0.5", "1 0 0 rg 0 0 0.1 0.1 re f", 4, -2},
        {"steps of 0.51 pixel", "/XStep 0.51 /YStep 0.51", "1 0 0 rg 0 0 0.1 0.1 re f", 4, -3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = FilledPage({Pattern("/BBox [0 0 10 10] " + c.keys, c.content)});
        std::vector<UInt8> cell;
        const testing::ContextRender ours = testing::RenderWithContext(
            bytes, kSide, kSide, {}, [&cell](PageRenderContext& ctx) { cell = ctx.mp_paint->m_pixels; });
        EXPECT_TRUE(ours.messages.empty()) << ours.messages[0];
        EXPECT_EQ(cell.size(), c.bytes);
        if (cell.size() < 4) continue;
        if (c.alpha == -3) EXPECT_TRUE(cell[3] > 0 && cell[3] < 255) << int(cell[3]);
        if (c.alpha == -2) EXPECT_TRUE(cell[3] == 0 || cell[3] == 255) << int(cell[3]);
    }
}

// Darkness (255 per black pixel, green channel) of the square from 20 to
// 80 pixels, inside the hatched area and away from its edges.
long HatchInk(const RgbImage& image) {
    long sum = 0;
    for (int y = 20; y < 80; ++y)
        for (int x = 20; x < 80; ++x) sum += 255 - image.At(x, y)[1];
    return sum;
}

// A diagonal hatch of lines 0.3985 wide at steps of 2.99 pixels, as
// drawing packages write them. A cell renders its strokes with the page's
// thin-line settings: with the page's thin-stroke widening off the hatch
// is as dark as both tools draw it; with the widening on (the default) its
// lines are a pixel wide, as dark as the tools draw the hatch with lines 1
// wide, about twice the tools' own. (Both tools draw the thin lines
// thin.)
TEST_F(TilingPatterns, CellStrokesFollowThePagesThinLineWidening) {
    KZR_REQUIRE_TOOL("pdftoppm");
    KZR_REQUIRE_TOOL("mutool");
    const auto hatch = [](const char* width) {
        return PatternPage("/CS0 cs 0 0 0 /P scn 10 10 80 80 re f",
                           std::string("<< /Type /Pattern /PatternType 1 /PaintType 2 /TilingType 1 ") +
                               "/BBox [-0.99628 -0.99628 3.9851 3.9851] /XStep 2.98883 /YStep 2.98883 "
                               "/Resources << >> /Length LEN >>\nstream\nq " + width +
                               " w 0 0 m 3.08846 3.08846 l S Q\nendstream");
    };
    support::ScratchDir dir("kzr-render-pattern-hatch");
    const std::string thin = hatch("0.3985");
    const testing::ToolRenders thin_tools = testing::RenderWithBothTools(dir, "thin", thin);
    const testing::ToolRenders wide_tools = testing::RenderWithBothTools(dir, "wide", hatch("1"));
    ASSERT_EQ(thin_tools.poppler.width, kSide);
    ASSERT_EQ(thin_tools.mupdf.width, kSide);
    ASSERT_EQ(wide_tools.poppler.width, kSide);
    ASSERT_EQ(wide_tools.mupdf.width, kSide);

    const struct {
        const char* name;
        bool widening;
        const testing::ToolRenders& tools;
    } cases[] = {
        {"widening off", false, thin_tools},
        {"widening on", true, wide_tools},
    };
    long ink[2] = {0, 0};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].name);
        const bool widening = cases[i].widening;
        const testing::ContextRender ours = testing::RenderWithContext(
            thin, kSide, kSide, [widening](PageRenderContext& ctx) { ctx.m_thin_stroke_adjustment = widening; });
        EXPECT_TRUE(ours.messages.empty()) << ours.messages[0];
        ink[i] = HatchInk(ours.image);
        // pdftoppm draws thin lines darker than mutool: within the two,
        // give or take 15 %.
        const long poppler = HatchInk(cases[i].tools.poppler), mupdf = HatchInk(cases[i].tools.mupdf);
        EXPECT_GE(double(ink[i]), 0.85 * double(std::min(poppler, mupdf))) << poppler << ", " << mupdf;
        EXPECT_LE(double(ink[i]), 1.15 * double(std::max(poppler, mupdf))) << poppler << ", " << mupdf;
    }
    EXPECT_GT(ink[1], ink[0] * 3 / 2);
}

}  // namespace render_pattern_tests
}  // namespace kzr::PDF
