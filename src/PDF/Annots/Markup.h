#pragma once
// kzr::PDF::Annots::Markup: the base of the annotation kinds that carry
// markup (notes, shapes, lines, ink, stamps, text markup, ...). It adds one
// opacity for both strokes and fills, and the cloudy border effect (/BE).
#include <vector>

#include "PDF/Annot.h"
#include "PDF/Rect.h"

namespace kzr::PDF {
class Element;
class ElementBuilder;
}  // namespace kzr::PDF

namespace kzr::PDF::Annots {

class Markup : public Annot {
public:
    Markup() noexcept = default;
    explicit Markup(SDF::Obj* annot) noexcept : Annot(annot) {}
    explicit Markup(const Annot& annot) noexcept : Annot(annot) {}

    // The stroke opacity.
    virtual double GetOpacity() const { return GetStrokeOpacity(); }
    // Sets the stroke and the fill opacity to one value.
    virtual void SetOpacity(double opacity) {
        SetStrokeOpacity(opacity);
        SetFillOpacity(opacity);
    }

    // Markup kinds without a generator of their own keep their appearance.
    void RefreshAppearanceImpl(const AppearanceRefreshOptions* options) override;

    // Border effect ---------------------------------------------------------------
    // /BE is a dictionary with an /I entry of any kind.
    bool HasBorderEffectIntensity() const;
    // /BE /I when it is a number, else 0.
    double GetBorderEffectIntensity() const;
    // Appends the cloudy outline of the closed point list (last point equal
    // to the first) to the builder's current path: bumps spaced by the
    // intensity (13 without one), the plain outline for an intensity below
    // 0.2. Fewer than three points append nothing. Returns the element
    // being built.
    Element& AddCloudyPolygon(ElementBuilder& builder, const std::vector<Point>& points) const;
    // The same for the rectangle, which is normalised in place first.
    Element& AddCloudyRect(ElementBuilder& builder, Rect& rect) const;
};

}  // namespace kzr::PDF::Annots
