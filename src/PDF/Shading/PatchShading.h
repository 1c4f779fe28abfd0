#pragma once
// Coons (type 6) and tensor-product (type 7) patch-mesh shadings: the
// patches are read on the first mesh request and tessellated per request,
// keeping what a new request leaves valid (PatchMeshCache.h).
#include <vector>

#include "PDF/Shading/PatchMeshCache.h"
#include "PDF/Shading/ShadingImpl.h"

namespace kzr::PDF::Shd {

class PatchShading : public ShadingImpl {
public:
    ~PatchShading() override;
    // One mesh per visible patch; the meshes stay valid until the next
    // request on this shading.
    void GetGouraudMeshes(std::vector<GouraudMesh>& out, const Common::Matrix2D& device, const SDF::Rect& clip,
                          bool fold_handling, double distortion_tolerance) override;
    const PatchMeshCache& GetMeshCache() const noexcept { return m_cache; }

protected:
    PatchShading(SDF::Obj* obj, bool tensor) : ShadingImpl(obj), m_cache(obj, tensor) {}

private:
    PatchMeshCache m_cache;
};

class CoonsShading : public PatchShading {
public:
    explicit CoonsShading(SDF::Obj* obj) : PatchShading(obj, false) {}
    int GetType() const override { return e_coons_shading; }
};

class TensorShading : public PatchShading {
public:
    explicit TensorShading(SDF::Obj* obj) : PatchShading(obj, true) {}
    int GetType() const override { return e_tensor_shading; }
};

}  // namespace kzr::PDF::Shd
