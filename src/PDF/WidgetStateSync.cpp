/*
 * Checks first whether a widget's present /AS can stand, then derives a replacement from the
 * field's value, with Off as the fallback.
 */
#include "PDF/WidgetStateSync.h"

#include <string>

#include "PDF/Field.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/StructTree.h"

namespace kzr::PDF {

namespace {

bool HasNormalAppearance(SDF::Obj* widget, const char* state) {
    SDF::Obj* ap = widget->FindObj(SDF::Name("AP"));
    if (!SDF::IsUsableDict(ap)) return false;
    SDF::Obj* normal = ap->FindObj(SDF::Name("N"));
    return SDF::IsUsableDict(normal) && normal->FindObj(SDF::Name(state)) != nullptr;
}

}  // namespace

void SyncWidgetAppearanceState(SDF::Obj* widget, SDF::Obj* field, SDF::Obj* caller) {
    if (!SDF::IsUsableDict(widget)) return;
    if (caller && caller->IsIndirect() && caller->GetDoc() != widget->GetDoc()) return;
    SDF::Obj* value = Field(field).GetValue();
    // A null object counts as no value, so the tests below need only the pointer.
    if (value && value->IsNull()) value = nullptr;
    SDF::Obj* as = widget->FindObj(SDF::Name("AS"));
    if (SDF::IsUsableObj(as) && as->IsName()) {
        if (IsOffStateName(as->GetName()) || HasNormalAppearance(widget, as->GetName()) || !value) return;
    } else if (!value || !(value->IsName() || value->IsString())) {
        SDF::PutName(*widget, "AS", "Off");
        return;
    }
    // Off remains for a name that is not this widget's on-state: with the value B, a widget whose
    // on-state is A gets Off and one whose on-state is B gets B. A value that is neither name nor
    // string also leaves Off.
    std::string state = "Off";
    if (value->IsString()) {
        state.assign(reinterpret_cast<const char*>(value->GetBuffer()), value->Size());
    } else if (value->IsName() && GetOnStateName(widget) == value->GetName()) {
        state = value->GetName();
    }
    SDF::PutName(*widget, "AS", state.c_str());
}

}  // namespace kzr::PDF
