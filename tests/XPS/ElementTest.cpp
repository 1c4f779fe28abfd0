/*
 * Pins the markup and the ownership rules that page elements share, using Canvas, Path and the end
 * markers as samples. The table tests fill a new element for each row, write it and compare the
 * complete text, so attribute order and omitted defaults are checked along with the values. The
 * remaining tests follow pointers: keyed transforms and clips are held by address while unkeyed
 * ones are copied, and brushes are owned when handed over as unique_ptr but borrowed when passed
 * by address. TestBrush::s_live, a count shared by the tests, shows when brushes are created and
 * destroyed, so those tests compare against its value at their start.
 */
#include "XPS/Element.h"

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "XPS/Canvas.h"
#include "XPS/Glyphs.h"
#include "XPS/Path.h"
#include "XPSTestBrush.h"
#include "XPSTestUtil.h"

namespace kzr::xps {
namespace {

using testing::Solid;
using testing::TestBrush;
using testing::Written;

// Returns the start tag plus any property elements after it. The closing tag is not part of a
// Canvas's own text; CanvasEnd writes that.
std::string CanvasTag(const std::function<void(Canvas&)>& set) {
    Canvas canvas;
    set(canvas);
    return Written(canvas);
}

// Opacity is compared with 1 before it is rounded to five decimals: exactly 1.0 leaves the
// attribute out, while 0.999999999 is kept and then prints as "1".
TEST(XPSElement, CommonAttributes) {
    const struct {
        const char* what;
        std::function<void(Canvas&)> set;
        const char* tag;
    } cases[] = {
        {"defaults", [](Canvas&) {}, "<Canvas>\n"},
        {"opacity 1", [](Canvas& c) { c.SetOpacity(1.0); }, "<Canvas>\n"},
        {"opacity just below 1", [](Canvas& c) { c.SetOpacity(0.999999999); }, "<Canvas Opacity=\"1\">\n"},
        {"opacity rounded", [](Canvas& c) { c.SetOpacity(0.123456); }, "<Canvas Opacity=\"0.12346\">\n"},
        {"link with fragment",
         [](Canvas& c) {
             // Link and fragment are joined with '#' into one attribute. The next row shows that a
             // fragment without a link writes nothing.
             c.SetNavigateUri("/Documents/1/Pages/2.fpage");
             c.SetNavigateFragment("P2");
         },
         "<Canvas FixedPage.NavigateUri=\"/Documents/1/Pages/2.fpage#P2\">\n"},
        {"fragment without link", [](Canvas& c) { c.SetNavigateFragment("P2"); }, "<Canvas>\n"},
        {"escaped texts, in order",
         [](Canvas& c) {
             // Set as name, key, language but written as language, key, name, so the order is the
             // writer's and not that of the calls.
             c.SetName("a&b");
             c.SetKey("k<1>");
             c.SetLanguage("en\"US");
         },
         "<Canvas xml:lang=\"en&quot;US\" x:Key=\"k&lt;1&gt;\" Name=\"a&amp;b\">\n"},
        {"transform",
         [](Canvas& c) { c.SetRenderTransform(Common::Matrix2D(2, 0, 0, 2, 0.5, 1)); },
         "<Canvas RenderTransform=\"2,0,0,2,0.5,1\">\n"},
        {"blend mode is never written", [](Canvas& c) { c.SetBlendMode("Multiply"); }, "<Canvas>\n"},
        {"solid mask multiplies the opacity",
         [](Canvas& c) {
             // A solid mask is folded into the element's opacity, 0.5 x 0.5 = 0.25, and no
             // OpacityMask appears.
             auto mask = Solid();
             mask->SetOpacity(0.5);
             c.SetOpacityMask(std::move(mask));
             c.SetOpacity(0.5);
         },
         "<Canvas Opacity=\"0.25\">\n"},
        {"keyed gradient mask",
         [](Canvas& c) {
             // The key is what allows an attribute here: a gradient has no short text form, but a
             // keyed one can be named as a static resource. The unkeyed image mask in the next row
             // has to become a property element.
             auto mask = std::make_unique<TestBrush>("#FF000000", Brush::e_LinearGradient, false);
             mask->SetKey("g1");
             c.SetOpacityMask(std::move(mask));
         },
         "<Canvas OpacityMask=\"{StaticResource g1}\">\n"},
        {"unkeyed image mask as property element",
         [](Canvas& c) {
             c.SetOpacityMask(std::make_unique<TestBrush>("#80000000", Brush::e_Image, false));
         },
         "<Canvas>\n<Canvas.OpacityMask>\n<SolidColorBrush Color=\"#80000000\"/>\n</Canvas.OpacityMask>\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(CanvasTag(c.set), c.tag) << c.what;
}

// A keyed object is kept by address, so it has to live as long as the element uses it. An unkeyed
// one is copied, and the caller may change or drop it afterwards.
TEST(XPSElement, KeyedTransformsAndClipsAreReferencedUnkeyedOnesCopied) {
    Matrix2D keyed(Common::Matrix2D(3, 0, 0, 3, 0, 0));
    keyed.SetKey("m");
    PathGeometry clip;
    clip.Append('M', {0, 0});
    clip.Append('L', {1, 1});
    Canvas canvas;
    canvas.SetRenderTransform(&keyed);
    canvas.SetClip(&clip);
    clip.Append('L', {2, 2});  // the copy does not follow
    EXPECT_EQ(Written(canvas), "<Canvas RenderTransform=\"{StaticResource m}\" Clip=\"M0,0 L1,1 \">\n");
    EXPECT_EQ(&canvas.GetRenderTransform(), &keyed);

    clip.SetKey("c");
    // The clip now has a key, so the canvas takes its address instead of a copy. The point
    // appended earlier therefore shows up this time: the figures end in "1,1 2,2" where the first
    // copy stopped at "1,1".
    canvas.SetClip(&clip);
    Matrix2D plain(Common::Matrix2D(1, 0, 0, 1, 5, 5));
    canvas.SetRenderTransform(&plain);
    // A keyed geometry is no attribute value: it is written whole.
    EXPECT_EQ(Written(canvas), "<Canvas RenderTransform=\"1,0,0,1,5,5\">\n<Canvas.Clip>\n"
                               "<PathGeometry Figures=\"M0,0 L1,1 2,2 \" x:Key=\"c\"/>\n</Canvas.Clip>\n");
    EXPECT_EQ(canvas.GetClip(), &clip);
    EXPECT_NE(&canvas.GetRenderTransform(), &plain);
}

TEST(XPSElement, UnsupportedOperationsThrowAndChangeNothing) {
    Canvas canvas;
    Path path;
    CanvasEnd end;
    // The op text must be spelled exactly like the method, because it is compared both with the
    // start of the message and with the function name stored in the exception.
    const struct {
        const char* op;
        std::function<void()> call;
    } cases[] = {
        {"IsPathEdgesAliased", [&] { path.IsPathEdgesAliased(); }},
        {"SetPathEdgesAliased", [&] { canvas.SetPathEdgesAliased(true); }},
        {"GetPathData", [&] { canvas.GetPathData(); }},
        {"GetFill", [&] { canvas.GetFill(); }},
        {"SetStroke", [&] { canvas.SetStroke(Solid()); }},
        {"SetFill", [&] { end.SetFill(Solid()); }},
        {"GetStrokeThickness", [&] { canvas.GetStrokeThickness(); }},
        {"GetStrokeDashArray", [&] { end.GetStrokeDashArray(); }},
        {"GetText", [&] { path.GetText(); }},
        {"SetIndices", [&] { path.SetIndices({}); }},
        {"GetFontUri", [&] { canvas.GetFontUri(); }},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            // ADD_FAILURE records the miss and lets the loop go on to the later rows, where FAIL
            // would leave the test.
            ADD_FAILURE() << c.op << " did not throw";
        } catch (const Common::Exception& e) {
            EXPECT_EQ(std::string(e.GetMessage()), std::string(c.op) + " is not valid for this Element");
            EXPECT_STREQ(e.GetFunction(), c.op);
        }
    }
    // Kept out of the table because its message has a wording of its own.
    try {
        path.GetResourceDictionary();
        ADD_FAILURE() << "GetResourceDictionary did not throw";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "GetResourceDictionary is only valid for Canvas elements");
    }
    // GetStroke can be read on a canvas, unlike GetFill, which makes it the way to see that the
    // refused SetStroke stored no brush.
    EXPECT_EQ(canvas.GetStroke(), nullptr);
}

TEST(XPSElement, StrokeAttributes) {
    const struct {
        const char* what;
        std::function<void(Path&)> set;
        const char* attributes;
    } cases[] = {
        {"defaults", [](Path&) {}, " Stroke=\"#FF000000\""},
        {"dash cap and offset without dashes",
         [](Path& p) {
             // Cap and offset describe dashes, so without a dash array neither is written, even
             // though both were set.
             p.SetStrokeDashCap(e_RoundCap);
             p.SetStrokeDashOffset(3);
         },
         " Stroke=\"#FF000000\""},
        {"thickness and miter limit within rounding",
         [](Path& p) {
             // These are the next doubles above 1 and 10. They count as the defaults, so the
             // comparison must allow for rounding and not use plain equality.
             p.SetStrokeThickness(1.0000000000000002);
             p.SetStrokeMiterLimit(10.000000000000002);
         },
         " Stroke=\"#FF000000\""},
        {"every setting, in order",
         [](Path& p) {
             p.SetStrokeDashArray({3, 1.5});
             p.SetStrokeDashOffset(0.25);
             p.SetStrokeDashCap(e_TriangleCap);
             p.SetStrokeThickness(2);
             p.SetStrokeMiterLimit(4);
             p.SetStrokeLineJoin(e_RoundJoin);
             p.SetStrokeStartLineCap(e_SquareCap);
             p.SetStrokeEndLineCap(e_RoundCap);
         },
         " StrokeEndLineCap=\"Round\" StrokeStartLineCap=\"Square\" StrokeLineJoin=\"Round\" StrokeMiterLimit=\"4\""
         " StrokeThickness=\"2\" Stroke=\"#FF000000\" StrokeDashArray=\"3 1.5\" StrokeDashCap=\"Triangle\""
         " StrokeDashOffset=\"0.25\""},
    };
    for (const auto& c : cases) {
        Path path;
        // The stroke comes first because stroke settings are not written without one; every row's
        // text therefore contains Stroke.
        path.SetStroke(Solid());
        c.set(path);
        const std::string written =
            testing::WriteMarkup([&](Filters::FilterWriter& out) {
                XPSContext context;
                path.WriteStrokeAttributes(context, out, true);
            });
        EXPECT_EQ(written, c.attributes) << c.what;
    }
}

// Counts, above the starting value: borrowed, fill and mask make 3, as the second fill deleted the
// first. Reset deletes fill and mask but leaves the borrowed stroke, which makes 1.
TEST(XPSElement, OwnedBrushesGoWithTheElementBorrowedOnesStay) {
    const int live = TestBrush::s_live;
    TestBrush borrowed;
    {
        Path path;
        path.SetFill(Solid());
        path.SetFill(Solid());  // replaces and deletes the first
        path.SetStroke(&borrowed);
        path.SetOpacityMask(Solid());
        EXPECT_EQ(TestBrush::s_live, live + 3);
        path.Reset();
        EXPECT_EQ(TestBrush::s_live, live + 1);
        EXPECT_EQ(path.GetFill(), nullptr);
        // Filled again after the Reset so that leaving the scope tests the destructor as well: it
        // must delete this fill and leave the borrowed brush alone.
        path.SetFill(Solid());
        path.SetStroke(&borrowed);
    }
    EXPECT_EQ(TestBrush::s_live, live + 1);
}

TEST(XPSElement, ClonesCopyStrokeSettingsAndOwnTheirBrushes) {
    const int live = TestBrush::s_live;
    Path path;
    path.SetStrokeDashArray({4, 2});
    path.SetStrokeThickness(3);
    path.SetStroke(Solid("#FF00FF00"));
    path.SetFill(Solid());
    path.SetOpacity(0.5);
    std::unique_ptr<Element> copy = path.Clone();
    EXPECT_EQ(copy->GetType(), Element::e_Path);
    EXPECT_EQ(Written(*copy), Written(path));
    EXPECT_NE(copy->GetFill(), path.GetFill());
    // Two brushes in the path and two in the clone make 4; a clone that shared its brushes would
    // leave the count at 2.
    EXPECT_EQ(TestBrush::s_live, live + 4);
    // Emptying the original must not reach the clone, whose full text is compared next.
    path.Reset();
    EXPECT_EQ(Written(*copy), "<Path Data=\"\" Fill=\"#FF000000\" StrokeThickness=\"3\" Stroke=\"#FF00FF00\""
                              " StrokeDashArray=\"4 2\" Opacity=\"0.5\"/>\n");
    // Cloning goes through the Element base, yet each end marker has to come back as its own kind,
    // recognisable by the closing tag it writes.
    EXPECT_EQ(Written(*CanvasEnd().Clone()), "</Canvas>\n");
    EXPECT_EQ(Written(*Type3End().Clone()), "</kzr:Glyphs>\n");
}

}  // namespace
}  // namespace kzr::xps
