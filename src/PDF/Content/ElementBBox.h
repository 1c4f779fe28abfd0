#pragma once
// The helpers of Element::GetBBox, and the source of Type 3 glyph boxes it
// asks when a Type 3 font has no usable /FontBBox.
#include <algorithm>

#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "PDF/Rect.h"

namespace kzr::PDF {

class Font;

// Grows the box (x1, y1)-(x2, y2) by a point; the first point (any false)
// makes it. GetPathControlBBox takes its points through this, in path
// order: a NaN coordinate counts only as the first.
inline void IncludeControlPoint(double x, double y, double& x1, double& y1, double& x2, double& y2,
                                bool& any) noexcept {
    if (!any) {
        x1 = x2 = x;
        y1 = y2 = y;
        any = true;
        return;
    }
    x1 = std::min(x1, x);
    y1 = std::min(y1, y);
    x2 = std::max(x2, x);
    y2 = std::max(y2, y);
}

// The smallest rectangle holding every point of the path: move-to, line-to,
// the three points of a cubic and the two of a quadratic, (x, y) and
// (x + w, y + h) of a rectangle; a move-to that is the last operator does
// not count. False when the points run out or none was counted.
bool GetPathControlBBox(const double* points, Int32 point_count, const UInt8* types, Int32 type_count,
                        double& x1, double& y1, double& x2, double& y2);

// True when the path has an operator and every one is a move-to, a
// rectangle, a horizontal or vertical line-to, or a close whose closing
// segment is horizontal or vertical; codes 0 and above 6 are skipped. A
// curve, another code or a missing point gives false.
bool IsRectilinearPath(const double* points, Int32 point_count, const UInt8* types, Int32 type_count);

// The box of the four corners of (x1, y1, x2, y2) through the matrix.
void TransformedBox(const Common::Matrix2D& mtx, Rect& out, double x1, double y1, double x2, double y2);

// The box of one character of a Type 3 font in glyph space, from its glyph
// description; false when it has none. visible: the glyph is drawn visibly.
using Type3GlyphBoxSource = bool (*)(const Font& font, UInt32 char_code, bool visible, Rect& out);
// Installs the source (null: none, the default); the text layer, which can
// run glyph descriptions, installs its cache.
void SetType3GlyphBoxSource(Type3GlyphBoxSource source) noexcept;

}  // namespace kzr::PDF
