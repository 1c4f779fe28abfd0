/*
 * Resolves a popup's /Parent entry to an annotation handle, once its own handle is checked.
 */
#include "PDF/Annots/Popup.h"

#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF::Annots {

Annot Popup::GetParent() const {
    CheckValid("PDF/Annots/Popup", "GetParent");
    return Annot(GetSDFObj()->FindObj(SDF::Name("Parent")));
}

}  // namespace kzr::PDF::Annots
