/*
 * Checks how text is cut into spans and how a run walks, splits and places them. SegmentText is
 * tested on plain strings first; then a RunTextBuffer holds a whole text and RunPlacementState
 * takes a view into it through SetText, after which its cursor picks the span that splitting,
 * skipping and remaining text work on. The rule behind most of the tests is tiling: spans are
 * non-empty and cover the run's bytes without gap or overlap, even where the bytes aren't valid
 * UTF-8. Glyph placement, line start and end classes and fallback pieces are tested on their own.
 */
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Layout/Model/RunPlacementState.h"
#include "Layout/Model/RunTextBuffer.h"

namespace kzr::Layout {

namespace {

// Holds the span's text instead of its offsets, so the expected tables can be read directly.
// Direction isn't part of it and is checked separately.
struct RunSpansExpected {
    std::string text;
    UInt32 kind;
};

std::vector<RunSpansExpected> RunSpansOf(std::string_view text, SegmentRules rules) {
    std::vector<RunSpansExpected> out;
    for (const TextSpan& span : SegmentText(text, rules))
        out.push_back({std::string(text.substr(span.start, span.length)), span.kind});
    return out;
}

bool operator==(const RunSpansExpected& a, const RunSpansExpected& b) { return a.text == b.text && a.kind == b.kind; }
// Lets the test framework print a mismatch as text and kind, not as raw bytes.
std::ostream& operator<<(std::ostream& os, const RunSpansExpected& s) { return os << '"' << s.text << "\":" << s.kind; }

// A run's spans in reading order.
std::vector<TextSpan> RunSpansRead(RunPlacementState& state) {
    std::vector<TextSpan> out;
    // For a reversed run index 0 is the span at the end of the text, so callers that check tiling
    // turn the result round first.
    for (UInt32 i = 0; i < state.SpanCount(); ++i) out.push_back(state.Span(i));
    return out;
}

// The spans tile the text from 0 to its end, every one non-empty.
::testing::AssertionResult RunSpansTile(const std::vector<TextSpan>& spans, std::size_t size) {
    // The byte offset where the next span has to start. An empty text without spans passes, as 0
    // equals its size.
    UInt64 at = 0;
    for (const TextSpan& span : spans) {
        // An empty span could have the right start and leave the offset unchanged, so the check
        // below wouldn't notice it.
        if (span.length == 0) return ::testing::AssertionFailure() << "empty span at " << at;
        if (span.start != at) return ::testing::AssertionFailure() << "gap or overlap at " << at;
        at += span.length;
    }
    // Spans that stop early leave no gap between them; only the total shows the missing tail.
    if (at != size) return ::testing::AssertionFailure() << "covers " << at << " of " << size;
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(RunSpans, SegmentsWordsSpacesDashesAndPunctuation) {
    const std::string hebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";  // a right-to-left word
    struct Case {
        std::string text;
        // The first flag keeps a dash inside its word, so "well-known " stays in one piece. The
        // second makes closing and opening East Asian marks count: the closing one stays with the
        // word before it, the opening one stands alone.
        SegmentRules rules;
        // A single space joins the word before it only when more text follows: "word  x" gives
        // "word ", " " and "x", but the final space of "word " is a span of its own. After a
        // right-to-left word the space is separate as well.
        std::vector<RunSpansExpected> spans;
    } cases[] = {
        {"well-known idea", {}, {{"well-", e_span_word}, {"known ", e_span_word_and_space}, {"idea", e_span_word}}},
        {"well-known idea", {true, false}, {{"well-known ", e_span_word_and_space}, {"idea", e_span_word}}},
        {"a \xE2\x80\x94 b", {},
         {{"a ", e_span_word_and_space}, {"\xE2\x80\x94", e_span_dash}, {" ", e_span_spaces}, {"b", e_span_word}}},
        {"word  x", {}, {{"word ", e_span_word_and_space}, {" ", e_span_spaces}, {"x", e_span_word}}},
        {"word ", {}, {{"word", e_span_word}, {" ", e_span_spaces}}},
        {"ab\xE3\x80\x82" "cd", {false, true}, {{"ab\xE3\x80\x82", e_span_closing}, {"cd", e_span_word}}},
        {"ab\xE3\x80\x8C" "cd", {false, true},
         {{"ab", e_span_word}, {"\xE3\x80\x8C", e_span_opening}, {"cd", e_span_word}}},
        {hebrew + " x", {}, {{hebrew, e_span_word}, {" ", e_span_spaces}, {"x", e_span_word}}},
    };
    for (const Case& c : cases) EXPECT_EQ(RunSpansOf(c.text, c.rules), c.spans) << c.text;
    EXPECT_EQ(SegmentText(hebrew, {})[0].direction, 1u);
    EXPECT_EQ(SegmentText("abc", {})[0].direction, 0u);
}

// Bytes that do not decode must not stop or stall any walk over the text:
// each becomes a one-byte piece and the pieces still tile the text.
TEST(RunSpans, InvalidUtf8AlwaysAdvances) {
    // Stray continuation bytes, sequences cut short, an overlong form, an encoded surrogate and a
    // value above 0x10FFFF. Some literals are split in two because a hex escape would otherwise
    // swallow the letters after it.
    const std::string bad[] = {
        "\x80", "ab\x80" "cd", "\xE2\x82", "x\xE2\x82", "\xFF\xFE", "\xC0\xAF ok", "\xED\xA0\x80", "\xF4\x90\x80\x80",
        "word \xC3", "\xE3\x80" "\xE3\x80\x82",
    };
    for (const std::string& text : bad) {
        for (SegmentRules rules : {SegmentRules{}, SegmentRules{true, true}}) {
            EXPECT_TRUE(RunSpansTile(SegmentText(text, rules), text.size())) << testing::PrintToString(text);
        }
        const auto pieces = SplitByCoverage(text, nullptr);
        // Only the lengths are added up here, so this shows that the pieces cover the right number
        // of bytes, not where each one starts.
        UInt64 covered = 0;
        for (const FallbackPiece& piece : pieces) covered += piece.length;
        EXPECT_EQ(covered, text.size());

        // A run cut out of a shared buffer holding the bad bytes.
        const std::string whole = "lead " + text + " tail";
        RunTextBufferRef buffer = RunTextBuffer::Make(whole);
        // The start moves byte by byte and the last two bytes are cut off, so runs also begin in
        // the middle of a character. The condition keeps the unsigned length from wrapping: at the
        // last step it's exactly 0.
        for (std::size_t from = 0; from + 2 <= whole.size(); ++from) {
            RunPlacementState state;
            state.SetText(buffer, buffer->Text().substr(from, whole.size() - from - 2));
            EXPECT_TRUE(RunSpansTile(RunSpansRead(state), whole.size() - from - 2)) << from;
        }
    }
}

// A run cut anywhere out of a shared buffer reads the same spans as the run
// segmented alone at its edges, and reversed reading is the mirror image.
TEST(RunSpans, SharedBufferRunsTileTheirText) {
    const std::string whole = "Alpha beta  gamma-delta \xE2\x80\x94 epsilon zeta eta theta";
    RunTextBufferRef buffer = RunTextBuffer::Make(whole);
    for (std::size_t from = 0; from < whole.size(); ++from) {
        // Starts with the empty run and grows by 3 bytes. Both ends can fall inside the three-byte
        // dash or a word, where the buffer's own spans don't end.
        for (std::size_t to = from; to <= whole.size(); to += 3) {
            const std::string_view text = buffer->Text().substr(from, to - from);
            RunPlacementState state;
            state.SetText(buffer, text);
            const std::vector<TextSpan> logical = RunSpansRead(state);
            ASSERT_TRUE(RunSpansTile(logical, text.size())) << from << ".." << to;
            // The first and last spans are cut locally: they match the run's own segmentation there.
            const std::vector<TextSpan> own = SegmentText(text, {});
            // An empty run has no spans, and front() on an empty vector would be undefined.
            if (!own.empty()) {
                EXPECT_EQ(logical.front(), own.front()) << from << ".." << to;
                EXPECT_EQ(logical.back().start + logical.back().length, text.size());
            }
            RunPlacementState reversed;
            reversed.SetText(buffer, text);
            reversed.SetReversed(true);
            std::vector<TextSpan> mirror = RunSpansRead(reversed);
            std::reverse(mirror.begin(), mirror.end());
            EXPECT_EQ(mirror, logical);
            // Materializing may change how the spans are kept but not what Span(i) returns, so the
            // same comparison is made again afterwards.
            reversed.MaterializeSpans();
            std::vector<TextSpan> materialized = RunSpansRead(reversed);
            std::reverse(materialized.begin(), materialized.end());
            EXPECT_EQ(materialized, logical);
        }
    }
    // Set by the runs above: a buffer that has only been appended to isn't segmented, as
    // SharedBufferRoomAndLimits shows.
    EXPECT_TRUE(buffer->IsSegmented());
}

TEST(RunSpans, SplitsTheSpanUnderTheCursor) {
    RunPlacementState state;
    RunTextBufferRef buffer = RunTextBuffer::Make("hello world");
    state.SetText(buffer, buffer->Text());
    std::vector<GlyphRecord> shaped(6);
    for (UInt32 i = 0; i < 6; ++i) shaped[i].codepoint = static_cast<UInt32>("hello "[i]);
    // "hello " is one span of 6 bytes. Cutting after 2 leaves "he" as a split part and "llo " with
    // the kind of the whole, and the cursor moves on to the rest. The rest keeps the 4 glyphs
    // already shaped for it, starting with the first 'l'.
    state.SplitCurrentSpan(2, 2, true, &shaped);
    ASSERT_EQ(state.SpanCount(), 3u);
    EXPECT_EQ(state.Span(0), (TextSpan{0, 2, e_span_split_part, 0}));
    EXPECT_EQ(state.Span(1), (TextSpan{2, 4, e_span_word_and_space, 0}));
    EXPECT_EQ(state.Cursor(), 1u);
    EXPECT_EQ(state.RemainderText(), "llo ");
    ASSERT_EQ(state.RemainderCount(), 4u);
    EXPECT_EQ(state.RemainderGlyphs()[0].codepoint, UInt32('l'));
    EXPECT_EQ(state.RemainingText(state.Text(), false), "llo world");

    // A word splits into two split parts; a split longer than the span is refused.
    state.SetCursor(2);
    state.SplitCurrentSpan(1, 1, false, nullptr);
    EXPECT_EQ(state.Span(2).kind, UInt32(e_span_split_part));
    EXPECT_EQ(state.Span(3), (TextSpan{7, 4, e_span_split_part, 0}));
    try {
        state.SplitCurrentSpan(9, 9, false, nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const LayoutAssertException& e) {
        EXPECT_NE(std::string(e.what()).find("part_1.m_size >= num_chars"), std::string::npos) << e.what();
    }
}

TEST(RunSpans, RemainingTextAndSkippingSpaces) {
    RunTextBufferRef buffer = RunTextBuffer::Make("one   two");
    RunPlacementState state;
    state.SetText(buffer, buffer->Text());
    // The spans are "one ", two spaces from byte 4, and "two" from byte 6. SkipSpaces reports that
    // 6 and also moves the cursor, since the remaining text is then "two".
    state.SetCursor(1);
    const auto next = state.SkipSpaces();
    EXPECT_TRUE(next.found);
    EXPECT_EQ(next.start, 6u);
    EXPECT_EQ(state.RemainingText(state.Text(), false), "two");

    RunPlacementState reversed;
    reversed.SetText(buffer, buffer->Text());
    reversed.SetReversed(true);
    reversed.SetCursor(1);  // reading from the end: "two", then the spaces
    // Reading backwards, what remains lies at the front of the text: from byte 0 to the end of the
    // span under the cursor, 4 + 2 = 6 bytes.
    EXPECT_EQ(reversed.RemainingText(reversed.Text(), true), "one   ");
    // A text shorter than the spans tell is refused, in every build.
    EXPECT_THROW(reversed.RemainingText("one", true), LayoutAssertException);
    // A cursor past the last span means that nothing is left; it's no error.
    reversed.SetCursor(99);
    EXPECT_EQ(reversed.RemainingText(reversed.Text(), true), "");
}

TEST(RunSpans, AppendGlyphsMovesPenAlongTheLine) {
    auto glyph = [](UInt32 cp, Int32 x, Int32 advance) {
        GlyphRecord g;
        g.codepoint = cp;
        g.x = x;
        g.advance = advance;
        return g;
    };
    // The x values count from the start of each piece, not of the line. AppendGlyphs adds the pen
    // position, so the second space ends up at 220 + 50.
    const GlyphRecord word[] = {glyph('a', 0, 100), glyph('b', 100, 120)};
    const GlyphRecord spaces[] = {glyph(' ', 0, 50), glyph(' ', 50, 50)};

    RunPlacementState right;
    right.ResetForLine(eRightDir);
    right.AppendGlyphs(word, 2, "ab", false, e_span_word);
    right.AppendGlyphs(spaces, 2, "  ", false, e_span_spaces);
    EXPECT_EQ(right.PenX(), 320);
    EXPECT_EQ(right.TrimmedPenX(), 220);  // spaces after the word do not count
    EXPECT_EQ(right.PlacedGlyphs()[1].x, 100);
    EXPECT_EQ(right.PlacedGlyphs()[3].x, 220 + 50);
    EXPECT_EQ(right.Extent(eRightDir), 320);
    EXPECT_EQ(right.PlacedText(), "ab  ");

    RunPlacementState left;
    left.ResetForLine(eLeftDir);
    left.AppendGlyphs(word, 2, "ab", false, e_span_word_and_space);
    // A line running left moves the pen below zero, 100 + 120 to the left, while Extent still
    // gives a positive width.
    EXPECT_EQ(left.PenX(), -220);
    EXPECT_EQ(left.Extent(eLeftDir), 220);

    // A remainder of a split span starts at the pen.
    RunPlacementState realigned;
    realigned.ResetForLine(eRightDir);
    // The glyph was shaped at x = 100 behind an 'a' that isn't placed here. With the flag set that
    // offset is taken off; otherwise the line would open with a gap of 100.
    realigned.AppendGlyphs(word + 1, 1, "b", true, e_span_split_part);
    EXPECT_EQ(realigned.PlacedGlyphs()[0].x, 0);
}

TEST(RunSpans, LineStartAndEndClasses) {
    struct Case {
        UInt32 cp;
        // The two answers are independent: '!' may end a line but not begin one, '(' is the
        // reverse, and the straight quote 0x22 may do neither. The letter 'a' and 0x10FFFF may do
        // both.
        bool begin, end;
    } cases[] = {
        {'a', true, true},       {'!', false, true},     {'(', true, false},      {0x22, false, false},
        {0x3001, false, true},   {0x3008, false, false}, {0x3010, true, false},   {0x30FB, false, true},
        {0xFF08, true, false},   {0xFF60, false, false}, {0x4E00, true, true},    {0xFFE6, true, false},
        {0x31F5, false, true},   {0x2021, false, true},  {0xFE35, true, false},   {0x10FFFF, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MayBeginLine(c.cp), c.begin) << std::hex << c.cp;
        EXPECT_EQ(MayEndLine(c.cp), c.end) << std::hex << c.cp;
    }
}

namespace {

// A fallback face that has the arrow U+2192 and nothing else, so a piece of kind 1 can only come
// from it.
class RunSpansArrowCoverage : public iCoverage {
public:
    bool IsEmpty() const override { return false; }
    bool Contains(UInt32 cp) const override { return cp == 0x2192; }
};

}  // namespace

TEST(RunSpans, SplitsTextByFallbackCoverage) {
    const std::string text = "go \xE2\x86\x92 there";  // an arrow the primary face lacks
    RunSpansArrowCoverage box;
    auto kinds = [&](const iCoverage* coverage) {
        std::vector<std::pair<std::string, int>> out;
        for (const FallbackPiece& p : SplitByCoverage(text, coverage))
            out.push_back({text.substr(p.start, p.length), p.kind});
        return out;
    };
    using P = std::vector<std::pair<std::string, int>>;
    // The space after the arrow stays in the arrow's piece, and the text returns to kind 0 at
    // "there". Without a coverage the cuts are the same, but the arrow's piece gets kind 2.
    EXPECT_EQ(kinds(&box), (P{{"go ", 0}, {"\xE2\x86\x92 ", 1}, {"there", 0}}));
    EXPECT_EQ(kinds(nullptr), (P{{"go ", 0}, {"\xE2\x86\x92 ", 2}, {"there", 0}}));
    EXPECT_EQ(kinds(nullptr).size(), 3u);
    EXPECT_EQ(SplitByCoverage("plain text", &box).size(), 1u);
}

TEST(RunSpans, SharedBufferRoomAndLimits) {
    RunTextBufferRef buffer = RunTextBuffer::Make();
    EXPECT_EQ(buffer->Room(), 511u);
    // 600 bytes don't fit in the 511 of a new buffer, so this append has to enlarge it.
    buffer->Append(std::string(600, 'x'));
    EXPECT_GE(buffer->Room(), 600u);
    EXPECT_EQ(buffer->Size(), 600u);
    EXPECT_FALSE(buffer->IsSegmented());
}

// Arbitrary bytes (fixed seed): spans tile every sub-run, splits keep the
// tiling, and the remaining text is always a part of the run's text.
TEST(RunSpans, ArbitraryBytesKeepTheSpansWhole) {
    // The standard fixes the sequence of this generator for a given seed, so a failing round can
    // be repeated.
    std::mt19937 random(88);
    // Single bytes, not characters: drawn at random they sometimes form whole sequences, such as
    // C3 A9, and otherwise broken ones. The braces add no closing 0 byte, so sizeof is the number
    // of choices.
    const char alphabet[] = {'a', ' ', '-', '\n', '\x80', '\xC3', '\xA9', '\xE3', '\x80', '\x82', '\xF0', '\xD7', '\xFF'};
    for (int round = 0; round < 300; ++round) {
        std::string whole;
        const int length = static_cast<int>(random() % 40);
        for (int i = 0; i < length; ++i) whole += alphabet[random() % sizeof alphabet];
        RunTextBufferRef buffer = RunTextBuffer::Make(whole);
        // The tests for empty avoid a remainder by 0. The + 1 in the next line lets the run reach
        // the end of the text.
        const std::size_t from = whole.empty() ? 0 : random() % whole.size();
        const std::size_t count = whole.size() - from == 0 ? 0 : random() % (whole.size() - from + 1);
        RunPlacementState state;
        state.SetText(buffer, buffer->Text().substr(from, count));
        // Remainders by 2 and by 3 bring up all four combinations of the two settings within the
        // first four rounds.
        state.SetEastAsian(round % 2 == 0);
        state.SetReversed(round % 3 == 0);
        std::vector<TextSpan> spans = RunSpansRead(state);
        if (state.Reversed()) std::reverse(spans.begin(), spans.end());
        ASSERT_TRUE(RunSpansTile(spans, count)) << testing::PrintToString(whole) << " " << from << " " << count;
        if (state.SpanCount() == 0) continue;
        const UInt32 cursor = static_cast<UInt32>(random() % state.SpanCount());
        state.SetCursor(cursor);
        const TextSpan under = state.Span(cursor);
        // Cuts strictly inside the span, from 1 to length - 1. A one-byte span gets a cut of 0,
        // and the tiling check below then requires that the split leaves no empty span behind.
        const UInt32 cut = under.length > 1 ? 1 + static_cast<UInt32>(random() % (under.length - 1)) : 0;
        state.SplitCurrentSpan(cut, cut, true, nullptr);
        // A reversed run's split keeps its parts in logical order within
        // the reversed list, so only logical runs are checked for tiling.
        if (!state.Reversed()) ASSERT_TRUE(RunSpansTile(RunSpansRead(state), count)) << testing::PrintToString(whole);
        const std::string_view rest = state.RemainingText(state.Text(), state.Reversed());
        EXPECT_LE(rest.size(), count);
    }
}

}  // namespace kzr::Layout
