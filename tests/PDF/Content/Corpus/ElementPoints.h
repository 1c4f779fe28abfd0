#pragma once
// The points of a path element (a rectangle by its four corners) or the
// unit square of an image, through a matrix, added to a box: how both the
// trace comparison and the Type 3 comparison box what an element paints.
#include <algorithm>

#include "Common/Matrix2D.h"
#include "PDF/Content/Element.h"
#include "TraceLog.h"

namespace kzr::PDF::trace {

inline void AddPathPoints(const Element& e, const Common::Matrix2D& m, Box& box) {
    const double* p = e.GetPathPoints();
    const UInt8* t = e.GetPathTypes();
    const Int32 np = e.GetPathPointCount();
    const auto add = [&](double x, double y) {
        m.Mult(x, y);
        box.Add(x, y);
    };
    Int32 at = 0;
    for (Int32 i = 0; p && t && i < e.GetPathTypesCount(); ++i) {
        const int need = t[i] == Element::e_moveto || t[i] == Element::e_lineto   ? 2
                         : t[i] == Element::e_cubicto                              ? 6
                         : t[i] == Element::e_conicto || t[i] == Element::e_rect ? 4
                                                                                   : 0;
        if (at + need > np) break;
        if (t[i] == Element::e_rect) {
            const double x = p[at], y = p[at + 1], w = p[at + 2], h = p[at + 3];
            add(x, y);
            add(x + w, y);
            add(x + w, y + h);
            add(x, y + h);
        } else {
            for (int k = 0; k < need; k += 2) add(p[at + k], p[at + k + 1]);
        }
        at += need;
    }
}

inline void AddUnitSquare(const Common::Matrix2D& m, Box& box) {
    for (int corner = 0; corner < 4; ++corner) {
        double x = corner & 1, y = corner >> 1;
        m.Mult(x, y);
        box.Add(x, y);
    }
}

}  // namespace kzr::PDF::trace
