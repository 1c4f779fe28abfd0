/*
 * Handle that gives access to a shading's implementation. The constructor attaches to the
 * implementation already registered for the object, or creates one and tries to register it, so
 * that handles on one object can share its state, cached meshes included. The getters forward
 * through Impl, which rejects an empty handle.
 */
#include "PDF/Shading/Shading.h"

#include <memory>

#include "PDF/Shading/ShadingImpl.h"
#include "PDF/Shading/ShadingReport.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

Shading::Shading(SDF::Obj* obj) {
    if (!obj) return;
    AttachRegistered(obj);
    if (Get()) {
        // The cast checks that what was registered for obj is a shading implementation, which
        // GetImpl later takes for granted.
        const bool v = dynamic_cast<Shd::ShadingImpl*>(Get()) != nullptr;
        if (!v) {
            Release();
            Shd::ShadingFail(Shd::kFileShading, __LINE__, "v", "Shading", "Corrupt SH");
        }
        return;
    }
    // A PDF null object, like a null pointer, leaves the handle empty instead of failing.
    if (obj->IsNull()) return;
    std::unique_ptr<Shd::ShadingImpl> impl(Shd::ShadingImpl::Create(obj));
    // Both branches end the unique_ptr's ownership; otherwise the implementation would be deleted
    // on leaving the constructor while the handle still refers to it.
    if (Register(impl.get())) {
        impl.release();
    } else {
        OwnAlone(impl.release());
    }
}

Shd::ShadingImpl* Shading::GetImpl() const noexcept { return static_cast<Shd::ShadingImpl*>(Get()); }

Shd::ShadingImpl& Shading::Impl() const {
    // Tested once here, so the forwarding getters below need no null check of their own.
    KZR_SHD_VERIFY(Shd::kFileShading, !IsEmpty(), "m_impl", "Impl", "NULL Shading");
    return *GetImpl();
}

int Shading::GetType() const { return Impl().GetType(); }
SDF::Obj* Shading::GetSDFObj() const { return Impl().GetSDFObj(); }
ColorSpace Shading::GetColorSpace() const { return Impl().GetColorSpace(); }
bool Shading::HasBBox() const { return Impl().HasBBox(); }
SDF::Rect Shading::GetBBox() const { return Impl().GetBBox(); }
bool Shading::HasBackground() const { return Impl().HasBackground(); }
Common::ColorComponents Shading::GetBackground() const { return Impl().GetBackground(); }
bool Shading::GetAntiAlias() const { return Impl().GetAntiAlias(); }
double Shading::GetParamStart() const { return Impl().GetParamStart(); }
double Shading::GetParamEnd() const { return Impl().GetParamEnd(); }
bool Shading::IsExtendStart() const { return Impl().IsExtendStart(); }
bool Shading::IsExtendEnd() const { return Impl().IsExtendEnd(); }
void Shading::GetColor(double t, Common::ColorComponents& out) const { Impl().GetColor(t, out); }
void Shading::GetColor(double x, double y, Common::ColorComponents& out) const { Impl().GetColor(x, y, out); }
void Shading::GetCoords(double& x0, double& y0, double& x1, double& y1) const {
    Impl().GetCoords(x0, y0, x1, y1);
}
void Shading::GetCoords(double& x0, double& y0, double& r0, double& x1, double& y1, double& r1) const {
    Impl().GetCoords(x0, y0, r0, x1, y1, r1);
}
void Shading::GetDomain(double& x0, double& x1, double& y0, double& y1) const {
    Impl().GetDomain(x0, x1, y0, y1);
}
Common::Matrix2D Shading::GetMatrix() const { return Impl().GetMatrix(); }
Shd::GouraudMesh Shading::GetGouraudMesh() const { return Impl().GetGouraudMesh(); }
// Const covers the handle only: on a patch shading this call may parse the stream and rebuild the
// cache, and meshes handed out earlier are no longer valid.
void Shading::GetGouraudMeshes(std::vector<Shd::GouraudMesh>& out, const Common::Matrix2D& device,
                               const SDF::Rect& clip, bool fold_handling, double distortion_tolerance) const {
    Impl().GetGouraudMeshes(out, device, clip, fold_handling, distortion_tolerance);
}

}  // namespace kzr::PDF
