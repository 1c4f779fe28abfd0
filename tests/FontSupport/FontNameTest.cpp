#include <string>

#include <gtest/gtest.h>

#include "FontSupport/FontRequest.h"

namespace kzr {
namespace {

enum Parser { kName, kPostScript };

struct NameCase {
    Parser parser;
    const char* name;
    const char* family;
    UInt32 index;
    bool italic;
    bool oblique;
    const char* tag;
    bool serif;
};

std::ostream& operator<<(std::ostream& os, const NameCase& c) { return os << c.name; }

class FontNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(FontNameTest, Parses) {
    const NameCase& c = GetParam();
    FontRequest r;
    if (c.parser == kName) {
        r.SetName(c.name);
    } else {
        r.SetPostScriptName(c.name);
    }
    EXPECT_EQ(r.GetFamilyName().ToString(), c.family);
    EXPECT_EQ(r.GetWeightIndex(), c.index);
    EXPECT_EQ(r.IsItalic(), c.italic);
    EXPECT_EQ(r.IsOblique(), c.oblique);
    EXPECT_EQ(r.GetTag().ToString(), c.tag);
    EXPECT_EQ(r.HasStyle(StyleBits::kSerif), c.serif);
}

const NameCase kNameCases[] = {
    {kName, "Arial Bold Italic", "Arial", 6, true, false, "", false},
    {kName, "Times New Roman", "Times New Roman", 0, false, false, "", true},
    {kName, "Garamond Roman", "Garamond", 0, false, false, "", true},
    // "Black" stays in these families and still gives weight 900
    {kName, "Arial Black", "Arial Black", 8, false, false, "", false},
    {kName, "cooper black", "cooper black", 8, false, false, "", false},
    {kName, "Helvetica Black", "Helvetica", 8, false, false, "", false},
    // modifiers act within one word
    {kName, "Arial SemiBold", "Arial", 5, false, false, "", false},
    {kName, "Arial DemiBold", "Arial", 5, false, false, "", false},
    {kName, "Arial Semi Bold", "Arial Semi", 6, false, false, "", false},
    {kName, "Arial Semibold", "Arial", 5, false, false, "", false},
    {kName, "Arial ExtraLight", "Arial", 2, false, false, "", false},
    {kName, "Arial UltraLight", "Arial", 2, false, false, "", false},
    {kName, "Arial Extralight", "Arial", 2, false, false, "", false},
    {kName, "Arial Light", "Arial", 3, false, false, "", false},
    {kName, "Arial Lt", "Arial", 3, false, false, "", false},
    {kName, "Arial LT", "Arial LT", 0, false, false, "", false},  // "Lt" must match exactly
    {kName, "Arial UltLight", "Arial", 2, false, false, "", false},
    // an unknown piece beside a style piece of the same word is dropped
    {kName, "Arial ULTLight", "Arial", 3, false, false, "", false},
    {kName, "Arial Thin", "Arial", 1, false, false, "", false},
    {kName, "Arial Medium", "Arial", 4, false, false, "", false},
    {kName, "Arial Heavy", "Arial", 7, false, false, "", false},
    {kName, "Arial Extrabold", "Arial", 7, false, false, "", false},
    {kName, "Arial ExtraBold", "Arial", 7, false, false, "", false},
    {kName, "Arial Regular", "Arial", 0, false, false, "", false},
    {kName, "Arial Reg Italic", "Arial", 0, true, false, "", false},
    {kName, "Arial bolditalic", "Arial", 6, true, false, "", false},
    {kName, "Arial Oblique", "Arial", 0, true, true, "", false},
    // an unknown word before the first style word is family ...
    {kName, "Arial Narrow Bold", "Arial Narrow", 6, false, false, "", false},
    // ... and every word after it is style
    {kName, "Arial Bold Condensed", "Arial", 6, false, false, "", false},
    // "Rockwell Extra Bold" is its own family; the word is appended whole and split again
    {kName, "Rockwell ExtraBold", "Rockwell Extra Bold", 7, false, false, "", false},
    {kName, "Rockwell Extra Bold", "Rockwell Extra", 6, false, false, "", false},
    // one word is never parsed for style, and only the dashed parse looks for a tag
    {kName, "TimesNewRoman", "Times New Roman", 0, false, false, "", true},
    {kName, "ArialBold", "Arial Bold", 0, false, false, "", false},
    {kName, "ArialMT", "Arial MT", 0, false, false, "", false},
    {kName, "  Arial   Bold  ", "Arial", 6, false, false, "", false},
    // the last word may carry a tag
    {kName, "Arial BoldMT", "Arial", 6, false, false, "MT", false},
    {kName, "Arial NarrowMT", "Arial Narrow MT", 0, false, false, "MT", false},
    // dashes or commas: the dashed parse
    {kName, "Arial,Bold", "Arial", 6, false, false, "", false},
    {kName, "MS-Mincho", "MS Mincho", 0, false, false, "MS", false},
    {kName, "SegoeUI-Bold", "Segoe UI", 6, false, false, "", false},
    {kName, "Gill Sans-Bold", "Gill Sans", 6, false, false, "", false},
    {kPostScript, "ABCDEF+TimesNewRomanPS-BoldItalicMT", "Times New Roman", 6, true, false, "PS", true},
    {kPostScript, "ArialMT", "Arial", 0, false, false, "MT", false},
    {kPostScript, "Arial,Bold", "Arial", 6, false, false, "", false},
    {kPostScript, "Arial,,BoldItalic", "Arial", 6, true, false, "", false},
    {kPostScript, "SegoeUI-Bold", "Segoe UI", 6, false, false, "", false},
    {kPostScript, "Arial-BoldOblique", "Arial", 6, true, true, "", false},
    {kPostScript, "Arial-Black", "Arial Black", 8, false, false, "", false},
    {kPostScript, "Rockwell-ExtraBold", "Rockwell ExtraBold", 7, false, false, "", false},
    {kPostScript, "ARIAL", "ARIAL", 0, false, false, "", false},
    {kPostScript, "Helvetica-Condensed-BoldMT", "Helvetica Condensed", 6, false, false, "MT", false},
    {kPostScript, "LiberationSerif-Italic", "Liberation Serif", 0, true, false, "", true},
    {kPostScript, "NotoSansMono-Regular", "Noto Sans Mono", 0, false, false, "", false},
    {kPostScript, "Caslon-Roman", "Caslon", 0, false, false, "", true},
    {kPostScript, "FoundryGothicABCD", "Foundry Gothic", 0, false, false, "ABC", false},
    // a subset prefix is dropped only when something follows it
    {kPostScript, "ABCDEF+Arial-Bold", "Arial", 6, false, false, "", false},
    {kPostScript, "ABCDEF+", "ABCDEF+", 0, false, false, "", false},
    {kPostScript, "ABCDEF+MS-Gothic", "MS Gothic", 0, false, false, "MS", false},
    {kPostScript, "", "", 0, false, false, "", false},
    {kPostScript, "---", "", 0, false, false, "", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, FontNameTest, ::testing::ValuesIn(kNameCases));

TEST(FontNameFunctionsTest, JoinCamelCaseWords) {
    const std::pair<const char*, const char*> cases[] = {
        {"TimesNewRoman", "Times New Roman"},
        {"XMLParser", "XML Parser"},
        {"Arial  Black", "Arial Black"},
        {" Arial", "Arial"},
        {"BoldMT", "Bold MT"},
        {"A", "A"},
        {"", ""},
        {"Font2go", "Font2go"},  // digits never split
        {"Font2Go", "Font2 Go"},
        {"caf\xC3\xA9noir", "caf\xC3\xA9noir"},  // only ASCII letters split
        {"caf\xC3\xA9Noir", "caf\xC3\xA9 Noir"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JoinCamelCaseWords(c.first).AsStringRef().ToString(), c.second) << c.first;
        EXPECT_EQ(SplitCamelCase(c.first).AsStringRef().ToString(), c.second);
    }
}

TEST(FontNameFunctionsTest, IsCompactFontName) {
    EXPECT_TRUE(IsCompactFontName("ArialMT"));
    EXPECT_TRUE(IsCompactFontName("Arial-Bold"));
    EXPECT_TRUE(IsCompactFontName(""));
    EXPECT_FALSE(IsCompactFontName("Arial Bold"));
    EXPECT_FALSE(IsCompactFontName("A-B-C"));
    EXPECT_TRUE(HasNoSpaceAndOneHyphenAtMost("A-B"));
}

TEST(FontNameFunctionsTest, FromNameStartsFromDefaults) {
    FontRequest r = FontRequest::FromName("Arial Black");
    EXPECT_EQ(r.GetOptions(), 1u);
    EXPECT_EQ(r.GetFullName().GetStringRef().ToString(), "Arial Black");
    EXPECT_EQ(r.GetCacheKey().GetStringRef().ToString(), "Arial Black~fn~");
}

TEST(FontNameFunctionsTest, SetNameKeepsOtherFieldsAndReplacesFamilyAndTag) {
    FontRequest r;
    r.SetKind(24).SetTag("XY").AddStyle(StyleBits::kSerif | StyleBits::kFixedPitch | 3);
    r.SetName("Courier New Bold");
    EXPECT_EQ(r.GetKind(), 24u);
    EXPECT_EQ(r.GetTag().ToString(), "");
    EXPECT_EQ(r.GetFamilyName().ToString(), "Courier New");
    EXPECT_EQ(r.GetWeightIndex(), 6u);
    EXPECT_TRUE(r.HasStyle(StyleBits::kSerif | StyleBits::kFixedPitch));  // no class word: the bit stays
    r.SetName("Open Sans");
    EXPECT_FALSE(r.HasStyle(StyleBits::kSerif));
    EXPECT_EQ(r.GetWeightIndex(), 6u);  // no style word: the weight stays

    // The name may be the request's own family.
    FontRequest own = FontRequest::FromName("Arial");
    own.SetFamilyName("Helvetica Neue Light Italic");
    own.SetName(own.GetFamilyName());
    EXPECT_EQ(own.GetFamilyName().ToString(), "Helvetica Neue");
    EXPECT_EQ(own.GetWeightIndex(), 3u);
    EXPECT_TRUE(own.IsItalic());
    own.SetFamilyName("ABCDEF+Arial-Bold");
    own.SetPostScriptName(own.GetFamilyName());
    EXPECT_EQ(own.GetFamilyName().ToString(), "Arial");
}

TEST(FontNameFunctionsTest, ResetNameAndTagSuffix) {
    FontRequest r;
    r.SetFamilyName("x").SetTag("AB");
    StringRef name = "ABCDEFG+Name";  // the seventh byte is no "+"
    r.ResetName(name);
    EXPECT_EQ(name.ToString(), "ABCDEFG+Name");
    EXPECT_TRUE(r.GetFamilyName().empty());
    EXPECT_TRUE(r.GetTag().empty());
    name = "XYZABC+MS-PGothic";
    r.ResetName(name);
    EXPECT_EQ(name.ToString(), "MS-PGothic");
    EXPECT_EQ(r.GetTag().ToString(), "MS");

    const std::pair<const char*, const char*> kept[] = {
        {"SegoeUI", ""}, {"ARIAL", ""}, {"aM", ""}, {"Arial", ""}, {"Font2MT", ""},
    };
    for (const auto& c : kept) {
        FontRequest t;
        EXPECT_EQ(t.ExtractTagSuffix(c.first).ToString(), c.first);
        EXPECT_TRUE(t.GetTag().empty()) << c.first;
    }
    FontRequest t;
    EXPECT_EQ(t.ExtractTagSuffix("Arial MT").ToString(), "Arial ");
    EXPECT_EQ(t.GetTag().ToString(), "MT");
    // a tag already set stays, and the text is not cut
    EXPECT_EQ(t.ExtractTagSuffix("ArialPS").ToString(), "ArialPS");
    EXPECT_EQ(t.GetTag().ToString(), "MT");
    FontRequest u;
    EXPECT_EQ(u.ExtractTagSuffix("aBCDE").ToString(), "a");
    EXPECT_EQ(u.GetTag().ToString(), "BCD");
}

TEST(FontNameFunctionsTest, ParseStyleName) {
    FontRequest r;
    r.SetFamilyName("Noto Sans");
    r.ParseStyleName("SemiBold Italic");
    EXPECT_EQ(r.GetWeightIndex(), 5u);
    EXPECT_TRUE(r.IsItalic());
    EXPECT_EQ(r.GetFamilyName().ToString(), "Noto Sans");
    // no joining of camel case, no serif class
    r.ParseStyleName("CondensedWide");
    EXPECT_EQ(r.GetFamilyName().ToString(), "Noto Sans CondensedWide");
    FontRequest s;
    s.SetFamilyName("Times");
    s.ParseStyleName("Regular");
    EXPECT_FALSE(s.HasStyle(StyleBits::kSerif));
    // weights are replaced, italic only ever added
    s.ParseStyleName("Black Oblique");
    EXPECT_EQ(s.GetWeightIndex(), 8u);
    EXPECT_TRUE(s.IsOblique());
    s.ParseStyleName("Thin");
    EXPECT_EQ(s.GetWeightIndex(), 1u);
    EXPECT_TRUE(s.IsItalic());
}

}  // namespace
}  // namespace kzr
