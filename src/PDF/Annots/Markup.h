#pragma once
// kzr::PDF::Annots::Markup: the base of the annotation kinds that carry
// markup (notes, shapes, lines, ink, stamps, text markup, ...). It adds one
// opacity for both strokes and fills.
#include "PDF/Annot.h"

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
};

}  // namespace kzr::PDF::Annots
