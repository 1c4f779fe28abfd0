#pragma once
// The output pixels of a page render or a group: rows of pixels one stride
// apart. The buffer is borrowed; whoever attaches it keeps it alive while
// the pixel format writes. Strides are positive (a flipped output is made
// by the device matrix, not by a negative stride).
//
// A pixel's address is row-0 pointer + row x stride + column x pixel size;
// the one-byte planes beside it are indexed by column + row x width.

#include <algorithm>
#include <atomic>
#include <memory>

#include "Common/Types.h"

namespace kzr { namespace PDF {

// Where a render may have written into a buffer: per row the smallest and
// the largest column touched, or the whole buffer. Every routine that
// derives a pixel pointer from a rendering buffer marks what it may write
// before it writes; reads may mark too. The image workers mark the same
// record at once, hence the atomics.
class RowInk
{
public:
    // Nothing touched in a buffer of the size, and not valid.
    void Reset(Int32 width, Int32 height)
    {
        const UInt32 rows = UInt32(height > 0 ? height : 0);
        if (rows > m_capacity) {
            mp_rows.reset(new Row[rows]);
            m_capacity = rows;
        }
        for (UInt32 y = 0; y < rows; ++y) {
            mp_rows[y].x0.store(kNone, std::memory_order_relaxed);
            mp_rows[y].x1.store(0, std::memory_order_relaxed);
        }
        m_width = width > 0 ? width : 0;
        m_height = Int32(rows);
        m_all.store(false, std::memory_order_relaxed);
        m_valid = false;
    }
    // Columns x0 .. x1 - 1 of row y; anything outside the buffer counts as
    // the whole of it.
    void Mark(Int32 y, Int64 x0, Int64 x1) noexcept
    {
        if (UInt32(y) >= UInt32(m_height) || x0 < 0 || x1 > m_width) {
            m_all.store(true, std::memory_order_relaxed);
            return;
        }
        if (x0 >= x1) return;
        // Widened to whole blocks of columns: the runs of a fill go left to
        // right, and each one that reached past the last would take a
        // locked exchange.
        x0 &= ~Int64(kBlock - 1);
        x1 = std::min<Int64>((x1 + kBlock - 1) & ~Int64(kBlock - 1), m_width);
        Row& r = mp_rows[y];
        Int32 v = r.x0.load(std::memory_order_relaxed);
        while (x0 < v && !r.x0.compare_exchange_weak(v, Int32(x0), std::memory_order_relaxed)) {
        }
        v = r.x1.load(std::memory_order_relaxed);
        while (x1 > v && !r.x1.compare_exchange_weak(v, Int32(x1), std::memory_order_relaxed)) {
        }
    }
    void MarkAll() noexcept { m_all.store(true, std::memory_order_relaxed); }

    // Set by the rasteriser once a page was drawn with the record attached
    // all through and nothing else wrote; cleared by anything else.
    void SetValid(bool valid) noexcept { m_valid = valid; }
    // The record can stand for the buffer: valid and not all of it.
    bool Usable() const noexcept { return m_valid && !m_all.load(std::memory_order_relaxed); }
    Int32 Width() const noexcept { return m_width; }
    Int32 Height() const noexcept { return m_height; }
    // Row y's touched columns [x0, x1); x0 >= x1 when none.
    void RowSpan(Int32 y, Int32& x0, Int32& x1) const noexcept
    {
        x0 = mp_rows[y].x0.load(std::memory_order_relaxed);
        x1 = mp_rows[y].x1.load(std::memory_order_relaxed);
    }

private:
    static constexpr Int32 kNone = 0x7FFFFFFF;
    static constexpr Int64 kBlock = 64;
    struct Row
    {
        std::atomic<Int32> x0{kNone};
        std::atomic<Int32> x1{0};
    };
    std::unique_ptr<Row[]> mp_rows;
    UInt32 m_capacity = 0;
    Int32 m_width = 0;
    Int32 m_height = 0;
    std::atomic<bool> m_all{false};
    bool m_valid = false;
};

struct RenderingBuffer
{
    UInt8* start = nullptr;  // first byte of the buffer
    UInt8* row0 = nullptr;   // first byte of row 0
    Int32 width = 0;         // pixels per row
    Int32 height = 0;        // rows
    Int64 stride = 0;        // bytes from one row to the next
    // The record of what is written here, when the caller keeps one; a
    // buffer attached anew has none.
    RowInk* ink = nullptr;

    RenderingBuffer() = default;
    RenderingBuffer(UInt8* buf, Int32 w, Int32 h, Int64 row_stride) { Attach(buf, w, h, row_stride); }

    void Attach(UInt8* buf, Int32 w, Int32 h, Int64 row_stride)
    {
        start = row0 = buf;
        width = w;
        height = h;
        stride = row_stride;
        ink = nullptr;
    }

    UInt8* RowPtr(Int32 y) const { return row0 + Int64(y) * stride; }
    // Marks count pixels from (x, y) as possibly written.
    void MarkInk(Int32 x, Int32 y, Int64 count) const noexcept
    {
        if (ink) ink->Mark(y, x, Int64(x) + count);
    }
};

}}  // namespace kzr::PDF
