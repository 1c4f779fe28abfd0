// Generated appearances of highlights, underlines, strike-outs and squiggly
// underlines: the operators and numbers written, the rectangle they grow,
// the bounds on hostile quadrilaterals, and the marks as two renderers show
// them.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "AppearanceRenderUtil.h"
#include "MarkupTestUtil.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/TextMarkup.h"
#include "PDF/PDFLimits.h"
#include "SDF/Array.h"
#include "SDF/FileStream.h"
#include "SDF/ObjBuilder.h"
#include "Support/ExceptionText.h"
#include "Support/Missing.h"

namespace kzr::PDF::Annots {
namespace {

using namespace appearance_test;
using markup_test::AnnotOfSubtype;
using markup_test::EntryNumbers;
using markup_test::RectText;
using PDF::testing::ObjOf;

// Runs the kind's generator over the dictionary, with the target when one
// is given.
void RefreshMarkup(const std::string& kind, SDF::Obj* dict, SDF::Obj* target = nullptr) {
    RefreshOptions options;
    options.SetRefreshTarget(target);
    std::unique_ptr<TextMarkup> markup;
    if (kind == "Highlight") markup = std::make_unique<Highlight>(dict);
    if (kind == "Underline") markup = std::make_unique<Underline>(dict);
    if (kind == "StrikeOut") markup = std::make_unique<StrikeOut>(dict);
    if (kind == "Squiggly") markup = std::make_unique<Squiggly>(dict);
    ASSERT_TRUE(markup) << kind;
    markup->RefreshAppearanceImpl(&options);
}

// The generated content of an annotation of the kind with the entries.
std::string MarkupContent(const std::string& kind, const std::string& entries) {
    PDFDoc doc = AnnotOfSubtype(kind, entries);
    RefreshMarkup(kind, ObjOf(doc, 10));
    return NormalContent(ObjOf(doc, 10));
}

TEST(TextMarkupAppearanceTest, StrokedKindsDrawOneLinePerQuadrilateral) {
    struct Case {
        const char* kind;
        const char* entries;
        std::vector<std::vector<double>> moves;
        std::vector<std::vector<double>> lines;
    };
    // Two quads, the second stored lower-left first and slanted in height.
    const std::string quads = "/QuadPoints [10 30 60 30 10 20 60 20  70 20 90 20 90 35 70 40] /Rect [0 0 100 50] ";
    const std::vector<Case> cases = {
        // On the base of each quadrilateral.
        {"Underline", "", {{10, 20}, {70, 20}}, {{60, 20}, {90, 20}}},
        // 0.42857 of each side's height above its lower end, at the
        // middle of the side.
        {"StrikeOut", "", {{10, 24.2857}, {70, 28.5714}}, {{60, 24.2857}, {90, 26.4285}}},
        // Without /QuadPoints the rectangle's bottom edge.
        {"Underline", "/Rect [5 6 50 16]", {{5, 6}}, {{50, 6}}},
        // Written upside down (top side below the base): still its base.
        {"Underline", "/QuadPoints [60 20 10 20 60 30 10 30] /Rect [0 0 100 50]", {{60, 30}}, {{10, 30}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.entries);
        const std::string entries = *c.entries ? std::string(c.entries) : quads;
        const std::string content = MarkupContent(c.kind, "/C [0 1 0] /BS << /W 2 /D [3 1] /S /D >> " + entries);
        // The state once, before the first path.
        EXPECT_EQ(CountOperator(content, "w"), 1);
        EXPECT_EQ(OperandsOf(content, "w", 1), std::vector<std::vector<double>>({{2}}));
        EXPECT_NE(content.find("[3 1 ] 0 d"), std::string::npos) << content;
        EXPECT_EQ(OperandsOf(content, "RG", 3), std::vector<std::vector<double>>({{0, 1, 0}}));
        EXPECT_LT(content.find(" w"), content.find(" m"));
        EXPECT_EQ(CountOperator(content, "S"), int(c.moves.size()));
        EXPECT_EQ(CountOperator(content, "f") + CountOperator(content, "B"), 0);
        const auto moves = OperandsOf(content, "m", 2);
        const auto lines = OperandsOf(content, "l", 2);
        ASSERT_EQ(moves.size(), c.moves.size()) << content;
        ASSERT_EQ(lines.size(), c.lines.size()) << content;
        for (std::size_t i = 0; i < moves.size(); ++i) {
            for (int k = 0; k < 2; ++k) {
                EXPECT_NEAR(moves[i][k], c.moves[i][k], 1e-4) << content;
                EXPECT_NEAR(lines[i][k], c.lines[i][k], 1e-4) << content;
            }
        }
    }
}

TEST(TextMarkupAppearanceTest, SquigglyHalfWaves) {
    struct Case {
        const char* quad;  // lower-left first
        int half_waves;
    };
    const std::vector<Case> cases = {
        {"0 0 10 0 10 10 0 10", 5},  // bound 2
        {"0 0 10 0 10 0 0 0", 5},    // no height: bound 2
        {"0 0 10 0 10 20 0 20", 3},  // bound 4: ceil(2.5)
        {"0 0 2 0 2 10 0 10", 2},    // at least two
        {"0 0 0 10 -10 10 -10 0", 5},  // written upwards
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quad);
        const std::string content =
            MarkupContent("Squiggly", std::string("/Rect [-20 -20 20 20] /QuadPoints [") + c.quad + "]");
        const auto curves = OperandsOf(content, "c", 6);
        ASSERT_EQ(int(curves.size()), c.half_waves) << content;
        double q[8];
        std::sscanf(c.quad, "%lf %lf %lf %lf %lf %lf %lf %lf", &q[0], &q[1], &q[2], &q[3], &q[4], &q[5], &q[6], &q[7]);
        // The wave ends on the base's far end, every half-wave as long.
        EXPECT_NEAR(curves.back()[4], q[2], 1e-9);
        EXPECT_NEAR(curves.back()[5], q[3], 1e-9);
        // The first half-wave bends to the right of the writing direction.
        const double ux = q[2] - q[0], uy = q[3] - q[1];
        const double side = ux * (curves[0][1] - q[1]) - uy * (curves[0][0] - q[0]);
        EXPECT_LT(side, 0) << content;
        if (c.half_waves > 1) {
            const double side2 = ux * (curves[1][1] - q[1]) - uy * (curves[1][0] - q[0]);
            EXPECT_GT(side2, 0) << content;
        }
    }
}

TEST(TextMarkupAppearanceTest, CornerOrderOfQuadPointsDoesNotMatter) {
    for (const char* kind : {"Highlight", "Underline", "StrikeOut", "Squiggly"}) {
        SCOPED_TRACE(kind);
        const std::string crossing = MarkupContent(kind, "/Rect [0 0 100 50] /QuadPoints [10 30 60 30 10 20 60 20]");
        const std::string edge = MarkupContent(kind, "/Rect [0 0 100 50] /QuadPoints [10 20 60 20 60 30 10 30]");
        EXPECT_EQ(crossing, edge);
        EXPECT_FALSE(crossing.empty());
    }
}

TEST(TextMarkupAppearanceTest, HighlightColourBlendAndRoundedOutline) {
    struct Case {
        const char* colour;
        std::vector<double> rg;
    };
    const std::vector<Case> cases = {{"", {1, 1, 0}}, {"/C [0 0 1]", {0, 0, 1}}, {"/C []", {1, 1, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        const std::string quad = " /Rect [90 90 210 130] /QuadPoints [100 120 200 120 100 100 200 100]";
        PDFDoc doc = AnnotOfSubtype("Highlight", c.colour + quad);
        SDF::Obj* dict = ObjOf(doc, 10);
        RefreshMarkup("Highlight", dict);
        const std::string content = NormalContent(dict);
        EXPECT_EQ(OperandsOf(content, "rg", 3), std::vector<std::vector<double>>({c.rg})) << content;
        EXPECT_EQ(CountOperator(content, "f"), 1);
        EXPECT_EQ(CountOperator(content, "S") + CountOperator(content, "B"), 0);
        // Height 20: corners rounded by 1.8, the base widened by 0.6 at each
        // end; the outline starts on the left side below the upper corner.
        const auto moves = OperandsOf(content, "m", 2);
        ASSERT_EQ(moves.size(), 1u);
        EXPECT_NEAR(moves[0][0], 99.4, 1e-9);
        EXPECT_NEAR(moves[0][1], 118.2, 1e-9);
        EXPECT_EQ(CountOperator(content, "c"), 4);
        EXPECT_EQ(CountOperator(content, "h"), 1);
        // Multiplied onto the page through the state's dictionary.
        SDF::Obj* gs = FindObjWithPath(Annot(dict).GetAppearance(), "Resources/ExtGState");
        ASSERT_TRUE(gs && gs->IsDict());
        ASSERT_EQ(gs->Size(), 1u);
        SDF::Obj* state = gs->DictBegin()->second->Resolve(true);
        ASSERT_TRUE(state->FindObj(SDF::Name("BM")));
        EXPECT_STREQ(state->FindObj(SDF::Name("BM"))->GetName(), "Multiply");
        // The quad meets /Rect: it stays.
        EXPECT_EQ(RectText(Annot(dict).GetRect()), "90 90 210 130");
        EXPECT_EQ(EntryNumbers(Annot(dict).GetAppearance(), "BBox"), "90 90 210 130");
    }
}

TEST(TextMarkupAppearanceTest, RectangleFollowsTheMarks) {
    struct Case {
        const char* kind;
        const char* rect;
        const char* expected;
    };
    const std::string quads = " /BS << /W 3 >> /QuadPoints [100 120 200 120 100 100 200 100] ";
    const std::vector<Case> cases = {
        // Outside /Rect the highlight moves it to the widened quads.
        {"Highlight", "[0 0 10 10]", "99.4 100 200.6 120"},
        {"Highlight", "[150 110 160 115]", "150 110 160 115"},
        // The stroked kinds grow it by the line's box; an underline, on
        // the base, by half its width to both sides as well, so that the
        // half of the stroke below the base is not clipped away.
        {"Underline", "[0 0 10 10]", "0 0 200 101.5"},
        {"Underline", "[100 100 200 120]", "100 98.5 200 120"},
        {"StrikeOut", "[150 150 160 160]", "100 108.571 200 160"},
        {"Squiggly", "[100 90 200 130]", "100 90 200 130"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind + std::string(" ") + c.rect);
        PDFDoc doc = AnnotOfSubtype(c.kind, std::string("/Rect ") + c.rect + quads);
        SDF::Obj* dict = ObjOf(doc, 10);
        RefreshMarkup(c.kind, dict);
        EXPECT_EQ(RectText(Annot(dict).GetRect()), c.expected);
        EXPECT_EQ(EntryNumbers(Annot(dict).GetAppearance(), "BBox"), EntryNumbers(dict, "Rect"));
    }
}

TEST(TextMarkupAppearanceTest, TargetsOfThisAndOfAnotherDocument) {
    for (const char* kind : {"Highlight", "Underline"}) {
        SCOPED_TRACE(kind);
        // A target of the annotation's document is rewritten in place and
        // /AP is left alone; /Rect grows.
        {
            PDFDoc doc = AnnotOfSubtype(kind, "/Rect [0 0 10 10] /QuadPoints [100 120 200 120 100 100 200 100]");
            SDF::Obj* dict = ObjOf(doc, 10);
            SDF::Obj* target = SDF::CreateIndirectStream(*doc.GetSDFDoc(), StringRef("0 0 m 5 5 l S"));
            RefreshMarkup(kind, dict, target);
            EXPECT_FALSE(dict->FindObj(SDF::Name("AP")));
            EXPECT_EQ(CountOperator(DecodedText(target), "5"), 0);
            EXPECT_NE(RectText(Annot(dict).GetRect()), "0 0 10 10");
            EXPECT_EQ(EntryNumbers(target, "BBox"), EntryNumbers(dict, "Rect"));
        }
        // A scratch document's target gets "AnnotBBox"; the annotation is
        // not touched.
        {
            PDFDoc doc = AnnotOfSubtype(kind, "/Rect [0 0 10 10] /QuadPoints [100 120 200 120 100 100 200 100]");
            SDF::Obj* dict = ObjOf(doc, 10);
            SDF::SDFDoc scratch;
            SDF::Obj* target = SDF::CreateIndirectStream(scratch, StringRef(""));
            RefreshMarkup(kind, dict, target);
            EXPECT_FALSE(dict->FindObj(SDF::Name("AP")));
            EXPECT_EQ(RectText(Annot(dict).GetRect()), "0 0 10 10");
            EXPECT_NE(EntryNumbers(target, "AnnotBBox"), "absent");
            EXPECT_EQ(EntryNumbers(target, "BBox"), EntryNumbers(target, "AnnotBBox"));
            EXPECT_NE(DecodedText(target).find(" m"), std::string::npos);
        }
    }
}

TEST(TextMarkupAppearanceTest, InvalidHandles) {
    for (const char* kind : {"Highlight", "Underline", "Squiggly"}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(support::MessageOf([&] { RefreshMarkup(kind, nullptr); }), "Operation on invalid object");
    }
    EXPECT_EQ(support::MessageOf([&] { RefreshMarkup("StrikeOut", nullptr); }), "");
}

// /QuadPoints of count quads, each of the size, side by side.
SDF::Obj* PutQuads(SDF::Obj* dict, int count, double width, double height) {
    SDF::Obj* array = SDF::PutArray(*dict, "QuadPoints");
    for (int i = 0; i < count; ++i) {
        const double x = (i % 100) * width, y = (i / 100) * height;
        for (double v : {x, y + height, x + width, y + height, x, y, x + width, y}) SDF::PushBackNumber(*array, v);
    }
    return array;
}

TEST(TextMarkupAppearanceTest, HostileQuadrilateralsStayBounded) {
    // 10,000 words: every quad drawn, a few dozen bytes each.
    for (const char* kind : {"Highlight", "Underline", "StrikeOut", "Squiggly"}) {
        SCOPED_TRACE(kind);
        PDFDoc doc = AnnotOfSubtype(kind, "/Rect [0 0 10 10]");
        PutQuads(ObjOf(doc, 10), 10000, 20, 10);
        RefreshMarkup(kind, ObjOf(doc, 10));
        const std::string content = NormalContent(ObjOf(doc, 10));
        const int marks = std::string(kind) == "Highlight" ? CountOperator(content, "h") : CountOperator(content, "S");
        EXPECT_EQ(marks, 10000);
        EXPECT_LT(content.size(), std::string(kind) == "Squiggly" ? 10000u * 900 : 10000u * 600);
    }
    // One base of a million points, and many of them: the squiggle's
    // half-waves stay within the budget.
    {
        const std::string content =
            MarkupContent("Squiggly", "/Rect [0 0 10 10] /QuadPoints [0 10 1000000 10 0 0 1000000 0]");
        EXPECT_EQ(CountOperator(content, "c"), int(kMaxSquigglyHalfWaves));
        PDFDoc doc = AnnotOfSubtype("Squiggly", "/Rect [0 0 10 10]");
        PutQuads(ObjOf(doc, 10), 1000, 1e6, 1);
        RefreshMarkup("Squiggly", ObjOf(doc, 10));
        const int curves = CountOperator(NormalContent(ObjOf(doc, 10)), "c");
        EXPECT_LE(curves, int(kMaxSquigglyHalfWaves));
        EXPECT_GE(curves, 2000);
    }
    // More quads than an appearance draws: the first ones.
    {
        PDFDoc doc = AnnotOfSubtype("Underline", "/Rect [0 0 10 10]");
        PutQuads(ObjOf(doc, 10), int(kMaxAppearanceQuads) + 10, 1, 1);
        RefreshMarkup("Underline", ObjOf(doc, 10));
        EXPECT_EQ(CountOperator(NormalContent(ObjOf(doc, 10)), "S"), int(kMaxAppearanceQuads));
    }
    // Coordinates of 1e300 and NaN: finite quads are drawn in plain
    // notation, the NaN quad is left out, the file stays sound.
    for (const char* kind : {"Highlight", "Underline", "StrikeOut", "Squiggly"}) {
        SCOPED_TRACE(kind);
        PDFDoc doc = AnnotOfSubtype(kind, "/F 4 /Rect [0 0 10 10]");
        SDF::Obj* dict = ObjOf(doc, 10);
        SDF::Obj* array = SDF::PutArray(*dict, "QuadPoints");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // A quad of 1e300, one with a NaN, one whose extent overflows.
        for (double v : {0.0, 1e300, 1e300, 1e300, 0.0, 0.0, 1e300, 0.0, nan, 1.0, 2.0, 1.0, nan, 0.0, 2.0, 0.0,
                         -1.7e308, 1.0, 1.7e308, 1.0, -1.7e308, 0.0, 1.7e308, 0.0}) {
            SDF::PushBackNumber(*array, v);
        }
        RefreshMarkup(kind, dict);
        const std::string rect = RectText(Annot(dict).GetRect());
        EXPECT_EQ(rect.find_first_of("naif"), std::string::npos) << rect;
        const std::string content = NormalContent(dict);
        EXPECT_EQ(content.find_first_of("eEnN"), std::string::npos) << content.substr(0, 400);
        EXPECT_LT(content.size(), 64u * 1024);
        // A quad whose extent overflows has no points to draw: none.
        PDFDoc wide = AnnotOfSubtype(kind, "/Rect [0 0 10 10]");
        SDF::Obj* wide_quads = SDF::PutArray(*ObjOf(wide, 10), "QuadPoints");
        for (double v : {-1.7e308, 1.0, 1.7e308, 1.0, -1.7e308, 0.0, 1.7e308, 0.0}) SDF::PushBackNumber(*wide_quads, v);
        RefreshMarkup(kind, ObjOf(wide, 10));
        EXPECT_EQ(CountOperator(NormalContent(ObjOf(wide, 10)), "m"), 0);
        if (support::HaveTool("qpdf")) {
            support::ScratchDir dir("kzr-markup-ap");
            const support::CommandResult check = QpdfCheck(SaveDoc(doc, dir, "huge.pdf"));
            EXPECT_EQ(check.status, 0) << check.output;
        }
    }
}

TEST(TextMarkupAppearanceRenderTest, MarksShowWhereTheQuadrilateralsAre) {
    for (const char* tool : {"qpdf", "pdftoppm", "mutool"}) KZR_REQUIRE_TOOL(tool);
    const std::string style = "/F 4 /C [0 0 1] /BS << /W 2 >> ";
    PDFDoc doc = PDF::testing::OpenObjects(
        {{2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [10 0 R 11 0 R 12 0 R 13 0 R] >>"},
         {10, "<< /Type /Annot /Subtype /Highlight " + style +
                  "/Rect [20 20 180 50] /QuadPoints [20 50 180 50 20 20 180 20] >>"},
         {11, "<< /Type /Annot /Subtype /Squiggly " + style +
                  "/Rect [20 70 180 85] /QuadPoints [20 85 180 85 20 70 180 70] >>"},
         {12, "<< /Type /Annot /Subtype /StrikeOut " + style +
                  "/Rect [20 110 180 125] /QuadPoints [20 125 180 125 20 110 180 110] >>"},
         {13, "<< /Type /Annot /Subtype /Underline " + style +
                  "/Rect [20 150 180 165] /QuadPoints [20 165 180 165 20 150 180 150] >>"}});
    RefreshMarkup("Highlight", ObjOf(doc, 10));
    RefreshMarkup("Squiggly", ObjOf(doc, 11));
    RefreshMarkup("StrikeOut", ObjOf(doc, 12));
    RefreshMarkup("Underline", ObjOf(doc, 13));
    support::ScratchDir dir("kzr-markup-render");
    for (const PageImage& page : SaveCheckAndRender(doc, dir, "marks", 200)) {
        SCOPED_TRACE(page.tool);
        ASSERT_TRUE(page.ok) << page.log;
        // The highlight multiplies blue onto the white page inside its quad.
        for (double x : {30.0, 100.0, 170.0}) {
            const std::vector<int> p = page.At(x, 35);
            EXPECT_LT(p[0], 40);
            EXPECT_LT(p[1], 40);
            EXPECT_GT(p[2], 200);
        }
        EXPECT_FALSE(page.Inked(20, 55, 180, 65));
        // Underline on the base, its whole width (y 149 to 151) shown,
        // nothing above or below it.
        for (double x : {40.0, 100.0, 160.0}) {
            for (double y : {149.3, 150.7}) {
                const std::vector<int> p = page.At(x, y);
                EXPECT_TRUE(p[0] < 80 && p[1] < 80 && p[2] > 200) << x << " " << y << ": " << p[0] << "," << p[1]
                                                                  << "," << p[2];
            }
        }
        EXPECT_FALSE(page.Inked(40, 147.5, 160, 148.5));
        EXPECT_FALSE(page.Inked(40, 152, 160, 165));
        // Strike-out at 0.42857 of the height: y 116.4.
        EXPECT_TRUE(page.Inked(100, 116, 100, 117));
        EXPECT_FALSE(page.Inked(40, 110, 160, 114));
        EXPECT_FALSE(page.Inked(40, 119, 160, 125));
        // The squiggle crosses the band along the whole base and stays low.
        for (double x = 25; x < 180; x += 20) EXPECT_TRUE(page.Inked(x, 68, x + 4, 72)) << x;
        EXPECT_FALSE(page.Inked(40, 75, 160, 85));
    }
}

}  // namespace
}  // namespace kzr::PDF::Annots
