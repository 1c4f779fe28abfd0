// The merge of the separation planes into the colour bitmap they belong
// to: in a BGR bitmap a colorant darkens the pixel by its RGB colour at the
// pixel's tint, in a CMYK bitmap it adds its inks. Each plane converts at
// most 256 tints per merge; they are cached in the plane.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "PDF/Render/PDFAGG/PixFmt.h"
#include "PDF/Render/PDFAGG/RasterMath.h"
#include "PDF/Render/PDFAGG/SeparationPlane.h"

namespace kzr { namespace PDF {

namespace {

inline UInt8 SepMul(UInt32 a, UInt32 b) { return UInt8(Rast::Mul8(a, b)); }

// The tint a plane byte d stands for at a pixel of alpha a (1..255): the
// byte holds 255 - mul(255 - tint, a). 0 when the plane adds nothing there.
inline UInt32 SepEffectiveTint(UInt32 d, UInt32 a)
{
    if (d == 0) return 0;
    if (a >= 255) return d;
    // Undoes the alpha: 255 - d is the complement of the tint times the alpha. Capping it at a
    // keeps the quotient within 255, so the subtraction below can't wrap. Example: d = 177 at a =
    // 128 gives 78 * 255 / 128 = 155, a tint of 100; d = 100 leaves 155, more than the alpha
    // allows, is capped to 128 and gives 0.
    const UInt32 x = std::min(255 - d, a) * 255 / a;
    return x >= 255 ? 0 : 255 - x;
}

bool SepIsProcessName(const std::string& name)
{
    // The match is exact and case-sensitive. With keep_spot, MergeSeparations uses it to tell the
    // planes it folds into 5-byte pixels from those it leaves in the list.
    static const char* const kNames[] = {"Cyan", "Magenta", "Yellow", "Black", "Red", "Green", "Blue"};
    for (const char* n : kNames)
        if (name == n) return true;
    return false;
}

// The plane covers the bitmap (one byte per pixel, the bitmap's width as
// its row length).
bool SepCovers(const SeparationPlane& plane, UInt64 pixels) { return plane.HasPixels() && plane.data.size() >= pixels; }

}  // namespace

bool SeparationPlane::InitForMerge(Int32 mode, bool exact)
{
    if (!HasPixels() || component < 0) return false;
    const Int32 count = colour_space.GetComponentNum();
    if (component >= count) return false;
    merge_mode = mode;
    exact_rgb = exact;
    // The last byte of a cache entry is its valid mark, so zeroing makes every tint be computed
    // anew. Otherwise colours of an earlier merge, with another exactness or colour space, could
    // be handed out again.
    std::memset(bgra_cache, 0, sizeof bgra_cache);
    std::memset(cmyka_cache, 0, sizeof cmyka_cache);
    component_count = count;
    colour_vector.assign(size_t(count), 0);
    colour_vector[size_t(component)] = 255;
    // Tint 0 is entered ahead as no ink and marked valid.
    cmyka_cache[0][4] = 255;
    colour_space.Convert2CMYK(colour_vector.data(), count, full_cmyk);
    if (mode == 3) {
        // One fill writes white for tint 0 and its valid mark in byte 3 together.
        std::memset(bgra_cache[0], 255, 4);
        if (exact)
            ColorSpace::CreateDeviceCMYK().Convert2RGB(full_cmyk, 4, full_rgb);
        else
            colour_space.Convert2RGB(colour_vector.data(), count, full_rgb);
    }
    return true;
}

void SeparationPlane::GetTintColor(UInt8* out, UInt8 t)
{
    if (merge_mode == 4) {
        UInt8* e = cmyka_cache[t];
        if (e[4] != 255) {
            // Inks grow in a straight line with the tint: a full ink of 200 at t = 128 gives 100.
            for (int i = 0; i < 4; ++i) e[i] = SepMul(full_cmyk[i], t);
            e[4] = 255;
        }
        std::memcpy(out, e, 5);
        return;
    }
    UInt8* e = bgra_cache[t];
    if (e[3] != 255) {
        if (exact_rgb) {
            UInt8 cmyk[4];
            // The vector is shared between calls, so only the component's slot is changed, and it
            // goes back to 255 right after the conversion to hold the full tint again.
            colour_vector[size_t(component)] = t;
            colour_space.Convert2CMYK(colour_vector.data(), component_count, cmyk);
            colour_vector[size_t(component)] = 255;
            ColorSpace::CreateDeviceCMYK().Convert2RGB(cmyk, 4, e);
        } else if (t == 255) {
            std::memcpy(e, full_rgb, 3);
        } else {
            // A straight line from white at tint 0 to the full colour at 255: a full channel of 55
            // at t = 128 gives 255 - mul(200, 128) = 155.
            for (int i = 0; i < 3; ++i) e[i] = UInt8(255 - SepMul(255u - full_rgb[i], t));
        }
        e[3] = 255;
    }
    std::memcpy(out, e, 4);
}

void PlaneList::RemoveFlagged(const std::vector<bool>& drop)
{
    // Compacts in place: kept never passes i, so a plane moves only to a slot already dealt with.
    // Before the first drop each pointer is moved onto itself, which leaves it intact. Planes
    // beyond the end of drop are kept, and the resize cuts off the emptied tail.
    size_t kept = 0;
    for (size_t i = 0; i < m_planes.size(); ++i) {
        if (i < drop.size() && drop[i]) continue;
        m_planes[kept++] = std::move(m_planes[i]);
    }
    m_planes.resize(kept);
}

// Has to run before GetSeparationTint, which skips planes whose merge_mode differs from
// m_merge_mode. That mode changes only when at least one plane could be readied.
bool PixFmt::InitSeparationsForMerge(Int32 mode)
{
    if (!m_planes) return false;
    bool any = false;
    for (UInt32 i = 0; i < m_planes->Count(); ++i) {
        SeparationPlane* plane = m_planes->At(i);
        if (plane && plane->InitForMerge(mode, m_overprint_enabled)) any = true;
    }
    if (any) m_merge_mode = mode;
    return any;
}

bool PixFmt::GetSeparationTint(UInt8* out, UInt64 idx, UInt8 alpha)
{
    const bool cmyk = m_merge_mode == 4;
    const int n = cmyk ? 4 : 3;
    // Starts from the neutral value of the mix, no ink for sums and white for products. The caller
    // gets this value when the result is false.
    std::memset(out, cmyk ? 0 : 255, size_t(n));
    out[n] = 255;
    if (!m_planes || alpha == 0) return false;
    bool any = false;
    UInt8 c[5];
    for (UInt32 i = 0; i < m_planes->Count(); ++i) {
        SeparationPlane* plane = m_planes->At(i);
        if (!plane || plane->removed || plane->component < 0 || plane->merge_mode != m_merge_mode ||
            idx >= plane->data.size())
            continue;
        const UInt32 d = SepEffectiveTint(plane->data[size_t(idx)], alpha);
        if (d == 0) continue;
        plane->GetTintColor(c, UInt8(d));
        // Inks add up and stop at 255, so 200 and 100 give 255; RGB channels multiply, so each
        // further colorant can only darken.
        for (int k = 0; k < n; ++k) out[k] = cmyk ? UInt8(std::min(255u, UInt32(out[k]) + c[k])) : SepMul(out[k], c[k]);
        any = true;
    }
    if (any && alpha < 255) {
        // Brings the mix into the form of the plane bytes, its complement scaled by alpha: at
        // alpha 128 a value of 255 stays 255 and 0 becomes 127.
        for (int k = 0; k < n; ++k) out[k] = UInt8(255 - SepMul(255u - out[k], alpha));
    }
    return any;
}

void PixFmt::MergeSeparations(UInt8* buffer, bool keep_spot)
{
    if (!m_planes || m_planes->IsEmpty()) return;
    if (!m_rbuf) {
        if (!keep_spot) m_planes->Clear();
        return;
    }
    UInt8* base = buffer ? buffer : m_rbuf->start;
    // The merge may change any pixel of the buffer.
    if (!buffer && m_rbuf->ink) m_rbuf->ink->MarkAll();
    const Int32 width = m_rbuf->width, height = m_rbuf->height;
    // Only the size of the stride counts, so rows are walked upwards in memory from base, and
    // plane row y pairs with the y-th of them.
    const Int64 stride = std::llabs(m_rbuf->stride);
    const UInt32 ai = m_num_channels;
    // Widened before the multiplication so that a large bitmap can't overflow; an empty or
    // negative size gives 0 and turns merging off.
    const UInt64 pixels = width > 0 && height > 0 ? UInt64(width) * UInt64(height) : 0;
    const bool can_merge = base && pixels > 0 && m_pix_width >= 4;

    if (m_pix_width == 5) {
        // Planes to drop are only flagged during the loop, because removing one at once would
        // shift the indices of those behind it.
        std::vector<bool> recorded(m_planes->Count(), false);
        for (UInt32 i = 0; i < m_planes->Count(); ++i) {
            SeparationPlane* plane = m_planes->At(i);
            if (!plane) continue;
            if (plane->removed) {
                if (keep_spot) recorded[i] = true;
                continue;
            }
            if (keep_spot) {
                // A spot plane is neither merged nor flagged, so it outlives the merge.
                if (!SepIsProcessName(plane->name)) continue;
                recorded[i] = true;
            }
            if (!can_merge || !SepCovers(*plane, pixels) || !plane->InitForMerge(4, false)) continue;
            UInt8 v[5];
            for (Int32 y = 0; y < height; ++y) {
                UInt8* px = base + Int64(y) * stride;
                const UInt8* tints = plane->data.data() + UInt64(y) * UInt64(width);
                for (Int32 x = 0; x < width; ++x, px += 5) {
                    const UInt32 t = px[ai];
                    if (tints[x] == 0 || t == 0) continue;
                    const UInt32 h = SepEffectiveTint(tints[x], t);
                    if (h == 0) continue;
                    plane->GetTintColor(v, UInt8(h));
                    Int32 w = 255;
                    if (t < 255) {
                        for (int k = 0; k < 4; ++k) v[k] = UInt8(255 - SepMul(255u - v[k], t));
                        w = Int32(t);
                    }
                    for (int k = 0; k < 4; ++k) {
                        // The pixel stores (255 - ink) times alpha, so more ink means a lower
                        // byte, and the result must stay within 0 to alpha. Example: t = 128 and
                        // an ink of 100 make v = 255 - mul(155, 128) = 177; an ink-free byte of
                        // 128 becomes 128 + 127 - 177 = 78, which is 155 at that alpha.
                        const Int32 q = Int32(px[k]) + Int32(255 - t) - Int32(v[k]);
                        px[k] = UInt8(std::clamp(q, 0, w));
                    }
                }
            }
        }
        const bool all = std::all_of(recorded.begin(), recorded.end(), [](bool r) { return r; });
        if (keep_spot && !all)
            m_planes->RemoveFlagged(recorded);
        else
            m_planes->Clear();
        return;
    }

    for (UInt32 i = 0; i < m_planes->Count(); ++i) {
        SeparationPlane* plane = m_planes->At(i);
        if (!plane || plane->removed || !can_merge || !SepCovers(*plane, pixels) || !plane->InitForMerge(3, false))
            continue;
        UInt8 rgb[4];
        for (Int32 y = 0; y < height; ++y) {
            UInt8* px = base + Int64(y) * stride;
            const UInt8* tints = plane->data.data() + UInt64(y) * UInt64(width);
            for (Int32 x = 0; x < width; ++x, px += m_pix_width) {
                const UInt32 o = px[ai];
                if (tints[x] == 0 || o == 0) continue;
                const UInt32 h = SepEffectiveTint(tints[x], o);
                if (h == 0) continue;
                plane->GetTintColor(rgb, UInt8(h));
                // The tint comes as red, green, blue and the pixel is blue first, hence the
                // crossed indices. The alpha needs no further step: scaling a colour already
                // multiplied by alpha keeps it within that alpha.
                px[0] = SepMul(px[0], rgb[2]);
                px[1] = SepMul(px[1], rgb[1]);
                px[2] = SepMul(px[2], rgb[0]);
            }
        }
    }
    if (!keep_spot) m_planes->Clear();
}

}}  // namespace kzr::PDF
