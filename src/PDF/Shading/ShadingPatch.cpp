/*
 * Computes points and colours on a patch and hands out, measures or frees the arrays of its mesh.
 * Evaluate takes the colour from CornerColor, which both kinds share, and the point from the
 * kind's own surface formula unless (u, v) is a corner. Two numberings meet here: control points
 * sit at 4i + j in the grid, while corner colours and parameters follow stream order. The record
 * from GetMesh borrows the patch's arrays, so it holds only until they are changed or cleared.
 */
#include "PDF/Shading/ShadingPatch.h"

#include <algorithm>


namespace kzr::PDF::Shd {

// p00, p01, p02, p03, p13, p23, p33, p32, p31, p30, p20, p10, then p11,
// p12, p22, p21.
const int kPatchStreamOrder[16] = {0, 1, 2, 3, 7, 11, 15, 14, 13, 12, 8, 4, 5, 6, 10, 9};

namespace {

// Runs from p0 at t = 0 to p3 at t = 1. Values 0, 1, 2, 3 at t = 0.5 give 0.375 + 0.75 + 0.375 =
// 1.5.
double Bezier(double p0, double p1, double p2, double p3, double t) {
    const double s = 1.0 - t;
    return s * s * s * p0 + 3.0 * s * s * t * p1 + 3.0 * s * t * t * p2 + t * t * t * p3;
}

// The four weights sum to 1; at t = 0.5 they are 0.125, 0.375, 0.375 and 0.125.
void Bernstein(double t, double out[4]) {
    const double s = 1.0 - t;
    out[0] = s * s * s;
    out[1] = 3.0 * t * s * s;
    out[2] = 3.0 * t * t * s;
    out[3] = t * t * t;
}

// The corners are returned exactly, whatever the formula would give.
bool Corner(const ShadingPatch& p, double u, double v, MeshVertex& out) {
    int k;
    // Exact comparison is intended: a parameter merely close to 0 or 1 goes through the formula.
    // The indices are 4i + j with i and j at 0 or 3, so (1, 0) is 4 * 3 + 0 = 12.
    if (u == 0.0 && v == 0.0) k = 0;
    else if (u == 0.0 && v == 1.0) k = 3;
    else if (u == 1.0 && v == 1.0) k = 15;
    else if (u == 1.0 && v == 0.0) k = 12;
    else return false;
    out.x = p.m_x[k];
    out.y = p.m_y[k];
    return true;
}

}  // namespace

ShadingPatch::~ShadingPatch() = default;

// Control points, corner colours, functions and transform stay, so the patch can be tessellated
// again. Pointers in records handed out earlier dangle afterwards.
void ShadingPatch::ClearMesh() {
    // The memory goes too: the shading's byte budget counts capacities.
    m_u_values.clear();
    m_v_values.clear();
    // Swapping with a temporary releases the storage when the temporary dies; clear() would keep
    // the capacity, and MeshBytes would go on counting it.
    std::vector<MeshVertex>().swap(m_vertices);
    std::vector<PatchCell>().swap(m_cells);
    std::vector<PatchCell>().swap(m_spare_cells);
    std::vector<MeshTriangle>().swap(m_triangles);
    std::vector<MeshEdge>().swap(m_edges);
    std::vector<Int32>().swap(m_boundary_edges);
}

GouraudMesh ShadingPatch::GetMesh() const noexcept {
    GouraudMesh mesh;
    mesh.num_vertices = static_cast<Int32>(m_vertices.size());
    mesh.num_triangles = static_cast<Int32>(m_triangles.size());
    mesh.num_edges = static_cast<Int32>(m_edges.size());
    mesh.vertices = m_vertices.empty() ? nullptr : m_vertices.data();
    mesh.triangles = m_triangles.empty() ? nullptr : m_triangles.data();
    mesh.edges = m_edges.empty() ? nullptr : m_edges.data();
    mesh.num_boundary_edges = static_cast<Int32>(m_boundary_edges.size());
    mesh.boundary_edges = m_boundary_edges.empty() ? nullptr : m_boundary_edges.data();
    mesh.num_components = m_ncomp;
    if (m_functions && !m_functions->empty()) {
        mesh.num_functions = static_cast<Int32>(m_functions->size());
        mesh.functions = m_functions->data();
    }
    return mesh;
}

std::size_t ShadingPatch::MeshBytes() const noexcept {
    // The two cut sets are not part of this sum.
    std::size_t bytes = m_vertices.capacity() * sizeof(MeshVertex) + m_edges.capacity() * sizeof(MeshEdge) +
                        m_triangles.capacity() * sizeof(MeshTriangle) +
                        (m_cells.capacity() + m_spare_cells.capacity()) * sizeof(PatchCell) +
                        m_boundary_edges.capacity() * sizeof(Int32);
    // Colours of more than four components live on the heap.
    if (m_ncomp > 4) bytes += m_vertices.size() * sizeof(double) * static_cast<std::size_t>(m_ncomp + 2);
    return bytes;
}

void ShadingPatch::BoundingBox(int first, int count, const int* indices, SDF::Rect& out) const {
    bool any = false;
    for (int n = first; n < first + count; ++n) {
        const int k = indices[n];
        double x = m_x[k], y = m_y[k];
        m_matrix.Mult(x, y);
        // The first point starts the box; starting from zeros would pull the origin into it. With
        // a count of 0, out is left as it was.
        if (!any) {
            out.Set(x, y, x, y);
            any = true;
            continue;
        }
        out.x1 = std::min(out.x1, x);
        out.y1 = std::min(out.y1, y);
        out.x2 = std::max(out.x2, x);
        out.y2 = std::max(out.y2, y);
    }
}

void ShadingPatch::CornerColor(MeshVertex& out, int ncomp, double u, double v) const {
    // Corners in stream order: (0,0), (0,1), (1,1), (1,0).
    const double w00 = (1 - u) * (1 - v), w03 = (1 - u) * v, w33 = u * v, w30 = u * (1 - v);
    if (m_functions && !m_functions->empty()) {
        // The functions write m_ncomp components, whatever ncomp asks.
        out.color.SetCount(std::max(ncomp, m_ncomp));
        // The parameter is interpolated first and the functions run on the result, so a function's
        // bends show inside the patch, which blending finished corner colours would lose. Index 1
        // pairs with w03 and index 3 with w30 because of the stream order.
        out.t = m_corner_t[0] * w00 + m_corner_t[3] * w30 + m_corner_t[1] * w03 + m_corner_t[2] * w33;
        for (std::size_t k = 0; k < m_functions->size(); ++k) {
            (*m_functions)[k].Eval(&out.t, out.color.GetData() + k);
        }
        return;
    }
    out.color.SetCount(ncomp);
    for (int k = 0; k < ncomp; ++k) {
        // The weights sum to 1: u = 0.25 and v = 0.5 give 0.375 for corners 0 and 1, and 0.125 for
        // corners 2 and 3.
        out.color[k] = m_corner_colors[0][k] * w00 + m_corner_colors[3][k] * w30 + m_corner_colors[1][k] * w03 +
                       m_corner_colors[2][k] * w33;
    }
}

// The first twelve entries of the stream order are the boundary points. The interior slots are not
// used by this kind and may still be zero, which would stretch the box.
void CoonsPatch::GetDeviceBBox(SDF::Rect& out) const { BoundingBox(0, 12, kPatchStreamOrder, out); }

void CoonsPatch::Evaluate(MeshVertex& out, int ncomp, bool want_color, bool want_point, double u,
                          double v) const {
    // The colour comes before the point because the next test can return early.
    if (want_color) CornerColor(out, ncomp, u, v);
    else out.color.SetCount(ncomp);
    if (!want_point || Corner(*this, u, v, out)) return;
    const double* c[2] = {m_x, m_y};
    double r[2];
    for (int a = 0; a < 2; ++a) {
        const double* p = c[a];
        // p_ij at 4i + j.
        const double c1 = Bezier(p[0], p[4], p[8], p[12], u);
        const double c2 = Bezier(p[3], p[7], p[11], p[15], u);
        const double d1 = Bezier(p[0], p[1], p[2], p[3], v);
        const double d2 = Bezier(p[12], p[13], p[14], p[15], v);
        // The two blends of opposite sides each contain the corners, so one bilinear share is
        // taken off again. At v = 0 and u = 0.5 the d1 and d2 terms equal this share, and the
        // result is exactly the curve c1.
        const double bilinear = (1 - v) * ((1 - u) * p[0] + u * p[12]) + v * ((1 - u) * p[3] + u * p[15]);
        r[a] = (1 - v) * c1 + v * c2 + (1 - u) * d1 + u * d2 - bilinear;
    }
    out.x = r[0];
    out.y = r[1];
}

// For u and v from 0 to 1 the surface is a weighted mean of all sixteen points, so it stays within
// their box.
void TensorPatch::GetDeviceBBox(SDF::Rect& out) const { BoundingBox(0, 16, kPatchStreamOrder, out); }

void TensorPatch::Evaluate(MeshVertex& out, int ncomp, bool want_color, bool want_point, double u,
                           double v) const {
    if (want_color) CornerColor(out, ncomp, u, v);
    else out.color.SetCount(ncomp);
    if (!want_point || Corner(*this, u, v, out)) return;
    double bu[4], bv[4];
    Bernstein(u, bu);
    Bernstein(v, bv);
    double x = 0.0, y = 0.0;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // At u = 0 only bu[0] is nonzero, so the sum reduces to the curve through p00 to p03,
            // the patch's side.
            const double w = bu[i] * bv[j];
            x += m_x[4 * i + j] * w;
            y += m_y[4 * i + j] * w;
        }
    }
    out.x = x;
    out.y = y;
}

}  // namespace kzr::PDF::Shd
