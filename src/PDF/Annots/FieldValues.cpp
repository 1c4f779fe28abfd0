#include "PDF/Annots/FieldValues.h"

#include <cstring>
#include <memory>
#include <set>

#include "Common/Exception.h"
#include "SDF/Array.h"
#include "SDF/Container.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/ParentWalk.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocInternal.h"
#include "SDF/SignatureManager.h"
#include "SDF/Str.h"

namespace kzr::PDF {

using SDF::Name;
using SDF::Obj;

namespace {

// Holds a value until a container takes it; a reference is never deleted.
struct ValueRelease {
    void operator()(Obj* value) const noexcept { SDF::ReleaseValue(value); }
};
using ValueHolder = std::unique_ptr<Obj, ValueRelease>;

bool IsNone(const Obj* value) { return !value || value->IsNull(); }

// Cancels the document's pending signature when its dictionary is value.
// Cancelling releases the reserved spans and clears the pending flag.
void CancelPendingSignatureIf(SDF::SDFDoc* doc, Obj* value) {
    if (doc && value) doc->GetSignatureManager().ClearPendingSignature(value);
}

// Stores value under key, which takes it over.
void PutValue(Obj& dict, const char* key, ValueHolder value) {
    dict.Put(Name(key), value.get());
    value.release();
}

// /I of a choice field from a string or an array of strings, the indices
// in /Opt ascending and each once; /I stays erased when none is an option.
void SetSelectedIndices(Obj& terminal, const Obj& value) {
    terminal.Erase(Name("I"));
    Obj* opt = terminal.FindObj(Name("Opt"));
    if (!opt) return;
    std::set<int> indices;
    auto add = [&](const Obj* text) {
        if (!text || !text->IsString()) return;
        const int index = FindOptIndex(opt, text->GetBuffer(), text->Size());
        if (index >= 0) indices.insert(index);
    };
    if (value.IsString()) {
        add(&value);
        if (indices.empty()) return;
    } else if (value.IsArray()) {
        // The indices of the array's options, even none.
        for (UInt32 i = 0, n = value.Size(); i < n; ++i) add(value.GetAt(i));
    } else {
        return;
    }
    Obj* array = SDF::PutArray(terminal, "I");
    for (int index : indices) SDF::PushBackNumber(*array, index);
}

// The field dictionary a value goes on: the first dictionary with /T from
// the field up through /Parent. The dictionaries without /T on the way
// (widgets below their field) lose their own /V.
Obj* ClearWidgetValues(Obj* dict, bool signature) {
    const Name t_key("T");
    const Name v_key("V");
    Obj* field = dict;
    SDF::WalkParents(dict, kMaxFieldDepth, [&](Obj* node) {
        if (!IsFieldDict(node)) return false;
        if (node->FindObj(t_key)) {
            field = node;
            return false;
        }
        if (Obj* own = node->FindObj(v_key)) {
            if (signature) CancelPendingSignatureIf(node->GetDoc(), own);
            node->Erase(v_key);
        }
        return true;
    });
    return field;
}

}  // namespace

bool SetValue(const Field& field, Obj* value, bool update_appearance) {
    const Field::Type type = field.GetType();
    // The copy the field will hold, taken before anything changes: the
    // caller's value may be a value of this form that the steps below erase
    // (a widget's own /V).
    ValueHolder own(IsNone(value) ? nullptr : value->Clone());
    Obj* start = field.GetSDFObj();
    if (SDF::SDFDoc* doc = start->GetDoc()) ApplyDeferredFieldValues(*doc);
    const bool signature = type == Field::e_signature;
    const bool button = type == Field::e_check || type == Field::e_radio;

    Obj* field_dict = ClearWidgetValues(start, signature);
    const Field target(field_dict);
    SDF::SDFDoc* doc = field_dict->GetDoc();

    // Buttons keep their state as a name. The comparison below sees the
    // name, so that setting (Yes) on a field whose value is /Yes changes
    // nothing.
    if (own && button && own->Resolve(true)->IsString()) {
        const Obj* text = own->Resolve(true);
        own.reset(new Name(StringRef(reinterpret_cast<const char*>(text->GetBuffer()), text->Size())));
    }
    const bool equal = target.IsValueEqual(own.get());

    if (!own) {
        if (signature) CancelPendingSignatureIf(doc, field_dict->FindObj(Name("V")));
        field_dict->Erase(Name("V"));
        bool changed = false;
        if (button && update_appearance) changed = SetAppearanceState(field_dict, "Off");
        return changed || !equal;
    }

    Obj* resolved = own->Resolve(true);
    bool result = false;
    if (button && update_appearance && resolved->IsName()) {
        result = SetAppearanceState(field_dict, resolved->GetName());
    }
    if (equal) return result;

    if (type == Field::e_choice) {
        const Field actual = target.GetActualField();
        SetSelectedIndices(actual.mp_leaf_node ? *actual.mp_leaf_node : *field_dict, *resolved);
    }
    if (signature && resolved->IsDict()) {
        Obj* sig_type = resolved->FindObj(Name("Type"));
        const bool sig_dict = sig_type && sig_type->IsName() && std::strncmp(sig_type->GetName(), "Sig", 3) == 0;
        if (!sig_dict) CancelPendingSignatureIf(doc, field_dict->FindObj(Name("V")));
    }
    PutValue(*field_dict, "V", std::move(own));
    return true;
}

bool SetValue(const Field& field, const std::vector<UString>& texts) {
    if (SDF::SDFDoc* doc = field.GetSDFObj() ? field.GetSDFObj()->GetDoc() : nullptr) {
        ApplyDeferredFieldValues(*doc);
    }
    const Field actual = field.GetActualField();
    Obj* terminal = actual.mp_leaf_node ? actual.mp_leaf_node : field.GetSDFObj();
    if (!IsFieldDict(terminal)) return false;
    terminal->Erase(Name("I"));
    terminal->Erase(Name("V"));
    Obj* opt = terminal->FindObj(Name("Opt"));
    if (!opt) return false;

    Obj* indices_array = SDF::PutArray(*terminal, "I");
    Obj* values = SDF::PutArray(*terminal, "V");
    std::set<int> indices;
    for (const UString& text : texts) {
        const int index = FindOptIndex(opt, text);
        if (index >= 0) indices.insert(index);
        // The PDF text-string form, as /Opt and every reader of /V expect.
        ValueHolder str(new SDF::Str(text));
        values->PushBack(str.get());
        str.release();
    }
    for (int index : indices) SDF::PushBackNumber(*indices_array, index);
    return true;
}

void SetDeferredFieldValue(SDF::SDFDoc& doc, const UString& full_name, const Obj* value) {
    SDF::DeferredFieldValues& values = SDF::GetDeferredFieldValues(*doc.GetImpl());
    values[full_name].reset(value ? value->Clone() : nullptr);
}

void ApplyDeferredFieldValues(SDF::SDFDoc& doc) {
    SDF::DeferredFieldValues& record = SDF::GetDeferredFieldValues(*doc.GetImpl());
    if (record.empty()) return;
    // Taken over first, so that the values set below cannot apply them again.
    SDF::DeferredFieldValues taken;
    taken.swap(record);
    for (const auto& [name, value] : taken) {
        FieldIterator it = FindField(doc, name);
        if (!it.IsEnd()) SetValue(it.GetField(), value.get(), false);
    }
    taken.clear();
    if (Obj* acro_form = GetAcroFormDict(doc)) {
        if (acro_form->FindObj(Name("XFA"))) acro_form->Erase(Name("XFA"));
    }
}

OptIndexList ChoiceSelectedIndices(const Annots::Widget& widget) { return ChoiceSelectedIndices(widget.GetField()); }

OptIndexList ChoiceSelectedIndices(const Field& field) {
    OptIndexList indices;
    if (!field.IsValid()) return indices;
    Obj* value = field.GetValue();
    if (!value) return indices;
    if (value->IsString()) {
        if (Obj* opt = field.GetOpt()) indices.PushBack(FindChoiceOptionIndex(value, opt));
    } else if (value->IsArray()) {
        if (Obj* opt = field.GetOpt()) FindOptIndices(opt, value, indices);
    }
    return indices;
}

FieldIterator FindField(SDF::SDFDoc& doc, const UString& full_name) {
    FieldIterator it = FieldIterator::Begin(doc);
    while (!it.IsEnd() && !(GetFullFieldName(it.Current()) == full_name)) it.Next();
    return it;
}

}  // namespace kzr::PDF
