/*
 * Turns brushes into markup, copies them and prepares gradient stops for use. A brush with a key
 * can be referred to as a resource, and keyed transforms and visuals are written as references
 * while others are written in place. Each Write puts out attributes before children; gradients do
 * so in three steps that must keep their order: WriteStart opens the tag, the geometry attributes
 * follow, and WriteStops closes the tag and adds the stops. A shared transform is borrowed,
 * whereas a visual may be borrowed or owned, as m_owns_visual records. Copying a visual brush
 * therefore needs its own constructor, while the other brushes copy member by member.
 */
#include "XPS/Brushes.h"

#include <algorithm>
#include <cmath>

#include "Common/Exception.h"
#include "Common/FloatCompare.h"
#include "Filters/FilterWriter.h"
#include "XPS/VisualData.h"
#include "XPS/XPSContext.h"

namespace kzr::xps {

namespace {

void WriteOpacity(Filters::FilterWriter& out, double opacity) {
    // Compared with a tolerance, so an opacity that misses 1.0 only by rounding is left out like
    // 1.0 itself; so is one above 1.0.
    if (DefinitelyLessThan(opacity, 1.0)) WriteNumberAttribute(out, "Opacity", opacity);
}

void WriteKey(Filters::FilterWriter& out, const std::string& key) {
    // An empty key means the brush is not a named resource, and the attribute is left out.
    if (!key.empty()) WriteEscapedAttribute(out, "x:Key", key);
}

}  // namespace

// ---- transforms

void TransformedBrush::SetTransform(Matrix2D* matrix) {
    // Null leaves the present transform as it is rather than resetting it.
    if (!matrix) return;
    if (!matrix->GetKey().empty()) {
        // A keyed matrix is borrowed, so that it can be written as a reference, and has to outlive
        // its use here. The brush's own matrix keeps its value but is hidden by the shared one.
        m_shared_transform = matrix;
        return;
    }
    m_transform = *matrix;
    m_transform.SetKey(std::string());
    // Without this an earlier shared matrix would go on hiding the copy just made.
    m_shared_transform = nullptr;
}

void TransformedBrush::WriteTransform(XPSContext& context, Filters::FilterWriter& out, bool effective_only) const {
    // In this mode only the resulting matrix counts, so a shared identity is left out. In the
    // other mode a shared matrix is written as a reference even when it is the identity, which
    // keeps the link to the resource.
    if (effective_only) {
        const Matrix2D& m = GetTransformationMatrix();
        if (m.IsIdentity()) return;
        out.WriteString(" Transform=");
        m.WriteReference(context, out);
        return;
    }
    if (m_shared_transform) {
        out.WriteString(" Transform=");
        WriteStaticResourceValue(out, m_shared_transform->GetKey());
        return;
    }
    if (m_transform.IsIdentity()) return;
    out.WriteString(" Transform=");
    m_transform.WriteReference(context, out);
}

// ---- image brush

ImageBrush::ImageBrush() = default;

std::unique_ptr<ResourceElement> ImageBrush::Clone() const { return std::make_unique<ImageBrush>(*this); }

// The pointer leads into the brush: it is valid only as long as the brush lives, and what it shows
// changes with SetICCSource.
const URI* ImageBrush::GetICCSource() const { return m_icc_source.GetText() == "/none" ? nullptr : &m_icc_source; }

void ImageBrush::SetICCSource(const URI* uri) { m_icc_source = uri ? *uri : URI("/none"); }

void ImageBrush::Write(XPSContext& context, Filters::FilterWriter& out) const {
    out.WriteString("<ImageBrush");
    out.WriteString(" Viewbox=");
    WriteRect(out, m_viewbox);
    out.WriteString(" Viewport=");
    WriteRect(out, m_viewport);
    WriteTileMode(out, m_tile_mode);
    WriteTransform(context, out, true);
    WriteRawAttribute(out, "ViewboxUnits", "Absolute");
    WriteRawAttribute(out, "ViewportUnits", "Absolute");
    const std::string& src = m_image_source.GetText();
    std::string value = context.GetPartName(src, XPSContext::GetImageKind(src));
    // Builds the form that ImageBrush::parse takes apart. That reader ends the image name at the
    // first space, so the part name put in here must not contain one.
    if (const URI* icc = GetICCSource())
        value = "{ColorConvertedBitmap " + value + " " + context.GetPartName(icc->GetText(), XPSContext::e_Profile) + "}";
    WriteEscapedAttribute(out, "ImageSource", value);
    WriteOpacity(out, m_opacity);
    WriteKey(out, m_key);
    out.WriteString("/>\n");
}

// ---- gradients

void GradientBrush::WriteStart(XPSContext& context, Filters::FilterWriter& out, const char* tag) const {
    // The tag is left open on return, so that the caller can add its geometry attributes; the ">"
    // comes from WriteStops.
    out.WriteString("<");
    out.WriteString(tag);
    WriteOpacity(out, m_opacity);
    WriteKey(out, m_key);
    WriteTransform(context, out, false);
    if (m_interpolation != "SRgbLinearInterpolation") WriteEscapedAttribute(out, "ColorInterpolationMode", m_interpolation);
    WriteRawAttribute(out, "MappingMode", "Absolute");
}

void GradientBrush::WriteStops(XPSContext& context, Filters::FilterWriter& out, const char* tag) const {
    // Spread is still an attribute of the brush, so it has to come before the ">" that ends the
    // start tag.
    WriteSpreadMethod(out, m_spread);
    out.WriteString(">\n<");
    out.WriteString(tag);
    out.WriteString(".GradientStops>\n");
    // Stops go out as stored, in their own order and without normalising, so offsets outside 0 to
    // 1 are kept.
    for (const GradientStop& stop : m_stops) {
        out.WriteString("<GradientStop Color=");
        // The factor is 1.0 because WriteStart has already written the brush opacity as an
        // attribute; passing m_opacity would apply it twice.
        stop.color.Write(context, out, 1.0);
        WriteNumberAttribute(out, "Offset", stop.offset);
        out.WriteString("/>\n");
    }
    out.WriteString("</");
    out.WriteString(tag);
    out.WriteString(".GradientStops>\n</");
    out.WriteString(tag);
    out.WriteString(">\n");
}

namespace {

// The stop at `at` between stops b (offset < at) and a (offset > at); the
// channels are those of a. Colours of different profiles meet in sRGB.
GradientStop Interpolate(GradientStop b, GradientStop a, double at, Package* profiles) {
    // Channels can be blended only within one profile. A package is needed just for the
    // conversion, so null is accepted while both profiles agree. Both stops are copies, and the
    // stored colours stay unconverted.
    if (a.color.GetProfile() != b.color.GetProfile()) {
        if (!profiles)
            Common::ReportText(Common::ReportSite{"icc_stream.get()", __LINE__, "XPS/Brushes", "ConvertToRGB"},
                               "ICC profile: no package to read profiles from.");
        a.color = ConvertToRGB(a.color, *profiles);
        b.color = ConvertToRGB(b.color, *profiles);
    }
    // Not zero, because the callers pass stops that lie on either side of `at`.
    const double span = a.offset - b.offset;
    GradientStop r = a;
    r.offset = at;
    // Each stop is weighted by the distance of `at` from the other one, so the nearer stop counts
    // more and the weights add up to 1. With b at -0.25, a at 0.75 and `at` 0, the span is 1, wa
    // is 0.25 and wb is 0.75.
    const double wa = (at - b.offset) / span, wb = (a.offset - at) / span;
    r.color.SetAlpha(wb * b.color.GetAlpha() + wa * a.color.GetAlpha());
    // The smaller count keeps both reads in range; a channel that only a has keeps a's value, as r
    // started as its copy.
    const int n = std::min(a.color.GetChannelCount(), b.color.GetChannelCount());
    for (int k = 0; k < n; ++k) r.color.SetComponent(k, wb * b.color.GetComponent(k) + wa * a.color.GetComponent(k));
    return r;
}

// Less than or equal with a tolerance: an offset a rounding error above 1 still counts as 1.
bool NotDefinitelyGreater(double a, double b) { return !DefinitelyLessThan(b, a); }

}  // namespace

// Without `normalise` the stops come back as stored. With it they are sorted, cut to the range 0
// to 1 and completed so that there is one at either end; an empty list stays empty.
std::vector<GradientStop> GradientBrush::GetGradientStops(Package* profiles, bool normalise) const {
    if (!normalise) return m_stops;
    std::vector<GradientStop> r;
    if (m_stops.empty()) return r;
    std::vector<GradientStop> t = m_stops;
    // The sort has to be stable: two stops at one offset make a hard colour edge, and their
    // document order says which colour lies on which side.
    std::stable_sort(t.begin(), t.end(), [](const GradientStop& x, const GradientStop& y) { return x.offset < y.offset; });
    std::size_t i = 0;
    // Lower end: a stop at 0, interpolated across 0 when stops lie on both sides.
    for (; i < t.size(); ++i) {
        // The index stays on this stop, so the next loop adds it; adding it here would double it.
        if (ApproximatelyEqual(t[i].offset, 0.0)) break;
        if (t[i].offset < 0.0) continue;
        // A previous stop exists only if it lies below 0, so the two enclose 0. The current stop
        // is not used up and is added by the next loop.
        if (i > 0) r.push_back(Interpolate(t[i - 1], t[i], 0.0, profiles));
        else {
            // Nothing lies at or below 0, so the first colour is extended down to it.
            GradientStop s = t[i];
            s.offset = 0.0;
            r.push_back(s);
        }
        break;
    }
    bool at_one = false;
    // Counts the stops taken by the loop below, so that its look back by two never reaches stops
    // from below 0.
    std::size_t handled = 0;
    // With stops A, B and C all at 0.5, A and B are added first; at C the two before it share its
    // offset, so B is removed and C added, leaving A and C. A fourth would replace C in the same
    // way.
    for (; i < t.size() && NotDefinitelyGreater(t[i].offset, 1.0); ++i, ++handled) {
        // Of a run of equal offsets only the first and the last stay.
        if (handled >= 2 && ApproximatelyEqual(t[i - 1].offset, t[i - 2].offset) &&
            ApproximatelyEqual(t[i - 1].offset, t[i].offset) && !r.empty())
            r.pop_back();
        r.push_back(t[i]);
        if (ApproximatelyEqual(t[i].offset, 1.0)) at_one = true;
        else if (i + 1 == t.size()) {
            // The last stop lies short of 1, so its colour is extended up to it.
            GradientStop s = t[i];
            s.offset = 1.0;
            r.push_back(s);
        }
    }
    // Reached when stops remain beyond 1 and none sits at 1. With a stop at 1 the remaining ones
    // are simply dropped.
    if (i < t.size() && !at_one) {
        if (i > 0) r.push_back(Interpolate(t[i - 1], t[i], 1.0, profiles));
        else {
            // Here every stop lies above 1. The first loop has already put the lowest colour at 0,
            // and the same colour now closes the range at 1.
            GradientStop s = t[i];
            s.offset = 1.0;
            r.push_back(s);
        }
    }
    // Left empty only when every stop lies below 0. For offsets -2 and -1 the colour of the stop
    // at -1 fills the whole range.
    if (r.empty()) {
        GradientStop s = t.back();
        s.offset = 0.0;
        r.push_back(s);
        s.offset = 1.0;
        r.push_back(s);
    }
    return r;
}

std::unique_ptr<ResourceElement> LinearGradientBrush::Clone() const { return std::make_unique<LinearGradientBrush>(*this); }

void LinearGradientBrush::Write(XPSContext& context, Filters::FilterWriter& out) const {
    WriteStart(context, out, "LinearGradientBrush");
    out.WriteString(" StartPoint=");
    WritePoint(out, m_start);
    out.WriteString(" EndPoint=");
    WritePoint(out, m_end);
    WriteStops(context, out, "LinearGradientBrush");
}

std::unique_ptr<ResourceElement> RadialGradientBrush::Clone() const { return std::make_unique<RadialGradientBrush>(*this); }

void RadialGradientBrush::Write(XPSContext& context, Filters::FilterWriter& out) const {
    WriteStart(context, out, "RadialGradientBrush");
    out.WriteString(" Center=");
    WritePoint(out, m_center);
    out.WriteString(" GradientOrigin=");
    WritePoint(out, m_origin);
    WriteNumberAttribute(out, "RadiusX", m_rx);
    WriteNumberAttribute(out, "RadiusY", m_ry);
    WriteStops(context, out, "RadialGradientBrush");
}

// ---- solid colour

SolidColorBrush::SolidColorBrush(const Color& color) : m_color(color) {
    // The same split as in parse: opacity carries the transparency and the colour is opaque, so
    // Write doesn't apply the alpha twice.
    m_opacity = color.GetAlpha();
    m_color.SetAlpha(1.0);
}

std::unique_ptr<ResourceElement> SolidColorBrush::Clone() const { return std::make_unique<SolidColorBrush>(*this); }

void SolidColorBrush::Write(XPSContext& context, Filters::FilterWriter& out) const {
    out.WriteString("<SolidColorBrush Color=");
    // The opacity goes into the colour value, so no Opacity attribute is written.
    m_color.Write(context, out, m_opacity);
    WriteKey(out, m_key);
    out.WriteString("/>");
}

void SolidColorBrush::WriteReference(XPSContext& context, Filters::FilterWriter& out) const {
    // With a key the value is a reference to the resource. Without one the colour itself is the
    // value, which is why a solid brush can be used in an attribute either way.
    if (!m_key.empty()) {
        WriteStaticResourceValue(out, m_key);
        return;
    }
    m_color.Write(context, out, m_opacity);
}

// ---- visual brush

VisualBrush::VisualBrush() = default;

VisualBrush::VisualBrush(const VisualBrush& other)
    : TransformedBrush(other), m_viewbox(other.m_viewbox), m_viewport(other.m_viewport), m_tile_mode(other.m_tile_mode) {
    if (other.m_visual) {
        // Cloned even when the source merely borrowed its visual, so the copy doesn't depend on
        // the lifetime of the source's visual. Without a visual the members keep their initial
        // null and false.
        m_visual = CloneAs(*other.m_visual).release();
        m_owns_visual = true;
    }
}

VisualBrush::~VisualBrush() {
    if (m_owns_visual) delete m_visual;
}

std::unique_ptr<ResourceElement> VisualBrush::Clone() const { return std::make_unique<VisualBrush>(*this); }

// Takes over the visual, deleting the former one if that was owned; the destructor deletes the new
// one.
void VisualBrush::SetVisualData(std::unique_ptr<VisualData> visual) {
    if (m_owns_visual) delete m_visual;
    m_visual = visual.release();
    m_owns_visual = true;
}

// Borrows the visual, which has to outlive its use here. It must not be the one the brush already
// owns, as that is deleted first. Null leaves the brush without a visual.
void VisualBrush::SetVisualData(VisualData* visual) {
    if (m_owns_visual) delete m_visual;
    m_visual = visual;
    m_owns_visual = false;
}

// The key belongs to the visual, not to the brush, so a borrowed visual changes for its other
// users as well. Once it is set, Write refers to the visual by key instead of writing it inline.
void VisualBrush::SetVisualKey(const std::string& key) {
    if (!m_visual) SetVisualData(std::make_unique<VisualData>());
    m_visual->SetKey(key);
}

void VisualBrush::Write(XPSContext& context, Filters::FilterWriter& out) const {
    out.WriteString("<VisualBrush");
    WriteKey(out, m_key);
    WriteOpacity(out, m_opacity);
    WriteTransform(context, out, false);
    // Some readers take a viewbox as starting at the origin whatever it says,
    // and draw nothing of a visual that lies elsewhere. An inline visual is
    // therefore moved so that its viewbox starts at the origin, which is the
    // same picture for every tile mode.
    const double shift_x = std::min(m_viewbox.x1, m_viewbox.x2), shift_y = std::min(m_viewbox.y1, m_viewbox.y2);
    // Numbers are written to five decimals: a smaller shift writes as 0.
    constexpr double kWrittenZero = 0.000005;
    // A keyed visual is only referred to here, so its content can't be wrapped and its viewbox is
    // written as it stands.
    const bool shift = m_visual && m_visual->GetKey().empty() &&
                       (std::fabs(shift_x) >= kWrittenZero || std::fabs(shift_y) >= kWrittenZero);
    out.WriteString(" Viewbox=");
    // A viewbox with corners (10,20) and (110,70) is written as (0,0) to (100,50), and the canvas
    // below moves the content by -10 and -20. Minimum and absolute value give the same result when
    // the corners are swapped.
    WriteRect(out, shift ? Rect{0, 0, std::fabs(m_viewbox.x2 - m_viewbox.x1), std::fabs(m_viewbox.y2 - m_viewbox.y1)}
                         : m_viewbox);
    out.WriteString(" Viewport=");
    WriteRect(out, m_viewport);
    WriteRawAttribute(out, "ViewboxUnits", "Absolute");
    WriteRawAttribute(out, "ViewportUnits", "Absolute");
    WriteTileMode(out, m_tile_mode);
    if (m_visual) {
        const std::string key = m_visual->GetKey();
        if (key.empty()) {
            out.WriteString(">\n<VisualBrush.Visual>\n");
            if (shift) {
                // The first four numbers are those of the identity, so the canvas only moves the
                // content and doesn't scale it.
                out.WriteString("<Canvas RenderTransform=\"1,0,0,1,");
                WriteNumber(out, -shift_x);
                out.WriteString(",");
                WriteNumber(out, -shift_y);
                out.WriteString("\">\n");
            }
            m_visual->Write(context, out);
            // Depends on the same flag as the opening tag, so the two stay paired.
            if (shift) out.WriteString("</Canvas>\n");
            out.WriteString("</VisualBrush.Visual>\n</VisualBrush>\n");
            // The inline form has written its own end tag; falling through would add a second
            // ending.
            return;
        }
        out.WriteString(" Visual=");
        WriteStaticResourceValue(out, key);
    }
    // Ends the element for a keyed visual as well as for none at all, as neither has children.
    out.WriteString("/>\n");
}

}  // namespace kzr::xps
