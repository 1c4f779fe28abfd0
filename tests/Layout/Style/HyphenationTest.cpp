#include "Layout/Style/Hyphenation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kzr::Layout {
namespace {

StringRef HyphRef(const std::string& s) { return StringRef(s.data(), static_cast<UInt32>(s.size())); }

// "1" where a point allows a break after the character, over the first n.
std::string HyphPointMask(const std::vector<Int32>& points, std::size_t n) {
    std::string mask;
    for (std::size_t i = 0; i < n; ++i) mask += i < points.size() && (points[i] & 1) ? '1' : '0';
    return mask;
}

std::vector<Int32> HyphAuto(HyphenatorCache& cache, const std::string& text, const char* locale) {
    HyphenationRequest request;
    request.locale = StringRef(locale);
    request.auto_hyphenation = true;
    return FindHyphenationPoints(HyphRef(text), request, cache);
}

TEST(HyphenationPoints, SoftHyphensWinAndSizeToBytes) {
    HyphenatorCache cache;
    HyphenationRequest request;
    request.locale = StringRef("de");
    for (const bool automatic : {false, true}) {
        request.auto_hyphenation = automatic;
        // "Wör" SHY "ter": the character before the soft hyphen is index 2.
        const std::string text = "W\xC3\xB6r\xC2\xADter";
        const auto points = FindHyphenationPoints(HyphRef(text), request, cache);
        ASSERT_EQ(points.size(), text.size());
        EXPECT_EQ(HyphPointMask(points, 7), "0010000");
    }
    // A soft hyphen at the start has no character before it.
    const std::string leading = "\xC2\xAD" "ab";
    const auto points = FindHyphenationPoints(HyphRef(leading), request, cache);
    ASSERT_EQ(points.size(), leading.size());
    EXPECT_EQ(HyphPointMask(points, points.size()), "0000");
}

TEST(HyphenationPoints, AutomaticOnlyWhenAskedAndNotSuppressed) {
    HyphenatorCache cache;
    HyphenationRequest request;
    request.locale = StringRef("de");
    const std::string word = "Silbentrennung";
    EXPECT_TRUE(FindHyphenationPoints(HyphRef(word), request, cache).empty());
    request.auto_hyphenation = true;
    request.suppress_auto_hyphens = true;
    EXPECT_TRUE(FindHyphenationPoints(HyphRef(word), request, cache).empty());
    EXPECT_EQ(cache.GetCachedCount(), 0u);
}

// Expected masks are those libhyphen gives with the hyphen-* dictionaries.
TEST(HyphenationPoints, BuiltinLanguagesAsLibhyphen) {
    struct Case {
        const char* locale;
        const char* word;
        const char* mask;
    };
    const Case cases[] = {
        {"de", "silbentrennung", "00100100010000"},
        {"de-CH", "Silbentrennung", "00100100010000"},
        {"DE_at", "Donaudampfschifffahrt", "010010000100000100000"},
        {"nl", "lettergreep", "00100100000"},
    };
    HyphenatorCache cache;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.word);
        const std::string word = c.word;
        EXPECT_EQ(HyphPointMask(HyphAuto(cache, word, c.locale), word.size()), c.mask);
    }
    // The three German locales share one hyphenator.
    EXPECT_EQ(cache.GetCachedCount(), 2u);
}

TEST(HyphenationPoints, MissingLanguageIsAskedAgainAndNeverBreaks) {
    HyphenatorCache cache;
    EXPECT_EQ(cache.GetHyphenator(StringRef("zz-ZZ")), nullptr);
    EXPECT_TRUE(HyphAuto(cache, "Silbentrennung", "zz").empty());
    EXPECT_TRUE(HyphAuto(cache, "Silbentrennung", "x").empty());
    EXPECT_EQ(cache.GetCachedCount(), 0u);
    // English comes from the hyphenator's own patterns.
    EXPECT_NE(cache.GetHyphenator(StringRef("en-US")), nullptr);
    EXPECT_EQ(cache.GetCachedCount(), 1u);
}

// A look-ahead text longer than the hyphenator's 1,024-unit buffer: the words
// past it are hyphenated too, and nothing reads or writes beyond the buffer.
TEST(HyphenationPoints, TextLongerThanTheHyphenatorBuffer) {
    HyphenatorCache cache;
    std::string text;
    while (text.size() < 1500) text += "Silbentrennung ";
    const auto points = HyphAuto(cache, text, "de");
    ASSERT_GE(points.size(), text.size());
    for (std::size_t start = 0; start + 15 <= text.size(); start += 15) {
        SCOPED_TRACE(start);
        std::vector<Int32> word(points.begin() + static_cast<std::ptrdiff_t>(start), points.end());
        EXPECT_EQ(HyphPointMask(word, 15), "001001000100000");
    }
    // One word longer than the buffer gets no points and does not stop the
    // words after it.
    const std::string huge = std::string(2000, 'a') + " Silbentrennung";
    const auto after = HyphAuto(cache, huge, "de");
    ASSERT_EQ(after.size(), huge.size());
    std::vector<Int32> tail(after.begin() + 2001, after.end());
    EXPECT_EQ(HyphPointMask(tail, 14), "00100100010000");
    EXPECT_EQ(HyphPointMask(after, 2000), std::string(2000, '0'));
}

// Points are per character: a character outside the BMP (two UTF-16 units)
// and a four-byte UTF-8 sequence shift nothing after it.
TEST(HyphenationPoints, MappedByCharacterNotByUnit) {
    HyphenatorCache cache;
    const std::string plain = "A Silbentrennung";
    const std::string astral = "\xF0\x9D\x90\x80 Silbentrennung";  // U+1D400
    const auto a = HyphAuto(cache, plain, "de");
    const auto b = HyphAuto(cache, astral, "de");
    EXPECT_EQ(HyphPointMask(a, 16), "0000100100010000");
    EXPECT_EQ(HyphPointMask(b, 16), HyphPointMask(a, 16));
    // Invalid UTF-8 counts one character per bad byte.
    const std::string broken = "\xFF Silbentrennung";
    EXPECT_EQ(HyphPointMask(HyphAuto(cache, broken, "de"), 16), HyphPointMask(a, 16));
}

TEST(HyphenationBreaks, ChoosingThePoint) {
    // Points after characters 2 and 5 of an eight-character word.
    const std::vector<Int32> points = {0, 0, 1, 0, 0, 1, 0, 0};
    struct Case {
        Int32 fitting, count;
    };
    // j glyphs go on the line: at least two, and the last fitting glyph is
    // kept back for the hyphen.
    const Case cases[] = {{8, 6}, {7, 6}, {6, 3}, {4, 3}, {3, 0}, {0, 0}, {-5, 0}, {100, 6}};
    for (const Case& c : cases) EXPECT_EQ(HyphenatedBreakCount(points, c.fitting), c.count) << c.fitting;
    EXPECT_EQ(HyphenatedBreakCount({1, 1, 1}, 3), 2);
    EXPECT_EQ(HyphenatedBreakCount({}, 10), 0);
}

TEST(HyphenationBreaks, LastPointThatFitsTheLine) {
    const std::vector<Int32> advances = {100, 100, 100, 100, 100, 100};
    const std::vector<Int32> points = {0, 1, 0, 1, 0, 0};
    EXPECT_EQ(LastFittingHyphenationIndex(advances, points, 1000), 3);
    // Index 3 needs 400 units, which must stay below remaining.
    EXPECT_EQ(LastFittingHyphenationIndex(advances, points, 400), 1);
    EXPECT_EQ(LastFittingHyphenationIndex(advances, points, 401), 3);
    EXPECT_EQ(LastFittingHyphenationIndex(advances, points, 200), -1);
    // Extreme advances do not wrap the sum.
    EXPECT_EQ(LastFittingHyphenationIndex({0x7FFFFFFF, 0x7FFFFFFF}, {1, 1}, 0x7FFFFFFF), -1);
    EXPECT_EQ(LastFittingHyphenationIndex(advances, {}, 1000), -1);
}

TEST(HyphenationBreaks, CJKRule) {
    struct Case {
        Int32 previous, next;
        bool can;
    };
    const Case cases[] = {
        {0x4E00, 0x4E01, true},    // two ideographs
        {0x4E00, 0x3001, false},   // ideographic comma may not begin a line
        {0x3001, 0x4E00, true},
        {0x300C, 0x4E00, false},   // opening bracket may not end a line
        {'a', 'b', false},         // Latin words break elsewhere
        {'a', 0x3042, true},       // hiragana after Latin
        {0x3042, 0x3063, false},   // small tsu
        {0xAC00, 0xAC01, true},    // hangul
        {0xFF21, 0xFF22, true},    // full-width forms
        {0x20000, 0x4E00, true},   // beyond the BMP
        {0x4E00, 0x2014, false},   // an em dash may not begin a line
        {0x4E00, 0x30A0, false},   // nor the katakana double hyphen
        {0x4E00, 0xFE31, false},   // nor a vertical dash
        {0x4E00, 0x31F0, false},   // nor a small katakana extension
        {'$', 0x4E00, false},      // a currency sign may not end a line
        {0xAB, 0x4E00, false},     // nor an opening guillemet
        {0xFFE5, 0x4E00, false},   // nor a full-width yen sign
        {0x4E00, 0xFF61, true},    // a half-width full stop may begin one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.previous) + " " + std::to_string(c.next));
        EXPECT_EQ(CanBreakBetween(c.previous, c.next), c.can);
    }
}

TEST(HyphenationPoints, LanguageKeys) {
    EXPECT_EQ(HyphenationLanguageKey(StringRef("de-CH")), "de");
    EXPECT_EQ(HyphenationLanguageKey(StringRef("FR")), "fr");
    EXPECT_EQ(HyphenationLanguageKey(StringRef("n")), "");
    EXPECT_EQ(HyphenationLanguageKey(StringRef("")), "");
}

TEST(HyphenationPoints, BuiltinContainerKeepsLicences) {
    for (const char* key : {"de", "fr", "nl", "es", "it"}) {
        SCOPED_TRACE(key);
        const auto chunk = BuiltinHyphenationPatterns(StringRef(key));
        ASSERT_NE(chunk.first, nullptr);
        const std::string text(reinterpret_cast<const char*>(chunk.first), chunk.second);
        EXPECT_NE(text.find("% licence:"), std::string::npos);
        EXPECT_NE(text.find("\\patterns{"), std::string::npos);
    }
    EXPECT_EQ(BuiltinHyphenationPatterns(StringRef("en")).first, nullptr);
}

}  // namespace
}  // namespace kzr::Layout
