#pragma once
// Form scripts of a document and the field value updates that run them.
// One script context per document (JS/JSContext.h), made on first use: the
// engine heap, the globals "print", "p_doc", "Native_Event" and
// "jsonpdfinfo" (the form description, JS/JsonPDFInfoExport.h), the script
// library "compiled.js" of the built-in resource document, then the
// document's own scripts. The field events (keystroke, format, validate and
// the calculations the library runs) are evaluated in it under the
// record's lock, each snippet against the limits of JS/JSLimits.h.
//
// Scripts run only when the system-wide setting (PDF/FormScripts.h) and the
// document's own script flag are both on; otherwise every value update is
// set directly. A fatal engine error switches the document's flag off for
// good: the event that met it, and every later one, takes the direct path.
// Script errors never reach the caller; the two configuration failures do,
// as kzr::Common::Exception with the source "JS/JSEngine".
#include <string>

#include "Common/JsonDom.h"
#include "Common/UString.h"
#include "JS/JSContext.h"
#include "PDF/Field.h"
#include "SDF/SDFFwd.h"

namespace kzr::JS {

// One keystroke of a field.
struct KeystrokeData {
    UString name;
    UString value;
    UString change;
    Int32 sel_start = 0;
    Int32 sel_end = 0;
    bool will_commit = false;
};

// A parsed JSON document freed when it goes (JsonDom leaves that to its
// owner).
struct OwnedJsonDom {
    OwnedJsonDom() = default;
    OwnedJsonDom(const OwnedJsonDom&) = delete;
    OwnedJsonDom& operator=(const OwnedJsonDom&) = delete;
    ~OwnedJsonDom() { dom.Free(); }
    JsonDom dom;
};

// Value update modes: scripts allowed, or the value set directly.
enum SetValueMode : int { e_with_scripts = 0, e_direct = 1 };

// A new script context in the document's record (its lock held by the
// caller). Fails with "Failed to create a Duktape heap" and "JavaScript
// implementation not in resource file."; an error of the library's own
// text fails too, and the record is left without a heap.
duk_context* CreateJSContext(SDF::SDFDoc& doc);
// Writes the description anew into the existing context and reloads it.
void UpdateJSFormDescription(SDF::SDFDoc& doc);
// The document's record with a ready context: made when there is none,
// reloaded when a change was flagged.
JSContextRecord& GetJSContext(SDF::SDFDoc& doc);
// The text of the script library (the stream "compiled.js" of the /JS
// dictionary of the built-in resource document).
std::string LoadCompiledScript();

// The Keystroke event of the field; result gets the event's JSON result
// (members "change" and "rc"), or nothing when there is none.
void RunKeystrokeEvent(OwnedJsonDom& result, const PDF::Field& field, const KeystrokeData& data, bool commit);
// The text the field's Format event gives; the field's display value when
// the field has no format script, scripts are off or the event gives none.
UString RunFormatEvent(const PDF::Field& field);

FieldUpdateResult SetFieldValueWithScripts(const PDF::Field& field, SDF::Obj* value);
FieldUpdateResult SetFieldValue(const PDF::Field& field, SDF::Obj* value, int mode);
// The value as PDF text-string bytes: a string for text and choice fields,
// a name for check boxes and radio buttons ("Off" in any letter case is
// Off); other types change nothing.
FieldUpdateResult SetFieldValueFromText(const PDF::Field& field, const UInt8* bytes, UInt32 size, int mode);
FieldUpdateResult SetFieldValueFromUString(const PDF::Field& field, const UString& text, int mode = e_direct);
// The on-state (or Off) of a check box or radio button; "Yes" or "Off" for
// other types; set directly.
FieldUpdateResult SetCheckFieldValue(const PDF::Field& field, bool on);

// Applies what the scripts recorded in updatedFields and empties it.
void ApplyUpdatedFields(duk_context* ctx, SDF::SDFDoc& doc, FieldUpdateResult& result, const PDF::Field& being_set);

// Registers the callback of Native_Event for the document (null removes it).
void SetScriptEventCallback(SDF::SDFDoc& doc, ScriptEventCallback callback, void* user_data);
// The document's own script flag: true until a fatal engine error.
bool DocumentScriptsOn(SDF::SDFDoc& doc);
// Installs the hooks of PDF/FormScripts.h (start-up).
void InstallFormScriptHooks();

}  // namespace kzr::JS
