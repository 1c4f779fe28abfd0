// The JSON serializer: the exact text of its three forms (pretty, plain,
// compatible numbers), the root object's closing and reopening, and every
// form's output read back by Python's json on a table of values (control
// characters, text beyond the BMP, extreme numbers, NaN and infinities, deep
// nesting).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Common/JsonSerializer.h"
#include "Common/WorkerVar.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr {
namespace {

enum JsonForm { kJsonPretty, kJsonPlain, kJsonCompatible };

JsonSerializer MakeJson(JsonForm form, bool start_object = true) {
    return JsonSerializer(form == kJsonPretty, form == kJsonCompatible, start_object);
}

std::string JsonTextOf(JsonSerializer& s) { return s.GetJsonText().ToString(); }

TEST(JsonSerializerTest, PrettyRootObject) {
    JsonSerializer empty = MakeJson(kJsonPretty);
    EXPECT_EQ(JsonTextOf(empty), "{}");

    JsonSerializer s = MakeJson(kJsonPretty);
    s.PutInt32("a", 1).PutString("b", "x");
    EXPECT_EQ(JsonTextOf(s), "{\n    \"a\": 1,\n    \"b\": \"x\"\n}");
    // Closed once: a second call answers the same text.
    EXPECT_EQ(JsonTextOf(s), "{\n    \"a\": 1,\n    \"b\": \"x\"\n}");
    const StringRef text = s.GetJsonText();
    EXPECT_EQ(text.data()[text.size()], '\0');
}

TEST(JsonSerializerTest, PrettyArraysStayOnOneLine) {
    JsonSerializer s = MakeJson(kJsonPretty);
    s.StartArray("list").PutInt32({}, 1).PutString({}, "two").PutBool({}, false);
    s.EndArray().StartObject("o").PutNull("n").EndObject();
    EXPECT_EQ(JsonTextOf(s), "{\n    \"list\": [1, \"two\", false],\n    \"o\": {\n        \"n\": null\n    }\n}");
}

TEST(JsonSerializerTest, WriteAfterTextStartsSecondRootObject) {
    for (JsonForm form : {kJsonPretty, kJsonPlain}) {
        JsonSerializer s = MakeJson(form);
        s.PutInt32("a", 1);
        const std::string first = JsonTextOf(s);
        s.PutInt32("b", 2);
        const std::string both = JsonTextOf(s);
        ASSERT_EQ(both.compare(0, first.size(), first), 0) << both;
        EXPECT_EQ(both[first.size()], '{') << both;
        if (form == kJsonPlain) {
            EXPECT_EQ(both, "{\"a\":1}{\"b\":2}");
        }
    }
    // Without the root object, further roots follow each other as they come.
    JsonSerializer bare = MakeJson(kJsonPlain, false);
    bare.PutInt32({}, 1);
    EXPECT_EQ(JsonTextOf(bare), "1");
    bare.StartArray({}).EndArray();
    EXPECT_EQ(JsonTextOf(bare), "1[]");
}

TEST(JsonSerializerTest, ResetStartsAFreshText) {
    JsonSerializer s = MakeJson(kJsonPlain);
    s.PutInt32("a", 1);
    (void)s.GetJsonText();
    s.Reset();
    s.PutInt32("b", 2);
    EXPECT_EQ(JsonTextOf(s), "{\"b\":2}");
    JsonSerializer bare = MakeJson(kJsonPlain, false);
    bare.PutBool({}, true);
    bare.Reset();
    EXPECT_EQ(JsonTextOf(bare), "");
}

TEST(JsonSerializerTest, UnmatchedEndIsDropped) {
    JsonSerializer s = MakeJson(kJsonPlain, false);
    s.EndObject().EndArray().StartArray({}).PutInt32({}, 1).EndArray().EndArray();
    EXPECT_EQ(JsonTextOf(s), "[1]");
    // An end of the other kind than the innermost open start, too.
    JsonSerializer mixed = MakeJson(kJsonPlain, false);
    mixed.StartArray({}).EndObject().StartObject({}).EndArray().PutInt32("k", 2).EndObject().EndArray();
    EXPECT_EQ(JsonTextOf(mixed), "[{\"k\":2}]");
}

struct JsonTextCase {
    const char* what;
    JsonForm form;
    std::function<void(KeyValueSerializerBase&)> put;
    const char* text;  // whole text, root object included
};

const double kJsonNaN = std::numeric_limits<double>::quiet_NaN();
const double kJsonInf = std::numeric_limits<double>::infinity();

const std::vector<JsonTextCase>& JsonTextCases() {
    static const std::vector<JsonTextCase> cases = {
        {"integer key", kJsonPlain, [](auto& s) { s.PutBoolAtIndex(7, true); }, "{\"7\":true}"},
        {"negative integer key", kJsonPlain, [](auto& s) { s.PutInt32AtIndex(-1, 3); }, "{\"-1\":3}"},
        {"8-bit sign-extended", kJsonPlain, [](auto& s) { s.PutInt8("i", -128); }, "{\"i\":-128}"},
        {"unsigned 32", kJsonPlain, [](auto& s) { s.PutUInt32("u", 4294967295u); }, "{\"u\":4294967295}"},
        {"signed 64", kJsonPlain, [](auto& s) { s.PutInt64("i", std::numeric_limits<Int64>::min()); },
         "{\"i\":-9223372036854775808}"},
        {"unsigned 64", kJsonPlain, [](auto& s) { s.PutUInt64("u", std::numeric_limits<UInt64>::max()); },
         "{\"u\":18446744073709551615}"},
        {"size", kJsonPlain, [](auto& s) { s.PutSize("n", 1ull << 40); }, "{\"n\":1099511627776}"},
        {"null C string", kJsonPlain, [](auto& s) { s.PutCString("c", nullptr); }, "{\"c\":\"\"}"},
        {"bytes as hex", kJsonPlain, [](auto& s) { s.PutBytes("b", StringRef("\x00\xab", 2)); }, "{\"b\":\"00ab\"}"},
        {"64-bit pair", kJsonPlain, [](auto& s) { s.PutInt64AsPair("p", Int64(1) << 32); }, "{\"p\":[0,1]}"},
        {"double pair", kJsonPlain, [](auto& s) { s.PutDoublePair("p", 1.0, 2.5); }, "{\"p\":[1.0,2.5]}"},
        {"plain double keeps its point", kJsonPlain, [](auto& s) { s.PutDouble("d", 2.0); }, "{\"d\":2.0}"},
        {"plain double shortest form", kJsonPlain, [](auto& s) { s.PutDouble("d", 0.1); }, "{\"d\":0.1}"},
        {"plain NaN is null", kJsonPlain, [](auto& s) { s.PutDouble("d", kJsonNaN); }, "{\"d\":null}"},
        {"plain infinities are null", kJsonPlain,
         [](auto& s) { s.StartArray("d").PutDouble({}, kJsonInf).PutDouble({}, -kJsonInf).EndArray(); },
         "{\"d\":[null,null]}"},
        {"pretty NaN is null", kJsonPretty, [](auto& s) { s.PutDouble("d", kJsonNaN); }, "{\n    \"d\": null\n}"},
        {"compatible 2.0", kJsonCompatible, [](auto& s) { s.PutDouble("d", 2.0); }, "{\"d\":2}"},
        {"compatible 0.5", kJsonCompatible, [](auto& s) { s.PutDouble("d", 0.5); }, "{\"d\":0.5}"},
        {"compatible 1234567.0", kJsonCompatible, [](auto& s) { s.PutDouble("d", 1234567.0); }, "{\"d\":1234567}"},
        {"compatible 0.1", kJsonCompatible, [](auto& s) { s.PutDouble("d", 0.1); }, "{\"d\":0.1}"},
        {"compatible six digits", kJsonCompatible, [](auto& s) { s.PutDouble("d", 3.14159265); }, "{\"d\":3.14159}"},
        {"compatible -0.0", kJsonCompatible, [](auto& s) { s.PutDouble("d", -0.0); }, "{\"d\":0}"},
        {"compatible 1e15", kJsonCompatible, [](auto& s) { s.PutDouble("d", 1e15); }, "{\"d\":1000000000000000}"},
        {"compatible 1e-7", kJsonCompatible, [](auto& s) { s.PutDouble("d", 1e-7); }, "{\"d\":1e-07}"},
        {"compatible 2.5", kJsonCompatible, [](auto& s) { s.PutDouble("d", 2.5); }, "{\"d\":2.5}"},
        {"compatible -2^63 is an integer", kJsonCompatible, [](auto& s) { s.PutDouble("d", -9223372036854775808.0); },
         "{\"d\":-9223372036854775808}"},
        {"compatible 2^63 takes %g", kJsonCompatible, [](auto& s) { s.PutDouble("d", 9223372036854775808.0); },
         "{\"d\":9.22337e+18}"},
        {"compatible 1e300 takes %g", kJsonCompatible, [](auto& s) { s.PutDouble("d", -1e300); }, "{\"d\":-1e+300}"},
        // The compatible form spells non-finite values as the C library does.
        {"compatible infinity", kJsonCompatible,
         [](auto& s) { s.StartArray("d").PutDouble({}, kJsonInf).PutDouble({}, -kJsonInf).EndArray(); },
         "{\"d\":[inf,-inf]}"},
        {"compatible NaN", kJsonCompatible, [](auto& s) { s.PutDouble("d", kJsonNaN); }, "{\"d\":nan}"},
        {"compatible separators", kJsonCompatible,
         [](auto& s) { s.StartArray("a").PutDouble({}, 1.0).PutDouble({}, 1.5).EndArray().PutDouble("b", 3.0); },
         "{\"a\":[1,1.5],\"b\":3}"},
        {"compatible leaves integers alone", kJsonCompatible,
         [](auto& s) { s.PutInt64("i", 7).PutUInt64("u", 8).PutBool("b", true); }, "{\"i\":7,\"u\":8,\"b\":true}"},
        {"pretty wins over compatible", kJsonPretty, [](auto& s) { s.PutDouble("d", 2.0); }, "{\n    \"d\": 2.0\n}"},
    };
    return cases;
}

TEST(JsonSerializerTest, TextOfValues) {
    for (const JsonTextCase& c : JsonTextCases()) {
        JsonSerializer s = MakeJson(c.form);
        c.put(s);
        EXPECT_EQ(JsonTextOf(s), c.text) << c.what;
    }
    JsonSerializer both(true, true, true);
    both.PutDouble("d", 2.0);
    EXPECT_EQ(JsonTextOf(both), "{\n    \"d\": 2.0\n}");
}

TEST(JsonSerializerTest, WorkerVarMembers) {
    WorkerVar dict = WorkerVar::NewDict();
    dict.Put("", WorkerVar(Int32(5)));
    JsonSerializer s = MakeJson(kJsonPlain);
    s.PutWorkerVar("d", dict);
    EXPECT_EQ(JsonTextOf(s), "{\"d\":{\"\":5}}");

    // Integer keys as their decimal text; an undefined value writes nothing,
    // not even under the empty name; nested values keep their structure.
    WorkerVar mixed = WorkerVar::NewDict();
    mixed.Put(WorkerVar(Int32(-3)), WorkerVar(true));
    mixed.Put("", WorkerVar());
    WorkerVar inner = WorkerVar::NewArray();
    inner.PushBack(WorkerVar::FromString("x"));
    inner.PushBack(WorkerVar::NewDict());
    mixed.Put("a", inner);
    JsonSerializer m = MakeJson(kJsonPlain, false);
    m.StartObjectWithMembers({}, mixed).EndObject();
    EXPECT_EQ(JsonTextOf(m), "{\"-3\":true,\"a\":[\"x\",{}]}");
}

TEST(JsonSerializerTest, NestingFarBeyondTheCallDepth) {
    constexpr int kDepth = 100000;
    JsonSerializer s = MakeJson(kJsonPlain, false);
    for (int i = 0; i < kDepth; ++i) s.StartArray({});
    for (int i = 0; i < kDepth; ++i) s.EndArray();
    EXPECT_EQ(JsonTextOf(s), std::string(kDepth, '[') + std::string(kDepth, ']'));
}

// Python reads each text strictly (no NaN or Infinity tokens, no raw control
// characters, valid UTF-8) and compares it with the value a Python
// expression gives.
struct JsonReadBackCase {
    const char* what;
    std::function<void(KeyValueSerializerBase&)> put;  // into the root object
    std::string python;                                // the root object, as Python
    bool compatible_too = true;  // false where the compatible numbers differ
};

// Python's own parser takes no such nesting; the expression builds it.
std::string JsonNested(int depth, bool objects) {
    return "__import__('functools').reduce(lambda v, _: " + std::string(objects ? "{'k': v}" : "[v]") + ", range(" +
           std::to_string(depth - 1) + "), " + (objects ? "{'k': 1}" : "[1]") + ")";
}

std::vector<JsonReadBackCase> JsonReadBackCases() {
    std::string controls;
    for (int c = 0; c < 0x20; ++c) controls += static_cast<char>(c);
    controls += "\x7f\"\\/";
    constexpr int kDeep = 400;
    return {
        {"control characters", [controls](auto& s) { s.PutString("s", StringRef(controls)); },
         "{'s': ''.join(map(chr, range(32))) + '\\x7f\"\\\\/'}"},
        {"control characters in keys", [controls](auto& s) { s.PutInt32(StringRef(controls), 1); },
         "{''.join(map(chr, range(32))) + '\\x7f\"\\\\/': 1}"},
        {"text beyond the BMP", [](auto& s) { s.PutString("s", "\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"); },
         "{'s': '\\U0001F600 \\U0010FFFF'}"},
        {"BMP text and line separators", [](auto& s) { s.PutString("\xC3\xA9", "\xE4\xB8\xAD\xE2\x80\xA8\xEF\xBF\xBD"); },
         "{'\\u00e9': '\\u4e2d\\u2028\\ufffd'}"},
        {"integer limits",
         [](auto& s) {
             s.PutInt32("a", std::numeric_limits<Int32>::min()).PutUInt32("b", 4294967295u);
             s.PutInt64("c", std::numeric_limits<Int64>::min()).PutUInt64("d", std::numeric_limits<UInt64>::max());
         },
         "{'a': -2**31, 'b': 2**32 - 1, 'c': -2**63, 'd': 2**64 - 1}"},
        {"doubles round trip",
         [](auto& s) {
             s.StartArray("d").PutDouble({}, 0.1).PutDouble({}, 1e300).PutDouble({}, 5e-324);
             s.PutDouble({}, -0.0).PutDouble({}, std::numeric_limits<double>::max()).EndArray();
         },
         "{'d': [0.1, 1e300, 5e-324, -0.0, 1.7976931348623157e308]}", false},
        {"NaN and infinities", [](auto& s) { s.StartArray("d").PutDouble({}, kJsonNaN).PutDouble({}, kJsonInf).EndArray(); },
         "{'d': [None, None]}", false},
        {"deep arrays",
         [](auto& s) {
             s.StartArray("a");
             for (int i = 1; i < kDeep; ++i) s.StartArray({});
             s.PutInt32({}, 1);
             for (int i = 0; i < kDeep; ++i) s.EndArray();
         },
         "{'a': " + JsonNested(kDeep, false) + "}"},
        {"deep objects",
         [](auto& s) {
             s.StartObject("a");
             for (int i = 1; i < kDeep; ++i) s.StartObject("k");
             s.PutInt32("k", 1);
             for (int i = 0; i < kDeep; ++i) s.EndObject();
         },
         "{'a': " + JsonNested(kDeep, true) + "}"},
        {"mixed members",
         [](auto& s) {
             s.PutNull("n").PutBool("t", true).PutBool("f", false).PutString("e", "");
             s.StartObject("o").EndObject().StartArray("l").EndArray().PutInt64AsPair("p", -1);
         },
         "{'n': None, 't': True, 'f': False, 'e': '', 'o': {}, 'l': [], 'p': [-1, -1]}"},
    };
}

constexpr const char* kJsonReadBackScript = R"(
import json, sys
sys.setrecursionlimit(20000)
def reject(token):
    raise ValueError('not JSON: ' + token)
args = sys.argv[1:]
for text_path, expr_path in zip(args[0::2], args[1::2]):
    with open(expr_path, encoding='utf-8') as f:
        expected = eval(f.read())
    try:
        with open(text_path, encoding='utf-8', errors='strict') as f:
            got = json.load(f, parse_constant=reject)
    except Exception as e:
        print(text_path, 'unreadable:', type(e).__name__, e)
        continue
    print(text_path, 'ok' if got == expected else 'differs: ' + repr(got)[:200])
)";

TEST(JsonSerializerTest, PythonReadsEveryForm) {
    KZR_REQUIRE_TOOL("python3");
    support::ScratchDir dir("kzr-json-serializer");
    std::vector<std::string> argv = {support::Python(), "-c", kJsonReadBackScript};
    std::vector<std::string> names;
    const std::vector<JsonReadBackCase> cases = JsonReadBackCases();
    for (JsonForm form : {kJsonPretty, kJsonPlain, kJsonCompatible}) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            if (form == kJsonCompatible && !cases[i].compatible_too) continue;
            JsonSerializer s = MakeJson(form);
            cases[i].put(s);
            const std::string name = "f" + std::to_string(form) + "-" + std::to_string(i);
            argv.push_back(dir.Write(name + ".json", JsonTextOf(s)));
            argv.push_back(dir.Write(name + ".py", cases[i].python));
            names.push_back(name + " (" + cases[i].what + ")");
        }
    }
    // The compatible form's numbers as Python reads them.
    {
        JsonSerializer s = MakeJson(kJsonCompatible);
        s.PutDouble("a", 3.14159265).PutDouble("b", 1e15).PutDouble("c", 2.0);
        argv.push_back(dir.Write("compatible.json", JsonTextOf(s)));
        argv.push_back(dir.Write("compatible.py", "{'a': 3.14159, 'b': 10**15, 'c': 2}"));
        names.push_back("compatible numbers");
    }
    const std::vector<std::string> failed = support::RunCaseChecks(argv, names.size());
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(failed[i], "") << names[i];
}

}  // namespace
}  // namespace kzr
