// Simple fonts: base encodings, the Unicode value of glyph names and the
// text mapping of codes (glyph names, ToUnicode CMaps, ligatures).
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/UString.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/Font/GlyphNames.h"
#include "PDF/Font/Type1Font.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF::Fnt {
namespace {

// The Unicode value that one glyph name gets at `code`, with the other codes
// named as `others` gives.
UInt32 ValueOf(const char* name, GlyphNameSource source = {}, UInt32 code = 0x41,
               const std::map<UInt32, const char*>& others = {}) {
    const char* names[256] = {};
    for (const auto& [c, n] : others) names[c] = n;
    names[code] = name;
    source.m_names = names;
    UInt32 table[256];
    BuildGlyphUnicodeTable(source, table);
    return table[code];
}

TEST(GlyphNameTest, NamesToUnicode) {
    GlyphNameSource dingbats;
    dingbats.m_standard_font = 13;
    GlyphNameSource true_type;
    true_type.m_true_type = true;
    GlyphNameSource with_to_unicode;
    with_to_unicode.m_has_to_unicode = true;
    const char* long_name = "longdifference";
    GlyphNameSource long_differences;
    long_differences.m_differences = &long_name;
    long_differences.m_difference_count = 1;
    struct Case {
        const char* name;
        GlyphNameSource source;
        UInt32 code;
        UInt32 want;
    };
    const Case cases[] = {
        {"A", {}, 0x41, 0x0041},
        {"Asmall", {}, 0x41, 0x0061},         // corporate use, folded
        {"zerooldstyle", {}, 0x41, 0x0030},   // the same
        {"Eacute.sc", {}, 0x41, 0x00C9},      // suffix cut
        {".notdef", {}, 0x41, 0},
        {"a12", dingbats, 0x41, 0x261E},
        {"a12", {}, 0x41, 12},                // a letter and a decimal number
        {"uni20AC", {}, 0x41, 0x20AC},
        {"uni20AC.alt", {}, 0x41, 0x20AC},
        {"uni20ac", {}, 0x41, 0},             // lower-case digits are no hex name
        {"u1F600", {}, 0x41, 0x1F600},        // beyond U+FFFF, whole
        {"u1D44E", {}, 0x41, 0x1D44E},        // not the Hangul syllable U+D44E
        {"u10FFFF", {}, 0x41, 0x10FFFF},
        {"u1F6001", {}, 0x41, 0x6001},        // past U+10FFFF: a numeric name, radix 16
        {"uniD835DC4E", {}, 0x41, 0x1D44E},   // a UTF-16 pair spells one character
        {"uniD835DC4E.alt", {}, 0x41, 0x1D44E},
        {"uni00660069", {}, 0x41, kComposite},  // two characters
        {"uniDC4ED835", {}, 0x41, kComposite},  // units in the wrong order stay apart
        {"uni0041004", {}, 0x41, 0},            // a group short of four digits
        {"f_f_i", {}, 0x41, 0xFB03},
        {"s_t", {}, 0x41, 0xFB06},
        {"f_f_i.alt", {}, 0x41, kComposite},
        {"uni0066_uni0069", {}, 0x41, kComposite},
        {"_a", {}, 0x41, kComposite},
        {"G41", {}, 0x41, 0x41},              // radix 16 with short Differences names
        {"G41", long_differences, 0x41, 41},  // radix 10 with a long one
        {"g3", {}, 0x41, 33},
        {"c65", true_type, 0x90, 0x90},       // TrueType: the code itself
        {"c65", with_to_unicode, 0x90, 0},    // a ToUnicode CMap decides instead
        {"afii12345", {}, 0x41, 0},
        {"Q", {}, 0x41, 0x51},
        {"X", {}, 0x41, 0x58},
        {"z", {}, 0x41, 0x7A},
        {"", {}, 0x41, 0},
        {"zz", {}, 0x41, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ValueOf(c.name, c.source, c.code), c.want) << c.name;
    }
}

TEST(GlyphNameTest, NumericNamesAndSymbolicFonts) {
    // Names 10 to 255 at their codes, all plain: their decimal values.
    std::vector<std::string> numbers;
    for (int c = 0; c < 256; ++c) numbers.push_back(std::to_string(c));
    const char* names[256] = {};
    for (int c = 1; c < 256; ++c) names[c] = numbers[c].c_str();
    GlyphNameSource source;
    source.m_names = names;
    UInt32 table[256];
    BuildGlyphUnicodeTable(source, table);
    EXPECT_EQ(table[5], 0u);  // one character: no value
    EXPECT_EQ(table[10], 10u);
    EXPECT_EQ(table[99], 99u);
    EXPECT_EQ(table[255], 255u);
    // One name that is not plain: the numbers keep their radix-16 values.
    names[200] = "c65";
    BuildGlyphUnicodeTable(source, table);
    EXPECT_EQ(table[99], 0x99u);
    EXPECT_EQ(table[200], 0x65u);

    // A symbolic font's unknown name takes the base encoding's name of its
    // code; an empty name too.
    GlyphNameSource symbolic;
    symbolic.m_symbolic = true;
    symbolic.m_base_encoding = kEncodingWinAnsi;
    EXPECT_EQ(ValueOf("glyph12", symbolic), 0x41u);
    EXPECT_EQ(ValueOf("", symbolic), 0x41u);
    EXPECT_EQ(ValueOf("uniZZZZ", symbolic), 0u);  // "uni..." skips the base encoding
    EXPECT_EQ(ValueOf("u1D44E", symbolic), 0x1D44Eu);  // so does a name that spells its character
    EXPECT_EQ(ValueOf("glyph12"), 0u);           // not symbolic: no digits after the first letter
}

TEST(GlyphNameTest, TablesAndFold) {
    UInt16 v = 0;
    EXPECT_TRUE(FindGlyphListValue("Euro", v));
    EXPECT_EQ(v, 0x20AC);
    EXPECT_TRUE(FindGlyphListValue("zukatakana", v));  // the last entries are found too
    EXPECT_TRUE(FindGlyphListValue("A", v));
    EXPECT_FALSE(FindGlyphListValue("a12", v));
    EXPECT_FALSE(FindGlyphListValue(nullptr, v));
    EXPECT_TRUE(FindZapfDingbatsValue("a206", v));
    EXPECT_FALSE(FindZapfDingbatsValue("a80", v));
    struct Fold {
        UInt16 in, out;
    };
    for (const Fold f : {Fold{0xF761, 0x61}, Fold{0xF63B, 0x33}, Fold{0xF6BE, 0xF6BE}, Fold{0xF8EA, 0x2122},
                         Fold{0xF633, 0xF633}, Fold{0xF8EB, 0xF8EB}, Fold{0x41, 0x41}}) {
        EXPECT_EQ(FoldCorporateUse(f.in), f.out) << std::hex << f.in;
    }
    const char* const* win = GetBaseEncodingNames(kEncodingWinAnsi);
    const char* const* mac = GetBaseEncodingNames(kEncodingMacRoman);
    ASSERT_TRUE(win && mac);
    struct Name {
        const char* const* table;
        int code;
        const char* name;
    };
    for (const Name n : {Name{win, 128, "Euro"}, Name{win, 39, "quotesingle"}, Name{win, 127, "bullet"},
                         Name{win, 160, "space"}, Name{win, 173, "hyphen"}, Name{win, 178, "twosuperior"},
                         Name{mac, 189, "Omega"}, Name{mac, 198, "Delta"}, Name{mac, 202, "space"},
                         Name{mac, 219, "currency"}, Name{mac, 240, "apple"}, Name{mac, 173, "notequal"}}) {
        EXPECT_STREQ(n.table[n.code], n.name) << n.code;
    }
    EXPECT_EQ(win[31], nullptr);
    EXPECT_EQ(mac[127], nullptr);
    EXPECT_EQ(GetBaseEncodingNames(kEncodingMacExpert), nullptr);
}

class SimpleFontTest : public ::testing::Test {
protected:
    void SetUp() override { BuildBase14WidthTables(); }
    void TearDown() override { FreeBase14WidthTables(); }

    std::unique_ptr<Type1Font> Make(const std::string& dict, std::map<unsigned, std::string> more = {}) {
        more[2] = "<< /Type /Pages /Count 0 /Kids [] >>";
        more[3] = dict;
        m_docs.push_back(std::make_unique<PDFDoc>(testing::OpenObjects(more)));
        return std::make_unique<Type1Font>(testing::ObjOf(*m_docs.back(), 3));
    }

    // The text of one code, and whether the font knew it.
    static std::vector<UInt16> Text(SimpleFont& font, UInt32 code, bool* known = nullptr, Int32 cap = 8) {
        std::vector<UInt16> units(static_cast<std::size_t>(cap), 0);
        Int32 count = 0;
        UInt32 first = 0;
        const bool ok = font.MapToUnicode(code, &first, units.data(), cap, &count, true);
        EXPECT_EQ(first, units[0]);
        if (known) *known = ok;
        units.resize(static_cast<std::size_t>(std::min(count, cap)));
        return units;
    }

    std::vector<std::unique_ptr<PDFDoc>> m_docs;
};

using Units = std::vector<UInt16>;

TEST_F(SimpleFontTest, BaseEncodingsAndDifferences) {
    auto win = Make("<< /BaseFont /Foo /Encoding << /BaseEncoding /WinAnsiEncoding /Differences "
                    "[39 /quotesingle 200 /Egrave /Eacute] >> >>");
    EXPECT_EQ(win->GetEncodingKind(), kEncodingWinAnsi);
    EXPECT_STREQ(win->GetGlyphName(39), "quotesingle");
    EXPECT_STREQ(win->GetGlyphName(201), "Eacute");
    EXPECT_STREQ(win->GetGlyphName(128), "Euro");  // kept from WinAnsiEncoding
    auto mac = Make("<< /BaseFont /Foo /Encoding /MacRomanEncoding >>");
    EXPECT_EQ(mac->GetEncodingKind(), kEncodingMacRoman);
    EXPECT_STREQ(mac->GetGlyphName(128), "Adieresis");
    EXPECT_EQ(Text(*mac, 128), Units{0xC4});

    // Codes far out of range and absurdly long names are left out; the
    // codes after them still count.
    const std::string long_name(1000, 'x');
    auto odd = Make("<< /BaseFont /Foo /Encoding << /Differences [4294967296 /a 99999999999 /b 65 /" + long_name +
                    " /C -99999999999 /d] >> >>");
    EXPECT_STREQ(odd->GetGlyphName(65), "A");  // StandardEncoding
    EXPECT_STREQ(odd->GetGlyphName(66), "C");
    for (UInt32 c = 0; c < 256; ++c) {
        const char* name = odd->GetGlyphName(c);
        EXPECT_TRUE(!name || std::string(name).size() <= kGlyphNameMaxBytes) << c;
    }
}

TEST_F(SimpleFontTest, WidthsOfBrokenRanges) {
    const char* desc = " /FontDescriptor << /MissingWidth 7 >>";
    struct Case {
        const char* what;
        std::string dict;
        std::vector<std::pair<UInt32, double>> widths;
    };
    const Case cases[] = {
        {"FirstChar above LastChar: no widths", std::string("/FirstChar 40 /LastChar 30 /Widths [1 2 3]") + desc,
         {{40, 7}, {30, 7}, {41, 7}}},
        {"a short array", std::string("/FirstChar 250 /LastChar 255 /Widths [1 2]") + desc,
         {{250, 1}, {251, 2}, {252, 7}, {255, 7}}},
        {"an empty array", std::string("/FirstChar 0 /LastChar 255 /Widths []") + desc, {{0, 7}, {255, 7}}},
        {"negative widths stay", std::string("/FirstChar 65 /LastChar 65 /Widths [-250]") + desc, {{65, -250}}},
        {"Widths that is no array", std::string("/FirstChar 65 /LastChar 66 /Widths 5") + desc, {{65, 7}}},
    };
    for (const Case& c : cases) {
        auto font = Make("<< /BaseFont /Foo " + c.dict + " >>");
        for (const auto& [code, width] : c.widths) EXPECT_EQ(font->GetWidth(code), width) << c.what << " " << code;
        EXPECT_TRUE(std::isfinite(font->GetMaxWidth())) << c.what;
    }
    // Numbers set through the object model may be no finite number: such a
    // width keeps the missing width.
    auto probe = Make(std::string("<< /BaseFont /Foo /FirstChar 65 /LastChar 67 /Widths [1 2 500]") + desc + " >>");
    SDF::Obj* widths = probe->GetSDFObj()->FindObj(SDF::Name("Widths"));
    widths->GetAt(0)->SetNumber(std::nan(""));
    widths->GetAt(1)->SetNumber(HUGE_VAL);
    auto font = std::make_unique<Type1Font>(probe->GetSDFObj());
    EXPECT_EQ(font->GetWidth(65), 7);
    EXPECT_EQ(font->GetWidth(66), 7);
    EXPECT_EQ(font->GetWidth(67), 500);
    EXPECT_EQ(font->GetMaxWidth(), 500);
}

TEST_F(SimpleFontTest, MapToUnicode) {
    auto font = Make("<< /BaseFont /Foo /Encoding << /BaseEncoding /WinAnsiEncoding /Differences "
                     "[1 /Asmall /T_h /a_b_c /x_nope /zzz /f_f_i] >> >>");
    bool known = false;
    EXPECT_EQ(Text(*font, 65, &known), Units{0x41});
    EXPECT_TRUE(known);
    EXPECT_EQ(Text(*font, 1), Units{0x61});             // folded
    EXPECT_EQ(Text(*font, 2), (Units{0x54, 0x68}));     // ligature components
    EXPECT_EQ(Text(*font, 3, &known, 2), (Units{0x61, 0x62}));  // as many as fit
    EXPECT_TRUE(known);
    EXPECT_EQ(Text(*font, 4, &known), Units{0xE004});   // a component that is no glyph
    EXPECT_FALSE(known);
    EXPECT_EQ(Text(*font, 5, &known), Units{0xE005});   // unknown name
    EXPECT_FALSE(known);
    EXPECT_EQ(Text(*font, 6), Units{0xFB03});
    EXPECT_EQ(Text(*font, 300, &known), Units{0xFFFD});
    EXPECT_FALSE(known);
    UInt16 unit = 0;
    Int32 count = 5;
    EXPECT_FALSE(font->MapToUnicode(65, nullptr, &unit, 0, &count, true));
    EXPECT_EQ(count, 5);

    UInt32 code = 0;
    EXPECT_TRUE(font->MapToCharcode(0x41, &code));
    EXPECT_EQ(code, 65u);
    EXPECT_TRUE(font->MapToCharcode(0x2022, &code));  // bullet at 127, 129, ...: the lowest
    EXPECT_EQ(code, 127u);
    EXPECT_FALSE(font->MapToCharcode(0x4E00, &code));
    EXPECT_TRUE(font->CanMapToByteEncoding(UString(), false));
    EXPECT_TRUE(font->CanMapToByteEncoding(UString("AB"), false));
    EXPECT_FALSE(font->CanMapToByteEncoding(UString("A\n"), false));
    EXPECT_TRUE(font->CanMapToByteEncoding(UString("A\n"), true));
    EXPECT_FALSE(font->CanMapToByteEncoding(UString("\n"), true));  // the first unit needs a code
}

TEST_F(SimpleFontTest, NamesBeyondTheBasicPlaneGiveSurrogatePairs) {
    auto font = Make("<< /BaseFont /Foo /Encoding << /Differences [1 /u1D44E /uniD835DC4F /uni00660069 "
                     "/uni0066D835DC4E.alt /u1D44E_uni0069 /f_u1D44F] >> >>");
    struct Case {
        UInt32 code;
        Units want;
    };
    const Case cases[] = {
        {1, {0xD835, 0xDC4E}},          // U+1D44E
        {2, {0xD835, 0xDC4F}},          // U+1D44F
        {3, {0x66, 0x69}},              // "fi" spelled in one name
        {4, {0x66, 0xD835, 0xDC4E}},    // suffix cut
        {5, {0xD835, 0xDC4E, 0x69}},    // hex-named ligature components
        {6, {0x66, 0xD835, 0xDC4F}},
    };
    for (const Case& c : cases) {
        bool known = false;
        EXPECT_EQ(Text(*font, c.code, &known), c.want) << c.code;
        EXPECT_TRUE(known) << c.code;
    }
    // A pair that does not fit is counted whole, as a CMap counts its text.
    UInt16 unit = 0;
    Int32 count = 0;
    EXPECT_TRUE(font->MapToUnicode(1, nullptr, &unit, 1, &count, true));
    EXPECT_EQ(unit, 0xD835);
    EXPECT_EQ(count, 2);
    UInt32 code = 0;
    EXPECT_TRUE(font->MapToCharcode(0x1D44F, &code));
    EXPECT_EQ(code, 2u);
    EXPECT_FALSE(font->MapToCharcode(0xD44E, &code));  // the code point cut to 16 bits is no match
}

TEST_F(SimpleFontTest, ToUnicodeCMapComesFirst) {
    auto font = Make("<< /BaseFont /Foo /Encoding << /Differences [65 /B 66 /zzz 67 /c65] >> /ToUnicode 4 0 R >>",
                     {{4, "<< /Length LEN >>\nstream\n2 beginbfchar <41> <00780079> <44> <F761> endbfchar\n"
                          "endstream"}});
    bool known = false;
    EXPECT_EQ(Text(*font, 65), (Units{0x78, 0x79}));  // the CMap over the glyph name
    EXPECT_EQ(Text(*font, 68), Units{0x61});          // folded
    EXPECT_EQ(Text(*font, 66, &known), Units{66});    // neither: the code itself
    EXPECT_TRUE(known);
    EXPECT_EQ(Text(*font, 67, &known), Units{67});    // numeric names say nothing beside a ToUnicode entry
    EXPECT_EQ(Text(*font, 69), Units{0x45});          // the glyph name where the CMap lacks the code

    // A ToUnicode stream that cannot be read is ignored.
    auto broken = Make("<< /BaseFont /Foo /ToUnicode 4 0 R >>",
                       {{4, "<< /Length LEN >>\nstream\n1 beginbfchar <41> <0078>\nendstream"}});
    EXPECT_EQ(Text(*broken, 65), Units{0x41});
}

}  // namespace
}  // namespace kzr::PDF::Fnt
