#pragma once
// The one image XObject that fills an annotation's appearance form on its
// own: what a rotated rubber stamp can draw as an image instead of its
// form. It lives with the content reader, which it needs to read the form.
#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

// Largest image, in pixels, that GetAppearanceImage hands out.
constexpr Int64 kMaxAppearanceImagePixels = 10000000;

// The image XObject stream drawn by the form as its only content (q and Q
// aside), covering the form's /BBox (-7200 to 7200 on both axes without one)
// within 0.006 on each edge and left without shear or rotation by the
// stamp's rotation (degrees), the form's /Matrix and the image's CTM
// together. Null for any other content, for an image whose /Mask or /SMask
// does not match its size, for one with a side of 0 or less or more than
// kMaxAppearanceImagePixels pixels, and on any of our exceptions (the form
// is read from the file and may be damaged): it never throws.
SDF::Obj* GetAppearanceImage(SDF::Obj* form, double rotation);

}  // namespace kzr::PDF
