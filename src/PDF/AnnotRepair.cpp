#include "PDF/AnnotRepair.h"

#include <cstring>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/LinkDestinations.h"
#include "PDF/Page.h"
#include "PDF/PDFDoc.h"
#include "PDF/Struct/SElement.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/StructTree.h"

namespace kzr::PDF {

using SDF::IsUsableDict;
using SDF::IsUsableObj;
using SDF::Name;
using SDF::Obj;

namespace {

iWidgetMerger* g_widget_merger = nullptr;

const char* SubtypeOf(Obj* annot) {
    Obj* subtype = annot->FindObj(Name("Subtype"));
    return IsUsableObj(subtype) && subtype->IsName() ? subtype->GetName() : "";
}

bool IsGoToDict(Obj* action) {
    if (!IsUsableDict(action)) return false;
    Obj* type = action->FindObj(Name("S"));
    return IsUsableObj(type) && type->IsName() && std::strcmp(type->GetName(), "GoTo") == 0;
}

}  // namespace

void RetargetAnnotDestination(Obj* source, Obj* annot, SDF::SDFDoc& doc, const PageMap& page_map, UInt32 flags) {
    if (!IsUsableDict(source) || !IsUsableDict(annot)) return;
    if (std::strcmp(SubtypeOf(source), SubtypeOf(annot)) != 0) return;
    const bool from_action = source->FindObj(Name("A")) != nullptr;
    Obj* resolved = nullptr;
    Obj* stored = nullptr;
    Obj* page = MappedGoToPage(source->FindObj(Name(from_action ? "A" : "Dest")), page_map, resolved, stored);
    if (!page) return;
    Obj* rebuilt = CopyExplicitDestination(resolved, stored, page, doc, (flags & kKeepDestinationNames) != 0);
    annot->Put(Name("Dest"), rebuilt);
    if (!from_action) return;
    // A copied go-to wins over /Dest on a link and is all a widget or screen
    // follows: it leads to the same place (its /Next chain kept). Where the
    // copy lost its action, a widget or screen gets a new go-to.
    Obj* action = annot->FindObj(Name("A"));
    if (IsGoToDict(action)) {
        action->Put(Name("D"), rebuilt);
    } else if (!action && std::strcmp(SubtypeOf(annot), "Link") != 0) {
        Obj* go_to = SDF::PutDict(*annot, "A");
        SDF::PutName(*go_to, "S", "GoTo");
        go_to->Put(Name("D"), rebuilt);
    }
}

void RetargetAnnotActions(Obj* source, Obj* annot, SDF::SDFDoc& doc, const PageMap& page_map, UInt32 flags) {
    FixAdditionalActionDestinations(source, annot, doc, page_map, flags);
}

void TryIfNotSkipAndSetSkipOnCatch(bool& skip, const std::function<void()>& step) {
    if (skip) return;
    std::string text;
    try {
        step();
    } catch (const Common::Exception& e) {
        text = std::string("An error occurred during processing of logical structure:\n") + e.GetMessage();
        skip = true;
    } catch (...) {
        text = "An unknown error occurred during processing of logical structure\n";
        skip = true;
    }
    if (!skip) return;
    Common::Warn(KZR_SITE("false", "TryIfNotSkipAndSetSkipOnCatch"), "%s", text.c_str());
    Common::Warn(KZR_SITE("false", "TryIfNotSkipAndSetSkipOnCatch"), "Structure copying will be disabled going forward");
}

iWidgetMerger* SetWidgetMerger(iWidgetMerger* merger) noexcept {
    iWidgetMerger* old = g_widget_merger;
    g_widget_merger = merger;
    return old;
}

void RelinkStructureObjRef(Obj* old_annot, const AnnotStructMap& structure_map, Obj* new_annot) {
    auto found = structure_map.find(SDF::StructIdentity(old_annot));
    if (found == structure_map.end() || !found->second) return;
    SElement element(found->second);
    const UInt32 count = SElement::GetNumKids(found->second);
    for (UInt32 k = 0; k < count; ++k) {
        if (!element.IsContentItem(k)) continue;
        ContentItem item = element.GetAsContentItem(k);
        if (item.GetType() != ContentItem::e_OBJR) continue;
        if (SDF::StructIdentity(item.GetRefObj()) == SDF::StructIdentity(old_annot)) {
            item.GetSDFObj()->Put(Name("Obj"), new_annot);
        }
    }
}

void IMPL_KZR_PDFDocFixAnnots(PDFDoc& doc, Obj* page, Obj* source_page, const PageMap* page_map, UInt32 flags,
                              const AnnotStructMap& structure_map, bool skip_structure,
                              OnStateCounts& on_state_counts) {
    const int count = Page::GetNumAnnots(page);
    if (count <= 0) return;
    Obj* annots = Page::GetAnnotsArray(page);
    for (int i = 0; i < count; ++i) {
        Obj* annot = Page::GetAnnot(page, unsigned(i));
        if (!IsUsableDict(annot)) continue;
        Obj* source = source_page ? Page::GetAnnot(source_page, unsigned(i)) : nullptr;
        const char* subtype = SubtypeOf(annot);
        if (std::strcmp(subtype, "Link") == 0 || std::strcmp(subtype, "Screen") == 0) {
            if (page_map) {
                RetargetAnnotDestination(source, annot, *doc.GetSDFDoc(), *page_map, flags);
                RetargetAnnotActions(source, annot, *doc.GetSDFDoc(), *page_map, flags);
            }
            continue;
        }
        if (std::strcmp(subtype, "Widget") != 0 || !IsUsableDict(source) || !g_widget_merger) continue;
        try {
            Obj* field = g_widget_merger->MergeWidget({doc.GetSDFDoc(), page, annot, source, &on_state_counts});
            if (!field) continue;
            annots->Replace(UInt32(i), field);
            TryIfNotSkipAndSetSkipOnCatch(skip_structure,
                                          [&] { RelinkStructureObjRef(annot, structure_map, field); });
            if (page_map) {
                RetargetAnnotDestination(source, field, *doc.GetSDFDoc(), *page_map, flags);
                RetargetAnnotActions(source, field, *doc.GetSDFDoc(), *page_map, flags);
            }
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            Common::Warn(KZR_SITE("false", "IMPL_KZR_PDFDocFixAnnots"),
                         "ImportPage(): The following field could not be created: %s", e.GetMessage());
        }
    }
}

}  // namespace kzr::PDF
