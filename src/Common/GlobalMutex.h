#pragma once
// The toolkit's two process-wide recursive mutexes. Each lives in a slot that
// is filled on first use and emptied again by the toolkit's terminate, so a
// process can initialise, terminate and initialise again.
//
// Lock order: the init mutex, then the global recursive mutex, then any
// member mutex of a singleton (path registry and the like).
//
// Freeing is only for terminate: no other thread may hold or wait for the
// mutex then, and a reference taken before the free must not be used after.
#include <memory>
#include <mutex>

namespace kzr {

// Serialises initialise, terminate and the readers of their flags.
std::recursive_mutex& GetInitMutex();
// Guards the lazily created singletons (resource document, path registry,
// colour management, platform information).
std::recursive_mutex& GetGlobalRecursiveMutex();

// Terminate only: empties the slot and hands over the mutex (null when the
// slot was empty). The caller, which may still hold it, unlocks and then
// destroys it; the next Get fills the slot with a new one.
std::unique_ptr<std::recursive_mutex> TakeInitMutex() noexcept;
std::unique_ptr<std::recursive_mutex> TakeGlobalRecursiveMutex() noexcept;

}  // namespace kzr
