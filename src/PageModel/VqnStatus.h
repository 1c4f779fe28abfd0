#pragma once
// The page-model engine's status record, trace log, log files and tagged
// allocation. Every engine operation returns a signed 32-bit status (0 for
// success); a failure is recorded with vqnSetError and read back with
// vqnGetError, and success is reported by returning vqnClearError(). Nothing
// here throws or stops the process. Engine blocks come from vqnMalloc and go
// back with the C library's free. Process-wide and unguarded: the engine is
// driven from one thread at a time.

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace kzr::PageModel {

// The engine's status codes; 0 is success.
enum VqnStatusCode : std::int32_t {
    kVqnOk = 0,
    kVqnBufferTooSmall = 1,
    kVqnBadExpression = 2,
    kVqnNoSuchObject = 3,
    kVqnNoMemory = 4,
    kVqnOpenFailed = 5,
    kVqnReadFailed = 11,
    kVqnBadFormat = 14,
    kVqnCreateFailed = 16,
    kVqnOutOfRange = 19,
    kVqnStackOverflow = 20,
    kVqnWriteFailed = 22,
    kVqnNotAvailable = 26,
    kVqnLimitExceeded = 28,
    kVqnCancelled = 31,
    kVqnSystemError = 32,
    kVqnMissingKey = 34,
    kVqnTypeCheck = 35,
    kVqnBadContext = 36,
    kVqnSingleLineClip = 87,
};

struct VqnStatus {
    char message[1024];
    std::uint32_t time;
    std::uint32_t code;
    std::uint32_t subCode;
};

struct VqnLogFile {
    char* path;
    std::FILE* stream;
    std::int64_t maxSize;
    std::int64_t cutMargin;
    std::uint8_t timeStamp;
};

struct VqnHyphenDict;

// The base library's process-wide record, zero at start.
struct VqnGlobal {
    VqnStatus status;
    VqnLogFile* logFile;
    char message[2048];
    char display[2001];
    // The default hyphenation dictionary and the two blocks released with it.
    VqnHyphenDict* defaultHyphenDict;
    void* defaultHyphenAux1;
    void* defaultHyphenAux2;
};

VqnGlobal& vqnGetGlobal();

// Records a failure; the message is formatted with vsnprintf (none: empty).
// For the file codes the working folder is appended when it fits. The source
// file and line are accepted and not stored; the result carries no meaning.
int vqnSetError(const char* file, int line, std::int32_t code, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int vqnClearError();
int vqnGetError();
// The message of the last failure (empty after vqnClearError's first use).
const char* vqnGetErrorMessage();
void vqnShutdownStatus();

#define VQN_SET_ERROR(code, ...) ::kzr::PageModel::vqnSetError(__FILE__, __LINE__, (code), __VA_ARGS__)

// Size 0 gives null and leaves the status alone; a failed allocation records
// status 4 with the tag as its message.
void* vqnMalloc(std::size_t size, const char* tag);
char* vqnStrdup(const char* text);

// The trace log: off at start, nothing in the system turns it on.
void vqnTrace(const char* file, int line, const char* function, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void vqnSetTrace(bool on, const char* path);

// Formats into the message scratch area and returns it; with a record the
// line is also appended to its file, which is first cut to its maximum size.
const char* vqnLog(VqnLogFile* log, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A log-file record on path (opened for appending); null when it cannot be opened.
VqnLogFile* vqnLogFileCreate(const char* path, std::int64_t maxSize, std::int64_t cutMargin, bool timeStamp);
void vqnLogFileFree(VqnLogFile* log);

}  // namespace kzr::PageModel
