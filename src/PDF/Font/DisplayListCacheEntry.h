#pragma once
// Use counting of display-list cache entries: an entry's storages are open
// while it is in use, and an entry no longer in use goes back on its cache's
// queue, ordered by priority, for the workers to pick up.
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "Common/Types.h"

namespace kzr::PDF {

// Told when the entry's job has finished.
struct DisplayListCacheWaiter {
    std::mutex mutex;
    std::condition_variable condition;
    bool finished = false;
};

// One of the two stores of an entry's display list.
class iDisplayListStorage {
public:
    virtual ~iDisplayListStorage() = default;
    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual bool HasContent() const = 0;
};

struct DisplayListCacheEntry;

// Priority, then address, both ascending.
struct DisplayListEntryOrder {
    bool operator()(const DisplayListCacheEntry* a, const DisplayListCacheEntry* b) const;
};

struct DisplayListCache {
    std::mutex mutex;
    std::set<DisplayListCacheEntry*, DisplayListEntryOrder> queue;
    Int64 running_jobs = 0;
    // Wakes the workers when the queue grows.
    std::mutex wake_mutex;
    std::condition_variable wake;
};

struct DisplayListCacheEntry {
    DisplayListCache* cache = nullptr;  // required
    Int32 priority = 0;
    UInt64 use_count = 0;
    // Borrowed, both required; the first is closed only when it holds
    // something.
    iDisplayListStorage* first = nullptr;
    iDisplayListStorage* second = nullptr;
    std::mutex mutex;
    bool done = false;
    DisplayListCacheWaiter* waiter = nullptr;
    std::thread job;
};

// One more use; the first opens the second storage, then the first.
void AcquireCacheEntry(DisplayListCacheEntry& entry);
// One use fewer (none when there is none); the last closes the storages and
// queues the entry.
void ReleaseCacheEntry(DisplayListCacheEntry& entry);
// Into the cache's queue unless it is there already; wakes every worker.
void QueueCacheEntry(DisplayListCacheEntry& entry);
// The end of the entry's job: tells the waiter, counts the job out,
// releases the entry, marks it done and lets its thread go.
void FinishCacheJob(DisplayListCacheEntry& entry);

}  // namespace kzr::PDF
