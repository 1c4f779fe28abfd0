#pragma once
// The cell store of the anti-aliased rasteriser. Lines in 24.8 fixed point
// are walked through the pixel grid; every pixel a line touches becomes a
// cell holding the signed cover (vertical extent, in subpixels) and the area
// (twice the signed area left of the segments, in subpixel^2) of what crossed
// it. Cells live in blocks of 4096 that survive resets; SortCells copies
// them into one array ordered by row and, within a row, by x for the sweep
// (AggRasterizer). With the grid switch on, the cells of a small box (a
// glyph) are summed by pixel instead, into a grid the sweep reads.
//
// Trust: Line clamps its coordinates to +-kMaxCoord, so every difference,
// sum and product of the walk fits 32 bits. Cover and area wrap in two's
// complement when an input piles more into one cell than 32 bits hold (the
// sweep sums them in 64 bits). The cells of one line are bounded by the
// span of its end points; callers keep those inside their clip box.
// Allocation failure is kzr::Common::BadAllocException; the block count is
// bounded only by kMaxBlocks (the cell count stays a 32-bit number).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "PDF/Render/PDFAGG/RasterMath.h"

namespace kzr { namespace PDF {

struct AggCell
{
    int32_t x;      // pixel column
    int32_t y;      // pixel row
    int32_t cover;  // sum of the signed vertical extents of the segments
    int32_t area;   // sum of (x offset at entry + at exit) * vertical extent
};

// Sorts cell pointers by x, ascending, in place: a quicksort with an
// explicit stack (pivot at the middle, median of three), insertion sort for
// ranges of 9 cells or fewer. Cells of equal x end up adjacent.
void SortCellsByX(AggCell** cells, uint32_t count);

// Sorts cells by x, ascending, in place: insertion sort for short runs (the
// cells of a row mostly come in x order), an introsort for longer ones.
// Cells of equal x end up adjacent in no fixed order: the sweep sums them,
// so their order cannot change a coverage value.
void SortCellValuesByX(AggCell* cells, uint32_t count);

// Scratch memory kept between pages: a buffer whose capacity (in bytes,
// rounded down to 16) is above the size asked for, or above
// kScratchKeepLimit, is freed; a smaller one is kept for reuse. Called with
// 0 it frees the buffer.
constexpr size_t kScratchKeepLimit = size_t(100) << 20;

// Whether scratch of capacity_bytes stays for a request of requested_bytes.
constexpr bool KeepsScratch(uint64_t capacity_bytes, uint64_t requested_bytes)
{
    const uint64_t capacity = capacity_bytes & ~uint64_t(15);
    return capacity <= requested_bytes && capacity <= kScratchKeepLimit;
}

template <class T>
void TrimScratch(std::vector<T>& buffer, size_t requested_bytes)
{
    if (!KeepsScratch(uint64_t(buffer.capacity()) * sizeof(T), requested_bytes)) std::vector<T>().swap(buffer);
}

class CellRasterizer
{
public:
    static constexpr uint32_t kBlockShift = 12;
    static constexpr uint32_t kBlockSize = 1u << kBlockShift;  // cells per block
    static constexpr uint32_t kBlockMask = kBlockSize - 1;
    static constexpr uint32_t kBlockTableStep = 256;  // block-table growth
    // Largest magnitude of a 24.8 coordinate Line takes (about 4.19 million
    // pixels); larger ones are clamped to it.
    static constexpr int32_t kMaxCoord = (1 << 30) - 1;
    // Lines this wide or wider (16384 pixels) are split into halves, which
    // keeps 256 * dx inside 32 bits.
    static constexpr int32_t kSplitWidth = 0x400000;
    // The cell count is a 32-bit number: no more blocks than that can count.
    static constexpr uint32_t kMaxBlocks = 0xFFFFFFFFu >> kBlockShift;
    // SortCells counts the cells by pixel when the box has at most this
    // many pixels, and at most kDensePixelsPerCell per cell.
    static constexpr uint32_t kDensePixels = 4096;
    static constexpr uint32_t kDensePixelsPerCell = 8;
    // The grid takes boxes of at most kGridWidth columns (one mask word a
    // row) and kDensePixels pixels.
    static constexpr uint32_t kGridWidth = 64;

    struct RowIndex
    {
        uint32_t start;  // first sorted index of the row
        uint32_t num;    // cells of the row
    };

    // The sums of the cells of one pixel, in the sweep's 64 bits.
    struct PixelSums
    {
        int64_t cover;
        int64_t area;
    };

    CellRasterizer();
    ~CellRasterizer();
    CellRasterizer(const CellRasterizer&) = delete;
    CellRasterizer& operator=(const CellRasterizer&) = delete;

    // No cells, current cell and extents to their initial values, not
    // sorted. The blocks stay allocated and are refilled from the first.
    void Reset();
    // Bytes held for cells between renders: the blocks, their table, the
    // sorted copy, the row index and the pixel grid of the sort.
    uint64_t ScratchBytes() const;
    // The trim of TrimScratch for the whole store: Reset, then, unless
    // ScratchBytes() is kept for requested_bytes, every block and array is
    // freed (blocks from the last to the first). For use between renders.
    void TrimScratch(uint64_t requested_bytes);

    // One line, 24.8 coordinates (clamped to +-kMaxCoord).
    void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
    {
        LineInRange(ClampCoord(x1), ClampCoord(y1), ClampCoord(x2), ClampCoord(y2));
    }
    // Line for coordinates known to lie within +-kMaxCoord.
    void LineInRange(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
    {
        // A line inside the current cell, the commonest kind (short curve
        // steps): only the cell's sums change. That cell lies within the
        // extents (the initial one, where a bounds-only store stays, is no
        // pixel a clamped point can reach), so LineClamped would change
        // nothing else either.
        const int32_t ex = x1 >> Rast::kSubpixelShift, ey = y1 >> Rast::kSubpixelShift;
        if (ex == m_curr_cell.x && ey == m_curr_cell.y && (x2 >> Rast::kSubpixelShift) == ex &&
            (y2 >> Rast::kSubpixelShift) == ey) {
            m_sorted = false;
            const int32_t delta = (y2 & Rast::kSubpixelMask) - (y1 & Rast::kSubpixelMask);
            m_curr_cell.cover =
                static_cast<int32_t>(static_cast<uint32_t>(m_curr_cell.cover) + static_cast<uint32_t>(delta));
            m_curr_cell.area = static_cast<int32_t>(
                static_cast<uint32_t>(m_curr_cell.area) +
                static_cast<uint32_t>(((x1 & Rast::kSubpixelMask) + (x2 & Rast::kSubpixelMask)) * delta));
            return;
        }
        LineClamped(x1, y1, x2, y2);
    }
    // One segment of a line inside pixel row ey: x1, x2 in 24.8, y1, y2 the
    // subpixel offsets 0..256 within the row.
    void RenderHLine(int32_t ey, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

    // Stores the current cell (when it carries cover or area), then, when
    // there are cells, builds the sorted copy of the cells and the row index,
    // or the grid. Does nothing once sorted; a Line after sorting clears the
    // flag.
    void SortCells();

    // While on (off by default), SortCells sums the cells of a box of at
    // most kGridWidth columns and kDensePixels pixels by pixel into the
    // grid instead of sorting them.
    void SetGrid(bool on) { m_grid_on = on; }
    bool GridOn() const { return m_grid_on; }
    // Whether the sorted cells are the grid: then a sweep reads GridRowMask
    // and GridRow, and RowCells has no cells.
    bool InGrid() const { return m_in_grid; }
    // Row y's pixels with cells, bit c for column MinX() + c; valid while
    // InGrid(), for MinY() <= y <= MaxY().
    uint64_t GridRowMask(int32_t y) const { return m_grid_masks.data[y - m_min_y]; }
    // The sums of row y by column, valid at the bits of its mask.
    const PixelSums* GridRow(int32_t y) const { return m_grid_sums.data + size_t(y - m_min_y) * m_grid_width; }

    // While set, lines widen the extents and accumulate into the current
    // cell, which never moves; nothing is stored. Measures a path's pixel
    // bounds without producing coverage. Setting it stores the cell drawn
    // so far; clearing it drops what was measured.
    void SetBoundsOnly(bool on);
    bool BoundsOnly() const { return m_bounds_only; }

    int32_t MinX() const { return m_min_x; }
    int32_t MinY() const { return m_min_y; }
    int32_t MaxX() const { return m_max_x; }
    int32_t MaxY() const { return m_max_y; }
    bool Sorted() const { return m_sorted; }
    uint32_t TotalCells() const { return m_num_cells; }

    // The cells of row y in x order; valid while sorted, for
    // MinY() <= y <= MaxY(), and RowCells only outside the grid. In the
    // grid, the count is that of the row's pixels with cells.
    uint32_t RowCellCount(int32_t y) const
    {
        if (m_in_grid) return static_cast<uint32_t>(__builtin_popcountll(GridRowMask(y)));
        return m_rows.data[y - m_min_y].num;
    }
    const AggCell* RowCells(int32_t y) const { return m_sorted_cells.data + m_rows.data[y - m_min_y].start; }

    uint32_t BlockCount() const { return m_num_blocks; }
    uint32_t BlockTableCapacity() const { return m_max_blocks; }
    const AggCell& CurrentCell() const { return m_curr_cell; }

private:
    // A growable array of plain items: size, capacity, data. Allocate keeps
    // nothing; it grows to size + extra when the capacity is short.
    template <class T>
    struct PodArray
    {
        uint32_t size = 0;
        uint32_t capacity = 0;
        T* data = nullptr;
        void Allocate(uint32_t n, uint32_t extra);
        void Free();
    };

    static int32_t ClampCoord(int32_t v) { return v > kMaxCoord ? kMaxCoord : (v < -kMaxCoord ? -kMaxCoord : v); }
    // Frees every block and array; the store must hold no cells.
    void FreeStorage();
    void LineClamped(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void HLine(int32_t ey, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void SetCurrentCell(int32_t x, int32_t y);
    void StoreCurrentCell();
    void AllocateBlock();
    bool SortCellsByPixel(uint32_t rows, uint32_t width);
    bool SumCellsByPixel(uint32_t rows, uint32_t width);
    // f(cells, n) for the stored cells block by block, in their order of
    // creation; false as soon as f returns false.
    template <class F>
    bool ForEachCellBlock(F&& f) const
    {
        AggCell* const* block = m_blocks;
        for (uint32_t left = m_num_cells; left;) {
            const uint32_t n = left > kBlockSize ? kBlockSize : left;
            left -= n;
            if (!f(static_cast<const AggCell*>(*block++), n)) return false;
        }
        return true;
    }

    bool m_bounds_only;
    uint32_t m_num_blocks;  // blocks allocated
    uint32_t m_max_blocks;  // capacity of the block table
    uint32_t m_curr_block;  // index of the next block to fill
    uint32_t m_num_cells;   // cells stored
    AggCell** m_blocks;
    AggCell* m_curr_cell_ptr;  // next free slot of the current block
    PodArray<AggCell> m_sorted_cells;
    PodArray<RowIndex> m_rows;
    PodArray<uint32_t> m_pixel_counts;  // SortCellsByPixel's grid
    PodArray<PixelSums> m_grid_sums;     // rows of m_grid_width pixels
    PodArray<uint64_t> m_grid_masks;     // a row's pixels with cells
    uint32_t m_grid_width;
    bool m_grid_on;
    bool m_in_grid;
    AggCell m_curr_cell;
    int32_t m_min_x;
    int32_t m_min_y;
    int32_t m_max_x;
    int32_t m_max_y;
    bool m_sorted;
};

}}  // namespace kzr::PDF
