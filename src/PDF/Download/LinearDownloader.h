#pragma once
// What the page layer reads of a linearized download while it runs: the
// chunk and page arrival flags, the page-number remapping and the page
// objects named by the page-offset hints, and the conversion of a byte
// range into the chunk requests of the fetcher.
//
// The fetcher itself (requests, arrival, and filling DownloadState from the
// hint stream) is not here: a document gets a download state only once one
// exists, so until then every iterator is a page-tree iterator.
#include <map>
#include <set>
#include <vector>

#include "Common/Types.h"

namespace kzr {
class iByteRange;
}

namespace kzr::PDF::Download {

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
};

class Downloader {
public:
    explicit Downloader(const DownloadState& state) noexcept : m_state(state) {}

    // The object number the hints give page n (the page map applied); 0
    // when they give none or are not loaded.
    UInt32 GetPageObjNum(UInt32 n) const;
    // Whether the data of page n has arrived (false until the hints load).
    bool IsPageAvailable(UInt32 n) const;

private:
    UInt32 MapPage(UInt32 n) const;

    const DownloadState& m_state;
};

// Adds the start offset of every chunk the range touches to chunks, leaving
// out those whose arrival flag is set; a range past the last flag is cut to
// the last chunk with a warning. Fails for a chunk size of 0.
void AddChunksFromRange(std::set<UInt64>& chunks, const iByteRange& range, const std::vector<UInt8>* arrived,
                        UInt64 chunk_size);

}  // namespace kzr::PDF::Download
