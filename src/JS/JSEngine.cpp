#include "JS/JSEngine.h"

#include <cmath>
#include <map>
#include <mutex>
#include <vector>

#include "Common/Exception.h"
#include "Common/FlexVector.h"
#include "JS/JsonPDFInfoExport.h"
#include "PDF/Annot.h"
#include "PDF/Annots/FieldValues.h"
#include "PDF/FieldEventState.h"
#include "PDF/FormScripts.h"
#include "PDF/PDFLimits.h"
#include "PDF/Font/NorvanceResources.h"
#include "PDF/JSUtils.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/Str.h"
#include "duktape.h"

namespace kzr::JS {
namespace {

constexpr const char* kEngineFile = "JS/JSEngine";

// A global of text, number or pointer, set in protected mode (a script may
// have put a setter there).
struct GlobalValue {
    const char* name;
    const std::string* text = nullptr;
    double number = 0;
    void* pointer = nullptr;
    enum Kind { e_text, e_number, e_pointer } kind = e_text;
};

duk_ret_t PutGlobalUnsafe(duk_context* ctx, void* udata) {
    const GlobalValue& g = *static_cast<const GlobalValue*>(udata);
    duk_push_global_object(ctx);
    switch (g.kind) {
        case GlobalValue::e_text:
            duk_push_lstring(ctx, g.text->data(), g.text->size());
            break;
        case GlobalValue::e_number:
            duk_push_number(ctx, g.number);
            break;
        case GlobalValue::e_pointer:
            duk_push_pointer(ctx, g.pointer);
            break;
    }
    duk_put_prop_string(ctx, -2, g.name);
    duk_pop(ctx);
    return 0;
}

bool PutGlobalText(duk_context* ctx, const char* name, const std::string& text) {
    GlobalValue g{name};
    g.text = &text;
    return RunProtected(ctx, &PutGlobalUnsafe, &g);
}

bool PutGlobalNumber(duk_context* ctx, const char* name, double number) {
    GlobalValue g{name};
    g.kind = GlobalValue::e_number;
    g.number = number;
    return RunProtected(ctx, &PutGlobalUnsafe, &g);
}

// The global as a Boolean; false when it cannot be read.
struct GlobalFlag {
    const char* name;
    bool value = false;
};

duk_ret_t ReadGlobalFlagUnsafe(duk_context* ctx, void* udata) {
    auto& flag = *static_cast<GlobalFlag*>(udata);
    duk_push_global_object(ctx);
    duk_get_prop_string(ctx, -1, flag.name);
    flag.value = duk_to_boolean(ctx, -1) != 0;
    duk_pop_2(ctx);
    return 0;
}

bool ReadGlobalFlag(duk_context* ctx, const char* name) {
    GlobalFlag flag{name};
    return RunProtected(ctx, &ReadGlobalFlagUnsafe, &flag) && flag.value;
}

// The engine's text of a number (Number.prototype.toString).
struct NumberText {
    double number;
    std::string text;
};

duk_ret_t NumberToTextUnsafe(duk_context* ctx, void* udata) {
    auto& n = *static_cast<NumberText*>(udata);
    duk_push_number(ctx, n.number);
    duk_size_t size = 0;
    const char* chars = duk_to_lstring(ctx, -1, &size);
    n.text.assign(chars, size);
    duk_pop(ctx);
    return 0;
}

duk_ret_t NativePrint(duk_context*) { return 0; }

// Where the heap keeps the document handle it published as p_doc.
constexpr const char* kStashDocKey = "kzrDocHandle";

void* HeapDocumentHandle(duk_context* ctx) {
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, kStashDocKey);
    void* handle = duk_get_pointer(ctx, -1);
    duk_pop_2(ctx);
    return handle;
}

// Native_Event(document, name, data): the first argument must be a pointer
// (a type error otherwise). The handler is the named document's; a heap
// serves one document, so only the handle it published as p_doc names one.
// Any other pointer (a script can make one of any value) is never followed:
// the event goes nowhere.
duk_ret_t NativeEvent(duk_context* ctx) {
    void* named = duk_require_pointer(ctx, 0);
    const std::string name = duk_safe_to_string(ctx, 1);
    const std::string data = duk_safe_to_string(ctx, 2);
    if (!named || named != HeapDocumentHandle(ctx)) return 0;
    JSContextRecord* record = GetHeapRecord(ctx);
    if (!record || !record->mp_event_callback) return 0;
    auto callback = reinterpret_cast<ScriptEventCallback>(record->mp_event_callback);
    callback(name.c_str(), data.c_str(), record->mp_event_user_data);
    // A fatal error in an event the callback ran left this heap broken:
    // the script calling here must not go on in it.
    if (!record->m_scripts_usable.load()) kzr_duk_throw_fatal("the heap failed in a nested event");
    return 0;
}

// print, p_doc and Native_Event.
duk_ret_t DefineNativesUnsafe(duk_context* ctx, void* udata) {
    duk_push_global_object(ctx);
    duk_push_string(ctx, "print");
    duk_push_c_function(ctx, &NativePrint, DUK_VARARGS);
    duk_def_prop(ctx, -3,
                 DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WRITABLE | DUK_DEFPROP_SET_CONFIGURABLE |
                     DUK_DEFPROP_CLEAR_ENUMERABLE);
    duk_push_pointer(ctx, udata);
    duk_put_prop_string(ctx, -2, "p_doc");
    // Kept where scripts cannot reach, for Native_Event to know it by.
    duk_push_global_stash(ctx);
    duk_push_pointer(ctx, udata);
    duk_put_prop_string(ctx, -2, kStashDocKey);
    duk_pop(ctx);
    duk_push_c_function(ctx, &NativeEvent, 3);
    duk_put_prop_string(ctx, -2, "Native_Event");
    duk_pop(ctx);
    return 0;
}

// The field-level action of the trigger has a script.
bool HasScriptAction(const PDF::Field& field, const char* trigger) {
    SDF::Obj* action = PDF::GetFieldAdditionalAction(field.GetSDFObj(), trigger);
    return action && action->IsDict() && action->FindObj(SDF::Name("JS")) != nullptr;
}

bool HasFieldAction(const PDF::Field& field, const char* trigger) {
    return PDF::GetFieldAdditionalAction(field.GetSDFObj(), trigger) != nullptr;
}

// The heap of the record after a fatal error: let go, so its memory is
// freed without the engine.
void DropBrokenHeap(JSContextRecord& record) { record.m_heap.reset(); }

// The value set directly; the field is recorded when it changed, and the
// context reloads the form on its next use.
FieldUpdateResult SetDirectly(const PDF::Field& field, SDF::Obj* value) {
    FieldUpdateResult result;
    if (PDF::SetValue(field, value, true)) {
        result.Add(field);
        if (SDF::SDFDoc* doc = field.GetSDFObj()->GetDoc()) {
            if (JSContextRecord* record = FindContextRecord(*doc)) record->m_refresh_needed.store(true);
        }
    }
    return result;
}

// The text of a value as the scripts get it: its display text, or the
// export form of a choice option when the field has one.
UString ValueScriptText(const PDF::Field& field, SDF::Obj* value) {
    const UString display = PDF::FieldValueToText(field, value);
    if (field.GetType() == PDF::Field::e_choice) {
        const UString exported = field.GetOptExportValue(display);
        if (!exported.Empty()) return exported;
    }
    return display;
}

double RoundToSixDecimals(double v) {
    if (!std::isfinite(v) || std::fabs(v) >= 1e15) return v;
    return std::round(v * 1000000.0) / 1000000.0;
}

// Sets the widget flags of a "display" value: Hidden off; Print on but for
// noPrint (2); NoView on for hidden (1) and noView (3).
void ApplyDisplay(const PDF::Field& field, int display) {
    for (SDF::Obj* widget : field.GetWidgets()) {
        PDF::Annot annot(widget);
        annot.SetFlag(PDF::Annot::e_hidden, false);
        annot.SetFlag(PDF::Annot::e_print, display != 2);
        annot.SetFlag(PDF::Annot::e_no_view, display == 1 || display == 3);
    }
}

}  // namespace

std::string LoadCompiledScript() {
    std::string text;
    if (!PDF::ReadBuiltInScript("compiled.js", text)) {
        Common::ReportText({"compiled_js.get()", __LINE__, kEngineFile, "LoadCompiledScript"},
                           "JavaScript implementation not in resource file.");
    }
    return text;
}

duk_context* CreateJSContext(SDF::SDFDoc& doc) {
    JSContextRecord& record = GetContextRecord(doc);
    std::lock_guard<std::recursive_mutex> lock(record.m_mutex);
    duk_context* ctx = CreateScriptHeap(record);
    if (!ctx) Common::ReportText({"ctx", __LINE__, kEngineFile, "CreateJSContext"}, "Failed to create a Duktape heap");
    try {
        if (!RunProtected(ctx, &DefineNativesUnsafe, &doc) ||
            !PutGlobalText(ctx, "jsonpdfinfo", WriteFormDescription(doc))) {
            Common::ReportText({"ctx", __LINE__, kEngineFile, "CreateJSContext"},
                               "The script context could not be set up.");
        }
        const std::string library = LoadCompiledScript();
        RunScript(ctx, library);
        if (duk_is_error(ctx, -1)) {
            const std::string message = duk_safe_to_string(ctx, -1);
            duk_pop(ctx);
            Common::ReportText({"false", __LINE__, kEngineFile, "CreateJSContext"},
                               ("The script library failed: " + message).c_str());
        }
        duk_pop(ctx);
        // The description comes from the document: a failure to load it
        // is the document's, and leaves the form empty to the scripts.
        RunScriptAndPop(ctx, "loadDocument(jsonpdfinfo);");
        for (const UString& script : PDF::ExtractJavaScriptNameTreeActions(doc)) {
            RunScriptAndPop(ctx, script.ConvertToUtf8());
        }
    } catch (...) {
        record.m_heap.reset();
        throw;
    }
    return ctx;
}

void UpdateJSFormDescription(SDF::SDFDoc& doc) {
    JSContextRecord& record = GetContextRecord(doc);
    std::lock_guard<std::recursive_mutex> lock(record.m_mutex);
    duk_context* ctx = record.m_heap.get();
    if (!ctx) return;
    if (PutGlobalText(ctx, "jsonpdfinfo", WriteFormDescription(doc))) {
        RunScriptAndPop(ctx, "loadDocument(jsonpdfinfo);");
    }
}

JSContextRecord& GetJSContext(SDF::SDFDoc& doc) {
    JSContextRecord& record = GetContextRecord(doc);
    std::lock_guard<std::recursive_mutex> lock(record.m_mutex);
    // After a fatal engine error no heap is made again.
    if (!record.m_scripts_usable.load()) return record;
    if (!record.m_heap) {
        CreateJSContext(doc);
        record.m_refresh_needed.store(false);
    } else if (record.m_refresh_needed.exchange(false)) {
        UpdateJSFormDescription(doc);
    }
    return record;
}

void RunKeystrokeEvent(OwnedJsonDom& result, const PDF::Field& field, const KeystrokeData& data, bool commit) {
    result.dom.Free();
    SDF::SDFDoc* doc = field.GetSDFObj() ? field.GetSDFObj()->GetDoc() : nullptr;
    if (!doc || !PDF::FormScriptsOn(*doc)) return;
    JSContextRecord& record = GetContextRecord(*doc);
    std::lock_guard<std::recursive_mutex> lock(record.m_mutex);
    try {
        // Held here: a nested event that meets a fatal error lets go of the
        // record's heap while this one still runs in it.
        const std::shared_ptr<duk_context> heap = GetJSContext(*doc).m_heap;
        duk_context* ctx = heap.get();
        if (!ctx) return;
        if (!PutGlobalText(ctx, "name", data.name.ConvertToUtf8()) ||
            !PutGlobalText(ctx, "value", data.value.ConvertToUtf8()) ||
            !PutGlobalText(ctx, "change", data.change.ConvertToUtf8()) ||
            !PutGlobalNumber(ctx, "selStart", data.sel_start) || !PutGlobalNumber(ctx, "selEnd", data.sel_end)) {
            return;
        }
        RunScriptAndPop(ctx, "var field = formHost.fields.getField(name);");
        RunScriptAndPop(ctx, commit ? "var k_event = formHost.Events.Field.create('Keystroke',field,{ 'value': value, "
                                      "'change': change,'selStart': selStart, 'selEnd': selEnd, 'willCommit' : true });"
                                    : "var k_event = formHost.Events.Field.create('Keystroke',field,{ 'value': value, "
                                      "'change': change,'selStart': selStart, 'selEnd': selEnd, 'willCommit' : false "
                                      "});");
        RunScriptAndPop(ctx, "field.triggerAction('K',k_event);");
        RunScriptAndPop(ctx,
                        "var Acroforms_event = {}; Acroforms_event.change = k_event.change; Acroforms_event.rc = "
                        "k_event.rc; ");
        const std::string json = RunScriptForText(ctx, "obj_2_json(Acroforms_event)");
        result.dom.ParseText(StringRef(json.data(), static_cast<UInt32>(json.size())));
    } catch (const std::exception& e) {
        if (!IsFatalEngineError(e)) throw;
        DropBrokenHeap(record);
        result.dom.Free();
    }
}

UString RunFormatEvent(const PDF::Field& field) {
    const UString display = PDF::FieldValueToText(field, field.GetValue());
    SDF::SDFDoc* doc = field.GetSDFObj() ? field.GetSDFObj()->GetDoc() : nullptr;
    if (!doc || !PDF::FormScriptsOn(*doc) || !HasScriptAction(field, "F")) return display;
    JSContextRecord& record = GetContextRecord(*doc);
    std::lock_guard<std::recursive_mutex> lock(record.m_mutex);
    try {
        // Held here: a nested event that meets a fatal error lets go of the
        // record's heap while this one still runs in it.
        const std::shared_ptr<duk_context> heap = GetJSContext(*doc).m_heap;
        duk_context* ctx = heap.get();
        if (!ctx) return display;
        if (!PutGlobalText(ctx, "val", display.ConvertToUtf8()) ||
            !PutGlobalText(ctx, "name", PDF::GetFullFieldName(field.GetSDFObj()).ConvertToUtf8())) {
            return display;
        }
        RunScriptAndPop(ctx, "var field = formHost.fields.getField(name); var has_field = Boolean(field);");
        if (!ReadGlobalFlag(ctx, "has_field")) return display;
        RunScriptAndPop(ctx, "var f_event = formHost.Events.Field.create('Format',field,{'value': val});");
        RunScriptAndPop(ctx, "field.triggerAction('F',f_event);");
        RunScriptAndPop(ctx, "var Acroforms_event = {}; Acroforms_event.value = f_event.value;");
        const std::string json = RunScriptForText(ctx, "obj_2_json(Acroforms_event)");
        OwnedJsonDom parsed;
        parsed.dom.ParseText(StringRef(json.data(), static_cast<UInt32>(json.size())));
        const JsonDom& dom = parsed.dom;
        StringRef text;
        if (dom.GetStringMember("value", text)) return UString::FromStdStringUtf8(std::string(text.data(), text.size()));
        JsonTypedValue number;
        if (dom.GetMember("value", number) == kJsonNumber) {
            NumberText n{number.m_number, {}};
            if (RunProtected(ctx, &NumberToTextUnsafe, &n)) return UString::FromStdStringUtf8(n.text);
        }
    } catch (const std::exception& e) {
        if (!IsFatalEngineError(e)) throw;
        DropBrokenHeap(record);
    }
    return display;
}

void ApplyUpdatedFields(duk_context* ctx, SDF::SDFDoc& doc, FieldUpdateResult& result,
                        const PDF::Field& being_set) {
    const std::string json = RunScriptForText(ctx, "obj_2_json(updatedFields); ");
    RunScriptAndPop(ctx, "updatedFields = {};");
    OwnedJsonDom parsed;
    parsed.dom.ParseText(StringRef(json.data(), static_cast<UInt32>(json.size())));
    const JsonDom& dom = parsed.dom;
    if (!dom.IsObject()) return;
    const std::string own_name = PDF::GetFullFieldName(being_set.GetSDFObj()).ConvertToUtf8();
    // The form's fields by full name (the first in walk order), walked once
    // whatever the number of names the scripts recorded.
    std::map<std::string, PDF::Field> by_name;
    bool walked = false;
    for (const StringRef& member : dom.GetMemberNames()) {
        const std::string name(member.data(), member.size());
        PDF::Field field;
        if (name == own_name) {
            field = being_set;
        } else {
            if (!walked) {
                for (PDF::FieldIterator it = PDF::FieldIterator::Begin(doc); !it.IsEnd(); it.Next()) {
                    by_name.emplace(PDF::GetFullFieldName(it.Current()).ConvertToUtf8(), it.GetField());
                }
                walked = true;
            }
            const auto found = by_name.find(name);
            if (found == by_name.end()) continue;
            // A widget kid stands for its field.
            const PDF::Field terminal = found->second.GetTerminalField();
            field = terminal.GetSDFObj() ? terminal : found->second;
        }
        if (!field.IsValid()) continue;
        JsonTypedValue entry;
        if (dom.GetMember(member, entry) != kJsonObject) continue;
        const JsonDom changes(entry.m_value);
        JsonTypedValue value;
        switch (changes.GetMember("value", value)) {
            case kJsonString: {
                const UString text =
                    UString::FromStdStringUtf8(std::string(value.m_chars, value.m_string_length));
                result.Merge(SetFieldValueFromUString(field, field.GetOptDisplayValue(text), e_direct));
                break;
            }
            case kJsonNumber: {
                NumberText n{RoundToSixDecimals(value.m_number), {}};
                if (RunProtected(ctx, &NumberToTextUnsafe, &n)) {
                    result.Merge(SetFieldValueFromUString(field, UString::FromStdStringUtf8(n.text), e_direct));
                }
                break;
            }
            case kJsonBool:
                result.Merge(SetCheckFieldValue(field, value.m_bool));
                break;
            default:
                break;
        }
        Int32 display = -1;
        if (changes.GetIntMember("display", display) && display >= 0 && display <= 3) ApplyDisplay(field, display);
        result.Add(field);
    }
}

FieldUpdateResult SetFieldValueWithScripts(const PDF::Field& field, SDF::Obj* value) {
    SDF::Obj* resolved = value ? value->Resolve(true) : nullptr;
    if (field.GetType() == PDF::Field::e_choice && resolved && resolved->IsArray()) {
        return SetFieldValue(field, value, e_direct);
    }
    SDF::SDFDoc* doc = field.GetSDFObj()->GetDoc();
    if (!doc || !PDF::FormScriptsOn(*doc)) return SetDirectly(field, value);
    JSContextRecord& record = GetContextRecord(*doc);
    std::lock_guard<std::recursive_mutex> lock(record.m_mutex);
    FieldUpdateResult result;
    try {
        // Held here: a nested event that meets a fatal error lets go of the
        // record's heap while this one still runs in it.
        const std::shared_ptr<duk_context> heap = GetJSContext(*doc).m_heap;
        duk_context* ctx = heap.get();
        if (!ctx) return SetDirectly(field, value);
        const std::string name = PDF::GetFullFieldName(field.GetSDFObj()).ConvertToUtf8();
        const std::string text = ValueScriptText(field, value).ConvertToUtf8();
        if (!PutGlobalText(ctx, "update_name", name) || !PutGlobalText(ctx, "update_value", text)) {
            return SetDirectly(field, value);
        }
        RunScriptAndPop(ctx, "var field = formHost.fields.getField(update_name); var has_field = Boolean(field);");
        if (!ReadGlobalFlag(ctx, "has_field")) return SetDirectly(field, value);

        if (HasFieldAction(field, "K")) {
            KeystrokeData data;
            data.name = UString::FromStdStringUtf8(name);
            data.value = UString::FromStdStringUtf8(text);
            data.will_commit = true;
            OwnedJsonDom keystroke;
            RunKeystrokeEvent(keystroke, field, data, true);
            if (!record.m_heap) return SetDirectly(field, value);  // a fatal error in the event
            if (!ParseEventResult(keystroke.dom).rc) {
                ApplyUpdatedFields(ctx, *doc, result, field);
                ReadPageRequest(ctx, result);
                return result;
            }
        }
        if (HasFieldAction(field, "V")) {
            RunScriptAndPop(ctx, "var v_event = formHost.Events.Field.create('Validate',field, {'value': update_value}); ");
            RunScriptAndPop(ctx, "field.triggerAction('V',v_event); if(v_event[\"rc\"]){field.setValue(v_event[\"value\"]);}");
        } else {
            RunScriptAndPop(ctx, "field.setValue(update_value);");
        }
        ApplyUpdatedFields(ctx, *doc, result, field);
        ReadPageRequest(ctx, result);
    } catch (const std::exception& e) {
        if (!IsFatalEngineError(e)) throw;
        DropBrokenHeap(record);
        // The event did not finish: the value goes in as without scripts.
        result.Merge(SetDirectly(field, value));
    }
    return result;
}

FieldUpdateResult SetFieldValue(const PDF::Field& field, SDF::Obj* value, int mode) {
    SDF::SDFDoc* doc = field.GetSDFObj() ? field.GetSDFObj()->GetDoc() : nullptr;
    if (!doc || mode == e_direct || !PDF::FormScriptsOn(*doc)) return SetDirectly(field, value);
    JSContextRecord* record = FindContextRecord(*doc);
    const bool has_context = record && record->m_heap;
    if (!has_context && !HasFieldAction(field, "V") && PDF::ExtractJavaScriptNameTreeActions(*doc).empty()) {
        return SetDirectly(field, value);
    }
    FieldUpdateResult result;
    result.Merge(SetFieldValueWithScripts(field, value));
    return result;
}

FieldUpdateResult SetFieldValueFromText(const PDF::Field& field, const UInt8* bytes, UInt32 size, int mode) {
    switch (field.GetType()) {
        case PDF::Field::e_text:
        case PDF::Field::e_choice: {
            SDF::Str text(bytes, size);
            return SetFieldValue(field, &text, mode);
        }
        case PDF::Field::e_check:
        case PDF::Field::e_radio: {
            const std::string state(reinterpret_cast<const char*>(bytes), size);
            SDF::Name name(PDF::IsOffStateName(state.c_str()) ? std::string("Off") : state);
            return SetFieldValue(field, &name, mode);
        }
        default:
            return FieldUpdateResult();
    }
}

FieldUpdateResult SetFieldValueFromUString(const PDF::Field& field, const UString& text, int mode) {
    FlexVector<char, 128> bytes;
    text.ConvertToPDFText(bytes, false);
    return SetFieldValueFromText(field, reinterpret_cast<const UInt8*>(bytes.data()),
                                 static_cast<UInt32>(bytes.size()), mode);
}

FieldUpdateResult SetCheckFieldValue(const PDF::Field& field, bool on) {
    std::string state = on ? "Yes" : "Off";
    const PDF::Field::Type type = field.GetType();
    if ((type == PDF::Field::e_check || type == PDF::Field::e_radio) && on) {
        const std::vector<SDF::Obj*> widgets = field.GetWidgets();
        if (!widgets.empty()) state = PDF::GetOnStateName(widgets.front());
    }
    return SetFieldValueFromText(field, reinterpret_cast<const UInt8*>(state.data()),
                                 static_cast<UInt32>(state.size()), e_direct);
}

void SetScriptEventCallback(SDF::SDFDoc& doc, ScriptEventCallback callback, void* user_data) {
    JSContextRecord& record = GetContextRecord(doc);
    std::lock_guard<std::recursive_mutex> lock(record.m_mutex);
    record.mp_event_callback = reinterpret_cast<void*>(callback);
    record.mp_event_user_data = user_data;
}

bool DocumentScriptsOn(SDF::SDFDoc& doc) {
    JSContextRecord* record = FindContextRecord(doc);
    return !record || record->m_scripts_usable.load();
}

namespace {

bool HookDocumentScriptsOn(SDF::SDFDoc& doc) { return DocumentScriptsOn(doc); }

UString HookRunFormatEvent(const PDF::Field& field) {
    try {
        return RunFormatEvent(field);
    } catch (const Common::Exception& e) {
        // A drawing goes on with the value as it stands.
        KZR_WARN("false", "The format script did not run: %s", e.GetMessage());
        return PDF::FieldValueToText(field, field.GetValue());
    }
}

void HookSetFieldValueFromText(const PDF::Field& field, const UString& text, int mode,
                               std::vector<PDF::Field>& changed) {
    changed = SetFieldValueFromUString(field, text, mode).fields;
}

// The field's own node or a parent up its chain has a validate action.
bool ChainHasValidateAction(SDF::Obj* node) {
    for (UInt32 depth = 0; node && depth < PDF::kMaxFieldDepth; ++depth) {
        if (!PDF::IsFieldDict(node)) return false;
        SDF::Obj* aa = node->FindObj(SDF::Name("AA"));
        if (PDF::IsFieldDict(aa) && aa->FindObj(SDF::Name("V"))) return true;
        node = node->FindObj(SDF::Name("Parent"));
    }
    return false;
}

bool FormHasCalculationOrder(SDF::SDFDoc& doc) {
    SDF::Obj* form = PDF::GetAcroFormDict(doc);
    SDF::Obj* order = form ? form->FindObj(SDF::Name("CO")) : nullptr;
    return order && !order->IsFree() && !order->IsNull();
}

bool HookSetFieldValueWithEvents(const PDF::Field& field, SDF::Obj* value, PDF::FieldEventState& state) {
    SDF::SDFDoc* doc = field.GetSDFObj() ? field.GetSDFObj()->GetDoc() : nullptr;
    if (!doc || !PDF::FormScriptsOn(*doc)) return false;
    const JSContextRecord* record = FindContextRecord(*doc);
    const bool has_context = record && record->m_heap;
    if (!has_context && !FormHasCalculationOrder(*doc) && !ChainHasValidateAction(field.GetSDFObj())) return false;
    const FieldUpdateResult result = SetFieldValueWithScripts(field, value);
    state = PDF::FieldEventState();
    for (const PDF::Field& changed : result.fields) state.m_fields.PushBack(PDF::FieldHandle(changed.GetSDFObj()));
    return true;
}

const PDF::FormScriptHooks kFormScriptHooks{&HookDocumentScriptsOn, &HookRunFormatEvent, &HookSetFieldValueFromText,
                                            &HookSetFieldValueWithEvents};

}  // namespace

void InstallFormScriptHooks() { PDF::SetFormScriptHooks(&kFormScriptHooks); }

}  // namespace kzr::JS
