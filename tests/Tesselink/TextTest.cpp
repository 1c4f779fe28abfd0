// Text objects through the converter on small documents made here: glyph
// runs and their breaks, advances and carries, the rendering modes, clip
// text, text begins inside a text object, text outside one, vertical and
// Type3 fonts, fonts that give no part, font parts past their glyph limit,
// long glyph texts, a path labelled by text objects at its vertices, a Type
// 1C subset with a custom encoding rebuilt and read back by FreeType and
// fontTools, a CIDFont without a descriptor, and text pages, a Type3 bitmap
// glyph and the labelled path rendered by xpstopng and mutool against
// pdftoppm.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "Filters/FilterReader.h"
#include "Filters/MemoryFilter.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/Font/NorvanceResources.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"
#include "Tesselink/TesselinkImpl.h"
#include "PackageParts.h"
#include "XpsRenderCheck.h"
#include "ZIP/ZipPackage.h"

#include "../PDF/Content/LabelledPolygons.h"
#include "../PDF/Content/Type3BitmapGlyph.h"
#include "../PDF/Font/FontTestFont.h"
#include "../PDF/Font/OpenTypeCheck.h"
#include "ResourceTestUtil.h"
#include "Support/Missing.h"
#include "TextTestUtil.h"

namespace kzr::tesselink {
namespace {

using testing::Hex;
using testing::kSans;
using testing::ReadFile;
using testing::Tags;
using Environment = testing::TextEnvironment;

std::string Stream(const std::string& dict_extra, const std::string& body) {
    return "<< " + dict_extra + " /Length LEN >>\nstream\n" + body + "\nendstream";
}

std::string ToUnicode(const std::string& bfchars, int count, bool two_bytes) {
    return Stream("", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def\n1 "
                      "begincodespacerange " +
                          std::string(two_bytes ? "<0000> <FFFF>" : "<00> <FF>") + " endcodespacerange\n" +
                          std::to_string(count) + " beginbfchar\n" + bfchars +
                          "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end");
}

// Fonts of every page: F1 the system sans embedded as a simple TrueType
// font (all widths 600), F2 the same as a Type0 font written horizontally
// (Identity-H, two-byte codes), F3 written vertically (Identity-V), F4 a
// Type3 font whose glyph "a" is a filled square, whose glyph "b" shows
// "a" in the same font and whose glyph "c" shows itself, F5 a TrueType font whose program is not a font,
// F6 the sans with code A mapped to a text of twelve units, F7 a Type3 font
// whose glyph "a" is a bitmap drawn as TeX draws them (an inline mask), F8
// as F2 with two glyphs mapped to U+FFFF.
std::map<unsigned, std::string> FontObjects() {
    const std::string program = ReadFile(kSans);
    std::string widths;
    for (int c = 32; c <= 126; ++c) widths += "600 ";
    const std::string simple = "/FirstChar 32 /LastChar 126 /Widths [" + widths + "] /FontDescriptor 11 0 R";
    std::map<unsigned, std::string> o;
    o[10] = "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans " + simple +
            " /Encoding /WinAnsiEncoding >>";
    o[11] = "<< /Type /FontDescriptor /FontName /ABCDEF+DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
            "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 700 /StemV 80 /FontFile2 12 0 R >>";
    o[12] = Stream("/Length1 " + std::to_string(program.size()) + " /Filter /ASCIIHexDecode", Hex(program) + ">");
    for (unsigned n : {13u, 15u}) {
        o[n] = "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+DejaVuSans /Encoding /Identity-" +
               std::string(n == 13 ? "H" : "V") + " /DescendantFonts [14 0 R] /ToUnicode 16 0 R >>";
    }
    o[14] = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+DejaVuSans /CIDSystemInfo << /Registry "
            "(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 11 0 R /DW 600 /CIDToGIDMap /Identity >>";
    // Glyph 36 of the sans is A, 3 the space.
    o[16] = ToUnicode("<0024> <0041>\n<0003> <0020>\n<0025> <0042>\n", 3, true);
    o[17] = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
            "/CharProcs << /a 18 0 R /b 19 0 R /c 25 0 R >> /Encoding << /Differences [97 /a /b /c] >> "
            "/FirstChar 97 /LastChar 99 /Widths [1000 1000 1000] /Resources << /Font << /T3 17 0 R >> >> >>";
    o[18] = Stream("", "1000 0 d0 0 0 800 800 re f");
    o[19] = Stream("", "1000 0 d0 BT /T3 1 Tf (a) Tj ET");
    o[20] = "<< /Type /Font /Subtype /TrueType /BaseFont /BROKEN+Junk " + simple.substr(0, simple.find("/FontDesc")) +
            "/FontDescriptor 21 0 R >>";
    o[21] = "<< /Type /FontDescriptor /FontName /BROKEN+Junk /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
            "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 22 0 R >>";
    o[22] = Stream("", "this is no font program at all, only words");
    o[23] = "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans " + simple +
            " /Encoding /WinAnsiEncoding /ToUnicode 24 0 R >>";
    o[25] = Stream("", "1000 0 d0 BT /T3 1 Tf (c) Tj ET");
    o[24] = ToUnicode("<41> <004100420043004400450046004700480049004A004B004C>\n", 1, false);
    o[26] = PDF::testing::BitmapType3Font(27);
    o[27] = Stream("", PDF::testing::BitmapGlyphProcedure(PDF::testing::BitmapGlyphSamples()));
    // F8: F2 with B and C mapped to <FFFF>, as some producers write "no text".
    o[28] = "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+DejaVuSans /Encoding /Identity-H "
            "/DescendantFonts [14 0 R] /ToUnicode 29 0 R >>";
    o[29] = ToUnicode("<0024> <0041>\n<0025> <FFFF>\n<0026> <FFFF>\n", 3, true);
    // F9: a math font as TeX writes it, flagged symbolic, not embedded, its
    // letters named by code points beyond U+FFFF.
    o[31] = "<< /Type /Font /Subtype /Type1 /BaseFont /XYZABC+TeXGyreMath /FirstChar 65 /LastChar 67 /Widths [500 "
            "500 500] /FontDescriptor << /Type /FontDescriptor /FontName /XYZABC+TeXGyreMath /Flags 4 /FontBBox [0 "
            "-200 1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >> /Encoding << "
            "/Differences [65 /u1D44E /u1D44F /u1D465] >> >>";
    return o;
}

std::string Document(const std::vector<std::string>& contents) {
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (size_t i = 0; i < contents.size(); ++i) kids += std::to_string(100 + 2 * i) + " 0 R ";
    pdf.Obj(2, "<< /Type /Pages /Count " + std::to_string(contents.size()) + " /Kids [" + kids + "] >>");
    pdf.Obj(3, "<< /Font << /F1 10 0 R /F2 13 0 R /F3 15 0 R /F4 17 0 R /F5 20 0 R /F6 23 0 R /F7 26 0 R /F8 28 0 R "
               "/F9 31 0 R >> /ExtGState << /Half << /ca 0.5 /CA 0.5 >> >> /Pattern << /P0 30 0 R >> >>");
    pdf.Obj(30, Stream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 "
                       "/YStep 10",
                       "1 0 0 rg 0 0 5 5 re f"));
    for (size_t i = 0; i < contents.size(); ++i) {
        const unsigned page = 100 + 2 * i;
        pdf.Obj(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources 3 0 R /Contents " +
                          std::to_string(page + 1) + " 0 R >>");
        pdf.Obj(page + 1, Stream("", contents[i]));
    }
    for (const auto& [n, body] : FontObjects()) pdf.Obj(n, body);
    return pdf.Build("/Root 1 0 R");
}

struct Converted {
    std::string package;
    std::vector<std::string> messages;
};

void Collect(const char* message, void* data) { static_cast<Converted*>(data)->messages.push_back(message); }

// With display_lists, the pages are read from the document's display lists.
Converted Convert(const std::string& pdf_bytes, bool display_lists = false) {
    Converted out;
    out.package = testing::ConvertInMemory(pdf_bytes, Collect, &out, [display_lists](TesselinkImpl& converter) {
        if (display_lists) converter.SetDisplayListReading(true);
    });
    return out;
}

using testing::Part;

std::string Page(const Converted& c, int n = 1) { return testing::PagePart(c.package, n); }

// The page's elements in order, each as its tag name ("Glyphs", "Path",
// "Canvas", "/Canvas").
std::vector<std::string> ElementOrder(const std::string& page) {
    std::vector<std::string> names;
    for (size_t at = page.find('<'); at != std::string::npos; at = page.find('<', at + 1)) {
        const size_t end = page.find_first_of(" />", at + 2);
        const std::string name = page.substr(at + 1, end - at - 1);
        if (name == "Glyphs" || name == "Path" || name == "Canvas" || name == "/Canvas") names.push_back(name);
    }
    return names;
}

std::string Attribute(const std::string& tag, const std::string& name) {
    const std::string key = " " + name + "=\"";
    const size_t at = tag.find(key);
    if (at == std::string::npos) return "<none>";
    const size_t from = at + key.size();
    return tag.substr(from, tag.find('"', from) - from);
}

bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

class TextTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (ReadFile(kSans).empty()) KZR_SKIP_MISSING(std::string(kSans) + " (fonts-dejavu-core)");
    }
    Environment m_environment;
};

// Content of one text object at (10, 100) in F1 at size 10, unless the
// case chooses another font.
std::string Text(const std::string& body) { return "BT /F1 10 Tf 10 100 Td " + body + " ET"; }

struct RunCase {
    const char* why;
    std::string content;
    std::vector<std::string> texts;    // UnicodeString of each Glyphs
    std::vector<std::string> indices;  // Indices of each ("<none>" without)
};

TEST_F(TextTest, RunsJoinAndBreakAsTheGraphicsStateSays) {
    const RunCase cases[] = {
        {"a Td on the baseline joins; the gap becomes the last glyph's advance",
         Text("(Hello) Tj 100 0 Td (World) Tj"), {"HelloWorld"}, {";;;;,760;;;;;"}},
        {"a fill colour change breaks the run; character spacing does not",
         Text("(A) Tj 1 0 0 rg (B) Tj 2 Tc (C) Tj"), {"A", "BC"}, {"<none>", ",60;,80"}},
        {"negative advances are written as 0 and carried into the next offsets", Text("-8 Tc (ABC) Tj"),
         {"ABC"}, {",0;,0,-20;,0,-40"}},
        {"a TJ step back behind the previous glyph's origin starts a new run", Text("[(AB) 1000 (C)] TJ"),
         {"AB", "C"}, {"<none>", "<none>"}},
        {"a smaller TJ step stays in the run as a shorter advance", Text("[(AB) 500 (C)] TJ"), {"ABC"},
         {";,10;"}},
        {"word spacing for the one-byte space", Text("5 Tw (A B) Tj"), {"A B"}, {";,110;"}},
        {"no word spacing for a two-byte code 32", Text("/F2 10 Tf 5 Tw <00240020> Tj"), {"A\xEF\xBF\xBD"},
         {"<none>"}},
        {"a vertical font: one run per element, no advances, offsets down the column",
         Text("/F3 10 Tf <00240025> Tj <0024> Tj"), {"AB", "A"}, {",0;,0,,-100", ",0"}},
        {"a line move breaks the run", Text("(A) Tj 0 -20 Td (B) Tj"), {"A", "B"}, {"<none>", "<none>"}},
    };
    for (const RunCase& c : cases) {
        const std::vector<std::string> glyphs = Tags(Page(Convert(Document({c.content}))), "Glyphs");
        ASSERT_EQ(glyphs.size(), c.texts.size()) << c.why;
        for (size_t i = 0; i < glyphs.size(); ++i) {
            EXPECT_EQ(Attribute(glyphs[i], "UnicodeString"), c.texts[i]) << c.why;
            EXPECT_EQ(Attribute(glyphs[i], "Indices"), c.indices[i]) << c.why;
            EXPECT_EQ(Attribute(glyphs[i], "FontRenderingEmSize"), "1") << c.why;
        }
    }
}

// Filled and stroked text, both translucent (its group canvas opens a level)
// or stroked with a coloured pattern (its cell opens levels): the levels are
// pushed while the run is written, and the run's transform must not be read
// from the stack that moved (a use after free under the sanitizer).
TEST_F(TextTest, LevelsOpenedWhileARunIsWrittenLeaveItsTransform) {
    // Every depth of saved states up to 17, so that one of them fills the
    // stack to its capacity when the cell's level is pushed.
    std::vector<std::string> pages;
    for (int depth = 0; depth <= 17; ++depth) {
        std::string saves, restores;
        for (int i = 0; i < depth; ++i) saves += "q ", restores += " Q";
        pages.push_back(saves + "BT /F1 40 Tf 1 Tr /Pattern CS /P0 SCN 10 50 Td (Hi) Tj ET BT /F1 40 Tf 2 Tr " +
                        "/Half gs 1 0 0 rg 0 0 1 RG 10 120 Td (Ho) Tj ET" + restores);
    }
    const Converted c = Convert(Document(pages));
    for (int n = 1; n <= static_cast<int>(pages.size()); ++n) {
        const std::string page = Page(c, n);
        EXPECT_GE(Tags(page, "Glyphs").size(), 2u) << page;
        EXPECT_EQ(Tags(page, "VisualBrush").size(), 1u) << page;
        EXPECT_EQ(Tags(page, "Path").size(), 3u) << page;  // two stroke outlines and the cell's square
    }
}

TEST_F(TextTest, TheRunIsPlacedWhereTheTextMatrixPutsIt) {
    const std::string page = Page(Convert(Document({"BT /F1 10 Tf 50 Tz 2 0 0 2 30 40 Tm 3 Ts (A) Tj ET"})));
    const std::vector<std::string> glyphs = Tags(page, "Glyphs");
    ASSERT_EQ(glyphs.size(), 1u) << page;
    // Horizontal scaling and size in the transform; the rise in the origin.
    EXPECT_EQ(Attribute(glyphs[0], "RenderTransform"), "10,0,0,-20,30,40");
    EXPECT_EQ(Attribute(glyphs[0], "OriginX"), "0");
    EXPECT_EQ(Attribute(glyphs[0], "OriginY"), "-0.3");
}

struct ModeCase {
    int mode;
    const char* colours;
    const char* glyph_fill;
    size_t stroked_paths;
};

TEST_F(TextTest, RenderingModesFillStrokeOrHide) {
    const ModeCase cases[] = {
        {0, "", "#000000", 0},
        {1, "", "#00000000", 1},          // outlines stroked, the glyphs only carry the text
        {2, "", "#000000", 0},            // fill and stroke alike: the glyphs alone
        {2, "1 0 0 RG", "#000000", 1},    // unlike: an outline in the stroke colour
        {3, "", "#00000000", 0},          // invisible, the text kept
    };
    for (const ModeCase& c : cases) {
        const std::string page = Page(Convert(
            Document({Text(std::string(c.colours) + " " + std::to_string(c.mode) + " Tr (AB) Tj")})));
        const std::vector<std::string> glyphs = Tags(page, "Glyphs");
        ASSERT_EQ(glyphs.size(), 1u) << "mode " << c.mode << page;
        EXPECT_EQ(Attribute(glyphs[0], "Fill"), c.glyph_fill) << "mode " << c.mode;
        EXPECT_EQ(Attribute(glyphs[0], "UnicodeString"), "AB") << "mode " << c.mode;
        const std::vector<std::string> paths = Tags(page, "Path");
        ASSERT_EQ(paths.size(), c.stroked_paths) << "mode " << c.mode << page;
        if (c.stroked_paths) {
            EXPECT_EQ(Attribute(paths[0], "Stroke"), c.colours[0] ? "#FF0000" : "#000000");
            EXPECT_EQ(Attribute(paths[0], "Fill"), "<none>");
        }
    }
}

TEST_F(TextTest, ClipTextClipsWhatFollowsUpToTheRestore) {
    const std::string page = Page(Convert(Document({"q " + Text("7 Tr (A) Tj") + " 0 0 100 150 re f Q 0 0 5 5 re f"})));
    EXPECT_EQ(ElementOrder(page), (std::vector<std::string>{"Canvas", "Glyphs", "Canvas", "Path", "/Canvas", "Path",
                                                           "/Canvas"}))
        << page;
    const std::vector<std::string> canvases = Tags(page, "Canvas");
    ASSERT_EQ(canvases.size(), 2u);
    // The clip is the outline of A, which spans x 10.1 to 16.8.
    const std::string clip = Attribute(canvases[1], "Clip");
    EXPECT_TRUE(Has(clip, "M13.41797,106.31702")) << clip;
    EXPECT_EQ(Attribute(Tags(page, "Glyphs")[0], "Fill"), "#00000000");
}

// Glyph procedures are read alike from content streams and from display lists.
TEST_F(TextTest, Type3GlyphsBecomeNestedContent) {
    for (const bool lists : {false, true}) {
        SCOPED_TRACE(lists ? "from display lists" : "from content");
        // b draws a in the same font: the nesting finishes.
        const std::string page = Page(Convert(Document({"BT /F4 10 Tf 10 100 Td (ab) Tj 3 Tr (a) Tj ET"}), lists));
        EXPECT_EQ(ElementOrder(page), (std::vector<std::string>{"Canvas", "Canvas", "Path", "/Canvas", "Canvas",
                                                               "Canvas", "Path", "/Canvas", "/Canvas", "/Canvas"}))
            << page;
        const std::vector<std::string> canvases = Tags(page, "Canvas");
        ASSERT_EQ(canvases.size(), 4u);
        EXPECT_EQ(Attribute(canvases[1], "RenderTransform"), "0.01,0,0,0.01,10,100");
        EXPECT_EQ(Attribute(canvases[2], "RenderTransform"), "0.01,0,0,0.01,20,100");
        EXPECT_EQ(Attribute(canvases[3], "RenderTransform"), "0.001,0,0,0.001,0,0");
        EXPECT_TRUE(Tags(page, "Glyphs").empty());
    }
}

TEST_F(TextTest, AGlyphProcedureShowingItselfEnds) {
    for (const bool lists : {false, true}) {
        SCOPED_TRACE(lists ? "from display lists" : "from content");
        // c shows c: the nesting stops where the procedure would open again,
        // and the content after it is still converted.
        const Converted c = Convert(Document({"BT /F4 10 Tf 10 100 Td (c) Tj ET 0 0 5 5 re f"}), lists);
        const std::string page = Page(c);
        EXPECT_EQ(ElementOrder(page), (std::vector<std::string>{"Canvas", "Canvas", "Canvas", "/Canvas", "/Canvas",
                                                               "Path", "/Canvas"}))
            << page;
    }
}

TEST_F(TextTest, ContentInsideTheTextObjectKeepsItsPlace) {
    const std::string page = Page(Convert(Document({Text("(A) Tj 0 0 m 100 100 l S (B) Tj")})));
    EXPECT_EQ(ElementOrder(page), (std::vector<std::string>{"Canvas", "Glyphs", "Path", "Glyphs", "/Canvas"})) << page;
}

TEST_F(TextTest, ATextObjectWithoutItsEndIsStillWritten) {
    const std::string page = Page(Convert(Document({"BT /F1 10 Tf 10 100 Td (AB) Tj"})));
    const std::vector<std::string> glyphs = Tags(page, "Glyphs");
    ASSERT_EQ(glyphs.size(), 1u) << page;
    EXPECT_EQ(Attribute(glyphs[0], "UnicodeString"), "AB");
}

// A text begin inside a text object opens no second one: the clip outlines
// before it join those after it at the next text end, text up to the text
// end that balances it is still converted, and a stream of text begins
// without an end is read without a stack per begin.
TEST_F(TextTest, ATextBeginInsideATextObjectOpensNoSecondOne) {
    std::string begins;
    for (int i = 0; i < 200000; ++i) begins += "BT ";
    const Converted c = Convert(Document({
        begins + "/F1 10 Tf 10 100 Td (AB) Tj ET",
        "q BT /F1 10 Tf 7 Tr 10 100 Td (A) Tj BT 30 100 Td (B) Tj ET 0 0 100 150 re f Q",
        "BT /F1 10 Tf 10 100 Td (A) Tj BT 30 100 Td (B) Tj ET 20 0 Td (C) Tj ET",
    }));
    const std::vector<std::string> many = Tags(Page(c, 1), "Glyphs");
    ASSERT_EQ(many.size(), 1u) << Page(c, 1);
    EXPECT_EQ(Attribute(many[0], "UnicodeString"), "AB");

    const std::string clipped = Page(c, 2);
    EXPECT_EQ(ElementOrder(clipped), (std::vector<std::string>{"Canvas", "Glyphs", "Glyphs", "Canvas", "Path",
                                                              "/Canvas", "/Canvas"}))
        << clipped;
    const std::vector<std::string> canvases = Tags(clipped, "Canvas");
    ASSERT_EQ(canvases.size(), 2u);
    // The outlines of A (from x 10.1) and of B (from x 30).
    const std::string clip = Attribute(canvases[1], "Clip");
    EXPECT_TRUE(Has(clip, "M13.41797,106.31702")) << clip;
    EXPECT_TRUE(Has(clip, "M31.96777,103.47656")) << clip;

    const std::vector<std::string> after = Tags(Page(c, 3), "Glyphs");
    ASSERT_EQ(after.size(), 3u) << Page(c, 3);
    EXPECT_EQ(Attribute(after[2], "UnicodeString"), "C");
}

// Text shown with no text begin before it is converted as if a text object
// had opened there, as pdftoppm and mutool draw it: up to the next text end
// (which applies a clip) or text begin (which opens the real one), and up
// to the end of the content without either, from an identity text matrix.
// Alike from display lists.
TEST_F(TextTest, TextOutsideATextObjectIsConvertedAsInOne) {
    for (const bool display_lists : {false, true}) {
        SCOPED_TRACE(display_lists ? "display lists" : "content streams");
        const Converted c = Convert(Document({
                                        "/F1 10 Tf 10 100 Td (AB) Tj ET 0 0 10 10 re f",
                                        "q /F1 10 Tf 7 Tr 10 100 Td (A) Tj ET 0 0 100 150 re f Q",
                                        "/F1 10 Tf 10 100 Td (A) Tj BT 30 100 Td (B) Tj ET 20 0 Td [(C)] TJ",
                                    }),
                                    display_lists);
        const std::string plain = Page(c, 1);
        EXPECT_EQ(ElementOrder(plain), (std::vector<std::string>{"Canvas", "Glyphs", "Path", "/Canvas"})) << plain;
        const std::vector<std::string> ab = Tags(plain, "Glyphs");
        ASSERT_EQ(ab.size(), 1u) << plain;
        EXPECT_EQ(Attribute(ab[0], "UnicodeString"), "AB");
        // The size is in the transform: origins are in tenths.
        EXPECT_EQ(Attribute(ab[0], "RenderTransform"), "10,0,0,-10,0,0");
        EXPECT_EQ(Attribute(ab[0], "OriginX"), "1");
        EXPECT_EQ(Attribute(ab[0], "OriginY"), "-10");

        const std::string clipped = Page(c, 2);
        EXPECT_EQ(ElementOrder(clipped), (std::vector<std::string>{"Canvas", "Glyphs", "Canvas", "Path", "/Canvas",
                                                                  "/Canvas"}))
            << clipped;

        const std::vector<std::string> runs = Tags(Page(c, 3), "Glyphs");
        ASSERT_EQ(runs.size(), 3u) << Page(c, 3);
        EXPECT_EQ(Attribute(runs[0], "UnicodeString"), "A");
        EXPECT_EQ(Attribute(runs[1], "UnicodeString"), "B");
        EXPECT_EQ(Attribute(runs[1], "OriginX"), "3");
        // After ET the line goes on from where the text object left it.
        EXPECT_EQ(Attribute(runs[2], "UnicodeString"), "C");
        EXPECT_EQ(Attribute(runs[2], "OriginX"), "5");
    }
}

// A code whose ToUnicode value is U+FFFF has no text: U+FFFD, as for a code
// without a mapping, and the second such glyph is reached by its index.
// The non-character would not survive the markup (it became a tab).
TEST_F(TextTest, AGlyphMappedToANonCharacterGetsTheReplacementCharacter) {
    const Converted converted = Convert(Document({"BT /F8 10 Tf 10 100 Td <0024002500260024> Tj ET"}));
    const std::vector<std::string> glyphs = Tags(Page(converted), "Glyphs");
    ASSERT_EQ(glyphs.size(), 1u) << Page(converted);
    EXPECT_EQ(Attribute(glyphs[0], "UnicodeString"), "A\xEF\xBF\xBD\xEF\xBF\xBD" "A");
    EXPECT_EQ(Attribute(glyphs[0], "Indices"), ";;3;") << glyphs[0];
    for (const std::string& m : converted.messages) EXPECT_EQ(m.find("invalid xml"), std::string::npos) << m;
}

// The text of a glyph beyond U+FFFF is its code point in UTF-8, as
// pdftotext reads the PDF, and the glyph owns both UTF-16 units of it.
TEST_F(TextTest, CharactersBeyondTheBasicPlaneKeepTheirCodePoints) {
    KZR_REQUIRE_TOOL("pdftotext");
    const std::string pdf = Document({Text("/F9 10 Tf (ABC) Tj")});
    support::ScratchDir dir("kzr-astral-text");
    const support::CommandResult ref =
        support::RunCommand({"pdftotext", dir.Write("in.pdf", pdf), "-"}, support::ErrorOutput::e_discard);
    ASSERT_EQ(ref.status, 0);
    const std::string want = ref.output.substr(0, ref.output.find_first_of(" \n\f"));
    ASSERT_EQ(want, "\xF0\x9D\x91\x8E\xF0\x9D\x91\x8F\xF0\x9D\x91\xA5");  // U+1D44E U+1D44F U+1D465
    const std::vector<std::string> glyphs = Tags(Page(Convert(pdf)), "Glyphs");
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_EQ(Attribute(glyphs[0], "UnicodeString"), want);
    EXPECT_EQ(Attribute(glyphs[0], "Indices").rfind("(2:1)", 0), 0u) << Attribute(glyphs[0], "Indices");
}

TEST_F(TextTest, AGlyphOfALongTextKeepsAllOfIt) {
    // A maps to twelve units, more than the font part keeps for a glyph.
    const std::vector<std::string> glyphs = Tags(Page(Convert(Document({Text("/F6 10 Tf (AB) Tj")}))), "Glyphs");
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_EQ(Attribute(glyphs[0], "UnicodeString"), "ABCDEFGHIJKLB");
    EXPECT_EQ(Attribute(glyphs[0], "Indices").rfind("(12:1)", 0), 0u) << Attribute(glyphs[0], "Indices");
}

TEST_F(TextTest, GlyphsOfAFurtherFontPartStartARunOfTheirOwn) {
    // Codes without Unicode text take private code points, of which one
    // part has 8189: the rest go to a second part.
    const int count = 8300;
    std::string hex;
    char buf[8];
    for (int i = 0; i < count; ++i) {
        std::snprintf(buf, sizeof buf, "%04X", 0x100 + i);
        hex += buf;
    }
    const Converted c = Convert(Document({"BT /F2 1 Tf 10 100 Td <" + hex + "> Tj ET"}));
    const std::vector<std::string> glyphs = Tags(Page(c), "Glyphs");
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_NE(Attribute(glyphs[0], "FontUri"), Attribute(glyphs[1], "FontUri"));
    size_t entries = 0;
    for (const std::string& g : glyphs) {
        const std::string indices = Attribute(g, "Indices");
        entries += 1 + std::count(indices.begin(), indices.end(), ';');
        EXPECT_NE(Part(c.package, Attribute(g, "FontUri")), "<missing>") << Attribute(g, "FontUri");
    }
    EXPECT_EQ(entries, static_cast<size_t>(count));
}

using testing::ReadPpm;

// Page 1 of the package, rendered by xpstopng and by mutool, has its ink
// where pdftoppm's rendering of the PDF has it.
void ExpectInkAsPdftoppm(const std::string& bytes, const Converted& converted) {
    support::ScratchDir dir;
    const std::string pdf_path = dir.Write("text.pdf", bytes);
    const std::string xps_path = dir.Write("text.xps", converted.package);
    const support::CommandResult r =
        support::RunCommand({"pdftoppm", "-r", "96", "-singlefile", pdf_path, dir.File("reference")});
    ASSERT_EQ(r.status, 0) << r.output;
    xps::testing::Render reference;
    ASSERT_TRUE(ReadPpm(dir.File("reference.ppm"), reference));
    for (xps::testing::Renderer renderer : {xps::testing::Renderer::e_xpstopng, xps::testing::Renderer::e_mutool}) {
        if (!xps::testing::HaveRenderer(renderer)) {
            ADD_FAILURE() << "SKIPPED check: " << xps::testing::RendererName(renderer) << " is not installed";
            continue;
        }
        const xps::testing::Render render = xps::testing::RenderPage(renderer, xps_path, 1, 96, dir.Path().string());
        ASSERT_TRUE(render.ran) << render.log;
        ASSERT_NEAR(render.width, reference.width, 1);
        ASSERT_NEAR(render.height, reference.height, 1);
        const int w = std::min(render.width, reference.width), h = std::min(render.height, reference.height);
        const auto inked = [](const xps::testing::Render& r, int x, int y) {
            const size_t i = (static_cast<size_t>(y) * r.width + x) * 3;
            return r.rgb[i] + r.rgb[i + 1] + r.rgb[i + 2] < 3 * 160;
        };
        // Ink in one render with none in the other within a pixel of it.
        const auto near = [&](const xps::testing::Render& r, int x, int y) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (x + dx >= 0 && y + dy >= 0 && x + dx < w && y + dy < h && inked(r, x + dx, y + dy))
                        return true;
            return false;
        };
        long either = 0, differ = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const bool a = inked(render, x, y), b = inked(reference, x, y);
                either += a || b;
                differ += (a && !near(reference, x, y)) || (b && !near(render, x, y));
            }
        }
        ASSERT_GT(either, 1000) << xps::testing::RendererName(renderer);
        EXPECT_LT(static_cast<double>(differ) / either, 0.03)
            << xps::testing::RendererName(renderer) << ": " << differ << " of " << either;
    }
}

TEST_F(TextTest, ATextPageLooksAsPdftoppmDrawsIt) {
    if (!support::HaveTool("pdftoppm")) KZR_SKIP_MISSING("pdftoppm");
    const std::string bytes = Document(
        {"BT /F1 24 Tf 20 150 Td (Hello) Tj 40 0 Td (World) Tj ET "
         "BT 1 0 0 rg 1 0 0 RG /F1 30 Tf 2 Tr 20 90 Td (MW) Tj ET "
         "BT /F4 40 Tf 200 20 Td (a) Tj ET "
         "q BT /F1 40 Tf 7 Tr 20 20 Td (HH) Tj ET 0 0 1 rg 0 0 300 200 re f Q"});
    ExpectInkAsPdftoppm(bytes, Convert(bytes));
}

TEST_F(TextTest, TextOutsideATextObjectLooksAsPdftoppmDrawsIt) {
    if (!support::HaveTool("pdftoppm")) KZR_SKIP_MISSING("pdftoppm");
    const std::string bytes = Document({"/F1 40 Tf 20 120 Td (Potato) Tj ET BT /F1 40 Tf 20 40 Td (Hello) Tj ET"});
    ExpectInkAsPdftoppm(bytes, Convert(bytes));
}

// A path whose vertices are labelled as they are added: the labels come
// first, as in the stream, and the path is filled and stroked whole.
TEST_F(TextTest, APathLabelledAtEachVertexIsDrawnWholeAfterItsLabels) {
    const std::string bytes = Document({PDF::testing::LabelledPolygons("F1", "B*")});
    const Converted c = Convert(bytes);
    EXPECT_TRUE(c.messages.empty()) << c.messages.front();
    const std::string page = Page(c);
    std::vector<std::string> order(1, "Canvas");
    order.insert(order.end(), 16, "Glyphs");
    order.insert(order.end(), {"Path", "/Canvas"});
    EXPECT_EQ(ElementOrder(page), order) << page;
    const std::vector<std::string> paths = Tags(page, "Path");
    ASSERT_EQ(paths.size(), 1u) << page;
    EXPECT_EQ(Attribute(paths[0], "Data"),
              "M60,20 L240,20 280,100 240,180 60,180 20,100 Z M90,50 L210,50 240,100 210,150 90,150 60,100 Z "
              "M150,70 L180,100 150,130 120,100 Z ");
    EXPECT_EQ(Attribute(paths[0], "Fill"), "#3366CC");
    EXPECT_EQ(Attribute(paths[0], "Stroke"), "#FF0000");
    const std::vector<std::string> glyphs = Tags(page, "Glyphs");
    EXPECT_EQ(Attribute(glyphs.front(), "UnicodeString"), "1");
    EXPECT_EQ(Attribute(glyphs.back(), "UnicodeString"), "16");
    if (!support::HaveTool("pdftoppm")) KZR_SKIP_MISSING("pdftoppm");
    ExpectInkAsPdftoppm(bytes, c);
}

// tests/PDF/Content/Type3BitmapGlyph.h: samples full of parentheses, which
// once cost the page its content and the run its status.
TEST_F(TextTest, AType3BitmapGlyphIsDrawnAsItsMask) {
    const std::string bytes = Document({"BT /F7 138 Tf 40 30 Td (a) Tj ET 0 0 1 rg 250 10 30 30 re f"});
    const Converted c = Convert(bytes);
    EXPECT_TRUE(c.messages.empty()) << c.messages.front();
    const std::string page = Page(c);
    // The glyph's canvas, the procedure's cm, the mask filling the unit
    // square, then the square after the text.
    EXPECT_EQ(ElementOrder(page), (std::vector<std::string>{"Canvas", "Canvas", "Canvas", "Path", "/Canvas",
                                                           "/Canvas", "Path", "/Canvas"}))
        << page;
    const std::vector<std::string> brushes = Tags(page, "ImageBrush");
    ASSERT_EQ(brushes.size(), 1u) << page;
    EXPECT_EQ(Attribute(brushes[0], "Viewbox"), "0,0,69,69");
    EXPECT_NE(Part(c.package, Attribute(brushes[0], "ImageSource")), "<missing>");
    if (!support::HaveTool("pdftoppm")) KZR_SKIP_MISSING("pdftoppm");
    ExpectInkAsPdftoppm(bytes, c);
}


// A CIDFont without a descriptor ---------------------------------------------

void CollectWarning(const char* message, void* data) { static_cast<std::vector<std::string>*>(data)->push_back(message); }

// Its glyphs come from a substitute, its text and widths stay: the run is
// written, the conversion counts as complete (nothing through the error
// callback) and a warning says what was done.
TEST(CIDFontWithoutDescriptorTest, TheTextIsKeptWithAWarning) {
    Environment environment;
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 5 0 R >> >> "
               "/Contents 4 0 R >>");
    pdf.Obj(4, Stream("", "BT /F1 20 Tf 20 100 Td <000100020003> Tj ET"));
    pdf.Obj(5, "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H /DescendantFonts [6 0 R] "
               "/ToUnicode 7 0 R >>");
    pdf.Obj(6, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) "
               "/Ordering (Identity) /Supplement 0 >> /DW 700 /W [1 [750 300]] >>");
    pdf.Obj(7, ToUnicode("<0001> <0048>\n<0002> <0069>\n<0003> <0021>\n", 3, true));
    std::vector<std::string> warnings;
    Converted c;
    c.package = testing::ConvertInMemory(pdf.Build("/Root 1 0 R"), Collect, &c, [&](TesselinkImpl& converter) {
        converter.SetWarningCallback(CollectWarning, &warnings);
    });
    EXPECT_TRUE(c.messages.empty()) << c.messages.front();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "the font DejaVuSans has no font descriptor; its glyphs come from a substitute");
    const std::vector<std::string> glyphs = Tags(Page(c), "Glyphs");
    ASSERT_EQ(glyphs.size(), 1u) << Page(c);
    EXPECT_EQ(Attribute(glyphs[0], "UnicodeString"), "Hi!");
    // No advance written: the part's own are the /W and /DW widths.
    EXPECT_EQ(Attribute(glyphs[0], "Indices"), "<none>");
    EXPECT_GT(Part(c.package, Attribute(glyphs[0], "FontUri")).size(), 32u);
}

// Type 1C subsets with a custom encoding -----------------------------------

// tests/data/Tesselink/type1c-custom-encoding.py writes these bytes: a CFF
// subset of a TeX symbol font with its own charset and Encoding (minus at
// code 0, periodcentered 1, multiply 2, arrowright 33).
const char* const kCustomEncodingCff =
    "01000401000101010E4142434445462B434D535931300001010118F81C02F81D03BD8BFA43F95005E50FEE108BF75112"
    "F411000301010B11206172726F777269676874434D53593130436F6D7075746572204D6F6465726E00000000A6007200"
    "A80187010200022100000501010D1A25344CF888BD16F824F950FC24060EF99EDEF77A15F8F7B3FCF7060EF7AAE1F759"
    "15F5F521060EF99EF7279415F87706FB86F876050EFA7CC3F77A15F97C2A06F723F709FB23F709052AFD7C070E";

std::string Unhex(const char* hex) {
    std::string out;
    for (const char* p = hex; p[0] && p[1]; p += 2) out.push_back(static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16)));
    return out;
}

// The glyph names the page shows, in order, and their text.
const char* const kShownNames[] = {"minus", "periodcentered", "multiply", "arrowright"};
const char* const kShownText = "\u2212\u00B7\u00D7\u2192";

// One page showing codes 0, 1, 2 and 33 of a simple Type1 font over the
// program, with the /Encoding entry given.
std::string CustomEncodingDocument(const std::string& encoding) {
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 5 0 R >> >> "
               "/Contents 4 0 R >>");
    pdf.Obj(4, Stream("", "BT /F1 24 Tf 20 100 Td <00010221> Tj ET"));
    std::string widths = "778 278 778";
    for (int c = 3; c < 33; ++c) widths += " 0";
    pdf.Obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+CMSY10 /FirstChar 0 /LastChar 33 /Widths [" +
                   widths + " 1000] /Encoding " + encoding + " /FontDescriptor 6 0 R >>");
    pdf.Obj(6, "<< /Type /FontDescriptor /FontName /ABCDEF+CMSY10 /Flags 4 /FontBBox [-29 -960 1116 775] "
               "/ItalicAngle -14 /Ascent 750 /Descent -960 /CapHeight 683 /StemV 40 /FontFile3 7 0 R >>");
    const std::string program = Unhex(kCustomEncodingCff);
    pdf.Obj(7, Stream("/Subtype /Type1C /Filter /ASCIIHexDecode", Hex(program) + ">"));
    return pdf.Build("/Root 1 0 R");
}

struct EncodingCase {
    const char* what;
    const char* encoding;
};

// The names of the program's own codes come through /Differences; a base
// encoding leaves FreeType's Unicode map of the program selected, whose
// codes once made the rebuild probe fail ("Invalid charcode").
const EncodingCase kEncodingCases[] = {
    {"differences alone", "<< /Type /Encoding /Differences [0 /minus /periodcentered /multiply 33 /arrowright] >>"},
    {"differences over StandardEncoding",
     "<< /Type /Encoding /BaseEncoding /StandardEncoding /Differences [0 /minus /periodcentered /multiply 33 "
     "/arrowright] >>"},
    {"differences over WinAnsiEncoding",
     "<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [0 /minus /periodcentered /multiply 33 "
     "/arrowright] >>"},
};

class CustomEncodingType1CTest : public ::testing::TestWithParam<EncodingCase> {
protected:
    Environment m_environment;
};

// UTF-8 text as code points.
std::vector<UInt32> CodePoints(const std::string& utf8) {
    std::vector<UInt32> out;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        UInt32 u = n == 1 ? c : c & (0x3F >> (n - 1));
        for (int k = 1; k < n && i + k < utf8.size(); ++k) u = (u << 6) | (utf8[i + k] & 0x3F);
        out.push_back(u);
        i += n;
    }
    return out;
}

std::string WithoutSpaces(const std::string& text) {
    std::string out;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) out.push_back(c);
    return out;
}

TEST_P(CustomEncodingType1CTest, TheTextIsEmbeddedAsAFontPart) {
    const Converted c = Convert(CustomEncodingDocument(GetParam().encoding));
    for (const std::string& m : c.messages) EXPECT_FALSE(Has(m, "cannot be embedded")) << GetParam().what << ": " << m;
    const std::vector<std::string> glyphs = Tags(Page(c), "Glyphs");
    ASSERT_EQ(glyphs.size(), 1u) << GetParam().what << "\n" << Page(c);
    EXPECT_EQ(Attribute(glyphs[0], "UnicodeString"), kShownText) << GetParam().what;
    // Black glyphs: not the transparent text over drawn outlines.
    EXPECT_EQ(Attribute(glyphs[0], "Fill"), "#000000") << GetParam().what;
    EXPECT_TRUE(Tags(Page(c), "Path").empty()) << GetParam().what;
    const std::string part = Part(c.package, Attribute(glyphs[0], "FontUri"));
    EXPECT_GT(part.size(), 32u) << GetParam().what << ": no font part";
}

// The text is the one pdftotext and MuPDF read from the PDF, and the part,
// de-obfuscated, is a font that FreeType opens and ttx dumps, whose glyph
// for each character of the run is the outline the PDF's encoding names in
// the embedded program.
TEST_P(CustomEncodingType1CTest, ThePartDrawsTheGlyphsTheEncodingNames) {
    const EncodingCase& e = GetParam();
    const std::string pdf = CustomEncodingDocument(e.encoding);
    if (!support::HaveTool("pdftotext") || !support::HaveTool("mutool"))
        KZR_SKIP_MISSING("pdftotext or mutool");
    if (PDF::testing::TtxCommand().empty()) KZR_SKIP_MISSING("ttx (python3-fonttools)");
    support::ScratchDir dir;
    const std::string path = dir.Write("in.pdf", pdf);
    const support::CommandResult poppler = support::RunCommand({"pdftotext", path, "-"});
    const support::CommandResult mupdf =
        support::RunCommand({"mutool", "draw", "-q", "-F", "txt", path}, support::ErrorOutput::e_discard);
    ASSERT_EQ(poppler.status, 0) << poppler.output;
    ASSERT_EQ(mupdf.status, 0) << mupdf.output;
    EXPECT_EQ(WithoutSpaces(poppler.output), kShownText) << e.what;
    EXPECT_EQ(WithoutSpaces(mupdf.output), kShownText) << e.what;

    const Converted c = Convert(pdf);
    const std::vector<std::string> glyphs = Tags(Page(c), "Glyphs");
    ASSERT_EQ(glyphs.size(), 1u) << e.what;
    const std::string uri = Attribute(glyphs[0], "FontUri");
    const std::string stored = Part(c.package, uri);
    const testing::Bytes program = testing::Deobfuscate(uri, testing::Bytes(stored.begin(), stored.end()));
    ASSERT_FALSE(program.empty()) << e.what;
    const PDF::testing::TtxResult ttx = PDF::testing::TtxDump(program.data(), program.size());
    EXPECT_TRUE(ttx.ok) << e.what << ": " << ttx.messages;
    const PDF::testing::MemoryFace part(program.data(), program.size());
    ASSERT_NE(part.Get(), nullptr) << e.what << ": FreeType does not open the part";
    const std::string cff = Unhex(kCustomEncodingCff);
    const PDF::testing::MemoryFace source(reinterpret_cast<const UInt8*>(cff.data()), cff.size());
    ASSERT_NE(source.Get(), nullptr);

    // A glyph is reached by its index where the run gives one, else by the
    // part's character map from its text.
    std::vector<long> indices;
    const std::string given = Attribute(glyphs[0], "Indices");
    if (given != "<none>") {
        std::istringstream entries(given);
        for (std::string entry; std::getline(entries, entry, ';');)
            indices.push_back(entry.empty() || !std::isdigit(static_cast<unsigned char>(entry[0])) ? -1 : std::stol(entry));
    }
    const std::vector<UInt32> text = CodePoints(Attribute(glyphs[0], "UnicodeString"));
    ASSERT_EQ(text.size(), std::size(kShownNames)) << e.what;
    const double scale = double(source.Get()->units_per_EM) / part.Get()->units_per_EM;
    for (size_t i = 0; i < text.size(); ++i) {
        const FT_UInt ours = i < indices.size() && indices[i] >= 0 ? FT_UInt(indices[i]) : FT_Get_Char_Index(part.Get(), text[i]);
        const FT_UInt theirs = FT_Get_Name_Index(source.Get(), const_cast<char*>(kShownNames[i]));
        ASSERT_NE(ours, 0u) << e.what << ": glyph " << i;
        ASSERT_NE(theirs, 0u) << kShownNames[i];
        const PDF::testing::Outline a = part.Glyph(ours, scale), b = source.Glyph(theirs);
        ASSERT_TRUE(a.loaded && b.loaded) << e.what << ": " << kShownNames[i];
        EXPECT_TRUE(PDF::testing::SameOutline(PDF::testing::NormalForm(a.ops, a.points),
                                              PDF::testing::NormalForm(b.ops, b.points), 1.0))
            << e.what << ": " << kShownNames[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Encodings, CustomEncodingType1CTest, ::testing::ValuesIn(kEncodingCases));

}  // namespace
}  // namespace kzr::tesselink
