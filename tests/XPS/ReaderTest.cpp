// The reader: pages written by our writers read back into the same element
// tree (write -> read -> write gives the same bytes, in both flavours), the
// reading of brushes and their errors, markup compatibility, and the bounds
// that keep hostile packages from exhausting the reader.
#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "XPS/Brushes.h"
#include "XPS/Canvas.h"
#include "XPS/FixedPage.h"
#include "XPS/Glyphs.h"
#include "XPS/Path.h"
#include "XPS/VisualData.h"
#include "XPS/XPSContext.h"
#include "XPS/XPSParser.h"
#include "XPS/XPSReadLimits.h"
#include "XPS/XPSReader.h"
#include "XpsReadSupport.h"

namespace kzr::xps {
namespace {

using testing::PageMarkup;
using testing::ReadPageMarkup;

// Passed to the colours built in this file. The pages read by ReadPageMarkup resolve names against
// the package root instead, as img.png becoming /img.png shows below.
const URI kBase("/Documents/1/Pages/1.fpage");

// Two stops are the fewest the reader accepts for a gradient. The second has an alpha of 0x80 in
// its colour, so the round trip also covers a partly transparent stop.
std::vector<GradientStop> TwoStops() {
    return {{Color("#FF0000", kBase), 0.0}, {Color("#800000FF", kBase), 1.0}};
}

// Sets what the reader demands for each kind: the radial form needs both radii besides its points,
// the linear one just the two points. The radii differ so that swapping X and Y would show in the
// output.
std::unique_ptr<Brush> Gradient(bool radial, int spread) {
    std::unique_ptr<Brush> b;
    if (radial) {
        b = std::make_unique<RadialGradientBrush>();
        b->SetRadialXRadius(20);
        b->SetRadialYRadius(10);
        b->SetGradientEnd(Point{30, 30});
        b->SetGradientOrigin(Point{25, 25});
    } else {
        b = std::make_unique<LinearGradientBrush>();
        b->SetGradientOrigin(Point{0, 0});
        b->SetGradientEnd(Point{10, 0});
    }
    b->SetSpreadType(spread);
    b->SetGradientStops(TwoStops());
    return b;
}

// A closed square of side 20 with its corner at x,y; three sides are drawn and Z adds the fourth.
// A null fill leaves the path without one, for a caller that sets a shared brush afterwards.
std::unique_ptr<Path> RectPath(double x, double y, std::unique_ptr<Brush> fill) {
    auto path = std::make_unique<Path>();
    PathGeometry g;
    g.Append('M', {x, y});
    g.Append('h', {20});
    g.Append('v', {20});
    g.Append('h', {-20});
    g.Append('Z', {});
    path->SetPathData(&g);
    if (fill) path->SetFill(std::move(fill));
    return path;
}

// One page holding every element and brush kind, written by our writers.
std::string SourcePage(bool openxps) {
    XPSContext context;
    // The test that writes the page a second time sets the same two options. Both outputs are
    // compared byte for byte, so an option changed here has to change there as well.
    context.SetKeepSourceNames(true);
    context.SetOpenXPS(openxps);
    return testing::Written([&](Filters::FilterWriter& out) {
        FixedPageHeader header("en-US", 300, 300);
        header.m_name = "P1";
        auto matrix = std::make_unique<Matrix2D>(Common::Matrix2D(1, 0, 0, 1, 5, 5));
        matrix->SetKey("m1");
        // Taken before the move, because the unique_ptr is empty afterwards. The dictionary in
        // header then owns the object, and header is declared first, so it outlives the elements
        // that borrow the pointer.
        Matrix2D* shared_matrix = matrix.get();
        header.m_resources.Add(std::move(matrix));
        auto green = std::make_unique<SolidColorBrush>(Color("#C000FF00", kBase));
        green->SetKey("green");
        Brush* shared_green = green.get();
        header.m_resources.Add(std::move(green));
        auto keyed_geometry = std::make_unique<PathGeometry>();
        keyed_geometry->SetKey("g1");
        keyed_geometry->Append('M', {0, 0});
        keyed_geometry->Append('L', {10, 10});
        PathGeometry* shared_geometry = keyed_geometry.get();
        header.m_resources.Add(std::move(keyed_geometry));
        // Comes after the dictionary has been filled, since the resources are part of what
        // precedes the page content. Elements written from here on can name them by key.
        header.WriteStart(context, out);

        // Nested canvases with a shared and an own transform, a clip, an
        // opacity and an image opacity mask.
        Canvas outer;
        // A plain pointer to the keyed matrix, so the canvas refers to m1. The inner canvas
        // further down gets its matrix by value, which covers the other way of writing a
        // transform.
        outer.SetRenderTransform(shared_matrix);
        PathGeometry clip;
        clip.Append('M', {0, 0});
        clip.Append('L', {200, 0});
        clip.Append('L', {200, 200});
        clip.Append('Z', {});
        outer.SetClip(&clip);
        outer.SetOpacity(0.5);
        outer.SetName("outer");
        // Writes the opening of the canvas only. What is written next lies inside it until a
        // CanvasEnd is written, so the order of the Write calls alone makes the nesting.
        outer.Write(context, out);
        auto stroked = RectPath(10, 10, nullptr);
        // Uses the borrowed brush from the page dictionary, while the stroke on the next line is
        // handed over as an owned one. One path thus has a referenced and an inline brush side by
        // side.
        stroked->SetFill(shared_green);
        stroked->SetStroke(Gradient(false, e_Pad));
        stroked->SetStrokeThickness(2);
        stroked->SetStrokeDashArray({1, 2});
        stroked->Write(context, out);
        Canvas inner;
        inner.SetRenderTransform(Common::Matrix2D(2, 0, 0, 2, 0, 0));
        // The opacity mask is an image brush inside a canvas property, a different place for the
        // reader than the fill or stroke of a path.
        auto mask = std::make_unique<ImageBrush>();
        mask->SetImageSource(URI("/Documents/1/Resources/Images/1.png"));
        mask->SetViewBox(Rect{0, 0, 4, 4});
        mask->SetViewPort(Rect{0, 0, 40, 40});
        inner.SetOpacityMask(std::move(mask));
        inner.Write(context, out);
        // The enum value doubles as a column number: columns are 25 apart and the squares 20 wide,
        // so they do not overlap. Each pass writes one linear and one radial gradient, six paths
        // in all.
        for (int spread : {e_Pad, e_Reflect, e_Repeat}) {
            RectPath(10 + 25 * spread, 40, Gradient(false, spread))->Write(context, out);
            RectPath(10 + 25 * spread, 70, Gradient(true, spread))->Write(context, out);
        }
        // Closes the inner canvas, the next line the outer one. Both are elements of their own and
        // count in the total checked after reading.
        CanvasEnd().Write(context, out);
        CanvasEnd().Write(context, out);

        // Geometry in full form (an unfilled figure) and a keyed one.
        Path verbose;
        PathGeometry g;
        // Forces the full element form, which can express the unfilled figure; the short text has
        // no sign for y. The y operation has to come before the M of the figure it applies to.
        g.m_all_filled = false;
        g.Append('y', {0});
        g.Append('M', {100, 100});
        g.Append('L', {150, 100});
        g.Append('C', {160, 110, 160, 120, 150, 130});
        g.Append('z', {});
        verbose.SetPathData(&g);
        verbose.SetStroke(std::make_unique<SolidColorBrush>(Color("#000000", kBase)));
        verbose.Write(context, out);
        Path referenced;
        // This geometry has the key g1, so the path refers to it instead of repeating its figures.
        referenced.SetPathData(shared_geometry);
        referenced.SetStroke(shared_green);
        referenced.Write(context, out);

        // Image brushes with every tile mode, one through a colour profile.
        for (int mode : {e_TileNone, e_Tile, e_FlipX, e_FlipY, e_FlipXY}) {
            auto image = std::make_unique<ImageBrush>();
            image->SetImageSource(URI(mode == e_Tile ? "/Documents/1/Resources/Images/2.jpg"
                                                     : "/Documents/1/Resources/Images/1.png"));
            image->SetViewBox(Rect{0, 0, 4, 4});
            image->SetViewPort(Rect{0, 0, 8, 8});
            image->SetTileMode(mode);
            // Only one of the five modes gets a profile, so the plain image source and the form
            // that names an image together with a profile are both read back.
            if (mode == e_FlipY) {
                const URI profile("/Documents/1/Resources/Profiles/1.icc");
                image->SetICCSource(&profile);
            }
            RectPath(10 + 25 * mode, 160, std::move(image))->Write(context, out);
        }

        // Visual brushes with every tile mode, content inline (a canvas and a path).
        for (int mode : {e_TileNone, e_Tile, e_FlipX, e_FlipY, e_FlipXY}) {
            // The content of the brush is held in the brush itself and has no key, so it is
            // written inline. Keyed visuals are covered by VisualsFromDictionariesAndInline.
            auto visual = std::make_unique<VisualBrush>();
            visual->SetViewBox(Rect{0, 0, 10, 10});
            visual->SetViewPort(Rect{0, 0, 10, 10});
            visual->SetTileMode(mode);
            visual->SetOpacity(0.75);
            auto content = std::make_unique<VisualData>();
            auto canvas = std::make_unique<Canvas>();
            canvas->SetRenderTransform(Common::Matrix2D(0.5, 0, 0, 0.5, 0, 0));
            content->AddElement(std::move(canvas));
            content->AddElement(RectPath(0, 0, std::make_unique<SolidColorBrush>(Color("#0000FF", kBase))));
            // Visual content is a flat list like the page: canvas, path, end. The end closes the
            // canvas added two steps before, and without it the markup would not be balanced.
            content->AddCanvasEnd();
            visual->SetVisualData(std::move(content));
            RectPath(10 + 25 * mode, 190, std::move(visual))->Write(context, out);
        }

        // A glyph run with indices, offsets, a cluster and UnicodeString.
        Glyphs glyphs(Glyphs::e_StandardGlyphs);
        glyphs.SetFontUri("/Documents/1/Resources/Fonts/f.odttf");
        glyphs.SetFontRenderingEmSize(12);
        glyphs.SetFontOrigin(Point{20, 250});
        // Three entries for three shapes of the Indices attribute: index with advance, advance
        // with a vertical offset but no index, and an index for a cluster of two code units. The
        // has flags decide what is written, since a zero value alone does not tell a missing
        // number from a given one.
        std::vector<GlyphIndexEntry> indices(3);
        indices[0].hasIndex = 1, indices[0].glyphIndex = 36, indices[0].hasAdvance = 1, indices[0].advance = 50.5;
        indices[1].hasAdvance = 1, indices[1].advance = 30, indices[1].vOffset = 10;
        indices[2].hasIndex = 1, indices[2].glyphIndex = 12, indices[2].codeUnits = 2;
        glyphs.SetIndices(indices);
        // A leading brace must be escaped in a UnicodeString attribute, or it would be taken for
        // the start of a markup extension. The text begins with one so that the round trip covers
        // this.
        glyphs.SetText(UString::FromStdStringUtf8("{fi"));
        glyphs.SetFill(std::make_unique<SolidColorBrush>(Color("#000000", kBase)));
        glyphs.Write(context, out);
        header.WriteEnd(context, out);
    });
}

TEST(XPSReader, WriteReadWriteIsByteIdentical) {
    for (bool openxps : {false, true}) {
        const std::string source = SourcePage(openxps);
        auto read = ReadPageMarkup(source);
        // The flavour is found from the markup alone, as ReadPageMarkup is not told which one it
        // gets.
        EXPECT_EQ(openxps, read.page->openxps);
        // The list is flat, so canvas ends count too. The first group is two canvases, the stroked
        // path, six gradient paths and two ends, which makes 11; then come two geometry paths,
        // five image brushes, five visual brushes and the glyph run, 24 in all. Dictionary entries
        // are not elements. Adding an element to SourcePage means changing this sum.
        EXPECT_EQ(11 + 2 + 5 + 5 + 1, static_cast<int>(read.page->elements.size()));
        XPSContext context;
        context.SetKeepSourceNames(true);
        context.SetOpenXPS(openxps);
        const std::string again =
            testing::Written([&](Filters::FilterWriter& out) { WriteFixedPage(*read.page, context, out); });
        // Any attribute lost, reordered or rounded differently on the way through the reader shows
        // up here, without a check for each property.
        EXPECT_EQ(source, again) << (openxps ? "OpenXPS" : "XPS");
    }
}

TEST(XPSReader, BrushesReadBack) {
    const std::string body =
        "<FixedPage.Resources><ResourceDictionary>"
        "<MatrixTransform x:Key=\"m\" Matrix=\"2,0,0,2\"/>"
        "<PathGeometry x:Key=\"geo\" Figures=\"M0,0 L1,1\"/>"
        "</ResourceDictionary></FixedPage.Resources>"
        "<Path Data=\"M0,0 L1,1\" Fill=\"#80FF0000\" Opacity=\"0.5\">"
        "<Path.Stroke><SolidColorBrush Color=\"#80000000\" Opacity=\"0.5\"/></Path.Stroke></Path>"
        "<Path Data=\"M0,0 L1,1\"><Path.Fill>"
        "<ImageBrush Viewbox=\"0,0,1,1\" Viewport=\"0,0,1,1\" ImageSource=\"{ColorConvertedBitmap img.png p.icc\">"
        "<ImageBrush.Transform><MatrixTransform Matrix=\"2,0,0,2,0,0\"/><MatrixTransform Matrix=\"1,0,0,1,3,0\"/>"
        "</ImageBrush.Transform></ImageBrush></Path.Fill></Path>"
        "<Path Data=\"M0,0 L1,1\"><Path.Fill><VisualBrush Viewbox=\"0,0,1,1\" Viewport=\"0,0,1,1\" Transform=\"{StaticResource m}\"/>"
        "</Path.Fill></Path>"
        "<Path Data=\"M0,0 L1,1\"><Path.Fill><RadialGradientBrush Center=\"0,0\" GradientOrigin=\"0,0\" RadiusX=\"1\" RadiusY=\"1\">"
        "<RadialGradientBrush.GradientStops><GradientStop Color=\"#FF0000\" Offset=\"1.5\"/><GradientStop Offset=\"0\"/>"
        "<GradientStop Color=\"#00FF00\" Offset=\"-0.5\"/></RadialGradientBrush.GradientStops></RadialGradientBrush>"
        "</Path.Fill></Path>";
    auto read = ReadPageMarkup(PageMarkup(body), {{"/Documents/1/Pages/x", ""}});
    auto& elements = read.page->elements;
    // Stops the test when the count is off, because the checks below index into the list.
    ASSERT_EQ(4u, elements.size());
    // The colour's alpha moves into the brush opacity (0.5 x 0.5).
    Brush* stroke = elements[0]->GetStroke();
    // Alpha 0x80 is 128 of 255, about 0.502, and times the brush opacity 0.5 gives about 0.251.
    // The Opacity on the path itself plays no part in this value.
    EXPECT_NEAR(0.5 * 128 / 255.0, stroke->GetOpacity(), 1e-9);
    // The colour is left opaque once its alpha is in the opacity; kept in both places it would
    // count twice.
    EXPECT_DOUBLE_EQ(1.0, stroke->GetColor().GetAlpha());
    Brush* image = elements[1]->GetFill();
    EXPECT_EQ("/img.png", image->GetImageSource().GetText());
    ASSERT_NE(nullptr, image->GetICCSource());
    EXPECT_EQ("/p.icc", image->GetICCSource()->GetText());
    EXPECT_DOUBLE_EQ(2.0, image->GetTransformationMatrix().a);  // both children concatenated
    // Shows the order of the two children. A point is first moved by 3 and then doubled, so x
    // becomes 2x + 6. The opposite order would give an offset of 3.
    EXPECT_DOUBLE_EQ(6.0, image->GetTransformationMatrix().h);
    Brush* visual = elements[2]->GetFill();
    ASSERT_NE(nullptr, visual->GetVisualData());  // a visual brush always gets a visual
    EXPECT_TRUE(visual->GetVisualData()->GetElements().empty());
    // The keyed matrix has just four numbers, and the reader accepts it without the two offsets.
    EXPECT_DOUBLE_EQ(2.0, visual->GetTransformationMatrix().d);
    // Radial stops stay in document order; one without Color is skipped.
    const auto stops = elements[3]->GetFill()->GetGradientStops(nullptr, false);
    ASSERT_EQ(2u, stops.size());
    // Offsets outside 0 to 1 come back as they were written, neither clamped nor sorted, so code
    // that needs them in range has to see to it after reading.
    EXPECT_DOUBLE_EQ(1.5, stops[0].offset);
    EXPECT_DOUBLE_EQ(-0.5, stops[1].offset);
}

// Visuals: a keyed Canvas in a dictionary becomes visual data that a visual
// brush names; inline visual content drops a canvas without content.
TEST(XPSReader, VisualsFromDictionariesAndInline) {
    const std::string body =
        "<FixedPage.Resources><ResourceDictionary>"
        "<Canvas x:Key=\"v\" Name=\"keyed\"><Path Name=\"in-keyed\"/></Canvas>"
        "</ResourceDictionary></FixedPage.Resources>"
        "<Path><Path.Fill><VisualBrush Viewbox=\"0,0,1,1\" Viewport=\"0,0,1,1\" Visual=\"{StaticResource v}\"/></Path.Fill></Path>"
        "<Path><Path.Fill><VisualBrush Viewbox=\"0,0,1,1\" Viewport=\"0,0,1,1\"><VisualBrush.Visual>"
        "<Canvas Name=\"empty\"/><Canvas Name=\"full\"><Path Name=\"inner\"/></Canvas><Glyphs FontRenderingEmSize=\"1\" "
        "FontUri=\"f.odttf\" OriginX=\"0\" OriginY=\"0\"/></VisualBrush.Visual></VisualBrush></Path.Fill></Path>";
    auto read = ReadPageMarkup(PageMarkup(body));
    ASSERT_EQ(2u, read.page->elements.size());
    VisualData* keyed = read.page->elements[0]->GetFill()->GetVisualData();
    ASSERT_NE(nullptr, keyed);
    // Compares addresses: the brush points to the object in the page dictionary, so a change to
    // that visual reaches each brush that names it.
    EXPECT_EQ(keyed, read.page->resources.Find("v"));  // shared, not copied
    EXPECT_EQ("v", keyed->GetKey());
    std::vector<std::string> names;
    // Canvas ends and glyph runs have no name in this markup, so their type number stands in for
    // one. Type 1 is the canvas end, and type 2 the glyph run.
    for (const Element* e : read.page->elements[1]->GetFill()->GetVisualData()->GetElements())
        names.push_back(e->GetType() == 1 ? "end" : e->GetType() == 2 ? "glyphs" : e->GetName());
    // The canvas named empty is gone together with its end, otherwise a second end would be in the
    // list. The one named full keeps its end, which places the glyph run outside it.
    EXPECT_EQ((std::vector<std::string>{"full", "inner", "end", "glyphs"}), names);
    XPSContext context;
    context.SetKeepSourceNames(true);
    const std::string written =
        testing::Written([&](Filters::FilterWriter& out) { WriteFixedPage(*read.page, context, out); });
    // The brush is written back as a reference, and the visual itself once, in the dictionary.
    // There it is a Canvas again, with its key and name, and a path without data gets an empty
    // Data attribute.
    EXPECT_NE(std::string::npos, written.find("Visual=\"{StaticResource v}\""));
    EXPECT_NE(std::string::npos, written.find("<Canvas x:Key=\"v\" Name=\"keyed\">\n<Path Data=\"\" Name=\"in-keyed\"/>\n</Canvas>")) << written;
}

// A page body that must be refused, and the complete message expected for it. The body is put
// inside a page by PageMarkup, so it holds only what belongs between the page tags.
struct ErrorCase {
    const char* body;
    const char* message;
};

// One fault to a row. In the ImageBrush row with key g the key does exist but names a geometry, so
// a lookup has to match the kind of resource as well as the key. A GradientStop with a colour but
// no offset is an error, whereas BrushesReadBack shows that one without a colour is passed over.
const ErrorCase kErrorCases[] = {
    {"<Path Fill=\"{StaticResource Missing}\"/>", "Path: Fill with the given xKey was not found in the Resource Dictionary"},
    {"<Path Data=\"{StaticResource Missing}\"/>", "Path: Data with the given xKey was not found in the Resource Dictionary"},
    {"<Path RenderTransform=\"{StaticResource Missing}\"/>",
     "Path: RenderTransform with the given xKey was not found in the Resource Dictionary"},
    {"<FixedPage.Resources><ResourceDictionary><PathGeometry x:Key=\"g\" Figures=\"M0,0\"/></ResourceDictionary>"
     "</FixedPage.Resources><Path><Path.Fill><ImageBrush Viewbox=\"0,0,1,1\" Viewport=\"0,0,1,1\" ImageSource=\"a.png\" "
     "Transform=\"{StaticResource g}\"/></Path.Fill></Path>",
     "ImageBrush: Transform with the given xKey was not found in the Resource Dictionary"},
    {"<Path><Path.Fill><SolidColorBrush/></Path.Fill></Path>", "SolidColorBrush: Color is not specified"},
    {"<Path><Path.Fill><ImageBrush Viewport=\"0,0,1,1\" ImageSource=\"a.png\"/></Path.Fill></Path>",
     "ImageBrush: viewbox is not specified"},
    {"<Path><Path.Fill><ImageBrush Viewbox=\"0,0,1,1\" Viewport=\"0,0,1,1\" ImageSource=\"{X a.png}\"/></Path.Fill></Path>",
     "ImageBrush: ImageSource string could not be parsed."},
    {"<Path><Path.Fill><VisualBrush Viewbox=\"0,0,1,1\"/></Path.Fill></Path>", "VisualBrush: viewport is not specified"},
    {"<Path><Path.Fill><LinearGradientBrush EndPoint=\"1,1\"/></Path.Fill></Path>",
     "LinearGradientBrush: start point is not specified"},
    {"<Path><Path.Fill><LinearGradientBrush StartPoint=\"0,0\" EndPoint=\"1,1\"><LinearGradientBrush.GradientStops/>"
     "</LinearGradientBrush></Path.Fill></Path>",
     "LinearGradientBrush.GradientStops: No GradientStops defined."},
    {"<Path><Path.Fill><LinearGradientBrush StartPoint=\"0,0\" EndPoint=\"1,1\"><LinearGradientBrush.GradientStops>"
     "<GradientStop Color=\"#FF0000\"/></LinearGradientBrush.GradientStops></LinearGradientBrush></Path.Fill></Path>",
     "GradientStop: Color and/or Offset attributes are not present"},
    {"<Path><Path.Fill><LinearGradientBrush StartPoint=\"0,0\" EndPoint=\"1,1\"/></Path.Fill></Path>",
     "LinearGradientBrush.GradientStops: Less than two GradientStops defined"},
    {"<Path><Path.Fill><RadialGradientBrush Center=\"0,0\" GradientOrigin=\"0,0\" RadiusX=\"1\"/></Path.Fill></Path>",
     "RadialGradientBrush: RadiusY is not specified"},
    {"<Glyphs FontRenderingEmSize=\"1\" FontUri=\"f.odttf\" OriginX=\"0\"/>", "FixedPage: Glyphs: OriginY is not specified"},
    {"<FixedPage.Resources><ResourceDictionary><SolidColorBrush Color=\"#000000\"/></ResourceDictionary></FixedPage.Resources>",
     "Resources: resource dictionary elements must have x:Key value"},
    {"<Path><Path.Data><PathGeometry><PathFigure StartPoint=\"0,0\"><ArcSegment Size=\"1,1\" RotationAngle=\"0\" "
     "IsLargeArc=\"false\" Point=\"1,1\"/></PathFigure></PathGeometry></Path.Data></Path>",
     "ArcSegment: SweepDirection attribute is not defined"},
    {"<Canvas><Canvas.Resources/></Canvas>", "Canvas.Resources must contain ResourceDictionary element"},
    // Names that leave the package.
    {"<Glyphs FontRenderingEmSize=\"1\" FontUri=\"../../../../f.odttf\" OriginX=\"0\" OriginY=\"0\"/>",
     "Part Name /../../../../f.odttf is not Valid"},
    {"<Path><Path.Fill><ImageBrush Viewbox=\"0,0,1,1\" Viewport=\"0,0,1,1\" ImageSource=\"file:///etc/passwd\"/>"
     "</Path.Fill></Path>",
     "Part Name file:///etc/passwd is not Valid"},
};

TEST(XPSReader, ErrorsTable) {
    for (const ErrorCase& c : kErrorCases) {
        try {
            ReadPageMarkup(PageMarkup(c.body));
            ADD_FAILURE() << "no error: " << c.body;
        } catch (const Common::Exception& e) {
            // Compares the whole message, so rewording one in the reader means changing its row.
            // The body is printed on failure because it identifies the row.
            EXPECT_STREQ(c.message, e.GetMessage()) << c.body;
        }
    }
}

TEST(XPSReader, IndicesAndMarkupCompatibility) {
    // Semicolons separate entries, and an empty one still counts: five semicolons make six
    // entries, the last two without any content.
    const auto entries = ParseGlyphIndices("36,50.5;,30;(2:1)12;0,10;;");
    ASSERT_EQ(6u, entries.size());
    EXPECT_TRUE(entries[0].hasIndex && entries[0].hasAdvance);
    EXPECT_DOUBLE_EQ(50.5, entries[0].advance);
    EXPECT_FALSE(entries[1].hasIndex);
    EXPECT_DOUBLE_EQ(30, entries[1].advance);
    // In (2:1)12 the first number is the count of code units in the cluster, and 12 after the
    // bracket is the glyph index.
    EXPECT_EQ(2, entries[2].codeUnits);
    EXPECT_EQ(12, entries[2].glyphIndex);
    EXPECT_FALSE(entries[3].hasIndex);  // index 0 is no index
    EXPECT_FALSE(entries[4].hasIndex || entries[4].hasAdvance);

    // AlternateContent: a Choice that needs an unknown prefix gives way to the
    // Fallback; an ignorable namespace is passed over; ProcessContent unwraps.
    const std::string body =
        "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
        "xmlns:v2=\"urn:future\"><mc:Choice Requires=\"v2\"><Path Name=\"choice\"/></mc:Choice>"
        "<mc:Fallback><Path Name=\"fallback\"/></mc:Fallback></mc:AlternateContent>"
        "<Canvas xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" xmlns:i=\"urn:ignore\" "
        "mc:Ignorable=\"i\" mc:ProcessContent=\"i:Wrap\"><i:Extra><Path Name=\"hidden\"/></i:Extra>"
        "<i:Wrap><Path Name=\"wrapped\"/></i:Wrap><Path Name=\"after\"/></Canvas>";
    // The Choice requires v2, whose namespace the reader does not know, so the Fallback is taken.
    // Under the canvas, i:Extra is dropped with its content, while i:Wrap is listed in
    // ProcessContent and only its tags go.
    auto read = ReadPageMarkup(PageMarkup(body));
    std::vector<std::string> names;
    for (const auto& e : read.page->elements) names.push_back(e->GetType() == 1 ? "end" : e->GetName());
    // The empty string is the canvas, which has no name in the markup. Neither choice nor hidden
    // appears, and the end shows that the canvas is still closed correctly after the skipped
    // parts.
    EXPECT_EQ((std::vector<std::string>{"fallback", "", "wrapped", "after", "end"}), names);
}

// Hostile markup: each is refused with our exception, none crashes or hangs.
TEST(XPSReader, BoundsAndLoops) {
    std::string deep;
    // Each level holds a path besides the next canvas, so no canvas is without content. The markup
    // is well formed, and its depth is what gets it refused.
    for (int i = 0; i < 100; ++i) deep += "<Canvas><Path/>";
    for (int i = 0; i < 100; ++i) deep += "</Canvas>";
    EXPECT_THROW(ReadPageMarkup(PageMarkup(deep)), Common::Exception);
    std::string deeper;
    // An element unknown to the reader, opened 100,000 times and not closed. The refusal has to
    // arrive as an exception, not as an exhausted stack.
    for (int i = 0; i < 100000; ++i) deeper += "<a>";
    EXPECT_THROW(ReadPageMarkup(PageMarkup(deeper)), Common::Exception);
    // Visual brushes inside visual brushes.
    std::string visuals;
    // Here the nesting runs through path, fill, brush and visual in turn, so it adds levels
    // without a single nested canvas.
    for (int i = 0; i < 100; ++i)
        visuals += "<Path><Path.Fill><VisualBrush Viewbox=\"0,0,1,1\" Viewport=\"0,0,1,1\"><VisualBrush.Visual>";
    for (int i = 0; i < 100; ++i) visuals += "</VisualBrush.Visual></VisualBrush></Path.Fill></Path>";
    EXPECT_THROW(ReadPageMarkup(PageMarkup(visuals)), Common::Exception);
    // N semicolons make N + 1 entries, so this string is one entry over the limit.
    EXPECT_THROW(ParseGlyphIndices(std::string(kMaxGlyphIndexEntries, ';')), Common::Exception);
    // The letter M plus the full number of allowed bytes is one byte too long. The digits would
    // form a single number, so it is the length of the text and not the count of operations that
    // is tested.
    EXPECT_THROW(ReadPageMarkup(PageMarkup("<Path Data=\"M" + std::string(kMaxPathDataBytes, '1') + "\"/>")),
                 Common::Exception);

    // A remote dictionary whose content refers back to itself.
    const std::string self_referring =
        "<ResourceDictionary xmlns=\"http://schemas.microsoft.com/xps/2005/06\" "
        "xmlns:x=\"http://schemas.microsoft.com/xps/2005/06/resourcedictionary-key\">"
        "<Canvas x:Key=\"c\"><Canvas.Resources><ResourceDictionary Source=\"/r.dict\"/></Canvas.Resources><Path/></Canvas>"
        "</ResourceDictionary>";
    // The page loads /r.dict once. The canvas inside that dictionary then asks for /r.dict again
    // while it is still being read, and this second request has to be noticed.
    const std::string uses =
        "<Canvas><Canvas.Resources><ResourceDictionary Source=\"/r.dict\"/></Canvas.Resources><Path/></Canvas>";
    try {
        ReadPageMarkup(PageMarkup(uses), {{"/r.dict", self_referring}});
        ADD_FAILURE();
    } catch (const Common::Exception& e) {
        // The message is checked here, not just the type, because a general depth limit would also
        // end such a loop with an exception. The test wants the loop itself recognised, with the
        // name of the part.
        EXPECT_STREQ("Remote Resource /r.dict refers to itself.", e.GetMessage());
    }
}

// Part names mapped to contents for a small package: relationships lead to the sequence, that to
// the document, and that to two pages. The arguments replace the two links the tests bend, the
// document references and the target of the start relationship. The document names one page
// relative to itself and the other from the root.
std::map<std::string, std::string> Package(const std::string& doc_refs, const std::string& rels_target) {
    return {
        {"/_rels/.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"R1\" Type=\"http://schemas.microsoft.com/xps/2005/06/fixedrepresentation\" Target=\"" +
             rels_target + "\"/></Relationships>"},
        {"/s.fdseq", "<FixedDocumentSequence xmlns=\"http://schemas.microsoft.com/xps/2005/06\">" + doc_refs +
                         "</FixedDocumentSequence>"},
        {"/d/1.fdoc", "<FixedDocument xmlns=\"http://schemas.microsoft.com/xps/2005/06\">"
                      "<PageContent Source=\"p/1.fpage\"/><PageContent Source=\"/d/p/2.fpage\"/></FixedDocument>"},
        {"/d/p/1.fpage", PageMarkup("<Path Name=\"one\"/>")},
        {"/d/p/2.fpage", PageMarkup("")},
    };
}

TEST(XPSReader, PackageStructure) {
    auto package = testing::MakePackage(Package("<DocumentReference Source=\"d/1.fdoc\"/>", "s.fdseq"));
    XPSReader reader(*package);
    ASSERT_EQ(2u, reader.GetPages().size());
    // p/1.fpage is resolved against the folder of /d/1.fdoc, giving /d/p/1.fpage. Building the
    // reader only collects the page names; the page content is asked for by ReadPage with an index
    // into that list.
    EXPECT_EQ("/d/p/1.fpage", reader.GetPages()[0].GetText());
    EXPECT_EQ("one", reader.ReadPage(0)->elements.at(0)->GetName());

    // The same document twice, and the sequence named as its own document.
    for (const char* refs : {"<DocumentReference Source=\"d/1.fdoc\"/><DocumentReference Source=\"/d/1.fdoc\"/>",
                             "<DocumentReference Source=\"s.fdseq\"/>"}) {
        // In the first case the two references are spelled differently but both resolve to
        // /d/1.fdoc, so repeats have to be detected on resolved names.
        auto looped = testing::MakePackage(Package(refs, "s.fdseq"));
        EXPECT_THROW(XPSReader{*looped}, Common::Exception) << refs;
    }
    // A relationship target outside the package.
    auto outside = testing::MakePackage(Package("", "../../s.fdseq"));
    // The relationships belong to the package root, so a target that climbs with ../ has nowhere
    // to go and is refused.
    EXPECT_THROW(XPSReader{*outside}, Common::Exception);
    // External targets stay as written and are not followed.
    auto external = testing::MakePackage(
        {{"/_rels/.rels",
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"R1\" Type=\"t\" Target=\"http://example.com/\" TargetMode=\"External\"/>"
          "<Relationship Id=\"R2\" Type=\"t\" Target=\"a\" TargetMode=\"INTERNAL\"/></Relationships>"}});
    // Relationships of the root are read from /_rels/.rels, the one part this package has.
    const auto rels = external->GetRelationships(URI("/"));
    ASSERT_EQ(2u, rels.size());
    EXPECT_TRUE(rels[0].external);
    EXPECT_EQ("http://example.com/", rels[0].Target.GetText());
    EXPECT_FALSE(rels[1].external);
    // An internal target is resolved against the root, so a becomes /a. The mode is written as
    // INTERNAL in the markup, and it still counts as internal.
    EXPECT_EQ("/a", rels[1].Target.GetText());
    // Neither relationship has the type that marks the start of an XPS document, so the reader has
    // no sequence to begin with and must throw instead of giving an empty page list.
    EXPECT_THROW(XPSReader{*external}, Common::Exception);
}

}  // namespace
}  // namespace kzr::xps
