#pragma once
// Where the rasterizer's annotation pass gets the annotations of a page:
// kzr::PDF::PageAnnotationSource serves the /Annots of the one page it was
// made for, in array order and as stored (nothing is filtered here: the
// pass applies its own tests).
#include <vector>

#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

using AnnotationList = std::vector<SDF::Obj*>;

class iAnnotationSource {
public:
    virtual ~iAnnotationSource() = default;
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

private:
    SDF::Obj* mp_page;
};

}  // namespace kzr::PDF
