// The page text store: the exact number-array records its writers produce,
// word and line separators, punctuation words, ligature expansion, style
// runs, hyphenated line ends, paragraph, table and zone bookkeeping, and the
// readers that walk the records back.
#include "PDF/Text/ExtractedText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace kzr::PDF {
namespace {
namespace store_test {

constexpr UInt32 kPunctuationInWords = ExtractedText::e_punctuation_in_words;
constexpr UInt32 kExpandLigatures = ExtractedText::e_expand_ligatures;
const UInt8 kBlack[3] = {0, 0, 0};
const UInt8 kRed[3] = {255, 0, 0};

// Stand-ins for two fonts' COS objects: only their addresses are used.
const SDF::Obj* const kFontA = reinterpret_cast<const SDF::Obj*>(0x1000);
const SDF::Obj* const kFontB = reinterpret_cast<const SDF::Obj*>(0x2000);

// The second field of RectRecord is left at 0; the tests here check the rectangle alone.
RectRecord Box(double x1, double y1, double x2, double y2) { return RectRecord{Rect(x1, y1, x2, y2), 0}; }

// Corners run (x1, y1), (x2, y1), (x2, y2), (x1, y2). Flattened into eight numbers, index 0 is the
// first corner's x and index 2 the second corner's x, which the quad checks below rely on.
Quad QuadOf(double x1, double y1, double x2, double y2) { return Quad(x1, y1, x2, y1, x2, y2, x1, y2); }

// Adds an upright glyph of width 10 and height 10 at x, offset and glyph
// number following the character's position.
void AddGlyph(ExtractedText& text, UInt16 ch, double x, Int32 n, const SDF::Obj* font = kFontA, double size = 12.0,
              const UInt8* color = kBlack) {
    // The glyph number is 100 + n so that it can't be mistaken for the offset n: a writer that
    // swapped the two would fail the array comparisons.
    text.AddChar(ch, n, Box(x, 0, x + 10, 10), QuadOf(x, 0, x + 10, 10), font, size, color, 100 + n);
}

// Leaves the word open, so the caller decides how it ends. x and n are references and carry on
// across calls: after "ab" from x = 0, n = 0 they stand at 20 and 2, and a caller adds a gap by
// raising x before the next word.
void AddWord(ExtractedText& text, const std::string& word, double& x, Int32& n) {
    for (char c : word) {
        AddGlyph(text, static_cast<UInt16>(c), x, n++);
        x += 10;
    }
}

std::u16string Text(const ExtractedText& text) { return std::u16string(text.m_text.begin(), text.m_text.end()); }

// The words of every line as strings, read back through ReadLine/ReadWord.
std::vector<std::vector<std::u16string>> ReadBack(const ExtractedText& text) {
    std::vector<std::vector<std::u16string>> lines;
    const std::u16string all = Text(text);
    ExtractedLine line;
    // The walk has no line count to go by: it follows m_next until ReadLine refuses the index
    // after the last record.
    for (UInt64 at = kFirstLineIndex; ReadLine(text, at, line); at = line.m_next) {
        lines.emplace_back();
        ExtractedWord word;
        // Words end the same way: ReadWord refuses the index at the end of the line, so the record
        // lengths alone must lead from one word to the next.
        for (UInt64 w = line.m_first_word; ReadWord(text, line, w, word); w = word.m_next)
            lines.back().push_back(all.substr(word.m_text_start, word.m_char_count));
        // The stored counts are checked against what the walk found, so a record skipped or read
        // twice shows up here even if the caller compares just part of the result.
        EXPECT_EQ(static_cast<Int32>(lines.back().size()), line.m_word_count);
    }
    EXPECT_EQ(lines.size(), text.LineCount());
    return lines;
}

// Pins the box-only layout number by number. A line header takes 9 numbers and a word 5 plus 2 per
// glyph, so "ab" takes 9 and "c" takes 7, and the line length is 9 + 9 + 7 = 25, counting the
// header itself.
TEST(ExtractedTextTest, BoxOnlyLineRecordsAreLaidOutExactly) {
    ExtractedText text;
    text.Reset(kPunctuationInWords, 16);
    // Must come before BeginLine, which writes the current flow number into the line record; the
    // expected flow of 1 comes from here.
    ++text.m_flow_count;
    text.BeginLine(Box(0, 0, 30, 10), QuadOf(0, 0, 30, 10), true);
    double x = 0;
    Int32 n = 0;
    AddWord(text, "ab", x, n);
    // Closes "ab" and appends a space to the text. That space takes index 2, which is why the
    // record of "c" starts at text index 3.
    text.EndWord(false);
    x += 10;
    AddWord(text, "c", x, n);
    text.EndLine();

    const std::vector<double> expected = {
        1,                                  // lines
        2, 25, 1, 0, 0, 0, 0, 30, 10,       // line: words, length, flow, para, hyphen, box
        2, 0, 2, 0, 20, 0, 10, 10, 20,      // word "ab": glyphs, start, chars, x1, x2, per glyph x1 x2
        1, 3, 1, 30, 40, 30, 40,            // word "c"
    };
    EXPECT_EQ(text.m_numbers, expected);
    EXPECT_EQ(Text(text), u"ab c\n");
    // Separators have no glyph behind them, so they carry marker offsets here and glyph number -1
    // below. The arrays stay parallel to the text, one entry per unit.
    EXPECT_EQ(text.m_char_offsets, (std::vector<Int32>{0, 1, kSpaceSeparatorOffset, 2, kLineSeparatorOffset}));
    EXPECT_EQ(text.m_char_glyphs, (std::vector<Int32>{100, 101, -1, 102, -1}));
    ASSERT_EQ(text.m_char_quads.size(), 5u * 8);
    // A separator repeats the quad of the character before it.
    EXPECT_TRUE(std::equal(text.m_char_quads.begin() + 8, text.m_char_quads.begin() + 16,
                           text.m_char_quads.begin() + 16));

    ExtractedLine line;
    ASSERT_TRUE(ReadLine(text, kFirstLineIndex, line));
    EXPECT_FALSE(line.m_has_quads);
    EXPECT_EQ(line.m_flow, 1);
    ExtractedWord word;
    ASSERT_TRUE(ReadWord(text, line, line.m_first_word, word));
    EXPECT_EQ(word.m_glyph_count, 2);
    // Box-only words take their height from the line.
    EXPECT_DOUBLE_EQ(word.m_box.x1, 0);
    EXPECT_DOUBLE_EQ(word.m_box.x2, 20);
    EXPECT_DOUBLE_EQ(word.m_box.y2, 10);
    EXPECT_EQ(ReadBack(text), (std::vector<std::vector<std::u16string>>{{u"ab", u"c"}}));
}

// Covers the second line form, chosen by passing false to BeginLine, where the line, its words and
// their glyphs all carry quads.
TEST(ExtractedTextTest, QuadLineWordsCarryNormalisedBoxesAndMergedQuads) {
    ExtractedText text;
    text.Reset(kPunctuationInWords, 16);
    // A line read right to left: its quads run from larger to smaller x.
    const Quad line_quad(20, 0, 0, 0, 0, 10, 20, 10);
    text.BeginLine(Box(0, 0, 20, 10), line_quad, false);
    text.AddChar('a', 0, Box(10, 0, 20, 10), Quad(20, 0, 10, 0, 10, 10, 20, 10), kFontA, 12, kBlack, 0);
    text.AddChar('b', 1, Box(0, 0, 10, 10), Quad(10, 0, 0, 0, 0, 10, 10, 10), kFontA, 12, kBlack, 1);
    // No EndWord comes first: EndLine closes the word that is still open.
    text.EndLine();

    // One line count, then a line header of 9 + 8 quad numbers = 17, then a word header of 3
    // counts, 4 box numbers and 8 quad numbers = 15, then 2 glyphs of 8 numbers each = 16.
    ASSERT_EQ(text.m_numbers.size(), 1u + 17 + 15 + 16);
    // The sign of the word count tells the two forms apart: a negative count means that quads
    // follow, and its magnitude is the number of words.
    EXPECT_EQ(text.m_numbers[1], -1);  // one word, quad form
    EXPECT_EQ(text.m_numbers[2], 17 + 15 + 16);
    // The word record starts after the line count and the 17-number line header, at 1 + 17 = 18.
    const double* word = text.m_numbers.data() + 18;
    EXPECT_EQ(word[0], 2);
    EXPECT_EQ(word[2], 2);
    // The box is normalised although the merged quad runs leftwards.
    EXPECT_EQ((std::vector<double>(word + 3, word + 7)), (std::vector<double>{0, 0, 20, 10}));
    // Entries 7 and 9 are the x of the merged quad's first and second corners. Reading direction
    // survives in this order alone, since the box has been sorted to 0..20.
    EXPECT_GT(word[7], word[9]) << "the merged quad keeps its direction";

    ExtractedLine line;
    ASSERT_TRUE(ReadLine(text, kFirstLineIndex, line));
    EXPECT_TRUE(line.m_has_quads);
    EXPECT_DOUBLE_EQ(line.m_quad[0].x, 20);
    ExtractedWord read;
    ASSERT_TRUE(ReadWord(text, line, line.m_first_word, read));
    EXPECT_DOUBLE_EQ(read.m_glyphs[8], 10);  // second glyph's quad, first corner x
    // The line holds one word, so m_next is the end of the line and must be refused even though
    // the word before it was read without trouble.
    EXPECT_FALSE(ReadWord(text, line, read.m_next, read));
}

// An empty line has to be undone completely, in both record forms: what BeginLine wrote is taken
// back and the array returns to its single line count of 0.
TEST(ExtractedTextTest, LineWithoutWordsLeavesNoTrace) {
    for (const bool rect_only : {true, false}) {
        ExtractedText text;
        text.Reset(0, 0);
        // A zone is open and no paragraph has begun, the situation in which a line needs a zone
        // mark of its own. Without this the check on m_line_zones would prove nothing.
        text.m_zone_stack.push_back(ZoneMark{1, 0, 0});
        text.BeginLine(Box(0, 0, 10, 10), QuadOf(0, 0, 10, 10), rect_only);
        text.EndLine();
        EXPECT_EQ(text.m_numbers, std::vector<double>{0}) << rect_only;
        EXPECT_EQ(text.LineCount(), 0u);
        // The next line record takes the same index: no zone mark stays for it.
        EXPECT_TRUE(text.m_line_zones.empty());
    }
}

TEST(ExtractedTextTest, PunctuationFormsItsOwnWordUnlessKeptInWords) {
    struct Case {
        UInt32 flags;
        std::u16string text;
        std::vector<std::u16string> words;
    };
    const Case cases[] = {
        {0, u"a , b\n", {u"a", u",", u"b"}},
        {kPunctuationInWords, u"a,b\n", {u"a,b"}},
        // A word that begins with punctuation: nothing open to close before it.
        {0, u"( x\n", {u"(", u"x"}},
        // Plus is not punctuation.
        {0, u"a+b\n", {u"a+b"}},
    };
    for (const Case& c : cases) {
        ExtractedText text;
        text.Reset(c.flags, 0);
        text.BeginLine(Box(0, 0, 30, 10), QuadOf(0, 0, 30, 10), true);
        double x = 0;
        Int32 n = 0;
        std::string ascii(c.text.begin(), c.text.end());
        // The expected text also supplies the input: with spaces and the line feed removed, "a ,
        // b" becomes the glyphs "a,b". Any space in the result must therefore come from the store
        // splitting words, not from the test.
        ascii.erase(std::remove(ascii.begin(), ascii.end(), ' '), ascii.end());
        ascii.pop_back();  // the line feed
        AddWord(text, ascii, x, n);
        text.EndLine();
        EXPECT_EQ(Text(text), c.text) << ascii;
        EXPECT_EQ(ReadBack(text), std::vector<std::vector<std::u16string>>{c.words}) << ascii;
    }
}

TEST(ExtractedTextTest, PresentationFormsExpandIntoCharactersSharingTheGlyph) {
    struct Case {
        UInt16 ch;
        UInt32 flags;
        std::u16string expected;
    };
    const Case cases[] = {
        {0xFB01, kExpandLigatures, u"fi"},
        {0xFB01, 0, u"\uFB01"},
        // Arabic lam-alef: stored last unit first.
        {0xFEFB, kExpandLigatures, u"\u0627\u0644"},
        // A positional form always becomes its letter.
        {0xFE8E, 0, u"\u0627"},
    };
    for (const Case& c : cases) {
        ExtractedText text;
        text.Reset(c.flags | kPunctuationInWords, 0);
        text.BeginLine(Box(0, 0, 10, 10), QuadOf(0, 0, 10, 10), true);
        text.AddChar(c.ch, 7, Box(0, 0, 10, 10), QuadOf(0, 0, 10, 10), kFontA, 12, kBlack, 42);
        // Closing the word writes its record, which the checks on m_numbers need, and appends one
        // space, which accounts for the + 1 in the size check.
        text.CloseWord();
        const std::u16string got = Text(text);
        ASSERT_EQ(got.size(), c.expected.size() + 1) << std::hex << c.ch;
        EXPECT_EQ(got.substr(0, c.expected.size()), c.expected) << std::hex << c.ch;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            // Each expanded character repeats the offset, glyph number and quad of its source
            // glyph, so "fi" from one ligature yields offset 7 and glyph 42 twice.
            EXPECT_EQ(text.m_char_offsets[i], 7);
            EXPECT_EQ(text.m_char_glyphs[i], 42);
            EXPECT_EQ(text.m_char_quads[8 * i + 2], 10);
        }
        // One glyph, however many characters: x1 and x2 once.
        EXPECT_EQ(text.m_numbers[10 + 0], 1);
        // The first word record starts at 1 + 9 = 10, with the glyph count at +0 and the character
        // count at +2. For the expanded U+FB01 these are 1 and 2, so the counts must not be taken
        // as equal.
        EXPECT_EQ(text.m_numbers[10 + 2], static_cast<double>(c.expected.size()));
    }
}

// A line counts as hyphenated if it ends in a hyphen character that directly follows a letter and
// its text is long enough. "co-" with its line feed is 4 units and passes; "x" plus U+2011 makes 3
// and fails. "c--" is long enough but has a hyphen before the last one, and "co -" has a space
// there.
TEST(ExtractedTextTest, HyphenatedLineEnds) {
    struct Case {
        const char* line;
        UInt16 last;
        bool hyphenated;
    };
    const Case cases[] = {
        {"co", '-', true},      {"co", 0x00AD, true},  {"co", 0x2010, true}, {"co", 0xFF0D, true},
        {"co ", '-', false},    {"c-", '-', false},    {"", '-', false},     {"co", '.', false},
        {"x", 0x2011, false},  // text of three units: too short
    };
    for (const Case& c : cases) {
        ExtractedText text;
        text.Reset(kPunctuationInWords, 0);
        text.BeginLine(Box(0, 0, 40, 10), QuadOf(0, 0, 40, 10), true);
        double x = 0;
        Int32 n = 0;
        for (const char* p = c.line; *p; ++p) {
            if (*p == ' ') {
                // The space is not drawn as a glyph; ending the word makes the store add its own
                // separator.
                text.EndWord(false);
                continue;
            }
            AddGlyph(text, static_cast<UInt16>(*p), x, n++);
            x += 10;
        }
        AddGlyph(text, c.last, x, n);
        text.EndLine();
        ExtractedLine line;
        ASSERT_TRUE(ReadLine(text, kFirstLineIndex, line));
        EXPECT_EQ(line.m_hyphenated, c.hyphenated) << c.line << " + U+" << std::hex << c.last;
    }
}

TEST(ExtractedTextTest, EndLineAfterAClosedWordTurnsItsSpaceIntoALineFeed) {
    ExtractedText text;
    text.Reset(kPunctuationInWords, 0);
    text.BeginLine(Box(0, 0, 20, 10), QuadOf(0, 0, 20, 10), true);
    double x = 0;
    Int32 n = 0;
    AddWord(text, "ab", x, n);
    text.CloseWord();
    text.CloseWord();  // nothing open: no second separator
    // The word is closed already and its space is in the text. EndLine replaces that space instead
    // of appending after it, otherwise the text would be "ab \n".
    text.EndLine();
    EXPECT_EQ(Text(text), u"ab\n");
    EXPECT_EQ(text.m_numbers[1], 1);
}

TEST(ExtractedTextTest, StyleRunsCoverTheTextIncludingSeparators) {
    ExtractedText text;
    text.Reset(kPunctuationInWords, 0);
    text.BeginLine(Box(0, 0, 100, 10), QuadOf(0, 0, 100, 10), true);
    AddGlyph(text, 'a', 0, 0, kFontA, 12.0);
    AddGlyph(text, 'b', 10, 1, kFontA, 12.005);  // within 0.01: same style
    text.EndWord(false);
    AddGlyph(text, 'c', 30, 2, kFontB, 12.0);
    AddGlyph(text, 'd', 40, 3, kFontA, 12.0, kRed);
    AddGlyph(text, 'e', 50, 4, kFontA, 12.0);  // the first style again
    text.EndLine();

    // Three distinct styles, four runs: 'e' starts a new run but finds the style made for 'a', so
    // the last run points at the same object as the first.
    ASSERT_EQ(text.m_styles.size(), 3u);
    ASSERT_EQ(text.m_style_runs.size(), 4u);
    // m_last is inclusive. The space at index 2 belongs to the run of "ab" and the line feed at
    // index 6 to the run of 'e', so no index within the text is left without a style.
    const std::vector<UInt64> lasts = {2, 3, 4, 6};  // "ab " c d "e\n"
    for (std::size_t i = 0; i < lasts.size(); ++i) EXPECT_EQ(text.m_style_runs[i].m_last, lasts[i]) << i;
    EXPECT_EQ(text.m_style_runs[0].m_style, text.m_style_runs[3].m_style);
    EXPECT_EQ(text.StyleAt(2), text.m_styles[0].get());
    EXPECT_EQ(text.StyleAt(3)->m_font, kFontB);
    EXPECT_EQ(text.StyleAt(4)->m_color[0], 255);
    // The text has 7 units, indices 0 to 6, so 7 is the first index past the end and gives null.
    EXPECT_EQ(text.StyleAt(7), nullptr);
}

TEST(ExtractedTextTest, StyleLookupTakesTheLastEqualStyle) {
    ExtractedText text;
    text.Reset(kPunctuationInWords, 0);
    text.BeginLine(Box(0, 0, 100, 10), QuadOf(0, 0, 100, 10), true);
    AddGlyph(text, 'a', 0, 0, kFontA, 10.0);
    AddGlyph(text, 'b', 10, 1, kFontA, 10.015);  // 0.015 apart: a second style
    // Puts another font between 'b' and 'd', so 'd' can't just extend the run before it and has to
    // search the styles. This newest style doesn't match, as its font differs.
    AddGlyph(text, 'c', 20, 2, kFontB, 10.0);
    // Within 0.01 of both: the one made last wins.
    AddGlyph(text, 'd', 30, 3, kFontA, 10.008);
    // The size 10.008 is 0.008 from 10.0 and 0.007 from 10.015, so 'd' adds no fourth style.
    // Closeness within 0.01 is not transitive, which makes the search order matter.
    ASSERT_EQ(text.m_styles.size(), 3u);
    EXPECT_EQ(text.m_style_runs.back().m_style, text.m_styles[1].get());
}

TEST(ExtractedTextTest, CharactersWithoutFontOrComparableSizeNeverShareAStyle) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const SDF::Obj* font;
        double size;
    };
    // Comparisons with NaN are false, and infinity minus infinity is NaN too, so neither size is
    // ever within 0.01 of itself. A null font is treated as unknown and matches no style, not even
    // another null one.
    for (const Case c : {Case{nullptr, 12.0}, Case{kFontA, nan}, Case{kFontA, HUGE_VAL}}) {
        ExtractedText text;
        text.Reset(kPunctuationInWords, 0);
        text.BeginLine(Box(0, 0, 100, 10), QuadOf(0, 0, 100, 10), true);
        for (Int32 i = 0; i < 3; ++i) AddGlyph(text, 'a', 10 * i, i, c.font, c.size);
        EXPECT_EQ(text.m_styles.size(), 3u);
        EXPECT_EQ(text.m_style_runs.size(), 3u);
    }
}

// A glyph is ignored for the line height only when it is both taller than 5 times the line's width
// and taller than 3 times its height. At 31 high, the 100 by 10 line fails the first test (500)
// and still widens; the 6 by 10 line meets both limits of 30.
TEST(ExtractedTextTest, LineHeightGrowsWithGlyphsUnlessFarTallerThanTheLine) {
    struct Case {
        Rect line;
        double y1, y2;
        double expected_y1, expected_y2;
    };
    const Case cases[] = {
        {Rect(0, 0, 100, 10), -2, 11, -2, 11},  // taller glyph: widens
        {Rect(0, 0, 100, 10), 2, 8, 0, 10},     // shorter glyph: nothing
        // 31 high: more than 3 x 10, but the line is 100 wide: still widens.
        {Rect(0, 0, 100, 10), -10, 21, -10, 21},
        // 31 high on a line 6 wide and 10 high: more than 5 x 6 and 3 x 10.
        {Rect(0, 0, 6, 10), -10, 21, 0, 10},
    };
    for (const Case& c : cases) {
        ExtractedText text;
        text.Reset(0, 0);
        text.BeginLine(RectRecord{c.line, 0}, QuadOf(c.line.x1, c.line.y1, c.line.x2, c.line.y2), true);
        text.AddChar('a', 0, Box(0, c.y1, 5, c.y2), QuadOf(0, c.y1, 5, c.y2), kFontA, 12, kBlack, 0);
        // Indices 7 and 9 are y1 and y2 of the line's box. They are read before EndLine, so
        // AddChar has to update the line header in place.
        EXPECT_EQ(text.m_numbers[7], c.expected_y1) << c.y1 << " " << c.y2;
        EXPECT_EQ(text.m_numbers[9], c.expected_y2) << c.y1 << " " << c.y2;
    }
}

TEST(ExtractedTextTest, ParagraphsRecordTheirTableAndZone) {
    ExtractedText text;
    text.Reset(0, 0);
    // Paragraph numbers start at 1. Entry 0 of both paragraph arrays is a placeholder, so two
    // paragraphs give arrays of size 3 and Reset leaves size 1.
    text.BeginParagraph();  // outside tables and zones
    text.m_in_table = true;
    text.m_table_count = 2;
    text.m_cell_pos[0] = 1;
    text.m_cell_pos[1] = 2;
    text.m_cell_pos[2] = 3;
    text.m_cell_pos[3] = 4;
    text.m_zone_stack.push_back(ZoneMark{5, 0, 0});
    // BeginParagraph takes the table, cell position and innermost zone as they stand at the call,
    // so this state must be set first. It also updates the zone on the stack with the new
    // paragraph number.
    text.BeginParagraph();
    text.BeginLine(Box(0, 0, 10, 10), QuadOf(0, 0, 10, 10), true);

    EXPECT_EQ(text.m_para_count, 2);
    ASSERT_EQ(text.m_para_tables.size(), 3u);
    EXPECT_EQ(text.m_para_tables[1].m_table, 0);
    EXPECT_EQ(text.m_para_tables[2].m_table, 2);
    EXPECT_EQ(text.m_para_tables[2].m_col_end, 4);
    ASSERT_EQ(text.m_para_zones.size(), 3u);
    EXPECT_EQ(text.m_para_zones[1].m_zone, 0);
    EXPECT_EQ(text.m_para_zones[2].m_zone, 5);
    EXPECT_EQ(text.m_para_zones[2].m_last_para, 2);
    EXPECT_EQ(text.m_zone_stack.back().m_last_para, 2);
    EXPECT_EQ(text.m_numbers[4], 2) << "a line begun in a paragraph records its number";
    EXPECT_TRUE(text.m_line_zones.empty()) << "lines of paragraphs have their zone through the paragraph";

    text.Reset(0, 0);
    EXPECT_EQ(text.m_para_count, 0);
    EXPECT_FALSE(text.m_in_table);
    EXPECT_EQ(text.m_para_tables.size(), 1u);
    EXPECT_EQ(text.m_para_zones.size(), 1u);
    EXPECT_TRUE(text.m_zone_stack.empty());
    EXPECT_EQ(text.m_numbers, std::vector<double>{0});
}

TEST(ExtractedTextTest, MarkingCellsInTheGrid) {
    TableRecord table;
    table.m_rows = 4;
    table.m_cols = 3;
    table.m_grid.Resize(12);
    // Rows 2 to 3 and columns 0 to 1, both ends inclusive, hence spans of 2 and 2. Slots are
    // stored row by row, so the anchor is at 2 * 3 + 0 = 6 and the covered slots at 7, 9 and 10.
    TableRecord::MarkCell(table, 2, 3, 0, 1, Box(1, 2, 3, 4), CellSlot::e_anchor);
    EXPECT_EQ(table.m_grid[2 * 3 + 0].m_kind, CellSlot::e_anchor);
    EXPECT_EQ(table.m_grid[2 * 3 + 0].m_row_span, 2);
    EXPECT_EQ(table.m_grid[2 * 3 + 0].m_col_span, 2);
    EXPECT_EQ(table.m_grid[2 * 3 + 0].m_box.m_rect.x2, 3);
    for (const int slot : {2 * 3 + 1, 3 * 3 + 0, 3 * 3 + 1}) EXPECT_EQ(table.m_grid[slot].m_kind, CellSlot::e_covered);
    // Column 2 is outside the marked range, so this slot keeps the kind it had after Resize.
    EXPECT_EQ(table.m_grid[2 * 3 + 2].m_kind, CellSlot::e_empty_anchor);

    TableRecord::MarkEmptyCell(table, 0, 0, 0, 0, Box(0, 0, 1, 1));
    EXPECT_EQ(table.m_grid[0].m_kind, CellSlot::e_empty_anchor);
    EXPECT_EQ(table.m_grid[0].m_row_span, 1);

    // Positions outside the grid (from a damaged zone description) touch
    // only the slots inside it.
    TableRecord::MarkCell(table, 3, 9, 2, 2147483647, Box(0, 0, 1, 1), CellSlot::e_anchor);
    // Rows 3 to 9 and columns from 2 upwards are cut down to row 3, column 2, which is slot 3 * 3
    // + 2 = 11. The column end is the largest 32-bit integer, so adding 1 to it before clipping
    // would overflow.
    EXPECT_EQ(table.m_grid[11].m_kind, CellSlot::e_anchor);
    TableRecord::MarkCell(table, -5, 100, -1, -1, Box(0, 0, 1, 1), CellSlot::e_anchor);
    // Column -1 doesn't exist in any row, so nothing may change. Unclipped, row 4 and column -1
    // would work out to 4 * 3 - 1 = 11, the very slot checked here.
    EXPECT_EQ(table.m_grid[11].m_kind, CellSlot::e_anchor);
}

TEST(ExtractedTextTest, AFullPageDropsWholeGlyphsAndStaysReadable) {
    // U+FDFA expands into 18 units: the text fills with few glyphs.
    ExtractedText text;
    text.Reset(kExpandLigatures | kPunctuationInWords, 0);
    text.BeginLine(Box(0, 0, 10, 10), QuadOf(0, 0, 10, 10), true);
    UInt64 glyphs = 0;
    while (text.m_dropped_glyphs == 0) {
        // Sizes are taken before the call because the glyph that doesn't fit must vanish as a
        // whole: no numbers for it may remain in either array, nor part of its 18 units in the
        // text.
        const std::size_t numbers = text.m_numbers.size();
        const std::size_t words = text.m_word_numbers.size();
        text.AddChar(0xFDFA, 0, Box(0, 0, 10, 10), QuadOf(0, 0, 10, 10), kFontA, 12, kBlack, 0);
        if (text.m_dropped_glyphs) {
            EXPECT_EQ(text.m_numbers.size(), numbers);
            EXPECT_EQ(text.m_word_numbers.size(), words);
            break;
        }
        ++glyphs;
        if (glyphs % 100 == 0) text.EndWord(false);
        ASSERT_LE(text.m_text.size(), kMaxPageTextUnits) << "the text grows past its limit";
    }
    // The store stays full after the first refusal, so this glyph is dropped and counted as well,
    // giving 2.
    text.AddChar(0xFDFA, 0, Box(0, 0, 10, 10), QuadOf(0, 0, 10, 10), kFontA, 12, kBlack, 0);
    text.EndLine();
    EXPECT_EQ(text.m_dropped_glyphs, 2u);
    // Checked after EndLine, so the separator that ends the line has to fit within the limit too.
    EXPECT_LE(text.m_text.size(), kMaxPageTextUnits);
    EXPECT_EQ(text.m_text.size(), text.m_char_offsets.size());
    EXPECT_EQ(text.m_char_quads.size(), 8 * text.m_text.size());
    const auto lines = ReadBack(text);
    ASSERT_EQ(lines.size(), 1u);
    // Words were closed after every 100 glyphs, so the last one holds the remainder. With 250
    // glyphs stored, for example, it would have 50 glyphs and 18 * 50 = 900 characters.
    EXPECT_EQ(lines[0].back().size(), 18u * (glyphs % 100));
    text.Reset(0, 0);
    EXPECT_EQ(text.m_dropped_glyphs, 0u);
}

TEST(ExtractedTextTest, ReadersRejectRecordsThatDoNotFit) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* defect;
        std::vector<double> numbers;
    };
    // A valid record to start from: one line of length 16, made of 9 header numbers and a 7-number
    // word with one glyph, its single character at text index 0.
    const std::vector<double> good = {1, 1, 16, 1, 0, 0, 0, 0, 10, 10, 1, 0, 1, 0, 10, 0, 10};
    const Case cases[] = {
        {"line record cut short", {1, 1, 14, 1, 0}},
        {"line length past the end", {1, 1, 99, 1, 0, 0, 0, 0, 10, 10}},
        {"line length below its header", {1, 1, 3, 1, 0, 0, 0, 0, 10, 10}},
        {"NaN word count", {1, nan, 9, 1, 0, 0, 0, 0, 10, 10}},
        {"quad line without its quad", {1, -1, 9, 1, 0, 0, 0, 0, 10, 10}},
    };
    ExtractedText text;
    // Two units, which set the bounds for the word cases: start 5 lies past the end, and start 1
    // with 2 characters would reach 3.
    text.m_text = {'a', 10};
    text.m_numbers = good;
    ExtractedLine line;
    // The sound record must be accepted first, so that the refusals that follow can be put down to
    // the defect in each case.
    ASSERT_TRUE(ReadLine(text, kFirstLineIndex, line));
    ExtractedWord word;
    ASSERT_TRUE(ReadWord(text, line, line.m_first_word, word));
    for (const Case& c : cases) {
        text.m_numbers = c.numbers;
        EXPECT_FALSE(ReadLine(text, kFirstLineIndex, line)) << c.defect;
    }

    const Case word_cases[] = {
        {"glyph count past the line", {1, 1, 15, 1, 0, 0, 0, 0, 10, 10, 2, 0, 1, 0, 10, 0}},
        {"negative glyph count", {1, 1, 15, 1, 0, 0, 0, 0, 10, 10, -1, 0, 1, 0, 10, 0}},
        {"text start past the text", {1, 1, 15, 1, 0, 0, 0, 0, 10, 10, 1, 5, 1, 0, 10, 0, 10}},
        {"characters past the text", {1, 1, 15, 1, 0, 0, 0, 0, 10, 10, 1, 1, 2, 0, 10, 0, 10}},
    };
    for (const Case& c : word_cases) {
        text.m_numbers = c.numbers;
        // Sets the line length to match the numbers actually given, replacing the 15 in the list.
        // The line then reads correctly and the refusal has to come from ReadWord: two glyphs need
        // 5 + 4 = 9 numbers, for instance, while the line has 6 left.
        text.m_numbers[2] = static_cast<double>(c.numbers.size() - 1);
        ASSERT_TRUE(ReadLine(text, kFirstLineIndex, line)) << c.defect;
        EXPECT_FALSE(ReadWord(text, line, line.m_first_word, word)) << c.defect;
    }
}

}  // namespace store_test
}  // namespace
}  // namespace kzr::PDF
