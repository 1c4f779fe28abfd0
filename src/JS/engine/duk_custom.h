/* Our settings of the script engine, put in place of the override marker of
 * the engine's own configuration header when the build copies it. The
 * engine is compiled as C++ with C++ exceptions in place of longjmp, so that
 * a fatal error can leave it as an exception (JS/JSHeap.cpp) instead of
 * aborting the process.
 */
#define DUK_USE_CPP_EXCEPTIONS

/* The time limit of one evaluation: the engine asks every few thousand
 * bytecode instructions; a true answer throws a RangeError in the script. */
#define DUK_USE_INTERRUPT_COUNTER
#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) kzr_duk_exec_timeout_check(udata)

/* The native stack: every recursive path of the engine (calls, compiler,
 * JSON, regular expressions) asks before it goes deeper, so a deep script
 * fails with a RangeError before the thread's stack runs out, whatever the
 * frame sizes of the build. The same call bounds the time of regular
 * expression matching, which runs no bytecode. */
#define DUK_USE_NATIVE_STACK_CHECK() kzr_duk_native_stack_check()

/* Fatal errors without a heap handler (none are expected: every heap gets
 * one) take the same way out. */
#define DUK_USE_FATAL_HANDLER(udata, msg) kzr_duk_default_fatal((udata), (msg))

int kzr_duk_exec_timeout_check(void* udata);
int kzr_duk_native_stack_check(void);
[[noreturn]] void kzr_duk_default_fatal(void* udata, const char* msg);

/* Defined beside the engine (JS/engine/DuktapeUnit.cpp): its fatal-error
 * type is known only there. */
#if defined(__cplusplus)
#include <exception>
[[noreturn]] void kzr_duk_throw_fatal(const char* msg);
bool kzr_duk_is_fatal(const std::exception& e);
#endif
