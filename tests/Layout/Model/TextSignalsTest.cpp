// Signals inside run text, the split at the first one, and the line
// builder's segments and ideographic break opportunities.
#include "Layout/Model/TextSignals.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "Common/Exception.h"
#include "Layout/Stream/iContentHandler.h"

namespace kzr::Layout {
namespace {

// One row of the signal table: the text, the signal expected at its very start, and how many bytes
// that signal takes up, which is 0 when there is none.
struct TextSignalCase {
    const char* text;
    UInt8 kind;
    UInt32 bytes;
};

// A carriage return and a line feed in either order count as one new line of 2 bytes, while "\n\n"
// yields only its first byte, so the second is a signal of its own. The last two rows give none: a
// byte-order mark needs all three bytes, and the tab in "a\t" is not at the start.
const TextSignalCase kTextSignalCases[] = {
    {"\r\nx", e_text_signal_new_line, 2},
    {"\n\rx", e_text_signal_new_line, 2},
    {"\rx", e_text_signal_carriage_return, 1},
    {"\r", e_text_signal_carriage_return, 1},
    {"\nx", e_text_signal_new_line, 1},
    {"\n\n", e_text_signal_new_line, 1},
    {"\t", e_text_signal_tab, 1},
    {"\f", e_text_signal_form_feed, 1},
    {"\xEF\xBB\xBFx", e_text_signal_byte_order_mark, 3},
    {"\xEF\xBB", e_text_signal_none, 0},
    {"a\t", e_text_signal_none, 0},
};

class TextSignalCaseTest : public ::testing::TestWithParam<TextSignalCase> {};

TEST_P(TextSignalCaseTest, RecognisesTheSignalAtTheStart) {
    const TextSignal signal = GetTextSignal(GetParam().text);
    EXPECT_EQ(signal.kind, GetParam().kind);
    EXPECT_EQ(signal.bytes, GetParam().bytes);
}

// Each row runs as a test of its own, named by its index, so a row inserted in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Signals, TextSignalCaseTest, ::testing::ValuesIn(kTextSignalCases));

TEST(TextSignalSplit, SplitsAtTheFirstSignalOnly) {
    TextSplit split = SplitAtFirstSignal("ab\tcd\te");
    EXPECT_EQ(split.run_text, "ab");
    EXPECT_EQ(split.signal.kind, e_text_signal_tab);
    // The tab that caused the split is in neither part, and the second tab stays in the remainder
    // for a later split.
    EXPECT_EQ(split.remaining, "cd\te");

    split = SplitAtFirstSignal("\r\nx");
    EXPECT_EQ(split.run_text, "");
    EXPECT_EQ(split.signal.kind, e_text_signal_new_line);
    EXPECT_EQ(split.remaining, "x");

    split = SplitAtFirstSignal("plain");
    EXPECT_EQ(split.run_text, "plain");
    EXPECT_EQ(split.signal.kind, e_text_signal_none);
    EXPECT_TRUE(split.remaining.empty());

    // A cut byte-order mark at the end is text, and nothing past it is read.
    split = SplitAtFirstSignal(std::string_view("ab\xEF\xBB", 4));
    EXPECT_EQ(split.signal.kind, e_text_signal_none);
    EXPECT_EQ(split.run_text.size(), 4u);
}

TEST(TextSignalSplit, EmptyTextIsRefused) {
    try {
        GetTextSignal("");
        // FAIL records the failure and returns, so a call that throws nothing cannot pass
        // unnoticed.
        FAIL() << "no exception";
    } catch (const LayoutAssertException& e) {
        EXPECT_NE(std::string(e.what()).find("str.size() > 0"), std::string::npos);
    }
}

TEST(TextSignalSplit, Utf8Test) {
    EXPECT_TRUE(IsValidUtf8("d\xC3\xA9j\xC3\xA0"));
    EXPECT_TRUE(IsValidUtf8(""));
    // 0xC3 announces a two-byte sequence, and the second byte is absent.
    EXPECT_FALSE(IsValidUtf8("\xC3"));
    EXPECT_FALSE(IsValidUtf8("a\xED\xA0\x80"));  // a surrogate
}

struct TextSegmentCase {
    const char* text;
    bool hyphens_breakable;
    bool cjk;
    UInt32 bytes;
    // In the rows below, 0 goes with Latin text, 1 with Arabic, and 2 with segments that hold no
    // letter, such as spaces, a lone bracket or nothing.
    UInt8 direction;
    UInt8 break_class;
};

// "word next" gives 5 bytes, four letters and the space, because more text follows. A breakable
// hyphen stays with the part before it (3 bytes of "ab-cd"), but a long dash does not (2 bytes). A
// malformed byte ends the segment before itself, so at the start it yields 0 bytes, just as empty
// text does. The literals before "cd" are split because a hex escape would swallow the c and d as
// further digits.
const TextSegmentCase kTextSegmentCases[] = {
    {"word next", true, false, 5, 0, e_break_word_space},
    {"word", true, false, 4, 0, e_break_other},
    // At the end of the text the trailing space is not the word's, whatever
    // its width in bytes.
    {"word ", true, false, 4, 0, e_break_other},
    {"a\xE2\x80\x82", true, false, 1, 0, e_break_other},
    {"ab-cd", true, false, 3, 0, e_break_other},
    {"ab-cd", false, false, 5, 0, e_break_other},
    {"ab\xE2\x80\x94" "cd", true, false, 2, 0, e_break_other},
    {"  x", true, false, 2, 2, e_break_space},
    {"\xE3\x80\x8C" "x", true, true, 3, 2, e_break_opening},
    {"x\xE3\x80\x8Dy", true, true, 4, 0, e_break_closing},
    {"x\xE3\x80\x8Dy", true, false, 5, 0, e_break_other},
    // Right-to-left words take no trailing space into their segment.
    {"\xD8\xA7\xD8\xA8 x", true, false, 4, 1, e_break_other},
    {"ab\xD8\xA7", true, false, 2, 0, e_break_other},
    {"(a", true, false, 2, 0, e_break_other},
    {"ab\xFF" "cd", true, false, 2, 0, e_break_other},
    {"\xFF", true, false, 0, 2, e_break_other},
    {"", true, false, 0, 2, e_break_other},
};

class TextSegmentCaseTest : public ::testing::TestWithParam<TextSegmentCase> {};

TEST_P(TextSegmentCaseTest, SegmentsTheText) {
    const TextSegmentCase& c = GetParam();
    const TextSegment segment = NextTextSegment(c.text, c.hyphens_breakable, c.cjk);
    EXPECT_EQ(segment.bytes, c.bytes);
    EXPECT_EQ(segment.direction, c.direction);
    EXPECT_EQ(segment.break_class, c.break_class);
}

INSTANTIATE_TEST_SUITE_P(Segments, TextSegmentCaseTest, ::testing::ValuesIn(kTextSegmentCases));

TEST(TextSignalBreaks, IdeographicOpportunities) {
    EXPECT_TRUE(IsIdeographicBreak(0x4E00, 0x4E8C));
    // An ideograph on one side of the pair is enough.
    EXPECT_TRUE(IsIdeographicBreak('a', 0x4E00));
    EXPECT_FALSE(IsIdeographicBreak('a', 'b'));
    EXPECT_FALSE(IsIdeographicBreak(0x4E00, 0x3002));  // a full stop does not start a line
    EXPECT_FALSE(IsIdeographicBreak(0x300C, 0x4E00));  // an opening bracket does not end one
    EXPECT_TRUE(IsIdeographic(0x20000));
    // 0x2A6E0 is one past 0x2A6DF, the end of the ideograph block that starts at 0x20000.
    EXPECT_FALSE(IsIdeographic(0x2A6E0));
}

TEST(TextSignalPrefix, StopsAtSignalsBreaksAndOtherClasses) {
    struct PrefixCase {
        const char* text;
        // The character before the text. It decides whether a break lies ahead of the first
        // character: 'a' before an ideograph gives 0 bytes with a break found.
        UInt32 last;
        UInt32 bytes;
        bool break_found;
    };
    // Unlike a segment, the prefix leaves out the space and the hyphen it stops at: 4 bytes for
    // "word next" and 2 for "ab-cd".
    const PrefixCase cases[] = {
        {"word next", 'x', 4, false},
        {"ab\tcd", 'x', 2, false},
        {"ab-cd", 'x', 2, false},  // a breakable hyphen ends it
        {"\xE4\xB8\x80\xE4\xBA\x8C", 'a', 0, true},
        {"\xD8\xA7x", 'x', 0, false},  // right-to-left
        {"ok\xFF", 'x', 2, false},
        {"", 'x', 0, false},
    };
    for (const PrefixCase& c : cases) {
        const UnbreakablePrefix prefix = LongestUnbreakablePrefix(c.text, c.last, true, true);
        EXPECT_EQ(prefix.bytes, c.bytes) << c.text;
        EXPECT_EQ(prefix.break_found, c.break_found) << c.text;
    }
    EXPECT_EQ(LongestUnbreakablePrefix("ab-cd", 'x', false, false).bytes, 5u);
    // The result also carries the last character taken, here 'b' in place of the 'x' passed in.
    EXPECT_EQ(LongestUnbreakablePrefix("ab", 'x', true, false).last, UInt32('b'));
}

TEST(TextSignalPrefix, GlyphSpanLookUps) {
    // Each span is a start and a length, so these end at 3, 5, 9 and 10.
    const GlyphSpan spans[] = {{0, 3}, {3, 2}, {5, 4}, {9, 1}};
    EXPECT_EQ(FindSpanAfter(spans, 4, 0), 0u);
    // The span found is the first whose end lies beyond the position: the first span ends at 3,
    // which is not beyond 3, so the answer is 1. With no such span the count, 4, comes back.
    EXPECT_EQ(FindSpanAfter(spans, 4, 3), 1u);
    EXPECT_EQ(FindSpanAfter(spans, 4, 8), 2u);
    EXPECT_EQ(FindSpanAfter(spans, 4, 10), 4u);
    // Here an end equal to the position suffices, so span 1, ending at 5, is found. The third
    // argument is the index to start from: starting at 2 skips that span, and starting at 9, past
    // the array, gives the count.
    EXPECT_EQ(FindSpanReaching(spans, 4, 0, 5), 1u);
    EXPECT_EQ(FindSpanReaching(spans, 4, 2, 5), 2u);
    EXPECT_EQ(FindSpanReaching(spans, 4, 0, 11), 4u);
    EXPECT_EQ(FindSpanReaching(spans, 4, 9, 1), 4u);
    const GlyphSpan wide[] = {{0xFFFFFFF0u, 0x20}};
    // The end, 0xFFFFFFF0 + 0x20, does not fit in 32 bits. Wrapped to 0x10 it would seem to lie
    // before the position, and the result would be 1.
    EXPECT_EQ(FindSpanAfter(wide, 1, 0xFFFFFFFFu), 0u);
}

// Records the path of a mark, in relative steps.
class TextSignalPath final : public iPathContentHandler {
public:
    void MoveTo(Int32 dx, Int32 dy) override { Add("m", dx, dy); }
    void LineTo(Int32 dx, Int32 dy) override { Add("l", dx, dy); }
    void CurveTo(const CurveSegment&) override { m_steps += "c "; }
    void QuadTo(const QuadSegment&) override { m_steps += "q "; }
    void ArcTo(const ArcSegment&) override { m_steps += "a "; }
    void ClosePath() override { m_steps += "h "; }
    // Besides the text of the step, this keeps a running pen position. Curves, arcs and closing do
    // not move it, so the position only means something for paths made of moves and lines.
    void Add(const char* op, Int32 dx, Int32 dy) {
        m_steps += op + std::to_string(dx) + "," + std::to_string(dy) + " ";
        m_x += dx;
        m_y += dy;
    }
    std::string m_steps;
    // 64 bits wide, so that steps near the Int32 limits can be summed without overflow.
    Int64 m_x = 0, m_y = 0;
};

TEST(TextSignalTabArrow, ClosedArrowCentredInTheSpace) {
    TextSignalPath path;
    // The arrow is 15 * 2 = 30 wide, made of a shaft of 22 and a head of 8.
    DrawTabArrow(path, 100, 2);
    // (100 - 30) / 2 = 35 before the arrow, which is 15 units long.
    EXPECT_EQ(path.m_steps, "m35,-10 l22,0 l0,6 l8,-8 l-8,-8 l0,6 l-22,0 l0,4 h m-35,10 ");
    // The outline's lines sum to nothing, so it closes on its start, and
    // the pen comes back.
    EXPECT_EQ(path.m_x, 0);
    // Vertically the lines give 6 - 8 - 8 + 6 + 4 = 0, and the last move undoes the first one's
    // -10.
    EXPECT_EQ(path.m_y, 0);

    TextSignalPath huge;
    DrawTabArrow(huge, INT_MIN, INT_MAX);
    // At these extreme sizes only the closing of the outline is checked, not its coordinates.
    EXPECT_NE(huge.m_steps.find("h "), std::string::npos);
}

}  // namespace
}  // namespace kzr::Layout
