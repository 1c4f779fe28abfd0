#pragma once
// The triangle mesh that Gouraud and patch shadings hand to renderers: the
// records below point into arrays owned by the shading, valid while it
// lives and until its next mesh request rebuilds them.
#include "Common/ColorComponents.h"
#include "Common/Types.h"

namespace kzr::PDF::Shd {

struct MeshVertex {
    double x = 0.0;  // shading space
    double y = 0.0;
    Common::ColorComponents color;  // final colour-space components
    Int32 out_edge = -1;
    Int32 in_edge = -1;
    double u = -1.0;  // patch parameters (patch meshes only)
    double v = -1.0;
    bool visible = false;
};

struct MeshTriangle {
    Int32 v[3] = {0, 0, 0};  // vertex indices
    bool patch = false;      // false in Gouraud meshes, true in patch meshes
};

struct MeshEdge {
    Int32 v0 = 0;
    Int32 v1 = 0;
    Int32 triangle = -1;         // a triangle containing the edge
    Int32 second_triangle = -1;  // the other one, -1 for none
    Int32 opposite = -1;         // the vertex opposite the edge in `triangle`
};

struct GouraudMesh {
    Int32 num_vertices = 0;
    Int32 num_triangles = 0;
    Int32 num_edges = 0;
    const MeshVertex* vertices = nullptr;  // null when the count is 0
    const MeshTriangle* triangles = nullptr;
    const MeshEdge* edges = nullptr;
    Int32 num_boundary_edges = 0;
    const Int32* boundary_edges = nullptr;  // edge indices; patch meshes only
};

}  // namespace kzr::PDF::Shd
