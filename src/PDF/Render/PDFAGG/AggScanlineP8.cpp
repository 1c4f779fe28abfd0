/*
 * Packs a row's covers into one byte array that its spans point into. Adding does not check for
 * room, so reset must make it first.
 */
#include "PDF/Render/PDFAGG/AggScanlineP8.h"

#include <cstring>

#include "Common/Exception.h"
#include "PDF/Render/PDFAGG/RasterMath.h"

namespace kzr { namespace PDF {

AggScanlineP8::AggScanlineP8()
    : m_last_x(Rast::kNoLastX), m_y(0), m_cover_ptr(nullptr), m_cur_span(nullptr)
{
    m_covers.resize(3);
    m_spans.resize(3);
    reset_spans();
}

void AggScanlineP8::reset(int min_x, int max_x)
{
    int64_t len = int64_t(max_x) - int64_t(min_x) + 3;
    KZR_VERIFY(len > 0 && len <= kMaxWidth, "scanline range %d .. %d is too wide", min_x, max_x);
    if (static_cast<size_t>(len) > m_spans.size()) {
        m_spans.resize(static_cast<size_t>(len));
        m_covers.resize(static_cast<size_t>(len));
    }
    // Growth may move both arrays, so the write pointers have to be set anew.
    reset_spans();
}

void AggScanlineP8::add_cells(int x, unsigned len, const cover_type* covers)
{
    std::memcpy(m_cover_ptr, covers, len);
    // A length above 0 rules out the sentinel (0) and solid spans (negative). Covers lie back to
    // back, so pixels 4 .. 6 followed by 7 .. 8 become one span, x 4 and length 5.
    if (x == m_last_x + 1 && m_cur_span->len > 0) {
        m_cur_span->len += static_cast<coord_type>(len);
    } else {
        m_cur_span++;
        m_cur_span->covers = m_cover_ptr;
        m_cur_span->x = x;
        m_cur_span->len = static_cast<coord_type>(len);
    }
    m_cover_ptr += len;
    m_last_x = x + static_cast<int>(len) - 1;
}

}}  // namespace kzr::PDF
