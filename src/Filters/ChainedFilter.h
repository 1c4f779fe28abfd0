#pragma once
// ChainedFilter reads several input filters one after another as one stream.
// The array and the filters stay the caller's and must outlive it; null
// entries are skipped.
#include "Common/Types.h"
#include "Filters/Filter.h"

namespace kzr::Filters {

class ChainedFilter : public BufFilter {
public:
    static constexpr UInt64 kBufferSize = 2048;

    ChainedFilter(Filter* const* filters, Int32 count);

    const char* GetName() const override { return "ChainedFilter"; }
    void Flush() override {}
    UInt64 Process() override;

private:
    Filter* const* mp_filters;
    Int32 m_filter_count;
    UInt32 m_current = 0;
};

}  // namespace kzr::Filters
