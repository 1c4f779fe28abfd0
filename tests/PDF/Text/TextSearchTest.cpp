// Text search: the search buffer of a page (line breaks, spaces, hyphens,
// quotes), the match step on it (plain and regular expressions, forwards
// and backwards, whole words, dashes, ambient text, highlights), the page
// walk of Run over documents, and the highlights' quads against
// pdftotext's word boxes.
#include "PDF/Text/TextSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwctype>
#include <set>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/WarningCapture.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFTestUtil.h"
#include "PDF/Text/ExtractedText.h"
#include "SDF/PdfFixture.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF::testing {
namespace text_search_test {

using Units = std::vector<UInt16>;

Units U(const std::string& utf8) {
    const UString s = UString::FromStdStringUtf8(utf8);
    return Units(s.CGetBuffer(), s.CGetBuffer() + s.GetLength());
}

std::string Utf8(const UString& s) { return s.ConvertToUtf8(); }

std::string Utf8(const Units& units) { return UString(units.data(), int(units.size())).ConvertToUtf8(); }

struct Found {
    std::string text;
    Int32 start;
    Int32 end;
};

// Sets the pattern and loads the page text with mode; answers SetPattern's
// result (the text is loaded either way).
bool LoadSearch(TextSearch& search, const std::string& text, const std::string& pattern, UInt32 mode,
                const std::vector<Int32>* offsets = nullptr) {
    // SetPattern reads the mode that the buffer is loaded with.
    search.LoadTextForTest({}, nullptr, mode);
    const bool set = search.SetPattern(UString::FromStdStringUtf8(pattern));
    search.LoadTextForTest(U(text), offsets, mode);
    return set;
}

// What one match step gives; the ambient positions start at -1, so that
// one the step leaves unset shows.
struct Step {
    UString result;
    UString ambient;
    Int32 start = 0;
    Int32 end = 0;
    Int32 ambient_start = -1;
    Int32 ambient_end = -1;
    Highlights highlights;
};

void MatchStep(TextSearch& search, Step& step) {
    search.Match(step.result, step.start, step.end, step.ambient, step.ambient_start, step.ambient_end,
                 step.highlights);
}

// Every match of pattern in the page text, stepping the cursor as Run does.
std::vector<Found> MatchAll(TextSearch& search, const std::string& text, const std::string& pattern, UInt32 mode,
                            const std::vector<Int32>* offsets = nullptr) {
    EXPECT_TRUE(LoadSearch(search, text, pattern, mode, offsets)) << pattern;
    std::vector<Found> out;
    const Int32 n = Int32(search.GetSearchText().size());
    for (int guard = 0; guard <= n + 1; ++guard) {
        Step step;
        MatchStep(search, step);
        if (step.start >= n) break;
        out.push_back({Utf8(step.result), step.start, step.end});
        if (mode & TextSearch::e_search_up) search.SetCursor(step.start == 0 ? n : step.start - 1);
        else search.SetCursor(step.end);
    }
    return out;
}

std::vector<std::string> Texts(const std::vector<Found>& found) {
    std::vector<std::string> out;
    for (const Found& f : found) out.push_back(f.text);
    return out;
}

using Strings = std::vector<std::string>;
constexpr UInt32 kRegex = TextSearch::e_reg_expression;
constexpr UInt32 kCase = TextSearch::e_case_sensitive;
constexpr UInt32 kWord = TextSearch::e_whole_word;
constexpr UInt32 kUp = TextSearch::e_search_up;
constexpr UInt32 kRaw = TextSearch::e_raw_text;

// A table row of the match cases: the texts of every match of pattern.
struct MatchCase {
    const char* text;
    const char* pattern;
    UInt32 mode;
    Strings found;
};

void ExpectMatches(const MatchCase& c) {
    TextSearch search;
    EXPECT_EQ(Texts(MatchAll(search, c.text, c.pattern, c.mode)), c.found)
        << "'" << c.text << "' / '" << c.pattern << "' mode " << c.mode;
}

TEST(TextSearchBuffer, LineBreaksSpacesHyphensAndQuotes) {
    struct Case {
        const char* text;
        UInt32 mode;
        const char* search;  // searchText
        const char* raw;     // rawText
    };
    const Case cases[] = {
        {"two  spaces", 0, "two spaces", "two spaces"},
        {"end \nnext", 0, "end next", "end next"},
        {"end\n  next", 0, "end next", "end next"},  // no second space after a joined line break
        {"exam-\nple", 0, "example", "exam-ple"},
        {"e-mail", 0, "email", "e-mail"},
        {"last-\n", 0, "last", "last-"},
        {"\xE2\x80\x9CQuoted\xE2\x80\x9D it\xE2\x80\x99s", 0, "\"quoted\" it's",
         "\xE2\x80\x9CQuoted\xE2\x80\x9D it\xE2\x80\x99s"},
        {"Upper CASE", kCase, "Upper CASE", "Upper CASE"},
        {"Upper CASE", kRegex, "Upper CASE", "Upper CASE"},
        {"exam-\nple", kRegex, "exam-ple", "exam-ple"},  // expressions keep hyphens
        {"A  b \n-c\xE2\x80\x9D", kRaw, "a  b \n-c\"", "A  b \n-c\xE2\x80\x9D"},  // raw: quotes still fold
        {"line\n-item", 0, "lineitem", "line-item"},  // no space next to a hyphen
        {"line\n- item", 0, "line item", "line- item"},
    };
    for (const Case& c : cases) {
        TextSearch search;
        search.LoadTextForTest(U(c.text), nullptr, c.mode);
        EXPECT_EQ(Utf8(search.GetSearchText()), c.search) << c.text;
        EXPECT_EQ(Utf8(search.GetRawText()), c.raw) << c.text;
        ASSERT_EQ(search.GetRawIndex().size(), search.GetSearchText().size());
        for (std::size_t i = 0; i < search.GetRawIndex().size(); ++i) {
            const UInt16 raw = search.GetRawText()[std::size_t(search.GetRawIndex()[i])];
            const bool lower = !(c.mode & (kCase | kRegex));
            if (raw != 0x201C && raw != 0x201D && raw != 0x2019 && raw != '\n')
                EXPECT_EQ(lower ? UInt16(std::towlower(raw)) : raw, search.GetSearchText()[i]) << c.text << " at " << i;
        }
    }
    TextSearch search;
    search.LoadTextForTest(U("exam-\nple e-mail"), nullptr, 0);
    EXPECT_EQ(search.GetHyphensAtLineEnd(), (std::set<Int32>{3}));
    EXPECT_EQ(search.GetHyphensInside(), (std::set<Int32>{8}));
}

TEST(TextSearchMatch, PlainPatterns) {
    const MatchCase cases[] = {
        // A word broken at a line end is found whole, its hyphen kept in the result.
        {"an exam-\nple here", "example", 0, {"exam-ple"}},
        // Within a line the hyphen is part of the text: no match.
        {"an exam-ple here", "example", 0, {}},
        {"write e-mail now", "e-mail", 0, {"e-mail"}},
        {"write email now", "e-mail", 0, {}},
        {"an e-\nmail", "e-mail", 0, {"e-mail"}},
        {"hyphen at the start -x", "-x", 0, {"-x"}},
        // Only hyphens: hyphens are matched as characters.
        {"a--b c-d", "--", 0, {"--"}},
        {"a--b c-d", "-", 0, {"-", "-", "-"}},
        // Two spaces, or a space before a line break, match one space.
        {"one  two", "one two", 0, {"one two"}},
        {"one \ntwo", "one two", 0, {"one two"}},
        {"one\ntwo", "one   two", 0, {"one two"}},
        // Typographic quotes match straight ones both ways; the result keeps them.
        {"say \xE2\x80\x9Chi\xE2\x80\x9D", "\"hi\"", 0, {"\xE2\x80\x9Chi\xE2\x80\x9D"}},
        {"it's", "it\xE2\x80\x99s", 0, {"it's"}},
        {"Mixed Case", "mixed case", 0, {"Mixed Case"}},
        {"Mixed Case", "mixed case", kCase, {}},
        {"Mixed Case", "Mixed", kCase, {"Mixed"}},
        {"\xC3\x89T\xC3\x89 \xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", 0, {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"}},
        {"aaaa", "aa", 0, {"aa", "aa"}},
        // Raw text keeps line breaks, spaces and hyphens.
        {"exam-\nple", "example", kRaw, {}},
        {"exam-\nple", "exam-", kRaw, {"exam-"}},
        {"one  two", "one two", kRaw, {}},
    };
    for (const MatchCase& c : cases) ExpectMatches(c);
}

TEST(TextSearchMatch, WholeWords) {
    const MatchCase cases[] = {
        {"concatenate", "cat", kWord, {}},
        {"the cat.", "cat", kWord, {"cat"}},
        {"cat, dog", "cat", kWord, {"cat"}},
        {"cat\xC2\xA0" "dog", "cat", kWord, {"cat"}},  // no-break space
        {"a cat", "cat", kWord, {"cat"}},             // end of the buffer
        {"cats cat9 cat", "cat", kWord, {"cat"}},     // a letter or a digit after it: refused
        {"(cat)", "cat", kWord, {"cat"}},
        {"bobcat cat", "cat", kWord | kUp, {"cat"}},
        // A removed hyphen next to the match bounds it too.
        {"anti-cat x", "cat", kWord, {"cat"}},
        {"anti-cat x", "anticat", kWord, {}},  // the dash rule: an inner hyphen is part of the text
        {"cat-\nfood", "cat", kWord, {"cat"}},
        {"the cat.", "c.t", kWord | kRegex, {"cat"}},
        {"concatenate", "c.t", kWord | kRegex, {}},
    };
    for (const MatchCase& c : cases) ExpectMatches(c);
    TextSearch search;
    for (UInt16 c : {0x20, 0x0A, 0x2E, 0x2C, 0x2D, 0x5F, 0xA0, 0x2014, 0x3001, 0x2B, 0x7E, 0x24})
        EXPECT_TRUE(search.IsWordBoundary(c)) << c;
    for (UInt16 c : {0x41, 0x7A, 0x30, 0xE9, 0x4E00}) EXPECT_FALSE(search.IsWordBoundary(c)) << c;
}

TEST(TextSearchMatch, Backwards) {
    TextSearch search;
    for (UInt32 mode : {kUp, kUp | kRegex}) {
        // After the match at 0 the cursor is the buffer's end: nothing more.
        const std::vector<Found> up = MatchAll(search, "abcabc", "abc", mode);
        ASSERT_EQ(up.size(), 2u) << mode;
        EXPECT_EQ(up[0].start, 3);
        EXPECT_EQ(up[1].start, 0);
    }
    // A match on the page's last unit is the first one found.
    const std::vector<Found> last = MatchAll(search, "x ab", "b", kUp);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].start, 3);

    // Backwards gives the forward matches in reverse order, plain and regex.
    const std::string text = "The cat sat on the mat; a cat-\nalog, CATS and cat. Concat cat";
    for (const auto& [pattern, mode] : std::vector<std::pair<std::string, UInt32>>{
             {"cat", 0}, {"cat", kWord}, {"c[a-z]t", kRegex}, {"\\b[a-z]at\\b", kRegex}, {"a.", kRegex | kCase}}) {
        std::vector<Found> forward = MatchAll(search, text, pattern, mode);
        std::vector<Found> backward = MatchAll(search, text, pattern, mode | kUp);
        std::reverse(backward.begin(), backward.end());
        ASSERT_EQ(forward.size(), backward.size()) << pattern;
        EXPECT_FALSE(forward.empty()) << pattern;
        for (std::size_t i = 0; i < forward.size(); ++i) {
            EXPECT_EQ(forward[i].start, backward[i].start) << pattern << " #" << i;
            EXPECT_EQ(forward[i].text, backward[i].text) << pattern << " #" << i;
        }
    }
}

TEST(TextSearchMatch, RegularExpressions) {
    const MatchCase cases[] = {
        {"Cat cot cut", "c[ao]t", kRegex, {"Cat", "cot"}},
        {"Cat cot cut", "c[ao]t", kRegex | kCase, {"cot"}},
        {"\xC3\x89t\xC3\xA9 \xC3\xA9T\xC3\x89", "\xC3\xA9t\xC3\xA9", kRegex, {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89"}},
        {"a1 b22 c333", "\\d+", kRegex, {"1", "22", "333"}},
        {"x", "y*", kRegex, {}},  // empty matches are never results
        {"ab ab", "(?<=a)b", kRegex, {"b", "b"}},  // the unit before the cursor is seen
        {"line one\nline two", "one line", kRegex, {"one line"}},  // a line break is a space
        {"exam-\nple", "exam-ple", kRegex, {"exam-ple"}},
        {"visit www.example.com/a(b) now", "www\\.[a-z.]+(/[a-z()]*)?", kRegex, {"www.example.com/a(b)"}},
    };
    for (const MatchCase& c : cases) ExpectMatches(c);
    TextSearch search;
    search.LoadTextForTest({}, nullptr, kRegex);
    Common::WarningCapture warnings;
    EXPECT_FALSE(search.SetPattern(UString("(unclosed")));
    EXPECT_FALSE(search.SetPattern(UString()));
}

// Patterns whose backtracking is exponential on these texts: the engine's
// state limit (about the square of the text's length) ends matching on the
// page, with one warning. bench/TextSearchBench.cpp times it on a page of a
// million characters.
TEST(TextSearchMatch, CatastrophicExpressionsEndMatchingOnThePage) {
    struct Case {
        const char* pattern;
        std::string text;
    };
    const Case cases[] = {
        {"(a+)+$", std::string(2000, 'a') + "b"},
        {"(x+x+)+y", std::string(2000, 'x')},
        {"(a|aa)+$", std::string(2000, 'a') + "!"},
        {"(a*)*b", std::string(2000, 'a')},
    };
    for (const Case& c : cases) {
        for (UInt32 mode : {kRegex, kRegex | kUp, kRegex | kWord}) {
            TextSearch search;
            Common::WarningCapture warnings;
            EXPECT_TRUE(MatchAll(search, c.text, c.pattern, mode).empty()) << c.pattern;
            EXPECT_TRUE(search.RegexGaveUp()) << c.pattern << " mode " << mode;
            EXPECT_EQ(warnings.Count(), 1u) << c.pattern;
            EXPECT_TRUE(warnings.Contains("Regular expression too complex")) << c.pattern;
        }
    }
}

TEST(TextSearchMatch, AmbientText) {
    struct Case {
        const char* text;
        const char* pattern;
        const char* ambient;
        Int32 first;  // of the match within the ambient text
        Int32 last;
    };
    const Case cases[] = {
        {"one two three four five", "three", "two three four five", 4, 8},
        // Only letters before the match back to the start: the ambient text starts at 0.
        {"abcdefXYZ rest", "xyz", "abcdefXYZ rest", 6, 8},
        {"first", "first", "first", 0, 4},
        // Nine words after the match at most.
        {"w a b c d e f g h i j k l", "w", "w a b c d e f g h i", 0, 0},
        // Line breaks of the page (here raw text) become spaces.
        {"x\nhit\ny", "hit", "x hit y", 2, 4},
    };
    for (const Case& c : cases) {
        TextSearch search;
        const UInt32 mode = TextSearch::e_ambient_string | (std::string(c.text).find('\n') != std::string::npos ? kRaw : 0);
        ASSERT_TRUE(LoadSearch(search, c.text, c.pattern, mode));
        Step step;
        MatchStep(search, step);
        EXPECT_EQ(Utf8(step.ambient), c.ambient) << c.text;
        EXPECT_EQ(step.ambient_start, c.first) << c.text;
        EXPECT_EQ(step.ambient_end, c.last) << c.text;
    }
}

TEST(TextSearchMatch, HighlightRunsOfGlyphOffsets) {
    struct Case {
        const char* text;
        std::vector<Int32> offsets;
        const char* pattern;
        std::vector<std::vector<Int32>> entries;  // start, length
    };
    const Case cases[] = {
        // Words on one line: the space glyph (offset 5) has no character, so one run.
        {"alpha beta", {0, 1, 2, 3, 4, -1, 6, 7, 8, 9}, "alpha beta", {{0, 10}}},
        // Across a line break: one run per line.
        {"alpha\nbeta", {0, 1, 2, 3, 4, -2, 6, 7, 8, 9}, "alpha beta", {{0, 5}, {6, 4}}},
        // A glyph between two characters that has no character joins the
        // run; one that has a character elsewhere splits it.
        {"ab", {0, 2}, "ab", {{0, 3}}},
        {"abc", {0, 2, 1}, "ab", {{0, 1}, {2, 1}}},
        // Two-byte codes: offsets step by 2 over unused offsets.
        {"xyz", {0, 2, 4}, "xyz", {{0, 5}}},
        // A hyphen removed at a line end keeps its glyph in the run, and the
        // line break goes with it (the quads still part at the line end).
        {"ex-\nit", {0, 1, 2, -2, 4, 5}, "exit", {{0, 6}}},
        // Characters without glyphs are skipped; equal offsets (a ligature) stay in the run.
        {"ffi", {7, 7, 7}, "ffi", {{7, 1}}},
    };
    for (const Case& c : cases) {
        TextSearch search;
        const UInt32 mode = TextSearch::e_highlight;
        ASSERT_TRUE(LoadSearch(search, c.text, c.pattern, mode, &c.offsets));
        Step step;
        MatchStep(search, step);
        std::vector<std::vector<Int32>> entries;
        Highlights& highlights = step.highlights;
        for (highlights.Begin(); highlights.HasNext(); highlights.Next()) {
            EXPECT_EQ(highlights.GetCurrent().m_page, 1);
            entries.push_back({highlights.GetCurrent().m_start, highlights.GetCurrent().m_length});
        }
        EXPECT_EQ(entries, c.entries) << c.text;
    }
}

// ---------------------------------------------------------------------------
// Documents

// A document whose pages each show the given lines from (72, 700), 14 pt
// apart, in a 12 pt Type 3 font (object 3) whose letters and punctuation
// fill their advance box (0.5 by 1 em) and whose space paints nothing.
// kids, when given, replaces the page tree's kids list.
std::string LinesFile(const std::vector<std::vector<std::string>>& pages, const std::string& kids_override = "") {
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (std::size_t k = 0; k < pages.size(); ++k) kids += std::to_string(10 + 2 * k) + " 0 R ";
    if (!kids_override.empty()) kids = kids_override;
    pdf.Obj(2, "<< /Type /Pages /Count " + std::to_string(pages.size()) + " /Kids [" + kids +
                   "] /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> >>");
    std::string widths;
    std::string differences = "32 /space";
    std::string procs = "/space 5 0 R";
    for (int c = 33; c <= 122; ++c) {
        widths += "50 ";
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const std::string name = letter ? std::string(1, char(c))
                                 : c == '.' ? "period" : c == ',' ? "comma" : c == '-' ? "hyphen"
                                 : c == '(' ? "parenleft" : c == ')' ? "parenright" : "";
        if (name.empty()) continue;
        differences += " " + std::to_string(c) + " /" + name;
        procs += " /" + name + " 4 0 R";
    }
    pdf.Obj(3, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 50 100] /FontMatrix [0.01 0 0 0.01 0 0] "
               "/FirstChar 32 /LastChar 122 /Widths [50 " + widths + "] /Encoding << /Type /Encoding /Differences [" +
                   differences + "] >> /CharProcs << " + procs + " >> /Resources << >> >>");
    pdf.Obj(4, "<< /Length LEN >>\nstream\n50 0 d0 0 0 50 100 re f\nendstream");
    pdf.Obj(5, "<< /Length LEN >>\nstream\n50 0 d0\nendstream");
    for (std::size_t k = 0; k < pages.size(); ++k) {
        std::string content = "BT /F1 12 Tf 14 TL 72 714 Td";
        for (const std::string& line : pages[k]) content += " (" + line + ") '";
        content += " ET";
        pdf.Obj(unsigned(10 + 2 * k), "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(11 + 2 * k) + " 0 R >>");
        pdf.Obj(unsigned(11 + 2 * k), "<< /Length LEN >>\nstream\n" + content + "\nendstream");
    }
    return pdf.Build("/Root 1 0 R");
}

PDFDoc OpenBytes(const std::string& bytes) { return PDFDoc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size()); }

struct RunRecord {
    Int32 code;
    Int32 page;
    std::string text;
};

std::vector<RunRecord> RunAll(TextSearch& search, std::size_t limit = 100) {
    std::vector<RunRecord> out;
    Highlights highlights;
    while (out.size() < limit) {
        Int32 page = -1;
        Int32 as = 0;
        Int32 ae = 0;
        UString result;
        UString ambient;
        const Int32 code = search.Run(page, result, ambient, as, ae, highlights);
        out.push_back({code, page, Utf8(result)});
        if (code != TextSearch::e_found && code != TextSearch::e_page) break;
    }
    return out;
}

std::string Describe(const std::vector<RunRecord>& records) {
    std::string out;
    for (const RunRecord& r : records) {
        if (!out.empty()) out += " ";
        out += std::to_string(r.code) + ":" + std::to_string(r.page);
        if (!r.text.empty()) out += ":" + r.text;
    }
    return out;
}

const std::vector<std::vector<std::string>> kThreePages = {
    {"The first page has a cat", "and a dog."},
    {"Nothing here."},
    {"Cat and caterpillar, a hyphen-", "ated word and one long", "phrase across lines."},
};

TEST(TextSearchRun, PagesInOrderBothWays) {
    PDFDoc doc = OpenBytes(LinesFile(kThreePages));
    ASSERT_EQ(doc.GetPageCount(), 3);
    TextSearch search;
    ASSERT_TRUE(search.Begin(doc, UString("cat"), 0));
    EXPECT_EQ(Describe(RunAll(search)), "2:1:cat 2:3:Cat 2:3:cat 0:0");
    ASSERT_TRUE(search.Begin(doc, UString("cat"), kUp));
    EXPECT_EQ(Describe(RunAll(search)), "2:3:cat 2:3:Cat 2:1:cat 0:0");
    ASSERT_TRUE(search.Begin(doc, UString("cat"), kWord));
    EXPECT_EQ(Describe(RunAll(search)), "2:1:cat 2:3:Cat 0:0");
    ASSERT_TRUE(search.Begin(doc, UString("cat"), kCase, 2, 3));
    EXPECT_EQ(Describe(RunAll(search)), "2:3:cat 0:0");
    // The end of every page, a page without matches included.
    ASSERT_TRUE(search.Begin(doc, UString("dog"), TextSearch::e_page_stop));
    EXPECT_EQ(Describe(RunAll(search)), "2:1:dog 1:1 1:2 1:3 0:0");
    ASSERT_TRUE(search.Begin(doc, UString("dog"), TextSearch::e_page_stop | kUp));
    EXPECT_EQ(Describe(RunAll(search)), "1:3 1:2 2:1:dog 1:1 0:0");
}

TEST(TextSearchRun, HyphensAndPhrasesAcrossLines) {
    PDFDoc doc = OpenBytes(LinesFile(kThreePages));
    TextSearch search;
    ASSERT_TRUE(search.Begin(doc, UString("hyphenated"), 0));
    EXPECT_EQ(Describe(RunAll(search)), "2:3:hyphen-ated 0:0");
    ASSERT_TRUE(search.Begin(doc, UString("long phrase across"), 0));
    EXPECT_EQ(Describe(RunAll(search)), "2:3:long phrase across 0:0");
    ASSERT_TRUE(search.Begin(doc, UString("a (c\\w+) and a"), kRegex));
    EXPECT_EQ(Describe(RunAll(search)), "2:1:a cat and a 0:0");
    ASSERT_TRUE(search.Begin(doc, UString("cat and"), kRaw));
    EXPECT_EQ(Describe(RunAll(search)), "2:3:Cat and 0:0");
}

TEST(TextSearchRun, BeginAndRunRefuseBadInput) {
    PDFDoc doc = OpenBytes(LinesFile(kThreePages));
    TextSearch search;
    // Run before any Begin.
    UString result;
    UString ambient;
    Int32 page = 0;
    Int32 as = 0;
    Int32 ae = 0;
    Highlights highlights;
    try {
        search.Run(page, result, ambient, as, ae, highlights);
        ADD_FAILURE() << "no exception";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "The instance hasn't been initialized yet.");
    }
    EXPECT_FALSE(search.Begin(doc, UString(), 0));
    try {
        search.Run(page, result, ambient, as, ae, highlights);
        ADD_FAILURE() << "no exception";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Search string is empty.");
    }
    EXPECT_FALSE(search.Begin(doc, UString("x"), 0, 3, 2));
    EXPECT_FALSE(search.Begin(doc, UString("x"), 0, 4, 0));
    EXPECT_FALSE(search.Begin(doc, UString("x"), 0, 1, 4));
    EXPECT_TRUE(search.Begin(doc, UString("x"), 0, 3, 0));
    EXPECT_TRUE(search.Begin(doc, UString("x"), 0, 0, 1));
    // A regular expression that does not compile.
    {
        Common::WarningCapture warnings;
        EXPECT_FALSE(search.Begin(doc, UString("[x"), kRegex));
    }
    // A document without pages.
    SDF::testing::PdfFixture empty;
    empty.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    empty.Obj(2, "<< /Type /Pages /Count 0 /Kids [] >>");
    PDFDoc none = OpenBytes(empty.Build("/Root 1 0 R"));
    EXPECT_FALSE(search.Begin(none, UString("x"), 0));
}

TEST(TextSearchRun, QuadsOfEntriesOutsideTheDocument) {
    PDFDoc doc = OpenBytes(LinesFile({{"some text"}}));
    Highlights highlights(&doc);
    for (const std::vector<Int32>& entry : std::vector<std::vector<Int32>>{{0, 0, 4}, {2, 0, 4}, {1, -1, 4}, {1, 0, 0}, {1, 100, 4}}) {
        highlights.Clear();
        highlights.Add(entry[0], entry[1], entry[2]);
        const double* quads = reinterpret_cast<const double*>(&highlights);
        EXPECT_EQ(highlights.GetCurrentQuads(quads), 0) << entry[0] << " " << entry[1] << " " << entry[2];
        EXPECT_EQ(quads, nullptr);
    }
    highlights.Clear();
    highlights.Add(1, 0, 4);
    const double* quads = nullptr;
    EXPECT_EQ(highlights.GetCurrentQuads(quads), 1);
    Highlights no_document;
    no_document.Add(1, 0, 4);
    EXPECT_EQ(no_document.GetCurrentQuads(quads), 0);
}

// A root /Count below the pages the tree holds: a page past it is still
// found by its place in the tree, and gives the quads it gives when the
// count is right.
TEST(TextSearchRun, QuadsOfAPagePastTheRootCount) {
    const std::string sound = LinesFile({{"first page"}, {"second page"}});
    std::string damaged = sound;
    const std::size_t count = damaged.find("/Count 2");
    ASSERT_NE(count, std::string::npos);
    damaged.replace(count, 8, "/Count 1");  // same length: the offsets stay
    std::vector<double> want;
    for (const std::string* bytes : std::vector<const std::string*>{&sound, &damaged}) {
        PDFDoc doc = OpenBytes(*bytes);
        Highlights highlights(&doc);
        highlights.Add(2, 0, 6);
        const double* quads = nullptr;
        ASSERT_EQ(highlights.GetCurrentQuads(quads), 1) << (bytes == &sound ? "sound" : "damaged");
        ASSERT_NE(quads, nullptr);
        const std::vector<double> got(quads, quads + 8);
        if (want.empty()) want = got;
        EXPECT_EQ(got, want);
    }
    EXPECT_NEAR(want[0], 72, 1e-9);
}

// A page tree whose kids list itself: the walk goes by page numbers, so it
// neither repeats the reachable page nor fails on the missing one.
TEST(TextSearchRun, DamagedPageTree) {
    PDFDoc doc = OpenBytes(LinesFile({{"a cat"}, {"no text"}}, "10 0 R 2 0 R"));
    TextSearch search;
    // Page 2 cannot be reached: an empty page, whose end is still reported.
    const std::pair<UInt32, const char*> cases[] = {{0u, "2:1:cat 1:1 1:2 0:0"}, {kUp, "1:2 2:1:cat 1:1 0:0"}};
    for (const auto& [mode, want] : cases) {
        Common::WarningCapture warnings;
        ASSERT_TRUE(search.Begin(doc, UString("cat"), mode | TextSearch::e_page_stop)) << mode;
        EXPECT_EQ(Describe(RunAll(search)), want);
    }
}

// A page on which the expression runs out of matching steps ends the run
// with an error that names it, instead of every later page spending the
// same budget in silence; the next Run goes on with the following page.
TEST(TextSearchRun, ACatastrophicExpressionStopsAtItsPage) {
    const std::vector<std::string> runs(12, std::string(60, 'a'));
    std::vector<std::string> long_page = runs;
    long_page.push_back("b");
    PDFDoc doc = OpenBytes(LinesFile({{"baa"}, long_page, {"b aaa"}}));
    for (UInt32 mode : {kRegex, kRegex | kUp}) {
        TextSearch search;
        Common::WarningCapture warnings;
        ASSERT_TRUE(search.Begin(doc, UString("(a+)+$"), mode));
        std::vector<std::string> seen;
        for (int step = 0; step < 6; ++step) {
            try {
                const std::vector<RunRecord> records = RunAll(search, 1);
                seen.push_back(Describe(records));
                if (records.back().code == TextSearch::e_done) break;
            } catch (const Common::Exception& e) {
                seen.push_back(e.GetMessage());
            }
        }
        const std::string stopped = "Regular expression too complex for page 2: the search stopped there";
        const std::vector<std::string> forwards = {"2:1:aa", stopped, "2:3:aaa", "0:0"};
        const std::vector<std::string> backwards = {"2:3:aaa", stopped, "2:1:aa", "0:0"};
        EXPECT_EQ(seen, (mode & kUp) ? backwards : forwards);
    }
}

TEST(TextSearchRun, WrapAroundVisitsEveryPageOnce) {
    PDFDoc doc = OpenBytes(LinesFile(kThreePages));
    TextSearch search;
    search.SetWrapAround(true);
    ASSERT_TRUE(search.Begin(doc, UString("a"), kWord | TextSearch::e_page_stop, 2, 3));
    EXPECT_EQ(Describe(RunAll(search)), "1:2 2:3:a 1:3 0:0");
}

TEST(TextSearchRun, PatternOfHyphensRebuildsTheBuffer) {
    PDFDoc doc = OpenBytes(LinesFile({{"a-b and c-d"}}));
    TextSearch search;
    ASSERT_TRUE(search.Begin(doc, UString("a"), kWord));
    EXPECT_EQ(Describe(RunAll(search, 1)), "2:1:a");
    ASSERT_TRUE(search.SetPattern(UString("-")));
    EXPECT_EQ(Describe(RunAll(search)), "2:1:- 2:1:- 0:0");
}

// The quads of the highlights against the word boxes of pdftotext
// -bbox-layout across, and the line boxes of mutool's structured text up
// and down (page space: y up there as here after the flip).
TEST(TextSearchRun, HighlightQuadsCoverTheWordBoxes) {
    KZR_REQUIRE_TOOL("pdftotext");
    KZR_REQUIRE_TOOL("mutool");
    const std::vector<std::string> page = {"Quick brown fox", "jumps over", "the lazy dog."};
    const std::string bytes = LinesFile({page});
    support::ScratchDir scratch("TextSearchQuads");
    const std::string pdf = scratch.Write("quads.pdf", bytes);
    const support::CommandResult bbox = support::RunCommand({"pdftotext", "-bbox-layout", pdf, "-"});
    ASSERT_EQ(bbox.status, 0) << bbox.output;
    const support::CommandResult stext =
        support::RunCommand({"mutool", "draw", "-q", "-F", "stext", "-o", "-", pdf}, support::ErrorOutput::e_discard);
    ASSERT_EQ(stext.status, 0) << stext.output;
    // The bottom and top of each line, in order.
    std::vector<std::pair<double, double>> line_spans;
    const std::regex line_re("<line bbox=\"[-0-9.]+ ([-0-9.]+) [-0-9.]+ ([-0-9.]+)\"");
    for (auto it = std::sregex_iterator(stext.output.begin(), stext.output.end(), line_re);
         it != std::sregex_iterator(); ++it) {
        line_spans.emplace_back(792 - std::stod((*it)[2]), 792 - std::stod((*it)[1]));
    }
    ASSERT_EQ(line_spans.size(), page.size()) << stext.output;
    // The page line of each word.
    std::map<std::string, std::size_t> line_of;
    for (std::size_t i = 0; i < page.size(); ++i) {
        std::size_t from = 0;
        while (from < page[i].size()) {
            const std::size_t to = std::min(page[i].find(' ', from), page[i].size());
            line_of[page[i].substr(from, to - from)] = i;
            from = to + 1;
        }
    }
    // Word boxes by word, converted to y-up page space (page height 792).
    std::map<std::string, std::vector<double>> boxes;
    const std::regex word_re(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    for (auto it = std::sregex_iterator(bbox.output.begin(), bbox.output.end(), word_re); it != std::sregex_iterator();
         ++it) {
        const std::smatch& m = *it;
        boxes[m[5]] = {std::stod(m[1]), 792 - std::stod(m[4]), std::stod(m[3]), 792 - std::stod(m[2])};
    }
    ASSERT_EQ(boxes.size(), 8u) << bbox.output;

    PDFDoc doc = OpenBytes(bytes);
    TextSearch search;
    search.SetWantQuads(true);
    struct Case {
        const char* pattern;
        std::vector<std::vector<std::string>> lines;  // words of each expected quad
    };
    const Case cases[] = {
        {"brown", {{"brown"}}},
        {"quick brown fox", {{"Quick", "brown", "fox"}}},
        {"fox jumps over the", {{"fox"}, {"jumps", "over"}, {"the"}}},
        {"dog", {{"dog."}}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(search.Begin(doc, UString(c.pattern), TextSearch::e_highlight));
        Highlights highlights;
        Int32 page = 0;
        Int32 as = 0;
        Int32 ae = 0;
        UString result;
        UString ambient;
        ASSERT_EQ(search.Run(page, result, ambient, as, ae, highlights), TextSearch::e_found) << c.pattern;
        std::vector<std::vector<double>> quads;
        std::vector<double> points;
        Highlights standing_alone(&doc);
        for (highlights.Begin(); highlights.HasNext(); highlights.Next()) {
            const double* q = nullptr;
            const Int32 count = highlights.GetCurrentQuads(q);
            for (Int32 k = 0; k < count; ++k) {
                const double* p = q + 8 * k;
                points.insert(points.end(), p, p + 8);
                quads.push_back({std::min({p[0], p[2], p[4], p[6]}), std::min({p[1], p[3], p[5], p[7]}),
                                 std::max({p[0], p[2], p[4], p[6]}), std::max({p[1], p[3], p[5], p[7]})});
            }
            const Highlights::Entry entry = highlights.GetCurrent();
            standing_alone.Add(entry.m_page, entry.m_start, entry.m_length);
        }
        // Highlights of their own extract the page themselves: the same quads.
        std::vector<double> own_points;
        for (standing_alone.Begin(); standing_alone.HasNext(); standing_alone.Next()) {
            const double* q = nullptr;
            const Int32 count = standing_alone.GetCurrentQuads(q);
            if (count > 0) own_points.insert(own_points.end(), q, q + 8 * count);
        }
        EXPECT_EQ(own_points, points) << c.pattern;
        ASSERT_EQ(quads.size(), c.lines.size()) << c.pattern;
        for (std::size_t k = 0; k < quads.size(); ++k) {
            // The union of the words' boxes on that line; "dog." matched as "dog" ends before the stop.
            std::vector<double> want = boxes.at(c.lines[k].front());
            for (const std::string& w : c.lines[k]) {
                const std::vector<double>& b = boxes.at(w);
                want = {std::min(want[0], b[0]), std::min(want[1], b[1]), std::max(want[2], b[2]),
                        std::max(want[3], b[3])};
            }
            if (c.lines[k].back() == "dog.") want[2] -= 6;  // the full stop's advance
            // Left and right edges within 2 pt. Up and down, pdftotext takes
            // an ascent and a descent of its own for a Type 3 font, mutool
            // the /FontBBox in glyph space, as the quads do.
            EXPECT_NEAR(quads[k][0], want[0], 2.0) << c.pattern << " quad " << k;
            EXPECT_NEAR(quads[k][2], want[2], 2.0) << c.pattern << " quad " << k;
            const std::pair<double, double>& span = line_spans.at(line_of.at(c.lines[k].front()));
            EXPECT_NEAR(quads[k][1], span.first, 0.01) << c.pattern << " quad " << k;
            EXPECT_NEAR(quads[k][3], span.second, 0.01) << c.pattern << " quad " << k;
        }
    }
}

}  // namespace text_search_test
}  // namespace kzr::PDF::testing
