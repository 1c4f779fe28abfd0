#pragma once
// kzr::PDF::Annots::Markup: the base of the annotation kinds that carry
// markup (notes, shapes, lines, ink, stamps, text markup, ...). It adds one
// opacity for both strokes and fills, the creation date, the cloudy border
// effect (/BE), the interior colour (/IC) and the inner rectangle that the
// /RD margins cut out of /Rect.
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
    // SetRect; the kinds with an inner rectangle (IsInnerRectKind) move and
    // scale it with the rectangle. Fails, changing nothing, for a rectangle
    // that is not finite.
    void ChangeRectImpl(const Rect& rect) override;

    // Creation date --------------------------------------------------------------
    // Replaces /CreationDate with the date, written as /M is (WriteDate).
    void SetCreationDates(const PDFDate& date);

    // Border effect ---------------------------------------------------------------
    enum BorderEffect : int { e_None, e_Cloudy };
    // e_Cloudy when /BE is a dictionary whose /S is the name "C"; e_None in
    // every other case.
    int GetBorderEffect() const;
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

    // Interior colour ---------------------------------------------------------------
    // The entries of /IC (a redaction's "AFC" when that is an array) as
    // numbers; (0, 0, 0, 0) without one or for an empty array. The value
    // holds four components: further entries are dropped with a warning.
    Common::ColorComponents GetInteriorColor() const;
    // The size of that array, 0 when it is no array. May be above 4, which
    // GetInteriorColor does not hold: callers read at most four components.
    int GetInteriorColorCompNum() const;

    // Inner rectangle -----------------------------------------------------------------
    // GetRect less the /RD margins (left, bottom, right, top), normalised.
    // Only an /RD of exactly four finite, non-negative margins that leave a
    // rectangle counts; any other gives GetRect (with a warning for margins
    // that are no use).
    Rect GetInnerRect() const;
    // Writes /RD so that the inner rectangle is rect (normalised), first
    // growing /Rect to hold it. Fails, writing nothing, for a rectangle
    // that is not finite.
    void SetInnerRect(const Rect& rect);
    // SetInnerRect, unless target is an object of another document: then
    // nothing.
    void SetInnerRectForTarget(const Rect& rect, SDF::Obj* target);
    // Grows the rectangle to include rect. For a target of another document
    // its "AnnotBBox" grows instead (not written when it holds rect
    // already). The kinds with an inner rectangle (IsInnerRectKind) keep it
    // where it is: the margins take up the growth.
    void IncludeRectangle(const Rect& rect, SDF::Obj* target);
};

// FreeText, Square, Circle and Caret: the kinds whose /RD a change of the
// rectangle keeps or moves. Other kinds never touch /RD.
bool IsInnerRectKind(int type) noexcept;

}  // namespace kzr::PDF::Annots
