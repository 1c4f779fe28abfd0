#include "JS/JSContext.h"

#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Common/Exception.h"
#include "Common/JsonDom.h"
#include "JS/JSLimits.h"
#include "PDF/JSUtils.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "duktape.h"

namespace kzr::JS {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<UInt32> g_script_time_limit_ms{kDefaultScriptTimeLimitMs};
std::atomic<UInt64> g_script_heap_limit{kDefaultScriptHeapBytes};

constexpr char kStashRecordKey[] = "\xFF" "jscontext";

// The header of every block the engine gets from us: the blocks of one heap
// form a list, so that a heap left by a fatal error can be freed without
// running the engine on its damaged state. 32 bytes keep malloc's 16-byte
// alignment for the engine's data.
struct alignas(16) HeapBlock {
    HeapBlock* prev;
    HeapBlock* next;
    std::size_t size;
};

// The heap's user data: its record, its memory account, the deadline of
// the running evaluation and what stopped the last one.
struct HeapControl {
    JSContextRecord* record = nullptr;
    HeapBlock* blocks = nullptr;
    UInt64 bytes = 0;
    UInt64 limit = 0;
    bool has_deadline = false;
    Clock::time_point deadline;
    bool timed_out = false;
    bool alloc_refused = false;
    // Set by a fatal error: the engine's state is not to be trusted.
    bool broken = false;
};

void LinkBlock(HeapControl& c, HeapBlock* b) {
    b->prev = nullptr;
    b->next = c.blocks;
    if (c.blocks) c.blocks->prev = b;
    c.blocks = b;
}

void UnlinkBlock(HeapControl& c, HeapBlock* b) {
    if (b->prev) b->prev->next = b->next;
    else c.blocks = b->next;
    if (b->next) b->next->prev = b->prev;
}

bool HeapCanTake(HeapControl& c, std::size_t more) {
    if (more > c.limit || c.bytes > c.limit - more) {
        c.alloc_refused = true;
        return false;
    }
    return true;
}

void* HeapAlloc(void* udata, duk_size_t size) {
    HeapControl& c = *static_cast<HeapControl*>(udata);
    if (size == 0) return nullptr;
    if (size > SIZE_MAX - sizeof(HeapBlock) || !HeapCanTake(c, size)) return nullptr;
    auto* b = static_cast<HeapBlock*>(std::malloc(sizeof(HeapBlock) + size));
    if (!b) return nullptr;
    b->size = size;
    LinkBlock(c, b);
    c.bytes += size;
    return b + 1;
}

void HeapFree(void* udata, void* ptr) {
    if (!ptr) return;
    HeapControl& c = *static_cast<HeapControl*>(udata);
    HeapBlock* b = static_cast<HeapBlock*>(ptr) - 1;
    UnlinkBlock(c, b);
    c.bytes -= b->size;
    std::free(b);
}

void* HeapRealloc(void* udata, void* ptr, duk_size_t size) {
    if (!ptr) return HeapAlloc(udata, size);
    if (size == 0) {
        HeapFree(udata, ptr);
        return nullptr;
    }
    HeapControl& c = *static_cast<HeapControl*>(udata);
    HeapBlock* b = static_cast<HeapBlock*>(ptr) - 1;
    if (size > SIZE_MAX - sizeof(HeapBlock)) return nullptr;
    if (size > b->size && !HeapCanTake(c, size - b->size)) return nullptr;
    UnlinkBlock(c, b);
    auto* moved = static_cast<HeapBlock*>(std::realloc(b, sizeof(HeapBlock) + size));
    if (!moved) {
        LinkBlock(c, b);
        return nullptr;
    }
    c.bytes = c.bytes - moved->size + size;
    moved->size = size;
    LinkBlock(c, moved);
    return moved + 1;
}

// Frees every block without the engine, then the control.
void AbandonHeap(HeapControl* c) noexcept {
    for (HeapBlock* b = c->blocks; b;) {
        HeapBlock* next = b->next;
        std::free(b);
        b = next;
    }
    delete c;
}

// The deleter of the record's shared pointer.
struct HeapRelease {
    HeapControl* control;
    void operator()(duk_context* ctx) const noexcept {
        if (!control->broken) {
            // Finalizers of the script may run now: bound them as well.
            control->has_deadline = true;
            control->deadline = Clock::now() + std::chrono::milliseconds(GetScriptTimeLimitMs());
            // A fatal error inside the destruction must not reach the
            // record, which is going.
            control->record = nullptr;
            control->broken = true;
            try {
                duk_destroy_heap(ctx);
            } catch (...) {
                // A fatal error while destroying: the blocks go below.
            }
        }
        AbandonHeap(control);
    }
};

HeapControl* GetControl(duk_context* ctx) {
    duk_memory_functions funcs;
    duk_get_memory_functions(ctx, &funcs);
    return static_cast<HeapControl*>(funcs.udata);
}

// The native stack of the calling thread: the lowest address deep
// recursion may reach, computed once per thread.
thread_local const char* t_stack_floor = nullptr;
// The heap whose evaluation runs on this thread (for the time check of
// paths that run no bytecode), and a counter to ask the clock seldom.
thread_local HeapControl* t_running = nullptr;
thread_local unsigned t_stack_checks = 0;

const char* StackFloor() {
    if (t_stack_floor) return t_stack_floor;
    pthread_attr_t attr;
    void* low = nullptr;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstack(&attr, &low, &size);
        pthread_attr_destroy(&attr);
    }
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    if (!low || size <= kScriptStackReserveBytes) {
        // Unknown bounds: allow 1 MiB below the present frame.
        t_stack_floor = here - (std::size_t{1} << 20);
    } else {
        t_stack_floor = static_cast<const char*>(low) + kScriptStackReserveBytes;
    }
    return t_stack_floor;
}

bool DeadlinePassed(HeapControl& c) {
    if (!c.has_deadline) return false;
    if (Clock::now() < c.deadline) return false;
    c.timed_out = true;
    return true;
}

// Sets the evaluation's deadline and clears what stopped the last one; puts
// back the previous evaluation's state at the end (an event callback may
// run a nested evaluation).
class EvaluationScope {
public:
    explicit EvaluationScope(duk_context* ctx) : m_control(GetControl(ctx)), m_outer(t_running) {
        m_had_deadline = m_control->has_deadline;
        if (!m_had_deadline) {
            m_control->has_deadline = true;
            m_control->deadline = Clock::now() + std::chrono::milliseconds(GetScriptTimeLimitMs());
        }
        m_control->timed_out = false;
        m_control->alloc_refused = false;
        t_running = m_control;
    }
    ~EvaluationScope() {
        t_running = m_outer;
        if (!m_had_deadline) m_control->has_deadline = false;
    }
    EvaluationScope(const EvaluationScope&) = delete;
    EvaluationScope& operator=(const EvaluationScope&) = delete;

    HeapControl& Control() { return *m_control; }

private:
    HeapControl* m_control;
    HeapControl* m_outer;
    bool m_had_deadline = false;
};

void ReportStopped(HeapControl& c) {
    if (c.timed_out) {
        KZR_WARN("false", "A JavaScript evaluation was stopped after its time limit of %u ms.",
                 static_cast<unsigned>(GetScriptTimeLimitMs()));
    } else if (c.alloc_refused) {
        KZR_WARN("false", "A JavaScript evaluation was stopped at its memory limit of %llu bytes.",
                 static_cast<unsigned long long>(c.limit));
    }
}

std::unique_ptr<SDF::iDocScriptState> MakeRecord() { return std::make_unique<JSContextRecord>(); }

}  // namespace
}  // namespace kzr::JS

// The engine's configuration hooks (JS/engine/duk_custom.h).
int kzr_duk_exec_timeout_check(void* udata) {
    return udata && kzr::JS::DeadlinePassed(*static_cast<kzr::JS::HeapControl*>(udata)) ? 1 : 0;
}

int kzr_duk_native_stack_check(void) {
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    if (here < kzr::JS::StackFloor()) return 1;
    // Regular expressions run no bytecode: their time is asked here.
    if (kzr::JS::t_running && (++kzr::JS::t_stack_checks & 0xFFF) == 0) {
        return kzr::JS::DeadlinePassed(*kzr::JS::t_running) ? 1 : 0;
    }
    return 0;
}

void kzr_duk_default_fatal(void* udata, const char* msg) {
    // Without a heap there is no user data of ours to trust.
    kzr::JS::fatal_handler(nullptr, msg);
}

namespace kzr::JS {

void SetScriptTimeLimitMs(UInt32 ms) noexcept { g_script_time_limit_ms.store(ms ? ms : 1); }
UInt32 GetScriptTimeLimitMs() noexcept { return g_script_time_limit_ms.load(); }
void SetScriptHeapLimitBytes(UInt64 bytes) noexcept { g_script_heap_limit.store(bytes); }
UInt64 GetScriptHeapLimitBytes() noexcept { return g_script_heap_limit.load(); }

JSContextRecord::~JSContextRecord() = default;

JSContextRecord& GetContextRecord(SDF::SDFDoc& doc) {
    return static_cast<JSContextRecord&>(SDF::GetDocScriptState(*doc.GetImpl(), &MakeRecord));
}

JSContextRecord* FindContextRecord(SDF::SDFDoc& doc) {
    return static_cast<JSContextRecord*>(SDF::FindDocScriptState(*doc.GetImpl()));
}

void FieldUpdateResult::Add(const PDF::Field& field) {
    for (const PDF::Field& f : fields) {
        if (f == field) return;
    }
    fields.push_back(field);
}

void FieldUpdateResult::Merge(const FieldUpdateResult& other) {
    for (const PDF::Field& f : other.fields) Add(f);
    if (other.requested_page) requested_page = other.requested_page;
}

void fatal_handler(void* user_data, const char* message) {
    auto* control = static_cast<HeapControl*>(user_data);
    if (control) {
        control->broken = true;
        if (control->record) control->record->m_scripts_usable.store(false);
    }
    const char* text = message ? message : "";
    Common::Warn({"false", __LINE__, "JS/JSContext", "fatal_handler"},
                 "Fatal JavaScript error occurred: %s.Shutting down JS engine.", text);
    // Returning would let the engine go on in an undefined state: leave it
    // by the one exception its catch blocks pass on.
    kzr_duk_throw_fatal(text);
}

duk_context* CreateScriptHeap(JSContextRecord& record) {
    auto* control = new HeapControl();
    control->record = &record;
    control->limit = GetScriptHeapLimitBytes();
    duk_context* ctx = nullptr;
    try {
        ctx = duk_create_heap(&HeapAlloc, &HeapRealloc, &HeapFree, control, &fatal_handler);
    } catch (const std::exception& e) {
        if (!kzr_duk_is_fatal(e)) throw;
        ctx = nullptr;
    }
    if (!ctx) {
        AbandonHeap(control);
        return nullptr;
    }
    // When the shared pointer cannot be made it destroys the heap through
    // the deleter, and the failure passes.
    record.m_heap = std::shared_ptr<duk_context>(ctx, HeapRelease{control});
    // The stash entry is made in protected mode: it allocates.
    struct StashRecord {
        static duk_ret_t Put(duk_context* c, void* udata) {
            duk_push_global_stash(c);
            duk_push_pointer(c, udata);
            duk_put_prop_string(c, -2, kStashRecordKey);
            duk_pop(c);
            return 0;
        }
    };
    if (duk_safe_call(ctx, &StashRecord::Put, &record, 0, 1) != DUK_EXEC_SUCCESS) {
        duk_pop(ctx);
        record.m_heap.reset();
        return nullptr;
    }
    duk_pop(ctx);
    return ctx;
}

JSContextRecord* GetHeapRecord(duk_context* ctx) {
    struct StashRead {
        static duk_ret_t Get(duk_context* c, void* udata) {
            duk_push_global_stash(c);
            duk_get_prop_string(c, -1, kStashRecordKey);
            *static_cast<void**>(udata) = duk_get_pointer(c, -1);
            duk_pop_2(c);
            return 0;
        }
    };
    void* found = nullptr;
    if (duk_safe_call(ctx, &StashRead::Get, &found, 0, 1) != DUK_EXEC_SUCCESS) found = nullptr;
    duk_pop(ctx);
    return static_cast<JSContextRecord*>(found);
}

void RunScript(duk_context* ctx, const std::string& text) {
    EvaluationScope scope(ctx);
    if (text.size() > kMaxScriptTextBytes) {
        KZR_WARN("false", "A JavaScript text of %llu bytes was not run.",
                 static_cast<unsigned long long>(text.size()));
        duk_push_undefined(ctx);
        return;
    }
    const duk_int_t rc = duk_eval_raw(ctx, text.c_str(), 0,
                                      0 /*args*/ | DUK_COMPILE_EVAL | DUK_COMPILE_SAFE | DUK_COMPILE_NOSOURCE |
                                          DUK_COMPILE_STRLEN | DUK_COMPILE_NOFILENAME);
    if (rc != 0) {
        // The trace is read as a viewer would log it; nothing leaves.
        if (duk_is_object(ctx, -1)) {
            duk_get_prop_string(ctx, -1, "stack");
            duk_pop(ctx);
        }
        ReportStopped(scope.Control());
    }
}

bool RunProtected(duk_context* ctx, int (*fn)(duk_context* ctx, void* udata), void* udata) {
    EvaluationScope scope(ctx);
    const duk_int_t rc = duk_safe_call(ctx, fn, udata, 0, 1);
    duk_pop(ctx);
    if (rc != DUK_EXEC_SUCCESS) ReportStopped(scope.Control());
    return rc == DUK_EXEC_SUCCESS;
}

std::string RunScriptForText(duk_context* ctx, const std::string& text) {
    RunScript(ctx, text);
    std::string out;
    {
        // The conversion may run a script's toString: bound it too.
        EvaluationScope scope(ctx);
        duk_size_t size = 0;
        const char* chars = duk_safe_to_lstring(ctx, -1, &size);
        if (chars) out.assign(chars, size);
    }
    duk_pop(ctx);
    return out;
}

void RunScriptAndPop(duk_context* ctx, const std::string& text) {
    RunScript(ctx, text);
    duk_pop(ctx);
}

void ReadPageRequest(duk_context* ctx, FieldUpdateResult& result) {
    const std::string text = RunScriptForText(ctx, "viewState._pageNum; ");
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long number = std::strtoll(start, &end, 10);
    if (end == start || errno == ERANGE || number < INT32_MIN || number > INT32_MAX) return;
    if (number == -1) return;
    RunScriptAndPop(ctx, "viewState._pageNum = -1");
    result.requested_page = static_cast<Int32>(number);
}

bool IsFatalEngineError(const std::exception& e) { return kzr_duk_is_fatal(e); }

std::string GetActionScript(SDF::Obj* action) {
    if (!action || !action->IsDict()) return std::string();
    SDF::Obj* js = action->FindObj(SDF::Name("JS"));
    if (!js) return std::string();
    return PDF::GetScriptText(js).ConvertToUtf8();
}

EventResult ParseEventResult(const JsonDom& value) {
    EventResult result;
    if (value.FindMember("rc")) {
        bool rc = true;
        if (value.GetBoolMember("rc", rc)) result.rc = rc;
    }
    StringRef change;
    if (value.GetStringMember("change", change)) {
        result.change = UString::FromStdStringUtf8(std::string(change.data(), change.size()));
    }
    return result;
}

}  // namespace kzr::JS
