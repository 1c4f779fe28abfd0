#include "PDF/Render/PDFAGG/PatternFill.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "Common/Exception.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/GState.h"
#include "PDF/PatternColor.h"
#include "PDF/Render/PDFAGG/AggClippedCopyDrivers.h"
#include "PDF/Render/PDFAGG/AggCombineShapes.h"
#include "PDF/Render/PDFAGG/AggRasterizer.h"
#include "PDF/Render/PDFAGG/AggScanlineStorage.h"
#include "PDF/Render/PDFAGG/AggSpanSources.h"
#include "PDF/Render/PDFAGG/ImageScanlineRenderers.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"
#include "PDF/Render/PDFAGG/PatternBilinearSpan.h"
#include "PDF/Render/PDFAGG/RenderPattern.h"

namespace kzr::PDF {

namespace {

// The part [first, first + count) of a run of len pixels from x whose
// source column x + offset lies in [0, width); count 0 when none does.
void InsideColumns(Int32 x, UInt32 len, Int32 offset, Int32 width, UInt32& first, UInt32& count) {
    const Int64 start = Int64(x) + offset;
    const Int64 lo = std::max<Int64>(start, 0);
    const Int64 hi = std::min<Int64>(start + Int64(len), width);
    if (hi <= lo) {
        first = 0;
        count = 0;
        return;
    }
    first = UInt32(lo - start);
    count = UInt32(hi - lo);
}

bool RowInside(Int32 y, Int32 offset, Int32 height) {
    const Int64 row = Int64(y) + offset;
    return row >= 0 && row < height;
}

void Transparent(NColor* colours, UInt32 from, UInt32 to) {
    if (to > from) std::memset(static_cast<void*>(colours + from), 0, sizeof(NColor) * (to - from));
}

// Separations are painted, and neither a soft mask nor a knockout layer is
// being drawn.
bool PaintsPlates(const PixFmt& pixf) {
    return pixf.m_overprint_enabled && !pixf.m_overprint_suppressed && !pixf.m_knockout;
}

// The paint fields a span fill sets go back to plain painting when it
// ends, also when it throws.
struct SpanPaintReset {
    explicit SpanPaintReset(PageRenderContext& c) : ctx(c) {}
    ~SpanPaintReset() {
        PixFmt& pixf = ctx.m_pixf;
        pixf.m_overprint = false;
        pixf.m_separate_alpha = false;
        pixf.m_paint_mode = PixFmt::e_paint_normal;
        pixf.m_spot_count = -1;
        ClearPaintChannels(ctx.m_separations.table);
    }
    SpanPaintReset(const SpanPaintReset&) = delete;
    SpanPaintReset& operator=(const SpanPaintReset&) = delete;
    PageRenderContext& ctx;
};

// The overprint and separation set-up of a span fill in cs.
void SetUpSpanPaint(PageRenderContext& ctx, bool overprint, const GState* gs, const ColorSpace* cs,
                    Int32 paint_kind) {
    PixFmt& pixf = ctx.m_pixf;
    if (!cs || cs->IsEmpty() || !PaintsPlates(pixf)) {
        pixf.m_overprint = false;
        return;
    }
    pixf.m_overprint = overprint;
    pixf.m_separate_alpha = gs && gs->GetOverprintMode() == 1;
    const Int32 n = pixf.SpotColorantCount(*cs);
    if (n > 0) {
        if (pixf.m_planes) {
            SeparationOutput& out = ctx.m_separations;
            out.list = pixf.m_planes;
            out.width = pixf.m_rbuf ? UInt32(pixf.m_rbuf->width) : 0;
            out.height = pixf.m_rbuf ? UInt32(pixf.m_rbuf->height) : 0;
            out.pixel_size = pixf.m_pix_width;
            SetUpFillPaint(out, *cs, nullptr, nullptr, nullptr);
        }
        pixf.SetupColorantMapping(*cs);
        pixf.m_paint_mode = PixFmt::e_paint_spot;
        pixf.m_spot_count = n;
    } else if (overprint) {
        pixf.m_paint_mode = pixf.SelectOverprintMode(*cs, paint_kind);
    }
}

// Every row of ras through the renderer, unclipped.
template <class Renderer, class Source>
void PaintRows(PageRenderContext& ctx, Renderer& ren, Source& source, AggRasterizer& ras, bool honour_cancel) {
    if (!ras.RewindScanlines()) return;
    AggScanlineP8& sl = ctx.m_scanline;
    sl.Reset(ras.MinX(), ras.MaxX());
    AggSpanAllocator alloc;
    const bool aa = ctx.m_anti_aliasing;
    while (ras.SweepScanline(sl)) {
        if (aa)
            AggRenderScanlineAA(sl, ren, alloc, source);
        else
            AggRenderScanlineBin(sl, ren, alloc, source);
        if (honour_cancel && ctx.IsRenderCancelled()) return;
    }
}

// Step shared by the span fills: set-up, fast row mode, then the rows of
// ras directly or intersected with the clip's coverage.
template <class Renderer, class Source>
void FillSpans(PageRenderContext& ctx, Renderer& ren, Source& source, bool honour_cancel, const ColorSpace* cs,
               Int32 paint_kind, bool overprint, AggRasterizer& ras, const GState* gs) {
    SpanPaintReset reset(ctx);
    SetUpSpanPaint(ctx, overprint, gs, cs, paint_kind);
    PixFmt& pixf = ctx.m_pixf;
    pixf.UpdateFastRowMode(!ctx.m_flattener_mode);
    pixf.m_element = ctx.m_z_id;
    ClipStack& clip = ctx.m_clip_stack;
    if (!clip.CurrentMask() && clip.DeferredCount() == 0) {
        PaintRows(ctx, ren, source, ras, honour_cancel);
        return;
    }
    clip.ResolveDeferredClips();
    AggScanlineStorage* mask = clip.CurrentMask();
    if (!mask) {
        PaintRows(ctx, ren, source, ras, honour_cancel);
        return;
    }
    AggSpanAllocator alloc;
    AggScanlineP8 sl_clip, sl_shape;
    const UInt8* cancel = honour_cancel ? ctx.mp_cancel : nullptr;
    if (ctx.m_anti_aliasing) {
        AggScanlineRenderer<Renderer, Source, true> target(ren, alloc, source);
        AggCombineShapes(BoolAnd, *mask, ras, sl_clip, sl_shape, ctx.m_scanline, target, cancel);
    } else {
        AggScanlineRenderer<Renderer, Source, false> target(ren, alloc, source);
        AggCombineShapes(BoolAnd, *mask, ras, sl_clip, sl_shape, ctx.m_scanline, target, cancel);
    }
}

template <class Source>
void FillSpansOnContext(PageRenderContext& ctx, Source& source, bool honour_cancel, const ColorSpace* cs,
                        Int32 paint_kind, bool overprint, AggRasterizer* ras, const GState* gs) {
    AggRasterizer& coverage = ras ? *ras : ctx.m_ras;
    if (ctx.m_multi_clip)
        FillSpans(ctx, ctx.m_multi_clip_renderer, source, honour_cancel, cs, paint_kind, overprint, coverage, gs);
    else
        FillSpans(ctx, ctx.m_base_renderer, source, honour_cancel, cs, paint_kind, overprint, coverage, gs);
}

// The repeating span generator of a cell: the cell's pixels seen through a
// pixel format, device pixels mapped into the cell by the inverse of the
// cell matrix, both directions wrapped at the steps.
class PatternCellSpanGen {
public:
    PatternCellSpanGen(const BitmapDescription& cell, UInt32 channels, const AggTransAffine& cell_mtx,
                       double step_x, double step_y, Int32 page_components, Int32 page_pixel_size, Int32 inks)
        : m_rbuf(cell.mp_data, Int32(cell.m_width), Int32(cell.m_height), cell.m_stride),
          m_view(&m_rbuf, PixFmt().m_blend_op, channels),
          m_inverse(cell_mtx),
          m_interpolator(m_inverse),
          m_span(m_accessor, m_interpolator) {
        m_inverse.Invert();
        m_accessor.cell = &m_view;
        m_accessor.wrap_x = PeriodicWrap::Make(cell.m_width, step_x);
        m_accessor.wrap_y = PeriodicWrap::Make(cell.m_height, step_y);
        m_accessor.step = UInt32(page_pixel_size);
        m_span.n = UInt32(page_components);
        m_span.has_alpha = page_pixel_size != page_components;
        m_span.N = inks;
        m_span.direct = true;
    }
    PatternCellSpanGen(const PatternCellSpanGen&) = delete;
    PatternCellSpanGen& operator=(const PatternCellSpanGen&) = delete;

    PatternBilinearSpan& Span() { return m_span; }

private:
    RenderingBuffer m_rbuf;
    PixFmt m_view;
    AggTransAffine m_inverse;
    AggSpanInterpolatorLinear m_interpolator;
    PatternWrapAccessor m_accessor;
    PatternBilinearSpan m_span;
};

}  // namespace

void BitmapSpanSource::Generate(NColor* colours, Int32 x, Int32 y, UInt32 len) const {
    UInt32 first = 0, count = 0;
    if (RowInside(y, y_offset, bitmap.height)) InsideColumns(x, len, x_offset, bitmap.width, first, count);
    Transparent(colours, 0, first);
    if (count > 0) {
        OffsetCopySpan copy;
        copy.dx = x_offset;
        copy.dy = y_offset;
        copy.n = components;
        copy.step = pixel_size;
        copy.has_alpha = has_alpha;
        copy.source = &bitmap;
        copy.Generate(colours + first, x + Int32(first), y, count);
        if (!has_alpha) {
            for (UInt32 i = first; i < first + count; ++i) colours[i].Data()[components] = 255;
        }
    }
    Transparent(colours, first + count, len);
}

void SeparationBitmapSpanSource::Generate(NColor* colours, Int32 x, Int32 y, UInt32 len) const {
    UInt32 first = 0, count = 0;
    if (planes && RowInside(y, y_offset, bitmap.height)) InsideColumns(x, len, x_offset, bitmap.width, first, count);
    Transparent(colours, 0, first);
    if (count > 0) {
        SeparationPlanesSpan span;
        span.planes.x_offset = x_offset;
        span.planes.y_offset = y_offset;
        span.planes.alpha_buffer = &bitmap;
        span.planes.bytes_per_pixel = UInt32(pixel_size);
        span.planes.alpha_offset = UInt32(alpha_offset);
        span.planes.planes = planes;
        span.Generate(colours + first, x + Int32(first), y, count);
    }
    Transparent(colours, first + count, len);
}

void FillCoverage(PageRenderContext& ctx, const BitmapSpanSource& source, bool honour_cancel, bool overprint,
                  const GState* gs, const ColorSpace* cs, Int32 paint_kind, AggRasterizer* ras) {
    BitmapSpanSource copy = source;
    FillSpansOnContext(ctx, copy, honour_cancel, cs, paint_kind, overprint, ras, gs);
}

void FillWithPattern(PageRenderContext& ctx, Element& element, bool fill, const Common::Matrix2D& page_mtx,
                     AggRasterizer* ras) {
    GState& gs = element.GetGState();
    const PatternColor& pattern = fill ? gs.GetFillPattern() : gs.GetStrokePattern();
    const int type = pattern.GetType();
    if (type == IPatternColor::e_shading) {
        // Shading patterns are not drawn yet.
        ++ctx.m_skipped_elements;
        return;
    }
    if (type != IPatternColor::e_colored_tiling_pattern && type != IPatternColor::e_uncolored_tiling_pattern) return;

    // The outermost pattern fill counts the copies drawn under it.
    UInt64 work = 0;
    struct WorkScope {
        PageRenderContext& ctx;
        bool outermost;
        ~WorkScope() {
            if (outermost) ctx.mp_pattern_work = nullptr;
        }
    } work_scope{ctx, ctx.mp_pattern_work == nullptr};
    if (work_scope.outermost) ctx.mp_pattern_work = &work;

    auto pattern_ctx = std::make_unique<PageRenderContext>(ctx);
    BitmapDescription cell;
    AggTransAffine cell_mtx;
    bool repeat = true;
    double step_x = 0, step_y = 0;
    std::vector<UInt8> shape;
    if (!GenerateTilingPattern(ctx, element, fill, cell, page_mtx, cell_mtx, repeat, step_x, step_y, *pattern_ctx,
                               shape)) {
        return;
    }
    PixFmt& pixf = ctx.m_pixf;
    const Int32 components = Int32(pixf.m_num_channels);
    const Int32 pixel_size = Int32(pixf.m_pix_width);

    if (repeat) {
        PatternCellSpanGen gen(cell, 3, cell_mtx, step_x, step_y, components, pixel_size, 0);
        FillSpansOnContext(ctx, gen.Span(), true, nullptr, 3, false, ras, nullptr);
        return;
    }

    ClipStack& clip = ctx.m_clip_stack;
    const UInt32 depth = clip.Depth();
    struct ClipLevels {
        PageRenderContext& ctx;
        UInt32 depth;
        ~ClipLevels() { ctx.m_clip_stack.PopTo(ctx.m_ras, depth); }
    } levels{ctx, depth};
    if (!shape.empty()) {
        // Only where the pattern's content drew.
        clip.Push();
        clip.ResolveDeferredClips();
        CoverageBitmap mask;
        mask.data = shape.data();
        mask.width = cell.m_width;
        mask.rows = cell.m_height;
        const Rect bounds(0, 0, double(cell.m_width), double(cell.m_height));
        clip.PushClip(mask, &bounds, nullptr, clip.Depth() - 1);
    }
    BitmapSpanSource source;
    source.components = components;
    source.pixel_size = pixel_size;
    source.has_alpha = pixel_size != components;
    source.bitmap.Attach(cell.mp_data, Int32(cell.m_width), Int32(cell.m_height), cell.m_stride);
    FillSpansOnContext(ctx, source, true, nullptr, 3, false, ras, nullptr);
}

}  // namespace kzr::PDF
