#pragma once
// The object of an annotation kind's class for a subtype value (Annot::Type),
// for code that needs the kind's own behaviour through the base class's
// virtual operations.
#include <memory>

#include "PDF/Annot.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF::Annots {

// Annot has no virtual destructor: an object is deleted as the class it
// was made as.
struct AnnotObjectDeleter {
    void (*m_delete)(Annot*) noexcept = nullptr;
    void operator()(Annot* annot) const noexcept {
        if (annot && m_delete) m_delete(annot);
    }
};
using AnnotObjectPtr = std::unique_ptr<Annot, AnnotObjectDeleter>;

// A new object of the class of the subtype over the dictionary; a plain
// Annot for subtypes without a class of their own (PrinterMark, TrapNet,
// 3D, Projection, RichMedia, Unknown and values outside the enumeration).
// The subtype is the caller's (as a rule GetType of the same dictionary):
// the dictionary is not read for it. Line, PolyLine and Polygon repair a
// missing /L or "Vertices" as their constructors do, and their failures
// pass through; a null dictionary gives an invalid object of the class.
AnnotObjectPtr CreateAnnotObject(int type, SDF::Obj* dict);

}  // namespace kzr::PDF::Annots
