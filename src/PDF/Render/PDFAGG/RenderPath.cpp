// Path elements into pixels: the fill, the stroke and the clip of one path
// element, each outline through the context's rasteriser and, under a clip
// coverage, combined with the clip's stored scanlines row by row.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "Common/ColorComponents.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/ShadowElement.h"
#include "PDF/Render/PDFAGG/AggCombineShapes.h"
#include "PDF/Render/PDFAGG/AggRenderScanlinesSolid.h"
#include "PDF/Render/PDFAGG/AggScanlineStorage.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"
#include "PDF/Render/PDFAGG/RendererBase.h"

namespace kzr::PDF {

namespace {

// A colour component as a byte: floor(255 v + 0.5), clamped.
UInt8 ComponentByte(double v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return static_cast<UInt8>(std::floor(255.0 * v + 0.5));
}

UInt8 Mul255(unsigned a, unsigned b) {
    const unsigned t = a * b + 128;
    return static_cast<UInt8>((t + (t >> 8)) >> 8);
}

// Paint alpha of an opacity: truncate(a x 255) below 1, else 255 (also for
// a NaN).
UInt8 PaintAlpha(double a) {
    if (!(a < 1)) return 255;
    if (!(a > 0)) return 0;
    return static_cast<UInt8>(a * 255.0);
}

// The device colour of a paint for the pixel format's layout, premultiplied
// by alpha: blue, green, red for 4-byte pixels, inverted CMYK for 5, gray
// for 2.
NColor DeviceColour(const PixFmt& pixf, const ColorSpace& cs, const Common::ColorComponents& colour, UInt8 alpha) {
    NColor out{};
    const UInt32 n = pixf.m_num_channels;
    Common::ColorComponents device;
    if (n == 3) {
        cs.Convert2RGB(colour, device);
        out[0] = Mul255(ComponentByte(device[2]), alpha);
        out[1] = Mul255(ComponentByte(device[1]), alpha);
        out[2] = Mul255(ComponentByte(device[0]), alpha);
    } else if (n == 4) {
        cs.Convert2CMYK(colour, device);
        for (UInt32 i = 0; i < 4; ++i) out[i] = Mul255(255 - ComponentByte(device[static_cast<int>(i)]), alpha);
    } else if (n == 1) {
        cs.Convert2Gray(colour, device);
        out[0] = Mul255(ComponentByte(device[0]), alpha);
    }
    out[n] = alpha;
    return out;
}

// Every row of ras into storage.
void AggRenderScanlinesTo(AggRasterizer& ras, AggScanlineP8& sl, AggScanlineStorage& storage) {
    storage.Prepare();
    if (!ras.RewindScanlines()) return;
    sl.Reset(ras.MinX(), ras.MaxX());
    while (ras.SweepScanline(sl)) storage.Render(sl);
}

// The rows of a clipped coverage into the solid renderer.
struct SolidRowTarget {
    RendererBase& ren;
    const NColor& colour;
    void Prepare() {}
    void Render(const AggScanlineP8& sl) { AggRenderScanlineAASolid(sl, ren, colour); }
};

// Paints what source holds (a rasteriser or stored rows) in one colour,
// inside the clip stack's coverage.
template <class Source>
void PaintSolid(PageRenderContext& ctx, Source& source, const NColor& colour) {
    RendererBase ren(ctx.m_pixf);
    ClipStack& clip = ctx.m_clip_stack;
    clip.ResolveDeferredClips();
    if (const AggScanlineStorage* mask = clip.CurrentMask()) {
        // The stored rows are walked with a cursor of their own.
        std::unique_ptr<AggScanlineStorage> rows = mask->Clone();
        SolidRowTarget target{ren, colour};
        AggScanlineP8 sla;
        AggScanlineP8 slb;
        AggCombineShapes(BoolAnd, source, *rows, sla, slb, ctx.m_scanline, target, ctx.mp_cancel);
    } else {
        AggRenderScanlinesAASolid(source, ctx.m_scanline, ren, colour);
    }
}

// A fill or stroke paint of the graphics state. Pattern paint is not drawn
// yet and counts as a skipped element.
template <class Source>
void PaintElement(PageRenderContext& ctx, Source& source, const ColorSpace& cs, const Common::ColorComponents& colour,
                  double opacity) {
    if (cs.GetType() == ColorSpace::e_pattern) {
        ++ctx.m_skipped_elements;
        return;
    }
    ctx.m_pixf.m_const_alpha = 255;
    PaintSolid(ctx, source, DeviceColour(ctx.m_pixf, cs, colour, PaintAlpha(opacity)));
}

// A fill that must not show through its stroke (a blend mode, both
// opacities or a soft mask in play): the fill is painted with its coverage
// less the stroke's, then the stroke over it. Neither outline is hinted.
void FillStrokeKnockout(PageRenderContext& ctx, const Element& element, const GState& gs) {
    AggRasterizer fill_ras;
    AggRasterizer stroke_ras;
    int32_t gamma[256];
    std::copy(ctx.m_ras.GammaTable(), ctx.m_ras.GammaTable() + 256, gamma);
    for (AggRasterizer* ras : {&fill_ras, &stroke_ras}) {
        ctx.m_clip_stack.ArmRasterizer(*ras);
        ras->SetGammaTable(gamma);
    }
    ctx.PrepareStroke(element, stroke_ras, false, true, nullptr, 1.0);
    ctx.PrepareFill(element, fill_ras, false);

    AggScanlineStorage stroke_rows;
    AggScanlineStorage fill_rows;
    AggRenderScanlinesTo(stroke_ras, ctx.m_scanline, stroke_rows);
    AggScanlineP8 sla;
    AggScanlineP8 slb;
    AggCombineShapes(BoolAMinusB, fill_ras, stroke_rows, sla, slb, ctx.m_scanline, fill_rows, ctx.mp_cancel);

    PaintElement(ctx, fill_rows, gs.GetFillColorSpace(), gs.GetFillColor(), gs.GetFillAlpha());
    PaintElement(ctx, stroke_rows, gs.GetStrokeColorSpace(), gs.GetStrokeColor(), gs.GetStrokeAlpha());
}

struct PixFmtStateScope {
    explicit PixFmtStateScope(PixFmt& p) : pixf(p) { pixf.PushState(); }
    ~PixFmtStateScope() { pixf.PopState(); }
    PixFmtStateScope(const PixFmtStateScope&) = delete;
    PixFmtStateScope& operator=(const PixFmtStateScope&) = delete;
    PixFmt& pixf;
};

// Fill and stroke each through the context's rasteriser.
void PaintPlain(PageRenderContext& ctx, const Element& element, const GState& gs, bool filled, bool stroked,
                bool hint) {
    AggRasterizer& ras = ctx.m_ras;
    if (filled) {
        ctx.PrepareFill(element, ras, hint);
        PaintElement(ctx, ras, gs.GetFillColorSpace(), gs.GetFillColor(), gs.GetFillAlpha());
    }
    if (stroked) {
        ctx.PrepareStroke(element, ras, hint, true, nullptr, 1.0);
        PaintElement(ctx, ras, gs.GetStrokeColorSpace(), gs.GetStrokeColor(), gs.GetStrokeAlpha());
    }
}

// The numbers an operator of the element's path takes.
UInt64 OperatorNumbers(UInt8 op) {
    switch (op) {
        case 1:
        case 2:
        case 7:
            return 2;
        case 3:
            return 6;
        case 4:
        case 5:
            return 4;
        default:
            return 0;
    }
}

bool BoxesOverlap(const Rect& a, const Rect& b) {
    Rect common;
    return Rect::IntersectRect(common, a, b);
}

bool BoxContains(Rect outer, Rect inner) {
    outer.Normalize();
    inner.Normalize();
    return inner.x1 >= outer.x1 && inner.y1 >= outer.y1 && inner.x2 <= outer.x2 && inner.y2 <= outer.y2;
}

// A plain fill made of closed shapes whose boxes do not overlap is drawn
// shape by shape, each over its own small box. Gives false (nothing drawn)
// when the path does not split into two or more such parts.
bool RenderInParts(PageRenderContext& ctx, const Common::Matrix2D& base, Element& element, bool paint_nothing,
                   bool glyph_outline) {
    const UInt8* ops = element.GetPathTypes();
    const double* pts = element.GetPathPoints();
    const Int32 op_count = element.GetPathTypesCount();
    const Int32 pt_count = element.GetPathPointCount();
    if (!ops || !pts || op_count <= 0 || pt_count <= 0) return false;

    std::vector<std::unique_ptr<ShadowElement>> parts;
    std::vector<Rect> boxes;
    auto cut = [&](Int32 op_begin, Int32 op_end, UInt64 pt_begin, UInt64 pt_end, bool last) {
        auto part = std::make_unique<ShadowElement>(&element);
        part->SetPathTypes(ops + op_begin, op_end - op_begin);
        part->SetPathPoints(pts + pt_begin, static_cast<Int32>(pt_end - pt_begin));
        Rect box;
        if (!part->GetBBox(box)) return false;
        for (const Rect& earlier : boxes) {
            if (BoxesOverlap(box, earlier)) return false;
            if (last && (BoxContains(box, earlier) || BoxContains(earlier, box))) return false;
        }
        parts.push_back(std::move(part));
        boxes.push_back(box);
        return true;
    };

    UInt64 cursor = 0;
    Int32 part_op = 0;
    UInt64 part_pt = 0;
    for (Int32 i = 0; i < op_count; ++i) {
        const UInt64 n = OperatorNumbers(ops[i]);
        // Path data short of its numbers is left to the plain route.
        if (cursor + n > static_cast<UInt64>(pt_count)) return false;
        cursor += n;
        if (ops[i] != Element::e_closepath) continue;
        if (cursor < part_pt + 2) continue;
        if (pts[cursor - 2] == pts[part_pt] && pts[cursor - 1] == pts[part_pt + 1]) continue;
        if (!cut(part_op, i, part_pt, cursor, false)) return false;
        part_op = i + 1;
        part_pt = cursor;
    }
    if (part_op < op_count && !cut(part_op, op_count, part_pt, cursor, true)) return false;
    if (parts.size() < 2) return false;
    for (const std::unique_ptr<ShadowElement>& part : parts) {
        RenderPathElement(ctx, base, *part, paint_nothing, glyph_outline, true);
    }
    return true;
}

}  // namespace

void RenderPathElement(PageRenderContext& ctx, const Common::Matrix2D& base, Element& element, bool paint_nothing,
                       bool glyph_outline, bool is_part) {
    const bool filled = element.IsFilled();
    const bool stroked = element.IsStroked();
    const bool clipping = element.IsClippingPath();
    // A path both stroked and filled or clipped is not hinted: the two
    // outlines must stay in step.
    const bool hint = !glyph_outline && ctx.m_path_hinting && !(stroked && (filled || clipping));

    if (!is_part && filled && !stroked && !clipping &&
        element.GetGState().GetFillColorSpace().GetType() != ColorSpace::e_pattern &&
        RenderInParts(ctx, base, element, paint_nothing, glyph_outline)) {
        return;
    }

    ctx.m_render_matrix = base * element.GetCTM();
    PixFmtStateScope state(ctx.m_pixf);
    const GState& gs = element.GetGState();
    AggRasterizer& ras = ctx.m_ras;

    if (!paint_nothing && filled && stroked && NeedsStrokeFillGroup(element)) {
        FillStrokeKnockout(ctx, element, gs);
    } else if (!paint_nothing) {
        PaintPlain(ctx, element, gs, filled, stroked, hint);
    }
    if (clipping) {
        ctx.PrepareFill(element, ras, false);
        ras.SetFillRule(element.IsClipWindingFill() ? AggRasterizer::kNonZero : AggRasterizer::kEvenOdd);
        ctx.m_clip_stack.ClipToRasterizer(ras, nullptr);
    }
}

}  // namespace kzr::PDF
