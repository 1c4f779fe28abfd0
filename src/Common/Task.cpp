#include "Common/Task.h"

#include <pthread.h>
#include <time.h>

#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "Common/Exception.h"

namespace kzr {

iTask::~iTask() = default;

void iTask::Cancel() {
    m_flags.fetch_or(kCancelRequested, std::memory_order_acq_rel);
    m_cancel_requested.store(true, std::memory_order_release);
    OnCancel();
}

void RunTask(iTask& task) {
    // The flags are atomic: Cancel may come from any thread during a pass.
    std::atomic<UInt32>& flags = task.m_flags;
    for (;;) {
        if (flags.load(std::memory_order_acquire) & iTask::kCancelRequested) {
            flags.fetch_or(iTask::kFinished, std::memory_order_acq_rel);
            return;
        }
        flags.fetch_and(~UInt32{iTask::kNotStarted}, std::memory_order_acq_rel);
        flags.fetch_or(iTask::kRunning, std::memory_order_acq_rel);
        bool again;
        try {
            again = task.Run();
        } catch (...) {
            // A failed pass ends the task like a last pass; nothing is reported.
            flags.fetch_and(~UInt32{iTask::kRunning}, std::memory_order_acq_rel);
            flags.fetch_or(iTask::kFinished, std::memory_order_acq_rel);
            task.OnFinished();
            return;
        }
        flags.fetch_and(~UInt32{iTask::kRunning}, std::memory_order_acq_rel);
        if (!again) {
            flags.fetch_or(iTask::kFinished, std::memory_order_acq_rel);
            task.OnFinished();
            return;
        }
    }
}

namespace {

void ThreadBody(WrappedTask wrapped) {
    SetThreadName(wrapped.name.empty() ? "Solo iTask" : wrapped.name.c_str());
    try {
        RunTask(*wrapped.task);
    } catch (...) {
        // OnFinished threw: an exception must not end the process from here.
    }
    // wrapped goes here, dropping the thread's reference to the task.
}

}  // namespace

void StartTask(std::shared_ptr<iTask> task) { StartNamedTask(std::move(task), nullptr); }

void StartNamedTask(std::shared_ptr<iTask> task, const char* name) {
    if (!task) return;
    WrappedTask wrapped{name ? name : "", std::move(task)};
    try {
        std::thread(ThreadBody, std::move(wrapped)).detach();
    } catch (const std::system_error& e) {
        KZR_RETHROW_FOREIGN(e);
    }
}

void SetThreadName(const char* name) noexcept {
    if (!name) return;
    // The kernel keeps 15 bytes and a zero.
    char short_name[16] = {};
    std::strncpy(short_name, name, sizeof short_name - 1);
    pthread_setname_np(pthread_self(), short_name);
}

Int64 GetClockNanoseconds(int kind) noexcept {
    timespec ts{};
    clock_gettime(kind == kClockProcessCpu ? CLOCK_PROCESS_CPUTIME_ID : CLOCK_MONOTONIC, &ts);
    return Int64{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

void SleepMilliseconds(Int32 ms) {
    if (ms <= 0) return;
    // Against the monotonic clock, so early wake-ups never shorten the sleep.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (auto now = std::chrono::steady_clock::now(); now < deadline; now = std::chrono::steady_clock::now())
        std::this_thread::sleep_for(deadline - now);
}

}  // namespace kzr
