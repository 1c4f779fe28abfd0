/*
 * Feeds WriteTextLines hand-built number arrays and compares the L, W and X records it writes; the
 * UTF-8 conversion is checked on its own. Numbers assembles the array: Line opens a record, Word
 * adds to it and EndLine fills in its totals, so the calls must come in that order for each line.
 * Write passes the array on with the page's text, which the words address by offset.
 */
#include "Apps/TextDump.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kzr::Apps {
namespace {

std::vector<UInt16> Units(const std::u16string& s) { return std::vector<UInt16>(s.begin(), s.end()); }

// Builds a page result's number array the way the store lays it out: a line
// count, then line records each followed by its word records.
struct Numbers {
    std::vector<double> v{0};
    std::size_t line = 0;
    bool quads = false;
    int words = 0;

    void Line(bool with_quads, double x1, double y1, double x2, double y2)
    {
        quads = with_quads;
        words = 0;
        line = v.size();
        // The first two numbers are placeholders for the word count and the record length, known
        // only at EndLine.
        v.insert(v.end(), {0, 0, 1, 0, 0, x1, y1, x2, y2});
        if (quads) v.insert(v.end(), {x1, y1, x2, y1, x2, y2, x1, y2});
    }
    // A word of g glyphs over [x1, x2] x [y1, y2] whose text is text[start, start + n).
    void Word(int g, int start, int n, double x1, double y1, double x2, double y2)
    {
        v.insert(v.end(), {double(g), double(start), double(n)});
        if (quads) {
            v.insert(v.end(), {x1, y1, x2, y2, x1, y1, x2, y1, x2, y2, x1, y2});
            for (int i = 0; i < g; ++i) v.insert(v.end(), {x1, y1, x2, y1, x2, y2, x1, y2});
        } else {
            // A box-only word keeps just its x range, so the y values passed in are dropped.
            v.insert(v.end(), {x1, x2});
            for (int i = 0; i < g; ++i) v.insert(v.end(), {x1, x2});
        }
        ++words;
    }
    void EndLine()
    {
        // The sign tells the two layouts apart: negative for a line with quads.
        v[line] = quads ? -words : words;
        // The length runs from the record's own first number: a box-only line with a single
        // one-glyph word has 9 + 3 + 2 + 2 = 16.
        v[line + 1] = double(v.size() - line);
        v[0] += 1;
    }
};

std::string Write(const Numbers& n, const std::u16string& text, UInt64* words = nullptr)
{
    std::string out;
    const UInt64 count = WriteTextLines(n.v, Units(text), out);
    if (words) *words = count;
    return out;
}

TEST(TextDump, BoxOnlyWordsTakeTheLineHeight)
{
    Numbers n;
    n.Line(false, 10, 20, 60, 32);
    n.Word(2, 0, 2, 10, 0, 25, 0);
    // Starts at 3 because the space at offset 2 belongs to neither word.
    n.Word(3, 3, 3, 30, 0, 60, 0);
    n.EndLine();
    UInt64 words = 0;
    EXPECT_EQ(Write(n, u"ab cde\n", &words),
              "L\t10.00 20.00 60.00 32.00\n"
              "W\t10.00 20.00 25.00 32.00\tab\n"
              "W\t30.00 20.00 60.00 32.00\tcde\n");
    EXPECT_EQ(words, 2u);
}

TEST(TextDump, QuadLinesInOrderWithTheirOwnWordBoxes)
{
    Numbers n;
    n.Line(true, 0, 700, 50, 712);
    n.Word(1, 0, 1, 0, 700.5, 8.25, 711.75);
    n.EndLine();
    n.Line(false, 0, 680, 20, 690);
    // Offsets run over the whole page's text: "am" is at 2, after "I" and its line break.
    n.Word(2, 2, 2, 0, 0, 20, 0);
    n.EndLine();
    EXPECT_EQ(Write(n, u"I\nam\n"),
              "L\t0.00 700.00 50.00 712.00\n"
              "W\t0.00 700.50 8.25 711.75\tI\n"
              "L\t0.00 680.00 20.00 690.00\n"
              "W\t0.00 680.00 20.00 690.00\tam\n");
}

TEST(TextDump, EmptyPageWritesNothing)
{
    EXPECT_EQ(Write(Numbers(), u""), "");
}

TEST(TextDump, Utf16BecomesUtf8AndControlsBecomeSpaces)
{
    // A surrogate without its partner becomes U+FFFD and the unit after it is kept. That row's
    // literal is split because the "a" would otherwise be read as part of the hex escape.
    const struct {
        std::u16string units;
        std::string utf8;
    } cases[] = {
        {u"\u00e9\u20ac", "\xc3\xa9\xe2\x82\xac"},
        {u"\U0001F600", "\xf0\x9f\x98\x80"},
        {std::u16string(1, char16_t(0xD800)) + u"a", "\xef\xbf\xbd" "a"},
        {std::u16string(1, char16_t(0xDC00)), "\xef\xbf\xbd"},
        {u"a\tb\nc", "a b c"},
    };
    for (const auto& c : cases) {
        std::string out;
        const std::vector<UInt16> u = Units(c.units);
        AppendUtf8(u.data(), u.size(), out);
        EXPECT_EQ(out, c.utf8);
    }
}

// A damaged array ends the page with one X record, after what was whole.
TEST(TextDump, MalformedRecordsEndThePage)
{
    Numbers good;
    // The finished array has 17 numbers: the line count at 0, the line record from 1 with its
    // length of 16 at 2, and the word's glyphs, text start and characters at 10, 11 and 12.
    good.Line(false, 0, 0, 10, 10);
    good.Word(1, 0, 1, 0, 0, 10, 0);
    good.EndLine();
    const std::string whole = Write(good, u"a\n");

    const struct {
        const char* what;
        std::size_t index;  // into good.v; SIZE_MAX: cut the array instead
        double value;
        const char* expect;
    } cases[] = {
        {"line count above the records", 0, 2, "X\tmalformed line record\n"},
        {"negative line count", 0, -1, "X\tmalformed line count\n"},
        {"fractional word count", 1, 0.5, "X\tmalformed line record\n"},
        {"line length past the end", 2, 99, "X\tmalformed line record\n"},
        {"line length short of its words", 2, 14, "X\tmalformed word record\n"},
        {"text start past the text", 11, 5, "X\tmalformed word record\n"},
        {"characters past the text", 12, 3, "X\tmalformed word record\n"},
        {"glyphs past the line", 10, 2, "X\tmalformed word record\n"},
        {"NaN word count", 1, std::nan(""), "X\tmalformed line record\n"},
        {"cut inside a word", SIZE_MAX, 0, "X\tmalformed word record\n"},
    };
    for (const auto& c : cases) {
        Numbers bad = good;
        if (c.index == SIZE_MAX) {
            // The length drops with the array, from 16 to 15, so the line still fits and the fault
            // lies inside the word.
            bad.v.resize(bad.v.size() - 1);
            bad.v[2] -= 1;
        } else {
            bad.v[c.index] = c.value;
        }
        const std::string out = Write(bad, u"a\n");
        // Stops the test on output that is too short, since the subtraction in the next check
        // would wrap round.
        ASSERT_GE(out.size(), std::string(c.expect).size()) << c.what;
        EXPECT_EQ(out.substr(out.size() - std::string(c.expect).size()), c.expect) << c.what;
        EXPECT_NE(out, whole) << c.what;
    }
}

}  // namespace
}  // namespace kzr::Apps
