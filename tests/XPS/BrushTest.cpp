// Brushes: the exact markup of each kind, copies, the operations a kind does
// not have, and the normalised stop list.
#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "XPS/Brushes.h"
#include "XPS/Path.h"
#include "XPS/VisualData.h"
#include "XPS/XPSContext.h"
#include "XpsReadSupport.h"

namespace kzr::xps {
namespace {

// Second argument of every Color these tests build from a string.
const URI kBase("/p.fpage");

// Each call builds its own context, so two Markup results can be compared without state left over
// from an earlier write. The callers here all leave openxps at false.
std::string Markup(const ResourceElement& r, bool openxps = false) {
    XPSContext context;
    context.SetKeepSourceNames(true);
    context.SetOpenXPS(openxps);
    return testing::Written([&](Filters::FilterWriter& out) { r.Write(context, out); });
}

// Offsets go in as given, neither sorted nor clamped, so a caller can hand a brush stops outside 0
// to 1.
std::vector<GradientStop> Stops(std::initializer_list<std::pair<const char*, double>> list) {
    std::vector<GradientStop> stops;
    for (const auto& [color, offset] : list) stops.push_back({Color(color, kBase), offset});
    return stops;
}

TEST(XPSBrush, MarkupOfEachKind) {
    // The alpha byte 0x80 is 128, so the brush takes opacity 128/255 and its colour is left
    // opaque. Writing folds the two back into one Color value with no Opacity attribute.
    SolidColorBrush solid(Color("#80FF0000", kBase));
    EXPECT_DOUBLE_EQ(128 / 255.0, solid.GetOpacity());
    EXPECT_DOUBLE_EQ(1.0, solid.GetColor().GetAlpha());
    EXPECT_EQ("<SolidColorBrush Color=\"#80FF0000\"/>", Markup(solid));
    solid.SetKey("a&b");
    EXPECT_EQ("<SolidColorBrush Color=\"#80FF0000\" x:Key=\"a&amp;b\"/>", Markup(solid));

    ImageBrush image;
    image.SetImageSource(URI("/Documents/1/Resources/Images/1.png"));
    image.SetViewBox(Rect{0, 0, 10, 20});
    // Rect holds two corners while the markup holds origin and size: 5,5 to 25,45 is written as
    // 5,5,20,40. The viewbox hides the difference because it starts at 0,0.
    image.SetViewPort(Rect{5, 5, 25, 45});
    image.SetTileMode(e_FlipXY);
    image.SetOpacity(0.5);
    EXPECT_EQ("<ImageBrush Viewbox=\"0,0,10,20\" Viewport=\"5,5,20,40\" TileMode=\"FlipXY\" ViewboxUnits=\"Absolute\" "
              "ViewportUnits=\"Absolute\" ImageSource=\"/Documents/1/Resources/Images/1.png\" Opacity=\"0.5\"/>\n",
              Markup(image));
    const URI profile("/p.icc");
    // With a profile set, ImageSource changes from a plain part name to the ColorConvertedBitmap
    // form, image first and profile second.
    image.SetICCSource(&profile);
    // Full opacity and no tiling are the defaults, so both attributes must vanish from the markup
    // rather than be written out.
    image.SetOpacity(1.0);
    image.SetTileMode(e_TileNone);
    EXPECT_EQ("<ImageBrush Viewbox=\"0,0,10,20\" Viewport=\"5,5,20,40\" ViewboxUnits=\"Absolute\" ViewportUnits=\"Absolute\" "
              "ImageSource=\"{ColorConvertedBitmap /Documents/1/Resources/Images/1.png /p.icc}\"/>\n",
              Markup(image));

    LinearGradientBrush linear;
    linear.SetGradientOrigin(Point{0, 0});
    linear.SetGradientEnd(Point{100, 0});
    linear.SetSpreadType(e_Reflect);
    linear.SetGradientStops(Stops({{"#FF0000", 0}, {"#0000FF", 1}}));
    linear.SetTransform(Common::Matrix2D(2, 0, 0, 2, 0, 0));
    EXPECT_EQ("<LinearGradientBrush Transform=\"2,0,0,2,0,0\" MappingMode=\"Absolute\" StartPoint=\"0,0\" EndPoint=\"100,0\" "
              "SpreadMethod=\"Reflect\">\n<LinearGradientBrush.GradientStops>\n"
              "<GradientStop Color=\"#FF0000\" Offset=\"0\"/>\n<GradientStop Color=\"#0000FF\" Offset=\"1\"/>\n"
              "</LinearGradientBrush.GradientStops>\n</LinearGradientBrush>\n",
              Markup(linear));

    RadialGradientBrush radial;
    // For a radial brush the gradient end is written as Center and the origin as GradientOrigin;
    // for the linear brush above the same setters give EndPoint and StartPoint.
    radial.SetGradientEnd(Point{50, 50});
    radial.SetGradientOrigin(Point{40, 40});
    radial.SetRadialXRadius(30);
    radial.SetRadialYRadius(20);
    // No stops and no spread type are set here: the GradientStops element is still written, empty,
    // while SpreadMethod is left out.
    radial.SetColorInterpolationMode("ScRgbLinearInterpolation");
    EXPECT_EQ("<RadialGradientBrush ColorInterpolationMode=\"ScRgbLinearInterpolation\" MappingMode=\"Absolute\" "
              "Center=\"50,50\" GradientOrigin=\"40,40\" RadiusX=\"30\" RadiusY=\"20\">\n"
              "<RadialGradientBrush.GradientStops>\n</RadialGradientBrush.GradientStops>\n</RadialGradientBrush>\n",
              Markup(radial));
}

TEST(XPSBrush, TransformsVisualsAndCopies) {
    Matrix2D shared(Common::Matrix2D(1, 0, 0, 1, 0, 0));
    shared.SetKey("M");
    VisualBrush visual;
    visual.SetViewBox(Rect{0, 0, 10, 10});
    visual.SetViewPort(Rect{0, 0, 10, 10});
    visual.SetTileMode(e_Tile);
    visual.SetTransform(&shared);  // a keyed identity still writes its reference here
    auto path = std::make_unique<Path>();
    // The container has to be set first, as the next line adds the path through the pointer that
    // GetVisualData returns.
    visual.SetVisualData(std::make_unique<VisualData>());
    visual.GetVisualData()->AddElement(std::move(path));
    const std::string inline_markup = Markup(visual);
    // Comparing with 0 pins the text to the very start of the markup, so Transform must be the
    // first attribute.
    EXPECT_EQ(0u, inline_markup.find("<VisualBrush Transform=\"{StaticResource M}\" Viewbox=\"0,0,10,10\""));
    EXPECT_NE(std::string::npos, inline_markup.find("TileMode=\"Tile\">\n<VisualBrush.Visual>\n<Path"));
    EXPECT_NE(std::string::npos, inline_markup.find("</VisualBrush.Visual>\n</VisualBrush>\n"));
    // A key takes precedence over the inline visual: the element closes itself and refers to V,
    // although the visual data stays on the brush.
    visual.SetVisualKey("V");
    EXPECT_NE(std::string::npos, Markup(visual).find(" Visual=\"{StaticResource V}\"/>\n"));

    // An image brush writes only a transform that is not the identity.
    ImageBrush image;
    image.SetImageSource(URI("/i.png"));
    image.SetTransform(&shared);
    EXPECT_EQ(std::string::npos, Markup(image).find("Transform"));
    // An unkeyed matrix after a keyed one is written by its numbers.
    visual.SetTransform(Common::Matrix2D(1, 0, 0, 1, 5, 0));
    EXPECT_NE(std::string::npos, Markup(visual).find(" Transform=\"1,0,0,1,5,0\""));

    // An inline visual whose viewbox lies away from the origin is moved there;
    // a keyed one cannot be and keeps its viewbox.
    VisualBrush away;
    // The box runs from 10.5,20 to 14.5,21, so it is 4 by 1. It is written as 0,0,4,1 and the
    // content is wrapped in a Canvas shifted by -10.5,-20 to match.
    away.SetViewBox(Rect{10.5, 20, 14.5, 21});
    away.SetViewPort(Rect{0, 0, 8, 2});
    away.SetVisualData(std::make_unique<VisualData>());
    away.GetVisualData()->AddElement(std::make_unique<Path>());
    const std::string moved = Markup(away);
    EXPECT_NE(std::string::npos, moved.find(" Viewbox=\"0,0,4,1\" Viewport=\"0,0,8,2\""));
    EXPECT_NE(std::string::npos,
              moved.find("<VisualBrush.Visual>\n<Canvas RenderTransform=\"1,0,0,1,-10.5,-20\">\n<Path"));
    EXPECT_NE(std::string::npos, moved.find("</Canvas>\n</VisualBrush.Visual>"));
    away.SetVisualKey("W");
    EXPECT_NE(std::string::npos, Markup(away).find(" Viewbox=\"10.5,20,4,1\""));

    // The copy gets its own ID and its own visual data. The brush still has key V and the 5,0
    // translation, so the markup compared last is the keyed form.
    auto copy = CloneAs(visual);
    EXPECT_NE(visual.GetID(), copy->GetID());
    ASSERT_NE(nullptr, copy->GetVisualData());
    EXPECT_NE(visual.GetVisualData(), copy->GetVisualData());
    EXPECT_EQ(Markup(visual), Markup(*copy));
}

TEST(XPSBrush, OperationsOfOtherKindsThrow) {
    ImageBrush image;
    SolidColorBrush solid;
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    // The lambdas capture the brushes by reference and run only in the loop below, while both are
    // still in scope.
    const Case cases[] = {
        {[&] { image.GetColor(); }, "GetColor is only valid for SolidColorBrush."},
        {[&] { solid.GetTileMode(); }, "GetTileMode is not valid for this type of Brush"},
        {[&] { solid.SetViewBox(Rect{}); }, "SetViewBox is not valid for this Brush"},
        {[&] { image.GetGradientStops(nullptr, false); },
         "GetGradientStops is only valid for LinearGradientBrush and RadialGradientBrush."},
        {[&] { LinearGradientBrush().GetRadialXRadius(); }, "GetRadialXRadius is only valid for RadialGradientBrush."},
        {[&] { image.SetVisualKey("k"); }, "SetVisualKey is only valid for VisualBrush."},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            // Reached only when the call returns without throwing.
            ADD_FAILURE() << c.message;
        } catch (const Common::Exception& e) {
            EXPECT_STREQ(c.message, e.GetMessage());
        }
    }
}

// Offsets in the order given to the brush, and those expected back after normalising.
struct StopsCase {
    std::vector<double> offsets;
    std::vector<double> expected;
};

TEST(XPSBrush, NormalisedStopsTable) {
    // Offsets below 0 or above 1 give way to a stop at the boundary, and a missing 0 or 1 is
    // added: -0.5, 0.5 becomes 0, 0.5, 1. Of three equal offsets two remain, enough for a sharp
    // colour change. Stops that all lie outside still give 0 and 1, an empty list stays empty, and
    // unsorted stops come back in order.
    const StopsCase cases[] = {
        {{-0.5, 0.5}, {0, 0.5, 1}},
        {{0.2, 1.5}, {0, 0.2, 1}},
        {{0.5, 0.5, 0.5}, {0, 0.5, 0.5, 1}},
        {{-2, -1}, {0, 1}},
        {{}, {}},
        {{1, 0}, {0, 1}},
    };
    for (const StopsCase& c : cases) {
        LinearGradientBrush brush;
        std::vector<GradientStop> stops;
        // One colour throughout, so this table checks offsets alone; interpolated colour is
        // checked after the loop.
        for (double o : c.offsets) stops.push_back({Color("#FF0000", kBase), o});
        brush.SetGradientStops(stops);
        const auto normal = brush.GetGradientStops(nullptr, true);
        std::vector<double> got;
        for (const auto& s : normal) got.push_back(s.offset);
        EXPECT_EQ(c.expected, got) << ::testing::PrintToString(c.offsets);
    }
    // Interpolated at 0 between black at -1 and white at 1: mid grey.
    LinearGradientBrush brush;
    // Offset 0 lies (0 - -1) / 2 = 0.5 of the way from black to white, so each component there is
    // 0.5.
    brush.SetGradientStops(Stops({{"#000000", -1}, {"#FFFFFF", 1}}));
    const auto normal = brush.GetGradientStops(nullptr, true);
    // Stops the test before normal[0] is read if the list has another size.
    ASSERT_EQ(2u, normal.size());
    EXPECT_NEAR(0.5, normal[0].color.GetComponent(0), 1e-9);
}

}  // namespace
}  // namespace kzr::xps
