/*
 * Turns a source widget into an entry of the form field that bears its full name. MergeWidget
 * computes the name and gives failures their wording, while Merge looks the name up, creates or
 * joins the field, copies the widget's entries and then pulls down the inherited values. The
 * lookup for a field of another type has to come before the creation, which may itself add the
 * name. On-state numbers run on through the counts map that the request brings along.
 */
#include "PDF/Annots/WidgetMerge.h"

#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "Common/Exception.h"
#include "PDF/PDFAcroFormsImpl.h"
#include "SDF/Array.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/ParentWalk.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {

using SDF::Name;
using SDF::Obj;

namespace {

// Stores value under key; a direct value the dictionary refuses is freed.
void PutOwned(Obj& dict, const char* key, Obj* value) {
    // The holder owns only a direct value that no document owns, so a Put that throws frees it;
    // after a successful Put the dictionary has it and the holder lets go.
    std::unique_ptr<Obj> holder(value->IsIndirect() || value->IsDocOwned() ? nullptr : value);
    dict.Put(Name(key), value);
    holder.release();
}

// Compares implementations, since two SDFDoc handles may stand for one document. An object without
// a document belongs to none.
bool SameDoc(const Obj* value, SDF::SDFDoc& doc) {
    const SDF::SDFDoc* owner = value->GetDoc();
    return owner && owner->GetImpl() == doc.GetImpl();
}

// value as something doc may hold: its own objects by reference (or as a
// direct copy), another document's through an import.
Obj* CopyForDoc(Obj* value, SDF::SDFDoc& doc) {
    if (value->IsIndirect()) return SameDoc(value, doc) ? value : doc.ImportObj(value, true);
    // A container of another document may refer to objects there, so it has to be imported;
    // scalars and containers without a document can simply be cloned.
    if (!value->IsContainer() || !value->GetDoc() || SameDoc(value, doc)) return value->Clone();
    return doc.ImportObj(value, true);
}

Obj* KidsOf(Obj* node) {
    Obj* kids = node->FindObj(Name("Kids"));
    return kids && kids->IsArray() ? kids : nullptr;
}

Field::Type TypeOrNull(Obj* field) {
    Field view(field);
    return view.IsValid() ? view.GetType() : Field::e_null;
}

// Tested before adding, because signed overflow is undefined.
Int32 Increment(Int32 count) {
    if (count == std::numeric_limits<Int32>::max()) {
        Common::ReportText(KZR_SITE("count < INT32_MAX", "MergeWidget"), "Too many widgets share an on-state name");
    }
    return count + 1;
}

// The text belongs to a key of the widget's /N dictionary and lasts only as long as that key.
const char* OnStateOfWidget(Obj* widget) {
    return IsFieldDict(widget) ? WidgetMergerImpl::GetOnStateName(widget->FindObj(Name("AP"))) : nullptr;
}

// A direct copy of the appearance dictionary whose /N (and /D) are direct
// copies too, so that renaming a state there leaves shared objects alone.
Obj* CopyAppearanceForRename(Obj* ap) {
    std::unique_ptr<Obj> copy(ap->Resolve(true)->Clone());
    for (const char* kind : {"N", "D"}) {
        Obj* sub = copy->FindObj(Name(kind));
        if (sub && sub->IsIndirect() && IsFieldDict(sub)) PutOwned(*copy, kind, sub->Resolve(true)->Clone());
    }
    return copy.release();
}

// The on-state of a check box or radio widget joining a radio field of
// another type gets a number of its own when others already use it, so
// that the field's widgets can be told apart; answers the new name or "".
std::string RenumberOnState(const char* on_state, Obj* conflict, Obj* ap_names, OnStateCounts& counts) {
    // The first call for a name counts the kids that use it already, and this widget is added on
    // top. With two kids showing "Yes" the count goes 2, then 3, and the candidate is "Yes3"; with
    // none it is 1 and the name stays. The map is keyed by the name alone, so a later call with
    // the same name reaches at least 2 and renames.
    const std::string on = on_state;
    Obj* kids = KidsOf(conflict);
    auto found = counts.find(on);
    if (found == counts.end()) {
        Int32 count = 0;
        for (UInt32 i = 0, n = kids ? kids->Size() : 0; i < n; ++i) {
            const char* kid_state = OnStateOfWidget(kids->GetAt(i));
            if (kid_state && on == kid_state) count = Increment(count);
        }
        found = counts.emplace(on, count).first;
    }
    // A reference into the map, so that numbers used or skipped here are not tried again for the
    // next widget.
    Int32& count = found->second;
    count = Increment(count);
    if (count <= 1) return std::string();
    // A number already taken by a kid's state or by this appearance would
    // make two states one.
    std::set<std::string> taken;
    for (UInt32 i = 0, n = kids ? kids->Size() : 0; i < n; ++i) {
        if (const char* kid_state = OnStateOfWidget(kids->GetAt(i))) taken.insert(kid_state);
    }
    for (auto it = ap_names->DictBegin(), end = ap_names->DictEnd(); it != end; ++it) {
        taken.insert(it->first->GetName());
    }
    std::string renamed = on + std::to_string(count);
    // With "Yes3" taken, "Yes4" is tried. The set is finite and the count only grows, so the loop
    // ends, at the latest with the report of Increment.
    while (taken.count(renamed)) {
        count = Increment(count);
        renamed = on + std::to_string(count);
    }
    return renamed;
}

void CopyInherited(std::initializer_list<const char*> keys, Obj* source, Obj* widget, SDF::SDFDoc& doc) {
    const std::vector<const char*> list(keys);
    CopyInheritedFieldValues(list.data(), int(list.size()), source, widget, doc);
}

Obj* Merge(const WidgetMergeRequest& request, const UString& full_name) {
    SDF::SDFDoc& doc = *request.doc;
    Obj* source = request.source_widget;
    Obj* widget = request.widget;
    // Only /Ff is later read from this node; the other inherited values are looked up from the
    // source widget itself.
    Obj* source_field = Field(source).GetActualField().mp_leaf_node;
    if (!Field(source_field).IsValid()) source_field = source;
    // Reported before the field is created, so a nameless widget leaves the form as it was.
    if (full_name.Empty()) {
        Common::ReportText(KZR_SITE("!full_name.Empty()", "MergeWidget"), "The widget's field has no name");
    }
    const Field::Type type = Field(source).GetType();

    Obj* conflict = nullptr;
    UString rest;
    // A match with part of the name left in rest is no conflict; the whole name must lead to a
    // node of another type.
    Obj* existing = GetAcroFormDict(doc) ? FindFieldName(doc, full_name, rest) : nullptr;
    if (existing && rest.Empty() && TypeOrNull(existing) != type) conflict = existing;
    bool existed = false;
    Obj* field = InteractiveFieldCreate(doc, full_name, type, existed).GetSDFObj();

    std::string on_state;
    std::string renamed;
    for (auto it = widget->DictBegin(), end = widget->DictEnd(); it != end; ++it) {
        const std::string key = it->first->GetName();
        Obj* value = it->second;
        if (key == "P") {
            PutOwned(*field, "P", request.page->IsIndirect() ? request.page : request.page->Clone());
            continue;
        }
        // Name, tree links and type are the business of the field just found or created. /V and
        // /DV follow below, where they go to the node that has /T.
        if (key == "T" || key == "Parent" || key == "Kids" || key == "V" || key == "DV" || key == "FT") continue;
        const Field target(field);
        // An /AP that fails one of these tests, for instance because its /N has no state but
        // "Off", is cloned like any other entry.
        const char* state = nullptr;
        // FieldFlagMask of the kind gives NoToggleToOff (bit 15 of /Ff counted from 1).
        if (key == "AP" && conflict && IsFieldDict(value) && target.GetType() == Field::e_radio &&
            (target.GetFlags() & FieldFlagMask(Field::e_toggle_to_off)) &&
            (state = WidgetMergerImpl::GetOnStateName(value))) {
            std::unique_ptr<Obj> ap(CopyAppearanceForRename(value));
            on_state = state;
            renamed = RenumberOnState(state, conflict, ap->FindObj(Name("N")), *request.on_state_counts);
            if (!renamed.empty()) {
                ap->FindObj(Name("N"))->Rename(on_state, renamed);
                // The pressed look must bear the same state name as the normal one, or it would no
                // longer be found for the state.
                if (Obj* down = ap->FindObj(Name("D")); IsFieldDict(down)) down->Rename(on_state, renamed);
            }
            PutOwned(*field, "AP", ap.release());
            continue;
        }
        PutOwned(*field, key.c_str(), value->Clone());
    }
    // The state the widget shows follows its renamed appearance.
    if (!renamed.empty()) {
        // Done after the loop, as /AS may come before or after /AP in it. An /AS of "Off" differs
        // from on_state and stays.
        Obj* as = field->FindObj(Name("AS"));
        if (as && as->IsName() && on_state == as->GetName()) SDF::PutName(*field, "AS", renamed);
    }

    const bool button = type == Field::e_check || type == Field::e_radio;
    // /Ff would land on the named node and replace the flags of the field being joined, so a
    // button meeting another type leaves it out.
    if (!(conflict && button)) CopyInherited({"Ff"}, source_field, field, doc);
    CopyInherited({"V", "DV", "Opt", "MaxLen"}, source, field, doc);
    // A source without its own /T is one widget of a named parent. The parent's values are written
    // last and so win over any the widget carries itself.
    if (!source->FindObj(Name("T"))) {
        Obj* parent = source->FindObj(Name("Parent"));
        if (IsFieldDict(parent)) CopyInherited({"V", "DV"}, parent, field, doc);
    }
    // These go onto the returned dictionary itself, not up to the node with /T.
    for (const char* key : {"DA", "Q"}) {
        if (Obj* value = Field(source).FindInheritedAttribute(key)) PutOwned(*field, key, CopyForDoc(value, doc));
    }
    return field;
}

}  // namespace

void CopyInheritedFieldValues(const char* const* keys, int count, Obj* source, Obj* widget, SDF::SDFDoc& doc) {
    for (int k = 0; k < count; ++k) {
        Obj* value = Field(source).FindInheritedAttribute(keys[k]);
        if (!value) continue;
        // Find the named node first, so that a broken chain changes nothing.
        std::vector<Obj*> below;
        Obj* target = nullptr;
        SDF::WalkParents(widget, kMaxFieldDepth, [&](Obj* node) {
            if (node->FindObj(Name("T"))) {
                target = node;
                return false;
            }
            below.push_back(node);
            return true;
        });
        // The report throws, so target is set from here on.
        if (!target) {
            Common::Report(KZR_SITE("parent", "CopyInheritedFieldValues"),
                           "No field with /T above the widget to take /%s", keys[k]);
        }
        // Copied before the erasing, since the value may sit in one of the nodes that lose the
        // key.
        Obj* copy = CopyForDoc(value, doc);
        for (Obj* node : below) node->Erase(Name(keys[k]));
        PutOwned(*target, keys[k], copy);
    }
}

const char* WidgetMergerImpl::GetOnStateName(Obj* appearance) {
    if (!IsFieldDict(appearance)) return nullptr;
    Obj* normal = appearance->FindObj(Name("N"));
    if (!IsFieldDict(normal)) return nullptr;
    for (auto it = normal->DictBegin(), end = normal->DictEnd(); it != end; ++it) {
        // Compares exactly: a key "off" counts as an on-state here.
        const char* key = it->first->GetName();
        if (std::strcmp(key, "Off") != 0) return key;
    }
    return nullptr;
}

Obj* WidgetMergerImpl::MergeWidget(const WidgetMergeRequest& request) {
    const UString full_name = GetFullFieldName(request.source_widget);
    try {
        return Merge(request, full_name);
    } catch (const Common::Exception& e) {
        // Resource failures pass on unchanged; other exceptions are reported anew with the field's
        // name in front.
        if (Common::IsResourceFailure(e)) throw;
        // The repair's warning names the field first.
        Common::Report(KZR_SITE("false", "MergeWidget"), "%s\n\n%s", full_name.ConvertToAscii(false).c_str(),
                       e.GetMessage());
    }
}

void InstallWidgetMerger() {
    // A function-local static is built once and lives until the program ends, so the installed
    // pointer stays good.
    static WidgetMergerImpl merger;
    SetWidgetMerger(&merger);
}

}  // namespace kzr::PDF
