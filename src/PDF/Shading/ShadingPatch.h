#pragma once
// One patch of a Coons (type 6) or tensor-product (type 7) shading: its
// control points in shading space, its four corner colours, and the mesh it
// is tessellated into (cut values, vertex grid, cells, triangles, edges).
//
// A patch is made by the patch parser and owned by its shading; the mesh
// operations below run under the shading's mesh mutex.
#include <memory>
#include <set>
#include <vector>

#include "Common/ColorComponents.h"
#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "PDF/Function/Function.h"
#include "PDF/Shading/GouraudMesh.h"
#include "SDF/Rect.h"

namespace kzr::PDF::Shd {

// A quadrilateral of a patch mesh; corners lower-left, lower-right,
// upper-right, upper-left in parameter space.
struct PatchCell {
    Int32 c[4] = {-1, -1, -1, -1};
    // The sides c0-c1, c1-c2, c2-c3, c3-c0 lie on the patch boundary.
    bool bottom = false;
    bool right = false;
    bool top = false;
    bool left = false;
    // The parameters of corner c0.
    double u = 0.0;
    double v = 0.0;
    bool split = false;
    // -1 not chosen, 1 the diagonal c0-c2, 0 the diagonal c1-c3.
    Int32 diagonal = -1;
};

class ShadingPatch {
public:
    ShadingPatch() = default;
    ShadingPatch(const ShadingPatch&) = delete;
    ShadingPatch& operator=(const ShadingPatch&) = delete;
    virtual ~ShadingPatch();

    // The bounding box of the control points transformed by m_matrix.
    virtual void GetDeviceBBox(SDF::Rect& out) const = 0;
    // The colour (ncomp components, when want_color; with functions also
    // out.t) and the shading-space point (when want_point) at (u, v). out's
    // u and v are not set.
    virtual void Evaluate(MeshVertex& out, int ncomp, bool want_color, bool want_point, double u,
                          double v) const = 0;

    // Empties the cut sets and every mesh array.
    void ClearMesh();
    // The record over the patch's arrays.
    GouraudMesh GetMesh() const noexcept;
    // Bytes the mesh arrays hold (their capacities).
    std::size_t MeshBytes() const noexcept;

    // Control point p_ij (i along u, j along v) at 4i + j; a Coons patch
    // uses the twelve on the boundary.
    double m_x[16] = {};
    double m_y[16] = {};
    // The colours at (u, v) = (0, 0), (0, 1), (1, 1), (1, 0).
    Common::ColorComponents m_corner_colors[4];
    // With functions: the parameters at those corners, and the shading's
    // functions (shared by its patches). Colours inside the patch are then
    // the functions of the interpolated parameter.
    double m_corner_t[4] = {};
    std::shared_ptr<const std::vector<Function>> m_functions;
    // -1 not tested, 0 the patch does not fold over itself, 1 it does.
    Int32 m_fold_state = -1;
    bool m_visible = false;
    bool m_all_cells_visible = false;
    Int32 m_ncomp = 3;
    // Negative: every cell is flat enough.
    double m_color_tolerance = -1.0;
    std::set<double> m_u_values;
    std::set<double> m_v_values;
    std::vector<MeshVertex> m_vertices;
    std::vector<MeshEdge> m_edges;
    std::vector<MeshTriangle> m_triangles;
    std::vector<PatchCell> m_cells;
    std::vector<PatchCell> m_spare_cells;
    std::vector<Int32> m_boundary_edges;
    Common::Matrix2D m_matrix;
    SDF::Rect m_clip;

protected:
    void BoundingBox(int first, int count, const int* indices, SDF::Rect& out) const;
    void CornerColor(MeshVertex& out, int ncomp, double u, double v) const;
};

class CoonsPatch : public ShadingPatch {
public:
    void GetDeviceBBox(SDF::Rect& out) const override;
    void Evaluate(MeshVertex& out, int ncomp, bool want_color, bool want_point, double u,
                  double v) const override;
};

class TensorPatch : public ShadingPatch {
public:
    void GetDeviceBBox(SDF::Rect& out) const override;
    void Evaluate(MeshVertex& out, int ncomp, bool want_color, bool want_point, double u,
                  double v) const override;
};

// The grid position (4i + j) of boundary point k (0 to 11) and interior
// point k (12 to 15) in the order a patch stream lists them.
extern const int kPatchStreamOrder[16];

}  // namespace kzr::PDF::Shd
