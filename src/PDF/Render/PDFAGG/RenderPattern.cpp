#include "PDF/Render/PDFAGG/RenderPattern.h"

#include <algorithm>
#include <cmath>

#include "Common/Exception.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/IElementReader.h"
#include "PDF/PatternColor.h"
#include "PDF/Rect.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"
#include "PDF/Render/PDFAGG/PathHinter.h"
#include "PDF/Render/PDFAGG/PatternFill.h"

namespace kzr::PDF {

namespace {

constexpr const char* kRenderPatternFile = "PDF/Render/PDFAGG/RenderPattern";
// A split matrix whose remainder is off a mirror of the axes by more than
// this renders the cell at its larger scale in both directions.
constexpr double kPatternAxisTolerance = 0.001;
// Steps below this many device pixels paint nothing.
constexpr double kPatternSmallestStep = 0.01;
// Steps up to this many pixels in both directions are drawn bi-level.
constexpr double kPatternTinyCell = 0.5;
// The element's device box is widened by this many pixels for a direct
// rendering.
constexpr double kPatternDirectMargin = 2;

bool PatternMatrixFinite(const Common::Matrix2D& m) {
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
           std::isfinite(m.h) && std::isfinite(m.v);
}

// The linear part of m after a scale of (sx, sy) is taken off, and whether
// it is a mirror of the axes (or none).
bool RemainderIsAxisAligned(const Common::Matrix2D& m, double sx, double sy) {
    const double a = m.a / sx, b = m.b / sx, c = m.c / sy, d = m.d / sy;
    const double tol = kPatternAxisTolerance;
    return !(std::fabs(std::fabs(a) - 1) > tol || std::fabs(std::fabs(d) - 1) > tol ||
             std::fabs(b) > tol || std::fabs(c) > tol);
}

// Copy indices that convert to integers exactly: far from the origin the
// steps no longer tell copies apart.
bool PatternIndexRange(double lo, double hi) {
    constexpr double kLimit = 9007199254740992.0;  // 2^53
    return std::fabs(lo) < kLimit && std::fabs(hi) < kLimit;
}

// What the pattern context takes of the page's context before its first
// cell.
void CopyPatternOptions(PageRenderContext& ctx, PageRenderContext& pattern_ctx, bool tiny,
                        std::vector<UInt8>& shape) {
    pattern_ctx.m_anti_aliasing = ctx.m_anti_aliasing && !tiny;
    pattern_ctx.m_thin_line_scale = ctx.m_thin_line_scale;
    pattern_ctx.m_thin_line_hinting = ctx.m_thin_line_hinting;
    pattern_ctx.m_thin_stroke_adjustment = ctx.m_thin_stroke_adjustment;
    if (pattern_ctx.m_caching) pattern_ctx.SetCaching(false);
    pattern_ctx.m_separation_planes = ctx.m_separation_planes;
    pattern_ctx.m_group_flags_off = ctx.m_group_flags_off;
    pattern_ctx.m_blend_modes_off = ctx.m_blend_modes_off;
    pattern_ctx.m_render_transforms = ctx.m_render_transforms;
    // What goes wrong inside a cell reaches the page's error callback.
    pattern_ctx.mp_error_proc = ctx.mp_error_proc;
    pattern_ctx.mp_error_data = ctx.mp_error_data;
    pattern_ctx.mp_pattern_work = ctx.mp_pattern_work;
    if (!shape.empty()) pattern_ctx.m_pixf.m_shape = shape.data();
}

// One copy of the pattern's content under the reader's pattern level:
// the level, the render transform and the hinter offset it opens, and the
// page's clip levels above the depth at its start, are closed however the
// drawing ends.
class PatternCellScope {
public:
    PatternCellScope(PageRenderContext& ctx, PageRenderContext& pattern_ctx, GState& gs, bool fill,
                     const Common::Matrix2D& k)
        : m_ctx(ctx), m_pattern_ctx(pattern_ctx), m_clip_depth(ctx.m_clip_stack.Depth()) {
        if (ctx.mp_hinter) ctx.mp_hinter->PushOffset(0, 0);
        try {
            ctx.mp_reader->PatternBegin(&gs, fill, true);
        } catch (...) {
            // A begin that throws opened no level.
            if (ctx.mp_hinter) ctx.mp_hinter->PopOffset();
            throw;
        }
        PushRenderTfmMatrix(pattern_ctx, k);
    }
    ~PatternCellScope() {
        PopRenderTfmMatrix(m_pattern_ctx);
        if (m_ctx.mp_hinter) m_ctx.mp_hinter->PopOffset();
        m_ctx.mp_reader->End();
        m_ctx.m_clip_stack.PopTo(m_ctx.m_ras, m_clip_depth);
    }
    PatternCellScope(const PatternCellScope&) = delete;
    PatternCellScope& operator=(const PatternCellScope&) = delete;

private:
    PageRenderContext& m_ctx;
    PageRenderContext& m_pattern_ctx;
    UInt32 m_clip_depth;
};

// One more copy under the outermost pattern fill; false once its work
// limit is reached (said once through the error callback).
bool TakePatternWork(PageRenderContext& ctx) {
    UInt64* work = ctx.mp_pattern_work;
    if (!work) return true;
    if (*work < kMaxPatternWork) {
        ++*work;
        return true;
    }
    if (*work == kMaxPatternWork) {
        ++*work;
        ctx.ReportRenderError("Error: tiling pattern copies stopped at their work limit");
    }
    return false;
}

// False when the work limit stopped the copy.
bool DrawPatternCopy(PageRenderContext& ctx, PageRenderContext& pattern_ctx, GState& gs, bool fill,
              const BitmapDescription& cell, Int32 pixel_size, const Common::Matrix2D& k, const Rect& clip,
              bool keep_plates) {
    if (!TakePatternWork(ctx) || !ctx.TakeNestedDraw()) return false;
    PatternCellScope scope(ctx, pattern_ctx, gs, fill, k);
    pattern_ctx.m_caller_target_blank = pattern_ctx.m_target_blank;
    pattern_ctx.m_caller_target_boxed = pattern_ctx.m_target_boxed;
    pattern_ctx.RenderContent(cell.mp_data, Int32(cell.m_width), Int32(cell.m_height), cell.m_stride, pixel_size,
                              pixel_size, 0, false, ctx.mp_reader, k, clip, ctx.mp_cancel, keep_plates);
    return true;
}

}  // namespace

bool GenerateTilingPattern(PageRenderContext& ctx, Element& element, bool fill, BitmapDescription& cell,
                           const Common::Matrix2D& page_mtx, AggTransAffine& cell_mtx, bool& repeat, double& step_x,
                           double& step_y, PageRenderContext& pattern_ctx, std::vector<UInt8>& shape) {
    GState& gs = element.GetGState();
    const PatternColor& pattern = fill ? gs.GetFillPattern() : gs.GetStrokePattern();
    if (pattern.GetType() != IPatternColor::e_colored_tiling_pattern &&
        pattern.GetType() != IPatternColor::e_uncolored_tiling_pattern) {
        return false;
    }
    if (!ctx.mp_reader) return false;

    const Common::Matrix2D m = page_mtx * ctx.mp_reader->GetPatternLevelMatrix(gs, fill) * pattern.GetMatrix();

    // The cell's scale: the scale of the split, equal in both directions
    // when what remains of the matrix turns the axes.
    double sx = 1, sy = 1;
    bool split = false;
    if (PatternMatrixFinite(m)) {
        Common::Matrix2D scale, stretch, rotation, translation;
        split = m.Decompose(scale, stretch, rotation, translation) && std::isfinite(scale.a) &&
                std::isfinite(scale.d) && scale.a != 0 && scale.d != 0;
        if (split) {
            sx = std::fabs(scale.a);
            sy = std::fabs(scale.d);
            if (!RemainderIsAxisAligned(m, scale.a, scale.d)) sx = sy = std::max(sx, sy);
            // Cell pixels to pattern space, then the pattern matrix.
            const Common::Matrix2D c = m * Common::Matrix2D(1 / sx, 0, 0, 1 / sy, 0, 0);
            cell_mtx.Multiply(AggTransAffine(c.a, c.b, c.c, c.d, c.h, c.v));
        }
    }

    Rect bbox = pattern.GetBBox();
    bbox.Normalize();
    const double wd = sx * bbox.Width();
    const double hd = sy * bbox.Height();
    if (!(wd > 0) || !(hd > 0) || !std::isfinite(wd) || !std::isfinite(hd)) return false;

    const double xstep = std::fabs(pattern.GetXStep());
    const double ystep = std::fabs(pattern.GetYStep());
    double xd = xstep * sx;
    double yd = ystep * sy;
    if (!(xd >= kPatternSmallestStep) || !(yd >= kPatternSmallestStep)) return false;
    if (!std::isfinite(xd) || !std::isfinite(yd)) return false;
    const bool tiny = xd <= kPatternTinyCell && yd <= kPatternTinyCell;

    // The separation plates a nested render collects can reach the page.
    const bool keep_plates = ctx.m_pixf.KeepsSeparations();
    const Int32 out_w = ctx.m_rbuf.width;
    const Int32 out_h = ctx.m_rbuf.height;
    repeat = split && xd <= out_w && yd <= out_h;
    UInt32 w, h;
    if (repeat) {
        w = UInt32(std::ceil(xd));
        h = UInt32(std::ceil(yd));
    } else {
        xd = out_w;
        yd = out_h;
        w = UInt32(std::max(out_w, 0));
        h = UInt32(std::max(out_h, 0));
    }
    step_x = xd;
    step_y = yd;
    if (w == 0 || h == 0) return false;

    const Int32 pixel_size = Int32(ctx.m_pixf.m_pix_width);
    const Int64 stride = (Int64(w) * pixel_size + 3) & ~Int64(3);
    std::vector<UInt8>& pixels = ctx.mp_paint->m_pixels;
    const UInt64 bytes = UInt64(stride) * h;
    const UInt64 shape_bytes = ctx.m_pixf.m_shape ? UInt64(w) * h : 0;
    const UInt64 held = ctx.m_pattern_cell_bytes + bytes + shape_bytes;
    if (held > kMaxPatternCellBytes) {
        Common::ReportText({"held_cell_bytes <= kMaxPatternCellBytes", __LINE__, kRenderPatternFile,
                            "GenerateTilingPattern"},
                           "pattern cells need too much memory");
    }
    pattern_ctx.m_pattern_cell_bytes = held;
    // A cell of the same length is cleared where the last one may have set
    // bytes.
    GroupLayerDirt& dirt = ctx.mp_paint->m_pixels_dirt;
    if (pixels.size() != bytes) pixels.assign(bytes, 0);
    else ClearGroupLayerDirt(pixels.data(), bytes, dirt);
    dirt = GroupLayerDirt{};
    // Blank until a copy draws into it; however the drawing ends, what the
    // copies set is known while only group composites drew.
    pattern_ctx.m_target_blank = true;
    pattern_ctx.m_target_boxed = true;
    pattern_ctx.m_target_box = PixelBox();
    struct RecordDirt {
        GroupLayerDirt& dirt;
        const PageRenderContext& cell_ctx;
        UInt64 stride, row_pixels;
        ~RecordDirt() {
            if (!cell_ctx.m_target_boxed) return;
            const PixelBox& b = cell_ctx.m_target_box;
            GroupLayerDirt d = GroupLayerDirt::Nowhere();
            if (!b.Empty()) {
                // Bytes past a row's pixels: whole rows.
                const UInt64 ps = cell_ctx.m_pixf.m_pix_width;
                const bool packed = stride == row_pixels * ps;
                d.m_stride = stride;
                d.m_row0 = UInt64(b.m_y0);
                d.m_row1 = UInt64(b.m_y1);
                d.m_col0 = packed ? UInt64(b.m_x0) * ps : 0;
                d.m_col1 = packed ? UInt64(b.m_x1) * ps : stride;
            }
            dirt = d;
        }
    } record_dirt{dirt, pattern_ctx, UInt64(stride), UInt64(w)};
    if (ctx.m_pixf.m_shape) {
        if (shape.size() != UInt64(w) * h) shape.assign(UInt64(w) * h, 0);
        else std::fill(shape.begin(), shape.end(), UInt8(0));
    }
    cell.mp_data = pixels.data();
    cell.m_width = w;
    cell.m_height = h;
    cell.m_stride = stride;
    cell.m_components = UInt32(pixel_size);
    cell.m_bits_per_component = 8;

    CopyPatternOptions(ctx, pattern_ctx, tiny, shape);

    if (repeat) {
        // Copy (i, j) of the pattern box lies at (x0 + i xd, y0 + j yd) in
        // cell pixels; those that reach into the cell are drawn, each
        // clipped to its box and the cell. Counted in whole steps, so that
        // a position far from the origin cannot stall the walk.
        const double x0 = bbox.x1 * sx;
        const double y0 = bbox.y1 * sy;
        double box_w = wd, box_h = hd;
        auto copies = [&](double& i0, double& i1, double& j0, double& j1) {
            i0 = std::ceil(-(x0 + box_w) / xd);
            i1 = std::ceil((double(w) - x0) / xd);
            j0 = std::ceil(-(y0 + box_h) / yd);
            j1 = std::ceil((double(h) - y0) / yd);
            return std::max(i1 - i0, 0.0) * std::max(j1 - j0, 0.0);
        };
        double i0, i1, j0, j1;
        const double count = copies(i0, i1, j0, j1);
        if (!(count < kMaxPatternCells)) {
            // A box that overlaps too many of its copies: each copy keeps
            // its own step only, which bounds the copies by the cell size.
            Common::Warn({"total_copies < kMaxPatternCells", __LINE__, kRenderPatternFile, "GenerateTilingPattern"},
                         "tiling pattern box overlaps too many copies; cut to one step");
            box_w = std::min(box_w, xd);
            box_h = std::min(box_h, yd);
            if (!(copies(i0, i1, j0, j1) < kMaxPatternCells)) return true;
        }
        if (!PatternIndexRange(i0, i1) || !PatternIndexRange(j0, j1)) return true;
        const Rect cell_rect(0, 0, double(w), double(h));
        for (Int64 j = Int64(j0); j < Int64(j1); ++j) {
            const double y = double(j) * yd;
            for (Int64 i = Int64(i0); i < Int64(i1); ++i) {
                const double x = double(i) * xd;
                const Rect copy(x0 + x, y0 + y, x0 + x + box_w, y0 + y + box_h);
                Rect r;
                if (!Rect::IntersectRect(r, copy, cell_rect) || !(r.Width() > 0) || !(r.Height() > 0)) continue;
                const Common::Matrix2D k(sx, 0, 0, sy, x, y);
                const Common::Matrix2D k_inv = k.Inverse();
                double cx1 = r.x1, cy1 = r.y1, cx2 = r.x2, cy2 = r.y2;
                k_inv.Mult(cx1, cy1);
                k_inv.Mult(cx2, cy2);
                Rect clip(cx1, cy1, cx2, cy2);
                clip.Normalize();
                if (!DrawPatternCopy(ctx, pattern_ctx, gs, fill, cell, pixel_size, k, clip, keep_plates)) return true;
            }
        }
        return true;
    }

    // Direct rendering: every copy of the pattern that can touch the
    // element, drawn once at output size.
    if (!PatternMatrixFinite(m) || m.Determinant() == 0) return false;
    const Common::Matrix2D m_inv = m.Inverse();
    Rect area;
    if (!element.GetBBox(area)) area = Rect(0, 0, out_w, out_h);
    ctx.TransformRect(area, page_mtx);
    if (!Rect::IntersectRect(area, area, Rect(0, 0, out_w, out_h))) return false;
    const double margin = kPatternDirectMargin;
    area = Rect(area.x1 - margin, area.y1 - margin, area.x2 + margin, area.y2 + margin);
    ctx.TransformRect(area, m_inv);
    if (!(area.Width() > 0) || !(area.Height() > 0)) return false;
    if (!(xstep > 0) || !(ystep > 0)) return false;
    Rect clip = ctx.m_clip_stack.TopRect();
    ctx.TransformRect(clip, m_inv);
    const double fw = w, fh = h;
    const double i0 = std::floor(std::max(area.x1 - bbox.x2, clip.x1 - 2 * fw) / xstep);
    const double i1 = std::ceil(std::min(area.x2 - bbox.x1, clip.x2 + 2 * fw) / xstep);
    const double j0 = std::floor(std::max(area.y1 - bbox.y2, clip.y1 - 2 * fh) / ystep);
    const double j1 = std::ceil(std::min(area.y2 - bbox.y1, clip.y2 + 2 * fh) / ystep);
    if (!PatternIndexRange(i0, i1) || !PatternIndexRange(j0, j1)) return false;
    if (i1 <= i0 || j1 <= j0) return true;
    if (!((j1 - j0) * (i1 - i0) < kMaxPatternCells)) {
        Common::ReportText({"total_pattern_cells < kMaxPatternCells", 375, kRenderPatternFile,
                            "GenerateTilingPattern"},
                           "too many cells in pattern");
    }
    for (Int64 j = Int64(j0); j < Int64(j1); ++j) {
        for (Int64 i = Int64(i0); i < Int64(i1); ++i) {
            const Common::Matrix2D k = m * Common::Matrix2D(1, 0, 0, 1, double(i) * xstep, double(j) * ystep);
            if (!DrawPatternCopy(ctx, pattern_ctx, gs, fill, cell, pixel_size, k, bbox, keep_plates)) return true;
        }
    }
    return true;
}

}  // namespace kzr::PDF
