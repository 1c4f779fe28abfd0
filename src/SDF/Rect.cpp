#include "SDF/Rect.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Common/Exception.h"
#include "SDF/Obj.h"

namespace kzr::SDF {

Rect::Rect(Obj* array) { Attach(array); }

void Rect::Attach(Obj* array) {
    double v[4];
    for (UInt32 i = 0; i < 4; ++i) {
        Obj* item = array->GetAt(i);
        if (!item || item->IsNull()) {
            Common::ReportText(KZR_SITE("item", "Attach"), "null found inside rectangle");
        }
        v[i] = item->GetNumber();
    }
    Set(v[0], v[1], v[2], v[3]);
    mp_rect = array;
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

bool Rect::IntersectRect(Rect& result, const Rect& a, const Rect& b) noexcept {
    Rect na = a;
    Rect nb = b;
    na.Normalize();
    nb.Normalize();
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

}  // namespace kzr::SDF
