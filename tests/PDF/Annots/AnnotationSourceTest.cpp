// The annotation source of one page, asked by page dictionary and by page
// number.
#include "PDF/Annots/AnnotationSource.h"

#include <gtest/gtest.h>

#include "PDF/PDFDoc.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Obj.h"

namespace kzr::PDF {
namespace {

using PDF::testing::ObjOf;

PDFDoc TwoPages() {
    return PDF::testing::OpenObjects(
        {{2, "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [10 0 R] >>"},
         {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [11 0 R 12 0 R] >>"},
         // A page dictionary outside the page tree.
         {5, "<< /Type /Page /MediaBox [0 0 200 200] /Annots [10 0 R] >>"},
         {10, "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] >>"},
         {11, "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] >>"},
         {12, "<< /Type /Annot /Subtype /Circle /Rect [0 0 10 10] >>"}});
}

TEST(AnnotationSourceTest, ByNumberServesOnlyTheSourcesOwnPage) {
    PDFDoc doc = TwoPages();
    const PageAnnotationSource second(ObjOf(doc, 4));
    const iAnnotationSource& source = second;
    const AnnotationList list = source.GetAnnotationsOfPage(2);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->GetObjNum(), 11u);
    EXPECT_EQ(list[1]->GetObjNum(), 12u);
    for (int n : {0, 1, 3, -1}) EXPECT_TRUE(source.GetAnnotationsOfPage(n).empty()) << n;

    // A page without a number in its document has no page number 0 either.
    const PageAnnotationSource outside(ObjOf(doc, 5));
    EXPECT_EQ(outside.GetAnnotations(ObjOf(doc, 5)).size(), 1u);
    EXPECT_TRUE(outside.GetAnnotationsOfPage(0).empty());
    EXPECT_TRUE(outside.GetAnnotationsOfPage(1).empty());
    EXPECT_TRUE(PageAnnotationSource(nullptr).GetAnnotationsOfPage(0).empty());
}

}  // namespace
}  // namespace kzr::PDF
