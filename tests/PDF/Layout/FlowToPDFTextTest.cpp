// Text through the flow PDF output, checked with independent tools: word
// boxes and text by pdftotext, fonts by pdffonts, the embedded programs by
// fontTools' ttx.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "FontSupport/FontRequest.h"
#include "Layout/Stream/RunInfoSink.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Font/FontGenerator.h"
#include "PDF/Layout/FlowTextFixture.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "SDF/FontRegeneration.h"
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

// A word as pdftotext -bbox gives it (points, y from the top).
struct TextFigureWord {
    double x_min, y_min, x_max, y_max;
    std::string text;
};

std::vector<TextFigureWord> ReadBBoxWords(const std::string& html) {
    std::vector<TextFigureWord> words;
    const std::regex word(
        R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        words.push_back({std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), m[5]});
    }
    return words;
}

// The drives: a layout pen moved to each line, the font, the run.
class TextFigureWriter {
public:
    explicit TextFigureWriter(PDFDoc& doc) : m_stream(doc, m_writer, 1, false) { m_stream.SetPageMode(true); }

    FlowToPDFStream& Stream() { return m_stream; }

    void BeginPage(double width, double height) {
        m_stream.BeginPage(static_cast<Int32>(width * 40), static_cast<Int32>(height * 40));
        m_x = 0;
        m_y = 0;
    }
    void MovePenTo(double x, double y) {
        const Int32 tx = static_cast<Int32>(std::lround(x * 40)), ty = static_cast<Int32>(std::lround(y * 40));
        m_stream.MoveTo(tx - m_x, ty - m_y);
        m_x = tx;
        m_y = ty;
    }
    void SetFace(const InstalledFace& face, double size, UInt16 style = 0) {
        m_stream.GetTextState().m_font_size = size;
        FontRequest request;
        request.SetFamilyName(face.family);
        if (style) request.AddStyle(style);
        FT_Face ft = face.face->GetFTFace();
        const Int32 metrics[3] = {static_cast<Int32>(std::lround(ft->ascender * size * 40.0 / ft->units_per_EM)),
                                  static_cast<Int32>(std::lround(ft->descender * size * 40.0 / ft->units_per_EM)), 0};
        m_stream.SetFont(request, metrics, reinterpret_cast<FreeTypeFace*>(face.face.get()));
    }
    void Glyphs(const std::vector<Layout::PositionedGlyph>& glyphs) {
        m_stream.AddGlyphs(Layout::PositionedGlyphSpan{glyphs.data(), static_cast<UInt32>(glyphs.size())});
    }
    void Line(TextFigureLine& line) {
        MovePenTo(line.x, line.baseline);
        SetFace(*line.face, line.size);
        line.glyphs = LayOutRun(*line.face->face, line.text, line.size);
        Glyphs(line.glyphs);
    }

private:
    ElementWriter m_writer;
    FlowToPDFStream m_stream;
    Int32 m_x = 0;
    Int32 m_y = 0;
};

class FlowToPDFTextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Fnt::InstallFontRegenerator(); }
    static void TearDownTestSuite() { SDF::SetFontRegenerator(nullptr); }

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
        TextFigureWriter out(doc);
        out.BeginPage(612, 792);
        for (TextFigureLine& line : lines) out.Line(line);
        out.Stream().EndPage();
        out.Stream().EndDocument();
        EXPECT_EQ(out.Stream().GetFontFactory().GetFontCount(), 3u) << "one font per face";
    }
    const support::ScratchDir dir("kzr-flowtext");
    const std::string path = flowtext::SaveDocument(doc, dir, "text.pdf");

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

    // Fonts: one embedded CIDFontType2 per face, nothing else.
    const support::CommandResult fonts = support::RunCommand({"pdffonts", path});
    ASSERT_EQ(fonts.status, 0) << fonts.output;
    const std::vector<std::string> font_lines = support::OutputLines(fonts.output);
    ASSERT_EQ(font_lines.size(), 5u) << fonts.output;
    for (size_t i = 2; i < font_lines.size(); ++i) {
        EXPECT_NE(font_lines[i].find("CID TrueType"), std::string::npos) << font_lines[i];
        EXPECT_NE(font_lines[i].find("Identity-H       yes"), std::string::npos) << font_lines[i];
    }

    // Each embedded program, taken out of the file by pikepdf, parses in
    // fontTools' ttx as a whole.
    if (support::RunCommand({support::Python(), "-c", "import fontTools.ttx, pikepdf"}, support::ErrorOutput::e_discard)
            .status != 0)
        KZR_SKIP_MISSING("fontTools and pikepdf (python3-fonttools, python3-pikepdf)");
    const std::string script =
        "import pikepdf, sys\n"
        "pdf = pikepdf.open(sys.argv[1])\n"
        "n = 0\n"
        "for page in pdf.pages:\n"
        "    for name, font in page.Resources.Font.items():\n"
        "        d = font.DescendantFonts[0]\n"
        "        assert d.Subtype == '/CIDFontType2', d.Subtype\n"
        "        open('%s/font%d.ttf' % (sys.argv[2], n), 'wb').write(d.FontDescriptor.FontFile2.read_bytes())\n"
        "        n += 1\n"
        "print(n)\n";
    const support::CommandResult extracted =
        support::RunCommand({support::Python(), "-c", script, path, dir.Path().string()});
    ASSERT_EQ(extracted.status, 0) << extracted.output;
    ASSERT_EQ(extracted.output, "3\n");
    for (int i = 0; i < 3; ++i) {
        const std::string font = dir.File("font" + std::to_string(i) + ".ttf");
        const support::CommandResult ttx = support::RunCommand({support::Python(), "-m", "fontTools.ttx", "-q", "-o", font + ".ttx", font});
        EXPECT_EQ(ttx.status, 0) << ttx.output;
        EXPECT_NE(support::ReadFile(font + ".ttx").find("</ttFont>"), std::string::npos) << font;
    }
}

}  // namespace
}  // namespace kzr::PDF
