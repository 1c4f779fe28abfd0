#pragma once
// Axis sampling tables of the scaled image-slice renderers. Every destination
// column and row of an axis-aligned image maps on its own to source samples
// of one mip level: a SampleAxis places the axis, BuildAxisTable turns it
// into one sample entry and one weights word per destination index (layout
// in AxisSampleMath.h), and a ScaledSampler keeps both axes' tables for one
// level, with the row reuse kinds that let a renderer keep resampled source
// rows from one destination row to the next, and its three row buffers.
//
// Every own and neighbour index is clamped into the source at the level, so
// the tables are safe to read whatever the placement. Table sizes follow the
// destination range; growth past the growable array's limit (0x3FFFFC00
// entries) throws StorageCapacityException before anything is allocated.

#include <cstdint>

#include "Common/FlexVector.h"
#include "PDF/Render/PDFAGG/AxisSampleMath.h"

namespace kzr { namespace PDF {

struct SampleAxis
{
    double scale = 1;   // destination pixels per level-0 source pixel; negative when mirrored
    double offset = 0;  // destination coordinate of the edge before source index 0
    uint32_t first = 0;  // first destination index covered
    uint32_t end = 0;    // one past the last

    uint32_t Count() const { return end > first ? end - first : 0; }
};

// Empties entries and weights, then appends one pair for each destination
// index first .. end - 1. size is the axis' level-0 source size.
void BuildAxisTable(const SampleAxis& axis, FlexVector<uint32_t>& entries, FlexVector<uint32_t>& weights,
                    uint32_t size, uint32_t level);

// What a destination row does with the two row buffers (A: own source row,
// B: neighbour source row), from its source rows compared with the row
// before's.
enum RowReuseKind : int32_t {
    kRowResampleBoth = 0,
    kRowKeepOwn = 1,            // keep A, resample B
    kRowOwnBecomesNeighbour = 2,  // exchange A and B, resample A
    kRowNeighbourBecomesOwn = 3,  // exchange A and B, resample B
    kRowSwap = 4,               // exchange A and B
    kRowKeepBoth = 5,
};

// The kind of a row sampling (own, neighbour) after a row sampling
// (prev_own, prev_neighbour).
RowReuseKind ClassifyRowReuse(uint32_t own, uint32_t neighbour, uint32_t prev_own, uint32_t prev_neighbour);

// The tables of a sampler; the row buffers' pixel type is the renderer's.
struct ScaledSamplerTables
{
    SampleAxis x_axis;
    SampleAxis y_axis;
    uint32_t source_width = 0;   // level-0 pixels
    uint32_t source_height = 0;
    uint32_t level = 0;          // the level has ceil(size / 2^level) pixels per axis
    FlexVector<uint32_t> column_entries;
    FlexVector<uint32_t> row_entries;
    // One per destination row, then a final kRowKeepBoth no row uses; empty
    // when there are no rows. The first row's is kRowResampleBoth.
    FlexVector<int32_t> row_reuse_kinds;
    FlexVector<uint32_t> column_weights;
    FlexVector<uint32_t> row_weights;

    // Rebuilds the tables and kinds from the axes, sizes and level.
    void RebuildTables();
};

template <class tPixel>
struct ScaledSampler : ScaledSamplerTables
{
    FlexVector<tPixel> row_a;       // horizontally resampled own source row
    FlexVector<tPixel> row_b;       // neighbour source row
    FlexVector<tPixel> output_row;  // the finished destination row

    void Init(const SampleAxis& x, const SampleAxis& y, uint32_t width, uint32_t height, uint32_t lvl)
    {
        x_axis = x;
        y_axis = y;
        source_width = width;
        source_height = height;
        level = lvl;
        column_entries.Resize(0);
        row_entries.Resize(0);
        row_reuse_kinds.Resize(0);
        column_weights.Resize(0);
        row_weights.Resize(0);
        row_a.Resize(0);
        row_b.Resize(0);
        output_row.Resize(0);
        Rebuild();
    }

    // After a change of level. The row buffers keep their content and grow
    // zero-filled to one pixel per destination column.
    void Rebuild()
    {
        RebuildTables();
        const uint32_t n = x_axis.Count();
        row_a.Resize(n);
        row_b.Resize(n);
        output_row.Resize(n);
    }
};

}}  // namespace kzr::PDF
