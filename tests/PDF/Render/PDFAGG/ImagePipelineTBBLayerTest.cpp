// The filter layer over the task pipeline: serial filters see the items in
// input order, parallel ones run at once on no more threads than asked, a
// null from a later filter ends the input, and an exception stops the run
// and reaches the caller as thrown.
#include "PDF/Render/PDFAGG/ImagePipelineTBBLayer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kzr::PDF::parallel_pipeline {
namespace {

void* ItemOf(std::uintptr_t n) { return reinterpret_cast<void*>(n); }
std::uintptr_t NumberOf(void* item) { return reinterpret_cast<std::uintptr_t>(item); }

// Items 1 to count, then the end.
class CountingInput : public filter {
public:
    explicit CountingInput(std::uintptr_t count) : filter(serial_in_order), m_count(count) {}
    void* operator()(void*) override { return m_next <= m_count ? ItemOf(m_next++) : nullptr; }
    std::uintptr_t Taken() const { return m_next - 1; }

private:
    std::uintptr_t m_count;
    std::uintptr_t m_next = 1;
};

// Records the order it sees; returns null at item `end_at` (0: never).
class OrderCheck : public filter {
public:
    explicit OrderCheck(std::uintptr_t end_at = 0) : filter(serial_in_order), m_end_at(end_at) {}
    void* operator()(void* item) override {
        m_seen.push_back(NumberOf(item));
        return NumberOf(item) == m_end_at ? nullptr : item;
    }
    std::vector<std::uintptr_t> m_seen;

private:
    std::uintptr_t m_end_at;
};

// Parallel work that takes a while; throws at item `fail_at` (0: never).
class SlowWork : public filter {
public:
    explicit SlowWork(std::uintptr_t fail_at = 0) : filter(parallel), m_fail_at(fail_at) {}
    void* operator()(void* item) override {
        const int now = ++m_running;
        int seen = m_most.load();
        while (now > seen && !m_most.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        --m_running;
        if (NumberOf(item) == m_fail_at) throw std::runtime_error("stage failed at item " + std::to_string(m_fail_at));
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done.push_back(NumberOf(item));
        return item;
    }
    std::atomic<int> m_running{0};
    std::atomic<int> m_most{0};
    std::mutex m_mutex;
    std::vector<std::uintptr_t> m_done;

private:
    std::uintptr_t m_fail_at;
};

std::vector<std::uintptr_t> OneTo(std::uintptr_t n) {
    std::vector<std::uintptr_t> v;
    for (std::uintptr_t i = 1; i <= n; ++i) v.push_back(i);
    return v;
}

TEST(ImagePipelineTBBLayer, SerialOrderAndBoundedParallelism) {
    for (UInt32 threads : {1u, 2u, 4u}) {
        for (UInt32 tokens : {1u, 3u, 8u}) {
            CountingInput input(40);
            OrderCheck order;
            SlowWork work;
            OrderCheck order_after_work;
            filter* chain[] = {&input, &order, &work, &order_after_work};
            parallel_pipeline::Run(chain, 4, tokens, threads);
            EXPECT_EQ(order.m_seen, OneTo(40)) << threads << " " << tokens;
            // A serial filter after a parallel one still sees input order.
            EXPECT_EQ(order_after_work.m_seen, OneTo(40)) << threads << " " << tokens;
            EXPECT_EQ(work.m_done.size(), 40u);
            EXPECT_LE(work.m_most.load(), static_cast<int>(std::min(threads, tokens))) << threads << " " << tokens;
        }
    }
}

TEST(ImagePipelineTBBLayer, NullFromALaterFilterEndsTheInput) {
    CountingInput input(1000);
    OrderCheck stop_at_5(5);
    SlowWork work;
    filter* chain[] = {&input, &stop_at_5, &work};
    parallel_pipeline::Run(chain, 3, 2, 2);
    // Items after the end are passed over, as a serial run would stop.
    std::sort(work.m_done.begin(), work.m_done.end());
    EXPECT_EQ(work.m_done, OneTo(4));
    // At most one item past the end was taken before the end was seen.
    EXPECT_LE(input.Taken(), 6u);
}

TEST(ImagePipelineTBBLayer, ExceptionStopsTheRunAndKeepsItsMessage) {
    for (UInt32 threads : {1u, 2u, 4u}) {
        CountingInput input(1000);
        SlowWork work(10);
        filter* chain[] = {&input, &work};
        try {
            parallel_pipeline::Run(chain, 2, 4, threads);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "stage failed at item 10");
        }
        // No filter runs once Run has left; the input stopped soon after.
        EXPECT_EQ(work.m_running.load(), 0);
        EXPECT_LT(input.Taken(), 30u) << threads;
    }
}

// A lone filter, called with null until it answers null.
class Countdown : public filter {
public:
    explicit Countdown(int n) : filter(parallel), m_left(n) {}
    void* operator()(void*) override { return m_left.fetch_sub(1) > 1 ? this : nullptr; }
    std::atomic<int> m_left;
};

TEST(ImagePipelineTBBLayer, LoneFilterRunsUntilItAnswersNull) {
    Countdown countdown(25);
    filter* chain[] = {&countdown};
    parallel_pipeline::Run(chain, 1, 3, 2);
    EXPECT_LE(countdown.m_left.load(), 0);
    EXPECT_GE(countdown.m_left.load(), -2);  // the other tokens' last calls
    parallel_pipeline::Run(chain, 0, 3, 2);                     // nothing to run
}

// A lone filter that runs `both` once.
class CallsBoth : public filter {
public:
    explicit CallsBoth(std::function<void()> both) : filter(serial_in_order), m_both(std::move(both)) {}
    void* operator()(void*) override {
        if (m_called++ == 0) m_both();
        return nullptr;
    }

private:
    std::function<void()> m_both;
    int m_called = 0;
};

// That the two run at once is shown by the image pipeline's last slices.
TEST(ImagePipelineTBBLayer, RunBothRunsBothAndAnExceptionWaitsForTheOther) {
    std::atomic<int> ran{0};
    CallsBoth both([&ran] { RunBoth([&ran] { ran += 1; }, [&ran] { ran += 2; }); });
    filter* chain[] = {&both};
    parallel_pipeline::Run(chain, 1, 2, 2);
    EXPECT_EQ(ran.load(), 3);

    // The failing call waits (a while) for the other to start, so that
    // there is a running call to wait for; a call that never started is
    // cancelled, and must then never run at all.
    std::atomic<bool> other_started{false};
    std::atomic<bool> other_done{false};
    CallsBoth fail([&other_started, &other_done] {
        RunBoth(
            [&other_started] {
                const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (!other_started.load() && std::chrono::steady_clock::now() < give_up)
                    std::this_thread::yield();
                throw std::runtime_error("first failed");
            },
            [&other_started, &other_done] {
                other_started = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                other_done = true;
            });
    });
    filter* failing[] = {&fail};
    try {
        parallel_pipeline::Run(failing, 1, 2, 2);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "first failed");
    }
    EXPECT_EQ(other_done.load(), other_started.load());
    // Nothing runs on after the return.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(other_done.load(), other_started.load());
}

}  // namespace
}  // namespace kzr::PDF::parallel_pipeline
