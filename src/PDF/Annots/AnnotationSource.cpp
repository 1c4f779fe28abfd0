/*
 * Copies the object pointers of a page's /Annots array into a list, which stays empty when the
 * page or the array does not qualify. The lookup by number ends in the lookup by object.
 */
#include "PDF/Annots/AnnotationSource.h"

#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

AnnotationList PageAnnotationSource::GetAnnotations(SDF::Obj* page) const {
    AnnotationList list;
    if (!page || page != mp_page || !page->IsDict()) return list;
    SDF::Obj* annots = page->FindObj(SDF::Name("Annots"));
    if (!annots || !annots->IsArray()) return list;
    const UInt32 count = annots->Size();
    // One heap block for all items, not a doubling per item.
    list.Reserve(count);
    for (UInt32 i = 0; i < count; ++i) list.PushBack(annots->GetAt(i));
    return list;
}

AnnotationList PageAnnotationSource::GetAnnotationsOfPage(int page_number) const {
    // 0 stands for no number and is ruled out before the comparison; otherwise asking for page 0
    // would match a page outside the tree.
    const int own = mp_page ? PDFDoc::GetPageNumber(Page(mp_page)) : 0;
    return GetAnnotations(own != 0 && own == page_number ? mp_page : nullptr);
}

}  // namespace kzr::PDF
