#pragma once
// The process-wide fontconfig state behind FontConfigSetup.h, shared by the
// set-up, the matcher and the provider of this module. Everything but the
// two atomic flags is read and written under `mutex`.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "FontSupport/FontConfigSetup.h"
#include "FontSupport/FontconfigFamilyIndex.h"

struct _FcConfig;
struct _FcFontSet;

namespace kzr::PDF::fc_impl {

struct FontConfigState {
    std::mutex mutex;
    std::condition_variable done;
    bool started = false;
    // The set-up task is made at start but runs only when a lookup first
    // waits for it: most documents never ask fontconfig for a font, and its
    // configuration costs more CPU time than the rest of the start-up.
    bool launched = false;
    // From the launch of the task until its work is over (or it was
    // cancelled before it began).
    bool running = false;
    // A task called into fontconfig: its global state is freed at reset.
    bool used_fontconfig = false;
    // Written under the mutex, read without it at the start of a lookup.
    std::atomic<bool> ready{false};
    std::atomic<bool> unavailable{false};
    _FcConfig* config = nullptr;
    // Every installed font, as fontconfig sorts them for an empty pattern.
    _FcFontSet* font_set = nullptr;
    FontconfigFamilyIndex family_index;
    std::shared_ptr<FontConfigInitTask> task;
};

// Never destroyed: a set-up thread may still run while the process exits
// without a terminate.
FontConfigState& GetFontConfigState() noexcept;

// With `lock` holding the state's mutex: until no set-up is between its start
// and the end of its work. A set-up made but not launched yet is launched
// first, unless `launch` is false (a reset drops it instead).
void WaitForSetupLocked(FontConfigState& state, std::unique_lock<std::mutex>& lock, bool launch = true);

// Fills the index from the set: each family name maps to the first font of
// the set that carries it.
void BuildFamilyIndex(_FcFontSet* set, FontconfigFamilyIndex& index);

}  // namespace kzr::PDF::fc_impl
