#pragma once
// kzr::PDF::Annots::TextMarkup: highlights, underlines, squiggly underlines
// and strike-outs of text, each quadrilateral of /QuadPoints covering a run
// of text. Readers get the quadrilaterals in edge order (lower-left,
// lower-right, upper-right, upper-left); writers keep the corner order the
// file already uses.
//
// Counting: /QuadPoints, when it is an array, holds size / 8 quadrilaterals
// (a trailing part of fewer than eight numbers is ignored); without it the
// rectangle is the one quadrilateral, for any index. An index outside the
// stored ones fails ("index out of bounds."); entries that are not numbers
// fail in the object layer.
#include "PDF/Annots/Markup.h"
#include "PDF/Quad.h"

namespace kzr::PDF::Annots {

class TextMarkup : public Markup {
public:
    TextMarkup() noexcept = default;
    explicit TextMarkup(SDF::Obj* annot) noexcept : Markup(annot) {}
    explicit TextMarkup(const Annot& annot) noexcept : Markup(annot) {}

    int GetQuadPointCount() const;
    // Quadrilateral index in edge order.
    Quad GetQuadPoint(int index) const;
    // The order of the first stored quadrilateral: CornerOrder::Crossing()
    // when its outline crosses itself, else CornerOrder::Edge(); Crossing()
    // when none is stored.
    CornerOrder GetQuadCornerOrder() const;
    // Writes quad (any order; put into edge order first) as quadrilateral
    // index in the given corner order, and grows /Rect to cover it with a
    // margin at both ends of its base: 3 % of the distance from quad's first
    // to its fourth point as handed in (its height when in edge order). An
    // order index outside 0 to 3 fails before anything is written.
    void SetQuadPoint(int index, const Quad& quad, const CornerOrder& order);

    // Moves and scales every stored quadrilateral with the rectangle, in the
    // corner order the file uses, /Rect growing by their margins. Without a
    // /QuadPoints array only /Rect changes: the rectangle, which stands for
    // the quadrilateral then, already is the new one. Every quadrilateral is
    // read and mapped before anything is written; more than kMaxQuadPoints
    // fail.
    void ChangeRectImpl(const Rect& rect) override;
};

class Highlight : public TextMarkup {
public:
    using TextMarkup::TextMarkup;

    void RefreshAppearanceImpl(const AppearanceRefreshOptions* options) override;
};

class Underline : public TextMarkup {
public:
    using TextMarkup::TextMarkup;

    void RefreshAppearanceImpl(const AppearanceRefreshOptions* options) override;
};

class Squiggly : public TextMarkup {
public:
    using TextMarkup::TextMarkup;

    void RefreshAppearanceImpl(const AppearanceRefreshOptions* options) override;
};

class StrikeOut : public TextMarkup {
public:
    using TextMarkup::TextMarkup;

    void RefreshAppearanceImpl(const AppearanceRefreshOptions* options) override;
};

}  // namespace kzr::PDF::Annots
