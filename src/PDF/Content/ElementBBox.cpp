// Element::GetBBox: the device-space box of an element, read only through
// the element's virtual operations so that wrapping elements take part.
#include "PDF/Content/ElementBBox.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "PDF/Content/Element.h"
#include "PDF/Content/GState.h"
#include "PDF/Font/Font.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

namespace {

// Computes device-space boxes by element kind: GetBBox picks a helper, the helper builds a box in
// the element's own space, and TransformedBox maps its corners through the CTM and takes their
// extremes. Path boxes rest on two walkers that read the operator codes and the coordinate array
// in step. The one piece of shared state is this glyph box source, set through
// SetType3GlyphBoxSource and read by TextBBox for Type 3 fonts whose own box has no height. While
// it is null, such fonts are measured by their own box alone.
std::atomic<Type3GlyphBoxSource> g_type3_box_source{nullptr};

// Growth of a box stroked with a line width of 0 or less (a thinnest line).
constexpr double kHairlineGrowth = 0.001;

// Moves each side outward by the given amount, so width and height both grow by twice that.
void Grow(Rect& r, double by) {
    r.x1 -= by;
    r.y1 -= by;
    r.x2 += by;
    r.y2 += by;
}

bool IsFiniteBox(const Rect& r) {
    return std::isfinite(r.x1) && std::isfinite(r.y1) && std::isfinite(r.x2) && std::isfinite(r.y2);
}

// Gives failing helpers one result: false with a zeroed box. TextBBox returns false without it and
// leaves out as the caller passed it.
bool NoBox(Rect& out) {
    out.Set(0, 0, 0, 0);
    return false;
}

bool PathBBox(const Element& element, Rect& out) {
    const double* points = element.GetPathPoints();
    const Int32 point_count = element.GetPathPointCount();
    const UInt8* types = element.GetPathTypes();
    const Int32 type_count = element.GetPathTypesCount();
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!GetPathControlBBox(points, point_count, types, type_count, x1, y1, x2, y2)) return NoBox(out);
    bool hairline = false;
    if (element.IsStroked()) {
        const GState& gs = element.GetGState();
        const double width = gs.GetLineWidth();
        if (width > 0) {
            // Stroke widening is in user space, before the CTM, so it scales with the path. Half
            // of it goes on each side: width 2 with miter limit 10 adds 10 per side when miters
            // count, otherwise 1.
            double widening = width;
            if (gs.GetLineJoin() == 0) {
                const double miter = gs.GetMiterLimit() * width;
                // A single segment has no joins, so no miter can stick out of it.
                const bool one_line = type_count == 2 && types[0] == Element::e_moveto && types[1] == Element::e_lineto;
                // Miter joins reach out only at corners that are not right angles.
                if (!(one_line || !(miter > width) || IsRectilinearPath(points, point_count, types, type_count))) {
                    widening = miter;
                }
            }
            x1 -= widening / 2;
            y1 -= widening / 2;
            x2 += widening / 2;
            y2 += widening / 2;
        } else if (width <= 0) {
            // Applied only after the transform, so the thinnest line gets the same device-space
            // growth at any zoom.
            hairline = true;
        }
    }
    TransformedBox(element.GetCTM(), out, x1, y1, x2, y2);
    if (hairline) Grow(out, kHairlineGrowth);
    return true;
}

bool TextBBox(const Element& element, Rect& out) {
    CharIterator it = element.GetCharIterator();
    const double length = element.GetTextLength();
    if (it.IsEnd() || length == 0) return false;
    const GState& gs = element.GetGState();
    const Font font = gs.GetFont();
    const double size = gs.GetFontSize();
    const double x = it.GetGlyphX();
    const double y = it.GetGlyphY();
    const Common::Matrix2D mtx = element.GetCTM() * element.GetTextMatrix();

    if (font.GetType() != Font::e_Type3) {
        double ascent = font.GetAscent();
        double descent = font.GetDescent();
        // Metrics are in thousandths of the font size. A span under 1 means the font gives no
        // usable height, and the fallback pair applies: at size 10 the box runs from 3.5 below the
        // baseline to 9.5 above it.
        if (std::fabs(ascent - descent) < 1) {
            ascent = 950;
            descent = -350;
        }
        TransformedBox(mtx, out, x, y + descent * size / 1000, x + length, y + ascent * size / 1000);
        const int mode = gs.GetTextRenderMode();
        // The render modes that stroke glyph outlines: 1 and 2, and their clipping variants 5 and
        // 6.
        if (mode == 1 || mode == 2 || mode == 5 || mode == 6) {
            const double width = gs.GetLineWidth();
            if (width > 0) {
                // The max keeps a miter limit below 1 from making the growth smaller than the
                // plain line width.
                const double stroke = gs.GetLineJoin() != 0 ? width : std::max(width, gs.GetMiterLimit() * width);
                // The box is already in device space here, so the line width is scaled by the CTM
                // alone; the text matrix does not affect stroke width.
                Grow(out, stroke / 2 * element.GetCTM().DiagonalScale());
            } else if (width <= 0) {
                Grow(out, kHairlineGrowth);
            }
        }
        return true;
    }

    Rect glyph = font.GetBBox();
    double last_x = x;
    const Type3GlyphBoxSource source = g_type3_box_source.load();
    const bool visible = gs.GetTextRenderMode() != 3 && gs.GetFillAlpha() != 0;
    // Decided once: the first glyph's box must not stop the others from
    // being gathered.
    const bool gather = glyph.y1 == glyph.y2 && source;
    // Runs to the end even when nothing is gathered, because the right edge needs the position of
    // the last glyph.
    for (CharIterator c = it; !c.IsEnd(); c.Next()) {
        last_x = c.GetGlyphX();
        if (!gather) continue;
        Rect box;
        if (!source(font, c.GetCharCode(), visible, box)) continue;
        // The union starts from the font's own box, so an all-zero one keeps the glyph origin
        // inside the result. Corners may come in either order, hence the inner min and max.
        glyph.x1 = std::min(glyph.x1, std::min(box.x1, box.x2));
        glyph.y1 = std::min(glyph.y1, std::min(box.y1, box.y2));
        glyph.x2 = std::max(glyph.x2, std::max(box.x1, box.x2));
        glyph.y2 = std::max(glyph.y2, std::max(box.y1, box.y2));
    }
    if (glyph.x2 - glyph.x1 == 0) return false;
    Common::Matrix2D to_text = font.GetType3FontMatrix();
    // The font matrix applies first, then the size: with a 0.001 scale and size 10, 750 glyph
    // units become 7.5.
    to_text = Common::Matrix2D(size, 0, 0, size, 0, 0) * to_text;
    Rect text;
    TransformedBox(to_text, text, glyph.x1, glyph.y1, glyph.x2, glyph.y2);
    // The left edge follows the first glyph and the right edge the last: a glyph box from 0 to 7.5
    // with glyphs at 0 and 20 gives 0 to 27.5.
    text.x1 += x;
    text.y1 += y;
    text.y2 += y;
    text.x2 += last_x;
    TransformedBox(mtx, out, text.x1, text.y1, text.x2, text.y2);
    return true;
}

bool XObjectBBox(const Element& element, Rect& out) {
    SDF::Obj* xobject = element.GetXObject();
    SDF::Obj* bbox = xobject ? xobject->FindObj(SDF::Name("BBox")) : nullptr;
    if (!bbox || !bbox->IsArray() || bbox->Size() <= 3) return NoBox(out);
    Rect box(bbox);
    // A function-based shading's /Matrix maps its domain, not its box.
    if (element.GetType() == Element::e_form && xobject->FindObj(SDF::Name("Matrix"))) {
        const Common::Matrix2D m = FormXObj(xobject).GetMatrix();
        m.Mult(box.x1, box.y1);
        m.Mult(box.x2, box.y2);
    }
    TransformedBox(element.GetCTM(), out, box.x1, box.y1, box.x2, box.y2);
    return true;
}

}  // namespace

void SetType3GlyphBoxSource(Type3GlyphBoxSource source) noexcept { g_type3_box_source.store(source); }

// Bounds control points, not the curves themselves, so a curve's box can be larger than the curve
// but never cuts it. On false the four outputs are not to be used, since points may have been
// included before the data ran short.
bool GetPathControlBBox(const double* points, Int32 point_count, const UInt8* types, Int32 type_count,
                        double& x1, double& y1, double& x2, double& y2) {
    if (!types || type_count <= 0) return false;
    if (!points) point_count = 0;
    bool any = false;
    Int32 at = 0;
    for (Int32 i = 0; i < type_count; ++i) {
        Int32 need = 0;
        switch (types[i]) {
            case Element::e_moveto:
            case Element::e_lineto: need = 2; break;
            case Element::e_cubicto: need = 6; break;
            case Element::e_conicto:
            case Element::e_rect: need = 4; break;
            // Closepath and unknown codes take no coordinates, so the read position stays put.
            default: continue;
        }
        if (point_count - at < need) return false;
        const double* p = points + at;
        at += need;
        // A trailing moveto starts a subpath that draws nothing, so its point must not stretch the
        // box; a path of just one moveto has no box.
        if (types[i] == Element::e_moveto && i == type_count - 1) break;
        if (types[i] == Element::e_rect) {
            IncludeControlPoint(p[0], p[1], x1, y1, x2, y2, any);
            // Including both opposite corners handles negative sizes: 10, 20, -5, 30 gives x from
            // 5 to 10 and y from 20 to 50.
            IncludeControlPoint(p[0] + p[2], p[1] + p[3], x1, y1, x2, y2, any);
        } else {
            for (Int32 k = 0; k < need; k += 2) IncludeControlPoint(p[k], p[k + 1], x1, y1, x2, y2, any);
        }
    }
    return any;
}

// True when each segment is exactly horizontal or vertical, compared without tolerance. PathBBox
// relies on this: at such corners a miter reaches just half the line width along each axis.
bool IsRectilinearPath(const double* points, Int32 point_count, const UInt8* types, Int32 type_count) {
    if (!types || type_count <= 0) return false;
    if (!points) point_count = 0;
    bool any = false;
    Int32 at = 0;
    double cx = 0, cy = 0, sx = 0, sy = 0;
    for (Int32 i = 0; i < type_count; ++i) {
        const UInt8 type = types[i];
        if (type == 0 || type > Element::e_closepath) continue;
        any = true;
        switch (type) {
            case Element::e_moveto:
                if (point_count - at < 2) return false;
                cx = sx = points[at];
                cy = sy = points[at + 1];
                at += 2;
                break;
            case Element::e_lineto: {
                if (point_count - at < 2) return false;
                const double x = points[at];
                const double y = points[at + 1];
                if (x != cx && y != cy) return false;
                cx = x;
                cy = y;
                at += 2;
                break;
            }
            case Element::e_rect:
                if (point_count - at < 4) return false;
                cx = sx = points[at];
                cy = sy = points[at + 1];
                // A rectangle's sides are axis-parallel by construction, so just its origin
                // matters, as the new current point.
                at += 4;
                break;
            case Element::e_closepath:
                // The implied closing segment counts too: (0,0), (10,0), (10,10) passes line by
                // line but fails here on the diagonal back.
                if (sx != cx && sy != cy) return false;
                cx = sx;
                cy = sy;
                break;
            default: return false;  // curves
        }
    }
    return any;
}

// All four corners are mapped because rotation can make any of them an extreme: the unit square
// turned by 45 degrees spans about 1.41 each way, while its diagonal alone would give zero extent
// on one axis.
void TransformedBox(const Common::Matrix2D& mtx, Rect& out, double x1, double y1, double x2, double y2) {
    double xs[4] = {x1, x1, x2, x2};
    double ys[4] = {y1, y2, y2, y1};
    for (int i = 0; i < 4; ++i) mtx.Mult(xs[i], ys[i]);
    out.Set(*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::max_element(xs, xs + 4),
            *std::max_element(ys, ys + 4));
}

bool Element::GetBBox(Rect& out) const {
    bool found = false;
    switch (GetType()) {
        case e_path: found = PathBBox(*this, out); break;
        case e_text: found = TextBBox(*this, out); break;
        case e_image:
        case e_inline_image:
            // PDF images fill the unit square of user space; the CTM alone gives them size and
            // place.
            TransformedBox(GetCTM(), out, 0, 0, 1, 1);
            found = true;
            break;
        case e_shading:
        case e_form: found = XObjectBBox(*this, out); break;
        default: return NoBox(out);
    }
    // A box of infinite or undefined extent is no box: its users turn
    // coordinates into pixels.
    if (found && !IsFiniteBox(out)) return NoBox(out);
    return found;
}

}  // namespace kzr::PDF
