// Cloudy borders: the /BE intensity entries, the arcs of the outline (bump
// counts, radii, flags, rotation, skipped edges, bounds on hostile input),
// the path the element builder gets, and a cloudy square written as page
// content and checked by qpdf.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <cctype>
#include <string>
#include <vector>

#include "PDF/Annots/CloudyBorder.h"
#include "PDF/Annots/Markup.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFTestUtil.h"
#include "PDF/Page.h"
#include "SDF/SaveTestUtil.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::PDF::Annots {
namespace {

using PDF::testing::ObjOf;

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kCloudyNaN = std::numeric_limits<double>::quiet_NaN();

PDFDoc SquareDoc(const std::string& entries) {
    return PDF::testing::OpenObjects(
        {{2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [10 0 R] >>"},
         {10, "<< /Type /Annot /Subtype /Square /Rect [0 0 100 100] " + entries + " >>"}});
}

std::vector<Point> Square100() { return {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}; }

CloudyPath Build(const std::vector<Point>& pts, bool has, double intensity) {
    CloudyPath path;
    BuildCloudyPath(pts.data(), pts.size(), has, intensity, path);
    return path;
}

TEST(CloudyBorderTest, IntensityEntries) {
    struct Case {
        const char* entries;
        bool has;
        double intensity;
    };
    const Case cases[] = {
        {"", false, 0},
        {"/BE << /S /C /I 2 >>", true, 2},
        {"/BE << /S /C /I /Big >>", true, 0},  // present but not a number
        {"/BE << /S /C >>", false, 0},
        {"/BE 5", false, 0},
        {"/BE 11 0 R", true, 0.5},  // indirect dictionary
    };
    for (const Case& c : cases) {
        PDFDoc doc = c.entries == std::string("/BE 11 0 R")
                         ? PDF::testing::OpenObjects({{2, "<< /Type /Pages /Count 0 /Kids [] >>"},
                                                      {10, "<< /Type /Annot /Subtype /Square /BE 11 0 R >>"},
                                                      {11, "<< /S /C /I 0.5 >>"}})
                         : SquareDoc(c.entries);
        Markup m(ObjOf(doc, 10));
        EXPECT_EQ(m.HasBorderEffectIntensity(), c.has) << c.entries;
        EXPECT_EQ(m.GetBorderEffectIntensity(), c.intensity) << c.entries;
    }
    EXPECT_THROW(Markup().HasBorderEffectIntensity(), Common::Exception);
}

// Intensity 1 on a 100 x 100 square: spacing 6.5, 15 bumps of step 100/15
// per side, the start half a step along the first side, sweep true for
// the normalised point order, each side's bumps turned to its direction.
TEST(CloudyBorderTest, SquareBumps) {
    const CloudyPath path = Build(Square100(), true, 1);
    const double t = 100.0 / 15;
    ASSERT_FALSE(path.empty);
    EXPECT_TRUE(path.lines.empty());
    EXPECT_NEAR(path.start.x, t / 2, 1e-12);
    EXPECT_EQ(path.start.y, 0);
    // 14 on the first side, 15 on each other one, the closing arc.
    ASSERT_EQ(path.arcs.size(), 14u + 15 + 15 + 15 + 1);
    for (std::size_t i = 0; i < path.arcs.size(); ++i) {
        const CloudyArc& a = path.arcs[i];
        EXPECT_TRUE(a.sweep) << i;
        // The joins wrap round the (convex) corners: large arcs.
        EXPECT_EQ(a.large_arc, i == 14 || i == 29 || i == 44 || i == 59) << i;
        EXPECT_NEAR(a.radius, t / 2, 1e-12) << i;
    }
    // Corner joins carry the previous side's angle; the others their own.
    const struct {
        std::size_t index;
        double rotation, x, y;
    } probes[] = {
        {0, 0, 1.5 * t, 0},          {13, 0, 100 - t / 2, 0},
        {14, 0, 100, t / 2},         {15, 90, 100, 1.5 * t},
        {29, 90, 100 - t / 2, 100},  {30, 180, 100 - 1.5 * t, 100},
        {44, 180, 0, 100 - t / 2},   {45, 270, 0, 100 - 1.5 * t},
        {59, 270, t / 2, 0},
    };
    for (const auto& p : probes) {
        const CloudyArc& a = path.arcs[p.index];
        EXPECT_NEAR(a.rotation, p.rotation, 1e-9) << p.index;
        EXPECT_NEAR(a.end.x, p.x, 1e-9) << p.index;
        EXPECT_NEAR(a.end.y, p.y, 1e-9) << p.index;
    }
    // The closing arc ends exactly where the outline began.
    EXPECT_EQ(path.arcs.back().end.x, path.start.x);
    EXPECT_EQ(path.arcs.back().end.y, path.start.y);
}

TEST(CloudyBorderTest, SpacingAndOrientation) {
    // Clockwise order: every sweep flag false.
    const std::vector<Point> cw = {{0, 0}, {0, 100}, {100, 100}, {100, 0}, {0, 0}};
    const CloudyPath clockwise = Build(cw, false, 0);
    // No intensity: spacing 13, floor(100 / 13) = 7 bumps per side.
    ASSERT_EQ(clockwise.arcs.size(), 6u + 7 + 7 + 7 + 1);
    for (const CloudyArc& a : clockwise.arcs) {
        EXPECT_FALSE(a.sweep);
        EXPECT_NEAR(a.radius, 100.0 / 7 / 2, 1e-12);
    }
    // A side shorter than the spacing gets one bump of its own length; the
    // joins average the neighbouring steps.
    const std::vector<Point> thin = {{0, 0}, {5, 0}, {5, 26}, {0, 26}, {0, 0}};
    const CloudyPath t = Build(thin, false, 0);
    // 0 more on the first side, 2 on the second, 1, 2, closing.
    ASSERT_EQ(t.arcs.size(), 0u + 2 + 1 + 2 + 1);
    EXPECT_NEAR(t.start.x, 2.5, 1e-12);
    EXPECT_NEAR(t.arcs[0].radius, (5 + 13) / 4.0, 1e-12);  // join to the tall side
    EXPECT_NEAR(t.arcs[1].radius, 13 / 2.0, 1e-12);
    EXPECT_NEAR(t.arcs[2].radius, (13 + 5) / 4.0, 1e-12);  // join to the short top side
    EXPECT_NEAR(t.arcs[2].end.x, 2.5, 1e-12);
    EXPECT_NEAR(t.arcs.back().radius, (13 + 5) / 4.0, 1e-12);
    // Intensity below 0.2: the plain outline.
    const CloudyPath straight = Build(Square100(), true, 0.1);
    EXPECT_TRUE(straight.arcs.empty());
    EXPECT_EQ(straight.start.x, 0);
    ASSERT_EQ(straight.lines.size(), 4u);
    EXPECT_EQ(straight.lines[1].x, 100);
    EXPECT_EQ(straight.lines[1].y, 100);
}

// Joins wrap round convex corners with the large arc; the reflex corner's
// join takes the small one.
TEST(CloudyBorderTest, ConcaveCornerTakesTheSmallArc) {
    // An L counter-clockwise; the corner at (50, 50) is reflex.
    const std::vector<Point> l = {{0, 0}, {100, 0}, {100, 50}, {50, 50}, {50, 100}, {0, 100}, {0, 0}};
    const CloudyPath path = Build(l, true, 2);  // spacing 13
    int large = 0;
    bool reflex_seen = false;
    for (const CloudyArc& a : path.arcs) {
        large += a.large_arc;
        // The join onto the side going up from (50, 50), 3 bumps of 50/3.
        if (std::fabs(a.end.x - 50) < 1e-9 && std::fabs(a.end.y - (50 + 25.0 / 3)) < 1e-9) {
            reflex_seen = true;
            EXPECT_FALSE(a.large_arc);
            EXPECT_NEAR(a.rotation, 180, 1e-9);  // the previous side went left
            EXPECT_NEAR(a.radius, (50.0 / 3 + 50.0 / 3) / 4, 1e-12);
        }
    }
    EXPECT_TRUE(reflex_seen);
    EXPECT_EQ(large, 5);  // five convex corners, the closing one included
}

TEST(CloudyBorderTest, DegenerateEdgesAreSkipped) {
    // A repeated corner: the zero-length side is skipped and the join onto
    // the next side carries the first side's angle and step.
    const std::vector<Point> rep = {{0, 0}, {52, 0}, {52, 0}, {52, 52}, {0, 52}, {0, 0}};
    const CloudyPath path = Build(rep, false, 0);  // 4 bumps of 13 a side
    ASSERT_EQ(path.arcs.size(), 3u + 4 + 4 + 4 + 1);
    const CloudyArc& join = path.arcs[3];
    EXPECT_NEAR(join.end.x, 52, 1e-12);
    EXPECT_NEAR(join.end.y, 6.5, 1e-12);
    EXPECT_EQ(join.rotation, 0);
    EXPECT_NEAR(join.radius, 13 / 2.0, 1e-12);
    EXPECT_TRUE(join.large_arc);  // the corner seen against the first side, not the empty one
    // Every side below the threshold: no bumps, one closing arc in place.
    const double e = kCloudyDegenerateEdge;
    const std::vector<Point> dot = {{1, 1}, {1 + e, 1}, {1 + e / 2, 1 + e / 2}, {1, 1}};
    const CloudyPath tiny = Build(dot, true, 1);
    EXPECT_EQ(tiny.start.x, 1);
    ASSERT_EQ(tiny.arcs.size(), 1u);
    EXPECT_EQ(tiny.arcs[0].end.x, 1);
    EXPECT_NEAR(tiny.arcs[0].radius, 6.5 / 2, 1e-12);
    // Too few points: nothing at all.
    const std::vector<Point> two = {{0, 0}, {10, 0}};
    EXPECT_TRUE(Build(two, true, 1).empty);
    EXPECT_TRUE(Build(two, true, 0.1).lines.empty());
}

// Hostile coordinates and intensities: a bounded, finite outline.
TEST(CloudyBorderTest, HostileInputStaysBounded) {
    struct Case {
        const char* name;
        std::vector<Point> pts;
        bool has;
        double intensity;
        std::size_t min_arcs;
    };
    const Case cases[] = {
        {"huge_square", {{-1e300, -1e300}, {1e300, -1e300}, {1e300, 1e300}, {-1e300, 1e300}, {-1e300, -1e300}}, true,
         0.2, 4},
        {"largest_doubles", {{-1.7e308, 0}, {1.7e308, 0}, {1.7e308, 1}, {-1.7e308, 0}}, false, 0, 1},
        {"nan_point", {{0, 0}, {kCloudyNaN, 0}, {100, 100}, {0, 100}, {0, 0}}, true, 1, 2},
        {"infinite_point", {{0, 0}, {kInf, 0}, {100, 100}, {0, 100}, {0, 0}}, true, 1, 2},
        {"nan_intensity", Square100(), true, kCloudyNaN, 0},
        {"infinite_intensity", Square100(), true, kInf, 4},
        {"huge_intensity", Square100(), true, 1e300, 4},
    };
    for (const Case& c : cases) {
        const CloudyPath path = Build(c.pts, c.has, c.intensity);
        EXPECT_GE(path.arcs.size(), c.min_arcs) << c.name;
        EXPECT_LE(path.arcs.size(), kMaxCloudyArcs + 1) << c.name;
        EXPECT_TRUE(std::isfinite(path.start.x) && std::isfinite(path.start.y)) << c.name;
        for (const CloudyArc& a : path.arcs) {
            EXPECT_TRUE(std::isfinite(a.end.x) && std::isfinite(a.end.y)) << c.name;
            EXPECT_TRUE(std::isfinite(a.radius) && std::isfinite(a.rotation)) << c.name;
        }
    }
    // A NaN intensity counts as 0: straight edges.
    EXPECT_EQ(Build(Square100(), true, kCloudyNaN).lines.size(), 4u);
    // Many points over a huge outline: one bump a side at least, still
    // within the cap.
    std::vector<Point> many;
    for (int i = 0; i < 30000; ++i) many.emplace_back(i * 1e200, (i % 2) * 1e200);
    many.push_back(many.front());
    const CloudyPath crowded = Build(many, true, 1);
    EXPECT_EQ(crowded.arcs.size(), many.size() - 1);
}

// Kinds of the builder's path operators, and each subpath's points.
struct ReadPath {
    std::vector<UInt8> types;
    std::vector<double> points;
};

ReadPath PathOf(const Element& e) {
    ReadPath r;
    r.types.assign(e.GetPathTypes(), e.GetPathTypes() + e.GetPathTypesCount());
    r.points.assign(e.GetPathPoints(), e.GetPathPoints() + e.GetPathPointCount());
    return r;
}

// The builder gets a move-to, then per arc a line to its start and curves
// on the bump's circle, bulging out of the square.
TEST(CloudyBorderTest, BuilderPathOfACloudySquare) {
    PDFDoc doc = SquareDoc("/BE << /S /C /I 1 >>");
    Markup m(ObjOf(doc, 10));
    ElementBuilder facade;
    Rect r(0, 0, 100, 100);
    Element& e = m.AddCloudyRect(facade, r);
    EXPECT_EQ(&e, static_cast<Element*>(&facade.GetBuilder()));
    const ReadPath path = PathOf(e);
    ASSERT_FALSE(path.types.empty());
    EXPECT_EQ(path.types[0], Element::e_moveto);
    const double t = 100.0 / 15;
    int arcs = 0;
    std::size_t at = 2;
    double arc_start_x = path.points[0], arc_start_y = path.points[1];
    for (std::size_t i = 1; i < path.types.size(); ++i) {
        if (path.types[i] == Element::e_lineto) {
            ++arcs;
            arc_start_x = path.points[at];
            arc_start_y = path.points[at + 1];
            at += 2;
            continue;
        }
        ASSERT_EQ(path.types[i], Element::e_cubicto);
        // Each curve's end lies outside the square (or on it, at the
        // bump's ends), on a circle of radius t/2 through the arc's start.
        const double x = path.points[at + 4], y = path.points[at + 5];
        at += 6;
        EXPECT_TRUE(x <= 1e-9 || x >= 100 - 1e-9 || y <= 1e-9 || y >= 100 - 1e-9) << x << " " << y;
        EXPECT_LE(std::hypot(x - arc_start_x, y - arc_start_y), t + 1e-9);
    }
    EXPECT_EQ(arcs, 60);
    EXPECT_EQ(at, path.points.size());
    EXPECT_NEAR(path.points[at - 2], t / 2, 1e-9);  // closed at the start
    EXPECT_NEAR(path.points[at - 1], 0, 1e-9);

    // An inverted rectangle is normalised for the caller and draws the same.
    ElementBuilder inverted;
    Rect flipped(100, 100, 0, 0);
    m.AddCloudyRect(inverted, flipped);
    EXPECT_EQ(flipped.x1, 0);
    EXPECT_EQ(flipped.y2, 100);
    const ReadPath again = PathOf(inverted.GetBuilder());
    EXPECT_EQ(again.types, path.types);
    EXPECT_EQ(again.points, path.points);

    // Below the threshold: a move-to and four lines.
    PDFDoc flat_doc = SquareDoc("/BE << /S /C /I 0.1 >>");
    ElementBuilder flat;
    Rect square(0, 0, 100, 100);
    Markup(ObjOf(flat_doc, 10)).AddCloudyRect(flat, square);
    EXPECT_EQ(PathOf(flat.GetBuilder()).types, (std::vector<UInt8>{1, 2, 2, 2, 2}));
}

TEST(CloudyBorderTest, CloudySquareWrittenAsContentPassesQpdf) {
    if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf");
    PDFDoc doc = SquareDoc("/BE << /S /C /I 1 >>");
    ElementBuilder facade;
    Rect r(50, 50, 150, 150);
    Markup(ObjOf(doc, 10)).AddCloudyRect(facade, r);
    facade.GetBuilder().S();
    ElementWriter writer;
    writer.Begin(Page(ObjOf(doc, 3)));
    writer.WriteElement(facade.GetBuilder());
    writer.End();
    SDF::test::ScratchDir dir;
    const std::string path = dir.File("cloudy.pdf");
    SDF::test::WriteFile(path, SDF::test::SaveToString(*doc.GetSDFDoc(), SDF::SDFDoc::e_no_object_streams));
    EXPECT_EQ(SDF::test::QpdfCheck(path), "");
    // The page's content as qpdf decodes it: one subpath of 60 arcs, each a
    // line to its start and its curves, stroked.
    const auto [pages_status, pages] = SDF::test::RunQpdf("--show-pages", path);
    ASSERT_EQ(pages_status, 0) << pages;
    const std::size_t tag = pages.find("content:");
    ASSERT_NE(tag, std::string::npos) << pages;
    const std::size_t num = pages.find_first_of("0123456789", tag);
    const std::string content_obj = pages.substr(num, pages.find(' ', num) - num);
    const auto [status, content] =
        SDF::test::RunQpdf("--show-object=" + content_obj + " --filtered-stream-data", path);
    ASSERT_EQ(status, 0) << content;
    std::map<std::string, int> ops;
    std::istringstream tokens(content);
    for (std::string token; tokens >> token;) {
        if (std::isalpha(static_cast<unsigned char>(token[0]))) ops[token] += 1;
    }
    EXPECT_EQ(ops, (std::map<std::string, int>{{"Q", 1}, {"S", 1}, {"c", ops["c"]}, {"l", 60}, {"m", 1}, {"q", 1}}))
        << content;
    EXPECT_GE(ops["c"], 60);
}

}  // namespace
}  // namespace kzr::PDF::Annots
