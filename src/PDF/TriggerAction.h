#pragma once
// The action bound to a trigger of an annotation or field dictionary:
// trigger 0 is the dictionary's /A, every other trigger a key of its /AA.
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

// Trigger numbers: 1 "E", 2 "X", 3 "D", 4 "U", 5 "Fo", 6 "Bl", 7 "PO",
// 8 "PC", 9 "PV", 10 "PI", 11 "O", 12 and 16 "C", 13 "K", 14 "F", 15 "V",
// 17 "WC", 18 "WS", 19 "DS", 20 "WP", 21 "DP".
enum AnnotTrigger : int {
    e_action_trigger_activate = 0,
    e_action_trigger_keystroke = 13,
    e_action_trigger_format = 14,
    e_action_trigger_validate = 15,
    e_action_trigger_calculate = 16,
};

// The /AA key of a trigger; null for trigger 0 and numbers outside the table.
const char* GetTriggerKey(int trigger) noexcept;

// The action object of the trigger, or null: null unless dict exists, is no
// free entry and is a dictionary, and for a /AA that is missing, free or no
// dictionary.
SDF::Obj* GetAnnotTriggerAction(SDF::Obj* dict, int trigger);

}  // namespace kzr::PDF
