// Lines of a form field's text: tokens and line breaks, greedy filling with
// the cut of tokens wider than a line, quadding of each line, the moves of
// the text matrix, and right-to-left lines built from visual order; lines
// written and read back with our reader.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Common/Matrix2D.h"
#include "Common/UString.h"
#include "PDF/Annots/TextLineLayout.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Content/ElementWriterImpl.h"
#include "PDF/Content/GState.h"
#include "PDF/Font/CIDTrueTypeFontCreate.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/SubstTestSupport.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/SDFDoc.h"
#include "Support/Missing.h"

namespace kzr::PDF::Annots {
namespace {

class TextLineLayoutTest : public PDF::testing::SubstEnvironment {
protected:
    void SetUp() override {
        m_doc = PDF::testing::OpenObjects({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                           {2, "<< /Type /Pages /Count 0 /Kids [] >>"}});
    }
    PDFDoc m_doc{PDF::testing::OpenObjects({{1, "<< /Type /Catalog >>"}})};
};

UString U(const std::string& utf8) { return UString::FromStdStringUtf8(utf8); }

std::string Joined(const std::vector<UString>& tokens) {
    std::string out;
    for (std::size_t i = 0; i < tokens.size(); ++i) out += (i ? "|" : "") + tokens[i].ConvertToUtf8();
    return out;
}

TEST(TextLineTokens, LineBreaksBecomeOneLineFeed) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a\r\nb", "a\nb"}, {"a\n\rb", "a\nb"},     {"a\rb", "a\nb"},         {"a\r\n\r\nb", "a\n\nb"},
        {"a\n\nb", "a\n\nb"}, {"a\r\rb", "a\n\nb"}, {"\r\n", "\n"},           {"plain", "plain"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NormaliseLineBreaks(U(c.in)).ConvertToUtf8(), c.out) << c.in;
    }
}

TEST(TextLineTokens, TokensEndAfterSpacesAndPunctuation) {
    const struct {
        const char* in;
        const char* tokens;
    } cases[] = {
        {"Hello World", "Hello |World"},
        {"a  b", "a  |b"},                // one following space joins
        {"a   b", "a  | b"},              // further spaces go with the next word
        {"  lead", "  lead"},
        {"end ", "end "},
        {"one,two.three", "one,|two.|three"},
        {"x, y. z", "x, |y. |z"},
        {"a ,b", "a |,|b"},
        {"a\nb", "a|\n|b"},
        {"a \nb", "a |\n|b"},            // a line feed never joins a token
        {"a\n\nb", "a|\n|\n|b"},
        {"a\xC2\xA0" "b", "a\xC2\xA0|b"},                 // no-break space
        {"a\xEF\xBC\x8C" "b\xEF\xBC\x8E" "c", "a\xEF\xBC\x8C|b\xEF\xBC\x8E|c"},  // full-width comma, stop
        {"a\xD8\x8C" "b", "a\xD8\x8C|b"},                 // Arabic comma
        {"a\xE2\x80\x83" "b", "a\xE2\x80\x83|b"},          // em space
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Joined(SplitTextTokens(U(c.in))), c.tokens) << c.in;
    }
}

// One written line read back.
struct LaidLine {
    std::string text;
    double x = 0;
    double y = 0;
};

class LineLayoutProbe {
public:
    LineLayoutProbe(SDF::SDFDoc& doc, const Font& font, double size) : m_doc(doc), m_font(font) {
        m_builder.GetBuilder().GetGState().SetFont(font, size);
    }
    // The count of a pass without writer, which must agree with the
    // writing pass; the lines written from (10, 100).
    std::vector<LaidLine> Run(const std::string& text, int quadding, double width, double leading, int max_lines,
                              int* count = nullptr, Common::Matrix2D* end = nullptr) {
        Common::Matrix2D probe(1, 0, 0, 1, 10, 100);
        const int counted =
            LayoutTextLines(U(text), m_font, quadding, probe, m_builder, nullptr, width, leading, max_lines);
        ElementWriter writer;
        writer.Begin(m_doc);
        writer.GetImpl().WriteVerbatim(StringRef("BT\n"));
        Common::Matrix2D tm(1, 0, 0, 1, 10, 100);
        const int written = LayoutTextLines(U(text), m_font, quadding, tm, m_builder, &writer, width, leading,
                                            max_lines);
        writer.GetImpl().WriteVerbatim(StringRef("\nET\n"));
        SDF::Obj* stream = writer.End();
        EXPECT_EQ(counted, written);
        EXPECT_EQ(probe.v, tm.v);
        if (count) *count = written;
        if (end) *end = tm;
        std::vector<LaidLine> out;
        ElementReader reader;
        reader.Begin(stream);
        for (Element* e = reader.Next(); e; e = reader.Next()) {
            if (e->GetType() != Element::e_text) continue;
            out.push_back({e->GetTextString().ConvertToUtf8(), e->GetTextMatrix().h, e->GetTextMatrix().v});
        }
        reader.End();
        return out;
    }

private:
    SDF::SDFDoc& m_doc;
    Font m_font;
    ElementBuilder m_builder;
};

TEST_F(TextLineLayoutTest, LinesFillGreedilyAndLongTokensAreCut) {
    // Helvetica at 10: "Hello " 25.56, "World " 28.89, "Hello" 22.78, x 5.
    const Font font = Font::Create(*m_doc.GetSDFDoc(), Font::e_helvetica);
    LineLayoutProbe layout(*m_doc.GetSDFDoc(), font, 10);
    const struct {
        const char* name;
        std::string text;
        double width;
        int max_lines;
        std::vector<std::string> lines;
        int count;  // lines counted, empty ones included
    } cases[] = {
        {"a token that overflows starts a line", "Hello World Hello", 60, 10, {"Hello World ", "Hello"}, 2},
        {"everything fits", "Hello World Hello", 100, 10, {"Hello World Hello"}, 1},
        {"line feeds end lines, empty ones count", "Hello\n\nWorld", 100, 10, {"Hello", "World"}, 3},
        {"CR LF is one break", "Hello\r\nWorld", 100, 10, {"Hello", "World"}, 2},
        // n: 9 -> 8 -> 7 -> 6 -> 5 -> 4 (20 <= 22) by min(3 floor(n w / C), n) - 1.
        {"a token wider than the line is cut", std::string(10, 'x'), 22, 10, {"xxxx", "xxxx", "xx"}, 3},
        {"cutting stops at the maximum", std::string(10, 'x'), 22, 1, {"xxxx", "xxxxxx"}, 2},
        {"no cutting with maximum 0", std::string(10, 'x'), 22, 0, {std::string(10, 'x')}, 1},
        {"a single character too wide stays whole", "x", 2, 10, {"x"}, 1},
        {"a line narrower than any character", "ab", 0, 10, {"ab"}, 1},
        // "xxxxxxxxxx " is 52.78 wide: all but its last unit fits, and the
        // space left over starts the next line.
        {"a cut token's rest joins the next word", "xxxxxxxxxx Hello", 50, 10, {"xxxxxxxxxx", " Hello"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int count = 0;
        Common::Matrix2D end;
        const std::vector<LaidLine> lines = layout.Run(c.text, 0, c.width, 12, c.max_lines, &count, &end);
        EXPECT_EQ(count, c.count);
        EXPECT_DOUBLE_EQ(end.v, 100 - 12.0 * c.count);
        ASSERT_EQ(lines.size(), c.lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].text, c.lines[i]) << i;
            EXPECT_DOUBLE_EQ(lines[i].x, 10) << i;
        }
    }
    // Empty lines still move the matrix: the second line two leadings down.
    const std::vector<LaidLine> gap = layout.Run("Hello\n\nWorld", 0, 100, 12, 10);
    ASSERT_EQ(gap.size(), 2u);
    EXPECT_DOUBLE_EQ(gap[0].y, 100);
    EXPECT_DOUBLE_EQ(gap[1].y, 76);
}

TEST_F(TextLineLayoutTest, QuaddingMovesEachLineAcrossTheRoomItLeaves) {
    const Font font = Font::Create(*m_doc.GetSDFDoc(), Font::e_helvetica);
    LineLayoutProbe layout(*m_doc.GetSDFDoc(), font, 10);
    // "Hello ", "World " and "Hello" each on a line of 40; quadding 7
    // counts as left.
    for (int quadding : {0, 1, 2, 7}) {
        SCOPED_TRACE(quadding);
        const std::vector<LaidLine> lines = layout.Run("Hello World Hello", quadding, 40, 12, 10);
        ASSERT_EQ(lines.size(), 3u);
        const double widths[] = {25.56, 28.89, 22.78};
        for (int i = 0; i < 3; ++i) {
            const double room = 40 - widths[i];
            const double expect = quadding == 1 ? 10 + room / 2 : quadding == 2 ? 10 + room : 10;
            EXPECT_NEAR(lines[i].x, expect, 1e-9) << i;
            EXPECT_DOUBLE_EQ(lines[i].y, 100 - 12.0 * i);
        }
    }
}

TEST_F(TextLineLayoutTest, RightToLeftLinesKeepReadingOrder) {
    KZR_REQUIRE_FILE(PDF::testing::kDejaVuSans);
    std::ifstream in(PDF::testing::kDejaVuSans, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Codes are the text's units, so the runs read back as the text.
    const Font font = Fnt::CreateCIDTrueTypeFont(*m_doc.GetSDFDoc(), reinterpret_cast<const UInt8*>(data.data()),
                                                 data.size(), true, false, 0);
    LineLayoutProbe layout(*m_doc.GetSDFDoc(), font, 10);
    // Visual order (as the field's text arrives) of the logical
    // "alef-bet abc def gimel-dalet": the Hebrew words swapped and each
    // reversed, the Latin run kept.
    const std::string ab = "\xD7\x91\xD7\x90";   // bet alef
    const std::string gd = "\xD7\x93\xD7\x92";   // dalet gimel
    const std::string visual = gd + " abc def " + ab;
    // On one line the visual text comes back as it is.
    const std::vector<LaidLine> wide = layout.Run(visual, 0, 1000, 12, 10);
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_EQ(wide[0].text, visual);
    // Narrow lines take the words in reading order: the first logical word
    // first, the Latin words in their own order.
    const std::vector<LaidLine> narrow = layout.Run(visual, 0, 22, 12, 10);
    std::vector<std::string> texts;
    for (const LaidLine& l : narrow) texts.push_back(l.text);
    EXPECT_EQ(texts, (std::vector<std::string>{ab, "abc ", "def ", gd + " "}));
    // A line with room for the Latin pair keeps it in order in front of
    // the first word.
    const std::vector<LaidLine> pair = layout.Run(visual, 0, 60, 12, 10);
    ASSERT_FALSE(pair.empty());
    EXPECT_EQ(pair[0].text, "abc def " + ab);
}

}  // namespace
}  // namespace kzr::PDF::Annots
