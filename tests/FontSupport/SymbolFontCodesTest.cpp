#include "FontSupport/SymbolFontCodes.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "Common/UnicodeUtils.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FontTestSupport.h"
#include "FontSupport/SymbolEncodingTables.h"
#include "Support/Missing.h"

namespace kzr::FT {
namespace {

TEST(SymbolFontCodesTest, BlockBases) {
    const std::pair<const char*, UInt32> cases[] = {
        {"Wingdings", 0xEE00},    {"wingdings", 0xEE00},   {"Wingdings 2", 0xEF00}, {"WINGDINGS-3", 0xE100},
        {"Wingdings 4", 0},       {"Wingdings2", 0},       {"Wingdings 23", 0},     {"Symbol", 0xED00},
        {"SYMBOL", 0xED00},       {"webdings", 0xE200},    {"Symbol MT", 0},        {"Wing", 0},
        {"", 0},                  {"Webding", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(GetSymbolFontPUABase(c.first), c.second) << c.first;
}

TEST(SymbolFontCodesTest, TablesAndTheirTellingRows) {
    struct Encoding {
        UInt32 index;
        const char* name;
        UInt32 first_code;
        UInt32 last_code;
    };
    const Encoding encodings[] = {
        {1, "Wingdings3", 0x20, 0xF0}, {2, "Webdings", 0x20, 0xFF},   {13, "Symbol", 0x20, 0xFE},
        {14, "Wingdings1", 0x20, 0xFE}, {15, "Wingdings2", 0x20, 0xF9},
    };
    for (const Encoding& e : encodings) {
        const SymbolEncoding& source = kSymbolEncodings[e.index];
        EXPECT_STREQ(source.name, e.name);
        const SymbolCodeTable* table = GetSymbolCodeTable(e.index);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->GetEncoding(), static_cast<Int32>(e.index));
        EXPECT_EQ(table->GetPairs().size(), source.count);
        UInt32 lowest = 0xFF, highest = 0;
        for (UInt32 i = 0; i < source.count; ++i) {
            lowest = std::min<UInt32>(lowest, source.pairs[i].code);
            highest = std::max<UInt32>(highest, source.pairs[i].code);
            // every pair is found again (as this byte or an earlier one of the same character)
            UInt8 code = 0;
            ASSERT_TRUE(table->FindCode(source.pairs[i].unicode, code));
            EXPECT_EQ(table->GetPairs().size(), source.count);
        }
        EXPECT_EQ(lowest, e.first_code) << e.name;
        EXPECT_EQ(highest, e.last_code) << e.name;
        for (UInt32 i = 1; i < table->GetPairs().size(); ++i) {
            EXPECT_LE(table->GetPairs()[i - 1].unicode, table->GetPairs()[i].unicode);
        }
    }
    for (UInt32 index : {0u, 3u, 12u, 16u}) EXPECT_EQ(GetSymbolCodeTable(index), nullptr);
    EXPECT_EQ(kSymbolEncodings[3].count, 0u);
    EXPECT_STREQ(kSymbolEncodings[3].name, "Invalid");

    // Symbol: each of its 189 bytes under its character and under 0xF000 + byte.
    EXPECT_EQ(kSymbolEncodings[13].count, 417u);
    std::set<UInt32> symbol_bytes;
    for (UInt32 i = 0; i < kSymbolEncodings[13].count; ++i) symbol_bytes.insert(kSymbolEncodings[13].pairs[i].code);
    EXPECT_EQ(symbol_bytes.size(), 189u);

    struct Row {
        UInt32 encoding;
        UInt32 code;
        UInt32 unicode;
    };
    const Row rows[] = {
        {1, 0x20, 0x0020},  {1, 0x21, 0x2B60},  {1, 0x22, 0x2B62},  {1, 0xF0, 0x25BF},  {2, 0x20, 0x0020},
        {2, 0x33, 0x23F4},  {2, 0xE9, 0x267F},  {13, 0x20, 0x0020}, {13, 0x22, 0x2200}, {13, 0x24, 0x2203},
        {14, 0x22, 0x2702}, {14, 0x28, 0x260E}, {14, 0xFE, 0x2611}, {15, 0x25, 0x2704}, {15, 0x26, 0x2700},
        {15, 0xF9, 0x2042},
    };
    for (const Row& r : rows) {
        const SymbolCodeTable* table = GetSymbolCodeTable(r.encoding);
        EXPECT_EQ(table->GetUnicode(static_cast<UInt8>(r.code)), r.unicode) << r.encoding << " " << r.code;
        UInt8 code = 0;
        ASSERT_TRUE(table->FindCode(r.unicode, code));
        EXPECT_EQ(code, r.code);
    }
    const SymbolCodeTable* symbol = GetSymbolCodeTable(13);
    UInt8 code = 0;
    for (UInt32 unicode : {0x2200u, 0xF022u}) {
        ASSERT_TRUE(symbol->FindCode(unicode, code));
        EXPECT_EQ(code, 0x22);
    }
    for (UInt32 unicode : {0x0020u, 0xF020u, 0x00A0u}) {
        ASSERT_TRUE(symbol->FindCode(unicode, code));
        EXPECT_EQ(code, 0x20);
    }
    EXPECT_FALSE(symbol->FindCode(0x4E00, code));
    EXPECT_FALSE(symbol->FindCode(0xF0F0, code));  // 0xF0 has no glyph
    EXPECT_EQ(symbol->GetUnicode(0xF0), 0u);
    EXPECT_EQ(symbol->GetUnicode(0x1F), 0u);
    // The table of an invalid index has no pairs.
    const SymbolCodeTable none(7);
    EXPECT_TRUE(none.GetPairs().empty());
    EXPECT_FALSE(none.FindCode(0x20, code));
}

TEST(SymbolFontCodesTest, MapToSymbolPUA) {
    EXPECT_EQ(MapToSymbolPUA(0x41, 0xEE00, nullptr), 0xEE41u);
    EXPECT_EQ(MapToSymbolPUA(0xF041, 0xEF00, nullptr), 0xEF41u);
    EXPECT_EQ(MapToSymbolPUA(0xE001, 0xEF00, nullptr), 0xEF01u);
    EXPECT_EQ(MapToSymbolPUA(0xE000, 0xEF00, nullptr), 0xE000u);
    EXPECT_EQ(MapToSymbolPUA(0xF8FF, 0xEF00, nullptr), 0xEFFFu);
    EXPECT_EQ(MapToSymbolPUA(0xF900, 0xEF00, nullptr), 0xF900u);
    EXPECT_EQ(MapToSymbolPUA(0x4E00, 0xEE00, nullptr), 0x4E00u);
    const SymbolCodeTable* symbol = GetSymbolCodeTable(13);
    // the table test comes first: byte 0x00 has no glyph
    EXPECT_EQ(MapToSymbolPUA(0x4E00, 0xED00, symbol), 0xF8FFu);
    EXPECT_EQ(MapToSymbolPUA(0x22, 0xED00, symbol), 0xED22u);
    EXPECT_EQ(MapToSymbolPUA(0xF0, 0xED00, symbol), 0xF8FFu);
}

TEST(SymbolFontCodesTest, RemapText) {
    FlexVector<UInt32> scratch;
    std::string text = "A B\n";
    RemapTextToSymbolPUA(text, 0xEE00, scratch, nullptr);
    EXPECT_EQ(text, "\xEE\xB9\x81 \xEE\xB9\x82\n");
    EXPECT_EQ(scratch.size(), 4u);

    // private-use codes of any block come to the font's block; others stay
    std::string mixed = "\xEF\x80\xA2\xE4\xB8\x80!\xF0\x9F\x98\x80";  // U+F022 U+4E00 ! U+1F600
    RemapTextToSymbolPUA(mixed, 0xED00, scratch, GetSymbolCodeTable(13));
    EXPECT_EQ(mixed, "\xEE\xB4\xA2\xE4\xB8\x80\xEE\xB4\xA1\xF0\x9F\x98\x80");
    // a byte without a glyph becomes U+F8FF
    std::string missing = "\xC3\xB0";  // U+00F0
    RemapTextToSymbolPUA(missing, 0xED00, scratch, GetSymbolCodeTable(13));
    EXPECT_EQ(missing, "\xEF\xA3\xBF");
    // a cut-off sequence is kept; malformed text throws
    std::string cut = "A\xE2\x82";
    RemapTextToSymbolPUA(cut, 0xEE00, scratch, nullptr);
    EXPECT_EQ(cut, "\xEE\xB9\x81\xE2\x82");
    std::string bad = "A\xFF";
    EXPECT_THROW(RemapTextToSymbolPUA(bad, 0xEE00, scratch, nullptr), Uni::UnicodeException);

    FlexVector<char, 16> flex(StringRef("AB"));
    RemapTextToSymbolPUA(flex, 0xE200, scratch, nullptr);
    EXPECT_EQ(flex.AsStringRef().ToString(), "\xEE\x89\x81\xEE\x89\x82");
}

TEST(SymbolFontCodesTest, MapSymbolPUAToUnicode) {
    EXPECT_EQ(MapSymbolPUAToUnicode(0xEE22), 0x2702u);
    EXPECT_EQ(MapSymbolPUAToUnicode(0xF022), 0xF022u);  // bits 8-11 are 0
    EXPECT_EQ(MapSymbolPUAToUnicode(0xED22), 0x2200u);
    EXPECT_EQ(MapSymbolPUAToUnicode(0xF122), 0x2B62u);  // only bits 8-11 choose: Wingdings 3
    EXPECT_EQ(MapSymbolPUAToUnicode(0xFD22), 0xFD22u);  // past the private-use area
    EXPECT_EQ(MapSymbolPUAToUnicode(0xED05), 0xF000u);  // no glyph
    EXPECT_EQ(MapSymbolPUAToUnicode(0xE121), 0x2B60u);
    EXPECT_EQ(MapSymbolPUAToUnicode(0x1ED22), 0x1ED22u);  // outside the private-use blocks
    EXPECT_EQ(MapSymbolPUAToUnicode(0x41), 0x41u);
    EXPECT_EQ(MapSymbolPUAToUnicode(0xE322), 0xE322u);  // index 3 has no table
}

TEST(SymbolFontCodesTest, RequestCodepointsRemapped) {
    FontRequest r;
    const UInt32 cps[] = {0x41, 0xEE22, 0xEE28, 0xED22, 0xED05, 0xF8FF, 0xF900};
    r.AddCodepoints(cps, 7);
    r.RemapSymbolCodepoints();
    EXPECT_EQ(r.GetCodepoints().ToString(), "U+41,U+2200,U+260E,U+2702,U+F000,U+F900");
    // a stored set of billions of code points keeps its outside ranges
    FontRequest huge;
    huge.GetCodepoints().AppendRange(0x20, 0xFFFFFF00u);
    huge.GetCodepoints().AppendRange(0x20, 0xFFFFFF00u);
    huge.RemapSymbolCodepoints();
    EXPECT_TRUE(huge.GetCodepoints().Contains(0x2702));
    EXPECT_FALSE(huge.GetCodepoints().Contains(0xEE22));
    EXPECT_TRUE(huge.GetCodepoints().Contains(0xE000));
    EXPECT_TRUE(huge.GetCodepoints().Contains(0xFFFFFF1Fu));
}

// The Symbol table against URW's Symbol font as FreeType reads it: the
// font's built-in encoding names the glyph of each byte, and FreeType's own
// Unicode map of the font (made from the glyph names) must give that glyph
// for one of the byte's characters; for most bytes, for the first.
TEST(SymbolFontCodesTest, SymbolAgreesWithTheStandardSymbolsFont) {
    const test::Bytes type1 = test::ReadFontFile(std::string(test::kUrwType1Dir) + "StandardSymbolsPS.t1");
    if (type1.empty()) KZR_SKIP_MISSING("fonts-urw-base35");
    test::DirectFace by_code(type1);
    test::DirectFace by_unicode(type1);
    ASSERT_EQ(by_code.Error(), 0);
    ASSERT_EQ(by_unicode.Error(), 0);
    ASSERT_EQ(FT_Select_Charmap(by_code.Get(), FT_ENCODING_ADOBE_CUSTOM), 0);
    ASSERT_EQ(FT_Select_Charmap(by_unicode.Get(), FT_ENCODING_UNICODE), 0);
    auto name_of = [](FT_Face face, FT_UInt glyph) {
        char name[64] = {};
        if (glyph == 0 || FT_Get_Glyph_Name(face, glyph, name, sizeof name) != 0) return std::string();
        return std::string(name);
    };
    std::map<UInt32, std::vector<UInt32>> values;  // byte -> its characters in table order
    const SymbolEncoding& source = kSymbolEncodings[13];
    for (UInt32 i = 0; i < source.count; ++i) values[source.pairs[i].code].push_back(source.pairs[i].unicode);

    int compared = 0, first_agrees = 0;
    for (UInt32 byte = 0x20; byte <= 0xFF; ++byte) {
        const std::string glyph = name_of(by_code.Get(), FT_Get_Char_Index(by_code.Get(), byte));
        const auto it = values.find(byte);
        if (glyph.empty() || glyph == ".notdef") {
            EXPECT_TRUE(it == values.end() || byte == 0xA0) << byte;  // 0xA0: the Windows font's euro
            continue;
        }
        if (it == values.end()) {
            // The font's apple is U+F8FF, which marks a byte without a glyph
            // here: no byte of the table maps to it, as in the Windows font.
            EXPECT_EQ(glyph, "apple") << byte;
            continue;
        }
        ++compared;
        bool any = false;
        for (UInt32 unicode : it->second) {
            const std::string found = name_of(by_unicode.Get(), FT_Get_Char_Index(by_unicode.Get(), unicode));
            if (found == glyph) {
                any = true;
                if (unicode == it->second.front()) ++first_agrees;
            }
        }
        EXPECT_TRUE(any) << glyph << " at " << byte;
    }
    EXPECT_GE(compared, 188);
    // The pieces of large brackets come first under their Unicode characters
    // rather than the glyph list's private-use values, which FreeType uses.
    EXPECT_GE(first_agrees, compared - 30);
}

}  // namespace
}  // namespace kzr::FT
