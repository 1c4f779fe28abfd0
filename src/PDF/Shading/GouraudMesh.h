#pragma once
// The triangle mesh that Gouraud and patch-mesh shadings hand to a renderer.
//
// A GouraudMesh owns nothing: its pointers point into the arrays of the
// shading (or patch) that made it and stay valid until that shading rebuilds
// them. Vertices are in shading space with final colour-space components;
// filling a triangle only interpolates them.
#include "Common/ColorComponents.h"
#include "Common/Types.h"

namespace kzr::PDF::Shd {

struct MeshVertex {
    double x = 0.0;
    double y = 0.0;
    Common::ColorComponents color;
    // The boundary edges leaving and entering the vertex (patch meshes).
    Int32 out_edge = -1;
    Int32 in_edge = -1;
    // The vertex's patch parameters (patch meshes).
    double u = -1.0;
    double v = -1.0;
    bool visible = false;
};

struct MeshTriangle {
    Int32 vertex[3] = {-1, -1, -1};
    // False in Gouraud meshes, true in patch meshes.
    bool patch = false;
};

struct MeshEdge {
    Int32 vertex[2] = {-1, -1};
    // A triangle that holds the edge, and the second one (-1 when none).
    Int32 triangle = -1;
    Int32 second_triangle = -1;
    // The vertex of the first triangle opposite the edge (patch meshes).
    Int32 opposite = -1;
};

struct GouraudMesh {
    Int32 num_vertices = 0;
    Int32 num_triangles = 0;
    Int32 num_edges = 0;
    const MeshVertex* vertices = nullptr;
    const MeshTriangle* triangles = nullptr;
    const MeshEdge* edges = nullptr;
    Int32 num_boundary_edges = 0;
    const Int32* boundary_edges = nullptr;
};

// A rectangle of device or shading space: the clip of a mesh request and
// the boxes tested against it.
struct MeshRect {
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;

    double Width() const noexcept { return x2 > x1 ? x2 - x1 : x1 - x2; }
    double Height() const noexcept { return y2 > y1 ? y2 - y1 : y1 - y2; }
    // Both normalised; true when the intersection has a positive width and
    // height (rectangles that only touch do not meet).
    static bool Intersects(const MeshRect& a, const MeshRect& b) noexcept;
    // Each normalised coordinate within one unit in the last place.
    bool ApproxEquals(const MeshRect& other) const noexcept;
};

}  // namespace kzr::PDF::Shd
