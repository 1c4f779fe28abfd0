#pragma once
// The JSON view of a form that the script engine loads: one object per
// field (name, value, default value, type, options, flags and the script
// actions of its calculate, validate, keystroke and format triggers) and
// the calculation order. Written through the key-value serializer
// interface; the caller owns the serializer and the surrounding structure.
//
// Everything comes from the file. Action chains end at an action met
// before and after kMaxActionChainLength actions; the option values, the
// scripts of one chain and the names of the calculation order are each cut
// with a warning after kMaxFieldExportTextBytes. Each writer returns the
// serializer on which the next call is made. Failures of Field::GetFlag
// (an invalid field) and Field::GetOpt (a /Parent chain that ends without a
// named field) pass to the caller, as do those of the object layer.
#include <string>

#include "PDF/Field.h"
#include "SDF/SDFFwd.h"

namespace kzr {
class KeyValueSerializerBase;
}  // namespace kzr

namespace kzr::PDF {

// The array "calculationOrder": the full names of the valid fields of the
// form's /CO, in its order; empty without a form or a /CO array.
KeyValueSerializerBase& WriteCalculationOrder(KeyValueSerializerBase& out, SDF::SDFDoc& doc);

// One object without a key: "name", "value" and "defaultValue" when the
// field has them, "type" (the /FT name), "options" when it has /Opt (the
// export value of each pair, each plain string; other items skipped),
// "flags" (words of the edit, push-button, radio, combo, multiline,
// read-only and multi-select flags, in that order) and "actions".
KeyValueSerializerBase& WriteField(KeyValueSerializerBase& out, const Field& field);

// The object "actions" with an array for each of the triggers "C", "V", "K"
// and "F" that the field or an ancestor has; nothing when none has one.
KeyValueSerializerBase& WriteFieldActions(KeyValueSerializerBase& out, const Field& field);

// One object {"name": "JavaScript", "javascript": script} per script action
// of the chain from action along /Next; other actions are passed over.
KeyValueSerializerBase& WriteActionChain(KeyValueSerializerBase& out, SDF::Obj* action);

// The text of a value in UTF-8: a string's text, a number as the standard
// stream writes it ("12", "0.5"), a name's text, "true" or "false"; empty
// for other kinds and null.
std::string FieldValueToJsonText(SDF::Obj* value);

}  // namespace kzr::PDF
