#pragma once
// Waiting without clocks for the concurrency tests: a count that threads
// bring down and waiters wait out, and a run of code on a fresh thread.
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace kzr::test {

class CountDown {
public:
    explicit CountDown(int count) : m_count(count) {}
    void Arrive() {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (--m_count == 0) m_cv.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [this] { return m_count <= 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_count;
};

// Runs f on a new thread, waits for it and returns its result.
template <class F>
auto OnOtherThread(F f) -> decltype(f()) {
    decltype(f()) result{};
    std::thread thread([&] { result = f(); });
    thread.join();
    return result;
}

}  // namespace kzr::test
