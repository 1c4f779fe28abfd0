#include "Common/JsonDom.h"

#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Common/Exception.h"

namespace kzr {
namespace {

// A parsed wrapper that frees its document when the test ends (the wrapper
// itself never does).
struct ParsedJson {
    explicit ParsedJson(const std::string& text) : dom(JsonDom::Parse(text)) {}
    ~ParsedJson() { dom.Free(); }
    JsonDom dom;
};

// ---------------------------------------------------------------- parse errors

struct ParseErrorCase {
    const char* name;
    std::string text;
    Int32 offset;
    const char* message;
};

const ParseErrorCase kParseErrorCases[] = {
    {"empty", "", 0, "The document is empty."},
    {"only_spaces", "   ", 3, "The document is empty."},
    {"only_white_space_kinds", " \t\r\n", 4, "The document is empty."},
    {"letter", "x", 0, "Invalid value."},
    {"value_after_root", "{} 1", 3, "The document root must not follow by other values."},
    {"member_without_name", "{1:2}", 1, "Missing a name for object member."},
    {"member_without_colon", "{\"a\" 1}", 5, "Missing a colon after a name of object member."},
    {"members_without_comma", "{\"a\":1 \"b\":2}", 7, "Missing a comma or '}' after an object member."},
    {"elements_without_comma", "[1 2]", 3, "Missing a comma or ']' after an array element."},
    // Escape failures are reported at the escape's backslash.
    {"bad_hex_escape", "\"\\u12G4\"", 1, "Incorrect hex digit after \\u escape in string."},
    {"lone_high_surrogate", "\"\\ud800\\u0041\"", 1, "The surrogate pair in string is invalid."},
    // The library lets a lone low surrogate through as invalid UTF-8.
    {"lone_low_surrogate", "[\"ab\", \"\\ud83d\\ude00\\udc00\"]", 20, "The surrogate pair in string is invalid."},
    {"lone_low_surrogate_alone", "[\"a\\udc00\"]", 3, "The surrogate pair in string is invalid."},
    {"lone_low_surrogate_in_name", "{\"\\ude00\": 1}", 2, "The surrogate pair in string is invalid."},
    {"bad_escape", "\"\\x\"", 1, "Invalid escape character in string."},
    {"unclosed_string", "\"abc", 4, "Missing a closing quotation mark in string."},
    // A text with a 0 byte ends at it.
    {"string_cut_by_zero", std::string("\"ab\0cd\"", 7), 3, "Missing a closing quotation mark in string."},
    {"bad_utf8_in_string", "[\"a\xff\"]", 3, "Invalid encoding in string."},
    {"number_too_big", "1e400", 0, "Number too big to be stored in double."},
    {"number_too_big_when_rounded", "[1, 1.8e308]", 4, "Number too big to be stored in double."},
    {"long_number_too_big", "[0.0000000001e319]", 1, "Number too big to be stored in double."},
    {"number_without_fraction", "1.", 2, "Miss fraction part in number."},
    {"number_without_exponent", "1e", 2, "Miss exponent in number."},
    {"unclosed_array", "[1,", 3, "Invalid value."},
};

class JsonDomParseErrorTest : public ::testing::TestWithParam<ParseErrorCase> {};

TEST_P(JsonDomParseErrorTest, RecordsOffsetAndMessageAndLeavesNullRoot) {
    const ParseErrorCase& c = GetParam();
    ParsedJson json(c.text);
    ASSERT_TRUE(json.dom.HasParseError());
    EXPECT_EQ(json.dom.GetErrorOffset(), c.offset);
    ASSERT_NE(json.dom.GetErrorMessage(), nullptr);
    EXPECT_STREQ(json.dom.GetErrorMessage(), c.message);
    EXPECT_FALSE(json.dom.IsObject());
    EXPECT_FALSE(json.dom.IsArray());
    EXPECT_EQ(json.dom.Size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, JsonDomParseErrorTest, ::testing::ValuesIn(kParseErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JsonDomParseTest, SuccessRecordsNoError) {
    ParsedJson json(" \n{\"a\": [1, {\"b\": null}]}\t ");
    EXPECT_FALSE(json.dom.HasParseError());
    EXPECT_EQ(json.dom.GetErrorOffset(), 0);
    EXPECT_EQ(json.dom.GetErrorMessage(), nullptr);
    EXPECT_TRUE(json.dom.IsObject());
    EXPECT_EQ(json.dom.Size(), 1u);
}

// Nesting deeper than any call stack would hold parses without recursion.
TEST(JsonDomParseTest, DeepNestingNeitherRecursesNorFails) {
    constexpr int kDepth = 200000;
    ParsedJson closed(std::string(kDepth, '[') + std::string(kDepth, ']'));
    EXPECT_FALSE(closed.dom.HasParseError());
    EXPECT_TRUE(closed.dom.IsArray());

    ParsedJson open(std::string(kDepth, '['));
    EXPECT_TRUE(open.dom.HasParseError());
    EXPECT_EQ(open.dom.GetErrorOffset(), kDepth);
}

// A second parse into the same wrapper reuses its document; its outcome
// replaces the earlier one.
TEST(JsonDomParseTest, ReparseReplacesRootAndErrorRecord) {
    JsonDom dom = JsonDom::Parse("[1, 2, 3]");
    EXPECT_EQ(dom.Size(), 3u);
    dom.ParseText("{\"a\":");
    EXPECT_TRUE(dom.HasParseError());
    EXPECT_FALSE(dom.IsArray());
    EXPECT_EQ(dom.Size(), 0u);
    dom.ParseText("{\"a\": 1}");
    EXPECT_FALSE(dom.HasParseError());
    EXPECT_EQ(dom.GetErrorMessage(), nullptr);
    EXPECT_TRUE(dom.IsObject());
    dom.Free();
    EXPECT_FALSE(dom.IsObject());
    EXPECT_EQ(dom.Size(), 0u);
}

// The text copy refuses a text beyond the largest buffer before reading it.
TEST(JsonDomParseTest, TextBeyondTheBufferLimitRaisesCapacityError) {
    const char small[] = "{}";
    JsonDom dom;
    try {
        dom.ParseText(StringRef(small, 0xFFFFF001u));
        dom.Free();
        FAIL() << "no capacity error";
    } catch (const Common::BadAllocException& e) {
        EXPECT_STREQ(e.GetConditionalExpression(),
                     "new_size is over the maximum capacity of AlignedBuffer.");
    }
    dom.Free();
}

// ---------------------------------------------------------------- elements

TEST(JsonDomElementTest, TypeCodesAndPayloads) {
    ParsedJson json("[1, 2.5, \"s\\u00e9\", true, null, {}, false, [7]]");
    const JsonDom& dom = json.dom;
    ASSERT_TRUE(dom.IsArray());
    ASSERT_EQ(dom.Size(), 8u);

    JsonTypedValue r{};
    EXPECT_EQ(dom.GetElement(0, r), kJsonNumber);
    EXPECT_EQ(r.m_number, 1.0);
    EXPECT_EQ(dom.GetElement(1, r), kJsonNumber);
    EXPECT_EQ(r.m_number, 2.5);
    EXPECT_EQ(dom.GetElement(2, r), kJsonString);
    EXPECT_EQ(std::string(r.m_chars, r.m_string_length), "s\xc3\xa9");
    EXPECT_EQ(dom.GetElement(3, r), kJsonBool);
    EXPECT_TRUE(r.m_bool);

    JsonTypedValue untouched{};
    untouched.m_number = -7.0;
    untouched.m_string_length = 99;
    EXPECT_EQ(dom.GetElement(4, untouched), kJsonNull);
    EXPECT_EQ(untouched.m_number, -7.0);
    EXPECT_EQ(untouched.m_string_length, 99u);

    EXPECT_EQ(dom.GetElement(5, r), kJsonObject);
    const JsonDom object(r.m_value);
    EXPECT_TRUE(object.IsObject());
    EXPECT_EQ(object.Size(), 0u);
    EXPECT_EQ(dom.GetElement(6, r), kJsonBool);
    EXPECT_FALSE(r.m_bool);
    EXPECT_EQ(dom.GetElement(7, r), kJsonArray);
    const JsonDom inner(r.m_value);
    ASSERT_EQ(inner.Size(), 1u);
    EXPECT_EQ(inner.GetElement(0, r), kJsonNumber);
    EXPECT_EQ(r.m_number, 7.0);

    // Past the end, and on a value that is no array: a null answer.
    EXPECT_EQ(dom.GetElement(8, untouched), kJsonNull);
    EXPECT_EQ(object.GetElement(0, untouched), kJsonNull);
    EXPECT_EQ(untouched.m_number, -7.0);
}

struct NumberCase {
    const char* text;
    double expected;
};

// Every stored form of a number reads as the double nearest to it.
const NumberCase kNumberCases[] = {
    {"-2147483648", -2147483648.0},
    {"4294967295", 4294967295.0},                       // unsigned 32-bit
    {"-9223372036854775808", -9223372036854775808.0},   // signed 64-bit
    {"9007199254740993", 9007199254740992.0},           // 2^53 + 1: ties to even
    {"9223372036854775809", 9223372036854775808.0},     // unsigned 64-bit, 2^63 + 1
    {"18446744073709551615", 18446744073709551616.0},   // 2^64 - 1 rounds up to 2^64
    {"18446744073709549568", 18446744073709549568.0},   // 2^64 - 2^11: exact
    {"1.5e300", 1.5e300},
    {"-0.0", -0.0},
    // Shortest texts that a fast, not correctly rounding reader misses by
    // one unit in the last place.
    {"3421.8506787330318", 3421.8506787330318},
    {"1.3927926388013963e-143", 1.3927926388013963e-143},
    {"5.409760742964738e124", 5.409760742964738e124},
    // Integers beyond 64 bits; the library's full-precision reading gives
    // 1.8e-15 for the first.
    {"184467440737095516155808", 1.8446744073709552e23},
    {"123456789012345678901234567890", 1.2345678901234568e29},
    {"1e-400", 0.0},
    {"-1e-400", -0.0},
    {"-0", 0.0},
    // Correctly rounded also where the short path of the library is not.
    {"2.4703282292062328e-324", 4.9406564584124654e-324},  // just past half the least subnormal
    {"0.17777777777777777777777777777777777", 0.17777777777777778},
};

class JsonDomNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(JsonDomNumberTest, ElementConvertsToNearestDouble) {
    const NumberCase& c = GetParam();
    ParsedJson json(std::string("[") + c.text + "]");
    JsonTypedValue r{};
    ASSERT_EQ(json.dom.GetElement(0, r), kJsonNumber);
    EXPECT_EQ(r.m_number, c.expected) << c.text;
    EXPECT_EQ(std::signbit(r.m_number), std::signbit(c.expected)) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Cases, JsonDomNumberTest, ::testing::ValuesIn(kNumberCases));

// ---------------------------------------------------------------- members

// Which typed lookups accept a member written as the text.
struct TypedCase {
    const char* text;
    bool as_int;
    bool as_int64;
    bool as_double;
    bool as_bool;
    bool as_string;
};

const TypedCase kTypedCases[] = {
    {"5", true, true, false, false, false},
    {"5.0", false, false, true, false, false},
    {"5e0", false, false, true, false, false},
    {"-2147483648", true, true, false, false, false},
    {"2147483648", false, true, false, false, false},
    {"4294967296", false, true, false, false, false},
    {"9223372036854775807", false, true, false, false, false},
    // 2^63 fits only the unsigned 64-bit form: no typed lookup takes it.
    {"9223372036854775808", false, false, false, false, false},
    // Beyond every 64-bit range the number is stored as a double.
    {"18446744073709551616", false, false, true, false, false},
    {"true", false, false, false, true, false},
    {"false", false, false, false, true, false},
    {"\"5\"", false, false, false, false, true},
    {"null", false, false, false, false, false},
    {"[5]", false, false, false, false, false},
    {"{\"n\": 5}", false, false, false, false, false},
};

class JsonDomTypedMemberTest : public ::testing::TestWithParam<TypedCase> {};

TEST_P(JsonDomTypedMemberTest, AcceptsOnlyTheStatedForm) {
    const TypedCase& c = GetParam();
    ParsedJson json(std::string("{\"n\": ") + c.text + "}");
    const JsonDom& dom = json.dom;
    ASSERT_FALSE(dom.HasParseError()) << c.text;

    Int32 i = -1;
    Int64 i64 = -1;
    double d = -1.0;
    bool b = false;
    StringRef s("sentinel");
    EXPECT_EQ(dom.GetIntMember("n", i), c.as_int) << c.text;
    EXPECT_EQ(dom.GetInt64Member("n", i64), c.as_int64) << c.text;
    EXPECT_EQ(dom.GetDoubleMember("n", d), c.as_double) << c.text;
    EXPECT_EQ(dom.GetBoolMember("n", b), c.as_bool) << c.text;
    EXPECT_EQ(dom.GetStringMember("n", s), c.as_string) << c.text;
    // A refused lookup leaves its out-parameter alone.
    if (!c.as_int) {
        EXPECT_EQ(i, -1);
    }
    if (!c.as_int64) {
        EXPECT_EQ(i64, -1);
    }
    if (!c.as_double) {
        EXPECT_EQ(d, -1.0);
    }
    if (!c.as_bool) {
        EXPECT_FALSE(b);
    }
    if (!c.as_string) {
        EXPECT_EQ(s, StringRef("sentinel"));
    }

    // A missing member is refused by every lookup.
    EXPECT_FALSE(dom.GetIntMember("m", i));
    EXPECT_FALSE(dom.GetInt64Member("m", i64));
    EXPECT_FALSE(dom.GetDoubleMember("m", d));
    EXPECT_FALSE(dom.GetBoolMember("m", b));
    EXPECT_FALSE(dom.GetStringMember("m", s));
}

INSTANTIATE_TEST_SUITE_P(Cases, JsonDomTypedMemberTest, ::testing::ValuesIn(kTypedCases));

TEST(JsonDomMemberTest, TypedValuesReadBack) {
    ParsedJson json(
        "{\"i\": -17, \"big\": 4294967296, \"d\": 5.0, \"t\": true, \"f\": false,"
        " \"s\": \"a\\u0000b\", \"e\": \"\"}");
    const JsonDom& dom = json.dom;
    Int32 i = 0;
    ASSERT_TRUE(dom.GetIntMember("i", i));
    EXPECT_EQ(i, -17);
    Int64 big = 0;
    ASSERT_TRUE(dom.GetInt64Member("big", big));
    EXPECT_EQ(big, Int64{4294967296});
    double d = 0;
    ASSERT_TRUE(dom.GetDoubleMember("d", d));
    EXPECT_EQ(d, 5.0);
    bool t = false;
    bool f = true;
    ASSERT_TRUE(dom.GetBoolMember("t", t));
    ASSERT_TRUE(dom.GetBoolMember("f", f));
    EXPECT_TRUE(t);
    EXPECT_FALSE(f);
    // A 0 byte inside a string value keeps the string's full length.
    StringRef s;
    ASSERT_TRUE(dom.GetStringMember("s", s));
    EXPECT_EQ(s, StringRef("a\0b", 3));
    ASSERT_TRUE(dom.GetStringMember("e", s));
    EXPECT_TRUE(s.empty());
}

TEST(JsonDomMemberTest, NamesMatchExactlyAndTheFirstOfTwinsWins) {
    ParsedJson json("{\"ab\": 1, \"a\": 2, \"ab\": 3, \"A\": 4, \"\": 5}");
    const JsonDom& dom = json.dom;
    EXPECT_EQ(dom.Size(), 5u);

    Int32 v = 0;
    ASSERT_TRUE(dom.GetIntMember("ab", v));
    EXPECT_EQ(v, 1);
    ASSERT_TRUE(dom.GetIntMember("a", v));
    EXPECT_EQ(v, 2);
    ASSERT_TRUE(dom.GetIntMember("A", v));
    EXPECT_EQ(v, 4);
    ASSERT_TRUE(dom.GetIntMember("", v));
    EXPECT_EQ(v, 5);
    // Neither a prefix nor a longer name matches.
    EXPECT_TRUE(dom.FindMember("ab"));
    EXPECT_FALSE(dom.FindMember("abc"));
    EXPECT_FALSE(dom.FindMember("b"));

    JsonTypedValue r{};
    ASSERT_EQ(dom.GetMember("ab", r), kJsonNumber);
    EXPECT_EQ(r.m_number, 1.0);

    const FlexVector<StringRef> names = dom.GetMemberNames();
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names[0], StringRef("ab"));
    EXPECT_EQ(names[1], StringRef("a"));
    EXPECT_EQ(names[2], StringRef("ab"));
    EXPECT_EQ(names[3], StringRef("A"));
    EXPECT_EQ(names[4], StringRef(""));

    // By position every member answers, the second twin included; past the
    // end both outputs stay as they were.
    StringRef name;
    ASSERT_EQ(dom.GetMemberAt(2, name, r), kJsonNumber);
    EXPECT_EQ(name, StringRef("ab"));
    EXPECT_EQ(r.m_number, 3.0);
    ASSERT_EQ(dom.GetMemberAt(4, name, r), kJsonNumber);
    EXPECT_EQ(name, StringRef(""));
    EXPECT_EQ(dom.GetMemberAt(5, name, r), kJsonNull);
    EXPECT_EQ(name, StringRef(""));
    EXPECT_EQ(r.m_number, 5.0);
}

TEST(JsonDomMemberTest, MissingMemberReadsLikeNullAndLeavesResultAlone) {
    ParsedJson json("{\"z\": null, \"o\": {\"k\": \"v\"}}");
    const JsonDom& dom = json.dom;
    JsonTypedValue r{};
    r.m_number = 3.25;
    r.m_string_length = 12;
    EXPECT_EQ(dom.GetMember("missing", r), kJsonNull);
    EXPECT_EQ(dom.GetMember("z", r), kJsonNull);
    EXPECT_EQ(r.m_number, 3.25);
    EXPECT_EQ(r.m_string_length, 12u);
    EXPECT_FALSE(dom.FindMember("missing"));
    EXPECT_TRUE(dom.FindMember("z"));

    // An object member viewed through its own wrapper.
    ASSERT_EQ(dom.GetMember("o", r), kJsonObject);
    JsonDom view(r.m_value);
    StringRef v;
    ASSERT_TRUE(view.GetStringMember("k", v));
    EXPECT_EQ(v, StringRef("v"));
    // Freeing a view frees nothing: the document still answers.
    view.Free();
    EXPECT_TRUE(view.FindMember("k"));
    EXPECT_TRUE(dom.FindMember("o"));
}

// A member name holding a 0 byte is listed up to it, but looked up whole.
TEST(JsonDomMemberTest, NameWithZeroByteIsCutOnlyInTheNameList) {
    ParsedJson json("{\"a\\u0000b\": 1}");
    const JsonDom& dom = json.dom;
    const FlexVector<StringRef> names = dom.GetMemberNames();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], StringRef("a"));
    EXPECT_TRUE(dom.FindMember(StringRef("a\0b", 3)));
    EXPECT_FALSE(dom.FindMember("a"));
    StringRef name;
    JsonTypedValue r{};
    ASSERT_EQ(dom.GetMemberAt(0, name, r), kJsonNumber);
    EXPECT_EQ(name, StringRef("a\0b", 3));
}

// Values of the wrong kind give the safe answers.
TEST(JsonDomMemberTest, MemberOperationsOnOtherKindsAnswerSafely) {
    for (const char* text : {"[{\"a\": 1}]", "\"a\"", "7", "null", "true"}) {
        ParsedJson json(text);
        const JsonDom& dom = json.dom;
        ASSERT_FALSE(dom.HasParseError()) << text;
        EXPECT_FALSE(dom.IsObject()) << text;
        EXPECT_FALSE(dom.FindMember("a")) << text;
        JsonTypedValue r{};
        EXPECT_EQ(dom.GetMember("a", r), kJsonNull) << text;
        EXPECT_TRUE(dom.GetMemberNames().empty()) << text;
        StringRef name;
        EXPECT_EQ(dom.GetMemberAt(0, name, r), kJsonNull) << text;
        Int32 i = 0;
        EXPECT_FALSE(dom.GetIntMember("a", i)) << text;
    }
    const JsonDom empty;
    EXPECT_FALSE(empty.IsObject());
    EXPECT_FALSE(empty.IsArray());
    EXPECT_EQ(empty.Size(), 0u);
    EXPECT_TRUE(empty.GetMemberNames().empty());
    EXPECT_FALSE(empty.HasParseError());
}

}  // namespace
}  // namespace kzr
