#pragma once
// Line endings (/LE) and the small drawing operations that several
// appearance generators share. Each draws into the generator's builder and
// writer, reusing the graphics state the generator set on the builder's
// element, and answers the box it covers so that the caller can grow the
// annotation's rectangle.
#include "PDF/Rect.h"

namespace kzr::PDF {
class ElementBuilder;
class ElementWriter;
}  // namespace kzr::PDF

namespace kzr::PDF::Annots {

// An ending drawn at (x1, y1) for the segment from (x0, y0), line width w;
// style as Line::GetStartStyle reads it. With draw_segment the segment is
// written first (stroked). The ending is stroked, and filled where its
// shape allows when fill is true.
Rect DrawLineEnding(bool draw_segment, int style, ElementBuilder& builder, ElementWriter& writer, bool fill,
                    double x0, double y0, double x1, double y1, double w);
// A callout line with its ending, the end first pulled back by w for the
// closed endings.
Rect DrawCalloutLineEnding(int style, ElementBuilder& builder, ElementWriter& writer, bool fill, double x0,
                           double y0, double x1, double y1, double w);
// One rectangle path, filled when fill is true and stroked otherwise;
// answers its bounding box.
Rect DrawRectangle(const Rect& rect, bool fill, ElementWriter& writer, ElementBuilder& builder);

}  // namespace kzr::PDF::Annots
