// Optional content drawn by the page entry: a page of optional-content cases
// (groups, memberships, nesting, XObjects with /OC, text) drawn by our
// rasterizer, which builds the document's default context itself, shows
// the cells that pdftoppm and mutool show, where they agree with each
// other; where one of them differs, the other's reading is ours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/WarningCapture.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/OCG/OptionalContentPage.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/Render/BuiltInRasterizer.h"
#include "PDF/Render/PageCompareSupport.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

using testing::kOCPageSize;
using testing::RgbImage;

void CollectMessage(const char* text, void* data) { static_cast<std::vector<std::string>*>(data)->push_back(text); }

RgbImage DrawOurs(const std::string& bytes, std::vector<std::string>& messages) {
    PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    Page page(doc.GetPageIterator().Current().GetSDFObj());
    BuiltInRasterizer rast;
    rast.SetErrorReportProc(&CollectMessage, &messages);
    ElementReader reader;
    std::vector<UInt8> bgra(size_t(kOCPageSize) * kOCPageSize * 4, 255);
    const Common::Matrix2D device(1, 0, 0, -1, 0, kOCPageSize);
    Common::WarningCapture warnings;
    RgbImage out;
    if (!rast.RasterizePage(reader, page, nullptr, -1, bgra.data(), kOCPageSize, kOCPageSize, 0, 4, false, device,
                            nullptr, nullptr, nullptr, nullptr, false)) {
        return out;
    }
    out.width = out.height = kOCPageSize;
    out.rgb.resize(size_t(kOCPageSize) * kOCPageSize * 3);
    for (size_t i = 0; i < size_t(kOCPageSize) * kOCPageSize; ++i) {
        out.rgb[i * 3 + 0] = bgra[i * 4 + 2];
        out.rgb[i * 3 + 1] = bgra[i * 4 + 1];
        out.rgb[i * 3 + 2] = bgra[i * 4 + 0];
    }
    return out;
}

// Whether anything dark lies inside the cell (a pixel's margin left out).
bool CellPainted(const RgbImage& img, size_t cell) {
    int x0 = 0, y0 = 0;
    testing::OCCellOrigin(cell, x0, y0);
    for (int y = kOCPageSize - (y0 + 19); y < kOCPageSize - (y0 + 1); ++y) {
        for (int x = x0 + 1; x < x0 + 19; ++x) {
            const UInt8* p = img.At(x, y);
            if (p[0] < 128 && p[1] < 128 && p[2] < 128) return true;
        }
    }
    return false;
}

TEST(OptionalContentRender, CellsShownAsPdftoppmAndMutoolShowThem) {
    KZR_REQUIRE_TOOL("pdftoppm");
    KZR_REQUIRE_TOOL("mutool");
    support::ScratchDir dir("kzr-oc-render");
    const std::string bytes = testing::OCPagePdf();
    const testing::ToolRenders tools = testing::RenderWithBothTools(dir, "oc", bytes);
    ASSERT_EQ(tools.poppler.width, kOCPageSize) << "pdftoppm gave no page";
    ASSERT_EQ(tools.mupdf.width, kOCPageSize) << "mutool gave no page";
    std::vector<std::string> messages;
    const RgbImage ours = DrawOurs(bytes, messages);
    ASSERT_EQ(ours.width, kOCPageSize);
    EXPECT_TRUE(messages.empty()) << messages[0];

    const std::vector<testing::OCCell> cells = testing::OCCells();
    for (size_t i = 0; i < cells.size(); ++i) {
        SCOPED_TRACE(cells[i].what);
        EXPECT_EQ(CellPainted(tools.poppler, i), testing::OCToolShows(cells[i], 'p')) << "pdftoppm";
        EXPECT_EQ(CellPainted(tools.mupdf, i), testing::OCToolShows(cells[i], 'm')) << "mutool";
        EXPECT_EQ(CellPainted(ours, i), cells[i].visible) << "ours";
    }
}

}  // namespace
}  // namespace kzr::PDF
