#include "FDF/XFDFMergeAnnot.h"

#include <cstring>
#include <memory>

#include "FDF/FDFDoc.h"
#include "FDF/XFDFParser.h"
#include "PDF/Annot.h"
#include "PDF/Annots/AnnotationContext.h"
#include "PDF/Annots/AppearanceReferences.h"
#include "PDF/Annots/FieldTree.h"
#include "PDF/Field.h"
#include "PDF/Page.h"
#include "PDF/Struct/SElement.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"

namespace kzr::FDF {

using PDF::Annot;
using SDF::Name;
using SDF::Obj;

namespace {

// Page::InsertAnnot appends at any index past the end.
constexpr UInt32 kMergeAnnotAppend = UInt32(-1);

bool MergeAnnotIsDict(Obj* obj) { return obj && !obj->IsFree() && obj->IsDict(); }

bool MergeAnnotIsWidget(Obj* dict) {
    Obj* subtype = dict->FindObj(Name("Subtype"));
    return subtype && subtype->IsName() && std::strcmp(subtype->GetName(), "Widget") == 0;
}

// Where the annotation's popup stands in annots; -1 when it has none, it
// is not listed there or it is the annotation itself.
Int32 MergeAnnotPopupIndex(Obj* annots, Obj* annot) {
    Obj* popup = annot->FindObj(Name("Popup"));
    if (!MergeAnnotIsDict(popup) || popup->IsEqual(annot)) return -1;
    for (UInt32 i = 0; i < annots->Size(); ++i) {
        if (annots->GetAt(i)->IsEqual(popup)) return Int32(i);
    }
    return -1;
}

// The widget that is being replaced leaves the form, so that its field
// does not keep a widget that is no longer on any page. Parents it leaves
// without kids go too.
void DetachReplacedWidget(SDF::SDFDoc& doc, Obj* existing) {
    // A direct dictionary in "Annots" cannot be a node of the form too.
    if (!MergeAnnotIsDict(existing) || !existing->IsIndirect()) return;
    if (!Annot(existing).IsValid() || Annot(existing).GetType() != Annot::e_Widget) return;
    if (!MergeAnnotIsDict(PDF::GetAcroFormDict(doc))) return;
    PDF::Field(existing).RemoveAcroformReferences();
}

// Replies on the page to the annotation being replaced would otherwise
// answer an annotation no longer on it.
void RepointReplies(Obj* annots, Obj* existing, Obj* copy) {
    if (!MergeAnnotIsDict(existing) || !existing->IsIndirect()) return;
    for (UInt32 i = 0; i < annots->Size(); ++i) {
        Obj* entry = annots->GetAt(i);
        if (!MergeAnnotIsDict(entry)) continue;
        Obj* irt = entry->FindObj(Name("IRT"));
        if (irt && irt->IsEqual(existing)) entry->Put(Name("IRT"), copy);
    }
}

// The copy's popup goes where the popup of the annotation it replaces was
// listed, else right after that annotation, else at the end of the page's
// annotations. A direct popup cannot be listed in "Annots" as well.
void PlaceMergedPopup(Obj* copy, Obj* existing, Obj* annots, Int32 index, Obj* page) {
    Obj* popup = copy->FindObj(Name("Popup"));
    if (!popup && existing && MergeAnnotIsDict(existing)) {
        // Brought without a popup, the copy keeps the replaced annotation's
        // one: left on the page, it would open for an annotation not there.
        const Int32 old = MergeAnnotPopupIndex(annots, existing);
        Obj* kept = old >= 0 ? annots->GetAt(UInt32(old)) : nullptr;
        if (kept && kept->GetIndirect()) {
            copy->Put(Name("Popup"), kept->GetIndirect());
            // A popup shared with another annotation keeps its parent.
            Obj* parent = kept->FindObj(Name("Parent"));
            if (!parent || parent->IsEqual(existing)) kept->Put(Name("Parent"), copy);
        }
        return;
    }
    if (!MergeAnnotIsDict(popup) || !popup->GetIndirect() || popup->IsEqual(copy)) return;
    SDF::PutName(*popup, "Type", "Annot");
    if (existing) {
        const Int32 old = MergeAnnotIsDict(existing) ? MergeAnnotPopupIndex(annots, existing) : -1;
        if (old >= 0) {
            annots->Replace(UInt32(old), popup->GetIndirect());
            if (page->IsIndirect()) popup->Put(Name("P"), page);
        } else {
            PDF::Page::InsertAnnot(page, UInt32(index) + 1, Annot(popup), false);
        }
    } else {
        PDF::Page::InsertAnnot(page, kMergeAnnotAppend, Annot(popup), false);
    }
    popup->Erase(Name("Page"));
    popup->Put(Name("Parent"), copy);
}

}  // namespace

Obj* MergeImportedAnnot(SDF::SDFDoc& doc, Obj* arriving, Obj* annots, Int32 index, Obj* page, Int32 page_number,
                        const XFDFParser& reader, XFDFMergeReport* report, bool refresh,
                        PDF::RefreshOptions& refresh_options) {
    if (!MergeAnnotIsDict(arriving)) return nullptr;
    const bool widget = MergeAnnotIsWidget(arriving);
    std::unique_ptr<PDF::AnnotationContextBase> context;
    if (widget) {
        context = std::make_unique<PDF::WidgetContext>();
    } else {
        context = std::make_unique<PDF::AnnotationContext>();
    }

    Obj* existing = nullptr;
    if (annots && !annots->IsFree() && annots->IsArray() && index >= 0 && UInt32(index) < annots->Size()) {
        existing = annots->GetAt(UInt32(index));
    } else {
        index = -1;
    }

    const bool in_section = reader.m_in_add || reader.m_in_modify || reader.m_in_delete;
    if (!in_section && existing && context->GetNumAnnotationDifferences(existing, arriving) == 0) return nullptr;
    // Without a page (a document without pages) there is nowhere to put it.
    if (!page || !PDF::Page::IsValid(page)) return nullptr;

    // The structure element the annotation names gets its parent-tree entry
    // in doc; the StructParent that points there goes along with the copy.
    PDF::ApplyStructNodeID(arriving, doc);
    Obj* copy = doc.ImportObj(arriving, true);
    context->FindOrAddFontInDR(copy, doc);
    PDF::ApplyAppearanceReferences(doc, copy, arriving);
    PDF::FieldValueMap no_values;
    PDF::UpdateFieldsAndRefreshWidgetAPEntry(doc, copy, no_values, true);
    if (widget && existing) DetachReplacedWidget(doc, existing);

    if (copy->FindObj(Name("imagedata"))) {
        IMPL_KZR_FDFDocPutAP(doc, copy, nullptr);
        Obj* ap = copy->FindObj(Name("AP"));
        if (MergeAnnotIsDict(ap)) ap->Erase(Name("__kzrFromImage"));
    }

    PlaceMergedPopup(copy, existing, annots, index, page);

    if (existing) {
        if (report && MergeAnnotIsDict(existing)) report->AddRemovedAnnot(Annot(existing).GetRect(), page_number);
        annots->Replace(UInt32(index), copy);
        RepointReplies(annots, existing, copy);
        if (page->IsIndirect()) copy->Put(Name("P"), page);
    } else {
        PDF::Page::InsertAnnot(page, kMergeAnnotAppend, Annot(copy), false);
    }
    copy->Erase(Name("Page"));

    if (refresh && !copy->FindObj(Name("AP"))) Annot(copy).RefreshAppearance(refresh_options);
    if (report) report->AddChangedAnnot(copy, page->GetObjNum());
    return copy;
}

}  // namespace kzr::FDF
