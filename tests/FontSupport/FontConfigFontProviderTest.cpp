/*
 * Checks which installed font is chosen for a request, with fc-match, fc-query and fc-list as
 * independent witnesses on the same machine. Most tests build a FontRequest, pass it to
 * ChooseSystemFont and examine the file, index and names in the resulting SystemFontChoice; the
 * provider test goes on to open the face and look at the cache. The fontconfig state is shared by
 * the whole process, so the fixture starts and awaits the set-up before each test and resets it
 * afterwards. Some tests write that state directly, under its mutex, to stand for a fontconfig
 * that cannot be used.
 */
#include "FontSupport/FontConfigFontProvider.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FontSupport/CachedFontProvider.h"
#include "FontSupport/FontConfigSetup.h"
#include "FontSupport/FontConfigStateImpl.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FontTestSupport.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

// The system's fonts through the system's configuration, as the toolkit's
// start-up sets fontconfig up.
class FontConfigProviderTest : public ::testing::Test {
protected:
    // Waits for the set-up to finish, so a broken one fails here and not later as a wrong font
    // choice. ASSERT_TRUE in SetUp also keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(StartFontConfigSetup(UString(), {UString("/usr/share/fonts/")}));
        ASSERT_TRUE(WaitForFontConfig());
    }
    // Without the reset the next test would begin with this one's state, including an unavailable
    // flag set by hand.
    void TearDown() override { ResetFontConfigState(); }

    // Substitution is allowed unless the caller passes other options; passing 0 asks for the named
    // family or nothing. The family is a C string, so it ends at the first zero byte.
    static FontRequest Request(const char* family, UInt16 style, UInt32 kind = 0,
                               UInt32 options = FontRequest::kAllowSubstitute) {
        FontRequest r;
        r.SetFamilyName(family).AddStyle(style).SetKind(kind).SetOptions(options);
        return r;
    }
    // An unknown family shows as empty output, so the output is tested and not just whether the
    // tool ran. A missing fc-list also counts as not installed.
    static bool Installed(const char* family) {
        const support::CommandResult r = support::RunCommand({"fc-list", std::string(family), "family"});
        return r.ran && !r.output.empty();
    }
};

// kSame demands equal descriptions and kNone demands no font from us. kDiffers does not compare
// with fc-match at all: it checks that our font has the style and language asked for, so a row
// that happens to agree on some machine still passes.
enum class Expect { kSame, kDiffers, kNone };

// The family, style, kind and options make our request, and fc_pattern must state the same request
// for fc-match, or the comparison means nothing. The reason is only printed; it has no part in the
// checks.
struct CompareRow {
    const char* label;
    const char* family;
    UInt16 style;
    UInt32 kind;
    UInt32 options;
    const char* fc_pattern;  // fc-match's form of the same request
    Expect expect;
    const char* needs;  // an installed family the row is about, or null
    // Why we differ on purpose, and what our choice has instead.
    const char* reason;
};

// The face fc-match chooses, by its own values as fc-query lists them:
// fc-match's answer is the face after the configuration's rendering rules,
// whose synthetic bold claims weight 200 for a regular face.
std::string FcMatchFace(const char* pattern) {
    // Error output is discarded so that fontconfig's warnings cannot mix with the two lines
    // expected here. An empty result stands for any failure, which the caller treats as fatal.
    const support::CommandResult fc =
        support::RunCommand({"fc-match", "-f", "%{file}\n%{index}", pattern}, support::ErrorOutput::e_discard);
    if (!fc.ran || fc.status != 0) return std::string();
    const std::vector<std::string> lines = support::OutputLines(fc.output);
    if (lines.size() != 2) return std::string();
    // The field order and the bars must match the string the test builds from our own choice,
    // since the two are compared as text.
    return test::FcQuery(lines[0], "%{family[0]}|%{style[0]}|%{weight}|%{slant}", std::stoi(lines[1]));
}

// Our choice against fc-match's for the same request, on this machine's
// configuration (FONTCONFIG_FILE, when set, names it for both; see
// scripts/fc-compare, which also runs this under configurations with more
// CJK font packages): the family, style, weight and slant agree, or the row
// says why they differ.
TEST_F(FontConfigProviderTest, ChoicesAgainstFcMatch) {
    if (!support::HaveTool("fc-match") || !support::HaveTool("fc-query")) KZR_SKIP_MISSING("fc-match and fc-query");
    const UInt32 fuzzy = FontRequest::kAllowSubstitute;
    const UInt32 sc = FontRequest::kKindSimplifiedChinese;
    const UInt32 tc = FontRequest::kKindTraditionalChinese;
    const UInt32 ja = FontRequest::kKindJapanese;
    const UInt32 ko = FontRequest::kKindKorean;
    // For example, "Helvetica" with kBold stands beside "Helvetica:bold", and "SimSun" with the
    // Simplified Chinese kind beside "SimSun:lang=zh-cn". Rows that depend on a certain package
    // name one of its families in needs, so they drop out on machines without it.
    const CompareRow rows[] = {
        {"Arial", "Arial", 0, 0, fuzzy, "Arial", Expect::kSame, nullptr, nullptr},
        {"Helvetica Bold", "Helvetica", StyleBits::kBold, 0, fuzzy, "Helvetica:bold", Expect::kSame, nullptr,
         nullptr},
        {"Times New Roman Italic", "Times New Roman", StyleBits::kItalic | StyleBits::kSerif, 0, fuzzy,
         "Times New Roman:italic", Expect::kDiffers, nullptr,
         "the family rule puts Serif first and the installed name nearest to it wins (fontconfig's metric "
         "alias comes after); ours is an italic serif family"},
        {"Courier (fixed pitch)", "Courier", StyleBits::kFixedPitch, 0, fuzzy, "Courier:spacing=100",
         Expect::kDiffers, nullptr,
         "the system's spacing rule puts the monospace families before Courier's aliases and the first family "
         "decides; fontconfig ranks the Courier aliases by their stronger binding; ours is monospaced"},
        // The CJK rows: the configuration's aliases of each language, as
        // the installed CJK packages extend them.
        {"CJK: SimSun, zh-cn", "SimSun", 0, sc, fuzzy, "SimSun:lang=zh-cn", Expect::kSame, "WenQuanYi Micro Hei",
         nullptr},
        {"CJK: SimSun bold, zh-cn", "SimSun", StyleBits::kBold, sc, fuzzy, "SimSun:bold:lang=zh-cn", Expect::kSame,
         "WenQuanYi Micro Hei", nullptr},
        {"CJK: SimHei, zh-cn", "SimHei", 0, sc, fuzzy, "SimHei:lang=zh-cn", Expect::kSame, "WenQuanYi Micro Hei",
         nullptr},
        {"CJK: MS Mincho, ja", "MS Mincho", 0, ja, fuzzy, "MS Mincho:lang=ja", Expect::kSame, "WenQuanYi Micro Hei",
         nullptr},
        {"CJK: MingLiU, zh-tw", "MingLiU", 0, tc, fuzzy, "MingLiU:lang=zh-tw", Expect::kSame, "WenQuanYi Micro Hei",
         nullptr},
        {"CJK: Batang, ko", "Batang", 0, ko, fuzzy, "Batang:lang=ko", Expect::kSame, "WenQuanYi Micro Hei", nullptr},
        {"CJK: Microsoft YaHei, zh-cn", "Microsoft YaHei", 0, sc, fuzzy, "Microsoft YaHei:lang=zh-cn",
         Expect::kDiffers, "WenQuanYi Micro Hei",
         "an installed name near the asked one (WenQuanYi Micro Hei) wins before the configuration's aliases; "
         "fontconfig's alias is also a sans-serif face with Simplified Chinese"},
        {"CJK: PMingLiU, zh-tw", "PMingLiU", 0, tc, fuzzy, "PMingLiU:lang=zh-tw", Expect::kDiffers,
         "WenQuanYi Micro Hei",
         "an installed name near the asked one (AR PL UMing, a Ming face as PMingLiU is) wins before the "
         "configuration's aliases; fontconfig takes an alias or its sans-serif fallback"},
        {"CJK: Arial, ja", "Arial", 0, ja, fuzzy, "Arial:lang=ja", Expect::kDiffers, "WenQuanYi Micro Hei",
         "fontconfig's strongly bound metric alias comes before the language and has no Japanese; ours is the "
         "first alias with Japanese, so the text shows"},
        {"CJK: installed family", "WenQuanYi Micro Hei", 0, 0, fuzzy, "WenQuanYi Micro Hei", Expect::kSame,
         "WenQuanYi Micro Hei", nullptr},
        {"CJK: installed Droid Sans Fallback", "Droid Sans Fallback", 0, 0, fuzzy, "Droid Sans Fallback",
         Expect::kSame, "Droid Sans Fallback", nullptr},
        {"CJK: installed Noto Sans CJK JP", "Noto Sans CJK JP", 0, ja, fuzzy, "Noto Sans CJK JP:lang=ja",
         Expect::kSame, "Noto Sans CJK JP", nullptr},
        {"CJK: installed AR PL UMing TW", "AR PL UMing TW", 0, tc, fuzzy, "AR PL UMing TW:lang=zh-tw",
         Expect::kSame, "AR PL UMing TW", nullptr},
        // PostScript names of PDF fonts: fc-match reads the family before
        // the hyphen, whose aliases the configuration has.
        {"PostScript name Times-Roman", "Times-Roman", StyleBits::kSerif, 0, fuzzy, "Times", Expect::kSame, nullptr,
         nullptr},
        {"PostScript name Helvetica-Bold", "Helvetica-Bold", StyleBits::kBold, 0, fuzzy, "Helvetica:bold",
         Expect::kSame, nullptr, nullptr},
        {"unknown family", "NoSuchFamilyXyz", 0, 0, fuzzy, "NoSuchFamilyXyz", Expect::kSame, nullptr, nullptr},
        {"unknown family, no substitute", "NoSuchFamilyXyz", 0, 0, 0, "NoSuchFamilyXyz", Expect::kNone, nullptr,
         "a request that allows no substitute gets no font; fontconfig always answers"},
        {"symbol font", "Symbol", 0, 0, fuzzy, "Symbol", Expect::kSame, "Standard Symbols PS", nullptr},
        {"installed family, bold", "DejaVu Sans", StyleBits::kBold, 0, fuzzy, "DejaVu Sans:bold", Expect::kSame,
         "DejaVu Sans", nullptr},
        {"installed face, no substitute", "Liberation Serif", StyleBits::kItalic, 0, 0, "Liberation Serif:italic",
         Expect::kSame, "Liberation Serif", nullptr},
    };
    std::printf("%-36s %-40s %-40s %s\n", "request", "fc-match", "ours", "verdict");
    for (const CompareRow& row : rows) {
        // fc-match has no counterpart to a request without substitutes, so the printed pattern is
        // marked.
        const std::string shown = std::string(row.fc_pattern) + (row.options & fuzzy ? "" : " (strict)");
        // A missing family skips its row only, so the rest of the table still runs.
        if (row.needs && !Installed(row.needs)) {
            std::printf("%-36s n/a: %s is not installed\n", shown.c_str(), row.needs);
            continue;
        }
        const FontRequest request = Request(row.family, row.style, row.kind, row.options);
        SystemFontChoice ours;
        const bool found = ChooseSystemFont(request, ours);
        const std::string theirs = FcMatchFace(row.fc_pattern);
        // An empty answer means that a tool failed, which would otherwise look like a different
        // choice.
        ASSERT_FALSE(theirs.empty()) << row.label;
        // Built in the order FcMatchFace uses; a bold upright face reads like "DejaVu
        // Sans|Bold|200|0".
        const std::string mine = found ? ours.family + "|" + ours.style + "|" + std::to_string(ours.weight) + "|" +
                                             std::to_string(ours.slant)
                                       : std::string("(none)");
        const bool same = mine == theirs;
        // Every compared row is printed, passing ones included, so the output shows the whole
        // table for this machine. DIFFERS marks a disagreement for which the row gives no reason.
        std::printf("%-36s %-40s %-40s %s\n", shown.c_str(), theirs.c_str(), mine.c_str(),
                    same ? "agree" : row.reason ? row.reason : "DIFFERS");
        switch (row.expect) {
            case Expect::kSame:
                EXPECT_EQ(mine, theirs) << row.label;
                break;
            case Expect::kNone:
                EXPECT_FALSE(found) << row.label;
                break;
            case Expect::kDiffers: {
                ASSERT_TRUE(found) << row.label;
                if (row.style & StyleBits::kSerif) EXPECT_NE(ours.family.find("Serif"), std::string::npos) << mine;
                // On fontconfig's scale italic is 100 and oblique 110, so either is accepted.
                if (row.style & StyleBits::kItalic) EXPECT_GE(ours.slant, 100) << mine;
                // 100 is fontconfig's value for monospaced.
                if (row.style & StyleBits::kFixedPitch) EXPECT_EQ(ours.spacing, 100) << mine;
                const std::string lang = request.GetLanguageTag();
                if (!lang.empty()) {
                    // fc-query joins languages with bars; the added outer bars let the first and
                    // last tags match too, and keep a tag from matching inside a longer one.
                    const std::string langs = test::FcQuery(ours.file, "|%{lang}|", ours.index);
                    EXPECT_NE(langs.find("|" + lang + "|"), std::string::npos) << mine << " lacks " << lang;
                }
                break;
            }
        }
    }
}

// A Chinese request without code points still gets a face with the
// characters of its script: checked in the chosen file by fc-query.
TEST_F(FontConfigProviderTest, ScriptOfTheRequestIsCovered) {
    if (!Installed("WenQuanYi Micro Hei")) KZR_SKIP_MISSING("a CJK font (fonts-wqy-microhei)");
    struct Row {
        UInt32 kind;
        std::vector<unsigned> must_have;
        const char* lang;
    };
    // The first two rows ask for the same two characters in their simplified and traditional
    // forms, such as U+56FD and U+570B, so a font for the wrong script is likely to be noticed.
    // The Japanese row relies on the language list alone.
    const Row rows[] = {
        {FontRequest::kKindSimplifiedChinese, {0x56FD, 0x8BED}, "zh-cn"},
        {FontRequest::kKindTraditionalChinese, {0x570B, 0x8A9E}, "zh-tw"},
        {FontRequest::kKindJapanese, {}, "ja"},
    };
    for (const Row& row : rows) {
        SystemFontChoice choice;
        // Arial names a Latin family, so only the kind can lead the choice to a font with the
        // script.
        ASSERT_TRUE(ChooseSystemFont(Request("Arial", 0, row.kind), choice)) << row.kind;
        const std::vector<unsigned> charset = test::FcQueryCharset(choice.file, choice.index);
        // A chosen font always has characters, so an empty set means that fc-query gave no answer.
        if (charset.empty()) KZR_SKIP_MISSING("fc-query");
        // The binary search needs the character set in ascending order.
        for (unsigned cp : row.must_have)
            EXPECT_TRUE(std::binary_search(charset.begin(), charset.end(), cp)) << choice.file << " U+" << std::hex << cp;
        const std::string langs = test::FcQuery(choice.file, "%{lang}", choice.index);
        EXPECT_NE(("|" + langs + "|").find(std::string("|") + row.lang + "|"), std::string::npos) << choice.file;
    }
}

// The face comes from the chosen file; an equal request again is answered
// by the caching provider, even with fontconfig out of the way.
TEST_F(FontConfigProviderTest, FaceOfTheChoiceAndTheCacheInFront) {
    support::ScratchDir dir("kzr-fcprov");
    // The library has to be created before GetFreeTypeLibrary can hand it out; the scratch
    // directory is declared first and so outlives its use here.
    FT::CreateFreeTypeLibrary(UString(dir.Path().string(), UString::e_utf8), nullptr);
    std::shared_ptr<FT::FreeTypeLibrary> library = FT::GetFreeTypeLibrary();
    ASSERT_TRUE(library);
    std::shared_ptr<FontConfigFontProvider> provider = CreateFontConfigFontProvider(*library);
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider->GetName(), StringRef("FontConfigFontProvider"));
    // A bare name finds nothing here even for a family the request below finds: this provider
    // answers full requests.
    EXPECT_FALSE(provider->FindFontByName("DejaVu Sans", 64000, 72));

    const FontRequest request = Request("DejaVu Sans", StyleBits::kBold);
    SystemFontChoice choice;
    // Made separately from the provider's own lookup, to learn which file and index the face must
    // come from.
    ASSERT_TRUE(ChooseSystemFont(request, choice));
    const FT::FreeTypeFacePtr face = provider->FindFont(request, 64000, 72);
    ASSERT_TRUE(face);
    // Compares the names FreeType read from the opened face with those fc-query reads from the
    // chosen file.
    EXPECT_EQ(face->GetFamilyName().ToString(), test::FcQuery(choice.file, "%{family[0]}", choice.index));
    EXPECT_EQ(face->GetStyleName().ToString(), test::FcQuery(choice.file, "%{style[0]}", choice.index));

    {
        // From here on fontconfig counts as unavailable. The inner block releases the mutex before
        // the lookups below need the state.
        fc_impl::FontConfigState& state = fc_impl::GetFontConfigState();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.unavailable = true;
    }
    // Shows that a lookup without the cached answer now fails, so the face returned by the next
    // check can only come from the provider's cache. That check also expects the very face found
    // before, not another one opened from the same file.
    EXPECT_FALSE(FindSystemFont(library->GetCachedFontProvider(), request, 64000, 72));
    EXPECT_EQ(provider->FindFont(request, 64000, 72), face);
    // The provider was made from the library, so it is dropped before the library is released.
    provider.reset();
    FT::ReleaseFreeTypeLibrary();
}

// A failed set-up: lookups answer at once with nothing, and no provider is
// made.
TEST_F(FontConfigProviderTest, AfterAFailedSetupLookupsAnswerAtOnce) {
    // Discards the working set-up that the fixture has just completed.
    ResetFontConfigState();
    {
        fc_impl::FontConfigState& state = fc_impl::GetFontConfigState();
        std::lock_guard<std::mutex> lock(state.mutex);
        // Both flags together stand for a set-up that was started and then failed; none is run
        // here.
        state.started = true;
        state.unavailable = true;
    }
    // Covers the lookup and the wait together: either one waiting for a set-up that never finishes
    // would pass the five-second limit. The steady clock is not affected by changes to the system
    // time.
    const auto start = std::chrono::steady_clock::now();
    SystemFontChoice choice;
    EXPECT_FALSE(ChooseSystemFont(Request("DejaVu Sans", 0), choice));
    EXPECT_FALSE(WaitForFontConfig());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    support::ScratchDir dir("kzr-fcprov");
    FT::CreateFreeTypeLibrary(UString(dir.Path().string(), UString::e_utf8), nullptr);
    // With fontconfig unavailable the result is null, so callers must test the provider before
    // using it.
    EXPECT_FALSE(CreateFontConfigFontProvider(*FT::GetFreeTypeLibrary()));
    FT::ReleaseFreeTypeLibrary();
}

// A lookup made right after the start waits for the set-up and then finds.
TEST_F(FontConfigProviderTest, LookupDuringTheSetupWaitsForIt) {
    // How far the set-up has come when the lookup arrives depends on timing, so several rounds
    // give the race more chances to go wrong.
    for (int round = 0; round < 3; ++round) {
        // The fixture has already finished a set-up; without this reset the lookup would find it
        // ready and wait for nothing.
        ResetFontConfigState();
        ASSERT_TRUE(StartFontConfigSetup(UString(), {UString("/usr/share/fonts/")}));
        // There is deliberately no WaitForFontConfig before the lookup: the waiting has to happen
        // inside ChooseSystemFont.
        SystemFontChoice choice;
        EXPECT_TRUE(ChooseSystemFont(Request("DejaVu Sans", 0), choice));
        EXPECT_EQ(choice.family, "DejaVu Sans");
    }
}

// Requests from documents: names of any bytes and length, code points past
// Unicode and stored ranges of any size end as a choice or none.
TEST_F(FontConfigProviderTest, HostileRequestsEndAsAChoiceOrNone) {
    std::string long_name(100000, 'A');
    // The length is given because the literal contains a zero byte: A, r, 0, i, a, l, FF and FE
    // make 8 bytes, where the plain constructor would stop after "Ar".
    std::string binary("Ar\0ial\xFF\xFE", 8);
    for (const std::string& name : {long_name, binary, std::string()}) {
        SystemFontChoice choice;
        // Passed as a C string the binary name is cut to "Ar"; the second request below is given
        // the std::string itself. The results are ignored, since what counts is that each call
        // returns.
        ChooseSystemFont(Request(name.c_str(), 0), choice);
        FontRequest r;
        r.SetFamilyName(StringRef(name));
        ChooseSystemFont(r, choice);
    }
    FontRequest huge;
    huge.SetFamilyName("DejaVu Sans");
    // The second argument is a count, as the next call shows with 5 after a start of 0x110000.
    // Here start plus count is 0x100000010, which in 32-bit arithmetic would wrap to 0x10, so an
    // end computed that way would lie before the start.
    huge.GetCodepoints().AppendRange(0x20, 0xFFFFFFF0u);  // as a stored request may claim
    // Begins just past U+10FFFF, the last Unicode code point.
    huge.GetCodepoints().AppendRange(0x110000, 5);
    SystemFontChoice choice;
    // The limit is generous for a slow machine, yet catches a search that walks the four billion
    // claimed code points one by one for each font.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ChooseSystemFont(huge, choice));  // no face has all of Unicode
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

}  // namespace
}  // namespace kzr::PDF
