// The generated appearance of line annotations: what is drawn and where
// (content read back), the rectangle it grows to, the refresh target, the
// caption's style and bounds, and the saved file as qpdf, poppler and
// mupdf see it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "Filters/PnmTestUtil.h"
#include "Common/UString.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/Line.h"
#include "PDF/Content/WriterTestUtil.h"
#include "PDF/Font/SubstTestSupport.h"
#include "MarkupTestUtil.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFLimits.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SaveFailureUtil.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF::Annots {
namespace {

using PDF::testing::ObjOf;

// A page of 300 x 300 with the line annotations (objects 10, 11, ...),
// object 9 an empty stream of the same document.
PDFDoc LineApLinesDoc(const std::vector<std::string>& entries) {
    std::map<unsigned, std::string> objects;
    std::string annots;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const unsigned num = static_cast<unsigned>(10 + i);
        objects[num] = "<< /Type /Annot /Subtype /Line /F 4 /Rect [0 0 1 1] " + entries[i] + " >>";
        annots += std::to_string(num) + " 0 R ";
    }
    objects[2] = "<< /Type /Pages /Count 1 /Kids [3 0 R] >>";
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [" + annots + "] >>";
    objects[9] = "<< /Length 0 >>\nstream\n\nendstream";
    return PDF::testing::OpenObjects(objects);
}

void LineApRefresh(SDF::Obj* dict, SDF::Obj* target = nullptr) {
    AppearanceRefreshOptions options;
    options.SetRefreshTarget(target);
    Line(dict).RefreshAppearanceImpl(&options);
}

SDF::Obj* LineApNormalAppearance(SDF::Obj* dict) {
    SDF::Obj* ap = dict->FindObj(SDF::Name("AP"));
    return ap ? ap->FindObj(SDF::Name("N")) : nullptr;
}

std::string LineApContentOf(SDF::Obj* stream) { return PDF::testing::Lines(PDF::testing::StreamText(stream)); }

// The appearance content after a refresh of annotation n; "" without one.
std::string LineApDrawnContent(PDFDoc& doc, unsigned n) {
    SDF::Obj* dict = ObjOf(doc, n);
    LineApRefresh(dict);
    SDF::Obj* ap = LineApNormalAppearance(dict);
    return ap ? LineApContentOf(ap) : "";
}

// Captions need the fonts of a started toolkit.
class LineAppearance : public PDF::testing::SubstEnvironment {};

TEST_F(LineAppearance, LinesWithoutAnAppearance) {
    const char* cases[] = {
        "/L [10 10 100 100]",                          // no /C
        "/C [] /L [10 10 100 100]",                    // an empty /C
        "/C [1 0 0] /L [50 50 50 50]",                 // coinciding end points
        "/C [1 0 0] /L [50 50 50.00000000000001 50]",  // the same within rounding
    };
    for (const char* entries : cases) {
        PDFDoc doc = LineApLinesDoc({entries});
        SDF::Obj* dict = ObjOf(doc, 10);
        LineApRefresh(dict);
        EXPECT_EQ(dict->FindObj(SDF::Name("AP")), nullptr) << entries;
        EXPECT_EQ(markup_test::EntryNumbers(dict, "Rect"), "0 0 1 1") << entries;
    }
    // An /L without an end point fails as its reader does, leaving nothing
    // half made.
    PDFDoc doc = LineApLinesDoc({"/C [1 0 0] /L [50 50]"});
    EXPECT_THROW(LineApRefresh(ObjOf(doc, 10)), Common::Exception);
    EXPECT_EQ(ObjOf(doc, 10)->FindObj(SDF::Name("AP")), nullptr);
    EXPECT_EQ(markup_test::EntryNumbers(ObjOf(doc, 10), "Rect"), "0 0 1 1");
}

// Every operator of the appearance for a line with leader lines: the state
// once, the line at y = LL + LLO, the leader lines from y = LLO up to
// LLE beyond it, the state closed again; the rectangle holds the stroked
// leader lines.
TEST_F(LineAppearance, LeaderLinesContentAndRectangle) {
    PDFDoc doc = LineApLinesDoc({"/C [1 0 0] /IC [0 0 1] /BS << /W 2 /S /D /D [3 1] >> /L [0 0 100 0] /LL 10 /LLO 2 /LLE 3",
                                 "/C [0 0 1] /L [0 0 100 0] /LL -10 /LLO 2 /LLE 3"});
    SDF::Obj* up = ObjOf(doc, 10);
    LineApRefresh(up);
    ASSERT_NE(LineApNormalAppearance(up), nullptr);
    EXPECT_EQ(LineApContentOf(LineApNormalAppearance(up)),
              "q\n/G0 gs\n1 0 0 RG\n0 0 1 rg\n2 w\n[3 1 ] 0 d\n"
              "0 12 m\n100 12 l\nS\n"
              "0 2 m\n0 15 l\n100 2 m\n100 15 l\nS\nQ\n");
    EXPECT_EQ(markup_test::EntryNumbers(up, "Rect"), "-1 1 101 16");
    EXPECT_EQ(markup_test::EntryNumbers(LineApNormalAppearance(up), "BBox"), "-1 1 101 16");
    EXPECT_EQ(markup_test::EntryNumbers(LineApNormalAppearance(up), "Matrix"), "absent");

    // Negative LL: offset and extension point downwards too.
    SDF::Obj* down = ObjOf(doc, 11);
    LineApRefresh(down);
    const std::string content = LineApContentOf(LineApNormalAppearance(down));
    EXPECT_NE(content.find("0 -12 m\n100 -12 l\nS\n0 -2 m\n0 -15 l\n100 -2 m\n100 -15 l\nS\n"), std::string::npos)
        << content;
    EXPECT_EQ(markup_test::EntryNumbers(down, "Rect"), "-0.5 -15.5 100.5 -1.5");
}

// Border widths and colours as the line state writes them: a negative
// width draws as 0, a /C of more than four numbers is CMYK of the first
// four, /IC sets the fill for the endings.
TEST_F(LineAppearance, LineStateFromTheEntries) {
    const struct {
        const char* entries;
        const char* state;
    } cases[] = {
        {"/BS << /W -3 >> /C [1 0 0]", "1 0 0 RG\n0 w\n"},
        {"/Border [0 0 4 [2 1]] /C [0.5]", "0.5 G\n4 w\n[2 1 ] 0 d\n"},
        {"/C [0 1 0 0 0.5 0.5] /IC [1 1 0]", "0 1 0 0 K\n1 1 0 rg\n"},
        {"/C [0 0 1] /IC [] /LE [/Square /Square]", "0 0 1 RG\n1 w\n[] 0 d\n"},
    };
    for (const auto& c : cases) {
        PDFDoc doc = LineApLinesDoc({std::string("/L [10 10 100 10] ") + c.entries});
        const std::string content = LineApDrawnContent(doc, 10);
        EXPECT_NE(content.find(c.state), std::string::npos) << c.entries << "\n" << content;
        // No fill without /IC: every ending path is only stroked.
        if (std::string(c.entries).find("/IC [1") == std::string::npos) {
            EXPECT_EQ(content.find(" rg\n"), std::string::npos) << c.entries << "\n" << content;
            EXPECT_EQ(content.find("\nB\n"), std::string::npos) << c.entries << "\n" << content;
        }
    }
}

// "Caption" in Helvetica at 9 is 31.014 wide (AFM widths 722 556 556 278
// 222 556 556); the capital C reaches 6.669 above the baseline.
constexpr double kCaptionWidth = 31.014;

std::string LineApNumber(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

TEST_F(LineAppearance, CaptionPlacementInTheContent) {
    const double f = 0.5 * (200 - kCaptionWidth) / 200;
    const std::string caption = "/Cap true /Contents (Caption) ";
    const struct {
        const char* name;
        std::string entries;
        std::vector<std::string> expected;  // runs of lines found in this order
    } cases[] = {
        {"inline: a gap of W + 2 bw around the text, each half with its ending",
         "/C [0 0 1] /L [50 50 250 50] /LE [/Square /Circle] " + caption,
         {"q\n/F0 9 Tf\nBT\n", "1 0 0 1 " + LineApNumber(50 + 200 * f) + " " + LineApNumber(50 - 0.4 * 6.669) + " Tm\n",
          "(\\0C\\0a\\0p\\0t\\0i\\0o\\0n) Tj\nET\nQ\nq\n", "0 0 1 RG\n1 w\n",
          LineApNumber(50 + 200 * f - 1) + " 50 m\n50 50 l\nS\n47 47 6 6 re\nh\nS\n" + LineApNumber(250 - 200 * f + 1) +
              " 50 m\n250 50 l\nS\n247 50 m\n"}},
        {"top with CO [0 10]: 5.5 + 1.894 above, the whole line below",
         "/C [0 0 1] /L [50 50 250 50] /CP /Top /CO [0 10] " + caption,
         {"1 0 0 1 " + LineApNumber(50 + 200 * f) + " 57.394 Tm\n", "50 50 m\n250 50 l\nS\n"}},
        {"top with CO [0 3]: 1.894 above",
         "/C [0 0 1] /L [50 50 250 50] /CP /Top /CO [0 3] " + caption,
         {"1 0 0 1 " + LineApNumber(50 + 200 * f) + " 51.894 Tm\n"}},
        {"too long for the line, open arrows: on top, two outer stubs",
         "/C [0 0 1] /BS << /W 2 >> /L [100 50 120 50] /LE [/OpenArrow /OpenArrow] " + caption,
         {"1 0 0 1 " + LineApNumber(110 - kCaptionWidth / 2) + " 55.894 Tm\n"}},
        {"vertical line: the text turns with it",
         "/C [0 0 1] /L [50 50 50 250] /CP /Top " + caption,
         {"0 1 -1 0 " + LineApNumber(50 - 1.894) + " " + LineApNumber(50 + 200 * f) + " Tm\n"}},
    };
    for (const auto& c : cases) {
        PDFDoc doc = LineApLinesDoc({c.entries});
        SDF::Obj* dict = ObjOf(doc, 10);
        LineApRefresh(dict);
        SDF::Obj* ap = LineApNormalAppearance(dict);
        ASSERT_NE(ap, nullptr) << c.name;
        const std::string content = LineApContentOf(ap);
        std::size_t at = 0;
        for (const std::string& run : c.expected) {
            at = content.find(run, at);
            ASSERT_NE(at, std::string::npos) << c.name << ": " << run << "\n" << content;
        }
        // The caption's font is in the appearance's own resources.
        const std::size_t tf = content.find(" 9 Tf\n");
        ASSERT_NE(tf, std::string::npos) << content;
        const std::size_t slash = content.rfind('/', tf);
        const std::string name = content.substr(slash + 1, tf - slash - 1);
        EXPECT_NE(FindObjWithPath(ap, "Resources/Font/" + name), nullptr) << c.name << " " << name;
    }

    // The outer stubs: 20 beyond each end towards it, nothing between.
    PDFDoc doc = LineApLinesDoc({cases[3].entries});
    const std::string content = LineApDrawnContent(doc, 10);
    EXPECT_NE(content.find("80 50 m\n100 50 l\nS\n"), std::string::npos) << content;
    EXPECT_NE(content.find("140 50 m\n120 50 l\nS\n"), std::string::npos) << content;
    EXPECT_EQ(content.find("100 50 m\n120 50 l\n"), std::string::npos) << content;
}

TEST_F(LineAppearance, EmptyCaptionLeavesNoGap) {
    PDFDoc doc = LineApLinesDoc({"/C [0 0 1] /L [50 50 250 50] /Cap true /Contents (\\000\\000)"});
    const std::string content = LineApDrawnContent(doc, 10);
    EXPECT_NE(content.find("() Tj\n"), std::string::npos) << content;
    EXPECT_NE(content.find("50 50 m\n250 50 l\nS\n"), std::string::npos) << content;
}

// The caption's style from /RC: size, colour and family; sizes that cannot
// be drawn fall back to 9.
TEST_F(LineAppearance, CaptionStyleFromRichText) {
    const struct {
        const char* style;
        const char* expected;
    } cases[] = {
        {"font-size:12pt;color:#FF0000", " 12 Tf\n"},
        {"font-size:12pt;color:#FF0000", "1 0 0 rg\n"},
        {"font-size:0pt", " 9 Tf\n"},
        {"font-size:-5pt", " 9 Tf\n"},
        {"font-size:1e30pt", " 9 Tf\n"},
        {"font-size:100000pt", " 9 Tf\n"},
        {"font-size:12px", " 9 Tf\n"},
        {"font-size:nanpt", " 9 Tf\n"},
        {"font-size:14pt;line-height:normal", " 14 Tf\n"},
        {"", "0 g\n"},
    };
    for (const auto& c : cases) {
        PDFDoc doc = LineApLinesDoc({std::string("/C [0 0 1] /L [50 50 250 50] /Cap true /Contents (Hi) ") +
                                     "/RC (<body style=\"" + c.style + "\"><p>Hi</p></body>)"});
        const std::string content = LineApDrawnContent(doc, 10);
        EXPECT_NE(content.find(c.expected), std::string::npos) << c.style << "\n" << content;
    }

    // A family names the font looked up.
    PDFDoc doc =
        LineApLinesDoc({"/C [0 0 1] /L [50 50 250 50] /Cap true /Contents (Hi) "
                        "/RC (<body style=\"font-family:Courier\"><p>Hi</p></body>)"});
    LineApRefresh(ObjOf(doc, 10));
    SDF::Obj* font = FindObjWithPath(LineApNormalAppearance(ObjOf(doc, 10)), "Resources/Font/F0");
    ASSERT_NE(font, nullptr);
    SDF::Obj* base = font->FindObj(SDF::Name("BaseFont"));
    ASSERT_NE(base, nullptr);
    EXPECT_NE(std::string(base->GetName()).find("Courier"), std::string::npos) << base->GetName();

    // An unreadable line height fails the refresh and leaves no appearance.
    PDFDoc bad =
        LineApLinesDoc({"/C [0 0 1] /L [50 50 250 50] /Cap true /Contents (Hi) "
                        "/RC (<body style=\"line-height:tall\"><p>Hi</p></body>)"});
    EXPECT_THROW(LineApRefresh(ObjOf(bad, 10)), Common::Exception);
    EXPECT_EQ(ObjOf(bad, 10)->FindObj(SDF::Name("AP")), nullptr);
}

TEST_F(LineAppearance, RefreshTargets) {
    // A target of the same document is rewritten in place; /AP stays as it
    // is and /Rect grows.
    PDFDoc doc = LineApLinesDoc({"/C [1 0 0] /L [10 10 100 10]"});
    SDF::Obj* dict = ObjOf(doc, 10);
    SDF::Obj* target = ObjOf(doc, 9);
    LineApRefresh(dict, target);
    EXPECT_EQ(dict->FindObj(SDF::Name("AP")), nullptr);
    EXPECT_NE(LineApContentOf(target).find("10 10 m\n100 10 l\nS\n"), std::string::npos) << LineApContentOf(target);
    EXPECT_EQ(markup_test::EntryNumbers(dict, "Rect"), "10 9.5 100 10.5");
    EXPECT_EQ(markup_test::EntryNumbers(target, "BBox"), "10 9.5 100 10.5");

    // A target of another document keeps the rectangle to itself.
    PDFDoc other = LineApLinesDoc({});
    SDF::Obj* foreign = ObjOf(other, 9);
    PDFDoc doc2 = LineApLinesDoc({"/C [1 0 0] /L [10 10 100 10]"});
    LineApRefresh(ObjOf(doc2, 10), foreign);
    EXPECT_EQ(markup_test::EntryNumbers(ObjOf(doc2, 10), "Rect"), "0 0 1 1");
    EXPECT_EQ(markup_test::EntryNumbers(foreign, "AnnotBBox"), "10 9.5 100 10.5");
    EXPECT_EQ(markup_test::EntryNumbers(foreign, "BBox"), "10 9.5 100 10.5");
}

// Sizes that must not grow the output: a caption of a megabyte is cut, a
// line of 1e6 or 1e300 points is a handful of operators.
TEST_F(LineAppearance, OutputStaysBounded) {
    const std::string mega(1 << 20, 'W');
    const struct {
        const char* name;
        std::string entries;
    } cases[] = {
        {"1 MB caption", "/C [0 0 1] /L [0 0 100 0] /Cap true /Contents (" + mega + ")"},
        {"1 MB caption on top", "/C [0 0 1] /L [0 0 100 0] /Cap true /CP /Top /Contents (" + mega + ")"},
        {"1e6 pt line with leaders", "/C [0 0 1] /L [0 0 1000000 1000000] /LL 500000 /LLE 100 /LE [/Circle /Square]"},
        {"1e300 line", "/C [0 0 1] /L [-1e300 0 1e300 1] /LE [/ClosedArrow /Diamond]"},
    };
    for (const auto& c : cases) {
        PDFDoc doc = LineApLinesDoc({c.entries});
        const std::string content = LineApDrawnContent(doc, 10);
        ASSERT_FALSE(content.empty()) << c.name;
        EXPECT_LT(content.size(), 4 * kMaxLineCaptionUnits + 8192) << c.name;
        const Rect rect(ObjOf(doc, 10)->FindObj(SDF::Name("Rect")));
        EXPECT_TRUE(rect.IsFinite()) << c.name;
    }
    // The cut caption is as wide as its 4096 units.
    PDFDoc doc = LineApLinesDoc({cases[1].entries});
    LineApRefresh(ObjOf(doc, 10));
    const Rect rect(ObjOf(doc, 10)->FindObj(SDF::Name("Rect")));
    EXPECT_NEAR(rect.Width(), kMaxLineCaptionUnits * 944 * 9 / 1000.0, 2);
}

// Pixels of a page rendered at 72 dpi by a tool: (x, y) in page space.
struct LineApRender {
    Filters::testing::Pnm pnm;
    bool Ok() const { return pnm.channels == 3 && pnm.width == 300 && pnm.height == 300; }
    const unsigned char* At(int x, int y) const {
        return reinterpret_cast<const unsigned char*>(pnm.pixels.data()) + 3 * ((299 - y) * 300 + x);
    }
    // Pixels of the box (page space, inclusive) that match.
    template <typename Pred>
    int Count(int x1, int y1, int x2, int y2, Pred pred) const {
        int n = 0;
        for (int y = y1; y <= y2; ++y) {
            for (int x = x1; x <= x2; ++x) n += pred(At(x, y)) ? 1 : 0;
        }
        return n;
    }
};

bool LineApRed(const unsigned char* p) { return p[0] > 180 && p[1] < 90 && p[2] < 90; }
bool LineApGreen(const unsigned char* p) { return p[0] < 90 && p[1] > 100 && p[2] < 90; }
bool LineApBlue(const unsigned char* p) { return p[0] < 90 && p[1] < 90 && p[2] > 180; }
bool LineApDark(const unsigned char* p) { return p[0] < 100 && p[1] < 100 && p[2] < 100; }
bool LineApWhite(const unsigned char* p) { return p[0] > 230 && p[1] > 230 && p[2] > 230; }

// A saved page with three generated line appearances, checked by qpdf,
// drawn by poppler and mupdf (pixels where the line, its endings, leader
// lines and caption must be) and read back as text by pdftotext.
TEST_F(LineAppearance, SavedFileAsIndependentToolsSeeIt) {
    for (const char* tool : {"qpdf", "pdftoppm", "mutool", "pdftotext"}) KZR_REQUIRE_TOOL(tool);
    PDFDoc doc = LineApLinesDoc({
        // Inline caption in a gap, filled closed arrows at both ends.
        "/C [1 0 0] /IC [0 0 1] /BS << /W 2 >> /L [50 220 250 220] /LE [/ClosedArrow /ClosedArrow] "
        "/Cap true /Contents (Caption)",
        // Leader lines: the line at y 100, leaders from y 80 to 105.
        "/C [0 0.6 0] /BS << /W 2 >> /L [50 80 250 80] /LL 20 /LLE 5",
        // A caption on top of a short line with outer arrows.
        "/C [0 0 1] /BS << /W 2 >> /L [130 160 170 160] /LE [/OpenArrow /OpenArrow] /Cap true /Contents (Outside)",
    });
    for (unsigned n : {10u, 11u, 12u}) {
        LineApRefresh(ObjOf(doc, n));
        ASSERT_NE(LineApNormalAppearance(ObjOf(doc, n)), nullptr) << n;
    }
    support::ScratchDir scratch("kzr-line-ap");
    const std::string pdf = scratch.File("lines.pdf");
    doc.GetSDFDoc()->Save(UString(StringRef(pdf)), 0, nullptr, "%PDF-1.7");

    const support::CommandResult check = support::RunCommand({"qpdf", "--check", pdf});
    EXPECT_EQ(check.status, 0) << check.output;

    const support::CommandResult text = support::RunCommand({"pdftotext", pdf, "-"});
    ASSERT_EQ(text.status, 0) << text.output;
    EXPECT_NE(text.output.find("Caption"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("Outside"), std::string::npos) << text.output;

    const support::CommandResult poppler = support::RunCommand(
        {"pdftoppm", "-f", "1", "-l", "1", "-singlefile", "-r", "72", pdf, scratch.File("poppler")});
    ASSERT_EQ(poppler.status, 0) << poppler.output;
    const support::CommandResult mupdf =
        support::RunCommand({"mutool", "draw", "-q", "-r", "72", "-o", scratch.File("mupdf.ppm"), pdf, "1"});
    ASSERT_EQ(mupdf.status, 0) << mupdf.output;
    for (const char* name : {"poppler.ppm", "mupdf.ppm"}) {
        SCOPED_TRACE(name);
        LineApRender r{Filters::testing::ReadPnm(support::ReadFile(scratch.File(name)))};
        ASSERT_TRUE(r.Ok());
        // The line's halves, red; the gap around the caption holds no red
        // but the caption's ink.
        EXPECT_TRUE(LineApRed(r.At(80, 220)));
        EXPECT_TRUE(LineApRed(r.At(220, 220)));
        const int half = static_cast<int>(kCaptionWidth / 2) - 1;
        EXPECT_EQ(r.Count(150 - half, 218, 150 + half, 222, LineApRed), 0);
        EXPECT_GT(r.Count(150 - half, 216, 150 + half, 226, LineApDark), 20);
        // Filled arrows at both ends, and nothing beyond them.
        EXPECT_GT(r.Count(50, 214, 62, 226, LineApBlue), 0);
        EXPECT_GT(r.Count(238, 214, 250, 226, LineApBlue), 0);
        EXPECT_EQ(r.Count(20, 200, 45, 240, LineApRed), 0);
        EXPECT_EQ(r.Count(255, 200, 280, 240, LineApRed), 0);

        // The moved line and its leader lines.
        EXPECT_TRUE(LineApGreen(r.At(150, 100)));
        EXPECT_TRUE(LineApGreen(r.At(50, 90)));
        EXPECT_TRUE(LineApGreen(r.At(250, 90)));
        EXPECT_TRUE(LineApGreen(r.At(50, 103)));
        EXPECT_TRUE(LineApWhite(r.At(50, 109)));
        EXPECT_TRUE(LineApWhite(r.At(150, 80)));
        EXPECT_TRUE(LineApWhite(r.At(150, 90)));

        // Outer stubs: blue beyond both ends, none between them; the
        // caption above.
        EXPECT_GT(r.Count(112, 159, 127, 161, LineApBlue), 5);
        EXPECT_GT(r.Count(173, 159, 188, 161, LineApBlue), 5);
        EXPECT_EQ(r.Count(140, 158, 160, 162, LineApBlue), 0);
        EXPECT_GT(r.Count(125, 165, 175, 175, LineApDark), 20);
    }
}

}  // namespace
}  // namespace kzr::PDF::Annots
