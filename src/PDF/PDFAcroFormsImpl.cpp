#include "PDF/PDFAcroFormsImpl.h"

#include <set>

#include "Common/Exception.h"
#include "PDF/Annot.h"
#include "PDF/Field.h"
#include "PDF/PDFLimits.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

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

// Splits text at its first dot: head before it, tail after it (empty
// without a dot).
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

Obj* GetStructTreeRootObj(SDF::SDFDoc& doc) {
    Obj* catalog = FindCatalog(doc);
    return catalog ? catalog->FindObj(Name("StructTreeRoot")) : nullptr;
}

bool HasCalculationOrder(SDF::SDFDoc& doc) {
    Obj* catalog = FindCatalog(doc);
    Obj* form = catalog ? catalog->FindObj(Name("AcroForm")) : nullptr;
    return form && form->FindObj(Name("CO")) != nullptr;
}

}  // namespace kzr::PDF
