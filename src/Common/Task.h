#pragma once
// Background work: a kzr::iTask runs on a thread of its own that is detached
// at once. Nobody joins it; the thread's shared reference keeps the task alive
// until the thread is done, and the owner talks to a running task only
// through its flags and Cancel. Threads are the standard library's.
//
// Protocol: the thread calls Run once per pass while Run returns true and no
// cancel has been seen between passes. A pass is never interrupted. The task
// ends finished (kFinished) after its last pass, after a cancel seen between
// passes, or after a pass that threw; OnFinished runs only after a pass that
// returned false or threw. Exceptions never leave the task's thread.
//
// Also here: the clock and sleep helpers used for timing and back-off.
#include <atomic>
#include <memory>
#include <string>

#include "Common/Types.h"

namespace kzr {

class iTask {
public:
    enum : UInt32 {
        kNotStarted = 1u,
        kRunning = 2u,
        kCancelRequested = 4u,
        kFinished = 8u,
    };

    iTask() noexcept = default;
    iTask(const iTask&) = delete;
    iTask& operator=(const iTask&) = delete;
    virtual ~iTask();

    // One pass of the work: true to be run again, false when done.
    virtual bool Run() = 0;
    // Called by Cancel on the cancelling thread, possibly while a pass runs:
    // it and Run must tolerate each other.
    virtual void OnCancel() {}
    // Called once on the task's thread when the task finished by its own
    // pass (returned false or threw); not after a cancel.
    virtual void OnFinished() {}

    // Asks the task to stop before its next pass; callable from any thread
    // at any time. A task cancelled before its thread looks at it never runs.
    void Cancel();

    // The flag bits above; any thread may poll them.
    UInt32 GetFlags() const noexcept { return m_flags.load(std::memory_order_acquire); }
    bool IsCancelRequested() const noexcept { return m_cancel_requested.load(std::memory_order_acquire); }
    bool IsFinished() const noexcept { return (GetFlags() & kFinished) != 0; }

private:
    friend void RunTask(iTask& task);

    std::atomic<UInt32> m_flags{kNotStarted};
    std::atomic<bool> m_cancel_requested{false};
};

// What a task's thread holds: the name for diagnostics and its own reference.
struct WrappedTask {
    std::string name;
    std::shared_ptr<iTask> task;
};

// Starts a detached thread that runs the task (a null task starts nothing).
// A failure to create the thread is reported as kzr::Common::Exception and
// the task is not run.
void StartTask(std::shared_ptr<iTask> task);
// The same with a name (null gives the empty name, shown as "Solo iTask").
void StartNamedTask(std::shared_ptr<iTask> task, const char* name);
// The body of a task's thread, exposed so that a task can be run on the
// calling thread (tests, single-threaded tools).
void RunTask(iTask& task);

// Names the calling thread for debuggers (first 15 bytes); nothing depends on it.
void SetThreadName(const char* name) noexcept;

// Nanoseconds: the process's CPU time for kind 1, else the monotonic clock.
inline constexpr int kClockProcessCpu = 1;
Int64 GetClockNanoseconds(int kind) noexcept;
// Seconds per unit of GetClockNanoseconds.
constexpr double ClockTickSeconds() noexcept { return 1e-9; }
// Sleeps at least ms milliseconds of the monotonic clock; 0 or less returns at once.
void SleepMilliseconds(Int32 ms);

}  // namespace kzr
