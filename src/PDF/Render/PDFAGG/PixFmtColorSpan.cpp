// Rows of colour records into the pixel format: the image renderers hand
// over whole finished destination rows rather than one colour per run.
#include "PDF/Render/PDFAGG/PixFmt.h"

#include <cstring>

namespace kzr { namespace PDF {

template <UInt32 tRecordBytes>
void PixFmt::BlendColorHSpan(Int32 x, Int32 y, Int32 count, const UInt8* records, UInt8 cover)
{
    // BlendRecordSpan copies tRecordBytes into a single NColor, so a longer record would overrun
    // it.
    static_assert(tRecordBytes >= 1 && tRecordBytes <= NColor::kMaxChannels + 1, "a record fits an NColor");
    if (count <= 0) return;
    const UInt32 ps = m_pix_width;
    UInt8* p = m_rbuf->RowPtr(y) + Int64(x) * ps;
    m_rbuf->MarkInk(x, y, count);
    if (!m_fast_copy) {
        BlendRecordSpan(x, y, count, records, tRecordBytes, cover);
        return;
    }
    const UInt32 n = m_num_channels;
    for (Int32 i = 0; i < count; ++i, p += ps, records += tRecordBytes) {
        // Alpha sits right after the colour channels, at records[3] for three of them. Alpha 255
        // at cover 128 still has to blend, since part of the old pixel shows through.
        if (records[n] == 255 && cover == 255)
            CopyPixel(p, records);
        else
            BlendPixelPlain(p, records, cover);
    }
}

// The template's body is in a source file, so other sources link only against the record sizes
// instantiated here.
template void PixFmt::BlendColorHSpan<4>(Int32, Int32, Int32, const UInt8*, UInt8);
template void PixFmt::BlendColorHSpan<5>(Int32, Int32, Int32, const UInt8*, UInt8);

void PixFmt::CopyColorHSpan(Int32 x, Int32 y, Int32 count, const UInt8* records)
{
    // This path replaces pixels whatever their record's alpha, while the fallback blends a record
    // whose alpha is below 255.
    if (m_fast_copy && m_pix_width == 4) {
        if (count <= 0) return;
        m_rbuf->MarkInk(x, y, count);
        std::memcpy(m_rbuf->RowPtr(y) + Int64(x) * 4, records, UInt64(count) * 4);
        return;
    }
    BlendColorHSpan<4>(x, y, count, records, 255);
}

}}  // namespace kzr::PDF
