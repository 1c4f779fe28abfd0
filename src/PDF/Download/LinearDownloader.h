#pragma once
// What the page layer reads of a linearized download while it runs: the
// chunk and page arrival flags, the page-number remapping and the page
// objects named by the page-offset hints, and the conversion of a byte
// range into the chunk requests of the fetcher. And the request side: a
// wanted chunk becomes a request, at most kMaxRequestsInFlight at a time and
// the rest queued oldest first, and the chunks of the name dictionary and of
// the outline tree are requested when a reader first wants them.
//
// The fetcher itself (answering requests, arrival, and filling DownloadState
// from the hint stream) is not here: a document gets a download state only
// once one exists, so until then every iterator is a page-tree iterator.
//
// The request state is used under DownloadState::m_mutex; the functions
// named NoLock, and RequestNameTree and RequestOutlines, expect the caller
// to hold it. The request callback is called with it held.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "Common/ByteRange.h"
#include "Common/Types.h"
#include "SDF/DocDownload.h"
#include "SDF/SDFFwd.h"

namespace kzr {
class iByteRange;
}

namespace kzr::PDF::Download {

class DownloadPages;

// The downloader's options, handed to every request.
struct DownloadOptions {
    // Bytes per chunk: a power of two, never 0.
    UInt64 m_chunk_size = 0;
};

struct ChunkRequest {
    UInt64 offset;
    UInt64 size;
};

// Issues one byte-range request: (user data, offset, size, second user
// value, options).
using ChunkRequestCallback = std::function<void(UInt64, UInt64, UInt64, UInt64, const DownloadOptions*)>;

// The byte ranges the linearization hints give the catalog's parts; an
// empty range means the file has no such part.
class iDownloadHints {
public:
    virtual ~iDownloadHints() = default;
    virtual bool HasHints() = 0;
    virtual ByteRange GetNameTreeRange() = 0;
    virtual ByteRange GetOutlineRange() = 0;
};

enum class DownloadPart { e_names, e_outlines };

inline constexpr UInt64 kMaxRequestsInFlight = 8;

// Filled by the fetcher as chunks arrive.
struct DownloadState {
    // One byte per chunk of the file: non-zero once it has arrived.
    std::vector<UInt8> m_chunk_arrived;
    UInt64 m_chunks_arrived = 0;
    // Page number to page number when the page order was remapped.
    std::map<UInt32, UInt32> m_page_map;
    // The page-offset hints: loaded, and the first object of each page
    // (index 0 is page 1).
    bool m_hints_loaded = false;
    std::vector<UInt32> m_page_obj_nums;
    // One byte per page slot (indexed by the mapped page number).
    std::vector<UInt8> m_page_arrived;
    // The pages of the file (the hints' page count); bounds the placeholders.
    UInt32 m_page_count = 0;

    // Not every chunk has arrived.
    bool InProgress() const noexcept { return m_chunks_arrived < m_chunk_arrived.size(); }

    // The request side, under m_mutex.
    DownloadOptions m_options;
    // Issued and not yet answered; the fetcher counts answers down.
    UInt64 m_requests_in_flight = 0;
    // Being torn down: no new requests.
    bool m_stopped = false;
    // Every chunk requested so far, issued or pending: offset to size.
    std::map<UInt64, UInt64> m_requested;
    // Waiting for a free slot, oldest first; the fetcher serves them.
    std::deque<ChunkRequest> m_pending;
    ChunkRequestCallback m_request;
    UInt64 m_user_data = 0;
    UInt64 m_user_value = 0;
    iDownloadHints* mp_hints = nullptr;
    // The chunks still missing of each part, filled once.
    std::set<UInt64> m_outline_chunks;
    std::set<UInt64> m_name_chunks;
    // The part is complete or absent.
    bool m_outlines_done = false;
    bool m_names_done = false;
    // Told when a part is found complete; wakes the threads waiting for it.
    std::function<void(DownloadPart)> m_part_complete;
    std::mutex m_mutex;
    // The lock that holds m_mutex for the caller of a request, if any, and
    // the thread that recorded it: a reader that has let the mutex go may
    // still be recorded, and that lock is not another thread's to release.
    std::unique_lock<std::mutex>* mp_caller_lock = nullptr;
    std::thread::id m_caller_thread;
};

// A view of the state: reading through one made of a const state,
// requesting too through one made of a writable state. Attached to a
// document (SDFDocImpl::mp_download) it serves the catalog accessors.
class Downloader : public SDF::iDocDownload {
public:
    explicit Downloader(const DownloadState& state) noexcept;
    explicit Downloader(DownloadState& state) noexcept;
    ~Downloader() override;
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    // The pages of the document the download is attached to, over this
    // state: made on the first call (later calls answer the same pages, the
    // document given then is not looked at). The page iterators of the
    // download borrow them, so the downloader must stay attached, and
    // alive, as long as the document hands such iterators out.
    DownloadPages& GetPages(SDF::SDFDoc& doc);

    // The object number the hints give page n (the page map applied); 0
    // when they give none or are not loaded.
    UInt32 GetPageObjNum(UInt32 n) const;
    // Whether the data of page n has arrived (false until the hints load).
    bool IsPageAvailable(UInt32 n) const;

    // Requests one chunk unless it has arrived, was requested already, or
    // the download is stopped. Fails for a chunk size of 0.
    void AddRequestNoLock(UInt64 offset, UInt64 size);
    // Request every missing chunk of the name dictionary (the outline tree).
    // A part the hints give no bytes is done at once; a part whose chunks
    // have all arrived is reported complete. RequestOutlines releases the
    // caller's lock, when the calling thread recorded one, while the hints
    // give the range.
    void RequestNameTree() override;
    void RequestOutlines() override;

    // The part has arrived whole (also the fetcher's call, mutex held):
    // sets its done flag and wakes its waiters.
    void MarkPartComplete(DownloadPart part);

    std::mutex& GetMutex() override;
    void SetCallerLock(std::unique_lock<std::mutex>* lock) override;
    bool IsComplete() const override { return !m_state.InProgress(); }
    bool IsNamesDone() const override { return m_state.m_names_done; }
    bool IsOutlinesDone() const override { return m_state.m_outlines_done; }

private:
    UInt32 MapPage(UInt32 n) const;
    DownloadState& Writable(const char* function) const;
    void RequestPart(DownloadPart part);

    const DownloadState& m_state;
    DownloadState* mp_writable = nullptr;
    std::mutex m_pages_mutex;
    std::unique_ptr<DownloadPages> mp_pages;
};

// Adds the start offset of every chunk the range touches to chunks, leaving
// out those whose arrival flag is set; a range past the last flag is cut to
// the last chunk with a warning. Fails for a chunk size of 0.
void AddChunksFromRange(std::set<UInt64>& chunks, const iByteRange& range, const std::vector<UInt8>* arrived,
                        UInt64 chunk_size);

}  // namespace kzr::PDF::Download
