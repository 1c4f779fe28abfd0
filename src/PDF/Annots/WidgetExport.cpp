#include "PDF/Annots/WidgetExport.h"

#include <string>
#include <vector>

#include "Common/KeyValueSerializerBase.h"
#include "Common/UString.h"
#include "PDF/Annot.h"
#include "PDF/Field.h"

namespace kzr::PDF {

void WriteWidgetEntry(KeyValueSerializerBase& out, const Annots::Widget& widget) {
    const Field field = widget.GetField();
    const Field::Type type = field.GetType();
    if (type != Field::e_check && type != Field::e_radio) return;

    // Read before writing: a failure reading the file leaves the
    // serializer as it was, not with an entry open.
    const std::string name = GetFullFieldName(field.GetSDFObj()).ConvertToUtf8();
    std::vector<std::string> states;
    for (int kind : {Annot::e_normal, Annot::e_rollover, Annot::e_down}) {
        widget.GetAppearanceStateList(states, kind);
    }

    // Each writer answers the serializer the next call goes to.
    KeyValueSerializerBase* s = &out.StartObject("");
    s = &s->PutString("fieldName", name);
    s = &s->StartObject("appearances");
    // An object member needs a key: a state named by the empty name has none.
    for (const std::string& state : states) {
        if (!state.empty()) s = &s->StartObject(state).EndObject();
    }
    s->EndObject().EndObject();
}

}  // namespace kzr::PDF
