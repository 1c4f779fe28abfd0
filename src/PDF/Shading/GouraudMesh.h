#pragma once
// The triangle mesh that Gouraud and patch shadings hand to renderers: the
// records below point into arrays owned by the shading, valid while it
// lives and until its next mesh request rebuilds them.
//
// A shading with a /Function colours by a parameter: every vertex carries
// its t, and the colour at a point is the function of the t interpolated
// there, not the interpolation of the vertex colours (which the function
// would bend). Vertex colours are still filled, the function at each
// vertex's t, for painters that can only interpolate colours.
#include "Common/ColorComponents.h"
#include "Common/Types.h"

namespace kzr::PDF {
class Function;
}

namespace kzr::PDF::Shd {

struct MeshVertex {
    double x = 0.0;  // shading space
    double y = 0.0;
    Common::ColorComponents color;  // final colour-space components
    Int32 out_edge = -1;
    Int32 in_edge = -1;
    double u = -1.0;  // patch parameters (patch meshes only)
    double v = -1.0;
    double t = 0.0;  // the functions' parameter (meshes with functions only)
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
    // Components of every colour of the mesh.
    Int32 num_components = 0;
    // The shading's functions (one, or one a component), owned by it; 0 and
    // null when vertex colours are interpolated as they are.
    Int32 num_functions = 0;
    const Function* functions = nullptr;

    bool HasFunction() const noexcept { return num_functions > 0; }
};

// The colour of parameter t through the mesh's functions (HasFunction()
// must hold): num_components components. A PostScript function may fail at
// run time with kzr::Common::Exception.
void MeshFunctionColor(const GouraudMesh& mesh, double t, Common::ColorComponents& out);

// The colour at the point of triangle `triangle` whose barycentric weights
// w0, w1, w2 belong to its vertices v[0], v[1], v[2]: with functions, their
// value at the interpolated t; otherwise the interpolated vertex colours.
// The weights are taken as given (a point outside extrapolates).
void MeshColorAt(const GouraudMesh& mesh, Int32 triangle, double w0, double w1, double w2,
                 Common::ColorComponents& out);

}  // namespace kzr::PDF::Shd
