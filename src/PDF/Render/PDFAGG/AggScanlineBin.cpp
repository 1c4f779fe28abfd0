/*
 * Collects one row's full-coverage spans, joining those that touch. AddSpan does not check for
 * room, so Reset must first size the array for the row.
 */
#include "PDF/Render/PDFAGG/AggScanlineBin.h"

#include "Common/Exception.h"
#include "PDF/Render/PDFAGG/RasterMath.h"

namespace kzr { namespace PDF {

AggScanlineBin::AggScanlineBin() : m_y(0), m_last_x(Rast::kNoLastX), m_spans(3), mp_last(m_spans.data())
{
    ResetSpans();
}

void AggScanlineBin::Reset(int32_t min_x, int32_t max_x)
{
    // For 0 .. 9 this gives 12 slots: the sentinel, ten one-pixel spans and a spare.
    int64_t len = int64_t(max_x) - int64_t(min_x) + 3;
    KZR_VERIFY(len > 0 && len <= kMaxWidth, "scanline range %d .. %d is too wide", min_x, max_x);
    if (static_cast<size_t>(len) > m_spans.size()) {
        std::vector<Span> fresh(static_cast<size_t>(len));
        m_spans.swap(fresh);
    }
    // Needed after the swap too, as mp_last still points into the old array.
    ResetSpans();
}

void AggScanlineBin::ResetSpans()
{
    m_last_x = Rast::kNoLastX;
    mp_last = m_spans.data();
    mp_last->x = 0;
    mp_last->len = 0;
}

void AggScanlineBin::AddSpan(int32_t x, int32_t len)
{
    if (x == m_last_x + 1 && mp_last != m_spans.data()) {
        mp_last->len += len;
    } else {
        ++mp_last;
        mp_last->x = x;
        mp_last->len = len;
    }
    m_last_x = x + len - 1;
}

}}  // namespace kzr::PDF
