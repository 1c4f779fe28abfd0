// Line, polyline and polygon annotations: the points of /L and "Vertices",
// line endings, leader lines and caption, the repair of a missing /L or
// "Vertices" by the constructors, and the bounds of every read and write
// (read back by qpdf from the saved file).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "PDF/Annots/Line.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFLimits.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SaveFailureUtil.h"
#include "SDF/SaveTestUtil.h"
#include "Support/Command.h"
#include "Support/ExceptionText.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF::Annots {
namespace {

using PDF::testing::ObjOf;
using support::CatchReport;
using support::ExceptionReport;
using support::MessageOf;

// Tests how line, polyline and polygon annotations read, write and repair their geometry and style
// entries. LineDoc builds a one-page document whose object 10 carries the entries of a case; a
// test wraps that object, calls the handle and compares the entries as text. The way the handle is
// made matters: one made from an Annot leaves the dictionary as it is, while one made from an
// object pointer may write a missing required entry. Failures are caught and compared by message
// or by the function they name. The last test saves a polygon and has qpdf read the numbers back.
constexpr char kWrongKind[] = "can't be invoked on Obj of this type.";

// Object 10 is the annotation of the subtype with the entries; object 11 a
// number that entries may refer to.
PDFDoc LineDoc(const std::string& subtype, const std::string& entries) {
    // The rectangle [100 100 200 200] is the starting point for the checks of growth: a point
    // inside it must leave it alone, a point outside must move just the sides it passes.
    return PDF::testing::OpenObjects(
        {{2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [10 0 R] >>"},
         {10, "<< /Type /Annot /Subtype /" + subtype + " /Rect [100 100 200 200] " + entries + " >>"},
         {11, "7"}});
}

// Returns null for a missing key, which EntryText relies on to print "absent".
SDF::Obj* Entry(PDFDoc& doc, const char* key) { return ObjOf(doc, 10)->FindObj(SDF::Name(key)); }

// The entry as written to a file, "absent" when there is none.
std::string EntryText(PDFDoc& doc, const char* key) {
    SDF::Obj* entry = Entry(doc, key);
    return entry ? SDF::test::ObjectText(*entry) : "absent";
}

std::string PointText(const Point& p) {
    std::string out;
    for (double v : {p.x, p.y}) {
        char buf[64];
        // Seventeen significant digits tell any two finite doubles apart, so equal texts mean
        // equal values. This is why 1e300 appears as 1.0000000000000001e+300 in the expected
        // texts.
        std::snprintf(buf, sizeof buf, "%.17g", v);
        // The separator is added only once there is text before it: (10, 20) gives "10 20".
        out += (out.empty() ? "" : " ") + std::string(buf);
    }
    return out;
}

std::string RectText(const Rect& r) {
    return PointText(Point(r.x1, r.y1)) + " " + PointText(Point(r.x2, r.y2));
}

// 1e300 as a PDF number: the syntax has no exponents.
std::string Huge() { return "1" + std::string(300, '0') + ".0"; }

TEST(AnnotLineTest, ReadsTheEndPointsOfL) {
    struct Case {
        std::string entries;
        const char* start;
        const char* end;  // null when GetEndPoint fails
    };
    // The two ends treat a short array differently. The start point needs two numbers and
    // otherwise reads as (-1, -1) without failing. The end point needs at least three: [10 20 30]
    // gives (30, 0), with the missing y taken as 0, while [10 20] throws. Numbers after the fourth
    // are ignored.
    const std::vector<Case> cases = {
        {"/L [10 20 30 40]", "10 20", "30 40"},
        {"/L [10 20 30]", "10 20", "30 0"},
        {"/L [10 20 30 40 50]", "10 20", "30 40"},
        {"/L [10 20]", "10 20", nullptr},
        {"/L [10]", "-1 -1", nullptr},
        {"/L []", "-1 -1", nullptr},
        {"/L 5", "-1 -1", nullptr},
        {"", "-1 -1", nullptr},
        // Entries held by reference, and values far beyond any page.
        {"/L [11 0 R -2.5 " + Huge() + " -" + Huge() + "]", "7 -2.5", "1.0000000000000001e+300 -1.0000000000000001e+300"},
    };
    for (const Case& c : cases) {
        // Made from a handle: the constructor from a dictionary would
        // repair the missing /L.
        PDFDoc doc = LineDoc("Line", c.entries);
        const Line line{Annot(ObjOf(doc, 10))};
        EXPECT_EQ(PointText(line.GetStartPoint()), c.start) << c.entries;
        if (c.end) {
            EXPECT_EQ(PointText(line.GetEndPoint()), c.end) << c.entries;
            continue;
        }
        // The getter must name itself in the report, so a failure raised further down under
        // another function name would not pass.
        const ExceptionReport report = CatchReport([&] { line.GetEndPoint(); });
        EXPECT_EQ(report.message, "Line annotation does not have a correct L entry, which is required.") << c.entries;
        EXPECT_EQ(report.condition, "false");
        EXPECT_EQ(report.file, "Line");
        EXPECT_EQ(report.function, "GetEndPoint");
    }
}

TEST(AnnotLineTest, StylesLeaderLinesAndCaption) {
    struct Case {
        const char* entries;
        // Style numbers as the getters return them. A missing style and /None both give 9; a name
        // that is not recognised gives 10.
        int start_style, end_style;
        double ll, lle, llo;
        bool cap;
        int position;
        double h, v;
    };
    // Names are matched with their letter case: /square gives 10 and /top leaves the caption
    // position at 0. A one-element /LE sets the start style and leaves the end at 9, and a third
    // element is ignored. An /LE or /CO that is no array counts as missing, and /CO [4] gives the
    // offsets 4 and 0.
    const std::vector<Case> cases = {
        {"", 9, 9, 0, 0, 0, false, 0, 0, 0},
        {"/LE [/OpenArrow /Foo]", 3, 10, 0, 0, 0, false, 0, 0, 0},
        {"/LE [/Circle]", 1, 9, 0, 0, 0, false, 0, 0, 0},
        {"/LE [/ROpenArrow /RClosedArrow /Slash]", 6, 7, 0, 0, 0, false, 0, 0, 0},
        {"/LE [/None /Butt]", 9, 5, 0, 0, 0, false, 0, 0, 0},
        {"/LE [/Unknown /square]", 10, 10, 0, 0, 0, false, 0, 0, 0},
        {"/LE []", 9, 9, 0, 0, 0, false, 0, 0, 0},
        {"/LE /Square", 9, 9, 0, 0, 0, false, 0, 0, 0},
        {"/LL 12 /LLE 2.5 /LLO -3 /Cap true /CP /Top /CO [4 -5]", 9, 9, 12, 2.5, -3, true, 1, 4, -5},
        {"/LL 11 0 R /Cap false /CP /Inline /CO [4]", 9, 9, 7, 0, 0, false, 0, 4, 0},
        {"/CP /top /CO []", 9, 9, 0, 0, 0, false, 0, 0, 0},
        {"/CO 6", 9, 9, 0, 0, 0, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The /L in front keeps the constructor on the next line from repairing the dictionary, so
        // the getters see just the entries of the case.
        PDFDoc doc = LineDoc("Line", std::string("/L [0 0 1 1] ") + c.entries);
        const Line line(ObjOf(doc, 10));
        EXPECT_EQ(line.GetStartStyle(), c.start_style) << c.entries;
        EXPECT_EQ(line.GetEndStyle(), c.end_style) << c.entries;
        EXPECT_EQ(line.GetLeaderLineLength(), c.ll) << c.entries;
        EXPECT_EQ(line.GetLeaderLineExtensionLength(), c.lle) << c.entries;
        EXPECT_EQ(line.GetLeaderLineOffset(), c.llo) << c.entries;
        EXPECT_EQ(line.GetShowCaption(), c.cap) << c.entries;
        EXPECT_EQ(line.GetCaptionPosition(), c.position) << c.entries;
        EXPECT_EQ(line.GetTextHOffset(), c.h) << c.entries;
        EXPECT_EQ(line.GetTextVOffset(), c.v) << c.entries;
    }
}

TEST(AnnotLineTest, EntriesOfTheWrongKindFailInTheObjectLayer) {
    struct Case {
        const char* entries;
        std::function<void(const Line&)> read;
    };
    // Each row puts one value of the wrong kind where the paired getter reads it. A missing value
    // gives a default but a wrong one throws: [1 2 3] has an end point of (3, 0), whereas [1 2 3
    // null] fails.
    const std::vector<Case> cases = {
        {"/L [/A 2 3 4]", [](const Line& l) { l.GetStartPoint(); }},
        {"/L [1 2 (3) 4]", [](const Line& l) { l.GetEndPoint(); }},
        {"/L [1 2 3 null]", [](const Line& l) { l.GetEndPoint(); }},
        {"/LE [1 /Circle]", [](const Line& l) { l.GetStartStyle(); }},
        {"/LE [/Circle (Square)]", [](const Line& l) { l.GetEndStyle(); }},
        {"/LL /Long", [](const Line& l) { l.GetLeaderLineLength(); }},
        {"/LLE [1]", [](const Line& l) { l.GetLeaderLineExtensionLength(); }},
        {"/LLO true", [](const Line& l) { l.GetLeaderLineOffset(); }},
        {"/Cap 1", [](const Line& l) { l.GetShowCaption(); }},
        {"/CP (Top)", [](const Line& l) { l.GetCaptionPosition(); }},
        {"/CO [/H 1]", [](const Line& l) { l.GetTextHOffset(); }},
        {"/CO [1 /V]", [](const Line& l) { l.GetTextVOffset(); }},
    };
    for (const Case& c : cases) {
        PDFDoc doc = LineDoc("Line", c.entries);
        const Line line{Annot(ObjOf(doc, 10))};
        // Looks for the fixed part of the message anywhere in the text, so whatever else the
        // message says is left open.
        EXPECT_NE(MessageOf([&] { c.read(line); }).find(kWrongKind), std::string::npos) << c.entries;
    }
}

TEST(AnnotLineTest, SettersWriteLAndGrowTheRect) {
    struct Case {
        const char* entries;
        bool start;  // SetStartPoint, else SetEndPoint
        Point p;
        const char* l;
        const char* rect;
    };
    // The rectangle grows to take in the point being set, not the zeros filled in beside it:
    // setting the start to (5, 5) without an /L writes [5 5 0 0], yet the rectangle becomes 5 5
    // 200 200. When there is no whole start point, as in [1], the array starts afresh and the lone
    // number is dropped. A fifth number is kept.
    const std::vector<Case> cases = {
        {"", true, {5, 5}, "[5 5 0 0]", "5 5 200 200"},
        {"", false, {7, 7}, "[0 0 7 7]", "7 7 200 200"},
        {"/L 4", false, {150, 250}, "[0 0 150 250]", "100 100 200 250"},
        {"/L [1]", true, {5, 6}, "[5 6 0 0]", "5 6 200 200"},
        {"/L [1]", false, {5, 6}, "[0 0 5 6]", "5 6 200 200"},
        {"/L [1 2 3 4 5]", true, {300, 300}, "[300 300 3 4 5]", "100 100 300 300"},
        {"/L [1 2 3 4 5]", false, {150, 150}, "[1 2 150 150 5]", "100 100 200 200"},
        // A start point without a whole end point keeps the start point.
        {"/L [1 2]", false, {7, 8}, "[1 2 7 8]", "7 8 200 200"},
        {"/L [1 2 3]", false, {7, 8}, "[1 2 7 8]", "7 8 200 200"},
        // A number held by reference is replaced, not changed where it is.
        {"/L [11 0 R 2 3 4]", true, {120, 130}, "[120 130 3 4]", "100 100 200 200"},
    };
    for (const Case& c : cases) {
        PDFDoc doc = LineDoc("Line", c.entries);
        Line line{Annot(ObjOf(doc, 10))};
        if (c.start) {
            line.SetStartPoint(c.p);
            EXPECT_EQ(PointText(line.GetStartPoint()), PointText(c.p)) << c.entries;
        } else {
            // Read before the write, since SetEndPoint must keep a start point that was there.
            const Point before = line.GetStartPoint();
            line.SetEndPoint(c.p);
            EXPECT_EQ(PointText(line.GetEndPoint()), PointText(c.p)) << c.entries;
            // An x of -1 is the answer for "no start point". In those cases the setter writes 0 0
            // for the start, so before and after rightly differ and are not compared.
            if (before.x != -1) {
                EXPECT_EQ(PointText(line.GetStartPoint()), PointText(before)) << c.entries;
            }
        }
        EXPECT_EQ(EntryText(doc, "L"), c.l) << c.entries;
        EXPECT_EQ(RectText(line.GetRect()), c.rect) << c.entries;
        // Object 11 may be referred to from elsewhere, so writing through the reference would
        // change more than this line.
        EXPECT_EQ(ObjOf(doc, 11)->GetNumber(), 7) << c.entries;
    }
}

TEST(AnnotLineTest, NonFinitePointsAreRefusedBeforeWriting) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Point> points = {{nan, 0}, {0, nan}, {inf, 0}, {0, -inf}};
    for (const Point& p : points) {
        // One document serves all four calls on a point. None of them may write, so the entries
        // can be compared once after the loop.
        PDFDoc doc = LineDoc("PolyLine", "/L [1 2 3 4] /Vertices [1 2]");
        PolyLine poly{Annot(ObjOf(doc, 10))};
        const std::vector<std::pair<const char*, std::function<void()>>> calls = {
            {"SetStartPoint", [&] { poly.SetStartPoint(p); }},
            {"SetEndPoint", [&] { poly.SetEndPoint(p); }},
            {"SetVertex", [&] { poly.SetVertex(0, p); }},
            {"SetVertex", [&] { poly.SetVertex(5, p); }},
        };
        for (const auto& [function, call] : calls) {
            const ExceptionReport report = CatchReport(call);
            EXPECT_TRUE(report.thrown) << function << " " << PointText(p);
            // The failure must carry the name of the setter that was called.
            EXPECT_EQ(report.function, function);
        }
        EXPECT_EQ(EntryText(doc, "L"), "[1 2 3 4]");
        EXPECT_EQ(EntryText(doc, "Vertices"), "[1 2]");
        EXPECT_EQ(EntryText(doc, "Rect"), "[100 100 200 200]");
    }

    // Huge finite points are kept, and the rectangle stays readable.
    PDFDoc doc = LineDoc("Line", "/L [1 2 3 4]");
    Line line{Annot(ObjOf(doc, 10))};
    line.SetEndPoint({1e300, -1e300});
    EXPECT_EQ(PointText(line.GetEndPoint()), "1.0000000000000001e+300 -1.0000000000000001e+300");
    // Each side is extended on its own: x runs from 100 to 1e300 and y from -1e300 to 200.
    EXPECT_EQ(RectText(line.GetRect()), "100 -1.0000000000000001e+300 1.0000000000000001e+300 200");
}

TEST(AnnotLineTest, PolyLineVertices) {
    PDFDoc doc = LineDoc("PolyLine", "/Vertices [1 2 3 4 5]");
    PolyLine poly{Annot(ObjOf(doc, 10))};
    // Five numbers make two vertices, 5 / 2 rounded down.
    EXPECT_EQ(poly.GetVertexCount(), 2);
    EXPECT_EQ(PointText(poly.GetVertex(1)), "3 4");
    // The odd x at the end is no vertex; nothing is read past the array.
    for (int index : {2, -1, 1 << 30, std::numeric_limits<int>::max()}) {
        // Twice 1 << 30 is 2147483648, one more than a 32-bit int holds. The bound must therefore
        // hold for the index itself, as a test on the doubled value could overflow and let the
        // read through.
        const ExceptionReport report = CatchReport([&] { poly.GetVertex(index); });
        EXPECT_EQ(report.message, "PolyLine::GetVertex(): vertex index out of bounds.") << index;
        EXPECT_EQ(report.condition, "false");
        EXPECT_EQ(report.file, "PolyLine");
        EXPECT_EQ(report.function, "GetVertex");
    }
    // Vertex 3 needs eight numbers and there are five. The lone 5 gets a y of 0 and becomes vertex
    // 2, then 9 9 follows. The rectangle takes in (9, 9) but not the vertex (5, 0) completed on
    // the way.
    poly.SetVertex(3, {9, 9});
    EXPECT_EQ(EntryText(doc, "Vertices"), "[1 2 3 4 5 0 9 9]");
    EXPECT_EQ(poly.GetVertexCount(), 4);
    EXPECT_EQ(RectText(poly.GetRect()), "9 9 200 200");
    // Overwrites the first pair in place. Only the right side moves, from 200 to 250, because a y
    // of 50 already lies between 9 and 200.
    poly.SetVertex(0, {250, 50});
    EXPECT_EQ(EntryText(doc, "Vertices"), "[250 50 3 4 5 0 9 9]");
    EXPECT_EQ(RectText(poly.GetRect()), "9 9 250 200");

    struct Case {
        const char* entries;
        int count;
        const char* after;  // "Vertices" after SetVertex(1, (6, 6))
    };
    // SetVertex(1) needs four numbers: an entry that is no array is replaced by a new one, and a
    // short array keeps what it has and is filled with zeros, so [1] becomes [1 0 6 6]. The count
    // goes by the length of the array and not by the kind of its elements, so four names count as
    // two vertices.
    const std::vector<Case> cases = {
        {"", 0, "[0 0 6 6]"},
        {"/Vertices 5", 0, "[0 0 6 6]"},
        {"/Vertices << /A 1 >>", 0, "[0 0 6 6]"},
        {"/Vertices []", 0, "[0 0 6 6]"},
        {"/Vertices [1]", 0, "[1 0 6 6]"},
        {"/Vertices [/A /B /C /D]", 2, "[/A /B 6 6]"},
    };
    for (const Case& c : cases) {
        PDFDoc d = LineDoc("Polygon", c.entries);
        Polygon polygon{Annot(ObjOf(d, 10))};
        EXPECT_EQ(polygon.GetVertexCount(), c.count) << c.entries;
        polygon.SetVertex(1, {6, 6});
        EXPECT_EQ(EntryText(d, "Vertices"), c.after) << c.entries;
    }

    PDFDoc names = LineDoc("PolyLine", "/Vertices [/A 2]");
    // Counting accepts a name as a coordinate, but reading that vertex fails in the object layer.
    EXPECT_NE(MessageOf([&] { PolyLine{Annot(ObjOf(names, 10))}.GetVertex(0); }).find(kWrongKind), std::string::npos);
}

TEST(AnnotLineTest, SetVertexRefusesIndicesBeforeWriting) {
    const int limit = int(kMaxPolyLineVertices);
    // The limit itself is refused, so the highest index that can be written is limit - 1.
    for (int index : {-1, limit, limit + 1, std::numeric_limits<int>::max()}) {
        PDFDoc doc = LineDoc("PolyLine", "/Vertices [1 2]");
        PolyLine poly{Annot(ObjOf(doc, 10))};
        const ExceptionReport report = CatchReport([&] { poly.SetVertex(index, {1, 1}); });
        EXPECT_TRUE(report.thrown) << index;
        EXPECT_EQ(report.function, "SetVertex") << index;
        // The text must be unchanged, which also rules out an array that was padded before the
        // index was refused.
        EXPECT_EQ(EntryText(doc, "Vertices"), "[1 2]") << index;
        EXPECT_EQ(EntryText(doc, "Rect"), "[100 100 200 200]") << index;
    }
}

TEST(AnnotLineTest, ConstructorsRepairTheRequiredEntry) {
    struct Case {
        const char* subtype;
        const char* entries;
        int kind;  // 0 Line, 1 PolyLine, 2 Polygon
        // The three texts below are the entries after construction, with "absent" for a key that
        // must not appear.
        const char* l;
        const char* vertices;
        const char* rect;
    };
    // A repair writes zeros and extends the rectangle to the origin, hence [0 0 200 200]. The
    // repair of /L runs only for the subtype Line, so a Line made over a Square writes nothing. In
    // the last row the Polygon constructor makes both repairs, because a Polygon is also a Line.
    const std::vector<Case> cases = {
        {"Line", "", 0, "[0 0 0 0]", "absent", "[0 0 200 200]"},
        {"Line", "/L [1 2 3 4]", 0, "[1 2 3 4]", "absent", "[100 100 200 200]"},
        // Any /L, also of another kind, is left alone.
        {"Line", "/L 5", 0, "5", "absent", "[100 100 200 200]"},
        {"Square", "", 0, "absent", "absent", "[100 100 200 200]"},
        {"Polygon", "", 2, "absent", "[0 0]", "[0 0 200 200]"},
        {"PolyLine", "", 1, "absent", "[0 0]", "[0 0 200 200]"},
        {"PolyLine", "/Vertices 5", 1, "absent", "5", "[100 100 200 200]"},
        {"PolyLine", "/Vertices [150 150]", 1, "absent", "[150 150]", "[100 100 200 200]"},
        // The vertex repair does not look at the subtype.
        {"Square", "", 1, "absent", "[0 0]", "[0 0 200 200]"},
        {"Line", "", 2, "[0 0 0 0]", "[0 0]", "[0 0 200 200]"},
    };
    for (const Case& c : cases) {
        PDFDoc doc = LineDoc(c.subtype, c.entries);
        SDF::Obj* dict = ObjOf(doc, 10);
        const std::string what = std::string(c.subtype) + " " + c.entries;
        for (int pass = 0; pass < 2; ++pass) {
            // A second object over the repaired dictionary changes nothing.
            SDF::Obj* rect = Entry(doc, "Rect");
            // The temporary is made just for what its constructor does. The braces matter:
            // "Line(dict);" would declare a new variable called dict instead.
            if (c.kind == 0) Line{dict};
            if (c.kind == 1) PolyLine{dict};
            if (c.kind == 2) Polygon{dict};
            EXPECT_EQ(EntryText(doc, "L"), c.l) << what;
            EXPECT_EQ(EntryText(doc, "Vertices"), c.vertices) << what;
            EXPECT_EQ(EntryText(doc, "Rect"), c.rect) << what;
            if (pass == 1) {
                EXPECT_EQ(Entry(doc, "Rect"), rect) << what;
            }
        }
    }

    // A handle, a null pointer or an object that is no dictionary: nothing
    // is written and nothing fails.
    PDFDoc doc = LineDoc("Polygon", "");
    Polygon from_handle{Annot(ObjOf(doc, 10))};
    EXPECT_EQ(EntryText(doc, "Vertices"), "absent");
    EXPECT_FALSE(Polygon(nullptr).IsValid());
    EXPECT_FALSE(Line(ObjOf(doc, 11)).IsValid());
    EXPECT_FALSE(PolyLine(ObjOf(doc, 11)).IsValid());
    EXPECT_EQ(ObjOf(doc, 11)->GetNumber(), 7);
}

TEST(AnnotLineTest, InvalidHandleFails) {
    // A default-made handle holds no object. PolyLine is used because it has the calls of Line as
    // well as those for vertices.
    PolyLine poly;
    const std::vector<std::function<void()>> calls = {
        [&] { poly.GetStartPoint(); },      [&] { poly.SetStartPoint({1, 1}); },
        [&] { poly.GetEndPoint(); },        [&] { poly.SetEndPoint({1, 1}); },
        [&] { poly.GetStartStyle(); },      [&] { poly.GetEndStyle(); },
        [&] { poly.GetLeaderLineLength(); }, [&] { poly.GetLeaderLineExtensionLength(); },
        [&] { poly.GetLeaderLineOffset(); }, [&] { poly.GetShowCaption(); },
        [&] { poly.GetCaptionPosition(); }, [&] { poly.GetTextHOffset(); },
        [&] { poly.GetTextVOffset(); },     [&] { poly.GetVertexCount(); },
        [&] { poly.GetVertex(0); },         [&] { poly.SetVertex(0, {1, 1}); },
    };
    // Setters must fail with the same message as getters, before they look at their arguments'
    // place in the dictionary.
    for (const auto& call : calls) EXPECT_EQ(MessageOf(call), "Operation on invalid object");
}

// qpdf's reading of /L, "Vertices" and /Rect of object 10 of the file, one
// "key: numbers" line each (numbers as Python prints floats).
std::string QpdfGeometry(const std::string& path) {
    // Keys are printed in a fixed order and a missing key prints no line. With check=True a
    // failing qpdf raises in the script, so Python ends with a nonzero status and the caller gets
    // "qpdf failed". Error output is dropped to keep it out of the compared text.
    const support::CommandResult result = support::RunCommand(
        {support::Python(), "-c",
         "import json,subprocess,sys\n"
         "j=json.loads(subprocess.run(['qpdf','--json=2','--json-key=qpdf',sys.argv[1]],"
         "capture_output=True,check=True).stdout)\n"
         "d=j['qpdf'][1]['obj:10 0 R']['value']\n"
         "for k in ['/L','/Vertices','/Rect']:\n"
         "  if k in d: print(k+': '+' '.join(repr(float(v)) for v in d[k]))\n",
         path},
        support::ErrorOutput::e_discard);
    return result.status == 0 ? result.output : "qpdf failed";
}

TEST(AnnotLineTest, SavedGeometryReadsBackInQpdf) {
    KZR_REQUIRE_TOOL("qpdf");
    PDFDoc doc = LineDoc("Polygon", "/L [1 2]");
    Polygon polygon(ObjOf(doc, 10));  // writes "Vertices" [0 0]
    // Vertex 1 is filled with 0 0 on the way to index 2, which gives the six numbers expected
    // below.
    polygon.SetVertex(2, {250.5, -20.25});
    // The order shows both ways of writing: the end point is appended to [1 2], giving [1 2 30
    // 40], and then the start point is replaced in the whole array.
    polygon.SetEndPoint({30, 40});
    polygon.SetStartPoint({12, 1e300});

    support::ScratchDir dir;
    const std::string path = dir.File("polygon.pdf");
    SDF::test::WriteFile(path, SDF::test::SaveToString(*doc.GetSDFDoc(), 0));
    EXPECT_EQ(SDF::test::QpdfCheck(path), "");
    // The rectangle collects all the steps: the repair moves the lower left corner to 0 0, vertex
    // 2 sets the bottom to -20.25 and the right side to 250.5, and the start point raises the top
    // to 1e300. The end point (30, 40) lies inside and changes nothing.
    EXPECT_EQ(QpdfGeometry(path),
              "/L: 12.0 1e+300 30.0 40.0\n"
              "/Vertices: 0.0 0.0 0.0 0.0 250.5 -20.25\n"
              "/Rect: 0.0 -20.25 250.5 1e+300\n");
}

}  // namespace
}  // namespace kzr::PDF::Annots
