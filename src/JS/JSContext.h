#pragma once
// The glue between a document and its script engine heap: the per-document
// record, the heap's creation with our allocator and fatal-error handler,
// the running of one script text, the page a script asks for, the script of
// an action and the result of an event.
//
// Every script text comes from a document. Each evaluation runs against
// the time limit and each heap against the memory limit of JS/JSLimits.h;
// deep recursion of every kind (script calls, native calls, the compiler,
// JSON, regular expressions) ends in the engine's own error before the
// thread's stack runs out. A script stopped by a limit ends with an error
// and a warning report, and the heap stays usable for the next script.
//
// A fatal engine error (an error outside any protected call, or an internal
// failure) reports "Fatal JavaScript error occurred: <message>.Shutting down
// JS engine." as a warning, clears the record's scripts-usable flag and
// leaves the engine as a duk_fatal_exception (the engine's own type); the
// heap it came from is never entered again and its memory is freed without
// the engine (its state is not to be trusted), when the record lets it go.
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Common/UString.h"
#include "PDF/Field.h"
#include "SDF/SDFDocInternal.h"
#include "SDF/SDFFwd.h"

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace kzr {
class JsonDom;
}  // namespace kzr

namespace kzr::JS {

// A callback the embedding program registers for the events scripts send
// through Native_Event: the event name, the event data and the user data.
using ScriptEventCallback = void (*)(const char* event_name, const char* event_data, void* user_data);

// The script state of one document, owned by the document (SDF slot of
// SDF/SDFDocInternal.h) and made on first use.
struct JSContextRecord : SDF::iDocScriptState {
    ~JSContextRecord() override;

    // Held for the whole of every use of the record and its engine.
    std::recursive_mutex m_mutex;
    // The event callback and its user data (SetScriptEventCallback).
    void* mp_event_callback = nullptr;
    void* mp_event_user_data = nullptr;
    // The form changed since the description was loaded: the next use
    // reloads it.
    std::atomic<bool> m_refresh_needed{false};
    // Cleared for good by a fatal engine error; while false, value updates
    // take the direct path.
    std::atomic<bool> m_scripts_usable{true};
    // The engine heap; the last owner destroys it (or, after a fatal
    // error, frees its memory).
    std::shared_ptr<duk_context> m_heap;
};

// The record of the document, made when there is none.
JSContextRecord& GetContextRecord(SDF::SDFDoc& doc);
// The record when the document has one, else null.
JSContextRecord* FindContextRecord(SDF::SDFDoc& doc);

// The result of one script event: rc false means the script rejected the
// change; change is the text the script put in place of the user's change.
struct EventResult {
    bool rc = true;
    UString change;
};

// What a value update changed: the fields whose value changed, in the order
// they changed, and the page a script asked to show (viewState._pageNum).
struct FieldUpdateResult {
    std::vector<PDF::Field> fields;
    std::optional<Int32> requested_page;

    // Records the field unless it is recorded already.
    void Add(const PDF::Field& field);
    // Adds the other result's fields (and its page request, when it has one).
    void Merge(const FieldUpdateResult& other);
};

// The engine's fatal-error callback: clears the record's scripts-usable
// flag (the record is the heap's, or none when user_data is null), passes
// the message to the warning report and leaves as a duk_fatal_exception.
[[noreturn]] void fatal_handler(void* user_data, const char* message);

// A new heap for the record, with our allocator (the memory limit of
// JSLimits.h), the time and stack checks and fatal_handler; it replaces the
// record's heap, and the record's address is kept in the heap stash under
// "\xFF" "jscontext". Null when the engine cannot make a heap (the memory
// limit too small for one, or no memory).
duk_context* CreateScriptHeap(JSContextRecord& record);

// Evaluates the text in protected mode against the time limit; a failing
// script leaves its error object, and a script stopped by a limit is also
// reported. One value (the result or the error) is left on the stack for
// the caller to pop. The caller holds the record's mutex. A fatal engine
// error passes as duk_fatal_exception.
void RunScript(duk_context* ctx, const std::string& text);
// Runs fn(ctx, udata) as a protected engine call against the time limit
// (it may reach script code: a setter, a toString); its result is popped.
// False when it failed (a limit is reported).
bool RunProtected(duk_context* ctx, int (*fn)(duk_context* ctx, void* udata), void* udata);
// RunScript, then the value on top as text (the engine's safe conversion)
// and the value popped.
std::string RunScriptForText(duk_context* ctx, const std::string& text);
// RunScript with the value popped.
void RunScriptAndPop(duk_context* ctx, const std::string& text);

// Reads viewState._pageNum; a number other than -1 (leading blanks and a
// sign allowed, trailing text ignored, within 32 bits) is stored in the
// result and the variable is set back to -1.
void ReadPageRequest(duk_context* ctx, FieldUpdateResult& result);

// The script of an action's "JS" entry in UTF-8; empty without one.
std::string GetActionScript(SDF::Obj* action);

// rc and change of a parsed event result; rc true and no change when the
// members are missing or of another kind.
EventResult ParseEventResult(const JsonDom& value);

// True for the exception a fatal engine error leaves by.
bool IsFatalEngineError(const std::exception& e);

// The heap's record, read from the stash; null when it holds none.
JSContextRecord* GetHeapRecord(duk_context* ctx);

}  // namespace kzr::JS
