/*
 * Hands readers the byte ranges of a display list while it is still being written, and ties each
 * reader level to a mark in the content file. The writer moves the readable end on with
 * SetReadable, closes the open range with PublishRange and jumps to a new start with RestartAt.
 * Next walks the closed ranges, then the open one, and waits on m_cond when there is nothing new.
 * The view's state is shared under m_mutex, while the place of a reader is in its
 * DispReadPosition.
 */
#include <chrono>

#include "PDF/DispCache/CacheStorage.h"
#include "PDF/DispCache/DispCache.h"

namespace kzr::PDF {

namespace {

// The caller's cancel byte is written by another thread without a lock.
bool IsSet(const UInt8* flag) noexcept { return flag != nullptr && __atomic_load_n(flag, __ATOMIC_RELAXED) != 0; }

// How often a waiting reader looks at its cancel byte: nobody wakes it when
// the byte is set.
constexpr std::chrono::milliseconds kInterruptPoll(10);

}  // namespace

DispView::DispView(SDF::Obj* key, Disp* disp) : m_key(key), m_disp(disp) {}

DispView::~DispView() = default;

DispReadStatus DispView::Next(DispReadPosition& pos, UInt64& begin, UInt64& end, const UInt8* interrupt) {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        while (pos.m_range < m_ranges.size()) {
            const auto& range = m_ranges[pos.m_range];
            // The offset serves closed and open ranges alike, so bytes read from the open range
            // are not given again once it is closed. With 0 to 100 closed and 140 to 180 open, a
            // new reader gets 0-100, then 140-180; if the open range then closes at 200, it gets
            // 180-200.
            if (pos.m_offset < range.first) pos.m_offset = range.first;
            if (pos.m_offset < range.second) {
                begin = pos.m_offset;
                end = range.second;
                pos.m_offset = end;
                return DispReadStatus::kRange;
            }
            ++pos.m_range;
        }
        // The open range; its start moves on after a nested parse.
        const UInt64 published = static_cast<UInt64>(m_published);
        const UInt64 readable = static_cast<UInt64>(m_readable);
        if (pos.m_offset < published) pos.m_offset = published;
        if (pos.m_offset < readable) {
            begin = pos.m_offset;
            end = readable;
            pos.m_offset = end;
            return DispReadStatus::kRange;
        }
        // Reached when everything readable has been handed out, so a failure does not hide earlier
        // records. A caching failure has its own type, CacheException, which HybridReader answers
        // by switching to the content.
        if (m_failed) {
            const Common::Exception error = m_error;
            lock.unlock();
            throw error;
        }
        if (m_caching_failed) {
            lock.unlock();
            throw CacheException("m_caching_failed", __FILE__, "Next",
                                 "Caching Failed for this DispView, revert to ElementReader", __LINE__);
        }
        if (m_complete) return DispReadStatus::kEnd;
        // Tested last, so a set byte just ends the waiting: ready ranges, a failure and the end
        // are still reported.
        if (IsSet(interrupt)) return DispReadStatus::kInterrupted;
        m_cond.wait_for(lock, kInterruptPoll);
    }
}

void DispView::PublishRange() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_readable != m_published) {
            m_ranges.emplace_back(static_cast<UInt64>(m_published), static_cast<UInt64>(m_readable));
            m_published = m_readable;
        }
    }
    m_cond.notify_all();
}

void DispView::RestartAt(Int64 position) {
    // An empty open range gives a reader nothing to read: waking one would
    // only have it wait again.
    std::lock_guard<std::mutex> lock(m_mutex);
    // Drops whatever is still in the open range, so PublishRange has to come first.
    m_published = position;
    m_readable = position;
}

void DispView::SetReadable(Int64 position) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_readable = position;
    }
    m_cond.notify_all();
}

bool DispView::IsComplete() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_complete;
}

bool DispView::IsFailed() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failed;
}

bool DispView::IsCachingFailed() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_caching_failed;
}

bool DispView::HasEnded() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Reading the three flags under one lock gives the answer for a single moment, which three
    // separate calls would not.
    return m_complete || m_failed || m_caching_failed;
}

Int64 DispView::GetReadable() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_readable;
}

Int64 DispView::GetPublished() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_published;
}

std::vector<std::pair<UInt64, UInt64>> DispView::GetRanges() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A copy of the closed ranges; the open one is not in it.
    return m_ranges;
}

Common::Exception DispView::GetError() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

DispReaderLevel::DispReaderLevel(Disp& disp, const void* reader)
    : m_cache(disp.GetCache()),
      m_disp(&disp),
      m_key(disp.GetKey()),
      m_reader(reader),
      m_open(disp.GetContentFile().PushReaderMark(reader)) {}

DispReaderLevel::~DispReaderLevel() { Release(); }

void DispReaderLevel::Release() noexcept {
    if (!m_open) return;
    // Cleared first, so a second Release, or the destructor after one, pops nothing.
    m_open = false;
    // FindDisp takes the cache's mutex and gives it back: the file's lock is
    // never taken under it here.
    std::shared_ptr<Disp> record = m_cache ? m_cache->FindDisp(m_key) : nullptr;
    // m_disp is compared but not followed, since the record may have left the cache. The mark is
    // popped if the key still leads to the same Disp, which the shared_ptr keeps alive meanwhile.
    if (record && record.get() == m_disp) record->GetContentFile().PopReaderChunk(m_reader);
}

}  // namespace kzr::PDF
