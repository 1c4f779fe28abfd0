#pragma once
// kzr::PDF::SoftMask: the soft mask an ExtGState's /SMask dictionary sets:
// the mask dictionary, its group form (/G), the form's /Group dictionary and
// the subtype name (/S), all borrowed from the document. The dictionary is
// kept only when the mask is usable: /S a name, /G a stream and its /Group
// a dictionary; otherwise, and for no dictionary, all four are null and the
// mask counts as none.
//
// The shape is checked once, when the mask is built; the queries read the
// entries when asked and walk nothing: a mask whose group, colour space or
// arrays refer back to the mask reads one level of each and no further.
// Every query but IsValid and GetSoftMaskDict is for valid masks only, and
// fails where the document's objects fail: an item of the wrong kind in
// /BBox, /Matrix, /BC or /Matte is the object layer's report, a damaged
// /CS the colour space's.
#include "Common/ColorComponents.h"
#include "Common/Matrix2D.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Rect.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class ISoftMask {
public:
    // The mask dictionary when the mask is valid, else null.
    virtual SDF::Obj* GetSoftMaskDict() const = 0;
    // The colour space of the group's /CS; empty without one.
    virtual ColorSpace GetColorSpace() const = 0;
    // The group form's /BBox, bound to its array: true. Without one the
    // rectangle is all zero and unbound: false.
    virtual bool GetBBox(Rect& box) const = 0;
    // The group form's /Matrix, else the identity.
    virtual Common::Matrix2D GetMatrix() const = 0;
    // /TR as it stands: a function, a name (/Identity) or null.
    virtual SDF::Obj* GetTransferFunction() const = 0;
    // /S is exactly /Alpha; any other name is a luminosity mask.
    virtual bool IsAlpha() const = 0;
    virtual bool IsValid() const = 0;
    // /BC when it is an array: its numbers when it has as many as the
    // group's colour space has components, else that many zeros; true. No
    // /BC or no array: false, out untouched (and /CS not read).
    virtual bool GetBackdropColor(Common::ColorComponents& out) const = 0;
    // /Matte when it is an array: all its numbers, true; else false.
    virtual bool GetMatte(Common::ColorComponents& out) const = 0;

protected:
    ~ISoftMask() = default;
};

// A small value: copied handle by handle, dropped without freeing anything.
class SoftMask final : public ISoftMask {
public:
    SoftMask() noexcept = default;
    // Fails only where a COS accessor fails on the dictionary itself.
    explicit SoftMask(SDF::Obj* mask_dict);

    SDF::Obj* GetSoftMaskDict() const override { return mp_mask_dict; }
    ColorSpace GetColorSpace() const override;
    bool GetBBox(Rect& box) const override;
    Common::Matrix2D GetMatrix() const override;
    SDF::Obj* GetTransferFunction() const override;
    bool IsAlpha() const override;
    bool IsValid() const override { return mp_mask_dict != nullptr; }
    bool GetBackdropColor(Common::ColorComponents& out) const override;
    bool GetMatte(Common::ColorComponents& out) const override;

    // The mask dictionary, or null.
    SDF::Obj* GetSDFObj() const noexcept { return mp_mask_dict; }
    SDF::Obj* GetGroupForm() const noexcept { return mp_group_form; }
    SDF::Obj* GetGroupDict() const noexcept { return mp_group_dict; }
    SDF::Obj* GetSubtype() const noexcept { return mp_subtype; }
    bool IsEmpty() const noexcept { return mp_mask_dict == nullptr; }

private:
    SDF::Obj* mp_mask_dict = nullptr;
    SDF::Obj* mp_group_form = nullptr;
    SDF::Obj* mp_group_dict = nullptr;
    SDF::Obj* mp_subtype = nullptr;
};

}  // namespace kzr::PDF
