/*
 * Keeps the engine's last error, its allocation helpers, the trace output and the size-limited log
 * file. Errors and log messages are formatted into fixed buffers of one process-wide record, so a
 * returned text lasts only until the next call that writes the same buffer. vqnMalloc reports its
 * failures through vqnSetError, and the other helpers build on it. vqnLog trims the file through
 * CutLogFile before it appends a line, while tracing has its own stream, opened by the first
 * message that needs it.
 */
#include "PageModel/VqnStatus.h"

#include "PageModel/VqnFile.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

namespace kzr::PageModel {

namespace {

VqnGlobal g_vqnGlobal{};

struct TraceState {
    bool on = false;
    std::string path;
    std::FILE* stream = nullptr;
};

// Built on the first call, so tracing also works from the initialisers of other static objects.
TraceState& Trace() {
    static TraceState state;
    return state;
}

bool IsFileCode(std::int32_t code) {
    return code == kVqnOpenFailed || code == kVqnReadFailed || code == kVqnCreateFailed || code == kVqnWriteFailed;
}

// Keeps the log's lines from the first line break at or after size - keep;
// false when the file cannot be read or the kept part has no line break.
bool CutLogFile(VqnLogFile* log) {
    const std::int64_t size = vqnFileSize(log->path);
    if (size <= log->maxSize) return true;
    // With maxSize 1000 and cutMargin 200, a file of 1100 bytes keeps at most its last 800: the
    // search starts at offset 300 and what follows the next line break stays. The margin leaves
    // room, so that not every new line needs another cut.
    const std::int64_t keep = log->maxSize - log->cutMargin;
    if (keep > size) {
        vqnClearError();
        return true;
    }
    if (log->stream) {
        std::fclose(log->stream);
        log->stream = nullptr;
    }
    // The stream closed above is reopened on every way out, so the record
    // stays usable after a failed cut.
    auto reopen = [log] { log->stream = std::fopen(log->path, "a+"); };
    char* block = static_cast<char*>(vqnMalloc(static_cast<std::size_t>(size) + 1, "space for truncation store"));
    if (!block) {
        reopen();
        return false;
    }
    std::size_t got = 0;
    if (std::FILE* in = vqnFOpen(log->path, "rb")) {
        got = std::fread(block, 1, static_cast<std::size_t>(size), in);
        std::fclose(in);
    }
    // A margin larger than maxSize makes keep negative; the search then starts at the end, finds
    // nothing and the cut fails. Comparing with got also covers a read that came up short.
    const std::size_t from = keep < 0 ? static_cast<std::size_t>(size) : static_cast<std::size_t>(size - keep);
    const char* cut = from < got ? static_cast<const char*>(std::memchr(block + from, '\n', got - from)) : nullptr;
    if (!cut) {
        std::free(block);
        reopen();
        return false;
    }
    // Steps over the line break, so the file starts with a whole line.
    ++cut;
    if (std::FILE* out = vqnFOpen(log->path, "wb")) {
        std::fwrite(cut, 1, static_cast<std::size_t>(block + got - cut), out);
        std::fclose(out);
    }
    std::free(block);
    // Append mode puts further lines behind the shortened content.
    reopen();
    return true;
}

}  // namespace

VqnGlobal& vqnGetGlobal() { return g_vqnGlobal; }

int vqnSetError(const char*, int, std::int32_t code, const char* format, ...) {
    VqnStatus& status = g_vqnGlobal.status;
    // Emptied before formatting, so the arguments must not point into this message, for example
    // through vqnGetErrorMessage.
    status.message[0] = '\0';
    if (format) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(status.message, 1023, format, args);
        va_end(args);
    }
    if (IsFileCode(code)) {
        char cwd[512];
        if (getcwd(cwd, sizeof cwd)) {
            const std::size_t length = std::strlen(status.message);
            const std::size_t cwdLength = std::strlen(cwd);
            // The 10 covers the brackets, the label and the terminator. A message of 600 bytes
            // with a directory of 414 gives 1024, and the directory is left out whole instead of
            // being cut.
            if (length + cwdLength + 10 <= 1023)
                std::snprintf(status.message + length, 1023 - length, " [CWD:%s]", cwd);
        }
    }
    status.code = static_cast<std::uint32_t>(code);
    status.time = static_cast<std::uint32_t>(std::time(nullptr));
    return 0;
}

// The message and time stay, so a text from vqnGetErrorMessage does not by itself mean an error;
// vqnGetError decides that.
int vqnClearError() {
    g_vqnGlobal.status.code = 0;
    g_vqnGlobal.status.subCode = 0;
    return 0;
}

int vqnGetError() { return static_cast<int>(g_vqnGlobal.status.code); }

const char* vqnGetErrorMessage() { return g_vqnGlobal.status.message; }

void vqnShutdownStatus() { std::memset(&g_vqnGlobal.status, 0, sizeof g_vqnGlobal.status); }

void* vqnMalloc(std::size_t size, const char* tag) {
    // Null for size 0 is not an error and leaves the status alone, so a caller with a variable
    // size can't take null alone as lack of memory.
    if (size == 0) return nullptr;
    void* block = std::malloc(size);
    if (!block) vqnSetError("vqnMalloc", 656, kVqnNoMemory, "%s", tag ? tag : "");
    return block;
}

char* vqnStrdup(const char* text) {
    if (!text) return nullptr;
    const std::size_t length = std::strlen(text);
    char* copy = static_cast<char*>(vqnMalloc(length + 1, "vqnStrdup"));
    if (!copy) {
        VQN_SET_ERROR(kVqnNoMemory, "No memory for string dup");
        return nullptr;
    }
    std::memcpy(copy, text, length + 1);
    return copy;
}

void vqnSetTrace(bool on, const char* path) {
    TraceState& trace = Trace();
    trace.on = on;
    // A null or unchanged path keeps the open stream, also while tracing is off, so switching it
    // on again continues the same file. A new path is opened later by vqnTrace, which empties an
    // existing file.
    if (path && trace.path != path) {
        if (trace.stream) std::fclose(trace.stream);
        trace.stream = nullptr;
        trace.path = path;
    }
}

void vqnTrace(const char* file, int line, const char* function, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // Measuring uses up an argument list, so it gets a copy and the real formatting below still
    // has the original.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);

    TraceState& trace = Trace();
    if (!trace.on) return;
    if (!trace.stream) {
        if (trace.path.empty()) return;
        trace.stream = std::fopen(trace.path.c_str(), "w");
        if (!trace.stream) return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[16];
    // Minutes and seconds in UTC: 14:05:09 shows as 05:09.
    std::strftime(stamp, sizeof stamp, "%M:%S", &utc);
    std::fprintf(trace.stream, "%s [%s:%d:%s] %s\n", stamp, vqnBaseName(file ? file : ""), line,
                 function ? function : "", text.c_str());
    std::fflush(trace.stream);
}

const char* vqnLog(VqnLogFile* log, const char* format, ...) {
    char* text = g_vqnGlobal.message;
    text[0] = '\0';
    if (format) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, 2047, format, args);
        va_end(args);
    }
    if (!log) return text;
    // Comes before the stream test because a cut closes and reopens the stream, which can leave it
    // null. If the cut fails, the line is not written and the caller gets null. The size is
    // checked before writing, so the last line may take the file past maxSize.
    if (!CutLogFile(log)) return nullptr;
    if (!log->stream) return text;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[128];
    std::strftime(stamp, sizeof stamp, "%c", &local);
    if (log->timeStamp) std::fprintf(log->stream, "%s: ", stamp);
    std::fprintf(log->stream, "%s%s", text, "\n");
    std::fflush(log->stream);
    return text;
}

VqnLogFile* vqnLogFileCreate(const char* path, std::int64_t maxSize, std::int64_t cutMargin, bool timeStamp) {
    if (!path) return nullptr;
    auto* log = static_cast<VqnLogFile*>(vqnMalloc(sizeof(VqnLogFile), "vqnLogFile"));
    if (!log) return nullptr;
    log->path = vqnStrdup(path);
    // Path and stream are both set before the failure test, since the block comes uncleared and
    // vqnLogFileFree reads them. A failed path copy also ends as a null stream, so one test covers
    // both.
    log->stream = log->path ? vqnFOpen(path, "a+") : nullptr;
    log->maxSize = maxSize;
    log->cutMargin = cutMargin;
    log->timeStamp = timeStamp ? 1 : 0;
    if (!log->stream) {
        vqnLogFileFree(log);
        return nullptr;
    }
    return log;
}

// The global record's logFile is not reset here; whoever frees the log in use must do that before
// the next vqnProgress or vqnLog call with it.
void vqnLogFileFree(VqnLogFile* log) {
    if (!log) return;
    if (log->stream) std::fclose(log->stream);
    std::free(log->path);
    std::free(log);
}

}  // namespace kzr::PageModel
