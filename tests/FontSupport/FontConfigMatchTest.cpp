/*
 * Builds small fonts, installs them in a private fontconfig configuration and checks which file
 * and face a request gets. One suite goes the whole way, from fonts on disk through the global
 * set-up to ChooseSystemFont and, for a collection, to an opened FreeType face. A second suite
 * calls ChooseBestPattern on patterns made in memory, so it can set the binding and language of
 * each alias itself. The last test checks the name and weight measures alone. The first suite
 * shares one scratch folder and the global fontconfig state across its tests, while the second
 * makes its own configuration, font set and index for each test.
 */
#include "FontSupport/FontConfigMatch.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <fontconfig/fontconfig.h>

#include <gtest/gtest.h>

#include "Common/FuzzyMatch.h"
#include "FontSupport/FontConfigFontProvider.h"
#include "FontSupport/FontConfigSetup.h"
#include "FontSupport/FontConfigStateImpl.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FontTestSupport.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

// One font file to build. The defaults, platform 3 with encoding 1, are the Windows Unicode cmap;
// a row that ends in 3, 0 makes a Windows symbol cmap instead.
struct FixtureFont {
    const char* file;
    const char* family;
    const char* style;
    std::uint16_t weight_class;
    std::uint16_t mac_style;  // bit 0 bold, bit 1 italic
    // Pairs of code point and glyph index. The set-up builds 40 glyphs, so 39 is the highest index
    // a pair may use.
    std::vector<std::pair<std::uint32_t, std::uint16_t>> map;
    std::uint16_t platform = 3;
    std::uint16_t encoding = 1;
};

std::vector<FixtureFont> Fixtures() {
    // Glyphs of different advances (fontconfig then lists no spacing); the
    // monospaced fixture maps to two of nearly the same advance.
    const std::vector<std::pair<std::uint32_t, std::uint16_t>> ab = {{0x41, 1}, {0x42, 39}};
    const std::vector<std::pair<std::uint32_t, std::uint16_t>> mono = {{0x41, 1}, {0x42, 2}};
    // The names matter as much as the maps, since the rows of ChoiceFollowsTheRules rest on which
    // families resemble each other. Wingdings and Kzr Pictures share one symbol map and differ in
    // name, so a different answer for them comes from the name. Check those rows again when adding
    // or renaming a family.
    std::vector<FixtureFont> f = {
        {"Grotesk-Regular.ttf", "Kzr Grotesk", "Regular", 400, 0, ab},
        {"Grotesk-Bold.ttf", "Kzr Grotesk", "Bold", 700, 1, ab},
        {"Grotesk-Italic.ttf", "Kzr Grotesk", "Italic", 400, 2, ab},
        {"SerifText.ttf", "Kzr Serif Text", "Regular", 400, 0, ab},
        {"MonoCode.ttf", "Kzr Mono Code", "Regular", 400, 0, mono},
        {"HelveticaKzr.ttf", "Helvetica Kzr", "Regular", 400, 0, ab},
        {"TimesKzrSerif.ttf", "Times Kzr Serif", "Regular", 400, 0, ab},
        {"Wingdings.ttf", "Wingdings", "Regular", 400, 0, {{0xF041, 1}, {0xF042, 39}}, 3, 0},
        {"Pictures.ttf", "Kzr Pictures", "Regular", 400, 0, {{0xF041, 1}, {0xF042, 39}}, 3, 0},
    };
    return f;
}

// The fonts and the configuration are made once for the suite and the tests just query them. A
// test here that called ResetFontConfigState would leave the tests after it without fonts.
class FontConfigMatchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = std::make_unique<support::ScratchDir>("kzr-fcmatch");
        const std::string fonts = s_dir->File("fonts");
        ASSERT_EQ(::mkdir(fonts.c_str(), 0700), 0);
        for (const FixtureFont& font : Fixtures()) {
            test::FontRecipe font_design;
            font_design.glyph_count = 40;
            // The last name is built from the style alone, so Kzr Grotesk and Kzr Serif Text both
            // carry "Kzr-Regular". It is the family name that tells the regular fixtures apart.
            font_design.names = test::StandardNames(font.family, font.style, std::string(font.family) + " " + font.style,
                                             "Kzr-" + std::string(font.style));
            font_design.weight_class = font.weight_class;
            font_design.mac_style = font.mac_style;
            font_design.cmaps = {test::CmapSubtable{font.platform, font.encoding, font.map, {}}};
            const test::Bytes bytes = test::BuildFont(font_design);
            ASSERT_TRUE(support::WriteFile(fonts + "/" + font.file, std::string(bytes.begin(), bytes.end())));
        }
        // The order of the members is the face index in Coll.ttc: Kzr Coll A becomes 0 and Kzr
        // Coll B becomes 1. LaterFaceOfACollectionOpensThatFace relies on this.
        std::vector<test::Bytes> members;
        for (const char* family : {"Kzr Coll A", "Kzr Coll B"}) {
            test::FontRecipe font_design;
            font_design.glyph_count = 40;
            font_design.cmaps = {test::CmapSubtable{3, 1, {{0x41, 1}, {0x42, 39}}, {}}};
            font_design.names = test::StandardNames(family, "Regular", std::string(family) + " Regular", "KzrColl");
            members.push_back(test::BuildFont(font_design));
        }
        const test::Bytes collection = test::WriteCollection(members);
        ASSERT_TRUE(support::WriteFile(fonts + "/Coll.ttc", std::string(collection.begin(), collection.end())));
        const std::string working = s_dir->File("work");
        // Starting just arms the set-up; the wait on the next line runs it and lists the folder as
        // it then stands. All fonts therefore have to be written before this point.
        ASSERT_TRUE(StartFontConfigSetup(UString(working, UString::e_utf8), {UString(fonts, UString::e_utf8)}));
        ASSERT_TRUE(WaitForFontConfig());
    }
    // The global state was built from files in the scratch folder, so it is dropped before the
    // folder's owner is.
    static void TearDownTestSuite() {
        ResetFontConfigState();
        s_dir.reset();
    }
    // Gives the full path, because the tests compare whole paths with the file that the choice
    // reports.
    static std::string Font(const std::string& file) { return s_dir->File("fonts") + "/" + file; }

    // Static because SetUpTestSuite and TearDownTestSuite run without a fixture object and every
    // test needs the same folder.
    static std::unique_ptr<support::ScratchDir> s_dir;
};
std::unique_ptr<support::ScratchDir> FontConfigMatchTest::s_dir;

struct MatchRow {
    const char* why;
    const char* family;
    UInt16 style;
    UInt32 options;
    std::vector<UInt32> codepoints;
    const char* expected;  // file name, or null for no font
    UInt32 kind = 0;
};

// The rules of the choice on a font set of our own: only the fixtures are
// installed for the private configuration.
TEST_F(FontConfigMatchTest, ChoiceFollowsTheRules) {
    // The three levels of freedom in the rows. With strict, a missing family or style gives no
    // font; any_style lets the style differ; fuzzy lets another family stand in.
    const UInt32 fuzzy = FontRequest::kAllowSubstitute;
    const UInt32 strict = 0;
    const UInt32 any_style = FontRequest::kAllowStyleMismatch;
    // No symbol fixture maps 0xE041 or 0x5A; their maps hold 0xF041 and 0xF042. Wingdings still
    // answers for both because of its name: 0xE041, for instance, folds to 0x41. Kzr Pictures has
    // the same map but gets no folding, so a fuzzy request for 0xE041 moves on to Wingdings and a
    // strict one finds nothing.
    const MatchRow rows[] = {
        {"family hit, regular", "Kzr Grotesk", 0, fuzzy, {}, "Grotesk-Regular.ttf"},
        {"weight 700 prefers weight 200 over 80", "Kzr Grotesk", StyleBits::kBold, fuzzy, {}, "Grotesk-Bold.ttf"},
        {"italic prefers slant 100", "Kzr Grotesk", StyleBits::kItalic, fuzzy, {}, "Grotesk-Italic.ttf"},
        {"a strict request gets an exact face that is not the family's first", "Kzr Grotesk", StyleBits::kBold,
         strict, {}, "Grotesk-Bold.ttf"},
        {"strict, no face of the weight", "Kzr Grotesk", 9, strict, {}, nullptr},
        {"style mismatch allowed: the nearest weight", "Kzr Grotesk", 9, any_style, {}, "Grotesk-Bold.ttf"},
        {"strict, family not installed", "Zzyzx Qwv", 0, strict, {}, nullptr},
        {"nothing alike: the generic sans family", "Zzyzx Qwv", 0, fuzzy, {}, "HelveticaKzr.ttf"},
        {"nothing alike, serif: the generic serif family", "Zzyzx Qwv", StyleBits::kSerif, fuzzy, {},
         "TimesKzrSerif.ttf"},
        {"Times New Roman looks for Serif first", "Times New Roman", 0, fuzzy, {}, "SerifText.ttf"},
        {"Courier looks for Mono first", "Courier New", 0, fuzzy, {}, "MonoCode.ttf"},
        {"no font has the code point", "Kzr Grotesk", 0, fuzzy, {0x4E00}, nullptr},
        {"symbol block code folds to its byte in a symbol family", "Wingdings", 0, fuzzy, {0xE041}, "Wingdings.ttf"},
        {"the same codes in a family that is no symbol family are not folded", "Kzr Pictures", 0, fuzzy, {0xE041},
         "Wingdings.ttf"},
        {"strict: the folding family is another family", "Kzr Pictures", 0, strict, {0xE041}, nullptr},
        {"a byte code of the symbol family asked by name", "Wingdings", 0, fuzzy, {0x5A}, "Wingdings.ttf"},
        {"a byte code of a symbol family asked by another name", "Kzr Pictures", 0, fuzzy, {0x5A}, nullptr},
        {"a language no font has rejects none", "Kzr Grotesk", 0, fuzzy, {}, "Grotesk-Regular.ttf",
         FontRequest::kKindJapanese},
        {"a later face of a collection", "Kzr Coll B", 0, strict, {}, "Coll.ttc"},
    };
    for (const MatchRow& row : rows) {
        FontRequest r;
        r.SetFamilyName(row.family).AddStyle(row.style).SetOptions(row.options).SetKind(row.kind);
        // A row without code points skips the call, as data() of an empty vector may be null.
        if (!row.codepoints.empty()) r.AddCodepoints(row.codepoints.data(), static_cast<UInt32>(row.codepoints.size()));
        // A fresh choice for each row, so a file found for one row cannot make a later one pass.
        SystemFontChoice choice;
        const bool found = ChooseSystemFont(r, choice);
        // A row that expects no font ends here. Going on would build a std::string from a null
        // pointer in Font().
        if (!row.expected) {
            EXPECT_FALSE(found) << row.why << ": got " << choice.file;
            continue;
        }
        // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the row's
        // reason tells which one failed.
        EXPECT_TRUE(found) << row.why;
        EXPECT_EQ(choice.file, Font(row.expected)) << row.why;
    }
}

TEST_F(FontConfigMatchTest, LaterFaceOfACollectionOpensThatFace) {
    FontRequest r;
    r.SetFamilyName("Kzr Coll B").SetOptions(0);
    SystemFontChoice choice;
    ASSERT_TRUE(ChooseSystemFont(r, choice));
    EXPECT_EQ(choice.index, 1);
    FT::CreateFreeTypeLibrary(UString(s_dir->File("work"), UString::e_utf8), nullptr);
    std::shared_ptr<FT::FreeTypeLibrary> library = FT::GetFreeTypeLibrary();
    ASSERT_TRUE(library);
    FontConfigFontProvider provider(library->GetCachedFontProvider());
    // Coll.ttc holds both families, so the right file alone proves little: opened at face 0 it
    // would give Kzr Coll A. The family name read from the opened face shows that the index was
    // passed on.
    const FT::FreeTypeFacePtr face = provider.FindFont(r, 64000, 72);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->GetFamilyName(), StringRef("Kzr Coll B"));
    FT::ReleaseFreeTypeLibrary();
}

// The configuration's aliases for a name that no installed family
// resembles, on a font set and patterns of our own (the bindings and
// languages that installed CJK packages give the system's). The fonts: a
// Latin family, a Japanese one that no alias names (a fallback font's part),
// two Japanese aliases, a Latin metric alias.
class FontConfigAliasTest : public ::testing::Test {
protected:
    struct Font {
        const char* family;
        const char* lang;
    };
    void SetUp() override {
        // FcConfigCreate gives an empty configuration, so neither the system's fonts nor its rules
        // can affect these tests.
        m_config = FcConfigCreate();
        m_set = FcFontSetCreate();
        ASSERT_TRUE(m_config && m_set);
        const Font fonts[] = {{"Kzr Sans", "en"},
                              {"Kzr Sans Fallback", "ja"},
                              {"Kzr Han Gothic", "ja"},
                              {"Kzr Han Mincho", "ja"},
                              {"Kzr Metric Sans", "en"}};
        for (const Font& f : fonts) {
            FcPattern* font = FcPatternCreate();
            FcPatternAddString(font, FC_FAMILY, reinterpret_cast<const FcChar8*>(f.family));
            // No such file exists. The family name serves as a distinct file value for each
            // pattern, as these tests compare families and open nothing.
            FcPatternAddString(font, FC_FILE, reinterpret_cast<const FcChar8*>(f.family));
            FcPatternAddBool(font, FC_OUTLINE, FcTrue);
            FcLangSet* lang = FcLangSetCreate();
            FcLangSetAdd(lang, reinterpret_cast<const FcChar8*>(f.lang));
            FcPatternAddLangSet(font, FC_LANG, lang);
            // Adding the language set to the pattern copied it, so the local one is freed at once.
            FcLangSetDestroy(lang);
            // The set keeps the pattern itself, not a copy. FcFontSetDestroy in TearDown frees it,
            // so it must not be destroyed here.
            ASSERT_TRUE(FcFontSetAdd(m_set, font));
        }
        // The index is built from the set as it is now, so it comes after the last font is added.
        fc_impl::BuildFamilyIndex(m_set, m_index);
    }
    // Runs even when the ASSERT in SetUp failed, hence the null checks. The index goes first
    // because it was built from the set's patterns.
    void TearDown() override {
        m_index.Clear();
        if (m_set) FcFontSetDestroy(m_set);
        if (m_config) FcConfigDestroy(m_config);
    }

    // The first family of `families` as our set-up asks, the rest as
    // fontconfig's substitution adds them: "s:" strongly, "w:" weakly bound.
    std::string Choose(const std::vector<std::string>& families, const char* lang) {
        // The pattern carries the whole list of families, while the request further down carries
        // just the first name. The two have to agree on that name.
        FcPattern* pattern = FcPatternCreate();
        for (const std::string& f : families) {
            FcValue v;
            v.type = FcTypeString;
            // Skips the two-character prefix: "w:Kzr Sans" becomes "Kzr Sans". Adding the value
            // copies the string, so the pointer needs to hold just for the call.
            v.u.s = reinterpret_cast<const FcChar8*>(f.c_str() + 2);
            if (f[0] == 'w') {
                // The final FcTrue appends, which keeps the families in the order given.
                // Prepending would reverse it and change which alias comes first.
                FcPatternAddWeak(pattern, FC_FAMILY, v, FcTrue);
            } else {
                FcPatternAdd(pattern, FC_FAMILY, v, FcTrue);
            }
        }
        FcLangSet* ls = nullptr;
        if (lang) {
            ls = FcLangSetCreate();
            FcLangSetAdd(ls, reinterpret_cast<const FcChar8*>(lang));
            FcPatternAddLangSet(pattern, FC_LANG, ls);
        }
        FontRequest r;
        // The first name in the rows is not installed, so the request must allow a substitute for
        // an alias to be considered.
        r.SetFamilyName(families[0].substr(2)).SetOptions(FontRequest::kAllowSubstitute);
        FcPattern* font = fc_impl::ChooseBestPattern(r, m_config, pattern, m_set, m_index, nullptr);
        // FcPatternGetString lends a pointer into the font's pattern, so the name is copied into a
        // std::string. No font, or one without a family, gives "(none)", which matches no fixture.
        FcChar8* name = nullptr;
        std::string chosen = font && FcPatternGetString(font, FC_FAMILY, 0, &name) == FcResultMatch
                                 ? reinterpret_cast<const char*>(name)
                                 : "(none)";
        if (ls) FcLangSetDestroy(ls);
        FcPatternDestroy(pattern);
        return chosen;
    }

    // The font set is never handed to the configuration, so each is destroyed on its own.
    FcConfig* m_config = nullptr;
    FcFontSet* m_set = nullptr;
    FontconfigFamilyIndex m_index;
};

// The rows fix an order: language first, then binding, then position. With "ja", the weak Kzr Han
// Gothic beats the strong Kzr Metric Sans, which has just "en". With "en", both Latin aliases have
// the language and the strong one wins. With "ko", no alias has it and both are weak, so the
// earlier Kzr Sans wins.
TEST_F(FontConfigAliasTest, StrongBeforeWeakAmongAliasesWithTheLanguage) {
    struct Row {
        const char* why;
        std::vector<std::string> families;
        const char* lang;
        const char* expected;
    };
    const Row rows[] = {
        // The name is nothing like an installed one; a Latin alias comes
        // first, and a name near it (the fallback font's) must not win.
        {"an alias with the language before an earlier one without it",
         {"s:Zzyzx Qwv", "w:Kzr Sans", "w:Kzr Han Gothic"}, "ja", "Kzr Han Gothic"},
        {"a strong alias before a weak one, wherever it stands",
         {"s:Zzyzx Qwv", "w:Kzr Han Gothic", "s:Kzr Han Mincho"}, "ja", "Kzr Han Mincho"},
        {"the language before the binding: a strong alias without it loses",
         {"s:Zzyzx Qwv", "s:Kzr Metric Sans", "w:Kzr Han Gothic"}, "ja", "Kzr Han Gothic"},
        {"no language asked: the strong alias", {"s:Zzyzx Qwv", "w:Kzr Sans", "s:Kzr Metric Sans"}, "en",
         "Kzr Metric Sans"},
        {"a language no font has: the aliases as installed", {"s:Zzyzx Qwv", "w:Kzr Sans", "w:Kzr Han Gothic"},
         "ko", "Kzr Sans"},
    };
    for (const Row& row : rows) EXPECT_EQ(Choose(row.families, row.lang), row.expected) << row.why;
}

TEST(FontConfigMatchRules, NameMeasures) {
    EXPECT_EQ(fc_impl::LongestWordLength("Times-New_Roman"), 5u);
    // The words have 5, 4 and 6 letters. The longest is the last, so this also checks that a word
    // ended by the end of the text is counted.
    EXPECT_EQ(fc_impl::LongestWordLength("abcde-abcd_abcdef"), 6u);
    EXPECT_EQ(fc_impl::LongestWordLength(""), 0u);
    EXPECT_EQ(fc_impl::LongestWordLength(" ,.-_"), 0u);
    EXPECT_EQ(fc_impl::RequestWordLength("TimesNewRoman"), 5u);  // compact: split at the capitals
    EXPECT_EQ(fc_impl::RequestWordLength("Times NewRoman"), 8u);  // not compact: not split
    EXPECT_EQ(fc_impl::EditDistancePenalty("Arial", "Arial"), 0);
    // e = 3, k = 5: 3 - round(15 / 8) = 1.
    EXPECT_EQ(fc_impl::EditDistancePenalty("Arial", "ArialXYZ"), 1);
    // e = 1, k = 1: 1 - round(0.5) = 1 (ties to even).
    EXPECT_EQ(fc_impl::EditDistancePenalty("ab", "ac"), 1);
    // e = 2, k = 0: no prefix share.
    EXPECT_EQ(fc_impl::EditDistancePenalty("ab", "cd"), 2);
    // Values on fontconfig's own weight scale, where 80 is regular and 200 is bold. Index 0 and
    // the indexes past 9 tried here, 10 and 11, give regular.
    const int weights[] = {80, 0, 40, 50, 100, 180, 200, 205, 210, 215, 80, 80};
    for (UInt32 i = 0; i < 12; ++i) EXPECT_EQ(fc_impl::FontConfigWeightOfIndex(i), weights[i]) << i;
    // The aliases: Helvetica finds Arial, Arial finds Arimo, Arial Unicode does not.
    auto plain = [](StringRef a, StringRef b) {
        FuzzyMatchWeights w;
        // Starts at 0, so a comparison that sets no score counts as no likeness.
        Int32 score = 0;
        FuzzyScore(w, a, b, score);
        return score;
    };
    EXPECT_EQ(fc_impl::FamilySimilarity("Helvetica", "Arial").score, plain("Arial He", "Arial"));
    // Shows that the equality above means something: if both spellings scored the same, it would
    // hold without any alias. The Arimo pair below is guarded in the same way.
    EXPECT_GT(plain("Arial He", "Arial"), plain("Helvetica", "Arial"));
    EXPECT_EQ(fc_impl::FamilySimilarity("Arial", "Arimo").score, plain("Arimo a", "Arimo"));
    EXPECT_GT(plain("Arimo a", "Arimo"), plain("Arial", "Arimo"));
    // The alias is for the name Arial itself, not for names that begin with it, so the score is
    // that of the unchanged name.
    EXPECT_EQ(fc_impl::FamilySimilarity("Arial Unicode", "Arimo").score, plain("Arial Unicode", "Arimo"));
    EXPECT_EQ(fc_impl::FamilySimilarity("Courier", "Arimo").score, plain("Courier", "Arimo"));
}

}  // namespace
}  // namespace kzr::PDF
