/*
 * Supplies the steps of moving an annotation's points from an old rectangle to a new one: checking
 * the request, drawing both rectangles in by the border, and mapping the points. ShrinkForBorder
 * only records that the border has to go; ApplyBorderShrink writes it later, so the steps that can
 * fail may run in between with the annotation still unchanged.
 */
#include "PDF/Annots/RectChange.h"

#include <cmath>

#include "Common/Exception.h"

namespace kzr::PDF::Annots {

BorderShrink ShrinkForBorder(const Annot& annot, const Rect& old_rect, const Rect& new_rect) {
    BorderShrink shrink;
    shrink.from = NormalizedRequest(old_rect);
    shrink.to = NormalizedRequest(new_rect);
    double w = annot.GetBorderStyle().m_width;
    if (shrink.to.Width() > w && shrink.to.Height() > w) {
        // With w = 4, a side from 10 to 110 becomes 12 to 108.
        shrink.to.Inflate(-w / 2);
    } else {
        // A border as wide as the rectangle leaves no room inside it.
        shrink.clear_width = true;
        // Set before the old rectangle is tested, so that one is not shrunk for a border that is
        // being dropped.
        w = 0;
    }
    if (shrink.from.Width() > w && shrink.from.Height() > w) shrink.from.Inflate(-w / 2);
    return shrink;
}

void ApplyBorderShrink(Annot& annot, const BorderShrink& shrink) {
    if (!shrink.clear_width) return;
    // The style is read again and only its width changed, so its other settings are written back
    // as they were.
    BorderStyle style = annot.GetBorderStyle();
    style.m_width = 0;
    annot.SetBorderStyle(style);
}

void MapPointsBetweenRects(std::vector<Point>& points, const Rect& from, const Rect& to, const char* file,
                           const char* function) {
    // Results gather in a separate list, so a failure at the third point does not leave the first
    // two already moved.
    std::vector<Point> mapped;
    mapped.reserve(points.size());
    for (const Point& p : points) {
        const Point q = MapPointBetweenRects(p, from, to);
        if (!std::isfinite(q.x) || !std::isfinite(q.y)) {
            Common::Report({"std::isfinite(q.x) && std::isfinite(q.y)", __LINE__, file, function},
                           "point (%g, %g) maps to (%g, %g), which is not finite", p.x, p.y, q.x, q.y);
        }
        mapped.push_back(q);
    }
    points.swap(mapped);
}

Rect NormalizedRequest(const Rect& rect) noexcept {
    Rect r(rect.x1, rect.y1, rect.x2, rect.y2);
    r.Normalize();
    return r;
}

void CheckRequestedRect(const Rect& rect, const char* file, const char* function) {
    if (!rect.IsFinite()) {
        Common::Report({"rect.IsFinite()", __LINE__, file, function}, "rectangle (%g, %g, %g, %g) is not finite",
                       rect.x1, rect.y1, rect.x2, rect.y2);
    }
}

void CheckChangeCount(UInt64 count, UInt64 limit, const char* what, const char* file, const char* function) {
    // A count equal to the limit still passes.
    if (count > limit) {
        Common::Report({"count <= limit", __LINE__, file, function}, "%llu %s are beyond the limit of %llu",
                       static_cast<unsigned long long>(count), what, static_cast<unsigned long long>(limit));
    }
}

}  // namespace kzr::PDF::Annots
