/*
 * Turns a finished render, premultiplied BGRA or CMYKA, into gray, BGRA or CMYK pixels with alpha,
 * row by row. ConvertRenderBuffer checks the buffers, premultiplies a solid background, builds the
 * table of output rows and picks a converter by the two formats. With paper on, a converter reads
 * only the alpha of the output pixel, which tells whether paper was painted there; the colour of
 * the paper comes from the options. Separation tints go in before any division by the alpha.
 */
#include "PDF/Render/PDFAGG/RenderBufferConvert.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "CMS/ColorTransform.h"
#include "CMS/LittleCMS.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Render/PDFAGG/PixFmt.h"
#include "PDF/Render/PDFAGG/RasterHelpers.h"
#include "PDF/Render/PDFAGG/RasterMath.h"

namespace kzr { namespace PDF {

namespace {

inline UInt32 ConvMul255(UInt32 x, UInt32 y) { return Rast::Mul8(x, y); }

inline UInt32 ConvUnion(UInt32 a, UInt32 b) { return a + b - ConvMul255(a, b); }

// The checkerboard at column x of row y; the difference from the origin is
// taken in 64 bits (only its remainder by 14 matters).
inline UInt8 ConvChecker(Int32 x, Int32 y, const RenderBufferOptions& o)
{
    // The remainder lies in -13 .. 13 and so fits 32 bits again; CheckerboardGray folds the
    // negative ones.
    return CheckerboardGray(Int32((Int64(x) - o.checker_x) % 14), Int32((Int64(y) - o.checker_y) % 14));
}

inline UInt8 ConvClamp(UInt32 v) { return UInt8(v > 255 ? 255 : v); }

// The alpha must not be 0, so callers test it first. The clamp is needed because compositing over
// translucent paper can leave a colour above its alpha: at alpha 128, 100 gives 199 but 130 would
// give 258.
inline UInt8 ConvUnpremultiply(UInt32 v, UInt32 a) { return ConvClamp(v * 255 / a); }

bool ConvCancelled(const RenderBufferOptions& o)
{
    // Both flags are optional. A raised one ends a converter between two rows, so finished rows
    // stay in the output and the others keep their old bytes.
    return (o.cancel1 && *o.cancel1) || (o.cancel2 && *o.cancel2);
}

// The separation tints of one converter call: mode 3 gives red, green,
// blue factors, mode 4 inks; none when no plane was readied.
class ConvTints
{
public:
    ConvTints(const RenderBufferOptions& o, Int32 mode, Int32 width)
        : m_pf(o.separations), m_width(UInt64(width))
    {
        // The planes are readied once per call, before the first pixel. Without a pixel format, or
        // when it declines, At returns null and the colours pass untinted.
        m_on = m_pf && m_pf->InitSeparationsForMerge(mode);
    }
    // The tint of the pixel at (x, y) of source alpha sa, or null.
    const UInt8* At(Int32 x, Int32 y, UInt32 sa)
    {
        if (!m_on || sa == 0) return nullptr;
        // The index counts pixels by the render's width, in 64 bits so that a large page cannot
        // overflow it. The result points into m_out, which the next call overwrites.
        return m_pf->GetSeparationTint(m_out, UInt64(y) * m_width + UInt64(x), UInt8(sa)) ? m_out : nullptr;
    }

private:
    PixFmt* m_pf;
    UInt64 m_width;
    bool m_on = false;
    UInt8 m_out[5] = {};
};

// Blue, green, red times the red, green, blue factors of a tint.
inline void ConvTintBgr(UInt8* bgr, const UInt8* tint)
{
    if (!tint) return;
    // The factors come red first and the bytes blue first, hence the crossed indexes. A factor of
    // 255 leaves a channel as it is, 0 clears it.
    bgr[2] = UInt8(ConvMul255(bgr[2], tint[0]));
    bgr[1] = UInt8(ConvMul255(bgr[1], tint[1]));
    bgr[0] = UInt8(ConvMul255(bgr[0], tint[2]));
}

struct ConvBackground {
    Int32 kind;
    UInt8 rgb[3];  // premultiplied by the background alpha
};

// The colour (blue, green, red at s) of a pixel of alpha sa over a painted
// paper pixel: the paper shows through 255 - sa.
void ConvComposite(const ConvBackground& bg, const RenderBufferOptions& o, Int32 x, Int32 y, const UInt8* s, UInt32 sa,
                   UInt8* bgr)
{
    // The source is premultiplied, so it is added whole and only the paper is weighted. At alpha
    // 128 a value of 64 over white gives 64 + 127 = 191; white needs no product, as 255 weighted
    // by inv is inv itself.
    const UInt32 inv = 255 - sa;
    for (int c = 0; c < 3; ++c) {
        UInt32 v;
        if (bg.kind == kBackgroundSolid)
            v = ConvMul255(bg.rgb[2 - c], inv) + s[c];
        else if (bg.kind == kBackgroundChecker)
            v = ConvMul255(ConvChecker(x, y, o), inv) + s[c];
        else
            v = s[c] + inv;
        bgr[c] = ConvClamp(v);
    }
}

inline UInt8 ConvPaperAlpha(UInt32 sa, UInt32 da)
{
    // Two alphas of 128 join to 128 + 128 - 64 = 192. Where no paper was painted, da is 0 and the
    // result is sa.
    return da == 255 || sa == 255 ? UInt8(255) : UInt8(ConvUnion(sa, da));
}

void ConvertBGRAToBGRA(UInt8* const* rows, const RenderBufferSource& src, const ConvBackground& bg,
                       const RenderBufferOptions& o)
{
    ConvTints tints(o, 3, src.width);
    for (Int32 y = 0; y < src.height; ++y) {
        const UInt8* s = src.buffer + Int64(y) * src.stride;
        UInt8* d = rows[y];
        if (!o.paper) {
            // Without paper the row is copied as it stands: premultiplied and untinted.
            std::memcpy(d, s, size_t(src.width) * 4);
            continue;
        }
        for (Int32 x = 0; x < src.width; ++x, s += 4, d += 4) {
            const UInt32 sa = s[3], da = d[3];
            // A transparent pixel writes nothing, so paper painted there before stays visible.
            if (sa == 0) continue;
            UInt8 bgr[3] = {s[0], s[1], s[2]};
            if (da > 0) ConvComposite(bg, o, x, y, s, sa, bgr);
            ConvTintBgr(bgr, tints.At(x, y, sa));
            const UInt8 a = ConvPaperAlpha(sa, da);
            for (int c = 0; c < 3; ++c) d[c] = o.unpremultiply && a > 0 && a < 255 ? ConvUnpremultiply(bgr[c], a) : bgr[c];
            d[3] = a;
        }
    }
}

void ConvertBGRAToGray(UInt8* const* rows, const RenderBufferSource& src, const ConvBackground& bg,
                       const RenderBufferOptions& o)
{
    // Gray is written over paper only; otherwise the output keeps its bytes.
    if (!o.paper) return;
    ConvTints tints(o, 3, src.width);
    for (Int32 y = 0; y < src.height; ++y) {
        if (ConvCancelled(o)) return;
        const UInt8* s = src.buffer + Int64(y) * src.stride;
        UInt8* d = rows[y];
        for (Int32 x = 0; x < src.width; ++x, s += 4, d += 2) {
            const UInt32 sa = s[3], da = d[1];
            if (sa == 0) continue;
            UInt8 bgr[3] = {s[0], s[1], s[2]};
            if (da > 0) ConvComposite(bg, o, x, y, s, sa, bgr);
            ConvTintBgr(bgr, tints.At(x, y, sa));
            // The weights add up to 255, so white stays 255 and the sum cannot pass it. A weighted
            // sum of premultiplied channels is itself premultiplied, which is why the division by
            // the alpha can wait until after it.
            UInt32 gray = ConvMul255(bgr[2], 76) + ConvMul255(bgr[1], 150) + ConvMul255(bgr[0], 29);
            const UInt8 a = ConvPaperAlpha(sa, da);
            if (o.unpremultiply && a > 0 && a < 255) gray = gray * 255 / a;
            d[0] = ConvClamp(gray);
            d[1] = a;
        }
    }
}

// The colour conversions of one converter call: the colour manager's
// default transforms, held under the global mutex for the whole call, or
// the device spaces without one.
class ConvColours
{
public:
    explicit ConvColours(bool to_cmyk)
    {
        // The transform decides the lock as well as the conversion. With one, the mutex stays held
        // until the destructor runs; without one, m_lock stays null and the unlock does nothing.
        m_transform = to_cmyk ? CMS::GetDefaultRGBToCMYKTransform() : CMS::GetDefaultCMSTransform();
        if (m_transform)
            LockGlobalMutex(m_lock);
        else
            m_space = to_cmyk ? ColorSpace::CreateDeviceRGB() : ColorSpace::CreateDeviceCMYK();
    }
    ~ConvColours() { UnlockGlobalMutex(m_lock); }
    // A copy would share the holder, and its destructor would unlock and free it a second time.
    ConvColours(const ConvColours&) = delete;
    ConvColours& operator=(const ConvColours&) = delete;

    // red, green, blue to four inks
    void ToCmyk(const UInt8* rgb, UInt8* cmyk) const
    {
        if (m_transform)
            m_transform->TransformBytes(rgb, 3, cmyk);
        else
            m_space.Convert2CMYK(rgb, 3, cmyk);
    }
    // four inks to red, green, blue
    void ToRgb(const UInt8* cmyk, UInt8* rgb) const
    {
        if (m_transform)
            m_transform->TransformBytes(cmyk, 4, rgb);
        else
            m_space.Convert2RGB(cmyk, 4, rgb);
    }

private:
    CMS::ColorTransform* m_transform = nullptr;
    GlobalMutexHolder* m_lock = nullptr;
    ColorSpace m_space;
};

// The inks of the solid background: DeviceRGB's CMYK of its premultiplied
// colour; 0 for white and the checkerboard.
void ConvBackgroundInks(const ConvBackground& bg, UInt8* inks)
{
    std::memset(inks, 0, 4);
    if (bg.kind != kBackgroundSolid) return;
    const UInt8 rgb[3] = {bg.rgb[0], bg.rgb[1], bg.rgb[2]};
    ColorSpace::CreateDeviceRGB().Convert2CMYK(rgb, 3, inks);
}

// Takes a signed value because ink differences can fall below 0; a bare cast would turn -1 into
// 255, full ink.
inline UInt8 ConvFloor(Int32 v) { return UInt8(v < 0 ? 0 : v > 255 ? 255 : v); }

// The ink of a CMYKA value p of alpha sa (0 < sa): 255 - p * 255 / sa.
inline UInt8 ConvInk(UInt32 p, UInt32 sa)
{
    // At alpha 128 a stored 64 gives 64 * 255 / 128 = 127 and so an ink of 128. A stored value
    // above its alpha would turn negative and is held at 0.
    return sa == 255 ? UInt8(255 - p) : ConvFloor(255 - Int32(p * 255 / sa));
}

// The inks of a CMYKA pixel over a painted paper pixel.
void ConvPaperInks(const ConvBackground& bg, const UInt8* bg_inks, const RenderBufferOptions& o, Int32 x, Int32 y,
                   const UInt8* p, UInt32 sa, UInt8* k)
{
    // The blend works on complements: the paper's complement, weighted by 255 - sa, joins the
    // stored value, and the sum is turned back into ink. The checkerboard's gray serves as the
    // complement of all four inks. White has the complement 255, which shortens the formula to sa
    // - p: at alpha 128 a stored 64 leaves an ink of 64.
    const Int32 inv = Int32(255 - sa);
    for (int i = 0; i < 4; ++i) {
        if (bg.kind == kBackgroundSolid)
            k[i] = ConvFloor(255 - p[i] - Int32(ConvMul255(255u - bg_inks[i], UInt32(inv))));
        else if (bg.kind == kBackgroundChecker)
            k[i] = ConvFloor(255 - p[i] - Int32(ConvMul255(ConvChecker(x, y, o), UInt32(inv))));
        else
            k[i] = ConvFloor(Int32(sa) - p[i]);
    }
}

void ConvertBGRAToCMYK(UInt8* const* rows, const RenderBufferSource& src, const ConvBackground& bg,
                       const RenderBufferOptions& o)
{
    // Lives until the function returns, so a cancelled conversion gives up the mutex too.
    const ConvColours colours(true);
    ConvTints tints(o, 3, src.width);
    for (Int32 y = 0; y < src.height; ++y) {
        if (ConvCancelled(o)) return;
        const UInt8* s = src.buffer + Int64(y) * src.stride;
        UInt8* d = rows[y];
        for (Int32 x = 0; x < src.width; ++x, s += 4, d += 5) {
            const UInt32 sa = s[3], da = d[4];
            if (!o.paper) {
                // Without paper a transparent pixel is cleared, which also keeps 0 out of the
                // divisions below; the paper path skips it instead, to keep what was painted.
                if (sa == 0) {
                    std::memset(d, 0, 5);
                    continue;
                }
                UInt8 bgr[3] = {s[0], s[1], s[2]};
                ConvTintBgr(bgr, tints.At(x, y, sa));
                const UInt8 rgb[3] = {bgr[2], bgr[1], bgr[0]};
                UInt8 k[4];
                colours.ToCmyk(rgb, k);
                for (int i = 0; i < 4; ++i) {
                    // The lower bound 255 - sa keeps the complement within the alpha, as a
                    // premultiplied value must be. At alpha 128 an ink of 191 has the complement
                    // 64, which divides out to 127: the internal form stores 127, the plain form
                    // 255 - 127 = 128.
                    UInt32 v = std::max<UInt32>(k[i], 255 - sa);
                    if (o.internal_form) v = 255 - v;
                    if (o.unpremultiply && sa < 255)
                        v = o.internal_form ? std::min<UInt32>(255, v * 255 / sa) : 255 - std::min<UInt32>(255, 255 * (255 - v) / sa);
                    d[i] = UInt8(v);
                }
                d[4] = UInt8(sa);
                continue;
            }
            if (sa == 0) continue;
            UInt8 bgr[3] = {s[0], s[1], s[2]};
            if (da > 0) ConvComposite(bg, o, x, y, s, sa, bgr);
            ConvTintBgr(bgr, tints.At(x, y, sa));
            const UInt8 rgb[3] = {bgr[2], bgr[1], bgr[0]};
            UInt8 k[4];
            colours.ToCmyk(rgb, k);
            const UInt32 a = ConvPaperAlpha(sa, da);
            for (int i = 0; i < 4; ++i) {
                // The colour now holds the paper's share, so the joined alpha takes the place of
                // sa in the bound and in the division.
                UInt32 v = a == 255 ? k[i] : std::max<UInt32>(k[i], 255 - a);
                if (o.unpremultiply && a > 0 && a < 255) v = 255 - std::min<UInt32>(255, 255 * (255 - v) / a);
                d[i] = UInt8(v);
            }
            d[4] = UInt8(a);
        }
    }
}

void ConvertCMYKAToCMYK(UInt8* const* rows, const RenderBufferSource& src, const ConvBackground& bg,
                        const RenderBufferOptions& o)
{
    UInt8 bg_inks[4];
    ConvBackgroundInks(bg, bg_inks);
    // Unpremultiplying switches the paper off: the inks are then divided by the render's own
    // alpha, with nothing beneath them.
    const bool paper = o.paper && !o.unpremultiply;
    ConvTints tints(o, 4, src.width);
    for (Int32 y = 0; y < src.height; ++y) {
        if (ConvCancelled(o)) return;
        const UInt8* row = src.buffer + Int64(y) * src.stride;
        UInt8* d = rows[y];
        for (Int32 x = 0; x < src.width; ++x, row += 5, d += 5) {
            const UInt32 sa = row[4], da = d[4];
            // The colorant values, with the inks of the planes added.
            UInt8 s[4] = {row[0], row[1], row[2], row[3]};
            if (const UInt8* t = tints.At(x, y, sa)) {
                // Stored values are complements, so added ink lowers them: on an opaque pixel a
                // stored 200 and a tint of 40 give 160, the ink rising from 55 to 95. This
                // precedes the branches, so that both the plain and the paper path see tinted
                // values.
                for (int i = 0; i < 4; ++i) s[i] = ConvFloor(Int32(s[i]) + Int32(255 - sa) - Int32(t[i]));
            }
            if (!paper) {
                std::memset(d, 0, 4);
                if (sa > 0) {
                    // Unpremultiplied output holds real inks; otherwise the complemented values go
                    // out in the form of the render.
                    for (int i = 0; i < 4; ++i) d[i] = o.unpremultiply ? ConvFloor(255 - Int32(s[i] * 255u / sa)) : s[i];
                }
                d[4] = UInt8(sa);
                continue;
            }
            if (sa == 0) {
                // Only the four inks are written; the alpha byte of the output stays.
                std::memcpy(d, bg_inks, 4);
                continue;
            }
            for (int i = 0; i < 4; ++i) {
                // With no paper under the pixel the complement is taken alone. The solid case
                // blends as ConvPaperInks does, but from the tinted values.
                if (da == 0)
                    d[i] = UInt8(255 - s[i]);
                else if (bg.kind == kBackgroundSolid)
                    d[i] = ConvFloor(255 - s[i] - Int32(ConvMul255(255u - bg_inks[i], 255 - sa)));
                else
                    d[i] = ConvFloor(Int32(sa) - s[i]);
            }
            d[4] = ConvPaperAlpha(sa, da);
        }
    }
}

// CMYKA to BGRA (gray_out false) or to gray with alpha.
void ConvertCMYKAToRgbOrGray(UInt8* const* rows, const RenderBufferSource& src, const ConvBackground& bg,
                             const RenderBufferOptions& o, bool gray_out)
{
    if (gray_out && !o.paper) return;
    const ConvColours colours(false);
    UInt8 bg_inks[4];
    ConvBackgroundInks(bg, bg_inks);
    // The alpha is the last byte in both layouts, so out_size - 1 finds it.
    const UInt32 out_size = gray_out ? 2 : 4;
    ConvTints tints(o, 3, src.width);
    for (Int32 y = 0; y < src.height; ++y) {
        if (ConvCancelled(o)) return;
        const UInt8* s = src.buffer + Int64(y) * src.stride;
        UInt8* d = rows[y];
        for (Int32 x = 0; x < src.width; ++x, s += 5, d += out_size) {
            const UInt32 sa = s[4], da = d[out_size - 1];
            UInt8 k[4], rgb[3];
            UInt32 a;
            if (!o.paper) {
                if (sa == 0) {
                    std::memset(d, 0, out_size);
                    continue;
                }
                // The conversion needs whole inks, so the alpha is divided out before it and
                // multiplied back into the colour after it.
                for (int i = 0; i < 4; ++i) k[i] = ConvInk(s[i], sa);
                colours.ToRgb(k, rgb);
                if (sa < 255) {
                    for (UInt8& c : rgb) c = UInt8(ConvMul255(c, sa));
                }
                a = sa;
            } else {
                if (sa == 0) continue;
                if (da == 0) {
                    for (int i = 0; i < 4; ++i) k[i] = ConvInk(s[i], sa);
                    colours.ToRgb(k, rgb);
                    if (sa < 255) {
                        for (UInt8& c : rgb) c = UInt8(ConvMul255(c, sa));
                    }
                } else {
                    // Over paper the blend is done in ink, ahead of the conversion. The result
                    // already holds the paper's share and is therefore not scaled by sa.
                    ConvPaperInks(bg, bg_inks, o, x, y, s, sa, k);
                    colours.ToRgb(k, rgb);
                }
                a = ConvPaperAlpha(sa, da);
            }
            // The tints are red, green and blue factors although the render is CMYKA, because they
            // act on the converted colour.
            if (const UInt8* t = tints.At(x, y, sa)) {
                for (int c = 0; c < 3; ++c) rgb[c] = UInt8(ConvMul255(rgb[c], t[c]));
            }
            const bool divide = o.unpremultiply && a > 0 && a < 255;
            if (gray_out) {
                UInt32 gray = ConvMul255(rgb[0], 76) + ConvMul255(rgb[1], 150) + ConvMul255(rgb[2], 29);
                if (divide) gray = gray * 255 / a;
                d[0] = ConvClamp(gray);
                d[1] = UInt8(a);
            } else {
                for (int c = 0; c < 3; ++c) d[c] = divide ? ConvUnpremultiply(rgb[2 - c], a) : rgb[2 - c];
                d[3] = UInt8(a);
            }
        }
    }
}

}  // namespace

bool ConvertRenderBuffer(const RenderBufferOutput& out, const RenderBufferSource& src,
                         const RenderBufferOptions& options)
{
    if (!out.buffer || out.width <= 0 || out.height <= 0) return false;
    // Converting in place would overwrite source pixels not yet read, for instance when 4-byte
    // pixels grow to 5.
    if (!src.buffer || out.buffer == src.buffer) return false;
    // Equal sizes let one x and y address the render, the output rows and the separation planes.
    if (out.width != src.width || out.height != src.height) return false;
    if (src.format != kRenderBGRA && src.format != kRenderCMYKA) return false;

    ConvBackground bg{options.background, {options.red, options.green, options.blue}};
    // Compositing weights the paper by the source alpha alone, so a translucent background is
    // scaled here once: 200 at alpha 128 becomes 100.
    if (bg.kind == kBackgroundSolid && options.alpha < 255) {
        for (UInt8& c : bg.rgb) c = UInt8(ConvMul255(c, options.alpha));
    }

    // Row y of the output; a bottom-up buffer starts at its highest row.
    std::vector<UInt8*> rows(size_t(out.height));
    const Int64 stride = out.stride;
    // With 3 rows and a stride of -100, row 0 starts at byte 200, row 1 at 100 and row 2 at 0, so
    // the table hides the direction from the converters.
    UInt8* row0 = stride < 0 ? out.buffer + (1 - Int64(out.height)) * stride : out.buffer;
    for (Int32 y = 0; y < out.height; ++y) rows[size_t(y)] = row0 + Int64(y) * stride;

    if (src.format == kRenderBGRA && out.format == kRenderBGRA) {
        ConvertBGRAToBGRA(rows.data(), src, bg, options);
    } else if (src.format == kRenderBGRA && out.format == kRenderGrayAlpha) {
        ConvertBGRAToGray(rows.data(), src, bg, options);
    } else if (src.format == kRenderBGRA && out.format == kRenderCMYKA) {
        ConvertBGRAToCMYK(rows.data(), src, bg, options);
    } else if (src.format == kRenderCMYKA && out.format == kRenderCMYKA) {
        ConvertCMYKAToCMYK(rows.data(), src, bg, options);
    } else if (src.format == kRenderCMYKA && out.format == kRenderBGRA) {
        ConvertCMYKAToRgbOrGray(rows.data(), src, bg, options, false);
    } else if (src.format == kRenderCMYKA && out.format == kRenderGrayAlpha) {
        ConvertCMYKAToRgbOrGray(rows.data(), src, bg, options, true);
    }
    // True means that the arguments were accepted, not that the last row was reached: a conversion
    // stopped by a cancel flag ends here as well.
    return true;
}

}}  // namespace kzr::PDF
