#include "PDF/Render/PDFAGG/GroupRenderSupport.h"

#include <algorithm>
#include <cstring>

#include "PDF/Render/PDFAGG/PageRenderContext.h"
#include "PDF/Render/PDFAGG/RasterMath.h"
#include "PDF/Render/PDFAGG/RenderingBuffer.h"

namespace kzr { namespace PDF {

namespace {

// Whether any of the eight 4-byte pixels from px has an alpha (last byte)
// that is not 0.
inline bool AnyAlphaOf8(const UInt8* px)
{
    UInt64 q[4];
    std::memcpy(q, px, 32);
    return ((q[0] | q[1] | q[2] | q[3]) & 0xFF000000FF000000ull) != 0;
}

// Whether all of the eight 4-byte pixels from px have an alpha that is not
// 0: each alpha, moved to the low byte of its 32-bit lane, carries into
// bit 8 of the lane when 255 is added unless it is 0.
inline bool AllAlphaOf8(const UInt8* px)
{
    constexpr UInt64 kLow = 0x000000FF000000FFull, kCarry = 0x0000010000000100ull;
    UInt64 q[4];
    std::memcpy(q, px, 32);
    UInt64 all = kCarry;
    for (UInt64 v : q) all &= ((v >> 24) & kLow) + kLow;
    return all == kCarry;
}

// From pixel j on, the first of 4-byte pixels whose alpha (last byte) is
// not 0, looked for eight, four and two pixels at a time; at most count.
UInt32 ClearPixelRunEnd4(const UInt8* src, UInt32 j, UInt32 count)
{
    constexpr UInt64 kAlphas = 0xFF000000FF000000ull;
    while (j + 8 <= count && !AnyAlphaOf8(src + UInt64(j) * 4)) j += 8;
    while (j + 4 <= count) {
        UInt64 two[2];
        std::memcpy(two, src + UInt64(j) * 4, 16);
        if ((two[0] | two[1]) & kAlphas) break;
        j += 4;
    }
    while (j + 2 <= count) {
        UInt64 two;
        std::memcpy(&two, src + UInt64(j) * 4, 8);
        if (two & kAlphas) break;
        j += 2;
    }
    return j;
}

// The first coverage byte from j on that is not 0, looked for 32 and then
// 8 at a time; at most count.
UInt32 ZeroCoverageRunEnd(const UInt8* cov, UInt32 j, UInt32 count)
{
    while (j + 32 <= count) {
        UInt64 q[4];
        std::memcpy(q, cov + j, 32);
        if (q[0] | q[1] | q[2] | q[3]) break;
        j += 32;
    }
    while (j + 8 <= count) {
        UInt64 eight;
        std::memcpy(&eight, cov + j, 8);
        if (eight) break;
        j += 8;
    }
    return j;
}

// Zeroes [q, q + bytes). Outside the backdrop a group's uncovered bytes are
// mostly 0 already, and reading them is cheaper than writing: they are
// read until a block that is not 0, which is taken as the start of the
// backdrop, the rest of the run then cleared at once.
void ZeroWhereSet(UInt8* q, UInt64 bytes)
{
    UInt64 i = 0;
    for (; i + 32 <= bytes; i += 32) {
        UInt64 a, b, c, d;
        std::memcpy(&a, q + i, 8);
        std::memcpy(&b, q + i + 8, 8);
        std::memcpy(&c, q + i + 16, 8);
        std::memcpy(&d, q + i + 24, 8);
        if (a | b | c | d) break;
    }
    if (i < bytes) std::memset(q + i, 0, size_t(bytes - i));
}

// The source's pixels of one row into one destination: copied where the
// source alpha is set, zero elsewhere; only what the destination's rows
// hold.
void GroupBackdropRow(const UInt8* src, UInt32 pixels, UInt32 n, const BitmapDescription& dst, UInt32 row,
                      bool zeroed)
{
    if (!dst.mp_data || row >= dst.m_height) return;
    const UInt64 room = UInt64(dst.m_width) * dst.m_components / n;
    const UInt32 count = UInt32(std::min<UInt64>(pixels, room));
    UInt8* out = dst.mp_data + Int64(row) * dst.m_stride;
    // Runs of painted and of unpainted pixels, one copy or clear each.
    UInt32 j = 0;
    while (j < count) {
        const bool painted = src[UInt64(j) * n + n - 1] != 0;
        UInt32 end = j + 1;
        if (!painted && n == 4) end = ClearPixelRunEnd4(src, end, count);
        if (painted && n == 4)
            while (end + 8 <= count && AllAlphaOf8(src + UInt64(end) * 4)) end += 8;
        while (end < count && (src[UInt64(end) * n + n - 1] != 0) == painted) ++end;
        const UInt64 at = UInt64(j) * n, bytes = UInt64(end - j) * n;
        if (painted)
            std::memcpy(out + at, src + at, bytes);
        else if (!zeroed)
            std::memset(out + at, 0, bytes);
        j = end;
    }
}

// The colour bytes that lose the backdrop, by pixel size.
UInt32 GroupColourBytes(UInt32 n)
{
    switch (n) {
        case 2: return 1;
        case 4: return 3;
        case 5: return 4;
        default: return 0;
    }
}

}  // namespace

void GroupEntry::InitFromBackdrop()
{
    if (!m_pending) return;
    const UInt32 n = m_source.m_components;
    if (m_source.mp_data && n != 0) {
        const bool second = HasSecond();
        for (UInt32 i = 0; i < m_source.m_height; ++i) {
            const UInt8* src = m_source.mp_data + Int64(i) * m_source.m_stride;
            GroupBackdropRow(src, m_source.m_width, n, m_group, i, m_zeroed);
            if (second) GroupBackdropRow(src, m_source.m_width, n, m_second, i, m_zeroed);
        }
    }
    m_pending = false;
}

bool LayerPaintedBox(const UInt8* bits, Int32 w, Int32 h, Int64 stride, Int32 ps, Int32& x0, Int32& y0, Int32& x1,
                     Int32& y1)
{
    Int32 left = w, right = -1, top = -1, bottom = -1;
    for (Int32 y = 0; y < h; ++y) {
        const UInt8* row = bits + Int64(y) * stride + (ps - 1);
        const UInt8* px = row - (ps - 1);
        Int32 first = 0;
        // 4-byte pixels: eight alphas at a time over the row's clear start.
        if (ps == 4)
            while (first + 8 <= w && !AnyAlphaOf8(px + Int64(first) * 4)) first += 8;
        while (first < w && row[Int64(first) * ps] == 0) ++first;
        if (first == w) continue;
        Int32 last = w - 1;
        // And over its clear end, down to the painted pixel at first.
        if (ps == 4)
            while (last - 8 >= first && !AnyAlphaOf8(px + Int64(last - 7) * 4)) last -= 8;
        while (row[Int64(last) * ps] == 0) --last;
        left = std::min(left, first);
        right = std::max(right, last);
        if (top < 0) top = y;
        bottom = y;
    }
    if (top < 0) return false;
    x0 = left;
    y0 = top;
    x1 = right + 1;
    y1 = bottom + 1;
    return true;
}

bool RemoveBackdropFromGroup(const RenderingBuffer& target, UInt32 target_pixel_bytes, const BitmapDescription& group,
                             Int32 x, Int32 y, const UInt8* coverage, Int64 coverage_stride, PixelBox* covered,
                             const RowInk* written)
{
    if (covered) *covered = PixelBox();
    const UInt32 n = group.m_components;
    if (n == 0 || !group.mp_data || !coverage) return false;
    // A record of another size says nothing about these pixels.
    if (written && (UInt32(written->Width()) != group.m_width || UInt32(written->Height()) != group.m_height))
        written = nullptr;
    UInt32 left = group.m_width, right = 0, top = group.m_height, bottom = 0;
    const UInt32 a = n - 1;
    const UInt32 colours = GroupColourBytes(n);
    const bool clear_all = n == 2 || n == 4 || n == 5;
    const bool target_fits = target.row0 && target_pixel_bytes >= n;
    bool touched = false;
    for (UInt32 i = 0; i < group.m_height; ++i) {
        UInt8* row = group.mp_data + Int64(i) * group.m_stride;
        const UInt8* cov = coverage + Int64(i) * coverage_stride;
        const Int64 ty = Int64(y) + i;
        const bool row_inside = target_fits && ty >= 0 && ty < target.height;
        const UInt8* trow = row_inside ? target.row0 + ty * target.stride : nullptr;
        UInt32 first = group.m_width, last = 0;
        // Outside the written span the pixels and the coverage are 0.
        UInt32 from = 0, to = group.m_width;
        if (written) {
            Int32 x0, x1;
            written->RowSpan(Int32(i), x0, x1);
            if (x0 >= x1) continue;
            from = UInt32(std::max(x0, 0));
            to = std::min(UInt32(x1), group.m_width);
        }
        for (UInt32 j = from; j < to;) {
            const UInt32 c = cov[j];
            if (c == 0) {
                // A run of uncovered pixels is cleared at once.
                UInt32 end = ZeroCoverageRunEnd(cov, j + 1, to);
                while (end < to && cov[end] == 0) ++end;
                UInt8* q = row + UInt64(j) * n;
                if (clear_all) {
                    ZeroWhereSet(q, UInt64(end - j) * n);
                } else {
                    for (UInt32 k = j; k < end; ++k, q += n) q[a] = 0;
                }
                j = end;
                continue;
            }
            UInt8* q = row + UInt64(j) * n;
            touched = true;
            first = std::min(first, j);
            last = j;
            const Int64 tx = Int64(x) + j;
            ++j;
            if (!trow || tx < 0 || tx >= target.width) continue;
            const UInt8* r = trow + tx * target_pixel_bytes;
            if (r[a] == 0) continue;
            q[a] = UInt8(c);
            // At full coverage the backdrop's share is div255(r * 0) = 0 and
            // every colour byte stays as it is (within 0 .. 255).
            if (c == 255) continue;
            for (UInt32 k = 0; k < colours; ++k) {
                const Int32 v = Int32(q[k]) - Int32(Rast::Div255(r[k] * (255u - c)));
                q[k] = UInt8(std::min<Int32>(std::max<Int32>(v, 0), Int32(c)));
            }
        }
        if (first < group.m_width) {
            left = std::min(left, first);
            right = std::max(right, last + 1);
            top = std::min(top, i);
            bottom = i + 1;
        }
    }
    if (covered) {
        covered->m_known = true;
        if (top < bottom) {
            covered->m_x0 = Int32(left);
            covered->m_y0 = Int32(top);
            covered->m_x1 = Int32(right);
            covered->m_y1 = Int32(bottom);
        }
    }
    return touched;
}

bool RemoveBackdropFromGroup(PageRenderContext& ctx, const BitmapDescription& group, Int32 x, Int32 y,
                             const UInt8* coverage, Int64 coverage_stride, PixelBox* covered, const RowInk* written)
{
    // Without a target every covered pixel keeps the group's own.
    const RenderingBuffer none;
    return RemoveBackdropFromGroup(ctx.m_pixf.m_rbuf ? *ctx.m_pixf.m_rbuf : none, ctx.m_pixf.m_pix_width, group, x, y,
                                   coverage, coverage_stride, covered, written);
}

}}  // namespace kzr::PDF
