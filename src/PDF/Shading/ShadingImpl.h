#pragma once
// kzr::PDF::Shd::ShadingImpl: the implementation behind every PDF shading
// (a shared resource of its document, one per COS shading object), its
// factory, and the function-based (type 1), axial (2) and radial (3) kinds.
// Mesh kinds (4 to 7) derive from it in their own files and hand out
// triangle meshes (GouraudMesh.h).
//
// Trust: the COS object is untrusted. Construction reads /ShadingType and,
// for types 1 to 3, /Function and /ColorSpace, and refuses functions that
// could make an evaluation read or write past its buffers (too many
// functions, or outputs that do not cover the colour space); parameters are
// read from the dictionary at every call. Operations a kind does not
// support fail with "<Op>() can't be applied to this shading type".
//
// Types 1 to 3 are immutable after construction: their operations may run on
// several threads at once. Mesh kinds guard their lazily built data with
// mutexes of their own.
#include <mutex>
#include <vector>

#include "Common/ColorComponents.h"
#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Function/Function.h"
#include "PDF/Shading/GouraudMesh.h"
#include "SDF/Rect.h"
#include "SDF/SDFFwd.h"
#include "SDF/SharedResource.h"

namespace kzr::PDF::Shd {

class ShadingImpl : public SDF::SharedResource {
public:
    enum Type {
        e_function_shading = 0,
        e_axial_shading = 1,
        e_radial_shading = 2,
        e_free_gouraud_shading = 3,
        e_lattice_gouraud_shading = 4,
        e_coons_shading = 5,
        e_tensor_shading = 6
    };

    // The shading of a COS shading dictionary or stream, owned by the caller
    // until registered. "Unknown shading type." for a /ShadingType outside
    // 1 to 7 (truncated towards zero).
    static ShadingImpl* Create(SDF::Obj* obj);

    ~ShadingImpl() override;
    ShadingImpl(const ShadingImpl&) = delete;
    ShadingImpl& operator=(const ShadingImpl&) = delete;

    SDF::Obj* GetSDFObj() const override { return mp_obj; }
    SDF::SDFDoc* GetDoc() const override { return mp_doc; }

    // The kind code (Type).
    virtual int GetType() const = 0;
    virtual bool HasBBox() const;
    // /BBox; all zero when absent.
    virtual SDF::Rect GetBBox() const;
    virtual bool HasBackground() const;
    // /Background in the shading's colour space; four zeros when absent.
    virtual Common::ColorComponents GetBackground() const;
    virtual bool GetAntiAlias() const;

    // Axial and radial: /Domain (default 0 1) and /Extend (default false).
    virtual double GetParamStart() const;
    virtual double GetParamEnd() const;
    virtual bool IsExtendStart() const;
    virtual bool IsExtendEnd() const;
    // Axial and radial: the colour at parameter t (each function limits t
    // to its own domain; the shading's /Domain and /Extend are not applied).
    virtual void GetColor(double t, Common::ColorComponents& out) const;
    // Axial: /Coords x0 y0 x1 y1.
    virtual void GetCoords(double& x0, double& y0, double& x1, double& y1) const;
    // Radial: /Coords x0 y0 r0 x1 y1 r1.
    virtual void GetCoords(double& x0, double& y0, double& r0, double& x1, double& y1,
                           double& r1) const;
    // Function-based: /Domain x0 x1 y0 y1 (default 0 1 0 1).
    virtual void GetDomain(double& x0, double& x1, double& y0, double& y1) const;
    // Function-based: /Matrix, the identity when absent.
    virtual Common::Matrix2D GetMatrix() const;
    // Function-based: the colour at (x, y) of the shading's domain.
    virtual void GetColor(double x, double y, Common::ColorComponents& out) const;
    // Free-form and lattice Gouraud meshes: the whole mesh, built on first use.
    virtual GouraudMesh GetGouraudMesh();
    // Patch meshes: one mesh per visible patch for a device transform, clip
    // rectangle, fold-handling request and distortion tolerance (device units).
    virtual void GetGouraudMeshes(std::vector<GouraudMesh>& out, const Common::Matrix2D& device,
                                  const SDF::Rect& clip, bool fold_handling,
                                  double distortion_tolerance);

    // The shading's colour space: the cached one, or the one of /ColorSpace
    // (required), shared per document.
    ColorSpace GetColorSpace() const;

    // Held by a renderer for the whole drawing of this shading, so that two
    // renders of one shared shading run one after the other (the mesh
    // kinds' own mutex guards only their lazily built data).
    std::mutex& RenderMutex() noexcept { return m_render_mutex; }

protected:
    // Stores the object and its document; reads nothing.
    explicit ShadingImpl(SDF::Obj* obj);

    // For the mesh kinds that build data lazily.
    std::mutex m_mutex;
    SDF::Obj* mp_obj;
    SDF::SDFDoc* mp_doc;
    // Empty unless a kind caches its space.
    ColorSpace m_cs;

private:
    std::mutex m_render_mutex;
};

// Types 1 to 3: one function, or one function per colour component.
class FunctionalShading : public ShadingImpl {
public:
    Int32 GetFunctionCount() const noexcept { return static_cast<Int32>(m_functions.size()); }
    const Function& GetFunction(Int32 i) const { return m_functions[static_cast<size_t>(i)]; }

protected:
    // Reads /Function (required) and checks it against the colour space;
    // inputs is the number of parameters the kind supplies.
    FunctionalShading(SDF::Obj* obj, int inputs);
    // Evaluates the functions at the inputs (the rest of in is zero).
    void Evaluate(const double* in, Common::ColorComponents& out) const;

    std::vector<Function> m_functions;
};

class FunctionShading : public FunctionalShading {
public:
    explicit FunctionShading(SDF::Obj* obj);
    ~FunctionShading() override;
    int GetType() const override { return e_function_shading; }
    void GetDomain(double& x0, double& x1, double& y0, double& y1) const override;
    Common::Matrix2D GetMatrix() const override;
    void GetColor(double x, double y, Common::ColorComponents& out) const override;
    using ShadingImpl::GetColor;
    // The number of components GetColor gives.
    Int32 GetColorCount() const;
    // GetColor at count points (x, y pairs), point i's components from
    // out + i * stride, when every function is a calculator program that
    // evaluates a span at once (Funct::PostScript::EvalSpan); false, with
    // out unspecified, when not: the caller then asks GetColor point by point.
    bool GetColors(UInt32 count, const double* points, double* out, UInt32 stride) const;
};

// What axial and radial shadings share: the parameter range and extension.
class ParametricShading : public FunctionalShading {
public:
    double GetParamStart() const override;
    double GetParamEnd() const override;
    bool IsExtendStart() const override;
    bool IsExtendEnd() const override;
    void GetColor(double t, Common::ColorComponents& out) const override;
    using ShadingImpl::GetColor;

protected:
    explicit ParametricShading(SDF::Obj* obj) : FunctionalShading(obj, 1) {}
};

class AxialShading : public ParametricShading {
public:
    explicit AxialShading(SDF::Obj* obj);
    ~AxialShading() override;
    int GetType() const override { return e_axial_shading; }
    void GetCoords(double& x0, double& y0, double& x1, double& y1) const override;
    using ShadingImpl::GetCoords;
};

class RadialShading : public ParametricShading {
public:
    explicit RadialShading(SDF::Obj* obj);
    ~RadialShading() override;
    int GetType() const override { return e_radial_shading; }
    void GetCoords(double& x0, double& y0, double& r0, double& x1, double& y1,
                   double& r1) const override;
    using ShadingImpl::GetCoords;
};

}  // namespace kzr::PDF::Shd
