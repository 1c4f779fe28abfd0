/*
 * Checks how path geometry is written as markup and read back from it. A geometry here is a list
 * of operation letters beside one flat list of numbers, and the letter alone tells how many
 * numbers belong to it, so the order of both lists matters. The tests go from hand-filled lists to
 * short text or full markup, then from text back to lists, and last through the factory calls that
 * build the same text step by step. Expected strings are exact, down to the trailing space after
 * each operation.
 */
#include "XPS/PathGeometry.h"

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "XPS/FixedPage.h"
#include "XPSTestUtil.h"

namespace kzr::xps {
namespace {

using testing::Reference;
using testing::Written;

// One operation with its own numbers, kept together so that a table row reads like path text.
// Geometry() pulls the pairs apart again.
struct Op {
    char letter;
    std::vector<double> numbers;
};

// Fills the two public lists directly, with no check that a letter gets as many numbers as it
// needs. The truncated cases depend on this: a C with three numbers instead of six reaches the
// writer as it is.
PathGeometry Geometry(const std::vector<Op>& ops) {
    PathGeometry g;
    for (const Op& op : ops) {
        g.m_operations.push_back(op.letter);
        g.m_points.insert(g.m_points.end(), op.numbers.begin(), op.numbers.end());
    }
    return g;
}

TEST(XPSPathGeometry, AbbreviatedText) {
    const struct {
        const char* what;
        std::vector<Op> ops;
        const char* text;
    } cases[] = {
        {"repeated letters are implicit",
         {{'M', {0, 0}}, {'L', {10, 0}}, {'L', {10, 10}}, {'Z', {}}},
         "\"M0,0 L10,0 10,10 Z \""},
        {"moves and fill rules always repeat",
         {{'F', {1}}, {'M', {0, 0}}, {'M', {1, 1}}, {'L', {10, 0}}, {'L', {10, 10}}, {'L', {0, 10}}, {'Z', {}}},
         "\"F1 M0,0 M1,1 L10,0 10,10 0,10 Z \""},
        {"IsStroked and IsFilled are not part of the text",
         {{'y', {1}}, {'x', {1}}, {'m', {0.123456, 1e-6}}, {'x', {0}}, {'h', {5}}, {'v', {6}}, {'z', {}}},
         "\"m0.12346,0 h5 v6 z \""},
        {"curves and arcs",
         {{'M', {0, 0}}, {'C', {1, 2, 3, 4, 5, 6}}, {'q', {1, 2, 3, 4}}, {'S', {1, 2, 3, 4}},
          {'A', {10, 20, 45, 1, 0, 7, 8}}},
         "\"M0,0 C1,2 3,4 5,6 q1,2 3,4 S1,2 3,4 A10,20 45 1 0 7,8 \""},
        // Numbers missing at the end (a hand-filled geometry): the operation
        // that lacks them is left out instead of reading past the list.
        {"truncated numbers", {{'M', {0, 0}}, {'C', {1, 2, 3}}}, "\"M0,0 \""},
    };
    // The expected texts contain the quotes, since Reference gives a whole attribute value.
    // Numbers are rounded in it: 0.123456 becomes 0.12346 and 1e-6 becomes 0.
    for (const auto& c : cases) EXPECT_EQ(Reference(Geometry(c.ops)), c.text) << c.what;
}

TEST(XPSPathGeometry, ElementFormsAndReferences) {
    PathGeometry g = Geometry({{'M', {0, 0}}, {'L', {1, 1}}});
    EXPECT_EQ(Written(g), "<PathGeometry Figures=\"M0,0 L1,1 \"/>\n");
    XPSContext context;
    EXPECT_TRUE(g.IsReferenceable(context));
    // The short text has no place for a transform, so a geometry that carries one cannot stand as
    // a plain attribute value.
    g.m_transform.Translate(2, 3);
    EXPECT_FALSE(g.IsReferenceable(context));
    g.SetKey("a&b");
    EXPECT_EQ(Written(g), "<PathGeometry Figures=\"M0,0 L1,1 \" x:Key=\"a&amp;b\" Transform=\"1,0,0,1,2,3\"/>\n");
    // With a key the reference is by name and the figures are no longer spelled out. The key
    // appears unescaped here, while the element form above has it as a&amp;b.
    EXPECT_EQ(Reference(g), "\"{StaticResource a&b}\"");
    EXPECT_EQ(g.GetResourceType(), ResourceElement::e_PathGeometry);
    EXPECT_EQ(Written(*g.Clone()), Written(g));
}

// The full form holds absolute points, so the writer must track the current point. From 10,10 the
// steps l5,5 h5 V0 give 15,15 then 20,15 then 20,0. For S after C, the first control point is the
// last one mirrored at the end point: 2,2 at 3,3 gives 4,4. A change of x starts a new segment,
// and its value carries over into the next figure.
TEST(XPSPathGeometry, VerboseForm) {
    const struct {
        const char* what;
        std::vector<Op> ops;
        const char* markup;
    } cases[] = {
        {"relative points are made absolute",
         {{'F', {1}}, {'M', {10, 10}}, {'l', {5, 5}}, {'h', {5}}, {'V', {0}}, {'z', {}}},
         "<PathGeometry  FillRule=\"NonZero\">\n<PathFigure StartPoint=\"10,10\" IsClosed=\"true\">\n"
         "<PolyLineSegment Points=\"15,15 20,15 20,0 \"/>\n</PathFigure>\n</PathGeometry>\n"},
        {"a smooth curve reflects the last control point",
         {{'M', {0, 0}}, {'C', {1, 1, 2, 2, 3, 3}}, {'S', {5, 5, 6, 6}}},
         "<PathGeometry >\n<PathFigure StartPoint=\"0,0\">\n"
         "<PolyBezierSegment Points=\"1,1 2,2 3,3 4,4 5,5 6,6 \"/>\n</PathFigure>\n</PathGeometry>\n"},
        {"unfilled figure and runs of IsStroked",
         {{'y', {0}}, {'M', {0, 0}}, {'x', {1}}, {'L', {1, 0}}, {'L', {2, 0}}, {'x', {0}}, {'L', {3, 0}},
          {'q', {1, 1, 2, 2}}, {'y', {1}}, {'m', {1, 1}}, {'A', {5, 5, 30, 1, 1, 9, 9}}, {'a', {5, 5, 0, 0, 0, 1, 1}}},
         "<PathGeometry >\n<PathFigure StartPoint=\"0,0\" IsFilled=\"false\">\n"
         "<PolyLineSegment Points=\"1,0 2,0 \"/>\n<PolyLineSegment Points=\"3,0 \" IsStroked=\"false\"/>\n"
         "<PolyQuadraticBezierSegment Points=\"4,1 5,2 \" IsStroked=\"false\"/>\n</PathFigure>\n"
         "<PathFigure StartPoint=\"6,3\">\n"
         "<ArcSegment Size=\"5,5\" RotationAngle=\"30\" IsLargeArc=\"true\" SweepDirection=\"Clockwise\" "
         "Point=\"9,9\" IsStroked=\"false\"/>\n"
         "<ArcSegment Size=\"5,5\" RotationAngle=\"0\" IsLargeArc=\"false\" SweepDirection=\"Counterclockwise\" "
         "Point=\"10,10\" IsStroked=\"false\"/>\n</PathFigure>\n</PathGeometry>\n"},
        {"moves alone make no figure", {{'x', {0}}, {'M', {1, 1}}, {'M', {2, 2}}}, "<PathGeometry >\n</PathGeometry>\n"},
        {"truncated numbers end the walk",
         {{'y', {0}}, {'M', {0, 0}}, {'L', {1, 1}}, {'C', {1, 2}}},
         "<PathGeometry >\n<PathFigure StartPoint=\"0,0\" IsFilled=\"false\">\n"
         "<PolyLineSegment Points=\"1,1 \"/>\n</PathFigure>\n</PathGeometry>\n"},
    };
    for (const auto& c : cases) {
        PathGeometry g = Geometry(c.ops);
        // Selects the full form even for rows whose figures are all filled; with the flag left
        // alone the short Figures attribute would be written.
        g.m_all_filled = false;
        EXPECT_EQ(Written(g), c.markup) << c.what;
    }
    PathGeometry empty;
    // Selects the full form for a geometry without operations, which is refused. The second check
    // below compares the text of the failed condition, so renaming either list in the writer
    // changes the expected string too.
    empty.m_all_stroked = false;
    try {
        Written(empty);
        ADD_FAILURE() << "an empty verbose geometry was written";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Invalid PathGeometry");
        EXPECT_STREQ(e.GetConditionalExpression(), "m_operations.size() && m_points.size()");
    }
}

TEST(XPSPathGeometry, AbbreviatedTextReadsBack) {
    const struct {
        const char* text;
        const char* written;
    } cases[] = {
        {"F1 M0,0 L10,0 10,10 0,10 Z ", "F1 M0,0 L10,0 10,10 0,10 Z "},
        {"M1,2C3,4 5,6 7,8z", "M1,2 C3,4 5,6 7,8 z "},
        {"m1e1,-2.5E-1 h 3 v-4 A10,20 45 1 0 7,8 q1,2 3,4 s1,2 3,4", "m10,-0.25 h3 v-4 A10,20 45 1 0 7,8 q1,2 3,4 s1,2 3,4 "},
        // Numbers where the command takes none are skipped; x and y are no commands.
        {"12 34 M1,1 Z 5 6 x1 y2 L2,2", "M1,1 Z L2,2 "},
        {"", ""},
    };
    for (const auto& c : cases) {
        PathGeometry g;
        // Gives the geometry a transform beforehand, to show that parsing resets it to identity
        // along with reading the new operations.
        g.m_transform.Scale(2, 2);
        g.ParseAbbreviatedGeometry(c.text);
        EXPECT_TRUE(g.m_transform.IsIdentity());
        // Parsing starts the list with y and x, even for empty text. They do not show in the
        // written text, which is why they are checked by position, and the size is asserted first
        // so that the indexing is valid.
        ASSERT_GE(g.m_operations.size(), 2u);
        EXPECT_EQ(g.m_operations[0], 'y');
        EXPECT_EQ(g.m_operations[1], 'x');
        EXPECT_EQ(Reference(g), std::string("\"") + c.written + "\"") << c.text;
    }
}

TEST(XPSPathDataBuilder, Operations) {
    ElementFactory factory;
    auto text = [&] { return Reference(factory.GetPathDataBuilder()); };
    factory.MoveTo(false, 1, 1);
    // An absolute move straight after another makes the first one pointless, so it is replaced.
    // Relative moves add up (1,1 and 2,2 end at 3,3), so below both are kept.
    factory.MoveTo(false, 2, 2);
    EXPECT_EQ(text(), "\"M2,2 \"");
    factory.Clear();
    factory.MoveTo(true, 1, 1);
    factory.MoveTo(true, 2, 2);
    EXPECT_EQ(text(), "\"m1,1 m2,2 \"");
    factory.Clear();
    factory.MoveTo(false, 5, 5);
    // Takes a corner, a width and a height. Its own absolute move replaces the pending M5,5, and Z
    // draws the fourth side.
    factory.AddRect(10, 20, 30, 40);
    EXPECT_EQ(text(), "\"M10,20 h30 v40 h-30 Z \"");
    factory.Clear();
    // False is the starting state and writes nothing; only after F1 does it have to be written, as
    // F0.
    factory.SetFillRule(false);
    EXPECT_EQ(text(), "\"\"");
    factory.SetFillRule(true);
    factory.SetFillRule(false);
    factory.LineTo(true, 1, 2);
    factory.CurveTo(false, 1, 2, 3, 4, 5, 6);
    factory.ClosePath();
    EXPECT_EQ(text(), "\"F1 F0 l1,2 C1,2 3,4 5,6 Z \"");
    // Unlike AddRect this takes two corners, so {1, 2, 4, 8} is 3 wide and 6 high. It also drops
    // what was built before, without a call to Clear.
    factory.SetRectangle({1, 2, 4, 8}, true);
    EXPECT_EQ(text(), "\"F1 M1,2 h3 v6 h-3 Z \"");
    EXPECT_TRUE(factory.GetFillRule());
    factory.SetRectangle({1, 2, 4, 8}, false);
    EXPECT_EQ(text(), "\"M1,2 h3 v6 h-3 Z \"");
}

}  // namespace
}  // namespace kzr::xps
