// Use counting of display-list cache entries: the order in which storages
// open and close, the release that queues, the release that does nothing,
// the queue's order and uniqueness, and the end of a job.
#include "PDF/Font/DisplayListCacheEntry.h"

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace kzr::PDF {
namespace {

// Runs cache entries through acquire, release, queueing and the end of a job, then reads the
// outcome from a call log and from the cache's own fields. Both storages of an entry append to one
// vector, so the log shows their order relative to each other. EntryFixture links an entry to its
// storages and to a cache that lives beside it. The queue holds pointers to entries, so the tests
// own the entries and compare addresses. One test adds a real worker thread that sleeps on the
// cache's condition variable until an entry is queued.
struct LoggedEntryStorage : iDisplayListStorage {
    LoggedEntryStorage(std::string n, std::vector<std::string>& l, bool content)
        : name(std::move(n)), log(l), has(content)
    {
    }
    void Open() override { log.push_back("open " + name); }
    void Close() override { log.push_back("close " + name); }
    bool HasContent() const override { return has; }
    std::string name;
    std::vector<std::string>& log;
    bool has;
};

struct EntryFixture {
    explicit EntryFixture(bool first_has_content, Int32 priority = 0)
        : first("first", log, first_has_content), second("second", log, true)
    {
        entry.cache = &cache;
        entry.priority = priority;
        entry.first = &first;
        entry.second = &second;
    }
    // Declared first: the storages keep a reference to this vector, and members are destroyed in
    // reverse order, so the log outlives them.
    std::vector<std::string> log;
    LoggedEntryStorage first, second;
    DisplayListCache cache;
    DisplayListCacheEntry entry;
};

TEST(DisplayListCacheEntry, UseCounting)
{
    using Log = std::vector<std::string>;
    struct Case {
        const char* what;
        int acquires, releases;
        // With false, the last release closes second only, and first stays open although the entry
        // is queued.
        bool first_has_content;
        Log log;
        UInt64 count;
        bool queued;
    };
    for (const Case& c : {
             Case{"first use opens second then first", 1, 0, true, {"open second", "open first"}, 1, false},
             Case{"second use opens nothing", 2, 0, true, {"open second", "open first"}, 2, false},
             Case{"last release closes and queues", 1, 1, true,
                  {"open second", "open first", "close second", "close first"}, 0, true},
             Case{"empty first stays open", 1, 1, false, {"open second", "open first", "close second"}, 0, true},
             Case{"not the last release", 2, 1, true, {"open second", "open first"}, 1, false},
             Case{"release at zero does nothing", 0, 1, true, {}, 0, false},
             Case{"extra release after the last", 1, 2, true,
                  {"open second", "open first", "close second", "close first"}, 0, true},
         }) {
        EntryFixture f(c.first_has_content);
        for (int i = 0; i < c.acquires; ++i) AcquireCacheEntry(f.entry);
        // Two cases release more often than they acquire. use_count is unsigned, so a decrement at
        // zero would wrap to a huge number instead of staying 0.
        for (int i = 0; i < c.releases; ++i) ReleaseCacheEntry(f.entry);
        EXPECT_EQ(f.log, c.log) << c.what;
        EXPECT_EQ(f.entry.use_count, c.count) << c.what;
        EXPECT_EQ(f.cache.queue.size(), c.queued ? 1u : 0u) << c.what;
    }
}

TEST(DisplayListCacheEntry, QueueIsOrderedByPriorityAndHoldsAnEntryOnce)
{
    std::vector<std::string> log;
    LoggedEntryStorage s1("a", log, true), s2("b", log, true);
    DisplayListCache cache;
    DisplayListCacheEntry entries[3];
    // The negative priority must come first. Entries 0 and 2 tie at 5, so their addresses decide,
    // and these rise with the array index.
    const Int32 priorities[3] = {5, -2, 5};
    for (int i = 0; i < 3; ++i) {
        entries[i].cache = &cache;
        entries[i].priority = priorities[i];
        entries[i].first = &s1;
        entries[i].second = &s2;
    }
    // Five calls for three entries: 0 and 2 are queued twice, so a size of 3 shows that the
    // repeats added nothing.
    for (int i : {0, 1, 2, 0, 2}) QueueCacheEntry(entries[i]);
    ASSERT_EQ(cache.queue.size(), 3u);
    std::vector<DisplayListCacheEntry*> order(cache.queue.begin(), cache.queue.end());
    EXPECT_EQ(order[0], &entries[1]) << "lowest priority first";
    EXPECT_EQ(order[1], &entries[0]) << "equal priorities by address";
    EXPECT_EQ(order[2], &entries[2]);
}

TEST(DisplayListCacheEntry, QueueWakesWaitingWorkers)
{
    EntryFixture f(true);
    bool woken = false;
    std::thread worker([&] {
        std::unique_lock<std::mutex> lock(f.cache.wake_mutex);
        // The predicate is tested before the first sleep, so the worker also finishes when the
        // entry was queued before it got here.
        f.cache.wake.wait(lock, [&] {
            std::lock_guard<std::mutex> q(f.cache.mutex);
            return !f.cache.queue.empty();
        });
        woken = true;
    });
    QueueCacheEntry(f.entry);
    worker.join();
    EXPECT_TRUE(woken);
}

TEST(DisplayListCacheEntry, FinishingAJob)
{
    for (bool with_waiter : {false, true}) {
        SCOPED_TRACE(with_waiter ? "with a waiter" : "without a waiter");
        EntryFixture f(true);
        DisplayListCacheWaiter waiter;
        if (with_waiter) f.entry.waiter = &waiter;
        // Starts at two, so that finishing one job must leave 1 and not merely clear the counter.
        f.cache.running_jobs = 2;
        AcquireCacheEntry(f.entry);
        // An empty body is enough: the thread stays joinable until it is joined or detached, and
        // destroying a joinable std::thread would end the program.
        f.entry.job = std::thread([] {});
        FinishCacheJob(f.entry);
        EXPECT_EQ(waiter.finished, with_waiter);
        EXPECT_EQ(f.cache.running_jobs, 1);
        EXPECT_EQ(f.entry.use_count, 0u);
        EXPECT_EQ(f.cache.queue.size(), 1u);
        EXPECT_TRUE(f.entry.done);
        EXPECT_FALSE(f.entry.job.joinable()) << "the thread is let go";
    }
}

}  // namespace
}  // namespace kzr::PDF
