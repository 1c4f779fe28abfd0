#include "PDF/AnnotPageList.h"

#include "PDF/Annot.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"

namespace kzr::PDF {

void AnnotPageList::Add(const Annot& annot) {
    SDF::Obj* page = annot.GetPage();
    m_entries.PushBack(AnnotPageEntry{annot.GetSDFObj(), page ? PDFDoc::GetPageNumber(Page(page)) : 0});
}

}  // namespace kzr::PDF
