#include "PDF/Render/PDFAGG/ImageSpanGenerators.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Common/PlatformInfo.h"
#include "PDF/Color/ColorLookupTable.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Render/PDFAGG/RasterMath.h"

namespace kzr { namespace PDF {

void tLinearInterpolator::Coordinates(int32_t& ix, int32_t& iy) const
{
    ix = Rast::IRound(x);
    iy = Rast::IRound(y);
}

namespace image_span_detail {

constexpr int32_t kMaxRecordChannels = int32_t(NColor::kMaxChannels);

// The alpha byte must stay inside the 33-byte record.
inline int32_t HeldChannels(int32_t c) { return c < 0 ? 0 : std::min(c, kMaxRecordChannels); }

// The four pixels around a position and their weights (summing to 65536).
struct BilinearTaps
{
    const uint8_t* p[4];
    int32_t w[4];
};

inline void BilinearAt(const tImageSpanBase& g, BilinearTaps& t)
{
    int32_t ix, iy;
    g.interpolator->Coordinates(ix, iy);
    const int64_t xh = int64_t(ix) - g.offset_x_int;
    const int64_t yh = int64_t(iy) - g.offset_y_int;
    const int32_t fx = int32_t(xh & 255), fy = int32_t(yh & 255);
    tNColorAccessor& a = *g.accessor;
    t.p[0] = a.Span(int32_t(xh >> 8), int32_t(yh >> 8), 2);
    t.p[1] = a.NextX();
    t.p[2] = a.NextY();
    t.p[3] = a.NextX();
    t.w[0] = (256 - fx) * (256 - fy);
    t.w[1] = fx * (256 - fy);
    t.w[2] = (256 - fx) * fy;
    t.w[3] = fx * fy;
}

// Byte i of the four pixels, weighted, from start.
inline uint32_t BilinearSum(const BilinearTaps& t, int32_t i, uint32_t start)
{
    uint32_t acc = start;
    for (int k = 0; k < 4; ++k) acc += uint32_t(t.w[k]) * t.p[k][i];
    return acc;
}

inline const uint8_t* NearestAt(const tImageSpanBase& g)
{
    int32_t ix, iy;
    g.interpolator->Coordinates(ix, iy);
    return g.accessor->Span(ix >> 8, iy >> 8, 1);
}

// Calls emit(record index) for each pixel of the run with the interpolator
// at the pixel's centre.
template <class Emit>
inline void ForEachPixel(const tImageSpanBase& g, int32_t x, int32_t y, uint32_t len, Emit&& emit)
{
    g.interpolator->Begin(x + g.offset_x, y + g.offset_y);
    for (uint32_t i = 0; i < len; ++i) {
        emit(i);
        g.interpolator->Next();
    }
}

// Every tap of the filter footprint at (ix, iy) in 1/256 pixel: tap(pixel,
// weight) row by row; a row ends where the filter table does or after
// max_taps taps. Returns the sum of the weights.
template <class Tap>
int64_t WalkFootprint(tNColorAccessor& acc, const SpanImageResample& rs, int32_t ix, int32_t iy, int64_t max_taps,
                      Tap&& tap)
{
    const AggImageFilterLut& f = rs.Filter();
    const int64_t diameter = f.Diameter();
    const int16_t* weights = f.Weights();
    const int32_t filter_scale = int32_t(diameter << 8);
    const int32_t rx_inv = rs.RxInv(), ry_inv = rs.RyInv();
    // 64 bits: a coordinate near the 32-bit edge minus the radius.
    const int64_t x = int64_t(ix) + rs.FilterDxInt() - ((diameter * rs.Rx()) >> 1);
    const int64_t y = int64_t(iy) + rs.FilterDyInt() - ((diameter * rs.Ry()) >> 1);
    int32_t wy = int32_t(((255 - (y & 255)) * ry_inv) >> 8);
    const int32_t wx0 = int32_t(((255 - (x & 255)) * rx_inv) >> 8);
    // The pointer path is taken only when every tap of a row lies on it;
    // the taps can outnumber (diameter rx + 255) >> 8 by one when rx_inv
    // was rounded down.
    int64_t taps = (filter_scale - 1 - wx0) / rx_inv + 1;
    if (taps > max_taps) taps = max_taps;
    const uint8_t* p = acc.Span(int32_t(x >> 8), int32_t(y >> 8), int32_t(taps));
    int64_t total = 0;
    for (;;) {
        const int32_t weight_y = weights[wy];
        int32_t wx = wx0;
        for (int64_t t = 1;; ++t) {
            const int32_t w = (weight_y * weights[wx] + 8192) >> 14;
            tap(p, w);
            total += w;
            wx += rx_inv;
            if (wx >= filter_scale || t >= taps) break;
            p = acc.NextX();
        }
        wy += ry_inv;
        if (wy >= filter_scale) break;
        p = acc.NextY();
    }
    return total;
}

inline int64_t DivideByTotal(int64_t acc, int64_t total) { return total != 0 ? acc / total : acc; }

inline uint8_t Held(int64_t v, int64_t top) { return uint8_t(v < 0 ? 0 : (v > top ? top : v)); }

// The footprint walk of WalkFootprint with its rows made once per source
// row: tap (r, t) is the pixel at row y0 + r and column x0 + t, both held to
// the slice, weighted (weight_y[r] * weight_x[t] + 8192) >> 14, which is
// what the accessor reads there on either of its paths.
class FootprintTables
{
public:
    static constexpr int32_t kMaxRows = 256;
    static constexpr int32_t kMaxTaps = 256;

    FootprintTables(const tNColorAccessor& acc, const SpanImageResample& rs, int64_t max_taps)
        : m_acc(acc), m_weights(rs.Filter().Weights())
    {
        const int64_t diameter = rs.Filter().Diameter();
        m_filter_scale = int32_t(diameter << 8);
        m_rx_inv = rs.RxInv();
        m_ry_inv = rs.RyInv();
        m_x_shift = int64_t(rs.FilterDxInt()) - ((diameter * rs.Rx()) >> 1);
        m_y_shift = int64_t(rs.FilterDyInt()) - ((diameter * rs.Ry()) >> 1);
        m_max_taps = max_taps;
        // The walk always takes one tap, so a table row or column more than
        // (filter_scale - 1) / inverse + 1 is never needed.
        m_usable = acc.rows > 0 && acc.columns > 0 && acc.data && diameter > 0 && max_taps >= 1 && m_rx_inv >= 1 &&
                   m_rx_inv <= 256 && m_ry_inv >= 1 && m_ry_inv <= 256 &&
                   (m_filter_scale - 1) / m_ry_inv + 1 <= kMaxRows &&
                   std::min<int64_t>((m_filter_scale - 1) / m_rx_inv + 1, max_taps) <= kMaxTaps;
        static const bool simd = Common::GetSimdLevel() >= 1;
        m_simd = simd;
    }
    bool Usable() const { return m_usable; }

    // The rows of the footprints of source row iy; kept while iy repeats.
    void Rows(int32_t iy)
    {
        if (m_rows_made && iy == m_rows_iy) return;
        m_rows_made = true;
        m_rows_iy = iy;
        const int64_t y = int64_t(iy) + m_y_shift;
        int32_t wy = int32_t(((255 - (y & 255)) * m_ry_inv) >> 8);
        int64_t row = y >> 8;
        ++m_rows_version;
        m_row_count = 0;
        m_rows_unsigned = true;
        do {
            const int64_t held = row < 0 ? 0 : (row >= m_acc.rows ? int64_t(m_acc.rows) - 1 : row);
            m_row[m_row_count] = m_acc.data + held * m_acc.stride;
            m_weight_y[m_row_count] = m_weights[wy];
            m_rows_unsigned &= m_weights[wy] >= 0;
            ++m_row_count;
            ++row;
            wy += m_ry_inv;
        } while (wy < m_filter_scale);
    }

    // The columns of the footprint of source column ix: the phase of the
    // first and the count, which is that of the walk because the first
    // phase stays below rx_inv <= 256 <= filter_scale (Usable); their byte
    // offsets in a row and weights only when a sum asks for them.
    void Columns(int32_t ix)
    {
        const int64_t x = int64_t(ix) + m_x_shift;
        m_wx0 = int32_t(((255 - (x & 255)) * m_rx_inv) >> 8);
        int64_t taps = (m_filter_scale - 1 - m_wx0) / m_rx_inv + 1;
        if (taps > m_max_taps) taps = m_max_taps;
        m_tap_count = int32_t(taps);
        m_first_column = x >> 8;
        m_columns_inside = m_first_column >= 0 && m_first_column + m_tap_count <= int64_t(m_acc.columns);
        m_columns_made = false;
    }
    void MakeColumns()
    {
        if (m_columns_made) return;
        m_columns_made = true;
        const int64_t last = int64_t(m_acc.columns) - 1;
        const int64_t bpp = m_acc.bytes_per_pixel;
        int64_t column = m_first_column;
        int32_t wx = m_wx0;
        m_columns_unsigned = true;
        for (int32_t t = 0; t < m_tap_count; ++t, ++column, wx += m_rx_inv) {
            const int64_t held = column < 0 ? 0 : (column > last ? last : column);
            m_offset[t] = held * bpp;
            m_weight_x[t] = m_weights[wx];
            m_columns_unsigned &= m_weights[wx] >= 0;
        }
    }

    // Sums the footprint of the last Rows and Columns into acc[0 .. C - 1]
    // and alpha (byte C) as the tap-by-tap walk of tNColorResampleSpan
    // does; returns the sum of the weights.
    template <int C, bool Alpha, bool Inks>
    int64_t Sum(int64_t* acc, int64_t& acc_alpha)
    {
        switch (ChooseTableUse()) {
        case TableUse::e_read: return SumWith<C, Alpha, Inks, TableUse::e_read>(acc, acc_alpha);
        case TableUse::e_fill: return SumWith<C, Alpha, Inks, TableUse::e_fill>(acc, acc_alpha);
        case TableUse::e_none: break;
        }
        return SumWith<C, Alpha, Inks, TableUse::e_none>(acc, acc_alpha);
    }

private:
    static constexpr int64_t kMaxTableWeights = 4096;

    // The table of tap weights (weight_y[r] * weight_x[t] + 8192) >> 14, row
    // by row, serves the next footprint of the same rows and the same first
    // column phase (which fixes the column weights): read from it, fill it
    // while summing, or neither when the footprint has more taps than it
    // holds.
    enum class TableUse { e_read, e_fill, e_none };
    TableUse ChooseTableUse()
    {
        if (int64_t(m_row_count) * m_tap_count > kMaxTableWeights) return TableUse::e_none;
        if (m_table_rows == m_rows_version && m_table_wx0 == m_wx0 && m_table_taps == m_tap_count)
            return TableUse::e_read;
        MakeColumns();
        m_table_rows = m_rows_version;
        m_table_wx0 = m_wx0;
        m_table_taps = m_tap_count;
        m_table_columns_unsigned = m_columns_unsigned;
        m_byte_table = ByteTable::e_none;
        return TableUse::e_fill;
    }
    // The weight of tap t of row r, entry k of the table.
    template <TableUse Use>
    int32_t TapWeight(int32_t r, int32_t t, int32_t k, int64_t& total)
    {
        if constexpr (Use == TableUse::e_read) return m_table[k];
        const int32_t w = (m_weight_y[r] * m_weight_x[t] + 8192) >> 14;
        total += w;
        if constexpr (Use == TableUse::e_fill) m_table[k] = w;
        return w;
    }

    template <int C, bool Alpha, bool Inks, TableUse Use>
    int64_t SumWith(int64_t* acc, int64_t& acc_alpha)
    {
        int64_t total = Use == TableUse::e_read ? m_table_total : 0;
        // A table read again has the sign of its column weights.
        if constexpr (Use == TableUse::e_none) MakeColumns();
        const bool columns_unsigned = Use == TableUse::e_read ? m_table_columns_unsigned : m_columns_unsigned;
        // Every byte of the pixel summed alike when no weight is negative (the
        // skip of transparent inks is per tap): in vectors, else in pairs.
        constexpr int kBytes = C + (Alpha ? 1 : 0);
        bool paired = false;
        if constexpr (!(Inks && Alpha)) {
            if (m_rows_unsigned && columns_unsigned) {
                // Only a table read again pays for its bytes' weights: the
                // footprint that fills it is summed while filling.
                if constexpr (Use == TableUse::e_read) {
                    if (VectorFits<kBytes>()) {
                        if (ByteTableReady<kBytes>()) {
                            int64_t sums[kBytes];
                            SumVector<kBytes>(sums);
                            for (int j = 0; j < C; ++j) acc[j] += Inks ? 255 * total - sums[j] : sums[j];
                            if (Alpha) acc_alpha += sums[kBytes - 1];
                            return total;
                        }
                    }
                }
                MakeColumns();
                if constexpr (kBytes >= 3) {
                    paired = true;
                    int64_t sums[kBytes];
                    SumPaired<kBytes, Inks, Use>(sums, total);
                    for (int j = 0; j < C; ++j) acc[j] += sums[j];
                    if (Alpha) acc_alpha += sums[kBytes - 1];
                }
            }
        }
        if (!paired) {
            MakeColumns();
            int32_t k = 0;
            for (int32_t r = 0; r < m_row_count; ++r) {
                const uint8_t* row = m_row[r];
                for (int32_t t = 0; t < m_tap_count; ++t, ++k) {
                    const uint8_t* p = row + m_offset[t];
                    const int64_t w = TapWeight<Use>(r, t, k, total);
                    if (Inks) {
                        if (!Alpha || p[C] != 0) {
                            for (int j = 0; j < C; ++j) acc[j] += w * (255 - p[j]);
                        }
                    } else {
                        for (int j = 0; j < C; ++j) acc[j] += w * p[j];
                    }
                    if (Alpha) acc_alpha += w * p[C];
                }
            }
        }
        if (Use == TableUse::e_fill) m_table_total = total;
        return total;
    }

    // The vector sums read whole 8-byte groups of a row from the first
    // column on: the pixels are K bytes, the columns lie inside the slice
    // and so do the groups, and one row's groups fit the accumulators.
    static constexpr int32_t kMaxVectorGroups = 6;
    static constexpr int32_t kMaxByteWeights = 4096;
    template <int K>
    bool VectorFits() const
    {
#if defined(__SSE2__)
        if (!m_simd || m_acc.bytes_per_pixel != K || !m_columns_inside) return false;
        const int32_t groups = (K * m_tap_count + 7) / 8;
        return groups <= kMaxVectorGroups && int64_t(m_row_count) * groups * 8 <= kMaxByteWeights &&
               m_first_column * K + int64_t(groups) * 8 <= int64_t(m_acc.columns) * K;
#else
        return false;
#endif
    }
    // The table's weights per byte of a row's groups (0 past the last tap),
    // made from the table when first asked for; false when a weight does
    // not fit 16 bits.
    enum class ByteTable { e_none, e_made, e_unfit };
    template <int K>
    bool ByteTableReady()
    {
        if (m_byte_table == ByteTable::e_none) {
            const int32_t groups = (K * m_tap_count + 7) / 8;
            m_byte_groups = groups;
            m_byte_table = ByteTable::e_made;
            int16_t* out = m_byte_weights;
            const int32_t* w = m_table;
            for (int32_t r = 0; r < m_row_count; ++r, w += m_tap_count) {
                for (int32_t b = 0; b < groups * 8; ++b) {
                    const int32_t v = b < K * m_tap_count ? w[b / K] : 0;
                    if (v > 32767) m_byte_table = ByteTable::e_unfit;
                    *out++ = int16_t(v);
                }
            }
        }
        return m_byte_table == ByteTable::e_made;
    }
    // The sums of bytes 0 .. K - 1 of the taps (not complemented), 16-bit
    // weight by byte into 32-bit lanes: a lane adds one product of at most
    // 32767 x 255 a row, so kMaxRows rows stay under 2^31.
    template <int K>
    void SumVector(int64_t* sums) const
    {
        static_assert(int64_t(kMaxRows) * 32767 * 255 < (int64_t(1) << 31), "a lane holds every row");
#if defined(__SSE2__)
        const int32_t groups = m_byte_groups;
        const __m128i zero = _mm_setzero_si128();
        __m128i lanes[2 * kMaxVectorGroups];
        for (int32_t g = 0; g < 2 * groups; ++g) lanes[g] = zero;
        const int16_t* w = m_byte_weights;
        for (int32_t r = 0; r < m_row_count; ++r, w += 8 * groups) {
            const uint8_t* p = m_row[r] + m_first_column * K;
            for (int32_t g = 0; g < groups; ++g) {
                const __m128i v =
                    _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 8 * g)), zero);
                const __m128i wv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 8 * g));
                const __m128i lo = _mm_mullo_epi16(v, wv);
                const __m128i hi = _mm_mulhi_epi16(v, wv);
                lanes[2 * g] = _mm_add_epi32(lanes[2 * g], _mm_unpacklo_epi16(lo, hi));
                lanes[2 * g + 1] = _mm_add_epi32(lanes[2 * g + 1], _mm_unpackhi_epi16(lo, hi));
            }
        }
        // The lanes padded with zeros to whole pixels (48 bytes hold 16 or
        // 12 of them), then summed pixel by pixel.
        static_assert(8 * kMaxVectorGroups % K == 0, "whole pixels");
        int32_t out[8 * kMaxVectorGroups];
        for (int32_t g = 0; g < 2 * groups; ++g) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * g), lanes[g]);
        const int32_t used = (8 * groups + K - 1) / K * K;
        for (int32_t b = 8 * groups; b < used; ++b) out[b] = 0;
        int64_t s[K] = {};
        for (int32_t b = 0; b < used; b += K)
            for (int j = 0; j < K; ++j) s[j] += out[b + j];
        for (int j = 0; j < K; ++j) sums[j] = s[j];
#else
        (void)sums;
#endif
    }

    // Sum for bytes 0 .. K - 1 of each tap (K = 3 or 4; their complements
    // when Complement), two bytes a multiplication: bytes 0 and 2 (1 and 3)
    // share a 64-bit word, 32 bits each. With weights of 0 .. 32767 a tap
    // weighs at most 65532, so a row of at most kMaxTaps taps stays under
    // 2^32 in each half; the halves are moved out after each row.
    template <int K, bool Complement, TableUse Use>
    void SumPaired(int64_t* sums, int64_t& total)
    {
        static_assert(K == 3 || K == 4, "three or four bytes");
        static_assert(int64_t(kMaxTaps) * 65532 * 255 < (int64_t(1) << 32), "a row fits in half a word");
        constexpr uint64_t kLow = 0xFFFFFFFFu;
        int64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        int32_t k = 0;
        for (int32_t r = 0; r < m_row_count; ++r) {
            const uint8_t* row = m_row[r];
            uint64_t even = 0, odd = 0;
            for (int32_t t = 0; t < m_tap_count; ++t, ++k) {
                const uint8_t* p = row + m_offset[t];
                const uint64_t w = uint64_t(TapWeight<Use>(r, t, k, total));
                const uint64_t b0 = Complement ? 255u - p[0] : p[0];
                const uint64_t b1 = Complement ? 255u - p[1] : p[1];
                const uint64_t b2 = Complement ? 255u - p[2] : p[2];
                even += w * (b0 | (b2 << 32));
                if constexpr (K == 4) {
                    const uint64_t b3 = Complement ? 255u - p[3] : p[3];
                    odd += w * (b1 | (b3 << 32));
                } else {
                    odd += w * b1;
                }
            }
            s0 += int64_t(even & kLow);
            s2 += int64_t(even >> 32);
            if constexpr (K == 4) {
                s1 += int64_t(odd & kLow);
                s3 += int64_t(odd >> 32);
            } else {
                s1 += int64_t(odd);
            }
        }
        sums[0] = s0;
        sums[1] = s1;
        sums[2] = s2;
        if constexpr (K == 4) sums[3] = s3;
    }

    const tNColorAccessor& m_acc;
    const int16_t* m_weights;
    int32_t m_filter_scale = 0;
    int32_t m_rx_inv = 0, m_ry_inv = 0;
    int64_t m_x_shift = 0, m_y_shift = 0;
    int64_t m_max_taps = 0;
    bool m_usable = false;
    bool m_rows_made = false;
    int32_t m_rows_iy = 0;
    int32_t m_row_count = 0;
    int32_t m_tap_count = 0;
    bool m_rows_unsigned = true;
    bool m_columns_unsigned = true;
    int64_t m_rows_version = 0;  // counts the rows made
    int32_t m_wx0 = 0;           // phase of the first column of the last Columns
    int64_t m_table_rows = -1;   // the table's rows, phase and taps
    int32_t m_table_wx0 = 0;
    int32_t m_table_taps = 0;
    int64_t m_table_total = 0;
    bool m_simd = false;
    bool m_columns_inside = false;
    bool m_columns_made = false;
    bool m_table_columns_unsigned = true;
    int64_t m_first_column = 0;
    ByteTable m_byte_table = ByteTable::e_none;
    int32_t m_byte_groups = 0;
    const uint8_t* m_row[kMaxRows];
    int32_t m_weight_y[kMaxRows];
    int64_t m_offset[kMaxTaps];
    int32_t m_weight_x[kMaxTaps];
    int32_t m_table[kMaxTableWeights];
    int16_t m_byte_weights[kMaxByteWeights];
};

// DivideByTotal, shifting for the usual total of one whole weight, else
// dividing in double precision where that is exact: for 0 <= acc < 2^53 and
// 0 < total the rounded quotient is within acc / total x 2^-53 < 1 / total
// of the true one, so it never reaches the next whole number.
inline int64_t DivideSum(int64_t acc, int64_t total)
{
    if (total == AggImageFilterLut::kWeightScale && acc >= 0) return acc >> AggImageFilterLut::kWeightShift;
    constexpr int64_t kExact = int64_t(1) << 53;
    if (acc >= 0 && acc < kExact && total > 0 && total < kExact) return int64_t(double(acc) / double(total));
    return DivideByTotal(acc, total);
}

// Calls each(record index, ix, iy) with the resampler's source position of
// each pixel of the run.
template <class Each>
inline void ForEachPosition(SpanImageResample& rs, int32_t x, int32_t y, uint32_t len, Each&& each)
{
    AggSpanInterpolatorLinear& ip = rs.Interpolator();
    ip.Begin(x + rs.FilterDx(), y + rs.FilterDy(), int32_t(len));
    for (uint32_t i = 0; i < len; ++i) {
        int32_t ix, iy;
        ip.Coordinates(ix, iy);
        each(i, ix, iy);
        ip.Next();
    }
}

// The run of tNColorResampleSpan for C colour channels and no separate
// colorants: C = 4 are inks (complements).
template <int C, bool Alpha>
void ResampleRun(FootprintTables& tables, SpanImageResample& rs, NColor* colours, int32_t x, int32_t y, uint32_t len)
{
    constexpr bool kInks = C == 4;
    ForEachPosition(rs, x, y, len, [&](uint32_t i, int32_t ix, int32_t iy) {
        tables.Rows(iy);
        tables.Columns(ix);
        int64_t acc[C];
        for (int j = 0; j < C; ++j) acc[j] = 8192;
        int64_t acc_alpha = 8192;
        const int64_t total = tables.Sum<C, Alpha, kInks>(acc, acc_alpha);
        NColor& c = colours[i];
        const uint8_t alpha = Alpha ? Held(DivideSum(acc_alpha, total), 255) : 255;
        for (int j = 0; j < C; ++j) c[j] = Held(DivideSum(acc[j], total), alpha);
        c[C] = alpha;
    });
}

// With separate colorants the table's colour space is asked for its kind,
// which fails for a table without one.
inline void CheckLookupSpace(const Color::ColorLookupTable& table)
{
    if (!table.IsNColorMode()) return;
    const ColorSpace* cs = table.GetColorSpace();
    if (cs)
        (void)cs->GetType();
    else
        (void)ColorSpace().GetType();
}

inline void LookupInto(Color::ColorLookupTable& table, uint8_t v, NColor& out)
{
    if (table.IsNColorMode()) {
        out[0] = v;
        out[1] = 255;
        return;
    }
    const uint8_t* e = table.GetEntry(v);
    const int32_t s = table.GetEntrySize();
    if (s == 4) {
        for (int i = 0; i < 4; ++i) out[i] = uint8_t(255 - e[i]);
    } else if (s == 3) {
        out[0] = e[0];
        out[1] = e[1];
        out[2] = e[2];
    } else if (s == 1) {
        out[0] = e[0];
    }
    if (s >= 0 && s <= kMaxRecordChannels) out[s] = 255;
}

}  // namespace image_span_detail

void tNColorNearestSpan::Generate(NColor* colours, int32_t x, int32_t y, uint32_t len)
{
    using namespace image_span_detail;
    const int32_t nc = HeldChannels(N);
    if (nc == 0 && n != 3 && n != 4) return;
    ForEachPixel(*this, x, y, len, [&](uint32_t i) {
        const uint8_t* p = NearestAt(*this);
        NColor& c = colours[i];
        if (nc > 0) {
            for (int32_t j = 0; j < nc; ++j) c[j] = p[j];
            c[nc] = has_alpha ? p[nc] : 255;
        } else if (n == 3) {
            c[0] = p[0];
            c[1] = p[1];
            c[2] = p[2];
            c[3] = has_alpha ? p[3] : 255;
        } else {
            for (int j = 0; j < 4; ++j) c[j] = uint8_t(255 - p[j]);
            c[4] = has_alpha ? p[4] : 255;
        }
    });
}

void tNColorBilinearSpan::Generate(NColor* colours, int32_t x, int32_t y, uint32_t len)
{
    using namespace image_span_detail;
    const int32_t nc = HeldChannels(N);
    const int32_t na = HeldChannels(n);
    ForEachPixel(*this, x, y, len, [&](uint32_t i) {
        BilinearTaps t;
        BilinearAt(*this, t);
        NColor& c = colours[i];
        if (nc > 0) {
            // Inks: a transparent pixel adds none.
            for (int32_t j = 0; j < nc; ++j) {
                uint32_t acc = 32768;
                for (int k = 0; k < 4; ++k) {
                    if (!has_alpha || t.p[k][nc] != 0) acc += uint32_t(t.w[k]) * uint32_t(255 - t.p[k][j]);
                }
                c[j] = uint8_t(255 - (acc >> 16));
            }
            c[nc] = has_alpha ? uint8_t(BilinearSum(t, nc, 0) >> 16) : 255;
            return;
        }
        if (na == 3 || na == 1) {
            for (int32_t j = 0; j < na; ++j) c[j] = uint8_t(BilinearSum(t, j, 32768) >> 16);
        } else if (na == 4) {
            for (int32_t j = 0; j < 4; ++j) {
                if (direct) {
                    c[j] = uint8_t(BilinearSum(t, j, 32768) >> 16);
                } else {
                    uint32_t acc = 32768;
                    for (int k = 0; k < 4; ++k) acc += uint32_t(t.w[k]) * uint32_t(255 - t.p[k][j]);
                    c[j] = uint8_t(acc >> 16);
                }
            }
        }
        c[na] = has_alpha ? uint8_t(BilinearSum(t, na, 32768) >> 16) : 255;
    });
}

void tNColorResampleSpan::Generate(NColor* colours, int32_t x, int32_t y, uint32_t len)
{
    using namespace image_span_detail;
    const int32_t na = HeldChannels(n);
    if (HeldChannels(N) == 0 && (na == 1 || na == 3 || na == 4)) {
        const int64_t span_len = (int64_t(resample->Filter().Diameter()) * resample->Rx() + 255) >> 8;
        FootprintTables tables(*accessor, *resample, span_len);
        if (tables.Usable()) {
            auto run = na == 1 ? (has_alpha ? ResampleRun<1, true> : ResampleRun<1, false>)
                     : na == 3 ? (has_alpha ? ResampleRun<3, true> : ResampleRun<3, false>)
                               : (has_alpha ? ResampleRun<4, true> : ResampleRun<4, false>);
            run(tables, *resample, colours, x, y, len);
            return;
        }
    }
    GenerateTapByTap(colours, x, y, len);
}

void tNColorResampleSpan::GenerateTapByTap(NColor* colours, int32_t x, int32_t y, uint32_t len)
{
    using namespace image_span_detail;
    const int64_t span_len = (int64_t(resample->Filter().Diameter()) * resample->Rx() + 255) >> 8;
    const int32_t nc = HeldChannels(N);
    const int32_t na = HeldChannels(n);
    // Colour channels accumulated, and where the alpha byte is read.
    const int32_t channels = nc > 0 ? nc : (na == 1 || na == 3 || na == 4 ? na : 0);
    const int32_t alpha_at = nc > 0 ? nc : na;
    // Inks (complements) for colorants and for four process inks; a
    // transparent tap adds none of them.
    const bool inks = nc > 0 || na == 4;
    ForEachPosition(*resample, x, y, len, [&](uint32_t i, int32_t ix, int32_t iy) {
        int64_t acc[NColor::kMaxChannels];
        std::fill(acc, acc + channels, int64_t(8192));
        int64_t acc_alpha = nc > 0 ? 0 : 8192;
        const int64_t total = WalkFootprint(*accessor, *resample, ix, iy, span_len, [&](const uint8_t* p, int32_t w) {
            if (inks) {
                if (!has_alpha || p[alpha_at] != 0) {
                    for (int32_t j = 0; j < channels; ++j) acc[j] += int64_t(w) * (255 - p[j]);
                }
            } else {
                for (int32_t j = 0; j < channels; ++j) acc[j] += int64_t(w) * p[j];
            }
            if (has_alpha) acc_alpha += int64_t(w) * p[alpha_at];
        });
        NColor& c = colours[i];
        const uint8_t alpha = has_alpha ? Held(DivideByTotal(acc_alpha, total), 255) : 255;
        for (int32_t j = 0; j < channels; ++j) {
            const uint8_t v = Held(DivideByTotal(acc[j], total), alpha);
            c[j] = nc > 0 ? uint8_t(255 - v) : v;
        }
        c[alpha_at] = alpha;
    });
}

void tGrayLookupNearestSpan::Generate(NColor* colours, int32_t x, int32_t y, uint32_t len)
{
    using namespace image_span_detail;
    CheckLookupSpace(*table);
    ForEachPixel(*this, x, y, len, [&](uint32_t i) { LookupInto(*table, NearestAt(*this)[0], colours[i]); });
}

void tGrayLookupBilinearSpan::Generate(NColor* colours, int32_t x, int32_t y, uint32_t len)
{
    using namespace image_span_detail;
    CheckLookupSpace(*table);
    ForEachPixel(*this, x, y, len, [&](uint32_t i) {
        BilinearTaps t;
        BilinearAt(*this, t);
        LookupInto(*table, uint8_t(BilinearSum(t, 0, 32768) >> 16), colours[i]);
    });
}

void tGrayLookupResampleSpan::Generate(NColor* colours, int32_t x, int32_t y, uint32_t len)
{
    using namespace image_span_detail;
    FootprintTables tables(*accessor, *resample, INT64_MAX);
    if (!tables.Usable()) {
        GenerateTapByTap(colours, x, y, len);
        return;
    }
    CheckLookupSpace(*table);
    ForEachPosition(*resample, x, y, len, [&](uint32_t i, int32_t ix, int32_t iy) {
        tables.Rows(iy);
        tables.Columns(ix);
        int64_t acc = 8192, unused = 0;
        const int64_t total = tables.Sum<1, false, false>(&acc, unused);
        LookupInto(*table, Held(DivideSum(acc, total), 255), colours[i]);
    });
}

void tGrayLookupResampleSpan::GenerateTapByTap(NColor* colours, int32_t x, int32_t y, uint32_t len)
{
    using namespace image_span_detail;
    CheckLookupSpace(*table);
    ForEachPosition(*resample, x, y, len, [&](uint32_t i, int32_t ix, int32_t iy) {
        int64_t acc = 8192;
        const int64_t total = WalkFootprint(*accessor, *resample, ix, iy, INT64_MAX,
                                            [&](const uint8_t* p, int32_t w) { acc += int64_t(w) * p[0]; });
        LookupInto(*table, Held(DivideByTotal(acc, total), 255), colours[i]);
    });
}

void tGrayMaskBilinearSpan::Generate(GrayAlpha* pairs, int32_t x, int32_t y, uint32_t len)
{
    using namespace image_span_detail;
    ForEachPixel(*this, x, y, len, [&](uint32_t i) {
        BilinearTaps t;
        BilinearAt(*this, t);
        pairs[i].gray = uint8_t(BilinearSum(t, 0, 32768) >> 16);
        pairs[i].alpha = 255;
    });
}

}}  // namespace kzr::PDF
