#include "PDF/Render/PDFAGG/PatternBilinearSpan.h"

#include <cmath>

#include "PDF/Render/PDFAGG/PixFmt.h"
#include "PDF/Render/PDFAGG/RenderingBuffer.h"

namespace kzr { namespace PDF {

PeriodicWrap PeriodicWrap::Make(uint32_t size, double period)
{
    PeriodicWrap w;
    w.size = size;
    w.addend = size ? size * (0x3FFFFFFFu / size) : 0;
    w.mask = size && (size & (size - 1)) == 0 ? size - 1 : 0;
    w.index = 0;
    w.period = period;
    w.zero_period = period == 0;
    return w;
}

uint32_t PeriodicWrap::FoldOnce(int32_t v) const
{
    if (zero_period) return 0;
    const double q = double(v) / period;
    // In [0, 1) for negative v too.
    const double f = q - std::floor(q);
    const double i = std::floor(f * double(size) + 0.5);
    // Rounding up to the size gives 0, and so does a period that makes no
    // number (NaN), so the index stays inside the cell.
    return i >= 0 && i < double(size) ? uint32_t(i) : 0;
}

const uint8_t* PatternWrapAccessor::Span(int32_t x, int32_t y)
{
    last_x = x;
    const RenderingBuffer& rb = *cell->m_rbuf;
    row = rb.row0 + int64_t(wrap_y.Fold(y)) * rb.stride;
    return row + uint64_t(wrap_x.Fold(x)) * step;
}

const uint8_t* PatternWrapAccessor::NextX() { return row + uint64_t(wrap_x.Next()) * step; }

const uint8_t* PatternWrapAccessor::NextY()
{
    const RenderingBuffer& rb = *cell->m_rbuf;
    row = rb.row0 + int64_t(wrap_y.Next()) * rb.stride;
    return row + uint64_t(wrap_x.Fold(last_x)) * step;
}

namespace pattern_span_detail {

constexpr uint32_t kMaxChannels = NColor::kMaxChannels;

// The four cell pixels around a position and their weights (65536 in all).
struct PatternTaps
{
    const uint8_t* p[4];
    uint32_t w[4];
};

// The taps taken by a sum: bit k for tap k. A tap of weight 0 adds
// nothing, so a sum may leave it out: kAll, or without the right column
// (fx = 0), the lower row (fy = 0) or both.
constexpr int kAll = 15, kLeft = 5, kUpper = 3, kCorner = 1;

template <int kTaps = kAll>
inline uint32_t Weighted(const PatternTaps& t, uint32_t i, uint32_t start)
{
    uint32_t sum = start;
    for (int k = 0; k < 4; ++k)
        if (kTaps & (1 << k)) sum += t.w[k] * t.p[k][i];
    return sum;
}

// The same over the complements of byte i.
template <int kTaps>
inline uint32_t WeightedInk(const PatternTaps& t, uint32_t i, uint32_t start)
{
    uint32_t sum = start;
    for (int k = 0; k < 4; ++k)
        if (kTaps & (1 << k)) sum += t.w[k] * (255u - t.p[k][i]);
    return sum;
}

// Fixed-path channels; kChannels 1, 3 and 4 unrolled by the compiler, 0
// for a count known only at run time.
template <uint32_t kChannels, int kTaps>
inline void FixedChannels(const PatternTaps& t, uint32_t count, bool invert, uint8_t* c)
{
    const uint32_t k = kChannels ? kChannels : count;
    if (kChannels == 4 && invert) {
        for (uint32_t j = 0; j < 4; ++j) c[j] = uint8_t(WeightedInk<kTaps>(t, j, 0x8000) >> 16);
        return;
    }
    for (uint32_t j = 0; j < k; ++j) c[j] = uint8_t(Weighted<kTaps>(t, j, 0x8000) >> 16);
}

// One fixed-path record: channels, then the alpha at byte channels.
template <int kTaps>
inline void FixedRecord(const PatternTaps& t, uint32_t channels, bool invert, bool has_alpha, uint8_t* c)
{
    switch (channels) {
    case 1: FixedChannels<1, kTaps>(t, 1, false, c); break;
    case 3: FixedChannels<3, kTaps>(t, 3, false, c); break;
    case 4: FixedChannels<4, kTaps>(t, 4, invert, c); break;
    default: FixedChannels<0, kTaps>(t, channels, false, c); break;
    }
    c[channels] = has_alpha ? uint8_t(Weighted<kTaps>(t, channels, 0x8000) >> 16) : 255;
}

}  // namespace pattern_span_detail

void PatternBilinearSpan::Generate(NColor* colours, int32_t x, int32_t y, uint32_t len)
{
    using namespace pattern_span_detail;
    const uint32_t inks = N > 0 ? (uint32_t(N) < kMaxChannels ? uint32_t(N) : kMaxChannels) : 0;
    const uint32_t channels = n < kMaxChannels ? n : kMaxChannels;
    const bool invert = channels == 4 && !direct;
    m_interpolator.Begin(x + offset_x, y + offset_y, int32_t(len));
    // The taps as the accessor finds them (Span, NextX, NextY, NextX: the
    // row and column folded, each followed by the next one round the
    // cell), kept while the pixel's cell row or column stays the same.
    PatternWrapAccessor& a = m_accessor;
    const RenderingBuffer& rb = *a.cell->m_rbuf;
    const uint64_t step = a.step;
    const uint8_t* row0 = nullptr;
    const uint8_t* row1 = nullptr;
    uint64_t col0 = 0, col1 = 0;
    int32_t cached_yl = 0, cached_xl = 0;
    bool have_row = false, have_col = false;
    for (uint32_t i = 0; i < len; ++i) {
        int32_t ix, iy;
        m_interpolator.Coordinates(ix, iy);
        // Wrapping: a position near the 32-bit edge minus half a pixel.
        const int32_t xh = int32_t(uint32_t(ix) - offset_x_int);
        const int32_t yh = int32_t(uint32_t(iy) - offset_y_int);
        const uint32_t fx = uint32_t(xh) & 255, fy = uint32_t(yh) & 255;
        const int32_t xl = xh >> 8, yl = yh >> 8;
        if (!have_row || yl != cached_yl) {
            row0 = rb.row0 + int64_t(a.wrap_y.Fold(yl)) * rb.stride;
            row1 = rb.row0 + int64_t(a.wrap_y.Next()) * rb.stride;
            cached_yl = yl;
            have_row = true;
        }
        if (!have_col || xl != cached_xl) {
            col0 = uint64_t(a.wrap_x.Fold(xl)) * step;
            col1 = uint64_t(a.wrap_x.Next()) * step;
            cached_xl = xl;
            have_col = true;
        }
        PatternTaps t;
        t.p[0] = row0 + col0;
        t.p[1] = row0 + col1;
        t.p[2] = row1 + col0;
        t.p[3] = row1 + col1;
        // Left, right, lower left, lower right.
        const uint32_t wx[2] = {256 - fx, fx}, wy[2] = {256 - fy, fy};
        for (int k = 0; k < 4; ++k) t.w[k] = wx[k & 1] * wy[k >> 1];
        uint8_t* c = colours[i].Data();
        if (inks > 0) {
            for (uint32_t j = 0; j < inks; ++j) {
                uint32_t acc = 0x8000;
                for (int k = 0; k < 4; ++k) {
                    if (!has_alpha || t.p[k][inks] != 0) acc += t.w[k] * (255u - t.p[k][j]);
                }
                c[j] = uint8_t(255 - (acc >> 16));
            }
            c[inks] = has_alpha ? uint8_t(Weighted(t, inks, 0) >> 16) : 255;
        } else if (fx != 0 && fy != 0) {
            FixedRecord<kAll>(t, channels, invert, has_alpha, c);
        } else if (fy != 0) {
            FixedRecord<kLeft>(t, channels, invert, has_alpha, c);
        } else if (fx != 0) {
            FixedRecord<kUpper>(t, channels, invert, has_alpha, c);
        } else {
            FixedRecord<kCorner>(t, channels, invert, has_alpha, c);
        }
        m_interpolator.Next();
    }
}

}}  // namespace kzr::PDF
