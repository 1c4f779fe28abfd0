/*
 * Replays scanlines stored as little-endian 32-bit integers and coverage bytes into an
 * AggScanlineP8, shifted by (m_dx, m_dy). Rewind has to come first: it reads the four bounds and
 * leaves the pointer at the first scanline, from which each SweepScanline call goes on. Data that
 * ends early makes the call return false.
 */
#include "PDF/Render/PDFAGG/SerializedScanlineReader.h"

namespace kzr { namespace PDF {

namespace {

inline int32_t SerialOffset(int32_t v, int32_t d)
{
    // Added as unsigned, because signed overflow on extreme coordinates would be undefined.
    return static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(d));
}

}  // namespace

bool SerializedScanlineReader::Read(int32_t& v)
{
    if (m_end - m_ptr < 4) {
        m_ptr = m_end;
        return false;
    }
    // Built byte by byte, so neither alignment nor the machine's byte order matters.
    const uint32_t u = uint32_t(m_ptr[0]) | uint32_t(m_ptr[1]) << 8 | uint32_t(m_ptr[2]) << 16 |
                       uint32_t(m_ptr[3]) << 24;
    v = static_cast<int32_t>(u);
    m_ptr += 4;
    return true;
}

bool SerializedScanlineReader::Rewind()
{
    m_ptr = m_data;
    if (m_ptr < m_end) {
        int32_t v[4] = {0, 0, 0, 0};
        for (int32_t& e : v) Read(e);
        m_min_x = SerialOffset(v[0], m_dx);
        m_min_y = SerialOffset(v[1], m_dy);
        m_max_x = SerialOffset(v[2], m_dx);
        m_max_y = SerialOffset(v[3], m_dy);
    }
    return m_ptr < m_end;
}

bool SerializedScanlineReader::SweepScanline(AggScanlineP8& sl)
{
    sl.reset_spans();
    for (;;) {
        int32_t length, y, count;
        if (m_ptr >= m_end) return false;
        if (!Read(length) || !Read(y) || !Read(count)) return false;
        y = SerialOffset(y, m_dy);
        // A count of 0 is outside the format; it reads as one run.
        uint32_t runs = count == 0 ? 1 : static_cast<uint32_t>(count);
        do {
            int32_t x, len;
            if (!Read(x) || !Read(len)) return false;
            x = SerialOffset(x, m_dx);
            if (len < 0) {
                if (m_ptr >= m_end) return false;
                // A negative length is a run sharing one coverage byte: -5 covers five pixels.
                // Widening first keeps the negation defined for the smallest 32-bit value.
                sl.add_span(x, static_cast<uint32_t>(-int64_t(len)), *m_ptr);
                ++m_ptr;
            } else {
                if (m_end - m_ptr < len) {
                    m_ptr = m_end;
                    return false;
                }
                sl.add_cells(x, static_cast<uint32_t>(len), m_ptr);
                m_ptr += len;
            }
        } while (--runs);
        // A scanline that yielded no spans is passed over and the next one is read.
        if (sl.num_spans()) {
            sl.finalize(y);
            return true;
        }
    }
}

}}  // namespace kzr::PDF
