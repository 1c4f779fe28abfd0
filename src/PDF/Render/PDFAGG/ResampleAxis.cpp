/*
 * Fills the index and weight tables of one axis, one entry in each per destination pixel from
 * first up to end.
 */
#include "PDF/Render/PDFAGG/ResampleAxis.h"

#include "PDF/Render/PDFAGG/AxisSampleMath.h"

namespace kzr { namespace PDF {

void ResampleAxis::BuildTable(FlexVector<uint32_t>& indices, FlexVector<uint32_t>& weights, uint32_t source_size,
                              uint32_t level) const
{
    indices.Resize(0);
    weights.Resize(0);
    const uint32_t count = Count();
    indices.Reserve(count);
    weights.Reserve(count);
    const double step = SampleStep(scale, level);
    const uint32_t last = LastSampleIndex(source_size, level);
    for (int64_t i = first; i < end; ++i) {
        uint32_t entry, pair;
        // The 0.5 samples at the pixel's centre: pixel 3 with offset 1 lies 2.5 destination pixels
        // past sample 0's leading edge.
        SampleAxisPoint((double(i) + 0.5 - offset) * step, last, false, entry, pair);
        indices.PushBack(entry);
        weights.PushBack(pair);
    }
}

}}  // namespace kzr::PDF
