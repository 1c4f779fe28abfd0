// Free-text and redaction appearances whose text the flow layout sets: the
// annotations are refreshed, saved, flattened by qpdf, and read back by
// pdftotext (words and their boxes), pdffonts and pdftoppm (colours, ink).
#include "PDF/Layout/FlowTextAppearance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "Common/Options/JSONOptionsBase.h"
#include "Common/RichTextDefaults.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/FreeText.h"
#include "PDF/Annots/Redaction.h"
#include "PDF/Annots/RichTextLayoutHook.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Content/WriterTestUtil.h"
#include "PDF/Font/SubstTestSupport.h"
#include "PDF/Layout/BBoxWords.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SaveTestUtil.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

using PDF::testing::ObjOf;

class FlowTextAppearanceTest : public PDF::testing::SubstEnvironment {
protected:
    void SetUp() override {
        PDF::testing::SubstEnvironment::SetUp();
        InstallFlowTextLayout();
    }
    void TearDown() override {
        Annots::SetRichTextLayoutHook(nullptr);
        PDF::testing::SubstEnvironment::TearDown();
    }
};

// A PDF text string of UTF-8 text: UTF-16BE in hexadecimal with its mark.
std::string FlowTextHex(const std::string& utf8) {
    static const char* const kDigits = "0123456789ABCDEF";
    std::string out = "<FEFF";
    const auto unit = [&](std::uint32_t u) {
        for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(u >> shift) & 0xF];
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        const int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        std::uint32_t cp = length == 1 ? c : c & (0x7F >> length);
        for (int k = 1; k < length && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
        i += length;
        if (cp >= 0x10000) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out + ">";
}

using FlowTextWord = flowtext::BBoxWord;
using FlowTextLine = flowtext::BBoxLine;

// The lines of the first page as pdftotext -bbox-layout reads them.
std::vector<FlowTextLine> FlowTextLines(const std::string& pdf) {
    const support::CommandResult r = support::RunCommand({"pdftotext", "-bbox-layout", "-f", "1", "-l", "1", pdf, "-"});
    EXPECT_EQ(r.status, 0) << r.output;
    const std::vector<flowtext::BBoxPage> pages = flowtext::ReadBBoxPages(r.output);
    return pages.empty() ? std::vector<FlowTextLine>() : pages[0];
}

const FlowTextWord* FlowTextFind(const std::vector<FlowTextLine>& lines, const std::string& text) {
    for (const FlowTextLine& line : lines)
        for (const FlowTextWord& word : line)
            if (word.text == text) return &word;
    return nullptr;
}

// The annotations (objects 10, 11, ...) on a 400 x 400 page, refreshed,
// saved, flattened; the flattened file's path. A redaction's overlay form
// is drawn as the page's content at the rectangle's corner.
std::string FlowTextFlattened(const std::vector<std::string>& annots, const support::ScratchDir& dir,
                              const std::string& name, std::string* content = nullptr) {
    std::map<unsigned, std::string> objects;
    std::string refs;
    for (std::size_t i = 0; i < annots.size(); ++i) {
        objects[10 + static_cast<unsigned>(i)] = "<< /Type /Annot /F 4 " + annots[i] + " >>";
        refs += std::to_string(10 + i) + " 0 R ";
    }
    const bool redaction = annots.size() == 1 && annots[0].find("/Redact") != std::string::npos;
    objects[2] = "<< /Type /Pages /Count 1 /Kids [3 0 R] >>";
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Contents 4 0 R " +
                 (redaction ? std::string() : "/Annots [" + refs + "]") + " >>";
    std::string draw;
    if (redaction) {
        // Placed with its lower left corner at the rectangle's.
        const std::string rect = annots[0].substr(annots[0].find("/Rect [") + 7);
        draw = "q 1 0 0 1 " + rect.substr(0, rect.find(' ', rect.find(' ') + 1)) + " cm /X0 Do Q";
    }
    objects[4] = "<< /Length LEN >>\nstream\n" + draw + "\nendstream";
    PDFDoc doc = PDF::testing::OpenObjects(objects);
    JSONOptionsBase set;
    const AppearanceRefreshOptions options(&set);
    for (std::size_t i = 0; i < annots.size(); ++i) {
        SDF::Obj* obj = ObjOf(doc, 10 + static_cast<UInt32>(i));
        SDF::Obj* ap = nullptr;
        if (redaction) {
            Annots::Redaction annot(obj);
            annot.RefreshAppearanceImpl(&options);
            ap = obj->FindObj(SDF::Name("RO"));
            SDF::Dict* xobjects = SDF::PutDict(*SDF::PutDict(*ObjOf(doc, 3), "Resources"), "XObject");
            if (ap) xobjects->Put(SDF::Name("X0"), ap);
        } else {
            Annots::FreeText annot(obj);
            annot.RefreshAppearanceImpl(&options);
            ap = annot.GetAppearance();
        }
        if (content && ap) *content += PDF::testing::StreamText(ap);
    }
    const std::string saved = dir.File(name + ".pdf");
    doc.GetSDFDoc()->Save(UString::FromStdStringUtf8(saved), 0, nullptr, "%PDF-1.7");
    EXPECT_EQ(SDF::test::QpdfCheck(saved), "") << name;
    const std::string flat = dir.File(name + "-flat.pdf");
    const support::CommandResult r = support::RunCommand({"qpdf", "--flatten-annotations=all", saved, flat});
    EXPECT_TRUE(r.status == 0 || r.status == 3) << r.output;
    return flat;
}

// The page rendered at 72 dpi: RGB bytes of 400 x 400 pixels, y down.
std::string FlowTextPixels(const std::string& pdf, const support::ScratchDir& dir) {
    const std::string stem = dir.File("render");
    const support::CommandResult r = support::RunCommand({"pdftoppm", "-r", "72", "-singlefile", pdf, stem});
    EXPECT_EQ(r.status, 0) << r.output;
    std::ifstream in(stem + ".ppm", std::ios::binary);
    std::string magic;
    int width = 0, height = 0, depth = 0;
    in >> magic >> width >> height >> depth;
    in.get();
    if (magic != "P6" || width != 400 || height != 400 || depth != 255) return std::string();
    std::string pixels(400 * 400 * 3, '\0');
    in.read(&pixels[0], static_cast<std::streamsize>(pixels.size()));
    return in ? pixels : std::string();
}

// Pixels inside the word's box (pdftotext's, y down) whose colour is near
// the given one.
int FlowTextInk(const std::string& pixels, const FlowTextWord& word, int r, int g, int b) {
    int count = 0;
    for (int y = std::max(0, int(word.y_min)); y < std::min(400, int(word.y_max) + 1); ++y) {
        for (int x = std::max(0, int(word.x_min)); x < std::min(400, int(word.x_max) + 1); ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * 400 + x) * 3;
            const int pr = static_cast<unsigned char>(pixels[at]);
            const int pg = static_cast<unsigned char>(pixels[at + 1]);
            const int pb = static_cast<unsigned char>(pixels[at + 2]);
            if (std::abs(pr - r) < 80 && std::abs(pg - g) < 80 && std::abs(pb - b) < 80 && pr + pg + pb < 600) ++count;
        }
    }
    return count;
}

// Pixels inside the box that are not white.
int FlowTextAnyInk(const std::string& pixels, const FlowTextWord& box) {
    int count = 0;
    for (int y = std::max(0, int(box.y_min)); y < std::min(400, int(box.y_max) + 1); ++y) {
        for (int x = std::max(0, int(box.x_min)); x < std::min(400, int(box.x_max) + 1); ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * 400 + x) * 3;
            if (static_cast<unsigned char>(pixels[at]) + static_cast<unsigned char>(pixels[at + 1]) +
                    static_cast<unsigned char>(pixels[at + 2]) < 720)
                ++count;
        }
    }
    return count;
}

// A line end of the rich text stays one, also without wrapped lines in the
// custom data (the plain contents do not bring it back).
TEST_F(FlowTextAppearanceTest, ALineEndOfTheRichTextEndsTheLine) {
    for (const char* tool : {"qpdf", "pdftotext"}) KZR_REQUIRE_TOOL(tool);
    support::ScratchDir dir("kzr-flow-text");
    const std::string rc = "<?xml version=\"1.0\"?><body xmlns=\"http://www.w3.org/1999/xhtml\" "
                           "style=\"font-size:12pt;font-family:Helvetica\"><p>one<br/>two three</p></body>";
    const std::string flat = FlowTextFlattened(
        {"/Subtype /FreeText /Rect [20 200 380 380] /BS << /W 0 >> /DA (0 g /Helv 12 Tf) /Contents (ignored) /RC " +
         FlowTextHex(rc)},
        dir, "line-end");
    const std::vector<FlowTextLine> lines = FlowTextLines(flat);
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines[0].size(), 1u);
    EXPECT_EQ(lines[0][0].text, "one");
    ASSERT_EQ(lines[1].size(), 2u);
    EXPECT_EQ(lines[1][0].text, "two");
    EXPECT_GT(lines[1][0].y_min, lines[0][0].y_max);  // below (pdftotext counts from the top)
}

TEST_F(FlowTextAppearanceTest, SpansKeepTheirSizesColoursAndWeights) {
    for (const char* tool : {"qpdf", "pdftotext", "pdftoppm", "pdffonts"}) KZR_REQUIRE_TOOL(tool);
    support::ScratchDir dir("kzr-flow-text");
    const std::string rc =
        "<?xml version=\"1.0\"?><body xmlns=\"http://www.w3.org/1999/xhtml\" style=\"font-size:12pt;"
        "font-family:Helvetica\"><p>plain <span style=\"font-size:24pt;color:#FF0000\">large</span> and "
        "<span style=\"font-weight:bold\">heavy</span> words <span style=\"color:#0000FF\">blue</span></p></body>";
    const std::string flat = FlowTextFlattened(
        {"/Subtype /FreeText /Rect [20 200 380 380] /BS << /W 0 >> /DA (0 g /Helv 12 Tf) /Contents (ignored) /RC " +
         FlowTextHex(rc)},
        dir, "spans");
    const std::vector<FlowTextLine> lines = FlowTextLines(flat);
    // One line (the reader may split it where the size changes).
    std::string text;
    for (const FlowTextLine& line : lines)
        for (const FlowTextWord& w : line) text += (text.empty() ? "" : " ") + w.text;
    EXPECT_EQ(text, "plain large and heavy words blue");
    const FlowTextWord* plain = FlowTextFind(lines, "plain");
    const FlowTextWord* large = FlowTextFind(lines, "large");
    const FlowTextWord* blue = FlowTextFind(lines, "blue");
    ASSERT_TRUE(plain && large && blue);
    // Twice the size: twice the height of the word's box.
    EXPECT_NEAR((large->y_max - large->y_min) / (plain->y_max - plain->y_min), 2.0, 0.05);
    // The line sits at the top of the box, inside it, on one baseline.
    EXPECT_GE(plain->y_min, 20);
    EXPECT_LT(plain->y_min, 40);
    EXPECT_GE(plain->x_min, 20);
    EXPECT_GT(large->x_min, plain->x_max);
    EXPECT_GT(large->y_max, plain->y_max);
    EXPECT_LT(large->y_max, plain->y_max + 4);
    const std::string pixels = FlowTextPixels(flat, dir);
    ASSERT_FALSE(pixels.empty());
    EXPECT_GT(FlowTextInk(pixels, *large, 255, 0, 0), 20);
    EXPECT_EQ(FlowTextInk(pixels, *plain, 255, 0, 0), 0);
    EXPECT_GT(FlowTextInk(pixels, *blue, 0, 0, 255), 10);
    // Below the line nothing: the empty paragraph after it draws no glyph.
    const FlowTextWord below{20, large->y_max + 2, 380, 200, ""};
    EXPECT_EQ(FlowTextAnyInk(pixels, below), 0);
    const support::CommandResult fonts = support::RunCommand({"pdffonts", flat});
    EXPECT_NE(fonts.output.find("LiberationSans-Bold "), std::string::npos) << fonts.output;
    EXPECT_NE(fonts.output.find("LiberationSans "), std::string::npos) << fonts.output;
}

TEST_F(FlowTextAppearanceTest, DefaultsOfTheDAAndTheDSApply) {
    for (const char* tool : {"qpdf", "pdftotext", "pdftoppm", "pdffonts"}) KZR_REQUIRE_TOOL(tool);
    support::ScratchDir dir("kzr-flow-text");
    const std::string text = "/Contents (one two three four five six seven eight nine ten)";
    // No border: the text box is the rectangle.
    const std::string narrow = "/Subtype /FreeText /Rect [20 20 120 380] /BS << /W 0 >> ";
    // The base: 10 pt lines of Helvetica.
    const std::vector<FlowTextLine> base = FlowTextLines(FlowTextFlattened({narrow + "/DA (0 g /Helv 10 Tf) " + text}, dir, "base"));
    ASSERT_GE(base.size(), 3u);
    const double width = base[0][0].x_max - base[0][0].x_min;

    // The DA's scaling narrows every word, so more go on a line.
    const std::vector<FlowTextLine> scaled =
        FlowTextLines(FlowTextFlattened({narrow + "/DA (0 g /Helv 10 Tf 50 Tz) " + text}, dir, "scaling"));
    ASSERT_FALSE(scaled.empty());
    EXPECT_NEAR((scaled[0][0].x_max - scaled[0][0].x_min) / width, 0.5, 0.05);
    EXPECT_GT(scaled[0].size(), base[0].size());

    // The DS declarations: size, weight, colour, alignment (the spacings of
    // the DA do not apply then).
    const std::string flat = FlowTextFlattened(
        {narrow + "/DA (0 g /Helv 10 Tf 50 Tz) /DS (font: bold 14pt Helvetica; color: #008000; text-align: right) " +
         text},
        dir, "style");
    const std::vector<FlowTextLine> styled = FlowTextLines(flat);
    ASSERT_GE(styled.size(), 2u);
    const FlowTextWord& first = styled[0].front();
    EXPECT_NEAR((first.y_max - first.y_min) / (base[0][0].y_max - base[0][0].y_min), 1.4, 0.05);
    // Right-aligned lines end at the box's right edge.
    EXPECT_NEAR(styled[0].back().x_max, styled[1].back().x_max, 0.6);
    EXPECT_GT(styled[0].back().x_max, 118);
    EXPECT_LE(styled[0].back().x_max, 120.3);
    const std::string pixels = FlowTextPixels(flat, dir);
    ASSERT_FALSE(pixels.empty());
    EXPECT_GT(FlowTextInk(pixels, first, 0, 128, 0), 10);
    EXPECT_EQ(FlowTextInk(pixels, first, 0, 0, 0), 0);
    const support::CommandResult fonts = support::RunCommand({"pdffonts", flat});
    EXPECT_NE(fonts.output.find("LiberationSans-Bold "), std::string::npos) << fonts.output;
}

// A symbol in a bold run is set apart (the symbol text class) but the run
// stays bold: asking the box library for the symbol's face must not make
// the run's own bold face look missing.
TEST_F(FlowTextAppearanceTest, AFallbackCharacterInABoldRunKeepsTheRunBold) {
    for (const char* tool : {"qpdf", "pdftotext", "pdffonts"}) KZR_REQUIRE_TOOL(tool);
    support::ScratchDir dir("kzr-flow-text");
    // U+2192 is in both faces; U+2603 only in DejaVu.
    for (const char* symbol : {"\xE2\x86\x92", "\xE2\x98\x83"}) {
        SCOPED_TRACE(symbol);
        const std::string contents = std::string("snow ") + symbol + " man";
        const std::string flat = FlowTextFlattened(
            {"/Subtype /FreeText /Rect [20 200 380 380] /BS << /W 0 >> /DA (0 g /Helv 10 Tf) "
             "/DS (font: bold 12pt Helvetica) /Contents " + FlowTextHex(contents)},
            dir, "fallback-bold");
        const support::CommandResult fonts = support::RunCommand({"pdffonts", flat});
        EXPECT_NE(fonts.output.find("LiberationSans-Bold "), std::string::npos) << fonts.output;
        std::string text;
        for (const FlowTextLine& line : FlowTextLines(flat))
            for (const FlowTextWord& w : line) text += (text.empty() ? "" : " ") + w.text;
        EXPECT_EQ(text, contents);
    }
}

// A DA font that no DR names gives way to the DS and the rich text's own
// font: the lines are Helvetica's (a monospaced face would wrap the first
// paragraph), one a paragraph, in the DS colour.
TEST_F(FlowTextAppearanceTest, TheDSFontWinsOverADAFontWithoutAResource) {
    for (const char* tool : {"qpdf", "pdftotext", "pdftoppm", "pdffonts"}) KZR_REQUIRE_TOOL(tool);
    support::ScratchDir dir("kzr-flow-text");
    const std::string first = "Original document can be found at: http://www.example.org/Tests/sets.fo";
    const std::string second = "and: http://www.example.org/Tests/sets.pdf";
    const std::string rich = "<?xml version=\"1.0\"?><body xmlns=\"http://www.w3.org/1999/xhtml\" "
                             "style=\"font-size:10.0pt;color:#FF0000;font-family:Helv\"><p dir=\"ltr\"><span "
                             "style=\"line-height:13.8pt;font-family:Helvetica\">" + first +
                             "&#13;</span></p><p dir=\"ltr\"><span style=\"line-height:13.8pt;font-family:Helvetica\">" +
                             second + "</span></p></body>";
    // 322 pt of Helvetica, 426 pt of a monospaced face: the box is 360 wide.
    const std::string flat = FlowTextFlattened(
        {"/Subtype /FreeText /Rect [20 300 380 330] /BS << /W 0 >> /IT /FreeTextTypewriter "
         "/DA (0 G 0 g 0 Tc 0 Tw 100 Tz 13.8 TL 0 Ts 0 Tr /Cour 10 Tf) "
         "/DS (font: Helv 10.0pt; text-align:left; color:#FF0000) /Contents " + FlowTextHex(first + "\r" + second) +
         " /RC " + FlowTextHex(rich)},
        dir, "ds-font");
    const std::vector<FlowTextLine> lines = FlowTextLines(flat);
    ASSERT_EQ(lines.size(), 2u);
    const auto words = [](const FlowTextLine& line) {
        std::string out;
        for (const FlowTextWord& word : line) out += (out.empty() ? "" : " ") + word.text;
        return out;
    };
    EXPECT_EQ(words(lines[0]), first);
    EXPECT_EQ(words(lines[1]), second);
    EXPECT_NEAR(lines[1][0].y_max - lines[0][0].y_max, 13.8, 0.5);
    const std::string pixels = FlowTextPixels(flat, dir);
    ASSERT_FALSE(pixels.empty());
    EXPECT_GT(FlowTextInk(pixels, lines[0][0], 255, 0, 0), 10);
    EXPECT_EQ(FlowTextInk(pixels, lines[0][0], 0, 0, 0), 0);
    const support::CommandResult fonts = support::RunCommand({"pdffonts", flat});
    EXPECT_NE(fonts.output.find("LiberationSans "), std::string::npos) << fonts.output;
    EXPECT_EQ(fonts.output.find("Mono"), std::string::npos) << fonts.output;
    EXPECT_EQ(fonts.output.find("Courier"), std::string::npos) << fonts.output;
}

// The DA's leading is the paragraph's exact line height.
TEST_F(FlowTextAppearanceTest, TheLeadingOfTheDASetsTheLinePitch) {
    for (const char* tool : {"qpdf", "pdftotext"}) KZR_REQUIRE_TOOL(tool);
    support::ScratchDir dir("kzr-flow-text");
    const std::vector<FlowTextLine> led = FlowTextLines(FlowTextFlattened(
        {"/Subtype /FreeText /Rect [20 20 120 380] /BS << /W 0 >> /DA (0 g /Helv 10 Tf 30 TL) "
         "/Contents (one two three four five six seven eight nine ten)"},
        dir, "leading"));
    ASSERT_GE(led.size(), 3u);
    EXPECT_NEAR(led[1][0].y_max - led[0][0].y_max, 30, 0.5);
    EXPECT_NEAR(led[2][0].y_max - led[1][0].y_max, 30, 0.5);
}

// A "text-valign" in the DS keeps the text where the layout aligned it in
// the box (from y 180 to 380 as pdftotext reads it): the first line is not
// moved back to the top. At the top the glyphs, not the font's ascent that
// pdftotext's word box reaches, touch the edge.
TEST_F(FlowTextAppearanceTest, TheDSVerticalAlignmentPlacesTheText) {
    for (const char* tool : {"qpdf", "pdftotext"}) KZR_REQUIRE_TOOL(tool);
    support::ScratchDir dir("kzr-flow-text");
    struct Case {
        const char* style;
        double top, bottom;  // where the word's box must lie
    };
    const Case cases[] = {
        {"font-size:10pt", 177, 190},
        {"font-size:10pt;text-valign:top", 177, 190},
        {"font-size:10pt;text-valign:center", 272, 288},
        {"font-size:10pt;text-valign:bottom", 368, 380.5},
    };
    for (const Case& c : cases) {
        const std::vector<FlowTextLine> lines = FlowTextLines(FlowTextFlattened(
            {std::string("/Subtype /FreeText /Rect [20 20 220 220] /BS << /W 0 >> /DA (0 g /Helv 10 Tf) "
                         "/Contents (hello world) /DS (") + c.style + ")"},
            dir, "valign"));
        const FlowTextWord* word = FlowTextFind(lines, "hello");
        ASSERT_NE(word, nullptr) << c.style;
        EXPECT_GE(word->y_min, c.top) << c.style;
        EXPECT_LE(word->y_max, c.bottom) << c.style;
    }
}

// Paragraphs follow each other at the line pitch, with no empty line
// between them.
TEST_F(FlowTextAppearanceTest, ParagraphsFollowEachOtherAtTheLinePitch) {
    for (const char* tool : {"qpdf", "pdftotext"}) KZR_REQUIRE_TOOL(tool);
    support::ScratchDir dir("kzr-flow-text");
    const std::vector<FlowTextLine> lines = FlowTextLines(FlowTextFlattened(
        {"/Subtype /FreeText /Rect [20 20 380 380] /BS << /W 0 >> /DA (0 g /Helv 12 Tf) "
         "/Contents (first line\\rsecond line\\rthird line)"},
        dir, "pitch"));
    ASSERT_EQ(lines.size(), 3u);
    // Liberation Sans at 12 pt: a line is about 13.8 pt high.
    EXPECT_LT(lines[1][0].y_max - lines[0][0].y_max, 16);
    EXPECT_LT(lines[2][0].y_max - lines[1][0].y_max, 16);
}

// A word whose letters lie in several runs (a bold middle) is set whole.
TEST_F(FlowTextAppearanceTest, AWordOverSeveralSpansIsSetWhole) {
    for (const char* tool : {"qpdf", "pdftotext"}) KZR_REQUIRE_TOOL(tool);
    support::ScratchDir dir("kzr-flow-text");
    const std::vector<FlowTextLine> lines = FlowTextLines(FlowTextFlattened(
        {"/Subtype /FreeText /Rect [20 20 380 380] /DA (0 g /Helv 24 Tf) /Contents (x) /RC "
         "(<body><p>one un<span style=\"font-weight:bold\">bel</span>ievable word</p></body>)"},
        dir, "split"));
    std::string seen;
    for (const FlowTextLine& line : lines)
        for (const FlowTextWord& w : line) seen += (seen.empty() ? "" : " ") + w.text;
    EXPECT_EQ(seen, "one unbelievable word");
}

TEST_F(FlowTextAppearanceTest, TextBeyondTheBoxIsCutOnOnePage) {
    for (const char* tool : {"qpdf", "pdftotext"}) KZR_REQUIRE_TOOL(tool);
    support::ScratchDir dir("kzr-flow-text");
    // 3,000 words in a box of a few lines; and one word longer than the box
    // is wide, which must still end.
    // Tens of thousands of lines, plain or as paragraphs of rich text, come
    // to the layout cut to what a box can show.
    std::string words, lines, paragraphs = "<body>";
    for (int i = 0; i < 3000; ++i) words += (i ? " w" : "w") + std::to_string(i);
    for (int i = 0; i < 20000; ++i) lines += "w" + std::to_string(i) + "\\r";
    std::string broken = "<body><p>";
    for (int i = 0; i < 20000; ++i) paragraphs += "<p>w" + std::to_string(i) + "</p>";
    for (int i = 0; i < 20000; ++i) broken += "w" + std::to_string(i) + "\\n";
    paragraphs += "</body>";
    broken += "</p></body>";
    const std::string long_word(5000, 'x');
    struct Case {
        const char* name;
        std::string entries;
        std::string contents;
    } cases[] = {{"many", "/Contents (" + words + ")", words},
                 {"long", "/Contents (" + long_word + " " + long_word + ")", long_word + " " + long_word},
                 {"lines", "/Contents (" + lines + ")", lines},
                 {"paragraphs", "/Contents (x) /RC (" + paragraphs + ")", paragraphs},
                 {"line ends", "/Contents (x) /RC (" + broken + ")", broken}};
    for (const Case& c : cases) {
        std::string content;
        const std::string flat = FlowTextFlattened(
            {"/Subtype /FreeText /Rect [20 300 220 380] /DA (0 g /Helv 10 Tf) " + c.entries}, dir, c.name, &content);
        const std::vector<FlowTextLine> lines = FlowTextLines(flat);
        ASSERT_FALSE(lines.empty()) << c.name;
        // Only what the box holds, from the start, in order.
        EXPECT_LE(lines.size(), 7u) << c.name;
        std::string seen;
        for (const FlowTextLine& line : lines) {
            for (const FlowTextWord& w : line) {
                seen += (seen.empty() ? "" : " ") + w.text;
                // The reader's box reaches the font's ascent, a little above
                // the glyphs the first line is placed by.
                EXPECT_GE(w.y_min, 400 - 380 - 2) << c.name << " " << w.text;
                EXPECT_LE(w.y_max, 400 - 300 + 0.5) << c.name << " " << w.text;
                EXPECT_GE(w.x_min, 20) << c.name << " " << w.text;
                EXPECT_LE(w.x_max, 220.5) << c.name << " " << w.text;
            }
        }
        ASSERT_FALSE(seen.empty());
        if (std::string(c.name) == "many") {
            EXPECT_EQ(words.compare(0, seen.size(), seen), 0) << seen;
        } else if (std::string(c.name) != "long") {
            EXPECT_EQ(seen.rfind("w0 w1 w2", 0), 0u) << c.name << ": " << seen;
        }
        EXPECT_LT(seen.size(), c.contents.size() / 4) << c.name;
    }
}

TEST_F(FlowTextAppearanceTest, WhatTheReaderRefusesKeepsItsWords) {
    for (const char* tool : {"qpdf", "pdftotext"}) KZR_REQUIRE_TOOL(tool);
    support::ScratchDir dir("kzr-flow-text");
    struct Case {
        const char* name;
        std::string entries;
        std::string text;
    } cases[] = {
        // Plain contents are never markup, whatever their first character.
        {"angle", "/Contents (<3 is plain text)", "<3 is plain text"},
        {"tag", "/Contents (<b>not bold</b>)", "<b>not bold</b>"},
        // Rich text the reader refuses: the text between its tags.
        {"broken", "/RC (<body><p>broken <b>markup</p>) /Contents (other)", "broken markup"},
    };
    for (const Case& c : cases) {
        const std::string flat = FlowTextFlattened(
            {"/Subtype /FreeText /Rect [20 200 380 380] /DA (0 g /Helv 12 Tf) " + c.entries}, dir, c.name);
        std::string seen;
        for (const FlowTextLine& line : FlowTextLines(flat))
            for (const FlowTextWord& w : line) seen += (seen.empty() ? "" : " ") + w.text;
        const std::string escaped = std::regex_replace(std::regex_replace(c.text, std::regex("<"), "&lt;"),
                                                       std::regex(">"), "&gt;");
        EXPECT_EQ(seen, escaped) << c.name;
    }
}

TEST_F(FlowTextAppearanceTest, LaterAppearancesOfADocumentDrawTheirOwnGlyphs) {
    for (const char* tool : {"qpdf", "pdftotext", "pdftoppm"}) KZR_REQUIRE_TOOL(tool);
    support::ScratchDir dir("kzr-flow-text");
    // Both take the same font; the second shows letters the first has not.
    const std::string flat = FlowTextFlattened(
        {"/Subtype /FreeText /Rect [20 300 380 380] /DA (0 g /Helv 20 Tf) /Contents (aaa)",
         "/Subtype /FreeText /Rect [20 100 380 180] /DA (0 g /Helv 20 Tf) /Contents (WXYZ)"},
        dir, "two");
    const std::vector<FlowTextLine> lines = FlowTextLines(flat);
    const FlowTextWord* second = FlowTextFind(lines, "WXYZ");
    ASSERT_NE(second, nullptr);
    const std::string pixels = FlowTextPixels(flat, dir);
    ASSERT_FALSE(pixels.empty());
    EXPECT_GT(FlowTextInk(pixels, *second, 0, 0, 0), 40);
}

TEST_F(FlowTextAppearanceTest, RightToLeftAndRedactionOverlayText) {
    for (const char* tool : {"qpdf", "pdftotext"}) KZR_REQUIRE_TOOL(tool);
    support::ScratchDir dir("kzr-flow-text");
    struct Case {
        const char* name;
        std::string entries;
        // In the order written, as the reader reads them: a right-to-left
        // word drawn in visual order comes out backwards (no marks say
        // otherwise), so the first word written is the rightmost.
        std::vector<std::string> words;
        bool right_to_left;
        double top, bottom;  // the area, y down
    } cases[] = {
        {"hebrew",
         "/Subtype /FreeText /Rect [20 200 380 380] /DA (0 g /Helv 14 Tf) /Contents (x) /RC " +
             FlowTextHex("<body><p dir=\"rtl\">שלום עולם טוב</p></body>"),
         {"םולש", "םלוע", "בוט"}, true, 20, 200},
        {"redaction",
         "/Subtype /Redact /Rect [20 300 220 380] /DA (1 0 0 rg /Helv 10 Tf) /OverlayText (Removed by request)",
         {"Removed", "by", "request"}, false, 20, 100},
    };
    for (const Case& c : cases) {
        const std::vector<FlowTextLine> lines = FlowTextLines(FlowTextFlattened({c.entries}, dir, c.name));
        const FlowTextWord* previous = nullptr;
        for (const std::string& word : c.words) {
            const FlowTextWord* w = FlowTextFind(lines, word);
            ASSERT_NE(w, nullptr) << c.name << ": " << word;
            EXPECT_GE(w->y_min, c.top - 0.5) << c.name;
            EXPECT_LE(w->y_max, c.bottom + 0.5) << c.name;
            if (previous && c.right_to_left) EXPECT_LT(w->x_max, previous->x_min) << c.name << ": " << word;
            if (previous && !c.right_to_left) EXPECT_GT(w->x_min, previous->x_max) << c.name << ": " << word;
            previous = w;
        }
    }
}

TEST_F(FlowTextAppearanceTest, FirstParagraphAlignment) {
    struct Case {
        const char* text;
        Int32 quadding;
        int alignment;
    } cases[] = {
        {"plain", -1, 1},
        {"plain", 1, 3},
        {"plain", 2, 2},
        {"<body><p style=\"text-align:right\">a</p><p style=\"text-align:center\">b</p></body>", -1, 2},
        {"<body><div><p style=\"text-align:center\">a</p></div></body>", -1, 3},
        {"<body></body>", -1, 1},
    };
    for (const Case& c : cases) {
        Common::RichTextDefaults d;
        d.m_quadding = c.quadding;
        const FlowTextProvider provider(UString(c.text), d, true);
        EXPECT_EQ(provider.GetFirstParagraphAlignment(), c.alignment) << c.text << " " << c.quadding;
    }
}

}  // namespace
}  // namespace kzr::PDF
