#pragma once
// Resampling tables of the accumulation renderer: for each destination pixel
// of one axis, the two source samples nearest to its centre at a mip level
// and their weights in 1/256 (entry and weights layout in AxisSampleMath.h).
//
// Indices are clamped into the source at the level, except that pixels
// whose centre lies at or before sample 0's centre keep code 0 ("previous")
// at index 0: the reader must take such pixels from sample 0 alone. A range
// past the growable array's limit (0x3FFFFC00 entries) throws
// StorageCapacityException before anything is allocated.

#include <cstdint>

#include "Common/FlexVector.h"

namespace kzr { namespace PDF {

struct ResampleAxis
{
    double scale = 1;   // destination pixels per source sample at level 0
    double offset = 0;  // destination position of the leading edge of sample 0
    int32_t first = 0;  // first destination pixel covered
    int32_t end = 0;    // one past the last

    uint32_t Count() const { return end > first ? uint32_t(int64_t(end) - first) : 0; }

    // Empties both tables and fills them for first .. end - 1; source_size
    // is in level-0 samples.
    void BuildTable(FlexVector<uint32_t>& indices, FlexVector<uint32_t>& weights, uint32_t source_size,
                    uint32_t level) const;
};

}}  // namespace kzr::PDF
