#pragma once
// The page layer's rectangle is the COS layer's (SDF/Rect.h): shadings and
// patterns below the page layer read their bounding boxes with it. Point is
// the plain pair of coordinates the annotation geometry passes around.
#include "SDF/Rect.h"

namespace kzr::PDF {

using Rect = SDF::Rect;

struct Point {
    double x = 0.0;
    double y = 0.0;
    Point() noexcept = default;
    Point(double ax, double ay) noexcept : x(ax), y(ay) {}
};

}  // namespace kzr::PDF
