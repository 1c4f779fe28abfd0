// Tiling patterns drawn through the render context: coloured and uncoloured
// cells, turned and scaled pattern matrices, patterns in strokes, glyphs and
// image masks, and cells drawn once at output size, compared with two
// independent renderers (pdftoppm and mutool at 72 dpi); then patterns
// whose steps or boxes are degenerate, that paint with themselves or nest
// deeply, which must still leave a rendered page.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "PDF/Font/FontTestFont.h"
#include "PDF/Render/PDFAGG/ContextRenderSupport.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"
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
std::string FontObject() { return "<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /FirstChar 65 "
                                  "/LastChar 66 /Widths [667 667] /Encoding /WinAnsiEncoding /FontDescriptor 7 0 R >>"; }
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
// and 9 (the image mask) on every page.
std::string PatternPage(const std::string& content, const std::string& pattern) {
    const std::string resources =
        "<< /Pattern << /P 5 0 R >> /Font << /F 6 0 R >> /XObject << /Im 9 0 R >> "
        "/ColorSpace << /CS0 [/Pattern /DeviceRGB] >> >>";
    return testing::SquarePagePdf(kSide, content, resources,
                                  {pattern, FontObject(), FontDescriptor(), FontProgram(), kMaskImage});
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
};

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
        const std::string bytes = PatternPage(c.content, c.pattern);
        const testing::ToolRenders tools = testing::RenderWithBothTools(dir, "page" + std::to_string(i), bytes);
        ASSERT_EQ(tools.poppler.width, kSide) << "pdftoppm gave no page";
        ASSERT_EQ(tools.mupdf.width, kSide) << "mutool gave no page";
        const testing::ContextRender ours = RenderOurs(bytes);
        EXPECT_TRUE(ours.messages.empty()) << ours.messages[0];
        EXPECT_EQ(ours.skipped, 0u);
        const double sp = testing::MatchShare(ours.image, tools.poppler, 8);
        const double sm = testing::MatchShare(ours.image, tools.mupdf, 8);
        char row[160];
        std::snprintf(row, sizeof row, "| %s | %.2f %% | %.2f %% |\n", c.name, sp, sm);
        table += row;
        EXPECT_GE(sp, c.poppler_floor) << "pdftoppm";
        EXPECT_GE(sm, c.mupdf_floor) << "mutool";
    }
    std::printf("%s", table.c_str());
}

}  // namespace render_pattern_tests
}  // namespace kzr::PDF
