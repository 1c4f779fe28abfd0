// Path elements: painted paths become XPS paths, clipping paths clip
// canvases that stay open until the graphics level that set them closes.
#include <algorithm>
#include <cmath>

#include "Common/ColorComponents.h"
#include "Common/Exception.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/GState.h"
#include "Tesselink/Helpers.h"
#include "Tesselink/TesselinkImpl.h"
#include "XPS/Brushes.h"
#include "XPS/Color.h"
#include "XPS/FixedPage.h"

namespace kzr::tesselink {

namespace {

// A colour space paints unless it is a Separation or DeviceN space whose
// colorant is None.
bool Paints(const PDF::ColorSpace& cs) {
    // An empty space is answered first, so GetType and IsNone are asked only of a space that
    // exists.
    if (cs.IsEmpty()) return true;
    const int type = cs.GetType();
    if (type != PDF::ColorSpace::e_separation && type != PDF::ColorSpace::e_device_n) return true;
    return !cs.IsNone();
}

bool IsPatternSpace(const PDF::ColorSpace& cs) {
    return !cs.IsEmpty() && cs.GetType() == PDF::ColorSpace::e_pattern;
}

// Text follows the PDF render modes: 0 fills, 1 strokes, 2 does both, 3 does neither, and 4 to 7
// repeat these while adding to the clip. Elements that are neither path nor text count as filled
// and not stroked, so their visibility rests on the fill colour space alone.
bool IsFilled(PDF::Element& element) {
    switch (element.GetType()) {
        case PDF::Element::e_path: return element.IsFilled();
        case PDF::Element::e_text: {
            const int mode = element.GetGState().GetTextRenderMode();
            return mode == 0 || mode == 2 || mode == 4 || mode == 6;
        }
        default: return true;
    }
}

bool IsStroked(PDF::Element& element) {
    switch (element.GetType()) {
        case PDF::Element::e_path: return element.IsStroked();
        case PDF::Element::e_text: {
            const int mode = element.GetGState().GetTextRenderMode();
            return mode == 1 || mode == 2 || mode == 5 || mode == 6;
        }
        default: return false;
    }
}

// The alpha goes into the colour itself, not into an opacity on the brush. With an empty space no
// conversion runs and rgb keeps its initial components.
std::unique_ptr<xps::SolidColorBrush> SolidBrush(const PDF::ColorSpace& cs, const Common::ColorComponents& color,
                                                 double alpha) {
    Common::ColorComponents rgb;
    if (!cs.IsEmpty()) cs.Convert2RGB(color, rgb);
    return std::make_unique<xps::SolidColorBrush>(xps::Color(xps::Color::e_srgb, alpha, rgb[0], rgb[1], rgb[2]));
}

void ThrowCorruptPathData() { KZR_FAIL("Corrupted path data."); }

}  // namespace

// Walks two arrays in step: ops names the segments and at is the cursor into values, moved on by
// 2, 4 or 6 numbers per drawing operator. (cx, cy) is the current point and (sx, sy) the start of
// the subpath, to which a close returns.
void TesselinkImpl::AddPathData(xps::ElementFactory& builder, const double* values, Int64 value_count,
                                const UInt8* ops, Int64 op_count, bool nonzero) {
    // Without operators the geometry still receives one move to the origin. The fill rule is left
    // untouched on this way out.
    if (op_count <= 0 || !ops) {
        builder.MoveTo(false, 0, 0);
        return;
    }
    builder.SetFillRule(nonzero);
    double cx = 0, cy = 0, sx = 0, sy = 0;
    // Starts as true so that a close before any segment adds nothing.
    bool closed = true;
    Int64 at = 0;
    const auto need = [&](Int64 n) {
        // Has to run before values is read. Comparing what is left with n, instead of at + n with
        // the count, cannot overflow, and a null array fails for every operator that takes
        // operands.
        if (!values || value_count - at < n) ThrowCorruptPathData();
    };
    for (Int64 i = 0; i < op_count; ++i) {
        switch (ops[i]) {
            case PDF::Element::e_moveto:
                need(2);
                cx = sx = values[at];
                cy = sy = values[at + 1];
                at += 2;
                builder.MoveTo(false, cx, cy);
                closed = false;
                break;
            case PDF::Element::e_lineto: {
                need(2);
                double x = values[at], y = values[at + 1];
                at += 2;
                // A line that ends where it starts gets a slightly moved end, so it keeps some
                // length. The moved point becomes the current one: after a move to (5, 5), the
                // first line to (5, 5) is nudged, while a second one starts from the nudged x and
                // goes through unchanged.
                if (x == cx && y == cy) x = Nudge(x);
                builder.LineTo(false, x, y);
                cx = x;
                cy = y;
                closed = false;
                break;
            }
            case PDF::Element::e_cubicto: {
                need(6);
                const double* v = values + at;
                at += 6;
                double x = v[4], y = v[5];
                // Only the end points are compared, so a curve that loops back to its start is
                // nudged as well, whatever its control points are.
                if (x == cx && y == cy) x = Nudge(x);
                builder.CurveTo(false, v[0], v[1], v[2], v[3], x, y);
                cx = x;
                cy = y;
                closed = false;
                break;
            }
            case PDF::Element::e_rect: {
                need(4);
                const double x = values[at], y = values[at + 1], w = values[at + 2], h = values[at + 3];
                at += 4;
                // Only a side of exactly zero is widened. Negative sizes pass through: x = 10 with
                // w = -4 gives x2 = 6 and a width of -4 again.
                const double x2 = w == 0 ? Nudge(x) : x + w;
                const double y2 = h == 0 ? Nudge(y) : y + h;
                builder.AddRect(x, y, x2 - x, y2 - y);
                cx = sx = x;
                cy = sy = y;
                // The rectangle is a complete figure, so a close operator straight after it must
                // not close anything a second time.
                closed = true;
                break;
            }
            case PDF::Element::e_closepath:
                if (!closed) builder.ClosePath();
                cx = sx;
                cy = sy;
                closed = true;
                break;
            default: break;  // consumes nothing
        }
    }
}

// The geometry belongs to mp_factory and the next call begins by clearing it, so the result must
// be handed on before another path is built. The call also overwrites m_dash_scratch when it meets
// a single closed line.
xps::PathGeometry& TesselinkImpl::GetPathData(PDF::Element& element, bool nonzero) {
    mp_factory->Clear();
    const UInt8* ops = element.GetPathTypes();
    Int64 op_count = element.GetPathTypesCount();
    if (op_count == 3 && ops[0] == PDF::Element::e_moveto && ops[1] == PDF::Element::e_lineto &&
        ops[2] == PDF::Element::e_closepath) {
        // A single closed line keeps its caps when it is not dashed.
        element.GetGState().GetDashArray(m_dash_scratch);
        // Leaving out the close makes an open line with two ends. The point count still fits, as a
        // close takes no operands.
        if (m_dash_scratch.empty()) op_count = 2;
    }
    AddPathData(*mp_factory, element.GetPathPoints(), element.GetPathPointCount(), ops, op_count, nonzero);
    return mp_factory->GetPathDataBuilder();
}

bool TesselinkImpl::IsFillVisible(PDF::Element& element) {
    if (!IsFilled(element)) return false;
    PDF::GState& gs = element.GetGState();
    if (!Paints(gs.GetFillColorSpace())) return false;
    return !IsStroked(element) || Paints(gs.GetStrokeColorSpace());
}

bool TesselinkImpl::IsStrokeVisible(PDF::Element& element) {
    if (!IsStroked(element)) return false;
    PDF::GState& gs = element.GetGState();
    if (!Paints(gs.GetStrokeColorSpace())) return false;
    return !IsFilled(element) || Paints(gs.GetFillColorSpace());
}

void TesselinkImpl::ApplyFill(xps::Element& target, PDF::GState& gs) {
    const PDF::ColorSpace cs = gs.GetFillColorSpace();
    // The fill stays unset here; ProcessPath has FillWithPattern supply it afterwards.
    if (IsPatternSpace(cs)) return;
    target.SetFill(MaskPaint(SolidBrush(cs, gs.GetFillColor(), m_fill_opacity_stack.back())));
}

void TesselinkImpl::ApplyStroke(xps::Element& target, PDF::GState& gs, const Common::Matrix2D& ctm) {
    const double w = gs.GetLineWidth();
    const int join = gs.GetLineJoin();
    double limit = gs.GetMiterLimit();
    if (w != 1.0) {
        // Device pixels per unit of line width, XPS units being 1/96 inch. At a resolution of 192
        // and a scale of 1, f is 2: a width of 0.25 covers half a pixel, counts as thin under
        // m_thin_lines and becomes 0.375.
        const double f = m_context.GetResolution() * ctm.DiagonalScale() / 96.0;
        const bool thin = m_thin_lines ? w * f < 1 : (ApproximatelyEqual(w, 0) || w < 0);
        double width = w;
        if (thin && f > 0 && std::isfinite(f)) {
            // Three quarters of a device pixel.
            const double thin_width = 0.75 / f;
            // The miter limit is a ratio to the line width, so it shrinks as the width grows, to
            // keep the longest miter the same. A limit of 10 at width 0.25 becomes about 6.67 at
            // 0.375. It never drops below 1, the least that XPS accepts.
            if (join == 0 && !ApproximatelyEqual(thin_width, 0)) limit = std::max(1.0, limit * w / thin_width);
            else if (join == 0) limit = 1.0;
            width = thin_width;
        }
        target.SetStrokeThickness(width);
    }
    const int cap = gs.GetLineCap();
    if (cap == 1 || cap == 2) {
        const int xps_cap = cap == 1 ? xps::e_RoundCap : xps::e_SquareCap;
        target.SetStrokeStartLineCap(xps_cap);
        target.SetStrokeEndLineCap(xps_cap);
        target.SetStrokeDashCap(xps_cap);
    }
    if (join == 0)
        target.SetStrokeMiterLimit(limit);
    else if (join == 1)
        target.SetStrokeLineJoin(xps::e_RoundJoin);
    else if (join == 2)
        target.SetStrokeLineJoin(xps::e_BevelJoin);

    gs.GetDashArray(m_dash_scratch);
    // An array whose first entry is negative is ignored and the line stays solid.
    if (!m_dash_scratch.empty() && m_dash_scratch[0] >= 0) {
        // XPS dashes count in line widths and come in pairs.
        const bool divide = !ApproximatelyEqual(w, 0);
        for (double& dash : m_dash_scratch) dash = dash > 0 ? (divide ? dash / w : dash) : 0;
        if (m_dash_scratch.size() % 2 == 1) {
            // The size is taken before the loop because push_back changes it. An array of 1, 2, 3
            // becomes 1, 2, 3, 1, 2, 3, which draws the same sequence as cycling through the odd
            // one.
            const size_t n = m_dash_scratch.size();
            for (size_t i = 0; i < n; ++i) m_dash_scratch.push_back(m_dash_scratch[i]);
        }
        target.SetStrokeDashArray(m_dash_scratch);
        target.SetStrokeDashOffset(gs.GetDashPhase());
    }

    const PDF::ColorSpace cs = gs.GetStrokeColorSpace();
    if (!IsPatternSpace(cs))
        target.SetStroke(MaskPaint(SolidBrush(cs, gs.GetStrokeColor(), m_stroke_opacity_stack.back())));
}

// OpenPathFillCanvases carries over the path's transform and outline but not its opacity, mask or
// clip, so a path with one of these is refused. The pointer test limits this to the path that
// ProcessPath is about to write; anything else could end up in the wrong paint order.
bool TesselinkImpl::CanFillBeforePath(xps::Element& target) const {
    return &target == mp_pending_fill_path && target.GetType() == xps::Element::e_Path &&
           target.GetPathData() && !target.GetOpacityMask() && !target.GetClip() &&
           !DefinitelyLessThan(target.GetOpacity(), 1.0);
}

void TesselinkImpl::EmitOwned(std::unique_ptr<xps::Element> element) {
    // While capturing, the element goes to EmitElement together with its ownership. Otherwise it
    // is written at once and freed on return.
    if (m_capture_elements)
        EmitElement(*element, element);
    else
        element->Write(m_context, *mp_current_writer);
}

// Leaves two canvases open. ConvertPattern opens three more inside them and writes all five ends.
void TesselinkImpl::OpenPathFillCanvases(xps::Element& target, double opacity) {
    // Each clip on a canvas of its own inside the one that moves it.
    std::unique_ptr<xps::Element> moved = mp_factory->NewCanvas();
    moved->SetRenderTransform(static_cast<const Common::Matrix2D&>(target.GetRenderTransform()));
    if (DefinitelyLessThan(opacity, 1.0)) moved->SetOpacity(opacity);
    moved->SetBlendMode(m_blend_mode_stack.back());
    std::unique_ptr<xps::Element> path_clip = mp_factory->NewCanvas();
    // The outline is in the path's own coordinates, which hold here because the outer canvas
    // already applies the path's transform.
    path_clip->SetClip(target.GetPathData());
    EmitOwned(std::move(moved));
    EmitOwned(std::move(path_clip));
}

void TesselinkImpl::ProcessPath(PDF::Element& element) {
    PDF::GState& gs = element.GetGState();
    const bool fill = IsFillVisible(element);
    const bool stroke = IsStrokeVisible(element);
    if (fill || stroke) {
        const bool fill_is_pattern = fill && IsPatternSpace(gs.GetFillColorSpace());
        const bool stroke_is_pattern = stroke && IsPatternSpace(gs.GetStrokeColorSpace());
        // Runs before the path is emitted so that the resource canvases enclose it. It pushes a
        // count even when no pattern is involved, and EndPatternResources pops that count.
        BeginPatternResources(gs, fill_is_pattern, stroke_is_pattern);
        std::unique_ptr<xps::Element> owner;
        xps::Element& path = NewPath(owner);
        path.SetPathData(&GetPathData(element, fill ? element.IsWindingFill() : false));
        path.SetRenderTransform(m_transform_stack.back());

        bool folded = false;
        if (fill) {
            const double fill_alpha = m_fill_opacity_stack.back();
            const double stroke_alpha = m_stroke_opacity_stack.back();
            // Where the stroke overlaps the fill, two translucent brushes would let the fill show
            // through. With alphas 0.4 and 0.8, m is 0.8, the brushes get 0.5 and 1, and the
            // element opacity of 0.8 brings the products back to 0.4 and 0.8. When both are 0, the
            // division is skipped and the element opacity alone hides the path.
            if (stroke && DefinitelyLessThan(fill_alpha, 1.0) && DefinitelyLessThan(stroke_alpha, 1.0)) {
                // One element opacity instead of two brush opacities.
                PushGraphicsLevel();
                folded = true;
                const double m = std::max(fill_alpha, stroke_alpha);
                if (m > 0) {
                    m_fill_opacity_stack.back() /= m;
                    m_stroke_opacity_stack.back() /= m;
                }
                path.SetOpacity(m);
            }
            ApplyFill(path, gs);
        }
        if (stroke) ApplyStroke(path, gs, element.GetCTM());
        // Comes before the pattern fill because CanFillBeforePath looks at the path's opacity
        // mask, as it does at the geometry and opacity set above.
        if (!m_soft_mask_stack.back().empty()) ApplySoftMask(path, element.GetCTM().Inverse());
        if (fill_is_pattern) {
            // Drawing the pattern cell can come back into ProcessPath for paths of its own, so the
            // outer pointer is saved and put back, on failure too.
            xps::Element* const outer = mp_pending_fill_path;
            mp_pending_fill_path = &path;
            try {
                FillWithPattern(path, element, Common::Matrix2D());
            } catch (...) {
                mp_pending_fill_path = outer;
                throw;
            }
            mp_pending_fill_path = outer;
        }
        if (stroke_is_pattern) StrokeWithPattern(path, element, Common::Matrix2D());
        // A path whose fill went into a canvas of its own and that has no
        // stroke paints nothing; libgxps would outline it in a stale colour.
        if (path.GetFill() || path.GetStroke()) EmitElement(path, owner);
        // Closed only now because the pattern stroke also reads the rescaled opacities from the
        // top of the stacks.
        if (folded) CloseGraphicsLevel(false);
        EndPatternResources(gs, fill_is_pattern, stroke_is_pattern);
    }

    // Comes after the painting because a PDF clip affects only what follows the path that sets it.
    // It applies to unpainted paths as well.
    if (element.IsClippingPath() && element.GetPathTypesCount() > 0) {
        std::unique_ptr<xps::Element> owner;
        xps::Element& canvas = NewCanvas(owner);
        ApplyPendingTransform(canvas);
        // The clip has a winding rule of its own, so the outline is built anew; the painted path
        // has been dealt with by now and the factory can be cleared.
        canvas.SetClip(&GetPathData(element, element.IsClipWindingFill()));
        EmitElement(canvas, owner);
        IntersectClipBoxesWithElement(element);
        CountCanvas();
    }
}

}  // namespace kzr::tesselink
