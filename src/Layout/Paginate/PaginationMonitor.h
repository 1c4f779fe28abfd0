#pragma once
// What the creator of a pagination watches it through: a stop flag the
// child placement loops read, a message sink for warnings, a profiler of
// nested timers and a progress range.
#include <string>

#include "Common/ProfileTimer.h"
#include "Common/Types.h"

namespace kzr::Layout {

class iPaginationMessageSink {
public:
    virtual ~iPaginationMessageSink() = default;
    // Severity 3 is a warning.
    virtual void AddMessage(const std::string& text, Int32 severity, Int32 line, const char* file) = 0;
    // A line of the run information under `key` ("fonts": which provider
    // served each face); a sink that keeps no such groups drops it.
    virtual void AddToGroup(const std::string& key, const std::string& text) {
        static_cast<void>(key);
        static_cast<void>(text);
    }
};

struct PaginationMonitor {
    // Timer numbers of the pagination's stages.
    static constexpr UInt32 kPageTimer = 5;
    static constexpr UInt32 kTimerCount = 16;

    // While set the child placement loops place no further child. First
    // member, a byte.
    volatile UInt8 m_stop = 0;
    iPaginationMessageSink* m_sink = nullptr;
    // Milliseconds on the monotonic clock.
    ProfileTimer m_profiler{kTimerCount, 1e-6, 0};
    double m_progress_current = 0;
    double m_progress_start = 0;
    double m_progress_end = 0;
};

// Times one stage of a monitor (none: nothing); popped when it goes out of
// scope, also by an exception.
class MonitorTimer {
public:
    MonitorTimer(PaginationMonitor* monitor, UInt32 timer);
    MonitorTimer(const MonitorTimer&) = delete;
    MonitorTimer& operator=(const MonitorTimer&) = delete;
    ~MonitorTimer() { Pop(); }
    void Pop() noexcept;

private:
    PaginationMonitor* m_monitor;
};

}  // namespace kzr::Layout
