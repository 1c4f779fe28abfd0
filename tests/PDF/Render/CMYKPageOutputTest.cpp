// A page drawn into a caller's CMYK buffer (five bytes a pixel, alpha
// last) is delivered as inks, 0 meaning none, whichever way the page is
// drawn: a page of Normal paint straight into the buffer, one with another
// blend mode through a layer that is converted at the end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "CMS/LittleCMS.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/Render/BuiltInRasterizer.h"
#include "PDF/Render/PageCompareSupport.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

constexpr int kCmykSide = 40;  // points, and pixels at 72 dpi

class CmykColourManagement {
public:
    explicit CmykColourManagement(int mode) { CMS::SetColorManagement(mode); }
    CmykColourManagement(const CmykColourManagement&) = delete;
    CmykColourManagement& operator=(const CmykColourManagement&) = delete;
    ~CmykColourManagement() { CMS::SetColorManagement(CMS::kColorManagementNone); }
};

// A CMYK page group; opaque red on the left half, orange at alpha 0.48
// (122) on the right, both under an ExtGState of the blend mode.
std::string CmykGroupPage(const std::string& blend_mode) {
    return testing::SquarePagePdf(
        kCmykSide, "/M gs 0 0.9 1 0 k 0 0 20 40 re f 0 0.4 0.8 0.05 k /H gs 20 0 20 30 re f",
        "<< /ExtGState << /M << /BM /" + blend_mode + " >> /H << /ca 0.48 >> >> >>", {},
        "/Group << /S /Transparency /CS /DeviceCMYK >> ");
}

// The page through the page entry on a buffer of no ink whose alpha is
// paper_alpha (255: as the drawing object prepares it for white paper).
std::vector<UInt8> DrawCmyk(const std::string& bytes, UInt8 paper_alpha, Int32& stride) {
    PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    Page page(doc.GetPageIterator().Current().GetSDFObj());
    BuiltInRasterizer rast;
    ElementReader reader;
    stride = (kCmykSide * 5 + 3) / 4 * 4;
    std::vector<UInt8> buf(size_t(stride) * kCmykSide, 0);
    for (int y = 0; y < kCmykSide; ++y) {
        for (int x = 0; x < kCmykSide; ++x) buf[size_t(y) * stride + size_t(x) * 5 + 4] = paper_alpha;
    }
    const Common::Matrix2D device(1, 0, 0, -1, 0, kCmykSide);
    EXPECT_TRUE(rast.RasterizePage(reader, page, nullptr, -1, buf.data(), kCmykSide, kCmykSide, stride, 5, false,
                                   device, nullptr, nullptr, nullptr, nullptr, false));
    return buf;
}

std::vector<int> PixelAt(const std::vector<UInt8>& buf, Int32 stride, int x, int y) {
    const UInt8* p = &buf[size_t(y) * stride + size_t(x) * 5];
    return std::vector<int>(p, p + 5);
}

// Ghostscript's CMYK render of the file (bitcmyk at 8 bits: 4 bytes a
// pixel, rows from the top, no header); empty when it fails.
std::string GhostscriptCmyk(const std::string& pdf) {
    const std::string raw = pdf + ".raw";
    const support::CommandResult r =
        support::RunCommand({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=bitcmyk", "-dGrayValues=256",
                             "-r72", "-sOutputFile=" + raw, pdf},
                            support::ErrorOutput::e_discard);
    return r.status == 0 ? support::ReadFile(raw) : std::string();
}

TEST(CMYKPageOutput, EveryPathDeliversInksPremultipliedOverThePaper) {
    struct Case {
        int colour_management;
        const char* blend_mode;  // Normal is drawn straight into the buffer when colour-managed
        UInt8 paper_alpha;
        int x, y;
        std::vector<int> expected;
        int tolerance;  // 1 when blended in CMYK; unmanaged pages blend in RGB, a lossy round trip
    };
    const int on = CMS::kColorManagementOn, none = CMS::kColorManagementNone;
    const std::vector<int> red = {0, 230, 255, 0, 255}, paper = {0, 0, 0, 0, 255};
    // Orange (0, 102, 204, 13) at alpha 122: over white paper its inks times
    // the alpha; on transparent paper 255 minus (255 - ink) times the alpha,
    // as a layer's conversion gives it for a pixel the caller left empty;
    // over paper of alpha 128 the inks of white paper, the alphas united,
    // and paper left unpainted as the caller gave it.
    const std::vector<int> orange_on_white = {0, 49, 98, 6, 255}, orange_alone = {133, 182, 231, 139, 122};
    const std::vector<Case> cases = {
        {on, "Normal", 255, 10, 20, red, 1},
        {on, "Normal", 255, 30, 20, orange_on_white, 1},
        {on, "Normal", 255, 30, 5, paper, 0},
        {on, "Multiply", 255, 10, 20, red, 1},
        {on, "Multiply", 255, 30, 20, orange_on_white, 1},
        {on, "Multiply", 255, 30, 5, paper, 0},
        {on, "Normal", 0, 10, 20, red, 1},
        {on, "Normal", 0, 30, 20, orange_alone, 1},
        {on, "Normal", 0, 30, 5, {0, 0, 0, 0, 0}, 0},
        {on, "Multiply", 0, 10, 20, red, 1},
        {on, "Multiply", 0, 30, 20, orange_alone, 1},
        {on, "Multiply", 0, 30, 5, {0, 0, 0, 0, 0}, 0},
        {on, "Normal", 128, 30, 20, {0, 49, 98, 6, 189}, 1},
        {on, "Normal", 128, 30, 5, {0, 0, 0, 0, 128}, 0},
        {on, "Multiply", 128, 30, 20, {0, 49, 98, 6, 189}, 1},
        {on, "Multiply", 128, 30, 5, {0, 0, 0, 0, 128}, 0},
        {none, "Normal", 255, 10, 20, red, 50},
        {none, "Normal", 255, 30, 20, orange_on_white, 10},
        {none, "Normal", 255, 30, 5, paper, 0},
        {none, "Multiply", 255, 10, 20, red, 50},
        {none, "Multiply", 255, 30, 20, orange_on_white, 10},
        {none, "Multiply", 255, 30, 5, paper, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.colour_management == on ? "managed " : "unmanaged ") + c.blend_mode + " paper alpha " +
                     std::to_string(c.paper_alpha) + " at " + std::to_string(c.x) + ", " + std::to_string(c.y));
        CmykColourManagement scope(c.colour_management);
        Int32 stride = 0;
        const std::vector<UInt8> buf = DrawCmyk(CmykGroupPage(c.blend_mode), c.paper_alpha, stride);
        const std::vector<int> got = PixelAt(buf, stride, c.x, c.y);
        for (int i = 0; i < 5; ++i) {
            EXPECT_LE(std::abs(got[i] - c.expected[i]), c.tolerance)
                << "byte " << i << ": got " << got[0] << " " << got[1] << " " << got[2] << " " << got[3] << " "
                << got[4];
        }
    }
}

// Blended in CMYK, both pages are Ghostscript's inks on white paper.
TEST(CMYKPageOutput, ColourManagedInksAreGhostscripts) {
    KZR_REQUIRE_TOOL("gs");
    support::ScratchDir dir("kzr-cmyk-page-output");
    CmykColourManagement scope(CMS::kColorManagementOn);
    for (const char* mode : {"Normal", "Multiply"}) {
        SCOPED_TRACE(mode);
        const std::string bytes = CmykGroupPage(mode);
        const std::string gs = GhostscriptCmyk(dir.Write("page.pdf", bytes));
        ASSERT_EQ(gs.size(), size_t(kCmykSide) * kCmykSide * 4) << "gs failed or wrote no CMYK raster";
        Int32 stride = 0;
        const std::vector<UInt8> ours = DrawCmyk(bytes, 255, stride);
        int off = 0;
        for (int y = 0; y < kCmykSide; ++y) {
            for (int x = 0; x < kCmykSide; ++x) {
                const std::vector<int> p = PixelAt(ours, stride, x, y);
                for (int i = 0; i < 4; ++i) {
                    off += std::abs(p[i] - int(UInt8(gs[(size_t(y) * kCmykSide + x) * 4 + i]))) > 1;
                }
            }
        }
        EXPECT_EQ(off, 0) << "ink bytes more than 1 level from Ghostscript's";
    }
}

}  // namespace
}  // namespace kzr::PDF
