#pragma once
// Progress reports of long engine operations: one call formats a message,
// lets at most about three reports a second through (by processor time),
// hands changed messages to the host and asks the host whether to cancel.
// A cancelled record stays cancelled, and each later changed message sets
// status 31 again. The clock stamps are process-wide and unguarded.

#include <cstdint>

namespace kzr::PageModel {

struct VqnProgress {
    std::int32_t cancelled;
    // The last text handed to the host (UTF-8, terminated).
    char lastText[1024];
    int (*cancelCheck)(void* host);
    void (*progress)(void* host, std::int32_t value, const char* text);
    void (*finish)(void* host);
    void* host;
};

// Messages are cut to this many characters (and to what lastText holds).
constexpr int kVqnProgressMaxChars = 399;

// Returns 31 when this call found the operation cancelled, else 0. Without a
// record or progress function the message goes to the engine log.
int vqnProgress(VqnProgress* record, std::int32_t value, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Calls the finish function, clears the record and frees it; null is fine.
void vqnProgressFree(VqnProgress* record);
// The process-wide record, created zeroed on first use (null when that
// fails); vqnProgressFree of it lets the next use create a new one.
VqnProgress* vqnProgressGlobal();

// Processor time in microseconds; null restores the C library's clock. Both
// stamps go back to their start (no report yet, last check at 0).
using VqnProgressClock = std::int64_t (*)();
void vqnProgressSetClock(VqnProgressClock clock);

}  // namespace kzr::PageModel
