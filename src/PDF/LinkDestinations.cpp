#include "PDF/LinkDestinations.h"

#include <cstring>
#include <memory>
#include <string>

#include "PDF/Action.h"
#include "PDF/Destination.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "SDF/StructTree.h"

namespace kzr::PDF {

using SDF::IsUsableDict;
using SDF::IsUsableObj;
using SDF::Name;
using SDF::Obj;

namespace {

// A go-to action, or a destination standing for one. A dictionary whose
// /S is no name is no action of any type rather than a failure.
bool IsGoTo(Obj* action) {
    if (!IsUsableObj(action)) return false;
    if (action->IsDict()) {
        Obj* type = action->FindObj(Name("S"));
        if (!IsUsableObj(type) || !type->IsName()) return false;
    }
    return IMPL_KZR_ActionGetType(action) == Action::e_GoTo;
}

std::string SubtypeOf(Obj* annot) {
    Obj* subtype = annot->FindObj(Name("Subtype"));
    return IsUsableObj(subtype) && subtype->IsName() ? subtype->GetName() : std::string();
}

}  // namespace

Obj* MappedGoToPage(Obj* action, const PageMap& page_map, Obj*& resolved, Obj*& stored) {
    if (!IsGoTo(action)) return nullptr;
    resolved = GetResolvedActionDest(action);
    if (!IMPL_KZR_DestinationIsValid(resolved)) return nullptr;
    Obj* explicit_dest = IMPL_KZR_DestinationGetExplicitDestObj(resolved);
    auto mapped = page_map.find(SDF::StructIdentity(explicit_dest->GetAt(0)));
    if (mapped == page_map.end() || !mapped->second) return nullptr;
    stored = GetStoredActionDest(action);
    return mapped->second;
}

Obj* CopyExplicitDestination(Obj* source_dest, Obj* raw_dest, Obj* page, SDF::SDFDoc& target, bool keep_names) {
    Obj* array = SDF::SDFDoc::CreateIndirectArray(target);
    Obj* key = nullptr;
    if (IsUsableObj(raw_dest) && raw_dest->IsName() && keep_names) {
        key = SDF::SDFDoc::CreateIndirectName(target, raw_dest->GetName());
    } else if (IsUsableObj(raw_dest) && raw_dest->IsString()) {
        key = SDF::SDFDoc::CreateIndirectString(target, raw_dest->GetBuffer(), raw_dest->Size());
    }
    if (key) AddNamedDestination(target, target.GetRoot(), key, array);

    array->PushBack(page);
    Obj* source = IMPL_KZR_DestinationGetExplicitDestObj(source_dest);
    for (UInt32 i = 1, n = source->Size(); i < n; ++i) {
        Obj* value = source->GetAt(i);
        if (!IsUsableObj(value)) continue;
        // New objects: references of the source cannot enter the target.
        if (value->IsNumber()) {
            array->PushBack(new SDF::Number(value->GetNumber()));
        } else if (value->IsName()) {
            array->PushBack(new Name(value->GetName()));
        } else if (value->IsNull()) {
            array->PushBack(new SDF::Null());
        }
    }
    return key ? key : array;
}

void FixLinkDestination(Obj* source_annot, Obj* target_annot, SDF::SDFDoc& target, const PageMap& page_map,
                        UInt32 flags) {
    if (!IsUsableDict(source_annot) || !IsUsableDict(target_annot)) return;
    if (SubtypeOf(source_annot) != SubtypeOf(target_annot)) return;
    const bool from_action = source_annot->FindObj(Name("A")) != nullptr;
    Obj* action = source_annot->FindObj(Name(from_action ? "A" : "Dest"));
    Obj* resolved = nullptr;
    Obj* stored = nullptr;
    Obj* page = MappedGoToPage(action, page_map, resolved, stored);
    if (!page) return;
    target_annot->Put(Name("Dest"),
                      CopyExplicitDestination(resolved, stored, page, target, (flags & kKeepDestinationNames) != 0));
    target_annot->Erase(Name("A"));
}

void FixAdditionalActionDestinations(Obj* source_annot, Obj* target_annot, SDF::SDFDoc& target,
                                     const PageMap& page_map, UInt32 flags) {
    if (!IsUsableDict(source_annot) || !IsUsableDict(target_annot)) return;
    Obj* source_aa = source_annot->FindObj(Name("AA"));
    Obj* target_aa = target_annot->FindObj(Name("AA"));
    if (!IsUsableDict(source_aa) || !IsUsableDict(target_aa)) return;
    for (SDF::DictIterator it = source_aa->DictBegin(); it != source_aa->DictEnd(); ++it) {
        // A script or a broken entry says nothing about the entries after
        // it: each go-to is repointed on its own.
        Obj* resolved = nullptr;
        Obj* stored = nullptr;
        Obj* page = MappedGoToPage(it->second, page_map, resolved, stored);
        if (!page) continue;
        Obj* go_to = new SDF::Dict();
        target_aa->Put(Name(it->first->GetName()), go_to);
        SDF::PutName(*go_to, "S", "GoTo");
        go_to->Put(Name("D"),
                   CopyExplicitDestination(resolved, stored, page, target, (flags & kKeepDestinationNames) != 0));
    }
}

}  // namespace kzr::PDF
