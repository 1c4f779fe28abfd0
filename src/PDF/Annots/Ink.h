#pragma once
// Subtype Ink: freehand strokes kept in /InkList, one array of x y pairs
// per path, with the drawing options the toolkit keeps in /MK.
#include "PDF/Annots/Markup.h"
#include "PDF/Rect.h"

namespace kzr::PDF::Annots {

class Ink : public Markup {
public:
    Ink() noexcept = default;
    explicit Ink(SDF::Obj* annot) noexcept : Markup(annot) {}
    explicit Ink(const Annot& annot) noexcept : Markup(annot) {}

    void RefreshAppearanceImpl(const AppearanceRefreshOptions* options) override;

    // The size of /InkList; 0 when it is no array.
    int GetPathCount() const;
    // Half the size of path i, rounded down; 0 for a missing path or one
    // that is no array.
    int GetPointCount(int path) const;
    // (0, 0) past the path. A path of odd length fails when the y of its
    // last x is read.
    Point GetPoint(int path, int point) const;
    // Creates and pads /InkList and the path as needed, and grows /Rect to
    // include the point. A list or path held by reference (another
    // annotation may hold it too) is replaced by a direct copy first.
    // Negative indices, or ones beyond kMaxInkPaths and kMaxInkPathPoints,
    // fail before anything is written.
    void SetPoint(int path, int point, const Point& pt);

    // /MK "__smooth_with_bezier_curve" when a boolean, else true.
    bool GetSmoothing() const;
    // /IT is the name "InkHighlight".
    bool GetHighlightIntent() const;
    // /MK /BM when a name, through the graphics state's table (-1 outside
    // it); 1, Normal, otherwise.
    int GetBlendMode() const override;

    // Moves and scales every point of every path with the rectangle, inside
    // the border (its width is written back as 0 when the new rectangle
    // leaves no room for it). An invalid handle changes nothing and does not
    // fail. Every point is read and mapped before anything is written; more
    // paths or points than kMaxInkPaths and kMaxInkPathPoints fail.
    void ChangeRectImpl(const Rect& rect) override;
};

}  // namespace kzr::PDF::Annots
