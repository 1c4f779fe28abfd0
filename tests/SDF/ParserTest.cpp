// The tokenizer and object grammar: strings, names, numbers, arrays,
// dictionaries, keywords, the value stack and its accessors, the hooks of
// derived parsers and the repair scan.
#include "SDF/Parser.h"

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/WarningCapture.h"
#include "Filters/TestFilters.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/Indirect.h"
#include "SDF/ObjParser.h"
#include "SDF/OriginalStringNumber.h"
#include "SDF/ParserTestUtil.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::SDF {
namespace {

using test::Describe;
using test::ParserOver;

// What a call threw, if anything. The strings stay empty when nothing was thrown, and
// parse_exception tells the more specific type from the general one.
struct Report {
    bool thrown = false;
    bool parse_exception = false;
    std::string message;
    std::string condition;
};

// Handlers are tried in order, so the one for ParseException has to stand before the general one.
// Exceptions of other types are not caught and fail the test that made the call.
Report Catch(const std::function<void()>& call) {
    Report r;
    try {
        call();
    } catch (const ParseException& e) {
        r.thrown = r.parse_exception = true;
        r.message = e.GetMessage();
        r.condition = e.GetConditionalExpression();
    } catch (const Common::Exception& e) {
        r.thrown = true;
        r.message = e.GetMessage();
        r.condition = e.GetConditionalExpression();
    }
    return r;
}

// One object read by GetObj, as canonical text (or the error's message).
std::string ParseOne(Parser& p, const std::string& text) {
    std::string result;
    const Report r = Catch([&] {
        // GetObj answers false for a keyword and also at the end of the input, where the token is
        // empty. That is why the empty input is expected to give "keyword:" with nothing after it.
        if (!p.GetObj()) {
            result = "keyword:" + std::string(p.GetToken());
            return;
        }
        // A finished object leaves exactly one value: its elements, keys and operands must have
        // been folded into it.
        EXPECT_EQ(p.GetValueCount(), 1u) << text;
        // Taking the object off the stack makes the caller its owner, so it is deleted here and
        // not by the parser.
        std::unique_ptr<Obj> obj(p.TakeTopObj());
        result = Describe(obj.get());
    });
    return r.thrown ? "error:" + r.message : result;
}

// Reads with the base grammar in a parser of its own, so that no case sees the state another one
// left behind.
std::string ParseOne(const std::string& text) {
    ParserOver<> p(text);
    return ParseOne(*p, text);
}

// The expected text is either the object's canonical form, "keyword:" with the token, or "error:"
// with the message. The input ends at its first zero byte, so inputs that contain zeros are tested
// separately with an explicit length.
struct Case {
    const char* input;
    const char* expected;
};

class ObjectSyntax : public ::testing::TestWithParam<Case> {};

// Two traces: in (\0053) the escape takes the three digits 005, so the 3 after it is an ordinary
// character and the result is 05 33. In /A#4X the '#' is not followed by two hex digits, so it
// stays in the name as it is.
TEST_P(ObjectSyntax, ReadsAsExpected) {
    const Case& c = GetParam();
    EXPECT_EQ(ParseOne(c.input), c.expected) << "input: " << c.input;
}

// Literal strings: escapes, balanced parentheses and line ends.
INSTANTIATE_TEST_SUITE_P(LiteralStrings, ObjectSyntax,
                         ::testing::Values(Case{"(a(b)c)", "<6128622963>"},                   // nested parentheses kept
                                           Case{"(a\\\nb)", "<6162>"},                         // backslash LF continues the line
                                           Case{"(a\\\r\nb)", "<6162>"},                       // backslash CR LF likewise
                                           Case{"(a\\\rb)", "<6162>"},                         // backslash CR likewise
                                           Case{"(a\r\nb)", "<610A62>"},                       // CR LF is one LF
                                           Case{"(a\rb)", "<610A62>"},                         // lone CR is LF
                                           Case{"(a\nb)", "<610A62>"},                         // LF stays
                                           Case{"(\\0053)", "<0533>"},                         // three octal digits at most
                                           Case{"(\\5x)", "<0578>"},                           // one octal digit
                                           Case{"(\\777)", "<FF>"},                            // low 8 bits of 0777
                                           Case{"(\\q)", "<71>"},                              // unknown escape: the byte
                                           Case{"(\\(\\))", "<2829>"},                         // escaped parens keep depth
                                           Case{"(\\\\)", "<5C>"},                             // escaped backslash
                                           Case{"(\\b\\f\\n\\r\\t)", "<080C0A0D09>"},
                                           Case{"()", "<>"},
                                           Case{"(abc", "error:Corrupt string"},
                                           Case{"(abc\\", "error:Corrupt string"},
                                           Case{"(a(b)", "error:Corrupt string"}));

// Hexadecimal strings: white space and comments between digits, odd count.
INSTANTIATE_TEST_SUITE_P(HexStrings, ObjectSyntax,
                         ::testing::Values(Case{"<>", "<>"}, Case{"<4>", "<40>"}, Case{"<4 1>", "<41>"},
                                           Case{"<4%note\n1 42>", "<4142>"}, Case{"<\n6a6B\t>", "<6A6B>"},
                                           Case{"<4G>", "error:Bad String"}, Case{"<41", "error:Bad String"},
                                           Case{"<4", "error:Bad String"}, Case{"<x>", "error:Bad String"}));

// Hex strings read the same whatever windows the input comes in: the digit
// pairs taken at once stop at the end of each window.
TEST(HexStringWindows, SameInAnyWindow) {
    // The list includes an odd digit count, white space and a comment between digits, a bad digit
    // and a missing end. Errors are compared like values, since ParseOne turns them into text.
    const char* const kInputs[] = {"<4142434445464748494A>", "<41 42\n43%c\n4445 4>", "<0123456789abcdefABCDEF>",
                                   "<41424>", "<414243 4G>", "<41424344", "< 4 1 4 2 >"};
    for (const char* input : kInputs) {
        const std::string whole = ParseOne(input);
        // A window of 1 separates every digit from its partner, and other odd sizes split pairs
        // further on. The digits must be joined again across windows, whatever the split.
        for (UInt64 window = 1; window <= 7; ++window) {
            Filters::testing::ChunkSource source(input, window);
            Parser p(nullptr, &source);
            EXPECT_EQ(ParseOne(p, input), whole) << input << " in windows of " << window;
        }
    }
    // The loop only compares readings with each other, so it would pass if all were wrong in the
    // same way. This line fixes the value itself.
    EXPECT_EQ(ParseOne("<4142434445464748494A>"), "<4142434445464748494A>");
}

// Names: escapes, '#' without two hex digits, the empty name, #00.
INSTANTIATE_TEST_SUITE_P(Names, ObjectSyntax,
                         ::testing::Values(Case{"/A#42", "/AB"}, Case{"/A#4 ", "/A#4"}, Case{"/A#XY", "/A#XY"},
                                           Case{"/A#4X", "/A#4X"}, Case{"/A#", "/A#"}, Case{"/ ", "/"},
                                           Case{"/", "/"}, Case{"/A#00B", "/A"}, Case{"/Type", "/Type"},
                                           Case{"/A#20B", "/A B"}, Case{"/a.b-c_d", "/a.b-c_d"},
                                           Case{"/\xc3\xa9", "/\xc3\xa9"}, Case{"/A(", "/A"}));

// Numbers: signs, fractions, exponents, failures that keep a value, overflow.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ObjectSyntax,
    ::testing::Values(Case{"+5", "5"}, Case{"--5", "-5"}, Case{"+-5", "5"}, Case{".5", "0.5"}, Case{"-.5", "-0.5"},
                      Case{"5.", "5"}, Case{"-", "-0"}, Case{"1.2.3", "0"}, Case{"12abc", "0"}, Case{"1e5", "100000"},
                      Case{"1e300", "1.0000000000000001e+300"}, Case{"-2.5E-3", "-0.0025000000000000001"}, Case{"1e", "0"}, Case{"1e400", "0"},
                      Case{"0.1-2", "0.10199999999999999"},  // the double nearest to 0.102
                      Case{"4294967296", "4294967296"},
                      Case{"-2147483648", "-2147483648"}, Case{"-2147483649", "-2147483649"},
                      Case{"2147483647", "2147483647"},
                      Case{"123456789012345678901234567890123456789", "1.2345678901234568e+38"},  // 39 digits
                      Case{"12345678901234567890123456789012345678", "1.2345678901234568e+37"},
                      Case{"100000000000000000000000000000000000000000.0", "1e+41"},
                      Case{"1000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                           "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                           "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                           "0000000000000000000000000000000000000000000000000000.0",
                           "0"},  // 316 digits: beyond the doubles
                      Case{"0.000000000000000000000000000000000000000000000000000000001", "9.9999999999999995e-58"},
                      Case{"007", "7"}));

// Dictionaries: duplicate keys, odd counts, bad keys, unmatched ">".
INSTANTIATE_TEST_SUITE_P(
    Dictionaries, ObjectSyntax,
    ::testing::Values(Case{"<< /A 1 /A 2 >>", "<</A 2>>"}, Case{"<< /A >>", "<<>>"}, Case{"<<>>", "<<>>"},
                      Case{"<</B/x/A(s)>>", "<</A <73> /B /x>>"},
                      Case{"<< /A 1 /B [2 << /C null >>] >>", "<</A 1 /B [2 <</C null>>]>>"},
                      Case{"<< /A 1 /A null >>", "<</A null>>"},  // the last one wins, null or not
                      Case{"<< 1 2 >>", "error:Bad key"}, Case{"<< /A 1 (k) 2 >>", "error:Bad key"},
                      Case{"<< /A 1 > >", "error:'<<' is not matched"}, Case{"<< /A 1 >x", "error:'<<' is not matched"},
                      Case{"<< /A 1 foo >>", "<</A 1>>"},  // a refused keyword ends it
                      Case{"<< /A 1 /B", "<</A 1>>"}));    // so does the end of the input

// Arrays, booleans, null and keywords.
INSTANTIATE_TEST_SUITE_P(
    ArraysAndKeywords, ObjectSyntax,
    ::testing::Values(Case{"[1 [2 3] /N (s) true false null]", "[1 [2 3] /N <73> true false null]"},
                      Case{"[]", "[]"}, Case{"[[[]]]", "[[[]]]"}, Case{"true", "true"}, Case{"false", "false"},
                      Case{"null", "null"}, Case{"truex", "keyword:truex"}, Case{"obj", "keyword:obj"},
                      Case{"R", "keyword:R"}, Case{"]", "keyword:]"}, Case{"{", "keyword:{"}, Case{"", "keyword:"},
                      Case{"   % only a comment", "keyword:"}, Case{"%c\r%d\n 5", "5"}, Case{"\x01\x02x", "keyword:\x01\x02x"},
                      Case{")", "error:')' is not matched"}));

TEST(ParserTest, ZeroBytesInsideStringsAreKept) {
    // The length of 4 is needed: without it the string would end at the zero byte, after the
    // opening parenthesis.
    EXPECT_EQ(ParseOne(std::string("(\0\xff)", 4)), "<00FF>");
    EXPECT_EQ(ParseOne(std::string("<00 ff>")), "<00FF>");
    // A zero byte outside a string is white space.
    EXPECT_EQ(ParseOne(std::string("\0\0 7", 4)), "7");
}

// GetObj answers false here although it pushed a value, so a caller has to look at the value count
// as well as the answer. The array takes what it had read, [1 2], and the token is the keyword
// that ended it.
TEST(ParserTest, ArrayEndedByAKeywordIsPushedAndTheKeywordStays) {
    ParserOver<> p("[1 2 foo] 3");
    EXPECT_FALSE(p->GetObj());
    EXPECT_STREQ(p->GetToken(), "foo");
    ASSERT_EQ(p->GetValueCount(), 1u);
    EXPECT_EQ(Describe(p->GetObjAt(0)), "[1 2]");
    // The level opened by '[' is given back even though the matching ']' was not read as part of
    // the array.
    EXPECT_EQ(p->GetNesting(), 0);
    EXPECT_FALSE(p->GetObj());  // the ']' after it
    EXPECT_STREQ(p->GetToken(), "]");
    EXPECT_TRUE(p->GetObj());
    // The number is at index 1, because the array is still at 0 and the stray ']' pushed nothing.
    EXPECT_EQ(p->GetNumberAt(1), 3);
}

// The token buffer is reused from token to token: a shorter token must not
// keep the tail of a longer one, also after a token too long to keep.
TEST(ParserTest, EachKeywordIsReadWithoutTheTailOfTheOneBefore) {
    const std::string huge(70000, 'k');
    // Tokens go from long to short, then to a very long one and back to a single letter, so a
    // leftover tail would show after each change.
    ParserOver<> p("longkeyword ab " + huge + " c [ x");
    for (const std::string& keyword : {std::string("longkeyword"), std::string("ab"), huge, std::string("c")}) {
        EXPECT_FALSE(p->GetObj());
        EXPECT_EQ(std::string(p->GetToken()), keyword);
        // The size is checked apart from the text, since a text read up to its terminator would
        // not reveal a wrong size.
        EXPECT_EQ(p->GetTokenSize(), keyword.size());
    }
    EXPECT_FALSE(p->GetObj());  // the array ended by the keyword x
    EXPECT_STREQ(p->GetToken(), "x");
}

TEST(ParserTest, TwoNamesWithoutSpaceAndTokensEndAtDelimiters) {
    // Each token is ended by the first character of the next: the name by '/', the number by '('
    // and the keyword by '['. That character must stay in the input for the token it opens.
    ParserOver<> p("/A/B 12(x)true[");
    ASSERT_TRUE(p->GetObj());
    ASSERT_TRUE(p->GetObj());
    ASSERT_TRUE(p->GetObj());
    ASSERT_TRUE(p->GetObj());
    ASSERT_TRUE(p->GetObj());
    ASSERT_EQ(p->GetValueCount(), 5u);
    EXPECT_STREQ(p->GetNameAt(0), "A");
    EXPECT_STREQ(p->GetNameAt(1), "B");
    EXPECT_EQ(p->GetIntAt(2), 12);
    EXPECT_EQ(Describe(p->GetObjAt(3)), "<78>");
    EXPECT_EQ(Describe(p->GetObjAt(4)), "true");
    EXPECT_FALSE(p->GetObj());  // "[" then the end: an empty array ended by the end
    EXPECT_EQ(Describe(p->GetObjAt(5)), "[]");
}

// Puts all openings before all closings, so Nested(2, "[", "]") is [[]]. An empty close gives text
// that is never closed. An open with two brackets, such as "[<</K ", counts as two levels.
std::string Nested(int levels, const char* open, const char* close) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += open;
    for (int i = 0; i < levels; ++i) text += close;
    return text;
}

TEST(ParserTest, NestingIsBoundedAt999Levels) {
    ParserOver<> ok(Nested(999, "[", "]"));
    EXPECT_TRUE(ok->GetObj());
    EXPECT_EQ(ok->GetNesting(), 0);

    // Arrays and dictionaries share one count: 500 pairs of both make 1000 levels and fail like
    // 1000 arrays. The last text opens 100000 arrays and must stop at the bound as well, instead
    // of recursing through them all.
    for (const std::string& text :
         {Nested(1000, "[", "]"), Nested(1000, "<<", ">>"), Nested(500, "[<</K ", ">>]"), Nested(100000, "[", "")}) {
        ParserOver<> p(text);
        const Report r = Catch([&] { p->GetObj(); });
        EXPECT_TRUE(r.thrown);
        EXPECT_EQ(r.message, "Exceeds maximum nesting level");
        EXPECT_EQ(r.condition, "++m_max_nesting < gl_max_levels");
        EXPECT_EQ(p->GetNesting(), 0);  // unwound, so the parser can be used again
    }
    // The outer dictionary and 998 arrays make 999 levels, the most that is accepted.
    ParserOver<> dicts("<</A " + Nested(998, "[", "]") + ">>");
    EXPECT_TRUE(dicts->GetObj());
}

TEST(ParserTest, IntegerAccessorsCheckRangeThenRound) {
    using Opt = std::optional<Int32>;
    const Opt no;
    const struct {
        double value;
        // The columns hold the expected results of the three accessors. The sign is checked on the
        // raw value too, so 0.3 counts as positive and is then rounded to 0: the accessor for
        // positive integers can return 0.
        Opt any, positive, non_negative;  // empty: the accessor throws
    } cases[] = {
        {5, 5, 5, 5},
        {5.4, 5, 5, 5},
        {5.5, 6, 6, 6},
        {-1, -1, no, no},
        {0, 0, no, 0},
        {0.3, 0, 0, 0},
        {2147483647, 2147483647, 2147483647, 2147483647},
        {2147483647.4, no, no, no},  // the range is checked before rounding
        {2147483648.0, no, no, no},
        {-2147483648.0, INT32_MIN, no, no},
        {-2147483649.0, no, no, no},
        {std::nan(""), no, no, no},
        {INFINITY, no, no, no},
        {-INFINITY, no, no, no},
    };
    for (const auto& c : cases) {
        // The value is pushed directly onto the stack of a parser without input, so that NaN and
        // the infinities can be tested, which the tokenizer does not produce.
        ParserOver<> p("");
        p->PushNumber(c.value);
        const std::pair<Opt, std::function<Int32()>> accessors[] = {
            {c.any, [&] { return p->GetIntAt(0); }},
            {c.positive, [&] { return p->GetPositiveIntAt(0); }},
            {c.non_negative, [&] { return p->GetNonNegativeIntAt(0); }},
        };
        for (std::size_t k = 0; k < 3; ++k) {
            Int32 got = 0;
            const Report r = Catch([&] { got = accessors[k].second(); });
            EXPECT_EQ(r.thrown, !accessors[k].first.has_value()) << c.value << " accessor " << k;
            // The result is compared only where one is expected. Otherwise the optional is empty
            // and must not be dereferenced.
            if (accessors[k].first) {
                EXPECT_EQ(got, *accessors[k].first) << c.value << " accessor " << k;
            }
        }
    }
}

TEST(ParserTest, AccessorMessagesAndConditions) {
    // Leaves the name at index 0, the string at 1 and -4 at 2. The indexes 3, 7 and -1 used below
    // lie outside the stack and are reported with the same message as a value of the wrong type.
    ParserOver<> p("/N (s) -4");
    ASSERT_TRUE(p->GetObj());
    ASSERT_TRUE(p->GetObj());
    ASSERT_TRUE(p->GetObj());
    // The message tells which accessor was asked, and the condition tells which check failed: the
    // type check comes first, the range check second. So index 2 passes IsNumber and fails on its
    // value, -4.
    const struct {
        std::function<void()> call;
        const char* message;
        const char* condition;
    } cases[] = {
        {[&] { p->GetIntAt(0); }, "Identifier required to be an integer was not a number.", "IsNumber(i)"},
        {[&] { p->GetPositiveIntAt(1); }, "Identifier required to be a positive integer was not a number.",
         "IsNumber(i)"},
        {[&] { p->GetNonNegativeIntAt(7); }, "Identifier required to be a non-negative integer was not a number.",
         "IsNumber(i)"},
        {[&] { p->GetIntAt(-1); }, "Identifier required to be an integer was not a number.", "IsNumber(i)"},
        {[&] { p->GetPositiveIntAt(2); }, "Positive integer outside allowed range",
         "raw_num > 0 && raw_num <= Int32_Max"},
        {[&] { p->GetNonNegativeIntAt(2); }, "Non-negative integer outside allowed range",
         "raw_num >= 0 && raw_num <= Int32_Max"},
        {[&] { Parser::ToInt(3e9); }, "Integer outside allowed range", "raw_num >= Int32_Min && raw_num <= Int32_Max"},
        {[&] { p->GetNameAt(2); }, "No name object at given location location",
         "i >= 0 && m_values.size() > size32(i) && (m_values[i].m_type == eName || m_values[i].m_type == eObject)"},
        {[&] { p->GetNameAt(3); }, "No name object at given location location",
         "i >= 0 && m_values.size() > size32(i) && (m_values[i].m_type == eName || m_values[i].m_type == eObject)"},
    };
    for (const auto& c : cases) {
        const Report r = Catch(c.call);
        EXPECT_TRUE(r.thrown) << c.message;
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.condition, c.condition);
    }
    EXPECT_STREQ(p->GetNameAt(0), "N");
    // A name made into an object still answers its text.
    EXPECT_EQ(Describe(p->GetObjAt(0)), "/N");
    // GetObjAt has turned the raw name in this slot into an object, and the accessor has to answer
    // from that form too.
    EXPECT_STREQ(p->GetNameAt(0), "N");
}

// Other errors of the parser may be general exceptions, but those for a bad key and for an
// unmatched end are expected as ParseException, which a caller can catch on its own.
TEST(ParserTest, DictionaryErrorsAreParseExceptions) {
    for (const char* text : {"<< 1 2 >>", "<< /A 1 > >"}) {
        ParserOver<> p(text);
        const Report r = Catch([&] { p->GetObj(); });
        EXPECT_TRUE(r.parse_exception) << text;
    }
    ParserOver<> p("<< 1 2 >>");
    const Report r = Catch([&] { p->GetObj(); });
    // The key is looked for in the second slot from the top, below its value, so the check runs on
    // pairs. In this input the pair is 1 and 2, and 1 is not a name.
    EXPECT_EQ(r.condition, "!m_operand_stack[stack_size - 2]->IsIndirect() && m_operand_stack[stack_size - 2]->IsName()");
    ParserOver<> q("<< /A 1 > >");
    EXPECT_EQ(Catch([&] { q->GetObj(); }).condition, "m_stream.Get() == '>'");
}

// The operands belong to the operator just returned and have to be read before the next call,
// which drops them: after the six values of cm, Tf finds only its own two.
TEST(ParserTest, NextOperatorLeavesTheOperandsOnTheStack) {
    ParserOver<> p("1 0 0 1 10 20 cm\n/F1 12 Tf [(a) 5] TJ");
    EXPECT_STREQ(p->NextOperator(), "cm");
    ASSERT_EQ(p->GetValueCount(), 6u);
    EXPECT_EQ(p->GetNumberAt(5), 20);
    EXPECT_STREQ(p->NextOperator(), "Tf");
    ASSERT_EQ(p->GetValueCount(), 2u);
    EXPECT_STREQ(p->GetNameAt(0), "F1");
    EXPECT_STREQ(p->NextOperator(), "TJ");
    ASSERT_EQ(p->GetValueCount(), 1u);
    EXPECT_EQ(Describe(p->GetObjAt(0)), "[<61> 5]");
    // The end of the input is an empty string and not a null pointer, and nothing is left on the
    // stack.
    EXPECT_STREQ(p->NextOperator(), "");
    EXPECT_EQ(p->GetValueCount(), 0u);
}

TEST(ParserTest, SkipEndOfLine) {
    const struct {
        const char* text;
        // Wide enough for each character and for -1, which stands for the end of the input.
        int get;
    } cases[] = {{"\r\nX", 'X'}, {"\nX", 'X'}, {"\rX", 'X'}, {"X", 'X'}, {"\n\nX", '\n'}, {"\r\r", '\r'}, {"", -1}};
    // At most one line end is skipped, with CR LF counting as one. So two LFs leave the second to
    // be read, and CR CR leaves the second CR.
    for (const auto& c : cases) {
        // Two parsers, because the Get form consumes the character that the Peek form must leave
        // in place.
        ParserOver<> a(c.text), b(c.text);
        EXPECT_EQ(a->SkipEOLAndGet(), c.get) << c.text;
        EXPECT_EQ(b->SkipEOLAndPeek(), c.get) << c.text;
        EXPECT_EQ(b->GetReader().Get(), c.get) << c.text;  // Peek did not consume it
    }
}

// The scan passes over dictionaries, strings and endobj and stops at the keywords checked below.
// For obj the offset is that of the object number, two numbers before the keyword. For xref and
// trailer it is that of the keyword itself, whatever numbers stand before it.
TEST(ParserTest, ScanToKeywordFindsObjectHeaders) {
    const std::string text =
        "%PDF-1.7\n1 0 obj\n<< /A (x) /B <41> >>\nendobj\n  12 0 obj [1 2] endobj\n3 4 xref\n5 trailer";
    ParserOver<> p(text);
    auto found = p->ScanToKeyword();
    EXPECT_STREQ(found.first, "obj");
    EXPECT_EQ(found.second, static_cast<Int64>(text.find("1 0 obj")));
    found = p->ScanToKeyword();
    EXPECT_STREQ(found.first, "obj");
    // The two spaces before 12 are not counted: the offset is that of the first digit.
    EXPECT_EQ(found.second, static_cast<Int64>(text.find("12 0 obj")));
    found = p->ScanToKeyword();
    EXPECT_STREQ(found.first, "xref");
    EXPECT_EQ(found.second, static_cast<Int64>(text.find("xref")));
    found = p->ScanToKeyword();
    EXPECT_STREQ(found.first, "trailer");
    EXPECT_EQ(found.second, static_cast<Int64>(text.find("trailer")));
    // The end of the input is told by an empty keyword together with offset -1.
    found = p->ScanToKeyword();
    EXPECT_STREQ(found.first, "");
    EXPECT_EQ(found.second, -1);

    // The offset -1 alone does not mean the end. Here the keyword is found, but the header has no
    // object number to point at, so a caller must test the keyword first.
    ParserOver<> lone("7 obj");  // only one number before it
    found = lone->ScanToKeyword();
    EXPECT_STREQ(found.first, "obj");
    EXPECT_EQ(found.second, -1);
}

// A parser with every hook changed.
class HookParser : public Parser {
public:
    using Parser::Parser;
    // Receives the part of the token that could not be read as a number, "abc" for 12abc.
    // Answering true makes the value 0: 4294967296, which the base grammar reads in full, comes
    // out as 0 in this parser.
    bool OnBadNumber(const char* rest) override {
        // Copies the text, so that it is still there after the parser has moved on to other
        // tokens.
        m_rest = rest;
        return true;
    }
    // Answering true means that the keyword was handled and the container goes on; false refuses
    // it and ends the container. The operator works on the values the container has gathered so
    // far, so "3 twice" replaces the 3 on top of the stack by 6.
    bool ContainerOperator(const char* keyword) override {
        if (std::string(keyword) != "twice") return false;
        // The number is read before it is popped, since its slot is gone afterwards. The value on
        // top has to be a number, otherwise the accessor throws.
        const double v = GetNumberAt(static_cast<Int32>(GetValueCount()) - 1);
        PopValue();
        PushNumber(2 * v);
        return true;
    }
    // Counts the calls, so the test can tell that the null in the array came through this hook.
    Obj* CreateNull() override {
        ++m_nulls;
        return new Null();
    }
    // Gets the decoded bytes and may change and lengthen them before the object is made. Both
    // string forms pass through here: (ab) is 61 62, becomes 41 42 and ends with 21; <4142>
    // becomes 61 62 21.
    void OnString(ByteBuffer& bytes) override {
        for (UInt8& b : bytes) b = static_cast<UInt8>(b ^ 0x20);
        bytes.PushBack('!');
    }
    std::string m_rest;
    int m_nulls = 0;
};

TEST(ParserTest, HooksOfDerivedParsers) {
    ParserOver<HookParser> p("[4294967296 12abc 3 twice null (ab) <4142>]");
    ASSERT_TRUE(p->GetObj());
    EXPECT_EQ(Describe(p->GetObjAt(0)), "[0 0 6 null <414221> <616221>]");
    EXPECT_EQ(p->m_rest, "abc");
    EXPECT_EQ(p->m_nulls, 1);

    // The accepted keyword doubles the value of A in place and the dictionary goes on. The refused
    // x then ends it, so B is left without a value and is dropped. GetObj still answers true,
    // unlike for an array ended by a keyword.
    ParserOver<HookParser> q("<< /A 1 twice /B x >>");
    ASSERT_TRUE(q->GetObj());
    EXPECT_EQ(Describe(q->GetObjAt(0)), "<</A 2>>");
}

TEST(ParserTest, WhiteSpaceSetBelongsToTheParser) {
    // The set decides what is skipped between tokens; tokens still end at
    // the PDF token ends.
    ParserOver<> p("1 ,2 3,4");
    // The comma before 2 is now skipped like a space.
    p->SetWhiteSpace(',', true);
    ASSERT_TRUE(p->GetObj());
    ASSERT_TRUE(p->GetObj());
    EXPECT_EQ(p->GetNumberAt(1), 2);
    ASSERT_TRUE(p->GetObj());
    EXPECT_EQ(p->GetNumberAt(2), 0);  // "3,4" is one token, not a number
    // A second parser still has its own set: the comma is not skipped there, and ",2" is read as a
    // keyword.
    ParserOver<> q("1 ,2");
    ASSERT_TRUE(q->GetObj());
    EXPECT_FALSE(q->GetObj());
    EXPECT_STREQ(q->GetToken(), ",2");
}

// Values are kept in raw form until an object is asked for, and the conversion happens in the slot
// itself, which changes its type.
TEST(ParserTest, ValueStackKeepsRawValuesUntilAsked) {
    ParserOver<> p("");
    p->PushNumber(1.5);
    p->PushName("Type");
    // A null pointer is accepted and gives the empty name, as the check at index 2 shows.
    p->PushName(nullptr);
    const std::string long_name(5000, 'q');  // longer than a slab
    p->PushName(long_name.c_str());
    // Returns the new slot and its index. The caller has to set the type and the matching value,
    // since the slot says nothing by itself.
    auto [item, index] = p->EmplaceValue();
    item->m_type = Parser::eBool;
    item->m_bool = true;
    auto [null_item, null_index] = p->EmplaceValue();
    null_item->m_type = Parser::eNull;
    EXPECT_EQ(index, 4u);
    EXPECT_EQ(null_index, 5u);
    EXPECT_EQ(p->GetValue(0).m_type, Parser::eNumber);
    EXPECT_EQ(p->GetValue(1).m_type, Parser::eName);
    EXPECT_EQ(Describe(p->GetObjAt(1)), "/Type");
    // Asking for the object has changed this slot from eName to eObject. Code that tests the type
    // after GetObjAt must allow for both.
    EXPECT_EQ(p->GetValue(1).m_type, Parser::eObject);
    EXPECT_STREQ(p->GetNameAt(2), "");
    EXPECT_EQ(p->GetNameAt(3), long_name);
    EXPECT_EQ(Describe(p->GetObjAt(4)), "true");
    EXPECT_EQ(Describe(p->GetObjAt(5)), "null");
    // Removes the value from the stack, which leaves five of the six, and makes the caller the
    // owner.
    std::unique_ptr<Obj> top(p->TakeTopObj());
    EXPECT_EQ(Describe(top.get()), "null");
    EXPECT_EQ(p->GetValueCount(), 5u);
    // The two pops remove the boolean at index 4 and the long name at 3. Three values are left, so
    // index 3 is now out of range and must throw.
    p->PopValue();
    p->PopValue();
    EXPECT_EQ(Describe(p->GetObjAt(0)), "1.5");
    EXPECT_THROW(p->GetObjAt(3), Common::Exception);
    p->ClearValues();
    // Taking from an empty stack throws instead of answering null.
    EXPECT_THROW(p->TakeTopObj(), Common::Exception);
}

TEST(ParserTest, ReferencesOfTheObjectParser) {
    // Without a document only the references that need none can be read.
    ParserOver<ObjParser> p("[-1 0 R -7 3 R]");
    ASSERT_TRUE(p->GetObj());
    EXPECT_EQ(Describe(p->GetObjAt(0)), "[null null]");

    // R takes the two values before it, first the object number, then the generation. A negative
    // object number is accepted, as above, while a negative generation is not. A missing operand,
    // an operand of the wrong type and one beyond 32 bits each give their own message.
    const Case errors[] = {
        {"[5 R]", "Reference expects two arguments"},
        {"[R]", "Reference expects two arguments"},
        {"[1 -1 R]", "Non-negative integer outside allowed range"},
        {"[(a) 0 R]", "Identifier required to be an integer was not a number."},
        {"[1 /G R]", "Identifier required to be a non-negative integer was not a number."},
        {"[3000000000 0 R]", "Integer outside allowed range"},
    };
    for (const Case& c : errors) {
        ParserOver<ObjParser> q(c.input);
        EXPECT_EQ(Catch([&] { q->GetObj(); }).message, c.expected) << c.input;
    }
    // Other keywords end the container as in the base grammar.
    ParserOver<ObjParser> q("[1 2 Q]");
    EXPECT_FALSE(q->GetObj());
    EXPECT_STREQ(q->GetToken(), "Q");
}

// The object parser skips junk inside a dictionary, keeping the entries
// around it; the base grammar above ends the dictionary there.
struct SalvageCase {
    const char* what;
    const char* input;
    const char* expected;
};

class DictionarySalvage : public ::testing::TestWithParam<SalvageCase> {};

// Reads one damaged dictionary and checks that the parser ends in a clean state: one value on the
// stack, no open levels and no exception.
TEST_P(DictionarySalvage, TheObjectParserKeepsWhatParses) {
    const SalvageCase& c = GetParam();
    ParserOver<ObjParser> p(c.input);
    std::string result;
    const Report r = Catch([&] {
        // A fatal failure inside the lambda returns only from the lambda. The result then stays
        // empty, and the comparison below reports the case by its name.
        ASSERT_TRUE(p->GetObj());
        ASSERT_EQ(p->GetValueCount(), 1u);
        std::unique_ptr<Obj> obj(p->TakeTopObj());
        result = Describe(obj.get());
    });
    EXPECT_FALSE(r.thrown) << c.what << ": " << r.message;
    EXPECT_EQ(result, c.expected) << c.what;
    // Shows that the result came from skipping junk and not from a reading that found nothing
    // wrong.
    EXPECT_GT(p->GetJunkSkipped(), 0u) << c.what;
    EXPECT_EQ(p->GetNesting(), 0) << c.what;
}

// In "<< xType /Pages /Kids [1] /Count 2 >>" the token xType is skipped and /Pages goes with it;
// were it kept, it would be taken as a key and shift the pairs after it. In "<< /P 3 x R /B 2 >>"
// the x separates 3 from R, so no reference is made and P keeps the 3. In "<< /A [1 x 2] /B 3 >>"
// the array ends at x, and the rest of it up to ']' is skipped.
INSTANTIATE_TEST_SUITE_P(
    Junk, DictionarySalvage,
    ::testing::Values(
        SalvageCase{"a junk token between entries", "<< /A 1 foo /B 2 >>", "<</A 1 /B 2>>"},
        SalvageCase{"a damaged key: its value goes with it", "<< xType /Pages /Kids [1] /Count 2 >>",
                    "<</Count 2 /Kids [1]>>"},
        SalvageCase{"a damaged key before an array", "<< /Type /Pages xKids [1] /Count 2 >>",
                    "<</Count 2 /Type /Pages>>"},
        SalvageCase{"junk where a value is expected drops the key", "<< /A x /B 2 >>", "<</B 2>>"},
        SalvageCase{"a value where a key is expected", "<< /A 1 2 /B 3 >>", "<</A 1 /B 3>>"},
        SalvageCase{"no name key at all", "<< 1 2 >>", "<<>>"},
        SalvageCase{"a last key without value", "<< /A 1 /B >>", "<</A 1>>"},
        SalvageCase{"a stray ')'", "<< /A ) /B 2 >>", "<</B 2>>"},
        SalvageCase{"a stray '>'", "<< /A 1 > /B 2 >>", "<</A 1 /B 2>>"},
        SalvageCase{"an R whose operands junk tore apart", "<< /P 3 x R /B 2 >>", "<</B 2 /P 3>>"},
        SalvageCase{"an R that refuses a name", "<< /Parentx5 0 R /B 2 >>", "<</B 2 /Parentx5 0>>"},
        SalvageCase{"junk in an array ends the array, not the dictionary", "<< /A [1 x 2] /B 3 >>",
                    "<</A [1] /B 3>>"},
        SalvageCase{"junk in a nested dictionary", "<< /A << /B 1 x /C 2 >> /D 3 >>",
                    "<</A <</B 1 /C 2>> /D 3>>"}));

TEST(ParserTest, AnUnterminatedDictionaryLeavesTheObjectsKeywordToTheReader) {
    // The base grammar consumes the keyword that ended it; the object
    // parser gives back "stream" or "endobj", so that the object's reader
    // still sees its data start or its end.
    for (const char* keyword : {"stream", "endobj"}) {
        // Both dictionaries are still open when the keyword comes, so it has to end the inner and
        // the outer one. The 7 after it makes a lost keyword visible: the next GetObj would then
        // read a number and answer true.
        ParserOver<ObjParser> p(std::string("<< /A 1 /B << /C 2 ") + keyword + " 7");
        ASSERT_TRUE(p->GetObj()) << keyword;
        EXPECT_EQ(Describe(p->GetObjAt(0)), "<</A 1 /B <</C 2>>>>") << keyword;
        EXPECT_FALSE(p->GetObj()) << keyword;
        EXPECT_STREQ(p->GetToken(), keyword);
        EXPECT_EQ(p->GetNesting(), 0);
    }
    // Without junk the object parser reads as the base grammar does.
    ParserOver<ObjParser> clean("<< /A 1 /B [2 3] >>");
    ASSERT_TRUE(clean->GetObj());
    EXPECT_EQ(Describe(clean->GetObjAt(0)), "<</A 1 /B [2 3]>>");
    // A clean dictionary must not count anything as junk, or the counter could not be used to tell
    // damaged input from sound input.
    EXPECT_EQ(clean->GetJunkSkipped(), 0u);
}

TEST(ParserTest, KeepOriginalStringParserKeepsNumberTexts) {
    // The texts are chosen so that writing the value again would not give them back: 1.50 has a
    // zero too many, -007 leading zeros, +3 a sign and .5 no leading digit.
    ParserOver<KeepOriginalStringObjParser> p("[1.50 -007 +3 --2 .5] 4294967296");
    ASSERT_TRUE(p->GetObj());
    Obj* array = p->GetObjAt(0);
    ASSERT_EQ(array->Size(), 5u);
    const char* texts[] = {"1.50", "-007", "+3", "--2", ".5"};
    const double values[] = {1.5, -7, 3, -2, 0.5};
    for (UInt32 i = 0; i < 5; ++i) {
        // The pointer is only borrowed; the array stays the owner. The cast gives null for a plain
        // number, so it is checked before it is used.
        auto* number = dynamic_cast<OriginalStringNumber*>(array->GetAt(i));
        ASSERT_NE(number, nullptr) << i;
        EXPECT_EQ(number->GetSourceText(), StringRef(texts[i])) << i;
        EXPECT_EQ(number->GetNumber(), values[i]) << i;
    }
    ASSERT_TRUE(p->GetObj());
    auto* big = dynamic_cast<OriginalStringNumber*>(p->GetObjAt(1));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->GetNumber(), 4294967296.0);
    EXPECT_EQ(big->GetSourceText(), StringRef("4294967296"));
}

// Numbers that arrive as objects still make references, and their two
// numbers go with the reference.
TEST(ParserTest, KeepOriginalStringParserStillReadsReferences) {
    // The number 2.0 stands between two references. Each R must remove just its own two numbers,
    // so that 2.0 stays in the array and still has its text.
    ParserOver<KeepOriginalStringObjParser> p("[-1 0 R 2.0 -7 3 R]");
    ASSERT_TRUE(p->GetObj());
    Obj* array = p->GetObjAt(0);
    EXPECT_EQ(Describe(array), "[null 2 null]");
    ASSERT_EQ(array->Size(), 3u);
    auto* kept = dynamic_cast<OriginalStringNumber*>(array->GetAt(1));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetSourceText(), StringRef("2.0"));
    // Numbers that were stored as objects go through the same range check as raw ones.
    ParserOver<KeepOriginalStringObjParser> q("[1 -1 R]");
    EXPECT_EQ(Catch([&] { q->GetObj(); }).message, "Non-negative integer outside allowed range");
}

// Reset clears the values, the token and the nesting, but does not rewind the input: all 10
// characters of the text stay consumed.
TEST(ParserTest, ResetEmptiesTheStackAndKeepsThePosition) {
    ParserOver<ObjParser> p("<< /A [1 2");
    EXPECT_TRUE(p->GetObj());  // ended by the end of the input
    p->Reset();
    EXPECT_EQ(p->GetValueCount(), 0u);
    EXPECT_EQ(p->GetTokenSize(), 0u);
    EXPECT_EQ(p->GetNesting(), 0);
    EXPECT_EQ(p->GetReader().Tell(), 10);
}

}  // namespace
}  // namespace kzr::SDF

namespace kzr::SDF {
namespace {

// Parsing for a document: its shared null, its entries for references and
// its conformance log.
class DocParserTest : public ::testing::Test {
protected:
    SDFDocImpl& Impl() { return *m_doc.GetImpl(); }

    // Reads one object with the document's settings; answers its text.
    std::string Read(const std::string& text, UInt32 mode, bool fixing = false) {
        // All calls in a test share one document, so the log is cleared before each reading.
        // Issues() then tells about the last Read only.
        Impl().m_conformance.m_conformance_mode = mode;
        Impl().m_conformance.m_conformance_log.Clear();
        Impl().m_conformance.m_conformance_log.SetFixing(fixing);
        Filters::ExtBufInputFilter input(reinterpret_cast<const unsigned char*>(text.data()), text.size());
        ObjParser parser(&Impl(), &input);
        // The answer is ignored on purpose: "[1 2 foo]" gives false and still leaves the array, so
        // the value count decides what is described.
        parser.GetObj();
        return parser.GetValueCount() ? Describe(parser.GetObjAt(0)) : std::string("<nothing>");
    }

    // Returns the codes logged since the last Read, as a set, so that a test can compare them
    // without regard to order.
    std::set<UInt32> Issues() {
        std::set<UInt32> codes;
        for (const auto& issue : Impl().m_conformance.m_conformance_log.Issues()) {
            EXPECT_TRUE(issue.second.seen);
            codes.insert(issue.first);
        }
        return codes;
    }

    SDFDoc m_doc;
};

TEST_F(DocParserTest, ReferencesBecomeTheDocumentsEntries) {
    // One reference for each way it can turn out: 1 gives the document's own entry, -1 the shared
    // null and 99999 the placeholder. The null keyword gives the shared null as well. The checks
    // compare addresses, since equal contents would not prove that the object is shared.
    const std::string text = "[1 0 R -1 0 R 99999 0 R null]";
    Filters::ExtBufInputFilter input(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    ObjParser parser(&Impl(), &input);
    ASSERT_TRUE(parser.GetObj());
    Obj* array = parser.GetObjAt(0);
    ASSERT_EQ(array->Size(), 4u);
    EXPECT_EQ(array->GetAt(0), Impl().GetObj(1));
    EXPECT_TRUE(array->GetAt(0)->IsIndirect());
    EXPECT_EQ(array->GetAt(1), Impl().GetSharedNull());
    EXPECT_EQ(array->GetAt(2), Impl().GetPlaceholder());
    EXPECT_EQ(array->GetAt(3), Impl().GetSharedNull());
    // Taking the shared null off the stack leaves it to the document.
    const std::string lone = "null";
    Filters::ExtBufInputFilter in2(reinterpret_cast<const unsigned char*>(lone.data()), lone.size());
    ObjParser second(&Impl(), &in2);
    ASSERT_TRUE(second.GetObj());
    // The parser must not delete this value, because it belongs to the document. The next line
    // would otherwise read freed memory.
    second.PopValue();
    EXPECT_TRUE(Impl().GetSharedNull()->IsNull());
}

TEST_F(DocParserTest, ConformanceIssuesByMode) {
    std::string array_8192 = "[";
    for (int i = 0; i < 8192; ++i) array_8192 += "0 ";
    array_8192 += "]";
    std::string dict_4096 = "<<";
    // The keys are numbered to make them all different, since equal ones would fall together and
    // the dictionary would stay smaller.
    for (int i = 0; i < 4096; ++i) dict_4096 += "/K" + std::to_string(i) + " 0 ";
    dict_4096 += ">>";
    const std::string long_name = "/" + std::string(128, 'n');
    const std::string long_string = "(" + std::string(65536, 's') + ")";
    // Half the length of the long string: it is reported in mode 6 but not in mode 1.
    const std::string mid_string = "(" + std::string(32768, 's') + ")";

    // The mode decides whether something is reported, under which code, and in places what is
    // read: 12abc is logged as 1127 in mode 1 and as 1129 in mode 3, and 1.000001 is read as 1 in
    // mode 1 but almost unchanged in mode 0. With fixing on, the name /A#FFB is logged and
    // replaced by /null in mode 3, while mode 2 leaves it alone.
    const struct {
        UInt32 mode;
        bool fixing;
        std::string input;
        std::string value;  // empty: not compared
        std::set<UInt32> issues;
    } cases[] = {
        {1, false, "32767.5", "32767.5", {1127}},
        {1, false, "1.000001", "1", {}},
        {1, false, "-32767.99999", "-32768", {1127}},
        {1, false, "32767", "32767", {}},  // no '.': not checked
        {9, false, "32767.5", "32767.5", {}},
        {0, false, "1.000001", "1.0000009999999999", {}},
        {1, false, "12abc", "0", {1127}},
        {3, false, "12abc", "0", {1129}},
        {8, false, "4294967296", "4294967296", {1129}},
        {9, false, "12abc", "0", {}},
        {3, false, "0.0000000000000000000000000000000000000001", "", {1128}},
        {12, false, "0.0000000000000000000000000000000000000001", "", {}},
        {1, false, "<4>", "<40>", {161}},
        {11, false, "<4>", "<40>", {161}},
        {12, false, "<4>", "<40>", {}},
        {1, false, long_name, "", {1123}},
        {8, false, long_name, "", {1123}},
        {9, false, long_name, "", {}},
        {3, false, "/A#FFB", "/A\xff" "B", {187}},
        {3, true, "/A#FFB", "/null", {187}},
        {2, true, "/A#FFB", "/A\xff" "B", {}},
        {3, false, "/caf#C3#A9", "/caf\xc3\xa9", {}},
        {1, false, array_8192, "", {1121}},
        {3, false, array_8192, "", {}},
        {1, false, dict_4096, "", {1122}},
        {1, false, "[1 2 foo]", "[1 2]", {11}},
        {12, false, "<< /A 1 /B >>", "<</A 1>>", {11}},
        {0, false, "<< /A 1 /B >>", "<</A 1>>", {}},
        {1, false, long_string, "", {11211}},
        {3, false, long_string, "", {11212}},
        {6, false, mid_string, "", {11212}},
        {1, false, mid_string, "", {}},
    };
    for (const auto& c : cases) {
        const std::string value = Read(c.input, c.mode, c.fixing);
        // Some inputs are more than 65,000 characters long, so failure messages show only the
        // first 40.
        const std::string shown = c.input.substr(0, 40);
        if (!c.value.empty()) EXPECT_EQ(value, c.value) << "mode " << c.mode << ": " << shown;
        // Compares the whole set, so an issue too many fails the case just like a missing one.
        EXPECT_EQ(Issues(), c.issues) << "mode " << c.mode << ": " << shown;
    }
    // The array of 8,192 elements is still built.
    Read(array_8192, 1);
    // Read answers only text, so the array is parsed again here to count its elements. The mode
    // set by that last Read still holds.
    Filters::ExtBufInputFilter input(reinterpret_cast<const unsigned char*>(array_8192.data()), array_8192.size());
    ObjParser parser(&Impl(), &input);
    ASSERT_TRUE(parser.GetObj());
    EXPECT_EQ(parser.GetObjAt(0)->Size(), 8192u);
}

// A document's numbers whose token is the text their value is written as are
// PlainNumber (a save then looks no text up for them); every other token
// keeps its text through the save, and content operands are never marked.
TEST(ParserNumbers, PlainTokensOnlyBecomePlainNumbers) {
    // "plain" is expected only from the object parser. The tokens marked "text" differ from how
    // their value is written: 1.50 would come back as 1.5, 007 as 7 and 5. as 5.
    const Case cases[] = {
        {"12", "plain"},     {"0.5", "plain"},   {"-3", "plain"},      {"595.275591", "plain"},
        {"0", "plain"},      {"1.50", "text"},   {"007", "text"},      {"-.5", "text"},
        {"+3", "text"},      {"5.", "text"},     {"0.0", "text"},      {"-0", "text"},
        {"1e3", "text"},     {"12345678901", "text"}, {"--4", "text"},
    };
    for (const Case& c : cases) {
        // Each token is read by both parsers, because the base parser must not make a PlainNumber
        // even from a token that would qualify.
        for (const bool object_parser : {true, false}) {
            const std::string text = std::string("[") + c.input + "]";
            // Declared outside the branches, so that the array outlives the parser it was taken
            // from.
            std::unique_ptr<Obj> array;
            Common::WarningCapture quiet;
            if (object_parser) {
                ParserOver<ObjParser> p(text);
                ASSERT_TRUE(p->GetObj()) << c.input;
                array.reset(p->TakeTopObj());
            } else {
                ParserOver<> p(text);
                ASSERT_TRUE(p->GetObj()) << c.input;
                array.reset(p->TakeTopObj());
            }
            ASSERT_TRUE(array && array->IsArray() && array->Size() == 1) << c.input;
            const Obj* number = array->GetAt(0);
            ASSERT_TRUE(number->IsNumber()) << c.input;
            // typeid on the object compares its exact class at run time. A dynamic_cast would
            // accept derived classes too and could not tell the kinds of number apart.
            const bool plain = typeid(*number) == typeid(PlainNumber);
            EXPECT_EQ(plain, object_parser && std::string(c.expected) == "plain") << c.input;
            // A copy has no token at all.
            std::unique_ptr<Obj> copy(number->Clone());
            // The copy has to be exactly a Number, whichever class it was made from.
            EXPECT_TRUE(typeid(*copy) == typeid(Number)) << c.input;
        }
    }
}

}  // namespace
}  // namespace kzr::SDF
