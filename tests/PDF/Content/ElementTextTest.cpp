// Text objects and glyph positions of the element builder: positions of
// simple, Type 3 and vertical composite text checked against mutool's trace
// of the same content (also outside a text object), and the builder's own
// rules for runs, adjustments, cut-short codes and damaged operands.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Common/UString.h"
#include "Common/WarningCapture.h"
#include "PDF/Content/ContentTestUtil.h"
#include "PDF/Content/ElementTestFonts.h"
#include "SDF/Array.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Str.h"
#include "Support/Missing.h"

namespace kzr::PDF::testing {
namespace {

constexpr double kTolerance = 0.01;

// Object 5: a simple font of widths 500; 6: a Type 3 font of widths 50 and
// 70 in a glyph space of 1/100; 7: its glyph procedure.
std::map<unsigned, std::string> TextFonts() {
    return {{5, UniformWidthFont(500)},
            {6, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.01 0 0 0.01 0 0] "
                "/FirstChar 65 /LastChar 66 /Widths [50 70] /Encoding << /Differences [65 /a /b] >> "
                "/CharProcs << /a 7 0 R /b 7 0 R >> /Resources << >> >>"},
            {7, "<< /Length LEN >>\nstream\n50 0 d0 0 0 40 40 re f\nendstream"}};
}

struct PositionCase {
    const char* what;
    const char* content;
};

// Each row: glyph origins of the builder's text elements equal mutool's.
const PositionCase kPositionCases[] = {
    {"Tc, Tw, Tz and Ts", "BT /F1 10 Tf 2 Tc 3 Tw 150 Tz 5 Ts 1 0 0 1 100 200 Tm (A B) Tj ET"},
    {"TJ numbers between strings", "BT /F1 12 Tf 50 100 Td [(AB) -250 (C) 1000 ( D)] TJ ET"},
    {"TJ numbers under horizontal scaling", "BT /F1 10 Tf 50 Tz 20 20 Td [(A) -1000 (B)] TJ ET"},
    {"a TJ number at the end moves the next Tj", "BT /F1 10 Tf 20 20 Td [(A) 500] TJ (B) Tj ET"},
    {"a pending TJ number survives Tf", "BT /F1 10 Tf 20 20 Td [(A) 200] TJ /F1 20 Tf (B) Tj ET"},
    {"TL, T* and '", "BT /F1 10 Tf 14 TL 20 250 Td (A) Tj T* (B) Tj (C) ' ET"},
    {"\" sets word and character spacing", "BT /F1 10 Tf 12 TL 20 250 Td 4 1 (A B) \" ET"},
    {"TD sets the leading", "BT /F1 8 Tf 10 200 TD (A) Tj 0 -20 TD (B) Tj T* (C) Tj ET"},
    {"a rotated text matrix", "BT /F1 10 Tf 0 1 -1 0 100 100 Tm 2 Tc (AB) Tj ET"},
    {"Tm resets the line start", "BT /F1 10 Tf 50 50 Td (A) Tj 1 0 0 1 10 10 Tm (B) Tj T* (C) Tj ET"},
    {"Type 3 widths through the font matrix", "BT /T3 10 Tf 1 Tc 100 100 Td (ABBA) Tj ET"},
    {"Type 3 with TJ and scaling", "BT /T3 20 Tf 80 Tz 10 10 Td [(A) -500 (B)] TJ ET"},
    // Damaged content: text outside a text object starts from an identity
    // text matrix, and BT alone resets the position.
    {"text shown before any BT", "/F1 10 Tf 20 30 Td (AB) Tj ET"},
    {"T* and TJ before any BT", "/F1 10 Tf 12 TL T* [(A) -500 (B)] TJ"},
    {"BT after text outside a text object", "/F1 10 Tf 20 30 Td (A) Tj BT 5 5 Td (B) Tj ET"},
    {"text after ET goes on from the line", "BT /F1 10 Tf 20 30 Td (A) Tj ET 10 0 Td (B) Tj"},
};

class TextPositionTest : public ::testing::TestWithParam<PositionCase> {};

TEST_P(TextPositionTest, GlyphOriginsMatchMutool) {
    const PositionCase& c = GetParam();
    const std::string file = ContentFile(c.content, {{"F1", 5}, {"T3", 6}}, TextFonts());
    const std::string trace = MutoolTrace(file);
    if (trace.empty()) KZR_SKIP_MISSING("mutool");
    const auto want = TraceGlyphs(trace);
    ASSERT_FALSE(want.empty()) << trace;

    PDFDoc doc(reinterpret_cast<const UInt8*>(file.data()), file.size());
    ElementBuilderImpl builder;
    builder.Reset();
    ContentRunner runner(builder, {{"F1", Font(ObjOf(doc, 5))}, {"T3", Font(ObjOf(doc, 6))}});
    const auto got = BuilderGlyphs(builder, runner, c.content);
    ASSERT_EQ(got.size(), want.size()) << c.what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].first, want[i].first, kTolerance) << c.what << ", glyph " << i;
        EXPECT_NEAR(got[i].second, want[i].second, kTolerance) << c.what << ", glyph " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Simple, TextPositionTest, ::testing::ValuesIn(kPositionCases));

// The glyph origins of the content's runs of an Identity-V font against
// mutool's trace.
void CheckVerticalOrigins(const char* content) {
    const std::map<unsigned, std::string> objects = {
        {5, "<< /Type /Font /Subtype /Type0 /BaseFont /Foo /Encoding /Identity-V /DescendantFonts [8 0 R] >>"},
        {8, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Foo /CIDSystemInfo << /Registry (Adobe) "
            "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 9 0 R /DW 1000 /W [1 [600]] "
            "/W2 [2 [-800 300 700]] >>"},
        {9, "<< /Type /FontDescriptor /FontName /Foo /Flags 4 /FontBBox [0 -200 1000 900] /ItalicAngle 0 "
            "/Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>"}};
    const std::string file = ContentFile(content, {{"V", 5}}, objects);
    const std::string trace = MutoolTrace(file);
    if (trace.empty()) KZR_SKIP_MISSING("mutool");
    const auto want = TraceGlyphs(trace);

    // The same metrics; codes of two bytes.
    CompositeFont font(false, 2);
    font.mp_cid->m_widths = {{1, 600}};
    font.mp_cid->m_vertical = {{2, {-800, 300, 700}}};
    ElementBuilderImpl builder;
    builder.Reset();
    ContentRunner runner(builder, {{"V", font.m_font}});
    const auto got = BuilderGlyphs(builder, runner, content);
    ASSERT_EQ(got.size(), want.size()) << trace;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].first, want[i].first, kTolerance) << "glyph " << i;
        EXPECT_NEAR(got[i].second, want[i].second, kTolerance) << "glyph " << i;
    }
}

// Vertical text of an Identity-V font: the origins come down by the vertical
// advances and sit at (vx, vy) of each glyph, as mutool places them; a text
// rise moves them up the text space's y axis, as in horizontal writing.
TEST(VerticalTextTest, GlyphOriginsMatchMutool) {
    for (const char* content :
         {"BT /V 10 Tf 2 Tc 3 Tw 200 Tz 200 250 Td <000100020020> Tj [<0001> 500 <0002>] TJ ET",
          "BT /V 10 Tf 7 Ts 200 250 Td <00010002> Tj -12.5 Ts [<0001> 500 <0002>] TJ 0 Ts <0001> Tj ET"}) {
        SCOPED_TRACE(content);
        CheckVerticalOrigins(content);
    }
}

// A builder in a text object with the font at size 10.
struct TextFixture {
    explicit TextFixture(const Font& font, double size = 10) {
        builder.Reset();
        builder.BT();
        builder.ResetElement();
        builder.SetFont(font, size);
    }
    // Shows the bytes with Tj; the run element stays for inspection.
    void Show(const std::string& bytes) {
        builder.TjOwned(OwnedObj(new SDF::Str(reinterpret_cast<const UInt8*>(bytes.data()),
                                              static_cast<UInt32>(bytes.size()))));
    }
    std::vector<double> Positions() const {
        const double* p = builder.GetPathPoints();
        return p ? std::vector<double>(p, p + builder.GetPathPointCount()) : std::vector<double>();
    }
    ElementBuilderImpl builder;
};

TEST(CompositeTextTest, WordSpacingOnlyForTheOneByteSpace) {
    CompositeFont font(true);
    font.mp_cid->m_default_width = 500;
    TextFixture t(font.m_font);
    t.builder.GetGStateImpl().SetWordSpacing(7);
    // A one-byte 32, then the two-byte code 0x8020 and a letter.
    t.Show(std::string("\x20\x80\x20" "A", 4));
    ASSERT_EQ(t.builder.GetType(), Element::e_text);
    EXPECT_EQ(t.Positions(), (std::vector<double>{0, 0, 12, 0, 17, 0}));
    EXPECT_DOUBLE_EQ(t.builder.GetTextLength(), 22);
    std::vector<Int32> lengths;
    for (CharIterator it = t.builder.GetCharIterator(); !it.IsEnd(); it.Next()) lengths.push_back(it.GetCodeLength());
    EXPECT_EQ(lengths, (std::vector<Int32>{1, 2, 1}));
}

TEST(CompositeTextTest, VerticalPositionsTakeTheRiseButNoHorizontalScale) {
    CompositeFont font(false, 2);
    TextFixture t(font.m_font);
    t.builder.GetGStateImpl().SetTextRise(5);
    t.builder.GetGStateImpl().SetHorizontalScale(200);
    t.Show(std::string("\x00\x01\x00\x01", 4));
    // vx 500, vy 880, advance -1000, all times 0.01; the rise moves the
    // glyphs, not the pen.
    EXPECT_EQ(t.Positions(), (std::vector<double>{-5, -8.8 + 5, -5, -18.8 + 5}));
    EXPECT_DOUBLE_EQ(t.builder.GetCurrentPosition().second, -20);
}

TEST(CompositeTextTest, CodeCutShortPadsTheTextCopy) {
    CompositeFont font(true, 2);
    TextFixture t(font.m_font);
    t.Show(std::string("\x00\x41\x00", 3));
    std::vector<double> positions;
    std::vector<Int32> lengths;
    double x = 0, y = 0;
    UInt32 consumed = 0;
    ElementBuilderImpl::CalcGlyphPositions(t.builder, positions, lengths, x, y, &consumed, 0, 0);
    EXPECT_EQ(consumed, 4u);
    ASSERT_EQ(t.builder.GetTextDataSize(), 4);
    EXPECT_EQ(t.builder.GetTextData()[2], 0);
    EXPECT_EQ(t.builder.GetTextData()[3], 0);
    std::vector<UInt32> codes;
    for (CharIterator it = t.builder.GetCharIterator(); !it.IsEnd(); it.Next()) codes.push_back(it.GetCharCode());
    EXPECT_EQ(codes, (std::vector<UInt32>{0x41, 0}));
}

TEST(CompositeTextTest, FourByteCodesReadAsSurrogatePairs) {
    CompositeFont font(true, 4);
    TextFixture t(font.m_font);
    t.Show(std::string("\xD8\x3D\xDE\x00", 4));
    CharIterator it = t.builder.GetCharIterator();
    ASSERT_FALSE(it.IsEnd());
    EXPECT_EQ(it.GetCharCode(), 0x1F600u);
}

// A CMap that claims codes of no bytes must not stall the walk.
TEST(CompositeTextTest, ZeroLengthCodesStillAdvance) {
    CompositeFont font(true, 0);
    TextFixture t(font.m_font);
    t.Show("ABC");
    EXPECT_EQ(t.builder.GetPathPointCount(), 6);
}

// What one element showed.
struct Shown {
    int type;
    double adjust = 0;
    std::vector<double> positions;
    std::pair<double, double> start{0, 0};
    std::pair<double, double> line_offset{0, 0};
};

std::vector<Shown> RunText(const std::string& content, const Font& font) {
    ElementBuilderImpl builder;
    builder.Reset();
    ContentRunner runner(builder, {{"F1", font}});
    std::vector<Shown> shown;
    runner.Run(content, [&](ElementBuilderImpl& e) {
        Shown s{e.GetType()};
        if (e.GetType() == Element::e_text) {
            s.adjust = e.GetPosAdjustment();
            const double* p = e.GetPathPoints();
            if (p) s.positions.assign(p, p + e.GetPathPointCount());
            s.start = e.GetStartPosition();
        }
        if (e.GetType() == Element::e_text_new_line || e.GetType() == Element::e_text) {
            s.line_offset = e.GetNewTextLineOffset();
        }
        shown.push_back(s);
    });
    return shown;
}

std::vector<int> Kinds(const std::vector<Shown>& shown) {
    std::vector<int> kinds;
    for (const Shown& s : shown) kinds.push_back(s.type);
    return kinds;
}

TEST(TextRunTest, TJYieldsOneElementPerStringWithItsAdjustment) {
    SimpleFont font;
    const auto shown = RunText("BT /F1 10 Tf [(A) -250 (B)] TJ ET", font.m_font);
    ASSERT_EQ(Kinds(shown), (std::vector<int>{2, 3, 3, 5}));
    EXPECT_EQ(shown[1].adjust, 0);
    EXPECT_EQ(shown[2].adjust, -250);
    // 5 for A, then 0.25 x 10 to the right.
    EXPECT_EQ(shown[2].positions, (std::vector<double>{7.5, 0}));
}

TEST(TextRunTest, AdjustmentCarriesToTheNextRunOnlyWithoutAnElementBetween) {
    SimpleFont font;
    struct Case {
        const char* content;
        double want;
    } const cases[] = {
        {"BT /F1 10 Tf [(A) 100] TJ (B) Tj ET", 100},
        {"BT /F1 10 Tf [(A) 100] TJ 0 0 Td (B) Tj ET", 0},
        // Tf keeps the distance: 200 at size 10 is 100 at size 20.
        {"BT /F1 10 Tf [(A) 200] TJ /F1 20 Tf (B) Tj ET", 100},
        {"BT /F1 10 Tf [(A) 100] TJ 1 0 0 1 0 0 Tm (B) Tj ET", 0},
    };
    for (const Case& c : cases) {
        const auto shown = RunText(c.content, font.m_font);
        ASSERT_GE(shown.size(), 3u) << c.content;
        EXPECT_EQ(shown[shown.size() - 2].adjust, c.want) << c.content;
    }
}

TEST(TextRunTest, NewLinesAndQuotes) {
    SimpleFont font;
    auto shown = RunText("BT /F1 10 Tf 12 TL T* ET", font.m_font);
    ASSERT_EQ(Kinds(shown), (std::vector<int>{2, 4, 5}));
    EXPECT_EQ(shown[1].line_offset, (std::pair<double, double>{0, -12}));

    // ': the new line first, then the run starting on it.
    shown = RunText("BT /F1 10 Tf 12 TL 5 5 Td (A) ' ET", font.m_font);
    ASSERT_EQ(Kinds(shown), (std::vector<int>{2, 4, 4, 3, 5}));
    EXPECT_EQ(shown[3].start, (std::pair<double, double>{5, -7}));
    EXPECT_EQ(shown[3].positions, (std::vector<double>{5, -7}));
}

TEST(TextRunTest, MisuseWarnsAndGoesOn) {
    SimpleFont font;
    struct Case {
        const char* what;
        const char* content;
        std::vector<int> kinds;
        const char* warning;  // null: none
    } const cases[] = {
        {"nested BT", "BT BT ET", {2, 2, 5}, "Text objects can't nest"},
        {"Tj without a font", "BT (A) Tj ET", {2, 5}, nullptr},
        {"Tj with a number", "BT /F1 10 Tf 12 Tj ET", {2, 5}, "Bad text operand"},
        {"TJ with a name inside", "BT /F1 10 Tf [(A) /X (B)] TJ ET", {2, 3, 3, 5}, "Bad TJ"},
        {"TJ with no array", "BT /F1 10 Tf 12 TJ ET", {2, 5}, nullptr},
        {"text outside BT", "/F1 10 Tf (A) Tj", {3}, "Bad text object"},
        {"' without a font shows only the line", "BT 12 TL (A) ' ET", {2, 4, 5}, nullptr},
        {"' with a number", "BT /F1 10 Tf 12 ' ET", {2, 4, 5}, nullptr},
    };
    for (const Case& c : cases) {
        Common::WarningCapture warnings;
        const auto shown = RunText(c.content, font.m_font);
        EXPECT_EQ(Kinds(shown), c.kinds) << c.what;
        if (c.warning) {
            EXPECT_TRUE(warnings.Contains(c.warning)) << c.what;
        } else {
            EXPECT_EQ(warnings.Count(), 0u) << c.what;
        }
    }
}

TEST(TextRunTest, TextStringMapsEveryCode) {
    SimpleFont font;
    TextFixture t(font.m_font);
    t.Show("Hi!");
    EXPECT_EQ(t.builder.GetTextString(), UString("Hi!"));
}

// Values no producer means still give numbers (or infinities) and no
// undefined behaviour; the element box refuses what is not finite.
TEST(TextRunTest, AbsurdTextStateGivesDefinedPositions) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        double scale, spacing, size;
        bool finite_box;
    } const cases[] = {
        {"Tz 1e308", 1e308, 0, 10, true},  // huge, but finite
        {"Tc 1e308", 100, 1e308, 10, false},
        {"Tz 0", 0, 0, 10, false},  // no advance: the run has no length
        {"size infinite", 100, 0, inf, false},
        {"size NaN", 100, 0, nan, false},
        {"Tc -1e308", 100, -1e308, 10, false},
        {"plain", 100, 0, 10, true},
    };
    SimpleFont font;
    for (const Case& c : cases) {
        TextFixture t(font.m_font, c.size);
        t.builder.GetGStateImpl().SetHorizontalScale(c.scale);
        t.builder.GetGStateImpl().SetCharSpacing(c.spacing);
        t.Show("AB");
        EXPECT_EQ(t.builder.GetPathPointCount(), 4) << c.what;
        Rect box;
        EXPECT_EQ(t.builder.GetBBox(box), c.finite_box) << c.what;
        if (!c.finite_box) EXPECT_EQ(box.x2, 0) << c.what;
    }
}

TEST(TextRunTest, SetTextDataReplacesTheRunOfATJArrayInPlace) {
    SimpleFont font;
    ElementBuilderImpl builder;
    builder.Reset();
    builder.BT();
    builder.ResetElement();
    builder.SetFont(font.m_font, 10);
    SDF::Array array;
    array.PushBack(new SDF::Str("AB"));
    array.PushBack(new SDF::Str("CD"));
    ASSERT_EQ(builder.TJ(&array), 0);
    builder.SetTextData(reinterpret_cast<const UInt8*>("XYZ"), 3);
    EXPECT_EQ(array.GetAt(0)->Size(), 3u);
    builder.UpdateTextMetrics();
    EXPECT_EQ(builder.GetPathPointCount(), 6);
}

}  // namespace
}  // namespace kzr::PDF::testing
