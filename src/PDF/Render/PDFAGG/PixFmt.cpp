/*
 * Paints premultiplied colour records into pixels of n colour bytes followed by one alpha byte.
 * SetLayout and Attach fix the pixel shape and the buffer, and the set-up methods then choose the
 * blend function, the paint mode and the table that maps colorant names to pixel channels or
 * separation planes. BlendHLine takes a short route through BlendPixelPlain when UpdateFastRowMode
 * has found nothing special in force. BlendPixel is the full route: it weighs the coverage,
 * updates the shape and group alpha, then copies, blends, overprints or knocks out, and ends in
 * the overlap analysis. The side planes share one index, x + y * width, and PushState and PopState
 * bracket temporary changes to them.
 */
#include "PDF/Render/PDFAGG/PixFmt.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Common/Exception.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Render/PDFAGG/RasterMath.h"
#include "PDF/Render/PDFAGG/SeparationPlane.h"
#include "SDF/Obj.h"

namespace kzr { namespace PDF {

namespace {

using Rast::Mul8;
using Rast::Sat;
using Rast::Union8;

// Un-premultiplying: truncating division, clamped.
inline UInt8 Unpremultiply(UInt32 c, UInt32 a) { return static_cast<UInt8>(std::min<UInt32>(255, c * 255 / a)); }

// Graphics-state blend modes 0 .. 16 to blend kinds.
constexpr UInt8 kKindOfMode[17] = {
    e_blend_normal,      e_blend_normal,      e_blend_multiply,   e_blend_screen,     e_blend_difference,
    e_blend_darken,      e_blend_lighten,     e_blend_color_dodge, e_blend_color_burn, e_blend_exclusion,
    e_blend_hard_light,  e_blend_overlay,     e_blend_soft_light, e_blend_luminosity, e_blend_hue,
    e_blend_saturation,  e_blend_color};

// The kinds whose painting does not copy the group alpha into the second
// alpha plane in spot mode.
bool KeepsSecondAlpha(UInt8 op)
{
    switch (op) {
    case e_blend_multiply:
    case e_blend_overlay:
    case e_blend_darken:
    case e_blend_color_dodge:
    case e_blend_color_burn:
    case e_blend_soft_light: return true;
    default: return false;
    }
}

// The position in this table is also the byte offset of the channel in a five-byte pixel and the
// index of its target in MapColorantNames, so a different order would send ink to the wrong
// channel.
constexpr const char* kProcessNames[4] = {"Cyan", "Magenta", "Yellow", "Black"};

int ProcessChannel(const std::string& name)
{
    for (int i = 0; i < 4; ++i)
        if (name == kProcessNames[i]) return i;
    return -1;
}

// Follows references first, so an indirect name counts as a name. A null object, or one that
// resolves to something else, gives null, which ColorantNames turns into an empty entry.
const char* NameOf(SDF::Obj* obj)
{
    SDF::Obj* value = obj ? obj->Resolve(true) : nullptr;
    return value && value->IsName() ? value->GetName() : nullptr;
}

// The colorant names of a space: the process inks of DeviceCMYK, the name
// of a Separation, the names of a DeviceN; nothing for other kinds. A name
// that is missing or not a name gives an empty entry.
std::vector<std::string> ColorantNames(const ColorSpace& cs)
{
    std::vector<std::string> names;
    const int kind = cs.GetType();
    if (kind == ColorSpace::e_device_cmyk) {
        names.assign(std::begin(kProcessNames), std::end(kProcessNames));
        return names;
    }
    if (kind != ColorSpace::e_separation && kind != ColorSpace::e_device_n) return names;
    // Both kinds are arrays whose element 1 holds the colorants: one name for a Separation, an
    // array of names for a DeviceN. Any other shape returns an empty list.
    SDF::SharedResource* res = cs.GetHandle().Get();
    SDF::Obj* obj = res ? res->GetSDFObj() : nullptr;
    SDF::Obj* arr = obj ? obj->Resolve(true) : nullptr;
    if (!arr || !arr->IsArray() || arr->Size() < 2) return names;
    SDF::Obj* second = arr->GetAt(1);
    second = second ? second->Resolve(true) : nullptr;
    if (kind == ColorSpace::e_separation) {
        const char* name = NameOf(second);
        names.emplace_back(name ? name : "");
    } else if (second && second->IsArray()) {
        const UInt32 count = std::min<UInt32>(second->Size(), NColor::kMaxChannels);
        for (UInt32 i = 0; i < count; ++i) {
            const char* name = NameOf(second->GetAt(i));
            // An empty entry still takes its place, because entry i belongs to colour component i;
            // leaving it out would shift the later inks by one.
            names.emplace_back(name ? name : "");
        }
    }
    return names;
}

// The space whose colorants are painted: the base of an Indexed space.
// The base of an Indexed space (kept in base), else cs itself: only the
// base is copied, a copy of a document's handle takes the resource lock.
const ColorSpace& PaintedSpace(const ColorSpace& cs, ColorSpace& base)
{
    // The result refers either to cs or to base, so the caller has to keep both alive for as long
    // as it uses the reference.
    if (cs.IsEmpty() || cs.GetType() != ColorSpace::e_indexed) return cs;
    base = cs.GetBaseColorSpace();
    return base;
}

}  // namespace

PixFmt::PixFmt()
{
    // Fifty entries hold six saves of eight bytes, or seven saves of seven pointers, before either
    // vector has to grow.
    m_byte_stack.reserve(50);
    m_pointer_stack.reserve(50);
    m_plane_stack.reserve(10);
}

PixFmt::PixFmt(RenderingBuffer* rbuf, UInt8 blend_op, UInt32 channels) : PixFmt()
{
    // The order matters: SetLayout picks the blend function from m_blend_op and sets m_pix_width,
    // which Attach then needs to check the stride.
    m_blend_op = blend_op;
    SetLayout(channels);
    Attach(rbuf);
}

PixFmt::~PixFmt() = default;

void PixFmt::SetLayout(UInt32 channels)
{
    KZR_VERIFY(channels >= 1 && channels <= NColor::kMaxChannels, "pixel format of %u colour channels", channels);
    m_num_channels = channels;
    m_pix_width = channels + 1;
    // While an owner map is set the slot takes BlendPixNone whatever the blend kind; SelectBlendOp
    // follows the same rule, so the order of the two calls does not change the outcome.
    m_blend = m_owner ? BlendPixNone : GetBlendRowFunction(m_blend_op, channels);
    ClearPositionCache();
}

// Takes the buffer without owning it; null detaches. The check uses the present pixel width, so
// the layout comes first: 100 pixels of five bytes need a stride of at least 500. The stride must
// be positive because PixelPosition divides by it and takes higher addresses for later rows.
void PixFmt::Attach(RenderingBuffer* rbuf)
{
    if (rbuf) {
        KZR_VERIFY(rbuf->width >= 0 && rbuf->height >= 0 && rbuf->stride > 0 &&
                       rbuf->stride >= Int64(rbuf->width) * m_pix_width,
                   "rendering buffer of %d x %d pixels with stride %lld", rbuf->width, rbuf->height,
                   static_cast<long long>(rbuf->stride));
    }
    m_rbuf = rbuf;
    ClearPositionCache();
}

// Has to run whenever a pixel address may change its meaning, through a new buffer or another
// pixel width; a stale match would give the wrong column and so the wrong byte in each side plane.
void PixFmt::ClearPositionCache()
{
    m_pos_ptr = nullptr;
    m_pos_x = 0;
    m_pos_y = 0;
}

// Recovers column and row from a pixel's address. Spans visit neighbouring pixels, so the last
// answer is kept and a short step to the right costs no division by the stride.
void PixFmt::PixelPosition(const UInt8* p, Int32& x, Int32& y)
{
    if (p == m_pos_ptr && p) {
        x = m_pos_x;
        y = m_pos_y;
        return;
    }
    const Int64 stride = m_rbuf->stride;
    if (m_pos_ptr && p > m_pos_ptr && p - m_pos_ptr < stride) {
        const Int64 d = p - m_pos_ptr;
        // With four-byte pixels, 12 bytes past column 10 is column 13. A step that runs into the
        // next row gives a column of at least the width, since the stride covers a whole row, and
        // falls through to the full calculation.
        const Int64 col = d == Int64(m_pix_width) ? Int64(m_pos_x) + 1 : Int64(m_pos_x) + d / m_pix_width;
        if (col < m_rbuf->width) {
            m_pos_ptr = p;
            m_pos_x = static_cast<Int32>(col);
            x = m_pos_x;
            y = m_pos_y;
            return;
        }
    }
    // With a stride of 400 and four-byte pixels, offset 1212 is row 3 with 12 bytes left over,
    // which is column 3.
    const Int64 off = p - m_rbuf->start;
    m_pos_ptr = p;
    m_pos_y = static_cast<Int32>(off / stride);
    m_pos_x = static_cast<Int32>((off % stride) / m_pix_width);
    x = m_pos_x;
    y = m_pos_y;
}

// No mask reads as 255, full passage; an empty mask or a pixel beyond its edges reads as
// m_mask_outside. The offsets are added to page coordinates, so an m_mask_x of -10 puts page
// column 10 on mask column 0. The sums are made in 64 bits so that they cannot overflow.
UInt8 PixFmt::MaskValue(Int32 x, Int32 y) const
{
    if (!m_mask) return 255;
    if (m_mask_width <= 0 || m_mask_height <= 0) return m_mask_outside;
    const Int64 mx = Int64(x) + m_mask_x;
    const Int64 my = Int64(y) + m_mask_y;
    if (mx < 0 || my < 0 || mx >= m_mask_width || my >= m_mask_height) return m_mask_outside;
    return m_mask[UInt64(my) * m_mask_stride + UInt64(mx)];
}

void PixFmt::CopyPixel(UInt8* dst, const UInt8* src) const
{
    // The constant length lets the compiler turn the commonest copy into a plain load and store
    // instead of a library call.
    if (m_num_channels == 3)
        std::memcpy(dst, src, 4);
    else
        std::memcpy(dst, src, m_pix_width);
}

bool PixFmt::HasExtraPlanes() const { return m_planes && !m_planes->IsEmpty(); }

BlendFunction PixFmt::OneChannelBlend() const
{
    // The slot holds a function for n channels; one-channel pixels take
    // the function of the same kind for one channel.
    if (!m_blend) return nullptr;
    if (m_blend == BlendPixNone) return BlendPixNone;
    return GetBlendRowFunction(m_blend_op, 1);
}

// Tells BlendOverprint whether single channels and planes are worked out with source-over
// arithmetic instead of the one-channel blend function. Hue, saturation, colour and luminosity are
// defined on several channels together, so they have no one-channel form to call.
bool PixFmt::IsPlainMode() const
{
    switch (m_blend_op) {
    case 1:
    case e_blend_normal:
    case e_blend_difference:
    case e_blend_exclusion:
    case e_blend_luminosity:
    case e_blend_hue:
    case e_blend_saturation:
    case e_blend_color:
    case e_blend_separation_normal: return true;
    default: return m_blend == BlendPixSrcOver3 || m_blend == BlendPixSrcOver4;
    }
}

// --- Blending --------------------------------------------------------------

void PixFmt::BlendPixel(UInt8* p, const NColor* colour, UInt8 cover_in)
{
    // Zero coverage leaves before anything is touched, so neither the shape, the group alpha nor
    // the analysis sees the pixel.
    if (cover_in == 0) return;
    const UInt32 n = m_num_channels;
    const bool spot = m_paint_mode == e_paint_spot;
    const UInt8* c = colour->v;
    UInt32 ai = n;  // index of the colour's alpha
    // A spot record holds one value for each colorant with the alpha right behind them, so its
    // alpha index is the colorant count and not the pixel's channel count.
    if (spot) {
        if (m_spot_count < 0 || UInt32(m_spot_count) > NColor::kMaxChannels) return;
        ai = UInt32(m_spot_count);
        if (c[ai] == 0 || m_no_colorant_mapping) return;
    } else if (!m_shape && c[n] == 0) {
        // A transparent colour goes on when a shape plane is kept, because the shape records where
        // an object lies, whatever its alpha.
        return;
    }

    Int32 x, y;
    PixelPosition(p, x, y);
    // The index into the planes of one byte a pixel. They are packed by width, so the stride of
    // the rendering buffer plays no part.
    const UInt64 idx = UInt64(x) + UInt64(y) * UInt64(m_rbuf->width);
    const UInt32 mv = MaskValue(x, y);
    const UInt32 ca = m_const_alpha;
    m_mask_value = static_cast<UInt8>(mv);

    UInt32 cover = cover_in;
    if (m_owner) m_last_cover = cover_in;
    if (m_pre_apply) {
        if (mv != 255) cover = Mul8(cover, mv);
        if (ca != 255) cover = Mul8(cover, ca);
    }

    if (spot) {
        // The spot stores work in the sense of the pixel, where a high value means little ink. The
        // inversion goes into a member buffer because the caller's colour is const and may serve a
        // whole span. At full alpha a tint of 200 becomes 55 here, and CopyOverprint stores 255 -
        // 55 = 200 in the plane.
        for (UInt32 i = 0; i < ai; ++i) m_inverted[i] = static_cast<UInt8>(255 - c[i]);
        m_inverted[ai] = c[ai];
        c = m_inverted;
    }

    if (m_knockout) {
        // Knockout keeps its own account of shape, group alpha and analysis, so none of the steps
        // below may run for it as well.
        Knockout(p, c, ai, static_cast<UInt8>(cover), idx, x, y);
        return;
    }

    if (m_shape) {
        UInt8& b = m_shape[idx];
        // A full shape cannot grow, so it is left alone; otherwise the new coverage is joined by
        // union, where two halves of 128 give about 192 and not 255.
        if (b != 255) {
            UInt32 e = cover;
            if (m_pre_apply) e = Mul8(Mul8(e, mv), ca);
            m_shape_value = static_cast<UInt8>(e);
            b = static_cast<UInt8>(e == 255 ? 255 : Sat(Union8(b, e)));
        }
    }

    if (mv != 255) cover = Mul8(cover, mv);
    // m_alpha_in_colour says that the colour already carries the constant alpha; multiplying again
    // would apply it twice.
    if (!m_alpha_in_colour && ca != 255) cover = Mul8(cover, ca);
    if (cover == 0) return;  // the analysis needs a coverage
    UInt32 sa = c[ai];
    if (cover != 255) {
        // Premultiplied components shrink together with their alpha. For component 100, alpha 200
        // and coverage 128 the new alpha is 100; the product gives component 50, while m_clamp
        // keeps 100 and merely holds it at or below the alpha.
        const UInt32 na = Mul8(c[ai], cover);
        m_colour[ai] = static_cast<UInt8>(na);
        if (na == 0) return;
        for (UInt32 i = 0; i < ai; ++i)
            m_colour[i] = static_cast<UInt8>(m_clamp ? std::min<UInt32>(c[i], na) : Mul8(c[i], cover));
        c = m_colour;
        sa = na;
    }

    if (m_group_alpha) {
        // The group alpha is the union of the alphas painted so far, kept apart from the pixel's
        // own alpha, which may include a backdrop.
        UInt8& g = m_group_alpha[idx];
        g = static_cast<UInt8>(g == 0 ? sa : Sat(Union8(sa, g)));
        if (!m_overprint && m_second_alpha && spot && !KeepsSecondAlpha(m_blend_op)) m_second_alpha[idx] = g;
    }

    const UInt32 da = p[n];
    // On an empty pixel there is no backdrop to blend with, so the source goes in directly
    // whatever the blend kind.
    if (da == 0) {
        if (m_overprint || spot) {
            CopyOverprint(p, c);
        } else {
            CopyPixel(p, c);
            // Process colour painted without overprint hides the spot ink below it, so the planes
            // lose ink in proportion to the source alpha.
            if (HasExtraPlanes() && m_blend_op == e_blend_normal) KnockOutPlanes(idx, static_cast<UInt8>(sa));
        }
        if (m_owner) {
            m_painted_on_empty = true;
            m_overprinted = false;
        }
    } else {
        if (m_owner) {
            m_painted_on_empty = false;
            m_overprinted = false;
        }
        if (m_blend) {
            if (m_overprint || spot) {
                BlendOverprint(p, c);
                // The pixel counts as overprinted for the analysis when backdrop and source both
                // have an alpha of at least 50; fainter paint on either side is ignored.
                if (da > 49 && sa > 49)
                    m_overprinted = m_paint_mode == e_paint_cmyk_overprint || m_paint_mode == e_paint_spot;
            } else {
                m_blend(p, c, n);
                // da was read before the blend function ran, so the result is the union of the old
                // and the source alpha whatever the function left in p[n].
                p[n] = static_cast<UInt8>(Union8(da, sa));
                if (HasExtraPlanes() && m_blend_op == e_blend_normal) KnockOutPlanes(idx, static_cast<UInt8>(sa));
            }
        }
    }

    // Comes last because it reads m_painted_on_empty and m_overprinted, which the branches above
    // have just set.
    if (m_owner) Analyse(idx, static_cast<UInt8>(sa), static_cast<UInt8>(cover));
}

// Blends the object with the backdrop in p, which is read but not written, and puts the result in
// m_knockout in proportion to the object's shape. Earlier objects of the group are thus replaced
// and not covered. m_knockout must have the byte layout of the rendering buffer, as the same
// offset is used for both.
void PixFmt::Knockout(UInt8* p, const UInt8* c, UInt32 ai, UInt8 cover, UInt64 idx, Int32 x, Int32 y)
{
    const UInt32 n = m_num_channels;
    const UInt32 ps = m_pix_width;
    const UInt32 ca = m_const_alpha;
    const UInt32 mv = m_mask_value;
    UInt32 f = mv;
    if (!m_alpha_in_colour && ca != 255) f = Mul8(ca, mv);
    const UInt8 own_alpha = c[ai];
    auto analyse = [&] {
        if (m_owner) Analyse(idx, own_alpha, static_cast<UInt8>(f));
    };
    // Knockout results are kept for pixels of at most five bytes whose
    // colour has the pixel's layout, and need the group alpha.
    if (ps > 5 || ai != n || !m_group_alpha) {
        analyse();
        return;
    }

    const bool table = m_shape_table && m_shape_width > 0 && m_shape_height > 0;
    UInt32 e;
    if (!table) {
        // The shape e says how much of the earlier result is replaced. It comes from the coverage,
        // from the colour's alpha or from the shape table.
        e = cover;
    } else if (m_shape_from_alpha) {
        e = c[ai];
    } else {
        // Unlike the mask, which has a value for the outside, the table repeats its edge pixels
        // beyond its borders.
        const Int64 tx = std::clamp<Int64>(Int64(x) + m_shape_x, 0, m_shape_width - 1);
        const Int64 ty = std::clamp<Int64>(Int64(y) + m_shape_y, 0, m_shape_height - 1);
        e = m_shape_table[UInt64(tx) + UInt64(ty) * UInt64(m_shape_width)];
    }
    if (e == 0) {
        analyse();
        return;
    }
    if (m_pre_apply) {
        e = Mul8(Mul8(e, mv), ca);
        if (e == 0) {
            analyse();
            return;
        }
    }
    m_shape_value = static_cast<UInt8>(e);

    UInt8* w = m_colour;
    std::memcpy(w, c, ps);
    if (table) {
        // With a table the colour is divided by its shape, since the mix below multiplies by e
        // again: 60 at shape 128 becomes 119. e cannot be zero here, as the returns above have
        // taken that case.
        if (e != 255)
            for (UInt32 j = 0; j <= n; ++j) w[j] = Unpremultiply(w[j], e);
    } else if (m_pre_apply) {
        if (m_alpha_in_colour && ca != 0)
            for (UInt32 j = 0; j <= n; ++j) w[j] = Unpremultiply(w[j], ca);
    } else if (!m_alpha_in_colour && ca != 255) {
        for (UInt32 j = 0; j <= n; ++j) w[j] = static_cast<UInt8>(Mul8(w[j], ca));
    }
    if (f != 255) {
        for (UInt32 j = 0; j <= n; ++j) w[j] = static_cast<UInt8>(Mul8(w[j], f));
        // A fully transparent object still knocks out.
        if (w[n] == 0 && ca != 0) {
            analyse();
            return;
        }
    }

    const UInt32 ba = p[n];
    UInt8* r = m_pixel_copy;
    if (ba == 0) {
        std::memcpy(r, w, ps);
    } else {
        if (!m_blend) {
            analyse();
            return;
        }
        // The blend works on a copy so that the backdrop stays intact for the next object at this
        // pixel. The alpha is then reset to the object's own, because the backdrop's share is
        // joined separately below.
        std::memcpy(r, p, ps);
        if (w[n] != 0) m_blend(r, w, n);
        r[n] = w[n];
    }

    UInt8& g = m_group_alpha[idx];
    // A weighted replacement: with group alpha 200, object alpha 100 and shape 128 the result is
    // about 150, and with shape 255 the earlier value is gone.
    g = static_cast<UInt8>(Mul8(g, 255 - e) + Mul8(e, r[n]));
    const UInt32 u = Union8(g, ba);
    UInt8* k = m_knockout + (p - m_rbuf->start);
    k[n] = static_cast<UInt8>(u);
    // The cap at u keeps each component at or below the alpha, as premultiplied colour requires;
    // rounding in the two products could otherwise pass it.
    for (UInt32 j = 0; j < n; ++j) k[j] = static_cast<UInt8>(std::min(u, Mul8(k[j], 255 - e) + Mul8(e, r[j])));

    if (m_shape) {
        UInt8& b = m_shape[idx];
        if (b != 255) b = static_cast<UInt8>(e == 255 ? 255 : Sat(Union8(b, e)));
    }
    analyse();
}

// Expects a run that already lies inside the buffer, as nothing here clips it. The ink mark is
// made before the routes part, so both record the run.
void PixFmt::BlendHLine(Int32 x, Int32 y, Int32 count, const NColor* colour, UInt8 cover)
{
    if (count <= 0) return;
    const UInt32 ps = m_pix_width;
    UInt8* p = m_rbuf->RowPtr(y) + Int64(x) * ps;
    m_rbuf->MarkInk(x, y, count);
    if (!m_fast_copy) {
        BlendSpan(x, y, count, colour, 0, nullptr, cover);
        return;
    }
    const UInt8* c = colour->v;
    // Replacing the pixel outright is right here because fast mode requires a normal blend
    // function: an opaque source at full coverage leaves nothing of the backdrop.
    if (c[m_num_channels] == 255 && cover == 255) {
        for (Int32 i = 0; i < count; ++i, p += ps) CopyPixel(p, c);
    } else {
        for (Int32 i = 0; i < count; ++i, p += ps) BlendPixelPlain(p, c, cover);
    }
}

// The short form of BlendPixel: no mask, constant alpha, planes, shape or analysis are looked at.
// It gives the same result just because UpdateFastRowMode has ruled these out.
void PixFmt::BlendPixelPlain(UInt8* p, const UInt8* c, UInt8 cover)
{
    const UInt32 n = m_num_channels;
    const UInt32 alpha = c[n];
    if (alpha == 0 || cover == 0) return;
    m_mask_value = 255;
    const UInt32 a = Mul8(alpha, cover);
    if (a == 0) return;
    m_colour[n] = static_cast<UInt8>(a);
    for (UInt32 i = 0; i < n; ++i) m_colour[i] = static_cast<UInt8>(Mul8(c[i], cover));
    const UInt32 da = p[n];
    if (da == 0) {
        CopyPixel(p, m_colour);
    } else if (m_blend) {
        m_blend(p, m_colour, n);
        p[n] = static_cast<UInt8>(Union8(da, a));
    }
}

void PixFmt::KnockOutPlanes(UInt64 idx, UInt8 alpha)
{
    // Scales the ink of each plane by the part that stays visible: 200 under alpha 128 falls to
    // about 100, and under alpha 255 to 0. A plane too small to hold the index is passed over.
    if (!m_planes) return;
    for (UInt32 i = 0; i < m_planes->Count(); ++i) {
        SeparationPlane* plane = m_planes->At(i);
        if (!plane || !plane->HasPixels() || idx >= plane->ByteCount()) continue;
        UInt8& b = plane->data[idx];
        b = static_cast<UInt8>(alpha == 255 ? 0 : b - Mul8(b, alpha));
    }
}

// --- Overprint and spot stores ----------------------------------------------

void PixFmt::CopyOverprint(UInt8* p, const UInt8* x)
{
    const UInt32 n = m_num_channels;
    switch (m_paint_mode) {
    case e_paint_spot: {
        if (m_spot_count < 0 || UInt32(m_spot_count) > NColor::kMaxChannels) return;
        const UInt32 s = UInt32(m_spot_count);
        const UInt32 a = x[s];
        const UInt32 process = n == 4 ? 4 : std::min<UInt32>(n, 3);
        // A channel equal to the alpha carries no ink, so a spot colour on an empty pixel leaves
        // the process inks at nothing until a colorant below names one of them.
        for (UInt32 k = 0; k < process; ++k) p[k] = static_cast<UInt8>(a);
        p[n] = static_cast<UInt8>(a);
        Int32 px, py;
        PixelPosition(p, px, py);
        const UInt64 idx = UInt64(px) + UInt64(py) * UInt64(m_rbuf->width);
        for (UInt32 i = 0; i < s && i < m_cm_source.size(); ++i) {
            const Int32 j = m_cm_source[i];
            if (j < 0 || size_t(j) >= m_cm_planes.size()) continue;
            const Int32 o = m_cm_offsets[j];
            if (o >= 0 && m_pix_width == 5) {
                if (o < 4) p[o] = x[i];
            } else if (UInt8* plane = m_cm_planes[j]) {
                UInt8& b = plane[idx];
                // Planes store ink and the record stores its inverse. On a partly transparent
                // pixel a value equal to the alpha means no ink and leaves the plane as it is;
                // alpha 200 with value 50 stores 205.
                if (a == 255)
                    b = static_cast<UInt8>(255 - x[i]);
                else if (a != x[i])
                    b = static_cast<UInt8>(255 - std::min<UInt32>(a, x[i]));
            }
        }
        break;
    }
    case e_paint_normal:
    case e_paint_copy:
    case e_paint_overprint: CopyPixel(p, x); break;
    case e_paint_cmyk_overprint:
        if (m_separate_alpha) {
            // A component of 255 is written as the alpha, the value that later overprinting reads
            // as no ink.
            for (UInt32 k = 0; k < n; ++k) p[k] = x[k] == 255 ? x[n] : x[k];
            p[n] = x[n];
        } else {
            CopyPixel(p, x);
        }
        break;
    default: break;
    }
}

// Composites the colour bytes and leaves the final alpha to BlendOverprint, which sets d[n]
// afterwards from the value it read beforehand.
void PixFmt::CompositeOver(UInt8* d, const UInt8* x)
{
    const UInt32 n = m_num_channels;
    if (m_paint_mode == e_paint_spot) {
        if (m_spot_count < 0 || UInt32(m_spot_count) > NColor::kMaxChannels) return;
        const UInt32 a = x[m_spot_count];
        // The share of the pixel that this paint covers for the first time. Raising the channels
        // by it adds no process ink; over an opaque pixel it is 0 and the colour stays.
        const UInt32 b = Mul8(255 - d[n], a);
        if (m_blend_op != e_blend_normal) {
            if (!m_blend) return;
            UInt8 t[NColor::kMaxChannels + 1] = {};
            const UInt32 count = std::min<UInt32>(n, 5);
            for (UInt32 k = 0; k < count; ++k)
                t[k] = static_cast<UInt8>(a == 255 ? Sat(b + d[k]) : Sat(b + Mul8(d[k], a)));
            t[n] = static_cast<UInt8>(a);
            m_blend(d, t, n);
        } else {
            for (UInt32 k = 0; k < n; ++k) d[k] = static_cast<UInt8>(Sat(b + d[k]));
        }
        return;
    }
    const UInt32 a = x[n];
    const UInt32 b = d[n];
    if (m_blend_op != e_blend_normal) {
        const BlendFunction fn = OneChannelBlend();
        if (!fn) return;
        for (UInt32 k = 0; k < n; ++k) {
            // Each channel is blended as a pair of its own with the backdrop's alpha, so what the
            // function does to the alpha in dd cannot affect the next channel.
            UInt8 dd[2] = {d[k], static_cast<UInt8>(b)};
            const UInt8 ss[2] = {x[k], static_cast<UInt8>(a)};
            fn(dd, ss, 1);
            d[k] = dd[0];
        }
    } else if (m_separate_alpha && m_paint_mode == e_paint_cmyk_overprint) {
        // Overprint mode 1: a channel of no ink (its value equals the
        // alpha) leaves the backdrop's ink.
        const UInt32 e = Mul8(255 - b, a);
        for (UInt32 k = 0; k < n; ++k) {
            if (b == 255) {
                if (x[k] != a) d[k] = static_cast<UInt8>(Sat(Mul8(d[k], 255 - a) + x[k]));
            } else {
                // When a channel has no ink but the alpha grows, the value must grow with it: with
                // b = 100, a = 255 and d[k] = 40, e is 155 and the channel becomes 195. The
                // distance to the alpha, which is the ink, was 60 and is still 60.
                d[k] = static_cast<UInt8>(x[k] == a ? Sat(e + d[k]) : Sat(Mul8(d[k], 255 - a) + x[k]));
            }
        }
    } else {
        for (UInt32 k = 0; k < n; ++k) d[k] = static_cast<UInt8>(Sat(Mul8(d[k], 255 - a) + x[k]));
    }
}

// Handles two cases. Process paint composites the pixel and then brings the planes up to the new
// alpha; spot paint goes through five steps that together settle each process channel and plane
// once.
void PixFmt::BlendOverprint(UInt8* d, const UInt8* x)
{
    const UInt32 n = m_num_channels;
    const UInt32 ps = m_pix_width;
    const bool plain = IsPlainMode();
    const BlendFunction fn1 = plain ? nullptr : OneChannelBlend();
    // The blend function on one-channel pixels (dc, da) and (sc, sa).
    auto blend1 = [fn1](UInt32 dc, UInt32 da, UInt32 sc, UInt32 sa) -> UInt32 {
        if (!fn1) return dc;
        UInt8 dd[2] = {static_cast<UInt8>(dc), static_cast<UInt8>(da)};
        const UInt8 ss[2] = {static_cast<UInt8>(sc), static_cast<UInt8>(sa)};
        fn1(dd, ss, 1);
        return dd[0];
    };

    if (m_paint_mode != e_paint_spot) {
        // Read before the pixel changes, because the plane update below needs the alpha from
        // before this paint.
        const UInt32 old_alpha = d[n];
        const UInt32 sa = x[n];
        CompositeOver(d, x);
        const UInt32 A = Union8(old_alpha, sa);
        d[n] = static_cast<UInt8>(A);
        if ((old_alpha != 255 || m_blend_op != e_blend_normal) && m_planes) {
            Int32 px, py;
            PixelPosition(d, px, py);
            const UInt64 idx = UInt64(px) + UInt64(py) * UInt64(m_rbuf->width);
            const UInt32 add = Mul8(255 - old_alpha, sa);
            for (UInt32 i = 0; i < m_planes->Count(); ++i) {
                SeparationPlane* plane = m_planes->At(i);
                if (!plane || plane->kind >= 0 || !plane->HasPixels() || idx >= plane->ByteCount()) continue;
                UInt8& b = plane->data[idx];
                // A plane byte of 0 is taken at the old alpha, the level of no ink; other bytes
                // are inverted into the pixel's sense. With old alpha 100, source alpha 255 and
                // byte 0, add is 155, v is 255 and the byte stays 0.
                const UInt32 base = b != 0 ? 255u - b : old_alpha;
                const UInt32 v = plain ? Sat(add + base) : blend1(base, old_alpha, add, sa);
                b = static_cast<UInt8>(255 - std::min(v, A));
            }
        }
        return;
    }

    if (m_spot_count < 0 || UInt32(m_spot_count) > NColor::kMaxChannels) return;
    const UInt32 s = UInt32(m_spot_count);
    // The backdrop alpha is saved here because step 2 overwrites d[n], while steps 3 to 5 still
    // need the old value.
    const UInt32 Q = d[n];
    const UInt32 R = x[s];
    Int32 px, py;
    PixelPosition(d, px, py);
    const UInt64 idx = UInt64(px) + UInt64(py) * UInt64(m_rbuf->width);
    // Marks the process channels that steps 3 and 4 have settled, so that step 5 does not
    // composite them a second time.
    bool written[4] = {false, false, false, false};

    // 1. The process colour of the pixel.
    if (m_union) {
        if (n == 3 && (m_blend_op != e_blend_normal || Q != 255)) CompositeOver(d, x);
    } else if (ps == 4) {
        // Without overprint the process ink below is knocked out: each channel moves towards 255
        // by the source alpha, so 100 goes to 255 at alpha 255 and to about 178 at alpha 128.
        for (UInt32 k = 0; k < 3; ++k) d[k] = static_cast<UInt8>(Sat(d[k] + Mul8(255 - d[k], R)));
    }
    // 2. The alpha.
    const UInt32 A = Union8(R, Q);
    d[n] = static_cast<UInt8>(A);

    // 3. The planes the colour paints.
    bool remembered = false;
    UInt32 r = 0;
    const size_t planes = m_cm_planes.size();
    for (UInt32 i = 0; i < s && i < m_cm_source.size(); ++i) {
        const Int32 j = m_cm_source[i];
        if (j < 0 || size_t(j) >= planes || m_cm_modes[j] == 1) continue;
        const Int32 o = m_cm_offsets[j];
        if (o >= 0 && ps == 5) {
            if (o > 3) continue;
            const UInt32 v = plain ? Sat(Mul8(255 - R, d[o]) + x[i]) : blend1(d[o], Q, x[i], R);
            d[o] = static_cast<UInt8>(std::min(A, v));
            written[o] = true;
        } else if (UInt8* plane = m_cm_planes[j]) {
            UInt8& b = plane[idx];
            const UInt32 base = b != 0 ? 255u - b : A;
            UInt32 v;
            if (plain) {
                // An empty plane under an opaque pixel has base 255; with R = 128 and x[i] = 28, v
                // is 127 + 28 = 155 and the plane stores 100.
                v = Sat(Mul8(255 - R, base) + x[i]);
                if (m_cm_modes[j] == 2) {
                    // The value of a colorant named All is remembered so that step 4 can give it
                    // to the planes that no colorant names.
                    r = x[i];
                    remembered = true;
                }
            } else {
                v = blend1(base, Q, x[i], R);
            }
            b = static_cast<UInt8>(255 - std::min(v, A));
        }
    }

    // 4. The planes it does not paint.
    for (size_t j = 0; j < planes; ++j) {
        if (m_cm_covered[j] >= 1 || m_cm_modes[j] == 1) continue;
        const Int32 o = m_cm_offsets[j];
        const bool in_pixel = o >= 0 && ps == 5;
        if (in_pixel && o > 3) continue;
        UInt8* plane = in_pixel ? nullptr : m_cm_planes[j];
        if (!in_pixel && !plane) continue;
        const UInt32 base = in_pixel ? d[o] : (plane[idx] != 0 ? 255u - plane[idx] : Q);
        bool keep = false;
        UInt32 v = 0;
        if (!plain) {
            // A source value equal to its alpha means no ink, so the blend function sees an object
            // that adds none to this plane.
            v = blend1(base, Q, R, R);
        } else if (m_union) {
            if (remembered)
                v = Sat(Mul8(255 - R, base) + r);
            else if (Q == 255)
                keep = true;
            else
                v = Sat(Mul8(255 - Q, R) + base);
        } else {
            // Without overprint an unnamed plane is knocked out: at R = 255 with no All value, v
            // is 255 and the stored ink becomes 0.
            v = Sat(Mul8(255 - R, base) + (remembered ? r : R));
        }
        if (in_pixel) {
            if (!keep) d[o] = static_cast<UInt8>(std::min(A, v));
            // Set also when the channel was kept, since leaving it alone is a decision that step 5
            // must respect.
            written[o] = true;
        } else if (!keep) {
            plane[idx] = static_cast<UInt8>(255 - std::min(v, A));
        }
    }

    // 5. The process channels nothing wrote.
    if (n == 4) {
        if (!plain) {
            for (UInt32 k = 0; k < 4; ++k)
                if (!written[k]) d[k] = static_cast<UInt8>(std::min(A, blend1(d[k], Q, R, R)));
        } else if (!(m_union && Q == 255)) {
            for (UInt32 k = 0; k < 4; ++k) {
                if (written[k]) continue;
                // With overprint the channel rises by the newly covered share and keeps its ink;
                // without it the channel moves towards no ink, reaching 255 when R is 255.
                const UInt32 v = m_union ? Sat(d[k] + Mul8(255 - Q, R)) : Sat(R + Mul8(255 - R, d[k]));
                d[k] = static_cast<UInt8>(std::min(A, v));
            }
        }
    }
}

// --- Overlap analysis --------------------------------------------------------

void PixFmt::Analyse(UInt64 idx, UInt8 source_alpha, UInt8 cover)
{
    // Notes in m_owner which element last painted the pixel and judges what the new paint does to
    // the element below. Fully transparent paint changes nothing.
    if (!m_owner || source_alpha == 0 || cover == 0) return;
    const Int32 id = m_element;
    const Int8 s = ValidElement(id) ? m_states[id] : 0;
    const bool tracked = s == kTracked || s < 0;
    const Int32 o = m_owner[idx];
    m_owner[idx] = id;
    Int8 mark;
    if (!tracked) {
        if (cover <= 50 || source_alpha <= 50) {
            // Faint paint of an untracked element does not take the pixel over, so the element
            // below stays on record as its owner.
            m_owner[idx] = o;
            return;
        }
        mark = -1;
    } else {
        // An element meeting its own paint is no overlap, and returning here also keeps m_painted
        // from counting the pixel again.
        if (o == id) return;
        if (m_painted_on_empty)
            mark = 0;
        else if (m_overprinted)
            mark = -3;
        else
            mark = s == kTracked && m_blend_op != e_blend_normal ? -3 : 0;
        if (m_mask_value <= 199) mark = -4;
        if (m_painted) ++m_painted[id];
        if (ValidElement(o) && m_states[o] == kTracked) {
            // If the painting element is already marked, the tracked one below is marked at once.
            // Otherwise the pair is stored, so that MarkElement can pass the mark down should the
            // upper element be marked later.
            if (s < 0)
                MarkElement(o, kMarkCovered);
            else if (m_overlap)
                (*m_overlap)[id].insert(o);
        }
        // Mark 0 means the overlap needs no action, so it returns before the pixel is counted
        // against the element below.
        if (mark == 0) {
            if (m_result_flags) m_result_flags[idx] = 1;
            return;
        }
        if (m_result_flags) m_result_flags[idx] = 255;
        if (s >= 0) MarkElement(id, mark);
    }
    // The state is tested again because the MarkElement call above may have just marked o through
    // the overlap table.
    if (ValidElement(o) && m_states[o] == kTracked && m_covered) {
        const UInt32 covered = ++m_covered[o];
        const UInt32 painted = m_painted ? m_painted[o] : 0;
        // An element with 200 painted and 50 covered pixels has ratio 0.25. With no painted count
        // the ratio is infinite and passes any finite threshold.
        const double ratio =
            painted ? double(covered) / double(painted) : std::numeric_limits<double>::infinity();
        if (double(covered) > m_count_threshold || ratio > m_ratio_threshold) MarkElement(o, mark);
    }
}

// Gives the element its mark and spreads kMarkCovered to the elements recorded beneath it,
// directly or through others. States below 1 are left alone, so a mark once set stays.
Int32 PixFmt::MarkElement(Int32 id, Int8 mark)
{
    if (!ValidElement(id) || m_states[id] < 1) return id;
    if (m_overlap) {
        // An explicit stack: a chain of overlaps can be as long as the
        // page has elements.
        std::vector<Int32> pending;
        auto push_beneath = [&](Int32 key) {
            auto it = m_overlap->find(key);
            if (it == m_overlap->end()) return;
            // The reversed walk makes the stack yield the elements in the order of the set. The
            // element itself is skipped, because its own mark is not set until the spreading is
            // done.
            for (auto j = it->second.rbegin(); j != it->second.rend(); ++j)
                if (*j != id && ValidElement(*j) && m_states[*j] >= 1) pending.push_back(*j);
        };
        push_beneath(id);
        while (!pending.empty()) {
            const Int32 j = pending.back();
            pending.pop_back();
            // An element can be pending twice when two chains reach it. It is marked before those
            // beneath it are pushed, so even a circle of overlaps comes to an end.
            if (m_states[j] < 1) continue;
            m_states[j] = kMarkCovered;
            push_beneath(j);
        }
    }
    m_states[id] = mark;
    return id;
}

// --- Set-up --------------------------------------------------------------------

void PixFmt::SelectBlendOp(int blend_mode, bool blend_modes_off)
{
    // An unknown mode keeps the former blend kind; the check also guards the index into the 17
    // entries of kKindOfMode.
    if (blend_mode < 0 || blend_mode > 16) return;
    m_blend_op = blend_modes_off ? UInt8(e_blend_normal) : kKindOfMode[blend_mode];
    if (m_owner)
        m_blend = BlendPixNone;
    else
        SetBlendFunctionForCode(m_blend_op);
}

Int32 PixFmt::SelectOverprintMode(const ColorSpace& cs, int a) const
{
    if (m_pix_width == 4) return e_paint_normal;
    if (m_pix_width != 5) return e_paint_copy;
    ColorSpace base;
    const ColorSpace& painted = PaintedSpace(cs, base);
    const bool cmyk = !painted.IsEmpty() && painted.GetType() == ColorSpace::e_device_cmyk;
    return cmyk && a > 2 ? e_paint_cmyk_overprint : e_paint_overprint;
}

// Returns how many spot values a colour of this space carries, with 0 meaning that it is not to be
// painted as spot colour. An Indexed space is judged by its base.
Int32 PixFmt::SpotColorantCount(const ColorSpace& cs) const
{
    if (!m_overprint_enabled || m_overprint_suppressed || m_knockout) return 0;
    ColorSpace base;
    const ColorSpace& painted = PaintedSpace(cs, base);
    if (painted.IsEmpty()) return 0;
    const int kind = painted.GetType();
    if (kind != ColorSpace::e_separation && kind != ColorSpace::e_device_n) return 0;
    if (m_pix_width == 4 && painted.GetCmykChannelMap()) return 0;
    return kind == ColorSpace::e_separation ? 1 : painted.GetComponentNum();
}

// An empty space maps no names, which leaves m_no_colorant_mapping set and makes BlendPixel skip
// spot paint altogether.
void PixFmt::SetupColorantMapping(const ColorSpace& cs)
{
    ColorSpace base;
    const ColorSpace& painted = PaintedSpace(cs, base);
    MapColorantNames(painted.IsEmpty() ? std::vector<std::string>() : ColorantNames(painted));
}

void PixFmt::SetupColorantMapping(const PlaneList& sources)
{
    std::vector<std::string> names;
    for (UInt32 i = 0; i < sources.Count(); ++i) {
        const SeparationPlane* plane = sources.At(i);
        // A missing plane gives an empty name, so that source i still matches component i of the
        // records.
        names.push_back(plane ? plane->name : std::string());
    }
    MapColorantNames(names);
}

// Builds the table from colour components to targets. It holds raw pointers into the planes' bytes
// and depends on the pixel width and buffer size, so it must be built again after any of these
// change.
void PixFmt::MapColorantNames(const std::vector<std::string>& names)
{
    m_cm_planes.clear();
    m_cm_offsets.clear();
    m_cm_modes.clear();
    m_cm_covered.clear();
    m_cm_source.clear();
    m_no_colorant_mapping = true;
    // With overprint the spot stores keep the process channels and planes
    // the colour does not name; without it they knock them out.
    m_union = m_overprint;

    // The targets: the process channels of a 5-byte pixel, then every
    // plane of the list that covers the rendering buffer.
    if (m_pix_width == 5) {
        // The process channels go in first so that their target indices are 0 to 3, the numbers
        // ProcessChannel returns.
        for (Int32 k = 0; k < 4; ++k) {
            m_cm_planes.push_back(nullptr);
            m_cm_offsets.push_back(k);
        }
    }
    std::vector<Int32> plane_target;  // list index to target index
    if (m_planes) {
        const UInt64 pixels = m_rbuf ? UInt64(m_rbuf->width) * UInt64(m_rbuf->height) : 0;
        plane_target.assign(m_planes->Count(), -1);
        for (UInt32 i = 0; i < m_planes->Count(); ++i) {
            SeparationPlane* plane = m_planes->At(i);
            // The stores index planes with the buffer's width, so a plane of another width would
            // take ink at the wrong pixels and a shorter one would be overrun. Such a plane keeps
            // target -1.
            if (!plane || !plane->HasPixels() || plane->width != UInt32(m_rbuf ? m_rbuf->width : 0) ||
                plane->ByteCount() < pixels)
                continue;
            plane_target[i] = static_cast<Int32>(m_cm_planes.size());
            m_cm_planes.push_back(plane->data.data());
            m_cm_offsets.push_back(-1);
        }
    }
    m_cm_modes.assign(m_cm_planes.size(), 0);
    m_cm_covered.assign(m_cm_planes.size(), 0);

    for (const std::string& name : names) {
        Int32 target = -1;
        if (name.empty() || name == "None") {
            target = -1;
        } else if (m_pix_width == 5 && ProcessChannel(name) >= 0) {
            target = ProcessChannel(name);
        } else if (m_planes) {
            const Int32 i = m_planes->IndexOfName(name);
            if (i >= 0) target = plane_target[i];
        }
        // Pushed even when it is -1, to keep the positions. On a five-byte pixel with one plane
        // named Gold, the names Cyan, None, Gold give 0, -1, 4.
        m_cm_source.push_back(target);
        if (target < 0) continue;
        ++m_cm_covered[target];
        if (name == "All") m_cm_modes[target] = 2;
        m_no_colorant_mapping = false;
    }
}

// Takes a snapshot of the settings. BlendHLine tests m_fast_copy alone, so this has to be called
// again after a change of mask, alpha, planes, paint mode or blend function.
void PixFmt::UpdateFastRowMode(bool enable)
{
    const bool plain = enable && !m_owner && !m_overprint && m_paint_mode != e_paint_spot && !HasExtraPlanes() &&
                       !m_mask && !m_knockout && !m_shape && !m_group_alpha && !m_pre_apply &&
                       (m_alpha_in_colour || m_const_alpha == 255) && IsSpecialisedNormal(m_blend);
    if (!plain)
        m_fast_copy = 0;
    else
        m_fast_copy = m_pix_width == 2 || m_pix_width == 4 || m_pix_width == 5 ? m_pix_width : 6;
}

// --- State stack ---------------------------------------------------------------

void PixFmt::PushState()
{
    // Each stack grows once per save (one capacity test, one copy), not
    // once per value: every glyph's fill saves and restores.
    const UInt8 bytes[8] = {static_cast<UInt8>(m_num_channels), static_cast<UInt8>(m_pix_width), m_const_alpha,
                            m_alpha_in_colour, m_pre_apply, m_overprint_suppressed, m_clamp, m_mask_outside};
    // PopState reads both arrays back by position, so a new field needs its place and the new
    // count in both methods. The blend function, paint mode and colorant table are not saved here.
    void* const pointers[7] = {m_knockout, m_group_alpha, m_second_alpha, m_shape, const_cast<UInt8*>(m_mask),
                               m_owner, m_result_flags};
    m_byte_stack.insert(m_byte_stack.end(), bytes, bytes + 8);
    m_pointer_stack.insert(m_pointer_stack.end(), pointers, pointers + 7);
    m_plane_stack.push_back(m_planes);
    ClearPositionCache();
}

void PixFmt::PopState()
{
    // A restore without a matching save does nothing, where it would otherwise read before the
    // start of the vectors.
    if (m_byte_stack.size() < 8 || m_pointer_stack.size() < 7 || m_plane_stack.empty()) return;
    m_planes = m_plane_stack.back();
    m_plane_stack.pop_back();
    void* const* const p = m_pointer_stack.data() + (m_pointer_stack.size() - 7);
    m_knockout = static_cast<UInt8*>(p[0]);
    m_group_alpha = static_cast<UInt8*>(p[1]);
    m_second_alpha = static_cast<UInt8*>(p[2]);
    m_shape = static_cast<UInt8*>(p[3]);
    m_mask = static_cast<const UInt8*>(p[4]);
    m_owner = static_cast<Int32*>(p[5]);
    m_result_flags = static_cast<UInt8*>(p[6]);
    // Shrinks after the last read through p, which points into the vector itself.
    m_pointer_stack.resize(m_pointer_stack.size() - 7);
    const UInt8* const b = m_byte_stack.data() + (m_byte_stack.size() - 8);
    m_num_channels = b[0];
    m_pix_width = b[1];
    m_const_alpha = b[2];
    m_alpha_in_colour = b[3] != 0;
    m_pre_apply = b[4] != 0;
    m_overprint_suppressed = b[5] != 0;
    m_clamp = b[6] != 0;
    m_mask_outside = b[7];
    m_byte_stack.resize(m_byte_stack.size() - 8);
    ClearPositionCache();
}

// Restores on behalf of a guard, provided it is armed and belongs to this object. Disarming comes
// first, so a second call does nothing. The stack is shared, so nested guards must be released in
// reverse order.
void PixFmt::PopState(ScopedPixFmtState& owner)
{
    if (!owner.m_armed || owner.m_pixf != this) return;
    owner.m_armed = false;
    PopState();
}

void ScopedPixFmtState::Push(PixFmt& pixf)
{
    // A guard holds at most one saved level; using it again first gives back the one it had.
    Restore();
    pixf.PushState();
    m_pixf = &pixf;
    m_armed = true;
}

void ScopedPixFmtState::Restore()
{
    if (m_pixf && m_armed) m_pixf->PopState(*this);
}

}}  // namespace kzr::PDF
