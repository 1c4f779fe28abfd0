/*
 * Checks how the units of a text lead to a charset number, and which Unicode blocks are recorded
 * on the way. Texts mixing several scripts pin the order of the tests, because the first test that
 * holds decides. The same guess is then made from 32-bit code points, with the length given or
 * found from a terminating zero.
 */
#include "Common/CharsetGuess.h"

#include <gtest/gtest.h>

#include <vector>

namespace kzr {
namespace {

// A text as 16-bit units and the charset number it must give; 0 is the answer when none of the
// tests settles on a charset.
struct CharsetCase {
    const char* what;
    std::vector<Unicode> units;
    Int32 expected;
};

// The order of the units does not matter, only the order of the tests: {0x0416, 0x05D0} gives 177
// for Hebrew although the Cyrillic letter comes first. 0x4E2D alone gives 128, but with 0xAC00
// beside it the answer is 129.
const CharsetCase kCases[] = {
    {"empty", {}, 0},
    {"ASCII letters", {'a', 'B', 'c'}, 1},
    {"e acute", {0x00E9}, 1},
    {"CJK ideograph", {0x4E2D}, 128},
    {"Hangul syllable", {0xAC00}, 129},
    {"Hangul compatibility jamo", {0x3131}, 129},
    {"Bopomofo", {0x3105}, 136},
    {"Bopomofo extended", {0x31A0}, 136},
    {"Hiragana", {0x3042}, 128},
    {"CJK compatibility form", {0xFE30}, 128},
    {"Hebrew", {0x05D0}, 177},
    {"Cyrillic", {0x0416}, 204},
    {"Arabic", {0x0627}, 178},
    {"Greek", {0x03A9}, 161},
    {"Thai", {0x0E01}, 222},
    {"Latin Extended-A outside the lists", {0x0103, 'A'}, 1},
    {"Central European", {0x0150}, 238},
    {"Turkish", {0x011E}, 162},
    {"Baltic", {0x0101}, 186},
    {"Vietnamese letter", {0x01B0}, 163},
    {"Vietnamese combining acute alone", {0x0301}, 163},
    {"combining circumflex is not Vietnamese", {0x0302}, 0},
    {"combining circumflex with a Latin letter", {0x0302, 'a'}, 1},
    {"S cedilla: Central European before Turkish", {0x015E}, 238},
    {"S acute: Central European before Baltic", {0x015A}, 238},
    {"Hangul before CJK", {0x4E2D, 0xAC00}, 129},
    {"CJK before Hebrew", {0x4E2D, 0x05D0}, 128},
    {"Hebrew before Cyrillic", {0x0416, 0x05D0}, 177},
    {"replacement character wins over everything", {'a', 0x4E2D, 0xFFFD}, 0},
    {"private use wins over everything", {0xAC00, 0xE000}, 0},
    {"Devanagari is in no listed block", {0x0900}, 0},
    {"Devanagari with a Latin letter", {0x0900, 'a'}, 1},
    {"Latin Extended-B without Vietnamese letters", {0x0180}, 0},
    {"euro sign", {0x20AC}, 1},
    {"spacing modifier", {0x02C6}, 1},
    {"letterlike symbol", {0x2122}, 1},
    {"unit in the gap after Latin Extended-B", {0x0250}, 0},
    {"lone surrogate", {0xD800}, 0},
};

TEST(CharsetGuessTest, DecidesByTheFirstTestThatHolds) {
    for (const CharsetCase& c : kCases) {
        const CharsetGuess guess =
            GetCharsetForText(c.units.data(), static_cast<Int32>(c.units.size()));
        EXPECT_EQ(guess.charset, c.expected) << c.what;
    }
}

// One unit from each of three blocks: those three must be set, and blocks with no unit in the text
// must stay clear.
TEST(CharsetGuessTest, RecordsTheBlocksThatOccur) {
    const Unicode units[] = {'a', 0x0101, 0x05D0};
    const CharsetGuess guess = GetCharsetForText(units, 3);
    EXPECT_TRUE(guess.blocks.Has(CharsetBlock::BasicLatin));
    EXPECT_TRUE(guess.blocks.Has(CharsetBlock::LatinExtendedA));
    EXPECT_TRUE(guess.blocks.Has(CharsetBlock::Hebrew));
    EXPECT_FALSE(guess.blocks.Has(CharsetBlock::Arabic));
    EXPECT_FALSE(guess.blocks.Has(CharsetBlock::Specials));
}

// The block set works as a gate in front of the letter search: 0x0101 is found only once
// LatinExtendedA is set, even though the text is the same both times.
TEST(CharsetGuessTest, BalticLettersNeedLatinExtendedA) {
    const Unicode units[] = {0x0101};
    CharsetBlocks none;
    EXPECT_FALSE(HasBalticLetter(none, UStringRef(units, 1)));
    CharsetBlocks extA;
    extA.Set(CharsetBlock::LatinExtendedA);
    EXPECT_TRUE(HasBalticLetter(extA, UStringRef(units, 1)));
    // With the gate open, an empty text still has no letter to find.
    EXPECT_FALSE(HasBalticLetter(extA, UStringRef()));
}

TEST(CharsetGuessTest, GuessesFromCodePoints) {
    // The final zero is for the call with -1, which reads up to it; the call with 2 stops before
    // it.
    const UInt32 hebrew[] = {0x05D0, 0x05D1, 0};
    EXPECT_EQ(GetCharsetForCodePoints(hebrew, 2).charset, 177);
    EXPECT_EQ(GetCharsetForCodePoints(hebrew, -1).charset, 177);
    // A supplementary ideograph becomes a surrogate pair, which no listed block holds.
    const UInt32 supplementary[] = {0x20000};
    // 0x20000 becomes the units 0xD840 and 0xDC00.
    EXPECT_EQ(GetCharsetForCodePoints(supplementary, 1).charset, 0);
    const UInt32 mixed[] = {'x', 0x0416, 0};
    // One array, three lengths: -1 takes both characters and Cyrillic decides, 1 leaves only the
    // Latin 'x', and 0 means an empty text, not one that ends at a zero.
    EXPECT_EQ(GetCharsetForCodePoints(mixed, -1).charset, 204);
    EXPECT_EQ(GetCharsetForCodePoints(mixed, 1).charset, 1);
    EXPECT_EQ(GetCharsetForCodePoints(mixed, 0).charset, 0);
}

}  // namespace
}  // namespace kzr
