#include "XPS/FixedPage.h"

#include "Common/Exception.h"
#include "Common/FloatCompare.h"
#include "Filters/FilterWriter.h"
#include "XPS/Brushes.h"
#include "XPS/VisualData.h"
#include "XPS/XPSContext.h"

namespace kzr::xps {

namespace {

bool SameBox(const Rect& r, double width, double height) {
    return ApproximatelyEqual(r.x1, 0.0) && ApproximatelyEqual(r.y1, 0.0) && ApproximatelyEqual(r.x2, width) &&
           ApproximatelyEqual(r.y2, height);
}

}  // namespace

FixedPageHeader::FixedPageHeader(const std::string& language, double width, double height)
    : m_width(width),
      m_height(height),
      m_content_box{0.0, 0.0, width, height},
      m_bleed_box{0.0, 0.0, width, height},
      m_language(language) {}

void FixedPageHeader::WriteStart(XPSContext& context, Filters::FilterWriter& out) const {
    out.WriteStringRef("<FixedPage");
    WriteRawAttribute(out, "xmlns", PageNamespace(context.IsOpenXPS()));
    WriteRawAttribute(out, "xmlns:x", ResourceKeyNamespace(context.IsOpenXPS()));
    // The language comes from the document (its /Lang entry): unescaped, a
    // "&" or "<" in it would leave the page markup unreadable.
    WriteEscapedAttribute(out, "xml:lang", m_language);
    WriteNumberAttribute(out, "Width", m_width);
    WriteNumberAttribute(out, "Height", m_height);
    if (!SameBox(m_content_box, m_width, m_height)) {
        out.WriteStringRef(" ContentBox=");
        WriteRect(out, m_content_box);
    }
    if (!SameBox(m_bleed_box, m_width, m_height)) {
        out.WriteStringRef(" BleedBox=");
        WriteRect(out, m_bleed_box);
    }
    if (!m_name.empty()) WriteEscapedAttribute(out, "Name", m_name);
    out.WriteStringRef(">\n");
    if (m_resources.HasResources()) {
        out.WriteStringRef("<FixedPage.Resources>\n");
        m_resources.Write(context, out);
        out.WriteStringRef("</FixedPage.Resources>\n");
    }
}

void FixedPageHeader::WriteEnd(XPSContext&, Filters::FilterWriter& out) const { out.WriteStringRef("</FixedPage>"); }

ElementFactory::ElementFactory() = default;
ElementFactory::~ElementFactory() = default;

Path& ElementFactory::GetPath() {
    m_path.Reset();
    return m_path;
}

Glyphs& ElementFactory::GetGlyphs(int kind) {
    if (kind < 0 || kind > 2) Common::Report(KZR_SITE("false", "GetGlyphs"), "Unknown Glyphs kind %d", kind);
    m_glyphs[kind].Reset();
    return m_glyphs[kind];
}

Canvas& ElementFactory::GetCanvas() {
    m_canvas.Reset();
    return m_canvas;
}

void ElementFactory::Clear() {
    m_builder.Reset();
    m_nonzero = false;
}

void ElementFactory::MoveTo(bool relative, double x, double y) {
    if (relative) {
        m_builder.Append('m', {x, y});
        return;
    }
    m_builder.DropTrailingMove();
    m_builder.Append('M', {x, y});
}

void ElementFactory::LineTo(bool relative, double x, double y) { m_builder.Append(relative ? 'l' : 'L', {x, y}); }

void ElementFactory::CurveTo(bool relative, double x1, double y1, double x2, double y2, double x3, double y3) {
    m_builder.Append(relative ? 'c' : 'C', {x1, y1, x2, y2, x3, y3});
}

void ElementFactory::ClosePath() { m_builder.Append('Z', {}); }

void ElementFactory::SetFillRule(bool nonzero) {
    if (nonzero == m_nonzero) return;
    m_nonzero = nonzero;
    m_builder.Append('F', {nonzero ? 1.0 : 0.0});
}

void ElementFactory::AddRect(double x, double y, double width, double height) {
    m_builder.DropTrailingMove();
    m_builder.Append('M', {x, y});
    m_builder.Append('h', {width});
    m_builder.Append('v', {height});
    m_builder.Append('h', {-width});
    m_builder.Append('Z', {});
}

void ElementFactory::SetRectangle(const Rect& rect, bool nonzero) {
    m_builder.Reset();
    m_nonzero = nonzero;
    if (nonzero) m_builder.Append('F', {1.0});
    const double width = rect.x2 - rect.x1;
    const double height = rect.y2 - rect.y1;
    m_builder.Append('M', {rect.x1, rect.y1});
    m_builder.Append('h', {width});
    m_builder.Append('v', {height});
    m_builder.Append('h', {-width});
    m_builder.Append('Z', {});
}

std::unique_ptr<VisualData> ElementFactory::NewVisualData() const { return std::make_unique<VisualData>(); }
std::unique_ptr<SolidColorBrush> ElementFactory::NewSolidColorBrush() const {
    return std::make_unique<SolidColorBrush>();
}
std::unique_ptr<ImageBrush> ElementFactory::NewImageBrush() const { return std::make_unique<ImageBrush>(); }
std::unique_ptr<LinearGradientBrush> ElementFactory::NewLinearGradientBrush() const {
    return std::make_unique<LinearGradientBrush>();
}
std::unique_ptr<RadialGradientBrush> ElementFactory::NewRadialGradientBrush() const {
    return std::make_unique<RadialGradientBrush>();
}
std::unique_ptr<VisualBrush> ElementFactory::NewVisualBrush() const { return std::make_unique<VisualBrush>(); }

}  // namespace kzr::xps
