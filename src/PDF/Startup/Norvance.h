#pragma once
// Bringing the toolkit into its working state once per process, and out of
// it again. Nothing in the toolkit initialises itself implicitly: code that
// needs the shared resources relies on Initialize having run.
//
// Both are serialised by the init mutex (Common/GlobalMutex.h); a second
// Initialize does nothing, Terminate without Initialize does nothing, and a
// process may initialise again after terminating.

namespace kzr::PDF {

class Norvance {
public:
    // Throws kzr::Common::Exception (or a library's own exception) on failure.
    static void Initialize();
    // Never fails.
    static void Terminate() noexcept;
};

// True when initialised and no Initialize is still running (init mutex).
bool IsInitialised();

// The parts of initialise and terminate that deal with the lazily created
// singletons (global recursive mutex): CreateGlobals makes the path registry,
// the standard colour spaces, the platform information object, the built-in
// resource document and the colour-management engine, each when missing;
// FreeGlobalSingletons frees them all and the global recursive mutex itself.
// Only Initialize and Terminate call them.
void CreateGlobals();
void FreeGlobalSingletons() noexcept;

}  // namespace kzr::PDF
