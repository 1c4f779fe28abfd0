#include "PageModel/ZQMatrix.h"

#include "PageModel/VqnStatus.h"

#include <cmath>
#include <cstdlib>

namespace kzr::PageModel {

namespace {

// Angles and offsets this small count as none.
constexpr double kZQTinyAngle = 5e-4;
constexpr double kZQMinDeterminant = 3e-8;

}  // namespace

void zqMatrixIdentity(ZQMatrix* m) {
    if (m) *m = ZQMatrix{1, 0, 0, 1, 0, 0};
}

void zqMatrixPageRotation(ZQMatrix* m, int quarterTurns) {
    zqMatrixIdentity(m);
    if (!m) return;
    switch (quarterTurns) {
        case 1: *m = ZQMatrix{0, 1, -1, 0, 0, 0}; break;
        case 2: *m = ZQMatrix{-1, 0, 0, -1, 0, 0}; break;
        case 3: *m = ZQMatrix{0, -1, 1, 0, 0, 0}; break;
        default: break;
    }
}

void zqMatrixMultiply(ZQMatrix* result, const ZQMatrix* first, const ZQMatrix* second) {
    if (!result || !first || !second) return;
    const ZQMatrix p = *first;
    const ZQMatrix q = *second;
    *result = ZQMatrix{p.a * q.a + p.b * q.c,       p.a * q.b + p.b * q.d,       p.c * q.a + p.d * q.c,
                       p.c * q.b + p.d * q.d,       p.h * q.a + p.v * q.c + q.h, p.h * q.b + p.v * q.d + q.v};
}

int calcInverseMatrix(ZQMatrix* result, const ZQMatrix* m) {
    if (!result || !m) {
        VQN_SET_ERROR(kVqnOutOfRange, "non-invertible matrix");
        return kVqnOutOfRange;
    }
    // The work is done in double precision in a scratch block of nine values.
    auto* w = static_cast<double*>(vqnMalloc(9 * sizeof(double), "calcInverseMatrix"));
    if (!w) return vqnGetError();
    w[0] = m->a, w[1] = m->b, w[2] = m->c, w[3] = m->d, w[4] = m->h, w[5] = m->v;
    w[6] = w[0] * w[3] - w[1] * w[2];
    if (std::fabs(w[6]) < kZQMinDeterminant || !std::isfinite(w[6])) {
        std::free(w);
        VQN_SET_ERROR(kVqnOutOfRange, "non-invertible matrix");
        return kVqnOutOfRange;
    }
    const double det = w[6];
    *result = ZQMatrix{static_cast<float>(w[3] / det),
                       static_cast<float>(-w[1] / det),
                       static_cast<float>(-w[2] / det),
                       static_cast<float>(w[0] / det),
                       static_cast<float>((w[2] * w[5] - w[3] * w[4]) / det),
                       static_cast<float>((w[1] * w[4] - w[0] * w[5]) / det)};
    std::free(w);
    return vqnClearError();
}

void zqMatrixApply(float* xOut, float* yOut, const ZQMatrix* m, float x, float y) {
    if (!m) return;
    const float tx = m->a * x + m->c * y + m->h;
    const float ty = m->b * x + m->d * y + m->v;
    if (xOut) *xOut = tx;
    if (yOut) *yOut = ty;
}

void zqQuadTransform(VqnQuad* result, const ZQMatrix* m, const VqnQuad* quad) {
    if (!result || !m || !quad) return;
    VqnQuad q = *quad;
    zqMatrixApply(&q.x0, &q.y0, m, quad->x0, quad->y0);
    zqMatrixApply(&q.x1, &q.y1, m, quad->x1, quad->y1);
    zqMatrixApply(&q.x2, &q.y2, m, quad->x2, quad->y2);
    zqMatrixApply(&q.x3, &q.y3, m, quad->x3, quad->y3);
    *result = q;
}

void zqMatrixScales(const ZQMatrix* m, float* horizontal, float* vertical) {
    if (!m) return;
    if (horizontal) *horizontal = std::sqrt(m->a * m->a + m->b * m->b);
    if (vertical) *vertical = std::sqrt(m->c * m->c + m->d * m->d);
}

void zqMatrixSignedScales(const ZQMatrix* m, float* horizontal, float* vertical) {
    if (!m) return;
    float x = 0, y = 0;
    zqMatrixScales(m, &x, &y);
    if (horizontal) *horizontal = (m->a < 0 || m->b < 0) ? -x : x;
    if (vertical) *vertical = (m->c < 0 || m->d < 0) ? -y : y;
}

float zqMatrixAngle(const ZQMatrix* m) {
    if (!m || (m->a == 0 && m->b == 0)) return 0;
    return static_cast<float>(std::atan2(static_cast<double>(m->b), static_cast<double>(m->a)));
}

void zqMatrixRotateAbout(ZQMatrix* result, const VqnPoint* centre, float radians) {
    if (!result || !centre) return;
    const float cosine = static_cast<float>(std::cos(static_cast<double>(radians)));
    const float sine = static_cast<float>(std::sin(static_cast<double>(radians)));
    const float x = centre->x, y = centre->y;
    *result = ZQMatrix{cosine, sine, -sine, cosine, x - x * cosine + y * sine, y - x * sine - y * cosine};
}

void zqPointRotate(VqnPoint* point, float degrees, const VqnPoint* centre) {
    if (!point || !centre) return;
    ZQMatrix m;
    zqMatrixRotateAbout(&m, centre, vqnDegToRad(degrees));
    zqMatrixApply(&point->x, &point->y, &m, point->x, point->y);
}

void zqQuadRotate(VqnQuad* quad, float degrees, const VqnPoint* centre) {
    if (!quad || !centre) return;
    const float radians = vqnDegToRad(degrees);
    if (std::fabs(radians) < kZQTinyAngle) return;
    ZQMatrix m;
    zqMatrixRotateAbout(&m, centre, radians);
    zqQuadTransform(quad, &m, quad);
}

int zqMatrixIsSkewed(const ZQMatrix* m) {
    if (!m) return 0;
    if (std::fabs(m->b) <= kZQTinyAngle && std::fabs(m->c) <= kZQTinyAngle) return 0;
    ZQMatrix rest = *m;
    if (m->a != 0 || m->b != 0) {
        const double angle = std::atan2(static_cast<double>(m->b), static_cast<double>(m->a));
        if (std::fabs(angle) >= kZQTinyAngle) {
            // What is left once the matrix's own rotation is turned back.
            const VqnPoint origin{0, 0};
            ZQMatrix back;
            zqMatrixRotateAbout(&back, &origin, static_cast<float>(-angle));
            zqMatrixMultiply(&rest, m, &back);
        }
    }
    return std::atan2(static_cast<double>(rest.c), static_cast<double>(rest.d)) > 1.0 ? 1 : 0;
}

}  // namespace kzr::PageModel
