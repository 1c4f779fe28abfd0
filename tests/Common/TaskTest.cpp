/*
 * Checks the task protocol in two ways: a scripted task goes straight through RunTask and is
 * inspected once that call returns, and counted tasks go through StartTask or StartNamedTask on
 * other threads. The threaded tests report into CountDown objects and a Record that belong to the
 * test, so a test waits on its count-downs before reading results. It also has to drop its own
 * reference before waiting for deletion. The last tests compare the clock and sleep functions with
 * the system clocks.
 */
#include "Common/Task.h"

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/ThreadTestUtil.h"

namespace kzr {
namespace {

using test::CountDown;

// ------------------------------------------------------------- the protocol

enum class Pass { kAgain, kDone, kThrowStd, kThrowOther, kThrowToolkit, kCancelThenAgain };

// One scripted run and its outcome. The flags are compared as a whole, so a stray bit fails a row
// just as a missing one does.
struct ProtocolCase {
    const char* what;
    bool cancel_before_start;
    std::vector<Pass> passes;  // what each pass does; the last one repeats
    int expected_passes;
    UInt32 expected_flags;
    int expected_finished_calls;
};

// Plays a list of passes and counts the hook calls. Plain integers are enough because the test
// reads them after RunTask has returned.
class ScriptedTask : public iTask {
public:
    explicit ScriptedTask(std::vector<Pass> passes) : m_passes(std::move(passes)) {}

    bool Run() override {
        // Flags seen by the pass itself: running, never finished.
        m_flags_in_pass = GetFlags();
        // Clamps the index so that the last entry repeats: with two entries and m_run_count at 5,
        // entry 1 is used. The list must not be empty, as size() - 1 would then wrap around.
        const Pass pass = m_passes[m_run_count < m_passes.size() ? m_run_count : m_passes.size() - 1];
        ++m_run_count;
        switch (pass) {
            case Pass::kAgain: return true;
            case Pass::kDone: return false;
            case Pass::kThrowStd: throw std::runtime_error("pass failed");
            // An int does not derive from std::exception, so a handler for that type would not
            // catch it; this needs a catch-all.
            case Pass::kThrowOther: throw 42;
            case Pass::kThrowToolkit: KZR_FAIL("pass failed");
            // Returning true asks for another pass, so here the cancel request alone can end the
            // task.
            case Pass::kCancelThenAgain: Cancel(); return true;
        }
        return false;
    }
    void OnCancel() override { ++m_cancel_calls; }
    void OnFinished() override { ++m_finished_calls; }

    std::vector<Pass> m_passes;
    std::size_t m_run_count = 0;
    UInt32 m_flags_in_pass = 0;
    int m_cancel_calls = 0;
    int m_finished_calls = 0;
};

// OnFinished is expected once when a pass ended the task, by returning false or by throwing, and
// not at all when a cancel did. A task cancelled before its start keeps kNotStarted next to
// kFinished, because no pass began.
const ProtocolCase kProtocolCases[] = {
    {"done at once", false, {Pass::kDone}, 1, iTask::kFinished, 1},
    {"cancelled before start never runs", true, {Pass::kDone}, 0,
     iTask::kNotStarted | iTask::kCancelRequested | iTask::kFinished, 0},
    {"runs again until done", false, {Pass::kAgain, Pass::kAgain, Pass::kAgain, Pass::kDone}, 4,
     iTask::kFinished, 1},
    {"cancel during a pass: the pass completes, no other starts", false,
     {Pass::kAgain, Pass::kAgain, Pass::kCancelThenAgain, Pass::kAgain}, 3,
     iTask::kCancelRequested | iTask::kFinished, 0},
    {"std exception ends it", false, {Pass::kAgain, Pass::kThrowStd}, 2, iTask::kFinished, 1},
    {"any thrown value ends it", false, {Pass::kThrowOther}, 1, iTask::kFinished, 1},
    {"toolkit exception ends it", false, {Pass::kThrowToolkit}, 1, iTask::kFinished, 1},
};

class TaskProtocolTest : public ::testing::TestWithParam<ProtocolCase> {};

TEST_P(TaskProtocolTest, PassesFlagsAndHooks) {
    const ProtocolCase& c = GetParam();
    ScriptedTask task(c.passes);
    EXPECT_EQ(task.GetFlags(), iTask::kNotStarted);
    EXPECT_FALSE(task.IsCancelRequested());
    if (c.cancel_before_start) task.Cancel();
    RunTask(task);
    EXPECT_EQ(task.m_run_count, static_cast<std::size_t>(c.expected_passes)) << c.what;
    EXPECT_EQ(task.GetFlags(), c.expected_flags) << c.what;
    EXPECT_EQ(task.m_finished_calls, c.expected_finished_calls) << c.what;
    EXPECT_EQ(task.IsCancelRequested(), (c.expected_flags & iTask::kCancelRequested) != 0) << c.what;
    // No row calls Cancel more than once, so the hook count is 1 or 0 and follows the flag.
    EXPECT_EQ(task.m_cancel_calls, task.IsCancelRequested() ? 1 : 0) << c.what;
    // Without a pass m_flags_in_pass still holds its initial 0. In the cancelling row it holds
    // kRunning alone, since Run samples the flags before it calls Cancel.
    if (c.expected_passes > 0) {
        EXPECT_EQ(task.m_flags_in_pass, UInt32{iTask::kRunning}) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TaskProtocolTest, ::testing::ValuesIn(kProtocolCases));

// ------------------------------------------------------------- on threads

// Reports its first pass, its finish and its deletion through count-downs;
// Run keeps going until cancelled or until it has made max_passes passes.
struct Record {
    UInt32 flags = 0;
    int passes = 0;
    int finished_calls = 0;
};

// Ends by itself at pass m_max_passes, by returning false or, with m_throw_at_end, by throwing;
// until then it keeps asking for another pass.
class ThreadTask : public iTask {
public:
    // The pointers are optional and not owned: a null one skips its report. Their targets must
    // outlive the task, because the destructor still writes through some of them.
    struct Signals {
        CountDown* first_pass = nullptr;
        CountDown* finished = nullptr;
        CountDown* gone = nullptr;
        std::thread::id* destroyed_on = nullptr;
        std::atomic<int>* live = nullptr;
        struct Record* record = nullptr;  // what the task ended with, written at deletion
    };

    ThreadTask(Signals signals, int max_passes, bool throw_at_end = false)
        : m_signals(signals), m_max_passes(max_passes), m_throw_at_end(throw_at_end) {
        if (m_signals.live) m_signals.live->fetch_add(1);
    }
    // The arrival at gone comes last: a waiting test reads the record, the live count and the
    // thread id as soon as Wait returns, so they must be written by then.
    ~ThreadTask() override {
        if (m_signals.live) m_signals.live->fetch_sub(1);
        if (m_signals.record) *m_signals.record = Record{GetFlags(), m_passes.load(), m_finished_calls.load()};
        if (m_signals.destroyed_on) *m_signals.destroyed_on = std::this_thread::get_id();
        if (m_signals.gone) m_signals.gone->Arrive();
    }

    bool Run() override {
        // Counts passes that began after the owner's Cancel had returned; the cancel test allows
        // one at most.
        if (m_cancel_returned.load()) m_passes_after_cancel.fetch_add(1);
        // Linux thread names take up to 15 characters and a terminator. The zero fill leaves an
        // empty name should the call fail.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        m_thread_name = name;
        // The increment yields the new count, so the first pass sees 1. With a maximum of 3,
        // passes 1 and 2 return true and pass 3 ends the task.
        const int pass = ++m_passes;
        if (pass == 1 && m_signals.first_pass) m_signals.first_pass->Arrive();
        if (pass >= m_max_passes) {
            if (m_throw_at_end) throw std::runtime_error("last pass failed");
            return false;
        }
        std::this_thread::yield();
        return true;
    }
    void OnFinished() override {
        m_finished_calls.fetch_add(1);
        if (m_signals.finished) m_signals.finished->Arrive();
    }

    // The flag is stored after Cancel returns. The other way round, passes that began before the
    // request would be counted as late ones.
    void CancelFromOwner() {
        Cancel();
        m_cancel_returned.store(true);
    }

    Signals m_signals;
    int m_max_passes;
    bool m_throw_at_end;
    std::atomic<int> m_passes{0};
    std::atomic<int> m_passes_after_cancel{0};
    std::atomic<bool> m_cancel_returned{false};
    std::atomic<int> m_finished_calls{0};
    std::string m_thread_name;  // written on the task's thread, read after a count-down
};

// Holds its single pass back until the test arrives at the gate, which must outlive the task.
class GatedTask : public ThreadTask {
public:
    GatedTask(Signals signals, CountDown* gate) : ThreadTask(signals, 1), m_gate(gate) {}
    bool Run() override {
        m_gate->Wait();
        return ThreadTask::Run();
    }
    CountDown* m_gate;
};

TEST(TaskThread, ThreadKeepsTheTaskAliveAndDeletesIt) {
    // The pass waits for the gate, so the starter's reference is surely gone
    // before the task can end: only the thread can delete it.
    CountDown gate(1), gone(1);
    std::thread::id destroyed_on;
    ThreadTask::Signals signals;
    signals.gone = &gone;
    signals.destroyed_on = &destroyed_on;
    auto task = std::make_shared<GatedTask>(signals, &gate);
    StartTask(task);
    task.reset();
    gate.Arrive();
    gone.Wait();
    // The destructor stores the id before it arrives at gone, so it is ready here.
    EXPECT_NE(destroyed_on, std::this_thread::get_id());
}

TEST(TaskThread, NameReachesTheThread) {
    struct NameCase {
        const char* name;
        const char* seen;
    };
    // Null and empty names both give the default name. The long one is cut after "FontConfig
    // Setu": ten letters, a space and four more.
    const NameCase cases[] = {
        {nullptr, "Solo iTask"}, {"", "Solo iTask"}, {"Tiles", "Tiles"},
        {"FontConfig Setup and more", "FontConfig Setu"},  // the kernel keeps 15 bytes
    };
    for (const NameCase& c : cases) {
        CountDown finished(1), gone(1);
        ThreadTask::Signals signals;
        signals.finished = &finished;
        signals.gone = &gone;
        auto task = std::make_shared<ThreadTask>(signals, 1);
        StartNamedTask(task, c.name);
        // OnFinished runs after the pass has stored the name, and the mutex inside CountDown makes
        // that write visible to this thread.
        finished.Wait();
        EXPECT_EQ(task->m_thread_name, c.seen);
        // While the test holds its reference the task cannot be deleted, and the wait for gone
        // would not end.
        task.reset();
        gone.Wait();
    }
}

TEST(TaskThread, CancelStopsARunningTaskAfterItsPass) {
    CountDown first_pass(1), gone(1);
    ThreadTask::Signals signals;
    signals.first_pass = &first_pass;
    signals.gone = &gone;
    // So many passes are out of practical reach, which leaves the cancel to end the task.
    auto task = std::make_shared<ThreadTask>(signals, 1 << 30);
    StartTask(task);
    // Makes sure the cancel meets a running task; one cancelled before its start would keep
    // kNotStarted and fail the check below.
    first_pass.Wait();
    task->CancelFromOwner();
    // Poll the flags as an owner would: they reach finished.
    while (!task->IsFinished()) std::this_thread::yield();
    const UInt32 flags = task->GetFlags();
    EXPECT_EQ(flags & (iTask::kCancelRequested | iTask::kFinished), iTask::kCancelRequested | iTask::kFinished);
    EXPECT_EQ(flags & (iTask::kRunning | iTask::kNotStarted), 0u);
    // At most the pass that was already under way when Cancel returned.
    EXPECT_LE(task->m_passes_after_cancel.load(), 1);
    EXPECT_EQ(task->m_finished_calls.load(), 0);
    task.reset();
    gone.Wait();
}

TEST(TaskThread, ThrowingTaskIsFinishedAndTheProcessGoesOn) {
    CountDown finished(1), gone(1);
    ThreadTask::Signals signals;
    signals.finished = &finished;
    signals.gone = &gone;
    // Passes 1 and 2 ask for more and pass 3 throws; OnFinished is still expected once.
    auto task = std::make_shared<ThreadTask>(signals, 3, true);
    StartTask(task);
    finished.Wait();
    EXPECT_EQ(task->m_passes.load(), 3);
    EXPECT_EQ(task->m_finished_calls.load(), 1);
    task.reset();
    gone.Wait();
}

TEST(TaskThread, NullTaskStartsNothing) {
    StartTask(nullptr);
    StartNamedTask(nullptr, "none");
}

TEST(TaskThread, ManyTasksCancelledAtRandomPointsEachEndOnce) {
    // Tasks race their own end against the owner's cancel; every one must end
    // finished exactly once and be deleted, with OnFinished only when its own
    // pass ended it.
    constexpr int kTasks = 64;
    CountDown gone(kTasks);
    std::atomic<int> live{0};
    std::vector<Record> records(kTasks);
    std::vector<int> max_passes(kTasks);
    {
        // The inner scope ends the test's references, without which gone could not count down to
        // zero.
        std::vector<std::shared_ptr<ThreadTask>> tasks;
        for (int i = 0; i < kTasks; ++i) {
            ThreadTask::Signals signals;
            signals.gone = &gone;
            signals.live = &live;
            signals.record = &records[i];
            // Gives 1, 51, 101 and so on up to 301 passes, so cancels can meet tasks at different
            // stages.
            max_passes[i] = 1 + i % 7 * 50;
            tasks.push_back(std::make_shared<ThreadTask>(signals, max_passes[i], i % 5 == 0));
            StartNamedTask(tasks.back(), "stress");
        }
        for (int i = 0; i < kTasks; i += 2) tasks[i]->CancelFromOwner();
    }
    gone.Wait();
    EXPECT_EQ(live.load(), 0);
    for (int i = 0; i < kTasks; ++i) {
        const Record& r = records[i];
        const bool cancelled = (r.flags & iTask::kCancelRequested) != 0;
        const bool ran_out = r.passes >= max_passes[i];
        EXPECT_TRUE(r.flags & iTask::kFinished) << i;
        EXPECT_EQ(r.flags & iTask::kRunning, 0u) << i;
        EXPECT_EQ(cancelled, i % 2 == 0) << i;
        EXPECT_TRUE(ran_out || cancelled) << i;
        // Reaching the last pass decides, not the cancel flag. Task 0 has one pass: if that pass
        // ran, OnFinished is due once although the task was cancelled as well.
        EXPECT_EQ(r.finished_calls, ran_out ? 1 : 0) << i;
    }
}

// ------------------------------------------------------------- clocks

TEST(Clock, KindsReadTheirClocks) {
    const auto read = [](clockid_t id) {
        timespec ts{};
        clock_gettime(id, &ts);
        return Int64{ts.tv_sec} * 1000000000 + ts.tv_nsec;
    };
    // Reads the monotonic clock before and after, so the value must lie between the two. Kind -1
    // is expected to read that clock too.
    for (int kind : {0, 2, -1}) {
        const Int64 before = read(CLOCK_MONOTONIC);
        const Int64 value = GetClockNanoseconds(kind);
        const Int64 after = read(CLOCK_MONOTONIC);
        EXPECT_LE(before, value) << kind;
        EXPECT_LE(value, after) << kind;
    }
    const Int64 before = read(CLOCK_PROCESS_CPUTIME_ID);
    const Int64 value = GetClockNanoseconds(kClockProcessCpu);
    const Int64 after = read(CLOCK_PROCESS_CPUTIME_ID);
    EXPECT_LE(before, value);
    EXPECT_LE(value, after);
    // CPU time grows with work.
    volatile UInt64 sink = 0;
    while (GetClockNanoseconds(kClockProcessCpu) == value) sink = sink + 1;
    EXPECT_EQ(ClockTickSeconds(), 1e-9);
}

TEST(Clock, SleepMilliseconds) {
    SleepMilliseconds(0);
    SleepMilliseconds(-5);
    // The smallest Int32 has no positive counterpart in 32 bits, so negating it would overflow.
    SleepMilliseconds(std::numeric_limits<Int32>::min());
    // Never shorter than asked (the monotonic clock cannot run backwards).
    const Int64 start = GetClockNanoseconds(0);
    SleepMilliseconds(15);
    EXPECT_GE(GetClockNanoseconds(0) - start, Int64{15} * 1000000);
}

}  // namespace
}  // namespace kzr
