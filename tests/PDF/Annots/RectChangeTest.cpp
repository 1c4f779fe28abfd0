// Moving and resizing annotations through their kinds' ChangeRectImpl: what
// follows the rectangle (/RD, /L, "Vertices", /InkList, /CL, /QuadPoints),
// the border shrink, degenerate old rectangles, and changes refused before
// anything is written.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "PDF/Annots/AnnotFactory.h"
#include "PDF/Annots/Ink.h"
#include "PDF/Annots/Line.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFLimits.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SaveFailureUtil.h"
#include "Support/ExceptionText.h"

namespace kzr::PDF::Annots {
namespace {

using PDF::testing::ObjOf;

// Object 10 is the annotation; object 11 a number (no dictionary).
PDFDoc RectChangeDoc(const std::string& subtype, const std::string& entries) {
    // The entries text goes into the dictionary as raw PDF syntax right after /Subtype, so a case
    // that leaves out /Rect gives an annotation that really has none. Objects 10 and 11 are looked
    // up by number in the tests below, so their numbers must stay.
    return PDF::testing::OpenObjects(
        {{2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Annots [10 0 R] >>"},
         {10, "<< /Type /Annot /Subtype /" + subtype + " " + entries + " >>"},
         {11, "7"}});
}

// Comparing serialised text checks key order, spacing and number format along with the values, as
// in "<</S/S/Type/Border/W 0>>". The word "absent" cannot be mistaken for an entry's text, since a
// PDF name is written with a slash and a string in brackets.
std::string RectChangeEntry(PDFDoc& doc, const char* key) {
    SDF::Obj* entry = ObjOf(doc, 10)->FindObj(SDF::Name(key));
    return entry ? SDF::test::ObjectText(*entry) : "absent";
}

// Through the kind's object, as the appearance code moves an annotation.
void ChangeThroughKind(PDFDoc& doc, const Rect& rect) {
    // The handle points into the document, so doc has to outlive both dict and the kind made from
    // it.
    SDF::Obj* dict = ObjOf(doc, 10);
    // The type is read back from the dictionary's own /Subtype, so the subtype string of a case
    // selects which ChangeRectImpl runs.
    const AnnotObjectPtr kind = CreateAnnotObject(Annot(dict).GetType(), dict);
    // The change is made in the dictionary itself; RectChangeEntry looks object 10 up afresh and
    // reads the result there.
    kind->ChangeRectImpl(rect);
}

// Each case is one row: an annotation, a new rectangle and the entries expected afterwards. Points
// keep their relative position between the old and the new rectangle: the line's 10 of 0 to 100
// becomes 5 of 0 to 50.
TEST(RectChangeTest, EntriesFollowTheRectangle) {
    struct Case {
        const char* what;
        const char* subtype;
        std::string entries;
        // The corners may come in either order: {300, 200, 200, 100} is stored as [200 100 300
        // 200].
        Rect to;
        // Entries (key, text as saved) after the change.
        std::vector<std::pair<const char*, const char*>> after;
    };
    // Ink, polygons and polylines scale between rectangles shrunk by half the border width on each
    // side. With /W 2, x = 50 lies halfway between 1 and 99 and lands halfway between 1 and 199,
    // at 100. A polygon made 8 wide with a border of 10 leaves no room for that, so the border is
    // set to 0 and the points scale between the full rectangles: 50 becomes 4. Text markup
    // recomputes /Rect from its quadrilaterals, widened at the left and right by 0.03 of their
    // height: 0.3 for a height of 10, 0.6 for 20.
    const std::vector<Case> cases = {
        {"square: /RD scales", "Square", "/Rect [0 0 100 100] /RD [10 10 10 10]", {0, 0, 200, 200},
         {{"Rect", "[0 0 200 200]"}, {"RD", "[20 20 20 20]"}}},
        {"circle moved: margins kept", "Circle", "/Rect [0 0 100 100] /RD [10 20 30 40]", {50, 60, 150, 160},
         {{"Rect", "[50 60 150 160]"}, {"RD", "[10 20 30 40]"}}},
        {"sticky note keeps /RD", "Text", "/Rect [0 0 100 100] /RD [10 10 10 10]", {0, 0, 200, 200},
         {{"Rect", "[0 0 200 200]"}, {"RD", "[10 10 10 10]"}}},
        {"line resized", "Line", "/Rect [0 0 100 100] /L [10 10 90 90]", {0, 0, 50, 50},
         {{"Rect", "[0 0 50 50]"}, {"L", "[5 5 45 45]"}}},
        {"line moved, request unnormalised", "Line", "/Rect [0 0 100 100] /L [10 10 90 90]", {300, 200, 200, 100},
         {{"Rect", "[200 100 300 200]"}, {"L", "[210 110 290 190]"}}},
        {"ink inside a border of 2", "Ink", "/Rect [0 0 100 100] /BS << /W 2 >> /InkList [[50 50 1 1 99 99]]",
         {0, 0, 200, 100},
         {{"Rect", "[0 0 200 100]"}, {"InkList", "[[100 50 1 1 199 99]]"}, {"BS", "<</W 2>>"}}},
        {"ink of several paths, odd tail ignored", "Ink", "/Rect [0 0 10 10] /BS << /W 0 >> /InkList [[1 2] [3 4 5] 6]",
         {0, 0, 20, 30},
         {{"InkList", "[[2 6] [6 12 5] 6]"}}},
        {"polygon inside a border of 10", "Polygon", "/Rect [0 0 100 100] /BS << /W 10 >> /Vertices [5 5 95 5 50 95]",
         {0, 0, 190, 100},
         {{"Rect", "[0 0 190 100]"}, {"Vertices", "[5 5 185 5 95 95]"}}},
        {"polygon narrower than its border", "Polygon",
         "/Rect [0 0 100 100] /BS << /W 10 >> /Vertices [0 0 100 0 50 100]", {0, 0, 8, 100},
         {{"Vertices", "[0 0 8 0 4 100]"}, {"Border", "[0 0 0]"}, {"BS", "<</S/S/Type/Border/W 0>>"}}},
        {"polyline without vertices keeps /Rect", "PolyLine", "/Rect [0 0 100 100] /Vertices 5", {0, 0, 200, 200},
         {{"Rect", "[0 0 100 100]"}, {"Vertices", "5"}}},
        {"free text without /CL", "FreeText", "/Rect [0 0 100 50] /RD [5 5 5 5] /BS << /W 0 >>", {0, 0, 200, 100},
         {{"Rect", "[0 0 200 100]"}, {"RD", "[10 10 10 10]"}, {"IT", "absent"}, {"CL", "absent"}}},
        {"free text: /CL of four numbers moved", "FreeText",
         "/Rect [0 0 100 100] /RD [50 0 0 50] /BS << /W 2 >> /CL [5 5 25 25]", {100, 100, 200, 200},
         {{"Rect", "[100 100 200 200]"}, {"RD", "[50 0 0 50]"}, {"CL", "[105 105 125 125 125 125]"},
          {"IT", "/FreeTextCallout"}}},
        {"free text: /CL resized", "FreeText", "/Rect [0 0 100 100] /RD [50 0 0 50] /BS << /W 0 >> /CL [5 5 25 25 50 25]",
         {0, 0, 200, 200},
         {{"Rect", "[0 0 200 200]"}, {"RD", "[100 0 0 100]"}, {"CL", "[10 10 50 50 100 50]"}}},
        {"free text: /CL whose start is its knee", "FreeText", "/Rect [0 0 100 100] /BS << /W 0 >> /CL [5 5 5 5 50 50]",
         {0, 0, 200, 200},
         {{"CL", "[5 5 5 5 50 50]"}, {"IT", "absent"}}},
        {"highlight in stored order", "Highlight", "/Rect [0 0 50 10] /QuadPoints [0 10 50 10 0 0 50 0]",
         {0, 0, 100, 10},
         {{"QuadPoints", "[0 10 100 10 0 0 100 0]"}, {"Rect", "[-0.3 0 100.3 10]"}}},
        {"underline in edge order", "Underline", "/Rect [0 0 50 10] /QuadPoints [0 0 50 0 50 10 0 10]",
         {0, 0, 100, 20},
         {{"QuadPoints", "[0 0 100 0 100 20 0 20]"}, {"Rect", "[-0.6 0 100.6 20]"}}},
        {"highlight without /QuadPoints", "Highlight", "/Rect [0 0 50 10]", {10, 10, 110, 30},
         {{"Rect", "[10 10 110 30]"}, {"QuadPoints", "absent"}}},
        {"link with /QuadPoints", "Link", "/Rect [0 0 100 20] /Border [0 0 0] /QuadPoints [0 20 100 20 0 0 100 0]",
         {0, 0, 200, 40},
         {{"Rect", "[0 0 200 40]"}, {"QuadPoints", "[0 40 200 40 0 0 200 0]"}}},
        {"link without /QuadPoints", "Link", "/Rect [0 0 100 20]", {0, 0, 200, 40},
         {{"Rect", "[0 0 200 40]"}, {"QuadPoints", "absent"}, {"BS", "absent"}}},
        {"link whose /QuadPoints is no array", "Link", "/Rect [0 0 100 20] /QuadPoints /None", {0, 0, 200, 40},
         {{"Rect", "[0 0 200 40]"}, {"QuadPoints", "[0.5 0.5 199.5 0.5 199.5 39.5 0.5 39.5]"}}},
        // Old rectangles without width or height: no relative position, so
        // the points go to the new rectangle's left or bottom edge.
        {"line in a rectangle without width", "Line", "/Rect [5 0 5 100] /L [5 0 5 100]", {10, 0, 30, 200},
         {{"Rect", "[10 0 30 200]"}, {"L", "[10 0 10 200]"}}},
        {"square without width: the inner rectangle spans the new one", "Square", "/Rect [5 5 5 50] /RD [0 0 0 0]",
         {0, 0, 100, 100},
         {{"Rect", "[0 0 100 100]"}, {"RD", "[0 0 0 0]"}}},
        {"circle without /Rect", "Circle", "/RD [1 2 3 4]", {0, 0, 100, 50},
         {{"Rect", "[0 0 100 50]"}, {"RD", "[0 0 0 0]"}}},
        {"ink without /Rect", "Ink", "/InkList [[3 4]]", {10, 10, 20, 20},
         {{"Rect", "[10 10 20 20]"}, {"InkList", "[[10.5 10.5]]"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new document for each case, as the change edits the dictionary in place and would
        // otherwise carry over into the next row.
        PDFDoc doc = RectChangeDoc(c.subtype, c.entries);
        ChangeThroughKind(doc, c.to);
        // Keys that a case does not list go unchecked, so an entry that must stay away has to be
        // listed as "absent", like /IT and /CL of the plain free text.
        for (const auto& [key, text] : c.after) EXPECT_EQ(RectChangeEntry(doc, key), text) << key;
    }
}

// Failures before anything is written: the dictionary is as it was.
TEST(RectChangeTest, RefusedChangesWriteNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::string many_paths = "/InkList [";
    // The bound is inclusive, which makes kMaxInkPaths + 1 paths, one more than the limit,
    // whatever its value. The paths are empty, so no point can be the cause of the refusal.
    for (UInt64 i = 0; i <= kMaxInkPaths; ++i) many_paths += "[] ";
    many_paths += "]";
    struct Case {
        const char* what;
        const char* subtype;
        std::string entries;
        Rect to;
        // Matched as a substring, so a case refused for a different reason than the one it is
        // meant for fails.
        const char* message;  // a part of the report
    };
    // 1e308 as a PDF number (the syntax has no exponents): finite, but not
    // when scaled up tenfold.
    const std::string huge = "1" + std::string(308, '0') + ".0";
    // Widening from 100 to 1000 multiplies x by about ten, which takes 1e308 beyond the largest
    // double, near 1.8e308, to infinity. In the ink and highlight cases the bad number sits in the
    // second path or quadrilateral, after a first one that scales without trouble: code that wrote
    // each part as it went would leave the first one changed and fail the comparison.
    const std::vector<Case> cases = {
        {"square to a NaN rectangle", "Square", "/Rect [0 0 100 100] /RD [1 1 1 1]", {0, 0, nan, 10}, "not finite"},
        {"link to an infinite rectangle", "Link", "/Rect [0 0 100 100]",
         {0, 0, std::numeric_limits<double>::infinity(), 10}, "not finite"},
        {"polyline scaled past the largest double", "PolyLine", "/Rect [0 0 100 100] /Vertices [" + huge + " 0 1 1]",
         {0, 0, 1000, 100}, "not finite"},
        {"ink scaled past the largest double", "Ink", "/Rect [0 0 100 100] /InkList [[1 1] [" + huge + " 1]]",
         {0, 0, 1000, 100}, "not finite"},
        {"highlight scaled past the largest double", "Highlight",
         "/Rect [0 0 100 100] /QuadPoints [0 0 1 0 1 1 0 1 " + huge + " 0 1 0 1 1 0 1]", {0, 0, 1000, 100},
         "not finite"},
        {"link scaled past the largest double", "Link",
         "/Rect [0 0 100 100] /QuadPoints [" + huge + " 0 1 0 1 1 0 1]", {0, 0, 1000, 100}, "not finite"},
        {"free text callout scaled past the largest double", "FreeText",
         "/Rect [0 0 100 100] /RD [1 1 1 1] /CL [0 0 " + huge + " 1]", {0, 0, 1000, 100}, "not finite"},
        {"line without an end point", "Line", "/Rect [0 0 100 100] /L [1 2]", {0, 0, 50, 50}, "correct L entry"},
        {"polyline with a name among its vertices", "PolyLine", "/Rect [0 0 100 100] /Vertices [1 2 /A 4]",
         {0, 0, 50, 50}, "can't be invoked on Obj of this type."},
        {"ink with more paths than its setter takes", "Ink", "/Rect [0 0 100 100] " + many_paths, {0, 0, 50, 50},
         "beyond the limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PDFDoc doc = RectChangeDoc(c.subtype, c.entries);
        // The whole dictionary is taken as text before the attempt, so an entry added, removed or
        // altered shows up, /Rect included.
        const std::string before = SDF::test::ObjectText(*ObjOf(doc, 10));
        const std::string message = support::MessageOf([&] { ChangeThroughKind(doc, c.to); });
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        // Looked up again after the exception, so this compares what the document now holds.
        EXPECT_EQ(SDF::test::ObjectText(*ObjOf(doc, 10)), before);
    }
}

// The ink override alone returns quietly for an invalid handle; the others
// report it.
TEST(RectChangeTest, InvalidHandles) {
    PDFDoc doc = RectChangeDoc("Ink", "/Rect [0 0 1 1]");
    // The two kinds of invalid handle are a null pointer and an object that is a number. The cast
    // is needed because a bare nullptr has a type of its own, and the list's element type could
    // not be deduced.
    for (SDF::Obj* obj : {static_cast<SDF::Obj*>(nullptr), ObjOf(doc, 11)}) {
        EXPECT_NO_THROW(Ink(obj).ChangeRectImpl(Rect(0, 0, 2, 2)));
        for (int type : {Annot::e_Square, Annot::e_Line, Annot::e_Polygon, Annot::e_FreeText, Annot::e_Highlight,
                         Annot::e_Link}) {
            // The type is passed explicitly, as neither handle has a /Subtype to read it from.
            // Creation stands outside the lambda, so making a kind on an invalid handle must
            // succeed, and the report has to come from ChangeRectImpl itself.
            const AnnotObjectPtr kind = CreateAnnotObject(type, obj);
            EXPECT_EQ(support::MessageOf([&] { kind->ChangeRectImpl(Rect(0, 0, 2, 2)); }),
                      "Operation on invalid object")
                << type;
        }
    }
}

}  // namespace
}  // namespace kzr::PDF::Annots
