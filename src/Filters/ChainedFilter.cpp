/*
 * Joins the sources by copying their bytes into its own buffer, so one block may span several of
 * them.
 */
#include "Filters/ChainedFilter.h"

#include <cstring>

namespace kzr::Filters {

// A null array or negative count becomes 0, which keeps the unsigned comparison in Process from
// running past the array.
ChainedFilter::ChainedFilter(Filter* const* filters, Int32 count)
    : BufFilter(nullptr, kBufferSize, true), mp_filters(filters), m_filter_count(filters && count > 0 ? count : 0) {}

UInt64 ChainedFilter::Process() {
    UInt64 filled = 0;
    while (filled < m_buf_size && m_current < static_cast<UInt32>(m_filter_count)) {
        Filter* source = mp_filters[m_current];
        const UInt64 available = source ? source->Size() : 0;
        // An empty source counts as finished and is not visited again.
        if (available == 0) {
            ++m_current;
            continue;
        }
        const UInt64 room = m_buf_size - filled;
        const UInt64 n = available < room ? available : room;
        std::memcpy(mp_buf_begin + filled, source->Begin(), n);
        source->Consume(n);
        filled += n;
    }
    return filled;
}

}  // namespace kzr::Filters
