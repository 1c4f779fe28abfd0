// Soft masks drawn into the page context's mask plane: the mask group is
// drawn by a copy of the page context, over the element's device box only,
// into rows of the mask's layout, which are then turned in place into one
// mask byte per pixel.
#include "PDF/Render/PDFAGG/SoftMaskRender.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "Common/Exception.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementBBox.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/IElementReader.h"
#include "PDF/Content/SoftMask.h"
#include "PDF/Function/Function.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"
#include "PDF/Render/PDFAGG/PathHinter.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

namespace {

// The box around the four corners of rect under m.
Rect CornerBox(const Rect& rect, const Common::Matrix2D& m) {
    Rect out;
    TransformedBox(m, out, rect.x1, rect.y1, rect.x2, rect.y2);
    return out;
}

// Nearest integer, ties to even, kept well inside 32 bits (the mask area
// lies within the clip, so only damaged numbers are clamped).
Int32 PixelEdge(double v) {
    if (!(v == v)) return 0;
    return static_cast<Int32>(std::nearbyint(std::clamp(v, -1073741824.0, 1073741824.0)));
}

UInt8 RoundByte(double v) {
    const double r = std::floor(255 * v + 0.5);
    return static_cast<UInt8>(std::clamp(r, 0.0, 255.0));
}

// The mask's /TR when it makes a function of one input and one output.
class Transfer {
public:
    explicit Transfer(const SoftMask& mask) {
        SDF::Obj* tr = mask.GetTransferFunction();
        if (!tr || tr->IsName() || tr->IsNull()) return;
        try {
            m_fn = Function(tr);
            m_valid = m_fn.GetInputCardinality() == 1 && m_fn.GetOutputCardinality() == 1;
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            m_valid = false;
        }
    }
    bool IsValid() const { return m_valid; }
    double operator()(double v) const {
        double out = 0;
        m_fn.Eval(&v, &out);
        return out == out ? out : 0;
    }

private:
    Function m_fn;
    bool m_valid = false;
};

// x y / 255 as the mask conversion rounds it.
inline UInt32 MulByte(UInt32 x, UInt32 y) {
    const UInt32 t = x * y + 128;
    return (t + t / 256) >> 8;
}

// The group rows (bpp bytes per pixel at group_stride) turned in place into
// one byte per pixel at plane_stride; rows and pixels go forwards, so no
// plane byte is written before the group bytes it lands on were read.
void ConvertGroupRows(UInt8* buffer, Int32 w, Int32 h, UInt64 group_stride, UInt64 plane_stride, bool rgb,
                      bool alpha, const UInt8* lut) {
    const UInt32 bpp = rgb ? 4 : 5;
    for (Int32 y = 0; y < h; ++y) {
        const UInt8* src = buffer + UInt64(y) * group_stride;
        UInt8* dst = buffer + UInt64(y) * plane_stride;
        for (Int32 x = 0; x < w; ++x, src += bpp) {
            UInt32 v;
            if (alpha) {
                v = src[bpp - 1];
            } else if (rgb) {
                v = static_cast<UInt32>(0.3 * src[2] + 0.59 * src[1] + 0.11 * src[0] + 0.5);
            } else {
                const UInt32 k = src[3];
                v = static_cast<UInt32>(0.3 * MulByte(src[0], k) + 0.59 * MulByte(src[1], k) +
                                        0.11 * MulByte(src[2], k) + 0.5);
            }
            v &= 0xFF;
            dst[x] = lut ? lut[v] : static_cast<UInt8>(v);
        }
    }
}

// The luminosity mask's backdrop, in the layout's bytes, over every pixel.
void FillBackdrop(UInt8* buffer, Int32 w, Int32 h, UInt64 group_stride, bool rgb, const double* bc) {
    UInt8 pixel[5];
    if (rgb) {
        pixel[0] = RoundByte(bc[2]);
        pixel[1] = RoundByte(bc[1]);
        pixel[2] = RoundByte(bc[0]);
        pixel[3] = 255;
    } else {
        for (int i = 0; i < 4; ++i) pixel[i] = static_cast<UInt8>(255 - RoundByte(bc[i]));
        pixel[4] = 255;
    }
    const UInt32 bpp = rgb ? 4 : 5;
    if (h <= 0) return;
    UInt8* p = buffer;
    for (Int32 x = 0; x < w; ++x, p += bpp) std::copy(pixel, pixel + bpp, p);
    // Every further row is a copy of the first.
    for (Int32 y = 1; y < h; ++y) std::memcpy(buffer + UInt64(y) * group_stride, buffer, UInt64(w) * bpp);
}

}  // namespace

void ResetSoftMaskState(PageRenderContext& ctx, const GState& gs) noexcept {
    SoftMaskPlane& plane = ctx.m_soft_mask;
    const SoftMask* mask = gs.GetSoftMask();
    if (mask && !mask->IsValid()) mask = nullptr;
    plane.mp_soft_mask = mask;
    plane.m_x0 = 0;
    plane.m_y0 = 0;
    plane.m_default_value = 0;
    plane.m_no_soft_mask = mask == nullptr;
    ResetSoftMask(ctx.m_pixf);
    ctx.m_pixf.m_overprint_suppressed = false;
}

bool PrepareSoftMask(PageRenderContext& ctx, const SoftMask& mask, Element& element,
                     const Common::Matrix2D& page_mtx) {
    SoftMaskPlane& plane = ctx.m_soft_mask;
    PixFmt& pixf = ctx.m_pixf;

    // Group space to device: the group's matrix, the state's mask matrix,
    // then the page's.
    const Common::Matrix2D mform = page_mtx * element.GetGState().GetSoftMaskMatrix() * mask.GetMatrix();

    const Rect clip = ctx.m_clip_stack.TopRect();
    Rect element_box;
    if (element.GetBBox(element_box)) {
        element_box = CornerBox(element_box, page_mtx);
    } else {
        element_box = clip;
    }
    Rect area(0, 0, 0, 0);
    Rect group_box;
    if (mask.GetBBox(group_box)) {
        group_box.Normalize();
        Rect in_box;
        if (Rect::IntersectRect(in_box, CornerBox(group_box, mform), element_box)) {
            Rect::IntersectRect(area, in_box, clip);
        }
    } else {
        Rect::IntersectRect(area, clip, element_box);
    }

    const Int32 x0 = PixelEdge(area.x1 - 0.5);
    const Int32 y0 = PixelEdge(area.y1 - 0.5);
    const Int32 x1 = PixelEdge(area.x2 + 0.499999999999999);
    const Int32 y1 = PixelEdge(area.y2 + 0.499999999999999);
    const Int32 w = std::max(0, x1 - x0);
    const Int32 h = std::max(0, y1 - y0);

    const Transfer transfer(mask);
    const ColorSpace cs = mask.GetColorSpace();
    const int cs_type = cs.IsEmpty() ? -1 : cs.GetType();
    const bool rgb = cs_type == ColorSpace::e_device_rgb || (cs_type == ColorSpace::e_icc && cs.GetComponentNum() == 3);
    const bool alpha = mask.IsAlpha();

    // Black in either layout until /BC says otherwise.
    double backdrop[4] = {0, 0, 0, 0};
    if (!rgb) std::fill(backdrop, backdrop + 4, 1.0);
    UInt8 default_value = 0;
    if (alpha) {
        if (transfer.IsValid()) {
            default_value = static_cast<UInt8>(std::clamp(std::trunc(255 * transfer(0)), 0.0, 255.0));
        }
    } else {
        Common::ColorComponents bc;
        if (!cs.IsEmpty() && mask.GetBackdropColor(bc)) {
            Common::ColorComponents out;
            if (rgb) {
                cs.Convert2RGB(bc, out);
            } else {
                cs.Convert2CMYK(bc, out);
            }
            for (int i = 0; i < (rgb ? 3 : 4); ++i) backdrop[i] = std::clamp(out.Get(i), 0.0, 1.0);
        }
        const double lum = rgb ? 0.3 * backdrop[0] + 0.59 * backdrop[1] + 0.11 * backdrop[2]
                               : (1 - backdrop[0]) * 0.3 * (1 - backdrop[3]) +
                                     (1 - backdrop[1]) * 0.59 * (1 - backdrop[3]) +
                                     (1 - backdrop[2]) * 0.11 * (1 - backdrop[3]);
        default_value = RoundByte(transfer.IsValid() ? transfer(lum) : lum);
    }
    plane.m_default_value = default_value;
    pixf.m_mask_outside = default_value;
    // No fill copies rows past an installed plane, also one that does not
    // choose its row mode again.
    pixf.UpdateFastRowMode(false);

    if (w == 0 || h == 0) {
        // Nothing of the group lands on the element: the default value
        // everywhere, when the mask has a backdrop at all.
        std::vector<UInt8>().swap(plane.m_buffer);
        plane.mp_plane = nullptr;
        plane.m_width = plane.m_height = plane.m_stride = 0;
        pixf.m_mask = reinterpret_cast<const UInt8*>(1);
        pixf.m_mask_width = pixf.m_mask_height = 0;
        pixf.m_mask_stride = 0;
        Common::ColorComponents bc;
        const bool has_backdrop = mask.GetBackdropColor(bc);
        plane.m_no_soft_mask = !has_backdrop;
        if (has_backdrop) {
            plane.m_buffer.assign(1, 0);
            plane.mp_plane = plane.m_buffer.data();
        }
        return has_backdrop;
    }

    const UInt32 bpp = rgb ? 4 : 5;
    const UInt64 group_stride = (UInt64(w) * bpp + 15) / 16 * 16;
    const UInt64 plane_stride = (UInt64(w) + 15) / 16 * 16;
    const UInt64 size = UInt64(h) * group_stride;
    if (size > kMaxSoftMaskBytes || ctx.m_soft_mask_bytes_outer > kMaxSoftMaskBytes - size) {
        Common::ReportText(KZR_SITE("size <= kMaxSoftMaskBytes", "PrepareSoftMask"), "Soft mask too large");
    }
    if (plane.m_buffer.size() != size) std::vector<UInt8>().swap(plane.m_buffer);
    try {
        plane.m_buffer.assign(size, 0);
    } catch (const std::bad_alloc&) {
        Common::ReportText<Common::BadAllocException>(KZR_SITE("buffer", "PrepareSoftMask"), "Bad Allocation");
    }
    UInt8* buffer = plane.m_buffer.data();
    plane.mp_plane = buffer;
    plane.m_width = w;
    plane.m_height = h;
    plane.m_stride = static_cast<Int32>(plane_stride);
    plane.m_x0 = x0;
    plane.m_y0 = y0;
    pixf.m_mask = buffer;
    pixf.m_mask_width = w;
    pixf.m_mask_height = h;
    pixf.m_mask_stride = plane_stride;
    pixf.m_mask_x = -x0;
    pixf.m_mask_y = -y0;
    pixf.m_overprint_suppressed = true;

    if (!alpha) FillBackdrop(buffer, w, h, group_stride, rgb, backdrop);

    Common::Matrix2D group_mtx(1, 0, 0, 1, -double(x0), -double(y0));
    group_mtx *= mform;

    if (ctx.mp_reader && ctx.TakeNestedDraw()) {
        // On the heap: masks drawn inside masks would otherwise stack one
        // whole context per level.
        const std::unique_ptr<PageRenderContext> owned_ctx = std::make_unique<PageRenderContext>(ctx);
        PageRenderContext& mask_ctx = *owned_ctx;
        mask_ctx.SetCaching(false);
        mask_ctx.m_separation_planes = false;
        mask_ctx.m_group_flags_off = ctx.m_group_flags_off;
        mask_ctx.m_blend_modes_off = ctx.m_blend_modes_off;
        mask_ctx.m_render_transforms = ctx.m_render_transforms;
        mask_ctx.mp_error_proc = ctx.mp_error_proc;
        mask_ctx.mp_error_data = ctx.mp_error_data;
        mask_ctx.m_type3_depth = ctx.m_type3_depth;
        mask_ctx.m_soft_mask_bytes_outer = ctx.m_soft_mask_bytes_outer + size;
        mask_ctx.mp_reader = ctx.mp_reader;
        // The render starts from a reset stack; the scopes below count
        // from the same depth.
        mask_ctx.m_clip_stack.Reset();
        const Rect group_clip = CornerBox(area, mform.Inverse());

        if (mask_ctx.mp_hinter) mask_ctx.mp_hinter->PushOffset(x0, y0);
        try {
            ctx.mp_reader->SoftMaskBegin(true);
        } catch (...) {
            // A begin that throws opened no level.
            if (mask_ctx.mp_hinter) mask_ctx.mp_hinter->PopOffset();
            throw;
        }
        FormScope scope(mask_ctx);
        HinterClipBalance balance(mask_ctx);
        PushRenderTfmMatrix(mask_ctx, group_mtx);
        mask_ctx.RenderContent(buffer, w, h, Int64(group_stride), Int32(bpp), Int32(bpp), 0, false, ctx.mp_reader,
                               group_mtx, group_clip, ctx.mp_cancel, false);
    }

    UInt8 lut[256];
    if (transfer.IsValid()) {
        for (int v = 0; v < 256; ++v) lut[v] = RoundByte(transfer(v / 255.0));
    }
    ConvertGroupRows(buffer, w, h, group_stride, plane_stride, rgb, alpha, transfer.IsValid() ? lut : nullptr);

    pixf.m_overprint_suppressed = false;
    plane.m_no_soft_mask = false;
    return true;
}

bool PrepareElementSoftMask(PageRenderContext& ctx, Element& element, const Common::Matrix2D& page_mtx) {
    ResetSoftMaskState(ctx, element.GetGState());
    if (ctx.m_soft_mask.m_no_soft_mask) return true;
    return PrepareSoftMask(ctx, *ctx.m_soft_mask.mp_soft_mask, element, page_mtx);
}

}  // namespace kzr::PDF
