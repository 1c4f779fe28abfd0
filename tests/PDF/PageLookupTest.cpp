// Page lookup by number and back, through the document's page-number cache:
// numbers follow the tree (nested nodes included), a number with no page
// reports, and a page outside the tree or without a document has number 0.
#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDFTestUtil.h"
#include "SDF/Obj.h"
#include "SDF/Dict.h"

namespace kzr::PDF::testing {
namespace {

// Pages 1 and 3 under the root, page 2 under a nested node; object 8 is a
// page dictionary the tree does not list.
PDFDoc NestedTree() {
    return OpenObjects({{2, "<< /Type /Pages /Kids [3 0 R 4 0 R 6 0 R] /Count 3 /MediaBox [0 0 100 100] >>"},
                        {3, "<< /Type /Page /Parent 2 0 R >>"},
                        {4, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R] /Count 1 >>"},
                        {5, "<< /Type /Page /Parent 4 0 R >>"},
                        {6, "<< /Type /Page /Parent 2 0 R >>"},
                        {8, "<< /Type /Page /Parent 2 0 R >>"}});
}

TEST(PageLookupTest, NumbersAndPagesGoBothWays) {
    PDFDoc doc = NestedTree();
    const struct {
        int number;
        UInt32 object;
    } pages[] = {{1, 3}, {2, 5}, {3, 6}};
    for (const auto& p : pages) {
        const Page page = PDFDoc::GetPage(*doc.GetSDFDoc(), p.number);
        ASSERT_NE(page.GetSDFObj(), nullptr) << p.number;
        EXPECT_EQ(page.GetSDFObj()->GetObjNum(), p.object) << p.number;
        EXPECT_EQ(PDFDoc::GetPageNumber(page), p.number);
        EXPECT_EQ(PDFDoc::GetPageNumber(Page(ObjOf(doc, p.object))), p.number);
    }
    EXPECT_EQ(PDFDoc::GetFirstPage(*doc.GetSDFDoc()).GetSDFObj()->GetObjNum(), 3u);
    EXPECT_EQ(doc.GetPage(3).GetSDFObj()->GetObjNum(), 6u);
}

TEST(PageLookupTest, NoSuchPageReportsAndUnknownPagesHaveNoNumber) {
    PDFDoc doc = NestedTree();
    for (int n : {0, -1, 4, 1000}) {
        try {
            PDFDoc::GetPage(*doc.GetSDFDoc(), n);
            ADD_FAILURE() << "page " << n << " was found";
        } catch (const Common::Exception& e) {
            EXPECT_STREQ(e.GetMessage(), "The page does not exist") << n;
        }
    }
    EXPECT_EQ(PDFDoc::GetPageNumber(Page()), 0);
    EXPECT_EQ(PDFDoc::GetPageNumber(Page(ObjOf(doc, 8))), 0);
    SDF::Dict loose;
    EXPECT_EQ(PDFDoc::GetPageNumber(Page(&loose)), 0);
}

}  // namespace
}  // namespace kzr::PDF::testing
