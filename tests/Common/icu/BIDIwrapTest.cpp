/*
 * Checks bidirectional reordering in two forms: LogicalToVisual, which rewrites a text into visual
 * order line by line, and BidiWrap, which leaves the text alone and reports visual runs over its
 * logical indexes. ICU, called directly, is the reference for mixed lines: IcuVisual gives the
 * text to compare with the first and IcuVisualMap the index order to compare with the second.
 * Tables with literal results pin shaping, mark handling, run merging and the reported errors. A
 * BidiWrap keeps its open embedding codes between calls, so a test that reuses one for unrelated
 * lines has to clear the stack before each ComputeVisualRuns.
 */
#include "Common/icu/BIDIwrap.h"

#include <gtest/gtest.h>
#include <unicode/ubidi.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Common/PresentationForms.h"
#include "Common/icu/ICUException.h"
#include "Support/Missing.h"

namespace kzr {
namespace {

// The u"" literals hold char16_t while the library works on Unicode units, so the pointer is only
// reinterpreted and the units stay the same.
UString BidiText(std::u16string_view s) {
    return UString(reinterpret_cast<const Unicode*>(s.data()), static_cast<int>(s.size()));
}

// The length is passed along with the pointer, so the result does not depend on a terminating
// zero.
std::u16string Of(const UString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.CGetBuffer()),
                          static_cast<std::size_t>(s.GetLength()));
}

// Writes each unit in hexadecimal with a space before it, so u"a\n" becomes " 61 A". Comparing
// these strings makes a failure readable even where the text holds invisible controls or would be
// reordered by the terminal.
std::string Hex(std::u16string_view s) {
    std::ostringstream out;
    out << std::hex << std::uppercase;
    for (const char16_t c : s) out << ' ' << static_cast<unsigned>(c);
    return out.str();
}

// Each of the three ends a line by itself, so "\r\n" has an empty line between its two units.
// U+2028 is not in the set and stays inside its line.
bool IsLineSeparator(char16_t u) { return u == 0x0A || u == 0x0C || u == 0x0D; }

// ICU's own visual form of each line at the paragraph level, with the options
// the conversion promises (mirroring, no controls, optionally written reversed).
std::u16string IcuVisual(std::u16string_view text, UBiDiLevel level, bool reverse) {
    std::u16string out;
    std::size_t start = 0;
    // The loop runs one step past the last unit so that a final line without a separator is still
    // written. In that step the test of end comes first and keeps text[i] from being read.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size();
        if (!end && !IsLineSeparator(text[i])) continue;
        // Empty lines never go to ICU; only their separators are copied.
        if (i > start) {
            UErrorCode code = U_ZERO_ERROR;
            // Each line is a paragraph of its own, so with a default level it takes its direction
            // from its own first strong character and not from an earlier line.
            UBiDi* bidi = ubidi_open();
            ubidi_setPara(bidi, text.data() + start, static_cast<int32_t>(i - start), level,
                          nullptr, &code);
            // The line's own length is enough room: mirroring replaces unit for unit, and removing
            // controls can only shorten the text. A result that fills the buffer leaves no place
            // for the final zero, which ICU reports as a warning and U_FAILURE does not count.
            std::u16string line(i - start, u'\0');
            const int32_t n = ubidi_writeReordered(
                bidi, line.data(), static_cast<int32_t>(line.size()),
                UBIDI_DO_MIRRORING | UBIDI_REMOVE_BIDI_CONTROLS | (reverse ? UBIDI_OUTPUT_REVERSE : 0),
                &code);
            ubidi_close(bidi);
            EXPECT_FALSE(U_FAILURE(code)) << u_errorName(code);
            // n is smaller than the buffer when controls were removed, so the unused zeros at its
            // end are cut off.
            out.append(line, 0, static_cast<std::size_t>(n));
        }
        if (!end) out += text[i];
        start = i + 1;
    }
    return out;
}

// ICU's visual order of the logical indexes of one line.
std::vector<int> IcuVisualMap(std::u16string_view text, UBiDiLevel level) {
    // The entry at a visual position is the logical index shown there: two Hebrew letters give {1,
    // 0}. No unit is left out, so embedding controls have their place in the map too.
    UErrorCode code = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_open();
    ubidi_setPara(bidi, text.data(), static_cast<int32_t>(text.size()), level, nullptr, &code);
    std::vector<int32_t> map(text.size());
    ubidi_getVisualMap(bidi, map.data(), &code);
    ubidi_close(bidi);
    EXPECT_FALSE(U_FAILURE(code)) << u_errorName(code);
    return std::vector<int>(map.begin(), map.end());
}

// Shaped letters back to nominal ones. A ligature stands for its letters in
// visual order, which is the reverse of their logical (decomposed) order.
std::u16string Unshape(const UString& visual) {
    std::u16string out;
    for (const char16_t c : Of(visual)) {
        const Unicode unit = c;
        const Unicode* seq = nullptr;
        const Int32 n = DecomposePresentationForm(&unit, &seq, 3);
        // U+FEFB, for example, decomposes to lam, alef. In a visual line the later letter stands
        // to the left, so the pair is written as alef, lam, the way ICU leaves it when nothing is
        // shaped. Sequences that do not end in Hebrew or Arabic keep their order.
        if (n > 1 && EndsWithHebrewOrArabic(seq, n)) {
            for (Int32 k = n; k-- > 0;) out += static_cast<char16_t>(seq[k]);
        } else {
            for (Int32 k = 0; k < n; ++k) out += static_cast<char16_t>(seq[k]);
        }
    }
    return out;
}

// Mixed Arabic, Hebrew, Latin and digit lines in logical order.
const std::u16string_view kMixedLines[] = {
    u"Hello שלום world",
    u"שלום 123 עולם",
    u"مرحبا بالعالم 2024",
    u"abc (אבג) def",
    u"السلام عليكم - Peace 42%",
    u"טלפון: 03-1234567",
    u"السعر 12.50$ فقط",
    u"Mixed: עברית, عربي, and English.",
    u"1 2 3 א ב ג",
    u"\u202Bembedded\u202C text \u202Eover\u202C end",
    u"\u202Dforced \u05D0\u05D1 left\u202C",
    u"שורה א\nline b\r\nسطر ج",
    u"abc   אבג    def",
    u"كَتَبَ الولدُ الدرسَ اليوم",
    u"العدد ١٢٣ و 456",
    u"הוא אמר \"שלום\" [ok] {x} <y>",
    u"-5 + 3 = -2 שווה",
    u"\n\nאב\n",
    u"a\u200Fb\u200Ec \u061C d",
    u"שָׁלוֹם עֲלֵיכֶם",
    u"בקר ב-https://example.com/a?b=1 עכשיו",
    u"لا إله إلا الله",
    u"Urdu: پاکستان زندہ باد",
    u"\u2067isolated \u05D0\u2069 and \u2068ב first\u2069",
    u"(((א))) ]]] ב",
};

// 0 and 1 fix the paragraph direction. The two default values let the first strong character
// decide and differ only for a line that has none, which becomes left-to-right or right-to-left
// respectively.
const UBiDiLevel kLevels[] = {0, 1, UBIDI_DEFAULT_LTR, UBIDI_DEFAULT_RTL};

// Shaping is undone on our side only, because ubidi_writeReordered is not asked to shape anything.
// What remains to compare is the order, the mirroring and the removal of controls.
TEST(LogicalToVisualTest, MatchesIcuReorderingOfMixedLines) {
    for (const std::u16string_view line : kMixedLines) {
        for (const UBiDiLevel level : kLevels) {
            for (const bool reverse : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "line" << Hex(line) << " level "
                                                << int(level) << " reverse " << reverse);
                const UString visual = LogicalToVisual(BidiText(line), level, reverse);
                EXPECT_EQ(Hex(Unshape(visual)), Hex(IcuVisual(line, level, reverse)));
            }
        }
    }
}

TEST(LogicalToVisualTest, HandlesLinesShapingAndMarks) {
    struct Case {
        const char* what;
        std::u16string_view text;
        UBiDiLevel level;
        bool reverse;
        // Compared as it stands, without Unshape, so the exact presentation forms count. Beh,
        // fatha, beh must give the final form U+FE90, the mark and the initial form U+FE91, since
        // the last logical letter comes first visually.
        std::u16string_view expected;
    };
    // The level is the paragraph's, not the letters': Hebrew alone comes out reversed at level 0
    // as well as at level 1. With reverse set, the finished visual line is turned round: "ab" and
    // two Hebrew letters at level 0 show as a, b, bet, alef and are written as alef, bet, b, a.
    const Case cases[] = {
        {"empty", u"", 1, false, u""},
        {"a lone separator", u"\n", 1, false, u"\n"},
        {"separators keep their places", u"a\r\nb", 0, false, u"a\r\nb"},
        {"Hebrew at level 1", u"\u05D0\u05D1\u05D2", 1, false, u"\u05D2\u05D1\u05D0"},
        {"Hebrew at level 0", u"\u05D0\u05D1\u05D2", 0, false, u"\u05D2\u05D1\u05D0"},
        {"bracket mirrored", u"\u05D0(\u05D1", 1, false, u"\u05D1)\u05D0"},
        {"lines reorder apart", u"\u05D0\u05D1\n\u05D2\u05D3", 0, false,
         u"\u05D1\u05D0\n\u05D3\u05D2"},
        {"U+2028 is no separator", u"\u05D0\u05D1\u2028\u05D2\u05D3", 0, false,
         u"\u05D3\u05D2\u2028\u05D1\u05D0"},
        {"form feed is one", u"\u05D0\u05D1\f\u05D2\u05D3", 0, false,
         u"\u05D1\u05D0\f\u05D3\u05D2"},
        {"lam-alef becomes one unit", u"\u0644\u0627", 1, false, u"\uFEFB"},
        {"controls removed", u"\u202Ba\u202C", 0, false, u"a"},
        {"only controls", u"\u202B\u202C", 0, false, u""},
        {"written reversed", u"ab\u05D0\u05D1", 0, true, u"\u05D0\u05D1ba"},
        {"mark between letters is nominal", u"\u0628\u064E\u0628", 1, false,
         u"\uFE90\u064E\uFE91"},
        {"mark at the end is dropped", u"a\u064E", 0, false, u"a"},
        {"mark before a separator stays", u"a\u064E\n", 0, false, u"a\u064E\n"},
        {"mark before the isolated fatha is dropped", u"\u0628\u064E\u0651", 1, false,
         u"\u064E\uFE8F"},
        {"shadda then fatha keeps both", u"\u0628\u0651\u064E", 1, false,
         u"\u064E\u0651\uFE8F"},
        {"digits are not shaped", u"\u0661\u0662 12", 1, false, u"12 \u0661\u0662"},
    };
    for (const Case& c : cases) {
        const UString visual = LogicalToVisual(BidiText(c.text), c.level, c.reverse);
        EXPECT_EQ(Hex(Of(visual)), Hex(c.expected)) << c.what;
    }
}

TEST(LogicalToVisualTest, ReportsIcuFailures) {
    // Levels between 126 and 253 are refused by ICU.
    try {
        LogicalToVisual(BidiText(u"abc\ndef"), 200, false);
        FAIL() << "no exception";
    } catch (const ICU::ICUException&) {
        // This handler stands before the general one so that an ICUException ends here as a
        // failure. BidiWrap reports its ICU errors with that type, LogicalToVisual does not.
        FAIL() << "not an ICU exception here";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetConditionalExpression(), "U_FAILURE(error_code) == 0");
        EXPECT_STREQ(e.GetMessage(), "U_ILLEGAL_ARGUMENT_ERROR");
        EXPECT_STREQ(e.GetFunction(), "LogicalToVisual");
        EXPECT_STREQ(e.GetFileName(), "BIDIwrap.cpp");
        // The position is compared with a literal, so a change in the reported line has to be
        // matched here.
        EXPECT_EQ(e.GetLineNumber(), 357);
        EXPECT_EQ(e.GetCode(), 0);
        EXPECT_STREQ(e.GetTypeName(), "unspecified");
    }
    // An empty text never reaches ICU.
    EXPECT_TRUE(LogicalToVisual(UString(), 200, false).Empty());
}

// Class 0 takes left-to-right letters, European digits and the codes that open a left-to-right
// embedding, override or isolate. Class 1 takes Hebrew and Arabic letters and the right-to-left
// openers. Everything else tried here gives 2, including Arabic-Indic digits, the closing codes
// and U+2068, whose direction depends on its content. U+10900 shows that the argument is a whole
// code point and not a UTF-16 unit.
TEST(CharDirectionClassTest, FoldsIcuClassesToThree) {
    const struct {
        Int32 cp;
        int expected;
    } cases[] = {
        {0x0041, 0}, {0x0031, 0}, {0x202A, 0}, {0x202D, 0}, {0x2066, 0},
        {0x05D0, 1}, {0x0627, 1}, {0x202B, 1}, {0x202E, 1}, {0x2067, 1},
        {0x0020, 2}, {0x0660, 2}, {0x2068, 2}, {0x2069, 2}, {0x202C, 2},
        {0x002B, 2}, {0x0024, 2}, {0x002C, 2}, {0x000A, 2}, {0x0009, 2},
        {0x0021, 2}, {0x0300, 2}, {0x00AD, 2}, {0x1F600, 2}, {0x10900, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetCharDirectionClass(c.cp), c.expected) << std::hex << c.cp;
    }
}

// ----- visual runs -----

struct Span {
    // start and length count logical units in either direction: {true, 2, 2} covers units 2 and 3,
    // and unit 3 is the one shown at the left.
    bool rtl;
    Int32 start;
    Int32 length;
    bool operator==(const Span& o) const {
        return rtl == o.rtl && start == o.start && length == o.length;
    }
};

// Lets the test framework print a run as R{2,2} when two lists differ.
std::ostream& operator<<(std::ostream& os, const Span& r) {
    return os << (r.rtl ? "R" : "L") << '{' << r.start << ',' << r.length << '}';
}

// A segment is a level followed by a start and has no length: it reaches to the start of the next
// segment, the last one to the end of the text. Starts must therefore not decrease.
FlexVector<BidiSegment, 8> Segments(std::initializer_list<BidiSegment> list) {
    FlexVector<BidiSegment, 8> segments;
    for (const BidiSegment& s : list) segments.PushBack(s);
    return segments;
}

std::vector<Span> Runs(const BidiWrap& wrap) {
    std::vector<Span> runs;
    for (UInt32 i = 0; i < wrap.GetRunCount(); ++i) {
        const VisualRun r = wrap.GetRun(i);
        runs.push_back(Span{r.isRTL, r.start, r.length});
    }
    return runs;
}

// Returns a string of its own, so the codes can be kept while later calls change the object's
// stack.
std::u16string StackOf(const BidiWrap& wrap) {
    const UStringRef stack = wrap.GetEmbeddingStack();
    return std::u16string(reinterpret_cast<const char16_t*>(stack.data()), stack.size());
}

// Logical indexes in visual order, as the runs give them.
std::vector<int> VisualOrder(const BidiWrap& wrap) {
    std::vector<int> order;
    for (UInt32 i = 0; i < wrap.GetRunCount(); ++i) {
        const VisualRun r = wrap.GetRun(i);
        for (Int32 k = 0; k < r.length; ++k) {
            // A right-to-left run is read from its last unit down: start 6 and length 3 give 8, 7,
            // 6, while a left-to-right run at 3 gives 3, 4, 5.
            order.push_back(r.isRTL ? r.start + r.length - 1 - k : r.start + k);
        }
    }
    return order;
}

TEST(BidiWrapTest, ComputesRunsOfSegments) {
    struct Case {
        const char* what;
        std::u16string_view text;
        std::vector<BidiSegment> segments;
        bool reverse;
        std::vector<Span> expected;
    };
    // Left-to-right runs merge only when the next one begins where the last one ended, so {0,3}
    // and {3,3} become {0,6}, but visited in reverse they stay apart. In the right-to-left line
    // with a Latin word, units 0 to 2 are a letter and two spaces, 3 to 5 the word and 6 to 8 two
    // spaces and a letter; the spaces take the line's direction and the runs come from the end of
    // the text to its start.
    const Case cases[] = {
        {"touching left-to-right segments merge", u"abcdef", {{0, 0}, {0, 3}}, false,
         {{false, 0, 6}}},
        {"a right-to-left segment between them", u"ab\u05D0\u05D1cd", {{0, 0}, {1, 2}, {0, 4}},
         false, {{false, 0, 2}, {true, 2, 2}, {false, 4, 2}}},
        {"reverse visits the last segment first", u"abcdef", {{0, 0}, {0, 3}}, true,
         {{false, 3, 3}, {false, 0, 3}}},
        {"five spaces count whole", u"a     b", {{0, 0}}, false, {{false, 0, 7}}},
        {"U+0020 and U+F020 form one run", u"a \uF020b", {{0, 0}}, false, {{false, 0, 4}}},
        {"spaces inside a right-to-left run", u"\u05D0   \u05D1", {{1, 0}}, false,
         {{true, 0, 5}}},
        {"spaces before a right-to-left run", u"ab   \u05D0\u05D1  cd", {{0, 0}}, false,
         {{false, 0, 5}, {true, 5, 2}, {false, 7, 4}}},
        {"right-to-left line with a Latin word", u"\u05D0  abc  \u05D1", {{1, 0}}, false,
         {{true, 6, 3}, {false, 3, 3}, {true, 0, 3}}},
        {"right-to-left runs never merge", u"\u05D0\u05D1", {{1, 0}, {1, 1}}, false,
         {{true, 0, 1}, {true, 1, 1}}},
        {"an empty segment gives no run", u"abc", {{0, 0}, {0, 0}}, false, {{false, 0, 3}}},
        {"no segments give no runs", u"abc", {}, false, {}},
    };
    for (const Case& c : cases) {
        // A new object for each case, so no open code can reach the next one.
        BidiWrap wrap;
        FlexVector<BidiSegment, 8> segments;
        for (const BidiSegment& s : c.segments) segments.PushBack(s);
        wrap.ComputeVisualRuns(BidiText(c.text), segments, c.reverse);
        EXPECT_EQ(Runs(wrap), c.expected) << c.what;
        // None of these texts contains an embedding code, so nothing may be left open.
        EXPECT_TRUE(StackOf(wrap).empty()) << c.what;
    }
}

TEST(BidiWrapTest, RunsMatchIcuVisualOrderOfMixedLines) {
    BidiWrap wrap;
    for (const std::u16string_view line : kMixedLines) {
        // A BidiWrap call handles a single line, so texts with separators are left to the
        // LogicalToVisual test.
        if (line.find_first_of(u"\n\r\f") != std::u16string_view::npos) continue;
        for (const UBiDiLevel level : kLevels) {
            SCOPED_TRACE(::testing::Message() << "line" << Hex(line) << " level " << int(level));
            // The object is shared by all lines; a code left open would be put in front of the
            // next line and change its order.
            wrap.SetEmbeddingStack(UStringRef());
            wrap.ComputeVisualRuns(BidiText(line), Segments({{level, 0}}), false);

            EXPECT_EQ(VisualOrder(wrap), IcuVisualMap(line, level));
        }
    }
}

TEST(BidiWrapTest, CarriesOpenEmbeddingsToTheNextLine) {
    BidiWrap wrap;
    EXPECT_EQ(wrap.GetEmbeddingStack().data(), nullptr);
    EXPECT_EQ(wrap.GetEmbeddingStack().size(), 0u);

    // The override stays open at the end of the first line.
    wrap.ComputeVisualRuns(BidiText(u"ab\u202Ecd"), Segments({{0, 0}}), false);
    EXPECT_EQ(StackOf(wrap), u"\u202E");
    // The override code is unit 2 of the text and belongs to the run it opens, hence a length of 3
    // for the code, c and d.
    EXPECT_EQ(Runs(wrap), (std::vector<Span>{{false, 0, 2}, {true, 2, 3}}));

    // The next line starts overridden; its runs count its own units only.
    wrap.ComputeVisualRuns(BidiText(u"ef"), Segments({{0, 0}}), false);
    EXPECT_EQ(StackOf(wrap), u"\u202E");
    // ICU has to see U+202E, e, f here, yet the run is {0,2} and not {0,3}: the re-inserted code
    // is taken out of the count again.
    EXPECT_EQ(Runs(wrap), (std::vector<Span>{{true, 0, 2}}));

    // A segment that has only the re-inserted code gives an empty run, which
    // stays in the list.
    wrap.ComputeVisualRuns(BidiText(u"gh"), Segments({{1, 0}, {1, 0}}), false);
    // The first segment covers no unit of "gh", but the carried code makes it non-empty for ICU.
    // With nothing carried, such a segment gives no run at all.
    EXPECT_EQ(Runs(wrap), (std::vector<Span>{{true, 0, 0}, {true, 0, 2}}));

    // Closing it empties the stack; the owner can put saved codes back.
    const std::u16string saved = StackOf(wrap);
    wrap.ComputeVisualRuns(BidiText(u"g\u202Ch"), Segments({{0, 0}}), false);
    EXPECT_TRUE(StackOf(wrap).empty());
    wrap.SetEmbeddingStack(UStringRef(reinterpret_cast<const Unicode*>(saved.data()),
                                      static_cast<UInt32>(saved.size())));
    EXPECT_EQ(StackOf(wrap), u"\u202E");
    // The argument is the object's own stack as it has just handed it out, and setting it must
    // leave the same code in place.
    wrap.SetEmbeddingStack(wrap.GetEmbeddingStack());
    EXPECT_EQ(StackOf(wrap), u"\u202E");
    wrap.SetEmbeddingStack(UStringRef());
    // An empty stack has null data again, as on a new object.
    EXPECT_EQ(wrap.GetEmbeddingStack().data(), nullptr);
}

TEST(BidiWrapTest, TracksEmbeddingCodes) {
    struct Case {
        std::u16string_view text;
        // The codes still open after the line, outermost first. U+202A, U+202B, U+202D and U+202E
        // add one and U+202C takes off the last, so U+202B, U+202D, U+202C leaves U+202B.
        std::u16string_view stack;
    };
    const Case cases[] = {
        {u"a\u202Cb", u""},                               // PDF with nothing open
        {u"\u202Aa\u202Cb", u""},                         // opened and closed
        {u"\u202Ba\u202Db\u202C", u"\u202B"},             // the inner one closed
        {u"\u202A\u202B\u202D\u202Ex", u"\u202A\u202B\u202D\u202E"},
        {u"\u202A\u202B\u202D\u202E\u202Ax", u"\u202A\u202B\u202D\u202E\u202A"},  // past inline room
        {u"\u2067a\u2069\u2066", u""},                    // isolates are not tracked
    };
    for (const Case& c : cases) {
        BidiWrap wrap;
        wrap.ComputeVisualRuns(BidiText(c.text), Segments({{0, 0}}), false);
        EXPECT_EQ(Hex(StackOf(wrap)), Hex(c.stack)) << Hex(c.text);
    }
    // Codes opened in one segment stay open for the next.
    BidiWrap wrap;
    // U+202B is unit 1 and so lies in the first segment; the second one starts at unit 2 and does
    // not close it.
    wrap.ComputeVisualRuns(BidiText(u"a\u202Bbc"), Segments({{0, 0}, {0, 2}}), false);
    EXPECT_EQ(StackOf(wrap), u"\u202B");
}

TEST(BidiWrapTest, RefusesSegmentsOutsideTheText) {
    const std::vector<std::vector<BidiSegment>> bad = {
        {{0, 4}},          // starts past the end
        {{0, -1}},         // negative start
        {{0, 2}, {0, 1}},  // decreasing starts
    };
    for (const auto& list : bad) {
        BidiWrap wrap;
        FlexVector<BidiSegment, 8> segments;
        for (const BidiSegment& s : list) segments.PushBack(s);
        EXPECT_THROW(wrap.ComputeVisualRuns(BidiText(u"a\u202Bc"), segments, false), Common::Exception);
        // The text has U+202B at unit 1, so an empty stack shows that a refused call records no
        // code, not even one from before the bad segment.
        EXPECT_TRUE(StackOf(wrap).empty());
        EXPECT_EQ(wrap.GetRunCount(), 0u);
    }
}

TEST(BidiWrapTest, ReportsIcuFailuresAndKeepsEarlierRuns) {
    BidiWrap wrap;
    try {
        // The first segment, "ab", is valid; the second starts at U+202B with a level ICU refuses.
        // The failure therefore comes when one run already exists.
        wrap.ComputeVisualRuns(BidiText(u"ab\u202Bc"), Segments({{0, 0}, {200, 2}}), false);
        FAIL() << "no exception";
    } catch (const ICU::ICUException& e) {
        EXPECT_STREQ(e.GetConditionalExpression(), "U_FAILURE(error_code) == 0");
        EXPECT_STREQ(e.GetMessage(), "U_ILLEGAL_ARGUMENT_ERROR");
        EXPECT_STREQ(e.GetFunction(), "CalculateAndAppendVisualRuns");
        EXPECT_STREQ(e.GetFileName(), "BIDIwrap.cpp");
        EXPECT_EQ(e.GetLineNumber(), 779);
        EXPECT_EQ(e.GetCode(), 0);
        EXPECT_STREQ(e.GetTypeName(), "ICUException");
    }
    EXPECT_EQ(Runs(wrap), (std::vector<Span>{{false, 0, 2}}));
    // The code of the failing segment is kept as well, so whoever catches the exception and goes
    // on with another text must reset the stack.
    EXPECT_EQ(StackOf(wrap), u"\u202B");
    // The object stays usable.
    wrap.SetEmbeddingStack(UStringRef());
    // With the stack cleared, no old code reaches this line, and the new runs replace the one kept
    // from the failed call.
    wrap.ComputeVisualRuns(BidiText(u"\u05D0\u05D1"), Segments({{1, 0}}), false);
    EXPECT_EQ(Runs(wrap), (std::vector<Span>{{true, 0, 2}}));
}

// The conformance data of the bidirectional algorithm: the runs must give
// ICU's visual order of every line, and so the data's order (the characters
// that rule X9 removes left out) wherever ICU agrees with the data. Lines with
// characters beyond the BMP are skipped (the data counts code points, the
// runs count units).
TEST(BidiWrapTest, MatchesTheBidiCharacterConformanceData) {
    std::ifstream in("/usr/share/unicode/BidiCharacterTest.txt");
    if (!in) KZR_SKIP_MISSING("BidiCharacterTest.txt");
    BidiWrap wrap;
    std::string line;
    int checked = 0;
    int failed = 0;
    int icuDeviations = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string f; std::getline(split, f, ';');) fields.push_back(f);
        // The fields used are the code points in hexadecimal, the paragraph direction, the
        // resolved levels and the visual order. The third one, the paragraph level, is not read.
        ASSERT_EQ(fields.size(), 5u) << line;

        std::u16string text;
        bool bmp = true;
        std::istringstream cps(fields[0]);
        for (std::string cp; cps >> cp;) {
            const unsigned long v = std::stoul(cp, nullptr, 16);
            if (v > 0xFFFF) bmp = false;
            // A value above 0xFFFF is cut to 16 bits here, which has no effect because the whole
            // line is skipped after the loop.
            text += static_cast<char16_t>(v);
        }
        if (!bmp) continue;
        const int direction = std::stoi(fields[1]);
        // Direction 2 asks for the direction of the first strong character, with left-to-right
        // where there is none; 0 and 1 are levels already.
        const UBiDiLevel level = direction == 2 ? UBIDI_DEFAULT_LTR : UBiDiLevel(direction);

        std::vector<bool> removed;
        std::istringstream levels(fields[3]);
        // A level of "x" marks a character removed by rule X9. There is one entry for each
        // character, so the position in removed is the logical index.
        for (std::string l; levels >> l;) removed.push_back(l == "x");
        std::vector<int> expected;
        std::istringstream order(fields[4]);
        for (int i; order >> i;) expected.push_back(i);

        // A data line may leave embeddings open, and the next line has to start without them.
        wrap.SetEmbeddingStack(UStringRef());
        wrap.ComputeVisualRuns(BidiText(text), Segments({{level, 0}}), false);
        const std::vector<int> ours = VisualOrder(wrap);
        const std::vector<int> icu = IcuVisualMap(text, level);
        // Our runs and ICU's map still contain the removed characters, while the data's order does
        // not. Filtering by logical index makes them comparable: with index 1 removed, 2, 1, 0
        // becomes 2, 0.
        auto kept = [&removed](const std::vector<int>& order) {
            std::vector<int> out;
            for (const int i : order) {
                if (!removed.at(static_cast<std::size_t>(i))) out.push_back(i);
            }
            return out;
        };
        ++checked;
        // The increment sits in the condition, so every mismatch is counted but only the first
        // five are printed.
        if (ours != icu && ++failed <= 5) ADD_FAILURE() << "differs from ICU: " << line;
        // Where ICU itself departs from the data, the line is only counted and our order is not
        // held against the data. Elsewhere both comparisons apply, so a single line can raise
        // failed twice.
        if (kept(icu) != expected) {
            ++icuDeviations;
        } else if (kept(ours) != expected && ++failed <= 5) {
            ADD_FAILURE() << "differs from the data: " << line;
        }
    }
    EXPECT_EQ(failed, 0);
    // A loop that read hardly any lines would find no failures either; this bound makes a
    // truncated file or a broken parse visible.
    EXPECT_GT(checked, 90000);
    // ICU resolves a few isolates inside overrides its own way; the reordering
    // follows ICU there.
    EXPECT_LT(icuDeviations, 100);
}

}  // namespace
}  // namespace kzr
