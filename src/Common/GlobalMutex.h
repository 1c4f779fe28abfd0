#pragma once
// The toolkit's two process-wide recursive mutexes, made on first use.
//
// Lock order: the init mutex, then the global recursive mutex, then any
// member mutex of a singleton (path registry and the like).
//
// They are never destroyed, also not by the toolkit's terminate: another
// thread may be waiting for one of them (asking IsInitialised, reading the
// resource document) while terminate runs, and a destroyed mutex under a
// waiting thread is a use after free. A process can still initialise again
// after terminating; the mutexes hold no state of their own.
#include <atomic>
#include <mutex>

namespace kzr {

// Serialises initialise, terminate and the readers of their flags.
std::recursive_mutex& GetInitMutex();
// Guards the lazily created singletons (resource document, path registry,
// colour management, platform information).
std::recursive_mutex& GetGlobalRecursiveMutex();

// The toolkit's start-up state, written under the init mutex: initialised
// from a completed initialise until terminate, initialising while
// initialise runs. Start-up writes it; lower layers ask
// IsToolkitInitialised. Atomic, so that a reader that already holds the
// global mutex can see a running toolkit without taking the init mutex
// (which would invert the lock order).
struct ToolkitInitState {
    std::atomic<bool> initialised{false};
    std::atomic<bool> initialising{false};
};
ToolkitInitState& GetToolkitInitState();
// Initialised and not initialising. Only when the answer would be no does
// it take the init mutex, to wait for an initialise or terminate running
// on another thread.
bool IsToolkitInitialised();

}  // namespace kzr
