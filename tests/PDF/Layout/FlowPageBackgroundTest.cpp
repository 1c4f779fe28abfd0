// The document's recorded background behind every page of a paginated
// document, as pdftoppm renders the PDF the flow output writes.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Common/BasicContentBuffer.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Style/iTextStyle.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Layout/FlowTextFixture.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/PDFDoc.h"
#include "PDF/Startup/Norvance.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

// A red band across the top margin and a blue triangle in the left one
// (positions in 1/40 pt from the page's corner).
class PageBackgroundDrawer final : public Layout::iBackgroundDrawer {
public:
    // Each position is a whole number of points times 40, so 40 * 40 stands for 40 pt, and y runs
    // down from the top edge: the band covers x 40 to 260 and y 4 to 14. A colour is added before
    // the path it fills, red for the band and blue for the triangle.
    void Record(Layout::BasicContentBuffer& b) override {
        const Int32 red[] = {Int32(0xFFFF0000u)}, blue[] = {Int32(0xFF0000FFu)};
        b.AddInts(Layout::BasicContentBuffer::e_color, red, 1);
        b.MoveTo(40 * 40, 4 * 40);
        b.LineTo(260 * 40, 4 * 40);
        b.LineTo(260 * 40, 14 * 40);
        b.LineTo(40 * 40, 14 * 40);
        b.ClosePath();
        b.AddInts(Layout::BasicContentBuffer::e_color, blue, 1);
        // The corners (2, 60), (16, 60) and (2, 120) give a slanted edge from the upper right to
        // the lower left, so the filled width shrinks going down the page.
        b.MoveTo(2 * 40, 60 * 40);
        b.LineTo(16 * 40, 60 * 40);
        b.LineTo(2 * 40, 120 * 40);
        b.ClosePath();
    }
};

// The library is started once before the first test and shut down after the last. The documents
// are locals of the test bodies, so they are gone before Terminate runs.
class FlowPageBackground : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Norvance::Initialize(); }
    static void TearDownTestSuite() { Norvance::Terminate(); }
};

// The RGB pixels of a binary PPM; empty when it cannot be read.
std::vector<UInt8> ReadBackgroundPpm(const std::string& path, int* width, int* height) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    // If the file does not open, the extractions leave width and height as the caller set them,
    // and the empty magic takes the early return.
    int maxval = 0;
    in >> magic >> *width >> *height >> maxval;
    // The formatted reads stop at the whitespace byte after maxval. Without consuming it, each
    // colour sample would be shifted by one byte.
    in.get();
    if (magic != "P6" || maxval != 255 || *width <= 0 || *height <= 0) return {};
    // The cast comes first so that the whole product is computed in size_t rather than int; a 300
    // x 200 page needs 180000 bytes.
    std::vector<UInt8> rgb(size_t(*width) * *height * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    // A file shorter than its header promises sets the fail bit, which gives the empty result
    // instead of partly filled pixels.
    return in ? rgb : std::vector<UInt8>();
}

TEST_F(FlowPageBackground, RecordedBackgroundIsOnEveryPage) {
    KZR_REQUIRE_TOOL("pdftoppm");
    Layout::SimpleFlowDocument document;
    Layout::iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
    d.SetPageSize(300, 200);
    d.SetMargins(20, 20, 20, 20);
    // Twelve paragraphs of forty words are far more than the 260 x 160 pt text area holds, which
    // spreads the document over several pages.
    for (int i = 0; i < 12; ++i) {
        Layout::SimpleParagraph& para = document.AddParagraph();
        Layout::StyleHandle style = document.StyleManager().NewTextStyle();
        style.TextStyle()->SetFontFace("Liberation Serif");
        style.TextStyle()->SetFontSize(11);
        std::string text;
        for (int w = 0; w < 40; ++w) text += w ? " words" : "Background";
        para.InsertTextRun(text, style, Layout::ChildPosition::End());
    }
    // The background is recorded once for the document, before pagination, and is then looked for
    // on each page.
    PageBackgroundDrawer drawer;
    document.RecordBackground(drawer);

    support::ScratchDir dir("kzr-flowbackground");
    PDFDoc doc = flowtext::EmptyDocument();
    bool finished = false;
    const size_t page_count = flowtext::PaginateIntoPDF(document, doc, &finished);
    ASSERT_TRUE(finished);
    // At least three pages means that a first, a middle and a last page are checked.
    ASSERT_GE(page_count, 3u);
    const std::string path = flowtext::SaveDocument(doc, dir, "background.pdf");
    // At 72 dpi one pixel is one point, so the sample positions below can be read directly against
    // the drawer's coordinates.
    const support::CommandResult r = support::RunCommand({"pdftoppm", "-r", "72", path, dir.File("page")});
    ASSERT_EQ(r.status, 0) << r.output;
    for (size_t p = 1; p <= page_count; ++p) {
        // pdftoppm numbers its files with as many digits as the last page.
        const std::string number = std::to_string(p);
        // With 12 pages, page 3 needs 2 - 1 = 1 leading zero and becomes "03"; with 9 pages or
        // fewer nothing is added.
        const std::string padded = std::string(std::to_string(page_count).size() - number.size(), '0') + number;
        int w = 0, h = 0;
        const std::vector<UInt8> rgb = ReadBackgroundPpm(dir.File("page-" + padded + ".ppm"), &w, &h);
        ASSERT_EQ(w, 300) << "page " << p;
        ASSERT_EQ(h, 200) << "page " << p;
        // Packs a pixel as 0xRRGGBB. For (150, 9) on a 300 pixel wide page the offset is (9 * 300
        // + 150) * 3 = 8550.
        auto at = [&](int x, int y) {
            const UInt8* px = &rgb[(size_t(y) * w + x) * 3];
            return (UInt32(px[0]) << 16) | (UInt32(px[1]) << 8) | px[2];
        };
        EXPECT_EQ(at(150, 9), 0xFF0000u) << "page " << p;   // inside the band
        EXPECT_EQ(at(30, 9), 0xFFFFFFu) << "page " << p;    // left of it
        EXPECT_EQ(at(150, 16), 0xFFFFFFu) << "page " << p;  // below it
        // The slanted edge is at x = 16 - 14 * 10 / 60, about 13.7, when y is 70, so x = 5 is
        // inside. At y = 110 it has moved to about 4.3, which leaves x = 14 outside.
        EXPECT_EQ(at(5, 70), 0x0000FFu) << "page " << p;    // inside the triangle
        EXPECT_EQ(at(14, 110), 0xFFFFFFu) << "page " << p;  // beside its slanted edge
    }
}

}  // namespace
}  // namespace kzr::PDF
