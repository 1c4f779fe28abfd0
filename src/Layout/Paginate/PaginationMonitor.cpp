/*
 * Runs a monitor's profiler timer for the length of a scope.
 */
#include "Layout/Paginate/PaginationMonitor.h"

namespace kzr::Layout {

MonitorTimer::MonitorTimer(PaginationMonitor* monitor, UInt32 timer) : m_monitor(monitor) {
    if (m_monitor != nullptr) m_monitor->m_profiler.Push(timer);
}

void MonitorTimer::Pop() noexcept {
    if (m_monitor == nullptr) return;
    PaginationMonitor* monitor = m_monitor;
    // Cleared first, so a destructor running after an explicit Pop() does not pop twice.
    m_monitor = nullptr;
    try {
        monitor->m_profiler.Pop();
    } catch (...) {
        // Timing is never worth a failed page.
    }
}

}  // namespace kzr::Layout
