#include "Common/GlobalMutex.h"

namespace kzr {

namespace {

// Filling and emptying the slots is guarded by a plain mutex of static
// storage, so two first callers never create two mutexes.
std::mutex& SlotGuard() noexcept {
    static std::mutex guard;
    return guard;
}

std::recursive_mutex*& InitSlot() noexcept {
    static std::recursive_mutex* slot = nullptr;
    return slot;
}

std::recursive_mutex*& GlobalSlot() noexcept {
    static std::recursive_mutex* slot = nullptr;
    return slot;
}

std::recursive_mutex& Fill(std::recursive_mutex*& slot) {
    std::lock_guard<std::mutex> lock(SlotGuard());
    if (!slot) slot = new std::recursive_mutex();
    return *slot;
}

std::unique_ptr<std::recursive_mutex> Take(std::recursive_mutex*& slot) noexcept {
    std::lock_guard<std::mutex> lock(SlotGuard());
    std::unique_ptr<std::recursive_mutex> m(slot);
    slot = nullptr;
    return m;
}

}  // namespace

std::recursive_mutex& GetInitMutex() { return Fill(InitSlot()); }
std::recursive_mutex& GetGlobalRecursiveMutex() { return Fill(GlobalSlot()); }
std::unique_ptr<std::recursive_mutex> TakeInitMutex() noexcept { return Take(InitSlot()); }
std::unique_ptr<std::recursive_mutex> TakeGlobalRecursiveMutex() noexcept { return Take(GlobalSlot()); }

}  // namespace kzr
