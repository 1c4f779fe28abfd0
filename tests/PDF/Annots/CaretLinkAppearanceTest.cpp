// Generated appearances of carets and links: the caret's shape, margins and
// paragraph sign, the link's border per quadrilateral, the rectangles both
// change, and the marks as two renderers show them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppearanceRenderUtil.h"
#include "MarkupTestUtil.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/Kinds.h"
#include "PDF/Annots/Link.h"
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
using CaretLinkPaths = std::vector<std::vector<double>>;

void RefreshCaret(SDF::Obj* dict, SDF::Obj* target = nullptr) {
    RefreshOptions options;
    options.SetRefreshTarget(target);
    Caret(dict).RefreshAppearanceImpl(&options);
}

void RefreshLink(SDF::Obj* dict, SDF::Obj* target = nullptr) {
    RefreshOptions options;
    options.SetRefreshTarget(target);
    Link(dict).RefreshAppearanceImpl(&options);
}

void ExpectNumbers(const CaretLinkPaths& got, const CaretLinkPaths& expected, const std::string& content) {
    ASSERT_EQ(got.size(), expected.size()) << content;
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].size(), expected[i].size());
        for (std::size_t k = 0; k < got[i].size(); ++k) {
            EXPECT_NEAR(got[i][k], expected[i][k], 1e-6) << i << " " << content;
        }
    }
}

TEST(CaretAppearanceTest, SmallCaretGrowsAndKeepsHalfPointMargins) {
    PDFDoc doc = AnnotOfSubtype("Caret", "/C [1 0 0] /CA 0.5 /Rect [10 10 11 11]");
    SDF::Obj* dict = ObjOf(doc, 10);
    RefreshCaret(dict);
    EXPECT_EQ(RectText(Annot(dict).GetRect()), "8 8 13 13");
    EXPECT_EQ(EntryNumbers(dict, "RD"), "0.5 0.5 0.5 0.5");
    const std::string content = NormalContent(dict);
    EXPECT_EQ(EntryNumbers(Annot(dict).GetAppearance(), "BBox"), "8 8 13 13");
    EXPECT_EQ(OperandsOf(content, "w", 1), CaretLinkPaths({{0.5}}));
    EXPECT_EQ(OperandsOf(content, "RG", 3), CaretLinkPaths({{1, 0, 0}}));
    EXPECT_EQ(OperandsOf(content, "rg", 3), CaretLinkPaths({{1, 0, 0}}));
    EXPECT_EQ(CountOperator(content, "B*"), 1);
    EXPECT_NE(content.find("/G0 gs"), std::string::npos);
    // Content box 8.5 to 12.5: from the lower left up to the top middle and
    // down to the lower right, then back along the base.
    ExpectNumbers(OperandsOf(content, "m", 2), {{8.5, 8.5}}, content);
    const CaretLinkPaths curves = OperandsOf(content, "c", 6);
    ASSERT_EQ(curves.size(), 2u) << content;
    EXPECT_NEAR(curves[0][4], 10.5, 1e-9);
    EXPECT_NEAR(curves[0][5], 12.5, 1e-9);
    EXPECT_NEAR(curves[1][4], 12.5, 1e-9);
    EXPECT_NEAR(curves[1][5], 8.5, 1e-9);
    EXPECT_NE(content.find("8.5 8.5 l"), std::string::npos) << content;
}

TEST(CaretAppearanceTest, ParagraphSignWidensTheRectangle) {
    PDFDoc doc = AnnotOfSubtype("Caret", "/Sy /P /Rect [100 100 120 120]");
    SDF::Obj* dict = ObjOf(doc, 10);
    RefreshCaret(dict);
    // 10 to the right, 15 down; the caret keeps its content box.
    EXPECT_EQ(RectText(Annot(dict).GetRect()), "100 85 130 120");
    EXPECT_EQ(RectText(Markup(dict).GetInnerRect()), "100.5 100.5 119.5 119.5");
    EXPECT_EQ(EntryNumbers(Annot(dict).GetAppearance(), "BBox"), "100 85 130 120");
    const std::string content = NormalContent(dict);
    // Stems at x2 - 1 and x2 - 4, the bowl from the top of the second.
    ExpectNumbers(OperandsOf(content, "m", 2), {{100.5, 100.5}, {129, 85}, {130, 100}, {126, 100}}, content);
    EXPECT_NE(content.find("129 100 l"), std::string::npos) << content;
    EXPECT_NE(content.find("126 100 l"), std::string::npos) << content;
    EXPECT_NE(content.find("126 85 l"), std::string::npos) << content;
    EXPECT_EQ(CountOperator(content, "S"), 2);
    EXPECT_EQ(CountOperator(content, "f"), 1);
    EXPECT_EQ(OperandsOf(content, "w", 1), CaretLinkPaths({{0.5}, {1}}));
    // The bowl: half a circle of radius 3 about (125.5, 97.5), left side.
    const CaretLinkPaths curves = OperandsOf(content, "c", 6);
    ASSERT_GE(curves.size(), 4u);
    EXPECT_NEAR(curves.back()[4], 125.5, 1e-9);
    EXPECT_NEAR(curves.back()[5], 94.5, 1e-9);
}

TEST(CaretAppearanceTest, TargetOfAnotherDocumentKeepsTheAnnotation) {
    PDFDoc doc = AnnotOfSubtype("Caret", "/Sy /P /Rect [10 10 11 11]");
    SDF::Obj* dict = ObjOf(doc, 10);
    SDF::SDFDoc scratch;
    SDF::Obj* target = SDF::CreateIndirectStream(scratch, StringRef(""));
    RefreshCaret(dict, target);
    EXPECT_EQ(RectText(Annot(dict).GetRect()), "10 10 11 11");
    EXPECT_EQ(EntryNumbers(dict, "RD"), "absent");
    EXPECT_FALSE(dict->FindObj(SDF::Name("AP")));
    // Grown by 2, then widened for the sign; the form keeps /Rect.
    EXPECT_EQ(EntryNumbers(target, "AnnotBBox"), "8 -7 23 13");
    EXPECT_EQ(EntryNumbers(target, "BBox"), "10 10 11 11");
    EXPECT_NE(DecodedText(target).find("B*"), std::string::npos);
}

TEST(CaretAppearanceTest, InvalidHandleDoesNothing) {
    EXPECT_EQ(support::MessageOf([] { RefreshCaret(nullptr); }), "");
}

TEST(LinkAppearanceTest, BorderOfEachQuadrilateral) {
    struct Case {
        const char* name;
        const char* entries;
        CaretLinkPaths moves;
        CaretLinkPaths lines;
        const char* rect;
    };
    const std::vector<Case> cases = {
        // Without /QuadPoints: the rectangle less half the border.
        {"rectangle", "/Border [0 0 2] /Rect [50 50 150 70]", {{51, 51}}, {{149, 51}, {149, 69}, {51, 69}},
         "50 50 150 70"},
        // Underline style: the bottom edge only.
        {"underline", "/BS << /W 2 /S /U >> /Rect [50 50 150 70]", {{51, 51}}, {{149, 51}}, "50 50 150 70"},
        // Stored order as it is: the usual upper-left first draws a cross.
        {"crossing", "/Border [0 0 1] /Rect [0 0 100 100] /QuadPoints [10 30 60 30 10 20 60 20]", {{10, 30}},
         {{60, 30}, {10, 20}, {60, 20}}, "0 0 100 100"},
        // Outside /Rect: /Rect grows to the points' box and max(0.5, w/2).
        {"outside thin", "/Border [0 0 0.4] /Rect [0 0 10 10] /QuadPoints [20 20 40 20 40 30 20 30]", {{20, 20}},
         {{40, 20}, {40, 30}, {20, 30}}, "0 0 40.5 30.5"},
        {"outside wide", "/Border [0 0 4] /Rect [0 0 10 10] /QuadPoints [20 20 40 20 40 30 20 30]", {{20, 20}},
         {{40, 20}, {40, 30}, {20, 30}}, "0 0 42 32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFDoc doc = AnnotOfSubtype("Link", std::string("/C [0 0 1] ") + c.entries);
        SDF::Obj* dict = ObjOf(doc, 10);
        RefreshLink(dict);
        const std::string content = NormalContent(dict);
        ExpectNumbers(OperandsOf(content, "m", 2), c.moves, content);
        ExpectNumbers(OperandsOf(content, "l", 2), c.lines, content);
        EXPECT_EQ(CountOperator(content, "h"), 1);
        EXPECT_EQ(CountOperator(content, "S"), 1);
        EXPECT_EQ(CountOperator(content, "f") + CountOperator(content, "B"), 0);
        EXPECT_EQ(OperandsOf(content, "RG", 3), CaretLinkPaths({{0, 0, 1}}));
        EXPECT_EQ(RectText(Annot(dict).GetRect()), c.rect);
        EXPECT_EQ(EntryNumbers(Annot(dict).GetAppearance(), "BBox"), c.rect);
    }
}

TEST(LinkAppearanceTest, NoBorderGivesAnEmptyAttachedForm) {
    PDFDoc doc = AnnotOfSubtype("Link", "/Border [0 0 0] /Rect [50 50 150 70]");
    SDF::Obj* dict = ObjOf(doc, 10);
    RefreshLink(dict);
    SDF::Obj* form = Annot(dict).GetAppearance();
    ASSERT_TRUE(form);
    EXPECT_EQ(DecodedText(form), "");
    EXPECT_EQ(EntryNumbers(form, "BBox"), "50 50 150 70");
    EXPECT_STREQ(form->FindObj(SDF::Name("Subtype"))->GetName(), "Form");
}

TEST(LinkAppearanceTest, Targets) {
    // A stream of another document: drawn into it, and /Rect of the
    // annotation itself grows.
    {
        PDFDoc doc = AnnotOfSubtype("Link", "/Border [0 0 1] /Rect [0 0 10 10] /QuadPoints [20 20 40 20 40 30 20 30]");
        SDF::Obj* dict = ObjOf(doc, 10);
        SDF::SDFDoc scratch;
        SDF::Obj* target = SDF::CreateIndirectStream(scratch, StringRef("old"));
        RefreshLink(dict, target);
        EXPECT_FALSE(dict->FindObj(SDF::Name("AP")));
        EXPECT_EQ(RectText(Annot(dict).GetRect()), "0 0 40.5 30.5");
        EXPECT_NE(DecodedText(target).find("20 20 m"), std::string::npos);
        EXPECT_EQ(EntryNumbers(target, "AnnotBBox"), "absent");
    }
    // A target that is no stream, or a free object: a new stream becomes
    // the appearance.
    for (bool free_object : {false, true}) {
        SCOPED_TRACE(free_object);
        PDFDoc doc = AnnotOfSubtype("Link", "/Border [0 0 1] /Rect [0 0 10 10]");
        SDF::Obj* dict = ObjOf(doc, 10);
        // Object 0 is the free head of the cross-reference table.
        SDF::Obj* target = ObjOf(doc, free_object ? 0 : 11);
        ASSERT_EQ(target->IsFree(), free_object);
        RefreshLink(dict, target);
        SDF::Obj* form = Annot(dict).GetAppearance();
        ASSERT_TRUE(form);
        EXPECT_NE(form, target);
        EXPECT_EQ(OperandsOf(DecodedText(form), "m", 2), CaretLinkPaths({{0.5, 0.5}}));
    }
}

TEST(LinkAppearanceTest, InvalidHandleFails) {
    EXPECT_EQ(support::MessageOf([] { RefreshLink(nullptr); }), "Operation on invalid object");
}

TEST(LinkAppearanceTest, ManyQuadrilateralsStayBounded) {
    PDFDoc doc = AnnotOfSubtype("Link", "/Border [0 0 1] /Rect [0 0 10 10]");
    SDF::Obj* dict = ObjOf(doc, 10);
    SDF::Obj* array = SDF::PutArray(*dict, "QuadPoints");
    for (int i = 0; i < 10000; ++i) {
        const double x = (i % 100) * 10.0, y = (i / 100) * 10.0;
        for (double v : {x, y, x + 9, y, x + 9, y + 9, x, y + 9}) SDF::PushBackNumber(*array, v);
    }
    RefreshLink(dict);
    const std::string content = NormalContent(dict);
    EXPECT_EQ(CountOperator(content, "S"), 10000);
    EXPECT_LT(content.size(), 10000u * 100);
    EXPECT_EQ(RectText(Annot(dict).GetRect()), "-0.5 -0.5 999.5 999.5");
}

TEST(CaretLinkAppearanceRenderTest, MarksShowOnThePage) {
    for (const char* tool : {"qpdf", "pdftoppm", "mutool"}) KZR_REQUIRE_TOOL(tool);
    PDFDoc doc = PDF::testing::OpenObjects(
        {{2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [10 0 R 11 0 R] >>"},
         {10, "<< /Type /Annot /Subtype /Caret /F 4 /C [1 0 0] /Sy /P /Rect [40 40 80 80] >>"},
         {11, "<< /Type /Annot /Subtype /Link /F 4 /C [0 0 1] /Border [0 0 2] /Rect [100 100 180 140] >>"}});
    RefreshCaret(ObjOf(doc, 10));
    RefreshLink(ObjOf(doc, 11));
    // mutool leaves link annotations out of the page it draws: the page's
    // content draws the link's form as well, at the same place (its /BBox
    // is in page space).
    SDF::Obj* page = ObjOf(doc, 3);
    SDF::Obj* xobjects = SDF::PutDict(*SDF::PutDict(*page, "Resources"), "XObject");
    xobjects->Put(SDF::Name("L"), Annot(ObjOf(doc, 11)).GetAppearance());
    page->Put(SDF::Name("Contents"), SDF::CreateIndirectStream(*doc.GetSDFDoc(), StringRef("q /L Do Q")));
    support::ScratchDir dir("kzr-caret-link");
    for (const PageImage& page : SaveCheckAndRender(doc, dir, "marks", 200)) {
        SCOPED_TRACE(page.tool);
        ASSERT_TRUE(page.ok) << page.log;
        // The caret is filled red near the middle of its base, and empty
        // in the upper corners between its two curves.
        const std::vector<int> base = page.At(60, 45);
        EXPECT_GT(base[0], 200);
        EXPECT_LT(base[1], 60);
        EXPECT_FALSE(page.Inked(42, 70, 48, 78));
        EXPECT_FALSE(page.Inked(72, 70, 78, 78));
        // The paragraph sign's stem at x2 - 1 of the widened rectangle.
        EXPECT_TRUE(page.Inked(88.5, 30, 89.5, 34));
        // The link's border inside its rectangle, the middle empty.
        EXPECT_TRUE(page.Inked(140, 100.5, 140, 101.5));
        EXPECT_TRUE(page.Inked(178.5, 120, 179.5, 120));
        EXPECT_FALSE(page.Inked(110, 110, 170, 130));
    }
}

}  // namespace
}  // namespace kzr::PDF::Annots
