// The request side of the downloader: chunk requests with a bounded number
// in flight, and the on-demand requests for the catalog's parts.
#include <thread>

#include "Common/ByteRange.h"
#include "Common/Exception.h"
#include "PDF/Download/LinearDownloader.h"

namespace kzr::PDF::Download {
namespace {

constexpr const char* kSourceFile = "PDF/Download/DownloadRequests";

// The recorded lock when the calling thread recorded it, else null.
std::unique_lock<std::mutex>* CallerLockOfThisThread(const DownloadState& state) {
    // A lock recorded by another thread yields null here, so RequestPart then reads the outline
    // range with the mutex still held.
    return state.m_caller_thread == std::this_thread::get_id() ? state.mp_caller_lock : nullptr;
}

}  // namespace

DownloadState& Downloader::Writable(const char* function) const {
    if (!mp_writable) Common::ReportText({"mp_writable", __LINE__, kSourceFile, function}, "Download state is read-only");
    return *mp_writable;
}

std::mutex& Downloader::GetMutex() { return Writable("GetMutex").m_mutex; }

void Downloader::SetCallerLock(std::unique_lock<std::mutex>* lock) {
    DownloadState& state = Writable("SetCallerLock");
    state.mp_caller_lock = lock;
    // A default thread id matches no running thread, so clearing the lock also makes
    // CallerLockOfThisThread answer null for everyone.
    state.m_caller_thread = lock ? std::this_thread::get_id() : std::thread::id();
}

void Downloader::AddRequestNoLock(UInt64 offset, UInt64 size) {
    DownloadState& state = Writable("AddRequestNoLock");
    const UInt64 chunk_size = state.m_options.m_chunk_size;
    if (chunk_size == 0) {
        Common::ReportText({"m_options.m_chunk_size != 0", __LINE__, kSourceFile, "AddRequestNoLock"},
                           "Chunk size must be non-zero base 2 value");
    }
    const UInt64 chunk = offset / chunk_size;
    // An offset past the last flag does not count as arrived and goes on to be requested.
    if (chunk < state.m_chunk_arrived.size() && state.m_chunk_arrived[chunk] != 0) return;
    if (state.m_requested.count(offset) != 0) return;
    if (state.m_stopped) return;
    // Recorded before it is issued or queued, so a repeated call for the same offset returns above
    // even while the first still waits. The offset alone is the key.
    state.m_requested.emplace(offset, size);
    if (state.m_requests_in_flight < kMaxRequestsInFlight) {
        // The slot is taken before the callback runs. With 8 slots free, ten new chunks give eight
        // calls and two queued entries.
        ++state.m_requests_in_flight;
        if (state.m_request) state.m_request(state.m_user_data, offset, size, state.m_user_value, &state.m_options);
    } else {
        state.m_pending.push_back({offset, size});
    }
}

void Downloader::RequestPart(DownloadPart part) {
    DownloadState& state = Writable(part == DownloadPart::e_names ? "RequestNameTree" : "RequestOutlines");
    const bool names = part == DownloadPart::e_names;
    bool& done = names ? state.m_names_done : state.m_outlines_done;
    // Without hints the done flag stays clear, so a later call can try again.
    if (done || !state.mp_hints || !state.mp_hints->HasHints()) return;
    ByteRange range;
    if (names) {
        range = state.mp_hints->GetNameTreeRange();
    } else if (std::unique_lock<std::mutex>* lock = CallerLockOfThisThread(state)) {
        // Reading the outline hints may take long: others may request
        // meanwhile.
        lock->unlock();
        try {
            range = state.mp_hints->GetOutlineRange();
        } catch (...) {
            // The caller's lock object must own the mutex again before the exception passes
            // through the caller's code.
            lock->lock();
            throw;
        }
        lock->lock();
        // Another thread may have finished the part while the lock was free.
        if (done) return;
    } else {
        range = state.mp_hints->GetOutlineRange();
    }
    if (range.GetLength() == 0) {
        // An absent part only gets its flag; m_part_complete is not called for it.
        done = true;
        return;
    }
    std::set<UInt64>& chunks = names ? state.m_name_chunks : state.m_outline_chunks;
    // Filled on the first request and reused afterwards; AddRequestNoLock drops the chunks that
    // have arrived or been requested since.
    if (chunks.empty()) {
        AddChunksFromRange(chunks, range, &state.m_chunk_arrived, state.m_options.m_chunk_size);
        if (chunks.empty()) {
            MarkPartComplete(part);
            return;
        }
    }
    for (const UInt64 offset : chunks) AddRequestNoLock(offset, state.m_options.m_chunk_size);
}

void Downloader::MarkPartComplete(DownloadPart part) {
    DownloadState& state = Writable("MarkPartComplete");
    (part == DownloadPart::e_names ? state.m_names_done : state.m_outlines_done) = true;
    // The flag is already set here, so whoever the callback wakes finds the part done.
    if (state.m_part_complete) state.m_part_complete(part);
}

void Downloader::RequestNameTree() { RequestPart(DownloadPart::e_names); }

void Downloader::RequestOutlines() { RequestPart(DownloadPart::e_outlines); }

}  // namespace kzr::PDF::Download
