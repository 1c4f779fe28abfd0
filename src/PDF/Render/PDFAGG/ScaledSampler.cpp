#include "PDF/Render/PDFAGG/ScaledSampler.h"

namespace kzr { namespace PDF {

void BuildAxisTable(const SampleAxis& axis, FlexVector<uint32_t>& entries, FlexVector<uint32_t>& weights,
                    uint32_t size, uint32_t level)
{
    entries.Resize(0);
    weights.Resize(0);
    const uint32_t count = axis.Count();
    // Sized once up front: a destination range past the array limit fails
    // here rather than after gigabytes of appends.
    entries.Reserve(count);
    weights.Reserve(count);
    const double step = SampleStep(axis.scale, level);
    const uint32_t last = LastSampleIndex(size, level);
    for (uint64_t l = axis.first; l < axis.end; ++l) {
        uint32_t entry, pair;
        // The left and top edges collapse to one sample as the right and
        // bottom ones do: both taps are read.
        SampleAxisPoint((double(l) + 0.5 - axis.offset) * step, last, true, entry, pair);
        weights.PushBack(pair);
        entries.PushBack(entry);
    }
}

RowReuseKind ClassifyRowReuse(uint32_t own, uint32_t neighbour, uint32_t prev_own, uint32_t prev_neighbour)
{
    if (own == prev_own) return neighbour == prev_neighbour ? kRowKeepBoth : kRowKeepOwn;
    if (own == prev_neighbour) return neighbour == prev_own ? kRowSwap : kRowNeighbourBecomesOwn;
    if (neighbour == prev_own) return kRowOwnBecomesNeighbour;
    return kRowResampleBoth;
}

void ScaledSamplerTables::RebuildTables()
{
    BuildAxisTable(x_axis, column_entries, column_weights, source_width, level);
    BuildAxisTable(y_axis, row_entries, row_weights, source_height, level);
    const uint32_t rows = row_entries.size();
    row_reuse_kinds.Resize(0);
    if (rows == 0) return;
    row_reuse_kinds.Reserve(rows + 1);  // rows <= the array limit, so no wrap
    row_reuse_kinds.PushBack(kRowResampleBoth);
    for (uint32_t r = 1; r < rows; ++r) {
        const uint32_t e = row_entries[r], p = row_entries[r - 1];
        row_reuse_kinds.PushBack(
            ClassifyRowReuse(SampleOwn(e), SampleNeighbour(e), SampleOwn(p), SampleNeighbour(p)));
    }
    row_reuse_kinds.PushBack(kRowKeepBoth);
}

}}  // namespace kzr::PDF
