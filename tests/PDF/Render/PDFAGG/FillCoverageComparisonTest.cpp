// The coverage of our fills and strokes against two independent renderers.
//
// Each shape is drawn black on white twice: through the render context's
// fill and stroke set-up (and the clip stack for its clips) into a BGRA page
// with the solid renderers, and as a one-page PDF built here, rendered by
// pdftoppm -gray and by mutool draw -c gray. Per shape, resolution and tool
// the share of pixels whose coverage (255 - gray) differs from ours by at
// most one level is printed as a table and checked against a floor set
// just under what was measured.
//
// Where the tools differ from us they do so at the edges of the shapes, by
// their own anti-aliasing: pdftoppm samples 4 x 4 points per pixel (17
// levels) and moves axis-aligned rectangle edges and thin lines onto pixel
// boundaries (stroke adjustment); mutool samples a 17 x 15 grid; both draw
// zero-width lines one pixel wide and thin lines without widening. The
// counts printed beside
// the shares show it: the differing pixels all lie on edge pixels of ours or
// of the tool's image.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "PDF/Render/PDFAGG/AggCombineShapes.h"
#include "PDF/Render/PDFAGG/AggRasterizer.h"
#include "PDF/Render/PDFAGG/AggRenderScanlinesSolid.h"
#include "PDF/Render/PDFAGG/AggScanlineStorage.h"
#include "PDF/Render/PDFAGG/ClipStack.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"
#include "PDF/Render/PDFAGG/FillTestSupport.h"
#include "SDF/PdfFixture.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace fill_compare {

using kzr::Common::Matrix2D;
using namespace kzr::PDF;
using kzr::UInt8;
using kzr::PDF::fill_testing::FillPage;
using kzr::PDF::fill_testing::FillPath;
using kzr::PDF::fill_testing::FillPathElement;

constexpr double kPageSize = 144;  // points: 144 pixels at 72 dpi, 600 at 300
const int kDpis[] = {72, 300};

struct Paint
{
    enum Kind { e_fill, e_eofill, e_stroke } kind = e_fill;
    double width = 1;
    int cap = 0, join = 0;
    double miter = 10;
    std::vector<double> dash;
    double phase = 0;
};

struct Clip
{
    enum Kind { e_rect, e_path, e_eopath } kind;
    FillPath path;
};

// Floors of the share within one level, in percent: [dpi 72, 300] per tool.
struct Floors
{
    double poppler[2];
    double mupdf[2];
};

struct Shape
{
    std::string name;
    std::vector<Clip> clips;
    FillPath path;
    Matrix2D ctm;
    Paint paint;
    Floors floors;
    // The largest difference left when both renderers sample 8 x finer;
    // negative where the two draw different shapes (line-width rules).
    double fine_bound = -1;
    // The tools paint where we do not (or the other way round) away from
    // any edge.
    bool interior_differs = false;
};

FillPath Star(double cx, double cy, double r)
{
    FillPath p;
    for (int i = 0; i < 5; ++i) {
        const double a = M_PI / 2 + i * 4 * M_PI / 5;
        if (i == 0)
            p.M(cx + r * std::cos(a), cy + r * std::sin(a));
        else
            p.L(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return p.H();
}

FillPath Circle(double cx, double cy, double r)
{
    const double k = 0.5522847498 * r;
    FillPath p;
    p.M(cx + r, cy);
    p.C(cx + r, cy + k, cx + k, cy + r, cx, cy + r);
    p.C(cx - k, cy + r, cx - r, cy + k, cx - r, cy);
    p.C(cx - r, cy - k, cx - k, cy - r, cx, cy - r);
    p.C(cx + k, cy - r, cx + r, cy - k, cx + r, cy);
    return p.H();
}

FillPath Loop()
{
    return FillPath().M(20, 30).C(170, 150, -26, 150, 124, 30).H();
}

FillPath Lines()
{
    return FillPath().M(10, 12).L(134, 118).M(20, 131.3).L(130, 131.3).M(30.5, 20).L(30.5, 110).M(40, 40).L(
        100, 52);
}

FillPath ZigZag()
{
    return FillPath().M(16, 30).L(40, 110).L(64, 34).L(88, 120).L(112, 28).L(128, 100);
}

std::vector<Shape> Shapes()
{
    const double c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
    auto stroke = [](double w, int cap, int join) {
        Paint p;
        p.kind = Paint::e_stroke;
        p.width = w;
        p.cap = cap;
        p.join = join;
        return p;
    };
    Paint eo;
    eo.kind = Paint::e_eofill;
    Paint dashed = stroke(3, 0, 0);
    dashed.dash = {9, 4};
    dashed.phase = 2;
    Paint dots = stroke(4, 1, 1);
    dots.dash = {0, 6};
    return {
        {"rectangle, whole points", {}, FillPath().Re(24, 24, 96, 72), Matrix2D(), Paint(),
         {{99.7, 99.7}, {99.7, 99.7}}, 1},
        {"rectangle, fractional", {}, FillPath().Re(10.3, 20.6, 50.2, 30.1), Matrix2D(), Paint(),
         {{98.9, 99.5}, {99.1, 99.5}}, 2.5},
        {"rectangle, rotated 30 degrees", {}, FillPath().Re(-40, -20, 80, 40), Matrix2D(c30, s30, -s30, c30, 72, 72),
         Paint(),
         {{98.3, 99.3}, {98.6, 99.5}}, 2},
        {"star, non-zero", {}, Star(72, 70, 60), Matrix2D(), Paint(),
         {{97.3, 99.1}, {98.0, 99.2}}, 2.5},
        {"star, even-odd", {}, Star(72, 70, 60), Matrix2D(), eo,
         {{96.6, 98.9}, {97.4, 99.1}}, 3},
        {"self-intersecting curve, non-zero", {}, Loop(), Matrix2D(), Paint(),
         {{97.8, 99.2}, {98.8, 99.5}}, 2.5},
        {"self-intersecting curve, even-odd", {}, Loop(), Matrix2D(), eo,
         {{97.8, 99.2}, {98.8, 99.5}}, 2.5},
        {"clip by rectangle", {{Clip::e_rect, FillPath().Re(30.5, 40.25, 70, 50)}}, Star(72, 70, 60), Matrix2D(),
         Paint(),
         {{98.4, 99.3}, {98.4, 99.4}}, 3.5},
        {"clip by path", {{Clip::e_path, Circle(72, 72, 50)}}, FillPath().Re(10, 10, 124, 124), Matrix2D(), Paint(),
         {{98.0, 99.3}, {98.1, 99.4}}, 2},
        {"nested clips",
         {{Clip::e_rect, FillPath().Re(15, 15, 110, 100)},
          {Clip::e_path, Circle(72, 72, 56)},
          {Clip::e_eopath, Star(72, 72, 66)}},
         FillPath().Re(0, 0, 144, 144), Matrix2D(), Paint(),
         {{96.9, 99.0}, {97.2, 99.0}}, 3},
        {"hairline (width 0)", {}, Lines(), Matrix2D(), stroke(0, 0, 0),
         {{97.1, 98.8}, {97.1, 98.8}}, -1},
        {"thin stroke 0.3", {}, Lines(), Matrix2D(), stroke(0.3, 0, 0),
         {{95.8, 98.6}, {95.8, 98.7}}, 4},
        {"stroke 1, butt caps, miter joins", {}, ZigZag(), Matrix2D(), stroke(1, 0, 0),
         {{95.6, 98.6}, {95.6, 98.8}}, 2},
        {"stroke 8, butt caps, miter joins", {}, ZigZag(), Matrix2D(), stroke(8, 0, 0),
         {{95.1, 98.6}, {96.3, 98.9}}, 2.5},
        {"stroke 8, round caps, round joins", {}, ZigZag(), Matrix2D(), stroke(8, 1, 1),
         {{95.4, 98.6}, {96.3, 98.9}}, 6},
        {"stroke 8, square caps, bevel joins", {}, ZigZag(), Matrix2D(), stroke(8, 2, 2),
         {{95.5, 98.7}, {96.4, 98.9}}, 2.5},
        {"dashed curve [9 4] 2, width 3", {}, Loop(), Matrix2D(), dashed,
         {{96.3, 98.8}, {96.9, 98.9}}, 23},
        {"zero-length dashes [0 6], round caps", {}, ZigZag(), Matrix2D(), dots,
         {{95.2, 98.5}, {94.9, 98.4}}, 7.8},
    };
}

std::string Num(double v)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

std::string PathText(const FillPath& p)
{
    std::string out;
    size_t k = 0;
    for (UInt8 op : p.ops) {
        auto take = [&](int n) {
            for (int i = 0; i < n; ++i) out += Num(p.pts[k++]) + " ";
        };
        switch (op) {
        case Element::e_moveto: take(2); out += "m\n"; break;
        case Element::e_lineto: take(2); out += "l\n"; break;
        case Element::e_cubicto: take(6); out += "c\n"; break;
        case Element::e_rect: take(4); out += "re\n"; break;
        case Element::e_closepath: out += "h\n"; break;
        }
    }
    return out;
}

std::string PdfOf(const Shape& s)
{
    std::string content = "0 g 0 G\nq\n";
    for (const Clip& c : s.clips) content += PathText(c.path) + (c.kind == Clip::e_eopath ? "W* n\n" : "W n\n");
    const Matrix2D& m = s.ctm;
    content += "q " + Num(m.a) + " " + Num(m.b) + " " + Num(m.c) + " " + Num(m.d) + " " + Num(m.h) + " " +
               Num(m.v) + " cm\n";
    const Paint& p = s.paint;
    if (p.kind == Paint::e_stroke) {
        content += Num(p.width) + " w " + std::to_string(p.cap) + " J " + std::to_string(p.join) + " j " +
                   Num(p.miter) + " M [";
        for (double d : p.dash) content += Num(d) + " ";
        content += "] " + Num(p.phase) + " d\n";
    }
    content += PathText(s.path);
    content += p.kind == Paint::e_stroke ? "S\n" : p.kind == Paint::e_eofill ? "f*\n" : "f\n";
    content += "Q\nQ\n";

    kzr::SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Num(kPageSize) + " " + Num(kPageSize) +
                   "] /Contents 4 0 R >>");
    pdf.Obj(4, "<< /Length LEN >>\nstream\n" + content + "\nendstream");
    return pdf.Build("/Root 1 0 R");
}

// Renders each row of a combined coverage through the solid renderer.
struct SolidRows
{
    RendererBase& ren;
    NColor colour;
    void Prepare() {}
    void Render(const AggScanlineP8& sl) { AggRenderScanlineAASolid(sl, ren, colour); }
};

// Coverage per pixel, row by row.
using CoverageMap = std::vector<int>;

CoverageMap RenderOurs(const Shape& s, int dpi)
{
    const double k = dpi / 72.0;
    const int size = int(std::lround(kPageSize * k));
    FillPage page(size, size);
    PageRenderContext ctx(nullptr);
    const Matrix2D device(k, 0, 0, -k, 0, kPageSize * k);
    AggRasterizer& ras = ctx.m_ras;
    ClipStack& stack = ctx.m_clip_stack;
    ctx.m_page_rect = Rect(0, 0, size, size);
    stack.IntersectTopRect(ras, ctx.m_page_rect);

    std::vector<std::unique_ptr<FillPathElement>> keep;
    for (const Clip& c : s.clips) {
        if (c.kind == Clip::e_rect) {
            // An axis-aligned rectangle clip narrows the clip rectangle.
            Rect r(c.path.pts[0], c.path.pts[1], c.path.pts[0] + c.path.pts[2], c.path.pts[1] + c.path.pts[3]);
            device.Mult(r.x1, r.y1);
            device.Mult(r.x2, r.y2);
            r.Normalize();
            stack.IntersectTopRect(ras, r);
            continue;
        }
        keep.emplace_back(new FillPathElement(c.path));
        FillPathElement& clip = *keep.back();
        clip.m_clip = true;
        clip.m_fill = false;
        clip.m_winding = c.kind == Clip::e_path;
        ctx.m_render_matrix = device;
        ctx.PrepareFill(clip, ras, false);
        stack.ClipToRasterizer(ras, nullptr);
    }

    FillPathElement el(s.path);
    el.m_ctm = s.ctm;
    ctx.m_render_matrix = device * s.ctm;
    const Paint& p = s.paint;
    if (p.kind == Paint::e_stroke) {
        el.m_stroke = true;
        el.m_fill = false;
        el.m_gs.SetLineWidth(p.width);
        el.m_gs.SetLineCap(p.cap);
        el.m_gs.SetLineJoin(p.join);
        el.m_gs.SetMiterLimit(p.miter);
        el.m_gs.SetDashPattern(p.dash, p.phase);
        ctx.PrepareStroke(el, ras, false, true, nullptr, 1.0);
    } else {
        el.m_winding = p.kind == Paint::e_fill;
        ctx.PrepareFill(el, ras, false);
    }

    stack.ResolveDeferredClips();
    if (const AggScanlineStorage* mask = stack.CurrentMask()) {
        std::unique_ptr<AggScanlineStorage> m = mask->Clone();
        SolidRows target{page.ren, kzr::PDF::fill_testing::Black()};
        AggScanlineP8 sla, slb;
        AggCombineShapes(BoolAnd, ras, *m, sla, slb, ctx.m_scanline, target, nullptr);
    } else {
        AggRenderScanlinesAASolid(ras, ctx.m_scanline, page.ren, kzr::PDF::fill_testing::Black());
    }

    CoverageMap out(size_t(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) out[size_t(y) * size + x] = page.Coverage(x, y);
    return out;
}

// A binary PGM (P5, maxval 255) as coverage; empty when it is not one.
CoverageMap ReadPgm(const std::string& bytes, int& width, int& height)
{
    width = height = 0;
    size_t pos = 0;
    auto token = [&]() {
        while (pos < bytes.size()) {
            if (bytes[pos] == '#') {
                while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
            } else if (std::isspace(static_cast<unsigned char>(bytes[pos]))) {
                ++pos;
            } else {
                break;
            }
        }
        const size_t start = pos;
        while (pos < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[pos]))) ++pos;
        return bytes.substr(start, pos - start);
    };
    if (token() != "P5") return {};
    width = std::atoi(token().c_str());
    height = std::atoi(token().c_str());
    if (width <= 0 || height <= 0 || token() != "255") return {};
    ++pos;
    if (bytes.size() < pos + size_t(width) * height) return {};
    CoverageMap out(size_t(width) * height);
    for (size_t i = 0; i < out.size(); ++i) out[i] = 255 - static_cast<unsigned char>(bytes[pos + i]);
    return out;
}

// The tool's page at dpi, as coverage, size x size pixels; empty when the
// tool failed.
CoverageMap RunTool(bool mutool, const std::string& pdf, int dpi, const std::string& base, int size)
{
    kzr::support::CommandResult r;
    std::string file;
    if (mutool) {
        file = base + "_mu.pgm";
        r = kzr::support::RunCommand({"mutool", "draw", "-q", "-r", std::to_string(dpi), "-c", "gray", "-o", file, pdf},
                                     kzr::support::ErrorOutput::e_discard);
    } else {
        file = base + ".pgm";
        r = kzr::support::RunCommand({"pdftoppm", "-gray", "-r", std::to_string(dpi), "-singlefile", pdf, base},
                                     kzr::support::ErrorOutput::e_discard);
    }
    int w = 0, h = 0;
    CoverageMap out = r.status == 0 ? ReadPgm(kzr::support::ReadFile(file), w, h) : CoverageMap();
    if (w != size || h != size) out.clear();
    return out;
}

// The mean of each factor x factor block: a page sampled finer, seen at the
// coarse resolution.
std::vector<double> Average(const CoverageMap& fine, int fine_size, int factor)
{
    const int size = fine_size / factor;
    std::vector<double> out(size_t(size) * size, 0.0);
    for (int y = 0; y < fine_size; ++y)
        for (int x = 0; x < fine_size; ++x) out[size_t(y / factor) * size + x / factor] += fine[size_t(y) * fine_size + x];
    for (double& v : out) v /= factor * factor;
    return out;
}

struct FineComparison
{
    double max_diff = 0;
    double share = 0;  // percent within two levels (both sides carry a level of rounding)
};

FineComparison CompareFine(const std::vector<double>& a, const std::vector<double>& b)
{
    FineComparison r;
    size_t within = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = std::fabs(a[i] - b[i]);
        r.max_diff = std::max(r.max_diff, d);
        within += d <= 2;
    }
    r.share = 100.0 * within / a.size();
    return r;
}

struct Comparison
{
    double share = 0;           // percent within one level
    size_t differ = 0;          // pixels more than one level apart
    size_t off_edge = 0;        // of those, pixels with no edge of either image around them
    int max_diff = 0;
    std::set<int> tool_levels;  // the tool's coverage values where it differs
};

// A pixel is on an edge of an image when its 3 x 3 neighbourhood holds a
// partly covered pixel, or covered and uncovered ones together.
bool OnEdge(const CoverageMap& img, int size, int x, int y)
{
    bool seen_zero = false, seen_full = false;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= size || ny >= size) continue;
            const int c = img[size_t(ny) * size + nx];
            if (c > 1 && c < 254) return true;
            seen_zero |= c <= 1;
            seen_full |= c >= 254;
        }
    }
    return seen_zero && seen_full;
}

Comparison Compare(const CoverageMap& ours, const CoverageMap& tool, int size)
{
    Comparison r;
    size_t within = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const size_t i = size_t(y) * size + x;
            const int d = std::abs(ours[i] - tool[i]);
            if (d <= 1) {
                ++within;
                continue;
            }
            ++r.differ;
            r.max_diff = std::max(r.max_diff, d);
            r.tool_levels.insert(tool[i]);
            if (!OnEdge(ours, size, x, y) && !OnEdge(tool, size, x, y)) ++r.off_edge;
        }
    }
    r.share = 100.0 * within / ours.size();
    return r;
}

std::string Describe(const Comparison& c)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, "%.2f %% (%zu differ, %zu off edges, max %d, %zu tool levels)", c.share, c.differ,
                  c.off_edge, c.max_diff, c.tool_levels.size());
    return buf;
}

// The finer sampling of the evidence: both renderers at 8 x 72 dpi, averaged
// back to 72 dpi.
constexpr int kFine = 8;

TEST(FillCoverageComparison, SharesWithinOneLevel)
{
    KZR_REQUIRE_TOOL("pdftoppm");
    KZR_REQUIRE_TOOL("mutool");
    kzr::support::ScratchDir dir("kzr-fill-compare");
    const std::vector<Shape> shapes = Shapes();
    std::string table = "| shape | dpi | pdftoppm | mutool |\n|---|---:|---|---|\n";
    std::string evidence =
        "| shape (72 dpi) | ours vs mutool at 8x, averaged: within 2 levels | ours at 8x vs mutool at 8x, both averaged |\n|---|---:|---:|\n";
    for (size_t si = 0; si < shapes.size(); ++si) {
        const Shape& s = shapes[si];
        const std::string pdf = dir.Write("shape" + std::to_string(si) + ".pdf", PdfOf(s));
        for (int di = 0; di < 2; ++di) {
            const int dpi = kDpis[di];
            SCOPED_TRACE(s.name + " at " + std::to_string(dpi) + " dpi");
            const std::string base = dir.File("s" + std::to_string(si) + "_" + std::to_string(dpi));
            const int size = int(std::lround(kPageSize * dpi / 72.0));
            const CoverageMap popc = RunTool(false, pdf, dpi, base, size);
            const CoverageMap muc = RunTool(true, pdf, dpi, base, size);
            ASSERT_FALSE(popc.empty()) << "pdftoppm gave no page of " << size << " pixels";
            ASSERT_FALSE(muc.empty()) << "mutool gave no page of " << size << " pixels";
            const CoverageMap ours = RenderOurs(s, dpi);
            const Comparison cp = Compare(ours, popc, size);
            const Comparison cm = Compare(ours, muc, size);
            table += "| " + s.name + " | " + std::to_string(dpi) + " | " + Describe(cp) + " | " + Describe(cm) + " |\n";
            EXPECT_GE(cp.share, s.floors.poppler[di]) << "pdftoppm";
            EXPECT_GE(cm.share, s.floors.mupdf[di]) << "mutool";
            if (s.interior_differs) continue;
            EXPECT_EQ(cp.off_edge, 0u) << "pdftoppm";
            EXPECT_EQ(cm.off_edge, 0u) << "mutool";
        }

        // Evidence: with mutool sampling 8 times finer, what is left of the
        // difference is ours; with both sampling finer, what is left is
        // neither renderer's sampling.
        const int fine_size = int(kPageSize) * kFine;
        const CoverageMap mu_fine = RunTool(true, pdf, 72 * kFine, dir.File("fine" + std::to_string(si)), fine_size);
        ASSERT_FALSE(mu_fine.empty());
        const std::vector<double> mu_avg = Average(mu_fine, fine_size, kFine);
        const CoverageMap ours72 = RenderOurs(s, 72);
        const std::vector<double> ours_direct(ours72.begin(), ours72.end());
        const std::vector<double> ours_avg = Average(RenderOurs(s, 72 * kFine), fine_size, kFine);
        const FineComparison direct = CompareFine(ours_direct, mu_avg);
        const FineComparison fine = CompareFine(ours_avg, mu_avg);
        char row[128];
        std::snprintf(row, sizeof row, " | %.2f %%, max %.1f | %.2f %%, max %.1f |\n", direct.share, direct.max_diff,
                      fine.share, fine.max_diff);
        evidence += "| " + s.name + row;
        if (s.fine_bound >= 0) {
            EXPECT_LE(fine.max_diff, s.fine_bound) << s.name << ": ours and mutool, both sampled finer";
        }
    }
    std::printf("\n%s\n%s\n", table.c_str(), evidence.c_str());
}

}  // namespace fill_compare
