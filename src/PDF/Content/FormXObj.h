#pragma once
// kzr::PDF::FormXObj: the form part of a form element: the form XObject
// stream (borrowed from its document) and the queries that placing and
// compositing the form need. Every query reads the stream's dictionary when
// asked; on an empty form part they give the answers of a form without the
// entry.
#include "Common/Matrix2D.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Rect.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class IFormXObj {
public:
    // /BBox; an empty rectangle without one.
    virtual Rect GetBBox() const = 0;
    // /BBox read into box (its first four items; all zero without an
    // array); true only when it is an array of exactly 4 items.
    virtual bool GetBBox(Rect& box) const = 0;
    // True when /Group has /S /Transparency; then isolated and knockout
    // receive /I and /K (false when absent).
    virtual bool GetTransparencyGroup(bool& isolated, bool& knockout) const = 0;
    // The /CS of /Group; DeviceCMYK without a /Group dictionary or /CS.
    virtual ColorSpace GetGroupColorSpace() const = 0;
    // With colour management on: 4 when the group space is DeviceRGB, 5
    // when it is DeviceCMYK; otherwise def.
    virtual int GetBlendSpaceKind(int def) const = 0;
    // /Matrix, the identity when absent.
    virtual Common::Matrix2D GetMatrix() const = 0;

protected:
    ~IFormXObj() = default;
};

class FormXObj : public IFormXObj {
public:
    explicit FormXObj(SDF::Obj* form = nullptr) noexcept : mp_form(form) {}

    Rect GetBBox() const override;
    bool GetBBox(Rect& box) const override;
    bool GetTransparencyGroup(bool& isolated, bool& knockout) const override;
    ColorSpace GetGroupColorSpace() const override;
    int GetBlendSpaceKind(int def) const override;
    Common::Matrix2D GetMatrix() const override;

    SDF::Obj* GetSDFObj() const noexcept { return mp_form; }
    void SetSDFObj(SDF::Obj* form) noexcept { mp_form = form; }

private:
    // The /Group entry when it is a dictionary, else null.
    SDF::Obj* GroupDict() const;

    SDF::Obj* mp_form;
};

}  // namespace kzr::PDF
