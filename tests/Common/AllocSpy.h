#pragma once
// Replaces the allocator behind AlignedBuffer for the life of one test:
// counts calls, records the size asked and can refuse from a given call on.
// RunRefusingFrom runs an action that way.
#include <cstddef>
#include <cstdlib>

#include "Common/AlignedBuffer.h"
#include "Common/Exception.h"

namespace kzr::testing {

class ScopedAllocSpy {
public:
    ScopedAllocSpy() {
        s_calls = 0;
        s_last_bytes = 0;
        s_fail_from = -1;
        m_previous = SetAlignedBufferAllocator(&Allocate);
    }
    ~ScopedAllocSpy() { SetAlignedBufferAllocator(m_previous); }
    ScopedAllocSpy(const ScopedAllocSpy&) = delete;
    ScopedAllocSpy& operator=(const ScopedAllocSpy&) = delete;

    // Calls made so far, and the size asked by the last one.
    int Calls() const { return s_calls; }
    std::size_t LastBytes() const { return s_last_bytes; }
    // Every call from now on returns null.
    void FailFromNow() { s_fail_from = s_calls; }
    // Every call from the given one (counted from 0) on returns null.
    void FailFrom(int call) { s_fail_from = call; }
    void Succeed() { s_fail_from = -1; }

private:
    static void* Allocate(std::size_t n) {
        const int call = s_calls++;
        s_last_bytes = n;
        if (s_fail_from >= 0 && call >= s_fail_from) return nullptr;
        return std::malloc(n);
    }

    static inline int s_calls = 0;
    static inline std::size_t s_last_bytes = 0;
    static inline int s_fail_from = -1;
    AlignedBufferAllocFn m_previous = nullptr;
};

// How an action ran with every allocation from one call on refused.
struct RefusedRun {
    bool thrown = false;   // it left by BadAllocException
    bool refused = false;  // a call was refused at all
};

template <class Action>
RefusedRun RunRefusingFrom(int call, const Action& action) {
    RefusedRun run;
    ScopedAllocSpy spy;
    spy.FailFrom(call);
    try {
        action();
    } catch (const Common::BadAllocException&) {
        run.thrown = true;
    }
    run.refused = spy.Calls() > call;
    return run;
}

}  // namespace kzr::testing
