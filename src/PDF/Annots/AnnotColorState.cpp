/*
 * Three setters copy a colour from an annotation into the caller's graphics state; nothing is
 * saved or restored here, so the colour stays in force for whatever is drawn next with that state.
 */
#include "PDF/Annots/AnnotColorState.h"

#include "PDF/Annot.h"
#include "PDF/Annots/AppearanceHelpers.h"
#include "PDF/Annots/Markup.h"
#include "PDF/Color/ComponentColorSpaces.h"
#include "PDF/Content/GState.h"

namespace kzr::PDF::Annots {

void SetStrokeColorOfAnnot(GState& gs, const Annot& annot) {
    gs.SetStrokeColorSpace(DeviceColorSpaceForComponents(annot.GetColorCompNum()));
    gs.SetStrokeColor(annot.GetColor());
}

void SetFillColorOfAnnot(GState& gs, const Annot& annot) {
    gs.SetFillColorSpace(DeviceColorSpaceForComponents(annot.GetColorCompNum()));
    gs.SetFillColor(annot.GetColor());
}

void SetFillColorOfInterior(GState& gs, const Markup& markup) {
    gs.SetFillColorSpace(InteriorDeviceColorSpace(markup));
    gs.SetFillColor(markup.GetInteriorColor());
}

}  // namespace kzr::PDF::Annots
