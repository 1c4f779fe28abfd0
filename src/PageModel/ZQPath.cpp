#include "PageModel/ZQPath.h"

#include "PageModel/ZQGlobal.h"

#include <cmath>

namespace kzr::PageModel {

namespace {

constexpr float kTiny = 0.0005f;
constexpr float kMaxScaledWidth = 1000.0f;

bool OutlineView() {
    const ZQGlobal* g = zqGetGlobal();
    return g && g->outlineView;
}

// The kinds the outline view draws as bare outlines.
bool OutlineKind(std::uint16_t k) { return k == 1 || k == 3 || k == 5 || k == 6 || k == 15 || (k >= 17 && k <= 23); }

}  // namespace

std::uint16_t zqPathEffectiveKind(std::uint16_t kind) {
    if (OutlineView() && OutlineKind(kind)) return kZQPathPaintStroke;
    return kind;
}

int zqPathIsFilled(std::uint16_t k) {
    if (OutlineView() && OutlineKind(k)) return 0;
    return (k == 1 || k == 3 || k == 5 || k == 6 || (k >= 17 && k <= 23)) ? 1 : 0;
}

int zqPathHasFillArea(std::uint16_t k) {
    if (OutlineView() && OutlineKind(k)) return 0;
    return (k == 1 || k == 3 || k == 5 || k == 6 || (k >= 20 && k <= 23)) ? 1 : 0;
}

int zqPathIsStroked(std::uint16_t k, int withClip) {
    if (OutlineView()) return OutlineKind(k) ? 1 : 0;
    if (k == 1 || k == 3 || k == 15) return 1;
    return (withClip == 1 && (k == 20 || k == 21)) ? 1 : 0;
}

void zqPathGetColours(const ZQPathVis* path, ZQColour* fill, ZQColour* stroke, int force) {
    if (!path) return;
    if (fill) *fill = path->fill;
    if (stroke) *stroke = path->stroke;
    if (!OutlineView() || force || path->keepColours) return;
    for (ZQColour* c : {fill, stroke}) {
        if (!c) continue;
        zqColorReset(c);
        c->kind = kZQColourRGB;
        c->count = 3;
        c->comps[0] = 0.7f;
        c->comps[1] = 0.7f;
        c->comps[2] = 0.95f;
    }
}

int zqPathIsSingleLine(const ZQPathVis* path, VqnPoint* first, VqnPoint* second) {
    const ZQPathElem* a = path ? path->path : nullptr;
    const ZQPathElem* b = a ? a->next : nullptr;
    if (!b || b->next) return 0;
    if (zqPathElemType(a) != kZQPathMove && zqPathElemType(b) != kZQPathLine) return 0;
    // Both elements must carry a point to hand out.
    if (zqPathElemCount(a) < 2 || zqPathElemCount(b) < 2) return 0;
    if (first) *first = VqnPoint{zqPathElemValues(a)[0], zqPathElemValues(a)[1]};
    if (second) *second = VqnPoint{zqPathElemValues(b)[0], zqPathElemValues(b)[1]};
    return 1;
}

void zqPathBBox(VqnRect* box, const ZQPathVis* path, const ZQPathElem* from) {
    if (!box) return;
    if (!path) {
        vqnRectClear(box);
        return;
    }
    zqPathBBoxOf(box, from ? from : path->path, path->paintKind, path->scaledWidth);
}

float zqPathScaledWidth(const ZQMatrix* ctm, float lineWidth) {
    float width = lineWidth;
    if (ctm && !((std::fabs(ctm->b) < kTiny && std::fabs(ctm->c) < kTiny) ||
                 (std::fabs(ctm->a) < kTiny && std::fabs(ctm->d) < kTiny))) {
        // The unit diagonal's length under the CTM, against its own.
        const double x = static_cast<double>(ctm->a) + ctm->c;
        const double y = static_cast<double>(ctm->b) + ctm->d;
        const auto s = static_cast<float>(std::sqrt(x * x + y * y) / 1.4142135);
        if (std::fabs(s - 1.0f) >= kTiny) width = s * lineWidth;
    }
    if (!std::isfinite(width)) width = kMaxScaledWidth;
    if (width > kMaxScaledWidth) width = kMaxScaledWidth;
    return width;
}

}  // namespace kzr::PageModel
