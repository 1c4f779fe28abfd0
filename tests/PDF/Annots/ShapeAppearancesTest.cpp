// Appearances of Square, Circle, Polygon, PolyLine and Ink: the paths and
// graphics state read back from the new normal appearance, the /Rect and
// /RD they leave, refreshes into a target, the size of the content for
// huge and degenerate input, and a page of every kind and line ending
// checked with qpdf and rendered by pdftoppm and mutool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/Options/JSONOptionsBase.h"
#include "Common/StringRef.h"
#include "Common/UString.h"
#include "Filters/PnmTestUtil.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/AnnotFactory.h"
#include "PDF/Annots/Markup.h"
#include "PDF/Annots/MarkupTestUtil.h"
#include "PDF/Annots/WrittenPathsTestUtil.h"
#include "PDF/Content/GState.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF::Annots {
namespace {

using markup_test::AnnotOfSubtype;
using markup_test::EntryNumbers;
using markup_test::RectText;
using PDF::testing::ObjOf;
using written_test::ReadBack;
using written_test::Written;
using written_test::WrittenPath;

// Runs the kind's generator on object 10 and reads its normal appearance.
Written RefreshShape(PDFDoc& doc, const AppearanceRefreshOptions& options) {
    // The same dictionary is read through fresh Annot objects before and after the run, so what
    // the caller sees is what the generator stored in the document and not state kept in the kind
    // object.
    SDF::Obj* dict = ObjOf(doc, 10);
    const AnnotObjectPtr kind = CreateAnnotObject(Annot(dict).GetType(), dict);
    kind->RefreshAppearanceImpl(&options);
    SDF::Obj* ap = Annot(dict).GetAppearance();
    // With no normal appearance the result is an empty Written, so a caller counts zero paths
    // instead of failing here. Tests that must tell a missing appearance from one without paths
    // look at GetAppearance themselves.
    return ap ? ReadBack(ap) : Written{};
}

// Shorthand for default options: no refresh target and no option set.
Written RefreshShape(PDFDoc& doc) {
    const AppearanceRefreshOptions options;
    return RefreshShape(doc, options);
}

// The painting operator the reader saw.
std::string PaintOf(const WrittenPath& p) {
    // The starred operators stand for the even-odd rule and the plain ones for nonzero winding, so
    // the expected text in a case table fixes the fill rule too. A path that is neither filled nor
    // stroked reads "n".
    if (p.filled && p.stroked) return p.winding ? "B" : "B*";
    if (p.filled) return p.winding ? "f" : "f*";
    return p.stroked ? "S" : "n";
}

// The box of the end points of every segment (the curves' ends on an
// ellipse are its extreme points when it is drawn in quarters).
Rect EndPointBox(const WrittenPath& p) {
    // The box starts as the single first point, so the path must hold at least one point; callers
    // assert that a path exists first.
    Rect box(p.points[0], p.points[1], p.points[0], p.points[1]);
    std::size_t at = 0;
    for (UInt8 type : p.types) {
        // Numbers used up by a segment: 6 for a curve, 4 for a rectangle, none for type 6, and 2
        // for the rest. The offset has to advance by exactly this much or all later points are
        // misread: a move and then a curve take it from 0 to 2 to 8.
        const std::size_t n = type == Element::e_cubicto ? 6 : type == Element::e_rect ? 4 : type == 6 ? 0 : 2;
        // The last pair is the end point. Control points are left out because they can lie outside
        // the curve, and a rectangle is left out because its last pair is a width and a height,
        // not a point.
        if (n >= 2 && type != Element::e_rect) box.IncludePoint(p.points[at + n - 2], p.points[at + n - 1]);
        at += n;
    }
    return box;
}

// The words for a missing appearance can equal no list of numbers, so a comparison with a
// rectangle then fails with a readable message.
std::string FormBBox(PDFDoc& doc) {
    SDF::Obj* ap = Annot(ObjOf(doc, 10)).GetAppearance();
    return ap ? EntryNumbers(ap, "BBox") : "no appearance";
}

// Checks four things together for a plain Square: the painted path, the content rectangle, /Rect
// with /RD, and the form's /BBox. They are derived from each other, so a change to the shrinking
// by half the line width shows up in several of them.
TEST(ShapeAppearancesTest, SquareRectangleAndMarginsFollowThePaintedPath) {
    struct Case {
        const char* name;
        const char* entries;
        bool rounded_option;
        std::vector<double> rect_path;  // the re operands; empty for a rounded path
        const char* paint;
        // rect and rd are null only in the rounded row. They are compared as text in the branch
        // for a non-empty rect_path, so a new row with re operands must supply both.
        const char* rect;
        const char* rd;
    };
    // The re operands are the content rectangle shrunk by w/2 on each side. With w 4, 0 0 100 50
    // gives corner 2 2 and size 96 by 46. With /RD of 10 and w 2, the content 10 10 90 40 gives
    // corner 11 11 and size 78 by 28.
    const Case cases[] = {
        {"w 4, stroked", "/Rect [0 0 100 50] /C [1 0 0] /BS << /W 4 >>", false, {2, 2, 96, 46}, "S", "0 0 100 50",
         "0 0 0 0"},
        // The fill's box is the inner rectangle: /Rect first shrinks to it,
        // then grows back to hold the content rectangle.
        {"w 4, no /C: filled only", "/Rect [0 0 100 50] /IC [0 0 1] /BS << /W 4 >>", false, {2, 2, 96, 46}, "f*",
         "0 0 100 50", "0 0 0 0"},
        {"neither colour", "/Rect [0 0 100 50] /BS << /W 4 >>", false, {2, 2, 96, 46}, "n", "0 0 100 50", "0 0 0 0"},
        {"/RD in effect", "/Rect [0 0 100 50] /RD [10 10 10 10] /C [0] /IC [1] /BS << /W 2 >>", false,
         {11, 11, 78, 28}, "B*", "10 10 90 40", "0 0 0 0"},
        {"too thin to stroke", "/Rect [0 0 100 50] /C [1 0 0] /BS << /W 0.0001 >>", false,
         {0.00005, 0.00005, 99.9999, 49.9999}, "n", "0 0 100 50", "0 0 0 0"},
        {"radii below 0.1 stay square", "/Rect [0 0 100 50] /C [1 0 0] /Border [0.05 0.05 2]", true,
         {1, 1, 98, 48}, "S", "0 0 100 50", "0 0 0 0"},
        {"radii without the option", "/Rect [0 0 100 50] /C [1 0 0] /Border [5 5 2]", false, {1, 1, 98, 48}, "S",
         "0 0 100 50", "0 0 0 0"},
        {"rounded corners", "/Rect [0 0 100 50] /C [1 0 0] /Border [5 5 2]", true, {}, "S", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFDoc doc = AnnotOfSubtype("Square", c.entries);
        JSONOptionsBase set;
        // The option is set only in rows that ask for it, so the row with radii 5 and no option
        // checks that radii in /Border alone do not round the corners.
        if (c.rounded_option) set.PutBool("UseRoundedCorners", true);
        const AppearanceRefreshOptions options(&set);
        const Written got = RefreshShape(doc, options);
        // A fatal assertion, since the first path is used right below. It ends the whole test, so
        // later rows do not run after it fails.
        ASSERT_EQ(got.paths.size(), 1u) << got.content;
        const WrittenPath& p = got.paths[0];
        EXPECT_EQ(PaintOf(p), c.paint);
        SDF::Obj* dict = ObjOf(doc, 10);
        const Markup square(dict);
        // The content rectangle is kept whatever /Rect became.
        const Rect inner = square.GetInnerRect();
        // The one row with another content rectangle is found by its name, so renaming it in the
        // table without changing the text here makes the check expect 0 0 100 50.
        EXPECT_EQ(RectText(inner), std::string(c.name) == "/RD in effect" ? "10 10 90 40" : "0 0 100 50");
        // /BBox is compared with the /Rect found after the refresh, not with the one in the
        // entries. Where /RD was in effect both are 10 10 90 40.
        EXPECT_EQ(FormBBox(doc), EntryNumbers(dict, "Rect"));
        if (!c.rect_path.empty()) {
            // A re operator is read as one segment holding x, y, width and height, so four numbers
            // and a single type prove that no lines or curves were written.
            EXPECT_EQ(p.types, (std::vector<UInt8>{Element::e_rect}));
            ASSERT_EQ(p.points.size(), 4u);
            // The tolerance is far below the 0.00005 offset in the row with the very thin border,
            // so that row still tells a shrunk rectangle from an unshrunk one.
            for (int i = 0; i < 4; ++i) EXPECT_NEAR(p.points[i], c.rect_path[i], 1e-9) << i;
            EXPECT_EQ(EntryNumbers(dict, "Rect"), c.rect);
            EXPECT_EQ(EntryNumbers(dict, "RD"), c.rd);
            continue;
        }
        // Rounded: from (x1 + hr, y1) of the rectangle shrunk by w/2, four
        // corners of curves, closed.
        ASSERT_GT(p.types.size(), 5u);
        EXPECT_EQ(p.types.front(), Element::e_moveto);
        EXPECT_EQ(p.types.back(), Element::e_closepath);
        // One curve for each corner; more would mean that a corner was split or a side drawn as a
        // curve.
        EXPECT_EQ(std::count(p.types.begin(), p.types.end(), Element::e_cubicto), 4);
        // Half the width of 2 plus the radius of 5 puts the start at x 6, while y is only the half
        // width, 1.
        EXPECT_EQ(p.points[0], 6);
        EXPECT_EQ(p.points[1], 1);
        const Rect ends = EndPointBox(p);
        // The corner curves end on the sides, so the box of end points is the whole shrunk
        // rectangle: 0 0 100 50 less 1 on each side.
        EXPECT_EQ(RectText(ends), "1 1 99 49");
    }
}

// A /BS dash is drawn only with the dashed style: files keep a /D beside
// /S /S, and every viewer draws those borders solid.
TEST(ShapeAppearancesTest, BorderDashOnlyWhereTheStyleIsDashed) {
    struct Case {
        const char* border;
        // Empty means a solid border.
        std::vector<double> dash;
    };
    // Only /S /D lets the /D array through; a missing /S counts as solid like /S and /B do. The
    // array inside /Border has no style beside it and applies by itself.
    const Case cases[] = {
        {"/BS << /W 2 /S /S /D [2 2] >>", {}},
        {"/BS << /W 2 /D [2 2] >>", {}},
        {"/BS << /W 2 /S /B /D [2 2] >>", {}},
        {"/BS << /W 2 /S /D /D [2 2] >>", {2, 2}},
        {"/Border [0 0 2 [3 1]]", {3, 1}},
        {"/Border [0 0 2]", {}},
    };
    for (const Case& c : cases) {
        // Both kinds run over the same borders, so the dash rule cannot drift apart between Square
        // and Circle.
        for (const char* kind : {"Square", "Circle"}) {
            PDFDoc doc = AnnotOfSubtype(kind, std::string("/Rect [0 0 100 50] /C [1 0 0] ") + c.border);
            const Written w = RefreshShape(doc);
            ASSERT_FALSE(w.paths.empty()) << kind << " " << c.border;
            // The dash is part of the graphics state recorded with a path. Taking the last path
            // needs the check above that there is one.
            EXPECT_EQ(w.paths.back().dash, c.dash) << kind << " " << c.border;
        }
    }
}

// A cloudy border reaches outside the rectangle it follows, so /Rect has to grow while /RD takes
// up the difference and GetInnerRect still gives the old rectangle.
TEST(ShapeAppearancesTest, CloudySquareGrowsItsRectangleAndKeepsTheContentRectangle) {
    PDFDoc doc = AnnotOfSubtype("Square", "/Rect [0 0 100 50] /C [1 0 0] /BS << /W 1 >> /BE << /S /C /I 1 >>");
    const Written got = RefreshShape(doc);
    ASSERT_EQ(got.paths.size(), 1u) << got.content;
    const WrittenPath& p = got.paths[0];
    EXPECT_EQ(p.types.front(), Element::e_moveto);
    EXPECT_EQ(p.types.back(), Element::e_closepath);
    // A plain square has no curves and a rounded one has four, so more than eight can only come
    // from bumps.
    EXPECT_GT(std::count(p.types.begin(), p.types.end(), Element::e_cubicto), 8);
    SDF::Obj* dict = ObjOf(doc, 10);
    const Markup square(dict);
    EXPECT_EQ(RectText(square.GetInnerRect()), "0 0 100 50");
    const Rect rect = square.GetRect();
    EXPECT_LT(rect.x1, 0);
    EXPECT_GT(rect.y2, 50);
    // Every margin of /RD is what the bumps reach beyond the rectangle.
    SDF::Obj* rd = dict->FindObj(SDF::Name("RD"));
    // Fatal, because the loop below indexes the array without looking at it again.
    ASSERT_TRUE(rd && rd->IsArray());
    // Half of the line width is only 0.5, so a margin above 1 cannot come from the stroke alone.
    for (UInt32 i = 0; i < 4; ++i) EXPECT_GT(rd->GetAt(i)->GetNumber(), 1) << i;

    // A rectangle of no size gets no bumps: a closed point.
    PDFDoc flat = AnnotOfSubtype("Square", "/Rect [10 10 10 10] /C [1 0 0] /BE << /S /C /I 1 >>");
    const Written point = RefreshShape(flat);
    ASSERT_EQ(point.paths.size(), 1u) << point.content;
    EXPECT_EQ(point.paths[0].types, (std::vector<UInt8>{Element::e_moveto, Element::e_closepath}));
    // The point at 10 10 is grown by half of the default line width of 1, which leaves a square of
    // side 1 around it.
    EXPECT_EQ(EntryNumbers(ObjOf(flat, 10), "Rect"), "9.5 9.5 10.5 10.5");
}

// The ellipse depends on whether /RD is in effect and on whether the box can hold the stroke.
// Unlike the Square, a Circle leaves /RD as it found it.
TEST(ShapeAppearancesTest, CircleInscribedInTheContentRectangle) {
    struct Case {
        const char* name;
        const char* entries;
        const char* ellipse;  // the box of its curves' end points
        const char* rect;
        const char* paint;
    };
    // In the first row w 2 shrinks 0 0 100 50 to 1 1 99 49. A box 3 wide cannot be shrunk by a
    // width of 4, so the ellipse keeps 10 10 13 30 and /Rect grows by 2 to 8 8 15 32. Without /BS
    // the width is 1, hence 0.5 0.5 99.5 49.5.
    const Case cases[] = {
        {"no /RD: shrunk by w/2", "/Rect [0 0 100 50] /C [1 0 0] /BS << /W 2 >>", "1 1 99 49", "0 0 100 50", "S"},
        {"narrower than w: /Rect grows", "/Rect [10 10 13 30] /C [1 0 0] /BS << /W 4 >>", "10 10 13 30", "8 8 15 32",
         "S"},
        {"/RD in effect: used as it is", "/Rect [0 0 100 50] /RD [10 10 10 10] /C [1 0 0] /IC [0 0 1] /BS << /W 2 >>",
         "10 10 90 40", "0 0 100 50", "B*"},
        {"interior only", "/Rect [0 0 100 50] /IC [0 0 1]", "0.5 0.5 99.5 49.5", "0 0 100 50", "f*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFDoc doc = AnnotOfSubtype("Circle", c.entries);
        // Has to be read before the refresh, as the check below compares the entry with its
        // earlier state. Rows without /RD compare its absence.
        const std::string rd_before = EntryNumbers(ObjOf(doc, 10), "RD");
        const Written got = RefreshShape(doc);
        ASSERT_EQ(got.paths.size(), 1u) << got.content;
        const WrittenPath& p = got.paths[0];
        EXPECT_EQ(PaintOf(p), c.paint);
        // m at the right end of the middle, the line onto the arc, four
        // quarters, h.
        EXPECT_EQ(p.types, (std::vector<UInt8>{Element::e_moveto, Element::e_lineto, Element::e_cubicto,
                                               Element::e_cubicto, Element::e_cubicto, Element::e_cubicto,
                                               Element::e_closepath}));
        // The quarters end at the right, top, left and bottom extremes, so the end points alone
        // give the full ellipse.
        const Rect ellipse = EndPointBox(p);
        EXPECT_EQ(RectText(ellipse), c.ellipse);
        EXPECT_DOUBLE_EQ(p.points[0], ellipse.x2);
        // The path starts level with the centre: for the first row at (99, 25), from the box 1 1
        // 99 49.
        EXPECT_DOUBLE_EQ(p.points[1], (ellipse.y1 + ellipse.y2) / 2);
        EXPECT_EQ(EntryNumbers(ObjOf(doc, 10), "Rect"), c.rect);
        EXPECT_EQ(EntryNumbers(ObjOf(doc, 10), "RD"), rd_before);
        EXPECT_EQ(FormBBox(doc), c.rect);
    }
}

// The bumps follow the ellipse rather than the rectangle, yet the content rectangle has to survive
// while /Rect grows. The second half checks that a very low intensity falls back to the plain
// ellipse.
TEST(ShapeAppearancesTest, CloudyCircleBumpsAlongTheEllipse) {
    PDFDoc doc = AnnotOfSubtype("Circle", "/Rect [0 0 100 60] /C [1 0 0] /BS << /W 1 >> /BE << /S /C /I 1 >>");
    const Written got = RefreshShape(doc);
    ASSERT_EQ(got.paths.size(), 1u) << got.content;
    const WrittenPath& p = got.paths[0];
    EXPECT_EQ(PaintOf(p), "S");
    EXPECT_EQ(p.types.back(), Element::e_closepath);
    // Spacing 6.5 over a perimeter of about 256: dozens of bumps, each an
    // arc of one curve or more.
    EXPECT_GT(std::count(p.types.begin(), p.types.end(), Element::e_cubicto), 35);
    SDF::Obj* dict = ObjOf(doc, 10);
    const Markup circle(dict);
    EXPECT_EQ(RectText(circle.GetInnerRect()), "0 0 100 60");
    // The bumps stand out of the content rectangle at its four sides, and
    // /Rect and the form hold them.
    const Rect rect = circle.GetRect();
    // The half width of the stroke accounts for only 0.5 on a side, so more than 1 beyond the
    // content rectangle must be the bumps.
    EXPECT_LT(rect.x1, -1);
    EXPECT_LT(rect.y1, -1);
    EXPECT_GT(rect.x2, 101);
    EXPECT_GT(rect.y2, 61);
    // The form's box and /Rect have to agree, otherwise a viewer would scale the appearance to fit
    // and the bumps would move.
    EXPECT_EQ(FormBBox(doc), RectText(rect));

    // Below the straight threshold the plain ellipse stays.
    PDFDoc plain = AnnotOfSubtype("Circle", "/Rect [0 0 100 60] /C [1 0 0] /BS << /W 2 >> /BE << /S /C /I 0.1 >>");
    const Written flat = RefreshShape(plain);
    ASSERT_EQ(flat.paths.size(), 1u) << flat.content;
    // Exactly the four quarters of the plain ellipse, with no bump added.
    EXPECT_EQ(std::count(flat.paths[0].types.begin(), flat.paths[0].types.end(), Element::e_cubicto), 4);
    // The ellipse is shrunk by 1 and its stroke reaches out by 1 again, so /Rect stays as it was.
    EXPECT_EQ(EntryNumbers(ObjOf(plain, 10), "Rect"), "0 0 100 60");
}

// A Polygon needs two vertices to get an appearance and three to get a path. Its fill uses the
// nonzero rule, where the plain Square and Circle use even-odd.
TEST(ShapeAppearancesTest, PolygonClosedWithNonzeroFill) {
    struct Case {
        const char* name;
        const char* entries;
        // Kept apart from the path count, because two vertices leave an appearance without a path
        // and one vertex leaves no appearance at all; both read back as zero paths.
        bool appearance;
        std::size_t paths;
        const char* paint;
        int join;
    };
    // The second row repeats the first vertex at the end of its list. The path must come out the
    // same as for the open triangle, without a doubled closing point.
    const Case cases[] = {
        {"triangle", "/Vertices [20 20 80 20 50 70] /C [1 0 0] /IC [0 1 0] /BS << /W 2 >>", true, 1, "B", 0},
        {"closed already", "/Vertices [20 20 80 20 50 70 20 20] /IC [0 1 0]", true, 1, "f", 0},
        {"cloudy: round joins", "/Vertices [20 20 80 20 50 70] /C [1 0 0] /BE << /S /C /I 1 >>", true, 1, "S", 1},
        {"two vertices: the state only", "/Vertices [20 20 80 20] /C [1 0 0]", true, 0, "", 0},
        {"one vertex: nothing", "/Vertices [20 20] /C [1 0 0]", false, 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This /Rect is smaller than the shapes and lies beside them, so growth to hold the path
        // can be told from a rectangle that was left alone or replaced.
        PDFDoc doc = AnnotOfSubtype("Polygon", std::string("/Rect [0 0 10 10] ") + c.entries);
        const Written got = RefreshShape(doc);
        SDF::Obj* dict = ObjOf(doc, 10);
        EXPECT_EQ(Annot(dict).GetAppearance() != nullptr, c.appearance);
        ASSERT_EQ(got.paths.size(), c.paths) << got.content;
        if (!c.paths) {
            if (c.appearance) {
                // With only the graphics state written there is nothing to hold, so /Rect must not
                // grow to the two vertices.
                EXPECT_EQ(EntryNumbers(dict, "Rect"), "0 0 10 10");
            }
            continue;
        }
        const WrittenPath& p = got.paths[0];
        EXPECT_EQ(PaintOf(p), c.paint);
        EXPECT_EQ(p.line_join, c.join);
        EXPECT_EQ(p.types.back(), Element::e_closepath);
        if (c.join == 0) {
            // The last pair is a line back to the first vertex, written before the close. An open
            // list of three vertices gets it added, and a list that already ends there gets no
            // second one.
            EXPECT_EQ(p.points, (std::vector<double>{20, 20, 80, 20, 50, 70, 20, 20}));
        } else {
            // A straight triangle has no curves at all, so these come from the bumps along its
            // three sides.
            EXPECT_GT(std::count(p.types.begin(), p.types.end(), Element::e_cubicto), 3);
        }
        // /Rect grew to hold the path and kept its old corner; no /RD.
        const Rect rect = Annot(dict).GetRect();
        EXPECT_EQ(rect.x1, 0);
        EXPECT_EQ(rect.y1, 0);
        // Not an exact value, since the reach of the stroke or of the bumps is added to the
        // outermost vertices at 80 and 70.
        EXPECT_GE(rect.x2, 80);
        EXPECT_GE(rect.y2, 70);
        EXPECT_EQ(EntryNumbers(dict, "RD"), "absent");
    }
}

// The line comes first and each drawn ending follows as its own path. The line is stroked only,
// even when an interior colour is given; that colour belongs to the closed endings.
TEST(ShapeAppearancesTest, PolyLineWithItsEndings) {
    struct Case {
        const char* name;
        const char* entries;
        std::vector<std::string> paints;  // the line, then each ending drawn
        bool fill_set;                    // the interior colour went into the state
    };
    const Case cases[] = {
        // One style below None turns the fill flag on; the open arrow is
        // still never filled.
        {"open arrow with /IC", "/LE [/OpenArrow /None] /IC [0 0 1]", {"S", "S"}, true},
        {"closed endings with /IC: nonzero fill", "/LE [/ClosedArrow /Square] /IC [0 0 1]", {"S", "B", "B"}, true},
        {"closed endings without /IC", "/LE [/ClosedArrow /Square]", {"S", "S", "S"}, false},
        {"no endings: /IC unused", "/IC [0 0 1]", {"S"}, false},
        {"unknown and none", "/LE [/Whatever /None] /IC [0 0 1]", {"S"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFDoc doc = AnnotOfSubtype("PolyLine", std::string("/Rect [20 20 80 80] /Vertices [20 20 80 20 80 80] "
                                                            "/C [1 0 0] /BS << /W 2 >> ") +
                                                    c.entries);
        const Written got = RefreshShape(doc);
        ASSERT_EQ(got.paths.size(), c.paints.size()) << got.content;
        for (std::size_t i = 0; i < c.paints.size(); ++i) EXPECT_EQ(PaintOf(got.paths[i]), c.paints[i]) << i;
        EXPECT_EQ(got.paths[0].points, (std::vector<double>{20, 20, 80, 20, 80, 80}));
        // Looks for the operator in the raw content, because the open arrow paints nothing with
        // the colour and its path alone would not show that it was set.
        EXPECT_EQ(got.content.find("0 0 1 rg") != std::string::npos, c.fill_set) << got.content;
        const Rect rect = Annot(ObjOf(doc, 10)).GetRect();
        if (c.paints.size() == 1) {
            // With no ending drawn, only the line counts: the vertices span 20 to 80 both ways and
            // w 2 adds 1 on each side.
            EXPECT_EQ(RectText(rect), "19 19 81 81");
            continue;
        }
        // The start ending sits on V0 and points away from V1: its tip is
        // (20, 20), its wings reach right of it and grow /Rect below y 19.
        const WrittenPath& start = got.paths[1];
        // Picks out the arrows by their segment count, three when open and four when closed. In
        // both the second point is the tip and the first is the end of a wing.
        if (start.types.size() == 3 || start.types.size() == 4) {
            EXPECT_EQ(start.points[2], 20);
            EXPECT_EQ(start.points[3], 20);
            EXPECT_GT(start.points[0], 30);
        }
        // The vertices and the half width alone would leave the lower edge at 19, so a value below
        // 12 shows that the wings were counted in /Rect.
        EXPECT_LT(rect.y1, 12);
        EXPECT_GT(rect.y2, 80);
    }
    // Fewer than two vertices: no appearance.
    PDFDoc one = AnnotOfSubtype("PolyLine", "/Rect [0 0 10 10] /Vertices [5 5] /C [1 0 0] /LE [/Square /Square]");
    // The result is of no use here; only the missing appearance checked next matters.
    RefreshShape(one);
    EXPECT_EQ(Annot(ObjOf(one, 10)).GetAppearance(), nullptr);
}

// Ink sets /Rect to the box of what it drew, where Polygon and PolyLine only let it grow. Each
// list in /InkList becomes a path of its own.
TEST(ShapeAppearancesTest, InkStrokes) {
    struct Case {
        const char* name;
        const char* entries;
        std::vector<std::vector<UInt8>> types;  // of each path written
        // Null where curves from the smoother are drawn, since their reach is not worked out in
        // the table.
        const char* rect;
        int blend;
    };
    // Short names that keep the expected segment lists on one line.
    const UInt8 m = Element::e_moveto, l = Element::e_lineto, c3 = Element::e_cubicto;
    // Unsmoothed points from 10 10 to 40 30 with w 2 give 9 9 41 31. In the last unsmoothed row
    // both the empty list and the bare number 7 are passed over, so the single stroke gives 9 9 21
    // 21. Without the /MK switch smoothing is on, and the lines become curves.
    const Case cases[] = {
        {"one point is a short vertical stroke", "/InkList [[50 50]] /BS << /W 4 >>", {{m, l}}, "48 48 52 52", 1},
        {"unsmoothed", "/InkList [[10 10 20 30 40 10]] /BS << /W 2 >> /MK << /__smooth_with_bezier_curve false >>",
         {{m, l, l}}, "9 9 41 31", 1},
        // The smoother makes a curve per point.
        {"smoothed without /MK", "/InkList [[10 10 20 30 40 10]] /BS << /W 2 >>", {{m, c3, c3, c3}}, nullptr, 1},
        {"two paths unite", "/InkList [[10 10 20 20] [30 30 40 50]] /BS << /W 2 >> "
                            "/MK << /__smooth_with_bezier_curve false >>",
         {{m, l}, {m, l}}, "9 9 41 51", 1},
        // The first box has no area, so the next one replaces it.
        {"a box of no area is replaced", "/InkList [[5 5] [10 10 20 20]] /BS << /W 0 >> "
                                         "/MK << /__smooth_with_bezier_curve false >>",
         {{m, l}, {m, l}}, "10 10 20 20", 1},
        {"empty paths are skipped", "/InkList [[] [10 10 20 20] 7] /BS << /W 2 >> "
                                    "/MK << /__smooth_with_bezier_curve false >>",
         {{m, l}}, "9 9 21 21", 1},
        {"no drawn path keeps /Rect", "/InkList [[] []]", {}, "0 0 100 100", 1},
        {"highlight intent multiplies", "/InkList [[10 10 20 20]] /IT /InkHighlight", {{m, c3, c3}}, nullptr,
         GState::e_bl_multiply},
        {"/MK /BM multiplies", "/InkList [[10 10 20 20]] /MK << /BM /Multiply >>", {{m, c3, c3}}, nullptr,
         GState::e_bl_multiply},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The starting /Rect holds all the points in the table, so the smaller expected boxes
        // prove that it was replaced and not united with the new one.
        PDFDoc doc = AnnotOfSubtype("Ink", std::string("/Rect [0 0 100 100] /C [1 0 0] ") + c.entries);
        const Written got = RefreshShape(doc);
        ASSERT_EQ(got.paths.size(), c.types.size()) << got.content;
        for (std::size_t i = 0; i < c.types.size(); ++i) {
            const WrittenPath& p = got.paths[i];
            EXPECT_EQ(p.types, c.types[i]) << i;
            EXPECT_EQ(PaintOf(p), "S");
            // Round caps and joins are expected in every row. The cap is also what makes the tiny
            // stroke of a single point show as a dot as wide as the line.
            EXPECT_EQ(p.line_cap, 1);
            EXPECT_EQ(p.line_join, 1);
            EXPECT_EQ(p.blend_mode, c.blend);
        }
        if (c.rect) {
            EXPECT_EQ(EntryNumbers(ObjOf(doc, 10), "Rect"), c.rect);
        }
        if (std::string(c.name).rfind("one point", 0) == 0) {
            // The point is drawn from 0.001 below to 0.001 above itself, as a line of no length
            // has no direction.
            EXPECT_EQ(got.paths[0].points, (std::vector<double>{50, 49.999, 50, 50.001}));
        }
    }
    // No /InkList at all, which must leave the annotation without an appearance.
    PDFDoc none = AnnotOfSubtype("Ink", "/Rect [0 0 100 100] /C [1 0 0]");
    RefreshShape(none);
    EXPECT_EQ(Annot(ObjOf(none, 10)).GetAppearance(), nullptr);
}

TEST(ShapeAppearancesTest, RefreshIntoATarget) {
    // A target of the annotation's document: rewritten in place, /AP left
    // alone, /Rect and /RD changed as usual.
    {
        // Object 12 already holds content, so the path read back later proves that the stream was
        // rewritten and not merely added to a new object.
        PDFDoc doc = PDF::testing::OpenObjects(
            {{2, "<< /Type /Pages /Count 0 /Kids [] >>"},
             {10, "<< /Type /Annot /Subtype /Square /Rect [0 0 100 50] /RD [5 5 5 5] /C [1 0 0] /BS << /W 2 >> >>"},
             {12, "<< /Length 3 >>\nstream\nold\nendstream"}});
        SDF::Obj* target = ObjOf(doc, 12);
        AppearanceRefreshOptions options;
        options.SetRefreshTarget(target);
        SDF::Obj* dict = ObjOf(doc, 10);
        // Called directly and not through RefreshShape, which reads the result from /AP; here the
        // result is in the target and /AP must stay absent.
        CreateAnnotObject(Annot::e_Square, dict)->RefreshAppearanceImpl(&options);
        EXPECT_EQ(dict->FindObj(SDF::Name("AP")), nullptr);
        const Written got = ReadBack(target);
        ASSERT_EQ(got.paths.size(), 1u) << got.content;
        // /RD of 5 leaves the content 5 5 95 45, and w/2 of 1 shrinks that to corner 6 6 with size
        // 88 by 38.
        EXPECT_EQ(got.paths[0].points, (std::vector<double>{6, 6, 88, 38}));
        // /Rect shrinks to the content rectangle, which already holds the stroke, and the margins
        // drop to zero with it. Changing one without the other would move the content rectangle.
        EXPECT_EQ(EntryNumbers(dict, "Rect"), "5 5 95 45");
        EXPECT_EQ(EntryNumbers(dict, "RD"), "0 0 0 0");
        EXPECT_EQ(EntryNumbers(target, "BBox"), "5 5 95 45");
    }
    // A target of another document: the annotation is not touched; the new
    // rectangle goes to the target's "AnnotBBox".
    {
        PDFDoc doc = AnnotOfSubtype("Circle", "/Rect [10 10 13 30] /C [1 0 0] /BS << /W 4 >>");
        // The target lives in a second document, which has to stay open for as long as the target
        // is read below.
        PDFDoc scratch = PDF::testing::OpenObjects(
            {{2, "<< /Type /Pages /Count 0 /Kids [] >>"}, {5, "<< /Length 3 >>\nstream\nold\nendstream"}});
        SDF::Obj* target = ObjOf(scratch, 5);
        AppearanceRefreshOptions options;
        options.SetRefreshTarget(target);
        SDF::Obj* dict = ObjOf(doc, 10);
        CreateAnnotObject(Annot::e_Circle, dict)->RefreshAppearanceImpl(&options);
        // The same input grows /Rect to 8 8 15 32 in an ordinary refresh, so the old value here
        // shows that the annotation was spared.
        EXPECT_EQ(EntryNumbers(dict, "Rect"), "10 10 13 30");
        EXPECT_EQ(dict->FindObj(SDF::Name("AP")), nullptr);
        EXPECT_EQ(EntryNumbers(target, "AnnotBBox"), "8 8 15 32");
        EXPECT_EQ(EntryNumbers(target, "BBox"), "8 8 15 32");
        EXPECT_EQ(ReadBack(target).paths.size(), 1u);
    }
}

// The numbers of a qpdf --show-object text under /key (the first array
// after the key, nested brackets flattened), read back as doubles.
std::vector<double> QpdfNumbers(const std::string& text, const std::string& key) {
    std::vector<double> numbers;
    // The slash before the key and the bracket after it make the search match a whole name
    // followed directly by an array, so /Rect does not match a longer name. A missing key gives an
    // empty list, which then fails the comparison.
    const std::size_t at = text.find("/" + key + " [");
    if (at == std::string::npos) return numbers;
    int depth = 0;
    std::string word;
    // Starts on the outer bracket, so the depth is 1 after the first step and cannot end the loop
    // early. For "[ [ 10 20 ] ]" the depth runs 1, 2, 1, 0 and the result is 10, 20.
    for (std::size_t i = text.find('[', at); i < text.size(); ++i) {
        const char c = text[i];
        if (c == '[' || c == ']' || c == ' ') {
            // A number is stored before its delimiter changes the depth, so one written right
            // against the last bracket is kept.
            if (!word.empty()) numbers.push_back(std::strtod(word.c_str(), nullptr));
            word.clear();
            depth += c == '[' ? 1 : c == ']' ? -1 : 0;
            if (depth == 0) break;
            continue;
        }
        word += c;
    }
    return numbers;
}

// Coordinates written with an exponent (no PDF syntax, but writers put
// them) are read as the values they write: the appearance grows /Rect to
// them, and the saved file, which qpdf accepts, holds the values that are
// in memory, for qpdf and for our reader.
TEST(ShapeAppearancesTest, ExponentCoordinatesGrowTheRectangleAndAreSavedAsRead) {
    KZR_REQUIRE_TOOL("qpdf");
    // The expected values are flat x and y pairs, as QpdfNumbers returns them. 2.5E1 stands for 25
    // and -3.5e2 for -350.
    const struct {
        const char* subtype;
        const char* entries;
        const char* points;  // the key of the coordinates
        std::vector<double> expected;
    } cases[] = {
        {"Ink", "/InkList [[10 10 1e300 20 50 2.5E1]]", "InkList", {10, 10, 1e300, 20, 50, 25}},
        {"Polygon", "/Vertices [10 10 1E+300 20 -3.5e2 40]", "Vertices", {10, 10, 1e300, 20, -350, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subtype);
        PDFDoc doc = AnnotOfSubtype(c.subtype, std::string("/Rect [0 0 100 100] /C [1 0 0] ") + c.entries);
        SDF::Obj* dict = ObjOf(doc, 10);
        const AppearanceRefreshOptions options;
        // Runs the generator without reading the appearance back, because this test looks only at
        // the entries of the annotation.
        CreateAnnotObject(Annot(dict).GetType(), dict)->RefreshAppearanceImpl(&options);
        const Rect rect(dict->FindObj(SDF::Name("Rect")));
        // Grown to every point: x from the lowest to 1e300.
        double lowest_x = c.expected[0];
        // Steps by two to visit the x values only: the lowest is 10 for the Ink and -350 for the
        // Polygon.
        for (std::size_t i = 0; i < c.expected.size(); i += 2) lowest_x = std::min(lowest_x, c.expected[i]);
        // Half a line width is far below the precision of a double at 1e300, so adding it leaves
        // the value unchanged; hence not a strict comparison.
        EXPECT_GE(rect.x2, 1e300);
        EXPECT_LE(rect.x1, lowest_x);

        support::ScratchDir scratch("kzr-exponents");
        const std::string pdf = scratch.File("saved.pdf");
        doc.GetSDFDoc()->Save(UString(StringRef(pdf)), SDF::SDFDoc::e_no_object_streams, nullptr, "%PDF-1.7");
        const support::CommandResult check = support::RunCommand({"qpdf", "--check", pdf});
        EXPECT_EQ(check.status, 0) << check.output;
        const support::CommandResult shown = support::RunCommand({"qpdf", "--show-object=10", pdf});
        ASSERT_EQ(shown.status, 0) << shown.output;
        // Exact equality, so the decimal text in the file must carry enough digits to give back
        // the very doubles held in memory.
        EXPECT_EQ(QpdfNumbers(shown.output, "Rect"), (std::vector<double>{rect.x1, rect.y1, rect.x2, rect.y2}))
            << shown.output;
        // The coordinates were not touched by the refresh, yet they too must be saved in a form
        // that reads as the value of the exponent.
        EXPECT_EQ(QpdfNumbers(shown.output, c.points), c.expected) << shown.output;

        // Reopens the file with this library's own reader, to show that it agrees with qpdf on the
        // four numbers.
        PDFDoc saved{UString(StringRef(pdf))};
        const Rect reread(ObjOf(saved, 10)->FindObj(SDF::Name("Rect")));
        EXPECT_EQ(reread.x1, rect.x1);
        EXPECT_EQ(reread.y1, rect.y1);
        EXPECT_EQ(reread.x2, rect.x2);
        EXPECT_EQ(reread.y2, rect.y2);
    }
}

TEST(ShapeAppearancesTest, ContentStaysSmallForHugeAndDegenerateInput) {
    struct Case {
        const char* name;
        const char* subtype;
        const char* entries;
        // The content must be strictly shorter than this.
        std::size_t max_bytes;
    };
    // Bumps at a fixed spacing of a few points would need hundreds of thousands of curves on a
    // perimeter of 4e6 points, so the limit of 4 MiB holds only while their number is bounded. At
    // intensity 0 or with no size no bumps are due, and 512 bytes must do.
    const Case cases[] = {
        {"square of 1e6 pt", "Square", "/Rect [0 0 1000000 1000000] /C [1 0 0] /IC [0 1 0]", 512},
        {"cloudy square of intensity 0", "Square", "/Rect [0 0 1000000 1000000] /C [1 0 0] /BE << /S /C /I 0 >>",
         512},
        {"cloudy square of 1e6 pt", "Square", "/Rect [0 0 1000000 1000000] /C [1 0 0] /BE << /S /C /I 2 >>",
         4u << 20},
        {"cloudy polygon of intensity 0", "Polygon",
         "/Rect [0 0 1 1] /Vertices [0 0 1000000 0 0 1000000] /C [1 0 0] /BE << /S /C /I 0 >>", 512},
        {"circle of 1e6 pt", "Circle", "/Rect [0 0 1000000 1000000] /C [1 0 0]", 1024},
        {"cloudy circle of 1e6 pt", "Circle", "/Rect [0 0 1000000 1000000] /C [1 0 0] /BE << /S /C /I 2 >>",
         4u << 20},
        {"cloudy circle of 1e300 pt", "Circle", "/Rect [0 0 1e300 1e300] /C [1 0 0] /BE << /S /C >>", 4u << 20},
        {"cloudy circle of no size", "Circle", "/Rect [5 5 5 5] /C [1 0 0] /BE << /S /C /I 1 >>", 512},
        {"polyline of 1e300", "PolyLine", "/Rect [0 0 1 1] /Vertices [0 0 1e300 1e300] /C [1 0 0] /LE [/Circle /Slash]",
         4096},
        {"ink of 1e6 pt", "Ink", "/Rect [0 0 1 1] /InkList [[0 0 1000000 1000000 0 1000000]] /C [1 0 0]", 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFDoc doc = AnnotOfSubtype(c.subtype, c.entries);
        const Written got = RefreshShape(doc);
        // Without this a generator that drew nothing would pass the size check.
        EXPECT_FALSE(got.paths.empty());
        EXPECT_LT(got.content.size(), c.max_bytes);
        // Squaring a side of 1e300 overflows a double, so a length worked out that way could leave
        // infinity or NaN in /Rect.
        EXPECT_TRUE(Annot(ObjOf(doc, 10)).GetRect().IsFinite());
    }
}

// Five numbers make two points and a half. The failure has to come before anything is stored, so
// neither /AP nor a changed /Rect is left behind by the exception.
TEST(ShapeAppearancesTest, VertexListsOfOddLengthFailWithoutAnAppearance) {
    for (const char* subtype : {"Polygon", "PolyLine"}) {
        SCOPED_TRACE(subtype);
        PDFDoc doc = AnnotOfSubtype(subtype, "/Rect [0 0 10 10] /Vertices [1 1 5 5 9] /C [1 0 0]");
        EXPECT_THROW(RefreshShape(doc), Common::Exception);
        EXPECT_EQ(Annot(ObjOf(doc, 10)).GetAppearance(), nullptr);
        EXPECT_EQ(EntryNumbers(ObjOf(doc, 10), "Rect"), "0 0 10 10");
    }
}

// Rendering ---------------------------------------------------------------------

constexpr int kShapeRenderScale = 2;  // 144 dpi
// Side of the square page in points. It must match the /MediaBox written below, since the flip of
// y and the check of the image width rest on it; at scale 2 the image is 800 pixels wide.
constexpr int kShapeRenderSide = 400;

// One point to look at in the rendered page and the colour it should have there.
struct ShapeSample {
    const char* what;
    double x, y;      // page space
    const char* ink;  // "red", "green", "blue" or "white"
};

// Tells whether the pixel under a sample has the wanted colour. It fills seen on success and on
// failure, so the caller can print what was there.
bool ShapeInkIs(const Filters::testing::Pnm& img, const ShapeSample& s, std::string& seen) {
    const int px = static_cast<int>(s.x * kShapeRenderScale);
    // Page space has y going up and the image has its first row at the top. A sample at (50, 330)
    // falls on pixel (100, 140).
    const int py = static_cast<int>((kShapeRenderSide - s.y) * kShapeRenderScale);
    // Checked before any indexing. A sample with y 0 already falls one row below the image, as the
    // flip gives 800.
    if (img.channels != 3 || px < 0 || py < 0 || px >= img.width || py >= img.height) {
        seen = "outside the image";
        return false;
    }
    // Three bytes per pixel, row by row: pixel (100, 140) in an image 800 wide starts at byte
    // 336300.
    const std::size_t at = (static_cast<std::size_t>(py) * img.width + px) * 3;
    // The step through unsigned char keeps values above 127 from turning negative where char is
    // signed.
    const int r = static_cast<unsigned char>(img.pixels[at]);
    const int g = static_cast<unsigned char>(img.pixels[at + 1]);
    const int b = static_cast<unsigned char>(img.pixels[at + 2]);
    seen = std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b);
    const std::string ink = s.ink;
    // Well below 255, to allow for slight shading at an edge.
    if (ink == "white") return r > 230 && g > 230 && b > 230;
    const int want[3] = {ink == "red" ? 1 : 0, ink == "green" ? 1 : 0, ink == "blue" ? 1 : 0};
    const int got[3] = {r, g, b};
    for (int i = 0; i < 3; ++i) {
        // A wanted channel needs at least 150 and the others at most 110, which leaves room for
        // smoothed edges. White fails for each of the colours, as its other channels are 255.
        if (want[i] ? got[i] < 150 : got[i] > 110) return false;
    }
    return true;
}

// The tests above look at paths in memory; this one shows that two independent renderers place
// them where the annotation says. Samples are picked so that stroke, fill and empty paper can be
// told apart.
TEST(ShapeAppearancesTest, PageOfEveryKindAndEndingRendersWhereDrawn) {
    KZR_REQUIRE_TOOL("qpdf");
    KZR_REQUIRE_TOOL("pdftoppm");
    KZR_REQUIRE_TOOL("mutool");
    // Red strokes, blue fills, one annotation per kind and per ending.
    std::vector<std::string> annots = {
        "/Subtype /Square /Rect [20 300 80 360] /C [1 0 0] /IC [0 0 1] /BS << /W 4 >>",
        "/Subtype /Square /Rect [100 300 160 360] /C [1 0 0] /BS << /W 2 >> /BE << /S /C /I 1 >>",
        "/Subtype /Circle /Rect [180 300 240 360] /C [0 1 0] /BS << /W 4 >>",
        "/Subtype /Circle /Rect [180 200 240 260] /C [0 1 0] /BS << /W 2 >> /BE << /S /C /I 1 >>",
        "/Subtype /Polygon /Rect [260 300 320 360] /Vertices [260 300 320 300 290 360] /IC [0 0 1]",
        "/Subtype /Ink /Rect [330 300 390 360] /InkList [[335 330 385 330]] /C [1 0 0] /BS << /W 4 >>",
    };
    // The order sets the row of each style, and the sample loop below goes through the same array
    // with the same line_y, so lines and samples stay matched.
    const char* styles[] = {"Square", "Circle", "Diamond", "OpenArrow", "ClosedArrow",
                            "Butt", "ROpenArrow", "RClosedArrow", "Slash", "None"};
    // Polylines from (x, y) to (x + 60, y), the ending at the right end.
    auto line_y = [](int i) { return 270.0 - 25 * i; };
    for (int i = 0; i < 10; ++i) {
        const double y = line_y(i);
        // This /Rect is only as high as the stroke, so an ending shows in full only if the refresh
        // grows it.
        annots.push_back("/Subtype /PolyLine /Rect [20 " + std::to_string(y - 1) + " 80 " + std::to_string(y + 1) +
                         "] /Vertices [20 " + std::to_string(y) + " 80 " + std::to_string(y) + "] /LE [/None /" +
                         styles[i] + "] /C [1 0 0] /IC [0 0 1] /BS << /W 2 >>");
    }
    std::map<unsigned, std::string> objects = {{2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"}};
    std::string kids;
    for (std::size_t i = 0; i < annots.size(); ++i) {
        // The numbers follow from the position in the list: 6 shapes and 10 lines take objects 10
        // to 25. /F 4 is the print flag.
        objects[10 + unsigned(i)] = "<< /Type /Annot /F 4 " + annots[i] + " >>";
        kids += std::to_string(10 + i) + " 0 R ";
    }
    // Written after the loop because /Annots needs the finished list of references.
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Annots [" + kids + "] >>";
    PDFDoc doc = PDF::testing::OpenObjects(objects);
    const AppearanceRefreshOptions options;
    for (std::size_t i = 0; i < annots.size(); ++i) {
        SDF::Obj* dict = ObjOf(doc, 10 + unsigned(i));
        // The refresh must come before the save, or the file would hold annotations without the
        // appearances that are to be rendered.
        CreateAnnotObject(Annot(dict).GetType(), dict)->RefreshAppearanceImpl(&options);
        ASSERT_NE(Annot(dict).GetAppearance(), nullptr) << annots[i];
    }
    support::ScratchDir scratch("kzr-shapes");
    const std::string pdf = scratch.File("shapes.pdf");
    doc.GetSDFDoc()->Save(UString(StringRef(pdf)), 0, nullptr, "%PDF-1.7");
    const support::CommandResult check = support::RunCommand({"qpdf", "--check", pdf});
    EXPECT_EQ(check.status, 0) << check.output;

    // The border samples lie inside the stroke: with w 4 the left side of the square covers x 20
    // to 24, and 22 is its middle. The point at x 386.5 is past the end of the ink line at 385, so
    // only the round cap can colour it.
    std::vector<ShapeSample> samples = {
        {"square border", 22, 330, "red"},
        {"square inside", 50, 330, "blue"},
        {"cloudy square: no fill", 130, 330, "white"},
        {"circle border", 182, 330, "green"},
        {"circle inside", 210, 330, "white"},
        // A bump stands on the ellipse at its right end, beyond the content
        // box.
        {"cloudy circle's right bump", 243, 230, "green"},
        {"cloudy circle inside", 210, 230, "white"},
        {"polygon inside", 290, 320, "blue"},
        {"polygon outside", 265, 355, "white"},
        {"ink stroke", 360, 330, "red"},
        {"ink round cap", 386.5, 330, "red"},
        {"beside the page's drawings", 390, 390, "white"},
    };
    const double s = 6, t = 2;  // size unit and line width
    const double c30 = 0.8660254037844387, s30 = 0.5;  // cos and sin of 30 degrees
    for (int i = 0; i < 10; ++i) {
        const double ex = 80, ey = line_y(i);
        const std::string style = styles[i];
        const auto add = [&](double x, double y, const char* ink) {
            samples.push_back({styles[i], x, y, ink});
        };
        // Halfway along the line from x 20 to 80, clear of the endings at its right.
        add(50, ey, "red");  // the line
        // These endings are centred on the last vertex. Three points up is above the line, whose
        // half width is 1, and still inside the fill.
        if (style == "Square" || style == "Circle" || style == "Diamond") add(ex, ey + 3, "blue");
        // The tip is at the vertex with the body to its left. Eight points back an edge at 30
        // degrees is about 4.6 above the line, so 2.5 is inside the fill and clear of both
        // strokes.
        if (style == "ClosedArrow") add(ex - 8, ey + 2.5, "blue");
        // The reversed arrows open to the right and start one line width past the vertex, hence
        // the added t.
        if (style == "RClosedArrow") add(ex + t + 8, ey + 2.5, "blue");
        // A point 9 along the upper wing, which rises at 30 degrees going back from the tip: 7.8
        // to the left and 4.5 up.
        if (style == "OpenArrow") add(ex - 1.5 * s * c30, ey + 1.5 * s * s30, "red");
        if (style == "ROpenArrow") add(ex + t + 1.5 * s * c30, ey + 1.5 * s * s30, "red");
        // The bar stands upright across the end of the line, so 4 points up is on its stroke and
        // off the line.
        if (style == "Butt") add(ex, ey + 4, "red");
        // The slash leans at 60 degrees, so 9 points along it are 4.5 to the right and 7.8 up.
        if (style == "Slash") add(ex + 1.5 * s * 0.5, ey + 1.5 * s * 0.8660254037844387, "red");
        // Just past the end of the bare line there must be paper, which shows that neither an
        // ending nor a projecting cap was drawn.
        if (style == "None") add(ex + 4, ey, "white");
    }

    // A command line and the image file that it is expected to leave behind.
    struct Renderer {
        const char* name;
        std::vector<std::string> argv;
        std::string out;
    };
    const std::string dpi = std::to_string(72 * kShapeRenderScale);
    // With -singlefile pdftoppm adds .ppm to the name it is given, so its argument has no
    // extension while the path read later has one. mutool takes the full name.
    const std::vector<Renderer> renderers = {
        {"pdftoppm",
         {"pdftoppm", "-f", "1", "-l", "1", "-singlefile", "-r", dpi, pdf, scratch.File("poppler")},
         scratch.File("poppler.ppm")},
        {"mutool", {"mutool", "draw", "-q", "-r", dpi, "-o", scratch.File("mupdf.ppm"), pdf, "1"},
         scratch.File("mupdf.ppm")},
    };
    for (const Renderer& r : renderers) {
        SCOPED_TRACE(r.name);
        const support::CommandResult run = support::RunCommand(r.argv);
        ASSERT_EQ(run.status, 0) << run.output;
        const Filters::testing::Pnm img = Filters::testing::ReadPnm(support::ReadFile(r.out));
        // The samples are scaled with the same two constants, so an image of another width would
        // make each of them look at the wrong place.
        ASSERT_EQ(img.width, kShapeRenderSide * kShapeRenderScale);
        for (const ShapeSample& sample : samples) {
            std::string seen;
            // Not fatal, so one run reports all the samples that are off, in both renderers.
            EXPECT_TRUE(ShapeInkIs(img, sample, seen))
                << sample.what << " at " << sample.x << " " << sample.y << ": want " << sample.ink << ", got " << seen;
        }
    }
}

}  // namespace
}  // namespace kzr::PDF::Annots
