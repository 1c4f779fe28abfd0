// Adding annotations to a page's "Annots".
#include <cmath>

#include "PDF/Annot.h"
#include "PDF/Page.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {

void Page::InsertAnnotAtFront(SDF::Obj* page, const Annot& annot) { InsertAnnot(page, 0, annot, true); }

void Page::AnnotPushBack(SDF::Obj* page, const Annot& annot) {
    // The count is the index one past the last entry, so with three annotations the new one goes
    // in at index 3.
    InsertAnnot(page, static_cast<UInt32>(GetNumAnnots(page)), annot, true);
}

void Page::InsertAnnot(SDF::Obj* page, UInt32 index, const Annot& annot, bool adjust_rotation) {
    if (!annot.IsValid() || !IsValid(page)) return;
    SDF::Obj* annots = GetAnnotsArray(page);
    if (!annots || !annots->IsArray()) {
        annots = SDF::SDFDoc::CreateIndirectArray(*page->GetDoc());
        page->Put(SDF::Name(SDF::BuiltinName::kAnnots), annots);
    }
    SDF::Obj* dict = annot.GetSDFObj();
    if (page->IsIndirect()) dict->Put(SDF::Name("P"), page);
    const int turns = GetRotation(page);
    if (adjust_rotation && turns != 0) {
        // The rotation is set through a second handle because annot is const. On a page turned
        // once, an annotation at 300 degrees gets 300 + 90 = 390, which fmod brings back to 30.
        Annot rotated(annot);
        rotated.SetRotation(std::fmod(rotated.GetRotationInternal() + 90.0 * turns, 360.0));
    }
    annots->Insert(index, dict);
}

}  // namespace kzr::PDF
