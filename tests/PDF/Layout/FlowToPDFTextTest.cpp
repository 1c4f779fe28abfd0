// Text through the flow PDF output, checked with independent tools: word
// boxes and text by pdftotext, fonts by pdffonts, the embedded programs by
// fontTools' ttx.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "FontSupport/FontRequest.h"
#include "Layout/Stream/RunInfoSink.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Layout/BBoxWords.h"
#include "PDF/Layout/FlowTextFixture.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/Layout/StructTree.h"
#include "PDF/Startup/Norvance.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

using flowtext::InstalledFace;
using flowtext::LayOutRun;

// One laid-out line: where its baseline starts (points from the top left).
struct TextFigureLine {
    const InstalledFace* face;
    std::string text;
    double size;
    double x;
    double baseline;
    std::vector<Layout::PositionedGlyph> glyphs;
};

using TextFigureWord = flowtext::BBoxWord;

// Every page's words, in the order read.
std::vector<TextFigureWord> ReadBBoxWords(const std::string& html) {
    std::vector<TextFigureWord> words;
    for (const flowtext::BBoxPage& page : flowtext::ReadBBoxPages(html)) {
        const std::vector<TextFigureWord> more = flowtext::BBoxPageWords(page);
        words.insert(words.end(), more.begin(), more.end());
    }
    return words;
}

class FlowToPDFTextTest : public ::testing::Test {
protected:
    // The toolkit as the converter starts it: fonts made for requests need
    // its substitutes, and saving rebuilds fonts.
    static void SetUpTestSuite() { Norvance::Initialize(); }
    static void TearDownTestSuite() { Norvance::Terminate(); }

    // The face, or a skip naming the missing font.
    static const InstalledFace* Face(const std::string& family) {
        static std::map<std::string, InstalledFace> faces;
        auto it = faces.find(family);
        if (it == faces.end()) it = faces.emplace(family, flowtext::LoadInstalledFace(family)).first;
        return it->second.ok() ? &it->second : nullptr;
    }
};

// Words of the layout: each run of non-space characters, from its first
// glyph's origin to its last glyph's advance, and from the baseline up by
// the face's ascender and down by its descender.
std::vector<TextFigureWord> ExpectedWords(const TextFigureLine& line) {
    std::vector<TextFigureWord> out;
    const std::u32string cps = flowtext::CodePointsOf(line.text);
    size_t i = 0;
    while (i < cps.size()) {
        if (cps[i] == U' ') {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < cps.size() && cps[j] != U' ') ++j;
        TextFigureWord w{};
        w.x_min = line.x + line.glyphs[i].m_x * 0.025;
        w.x_max = line.x + (line.glyphs[j - 1].m_x + line.glyphs[j - 1].m_advance) * 0.025;
        w.text = flowtext::Utf8Of(std::u32string(cps.begin() + i, cps.begin() + j));
        FT_Face ft = line.face->face->GetFTFace();
        w.y_min = line.baseline - line.size * ft->ascender / ft->units_per_EM;
        w.y_max = line.baseline - line.size * ft->descender / ft->units_per_EM;
        out.push_back(w);
        i = j;
    }
    return out;
}

TEST_F(FlowToPDFTextTest, WordsTextAndFontsOfThreeFamilies) {
    KZR_REQUIRE_TOOL("pdftotext");
    KZR_REQUIRE_TOOL("pdffonts");
    const InstalledFace* liberation = Face("Liberation Sans");
    const InstalledFace* dejavu = Face("DejaVu Serif");
    const InstalledFace* wqy = Face("WenQuanYi Micro Hei");
    if (!liberation) KZR_SKIP_MISSING("the font Liberation Sans (fonts-liberation2)");
    if (!dejavu) KZR_SKIP_MISSING("the font DejaVu Serif (fonts-dejavu-core)");
    if (!wqy) KZR_SKIP_MISSING("the font WenQuanYi Micro Hei (fonts-wqy-microhei)");

    std::vector<TextFigureLine> lines = {
        {liberation, "Flow layout writes every glyph where it was placed", 11, 72, 100, {}},
        {liberation, "Quick brown foxes jump over 42 lazy dogs", 17.5, 90.25, 140, {}},
        {dejavu, "Grüße aus Köln: Ωμέγα, Жёлтый, naïve café", 12, 72, 200, {}},
        {dejavu, "Serif text at an odd size 9.75", 9.75, 150.5, 230, {}},
        {wqy, "中文排版 测试文字 Mixed 混合 text", 14, 72, 300, {}},
        {wqy, "流式布局 输出", 21, 80, 350, {}},
    };
    PDFDoc doc = flowtext::EmptyDocument();
    {
        flowtext::FlowTextWriter out(doc);
        out.BeginPage(612, 792);
        for (TextFigureLine& line : lines) {
            out.MovePenTo(line.x, line.baseline);
            out.SetFace(*line.face, line.size);
            line.glyphs = LayOutRun(*line.face->face, line.text, line.size);
            out.Glyphs(line.glyphs);
        }
        out.Stream().EndPage();
        out.Stream().EndDocument();
        EXPECT_EQ(out.Stream().GetFontFactory().GetFontCount(), 3u) << "one font per face";
    }
    const support::ScratchDir dir("kzr-flowtext");
    const std::string path = flowtext::SaveDocument(doc, dir, "text.pdf");

    KZR_REQUIRE_TOOL("qpdf");
    const support::CommandResult check = support::RunCommand({"qpdf", "--check", path});
    EXPECT_EQ(check.status, 0) << check.output;

    // Words: text equal, boxes within 0.05 pt of the layout.
    const support::CommandResult bbox = support::RunCommand({"pdftotext", "-bbox", path, "-"});
    ASSERT_EQ(bbox.status, 0) << bbox.output;
    const std::vector<TextFigureWord> words = ReadBBoxWords(bbox.output);
    std::vector<std::pair<TextFigureWord, double>> expected;
    for (const TextFigureLine& line : lines)
        for (const TextFigureWord& w : ExpectedWords(line)) expected.emplace_back(w, line.baseline);
    // Readers box a word from the baseline by the face's ascender and
    // descender, the line metrics the layout gave the font.
    ASSERT_EQ(words.size(), expected.size()) << bbox.output;
    double worst = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        const TextFigureWord& want = expected[i].first;
        const TextFigureWord& got = words[i];
        EXPECT_EQ(got.text, want.text) << i;
        EXPECT_NEAR(got.x_min, want.x_min, 0.05) << want.text;
        EXPECT_NEAR(got.x_max, want.x_max, 0.05) << want.text;
        EXPECT_NEAR(got.y_min, want.y_min, 0.05) << want.text;
        EXPECT_NEAR(got.y_max, want.y_max, 0.05) << want.text;
        worst = std::max({worst, std::fabs(got.x_min - want.x_min), std::fabs(got.x_max - want.x_max),
                          std::fabs(got.y_min - want.y_min), std::fabs(got.y_max - want.y_max)});
    }
    std::printf("words compared: %zu, worst deviation %.4f pt\n", words.size(), worst);

    // Fonts: one embedded CIDFontType2 per face, a subset, with its text
    // map, nothing else.
    const support::CommandResult fonts = support::RunCommand({"pdffonts", path});
    ASSERT_EQ(fonts.status, 0) << fonts.output;
    const std::vector<std::string> font_lines = support::OutputLines(fonts.output);
    ASSERT_EQ(font_lines.size(), 5u) << fonts.output;
    for (size_t i = 2; i < font_lines.size(); ++i) {
        EXPECT_NE(font_lines[i].find("CID TrueType"), std::string::npos) << font_lines[i];
        EXPECT_NE(font_lines[i].find("Identity-H       yes yes yes"), std::string::npos) << font_lines[i];
    }

    // Each embedded program, taken out of the file by pikepdf, parses in
    // fontTools' ttx as a whole.
    if (support::RunCommand({support::Python(), "-c", "import fontTools.ttx, pikepdf"}, support::ErrorOutput::e_discard)
            .status != 0)
        KZR_SKIP_MISSING("fontTools and pikepdf (python3-fonttools, python3-pikepdf)");
    // The programs are cut down to the glyphs shown, glyph indices kept:
    // as many glyphs as the installed font, those used with their outlines,
    // few others; the text maps hold the glyphs shown only.
    const std::string script =
        "import pikepdf, sys\n"
        "from fontTools.ttLib import TTFont\n"
        "pdf = pikepdf.open(sys.argv[1])\n"
        "faces = {}\n"
        "for arg in sys.argv[3:]:\n"
        "    name, path, ids = arg.split('=')\n"
        "    faces[name] = (path, [int(i) for i in ids.split(',')])\n"
        "n = 0\n"
        "for page in pdf.pages:\n"
        "    for name, font in page.Resources.Font.items():\n"
        "        d = font.DescendantFonts[0]\n"
        "        assert d.Subtype == '/CIDFontType2', d.Subtype\n"
        "        out = '%s/font%d.ttf' % (sys.argv[2], n)\n"
        "        open(out, 'wb').write(d.FontDescriptor.FontFile2.read_bytes())\n"
        "        tag, base = str(font.BaseFont)[1:].split('+')\n"
        "        assert len(tag) == 6 and tag.isupper(), tag\n"
        "        path, ids = faces[base]\n"
        "        orig = TTFont(path, fontNumber=0)\n"
        "        cut = TTFont(out)\n"
        "        order = orig.getGlyphOrder()\n"
        "        assert len(cut.getGlyphOrder()) == len(order), 'glyph count'\n"
        "        for i in ids:\n"
        "            g = orig['glyf'][order[i]]\n"
        "            c = cut['glyf'][cut.getGlyphOrder()[i]]\n"
        "            assert c.numberOfContours == g.numberOfContours, (path, i, g.numberOfContours, c.numberOfContours)\n"
        "        kept = sum(1 for g in cut.getGlyphOrder() if cut['glyf'][g].numberOfContours != 0)\n"
        "        assert kept <= 2 * len(ids) + 1, (kept, len(ids))\n"
        "        cmap = font.ToUnicode.read_bytes().decode('latin-1')\n"
        "        entries = [l for l in cmap.split('\\n') if l.startswith('<') and '> <' in l and l != '<0000> <FFFF>']\n"
        "        assert 0 < len(entries) <= len(ids), (len(entries), len(ids))\n"
        "        n += 1\n"
        "print(n)\n";
    std::vector<std::string> argv = {support::Python(), "-c", script, path, dir.Path().string()};
    for (const InstalledFace* face : {liberation, dejavu, wqy}) {
        std::set<Int32> ids;
        for (const TextFigureLine& line : lines)
            if (line.face == face)
                for (const Layout::PositionedGlyph& g : line.glyphs) ids.insert(g.m_glyph);
        std::string list;
        for (const Int32 id : ids) list += (list.empty() ? "" : ",") + std::to_string(id);
        argv.push_back(face->face->GetPostScriptName() + "=" + face->path + "=" + list);
    }
    const support::CommandResult extracted = support::RunCommand(argv);
    ASSERT_EQ(extracted.status, 0) << extracted.output;
    ASSERT_EQ(extracted.output, "3\n");
    for (int i = 0; i < 3; ++i) {
        const std::string font = dir.File("font" + std::to_string(i) + ".ttf");
        const support::CommandResult ttx = support::RunCommand({support::Python(), "-m", "fontTools.ttx", "-q", "-o", font + ".ttx", font});
        EXPECT_EQ(ttx.status, 0) << ttx.output;
        EXPECT_NE(support::ReadFile(font + ".ttx").find("</ttFont>"), std::string::npos) << font;
    }
}

// Glyph origins as mutool trace reads them: x, y in PDF points.
struct TracedGlyph {
    double x, y;
    std::string unicode;
};

std::vector<TracedGlyph> TraceGlyphs(const std::string& path) {
    const support::CommandResult r = support::RunCommand({"mutool", "trace", path}, support::ErrorOutput::e_discard);
    std::vector<TracedGlyph> out;
    const std::regex g(R"re(<g unicode="([^"]*)" glyph="[^"]*" x="([-0-9.e]+)" y="([-0-9.e]+)")re");
    for (auto it = std::sregex_iterator(r.output.begin(), r.output.end(), g); it != std::sregex_iterator(); ++it)
        out.push_back({std::stod((*it)[2]), std::stod((*it)[3]), (*it)[1]});
    return out;
}

std::string PlainText(const std::string& path) {
    support::CommandResult r = support::RunCommand({"pdftotext", "-nopgbrk", path, "-"});
    while (!r.output.empty() && (r.output.back() == '\n' || r.output.back() == ' ')) r.output.pop_back();
    return r.output;
}

size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// A character the face has no glyph for reaches the PDF as glyph 0, and a
// character before the run's first glyph has no glyph at all: both keep
// their text (ActualText) and are reported.
TEST_F(FlowToPDFTextTest, CharactersWithoutGlyphKeepTheirTextAndAreReported) {
    KZR_REQUIRE_TOOL("pdftotext");
    const InstalledFace* face = Face("Liberation Sans");
    if (!face) KZR_SKIP_MISSING("the font Liberation Sans (fonts-liberation2)");
    std::vector<Layout::PositionedGlyph> run = LayOutRun(*face->face, "A\u4E2DB", 12);
    ASSERT_EQ(run[1].m_glyph, 0) << "the face has no CJK glyph";
    run.insert(run.begin(), Layout::PositionedGlyph{0, 0, -1, 0, 'X', 1});
    PDFDoc doc = flowtext::EmptyDocument();
    Layout::RunInfoSink info;
    {
        flowtext::FlowTextWriter out(doc);
        out.Stream().SetRunInfo(&info);
        out.RunPage(300, 100, 20, 50, *face, 12, run);
        out.Stream().EndDocument();
        EXPECT_EQ(out.Stream().GetTextState().GetUncoveredCount(), 1u);
    }
    const support::ScratchDir dir("kzr-flowtext");
    const std::string path = flowtext::SaveDocument(doc, dir, "uncovered.pdf");
    EXPECT_EQ(PlainText(path), "XA\u4E2DB");
    const std::string report(info.GetResult().data(), info.GetResult().size());
    EXPECT_NE(report.find("U+4E2D"), std::string::npos) << report;
}

// One glyph for several characters (a ligature) and several glyphs for one
// character (a base and a mark) each carry their text on the glyphs; the
// ligature's ActualText does not depend on the font's own table.
TEST_F(FlowToPDFTextTest, LigaturesAndClustersCarryActualText) {
    KZR_REQUIRE_TOOL("pdftotext");
    if (!flowtext::HavePikepdf()) KZR_SKIP_MISSING("pikepdf (python3-pikepdf)");
    const InstalledFace* face = Face("DejaVu Sans");
    if (!face) KZR_SKIP_MISSING("the font DejaVu Sans (fonts-dejavu-core)");
    // "office é": o, the ffi ligature standing for f f i, c, e, space, then
    // e and a combining acute drawn as two glyphs for one character.
    std::vector<Layout::PositionedGlyph> run = LayOutRun(*face->face, "o\uFB03ce e\u0301", 12);
    ASSERT_NE(run[1].m_glyph, 0);
    run[1].m_character = 'f';
    run[1].m_byte_count = 3;
    run.insert(run.begin() + 2, {Layout::PositionedGlyph{run[2].m_x, 0, -1, 0, 'f', 0},
                                 Layout::PositionedGlyph{run[2].m_x, 0, -1, 0, 'i', 0}});
    // The shaper's form of a precomposed letter drawn as base and mark.
    run[run.size() - 2].m_character = 0xE9;
    run[run.size() - 2].m_byte_count = 2;
    run.back().m_character = 0;
    run.back().m_byte_count = 0;
    run.back().m_x = run[run.size() - 2].m_x;
    PDFDoc doc = flowtext::EmptyDocument();
    {
        flowtext::FlowTextWriter out(doc);
        out.RunPage(300, 100, 20, 50, *face, 12, run);
        out.Stream().EndDocument();
    }
    const support::ScratchDir dir("kzr-flowtext");
    const std::string path = flowtext::SaveDocument(doc, dir, "ligature.pdf");
    const std::string content = flowtext::PageContent(path, 0);
    EXPECT_EQ(CountOf(content, "/ActualText"), 2u) << content;
    EXPECT_EQ(CountOf(content, "BDC"), CountOf(content, "EMC")) << content;
    EXPECT_EQ(PlainText(path), "office \u00E9") << content;
}

// Glyph-index runs put every glyph at its layout position: a run whose
// positions follow the advances needs one text matrix and no adjustment;
// positions off the advances are reached by adjustments whose rounding
// never adds up; a second baseline starts a new matrix.
TEST_F(FlowToPDFTextTest, GlyphsLandOnTheirLayoutPositions) {
    KZR_REQUIRE_TOOL("mutool");
    if (!flowtext::HavePikepdf()) KZR_SKIP_MISSING("pikepdf (python3-pikepdf)");
    const InstalledFace* face = Face("Liberation Sans");
    if (!face) KZR_SKIP_MISSING("the font Liberation Sans (fonts-liberation2)");
    // At 25 pt a thousandth of the size is one layout unit, so advances
    // rounded to layout units are the font's widths.
    const std::vector<Layout::PositionedGlyph> plain = LayOutRun(*face->face, "abc", 25);
    // The same glyphs placed freely: tighter, looser by 0.3 em, by odd
    // fractions of a unit, and one on a raised baseline.
    std::vector<Layout::PositionedGlyph> spread = LayOutRun(*face->face, "Kerning test", 12);
    const Int32 steps[] = {0, -7, 144, 3, 1, -2, 5, 0, 11, -13, 1, 2};
    Int32 shift = 0;
    for (size_t i = 0; i < spread.size(); ++i) {
        shift += steps[i % 12];
        spread[i].m_x += shift;
    }
    spread[8].m_y = -60;
    PDFDoc doc = flowtext::EmptyDocument();
    {
        flowtext::FlowTextWriter out(doc);
        out.RunPage(300, 200, 20, 50, *face, 25, plain);
        out.RunPage(300, 200, 20.5, 80.25, *face, 12, spread);
        out.Stream().EndDocument();
    }
    const support::ScratchDir dir("kzr-flowtext");
    const std::string path = flowtext::SaveDocument(doc, dir, "positions.pdf");
    const std::string first = flowtext::PageContent(path, 0);
    EXPECT_EQ(CountOf(first, " Tm"), 1u) << first;
    EXPECT_EQ(first.find(" TJ"), std::string::npos) << "no adjustment: " << first;

    const std::vector<TracedGlyph> traced = TraceGlyphs(path);
    ASSERT_EQ(traced.size(), plain.size() + spread.size());
    for (size_t i = 0; i < traced.size(); ++i) {
        const bool second = i >= plain.size();
        const Layout::PositionedGlyph& g = second ? spread[i - plain.size()] : plain[i];
        const double x = (second ? 20.5 : 20) + g.m_x * 0.025;
        const double y = 200 - (second ? 80.25 : 50) - g.m_y * 0.025;
        // Adjustments are whole thousandths of the size: half of one at most.
        EXPECT_NEAR(traced[i].x, x, 0.0005 * (second ? 12 : 25) + 1e-4) << i;
        EXPECT_NEAR(traced[i].y, y, 0.001) << i;
    }
    const std::string second = flowtext::PageContent(path, 1);
    EXPECT_EQ(CountOf(second, " Tm"), 3u) << "a new matrix for the raised glyph and the one after: " << second;
}

// A position move without an open page begins a letter page at its top
// left; between two runs of an open text object it places the second run at
// the moved pen; with the page open a move of nothing changes nothing.
TEST_F(FlowToPDFTextTest, PositionMovesBeginALetterPageAndPlaceTheNextRun) {
    KZR_REQUIRE_TOOL("mutool");
    const InstalledFace* face = Face("Liberation Sans");
    if (!face) KZR_SKIP_MISSING("the font Liberation Sans (fonts-liberation2)");
    const std::vector<Layout::PositionedGlyph> run = LayOutRun(*face->face, "ab", 20);
    PDFDoc doc = flowtext::EmptyDocument();
    {
        flowtext::FlowTextWriter out(doc);
        FlowToPDFStream& stream = out.Stream();
        stream.MovePosition(2000, 4000);
        ASSERT_TRUE(stream.IsPageOpen());
        EXPECT_DOUBLE_EQ(stream.GetPageWidth(), 612.0);
        EXPECT_DOUBLE_EQ(stream.GetPenX(), 50.0);
        EXPECT_DOUBLE_EQ(stream.GetPenY(), 692.0);
        out.SetFace(*face, 20);
        out.Glyphs(run);
        EXPECT_TRUE(stream.GetTextState().IsTextObjectOpen());
        stream.MovePosition(4000, 1200);
        EXPECT_DOUBLE_EQ(stream.GetPenX(), 150.0);
        EXPECT_DOUBLE_EQ(stream.GetPenY(), 662.0);
        out.Glyphs(run);
        stream.MovePosition(0, 0);
        EXPECT_EQ(stream.GetPageCount(), 1u);
        stream.EndPage();
        stream.EndDocument();
    }
    const support::ScratchDir dir("kzr-flowtext");
    const std::string path = flowtext::SaveDocument(doc, dir, "moves.pdf");
    const std::vector<TracedGlyph> traced = TraceGlyphs(path);
    ASSERT_EQ(traced.size(), 2 * run.size());
    for (size_t i = 0; i < traced.size(); ++i) {
        const bool second = i >= run.size();
        const Layout::PositionedGlyph& g = run[i % run.size()];
        EXPECT_NEAR(traced[i].x, (second ? 150 : 50) + g.m_x * 0.025, 0.01 + 1e-4) << i;
        EXPECT_NEAR(traced[i].y, second ? 662 : 692, 0.001) << i;
    }
}

// One PDF font per face: faces of the same name and data length share it,
// a face whose data differs in length gets its own.
TEST_F(FlowToPDFTextTest, OneFontPerFaceNameAndDataLength) {
    const InstalledFace* face = Face("Liberation Sans");
    if (!face) KZR_SKIP_MISSING("the font Liberation Sans (fonts-liberation2)");
    const std::shared_ptr<FT::FreeTypeLibrary> library = FT::GetFreeTypeLibrary();
    ASSERT_TRUE(library);
    FT::FreeTypeFace same(*library, face->bytes.data(), static_cast<UInt32>(face->bytes.size()), FT::kMeasuringSizeKey);
    std::vector<unsigned char> padded = face->bytes;
    padded.resize(padded.size() + 4, 0);
    FT::FreeTypeFace longer(*library, padded.data(), static_cast<UInt32>(padded.size()), FT::kMeasuringSizeKey);
    PDFDoc doc = flowtext::EmptyDocument();
    flowtext::FlowTextWriter out(doc);
    out.BeginPage(100, 100);
    FontRequest request;
    request.SetFamilyName("Liberation Sans");
    const Int32 metrics[3] = {400, -100, 0};
    out.Stream().SetFont(request, metrics, reinterpret_cast<FreeTypeFace*>(face->face.get()));
    const Font first = out.Stream().GetTextState().m_font;
    out.Stream().SetFont(request, metrics, reinterpret_cast<FreeTypeFace*>(&same));
    EXPECT_EQ(out.Stream().GetFontFactory().GetFontCount(), 1u);
    EXPECT_EQ(out.Stream().GetTextState().m_font.GetImpl(), first.GetImpl());
    out.Stream().SetFont(request, metrics, reinterpret_cast<FreeTypeFace*>(&longer));
    EXPECT_EQ(out.Stream().GetFontFactory().GetFontCount(), 2u);
    EXPECT_EQ(out.Stream().GetTextState().m_text_mode, TextOutputState::kGlyphIndexMode);
    // The line extent links get comes from the metrics, signs ignored.
    EXPECT_DOUBLE_EQ(out.Stream().GetLineHeight(), 12.5);
    EXPECT_DOUBLE_EQ(out.Stream().GetDescent(), 2.5);
    out.Stream().EndPage();
}

// A regular face asked for bold is stroked with its fill colour at a
// 35th of the size (fill and stroke), unless the colour is transparent; a
// face asked for italic is slanted.
TEST_F(FlowToPDFTextTest, SyntheticBoldAndItalic) {
    if (!flowtext::HavePikepdf()) KZR_SKIP_MISSING("pikepdf (python3-pikepdf)");
    const InstalledFace* face = Face("Liberation Sans");
    if (!face) KZR_SKIP_MISSING("the font Liberation Sans (fonts-liberation2)");
    struct Case {
        UInt16 style;
        UInt32 fill;
        bool stroked;
        bool slanted;
    };
    const Case cases[] = {
        {StyleBits::kBold, 0xFF102030u, true, false},
        {StyleBits::kBold, 0x00102030u, false, false},
        {StyleBits::kItalic, 0xFF000000u, false, true},
        {0, 0xFF000000u, false, false},
    };
    const support::ScratchDir dir("kzr-flowtext");
    for (const Case& c : cases) {
        PDFDoc doc = flowtext::EmptyDocument();
        {
            flowtext::FlowTextWriter out(doc);
            out.BeginPage(200, 100);
            out.MovePenTo(10, 50);
            out.Stream().GetTextState().m_fill_color = c.fill;
            out.SetFace(*face, 10, c.style);
            const TextOutputState& text = out.Stream().GetTextState();
            EXPECT_DOUBLE_EQ(text.m_outline_width, c.style == StyleBits::kBold ? 10.0 / 35 : 0.0) << c.style;
            EXPECT_EQ(text.m_skew, c.slanted ? 0.3333 : 0.0);
            out.Glyphs(LayOutRun(*face->face, "Bold", 10));
            out.Stream().EndPage();
            out.Stream().EndDocument();
        }
        const std::string content = flowtext::PageContent(flowtext::SaveDocument(doc, dir, "b.pdf"), 0);
        EXPECT_EQ(content.find("2 Tr") != std::string::npos, c.stroked) << content;
        EXPECT_EQ(content.find(" .3333 ") != std::string::npos || content.find(" 0.3333 ") != std::string::npos,
                  c.slanted)
            << content;
    }
}

// A page-count field stands in for the run after its request: one form,
// shared by every page that places it, shows the final count (pages plus
// the offset); the next run draws as usual.
TEST_F(FlowToPDFTextTest, PageCountFieldShowsTheFinalCount) {
    KZR_REQUIRE_TOOL("pdftotext");
    if (!flowtext::HavePikepdf()) KZR_SKIP_MISSING("pikepdf (python3-pikepdf)");
    const InstalledFace* face = Face("Liberation Sans");
    if (!face) KZR_SKIP_MISSING("the font Liberation Sans (fonts-liberation2)");
    PDFDoc doc = flowtext::EmptyDocument();
    {
        flowtext::FlowTextWriter out(doc);
        for (int page = 0; page < 9; ++page) {
            out.BeginPage(200, 100);
            out.MovePenTo(20, 50);
            out.SetFace(*face, 12);
            out.Glyphs(LayOutRun(*face->face, "of", 12));
            out.MovePenTo(40, 50);
            out.Stream().RequestPageCountField(",1");
            out.Glyphs(LayOutRun(*face->face, "##", 12));
            EXPECT_FALSE(out.Stream().HasPageCountOverride());
            out.MovePenTo(60, 50);
            out.Glyphs(LayOutRun(*face->face, "pages", 12));
            out.Stream().EndPage();
        }
        out.Stream().EndDocument();
        ASSERT_EQ(out.Stream().GetPageCountFields().size(), 1u);
        EXPECT_EQ(out.Stream().GetPageCountFields()[0].text, "10");
    }
    const support::ScratchDir dir("kzr-flowtext");
    const std::string path = flowtext::SaveDocument(doc, dir, "count.pdf");
    for (int page = 1; page <= 9; ++page) {
        support::CommandResult text = support::RunCommand(
            {"pdftotext", "-f", std::to_string(page), "-l", std::to_string(page), "-nopgbrk", path, "-"});
        EXPECT_EQ(text.output.substr(0, text.output.find_last_not_of("\n ") + 1), "of 10 pages") << page;
    }
    const support::CommandResult forms = support::RunCommand(
        {support::Python(), "-c",
         "import pikepdf, sys\n"
         "pdf = pikepdf.open(sys.argv[1])\n"
         "print(len({x.objgen for p in pdf.pages for k, x in p.Resources.XObject.items()}))\n",
         path});
    EXPECT_EQ(forms.output, "1\n") << "one form for all pages";
    // What follows the field is drawn where the layout put it.
    KZR_REQUIRE_TOOL("mutool");
    const std::vector<TracedGlyph> traced = TraceGlyphs(path);
    ASSERT_EQ(traced.size(), 9u * (2 + 2 + 5));
    EXPECT_NEAR(traced[4].x, 60, 1e-3) << traced[4].unicode;
    EXPECT_NEAR(traced[4].y, 50, 1e-3) << traced[4].unicode;
    const std::string content = flowtext::PageContent(path, 0);
    EXPECT_NE(content.find("1 0 0 1 40 50 cm"), std::string::npos) << "the field at the pen: " << content;
}

// A font element without a face gives a font made for the request, whose
// codes are Unicode: each run is fitted to its laid-out width (one
// character never, four and more fully), and a space carries its whole
// advance, whatever the font's space is.
TEST_F(FlowToPDFTextTest, UnicodeRunsFitTheirAdvances) {
    KZR_REQUIRE_TOOL("mutool");
    if (!flowtext::HavePikepdf()) KZR_SKIP_MISSING("pikepdf (python3-pikepdf)");
    PDFDoc doc = flowtext::EmptyDocument();
    const double size = 20;
    std::vector<std::vector<Layout::PositionedGlyph>> runs;
    double factor_two = 0;
    {
        flowtext::FlowTextWriter out(doc);
        FlowToPDFStream& s = out.Stream();
        out.BeginPage(300, 200);
        s.GetTextState().m_font_size = size;
        FontRequest request;
        request.SetFamilyName("Liberation Sans");
        const Int32 metrics[3] = {720, -180, 0};
        s.SetFont(request, metrics, nullptr);
        ASSERT_EQ(s.GetTextState().m_text_mode, TextOutputState::kUnicodeMode);
        const Font font = s.GetTextState().m_font;
        // Advances from the font's widths, scaled by `scale`.
        auto run = [&](const std::u32string& text, double scale, double space) {
            std::vector<Layout::PositionedGlyph> glyphs;
            Int32 x = 0;
            for (const char32_t c : text) {
                const double w = c == U' ' ? space : font.GetWidth(static_cast<UInt32>(c)) * size / 1000 * scale;
                const Int32 advance = static_cast<Int32>(std::lround(w * 40));
                glyphs.push_back({x, 0, 1, advance, static_cast<Int32>(c), 1});
                x += advance;
            }
            return glyphs;
        };
        runs.push_back(run(U"W", 1 / 1.1, 0));            // one character: not fitted
        runs.push_back(run(U"AV", 1 / 1.1, 0));           // two: a third of the way
        runs.push_back(run(U"A  B", 1.0, 31.5));          // spaces take their advance
        double natural = 0, laid = 0;
        for (const Layout::PositionedGlyph& g : runs[1]) {
            natural += font.GetWidth(static_cast<UInt32>(g.m_character)) * size / 1000;
            laid += g.m_advance * 0.025;
        }
        factor_two = (laid / natural) / 3 + 2.0 / 3;
        double y = 40;
        for (const auto& glyphs : runs) {
            out.MovePenTo(20, y);
            out.Glyphs(glyphs);
            y += 40;
        }
        s.EndPage();
        s.EndDocument();
    }
    const support::ScratchDir dir("kzr-flowtext");
    const std::string path = flowtext::SaveDocument(doc, dir, "unicode.pdf");
    const std::string content = flowtext::PageContent(path, 0);
    std::vector<double> scales;
    const std::regex tm(R"re(([-0-9.]+) [-0-9.]+ [-0-9.]+ [-0-9.]+ [-0-9.]+ [-0-9.]+ Tm)re");
    for (auto it = std::sregex_iterator(content.begin(), content.end(), tm); it != std::sregex_iterator(); ++it)
        scales.push_back(std::stod((*it)[1]));
    ASSERT_EQ(scales.size(), 3u) << content;
    EXPECT_DOUBLE_EQ(scales[0], 1.0);
    EXPECT_NEAR(scales[1], factor_two, 1e-4);
    EXPECT_NEAR(scales[2], 1.0, 1e-3);
    const std::vector<TracedGlyph> traced = TraceGlyphs(path);
    ASSERT_EQ(traced.size(), 4u + 3u);  // mutool shows every code, spaces too
    EXPECT_NEAR(traced.back().x, 20 + runs[2][3].m_x * 0.025, 0.02) << "B after the spaces' advances";
}

// Glyph records are untrusted: any glyph index, character, position and
// advance, any text state, in either mode, gives a file qpdf reads without
// complaint and balanced marked content.
TEST_F(FlowToPDFTextTest, DamagedGlyphRecordsStillGiveAValidFile) {
    KZR_REQUIRE_TOOL("qpdf");
    if (!flowtext::HavePikepdf()) KZR_SKIP_MISSING("pikepdf (python3-pikepdf)");
    const InstalledFace* face = Face("DejaVu Sans");
    if (!face) KZR_SKIP_MISSING("the font DejaVu Sans (fonts-dejavu-core)");
    UInt64 seed = 0x9E3779B97F4A7C15ull;
    auto next = [&seed]() {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    const Int32 extremes[] = {0, -1, 1, 0x7FFFFFFF, -0x7FFFFFFF - 1, 0xFFFF, 0x10000, 0x10FFFF, 0x110000, 0xD800};
    auto value = [&](Int32 range) {
        const UInt64 r = next();
        return (r & 3) == 0 ? extremes[(r >> 2) % 10] : static_cast<Int32>((r >> 8) % UInt64(range)) - range / 8;
    };
    PDFDoc doc = flowtext::EmptyDocument();
    {
        flowtext::FlowTextWriter out(doc);
        FlowToPDFStream& s = out.Stream();
        out.BeginPage(300, 300);
        for (int run = 0; run < 60; ++run) {
            out.MovePenTo(20 + run % 7, 20 + run * 4);
            TextOutputState& text = s.GetTextState();
            text.m_font_size = run % 9 == 0 ? 0 : run % 11 == 0 ? -3 : 4 + run % 13;
            text.m_stretch = run % 10 == 0 ? std::nan("") : run % 5 == 0 ? 0 : 1;
            text.m_char_spacing = value(400);
            text.m_direction = static_cast<UInt8>(next() % 4);
            FontRequest request;
            request.SetFamilyName("DejaVu Sans");
            const Int32 metrics[3] = {value(2000), value(2000), 0};
            s.SetFont(request, metrics, run % 3 == 0 ? nullptr : reinterpret_cast<FreeTypeFace*>(face->face.get()));
            std::vector<Layout::PositionedGlyph> glyphs(1 + next() % 12);
            for (Layout::PositionedGlyph& g : glyphs)
                g = {value(4000), value(400), value(7000), value(800), value(0x300), value(5)};
            out.Glyphs(glyphs);
        }
        s.EndPage();
        s.EndDocument();
    }
    const support::ScratchDir dir("kzr-flowtext");
    const std::string path = flowtext::SaveDocument(doc, dir, "damaged.pdf");
    const support::CommandResult check = support::RunCommand({"qpdf", "--check", path});
    EXPECT_EQ(check.status, 0) << check.output;
    const std::string content = flowtext::PageContent(path, 0);
    EXPECT_EQ(CountOf(content, "BDC"), CountOf(content, "EMC"));
    EXPECT_EQ(CountOf(content, "BT"), CountOf(content, "ET"));
}

// A stream made without document and writer (its helpers only) refuses
// text with an error instead of writing through nothing; links and
// anchors are only recorded.
TEST_F(FlowToPDFTextTest, StreamWithoutWriterRefusesText) {
    FlowToPDFStream stream;
    stream.OpenLink("@3");
    stream.RecordAnchor(Layout::ParseTagDescriptor(StringRef("<<#H1::3>>Title")));
    stream.CloseLink();
    EXPECT_EQ(stream.GetAnchors().size(), 1u);
    const Layout::PositionedGlyph glyph{0, 0, 5, 100, 'A', 1};
    EXPECT_THROW(stream.AddGlyphs(Layout::PositionedGlyphSpan{&glyph, 1}), Common::Exception);
    FontRequest request;
    request.SetFamilyName("Liberation Sans");
    const Int32 metrics[3] = {400, -100, 0};
    EXPECT_THROW(stream.SetFont(request, metrics, nullptr), Common::Exception);
}

// A ligature glyph the font has no text for gets a supplementary text map
// entry with all its characters (merged into the font's map at save); one
// the font maps already gets none.
TEST_F(FlowToPDFTextTest, UnmappedLigatureGlyphGetsASupplementEntry) {
    KZR_REQUIRE_TOOL("pdftotext");
    const InstalledFace* face = Face("DejaVu Sans");
    if (!face) KZR_SKIP_MISSING("the font DejaVu Sans (fonts-dejavu-core)");
    PDFDoc doc = flowtext::EmptyDocument();
    std::string key_unmapped, key_mapped;
    {
        flowtext::FlowTextWriter out(doc);
        out.BeginPage(300, 100);
        out.MovePenTo(20, 50);
        out.SetFace(*face, 12);
        const Font font = out.Stream().GetTextState().m_font;
        // The first glyph no character of the face reaches.
        UInt32 unmapped = 0;
        for (UInt32 g = 1; g < static_cast<UInt32>(face->face->GetFTFace()->num_glyphs) && !unmapped; ++g) {
            Unicode units[4];
            Int32 n = 0;
            if (!font.MapToUnicode(g, units, 4, &n, true)) unmapped = g;
        }
        ASSERT_NE(unmapped, 0u);
        const Int32 ffi = static_cast<Int32>(face->face->GetGlyphIndex(0xFB03));
        std::vector<Layout::PositionedGlyph> run = {
            {0, 0, static_cast<Int32>(unmapped), 300, 'f', 2}, {0, 0, -1, 0, 'i', 0},
            {300, 0, ffi, 400, 'f', 3},                        {300, 0, -1, 0, 'f', 0},
            {300, 0, -1, 0, 'i', 0}};
        out.Glyphs(run);
        char key[8];
        std::snprintf(key, sizeof key, "%04X", unmapped);
        key_unmapped = key;
        std::snprintf(key, sizeof key, "%04X", static_cast<UInt32>(ffi));
        key_mapped = key;
        SDF::Obj* sup = font.GetImpl()->GetSDFObj()->Resolve(true)->FindObj(SDF::Name("__toUnicodeSup"));
        ASSERT_TRUE(sup && sup->IsDict());
        SDF::Obj* entry = sup->FindObj(SDF::Name(key_unmapped.c_str()));
        ASSERT_TRUE(entry && entry->IsString());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry->GetBuffer()), entry->Size()), "fi");
        EXPECT_EQ(sup->FindObj(SDF::Name(key_mapped.c_str())), nullptr) << "the font maps the ffi glyph";
        out.Stream().EndPage();
        out.Stream().EndDocument();
    }
    const support::ScratchDir dir("kzr-flowtext");
    // The words may be apart: the glyphs' widths are not the advances.
    std::string text = PlainText(flowtext::SaveDocument(doc, dir, "supplement.pdf"));
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    EXPECT_EQ(text, "fiffi");
}

}  // namespace
}  // namespace kzr::PDF
