#include "PDF/Annots/FieldActionEntries.h"

#include <cstring>

#include "Common/Types.h"
#include "PDF/Action.h"
#include "PDF/Field.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ParentWalk.h"
#include "SDF/SDFLimits.h"

namespace kzr::PDF {

using SDF::Name;
using SDF::Obj;

namespace {

Obj* Entry(Obj* dict, const char* key) { return dict && dict->IsDict() ? dict->FindObj(Name(key)) : nullptr; }

bool IsDict(Obj* obj) { return obj && obj->IsDict(); }

// The action under key in the nearest /AA up the parent chain that has
// one; null when none does.
Obj* InheritedTrigger(Obj* dict, const char* key) {
    const Name name(key);
    Obj* found = nullptr;
    SDF::WalkParents(dict, SDF::kMaxFieldDepth, [&](Obj* node) {
        if (!IsFieldDict(node)) return false;
        Obj* aa = node->FindObj(Name("AA"));
        if (IsDict(aa)) found = aa->FindObj(name);
        return found == nullptr;
    });
    return found;
}

bool IsFieldTrigger(const char* key) {
    return key[0] && !key[1] && std::strchr("CKVF", key[0]);
}

// A trigger of first that second may lack without a difference.
bool TriggerIgnorable(Obj* first, Obj* second, const char* key, Obj* action) {
    if (std::strcmp(key, "U") != 0) {
        return TriggerNotApplicable(first, key) || ActionsMatch(action, nullptr, true);
    }
    return Entry(first, "A") || Entry(second, "A") || ActionsMatch(action, nullptr, true);
}

}  // namespace

bool FieldActionEntriesMatch(Obj* first, Obj* second) {
    const Field field(first);
    Obj* a1 = field.FindInheritedAttribute("A");
    Obj* aa1 = field.FindInheritedAttribute("AA");
    Obj* a2 = Entry(second, "A");
    if (!(IsDict(a2) && IsDict(aa1))) return a1 && ActionsMatch(a1, a2, true);
    Obj* u = aa1->FindObj(Name("U"));
    if (!u) return a1 && ActionsMatch(a1, a2, true);
    if (a1) {
        // Walk past the part of second's chain that repeats the field's own
        // "A" chain; what follows should be the "U" action.
        const UInt32 steps = 1 + ActionChainLength(a1);
        Obj* x = a1;
        for (UInt32 i = 0; i < steps; ++i) {
            const bool same = ActionsMatch(x, a2, false);
            if (Obj* next = Entry(x, "Next")) x = next;
            if (Obj* next = Entry(a2, "Next")) a2 = next;
            if (!same) break;
        }
    }
    return ActionsMatch(u, a2, true);
}

bool AdditionalActionEntriesMatch(Obj* first, Obj* second) {
    const Field field(first);
    Obj* aa1 = field.FindInheritedAttribute("AA");
    Obj* aa2 = Entry(second, "AA");
    if (!aa1) return !aa2;
    aa1 = aa1->Resolve(true);
    if (aa2) aa2 = aa2->Resolve(true);
    if (!aa2) {
        if (!aa1->IsDict()) return false;
        for (auto it = aa1->DictBegin(); it != aa1->DictEnd(); ++it) {
            if (!TriggerIgnorable(first, second, it->first->GetName(), it->second)) return false;
        }
        return true;
    }
    if (!aa1->IsDict() || !aa2->IsDict()) return false;
    bool m = true;
    for (auto it = aa1->DictBegin(); it != aa1->DictEnd(); ++it) {
        const char* key = it->first->GetName();
        Obj* y = aa2->FindObj(*it->first);
        if (!y) {
            if (!TriggerIgnorable(first, second, key, it->second)) return false;
            continue;
        }
        if (!m || !ActionsMatch(it->second, y, true)) {
            Obj* own = IsFieldTrigger(key) ? InheritedTrigger(first, key) : nullptr;
            m = own && ActionsMatch(own, y, true);
        }
    }
    for (auto it = aa2->DictBegin(); it != aa2->DictEnd(); ++it) {
        if (!aa1->FindObj(*it->first) && !InheritedTrigger(first, it->first->GetName())) return false;
    }
    return m;
}

}  // namespace kzr::PDF
