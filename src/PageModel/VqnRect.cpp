/*
 * Does the geometry of page boxes: growing and joining upright rectangles, reading the rotation of
 * quads, and moving both between the page's turned and unturned coordinates. Quads are joined by
 * way of rectangles: vqnQuadBounds takes the box of each, vqnRectUnion joins the boxes and
 * vqnQuadFromRect makes a quad again, after a turn to upright when both share a rotation. Nothing
 * is kept between calls. Pointer arguments are checked for null, and a function given one leaves
 * its output alone.
 */
#include "PageModel/VqnRect.h"

#include "PageModel/ZQMatrix.h"

#include <algorithm>
#include <cmath>

namespace kzr::PageModel {

namespace {

// Rotations below this many degrees count as upright.
constexpr float kVqnUprightAngle = 0.0005f;

// An index other than 0, 1 or 2 means point 3; SetPoint pairs indexes and points the same way.
VqnPoint Point(const VqnQuad& q, int k) {
    switch (k) {
        case 0: return {q.x0, q.y0};
        case 1: return {q.x1, q.y1};
        case 2: return {q.x2, q.y2};
        default: return {q.x3, q.y3};
    }
}

void SetPoint(VqnQuad& q, int k, VqnPoint p) {
    switch (k) {
        case 0: q.x0 = p.x, q.y0 = p.y; break;
        case 1: q.x1 = p.x, q.y1 = p.y; break;
        case 2: q.x2 = p.x, q.y2 = p.y; break;
        default: q.x3 = p.x, q.y3 = p.y; break;
    }
}

// The upright quad of the box holding both quads.
VqnQuad UprightUnion(const VqnQuad& a, const VqnQuad& b) {
    VqnRect ra, rb, box;
    vqnQuadBounds(&ra, &a);
    vqnQuadBounds(&rb, &b);
    vqnRectUnion(&box, &ra, &rb);
    VqnQuad result;
    vqnQuadFromRect(&result, &box);
    return result;
}

}  // namespace

void vqnRectClear(VqnRect* rect) {
    if (rect) *rect = VqnRect{0, 0, 0, 0};
}

float vqnRectHeight(const VqnRect* rect) { return rect ? rect->top - rect->bottom : 0; }

// Top moves up and bottom down because y grows upwards. Each side moves by the full amount, so dx
// = 2 widens the rectangle by 4; negative amounts shrink it and are not stopped at zero size.
void vqnRectGrow(VqnRect* rect, float dx, float dy) {
    if (!rect) return;
    rect->left -= dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom -= dy;
}

void vqnRectAddPoint(const VqnPoint* point, VqnRect* rect) {
    if (!point || !rect) return;
    // The else branches rely on left <= right and bottom <= top, where a point can't lie beyond
    // both sides. A cleared rectangle already holds the origin: adding (5, 7) to it gives 0 to 5
    // by 0 to 7, not a single point.
    if (point->x > rect->right)
        rect->right = point->x;
    else if (point->x < rect->left)
        rect->left = point->x;
    if (point->y > rect->top)
        rect->top = point->y;
    else if (point->y < rect->bottom)
        rect->bottom = point->y;
}

void vqnRectUnion(VqnRect* result, const VqnRect* a, const VqnRect* b) {
    if (!result || !a || !b) return;
    *result = VqnRect{std::max(a->top, b->top), std::min(a->left, b->left), std::min(a->bottom, b->bottom),
                      std::max(a->right, b->right)};
}

// Both extents must be zero, at whatever position. A rectangle with width but no height is a line
// and counts as non-empty.
int vqnRectIsEmpty(const VqnRect* rect) { return rect && rect->top == rect->bottom && rect->left == rect->right; }

void vqnRectUnionNonEmpty(VqnRect* result, const VqnRect* a, const VqnRect* b) {
    if (!result || !a || !b) return;
    if (vqnRectIsEmpty(b)) {
        // When both are empty the result keeps its former content, so the caller has to set it
        // beforehand.
        if (!vqnRectIsEmpty(a)) *result = *a;
    } else if (vqnRectIsEmpty(a)) {
        *result = *b;
    } else {
        vqnRectUnion(result, a, b);
    }
}

void vqnQuadClear(VqnQuad* quad) {
    if (quad) *quad = VqnQuad{0, 0, 0, 0, 0, 0, 0, 0};
}

// Empty means eight zero coordinates, as vqnQuadClear leaves them. A quad shrunk to a point
// elsewhere is not empty, unlike a rectangle in vqnRectIsEmpty.
int vqnQuadIsEmpty(const VqnQuad* quad) {
    return quad && quad->x0 == 0 && quad->y0 == 0 && quad->x1 == 0 && quad->y1 == 0 && quad->x2 == 0 &&
           quad->y2 == 0 && quad->x3 == 0 && quad->y3 == 0;
}

void vqnQuadFromRect(VqnQuad* quad, const VqnRect* rect) {
    if (!quad || !rect) return;
    *quad = VqnQuad{rect->left, rect->bottom, rect->left, rect->top, rect->right, rect->top, rect->right, rect->bottom};
}

void vqnQuadBounds(VqnRect* rect, const VqnQuad* quad) {
    if (!rect || !quad) return;
    *rect = VqnRect{std::max({quad->y0, quad->y1, quad->y2, quad->y3}), std::min({quad->x0, quad->x1, quad->x2, quad->x3}),
                    std::min({quad->y0, quad->y1, quad->y2, quad->y3}), std::max({quad->x0, quad->x1, quad->x2, quad->x3})};
}

float vqnRadToDeg(float value) { return static_cast<float>(value * 57.29577951308232); }

float vqnDegToRad(float value) { return static_cast<float>(value * 0.017453292519943295); }

float vqnPointAngle(const VqnPoint* p, const VqnPoint* q) {
    if (!p || !q) return 0;
    return static_cast<float>(std::atan2(static_cast<double>(q->y - p->y), static_cast<double>(q->x - p->x)));
}

float vqnQuadAngle(const VqnQuad* quad) {
    if (!quad) return 0;
    const float dy = quad->y3 - quad->y0;
    const float dx = quad->x3 - quad->x0;
    double radians;
    // A rise below 0.01 is taken as level, so the reading is exactly 0 or 180 degrees, by the sign
    // of dx. In the last branch an upright left edge runs from point 1 down to point 0, which
    // reads -90; the added quarter turn makes it 0.
    if (std::fabs(dy) >= 0.01f)
        radians = std::atan2(static_cast<double>(dy), static_cast<double>(dx));
    else if (dx != 0)
        radians = std::atan2(0.0, static_cast<double>(dx));
    else  // the bottom edge is a point: the left edge stands for it
        radians = std::atan2(static_cast<double>(quad->y0 - quad->y1), static_cast<double>(quad->x0 - quad->x1)) +
                  M_PI / 2;
    float angle = vqnRadToDeg(static_cast<float>(radians));
    // Keeps the readings on both sides of a half turn close together for the comparison in
    // vqnQuadUnion. With dx = -100, a dy of 0.5 gives about 179.71, while a dy of -0.5 gives
    // -179.71 and becomes 180.29.
    if (angle < -179) angle += 360;
    // Only the left-edge reading can pass 181 (it adds a quarter turn).
    if (angle > 181) angle -= 360;
    return angle;
}

void vqnQuadRotatePage(const VqnPageTransform* transform, VqnQuad* quad) {
    if (!transform || !quad) return;
    // Width and height are those of the page before the turn. At 600 by 800 and rotation 1, (100,
    // 200) goes to (800 - 200, 100) = (600, 100). The points keep their order, so the quad's angle
    // turns with them.
    const float w = transform->width, h = transform->height;
    for (int k = 0; k < 4; ++k) {
        const VqnPoint p = Point(*quad, k);
        switch (transform->rotation) {
            case 1: SetPoint(*quad, k, {h - p.y, p.x}); break;
            case 2: SetPoint(*quad, k, {w - p.x, h - p.y}); break;
            case 3: SetPoint(*quad, k, {p.y, w - p.x}); break;
            default: break;
        }
    }
}

void vqnRectUnrotatePage(const VqnPageTransform* transform, VqnRect* rect) {
    if (!transform || !rect) return;
    const float w = transform->width, h = transform->height;
    // Two opposite corners are enough, since quarter turns keep the sides parallel to the axes.
    // They may swap roles on the way, so top, left, bottom and right are picked anew at the end.
    VqnPoint corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
    for (VqnPoint& p : corners) {
        const VqnPoint q = p;
        switch (transform->rotation) {
            // Inverse of the same case in vqnQuadRotatePage: with a height of 800, (600, 100)
            // returns to (100, 800 - 600) = (100, 200).
            case 1: p = {q.y, h - q.x}; break;
            case 2: p = {w - q.x, h - q.y}; break;
            case 3: p = {w - q.y, q.x}; break;
            default: break;
        }
        // Mirroring is recognised by the function pointer alone; a wrapper around vqnMirrorQuad
        // would not match here.
        if (transform->transform == vqnMirrorQuad) p.x = w - p.x;
    }
    *rect = VqnRect{std::max(corners[0].y, corners[1].y), std::min(corners[0].x, corners[1].x),
                    std::min(corners[0].y, corners[1].y), std::max(corners[0].x, corners[1].x)};
}

void vqnMirrorQuad(const VqnPageTransform* transform, VqnQuad* quad) {
    if (!transform || !quad) return;
    // Works on the quad before the flip and gets the same transform, so it must not be
    // vqnMirrorQuad itself, which would call itself without end.
    if (transform->preTransform) transform->preTransform(transform, quad);
    const float w = transform->width;
    // The points keep their order: at width 600 a bottom edge from 100 to 200 becomes one from 500
    // to 400, and vqnQuadAngle then reads 180.
    quad->x0 = w - quad->x0;
    quad->x1 = w - quad->x1;
    quad->x2 = w - quad->x2;
    quad->x3 = w - quad->x3;
}

int vqnQuadUnion(VqnQuad* result, const VqnQuad* a, const VqnQuad* b) {
    if (!result || !a || !b) return 0;
    const float angleA = vqnQuadAngle(a);
    const float angleB = vqnQuadAngle(b);
    // Empty quads are sorted out before the angles are used, because eight zeros read as 90
    // degrees and not as 0.
    if (vqnQuadIsEmpty(a)) {
        *result = *b;
        return 1;
    }
    if (vqnQuadIsEmpty(b)) {
        *result = *a;
        return 1;
    }
    if (std::fabs(angleA) < kVqnUprightAngle && std::fabs(angleB) < kVqnUprightAngle) {
        *result = UprightUnion(*a, *b);
        return 1;
    }
    if (std::fabs(angleA - angleB) < 1) {
        // Both are turned upright about one point, joined and turned back.
        const VqnPoint centre{a->x0, a->y0};
        // Copies are turned, so the inputs stay as they are and the result may be the same object
        // as either of them.
        VqnQuad ua = *a, ub = *b;
        zqQuadRotate(&ua, -angleA, &centre);
        zqQuadRotate(&ub, -angleB, &centre);
        VqnQuad joined = UprightUnion(ua, ub);
        // Each quad was straightened by its own angle, but the joined one takes the angle of a: 30
        // and 30.4 degrees give 30.
        zqQuadRotate(&joined, angleA, &centre);
        *result = joined;
        return 1;
    }
    *result = UprightUnion(*a, *b);
    return 0;
}

// For callers that don't need to know whether the rotation was kept.
void vqnQuadUnionInto(VqnQuad* result, const VqnQuad* a, const VqnQuad* b) { vqnQuadUnion(result, a, b); }

}  // namespace kzr::PageModel
