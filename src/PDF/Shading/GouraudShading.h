#pragma once
// Gouraud-shaded triangle meshes (shading types 4 and 5): the vertices of
// the shading stream with their final colours, and the triangles and edges
// of the free-form strips or of the lattice.
#include <mutex>
#include <vector>

#include "PDF/Function/Function.h"
#include "PDF/Shading/GouraudMesh.h"
#include "PDF/Shading/ShadingImpl.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {
class ColorSpace;
}

namespace kzr::PDF::Shd {

struct GouraudMeshLists {
    std::vector<MeshVertex> vertices;
    std::vector<MeshTriangle> triangles;
    std::vector<MeshEdge> edges;
    // The shading's functions, empty without /Function, and the number of
    // components of every colour.
    std::vector<Function> functions;
    Int32 ncomp = 0;

    void Clear() noexcept {
        vertices.clear();
        triangles.clear();
        edges.clear();
        functions.clear();
        ncomp = 0;
    }
    // The record over the lists (null pointers for empty ones).
    GouraudMesh GetMesh() const noexcept;
};

// Reads the stream of a type 4 (lattice false) or type 5 shading over cs
// into out, which is emptied first. Fails with kzr::Common::Exception on a
// damaged dictionary or stream; out then keeps nothing.
void ParseGouraudMesh(SDF::Obj* shading, const ColorSpace& cs, bool lattice, GouraudMeshLists& out);

// Types 4 (free-form) and 5 (lattice). The stream is read on the first
// GetGouraudMesh, once; a failed read is tried again on the next request.
class GouraudShading : public ShadingImpl {
public:
    GouraudShading(SDF::Obj* obj, bool lattice);
    ~GouraudShading() override;
    int GetType() const override { return m_lattice ? e_lattice_gouraud_shading : e_free_gouraud_shading; }
    // The whole mesh; its arrays belong to the shading.
    GouraudMesh GetGouraudMesh() override;

private:
    bool m_lattice;
    bool m_parsed = false;
    GouraudMeshLists m_lists;
    std::mutex m_parse_mutex;
};

}  // namespace kzr::PDF::Shd
