#include "PDF/Render/PDFAGG/AggSpanGouraud.h"

#include <cstdint>
#include <utility>

namespace kzr { namespace PDF {

namespace {

AggGouraudEdge GouraudEdge(const AggGouraudVertex& a, const AggGouraudVertex& b, UInt32 components)
{
    AggGouraudEdge e;
    e.x = a.x - 0.5;
    e.y = a.y - 0.5;
    e.dx = b.x - a.x;
    const double dy = b.y - a.y;
    e.inv_dy = dy < 0.00001 ? 100000.0 : 1.0 / dy;
    e.components = components;
    for (UInt32 k = 0; k < components; ++k) {
        e.value[k] = a.colour[k];
        e.delta[k] = Int32(b.colour[k]) - Int32(a.colour[k]);
    }
    return e;
}

// Truncation towards zero; a vertex off any page must not make it undefined.
Int32 GouraudTruncate(double v)
{
    if (!(v > -2147483648.0)) return v != v ? 0 : INT32_MIN;
    if (!(v < 2147483647.0)) return INT32_MAX;
    return static_cast<Int32>(v);
}

}  // namespace

AggSpanGouraud::AggSpanGouraud(UInt32 components)
    : m_components(components > kMaxComponents ? kMaxComponents : components)
{
}

void AggSpanGouraud::Prepare()
{
    if (m_vertex[0].y > m_vertex[2].y) std::swap(m_vertex[0], m_vertex[2]);
    if (m_vertex[0].y > m_vertex[1].y) std::swap(m_vertex[0], m_vertex[1]);
    if (m_vertex[1].y > m_vertex[2].y) std::swap(m_vertex[1], m_vertex[2]);

    const AggGouraudVertex& v0 = m_vertex[0];
    const AggGouraudVertex& v1 = m_vertex[1];
    const AggGouraudVertex& v2 = m_vertex[2];
    m_swap = ((v1.x - v2.x) * (v2.y - v0.y) - (v1.y - v2.y) * (v2.x - v0.x)) < 0;
    m_middle_row = GouraudTruncate(v1.y);

    m_edge[0] = GouraudEdge(v0, v2, m_components);
    m_edge[1] = GouraudEdge(v0, v1, m_components);
    m_edge[2] = GouraudEdge(v1, v2, m_components);
}

}}  // namespace kzr::PDF
