#pragma once
// The page model's matrices: six 32-bit floats (a, b, c, d, h, v) mapping
// (x, y) to (a*x + c*y + h, b*x + d*y + v). Matrix angles are in radians;
// turning points and quads about a centre takes degrees.

#include "PageModel/VqnRect.h"

namespace kzr::PageModel {

struct ZQMatrix {
    float a, b, c, d, h, v;
};

void zqMatrixIdentity(ZQMatrix* m);
// The identity turned by quarter turns (1 to 3; any other value: identity).
void zqMatrixPageRotation(ZQMatrix* m, int quarterTurns);
// Applies `first`, then `second`; the result may be either operand.
void zqMatrixMultiply(ZQMatrix* result, const ZQMatrix* first, const ZQMatrix* second);
// Status 19 (result untouched) when the determinant is below 3e-8 in magnitude.
int calcInverseMatrix(ZQMatrix* result, const ZQMatrix* m);
void zqMatrixApply(float* xOut, float* yOut, const ZQMatrix* m, float x, float y);
void zqQuadTransform(VqnQuad* result, const ZQMatrix* m, const VqnQuad* quad);
void zqMatrixScales(const ZQMatrix* m, float* horizontal, float* vertical);
// As zqMatrixScales, each negative when either of its two numbers is.
void zqMatrixSignedScales(const ZQMatrix* m, float* horizontal, float* vertical);
float zqMatrixAngle(const ZQMatrix* m);
void zqMatrixRotateAbout(ZQMatrix* result, const VqnPoint* centre, float radians);
void zqPointRotate(VqnPoint* point, float degrees, const VqnPoint* centre);
// Turns below 5e-4 radians leave the quad as it is.
void zqQuadRotate(VqnQuad* quad, float degrees, const VqnPoint* centre);
int zqMatrixIsSkewed(const ZQMatrix* m);

}  // namespace kzr::PageModel
