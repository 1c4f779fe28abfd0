// Appearances of the text-markup kinds: one mark per quadrilateral, a
// rounded, multiplied fill for highlights and a stroked line or wave for
// underlines, strike-outs and squiggly underlines.
#include "PDF/Annots/TextMarkup.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Common/Exception.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/AnnotColorState.h"
#include "PDF/Annots/AppearanceStream.h"
#include "PDF/Color/ComponentColorSpaces.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/GState.h"
#include "PDF/PDFLimits.h"

namespace kzr::PDF::Annots {

namespace {

constexpr char kTextMarkupAppFile[] = "PDF/Annots/TextMarkupAppearances";
// The wave's angles use this value of pi, so that the curves come out as
// they always have.
constexpr double kSquigglyPi = 3.1415926;
// Height of a strike-out line above the base, as a share of the side.
constexpr double kStrikeOutRise = 0.42857;

// Finite corners whose box, grown by its diagonal, is finite too: every
// point a mark puts within that reach of the quadrilateral (wave control
// points, rounded corners) then stays a number.
bool MarkupQuadIsFinite(const Quad& q) {
    for (int k = 0; k < 4; ++k) {
        if (!std::isfinite(q[k].x) || !std::isfinite(q[k].y)) return false;
    }
    const Rect box = q.BoundingRect();
    const double reach = std::hypot(box.x2 - box.x1, box.y2 - box.y1);
    return std::isfinite(box.x1 - reach) && std::isfinite(box.y1 - reach) && std::isfinite(box.x2 + reach) &&
           std::isfinite(box.y2 + reach);
}

// The quadrilaterals in edge order, at most kMaxAppearanceQuads of them.
// One with a coordinate that is not finite has no place on the page and is
// left out.
std::vector<Quad> ReadMarkupQuads(const TextMarkup& markup) {
    const int count = markup.GetQuadPointCount();
    int drawn = count;
    if (UInt64(count) > kMaxAppearanceQuads) {
        KZR_WARN("count <= kMaxAppearanceQuads", "Appearance draws the first %llu of %d quadrilaterals",
                 static_cast<unsigned long long>(kMaxAppearanceQuads), count);
        drawn = int(kMaxAppearanceQuads);
    }
    std::vector<Quad> quads;
    quads.reserve(std::size_t(std::max(drawn, 0)));
    for (int i = 0; i < drawn; ++i) {
        const Quad q = markup.GetQuadPoint(i);
        if (MarkupQuadIsFinite(q)) quads.push_back(q);
    }
    if (quads.size() < std::size_t(std::max(drawn, 0))) {
        KZR_WARN("MarkupQuadIsFinite(q)", "Appearance leaves out %d quadrilaterals that are not finite",
                 drawn - int(quads.size()));
    }
    return quads;
}

double MarkupDistance(const Point& a, const Point& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// The box of the points of the path built so far, control points included.
Rect MarkupPathBox(const ElementBuilderImpl& path) {
    const double* p = path.GetPathPoints();
    const Int32 n = path.GetPathPointCount();
    Rect box(p[0], p[1], p[0], p[1]);
    for (Int32 i = 2; i + 1 < n; i += 2) box.IncludePoint(p[i], p[i + 1]);
    return box;
}

enum class MarkupLine { e_underline, e_strike_out, e_squiggly };

// Half-waves of each quadrilateral's squiggle: max(2, ceil(base / bound)),
// the bound a fifth of the height (2 for no height); shares shrunk in
// proportion when the whole asks for more than kMaxSquigglyHalfWaves.
std::vector<UInt64> SquigglyHalfWaves(const std::vector<Quad>& quads) {
    const double budget = double(kMaxSquigglyHalfWaves);
    std::vector<double> wanted;
    wanted.reserve(quads.size());
    double total = 0;
    for (const Quad& q : quads) {
        const double base = MarkupDistance(q[0], q[1]);
        const double height = MarkupDistance(q[1], q[2]);
        const double bound = height == 0 ? 2.0 : height / 5;
        double n = std::max(2.0, std::ceil(base / bound));
        if (!(n <= budget)) n = budget;  // also NaN, from an infinite side
        wanted.push_back(n);
        total += n;
    }
    std::vector<UInt64> counts;
    counts.reserve(wanted.size());
    const double scale = total > budget ? budget / total : 1.0;
    for (double n : wanted) counts.push_back(UInt64(std::max(2.0, std::floor(n * scale))));
    return counts;
}

// A wave along the base: half-waves of equal length as cubic curves, the
// first bending to the right of the writing direction. All of them are
// drawn, so that the wave ends where the base does.
void AddSquiggle(ElementBuilderImpl& path, const Quad& q, UInt64 half_waves) {
    const double base = MarkupDistance(q[0], q[1]);
    const double theta = std::atan2(q[1].y - q[0].y, q[1].x - q[0].x);
    const double e = base / double(half_waves);
    const double ux = std::cos(theta), uy = std::sin(theta);
    path.MoveTo(q[0].x, q[0].y);
    double sigma = -1;
    for (UInt64 k = 0; k < half_waves; ++k) {
        const double ax = q[0].x + double(k) * e * ux, ay = q[0].y + double(k) * e * uy;
        const double bx = q[0].x + double(k + 1) * e * ux, by = q[0].y + double(k + 1) * e * uy;
        const double a1 = theta + sigma * kSquigglyPi / 4, a2 = theta + 3 * sigma * kSquigglyPi / 4;
        path.c(ax + e / 2 * std::cos(a1), ay + e / 2 * std::sin(a1), bx + e / 2 * std::cos(a2),
               by + e / 2 * std::sin(a2), bx, by);
        sigma = -sigma;
    }
}

// Half the width of an underline, across its base: the line lies on the
// base, as other readers draw it, and the box it adds to the rectangle
// reaches this far to both sides, so that the half of the stroke outside
// the quadrilateral is not clipped away. As wide as half the height at
// most; nothing for a quadrilateral without base or height.
Point UnderlineHalfWidth(const Quad& q, double width) {
    const double bx = q[1].x - q[0].x, by = q[1].y - q[0].y;
    const double base = std::hypot(bx, by);
    if (!(base > 0) || !std::isfinite(base) || !(width > 0)) return {0, 0};
    const double vx = q[3].x - q[0].x, vy = q[3].y - q[0].y;
    const double along = (vx * bx + vy * by) / base;
    const double px = vx - along * bx / base, py = vy - along * by / base;
    const double height = std::hypot(px, py);
    if (!(height > 0) || !std::isfinite(height)) return {0, 0};
    const double half = std::min(width, height) / 2;
    return {px / height * half, py / height * half};
}

void AddMarkupLine(ElementBuilderImpl& path, const Quad& q, MarkupLine kind, UInt64 half_waves) {
    switch (kind) {
        case MarkupLine::e_underline:
            path.MoveTo(q[0].x, q[0].y);
            path.l(q[1].x, q[1].y);
            break;
        case MarkupLine::e_strike_out:
            path.MoveTo((q[0].x + q[3].x) / 2, q[0].y + kStrikeOutRise * std::fabs(q[3].y - q[0].y));
            path.l((q[1].x + q[2].x) / 2, q[1].y + kStrikeOutRise * std::fabs(q[2].y - q[1].y));
            break;
        case MarkupLine::e_squiggly: AddSquiggle(path, q, half_waves); break;
    }
}

// The stroked kinds: the border's width and dash, /C and the opacities
// written once, then one stroked path per quadrilateral, each growing the
// rectangle to hold it.
void RefreshMarkupLines(TextMarkup& markup, const AppearanceRefreshOptions* options, MarkupLine kind) {
    const AppearanceRefreshOptions defaults;
    AppearanceStream frame(markup, options ? *options : defaults);
    const BorderStyle border = markup.GetBorderStyle();
    const std::vector<Quad> quads = ReadMarkupQuads(markup);
    const std::vector<UInt64> waves = kind == MarkupLine::e_squiggly ? SquigglyHalfWaves(quads) : std::vector<UInt64>();

    ElementBuilderImpl& path = frame.GetPath();
    GState& gs = path.GetGState();
    gs.SetLineWidth(border.m_width);
    gs.SetDashPattern(border.DrawnDash(), 0);
    SetStrokeColorOfAnnot(gs, markup);
    markup.ApplyOpacity(gs);
    path.ResetElement();
    path.MoveTo(0, 0);
    path.l(0, 0);
    path.n();
    frame.GetWriter().WriteGStateOnly(path);

    for (std::size_t i = 0; i < quads.size(); ++i) {
        path.ResetElement();
        AddMarkupLine(path, quads[i], kind, waves.empty() ? 0 : waves[i]);
        path.S();
        Rect box = MarkupPathBox(path);
        if (kind == MarkupLine::e_underline) {
            const Point half = UnderlineHalfWidth(quads[i], border.m_width);
            for (const Point& end : {quads[i][0], quads[i][1]}) {
                box.IncludePoint(end.x + half.x, end.y + half.y);
                box.IncludePoint(end.x - half.x, end.y - half.y);
            }
        }
        markup.IncludeRectangle(box, frame.GetTarget());
        frame.GetWriter().WriteElement(path);
    }
    frame.Finish();
}

// Corner i of the quadrilateral with its neighbours a (before) and b
// (after): the distance from the corner at which a rounding of radius r
// meets both edges, 0 where the corner has no angle to round.
double HighlightCornerCut(const Point& a, const Point& corner, const Point& b, double r) {
    const double ax = a.x - corner.x, ay = a.y - corner.y;
    const double bx = b.x - corner.x, by = b.y - corner.y;
    const double beta = std::atan2(std::fabs(ax * by - ay * bx), ax * bx + ay * by);
    const double t = r / std::tan(beta / 2);
    return std::isfinite(t) && t > 0 ? t : 0;
}

Point HighlightToward(const Point& from, const Point& to, double t) {
    const double len = MarkupDistance(from, to);
    if (!(len > 0) || t == 0) return from;
    return {from.x + t * (to.x - from.x) / len, from.y + t * (to.y - from.y) / len};
}

// The outline of the quadrilateral with its corners rounded by r, as one
// closed subpath, counter-clockwise arcs for the usual corner order.
void AddRoundedQuad(ElementBuilder& builder, const Quad& q, double r) {
    ElementBuilderImpl& path = builder.GetBuilder();
    double cut[4];
    for (int i = 0; i < 4; ++i) cut[i] = HighlightCornerCut(q[(i + 3) % 4], q[i], q[(i + 1) % 4], r);
    const Point start = HighlightToward(q[3], q[0], cut[3]);
    path.MoveTo(start.x, start.y);
    for (int i = 0; i < 4; ++i) {
        const Point in = HighlightToward(q[i], q[(i + 3) % 4], cut[i]);
        const Point out = HighlightToward(q[i], q[(i + 1) % 4], cut[i]);
        path.l(in.x, in.y);
        if (cut[i] > 0) builder.ArcTo(false, true, r, r, 0, out.x, out.y);
    }
    path.h();
}

}  // namespace

void Highlight::RefreshAppearanceImpl(const AppearanceRefreshOptions* options) {
    CheckValid(kTextMarkupAppFile, "RefreshAppearanceImpl");
    const AppearanceRefreshOptions defaults;
    AppearanceStream frame(*this, options ? *options : defaults);
    SDF::Obj* target = frame.GetTarget();
    std::vector<Quad> quads = ReadMarkupQuads(*this);

    ElementBuilderImpl& path = frame.GetPath();
    GState& gs = path.GetGState();
    if (GetColorCompNum() > 0) {
        SetFillColorOfAnnot(gs, *this);
    } else {
        gs.SetFillColorSpace(DeviceColorSpaceForComponents(3));
        gs.SetFillColor(Common::ColorComponents(1, 1, 0, 0));
    }
    ApplyOpacity(gs);
    gs.SetBlendMode(GState::e_bl_multiply);
    path.ResetElement();
    path.MoveTo(0, 0);
    path.l(0, 0);
    path.n();
    frame.GetWriter().WriteGStateOnly(path);

    // The tallest quadrilateral (its width when that is smaller) sets the
    // rounding and the widening of every one.
    Rect marked;
    double tallest = 0;
    for (std::size_t i = 0; i < quads.size(); ++i) {
        const Quad& q = quads[i];
        if (i == 0) {
            marked = q.BoundingRect();
        } else {
            marked.Union(q.BoundingRect());
        }
        tallest = std::max(tallest, std::min(MarkupDistance(q[0], q[3]), MarkupDistance(q[0], q[1])));
    }
    const double radius = 0.18 * tallest * 0.5;
    const double widening = 0.03 * tallest;
    Rect common;
    const bool meets = !quads.empty() && Rect::IntersectRect(common, marked, GetTargetRect(target));

    if (!quads.empty()) {
        Rect united = marked;
        path.ResetElement();
        for (Quad& q : quads) {
            q.InflateAlongBase(widening);
            united.Union(q.BoundingRect());
            AddRoundedQuad(frame.GetBuilder(), q, radius);
        }
        path.f();
        frame.GetWriter().WriteElement(path);
        if (!meets) SetTargetRect(united, target);
    }
    frame.Finish();
}

void Underline::RefreshAppearanceImpl(const AppearanceRefreshOptions* options) {
    CheckValid(kTextMarkupAppFile, "RefreshAppearanceImpl");
    RefreshMarkupLines(*this, options, MarkupLine::e_underline);
}

void Squiggly::RefreshAppearanceImpl(const AppearanceRefreshOptions* options) {
    CheckValid(kTextMarkupAppFile, "RefreshAppearanceImpl");
    RefreshMarkupLines(*this, options, MarkupLine::e_squiggly);
}

void StrikeOut::RefreshAppearanceImpl(const AppearanceRefreshOptions* options) {
    if (!IsValid()) return;
    RefreshMarkupLines(*this, options, MarkupLine::e_strike_out);
}

}  // namespace kzr::PDF::Annots
