/*
 * Forwards a mesh request to the shading's own patch cache, adding the colour space that parsing
 * and edge subdivision need.
 */
#include "PDF/Shading/PatchShading.h"

namespace kzr::PDF::Shd {

PatchShading::~PatchShading() = default;

void PatchShading::GetGouraudMeshes(std::vector<GouraudMesh>& out, const Common::Matrix2D& device,
                                    const SDF::Rect& clip, bool fold_handling, double distortion_tolerance) {
    m_cache.GetGouraudMeshes(out, GetColorSpace(), device, clip, fold_handling, distortion_tolerance);
}

}  // namespace kzr::PDF::Shd
