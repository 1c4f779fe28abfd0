#include "PDF/Layout/LayoutClipPath.h"

#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementWriter.h"

namespace kzr::PDF {

namespace {

constexpr double kClipUnit = 0.025;

}  // namespace

ClippingPath::ClippingPath(ElementBuilder& builder, ElementWriter& writer, double x, double y, StringRef name)
    : m_builder(builder), m_writer(writer), m_x(x), m_y(y), m_name(name.ToString()) {}

void ClippingPath::Open() {
    if (m_count++ != 0) return;
    ElementBuilderImpl& b = m_builder.GetBuilder();
    b.ResetElement();
    b.q();
    m_writer.WriteElement(b);
    b.ResetElement();
}

void ClippingPath::MoveTo(Int32 dx, Int32 dy) {
    Open();
    m_x += dx * kClipUnit;
    m_y -= dy * kClipUnit;
    m_builder.GetBuilder().MoveTo(m_x, m_y);
}

void ClippingPath::LineTo(Int32 dx, Int32 dy) {
    Open();
    ElementBuilderImpl& b = m_builder.GetBuilder();
    // A clip that starts with a segment starts at the pen.
    if (b.GetPathTypesCount() == 0) b.MoveTo(m_x, m_y);
    m_x += dx * kClipUnit;
    m_y -= dy * kClipUnit;
    b.l(m_x, m_y);
}

void ClippingPath::CurveTo(const Layout::CurveSegment& curve) {
    Open();
    ElementBuilderImpl& b = m_builder.GetBuilder();
    if (b.GetPathTypesCount() == 0) b.MoveTo(m_x, m_y);
    const double x = m_x, y = m_y;
    m_x = x + curve.m_x3 * kClipUnit;
    m_y = y - curve.m_y3 * kClipUnit;
    b.c(x + curve.m_x1 * kClipUnit, y - curve.m_y1 * kClipUnit, x + curve.m_x2 * kClipUnit,
        y - curve.m_y2 * kClipUnit, m_x, m_y);
}

void ClippingPath::QuadTo(const Layout::QuadSegment& quad) {
    Open();
    ElementBuilderImpl& b = m_builder.GetBuilder();
    if (b.GetPathTypesCount() == 0) b.MoveTo(m_x, m_y);
    const double x = m_x, y = m_y;
    const double qx = x + quad.m_x1 * kClipUnit, qy = y - quad.m_y1 * kClipUnit;
    m_x = x + quad.m_x2 * kClipUnit;
    m_y = y - quad.m_y2 * kClipUnit;
    b.c(x + 2.0 / 3.0 * (qx - x), y + 2.0 / 3.0 * (qy - y), m_x + 2.0 / 3.0 * (qx - m_x),
        m_y + 2.0 / 3.0 * (qy - m_y), m_x, m_y);
}

void ClippingPath::ArcTo(const Layout::ArcSegment& arc) {
    Open();
    ElementBuilderImpl& b = m_builder.GetBuilder();
    if (b.GetPathTypesCount() == 0) b.MoveTo(m_x, m_y);
    bool large = true, sweep = true;
    switch (arc.m_flags) {
        case 2: large = true; sweep = false; break;
        case 3: large = false; sweep = true; break;
        case 4: large = false; sweep = false; break;
        default: break;
    }
    m_x += arc.m_dx * kClipUnit;
    m_y -= arc.m_dy * kClipUnit;
    m_builder.ArcTo(large, sweep, arc.m_rx * kClipUnit, arc.m_ry * kClipUnit, -arc.m_rotation, m_x, m_y);
}

void ClippingPath::Rect(Int32 x, Int32 y, Int32 width, Int32 height) {
    Open();
    m_builder.GetBuilder().re(m_x + x * kClipUnit, m_y - y * kClipUnit - height * kClipUnit, width * kClipUnit, height * kClipUnit);
}

void ClippingPath::WriteClip() {
    if (m_count == 0) return;
    ElementBuilderImpl& b = m_builder.GetBuilder();
    b.SetPathClip(true);
    b.SetClipWindingFill(true);
    b.SetPathFill(false);
    b.SetPathStroke(false);
    b.MarkReady();
    m_writer.WriteElement(b);
    b.ResetElement();
}

void ClippingPath::WriteRestore() {
    if (m_count == 0 || m_restored) return;
    m_restored = true;
    ElementBuilderImpl& b = m_builder.GetBuilder();
    b.ResetElement();
    b.Q();
    m_writer.WriteElement(b);
    b.ResetElement();
}

}  // namespace kzr::PDF
