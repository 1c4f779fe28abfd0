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

}  // namespace kzr
