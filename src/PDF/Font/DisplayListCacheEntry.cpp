/*
 * Counts the uses of cache entries, opening their storages on the first use and closing them on
 * the last. An entry whose count falls to zero is put on its cache's priority queue and the
 * workers are woken; finishing a job gives up one use in the same way.
 */
#include "PDF/Font/DisplayListCacheEntry.h"

#include <functional>

namespace kzr::PDF {

bool DisplayListEntryOrder::operator()(const DisplayListCacheEntry* a, const DisplayListCacheEntry* b) const
{
    if (a->priority != b->priority) return a->priority < b->priority;
    // Keeps distinct entries of equal priority apart in the set. An entry's priority must not
    // change while it is queued, or the set's order breaks.
    return std::less<const DisplayListCacheEntry*>()(a, b);
}

void AcquireCacheEntry(DisplayListCacheEntry& entry)
{
    std::lock_guard<std::mutex> lock(entry.mutex);
    if (entry.use_count++ == 0) {
        entry.second->Open();
        entry.first->Open();
    }
}

void ReleaseCacheEntry(DisplayListCacheEntry& entry)
{
    {
        std::lock_guard<std::mutex> lock(entry.mutex);
        if (entry.use_count == 0) return;
        if (--entry.use_count != 0) return;
        entry.second->Close();
        // The second storage is closed in any case, the first only when it has content.
        if (entry.first->HasContent()) entry.first->Close();
    }
    // Not under the entry's mutex: the cache's mutex is never taken with it.
    QueueCacheEntry(entry);
}

void QueueCacheEntry(DisplayListCacheEntry& entry)
{
    DisplayListCache* cache = entry.cache;
    {
        std::lock_guard<std::mutex> lock(cache->mutex);
        cache->queue.insert(&entry);
    }
    // Taken after the queue's mutex has been let go; the two are not held together here.
    std::lock_guard<std::mutex> lock(cache->wake_mutex);
    cache->wake.notify_all();
}

void FinishCacheJob(DisplayListCacheEntry& entry)
{
    // The waiter is optional; its flag is set under its mutex before the notification, so a waiter
    // that tests the flag under that mutex cannot miss it.
    if (DisplayListCacheWaiter* w = entry.waiter) {
        std::lock_guard<std::mutex> lock(w->mutex);
        w->finished = true;
        w->condition.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(entry.cache->mutex);
        --entry.cache->running_jobs;
    }
    ReleaseCacheEntry(entry);
    entry.done = true;
    if (entry.job.joinable()) entry.job.detach();
}

}  // namespace kzr::PDF
