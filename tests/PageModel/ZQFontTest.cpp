// The engine's font services: kinds of font dictionaries, family names and
// normalised names, availability bookkeeping, code to Unicode mapping and
// widths with their space fallback.
#include "PageModel/ZQFont.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "FontDocFixture.h"

#include "Common/GlobalMutex.h"
#include "Common/UString.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/Font/StandardFonts.h"
#include "PDF/PDFDoc.h"
#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnFont.h"
#include "PageModel/VqnPrefs.h"
#include "PageModel/VqnString.h"
#include "PageModel/VqnUtil.h"
#include "PageModel/ZQCharArray.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQGlobal.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"

namespace kzr::PageModel {
namespace {

using PDF::VqnFont;

// Font dictionaries of every kind; the cross-reference table is rebuilt on
// opening. Object 4 shows code 200 as a no-break space of no width and 201
// as a tab.
constexpr char kFontsPdf[] =
    "%PDF-1.7\n1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n"
    "2 0 obj <</Type/Pages/Kids[3 0 R]/Count 1>> endobj\n"
    "3 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>> endobj\n"
    "4 0 obj <</Type/Font/Subtype/Type1/BaseFont/Helvetica/FirstChar 32/LastChar 201"
    "/Widths[278 278 355 556 556 889 667 191 333 333 389 584 278 333 278 278 556 556 556 556 556 556 556 556"
    " 556 556 278 278 584 584 584 556 1015 667 667 722 722 667 611 778 722 278 500 667 556 833 722 778"
    " 667 778 722 667 611 722 667 944 667 667 611 278 278 278 469 556 333 556 556 500 556 556 278 556"
    " 556 222 222 500 222 833 556 556 556 556 333 500 278 556 500 722 500 500 500 334 260 334 584 0 0"
    " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"
    " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0]"
    "/ToUnicode 19 0 R>> endobj\n"
    "5 0 obj <</Type/Font/Subtype/Type0/BaseFont/A/Encoding/Identity-H/DescendantFonts[6 0 R]>> endobj\n"
    "6 0 obj <</Type/Font/Subtype/CIDFontType2/BaseFont/A/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)"
    "/Supplement 0>>>> endobj\n"
    "7 0 obj <</Type/Font/Subtype/Type0/BaseFont/B/Encoding/Identity-H/DescendantFonts[<</Type/Font"
    "/Subtype/CIDFontType0/BaseFont/B>>]>> endobj\n"
    "8 0 obj <</Type/Font/Subtype/Type3/CharProcs<<>>/FontMatrix[1 0 0 1 0 0]/FontBBox[0 0 1 1]>> endobj\n"
    "9 0 obj <</Type/Font/Subtype/TrueType/BaseFont/Arial>> endobj\n"
    "10 0 obj <</Type/Font/Subtype/Type1/BaseFont/C/FontDescriptor<</FontFile3 11 0 R>>>> endobj\n"
    "11 0 obj <</Subtype/Type1C/Length 0>> stream\n\nendstream endobj\n"
    "12 0 obj <</Type/Font/Subtype/TrueType/BaseFont/D/FontDescriptor<</FontFile3 13 0 R>>>> endobj\n"
    "13 0 obj <</Subtype/OpenType/Length 0>> stream\n\nendstream endobj\n"
    "14 0 obj <</Type/Font/Subtype/Type1/FontDescriptor<</FontFile 11 0 R>>>> endobj\n"
    "15 0 obj <</Type/Font/Subtype/Type0/BaseFont/E/DescendantFonts[]>> endobj\n"
    "16 0 obj <</Type/Font/Subtype/MMType1/BaseFont/F>> endobj\n"
    "17 0 obj <</Type/Font/Subtype/CIDFontType2/BaseFont/G>> endobj\n"
    "18 0 obj <</Type/Font/Subtype/Type3/BaseFont/H/CharProcs<<>>/FontDescriptor<</FontFile2 11 0 R>>>> endobj\n"
    "19 0 obj <</Length 238>> stream\n"
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def 1 begincodespacerange <00>"
    " <FF> endcodespacerange 2 beginbfchar <C8> <00A0> <C9> <0009> endbfchar endcmap CMapName currentdict /CMap"
    " defineresource pop end end\n"
    "endstream endobj\n"
    "trailer <</Root 1 0 R/Size 20>>\n%%EOF\n";

class ZQFontTest : public testing::FontDocFixture {
protected:
    void SetUp() override { Open(kFontsPdf); }
};

TEST_F(ZQFontTest, KindsOfFontDictionaries) {
    struct Case {
        unsigned num;
        int kind;
    } const cases[] = {
        {4, kZQFontType1},     {5, kZQFontCIDTrueType},
        {7, kZQFontCIDType0},                        // a direct descendant
        {8, kZQFontType3},                           // CharProcs without BaseFont
        {9, kZQFontTrueType},  {10, kZQFontType1C},  // the program's Subtype decides
        {12, kZQFontTrueType},                       // except for a TrueType font
        {14, kZQFontOther},                          // no BaseFont, no CharProcs
        {15, kZQFontOther},                          // no descendant
        {16, kZQFontType1},    {17, kZQFontCIDTrueType},
        {18, kZQFontTrueType},  // a TrueType program makes any font TrueType
        {3, kZQFontOther},      // not a font
    };
    for (const Case& c : cases) EXPECT_EQ(zqDictGetType(Obj(c.num)), c.kind) << c.num;
    EXPECT_EQ(zqDictGetType(nullptr), kZQFontOther);
    EXPECT_EQ(zqFontGetTypeOr0(nullptr), 0);
    EXPECT_EQ(zqFontGetTypeOr2(nullptr), 2);
    EXPECT_EQ(zqFontGetTypeOr0(Font(9)), kZQFontTrueType);
    char base[8];
    zqFontGetBaseName(Font(4), base, sizeof base);
    EXPECT_STREQ(base, "Helveti");  // cut to the buffer
    zqDictGetBaseName(Obj(8), base, sizeof base);
    EXPECT_STREQ(base, "");
}

TEST(ZQFontNameTest, FamilyNames) {
    struct Case {
        const char* name;
        const char* family;
    } const cases[] = {
        {"ArialMT-BoldItalic", "Arial"},
        {"TimesNewRomanPSMT", "TimesNewRoman"},
        {"TimesNewRomanPS-ItalicMT", "TimesNewRoman"},
        // Style words go only where they stand as words of the name.
        {"Digital-Regular", "Digital"},
        {"Italiana-Regular", "Italiana"},
        {"Bookman-Light", "BookmanLight"},
        {"Boldini", "Boldini"},
        {"MinionPro-It", "MinionPro"},
        {"MinionPro-BoldIt", "MinionPro"},
        {"Myriad-SemiBold", "Myriad"},
        {"Gill Sans Bold", "GillSans"},
        {"Helvetica-Oblique", "Helvetica"},
        {"Courier*2", "Courier"},
        {"Wingdings+1234", "Wingdings"},
        {"MT", "MT"},
    };
    for (const Case& c : cases) {
        char family[512];
        zqFontGetFamilyName(nullptr, family, c.name);
        EXPECT_STREQ(family, c.family) << c.name;
    }
}

TEST(ZQFontNameTest, NormalisedNames) {
    struct Case {
        const char* raw;
        int strip;
        const char* familyIn;
        const char* out;
        const char* family;
    } const cases[] = {
        {"ABCDEF+Arial,Bold", 0, nullptr, "ArialBold", "Arial"},
        {"Arial-Identity-H", 0, nullptr, "Arial", "ArialIdentityH"},
        {"ArialMT-Bold", 1, nullptr, "ArialBold", "Arial"},
        {"TimesNewRomanPS-BoldMT", 1, nullptr, "TimesNewRomanBold", "TimesNewRoman"},
        {"Frutiger-Roman", 1, "Univers", "FrutigerRoman", "Univers"},
        {"CourierMT", 1, "Zzz", "Courier", "Zzz"},
        {"++", 0, nullptr, "++", "++"},
    };
    for (const Case& c : cases) {
        char out[512], family[512];
        zqFontNormaliseName(nullptr, out, c.raw, family, c.strip, c.familyIn);
        EXPECT_STREQ(out, c.out) << c.raw;
        EXPECT_STREQ(family, c.family) << c.raw;
    }
    EXPECT_EQ(zqFontNamesEqual("ABCDEF+Arial,Bold", "Arial-Bold"), 1);
    EXPECT_EQ(zqFontNamesEqual("Arial", "Arial-Bold"), 0);
    EXPECT_EQ(zqFontNamesEqual(nullptr, "Arial"), 0);
}

TEST_F(ZQFontTest, FamilyIsStoredInTheFont) {
    VqnFont* font = Font(4);
    ASSERT_NE(font, nullptr);
    char family[512];
    zqFontGetFamilyName(font, family, "Digital-Regular");
    EXPECT_STREQ(PDF::zqFontGetName(font), "Digital");
    zqFontGetFamilyName(font, family, "Other");
    EXPECT_STREQ(family, "Digital");
}

TEST_F(ZQFontTest, AvailabilityBookkeeping) {
    VqnFont* font = PDF::zqDocSyntheticFont(&m_doc);
    ASSERT_NE(font, nullptr);
    for (std::uint32_t code = 300; code < 300 + 257; ++code) zqFontSetAvail(font, code, 0);
    EXPECT_EQ(PDF::zqFontGetExtraCodeCount(font), kZQMaxExtraCodes);
    EXPECT_EQ(PDF::zqFontGetExtraCode(font, 255), 555);
    zqFontSetAvail(font, 300, 0);  // already there
    EXPECT_EQ(PDF::zqFontGetExtraCodeCount(font), kZQMaxExtraCodes);
    EXPECT_EQ(zqFontSetAvail(font, 'A', 1), 2u);
    EXPECT_EQ(zqFontSetAvail(font, 'A', 0), 1u);
    EXPECT_EQ(zqFontSetAvail(font, 0x05D0, 0), 2u);  // right-to-left: nothing recorded
    // A synthetic font shows nothing of its own.
    EXPECT_EQ(zqFontCanShow(font, 'A'), 0);
    EXPECT_EQ(zqFontCanShow(nullptr, 'A'), 1);
    EXPECT_EQ(zqFontCheckChar(font, 'B', 0), kZQGlyphMissing);
    EXPECT_EQ(zqFontCheckChar(nullptr, 'B', 0), 0);
}

TEST_F(ZQFontTest, CodesToUnicode) {
    VqnFont* font = Font(4);
    ASSERT_NE(font, nullptr);
    struct Case {
        std::uint32_t code;
        std::uint16_t unicode;
    } const cases[] = {
        {'A', 'A'},
        {200, 0x00A0},
        {201, 32},  // a control character reads as a space
        {kZQNoGlyph, 32},
    };
    for (const Case& c : cases) EXPECT_EQ(zqFontCodeToUnicode(font, c.code), c.unicode) << c.code;
    EXPECT_EQ(PDF::zqFontGetUnicodeCache(font, 'A'), 'A');
    EXPECT_EQ(zqFontCodeToUnicode(nullptr, 0x263A), 0x263A);
    EXPECT_EQ(zqFontUnicodeToCode(font, 'A', 0), 'A');
    // Not in the font and without an 8-bit code: the value itself.
    EXPECT_EQ(zqFontUnicodeToCode(font, 0xE000, 0), 0xE000);
    std::uint16_t* text = zqFontCodeToUnicodeStr(font, 'B', 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text[0], 'B');
    EXPECT_EQ(text[1], 0);
    std::free(text);
}

TEST_F(ZQFontTest, WidthsAndTheSpaceFallback) {
    VqnFont* font = Font(4);
    ASSERT_NE(font, nullptr);
    int missing = -1, synthetic = -1;
    EXPECT_FLOAT_EQ(zqFontGetWidth(font, 'A', 'A', &missing, &synthetic), 667);
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(synthetic, 0);
    EXPECT_FLOAT_EQ(PDF::zqFontGetWidthCache(font, 'A'), 667);
    // A no-break space of no width takes the width of the space.
    EXPECT_FLOAT_EQ(zqFontGetAdvance(font, 200, &missing), 278);
    EXPECT_FLOAT_EQ(zqFontGetWidth(font, 200, 0xA0, &missing, nullptr), 278);
    EXPECT_FLOAT_EQ(zqFontGetAdvance(font, -1, &missing), 0);
    // A width of a code above 255 in a simple font is missing and not cached.
    EXPECT_FLOAT_EQ(zqFontGetWidth(font, 300, 0, &missing, nullptr), 0);
    EXPECT_EQ(missing, 1);
    VqnFont* made = PDF::zqDocSyntheticFont(&m_doc);
    EXPECT_FLOAT_EQ(zqFontGetAdvance(made, 'A', &missing), 0);
    EXPECT_FLOAT_EQ(zqFontGetAdvance(made, kZQNoGlyph, &missing), 250);
}

TEST_F(ZQFontTest, MarkingUnavailableCharacters) {
    VqnFont* font = PDF::zqDocSyntheticFont(&m_doc);
    ZQCharEntry in[3] = {};
    const std::uint16_t values[3] = {'A', 32, kZQNoGlyph};
    for (int i = 0; i < 3; ++i) in[i].code = in[i].displayCode = values[i];
    ZQCharArray* chars = zqCharArrayCreate(nullptr, in, 3);
    ASSERT_NE(chars, nullptr);
    ZQCharArray* copy = zqFontMarkUnavailableCopy(font, chars);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(zqCharEntries(copy)[0].displayCode, kZQNoGlyph);
    EXPECT_EQ(zqCharEntries(copy)[1].displayCode, 32);    // a space stays a space
    EXPECT_EQ(zqCharEntries(chars)[0].displayCode, 'A');  // the input is left alone
    zqFontMarkUnavailable(font, chars, 0);
    EXPECT_EQ(zqCharEntries(chars)[0].displayCode, kZQNoGlyph);
    EXPECT_EQ(zqCharEntries(chars)[1].displayCode, 32);
    zqCharArrayFree(copy);
    zqCharArrayFree(chars);
}

TEST_F(ZQFontTest, DocumentFontLists) {
    VqnFont* a = Font(4);
    VqnFont* b = Font(9);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(m_doc.fontChain, b);
    EXPECT_EQ(b->next, a);
    ZQDocFontEntry entries[2] = {};
    entries[0].name = const_cast<char*>("ABCDEF+Helvetica");
    entries[0].found = a;
    entries[1].name = const_cast<char*>("Arial");
    entries[1].found = b;
    m_doc.fontList = entries;
    m_doc.fontCount = 2;
    EXPECT_EQ(zqDocFindFont(&m_doc, "XYZXYZ+Helvetica", 0), a);
    EXPECT_EQ(zqDocFindFont(&m_doc, "Arial", 1), nullptr);  // not engine-made
    EXPECT_EQ(zqDocFindFontExact(&m_doc, "Helvetica"), nullptr);
    EXPECT_EQ(zqDocFindFontExact(&m_doc, "Arial"), b);
    m_doc.fontList = nullptr;
    m_doc.fontCount = 0;
}

// The process-wide fallback never outlives the document whose font it is.
TEST_F(ZQFontTest, FallbackGoesWithItsDocument) {
    VqnFont* font = Font(4);
    ASSERT_NE(font, nullptr);
    zqSetFallbackFont(font);
    EXPECT_EQ(zqDocGetFallbackFont(&m_doc), font);
    zqDocFreeFontChain(&m_doc, m_doc.fontChain);
    EXPECT_EQ(m_doc.fontChain, nullptr);
    EXPECT_EQ(zqGetFallbackFont(), nullptr);
}

// A font whose name matches an input map reads and writes its codes
// through the map.
TEST_F(ZQFontTest, InputMapOfAMatchingFont) {
    VqnFont* font = Font(4);
    ASSERT_NE(font, nullptr);
    VqnOutputMap* map = vqnOutputMapCreate();
    ASSERT_NE(map, nullptr);
    map->texts['q'] = istrdupc("\xE9");  // q shows as e acute
    char pattern[] = "Helv*";
    VqnNamePattern entry{pattern, map, nullptr};
    zqGetGlobal()->inputMaps = &entry;
    EXPECT_EQ(zqFontCodeToUnicode(font, 'q'), 0x00E9);
    EXPECT_EQ(zqFontCodeToUnicode(font, 'A'), 'A');  // no replacement: the font's own mapping
    EXPECT_EQ(zqFontUnicodeToCode(font, 0x00E9, 0), 'q');
    zqGetGlobal()->inputMaps = nullptr;
    vqnOutputMapFree(map);
}

}  // namespace
}  // namespace kzr::PageModel
