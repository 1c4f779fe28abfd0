#pragma once
// kzr::PDF::SoftMask: the soft mask an ExtGState's /SMask dictionary sets:
// the mask dictionary, its group form (/G), the form's /Group dictionary and
// the subtype name (/S), all borrowed from the document. The dictionary is
// kept only when the mask is usable: /S a name, /G a stream and its /Group
// a dictionary; otherwise, and for no dictionary, all four are null and the
// mask counts as none.
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class SoftMask {
public:
    SoftMask() noexcept = default;
    // Fails only where a COS accessor fails on the dictionary itself.
    explicit SoftMask(SDF::Obj* mask_dict);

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
