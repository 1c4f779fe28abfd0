#pragma once
// kzr::PDF::SElement: the handle of a structure element of the logical
// structure tree: the element dictionary and its /K entry, both borrowed
// from their document. Empty when made from none.
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class SElement {
public:
    SElement() noexcept = default;
    // The /K entry is read when the object is a dictionary (or stream).
    explicit SElement(SDF::Obj* dict);

    SDF::Obj* GetSDFObj() const noexcept { return mp_dict; }
    SDF::Obj* GetK() const noexcept { return mp_k; }
    bool IsValid() const noexcept { return mp_dict != nullptr; }

private:
    SDF::Obj* mp_dict = nullptr;
    SDF::Obj* mp_k = nullptr;
};

}  // namespace kzr::PDF
