#pragma once
// Line endings (/LE) and the small drawing operations that several
// appearance generators share. Each draws into the generator's builder and
// writer, reusing the graphics state the generator set on the builder's
// element, and answers the box it covers so that the caller can grow the
// annotation's rectangle.
#include "PDF/Rect.h"

namespace kzr::PDF {
class Annot;
class AppearanceRefreshOptions;
class ElementBuilder;
class ElementWriter;
struct BorderStyle;
}  // namespace kzr::PDF

namespace kzr::PDF::Annots {

class Markup;

// An ending drawn at (x1, y1) for the segment from (x0, y0), line width w;
// style as Line::GetStartStyle reads it. With draw_segment the segment is
// written first (stroked). The ending is stroked, and filled where its
// shape allows when fill is true.
//
// The ending's size unit is 3 for w below 1, else 3w. The direction is the
// segment's unit vector; a segment of at most 1/72 gives the difference
// scaled by 72 instead (the zero vector for a segment of length 0, which
// collapses the arrows onto the end point; the circle is then drawn as
// for a horizontal segment). The box holds the segment's ends and the
// ending with its line width. None writes nothing and answers the
// segment's box widened across the line at the end point; Unknown (and
// any other number) writes nothing. A coordinate or width that is not
// finite fails before anything is written.
Rect DrawLineEnding(bool draw_segment, int style, ElementBuilder& builder, ElementWriter& writer, bool fill,
                    double x0, double y0, double x1, double y1, double w);
// A callout line with its ending, the end first pulled back by w for the
// closed endings.
//
// Square to ClosedArrow pull the end point back along the line by w when
// the line is at least 2w long; the segment is always drawn.
Rect DrawCalloutLineEnding(int style, ElementBuilder& builder, ElementWriter& writer, bool fill, double x0,
                           double y0, double x1, double y1, double w);
// One rectangle path, filled when fill is true and stroked otherwise;
// answers its bounding box.
Rect DrawRectangle(const Rect& rect, bool fill, ElementWriter& writer, ElementBuilder& builder);

// The /MK background (/BG, filled with the fill opacity) and border (/BC,
// stroked with the border's width and dash and the stroke opacity) of a
// widget as one path: with shape 1 a circle about the centre of r of
// radius width(s) / 2, otherwise the border rectangle of r (rounded as
// CreateBorderRectPath decides). Nothing is drawn when neither array has
// an entry.
void DrawBackgroundAndBorder(ElementBuilder& builder, ElementWriter& writer, const BorderStyle& border,
                             const Rect& r, const Rect& s, int shape, const AppearanceRefreshOptions& options,
                             const Annot& annot);

// How far the cloudy border of the rectangle reaches beyond its top or
// right side (the larger of the two); 0 without a cloudy border effect or
// when the border draws nothing. Nothing is written.
double GetCloudyBorderOverhang(const Markup& annot, const Rect& rect);

}  // namespace kzr::PDF::Annots
