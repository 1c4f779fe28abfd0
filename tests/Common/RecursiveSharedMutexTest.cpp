#include "Common/RecursiveSharedMutex.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/ThreadTestUtil.h"

namespace kzr::Common {
namespace {

using test::CountDown;
using test::OnOtherThread;

// What another thread can take right now, without waiting.
bool OtherCanLock(RecursiveSharedMutex& m) {
    return OnOtherThread([&] {
        const bool taken = m.try_lock();
        if (taken) m.unlock();
        return taken;
    });
}
bool OtherCanLockShared(RecursiveSharedMutex& m) {
    return OnOtherThread([&] {
        const bool taken = m.timed_lock_shared(0);
        if (taken) m.unlock_shared();
        return taken;
    });
}

// Holds the mutex on a thread of its own until released.
class Holder {
public:
    enum Mode { kShared, kExclusive };
    Holder(RecursiveSharedMutex& m, Mode mode)
        : m_thread([this, &m, mode] {
              if (mode == kShared) {
                  m.lock_shared();
              } else {
                  while (!m.timed_lock(1000)) {
                  }
              }
              m_held.Arrive();
              m_release.Wait();
              if (mode == kShared) {
                  m.unlock_shared();
              } else {
                  m.unlock();
              }
          }) {
        m_held.Wait();
    }
    ~Holder() { Release(); }
    void Release() {
        if (!m_thread.joinable()) return;
        m_release.Arrive();
        m_thread.join();
    }

private:
    CountDown m_held{1};
    CountDown m_release{1};
    std::thread m_thread;
};

// ------------------------------------------------------------- misuse reports

enum class Op { kLockShared, kTimedLock, kUnlockShared, kUnlock };

void Apply(RecursiveSharedMutex& m, Op op) {
    switch (op) {
        case Op::kLockShared: m.lock_shared(); break;
        case Op::kTimedLock: ASSERT_TRUE(m.timed_lock(0)); break;
        case Op::kUnlockShared: m.unlock_shared(); break;
        case Op::kUnlock: m.unlock(); break;
    }
}

struct MisuseCase {
    const char* what;
    std::vector<Op> before;
    Op failing;
    int line;
    const char* function;
    const char* condition;
    const char* message;
};

constexpr const char* kNoReadLock = "This thread does not have a read lock.";
constexpr const char* kNoExclusiveLock = "This thread does not have an exclusive lock.";
constexpr const char* kReadCond = "m_lock_count.get() && m_lock_count->m_read_count";
constexpr const char* kWriteCond = "m_lock_count.get() && m_lock_count->m_write_count";
constexpr const char* kUpgradeMessage =
    "Calling PDFDoc.Lock() is not allowed when owning a read lock obtained by calling PDFDoc.LockRead(). "
    "Possible workarounds are to unlock the read lock before calling this function using "
    "PDFDoc.UnlockRead() or obtain a write lock originally using PDFDoc.Lock().";

const MisuseCase kMisuseCases[] = {
    {"unlock_shared holding nothing", {}, Op::kUnlockShared, 98, "unlock_shared", kReadCond, kNoReadLock},
    {"unlock holding nothing", {}, Op::kUnlock, 77, "unlock", kWriteCond, kNoExclusiveLock},
    {"unlock_shared holding only exclusive", {Op::kTimedLock}, Op::kUnlockShared, 98, "unlock_shared",
     kReadCond, kNoReadLock},
    {"unlock holding only shared", {Op::kLockShared}, Op::kUnlock, 77, "unlock", kWriteCond, kNoExclusiveLock},
    {"one unlock_shared too many", {Op::kLockShared, Op::kUnlockShared}, Op::kUnlockShared, 98,
     "unlock_shared", kReadCond, kNoReadLock},
    {"shared to exclusive is refused", {Op::kLockShared}, Op::kTimedLock, 119, "timed_lock",
     "m_lock_count->m_read_count==0", kUpgradeMessage},
    {"refused even with several shared levels", {Op::kLockShared, Op::kLockShared}, Op::kTimedLock, 119,
     "timed_lock", "m_lock_count->m_read_count==0", kUpgradeMessage},
};

class RecursiveSharedMutexMisuseTest : public ::testing::TestWithParam<MisuseCase> {};

TEST_P(RecursiveSharedMutexMisuseTest, ReportsAndChangesNothing) {
    const MisuseCase& c = GetParam();
    RecursiveSharedMutex m;
    for (Op op : c.before) Apply(m, op);
    const RecursiveSharedMutex::LockCount before = m.GetThreadLockCount();
    const bool exclusive_free_before = OtherCanLock(m);
    const bool shared_free_before = OtherCanLockShared(m);
    try {
        Apply(m, c.failing);
        FAIL() << c.what << ": no report";
    } catch (const Exception& e) {
        EXPECT_EQ(e.GetLineNumber(), c.line) << c.what;
        EXPECT_STREQ(e.GetFunction(), c.function) << c.what;
        EXPECT_STREQ(e.GetConditionalExpression(), c.condition) << c.what;
        EXPECT_STREQ(e.GetMessage(), c.message) << c.what;
        EXPECT_STREQ(e.GetFileName(), "RecursiveSharedMutex.cpp") << c.what;
    }
    const RecursiveSharedMutex::LockCount after = m.GetThreadLockCount();
    EXPECT_EQ(after.m_read_count, before.m_read_count) << c.what;
    EXPECT_EQ(after.m_write_count, before.m_write_count) << c.what;
    EXPECT_EQ(OtherCanLock(m), exclusive_free_before) << c.what;
    EXPECT_EQ(OtherCanLockShared(m), shared_free_before) << c.what;
    while (m.GetThreadLockCount().m_write_count > 0) m.unlock();
    while (m.GetThreadLockCount().m_read_count > 0) m.unlock_shared();
    EXPECT_TRUE(OtherCanLock(m));
}

INSTANTIATE_TEST_SUITE_P(Cases, RecursiveSharedMutexMisuseTest, ::testing::ValuesIn(kMisuseCases));

// ------------------------------------------------------------- one thread's levels

TEST(RecursiveSharedMutex, SharedLevelsReleaseTheLockOnlyAtTheLast) {
    RecursiveSharedMutex m;
    m.lock_shared();
    m.lock_shared();
    EXPECT_TRUE(m.timed_lock_shared(0));  // a third level, taken without looking at the lock
    EXPECT_EQ(m.GetThreadLockCount().m_read_count, 3);
    m.unlock_shared();
    m.unlock_shared();
    EXPECT_FALSE(OtherCanLock(m));
    EXPECT_TRUE(OtherCanLockShared(m));
    m.unlock_shared();
    EXPECT_TRUE(OtherCanLock(m));
    EXPECT_EQ(m.GetThreadLockCount().m_read_count, 0);
}

TEST(RecursiveSharedMutex, ExclusiveLevelsNestWithoutWaiting) {
    RecursiveSharedMutex m;
    ASSERT_TRUE(m.timed_lock(0));
    // Would wait forever (or fail) if it looked at the lock it already holds.
    EXPECT_TRUE(m.timed_lock(1 << 30));
    EXPECT_TRUE(m.try_lock());
    EXPECT_EQ(m.GetThreadLockCount().m_write_count, 3);
    m.unlock();
    m.unlock();
    EXPECT_FALSE(OtherCanLockShared(m));
    m.unlock();
    EXPECT_TRUE(OtherCanLockShared(m));
    EXPECT_TRUE(OtherCanLock(m));
}

TEST(RecursiveSharedMutex, LastExclusiveLevelTurnsIntoShared) {
    RecursiveSharedMutex m;
    ASSERT_TRUE(m.timed_lock(0));
    m.lock_shared();
    EXPECT_TRUE(m.timed_lock_shared(10));
    EXPECT_FALSE(OtherCanLockShared(m));
    m.unlock();
    // Held shared now: readers may join, writers may not.
    EXPECT_FALSE(OtherCanLock(m));
    EXPECT_TRUE(OtherCanLockShared(m));
    // A writer that starts waiting now stays out until the last shared level.
    std::atomic<bool> writer_in{false};
    std::thread writer([&] {
        ASSERT_TRUE(m.timed_lock(1 << 30));
        writer_in = true;
        m.unlock();
    });
    while (OtherCanLockShared(m)) std::this_thread::yield();  // the writer now waits
    m.unlock_shared();
    EXPECT_FALSE(writer_in.load());
    m.unlock_shared();
    writer.join();
    EXPECT_TRUE(writer_in.load());
    EXPECT_TRUE(OtherCanLock(m));
}

TEST(RecursiveSharedMutex, CountsBelongToEachMutex) {
    RecursiveSharedMutex a;
    RecursiveSharedMutex b;
    a.lock_shared();
    EXPECT_EQ(b.GetThreadLockCount().m_read_count, 0);
    EXPECT_TRUE(b.timed_lock(0));  // a shared level of a is no bar to b
    b.unlock();
    a.unlock_shared();

    // A mutex destroyed while this thread still held it leaves nothing behind
    // for a new mutex built in the same place.
    alignas(RecursiveSharedMutex) unsigned char storage[sizeof(RecursiveSharedMutex)];
    auto* first = new (storage) RecursiveSharedMutex;
    first->lock_shared();
    first->~RecursiveSharedMutex();
    auto* second = new (storage) RecursiveSharedMutex;
    EXPECT_EQ(second->GetThreadLockCount().m_read_count, 0);
    EXPECT_TRUE(second->timed_lock(0));
    second->unlock();
    second->~RecursiveSharedMutex();
}

// ------------------------------------------------------------- between threads

TEST(RecursiveSharedMutex, TryLockFailsAtOnceUnderAReader) {
    RecursiveSharedMutex m;
    Holder reader(m, Holder::kShared);
    EXPECT_FALSE(m.try_lock());
    EXPECT_EQ(m.GetThreadLockCount().m_write_count, 0);
    EXPECT_TRUE(m.timed_lock_shared(0));  // readers share
    m.unlock_shared();
    reader.Release();
    EXPECT_TRUE(m.try_lock());
    m.unlock();
}

TEST(RecursiveSharedMutex, TimedRequestsGiveUpAfterTheirTime) {
    RecursiveSharedMutex m;
    Holder writer(m, Holder::kExclusive);
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    EXPECT_FALSE(m.timed_lock_shared(20));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(20));
    EXPECT_FALSE(m.timed_lock(5));
    EXPECT_EQ(m.GetThreadLockCount().m_read_count, 0);
    EXPECT_EQ(m.GetThreadLockCount().m_write_count, 0);
    writer.Release();
    EXPECT_TRUE(m.timed_lock_shared(20));
    m.unlock_shared();
}

TEST(RecursiveSharedMutex, WaitingWriterHoldsBackNewReaders) {
    RecursiveSharedMutex m;
    Holder first_reader(m, Holder::kShared);
    std::atomic<int> order{0};
    std::atomic<int> writer_order{0};
    std::atomic<int> reader_order{0};
    CountDown writer_in(1), writer_may_leave(1);
    std::thread writer([&] {
        ASSERT_TRUE(m.timed_lock(1 << 30));
        writer_order = ++order;
        writer_in.Arrive();
        writer_may_leave.Wait();
        m.unlock();
    });
    // Readers get in until the writer waits; from then on none does.
    while (OtherCanLockShared(m)) std::this_thread::yield();
    EXPECT_FALSE(m.timed_lock_shared(0));
    EXPECT_FALSE(m.timed_lock_shared(5));
    CountDown late_reader_started(1);
    std::thread late_reader([&] {
        late_reader_started.Arrive();
        m.lock_shared();  // waits behind the writer though a reader holds the lock
        reader_order = ++order;
        m.unlock_shared();
    });
    late_reader_started.Wait();
    first_reader.Release();
    writer_in.Wait();
    EXPECT_EQ(reader_order.load(), 0);  // the writer holds it: no reader can be in
    writer_may_leave.Arrive();
    writer.join();
    late_reader.join();
    EXPECT_EQ(writer_order.load(), 1);
    EXPECT_EQ(reader_order.load(), 2);
}

TEST(RecursiveSharedMutex, TimedOutWriterLetsReadersIn) {
    RecursiveSharedMutex m;
    Holder reader(m, Holder::kShared);
    // Waits in vain behind the reader; while it waits new readers stay out.
    std::thread writer([&] { EXPECT_FALSE(m.timed_lock(50)); });
    writer.join();
    EXPECT_TRUE(m.timed_lock_shared(0));
    m.unlock_shared();
}

TEST(RecursiveSharedMutex, ReadersAndWritersExcludeEachOther) {
    // Writers change a plain value (a race that ThreadSanitizer sees if the
    // exclusion fails); readers check that no writer is in and that the value
    // holds still. Levels nest, writers sometimes turn shared before leaving,
    // and readers sometimes ask for the exclusive lock and are refused.
    constexpr int kThreads = 8;
    constexpr int kIterations = 1500;
    RecursiveSharedMutex m;
    long value = 0;
    std::atomic<int> readers{0}, writers{0}, violations{0}, writes{0}, refusals{0};
    const auto reader_section = [&] {
        readers.fetch_add(1);
        if (writers.load() != 0) violations.fetch_add(1);
        const long seen = value;
        std::this_thread::yield();
        if (value != seen) violations.fetch_add(1);
        readers.fetch_sub(1);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(t + 1);
            for (int i = 0; i < kIterations; ++i) {
                const unsigned pick = random() % 8;
                if (pick < 5) {
                    const int depth = 1 + static_cast<int>(random() % 3);
                    int taken = 0;
                    for (int d = 0; d < depth; ++d) {
                        if (pick == 0) {
                            if (m.timed_lock_shared(1)) ++taken;
                        } else {
                            m.lock_shared();
                            ++taken;
                        }
                    }
                    if (taken == 0) continue;
                    reader_section();
                    if (pick == 4) {
                        try {
                            m.timed_lock(0);
                            violations.fetch_add(1);
                        } catch (const Exception&) {
                            refusals.fetch_add(1);
                        }
                    }
                    for (int d = 0; d < taken; ++d) m.unlock_shared();
                } else {
                    while (!m.timed_lock(5)) {
                    }
                    const bool nested = pick == 6;
                    if (nested && !m.timed_lock(0)) violations.fetch_add(1);
                    if (writers.fetch_add(1) != 0 || readers.load() != 0) violations.fetch_add(1);
                    ++value;
                    writes.fetch_add(1);
                    writers.fetch_sub(1);
                    if (nested) m.unlock();
                    if (pick == 7) {
                        m.lock_shared();
                        m.unlock();  // now shared: other readers may join
                        reader_section();
                        m.unlock_shared();
                    } else {
                        m.unlock();
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(violations.load(), 0);
    EXPECT_EQ(value, writes.load());
    EXPECT_GT(refusals.load(), 0);
    EXPECT_TRUE(m.try_lock());
    m.unlock();
}

}  // namespace
}  // namespace kzr::Common
