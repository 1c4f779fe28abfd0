#pragma once
// Process-wide facts and hooks: whether a process runs (read from the Linux
// process file system), the log hook for non-fatal diagnostics, and the
// shared-object table that initialisation resets.
//
// Only the shared-object table's operations throw (its size limit, or out
// of memory); exceptions of a log handler are swallowed by LogMessage.
#include <memory>

#include "Common/RefCounted.h"
#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr {

// The start time of the process (field 22 of "/proc/<id>/stat", clock ticks
// since boot), or 0 when its entry cannot be opened or read.
UInt64 GetProcessStartTicks(Int32 process_id) noexcept;

// Whether a process with that id runs now (a reused id counts as running).
bool IsProcessRunning(Int32 process_id) noexcept;

// Receives the diagnostics passed to LogMessage. Reference-counted: the hook
// holds one reference while installed.
class LogHandler : public RefCountedObject {
public:
    // level as LogMessage got it; detail is empty for LogMessage's calls.
    virtual void Log(UInt32 level, StringRef message, StringRef detail) = 0;
};

// Installs the handler (null removes it), taking a reference and releasing
// the one of the handler it replaces. No module installs one by default; the
// one still installed at exit is released then.
void SetLogHandler(LogHandler* handler);

// Hands the message to the installed handler, if any, with an empty detail.
// Calls are serialised, so a handler never runs twice at once; a standard
// exception thrown by the handler is swallowed. Without a handler it returns
// at once. A handler must not call LogMessage or SetLogHandler itself.
void LogMessage(UInt32 level, StringRef message) noexcept;

// The shared-object table: entries of a 64-bit word and a shared reference.
struct SharedObjectEntry {
    UInt64 key = 0;
    std::shared_ptr<void> object;
};

// Replaces the table by an empty one with room reserved for capacity entries,
// then releases every reference of the old one. Initialisation calls it with
// 0. Throws kzr::StorageCapacityException when capacity is past the limit of
// the toolkit's containers.
void InitSharedObjectTable(UInt64 capacity);
// The capacity asked for by the last InitSharedObjectTable and the number of
// entries (0, 0 before the first).
UInt64 GetSharedObjectTableCapacity() noexcept;
UInt64 GetSharedObjectTableSize() noexcept;
// Adds an entry to the current table (made empty first when there is none).
void AddSharedObject(UInt64 key, std::shared_ptr<void> object);

}  // namespace kzr
