// Markup of Path, Canvas, Glyphs, the fixed-page frame, resource
// dictionaries and the element factory.
#include <cmath>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "XPS/Brushes.h"
#include "XPS/FixedPage.h"
#include "XPS/VisualData.h"
#include "XPSTestBrush.h"
#include "XPSTestUtil.h"

namespace kzr::xps {
namespace {

using testing::Solid;
using testing::TestBrush;
using testing::Written;

// One open figure of two points, returned by value so that each test can key or alter its own
// geometry. Unaltered, it writes as "M0,0 L1,1 " with a trailing blank.
PathGeometry Line() {
    PathGeometry g;
    g.Append('M', {0, 0});
    g.Append('L', {1, 1});
    return g;
}

// A value goes into an attribute when it has a short text form and otherwise into a property
// element. Without property elements the tag closes itself with "/>"; with them it stays open and
// a separate </Path> follows.
TEST(XPSPath, AttributesOrPropertyElements) {
    {
        Path path;
        PathGeometry data = Line();
        path.SetPathData(&data);
        path.SetFill(Solid());
        path.SetStrokeThickness(5);  // without a stroke no setting is written
        path.SetAutomationName("n&1");
        EXPECT_EQ(Written(path), "<Path Data=\"M0,0 L1,1 \" Fill=\"#FF000000\" AutomationProperties.Name=\"n&amp;1\"/>\n");
    }
    {
        Path path;
        PathGeometry data = Line();
        path.SetPathData(&data);
        // An unkeyed gradient cannot be an attribute, so only the stroke brush moves into a
        // property element; StrokeThickness stays on the start tag.
        path.SetStroke(std::make_unique<TestBrush>("#FF00FF00", Brush::e_LinearGradient, false));
        path.SetStrokeThickness(2);
        EXPECT_EQ(Written(path), "<Path Data=\"M0,0 L1,1 \" StrokeThickness=\"2\">\n<Path.Stroke>\n"
                                 "<SolidColorBrush Color=\"#FF00FF00\"/>\n</Path.Stroke>\n</Path>\n");
    }
    {
        // Every property element, in order: clip, mask, fill, stroke, data.
        Path path;
        PathGeometry data = Line();
        // The short path text has no place for a transform, so the data becomes a PathGeometry
        // element. Its figures keep the short form, with the transform as an attribute beside
        // them.
        data.m_transform.Scale(2, 2);
        path.SetPathData(&data);
        PathGeometry clip = Line();
        // A geometry that is not filled throughout cannot use the Figures text either, so it is
        // spelled out as a PathFigure with segments.
        clip.m_all_filled = false;
        path.SetClip(&clip);
        // TestBrush writes a SolidColorBrush whatever type it is given, and the type just steers
        // the element's choice of form. The colours #11, #22 and #33 tell mask, fill and stroke
        // apart in the expected text.
        path.SetOpacityMask(std::make_unique<TestBrush>("#11000000", Brush::e_Image, false));
        path.SetFill(std::make_unique<TestBrush>("#22000000", Brush::e_Image, false));
        path.SetStroke(std::make_unique<TestBrush>("#33000000", Brush::e_Image, false));
        EXPECT_EQ(Written(path),
                  "<Path>\n<Path.Clip>\n<PathGeometry >\n<PathFigure StartPoint=\"0,0\">\n"
                  "<PolyLineSegment Points=\"1,1 \"/>\n</PathFigure>\n</PathGeometry>\n</Path.Clip>\n"
                  "<Path.OpacityMask>\n<SolidColorBrush Color=\"#11000000\"/>\n</Path.OpacityMask>\n"
                  "<Path.Fill>\n<SolidColorBrush Color=\"#22000000\"/>\n</Path.Fill>\n"
                  "<Path.Stroke>\n<SolidColorBrush Color=\"#33000000\"/>\n</Path.Stroke>\n"
                  "<Path.Data>\n<PathGeometry Figures=\"M0,0 L1,1 \" Transform=\"2,0,0,2,0,0\"/>\n</Path.Data>\n"
                  "</Path>\n");
    }
    {
        // A solid mask that cannot be an attribute is not written at all.
        Path path;
        path.SetOpacityMask(std::make_unique<TestBrush>("#FF000000", Brush::e_SolidColor, false));
        // A path that was given no data still writes an empty Data attribute. Data is missing from
        // the start tag only where it follows as a property element, as in the block above.
        EXPECT_EQ(Written(path), "<Path Data=\"\"/>\n");
    }
}

// Path data has a stricter rule than a canvas transform: once a keyed geometry is referenced,
// setting an unkeyed one does not replace it.
TEST(XPSPath, KeyedDataIsReferencedUnkeyedCopied) {
    PathGeometry keyed = Line();
    keyed.SetKey("d");
    Path path;
    path.SetPathData(&keyed);
    EXPECT_EQ(path.GetPathData(), &keyed);
    // A keyed geometry is no attribute value: it is written whole.
    EXPECT_EQ(Written(path), "<Path>\n<Path.Data>\n<PathGeometry Figures=\"M0,0 L1,1 \" x:Key=\"d\"/>\n</Path.Data>\n</Path>\n");
    PathGeometry plain = Line();
    path.SetPathData(&plain);
    EXPECT_EQ(path.GetPathData(), &keyed);  // the reference stays
    // Reset drops the reference, so the next unkeyed geometry is copied into the path itself.
    path.Reset();
    path.SetPathData(&plain);
    EXPECT_NE(path.GetPathData(), &plain);
    // Source and destination are the same object here, so a setter that cleared its data before
    // copying would lose it. The text below must still have both points.
    path.SetPathData(path.GetPathData());  // its own data: nothing to copy
    EXPECT_EQ(Written(path), "<Path Data=\"M0,0 L1,1 \"/>\n");
}

// Mask, resources and clip come out in this order whatever the order of the calls. A Path writes
// its clip before its mask, so the two orders cannot be shared.
TEST(XPSCanvas, PropertyElementsInOrderAndTheEndMarker) {
    Canvas canvas;
    canvas.SetEdgeMode("Aliased");
    canvas.SetAutomationHelpText("h");
    canvas.SetOpacityMask(std::make_unique<TestBrush>("#11000000", Brush::e_Image, false));
    PathGeometry clip = Line();
    // Like m_all_filled in the path test, this flag alone rules out the short text and forces the
    // figure to be spelled out.
    clip.m_all_stroked = false;
    canvas.SetClip(&clip);
    auto resource = std::make_unique<TestBrush>("#FFFF0000");
    resource->SetKey("r");
    canvas.GetResourceDictionary().Add(std::move(resource));
    EXPECT_EQ(Written(canvas),
              "<Canvas RenderOptions.EdgeMode=\"Aliased\" AutomationProperties.HelpText=\"h\">\n"
              "<Canvas.OpacityMask>\n<SolidColorBrush Color=\"#11000000\"/>\n</Canvas.OpacityMask>\n"
              "<Canvas.Resources>\n<ResourceDictionary>\n<SolidColorBrush Color=\"#FFFF0000\" x:Key=\"r\"/>\n"
              "</ResourceDictionary>\n</Canvas.Resources>\n"
              "<Canvas.Clip>\n<PathGeometry >\n<PathFigure StartPoint=\"0,0\">\n"
              "<PolyLineSegment Points=\"1,1 \"/>\n</PathFigure>\n</PathGeometry>\n</Canvas.Clip>\n");
    std::unique_ptr<Element> copy = canvas.Clone();
    // Equal text means that the clone carries the mask, the clip and the resource dictionary as
    // well as the attributes.
    EXPECT_EQ(Written(*copy), Written(canvas));
    // Reset also empties the dictionary: a resource left in it would bring back the
    // Canvas.Resources element.
    canvas.Reset();
    EXPECT_EQ(Written(canvas), "<Canvas>\n");
    // The canvas wrote no closing tag above. Its content is written between the two, and this
    // separate marker element supplies the end.
    EXPECT_EQ(Written(CanvasEnd()), "</Canvas>\n");
    EXPECT_EQ(CanvasEnd().GetType(), Element::e_EndMarker);
}

// A dictionary keeps every resource added, but one key names one resource:
// markup with two entries under one key is invalid.
TEST(XPSResourceDictionary, AKeyIsWrittenOnce) {
    ResourceDictionary dictionary;
    EXPECT_FALSE(dictionary.HasResources());
    // Two brushes share a key and differ in colour, so the expected text shows that the first one
    // added is the one written.
    for (const char* color : {"#FF000001", "#FF000002"}) {
        auto brush = std::make_unique<TestBrush>(color);
        brush->SetKey("same");
        dictionary.Add(std::move(brush));
    }
    auto other = std::make_unique<TestBrush>("#FF000003");
    other->SetKey("other");
    dictionary.Add(std::move(other));
    // The list still holds all three; the duplicate is skipped during writing and not when it is
    // added.
    EXPECT_EQ(dictionary.GetResources().size(), 3u);
    EXPECT_EQ(Written(dictionary), "<ResourceDictionary>\n<SolidColorBrush Color=\"#FF000001\" x:Key=\"same\"/>\n"
                                   "<SolidColorBrush Color=\"#FF000003\" x:Key=\"other\"/>\n</ResourceDictionary>\n");
    EXPECT_EQ(Written(ResourceDictionary(dictionary)), Written(dictionary));

    // With a URI the dictionary is a part of its own, so its root must declare the namespaces,
    // chosen by the context's flavour. The inline form above has none.
    dictionary.SetURI("/Documents/1/Resources/Patterns/1.dict");
    XPSContext context;
    context.SetOpenXPS(true);
    // Only the beginning is compared. It runs to the "<So" of the first brush, which proves that
    // no further attribute follows the two namespaces.
    const std::string own_part = "<ResourceDictionary xmlns=\"http://schemas.openxps.org/oxps/v1.0\" "
                                 "xmlns:x=\"http://schemas.openxps.org/oxps/v1.0/resourcedictionary-key\">\n<So";
    EXPECT_EQ(Written(dictionary, context).substr(0, own_part.size()), own_part);
    ResourceDictionary remote;
    remote.SetURI("/Documents/1/Resources/Patterns/1&2.dict");
    ResourceDictionary local;
    local.SetRemote(&remote);
    // The local dictionary has no resource of its own; the remote one alone makes it count as
    // filled.
    EXPECT_TRUE(local.HasResources());
    // Source names are kept so that the URI can be expected as given, apart from the escaped
    // ampersand.
    context.SetKeepSourceNames(true);
    EXPECT_EQ(Written(local, context), "<ResourceDictionary Source=\"/Documents/1/Resources/Patterns/1&amp;2.dict\"/>\n");
}

// A negative index or advance stands for "not given" and clears the matching flag, so Entry(-1) is
// an entirely empty entry while index 0 is a real glyph. The default 1:1 cluster writes no cluster
// prefix.
GlyphIndexEntry Entry(int index, double advance = -1, double u = 0, double v = 0, UInt16 units = 1,
                      UInt16 glyphs = 1) {
    GlyphIndexEntry e;
    e.hasIndex = index >= 0;
    e.glyphIndex = static_cast<UInt16>(index < 0 ? 0 : index);
    e.hasAdvance = advance >= 0;
    e.advance = advance < 0 ? 0 : advance;
    e.uOffset = u;
    e.vOffset = v;
    e.codeUnits = units;
    e.glyphCount = glyphs;
    return e;
}

// An entry reads (units:glyphs)index,advance,u,v and entries are joined with ';'. Missing values
// at the end are dropped, but those in the middle keep their commas: index 36 with just v = 10
// gives "36,,,10".
TEST(XPSGlyphs, IndicesText) {
    // An offset is tested against zero before rounding, so 0.000000001 is kept and then prints as
    // 0. Empty entries keep their separators beside a filled one, because position ties an entry
    // to its glyph, but when all are empty the text is empty and not ";".
    const struct {
        const char* what;
        std::vector<GlyphIndexEntry> entries;
        const char* text;
    } cases[] = {
        {"index and advance", {Entry(36, 50.5)}, "36,50.5"},
        {"only a v offset", {Entry(36, -1, 0, 10)}, "36,,,10"},
        {"cluster map", {Entry(12, -1, 0, 0, 2, 1)}, "(2:1)12"},
        {"only an advance", {Entry(-1, 30)}, ",30"},
        {"a tiny offset is not zero", {Entry(36, -1, 0.000000001)}, "36,,0"},
        {"all empty", {Entry(-1), Entry(-1)}, ""},
        {"empty ones among others", {Entry(-1), Entry(5, 10, 1, 2), Entry(-1)}, ";5,10,1,2;"},
        {"NaN offsets are no offsets", {Entry(7, -1, std::nan(""), std::nan(""))}, "7"},
    };
    for (const auto& c : cases) EXPECT_EQ(Glyphs::IndicesText(c.entries), c.text) << c.what;
}

// Readers take an origin of exactly -1 for a missing attribute and refuse the
// page: it is written a hundred-thousandth of an em further.
TEST(XPSGlyphs, OriginOfMinusOneStaysReadable) {
    XPSContext context;
    context.SetKeepSourceNames(true);
    Glyphs glyphs;
    glyphs.SetFontUri("/F.odttf");
    glyphs.SetFontRenderingEmSize(1);
    // Coordinates are written with five decimals, so -0.999999 and -1.0000004 would both round to
    // -1 and are moved to -1.00001 too. The values -0.99998 and -1.00002 stay clear of -1 after
    // rounding and are left as they are.
    for (const auto& [origin, text] : std::vector<std::pair<Point, std::string>>{
             {{-1, -1}, "OriginX=\"-1.00001\" OriginY=\"-1.00001\""},
             {{-0.999999, -1.0000004}, "OriginX=\"-1.00001\" OriginY=\"-1.00001\""},
             {{-1.5, 1}, "OriginX=\"-1.5\" OriginY=\"1\""},
             {{-0.99998, -1.00002}, "OriginX=\"-0.99998\" OriginY=\"-1.00002\""}}) {
        glyphs.SetFontOrigin(origin);
        EXPECT_NE(Written(glyphs, context).find(text), std::string::npos) << Written(glyphs, context);
    }
}

TEST(XPSGlyphs, Markup) {
    XPSContext context;
    // Keeping source names makes FontUri predictable; the context with fresh naming at the end of
    // this test is compared differently for that reason.
    context.SetKeepSourceNames(true);
    Glyphs glyphs;
    glyphs.SetFontUri("/Documents/1/Resources/Fonts/A.odttf");
    glyphs.SetFontRenderingEmSize(12);
    glyphs.SetFontOrigin({10, 20});
    EXPECT_EQ(Written(glyphs, context), "<Glyphs FontUri=\"/Documents/1/Resources/Fonts/A.odttf\" "
                                        "FontRenderingEmSize=\"12\" OriginX=\"10\" OriginY=\"20\"/>\n");
    glyphs.SetFontUri("/Documents/1/Resources/Fonts/A.odttf#2");
    // In XAML an attribute value that starts with '{' is read as a markup extension, so the text
    // is written with a leading "{}". The later text "a{" has its brace further in and needs no
    // prefix.
    glyphs.SetText(UString(StringRef("{x}")));
    glyphs.SetBidiLevel(1);
    glyphs.SetSideways(true);
    // The value 3 comes out as the single name BoldItalicSimulation, and while nothing is
    // simulated the attribute is left out.
    glyphs.SetStyleSimulations(3);
    glyphs.SetCaretStops("0 1");
    glyphs.SetDeviceFontName(UString(StringRef("A&B")));
    glyphs.SetIndices({Entry(36, 50.5)});
    glyphs.SetFill(Solid());
    EXPECT_EQ(Written(glyphs, context),
              "<Glyphs FontUri=\"/Documents/1/Resources/Fonts/A.odttf#2\" Fill=\"#FF000000\" BidiLevel=\"1\" "
              "IsSideways=\"true\" CaretStops=\"0 1\" DeviceFontName=\"A&amp;B\" FontRenderingEmSize=\"12\" "
              "OriginX=\"10\" OriginY=\"20\" Indices=\"36,50.5\" UnicodeString=\"{}{x}\" "
              "StyleSimulations=\"BoldItalicSimulation\"/>\n");
    EXPECT_EQ(glyphs.GetBidiLevel(), 1);
    // Reset clears text, indices, fill and the optional settings but keeps font URI, size and
    // origin, as the next markup shows. Code that reuses an element must set those three again if
    // they change.
    glyphs.Reset();
    glyphs.SetText(UString(StringRef("a{")));
    // An image fill cannot be an attribute, so the element stays open for Glyphs.Fill and then
    // gets its closing tag.
    glyphs.SetFill(std::make_unique<TestBrush>("#FF0000FF", Brush::e_Image, false));
    EXPECT_EQ(Written(glyphs, context),
              "<Glyphs FontUri=\"/Documents/1/Resources/Fonts/A.odttf#2\" FontRenderingEmSize=\"12\" OriginX=\"10\" "
              "OriginY=\"20\" UnicodeString=\"a{\">\n<Glyphs.Fill>\n<SolidColorBrush Color=\"#FF0000FF\"/>\n"
              "</Glyphs.Fill>\n</Glyphs>\n");

    // Fresh naming maps the font part and keeps the fragment.
    XPSContext fresh;
    const std::string written = Written(glyphs, fresh);
    // The name is asked from the same context after writing, which works because a context gives
    // one part the same name again. The lookup uses the URI without its fragment, and "#2" is
    // appended to the result.
    const std::string expected_uri =
        "FontUri=\"" + fresh.GetPartName("/Documents/1/Resources/Fonts/A.odttf", XPSContext::e_Font) + "#2\"";
    EXPECT_NE(written.find(expected_uri), std::string::npos) << written;
}

// The open kind leaves its start tag unclosed, and Type3End supplies the matching </kzr:Glyphs>.
// KzrGlyphs closes itself and needs no end marker.
TEST(XPSGlyphs, PrivateKinds) {
    XPSContext context;
    Glyphs open(Glyphs::e_OpenPrivateGlyphs);
    open.SetFontUri("F.ttf#1");
    // The open kind does not write its stroke, and it drops the fragment: "F.ttf#1" becomes
    // "/F.ttf". The closed kind below does write Stroke.
    open.SetStroke(Solid());
    EXPECT_EQ(Written(open, context),
              "<kzr:Glyphs FontUri=\"/F.ttf\" FontRenderingEmSize=\"0\" OriginX=\"0\" OriginY=\"0\">\n");
    KzrGlyphs closed;
    closed.SetStroke(Solid());
    EXPECT_EQ(closed.GetType(), Element::e_KzrGlyphs);
    EXPECT_EQ(Written(closed, context),
              "<kzr:Glyphs Stroke=\"#FF000000\" FontRenderingEmSize=\"0\" OriginX=\"0\" OriginY=\"0\"/>\n");
    // The clone reports the plain Glyphs type, so code that tells elements apart by GetType cannot
    // count on a clone of a KzrGlyphs.
    EXPECT_EQ(closed.Clone()->GetType(), Element::e_Glyphs);
    EXPECT_EQ(Written(Type3End()), "</kzr:Glyphs>\n");

    // This fill would need a property element, which the private kinds do not accept. Writing then
    // throws instead of silently leaving the fill out.
    closed.SetFill(std::make_unique<TestBrush>("#FF0000FF", Brush::e_Image, false));
    try {
        Written(closed, context);
        ADD_FAILURE() << "a private glyph element took a property element";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Wrong Glyphs type");
        EXPECT_STREQ(e.GetConditionalExpression(), "m_glyph_type == e_xps_glyphs");
    }
}

// Start and end are written back to back with one context, so the result is a complete page
// without content.
std::string PageStart(const FixedPageHeader& header, bool openxps) {
    XPSContext context;
    context.SetOpenXPS(openxps);
    return testing::WriteMarkup([&](Filters::FilterWriter& out) {
        header.WriteStart(context, out);
        header.WriteEnd(context, out);
    });
}

TEST(XPSFixedPage, StartAndEnd) {
    FixedPageHeader header("EN", 612, 792);
    EXPECT_EQ(PageStart(header, false),
              "<FixedPage xmlns=\"http://schemas.microsoft.com/xps/2005/06\" "
              "xmlns:x=\"http://schemas.microsoft.com/xps/2005/06/resourcedictionary-key\" xml:lang=\"EN\" "
              "Width=\"612\" Height=\"792\">\n</FixedPage>");
    EXPECT_EQ(PageStart(header, true),
              "<FixedPage xmlns=\"http://schemas.openxps.org/oxps/v1.0\" "
              "xmlns:x=\"http://schemas.openxps.org/oxps/v1.0/resourcedictionary-key\" xml:lang=\"EN\" "
              "Width=\"612\" Height=\"792\">\n</FixedPage>");

    // The language comes from the document: escaped like every other text.
    FixedPageHeader boxes("a&b", 200, 300);
    // The box is stored as two corners but written as position and size: 10,10 to 100,100 becomes
    // "10,10,90,90".
    boxes.m_content_box = {10, 10, 100, 100};
    boxes.m_name = "a&b";
    auto brush = std::make_unique<TestBrush>();
    brush->SetKey("k");
    boxes.m_resources.Add(std::move(brush));
    // The 134 characters skipped are the tag name and both namespace declarations up to xml:lang.
    // The count fits the non-OpenXPS namespaces only, since the OpenXPS ones are shorter.
    EXPECT_EQ(PageStart(boxes, false).substr(134),
              "xml:lang=\"a&amp;b\" Width=\"200\" Height=\"300\" ContentBox=\"10,10,90,90\" Name=\"a&amp;b\">\n"
              "<FixedPage.Resources>\n<ResourceDictionary>\n<SolidColorBrush Color=\"#FF000000\" x:Key=\"k\"/>\n"
              "</ResourceDictionary>\n</FixedPage.Resources>\n</FixedPage>");
    FixedPageHeader bleed("EN", 200, 300);
    // From -5 to 205 and from -5 to 305 gives the size 210 by 310; negative positions are allowed
    // and written.
    bleed.m_bleed_box = {-5, -5, 205, 305};
    // This box equals the page but for the last bit of its height (the next double above 300). It
    // is treated as the whole page, so no ContentBox is written.
    bleed.m_content_box = {0, 0, 200, 300.00000000000006};
    EXPECT_EQ(PageStart(bleed, false).substr(134),
              "xml:lang=\"EN\" Width=\"200\" Height=\"300\" BleedBox=\"-5,-5,210,310\">\n</FixedPage>");
}

// The Get methods hand out one reusable element per kind and reset it on every call, so what a
// caller stored is gone once the same kind is requested again. The New methods give objects of
// their own.
TEST(XPSElementFactory, ReusableAndNewElements) {
    ElementFactory factory;
    Glyphs& first = factory.GetGlyphs(0);
    first.SetText(UString(StringRef("x")));
    first.SetFontRenderingEmSize(3);
    Glyphs& again = factory.GetGlyphs(0);
    EXPECT_EQ(&first, &again);
    EXPECT_TRUE(again.GetText().Empty());
    EXPECT_EQ(again.GetFontRenderingEmSize(), 3);  // kept by the reset
    // The number selects the glyph kind, and each kind has its own reusable element. Valid values
    // end at 2, so 3 throws.
    EXPECT_EQ(factory.GetGlyphs(2).GetKind(), Glyphs::e_PrivateGlyphs);
    EXPECT_THROW(factory.GetGlyphs(3), Common::Exception);
    std::unique_ptr<Glyphs> fresh = factory.NewGlyphs(1);
    EXPECT_NE(fresh.get(), &factory.GetGlyphs(1));
    // The name is lost because the second GetCanvas call resets the element, not because a
    // different canvas is returned.
    factory.GetCanvas().SetName("n");
    EXPECT_EQ(factory.GetCanvas().GetName(), "");
    factory.GetPath().SetOpacity(0.5);
    EXPECT_EQ(factory.GetPath().GetOpacity(), 1.0);
    // The end marker is shared as well: both calls return the same object.
    EXPECT_EQ(&factory.GetCanvasEnd(), &factory.GetCanvasEnd());
    // Collected elements: each creator gives a new brush of its own kind.
    EXPECT_EQ(factory.NewSolidColorBrush()->GetBrushType(), Brush::e_SolidColor);
    // The creators differ only in the kind of brush they return, so a mix-up between two of them
    // would show in GetBrushType.
    EXPECT_EQ(factory.NewImageBrush()->GetBrushType(), Brush::e_Image);
    EXPECT_EQ(factory.NewLinearGradientBrush()->GetBrushType(), Brush::e_LinearGradient);
    EXPECT_EQ(factory.NewRadialGradientBrush()->GetBrushType(), Brush::e_RadialGradient);
    EXPECT_EQ(factory.NewVisualBrush()->GetBrushType(), Brush::e_Visual);
    EXPECT_NE(factory.NewVisualData(), factory.NewVisualData());
}

}  // namespace
}  // namespace kzr::xps
