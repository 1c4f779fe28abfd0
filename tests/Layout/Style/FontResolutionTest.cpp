#include "Layout/Style/FontResolution.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/Style/SimpleTextStyle.h"
#include "Layout/Style/UsedCharacters.h"

namespace kzr::Layout {
namespace {

std::vector<std::string> FontResNames(StringRef requested) {
    std::vector<std::string> out;
    for (StringRef s : BuildFallbackFaceList(requested)) out.push_back(s.ToString());
    return out;
}

const std::vector<std::string> kFontResTieOrder = {"Arial",   "Helvetica",       "sans-serif", "Verdana", "monospace",
                                                   "Georgia", "Times New Roman", "serif",      "Times",   "Courier"};

TEST(FontResolutionFallback, OrderedByWordsSharedThenTieOrder) {
    EXPECT_EQ(FontResNames("Comic Sans MS"), kFontResTieOrder);
    EXPECT_EQ(FontResNames("times new roman"), kFontResTieOrder);
    EXPECT_EQ(FontResNames(""), kFontResTieOrder);
    const std::vector<std::string> times = {"Times New Roman", "Times",   "Arial", "Helvetica", "sans-serif",
                                            "Verdana",         "monospace", "Georgia", "serif", "Courier"};
    EXPECT_EQ(FontResNames("Times New Roman"), times);
    // A word repeated in the request counts once per occurrence.
    EXPECT_EQ(FontResNames("Arial Helvetica Helvetica").front(), "Helvetica");
}

TEST(FontResolutionNames, SymbolFamilies) {
    const struct {
        const char* name;
        bool symbol;
    } rows[] = {{"Symbol", true},        {"SYMBOL", true},          {"Symbolic", false},  {"Wingdings 2", true},
                {"Zapf Dingbats", true}, {"MT Extra", true},        {"Marlett", true},    {"WEBDINGS", true},
                {"Arial", false},        {"", false},               {"Sym bol", false}};
    for (const auto& row : rows) EXPECT_EQ(IsSymbolFontName(row.name), row.symbol) << row.name;
}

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
        request.SetKind(7);
        ApplyLocaleKind(request, row.locale);
        EXPECT_EQ(request.GetKind(), row.kind) << row.locale;
    }
    EXPECT_EQ(StyleCharacterKey("F", true, true, 5), "F_B_I_MATH");
    EXPECT_EQ(StyleCharacterKey("F", false, true, 2), "F_I_SYM");
    EXPECT_EQ(StyleCharacterKey("F", false, false, 0, 2), "F_SYM");
    EXPECT_EQ(StyleCharacterKey("F", false, false, 9), "F");
}

// Mathematical text asks for neither bold nor italic but keeps its key;
// class 1 never takes recorded characters.
TEST(FontResolutionRequest, BuiltFromStyle) {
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

}  // namespace
}  // namespace kzr::Layout
