/*
 * Cuts a patch into cells and triangles that are fine enough for the device and for its colours.
 * subdPatchEdges picks the u and v values along the four edges, a grid builder evaluates a vertex
 * for each pair of them and forms the cells, and EmitTriangles turns each visible cell into two
 * triangles. Cells, edges and triangles refer to one another by index into the patch's lists, so
 * the steps must run in this order. SplitCell leaves the parent in m_cells with a mark that
 * EmitTriangles doesn't look at; BuildRefinedGrid drops such parents itself, and other users of
 * SplitCell must do the same.
 */
#include "PDF/Shading/PatchMesh.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <queue>
#include <utility>

#include "Common/Exception.h"
#include "Common/FloatCompare.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Shading/MeshLimits.h"

namespace kzr::PDF::Shd {
namespace {

constexpr char kFile[] = "PDF/Shading/PatchShading";

struct Interval {
    double t0;
    double t1;
    // Orders by length, so that a priority_queue hands out the longest interval first.
    bool operator<(const Interval& o) const noexcept { return (t1 - t0) < (o.t1 - o.t0); }
};

// The parameter point of edge e (0: v = 0, 1: v = 1, 2: u = 0, 3: u = 1) at t.
void EdgePoint(int e, double t, double& u, double& v) {
    switch (e) {
        case 0: u = t; v = 0.0; break;
        case 1: u = t; v = 1.0; break;
        case 2: u = 0.0; v = t; break;
        default: u = 1.0; v = t; break;
    }
}

// Twice the signed area of the triangle a, b, c; the sign tells on which side of the line ab the
// point c lies.
double Cross(double ax, double ay, double bx, double by, double cx, double cy) {
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

}  // namespace

// Compares whole device coordinates of the two ends: 3.2 and 3.9 match, 3.9 and 4.1 don't. Only
// the ends count, so an edge that leaves the pixel and returns to it passes as well.
bool EdgeInOnePixel(const Common::Matrix2D& matrix, const MeshVertex& start, const MeshVertex& end) {
    double x0 = start.x, y0 = start.y, x1 = end.x, y1 = end.y;
    matrix.Mult(x0, y0);
    matrix.Mult(x1, y1);
    return std::trunc(x0) == std::trunc(x1) && std::trunc(y0) == std::trunc(y1);
}

// Measures in device space how far the curve strays from its chord at nine inner points. flatness
// is the largest distance to the chord's line, distortion the largest distance to the chord point
// at the same fraction. On a chord from (0,0) to (10,0), a curve point (3,0) at the half adds
// nothing to flatness but 2 to distortion. start and end must be the patch points at the given
// parameters.
void evalEdgeDistortion(const ShadingPatch& patch, double& flatness, double& distortion, const MeshVertex& start,
                        const MeshVertex& end, double str_u, double str_v, double end_u, double end_v) {
    const auto in01 = [](double t) { return t >= 0.0 && t <= 1.0; };
    if (!(in01(str_u) && in01(str_v) && in01(end_u) && in01(end_v))) {
        Common::ReportText({"str_u>=0 && str_u<=1 && str_v>=0 && str_v<=1 && end_u>=0 && end_u<=1 && end_v>=0 && "
                            "end_v<=1",
                            __LINE__, kFile, "evalEdgeDistortion"},
                           "Bad parameter values");
    }
    double ax = start.x, ay = start.y, bx = end.x, by = end.y;
    patch.m_matrix.Mult(ax, ay);
    patch.m_matrix.Mult(bx, by);
    const double dx = bx - ax, dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    double worst_chord = 0.0, worst_line = 0.0;
    MeshVertex q;
    for (int i = 1; i <= 9; ++i) {
        const double f = i / 10.0;
        patch.Evaluate(q, 0, false, true, str_u + f * (end_u - str_u), str_v + f * (end_v - str_v));
        double qx = q.x, qy = q.y;
        patch.m_matrix.Mult(qx, qy);
        const double cx = ax + f * dx - qx, cy = ay + f * dy - qy;
        worst_chord = std::max(worst_chord, cx * cx + cy * cy);
        double line2;
        // Without a chord there is no line, so the distance to the common end point is used. This
        // is what gets a closed edge split.
        if (len2 == 0.0) {
            line2 = (qx - ax) * (qx - ax) + (qy - ay) * (qy - ay);
        } else {
            const double cross = dx * (qy - ay) - dy * (qx - ax);
            line2 = cross * cross / len2;
        }
        // Squared distances are enough for finding the maximum; the roots are taken once, after
        // the loop.
        worst_line = std::max(worst_line, line2);
    }
    distortion = std::sqrt(worst_chord);
    flatness = std::sqrt(worst_line);
}

// Fills m_u_values from the edges v = 0 and v = 1, and m_v_values from the edges u = 0 and u = 1.
// The second edge of each pair starts from the intervals left by the first and only adds cuts, so
// the set ends up serving both. A tiny patch gets the single cell between 0 and 1.
void subdPatchEdges(ShadingPatch& patch, const ColorSpace& color_space, double distortion_tolerance, bool tiny) {
    patch.ClearMesh();
    if (tiny) {
        patch.m_u_values = {0.0, 1.0};
        patch.m_v_values = {0.0, 1.0};
        return;
    }
    // Vertex colours of an Indexed space are already in its base space, so that is the one to
    // convert from.
    const ColorSpace rgb_source =
        color_space.GetType() == ColorSpace::e_indexed ? color_space.GetBaseColorSpace() : color_space;
    const int ncomp = patch.m_ncomp;
    MeshVertex a, b;
    Common::ColorComponents rgb_a, rgb_b;
    for (int e = 0; e < 4; ++e) {
        std::set<double>& values = e < 2 ? patch.m_u_values : patch.m_v_values;
        std::priority_queue<Interval> queue;
        if (e == 0 || e == 2) {
            values.insert(0.0);
            values.insert(1.0);
            queue.push({0.0, 1.0});
        } else {
            for (auto it = values.begin(), next = std::next(it); next != values.end(); ++it, ++next) {
                queue.push({*it, *next});
            }
        }
        double u, v;
        EdgePoint(e, 0.0, u, v);
        patch.Evaluate(a, ncomp, true, true, u, v);
        EdgePoint(e, 1.0, u, v);
        patch.Evaluate(b, ncomp, true, true, u, v);
        // If both ends fall into one pixel, this edge is cut by colour difference instead of by
        // shape.
        const bool by_color = EdgeInOnePixel(patch.m_matrix, a, b);
        double cap = 0.0;
        if (by_color) {
            SDF::Rect box;
            patch.GetDeviceBBox(box);
            const double size = e < 2 ? box.Width() : box.Height();
            // A box without extent in this direction, or a NaN size, ends the work for the edges
            // that follow as well.
            if (!(size > 0.0)) return;
            cap = std::floor(size / distortion_tolerance);
        }
        // Since the longest interval comes first, the cuts are spread along the edge if the limit
        // stops the loop early.
        while (!queue.empty() && values.size() < MeshLimits::kMaxEdgeValues) {
            const Interval iv = queue.top();
            queue.pop();
            double u0, v0, u1, v1;
            EdgePoint(e, iv.t0, u0, v0);
            EdgePoint(e, iv.t1, u1, v1);
            patch.Evaluate(a, ncomp, true, true, u0, v0);
            patch.Evaluate(b, ncomp, true, true, u1, v1);
            bool split = false;
            if (!by_color) {
                double flatness = 0.0, distortion = 0.0;
                evalEdgeDistortion(patch, flatness, distortion, a, b, u0, v0, u1, v1);
                // Either measure alone forces a cut; the flatness limit is half a device unit.
                split = distortion >= distortion_tolerance || flatness >= 0.5;
            } else {
                // Bounds colour cuts by the size of the patch: a size of 10 with a tolerance of 2
                // gives a cap of 5, and the edge is left once the set holds more than 6 values.
                if (static_cast<double>(values.size()) > cap + 1) break;
                rgb_source.Convert2RGB(a.color, rgb_a);
                rgb_source.Convert2RGB(b.color, rgb_b);
                for (int i = 0; i < 3; ++i) {
                    // The negated test also reports NaN.
                    if (!(rgb_a[i] >= 0 && rgb_a[i] <= 1 && rgb_b[i] >= 0 && rgb_b[i] <= 1)) {
                        Common::ReportText({"str_color.c[i]>=0 && str_color.c[i]<=1 && end_color.c[i]>=0 && "
                                            "end_color.c[i]<=1",
                                            __LINE__, kFile, "subdPatchEdges"},
                                           "Color value invalid");
                    }
                    if (std::fabs(rgb_a[i] - rgb_b[i]) > patch.m_color_tolerance) {
                        split = true;
                        break;
                    }
                }
            }
            // An interval that needs no cut leaves the queue for good. Ends that are nearly equal
            // stop the halving where a midpoint would add nothing.
            if (!split || ApproximatelyEqual(iv.t0, iv.t1)) continue;
            const double m = (iv.t0 + iv.t1) / 2;
            values.insert(m);
            queue.push({iv.t0, m});
            queue.push({m, iv.t1});
        }
    }
}

namespace {

// Evaluates the grid vertices and appends one cell per grid square; the
// new cells' indices go to queue when it is given.
void MakeGrid(ShadingPatch& patch, std::deque<std::size_t>* queue) {
    // The sets are sorted and free of duplicates, so the vectors rise strictly and neighbours in
    // them bound one grid square.
    const std::vector<double> us(patch.m_u_values.begin(), patch.m_u_values.end());
    const std::vector<double> vs(patch.m_v_values.begin(), patch.m_v_values.end());
    const std::size_t n = us.size(), m = vs.size();
    patch.m_vertices.clear();
    patch.m_vertices.resize(n * m);
    patch.m_cells.clear();
    patch.m_spare_cells.clear();
    for (std::size_t j = 0; j < m; ++j) {
        for (std::size_t i = 0; i < n; ++i) {
            // Vertices are stored row by row: v value j and u value i are found at j * n + i,
            // which the corner indices below rely on.
            MeshVertex& vx = patch.m_vertices[j * n + i];
            patch.Evaluate(vx, patch.m_ncomp, true, true, us[i], vs[j]);
            vx.u = us[i];
            vx.v = vs[j];
        }
    }
    // A direction with fewer than two values has no squares, and the patch is left without cells.
    if (n < 2 || m < 2) return;
    patch.m_cells.reserve((n - 1) * (m - 1));
    for (std::size_t j = 0; j + 1 < m; ++j) {
        for (std::size_t i = 1; i < n; ++i) {
            PatchCell cell;
            // Corners run round the square from its lowest u and v: first along u, then up v, and
            // back. With n = 3 the first cell gets 0, 1, 4, 3. The paint order, the splitting and
            // the outline edges depend on this order.
            cell.c[0] = static_cast<Int32>(j * n + i - 1);
            cell.c[1] = static_cast<Int32>(j * n + i);
            cell.c[2] = static_cast<Int32>((j + 1) * n + i);
            cell.c[3] = static_cast<Int32>((j + 1) * n + i - 1);
            // These flags tell which sides lie on the outline of the patch; SplitCell hands them
            // down and EmitTriangles reads them.
            cell.bottom = j == 0;
            cell.right = i == n - 1;
            cell.top = j == m - 2;
            cell.left = i == 1;
            cell.u = us[i - 1];
            cell.v = vs[j];
            if (queue) queue->push_back(patch.m_cells.size());
            patch.m_cells.push_back(cell);
        }
    }
}

MeshVertex& Vtx(ShadingPatch& patch, Int32 index) { return patch.m_vertices[static_cast<std::size_t>(index)]; }
const MeshVertex& Vtx(const ShadingPatch& patch, Int32 index) {
    return patch.m_vertices[static_cast<std::size_t>(index)];
}

}  // namespace

void BuildGrid(ShadingPatch& patch) { MakeGrid(patch, nullptr); }

// Splits grid cells breadth first until each is flat in colour or the cell limit is near. Accepted
// cells are collected apart, since m_cells also keeps the split parents.
void BuildRefinedGrid(ShadingPatch& patch) {
    std::deque<std::size_t> queue;
    MakeGrid(patch, &queue);
    std::vector<PatchCell> accepted;
    accepted.reserve(patch.m_cells.size() * 2);
    bool any_split = false;
    while (!queue.empty()) {
        const std::size_t index = queue.front();
        queue.pop_front();
        // Past the cell limit the cells still waiting are taken as they are,
        // so the mesh keeps no holes.
        const bool room = accepted.size() + queue.size() + 4 <= MeshLimits::kMaxCellsPerPatch;
        // IsCellFlat gets the cell by reference and stores the chosen diagonal in it, so the copy
        // accepted below carries the diagonal along.
        if (!room || IsCellFlat(patch, patch.m_cells[index], patch.m_color_tolerance)) {
            accepted.push_back(patch.m_cells[index]);
            continue;
        }
        std::size_t children[4];
        SplitCell(patch, index, children);
        any_split = true;
        for (std::size_t c : children) queue.push_back(c);
    }
    // Without a split m_cells already holds the accepted cells, diagonals included, and nothing
    // needs to move.
    if (any_split) {
        patch.m_spare_cells.swap(patch.m_cells);
        patch.m_cells.swap(accepted);
    }
}

// Compares the true colour at the cell's centre with the mean of the two diagonal ends, which is
// the colour the triangles show at the middle of the diagonal. With ends 0.2 and 0.6 and a centre
// of 0.45, the difference of 0.05 fails a tolerance of 0.02 and the cell is split. A negative
// tolerance switches the test off.
bool IsCellFlat(ShadingPatch& patch, PatchCell& cell, double tolerance) {
    if (tolerance < 0) return true;
    // Cells are rectangles in parameter space. Bilinear colours are flat
    // long before this size; a function's jump never is (PatchShadingTest,
    // LargeMeshesStayWithinTheLimits).
    const MeshVertex& c0 = Vtx(patch, cell.c[0]);
    if (std::fabs(Vtx(patch, cell.c[1]).u - c0.u) <= MeshLimits::kMinRefinedCellSide &&
        std::fabs(Vtx(patch, cell.c[3]).v - c0.v) <= MeshLimits::kMinRefinedCellSide) {
        return true;
    }
    double u = 0.0, v = 0.0;
    for (Int32 c : cell.c) {
        u += Vtx(patch, c).u;
        v += Vtx(patch, c).v;
    }
    MeshVertex centre;
    patch.Evaluate(centre, patch.m_ncomp, true, false, u / 4, v / 4);
    // A negative diagonal means not chosen yet. It has to be settled here, because the result
    // depends on which two corners are averaged.
    if (cell.diagonal < 0) cell.diagonal = ChooseDiagonal(patch, cell);
    const MeshVertex& p = Vtx(patch, cell.diagonal == 1 ? cell.c[0] : cell.c[1]);
    const MeshVertex& q = Vtx(patch, cell.diagonal == 1 ? cell.c[2] : cell.c[3]);
    for (int k = 0; k < patch.m_ncomp; ++k) {
        // A NaN component counts as not flat, so such a cell is split until it reaches the
        // smallest size.
        if (!(std::fabs(centre.color[k] - (p.color[k] * 0.5 + q.color[k] * 0.5)) <= tolerance)) return false;
    }
    return true;
}

// Returns 0 for the diagonal c1-c3 and 1 for c0-c2. The first is taken if c3 lies strictly inside
// the triangle c0, c1, c2, where c0-c2 would run outside the cell. For (0,0), (10,0), (0,10) and
// (2,2) the areas are 20, 60 and 20, all of one sign, so the answer is 0.
int ChooseDiagonal(const ShadingPatch& patch, const PatchCell& cell) {
    const MeshVertex& p0 = Vtx(patch, cell.c[0]);
    const MeshVertex& p1 = Vtx(patch, cell.c[1]);
    const MeshVertex& p2 = Vtx(patch, cell.c[2]);
    const MeshVertex& p3 = Vtx(patch, cell.c[3]);
    const double o1 = Cross(p0.x, p0.y, p1.x, p1.y, p3.x, p3.y);
    const double o2 = Cross(p1.x, p1.y, p2.x, p2.y, p3.x, p3.y);
    const double o3 = Cross(p2.x, p2.y, p0.x, p0.y, p3.x, p3.y);
    const bool inside = o1 != 0 && o2 != 0 && o3 != 0 && ((o1 > 0) == (o2 > 0)) && ((o2 > 0) == (o3 > 0));
    return inside ? 0 : 1;
}

// Replaces a cell by four quarters, adding five vertices and four cells at the ends of the lists.
// Indices held by callers stay valid, but references into either list may not.
void SplitCell(ShadingPatch& patch, std::size_t index, std::size_t children[4]) {
    // A copy, because appending the children can move the cells.
    const PatchCell cell = patch.m_cells[index];
    Int32 mid[4];
    for (int s = 0; s < 4; ++s) {
        const MeshVertex& a = Vtx(patch, cell.c[s]);
        const MeshVertex& b = Vtx(patch, cell.c[(s + 1) % 4]);
        MeshVertex m;
        m.u = (a.u + b.u) / 2;
        m.v = (a.v + b.v) / 2;
        // The midpoint keeps its place on the straight side and only its colour is evaluated. A
        // neighbour that isn't split draws that same straight side, so no gap opens between them.
        m.x = (a.x + b.x) / 2;
        m.y = (a.y + b.y) / 2;
        patch.Evaluate(m, patch.m_ncomp, true, false, m.u, m.v);
        mid[s] = static_cast<Int32>(patch.m_vertices.size());
        // a and b point into m_vertices and must not be used after this push.
        patch.m_vertices.push_back(std::move(m));
    }
    MeshVertex centre;
    centre.u = 0.0;
    centre.v = 0.0;
    for (Int32 k : mid) {
        centre.u += Vtx(patch, k).u / 4;
        centre.v += Vtx(patch, k).v / 4;
    }
    // The centre touches no neighbour, so it can take its true position on the surface.
    patch.Evaluate(centre, patch.m_ncomp, true, true, centre.u, centre.v);
    const Int32 ctr = static_cast<Int32>(patch.m_vertices.size());
    patch.m_vertices.push_back(std::move(centre));

    patch.m_cells[index].split = true;
    // Child k keeps the parent's corner k in slot k, so each child has the corner order of a grid
    // cell, with its lowest u and v in c[0]. A cell over 0..0.5 both ways gives children starting
    // at (0,0), (0.25,0), (0.25,0.25) and (0,0.25).
    const Int32 corners[4][4] = {{cell.c[0], mid[0], ctr, mid[3]},
                                 {mid[0], cell.c[1], mid[1], ctr},
                                 {ctr, mid[1], cell.c[2], mid[2]},
                                 {mid[3], ctr, mid[2], cell.c[3]}};
    for (int k = 0; k < 4; ++k) {
        PatchCell child;
        for (int c = 0; c < 4; ++c) child.c[c] = corners[k][c];
        child.u = Vtx(patch, child.c[0]).u;
        child.v = Vtx(patch, child.c[0]).v;
        // An outline side is shared by two children only: the bottom by the first two, the right
        // by the second and third, and so on round the cell.
        child.bottom = cell.bottom && (k == 0 || k == 1);
        child.right = cell.right && (k == 1 || k == 2);
        child.top = cell.top && (k == 2 || k == 3);
        child.left = cell.left && (k == 3 || k == 0);
        children[k] = patch.m_cells.size();
        patch.m_cells.push_back(child);
    }
}

// Rebuilds triangles, edges and outline edges from the cells. Invisible cells yield none of these,
// so the outline can have gaps outside the clip.
void EmitTriangles(ShadingPatch& patch) {
    patch.m_triangles.clear();
    patch.m_edges.clear();
    patch.m_boundary_edges.clear();
    const std::size_t cells = patch.m_cells.size();
    patch.m_triangles.reserve(2 * cells);
    patch.m_edges.reserve(6 * cells);
    patch.m_boundary_edges.reserve(static_cast<std::size_t>(std::sqrt(static_cast<double>(cells))));
    for (MeshVertex& v : patch.m_vertices) {
        v.visible = false;
        v.out_edge = -1;
        v.in_edge = -1;
    }
    for (PatchCell& cell : patch.m_cells) {
        const bool visible = IsCellVisible(patch, cell);
        // A vertex is visible as soon as one of the cells around it is.
        for (Int32 c : cell.c) Vtx(patch, c).visible = Vtx(patch, c).visible || visible;
        // This loop can only turn the flag to false; a true value must have been set before the
        // call.
        patch.m_all_cells_visible = patch.m_all_cells_visible && visible;
        if (!visible) continue;
        if (cell.diagonal < 0) cell.diagonal = ChooseDiagonal(patch, cell);
        const Int32 c0 = cell.c[0], c1 = cell.c[1], c2 = cell.c[2], c3 = cell.c[3];
        // Each triangle: its three edges (with their opposite vertices),
        // then its record.
        struct Tri {
            Int32 v[3];
            Int32 e[3][3];  // from, to, opposite
        };
        // Edges along the cell's sides run in corner order c0, c1, c2, c3 in both layouts. The
        // diagonal appears twice, once per triangle, each time with its own opposite vertex.
        const Tri tris[2][2] = {
            // diagonal 0: c1-c3
            {{{c1, c3, c0}, {{c0, c1, c3}, {c3, c0, c1}, {c1, c3, c0}}},
             {{c1, c2, c3}, {{c3, c1, c2}, {c1, c2, c3}, {c2, c3, c1}}}},
            // diagonal 1: c0-c2
            {{{c0, c1, c2}, {{c0, c1, c2}, {c1, c2, c0}, {c2, c0, c1}}},
             {{c0, c2, c3}, {{c0, c2, c3}, {c2, c3, c0}, {c3, c0, c2}}}}};
        Int32 side_edge[4] = {-1, -1, -1, -1};  // c0-c1, c1-c2, c2-c3, c3-c0
        for (const Tri& t : tris[cell.diagonal == 1 ? 1 : 0]) {
            const Int32 tri_index = static_cast<Int32>(patch.m_triangles.size());
            for (const auto& e : t.e) {
                MeshEdge edge;
                edge.v0 = e[0];
                edge.v1 = e[1];
                // The triangle is appended after its three edges, so its index is taken from the
                // list size beforehand.
                edge.triangle = tri_index;
                edge.opposite = e[2];
                const Int32 edge_index = static_cast<Int32>(patch.m_edges.size());
                for (int s = 0; s < 4; ++s) {
                    const Int32 a = cell.c[s], b = cell.c[(s + 1) % 4];
                    // Finds which side of the cell the edge covers; the diagonal matches none and
                    // isn't recorded.
                    if ((e[0] == a && e[1] == b) || (e[0] == b && e[1] == a)) side_edge[s] = edge_index;
                }
                patch.m_edges.push_back(edge);
            }
            MeshTriangle tri;
            tri.v[0] = t.v[0];
            tri.v[1] = t.v[1];
            tri.v[2] = t.v[2];
            tri.patch = true;
            patch.m_triangles.push_back(tri);
        }
        // Must stay in the order of side_edge: c0-c1 is the bottom, c1-c2 the right, c2-c3 the top
        // and c3-c0 the left.
        const bool boundary[4] = {cell.bottom, cell.right, cell.top, cell.left};
        for (int s = 0; s < 4; ++s) {
            if (!boundary[s] || side_edge[s] < 0) continue;
            patch.m_boundary_edges.push_back(side_edge[s]);
            // Chains the outline: the edge leaves corner s and enters the next one, so following
            // out_edge from vertex to vertex walks round the patch. Vertices off the drawn outline
            // keep -1.
            Vtx(patch, cell.c[s]).out_edge = side_edge[s];
            Vtx(patch, cell.c[(s + 1) % 4]).in_edge = side_edge[s];
        }
    }
}

}  // namespace kzr::PDF::Shd
