#pragma once
// What a mesh shading paints at a point: the colour of the last triangle
// (in paint order) that holds the point, interpolated from its vertices and
// converted to RGB, for the render comparisons with poppler.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "PDF/Color/ColorSpace.h"
#include "PDF/Shading/GouraudMesh.h"
#include "ShadingRenderCompare.h"

namespace kzr::PDF::testing {

// The meshes must outlive the model (they point into their shading).
inline RgbAt MeshRgb(std::vector<Shd::GouraudMesh> meshes, const ColorSpace& cs) {
    // Vertex colours of an Indexed shading are base-space colours.
    const ColorSpace space = cs.GetType() == ColorSpace::e_indexed ? cs.GetBaseColorSpace() : cs;
    const int ncomp = space.GetComponentNum();
    struct Tri {
        const Shd::MeshVertex* p[3];
        double x1, y1, x2, y2;
    };
    auto tris = std::make_shared<std::vector<Tri>>();
    for (const Shd::GouraudMesh& m : meshes) {
        for (int t = 0; t < m.num_triangles; ++t) {
            Tri tri;
            for (int k = 0; k < 3; ++k) tri.p[k] = &m.vertices[m.triangles[t].v[k]];
            tri.x1 = std::min({tri.p[0]->x, tri.p[1]->x, tri.p[2]->x});
            tri.x2 = std::max({tri.p[0]->x, tri.p[1]->x, tri.p[2]->x});
            tri.y1 = std::min({tri.p[0]->y, tri.p[1]->y, tri.p[2]->y});
            tri.y2 = std::max({tri.p[0]->y, tri.p[1]->y, tri.p[2]->y});
            tris->push_back(tri);
        }
    }
    return [tris, space, ncomp](double x, double y, double rgb[3]) {
        for (auto it = tris->rbegin(); it != tris->rend(); ++it) {
            const Tri& t = *it;
            if (x < t.x1 || x > t.x2 || y < t.y1 || y > t.y2) continue;
            const Shd::MeshVertex &a = *t.p[0], &b = *t.p[1], &c = *t.p[2];
            const double det = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
            if (std::fabs(det) < 1e-12) continue;
            const double l1 = ((x - a.x) * (c.y - a.y) - (c.x - a.x) * (y - a.y)) / det;
            const double l2 = ((b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y)) / det;
            const double l0 = 1 - l1 - l2;
            const double eps = -1e-9;
            if (l0 < eps || l1 < eps || l2 < eps) continue;
            Common::ColorComponents color, out;
            color.SetCount(ncomp);
            for (int k = 0; k < ncomp; ++k) color[k] = l0 * a.color[k] + l1 * b.color[k] + l2 * c.color[k];
            space.Convert2RGB(color, out);
            for (int k = 0; k < 3; ++k) rgb[k] = out[k];
            return true;
        }
        return false;
    };
}

}  // namespace kzr::PDF::testing
