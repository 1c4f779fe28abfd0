// The character tests of text extraction, the run-level right-to-left test
// and a paragraph taking and giving up lines.
#include "PDF/Text/TextChars.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "PDF/Font/Base14Widths.h"
#include "PDF/Text/Block.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Obj.h"
#include "SDF/Indirect.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {
namespace {

struct UnitCase {
    UInt16 unit;
    bool whitespace, punctuation, right_to_left, other_complex;
};

TEST(TextCharsTest, ClassesOfSingleUnits) {
    const UnitCase cases[] = {
        {0x0000, false, false, false, false}, {0x0009, true, false, false, false},
        {0x0020, true, false, false, false},  {0x00A0, true, false, false, false},
        {0x200B, true, false, false, false},  {0x2060, false, false, false, false},
        {0x206F, true, false, false, false},  {0x002D, false, true, false, false},  // hyphen-minus
        {0x00AD, false, true, false, false},                                        // soft hyphen
        {0x005F, false, true, false, false},  {0x002B, false, false, false, false},  // plus
        {0x0024, false, false, false, false}, {0x007E, false, false, false, false},  // dollar, tilde
        {0x0041, false, false, false, false}, {0x2014, false, true, false, false},   // em dash (general)
        {0x3001, false, true, false, false},  {0xFF0C, false, true, false, false},   // CJK comma, fullwidth comma
        {0x060C, false, true, true, false},   {0x05D0, false, false, true, false},   // Arabic comma, alef
        {0x0627, false, false, true, false},  {0xFB50, false, false, true, false},
        {0xFEFF, false, false, true, false},  {0x0710, false, false, false, true},   // Syriac letter
        {0x0780, false, false, false, false}, {0x0860, false, false, false, true},
        {0x0E4F, false, true, false, false},  {0xFFFF, false, false, false, false},
        {0x00A7, false, false, false, false}, {0x00B6, false, false, false, false},  // section, pilcrow
        {0x2E18, false, false, false, false}, {0x166D, false, true, false, false},
        {0x0E55, false, true, false, false},  {0xFF65, false, true, false, false},   // Thai digit
    };
    for (const UnitCase& c : cases) {
        char name[16];
        std::snprintf(name, sizeof name, "U+%04X", c.unit);
        EXPECT_EQ(IsWhitespace(c.unit), c.whitespace) << name;
        EXPECT_EQ(IsPunctuation(c.unit), c.punctuation) << name;
        EXPECT_EQ(IsRightToLeftChar(c.unit), c.right_to_left) << name;
        EXPECT_EQ(IsOtherComplexChar(c.unit), c.other_complex) << name;
    }
    // The general ranges never repeat the hand-written table.
    EXPECT_FALSE(IsGeneralPunctuation(0x2D));
    EXPECT_TRUE(IsGeneralPunctuation(0x2014));
}

TEST(TextCharsTest, ArabicIndicNumbersAreReversedWhole) {
    struct Case {
        const char* what;
        std::vector<UInt16> in, out;
    } const cases[] = {
        {"digits", {0x0661, 0x0662, 0x0663}, {0x0663, 0x0662, 0x0661}},
        {"extended digits and the decimal separator", {0x06F1, 0x066B, 0x06F5}, {0x06F5, 0x066B, 0x06F1}},
        {"a date: single separators inside", {0x0661, '/', 0x0662, 0x0663}, {0x0663, 0x0662, '/', 0x0661}},
        {"a separator at an end or doubled is no part",
         {'/', 0x0661, 0x0662, '/', '/', 0x0663, ','}, {'/', 0x0662, 0x0661, '/', '/', 0x0663, ','}},
        {"letters and European digits stay", {0x0628, 0x0661, 0x0662, 0x0627, '1', '2'},
         {0x0628, 0x0662, 0x0661, 0x0627, '1', '2'}},
        {"the Arabic percent sign is no digit", {0x0661, 0x066A, 0x0662}, {0x0661, 0x066A, 0x0662}},
    };
    for (const Case& c : cases) {
        std::vector<UInt16> units = c.in;
        ReverseArabicNumbers(units.begin(), units.end(), [](UInt16 u) { return u; });
        EXPECT_EQ(units, c.out) << c.what;
    }
}

TRun* RunOf(std::initializer_list<UInt16> units, SDF::Obj* font = nullptr) {
    auto* run = new TRun(0);
    WordFrag frag;
    for (UInt16 u : units) {
        GlyphRecord g;
        g.m_char = u;
        frag.m_glyphs.push_back(g);
    }
    run->m_frags.push_back(frag);
    run->m_font_obj = font;
    return run;
}

class RightToLeftRunTest : public ::testing::Test {
protected:
    void SetUp() override { Fnt::BuildBase14WidthTables(); }
    void TearDown() override { Fnt::FreeBase14WidthTables(); }
};

TEST_F(RightToLeftRunTest, ByStoredUnitsOrFontMapping) {
    constexpr UInt32 kUnicodeStored = 0x40;
    BlockPtr latin(RunOf({'a', 'b'}));
    BlockPtr syriac(RunOf({0x0710, 0x0712}));
    BlockPtr mixed(RunOf({'a', 0x05D0}));
    BlockPtr devanagari(RunOf({0x0915}));
    auto& l = static_cast<TRun&>(*latin);
    auto& s = static_cast<TRun&>(*syriac);
    EXPECT_FALSE(TRun::HasRightToLeftText(l, kUnicodeStored, true));
    EXPECT_FALSE(TRun::HasRightToLeftText(s, kUnicodeStored, false));
    EXPECT_TRUE(TRun::HasRightToLeftText(s, kUnicodeStored, true));
    EXPECT_TRUE(TRun::HasRightToLeftText(static_cast<TRun&>(*mixed), kUnicodeStored, false));
    EXPECT_FALSE(TRun::HasRightToLeftText(static_cast<TRun&>(*devanagari), kUnicodeStored, false));
    EXPECT_TRUE(TRun::HasRightToLeftText(static_cast<TRun&>(*devanagari), kUnicodeStored, true));

    // Without the bit the values are codes: code 65 of this font is alef.
    SDF::SDFDoc doc;
    SDF::Obj* font = SDF::SDFDoc::CreateIndirectDict(doc);
    SDF::PutName(*font, "Type", "Font");
    SDF::PutName(*font, "Subtype", "Type1");
    SDF::PutName(*font, "BaseFont", "Helvetica");
    SDF::Obj* encoding = SDF::PutDict(*font, "Encoding");
    SDF::Obj* diffs = SDF::PutArray(*encoding, "Differences");
    SDF::PushBackNumber(*diffs, 65);
    SDF::CreateNameObj(*diffs, "afii57415");
    BlockPtr coded(RunOf({65}, font));
    BlockPtr plain(RunOf({66}, font));
    EXPECT_TRUE(TRun::HasRightToLeftText(static_cast<TRun&>(*coded), 0, false));
    EXPECT_FALSE(TRun::HasRightToLeftText(static_cast<TRun&>(*plain), 0, false));
    // The same codes read as Unicode are Latin.
    EXPECT_FALSE(TRun::HasRightToLeftText(static_cast<TRun&>(*coded), kUnicodeStored, false));
}

TLine* LineAt(double y1, double y2, double size, UInt64 first, UInt64 last, bool axis = true) {
    auto* line = new TLine();
    line->m_rect = Rect(0, y1, 100, y2);
    line->m_size = size;
    line->m_first_index = first;
    line->m_last_index = last;
    line->m_axis_aligned = axis;
    line->m_quad = Quad(0, y1, 100, y1, 100, y2, 0, y2);
    return line;
}

TEST(ParaLinesTest, AveragesSpacingSizeAndRange) {
    TPara para;
    EXPECT_DOUBLE_EQ(para.AddLine(LineAt(700, 710, 10, 5, 6)), 10.0);
    EXPECT_EQ(para.m_first_index, 5u);
    // Second line: spacing 14; sizes average.
    EXPECT_DOUBLE_EQ(para.AddLine(LineAt(686, 698, 12, 3, 4)), 14.0);
    EXPECT_DOUBLE_EQ(para.m_size, 11.0);
    // Third: (14 * 2 + 10) / 3.
    std::unique_ptr<TLine, BlockDeleter> holder(LineAt(676, 686, 11, 7, 9, false));
    EXPECT_DOUBLE_EQ(para.TakeLine(holder), (14.0 * 2 + 10.0) / 3.0);
    EXPECT_FALSE(holder);
    EXPECT_EQ(para.m_lines.size(), 3u);
    EXPECT_EQ(para.m_first_index, 3u);
    EXPECT_EQ(para.m_last_index, 9u);
    EXPECT_FALSE(para.m_axis_aligned);
    EXPECT_DOUBLE_EQ(para.m_rect.y1, 676.0);
    EXPECT_DOUBLE_EQ(para.m_rect.y2, 710.0);
    EXPECT_DOUBLE_EQ(para.m_quad[0].y, 676.0);
}

TEST(ParaLinesTest, ZeroFirstSpacingIsReplacedByTheNext) {
    TPara para;
    para.AddLine(LineAt(700, 710, 10, 0, 0));
    EXPECT_DOUBLE_EQ(para.AddLine(LineAt(700, 710, 10, 1, 1)), 0.0);
    EXPECT_DOUBLE_EQ(para.AddLine(LineAt(688, 698, 10, 2, 2)), 12.0);
}

TEST(ParaLinesTest, EraseRecomputesOnlyTheRectangle) {
    TPara para;
    para.AddLine(LineAt(700, 710, 10, 0, 0));
    para.AddLine(LineAt(680, 690, 10, 1, 1));
    const Quad quad = para.m_quad;
    std::unique_ptr<TLine, BlockDeleter> first_gone(para.m_lines.front());
    auto next = para.EraseLine(para.m_lines.begin());
    ASSERT_EQ(next, para.m_lines.begin());
    EXPECT_DOUBLE_EQ(para.m_rect.y2, 690.0);
    TLine* last = para.m_lines.front();
    EXPECT_EQ(para.EraseLine(para.m_lines.begin()), para.m_lines.end());
    std::unique_ptr<TLine, BlockDeleter> owned(last);
    EXPECT_DOUBLE_EQ(para.m_rect.x2, 0.0);
    EXPECT_DOUBLE_EQ(para.m_rect.y2, 0.0);
    EXPECT_DOUBLE_EQ(para.m_quad[2].y, quad[2].y);
    EXPECT_DOUBLE_EQ(para.m_line_spacing, 20.0);
}

}  // namespace
}  // namespace kzr::PDF
