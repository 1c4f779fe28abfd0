#pragma once
// A mesh shading (types 4 to 7) against pdftoppm in one call: the shading's
// triangles are found, the region they cover is scaled onto a page of at
// most `page_size` points, and our interpolated triangles are compared with
// the render at a grid there.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "MeshModel.h"
#include "PDF/Shading/Shading.h"
#include "PDF/Shading/ShadingImpl.h"
#include "ShadingRenderCompare.h"

namespace kzr::PDF::testing {

// The meshes of a shading for a device transform and clip (patch meshes
// with fold-over handling and the renderer's tolerance of 2 units).
inline std::vector<Shd::GouraudMesh> MeshesFor(Shd::ShadingImpl& impl, const Common::Matrix2D& device,
                                               const SDF::Rect& clip) {
    if (impl.GetType() <= Shd::ShadingImpl::e_lattice_gouraud_shading) return {impl.GetGouraudMesh()};
    std::vector<Shd::GouraudMesh> meshes;
    impl.GetGouraudMeshes(meshes, device, clip, true, 2.0);
    return meshes;
}

inline Outcome CompareMeshWithPoppler(SDF::Obj* shading, GridResult& result, std::string& why,
                                      double page_size = 240) {
    Shading sh;
    double x1 = 1e300, y1 = 1e300, x2 = -1e300, y2 = -1e300;
    try {
        sh = Shading(shading);
        const double huge = 1e12;
        for (const Shd::GouraudMesh& m : MeshesFor(*sh.GetImpl(), Common::Matrix2D(), SDF::Rect(-huge, -huge, huge, huge))) {
            for (int i = 0; i < m.num_vertices; ++i) {
                x1 = std::min(x1, m.vertices[i].x);
                x2 = std::max(x2, m.vertices[i].x);
                y1 = std::min(y1, m.vertices[i].y);
                y2 = std::max(y2, m.vertices[i].y);
            }
        }
    } catch (const Common::Exception& e) {
        why = e.GetMessage();
        return Outcome::e_refused;
    }
    if (!(x2 > x1 && y2 > y1)) return Outcome::e_no_area;
    const double scale = page_size / std::max(x2 - x1, y2 - y1);
    const double width = std::max(1.0, std::round((x2 - x1) * scale));
    const double height = std::max(1.0, std::round((y2 - y1) * scale));
    char cm[200];
    std::snprintf(cm, sizeof cm, "%.9g 0 0 %.9g %.9g %.9g cm /Sh0 sh", scale, scale, -x1 * scale, -y1 * scale);
    RenderedPage page;
    const std::string pdf_text = OneShadingPdf(shading, width, height, cm);
    if (!RenderWithPdftoppm(pdf_text, page, why)) return Outcome::e_no_tool;
    // Shading space to device pixels (y down), as a renderer would ask.
    const Common::Matrix2D device(scale, 0, 0, -scale, -x1 * scale, height + y1 * scale);
    const RgbAt in_shading_space =
        MeshRgb(MeshesFor(*sh.GetImpl(), device, SDF::Rect(0, 0, width, height)), sh.GetColorSpace());
    const RgbAt on_page = AwayFromColorEdges(
        [&](double x, double y, double rgb[3]) { return in_shading_space(x / scale + x1, y / scale + y1, rgb); },
        3.0);
    result = CompareGrid(page, on_page, 3, 2.0, 3, 0.5, 0.5);
    return Outcome::e_compared;
}

}  // namespace kzr::PDF::testing
