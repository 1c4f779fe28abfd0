/*
 * Writes form fields, the order they are calculated in and their script actions as nested objects
 * and arrays through a key-value serializer. WriteField covers one field: it writes the plain
 * attributes itself, hands the option array to WriteFieldOptions and the triggers to
 * WriteFieldActions, which runs WriteActionChain once per action found. Every serializer call
 * answers the object on which the next call is made, so the writers carry that result along in s
 * and return it. WriteFieldOptions, WriteCalculationOrder and WriteActionChain each start a
 * FieldExportBudget of their own, which bounds the text they take from the file.
 */
#include "PDF/Annots/FieldExport.h"

#include <iterator>
#include <set>
#include <string>

#include "Common/Exception.h"
#include "Common/KeyValueSerializerBase.h"
#include "Common/Types.h"
#include "Common/UString.h"
#include "PDF/Annots/FieldCompare.h"
#include "PDF/JSUtils.h"
#include "PDF/NavSupport.h"
#include "PDF/PDFLimits.h"
#include "PDF/TriggerAction.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {

using SDF::Name;
using SDF::Obj;

namespace {

// The loaded object an entry stands for; null for null and free entries.
Obj* FieldExportValue(Obj* obj) {
    if (!obj || (obj->IsIndirect() && obj->IsFree())) return nullptr;
    return obj->Resolve(true);
}

// Counts the text one list writes; false (after one warning) once the text
// would pass kMaxFieldExportTextBytes.
class FieldExportBudget {
public:
    explicit FieldExportBudget(const char* what) : mp_what(what) {}

    bool Take(std::size_t bytes) {
        // Subtracting from the limit keeps a huge bytes from wrapping a sum. The difference cannot
        // wrap either, since m_used grows only after this test and so never passes the limit. With
        // 10 bytes left, a text of 10 is taken; one of 11 is refused and leaves m_used as it was.
        if (bytes > kMaxFieldExportTextBytes - m_used) {
            KZR_WARN("m_used <= kMaxFieldExportTextBytes", "Form export: %s cut after %llu bytes", mp_what,
                     static_cast<unsigned long long>(m_used));
            return false;
        }
        m_used += bytes;
        return true;
    }

private:
    const char* mp_what;
    UInt64 m_used = 0;
};

struct FieldExportFlagWord {
    Field::Flag kind;
    const char* word;
};

const FieldExportFlagWord kFieldExportFlagWords[] = {
    {Field::e_edit, "Edit"},           {Field::e_push_button, "PushButton"}, {Field::e_radio_button, "Radio"},
    {Field::e_combo, "Combo"},         {Field::e_multiline, "Multiline"},    {Field::e_read_only, "ReadOnly"},
    {Field::e_multiselect, "MultiSelect"},
};

struct FieldExportTrigger {
    int trigger;
    const char* key;
};

// The index in this table ties the two loops of WriteFieldActions together, and its order is the
// order of the arrays in the output.
const FieldExportTrigger kFieldExportTriggers[] = {
    {e_action_trigger_calculate, "C"},
    {e_action_trigger_validate, "V"},
    {e_action_trigger_keystroke, "K"},
    {e_action_trigger_format, "F"},
};

KeyValueSerializerBase& WriteFieldOptions(KeyValueSerializerBase& out, Obj* opt) {
    KeyValueSerializerBase* s = &out.StartArray("options");
    FieldExportBudget budget("options");
    for (UInt32 i = 0, n = opt->Size(); i < n; ++i) {
        Obj* item = FieldExportValue(opt->GetAt(i));
        if (!item) continue;
        Obj* text = nullptr;
        if (item->IsString()) {
            text = item;
        } else if (item->IsArray() && item->Size() == 2) {
            // The export value; the display text is the viewer's business.
            text = item->GetAt(0);
        } else {
            continue;
        }
        const std::string value = GetStringTextUtf8(text);
        // The budget is asked before the object is opened, so a cut leaves no half-written object
        // and the array is still closed below.
        if (!budget.Take(value.size())) break;
        s = &s->StartObject("");
        s = &s->PutString("value", value);
        s = &s->EndObject();
    }
    return s->EndArray();
}

}  // namespace

std::string FieldValueToJsonText(Obj* value) {
    value = FieldExportValue(value);
    if (!value) return std::string();
    if (value->IsString()) return GetStringTextUtf8(value);
    if (value->IsNumber()) return GetNumberText(value->GetNumber());
    if (value->IsName()) return value->GetName();
    if (value->IsBool()) return GetBoolText(value->GetBool());
    return std::string();
}

KeyValueSerializerBase& WriteCalculationOrder(KeyValueSerializerBase& out, SDF::SDFDoc& doc) {
    KeyValueSerializerBase* s = &out.StartArray("calculationOrder");
    Obj* form = GetAcroFormDict(doc);
    Obj* order = form ? FieldExportValue(form->FindObj(Name("CO"))) : nullptr;
    if (order && order->IsArray()) {
        FieldExportBudget budget("calculation order");
        for (UInt32 i = 0, n = order->Size(); i < n; ++i) {
            Obj* item = order->GetAt(i);
            if (!Field(item).IsValid()) continue;
            const std::string name = GetFullFieldName(item).ConvertToUtf8();
            if (!budget.Take(name.size())) break;
            s = &s->PutString("", name);
        }
    }
    return s->EndArray();
}

KeyValueSerializerBase& WriteField(KeyValueSerializerBase& out, const Field& field) {
    KeyValueSerializerBase* s = &out.StartObject("");
    s = &s->PutString("name", GetFullFieldName(field.GetSDFObj()).ConvertToUtf8());
    // The key is written whenever the field has a value object, so an array or dictionary value
    // comes out as an empty string, not as a missing key.
    if (Obj* value = field.GetValue()) s = &s->PutString("value", FieldValueToJsonText(value));
    if (Obj* value = field.GetDefaultValue()) s = &s->PutString("defaultValue", FieldValueToJsonText(value));

    Obj* type = FieldExportValue(field.FindInheritedAttribute("FT"));
    if (type && type->IsName()) s = &s->PutString("type", type->GetName());
    if (Obj* opt = field.GetOpt()) s = &WriteFieldOptions(*s, opt);

    s = &s->StartArray("flags");
    for (const FieldExportFlagWord& flag : kFieldExportFlagWords) {
        if (field.GetFlag(flag.kind)) s = &s->PutCString("", flag.word);
    }
    s = &s->EndArray();
    s = &WriteFieldActions(*s, field);
    return s->EndObject();
}

KeyValueSerializerBase& WriteFieldActions(KeyValueSerializerBase& out, const Field& field) {
    // Collected first because the object "actions" must not be opened when no trigger has an
    // action; the second loop reads the same slots.
    Obj* actions[std::size(kFieldExportTriggers)];
    bool any = false;
    for (std::size_t i = 0; i < std::size(kFieldExportTriggers); ++i) {
        actions[i] = field.GetTriggerAction(kFieldExportTriggers[i].trigger);
        any = any || actions[i];
    }
    if (!any) return out;
    KeyValueSerializerBase* s = &out.StartObject("actions");
    for (std::size_t i = 0; i < std::size(kFieldExportTriggers); ++i) {
        if (!actions[i]) continue;
        s = &s->StartArray(kFieldExportTriggers[i].key);
        s = &WriteActionChain(*s, actions[i]);
        s = &s->EndArray();
    }
    return s->EndObject();
}

KeyValueSerializerBase& WriteActionChain(KeyValueSerializerBase& out, Obj* action) {
    KeyValueSerializerBase* s = &out;
    std::set<const Obj*> visited;
    FieldExportBudget budget("action scripts");
    const Name s_key("S");
    const Name next_key("Next");
    Obj* current = FieldExportValue(action);
    // The length is tested before the insertion, and passed-over actions count towards it too. The
    // set compares resolved objects, not the references to them. In a chain A, B, A the first two
    // are handled, then the insertion of the second A fails and the loop ends.
    while (current && visited.size() < kMaxActionChainLength && visited.insert(current).second) {
        if (!current->IsDict()) break;
        Obj* type = FieldExportValue(current->FindObj(s_key));
        if (type && type->IsName() && std::string(type->GetName()) == "JavaScript") {
            const std::string script = GetScriptText(current->FindObj(Name("JS"))).ConvertToUtf8();
            // One budget covers the whole chain: the first script that does not fit ends the walk,
            // even if a later one would be short enough.
            if (!budget.Take(script.size())) break;
            s = &s->StartObject("");
            s = &s->PutCString("name", "JavaScript");
            s = &s->PutString("javascript", script);
            s = &s->EndObject();
        }
        current = FieldExportValue(current->FindObj(next_key));
    }
    return *s;
}

}  // namespace kzr::PDF
