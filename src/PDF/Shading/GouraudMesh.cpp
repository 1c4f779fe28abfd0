#include "PDF/Shading/GouraudMesh.h"

#include "PDF/Function/Function.h"

namespace kzr::PDF::Shd {

void MeshFunctionColor(const GouraudMesh& mesh, double t, Common::ColorComponents& out) {
    out.SetCount(mesh.num_components);
    // One function fills every component, an array one component each;
    // the parse checked their outputs against the components.
    for (Int32 k = 0; k < mesh.num_functions; ++k) mesh.functions[k].Eval(&t, out.GetData() + k);
}

void MeshColorAt(const GouraudMesh& mesh, Int32 triangle, double w0, double w1, double w2,
                 Common::ColorComponents& out) {
    const MeshTriangle& tri = mesh.triangles[triangle];
    const MeshVertex& a = mesh.vertices[tri.v[0]];
    const MeshVertex& b = mesh.vertices[tri.v[1]];
    const MeshVertex& c = mesh.vertices[tri.v[2]];
    if (mesh.HasFunction()) {
        MeshFunctionColor(mesh, w0 * a.t + w1 * b.t + w2 * c.t, out);
        return;
    }
    out.SetCount(mesh.num_components);
    for (Int32 k = 0; k < mesh.num_components; ++k) out[k] = w0 * a.color[k] + w1 * b.color[k] + w2 * c.color[k];
}

}  // namespace kzr::PDF::Shd
