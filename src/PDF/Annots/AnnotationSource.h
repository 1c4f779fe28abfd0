#pragma once
// Where the rasterizer's annotation pass gets the annotations of a page:
// kzr::PDF::PageAnnotationSource serves the /Annots of the one page it was
// made for, in array order and as stored (nothing is filtered here: the
// pass applies its own tests).
#include "Common/FlexVector.h"
#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

// Room for 16 annotations inside the value; longer lists move to the heap.
using AnnotationList = FlexVector<SDF::Obj*, 16>;

class iAnnotationSource {
public:
    virtual ~iAnnotationSource() = default;
    // The annotations of page number (from 1) of the source's document.
    virtual AnnotationList GetAnnotationsOfPage(int page_number) const = 0;
    // page is the page dictionary; an empty list for a page the source
    // does not serve.
    virtual AnnotationList GetAnnotations(SDF::Obj* page) const = 0;
};

class PageAnnotationSource : public iAnnotationSource {
public:
    // page is borrowed.
    explicit PageAnnotationSource(SDF::Obj* page) noexcept : mp_page(page) {}

    // The items of /Annots when page is the source's own page (the same
    // object), a dictionary whose /Annots is an array; else empty.
    AnnotationList GetAnnotations(SDF::Obj* page) const override;
    // GetAnnotations of the source's page when that page has the number in
    // its document; empty for any other number (and for a page that has
    // none, not being in its document's page tree).
    AnnotationList GetAnnotationsOfPage(int page_number) const override;

private:
    SDF::Obj* mp_page;
};

}  // namespace kzr::PDF
