// Worker values: kinds and conversions, key order, shared containers,
// release of deep values, and the JSON reader with its error reports.
#include "Common/WorkerVar.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/JsonDom.h"

namespace kzr {
namespace {

TEST(WorkerVar, KindsAndReadingAcrossKinds) {
    const WorkerVar undefined;
    EXPECT_EQ(undefined.GetType(), WorkerVar::e_undefined);
    EXPECT_EQ(undefined.AsInt(), 0);
    EXPECT_TRUE(undefined.AsStringRef().empty());
    EXPECT_EQ(WorkerVar(WorkerVar::kNull).GetType(), WorkerVar::e_null);

    // AsInt of doubles: halves to the even neighbour; out of range held.
    struct IntCase {
        double value;
        Int32 expected;
    };
    const IntCase int_cases[] = {
        {2.5, 2}, {3.5, 4}, {-2.5, -2}, {2.6, 3}, {1e300, INT32_MAX}, {-1e300, INT32_MIN}, {NAN, 0},
    };
    for (const IntCase& c : int_cases) EXPECT_EQ(WorkerVar(c.value).AsInt(), c.expected) << c.value;

    const WorkerVar text = WorkerVar::FromString(std::string("a\0b", 3));
    EXPECT_EQ(text.AsStdString(), std::string("a\0b", 3));
    EXPECT_EQ(text.AsInt(), 0);
    EXPECT_EQ(text.AsDouble(), 0.0);
    EXPECT_FALSE(text.AsBool());
    EXPECT_EQ(WorkerVar(7).AsDouble(), 7.0);
    EXPECT_EQ(WorkerVar(7).AsStdString(), "");
    EXPECT_TRUE(WorkerVar(true).AsBool());

    // Operations of another kind do nothing.
    WorkerVar number(1.5);
    number.SetAt(3, WorkerVar(1));
    number.Put(StringRef("k"), 1);
    EXPECT_EQ(number.Size(), 0u);
    EXPECT_EQ(number.DictSize(), 0u);
    EXPECT_EQ(number.At(0).GetType(), WorkerVar::e_undefined);
    EXPECT_EQ(number.KeysOf().Size(), 0u);
    EXPECT_TRUE(number.KeysOf().IsArray());
    EXPECT_EQ(number.AsDouble(), 1.5);
}

TEST(WorkerVar, ArraysGrowAndShareTheirContents) {
    WorkerVar array = WorkerVar::NewArray();
    array.SetAt(5, WorkerVar(9));
    ASSERT_EQ(array.Size(), 6u);
    for (UInt32 i = 0; i < 5; ++i) EXPECT_TRUE(array.At(i).IsUndefined());
    EXPECT_EQ(array.At(5).AsInt(), 9);
    EXPECT_TRUE(array.At(6).IsUndefined());
    EXPECT_EQ(&array.At(6), &array.At(1000));  // the one shared undefined value

    // A handle copy shares the array; setting an element to one of its own
    // elements survives the block moving.
    WorkerVar copy = array;
    copy.SetAt(100, array.At(5));
    EXPECT_EQ(array.Size(), 101u);
    EXPECT_EQ(array.At(100).AsInt(), 9);
    array.Resize(2);
    EXPECT_EQ(copy.Size(), 2u);
    EXPECT_THROW(array.SetAt(0xFFFFFFFFu, WorkerVar(1)), Common::Exception);
    EXPECT_EQ(array.Size(), 2u);
}

TEST(WorkerVar, DictionaryKeysFollowTheOrderOfKinds) {
    WorkerVar dict = WorkerVar::NewDict();
    dict.Put(WorkerVar(1), WorkerVar::FromString("int"));
    dict.Put(WorkerVar(1.0), WorkerVar::FromString("double"));  // the same key
    EXPECT_EQ(dict.DictSize(), 1u);
    EXPECT_EQ(dict.LookupKey(WorkerVar(1)).AsStdString(), "double");
    EXPECT_EQ(dict.DictRange().begin()->first.GetType(), WorkerVar::e_int);  // stored key kept

    dict.Put(StringRef("abc"), 1);
    dict.Put(StringRef("ab"), 2);
    dict.Put(StringRef("B"), 3);
    dict.Put(StringRef("a"), 4);
    dict.Put(WorkerVar(true), WorkerVar(5));
    dict.Put(WorkerVar(false), WorkerVar(6));
    dict.Put(WorkerVar(NAN), WorkerVar(7));
    dict.Put(WorkerVar(NAN), WorkerVar(8));  // NaN keys are one key after every number
    dict.Put(WorkerVar(-3), WorkerVar(9));
    dict.Put(WorkerVar(WorkerVar::kNull), WorkerVar(10));
    std::vector<std::string> order;
    for (const auto& entry : dict.DictRange()) {
        const WorkerVar& k = entry.first;
        order.push_back(k.IsString() ? k.AsStdString() : std::to_string(k.GetType()) + ":" + std::to_string(k.AsDouble()));
    }
    const std::vector<std::string> expected = {"1:0.000000", "2:0.000000", "2:0.000000", "3:-3.000000",
                                               "3:1.000000", "4:nan",      "B",          "a",
                                               "ab",         "abc"};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(dict.GetByKey(std::string("ab")).AsInt(), 2);
    EXPECT_TRUE(dict.GetByKey(std::string("zz")).IsUndefined());
    EXPECT_TRUE(dict.HasKey(std::string("B")));
    dict.Remove("B");
    EXPECT_FALSE(dict.HasKey(std::string("B")));

    // Two equal dictionaries are two keys; two handles of one are one key.
    WorkerVar keys = WorkerVar::NewDict();
    const WorkerVar d1 = WorkerVar::NewDict();
    const WorkerVar d2 = WorkerVar::NewDict();
    keys.Put(d1, WorkerVar(1));
    keys.Put(d2, WorkerVar(2));
    keys.Put(WorkerVar(d1), WorkerVar(3));
    EXPECT_EQ(keys.DictSize(), 2u);
    EXPECT_EQ(keys.LookupKey(d1).AsInt(), 3);

    const WorkerVar names = dict.KeysOf();
    EXPECT_EQ(names.Size(), dict.DictSize());
    EXPECT_EQ(names.At(names.Size() - 1).AsStdString(), "abc");
    EXPECT_EQ(dict.ValuesOf().Size(), names.Size());
}

TEST(WorkerVar, CopiesShareContainersAndCopyDictIsShallow) {
    WorkerVar dict = WorkerVar::NewDict();
    WorkerVar inner = WorkerVar::NewArray();
    dict.Put(StringRef("inner"), inner);
    const WorkerVar handle = dict.Copy();
    const WorkerVar shallow = dict.CopyDict();
    dict.Put(StringRef("x"), 1);
    EXPECT_TRUE(handle.HasKey(std::string("x")));
    EXPECT_FALSE(shallow.HasKey(std::string("x")));
    inner.PushBack(WorkerVar(2));
    EXPECT_EQ(shallow.GetByKey(std::string("inner")).Size(), 1u);
    EXPECT_NE(shallow.GetId(), dict.GetId());

    // Assigning a value from inside the value it replaces.
    WorkerVar outer = WorkerVar::NewArray();
    outer.SetAt(0, WorkerVar::FromString("kept"));
    WorkerVar holder = outer;
    outer = WorkerVar();
    holder = holder.At(0);
    EXPECT_EQ(holder.AsStdString(), "kept");
}

// 200000 levels of nesting are released without recursion (a recursive
// release would overflow the stack long before).
TEST(WorkerVar, DeepValuesReleaseWithoutRecursion) {
    WorkerVar root = WorkerVar::NewArray();
    WorkerVar cur = root;
    for (int i = 0; i < 200000; ++i) {
        WorkerVar next = (i % 2) ? WorkerVar::NewArray() : WorkerVar::NewDict();
        if (cur.IsArray()) cur.PushBack(next);
        else cur.Put(StringRef("k"), next);
        cur = next;
    }
    cur = WorkerVar();
    root = WorkerVar();  // ASan reports any leak; the stack would overflow on recursion

    // Values shared between threads are released by whichever drops last.
    WorkerVar shared = WorkerVar::NewArray();
    for (int i = 0; i < 1000; ++i) shared.PushBack(WorkerVar::NewDict());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([copy = shared]() mutable {
            for (int i = 0; i < 100; ++i) {
                WorkerVar again = copy;
                again = WorkerVar();
            }
        });
    }
    shared = WorkerVar();
    for (std::thread& t : threads) t.join();
}

// JSON -------------------------------------------------------------------------------------

std::string Compact(const WorkerVar& v);

std::string CompactEntries(const WorkerVar& v) {
    std::string out;
    for (const auto& entry : v.DictRange()) {
        if (!out.empty()) out += ",";
        out += Compact(entry.first) + ":" + Compact(entry.second);
    }
    return out;
}

// A small compact printer for the expectations (strings unescaped).
std::string Compact(const WorkerVar& v) {
    switch (v.GetType()) {
    case WorkerVar::e_null: return "null";
    case WorkerVar::e_bool: return v.AsBool() ? "true" : "false";
    case WorkerVar::e_int: return "i" + std::to_string(v.AsInt());
    case WorkerVar::e_double: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "d%.17g", v.AsDouble());
        return buf;
    }
    case WorkerVar::e_string: return "\"" + v.AsStdString() + "\"";
    case WorkerVar::e_dict: return "{" + CompactEntries(v) + "}";
    case WorkerVar::e_array: {
        std::string out = "[";
        for (UInt32 i = 0; i < v.Size(); ++i) out += (i ? "," : "") + Compact(v.At(i));
        return out + "]";
    }
    default: return "undefined";
    }
}

struct JsonCase {
    const char* what;
    std::string text;
    std::string value;          // Compact form of the result
    const char* message;        // null when the text parses
    Int32 offset;
};

const JsonCase kJsonCases[] = {
    {"array of scalars", "[1, 2.5, \"a\", null, true]", "[i1,d2.5,\"a\",null,true]", nullptr, 0},
    {"keys in byte order", "{\"b\": 1, \"a\": 2}", "{\"a\":i2,\"b\":i1}", nullptr, 0},
    {"first of a repeated name", "{\"a\": 1, \"a\": 2}", "{\"a\":i1}", nullptr, 0},
    {"integers beyond 32 bits are doubles", "[4294967296, 2.0, -0, 1e2]", "[d4294967296,i2,i0,i100]", nullptr, 0},
    {"nested and empty", " {\"x\":[[],{}],\"y\":{\"z\":false}} ", "{\"x\":[[],{}],\"y\":{\"z\":false}}", nullptr, 0},
    {"escapes", "[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\ud83d\\ude00\"]",
     "[\"\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80\"]", nullptr, 0},
    {"name cut at a zero byte", "{\"a\\u0000b\":1}", "{\"a\":i1}", nullptr, 0},
    {"string keeps a zero byte", "[\"a\\u0000b\"]", std::string("[\"a\0b\"]", 7), nullptr, 0},
    {"text ends at a zero byte", std::string("[1]\0garbage", 11), "[i1]", nullptr, 0},
    {"underflow reads as zero", "[1e-400]", "[i0]", nullptr, 0},
    {"scalar root is text", "42", "\"42\"", nullptr, 0},
    {"empty", "", "\"\"", "The document is empty.", 0},
    {"spaces only", "   ", "\"   \"", "The document is empty.", 3},
    {"bad value", "x", "\"x\"", "Invalid value.", 0},
    {"punctuation for a root", " ]", "\" ]\"", "The document is empty.", 1},
    {"second root", "{} 1", "\"{} 1\"", "The document root must not follow by other values.", 3},
    {"missing name", "{1:2}", "\"{1:2}\"", "Missing a name for object member.", 1},
    {"missing colon", "{\"a\" 2}", "\"{\"a\" 2}\"", "Missing a colon after a name of object member.", 5},
    {"missing brace", "{\"a\":2", "\"{\"a\":2\"", "Missing a comma or '}' after an object member.", 6},
    {"missing bracket", "[1 2]", "\"[1 2]\"", "Missing a comma or ']' after an array element.", 3},
    {"leading zero", "[01]", "\"[01]\"", "Missing a comma or ']' after an array element.", 2},
    {"bad hex", "[\"\\u12G4\"]", "\"[\"\\u12G4\"]\"", "Incorrect hex digit after \\u escape in string.", 2},
    {"lone low surrogate", "[\"\\udc00\"]", "\"[\"\\udc00\"]\"", "The surrogate pair in string is invalid.", 2},
    {"unpaired high surrogate", "[\"\\ud800x\"]", "\"[\"\\ud800x\"]\"", "The surrogate pair in string is invalid.", 2},
    {"bad escape", "[\"\\q\"]", "\"[\"\\q\"]\"", "Invalid escape character in string.", 2},
    {"unterminated string", "[\"ab", "\"[\"ab\"", "Missing a closing quotation mark in string.", 4},
    {"control byte in string", "[\"a\x01\"]", "\"[\"a\x01\"]\"", "Invalid escape character in string.", 3},
    {"invalid UTF-8", "[\"a\xC3(\"]", "\"[\"a\xC3(\"]\"", "Invalid encoding in string.", 3},
    {"too big", "[1e400]", "\"[1e400]\"", "Number too big to be stored in double.", 1},
    {"no fraction", "[1.]", "\"[1.]\"", "Miss fraction part in number.", 3},
    {"no exponent", "[1e+]", "\"[1e+]\"", "Miss exponent in number.", 4},
    {"minus alone", "[-]", "\"[-]\"", "Invalid value.", 2},
    {"cut literal", "[tru", "\"[tru\"", "Invalid value.", 4},
    {"wrong literal", "[nul1]", "\"[nul1]\"", "Invalid value.", 4},
    {"open array", "[1,", "\"[1,\"", "Invalid value.", 3},
};

class WorkerVarJson : public ::testing::TestWithParam<JsonCase> {};

TEST_P(WorkerVarJson, ParsesOrReportsWhereItFailed) {
    const JsonCase& c = GetParam();
    Int32 offset = -1;
    const char* message = nullptr;
    const WorkerVar v = WorkerVar::FromJson(StringRef(c.text.data(), static_cast<UInt32>(c.text.size())),
                                            &offset, &message);
    EXPECT_EQ(Compact(v), c.value) << c.what;
    if (c.message) {
        ASSERT_NE(message, nullptr) << c.what;
        EXPECT_STREQ(message, c.message) << c.what;
        EXPECT_EQ(offset, c.offset) << c.what;
    } else {
        EXPECT_EQ(message, nullptr) << c.what;
        EXPECT_EQ(offset, -1) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkerVarJson, ::testing::ValuesIn(kJsonCases));

// Nesting costs heap, not stack: a document nested 200000 deep parses and
// the value is released.
TEST(WorkerVarJsonDepth, DeepDocumentsParse) {
    const int depth = 200000;
    std::string text(depth, '[');
    text += "{\"a\":1}";
    text.append(depth, ']');
    WorkerVar v = WorkerVar::FromJson(StringRef(text));
    ASSERT_TRUE(v.IsArray());
    const WorkerVar* cur = &v;
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(cur->Size(), 1u);
        cur = &cur->At(0);
    }
    EXPECT_EQ(cur->GetByKey(std::string("a")).AsInt(), 1);

    // A deep document that breaks off at the end is only text.
    text.pop_back();
    Int32 offset = 0;
    const char* message = nullptr;
    v = WorkerVar::FromJson(StringRef(text), &offset, &message);
    EXPECT_TRUE(v.IsString());
    EXPECT_STREQ(message, "Missing a comma or ']' after an array element.");
    EXPECT_EQ(offset, static_cast<Int32>(text.size()));
}

// The conversions of one value of a parsed document: a member's object and
// an element's array convert on their own; a value of the other kind gives
// an empty container.
TEST(WorkerVarJsonDocument, ConvertsOneValueOfADocument) {
    JsonDom dom = JsonDom::Parse(StringRef("{\"o\":{\"b\":[1,2.5],\"a\":\"x\\u0000y\",\"a\":0},\"l\":[[true,null]]}"));
    ASSERT_FALSE(dom.HasParseError());
    JsonTypedValue member{};
    ASSERT_EQ(dom.GetMember(StringRef("o"), member), kJsonObject);
    const WorkerVar o = WorkerVar::FromJsonObject(member.m_value);
    EXPECT_EQ(Compact(o), std::string("{\"a\":\"x\0y\",\"b\":[i1,d2.5]}", 25));
    EXPECT_EQ(Compact(WorkerVar::FromJsonArray(member.m_value)), "[]");

    ASSERT_EQ(dom.GetMember(StringRef("l"), member), kJsonArray);
    const JsonDom list(member.m_value);
    JsonTypedValue element{};
    ASSERT_EQ(list.GetElement(0, element), kJsonArray);
    EXPECT_EQ(Compact(WorkerVar::FromJsonArray(element.m_value)), "[true,null]");
    EXPECT_EQ(Compact(WorkerVar::FromJsonObject(element.m_value)), "{}");
    EXPECT_EQ(Compact(WorkerVar::FromJsonObject(nullptr)), "{}");

    // The root, as FromJson reads the same text.
    EXPECT_EQ(Compact(WorkerVar::FromJsonObject(dom.GetValue())),
              Compact(WorkerVar::FromJson(StringRef("{\"o\":{\"b\":[1,2.5],\"a\":\"x\\u0000y\",\"a\":0},\"l\":[[true,null]]}"))));
    dom.Free();
}

}  // namespace
}  // namespace kzr
