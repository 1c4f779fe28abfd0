/*
 * Throttles progress messages, passes changed ones to the host's callbacks and turns a cancel
 * request into a lasting state of the record. vqnProgress puts a message through two gates, the
 * processor clock and then a comparison with the last text, before the host sees it. Both time
 * stamps are shared between records, so a report on one record also holds back the next report on
 * another.
 */
#include "PageModel/VqnProgress.h"

#include "PageModel/VqnStatus.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

namespace kzr::PageModel {

namespace {

// Reports and cancel checks come at most this often (microseconds of processor time).
constexpr std::int64_t kVqnProgressInterval = 333332;
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::min();

std::int64_t ProcessorMicros() {
    const std::clock_t now = std::clock();
    if (now == static_cast<std::clock_t>(-1)) return 0;
    return static_cast<std::int64_t>(static_cast<double>(now) * (1e6 / CLOCKS_PER_SEC));
}

VqnProgressClock g_clock = ProcessorMicros;
// The first report always gets through.
std::int64_t g_lastReport = kNever;
// Unlike kNever, 0 holds the first cancel check back until more than 333332 microseconds of
// processor time are used.
std::int64_t g_lastCheck = 0;
VqnProgress* g_global = nullptr;

// kNever is tested first because subtracting the smallest 64-bit value would overflow. A
// difference of exactly 333332 is still too early.
bool Elapsed(std::int64_t now, std::int64_t since) { return since == kNever || now - since > kVqnProgressInterval; }

// Cuts UTF-8 text to at most maxChars characters and maxBytes bytes, never
// inside a sequence.
void CutUtf8(char* text, int maxChars, std::size_t maxBytes) {
    std::size_t end = 0;
    for (int chars = 0; text[end] && chars < maxChars; ++chars) {
        std::size_t next = end + 1;
        while (text[next] && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
        // With maxBytes 4, "a" and a two-byte character end at 3; a three-byte one after them
        // would end at 6 and is dropped whole.
        if (next > maxBytes) break;
        end = next;
    }
    text[end] = '\0';
}

}  // namespace

int vqnProgress(VqnProgress* record, std::int32_t value, const char* format, ...) {
    const std::int64_t now = g_clock();
    if (!Elapsed(now, g_lastReport)) return 0;
    // Stamped before the texts are compared, so an unchanged message uses up the interval too.
    g_lastReport = now;

    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format ? format : "", args);
    va_end(args);

    if (!record || !record->progress) {
        vqnLog(vqnGetGlobal().logFile, "%s\n", text);
        return 0;
    }
    // The host keeps what lastText can hold, so it is given no more.
    CutUtf8(text, kVqnProgressMaxChars, sizeof record->lastText - 1);
    if (std::strcmp(text, record->lastText) == 0) return 0;
    record->progress(record->host, value, text);
    std::memcpy(record->lastText, text, std::strlen(text) + 1);
    if (!record->cancelled && Elapsed(now, g_lastCheck)) {
        g_lastCheck = now;
        if (record->cancelCheck && record->cancelCheck(record->host)) record->cancelled = 1;
    }
    if (!record->cancelled) return 0;
    VQN_SET_ERROR(kVqnCancelled, "User cancelled operation");
    return kVqnCancelled;
}

void vqnProgressFree(VqnProgress* record) {
    if (!record) return;
    // Must run before the clearing, which wipes the host pointer.
    if (record->finish) record->finish(record->host);
    std::memset(record, 0, sizeof *record);
    if (record == g_global) g_global = nullptr;
    std::free(record);
}

VqnProgress* vqnProgressGlobal() {
    if (!g_global) {
        g_global = static_cast<VqnProgress*>(vqnMalloc(sizeof(VqnProgress), "VqnProgress"));
        if (g_global) std::memset(g_global, 0, sizeof *g_global);
    }
    return g_global;
}

void vqnProgressSetClock(VqnProgressClock clock) {
    g_clock = clock ? clock : ProcessorMicros;
    g_lastReport = kNever;
    g_lastCheck = 0;
}

}  // namespace kzr::PageModel
