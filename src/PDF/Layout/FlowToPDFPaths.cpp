// FlowToPDFStream: paths, colours, gradients, line style, clips and
// transforms. Layout lengths are 1/40 point relative to the pen, y down; the
// pen is kept in PDF points, y up.
#include <algorithm>
#include <cmath>
#include <utility>

#include "Common/ColorComponents.h"
#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/ElementBBox.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/SoftMask.h"
#include "PDF/Layout/FlowGradients.h"
#include "PDF/Layout/FlowOutputSupport.h"
#include "PDF/Layout/FlowPathState.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/Layout/LayoutClipPath.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {

namespace {

// Points per layout unit: 400 units make 10 points. Path coordinates, line widths, dashes and font
// sizes are all multiplied by it on entry, so the state kept here is in points.
constexpr double kPathUnit = 0.025;

// Takes the three colour bytes and leaves the alpha byte out: 0x80FF0000 gives 1, 0, 0. The
// opacity is set separately, in SetPlainColor.
Common::ColorComponents RGBOf(UInt32 argb) {
    return Common::ColorComponents(((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                                   (argb & 0xFF) / 255.0, 0.0);
}

// The alpha byte is masked off, so a translucent black counts as black too.
bool IsBlack(UInt32 argb) noexcept { return (argb & 0xFFFFFFu) == 0; }

// Black is written as grey, every other colour in RGB.
void SetPlainColor(GState& gs, bool stroke, UInt32 argb) {
    // The top byte is the opacity: 0xFF gives 1.0 and 0x80 about 0.5. It is set below only where
    // it differs from the state's present value.
    const double alpha = (argb >> 24) / 255.0;
    if (IsBlack(argb)) {
        const Common::ColorComponents grey(0.0, 0.0, 0.0, 0.0);
        if (stroke) {
            gs.SetStrokeColorSpace(ColorSpace::CreateDeviceGray());
            gs.SetStrokeColor(grey);
        } else {
            gs.SetFillColorSpace(ColorSpace::CreateDeviceGray());
            gs.SetFillColor(grey);
        }
    } else if (stroke) {
        gs.SetStrokeColorSpace(ColorSpace::CreateDeviceRGB());
        gs.SetStrokeColor(RGBOf(argb));
    } else {
        gs.SetFillColorSpace(ColorSpace::CreateDeviceRGB());
        gs.SetFillColor(RGBOf(argb));
    }
    if (stroke) {
        if (gs.GetStrokeAlpha() != alpha) gs.SetStrokeAlpha(alpha);
    } else if (gs.GetFillAlpha() != alpha) {
        gs.SetFillAlpha(alpha);
    }
}

// Puts a gradient's pattern in place of a plain colour. The opacity goes back to 1 because the
// state may still hold that of an earlier translucent colour, which would fade the gradient; a
// gradient's own transparency comes through the soft mask.
void SetPattern(GState& gs, bool stroke, const PatternColor& pattern) {
    if (stroke) {
        gs.SetStrokeColorSpace(ColorSpace::CreatePattern());
        gs.SetStrokePattern(pattern);
        if (gs.GetStrokeAlpha() != 1.0) gs.SetStrokeAlpha(1.0);
    } else {
        gs.SetFillColorSpace(ColorSpace::CreatePattern());
        gs.SetFillPattern(pattern);
        if (gs.GetFillAlpha() != 1.0) gs.SetFillAlpha(1.0);
    }
}

// Any code without a blend mode is Normal here, so that a path after a
// blended one is not blended too.
int BlendModeOf(Int32 code) noexcept {
    const int mode = LayoutBlendMode(code);
    return mode >= 0 ? mode : GState::e_bl_normal;
}

}  // namespace

// Runs the pending close of a text object, once. The callback is moved out and the member cleared
// before the call, so a nested call made while it runs finds nothing to close.
void FlowToPDFStream::CloseOpenText() {
    if (!m_close_text) return;
    std::function<void()> close = std::move(m_close_text);
    m_close_text = nullptr;
    close();
}

// Makes sure a path is open with its current point at the pen; the drawing methods call it before
// they add a segment. A new path first closes any open text, since path operators may not stand
// inside a text object, and notes its starting point for ClosePath.
void FlowToPDFStream::StartPath() {
    PathState& p = *mp_path;
    if (p.m_path_open) {
        if (p.m_off_pen) {
            // After a rectangle the builder's current point is the rectangle's corner. Without
            // this move the next segment would start there and not at the pen.
            mp_builder->GetBuilder().MoveTo(m_pen_x, m_pen_y);
            p.m_off_pen = false;
        }
        return;
    }
    CloseOpenText();
    ElementBuilderImpl& b = mp_builder->GetBuilder();
    b.ResetElement();
    b.MoveTo(m_pen_x, m_pen_y);
    p.m_path_open = true;
    p.m_close_pending = false;
    p.m_off_pen = false;
    p.m_start_x = m_pen_x;
    p.m_start_y = m_pen_y;
}

// Moves the pen, and the path with it if one is open. With no path open nothing goes to the
// builder, as StartPath will begin at the pen. A step of 40, 40 moves the pen one point right and
// one point down, so y decreases.
void FlowToPDFStream::MoveTo(Int32 dx, Int32 dy) {
    m_pen_x += dx * kPathUnit;
    m_pen_y -= dy * kPathUnit;
    if (mp_path->m_path_open && mp_builder) {
        mp_builder->GetBuilder().MoveTo(m_pen_x, m_pen_y);
        mp_path->m_off_pen = false;
    }
}

void FlowToPDFStream::LineTo(Int32 dx, Int32 dy) {
    // A line of no length adds nothing and does not open a path either.
    if (dx == 0 && dy == 0) return;
    StartPath();
    const double x0 = m_pen_x, y0 = m_pen_y;
    m_pen_x += dx * kPathUnit;
    m_pen_y -= dy * kPathUnit;
    mp_builder->GetBuilder().l(m_pen_x, m_pen_y);
    // The observer gets both ends in points on the page's upward axis, after the pen has moved.
    if (m_line_observer) m_line_observer(x0, y0, m_pen_x, m_pen_y);
}

// Control points are relative to the segment's start, not chained.
void FlowToPDFStream::CurveTo(const Layout::CurveSegment& curve) {
    StartPath();
    // The start is kept apart because the pen moves to the end point before the control points are
    // worked out from it.
    const double x = m_pen_x, y = m_pen_y;
    m_pen_x = x + curve.m_x3 * kPathUnit;
    m_pen_y = y - curve.m_y3 * kPathUnit;
    mp_builder->GetBuilder().c(x + curve.m_x1 * kPathUnit, y - curve.m_y1 * kPathUnit, x + curve.m_x2 * kPathUnit,
                               y - curve.m_y2 * kPathUnit, m_pen_x, m_pen_y);
}

// PDF has no quadratic segment, so the curve is raised to a cubic: each control point lies two
// thirds of the way from an end to the quadratic's control point. With a start at x 0, control at
// 3 and end at 6 the cubic's controls are at 2 and 4.
void FlowToPDFStream::QuadTo(const Layout::QuadSegment& quad) {
    StartPath();
    const double x = m_pen_x, y = m_pen_y;
    const double qx = x + quad.m_x1 * kPathUnit, qy = y - quad.m_y1 * kPathUnit;
    m_pen_x = x + quad.m_x2 * kPathUnit;
    m_pen_y = y - quad.m_y2 * kPathUnit;
    constexpr double k = 2.0 / 3.0;
    mp_builder->GetBuilder().c(x + k * (qx - x), y + k * (qy - y), m_pen_x + k * (qx - m_pen_x),
                               m_pen_y + k * (qy - m_pen_y), m_pen_x, m_pen_y);
}

void FlowToPDFStream::ArcTo(const Layout::ArcSegment& arc) {
    StartPath();
    // Code 2 clears the sweep, 3 the large arc and 4 both; every other code means the large arc
    // with sweep.
    bool large = true, sweep = true;
    switch (arc.m_flags) {
        case 2: sweep = false; break;
        case 3: large = false; break;
        case 4: large = false; sweep = false; break;
        default: break;
    }
    m_pen_x += arc.m_dx * kPathUnit;
    m_pen_y -= arc.m_dy * kPathUnit;
    // Layout angles are measured with y down and the page has y up, so the sign turns round. An
    // infinite or undefined angle would spoil all of the arc's points and is taken as 0.
    const double rotation = std::isfinite(arc.m_rotation) ? -arc.m_rotation : 0.0;
    mp_builder->ArcTo(large, sweep, arc.m_rx * kPathUnit, arc.m_ry * kPathUnit, rotation, m_pen_x, m_pen_y);
}

// Adds a rectangle offset from the pen, which stays where it is. PDF wants the lower corner, and y
// runs down in the layout: with the pen at 700, y 40 and height 80 the lower edge is 700 - 120 *
// 0.025 = 697 and the upper one 699. The sum is made in double so that two large values cannot
// overflow 32 bits.
void FlowToPDFStream::Rect(Int32 x, Int32 y, Int32 width, Int32 height) {
    if (width == 0 || height == 0) return;
    StartPath();
    mp_builder->GetBuilder().re(m_pen_x + x * kPathUnit, m_pen_y - (double(y) + height) * kPathUnit, width * kPathUnit,
                                height * kPathUnit);
    // re leaves the current point at its corner; the pen has not moved.
    mp_path->m_off_pen = true;
}

// Closes and paints the path if the pen is back at its start, within one layout unit on each axis
// to allow for rounding in the summed steps. Otherwise nothing happens, and the path stays open
// for more segments or for the next WritePendingPath.
void FlowToPDFStream::ClosePath() {
    PathState& p = *mp_path;
    if (!p.m_path_open) return;
    if (std::fabs(m_pen_x - p.m_start_x) < kPathUnit && std::fabs(m_pen_y - p.m_start_y) < kPathUnit) {
        p.m_close_pending = true;
        WritePendingPath();
    }
}

void FlowToPDFStream::SetLineWidth(Int32 width) {
    const double w = width * kPathUnit;
    if (w == mp_path->m_line_width) return;
    // The path collected so far belongs to the old width and must be painted before the new one is
    // stored. The other setters keep the same order, and most return early on an unchanged value
    // so that a path is not split for nothing.
    WritePendingPath();
    mp_path->m_line_width = w;
}

void FlowToPDFStream::SetStrokeColor(UInt32 color) {
    PathState& p = *mp_path;
    // An equal colour is not enough to return early: while a gradient is in force, setting the
    // colour again has to remove it.
    if (color == p.m_stroke_color && !p.m_stroke_gradient) return;
    WritePendingPath();
    p.m_stroke_color = color;
    p.m_stroke_gradient.reset();
    // The cached pattern goes with its gradient, or a later gradient would be painted with the old
    // pattern.
    p.m_stroke_pattern = nullptr;
}

void FlowToPDFStream::SetFillColor(UInt32 color) {
    PathState& p = *mp_path;
    if (color == p.m_fill_color && !p.m_fill_gradient) return;
    WritePendingPath();
    p.m_fill_color = color;
    p.m_fill_gradient.reset();
    p.m_fill_pattern = nullptr;
}

// Keeps a copy of the gradient and drops the cached pattern; WritePendingPath makes the pattern
// when a path needs it, as its matrix depends on the transforms open by then.
void FlowToPDFStream::SetGradient(bool stroke, const Layout::GradientFill& gradient) {
    WritePendingPath();
    PathState& p = *mp_path;
    // The gradient is placed relative to the pen at the time it is set.
    p.m_gradient_origin_x = m_pen_x;
    p.m_gradient_origin_y = m_pen_y;
    (stroke ? p.m_stroke_gradient : p.m_fill_gradient) = std::make_unique<Layout::GradientFill>(gradient);
    (stroke ? p.m_stroke_pattern : p.m_fill_pattern) = nullptr;
}

void FlowToPDFStream::SetStrokeGradient(const Layout::GradientFill& gradient) { SetGradient(true, gradient); }

void FlowToPDFStream::SetFillGradient(const Layout::GradientFill& gradient) { SetGradient(false, gradient); }

// PDF has one cap for both ends.
void FlowToPDFStream::SetLineStartCap(Int32 cap) {
    if (cap == mp_path->m_line_cap) return;
    WritePendingPath();
    mp_path->m_line_cap = cap;
}

// Start and end cap share one value, so the later of the two calls decides.
void FlowToPDFStream::SetLineEndCap(Int32 cap) { SetLineStartCap(cap); }

void FlowToPDFStream::SetLineJoin(Int32 join) {
    if (join == mp_path->m_line_join) return;
    WritePendingPath();
    mp_path->m_line_join = join;
}

void FlowToPDFStream::SetMiterLimit(double limit) {
    // A limit that is not a finite number is ignored, and the former one stays in force.
    if (!std::isfinite(limit) || limit == mp_path->m_miter_limit) return;
    WritePendingPath();
    mp_path->m_miter_limit = limit;
}

void FlowToPDFStream::SetBlendMode(Int32 mode) {
    if (mode == mp_path->m_blend_mode) return;
    WritePendingPath();
    mp_path->m_blend_mode = mode;
}

void FlowToPDFStream::SetFillRule(Int32 rule) {
    // Rule 2 is even-odd; every other value means nonzero winding.
    const bool even_odd = rule == 2;
    if (even_odd == mp_path->m_even_odd) return;
    WritePendingPath();
    mp_path->m_even_odd = even_odd;
}

// Replaces the dash pattern, lengths converted to points: 120, 40 becomes 3, 1. A null pointer or
// a count of 0 gives an empty list, which is a solid line.
void FlowToPDFStream::SetDash(const Int32* lengths, UInt32 count) {
    WritePendingPath();
    std::vector<double>& dash = mp_path->m_dash;
    dash.clear();
    bool any = false;
    for (UInt32 i = 0; lengths && i < count; ++i) {
        // A negative length is no length; all zeros draw nothing at all in
        // some viewers, so they mean a solid line.
        const double v = std::max(0, lengths[i]) * kPathUnit;
        any = any || v > 0.0;
        dash.push_back(v);
    }
    if (!any) dash.clear();
}

// Takes over the text state for the runs that follow, with size and outline width converted to
// points: a size of 480 becomes 12. The character spacing is stored as it comes, without that
// conversion.
void FlowToPDFStream::SetTextState(const Layout::TextState& state) {
    EnsureTextOutput();
    m_text.m_font_size = state.m_font_size * kPathUnit;
    m_text.m_fill_color = state.m_fill_color;
    m_text.m_outline_color = state.m_outline_color;
    m_text.m_outline_width = state.m_outline_width * kPathUnit;
    m_text.ApplyStateToOpenObject();
    m_text.m_char_spacing = state.m_char_spacing;
    m_text.m_direction = static_cast<UInt8>(state.Direction());
    // A stretch of 0 (or none at all) would flatten the text to nothing.
    const double stretch = state.m_horizontal_stretch;
    m_text.m_stretch = std::isfinite(stretch) && stretch > 0 ? stretch : 1.0;
}

// Paints the collected path with the state kept in PathState and empties the builder. Everything
// that changes that state, opens or closes a scope or draws something else calls it first, so a
// path is painted with the settings it was built under. Without an open path it does nothing.
void FlowToPDFStream::WritePendingPath() {
    if (!mp_builder) return;
    PathState& p = *mp_path;
    ElementBuilderImpl& b = mp_builder->GetBuilder();
    if (!CanWrite()) {
        // Outside a page there is no stream to draw into.
        p.m_path_open = false;
        b.ResetElement();
        return;
    }
    GState& gs = b.GetGState();
    if (!p.m_path_open) return;
    // Cleared before any output, so a nested call, for instance from the path marker, finds no
    // path and returns.
    p.m_path_open = false;
    // A side is painted if its colour has any opacity or a gradient replaces it; the colour
    // 0x00FF0000 alone paints nothing.
    const bool stroke = (p.m_stroke_color >> 24) != 0 || p.m_stroke_gradient;
    const bool fill = (p.m_fill_color >> 24) != 0 || p.m_fill_gradient;
    if (!stroke && !fill) {
        // Nothing is painted: no element, no marked content.
        b.ResetElement();
        return;
    }
    // The marker builder starts from the state last written, so that its
    // begin brings no state changes of its own.
    if (m_path_marker) mp_marker_builder->SetGState(&gs);
    // Asked only once it is sure that something will be painted. The answer says whether marked
    // content was begun, which must then be ended after the path.
    const bool marked = m_path_marker && m_path_marker();

    if (stroke && !p.m_stroke_gradient) SetPlainColor(gs, true, p.m_stroke_color);
    if (fill && !p.m_fill_gradient) SetPlainColor(gs, false, p.m_fill_color);
    // A pattern lies in the page's space, not in the current one: it takes
    // the open transforms as its matrix (and is made again when they
    // change).
    const Common::Matrix2D space = m_transform_stack.TopMatrix();
    const auto pattern_of = [&](const std::unique_ptr<Layout::GradientFill>& gradient, SDF::Obj*& made,
                                Common::Matrix2D& made_in) {
        // The pattern is kept between paths and made again when it was dropped by a setter or when
        // the open transforms differ from those it was made under.
        if (!made || made_in != space) {
            made = MakeGradientPattern(*mp_doc, p.m_gradient_origin_x, p.m_gradient_origin_y, *gradient, false, space)
                       .GetSDFObj();
            made_in = space;
        }
        return PatternColor(made, -1);
    };
    if (p.m_stroke_gradient)
        SetPattern(gs, true, pattern_of(p.m_stroke_gradient, p.m_stroke_pattern, p.m_stroke_pattern_space));
    if (p.m_fill_gradient)
        SetPattern(gs, false, pattern_of(p.m_fill_gradient, p.m_fill_pattern, p.m_fill_pattern_space));
    const bool mask = (p.m_stroke_gradient && GradientHasAlpha(*p.m_stroke_gradient)) ||
                      (p.m_fill_gradient && GradientHasAlpha(*p.m_fill_gradient));
    // The mask is built from the path still held by the builder, so this has to come before the
    // builder is reset.
    if (mask) {
        const SoftMask soft(MakeSoftMask(stroke));
        gs.SetSoftMask(&soft);
        p.m_mask_set = true;
    }

    // A limit of 0 means none was given, and the state's own value stays.
    if (p.m_miter_limit != 0.0) gs.SetMiterLimit(p.m_miter_limit);
    // Translates the layout's codes to PDF's join numbers, where 0 is miter, 1 round and 2 bevel.
    // Any other code leaves the state as it is.
    switch (p.m_line_join) {
        case 1: gs.SetLineJoin(1); break;
        case 2: gs.SetLineJoin(0); break;
        case 3: gs.SetLineJoin(2); break;
        default: break;
    }
    // The same for caps, where PDF has 0 for butt, 1 for round and 2 for projecting square.
    switch (p.m_line_cap) {
        case 1: gs.SetLineCap(1); break;
        case 2: gs.SetLineCap(0); break;
        case 3: gs.SetLineCap(2); break;
        default: break;
    }
    gs.SetBlendMode(BlendModeOf(p.m_blend_mode));

    if (p.m_close_pending) {
        // The close goes after the last segment, before trailing moves.
        const UInt8* types = b.GetPathTypes();
        const Int32 n = b.GetPathTypesCount();
        Int32 at = n;
        while (at > 0 && types[at - 1] == Element::e_moveto) --at;
        // Move, line, line, move has its last segment at index 2, so the close goes in at index 3,
        // before the trailing move. Nothing is added for a path of moves alone, or after a close
        // or a rectangle, which is closed already. The points stay as they are, since a close has
        // none.
        if (at > 0 && types[at - 1] != Element::e_closepath && types[at - 1] != Element::e_rect) {
            std::vector<UInt8> closed(types, types + n);
            closed.insert(closed.begin() + at, static_cast<UInt8>(Element::e_closepath));
            b.SetPathTypes(closed.data(), static_cast<Int32>(closed.size()));
        }
        p.m_close_pending = false;
    }
    gs.SetDashPattern(p.m_dash, 0.0);
    gs.SetLineWidth(p.m_line_width);
    // A translucent fill and stroke in one operator make a knockout group,
    // which viewers render differently; the stroke over the fill as two
    // operators looks the same everywhere.
    const bool opaque = (!p.m_fill_gradient && (p.m_fill_color >> 24) == 0xFF) &&
                        (!p.m_stroke_gradient && (p.m_stroke_color >> 24) == 0xFF);
    // Only two plain colours of full opacity may share one operator. A fill of 0x80FF0000 with a
    // stroke of 0xFF000000 is written as a fill and then a stroke, and so is any pair with a
    // gradient.
    const bool apart = stroke && fill && !opaque;
    b.SetPathStroke(stroke && !apart);
    b.SetPathFill(fill);
    b.SetWindingFill(!p.m_even_odd);
    // ClippingPath works through this same builder, so the clip flag is put off explicitly for a
    // painted path.
    b.SetPathClip(false);
    b.MarkReady();
    mp_writer->WriteElement(b);
    // The path is still in the builder, so the second pass changes just the paint flags and writes
    // it again. Both passes lie inside the same marked content.
    if (apart) {
        b.SetPathFill(false);
        b.SetPathStroke(true);
        b.MarkReady();
        mp_writer->WriteElement(b);
    }
    b.ResetElement();
    if (p.m_mask_set) {
        // The mask belongs to this path alone, not to the text or images
        // that share the builder.
        gs.SetSoftMask(nullptr);
        p.m_mask_set = false;
    }
    // The end, the saves and restores go through the path builder: its
    // state is the one just written, so no state change comes with them.
    if (marked) {
        mp_writer->WriteElement(mp_builder->CreateMarkedContentEnd());
        b.ResetElement();
    }
}

// Builds the luminosity mask that carries a gradient's transparency. The current path is copied
// into a builder of its own and painted into a transparency group, where brightness stands for
// opacity: white lets the paint through and black hides it. The caller's builder is only read, so
// its path can still be painted afterwards.
SDF::Obj* FlowToPDFStream::MakeSoftMask(bool stroke) {
    PathState& p = *mp_path;
    const ElementBuilderImpl& b = mp_builder->GetBuilder();
    ElementBuilder mask_builder;
    ElementBuilderImpl& mb = mask_builder.GetBuilder();
    mb.ResetElement();
    mb.SetPathTypes(b.GetPathTypes(), b.GetPathTypesCount());
    mb.SetPathPoints(b.GetPathPoints(), b.GetPathPointCount());
    GState& gs = mb.GetGState();
    // A side with a plain colour is painted white, which leaves it unchanged by the mask; its own
    // alpha is already set in the graphics state and must not count twice.
    const auto paint = [&](bool on_stroke, const std::unique_ptr<Layout::GradientFill>& gradient) {
        if (gradient) {
            SetPattern(gs, on_stroke,
                       MakeGradientPattern(*mp_doc, p.m_gradient_origin_x, p.m_gradient_origin_y, *gradient, true));
        } else if (on_stroke) {
            gs.SetStrokeColorSpace(ColorSpace::CreateDeviceGray());
            gs.SetStrokeColor(Common::ColorComponents(1.0, 0.0, 0.0, 0.0));
        } else {
            gs.SetFillColorSpace(ColorSpace::CreateDeviceGray());
            gs.SetFillColor(Common::ColorComponents(1.0, 0.0, 0.0, 0.0));
        }
    };
    const bool mask_stroke = stroke && (p.m_stroke_gradient || (p.m_stroke_color >> 24) != 0);
    // The inside is filled in the mask even if the path has only a stroke. That does no harm, as
    // the mask paints nothing itself, and the stroke goes over it.
    paint(false, p.m_fill_gradient);
    if (mask_stroke) paint(true, p.m_stroke_gradient);
    gs.SetLineWidth(p.m_line_width);
    gs.SetDashPattern(p.m_dash, 0.0);
    mb.SetPathFill(true);
    mb.SetPathStroke(mask_stroke);
    mb.SetWindingFill(!p.m_even_odd);
    mb.MarkReady();

    ElementWriter writer;
    writer.Begin(*mp_doc, m_writer_option != 0);
    writer.WriteElement(mb);
    SDF::Obj* form = writer.End();
    SDF::PutName(*form, "Type", "XObject");
    SDF::PutName(*form, "Subtype", "Form");
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // The box spans the control points. A Bezier curve stays within the hull of its control
    // points, so the box may be larger than the curve but does not cut it.
    GetPathControlBBox(b.GetPathPoints(), b.GetPathPointCount(), b.GetPathTypes(), b.GetPathTypesCount(), x1, y1,
                       x2, y2);
    // A stroke reaches half its width beyond the path: a width of 2 widens the box by 1 on each
    // side.
    const double grow = mask_stroke ? p.m_line_width / 2 : 0.0;
    SDF::PutRect(*form, "BBox", x1 - grow, y1 - grow, x2 + grow, y2 + grow);
    SDF::Obj& group = *SDF::PutDict(*form, "Group");
    SDF::PutName(group, "CS", "DeviceRGB");
    SDF::PutName(group, "S", "Transparency");
    SDF::Obj* mask = SDF::SDFDoc::CreateIndirectDict(*mp_doc);
    SDF::PutName(*mask, "S", "Luminosity");
    SDF::PutName(*mask, "Type", "Mask");
    mask->Put(SDF::Name("G"), form);
    return mask;
}

// Clips and transforms ---------------------------------------------------------

UInt32 FlowToPDFStream::GetOpenScopeCount() const noexcept {
    UInt32 n = mp_open_clip && mp_open_clip->m_wrote_save ? 1 : 0;
    for (const auto& s : m_scopes) n += s->m_wrote_save ? 1 : 0;
    return n;
}

// Writes the restore for a scope's save. A clip does it through its ClippingPath and a transform
// through the path builder; a scope that wrote no save writes nothing. Clearing the flag takes the
// scope out of GetOpenScopeCount.
void FlowToPDFStream::CloseScope(Scope& scope) {
    if (scope.m_clip) {
        scope.m_clip->WriteRestore();
    } else if (scope.m_wrote_save) {
        ElementBuilderImpl& b = mp_builder->GetBuilder();
        b.ResetElement();
        mp_writer->WriteElement(mp_builder->CreateGroupEnd());
        b.ResetElement();
    }
    scope.m_wrote_save = false;
}

void FlowToPDFStream::DropOpenClip() {
    if (!mp_open_clip) return;
    CloseScope(*mp_open_clip);
    mp_open_clip.reset();
}

// Makes the scope for a clip and writes the clip, placed from the pen. With an empty path or no
// open page the scope comes back without a clip, but PushClip still stacks it so that the matching
// PopClip finds its name.
std::unique_ptr<FlowToPDFStream::Scope> FlowToPDFStream::MakeClipScope(const StringRef& name,
                                                                      Layout::ElementSpan path) {
    auto scope = std::make_unique<Scope>();
    scope->m_kind = Scope::eClip;
    scope->m_name = name.ToString();
    if (path.m_count == 0 || !CanWrite()) return scope;
    scope->m_clip = std::make_unique<ClippingPath>(*mp_builder, *mp_writer, m_pen_x, m_pen_y, name);
    try {
        scope->m_clip->AddPathElements(path);
    } catch (...) {
        // A damaged path fails the clip; the q it wrote still gets its Q.
        scope->m_clip->WriteRestore();
        throw;
    }
    scope->m_clip->WriteClip();
    scope->m_wrote_save = scope->m_clip->WroteSave();
    return scope;
}

void FlowToPDFStream::CheckScopeDepth() const {
    // Checked before anything is written or stacked, so a refused scope leaves the page content
    // and both stacks as they were.
    if (m_scopes.size() >= Layout::Limits::kMaxNesting) {
        KZR_THROW(Layout::LayoutException, "depth", "Clips and transforms are nested more than %u deep",
                  static_cast<unsigned>(Layout::Limits::kMaxNesting));
    }
}

// Sets the one unnamed clip, which replaces the former one. The old clip is restored first, since
// clips in PDF only intersect and the new one could not otherwise reach beyond the old. An empty
// path just removes the clip.
void FlowToPDFStream::SetClip(Layout::ElementSpan path) {
    WritePendingPath();
    CloseOpenText();
    DropOpenClip();
    if (path.m_count == 0 || !CanWrite()) return;
    mp_open_clip = MakeClipScope(StringRef(), path);
}

void FlowToPDFStream::PushClip(const StringRef& name, Layout::ElementSpan path) {
    WritePendingPath();
    CloseOpenText();
    CheckScopeDepth();
    // This may throw on a damaged path, so it comes before either stack is changed. The transform
    // stack and m_scopes have to grow together, because PopScopesTo uses one index for both.
    std::unique_ptr<Scope> scope = MakeClipScope(name, path);
    scope->m_name = name.ToString();
    m_transform_stack.PushClip(name);
    m_scopes.push_back(std::move(scope));
}

// Closes scopes from the innermost outwards until index of them are left: with five open and index
// 3, the fifth and then the fourth are closed. The transform stack is cut to the same length, so
// the two stay in step.
void FlowToPDFStream::PopScopesTo(UInt32 index) {
    while (m_scopes.size() > index) {
        CloseScope(*m_scopes.back());
        m_scopes.pop_back();
    }
    m_transform_stack.PopTo(index);
}

void FlowToPDFStream::PopClip(const StringRef& name) {
    WritePendingPath();
    CloseOpenText();
    // The scope and every scope opened inside it close together, so the
    // restores always match the saves; a name that is not open closes
    // nothing.
    const Int64 at = m_transform_stack.FindInnermost(name, Layout::TransformStack::kClip);
    if (at >= 0) PopScopesTo(static_cast<UInt32>(at));
}

// Opens a named transform about the pen: a save, then the matrix, both written at once so that
// what follows lies in the new space. Without an open page just the stacks record it, and closing
// it later writes no restore.
void FlowToPDFStream::PushTransform(const StringRef& name, const Common::Matrix2D& matrix) {
    WritePendingPath();
    CloseOpenText();
    CheckScopeDepth();
    // Layout space is y down: conjugate with the flip.
    const Common::Matrix2D flipped(matrix.a, -matrix.b, -matrix.c, matrix.d, matrix.h, -matrix.v);
    const Common::Matrix2D local = m_transform_stack.PushTransformAbout(name, flipped, m_pen_x, m_pen_y);
    auto scope = std::make_unique<Scope>();
    scope->m_kind = Scope::eTransform;
    scope->m_name = name.ToString();
    if (CanWrite()) {
        ElementBuilderImpl& b = mp_builder->GetBuilder();
        b.ResetElement();
        mp_writer->WriteElement(mp_builder->CreateSaveState());
        b.ResetElement();
        scope->m_wrote_save = true;
        b.GetGState().SetLocalTransform(local);
        mp_writer->WriteGStateOnly(b);
        // The matrix is now in the content stream. Left in the builder's state, it would be
        // applied again to the next element.
        b.GetGState().ResetLocalTransform();
    }
    m_scopes.push_back(std::move(scope));
}

void FlowToPDFStream::PopTransform(const StringRef& name) {
    WritePendingPath();
    CloseOpenText();
    // The kind is part of the search, so a clip of the same name is not taken for the transform.
    // Clips and transforms opened inside the one found close with it.
    const Int64 at = m_transform_stack.FindInnermost(name, Layout::TransformStack::kTransform);
    if (at >= 0) PopScopesTo(static_cast<UInt32>(at));
}

}  // namespace kzr::PDF
