#pragma once
// What a mesh shading paints at a point: the colour of the last triangle
// (in paint order) that holds the point, as the mesh answers it (the vertex
// colours interpolated, or with a function its value at the interpolated
// parameter) and converted to RGB, for the render comparisons with poppler.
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
    struct Tri {
        const Shd::GouraudMesh* mesh;
        Int32 index;
        const Shd::MeshVertex* p[3];
        double x1, y1, x2, y2;
    };
    // Triangles in paint order, and a 64 x 64 grid of buckets over their
    // box listing the triangles that may hold a point of the bucket.
    struct Index {
        std::vector<Shd::GouraudMesh> meshes;
        std::vector<Tri> tris;
        std::vector<std::vector<std::size_t>> buckets;
        double x1 = 1e300, y1 = 1e300, x2 = -1e300, y2 = -1e300;
        enum { kSize = 64 };
        int Cell(double t, double lo, double hi) const {
            const int k = hi > lo ? static_cast<int>((t - lo) / (hi - lo) * kSize) : 0;
            return std::clamp(k, 0, kSize - 1);
        }
    };
    auto index = std::make_shared<Index>();
    index->meshes = std::move(meshes);
    for (const Shd::GouraudMesh& m : index->meshes) {
        for (int t = 0; t < m.num_triangles; ++t) {
            Tri tri;
            tri.mesh = &m;
            tri.index = t;
            for (int k = 0; k < 3; ++k) tri.p[k] = &m.vertices[m.triangles[t].v[k]];
            tri.x1 = std::min({tri.p[0]->x, tri.p[1]->x, tri.p[2]->x});
            tri.x2 = std::max({tri.p[0]->x, tri.p[1]->x, tri.p[2]->x});
            tri.y1 = std::min({tri.p[0]->y, tri.p[1]->y, tri.p[2]->y});
            tri.y2 = std::max({tri.p[0]->y, tri.p[1]->y, tri.p[2]->y});
            index->x1 = std::min(index->x1, tri.x1);
            index->x2 = std::max(index->x2, tri.x2);
            index->y1 = std::min(index->y1, tri.y1);
            index->y2 = std::max(index->y2, tri.y2);
            index->tris.push_back(tri);
        }
    }
    index->buckets.resize(Index::kSize * Index::kSize);
    for (std::size_t n = 0; n < index->tris.size(); ++n) {
        const Tri& t = index->tris[n];
        for (int j = index->Cell(t.y1, index->y1, index->y2); j <= index->Cell(t.y2, index->y1, index->y2); ++j) {
            for (int i = index->Cell(t.x1, index->x1, index->x2); i <= index->Cell(t.x2, index->x1, index->x2); ++i) {
                index->buckets[static_cast<std::size_t>(j * Index::kSize + i)].push_back(n);
            }
        }
    }
    return [index, space](double x, double y, double rgb[3]) {
        if (x < index->x1 || x > index->x2 || y < index->y1 || y > index->y2) return false;
        const auto& bucket = index->buckets[static_cast<std::size_t>(
            index->Cell(y, index->y1, index->y2) * Index::kSize + index->Cell(x, index->x1, index->x2))];
        for (auto it = bucket.rbegin(); it != bucket.rend(); ++it) {
            const Tri& t = index->tris[*it];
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
            Shd::MeshColorAt(*t.mesh, t.index, l0, l1, l2, color);
            space.Convert2RGB(color, out);
            for (int k = 0; k < 3; ++k) rgb[k] = out[k];
            return true;
        }
        return false;
    };
}

// The model with the points near a colour edge left out, as the edges of
// the painted area are: where the colour jumps by more than `jump` levels
// of 255 within `reach` units (two patches of different colours meeting
// along a curve), a renderer's curve and our chords of it may fall on
// either side of a point.
inline RgbAt AwayFromColorEdges(RgbAt model, double reach, int jump = 24) {
    return [model, reach, jump](double x, double y, double rgb[3]) {
        if (!model(x, y, rgb)) return false;
        const double offsets[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        for (const auto& o : offsets) {
            double around[3];
            if (!model(x + o[0] * reach, y + o[1] * reach, around)) continue;
            for (int c = 0; c < 3; ++c) {
                if (std::fabs(around[c] - rgb[c]) * 255 > jump) return false;
            }
        }
        return true;
    };
}

}  // namespace kzr::PDF::testing
