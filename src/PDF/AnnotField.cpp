// The operations of the annotation handle that depend on the form field of
// a widget: its button kinds and the state a check box is drawn in.
#include <string>

#include "PDF/Annot.h"
#include "PDF/Field.h"
#include "SDF/Array.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

namespace {

// The key of the widget's normal state dictionary named name, so that the
// text handed out lives as long as the document; null when there is none.
const char* NormalStateKey(SDF::Obj* widget, const std::string& name) {
    SDF::Obj* ap = widget->FindObj(SDF::Name("AP"));
    SDF::Obj* normal = ap && (ap->IsDict() || ap->IsStream()) ? ap->FindObj(SDF::Name("N")) : nullptr;
    if (!normal || !normal->IsDict()) return nullptr;
    auto it = normal->Find(SDF::Name(name));
    return it == normal->DictEnd() ? nullptr : it->first->GetName();
}

}  // namespace

bool Annot::IsButtonWidget() const {
    CheckValid("IsButtonWidget");
    if (GetType() != e_Widget) return false;
    const Field::Type type = Field(mp_annot).GetType();
    return type == Field::e_button || type == Field::e_check || type == Field::e_radio;
}

const char* Annot::GetCurrentAppearanceStateName() const {
    if (GetType() == e_Widget) {
        const Field field(mp_annot);
        if (field.GetType() == Field::e_check) {
            if (SDF::Obj* pending = field.GetPendingValue()) {
                const std::string on = GetOnStateName(mp_annot);
                const std::string value = pending->IsName() ? std::string(pending->GetName()) : pending->GetAsPDFText();
                if (value != on) return "Off";
                // The on-state is a key of the state dictionary except for
                // the default name of a widget without one.
                const char* key = NormalStateKey(mp_annot, on);
                return key ? key : "Yes";
            }
        }
    }
    SDF::Obj* as = mp_annot->FindObj(SDF::Name("AS"));
    if (!as) return nullptr;
    return as->GetName();
}

void Annot::GetAppearanceStateList(std::vector<std::string>& states, int kind) const {
    CheckValid("GetAppearanceStateList");
    SDF::Obj* ap = mp_annot->FindObj(SDF::Name("AP"));
    if (!ap) return;
    static const char* const kKeys[] = {"N", "R", "D"};
    SDF::Obj* entry = ap->FindObj(SDF::Name(kind == e_normal || kind == e_rollover ? kKeys[kind] : kKeys[2]));
    if (!entry || !entry->IsDict()) return;
    for (auto it = entry->DictBegin(); it != entry->DictEnd(); ++it) {
        const char* key = it->first->GetName();
        SDF::Obj* value = it->second;
        if ((value && value->IsStream()) || IsOffStateName(key)) states.emplace_back(key);
    }
}

}  // namespace kzr::PDF
