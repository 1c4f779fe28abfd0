/*
 * Gathers the page's current path and turns it into a visual. Painting takes the head of the path,
 * settles colours, line settings, box and quad, and then either empties the path or, for the clip
 * kinds, leaves it current. A recorded visual stays with the page and is linked in at the
 * insertion point; an unrecorded one lives on the heap with its own copies of the elements and
 * goes to the caller. When a stroke is replaced by a filled rectangle, the fill and stroke colours
 * of the graphics state are swapped for a stretch, and each way out of that stretch must swap them
 * back.
 */
#include "PageModel/ZQPath.h"

#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQGState.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQPage.h"
#include "PageModel/ZQPathPage.h"
#include "PageModel/ZQVisList.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kzr::PageModel {

namespace {

// Two coordinates closer than this count as equal when a segment is tested for running along an
// axis.
constexpr float kTiny = 0.0005f;

ZQPathVis* NewPathVis(ZQPage* page, int unrecorded) {
    ZQDict* oc = zqParseCurrentOC(page->parse);
    if (!unrecorded) return static_cast<ZQPathVis*>(zqVisCreate(page->pool, kZQVisPath, oc));
    // Unrecorded paths are measured and dropped by the caller, not kept
    // with the page.
    auto* vis = static_cast<ZQPathVis*>(vqnMalloc(kZQVisSizePath, "zqPathPaint"));
    if (!vis) return nullptr;
    // Zero is not the right default for every field: the graphics state index starts at -1 and the
    // opacity at 1, so they are set after the clearing.
    std::memset(static_cast<void*>(vis), 0, kZQVisSizePath);
    vis->kind = kZQVisPath;
    vis->extGStateIndex = -1;
    vis->opacity = 1.0f;
    vis->ocObject = oc;
    return vis;
}

// A stroked straight segment under a flipped or strongly skewed CTM becomes
// the filled rectangle the stroke covers, drawn in the stroke colour.
bool StrokeAsRectangle(ZQPage* page, ZQPathPage* state, ZQPathVis* vis) {
    const ZQGState* gs = page->gstate;
    // The rectangle stops exactly at the end points of the segment, which fits a line with cap 0.
    // Other caps keep the ordinary stroke.
    if (vis->paintKind != kZQPathPaintStroke || vis->lineWidth == 0.0f || state->line.cap != 0) return false;
    if (!zqMatrixIsSkewed(&gs->ctm)) return false;
    const ZQPathElem* a = vis->path;
    const ZQPathElem* b = a ? a->next : nullptr;
    if (!b || b->next || zqPathElemType(a) != kZQPathMove || zqPathElemType(b) != kZQPathLine) return false;
    if (zqPathElemCount(a) < 2 || zqPathElemCount(b) < 2) return false;
    ZQMatrix inverse;
    if (calcInverseMatrix(&inverse, &gs->ctm) != 0) {
        // A singular CTM skips the rectangle; its status is not the paint's.
        vqnClearError();
        return false;
    }
    // Path values are in device space. Taken back through the inverse matrix, the line width is a
    // plain distance along x or y, and the CTM then skews the finished corners.
    float x1, y1, x2, y2;
    zqMatrixApply(&x1, &y1, &inverse, zqPathElemValues(a)[0], zqPathElemValues(a)[1]);
    zqMatrixApply(&x2, &y2, &inverse, zqPathElemValues(b)[0], zqPathElemValues(b)[1]);
    const float m = vis->lineWidth / 2.0f;
    VqnPoint corners[5];
    if (std::fabs(x1 - x2) < kTiny && !(std::fabs(y1 - y2) < kTiny)) {
        corners[0] = {x1 - m, y1};
        corners[1] = {x1 + m, y1};
        corners[2] = {x2 + m, y2};
        corners[3] = {x2 - m, y2};
    } else if (std::fabs(y1 - y2) < kTiny && !(std::fabs(x1 - x2) < kTiny)) {
        // A segment from (0, 0) to (10, 0) with width 2 has m = 1 and gives (0, -1), (0, 1), (10,
        // 1) and (10, -1). The first corner is repeated as the fifth, so the outline ends where it
        // began without a close element.
        corners[0] = {x1, y1 - m};
        corners[1] = {x1, y1 + m};
        corners[2] = {x2, y2 + m};
        corners[3] = {x2, y2 - m};
    } else {
        // A slanted segment, or one of no length, is left as a stroke.
        return false;
    }
    corners[4] = corners[0];
    for (VqnPoint& p : corners) zqMatrixApply(&p.x, &p.y, &gs->ctm, p.x, p.y);
    // This replaces the page's current path with the rectangle. The visual is changed only after
    // it has worked, so on failure the visual keeps the original segment and paint kind.
    if (zqPathStatePolyline(&state->path, page->pool, corners, 5, 0) != 0) return false;
    vis->paintKind = kZQPathPaintFillEO;
    vis->path = zqPathStateHead(&state->path);
    return true;
}

// Dash values live with the path: the caller's array is gone by the time
// the path is written back.
void CopyDash(ZQPage* page, int unrecorded, const ZQLineState& line, ZQPathVis* vis) {
    // An unrecorded visual gets no dash: the copy would be in the page's pool, while that visual
    // and its elements are on the heap.
    if (!line.dash || line.dashCount <= 0 || unrecorded) return;
    const std::int32_t n = line.dashCount < kZQMaxDash ? line.dashCount : kZQMaxDash;
    auto* dash = static_cast<float*>(vqnChainAlloc(page->pool, sizeof(float) * static_cast<std::size_t>(n)));
    // Without room the path is painted with no dash; the paint itself goes on.
    if (!dash) return;
    for (std::int32_t k = 0; k < n; ++k) dash[k] = std::isfinite(line.dash[k]) ? line.dash[k] : 0.0f;
    vis->dash = dash;
    vis->dashCount = n;
}

// For a turned visual the path is brought upright, measured there, and the box is turned back as a
// quad, which fits closer than an upright box around the slanted path. The path is turned in
// place, so the second rotation must follow before anything else reads it.
void BoxAndQuad(ZQPathVis* vis) {
    const float t = zqVisAngle(vis);
    VqnRect box;
    VqnQuad quad;
    if (t != 0.0f && std::isfinite(t)) {
        static const VqnPoint origin{0.0f, 0.0f};
        zqPathRotate(vis->path, -t);
        zqPathBBox(&box, vis, nullptr);
        vqnQuadFromRect(&quad, &box);
        zqQuadRotate(&quad, t, &origin);
        zqPathRotate(vis->path, t);
    } else {
        zqPathBBox(&box, vis, nullptr);
        vqnQuadFromRect(&quad, &box);
    }
    const float q[8] = {quad.x0, quad.y0, quad.x1, quad.y1, quad.x2, quad.y2, quad.x3, quad.y3};
    for (float v : q) {
        if (!std::isfinite(v)) {
            vqnQuadClear(&quad);
            break;
        }
    }
    zqVisSetQuad(vis, &quad);
}

// An unrecorded visual is on the heap and freed as a heap visual, with its
// elements: they are copied out of the page's pool for it.
void FreeHeapElements(ZQPathElem* e) {
    while (e) {
        ZQPathElem* next = e->next;
        std::free(e);
        e = next;
    }
}

bool CopyElementsToHeap(ZQPathVis* vis) {
    ZQPathElem* head = nullptr;
    ZQPathElem** tail = &head;
    for (const ZQPathElem* e = vis->path; e; e = e->next) {
        const std::size_t bytes = sizeof(ZQPathElem) + std::size_t{zqPathElemCount(e)} * sizeof(float);
        auto* copy = static_cast<ZQPathElem*>(vqnMalloc(bytes, "zqPathPaint"));
        if (!copy) {
            FreeHeapElements(head);
            return false;
        }
        std::memcpy(copy, e, bytes);
        copy->next = nullptr;
        *tail = copy;
        tail = &copy->next;
    }
    // The visual gets the copies only when all of them exist. After a failure its path still
    // points to the elements in the pool.
    vis->path = head;
    return true;
}

void FreeUnrecorded(ZQPathVis* vis) {
    FreeHeapElements(vis->path);
    std::free(vis);
}

bool IsEmptyBox(const VqnRect& b) {
    const float lo = std::fmin(std::fmin(b.top, b.left), std::fmin(b.bottom, b.right));
    const float hi = std::fmax(std::fmax(b.top, b.left), std::fmax(b.bottom, b.right));
    return hi - lo < kTiny;
}

bool IsSingleLineClip(const ZQPathVis* vis) {
    const ZQPathElem* a = vis->path;
    const ZQPathElem* b = a ? a->next : nullptr;
    const ZQPathElem* c = b ? b->next : nullptr;
    return c && !c->next && zqPathElemType(a) == kZQPathMove && zqPathElemType(b) == kZQPathLine &&
           zqPathElemType(c) == kZQPathClose;
}

}  // namespace

int zqPathStart(ZQPage* page) {
    ZQPathPage* state = zqPathPageState(page);
    if (!state) return vqnGetError();
    zqPathStateReset(&state->path);
    return vqnClearError();
}

int zqPathAppend(ZQPage* page, std::uint8_t type, const float* values, std::uint32_t count) {
    ZQPathPage* state = zqPathPageState(page);
    if (!state) return vqnGetError();
    return zqPathStateAppend(&state->path, page->pool, type, values, count);
}

// The element is not linked to the current path; the caller places it.
ZQPathElem* zqPathNewElement(ZQPage* page, std::uint8_t type, const float* values, std::uint32_t count) {
    if (!page) return nullptr;
    return zqPathElemCreate(page->pool, type, values, count);
}

int zqPathPolyline(ZQPage* page, const VqnPoint* points, std::uint32_t count, int close) {
    ZQPathPage* state = zqPathPageState(page);
    if (!state) return vqnGetError();
    return zqPathStatePolyline(&state->path, page->pool, points, count, close);
}

// A return of 0 does not promise a visual: with no page or graphics state, and for an empty clip,
// the result is 0 and *out stays null. Callers have to test the pointer as well.
int zqPathPaint(ZQPage* page, int unrecorded, std::uint16_t kind, ZQPathVis** out) {
    if (out) *out = nullptr;
    ZQPathPage* state = page && page->gstate ? zqPathPageState(page) : nullptr;
    if (!state) {
        VQN_SET_ERROR(kVqnBadContext, "Bad context for page marking command");
        vqnClearError();
        return 0;
    }
    ZQGState* gs = page->gstate;
    ZQPathVis* vis = NewPathVis(page, unrecorded);
    if (!vis) return vqnGetError() ? vqnGetError() : kVqnNoMemory;
    vis->paintKind = kind;
    vis->lineWidth = std::isfinite(gs->lineWidth) ? gs->lineWidth : 1.0f;
    vis->path = zqPathStateHead(&state->path);

    const bool swapped = StrokeAsRectangle(page, state, vis);
    // The copy comes after the rectangle step because that step may replace the visual's element
    // list.
    if (unrecorded && !CopyElementsToHeap(vis)) {
        // The path still belongs to the pool here, so just the visual is freed and not its
        // elements.
        std::free(vis);
        return vqnGetError() ? vqnGetError() : kVqnNoMemory;
    }
    // The rectangle is filled with what was the stroke colour; swapping the graphics state lets
    // the copying below stay the same for both cases.
    if (swapped) std::swap(gs->fillColour, gs->strokeColour);

    if (!unrecorded) {
        const int status = zqGStateAttach(page, vis);
        if (status) {
            // The graphics state outlives this call, so the swap must be undone on this early
            // return too.
            if (swapped) std::swap(gs->fillColour, gs->strokeColour);
            return status;
        }
        int locked = 0;
        vis->owner = zqParseMarkedOwner(page->parse, &locked, nullptr);
        vis->locked = static_cast<std::uint8_t>(locked ? 1 : 0);
        if (locked) zqPageRaiseCounter2(page);
    }

    vis->fill = gs->fillColour;
    vis->stroke = gs->strokeColour;
    vis->lineJoin = state->line.join;
    vis->lineCap = state->line.cap;
    vis->miterLimit = gs->miterLimit;
    vis->joinCapWord = state->line.joinCapWord;
    // A colour of kind 0 takes over the kind and count of the other one, but not its component
    // values. If both are 0, both stay so.
    if (vis->fill.kind == 0) {
        vis->fill.kind = vis->stroke.kind;
        vis->fill.count = vis->stroke.count;
    }
    if (vis->stroke.kind == 0) {
        vis->stroke.kind = vis->fill.kind;
        vis->stroke.count = vis->fill.count;
    }
    if (swapped) std::swap(gs->fillColour, gs->strokeColour);

    vis->scaledWidth = zqPathScaledWidth(&gs->ctm, vis->lineWidth);
    CopyDash(page, unrecorded, state->line, vis);
    vis->ctm = gs->ctm;
    zqMatrixIdentity(&vis->matrix);
    BoxAndQuad(vis);

    // An earlier empty clip left this flag set. A paint of this kind then becomes a clip itself
    // and uses up the flag.
    if (vis->paintKind == kZQPathPaintAfterEmptyClip && state->emptyClipPending) {
        vis->paintKind = kZQPathPaintClip;
        state->emptyClipPending = 0;
    }
    // Other kinds end the path. A clip leaves it current, so later appends continue it until
    // zqPathStart or another paint empties it.
    if (vis->paintKind != kZQPathPaintClip && vis->paintKind != kZQPathPaintClipEO) {
        zqPathStateReset(&state->path);
    } else {
        // An empty clip is neither linked into the page nor made the clip of the graphics state,
        // so the clip set before stays in force.
        if (IsEmptyBox(vis->box)) {
            state->emptyClipPending = 1;
            state->singleLineClip = 0;
            zqDebugLog(__FILE__, __LINE__, "*** Empty Clip path!\n");
            if (unrecorded) FreeUnrecorded(vis);
            return 0;
        }
        if (IsSingleLineClip(vis)) {
            VQN_SET_ERROR(kVqnSingleLineClip, "single line clip");
            state->singleLineClip = 1;
            if (unrecorded) FreeUnrecorded(vis);
            return kVqnSingleLineClip;
        }
        // A heap visual is the caller's: the state must not hold it.
        if (!unrecorded) gs->clip = vis;
        state->singleLineClip = 0;
    }

    if (!unrecorded) {
        zqVisInsertAfter(page, page->insertion, vis);
        // Moving the insertion point makes the next visual follow this one, which keeps the
        // painting order.
        page->insertion = vis;
        // The identifier is used once. An unrecorded paint does not reach this step and leaves it
        // for the next recorded visual.
        if (state->restoreUid) {
            vis->uid = state->restoreUid;
            zqReserveUid(state->restoreUid);
            state->restoreUid = 0;
        }
    }
    if (out) *out = vis;
    return vqnClearError();
}

// Null also stands for a paint that made no visual without failing, such as an empty clip.
ZQPathVis* zqPathPaintKind(ZQPage* page, std::uint16_t kind) {
    ZQPathVis* vis = nullptr;
    return zqPathPaint(page, 0, kind, &vis) == 0 ? vis : nullptr;
}

}  // namespace kzr::PageModel
