/*
 * Holds the state that page elements share and writes it as attributes inside a start tag that the
 * caller has opened. Element keeps the name, link, transform, clip and opacity; VisibleElement
 * adds fill and stroke. Resources with a key are held by pointer and written as references, while
 * transforms and clips without one are copied into the element. Brush slots carry a flag that
 * tells whether the element deletes them. A resource that cannot be referenced must be written by
 * the derived class as a child element, which the NeedsElement methods report.
 */
#include "XPS/Element.h"

#include "Common/Exception.h"
#include "Common/FloatCompare.h"
#include "Common/XMLUtils.h"
#include "Filters/FilterWriter.h"
#include "XPS/Brush.h"
#include "XPS/ResourceDictionary.h"
#include "XPS/XPSContext.h"

namespace kzr::xps {

namespace {

// The caller owns the returned brush; null stays null.
Brush* CloneBrush(const Brush* brush) { return brush ? CloneAs(*brush).release() : nullptr; }

// Replaces an owned-or-borrowed brush slot.
void ReplaceBrush(Brush*& slot, bool& owns, Brush* brush, bool take) {
    // The comparison keeps a brush alive when it is stored again in the slot that already holds
    // it.
    if (slot != brush && owns) delete slot;
    slot = brush;
    // Decides whether the destructor, or the next replacement, deletes this brush.
    owns = take;
}

}  // namespace

// The mask is cloned even if the other element only borrowed it, so the copy always owns its mask.
// The transform and clip references are copied as pointers: both elements share the keyed objects,
// which must outlive them.
Element::Element(const Element& other)
    : m_navigate_uri(other.m_navigate_uri),
      m_navigate_fragment(other.m_navigate_fragment),
      m_language(other.m_language),
      m_key(other.m_key),
      m_opacity(other.m_opacity),
      m_name(other.m_name),
      m_blend_mode(other.m_blend_mode),
      m_render_transform_ref(other.m_render_transform_ref),
      m_render_transform(other.m_render_transform),
      m_clip(other.m_clip),
      m_clip_ref(other.m_clip_ref),
      m_opacity_mask(CloneBrush(other.m_opacity_mask)),
      m_owns_opacity_mask(true) {}

Element::~Element() {
    if (m_owns_opacity_mask) delete m_opacity_mask;
}

// Must not return: many callers below have a result type and no return statement after this call.
void Element::NotValid(const char* operation) const {
    Common::Report(KZR_SITE("false", operation), "%s is not valid for this Element", operation);
}

// From here on, defaults for properties that a plain Element lacks. Each one reports its own name,
// so using a property on the wrong kind of element fails loudly instead of being ignored.
bool Element::IsPathEdgesAliased() const { NotValid("IsPathEdgesAliased"); }
void Element::SetPathEdgesAliased(bool) { NotValid("SetPathEdgesAliased"); }
PathGeometry* Element::GetPathData() { NotValid("GetPathData"); }
void Element::SetPathData(PathGeometry*) { NotValid("SetPathData"); }
void Element::SetStroke(Brush*) { NotValid("SetStroke"); }
// Ownership is given up only after the plain form has returned; if that throws, the unique_ptr
// still deletes the brush.
void Element::SetStroke(std::unique_ptr<Brush> stroke) {
    SetStroke(stroke.get());
    stroke.release();
}
int Element::GetStrokeEndLineCap() const { NotValid("GetStrokeEndLineCap"); }
void Element::SetStrokeEndLineCap(int) { NotValid("SetStrokeEndLineCap"); }
int Element::GetStrokeStartLineCap() const { NotValid("GetStrokeStartLineCap"); }
void Element::SetStrokeStartLineCap(int) { NotValid("SetStrokeStartLineCap"); }
int Element::GetStrokeDashCap() const { NotValid("GetStrokeDashCap"); }
void Element::SetStrokeDashCap(int) { NotValid("SetStrokeDashCap"); }
double Element::GetStrokeDashOffset() const { NotValid("GetStrokeDashOffset"); }
void Element::SetStrokeDashOffset(double) { NotValid("SetStrokeDashOffset"); }
int Element::GetStrokeLineJoin() const { NotValid("GetStrokeLineJoin"); }
void Element::SetStrokeLineJoin(int) { NotValid("SetStrokeLineJoin"); }
double Element::GetStrokeMiterLimit() const { NotValid("GetStrokeMiterLimit"); }
void Element::SetStrokeMiterLimit(double) { NotValid("SetStrokeMiterLimit"); }
double Element::GetStrokeThickness() const { NotValid("GetStrokeThickness"); }
void Element::SetStrokeThickness(double) { NotValid("SetStrokeThickness"); }
std::vector<double>& Element::GetStrokeDashArray() { NotValid("GetStrokeDashArray"); }
void Element::SetStrokeDashArray(const std::vector<double>&) { NotValid("SetStrokeDashArray"); }
Brush* Element::GetFill() const { NotValid("GetFill"); }
void Element::SetFill(Brush*) { NotValid("SetFill"); }
void Element::SetFill(std::unique_ptr<Brush> fill) {
    // Released only once taken: the plain form throws for classes without fills.
    SetFill(fill.get());
    fill.release();
}
UString Element::GetText() const { NotValid("GetText"); }
void Element::SetText(const UString&) { NotValid("SetText"); }
double Element::GetFontRenderingEmSize() const { NotValid("GetFontRenderingEmSize"); }
void Element::SetFontRenderingEmSize(double) { NotValid("SetFontRenderingEmSize"); }
Point Element::GetFontOrigin() const { NotValid("GetFontOrigin"); }
void Element::SetFontOrigin(const Point&) { NotValid("SetFontOrigin"); }
std::vector<GlyphIndexEntry>& Element::GetIndices() { NotValid("GetIndices"); }
void Element::SetIndices(const std::vector<GlyphIndexEntry>&) { NotValid("SetIndices"); }
int Element::GetBidiLevel() const { NotValid("GetBidiLevel"); }
void Element::SetBidiLevel(int) { NotValid("SetBidiLevel"); }
bool Element::IsSideways() const { NotValid("IsSideways"); }
void Element::SetSideways(bool) { NotValid("SetSideways"); }
UString Element::GetDeviceFontName() const { NotValid("GetDeviceFontName"); }
void Element::SetDeviceFontName(const UString&) { NotValid("SetDeviceFontName"); }
int Element::GetStyleSimulations() const { NotValid("GetStyleSimulations"); }
void Element::SetStyleSimulations(int) { NotValid("SetStyleSimulations"); }
const std::string& Element::GetFontUri() const { NotValid("GetFontUri"); }
void Element::SetFontUri(const std::string&) { NotValid("SetFontUri"); }

// Canvas overrides this and returns its own dictionary.
ResourceDictionary& Element::GetResourceDictionary() {
    Common::Report(KZR_SITE("false", "GetResourceDictionary"),
                   "GetResourceDictionary is only valid for Canvas elements");
}

// Restores the values for which Write leaves the attributes out. Keyed objects are only forgotten,
// not deleted, as the element never owned them.
void Element::Reset() {
    m_navigate_uri.clear();
    m_navigate_fragment.clear();
    m_language.clear();
    m_key.clear();
    m_name.clear();
    m_blend_mode.clear();
    m_opacity = 1.0;
    m_render_transform = Matrix2D();
    m_render_transform_ref = nullptr;
    m_clip.Reset();
    m_clip_ref = nullptr;
    // Deletes the mask if it is owned. The flag can stay true, since deleting null does nothing.
    ReplaceBrush(m_opacity_mask, m_owns_opacity_mask, nullptr, true);
}

// A keyed matrix takes precedence over the element's own copy.
const Matrix2D& Element::GetRenderTransform() const {
    return m_render_transform_ref ? *m_render_transform_ref : m_render_transform;
}

// Null means identity. The element never takes ownership of the matrix passed in.
void Element::SetRenderTransform(Matrix2D* matrix) {
    if (!matrix) {
        m_render_transform_ref = nullptr;
        m_render_transform = Matrix2D();
        return;
    }
    // A keyed matrix stays linked: later changes to it show up in this element, and it must live
    // as long as the element uses it.
    if (!matrix->GetKey().empty()) {
        m_render_transform_ref = matrix;
        return;
    }
    m_render_transform = *matrix;
    m_render_transform_ref = nullptr;
}

void Element::SetRenderTransform(const Common::Matrix2D& matrix) {
    m_render_transform = Matrix2D(matrix);
}

// Null means no clip. An own clip without points counts as none, but a keyed clip is returned
// without looking at its points.
const PathGeometry* Element::GetClip() const {
    if (m_clip_ref) return m_clip_ref;
    return m_clip.m_points.empty() ? nullptr : &m_clip;
}

void Element::SetClip(PathGeometry* clip) {
    // Null is ignored and does not remove a clip; Reset does that.
    if (!clip) return;
    // With a key the pointer is kept and the caller's object must outlive its use here; without
    // one the geometry is copied.
    if (!clip->GetKey().empty())
        m_clip_ref = clip;
    else if (clip != &m_clip)
        m_clip = *clip;
}

// Takes ownership; a null mask removes the present one.
void Element::SetOpacityMask(std::unique_ptr<Brush> mask) {
    ReplaceBrush(m_opacity_mask, m_owns_opacity_mask, mask.release(), true);
}

// Borrows the mask: the caller keeps ownership and must keep it alive while it is set.
void Element::SetOpacityMask(Brush* mask) { ReplaceBrush(m_opacity_mask, m_owns_opacity_mask, mask, false); }

// A solid colour never asks for a child element, because such a mask can only scale the opacity
// uniformly.
bool Element::MaskNeedsElement(const XPSContext& context) const {
    return m_opacity_mask && !m_opacity_mask->IsReferenceable(context) &&
           m_opacity_mask->GetBrushType() != Brush::e_SolidColor;
}

// The exact opposite of the test in Write, so a clip becomes either an attribute or a child
// element.
bool Element::ClipNeedsElement(const XPSContext& context) const {
    const PathGeometry* clip = GetClip();
    return clip && !clip->IsReferenceable(context);
}

void Element::Write(XPSContext& context, Filters::FilterWriter& out) const {
    if (!m_navigate_uri.empty()) {
        std::string target = m_navigate_uri;
        // The fragment is used only together with a URI: "/a" and "b" give "/a#b", while a
        // fragment alone writes nothing.
        if (!m_navigate_fragment.empty()) target += "#" + m_navigate_fragment;
        WriteEscapedAttribute(out, "FixedPage.NavigateUri", target);
    }
    if (!m_language.empty()) WriteEscapedAttribute(out, "xml:lang", m_language);
    if (!m_key.empty()) WriteEscapedAttribute(out, "x:Key", m_key);
    if (!m_name.empty()) WriteEscapedAttribute(out, "Name", m_name);
    const Matrix2D& transform = GetRenderTransform();
    if (!transform.IsIdentity()) {
        out.WriteStringRef(" RenderTransform=");
        transform.WriteReference(context, out);
    }
    const PathGeometry* clip = GetClip();
    if (clip && clip->IsReferenceable(context)) {
        out.WriteStringRef(" Clip=");
        clip->WriteReference(context, out);
    }
    double opacity = m_opacity;
    if (m_opacity_mask && m_opacity_mask->IsReferenceable(context)) {
        if (m_opacity_mask->GetBrushType() == Brush::e_SolidColor) {
            // A uniform mask is folded into the number: opacity 0.5 under a mask of 0.5 is written
            // as 0.25, with no OpacityMask attribute.
            opacity *= m_opacity_mask->GetOpacity();
        } else {
            out.WriteStringRef(" OpacityMask=");
            WriteStaticResourceValue(out, m_opacity_mask->GetKey());
        }
    }
    // Full opacity is the default in XPS, so it is left out.
    if (DefinitelyLessThan(opacity, 1.0)) WriteNumberAttribute(out, "Opacity", opacity);
}

// Fill and stroke are cloned, so the copy owns both regardless of who owned the originals.
VisibleElement::VisibleElement(const VisibleElement& other)
    : Element(other),
      m_fill(CloneBrush(other.m_fill)),
      m_owns_fill(true),
      m_stroke(CloneBrush(other.m_stroke)),
      m_owns_stroke(true),
      m_dash_array(other.m_dash_array),
      m_dash_cap(other.m_dash_cap),
      m_dash_offset(other.m_dash_offset),
      m_end_line_cap(other.m_end_line_cap),
      m_start_line_cap(other.m_start_line_cap),
      m_line_join(other.m_line_join),
      m_miter_limit(other.m_miter_limit),
      m_thickness(other.m_thickness) {}

// Runs before the Element destructor, which handles the mask under the same ownership rule.
VisibleElement::~VisibleElement() {
    if (m_owns_fill) delete m_fill;
    if (m_owns_stroke) delete m_stroke;
}

// The pointer forms borrow the brush, the unique_ptr forms take it over. In both cases a
// previously owned, different brush is deleted.
void VisibleElement::SetStroke(Brush* stroke) { ReplaceBrush(m_stroke, m_owns_stroke, stroke, false); }
void VisibleElement::SetStroke(std::unique_ptr<Brush> stroke) {
    ReplaceBrush(m_stroke, m_owns_stroke, stroke.release(), true);
}
void VisibleElement::SetFill(Brush* fill) { ReplaceBrush(m_fill, m_owns_fill, fill, false); }
void VisibleElement::SetFill(std::unique_ptr<Brush> fill) { ReplaceBrush(m_fill, m_owns_fill, fill.release(), true); }

void VisibleElement::Reset() {
    Element::Reset();
    ReplaceBrush(m_fill, m_owns_fill, nullptr, true);
    ReplaceBrush(m_stroke, m_owns_stroke, nullptr, true);
    m_dash_array.clear();
    m_dash_cap = 0;
    // This limit and the thickness of 1 below are the values WriteStrokeAttributes treats as
    // defaults; change them together.
    m_miter_limit = 10.0;
    m_dash_offset = 0.0;
    m_thickness = 1.0;
    m_end_line_cap = 0;
    m_start_line_cap = 0;
    m_line_join = 0;
}

// Unlike the mask test, this makes no exception for solid colours.
bool VisibleElement::FillNeedsElement(const XPSContext& context) const {
    return m_fill && !m_fill->IsReferenceable(context);
}

// With write_stroke false only the Stroke attribute is left out; caps, join, thickness and dashes
// are still written.
void VisibleElement::WriteStrokeAttributes(XPSContext& context, Filters::FilterWriter& out, bool write_stroke) const {
    WriteLineCap(out, "StrokeEndLineCap", m_end_line_cap);
    WriteLineCap(out, "StrokeStartLineCap", m_start_line_cap);
    WriteLineJoin(out, m_line_join);
    if (!ApproximatelyEqual(m_miter_limit, 10.0)) WriteNumberAttribute(out, "StrokeMiterLimit", m_miter_limit);
    if (!ApproximatelyEqual(m_thickness, 1.0)) WriteNumberAttribute(out, "StrokeThickness", m_thickness);
    if (write_stroke && m_stroke) {
        out.WriteStringRef(" Stroke=");
        m_stroke->WriteReference(context, out);
    }
    // Dash cap and offset mean nothing without dashes, so they are written only with the array.
    // Lengths 2 and 1 become "2 1", which needs no escaping.
    if (!m_dash_array.empty()) {
        std::string dashes;
        for (size_t i = 0; i < m_dash_array.size(); ++i) {
            if (i) dashes += ' ';
            dashes += FormatNumber(m_dash_array[i]);
        }
        WriteRawAttribute(out, "StrokeDashArray", dashes);
        WriteLineCap(out, "StrokeDashCap", m_dash_cap);
        if (!ApproximatelyEqual(m_dash_offset, 0.0)) WriteNumberAttribute(out, "StrokeDashOffset", m_dash_offset);
    }
}

}  // namespace kzr::xps
