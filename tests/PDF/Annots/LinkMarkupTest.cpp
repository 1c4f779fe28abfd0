// Links, text markup and redactions on small documents: counting, reading
// and writing /QuadPoints (with the rectangle standing in when there are
// none), the corner order text markup keeps, the link's action and the
// redaction's overlay text.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Action.h"
#include "PDF/Annots/Link.h"
#include "PDF/Annots/Redaction.h"
#include "PDF/Annots/TextMarkup.h"
#include "PDF/PDFTestUtil.h"
#include "PDF/Quad.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {
namespace {

using Annots::Highlight;
using Annots::Link;
using Annots::Redaction;
using Annots::StrikeOut;
using Annots::TextMarkup;
using Annots::Underline;
using testing::ObjOf;
using testing::OpenObjects;

// A document whose object 3 is the annotation dictionary given.
PDFDoc OpenAnnot(const std::string& annot) {
    // Object 2 is an empty page tree, so the annotation belongs to no page and the tests reach it
    // by its object number, with ObjOf(doc, 3).
    return OpenObjects({{2, "<< /Type /Pages /Count 0 /Kids [] >>"}, {3, annot}});
}

// A null pointer, an object of another type and an empty array all give an empty vector. A test
// that must tell a missing entry from an empty one compares FindObj with nullptr instead. An entry
// that is no number makes GetNumber throw, which fails the calling test.
std::vector<double> Numbers(SDF::Obj* array) {
    std::vector<double> out;
    if (!array || !array->IsArray()) return out;
    for (UInt32 i = 0; i < array->Size(); ++i) out.push_back(array->GetAt(i)->GetNumber());
    return out;
}

// FindObj gives null for a missing key, and Numbers turns that into an empty vector, so no check
// is needed here.
std::vector<double> Entry(SDF::Obj* annot, const char* key) { return Numbers(annot->FindObj(SDF::Name(key))); }

// Flattens the points in the order p1 to p4, the same layout as eight numbers of /QuadPoints.
// Comparing the result therefore checks the corner order as well as the shape.
std::vector<double> Coords(const Quad& q) { return {q.p1.x, q.p1.y, q.p2.x, q.p2.y, q.p3.x, q.p3.y, q.p4.x, q.p4.y}; }

// The report a call makes: "file|function|message", or "" when it returns
// (the report keeps the file name after its last separator).
std::string Failure(const std::function<void()>& call) {
    // Only Common::Exception becomes a report. Anything else thrown passes through to the test
    // framework and fails the test there.
    try {
        call();
    } catch (const Common::Exception& e) {
        return std::string(e.GetFileName()) + "|" + e.GetFunction() + "|" + e.GetMessage();
    }
    return "";
}

// One read of an annotation: count is what GetQuadPointCount must give, index is what is handed to
// GetQuadPoint. The two are independent, since some cases read an index at or beyond the count.
struct ReadCase {
    const char* what;
    const char* annot;
    int count;
    int index;
    std::vector<double> quad;  // empty: the read fails
};

// Which kind reads the case: its count and quadrilateral index.
enum class Kind { e_link, e_highlight, e_redaction };

// The wrapper is built on the object directly, whatever its /Subtype says. The default branch
// serves e_redaction, so a kind added to the enum would be counted as a redaction until it gets
// its own case.
int Count(Kind kind, SDF::Obj* obj) {
    switch (kind) {
        case Kind::e_link: return Link(obj).GetQuadPointCount();
        case Kind::e_highlight: return Highlight(obj).GetQuadPointCount();
        default: return Redaction(obj).GetQuadPointCount();
    }
}

Quad Read(Kind kind, SDF::Obj* obj, int index) {
    switch (kind) {
        case Kind::e_link: return Link(obj).GetQuadPoint(index);
        case Kind::e_highlight: return Highlight(obj).GetQuadPoint(index);
        default: return Redaction(obj).GetQuadPoint(index);
    }
}

// The file name expected in a failure report. A highlight maps to "TextMarkup" because its
// quadrilateral methods report under that name, not under the name of the kind.
const char* FileOf(Kind kind) {
    switch (kind) {
        case Kind::e_link: return "Link";
        case Kind::e_highlight: return "TextMarkup";
        default: return "Redaction";
    }
}

// Each case opens its own document, so no read can depend on an earlier one. The count is checked
// even where the read is expected to fail.
void CheckReads(Kind kind, const std::vector<ReadCase>& cases) {
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        PDFDoc doc = OpenAnnot(c.annot);
        SDF::Obj* annot = ObjOf(doc, 3);
        EXPECT_EQ(c.count, Count(kind, annot));
        // Coords always gives eight numbers, so an empty vector cannot be mistaken for an expected
        // quadrilateral and is free to mark failure.
        if (c.quad.empty()) {
            EXPECT_EQ(std::string(FileOf(kind)) + "|GetQuadPoint|index out of bounds.",
                      Failure([&] { Read(kind, annot, c.index); }));
        } else {
            EXPECT_EQ(c.quad, Coords(Read(kind, annot, c.index)));
        }
    }
}

TEST(LinkQuadTest, QuadrilateralsOrTheRectangleInsideTheBorder) {
    // Half the border width is taken off each side: with width 2 the rectangle 0 0 100 20 becomes
    // 1 1 99 19. The corners run from the lower left along the edges.
    const std::vector<double> inside = {1, 1, 99, 1, 99, 19, 1, 19};
    // The count is the number of whole groups of eight: 12 numbers give 1, and index 1 would need
    // entries 8 to 15, so it fails. Four numbers give 0, yet a read at any index then falls back
    // to the rectangle. A /QuadPoints that is no array counts as missing, which gives 1. In the
    // /BS case the reversed rectangle is put in order first, then width 4 takes 2 off each side: 2
    // 2 98 18.
    CheckReads(Kind::e_link,
               {
                   {"no /QuadPoints, border width 2", "<< /Subtype /Link /Rect [0 0 100 20] /Border [0 0 2] >>", 1, 0,
                    inside},
                   {"any index reads the rectangle", "<< /Subtype /Link /Rect [0 0 100 20] /Border [0 0 2] >>", 1, 5,
                    inside},
                   {"/BS width wins over /Border",
                    "<< /Subtype /Link /Rect [100 20 0 0] /Border [0 0 2] /BS << /W 4 >> >>", 1, 0,
                    {2, 2, 98, 2, 98, 18, 2, 18}},
                   {"default border width 1", "<< /Subtype /Link /Rect [0 0 100 20] >>", 1, 0,
                    {0.5, 0.5, 99.5, 0.5, 99.5, 19.5, 0.5, 19.5}},
                   {"stored order kept", "<< /Subtype /Link /Rect [0 0 1 1] /QuadPoints [0 10 10 10 0 0 10 0] >>", 1,
                    0, {0, 10, 10, 10, 0, 0, 10, 0}},
                   {"12 numbers: the second is no quadrilateral",
                    "<< /Subtype /Link /Rect [0 0 1 1] /QuadPoints [1 2 3 4 5 6 7 8 9 10 11 12] >>", 1, 1, {}},
                   {"12 numbers: the first reads",
                    "<< /Subtype /Link /Rect [0 0 1 1] /QuadPoints [1 2 3 4 5 6 7 8 9 10 11 12] >>", 1, 0,
                    {1, 2, 3, 4, 5, 6, 7, 8}},
                   {"negative index", "<< /Subtype /Link /Rect [0 0 1 1] /QuadPoints [1 2 3 4 5 6 7 8] >>", 1, -1, {}},
                   {"huge index", "<< /Subtype /Link /Rect [0 0 1 1] /QuadPoints [1 2 3 4 5 6 7 8] >>", 1, INT_MAX, {}},
                   {"fewer than 8 numbers: the rectangle",
                    "<< /Subtype /Link /Rect [0 0 100 20] /Border [0 0 0] /QuadPoints [1 2 3 4] >>", 0, 3,
                    {0, 0, 100, 0, 100, 20, 0, 20}},
                   {"/QuadPoints not an array", "<< /Subtype /Link /Rect [0 0 100 20] /Border [0 0 0] /QuadPoints 5 >>",
                    1, 0, {0, 0, 100, 0, 100, 20, 0, 20}},
               });
}

TEST(TextMarkupQuadTest, ReadsGiveEdgeOrder) {
    // Crossing order stores upper left, upper right, lower left, lower right. Reads turn it into
    // edge order by taking the third, fourth, second and first points, so 0 10 10 10 0 0 10 0
    // reads as 0 0 10 0 10 10 0 10. With 11 numbers there is one whole quadrilateral and index 1
    // fails. The fallback rectangle ignores the border width, unlike a link's.
    CheckReads(Kind::e_highlight,
               {
                   {"crossing order made edge order",
                    "<< /Subtype /Highlight /Rect [0 0 10 10] /QuadPoints [0 10 10 10 0 0 10 0] >>", 1, 0,
                    {0, 0, 10, 0, 10, 10, 0, 10}},
                   {"edge order kept", "<< /Subtype /Highlight /Rect [0 0 10 10] /QuadPoints [0 0 10 0 10 10 0 10] >>",
                    1, 0, {0, 0, 10, 0, 10, 10, 0, 10}},
                   {"second of two",
                    "<< /Subtype /Highlight /Rect [0 0 30 10] /QuadPoints [0 10 10 10 0 0 10 0 20 10 30 10 20 0 30 0] "
                    ">>",
                    2, 1, {20, 0, 30, 0, 30, 10, 20, 10}},
                   {"beyond the stored ones",
                    "<< /Subtype /Highlight /Rect [0 0 10 10] /QuadPoints [0 10 10 10 0 0 10 0 1 2 3] >>", 1, 1, {}},
                   {"no /QuadPoints: the rectangle, not shrunk",
                    "<< /Subtype /Highlight /Rect [0 0 10 5] /Border [0 0 4] >>", 1, 0, {0, 0, 10, 0, 10, 5, 0, 5}},
               });
}

TEST(RedactionQuadTest, QuadrilateralsOrTheWholeRectangle) {
    // A redaction shares the link's habit of returning points as stored, but its fallback
    // rectangle is not reduced by the border: width 2 still gives 0 0 100 20.
    CheckReads(Kind::e_redaction,
               {
                   {"no /QuadPoints", "<< /Subtype /Redact /Rect [0 0 100 20] /Border [0 0 2] >>", 1, 0,
                    {0, 0, 100, 0, 100, 20, 0, 20}},
                   {"stored order kept", "<< /Subtype /Redact /Rect [0 0 1 1] /QuadPoints [0 10 10 10 0 0 10 0] >>", 1,
                    0, {0, 10, 10, 10, 0, 0, 10, 0}},
                   {"beyond the stored ones", "<< /Subtype /Redact /Rect [0 0 1 1] /QuadPoints [0 10 10 10 0 0 10 0] >>",
                    1, 1, {}},
               });
}

TEST(QuadPointsTest, EntriesThatAreNoNumbersFailInTheObjectLayer) {
    // The name stands in seventh place, the x of the fourth point, so the array is long enough and
    // the bounds check passes. The failure has to come from reading the entry itself. Link also
    // reads this highlight's array, so it does not insist on its own /Subtype.
    PDFDoc doc = OpenAnnot("<< /Subtype /Highlight /Rect [0 0 1 1] /QuadPoints [0 10 10 10 0 0 /Ten 0] >>");
    EXPECT_NE(std::string::npos, Failure([&] { Highlight(ObjOf(doc, 3)).GetQuadPoint(0); }).find("GetNumber()"));
    EXPECT_NE(std::string::npos, Failure([&] { Link(ObjOf(doc, 3)).GetQuadPoint(0); }).find("GetNumber()"));
}

TEST(QuadPointsTest, InvalidHandlesFail) {
    // Object 3 is an array here, so the loop covers both a null handle and an object that is not a
    // dictionary. Both give the same message.
    PDFDoc doc = OpenAnnot("[1 2 3]");
    const std::string invalid = "Operation on invalid object";
    // The cast gives both list elements the type SDF::Obj*. A bare nullptr would have its own type
    // and the list could not be deduced.
    for (SDF::Obj* obj : {static_cast<SDF::Obj*>(nullptr), ObjOf(doc, 3)}) {
        // The wrapper is built inside the call, yet the report names the method. Wrapping an
        // invalid object therefore succeeds and the check happens on use.
        EXPECT_EQ("Link|GetQuadPointCount|" + invalid, Failure([&] { Link(obj).GetQuadPointCount(); }));
        EXPECT_EQ("Link|GetAction|" + invalid, Failure([&] { Link(obj).GetAction(); }));
        EXPECT_EQ("TextMarkup|GetQuadCornerOrder|" + invalid,
                  Failure([&] { Underline(obj).GetQuadCornerOrder(); }));
        EXPECT_EQ("Redaction|GetOverlayText|" + invalid, Failure([&] { Redaction(obj).GetOverlayText(); }));
    }
}

TEST(LinkQuadTest, SetQuadPointPadsAndWritesInTheQuadsOwnOrder) {
    PDFDoc doc = OpenAnnot("<< /Subtype /Link /Rect [0 0 100 20] >>");
    SDF::Obj* annot = ObjOf(doc, 3);
    Link link(annot);
    // Writing index 1 without an array first fills entries 0 to 7 with zeros, then puts the
    // quadrilateral in entries 8 to 15. A link takes no corner order, so the points go out as p1
    // to p4. The padding counts as a quadrilateral, hence the count of 2.
    link.SetQuadPoint(1, Quad(0, 10, 10, 10, 0, 0, 10, 0));
    EXPECT_EQ((std::vector<double>{0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 10, 10, 0, 0, 10, 0}), Entry(annot, "QuadPoints"));
    EXPECT_EQ(2, link.GetQuadPointCount());
    // The link's rectangle is left as it is.
    EXPECT_EQ((std::vector<double>{0, 0, 100, 20}), Entry(annot, "Rect"));

    // Over a stray tail: the array grows to whole quadrilaterals.
    PDFDoc doc2 = OpenAnnot("<< /Subtype /Link /Rect [0 0 1 1] /QuadPoints [1 2 3 4 5 6 7 8 9 10 11 12] /Foo 7 >>");
    // Index 1 starts at entry 8, so the stray values 9 to 12 are overwritten and four more entries
    // are appended, 16 in all.
    Link(ObjOf(doc2, 3)).SetQuadPoint(1, Quad(21, 22, 23, 24, 25, 26, 27, 28));
    EXPECT_EQ((std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 21, 22, 23, 24, 25, 26, 27, 28}),
              Entry(ObjOf(doc2, 3), "QuadPoints"));
}

TEST(LinkQuadTest, SetQuadPointReplacesEntriesThatAreNoPlainNumbers) {
    // Entry 1 is a reference to a number that another object uses too; entry
    // 2 a name.
    PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Count 0 /Kids [] >>"},
                              {3, "<< /Subtype /Link /Rect [0 0 1 1] /QuadPoints [0 4 0 R /X 0 0 0 0 0] >>"},
                              {4, "7"},
                              {5, "<< /Uses 4 0 R >>"}});
    // The write has to replace the array's slots, not change the numbers behind them. Setting
    // entry 1 through its reference would turn object 4 from 7 into 2, and object 5 would see it.
    Link(ObjOf(doc, 3)).SetQuadPoint(0, Quad(1, 2, 3, 4, 5, 6, 7, 8));
    EXPECT_EQ((std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8}), Entry(ObjOf(doc, 3), "QuadPoints"));
    EXPECT_EQ(7, ObjOf(doc, 5)->FindObj(SDF::Name("Uses"))->GetNumber());
}

TEST(QuadPointsTest, WritesRefuseIndicesThatWouldGrowTheArrayAbsurdly) {
    struct BadIndex {
        int index;
        const char* message;
    };
    // Indices start at 0, so 1048576 is the first one beyond a limit of 1048576 quadrilaterals.
    // Negative indices get the plain bounds message instead of the one about the limit.
    const BadIndex cases[] = {
        {-1, "index out of bounds."},
        {INT_MIN, "index out of bounds."},
        {1 << 20, "quadrilateral index 1048576 is beyond the limit of 1048576 quadrilaterals"},
        // 8i + 8 overflows 32 bits.
        {INT_MAX, "quadrilateral index 2147483647 is beyond the limit of 1048576 quadrilaterals"},
    };
    for (const BadIndex& c : cases) {
        SCOPED_TRACE(c.index);
        PDFDoc doc = OpenAnnot("<< /Subtype /Highlight /Rect [0 0 10 10] >>");
        SDF::Obj* annot = ObjOf(doc, 3);
        EXPECT_EQ(std::string("Link|SetQuadPoint|") + c.message,
                  Failure([&] { Link(annot).SetQuadPoint(c.index, Quad()); }));
        EXPECT_EQ(std::string("TextMarkup|SetQuadPoint|") + c.message,
                  Failure([&] { Highlight(annot).SetQuadPoint(c.index, Quad(), CornerOrder::Edge()); }));
        // Both refused writes ran on the same annotation. That /QuadPoints is still absent and
        // /Rect unchanged shows that the index is checked before anything is created or grown.
        EXPECT_EQ(nullptr, annot->FindObj(SDF::Name("QuadPoints")));
        EXPECT_EQ((std::vector<double>{0, 0, 10, 10}), Entry(annot, "Rect"));
    }
}

TEST(TextMarkupQuadTest, CornerOrderFollowsTheFirstStoredQuadrilateral) {
    struct OrderCase {
        const char* annot;
        CornerOrder expected;
    };
    // Crossing order is the answer when there is nothing to go by: no array, or fewer than the
    // eight numbers of one quadrilateral. A new markup is thus written in crossing order if the
    // caller passes this result on.
    const OrderCase cases[] = {
        {"<< /Subtype /Highlight /Rect [0 0 10 10] /QuadPoints [0 10 10 10 0 0 10 0] >>", CornerOrder::Crossing()},
        {"<< /Subtype /Highlight /Rect [0 0 10 10] /QuadPoints [0 0 10 0 10 10 0 10] >>", CornerOrder::Edge()},
        // Only the first one counts.
        {"<< /Subtype /Highlight /Rect [0 0 10 10] /QuadPoints [0 0 10 0 10 10 0 10 0 10 10 10 0 0 10 0] >>",
         CornerOrder::Edge()},
        {"<< /Subtype /Highlight /Rect [0 0 10 10] >>", CornerOrder::Crossing()},
        {"<< /Subtype /Highlight /Rect [0 0 10 10] /QuadPoints [0 0 10 0] >>", CornerOrder::Crossing()},
    };
    for (const OrderCase& c : cases) {
        PDFDoc doc = OpenAnnot(c.annot);
        EXPECT_EQ(c.expected, Highlight(ObjOf(doc, 3)).GetQuadCornerOrder()) << c.annot;
    }
}

TEST(TextMarkupQuadTest, SetQuadPointKeepsTheFilesOrderAndGrowsTheRectangle) {
    PDFDoc doc = OpenAnnot("<< /Subtype /Highlight /Rect [0 0 10 10] /QuadPoints [0 10 10 10 0 0 10 0] >>");
    SDF::Obj* annot = ObjOf(doc, 3);
    Highlight highlight(annot);
    // The read gives edge order although the file stores crossing order. Passing
    // GetQuadCornerOrder back to the write undoes that, so the second quadrilateral comes out
    // number for number like the first.
    const Quad q = highlight.GetQuadPoint(0);
    highlight.SetQuadPoint(1, q, highlight.GetQuadCornerOrder());
    EXPECT_EQ((std::vector<double>{0, 10, 10, 10, 0, 0, 10, 0, 0, 10, 10, 10, 0, 0, 10, 0}), Entry(annot, "QuadPoints"));
    const std::vector<double> rect = Entry(annot, "Rect");
    // Stops the test here if /Rect has the wrong length, since the lines below index into the
    // vector.
    ASSERT_EQ(4u, rect.size());
    // The first and fourth points read, (0, 0) and (0, 10), are 10 apart, and 3 % of that is 0.3.
    // The margin widens the rectangle to the left and right only, so the vertical bounds stay at 0
    // and 10.
    EXPECT_NEAR(-0.3, rect[0], 1e-12);
    EXPECT_NEAR(0, rect[1], 1e-12);
    EXPECT_NEAR(10.3, rect[2], 1e-12);
    EXPECT_NEAR(10, rect[3], 1e-12);

    // A file that stores edge order gets edge order, whatever order the
    // quadrilateral is handed in.
    PDFDoc doc2 = OpenAnnot("<< /Subtype /StrikeOut /Rect [0 0 10 10] /QuadPoints [0 0 10 0 10 10 0 10] >>");
    SDF::Obj* annot2 = ObjOf(doc2, 3);
    StrikeOut strike(annot2);
    // The points are handed in crossing order while the file has edge order. The write recognises
    // the corners by position, so they are stored from the lower left: 20 20, 40 20, 40 30, 20 30.
    strike.SetQuadPoint(1, Quad(20, 30, 40, 30, 20, 20, 40, 20), strike.GetQuadCornerOrder());
    EXPECT_EQ((std::vector<double>{0, 0, 10, 0, 10, 10, 0, 10, 20, 20, 40, 20, 40, 30, 20, 30}),
              Entry(annot2, "QuadPoints"));
    // The margin is 3 % of the distance from the first to the fourth point
    // handed in, here the diagonal (20, 30)-(40, 20).
    const std::vector<double> rect2 = Entry(annot2, "Rect");
    ASSERT_EQ(4u, rect2.size());
    EXPECT_NEAR(0, rect2[0], 1e-12);
    EXPECT_NEAR(0, rect2[1], 1e-12);
    // The diagonal is the root of 20² + 10² = 500, about 22.36, which makes the margin about 0.67
    // and the right side about 40.67. The left side stays 0 because 20 less the margin lies inside
    // the old rectangle, and the top is 30 without a margin.
    EXPECT_NEAR(40 + 0.03 * std::sqrt(500.0), rect2[2], 1e-12);
    EXPECT_NEAR(30, rect2[3], 1e-12);
}

TEST(TextMarkupQuadTest, SetQuadPointRefusesABadCornerOrder) {
    PDFDoc doc = OpenAnnot("<< /Subtype /Underline /Rect [0 0 10 10] >>");
    SDF::Obj* annot = ObjOf(doc, 3);
    // A corner order holds indices into the four points, so 4 is one past the last. It is refused
    // before /QuadPoints is created, as the next check shows.
    EXPECT_EQ("TextMarkup|SetQuadPoint|corner index out of range",
              Failure([&] { Underline(annot).SetQuadPoint(0, Quad(), CornerOrder{{0, 1, 2, 4}}); }));
    EXPECT_EQ(nullptr, annot->FindObj(SDF::Name("QuadPoints")));
}

TEST(TextMarkupQuadTest, NaNCoordinatesAreWrittenWithoutHarm) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    PDFDoc doc = OpenAnnot("<< /Subtype /Squiggly /Rect [0 0 10 10] >>");
    SDF::Obj* annot = ObjOf(doc, 3);
    Annots::Squiggly squiggly(annot);
    // The first x and the third y are NaN. The first point also enters the distance that the
    // margin is made from, so NaN can reach the rectangle both through the corners and through the
    // margin.
    squiggly.SetQuadPoint(0, Quad(nan, 0, 10, 0, 10, nan, 0, 10), CornerOrder::Edge());
    EXPECT_EQ(1, squiggly.GetQuadPointCount());
    // The rectangle takes in the numbers it can compare.
    const std::vector<double> rect = Entry(annot, "Rect");
    ASSERT_EQ(4u, rect.size());
    for (double v : rect) EXPECT_FALSE(std::isnan(v));
}

TEST(LinkActionTest, GetAndSetAction) {
    // The links cover the three states: object 3 has both /Dest and /A, object 4 only an /A that
    // refers to object 5, and object 7 neither. Object 6 is a real page for the destinations to
    // point to.
    PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Count 1 /Kids [6 0 R] >>"},
                              {3, "<< /Subtype /Link /Rect [0 0 1 1] /Dest [6 0 R /Fit] /A << /S /URI /URI (x) >> >>"},
                              {4, "<< /Subtype /Link /Rect [0 0 1 1] /A 5 0 R >>"},
                              {5, "<< /S /GoTo /D [6 0 R /XYZ 0 0 0] >>"},
                              {6, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"},
                              {7, "<< /Subtype /Link /Rect [0 0 1 1] >>"}});
    SDF::Obj* both = ObjOf(doc, 3);
    SDF::Obj* only_a = ObjOf(doc, 4);
    // /Dest wins.
    Action a = Link(both).GetAction();
    ASSERT_NE(nullptr, a.GetSDFObj());
    // The action wraps the destination array itself, not a dictionary, and still counts as GoTo.
    // The /A of this link is a URI action, so the type also shows which entry was read.
    EXPECT_TRUE(a.GetSDFObj()->IsArray());
    EXPECT_EQ(Action::e_GoTo, a.GetType());
    EXPECT_EQ(5u, Link(only_a).GetAction().GetSDFObj()->GetObjNum());
    // A link with neither entry gives an action without an object instead of failing, so callers
    // have to test GetSDFObj before they use it.
    EXPECT_EQ(nullptr, Link(ObjOf(doc, 7)).GetAction().GetSDFObj());

    // An action dictionary goes to /A and the destination goes.
    Link(both).SetAction(Action(ObjOf(doc, 5)));
    EXPECT_EQ(nullptr, both->FindObj(SDF::Name("Dest")));
    // Object number 5 shows that /A leads to the shared indirect object and not to a copy of it.
    EXPECT_EQ(5u, both->FindObj(SDF::Name("A"))->GetObjNum());

    // A bare destination goes to /Dest and the action goes.
    Link(only_a).SetAction(Action(SDF::Name("Chapter").Clone()));
    EXPECT_EQ(nullptr, only_a->FindObj(SDF::Name("A")));
    EXPECT_STREQ("Chapter", only_a->FindObj(SDF::Name("Dest"))->GetName());
    EXPECT_EQ(Action::e_GoTo, Link(only_a).GetAction().GetType());

    // Setting the action the link has changes nothing.
    Link(only_a).SetAction(Link(only_a).GetAction());
    EXPECT_STREQ("Chapter", only_a->FindObj(SDF::Name("Dest"))->GetName());

    // An action without an object, which is what GetAction gives for a link that has none, cannot
    // be used to clear a link.
    EXPECT_EQ("Link|SetAction|Invalid Action", Failure([&] { Link(only_a).SetAction(Action()); }));
}

TEST(LinkActionTest, AnObjectStoredElsewhereIsRefusedWithoutChange) {
    PDFDoc doc = OpenAnnot("<< /Subtype /Link /Rect [0 0 1 1] /Dest [1 0 R /Fit] /Other << /S /URI >> >>");
    SDF::Obj* annot = ObjOf(doc, 3);
    // A direct dictionary that the annotation already holds under another key.
    EXPECT_NE("", Failure([&] { Link(annot).SetAction(Action(annot->FindObj(SDF::Name("Other")))); }));
    // The refusal must come before the old destination is removed, or a failed call would leave
    // the link with neither entry.
    ASSERT_NE(nullptr, annot->FindObj(SDF::Name("Dest")));
    EXPECT_EQ(nullptr, annot->FindObj(SDF::Name("A")));
}

TEST(RedactionTest, OverlayText) {
    struct OverlayCase {
        const char* annot;
        const char* text;
    };
    // An /OverlayText that is missing or no string gives empty text and no failure. In the last
    // case the UTF-16 unit 00F6 becomes the two UTF-8 bytes C3 B6.
    const OverlayCase cases[] = {
        {"<< /Subtype /Redact /Rect [0 0 1 1] >>", ""},
        {"<< /Subtype /Redact /Rect [0 0 1 1] /OverlayText /Secret >>", ""},
        {"<< /Subtype /Redact /Rect [0 0 1 1] /OverlayText 5 >>", ""},
        {"<< /Subtype /Redact /Rect [0 0 1 1] /OverlayText (Removed) >>", "Removed"},
        // UTF-16 with its byte-order mark: "Gelöscht".
        {"<< /Subtype /Redact /Rect [0 0 1 1] /OverlayText <FEFF00470065006C00F60073006300680074> >>",
         "Gel\xc3\xb6scht"},
    };
    for (const OverlayCase& c : cases) {
        PDFDoc doc = OpenAnnot(c.annot);
        EXPECT_EQ(c.text, Redaction(ObjOf(doc, 3)).GetOverlayText().ConvertToUtf8()) << c.annot;
    }
}

}  // namespace
}  // namespace kzr::PDF
