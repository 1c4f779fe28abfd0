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
class Markup;
}  // namespace kzr::PDF::Annots

namespace kzr::PDF::Annots {

void SetStrokeColorOfAnnot(GState& gs, const Annot& annot);
void SetFillColorOfAnnot(GState& gs, const Annot& annot);
// The interior colour (/IC) as the fill, in InteriorDeviceColorSpace.
void SetFillColorOfInterior(GState& gs, const Markup& markup);

}  // namespace kzr::PDF::Annots
