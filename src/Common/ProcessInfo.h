#pragma once
// What the Linux process file system tells about other processes. Nothing
// here throws: an entry that cannot be read gives 0 or false.
#include "Common/Types.h"

namespace kzr::Common {

// The start time of the process (field 22 of "/proc/<id>/stat", clock ticks
// since boot), or 0 when its entry cannot be opened or read.
UInt64 GetProcessStartTime(Int32 process_id) noexcept;

}  // namespace kzr::Common

namespace kzr {

// Whether a process with that id runs now (a reused id counts as running).
bool IsProcessAlive(Int32 process_id) noexcept;

}  // namespace kzr
