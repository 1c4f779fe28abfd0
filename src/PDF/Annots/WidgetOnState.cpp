/*
 * Works out which on-state name a check box or radio widget goes by, and renames it.
 * GetCheckOnStateName and RenameOnState both start from GetOnStateName, whose "Yes" may be a mere
 * default, so each checks /AP /N before relying on it. GetImportedOnState reads only the import's
 * own entries and can remove them, after which a second call answers "Yes".
 */
#include "PDF/Annots/WidgetOnState.h"

#include <vector>

#include "Common/UString.h"
#include "PDF/Field.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"

namespace kzr::PDF {

using SDF::Name;
using SDF::Obj;

namespace {

// A string's text in UTF-8, a name's bytes; empty for anything else.
std::string OnStateTextOrName(Obj* value) {
    // Freed indirect objects are turned away before Resolve is called on them.
    if (!value || (value->IsIndirect() && value->IsFree())) return std::string();
    value = value->Resolve(true);
    if (!value) return std::string();
    if (value->IsName()) return value->GetName();
    if (value->IsString()) return value->GetAsPDFText();
    return std::string();
}

// An /AP /N entry under name that is a stream.
bool HasNormalStateStream(Obj* widget, const std::string& name) {
    Obj* ap = widget->FindObj(Name("AP"));
    Obj* normal = IsFieldDict(ap) ? ap->FindObj(Name("N")) : nullptr;
    Obj* entry = IsFieldDict(normal) ? normal->FindObj(Name(name)) : nullptr;
    return entry && !(entry->IsIndirect() && entry->IsFree()) && entry->IsStream();
}

// A name other than "Off" (in any letter case); empty otherwise.
std::string OnStateNameOf(Obj* value) {
    if (!value || (value->IsIndirect() && value->IsFree()) || !value->IsName()) return std::string();
    const char* name = value->GetName();
    return IsOffStateName(name) ? std::string() : std::string(name);
}

}  // namespace

std::string GetCheckOnStateName(Obj* widget) {
    const std::string named = GetOnStateName(widget);
    // Any answer but "Yes" was found in the file. "Yes" is final only with a stream behind it;
    // otherwise the search goes on through /AS, /Opt and the field's value.
    if (!IsFieldDict(widget) || named != "Yes" || HasNormalStateStream(widget, named)) return named;
    std::string state = OnStateNameOf(widget->FindObj(Name("AS")));
    if (!state.empty()) return state;
    const Field field(widget);
    const std::vector<Obj*> widgets = field.GetWidgets();
    Obj* opt = field.FindInheritedAttribute("Opt");
    if (opt && !(opt->IsIndirect() && opt->IsFree()) && opt->IsArray()) {
        // Widgets of a field with /Opt are named by their place.
        for (std::size_t i = 0; i < widgets.size(); ++i) {
            // Two handles may refer to one indirect object, so object numbers are compared as well
            // as addresses. The third widget of the field gives "2".
            if (widgets[i] == widget || (widgets[i]->IsIndirect() && widget->IsIndirect() &&
                                         widgets[i]->GetObjNum() == widget->GetObjNum())) {
                return std::to_string(i);
            }
        }
    }
    // With several widgets the value may name the state of another one, so it is used only for a
    // lone widget.
    if (widgets.size() <= 1) state = OnStateNameOf(field.GetValue());
    return state.empty() ? named : state;
}

std::string GetImportedOnState(Obj* widget, bool remove) {
    if (!IsFieldDict(widget)) return "Yes";
    std::string state;
    // Tells an empty state that was stored, answered as "", from nothing stored, answered as
    // "Yes".
    bool found = false;
    if (Obj* on = widget->FindObj(Name("OnState"))) {
        state = OnStateTextOrName(on);
        found = true;
        if (remove) widget->Erase(Name("OnState"));
    }
    Obj* aprefs = widget->FindObj(Name("Aprefs"));
    // An empty /OnState still lets /Aprefs supply the name.
    if (aprefs && state.empty()) {
        Obj* list = aprefs->Resolve(true);
        for (UInt32 i = 0, n = list && list->IsArray() ? list->Size() : 0; i < n; ++i) {
            Obj* entry = list->GetAt(i);
            if (!IsFieldDict(entry) || entry->FindObj(Name("AnnotState"))) continue;
            Obj* appearance_state = entry->FindObj(Name("AppearanceState"));
            if (!appearance_state) continue;
            const std::string text = OnStateTextOrName(appearance_state);
            if (IsOffStateName(text.c_str())) continue;
            state = text;
            found = true;
            break;
        }
    }
    // Erased only after the loop, which reads its entries, and also when /OnState had already
    // given the state.
    if (aprefs && remove) widget->Erase(Name("Aprefs"));
    return found ? state : "Yes";
}

void RenameOnState(Obj* widget, const char* name) {
    if (!IsFieldDict(widget) || !name) return;
    // Held as a string of its own, so it outlives the key that Rename replaces.
    const std::string old = GetOnStateName(widget);
    const Field field(widget);
    const UString value = FieldValueToText(field, field.GetValue());
    if (!value.Empty() && value.ConvertToUtf8() == name) SDF::PutName(*widget, "AS", name);
    Obj* ap = widget->FindObj(Name("AP"));
    Obj* normal = IsFieldDict(ap) ? ap->FindObj(Name("N")) : nullptr;
    // The old name may be the default "Yes" without an entry in /N, in which case there is nothing
    // to rename.
    if (IsFieldDict(normal) && normal->FindObj(Name(old)) && old != name) normal->Rename(old, name);
}

}  // namespace kzr::PDF
