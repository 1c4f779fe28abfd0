#include "PDF/Annots/CloudyBorder.h"

#include <algorithm>
#include <cmath>

namespace kzr::PDF::Annots {

namespace {

constexpr double kCloudyPi = 3.14159265358979323846;

double CloudyDegrees(double radians) {
    return std::fmod(radians + 2 * kCloudyPi, 2 * kCloudyPi) * (1 / kCloudyPi) * 180;
}

}  // namespace

void BuildCloudyPath(const Point* p, std::size_t n, bool has_intensity, double intensity, CloudyPath& out) {
    out = CloudyPath();
    if (n < 3) return;
    out.empty = false;

    double s = kCloudyDefaultSpacing;
    if (has_intensity) {
        if (std::isnan(intensity)) intensity = 0;
        if (intensity < kCloudyStraightBelow) {
            out.start = p[0];
            out.lines.assign(p + 1, p + n);
            return;
        }
        // Infinite for huge intensities: every edge then gets one bump.
        s = kCloudyIntensityFactor * intensity;
    }

    // The shoelace sign picks the side the bumps bulge to. NaN (from
    // non-finite points) counts as negative.
    double area = 0;
    for (std::size_t i = 1; i < n; ++i) area += (p[i].x - p[i - 1].x) * (p[i - 1].y + p[i].y);
    const double d = area >= 0 ? 1 : -1;
    const bool sweep = d < 0;

    const std::size_t edges = n - 1;
    const double cap = static_cast<double>(std::max<std::size_t>(1, kMaxCloudyArcs / edges));

    double pdx = p[0].x - p[n - 2].x;
    double pdy = p[0].y - p[n - 2].y;
    bool started = false;
    Point start = p[0];
    double first_step = s;
    double prev_step = s;
    double rotation = 0;
    bool close_large = true;

    for (std::size_t i = 0; i < edges; ++i) {
        const double dx = p[i + 1].x - p[i].x;
        const double dy = p[i + 1].y - p[i].y;
        const double len = std::hypot(dx, dy);
        // NaN and infinite lengths come from non-finite points: skipped
        // like the degenerate ones, so every point drawn is finite.
        if (!(len > kCloudyDegenerateEdge) || !std::isfinite(len)) continue;

        // Bounded in double before the conversion: len / s can be far
        // beyond any integer.
        const double bumps = std::min(std::max(std::floor(len / s), 1.0), cap);
        const std::size_t k = static_cast<std::size_t>(bumps);
        const double t = len / bumps;
        const double ux = dx / len;
        const double uy = dy / len;
        const double angle = CloudyDegrees(std::atan2(uy, ux));
        const double sx = ux * t;
        const double sy = uy * t;
        const double c = pdx * dy - pdy * dx;
        Point q(p[i].x - sx / 2, p[i].y - sy / 2);

        std::size_t j = 0;
        if (!started) {
            q.x += sx;
            q.y += sy;
            start = q;
            close_large = d * c < 0;
            out.start = q;
            first_step = t;
            j = 1;
            started = true;
        }
        for (; j < k; ++j) {
            q.x += sx;
            q.y += sy;
            CloudyArc arc;
            arc.sweep = sweep;
            arc.end = q;
            if (j == 0) {
                // Joins the previous edge's last bump across the corner.
                arc.radius = (prev_step + t) / 4;
                arc.rotation = rotation;
                arc.large_arc = d * c < 0;
            } else {
                arc.radius = t / 2;
                arc.rotation = angle;
            }
            out.arcs.push_back(arc);
        }
        rotation = angle;
        prev_step = t;
        pdx = dx;
        pdy = dy;
    }

    if (!started) out.start = p[0];
    CloudyArc closing;
    closing.radius = (prev_step + first_step) / 4;
    closing.rotation = rotation;
    closing.large_arc = close_large;
    closing.sweep = sweep;
    closing.end = start;
    out.arcs.push_back(closing);
}

}  // namespace kzr::PDF::Annots
