// Elements under soft masks drawn through the render context: luminosity
// masks in both group layouts, with and without a backdrop, alpha masks,
// transfer functions, mask boxes that miss the element, text and images
// under a mask, and masks whose group draws the masked content again.
// Pages are compared with pdftoppm and mutool at 72 dpi; the plane the
// mask leaves installed is checked byte by byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "PDF/Font/FontTestFont.h"
#include "PDF/Render/PDFAGG/ContextRenderSupport.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"
#include "PDF/Render/PDFAGG/SoftMaskRender.h"
#include "PDF/Render/PageCompareSupport.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace soft_mask_tests {

using testing::RgbImage;

constexpr int kSide = 40;  // points, and pixels at 72 dpi

// A transparency group form of the mask: colour space, box, content and
// its resources.
std::string GroupForm(const std::string& cs, const std::string& content, const std::string& bbox = "0 0 40 40",
                      const std::string& resources = "<< >>") {
    return "<< /Type /XObject /Subtype /Form /BBox [" + bbox + "] /Group << /S /Transparency /CS " + cs +
           " >> /Resources " + resources + " /Length LEN >>\nstream\n" + content + "\nendstream";
}

// Resources naming the soft mask /M: the mask dictionary's entries (its
// group is object 5) and further resources.
std::string MaskResources(const std::string& mask_entries, const std::string& more = "") {
    return "<< /ExtGState << /M << /SMask << " + mask_entries + " /G 5 0 R >> >> /N << /SMask /None >> >> " + more +
           " >>";
}

// A 2 x 2 RGB image: red, green / blue, white.
std::string Image2x2() {
    const std::string samples("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF", 12);
    return "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
           "/Length LEN >>\nstream\n" +
           samples + "\nendstream";
}

// Liberation Sans as a TrueType font (one width for every code), objects
// first and first + 1.
std::vector<std::string> FontObjects(int first) {
    const std::vector<unsigned char> program = testing::FileBytes(testing::kLiberationSans);
    std::string widths;
    for (int c = 32; c <= 126; ++c) widths += "600 ";
    return {"<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /FirstChar 32 /LastChar 126 /Widths [" +
                widths + "] /Encoding /WinAnsiEncoding /FontDescriptor " + std::to_string(first + 1) + " 0 R >>",
            "<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [-200 -300 1200 1000] "
            "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 " +
                std::to_string(first + 2) + " 0 R >>",
            "<< /Length LEN /Length1 " + std::to_string(program.size()) + " >>\nstream\n" +
                std::string(program.begin(), program.end()) + "\nendstream"};
}

std::string Page(const std::string& content, const std::string& resources, const std::vector<std::string>& extra) {
    return testing::SquarePagePdf(kSide, content, resources, extra);
}

testing::ContextRender Ours(const std::string& bytes, const testing::ContextStep& after = {}) {
    return testing::RenderWithContext(bytes, kSide, kSide, {}, after);
}

// Fonts open their programs on the process's FreeType library.
class SoftMaskRendering : public ::testing::Test {
protected:
    void SetUp() override {
        if (testing::FileBytes(testing::kLiberationSans).empty()) KZR_SKIP_MISSING(testing::kLiberationSans);
    }
    testing::ScopedFreeTypeLibrary m_freetype;
};

struct ToolCase {
    const char* name;
    std::string content;
    std::string resources;
    std::vector<std::string> extra;
    double poppler_floor;  // percent of pixels within 8 levels; -1: not compared
    double mupdf_floor;
};

const char* kInvert = "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>";

std::vector<ToolCase> ToolCases() {
    const std::string red = "1 0 0 rg 0 0 40 40 re f";
    // A white left half, a half-gray lower right quarter, the rest left to
    // the backdrop.
    const std::string gray_group = "1 g 0 0 20 40 re f 0.5 g 20 0 20 20 re f";
    std::vector<std::string> text_extra = {GroupForm("/DeviceGray", "1 g 0 0 40 20 re f")};
    for (const std::string& o : FontObjects(6)) text_extra.push_back(o);
    return {
        {"luminosity gray, no backdrop", "/M gs " + red, MaskResources("/S /Luminosity"),
         {GroupForm("/DeviceGray", gray_group)}, 97, 99},
        {"luminosity gray, backdrop", "/M gs " + red, MaskResources("/S /Luminosity /BC [0.5]"),
         {GroupForm("/DeviceGray", gray_group, "0 0 30 40")}, 97, 99},
        {"luminosity rgb, backdrop", "/M gs 0 0 1 rg 0 0 40 40 re f", MaskResources("/S /Luminosity /BC [0 1 0]"),
         {GroupForm("/DeviceRGB", "1 0 0 rg 0 0 40 10 re f 1 1 0 rg 0 30 40 10 re f")}, 97, 99},
        {"alpha", "/M gs " + red, MaskResources("/S /Alpha /BC [1]"),
         {GroupForm("/DeviceGray", "0 g 0 0 20 40 re f /H gs 20 0 20 20 re f", "0 0 40 40",
                    "<< /ExtGState << /H << /ca 0.5 >> >> >>")}, 97, 99},
        // mutool draws this mask without its transfer function.
        {"transfer function", "/M gs " + red, MaskResources("/S /Luminosity /TR 6 0 R"),
         {GroupForm("/DeviceGray", gray_group), kInvert}, 97, -1},
        {"transfer identity", "/M gs " + red, MaskResources("/S /Luminosity /TR /Identity"),
         {GroupForm("/DeviceGray", gray_group)}, 97, 99},
        {"element outside the mask box, backdrop", "/M gs 1 0 0 rg 20 20 15 15 re f",
         MaskResources("/S /Luminosity /BC [1]"), {GroupForm("/DeviceGray", "0 g 0 0 10 10 re f", "0 0 10 10")}, 97, 99},
        {"element outside the mask box, no backdrop", "/M gs 1 0 0 rg 20 20 15 15 re f 0 0 1 rg 0 0 5 5 re f",
         MaskResources("/S /Luminosity"), {GroupForm("/DeviceGray", "1 g 0 0 10 10 re f", "0 0 10 10")}, 97, 99},
        {"mask under a matrix", "q 0.5 0 0 0.5 0 0 cm /M gs Q /M gs " + red, MaskResources("/S /Luminosity"),
         {GroupForm("/DeviceGray", gray_group)}, 97, 99},
        {"stroke and clip", "/M gs 0 0 1 RG 4 w 5 5 30 30 re S 10 10 20 20 re W n /N gs 0 1 0 rg 0 0 40 40 re f",
         MaskResources("/S /Luminosity"), {GroupForm("/DeviceGray", gray_group)}, 95, 96},
        {"image", "/M gs q 40 0 0 40 0 0 cm /Im Do Q", MaskResources("/S /Luminosity", "/XObject << /Im 6 0 R >>"),
         {GroupForm("/DeviceGray", gray_group), Image2x2()}, 97, 99},
        {"inline image", "/M gs q 40 0 0 40 0 0 cm BI /W 2 /H 1 /CS /G /BPC 8 ID \x40\xC0 EI Q",
         MaskResources("/S /Luminosity"), {GroupForm("/DeviceGray", gray_group)}, 97, 99},
        {"text", "/M gs 0 0 1 rg BT /F 30 Tf 2 8 Td (HH) Tj ET", MaskResources("/S /Luminosity", "/Font << /F 6 0 R >>"),
         text_extra, 96, 96},
    };
}

TEST_F(SoftMaskRendering, SmallPagesMatchTwoIndependentRenderers) {
    KZR_REQUIRE_TOOL("pdftoppm");
    KZR_REQUIRE_TOOL("mutool");
    support::ScratchDir dir("kzr-render-smask");
    std::string table = "| page | pdftoppm | mutool |\n|---|---:|---:|\n";
    const std::vector<ToolCase> cases = ToolCases();
    for (size_t i = 0; i < cases.size(); ++i) {
        const ToolCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string bytes = Page(c.content, c.resources, c.extra);
        const testing::ToolRenders tools = testing::RenderWithBothTools(dir, "page" + std::to_string(i), bytes);
        ASSERT_EQ(tools.poppler.width, kSide) << "pdftoppm gave no page";
        ASSERT_EQ(tools.mupdf.width, kSide) << "mutool gave no page";
        const testing::ContextRender ours = Ours(bytes);
        EXPECT_TRUE(ours.messages.empty()) << ours.messages[0];
        EXPECT_EQ(ours.skipped, 0u);
        const double sp = testing::MatchShare(ours.image, tools.poppler, 8);
        const double sm = testing::MatchShare(ours.image, tools.mupdf, 8);
        char row[200];
        std::snprintf(row, sizeof row, "| %s | %.2f %% | %.2f %% |\n", c.name, sp, sm);
        table += row;
        if (c.poppler_floor >= 0) EXPECT_GE(sp, c.poppler_floor) << "pdftoppm";
        if (c.mupdf_floor >= 0) EXPECT_GE(sm, c.mupdf_floor) << "mutool";
    }
    std::printf("%s", table.c_str());
}

}  // namespace soft_mask_tests
}  // namespace kzr::PDF

namespace kzr::PDF {
namespace soft_mask_tests {

// What the last painted element left installed.
struct PlaneState {
    std::vector<UInt8> plane;  // width x height, rows packed
    Int32 x0 = 0, y0 = 0, width = 0, height = 0, stride = 0;
    UInt8 default_value = 0;
    bool no_soft_mask = true;
    bool empty_plane = false;  // the pixel format's empty-plane pointer
    UInt8 outside = 0;
    Int32 mask_x = 0, mask_y = 0;
};

PlaneState LastPlane(const std::string& bytes, std::vector<std::string>* messages = nullptr) {
    PlaneState s;
    const testing::ContextRender r = Ours(bytes, [&s](PageRenderContext& ctx) {
        const SoftMaskPlane& p = ctx.m_soft_mask;
        s.x0 = p.m_x0;
        s.y0 = p.m_y0;
        s.width = p.m_width;
        s.height = p.m_height;
        s.stride = p.m_stride;
        s.default_value = p.m_default_value;
        s.no_soft_mask = p.m_no_soft_mask;
        s.empty_plane = ctx.m_pixf.m_mask == reinterpret_cast<const UInt8*>(1) && ctx.m_pixf.m_mask_width == 0;
        s.outside = ctx.m_pixf.m_mask_outside;
        s.mask_x = ctx.m_pixf.m_mask_x;
        s.mask_y = ctx.m_pixf.m_mask_y;
        for (Int32 y = 0; y < p.m_height; ++y)
            for (Int32 x = 0; x < p.m_width; ++x) s.plane.push_back(p.mp_plane[size_t(y) * p.m_stride + x]);
    });
    if (messages) *messages = r.messages;
    return s;
}

std::string MaskPage(const std::string& mask_entries, const std::string& group, const std::string& element,
                     const std::vector<std::string>& more = {}) {
    std::vector<std::string> extra = {group};
    extra.insert(extra.end(), more.begin(), more.end());
    return Page("/M gs " + element, MaskResources(mask_entries), extra);
}

// The plane's bytes where the group painted and where only the backdrop
// is, and the default value outside, for the layouts, backdrops and
// transfers. The group paints the left half of the element's box.
TEST_F(SoftMaskRendering, PlaneBytesFollowTheMaskArithmetic) {
    struct Case {
        const char* name;
        std::string entries;
        std::string cs;
        std::string paint;
        int painted;   // plane byte under the group's fill
        int backdrop;  // plane byte where the group left the backdrop
        int outside;   // the default value
    };
    const std::string square = "0 0 20 40 re f";
    const std::vector<Case> cases = {
        // RGB rows: v = trunc(0.3 R + 0.59 G + 0.11 B + 0.5) of the bytes
        // 51, 102, 153; the backdrop 0.2 0.4 0.6 gives the same bytes.
        {"rgb", "/S /Luminosity /BC [0.2 0.4 0.6]", "/DeviceRGB", "0.2 0.4 0.6 rg", 92, 92, 92},
        {"rgb, black backdrop", "/S /Luminosity", "/DeviceRGB", "1 1 1 rg", 255, 0, 0},
        // Gray in the CMYK layout: k' = 255 - 128, and each product with
        // k' rounds to 127; the default value's weights, summed in doubles,
        // fall just short of one half of 255 + 0.5.
        {"gray", "/S /Luminosity /BC [0.5]", "/DeviceGray", "0.5 g", 127, 127, 127},
        {"gray, light backdrop", "/S /Luminosity /BC [0.8]", "/DeviceGray", "0.8 g", 204, 204, 204},
        {"gray, white group", "/S /Luminosity", "/DeviceGray", "1 g", 255, 0, 0},
        {"cmyk", "/S /Luminosity /BC [0 0 0 1]", "/DeviceCMYK", "0 0 0 0 k", 255, 0, 0},
        // The square of v: TR(0.362) rounds to 33, and each byte of 92 too.
        {"rgb, transfer", "/S /Luminosity /BC [0.2 0.4 0.6] /TR << /FunctionType 2 /Domain [0 1] /N 2 >>",
         "/DeviceRGB", "0.2 0.4 0.6 rg", 33, 33, 33},
        // An inverting transfer: 255 x TR(0) is 255 outside; the backdrop
        // of 0 becomes 255, the white group 0.
        {"gray, inverting transfer", std::string("/S /Luminosity /TR ") + kInvert, "/DeviceGray", "1 g", 0, 255,
         255},
        {"identity transfer", "/S /Luminosity /TR /Identity", "/DeviceGray", "1 g", 255, 0, 0},
        {"two-output transfer", "/S /Luminosity /TR << /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1 1] /N 1 >>",
         "/DeviceGray", "1 g", 255, 0, 0},
        // Alpha: the coverage byte, 128 for ca 0.5; /BC plays no part.
        {"alpha", "/S /Alpha /BC [1]", "/DeviceGray", "/H gs 0 g", 128, 0, 0},
        {"alpha, transfer", std::string("/S /Alpha /TR ") + kInvert, "/DeviceGray", "/H gs 0 g", 127, 255, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string group =
            GroupForm(c.cs, c.paint + " " + square, "0 0 40 40", "<< /ExtGState << /H << /ca 0.5 >> >> >>");
        std::vector<std::string> messages;
        const PlaneState s = LastPlane(MaskPage(c.entries, group, "1 0 0 rg 10 10 20 20 re f"), &messages);
        EXPECT_TRUE(messages.empty()) << messages[0];
        // The element's device box 10 .. 30 in both directions.
        ASSERT_EQ(s.width, 20);
        ASSERT_EQ(s.height, 20);
        EXPECT_EQ(s.x0, 10);
        EXPECT_EQ(s.y0, 10);
        EXPECT_EQ(s.stride, 32);
        EXPECT_EQ(s.mask_x, -10);
        EXPECT_EQ(s.mask_y, -10);
        EXPECT_FALSE(s.no_soft_mask);
        EXPECT_EQ(int(s.default_value), c.outside);
        EXPECT_EQ(int(s.outside), c.outside);
        // Column 5 lies under the group's fill (device x 15), column 15
        // (device x 25) outside it.
        EXPECT_EQ(int(s.plane[10 * 20 + 5]), c.painted);
        EXPECT_EQ(int(s.plane[10 * 20 + 15]), c.backdrop);
    }
}

// The mask area: the element's box, within the clip and the group's box,
// rounded to pixels with ties to even; a box the element misses leaves the
// empty plane.
TEST_F(SoftMaskRendering, MaskAreaIsTheElementBoxWithinClipAndGroupBox) {
    const std::string group = GroupForm("/DeviceGray", "1 g 0 0 40 40 re f");
    {
        // 11 .. 21 across, 19 .. 29 down: 10.5 and 18.5 round to even;
        // 21 + 0.499999999999999 is 21.5 in doubles, which rounds to 22,
        // and 29.5 to 30.
        const PlaneState s = LastPlane(MaskPage("/S /Luminosity", group, "1 0 0 rg 11 11 10 10 re f"));
        EXPECT_EQ(s.x0, 10);
        EXPECT_EQ(s.width, 12);
        EXPECT_EQ(s.y0, 18);
        EXPECT_EQ(s.height, 12);
        EXPECT_EQ(s.stride, 16);
    }
    {
        // 12 .. 22: 11.5 rounds to 12.
        const PlaneState s = LastPlane(MaskPage("/S /Luminosity", group, "1 0 0 rg 12 12 10 10 re f"));
        EXPECT_EQ(s.x0, 12);
        EXPECT_EQ(s.width, 10);
    }
    {
        // The group's box 5 .. 40 (4.5 rounds to 4; device rows 0 .. 35),
        // within a clip to the left 15 points (whose rectangle the clip
        // keeps to whole pixels, at most one more).
        const std::string boxed = GroupForm("/DeviceGray", "1 g 0 0 40 40 re f", "5 5 40 40");
        const PlaneState s = LastPlane(MaskPage("/S /Luminosity", boxed, "0 0 15 40 re W n 1 0 0 rg 0 0 40 40 re f"));
        EXPECT_EQ(s.x0, 4);
        EXPECT_GE(s.x0 + s.width, 15);
        EXPECT_LE(s.x0 + s.width, 16);
        EXPECT_EQ(s.y0, 0);
        EXPECT_EQ(s.height, 36);
    }
    const std::string small = GroupForm("/DeviceGray", "1 g 0 0 10 10 re f", "0 0 10 10");
    for (const bool backdrop : {false, true}) {
        SCOPED_TRACE(backdrop ? "with /BC" : "without /BC");
        const PlaneState s = LastPlane(
            MaskPage(backdrop ? "/S /Luminosity /BC [0.5]" : "/S /Luminosity", small, "1 0 0 rg 20 20 15 15 re f"));
        EXPECT_TRUE(s.empty_plane);
        EXPECT_EQ(s.width, 0);
        EXPECT_EQ(s.no_soft_mask, !backdrop);
        EXPECT_EQ(int(s.outside), backdrop ? 127 : 0);
    }
}

}  // namespace soft_mask_tests
}  // namespace kzr::PDF
