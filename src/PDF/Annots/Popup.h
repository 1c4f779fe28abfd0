#pragma once
// kzr::PDF::Annots::Popup: the window that shows the text of its parent
// annotation; it has no text of its own (Annot::GetContents follows the
// parent).
#include "PDF/Annot.h"

namespace kzr::PDF::Annots {

class Popup : public Annot {
public:
    Popup() noexcept = default;
    explicit Popup(SDF::Obj* annot) noexcept : Annot(annot) {}
    explicit Popup(const Annot& annot) noexcept : Annot(annot) {}

    // A plain handle over /Parent, invalid when there is none.
    Annot GetParent() const;
};

}  // namespace kzr::PDF::Annots
