#pragma once
// kzr::SDF::Rect: a rectangle read from a COS array (page boxes, shading and
// pattern bounding boxes), four doubles and, when it was read from one, the
// array object it came from (borrowed: valid while the array's document
// lives). The page layer and everything above it know it as kzr::PDF::Rect.
#include "SDF/SDFFwd.h"

namespace kzr::SDF {

struct Rect {
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
    Obj* mp_rect = nullptr;

    Rect() noexcept = default;
    Rect(double ax1, double ay1, double ax2, double ay2) noexcept : x1(ax1), y1(ay1), x2(ax2), y2(ay2) {}
    // Reads items 0 to 3 of the array (see Attach).
    explicit Rect(Obj* array);

    // Reads items 0 to 3 of the array and keeps it. A null item fails ("null
    // found inside rectangle"); an item that is not a number fails with the
    // object layer's unsupported-operation report; fewer than 4 items fail
    // ("Array::GetAt - Index is out of range").
    void Attach(Obj* array);
    void Set(double ax1, double ay1, double ax2, double ay2) noexcept;

    double Width() const noexcept;
    double Height() const noexcept;
    // Orders each pair so that x1 <= x2 and y1 <= y2.
    void Normalize() noexcept;
    // All four coordinates are finite numbers.
    bool IsFinite() const noexcept;

    // The intersection of a and b, both normalised first. Non-empty only
    // with a width and a height above 0; an empty result is all zero and
    // answers false. result may be a or b. The array of result is kept.
    static bool IntersectRect(Rect& result, const Rect& a, const Rect& b) noexcept;
};

}  // namespace kzr::SDF
