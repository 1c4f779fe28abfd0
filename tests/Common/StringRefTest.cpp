/*
 * Checks the non-owning text view against fixed examples, tables of cases and random texts. The
 * table-driven parts pair a case struct with a parameterised test, so a new edge case is one more
 * row. Results that are views are copied to std::string before their text is compared, because the
 * views point into text they do not own. The random parts use a fixed seed and compare with a
 * search built on std::string, so a failing round can be repeated. Where two operations look
 * alike, such as splitting and tokenizing, the rows record how they differ on empty and trailing
 * pieces.
 */
#include "Common/StringRef.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kzr {
namespace {

// Copies the pieces out so that a whole vector can be compared by content and printed readably on
// failure. The order and the empty pieces are kept.
std::vector<std::string> Strings(const std::vector<StringRef>& views) {
    std::vector<std::string> out;
    for (StringRef v : views) out.push_back(v.ToString());
    return out;
}

TEST(StringRef, NormalFormAndAccess) {
    const char text[] = "abc";
    // Either half of an empty view decides for both: a zero length drops the pointer, and a null
    // pointer drops the length of 5. Code may test one of the two on a freshly built view.
    const StringRef zero_length(text, 0u);
    EXPECT_EQ(zero_length.data(), nullptr);
    const StringRef null_pointer(nullptr, 5u);
    EXPECT_EQ(null_pointer.size(), 0u);
    StringRef v(text, 3u);
    v.Skip(3);  // may leave a non-null pointer with size 0: still empty
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(StringRef("xyz").Front(), 'x');
    EXPECT_EQ(StringRef("xyz").Back(), 'z');
    // Front() on an empty view yields a zero byte instead of reading through the null pointer.
    EXPECT_EQ(StringRef().Front(), 0u);
    EXPECT_STREQ(CStringRef().c_str(), "");
    EXPECT_EQ(StringRef().ToString(), "");
}

TEST(StringRef, OrderingsDiffer) {
    // Compare() looks at the lengths before the bytes, so "b" (1) comes before "aa" (2), while
    // operator< puts "aa" first. The two orders must not be mixed within one sorted sequence.
    EXPECT_LT(StringRef("b").Compare("aa"), 0);  // shorter first
    EXPECT_TRUE(StringRef("aa") < StringRef("b"));  // lexicographic
    EXPECT_TRUE(StringRef("ab") < StringRef("abc"));
    EXPECT_FALSE(StringRef("abc") < StringRef("abc"));
    // 0xFF counts as 255 and 'a' as 97. With a signed char the first would be -1 and the result
    // would flip.
    EXPECT_TRUE(StringRef("\xff") > StringRef("a"));  // bytes compare unsigned
    EXPECT_EQ(StringRef("abc").Compare("abc"), 0);
    EXPECT_GT(StringRef("abd").Compare("abc"), 0);
    EXPECT_EQ(StringRef("abcd").CommonPrefixLength("abxy"), 2u);
}

TEST(StringRef, EqualsIgnoring) {
    const StringRef set(" _-.");
    // Both sides skip the bytes of the set, so each reduces to "TimesNewRoman" although the
    // separators differ in kind and place.
    EXPECT_TRUE(StringRef("Times New Roman").EqualsIgnoring("Times-NewRoman", set));
    // Tested in both directions, since the unmatched "Bold" may be left over on either side once
    // the shorter text has run out.
    EXPECT_FALSE(StringRef("Arial").EqualsIgnoring("Arial Bold", set));
    EXPECT_FALSE(StringRef("Arial Bold").EqualsIgnoring("Arial", set));
    EXPECT_TRUE(StringRef(" Arial_").EqualsIgnoring("Arial", set));
    EXPECT_FALSE(StringRef("a b").EqualsIgnoring("ab", ""));  // empty set: plain equality
}

TEST(StringRef, HashUsesSeedAndEmptyIsZero) {
    EXPECT_EQ(StringRef().Hash(), 0u);
    EXPECT_EQ(StringRef("").Hash(), 0u);
    // The two views have different addresses and equal bytes, so the hash has to come from the
    // content.
    EXPECT_EQ(StringRef("abc").Hash(), StringRef(std::string("abc")).Hash());
    EXPECT_NE(StringRef("abc").Hash(), StringRef("abd").Hash());
}

TEST(StringRef, FindMatchesStdStringOnRandomText) {
    // Both search strategies (short and long needles) against std::string::find.
    std::mt19937 rng(7);
    for (int round = 0; round < 3000; ++round) {
        // The text has 0 to 59 bytes and the needle 1 to 9, so needles longer than the text occur
        // too. With three letters in use, matches and near matches are frequent.
        std::string hay(rng() % 60, 'a'), needle(1 + rng() % 9, 'a');
        for (char& c : hay) c = static_cast<char>('a' + rng() % 3);
        for (char& c : needle) c = static_cast<char>('a' + rng() % 3);
        const std::size_t expect = hay.find(needle);
        const UInt32 got = StringRef(hay).Find(StringRef(needle));
        // The two classes have their own "not found" constants, so std::string's is translated
        // before comparing.
        ASSERT_EQ(got, expect == std::string::npos ? StringRef::npos : expect) << hay << " / " << needle;
        // The start runs from 0 to size + 1, which covers both the end itself and one position
        // past it.
        const UInt32 from = static_cast<UInt32>(rng() % (hay.size() + 2));
        const std::size_t expect_from = from > hay.size() ? std::string::npos : hay.find(needle, from);
        ASSERT_EQ(StringRef(hay).Find(StringRef(needle), from),
                  expect_from == std::string::npos ? StringRef::npos : expect_from);
    }
}

TEST(StringRef, FindEdges) {
    const StringRef s("hello world");
    // An empty needle matches at once, at the start position.
    EXPECT_EQ(s.Find(StringRef()), 0u);
    EXPECT_EQ(StringRef("ab").Find("abc"), StringRef::npos);
    EXPECT_EQ(s.Find('o'), 4u);
    // "hello world" has an 'o' at 4 and at 7. Starting at 5 passes the first one, and starting at
    // 11, the length, leaves nothing to search.
    EXPECT_EQ(s.Find('o', 5), 7u);
    EXPECT_EQ(s.Find('o', 11), StringRef::npos);
    EXPECT_EQ(s.RFind('o'), 7u);
    EXPECT_EQ(s.Count('l'), 3u);
    // The third argument is an end position that the whole match must respect: "world" covers 6 to
    // 10, so a limit of 11 admits it and 10 does not. A limit beyond the text, such as 1024, is
    // allowed.
    EXPECT_EQ(s.Find("world", 0, 11), 6u);
    EXPECT_EQ(s.Find("world", 0, 10), StringRef::npos);  // window too short
    EXPECT_EQ(s.Find("<?xml", 0, 1024), StringRef::npos);
    EXPECT_EQ(s.Find("o", 5, 3), StringRef::npos);       // start beyond limit
    EXPECT_EQ(s.Find("world!!", 0, 100), StringRef::npos);
    EXPECT_TRUE(s.StartsWith("") && s.EndsWith(""));
    EXPECT_TRUE(s.StartsWith("hell") && s.EndsWith("rld"));
    EXPECT_FALSE(StringRef().StartsWith('a'));
    EXPECT_TRUE(s.StartsWithAnyOf("xyh"));
    EXPECT_TRUE(s.Contains("lo w") && !s.Contains('z'));
}

TEST(StringRef, FindBetween) {
    const StringRef s("key=( value );rest");
    // The text between the marks is " value ", and the third argument names the bytes trimmed from
    // it. An empty closing mark means everything up to the end, and a missing mark gives an empty
    // result.
    EXPECT_EQ(s.FindBetween("(", ")", " ").ToString(), "value");
    EXPECT_EQ(s.FindBetween("(", "", " ").ToString(), " value );rest");  // untrimmed
    EXPECT_TRUE(s.FindBetween("[", "]", " ").empty());
    EXPECT_TRUE(s.FindBetween("(", "]", " ").empty());
    EXPECT_TRUE(StringRef("abc(").FindBetween("(", ")", "").empty());
}

TEST(StringRef, Consuming) {
    StringRef s("<<name>>");
    EXPECT_TRUE(s.Consume("<<"));
    // A failed Consume() leaves the view as it was. The single "<" is not found before "name>>",
    // and the later check still sees the full name.
    EXPECT_FALSE(s.Consume("<"));
    EXPECT_TRUE(s.ConsumeBack(">>"));
    EXPECT_EQ(s.ToString(), "name");
    EXPECT_EQ(s.PopFront(), 'n');
    // After PopFront() the view is "ame". TakeFront(2) returns "am" and moves the view on to "e".
    EXPECT_EQ(s.TakeFront(2).ToString(), "am");
    EXPECT_EQ(s.ToString(), "e");
    StringRef t("ab:cd");
    // The separator stays at the front of the rest, so the caller has to step over it. Without a
    // separator the whole view is taken.
    EXPECT_EQ(t.TakeUntil(':').ToString(), "ab");
    EXPECT_EQ(t.ToString(), ":cd");
    StringRef u("xy");
    EXPECT_EQ(u.TakeUntil(':').ToString(), "xy");
    EXPECT_TRUE(u.empty());
    EXPECT_EQ(u.PopFront(), 0u);
    StringRef w("abc");
    // Asking for 10 of 3 bytes is cut down to 3, so the length cannot wrap below zero.
    w.DropBackAtMost(10);
    EXPECT_TRUE(w.empty());
}

TEST(StringRef, SubStrAndTrim) {
    const StringRef s("abcdef");
    // A negative start counts from the end: 6 - 3 = 3 gives "def". One that reaches before the
    // text, such as -10, is moved to 0 and the count of 2 still applies in full.
    EXPECT_EQ(s.SubStr(-3).ToString(), "def");
    EXPECT_TRUE(s.SubStr(6, 1).empty());
    EXPECT_EQ(s.SubStr(-10, 2).ToString(), "ab");
    EXPECT_EQ(s.SubStr(2, 2).ToString(), "cd");
    EXPECT_EQ(StringRef("xxaxx").Trim('x').ToString(), "a");
    EXPECT_EQ(StringRef(" \tab \n").Trim(" \t\n").ToString(), "ab");
    EXPECT_EQ(StringRef(" ab ").TrimLeft(" ").ToString(), "ab ");
    EXPECT_EQ(StringRef(" ab ").TrimRight(" ").ToString(), " ab");
    // With an empty set no byte qualifies for trimming, so the blanks remain.
    EXPECT_EQ(StringRef(" ab ").Trim("").ToString(), " ab ");
    EXPECT_TRUE(StringRef("   ").Trim(" ").empty());
}

struct SplitCase {
    const char* text;
    std::vector<std::string> pieces;
};

class StringRefSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(StringRefSplit, Pieces) {
    EXPECT_EQ(Strings(StringRef(GetParam().text).Split(',')), GetParam().pieces);
}

// Inner and leading empty pieces are kept, but one after a final comma is dropped: "a," gives one
// piece. An empty text still yields one empty piece, unlike the tokenizer below, which yields
// none.
INSTANTIATE_TEST_SUITE_P(Cases, StringRefSplit,
                         ::testing::Values(SplitCase{"a,,b", {"a", "", "b"}}, SplitCase{",a", {"", "a"}},
                                           SplitCase{"a,", {"a"}}, SplitCase{",", {""}},
                                           SplitCase{"", {""}}, SplitCase{"abc", {"abc"}}));

TEST(StringRef, SplitAt) {
    auto p = StringRef("k=v=w").SplitAt('=');
    EXPECT_EQ(p.first.ToString(), "k");
    // Just the first separator splits, so the value keeps its own "=".
    EXPECT_EQ(p.second.ToString(), "v=w");
    p = StringRef("kv").SplitAt('=');
    EXPECT_EQ(p.first.ToString(), "kv");
    EXPECT_TRUE(p.second.empty());
    p = StringRef("a::b").SplitAt("::");
    EXPECT_EQ(p.first.ToString() + "|" + p.second.ToString(), "a|b");
    // An empty delimiter is found at position 0, as with Find(), so the first part is empty and
    // the second is the whole text.
    p = StringRef("ab").SplitAt(StringRef());
    EXPECT_TRUE(p.first.empty());
    EXPECT_EQ(p.second.ToString(), "ab");
}

TEST(StringRef, SplitAtCaseChange) {
    // A split falls between a small letter and a capital, or before the last capital of a run when
    // a small letter follows: "XMLParser" splits at 3, before "Pa". "Abc" stays whole, as a split
    // before its only capital would leave an empty first part.
    const std::vector<std::pair<const char*, std::pair<std::string, std::string>>> cases = {
        {"fooBar", {"foo", "Bar"}}, {"XMLParser", {"XML", "Parser"}}, {"ABc", {"A", "Bc"}},
        {"Abc", {"Abc", ""}},       {"a", {"a", ""}},                {"ArialBold", {"Arial", "Bold"}}};
    for (const auto& c : cases) {
        const auto p = StringRef(c.first).SplitAtCaseChange();
        EXPECT_EQ(p.first.ToString(), c.second.first) << c.first;
        EXPECT_EQ(p.second.ToString(), c.second.second) << c.first;
    }
}

struct TokenizerCase {
    const char* text;
    const char* delimiter;
    const char* trim;
    // The rows show the effect: "a>>b" loses its empty token with 1 and keeps it with 0. In " a >
    // > b " with 3 the middle token is a blank before trimming, so it survives as an empty one.
    UInt32 flags;
    std::vector<std::string> tokens;
};

class Tokenizer : public ::testing::TestWithParam<TokenizerCase> {};

TEST_P(Tokenizer, YieldsTokens) {
    const TokenizerCase& c = GetParam();
    StringRefTokenizer t(c.text, c.delimiter, c.trim, c.flags);
    std::vector<std::string> got;
    // The tokenizer stands on its first token from construction on, so the token is read before
    // Next(). Without this check an empty text would add a token that does not exist.
    if (t.HasToken()) {
        do got.push_back(t.Token().ToString());
        while (t.Next());
    }
    EXPECT_EQ(got, c.tokens);
    // Once exhausted, the tokenizer stays so: the token is empty and a further Next() still
    // reports false.
    EXPECT_TRUE(t.Token().empty());
    EXPECT_FALSE(t.Next());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Tokenizer,
    ::testing::Values(TokenizerCase{"a>>b", ">", "", 1, {"a", "b"}},
                      TokenizerCase{"a>>b", ">", "", 0, {"a", "", "b"}},
                      TokenizerCase{" a > > b ", ">", " ", 3, {"a", "", "b"}},
                      TokenizerCase{">>a", ">", "", 3, {"a"}},
                      TokenizerCase{">>a", ">", "", 2, {"", "a"}},
                      TokenizerCase{"a>", ">", "", 0, {"a"}},        // no final empty token
                      TokenizerCase{"", ">", "", 0, {}},
                      TokenizerCase{"a::b::c", "::", "", 0, {"a", "b", "c"}}));

// ------------------------------------------------------------- byte sets

struct FindFirstOfCase {
    const char* what;
    // Text and set are std::string and not const char*, because one row holds a zero byte that
    // would end a C string early.
    std::string text;
    std::string set;
    UInt32 start;
    UInt32 expected;
};

// A ten-byte set of letters whose OR is 0x7F, and sets around the eight-byte
// boundary where the search changes method.
const FindFirstOfCase kFindFirstOfCases[] = {
    {"empty set", "abc", "", 0, StringRef::npos},
    {"start at end", "abc", "c", 3, StringRef::npos},
    {"start past end", "abc", "c", 7, StringRef::npos},
    {"empty text", "", "abc", 0, StringRef::npos},
    {"small set, first hit", "key=value;x", ";=", 0, 3},
    {"small set, from start", "key=value;x", ";=", 4, 9},
    {"eight bytes", "hello world", "12345678", 0, StringRef::npos},
    {"eight bytes, hit", "hello 7", "12345678", 0, 6},
    {"nine bytes, hit on last member", "hello 9", "123456789", 0, 6},
    {"repeated members", "abcz", "zzzzzzzzzzzz", 0, 3},
    {"high-bit byte in a ten-byte set", "pq \xE9", "abcdefgh\xE9i", 0, 3},
    {"high-bit byte found", "xyz\xE9", "ABCDEFGH\xE9I", 0, 3},
    {"mask rejects, sorted copy misses", "zzz", "abcdefghij", 0, StringRef::npos},
    {"mask admits, search misses", "ccc", "abdefghijk", 0, StringRef::npos},
    {"zero byte in the set", std::string("ab\0c", 4), std::string("xyz\0uvwtsr", 10), 0, 2},
};

class FindFirstOfTest : public ::testing::TestWithParam<FindFirstOfCase> {};

TEST_P(FindFirstOfTest, Index) {
    const FindFirstOfCase& c = GetParam();
    EXPECT_EQ(StringRef(c.text).FindFirstOf(c.set, c.start), c.expected) << c.what;
    // ContainsAnyOf() takes no start, so it is compared with a search from 0 and not from the
    // row's own start.
    EXPECT_EQ(StringRef(c.text).ContainsAnyOf(c.set), StringRef(c.text).FindFirstOf(c.set, 0) != StringRef::npos)
        << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, FindFirstOfTest, ::testing::ValuesIn(kFindFirstOfCases));

TEST(StringRefByteSet, LargeSetsAgreeWithPlainSearch) {
    // Sets of every size up to 300 bytes (past the 128 on the stack), drawn
    // from all byte values, against a set-membership loop.
    std::mt19937 random(7);
    std::string text;
    // The cast keeps the low eight bits, so zero bytes and bytes above 0x7F can turn up. The text
    // is fixed before the loop, and from there on only the set changes.
    for (int i = 0; i < 64; ++i) text.push_back(static_cast<char>(random()));
    for (int size = 1; size <= 300; ++size) {
        std::string set;
        // Bytes are drawn independently, so larger sets contain repeats. A one-byte set hits the
        // 64-byte text about one time in five, while the largest sets hit almost at once, so both
        // outcomes are exercised.
        for (int i = 0; i < size; ++i) set.push_back(static_cast<char>(random()));
        UInt32 expected = StringRef::npos;
        for (UInt32 i = 0; i < text.size() && expected == StringRef::npos; ++i) {
            if (set.find(text[i]) != std::string::npos) expected = i;
        }
        ASSERT_EQ(StringRef(text).FindFirstOf(set, 0), expected) << size;
    }
}

struct SplitAtAnyOfCase {
    const char* text;
    const char* set;
    const char* token;
    const char* rest;
};

// Separators before the token and the whole run after it are swallowed, but the rest is not
// examined further: "a, ;b c" leaves "b c" with its blank, although a blank is in the set.
const SplitAtAnyOfCase kSplitAtAnyOfCases[] = {
    {",,a,,b", ",", "a", "b"},
    {"a b", " ", "a", "b"},
    {"a", ",", "a", ""},
    {"", ",", "", ""},
    {",,,", ",", "", ""},
    {"a,", ",", "a", ""},
    {"a, ;b c", ", ;", "a", "b c"},
    {"  x\t\ny z", " \t\n", "x", "y z"},
};

class SplitAtAnyOfTest : public ::testing::TestWithParam<SplitAtAnyOfCase> {};

TEST_P(SplitAtAnyOfTest, TokenAndRest) {
    const SplitAtAnyOfCase& c = GetParam();
    const auto parts = StringRef(c.text).SplitAtAnyOf(c.set);
    EXPECT_EQ(parts.first.ToString(), c.token);
    EXPECT_EQ(parts.second.ToString(), c.rest);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitAtAnyOfTest, ::testing::ValuesIn(kSplitAtAnyOfCases));

TEST(StringRefByteSet, ConsumeUntilAnyOfLeavesTheSeparator) {
    StringRef source("key=value");
    EXPECT_EQ(source.ConsumeUntilAnyOf("=").ToString(), "key");
    EXPECT_EQ(source.ToString(), "=value");
    // A separator at the front gives an empty token and no progress.
    EXPECT_EQ(source.ConsumeUntilAnyOf("=").ToString(), "");
    EXPECT_EQ(source.ToString(), "=value");
    // The caller has to pass the separator itself. A loop without this step would get the same
    // empty token forever.
    source.Skip(1);
    // Without a separator the whole source is the token.
    EXPECT_EQ(source.ConsumeUntilAnyOf(";,").ToString(), "value");
    EXPECT_TRUE(source.empty());
    StringRef other("a;b");
    EXPECT_EQ(other.ConsumeUntilAnyOf("").ToString(), "a;b");  // empty set: nothing matches
}

}  // namespace
}  // namespace kzr

