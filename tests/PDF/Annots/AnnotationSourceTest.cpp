// The annotation source of one page, asked by page dictionary and by page
// number: every /Annots item as stored, in order, inline up to 16 and on the
// heap beyond; empty answers for anything but the own page's array.
#include "PDF/Annots/AnnotationSource.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "PDF/PDFDoc.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Name.h"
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

// A page (object 3) whose /Annots holds count references to objects 100 on,
// and a plain page 4.
PDFDoc PageWithAnnots(UInt32 count, const std::string& extra_items = "") {
    std::map<unsigned, std::string> objects{
        {2, "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] >>"},
        {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [] >>"}};
    std::string annots = "[";
    for (UInt32 i = 0; i < count; ++i) {
        annots += std::to_string(100 + i) + " 0 R ";
        objects[100 + i] = "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] >>";
    }
    annots += extra_items + "]";
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots " + annots + " >>";
    return PDF::testing::OpenObjects(objects);
}

TEST(AnnotationSourceTest, ListsStayInlineUpTo16AndMoveToTheHeapBeyond) {
    for (UInt32 count : {0u, 1u, 16u, 17u, 20u, 300u}) {
        PDFDoc doc = PageWithAnnots(count);
        SDF::Obj* page = ObjOf(doc, 3);
        const AnnotationList list = PageAnnotationSource(page).GetAnnotationsOfPage(1);
        ASSERT_EQ(list.size(), count);
        EXPECT_EQ(list.HasHeapBlock(), count > 16) << count;
        // One block for all items, not one doubling after another.
        if (count > 32) {
            EXPECT_EQ(list.capacity(), count);
        }
        for (UInt32 i = 0; i < count; ++i) {
            ASSERT_EQ(list[i]->GetObjNum(), 100 + i) << count;
        }
    }
}

TEST(AnnotationSourceTest, ItemsComeAsStoredWithoutFiltering) {
    // A hidden annotation, a null, a number, a direct dictionary and a
    // reference to a missing object all come back.
    PDFDoc doc = PageWithAnnots(1, "null 7 << /Subtype /Text /F 2 >> 999 0 R");
    SDF::Obj* page = ObjOf(doc, 3);
    const AnnotationList list = PageAnnotationSource(page).GetAnnotations(page);
    ASSERT_EQ(list.size(), 5u);
    SDF::Obj* annots = page->FindObj(SDF::Name("Annots"));
    for (UInt32 i = 0; i < list.size(); ++i) EXPECT_EQ(list[i], annots->GetAt(i)) << i;
    EXPECT_TRUE(list[0]->IsIndirect());
}

TEST(AnnotationSourceTest, AnythingButTheOwnPagesArrayGivesAnEmptyList) {
    PDFDoc doc = PDF::testing::OpenObjects(
        {{2, "<< /Type /Pages /Count 3 /Kids [3 0 R 4 0 R 6 0 R] >>"},
         // /Annots as a single dictionary.
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots 10 0 R >>"},
         {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [10 0 R] >>"},
         {6, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"},
         {10, "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] >>"}});
    SDF::Obj* dict_annots = ObjOf(doc, 3);
    SDF::Obj* array_annots = ObjOf(doc, 4);
    SDF::Obj* no_annots = ObjOf(doc, 6);
    EXPECT_TRUE(PageAnnotationSource(dict_annots).GetAnnotations(dict_annots).empty());
    EXPECT_TRUE(PageAnnotationSource(no_annots).GetAnnotations(no_annots).empty());
    // Another page's dictionary, and a null page.
    EXPECT_TRUE(PageAnnotationSource(dict_annots).GetAnnotations(array_annots).empty());
    EXPECT_TRUE(PageAnnotationSource(array_annots).GetAnnotations(nullptr).empty());
    EXPECT_TRUE(PageAnnotationSource(nullptr).GetAnnotations(nullptr).empty());
    // An annotation handed in as the page is no dictionary of the source's.
    SDF::Obj* annot = ObjOf(doc, 10);
    EXPECT_TRUE(PageAnnotationSource(annot).GetAnnotations(annot).empty());
    EXPECT_EQ(PageAnnotationSource(array_annots).GetAnnotations(array_annots).size(), 1u);
}

}  // namespace
}  // namespace kzr::PDF
