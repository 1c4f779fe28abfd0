/*
 * Shrinks images of 8-bit samples while they are being read: a Process call reads the source rows
 * for one output row, averages square boxes of samples and leaves the result in the filter's own
 * buffer. ImageHalfDownsample takes interleaved components and halves once per level;
 * ImageHalfDownsampleGrayscale takes one component and halves once. Boxes that hang over the right
 * or bottom edge repeat the last column or row, so output sizes round up. The constructors check
 * the limits and allocate the row storage once, and Process relies on those sizes. Between calls
 * only the row counters, the end flag and the reader's window carry over.
 */
#include "Filters/ImageHalfDownsample.h"

#include <algorithm>
#include <cstring>

#include "Common/Exception.h"
#include "Filters/FilterLimits.h"

namespace kzr::Filters {
namespace {

// Negating after the conversion to unsigned keeps the most negative int exact, 2147483648, where
// -v would overflow.
UInt32 Magnitude(int v) { return v < 0 ? 0u - static_cast<UInt32>(v) : static_cast<UInt32>(v); }

// The sum is taken in 64 bits so that a large a cannot wrap. 5 over 4 gives 2, and 0 gives 0.
UInt32 CeilDiv(UInt32 a, UInt32 b) { return static_cast<UInt32>((UInt64{a} + b - 1) / b); }

// a x b, or a value above every limit when the product does not fit.
UInt64 CappedProduct(UInt64 a, UInt64 b) {
    UInt64 product;
    if (__builtin_mul_overflow(a, b, &product)) return ~UInt64{0};
    return product;
}

// Bytes of one output row: components x output width, within the band limit.
UInt64 CheckedOutputRow(UInt64 components, UInt64 out_width) {
    const UInt64 bytes = CappedProduct(components, out_width);
    KZR_VERIFY(bytes <= kMaxDownsampleBandBytes, "Downsampled image row of %llu x %llu bytes exceeds the limit",
               static_cast<unsigned long long>(components), static_cast<unsigned long long>(out_width));
    return bytes;
}

int CheckedLevels(int levels) {
    // Zero and negative levels count as 1, so m_shift is at least 2 and the shift by m_shift - 1
    // in Process stays valid.
    if (levels < 1) return 1;
    KZR_VERIFY(levels <= kMaxDownsampleLevels, "Downsampling by %d levels exceeds the limit of %d", levels,
               kMaxDownsampleLevels);
    return levels;
}

}  // namespace

// ---------------------------------------------------------------------------
// ImageHalfDownsample

ImageHalfDownsample::ImageHalfDownsample(FilterPtr source, int components, int width, int height,
                                         int source_row_bytes, int levels)
    // The buffer is one output row: every Process call fills just that.
    : BufFilter(std::move(source), CheckedOutputRow(Magnitude(components),
                                                    CeilDiv(Magnitude(width), UInt32{1} << CheckedLevels(levels)))),
      m_reader(m_attached_filter.get()),
      m_factor(UInt32{1} << CheckedLevels(levels)),
      m_components(Magnitude(components)),
      m_width(Magnitude(width)),
      m_height(Magnitude(height)),
      m_source_row_bytes(Magnitude(source_row_bytes)),
      m_out_width(CeilDiv(m_width, m_factor)),
      m_out_height(CeilDiv(m_height, m_factor)),
      m_shift(2 * CheckedLevels(levels)) {
    // Each band row holds a source row and every sample a box may touch.
    const UInt64 out_row = m_buf_size;
    // Rounding the width up can make the boxes reach past the source row: 5 columns of 3
    // components at factor 2 give 9 output bytes, so a band row takes 18 bytes though the samples
    // fill 15.
    m_band_row_size = std::max<UInt64>(m_source_row_bytes, out_row * m_factor);
    const UInt64 band = CappedProduct(m_band_row_size, m_factor);
    KZR_VERIFY(band <= kMaxDownsampleBandBytes, "Downsampling band of %llu bytes exceeds the limit of %llu",
               static_cast<unsigned long long>(band), static_cast<unsigned long long>(kMaxDownsampleBandBytes));
    m_band.Allocate(static_cast<UInt32>(band ? band : 1));
}

UInt64 ImageHalfDownsample::Process() {
    if (m_end) return 0;
    if (m_rows_produced >= m_out_height || m_buf_size == 0) {
        m_end = true;
        return 0;
    }
    unsigned char* band = m_band.GetData();
    // A row that the source delivers short then ends in zeros instead of samples left from the
    // previous band.
    std::memset(band, 0, m_band_row_size * m_factor);
    UInt32 rows_read = 0;
    while (rows_read < m_factor) {
        if (m_reader.Read(band + rows_read * m_band_row_size, m_source_row_bytes) == 0) {
            // Rows already read for this band still make an output row; the flag ends the stream
            // at the next call.
            m_end = true;
            break;
        }
        ++rows_read;
    }
    if (rows_read == 0) return 0;

    // Real rows of the band; the rest repeat the last of them.
    const UInt32 real_rows = std::min({m_factor, m_height - m_rows_consumed, rows_read});
    if (real_rows == 0) {
        m_end = true;
        return 0;
    }
    // A box holds 1 << m_shift samples, and adding half of that rounds to nearest: at one level a
    // sum of 42 gives (42 + 2) >> 2 = 11.
    const UInt64 round = UInt64{1} << (m_shift - 1);
    const UInt32 last_column = m_width - 1;
    unsigned char* out = mp_buf_begin;
    for (UInt32 i = 0; i < m_out_width; ++i) {
        for (UInt32 c = 0; c < m_components; ++c) {
            UInt64 sum = 0;
            for (UInt32 k = 0; k < m_factor; ++k) {
                const unsigned char* row = band + std::min(k, real_rows - 1) * m_band_row_size;
                for (UInt32 d = 0; d < m_factor; ++d) {
                    // At width 5 and factor 2 the last box asks for columns 4 and 5 and gets
                    // column 4 twice.
                    const UInt64 x = std::min(UInt64{i} * m_factor + d, UInt64{last_column});
                    sum += row[x * m_components + c];
                }
            }
            *out++ = static_cast<unsigned char>(std::min<UInt64>((sum + round) >> m_shift, 255));
        }
    }
    m_rows_consumed += real_rows;
    ++m_rows_produced;
    return m_buf_size;
}

// ---------------------------------------------------------------------------
// ImageHalfDownsampleGrayscale

ImageHalfDownsampleGrayscale::ImageHalfDownsampleGrayscale(FilterPtr source, int width, int height,
                                                           int source_row_bytes)
    : BufFilter(std::move(source), CheckedOutputRow(1, CeilDiv(Magnitude(width), 2))),
      m_reader(m_attached_filter.get()),
      m_width(Magnitude(width)),
      m_height(Magnitude(height)),
      m_source_row_bytes(Magnitude(source_row_bytes)),
      m_out_width(CeilDiv(m_width, 2)),
      m_out_height(CeilDiv(m_height, 2)) {
    const UInt64 out_row = m_buf_size;
    m_row_size = std::max<UInt64>(m_source_row_bytes, 2 * out_row);
    KZR_VERIFY(2 * m_row_size <= kMaxDownsampleBandBytes, "Downsampling rows of %llu bytes exceed the limit",
               static_cast<unsigned long long>(m_row_size));
    // The extra byte keeps the allocation above zero when the rows are empty.
    m_rows.Allocate(static_cast<UInt32>(2 * m_row_size + 1));
}

UInt64 ImageHalfDownsampleGrayscale::Process() {
    if (m_end || m_rows_consumed >= m_height || m_buf_size == 0) return 0;
    unsigned char* first = m_rows.GetData();
    unsigned char* second = first + m_row_size;
    std::memset(first, 0, 2 * m_row_size);
    if (m_reader.Read(first, m_source_row_bytes) == 0) {
        m_end = true;
        return 0;
    }
    // With one row left, the height test comes first and prevents a read past the image.
    if (m_height - m_rows_consumed >= 2 && m_reader.Read(second, m_source_row_bytes) > 0) {
        m_rows_consumed += 2;
    } else {
        // Doubling the single row leaves its vertical average unchanged. Either the height or the
        // source is used up, so the stream ends after this row.
        std::memcpy(second, first, m_row_size);
        m_rows_consumed += 1;
        m_end = true;
    }
    // Whole boxes first (the loop vectorises), then the box that may hang
    // over the right edge.
    unsigned char* out = mp_buf_begin;
    const UInt32 whole = m_width / 2;
    for (UInt32 i = 0; i < whole; ++i) {
        // The division by 4 drops the fraction: a sum of 42 gives 10.
        const unsigned sum = unsigned{first[2 * i]} + first[2 * i + 1] + second[2 * i] + second[2 * i + 1];
        out[i] = static_cast<unsigned char>(sum / 4);
    }
    if (whole < m_out_width) {
        // At width 5, x is 4, and the doubled weights count that last column twice in both rows.
        const UInt32 x = 2 * whole;
        out[whole] = static_cast<unsigned char>((2u * first[x] + 2u * second[x]) / 4);
    }
    return m_out_width;
}

}  // namespace kzr::Filters
