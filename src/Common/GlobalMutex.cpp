#include "Common/GlobalMutex.h"

namespace kzr {

// Made on the heap and never freed, so that no exit-time destructor can run
// while a detached thread still holds one.
std::recursive_mutex& GetInitMutex() {
    static std::recursive_mutex* const mutex = new std::recursive_mutex();
    return *mutex;
}

std::recursive_mutex& GetGlobalRecursiveMutex() {
    static std::recursive_mutex* const mutex = new std::recursive_mutex();
    return *mutex;
}

ToolkitInitState& GetToolkitInitState() {
    static ToolkitInitState state;
    return state;
}

bool IsToolkitInitialised() {
    const ToolkitInitState& state = GetToolkitInitState();
    if (state.initialised && !state.initialising) return true;
    std::lock_guard<std::recursive_mutex> lock(GetInitMutex());
    return state.initialised && !state.initialising;
}

}  // namespace kzr
