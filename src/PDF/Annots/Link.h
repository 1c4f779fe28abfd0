#pragma once
// kzr::PDF::Annots::Link: a page area that leads somewhere, by its action
// (/A) or its destination (/Dest, which wins when both are there). The area
// is its quadrilaterals (/QuadPoints), or its rectangle less half the border
// width when there are none.
#include "PDF/Action.h"
#include "PDF/Annot.h"
#include "PDF/Quad.h"

namespace kzr::PDF::Annots {

class Link : public Annot {
public:
    Link() noexcept = default;
    explicit Link(SDF::Obj* annot) noexcept : Annot(annot) {}
    explicit Link(const Annot& annot) noexcept : Annot(annot) {}

    void RefreshAppearanceImpl(const AppearanceRefreshOptions* options) override;

    // An action over /Dest, else over /A, else the null action.
    Action GetAction() const;
    // A dictionary goes to /A (and /Dest is removed), anything else, a
    // destination, to /Dest (and /A is removed). The object is stored as it
    // is (an indirect one as a reference); a direct object stored elsewhere
    // already is refused. A null action fails.
    void SetAction(const Action& action);

    // See TextMarkup for the counting rules; quadrilaterals keep their
    // stored order.
    int GetQuadPointCount() const;
    Quad GetQuadPoint(int index) const;
    // Writes quad, in its own order, as quadrilateral index (zeros fill any
    // gap before it).
    void SetQuadPoint(int index, const Quad& quad);

    // SetRect; with a /QuadPoints entry (of any kind) its quadrilaterals
    // first move and scale with the rectangle, inside the border (its width
    // is written back as 0 when the new rectangle leaves no room for it).
    // Every quadrilateral is read and mapped before anything is written;
    // more than kMaxQuadPoints fail.
    void ChangeRectImpl(const Rect& rect) override;
};

}  // namespace kzr::PDF::Annots
