// The free-text generator: border and background on the content rectangle,
// the cloudy growth, the callout line, the text box placed by rotation and
// border, the vertical shift, the wrapped lines of the custom data, and
// damaged styles falling back to the defaults. The written file is checked
// by qpdf, rendered by pdftoppm and mutool and read back by pdftotext.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/Options/JSONOptionsBase.h"
#include "Common/WarningCapture.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/FreeText.h"
#include "PDF/Annots/FreeTextAppearance.h"
#include "PDF/Annots/MarkupTestUtil.h"
#include "PDF/Annots/RichTextLayoutHook.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Content/WriterTestUtil.h"
#include "PDF/Font/SubstTestSupport.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SaveTestUtil.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF::Annots {
namespace {

using markup_test::EntryNumbers;
using markup_test::RectText;
using markup_test::StringEntry;
using PDF::testing::ObjOf;

// Fonts of the text need the standard font tables.
class FreeTextAppearanceTest : public PDF::testing::SubstEnvironment {};

// A page of 200 x 200 with the free text as object 10; object 20 an empty
// stream of the same document.
PDFDoc GenFreeTextDoc(const std::string& entries) {
    return PDF::testing::OpenObjects(
        {{2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [10 0 R] >>"},
         {10, "<< /Type /Annot /Subtype /FreeText /F 4 " + entries + " >>"},
         {20, "<< /Length LEN >>\nstream\n\nendstream"}});
}

// Refreshes into a new normal appearance; its content, "none" without one.
std::string GenRefresh(PDFDoc& doc, bool background_only = false) {
    JSONOptionsBase set;
    if (background_only) set.PutBool("BackgroundOnly", true);
    const AppearanceRefreshOptions options(&set);
    FreeText annot(ObjOf(doc, 10));
    annot.RefreshAppearanceImpl(&options);
    SDF::Obj* ap = annot.GetAppearance();
    return ap ? PDF::testing::Lines(PDF::testing::StreamText(ap)) : std::string("none");
}

// The operand lines of an operator in content, one per use.
std::vector<std::string> GenOperands(const std::string& content, const std::string& op) {
    std::vector<std::string> found;
    std::istringstream lines(content);
    for (std::string line; std::getline(lines, line);) {
        if (line.size() > op.size() && line.compare(line.size() - op.size() - 1, std::string::npos, " " + op) == 0) {
            found.push_back(line.substr(0, line.size() - op.size() - 1));
        }
    }
    return found;
}

std::string GenJoin(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& p : parts) text += (text.empty() ? "" : " | ") + p;
    return text;
}

TEST_F(FreeTextAppearanceTest, BorderAndBackgroundOnTheContentRectangle) {
    struct Case {
        const char* entries;
        const char* rects;   // operands of every "re"
        const char* paint;   // the painting operators in order
    };
    const Case cases[] = {
        // The content rectangle less half the border width.
        {"/Rect [0 0 100 50] /RD [5 5 5 5] /C [1 0 0]", "5.5 5.5 89 39", "B*"},
        {"/Rect [0 0 100 50] /BS << /W 3 >> /C [0 0 1]", "1.5 1.5 97 47", "B*"},
        {"/Rect [0 0 100 50] /BS << /W 2 >>", "1 1 98 48", "S"},
        {"/Rect [0 0 100 50] /BS << /W 0 >> /C [0.5]", "0 0 100 50", "f*"},
        // Neither a fill colour nor a border: nothing is drawn.
        {"/Rect [0 0 100 50] /BS << /W 0 >>", "", ""},
    };
    for (const Case& c : cases) {
        PDFDoc doc = GenFreeTextDoc(c.entries);
        const std::string content = GenRefresh(doc);
        EXPECT_EQ(GenJoin(GenOperands(content, "re")), c.rects) << c.entries << "\n" << content;
        std::string paint;
        for (const char* op : {"B*", "S", "f*"}) {
            if (content.find("\n" + std::string(op) + "\n") != std::string::npos) paint += op;
        }
        EXPECT_EQ(paint, c.paint) << c.entries << "\n" << content;
        // A form on the rectangle, and a generated style.
        SDF::Obj* ap = FreeText(ObjOf(doc, 10)).GetAppearance();
        ASSERT_TRUE(ap) << c.entries;
        EXPECT_EQ(EntryNumbers(ap, "BBox"), "0 0 100 50") << c.entries;
        EXPECT_EQ(StringEntry(ObjOf(doc, 10), "DS"), "font: Helvetica 12.00pt; color: rgb(0,0,0)") << c.entries;
    }

    // A dashed border strokes with its dashes.
    PDFDoc dashed = GenFreeTextDoc("/Rect [0 0 100 50] /BS << /W 2 /S /D /D [3 1] >>");
    const std::string dashes = GenRefresh(dashed);
    EXPECT_NE(dashes.find("[3 1 ] 0 d"), std::string::npos) << dashes;
}

TEST_F(FreeTextAppearanceTest, RectangleSmallerThanTheBorderChangesNothing) {
    PDFDoc doc = GenFreeTextDoc("/Rect [0 0 1 1] /BS << /W 2 >> /Contents (x)");
    EXPECT_EQ(GenRefresh(doc), "none");
    EXPECT_EQ(StringEntry(ObjOf(doc, 10), "DS"), "absent");
    EXPECT_EQ(EntryNumbers(ObjOf(doc, 10), "Rect"), "0 0 1 1");
}

TEST_F(FreeTextAppearanceTest, BackgroundOnlyDrawsAsWithoutText) {
    PDFDoc bare = GenFreeTextDoc("/Rect [0 0 100 50] /C [1 1 0]");
    PDFDoc text = GenFreeTextDoc("/Rect [0 0 100 50] /C [1 1 0] /Contents (Hello)");
    PDFDoc empty_rc = GenFreeTextDoc("/Rect [0 0 100 50] /C [1 1 0] /RC () /Contents ()");
    const std::string without = GenRefresh(bare);
    EXPECT_EQ(GenRefresh(text, true), without);
    EXPECT_EQ(GenRefresh(empty_rc), without);
    EXPECT_EQ(without.find("Tj"), std::string::npos);
    EXPECT_NE(GenRefresh(text).find("Tj"), std::string::npos);
}

TEST_F(FreeTextAppearanceTest, TargetOfTheSameDocumentIsRewrittenInPlace) {
    PDFDoc doc = GenFreeTextDoc("/Rect [0 0 100 50] /C [0 1 0] /Contents (Target)");
    AppearanceRefreshOptions options;
    options.SetRefreshTarget(ObjOf(doc, 20));
    FreeText(ObjOf(doc, 10)).RefreshAppearanceImpl(&options);
    const std::string content = PDF::testing::Lines(PDF::testing::StreamText(ObjOf(doc, 20)));
    EXPECT_NE(content.find("0 1 0 rg"), std::string::npos) << content;
    EXPECT_EQ(GenOperands(content, "Tj").size(), 2u) << content;
    EXPECT_EQ(EntryNumbers(ObjOf(doc, 20), "BBox"), "0 0 100 50");
    EXPECT_EQ(FreeText(ObjOf(doc, 10)).GetAppearance(), nullptr);
    EXPECT_EQ(StringEntry(ObjOf(doc, 10), "DS"), "absent");
}

TEST_F(FreeTextAppearanceTest, InvalidHandle) {
    FreeText none;
    const AppearanceRefreshOptions options;
    EXPECT_NO_THROW(none.RefreshAppearanceImpl(&options));
    PDFDoc doc = GenFreeTextDoc("/Rect [0 0 100 50]");
    ElementWriter writer;
    ElementBuilder builder;
    try {
        none.GenerateBorderAppearance(Rect(0, 0, 10, 10), writer, builder, nullptr, *doc.GetSDFDoc(), options);
        FAIL() << "no exception";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetConditionalExpression(), "IsValid()");
        EXPECT_STREQ(e.GetMessage(), "operation on invalid object");
        EXPECT_STREQ(e.GetFunction(), "GenerateBorderAppearance");
    }
}

TEST_F(FreeTextAppearanceTest, CloudyBorderGrowsTheRectangleAroundTheCloud) {
    PDFDoc doc = GenFreeTextDoc("/Rect [50 50 150 100] /BE << /S /C /I 1 >> /C [1 1 1] /Contents (Cloud)");
    GenRefresh(doc);
    FreeText annot(ObjOf(doc, 10));
    const Rect grown = annot.GetRect();
    EXPECT_LT(grown.x1, 50 - 2);
    EXPECT_GT(grown.x2, 150 + 2);
    EXPECT_LT(grown.y1, 50 - 1);
    EXPECT_GT(grown.y2, 100 + 1);
    // The content rectangle stays: the margins take up the growth.
    EXPECT_EQ(RectText(annot.GetInnerRect()), "50 50 150 100");
    EXPECT_EQ(EntryNumbers(annot.GetAppearance(), "BBox"), RectText(grown));

    // A target of another document gets the rectangle as "AnnotBBox"; the
    // annotation keeps /Rect and has no /RD.
    PDFDoc other = GenFreeTextDoc("");
    PDFDoc source = GenFreeTextDoc("/Rect [50 50 150 100] /BE << /S /C /I 1 >> /C [1 1 1]");
    AppearanceRefreshOptions options;
    options.SetRefreshTarget(ObjOf(other, 20));
    FreeText(ObjOf(source, 10)).RefreshAppearanceImpl(&options);
    EXPECT_EQ(EntryNumbers(ObjOf(source, 10), "Rect"), "50 50 150 100");
    EXPECT_EQ(EntryNumbers(ObjOf(source, 10), "RD"), "absent");
    EXPECT_EQ(EntryNumbers(ObjOf(other, 20), "AnnotBBox"), RectText(grown));
    EXPECT_EQ(EntryNumbers(ObjOf(other, 20), "BBox"), RectText(grown));
    EXPECT_EQ(FreeText(ObjOf(source, 10)).GetAppearance(), nullptr);
    EXPECT_EQ(StringEntry(ObjOf(source, 10), "DS"), "absent");
}

TEST_F(FreeTextAppearanceTest, CalloutLineRunsToTheMidpointAndTheEndingBeyond) {
    PDFDoc doc = GenFreeTextDoc(
        "/Rect [10 10 110 60] /IT /FreeTextCallout /CL [150 150 90 40] /LE /OpenArrow /BS << /W 2 >>");
    const std::string content = GenRefresh(doc);
    // Four numbers: p3 is p2. From the box end to the midpoint, then the
    // rest of the way with the arrow at the start point.
    EXPECT_NE(content.find("90 40 m\n90 40 l\n120 95 l\nS"), std::string::npos) << content;
    EXPECT_NE(content.find("120 95 m\n149.04"), std::string::npos) << content;
    FreeText annot(ObjOf(doc, 10));
    const Rect rect = annot.GetRect();
    EXPECT_GE(rect.x2, 151);
    EXPECT_GE(rect.y2, 151);
    EXPECT_EQ(RectText(annot.GetInnerRect()), "10 10 110 60");

    // The knee on the box and the end off it: they trade places, so the
    // path starts on the box and the midpoint is taken with the end.
    PDFDoc knee = GenFreeTextDoc("/Rect [10 10 110 60] /IT /FreeTextCallout /CL [150 150 100 55 180 20]");
    const std::string swapped = GenRefresh(knee);
    EXPECT_NE(swapped.find("100 55 m\n180 20 l\n165 85 l\nS\n165 85 m\n150 150 l\nS"), std::string::npos) << swapped;
}

TEST_F(FreeTextAppearanceTest, TextBoxPlacedByRotation) {
    struct Case {
        const char* entries;
        const char* frame;  // the cm of the text box
    };
    // Rect [0 0 100 50], border 1, size 10: the box T is [2 2 98 48]
    // (96 x 46); wrapped lines are given, so the extra height is 10.
    const Case cases[] = {
        {"", "1 0 0 1 2 -6 cm"},
        {"/Rotate 90", "0 1 -1 0 108 2 cm"},
        {"/Rotate 180", "-1 0 0 -1 98 58 cm"},
        {"/Rotate 270", "0 -1 1 0 -8 48 cm"},
        {"/Rotate -90", "0 -1 1 0 -8 48 cm"},
    };
    for (const Case& c : cases) {
        PDFDoc doc = GenFreeTextDoc(std::string("/Rect [0 0 100 50] /DA (/Helv 10 Tf) /Contents (one\ntwo) ") +
                                    c.entries);
        const std::string content = GenRefresh(doc);
        EXPECT_NE(content.find(c.frame), std::string::npos) << c.entries << "\n" << content;
        EXPECT_EQ(GenOperands(content, "Tj").size(), 3u) << c.entries << "\n" << content;
    }
}

// The baselines of the text runs that show something, in form space.
std::vector<double> GenBaselines(SDF::Obj* stream) {
    std::vector<double> ys;
    ElementReader reader;
    reader.Begin(stream, stream->FindObj(SDF::Name("Resources")));
    for (Element* e = reader.Next(); e; e = reader.Next()) {
        if (e->GetType() != Element::e_text || e->GetTextDataSize() <= 0) continue;
        const Common::Matrix2D m = e->GetCTM() * e->GetTextMatrix();
        ys.push_back(m.v);
    }
    reader.End();
    return ys;
}

TEST_F(FreeTextAppearanceTest, FirstLineSitsBelowTheTopAndLeadingBreaksLowerIt) {
    // Content top 79.5 less 1.5 x the border: the ascent box (0.8 x 10)
    // of the one line ends at 78.
    PDFDoc plain = GenFreeTextDoc("/Rect [0 0 100 80] /DA (/Helv 10 Tf) /Contents (Top)");
    GenRefresh(plain);
    SDF::Obj* ap = FreeText(ObjOf(plain, 10)).GetAppearance();
    const std::vector<double> ys = GenBaselines(ap);
    ASSERT_EQ(ys.size(), 1u);
    EXPECT_NEAR(ys[0], 70, 1e-9);

    // The same stream measured for Contents that begin with CR LF: two
    // sizes lower.
    PDFDoc breaks = GenFreeTextDoc("/Rect [0 0 100 80] /DA (/Helv 10 Tf) /Contents (\\r\\nTop)");
    const Rect rect(0.5, 0.5, 99.5, 79.5);
    const double without = FreeText::GetNeededShiftDistance(ObjOf(plain, 10), ap, rect, 0, 1, 10);
    const double with = FreeText::GetNeededShiftDistance(ObjOf(breaks, 10), ap, rect, 0, 1, 10);
    EXPECT_NEAR(without, 0, 1e-9);
    EXPECT_NEAR(with, -20, 1e-9);
}

// Where each shown run starts and ends in form space.
std::vector<std::pair<double, double>> GenRunSpans(SDF::Obj* stream) {
    std::vector<std::pair<double, double>> spans;
    ElementReader reader;
    reader.Begin(stream, stream->FindObj(SDF::Name("Resources")));
    for (Element* e = reader.Next(); e; e = reader.Next()) {
        if (e->GetType() != Element::e_text || e->GetTextDataSize() <= 0) continue;
        const Common::Matrix2D m = e->GetCTM() * e->GetTextMatrix();
        spans.emplace_back(m.h, m.h + m.a * e->GetTextLength());
    }
    reader.End();
    return spans;
}

TEST_F(FreeTextAppearanceTest, QuaddingAlignsEachLine) {
    std::vector<std::vector<std::pair<double, double>>> by_q;
    for (const char* q : {"/Q 0", "/Q 1", "/Q 2"}) {
        PDFDoc doc = GenFreeTextDoc(std::string("/Rect [0 0 150 80] /DA (/Helv 10 Tf) /Contents (Wide first line\nTip) ") + q);
        GenRefresh(doc);
        by_q.push_back(GenRunSpans(FreeText(ObjOf(doc, 10)).GetAppearance()));
        ASSERT_EQ(by_q.back().size(), 2u) << q;
    }
    for (std::size_t line = 0; line < 2; ++line) {
        const double left = by_q[0][line].first;
        const double centre = by_q[1][line].first;
        const double right = by_q[2][line].first;
        EXPECT_GT(right, left + 1) << line;
        EXPECT_NEAR(centre - left, (right - left) / 2, 1e-6) << line;
    }
    // Right-aligned lines end together, left-aligned ones start together.
    EXPECT_NEAR(by_q[2][0].second, by_q[2][1].second, 1e-6);
    EXPECT_NEAR(by_q[0][0].first, by_q[0][1].first, 1e-6);
}

TEST_F(FreeTextAppearanceTest, RichTextComesBeforeContents) {
    PDFDoc doc = GenFreeTextDoc("/Rect [0 0 150 80] /RC (<body><p>Rich &amp; more</p></body>) /Contents (Plain)");
    const std::string content = GenRefresh(doc);
    EXPECT_NE(content.find("(\\0R\\0i\\0c\\0h\\0 \\0&\\0 \\0m\\0o\\0r\\0e) Tj"), std::string::npos) << content;
    EXPECT_EQ(content.find("\\0P\\0l"), std::string::npos) << content;
}

TEST_F(FreeTextAppearanceTest, ShiftsBelowOneLeaveTheStreamAsLaidOut) {
    struct Case {
        double top;
        bool rewritten;
    };
    // Baseline 50, ascent box to 58, margin 1.5: the top 60 asks for 0.5,
    // 62.5 for 3.
    for (const Case c : {Case{60, false}, Case{62.5, true}}) {
        PDFDoc doc = GenFreeTextDoc("/Rect [0 0 100 100]");
        SDF::Obj* stream = ObjOf(doc, 20);
        const std::string original = "BT /F1 10 Tf 1 0 0 1 5 50 Tm (x) Tj ET";
        SDF::Obj* resources = SDF::PutDict(*stream, "Resources");
        SDF::Obj* fonts = SDF::PutDict(*resources, "Font");
        SDF::Obj* font = SDF::PutDict(*fonts, "F1");
        SDF::PutName(*font, "Type", "Font");
        SDF::PutName(*font, "Subtype", "Type1");
        SDF::PutName(*font, "BaseFont", "Courier");
        stream->SetStreamData(reinterpret_cast<const UInt8*>(original.data()), original.size(), nullptr);
        const Rect rect(0, 0, 100, c.top);
        ElementWriter writer;
        const double shift = FreeText::GetNeededShiftDistance(ObjOf(doc, 10), stream, rect, 0, 1, 10);
        FreeText::AdjustVerticalTextPosition(ObjOf(doc, 10), stream, rect, writer, 0, 1, 10);
        const std::string after = PDF::testing::Lines(PDF::testing::StreamText(stream));
        if (c.rewritten) {
            EXPECT_NEAR(shift, 3, 1e-9);
            EXPECT_NE(after.find("1 0 0 1 0 3 cm"), std::string::npos) << after;
        } else {
            EXPECT_NEAR(shift, 0.5, 1e-9);
            EXPECT_EQ(after, original);
        }
    }
}

TEST_F(FreeTextAppearanceTest, WrappedLinesFromTheCustomData) {
    struct Case {
        const char* data;
        int lines;
        bool removed;
    };
    const Case cases[] = {
        {R"({\"kzr-wrapped-text-lines\":\"[\\\"first line\\\",\\\"second\\\"]\"})", 2, true},
        // Not a JSON array of strings: laid out without wrapped lines, and
        // the data is left as it was.
        {R"({\"kzr-wrapped-text-lines\":\"[1,2]\"})", 1, false},
        {R"({\"kzr-wrapped-text-lines\":\"{\\\"a\\\":1}\"})", 1, false},
    };
    for (const Case& c : cases) {
        PDFDoc doc = GenFreeTextDoc(std::string("/Rect [0 0 150 80] /Contents (Whole) /KzrCustomData (") + c.data + ")");
        const std::string content = GenRefresh(doc);
        std::vector<std::string> runs = GenOperands(content, "Tj");
        // The first run only sets the font.
        EXPECT_EQ(static_cast<int>(runs.size()) - 1, c.lines) << c.data << "\n" << content;
        const bool gone = FreeText(ObjOf(doc, 10)).GetCustomData(UString("kzr-wrapped-text-lines")).Empty();
        EXPECT_EQ(gone, c.removed) << c.data;
    }
}

TEST_F(FreeTextAppearanceTest, DamagedStylesFallBackToTheDefaults) {
    std::string huge = "/DA (";
    while (huge.size() < (1u << 20)) huge += "9 9 9 zz ";
    huge += "/Helv 10 Tf)";
    struct Case {
        std::string da;
        bool warned;
    };
    const Case cases[] = {
        {huge, false},
        {"/DA (/Helv 0 Tf)", false},
        {"/DA (/Helv -1 Tf)", false},
        {"/DA (/Helv 1e30 Tf)", false},
        {"/DA (/Nowhere 10 Tf) /DR << /Font << >> >>", false},
        {"/DA (/Helv Tf)", true},
        {"/DA (/Helv /NaN Tf 1 0 rg)", true},
        {"/DA 7", true},
    };
    for (const Case& c : cases) {
        PDFDoc doc = GenFreeTextDoc("/Rect [0 0 100 50] /Contents (Fallback \\(text\\)) " + c.da);
        Common::WarningCapture warnings;
        const std::string content = GenRefresh(doc);
        const std::string label = c.da.substr(0, 50);
        EXPECT_EQ(warnings.Contains("Bad DA string"), c.warned) << label;
        // Set at the default size when the DA gives none: 12 / 16 of the
        // layout's 16 units.
        const bool default_size = c.da.find("10 Tf") == std::string::npos;
        EXPECT_NE(content.find(default_size ? "0.75 0 0 0.75 0" : "0.625 0 0 0.625 0"), std::string::npos)
            << label << "\n" << content;
        EXPECT_EQ(GenOperands(content, "Tj").size(), 2u) << label << "\n" << content;
    }
}

TEST_F(FreeTextAppearanceTest, HugeRectangleKeepsTheContentSmall) {
    PDFDoc doc = GenFreeTextDoc("/Rect [0 0 1000000 1000000] /BE << /S /C /I 0 >> /C [1 0 0] /Contents (Big)");
    const std::string content = GenRefresh(doc);
    EXPECT_LT(content.size(), 4096u);
    PDFDoc cloud = GenFreeTextDoc("/Rect [0 0 1000000 1000000] /BE << /S /C /I 2 >> /Contents (Big)");
    EXPECT_LT(GenRefresh(cloud).size(), 2u << 20);
}

TEST_F(FreeTextAppearanceTest, GenerateTextAppearanceReadsTheDA) {
    // As the redaction overlay calls it: on a writer of its own.
    PDFDoc doc = GenFreeTextDoc("/Rect [0 0 200 100] /DA (/Helv 20 Tf 0 0 1 rg)");
    ElementWriter writer;
    ElementBuilder builder;
    writer.Begin(*doc.GetSDFDoc(), true);
    RichTextDefaults defaults;
    defaults.m_font_size = 5;
    const Common::ColorComponents blue(0, 0, 1, 0);
    SDF::Obj* stream = FreeText::GenerateTextAppearance(ObjOf(doc, 10), Rect(0, 0, 200, 100), UString("Overlay"),
                                                        writer, builder, *doc.GetSDFDoc(), defaults, blue);
    ASSERT_TRUE(stream);
    const std::string content = PDF::testing::Lines(PDF::testing::StreamText(stream));
    EXPECT_NE(content.find("1.25 0 0 1.25 0"), std::string::npos) << content;
    EXPECT_NE(content.find("0 0 1 rg"), std::string::npos) << content;

    // A DA of size 0 keeps the size handed in; so does one that fails.
    for (const char* da : {"(/Helv 0 Tf)", "(/Helv Tf)"}) {
        PDFDoc zero = GenFreeTextDoc(std::string("/Rect [0 0 200 100] /DA ") + da);
        ElementWriter zero_writer;
        zero_writer.Begin(*zero.GetSDFDoc(), true);
        Common::WarningCapture warnings;
        SDF::Obj* kept = FreeText::GenerateTextAppearance(ObjOf(zero, 10), Rect(0, 0, 200, 100), UString("Overlay"),
                                                          zero_writer, builder, *zero.GetSDFDoc(), defaults, blue);
        const std::string text = PDF::testing::Lines(PDF::testing::StreamText(kept));
        EXPECT_NE(text.find("0.3125 0 0 0.3125 0"), std::string::npos) << da << "\n" << text;
        EXPECT_EQ(warnings.Contains("Bad DA string"), da[7] == 'T') << da;
    }
}

TEST(FreeTextPlainTextTest, RichTextToPlainText) {
    struct Case {
        const char* rich;
        const char* plain;
    };
    const Case cases[] = {
        {"<body><p>One</p><p>Two &amp; <span style=\"x\">three</span></p></body>", "One\nTwo & three"},
        {"<p>a<br/>b</p>", "a\nb"},
        {"plain", "plain"},
        {"<p>open <b", "open "},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RichTextToPlainText(UString::FromStdStringUtf8(c.rich)).ConvertToUtf8(), c.plain) << c.rich;
    }
}

// The 8-bit RGB pixels of a binary PPM file; empty when it is not one.
struct GenImage {
    int width = 0;
    int height = 0;
    std::string rgb;
    // The pixel at (x, y) from the top left as "r g b".
    const unsigned char* At(int x, int y) const {
        return reinterpret_cast<const unsigned char*>(rgb.data()) + 3 * (static_cast<std::size_t>(y) * width + x);
    }
};

GenImage GenReadPPM(const std::string& path) {
    GenImage image;
    const std::string bytes = support::ReadFile(path);
    std::istringstream in(bytes);
    std::string magic;
    int maxval = 0;
    in >> magic >> image.width >> image.height >> maxval;
    if (magic != "P6" || maxval != 255 || image.width <= 0 || image.height <= 0) return GenImage();
    in.get();
    const std::size_t size = static_cast<std::size_t>(image.width) * image.height * 3;
    const std::size_t at = static_cast<std::size_t>(in.tellg());
    if (bytes.size() < at + size) return GenImage();
    image.rgb = bytes.substr(at, size);
    return image;
}

// Pixels in the box (page points at 72 dpi, from the bottom left of a
// 200-point page) that match the test.
template <typename Test>
int GenCount(const GenImage& image, double x1, double y1, double x2, double y2, Test test) {
    int count = 0;
    for (int y = static_cast<int>(200 - y2); y < static_cast<int>(200 - y1); ++y) {
        for (int x = static_cast<int>(x1); x < static_cast<int>(x2); ++x) {
            if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
            if (test(image.At(x, y))) ++count;
        }
    }
    return count;
}

// A layout behind the hook, recording what it is given.
struct GenHookCall {
    std::string text;
    double size = 0;
    UInt32 color = 0;
    double width = 0;
    double height = 0;
};
GenHookCall g_gen_hook_call;
int g_gen_hook_alignment = 1;

class GenHookProvider : public iRichTextProvider {
public:
    GenHookProvider(const UString& text, const RichTextDefaults& defaults) {
        g_gen_hook_call = GenHookCall();
        g_gen_hook_call.text = text.ConvertToUtf8();
        g_gen_hook_call.size = defaults.m_font_size;
        g_gen_hook_call.color = defaults.m_text_color;
    }
    int GetFirstParagraphAlignment() const override { return g_gen_hook_alignment; }
    double LayoutIntoAppearance(SDF::SDFDoc&, ElementWriter&, double width, double height) override {
        g_gen_hook_call.width = width;
        g_gen_hook_call.height = height;
        return -1;
    }
};

std::unique_ptr<iRichTextProvider> GenMakeHookProvider(const UString& text, const RichTextDefaults& defaults, bool) {
    return std::make_unique<GenHookProvider>(text, defaults);
}

TEST_F(FreeTextAppearanceTest, InstalledLayoutSetsTheTextInTheBox) {
    const RichTextLayoutHook hook{&GenMakeHookProvider};
    struct Case {
        const char* rect;
        int alignment;
        const char* frame;  // the cm of the text box
        double width, height;
    };
    // Border 1, size 10. [0 0 100 50]: the box is 96 x 46 and 10 higher
    // for the wrapped-lines flag. [0 0 100 20]: the box is 99 x
    // 16 high (26 with the flag), less than two lines, so 5 wider, and the
    // provider's alignment moves it a quarter or a half of the size left.
    const Case cases[] = {
        {"[0 0 100 50]", 1, "1 0 0 1 2 -6 cm", 96, 56},
        {"[0 0 100 20]", 1, "1 0 0 1 2 -6 cm", 101, 26},
        {"[0 0 100 20]", 3, "1 0 0 1 -0.5 -6 cm", 101, 26},
        {"[0 0 100 20]", 2, "1 0 0 1 -3 -6 cm", 101, 26},
    };
    for (const Case& c : cases) {
        g_gen_hook_alignment = c.alignment;
        ASSERT_EQ(SetRichTextLayoutHook(&hook), nullptr);
        PDFDoc doc = GenFreeTextDoc(std::string("/Rect ") + c.rect + " /DA (/Helv 10 Tf 1 0 0 rg) /Contents (one two)");
        const std::string content = GenRefresh(doc);
        EXPECT_EQ(SetRichTextLayoutHook(nullptr), &hook);
        EXPECT_NE(content.find(c.frame), std::string::npos) << c.rect << "\n" << content;
        // Nothing of the box layout: the text is the provider's to set.
        EXPECT_EQ(content.find("Tj"), std::string::npos) << content;
        EXPECT_EQ(g_gen_hook_call.text, "one two");
        EXPECT_EQ(g_gen_hook_call.size, 10);
        EXPECT_EQ(g_gen_hook_call.color, 0xFFFF0000u);
        EXPECT_NEAR(g_gen_hook_call.width, c.width, 1e-9) << c.rect;
        EXPECT_NEAR(g_gen_hook_call.height, c.height, 1e-9) << c.rect;
    }
    // Without it the box layout sets the text again.
    PDFDoc doc = GenFreeTextDoc("/Rect [0 0 100 50] /DA (/Helv 10 Tf) /Contents (one two)");
    EXPECT_NE(GenRefresh(doc).find("Tj"), std::string::npos);
}

TEST_F(FreeTextAppearanceTest, SavedFileChecksRendersAndReadsBack) {
    for (const char* tool : {"qpdf", "pdftoppm", "mutool", "pdftotext"}) KZR_REQUIRE_TOOL(tool);
    // Yellow box [20 100 180 160], red border 2, dark blue text, a callout
    // from (30, 30) to the box's bottom edge.
    PDFDoc doc = GenFreeTextDoc(
        "/Rect [20 100 180 160] /C [1 1 0] /DA (/Helv 14 Tf 0 0 0.5 rg) /LineColor [1 0 0] /BS << /W 2 >> "
        "/IT /FreeTextCallout /CL [30 30 60 100] /LE /OpenArrow /Contents (Callout words)");
    GenRefresh(doc);
    support::ScratchDir scratch("kzr-freetext");
    const std::string pdf = scratch.File("freetext.pdf");
    doc.GetSDFDoc()->Save(UString::FromStdStringUtf8(pdf), 0, nullptr, "%PDF-1.7");
    EXPECT_EQ(SDF::test::QpdfCheck(pdf), "");

    // The font the appearance sets is one of its own resources, as qpdf
    // reads the file.
    const auto [json_status, json] = SDF::test::RunQpdf("--json=1 --json-key=objects", pdf);
    ASSERT_EQ(json_status, 0) << json;
    const std::string ap_text = PDF::testing::StreamText(FreeText(ObjOf(doc, 10)).GetAppearance());
    std::smatch font_use;
    ASSERT_TRUE(std::regex_search(ap_text, font_use, std::regex(R"(/(\w+) 16 Tf)"))) << ap_text;
    const std::string json_path = scratch.Write("objects.json", json);
    const support::CommandResult font = support::RunCommand(
        {support::Python(), "-c",
         "import json, sys\n"
         "o = json.load(open(sys.argv[1]))['objects']\n"
         "r = lambda v: o[v] if isinstance(v, str) and v.endswith(' R') else v\n"
         "ap = r(o['10 0 R']['/AP']['/N'])\n"
         "fonts = r(r(ap.get('dict', ap)['/Resources'])['/Font'])\n"
         "f = r(fonts['/' + sys.argv[2]])\n"
         "print(f['/Type'], f['/Subtype'])\n",
         json_path, font_use[1].str()});
    EXPECT_EQ(font.output, "/Font /Type0\n");

    const support::CommandResult text = support::RunCommand({"pdftotext", "-layout", pdf, "-"});
    ASSERT_EQ(text.status, 0) << text.output;
    EXPECT_NE(text.output.find("Callout words"), std::string::npos) << text.output;

    const auto yellow = [](const unsigned char* p) { return p[0] > 200 && p[1] > 200 && p[2] < 80; };
    const auto red = [](const unsigned char* p) { return p[0] > 180 && p[1] < 90 && p[2] < 90; };
    const auto ink = [](const unsigned char* p) { return p[0] < 90 && p[1] < 90 && p[2] > 60 && p[2] < 200; };
    const std::string stem = scratch.File("page");
    const support::CommandResult poppler =
        support::RunCommand({"pdftoppm", "-r", "72", "-singlefile", pdf, stem + "-poppler"});
    ASSERT_EQ(poppler.status, 0) << poppler.output;
    const support::CommandResult mupdf =
        support::RunCommand({"mutool", "draw", "-r", "72", "-o", stem + "-mupdf.ppm", pdf, "1"});
    ASSERT_EQ(mupdf.status, 0) << mupdf.output;
    for (const std::string& file : {stem + "-poppler.ppm", stem + "-mupdf.ppm"}) {
        const GenImage image = GenReadPPM(file);
        ASSERT_EQ(image.width, 200) << file;
        // Background inside the border, the border on the box's edge.
        EXPECT_GT(GenCount(image, 25, 105, 175, 115, yellow), 500) << file;
        EXPECT_GT(GenCount(image, 20, 120, 23, 140, red), 30) << file;
        // Text in the upper part of the box, none in its lower third.
        EXPECT_GT(GenCount(image, 22, 135, 178, 158, ink), 30) << file;
        EXPECT_EQ(GenCount(image, 22, 102, 178, 118, ink), 0) << file;
        // The callout: red along the line from (60, 100) to (30, 30).
        EXPECT_GT(GenCount(image, 40, 55, 50, 70, red), 3) << file;
    }
}

}  // namespace
}  // namespace kzr::PDF::Annots
