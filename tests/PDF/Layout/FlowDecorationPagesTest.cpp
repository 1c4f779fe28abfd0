// Underline, strike-through and highlight of a laid-out line as a renderer
// draws them: the flow document goes through pagination and the PDF output,
// pdftoppm renders the page, and the bands that run unbroken across the whole
// word (through the gaps between its letters) are the decoration lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Style/iTextStyle.h"
#include "PDF/Layout/FlowTextFixture.h"
#include "PDF/PDFDoc.h"
#include "PDF/Startup/Norvance.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

constexpr int kDecorationDpi = 288;  // 4 pixels to the point
constexpr double kDecorationSize = 40;

struct DecorationRaster {
    int width = 0, height = 0;
    std::vector<unsigned char> gray;
    bool Dark(int x, int y) const { return gray[size_t(y) * width + x] < 128; }
};

// A binary PGM as pdftoppm -gray writes it.
bool ReadDecorationPgm(const std::string& path, DecorationRaster& out) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int max = 0;
    in >> magic >> out.width >> out.height >> max;
    in.get();
    if (magic != "P5" || out.width <= 0 || out.height <= 0 || max != 255) return false;
    out.gray.resize(size_t(out.width) * out.height);
    in.read(reinterpret_cast<char*>(out.gray.data()), std::streamsize(out.gray.size()));
    return bool(in);
}

// Where the decoration band and the word's letters lie, in pixels from the
// top of the page.
struct DecorationBands {
    int band_top = -1, band_bottom = -1;  // rows dark across the whole word
    int ink_bottom = -1;                  // lowest row of the letters (the baseline of "HHHH")
};

DecorationBands FindDecorationBands(const DecorationRaster& r) {
    int x0 = r.width, x1 = -1;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            if (r.Dark(x, y)) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
            }
    DecorationBands b;
    if (x1 < x0) return b;
    for (int y = 0; y < r.height; ++y) {
        int dark = 0;
        for (int x = x0; x <= x1; ++x) dark += r.Dark(x, y) ? 1 : 0;
        // The band spans the word; the letters' crossbars leave the gaps between them white.
        if (dark * 100 >= (x1 - x0 + 1) * 97) {
            if (b.band_top < 0) b.band_top = y;
            b.band_bottom = y;
        } else if (dark > 0) {
            b.ink_bottom = std::max(b.ink_bottom, y);
        }
    }
    return b;
}

// A binary PPM as pdftoppm writes it: the pixels of a colour, as a box.
struct DecorationColourBox {
    int count = 0, left = -1, top = -1, right = -1, bottom = -1;
};
bool ReadDecorationColourBox(const std::string& path, bool (*match)(int r, int g, int b), DecorationColourBox& out) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, max = 0;
    in >> magic >> width >> height >> max;
    in.get();
    if (magic != "P6" || width <= 0 || height <= 0 || max != 255) return false;
    std::vector<unsigned char> rgb(size_t(width) * height * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
    if (!in) return false;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = &rgb[(size_t(y) * width + x) * 3];
            if (!match(p[0], p[1], p[2])) continue;
            if (out.count++ == 0) {
                out.left = out.right = x;
                out.top = out.bottom = y;
            }
            out.left = std::min(out.left, x);
            out.right = std::max(out.right, x);
            out.top = std::min(out.top, y);
            out.bottom = std::max(out.bottom, y);
        }
    return true;
}

class FlowDecorationPages : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Norvance::Initialize(); }
    static void TearDownTestSuite() { Norvance::Terminate(); }
};

// At 40 pt a single underline is 2.5 pt thick with its middle 8 pt below the
// baseline, a strike-through as thick with its middle 8 pt above it (the
// fifth of the size; a sixteenth for the thickness).
TEST_F(FlowDecorationPages, UnderlineAndStrikeThroughLieWhereTheRendererDrawsThem) {
    KZR_REQUIRE_TOOL("pdftoppm");
    if (Layout::BuiltInFontData().m_packed_data == nullptr) KZR_SKIP_MISSING("fonts-liberation2 (the built-in packs)");
    struct Case {
        const char* name;
        bool underline;
        double middle_below;  // points below the baseline (negative: above)
    } cases[] = {{"underline", true, 8.0}, {"strike-through", false, -8.0}};
    support::ScratchDir dir("kzr-flow-decoration");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout::SimpleFlowDocument document;
        Layout::SimpleParagraph& para = document.AddParagraph();
        Layout::StyleHandle style = document.StyleManager().NewTextStyle();
        style.TextStyle()->SetFontFace("Liberation Serif");
        style.TextStyle()->SetFontSize(kDecorationSize);
        if (c.underline) {
            style.TextStyle()->SetUnderlineStyle(2);
        } else {
            style.TextStyle()->SetStrikeThrough(true);
        }
        para.InsertTextRun("HHHH", style, Layout::ChildPosition::End());
        Layout::iSectionDescription& d =
            document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
        d.SetPageSize(200, 100);
        d.SetMargins(20, 20, 20, 20);
        PDFDoc doc = flowtext::EmptyDocument();
        ASSERT_EQ(flowtext::PaginateIntoPDF(document, doc), 1u);
        const std::string pdf = flowtext::SaveDocument(doc, dir, std::string(c.name) + ".pdf");
        const std::string prefix = dir.File(c.name);
        const support::CommandResult r = support::RunCommand(
            {"pdftoppm", "-r", std::to_string(kDecorationDpi), "-gray", "-singlefile", pdf, prefix});
        ASSERT_EQ(r.status, 0) << r.output;
        DecorationRaster raster;
        ASSERT_TRUE(ReadDecorationPgm(prefix + ".pgm", raster));
        const DecorationBands b = FindDecorationBands(raster);
        ASSERT_GE(b.band_top, 0) << "no line across the word";
        ASSERT_GE(b.ink_bottom, 0);
        const double px = kDecorationDpi / 72.0;
        const double thickness = (b.band_bottom - b.band_top + 1) / px;
        EXPECT_NEAR(thickness, kDecorationSize / 16, 0.5);
        // The letters end on the baseline: their lowest row is the baseline's.
        const double middle = ((b.band_top + b.band_bottom + 1) / 2.0 - (b.ink_bottom + 1)) / px;
        EXPECT_NEAR(middle, c.middle_below, 0.5);
        std::printf("decoration %-14s thickness %.2f pt, middle %.2f pt below the baseline\n", c.name, thickness,
                    middle);
    }
}

// A highlighted word is painted on a yellow ground from its first letter to
// its last and over the line's height, under its black letters.
TEST_F(FlowDecorationPages, AHighlightIsPaintedUnderTheWord) {
    KZR_REQUIRE_TOOL("pdftoppm");
    if (Layout::BuiltInFontData().m_packed_data == nullptr) KZR_SKIP_MISSING("fonts-liberation2 (the built-in packs)");
    support::ScratchDir dir("kzr-flow-highlight");
    Layout::SimpleFlowDocument document;
    Layout::SimpleParagraph& para = document.AddParagraph();
    Layout::StyleHandle plain = document.StyleManager().NewTextStyle();
    plain.TextStyle()->SetFontFace("Liberation Serif");
    plain.TextStyle()->SetFontSize(kDecorationSize);
    Layout::StyleHandle marked = document.StyleManager().NewTextStyle();
    marked.TextStyle()->SetFontFace("Liberation Serif");
    marked.TextStyle()->SetFontSize(kDecorationSize);
    marked.TextStyle()->SetTextBackgroundColor(0xFFFFFF00u);
    para.InsertTextRun("HH ", plain, Layout::ChildPosition::End());
    para.InsertTextRun("HHHH", marked, Layout::ChildPosition::End());
    Layout::iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
    d.SetPageSize(300, 100);
    d.SetMargins(20, 20, 20, 20);
    PDFDoc doc = flowtext::EmptyDocument();
    ASSERT_EQ(flowtext::PaginateIntoPDF(document, doc), 1u);
    const std::string pdf = flowtext::SaveDocument(doc, dir, "highlight.pdf");
    const std::string prefix = dir.File("highlight");
    const support::CommandResult r =
        support::RunCommand({"pdftoppm", "-r", std::to_string(kDecorationDpi), "-singlefile", pdf, prefix});
    ASSERT_EQ(r.status, 0) << r.output;
    DecorationColourBox yellow, black;
    ASSERT_TRUE(ReadDecorationColourBox(prefix + ".ppm", [](int r, int g, int b) { return r > 200 && g > 200 && b < 80; },
                                        yellow));
    ASSERT_TRUE(ReadDecorationColourBox(prefix + ".ppm", [](int r, int g, int b) { return r < 60 && g < 60 && b < 60; },
                                        black));
    ASSERT_GT(yellow.count, 0) << "no highlight painted";
    ASSERT_GT(black.count, 0);
    const double px = kDecorationDpi / 72.0;
    // The highlight starts after the plain "HH " and ends with the text; it
    // reaches above and below the letters (the line is taller than an H).
    EXPECT_GT(yellow.left, black.left + int(2 * 0.6 * kDecorationSize * px));
    EXPECT_NEAR(yellow.right, black.right, 2 * px);
    EXPECT_LT(yellow.top, black.top);
    EXPECT_GT(yellow.bottom, black.bottom);
    // Solid: every pixel of its box is yellow but for the letters over it.
    const int area = (yellow.right - yellow.left + 1) * (yellow.bottom - yellow.top + 1);
    EXPECT_GT(yellow.count * 10, area * 6);
}

}  // namespace
}  // namespace kzr::PDF
