/*
 * Serialises a path element and keeps track of which geometry it draws. Write settles for data,
 * fill, stroke, clip and mask whether each fits in an attribute before it prints anything, because
 * XML wants attributes inside the start tag and property elements after it. The geometry comes
 * from the referenced resource when one is set, otherwise from the path's own copy.
 */
#include "XPS/Path.h"

#include "Filters/FilterWriter.h"
#include "XPS/Brush.h"
#include "XPS/XPSContext.h"

namespace kzr::xps {

Path::~Path() = default;

// Plain new is needed because the copy constructor is private and out of reach of make_unique. The
// clone gets its own m_data but shares the geometry behind m_data_ref.
std::unique_ptr<Element> Path::Clone() const { return std::unique_ptr<Element>(new Path(*this)); }

void Path::SetPathData(PathGeometry* data) {
    if (!data) return;
    // A keyed geometry is held by pointer, so it must outlive this path. GetPathData can hand out
    // &m_data, hence the self-copy test.
    if (!data->GetKey().empty())
        m_data_ref = data;
    else if (data != &m_data)
        m_data = *data;
}

void Path::Reset() {
    VisibleElement::Reset();
    m_data.Reset();
    m_data_ref = nullptr;
    m_automation_name.clear();
    m_automation_help_text.clear();
}

namespace {

template <class R>
void WriteProperty(XPSContext& context, Filters::FilterWriter& out, const char* open, const R& resource,
                   const char* close) {
    out.WriteString(open);
    resource.Write(context, out);
    out.WriteString(close);
}

}  // namespace

void Path::Write(XPSContext& context, Filters::FilterWriter& out) const {
    const PathGeometry& data = m_data_ref ? *m_data_ref : m_data;
    const bool data_attribute = data.IsReferenceable(context);
    const bool fill_element = FillNeedsElement(context);
    const bool stroke_element = m_stroke && !m_stroke->IsReferenceable(context);
    const bool clip_element = ClipNeedsElement(context);
    const bool mask_element = MaskNeedsElement(context);

    out.WriteStringRef("<Path");
    if (data_attribute) {
        out.WriteStringRef(" Data=");
        data.WriteReference(context, out);
    }
    if (m_fill && !fill_element) {
        out.WriteStringRef(" Fill=");
        m_fill->WriteReference(context, out);
    }
    if (m_stroke) WriteStrokeAttributes(context, out, !stroke_element);
    if (!m_automation_name.empty()) WriteEscapedAttribute(out, "AutomationProperties.Name", m_automation_name);
    if (!m_automation_help_text.empty())
        WriteEscapedAttribute(out, "AutomationProperties.HelpText", m_automation_help_text);
    Element::Write(context, out);
    // Only a path without property elements may close itself here; one that needs, say, Path.Clip
    // goes on to an explicit end tag.
    if (data_attribute && !fill_element && !stroke_element && !clip_element && !mask_element) {
        out.WriteStringRef("/>\n");
        return;
    }
    out.WriteStringRef(">\n");
    if (clip_element) WriteProperty(context, out, "<Path.Clip>\n", *GetClip(), "</Path.Clip>\n");
    if (mask_element) WriteProperty(context, out, "<Path.OpacityMask>\n", *m_opacity_mask, "</Path.OpacityMask>\n");
    if (fill_element) WriteProperty(context, out, "<Path.Fill>\n", *m_fill, "</Path.Fill>\n");
    if (stroke_element) WriteProperty(context, out, "<Path.Stroke>\n", *m_stroke, "</Path.Stroke>\n");
    if (!data_attribute) WriteProperty(context, out, "<Path.Data>\n", data, "</Path.Data>\n");
    out.WriteStringRef("</Path>\n");
}

}  // namespace kzr::xps
