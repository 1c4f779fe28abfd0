#pragma once
// The completion signals of a linearized download: the fetcher sends its
// requests in two sets (the first page and the hints, then the rest) and
// marks each set done once all its chunks have arrived. The document is
// ready when both sets are done, whichever came second; the download is
// finished when the second set is done. Each change that a waiter may want
// wakes it. Marking a set again changes nothing.
//
// Safe from any thread: the flags are kept under one mutex, the waiter is
// woken through a condition variable under a mutex of its own (never while
// the flags' mutex is held, so neither lock waits for the other).
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kzr::PDF::Download {

class DownloadCompletion {
public:
    void MarkFirstRequestSetDone();
    void MarkSecondRequestSetDone();

    bool IsFirstSetDone() const;
    bool IsSecondSetDone() const;
    // The first set was marked and the second not yet.
    bool IsFirstBeforeSecond() const;
    bool IsReady() const;
    bool IsFinished() const;

    // Wait at most the timeout for ready (finished); answer whether it is.
    bool WaitUntilReady(std::chrono::milliseconds timeout);
    bool WaitUntilFinished(std::chrono::milliseconds timeout);

private:
    void Wake();
    template <class Test>
    bool WaitFor(std::chrono::milliseconds timeout, Test test);

    mutable std::mutex m_mutex;
    bool m_first_done = false;
    bool m_second_done = false;
    bool m_first_before_second = false;
    bool m_ready = false;
    bool m_finished = false;

    std::mutex m_wake_mutex;
    std::condition_variable m_wake;
};

}  // namespace kzr::PDF::Download
