/*
 * Writes a canvas start tag with its attributes and property elements, reusing the attribute
 * writing and the mask and clip decisions of Element, while CanvasEnd supplies the matching end
 * tag.
 */
#include "XPS/Canvas.h"

#include "Filters/FilterWriter.h"
#include "XPS/Brush.h"
#include "XPS/XPSContext.h"

namespace kzr::xps {

Canvas::~Canvas() = default;

// Uses new directly because std::make_unique cannot reach the private copy constructor.
std::unique_ptr<Element> Canvas::Clone() const { return std::unique_ptr<Element>(new Canvas(*this)); }

void Canvas::Reset() {
    Element::Reset();
    m_edge_mode.clear();
    m_automation_name.clear();
    m_automation_help_text.clear();
    m_resources.Clear();
}

void Canvas::Write(XPSContext& context, Filters::FilterWriter& out) const {
    // Element::Write repeats the referenceable tests behind these two answers. They must agree, or
    // a mask or clip would appear both as an attribute and as a child element, or not at all.
    const bool mask_element = MaskNeedsElement(context);
    const bool clip_element = ClipNeedsElement(context);
    out.WriteStringRef("<Canvas");
    // Outside a package the edge mode is dropped silently.
    if (context.IsPackage() && !m_edge_mode.empty()) WriteEscapedAttribute(out, "RenderOptions.EdgeMode", m_edge_mode);
    if (!m_automation_name.empty()) WriteEscapedAttribute(out, "AutomationProperties.Name", m_automation_name);
    if (!m_automation_help_text.empty())
        WriteEscapedAttribute(out, "AutomationProperties.HelpText", m_automation_help_text);
    Element::Write(context, out);
    out.WriteStringRef(">\n");
    if (mask_element) {
        out.WriteStringRef("<Canvas.OpacityMask>\n");
        m_opacity_mask->Write(context, out);
        out.WriteStringRef("</Canvas.OpacityMask>\n");
    }
    if (m_resources.HasResources()) {
        out.WriteStringRef("<Canvas.Resources>\n");
        m_resources.Write(context, out);
        out.WriteStringRef("</Canvas.Resources>\n");
    }
    if (clip_element) {
        out.WriteStringRef("<Canvas.Clip>\n");
        GetClip()->Write(context, out);
        out.WriteStringRef("</Canvas.Clip>\n");
    }
}

// Bypasses Element::Write, since an end tag cannot carry attributes.
void CanvasEnd::Write(XPSContext&, Filters::FilterWriter& out) const { out.WriteStringRef("</Canvas>\n"); }

}  // namespace kzr::xps
