#pragma once
// Whether form scripts run, and the script glue's entry points that the
// page and annotation layers reach. The glue (JS/) sits above them and
// installs its hooks at start-up; without hooks no script ever runs.
//
// Scripts run only when the system-wide setting and the document's own
// script flag are both on. The setting is off unless a program switches
// it on; nothing in the toolkit or the converter does.
#include <vector>

#include "Common/UString.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class Field;
struct FieldEventState;

// The system-wide script setting (off at start).
void SetFormScriptsEnabled(bool enabled) noexcept;
bool GetFormScriptsEnabled() noexcept;

struct FormScriptHooks {
    // The document's own script flag (cleared for good by a fatal engine
    // error).
    bool (*document_scripts_on)(SDF::SDFDoc& doc) = nullptr;
    // The text the field's Format event gives; the field's display value
    // when no script formats it.
    UString (*run_format_event)(const Field& field) = nullptr;
    // Sets the field's value from a text by its type, running its scripts
    // in mode 0 when they are on (1: directly); changed gets the fields
    // whose value changed, in order.
    void (*set_field_value_from_text)(const Field& field, const UString& text, int mode,
                                      std::vector<Field>& changed) = nullptr;
    // Sets the field's value through the form's script events (keystroke,
    // validate, the calculations that follow) when they apply to it: the
    // form has a calculation order, the document already has a script
    // context, or the field or a parent has a validate action. The state
    // then gets the fields the events changed, in order, and the answer is
    // true; false when the events do not apply (nothing done: the caller
    // sets the value itself).
    bool (*set_field_value_with_events)(const Field& field, SDF::Obj* value, FieldEventState& state) = nullptr;
};
// Installs the hooks (null removes them); they must outlive their use.
// Answers the ones they replace.
const FormScriptHooks* SetFormScriptHooks(const FormScriptHooks* hooks) noexcept;
const FormScriptHooks* GetFormScriptHooks() noexcept;

// The setting is on, hooks are installed and the document's flag is on.
bool FormScriptsOn(SDF::SDFDoc& doc);

}  // namespace kzr::PDF
