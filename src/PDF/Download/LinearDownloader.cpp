/*
 * Answers which pages and chunks of a running download are there, and turns byte ranges into chunk
 * offsets. Page queries first pass the number through the page map, then index the hint arrays,
 * and give 0 or false until the hints are loaded. The page objects for iterators are created on
 * demand under a mutex separate from the one guarding requests.
 */
#include "PDF/Download/LinearDownloader.h"

#include "Common/ByteRange.h"
#include "Common/Exception.h"
#include "PDF/Download/DownloadPageIterator.h"

namespace kzr::PDF::Download {

Downloader::Downloader(const DownloadState& state) noexcept : m_state(state) {}

Downloader::Downloader(DownloadState& state) noexcept : m_state(state), mp_writable(&state) {}

Downloader::~Downloader() = default;

DownloadPages& Downloader::GetPages(SDF::SDFDoc& doc) {
    std::lock_guard<std::mutex> lock(m_pages_mutex);
    if (!mp_pages) mp_pages = std::make_unique<DownloadPages>(doc, &m_state);
    return *mp_pages;
}

UInt32 Downloader::MapPage(UInt32 n) const {
    // An empty map means the order is unchanged; in a filled one a missing page becomes 0, which
    // is no page number.
    if (m_state.m_page_map.empty()) return n;
    auto it = m_state.m_page_map.find(n);
    return it == m_state.m_page_map.end() ? 0 : it->second;
}

UInt32 Downloader::GetPageObjNum(UInt32 n) const {
    n = MapPage(n);
    if (!m_state.m_hints_loaded || n == 0 || n > m_state.m_page_obj_nums.size()) return 0;
    return m_state.m_page_obj_nums[n - 1];
}

bool Downloader::IsPageAvailable(UInt32 n) const {
    const UInt32 slot = MapPage(n);
    // The flags are indexed by the mapped number itself, while m_page_obj_nums holds page 1 at
    // index 0.
    if (!m_state.m_hints_loaded || slot >= m_state.m_page_arrived.size()) return false;
    return m_state.m_page_arrived[slot] != 0;
}

void AddChunksFromRange(std::set<UInt64>& chunks, const iByteRange& range, const std::vector<UInt8>* arrived,
                        UInt64 chunk_size) {
    const UInt64 start = range.GetStartOffset();
    const UInt64 length = range.GetLength();
    if (length == 0) return;
    if (chunk_size == 0) {
        Common::ReportText({"chunk_size != 0", __LINE__, "PDF/Download/LinearDownloader", "AddChunksFromRange"},
                           "Chunk size must be non-zero base 2 value");
    }
    // With 65536-byte chunks, start 100000 and length 50000 end at byte 149999, so chunks 1 and 2
    // are taken.
    const UInt64 first = start / chunk_size;
    // start + length - 1 without overflow: a range reaching past 2^64 ends
    // at the last byte offset.
    const UInt64 end_byte = length - 1 > ~UInt64{0} - start ? ~UInt64{0} : start + (length - 1);
    UInt64 last = end_byte / chunk_size;
    if (arrived) {
        if (arrived->empty()) return;
        if (last >= arrived->size()) {
            Common::Warn({"false", __LINE__, "PDF/Download/LinearDownloader", "AddChunksFromRange"},
                         "Download request goes beyond the end of the file");
            last = arrived->size() - 1;
        }
        // A range starting beyond the last flag has first above the cut last, and adds nothing.
        for (UInt64 k = first; k <= last; ++k) {
            if ((*arrived)[k] == 0) chunks.insert(k * chunk_size);
        }
    } else {
        for (UInt64 k = first; k <= last; ++k) chunks.insert(k * chunk_size);
    }
}

}  // namespace kzr::PDF::Download
