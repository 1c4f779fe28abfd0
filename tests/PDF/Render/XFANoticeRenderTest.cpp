// The notice drawn in place of the page of a document that only wraps an
// XML form, by our rasterizer: ink in the heading area where the page
// itself draws nothing there, the page's own content left out, and the
// user's document unchanged; pages of other documents render as they are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PDF/Content/ElementReader.h"
#include "PDF/Font/SubstTestSupport.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/Render/BuiltInRasterizer.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {
namespace {

// Letter pages drawn at a quarter of their size.
constexpr int kXFAWidth = 153;
constexpr int kXFAHeight = 198;

// pages letter pages, each filling its lower half blue; the catalogue
// with the entries.
std::string XFADocument(int pages, const std::string& catalog_extra) {
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R " + catalog_extra + " >>");
    std::string kids;
    for (int k = 0; k < pages; ++k) kids += std::to_string(3 + k) + " 0 R ";
    pdf.Obj(2, "<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [" + kids + "] >>");
    for (int k = 0; k < pages; ++k) {
        pdf.Obj(3 + k, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 20 0 R >>");
    }
    pdf.Obj(20, "<< /Length LEN >>\nstream\n0 0 1 rg 0 0 612 396 re f\nendstream");
    return pdf.Build("/Root 1 0 R");
}

struct XFARender {
    bool drawn = false;
    int heading_ink = 0;  // dark pixels where the heading goes
    int blue = 0;         // pixels of the page's own content
    std::vector<std::string> messages;
};

void CollectXFAMessage(const char* message, void* data) {
    static_cast<std::vector<std::string>*>(data)->push_back(message);
}

// The standard fonts the notice uses, as initialisation gives them.
class XFANoticeRender : public PDF::testing::SubstEnvironment {};

XFARender RenderFirstPage(PDFDoc& doc) {
    XFARender out;
    Page page(doc.GetPageIterator().Current().GetSDFObj());
    BuiltInRasterizer rast;
    rast.SetErrorReportProc(&CollectXFAMessage, &out.messages);
    ElementReader reader;
    std::vector<UInt8> bgra(size_t(kXFAWidth) * kXFAHeight * 4, 255);
    out.drawn = rast.RasterizePage(reader, page, nullptr, -1, bgra.data(), kXFAWidth, kXFAHeight, 0, 4, false,
                                   Common::Matrix2D(0.25, 0, 0, -0.25, 0, kXFAHeight), nullptr, nullptr, nullptr,
                                   nullptr, false);
    for (int y = 0; y < kXFAHeight; ++y) {
        for (int x = 0; x < kXFAWidth; ++x) {
            const UInt8* p = &bgra[(size_t(y) * kXFAWidth + x) * 4];
            // "Attention" at 32 points from (72, 692): device rows 17 to 25.
            if (x >= 18 && x < 58 && y >= 16 && y < 26 && p[0] < 128 && p[1] < 128 && p[2] < 128) {
                ++out.heading_ink;
            }
            if (p[0] > 200 && p[1] < 60 && p[2] < 60) ++out.blue;
        }
    }
    return out;
}

TEST_F(XFANoticeRender, OnePageWrapperShowsTheNoticeAndKeepsTheDocument) {
    const std::string bytes = XFADocument(1, "/NeedsRendering true");
    PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    const UInt32 objects = doc.GetSDFDoc()->XRefSize();
    const XFARender r = RenderFirstPage(doc);
    ASSERT_TRUE(r.drawn);
    ASSERT_TRUE(r.messages.empty()) << r.messages.front();
    EXPECT_GT(r.heading_ink, 20);
    EXPECT_EQ(r.blue, 0) << "the wrapper page's content is not drawn";
    EXPECT_EQ(doc.GetSDFDoc()->XRefSize(), objects);
    EXPECT_FALSE(doc.GetSDFDoc()->IsModified());
    EXPECT_EQ(doc.GetPageIterator().Current().GetSDFObj()->FindObj(SDF::Name("Annots")), nullptr);
}

TEST_F(XFANoticeRender, OtherDocumentsRenderTheirPages) {
    struct Case {
        int pages;
        const char* catalog;
    };
    const Case cases[] = {{2, "/NeedsRendering true"}, {1, "/NeedsRendering (true)"}, {1, ""}};
    for (const Case& c : cases) {
        const std::string bytes = XFADocument(c.pages, c.catalog);
        PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
        const XFARender r = RenderFirstPage(doc);
        ASSERT_TRUE(r.drawn) << c.catalog;
        EXPECT_EQ(r.heading_ink, 0) << c.pages << " " << c.catalog;
        EXPECT_GT(r.blue, kXFAWidth * kXFAHeight / 3) << c.pages << " " << c.catalog;
    }
}

}  // namespace
}  // namespace kzr::PDF
