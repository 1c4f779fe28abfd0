#include "PDF/AnnotRepair.h"

#include <cstring>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Page.h"
#include "PDF/PDFDoc.h"
#include "PDF/Struct/SElement.h"
#include "SDF/Array.h"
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

// An explicit destination of the source that leads to a mapped page,
// rebuilt in holder under key for the new page.
void RetargetDestArray(Obj* source_dest, Obj& holder, const char* key, const PageMap& page_map) {
    if (!IsUsableObj(source_dest) || !source_dest->IsArray() || source_dest->Size() == 0) return;
    auto mapped = page_map.find(SDF::StructIdentity(source_dest->GetAt(0)));
    if (mapped == page_map.end() || !mapped->second) return;
    Obj* dest = SDF::PutArray(holder, key);
    dest->PushBack(mapped->second);
    for (UInt32 i = 1, n = source_dest->Size(); i < n; ++i) {
        Obj* value = source_dest->GetAt(i);
        // References of the source document cannot enter this one.
        if (value && !value->IsIndirect()) dest->PushBack(value->Clone());
    }
}

void RetargetDestinations(Obj* source, Obj* annot, const PageMap& page_map) {
    if (!IsUsableDict(source) || !IsUsableDict(annot)) return;
    RetargetDestArray(source->FindObj(Name("Dest")), *annot, "Dest", page_map);
    Obj* source_action = source->FindObj(Name("A"));
    Obj* action = annot->FindObj(Name("A"));
    if (!IsUsableDict(source_action) || !IsUsableDict(action)) return;
    Obj* type = source_action->FindObj(Name("S"));
    if (!IsUsableObj(type) || !type->IsName() || std::strcmp(type->GetName(), "GoTo") != 0) return;
    RetargetDestArray(source_action->FindObj(Name("D")), *action, "D", page_map);
}

}  // namespace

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
    (void)flags;
    const int count = Page::GetNumAnnots(page);
    if (count <= 0) return;
    Obj* annots = Page::GetAnnotsArray(page);
    for (int i = 0; i < count; ++i) {
        Obj* annot = Page::GetAnnot(page, unsigned(i));
        if (!IsUsableDict(annot)) continue;
        Obj* source = source_page ? Page::GetAnnot(source_page, unsigned(i)) : nullptr;
        const char* subtype = SubtypeOf(annot);
        if (std::strcmp(subtype, "Link") == 0 || std::strcmp(subtype, "Screen") == 0) {
            if (page_map) RetargetDestinations(source, annot, *page_map);
            continue;
        }
        if (std::strcmp(subtype, "Widget") != 0 || !IsUsableDict(source) || !g_widget_merger) continue;
        try {
            Obj* field = g_widget_merger->MergeWidget({doc.GetSDFDoc(), page, annot, source, &on_state_counts});
            if (!field) continue;
            annots->Replace(UInt32(i), field);
            TryIfNotSkipAndSetSkipOnCatch(skip_structure,
                                          [&] { RelinkStructureObjRef(annot, structure_map, field); });
            if (page_map) RetargetDestinations(source, field, *page_map);
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            Common::Warn(KZR_SITE("false", "IMPL_KZR_PDFDocFixAnnots"),
                         "ImportPage(): The following field could not be created: %s", e.GetMessage());
        }
    }
}

}  // namespace kzr::PDF
