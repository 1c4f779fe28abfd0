#pragma once
// The nesting bound of the recursive object walks (XML form, hashes,
// serializer output, worker-value conversions in both directions). The walks
// pass through virtual calls and references, so the depth is kept per
// thread: every level of the thread's stack that enters a container or a
// reference holds one guard, and the guard past kMaxNestingDepth fails with
// "Exceeds maximum nesting level".
#include "Common/Types.h"

namespace kzr::SDF {

class WalkGuard {
public:
    // function names the walk in the report.
    explicit WalkGuard(const char* function);
    ~WalkGuard();
    WalkGuard(const WalkGuard&) = delete;
    WalkGuard& operator=(const WalkGuard&) = delete;

    // Levels held by this thread now.
    static UInt32 Depth() noexcept;
};

}  // namespace kzr::SDF
