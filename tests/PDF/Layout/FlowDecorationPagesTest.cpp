// Underline and strike-through of a laid-out line as a renderer draws them:
// the flow document goes through pagination and the PDF output, pdftoppm
// renders the page, and the bands that run unbroken across the whole word
// (through the gaps between its letters) are the decoration lines.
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

}  // namespace
}  // namespace kzr::PDF
