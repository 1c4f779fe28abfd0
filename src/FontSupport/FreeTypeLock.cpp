/*
 * The function-local static is built once, on first use, even with concurrent callers.
 */
#include "FontSupport/FreeTypeLock.h"

namespace kzr::FT {

std::recursive_mutex& GetFreeTypeMutex() noexcept {
    static std::recursive_mutex mutex;
    return mutex;
}

}  // namespace kzr::FT
