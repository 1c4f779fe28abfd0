// The hyphenator: reading TeX pattern files, Liang's votes, exceptions, the
// flow layout's whole-text entry point, the bounds on untrusted dictionary
// text, and agreement with independent Liang code (libhyphen's pattern
// converter and pyphen) on every word of a dictionary word list.
#include "PageModel/VqnHyphen.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Filters/ExtBufInputFilter.h"
#include "PageModel/VqnStatus.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

using namespace kzr::PageModel;

namespace {

// Loads hyphenation dictionaries from the built-in copy, from memory and from files, and checks
// the stored entries as well as the breaks they give. A Dict owns the loaded dictionary. Units and
// U turn UTF-8 into the zero-ended 16-bit text that the engine reads, and Hyphenated and Positions
// turn its values back into hyphens or numbers. An odd value at index j allows a break after
// letter j + 1. The last error is kept between calls, so the tables of failing input clear it
// before each load. The closing tests compare our breaks with those of a Python peer over a whole
// word list.
struct DictDeleter {
    // A unique_ptr does not call its deleter for null, so a failed load needs no special case.
    void operator()(VqnHyphenDict* d) const { vqnHyphenFree(d); }
};
using Dict = std::unique_ptr<VqnHyphenDict, DictDeleter>;

// With a null path and a filter the text is read from memory; with both null the loader takes the
// built-in dictionary. The filter is gone when this returns, so the dictionary can't depend on it.
// A failed load gives an empty Dict and leaves the reason in vqnGetError.
Dict FromMemory(const std::string& text) {
    kzr::Filters::ExtBufInputFilter filter(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return Dict(vqnHyphenLoad(nullptr, &filter));
}

// Expects whole, valid UTF-8 sequences of one to three bytes, as it checks neither the following
// bytes nor the end of the string. Each character becomes one unit.
std::u16string Units(const std::string& utf8) {
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out += char16_t(b);
            i += 1;
        } else if (b < 0xE0) {
            // For the bytes C3 A9, 0xC3 & 0x1F is 3, which shifted by 6 gives 0xC0, and 0xA9 &
            // 0x3F is 0x29. Together they are 0xE9.
            out += char16_t(((b & 0x1F) << 6) | (utf8[i + 1] & 0x3F));
            i += 2;
        } else {
            out += char16_t(((b & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F));
            i += 3;
        }
    }
    return out;
}

// The pointer is good only as long as the string. A temporary, as in U(Units(word)), lasts until
// the end of the full expression, which covers the call.
const std::uint16_t* U(const std::u16string& s) { return reinterpret_cast<const std::uint16_t*>(s.c_str()); }

// The word with '-' at every odd value, as printed by the tool.
std::string Hyphenated(const VqnHyphenDict* dict, const std::string& word) {
    // The values count units but the loop below counts bytes, so the word must be ASCII for the
    // two to agree.
    const std::u16string units = Units(word);
    // Starts at zero because the engine writes only the gaps of the word. A word has at most 255
    // units, so 256 places are enough.
    std::int32_t values[256] = {};
    vqnHyphenateWord(dict, U(units), values);
    std::string out;
    for (std::size_t i = 0; i < word.size(); ++i) {
        out += word[i];
        // There is no gap after the last letter, so the last index is left out. For "hyphenation"
        // the odd values at 1, 5 and 6 give hy-phen-a-tion.
        if (i + 1 < units.size() && (values[i] & 1)) out += '-';
    }
    return out;
}

// The positions (1-based, counting units) after which a hyphen may go.
std::vector<int> Positions(const VqnHyphenDict* dict, const std::u16string& word) {
    std::int32_t values[256] = {};
    vqnHyphenateWord(dict, U(word), values);
    std::vector<int> out;
    // The text may go on after the word's delimiter and be longer than the array, so j stops at
    // 255. Gaps past the word keep their 0 and add nothing.
    for (std::size_t j = 0; j + 1 < word.size() && j < 255; ++j)
        if (values[j] & 1) out.push_back(static_cast<int>(j + 1));
    return out;
}

// The source root is taken as two levels above the test data folder. If the variable is unset or
// empty, it is the current directory.
std::string SourceFile(const std::string& relative) {
    const char* data = std::getenv("KZR_TEST_DATA_DIR");
    const std::filesystem::path root = data && *data ? std::filesystem::path(data) / ".." / ".." : ".";
    return (root / relative).string();
}

const char kPackagePatterns[] = "/usr/share/cargo/registry/hyphenation-0.7.1/patterns/";

// A TeX file joined from the package's three parts, as the generator does.
std::string JoinedPackageText(const std::string& tag) {
    const std::string base = std::string(kPackagePatterns) + "hyph-" + tag;
    const std::string lic = kzr::support::ReadFile(base + ".lic.txt");
    const std::string pat = kzr::support::ReadFile(base + ".pat.txt");
    const std::string hyp = kzr::support::ReadFile(base + ".hyp.txt");
    // Without pattern text there is nothing to compare, and the empty result tells the caller to
    // skip.
    if (pat.empty()) return "";
    return lic + "\\patterns{\n" + pat + "}\n\\hyphenation{\n" + hyp + "}\n";
}

// ----------------------------------------------------------------------------
// The built-in dictionary.

TEST(VqnHyphenBuiltIn, HoldsTheBritishEnglishFileSortedAndIndexed) {
    const Dict dict(vqnHyphenLoad(nullptr, nullptr));
    ASSERT_NE(dict, nullptr) << vqnGetErrorMessage();
    EXPECT_EQ(vqnGetError(), 0);
    // The counts belong to the built-in text and have to change along with it.
    EXPECT_EQ(dict->patternCount, 8527);
    EXPECT_EQ(dict->exceptionCount, 8);
    // Lengths 2 to 8 (dots included), then the end mark.
    EXPECT_EQ(dict->lengthIndex[0], -1);
    EXPECT_EQ(dict->lengthIndex[1], 0);
    for (int slot = 1; slot < 8; ++slot) EXPECT_GE(dict->lengthIndex[slot], 0) << slot;
    EXPECT_EQ(dict->lengthIndex[8], -2);
    for (std::int32_t i = 1; i < dict->patternCount; ++i) {
        const VqnHyphenEntry& a = dict->patterns[i - 1];
        const VqnHyphenEntry& b = dict->patterns[i];
        // Shorter patterns come first, and equal lengths go by their units. The comparison is
        // strict, so it also rules out a pattern stored twice.
        ASSERT_TRUE(a.letterCount < b.letterCount ||
                    (a.letterCount == b.letterCount &&
                     std::u16string(reinterpret_cast<const char16_t*>(a.letters)) <
                         std::u16string(reinterpret_cast<const char16_t*>(b.letters))))
            << i;
        // The length changes between these two entries, so the index for the new length must point
        // exactly here.
        if (a.letterCount != b.letterCount) {
            EXPECT_EQ(dict->lengthIndex[b.letterCount - 1], i);
        }
    }
    // .ab4i: letters .abi, 4 before the i.
    bool found = false;
    for (std::int32_t i = 0; i < dict->patternCount; ++i) {
        if (std::u16string(reinterpret_cast<const char16_t*>(dict->patterns[i].letters)) != u".abi") continue;
        found = true;
        // Four letters have five values, one before each letter and one after the last. Index 3 is
        // the place before the i.
        EXPECT_EQ(std::vector<std::int32_t>(dict->patterns[i].values, dict->patterns[i].values + 5),
                  (std::vector<std::int32_t>{0, 0, 0, 4, 0}));
    }
    EXPECT_TRUE(found);
}

struct WordCase {
    const char* why;
    const char* word;
    const char* expected;
};

// Exceptions win over the patterns, whose own answer for the same words the
// second table shows; delimiters end a word; case does not matter.
const WordCase kBuiltInWords[] = {
    {"exception", "university", "uni-ver-sity"},
    {"exception", "universities", "uni-ver-sit-ies"},
    {"exception", "however", "how-ever"},
    {"exception", "manuscript", "ma-nu-script"},
    {"exception", "reciprocity", "re-ci-pro-city"},
    {"exception", "throughout", "through-out"},
    {"exception", "something", "some-thing"},
    {"capitalised exception", "University", "Uni-ver-sity"},
    {"patterns", "hyphenation", "hy-phen-a-tion"},
    {"capitals", "HYPHENATION", "HY-PHEN-A-TION"},
    {"patterns", "dictionary", "dic-tion-ary"},
    {"one letter", "a", "a"},
};

TEST(VqnHyphenBuiltIn, WordsFromTheTable) {
    const Dict dict(vqnHyphenLoad(nullptr, nullptr));
    ASSERT_NE(dict, nullptr);
    // The letters are copied from the word given and only the breaks come from the dictionary, so
    // "University" keeps its capital.
    for (const WordCase& c : kBuiltInWords) EXPECT_EQ(Hyphenated(dict.get(), c.word), c.expected) << c.why;
}

TEST(VqnHyphenBuiltIn, ExceptionsOverrideWhatThePatternsSay) {
    // The same text without its exceptions block.
    std::string text = kzr::support::ReadFile(SourceFile("src/PageModel/gen/hyph-en-gb.tex"));
    ASSERT_FALSE(text.empty());
    // If the marker were not found, the whole text would stay. The exception count checked below
    // would then not be 0.
    text = text.substr(0, text.find("\\hyphenation{"));
    const Dict patternsOnly = FromMemory(text);
    ASSERT_NE(patternsOnly, nullptr) << vqnGetErrorMessage();
    EXPECT_EQ(patternsOnly->exceptionCount, 0);
    // The break after "ver" in "uni-ver-sity" therefore comes from the exception alone.
    EXPECT_EQ(Hyphenated(patternsOnly.get(), "university"), "uni-versity");
}

TEST(VqnHyphenBuiltIn, DelimitersEndTheWordAndNothingIsWrittenPastIt) {
    const Dict dict(vqnHyphenLoad(nullptr, nullptr));
    ASSERT_NE(dict, nullptr);
    // The 255-unit limit counts the word, not the text after it.
    const std::string longTail = ", " + std::string(300, 'x');
    for (const std::string& tail : {std::string(), std::string(", and more text"), std::string("."),
                                    std::string(";x"), std::string(":y"), std::string("-z"), std::string(" w"),
                                    longTail}) {
        const std::u16string word = Units("hyphenation" + tail);
        std::int32_t values[256];
        std::fill(std::begin(values), std::end(values), 0);
        // An 11-letter word has gaps at indexes 0 to 9, so index 10 must be left alone. Patterns
        // vote with single digits, so 77 can't be a value the engine computed.
        values[10] = 77;  // past the 10 gaps of an 11-letter word
        EXPECT_EQ(vqnHyphenateWord(dict.get(), U(word), values), 1) << tail;
        EXPECT_EQ(values[10], 77) << tail;
        // Positions runs the word again with an array of its own, so the mark above can't be
        // counted as a break.
        EXPECT_EQ(Positions(dict.get(), word), (std::vector<int>{2, 6, 7})) << tail;
    }
    // One letter: result 0 and nothing written.
    std::int32_t values[256];
    std::fill(std::begin(values), std::end(values), 77);
    EXPECT_EQ(vqnHyphenateWord(dict.get(), U(u"a"), values), 0);
    EXPECT_EQ(values[0], 77);
}

TEST(VqnHyphenBuiltIn, WordsOfMoreThan255UnitsGetNothing) {
    const Dict dict(vqnHyphenLoad(nullptr, nullptr));
    ASSERT_NE(dict, nullptr);
    std::u16string word;
    while (word.size() < 256) word += u"hyphenation";
    // The array is longer than the words tried, so values written for a word that should be
    // refused would land inside it and be seen.
    std::int32_t values[300];
    for (const std::size_t length : {std::size_t{255}, std::size_t{256}, std::size_t{290}}) {
        // Filled again for each length, since the accepted word has overwritten the marks.
        std::fill(std::begin(values), std::end(values), 77);
        std::u16string w = word.substr(0, length);
        const int result = vqnHyphenateWord(dict.get(), U(w), values);
        if (length == 255) {
            EXPECT_EQ(result, 1);
            EXPECT_NE(values[0], 77);
            EXPECT_EQ(values[254], 77);  // 254 gaps written, not more
        } else {
            // A word over the limit is refused as a whole and not cut to 255 units: the result is
            // 0 and the first value is untouched.
            EXPECT_EQ(result, 0) << length;
            EXPECT_EQ(values[0], 77) << length;
        }
    }
}

// ----------------------------------------------------------------------------
// Reading dictionary text.

struct ParseCase {
    const char* why;
    std::string text;
    // The pattern and exception entries, each "letters:values".
    std::vector<std::string> patterns;
    std::vector<std::string> exceptions;
};

// Units outside ASCII are printed as decimal numbers in angle brackets, so a failure message stays
// readable: é becomes <233>.
std::string Entry(const VqnHyphenEntry& e) {
    std::string out;
    for (std::int64_t i = 0; i < e.letterCount; ++i) {
        const std::uint16_t c = e.letters[i];
        if (c < 0x80) out += char(c);
        else out += "<" + std::to_string(c) + ">";
    }
    out += ':';
    // There is one value more than there are letters, hence the <=. The pattern .ab2c prints as
    // ".abc:00020", with the 2 at index 3, before the c. The values are single digits, so one
    // character each is enough.
    for (std::int64_t i = 0; i <= e.letterCount; ++i) out += char('0' + e.values[i]);
    return out;
}

// Patterns are expected in the stored order, shorter ones first, so "c:20" stands before "ab:010"
// although it was read later. When a pattern is given twice, the higher value wins at each place:
// a1b has 0, 1, 0 and a2b1 has 0, 2, 1, which makes "ab:021".
const ParseCase kParseCases[] = {
    {"a pattern with its dots", "\\patterns{.ab2c}", {".abc:00020"}, {}},
    {"the block starts on the line after the brace", "\\patterns{\n\n  a1b\n 2c\n}\nxx1y\n", {"c:20", "ab:010"}, {}},
    {"comments go, in and out of blocks", "% \\patterns{q1q}\n\\patterns{ % note\na1b % 3z\n}", {"ab:010"}, {}},
    {"a later digit at a place wins", "\\patterns{a12b3}", {"ab:023"}, {}},
    {"two carets and hex digits are one letter", "\\patterns{^^e91t}", {"<233>t:010"}, {}},
    {"UTF-8 letters", "\\patterns{\xC3\xA9" "1t}", {"<233>t:010"}, {}},
    {"TeX accents", "\\patterns{\\'e1\\c{c}2\"o\n}", {"<233><231><246>:0120"}, {}},
    {"\\oe before \\oeOT", "\\patterns{\\oeOT1}", {"<339>OT:0001"}, {}},
    {"a pattern given twice votes as both", "\\patterns{a1b a2b1 b1a}", {"ab:021", "ba:010"}, {}},
    {"digits alone and over-long patterns are dropped",
     "\\patterns{123 " + std::string(300, 'x') + "1 a1b}", {"ab:010"}, {}},
    {"a pattern with a 0 unit can match no word", "\\patterns{a^^001b c1d}", {"cd:010"}, {}},
    {"a block ends at a brace with nothing else on the line", "\\patterns{a1b\nc1d }\ne1f", {"ab:010", "cd:010"}, {}},
    {"exceptions get dots and a 1 before each letter after a hyphen", "\\hyphenation{ta-ble (ex-am-ple) }",
     {}, {".example.:0001010000", ".table.:00010000"}},
    {"patterns and exceptions side by side", "\\patterns{a1b}\n\\hyphenation{ab-c}", {"ab:010"}, {".abc.:000100"}},
    {"a carriage return is white space", "\\patterns{a1b\r\nc1d}\r\n", {"ab:010", "cd:010"}, {}},
};

TEST(VqnHyphenRead, EntriesFromTheTable) {
    for (const ParseCase& c : kParseCases) {
        const Dict dict = FromMemory(c.text);
        ASSERT_NE(dict, nullptr) << c.why << ": " << vqnGetErrorMessage();
        // Complete lists are compared, so an entry too many, one too few or one in the wrong place
        // fails the case.
        std::vector<std::string> patterns, exceptions;
        for (std::int32_t i = 0; i < dict->patternCount; ++i) patterns.push_back(Entry(dict->patterns[i]));
        for (std::int32_t i = 0; i < dict->exceptionCount; ++i) exceptions.push_back(Entry(dict->exceptions[i]));
        EXPECT_EQ(patterns, c.patterns) << c.why;
        EXPECT_EQ(exceptions, c.exceptions) << c.why;
    }
}

TEST(VqnHyphenRead, TwoCaretsMatchTheCharacterWhenHyphenating) {
    // Exactly two hex digits belong to the carets. In ^^e91t the letter is e9, and the 1 after it
    // is a value.
    const Dict carets = FromMemory("\\patterns{^^e91t}");
    const Dict utf8 = FromMemory("\\patterns{\xC3\xA9" "1t}");
    ASSERT_NE(carets, nullptr);
    ASSERT_NE(utf8, nullptr);
    const std::u16string word = u"t\u00e9t\u00e9";
    // The pattern fits letters 2 and 3 of the word and has its 1 before the t, which allows a
    // break after letter 2.
    EXPECT_EQ(Positions(carets.get(), word), (std::vector<int>{2}));
    EXPECT_EQ(Positions(utf8.get(), word), Positions(carets.get(), word));
}

// ----------------------------------------------------------------------------
// \input and untrusted text.

struct FailCase {
    const char* why;
    std::string text;
    int status;
};

TEST(VqnHyphenRead, MemoryDictionariesTakeNoInputAndBadTextFailsWithAStatus) {
    // The names fail with a bad format and the oversized text with a limit status, so a caller can
    // tell the two apart. The last text is a single byte over the limit.
    const FailCase cases[] = {
        // Read from memory, the name would be opened at the root ("/x.tex").
        {"\\input from memory", "\\input hyph-en-gb\n\\patterns{a1b}", kVqnBadFormat},
        {"\\input of an absolute name from memory", "\\input /etc/passwd", kVqnBadFormat},
        {"\\input without a name", "\\input   \n", kVqnBadFormat},
        {"more text than a dictionary holds", std::string(kVqnHyphenMaxTextBytes + 1, 'a'), kVqnLimitExceeded},
    };
    for (const FailCase& c : cases) {
        // Without this, a status left by the row before could pass for the result of this load.
        vqnClearError();
        const Dict dict = FromMemory(c.text);
        EXPECT_EQ(dict, nullptr) << c.why;
        EXPECT_EQ(vqnGetError(), c.status) << c.why << ": " << vqnGetErrorMessage();
    }
    EXPECT_EQ(FromMemory("\\input\n"), nullptr);
    // The message is compared to the letter. It spells the command with a slash where the TeX text
    // has a backslash.
    EXPECT_STREQ(vqnGetErrorMessage(), "/input - parse error");
}

TEST(VqnHyphenRead, FilesIncludePlainNamesFromTheirOwnFolderOnly) {
    kzr::support::ScratchDir dir("hyphen-input");
    std::filesystem::create_directories(dir.Path() / "sub");
    dir.Write("part.tex", "\\patterns{c1d}\n");
    dir.Write("sub/deep.tex", "\\patterns{e1f}\n");
    // This file would include itself without end if the reader did not refuse it.
    dir.Write("self.tex", "\\input self\n");
    // The name in \input ends at the space, and the patterns after it on the same line are still
    // read. The reader finds part.tex although the extension isn't given.
    dir.Write("main.tex", "% two files\n\\input part \\patterns{a1b}\n\\hyphenation{ta-ble}\n");
    // Outside the dictionary's folder: never to be read.
    kzr::support::ScratchDir other("hyphen-other");
    other.Write("evil.tex", "\\patterns{x1y}\n");
    // The path leads from the dictionary's folder to a file that exists, so a failure can't come
    // from a missing file. It leaves out .tex, as the plain names do.
    const std::string evil = std::filesystem::relative(other.File("evil"), dir.Path()).string();

    const Dict dict(vqnHyphenLoad(dir.File("main.tex").c_str(), nullptr));
    ASSERT_NE(dict, nullptr) << vqnGetErrorMessage();
    // One pattern comes from the included file and one from the main file. The include is read
    // first, yet ab is stored before cd, so the sorting covers both files.
    ASSERT_EQ(dict->patternCount, 2);
    EXPECT_EQ(Entry(dict->patterns[0]), "ab:010");
    EXPECT_EQ(Entry(dict->patterns[1]), "cd:010");
    EXPECT_EQ(dict->exceptionCount, 1);

    // A refused name gives kVqnBadFormat and an accepted name without a file gives kVqnOpenFailed,
    // so the status shows whether the name check or the opening stopped the load.
    const FailCase cases[] = {
        {"a name with a folder", "\\input sub/deep\n", kVqnBadFormat},
        {"a name that climbs out", "\\input " + evil + "\n", kVqnBadFormat},
        {"two dots", "\\input ..\n", kVqnBadFormat},
        {"an absolute name", "\\input /etc/hostname\n", kVqnBadFormat},
        {"a file including itself", "\\input self\n", kVqnBadFormat},
        {"a missing file", "\\input absent\n", kVqnOpenFailed},
        {"a good include, then a missing one", "\\input part\n\\input absent\n", kVqnOpenFailed},
    };
    for (const FailCase& c : cases) {
        dir.Write("case.tex", c.text);
        vqnClearError();
        const Dict failed(vqnHyphenLoad(dir.File("case.tex").c_str(), nullptr));
        // In the last case the first include has already been read, and the load must still give
        // null and not half a dictionary.
        EXPECT_EQ(failed, nullptr) << c.why;
        EXPECT_EQ(vqnGetError(), c.status) << c.why << ": " << vqnGetErrorMessage();
    }
    // Many includes of a small file are bounded in number.
    std::string many;
    // The loop includes its upper bound, so the text has one include more than the limit.
    for (int i = 0; i <= kVqnHyphenMaxIncludes; ++i) many += "\\input part\n";
    dir.Write("many.tex", many);
    EXPECT_EQ(Dict(vqnHyphenLoad(dir.File("many.tex").c_str(), nullptr)), nullptr);
    EXPECT_EQ(vqnGetError(), kVqnBadFormat);
    // A missing dictionary file: null and a status, no exception.
    vqnClearError();
    EXPECT_EQ(Dict(vqnHyphenLoad(dir.File("absent.tex").c_str(), nullptr)), nullptr);
    EXPECT_NE(vqnGetError(), 0);
}

TEST(VqnHyphenRead, HostileTextLoadsBoundedOrFails) {
    // Long digit runs, brace soup, lone carets and a block that never closes.
    std::string text = "\\patterns{" + std::string(100000, '7') + "a " + std::string(5000, '{') + " ^^ ^^zz ^";
    text += "\n\\hyphenation{" + std::string(600, 'q') + "-x ----- -\n";
    const Dict dict = FromMemory(text);
    ASSERT_NE(dict, nullptr) << vqnGetErrorMessage();
    // The patterns block never closed, so the exceptions line is pattern text.
    for (std::int32_t i = 0; i < dict->patternCount; ++i) EXPECT_LE(dict->patterns[i].letterCount, 255);
    // "777...7a" is the pattern a with 7 before it.
    EXPECT_EQ(Positions(dict.get(), u"ba"), (std::vector<int>{1}));
    // Exceptions over 255 letters keep 255.
    const Dict longException = FromMemory("\\hyphenation{" + std::string(600, 'q') + "}");
    ASSERT_NE(longException, nullptr);
    ASSERT_EQ(longException->exceptionCount, 1);
    // These are the 255 letters kept plus the dot that an exception gets at either end.
    EXPECT_EQ(longException->exceptions[0].letterCount, 257);
}

// ----------------------------------------------------------------------------
// The flow layout's entry points.

TEST(VqnHyphenLayout, HyphenateBreaksEveryWordAndStopsAt1024Bytes) {
    VqnHyphenDict* hyphenator = CreateHyphenator(nullptr, nullptr);
    ASSERT_NE(hyphenator, nullptr);
    const char* words[] = {"hyphenation", "university", "dictionary", "a", "manuscript", "patterns", "of"};
    const char* seps[] = {" ", ", ", "-", ". ", ";", ":"};
    std::u16string text;
    std::vector<std::pair<std::size_t, std::string>> placed;
    // Seven words and six separators are used in turn. The two numbers share no factor, so all 42
    // pairings come up before any repeats. The start of each word is noted before the word is
    // added.
    for (std::size_t i = 0; text.size() < 2000; ++i) {
        placed.emplace_back(text.size(), words[i % 7]);
        text += Units(words[i % 7]);
        text += Units(seps[i % 6]);
    }
    text.resize(2000);
    // The buffer has 76 bytes more than the 1024 that may be written, and the fill value shows any
    // write into them.
    std::vector<std::uint8_t> out(1100, 0xEE);
    ASSERT_TRUE(Hyphenate(hyphenator, U(text), text.size(), out.data()));
    for (std::size_t i = 1024; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << i;
    // Every word inside the first 1024 units, each as if alone.
    int checked = 0;
    for (const auto& [start, word] : placed) {
        if (start >= 1024) break;
        // Starts at zero because gaps that the call doesn't write would otherwise hold chance
        // values.
        std::int32_t alone[256] = {};
        vqnHyphenateWord(hyphenator, U(Units(word)), alone);
        // A word that runs across the limit is compared only up to it.
        for (std::size_t j = 0; j + 1 < word.size() && start + j < 1024; ++j)
            ASSERT_EQ(out[start + j], alone[j]) << word << " at " << start;
        // The unit after the word's last letter is a delimiter: 0.
        if (start + word.size() - 1 < 1024) {
            EXPECT_EQ(out[start + word.size() - 1], 0) << word;
        }
        ++checked;
    }
    // Makes sure that the loop above really compared words and did not end early.
    EXPECT_GT(checked, 100);
    // Breaks were found at all (hy-phen-a-tion).
    EXPECT_EQ(out[1] & 1, 1);
    FreeHyphenationDict(hyphenator);
    // Releasing a null dictionary must do nothing.
    FreeHyphenationDict(nullptr);
}

TEST(VqnHyphenLayout, LongWordsAndMissingArguments) {
    const Dict dict(CreateHyphenator(nullptr, nullptr));
    ASSERT_NE(dict, nullptr);
    std::u16string text;
    while (text.size() < 256) text += u"hyphenation";
    // This word is one unit over the limit. The space after it is at index 256, so the next word
    // starts at 257.
    text.resize(256);
    text += u" hyphenation";
    std::vector<std::uint8_t> out(1024, 0xEE);
    ASSERT_TRUE(Hyphenate(dict.get(), U(text), text.size(), out.data()));
    // The word that is too long gets zeros in the output, where vqnHyphenateWord leaves its array
    // untouched. The bytes start as 0xEE, so the zeros must have been written.
    for (std::size_t i = 0; i < 256; ++i) ASSERT_EQ(out[i], 0) << i;
    EXPECT_EQ(out[257 + 1] & 1, 1);  // hy-phen-a-tion after the long word
    // With the dictionary, the text or the output missing, the call returns false.
    EXPECT_FALSE(Hyphenate(nullptr, U(text), text.size(), out.data()));
    EXPECT_FALSE(Hyphenate(dict.get(), nullptr, 3, out.data()));
    EXPECT_FALSE(Hyphenate(dict.get(), U(text), text.size(), nullptr));
}

TEST(VqnHyphenLayout, TheDefaultDictionaryFieldsAreReleased) {
    VqnGlobal& global = vqnGetGlobal();
    // The test fills the global fields itself, because the release works on them and takes no
    // argument.
    global.defaultHyphenDict = vqnHyphenLoad(nullptr, nullptr);
    global.defaultHyphenAux1 = std::malloc(16);
    vqnHyphenFreeDefault();
    EXPECT_EQ(global.defaultHyphenDict, nullptr);
    EXPECT_EQ(global.defaultHyphenAux1, nullptr);
    // The fields are null by now, and a second release must cope with that.
    vqnHyphenFreeDefault();
}

// ----------------------------------------------------------------------------
// Against independent Liang code on every word of a word list.

const char kWordList[] = "/usr/share/dict/british-english";

// Each word adds to words and then to exceptionWords, to equal, or to neither if it differs. Only
// the first 20 differing lines are kept, so the counts and not the list tell whether all words
// agree.
struct PeerRun {
    int words = 0;
    int equal = 0;
    int exceptionWords = 0;
    std::vector<std::string> differences;
};

// The peer's positions for every word of the list from the TeX patterns
// (libhyphen's substrings.pl, then pyphen), against ours from dict; words
// that are exceptions of dict must give the exception's hyphens instead.
void ComparePeer(const VqnHyphenDict* dict, const std::string& texFile, PeerRun* run) {
    kzr::support::ScratchDir dir("hyphen-peer");
    const std::string out = dir.File("peer.txt");
    const auto result = kzr::support::RunCommand({kzr::support::Python(), SourceFile("tests/PageModel/hyphen_peer.py"),
                                                  "tex", texFile, kWordList, out});
    // A failed ASSERT leaves only this function. The caller goes on with the counts in run, and
    // its check on the number of words then fails as well.
    ASSERT_EQ(result.status, 0) << result.output;
    std::set<std::u16string> exceptionWords;
    for (std::int32_t i = 0; i < dict->exceptionCount; ++i) {
        const std::u16string dotted(reinterpret_cast<const char16_t*>(dict->exceptions[i].letters));
        // Exceptions are stored with a dot at either end. Taking size - 2 units from index 1 turns
        // ".table." into "table".
        exceptionWords.insert(dotted.substr(1, dotted.size() - 2));
    }
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) {
        // Each line has the word, a tab and the positions separated by commas. A word without
        // breaks has nothing after the tab and gives an empty list.
        const std::size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const std::u16string word = Units(line.substr(0, tab));
        std::vector<int> theirs;
        std::stringstream list(line.substr(tab + 1));
        for (std::string p; std::getline(list, p, ',');) theirs.push_back(std::stoi(p));
        ++run->words;
        std::u16string lower;
        // Only the letters A to Z are lowered, by adding 32. This finds capitalised exceptions,
        // since case does not matter to the hyphenator.
        for (char16_t c : word) lower += (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
        if (exceptionWords.count(lower)) {
            ++run->exceptionWords;
            // The exception's own hyphens.
            std::int32_t values[256] = {};
            vqnHyphenateWord(dict, U(word), values);
            for (std::int32_t i = 0; i < dict->exceptionCount; ++i) {
                const std::u16string dotted(reinterpret_cast<const char16_t*>(dict->exceptions[i].letters));
                if (dotted != u"." + lower + u".") continue;
                // In the stored entry index 0 is before the dot and 1 before the first letter, so
                // the gap after the first letter is at 2. In ".table." the 1 is at index 3, which
                // gives j = 1, a break after "ta".
                for (std::size_t j = 0; j + 1 < word.size(); ++j)
                    EXPECT_EQ(values[j], dict->exceptions[i].values[j + 2]) << line;
            }
            // The peer works from the patterns alone and may differ on these words, so they are
            // left out of the count of equal ones.
            continue;
        }
        if (Positions(dict, word) == theirs) ++run->equal;
        else if (run->differences.size() < 20) run->differences.push_back(line);
    }
}

bool HavePeer() {
    for (const char* need : {"/usr/share/libhyphen/substrings.pl", kWordList})
        if (access(need, R_OK) != 0) return false;
    // Importing the module is the direct way to learn whether this Python has it. The files are
    // checked first because that needs no new process.
    return kzr::support::RunCommand({kzr::support::Python(), "-c", "import pyphen"}).status == 0;
}

TEST(VqnHyphenPeer, BuiltInPatternsAgreeWithPyphenOnEveryWord) {
    if (!HavePeer()) KZR_SKIP_MISSING("libhyphen-dev, python3-pyphen and wbritish");
    const Dict dict(vqnHyphenLoad(nullptr, nullptr));
    ASSERT_NE(dict, nullptr);
    PeerRun run;
    // The peer reads this file while our side uses the built-in dictionary, so the two agree only
    // as long as both hold the same patterns.
    ComparePeer(dict.get(), SourceFile("src/PageModel/gen/hyph-en-gb.tex"), &run);
    // Without a lower bound an empty list would pass, as 0 equals 0 - 0.
    EXPECT_GT(run.words, 100000);
    EXPECT_EQ(run.equal, run.words - run.exceptionWords);
    for (const std::string& d : run.differences) ADD_FAILURE() << "differs: " << d;
    std::printf("hyph-en-gb: %d words, %d equal, %d exception words\n", run.words, run.equal, run.exceptionWords);
}

TEST(VqnHyphenPeer, AmericanPatternsFromMemoryAgreeWithPyphenOnEveryWord) {
    if (!HavePeer()) KZR_SKIP_MISSING("libhyphen-dev, python3-pyphen and wbritish");
    const std::string text = JoinedPackageText("en-us");
    if (text.empty()) KZR_SKIP_MISSING("librust-hyphenation-dev");
    kzr::support::ScratchDir dir("hyphen-us");
    // The peer needs a file and our loader takes the text from memory, so the same text goes to
    // both.
    const std::string tex = dir.Write("hyph-en-us.tex", text);
    const Dict dict = FromMemory(text);
    ASSERT_NE(dict, nullptr) << vqnGetErrorMessage();
    EXPECT_EQ(dict->patternCount, 4938);
    EXPECT_EQ(dict->exceptionCount, 1441);  // 1,439 lines, one of three words
    PeerRun run;
    ComparePeer(dict.get(), tex, &run);
    EXPECT_GT(run.words, 100000);
    EXPECT_EQ(run.equal, run.words - run.exceptionWords);
    for (const std::string& d : run.differences) ADD_FAILURE() << "differs: " << d;
    std::printf("hyph-en-us: %d words, %d equal, %d exception words\n", run.words, run.equal, run.exceptionWords);
}

}  // namespace
