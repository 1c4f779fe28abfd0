// Shadings: axial and nested radial shadings become gradient brushes whose
// stops are sampled from the colour function; everything XPS cannot express
// becomes an image brush over the shading rendered into an image part, or,
// with rendering off, is tessellated into solid pieces (mesh triangles, grid
// cells of a function-based shading, the circles of a radial one) drawn
// inside a canvas clipped to the shading's box.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "Common/ColorComponents.h"
#include "Common/Exception.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/GState.h"
#include "PDF/Shading/GouraudMesh.h"
#include "PDF/Shading/Shading.h"
#include "PDF/Shading/ShadingImpl.h"
#include "PDF/Shading/ShadingSampler.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "Tesselink/Helpers.h"
#include "Tesselink/RasterResources.h"
#include "Tesselink/TesselinkResources.h"
#include "Tesselink/TesselinkImpl.h"
#include "XPS/Brushes.h"
#include "XPS/Color.h"
#include "XPS/Element.h"
#include "XPS/FixedPage.h"
#include "XPS/VisualData.h"

namespace kzr::tesselink {

namespace {

using Shd = PDF::Shd::ShadingImpl;

// Sum over red, green and blue (0 to 255 each) below which two colours pass
// for one.
constexpr int kColorTolerance = 3;
constexpr int kMinGradientDepth = 6;
constexpr int kMaxGradientDepth = 20;
constexpr size_t kMaxSampledStops = 96;
// A shading box this wide or high is not converted.
constexpr double kMaxShadingExtent = 100000000.0;
// Up to this area the element clip box bounds a tessellated shading.
constexpr double kMaxInnerClipArea = 1000000.0;

struct Rgb {
    UInt8 c[3] = {0, 0, 0};
};

int Distance(const Rgb& a, const Rgb& b) {
    int d = 0;
    for (int i = 0; i < 3; ++i) d += std::abs(int(a.c[i]) - int(b.c[i]));
    return d;
}

UInt8 ToByte(double c) {
    if (!(c > 0)) return 0;
    if (c >= 1) return 255;
    return static_cast<UInt8>(static_cast<int>(255 * c + 0.5));
}

Rgb ToRgb(const PDF::ColorSpace& cs, const Common::ColorComponents& color) {
    Common::ColorComponents rgb;
    if (cs.IsEmpty())
        rgb = color;
    else
        cs.Convert2RGB(color, rgb);
    Rgb out;
    for (int i = 0; i < 3; ++i) out.c[i] = ToByte(rgb[i]);
    return out;
}

xps::Color ToColor(const Rgb& rgb) {
    return xps::Color(xps::Color::e_srgb, 1.0, rgb.c[0] / 255.0, rgb.c[1] / 255.0, rgb.c[2] / 255.0);
}

Rgb ColorAtParam(const PDF::Shading& shading, const PDF::ColorSpace& cs, double t) {
    Common::ColorComponents color;
    shading.GetColor(t, color);
    return ToRgb(cs, color);
}

// One point of the colour function; left and right are the samples of the
// interval it halves (-1 for the end samples).
struct Sample {
    double t = 0;
    Rgb color;
    double importance = 0;
    Int32 left = -1;
    Int32 right = -1;
};

class StopSampler {
public:
    StopSampler(const PDF::Shading& shading, const PDF::ColorSpace& cs, int depth)
        : m_shading(shading), m_cs(cs), m_depth(depth) {}

    // Samples between the two end samples that matter, in no order.
    std::vector<Int32> Run(double t0, double t1) {
        m_samples.clear();
        m_samples.push_back(Make(t0, -1, -1));
        m_samples.push_back(Make(t1, -1, -1));
        std::vector<Int32> result;
        Bisect(0, 1, 0, result);
        return result;
    }
    std::vector<Sample>& Samples() { return m_samples; }

private:
    Sample Make(double t, Int32 left, Int32 right) const {
        Sample s;
        s.t = t;
        s.color = ColorAtParam(m_shading, m_cs, t);
        s.left = left;
        s.right = right;
        return s;
    }
    void Raise(Int32 at, double x) {
        // The links of a sample are always older than it, so this ends. A
        // sample already this important has raised its links this far, so
        // the walk stops there: the same result without walking every path.
        Sample& s = m_samples[static_cast<size_t>(at)];
        if (s.importance >= x) return;
        s.importance = x;
        const Int32 left = s.left, right = s.right;
        if (left >= 0) Raise(left, 1.01 * x);
        if (right >= 0) Raise(right, 1.01 * x);
    }
    void Bisect(Int32 a, Int32 b, int level, std::vector<Int32>& result) {
        if (level >= m_depth) return;
        const double ta = m_samples[static_cast<size_t>(a)].t, tb = m_samples[static_cast<size_t>(b)].t;
        m_samples.push_back(Make((ta + tb) * 0.5, a, b));
        const Int32 n = static_cast<Int32>(m_samples.size() - 1);
        const Sample& sa = m_samples[static_cast<size_t>(a)];
        const Sample& sb = m_samples[static_cast<size_t>(b)];
        const Sample& sn = m_samples[static_cast<size_t>(n)];
        int err = 0;
        for (int i = 0; i < 3; ++i) err += std::abs(int(sn.color.c[i]) - ((int(sa.color.c[i]) + int(sb.color.c[i])) >> 1));
        if (err > kColorTolerance) Raise(n, (sn.t - sa.t) * err);
        Bisect(a, n, level + 1, result);
        Bisect(n, b, level + 1, result);
        if (m_samples[static_cast<size_t>(n)].importance > 0) result.push_back(n);
    }

    const PDF::Shading& m_shading;
    const PDF::ColorSpace& m_cs;
    int m_depth;
    std::vector<Sample> m_samples;
};

bool Finite(const Common::Matrix2D& m) {
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
           std::isfinite(m.h) && std::isfinite(m.v);
}

// A solid piece in page space: a polygon, or closed cubic Bezier segments
// (1 + 3k points each) for circles.
struct Piece {
    std::vector<double> points;  // x, y pairs
    bool curved = false;
    // Two closed circles (2 x 13 points) filled even-odd: a ring.
    bool even_odd = false;
    Rgb color;
};

// Collects the pieces of a shading up to the limit.
class PieceList {
public:
    explicit PieceList(size_t limit) : m_limit(limit) {}
    bool Full() const { return m_pieces.size() >= m_limit; }
    size_t Room() const { return Full() ? 0 : m_limit - m_pieces.size(); }
    bool Add(Piece&& piece) {
        if (Full()) {
            m_hit_limit = true;
            return false;
        }
        m_pieces.push_back(std::move(piece));
        return true;
    }
    void MarkLimit() { m_hit_limit = true; }
    bool HitLimit() const { return m_hit_limit; }
    const std::vector<Piece>& Pieces() const { return m_pieces; }

private:
    size_t m_limit;
    bool m_hit_limit = false;
    std::vector<Piece> m_pieces;
};

Piece Polygon(std::initializer_list<double> xy, const Rgb& color) {
    Piece p;
    p.points.assign(xy);
    p.color = color;
    return p;
}

// Triangles of a Gouraud mesh, split where their colours part by more than
// the tolerance, breadth first so that the limit cuts refinement evenly.
void TessellateMesh(const PDF::Shd::GouraudMesh& mesh, const PDF::ColorSpace& cs, const Common::Matrix2D& m,
                    double pad, PieceList& out, size_t share = SIZE_MAX) {
    // At most `share` pieces of what room is left.
    const size_t limit = std::min(out.Room(), share);
    struct Tri {
        Int32 index;
        double w[3][3];  // barycentric weights of the corners
    };
    constexpr int kMaxSplitLevels = 6;
    std::vector<Tri> current;
    for (Int32 i = 0; i < mesh.num_triangles; ++i) {
        const PDF::Shd::MeshTriangle& tri = mesh.triangles[i];
        bool valid = true;
        for (Int32 v : tri.v) valid = valid && v >= 0 && v < mesh.num_vertices;
        if (valid) current.push_back(Tri{i, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}});
    }
    if (current.size() > limit) {
        current.resize(limit);
        out.MarkLimit();
    }
    const auto color_at = [&](const Tri& t, const double* w) {
        Common::ColorComponents c;
        PDF::Shd::MeshColorAt(mesh, t.index, w[0], w[1], w[2], c);
        return ToRgb(cs, c);
    };
    std::vector<Tri> done;
    for (int level = 0; level < kMaxSplitLevels && !current.empty(); ++level) {
        std::vector<Tri> next;
        size_t budget = limit > done.size() + current.size() ? limit - done.size() - current.size() : 0;
        for (const Tri& t : current) {
            const Rgb a = color_at(t, t.w[0]), b = color_at(t, t.w[1]), c = color_at(t, t.w[2]);
            const bool differ =
                Distance(a, b) > kColorTolerance || Distance(b, c) > kColorTolerance || Distance(a, c) > kColorTolerance;
            if (!differ || budget < 3) {
                if (differ) out.MarkLimit();
                done.push_back(t);
                continue;
            }
            budget -= 3;
            double mid[3][3];
            for (int k = 0; k < 3; ++k)
                for (int j = 0; j < 3; ++j) mid[k][j] = (t.w[k][j] + t.w[(k + 1) % 3][j]) * 0.5;
            const auto push = [&](const double* p, const double* q, const double* r) {
                Tri s{t.index, {}};
                for (int j = 0; j < 3; ++j) {
                    s.w[0][j] = p[j];
                    s.w[1][j] = q[j];
                    s.w[2][j] = r[j];
                }
                next.push_back(s);
            };
            push(t.w[0], mid[0], mid[2]);
            push(mid[0], t.w[1], mid[1]);
            push(mid[2], mid[1], t.w[2]);
            push(mid[0], mid[1], mid[2]);
        }
        current.swap(next);
    }
    done.insert(done.end(), current.begin(), current.end());
    for (const Tri& t : done) {
        const PDF::Shd::MeshTriangle& tri = mesh.triangles[t.index];
        Piece p;
        for (const auto& w : t.w) {
            double x = 0, y = 0;
            for (int k = 0; k < 3; ++k) {
                x += w[k] * mesh.vertices[tri.v[k]].x;
                y += w[k] * mesh.vertices[tri.v[k]].y;
            }
            m.Mult(x, y);
            p.points.push_back(x);
            p.points.push_back(y);
        }
        // Each corner moved out from the centroid by pad, so that
        // neighbours overlap instead of leaving a seam.
        const double gx = (p.points[0] + p.points[2] + p.points[4]) / 3, gy = (p.points[1] + p.points[3] + p.points[5]) / 3;
        for (int k = 0; k < 3; ++k) {
            double& x = p.points[size_t(2 * k)];
            double& y = p.points[size_t(2 * k + 1)];
            const double len = std::hypot(x - gx, y - gy);
            if (len > 0 && std::isfinite(len)) {
                x += (x - gx) / len * pad;
                y += (y - gy) / len * pad;
            }
        }
        const double centre[3] = {(t.w[0][0] + t.w[1][0] + t.w[2][0]) / 3, (t.w[0][1] + t.w[1][1] + t.w[2][1]) / 3,
                                  (t.w[0][2] + t.w[1][2] + t.w[2][2]) / 3};
        p.color = color_at(t, centre);
        if (!out.Add(std::move(p))) break;
    }
}

// Grid cells over the page-space box, halved where the shading's colour
// varies across a cell by more than the tolerance, down to min_size.
void TessellateGrid(const PDF::Shd::ShadingSampler& sampler, const PDF::ColorSpace& cs,
                    const Common::Matrix2D& inverse, const PDF::Rect& box, double min_size, double pad,
                    PieceList& out) {
    struct Cell {
        double x1, y1, x2, y2;
    };
    const auto sample = [&](double x, double y, Rgb& rgb) {
        inverse.Mult(x, y);
        Common::ColorComponents c;
        if (!sampler.ColorAt(x, y, c)) return false;
        rgb = ToRgb(cs, c);
        return true;
    };
    constexpr int kStartCells = 16;
    std::vector<Cell> current;
    const double w = (box.x2 - box.x1) / kStartCells, h = (box.y2 - box.y1) / kStartCells;
    for (int j = 0; j < kStartCells; ++j)
        for (int i = 0; i < kStartCells; ++i)
            current.push_back(Cell{box.x1 + i * w, box.y1 + j * h, box.x1 + (i + 1) * w, box.y1 + (j + 1) * h});
    // Each cell is halved at most this often on a side.
    constexpr int kMaxSplitLevels = 16;
    std::vector<Cell> done;
    for (int level = 0; level <= kMaxSplitLevels && !current.empty(); ++level) {
        std::vector<Cell> next;
        size_t budget = out.Room() > done.size() + current.size() ? out.Room() - done.size() - current.size() : 0;
        for (const Cell& c : current) {
            Rgb s[5];
            const bool p[5] = {sample(c.x1, c.y1, s[0]), sample(c.x2, c.y1, s[1]), sample(c.x2, c.y2, s[2]),
                               sample(c.x1, c.y2, s[3]), sample((c.x1 + c.x2) / 2, (c.y1 + c.y2) / 2, s[4])};
            // Halved only across the direction in which the colour changes.
            const auto parts = [&](int a, int b) {
                return p[a] != p[b] || (p[a] && p[b] && Distance(s[a], s[b]) > kColorTolerance);
            };
            bool split_x = parts(0, 1) || parts(3, 2);
            bool split_y = parts(0, 3) || parts(1, 2);
            if (!split_x && !split_y && (parts(0, 4) || parts(2, 4))) split_x = split_y = true;
            if (c.x2 - c.x1 <= min_size) split_x = false;
            if (c.y2 - c.y1 <= min_size) split_y = false;
            const size_t extra = split_x && split_y ? 3 : 1;
            if ((!split_x && !split_y) || level == kMaxSplitLevels || budget < extra) {
                if (split_x || split_y) out.MarkLimit();
                done.push_back(c);
                continue;
            }
            budget -= extra;
            const double mx = split_x ? (c.x1 + c.x2) / 2 : c.x2, my = split_y ? (c.y1 + c.y2) / 2 : c.y2;
            next.push_back(Cell{c.x1, c.y1, mx, my});
            if (split_x) next.push_back(Cell{mx, c.y1, c.x2, my});
            if (split_y) next.push_back(Cell{c.x1, my, mx, c.y2});
            if (split_x && split_y) next.push_back(Cell{mx, my, c.x2, c.y2});
        }
        current.swap(next);
    }
    done.insert(done.end(), current.begin(), current.end());
    for (const Cell& c : done) {
        Rgb rgb;
        if (!sample((c.x1 + c.x2) / 2, (c.y1 + c.y2) / 2, rgb)) continue;
        // Neighbours overlap a little, so that no seam shows between them.
        const double x1 = c.x1 - pad, y1 = c.y1 - pad, x2 = c.x2 + pad, y2 = c.y2 + pad;
        if (!out.Add(Polygon({x1, y1, x2, y1, x2, y2, x1, y2}, rgb))) break;
    }
}

// A circle of shading space as four cubic arcs in page space, appended to
// the piece's points.
void AddCircle(Piece& p, const Common::Matrix2D& m, double cx, double cy, double r) {
    constexpr double k = 0.5522847498307936;
    const double pts[13][2] = {{cx + r, cy},         {cx + r, cy + k * r}, {cx + k * r, cy + r}, {cx, cy + r},
                               {cx - k * r, cy + r}, {cx - r, cy + k * r}, {cx - r, cy},         {cx - r, cy - k * r},
                               {cx - k * r, cy - r}, {cx, cy - r},         {cx + k * r, cy - r}, {cx + r, cy - k * r},
                               {cx + r, cy}};
    for (const auto& pt : pts) {
        double x = pt[0], y = pt[1];
        m.Mult(x, y);
        p.points.push_back(x);
        p.points.push_back(y);
    }
}

// A radial shading XPS cannot express: the ring each step of the circles'
// parameter sweeps (the points inside one of its two circles but not the
// other), painted in order of the parameter so that where circles cross
// the larger parameter wins, as it does in the shading.
void TessellateRadial(const PDF::Shading& shading, const PDF::ColorSpace& cs, const Common::Matrix2D& m,
                      const PDF::Rect& shading_box, double min_step, PieceList& out) {
    double x0, y0, r0, x1, y1, r1;
    shading.GetCoords(x0, y0, r0, x1, y1, r1);
    const double t0 = shading.GetParamStart(), t1 = shading.GetParamEnd();
    const double dx = x1 - x0, dy = y1 - y0, dr = r1 - r0;
    // How far the geometry moves per unit of s, in shading units.
    const double speed = std::fabs(dr) + std::hypot(dx, dy);
    if (!(speed > 0) || !std::isfinite(speed)) return;
    // The parameter of the circle that paints a point: the larger root of
    // |p - c(s)| = r(s) with r(s) >= 0 (none when no circle passes there).
    const auto param_of = [&](double px, double py, double& out_s) {
        const double qx = px - x0, qy = py - y0;
        const double a = dx * dx + dy * dy - dr * dr, b = -2 * (qx * dx + qy * dy + r0 * dr),
                     c = qx * qx + qy * qy - r0 * r0;
        double roots[2];
        int n = 0;
        if (std::fabs(a) < 1e-12 * (dx * dx + dy * dy + dr * dr)) {
            if (b != 0) roots[n++] = -c / b;
        } else {
            const double disc = b * b - 4 * a * c;
            if (disc < 0) return false;
            const double root = std::sqrt(disc);
            roots[n++] = (-b + root) / (2 * a);
            roots[n++] = (-b - root) / (2 * a);
        }
        bool found = false;
        for (int i = 0; i < n; ++i)
            if (std::isfinite(roots[i]) && r0 + roots[i] * dr >= 0 && (!found || roots[i] > out_s)) {
                out_s = roots[i];
                found = true;
            }
        return found;
    };
    // The parameters the box needs, from points along its edges: a circle
    // that reaches inside the box crosses its edges as the family moves on.
    double s_low = 0, s_high = 1;
    constexpr int kEdgeSamples = 64;
    for (int i = 0; i <= kEdgeSamples; ++i) {
        const double f = double(i) / kEdgeSamples;
        const double xs[4] = {shading_box.x1 + f * (shading_box.x2 - shading_box.x1), shading_box.x2,
                              shading_box.x1 + f * (shading_box.x2 - shading_box.x1), shading_box.x1};
        const double ys[4] = {shading_box.y1, shading_box.y1 + f * (shading_box.y2 - shading_box.y1), shading_box.y2,
                              shading_box.y1 + f * (shading_box.y2 - shading_box.y1)};
        for (int k = 0; k < 4; ++k) {
            double t = 0;
            if (!param_of(xs[k], ys[k], t)) continue;
            s_low = std::min(s_low, t);
            s_high = std::max(s_high, t);
        }
    }
    // The circles' parameter range painted: [0, 1] and what Extend adds,
    // never past a radius of 0.
    double s_start = 0, s_end = 1;
    if (shading.IsExtendStart()) s_start = dr > 0 ? -r0 / dr : s_low;
    if (shading.IsExtendEnd()) s_end = dr < 0 ? -r0 / dr : s_high;
    // A few steps more, for what lies between the samples.
    const double margin = 4 * std::max(min_step / speed, 1e-9);
    if (shading.IsExtendStart() && !(dr > 0)) s_start -= margin;
    if (shading.IsExtendEnd() && !(dr < 0)) s_end += margin;
    s_start = std::max(s_start, -1e6);
    s_end = std::min(s_end, 1e6);
    if (!(s_end > s_start)) return;
    // Steps of about two device pixels of movement.
    const double step_s = std::max(min_step / speed, 1e-9);
    const double wanted = std::ceil((s_end - s_start) / step_s);
    const size_t room = out.Room();
    const size_t steps = static_cast<size_t>(std::clamp(wanted, 1.0, double(room)));
    if (double(steps) < wanted) out.MarkLimit();
    const auto s_at = [&](size_t i) { return s_start + (s_end - s_start) * double(i) / double(steps); };
    const auto color_at = [&](double s) {
        return ColorAtParam(shading, cs, t0 + std::clamp(s, 0.0, 1.0) * (t1 - t0));
    };
    for (size_t i = 0; i < steps; ++i) {
        // Each ring reaches back over its predecessor by one step, so that
        // no seam shows; the later ring paints over the overlap.
        const double inner = s_at(i == 0 ? 0 : i - 1), outer = s_at(i + 1);
        Piece p;
        p.curved = true;
        p.even_odd = true;
        p.color = color_at((s_at(i) + outer) / 2);
        AddCircle(p, m, x0 + inner * dx, y0 + inner * dy, std::max(0.0, r0 + inner * dr));
        AddCircle(p, m, x0 + outer * dx, y0 + outer * dy, std::max(0.0, r0 + outer * dr));
        if (!out.Add(std::move(p))) break;
    }
}

void AddPieceData(xps::ElementFactory& builder, const Piece& piece) {
    builder.Clear();
    builder.SetFillRule(!piece.even_odd);
    const std::vector<double>& p = piece.points;
    if (p.size() < 6) return;
    if (piece.curved) {
        constexpr size_t kCircle = 26;  // numbers of one circle
        for (size_t at = 0; at + kCircle <= p.size(); at += kCircle) {
            builder.MoveTo(false, p[at], p[at + 1]);
            for (size_t i = at + 2; i + 5 < at + kCircle; i += 6)
                builder.CurveTo(false, p[i], p[i + 1], p[i + 2], p[i + 3], p[i + 4], p[i + 5]);
            builder.ClosePath();
        }
        return;
    }
    builder.MoveTo(false, p[0], p[1]);
    for (size_t i = 2; i + 1 < p.size(); i += 2) builder.LineTo(false, p[i], p[i + 1]);
    builder.ClosePath();
}

bool Extend(SDF::Obj* dict, bool& ext0, bool& ext1) {
    ext0 = ext1 = false;
    SDF::Obj* extend = dict && dict->IsDict() ? dict->FindObj(SDF::Name("Extend")) : nullptr;
    if (!extend || !extend->IsArray()) return false;
    SDF::Obj* a = extend->Size() > 0 ? extend->GetAt(0) : nullptr;
    SDF::Obj* b = extend->Size() > 1 ? extend->GetAt(1) : nullptr;
    ext0 = a && a->IsBool() && a->GetBool();
    ext1 = b && b->IsBool() && b->GetBool();
    return true;
}

}  // namespace

bool TesselinkImpl::IsVectorGradient(const PDF::Shading& shading) {
    const int type = shading.GetType();
    if (type == Shd::e_axial_shading) return true;
    if (type != Shd::e_radial_shading) return false;
    double x0, y0, r0, x1, y1, r1;
    shading.GetCoords(x0, y0, r0, x1, y1, r1);
    const double d = std::hypot(x1 - x0, y1 - y0);
    if (std::max(r0, r1) > std::min(r0, r1) + d) return true;
    if (!(r1 == 0 || r0 > r1)) return false;
    bool ext0 = false, ext1 = false;
    if (!Extend(shading.GetSDFObj(), ext0, ext1)) return r1 == 0;
    if (ext0) return false;
    return r1 == 0 || ext1;
}

bool TesselinkImpl::IsDrawableShading(const PDF::Shading& shading) {
    const int type = shading.GetType();
    if (type == Shd::e_axial_shading) {
        double x0, y0, x1, y1;
        shading.GetCoords(x0, y0, x1, y1);
        return !(ApproximatelyEqual(x0, x1) && ApproximatelyEqual(y0, y1));
    }
    if (type == Shd::e_radial_shading) {
        double x0, y0, r0, x1, y1, r1;
        shading.GetCoords(x0, y0, r0, x1, y1, r1);
        return !(ApproximatelyEqual(r0, 0) && ApproximatelyEqual(r1, 0));
    }
    return true;
}

void TesselinkImpl::BuildGradientStops(xps::Brush& brush, const PDF::Shading& shading, int depth, bool reversed,
                                       double start_offset) {
    const double o = start_offset;
    bool ext0 = false, ext1 = false;
    Extend(shading.GetSDFObj(), ext0, ext1);
    const size_t limit = kMaxSampledStops + (ext0 ? 1 : 0) + (ext1 ? 1 : 0);
    const double t0 = shading.GetParamStart(), t1 = shading.GetParamEnd();
    const PDF::ColorSpace cs = shading.GetColorSpace();

    StopSampler sampler(shading, cs, std::clamp(depth, 0, kMaxGradientDepth));
    std::vector<Int32> chosen = sampler.Run(t0, t1);
    std::vector<Sample>& all = sampler.Samples();
    if (chosen.size() > limit) {
        std::stable_sort(chosen.begin(), chosen.end(), [&](Int32 a, Int32 b) {
            return DefinitelyLessThan(all[static_cast<size_t>(b)].importance, all[static_cast<size_t>(a)].importance);
        });
        chosen.resize(limit);
    }
    std::vector<Sample> samples;
    samples.reserve(chosen.size() + 2);
    for (Int32 i : chosen) samples.push_back(all[static_cast<size_t>(i)]);
    samples.push_back(all[0]);
    samples.push_back(all[1]);
    std::stable_sort(samples.begin(), samples.end(),
                     [&](const Sample& a, const Sample& b) { return reversed ? a.t > b.t : a.t < b.t; });

    const double span = t1 - t0;
    const auto offset = [&](double t) {
        if (span == 0) return o;
        return reversed ? o + (1 - o) * (t1 - t) / span : o + (1 - o) * (t - t0) / span;
    };
    xps::Color background(xps::Color::e_srgb, 0, 0, 0, 0);
    if (shading.HasBackground()) {
        Common::ColorComponents rgb;
        cs.Convert2RGB(shading.GetBackground(), rgb);
        background = xps::Color(xps::Color::e_srgb, 1.0, rgb[0], rgb[1], rgb[2]);
    }

    std::vector<xps::GradientStop> stops;
    if ((!ext0 && !reversed) || (!ext1 && reversed)) stops.push_back({background, o});
    const auto add = [&](const Sample& s) { stops.push_back({ToColor(s.color), offset(s.t)}); };
    add(samples.front());
    const Sample* last = &samples.front();
    for (size_t i = 1; i + 1 < samples.size(); ++i) {
        const Sample& next = samples[i + 1];
        int err = 0;
        for (int k = 0; k < 3; ++k)
            err += std::abs(int(samples[i].color.c[k]) - ((int(last->color.c[k]) + int(next.color.c[k])) >> 1));
        if (err > kColorTolerance) {
            add(samples[i]);
            last = &samples[i];
        }
    }
    add(samples.back());
    if ((!ext0 && reversed) || (!ext1 && !reversed)) stops.push_back({background, 1.0});
    brush.SetGradientStops(stops);
}

std::unique_ptr<xps::Brush> TesselinkImpl::MakeLinearGradientBrush(const PDF::Shading& shading,
                                                                   const Common::Matrix2D& matrix, int depth,
                                                                   double opacity) {
    double x0, y0, x1, y1;
    shading.GetCoords(x0, y0, x1, y1);
    auto brush = std::make_unique<xps::LinearGradientBrush>();
    // The matrix goes into the end points where it can: some readers place
    // a transformed gradient brush wrongly. The lines of equal colour, at
    // right angles to the axis, map to lines along u; the new axis is at
    // right angles to u and reaches the image of the end point's line.
    const double px = -(y1 - y0), py = x1 - x0;  // along the lines of equal colour
    const double lx = matrix.a * px + matrix.c * py, ly = matrix.b * px + matrix.d * py;
    const double nn = lx * lx + ly * ly;
    double sx = x0, sy = y0, ex = x1, ey = y1;
    matrix.Mult(sx, sy);
    matrix.Mult(ex, ey);
    if (nn > 0 && std::isfinite(nn) && std::fabs(matrix.Determinant()) > 0) {
        const double nx = -ly, ny = lx;  // at right angles to the lines
        const double k = ((ex - sx) * nx + (ey - sy) * ny) / nn;
        brush->SetGradientOrigin(xps::Point{sx, sy});
        brush->SetGradientEnd(xps::Point{sx + k * nx, sy + k * ny});
    } else {
        brush->SetGradientOrigin(xps::Point{x0, y0});
        brush->SetGradientEnd(xps::Point{x1, y1});
        brush->SetTransform(matrix);
    }
    brush->SetOpacity(opacity);
    BuildGradientStops(*brush, shading, depth, false, 0);
    return brush;
}

std::unique_ptr<xps::Brush> TesselinkImpl::MakeRadialGradientBrush(const PDF::Shading& shading,
                                                                   const Common::Matrix2D& matrix, int depth,
                                                                   double opacity) {
    double x0, y0, r0, x1, y1, r1;
    shading.GetCoords(x0, y0, r0, x1, y1, r1);
    const bool reversed = r0 > r1;
    const double cx = reversed ? x1 : x0, cy = reversed ? y1 : y0, r = reversed ? r1 : r0;
    double bx = reversed ? x0 : x1, by = reversed ? y0 : y1, big = reversed ? r0 : r1;
    double fx = cx, fy = cy;
    if (!ApproximatelyEqual(r, 0)) {
        const double k = big / r - 1;
        if (k != 0 && std::isfinite(k)) {
            fx = cx + (cx - bx) / k;
            fy = cy + (cy - by) / k;
        }
    }
    double start = 0;
    if (!ApproximatelyEqual(r, 0)) {
        const double denom = std::hypot(fx - bx, fy - by) + big;
        if (denom > 0) start = (std::hypot(fx - cx, fy - cy) + r) / denom;
    }
    auto brush = std::make_unique<xps::RadialGradientBrush>();
    // A matrix that keeps circles circles goes into the geometry, as for
    // linear gradients; any other stays the brush's transform.
    const double scale = std::sqrt(std::fabs(matrix.Determinant()));
    const bool similar = (ApproximatelyEqual(matrix.a, matrix.d) && ApproximatelyEqual(matrix.b, -matrix.c)) ||
                         (ApproximatelyEqual(matrix.a, -matrix.d) && ApproximatelyEqual(matrix.b, matrix.c));
    if (similar && scale > 0 && std::isfinite(scale)) {
        matrix.Mult(fx, fy);
        matrix.Mult(bx, by);
        big *= scale;
    } else {
        brush->SetTransform(matrix);
    }
    brush->SetGradientOrigin(xps::Point{fx, fy});
    brush->SetGradientEnd(xps::Point{bx, by});
    brush->SetRadialXRadius(big);
    brush->SetRadialYRadius(big);
    brush->SetOpacity(opacity);
    BuildGradientStops(*brush, shading, depth, reversed, start);
    return brush;
}

void TesselinkImpl::ProcessShadingElement(PDF::Element& element) {
    if (!IsFillVisible(element)) return;
    const Common::Matrix2D m = element.GetCTM();
    Common::Matrix2D o = m_transform_stack.back();
    o *= m.Inverse();
    GuardShading([&] { ConvertShading(nullptr, element.GetShading(), m, o, true); });
}

void TesselinkImpl::ProcessShading(xps::Element* target, const PDF::Shading& shading, const Common::Matrix2D& m,
                                   const Common::Matrix2D& o, bool is_fill) {
    GuardShading([&] { ConvertShading(target, shading, m, o, is_fill); });
}

template <class Convert>
void TesselinkImpl::GuardShading(Convert&& convert) {
    try {
        convert();
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        // One shading that fails costs that shading, not the page.
        std::snprintf(m_text_buffer, sizeof m_text_buffer, "Page %u: shading skipped. ", CurrentPdfPageNumber());
        ReportException(m_text_buffer, e.GetMessage());
    }
}

void TesselinkImpl::DrawShadingImage(xps::Element* target, const PDF::Shading& shading, const Common::Matrix2D& m,
                                     const Common::Matrix2D& o, const PDF::Rect& box, double opacity, bool is_fill) {
    UInt32 pw = 0, ph = 0;
    ShadingImageSize(m_context, box.Width(), box.Height(), pw, ph);
    // The box onto the whole pixel area, also where the size was capped or
    // shrunk: the image brush stretches its pixels over the box.
    const double sx = pw / box.Width(), sy = ph / box.Height();
    Common::Matrix2D to_pixels(sx, 0, 0, sy, -box.x1 * sx, -box.y1 * sy);
    to_pixels *= m;
    // The Background is painted only under a pattern's fill or stroke.
    XPSResource* image = mp_images->NewShadingImage(shading.GetSDFObj(), box, to_pixels, target == nullptr);
    AddUsedResource(image);
    auto brush = std::make_unique<xps::ImageBrush>();
    brush->SetImageSource(xps::URI(m_context.GetImagesFolder() + image->m_part_name));
    brush->SetOpacity(opacity);
    brush->SetViewBox(xps::Rect{0, 0, double(pw), double(ph)});
    brush->SetViewPort(xps::Rect{box.x1, box.y1, box.x2, box.y2});
    if (target) {
        brush->SetTransform(o);
        if (is_fill)
            target->SetFill(std::move(brush));
        else
            target->SetStroke(std::move(brush));
        return;
    }
    std::unique_ptr<xps::Element> owner;
    xps::Element& path = NewPath(owner);
    path.SetRenderTransform(o);
    mp_factory->SetRectangle(xps::Rect{box.x1, box.y1, box.x2, box.y2}, true);
    path.SetPathData(&mp_factory->GetPathDataBuilder());
    if (!m_soft_mask_stack.back().empty()) ApplySoftMask(path, Common::Matrix2D());
    path.SetFill(std::move(brush));
    path.SetBlendMode(m_blend_mode_stack.back());
    EmitElement(path, owner);
}

void TesselinkImpl::ConvertShading(xps::Element* target, const PDF::Shading& shading, const Common::Matrix2D& m,
                                   const Common::Matrix2D& o, bool is_fill) {
    const bool vector = IsVectorGradient(shading);
    const double opacity = is_fill ? m_fill_opacity_stack.back() : m_stroke_opacity_stack.back();

    PDF::Rect clip = m_visible_area_stack.back();
    if (!vector) {
        const PDF::Rect& inner = m_clip_box_stack.back();
        if (std::fabs(inner.x2 - inner.x1) * std::fabs(inner.y2 - inner.y1) <= kMaxInnerClipArea) clip = inner;
    }
    const PDF::Rect bbox = shading.GetBBox();
    PDF::Rect box;
    bool has_box = false;
    if (bbox.Width() != 0 && bbox.Height() != 0) {
        PDF::Rect::IntersectRect(box, TransformRectBBox(m, bbox), clip);
        has_box = true;
    } else {
        box = clip;
        box.Normalize();
    }
    KZR_VERIFY(box.Width() < kMaxShadingExtent && box.Height() < kMaxShadingExtent,
               "A conversion error has occurred.");

    const auto set_brush = [&](std::unique_ptr<xps::Brush> brush) {
        if (is_fill)
            target->SetFill(std::move(brush));
        else
            target->SetStroke(std::move(brush));
    };
    // A singular matrix squeezes the shading onto a line or a point.
    const Common::Matrix2D inverse = m.Inverse();
    const bool flat = !(std::fabs(m.Determinant()) > 0) || !Finite(m) || !Finite(o) || !Finite(inverse);
    if (!IsDrawableShading(shading) || box.Width() == 0 || box.Height() == 0 || flat) {
        if (target) set_brush(std::make_unique<xps::SolidColorBrush>());
        return;
    }

    UInt32 pw = 0, ph = 0;
    const UInt32 resolution = m_context.GetRasterSize(box.Width(), box.Height(), pw, ph);

    if (vector) {
        int depth = static_cast<int>(std::ceil(std::log2(double(std::max(pw, ph)))));
        depth = std::clamp(depth, kMinGradientDepth, kMaxGradientDepth);
        Common::Matrix2D brush_matrix;
        std::unique_ptr<xps::Element> owner;
        xps::Element* path = nullptr;
        if (!target) {
            path = &NewPath(owner);
            if (has_box) {
                Common::Matrix2D om = o;
                om *= m;
                path->SetRenderTransform(om);
                mp_factory->SetRectangle(xps::Rect{bbox.x1, bbox.y1, bbox.x2, bbox.y2}, true);
                path->SetPathData(&mp_factory->GetPathDataBuilder());
                if (!m_soft_mask_stack.back().empty()) ApplySoftMask(*path, inverse);
            } else {
                // The box in shading space under O x M rather than the box
                // under O with the brush transformed by M: the same paint,
                // and readers that place transformed gradient brushes
                // wrongly meet none.
                Common::Matrix2D om = o;
                om *= m;
                path->SetRenderTransform(om);
                double xs[4] = {box.x1, box.x2, box.x2, box.x1}, ys[4] = {box.y1, box.y1, box.y2, box.y2};
                mp_factory->Clear();
                mp_factory->SetFillRule(true);
                for (int i = 0; i < 4; ++i) {
                    inverse.Mult(xs[i], ys[i]);
                    if (i == 0)
                        mp_factory->MoveTo(false, xs[i], ys[i]);
                    else
                        mp_factory->LineTo(false, xs[i], ys[i]);
                }
                mp_factory->ClosePath();
                path->SetPathData(&mp_factory->GetPathDataBuilder());
                if (!m_soft_mask_stack.back().empty()) ApplySoftMask(*path, inverse);
            }
        } else {
            brush_matrix = o;
            brush_matrix *= m;
        }
        std::unique_ptr<xps::Brush> brush = shading.GetType() == Shd::e_axial_shading
                                                ? MakeLinearGradientBrush(shading, brush_matrix, depth, opacity)
                                                : MakeRadialGradientBrush(shading, brush_matrix, depth, opacity);
        if (target) {
            set_brush(std::move(brush));
            return;
        }
        path->SetFill(std::move(brush));
        path->SetBlendMode(m_blend_mode_stack.back());
        EmitElement(*path, owner);
        return;
    }

    if (m_context.m_rendering_allowed) {
        DrawShadingImage(target, shading, m, o, box, opacity, is_fill);
        return;
    }
    // Without rendering the shading is tessellated, and the page says it
    // would need rendering.
    m_needs_rendering_reported = true;

    // Tessellation: all pieces are computed before any markup is written,
    // so that a failing function leaves no open canvas behind.
    PieceList pieces(kMaxShadingPieces);
    const PDF::ColorSpace cs = shading.GetColorSpace();
    // About one device pixel, in points.
    const double pixel = 72.0 / std::max<UInt32>(resolution, 1);
    if (target && shading.HasBackground())
        pieces.Add(Polygon({box.x1, box.y1, box.x2, box.y1, box.x2, box.y2, box.x1, box.y2},
                           ToRgb(cs, shading.GetBackground())));
    const int type = shading.GetType();
    if (type == Shd::e_free_gouraud_shading || type == Shd::e_lattice_gouraud_shading) {
        TessellateMesh(shading.GetGouraudMesh(), cs, m, pixel / 2, pieces);
    } else if (type == Shd::e_coons_shading || type == Shd::e_tensor_shading) {
        // Patches are flattened to within a device pixel of the page box.
        Common::Matrix2D device(1 / pixel, 0, 0, 1 / pixel, -box.x1 / pixel, -box.y1 / pixel);
        device *= m;
        const SDF::Rect device_clip(0, 0, (box.x2 - box.x1) / pixel, (box.y2 - box.y1) / pixel);
        // When that gives more triangles than there is room for pieces, the
        // patches are flattened more coarsely, and each patch gets its share
        // of the room: every patch is drawn, rather than the first ones in
        // fine detail and none of the rest.
        std::vector<PDF::Shd::GouraudMesh> meshes;
        double tolerance = 1.0;
        for (int coarser = 0;; ++coarser) {
            shading.GetGouraudMeshes(meshes, device, device_clip, true, tolerance);
            size_t triangles = 0;
            for (const auto& mesh : meshes) triangles += static_cast<size_t>(std::max<Int32>(mesh.num_triangles, 0));
            if (triangles <= pieces.Room() / 2 || coarser == kMaxPatchCoarsening) break;
            tolerance *= 4;
        }
        for (size_t i = 0; i < meshes.size(); ++i)
            TessellateMesh(meshes[i], cs, m, pixel / 2, pieces, pieces.Room() / (meshes.size() - i));
    } else if (type == Shd::e_radial_shading) {
        TessellateRadial(shading, cs, m, TransformRectBBox(inverse, box), pixel * 2 / std::max(1e-12, m.DiagonalScale()), pieces);
    } else {
        PDF::Shd::ShadingSampler sampler(*shading.GetImpl());
        if (!sampler.PaintsNothing()) TessellateGrid(sampler, cs, inverse, box, pixel * 2, pixel / 2, pieces);
    }
    if (pieces.HitLimit()) {
        std::snprintf(m_text_buffer, sizeof m_text_buffer,
                      "Page %u: shading drawn with at most %u pieces; its finer colour steps are left out.",
                      CurrentPdfPageNumber(), static_cast<unsigned>(kMaxShadingPieces));
        ReportError(m_text_buffer);
    }

    mp_factory->SetRectangle(xps::Rect{box.x1, box.y1, box.x2, box.y2}, true);
    if (!target) {
        std::unique_ptr<xps::Element> owner;
        xps::Element& canvas = NewCanvas(owner);
        canvas.SetRenderTransform(o);
        canvas.SetClip(&mp_factory->GetPathDataBuilder());
        if (DefinitelyLessThan(opacity, 1.0)) canvas.SetOpacity(opacity);
        if (!m_soft_mask_stack.back().empty()) ApplySoftMask(canvas, Common::Matrix2D());
        canvas.SetBlendMode(m_blend_mode_stack.back());
        EmitElement(canvas, owner);
        for (const Piece& piece : pieces.Pieces()) {
            std::unique_ptr<xps::Element> path_owner;
            xps::Element& path = NewPath(path_owner);
            AddPieceData(*mp_factory, piece);
            path.SetPathData(&mp_factory->GetPathDataBuilder());
            path.SetFill(std::make_unique<xps::SolidColorBrush>(ToColor(piece.color)));
            EmitElement(path, path_owner);
        }
        WriteCanvasEnd();
        return;
    }

    // A path filled with a tessellated shading is drawn as a canvas clipped
    // to the path, holding the pieces, and the path keeps only its stroke:
    // libgxps draws an untiled visual brush inside a clip or a moved canvas
    // only in part, or not at all, while every reader draws clipped canvases.
    // Only for a path that the caller emits next; the path is the factory's
    // shared element, so nothing here borrows it.
    if (is_fill && CanFillBeforePath(*target)) {
        OpenPathFillCanvases(*target, opacity);
        std::unique_ptr<xps::Element> to_page = mp_factory->NewCanvas();
        to_page->SetRenderTransform(o);
        std::unique_ptr<xps::Element> box_clip = mp_factory->NewCanvas();
        box_clip->SetClip(&mp_factory->GetPathDataBuilder());
        EmitOwned(std::move(to_page));
        EmitOwned(std::move(box_clip));
        for (const Piece& piece : pieces.Pieces()) {
            std::unique_ptr<xps::Element> path = mp_factory->NewPath();
            AddPieceData(*mp_factory, piece);
            path->SetPathData(&mp_factory->GetPathDataBuilder());
            path->SetFill(std::make_unique<xps::SolidColorBrush>(ToColor(piece.color)));
            EmitOwned(std::move(path));
        }
        for (int i = 0; i < 4; ++i) WriteCanvasEnd();
        target->SetFill(std::unique_ptr<xps::Brush>());
        return;
    }

    auto visual = std::make_unique<xps::VisualData>();
    std::unique_ptr<xps::Element> canvas = mp_factory->NewCanvas();
    canvas->SetClip(&mp_factory->GetPathDataBuilder());
    visual->AddElement(std::move(canvas));
    for (const Piece& piece : pieces.Pieces()) {
        std::unique_ptr<xps::Element> path = mp_factory->NewPath();
        AddPieceData(*mp_factory, piece);
        path->SetPathData(&mp_factory->GetPathDataBuilder());
        path->SetFill(std::make_unique<xps::SolidColorBrush>(ToColor(piece.color)));
        visual->AddElement(std::move(path));
    }
    visual->AddCanvasEnd();
    auto brush = std::make_unique<xps::VisualBrush>();
    const xps::Rect area{box.x1, box.y1, box.x2, box.y2};
    brush->SetViewBox(area);
    brush->SetViewPort(area);
    brush->SetTransform(o);
    brush->SetOpacity(opacity);
    brush->SetVisualData(std::move(visual));
    set_brush(std::move(brush));
}

}  // namespace kzr::tesselink
