#pragma once
// The annotation colour (/C) put on a graphics state the way the drawn
// appearances set it: the device space of the array's entry count (one
// gray, three RGB, any other count CMYK, so no array at all is CMYK black),
// the space first, then the colour.
namespace kzr::PDF {
class Annot;
class GState;
}  // namespace kzr::PDF

namespace kzr::PDF::Annots {

void SetStrokeColorOfAnnot(GState& gs, const Annot& annot);
void SetFillColorOfAnnot(GState& gs, const Annot& annot);

}  // namespace kzr::PDF::Annots
