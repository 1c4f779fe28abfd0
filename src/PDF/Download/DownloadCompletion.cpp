/*
 * Turns two independent marks into two answers, ready and finished. Each mark changes the flags
 * under m_mutex, leaves that lock and then wakes the waiters under m_wake_mutex. Waiters test the
 * flags while holding m_wake_mutex, so the two locks nest only in that order.
 */
#include "PDF/Download/DownloadCompletion.h"

namespace kzr::PDF::Download {

void DownloadCompletion::Wake() {
    std::lock_guard<std::mutex> lock(m_wake_mutex);
    // All: a waiter for ready and one for finished may both be there.
    m_wake.notify_all();
}

void DownloadCompletion::MarkFirstRequestSetDone() {
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_first_done) return;
        m_first_done = true;
        // The second set came earlier, so this mark completes the pair; otherwise
        // m_first_before_second leaves that to MarkSecondRequestSetDone.
        if (m_second_done) {
            m_ready = true;
            m_first_before_second = false;
            wake = true;
        } else {
            m_first_before_second = true;
        }
    }
    // Must stay outside the m_mutex block: a waiter holding m_wake_mutex asks for m_mutex in its
    // test, so nesting them the other way here could deadlock.
    if (wake) Wake();
}

void DownloadCompletion::MarkSecondRequestSetDone() {
    bool ready_now = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_second_done) return;
        m_second_done = true;
        if (m_first_before_second) {
            m_ready = true;
            m_first_before_second = false;
            ready_now = true;
        }
        // Does not depend on the first set: with only the second marked, finished is true and
        // ready stays false.
        m_finished = true;
    }
    if (ready_now) Wake();
    Wake();
}

bool DownloadCompletion::IsFirstSetDone() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_first_done;
}

bool DownloadCompletion::IsSecondSetDone() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_second_done;
}

bool DownloadCompletion::IsFirstBeforeSecond() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_first_before_second;
}

bool DownloadCompletion::IsReady() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ready;
}

bool DownloadCompletion::IsFinished() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_finished;
}

template <class Test>
bool DownloadCompletion::WaitFor(std::chrono::milliseconds timeout, Test test) {
    // The test is made under the wake mutex: a mark that lands after it
    // cannot wake before this thread waits.
    std::unique_lock<std::mutex> lock(m_wake_mutex);
    // Gives the test's last result, so a flag set just as the time runs out still counts; a
    // spurious wake goes back to waiting.
    return m_wake.wait_for(lock, timeout, test);
}

bool DownloadCompletion::WaitUntilReady(std::chrono::milliseconds timeout) {
    return WaitFor(timeout, [this] { return IsReady(); });
}

bool DownloadCompletion::WaitUntilFinished(std::chrono::milliseconds timeout) {
    return WaitFor(timeout, [this] { return IsFinished(); });
}

}  // namespace kzr::PDF::Download
