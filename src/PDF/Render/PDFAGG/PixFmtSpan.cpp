// Runs of pixels through the pixel format's full blend. A run shares its
// row and the painting state, so the state is read once per run instead of
// once per pixel, and the pixel position comes from the loop instead of the
// position cache. The pixels are those of BlendPixel on each pixel in turn;
// the states this does not cover (spot and overprint painting, extra
// colorant planes, the overlap analysis) still go through BlendPixel.
#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Common/PlatformInfo.h"
#include "PDF/Render/PDFAGG/PixFmt.h"
#include "PDF/Render/PDFAGG/PlainBlendLanes.h"
#include "PDF/Render/PDFAGG/RasterMath.h"
#include "PDF/Render/PDFAGG/SeparationPlane.h"

namespace kzr { namespace PDF {

// Named: the module is built in batches of files.
namespace pixfmt_span_detail {

using Rast::Mul8;
using Rast::Sat;
using Rast::Union8;

// The ps bytes of a pixel or colour: copies of a constant size for the
// usual sizes, which the compiler writes out instead of calling memcpy.
inline void CopyPixel(UInt8* d, const UInt8* src, UInt32 ps)
{
    switch (ps) {
        case 4: std::memcpy(d, src, 4); return;
        case 5:
            std::memcpy(d, src, 4);
            d[4] = src[4];
            return;
        case 2: std::memcpy(d, src, 2); return;
        default: std::memcpy(d, src, ps);
    }
}

inline UInt8 Unpremultiply(UInt32 c, UInt32 a) { return static_cast<UInt8>(std::min<UInt32>(255, c * 255 / a)); }

// The painting state of one run of row y, copied out of the pixel format:
// the stores into the pixels cannot change it.
struct RunState
{
    UInt32 n = 0;
    UInt32 ps = 0;
    UInt32 ca = 255;
    bool pre_apply = false;
    bool alpha_in_colour = true;
    bool clamp = false;
    BlendFunction blend = nullptr;
    bool src_over3 = false;
    UInt8* shape = nullptr;
    UInt8* group_alpha = nullptr;
    UInt64 row_index = 0;  // index of the row's first pixel in the planes

    // The soft mask along the row: row null gives outside everywhere.
    bool masked = false;
    const UInt8* mask_row = nullptr;
    Int64 mask_dx = 0;
    Int64 mask_width = 0;
    UInt8 mask_outside = 0;

    // Knockout compositing.
    UInt8* knockout = nullptr;  // the knockout byte of the run's first pixel
    bool table = false;
    bool shape_from_alpha = false;
    const UInt8* table_row = nullptr;
    Int64 table_dx = 0;
    Int64 table_width = 0;

    UInt32 Mask(Int32 x) const
    {
        if (!masked) return 255;
        if (!mask_row) return mask_outside;
        const Int64 mx = Int64(x) + mask_dx;
        return mx < 0 || mx >= mask_width ? mask_outside : mask_row[mx];
    }
};

inline void Blend(const RunState& s, UInt8* d, const UInt8* c)
{
    if (s.src_over3) {
        const UInt32 inv = 255u - c[3];
        for (UInt32 k = 0; k < 3; ++k) d[k] = static_cast<UInt8>(Sat(c[k] + Mul8(d[k], inv)));
    } else {
        s.blend(d, c, s.n);
    }
}

// BlendPixel past the pre-applied coverage, without a knockout buffer.
inline void PaintOne(const RunState& s, UInt8* p, const UInt8* c, UInt32 cover, UInt32 mv, UInt64 idx,
                     UInt8& shape_value)
{
    const UInt32 n = s.n;
    if (s.shape) {
        UInt8& b = s.shape[idx];
        if (b != 255) {
            UInt32 e = cover;
            if (s.pre_apply) e = Mul8(Mul8(e, mv), s.ca);
            shape_value = static_cast<UInt8>(e);
            b = static_cast<UInt8>(e == 255 ? 255 : Sat(Union8(b, e)));
        }
    }
    if (mv != 255) cover = Mul8(cover, mv);
    if (!s.alpha_in_colour && s.ca != 255) cover = Mul8(cover, s.ca);
    if (cover == 0) return;
    UInt32 sa = c[n];
    UInt8 scaled[NColor::kMaxChannels + 1];
    if (cover != 255) {
        const UInt32 na = Mul8(c[n], cover);
        if (na == 0) return;
        scaled[n] = static_cast<UInt8>(na);
        if (s.clamp)
            for (UInt32 i = 0; i < n; ++i) scaled[i] = static_cast<UInt8>(std::min<UInt32>(c[i], na));
        else
            for (UInt32 i = 0; i < n; ++i) scaled[i] = static_cast<UInt8>(Mul8(c[i], cover));
        c = scaled;
        sa = na;
    }
    if (s.group_alpha) {
        UInt8& g = s.group_alpha[idx];
        g = static_cast<UInt8>(g == 0 ? sa : Sat(Union8(sa, g)));
    }
    const UInt32 da = p[n];
    if (da == 0) {
        CopyPixel(p, c, s.ps);
    } else if (s.blend) {
        Blend(s, p, c);
        p[n] = static_cast<UInt8>(Union8(da, sa));
    }
}

// The colour a knockout pixel lays over its backdrop, in w; false when it
// lays none. tN: the channel count of 4-byte pixels, or 0 for that of s.
template <UInt32 tN>
inline bool KnockoutColour(const RunState& s, const UInt8* c, UInt32 e, UInt32 mv, UInt8* w)
{
    // w holds eight bytes: the bound only tells the compiler so.
    const UInt32 n = tN ? tN : std::min<UInt32>(s.n, 7);
    const UInt32 ca = s.ca;
    UInt32 f = mv;
    if (!s.alpha_in_colour && ca != 255) f = Mul8(ca, mv);
    CopyPixel(w, c, tN ? tN + 1 : s.ps);
    if (s.table) {
        if (e != 255)
            for (UInt32 j = 0; j <= n; ++j) w[j] = Unpremultiply(w[j], e);
    } else if (s.pre_apply) {
        if (s.alpha_in_colour && ca != 0)
            for (UInt32 j = 0; j <= n; ++j) w[j] = Unpremultiply(w[j], ca);
    } else if (!s.alpha_in_colour && ca != 255) {
        for (UInt32 j = 0; j <= n; ++j) w[j] = static_cast<UInt8>(Mul8(w[j], ca));
    }
    if (f != 255) {
        for (UInt32 j = 0; j <= n; ++j) w[j] = static_cast<UInt8>(Mul8(w[j], f));
        // A fully transparent object still knocks out.
        if (w[n] == 0 && ca != 0) return false;
    }
    return true;
}

// PixFmt::Knockout for a colour of the pixel's layout, with a group alpha
// plane and pixels of at most five bytes. Inlined: a call per pixel cost
// more than its work.
template <UInt32 tN>
__attribute__((always_inline)) inline void KnockoutOne(const RunState& s, UInt8* p, UInt8* k, const UInt8* c,
                                                       UInt32 cover, UInt32 mv, Int32 x, UInt64 idx,
                                                       UInt8& shape_value)
{
    const UInt32 n = tN ? tN : s.n;
    const UInt32 ps = tN ? tN + 1 : s.ps;
    const UInt32 ca = s.ca;
    UInt32 e;
    if (!s.table) {
        e = cover;
    } else if (s.shape_from_alpha) {
        e = c[n];
    } else {
        const Int64 tx = std::clamp<Int64>(Int64(x) + s.table_dx, 0, s.table_width - 1);
        e = s.table_row[tx];
    }
    if (e == 0) return;
    if (s.pre_apply) {
        e = Mul8(Mul8(e, mv), ca);
        if (e == 0) return;
    }
    shape_value = static_cast<UInt8>(e);

    UInt8 w[8];
    if (!KnockoutColour<tN>(s, c, e, mv, w)) return;

    const UInt32 ba = p[n];
    UInt8 r[8];
    if (ba == 0) {
        CopyPixel(r, w, ps);
    } else {
        if (!s.blend) return;
        CopyPixel(r, p, ps);
        if (w[n] != 0) Blend(s, r, w);
        r[n] = w[n];
    }

    UInt8& g = s.group_alpha[idx];
    if (e == 255) {
        // mul(v, 0) = 0 and mul(255, v) = v: the result replaces the old.
        g = r[n];
        const UInt32 u = Union8(g, ba);
        k[n] = static_cast<UInt8>(u);
        for (UInt32 j = 0; j < n; ++j) k[j] = static_cast<UInt8>(std::min<UInt32>(u, r[j]));
    } else {
        g = static_cast<UInt8>(Mul8(g, 255 - e) + Mul8(e, r[n]));
        const UInt32 u = Union8(g, ba);
        k[n] = static_cast<UInt8>(u);
        for (UInt32 j = 0; j < n; ++j)
            k[j] = static_cast<UInt8>(std::min(u, Mul8(k[j], 255 - e) + Mul8(e, r[j])));
    }

    if (s.shape) {
        UInt8& b = s.shape[idx];
        if (b != 255) b = static_cast<UInt8>(e == 255 ? 255 : Sat(Union8(b, e)));
    }
}

// Pixels x .. x + count - 1 of row y, pixel i painted with colour_at(i) at
// covers[i] (cover when covers is null). tN as for KnockoutColour.
template <bool tKnockout, UInt32 tN, class ColourAt>
void PaintRun(const RunState& s, UInt8* p, Int32 x, Int32 count, ColourAt colour_at, const UInt8* covers,
              UInt8 cover, UInt8& mask_value, UInt8& shape_value)
{
    const UInt32 n = tN ? tN : s.n;
    const UInt32 ps = tN ? tN + 1 : s.ps;
    UInt8* k = s.knockout;
    for (Int32 i = 0; i < count; ++i, p += ps, k += tKnockout ? ps : 0) {
        const UInt32 cover_in = covers ? covers[i] : cover;
        if (cover_in == 0) continue;
        const UInt8* c = colour_at(i);
        if (!s.shape && c[n] == 0) continue;
        const Int32 px = x + i;
        const UInt32 mv = s.Mask(px);
        mask_value = static_cast<UInt8>(mv);
        UInt32 cv = cover_in;
        if (s.pre_apply) {
            if (mv != 255) cv = Mul8(cv, mv);
            if (s.ca != 255) cv = Mul8(cv, s.ca);
        }
        const UInt64 idx = s.row_index + UInt64(px);
        if (tKnockout)
            KnockoutOne<tN>(s, p, k, c, cv, mv, px, idx, shape_value);
        else
            PaintOne(s, p, c, cv, mv, idx, shape_value);
    }
}

#if defined(__SSE2__)
// Pixels i .. of the run, four at a time while four are left; returns the
// first pixel not done. covers null: cover for all.
inline Int32 PlainRunVector(UInt8* p, const UInt8* c, const UInt8* covers, UInt32 cover, Int32 count)
{
    UInt32 word;
    std::memcpy(&word, c, 4);
    const __m128i colour = _mm_unpacklo_epi8(_mm_set1_epi32(int(word)), _mm_setzero_si128());
    // The scaled colour of a constant cover, once.
    __m128i s_fixed = _mm_setzero_si128();
    if (!covers) s_fixed = Rast::Mul8x8(colour, _mm_set1_epi16(short(cover)));
    Int32 i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i s_lo = s_fixed, s_hi = s_fixed;
        if (covers) Rast::ScaleByFourCovers(colour, covers + i, s_lo, s_hi);
        Rast::PlainOverFour(p + size_t(i) * 4, s_lo, s_hi);
    }
    return i;
}
#endif

}  // namespace pixfmt_span_detail

void PixFmt::BlendPlainRun(Int32 x, Int32 y, Int32 count, const UInt8* c, const UInt8* covers, UInt8 cover)
{
    if (count <= 0) return;
    const UInt32 n = m_num_channels;
    const UInt32 alpha = c[n];
    if (alpha == 0) return;
    const UInt32 ps = m_pix_width;
    UInt8* p = m_rbuf->RowPtr(y) + Int64(x) * ps;
    m_rbuf->MarkInk(x, y, count);
    if (!covers && cover == 0) return;
    if (n != 3 || m_blend != BlendPixSrcOver3) {
        const size_t bytes = n == 3 ? 4 : ps;
        for (Int32 i = 0; i < count; ++i, p += ps) {
            const UInt8 cv = covers ? covers[i] : cover;
            if (cv == 255 && alpha == 255)
                std::memcpy(p, c, bytes);
            else if (cv != 0)
                BlendPixelPlain(p, c, cv);
        }
        return;
    }
    // BlendPixelPlain leaves the mask value at 255 once it meets a pixel it
    // blends: one with cover, unless the copy takes it.
    bool plain;
    if (!covers) {
        plain = cover != 255 || alpha != 255;
    } else {
        plain = false;
        for (Int32 i = 0; i < count && !plain; ++i) plain = covers[i] != 0 && (covers[i] != 255 || alpha != 255);
    }
    // An opaque colour at full cover comes out of the plain blend as itself:
    // mul(v, 255) = v, mul(d, 0) = 0, union(da, 255) = 255. So the copy and
    // the blend need not be told apart.
    Int32 i = 0;
#if defined(__SSE2__)
    if (count >= 4 && Common::GetSimdLevel() >= 1) i = pixfmt_span_detail::PlainRunVector(p, c, covers, cover, count);
#endif
    for (p += size_t(i) * 4; i < count; ++i, p += 4) {
        const UInt32 cv = covers ? covers[i] : cover;
        if (cv != 0) Rast::PlainOver4(p, c, cv);
    }
    if (plain) m_mask_value = 255;
}

bool PixFmt::RunsTakeSpanBlend() const
{
    return m_rbuf && !m_owner && !m_overprint && m_paint_mode != e_paint_spot && !HasExtraPlanes();
}

template <class ColourAt>
void PixFmt::BlendRun(Int32 x, Int32 y, Int32 count, ColourAt colour_at, const UInt8* covers, UInt8 cover)
{
    UInt8* p = m_rbuf->RowPtr(y) + Int64(x) * m_pix_width;
    m_rbuf->MarkInk(x, y, count);
    pixfmt_span_detail::RunState s;
    s.n = m_num_channels;
    s.ps = m_pix_width;
    s.ca = m_const_alpha;
    s.pre_apply = m_pre_apply;
    s.alpha_in_colour = m_alpha_in_colour;
    s.clamp = m_clamp;
    s.blend = m_blend;
    s.src_over3 = m_blend == BlendPixSrcOver3 && s.n == 3;
    s.shape = m_shape;
    s.group_alpha = m_group_alpha;
    s.row_index = UInt64(y) * UInt64(m_rbuf->width);
    if (m_mask) {
        s.masked = true;
        s.mask_outside = m_mask_outside;
        const Int64 my = Int64(y) + m_mask_y;
        if (m_mask_width > 0 && m_mask_height > 0 && my >= 0 && my < m_mask_height) {
            s.mask_row = m_mask + UInt64(my) * m_mask_stride;
            s.mask_dx = m_mask_x;
            s.mask_width = m_mask_width;
        }
    }
    if (!m_knockout) {
        pixfmt_span_detail::PaintRun<false, 0>(s, p, x, count, colour_at, covers, cover, m_mask_value, m_shape_value);
        return;
    }
    // Knockout results are kept for pixels of at most five bytes, and need
    // the group alpha; other pixels take nothing from a knockout run.
    if (s.ps > 5 || !m_group_alpha) {
        for (Int32 i = 0; i < count; ++i) {
            const UInt32 cover_in = covers ? covers[i] : cover;
            if (cover_in == 0) continue;
            if (!m_shape && colour_at(i)[s.n] == 0) continue;
            m_mask_value = static_cast<UInt8>(s.Mask(x + i));
        }
        return;
    }
    s.knockout = m_knockout + (p - m_rbuf->start);
    s.table = m_shape_table && m_shape_width > 0 && m_shape_height > 0;
    s.shape_from_alpha = m_shape_from_alpha;
    if (s.table && !s.shape_from_alpha) {
        const Int64 ty = std::clamp<Int64>(Int64(y) + m_shape_y, 0, m_shape_height - 1);
        s.table_row = m_shape_table + UInt64(ty) * UInt64(m_shape_width);
        s.table_dx = m_shape_x;
        s.table_width = m_shape_width;
    }
    // RGB pixels with the channel count known to the compiler.
    if (s.n == 3 && s.ps == 4)
        pixfmt_span_detail::PaintRun<true, 3>(s, p, x, count, colour_at, covers, cover, m_mask_value, m_shape_value);
    else
        pixfmt_span_detail::PaintRun<true, 0>(s, p, x, count, colour_at, covers, cover, m_mask_value, m_shape_value);
}

void PixFmt::BlendSpan(Int32 x, Int32 y, Int32 count, const NColor* colours, UInt32 step, const UInt8* covers,
                       UInt8 cover)
{
    if (count <= 0) return;
    if (!RunsTakeSpanBlend()) {
        const UInt32 ps = m_pix_width;
        UInt8* p = m_rbuf->RowPtr(y) + Int64(x) * ps;
        m_rbuf->MarkInk(x, y, count);
        for (Int32 i = 0; i < count; ++i, p += ps)
            BlendPixel(p, colours + UInt64(i) * step, covers ? covers[i] : cover);
        return;
    }
    BlendRun(x, y, count, [colours, step](Int32 i) { return colours[UInt64(i) * step].v; }, covers, cover);
}

void PixFmt::BlendPlainSpan(Int32 x, Int32 y, Int32 count, const NColor* colours, const UInt8* covers, UInt8 cover)
{
    if (count <= 0) return;
    const UInt32 n = m_num_channels;
    const UInt32 ps = m_pix_width;
    UInt8* p = m_rbuf->RowPtr(y) + Int64(x) * ps;
    m_rbuf->MarkInk(x, y, count);
    if (n != 3 || m_blend != BlendPixSrcOver3) {
        for (Int32 i = 0; i < count; ++i, p += ps) {
            const UInt8 cv = covers ? covers[i] : cover;
            const UInt8* c = colours[i].v;
            if (cv == 255 && c[n] == 255)
                pixfmt_span_detail::CopyPixel(p, c, ps);
            else if (cv != 0 && c[n] != 0)
                BlendPixelPlain(p, c, cv);
        }
        return;
    }
    // 4-byte pixels under Normal: BlendPixelPlain written out.
    bool plain = false;
    for (Int32 i = 0; i < count; ++i, p += 4) {
        const UInt32 cv = covers ? covers[i] : cover;
        const UInt8* c = colours[i].v;
        const UInt32 alpha = c[3];
        if (cv == 255 && alpha == 255) {
            std::memcpy(p, c, 4);
            continue;
        }
        if (cv == 0 || alpha == 0) continue;
        plain = true;
        Rast::PlainOver4(p, c, cv);
    }
    // BlendPixelPlain leaves this behind.
    if (plain) m_mask_value = 255;
}

void PixFmt::BlendRecordSpan(Int32 x, Int32 y, Int32 count, const UInt8* records, UInt32 record_bytes, UInt8 cover)
{
    if (count <= 0) return;
    // A whole colour record is read; the bytes past the record's stay zero.
    NColor colour{};
    if (!RunsTakeSpanBlend()) {
        const UInt32 ps = m_pix_width;
        UInt8* p = m_rbuf->RowPtr(y) + Int64(x) * ps;
        m_rbuf->MarkInk(x, y, count);
        for (Int32 i = 0; i < count; ++i, p += ps, records += record_bytes) {
            std::memcpy(colour.v, records, record_bytes);
            BlendPixel(p, &colour, cover);
        }
        return;
    }
    BlendRun(
        x, y, count,
        [&colour, records, record_bytes](Int32 i) {
            pixfmt_span_detail::CopyPixel(colour.v, records + UInt64(i) * record_bytes, record_bytes);
            return static_cast<const UInt8*>(colour.v);
        },
        nullptr, cover);
}

}}  // namespace kzr::PDF
