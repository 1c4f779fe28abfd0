/*
 * Resets, allocates and compares colour records. Every new or reset colour starts as gray black,
 * and comparison first requires equal kind and count, then looks at the fields that matter for
 * that kind.
 */
#include "PageModel/ZQColour.h"

#include <cmath>
#include <cstring>

#include "PageModel/VqnBuffer.h"

namespace kzr::PageModel {

namespace {

// Closer than this, two components are the same.
constexpr float kCompTolerance = 0.0005f;

// Capping the count keeps the loop inside comps. With the tolerance, 0.5 and 0.5004 match while
// 0.5 and 0.501 differ; matches do not chain, since 0, 0.0004 and 0.0008 match only as neighbours.
bool SameComps(const ZQColour& a, const ZQColour& b) {
    const int count = a.count < kZQColourMaxComps ? a.count : kZQColourMaxComps;
    for (int i = 0; i < count; ++i) {
        if (std::fabs(a.comps[i] - b.comps[i]) >= kCompTolerance) return false;
    }
    return true;
}

bool SameName(const char* a, const char* b) {
    if (!a || !b) return a == b;
    return std::strcmp(a, b) == 0;
}

}  // namespace

void zqColorReset(ZQColour* colour) {
    if (!colour) return;
    std::memset(colour, 0, sizeof *colour);
    colour->kind = kZQColourGray;
    colour->count = 1;
}

void zqColorResetFull(ZQColour* colour) {
    if (!colour) return;
    zqColorReset(colour);
    colour->flags16 = 0;
    colour->aux = 0;
}

ZQColour* zqColorNew(VqnChainBlock* pool, const ZQColour* templ) {
    auto* colour = static_cast<ZQColour*>(vqnChainAlloc(pool, sizeof(ZQColour)));
    if (!colour) return nullptr;
    zqColorReset(colour);
    // Only the flags are taken over; the template's kind, components and references are not.
    if (templ) colour->flags16 = templ->flags16;
    return colour;
}

int zqColorCompare(const ZQColour* a, const ZQColour* b) {
    if (a == b) return 0;
    if (!a || !b) return 1;
    if (a->kind != b->kind || a->count != b->count) return 1;
    if (a->kind >= 1 && a->kind <= 8) return SameComps(*a, *b) ? 0 : 1;
    if (a->kind == kZQColourNamed || a->kind == kZQColourNamed2) {
        if (!SameComps(*a, *b) || !SameName(a->name, b->name)) return 1;
        return a->tintRef == b->tintRef && a->spaceRef == b->spaceRef ? 0 : 1;
    }
    return 0;
}

}  // namespace kzr::PageModel
