#pragma once
// The patches of a patch-mesh shading and their meshes, kept across mesh
// requests: a new tolerance, a change of the matrix's a or d, or of the
// fold-over request re-subdivides every patch; a change of b, c, h, v or of
// the clip only re-clips and re-emits triangles, tessellating the patches
// that were never built.
//
// Bounded: the patch count (MeshLimits::kMaxPatches), each patch's cut sets
// and cells, and the bytes all meshes hold together: once the meshes hold
// kMaxMeshCacheBytes, further patches get the coarsest mesh (one cell).
#include <memory>
#include <mutex>
#include <vector>

#include "Common/Matrix2D.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Function/Function.h"
#include "PDF/Shading/GouraudMesh.h"
#include "PDF/Shading/ShadingPatch.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF::Shd {

class PatchMeshCache {
public:
    PatchMeshCache(SDF::Obj* shading, bool tensor) : m_shading(shading), m_tensor(tensor) {}
    PatchMeshCache(const PatchMeshCache&) = delete;
    PatchMeshCache& operator=(const PatchMeshCache&) = delete;

    // One mesh per visible patch, for the device transform, the clip
    // (device space) and the distortion tolerance (device units). The
    // meshes point into the patches and stay valid until the next request.
    // Parses on the first request (and again after a failed first parse).
    void GetGouraudMeshes(std::vector<GouraudMesh>& out, const ColorSpace& cs, const Common::Matrix2D& matrix,
                          const SDF::Rect& clip, bool fold_handling, double distortion_tolerance);

    // For tests and the benchmark: the patches as last parsed.
    std::size_t GetPatchCount() const noexcept { return m_patches.size(); }
    const ShadingPatch& GetPatch(std::size_t i) const { return *m_patches[i]; }
    // Bytes all patch meshes hold.
    std::size_t GetMeshBytes() const noexcept;

private:
    void Parse(const ColorSpace& cs);
    void RebuildMeshes(const ColorSpace& cs, bool tolerance, bool scale, bool placement, bool clip, bool fold);
    void Tessellate(ShadingPatch& patch, const ColorSpace& cs, bool tiny, std::size_t& bytes);

    SDF::Obj* m_shading;
    bool m_tensor;
    bool m_built = false;
    std::vector<std::unique_ptr<ShadingPatch>> m_patches;
    std::vector<Function> m_functions;
    int m_ncomp = 0;
    Common::Matrix2D m_matrix;
    SDF::Rect m_clip;
    double m_distortion_tolerance = 1.0;
    double m_color_tolerance = 1.0 / 128;
    bool m_fold_handling = false;
    std::recursive_mutex m_mesh_mutex;
};

}  // namespace kzr::PDF::Shd
