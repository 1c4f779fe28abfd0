#include "PDF/Render/PDFAGG/AggSpanGouraud.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "PDF/Render/PDFAGG/NColor.h"
#include "PDF/Render/PDFAGG/RasterMath.h"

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

// The row arithmetic is 32-bit and wraps, as it may for edges far off the
// page; the colours there are clamped or cut to 8 bits anyway.
inline Int32 GouraudAdd(Int32 a, Int32 b)
{
    return static_cast<Int32>(static_cast<UInt32>(a) + static_cast<UInt32>(b));
}

inline Int32 GouraudSub(Int32 a, Int32 b)
{
    return static_cast<Int32>(static_cast<UInt32>(a) - static_cast<UInt32>(b));
}

inline Int32 GouraudMul(Int32 a, Int32 b)
{
    return static_cast<Int32>(static_cast<UInt32>(a) * static_cast<UInt32>(b));
}

// An edge's components and x (1/16 pixel) at height h, the position along
// it held to the edge's two ends.
void GouraudEdgeAt(const AggGouraudEdge& e, double h, UInt32 components, Int32* colour, Int32& x)
{
    double k = (h - e.y) * e.inv_dy;
    if (k < 0) k = 0;
    k = std::min(k, 1.0);
    for (UInt32 i = 0; i < components; ++i) colour[i] = e.value[i] + Rast::IRound(e.delta[i] * k);
    x = Rast::IRound((k * e.dx + e.x) * 16);
}

inline UInt8 GouraudClamp(Int32 v)
{
    return static_cast<UInt8>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// The pixels of one row for N components, the interpolators held in locals
// (the records' byte stores could alias members). They are not stored back:
// every run sets them up afresh, and the store of the advanced values cost
// a stalled load per run, on meshes of runs of a few pixels. s: where the gradient starts, w: where it ends, from the first
// pixel, in 1/16 pixel. Before and after the gradient the extended values
// may leave 0 .. 255 and are clamped; inside it they are exact.
template <UInt32 N>
void GouraudRow(const AggDdaLineInterpolator* dda, NColor* colours, uint32_t len, Int32 s, Int32 w)
{
    Int32 start[N], step16[N];
    UInt32 acc[N];
    for (UInt32 i = 0; i < N; ++i) {
        start[i] = dda[i].start;
        step16[i] = GouraudMul(16, dda[i].step);
        acc[i] = static_cast<UInt32>(dda[i].accumulator);
    }
    auto value = [&](UInt32 i) { return start[i] + (static_cast<Int32>(acc[i]) >> 14); };
    auto advance = [&] {
        for (UInt32 i = 0; i < N; ++i) acc[i] += static_cast<UInt32>(step16[i]);
    };
    for (; len > 0 && s > 0; --len, ++colours) {
        for (UInt32 i = 0; i < N; ++i) colours->v[i] = GouraudClamp(value(i));
        advance();
        w = GouraudSub(w, 16);
        s -= 16;
    }
    for (; len > 0 && w > 0; --len, ++colours) {
        for (UInt32 i = 0; i < N; ++i) colours->v[i] = static_cast<UInt8>(value(i));
        advance();
        w = GouraudSub(w, 16);
    }
    for (; len > 0; --len, ++colours) {
        for (UInt32 i = 0; i < N; ++i) colours->v[i] = GouraudClamp(value(i));
        advance();
    }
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
    m_row_known = false;
}

void AggSpanGouraud::Generate(NColor* colours, int32_t x, int32_t y, uint32_t len)
{
    const UInt32 n = m_components;
    if (!m_row_known || m_row_y != y) {
        Int32 long_colour[kMaxComponents], other_colour[kMaxComponents];
        Int32 long_x, other_x;
        GouraudEdgeAt(m_edge[0], double(y), n, long_colour, long_x);
        // The second edge is sampled one whole edge height (1 / dy) into its
        // half of the triangle, not at the row itself.
        if (y <= m_middle_row)
            GouraudEdgeAt(m_edge[1], double(y) + m_edge[1].inv_dy, n, other_colour, other_x);
        else
            GouraudEdgeAt(m_edge[2], double(y) - m_edge[2].inv_dy, n, other_colour, other_x);

        const Int32* start_colour = long_colour;
        const Int32* end_colour = other_colour;
        Int32 start_x = long_x, end_x = other_x;
        if (m_swap) {
            std::swap(start_colour, end_colour);
            std::swap(start_x, end_x);
        }

        Int32 w = GouraudSub(end_x, start_x);
        if (w < 0) w = GouraudSub(0, w);
        if (w == 0) w = 1;
        for (UInt32 i = 0; i < n; ++i) {
            m_row_start[i] = start_colour[i];
            m_row_step[i] = ((end_colour[i] - start_colour[i]) * 16384) / w;
        }
        m_row_start_x = start_x;
        m_row_width = w;
        m_row_y = y;
        m_row_known = true;
    }

    // Where the gradient starts, from the run's first pixel, in 1/16 pixel.
    const Int32 s = GouraudSub(m_row_start_x, GouraudMul(16, x));
    for (UInt32 i = 0; i < n; ++i) {
        AggDdaLineInterpolator& d = m_dda[i];
        d.start = m_row_start[i];
        d.step = m_row_step[i];
        d.accumulator = GouraudSub(0, GouraudMul(d.step, s));
    }
    const Int32 w = GouraudAdd(m_row_width, s);

    switch (n) {
    case 1: GouraudRow<1>(m_dda, colours, len, s, w); break;
    case 2: GouraudRow<2>(m_dda, colours, len, s, w); break;
    case 3: GouraudRow<3>(m_dda, colours, len, s, w); break;
    case 4: GouraudRow<4>(m_dda, colours, len, s, w); break;
    case 5: GouraudRow<5>(m_dda, colours, len, s, w); break;
    default: break;
    }
}

}}  // namespace kzr::PDF
