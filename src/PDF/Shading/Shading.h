#pragma once
// kzr::PDF::Shading: the handle through which every user holds a shading.
// Handles of one COS shading object of a document share the one
// implementation registered with the document; a shading outside any
// document gets an implementation of its own, deleted with its last handle.
//
// Construction fails with kzr::Common::Exception for a shading that does not
// build (ShadingImpl.h), and with "Corrupt SH" when the document has
// registered another kind of resource for the object; nothing is registered
// then. Every operation but construction, copy and destruction needs a
// non-empty handle.
#include <vector>

#include "Common/ColorComponents.h"
#include "Common/Matrix2D.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Shading/GouraudMesh.h"
#include "SDF/Rect.h"
#include "SDF/SDFFwd.h"
#include "SDF/SharedResource.h"

namespace kzr::PDF {

namespace Shd {
class ShadingImpl;
}

class Shading : public SDF::ResourceHandle {
public:
    // An empty handle.
    Shading() noexcept = default;
    // The shading of obj; a null obj gives an empty handle.
    explicit Shading(SDF::Obj* obj);
    Shading(const Shading&) = default;
    Shading& operator=(const Shading&) = default;
    ~Shading() = default;

    // Null for an empty handle.
    Shd::ShadingImpl* GetImpl() const noexcept;

    int GetType() const;
    SDF::Obj* GetSDFObj() const;
    ColorSpace GetColorSpace() const;
    bool HasBBox() const;
    SDF::Rect GetBBox() const;
    bool HasBackground() const;
    Common::ColorComponents GetBackground() const;
    bool GetAntiAlias() const;
    double GetParamStart() const;
    double GetParamEnd() const;
    bool IsExtendStart() const;
    bool IsExtendEnd() const;
    void GetColor(double t, Common::ColorComponents& out) const;
    void GetColor(double x, double y, Common::ColorComponents& out) const;
    void GetCoords(double& x0, double& y0, double& x1, double& y1) const;
    void GetCoords(double& x0, double& y0, double& r0, double& x1, double& y1, double& r1) const;
    void GetDomain(double& x0, double& x1, double& y0, double& y1) const;
    Common::Matrix2D GetMatrix() const;
    Shd::GouraudMesh GetGouraudMesh() const;
    void GetGouraudMeshes(std::vector<Shd::GouraudMesh>& out, const Common::Matrix2D& device,
                          const SDF::Rect& clip, bool fold_handling, double distortion_tolerance) const;

private:
    Shd::ShadingImpl& Impl() const;
};

}  // namespace kzr::PDF
