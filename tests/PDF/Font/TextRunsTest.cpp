// Cutting texts for the appearance builders: lines of a multi-line text,
// layout runs with their break normalisation, and dotted object paths.
#include "PDF/Font/TextRuns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/UString.h"

namespace kzr::PDF {
namespace {

// The length is passed explicitly, so a NUL inside the text survives; the word table below has
// such a case.
UString U(const std::u16string& text) {
    return UString(reinterpret_cast<const Unicode*>(text.data()), static_cast<int>(text.size()));
}

std::u16string Units(const UString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.CGetBuffer()), text.GetLength());
}

std::vector<std::u16string> Runs(const std::u16string& text, bool single_chars = false) {
    std::vector<UString> out;
    SplitTextIntoRuns(U(text), out, single_chars);
    std::vector<std::u16string> runs;
    for (const UString& run : out) runs.push_back(Units(run));
    return runs;
}

// Gives the line as a string of its own, because the pointer is valid only as long as the local s.
// An empty line comes back as a null pointer with length 0 and is shown as <null>, which keeps it
// apart from a line with text.
std::u16string Line(const std::u16string& text, Int32 n) {
    UString s = U(text);
    const auto line = GetTextLine(s, n);
    if (!line.first) {
        EXPECT_EQ(line.second, 0);
        return u"<null>";
    }
    EXPECT_GT(line.second, 0);
    // The pointer lies in the string's own storage.
    EXPECT_GE(line.first, s.CGetBuffer());
    // The end may equal the end of the buffer, as it does for a last line without a break.
    EXPECT_LE(line.first + line.second, s.CGetBuffer() + s.GetLength());
    return std::u16string(reinterpret_cast<const char16_t*>(line.first), line.second);
}

// CR and LF count separately even when they form a pair, so A CR LF B has three lines with an
// empty one in the middle. The count is the number of breaks plus one, which makes the empty text
// one line.
TEST(TextLinesTest, EveryCRAndLFBreaksALine) {
    const struct {
        std::u16string text;
        Int32 count;
        std::vector<std::u16string> lines;
    } cases[] = {
        {u"A\r\nB", 3, {u"A", u"<null>", u"B"}},
        {u"ABC", 1, {u"ABC"}},
        {u"", 1, {u"<null>"}},
        {u"A\n", 2, {u"A", u"<null>"}},
        {u"\n\rA", 3, {u"<null>", u"<null>", u"A"}},
        // U+2028 is no break here; only CR and LF are.
        {u"a\u2028b\rc", 2, {u"a\u2028b", u"c"}},
    };
    for (const auto& c : cases) {
        // Narrowing each unit to a char only serves the failure message; units above 255 lose
        // their upper bits there.
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        EXPECT_EQ(CountTextLines(U(c.text)), c.count);
        for (std::size_t n = 0; n < c.lines.size(); ++n) EXPECT_EQ(Line(c.text, Int32(n)), c.lines[n]) << n;
    }
}

// A number that is too high gives the last line and a negative one the first. The text
// "one\ntwo\n" ends in a break, so its last line is the empty third one and the result is null.
TEST(TextLinesTest, LineNumbersOutsideTheTextGiveTheFirstOrLastLine) {
    EXPECT_EQ(Line(u"ABC", 5), u"ABC");
    EXPECT_EQ(Line(u"one\ntwo\nthree", 99), u"three");
    EXPECT_EQ(Line(u"one\ntwo\nthree", -1), u"one");
    EXPECT_EQ(Line(u"one\ntwo\n", 7), u"<null>");
}

TEST(TextLinesTest, LineLiesInStorageOfTheStringItself) {
    const UString original = U(u"first\nsecond");
    UString copy(original);
    // The check after the call means something only if the two strings share a buffer before it.
    ASSERT_EQ(copy.CGetBuffer(), original.CGetBuffer());
    const auto line = GetTextLine(copy, 1);
    ASSERT_NE(line.first, nullptr);
    // The buffer the two shared is no longer the one the line points into.
    EXPECT_NE(copy.CGetBuffer(), original.CGetBuffer());
    EXPECT_EQ(line.first, copy.CGetBuffer() + 6);
    // A later copy of the string does not share the storage again.
    const UString third(copy);
    EXPECT_NE(third.CGetBuffer(), copy.CGetBuffer());
    EXPECT_EQ(Units(third), u"first\nsecond");
}

// In this table a word takes at most two separators with it, such as a comma and a space. For "a
// b" the word keeps two of the three spaces, the third becomes a run of its own, and b follows.
// Joined together, the runs give the whole text again.
TEST(TextRunsTest, WordsCarryPunctuationAndOneSpace) {
    const struct {
        std::u16string text;
        std::vector<std::u16string> runs;
    } cases[] = {
        {u"Hello, world", {u"Hello, ", u"world"}},
        {u"a  b", {u"a  ", u"b"}},
        {u"a   b", {u"a  ", u" ", u"b"}},
        {u"a,b", {u"a,", u"b"}},
        {u"3.14", {u"3.", u"14"}},
        {u"ab,", {u"ab,"}},
        {u"x", {u"x"}},
        // Separators only: one run.
        {u"  ", {u"  "}},
        {u" ,. ", {u" ,. "}},
        // Leading separators are a run of their own.
        {u"  go", {u"  ", u"go"}},
        // Fullwidth and Arabic commas, the no-break space and U+2028.
        {u"\u4E00\uFF0C\u4E8C", {u"\u4E00\uFF0C", u"\u4E8C"}},
        {u"a\u060C b", {u"a\u060C ", u"b"}},
        {u"a\u00A0b", {u"a\u00A0", u"b"}},
        {u"a\u2028b", {u"a\u2028", u"b"}},
        // A NUL is a word unit.
        {std::u16string(u"a\0b", 3), {std::u16string(u"a\0b", 3)}},
        // Surrogate pairs are word units.
        {u"\U0001F600\U0001F601 x", {u"\U0001F600\U0001F601 ", u"x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        EXPECT_EQ(Runs(c.text), c.runs);
    }
    EXPECT_TRUE(Runs(u"").empty());
}

// Unlike the line functions above, the run splitter takes CR LF, and LF CR too, as one break. Two
// CRs stay two breaks and CR LF CR LF gives two, while CR LF LF gives just one. The LF is a run by
// itself and is never attached to the word or separators before it.
TEST(TextRunsTest, BreaksAreNormalisedToSingleLFRuns) {
    const struct {
        std::u16string text;
        std::vector<std::u16string> runs;
    } cases[] = {
        {u"one\r\ntwo", {u"one", u"\n", u"two"}},
        {u"\r\nx", {u"\n", u"x"}},
        {u"a\n\rb", {u"a", u"\n", u"b"}},
        {u"a\r\rb", {u"a", u"\n", u"\n", u"b"}},
        {u"a\r\n\r\nb", {u"a", u"\n", u"\n", u"b"}},
        {u"a\r\n\nb", {u"a", u"\n", u"b"}},
        {u"\n", {u"\n"}},
        {u"\r", {u"\n"}},
        // A break after separators ends their run; after a word's space too.
        {u"  \n", {u"  ", u"\n"}},
        {u"a \nb", {u"a ", u"\n", u"b"}},
        {u"a,\nb", {u"a,", u"\n", u"b"}},
        {u"end\r", {u"end", u"\n"}},
    };
    for (const auto& c : cases) {
        std::string trace;
        // The breaks are spelled out so that a failure message shows which of them the text had.
        for (char16_t u : c.text) trace += u == '\r' ? "<CR>" : u == '\n' ? "<LF>" : std::string(1, char(u));
        SCOPED_TRACE(trace);
        EXPECT_EQ(Runs(c.text), c.runs);
    }
}

// Single-character mode puts each space in a run of its own, but breaks are still normalised, so
// CR LF remains one LF run. A surrogate pair counts as one character and is not cut.
TEST(TextRunsTest, SingleCharactersKeepSurrogatePairsWhole) {
    EXPECT_EQ(Runs(u"ab cd", true), (std::vector<std::u16string>{u"a", u"b", u" ", u"c", u"d"}));
    EXPECT_EQ(Runs(u"a\r\nb", true), (std::vector<std::u16string>{u"a", u"\n", u"b"}));
    EXPECT_EQ(Runs(u"x\U0001F600y", true), (std::vector<std::u16string>{u"x", u"\U0001F600", u"y"}));
    // A lone surrogate stays a unit of its own.
    EXPECT_EQ(Runs(std::u16string{u'a', char16_t(0xD800), u'b'}, true),
              (std::vector<std::u16string>{u"a", std::u16string(1, char16_t(0xD800)), u"b"}));
}

// The numbers are a start and a length, and the length is cut to what is left: 4 and 10 on six
// units give "ef", or "e" and "f" in single-character mode. A negative start, a start at or past
// the end and a length of 0 add nothing. In the last call start plus length is 80000000 hex, too
// large for a signed 32-bit integer, and the result must still be "bcdef".
TEST(TextRunsTest, AppendTextRunStaysInsideTheText) {
    const UString text = U(u"abcdef");
    std::vector<UString> out;
    AppendTextRun(text, 4, 10, out, false);
    AppendTextRun(text, 4, 10, out, true);
    AppendTextRun(text, -1, 3, out, false);
    AppendTextRun(text, 6, 1, out, false);
    AppendTextRun(text, 2, 0, out, false);
    AppendTextRun(text, 0x7FFFFFFF, 0x7FFFFFFF, out, true);
    AppendTextRun(text, 1, 0x7FFFFFFF, out, false);
    std::vector<std::u16string> runs;
    for (const UString& run : out) runs.push_back(Units(run));
    EXPECT_EQ(runs, (std::vector<std::u16string>{u"ef", u"e", u"f", u"bcdef"}));
}

TEST(TextRunsTest, LongTextsSplitCompletely) {
    std::u16string text;
    for (int i = 0; i < 20000; ++i) text += u"word, ";
    text += u"\r\n";
    const std::vector<std::u16string> runs = Runs(text);
    // Each of the 20000 repeats of "word, " is one run, and the final CR LF adds one more.
    ASSERT_EQ(runs.size(), 20001u);
    EXPECT_EQ(runs.front(), u"word, ");
    EXPECT_EQ(runs.back(), u"\n");
    std::u16string joined;
    for (const auto& run : runs) joined += run;
    // Only the CR of the final pair is lost; every other unit must turn up in some run.
    EXPECT_EQ(joined.size(), text.size() - 1);
}

// Dots at the start, at the end or next to each other produce no empty part, so a text of dots
// alone gives an empty list, as does the empty text.
TEST(SplitAtDotsTest, EmptyPartsAreSkipped) {
    const struct {
        std::u16string text;
        std::vector<std::u16string> parts;
    } cases[] = {
        {u"form1..page1.field.", {u"form1", u"page1", u"field"}},
        {u".a", {u"a"}},
        {u"a", {u"a"}},
        {u"", {}},
        {u"...", {}},
        {u"f\u00FCr.\U0001F600.x", {u"f\u00FCr", u"\U0001F600", u"x"}},
        // Fullwidth full stops do not split a path.
        {u"a\uFF0Eb", {u"a\uFF0Eb"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        std::vector<std::u16string> parts;
        for (const UString& part : SplitAtDots(U(c.text))) parts.push_back(Units(part));
        EXPECT_EQ(parts, c.parts);
    }
}

TEST(SplitAtDotsTest, VeryLongDottedNames) {
    std::u16string text;
    for (int i = 0; i < 100000; ++i) text += u"n.";
    text += std::u16string(200000, u'.');
    text += u"last";
    const std::vector<UString> parts = SplitAtDots(U(text));
    // The 100000 "n." pieces give one part each, the 200000 dots after them give none, and "last"
    // is the final part. Index 99999 is therefore the last n.
    ASSERT_EQ(parts.size(), 100001u);
    EXPECT_EQ(Units(parts[99999]), u"n");
    EXPECT_EQ(Units(parts.back()), u"last");
}

}  // namespace
}  // namespace kzr::PDF
