#pragma once
// ProcessAnnotation: whether an annotation shows anything on its page and,
// when it does, the appearance form to draw, the matrix from form space to
// page space and the visible part of the form (form space).
//
// Appearances are generated above the content module: that layer installs
// SetAnnotAppearanceGenerator at start-up. Without one, an annotation that
// lacks an appearance contributes nothing.
#include "Common/Matrix2D.h"
#include "PDF/Rect.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class Annot;
class Page;

// Writes the appearance of annot into stream (an empty form of the scratch
// document); active_only restricts the refresh to the current state.
using AnnotAppearanceGenerator = void (*)(SDF::Obj* annot, SDF::Obj* stream, bool active_only);
void SetAnnotAppearanceGenerator(AnnotAppearanceGenerator generator) noexcept;
AnnotAppearanceGenerator GetAnnotAppearanceGenerator() noexcept;

// The appearance stream, or null when the annotation contributes nothing
// (outside the crop box, no appearance, hidden, collapsed or clipped away,
// or no usable "Rect"/"BBox"/"Matrix"). matrix and visible_box are set only
// for a non-null result. scratch (may be null) receives a generated
// appearance when the annotation has none.
SDF::Obj* ProcessAnnotation(const Page& page, const Annot& annot, Common::Matrix2D& matrix, Rect& visible_box,
                            SDF::SDFDoc* scratch);

}  // namespace kzr::PDF
