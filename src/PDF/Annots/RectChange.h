#pragma once
// What the kinds' rectangle changes (ChangeRectImpl) share: the rectangles
// their points map between, taken inside the border, and the mapping of a
// list of points that fails before anything is written when a mapped
// coordinate would not be finite.
#include <vector>

#include "PDF/Annot.h"
#include "PDF/Rect.h"

namespace kzr::PDF::Annots {

// The rectangles the points of a kind map between, inside its border of
// width w: to is the new rectangle shrunk by w / 2 on every side when it is
// wider and higher than w; otherwise the border is to be written back with
// width 0 (clear_width) and w counts as 0. from is the old rectangle shrunk
// by w / 2 when it is wider and higher than w.
struct BorderShrink {
    Rect from;
    Rect to;
    bool clear_width = false;
};

// Reads the border style only; nothing is written.
BorderShrink ShrinkForBorder(const Annot& annot, const Rect& old_rect, const Rect& new_rect);
// Writes the border style back with width 0 when the shrink asks for it.
void ApplyBorderShrink(Annot& annot, const BorderShrink& shrink);

// Every point mapped from from to to (MapPointBetweenRects). Fails, with
// points left as they were, when a mapped coordinate is not finite (huge
// coordinates scaled up): such a point would turn /Rect and the kind's own
// entries into malformed ones.
void MapPointsBetweenRects(std::vector<Point>& points, const Rect& from, const Rect& to, const char* file,
                           const char* function);

// The requested rectangle normalised, bound to no array.
Rect NormalizedRequest(const Rect& rect) noexcept;

// Fails unless the requested rectangle is finite: a NaN or infinite /Rect
// is malformed, and the points mapped into it would be as well.
void CheckRequestedRect(const Rect& rect, const char* file, const char* function);

// Fails when count is beyond limit, before the change writes anything: the
// kinds' setters refuse such indices, which would stop a change half-way.
void CheckChangeCount(UInt64 count, UInt64 limit, const char* what, const char* file, const char* function);

}  // namespace kzr::PDF::Annots
