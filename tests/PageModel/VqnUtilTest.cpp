// Wildcards, best match, Shell sort, case-insensitive compares, small text
// utilities and the release of the shared record shapes.
#include "PageModel/VqnStatus.h"
#include "PageModel/VqnString.h"
#include "PageModel/VqnUtil.h"

#include "VqnTestText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace kzr::PageModel;

namespace {

using test::P;
using test::U16;

// The matcher as the rule is written, recursively: each star tries every
// occurrence of the unit after it and takes the first from which the rest
// matches the whole remaining text. Exponential, so only for small cases.
struct WildRule {
    // Capture positions of the run. A star attempt that fails can leave values here, but a
    // successful run passes each mark of the pattern and writes them again.
    const char16_t* start = nullptr;
    const char16_t* end = nullptr;
    bool marks = false;
    bool ignoreCase = false;

    bool Same(char16_t t, char16_t p) const {
        return t == p || (ignoreCase && vqnToLower(t) == vqnToLower(p));
    }
    static bool LineEnd(char16_t c) { return c == u'\n' || c == u'\r'; }

    // Walks pattern and text side by side and recurses only for what follows a star. Returns the
    // place in the text where the pattern ended, which may be before the end of the text, or null
    // when it does not match.
    const char16_t* Run(const char16_t* t, const char16_t* p) {
        for (;;) {
            if (marks && (*p == u'[' || *p == u']')) {
                (*p == u'[' ? start : end) = t;
                ++p;
                continue;
            }
            // A backslash with nothing after it ends the pattern like its terminator does. Line
            // ends standing here in the text are then taken in, so ab on ab, line feed, carriage
            // return gives 4.
            if (!*p || (*p == u'\\' && !p[1])) {
                while (LineEnd(*t)) ++t;
                return t;
            }
            if (*p == u'*') {
                ++p;
                char16_t mark = 0;
                // A mark right after a star cannot be noted yet, since its place is where the unit
                // after it is found. For *[y]z on xxyz the y is at 2, so start is 2, and the
                // closing mark then gives end 3.
                if (marks && (*p == u'[' || *p == u']')) mark = *p++;
                bool escaped = false;
                if (*p == u'\\') {
                    escaped = true;
                    ++p;
                }
                // The unit after a star is a plain search unit: a question mark or a second star
                // there stands for itself. So ab** fails on ab, which has no star to find.
                char16_t c = *p;
                if (!c) {
                    const char16_t* e = t + std::char_traits<char16_t>::length(t);
                    if (mark) (mark == u'[' ? start : end) = e;
                    return e;
                }
                if (!escaped && c == u'^') c = u'\n';
                if (!escaped && c == u'$') c = u'\r';
                for (const char16_t* q = t; *q; ++q) {
                    // The search after a star compares exactly even when case is ignored, so
                    // Times*new does not match Times New.
                    if (*q != c) continue;
                    if (mark) (mark == u'[' ? start : end) = q;
                    const char16_t* r = Run(q + 1, p + 1);
                    // The rest must reach the end of the text, or the next occurrence is tried.
                    // For *b on abcab the b at 1 leaves cab unmatched and the b at 4 gives 5.
                    if (r && !*r) return r;
                }
                return nullptr;
            }
            if (!*t) return nullptr;
            char16_t literal = *p;
            const char16_t* next = p + 1;
            if (*p == u'\\') {
                literal = p[1];
                next = p + 2;
            } else if (*p == u'^') {
                literal = u'\n';
            } else if (*p == u'$') {
                literal = u'\r';
            }
            // The wildcard test looks at *p and not at literal, so an escaped question mark
            // matches just itself.
            if (*p == u'?' || Same(*t, literal)) {
                ++t;
                p = next;
            } else if (LineEnd(*t)) {
                // The line end in the text is passed over while the pattern stays where it is: ab
                // matches a, carriage return, line feed, b. This comes after the comparison, so a
                // pattern unit that names a line end gets it first.
                ++t;
            } else {
                return nullptr;
            }
        }
    }
};

// Positions are kept as offsets because the engine and the rule work with different pointer types.
// In start and end, -1 also stands for captures that were not asked for.
struct WildOutcome {
    long result;  // offset of the returned position, -1 for null
    long start;
    long end;
    bool operator==(const WildOutcome& o) const { return result == o.result && start == o.start && end == o.end; }
};

long Offset(const std::uint16_t* at, const U16& text) { return at ? static_cast<long>(at - P(text)) : -1; }

WildOutcome EngineMatch(const U16& text, const U16& pattern, bool captures, bool ignoreCase) {
    // The outputs start as a pointer that is neither null nor inside the text, so a call that
    // leaves them unwritten gives an offset no case expects.
    const std::uint16_t* start = reinterpret_cast<const std::uint16_t*>(1);
    const std::uint16_t* end = reinterpret_cast<const std::uint16_t*>(1);
    const std::uint16_t* r =
        vqnWildMatch(P(text), P(pattern), captures ? &start : nullptr, captures ? &end : nullptr, ignoreCase);
    if (!captures) return {Offset(r, text), -1, -1};
    return {Offset(r, text), Offset(start, text), Offset(end, text)};
}

WildOutcome ByRule(const U16& text, const U16& pattern, bool captures, bool ignoreCase) {
    WildRule ref;
    ref.marks = captures;
    ref.ignoreCase = ignoreCase;
    const char16_t* base = text.c_str();
    // Without marks the capture is the whole match: start is preset to the beginning of the text,
    // and a missing end is replaced by the place where the match stopped. A failed run drops both.
    ref.start = base;
    const char16_t* r = ref.Run(base, pattern.c_str());
    if (!captures) return {r ? r - base : -1, -1, -1};
    if (!r) return {-1, -1, -1};
    return {r - base, ref.start - base, (ref.end ? ref.end : r) - base};
}

struct WildCase {
    const char* why;
    U16 text;
    U16 pattern;
    bool captures;
    bool ignoreCase;
    WildOutcome expected;
};

TEST(VqnWildMatchTest, TableOfPatterns) {
    // The expected values are the result, the start and the end as offsets. For a[b*]c on abbbc
    // the opening mark is met at 1, the star then searches c and finds it at 4, which becomes the
    // end, and the match stops at 5.
    const WildCase cases[] = {
        {"star after prefix, ignore case", u"Times New Roman", u"times*", false, true, {15, -1, -1}},
        {"question mark", u"Times New Roman", u"T?mes*", false, false, {15, -1, -1}},
        {"no match", u"Times New Roman", u"Arial*", false, true, {-1, -1, -1}},
        {"case kept without ignore case", u"Times", u"times", false, false, {-1, -1, -1}},
        {"star searches exactly even ignoring case", u"Times New", u"Times*new", false, true, {-1, -1, -1}},
        {"capture marks", u"abbbc", u"a[b*]c", true, false, {5, 1, 4}},
        {"marks are literal without captures", u"a[b]", u"a[b]", false, false, {4, -1, -1}},
        {"capture defaults to the whole match", u"abc", u"a?c", true, false, {3, 0, 3}},
        {"partial match returns where it stopped", u"abcdef", u"abc", true, false, {3, 0, 3}},
        {"mark right after a star", u"xxyz", u"*[y]z", true, false, {4, 2, 3}},
        {"end mark after a final star", u"abc", u"a*]", true, false, {3, 0, 3}},
        {"backslash makes a star literal", u"a*b", u"a\\*b", false, false, {3, -1, -1}},
        {"escaped star is no wildcard", u"axb", u"a\\*b", false, false, {-1, -1, -1}},
        {"escaped unit after a star", u"xx?y", u"*\\?y", false, false, {4, -1, -1}},
        {"caret is a line feed", u"a\nb", u"a^b", false, false, {3, -1, -1}},
        {"dollar is a carriage return", u"a\rb", u"a$b", false, false, {3, -1, -1}},
        {"escaped caret is a caret", u"a^b", u"a\\^b", false, false, {3, -1, -1}},
        {"line ends in the text are skipped", u"a\r\nb", u"ab", false, false, {4, -1, -1}},
        {"trailing line ends after the pattern", u"ab\n\r", u"ab", false, false, {4, -1, -1}},
        {"other mismatches fail", u"a-b", u"ab", false, false, {-1, -1, -1}},
        {"text ends: a single star still matches", u"ab", u"ab*", false, false, {2, -1, -1}},
        {"text ends: more pattern fails", u"ab", u"abc", false, false, {-1, -1, -1}},
        {"text ends: two stars fail", u"ab", u"ab**", false, false, {-1, -1, -1}},
        {"star needs the whole rest", u"abcab", u"*b", false, false, {5, -1, -1}},
        {"star with no whole match", u"abcXdef", u"a*c", false, false, {-1, -1, -1}},
        {"first occurrence wins the capture", u"abab", u"*[ab", true, false, {4, 2, 4}},
        {"ignore case for accented letters", u"\u00C9T\u00C9", u"\u00E9t\u00E9", false, true, {3, -1, -1}},
        {"empty pattern", u"abc", u"", false, false, {0, -1, -1}},
        {"empty text and star", u"", u"*", false, false, {0, -1, -1}},
        {"trailing backslash escapes nothing", u"ab", u"ab\\", false, false, {2, -1, -1}},
    };
    for (const WildCase& c : cases) {
        SCOPED_TRACE(c.why);
        const WildOutcome got = EngineMatch(c.text, c.pattern, c.captures, c.ignoreCase);
        EXPECT_EQ(got.result, c.expected.result);
        EXPECT_EQ(got.start, c.expected.start);
        EXPECT_EQ(got.end, c.expected.end);
        const WildOutcome rule = ByRule(c.text, c.pattern, c.captures, c.ignoreCase);
        EXPECT_TRUE(got == rule) << "rule gives " << rule.result << " " << rule.start << " " << rule.end;
    }
    EXPECT_EQ(vqnWildMatchAll(P(U16(u"Times New Roman")), P(U16(u"times*")), 1), 1);
    EXPECT_EQ(vqnWildMatchAll(P(U16(u"Times New Roman")), P(U16(u"T?mes*")), 0), 1);
    EXPECT_EQ(vqnWildMatchAll(P(U16(u"Times New Roman")), P(U16(u"Arial*")), 1), 0);
    EXPECT_EQ(vqnWildMatch(nullptr, P(U16(u"*")), nullptr, nullptr, 0), nullptr);
    // One capture output alone is cleared and marks stay literal.
    const std::uint16_t* only = P(U16(u"x"));
    const U16 text = u"a[b";
    EXPECT_EQ(vqnWildMatch(P(text), P(U16(u"a[b")), &only, nullptr, 0), P(text) + 3);
    EXPECT_EQ(only, nullptr);
}

// The iterative matcher against the recursive rule on many small random
// cases, results and captures alike.
TEST(VqnWildMatchTest, SameResultsAndCapturesAsTheRecursiveRule) {
    // The seed is fixed, so a failing case number leads to the same text and pattern on the next
    // run.
    std::mt19937 random(1234);
    const char16_t textUnits[] = u"abA\n\r*?";
    const char16_t patternUnits[] = u"abA*?[]\\^$\n";
    int matched = 0;
    for (int i = 0; i < 40000; ++i) {
        U16 text, pattern;
        const int textLength = static_cast<int>(random() % 9);
        // Eight text units and seven pattern units at most keep the exponential rule fast. The
        // moduli 7 and 11 are the unit counts of the two alphabets without their terminators.
        const int patternLength = static_cast<int>(random() % 8);
        for (int k = 0; k < textLength; ++k) text.push_back(textUnits[random() % 7]);
        for (int k = 0; k < patternLength; ++k) pattern.push_back(patternUnits[random() % 11]);
        const bool captures = random() % 2;
        const bool ignoreCase = random() % 2;
        const WildOutcome got = EngineMatch(text, pattern, captures, ignoreCase);
        const WildOutcome rule = ByRule(text, pattern, captures, ignoreCase);
        if (got.result >= 0) ++matched;
        ASSERT_TRUE(got == rule) << "case " << i << ": got " << got.result << " " << got.start << " " << got.end
                                 << ", rule " << rule.result << " " << rule.start << " " << rule.end;
    }
    // Agreement on failed matches alone would prove little, so more than a tenth of the cases must
    // really match.
    EXPECT_GT(matched, 4000);
}

// Fifteen stars over 20,000 a's and no b: the recursive rule would try every
// way of placing the stars; the iterative one gives up after one pass.
TEST(VqnWildMatchTest, ManyStarsOverALongRunFinish) {
    const U16 text(20000, u'a');
    const U16 pattern = u"*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b";
    const std::uint16_t* start = nullptr;
    const std::uint16_t* end = nullptr;
    EXPECT_EQ(vqnWildMatch(P(text), P(pattern), &start, &end, 1), nullptr);
    EXPECT_EQ(start, nullptr);
    EXPECT_EQ(end, nullptr);
    const U16 withB = text + u"b";
    EXPECT_EQ(vqnWildMatchAll(P(withB), P(pattern), 0), 1);
    // A pattern far longer than the old 259-unit work copy is matched whole.
    const U16 longPattern = U16(400, u'a') + u"*";
    EXPECT_EQ(vqnWildMatchAll(P(text), P(longPattern), 0), 1);
    // One a short: the 400 literal units run out of text before the star is reached.
    EXPECT_EQ(vqnWildMatchAll(P(U16(399, u'a')), P(longPattern), 0), 0);
}

TEST(VqnFindBestMatchTest, LongestMatchingPatternWins) {
    int times = 1, timesNew = 2, arial = 3, sameLength = 4;
    // The list is built from its tail, so the search order is e1 to e4. TIMES NEW* is as long as
    // Times New* and matches too when case is ignored, but it stands later, and the earlier of two
    // equals wins.
    VqnNamePattern e4{const_cast<char*>("TIMES NEW*"), &sameLength, nullptr};
    VqnNamePattern e3{const_cast<char*>("Arial*"), &arial, &e4};
    VqnNamePattern e2{const_cast<char*>("Times New*"), &timesNew, &e3};
    VqnNamePattern e1{const_cast<char*>("Times*"), &times, &e2};
    EXPECT_EQ(vqnFindBestMatch(&e1, "Times New Roman"), &timesNew);
    EXPECT_EQ(vqnFindBestMatch(&e1, "times roman"), &times);
    EXPECT_EQ(vqnFindBestMatch(&e1, "Helvetica"), nullptr);
    EXPECT_EQ(vqnFindBestMatch(nullptr, "Times"), nullptr);
}

struct SortRecord {
    int key;
    char padding[200];  // over 128 bytes: the temporary comes from the heap
};

TEST(ShellSortTest, SortsLikeStdSortForManySizes) {
    std::mt19937 random(99);
    for (std::size_t count : {0u, 1u, 2u, 3u, 4u, 5u, 11u, 12u, 100u, 1001u}) {
        std::vector<int> values(count);
        // Just 50 different values, so the larger sizes are full of equal keys. The comparison may
        // subtract, since the differences stay within -49 to 49.
        for (int& v : values) v = static_cast<int>(random() % 50);
        std::vector<int> expected(values);
        std::sort(expected.begin(), expected.end());
        shell_sort(values.data(), count, sizeof(int), [](const void* a, const void* b) {
            return *static_cast<const int*>(a) - *static_cast<const int*>(b);
        });
        EXPECT_EQ(values, expected) << count;

        std::vector<SortRecord> records(count);
        for (std::size_t i = 0; i < count; ++i) {
            records[i].key = static_cast<int>(random() % 1000);
            // The text repeats the key, so a record that was moved only in part is found below.
            std::snprintf(records[i].padding, sizeof records[i].padding, "%d", records[i].key);
        }
        shell_sort(records.data(), count, sizeof(SortRecord), [](const void* a, const void* b) {
            return static_cast<const SortRecord*>(a)->key - static_cast<const SortRecord*>(b)->key;
        });
        for (std::size_t i = 0; i < count; ++i) {
            if (i) {
                EXPECT_LE(records[i - 1].key, records[i].key);
            }
            EXPECT_EQ(std::to_string(records[i].key), records[i].padding);
        }
    }
}

TEST(CaseCompareTest, LoweredBytesAndRawDifferences) {
    EXPECT_EQ(vqnStrCaseCmp("Helvetica", "HELVETICA"), 0);
    EXPECT_EQ(vqnStrCaseCmp("abc", "ABD"), 'c' - 'd');
    EXPECT_EQ(vqnStrCaseCmp("ab", "AB-"), -'-');  // the terminator takes part
    EXPECT_EQ(vqnStrCaseCmp("\xC9t\xC9", "\xE9T\xE9"), 0);  // Latin-1 bytes as code points
    EXPECT_EQ(vqnStrNCaseCmp("ABCx", "abcy", 3), 0);
    EXPECT_EQ(vqnStrNCaseCmp("ABCx", "abcy", 4), 'x' - 'y');
    // The raw difference is 120 - 89 = 31, while the lowered letters would give -1, so the sign is
    // no guide to case-insensitive order.
    EXPECT_EQ(vqnStrNCaseCmp("Ax", "aY", 2), 'x' - 'Y');  // raw bytes at the difference
    EXPECT_EQ(vqnStrNCaseCmp("a", "a", 100), 0);
    char text[] = "MiXeD \xC9";
    vqnStrLower(text);
    EXPECT_STREQ(text, "mixed \xE9");
    const char* hay = "Arial Bold Italic";
    EXPECT_EQ(vqnStrCaseStr(hay, "BOLD"), hay + 6);
    EXPECT_EQ(vqnStrCaseStr(hay, ""), nullptr);
    EXPECT_EQ(vqnStrCaseStr(nullptr, "a"), nullptr);
    EXPECT_EQ(vqnStrCaseStr(hay, "Italics"), nullptr);
}

TEST(SmallUtilityTest, HexAsciiCopiesSubsetTags) {
    EXPECT_EQ(vqnHexValue('0'), 0);
    EXPECT_EQ(vqnHexValue('9'), 9);
    EXPECT_EQ(vqnHexValue('a'), 10);
    EXPECT_EQ(vqnHexValue('F'), 15);
    EXPECT_EQ(vqnHexValue('g'), -1);
    EXPECT_EQ(vqnHexValue('/'), -1);
    EXPECT_EQ(vqnIsAscii("plain ~"), 1);
    EXPECT_EQ(vqnIsAscii("del\x7F"), 0);
    EXPECT_EQ(vqnIsAscii(nullptr), 0);

    char out[6];
    EXPECT_EQ(vqnStrCopy(out, sizeof out, "abc"), 3u);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(vqnStrCopy(out, sizeof out, "abcdefgh"), 5u);  // cut to the buffer
    EXPECT_STREQ(out, "abcde");
    EXPECT_EQ(vqnStrCopy(out, sizeof out, nullptr), 0u);
    // This copy is given no buffer size. It writes its terminator after the counted characters, so
    // a limit of 3 needs four bytes.
    EXPECT_EQ(vqnStrNCopy(out, "abcdef", 3), 3u);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(vqnStrNCopy(out, "ab", 4), 2u);
    EXPECT_STREQ(out, "ab");

    EXPECT_STREQ(vqnSkipSubsetTag("ABCDEF+Helvetica"), "Helvetica");
    // FPEF alone after the tag keeps the whole name, while FPEFX is an ordinary name and loses its
    // tag.
    EXPECT_STREQ(vqnSkipSubsetTag("ABCDEF+FPEF"), "ABCDEF+FPEF");
    EXPECT_STREQ(vqnSkipSubsetTag("ABCDEF+FPEFX"), "FPEFX");
    EXPECT_STREQ(vqnSkipSubsetTag("Helvetica"), "Helvetica");
    EXPECT_STREQ(vqnSkipSubsetTag("ABCDEF+"), "");
    EXPECT_STREQ(vqnSkipSubsetTag("ABCDE+X"), "ABCDE+X");
}

TEST(StripTest, SpacesAndAlnumKeepTextThatIsNotUtf8) {
    struct Case {
        const char* in;
        const char* spaces;
        const char* alnum;
    };
    const Case cases[] = {
        {"Times New Roman", "TimesNewRoman", "TimesNewRoman"},
        {"Caf\xC3\xA9 Cr\xC3\xA8me-1", "Caf\xC3\xA9" "Cr\xC3\xA8me-1", "Caf\xC3\xA9" "Cr\xC3\xA8me1"},
        {"\xE6\xBC\xA2 \xE5\xAD\x97", "\xE6\xBC\xA2\xE5\xAD\x97", "\xE6\xBC\xA2\xE5\xAD\x97"},
        // Latin-1 text: unchanged, wherever the 0xE9 stands.
        {"caf\xE9", "caf\xE9", "caf\xE9"},
        {"caf\xE9 au lait", "caf\xE9 au lait", "caf\xE9 au lait"},
        // Four-byte UTF-8 has no form here: unchanged rather than mangled.
        {"a \xF0\x9F\x98\x80", "a \xF0\x9F\x98\x80", "a \xF0\x9F\x98\x80"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        // Both functions edit in place, so each gets its own copy. Their result can be shorter
        // than the string's size, which is why it is read back through c_str, up to the new
        // terminator.
        std::string a = c.in, b = c.in;
        vqnStripSpaces(a.data());
        vqnStripToAlnum(b.data());
        EXPECT_EQ(std::string(a.c_str()), c.spaces);
        EXPECT_EQ(std::string(b.c_str()), c.alnum);
    }
    vqnStripSpaces(nullptr);
}

char* DupText(const char* s) { return vqnStrdup(s); }

// File-level because the release callback is a plain function pointer, and a lambda that captured
// a local count would not convert to one.
int g_released = 0;

TEST(SharedRecordFreeTest, EveryOwnedBlockIsFreedOnce) {
    // LeakSanitizer reports whatever is left; a double free is an ASan report.
    vqnPtrArrayFree(nullptr);
    auto* array = static_cast<VqnPtrArray*>(std::malloc(sizeof(VqnPtrArray) + 2 * sizeof(void*)));
    array->count = 3;
    for (int i = 0; i < 3; ++i) array->blocks[i] = std::malloc(8);
    vqnPtrArrayFree(array);

    vqnItemTableFree(nullptr);
    auto* table = static_cast<VqnItemTable*>(std::calloc(1, sizeof(VqnItemTable)));
    // Static storage, so a free of the borrowed item's data would be reported.
    static char unowned[4];
    // Three kinds of ownership: data freed because ownsData is set, data handed to a release
    // callback, and data left alone because neither is given. The item records themselves are heap
    // blocks in each case.
    auto* owned = static_cast<VqnItem*>(std::calloc(1, sizeof(VqnItem)));
    owned->data = std::malloc(16);
    owned->ownsData = 1;
    auto* released = static_cast<VqnItem*>(std::calloc(1, sizeof(VqnItem)));
    released->data = std::malloc(16);
    released->release = [](void* data) {
        ++g_released;
        std::free(data);
    };
    auto* borrowed = static_cast<VqnItem*>(std::calloc(1, sizeof(VqnItem)));
    borrowed->data = unowned;
    table->items[0] = owned;
    table->items[1] = released;
    table->items[2] = borrowed;
    table->count = 3;
    for (int i = 0; i < 3; ++i) {
        auto* node = static_cast<VqnItemNode*>(std::malloc(sizeof(VqnItemNode)));
        node->next = table->nodes;
        table->nodes = node;
    }
    vqnItemTableFree(table);
    EXPECT_EQ(g_released, 1);

    vqnAttrListFree(vqnEmptyAttrList());
    VqnAttr* attrs = vqnAttrListAlloc(2);
    ASSERT_NE(attrs, nullptr);
    static char constant[] = "constant";
    // The constant text is marked as owned nowhere, so only the flagged half of each pair may be
    // freed: the name in the first, the value in the second.
    attrs[0] = {DupText("name"), constant};
    attrs[1] = {constant, DupText("value")};
    std::uint8_t* flags = vqnAttrListFlags(attrs);
    flags[0] = kVqnOwnsName;
    flags[1] = kVqnOwnsValue;
    vqnAttrListFree(attrs);
}

VqnNodeEntry* NewEntry(std::uint32_t flags) {
    auto* e = static_cast<VqnNodeEntry*>(std::calloc(1, sizeof(VqnNodeEntry)));
    e->flags = flags;
    e->textSize = 16;
    e->text = static_cast<char*>(std::calloc(1, 16));
    std::strcpy(e->text, "inside");
    e->name = (flags & kVqnOwnsName) ? DupText("owned") : e->text;
    e->value = (flags & kVqnOwnsValue) ? e->text : nullptr;  // owned but inside the text block
    e->attrs = vqnEmptyAttrList();
    e->tableCount = 1;
    e->tables = static_cast<VqnStringTable*>(std::calloc(1, sizeof(VqnStringTable)));
    e->tables[0].count = 2;
    e->tables[0].strings = static_cast<char**>(std::calloc(2, sizeof(char*)));
    e->tables[0].strings[0] = DupText("own string");
    // No flag describes single strings, so this one differs from the one before it only by its
    // address inside the text block. Freeing it apart would be an invalid free.
    e->tables[0].strings[1] = e->text + 2;
    return e;
}

TEST(SharedRecordFreeTest, NodeTreesOfAnyDepthAndReferences) {
    vqnNodeTreeFree(nullptr);
    // A left spine deep enough to overflow a recursive free.
    VqnNodeEntry* root = nullptr;
    for (int i = 0; i < 200000; ++i) {
        // The flags alternate so that names and values of either kind occur along the spine, and
        // each third entry gets a right child with both flags: 66,667 of them.
        VqnNodeEntry* e = NewEntry(i % 2 ? kVqnOwnsName : kVqnOwnsValue);
        e->left = root;
        if (i % 3 == 0) e->right = NewEntry(kVqnOwnsName | kVqnOwnsValue);
        root = e;
    }
    vqnNodeTreeFree(root);

    // A reference entry shares its tables and text with the entry it refers to.
    VqnNodeEntry* target = NewEntry(kVqnOwnsName);
    auto* reference = static_cast<VqnNodeEntry*>(std::calloc(1, sizeof(VqnNodeEntry)));
    reference->flags = kVqnNodeReference;
    reference->tables = target->tables;
    reference->tableCount = target->tableCount;
    reference->text = target->text;
    reference->textSize = target->textSize;
    // This list is made for the reference itself, unlike the tables and text, and has to be
    // released with it.
    reference->attrs = vqnAttrListAlloc(0);
    // The reference hangs below its target, so one call frees both and must release the shared
    // tables and text once.
    target->left = reference;
    vqnNodeTreeFree(target);
}

}  // namespace
