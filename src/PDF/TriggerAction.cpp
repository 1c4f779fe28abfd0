/*
 * Maps a trigger number to its dictionary key and looks the action up, in the dictionary's own /A
 * or its /AA.
 */
#include "PDF/TriggerAction.h"

#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

namespace {

// An indirect object can be a freed entry, which is ruled out before its type is asked.
bool IsUsableDict(const SDF::Obj* obj) { return obj && !(obj->IsIndirect() && obj->IsFree()) && obj->IsDict(); }

}  // namespace

const char* GetTriggerKey(int trigger) noexcept {
    static const char* const kKeys[] = {nullptr, "E", "X", "D",  "U", "Fo", "Bl", "PO", "PC", "PV", "PI",
                                        "O",     "C", "K", "F",  "V", "C",  "WC", "WS", "DS", "WP", "DP"};
    if (trigger < 0 || trigger >= static_cast<int>(sizeof kKeys / sizeof kKeys[0])) return nullptr;
    return kKeys[trigger];
}

SDF::Obj* GetAnnotTriggerAction(SDF::Obj* dict, int trigger) {
    if (!IsUsableDict(dict)) return nullptr;
    // Trigger 0 has to branch off here, since its table slot is null.
    if (trigger == 0) return dict->FindObj(SDF::Name("A"));
    const char* key = GetTriggerKey(trigger);
    if (!key) return nullptr;
    SDF::Obj* aa = dict->FindObj(SDF::Name("AA"));
    return IsUsableDict(aa) ? aa->FindObj(SDF::Name(key)) : nullptr;
}

}  // namespace kzr::PDF
