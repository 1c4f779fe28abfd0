#include "PDF/Render/PDFAGG/PatternFill.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>

#include "Common/Exception.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/IElementReader.h"
#include "PDF/PatternColor.h"
#include "PDF/Render/PDFAGG/AggClippedCopyDrivers.h"
#include "PDF/Render/PDFAGG/AggCombineShapes.h"
#include "PDF/Render/PDFAGG/AggRasterizer.h"
#include "PDF/Render/PDFAGG/AggScanlineStorage.h"
#include "PDF/Render/PDFAGG/AggSpanSources.h"
#include "PDF/Render/PDFAGG/FillPaintSetup.h"
#include "PDF/Render/PDFAGG/ImageScanlineRenderers.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"
#include "PDF/Render/PDFAGG/PatternBilinearSpan.h"
#include "PDF/Render/PDFAGG/RenderPattern.h"
#include "PDF/Render/PDFAGG/ScanlineSubtractive.h"
#include "PDF/Render/PDFAGG/SeparationPlane.h"
#include "PDF/Render/PDFAGG/ShadingRender.h"
#include "PDF/Render/PDFAGG/SolidFill.h"
#include "PDF/Shading/Shading.h"

namespace kzr::PDF {

namespace {

// The part [first, first + count) of a run of len pixels from x whose
// source column x + offset lies in [0, width); count 0 when none does.
void BitmapInsideColumns(Int32 x, UInt32 len, Int32 offset, Int32 width, UInt32& first, UInt32& count) {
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

bool BitmapRowInside(Int32 y, Int32 offset, Int32 height) {
    const Int64 row = Int64(y) + offset;
    return row >= 0 && row < height;
}

void TransparentRecords(NColor* colours, UInt32 from, UInt32 to) {
    if (to > from) std::memset(static_cast<void*>(colours + from), 0, sizeof(NColor) * (to - from));
}

// The plates the cell's render collected (at most 32 reach the records),
// or 0 when they cannot reach the page. The span sources read the plates at
// the cell's pixels, so a plate that does not cover the cell paints none.
Int32 PaintablePlateCount(const PixFmt& pixf, const PlaneList& plates, const BitmapDescription& cell) {
    if (!pixf.KeepsSeparations() || !pixf.m_planes) return 0;
    const UInt64 pixels = UInt64(cell.m_width) * cell.m_height;
    for (UInt32 i = 0; i < plates.Count(); ++i) {
        const SeparationPlane* plane = plates.At(i);
        if (plane && plane->HasPixels() && (plane->width != cell.m_width || plane->ByteCount() < pixels)) return 0;
    }
    return Int32(std::min<UInt32>(plates.Count(), SubtractiveItem::kMaxPlanes));
}

// The separation pass of plates collected without a colour space: the
// page takes channels of their names (made when new), and records of one
// byte per plate and the alpha behind them paint them, overprinting.
void SetUpPlatePaint(PageRenderContext& ctx, const PlaneList& plates) {
    PixFmt& pixf = ctx.m_pixf;
    const Int32 n = Int32(std::min<UInt32>(plates.Count(), SubtractiveItem::kMaxPlanes));
    if (n == 0 || !pixf.KeepsSeparations() || !pixf.m_planes) {
        pixf.m_overprint = false;
        return;
    }
    SeparationOutput& out = ctx.m_separations;
    out.list = pixf.m_planes;
    out.width = pixf.m_rbuf ? UInt32(pixf.m_rbuf->width) : 0;
    out.height = pixf.m_rbuf ? UInt32(pixf.m_rbuf->height) : 0;
    out.pixel_size = pixf.m_pix_width;
    AdoptSeparations(out, plates);
    pixf.m_overprint = true;
    pixf.SetupColorantMapping(plates);
    pixf.m_paint_mode = PixFmt::e_paint_spot;
    pixf.m_spot_count = n;
}

// The plates of a cell interleaved as records of its pixels: per pixel one
// byte per plate under the cell's alpha (as SeparationPlanesSpan gives
// them) and the alpha; rows padded to 4 bytes. The bytes count against the
// cell memory of the patterns being drawn.
void InterleavePlates(const BitmapDescription& cell, const PixFmt& cell_pixf, const PlaneList& plates, Int32 count,
                      UInt64 held_bytes, std::vector<UInt8>& buffer, BitmapDescription& out) {
    const UInt32 record = UInt32(count) + 1;
    const Int64 stride = Int64((UInt64(record) * cell.m_width + 3) & ~UInt64(3));
    const UInt64 bytes = UInt64(stride) * cell.m_height;
    if (held_bytes + bytes > kMaxPatternCellBytes) {
        Common::ReportText({"held_cell_bytes <= kMaxPatternCellBytes", __LINE__, "PDF/Render/PDFAGG/PatternFill",
                            "InterleavePlates"},
                           "pattern cells need too much memory");
    }
    buffer.assign(size_t(bytes), 0);
    RenderingBuffer alpha(cell.mp_data, Int32(cell.m_width), Int32(cell.m_height), cell.m_stride);
    SubtractiveSpanSource source;
    source.alpha_buffer = &alpha;
    source.bytes_per_pixel = cell_pixf.m_pix_width;
    source.alpha_offset = cell_pixf.m_num_channels;
    source.planes = &plates;
    std::vector<SubtractiveItem> row(cell.m_width);
    for (UInt32 y = 0; y < cell.m_height && !row.empty(); ++y) {
        ScanlineSubtractiveRow(source, row.data(), 0, Int32(y), Int32(cell.m_width));
        UInt8* dst = buffer.data() + Int64(y) * stride;
        for (UInt32 x = 0; x < cell.m_width; ++x, dst += record) std::memcpy(dst, row[x].v, record);
    }
    out = BitmapDescription();
    out.mp_data = buffer.data();
    out.m_width = cell.m_width;
    out.m_height = cell.m_height;
    out.m_components = UInt32(count);
    out.m_bits_per_component = 8;
    out.m_stride = stride;
}

// Every row of ras through the renderer, unclipped.
template <class Renderer, class Source>
void PaintSpanRows(PageRenderContext& ctx, Renderer& ren, Source& source, AggRasterizer& ras, bool honour_cancel) {
    if (!ras.RewindScanlines()) return;
    AggScanlineP8& sl = ctx.m_scanline;
    sl.Reset(ras.MinX(), ras.MaxX());
    AggSpanAllocator& alloc = ctx.m_span_colours;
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
// ras directly or intersected with the clip's coverage. With plates the
// paint is the separation pass of those plates (SetUpPlatePaint) instead of
// the set-up of cs.
// With inked, the source gives transparent records outside that box.
template <class Renderer, class Source>
void FillSpanRows(PageRenderContext& ctx, Renderer& ren, Source& source, bool honour_cancel, const ColorSpace* cs,
               Int32 paint_kind, bool overprint, AggRasterizer& ras, const GState* gs, const PlaneList* plates,
               const PixelBox* inked) {
    FillPaintReset reset(ctx);
    if (plates)
        SetUpPlatePaint(ctx, *plates);
    else
        SetUpSpanOverprint(ctx, cs, overprint, gs, paint_kind);
    PixFmt& pixf = ctx.m_pixf;
    pixf.UpdateFastRowMode(!ctx.m_flattener_mode);
    pixf.m_element = ctx.m_z_id;
    // The plain rule leaves a pixel under a transparent record as it is:
    // then only the inked box is painted.
    struct BoxRestore {
        RendererBase* ren = nullptr;
        RendererBox box;
        ~BoxRestore() {
            if (ren) ren->RestoreClipBox(box);
        }
    } box_restore;
    if constexpr (std::is_same_v<Renderer, RendererBase>) {
        if (inked && pixf.m_fast_copy != 0) {
            const RendererBox box = ren.GetClipBox();
            box_restore.ren = &ren;
            box_restore.box = box;
            if (inked->Empty()) return;
            RendererBox cut{std::max(box.x1, inked->m_x0), std::max(box.y1, inked->m_y0),
                            std::min(box.x2, inked->m_x1 - 1), std::min(box.y2, inked->m_y1 - 1)};
            if (cut.x1 > cut.x2 || cut.y1 > cut.y2) return;
            ren.RestoreClipBox(cut);
        }
    }
    ClipStack& clip = ctx.m_clip_stack;
    if (!clip.CurrentMask() && clip.DeferredCount() == 0) {
        PaintSpanRows(ctx, ren, source, ras, honour_cancel);
        return;
    }
    clip.ResolveDeferredClips();
    AggScanlineStorage* mask = clip.CurrentMask();
    if (!mask) {
        PaintSpanRows(ctx, ren, source, ras, honour_cancel);
        return;
    }
    AggSpanAllocator& alloc = ctx.m_span_colours;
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
void FillSpanRowsOnContext(PageRenderContext& ctx, Source& source, bool honour_cancel, const ColorSpace* cs,
                        Int32 paint_kind, bool overprint, AggRasterizer* ras, const GState* gs,
                        const PlaneList* plates = nullptr, const PixelBox* inked = nullptr) {
    AggRasterizer& coverage = ras ? *ras : ctx.m_ras;
    if (ctx.m_multi_clip)
        FillSpanRows(ctx, ctx.m_multi_clip_renderer, source, honour_cancel, cs, paint_kind, overprint, coverage, gs,
                     plates, inked);
    else
        FillSpanRows(ctx, ctx.m_base_renderer, source, honour_cancel, cs, paint_kind, overprint, coverage, gs,
                     plates, inked);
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
        m_accessor.wrap_x.memo = &m_memos[0];
        m_accessor.wrap_y.memo = &m_memos[1];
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
    // Off the stack: pattern fills nest.
    std::unique_ptr<FoldMemo[]> m_memos = std::make_unique<FoldMemo[]>(2);
};

// A shading pattern over the coverage: the shading under the pattern's
// matrix, its background (when it has one) first. A coverage in a
// rasteriser of its own is a knockout fill, whose clip level already holds
// that coverage (the fill less the stroke): the whole clip is painted then.
void FillWithShadingPattern(PageRenderContext& ctx, GState& gs, const PatternColor& pattern, bool fill,
                            const Common::Matrix2D& page_mtx, AggRasterizer* ras) {
    const Shading shading = pattern.GetShading();
    const ColorSpace cs = shading.GetColorSpace();
    // The paint's own overprint flag, for the background and the shading.
    const bool overprint = fill ? gs.GetFillOverprint() : gs.GetStrokeOverprint();
    NColor background{};
    const bool has_background = shading.HasBackground();
    if (has_background) {
        Common::ColorComponents scratch;
        ctx.m_pixf.ConvertColor(cs, shading.GetBackground(), scratch, background.Data(), overprint, 1.0, 1, nullptr,
                                nullptr);
    }
    const Common::Matrix2D base = ctx.mp_reader ? ctx.mp_reader->GetPatternLevelMatrix(gs, fill) : Common::Matrix2D();
    const Common::Matrix2D matrix = page_mtx * base * pattern.GetMatrix();
    const bool whole_clip = ras && ras != &ctx.m_ras;
    RenderShading(ctx, shading, matrix, has_background ? &background : nullptr, whole_clip, overprint, &gs, &cs,
                  nullptr);
}

}  // namespace

void BitmapSpanSource::Generate(NColor* colours, Int32 x, Int32 y, UInt32 len) const {
    UInt32 first = 0, count = 0;
    if (BitmapRowInside(y, y_offset, bitmap.height)) BitmapInsideColumns(x, len, x_offset, bitmap.width, first, count);
    TransparentRecords(colours, 0, first);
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
    TransparentRecords(colours, first + count, len);
}

void SeparationBitmapSpanSource::Generate(NColor* colours, Int32 x, Int32 y, UInt32 len) const {
    UInt32 first = 0, count = 0;
    if (planes && BitmapRowInside(y, y_offset, bitmap.height))
        BitmapInsideColumns(x, len, x_offset, bitmap.width, first, count);
    TransparentRecords(colours, 0, first);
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
    TransparentRecords(colours, first + count, len);
}

void FillCoverage(PageRenderContext& ctx, const BitmapSpanSource& source, bool honour_cancel, bool overprint,
                  const GState* gs, const ColorSpace* cs, Int32 paint_kind, AggRasterizer* ras) {
    BitmapSpanSource copy = source;
    FillSpanRowsOnContext(ctx, copy, honour_cancel, cs, paint_kind, overprint, ras, gs);
}

void FillWithPattern(PageRenderContext& ctx, Element& element, bool fill, const Common::Matrix2D& page_mtx,
                     AggRasterizer* ras) {
    GState& gs = element.GetGState();
    const PatternColor& pattern = fill ? gs.GetFillPattern() : gs.GetStrokePattern();
    const int type = pattern.GetType();
    if (type == IPatternColor::e_shading) {
        FillWithShadingPattern(ctx, gs, pattern, fill, page_mtx, ras);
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

    // The spot plates the cell's content painted, for the separation pass.
    const PlaneList& plates = pattern_ctx->m_planes;
    const Int32 plate_count = PaintablePlateCount(pixf, plates, cell);

    if (repeat) {
        {
            PatternCellSpanGen gen(cell, 3, cell_mtx, step_x, step_y, components, pixel_size, 0);
            FillSpanRowsOnContext(ctx, gen.Span(), true, nullptr, 3, false, ras, nullptr);
        }
        if (plate_count > 0) {
            std::vector<UInt8> records;
            BitmapDescription interleaved;
            InterleavePlates(cell, pattern_ctx->m_pixf, plates, plate_count, pattern_ctx->m_pattern_cell_bytes,
                             records, interleaved);
            PatternCellSpanGen gen(interleaved, UInt32(plate_count), cell_mtx, step_x, step_y, plate_count,
                                   plate_count + 1, plate_count);
            FillSpanRowsOnContext(ctx, gen.Span(), true, nullptr, 3, false, ras, nullptr, &plates);
        }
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
    // The cell is 0 outside the box its copies composited into, when only
    // group composites drew it.
    const PixelBox* inked = pattern_ctx->m_target_boxed ? &pattern_ctx->m_target_box : nullptr;
    FillSpanRowsOnContext(ctx, source, true, nullptr, 3, false, ras, nullptr, nullptr, inked);
    if (plate_count > 0) {
        SeparationBitmapSpanSource separations;
        separations.pixel_size = pixel_size;
        separations.alpha_offset = Int32(pattern_ctx->m_pixf.m_num_channels);
        separations.bitmap = source.bitmap;
        separations.planes = &plates;
        FillSpanRowsOnContext(ctx, separations, true, nullptr, 3, false, ras, nullptr, &plates);
    }
}

}  // namespace kzr::PDF
