#include "PDF/PDFAcroFormsImpl.h"

#include <memory>
#include <set>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Annot.h"
#include "PDF/Field.h"
#include "PDF/PDFLimits.h"
#include "SDF/Array.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/ParentWalk.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::PDF {

using SDF::Name;
using SDF::Obj;

namespace {

// One object per node, whether the walk holds the reference or its value.
const Obj* AcroNodeIdentity(Obj* node) {
    Obj* resolved = node->Resolve(true);
    return resolved ? resolved : node;
}

bool IsFreeAcroEntry(const Obj* obj) { return obj->IsIndirect() && obj->IsFree(); }

// The node's /Kids when it is an array, else null.
Obj* AcroKidsOf(Obj* node) {
    Obj* kids = node->FindObj(Name("Kids"));
    return kids && !IsFreeAcroEntry(kids) && kids->IsArray() ? kids : nullptr;
}

bool HasTextT(Obj* node, const UString& text) {
    UString t;
    return GetFieldText(node->FindObj(Name("T")), t) && t == text;
}

// A root item of /Fields may be a stream's dictionary; kids must be
// dictionaries.
bool IsDictOrStream(const Obj* obj) { return obj && !IsFreeAcroEntry(obj) && (obj->IsDict() || obj->IsStream()); }

// seen holds every node entered by this search: a node met again lies on a
// /Kids loop or is shared, and did not match the first time either.
Obj* MatchBelow(Obj* node, const UString& component, UInt32 depth, std::set<const Obj*>& seen) {
    if (depth >= kMaxFieldDepth || !seen.insert(AcroNodeIdentity(node)).second) return nullptr;
    if (node->FindObj(Name("T"))) return HasTextT(node, component) ? node : nullptr;
    Obj* kids = AcroKidsOf(node);
    for (UInt32 i = 0, n = kids ? kids->Size() : 0; i < n; ++i) {
        Obj* kid = kids->GetAt(i);
        if (!IsFieldDict(kid)) continue;
        if (Obj* match = MatchBelow(kid, component, depth + 1, seen)) return match;
    }
    return nullptr;
}

Obj* FormFieldsArray(SDF::SDFDoc& doc) {
    Obj* form = GetAcroFormDict(doc);
    Obj* fields = form ? form->FindObj(Name("Fields")) : nullptr;
    return fields && !IsFreeAcroEntry(fields) && fields->IsArray() ? fields : nullptr;
}

bool NamedBelow(Obj* node, UInt32 depth, std::set<const Obj*>& seen) {
    if (!IsFieldDict(node)) return false;
    if (node->FindObj(Name("T"))) return true;
    if (depth >= kMaxFieldDepth || !seen.insert(AcroNodeIdentity(node)).second) return false;
    Obj* kids = AcroKidsOf(node);
    for (UInt32 i = 0, n = kids ? kids->Size() : 0; i < n; ++i) {
        if (NamedBelow(kids->GetAt(i), depth + 1, seen)) return true;
    }
    return false;
}

}  // namespace

Obj* FindCatalog(SDF::SDFDoc& doc) {
    // The catalog as the document finds it: a file saved with object
    // streams has a cross-reference stream, not a dictionary, as trailer.
    Obj* trailer = doc.GetTrailer();
    const bool has_root = trailer && (trailer->IsDict() || trailer->IsStream()) && trailer->FindObj(Name("Root"));
    Obj* root = has_root ? doc.GetRoot() : nullptr;
    return IsFieldDict(root) ? root : nullptr;
}

int FindFirstDot(const UString& text) {
    const Unicode* units = text.CGetBuffer();
    for (int i = 0, n = text.GetLength(); i < n; ++i) {
        if (units[i] == '.') return i;
    }
    return -1;
}

void SplitAtFirstDot(const UString& text, UString& head, UString& tail) {
    const int dot = FindFirstDot(text);
    if (dot < 0) {
        head = text;
        tail = UString();
        return;
    }
    head = text.SubStr(0, dot);
    tail = text.SubStr(dot + 1);
}

Obj* MatchFieldNode(Obj* node, const UString& component) {
    if (!IsDictOrStream(node)) return nullptr;
    std::set<const Obj*> seen;
    return MatchBelow(node, component, 0, seen);
}

Obj* FindFieldName(SDF::SDFDoc& doc, const UString& name, UString& remainder) {
    UString component;
    SplitAtFirstDot(name, component, remainder);
    Obj* form = GetAcroFormDict(doc);
    if (!form) return nullptr;
    Obj* fields = form->FindObj(Name("Fields"));
    if (!fields || IsFreeAcroEntry(fields) || !fields->IsArray()) {
        Common::Warn(KZR_SITE("field_arr != 0", "FindFieldName"), "AcroForm missing required Fields entry");
        return nullptr;
    }
    Obj* node = nullptr;
    for (UInt32 i = 0, n = fields->Size(); i < n && !node; ++i) {
        Obj* item = fields->GetAt(i);
        if (!IsDictOrStream(item)) continue;
        node = MatchFieldNode(item, component);
        // A root field may hold a dotted name in its /T.
        if (!node && HasTextT(item, name)) {
            node = item;
            remainder = UString();
        }
    }
    // Each step takes one component off the remainder, so the descent ends
    // however the kids loop.
    UString rest;
    while (node && !remainder.Empty()) {
        SplitAtFirstDot(remainder, component, rest);
        Obj* kids = AcroKidsOf(node);
        if (!kids) break;
        Obj* match = nullptr;
        for (UInt32 i = 0, n = kids->Size(); i < n && !match; ++i) {
            Obj* kid = kids->GetAt(i);
            if (IsFieldDict(kid)) match = MatchFieldNode(kid, component);
        }
        if (!match) break;
        node = match;
        remainder = rest;
    }
    return node;
}

bool EraseFieldNode(Obj& array, const Obj* node, bool& gone) {
    gone = false;
    for (UInt32 i = 0, n = array.Size(); i < n; ++i) {
        Obj* item = array.GetAt(i);
        if (!item || (item != node && !item->IsEqual(node))) continue;
        gone = !item->IsIndirect();
        array.EraseAt(i);
        return true;
    }
    return false;
}

void RemoveWidgetFromForm(SDF::SDFDoc& doc, Obj* widget) {
    if (!widget || Annot(widget).GetType() != Annot::e_Widget) return;
    Obj* fields = FormFieldsArray(doc);
    if (!fields) return;
    bool gone = false;
    Obj* parent = widget->FindObj(Name("Parent"));
    if (!parent) {
        EraseFieldNode(*fields, widget, gone);
        return;
    }
    if (!IsFieldDict(parent)) return;
    Obj* kids = AcroKidsOf(parent);
    if (!kids) return;
    EraseFieldNode(*kids, widget, gone);
    if (kids->Size() == 0) EraseFieldNode(*fields, parent, gone);
}

bool HasNamedDescendant(Obj* node) {
    std::set<const Obj*> seen;
    return NamedBelow(node, 0, seen);
}

bool IsTerminalFieldNode(Obj* node) {
    if (!IsFieldDict(node)) return true;
    Obj* kids = AcroKidsOf(node);
    // One set for all kids: a node shared between them is looked at once.
    std::set<const Obj*> seen;
    for (UInt32 i = 0, n = kids ? kids->Size() : 0; i < n; ++i) {
        if (NamedBelow(kids->GetAt(i), 1, seen)) return false;
    }
    return true;
}

// Changes of the tree ---------------------------------------------------------

namespace {

constexpr const char* kTreeSource = "PDF/PDFAcroFormsImpl";
constexpr const char* kExistingName = "An existing field of the same type already has this name";
constexpr const char* kOtherType = "An existing field with the same name has a different type";

// What moves from a field that is its own widget to the node made above it.
const char* const kSplitFieldKeys[] = {"T",  "FT", "TU",  "TM",     "Ff", "AA", "DA",   "Q",
                                       "DS", "RV", "Opt", "MaxLen", "TI", "I",  "Lock", "SV"};

[[noreturn]] void TreeFail(int line, const char* condition, const char* function, const char* message) {
    Common::ReportText({condition, line, kTreeSource, function}, message);
}

bool SameTreeNode(Obj* a, Obj* b) { return a && b && AcroNodeIdentity(a) == AcroNodeIdentity(b); }

// A node that others are to name as /Parent must be an object of its own: a
// direct dictionary belongs to the array or dictionary that holds it.
void RequireSharedNode(Obj* node, int line, const char* function) {
    if (!node->IsIndirect()) TreeFail(line, "node->IsIndirect()", function, "corrupt forms");
}

// A new indirect node below node, appended to its /Kids.
Obj* AddKidNode(Obj* node) {
    RequireSharedNode(node, __LINE__, "InteractiveFieldCreate");
    Obj* kids = AcroKidsOf(node);
    if (!kids) TreeFail(__LINE__, "kids->IsArray()", "InteractiveFieldCreate", "corrupt forms");
    Obj* kid = SDF::SDFDoc::CreateIndirectDict(*node->GetDoc());
    kid->Put(Name("Parent"), node);
    kids->PushBack(kid);
    return kid;
}

const char* FieldTypeName(Field::Type type) {
    switch (type) {
        case Field::e_button:
        case Field::e_check:
        case Field::e_radio: return "Btn";
        case Field::e_text: return "Tx";
        case Field::e_choice: return "Ch";
        case Field::e_signature: return "Sig";
        default: return nullptr;
    }
}

Field::Type ExistingFieldType(Obj* node) {
    const Field field(node);
    return field.IsValid() ? field.GetType() : Field::e_null;
}

}  // namespace

void MoveFieldEntry(Obj& from, Obj& to, const char* key) {
    Obj* value = from.FindObj(Name(key));
    if (!value) return;
    Obj* stored = value->IsIndirect() || value->IsDocOwned() ? value : value->Clone();
    std::unique_ptr<Obj> holder(stored == value ? nullptr : stored);
    to.Put(Name(key), stored);
    holder.release();
    from.Erase(Name(key));
}

Obj* GetOrCreateFormFields(SDF::SDFDoc& doc, const char* source, const char* function) {
    Obj* form = GetAcroFormDict(doc);
    if (!form) {
        Obj* root = FindCatalog(doc);
        if (!root) Common::ReportText({"root", __LINE__, source, function}, "Document root must be valid");
        form = SDF::SDFDoc::CreateIndirectDict(doc);
        root->Put(Name("AcroForm"), form);
    }
    Obj* fields = form->FindObj(Name("Fields"));
    if (!fields) {
        fields = SDF::SDFDoc::CreateIndirectArray(doc);
        form->Put(Name("Fields"), fields);
    }
    if (IsFreeAcroEntry(fields) || !fields->IsArray()) {
        Common::ReportText({"fields->IsArray()", __LINE__, source, function}, "AcroForm missing required Fields entry");
    }
    return fields;
}

Obj* SplitMergedField(Obj* node, Obj* container) {
    if (!IsFieldDict(node) || !node->GetDoc()) {
        TreeFail(__LINE__, "node && node->GetDoc()", "SplitMergedField", "corrupt forms");
    }
    RequireSharedNode(node, __LINE__, "SplitMergedField");
    Obj* parent = IsFieldDict(container) ? container : nullptr;
    if (parent) RequireSharedNode(parent, __LINE__, "SplitMergedField");
    Obj* array = parent ? AcroKidsOf(parent) : container;
    if (array && (IsFreeAcroEntry(array) || !array->IsArray())) array = nullptr;

    Obj* field = SDF::SDFDoc::CreateIndirectDict(*node->GetDoc());
    if (parent) field->Put(Name("Parent"), parent);
    for (UInt32 i = 0, n = array ? array->Size() : 0; i < n; ++i) {
        if (SameTreeNode(array->GetAt(i), node)) {
            array->Replace(i, field);
            break;
        }
    }
    SDF::PutArray(*field, "Kids")->PushBack(node);
    node->Put(Name("Parent"), field);
    for (const char* key : kSplitFieldKeys) MoveFieldEntry(*node, *field, key);
    return field;
}

Obj* CreateFieldNodes(Obj* parent, const UString& name, Field::Type type) {
    if (name.Empty()) return parent;
    const char* ft = FieldTypeName(type);
    if (!ft) TreeFail(__LINE__, "ft", "CreateFieldNodes", "Unknown field type");
    const bool under_field = IsFieldDict(parent);
    if (!under_field && (!parent || IsFreeAcroEntry(parent) || !parent->IsArray())) {
        TreeFail(__LINE__, "parent", "CreateFieldNodes", "corrupt forms");
    }
    SDF::SDFDoc* doc = parent->GetDoc();
    if (!doc) TreeFail(__LINE__, "parent->GetDoc()", "CreateFieldNodes", "corrupt forms");
    Obj* parent_kids = nullptr;
    if (under_field) {
        RequireSharedNode(parent, __LINE__, "CreateFieldNodes");
        Obj* kids = parent->FindObj(Name("Kids"));
        parent_kids = AcroKidsOf(parent);
        if (kids && !parent_kids) TreeFail(__LINE__, "kids->IsArray()", "CreateFieldNodes", "corrupt forms");
    }

    // Counted before anything is made: a name of many dots must not build a
    // tree no walk can go through.
    UInt32 parts = 1;
    const Unicode* units = name.CGetBuffer();
    for (int i = 0, n = name.GetLength(); i < n; ++i) {
        if (units[i] == '.' && ++parts > kMaxFieldDepth) break;
    }
    UInt32 depth = 0;
    if (under_field) SDF::WalkParents(parent, kMaxFieldDepth, [&](Obj*) { return ++depth, true; });
    if (depth + parts > kMaxFieldDepth) {
        Common::Report({"depth <= kMaxFieldDepth", __LINE__, kTreeSource, "CreateFieldNodes"},
                       "Form fields cannot nest deeper than %u levels", unsigned(kMaxFieldDepth));
    }

    Obj* first = nullptr;
    Obj* previous = under_field ? parent : nullptr;
    UString rest = name;
    for (UInt32 k = 0; k < parts; ++k) {
        const bool last = k + 1 == parts;
        const int dot = last ? -1 : FindFirstDot(rest);
        Obj* node = SDF::SDFDoc::CreateIndirectDict(*doc);
        if (previous) node->Put(Name("Parent"), previous);
        SDF::PutText(*node, "T", last ? rest : rest.SubStr(0, dot));
        if (last) {
            SDF::PutName(*node, "FT", ft);
        } else {
            SDF::PutArray(*node, "Kids");
            rest = rest.SubStr(dot + 1);
        }
        if (first) {
            AcroKidsOf(previous)->PushBack(node);
        } else {
            first = node;
        }
        previous = node;
    }
    if (under_field) {
        if (!parent_kids) parent_kids = SDF::PutArray(*parent, "Kids");
        parent_kids->PushBack(first);
    } else {
        parent->PushBack(first);
    }
    return previous;
}

Field InteractiveFieldCreate(SDF::SDFDoc& doc, const UString& name, Field::Type type, bool& existed) {
    existed = false;
    UString rest;
    Obj* root = FindFieldName(doc, name, rest);
    Obj* result = nullptr;
    if (!root) {
        result = CreateFieldNodes(GetOrCreateFormFields(doc, kTreeSource, "InteractiveFieldCreate"), name, type);
    } else if (!rest.Empty()) {
        if (IsTerminalFieldNode(root)) {
            TreeFail(__LINE__, "!IsTerminalFieldNode(root)", "InteractiveFieldCreate", kExistingName);
        }
        result = CreateFieldNodes(root, rest, type);
    } else {
        if (!IsTerminalFieldNode(root)) {
            TreeFail(__LINE__, "IsTerminalFieldNode(root)", "InteractiveFieldCreate", kExistingName);
        }
        const Field::Type existing = ExistingFieldType(root);
        if (existing != type) {
            if (existing != Field::e_check && existing != Field::e_radio) {
                TreeFail(__LINE__, "false", "InteractiveFieldCreate", kOtherType);
            }
            existed = true;
            Common::Warn({"false", __LINE__, kTreeSource, "InteractiveFieldCreate"}, "%s", kOtherType);
        }
        const bool has_kids = AcroKidsOf(root) != nullptr;
        if (has_kids) {
            result = AddKidNode(root);
        } else if (!root->FindObj(Name("Subtype"))) {
            result = root;
        } else {
            Obj* parent = root->FindObj(Name("Parent"));
            Obj* container =
                IsFieldDict(parent) ? parent : GetOrCreateFormFields(doc, kTreeSource, "InteractiveFieldCreate");
            Obj* field = SplitMergedField(root, container);
            // The value belongs to the field, not to its first widget: left
            // there, the widget added next would show none.
            MoveFieldEntry(*root, *field, "V");
            MoveFieldEntry(*root, *field, "DV");
            existed = true;
            result = AddKidNode(field);
        }
    }
    Field field(result);
    if (!existed && (type == Field::e_button || type == Field::e_check || type == Field::e_radio)) {
        field.SetFlag(Field::e_push_button, type == Field::e_button);
        field.SetFlag(Field::e_radio_button, type == Field::e_radio);
    }
    return field;
}

Obj* GetStructTreeRootObj(SDF::SDFDoc& doc) {
    Obj* catalog = FindCatalog(doc);
    return catalog ? catalog->FindObj(Name("StructTreeRoot")) : nullptr;
}

bool HasCalculationOrder(SDF::SDFDoc& doc) {
    Obj* catalog = FindCatalog(doc);
    Obj* form = catalog ? catalog->FindObj(Name("AcroForm")) : nullptr;
    return form && form->FindObj(Name("CO")) != nullptr;
}

Obj* GetDestsDuringDownload(SDF::SDFDoc& doc) {
    SDF::SDFDocImpl* impl = doc.GetImpl();
    return impl ? impl->GetDestsDuringDownload() : nullptr;
}

}  // namespace kzr::PDF
