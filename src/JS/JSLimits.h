#pragma once
// The limits of form scripts. Every script text comes from a document, so
// each evaluation runs against a time limit and each engine heap against a
// memory limit; both are settings (process-wide, read when an evaluation
// starts or a heap is made) with the defaults below.
#include <cstddef>

#include "Common/Types.h"

namespace kzr::JS {

// Time one script evaluation may run before the engine stops it with an
// error (its catch blocks cannot go on: the check keeps firing).
constexpr UInt32 kDefaultScriptTimeLimitMs = 2000;
// Bytes one engine heap may hold at a time; an allocation beyond them fails
// as the engine's out-of-memory error, which ends the script.
constexpr UInt64 kDefaultScriptHeapBytes = UInt64{64} << 20;
// Native stack kept free below the engine's deepest recursion: error
// handling, the warning report and the sanitizers' larger frames run in it.
constexpr std::size_t kScriptStackReserveBytes = std::size_t{512} << 10;
// Bytes of one script text handed to the engine (a document script, an
// action's script, the form description); longer texts are not run.
constexpr UInt64 kMaxScriptTextBytes = UInt64{16} << 20;

void SetScriptTimeLimitMs(UInt32 ms) noexcept;
UInt32 GetScriptTimeLimitMs() noexcept;
void SetScriptHeapLimitBytes(UInt64 bytes) noexcept;
UInt64 GetScriptHeapLimitBytes() noexcept;

}  // namespace kzr::JS
