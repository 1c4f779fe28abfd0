// Our JSON readers (JsonDom with the worker-value conversion of its values,
// and WorkerVar::FromJson) and writers (WorkerVar::ToJson compact and
// pretty, JsonSerializer) against Python's json on a table of documents made
// here: numbers, escapes, surrogates, UTF-8, control characters, trailing
// commas, repeated names, empty text, scalar roots, deep nesting and numbers
// of 10,000 digits.
//
// Python decodes each file as strict UTF-8 and runs json.loads. Both sides
// print the value in one canonical form (numbers by "%.17g", strings and
// names as hex of their UTF-8 bytes, members sorted by name bytes), and must
// accept and reject alike and give the same value, except where we differ
// by design (Differ below says what we do and why). Text we write must read
// back in Python to the value we read, to the six significant digits that
// the worker-value writer keeps and without the NUL bytes it drops.
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Common/JsonDom.h"
#include "Common/JsonSerializer.h"
#include "Common/StringStream.h"
#include "Common/WorkerVar.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr {
namespace {

enum class Differ {
    e_none,
    // Python takes tokens JSON has not (NaN, Infinity), lone surrogates (its
    // strings are code points, ours UTF-8 bytes), numbers past the double
    // range (as inf or big integers): we store doubles and valid UTF-8 only,
    // so we refuse them with a message.
    e_python_only,
    // Nesting past Python's recursion limit: we keep nesting on the heap
    // and read it.
    e_ours_only,
    // A repeated member name: we keep the first value (Python the last), as
    // lookups of a parsed document find the first.
    e_first_name,
    // A member name holding a NUL byte is cut there: keys are C texts.
    e_name_cut,
    // -0.0 is integral and fits 32 bits, so it becomes the integer 0.
    e_zero_sign,
    // A zero with an exponent past 308: the document layer's library checks
    // the exponent before the digits and refuses it as too big; FromJson
    // reads 0, as Python does.
    e_dom_zero_exponent,
};

struct PyCase {
    std::string name;
    std::string text;
    Differ differ = Differ::e_none;
};

std::string Repeat(const std::string& piece, int count) {
    std::string out;
    out.reserve(piece.size() * count);
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

std::vector<PyCase> MakeCases() {
    std::vector<PyCase> cases;
    const auto add = [&cases](std::string name, std::string text, Differ differ = Differ::e_none) {
        cases.push_back(PyCase{std::move(name), std::move(text), differ});
    };
    // Values that are valid or not wherever they stand: each as the root and
    // inside an array, where the worker-value readers show their value.
    struct Scalar {
        const char* name;
        std::string text;
        Differ differ;
    };
    const std::string digits10k = "1" + std::string(9999, '7');
    const std::vector<Scalar> scalars = {
        {"int", "0", Differ::e_none},
        {"negative int", "-123", Differ::e_none},
        {"int32 ends", "2147483647", Differ::e_none},
        {"past int32", "-2147483649", Differ::e_none},
        {"past int64", "18446744073709551617", Differ::e_none},
        {"2^63", "9223372036854775808", Differ::e_none},
        {"fraction", "0.1", Differ::e_none},
        {"exponent", "1E2", Differ::e_none},
        {"exponent sign", "-1.5e-3", Differ::e_none},
        {"many digits", "3.14159265358979323846264338327950288", Differ::e_none},
        {"largest double", "1.7976931348623157e308", Differ::e_none},
        {"smallest subnormal", "4.9406564584124654e-324", Differ::e_none},
        {"halfway to subnormal", "2.4703282292062328e-324", Differ::e_none},
        {"underflow", "1e-400", Differ::e_none},
        {"zero with a huge exponent", "0e400", Differ::e_dom_zero_exponent},
        {"zero with a tiny exponent", "0.0e-99999999999", Differ::e_none},
        {"huge negative exponent", "1e-99999999999", Differ::e_none},
        {"negative zero int", "-0", Differ::e_none},
        {"negative zero", "-0.0", Differ::e_zero_sign},
        {"10000-digit fraction", "0." + digits10k, Differ::e_none},
        {"10000-digit mantissa, exponent back in range", "1." + digits10k + "e-300", Differ::e_none},
        {"10000-digit integer", digits10k, Differ::e_none},  // Python's integer text limit; too big for us
        {"overflow", "1e400", Differ::e_python_only},
        {"negative overflow", "-1e400", Differ::e_python_only},
        {"400-digit integer", "1" + std::string(399, '0'), Differ::e_python_only},
        {"NaN", "NaN", Differ::e_python_only},
        {"Infinity", "Infinity", Differ::e_python_only},
        {"-Infinity", "-Infinity", Differ::e_python_only},
        {"leading zero", "01", Differ::e_none},
        {"leading plus", "+1", Differ::e_none},
        {"no integer part", ".5", Differ::e_none},
        {"no fraction", "1.", Differ::e_none},
        {"no exponent digits", "1e+", Differ::e_none},
        {"hex", "0x10", Differ::e_none},
        {"minus alone", "-", Differ::e_none},
        {"true", "true", Differ::e_none},
        {"false", "false", Differ::e_none},
        {"null", "null", Differ::e_none},
        {"cut literal", "tru", Differ::e_none},
        {"capital literal", "True", Differ::e_none},
        {"string", "\"abc\"", Differ::e_none},
        {"empty string", "\"\"", Differ::e_none},
        {"escapes", "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", Differ::e_none},
        {"unicode escapes", "\"\\u0041\\u00e9\\u4e2d\\uFFFF\"", Differ::e_none},
        {"NUL escape", "\"a\\u0000b\"", Differ::e_none},
        {"surrogate pair", "\"\\ud83d\\ude00\"", Differ::e_none},
        {"lone high surrogate", "\"\\ud800\"", Differ::e_python_only},
        {"lone low surrogate", "\"\\udc00\"", Differ::e_python_only},
        {"high surrogate then letter", "\"\\ud800x\"", Differ::e_python_only},
        {"two high surrogates", "\"\\ud800\\ud800\"", Differ::e_python_only},
        {"bad escape", "\"\\x41\"", Differ::e_none},
        {"short unicode escape", "\"\\u12\"", Differ::e_none},
        {"bad hex digit", "\"\\u12G4\"", Differ::e_none},
        {"UTF-8 of each length", "\"\x7f\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\"", Differ::e_none},
        {"raw U+FFFF and U+10FFFF", "\"\xEF\xBF\xBF\xF4\x8F\xBF\xBF\"", Differ::e_none},
        {"invalid byte", "\"a\xff\"", Differ::e_none},
        {"lone continuation", "\"\x80\"", Differ::e_none},
        {"overlong slash", "\"\xC0\xAF\"", Differ::e_none},
        {"overlong three bytes", "\"\xE0\x80\xAF\"", Differ::e_none},
        {"UTF-8 surrogate", "\"\xED\xA0\x80\"", Differ::e_none},
        {"past U+10FFFF", "\"\xF4\x90\x80\x80\"", Differ::e_none},
        {"cut sequence", "\"\xE4\xB8\"", Differ::e_none},
        {"raw tab", "\"a\tb\"", Differ::e_none},
        {"raw line feed", "\"a\nb\"", Differ::e_none},
        {"raw 0x1f", "\"\x1f\"", Differ::e_none},
        {"raw DEL", "\"\x7f\"", Differ::e_none},
        {"unclosed string", "\"abc", Differ::e_none},
        {"single quotes", "'a'", Differ::e_none},
    };
    for (const Scalar& s : scalars) {
        add(std::string("root ") + s.name, s.text, s.differ);
        add(std::string("in array ") + s.name, "[" + s.text + "]", s.differ);
    }

    add("empty", "");
    add("white space only", " \t\r\n");
    add("form feed is no white space", "\f[]");
    add("UTF-8 byte order mark", "\xEF\xBB\xBF[]");
    add("white space around", " \r\n\t[1]\n ");
    add("two roots", "[] []");
    add("empty object", "{}");
    add("empty array", "[]");
    add("nested", "{\"a\":[1,{\"b\":null}],\"c\":{\"d\":[[],{}]}}");
    add("trailing comma in array", "[1,]");
    add("trailing comma in object", "{\"a\":1,}");
    add("leading comma", "[,1]");
    add("double comma", "[1,,2]");
    add("unclosed array", "[1");
    add("unclosed object", "{\"a\":1");
    add("missing colon", "{\"a\" 1}");
    add("name not a string", "{1:1}");
    add("unquoted name", "{a:1}");
    add("missing value", "{\"a\":}");
    add("close mismatch", "[1}");
    add("comment", "[1]//x");
    add("names sorted differently", "{\"b\":1,\"a\":2,\"\xC3\xA9\":3,\"B\":4}");
    add("escaped names", "{\"\\u0041\":1,\"\\n\":2}");
    add("repeated name", "{\"a\":1,\"a\":2}", Differ::e_first_name);
    add("repeated name nested", "[{\"k\":{\"x\":1},\"k\":[2]}]", Differ::e_first_name);
    add("name with NUL", "{\"a\\u0000b\":1}", Differ::e_name_cut);
    add("many members", "{" + [] {
        std::string m;
        for (int i = 0; i < 500; ++i) m += (i ? "," : "") + ("\"k" + std::to_string(i) + "\":" + std::to_string(i * 7));
        return m;
    }() + "}");
    add("long string", "[\"" + Repeat("ab\\u00e9\\\"", 3000) + "\"]");
    add("nesting 500", Repeat("[", 500) + Repeat("]", 500));
    add("nesting 500 objects", Repeat("{\"a\":", 500) + "1" + Repeat("}", 500));
    add("nesting 100000", Repeat("[", 100000) + Repeat("]", 100000), Differ::e_ours_only);
    add("nesting 100000 objects", Repeat("{\"a\":", 100000) + "null" + Repeat("}", 100000), Differ::e_ours_only);
    add("nesting 100000 unclosed", Repeat("[", 100000));
    add("nesting 100000 mismatched", Repeat("[", 100000) + "}" + Repeat("]", 99999));
    return cases;
}

std::string HexOf(StringRef bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (UInt32 i = 0; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes.data()[i]);
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// The canonical form, as the Python script prints it. Recursive: only values
// Python can read (shallow) are compared by value.
void Canonical(const WorkerVar& v, std::string& out) {
    switch (v.GetType()) {
    case WorkerVar::e_null: out += 'n'; return;
    case WorkerVar::e_bool: out += v.AsBool() ? 't' : 'f'; return;
    case WorkerVar::e_int:
    case WorkerVar::e_double: {
        char text[40];
        std::snprintf(text, sizeof text, "d%.17g", v.AsDouble());
        out += text;
        return;
    }
    case WorkerVar::e_string: out += 's' + HexOf(v.AsStringRef()); return;
    case WorkerVar::e_array:
        out += '[';
        for (UInt32 i = 0; i < v.Size(); ++i) {
            if (i) out += ',';
            Canonical(v.At(i), out);
        }
        out += ']';
        return;
    case WorkerVar::e_dict: {
        out += '{';
        bool first = true;
        for (const auto& entry : v.DictRange()) {
            if (!first) out += ',';
            first = false;
            out += HexOf(entry.first.AsStringRef()) + ':';
            Canonical(entry.second, out);
        }
        out += '}';
        return;
    }
    default: out += '?'; return;
    }
}

UInt32 Depth(const WorkerVar& root) {
    UInt32 depth = 0;
    const WorkerVar* v = &root;
    while (v->IsArray() || v->IsDict()) {
        ++depth;
        if (v->IsArray() ? v->Size() == 0 : v->DictSize() == 0) break;
        v = v->IsArray() ? &v->At(0) : &v->DictRange().begin()->second;
    }
    return depth;
}

// For each case file: "reject <error>" or "accept <plain> <ours>", where
// plain is Python's value and ours the same with our documented rules (first
// of repeated names, names cut at NUL, -0.0 as 0). For each written file
// (<case>.w<k>): "written <value>" with numbers to six digits, beside
// "source <value>" of its case read that way, without NUL bytes for the
// worker-value writer (the serializer escapes them).
const char* const kCanonicalScript = R"PY(
import json, sys
sys.setrecursionlimit(5000)
def hexs(s): return s.encode('utf-8', 'surrogatepass').hex()
def num(x, digits):
    try: f = float(x)
    except OverflowError: return 'dinf'
    if digits == 6:
        return 'd' + ('%.6g' % f)
    return 'd' + ('%.17g' % f)
def canon(v, digits=17, zero=False, nul=False):
    if v is None: return 'n'
    if v is True: return 't'
    if v is False: return 'f'
    if isinstance(v, (int, float)):
        if zero and v == 0: v = 0
        return num(v, digits)
    if isinstance(v, str):
        return 's' + hexs(v.replace('\0', '') if nul else v)
    if isinstance(v, list):
        return '[' + ','.join(canon(x, digits, zero, nul) for x in v) + ']'
    items = sorted(v.items(), key=lambda kv: kv[0].encode('utf-8', 'surrogatepass'))
    return '{' + ','.join(hexs(k) + ':' + canon(x, digits, zero, nul) for k, x in items) + '}'
def ours(pairs):
    d = {}
    for k, v in pairs:
        k = k.split('\0', 1)[0]
        if k not in d: d[k] = v
    return d
def load(path, hook=None):
    text = open(path, 'rb').read().decode('utf-8')
    return json.loads(text, object_pairs_hook=hook)
for path in sys.argv[1:]:
    kind = 'written' if '.w' in path else 'case'
    try:
        if kind == 'case':
            print('accept', canon(load(path)), canon(load(path, ours), zero=True))
        else:
            value = load(path)
            if path.endswith('.w3'): value = value['v']
            print('written', canon(value, 6, True), 'source',
                  canon(load(path.split('.w')[0], ours), 6, True, not path.endswith('.w3')))
    except (ValueError, RecursionError) as e:
        print('reject', type(e).__name__)
)PY";

struct OurRead {
    bool dom_accepts = false;
    bool var_accepts = false;
    std::string dom_value;  // canonical, for object and array roots
    std::string var_value;  // canonical of FromJson, for object and array roots
    std::string var_text;   // the string value FromJson gave for anything else
    const char* dom_message = nullptr;
    const char* var_message = nullptr;
    Int32 dom_offset = -1, var_offset = -1;
    UInt32 dom_depth = 0, var_depth = 0;
    WorkerVar value;
};

OurRead ReadOurs(const std::string& text) {
    OurRead r;
    JsonDom dom = JsonDom::Parse(StringRef(text));
    r.dom_accepts = !dom.HasParseError();
    r.dom_message = dom.GetErrorMessage();
    if (!r.dom_accepts) r.dom_offset = dom.GetErrorOffset();
    if (dom.IsObject() || dom.IsArray()) {
        const WorkerVar converted =
            dom.IsObject() ? WorkerVar::FromJsonObject(dom.GetValue()) : WorkerVar::FromJsonArray(dom.GetValue());
        r.dom_depth = Depth(converted);
        if (r.dom_depth < 1000) Canonical(converted, r.dom_value);
    }
    dom.Free();

    r.value = WorkerVar::FromJson(StringRef(text), &r.var_offset, &r.var_message);
    r.var_accepts = r.var_message == nullptr;
    if (r.value.IsDict() || r.value.IsArray()) {
        r.var_depth = Depth(r.value);
        if (r.var_depth < 1000) Canonical(r.value, r.var_value);
    } else {
        r.var_text = r.value.AsStdString();
    }
    return r;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Our two readers agree with each other, and with Python but where the case
// says how we differ.
void CheckCase(const PyCase& c, const OurRead& r, bool py_accepts, const std::string& plain,
               const std::string& ours) {
    EXPECT_EQ(r.dom_accepts, r.var_accepts);
    if (r.dom_message && r.var_message) EXPECT_STREQ(r.dom_message, r.var_message);
    EXPECT_EQ(r.dom_offset, r.var_offset);
    EXPECT_EQ(r.dom_value, r.var_value);
    EXPECT_EQ(r.dom_depth, r.var_depth);
    // What FromJson gives for anything but an object or array root.
    if (!r.value.IsDict() && !r.value.IsArray()) EXPECT_EQ(r.var_text, c.text);

    switch (c.differ) {
    case Differ::e_python_only:
        EXPECT_TRUE(py_accepts);
        EXPECT_FALSE(r.dom_accepts);
        break;
    case Differ::e_ours_only:
        EXPECT_FALSE(py_accepts);
        EXPECT_TRUE(r.dom_accepts);
        EXPECT_EQ(r.dom_depth, 100000u);
        break;
    default:
        EXPECT_EQ(py_accepts, r.dom_accepts) << "python: " << plain;
        if (py_accepts && r.dom_value.size()) {
            EXPECT_EQ(r.dom_value, ours);
            // The label is honest: our rule changes Python's value exactly
            // where a case says so.
            EXPECT_EQ(plain == ours, c.differ == Differ::e_none) << plain << " / " << ours;
        }
    }
}

TEST(JsonAgainstPython, ReadersAndWritersAgreeWithPythonJson) {
    KZR_REQUIRE_TOOL("python3");
    const std::vector<PyCase> cases = MakeCases();
    support::ScratchDir dir("kzr-json-python");
    std::vector<std::string> argv{support::Python(), "-c", kCanonicalScript};
    std::vector<OurRead> reads;
    struct Written {
        size_t index;
        std::string what;
    };
    std::vector<Written> written;
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string base = "c" + std::to_string(i);
        argv.push_back(dir.Write(base, cases[i].text));
        reads.push_back(ReadOurs(cases[i].text));
        const OurRead& r = reads.back();
        // The writers on every value we read that Python can read back.
        if (!(r.value.IsDict() || r.value.IsArray()) || r.var_depth >= 1000) continue;
        StdStringStream sink;
        argv.push_back(dir.Write(base + ".w1", WorkerVar::ToJson(r.value, sink).ToString()));
        written.push_back({i, "ToJson compact"});
        argv.push_back(dir.Write(base + ".w2", WorkerVar::ToJson(r.value, sink, nullptr, true).ToString()));
        written.push_back({i, "ToJson pretty"});
        // The serializer writes a root object; Python compares its member v.
        JsonSerializer serializer(false, false, true);
        serializer.PutWorkerVar("v", r.value);
        argv.push_back(dir.Write(base + ".w3", serializer.GetJsonText().ToString()));
        written.push_back({i, "JsonSerializer"});
    }
    const support::CommandResult run = support::RunCommand(argv, support::ErrorOutput::e_discard);
    ASSERT_EQ(run.status, 0) << run.output.substr(0, 2000);
    const std::vector<std::string> lines = SplitLines(run.output);
    ASSERT_EQ(lines.size(), cases.size() + written.size());

    std::map<Differ, int> differ_counts;
    int agree = 0;
    size_t line = 0, next_written = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const PyCase& c = cases[i];
        const OurRead& r = reads[i];
        std::istringstream py(lines[line++]);
        std::string verdict, plain, ours;
        py >> verdict >> plain >> ours;
        const bool py_accepts = verdict == "accept";
        SCOPED_TRACE(c.name);

        if (c.differ == Differ::e_dom_zero_exponent) {
            EXPECT_TRUE(py_accepts);
            EXPECT_FALSE(r.dom_accepts);
            EXPECT_TRUE(r.var_accepts);
            EXPECT_EQ(r.var_value.empty() ? "d0" : "[d0]", ours);
            ++differ_counts[c.differ];
        } else {
            CheckCase(c, r, py_accepts, plain, ours);
            if (c.differ == Differ::e_none) ++agree;
            else ++differ_counts[c.differ];
        }

        while (next_written < written.size() && written[next_written].index == i) {
            std::istringstream w(lines[line++]);
            std::string tag, value, source_tag, source;
            w >> tag >> value >> source_tag >> source;
            if (py_accepts) {
                EXPECT_EQ(tag, "written") << written[next_written].what;
                EXPECT_EQ(value, source) << written[next_written].what;
            }
            ++next_written;
        }
    }
    std::cout << "[ cases    ] " << cases.size() << " documents, " << agree << " agree with Python; differ by design:"
              << " python only " << differ_counts[Differ::e_python_only] << ", ours only "
              << differ_counts[Differ::e_ours_only] << ", first name " << differ_counts[Differ::e_first_name]
              << ", name cut " << differ_counts[Differ::e_name_cut] << ", zero sign "
              << differ_counts[Differ::e_zero_sign] << ", zero exponent (JsonDom only) "
              << differ_counts[Differ::e_dom_zero_exponent] << "; " << written.size() << " written texts\n";
}

}  // namespace
}  // namespace kzr
