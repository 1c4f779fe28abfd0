// Transparency-group forms on small hand-made pages drawn through the render
// context, compared pixel by pixel with Ghostscript and mutool at 72 dpi:
// every blend mode of an isolated and a non-isolated group over a colourful
// backdrop, knockout, constant alpha, an empty clip, nesting, the option
// that ignores isolation and knockout, and the page's limit on group
// buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "CMS/LittleCMS.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/Render/PDFAGG/ContextRenderSupport.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"
#include "PDF/Render/PageCompareSupport.h"
#include "SDF/PdfFixture.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace render_trans_group_test {

using testing::RgbImage;

constexpr int kSide = 60;

// Page 1 drawn by Ghostscript at 72 dpi (crop box), as RGB.
RgbImage RenderWithGhostscript(const std::string& pdf, const std::string& base) {
    const std::string file = base + "_gs.ppm";
    const support::CommandResult r =
        support::RunCommand({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-r72",
                             "-dUseCropBox", "-o", file, pdf},
                            support::ErrorOutput::e_discard);
    RgbImage img;
    if (r.status != 0) return img;
    const Filters::testing::Pnm pnm = Filters::testing::ReadPnm(support::ReadFile(file));
    if (pnm.channels != 3 || pnm.maxval != 255 || pnm.pixels.size() < size_t(pnm.width) * pnm.height * 3) return img;
    img.width = pnm.width;
    img.height = pnm.height;
    img.rgb.assign(pnm.pixels.begin(), pnm.pixels.begin() + long(size_t(pnm.width) * pnm.height * 3));
    return img;
}

// Bands of six colours, then the group form 5 drawn through the state /G.
const char* const kBackdrop =
    "1 0 0 rg 0 0 20 60 re f 0 1 0 rg 20 0 20 60 re f 0 0 1 rg 40 0 20 60 re f "
    "1 1 0 rg 0 45 60 15 re f 0.5 0.2 0.8 rg 0 0 60 12 re f 0.4 0.4 0.4 rg 25 25 10 10 re f ";

std::string GroupForm(const std::string& group_entries, const std::string& content,
                      const std::string& resources = "<< >>") {
    return "<< /Type /XObject /Subtype /Form /BBox [0 0 60 60] /Group << /S /Transparency " + group_entries +
           " >> /Resources " + resources + " /Length LEN >>\nstream\n" + content + "\nendstream";
}

std::string GroupPage(const std::string& state, const std::string& form, const std::string& before = kBackdrop,
                      const std::vector<std::string>& more = {}) {
    std::vector<std::string> extra{form};
    extra.insert(extra.end(), more.begin(), more.end());
    return testing::SquarePagePdf(kSide, before + "/G gs /F Do",
                                  "<< /ExtGState << /G " + state + " >> /XObject << /F 5 0 R >> >>", extra);
}

// Two overlapping squares, the second multiplied at 0.7 inside the group.
const char* const kGroupContent = "0.2 0.6 0.9 rg 5 5 35 35 re f /M gs 0.9 0.5 0.1 rg 20 20 35 35 re f";
const char* const kGroupResources = "<< /ExtGState << /M << /BM /Multiply /ca 0.7 >> >> >>";

// A luminosity mask group: white on the left third, half grey beside it,
// black on the right.
const char* const kLuminosityMask =
    "<< /Type /XObject /Subtype /Form /BBox [0 0 60 60] /Group << /S /Transparency /CS /DeviceGray >> "
    "/Length LEN >>\nstream\n1 g 0 0 20 60 re f 0.5 g 20 0 20 60 re f\nendstream";

struct Renders {
    RgbImage ghostscript;
    RgbImage mupdf;
    testing::ContextRender ours;
    // Our pixels within tolerance of Ghostscript's and of mutool's, percent.
    double ghostscript_share = 0;
    double mupdf_share = 0;
};

// The page drawn by both tools and by us, which must report nothing and
// skip nothing; the shares at tolerance.
Renders RenderAll(const support::ScratchDir& dir, const std::string& name, const std::string& bytes,
                  int tolerance) {
    const std::string pdf = dir.Write(name + ".pdf", bytes);
    Renders r;
    r.ghostscript = RenderWithGhostscript(pdf, dir.File(name));
    r.mupdf = testing::RenderWithTool(true, pdf, dir.File(name));
    r.ours = testing::RenderPageWithContext(bytes, kSide);
    EXPECT_TRUE(r.ours.messages.empty()) << r.ours.messages[0];
    EXPECT_EQ(r.ours.skipped, 0u);
    EXPECT_EQ(r.ghostscript.width, kSide) << "Ghostscript gave no page";
    EXPECT_EQ(r.mupdf.width, kSide) << "mutool gave no page";
    if (r.ghostscript.width == kSide) r.ghostscript_share = testing::MatchShare(r.ours.image, r.ghostscript, tolerance);
    if (r.mupdf.width == kSide) r.mupdf_share = testing::MatchShare(r.ours.image, r.mupdf, tolerance);
    return r;
}

bool SameImage(const RgbImage& a, const RgbImage& b) { return a.width == b.width && a.rgb == b.rgb; }

const char* const kModes[] = {"Normal",     "Multiply",   "Screen",     "Overlay",   "Darken",  "Lighten",
                              "ColorDodge", "ColorBurn",  "HardLight",  "SoftLight", "Difference",
                              "Exclusion",  "Hue",        "Saturation", "Color",     "Luminosity"};
constexpr size_t kSeparableModes = 12;

TEST(TransparencyGroups, EveryBlendModeMatchesAnIndependentRenderer) {
    KZR_REQUIRE_TOOL("gs");
    KZR_REQUIRE_TOOL("mutool");
    support::ScratchDir dir("kzr-render-groups-bm");
    std::string table = "| blend mode | group | Ghostscript | mutool |\n|---|---|---:|---:|\n";
    for (size_t m = 0; m < std::size(kModes); ++m) {
        for (const bool isolated : {true, false}) {
            const std::string name = std::string(kModes[m]) + (isolated ? "_isolated" : "_non_isolated");
            SCOPED_TRACE(name);
            const std::string bytes =
                GroupPage(std::string("<< /BM /") + kModes[m] + " >>",
                          GroupForm(isolated ? "/I true" : "/I false", kGroupContent, kGroupResources));
            const Renders r = RenderAll(dir, name, bytes, 2);
            const double sg = r.ghostscript_share, sm = r.mupdf_share;
            char row[200];
            std::snprintf(row, sizeof row, "| %s | %s | %.2f %% | %.2f %% |\n", kModes[m],
                          isolated ? "isolated" : "non-isolated", sg, sm);
            table += row;
            // The separable modes are exact to 2 levels beside one of them;
            // the others as the tools' own spread allows.
            if (m < kSeparableModes)
                EXPECT_GE(std::max(sg, sm), 99.9);
            else
                EXPECT_GE(std::max(testing::MatchShare(r.ours.image, r.ghostscript, 8),
                                   testing::MatchShare(r.ours.image, r.mupdf, 8)),
                          95.0);
        }
    }
    std::printf("%s", table.c_str());
}

TEST(TransparencyGroups, KnockoutAlphaClipAndNestingMatchAnIndependentRenderer) {
    KZR_REQUIRE_TOOL("gs");
    KZR_REQUIRE_TOOL("mutool");
    support::ScratchDir dir("kzr-render-groups");
    const char* const half = "<< /ExtGState << /H << /ca 0.6 >> >> >>";
    const char* const overlap = "/H gs 1 0 0 rg 5 5 35 35 re f 0 0 1 rg 20 20 35 35 re f";
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        // The second square replaces the first where they overlap.
        {"knockout, isolated", GroupPage("<< >>", GroupForm("/I true /K true", overlap, half))},
        {"knockout, non-isolated", GroupPage("<< >>", GroupForm("/K true", overlap, half))},
        {"not knockout", GroupPage("<< >>", GroupForm("/I true", overlap, half))},
        // The layer at constant alpha 128.
        {"constant alpha 0.5", GroupPage("<< /ca 0.5 >>", GroupForm("/I true", kGroupContent, kGroupResources))},
        {"constant alpha 0.5, multiply",
         GroupPage("<< /ca 0.5 /BM /Multiply >>", GroupForm("", kGroupContent, kGroupResources))},
        // A group inside a group, each with its own blend mode.
        {"nested",
         GroupPage("<< /BM /Screen >>",
                   GroupForm("/I true", "0 1 1 rg 0 30 60 10 re f /N gs /F2 Do",
                             "<< /ExtGState << /N << /BM /Difference /ca 0.8 >> >> /XObject << /F2 6 0 R >> >>"),
                   kBackdrop, {GroupForm("", kGroupContent, kGroupResources)})},
        {"nested knockout",
         GroupPage("<< >>", GroupForm("/K true", "/F2 Do 0 1 0 rg 30 10 20 20 re f", "<< /XObject << /F2 6 0 R >> >>"),
                   kBackdrop, {GroupForm("/I true", overlap, half)})},
        // The finished layer under a luminosity mask: white on the left,
        // half grey on the right.
        {"soft mask",
         GroupPage("<< /SMask << /S /Luminosity /G 6 0 R >> >>", GroupForm("/I true", kGroupContent, kGroupResources),
                   kBackdrop, {kLuminosityMask})},
        {"soft mask, non-isolated knockout",
         GroupPage("<< /SMask << /S /Luminosity /G 6 0 R >> /BM /Multiply >>", GroupForm("/K true", overlap, half),
                   kBackdrop, {kLuminosityMask})},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const Renders r = RenderAll(dir, "case" + std::to_string(i), cases[i].bytes, 2);
        const double sg = r.ghostscript_share, sm = r.mupdf_share;
        std::printf("| %s | %.2f %% | %.2f %% |\n", cases[i].name, sg, sm);
        EXPECT_GE(std::max(sg, sm), 99.9);
    }
}

TEST(TransparencyGroups, KnockoutReplacesAndConstantAlphaIsHalf) {
    // White paper; the group's squares at 0.6 alpha: where they overlap the
    // knockout group shows the blue square alone.
    const std::string knock = GroupPage(
        "<< >>", GroupForm("/I true /K true", "/H gs 1 0 0 rg 5 5 35 35 re f 0 0 1 rg 20 20 35 35 re f",
                           "<< /ExtGState << /H << /ca 0.6 >> >> >>"),
        "");
    const testing::ContextRender k = testing::RenderPageWithContext(knock, kSide);
    ASSERT_TRUE(k.messages.empty()) << k.messages[0];
    // Blue at 0.6 over white: red and green 255 - 153 = 102.
    const UInt8* both = k.image.At(30, 30);
    EXPECT_EQ(int(both[1]), 102);
    EXPECT_EQ(int(both[2]), 255);
    // The option that ignores knockout draws it as a plain group.
    const testing::ContextRender plain = testing::RenderPageWithContext(
        knock, kSide, [](PageRenderContext& ctx) { ctx.m_group_flags_off = true; });
    // Red, then blue over it: green 255 x 0.4 x 0.4.
    EXPECT_EQ(int(plain.image.At(30, 30)[1]), 41);

    // Black at constant alpha 0.5: 255 - 128 over white.
    const std::string half = GroupPage("<< /ca 0.5 >>", GroupForm("/I true", "0 g 0 0 60 60 re f"), "");
    const testing::ContextRender h = testing::RenderPageWithContext(half, kSide);
    EXPECT_EQ(int(h.image.At(10, 10)[1]), 127);
    // Above 1 counts as 1.
    const std::string over = GroupPage("<< /ca 1.5 >>", GroupForm("/I true", "0 g 0 0 60 60 re f"), "");
    EXPECT_EQ(int(testing::RenderPageWithContext(over, kSide).image.At(10, 10)[1]), 0);
}

// A non-isolated group whose content multiplies blue onto its backdrop,
// first in a pattern cell or an isolated group, then after a red square
// there, then after a path that paints nothing: blue over the empty cell or
// layer, black over the red, and the empty path changes nothing. The same
// one level deeper, in a non-isolated group of its own.
TEST(TransparencyGroups, NonIsolatedGroupsFirstInACellOrAnIsolatedGroupBlendWithWhatIsThere) {
    const std::string multiply = "<< /ExtGState << /M << /BM /Multiply >> >> >>";
    const std::string inner = GroupForm("/I false", "/M gs 0 0 1 rg 10 10 40 40 re f", multiply);  // 5
    const std::string outer = GroupForm("/I false", "/N Do", "<< /XObject << /N 5 0 R >> >>");     // 6
    const std::string use = "<< /XObject << /F 5 0 R /F2 6 0 R >> >>";
    struct Case {
        const char* content;
        int green;  // at the middle: 0 for blue or black
        int blue;
    };
    const Case cases[] = {{"/F Do", 0, 255},         {"1 0 0 rg 0 0 60 60 re f /F Do", 0, 0},
                          {"0 0 0 0 re f /F Do", 0, 255}, {"/F2 Do", 0, 255},
                          {"1 0 0 rg 0 0 60 60 re f /F2 Do", 0, 0}};
    for (const bool in_pattern : {true, false}) {
        std::vector<RgbImage> firsts;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(in_pattern ? "pattern: " : "isolated group: ") + c.content);
            const std::string holder =
                in_pattern ? "<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 60 60] "
                             "/XStep 1000 /YStep 1000 /Resources " +
                                 use + " /Length LEN >>\nstream\n" + c.content + "\nendstream"
                           : GroupForm("/I true", c.content, use);
            const std::string page = testing::SquarePagePdf(
                kSide, in_pattern ? "/Pattern cs /P scn 0 0 60 60 re f" : "/H Do",
                in_pattern ? "<< /Pattern << /P 7 0 R >> >>" : "<< /XObject << /H 7 0 R >> >>",
                {inner, outer, holder});
            const testing::ContextRender r = testing::RenderPageWithContext(page, kSide);
            ASSERT_TRUE(r.messages.empty()) << r.messages[0];
            const UInt8* mid = r.image.At(30, 30);
            EXPECT_EQ(int(mid[0]), 0);
            EXPECT_EQ(int(mid[1]), c.green);
            EXPECT_EQ(int(mid[2]), c.blue);
            if (c.blue == 255) firsts.push_back(r.image);
        }
        // The group over nothing and over a path that paints nothing, to
        // the byte, nested or not.
        for (const RgbImage& img : firsts) EXPECT_TRUE(SameImage(img, firsts.front()));
    }

    // A pattern box wider than its step: the copy drawn second into a cell
    // multiplies its yellow over the cyan band the first left there (green),
    // and is yellow where the cell was empty.
    const std::string yellow = GroupForm("/I false", "/M gs 1 1 0 rg 0 0 30 20 re f", multiply);
    const std::string wide = testing::SquarePagePdf(
        kSide, "/Pattern cs /P scn 0 0 60 60 re f", "<< /Pattern << /P 6 0 R >> >>",
        {yellow, "<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 30 20] /XStep 20 "
                 "/YStep 20 /Resources << /XObject << /F 5 0 R >> >> /Length LEN >>\nstream\n"
                 "/F Do 0 1 1 rg 20 0 10 20 re f\nendstream"});
    const testing::ContextRender r = testing::RenderPageWithContext(wide, kSide);
    ASSERT_TRUE(r.messages.empty()) << r.messages[0];
    for (const int x : {5, 25, 45}) {
        SCOPED_TRACE(x);
        EXPECT_EQ((std::vector<int>{r.image.At(x, 30)[0], r.image.At(x, 30)[1], r.image.At(x, 30)[2]}),
                  (std::vector<int>{0, 255, 0}));
        EXPECT_EQ((std::vector<int>{r.image.At(x + 10, 30)[0], r.image.At(x + 10, 30)[1], r.image.At(x + 10, 30)[2]}),
                  (std::vector<int>{255, 255, 0}));
    }
}

// Two patterns drawn at page size one after the other in the same cell
// buffer: the first cell's red square, drawn in a way of each case, is gone
// from the second cell, which fills the whole page, where the first fill
// did not reach; the second's blue square is there.
TEST(TransparencyGroups, APatternCellHoldsNothingOfTheCellBeforeIt) {
    const std::string red = GroupForm("/I false", "1 0 0 rg 5 5 10 10 re f");                               // 5
    const std::string nested = GroupForm("/I true", "/R Do 0 0 0 0 re f", "<< /XObject << /R 5 0 R >> >>");  // 6
    const std::string knockout = GroupForm("/I false /K true", "/R Do", "<< /XObject << /R 5 0 R >> >>");    // 7
    const std::string blue = GroupForm("/I false", "0 0 1 rg 40 40 10 10 re f");                            // 8
    const auto pattern = [](const std::string& content) {
        return "<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 60 60] /XStep 1000 "
               "/YStep 1000 /Resources << /XObject << /R 5 0 R /N 6 0 R /K 7 0 R /B 8 0 R /Q 11 0 R >> >> /Length LEN "
               ">>\nstream\n" +
               content + "\nendstream";
    };
    const char* const firsts[] = {"/R Do", "1 0 0 rg 5 5 10 10 re f", "/N Do", "/K Do", "/R Do /R Do",
                                  "q 0 0 30 30 re W n /R Do Q", "/N Do 0 1 0 rg 50 0 1 1 re f", "/Q Do"};
    for (const char* first : firsts) {
        SCOPED_TRACE(first);
        const std::string page = testing::SquarePagePdf(
            kSide, "q /Pattern cs /P1 scn 30 0 30 20 re f Q q /Pattern cs /P2 scn 0 0 60 60 re f Q",
            "<< /Pattern << /P1 9 0 R /P2 10 0 R >> >>",
            {red, nested, knockout, blue, pattern(first), pattern("/B Do"),
             "<< /Type /XObject /Subtype /Form /BBox [0 0 60 60] /Length LEN >>\nstream\n1 0 0 rg 5 5 10 10 re "
             "f\nendstream"});
        const testing::ContextRender r = testing::RenderPageWithContext(page, kSide);
        ASSERT_TRUE(r.messages.empty()) << r.messages[0];
        // The red square's place (rows from the top), white; the blue one.
        for (const int y : {46, 50, 54})
            for (const int x : {6, 10, 14}) {
                const UInt8* p = r.image.At(x, y);
                ASSERT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{255, 255, 255})) << x << " " << y;
            }
        const UInt8* b = r.image.At(45, 15);
        EXPECT_EQ((std::vector<int>{b[0], b[1], b[2]}), (std::vector<int>{0, 0, 255}));
    }
}

// Opaque single pixels at the corners, edges and inside of the group's
// box, isolated or over the backdrop: the page is the one drawn without the
// group, to the byte (the group paints only where its pixels are).
TEST(TransparencyGroups, OpaqueScatteredPixelsLandAsWithoutTheGroup) {
    const std::string dots =
        "1 0 0 rg 0 0 1 1 re f 0 1 0 rg 59 59 1 1 re f 0 0 1 rg 59 0 1 1 re f 1 0 1 rg 0 59 1 1 re f "
        "0 1 1 rg 30 10 1 1 re f 0.3 0.3 0.3 rg 3 50 2 1 re f";
    for (const char* isolation : {"/I true", "/I false"}) {
        SCOPED_TRACE(isolation);
        for (const std::string& before : {std::string(), std::string(kBackdrop)}) {
            const testing::ContextRender grouped =
                testing::RenderPageWithContext(GroupPage("<< >>", GroupForm(isolation, dots), before), kSide);
            ASSERT_TRUE(grouped.messages.empty()) << grouped.messages[0];
            const testing::ContextRender direct =
                testing::RenderPageWithContext(testing::SquarePagePdf(kSide, before + dots, "<< >>", {}), kSide);
            ASSERT_EQ(grouped.image.rgb.size(), direct.image.rgb.size());
            EXPECT_TRUE(grouped.image.rgb == direct.image.rgb);
            EXPECT_EQ(int(grouped.image.At(59, 0)[1]), 255);  // the green pixel at the top right
        }
    }
}

// With colour management on, an isolated group of a CMYK space paints in
// CMYK pixels of its own, converted to the page's before they are
// composited: opaque Normal content comes out as it does without the group,
// in place and to the conversion's rounding (CMYK paints only: an RGB
// paint takes the way through CMYK and back).
TEST(TransparencyGroups, IsolatedGroupsPaintInTheirOwnSpace) {
    const int mode = CMS::GetColorManagementMode();
    CMS::SetColorManagement(CMS::kColorManagementOn);
    struct Restore {
        int mode;
        ~Restore() { CMS::SetColorManagement(mode); }
    } restore{mode};
    const char* const content = "0 0 0 1 k 5 5 20 20 re f 0 0 1 0 k 30 30 25 25 re f";
    const testing::ContextRender plain =
        testing::RenderPageWithContext(testing::SquarePagePdf(kSide, std::string(kBackdrop) + content), kSide);
    for (const char* cs : {"/DeviceCMYK", "/DeviceRGB"}) {
        SCOPED_TRACE(cs);
        const std::string bytes = GroupPage("<< >>", GroupForm(std::string("/I true /CS ") + cs, content));
        const testing::ContextRender ours = testing::RenderPageWithContext(bytes, kSide);
        EXPECT_TRUE(ours.messages.empty()) << ours.messages[0];
        const double share = testing::MatchShare(ours.image, plain.image, 8);
        std::printf("| %s | %.2f %% |\n", cs, share);
        EXPECT_GE(share, 99.9);
    }
}

TEST(TransparencyGroups, GroupWhoseMaskShowsNothingIsNotComposited) {
    // The mask's box misses the page and it has no /BC: nothing shows.
    const std::string mask =
        "<< /Type /XObject /Subtype /Form /BBox [200 200 210 210] /Group << /S /Transparency /CS /DeviceGray >> "
        "/Length LEN >>\nstream\n1 g 200 200 10 10 re f\nendstream";
    const std::string bytes = GroupPage("<< /SMask << /S /Luminosity /G 6 0 R >> >>",
                                        GroupForm("/I true", kGroupContent, kGroupResources), kBackdrop, {mask});
    const testing::ContextRender r = testing::RenderPageWithContext(bytes, kSide);
    EXPECT_TRUE(r.messages.empty()) << r.messages[0];
    const testing::ContextRender backdrop =
        testing::RenderPageWithContext(testing::SquarePagePdf(kSide, kBackdrop), kSide);
    EXPECT_TRUE(SameImage(r.image, backdrop.image));
}

// The flattener's analysis records clip bounds; a group's content is drawn
// under a clip stack of its own, and the page's stack records again after
// the group.
TEST(TransparencyGroups, ThePagesClipStillRecordsBoundsAfterAGroup) {
    const std::string bytes = GroupPage("<< >>", GroupForm("/I true", "1 0 0 rg 0 0 60 60 re f"), "");
    bool recording = false;
    const testing::ContextRender r = testing::RenderPageWithContext(
        bytes, kSide, [](PageRenderContext& ctx) { ctx.m_flattener_mode = true; },
        [&](PageRenderContext& ctx) { recording = ctx.m_clip_stack.IsBoundsRecording(); });
    EXPECT_TRUE(r.messages.empty()) << r.messages[0];
    EXPECT_TRUE(recording);
}

TEST(TransparencyGroups, GroupInAnEmptyClipDrawsNothing) {
    // Two clips that do not meet leave no pixel.
    const std::string bytes = GroupPage("<< >>", GroupForm("/I true", "1 0 0 rg 0 0 60 60 re f"),
                                        "0 0 10 10 re W n 30 30 10 10 re W n ");
    const testing::ContextRender r = testing::RenderPageWithContext(bytes, kSide);
    EXPECT_TRUE(r.messages.empty()) << r.messages[0];
    for (UInt8 v : r.image.rgb) ASSERT_EQ(v, 255);
    // A clip of no width is hinted to a column of one pixel; the group
    // shows there as a plain fill does.
    const std::string thin = GroupPage("<< >>", GroupForm("/I true", "1 0 0 rg 0 0 60 60 re f"), "10 10 0 40 re W n ");
    const std::string plain = testing::SquarePagePdf(kSide, "10 10 0 40 re W n 1 0 0 rg 0 0 60 60 re f");
    EXPECT_TRUE(SameImage(testing::RenderPageWithContext(thin, kSide).image,
                          testing::RenderPageWithContext(plain, kSide).image));
}


// A letter page at 600 dpi whose content nests 64 isolated groups, each of
// the whole page and each painting a square of its own: the groups open at
// once would take some 10 GB. The page stops at the limit, reports it, and
// still draws everything outside the groups that did not fit.
TEST(TransparencyGroups, NestedFullPageGroupsStayWithinThePageLimit) {
    constexpr int kDepth = 64;
    constexpr int kPageW = 612, kPageH = 792;
    constexpr double kScale = 600.0 / 72;
    const int width = int(kPageW * kScale), height = int(kPageH * kScale);
    std::vector<std::string> forms;
    for (int i = 0; i < kDepth; ++i) {
        // Form i (object 5 + i) paints square i and draws form i + 1.
        const std::string square = std::to_string(10 + 8 * i) + " 700 6 6 re f";
        const std::string next = i + 1 < kDepth ? " /F Do" : "";
        const std::string res = i + 1 < kDepth
                                    ? "<< /XObject << /F " + std::to_string(6 + i) + " 0 R >> >>"
                                    : std::string("<< >>");
        forms.push_back("<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency /I true >> "
                        "/Resources " + res + " /Length LEN >>\nstream\n0 g " + square + next + "\nendstream");
    }
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /F 5 0 R >> >> "
               "/Contents 4 0 R >>");
    pdf.Obj(4, "<< /Length LEN >>\nstream\n/F Do 1 0 0 rg 100 100 50 50 re f\nendstream");
    for (size_t i = 0; i < forms.size(); ++i) pdf.Obj(int(5 + i), forms[i]);
    const std::string bytes = pdf.Build("/Root 1 0 R");

    PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    Page page(doc.GetPageIterator().Current().GetSDFObj());
    ElementReader reader;
    reader.Begin(page, nullptr);
    PageRenderContext ctx(nullptr);
    std::vector<std::string> messages;
    ctx.mp_error_proc = &testing::CollectRenderMessage;
    ctx.mp_error_data = &messages;
    std::vector<UInt8> bgra(size_t(width) * height * 4, 255);
    const Common::Matrix2D device(kScale, 0, 0, -kScale, 0, height);
    ctx.RenderContent(bgra.data(), width, height, Int64(width) * 4, 4, 4, 0, false, &reader, device,
                      Rect(0, 0, kPageW, kPageH), nullptr, false);
    reader.End();

    std::printf("group buffers at most %llu bytes at once (limit %llu)\n",
                static_cast<unsigned long long>(ctx.m_group_bytes_peak),
                static_cast<unsigned long long>(kMaxGroupBytesPerPage));
    EXPECT_LE(ctx.m_group_bytes_peak, kMaxGroupBytesPerPage);
    EXPECT_EQ(ctx.m_group_bytes, 0u);
    EXPECT_TRUE(ctx.m_group_layers.empty());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Error: Transparency groups of the page need more memory than allowed");
    // Green of the pixel at the middle of square i, and of the red square
    // after the groups.
    const auto green = [&](double x, double y) {
        const int px = int(x * kScale), py = int(height - y * kScale);
        return int(bgra[(size_t(py) * width + px) * 4 + 1]);
    };
    EXPECT_EQ(green(13, 703), 0);  // the outermost group's square
    EXPECT_EQ(green(10 + 8 * (kDepth - 1) + 3, 703), 255);  // the innermost is not drawn
    EXPECT_EQ(green(125, 125), 0);
    EXPECT_EQ(int(bgra[(size_t(int(height - 125 * kScale)) * width + int(125 * kScale)) * 4 + 2]), 255);
}

}  // namespace render_trans_group_test
}  // namespace kzr::PDF
