/*
 * Builds the paths for line endings, rectangles and widget backgrounds, and returns the boxes they
 * cover so that a caller can size an appearance. The drawing functions share the builder's single
 * path element: each resets it, adds the geometry, sets the painting flags and writes it before
 * the next path begins. DrawLineEnding takes the line width only to compute geometry, so the
 * caller must have put width, dash and colours into the graphics state beforehand.
 * GetCloudyBorderOverhang only measures, on a builder of its own, and writes nothing.
 */
#include "PDF/Annots/LineEndings.h"

#include <cmath>

#include "Common/Exception.h"
#include "PDF/Annot.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/Line.h"
#include "PDF/Annots/Markup.h"
#include "PDF/Annots/ShapePaths.h"
#include "PDF/Annots/Widget.h"
#include "PDF/AnnotsUtil.h"
#include "PDF/Color/ComponentColorSpaces.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Content/GState.h"

namespace kzr::PDF::Annots {

namespace {

// Segments up to this long have no usable direction: their difference is
// scaled by the inverse instead of normalised.
constexpr double kLineEndingsShortSegment = 0.013888888888888888;
// At the threshold length 72 times the length is 1, so the scaled vector joins the normalised one
// without a jump and gets shorter below it.
constexpr double kLineEndingsShortScale = 72;
// The arrow wings and the slash are built from u and its perpendicular in the ratio 1 to the root
// of 3, which gives angles of 30 and 60 degrees without trigonometric calls.
constexpr double kLineEndingsSqrt3 = 1.7320508075688772;
// The reversed closed arrow's box offsets round the root the other way.
constexpr double kLineEndingsSqrt3Box = 1.7320508075688774;
constexpr double kLineEndingsHalfSqrt3 = 0.8660254037844387;
constexpr double kLineEndingsInvSqrt2 = 0.7071067811865476;
constexpr double kLineEndingsPi = 3.14159265358979323846;

// The box of the segment, grown point by point.
struct LineEndingsBox {
    Rect r;
    void Add(double x, double y) noexcept { r.IncludePoint(x, y); }
    // Both p + d and p - d.
    void AddBoth(double px, double py, double dx, double dy) noexcept {
        Add(px + dx, py + dy);
        Add(px - dx, py - dy);
    }
};

// Completes the builder's path element with the painting flags and writes it.
void LineEndingsWritePath(ElementBuilderImpl& b, ElementWriter& writer, bool fill) {
    b.SetPathStroke(true);
    b.SetPathFill(fill);
    b.MarkReady();
    writer.WriteElement(b);
}

}  // namespace

// The ending sits at (x1, y1); (x0, y0) only gives the direction, so an ending at the start of a
// line needs the points swapped. The returned box takes in both points even when draw_segment is
// false.
Rect DrawLineEnding(bool draw_segment, int style, ElementBuilder& builder, ElementWriter& writer, bool fill,
                    double x0, double y0, double x1, double y1, double w) {
    KZR_VERIFY(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1) && std::isfinite(w),
               "Line ending with a coordinate or width that is not finite");
    ElementBuilderImpl& b = builder.GetBuilder();
    // The segment is a path of its own, without fill, and goes first so that the ending is painted
    // over it.
    if (draw_segment) {
        b.ResetElement();
        b.MoveTo(x0, y0);
        b.l(x1, y1);
        LineEndingsWritePath(b, writer, false);
    }

    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double length = std::hypot(dx, dy);
    // From (0, 0) to (3, 4) the length is 5, k is 0.2 and u is (0.6, 0.8). Coinciding points give
    // a zero u instead of a division by zero.
    const double k = length > kLineEndingsShortSegment ? 1 / length : kLineEndingsShortScale;
    const double ux = k * dx;
    const double uy = k * dy;
    // Half the size of an ending: 3 for widths below 1, else three line widths. A width of 2 gives
    // s = 6, and a = 7 once half the stroke is added.
    const double s = w < 1 ? 3 : 3 * w;
    const double a = w / 2 + s;
    // The end point pushed forward by one line width: the reversed arrows' tip.
    const double tx = x1 + w * ux;
    const double ty = y1 + w * uy;
    const double r3 = kLineEndingsSqrt3;

    LineEndingsBox box;
    box.r.Set(x0, y0, x1, y1);
    // A segment that runs left or down sets the corners in the wrong order, so they are sorted
    // before points are added.
    box.r.Normalize();

    switch (style) {
        case Line::e_Square: {
            b.ResetElement();
            // The square stays parallel to the axes whatever the direction of the line. Two
            // opposite corners at distance a are enough for its box.
            b.re(x1 - s, y1 - s, 2 * s, 2 * s);
            b.h();
            box.Add(x1 + a, y1 + a);
            box.Add(x1 - a, y1 - a);
            LineEndingsWritePath(b, writer, fill);
            break;
        }
        case Line::e_Circle: {
            // Drawn about the end point whatever the length of u: a zero u
            // would make both arcs empty.
            const double ul = std::hypot(ux, uy);
            const double cx = ul > 0 ? ux / ul : 1;
            const double cy = ul > 0 ? uy / ul : 0;
            b.ResetElement();
            // Two half circles, from the point behind the end to the one ahead of it and back,
            // because an arc that ends where it starts would be empty.
            b.MoveTo(x1 - s * cx, y1 - s * cy);
            builder.ArcTo(true, true, s, s, kLineEndingsPi, x1 + s * cx, y1 + s * cy);
            builder.ArcTo(true, true, s, s, kLineEndingsPi, x1 - s * cx, y1 - s * cy);
            box.Add(x1 + a, y1);
            box.Add(x1 - a, y1);
            box.Add(x1, y1 + a);
            box.Add(x1, y1 - a);
            LineEndingsWritePath(b, writer, fill);
            break;
        }
        case Line::e_Diamond: {
            b.ResetElement();
            b.MoveTo(x1 - s, y1);
            b.l(x1, y1 + s);
            b.l(x1 + s, y1);
            b.l(x1, y1 - s);
            b.h();
            // At a right-angled corner the mitred stroke reaches w / 2 times the root of 2 past
            // the vertex, which is w times 0.7071. A width of 2 gives 6 + 1.41 = 7.41.
            const double out = s + w * kLineEndingsInvSqrt2;
            box.Add(x1 - out, y1);
            box.Add(x1, y1 + out);
            box.Add(x1 + out, y1);
            box.Add(x1, y1 - out);
            LineEndingsWritePath(b, writer, fill);
            break;
        }
        case Line::e_OpenArrow:
        case Line::e_ClosedArrow: {
            // Both wings are 3 * s long and lie 30 degrees off the line, pointing back. For u =
            // (1, 0) and s = 3 they end 7.79 behind the end point and 4.5 to either side.
            const double w1x = x1 - 1.5 * s * (uy + r3 * ux);
            const double w1y = y1 + 1.5 * s * (ux - r3 * uy);
            const double w2x = x1 - 1.5 * s * (r3 * ux - uy);
            const double w2y = y1 - 1.5 * s * (ux + r3 * uy);
            b.ResetElement();
            b.MoveTo(w1x, w1y);
            b.l(x1, y1);
            b.l(w2x, w2y);
            const bool closed = style == Line::e_ClosedArrow;
            if (closed) {
                b.h();
                // The closed arrow is an equilateral triangle, so the mitre at each 60 degree
                // corner reaches a full w past the vertex. These offsets are vectors of that
                // length, pointing outward.
                const double h3 = kLineEndingsHalfSqrt3;
                box.Add(w1x + w * (-0.5 * ux - h3 * uy), w1y + w * (h3 * ux - 0.5 * uy));
                box.Add(w2x + w * (-0.5 * ux + h3 * uy), w2y + w * (-h3 * ux - 0.5 * uy));
            } else {
                // An open wing ends flat, so its box needs only half the width to both sides, at
                // right angles to the wing: the vector is 2 long before it is scaled by w / 4.
                box.AddBoth(w1x, w1y, w / 4 * (ux - r3 * uy), w / 4 * (uy + r3 * ux));
                box.AddBoth(w2x, w2y, w / 4 * (ux + r3 * uy), w / 4 * (uy - r3 * ux));
            }
            // The mitre of the 60 degree tip also reaches w past the end point, which is exactly
            // where (tx, ty) lies.
            box.Add(tx, ty);
            // An open arrow is never filled, since filling would close the path implicitly and
            // paint the triangle.
            LineEndingsWritePath(b, writer, closed && fill);
            break;
        }
        case Line::e_Butt: {
            // The bar stands at right angles to the line, s to each side. Its box gets half the
            // stroke width along the line.
            const double px = s * uy;
            const double py = -s * ux;
            b.ResetElement();
            b.MoveTo(x1 + px, y1 + py);
            b.l(x1 - px, y1 - py);
            box.AddBoth(x1 + px, y1 + py, w / 2 * ux, w / 2 * uy);
            box.AddBoth(x1 - px, y1 - py, w / 2 * ux, w / 2 * uy);
            LineEndingsWritePath(b, writer, false);
            break;
        }
        case Line::e_ROpenArrow:
        case Line::e_RClosedArrow: {
            // The wings open forward, away from the segment. With the tip at (tx, ty), its mitre
            // reaches w back to the end point, which is already in the box, so no point is added
            // for the tip.
            const double v1x = tx + 1.5 * s * (r3 * ux - uy);
            const double v1y = ty + 1.5 * s * (ux + r3 * uy);
            const double v2x = tx + 1.5 * s * (r3 * ux + uy);
            const double v2y = ty + 1.5 * s * (r3 * uy - ux);
            b.ResetElement();
            const bool closed = style == Line::e_RClosedArrow;
            if (closed) {
                b.MoveTo(tx, ty);
                b.l(v1x, v1y);
                b.l(v2x, v2y);
                b.h();
                const double rb = kLineEndingsSqrt3Box;
                box.Add(v1x + w / 2 * (ux - rb * uy), v1y + w / 2 * (uy + rb * ux));
                box.Add(v2x + w / 2 * (ux + rb * uy), v2y + w / 2 * (uy - rb * ux));
            } else {
                b.MoveTo(v1x, v1y);
                b.l(tx, ty);
                b.l(v2x, v2y);
                box.AddBoth(v1x, v1y, w / 4 * (-ux - r3 * uy), w / 4 * (r3 * ux - uy));
                box.AddBoth(v2x, v2y, w / 4 * (ux - r3 * uy), w / 4 * (uy + r3 * ux));
            }
            LineEndingsWritePath(b, writer, closed && fill);
            break;
        }
        case Line::e_Slash: {
            // This is u turned by 60 degrees and made 3 * s long, so the whole slash measures 6 *
            // s, or 18 for a width of 1.
            const double px = 1.5 * s * (ux - r3 * uy);
            const double py = 1.5 * s * (r3 * ux + uy);
            b.ResetElement();
            b.MoveTo(x1 + px, y1 + py);
            b.l(x1 - px, y1 - py);
            // Across the slash, w/2 long whatever the length of u; nothing
            // for a zero u (both ends are the end point then).
            double ox = -(uy + r3 * ux);
            double oy = ux - r3 * uy;
            const double ol = std::hypot(ox, oy);
            ox = ol > 0 ? ox / ol * w / 2 : 0;
            oy = ol > 0 ? oy / ol * w / 2 : 0;
            box.AddBoth(x1 + px, y1 + py, ox, oy);
            box.AddBoth(x1 - px, y1 - py, ox, oy);
            LineEndingsWritePath(b, writer, false);
            break;
        }
        case Line::e_None:
            // Covers the flat end of the bare line, half the width to each side.
            box.AddBoth(x1, y1, -w / 2 * uy, w / 2 * ux);
            break;
        // Other values, e_Unknown among them, add no ending; the box stays that of the two points.
        default:
            break;
    }
    return box.r;
}

Rect DrawCalloutLineEnding(int style, ElementBuilder& builder, ElementWriter& writer, bool fill, double x0,
                           double y0, double x1, double y1, double w) {
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double length = std::hypot(dx, dy);
    // The style test relies on the order of the enum, which puts the square, circle, diamond and
    // both forward arrows first. The zero test is needed as well: with w = 0 a zero length would
    // pass the second test and then divide.
    if (length != 0 && length >= 2 * w && style >= Line::e_Square && style <= Line::e_ClosedArrow) {
        // Pulls the end back by one width so that an arrow's mitred tip lands on the requested
        // point. From (0, 0) to (10, 0) with w = 2 the arrow is drawn at (8, 0) and reaches 10.
        x1 -= w * dx / length;
        y1 -= w * dy / length;
    }
    return DrawLineEnding(true, style, builder, writer, fill, x0, y0, x1, y1, w);
}

Rect DrawRectangle(const Rect& rect, bool fill, ElementWriter& writer, ElementBuilder& builder) {
    ElementBuilderImpl& b = builder.GetBuilder();
    b.ResetElement();
    b.re(rect.x1, rect.y1, rect.x2 - rect.x1, rect.y2 - rect.y1);
    b.h();
    b.SetPathFill(fill);
    // The rectangle is either filled or stroked, never both.
    b.SetPathStroke(!fill);
    b.MarkReady();
    Rect box;
    b.GetBBox(box);
    writer.WriteElement(b);
    return box;
}

void DrawBackgroundAndBorder(ElementBuilder& builder, ElementWriter& writer, const BorderStyle& border,
                             const Rect& r, const Rect& s, int shape, const AppearanceRefreshOptions& options,
                             const Annot& annot) {
    SDF::Obj* dict = annot.GetSDFObj();
    const int stroke_count = GetMKColorComponentCount(dict, "BC");
    const int fill_count = GetMKColorComponentCount(dict, "BG");
    // With neither colour present nothing is written, whatever the border's width.
    if (stroke_count <= 0 && fill_count <= 0) return;

    ElementBuilderImpl& b = builder.GetBuilder();
    b.ResetElement();
    if (shape == 1) {
        const auto [cx, cy] = r.Center();
        // The circle is centred on r but takes its radius from the width of s, so the two
        // rectangles may differ in size. The other shapes use r alone.
        const double radius = s.Width() / 2;
        builder.Ellipse(cx, cy, radius, radius);
        b.MarkReady();
    } else {
        CreateBorderRectPath(r, border, builder, options);
    }
    b.SetPathFill(fill_count > 0);
    b.SetPathStroke(stroke_count > 0);

    GState& gs = b.GetGState();
    // Stroke and fill state are set only for the parts that get painted. The component count picks
    // the colour space, so it has to come from the same key as the colour.
    if (stroke_count > 0) {
        gs.SetLineWidth(border.m_width);
        gs.SetStrokeColorSpace(DeviceColorSpaceForComponents(stroke_count));
        gs.SetStrokeColor(GetMKColor(dict, "BC"));
        gs.SetStrokeAlpha(annot.GetStrokeOpacity());
        // The dash array is applied only for the dashed style, even if the border carries one.
        if (border.m_style == BorderStyle::e_dashed) gs.SetDashPattern(border.m_dash, 0);
    }
    if (fill_count > 0) {
        gs.SetFillColorSpace(DeviceColorSpaceForComponents(fill_count));
        gs.SetFillColor(GetMKColor(dict, "BG"));
        gs.SetFillAlpha(annot.GetFillOpacity());
    }
    writer.WriteElement(b);
}

double GetCloudyBorderOverhang(const Markup& annot, const Rect& rect) {
    if (annot.GetBorderEffect() != Markup::e_Cloudy) return 0;
    ElementBuilder scratch;
    // A copy, which leaves the caller's rectangle alone. The overhang is measured against r as it
    // stands after AddCloudyRect.
    Rect r = rect;
    Element& path = annot.AddCloudyRect(scratch, r);
    ElementBuilderImpl& b = scratch.GetBuilder();
    if (b.GetPathTypesCount() == 0) return 0;
    b.h();
    b.MarkReady();
    Rect box;
    if (!path.GetBBox(box)) return 0;
    box.Normalize();
    // The larger of the overhangs on the right and at the top: a path box ending at (104, 53) over
    // a rectangle ending at (100, 50) gives 4.
    return std::fmax(box.x2 - r.x2, box.y2 - r.y2);
}

}  // namespace kzr::PDF::Annots
