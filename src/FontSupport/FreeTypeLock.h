#pragma once
// The process-wide FreeType lock. FreeType faces and the library object are
// not safe for use from several threads at once, so every FreeType call of
// the font layer runs under this lock. Lock order: a font's own mutex first,
// then this lock, never the other way. Recursive, so that a helper that
// holds it may call another that takes it again.
#include <mutex>

namespace kzr::FT {

std::recursive_mutex& GetFreeTypeMutex() noexcept;

// Holds the FreeType lock for a scope.
class FreeTypeLock {
public:
    FreeTypeLock() : m_lock(GetFreeTypeMutex()) {}
    FreeTypeLock(const FreeTypeLock&) = delete;
    FreeTypeLock& operator=(const FreeTypeLock&) = delete;

private:
    std::lock_guard<std::recursive_mutex> m_lock;
};

}  // namespace kzr::FT
