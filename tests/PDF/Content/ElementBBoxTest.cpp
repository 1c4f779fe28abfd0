// Element bounding boxes: paths with their stroke widening, text runs of
// simple and Type 3 fonts, images, forms and shadings, and boxes of values
// that are not finite.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "PDF/Content/ContentTestUtil.h"
#include "PDF/Content/ElementBBox.h"
#include "PDF/Content/ElementTestFonts.h"
#include "SDF/Str.h"

namespace kzr::PDF::testing {
namespace {

// Feeds an element builder with content strings or direct operator calls and compares the box from
// GetBBox with corners worked out by hand. Paths come first, then text, then images, forms and
// shadings. The boxes lie in the space the current matrix maps to, so several tests set that
// matrix on the builder's graphics state before they make the element. A builder holds one element
// at a time: the tests call ResetElement before making the next one, and it leaves font, matrix
// and line width in force.
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The box of the last path of the content, or nothing.
bool PathBox(const std::string& content, Rect& box) {
    ElementBuilderImpl builder;
    builder.Reset();
    ContentRunner runner(builder, {});
    bool found = false;
    runner.Run(content, [&](ElementBuilderImpl& e) {
        // found is set anew for each path, so a last path without a box gives false even after one
        // that had a box.
        if (e.GetType() == Element::e_path) found = e.GetBBox(box);
    });
    return found;
}

// One row of the path table. The corners are compared even when found is false, so such a row
// expects zeros.
struct BoxCase {
    const char* what;
    const char* content;
    bool found;
    double x1, y1, x2, y2;
};

TEST(PathBBoxTest, BoxesAndStrokeWidening) {
    // A mitred stroke widens by width x miter limit / 2: with width 2 and the initial limit 10 the
    // triangle, 0..10 by 0..8, grows by 10 to -10..20 by -10..18. A rectilinear path has only
    // right-angled corners and grows by half the width, 1. A limit of 0.5 would give 0.5, yet 1 is
    // expected: the widening does not fall below half the width.
    const BoxCase cases[] = {
        {"filled rectangle", "0 0 10 10 re f", true, 0, 0, 10, 10},
        {"stroked rectangle, miter join: half the width", "2 w 0 0 10 10 re S", true, -1, -1, 11, 11},
        {"stroked triangle, miter join: half the miter length", "2 w 0 0 m 10 0 l 5 8 l h S", true, -10, -10, 20,
         18},
        {"stroked triangle, round join", "2 w 1 j 0 0 m 10 0 l 5 8 l h S", true, -1, -1, 11, 9},
        {"one line, miter join", "4 w 0 0 m 10 0 l S", true, -2, -2, 12, 2},
        {"miter limit below one", "2 w 0.5 M 0 0 m 10 0 l 5 8 l h S", true, -1, -1, 11, 9},
        {"hairline grows in device space", "0 w 2 0 0 2 0 0 cm 0 0 10 10 re S", true, -0.001, -0.001, 20.001,
         20.001},
        {"a lone move-to at the end does not count", "0 0 m 10 10 l 50 50 m f", true, 0, 0, 10, 10},
        {"curves count their control points", "0 0 m 5 20 10 -20 15 0 c f", true, 0, -20, 15, 20},
        {"under the CTM", "2 0 0 3 10 20 cm 0 0 1 1 re f", true, 10, 20, 12, 23},
        {"nothing but a move-to", "5 5 m f", false, 0, 0, 0, 0},
    };
    for (const BoxCase& c : cases) {
        Rect box;
        EXPECT_EQ(PathBox(c.content, box), c.found) << c.what;
        // The tolerance must stay far below the hairline's 0.001. That row also fixes the order:
        // 10 x 2 + 0.001 = 20.001, whereas growing before the matrix would give 20.002.
        EXPECT_NEAR(box.x1, c.x1, 1e-9) << c.what;
        EXPECT_NEAR(box.y1, c.y1, 1e-9) << c.what;
        EXPECT_NEAR(box.x2, c.x2, 1e-9) << c.what;
        EXPECT_NEAR(box.y2, c.y2, 1e-9) << c.what;
    }
}

TEST(PathBBoxTest, NonFiniteLineWidthsAndMatrices) {
    struct Case {
        const char* what;
        double width;
        Common::Matrix2D ctm;
        bool found;
    } const cases[] = {
        {"NaN width: no widening", kNaN, Common::Matrix2D(), true},
        {"infinite width", kInf, Common::Matrix2D(), false},
        {"NaN in the CTM", 1, Common::Matrix2D(kNaN, 0, 0, 1, 0, 0), false},
        {"singular CTM", 1, Common::Matrix2D(0, 0, 0, 0, 5, 5), true},
    };
    for (const Case& c : cases) {
        ElementBuilderImpl b;
        b.Reset();
        // Matrix and width are set by calls because PDF number syntax has no way to write NaN or
        // infinity.
        b.GetGStateImpl().SetCTM(c.ctm);
        b.w(c.width);
        b.MoveTo(0, 0);
        b.l(10, 5);
        b.l(0, 10);
        b.S();
        Rect box;
        // The singular matrix sends every point to (5, 5), and that still counts as a box.
        EXPECT_EQ(b.GetBBox(box), c.found) << c.what;
        if (!c.found) EXPECT_EQ(box.x2, 0) << c.what;
    }
}

TEST(PathBBoxTest, InfiniteCoordinatesGiveNoBox) {
    ElementBuilderImpl b;
    b.Reset();
    b.MoveTo(0, 0);
    // The path is only filled, so the infinity reaches the box through the point and not through a
    // stroke.
    b.l(kInf, 0);
    b.f();
    Rect box;
    EXPECT_FALSE(b.GetBBox(box));
    EXPECT_EQ(box.x1, 0);
}

TEST(PathBBoxTest, RectilinearPaths) {
    struct Case {
        // Path codes as the cases use them: 1 starts a subpath and 2 draws a line, with one point
        // each, 3 is a curve with three points, 5 a rectangle with x, y, width and height, and 6
        // closes without a point.
        std::vector<UInt8> types;
        std::vector<double> points;
        bool want;
    } const cases[] = {
        {{1, 2, 2, 6}, {0, 0, 10, 0, 10, 10}, false},  // the close is diagonal
        {{1, 2, 2, 2, 6}, {0, 0, 10, 0, 10, 10, 0, 10}, true},
        {{5, 5}, {0, 0, 1, 1, 5, 5, 1, 1}, true},
        {{1, 3}, {0, 0, 1, 1, 2, 2, 3, 3}, false},
        {{1, 2}, {0, 0}, false},  // a point is missing
        {{0, 9, 1}, {0, 0}, true},  // codes 0 and above 6 are skipped
        {{}, {}, false},
    };
    for (const Case& c : cases) {
        // Both counts are array lengths, so the point count is in numbers, two for each point.
        EXPECT_EQ(IsRectilinearPath(c.points.data(), Int32(c.points.size()), c.types.data(), Int32(c.types.size())),
                  c.want);
    }
}

// Leaves a builder inside a text object with the font set at size 10, ready for one run. A second
// Show needs a ResetElement first.
struct TextBoxFixture {
    explicit TextBoxFixture(const Font& font) {
        b.Reset();
        b.BT();
        b.ResetElement();
        b.SetFont(font, 10);
    }
    bool Show(const char* text, Rect& box) {
        SDF::Str str(text);
        b.Tj(&str);
        // The box is taken here, while the local string still exists.
        return b.GetBBox(box);
    }
    ElementBuilderImpl b;
};

TEST(TextBBoxTest, SimpleFontsUseAscentAndDescent) {
    SimpleFont font;
    TextBoxFixture t(font.m_font);
    t.b.Tm(1, 0, 0, 1, 100, 50);
    t.b.GetGStateImpl().Concat(2, 0, 0, 2, 0, 0);
    Rect box;
    ASSERT_TRUE(t.Show("AB", box));
    // Length 10, ascent 800 and descent -200 at size 10, through Tm then CTM.
    EXPECT_DOUBLE_EQ(box.x1, 200);
    // Vertically (50 - 2) x 2 = 96 and (50 + 8) x 2 = 116; horizontally 100 x 2 = 200 and (100 +
    // 10) x 2 = 220.
    EXPECT_DOUBLE_EQ(box.y1, 96);
    EXPECT_DOUBLE_EQ(box.x2, 220);
    EXPECT_DOUBLE_EQ(box.y2, 116);
}

TEST(TextBBoxTest, MissingAscentAndDescentAndStrokedModes) {
    SimpleFont font;
    font.mp_impl->m_ascent = 0;
    font.mp_impl->m_descent = 0;
    TextBoxFixture t(font.m_font);
    Rect box;
    ASSERT_TRUE(t.Show("A", box));
    // With both metrics zero the box falls back to -350 and 950 thousandths: at size 10, -3.5 and
    // 9.5.
    EXPECT_DOUBLE_EQ(box.y1, -3.5);
    EXPECT_DOUBLE_EQ(box.y2, 9.5);

    t.b.ResetElement();
    t.b.GetGStateImpl().SetTextRenderMode(1);
    t.b.w(2);
    ASSERT_TRUE(t.Show("A", box));
    // The miter join widens by the miter length: 10 x 2 / 2, times the
    // diagonal scale of the identity.
    EXPECT_NEAR(box.y2, 9.5 + 10 * 0.9999999997361819, 1e-9);
}

TEST(TextBBoxTest, EmptyRunsHaveNoBox) {
    SimpleFont font;
    TextBoxFixture t(font.m_font);
    Rect box(1, 2, 3, 4);
    EXPECT_FALSE(t.Show("", box));
    EXPECT_EQ(box.x2, 3);  // left as it was
}

TEST(TextBBoxTest, Type3BoxesComeFromTheFontBBoxAndMatrix) {
    const std::string file = ObjectsFile(
        {{2, "<< /Type /Pages /Kids [] /Count 0 >>"},
         {5, "<< /Type /Font /Subtype /Type3 /FontBBox [0 -10 40 60] /FontMatrix [0.01 0 0 0.01 0 0] "
             "/FirstChar 65 /LastChar 66 /Widths [50 70] /CharProcs << >> /Resources << >> >>"},
         {6, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 0 0] /FontMatrix [0.01 0 0 0.01 0 0] "
             "/FirstChar 65 /LastChar 66 /Widths [50 70] /CharProcs << >> /Resources << >> >>"}});
    PDFDoc doc(reinterpret_cast<const UInt8*>(file.data()), file.size());
    TextBoxFixture t(Font(ObjOf(doc, 5)));
    Rect box;
    ASSERT_TRUE(t.Show("AB", box));
    // The glyph box scaled by 0.01 x 10; the right edge from the last glyph,
    // which starts at 5.
    EXPECT_DOUBLE_EQ(box.x1, 0);
    EXPECT_DOUBLE_EQ(box.y1, -1);
    // The second glyph starts at 50 x 0.1 = 5 and its box reaches 40 x 0.1 = 4 further.
    EXPECT_DOUBLE_EQ(box.x2, 9);
    EXPECT_DOUBLE_EQ(box.y2, 6);

    // No usable font box and no glyph-box source: no box.
    TextBoxFixture empty(Font(ObjOf(doc, 6)));
    EXPECT_FALSE(empty.Show("AB", box));

    // With a source, the glyph boxes of every character are gathered, also
    // after the first has given the box a height.
    SetType3GlyphBoxSource([](const Font&, UInt32 code, bool, Rect& out) {
        out = code == 'A' ? Rect(0, 0, 20, 50) : Rect(0, -10, 30, 40);
        return true;
    });
    TextBoxFixture gathered(Font(ObjOf(doc, 6)));
    const bool found = gathered.Show("AB", box);
    // The source is global, so it is removed before the assertion, which could leave the test
    // early and pass it on to later tests.
    SetType3GlyphBoxSource(nullptr);
    ASSERT_TRUE(found);
    // A covers 0..2 by 0..5 and B, starting at 5, covers 5..8 by -1..4. The lowest edge comes from
    // B and the highest from A, so neither glyph alone gives this box.
    EXPECT_DOUBLE_EQ(box.y1, -1);
    EXPECT_DOUBLE_EQ(box.x2, 8);
    EXPECT_DOUBLE_EQ(box.y2, 5);
}

TEST(XObjectBBoxTest, ImagesFormsAndShadings) {
    const std::string file =
        ObjectsFile({{2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                     {5, "<< /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray "
                         "/Length LEN >>\nstream\nx\nendstream"},
                     {6, "<< /Subtype /Form /BBox [0 0 10 20] /Matrix [2 0 0 2 1 1] /Length LEN >>\nstream\n\nendstream"},
                     {7, "<< /Subtype /Form /BBox [0 0 10] /Length LEN >>\nstream\n\nendstream"},
                     {8, "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /BBox [1 2 3 4] "
                         "/Function << /FunctionType 2 /Domain [0 1] /N 1 >> >>"},
                     {9, "<< /ShadingType 1 /ColorSpace /DeviceGray /Matrix [170 0 0 170 30 40] /BBox [30 40 200 210] "
                         "/Function << /FunctionType 2 /Domain [0 1] /N 1 >> >>"}});
    PDFDoc doc(reinterpret_cast<const UInt8*>(file.data()), file.size());
    ElementBuilderImpl b;
    b.Reset();
    b.GetGStateImpl().Concat(100, 0, 0, 50, 10, 20);
    Rect box;
    b.SetXObjectType(ObjOf(doc, 5));
    // An image fills the unit square, which the matrix takes to 10..110 by 20..70.
    ASSERT_TRUE(b.GetBBox(box));
    EXPECT_EQ(box.x1, 10);
    EXPECT_EQ(box.y1, 20);
    EXPECT_EQ(box.x2, 110);
    EXPECT_EQ(box.y2, 70);

    b.ResetElement();
    b.GetGStateImpl().SetCTM(Common::Matrix2D());
    b.SetXObjectType(ObjOf(doc, 6));
    ASSERT_TRUE(b.GetBBox(box));
    // The form's /Matrix applies to its /BBox: 10 x 2 + 1 = 21 and 20 x 2 + 1 = 41.
    EXPECT_EQ(box.x1, 1);
    EXPECT_EQ(box.y1, 1);
    EXPECT_EQ(box.x2, 21);
    EXPECT_EQ(box.y2, 41);

    b.ResetElement();
    b.SetXObjectType(ObjOf(doc, 7));
    // A /BBox of three numbers is no rectangle. The box is zeroed here, whereas an empty text run
    // leaves it untouched.
    EXPECT_FALSE(b.GetBBox(box));
    EXPECT_EQ(box.x2, 0);

    b.ResetElement();
    b.Sh(ObjOf(doc, 8));
    ASSERT_TRUE(b.GetBBox(box));
    EXPECT_EQ(box.x2, 3);

    // The box of a function-based shading is in the space its /Matrix maps to.
    b.ResetElement();
    b.Sh(ObjOf(doc, 9));
    ASSERT_TRUE(b.GetBBox(box));
    // Applying /Matrix again would give 170 x 30 + 30 = 5130 instead of 30.
    EXPECT_EQ(box.x1, 30);
    EXPECT_EQ(box.y2, 210);

    b.ResetElement();
    // Saving the state makes a group element, which has no extent.
    b.q();
    EXPECT_FALSE(b.GetBBox(box));
}

}  // namespace
}  // namespace kzr::PDF::testing
