// What is still to come: annotations. Each one met is counted and the page
// reports the count once; what it would paint is left out.
#include "PDF/Content/Element.h"
#include "PDF/Content/GState.h"
#include "SDF/Obj.h"
#include "Tesselink/TesselinkImpl.h"
#include "XPS/Brushes.h"
#include "XPS/Color.h"
#include "XPS/Element.h"

namespace kzr::tesselink {

void TesselinkImpl::ProcessAnnotations(const PDF::Page& page, int pass) {
    // Counted once per page, in the pass that takes all annotations.
    if (pass != 28) return;
    const int count = PDF::Page::GetNumAnnots(page.GetSDFObj());
    for (int i = 0; i < count; ++i) NotConvertedYet(e_pending_annotation);
}


}  // namespace kzr::tesselink
