#pragma once
// The identity of this process as the toolkit shows it in the names of the
// files it leaves in shared folders: the process id and the time (seconds
// since 1970) at which the identity was first asked for. Both are taken once
// per process, on first use, safely against concurrent first calls. Nothing
// here throws.
#include <string>

#include "Common/Types.h"

namespace kzr {

// This process's id.
Int32 GetProcessId() noexcept;

// Seconds since 1970 at the first use of the identity.
Int64 GetProcessStartTime() noexcept;

// "<process id>-<start time>", e.g. "4242-1700000000". The same text (and
// the same object) for the life of the process.
const std::string& GetProcessInstanceId() noexcept;

// 36 characters: a random (version 4) UUID as lower-case hexadecimal digits
// in groups of 8-4-4-4-12 joined by "-". The bits come from the system's
// random source; when it is unavailable, from a generator seeded with the
// clock and the process id, which still differs between calls.
std::string NewRandomUuidText();

// The 16 bytes of a new random (version 4) UUID, from the same source.
void NewRandomUuid(UInt8 (&bytes)[16]);

}  // namespace kzr
