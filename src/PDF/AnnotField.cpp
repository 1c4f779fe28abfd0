// The operations of the annotation handle that depend on the form field of
// a widget: its button kinds and the state a check box is drawn in.
#include "PDF/Annot.h"

#include <string>

#include "PDF/Field.h"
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
        // The field's type matters only with a value pending for it: a
        // widget whose field has no type is still drawn in its /AS state.
        SDF::Obj* pending = field.GetPendingValue();
        if (pending && field.GetType() == Field::e_check) {
            {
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

}  // namespace kzr::PDF
