// Effects whose translation is still to come: annotations, soft masks,
// tiling patterns and shadings. Each one met is counted and the page
// reports the counts once; what they would paint is left out.
#include "PDF/Content/Element.h"
#include "PDF/Content/GState.h"
#include "SDF/Obj.h"
#include "Tesselink/TesselinkImpl.h"
#include "XPS/Brushes.h"
#include "XPS/Color.h"
#include "XPS/Element.h"

namespace kzr::tesselink {

void TesselinkImpl::ProcessAnnotations(const PDF::Page& page, int pass) {
    // Counted once per page, in the pass that takes all annotations.
    if (pass != 28) return;
    const int count = PDF::Page::GetNumAnnots(page.GetSDFObj());
    for (int i = 0; i < count; ++i) NotConvertedYet(e_pending_annotation);
}

void TesselinkImpl::ProcessPattern(xps::Element& target, PDF::GState&, const Common::Matrix2D&, const PDF::Rect&,
                                   bool, const Common::Matrix2D&, bool fill) {
    NotConvertedYet(e_pending_pattern);
    // Paints nothing, and the element stays valid markup.
    auto clear = std::make_unique<xps::SolidColorBrush>(xps::Color(xps::Color::e_srgb, 0, 0, 0, 0));
    if (fill)
        target.SetFill(std::move(clear));
    else
        target.SetStroke(std::move(clear));
}

void TesselinkImpl::FillWithPattern(xps::Element& target, PDF::Element& element, const Common::Matrix2D& extra) {
    PDF::Rect bbox;
    const bool has_bbox = element.GetBBox(bbox);
    ProcessPattern(target, element.GetGState(), element.GetCTM(), bbox, has_bbox, extra, true);
}

void TesselinkImpl::StrokeWithPattern(xps::Element& target, PDF::Element& element, const Common::Matrix2D& extra) {
    PDF::Rect bbox;
    const bool has_bbox = element.GetBBox(bbox);
    ProcessPattern(target, element.GetGState(), element.GetCTM(), bbox, has_bbox, extra, false);
}

// Only coloured tiling patterns open resource canvases; none is made yet.
void TesselinkImpl::BeginPatternResources(PDF::GState&, bool, bool) {}
void TesselinkImpl::EndPatternResources(PDF::GState&, bool, bool) {}

void TesselinkImpl::ProcessShadingElement(PDF::Element& element) {
    if (IsFillVisible(element)) NotConvertedYet(e_pending_shading);
}

void TesselinkImpl::ProcessShading(xps::Element*, const PDF::Shading&, const Common::Matrix2D&,
                                   const Common::Matrix2D&, bool) {
    NotConvertedYet(e_pending_shading);
}

}  // namespace kzr::tesselink
