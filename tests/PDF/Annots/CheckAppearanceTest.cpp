// Check box and radio button appearances: the symbol of each caption with
// its points, painting and line width read back from the content; the
// "Off" and on-state streams under /AP /N; the layout of a wide widget
// with a border; the turn of /MK /R; "ActiveOnly", "StateToRefresh" and
// "BackgroundOnly"; widgets without a field type and degenerate
// rectangles; then the saved page checked by qpdf and the symbol drawn by
// pdftoppm and mutool; the on-states of buttons without appearances and
// the symbol in the DA colour. Also the composite font made from a face.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Common/Exception.h"
#include "FontSupport/FaceSource.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/Annot.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Annots/CheckAppearance.h"
#include "PDF/Annots/Widget.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Font/SubstTestSupport.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "AppearanceRenderUtil.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF::Annots {
namespace {

using namespace appearance_test;

class CheckAppearanceTest : public PDF::testing::SubstEnvironment {};

// A page of 300 x 200 with object 10, a button widget with the entries.
PDFDoc CheckDoc(const std::string& entries, const std::map<unsigned, std::string>& extra = {}) {
    std::map<unsigned, std::string> objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R] >> >>"},
        {2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Annots [10 0 R] >>"},
        {10, "<< /Type /Annot /Subtype /Widget /F 4 /T (b) " + entries + " >>"}};
    for (const auto& [n, body] : extra) objects[n] = body;
    return PDF::testing::OpenObjects(objects);
}

SDF::Obj* WidgetOf(PDFDoc& doc) { return doc.GetSDFDoc()->GetObj(10); }

SDF::Obj* StateOf(SDF::Obj* widget, const char* state) {
    SDF::Obj* ap = widget->FindObj(SDF::Name("AP"));
    SDF::Obj* n = ap ? ap->FindObj(SDF::Name("N")) : nullptr;
    return n && n->IsDict() && !n->IsStream() ? n->FindObj(SDF::Name(state)) : nullptr;
}

std::string StateContent(SDF::Obj* widget, const char* state) {
    SDF::Obj* s = StateOf(widget, state);
    return s && s->IsStream() ? DecodedText(s) : std::string();
}

void Generate(PDFDoc& doc) {
    AppearanceRefreshOptions options;
    GenerateCheckAppearance(Widget(WidgetOf(doc)), options);
}

// The points of the m and l operators in content order.
std::vector<std::pair<double, double>> PathPoints(const std::string& content) {
    std::vector<std::pair<double, double>> out;
    std::vector<std::string> words;
    std::string word;
    for (char c : content + " ") {
        if (c == ' ' || c == '\n' || c == '\r') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    for (std::size_t i = 2; i < words.size(); ++i) {
        if (words[i] == "m" || words[i] == "l")
            out.emplace_back(std::atof(words[i - 2].c_str()), std::atof(words[i - 1].c_str()));
    }
    return out;
}

// Rect [10 10 50 30], border 2: R is [11 11 49 29], centre (30, 20), the
// symbol square 18 wide.
constexpr char kWide[] = "/FT /Btn /Rect [10 10 50 30] /BS << /W 2 >> ";

TEST_F(CheckAppearanceTest, PolygonSymbolsHaveTheirPointsAndPainting) {
    struct Case {
        const char* caption;
        std::vector<std::pair<double, double>> points;  // fractions of s
        const char* paint;
        double line_width;
    };
    const Case cases[] = {
        {"8", {{0.25, 0.25}, {0.75, 0.75}, {0.25, 0.75}, {0.75, 0.25}}, "S", 2.25},
        {"u",
         {{0.5, 0.2}, {0.6, 0.4}, {0.8, 0.5}, {0.6, 0.6}, {0.5, 0.8}, {0.4, 0.6}, {0.2, 0.5}, {0.4, 0.4}},
         "f",
         0},
        {"n", {{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75}}, "f", 0},
        {"H", {{0.3, 0.2}, {0.5, 0.8}, {0.7, 0.2}, {0.2, 0.6}, {0.8, 0.6}}, "f", 0},
    };
    for (const Case& c : cases) {
        PDFDoc doc = CheckDoc(std::string(kWide) + "/MK << /CA (" + c.caption + ") >> /AS /Yes");
        Generate(doc);
        const std::string on = StateContent(WidgetOf(doc), "Yes");
        ASSERT_FALSE(on.empty()) << c.caption;
        const auto points = PathPoints(on);
        ASSERT_EQ(points.size(), c.points.size()) << c.caption << "\n" << on;
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_NEAR(points[i].first, 21 + 18 * c.points[i].first, 1e-9) << c.caption << " point " << i;
            EXPECT_NEAR(points[i].second, 11 + 18 * c.points[i].second, 1e-9) << c.caption << " point " << i;
        }
        EXPECT_EQ(CountOperator(on, c.paint), 1) << c.caption << "\n" << on;
        EXPECT_EQ(CountOperator(on, "h"), c.paint[0] == 'f' ? 1 : 0) << c.caption;
        const auto widths = OperandsOf(on, "w", 1);
        ASSERT_EQ(widths.size(), 1u) << c.caption << "\n" << on;
        EXPECT_DOUBLE_EQ(widths[0][0], c.line_width) << c.caption;
        EXPECT_EQ(OperandsOf(on, "rg", 3), (std::vector<std::vector<double>>{{0, 0, 0}})) << c.caption;
        EXPECT_EQ(CountOperator(on, "BT"), 0) << c.caption;
    }
}

// 40 x 20 with border 2: the glyph "4" of ZapfDingbats at 0.87 x 18 =
// 15.66, placed at the centre shifted by (-0.37 s, -0.3 s).
TEST_F(CheckAppearanceTest, CheckMarkIsTheDingbatGlyphSizedToTheSquare) {
    for (const char* mk : {"", "/MK << /CA (4) >>", "/MK << /CA (zz) >>"}) {
        PDFDoc doc = CheckDoc(std::string(kWide) + mk);
        Generate(doc);
        SDF::Obj* stream = StateOf(WidgetOf(doc), "Yes");
        ASSERT_NE(stream, nullptr) << mk;
        const std::string on = DecodedText(stream);
        const auto tf = OperandsOf(on, "Tf", 1);
        ASSERT_EQ(tf.size(), 1u) << on;
        EXPECT_NEAR(tf[0][0], 15.66, 1e-9) << mk;
        const auto tm = OperandsOf(on, "Tm", 6);
        ASSERT_EQ(tm.size(), 1u) << on;
        const std::vector<double> want = {1, 0, 0, 1, 30 - 6.66, 20 - 5.4};
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(tm[0][i], want[i], 1e-9) << mk << " " << i;
        EXPECT_NE(on.find("(4) Tj"), std::string::npos) << on;
        EXPECT_EQ(CountOperator(on, "ET"), 1);
        // The font named by Tf is in the stream's own resources.
        const std::size_t slash = on.rfind('/', on.find(" Tf"));
        const std::string name = on.substr(slash + 1, on.find(' ', slash) - slash - 1);
        SDF::Obj* res = stream->FindObj(SDF::Name("Resources"));
        SDF::Obj* fonts = res ? res->FindObj(SDF::Name("Font")) : nullptr;
        SDF::Obj* font = fonts ? fonts->FindObj(SDF::Name(name.c_str())) : nullptr;
        ASSERT_NE(font, nullptr) << name;
        EXPECT_STREQ(font->FindObj(SDF::Name("BaseFont"))->GetName(), "ZapfDingbats");
    }
}

// A radio button without a caption (or an unknown one) gets a filled
// circle of radius s/4, and its background is a circle of radius s/2.
TEST_F(CheckAppearanceTest, RadioButtonGetsCircleAndRoundBackground) {
    for (const char* caption : {"", "/CA (x)", "/CA (l)"}) {
        PDFDoc doc = CheckDoc(std::string(kWide) + "/Ff 32768 /MK << /BG [1 1 0] " + caption + " >>");
        Generate(doc);
        const std::string off = StateContent(WidgetOf(doc), "Off");
        const std::string on = StateContent(WidgetOf(doc), "Yes");
        // Background only in Off: one circle of four curves reaching 9 from
        // the centre; the on state adds the symbol's circle reaching 4.5.
        EXPECT_EQ(CountOperator(off, "c"), 4) << off;
        EXPECT_EQ(CountOperator(off, "re"), 0) << off;
        EXPECT_EQ(CountOperator(on, "c"), 8) << on;
        const auto moves = OperandsOf(on, "m", 2);
        ASSERT_EQ(moves.size(), 2u) << on;
        double reach[2];
        for (int i = 0; i < 2; ++i) reach[i] = std::hypot(moves[i][0] - 30, moves[i][1] - 20);
        EXPECT_NEAR(reach[0], 9, 1e-9);
        EXPECT_NEAR(reach[1], 4.5, 1e-9);
        EXPECT_EQ(CountOperator(on, "BT"), 0);
    }
    // A check box with caption "l" has the circle too, on a square
    // background.
    PDFDoc doc = CheckDoc(std::string(kWide) + "/MK << /BG [1 1 0] /CA (l) >>");
    Generate(doc);
    EXPECT_EQ(CountOperator(StateContent(WidgetOf(doc), "Off"), "c"), 4);
}

// Both states go under /AP /N beside the on-state the widget names; /D
// and other /N entries are kept.
TEST_F(CheckAppearanceTest, OffAndOnStatesUnderTheNormalDictionary) {
    const std::map<unsigned, std::string> old = {
        {20, "<< /Type /XObject /Subtype /Form /BBox [0 0 40 20] /Length LEN >>\nstream\n0 0 m 1 1 l S\nendstream"},
        {21, "<< /Type /XObject /Subtype /Form /BBox [0 0 40 20] /Length LEN >>\nstream\n0 0 m 2 2 l S\nendstream"}};
    PDFDoc doc = CheckDoc(std::string(kWide) +
                              "/MK << /BG [0 0 1] /BC [1 0 0] /CA (n) >> /AS /Off "
                              "/AP << /N << /Off 21 0 R /Ja 20 0 R >> /D << /Ja 20 0 R >> >>",
                          old);
    Generate(doc);
    SDF::Obj* widget = WidgetOf(doc);
    SDF::Obj* on = StateOf(widget, "Ja");
    SDF::Obj* off = StateOf(widget, "Off");
    ASSERT_NE(on, nullptr);
    ASSERT_NE(off, nullptr);
    EXPECT_NE(on->GetObjNum(), 20u);
    EXPECT_NE(off->GetObjNum(), 21u);
    EXPECT_EQ(StateOf(widget, "Yes"), nullptr);
    SDF::Obj* d = widget->FindObj(SDF::Name("AP"))->FindObj(SDF::Name("D"));
    EXPECT_EQ(d->FindObj(SDF::Name("Ja"))->GetObjNum(), 20u);
    // Off: background and border, no symbol; on: the same and the square.
    const std::string off_text = DecodedText(off), on_text = DecodedText(on);
    EXPECT_EQ(CountOperator(off_text, "B*"), 1) << off_text;
    EXPECT_EQ(CountOperator(off_text, "f"), 0) << off_text;
    EXPECT_EQ(CountOperator(on_text, "B*"), 1) << on_text;
    EXPECT_EQ(CountOperator(on_text, "f"), 1) << on_text;
    // The form box is the widget's rectangle.
    for (SDF::Obj* s : {on, off}) {
        SDF::Obj* bbox = s->FindObj(SDF::Name("BBox"));
        ASSERT_NE(bbox, nullptr);
        EXPECT_EQ(bbox->GetAt(2)->GetNumber() - bbox->GetAt(0)->GetNumber(), 40);
    }
    // A plain stream as /N becomes a state dictionary.
    PDFDoc plain = CheckDoc(std::string(kWide) + "/AP << /N 20 0 R >>", old);
    Generate(plain);
    EXPECT_NE(StateOf(WidgetOf(plain), "Off"), nullptr);
    EXPECT_NE(StateOf(WidgetOf(plain), "Yes"), nullptr);
}

// /MK /R 90 turns the polygon and the glyph by -90 degrees about the
// centre of R: (x, y) about the centre goes to (y, -x).
TEST_F(CheckAppearanceTest, RotationTurnsSymbolsAboutTheCentre) {
    PDFDoc star = CheckDoc(std::string(kWide) + "/MK << /CA (H) /R 90 >>");
    Generate(star);
    const auto points = PathPoints(StateContent(WidgetOf(star), "Yes"));
    const double fractions[5][2] = {{0.3, 0.2}, {0.5, 0.8}, {0.7, 0.2}, {0.2, 0.6}, {0.8, 0.6}};
    ASSERT_EQ(points.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        const double x = (fractions[i][0] - 0.5) * 18, y = (fractions[i][1] - 0.5) * 18;
        EXPECT_NEAR(points[i].first, 30 + y, 1e-9) << i;
        EXPECT_NEAR(points[i].second, 20 - x, 1e-9) << i;
    }
    PDFDoc check = CheckDoc(std::string(kWide) + "/MK << /R 90 >>");
    Generate(check);
    const auto tm = OperandsOf(StateContent(WidgetOf(check), "Yes"), "Tm", 6);
    ASSERT_EQ(tm.size(), 1u);
    const std::vector<double> want = {0, -1, 1, 0, 30 - 5.4, 20 + 6.66};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(tm[0][i], want[i], 1e-9) << i;
    // The circle is the same either way.
    PDFDoc circle = CheckDoc(std::string(kWide) + "/MK << /CA (l) /R 270 >>");
    PDFDoc upright = CheckDoc(std::string(kWide) + "/MK << /CA (l) >>");
    Generate(circle);
    Generate(upright);
    EXPECT_EQ(StateContent(WidgetOf(circle), "Yes"), StateContent(WidgetOf(upright), "Yes"));
}

// "ActiveOnly" writes the one state into the target and leaves /AP alone;
// "StateToRefresh" picks the state before /AS; "BackgroundOnly" keeps the
// symbol out.
TEST_F(CheckAppearanceTest, ActiveOnlyWritesTheAskedStateIntoTheTarget) {
    struct Case {
        const char* as;
        const char* state_to_refresh;  // null: not set
        bool background_only;
        bool symbol;
    };
    const Case cases[] = {
        {"/AS /Off", nullptr, false, false}, {"/AS /Yes", nullptr, false, true},
        {"/AS /Off", "Yes", false, true},    {"/AS /Yes", "Off", false, false},
        {"", nullptr, false, false},         {"/AS /Yes", nullptr, true, false},
    };
    for (const Case& c : cases) {
        PDFDoc doc = CheckDoc(std::string(kWide) + "/MK << /BG [1 1 0] /CA (n) >> " + c.as);
        ElementWriter writer;
        writer.Begin(*doc.GetSDFDoc(), true);
        SDF::Obj* target = writer.End();
        AppearanceRefreshOptions options;
        options.SetBool("ActiveOnly", true);
        if (c.state_to_refresh) options.SetStateToRefresh(c.state_to_refresh);
        if (c.background_only) options.SetBool("BackgroundOnly", true);
        options.SetRefreshTarget(target);
        GenerateCheckAppearance(Widget(WidgetOf(doc)), options);
        const std::string text = DecodedText(target);
        const std::string what = std::string(c.as) + " " + (c.state_to_refresh ? c.state_to_refresh : "-");
        EXPECT_EQ(CountOperator(text, "re"), 1) << what << "\n" << text;
        EXPECT_EQ(CountOperator(text, "f"), c.symbol ? 1 : 0) << what << "\n" << text;
        EXPECT_EQ(WidgetOf(doc)->FindObj(SDF::Name("AP")), nullptr) << what;
    }
    // Without "ActiveOnly" a target is passed over: both states are the
    // widget's own.
    PDFDoc doc = CheckDoc(std::string(kWide) + "/AS /Off");
    ElementWriter writer;
    writer.Begin(*doc.GetSDFDoc(), true);
    SDF::Obj* target = writer.End();
    AppearanceRefreshOptions options;
    options.SetRefreshTarget(target);
    GenerateCheckAppearance(Widget(WidgetOf(doc)), options);
    EXPECT_TRUE(DecodedText(target).empty());
    EXPECT_NE(StateOf(WidgetOf(doc), "Off"), nullptr);
    EXPECT_NE(StateOf(WidgetOf(doc), "Yes"), nullptr);
}

TEST_F(CheckAppearanceTest, NoFieldTypeAndDegenerateRectangles) {
    // No /FT here or up the parent chain: nothing is written.
    PDFDoc untyped = CheckDoc("/Rect [10 10 50 30] /Parent 11 0 R", {{11, "<< /T (p) /Kids [10 0 R] >>"}});
    Generate(untyped);
    EXPECT_EQ(WidgetOf(untyped)->FindObj(SDF::Name("AP")), nullptr);
    // An inherited type is enough.
    PDFDoc inherited = CheckDoc("/Rect [10 10 50 30] /Parent 11 0 R", {{11, "<< /FT /Btn /T (p) /Kids [10 0 R] >>"}});
    Generate(inherited);
    EXPECT_NE(StateOf(WidgetOf(inherited), "Yes"), nullptr);

    // Empty, border wider than the box, negative border, huge: finite,
    // bounded content.
    for (const char* rect : {"/Rect [10 10 10 10]", "/Rect [10 10 50 30] /BS << /W 100 >>",
                             "/Rect [10 10 50 30] /Border [0 0 -5]", "/Rect [0 0 1000000 1000000]"}) {
        PDFDoc doc = CheckDoc(std::string("/FT /Btn /MK << /BG [1 0 0] /BC [0 0 1] /CA (u) >> ") + rect);
        Generate(doc);
        for (const char* state : {"Off", "Yes"}) {
            const std::string text = StateContent(WidgetOf(doc), state);
            EXPECT_FALSE(text.empty()) << rect << " " << state;
            EXPECT_LT(text.size(), 2000u) << rect;
            EXPECT_EQ(text.find("nan"), std::string::npos) << rect << "\n" << text;
            EXPECT_EQ(text.find("inf"), std::string::npos) << rect << "\n" << text;
        }
    }
}

// The saved file passes qpdf; both renderers draw the black square only
// in the on state placed as /AS, and the yellow background around it; the
// star whole; the check glyph inside its square.
TEST_F(CheckAppearanceTest, SavedButtonsCheckAndRender) {
    for (const char* tool : {"qpdf", "pdftoppm", "mutool"}) KZR_REQUIRE_TOOL(tool);
    support::ScratchDir dir("kzr-check-appearance");
    for (const char* as : {"/Yes", "/Off"}) {
        PDFDoc doc = CheckDoc(std::string("/FT /Btn /Rect [100 50 200 150] /MK << /BG [1 1 0] /CA (n) >> /AS ") + as);
        Generate(doc);
        for (const PageImage& page : SaveCheckAndRender(doc, dir, std::string("check") + (as + 1), 200)) {
            ASSERT_TRUE(page.ok) << page.tool << ": " << page.log;
            const std::vector<int> centre = page.At(150, 100);
            const std::vector<int> ring = page.At(110, 60);
            EXPECT_EQ(ring, (std::vector<int>{255, 255, 0})) << page.tool << " " << as;
            if (as[1] == 'Y') {
                EXPECT_EQ(centre, (std::vector<int>{0, 0, 0})) << page.tool;
                EXPECT_FALSE(page.Inked(80, 50, 95, 150)) << page.tool;
            } else {
                EXPECT_EQ(centre, (std::vector<int>{255, 255, 0})) << page.tool;
            }
        }
    }
    // The five-pointed star is solid: its middle, where the pentagram's
    // lines cross, is painted too.
    PDFDoc star = CheckDoc("/FT /Btn /Rect [100 50 200 150] /MK << /CA (H) >> /AS /Yes");
    Generate(star);
    for (const PageImage& page : SaveCheckAndRender(star, dir, "star", 200)) {
        ASSERT_TRUE(page.ok) << page.tool << ": " << page.log;
        EXPECT_EQ(page.At(150, 100), (std::vector<int>{0, 0, 0})) << page.tool;
        EXPECT_EQ(page.At(150, 140), (std::vector<int>{255, 255, 255})) << page.tool;
    }
    // The check glyph is drawn inside the square, not beside it.
    PDFDoc doc = CheckDoc("/FT /Btn /Rect [100 50 200 150] /AS /Yes");
    Generate(doc);
    for (const PageImage& page : SaveCheckAndRender(doc, dir, "glyph", 200)) {
        ASSERT_TRUE(page.ok) << page.tool << ": " << page.log;
        EXPECT_TRUE(page.Inked(120, 70, 180, 130)) << page.tool;
        EXPECT_FALSE(page.Inked(101, 140, 199, 149)) << page.tool;
        EXPECT_FALSE(page.Inked(20, 20, 90, 180)) << page.tool;
    }
}

// A radio group of three kids 60 wide on a page 300 x 200, objects 11 to
// 13 at x 10, 110 and 210, none with /AP; parent is the entries of the
// parent field (10), kids the entries of each kid in order.
PDFDoc RadioDoc(const std::string& parent, const std::vector<std::string>& kids) {
    std::map<unsigned, std::string> objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R] >> >>"},
        {2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Annots [11 0 R 12 0 R 13 0 R] >>"},
        {10, "<< /FT /Btn /Ff 49152 /T (r) /Kids [11 0 R 12 0 R 13 0 R] " + parent + " >>"}};
    for (unsigned i = 0; i < 3; ++i) {
        const int x = 10 + 100 * int(i);
        objects[11 + i] = "<< /Type /Annot /Subtype /Widget /F 4 /Parent 10 0 R /Rect [" + std::to_string(x) +
                          " 70 " + std::to_string(x + 60) + " 130] " + kids[i] + " >>";
    }
    return PDF::testing::OpenObjects(objects);
}

// Buttons without appearances keep the on-state the file names: the kid's
// /AS, its place when the field has /Opt, a lone widget's value; the
// selected one is drawn on by poppler and mupdf.
TEST_F(CheckAppearanceTest, ButtonsWithoutAppearancesKeepTheirNamedStates) {
    for (const char* tool : {"qpdf", "pdftoppm", "mutool"}) KZR_REQUIRE_TOOL(tool);
    InstallAppearanceRefresh();
    support::ScratchDir dir("kzr-check-states");
    struct Case {
        const char* name;
        std::string parent;
        std::vector<std::string> kids;
        std::vector<std::string> on;  // each kid's on-state
        int selected;                 // the kid drawn on
    };
    const std::vector<Case> cases = {
        {"as", "/V /green", {"/AS /Off", "/AS /green", "/AS /Off"}, {"Yes", "green", "Yes"}, 1},
        {"opt", "/V /2 /Opt [(S) (M) (L)]", {"", "", ""}, {"0", "1", "2"}, 2},
        {"opt-as", "/V /blau /Opt [(S) (M) (L)]", {"/AS /Off", "/AS /Off", "/AS /blau"}, {"0", "1", "blau"}, 2},
    };
    for (const Case& c : cases) {
        PDFDoc doc = RadioDoc(c.parent, c.kids);
        for (unsigned i = 0; i < 3; ++i) Annot(doc.GetSDFDoc()->GetObj(11 + i)).RefreshAppearance();
        for (unsigned i = 0; i < 3; ++i) {
            SDF::Obj* kid = doc.GetSDFDoc()->GetObj(11 + i);
            EXPECT_NE(StateOf(kid, c.on[i].c_str()), nullptr) << c.name << " kid " << i;
            SDF::Obj* as = kid->FindObj(SDF::Name("AS"));
            ASSERT_TRUE(as && as->IsName()) << c.name << " kid " << i;
            EXPECT_EQ(std::string(as->GetName()), int(i) == c.selected ? c.on[i] : "Off") << c.name << " kid " << i;
        }
        for (const PageImage& page : SaveCheckAndRender(doc, dir, c.name, 200)) {
            ASSERT_TRUE(page.ok) << page.tool << ": " << page.log;
            for (int i = 0; i < 3; ++i) {
                const std::vector<int> black{0, 0, 0}, white{255, 255, 255};
                EXPECT_EQ(page.At(40 + 100 * i, 100), i == c.selected ? black : white)
                    << c.name << " " << page.tool << " kid " << i;
            }
        }
    }
    // A lone check box without /AS is named by its value.
    PDFDoc check = CheckDoc("/FT /Btn /Rect [100 50 200 150] /V /Ja");
    Annot(WidgetOf(check)).RefreshAppearance();
    EXPECT_NE(StateOf(WidgetOf(check), "Ja"), nullptr);
    EXPECT_EQ(StateOf(WidgetOf(check), "Yes"), nullptr);
    SDF::Obj* as = WidgetOf(check)->FindObj(SDF::Name("AS"));
    ASSERT_TRUE(as && as->IsName());
    EXPECT_STREQ(as->GetName(), "Ja");
}

// The symbol takes the fill colour of the DA, as other readers draw it;
// a DA without a colour, or with one that is no device colour, leaves it
// black.
TEST_F(CheckAppearanceTest, SymbolTakesTheColourOfTheDA) {
    for (const char* tool : {"qpdf", "pdftoppm", "mutool"}) KZR_REQUIRE_TOOL(tool);
    support::ScratchDir dir("kzr-check-colour");
    struct Case {
        const char* name;
        const char* da;
        const char* caption;
        std::vector<int> centre;
        int tolerance;  // poppler's CMYK black is not quite black
    };
    const std::vector<Case> cases = {
        {"cross", "/ZaDb 0 Tf 1 0 0 rg", "8", {255, 0, 0}, 2},
        {"star", "/ZaDb 0 Tf 0 0 1 rg", "H", {0, 0, 255}, 2},
        {"check", "/ZaDb 0 Tf 0 0.5 0 rg", "4", {0, 128, 0}, 2},
        {"square-cmyk", "/ZaDb 0 Tf 0 0 0 1 k", "n", {0, 0, 0}, 40},
        {"circle-gray", "/ZaDb 0 Tf 0.5 g", "l", {128, 128, 128}, 2},
        {"no-colour", "/ZaDb 0 Tf", "n", {0, 0, 0}, 2},
        {"bad-da", "/ZaDb 0 Tf 1 0 rg", "n", {0, 0, 0}, 2},
    };
    for (const Case& c : cases) {
        PDFDoc doc = CheckDoc(std::string("/FT /Btn /Rect [100 50 200 150] /AS /Yes /DA (") + c.da +
                              ") /MK << /CA (" + c.caption + ") >>");
        Generate(doc);
        for (const PageImage& page : SaveCheckAndRender(doc, dir, c.name, 200)) {
            ASSERT_TRUE(page.ok) << page.tool << ": " << page.log;
            const std::vector<int> centre = page.At(150, 100);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(centre[k], c.centre[k], c.tolerance) << c.name << " " << page.tool;
        }
    }
}

TEST_F(CheckAppearanceTest, CompositeFontFromAFace) {
    const std::string path = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    std::ifstream in(path, std::ios::binary);
    if (!in) KZR_SKIP_MISSING("fonts-liberation2 (" + path + ")");
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::shared_ptr<FT::FreeTypeLibrary> library = FT::GetFreeTypeLibrary();
    ASSERT_NE(library, nullptr);
    FT::FreeTypeFace face(*library, bytes.data(), static_cast<UInt32>(bytes.size()), FT::kMeasuringSizeKey);
    PDFDoc doc = CheckDoc("");
    const Font font = CreateCIDTrueTypeFontFromFace(*doc.GetSDFDoc(), face, true, true, true);
    ASSERT_FALSE(font.IsEmpty());
    SDF::Obj* dict = font.GetImpl()->GetSDFObj();
    EXPECT_STREQ(dict->FindObj(SDF::Name("Subtype"))->GetName(), "Type0");
    SDF::Obj* cid = dict->FindObj(SDF::Name("DescendantFonts"))->GetAt(0);
    EXPECT_STREQ(cid->FindObj(SDF::Name("Subtype"))->GetName(), "CIDFontType2");
    // Made again from the same face: the same shared font.
    const Font again = CreateCIDTrueTypeFontFromFace(*doc.GetSDFDoc(), face, true, true, true);
    EXPECT_EQ(again.GetImpl()->GetSDFObj(), dict);
    // The other CID mode is a font of its own.
    const Font by_code = CreateCIDTrueTypeFontFromFace(*doc.GetSDFDoc(), face, true, true, false);
    EXPECT_NE(by_code.GetImpl()->GetSDFObj(), dict);
}

}  // namespace
}  // namespace kzr::PDF::Annots
