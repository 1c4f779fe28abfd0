// The annotation page list: each annotation with the number of its /P page.
#include "PDF/AnnotPageList.h"

#include <gtest/gtest.h>

#include "PDF/Annot.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Obj.h"

namespace kzr::PDF {
namespace {

using PDF::testing::ObjOf;

TEST(AnnotPageListTest, EntriesKeepTheAnnotationAndItsPageNumber) {
    PDFDoc doc = PDF::testing::OpenObjects(
        {{2, "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"},
         {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"},
         {5, "<< /Type /Page /MediaBox [0 0 200 200] >>"},
         {10, "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] /P 4 0 R >>"},
         {11, "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] /P 3 0 R >>"},
         {12, "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] >>"},
         {13, "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] /P 5 0 R >>"},
         {14, "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] /P 99 >>"}});
    // Object, page number expected; twice over, so that the list leaves its
    // four inline entries for the heap and then grows the heap block.
    const std::pair<UInt32, Int32> expected[] = {{10, 2}, {11, 1}, {12, 0}, {13, 0}, {14, 0}};
    AnnotPageList list;
    for (int round = 0; round < 2; ++round) {
        for (const auto& [object, page] : expected) list.Add(Annot(ObjOf(doc, object)));
    }
    ASSERT_EQ(list.GetCount(), 10u);
    UInt32 i = 0;
    for (const AnnotPageEntry& entry : list) {
        const auto& [object, page] = expected[i % 5];
        EXPECT_EQ(entry.mp_annot, ObjOf(doc, object)) << i;
        EXPECT_EQ(entry.m_page, page) << i;
        ++i;
    }
}

}  // namespace
}  // namespace kzr::PDF
