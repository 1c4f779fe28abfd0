// Paragraph layout in a box: the block measure of multi-line texts, and the
// lines the layout writes (their text, their baselines, what is left over),
// checked on the written operators and, for a saved page, by qpdf and by
// the text pdftotext reads back.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "PDF/Annots/TextBoxLayout.h"
#include "PDF/Content/ContentTestUtil.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Content/WriterTestUtil.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/SubstTestSupport.h"
#include "PDF/Function/FunctionTestUtil.h"
#include "PDF/Page.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Name.h"
#include "SDF/SaveTestUtil.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

using testing::Lines;
using testing::ObjOf;
using testing::StreamText;

// NaN and infinity feed the degenerate boxes of kLayoutCases, which are expected to place no line
// and hand the whole text back.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Object 5 is a font whose every printable code is 500 wide: 8 units a
// character at size 16.
PDFDoc BoxDoc() {
    // The page, object 3, is only written to by the saved-page test; the other layouts go to a
    // stream made straight on the document. The width 500 is in thousandths of the font size, so
    // at 16 a character takes 500 / 1000 x 16 = 8.
    return testing::OpenObjects({{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                 {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> >>"},
                                 {5, testing::UniformWidthFont(500)}});
}

// What one layout call gives back. A true done does not mean that the text fitted: "aaa bbb ccc"
// in a box 20 high is done with "bbb ccc" remaining. It is false in word mode for a word wider
// than the box, and remaining is then empty.
struct LayoutResult {
    bool done = false;
    std::string remaining;
    std::string content;  // the operators written between BT and ET
};

// Lays out the text on a fresh document, so no case sees the fonts or streams of another, and
// keeps just the operators inside the text object for exact comparison.
LayoutResult RunLayout(const Rect& box, const std::string& text, bool char_mode, bool unicode = false) {
    PDFDoc doc = BoxDoc();
    const Font font(ObjOf(doc, 5));
    ElementWriter writer;
    writer.Begin(*doc.GetSDFDoc(), false);
    ElementBuilder builder;
    writer.WriteElement(builder.CreateTextBeginWithFont(font, 16));
    LayoutResult r;
    // Starts with text in it, so a case that expects nothing left over passes only if the layout
    // overwrites the argument.
    UString remaining("stale");
    r.done = LayoutTextInBox(box, UString::FromStdStringUtf8(text), font, writer, builder, unicode, true, char_mode,
                             remaining);
    r.remaining = remaining.ConvertToUtf8();
    writer.WriteElement(builder.CreateTextEnd());
    std::string all = Lines(StreamText(writer.End()));
    // The first BT and the last ET bound the text object. The 3 skips "BT" and its line feed. If
    // either is not found the whole stream is returned, so that a failed comparison shows what was
    // written.
    const std::size_t bt = all.find("BT\n");
    const std::size_t et = all.rfind("ET\n");
    r.content = bt == std::string::npos || et == std::string::npos ? all : all.substr(bt + 3, et - bt - 3);
    return r;
}

// The width is the longest line's characters times half the size, the height is the number of
// lines times 1.2 times the size. "abc" at 10 gives 3 x 5 = 15 by 12, and an empty text still
// counts as one line. Breaks count differently here than in the layout: CR LF makes two, and a
// final line feed adds a line, so "aaa\nb\n" is 3 x 19.2 = 57.6 high.
TEST(MeasureTextLinesTest, BlockIsWidestLineByLineCount) {
    struct Case {
        const char* text;
        double size;
        double width;
        double height;
    } const cases[] = {
        {"", 16, 0, 19.2},
        {"ab", 16, 16, 19.2},
        {"abc", 10, 15, 12},
        // CR LF is two breaks: an empty line between them.
        {"a\r\nbbbb", 16, 32, 57.6},
        {"aaa\nb\n", 16, 24, 57.6},
    };
    PDFDoc doc = BoxDoc();
    const Font font(ObjOf(doc, 5));
    for (const Case& c : cases) {
        for (bool unicode : {false, true}) {
            // The corners and the top start at values no case expects, so a result that is left
            // unset fails.
            Rect r(1, 2, 3, 4);
            double top = -1;
            MeasureTextLines(r, font, UString::FromStdStringUtf8(c.text), unicode, &top, c.size);
            EXPECT_NEAR(r.x1, 0, 1e-9) << c.text;
            EXPECT_NEAR(r.y1, 0, 1e-9) << c.text;
            EXPECT_NEAR(r.x2, c.width, 1e-6) << c.text << " unicode " << unicode;
            EXPECT_NEAR(r.y2, c.height, 1e-6) << c.text;
            // Just the sign is checked here; the exact top extent is compared with real outlines
            // in the TextBoxOutlines tests.
            EXPECT_GE(top, 0) << c.text;
        }
    }
}

// One row for both parameterized tests below. The content is compared as a string, so it must hold
// the operators exactly as written, with a line feed in the text shown as a backslash and an n.
struct LayoutCase {
    const char* what;
    Rect box;
    const char* text;
    bool char_mode;
    bool done;
    const char* remaining;
    const char* content;
};

// Most boxes are 40 wide, which is 5 characters, so "aaa bbb" (56) wraps. In a tall box the first
// baseline is 12.8 below the top and each next one 19.2 lower: 110 gives 97.2, 78, 58.8. Long
// tails such as 1.1000000000000014 are what repeated subtraction leaves in a double, so a change
// in the order of the arithmetic can alter these strings. In "aaa,  bbb" the first five characters
// fill the 40, and the second space, which would open the next line, is dropped. Unlike in
// MeasureTextLines, CR LF is one break here.
const LayoutCase kLayoutCases[] = {
    {"a box 7 wide writes nothing", Rect(10, 10, 17, 110), "aaa bbb", false, true, "aaa bbb", ""},
    {"a box 20 high holds one line", Rect(10, 10, 50, 30), "aaa bbb ccc", false, true, "bbb ccc",
     "() Tj\n1 0 0 1 10 17.2 Tm\n(aaa ) Tj\n"},
    {"a box 23.1 high holds two", Rect(10, 10, 50, 33.1), "aaa bbb", false, true, "",
     "() Tj\n1 0 0 1 10 20.3 Tm\n(aaa ) Tj\n1 0 0 1 10 1.1000000000000014 Tm\n(bbb) Tj\n"},
    {"a tall box: first baseline 12.8 down, then every 19.2", Rect(10, 10, 50, 110), "aaa bbb ccc", false, true,
     "", "() Tj\n1 0 0 1 10 97.2 Tm\n(aaa ) Tj\n1 0 0 1 10 78 Tm\n(bbb ) Tj\n1 0 0 1 10 58.8 Tm\n(ccc) Tj\n"},
    {"a box as high as the font: baseline 16 down", Rect(10, 10, 50, 26), "ab", false, true, "",
     "() Tj\n1 0 0 1 10 10 Tm\n(ab) Tj\n"},
    {"a box 17 high: baseline 15 down", Rect(10, 10, 50, 27), "ab", false, true, "",
     "() Tj\n1 0 0 1 10 12 Tm\n(ab) Tj\n"},
    {"a word wider than the box stops word mode", Rect(10, 10, 50, 110), "ab abcdefgh", false, false, "",
     "() Tj\n"},
    {"character mode breaks the word", Rect(10, 10, 50, 110), "abcdefgh", true, true, "",
     "() Tj\n1 0 0 1 10 97.2 Tm\n(abcde) Tj\n1 0 0 1 10 78 Tm\n(fgh) Tj\n"},
    {"a final line feed adds no line", Rect(10, 10, 50, 110), "ab\n", false, true, "",
     "() Tj\n1 0 0 1 10 97.2 Tm\n(ab\\n) Tj\n"},
    {"two line feeds leave an empty line", Rect(10, 10, 50, 110), "ab\r\ncd\n\nef", false, true, "",
     "() Tj\n1 0 0 1 10 97.2 Tm\n(ab\\n) Tj\n1 0 0 1 10 78 Tm\n(cd\\n) Tj\n1 0 0 1 10 58.8 Tm\n(\\n) Tj\n"
     "1 0 0 1 10 39.60000000000001 Tm\n(ef) Tj\n"},
    {"a lone space at the start of a line is dropped", Rect(10, 10, 50, 110), "aaa,  bbb", false, true, "",
     "() Tj\n1 0 0 1 10 97.2 Tm\n(aaa, ) Tj\n1 0 0 1 10 78 Tm\n(bbb) Tj\n"},
    {"an empty text", Rect(10, 10, 50, 110), "", false, true, "", ""},
    // Bounded: degenerate boxes place nothing, or one line at most.
    {"a box with a NaN corner", Rect(10, 10, kNaN, 110), "aaa bbb", false, true, "aaa bbb", ""},
    {"an infinite box", Rect(10, 10, kInf, kInf), "aaa bbb", false, true, "aaa bbb", ""},
    // Reversed corners keep their size; lines start at x1 and below y2.
    {"a box with x1 right of x2", Rect(50, 10, 10, 110), "aaa bbb", false, true, "",
     "() Tj\n1 0 0 1 50 97.2 Tm\n(aaa ) Tj\n1 0 0 1 50 78 Tm\n(bbb) Tj\n"},
    {"a box upside down", Rect(10, 50, 50, 10), "aaa bbb ccc", false, true, "ccc",
     "() Tj\n1 0 0 1 10 -2.8000000000000007 Tm\n(aaa ) Tj\n1 0 0 1 10 -22 Tm\n(bbb ) Tj\n"},
    {"a box without height still takes one line", Rect(10, 10, 50, 10), "aaa bbb", false, true, "bbb",
     "() Tj\n1 0 0 1 10 -2.8000000000000007 Tm\n(aaa ) Tj\n"},
    {"a NaN height", Rect(10, 10, 50, kNaN), "aaa bbb", false, true, "aaa bbb", ""},
};

// Both TEST_P bodies below run over the same rows, so a row added to kLayoutCases is checked as
// written operators and also as lines handed to a sink.
class LayoutTextInBoxCases : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTextInBoxCases, WritesLinesAndReturnsTheRest) {
    const LayoutCase& c = GetParam();
    // The unicode argument stays false, so the text is written as single bytes and can be read in
    // the expected strings.
    const LayoutResult r = RunLayout(c.box, c.text, c.char_mode);
    EXPECT_EQ(r.done, c.done) << c.what;
    EXPECT_EQ(r.remaining, c.remaining) << c.what;
    EXPECT_EQ(r.content, c.content) << c.what;
}

// The lines a sink is handed: the text and origin of each, as text.
class BoxLineRecorder : public iBoxLineSink {
public:
    std::vector<std::string> lines;
    // Records the origin passed in and the translation of the run's text matrix side by side, so a
    // run placed elsewhere than x and y shows up. std::to_string keeps six decimals, which hides
    // the rounding tails: 1.1000000000000014 becomes 1.100000.
    void PlaceLine(const UString& line, Element& run, double x, double y) override {
        const Common::Matrix2D tm = run.GetTextMatrix();
        lines.push_back(line.ConvertToUtf8() + " @ " + std::to_string(x) + " " + std::to_string(y) + " tm " +
                        std::to_string(tm.h) + " " + std::to_string(tm.v));
    }
};

// The Tm and Tj pairs of written content in the recorder's form.
std::vector<std::string> WrittenLines(const std::string& content) {
    // Relies on the exact shape the layout writes: one empty run, then a Tm line and a Tj line for
    // each line of text. Empty content, or the empty run alone, gives no lines.
    std::vector<std::string> lines;
    std::istringstream in(content);
    std::string tm, tj;
    std::getline(in, tj);  // the font's empty run
    while (std::getline(in, tm) && std::getline(in, tj)) {
        std::istringstream numbers(tm);
        double a, b, c, d, x, y;
        // The first four numbers are the matrix's scale and turn and are read only to get past
        // them; x and y are its translation.
        numbers >> a >> b >> c >> d >> x >> y;
        // Takes what lies between the first parenthesis and the last one: in "(aaa ) Tj" the last
        // is at 5, so 4 characters from 1 give "aaa " with its blank.
        std::string text = tj.substr(1, tj.rfind(')') - 1);
        // Turns the written escape back into a line feed, as the sink gets the line's plain text.
        // The search goes on from the replaced place, which can't match again because it is now a
        // single character.
        for (std::size_t at = 0; (at = text.find("\\n", at)) != std::string::npos;) text.replace(at, 2, "\n");
        // The position is written twice because here the Tm operator is the only source for both
        // the origin and the text matrix of the recorder's form.
        lines.push_back(text + " @ " + std::to_string(x) + " " + std::to_string(y) + " tm " + std::to_string(x) +
                        " " + std::to_string(y));
    }
    return lines;
}

TEST_P(LayoutTextInBoxCases, SinkIsHandedTheLinesThatWouldBeWritten) {
    const LayoutCase& c = GetParam();
    // The written layout is the reference: the sink must get the same lines, the same rest and the
    // same return value.
    const LayoutResult written = RunLayout(c.box, c.text, c.char_mode);
    PDFDoc doc = BoxDoc();
    const Font font(ObjOf(doc, 5));
    // No text object is begun with this builder and no size is passed, yet the lines must match
    // those RunLayout gets after beginning text at 16.
    ElementBuilder builder;
    BoxLineRecorder sink;
    UString remaining("stale");
    const bool done =
        LayoutTextLinesInBox(c.box, UString::FromStdStringUtf8(c.text), font, builder, false, c.char_mode, sink, remaining);
    EXPECT_EQ(done, written.done) << c.what;
    EXPECT_EQ(remaining.ConvertToUtf8(), written.remaining) << c.what;
    EXPECT_EQ(sink.lines, WrittenLines(written.content)) << c.what;
}

// ValuesIn makes one instance per row for each of the two tests; the what text of the row names it
// in a failure.
INSTANTIATE_TEST_SUITE_P(Boxes, LayoutTextInBoxCases, ::testing::ValuesIn(kLayoutCases));

// The UTF-8 text of every string shown in content written as UTF-16 runs.
std::vector<std::string> ShownUnicodeLines(const std::string& content) {
    // Scans for strings in parentheses, undoes their escapes and joins the bytes in pairs, high
    // byte first. Operators between the strings are passed over.
    std::vector<std::string> lines;
    for (std::size_t at = 0; (at = content.find('(', at)) != std::string::npos;) {
        std::string bytes;
        std::size_t i = at + 1;
        // Stops at the first parenthesis that isn't escaped. An escaped one is consumed with its
        // backslash below, which matters because 0x28 and 0x29 can be half of a UTF-16 unit.
        for (; i < content.size() && content[i] != ')'; ++i) {
            char c = content[i];
            if (c == '\\' && i + 1 < content.size()) {
                const char e = content[++i];
                if (e >= '0' && e <= '7') {
                    int v = 0;
                    // Reads up to three octal digits: \320 is 3 x 64 + 2 x 8 + 0 = 208, or 0xD0,
                    // the low byte of Hebrew alef (U+05D0).
                    for (int k = 0; k < 3 && i < content.size() && content[i] >= '0' && content[i] <= '7'; ++k, ++i)
                        v = v * 8 + (content[i] - '0');
                    // The digit loop ends one past the last digit and the outer loop steps on
                    // again, so without this step back the next byte would be lost.
                    --i;
                    c = static_cast<char>(v);
                } else {
                    // Besides n and r, an escaped character stands for itself, as with a
                    // parenthesis or a backslash.
                    c = e == 'n' ? '\n' : e == 'r' ? '\r' : e;
                }
            }
            bytes.push_back(c);
        }
        UString u;
        // The bound k + 1 leaves out an odd last byte instead of reading past the end.
        for (std::size_t k = 0; k + 1 < bytes.size(); k += 2)
            u.PushBack(static_cast<Unicode>((static_cast<UInt8>(bytes[k]) << 8) | static_cast<UInt8>(bytes[k + 1])));
        // Skips empty strings, such as the empty run at the start of the content, so that only
        // lines of text are compared.
        if (!bytes.empty()) lines.push_back(u.ConvertToUtf8());
        at = i;
    }
    return lines;
}

// In the wrapping case the box is 40 wide and the Hebrew letters have no width: the first space
// (8) and "abcd" (32) fill the line exactly. The second space moves down with the third word and,
// as the first character of a right-to-left line, stands at its right end, hence the trailing
// blank in the expected text.
TEST(LayoutTextInBoxTest, UnicodeLinesKeepVisualOrderAndLoseTheirBreaks) {
    struct Case {
        const char* what;
        double width;
        const char* text;
        std::vector<std::string> lines;
    } const cases[] = {
        {"breaks removed", 200, "ab\ncd\n", {"ab", "cd"}},
        // Hebrew anywhere makes the text right-to-left: English words go to
        // the far side of the line, and each line reads from the right.
        {"a right-to-left line", 200, "ab \xD7\x90\xD7\x91 \xD7\x92\xD7\x93 cd",
         {"cd \xD7\x93\xD7\x92 \xD7\x91\xD7\x90 ab"}},
        // The first word goes to the right of the first line, the English
        // word to its left; the third word wraps.
        {"right-to-left wrapping", 40, "\xD7\x90\xD7\x91 abcd \xD7\x92\xD7\x93",
         {"abcd \xD7\x91\xD7\x90", "\xD7\x93\xD7\x92 "}},
    };
    for (const Case& c : cases) {
        const LayoutResult r = RunLayout(Rect(0, 0, c.width, 200), c.text, false, true);
        EXPECT_TRUE(r.done) << c.what;
        EXPECT_EQ(ShownUnicodeLines(r.content), c.lines) << c.what << "\n" << r.content;
    }
}

// The first baseline lies below the top by the measured extent, but by no less than 12.8 and no
// more than 16. With an extent of 12.8 or less the expected operator is "1 0 0 1 0 87.2 Tm". The
// box is 100 high because boxes about as low as the font follow another distance, as the rows 16
// and 17 high show.
TEST(LayoutTextInBoxTest, FirstBaselineFollowsTheMeasuredTopExtent) {
    PDFDoc doc = BoxDoc();
    const Font font(ObjOf(doc, 5));
    Rect r;
    double top = 0;
    MeasureTextLines(r, font, UString("Hd"), false, &top, 16);
    const LayoutResult laid = RunLayout(Rect(0, 0, 100, 100), "Hd", false);
    char expected[64];
    std::snprintf(expected, sizeof expected, "1 0 0 1 0 %g Tm", 100 - std::min(std::max(12.8, top), 16.0));
    EXPECT_NE(laid.content.find(expected), std::string::npos) << laid.content << " top " << top;
}

// The text is 60000 characters, and 6 lines of 5 units of 3 characters take 90, so 59910 must come
// back. Five lines use 96 of the 100, and the 4 left are enough for a sixth, whereas the 1.6 left
// after two lines in the upside-down box 40 high are not enough for a third.
TEST(LayoutTextInBoxTest, LongTextStopsAtTheBoxAndReturnsTheRest) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "ab ";
    // 5 units a line ("ab " is 24 wide), 6 lines in 100 (the sixth shows 4).
    const LayoutResult r = RunLayout(Rect(0, 0, 120, 100), text, false);
    EXPECT_TRUE(r.done);
    EXPECT_EQ(r.remaining.size(), text.size() - 30 * 3);
}

// A line of 100000 units built by putting each in front of the others
// (Hebrew letters have no width in this font, so they all fit one line):
// written whole, in visual order.
TEST(LayoutTextInBoxTest, OneLongRightToLeftLineIsLaidOutWhole) {
    // Each letter is two bytes in UTF-8, so the text is 200000 bytes, and the sizes and the
    // two-byte prefix below count bytes.
    std::string text;
    for (int i = 0; i < 100000; ++i) text += i % 2 ? "\xD7\x91" : "\xD7\x90";
    const LayoutResult r = RunLayout(Rect(0, 0, 100, 100), text, true, true);
    EXPECT_TRUE(r.done);
    EXPECT_TRUE(r.remaining.empty());
    const std::vector<std::string> lines = ShownUnicodeLines(r.content);
    // Must stop the test on failure, as the next checks index the first line.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), text.size());
    EXPECT_EQ(lines[0].substr(0, 2), "\xD7\x91");  // the last letter, leftmost
}

// The notice-page use: Helvetica written as single bytes on a real page.
TEST(LayoutTextInBoxTest, SavedPageReadsBackLineByLine) {
    KZR_REQUIRE_TOOL("qpdf");
    KZR_REQUIRE_TOOL("pdftotext");
    // Done before the font is made and measured: the expected line breaks rest on Helvetica's own
    // character widths, not on the uniform 8 units of object 5.
    Fnt::BuildBase14WidthTables();
    PDFDoc doc = BoxDoc();
    const Font font = Font::Create(*doc.GetSDFDoc(), Font::e_helvetica);
    Page page(ObjOf(doc, 3));
    ElementWriter writer;
    writer.Begin(page, ElementWriter::e_replacement, true, false);
    ElementBuilder builder;
    writer.WriteElement(builder.CreateTextBeginWithFont(font, 16));
    UString remaining;
    const UString text(
        "While this file has a PDF file extension, it is not an actual PDF file.\n\nThere is no PDF content to "
        "display.");
    // The box is 300 - 72 = 228 wide and 617 - 72 = 545 high, far more than the six lines need,
    // the empty one between the paragraphs included, so nothing may remain.
    EXPECT_TRUE(LayoutTextInBox(Rect(72, 72, 300, 617), text, font, writer, builder, false, true, false, remaining));
    writer.WriteElement(builder.CreateTextEnd());
    writer.End();
    EXPECT_TRUE(remaining.Empty());

    support::ScratchDir dir;
    const std::string path = dir.File("box.pdf");
    SDF::test::WriteFile(path, SDF::test::SaveToString(*doc.GetSDFDoc(), 0));
    EXPECT_EQ(SDF::test::QpdfCheck(path), "");
    // The dash sends the text to standard output. The error output is dropped so that messages
    // don't mix with the lines compared.
    const support::CommandResult text_out =
        support::RunCommand({"pdftotext", "-layout", path, "-"}, support::ErrorOutput::e_discard);
    ASSERT_EQ(text_out.status, 0);
    std::vector<std::string> lines;
    // Strips the indent that -layout gives for the left margin, trailing blanks and the form feed
    // at the end of a page. Lines left empty are dropped, so the gap between the two paragraphs
    // isn't checked here.
    for (std::string line : support::OutputLines(text_out.output)) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\f')) line.pop_back();
        const std::size_t first = line.find_first_not_of(" \f");
        if (first != std::string::npos) lines.push_back(line.substr(first));
    }
    // 228 wide: Helvetica at 16 fits about 30 characters a line.
    const std::vector<std::string> expected = {"While this file has a PDF file", "extension, it is not an actual",
                                               "PDF file.", "There is no PDF content to", "display."};
    EXPECT_EQ(lines, expected) << text_out.output;
}

// Glyph outlines of an embedded program: the top extent is the ink of the
// first line above its baseline, as FreeType reads the same program.
class TextBoxOutlines : public testing::SubstEnvironment {};

// A page and a TrueType font of each program, objects 5, 8, 11 ...
PDFDoc EmbeddedFontsDoc(const std::vector<std::string>& programs) {
    // Each program takes three numbers in a row: the font, its descriptor and the font file, so
    // the first is 5, 6, 7 and the second 8, 9, 10. A test picks a font by the first of its three.
    std::map<unsigned, std::string> objects = {
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> >>"}};
    unsigned num = 5;
    for (const std::string& path : programs) {
        std::ifstream in(path, std::ios::binary);
        // The parentheses around the first iterator are needed: without them the line would
        // declare a function instead of a string.
        const std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string name = "/ABCDEF+F" + std::to_string(num);
        objects[num] = "<< /Type /Font /Subtype /TrueType /BaseFont " + name +
                       " /Encoding /WinAnsiEncoding /FontDescriptor " + std::to_string(num + 1) + " 0 R >>";
        objects[num + 1] = "<< /Type /FontDescriptor /FontName " + name + " /Flags 32 /FontFile2 " +
                           std::to_string(num + 2) + " 0 R >>";
        objects[num + 2] = testing::HexStream("", program);
        num += 3;
    }
    return testing::OpenObjects(objects);
}

TEST_F(TextBoxOutlines, TopExtentIsTheFirstLinesInkAndMovesTheFirstBaseline) {
    KZR_REQUIRE_FILE(testing::kLiberationSans);
    PDFDoc doc = EmbeddedFontsDoc({testing::kLiberationSans});
    const Font font(ObjOf(doc, 5));

    FT_Face face = testing::OpenTestFace(testing::kLiberationSans);
    ASSERT_NE(face, nullptr);
    // Unscaled outlines are in font units, so the top is divided by the units of the em and
    // multiplied by 16: a top at half the em gives 8. The check inside is an EXPECT because an
    // ASSERT returns without a value, which a lambda that returns a number can't do.
    const auto ink_top = [face](FT_ULong c) {
        EXPECT_EQ(FT_Load_Char(face, c, FT_LOAD_NO_SCALE), 0);
        FT_BBox box;
        FT_Outline_Get_CBox(&face->glyph->outline, &box);
        return 16.0 * static_cast<double>(box.yMax) / face->units_per_EM;
    };
    const double h_top = ink_top('H');
    const double ring_top = ink_top(0xC5);  // A with ring, above 12.8
    // The tops are already plain numbers, so the face can go; ink_top must not be called after
    // this.
    FT_Done_Face(face);

    // "xH" has its tallest glyph second, so the extent is the highest of the line and not the
    // first glyph's. In the last case the line after the break must leave the result alone.
    struct Case {
        const char* text;
        double top;
    } const cases[] = {{"H", h_top}, {"xH", h_top}, {"\xC3\x85", ring_top}, {"\xC3\x85\nH", ring_top}};
    for (const Case& c : cases) {
        Rect r;
        double top = -1;
        MeasureTextLines(r, font, UString::FromStdStringUtf8(c.text), false, &top, 16);
        EXPECT_NEAR(top, c.top, 0.02) << c.text;
    }
    // Without this the final check would prove nothing, since a lower glyph leaves the first
    // baseline at its minimum of 12.8.
    ASSERT_GT(ring_top, 12.8);

    ElementWriter writer;
    writer.Begin(*doc.GetSDFDoc(), false);
    ElementBuilder builder;
    UString remaining;
    ASSERT_TRUE(LayoutTextInBox(Rect(0, 0, 200, 100), UString::FromStdStringUtf8("\xC3\x85 x"), font, writer,
                                builder, false, true, false, remaining));
    const std::string content = Lines(StreamText(writer.End()));
    double x = -1, y = -1;
    // The first matrix in the content belongs to the first line. Its y is expected at 100 less the
    // ring's top, which holds as long as that top stays within the cap of 16.
    const std::size_t at = content.find("1 0 0 1 ");
    ASSERT_NE(at, std::string::npos) << content;
    ASSERT_EQ(std::sscanf(content.c_str() + at, "1 0 0 1 %lf %lf Tm", &x, &y), 2) << content;
    EXPECT_NEAR(y, 100 - ring_top, 0.02);
}

// Under GlyphOutlineReuse a measure gives what it gives without one, for
// every font and size, the same codes of two programs kept apart.
TEST_F(TextBoxOutlines, OutlineReuseMeasuresAsAFreshRead) {
    KZR_REQUIRE_FILE(testing::kLiberationSans);
    KZR_REQUIRE_FILE(testing::kDejaVuSerif);
    PDFDoc doc = EmbeddedFontsDoc({testing::kLiberationSans, testing::kDejaVuSerif});
    struct Case {
        unsigned font;
        const char* text;
        double size;
    } const cases[] = {{5, "H", 16}, {8, "H", 16}, {5, "H", 8}, {8, "xH\nd", 12}, {5, "\xC3\x85", 12}};
    // Makes a new Font for each call, so a result kept from an earlier call can't be reached
    // through the Font object itself.
    const auto measure = [&](const Case& c) {
        const Font font(ObjOf(doc, c.font));
        Rect r;
        double top = -1;
        MeasureTextLines(r, font, UString::FromStdStringUtf8(c.text), false, &top, c.size);
        return top;
    };
    // These must be measured before the GlyphOutlineReuse below exists, or they would not be an
    // independent reference.
    std::vector<double> fresh;
    for (const Case& c : cases) fresh.push_back(measure(c));
    ASSERT_GT(fresh[0], 0);
    // Both cases measure "H" at 16. Equal tops would let an outline of one program pass for the
    // other's unnoticed.
    ASSERT_NE(fresh[0], fresh[1]) << "the programs differ in their outlines";
    // In force until the end of the test, so over both rounds. "H" of the first font is asked for
    // at 16 and at 8, so a height kept already scaled would come out twice too large in the third
    // case.
    const GlyphOutlineReuse reuse;
    // The second round repeats the cases when their glyphs have already been measured under the
    // reuse, and must still give the same tops.
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            EXPECT_DOUBLE_EQ(measure(cases[i]), fresh[i]) << "case " << i << " round " << round;
        }
    }
}

}  // namespace
}  // namespace kzr::PDF
