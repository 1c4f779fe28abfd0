/*
 * Checks how a text's direction is judged by its first strong code point and how code points map
 * to their mirror images. The direction tests feed UTF-16 units, broken surrogates included, to
 * both StartsRightToLeft and StartsLeftToRight. The mirror tests look up chosen pairs and then
 * walk the whole Unicode range to show that the map is its own inverse.
 */
#include "Common/TextDirection.h"

#include <gtest/gtest.h>

#include <string>

#include "Common/UString.h"
#include "Common/UnicodeUtils.h"

namespace kzr {
namespace {

// Takes the length from the view, so lone surrogates and other odd units arrive unchanged.
UString Make(std::u16string_view s) {
    return UString(reinterpret_cast<const Unicode*>(s.data()), static_cast<int>(s.size()));
}

// Two separate answers, because a text without a strong code point starts neither way.
struct DirectionCase {
    const char* what;
    std::u16string text;
    bool rtl;
    bool ltr;
};

// In the last row the high surrogate swallows the "a" after it, so that Latin letter is not seen
// and the Hebrew one decides.
const DirectionCase kDirectionCases[] = {
    {"Hebrew letter", u"\u05D0", true, false},
    {"digits, then Arabic", u"123\u0627", true, false},
    {"Latin, then Hebrew", u"abc\u05D0", false, true},
    {"empty", u"", false, false},
    {"digits only", u"0123 - 45", false, false},
    {"digits, then a Latin letter", u"12x", false, true},
    {"Latin ligature", u"\uFB01", false, true},
    {"Arabic presentation form", u"\uFE8D", true, false},
    {"Arabic Supplement", u"\u0750", true, false},
    {"presentation forms A", u"\uFDFF", true, false},
    {"Cyrillic decides nothing", u"\u0416\u0436", false, false},
    {"Greek, then Latin", u"\u03A9 Z", false, true},
    {"Syriac is neutral", u"\u0700\u05D0", true, false},
    {"Armenian ligature is neutral", u"\uFB13a", false, true},
    {"beyond the sets", u"\u0800\uFF21\u05D0", true, false},
    {"supplementary letter, then Hebrew", u"\U0001D400\u05D0", true, false},
    {"lone high surrogate ends the walk", std::u16string{u'1', u'2', 0xD800}, false, false},
    {"high surrogate joined with the next unit", std::u16string{0xD800, u'a', 0x05D0}, true, false},
};

TEST(TextDirectionTest, JudgesByTheFirstStrongCodePoint) {
    for (const DirectionCase& c : kDirectionCases) {
        const UString text = Make(c.text);
        EXPECT_EQ(StartsRightToLeft(text), c.rtl) << c.what;
        EXPECT_EQ(StartsLeftToRight(text), c.ltr) << c.what;
    }
}

TEST(TextDirectionTest, ReportsALeadingLowSurrogate) {
    // The digit is neutral, so the walk goes on to the low surrogate and throws before it reaches
    // the Hebrew letter.
    EXPECT_THROW(StartsRightToLeft(Make(std::u16string{u'1', 0xDC00, 0x05D0})), Uni::UnicodeException);
    EXPECT_THROW(StartsLeftToRight(Make(std::u16string{0xDC00})), Uni::UnicodeException);
    // A strong code point before it ends the walk first.
    EXPECT_TRUE(StartsRightToLeft(Make(std::u16string{0x05D0, 0xDC00})));
}

TEST(TextDirectionTest, MirrorsPairs) {
    // A mirror of 0 means there is none. 0x110028 lies beyond Unicode, and its low 16 bits are
    // 0x0028: a lookup that cut the value would wrongly find the parenthesis.
    const struct {
        UInt32 cp;
        UInt32 mirror;
    } cases[] = {
        {0x0028, 0x0029}, {0x0029, 0x0028}, {0x003C, 0x003E}, {0x005B, 0x005D},
        {0x007B, 0x007D}, {0x00AB, 0x00BB}, {0x0F3A, 0x0F3B}, {0x2039, 0x203A},
        {0x2208, 0x220B}, {0x2264, 0x2265}, {0x22F3, 0x22FB}, {0x2329, 0x232A},
        {0x3008, 0x3009}, {0xFF62, 0xFF63}, {0xFF63, 0xFF62}, {0x221F, 0x2BFE},
        {0x2BFE, 0x221F}, {0x0041, 0},      {0x2E55, 0},      {0x2E5C, 0},
        {0x0000, 0},      {0x10FFFF, 0},    {0x110028, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetMirroredCodePoint(c.cp), c.mirror) << std::hex << c.cp;
    }
}

TEST(TextDirectionTest, MirrorMapIsSymmetric) {
    int mapped = 0;
    for (UInt32 cp = 0; cp <= 0x10FFFF; ++cp) {
        const UInt32 m = GetMirroredCodePoint(cp);
        if (m == 0) continue;
        ++mapped;
        EXPECT_EQ(GetMirroredCodePoint(m), cp) << std::hex << cp;
        EXPECT_GE(cp, 0x28u);
        EXPECT_LE(cp, 0xFF63u);
    }
    // Counts code points, not pairs: 0x28 and 0x29 add two.
    EXPECT_EQ(mapped, 420);
}

}  // namespace
}  // namespace kzr
