#include "Filters/Predictor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Common/Exception.h"
#include "Filters/FilterLimits.h"

namespace kzr::Filters {
namespace {

struct RowSizes {
    UInt64 row_bytes;
    UInt64 pixel_bytes;
};

// Sizes of one row and of one pixel, checked before anything is allocated.
RowSizes ComputeRowSizes(int columns, int colors, int bits_per_component) {
    KZR_VERIFY(columns >= 0 && colors >= 0 && bits_per_component >= 0,
               "Invalid predictor parameters: Columns %d, Colors %d, BitsPerComponent %d", columns, colors,
               bits_per_component);
    KZR_VERIFY(colors <= kMaxPredictorColors, "Predictor Colors %d exceeds the limit of %d", colors,
               kMaxPredictorColors);
    KZR_VERIFY(bits_per_component <= kMaxPredictorBitsPerComponent,
               "Predictor BitsPerComponent %d exceeds the limit of %d", bits_per_component,
               kMaxPredictorBitsPerComponent);
    // At most 2^31 x 2^10 x 2^5 bits: no overflow in 64 bits.
    const UInt64 row_bits = UInt64(columns) * UInt64(colors) * UInt64(bits_per_component);
    const UInt64 row_bytes = (row_bits + 7) / 8;
    KZR_VERIFY(row_bytes <= kMaxPredictorRowBytes, "Predictor row of %llu bytes exceeds the limit of %llu",
               static_cast<unsigned long long>(row_bytes), static_cast<unsigned long long>(kMaxPredictorRowBytes));
    return {row_bytes, (UInt64(colors) * UInt64(bits_per_component) + 7) / 8};
}

void AllocateRows(AlignedBuffer<16>& rows, UInt64 row_bytes) {
    // Within kMaxPredictorRowBytes, so two rows fit the 32-bit size. One byte
    // more keeps the block non-null for an empty row.
    const auto size = static_cast<UInt32>(2 * row_bytes + 1);
    rows.Allocate(size);
    std::memset(rows.GetData(), 0, size);
}

inline unsigned char Paeth(int a, int b, int c) {
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc) return static_cast<unsigned char>(a);
    if (pb <= pc) return static_cast<unsigned char>(b);
    return static_cast<unsigned char>(c);
}

}  // namespace

// ---------------------------------------------------------------------------
// PNGPredictorDecode

PNGPredictorDecode::PNGPredictorDecode(FilterPtr source, int columns, int colors, int bits_per_component,
                                       UInt64 buf_size)
    : BufFilter(std::move(source), buf_size) {
    const RowSizes sizes = ComputeRowSizes(columns, colors, bits_per_component);
    m_row_bytes = sizes.row_bytes;
    m_pixel_bytes = sizes.pixel_bytes;
    AllocateRows(m_rows, m_row_bytes);
    mp_cur_row = m_rows.GetData();
    mp_prev_row = mp_cur_row + m_row_bytes;
    m_reader.AttachFilter(m_attached_filter.get());
}

void PNGPredictorDecode::AttachFilter(FilterPtr filter) {
    m_reader.AttachFilter(filter.get());
    BufFilter::AttachFilter(std::move(filter));
}

void PNGPredictorDecode::Flush() {
    m_reader.Commit();
    if (m_attached_filter) m_attached_filter->Flush();
}

void PNGPredictorDecode::DecodeRow(int tag, UInt64 n) {
    unsigned char* row = mp_cur_row;
    const unsigned char* prev = mp_prev_row;
    const UInt64 bpp = std::min(m_pixel_bytes, n);
    switch (tag) {
        case 1:
            for (UInt64 x = bpp; x < n; ++x) row[x] = static_cast<unsigned char>(row[x] + row[x - bpp]);
            break;
        case 2:
            for (UInt64 x = 0; x < n; ++x) row[x] = static_cast<unsigned char>(row[x] + prev[x]);
            break;
        case 3:
            for (UInt64 x = 0; x < bpp; ++x) row[x] = static_cast<unsigned char>(row[x] + prev[x] / 2);
            for (UInt64 x = bpp; x < n; ++x)
                row[x] = static_cast<unsigned char>(row[x] + (unsigned{row[x - bpp]} + prev[x]) / 2);
            break;
        case 4:
            for (UInt64 x = 0; x < bpp; ++x) row[x] = static_cast<unsigned char>(row[x] + prev[x]);
            for (UInt64 x = bpp; x < n; ++x)
                row[x] = static_cast<unsigned char>(row[x] + Paeth(row[x - bpp], prev[x], prev[x - bpp]));
            break;
        default:  // None, and any unknown tag: the row stands as read
            break;
    }
}

UInt64 PNGPredictorDecode::Process() {
    unsigned char* out = mp_buf_begin;
    while (out != mp_buf_end) {
        if (mp_pending != mp_pending_end) {
            const UInt64 n = std::min<UInt64>(mp_pending_end - mp_pending, mp_buf_end - out);
            std::memcpy(out, mp_pending, n);
            out += n;
            mp_pending += n;
            continue;
        }
        if (m_end) break;
        std::swap(mp_cur_row, mp_prev_row);
        const int tag = m_reader.Get();
        const UInt64 n = m_reader.Read(mp_cur_row, m_row_bytes);
        // No row byte: the stream is over (a missing tag also reads nothing).
        if (n == 0) {
            m_end = true;
            break;
        }
        DecodeRow(tag, n);
        mp_pending = mp_cur_row;
        mp_pending_end = mp_cur_row + n;
        if (n < m_row_bytes) m_end = true;
    }
    return static_cast<UInt64>(out - mp_buf_begin);
}

// ---------------------------------------------------------------------------
// TIFFPredictorDecode

namespace {

// Samples of 1 to 32 bits, most significant bit first, over a row in memory.
// The writer trails the reader over the same bytes: it has written no more
// bits than the reader has read, so it never overwrites unread data.
class RowBitReader {
public:
    explicit RowBitReader(const unsigned char* p) : mp(p) {}
    UInt32 Get(int bits) {
        while (m_count < bits) {
            m_held = (m_held << 8) | *mp++;
            m_count += 8;
        }
        m_count -= bits;
        return static_cast<UInt32>((m_held >> m_count) & ((UInt64{1} << bits) - 1));
    }

private:
    const unsigned char* mp;
    UInt64 m_held = 0;  // at most 39 bits in use
    int m_count = 0;
};

class RowBitWriter {
public:
    explicit RowBitWriter(unsigned char* p) : mp(p) {}
    void Put(UInt32 value, int bits) {
        m_held = (m_held << bits) | value;
        m_count += bits;
        while (m_count >= 8) {
            m_count -= 8;
            *mp++ = static_cast<unsigned char>(m_held >> m_count);
        }
    }
    // The partly filled last byte, its low bits zero.
    void Finish() {
        if (m_count > 0) *mp++ = static_cast<unsigned char>(m_held << (8 - m_count));
        m_count = 0;
    }

private:
    unsigned char* mp;
    UInt64 m_held = 0;
    int m_count = 0;
};

}  // namespace

TIFFPredictorDecode::TIFFPredictorDecode(FilterPtr source, int columns, int colors, int bits_per_component)
    : BufFilter(std::move(source), ComputeRowSizes(columns, colors, bits_per_component).row_bytes),
      m_columns(columns),
      m_colors(colors),
      m_bits_per_component(bits_per_component),
      m_row_bytes(m_buf_size),
      m_reader(m_attached_filter.get()),
      m_sums(static_cast<std::size_t>(colors)) {}

void TIFFPredictorDecode::AttachFilter(FilterPtr filter) {
    m_reader.AttachFilter(filter.get());
    BufFilter::AttachFilter(std::move(filter));
}

void TIFFPredictorDecode::Flush() {
    m_reader.Commit();
    if (m_attached_filter) m_attached_filter->Flush();
}

void TIFFPredictorDecode::DecodeRow() {
    const int bits = m_bits_per_component;
    const UInt32 mask = bits == 32 ? 0xFFFFFFFFu : (UInt32{1} << bits) - 1;
    unsigned char* row = mp_buf_begin;
    if (bits == 8) {
        // The common case, byte by byte: each byte adds the one a pixel before.
        const UInt64 pixel = static_cast<UInt64>(m_colors);
        for (UInt64 x = pixel; x < m_row_bytes; ++x) row[x] = static_cast<unsigned char>(row[x] + row[x - pixel]);
        return;
    }
    RowBitReader in(row);
    RowBitWriter out(row);
    for (int j = 0; j < m_colors; ++j) {
        m_sums[j] = in.Get(bits);
        out.Put(m_sums[j], bits);
    }
    for (int i = 1; i < m_columns; ++i) {
        for (int j = 0; j < m_colors; ++j) {
            m_sums[j] += in.Get(bits);
            out.Put(m_sums[j] & mask, bits);
        }
    }
    out.Finish();
}

UInt64 TIFFPredictorDecode::Process() {
    if (m_end) return 0;
    const UInt64 n = m_reader.Read(mp_buf_begin, m_row_bytes);
    if (n == 0) {
        m_end = true;
        return 0;
    }
    // A short last row decodes over zeros beyond its bytes; only its own bytes
    // are delivered.
    if (n < m_row_bytes) std::memset(mp_buf_begin + n, 0, m_row_bytes - n);
    DecodeRow();
    return n;
}

// ---------------------------------------------------------------------------
// PNGPredictorEncode

PNGPredictorEncode::PNGPredictorEncode(FilterPtr sink, int columns, int row_filter, int colors,
                                       int bits_per_component, UInt64 buf_size)
    // A buffer shorter than a row could never hold a whole row to write.
    : BufFilter(std::move(sink),
                std::max(buf_size, ComputeRowSizes(columns, colors, bits_per_component).row_bytes), false),
      m_row_filter(static_cast<unsigned char>(row_filter)),
      m_writer(m_attached_filter.get()) {
    const RowSizes sizes = ComputeRowSizes(columns, colors, bits_per_component);
    m_row_bytes = sizes.row_bytes;
    m_pixel_bytes = sizes.pixel_bytes;
    AllocateRows(m_rows, m_row_bytes);
    mp_cur_row = m_rows.GetData();
    mp_other_row = mp_cur_row + m_row_bytes;
}

void PNGPredictorEncode::AttachFilter(FilterPtr filter) {
    m_writer.AttachFilter(filter.get());
    BufFilter::AttachFilter(std::move(filter));
}

void PNGPredictorEncode::Flush() {
    m_size = Process();
    m_writer.Commit();
    if (m_attached_filter) m_attached_filter->Flush();
}

unsigned char* PNGPredictorEncode::Begin() {
    // Process keeps an unfinished row at the buffer start and places the
    // window after it, so the window is not moved back here.
    if (m_size == 0) m_size = Process();
    return mp_begin;
}

UInt64 PNGPredictorEncode::Size() {
    if (m_size == 0) m_size = Process();
    return m_size;
}

void PNGPredictorEncode::EncodeRow() {
    // Encodes into mp_other_row, which holds the previous raw row. Going from
    // the last byte down, every previous-row byte still needed (up and
    // upper-left sit at or before x) is read before it is overwritten.
    const unsigned char* row = mp_cur_row;
    unsigned char* prev = mp_other_row;
    const UInt64 n = m_row_bytes;
    const UInt64 bpp = m_pixel_bytes;
    for (UInt64 i = n; i-- > 0;) {
        const int left = i >= bpp ? row[i - bpp] : 0;
        const int up = prev[i];
        const int upper_left = i >= bpp ? prev[i - bpp] : 0;
        int predicted;
        switch (m_row_filter) {
            case 1: predicted = left; break;
            case 2: predicted = up; break;
            case 3: predicted = (left + up) / 2; break;
            case 4: predicted = Paeth(left, up, upper_left); break;
            default: predicted = 0; break;
        }
        prev[i] = static_cast<unsigned char>(row[i] - predicted);
    }
}

UInt64 PNGPredictorEncode::Process() {
    UInt64 n = static_cast<UInt64>(mp_begin - mp_buf_begin);
    // Without columns no row ever completes; such bytes are dropped as an
    // unfinished row would be.
    if (n == 0 || m_row_bytes == 0) {
        mp_begin = mp_buf_begin;
        return m_buf_size;
    }
    const unsigned char* p = mp_buf_begin;
    while (m_row_bytes > 0 && n >= m_row_bytes) {
        std::swap(mp_cur_row, mp_other_row);
        std::memcpy(mp_cur_row, p, m_row_bytes);
        p += m_row_bytes;
        n -= m_row_bytes;
        m_writer.WriteUChar(m_row_filter);
        EncodeRow();
        m_writer.WriteBuffer(mp_other_row, m_row_bytes);
    }
    std::memmove(mp_buf_begin, p, n);
    mp_begin = mp_buf_begin + n;
    return m_buf_size - n;
}

}  // namespace kzr::Filters
