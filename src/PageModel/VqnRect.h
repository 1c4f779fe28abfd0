#pragma once
// Axis-aligned rectangles and quadrilaterals of the page model, in 32-bit
// floats with y growing upwards. A rectangle is (top, left, bottom, right);
// a quad lists four points, an upright one bottom-left, top-left, top-right,
// bottom-right, so its bottom edge (point 0 to point 3) gives its rotation.
// Angles are in degrees unless a name says otherwise.

#include <cstdint>

namespace kzr::PageModel {

struct VqnPoint {
    float x;
    float y;
};

struct VqnRect {
    float top;
    float left;
    float bottom;
    float right;
};

struct VqnQuad {
    float x0, y0, x1, y1, x2, y2, x3, y3;
};

struct VqnPageTransform;
using VqnQuadTransformProc = void (*)(const VqnPageTransform* transform, VqnQuad* quad);

// How page coordinates are turned: by quarter turns, or mirrored when the
// transform function is vqnMirrorQuad.
struct VqnPageTransform {
    float width;
    float height;
    VqnQuadTransformProc transform;
    VqnQuadTransformProc preTransform;
    std::uint8_t rotation;
};

void vqnRectClear(VqnRect* rect);
float vqnRectHeight(const VqnRect* rect);
void vqnRectGrow(VqnRect* rect, float dx, float dy);
void vqnRectAddPoint(const VqnPoint* point, VqnRect* rect);
void vqnRectUnion(VqnRect* result, const VqnRect* a, const VqnRect* b);
// As vqnRectUnion, but an empty rectangle (a point) does not count.
void vqnRectUnionNonEmpty(VqnRect* result, const VqnRect* a, const VqnRect* b);
int vqnRectIsEmpty(const VqnRect* rect);

void vqnQuadClear(VqnQuad* quad);
int vqnQuadIsEmpty(const VqnQuad* quad);
void vqnQuadFromRect(VqnQuad* quad, const VqnRect* rect);
void vqnQuadBounds(VqnRect* rect, const VqnQuad* quad);
// The rotation of the bottom edge, in (-179, 181]; 0 for null.
float vqnQuadAngle(const VqnQuad* quad);
// In radians.
float vqnPointAngle(const VqnPoint* p, const VqnPoint* q);
float vqnRadToDeg(float value);
float vqnDegToRad(float value);

void vqnQuadRotatePage(const VqnPageTransform* transform, VqnQuad* quad);
void vqnRectUnrotatePage(const VqnPageTransform* transform, VqnRect* rect);
void vqnMirrorQuad(const VqnPageTransform* transform, VqnQuad* quad);

// The quad enclosing both: 1 when it keeps their rotation, 0 when the
// rotations differ by a degree or more and an upright box is all it can be.
int vqnQuadUnion(VqnQuad* result, const VqnQuad* a, const VqnQuad* b);
void vqnQuadUnionInto(VqnQuad* result, const VqnQuad* a, const VqnQuad* b);

}  // namespace kzr::PageModel
