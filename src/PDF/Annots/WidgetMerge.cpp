#include "PDF/Annots/WidgetMerge.h"

#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "Common/Exception.h"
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

constexpr const char* kExistingName = "An existing field of the same type already has this name";
constexpr const char* kOtherType = "An existing field with the same name has a different type";

// NoToggleToOff, bit 15 of /Ff counted from 1: set when the kind is false.
const UInt32 kNoToggleToOff = FieldFlagMask(Field::e_toggle_to_off);

// Stores value under key; a direct value the dictionary refuses is freed.
void PutOwned(Obj& dict, const char* key, Obj* value) {
    std::unique_ptr<Obj> holder(value->IsIndirect() || value->IsDocOwned() ? nullptr : value);
    dict.Put(Name(key), value);
    holder.release();
}

void PushOwned(Obj& array, Obj* value) {
    std::unique_ptr<Obj> holder(value->IsIndirect() || value->IsDocOwned() ? nullptr : value);
    array.PushBack(value);
    holder.release();
}

bool SameDoc(const Obj* value, SDF::SDFDoc& doc) {
    const SDF::SDFDoc* owner = value->GetDoc();
    return owner && owner->GetImpl() == doc.GetImpl();
}

// value as something doc may hold: its own objects by reference (or as a
// direct copy), another document's through an import.
Obj* CopyForDoc(Obj* value, SDF::SDFDoc& doc) {
    if (value->IsIndirect()) return SameDoc(value, doc) ? value : doc.ImportObj(value, true);
    if (!value->IsContainer() || !value->GetDoc() || SameDoc(value, doc)) return value->Clone();
    return doc.ImportObj(value, true);
}

std::string TextOf(Obj* dict, const char* key) {
    Obj* value = dict->FindObj(Name(key));
    if (!value || !value->IsString()) return std::string();
    UString text;
    value->GetAsPDFText(text);
    return text.ConvertToUtf8();
}

bool HasStringT(Obj* dict) {
    Obj* t = dict->FindObj(Name("T"));
    return t && t->IsString();
}

Obj* KidsOf(Obj* node) {
    Obj* kids = node->FindObj(Name("Kids"));
    return kids && kids->IsArray() ? kids : nullptr;
}

// A node with named kids is no terminal field: its kids are fields, not
// widgets.
bool IsTerminal(Obj* node) {
    Obj* kids = KidsOf(node);
    if (!kids) return true;
    for (UInt32 i = 0, n = kids->Size(); i < n; ++i) {
        Obj* kid = kids->GetAt(i);
        if (IsFieldDict(kid) && HasStringT(kid)) return false;
    }
    return true;
}

Field::Type TypeOrNull(Obj* field) {
    Field view(field);
    return view.IsValid() ? view.GetType() : Field::e_null;
}

// name starts with part followed by "." or the end.
bool StartsWithPart(const std::string& name, const std::string& part) {
    return name.compare(0, part.size(), part) == 0 && (name.size() == part.size() || name[part.size()] == '.');
}

struct NameMatch {
    Obj* node = nullptr;       // deepest field matched, or null
    Obj* container = nullptr;  // the array that holds it
    Obj* parent = nullptr;     // the node whose /Kids that is; null for /Fields
    std::string rest;          // the unmatched parts
    bool complete = false;     // the whole name matched ("a." is not "a")
};

// Down from /Fields, a part (or several, for a /T with dots) per level; of
// two kids that both match, the longer /T wins.
NameMatch MatchName(Obj* fields, const std::string& name) {
    NameMatch match;
    match.rest = name;
    std::set<const Obj*> seen;
    Obj* kids = fields;
    for (UInt32 depth = 0; kids && depth < kMaxFieldDepth; ++depth) {
        if (!seen.insert(kids).second) break;
        Obj* next = nullptr;
        size_t used = 0;
        for (UInt32 i = 0, n = kids->Size(); i < n; ++i) {
            Obj* kid = kids->GetAt(i);
            if (!IsFieldDict(kid) || !HasStringT(kid)) continue;
            const std::string t = TextOf(kid, "T");
            if (StartsWithPart(match.rest, t) && (!next || t.size() > used)) {
                next = kid;
                used = t.size();
            }
        }
        // A node met before lies on a loop or is shared: stop at the last
        // one reached.
        if (!next || !seen.insert(next).second) break;
        match.parent = match.node;
        match.node = next;
        match.container = kids;
        if (used == match.rest.size()) {
            match.rest.clear();
            match.complete = true;
            break;
        }
        match.rest.erase(0, used + 1);
        kids = KidsOf(next);
    }
    return match;
}

// The form's /Fields array, or null when there is no form.
Obj* FindFields(SDF::SDFDoc& doc) {
    Obj* form = GetAcroFormDict(doc);
    if (!form) return nullptr;
    Obj* fields = form->FindObj(Name("Fields"));
    if (!fields || !fields->IsArray()) {
        Common::ReportText(KZR_SITE("fields", "MergeWidget"), "AcroForm missing required Fields entry");
    }
    return fields;
}

// The form's /Fields, with the form and an empty array made when missing.
Obj* EnsureFields(SDF::SDFDoc& doc) {
    Obj* form = GetAcroFormDict(doc);
    if (!form) {
        Obj* root = doc.GetRoot();
        form = SDF::SDFDoc::CreateIndirectDict(doc);
        root->Put(Name("AcroForm"), form);
    }
    Obj* fields = form->FindObj(Name("Fields"));
    if (!fields) fields = SDF::PutArray(*form, "Fields");
    if (!fields->IsArray()) {
        Common::ReportText(KZR_SITE("fields->IsArray()", "InteractiveFieldCreate"),
                           "AcroForm missing required Fields entry");
    }
    return fields;
}

std::vector<std::string> SplitParts(const std::string& name) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t dot = name.find('.', start);
        parts.push_back(name.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) return parts;
        start = dot + 1;
    }
}

UInt32 DepthOf(Obj* node) {
    UInt32 depth = 0;
    if (node) SDF::WalkParents(node, kMaxFieldDepth, [&](Obj*) { return ++depth, true; });
    return depth;
}

Obj* NewWidget(SDF::SDFDoc& doc, Obj* field, Obj* kids) {
    Obj* widget = SDF::SDFDoc::CreateIndirectDict(doc);
    widget->Put(Name("Parent"), field);
    kids->PushBack(widget);
    return widget;
}

// Field-level keys that leave a field when it becomes one widget of a new
// parent node. /V and /DV go too: left on the widget, the value would be
// nobody's.
const char* const kFieldKeys[] = {"T",  "FT",     "TU", "TM", "Ff", "AA",   "DA", "Q", "DS", "RV",
                                  "Opt", "MaxLen", "TI", "I",  "Lock", "SV", "V", "DV"};

// A field that is its own widget becomes the first of two widget kids of a
// new node that takes its place in container; answers the second kid.
Obj* SplitOwnWidget(SDF::SDFDoc& doc, const NameMatch& match) {
    Obj* field = match.node;
    Obj* container = match.container;
    UInt32 index = container->Size();
    for (UInt32 i = 0, n = container->Size(); i < n; ++i) {
        if (container->GetAt(i) == field) {
            index = i;
            break;
        }
    }
    if (index >= container->Size()) {
        Common::ReportText(KZR_SITE("index < container->Size()", "InteractiveFieldCreate"), "corrupt forms");
    }
    Obj* node = SDF::SDFDoc::CreateIndirectDict(doc);
    if (match.parent) node->Put(Name("Parent"), match.parent);
    for (const char* key : kFieldKeys) {
        Obj* value = field->FindObj(Name(key));
        if (!value) continue;
        PutOwned(*node, key, value->Clone());
        field->Erase(Name(key));
    }
    Obj* kids = SDF::PutArray(*node, "Kids");
    kids->PushBack(field);
    field->Put(Name("Parent"), node);
    container->Replace(index, node);
    return NewWidget(doc, node, kids);
}

bool IsWidgetDict(Obj* dict) {
    Obj* subtype = dict->FindObj(Name("Subtype"));
    return (subtype && subtype->IsName() && std::strcmp(subtype->GetName(), "Widget") == 0) ||
           dict->FindObj(Name("Rect")) != nullptr;
}

Obj* AddWidgetTo(SDF::SDFDoc& doc, const NameMatch& match) {
    if (Obj* kids = KidsOf(match.node)) return NewWidget(doc, match.node, kids);
    if (IsWidgetDict(match.node)) return SplitOwnWidget(doc, match);
    return NewWidget(doc, match.node, SDF::PutArray(*match.node, "Kids"));
}

void PutFieldType(Obj& field, Field::Type type) {
    switch (type) {
        case Field::e_button:
        case Field::e_check:
        case Field::e_radio: {
            SDF::PutName(field, "FT", "Btn");
            UInt32 flags = 0;
            if (type == Field::e_button) flags |= FieldFlagMask(Field::e_push_button);
            if (type == Field::e_radio) flags |= FieldFlagMask(Field::e_radio_button);
            if (flags) SDF::PutNumberByName(field, "Ff", double(flags));
            break;
        }
        case Field::e_text: SDF::PutName(field, "FT", "Tx"); break;
        case Field::e_choice: SDF::PutName(field, "FT", "Ch"); break;
        case Field::e_signature: SDF::PutName(field, "FT", "Sig"); break;
        default: break;
    }
}

Int32 Increment(Int32 count) {
    if (count == std::numeric_limits<Int32>::max()) {
        Common::ReportText(KZR_SITE("count < INT32_MAX", "MergeWidget"), "Too many widgets share an on-state name");
    }
    return count + 1;
}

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
    Obj* source_field = Field(source).GetActualField().mp_leaf_node;
    if (!Field(source_field).IsValid()) source_field = source;
    if (full_name.Empty()) {
        Common::ReportText(KZR_SITE("!full_name.Empty()", "MergeWidget"), "The widget's field has no name");
    }
    const Field::Type type = Field(source).GetType();
    const std::string name = full_name.ConvertToUtf8();

    Obj* conflict = nullptr;
    if (Obj* fields = FindFields(doc)) {
        const NameMatch match = MatchName(fields, name);
        if (match.node && match.complete && TypeOrNull(match.node) != type) conflict = match.node;
    }
    bool created = false;
    Obj* field = InteractiveFieldCreate(doc, full_name, type, created);

    std::string on_state;
    std::string renamed;
    for (auto it = widget->DictBegin(), end = widget->DictEnd(); it != end; ++it) {
        const std::string key = it->first->GetName();
        Obj* value = it->second;
        if (key == "P") {
            PutOwned(*field, "P", request.page->IsIndirect() ? request.page : request.page->Clone());
            continue;
        }
        if (key == "T" || key == "Parent" || key == "Kids" || key == "V" || key == "DV" || key == "FT") continue;
        const Field target(field);
        const char* state = nullptr;
        if (key == "AP" && conflict && IsFieldDict(value) && target.GetType() == Field::e_radio &&
            (target.GetFlags() & kNoToggleToOff) && (state = WidgetMergerImpl::GetOnStateName(value))) {
            std::unique_ptr<Obj> ap(CopyAppearanceForRename(value));
            on_state = state;
            renamed = RenumberOnState(state, conflict, ap->FindObj(Name("N")), *request.on_state_counts);
            if (!renamed.empty()) {
                ap->FindObj(Name("N"))->Rename(on_state, renamed);
                if (Obj* down = ap->FindObj(Name("D")); IsFieldDict(down)) down->Rename(on_state, renamed);
            }
            PutOwned(*field, "AP", ap.release());
            continue;
        }
        PutOwned(*field, key.c_str(), value->Clone());
    }
    // The state the widget shows follows its renamed appearance.
    if (!renamed.empty()) {
        Obj* as = field->FindObj(Name("AS"));
        if (as && as->IsName() && on_state == as->GetName()) SDF::PutName(*field, "AS", renamed);
    }
    // A new terminal of a type without a standard /FT takes the source's.
    if (created && type == Field::e_null) {
        if (Obj* ft = Field(source).FindInheritedAttribute("FT")) PutOwned(*field, "FT", CopyForDoc(ft, doc));
    }

    const bool button = type == Field::e_check || type == Field::e_radio;
    if (!(conflict && button)) CopyInherited({"Ff"}, source_field, field, doc);
    CopyInherited({"V", "DV", "Opt", "MaxLen"}, source, field, doc);
    if (!source->FindObj(Name("T"))) {
        Obj* parent = source->FindObj(Name("Parent"));
        if (IsFieldDict(parent)) CopyInherited({"V", "DV"}, parent, field, doc);
    }
    for (const char* key : {"DA", "Q"}) {
        if (Obj* value = Field(source).FindInheritedAttribute(key)) PutOwned(*field, key, CopyForDoc(value, doc));
    }
    return field;
}

}  // namespace

Obj* InteractiveFieldCreate(SDF::SDFDoc& doc, const UString& name, Field::Type type, bool& created) {
    created = false;
    Obj* fields = EnsureFields(doc);
    const std::string text = name.ConvertToUtf8();
    const NameMatch match = MatchName(fields, text);
    if (match.node && match.complete) {
        if (!IsTerminal(match.node)) Common::ReportText(KZR_SITE("IsTerminal(field)", "InteractiveFieldCreate"), kExistingName);
        const Field::Type existing = TypeOrNull(match.node);
        if (existing != type) {
            if (existing != Field::e_check && existing != Field::e_radio) {
                Common::ReportText(KZR_SITE("existing == type", "InteractiveFieldCreate"), kOtherType);
            }
            KZR_WARN("existing == type", "%s", kOtherType);
        }
        return AddWidgetTo(doc, match);
    }
    // The name goes on below a terminal field: that field has no kid fields.
    if (match.node && IsTerminal(match.node)) {
        Common::ReportText(KZR_SITE("!IsTerminal(field)", "InteractiveFieldCreate"), kExistingName);
    }
    const std::vector<std::string> parts = SplitParts(match.node ? match.rest : text);
    if (DepthOf(match.node) + parts.size() > kMaxFieldDepth) {
        Common::Report(KZR_SITE("depth <= kMaxFieldDepth", "InteractiveFieldCreate"),
                       "Form fields cannot nest deeper than %u levels", unsigned(kMaxFieldDepth));
    }
    Obj* parent = match.node;
    Obj* container = parent ? KidsOf(parent) : fields;
    Obj* node = nullptr;
    for (size_t i = 0; i < parts.size(); ++i) {
        node = SDF::SDFDoc::CreateIndirectDict(doc);
        SDF::PutText(*node, "T", UString(StringRef(parts[i])));
        if (parent) node->Put(Name("Parent"), parent);
        PushOwned(*container, node);
        if (i + 1 < parts.size()) container = SDF::PutArray(*node, "Kids");
        parent = node;
    }
    PutFieldType(*node, type);
    created = true;
    return node;
}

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
        if (!target) {
            Common::Report(KZR_SITE("parent", "CopyInheritedFieldValues"),
                           "No field with /T above the widget to take /%s", keys[k]);
        }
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
        if (Common::IsResourceFailure(e)) throw;
        // The repair's warning names the field first.
        Common::Report(KZR_SITE("false", "MergeWidget"), "%s\n\n%s", full_name.ConvertToAscii(false).c_str(),
                       e.GetMessage());
    }
}

void InstallWidgetMerger() {
    static WidgetMergerImpl merger;
    SetWidgetMerger(&merger);
}

}  // namespace kzr::PDF
