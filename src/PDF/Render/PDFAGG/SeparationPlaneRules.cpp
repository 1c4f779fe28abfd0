/*
 * Combines the separation planes of a transparency group with those of its parent, pixel by pixel.
 * Plane bytes are inverted to 255 - p, the tint's complement times alpha, mixed like ordinary
 * premultiplied colour and inverted back. The colour bitmaps supply only alpha and are not
 * written, so the parent's alpha must still be that of the backdrop when these functions run. The
 * soft mask comes through MaskRowSource one row at a time, and the blend entry points share a
 * single row loop.
 */
#include "PDF/Render/PDFAGG/SeparationPlaneRules.h"

#include <algorithm>
#include <cstring>

#include "PDF/Content/GState.h"
#include "PDF/Render/PDFAGG/BlendFunctions.h"
#include "PDF/Render/PDFAGG/RasterMath.h"
#include "PDF/Render/PDFAGG/SeparationPlane.h"

namespace kzr { namespace PDF {

namespace {

using Rast::Div255;

// The alpha bytes of row j of a colour view.
inline const UInt8* AlphaRow(const BitmapView& v, UInt32 j, UInt32 pixel_bytes)
{
    return v.Row(j, pixel_bytes) + (pixel_bytes - 1);
}

// The mask row j of the area moved right by sx, or none without a mask.
inline const UInt8* MaskRowAt(MaskRowSource& mask, UInt32 j, UInt32 sx)
{
    return mask.IsPresent() ? mask.GetRow(j) + sx : nullptr;
}

}  // namespace

// ---- Mask rows ------------------------------------------------------------

MaskRowSource::MaskRowSource(const BitmapView* mask, UInt32 w, UInt32 h, Int32 mx, Int32 my, UInt8 fill)
    : m_w(w), m_h(h), m_mx(mx), m_my(my), m_fill(fill)
{
    // A mask view of stride 0 counts as absent here, as one of no rows.
    if (mask && mask->data) {
        m_data = mask->data;
        m_width = mask->width;
        m_height = mask->height;
        m_stride = mask->stride;
    }
    // A product of 0 covers both a missing stride and a mask without rows; IsPresent then makes
    // the callers use the constant alpha alone.
    m_present = m_data != nullptr && m_stride * m_height != 0;
    if (!m_present || w == 0) return;
    // When the mask covers the whole area, m_row stays empty, and GetRow takes that as the sign to
    // return mask memory directly. Example: an area 100 wide and a mask 120 wide at m_mx = -10
    // reach column 110, so the columns are covered.
    const bool inside = m_mx <= 0 && m_my <= 0 && m_mx + m_width >= Int64(w) && m_my + m_height >= Int64(h);
    if (!inside) m_row.resize(w);
}

const UInt8* MaskRowSource::GetRow(UInt32 j)
{
    const Int64 mask_row = Int64(j) - m_my;
    // Area column 0 is mask column -m_mx, which is not negative here.
    if (m_row.empty()) return m_data + mask_row * m_stride - m_mx;
    // Asking for the same row again returns the pointer already built.
    if (Int64(j) == m_last_row) return m_last;
    m_last_row = j;
    if (mask_row < 0 || mask_row >= m_height) {
        // Consecutive rows outside the mask share one filled buffer, so it is written once.
        if (!m_row_is_fill) std::memset(m_row.data(), m_fill, m_w);
        m_row_is_fill = true;
        return m_last = m_row.data();
    }
    const UInt8* src = m_data + mask_row * m_stride;
    const Int64 w = m_w;
    if (m_mx > 0) {
        // The mask starts inside the area or beyond it: fill, mask bytes, fill. Example: w = 10,
        // m_mx = 3 and a mask 4 wide give 3 + 4 + 3. With m_mx = 20 the lead is cut to 10, n
        // becomes 0 and nothing is copied.
        const Int64 lead = std::min<Int64>(m_mx, w);
        const Int64 n = std::max<Int64>(std::min<Int64>(m_width, w - m_mx), 0);
        std::memset(m_row.data(), m_fill, size_t(lead));
        if (n > 0) std::memcpy(m_row.data() + lead, src, size_t(n));
        std::memset(m_row.data() + lead + n, m_fill, size_t(w - lead - n));
    } else if (m_mx + m_width >= w) {
        // Leaves m_row and m_row_is_fill alone: the buffer was not touched, so an earlier fill in
        // it still holds.
        return m_last = src - m_mx;  // the mask row itself holds the w bytes
    } else {
        // The mask starts at or left of the area and ends too early: with m_mx = -3, a mask 8 wide
        // and w = 10, 5 bytes are copied from mask column 3 and 5 are filled. A mask wholly to the
        // left gives n = 0.
        const Int64 n = std::max<Int64>(std::min<Int64>(m_width + m_mx, w), 0);
        if (n > 0) std::memcpy(m_row.data(), src - m_mx, size_t(n));
        std::memset(m_row.data() + n, m_fill, size_t(w - n));
    }
    m_row_is_fill = false;
    return m_last = m_row.data();
}

// ---- Init and erase -------------------------------------------------------

void InitPlane(const BitmapView& plane_window, const BitmapView& parent_window, const BitmapView& shape,
               UInt32 pixel_bytes)
{
    if (plane_window.IsEmpty()) return;
    for (UInt32 j = 0; j < plane_window.height; ++j) {
        UInt8* p = plane_window.Row(j, 1);
        const UInt8* pa = AlphaRow(parent_window, j, pixel_bytes);
        const UInt8* f = shape.Row(j, 1);
        for (UInt32 k = 0; k < plane_window.width; ++k, pa += pixel_bytes) {
            // A byte of 0 at a painted pixel is replaced by the encoding of tint 0 at that alpha:
            // 127 at alpha 128, and still 0 at alpha 255. Bytes that already carry a value are
            // kept.
            if (*pa != 0 && f[k] != 0 && p[k] == 0) p[k] = static_cast<UInt8>(255 - *pa);
        }
    }
}

void ErasePlane(const BitmapView& plane_window, const BitmapView& parent_window, const BitmapView& erase,
                const BitmapView&, MaskRowSource& mask, UInt8 k_alpha, UInt32 pixel_bytes)
{
    if (plane_window.IsEmpty()) return;
    const UInt32 K = k_alpha;
    for (UInt32 j = 0; j < plane_window.height; ++j) {
        UInt8* p = plane_window.Row(j, 1);
        const UInt8* pa = AlphaRow(parent_window, j, pixel_bytes);
        const UInt8* e = erase.Row(j, 1);
        const UInt8* m = MaskRowAt(mask, j, 0);
        for (UInt32 k = 0; k < plane_window.width; ++k, pa += pixel_bytes) {
            // The two products are rounded one after the other; another order may differ by one.
            const UInt32 c = m ? Div255(m[k] * Div255(K * e[k])) : Div255(e[k] * K);
            if (c == 0 || *pa == 0 || p[k] == 0) continue;
            // Fades the complement towards 255, no colorant. Example: p = 127 and c = 51 give 51 +
            // 102 = 153, so p drops to 102; c = 255 gives 0.
            p[k] = static_cast<UInt8>(255 - (c + Div255((255 - c) * (255u - p[k]))));
        }
    }
}

// ---- Conversion before a merge down -----------------------------------------

namespace {

// The conversion with F = K, or div255(m x K) under a soft mask.
inline UInt8 ConvertPlaneByte(UInt32 F, UInt32 p, UInt32 ga, UInt32 pa)
{
    if (p == 0) return 0;
    const UInt32 S = Div255(F * ga);
    // V is the complement scaled by F, and it is limited to the scaled alpha S because a
    // complement can't exceed the alpha it was multiplied by.
    const UInt32 V = ga > 255 - p ? Div255(F * (255 - p)) : S;
    if (pa == 0) return static_cast<UInt8>(255 - V);
    // The parent counts as having no colorant, so it adds its alpha where the group lets it
    // through. Example: a full tint p = 255 with F = 128, ga = 255 and pa = 255 gives S = 128, V =
    // 0 and 255 - 127 = 128, half the tint.
    return static_cast<UInt8>(255 - std::min(V + Div255(pa * (255 - S)), 255u));
}

}  // namespace

UInt8 PlaneMergePixel(UInt8 k, UInt8 p, UInt8 m, UInt8 ga, UInt8 pa)
{
    return ConvertPlaneByte(Div255(UInt32(m) * k), p, ga, pa);
}

void SeparationPlane::ApplyGroupAlpha(const BitmapView& group_bitmap, const BitmapView& parent_window,
                                      double fill_opacity, UInt32 pixel_bytes)
{
    const UInt32 K = Rast::OpacityByte(fill_opacity);
    if (K == 255 || !HasPixels()) return;
    // Pixels past the parent window lie outside the parent and are cut off
    // when the plane takes the parent's size.
    const UInt32 w = std::min({width, group_bitmap.width, parent_window.width});
    const UInt32 h = std::min({height, group_bitmap.height, parent_window.height});
    for (UInt32 j = 0; j < h; ++j) {
        // Rows step by the plane's full width, not by the cut width w.
        UInt8* p = data.data() + UInt64(j) * width;
        const UInt8* ga = AlphaRow(group_bitmap, j, pixel_bytes);
        const UInt8* pa = AlphaRow(parent_window, j, pixel_bytes);
        for (UInt32 k = 0; k < w; ++k, ga += pixel_bytes, pa += pixel_bytes) p[k] = ConvertPlaneByte(K, p[k], *ga, *pa);
    }
}

// ---- Matched blend ----------------------------------------------------------

namespace {

bool BlendsThroughFunction(UInt8 kind)
{
    // The range tests rely on the order of the enumerators: a kind inserted within either range
    // would take the function path too.
    return kind == e_blend_normal || (kind >= e_blend_multiply && kind <= e_blend_exclusion) ||
           (kind >= e_blend_luminosity && kind <= e_blend_color);
}

// The rows of BlendPlaneRows, the shape, group plane and mask read from
// group pixel (sx, sy) on.
void BlendRowsFrom(const BitmapView& dst_window, const BitmapView& src_window, const BitmapView& parent_window,
                   const BitmapView& shape, MaskRowSource& mask, UInt8 k_alpha, UInt8 kind, UInt32 pixel_bytes,
                   UInt32 sx, UInt32 sy)
{
    if (dst_window.IsEmpty()) return;
    const UInt32 K = k_alpha;
    const bool by_function = BlendsThroughFunction(kind);
    BlendFunction fn = by_function ? GetBlendRowFunction(kind, 1) : nullptr;
    // A kind without a row function of its own is painted as plain source over.
    if (by_function && !fn) fn = BlendPixSrcOver1;
    for (UInt32 j = 0; j < dst_window.height; ++j) {
        UInt8* d = dst_window.Row(j, 1);
        const UInt8* s = src_window.Row(j, 1);
        const UInt8* pa = AlphaRow(parent_window, j, pixel_bytes);
        // Only the shape and the mask are shifted by (sx, sy); the plane and parent windows have
        // to start at the clipped corner already.
        const UInt8* f = shape.Row(j + sy, 1) + sx;
        const UInt8* m = MaskRowAt(mask, j + sy, sx);
        for (UInt32 k = 0; k < dst_window.width; ++k, pa += pixel_bytes) {
            const UInt32 H = m ? Div255(m[k] * K) : K;
            const UInt32 a = *pa, fk = f[k], sk = s[k], dk = d[k];
            if (by_function) {
                const UInt32 G = Div255(H * fk);
                if (G == 0) continue;
                const UInt32 src_c = Div255((255 - sk) * H);
                // With nothing painted below there is nothing to blend with, so the source is
                // stored directly.
                if (a == 0) {
                    d[k] = static_cast<UInt8>(255 - src_c);
                    continue;
                }
                const UInt32 T = a == 255 ? 0 : Div255((255 - fk) * (255 - dk));
                // The blend function gets pairs of colour and alpha, with the inverted plane byte
                // as a colour already multiplied by alpha. Only the colour is read back, as the
                // parent's alpha is not changed here.
                UInt8 dst_px[2] = {static_cast<UInt8>(255 - dk), static_cast<UInt8>(a)};
                const UInt8 src_px[2] = {static_cast<UInt8>((src_c - T) & 0xFF),
                                         static_cast<UInt8>(a == 255 ? H : G)};
                fn(dst_px, src_px, 1);
                d[k] = static_cast<UInt8>(255 - dst_px[0]);
            } else if (K == 255 && !m) {
                if (a == 0) {
                    d[k] = static_cast<UInt8>(fk != 0 ? sk : 0);
                } else if (a == fk) {
                    d[k] = static_cast<UInt8>(sk);
                } else {
                    // Signed, since the difference can fall below 0; the maximum with fk lifts it
                    // back before the unsigned product.
                    Int32 X = Int32(sk) - Int32(Div255((255 - fk) * dk));
                    X = std::max(X, Int32(fk));
                    d[k] = static_cast<UInt8>(std::min(dk + Div255(fk * UInt32(X)), 255u));
                }
            } else {
                const UInt32 G = Div255(H * fk);
                if (G == 0 || (fk == sk && dk == 255)) continue;
                // The same limit as in ConvertPlaneByte, but the backdrop is now the parent
                // plane's own complement. Example: dk = 0 at a = 255, sk = 255, fk = 255 and H =
                // 128 give M = 0 and 255 - 127 = 128.
                const UInt32 M = Div255(H * std::min(fk, 255 - sk));
                d[k] = static_cast<UInt8>(a == 0 ? 255 - M : 255 - std::min(M + Div255((255 - dk) * (255 - G)), 255u));
            }
        }
    }
}

}  // namespace

void BlendPlaneRows(const BitmapView& parent_plane_window, const BitmapView& group_plane_window,
                    const BitmapView& parent_window, const BitmapView& shape, MaskRowSource& mask, UInt8 k,
                    UInt8 blend_kind, UInt32 pixel_bytes)
{
    BlendRowsFrom(parent_plane_window, group_plane_window, parent_window, shape, mask, k, blend_kind, pixel_bytes, 0,
                  0);
}

void BlendMatchedPlane(SeparationPlane& parent_plane, const SeparationPlane& group_plane, Int32 ox, Int32 oy,
                       const BitmapView& parent_window, const BitmapView&, const BitmapView& shape,
                       MaskRowSource& mask, UInt8 blend_kind, const GState& gs, UInt32 pixel_bytes)
{
    if (!parent_plane.HasPixels() || !group_plane.HasPixels()) return;
    const UInt8 K = Rast::OpacityByte(gs.GetFillAlpha());
    // The part of the group inside the parent plane: group pixels (sx, sy)
    // on, parent plane pixels (ox + sx, oy + sy) on. For a group origin
    // inside the parent both start at the windows' corners.
    const Int64 W = parent_plane.width, Hh = parent_plane.height;
    // A negative origin skips the group pixels left of or above the parent. Example: ox = -5, a
    // group 20 wide and a parent 10 wide give sx = 5 and w = 15 - 5 = 10, starting at parent
    // column 0.
    const Int64 sx = std::max<Int64>(-Int64(ox), 0), sy = std::max<Int64>(-Int64(oy), 0);
    const Int64 w = std::min<Int64>(group_plane.width, W - ox) - sx;
    const Int64 h = std::min<Int64>(group_plane.height, Hh - oy) - sy;
    // Without an overlap the function must stop here, before the addresses below are formed from
    // the offsets.
    if (w <= 0 || h <= 0) return;
    BitmapView dst;
    dst.data = parent_plane.data.data() + (Int64(oy) + sy) * W + (Int64(ox) + sx);
    dst.width = UInt32(w);
    dst.height = UInt32(h);
    dst.stride = Int32(W != 0 ? W : group_plane.width);
    BitmapView src;
    // The view type takes a writable pointer, but BlendRowsFrom only reads the source window.
    src.data = const_cast<UInt8*>(group_plane.data.data()) + sy * group_plane.width + sx;
    src.width = UInt32(w);
    src.height = UInt32(h);
    src.stride = Int32(group_plane.width);
    BlendRowsFrom(dst, src, parent_window, shape, mask, K, blend_kind, pixel_bytes, UInt32(sx), UInt32(sy));
}

}}  // namespace kzr::PDF
