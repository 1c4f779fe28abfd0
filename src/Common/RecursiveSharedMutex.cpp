#include "Common/RecursiveSharedMutex.h"

#include <atomic>
#include <chrono>
#include <vector>

#include "Common/Exception.h"

namespace kzr::Common {
namespace {

struct CountEntry {
    UInt64 mutex_id;
    RecursiveSharedMutex::LockCount count;
};

// The levels this thread holds, one entry per mutex it holds at least one
// level of. An entry goes as soon as both counts are 0, so a long-lived thread
// that meets many documents keeps only the mutexes it holds right now.
thread_local std::vector<CountEntry> t_counts;

std::atomic<UInt64> g_next_mutex_id{1};

using Clock = std::chrono::steady_clock;

Clock::time_point DeadlineAfter(Int32 ms) {
    return Clock::now() + std::chrono::milliseconds(ms > 0 ? ms : 0);
}

}  // namespace

RecursiveSharedMutex::RecursiveSharedMutex()
    : m_id(g_next_mutex_id.fetch_add(1, std::memory_order_relaxed)) {}

RecursiveSharedMutex::~RecursiveSharedMutex() {
    // Only the destroying thread's counts can be reached from here; other
    // threads must have released everything already.
    for (auto it = t_counts.begin(); it != t_counts.end(); ++it) {
        if (it->mutex_id == m_id) {
            t_counts.erase(it);
            break;
        }
    }
}

RecursiveSharedMutex::LockCount* RecursiveSharedMutex::FindCount() const {
    for (CountEntry& entry : t_counts) {
        if (entry.mutex_id == m_id) return &entry.count;
    }
    return nullptr;
}

RecursiveSharedMutex::LockCount& RecursiveSharedMutex::GetCount() {
    if (LockCount* count = FindCount()) return *count;
    t_counts.push_back(CountEntry{m_id, LockCount{}});
    return t_counts.back().count;
}

void RecursiveSharedMutex::DropCountIfIdle() {
    for (auto it = t_counts.begin(); it != t_counts.end(); ++it) {
        if (it->mutex_id != m_id) continue;
        if (it->count.m_read_count == 0 && it->count.m_write_count == 0) t_counts.erase(it);
        return;
    }
}

RecursiveSharedMutex::LockCount RecursiveSharedMutex::GetThreadLockCount() const {
    const LockCount* count = FindCount();
    return count ? *count : LockCount{};
}

void RecursiveSharedMutex::lock_shared() {
    LockCount& count = GetCount();
    if (count.m_read_count == 0 && count.m_write_count == 0) {
        try {
            TakeShared(0, true);
        } catch (...) {
            DropCountIfIdle();
            throw;
        }
    }
    ++count.m_read_count;
}

bool RecursiveSharedMutex::timed_lock_shared(Int32 ms) {
    LockCount& count = GetCount();
    if (count.m_read_count == 0 && count.m_write_count == 0) {
        bool taken = false;
        try {
            taken = TakeShared(ms, false);
        } catch (...) {
            DropCountIfIdle();
            throw;
        }
        if (!taken) {
            DropCountIfIdle();
            return false;
        }
    }
    ++count.m_read_count;
    return true;
}

bool RecursiveSharedMutex::timed_lock(Int32 ms) {
    LockCount& count = GetCount();
    if (count.m_write_count > 0) {
        ++count.m_write_count;
        return true;
    }
    if (count.m_read_count != 0) {
        // Waiting here could wait for this very thread's shared level.
        ReportText({"m_lock_count->m_read_count==0", 119, __FILE__, "timed_lock"},
                   "Calling PDFDoc.Lock() is not allowed when owning a read lock obtained by calling "
                   "PDFDoc.LockRead(). Possible workarounds are to unlock the read lock before calling "
                   "this function using PDFDoc.UnlockRead() or obtain a write lock originally using "
                   "PDFDoc.Lock().");
    }
    bool taken = false;
    try {
        taken = TakeExclusive(ms);
    } catch (...) {
        DropCountIfIdle();
        throw;
    }
    if (!taken) {
        DropCountIfIdle();
        return false;
    }
    ++count.m_write_count;
    return true;
}

void RecursiveSharedMutex::unlock_shared() {
    LockCount* count = FindCount();
    if (!count || count->m_read_count == 0) {
        ReportText({"m_lock_count.get() && m_lock_count->m_read_count", 98, __FILE__, "unlock_shared"},
                   "This thread does not have a read lock.");
    }
    --count->m_read_count;
    if (count->m_read_count > 0 || count->m_write_count > 0) return;
    DropCountIfIdle();
    ReleaseShared();
}

void RecursiveSharedMutex::unlock() {
    LockCount* count = FindCount();
    if (!count || count->m_write_count == 0) {
        ReportText({"m_lock_count.get() && m_lock_count->m_write_count", 77, __FILE__, "unlock"},
                   "This thread does not have an exclusive lock.");
    }
    --count->m_write_count;
    if (count->m_write_count > 0) return;
    if (count->m_read_count <= 0) {
        DropCountIfIdle();
        ReleaseExclusive();
    } else {
        // Shared levels taken under the exclusive lock stay held.
        Downgrade();
    }
}

// ------------------------------------------------------------- underlying lock

bool RecursiveSharedMutex::TakeShared(Int32 ms, bool wait_forever) {
    std::unique_lock<std::mutex> state(m_state_mutex);
    const auto may_enter = [this] { return !m_exclusive && m_waiting_writers == 0; };
    if (wait_forever) {
        m_shared_cv.wait(state, may_enter);
    } else if (!m_shared_cv.wait_until(state, DeadlineAfter(ms), may_enter)) {
        return false;
    }
    ++m_shared_holders;
    return true;
}

bool RecursiveSharedMutex::TakeExclusive(Int32 ms) {
    std::unique_lock<std::mutex> state(m_state_mutex);
    const auto is_free = [this] { return !m_exclusive && m_shared_holders == 0; };
    if (!is_free()) {
        if (ms <= 0) return false;  // a try: it holds back no reader
        ++m_waiting_writers;
        const bool got = m_exclusive_cv.wait_until(state, DeadlineAfter(ms), is_free);
        --m_waiting_writers;
        if (!got) {
            // Pass on a wake-up this writer may have taken, and let readers in
            // when no writer waits any more.
            m_exclusive_cv.notify_one();
            m_shared_cv.notify_all();
            return false;
        }
    }
    m_exclusive = true;
    return true;
}

void RecursiveSharedMutex::ReleaseShared() {
    std::lock_guard<std::mutex> state(m_state_mutex);
    if (--m_shared_holders == 0) {
        m_exclusive_cv.notify_one();
        m_shared_cv.notify_all();
    }
}

void RecursiveSharedMutex::ReleaseExclusive() {
    std::lock_guard<std::mutex> state(m_state_mutex);
    m_exclusive = false;
    m_exclusive_cv.notify_one();
    m_shared_cv.notify_all();
}

void RecursiveSharedMutex::Downgrade() {
    std::lock_guard<std::mutex> state(m_state_mutex);
    ++m_shared_holders;
    m_exclusive = false;
    m_exclusive_cv.notify_one();
    m_shared_cv.notify_all();
}

}  // namespace kzr::Common
