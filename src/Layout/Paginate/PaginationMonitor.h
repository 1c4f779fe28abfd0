#pragma once
// What the creator of a pagination watches it through: a stop flag the
// child placement loops read, a message sink for warnings, a profiler of
// nested timers and a progress range.
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "Common/Types.h"

namespace kzr::Layout {

class iPaginationMessageSink {
public:
    virtual ~iPaginationMessageSink() = default;
    // Severity 3 is a warning.
    virtual void AddMessage(const std::string& text, Int32 severity, Int32 line, const char* file) = 0;
};

// Timers by number; pushing a timer first charges the running one with the
// time it ran, so nested timers do not count twice.
class PaginationProfiler {
public:
    struct Record {
        UInt64 m_count = 0;
        double m_min = 0;
        double m_max = 0;
        double m_total = 0;
    };
    void Push(Int32 timer);
    void Pop();
    const Record* Find(Int32 timer) const;
    size_t Depth() const noexcept { return m_running.size(); }

private:
    using Clock = std::chrono::steady_clock;
    void Charge(Clock::time_point now);
    struct Running {
        Int32 m_timer;
        double m_elapsed;
    };
    std::vector<Running> m_running;
    Clock::time_point m_since{};
    std::map<Int32, Record> m_records;
};

struct PaginationMonitor {
    // While set the child placement loops place no further child. First
    // member, a byte.
    volatile UInt8 m_stop = 0;
    iPaginationMessageSink* m_sink = nullptr;
    PaginationProfiler m_profiler;
    double m_progress_current = 0;
    double m_progress_start = 0;
    double m_progress_end = 0;
};

// Pops the timer it pushed when it goes out of scope, also by an exception.
class ProfileTimer {
public:
    ProfileTimer(PaginationMonitor* monitor, Int32 timer);
    ProfileTimer(const ProfileTimer&) = delete;
    ProfileTimer& operator=(const ProfileTimer&) = delete;
    ~ProfileTimer() { Pop(); }
    void Pop();

private:
    PaginationMonitor* m_monitor;
};

}  // namespace kzr::Layout
