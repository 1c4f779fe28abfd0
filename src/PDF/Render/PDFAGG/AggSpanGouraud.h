#pragma once
// The span generator of a Gouraud-shaded triangle: up to five 8-bit
// components (the page's colour channels, then alpha) interpolated over the
// triangle. The set-up sorts the three vertices by y and makes the three
// edges the rows are walked along, each with the colour at its first vertex
// and the change along it; each row then steps from one edge's colour to
// the other's in 1/16 pixel with integer arithmetic only.

#include <cstdint>

#include "Common/Types.h"

namespace kzr { namespace PDF {

struct NColor;

struct AggGouraudVertex
{
    double x = 0, y = 0;
    UInt8 colour[5] = {0, 0, 0, 0, 0};
    // Carried with the vertex by the shading code; the set-up moves them
    // but does not read them.
    UInt64 extra[4] = {0, 0, 0, 0};
};

// One edge, from its upper vertex to its lower one, in pixel-centre
// coordinates (the vertex minus half a pixel).
struct AggGouraudEdge
{
    double x = 0, y = 0;
    double dx = 0;
    double inv_dy = 0;  // 1 / dy; 100000 for an edge (almost) on one row
    Int32 value[5] = {0, 0, 0, 0, 0};  // the first vertex's components
    Int32 delta[5] = {0, 0, 0, 0, 0};  // second minus first
    UInt32 components = 0;
};

// One component stepped along a row in 1/16 pixel: step is the change per
// 1/16 pixel scaled by 2^14, the value start + (accumulator >> 14).
struct AggDdaLineInterpolator
{
    Int32 start = 0, step = 0, accumulator = 0;
};

class AggSpanGouraud
{
public:
    static constexpr UInt32 kMaxComponents = 5;

    // components: 0 to 5 colour components per vertex.
    explicit AggSpanGouraud(UInt32 components = 0);

    AggGouraudVertex& Vertex(UInt32 i) { return m_vertex[i]; }
    const AggGouraudVertex& Vertex(UInt32 i) const { return m_vertex[i]; }
    UInt32 Components() const { return m_components; }

    // Sorts the vertices by y and fills the edges 0 to 2, 0 to 1 and 1 to 2.
    void Prepare();

    // Components 0 .. Components() - 1 of the colours of pixels x .. x + len - 1
    // of row y; no other byte of the records is written. Between the two
    // edges of the row the colours are interpolated exactly; pixels of the
    // run before or after them (edge coverage of anti-aliasing) get the
    // row's gradient extended, held to 0 .. 255. Call after Prepare.
    void Generate(NColor* colours, int32_t x, int32_t y, uint32_t len);

    const AggGouraudEdge& Edge(UInt32 i) const { return m_edge[i]; }
    // The winding of the sorted triangle: the cross product of the edges
    // 2-1 and 0-2 is negative, the middle vertex lying on the other side of
    // the long edge.
    bool Swap() const { return m_swap; }
    // The middle vertex's y, truncated (and held to the 32-bit range): the
    // row where edge 0-1 hands over to edge 1-2.
    Int32 MiddleRow() const { return m_middle_row; }

private:
    AggGouraudVertex m_vertex[3];
    AggGouraudEdge m_edge[3];
    UInt32 m_components;
    bool m_swap = false;
    Int32 m_middle_row = 0;
    AggDdaLineInterpolator m_dda[kMaxComponents];
    // What Generate works out of the row alone, kept for the further runs of
    // the same row (an anti-aliased row of a triangle comes as an edge run,
    // a solid run and another edge run); Prepare forgets it.
    bool m_row_known = false;
    Int32 m_row_y = 0;
    Int32 m_row_start_x = 0;  // where the gradient starts, in 1/16 pixel
    Int32 m_row_width = 1;    // its width, at least 1
    Int32 m_row_start[kMaxComponents] = {};
    Int32 m_row_step[kMaxComponents] = {};
};

}}  // namespace kzr::PDF
