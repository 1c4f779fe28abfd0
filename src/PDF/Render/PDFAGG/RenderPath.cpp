// Path elements into pixels: the fill, the stroke and the clip of one path
// element. A plain fill of separate closed shapes is drawn shape by shape; a
// fill that must not show through its stroke is painted inside a knockout
// clip (its coverage less the stroke's); a thin fill that the hinter reduced
// to lines gets a hairline along its centre.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Common/ColorComponents.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementBBox.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/ShadowElement.h"
#include "PDF/Render/PDFAGG/AggCombineShapes.h"
#include "PDF/Render/PDFAGG/AggScanlineStorage.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"
#include "PDF/Render/PDFAGG/PathHinter.h"
#include "PDF/Render/PDFAGG/PatternFill.h"
#include "PDF/Render/PDFAGG/SolidFill.h"

namespace kzr::PDF {

namespace {

// Paint alpha of an opacity: truncate(a x 255) below 1, else 255 (also for
// a NaN).
UInt8 PaintAlpha(double a) {
    if (!(a < 1)) return 255;
    if (!(a > 0)) return 0;
    return static_cast<UInt8>(a * 255.0);
}

// The paint of one fill or stroke: its colour, overprint and opacity. The
// space and the colour are the state's own, not copies (a copy of a
// document's space takes its resource lock, for every glyph); the state
// does not change while one element is drawn.
struct PathPaint {
    const ColorSpace& cs;
    const Common::ColorComponents& colour;
    double alpha;
    bool overprint;
};

PathPaint FillPaint(const GState& gs) {
    return {gs.GetFillColorSpaceRef(), gs.GetFillColor(), gs.GetFillAlpha(), gs.GetFillOverprint()};
}
PathPaint StrokePaint(const GState& gs) {
    return {gs.GetStrokeColorSpaceRef(), gs.GetStrokeColor(), gs.GetStrokeAlpha(), gs.GetStrokeOverprint()};
}

// Paints the coverage loaded into ras in the paint's colour, through the
// clip stack; a pattern paint (the element's fill or stroke pattern) with
// its pattern, page_mtx mapping the content's default user space to
// device pixels.
void PaintCoverage(PageRenderContext& ctx, AggRasterizer& ras, const GState& gs, const PathPaint& paint,
                   Element& element, bool fill, const Common::Matrix2D& page_mtx) {
    PixFmt& pixf = ctx.m_pixf;
    pixf.m_const_alpha = PaintAlpha(paint.alpha);
    pixf.m_shape_from_alpha = pixf.m_shape != nullptr && gs.GetAlphaIsShape();
    // Pattern cells come at full opacity and the pixel format applies the
    // alpha; the solid fill puts it into its colour.
    if (paint.cs.GetType() == ColorSpace::e_pattern) {
        pixf.m_alpha_in_colour = false;
        FillWithPattern(ctx, element, fill, page_mtx, &ras);
        return;
    }
    pixf.m_alpha_in_colour = true;
    FillSolid(ctx, paint.cs, paint.colour, paint.overprint, &gs, &ras, paint.alpha);
}

// The knockout of a fill under its stroke: a clip level whose coverage is
// the fill's less the stroke's, over the fill and stroke outlines loaded
// into rasterisers of their own. The level goes with the scope (after the
// fill), so the stroke is not clipped by it.
class KnockoutClip {
public:
    KnockoutClip(PageRenderContext& ctx, const Element& element) : m_ctx(ctx) {
        ClipStack& clip = ctx.m_clip_stack;
        int32_t gamma[256];
        std::copy(ctx.m_ras.GammaTable(), ctx.m_ras.GammaTable() + 256, gamma);
        for (AggRasterizer* ras : {&m_fill_ras, &m_stroke_ras}) {
            clip.ArmRasterizer(*ras);
            ras->SetGammaTable(gamma);
        }
        // Neither outline is hinted: the two must stay in step.
        ctx.PrepareStroke(element, m_stroke_ras, false, true, nullptr, 1.0);
        ctx.PrepareFill(element, m_fill_ras, false);

        AggScanlineStorage stroke_rows;
        AggScanlineP8 sl;
        m_stroke_ras.RenderToStorage(sl, stroke_rows);
        AggScanlineStorage knockout;
        AggScanlineP8 sla;
        AggScanlineP8 slb;
        AggCombineShapes(BoolAMinusB, m_fill_ras, stroke_rows, sla, slb, sl, knockout, ctx.mp_cancel);

        clip.Push();
        if (ctx.mp_hinter) ctx.mp_hinter->PushClip();
        m_pushed = true;
        clip.ResolveDeferredClips();
        clip.ClipToCoverage(knockout, clip.Depth() - 1);
    }
    ~KnockoutClip() { End(); }
    KnockoutClip(const KnockoutClip&) = delete;
    KnockoutClip& operator=(const KnockoutClip&) = delete;

    void End() noexcept {
        if (!m_pushed) return;
        m_pushed = false;
        m_ctx.m_clip_stack.Pop(m_ctx.m_ras);
        if (m_ctx.mp_hinter) m_ctx.mp_hinter->PopClip();
    }

    AggRasterizer m_fill_ras;
    AggRasterizer m_stroke_ras;

private:
    PageRenderContext& m_ctx;
    bool m_pushed = false;
};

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

// The parts' copies of the path data kept on a thread for its next path
// (every glyph outline passes here); above this many bytes they are freed
// after the path.
constexpr size_t kMaxKeptPartBytes = size_t{1} << 20;

// The shadows and boxes of RenderInParts, kept per thread between paths so
// that glyph after glyph reuses their storage. A nested use on the same
// thread takes a fresh set.
// Where a part's operators and points lie in the path.
struct PartRange {
    Int32 op_begin, op_end;
    UInt64 pt_begin, pt_end;
};

struct PartScratch {
    std::vector<ShadowElement> parts;
    // The most bytes of path data each of the parts has held.
    std::vector<size_t> part_bytes;
    std::vector<Rect> boxes;
    std::vector<PartRange> ranges;
    // The sum of part_bytes.
    size_t held_bytes = 0;
    bool busy = false;
};

class PartScratchUse {
public:
    PartScratchUse() {
        thread_local PartScratch kept;
        if (!kept.busy) {
            mp_kept = &kept;
            kept.busy = true;
            m_parts.swap(kept.parts);
            m_part_bytes.swap(kept.part_bytes);
            m_boxes.swap(kept.boxes);
            m_ranges.swap(kept.ranges);
            std::swap(m_held_bytes, kept.held_bytes);
        }
        m_boxes.clear();
        m_ranges.clear();
    }
    ~PartScratchUse() {
        if (!mp_kept) return;
        const size_t bytes = m_parts.capacity() * (sizeof(ShadowElement) + sizeof(size_t)) +
                             m_boxes.capacity() * sizeof(Rect) + m_ranges.capacity() * sizeof(PartRange) +
                             m_held_bytes;
        if (bytes <= kMaxKeptPartBytes) {
            // The wrapped element goes with its path.
            for (size_t i = 0; i < m_used; ++i) m_parts[i].Reset(nullptr);
            m_parts.swap(mp_kept->parts);
            m_part_bytes.swap(mp_kept->part_bytes);
            m_boxes.swap(mp_kept->boxes);
            m_ranges.swap(mp_kept->ranges);
            std::swap(m_held_bytes, mp_kept->held_bytes);
        }
        mp_kept->busy = false;
    }
    PartScratchUse(const PartScratchUse&) = delete;
    PartScratchUse& operator=(const PartScratchUse&) = delete;

    // Part i: element with the operators and points given, made or reset.
    ShadowElement& SetPart(size_t i, Element& element, const UInt8* ops, Int32 op_count, const double* pts,
                           Int32 pt_count) {
        if (i < m_parts.size()) {
            m_parts[i].Reset(&element);
        } else {
            m_parts.emplace_back(&element);
            m_part_bytes.push_back(0);
        }
        m_used = std::max(m_used, i + 1);
        ShadowElement& part = m_parts[i];
        part.SetPathTypes(ops, op_count);
        part.SetPathPoints(pts, pt_count);
        const size_t bytes = size_t(op_count) + size_t(pt_count) * sizeof(double);
        if (bytes > m_part_bytes[i]) {
            m_held_bytes += bytes - m_part_bytes[i];
            m_part_bytes[i] = bytes;
        }
        return part;
    }
    ShadowElement& Part(size_t i) noexcept { return m_parts[i]; }
    std::vector<Rect>& Boxes() noexcept { return m_boxes; }
    std::vector<PartRange>& Ranges() noexcept { return m_ranges; }

private:
    PartScratch* mp_kept = nullptr;
    std::vector<ShadowElement> m_parts;
    std::vector<size_t> m_part_bytes;
    std::vector<Rect> m_boxes;
    std::vector<PartRange> m_ranges;
    size_t m_held_bytes = 0;
    // Parts set by this use.
    size_t m_used = 0;
};

// Whether a part with this box may be cut off after the parts of boxes
// (none of them overlapping it; the last part must neither contain nor lie
// inside one of them either).
bool PartFits(const std::vector<Rect>& boxes, const Rect& box, bool last) {
    for (const Rect& earlier : boxes) {
        if (BoxesOverlap(box, earlier)) return false;
        if (last && (BoxContains(box, earlier) || BoxContains(earlier, box))) return false;
    }
    return true;
}

// The cuts of a path element's path found in one walk of its operators,
// each part's box (that of its slice's control points through ctm, as
// GetPathControlBBox and TransformedBox give it) grown on the way, its
// points taken in the same order. The first part's box is made only once a
// second part follows it: a path of one part (most glyphs) needs none.
// Gives 0 when the path does not split, 1 when it splits (ranges and boxes
// hold the parts), -1 at a retired point, whose numbers the box of a slice
// does not take, so that the slices' own boxes must decide. Out of line,
// so that the box stays in registers.
[[gnu::noinline]] int WalkParts(const UInt8* ops, Int32 op_count, const double* pts, UInt64 pt_count,
                                const Common::Matrix2D& ctm, std::vector<Rect>& boxes,
                                std::vector<PartRange>& ranges) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool any = false;
    auto add = [&](double x, double y) { IncludeControlPoint(x, y, x1, y1, x2, y2, any); };
    // A move-to's point waits for a further operator of the part: the
    // slice's last operator adds nothing when it is a move-to.
    const double* held = nullptr;
    auto release = [&] {
        if (!held) return;
        add(held[0], held[1]);
        held = nullptr;
    };
    // The points of an operator other than a close-path (p: its numbers).
    auto take_points = [&](UInt8 op, const double* p) {
        release();
        switch (op) {
            case Element::e_moveto: held = p; break;
            case Element::e_lineto: add(p[0], p[1]); break;
            case Element::e_cubicto:
                add(p[0], p[1]);
                add(p[2], p[3]);
                add(p[4], p[5]);
                break;
            case Element::e_conicto:
                add(p[0], p[1]);
                add(p[2], p[3]);
                break;
            case Element::e_rect:
                add(p[0], p[1]);
                add(p[0] + p[2], p[1] + p[3]);
                break;
            default: break;
        }
    };
    // The part's box; false without a point or when not finite.
    auto take = [&](Rect& box) {
        const bool had = any;
        any = false;
        held = nullptr;
        if (!had) return false;
        TransformedBox(ctm, box, x1, y1, x2, y2);
        return std::isfinite(box.x1) && std::isfinite(box.y1) && std::isfinite(box.x2) && std::isfinite(box.y2);
    };

    // Whether the walk grows the current part's box: from the second part
    // on.
    bool boxing = false;
    UInt64 cursor = 0;
    Int32 part_op = 0;
    UInt64 part_pt = 0;
    for (Int32 i = 0; i < op_count; ++i) {
        const UInt8 op = ops[i];
        const UInt64 n = OperatorNumbers(op);
        // Path data short of its numbers is left to the plain route.
        if (cursor + n > pt_count) return 0;
        if (op == 7) return -1;
        const double* p = pts + cursor;
        cursor += n;
        if (op != Element::e_closepath) {
            if (boxing) take_points(op, p);
            continue;
        }
        // A close-path that cuts ends its part's slice before it.
        if (cursor < part_pt + 2 || (pts[cursor - 2] == pts[part_pt] && pts[cursor - 1] == pts[part_pt + 1])) {
            if (boxing) release();
            continue;
        }
        if (!boxing) {
            // The first cut: a path that ends with it is one part.
            if (i + 1 == op_count) return 0;
            UInt64 at = 0;
            for (Int32 k = 0; k < i; ++k) {
                const UInt8 first_op = ops[k];
                const double* q = pts + at;
                at += OperatorNumbers(first_op);
                if (first_op == Element::e_closepath)
                    release();
                else
                    take_points(first_op, q);
            }
            boxing = true;
        }
        Rect box;
        if (!take(box) || !PartFits(boxes, box, false)) return 0;
        boxes.push_back(box);
        ranges.push_back({part_op, i, part_pt, cursor});
        part_op = i + 1;
        part_pt = cursor;
    }
    if (part_op < op_count) {
        // A single part gives no split whatever its box.
        if (boxes.empty()) return 0;
        Rect box;
        if (!take(box) || !PartFits(boxes, box, true)) return 0;
        boxes.push_back(box);
        ranges.push_back({part_op, op_count, part_pt, cursor});
    }
    return boxes.size() >= 2 ? 1 : 0;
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

    PartScratchUse scratch;
    std::vector<Rect>& boxes = scratch.Boxes();
    std::vector<PartRange>& ranges = scratch.Ranges();
    // A part's box is its path's box as the part's element would give it:
    // a path element that is not stroked has the box of its control points
    // through the element's matrix, when finite. The parts' elements are
    // made only once the path splits.
    const bool path_element = element.GetType() == Element::e_path;
    const Common::Matrix2D ctm = path_element ? element.GetCTM() : Common::Matrix2D();
    int walked = -1;
    if (path_element) {
        walked = WalkParts(ops, op_count, pts, static_cast<UInt64>(pt_count), ctm, boxes, ranges);
        if (walked == 0) return false;
    }
    if (walked < 0) {
        boxes.clear();
        ranges.clear();
        auto part_box = [&](const PartRange& r, Rect& box) {
            if (!path_element) {
                ShadowElement& part = scratch.SetPart(0, element, ops + r.op_begin, r.op_end - r.op_begin,
                                                      pts + r.pt_begin, static_cast<Int32>(r.pt_end - r.pt_begin));
                return part.GetBBox(box);
            }
            double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            if (!GetPathControlBBox(pts + r.pt_begin, static_cast<Int32>(r.pt_end - r.pt_begin), ops + r.op_begin,
                                    r.op_end - r.op_begin, x1, y1, x2, y2))
                return false;
            TransformedBox(ctm, box, x1, y1, x2, y2);
            return std::isfinite(box.x1) && std::isfinite(box.y1) && std::isfinite(box.x2) && std::isfinite(box.y2);
        };
        auto cut = [&](Int32 op_begin, Int32 op_end, UInt64 pt_begin, UInt64 pt_end, bool last) {
            const PartRange range{op_begin, op_end, pt_begin, pt_end};
            Rect box;
            if (!part_box(range, box) || !PartFits(boxes, box, last)) return false;
            boxes.push_back(box);
            ranges.push_back(range);
            return true;
        };

        UInt64 cursor = 0;
        Int32 part_op = 0;
        UInt64 part_pt = 0;
        for (Int32 i = 0; i < op_count; ++i) {
            const UInt64 n = OperatorNumbers(ops[i]);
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
        if (boxes.size() < 2) return false;
    }
    for (size_t i = 0; i < ranges.size(); ++i) {
        const PartRange& r = ranges[i];
        scratch.SetPart(i, element, ops + r.op_begin, r.op_end - r.op_begin, pts + r.pt_begin,
                        static_cast<Int32>(r.pt_end - r.pt_begin));
    }
    for (size_t i = 0; i < ranges.size(); ++i) {
        RenderPathElement(ctx, base, scratch.Part(i), paint_nothing, glyph_outline, true);
    }
    return true;
}

// The hinter's centre line of the fill just drawn, as a stroked copy of the
// element, when the fill was thin enough to leave one; null otherwise.
std::unique_ptr<ShadowElement> CentreLine(PageRenderContext& ctx, Element& element) {
    PathHinter* hinter = ctx.mp_hinter;
    if (!hinter || hinter->IsStrokeMode()) return nullptr;
    const PathHintView<uint8_t> ops = hinter->GetHairlineOps();
    const PathHintView<double> coords = hinter->GetHairlineCoords();
    if (ops.count < 2) return nullptr;
    auto line = std::make_unique<ShadowElement>(&element);
    line->SetPathTypes(ops.data, static_cast<Int32>(ops.count));
    line->SetPathPoints(coords.data, static_cast<Int32>(coords.count));
    line->SetPathStroke(true);
    const Rect& box = ctx.m_element_box;
    if (box.Width() == 0 || box.Height() == 0) line->SetPathFill(false);
    return line;
}

// Intersects the clip stack's top level with the element's path under its
// clip rule; a path without operators leaves the clip as it is. A hinted
// rectangle only narrows the top clip rectangle, and any other polygon is
// recorded to be rasterised once a mask is asked for: neither costs a mask
// of its own. Curves, and paths the hinter did not move, are rasterised.
void ApplyClipPath(PageRenderContext& ctx, Element& element, bool hint) {
    if (element.GetPathTypesCount() <= 0 || !element.GetPathTypes()) return;
    AggRasterizer& ras = ctx.m_ras;
    ClipStack& clip = ctx.m_clip_stack;
    const bool non_zero = element.IsClipWindingFill();
    // The hinter reads the fill's rule from the element.
    std::unique_ptr<ShadowElement> ruled;
    if (element.IsWindingFill() != non_zero) {
        ruled = std::make_unique<ShadowElement>(&element);
        ruled->SetWindingFill(non_zero);
    }
    const Element& path = ruled ? *ruled : element;

    ras.Reset();
    ras.SetFillRule(non_zero ? AggRasterizer::kNonZero : AggRasterizer::kEvenOdd);
    PathHinter& hinter = ctx.mp_hinter ? *ctx.mp_hinter : static_cast<PathHinter&>(ctx.m_fill.m_unhinted);
    PathHintScope scope = hinter.BeginPath(path, non_zero);
    if (ctx.m_thin_line_hinting) scope.AddFlags(PathHinter::e_grid_fit);
    if (!ctx.m_anti_aliasing) scope.AddFlags(PathHinter::e_no_anti_alias);
    if (hint) hinter.HintFill(path, ctx.m_render_matrix);
    // A path without a segment encloses nothing: the clip becomes empty.
    if (hinter.IsEmpty()) {
        clip.ClipToRasterizer(ras, nullptr);
        return;
    }

    FillSetup& fill = ctx.m_fill;
    // The hinted form when the hinter moved the path (unless a polygon's
    // snapping left it without width), else the transformed path the
    // hinter read; without either the element's own path is fed.
    const int32_t kind = hinter.GetShapeKind();
    const bool hinted = hinter.IsHinted() && (kind == PathHinter::e_rect_kind || hinter.GetHintedBBox().Width() != 0);
    Rect bounds = hinted ? hinter.GetHintedBBox() : hinter.GetBBox();
    const PathHintView<uint8_t> ops = hinted ? hinter.GetHintedOps() : hinter.GetOps();
    const PathHintView<double> coords = hinted ? hinter.GetHintedCoords() : hinter.GetCoords();
    if (!hint || ops.count == 0) {
        fill.m_path.Attach(path.GetPathTypes(), UInt32(path.GetPathTypesCount()), path.GetPathPoints(),
                           UInt32(std::max<Int32>(path.GetPathPointCount(), 0)));
        fill.m_curve_source.SetMatrix(ctx.m_render_matrix);
        ras.AddCurvePath(fill.m_curve_source);
        clip.ClipToRasterizer(ras, nullptr);
        return;
    }

    const bool four_points = coords.count >= 8;
    if (kind == PathHinter::e_rect_kind && four_points) {
        clip.IntersectTopRect(ras, RectanglePathBounds(coords.data));
        return;
    }
    if (kind == PathHinter::e_polygon_kind) {
        if (four_points && IsRectanglePath(ops.data, Int32(ops.count), coords.data, Int32(coords.count))) {
            clip.IntersectTopRect(ras, RectanglePathBounds(coords.data));
        } else {
            clip.PushPathClip(ops.data, ops.count, coords.data, coords.count, ras, &bounds);
        }
        return;
    }
    // A curved device path: fed without the render matrix.
    fill.m_path.Attach(ops.data, ops.count, coords.data, coords.count);
    const Common::Matrix2D saved = ctx.m_render_matrix;
    ctx.m_render_matrix = Common::Matrix2D();
    fill.m_curve_source.SetMatrix(ctx.m_render_matrix);
    ras.AddCurvePath(fill.m_curve_source);
    ctx.m_render_matrix = saved;
    clip.ClipToRasterizer(ras, &bounds);
}

}  // namespace

void RenderPathElement(PageRenderContext& ctx, const Common::Matrix2D& base, Element& element, bool paint_nothing,
                       bool glyph_outline, bool is_part) {
    const bool filled = element.IsFilled();
    const bool stroked = element.IsStroked();
    const bool clipping = element.IsClippingPath();
    // A path both stroked and filled or clipped is not hinted: the outlines
    // must stay in step.
    bool hint = !glyph_outline && ctx.m_path_hinting && !(stroked && (filled || clipping));
    const GState& gs = element.GetGState();
    const bool knockout = !paint_nothing && NeedsStrokeFillGroup(element);
    // The fill's paint, read from the state once: for the split test and
    // for the fill.
    std::optional<PathPaint> fill_paint;
    auto fill_paint_of = [&]() -> const PathPaint& {
        if (!fill_paint) fill_paint.emplace(FillPaint(gs));
        return *fill_paint;
    };

    if (!knockout && !is_part && filled && !stroked && !clipping &&
        fill_paint_of().cs.GetType() != ColorSpace::e_pattern &&
        RenderInParts(ctx, base, element, paint_nothing, glyph_outline)) {
        return;
    }

    ctx.m_render_matrix = base * element.GetCTM();
    PixFmtStateScope state(ctx.m_pixf);

    std::unique_ptr<KnockoutClip> knockout_clip;
    if (knockout) {
        hint = false;
        knockout_clip = std::make_unique<KnockoutClip>(ctx, element);
    }

    std::unique_ptr<ShadowElement> centre;
    if (!paint_nothing && filled) {
        AggRasterizer* ras = &ctx.m_ras;
        if (knockout_clip) {
            ras = &knockout_clip->m_fill_ras;
        } else {
            ctx.PrepareFill(element, *ras, hint);
        }
        PaintCoverage(ctx, *ras, gs, fill_paint_of(), element, true, base);
        if (ctx.m_path_hinting && !stroked && !clipping && !glyph_outline) centre = CentreLine(ctx, element);
    }
    if (knockout_clip) knockout_clip->End();

    if (!paint_nothing && (stroked || centre)) {
        AggRasterizer* ras = &ctx.m_ras;
        if (knockout_clip) {
            ras = &knockout_clip->m_stroke_ras;
        } else if (centre) {
            const double hairline = 0;
            ctx.PrepareStroke(*centre, *ras, hint, true, &hairline, 1.0);
        } else {
            ctx.PrepareStroke(element, *ras, hint, true, nullptr, 1.0);
        }
        PaintCoverage(ctx, *ras, gs, centre ? FillPaint(gs) : StrokePaint(gs), element, !stroked, base);
        AggConvCurve& curves = ctx.m_fill.m_stroke_curves;
        curves.SetApproximationScale(0);
        curves.SetAngleTolerance(0);
    }

    // Clips are hinted whenever hinting is on (for a hinted fill above, the
    // hinter gives the same path again), glyph outlines excepted.
    if (clipping) ApplyClipPath(ctx, element, !glyph_outline && ctx.m_path_hinting);
}

}  // namespace kzr::PDF
