#pragma once
// One row of anti-aliased coverage in packed form: spans of per-pixel
// covers, or solid spans (negative length) whose one cover applies to every
// pixel. The rasteriser's sweep fills it, the scanline storage and the
// renderers read it. Coordinates are 32-bit. Slot 0 of the span array is a
// sentinel so that the first span never continues a previous one.
//
// Its members follow the scanline concept of the AGG templates (reset,
// add_cell, add_cells, add_span, finalize, reset_spans, y, num_spans,
// begin), so those templates can render or store it unchanged.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "PDF/Render/PDFAGG/RasterMath.h"

namespace kzr { namespace PDF {

class AggScanlineP8
{
public:
    using cover_type = uint8_t;
    using coord_type = int32_t;

    struct span
    {
        coord_type x;
        coord_type len;  // negative: a solid span sharing *covers
        const cover_type* covers;
    };
    using iterator = span*;
    using const_iterator = const span*;

    AggScanlineP8();
    AggScanlineP8(const AggScanlineP8&) = delete;
    AggScanlineP8& operator=(const AggScanlineP8&) = delete;

    // Makes room for a row from min_x to max_x (max_x - min_x + 3 spans and
    // covers; the arrays only grow) and empties it. A range that cannot be
    // held (negative, or above kMaxWidth) is the error report.
    void reset(int min_x, int max_x);
    void Reset(int min_x, int max_x) { reset(min_x, max_x); }

    // Inline: the sweep calls these once per cell and per run.
    void add_cell(int x, unsigned cover)
    {
        *m_cover_ptr = static_cast<cover_type>(cover);
        if (x == m_last_x + 1 && m_cur_span->len > 0) {
            m_cur_span->len++;
        } else {
            m_cur_span++;
            m_cur_span->covers = m_cover_ptr;
            m_cur_span->x = x;
            m_cur_span->len = 1;
        }
        m_last_x = x;
        m_cover_ptr++;
    }
    void add_cells(int x, unsigned len, const cover_type* covers);
    void add_span(int x, unsigned len, unsigned cover)
    {
        if (x == m_last_x + 1 && m_cur_span->len < 0 && cover == *m_cur_span->covers) {
            m_cur_span->len -= static_cast<coord_type>(len);
        } else {
            *m_cover_ptr = static_cast<cover_type>(cover);
            m_cur_span++;
            m_cur_span->covers = m_cover_ptr++;
            m_cur_span->x = x;
            m_cur_span->len = -static_cast<coord_type>(len);
        }
        m_last_x = x + static_cast<int>(len) - 1;
    }
    // A solid run of cover 255, merged with a previous full run it continues.
    void AddFullSpan(int x, unsigned len) { add_span(x, len, 255); }

    // add_cell and add_span on a copy of the row's write state, put back by
    // Commit: a cover byte stored through the row may alias anything, so the
    // members themselves are read again after every byte. Nothing else may
    // touch the row between the copy and Commit.
    class Writer
    {
    public:
        explicit Writer(const AggScanlineP8& sl)
            : m_last_x(sl.m_last_x), m_cover_ptr(sl.m_cover_ptr), m_cur_span(sl.m_cur_span),
              m_cur_len(sl.m_cur_span->len), m_cur_cover(m_cur_len < 0 ? *sl.m_cur_span->covers : 0)
        {
        }
        void add_cell(int x, unsigned cover)
        {
            *m_cover_ptr = static_cast<cover_type>(cover);
            if (x == m_last_x + 1 && m_cur_len > 0) {
                m_cur_span->len = ++m_cur_len;
            } else {
                m_cur_span++;
                m_cur_span->covers = m_cover_ptr;
                m_cur_span->x = x;
                m_cur_span->len = m_cur_len = 1;
                m_cur_cover = static_cast<cover_type>(cover);
            }
            m_last_x = x;
            m_cover_ptr++;
        }
        void add_span(int x, unsigned len, unsigned cover)
        {
            if (x == m_last_x + 1 && m_cur_len < 0 && cover == m_cur_cover) {
                m_cur_len -= static_cast<coord_type>(len);
                m_cur_span->len = m_cur_len;
            } else {
                *m_cover_ptr = static_cast<cover_type>(cover);
                m_cur_span++;
                m_cur_span->covers = m_cover_ptr++;
                m_cur_span->x = x;
                m_cur_span->len = m_cur_len = -static_cast<coord_type>(len);
                m_cur_cover = static_cast<cover_type>(cover);
            }
            m_last_x = x + static_cast<int>(len) - 1;
        }
        void Commit(AggScanlineP8& sl) const
        {
            sl.m_last_x = m_last_x;
            sl.m_cover_ptr = m_cover_ptr;
            sl.m_cur_span = m_cur_span;
        }

    private:
        int32_t m_last_x;
        cover_type* m_cover_ptr;
        span* m_cur_span;
        coord_type m_cur_len;     // m_cur_span->len
        cover_type m_cur_cover;  // *m_cur_span->covers
    };

    void finalize(int y) { m_y = y; }
    void reset_spans()
    {
        m_last_x = Rast::kNoLastX;
        m_cover_ptr = m_covers.data();
        m_cur_span = m_spans.data();
        m_cur_span->len = 0;
    }

    int y() const { return m_y; }
    unsigned num_spans() const { return static_cast<unsigned>(m_cur_span - m_spans.data()); }
    const_iterator begin() const { return m_spans.data() + 1; }
    iterator begin() { return m_spans.data() + 1; }
    int32_t LastX() const { return m_last_x; }
    // Pixels the current arrays can take without a reset.
    size_t Capacity() const { return m_covers.size(); }

    // The widest row a scanline takes: far above any device width the
    // render context accepts, below what 32-bit span arithmetic can hold.
    static constexpr int64_t kMaxWidth = int64_t(1) << 28;

private:
    int32_t m_last_x;
    int32_t m_y;
    std::vector<cover_type> m_covers;
    cover_type* m_cover_ptr;
    std::vector<span> m_spans;
    span* m_cur_span;
};

}}  // namespace kzr::PDF
