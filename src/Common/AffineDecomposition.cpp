#include "Common/AffineDecomposition.h"

#include <cmath>

namespace kzr::Common {
namespace {

struct Mat3 {
    double e[3][3];
};

constexpr Mat3 kIdentity3 = {{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};

// Newton steps stop once a step moves the iterate by at most this fraction of
// its size; the iteration converges quadratically from there.
constexpr double kPolarTolerance = 1e-6;

// The scaled Newton iteration needs about ten steps even at condition numbers
// near the limit of doubles. The cap only stops rounding from cycling forever.
constexpr int kMaxPolarSteps = 100;

constexpr int kMaxJacobiSweeps = 20;

constexpr double kSqrtHalf = 0.7071067811865476;

Mat3 Transpose(const Mat3& m) {
    Mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.e[i][j] = m.e[j][i];
    return r;
}

Mat3 Multiply(const Mat3& l, const Mat3& r) {
    Mat3 p;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            p.e[i][j] = l.e[i][0] * r.e[0][j] + l.e[i][1] * r.e[1][j] + l.e[i][2] * r.e[2][j];
    return p;
}

// Largest absolute column sum.
double NormOne(const Mat3& m) {
    double best = 0.0;
    for (int j = 0; j < 3; ++j) {
        const double sum = std::fabs(m.e[0][j]) + std::fabs(m.e[1][j]) + std::fabs(m.e[2][j]);
        if (sum > best) best = sum;
    }
    return best;
}

// Largest absolute row sum.
double NormInf(const Mat3& m) {
    double best = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double sum = std::fabs(m.e[i][0]) + std::fabs(m.e[i][1]) + std::fabs(m.e[i][2]);
        if (sum > best) best = sum;
    }
    return best;
}

double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Cross(const double* a, const double* b, double* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

bool IsZero3(const double* v) { return v[0] == 0.0 && v[1] == 0.0 && v[2] == 0.0; }

// Row i is the cross product of the two other rows, so m * C^T = det(m) * I:
// for a singular m the rows of C are right null vectors of m and its columns
// left null vectors.
Mat3 Cofactors(const Mat3& m) {
    Mat3 c;
    Cross(m.e[1], m.e[2], c.e[0]);
    Cross(m.e[2], m.e[0], c.e[1]);
    Cross(m.e[0], m.e[1], c.e[2]);
    return c;
}

// Column holding the entry of largest magnitude, or -1 when all are zero.
int MaxAbsColumn(const Mat3& m) {
    double best = 0.0;
    int column = -1;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const double magnitude = std::fabs(m.e[i][j]);
            if (magnitude > best) {
                best = magnitude;
                column = j;
            }
        }
    return column;
}

// A Householder vector h, so that I - h h^T reflects the non-zero finite v onto
// the z axis. v is brought to unit size first so its squares cannot overflow
// or vanish.
void MakeReflector(const double* v, double* h) {
    double largest = std::fabs(v[0]);
    if (std::fabs(v[1]) > largest) largest = std::fabs(v[1]);
    if (std::fabs(v[2]) > largest) largest = std::fabs(v[2]);
    for (int i = 0; i < 3; ++i) h[i] = v[i] / largest;
    const double length = std::sqrt(Dot(h, h));
    h[2] += h[2] < 0.0 ? -length : length;
    const double scale = std::sqrt(2.0 / Dot(h, h));
    for (int i = 0; i < 3; ++i) h[i] *= scale;
}

// m := (I - h h^T) * m
void ReflectLeft(const double* h, Mat3& m) {
    for (int j = 0; j < 3; ++j) {
        const double s = h[0] * m.e[0][j] + h[1] * m.e[1][j] + h[2] * m.e[2][j];
        for (int i = 0; i < 3; ++i) m.e[i][j] -= h[i] * s;
    }
}

// m := m * (I - h h^T)
void ReflectRight(Mat3& m, const double* h) {
    for (int i = 0; i < 3; ++i) {
        const double s = Dot(m.e[i], h);
        for (int j = 0; j < 3; ++j) m.e[i][j] -= s * h[j];
    }
}

// Polar factor of a matrix of rank 1 or 0: m = sigma * r * s^T. Both vectors
// are reflected onto the z axis; the factor maps s to r, turning half about x
// when the reflected entry is negative, so that it stays a proper rotation.
Mat3 PolarDecomposeRank1(const Mat3& m) {
    const int column = MaxAbsColumn(m);
    if (column < 0) return kIdentity3;
    const double r[3] = {m.e[0][column], m.e[1][column], m.e[2][column]};
    double hl[3];
    MakeReflector(r, hl);
    Mat3 b = m;
    ReflectLeft(hl, b);  // only the last row is left
    if (IsZero3(b.e[2])) return kIdentity3;
    double hr[3];
    MakeReflector(b.e[2], hr);
    ReflectRight(b, hr);  // only b[2][2] is left
    Mat3 q = kIdentity3;
    if (b.e[2][2] < 0.0) {
        q.e[1][1] = -1.0;
        q.e[2][2] = -1.0;
    }
    ReflectLeft(hl, q);
    ReflectRight(q, hr);
    return q;
}

// Polar factor of a singular finite m: a proper rotation q with q^T m
// symmetric and positive semi-definite. For rank 2 the left and right null
// vectors are reflected onto the z axis, which leaves a 2x2 block whose own
// polar factor is a rotation (positive determinant) or a reflection; the z
// axis then takes the sign that keeps q proper.
Mat3 PolarDecomposeRank2(const Mat3& m) {
    const Mat3 cof = Cofactors(m);
    const int column = MaxAbsColumn(cof);
    if (column < 0) return PolarDecomposeRank1(m);
    const double left_null[3] = {cof.e[0][column], cof.e[1][column], cof.e[2][column]};
    double hl[3];
    MakeReflector(left_null, hl);
    Mat3 b = m;
    ReflectLeft(hl, b);  // the last row is now (nearly) zero
    double right_null[3];
    Cross(b.e[0], b.e[1], right_null);
    if (IsZero3(right_null)) return PolarDecomposeRank1(m);
    double hr[3];
    MakeReflector(right_null, hr);
    ReflectRight(b, hr);  // and the last column

    const double w = b.e[0][0], x = b.e[0][1], y = b.e[1][0], z = b.e[1][1];
    const double det2 = w * z - x * y;
    const double rot_cos = w + z, rot_sin = y - x;  // rotation with symmetric R^T B
    const double ref_cos = w - z, ref_sin = x + y;  // reflection with symmetric F B
    Mat3 q = kIdentity3;
    if (det2 > 0.0 || (det2 == 0.0 && (rot_cos != 0.0 || rot_sin != 0.0))) {
        const double r = std::hypot(rot_cos, rot_sin);
        const double c = rot_cos / r, s = rot_sin / r;
        q.e[0][0] = c;
        q.e[0][1] = -s;
        q.e[1][0] = s;
        q.e[1][1] = c;
    } else if (ref_cos != 0.0 || ref_sin != 0.0) {
        const double r = std::hypot(ref_cos, ref_sin);
        const double c = ref_cos / r, s = ref_sin / r;
        q.e[0][0] = c;
        q.e[0][1] = s;
        q.e[1][0] = s;
        q.e[1][1] = -c;
        q.e[2][2] = -1.0;
    }
    ReflectLeft(hl, q);
    ReflectRight(q, hr);
    return q;
}

// The Newton step below gives the same next iterate for X and for 2^n X, but
// forms products of up to four entries. An iterate whose largest entry lies
// outside 2^-128 .. 2^128 (ill-conditioned input makes the first steps grow
// by the square root of the condition number) is scaled by a power of two,
// exactly, to a largest entry in [0.5, 1). Returns whether it was.
bool RescaleIntoRange(Mat3& m) {
    double largest = 0.0;
    for (const auto& row : m.e)
        for (double value : row)
            if (std::fabs(value) > largest) largest = std::fabs(value);
    if (!std::isfinite(largest) || largest == 0.0 || (largest >= 0x1p-128 && largest <= 0x1p128))
        return false;
    int exponent = 0;
    std::frexp(largest, &exponent);
    for (auto& row : m.e)
        for (double& value : row) value = std::ldexp(value, -exponent);
    return true;
}

// Scaled Newton iteration on the transpose: X := (g X + X^-T / g) / 2 with g
// from the norms and the determinant, until X is orthogonal. Writes the
// rotation-or-reflection q and the symmetric stretch s (m = q * s) and returns
// the determinant of the last iterate, which has the sign of det(m), or 0 for
// a singular m.
double PolarDecompose3(const Mat3& m, Mat3& q, Mat3& s) {
    Mat3 mk = Transpose(m);
    double mk_one = NormOne(mk);
    double mk_inf = NormInf(mk);
    double det = 0.0;
    for (int step = 0; step < kMaxPolarSteps; ++step) {
        if (RescaleIntoRange(mk)) {
            mk_one = NormOne(mk);
            mk_inf = NormInf(mk);
        }
        const Mat3 adj = Cofactors(mk);
        det = Dot(mk.e[0], adj.e[0]);
        const double adj_one = NormOne(adj);
        const double adj_inf = NormInf(adj);
        const double ratio = std::sqrt((adj_one * adj_inf) / (mk_one * mk_inf));
        double gamma = std::sqrt(ratio / std::fabs(det));
        // At condition numbers near the double range ratio / |det| overflows;
        // the roots taken apart do not.
        if (std::isinf(gamma)) gamma = std::sqrt(ratio) / std::sqrt(std::fabs(det));
        // det == 0 is a singular matrix; gamma * det == 0 one whose cofactors
        // vanished below the smallest double, singular in this precision.
        if (det == 0.0 || gamma * det == 0.0) {
            det = 0.0;
            mk = PolarDecomposeRank2(mk);
            break;
        }
        const double g1 = gamma / 2.0;
        const double g2 = 1.0 / (2.0 * gamma * det);
        Mat3 change;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const double next = g1 * mk.e[i][j] + g2 * adj.e[i][j];
                change.e[i][j] = mk.e[i][j] - next;
                mk.e[i][j] = next;
            }
        mk_one = NormOne(mk);
        mk_inf = NormInf(mk);
        // Written so that NaN ends the loop.
        if (!(NormOne(change) > mk_one * kPolarTolerance)) break;
    }
    q = Transpose(mk);
    s = Multiply(mk, m);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < i; ++j) s.e[i][j] = s.e[j][i] = 0.5 * (s.e[i][j] + s.e[j][i]);
    return det;
}

// Eigenvalues of the symmetric s by cyclic Jacobi rotations; u receives the
// eigenvectors as columns and stays a proper rotation.
Vector4 SpectralDecompose3(const Mat3& s, Mat3& u) {
    static constexpr int kPairs[3][2] = {{0, 1}, {2, 0}, {1, 2}};
    Mat3 a = s;
    u = kIdentity3;
    for (int sweep = 0; sweep < kMaxJacobiSweeps; ++sweep) {
        if (std::fabs(a.e[0][1]) + std::fabs(a.e[0][2]) + std::fabs(a.e[1][2]) == 0.0) break;
        for (const auto& pair : kPairs) {
            const int p = pair[0], q = pair[1], r = 3 - p - q;
            const double apq = a.e[p][q];
            if (apq == 0.0) continue;
            // An element that neither diagonal entry can feel is dropped.
            const double g = 100.0 * std::fabs(apq);
            const double app = std::fabs(a.e[p][p]), aqq = std::fabs(a.e[q][q]);
            if (app + g == app && aqq + g == aqq) {
                a.e[p][q] = a.e[q][p] = 0.0;
                continue;
            }
            // Rotation by phi in the (p, q) plane with t = tan(phi) the smaller
            // root of t^2 + 2 theta t - 1 = 0, which zeroes a[p][q].
            const double theta = (a.e[q][q] - a.e[p][p]) / (2.0 * apq);
            double t = 1.0 / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
            if (theta < 0.0) t = -t;
            const double c = 1.0 / std::sqrt(t * t + 1.0);
            const double sn = t * c;
            const double tau = sn / (1.0 + c);
            a.e[p][p] -= t * apq;
            a.e[q][q] += t * apq;
            a.e[p][q] = a.e[q][p] = 0.0;
            const double arp = a.e[r][p], arq = a.e[r][q];
            a.e[r][p] = a.e[p][r] = arp - sn * (arq + tau * arp);
            a.e[r][q] = a.e[q][r] = arq + sn * (arp - tau * arq);
            for (int i = 0; i < 3; ++i) {
                const double up = u.e[i][p], uq = u.e[i][q];
                u.e[i][p] = up - sn * (uq + tau * up);
                u.e[i][q] = uq + sn * (up - tau * uq);
            }
        }
    }
    return {a.e[0][0], a.e[1][1], a.e[2][2], 1.0};
}

double& Component(Quaternion& q, int i) { return i == 0 ? q.x : i == 1 ? q.y : i == 2 ? q.z : q.w; }
double Component(const Quaternion& q, int i) { return i == 0 ? q.x : i == 1 ? q.y : i == 2 ? q.z : q.w; }
double& Component(Vector4& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : i == 2 ? v.z : v.w; }

// The unit quaternion of a proper rotation; the square root is taken of the
// largest of the four candidates so that no difference of near-equal numbers
// is divided by a small one. homogeneous is the matrix's element [3][3]; a
// value other than 1 scales the result by 1 / sqrt(homogeneous).
Quaternion QuaternionFromMatrix3(const Mat3& m, double homogeneous = 1.0) {
    Quaternion q;
    const double trace = m.e[0][0] + m.e[1][1] + m.e[2][2];
    if (trace >= 0.0) {
        double s = std::sqrt(trace + homogeneous);
        q.w = s * 0.5;
        s = 0.5 / s;
        q.x = (m.e[2][1] - m.e[1][2]) * s;
        q.y = (m.e[0][2] - m.e[2][0]) * s;
        q.z = (m.e[1][0] - m.e[0][1]) * s;
    } else {
        int i = 0;
        if (m.e[1][1] > m.e[0][0]) i = 1;
        if (m.e[2][2] > m.e[i][i]) i = 2;
        const int j = (i + 1) % 3, k = (j + 1) % 3;
        double s = std::sqrt(m.e[i][i] - (m.e[j][j] + m.e[k][k]) + homogeneous);
        Component(q, i) = s * 0.5;
        s = 0.5 / s;
        Component(q, j) = (m.e[i][j] + m.e[j][i]) * s;
        Component(q, k) = (m.e[k][i] + m.e[i][k]) * s;
        q.w = (m.e[k][j] - m.e[j][k]) * s;
    }
    if (homogeneous != 1.0) {
        const double scale = 1.0 / std::sqrt(homogeneous);
        q.x *= scale;
        q.y *= scale;
        q.z *= scale;
        q.w *= scale;
    }
    return q;
}

Quaternion Conjugate(const Quaternion& q) { return {-q.x, -q.y, -q.z, q.w}; }

Mat3 RotationFromQuaternion(const Quaternion& q) {
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    return {{{1.0 - 2.0 * (y * y + z * z), 2.0 * (x * y - w * z), 2.0 * (x * z + w * y)},
             {2.0 * (x * y + w * z), 1.0 - 2.0 * (x * x + z * z), 2.0 * (y * z - w * x)},
             {2.0 * (x * z - w * y), 2.0 * (y * z + w * x), 1.0 - 2.0 * (x * x + y * y)}}};
}

// Hamilton product: the rotation of l * r applies r first.
Quaternion Multiply(const Quaternion& l, const Quaternion& r) {
    return {l.w * r.x + r.w * l.x + (l.y * r.z - l.z * r.y),
            l.w * r.y + r.w * l.y + (l.z * r.x - l.x * r.z),
            l.w * r.z + r.w * l.z + (l.x * r.y - l.y * r.x),
            l.w * r.w - (l.x * r.x + l.y * r.y + l.z * r.z)};
}

// s = U K U^T stays the same when U is replaced by U P with P a rotation that
// keeps K diagonal, and K by P^T K P. Picks, among those, the U P nearest the
// identity (largest |w|), permutes k to match and answers P.
Quaternion SnuggleRotation3(const Quaternion& u, Vector4& k) {
    const bool xy = k.x == k.y, xz = k.x == k.z, yz = k.y == k.z;
    // s is a multiple of I: any rotation serves, so U P is the identity.
    if (xy && xz) return Conjugate(u);

    if (xy || xz || yz) {
        // Two equal factors: any rotation that takes the odd axis onto a
        // coordinate axis (either way round) keeps K diagonal. The nearest to
        // the identity is the shortest arc onto the closest coordinate axis.
        const int odd = xy ? 2 : xz ? 1 : 0;
        const double odd_factor = Component(k, odd);
        const double pair_factor = Component(k, (odd + 1) % 3);
        const Mat3 rot = RotationFromQuaternion(u);
        double d[3] = {rot.e[0][odd], rot.e[1][odd], rot.e[2][odd]};
        int axis = 0;
        if (std::fabs(d[1]) > std::fabs(d[axis])) axis = 1;
        if (std::fabs(d[2]) > std::fabs(d[axis])) axis = 2;
        if (d[axis] < 0.0)
            for (double& value : d) value = -value;
        double e[3] = {0.0, 0.0, 0.0};
        e[axis] = 1.0;
        double v[3];
        Cross(e, d, v);
        const double w = 1.0 + d[axis];
        const double norm = std::sqrt(w * w + Dot(v, v));
        k.x = k.y = k.z = pair_factor;
        Component(k, axis) = odd_factor;
        const Quaternion nearest{v[0] / norm, v[1] / norm, v[2] / norm, w / norm};
        return Multiply(Conjugate(u), nearest);
    }

    // All factors differ: P runs over the 24 rotations that map the axes onto
    // the axes. Their quaternions are +-e_i, (+-1, +-1, +-1, +-1) / 2 and
    // (+-e_i +- e_j) / sqrt(2); w of u * conj(g) is u . g, so the best g picks
    // the largest component, the two largest, or all four, signs following u.
    double magnitude[4];
    int order[4] = {0, 1, 2, 3};
    for (int i = 0; i < 4; ++i) magnitude[i] = std::fabs(Component(u, i));
    for (int i = 1; i < 4; ++i)  // descending, stable
        for (int j = i; j > 0 && magnitude[order[j]] > magnitude[order[j - 1]]; --j) {
            const int swap = order[j];
            order[j] = order[j - 1];
            order[j - 1] = swap;
        }
    const double big = magnitude[order[0]];
    const double two = (magnitude[order[0]] + magnitude[order[1]]) * kSqrtHalf;
    const double all = (magnitude[0] + magnitude[1] + magnitude[2] + magnitude[3]) * 0.5;
    double pattern[4] = {0.0, 0.0, 0.0, 0.0};
    if (all > two && all > big) {  // ties go to the simpler rotation
        for (double& value : pattern) value = 0.5;
    } else if (two > big) {
        pattern[order[0]] = pattern[order[1]] = kSqrtHalf;
    } else {
        pattern[order[0]] = 1.0;
    }
    Quaternion g;
    for (int i = 0; i < 4; ++i)
        Component(g, i) = Component(u, i) < 0.0 ? -pattern[i] : pattern[i];
    const Quaternion p{-g.x, -g.y, -g.z, g.w};

    // diag(P^T K P): column i of P has its one non-zero entry in the row of
    // the factor that moves to axis i.
    const Mat3 rot = RotationFromQuaternion(p);
    const double old_k[3] = {k.x, k.y, k.z};
    for (int i = 0; i < 3; ++i) {
        int row = 0;
        if (std::fabs(rot.e[1][i]) > std::fabs(rot.e[row][i])) row = 1;
        if (std::fabs(rot.e[2][i]) > std::fabs(rot.e[row][i])) row = 2;
        Component(k, i) = old_k[row];
    }
    return p;
}

Mat3 UpperOf(const double (&m)[4][4]) {
    Mat3 upper;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) upper.e[i][j] = m[i][j];
    return upper;
}

// The 3x3 block in the upper left of a 4x4 matrix that is otherwise the
// identity.
void PadInto(const Mat3& m, double (&out)[4][4]) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out[i][j] = i < 3 && j < 3 ? m.e[i][j] : (i == j ? 1.0 : 0.0);
}

}  // namespace

double PolarDecompose(const double (&m)[4][4], double (&q)[4][4], double (&s)[4][4]) noexcept {
    Mat3 q3, s3;
    const double det = PolarDecompose3(UpperOf(m), q3, s3);
    PadInto(q3, q);
    PadInto(s3, s);
    return det;
}

Vector4 SpectralDecompose(const double (&s)[4][4], double (&u)[4][4]) noexcept {
    Mat3 u3;
    const Vector4 k = SpectralDecompose3(UpperOf(s), u3);
    PadInto(u3, u);
    return k;
}

Quaternion SnuggleRotation(const Quaternion& u, Vector4& k) noexcept { return SnuggleRotation3(u, k); }

Quaternion QuaternionFromMatrix(const double (&m)[4][4]) noexcept {
    return QuaternionFromMatrix3(UpperOf(m), m[3][3]);
}

Quaternion QuaternionProduct(const Quaternion& l, const Quaternion& r) noexcept { return Multiply(l, r); }

AffineParts DecomposeAffine(const double (&m)[4][4]) noexcept {
    AffineParts parts;
    parts.t = {m[0][3], m[1][3], m[2][3], 0.0};
    Mat3 q, s;
    const double det = PolarDecompose3(UpperOf(m), q, s);
    if (det < 0.0) {
        for (auto& row : q.e)
            for (double& value : row) value = -value;
        parts.f = -1.0;
    } else {
        parts.f = 1.0;
    }
    parts.q = QuaternionFromMatrix3(q);
    Mat3 u;
    parts.k = SpectralDecompose3(s, u);
    parts.u = QuaternionFromMatrix3(u);
    parts.u = Multiply(parts.u, SnuggleRotation3(parts.u, parts.k));
    return parts;
}

}  // namespace kzr::Common
