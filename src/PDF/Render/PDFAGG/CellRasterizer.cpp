#include "PDF/Render/PDFAGG/CellRasterizer.h"

#include <agg_rasterizer_cells_aa.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "Common/Exception.h"
#include "PDF/Render/PDFAGG/RasterMath.h"

namespace kzr { namespace PDF {

namespace {

using Rast::kSubpixelMask;
using Rast::kSubpixelScale;
using Rast::kSubpixelShift;

// Cover and area wrap instead of overflowing: a hostile path can pile any
// amount into one cell, and such a cell's coverage is garbage either way.
inline void Accumulate(int32_t& field, int32_t v)
{
    field = static_cast<int32_t>(static_cast<uint32_t>(field) + static_cast<uint32_t>(v));
}

// p / d floored and its remainder in [0, d), for d > 0: the truncating
// division with the fix-up of a negative remainder done by a mask. The
// remainder's sign follows the line's direction, which a branch on it
// mispredicts.
inline int32_t FloorDiv(int32_t p, int32_t d, int32_t& mod)
{
    const int32_t q = p / d;
    const int32_t r = p % d;
    const int32_t neg = r >> 31;  // -1 for a negative remainder
    mod = r + (d & neg);
    return q + neg;
}

// One step of a run: lift, plus one when the running remainder reaches 0
// (which it then gives back), by a mask as well.
inline int32_t RunStep(int32_t lift, int32_t rem, int32_t d, int32_t& mod)
{
    mod += rem;
    const int32_t carry = ~(mod >> 31);  // -1 when mod >= 0
    mod -= d & carry;
    return lift - carry;
}

void* AllocateBytes(size_t bytes)
{
    void* p = std::malloc(bytes);
    if (!p) KZR_THROW(Common::BadAllocException, "allocated_array == 0", "Bad Allocation");
    return p;
}

}  // namespace

// AGG's quicksort of cell pointers is this exact algorithm.
void SortCellsByX(AggCell** cells, uint32_t count)
{
    if (count > 1) agg::qsort_cells(cells, count);
}

void SortCellValuesByX(AggCell* cells, uint32_t count)
{
    constexpr uint32_t kInsertionLimit = 24;
    if (count > kInsertionLimit) {
        std::sort(cells, cells + count, [](const AggCell& a, const AggCell& b) { return a.x < b.x; });
        return;
    }
    for (uint32_t i = 1; i < count; ++i) {
        const AggCell cell = cells[i];
        uint32_t j = i;
        while (j > 0 && cells[j - 1].x > cell.x) {
            cells[j] = cells[j - 1];
            --j;
        }
        cells[j] = cell;
    }
}

template <class T>
void CellRasterizer::PodArray<T>::Allocate(uint32_t n, uint32_t extra)
{
    if (n > capacity) {
        Free();
        const uint64_t cap = uint64_t(n) + extra;
        const uint32_t c = cap > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(cap);
        data = static_cast<T*>(AllocateBytes(size_t(c) * sizeof(T)));
        capacity = c;
    }
    size = n;
}

template <class T>
void CellRasterizer::PodArray<T>::Free()
{
    std::free(data);
    data = nullptr;
    size = 0;
    capacity = 0;
}

CellRasterizer::CellRasterizer()
    : m_bounds_only(false), m_num_blocks(0), m_max_blocks(0), m_curr_block(0), m_num_cells(0), m_blocks(nullptr),
      m_curr_cell_ptr(nullptr), m_grid_width(0), m_grid_on(false), m_in_grid(false),
      m_curr_cell{Rast::kEmptyMin, Rast::kEmptyMin, 0, 0}, m_min_x(Rast::kEmptyMin),
      m_min_y(Rast::kEmptyMin), m_max_x(Rast::kEmptyMax), m_max_y(Rast::kEmptyMax), m_sorted(false)
{
}

CellRasterizer::~CellRasterizer() { FreeStorage(); }

void CellRasterizer::FreeStorage()
{
    // The block list is freed from the last block to the first, then the table.
    while (m_num_blocks) {
        --m_num_blocks;
        std::free(m_blocks[m_num_blocks]);
    }
    std::free(m_blocks);
    m_blocks = nullptr;
    m_max_blocks = 0;
    m_curr_block = 0;
    m_curr_cell_ptr = nullptr;
    m_sorted_cells.Free();
    m_rows.Free();
    m_pixel_counts.Free();
    m_grid_sums.Free();
    m_grid_masks.Free();
}

uint64_t CellRasterizer::ScratchBytes() const
{
    return uint64_t(m_num_blocks) * kBlockSize * sizeof(AggCell) + uint64_t(m_max_blocks) * sizeof(AggCell*) +
           uint64_t(m_sorted_cells.capacity) * sizeof(AggCell) + uint64_t(m_rows.capacity) * sizeof(RowIndex) +
           uint64_t(m_pixel_counts.capacity) * sizeof(uint32_t) + uint64_t(m_grid_sums.capacity) * sizeof(PixelSums) +
           uint64_t(m_grid_masks.capacity) * sizeof(uint64_t);
}

void CellRasterizer::TrimScratch(uint64_t requested_bytes)
{
    Reset();
    if (!KeepsScratch(ScratchBytes(), requested_bytes)) FreeStorage();
}

void CellRasterizer::Reset()
{
    m_num_cells = 0;
    m_curr_block = 0;
    m_curr_cell = AggCell{Rast::kEmptyMin, Rast::kEmptyMin, 0, 0};
    m_sorted = false;
    m_in_grid = false;
    m_min_x = m_min_y = Rast::kEmptyMin;
    m_max_x = m_max_y = Rast::kEmptyMax;
}

void CellRasterizer::SetBoundsOnly(bool on)
{
    if (on == m_bounds_only) return;
    // Measuring starts with the cell drawn so far stored and accumulates in
    // the initial cell, which belongs to no pixel; clearing the switch drops
    // what was measured. Nothing measured ever lands on a pixel.
    if (on) StoreCurrentCell();
    m_curr_cell = AggCell{Rast::kEmptyMin, Rast::kEmptyMin, 0, 0};
    m_bounds_only = on;
}

void CellRasterizer::AllocateBlock()
{
    if (m_curr_block >= m_num_blocks) {
        if (m_num_blocks >= kMaxBlocks)
            KZR_THROW(StorageCapacityException, "m_num_blocks < kMaxBlocks", "required buffer exceeds maximum size");
        if (m_num_blocks >= m_max_blocks) {
            const uint32_t cap = m_max_blocks + kBlockTableStep;
            AggCell** table = static_cast<AggCell**>(AllocateBytes(size_t(cap) * sizeof(AggCell*)));
            if (m_blocks) {
                std::memcpy(table, m_blocks, size_t(m_max_blocks) * sizeof(AggCell*));
                std::free(m_blocks);
            }
            m_blocks = table;
            m_max_blocks = cap;
        }
        m_blocks[m_num_blocks] = static_cast<AggCell*>(AllocateBytes(size_t(kBlockSize) * sizeof(AggCell)));
        ++m_num_blocks;
    }
    m_curr_cell_ptr = m_blocks[m_curr_block++];
}

inline void CellRasterizer::StoreCurrentCell()
{
    if (m_curr_cell.area | m_curr_cell.cover) {
        if ((m_num_cells & kBlockMask) == 0) AllocateBlock();
        // Field by field: the walk has just written the fields one by one,
        // and one wide load of the cell would wait for all of those stores
        // to land (the fences keep the compiler from merging the loads).
        const int32_t x = m_curr_cell.x;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        const int32_t y = m_curr_cell.y;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        const int32_t cover = m_curr_cell.cover;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        const int32_t area = m_curr_cell.area;
        AggCell* cell = m_curr_cell_ptr++;
        cell->x = x;
        cell->y = y;
        cell->cover = cover;
        cell->area = area;
        ++m_num_cells;
    }
}

inline void CellRasterizer::SetCurrentCell(int32_t x, int32_t y)
{
    if ((static_cast<uint32_t>(x) - static_cast<uint32_t>(m_curr_cell.x)) |
        (static_cast<uint32_t>(y) - static_cast<uint32_t>(m_curr_cell.y))) {
        if (m_bounds_only) return;
        StoreCurrentCell();
        m_curr_cell.x = x;
        m_curr_cell.y = y;
        m_curr_cell.cover = 0;
        m_curr_cell.area = 0;
    }
}

void CellRasterizer::RenderHLine(int32_t ey, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    int32_t ex1 = x1 >> kSubpixelShift;
    const int32_t ex2 = x2 >> kSubpixelShift;
    const int32_t fx1 = x1 & kSubpixelMask;
    const int32_t fx2 = x2 & kSubpixelMask;

    // A horizontal segment carries no cover: it only moves the current cell.
    if (y1 == y2) {
        SetCurrentCell(ex2, ey);
        return;
    }

    // Inside one cell.
    if (ex1 == ex2) {
        const int32_t delta = y2 - y1;
        Accumulate(m_curr_cell.cover, delta);
        Accumulate(m_curr_cell.area, (fx1 + fx2) * delta);
        return;
    }

    // A run of adjacent cells on the row. Its direction by a mask, not a
    // branch (it flips along every outline): first is 256 or 0, incr 1 or
    // -1, the first cell's share 256 - fx1 or fx1, dx the magnitude.
    int32_t dx = x2 - x1;
    const int32_t left = dx >> 31;  // -1 for a run to the left
    const int32_t first = kSubpixelScale & ~left;
    const int32_t incr = 1 | left;
    int32_t p = (((first - fx1) ^ left) - left) * (y2 - y1);
    dx = (dx ^ left) - left;

    int32_t mod;
    int32_t delta = FloorDiv(p, dx, mod);
    Accumulate(m_curr_cell.cover, delta);
    Accumulate(m_curr_cell.area, (fx1 + first) * delta);

    ex1 += incr;
    SetCurrentCell(ex1, ey);
    y1 += delta;

    if (ex1 != ex2) {
        p = kSubpixelScale * (y2 - y1 + delta);
        int32_t rem;
        const int32_t lift = FloorDiv(p, dx, rem);
        mod -= dx;
        while (ex1 != ex2) {
            delta = RunStep(lift, rem, dx, mod);
            Accumulate(m_curr_cell.cover, delta);
            Accumulate(m_curr_cell.area, kSubpixelScale * delta);
            y1 += delta;
            ex1 += incr;
            SetCurrentCell(ex1, ey);
        }
    }
    delta = y2 - y1;
    Accumulate(m_curr_cell.cover, delta);
    Accumulate(m_curr_cell.area, (fx2 + kSubpixelScale - first) * delta);
}

// RenderHLine with its commonest case inline: a piece inside one cell that
// carries cover (steep edges give one a row), accumulated as RenderHLine
// does it.
inline void CellRasterizer::HLine(int32_t ey, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if ((x1 >> kSubpixelShift) == (x2 >> kSubpixelShift) && y1 != y2) {
        const int32_t delta = y2 - y1;
        Accumulate(m_curr_cell.cover, delta);
        Accumulate(m_curr_cell.area, ((x1 & kSubpixelMask) + (x2 & kSubpixelMask)) * delta);
        return;
    }
    RenderHLine(ey, x1, y1, x2, y2);
}

void CellRasterizer::LineClamped(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    // New cells are not in the sorted arrays: the next sweep sorts again.
    m_sorted = false;

    int32_t dx = x2 - x1;
    if (dx >= kSplitWidth || dx <= -kSplitWidth) {
        // The halves only: drawing the whole line as well (as AGG's
        // template does) would count its cover twice.
        const int32_t cx = (x1 + x2) >> 1;
        const int32_t cy = (y1 + y2) >> 1;
        LineClamped(x1, y1, cx, cy);
        LineClamped(cx, cy, x2, y2);
        return;
    }

    int32_t dy = y2 - y1;
    const int32_t ex1 = x1 >> kSubpixelShift;
    const int32_t ex2 = x2 >> kSubpixelShift;
    int32_t ey1 = y1 >> kSubpixelShift;
    const int32_t ey2 = y2 >> kSubpixelShift;
    const int32_t fy1 = y1 & kSubpixelMask;
    const int32_t fy2 = y2 & kSubpixelMask;

    // Stored whether or not they change: a select, where a conditional
    // store is a branch that mispredicts while a glyph's box grows.
    m_min_x = std::min(m_min_x, ex2);
    m_max_x = std::max(m_max_x, ex2);
    m_min_y = std::min(m_min_y, ey2);
    m_max_y = std::max(m_max_y, ey2);
    // A line mostly starts in the current cell, where the last one ended:
    // that pixel is inside the extents already (the initial cell, the one
    // a bounds-only store keeps, is no pixel), and already current.
    if ((static_cast<uint32_t>(ex1) - static_cast<uint32_t>(m_curr_cell.x)) |
        (static_cast<uint32_t>(ey1) - static_cast<uint32_t>(m_curr_cell.y))) {
        if (ex1 < m_min_x) m_min_x = ex1;
        if (ex1 > m_max_x) m_max_x = ex1;
        if (ey1 < m_min_y) m_min_y = ey1;
        if (ey1 > m_max_y) m_max_y = ey1;
        SetCurrentCell(ex1, ey1);
    }

    // Everything on one row.
    if (ey1 == ey2) {
        HLine(ey1, x1, fy1, x2, fy2);
        return;
    }

    // The direction by a mask, as in RenderHLine.
    const int32_t up = dy >> 31;  // -1 for a line going up
    const int32_t incr = 1 | up;
    const int32_t first = kSubpixelScale & ~up;

    // A vertical line: one cell per row, the same cover and area in every
    // row between its first and last.
    if (dx == 0) {
        const int32_t ex = x1 >> kSubpixelShift;
        const int32_t two_fx = (x1 & kSubpixelMask) << 1;
        int32_t delta = first - fy1;
        Accumulate(m_curr_cell.cover, delta);
        Accumulate(m_curr_cell.area, two_fx * delta);
        ey1 += incr;
        SetCurrentCell(ex, ey1);
        delta = first + first - kSubpixelScale;
        const int32_t area = two_fx * delta;
        while (ey1 != ey2) {
            // Every such cell is fresh (in bounds-only mode it is the one
            // cell, which keeps only this row's share).
            m_curr_cell.cover = delta;
            m_curr_cell.area = area;
            ey1 += incr;
            SetCurrentCell(ex, ey1);
        }
        delta = fy2 - kSubpixelScale + first;
        Accumulate(m_curr_cell.cover, delta);
        Accumulate(m_curr_cell.area, two_fx * delta);
        return;
    }

    // Several rows: one horizontal segment per row.
    int32_t p = (((first - fy1) ^ up) - up) * dx;
    dy = (dy ^ up) - up;
    int32_t mod;
    int32_t delta = FloorDiv(p, dy, mod);
    int32_t x_from = x1 + delta;
    HLine(ey1, x1, fy1, x_from, first);
    ey1 += incr;
    SetCurrentCell(x_from >> kSubpixelShift, ey1);

    if (ey1 != ey2) {
        p = kSubpixelScale * dx;
        int32_t rem;
        const int32_t lift = FloorDiv(p, dy, rem);
        mod -= dy;
        while (ey1 != ey2) {
            delta = RunStep(lift, rem, dy, mod);
            const int32_t x_to = x_from + delta;
            HLine(ey1, x_from, kSubpixelScale - first, x_to, first);
            x_from = x_to;
            ey1 += incr;
            SetCurrentCell(x_from >> kSubpixelShift, ey1);
        }
    }
    HLine(ey1, x_from, kSubpixelScale - first, x2, fy2);
}

// The order of the sort by row and x in one pass over a pixel grid of the
// box: each row's cells in x order, cells of one pixel in their order of
// creation. The sweep sums the cells of a pixel, so this gives the same
// coverage as the row sort. False (nothing sorted) for a cell off the box.
bool CellRasterizer::SortCellsByPixel(uint32_t rows, uint32_t width)
{
    const uint32_t pixels = rows * width;
    m_pixel_counts.Allocate(pixels, 0);
    uint32_t* counts = m_pixel_counts.data;
    std::memset(counts, 0, size_t(pixels) * sizeof(uint32_t));
    const uint32_t min_x = static_cast<uint32_t>(m_min_x);
    const uint32_t min_y = static_cast<uint32_t>(m_min_y);

    const bool in_box = ForEachCellBlock([&](const AggCell* cell, uint32_t n) {
        for (; n--; ++cell) {
            const uint32_t col = static_cast<uint32_t>(cell->x) - min_x;
            const uint32_t row = static_cast<uint32_t>(cell->y) - min_y;
            if (col >= width || row >= rows) return false;
            counts[row * width + col]++;
        }
        return true;
    });
    if (!in_box) return false;

    // Counts to start offsets, and each row's share.
    uint32_t start = 0;
    uint32_t* count = counts;
    for (uint32_t r = 0; r < rows; ++r) {
        const uint32_t row_start = start;
        for (uint32_t c = 0; c < width; ++c) {
            const uint32_t v = *count;
            *count++ = start;
            start += v;
        }
        m_rows.data[r] = RowIndex{row_start, start - row_start};
    }

    AggCell* sorted = m_sorted_cells.data;
    ForEachCellBlock([&](const AggCell* cell, uint32_t n) {
        for (; n--; ++cell) {
            const uint32_t col = static_cast<uint32_t>(cell->x) - min_x;
            const uint32_t row = static_cast<uint32_t>(cell->y) - min_y;
            sorted[counts[row * width + col]++] = *cell;
        }
        return true;
    });
    return true;
}

// What the sweep makes of the cells, pixel by pixel: each pixel's cover and
// area summed in 64 bits (wrapping, which fewer than 2^32 cells never
// reach) and a bit for each pixel that has cells, even cells that sum to 0,
// which still end the run before them. False (no grid) for a cell off the
// box.
bool CellRasterizer::SumCellsByPixel(uint32_t rows, uint32_t width)
{
    m_grid_masks.Allocate(rows, 0);
    m_grid_sums.Allocate(rows * width, 0);
    uint64_t* masks = m_grid_masks.data;
    PixelSums* sums = m_grid_sums.data;
    std::memset(masks, 0, size_t(rows) * sizeof(uint64_t));
    const uint32_t min_x = static_cast<uint32_t>(m_min_x);
    const uint32_t min_y = static_cast<uint32_t>(m_min_y);

    const bool in_box = ForEachCellBlock([&](const AggCell* cell, uint32_t n) {
        for (; n--; ++cell) {
            const uint32_t col = static_cast<uint32_t>(cell->x) - min_x;
            const uint32_t row = static_cast<uint32_t>(cell->y) - min_y;
            if (col >= width || row >= rows) return false;
            // A pixel's first cell starts its sums, so the sums need no
            // clearing.
            uint64_t& mask = masks[row];
            const uint64_t keep = uint64_t(0) - ((mask >> col) & 1);
            PixelSums& s = sums[row * width + col];
            s.cover = static_cast<int64_t>((static_cast<uint64_t>(s.cover) & keep) +
                                           static_cast<uint64_t>(int64_t(cell->cover)));
            s.area = static_cast<int64_t>((static_cast<uint64_t>(s.area) & keep) +
                                          static_cast<uint64_t>(int64_t(cell->area)));
            mask |= uint64_t(1) << col;
        }
        return true;
    });
    if (!in_box) return false;
    m_grid_width = width;
    return true;
}

void CellRasterizer::SortCells()
{
    if (m_sorted) return;

    // In bounds-only mode the current cell belongs to no pixel.
    if (!m_bounds_only) StoreCurrentCell();
    m_curr_cell = AggCell{Rast::kEmptyMin, Rast::kEmptyMin, 0, 0};

    if (m_num_cells == 0) return;

    // Cells lie within the extents, so the row count is positive and, with
    // coordinates clamped to kMaxCoord, far below 2^32.
    const uint32_t rows = static_cast<uint32_t>(int64_t(m_max_y) - int64_t(m_min_y) + 1);
    const uint64_t width = uint64_t(int64_t(m_max_x) - int64_t(m_min_x) + 1);
    const uint64_t pixels = width * rows;
    m_in_grid = false;
    if (m_grid_on && width <= kGridWidth && pixels <= kDensePixels &&
        SumCellsByPixel(rows, static_cast<uint32_t>(width))) {
        m_in_grid = true;
        m_sorted = true;
        return;
    }

    m_sorted_cells.Allocate(m_num_cells, 16);
    m_rows.Allocate(rows, 16);

    // A small box (a glyph) with many cells for its pixels: one counting
    // sort by pixel, no compares.
    if (pixels <= kDensePixels && pixels <= kDensePixelsPerCell * uint64_t(m_num_cells) &&
        SortCellsByPixel(rows, static_cast<uint32_t>(width))) {
        m_sorted = true;
        return;
    }

    std::memset(m_rows.data, 0, size_t(rows) * sizeof(RowIndex));

    // Histogram of the rows: full blocks first, then the partial last one.
    ForEachCellBlock([&](const AggCell* cell, uint32_t n) {
        for (; n--; ++cell) m_rows.data[cell->y - m_min_y].start++;
        return true;
    });

    // Counts to start offsets.
    uint32_t start = 0;
    for (uint32_t i = 0; i < rows; ++i) {
        const uint32_t v = m_rows.data[i].start;
        m_rows.data[i].start = start;
        start += v;
    }

    // Copies by row, each row in the order of creation; the sweep then
    // reads each row from one run of memory.
    ForEachCellBlock([&](const AggCell* cell, uint32_t n) {
        for (; n--; ++cell) {
            RowIndex& row = m_rows.data[cell->y - m_min_y];
            m_sorted_cells.data[row.start + row.num] = *cell;
            ++row.num;
        }
        return true;
    });

    for (uint32_t i = 0; i < rows; ++i) {
        const RowIndex& row = m_rows.data[i];
        if (row.num > 1) SortCellValuesByX(m_sorted_cells.data + row.start, row.num);
    }
    m_sorted = true;
}

}}  // namespace kzr::PDF
