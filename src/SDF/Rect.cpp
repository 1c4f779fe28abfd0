/*
 * Does the arithmetic of rectangles held as two opposite corners in either order. Operations that
 * need ordered sides normalise first, some in place and some on copies, while MoveTo and the
 * transforms take the corners as given. Attach fills the coordinates from an array, and ToIntRect
 * turns them into an integer box.
 */
#include "SDF/Rect.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "Common/Exception.h"
#include "Common/FloatCompare.h"
#include "Common/Matrix2D.h"
#include "SDF/Obj.h"

namespace kzr::SDF {

namespace {

// A whole-numbered double as Int32, saturated; NaN is 0.
Int32 SaturatedInt32(double v) noexcept {
    // The range tests come before the cast because converting an out-of-range double to an integer
    // is undefined. NaN would slip past both tests, so it is caught first.
    if (std::isnan(v)) return 0;
    if (v <= double(std::numeric_limits<Int32>::min())) return std::numeric_limits<Int32>::min();
    if (v >= double(std::numeric_limits<Int32>::max())) return std::numeric_limits<Int32>::max();
    return static_cast<Int32>(v);
}

}  // namespace

IntRect IntRect::Intersect(const IntRect& a, const IntRect& b) noexcept {
    IntRect r;
    r.x = std::max(a.x, b.x);
    r.y = std::max(a.y, b.y);
    // 64-bit: the far edges of rectangles near the Int32 limits.
    const Int64 right = std::min(Int64{a.x} + a.width, Int64{b.x} + b.width);
    const Int64 bottom = std::min(Int64{a.y} + a.height, Int64{b.y} + b.height);
    // The difference cannot exceed either width, so it fits Int32 again. Spans 0 to 10 and 4 to 14
    // give origin 4, right 10 and width 6; spans that do not meet give a negative difference, cut
    // to 0.
    r.width = static_cast<Int32>(std::max<Int64>(0, right - r.x));
    r.height = static_cast<Int32>(std::max<Int64>(0, bottom - r.y));
    return r;
}

Rect::Rect(Obj* array) {
    if (array) Attach(array);
}

void Rect::Attach(Obj* array) {
    double v[4];
    bool had_null = false;
    for (UInt32 i = 0; i < 4; ++i) {
        Obj* item = array->GetAt(i);
        if (!item || item->IsNull()) {
            had_null = true;
            v[i] = 0.0;
        } else {
            v[i] = item->GetNumber();
        }
    }
    // Bound only once all four items are read, so a failure in GetAt or GetNumber leaves the old
    // coordinates and array in place.
    mp_rect = array;
    Set(v[0], v[1], v[2], v[3]);
    if (had_null) {
        Common::Warn({"!SDF::Obj::IsNull(item0) && !SDF::Obj::IsNull(item1) && !SDF::Obj::IsNull(item2) && "
                      "!SDF::Obj::IsNull(item3)",
                      __LINE__, "PDF/Rect", "Attach"},
                     "null found inside rectangle");
    }
}

void Rect::Set(double ax1, double ay1, double ax2, double ay2) noexcept {
    x1 = ax1;
    y1 = ay1;
    x2 = ax2;
    y2 = ay2;
}

double Rect::Width() const noexcept { return std::fabs(x2 - x1); }
double Rect::Height() const noexcept { return std::fabs(y2 - y1); }

void Rect::Normalize() noexcept {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
}

bool Rect::IsFinite() const noexcept {
    return std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2);
}

bool Rect::Contains(double x, double y) const noexcept {
    return std::min(x1, x2) <= x && x <= std::max(x1, x2) && std::min(y1, y2) <= y && y <= std::max(y1, y2);
}

void Rect::Union(const Rect& other) noexcept {
    Normalize();
    Rect o = other;
    o.Normalize();
    // std::min and std::max keep their first argument when the second is NaN, so a NaN side of
    // other leaves this side alone; the argument order matters.
    x1 = std::min(x1, o.x1);
    y1 = std::min(y1, o.y1);
    x2 = std::max(x2, o.x2);
    y2 = std::max(y2, o.y2);
}

void Rect::Inflate(double amount) noexcept {
    Normalize();
    // Nothing reorders the sides afterwards: 0 to 4 with an amount of -3 becomes 3 to 1.
    x1 -= amount;
    y1 -= amount;
    x2 += amount;
    y2 += amount;
}

void Rect::InflateXY(double dx, double dy) noexcept {
    Normalize();
    x1 -= dx;
    x2 += dx;
    y1 -= dy;
    y2 += dy;
}

std::pair<double, double> Rect::Center() const noexcept { return {(x1 + x2) * 0.5, (y1 + y2) * 0.5}; }

void Rect::MoveTo(double x, double y) noexcept {
    // Worked out from the old x1, so it must come first: 2 to 5 moved to 10 gives x2 = 13, and
    // only then does x1 become 10.
    x2 = x2 - x1 + x;
    x1 = x;
    y2 = y2 - y1 + y;
    y1 = y;
}

void Rect::RoundCoordinates() noexcept {
    Normalize();
    const auto toward_zero = [](double v) { return v >= 0 ? std::floor(v) : std::ceil(v); };
    const auto away_from_zero = [](double v) { return v >= 0 ? std::ceil(v) : std::floor(v); };
    // 1.2 to 3.1 becomes 1 to 4, but a low side of -1.5 becomes -1, which is inwards.
    x1 = toward_zero(x1);
    y1 = toward_zero(y1);
    x2 = away_from_zero(x2);
    y2 = away_from_zero(y2);
}

IntRect Rect::ToIntRect() const noexcept {
    // nearbyint rounds half to even in the default rounding mode, which
    // nothing here changes.
    const auto origin = [](double low) { return std::trunc(std::nearbyint(2.0 * low - 1.0) / 2.0); };
    const auto far_edge = [](double high) { return std::nearbyint(high + 0.5); };
    // A low edge of 3.5 gives 6, then 3; an edge of 3.2 gives 5.4, 5, 2.5, then 2. For the high
    // edge, 10.2 gives 10.7, then 11, while whole edges fall on a half and go to the even side: 10
    // stays 10 and 11 becomes 12.
    const double x = origin(std::min(x1, x2));
    const double y = origin(std::min(y1, y2));
    IntRect out;
    out.x = SaturatedInt32(x);
    out.y = SaturatedInt32(y);
    // Measured from the double x and not from out.x, so saturating the origin does not alter the
    // size.
    out.width = SaturatedInt32(far_edge(std::max(x1, x2)) - x);
    out.height = SaturatedInt32(far_edge(std::max(y1, y2)) - y);
    return out;
}

bool Rect::NearlyEquals(Rect& other) noexcept {
    Normalize();
    other.Normalize();
    return std::fabs(x1 - other.x1) < 0.006 && std::fabs(x2 - other.x2) < 0.006 &&
           std::fabs(y1 - other.y1) < 0.006 && std::fabs(y2 - other.y2) < 0.006;
}

void Rect::IncludePoint(double x, double y) noexcept {
    Normalize();
    x1 = std::min(x1, x);
    y1 = std::min(y1, y);
    x2 = std::max(x2, x);
    y2 = std::max(y2, y);
}

bool Rect::ApproxEquals(const Rect& other) const noexcept {
    Rect a = *this;
    Rect b = other;
    a.Normalize();
    b.Normalize();
    return ApproximatelyEqual(a.x1, b.x1) && ApproximatelyEqual(a.y1, b.y1) && ApproximatelyEqual(a.x2, b.x2) &&
           ApproximatelyEqual(a.y2, b.y2);
}

bool Rect::IntersectRect(Rect& result, const Rect& a, const Rect& b) noexcept {
    Rect na = a;
    Rect nb = b;
    na.Normalize();
    nb.Normalize();
    // The sides go to locals and result is written last, which lets it be a or b. Spans 0 to 4 and
    // 4 to 8 give left 4 and right 4, so rectangles that only touch do not intersect.
    const double left = std::max(na.x1, nb.x1);
    const double bottom = std::max(na.y1, nb.y1);
    const double right = std::min(na.x2, nb.x2);
    const double top = std::min(na.y2, nb.y2);
    // Written so that NaN gives the empty result.
    if (right - left > 0.0 && top - bottom > 0.0) {
        result.Set(left, bottom, right, top);
        return true;
    }
    result.Set(0.0, 0.0, 0.0, 0.0);
    return false;
}

bool Rect::ContainsRect(const Rect& outer, const Rect& inner) noexcept {
    Rect o = outer;
    Rect i = inner;
    o.Normalize();
    i.Normalize();
    return o.x1 <= i.x1 && o.x2 >= i.x2 && o.y1 <= i.y1 && o.y2 >= i.y2;
}

void TransformRectBBox(Rect& out, const Rect& rect, const Common::Matrix2D& matrix) noexcept {
    if (matrix.IsIdentity()) {
        out.Set(rect.x1, rect.y1, rect.x2, rect.y2);
        return;
    }
    // All four corners are needed: turned by 45 degrees about the origin, (0, 0, 1, 1) has its
    // first and last corners both at x = 0, while the other two reach about -0.71 and 0.71.
    double xs[4] = {rect.x1, rect.x1, rect.x2, rect.x2};
    double ys[4] = {rect.y1, rect.y2, rect.y1, rect.y2};
    for (int i = 0; i < 4; ++i) matrix.Mult(xs[i], ys[i]);
    out.Set(*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::max_element(xs, xs + 4),
            *std::max_element(ys, ys + 4));
}

void TransformRectCorners(Rect& rect, const Common::Matrix2D& matrix) noexcept {
    // Two corners bound the transformed shape only while the matrix keeps its sides parallel to
    // the axes.
    matrix.Mult(rect.x1, rect.y1);
    matrix.Mult(rect.x2, rect.y2);
}

}  // namespace kzr::SDF
