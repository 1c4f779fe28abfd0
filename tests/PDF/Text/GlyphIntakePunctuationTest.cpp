// The punctuation table of text extraction: chosen members and non-members,
// and the size of the whole table, so that a range mistyped or lost shows.
#include "PDF/Text/GlyphIntakePunctuation.h"

#include <gtest/gtest.h>

namespace kzr::PDF::Fnt {
namespace {

// Asks the predicate about single code points, then sweeps the whole code space to count what it
// accepts. The chosen points sit at ends of ranges, in gaps between them and beyond the plane;
// 0x1FF01 would wrongly match if the value were cut to 16 bits. The sweep catches a lost range
// that no chosen point touches.
TEST(GlyphIntakePunctuationTest, ChosenCodePoints) {
    struct Case {
        UInt32 code_point;
        bool punctuation;
        const char* what;
    };
    const Case cases[] = {
        {0x21, true, "exclamation mark"},
        {0x2D, true, "hyphen-minus"},
        {0x5F, true, "low line"},
        {0x40, true, "commercial at"},
        {0x7D, true, "right curly bracket"},
        {0x24, false, "dollar sign"},
        {0x2B, false, "plus sign"},
        {0x3C, false, "less-than sign"},
        {0x5E, false, "circumflex accent"},
        {0x7C, false, "vertical line"},
        {0x7E, false, "tilde"},
        {0x20, false, "space"},
        {0x00, false, "null"},
        {0x41, false, "letter A"},
        {0xAD, true, "soft hyphen"},
        {0xE55, true, "Thai digit five"},
        {0xA7, false, "section sign"},
        {0xB6, false, "pilcrow"},
        {0x166D, true, "Canadian syllabics chi sign"},
        {0x19DE, true, "New Tai Lue sign lae"},
        {0x2026, true, "horizontal ellipsis"},
        {0x3002, true, "ideographic full stop"},
        {0x2E18, false, "inverted interrobang"},
        {0x2E3A, false, "two-em dash"},
        {0x2044, false, "fraction slash, between two ranges"},
        {0x2052, false, "commercial minus sign, between two ranges"},
        {0xFF65, true, "halfwidth katakana middle dot, last entry"},
        {0xFF66, false, "just after the last entry"},
        {0xFFFF, false, "last value of the plane"},
        {0x10100, false, "Aegean word separator line"},
        {0x1FF01, false, "beyond the plane with a member's low bits"},
        {0xFFFFFFFF, false, "largest value"},
    };
    for (const Case& c : cases) {
        // The code point is printed in hexadecimal, to match the table above.
        EXPECT_EQ(IsPunctuation(c.code_point), c.punctuation) << c.what << std::hex << " U+" << c.code_point;
    }
}

// The table has 95 ranges and 450 code points, all in the Basic
// Multilingual Plane.
TEST(GlyphIntakePunctuationTest, TableHas95RangesOf450CodePoints) {
    int members = 0;
    int ranges = 0;
    bool previous = false;
    // The bound is the last Unicode code point, so members outside the plane are met too.
    for (UInt32 c = 0; c <= 0x10FFFF; ++c) {
        const bool now = IsPunctuation(c);
        members += now;
        // A range is counted where a member follows a non-member: members 1, 2 and 4 would make
        // two ranges. Two table entries that touched would count as one.
        ranges += now && !previous;
        previous = now;
        if (now && c > 0xFFFF) ADD_FAILURE() << std::hex << "U+" << c;
    }
    EXPECT_EQ(members, 450);
    EXPECT_EQ(ranges, 95);
}

}  // namespace
}  // namespace kzr::PDF::Fnt
