#pragma once
// A download state as the fetcher leaves it once the page-offset hints have
// loaded: the first of two chunks arrived, the hints' page objects, and the
// page slots (indexed by page number, 0 unused) whose data has arrived. The
// file's page count may differ from the number of hinted objects.
#include <utility>
#include <vector>

#include "Common/Types.h"
#include "PDF/Download/LinearDownloader.h"

namespace kzr::PDF::testing {

inline void FillHintedDownload(Download::DownloadState& state, std::vector<UInt32> page_objects,
                               std::vector<UInt8> page_arrived, UInt32 page_count) {
    state.m_chunk_arrived = {1, 0};
    state.m_chunks_arrived = 1;
    state.m_hints_loaded = true;
    state.m_page_count = page_count;
    state.m_page_obj_nums = std::move(page_objects);
    state.m_page_arrived = std::move(page_arrived);
}

}  // namespace kzr::PDF::testing
