/*
 * Checks how a text style turns into a font request and which faces are tried when a fallback is
 * needed. Family names are first cleared of style words, then the locale and the text class shape
 * the request, and the class also selects the key under which used characters were recorded. The
 * fallback tests rest on one ordered list of ten families, which the resolver walks in several
 * rounds. A recording callback stands in for the font lookup there, so the order of attempts can
 * be read off directly.
 */
#include "Layout/Style/FontResolution.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/Style/SimpleTextStyle.h"
#include "Layout/Style/UsedCharacters.h"

namespace kzr::Layout {
namespace {

// Copies the names into strings so that whole lists can be compared.
std::vector<std::string> FontResNames(StringRef requested) {
    std::vector<std::string> out;
    for (StringRef s : BuildFallbackFaceList(requested)) out.push_back(s.ToString());
    return out;
}

// The order when no word is shared with the request, and also the order among families that share
// equally many words.
const std::vector<std::string> kFontResTieOrder = {"Arial",   "Helvetica",       "sans-serif", "Verdana", "monospace",
                                                   "Georgia", "Times New Roman", "serif",      "Times",   "Courier"};

TEST(FontResolutionFallback, OrderedByWordsSharedThenTieOrder) {
    EXPECT_EQ(FontResNames("Comic Sans MS"), kFontResTieOrder);
    // Words are compared with regard to case, so the lower-case request matches nothing and leaves
    // the list as it is.
    EXPECT_EQ(FontResNames("times new roman"), kFontResTieOrder);
    EXPECT_EQ(FontResNames(""), kFontResTieOrder);
    // Times New Roman shares three words and Times one. The remaining eight share none and keep
    // their tie order.
    const std::vector<std::string> times = {"Times New Roman", "Times",   "Arial", "Helvetica", "sans-serif",
                                            "Verdana",         "monospace", "Georgia", "serif", "Courier"};
    EXPECT_EQ(FontResNames("Times New Roman"), times);
    // A word repeated in the request counts once per occurrence.
    EXPECT_EQ(FontResNames("Arial Helvetica Helvetica").front(), "Helvetica");
}

// Case does not matter, but the name has to fit as a word: "Wingdings 2" is a symbol font, while
// "Symbolic" and "Sym bol" are not.
TEST(FontResolutionNames, SymbolFamilies) {
    const struct {
        const char* name;
        bool symbol;
    } rows[] = {{"Symbol", true},        {"SYMBOL", true},          {"Symbolic", false},  {"Wingdings 2", true},
                {"Zapf Dingbats", true}, {"MT Extra", true},        {"Marlett", true},    {"WEBDINGS", true},
                {"Arial", false},        {"", false},               {"Sym bol", false}};
    for (const auto& row : rows) EXPECT_EQ(IsSymbolFontName(row.name), row.symbol) << row.name;
}

// A trailing "Italic" is taken off first and a trailing "Bold" after it, once each. "Arial Bold
// Italic" therefore loses both, while "Arial Italic Bold" loses just "Bold" and stays "Arial
// Italic". A name that is nothing but "Bold" is kept, since no family would remain.
TEST(FontResolutionNames, StyleSuffixesBecomeStyleBits) {
    const struct {
        const char* family;
        const char* result;
        bool italic, bold, bold_from_name, changed;
    } rows[] = {
        {"Arial Bold Italic", "Arial", true, true, true, true},
        {"Arial Italic Bold", "Arial Italic", false, true, true, true},
        {"Arial BOLD", "Arial", false, true, true, true},
        {"Arial italic", "Arial", true, false, false, true},
        {"MS Mincho", "MS Mincho", false, false, false, false},
        {"Bold", "Bold", false, false, false, false},
    };
    for (const auto& row : rows) {
        FontRequest request;
        request.SetFamilyName(row.family);
        EXPECT_EQ(SplitStyleSuffixes(request), row.changed) << row.family;
        EXPECT_EQ(request.GetFamilyName().ToString(), row.result) << row.family;
        EXPECT_EQ(request.IsItalic(), row.italic) << row.family;
        EXPECT_EQ(request.IsBold(), row.bold) << row.family;
        EXPECT_EQ((request.GetOptions() & FontRequest::kBoldFromName) != 0, row.bold_from_name) << row.family;
    }
    // Already bold: the name adds no "bold from name" mark.
    FontRequest bold;
    bold.SetFamilyName("Arial Bold");
    bold.AddStyle(kRequestBoldStyle);
    EXPECT_TRUE(SplitStyleSuffixes(bold));
    EXPECT_EQ(bold.GetOptions() & FontRequest::kBoldFromName, 0u);
}

TEST(FontResolutionRequest, LocaleKindAndCharacterKey) {
    const struct {
        const char* locale;
        UInt32 kind;
    } rows[] = {{"zh-TW", 14}, {"zh-HK", 14}, {"zh-MO", 14}, {"zh", 13},  {"zh-Hant-TW", 13},
                {"zh-CN", 13}, {"ja", 7},     {"", 7},       {"ZH-TW", 7}};
    for (const auto& row : rows) {
        FontRequest request;
        // Kind 7 is set beforehand so that a locale without a rule shows as an unchanged 7. Tags
        // are matched exactly: "ZH-TW" changes nothing, and "zh-Hant-TW" gets 13, not the 14 of
        // "zh-TW".
        request.SetKind(7);
        ApplyLocaleKind(request, row.locale);
        EXPECT_EQ(request.GetKind(), row.kind) << row.locale;
    }
    // The key is the face name, then _B, then _I, then a mark for the text class. Class 5 gives
    // _MATH and class 2 gives _SYM. The optional last argument 2 also gives _SYM, and class 9 adds
    // nothing.
    EXPECT_EQ(StyleCharacterKey("F", true, true, 5), "F_B_I_MATH");
    EXPECT_EQ(StyleCharacterKey("F", false, true, 2), "F_I_SYM");
    EXPECT_EQ(StyleCharacterKey("F", false, false, 0, 2), "F_SYM");
    EXPECT_EQ(StyleCharacterKey("F", false, false, 9), "F");
}

// Mathematical text asks for neither bold nor italic but keeps its key;
// class 1 never takes recorded characters.
TEST(FontResolutionRequest, BuiltFromStyle) {
    // Each entry is stored under a full key, so class 5 finds "xy" under the _MATH key and class 0
    // finds "ab" under the plain one.
    UsedCharacters used;
    used.AddUsedText("Cambria_B_I_MATH", "xy");
    used.AddUsedText("Cambria_B_I", "ab");
    const struct {
        Int32 text_class;
        bool bold_bits;
        UInt32 codepoints;
    } rows[] = {{5, false, 2}, {0, true, 2}, {1, true, 0}};
    for (const auto& row : rows) {
        SimpleTextStyle style;
        style.SetFontFace("Cambria").SetBold(true).SetItalic(true).SetTextClass(row.text_class);
        style.SetLocale("zh-TW");
        FontRequest request;
        BuildFontRequest(style, request, &used);
        EXPECT_EQ(request.IsBold(), row.bold_bits) << row.text_class;
        EXPECT_EQ(request.IsItalic(), row.bold_bits) << row.text_class;
        EXPECT_EQ(request.GetCodepoints().GetCount(), row.codepoints) << row.text_class;
        EXPECT_NE(request.GetOptions() & FontRequest::kAllowStyleMismatch, 0u);
        EXPECT_EQ(request.GetKind(), 14u);
        EXPECT_EQ(request.GetFamilyName().ToString(), "Cambria");
    }
}

// Mathematical text gets bold and italic back only on a face that styles
// what it draws itself.
TEST(FontResolutionRequest, MathStylingOnlyOnFacesThatStyleThemselves) {
    const struct {
        Int32 text_class;
        bool face_styles;
        bool bold, italic;
    } rows[] = {{5, true, true, true}, {3, true, true, true}, {8, true, true, true},
                {5, false, false, false}, {0, true, false, false}, {9, true, false, false}};
    for (const auto& row : rows) {
        SimpleTextStyle style;
        style.SetFontFace("Cambria").SetBold(true).SetItalic(true).SetTextClass(row.text_class);
        FontRequest active;
        // The request starts with neither bold nor italic, so a bit seen below was put there by
        // AddMathStyling. Classes 3, 5 and 8 get it on a face that styles itself; 0 and 9 do not.
        active.SetFamilyName("Cambria");
        AddMathStyling(active, style, row.face_styles);
        EXPECT_EQ(active.IsBold(), row.bold) << row.text_class << " " << row.face_styles;
        EXPECT_EQ(active.IsItalic(), row.italic) << row.text_class << " " << row.face_styles;
    }
    // Only what the style has.
    SimpleTextStyle italic_only;
    italic_only.SetFontFace("Cambria").SetItalic(true).SetTextClass(4);
    FontRequest active;
    AddMathStyling(active, italic_only, true);
    EXPECT_FALSE(active.IsBold());
    EXPECT_TRUE(active.IsItalic());
}

// The order of the fallback lookups, seen from the lookup itself.
TEST(FontResolutionFallback, ResolveTriesSymbolThenFamiliesThenAnyCoverage) {
    struct Seen {
        std::string face;
        bool any, small_caps, packed_only, with_cps;
        double size;
    };
    const auto run = [](const char* face, const char* accept_face, bool accept_any, std::vector<Seen>& seen) {
        SimpleTextStyle style;
        // The odd size makes rounding visible: 11.013 * 40 = 440.52 rounds to 441, and 441 / 40 =
        // 11.025.
        style.SetFontFace(face).SetFontSize(11.013).SetSmallCaps(true);
        UsedCharacters used;
        return ResolveFallbackFont(style, &used, [&](const SimpleTextStyle& s, bool any,
                                                     const std::vector<StringRef>& libs, const CodepointSet* cps) {
            seen.push_back({s.GetFontFace().ToString(), any, s.GetSmallCaps(),
                            libs.size() == 1 && libs[0] == StringRef("PackedFontLibrary"), cps != nullptr,
                            s.GetFontSize()});
            // An attempt succeeds only if both the face and the any-coverage flag match. The face
            // "none" is not in the list, so that run goes through all attempts.
            return seen.back().face == accept_face && any == accept_any;
        });
    };
    std::vector<Seen> seen;
    EXPECT_FALSE(run("Wingdings 3", "none", false, seen));
    // One symbol attempt plus three rounds of ten families makes 31. The rounds start at indexes
    // 1, 11 and 21.
    ASSERT_EQ(seen.size(), 31u);
    EXPECT_EQ(seen[0].face, "Wingdings 3");
    EXPECT_TRUE(seen[0].any);
    // The symbol attempt asks for the requested face itself and passes no characters to cover.
    EXPECT_FALSE(seen[0].with_cps);
    EXPECT_DOUBLE_EQ(seen[0].size, 11.025);  // kept in 1/40 pt
    for (const Seen& s : seen) EXPECT_TRUE(s.packed_only);
    // The style's own copy first (small caps off), then the plain style,
    // then without asking for coverage.
    EXPECT_EQ(seen[1].face, "Arial");
    EXPECT_FALSE(seen[1].any);
    EXPECT_FALSE(seen[1].small_caps);
    EXPECT_DOUBLE_EQ(seen[1].size, 11.025);
    EXPECT_FALSE(seen[11].any);
    EXPECT_TRUE(seen[21].any);

    // The list is emptied because the lambda appends to it.
    seen.clear();
    EXPECT_TRUE(run("Times New Roman", "Times", true, seen));
    // Two full rounds of ten fail because they do not ask for any coverage, then the third
    // succeeds at its second family: 10 + 10 + 2 = 22.
    EXPECT_EQ(seen.size(), 22u);  // no symbol step; Times is second of the any-coverage round
    // The plain style keeps its default size when no symbol step gave one.
    EXPECT_NE(seen[10].size, 11.025);
}

}  // namespace
}  // namespace kzr::Layout
