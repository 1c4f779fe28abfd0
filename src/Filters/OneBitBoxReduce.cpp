/*
 * Each Process call reads one band of up to m_factor source rows, adds up the set bits of every
 * box in m_ones, then turns the counts into averages in mp_buf_begin. Between calls only the
 * reader's position, m_rows_produced and m_end carry over; m_ones starts again from zero. Factors
 * of 8 and more count whole bytes, smaller ones split each byte into boxes.
 */
#include "Filters/OneBitBoxReduce.h"

#include <algorithm>
#include <cstring>

#include "Common/Exception.h"
#include "Filters/FilterLimits.h"

namespace kzr::Filters {
namespace {

// Set bits of each byte value.
struct BitCounts {
    UInt8 of[256];
    constexpr BitCounts() : of() {
        // Entry i / 2 is already filled when i needs it: of[6] = 0 + of[3] = 2.
        for (int i = 0; i < 256; ++i) of[i] = static_cast<UInt8>((i & 1) + of[i / 2]);
    }
};
constexpr BitCounts kBits;

UInt32 CheckedFactor(UInt32 factor) {
    // Zero needs its own test, since 0 & (0 - 1) is 0 and would pass as a power of two.
    KZR_VERIFY(factor >= 1 && (factor & (factor - 1)) == 0 && factor <= (UInt32{1} << kMaxDownsampleLevels),
               "A bi-level image cannot be shrunk by %u", factor);
    return factor;
}

// The output row's length, once the factor and the rows' sizes are checked
// (before any buffer is allocated).
UInt64 CheckedOutputRow(UInt32 width, UInt32 factor) {
    CheckedFactor(factor);
    const UInt64 in = (UInt64{width} + 7) / 8;
    const UInt64 out = OneBitBoxReduce::ReducedSide(width, factor);
    KZR_VERIFY(in <= kMaxImageRowBytes && out <= kMaxImageRowBytes,
               "A bi-level image row of %llu bytes exceeds the limit", static_cast<unsigned long long>(in));
    return std::max<UInt64>(out, 1);
}

}  // namespace

UInt32 OneBitBoxReduce::ReducedSide(UInt32 side, UInt32 factor) noexcept {
    // The sum is made in 64 bits so that a side near the 32-bit limit cannot wrap; 10 by 4 gives
    // 13 / 4 = 3.
    return factor == 0 ? side : static_cast<UInt32>((UInt64{side} + factor - 1) / factor);
}

OneBitBoxReduce::OneBitBoxReduce(FilterPtr source, UInt32 width, UInt32 height, UInt32 factor, UInt8 zero, UInt8 one)
    : BufFilter(std::move(source), CheckedOutputRow(width, factor)),
      m_reader(m_attached_filter.get()),
      m_width(width),
      m_height(height),
      m_factor(factor),
      m_out_width(ReducedSide(width, factor)),
      m_out_height(ReducedSide(height, factor)),
      m_zero(zero),
      m_one(one),
      m_row(static_cast<std::size_t>((UInt64{width} + 7) / 8)),
      m_ones(m_out_width) {}

UInt64 OneBitBoxReduce::Process() {
    if (m_end || m_rows_produced >= m_out_height || m_out_width == 0) {
        m_end = true;
        return 0;
    }
    std::fill(m_ones.begin(), m_ones.end(), 0);
    const UInt64 row_bytes = m_row.size();
    // The last band may be shorter: height 10 by 4 leaves 10 - 8 = 2 rows.
    const UInt32 band = static_cast<UInt32>(std::min<UInt64>(m_factor, UInt64{m_height} - UInt64{m_rows_produced} * m_factor));
    UInt32 rows = 0;
    for (; rows < band; ++rows) {
        // A row cut short is dropped whole; the full rows before it still count.
        if (m_reader.Read(m_row.data(), row_bytes) != row_bytes) {
            m_end = true;
            // For width 10 the mask keeps the top two bits; stray ones would let a count exceed
            // its pixels, and pixels - ones would wrap.
            break;
        }
        // The padding bits after the last pixel count for nothing.
        if (m_width % 8) m_row.back() = static_cast<UInt8>(m_row.back() & (0xFF << (8 - m_width % 8)));
        if (m_factor >= 8) {
            // Boxes start on byte boundaries here, so i runs on from box to box.
            const UInt64 per_box = m_factor / 8;
            const UInt8* p = m_row.data();
            UInt64 i = 0;
            for (UInt32 box = 0; box < m_out_width; ++box) {
                const UInt64 end = std::min(i + per_box, row_bytes);
                UInt32 ones = 0;
                for (; i + 8 <= end; i += 8) {
                    UInt64 word;
                    std::memcpy(&word, p + i, 8);
                    ones += static_cast<UInt32>(__builtin_popcountll(word));
                }
                for (; i < end; ++i) ones += kBits.of[p[i]];
                m_ones[box] += ones;
            }
        } else {
            // 8 / factor boxes a byte, each of factor bits.
            const UInt32 per_byte = 8 / m_factor;
            const UInt32 mask = (1u << m_factor) - 1;
            for (UInt64 i = 0; i < row_bytes; ++i) {
                const UInt32 byte = m_row[i];
                if (byte == 0) continue;
                for (UInt32 k = 0; k < per_byte; ++k) {
                    const UInt64 box = i * per_byte + k;
                    // The last byte can have room for boxes past the edge: width 10 by 2 has 5
                    // boxes, but byte 1 covers 4 to 7.
                    if (box >= m_out_width) break;
                    m_ones[static_cast<std::size_t>(box)] += kBits.of[(byte >> (8 - m_factor * (k + 1))) & mask];
                }
            }
        }
    }
    if (rows == 0) return 0;
    for (UInt32 x = 0; x < m_out_width; ++x) {
        const UInt64 columns = std::min<UInt64>(m_factor, UInt64{m_width} - UInt64{x} * m_factor);
        const UInt64 pixels = columns * rows;
        const UInt64 ones = m_ones[x];
        const UInt64 sum = ones * m_one + (pixels - ones) * m_zero;
        // Adding half the divisor rounds to nearest: 3 ones of 4 pixels, with samples 0 and 255,
        // give (765 + 2) / 4 = 191.
        mp_buf_begin[x] = static_cast<UInt8>((sum + pixels / 2) / pixels);
    }
    ++m_rows_produced;
    return m_out_width;
}

}  // namespace kzr::Filters
