// JSONOptionsBase: the text a set writes (layout, number forms, escapes),
// values of every kind read back equal, Python's json reading what a set
// wrote and agreeing with what a view reads from text it was handed, lookups
// on object and array roots, the read phase, the read-only view's refusals
// and the kind checks of GetString and GetBool.
#include "Common/Options/JSONOptionsBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/JsonTextWriter.h"
#include "Support/Command.h"
#include "Support/ExceptionText.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr {
namespace {

// The whole text of a set after its first read.
std::string OptionsTextOf(JSONOptionsBase& set) {
    (void)set.GetSize();
    // The read above is made for its effect and its result is dropped. The text is then copied by
    // its length, so a zero byte would not cut it short.
    const StringRef text = set.GetJsonText();
    return std::string(text.data(), text.size());
}

// A read-only set over the value of a JSON text (an object or an array).
// The text is parsed inside a one-element array, whose element is the
// value the view is made over.
class OptionsViewOfText {
public:
    // Wrapping the text in brackets gives the value a parent array, from which it can be fetched
    // as element 0.
    explicit OptionsViewOfText(const std::string& text) : m_dom(JsonDom::Parse("[" + text + "]")) {
        JsonTypedValue element{};
        // A text such as "1, 2" would make two elements; any count other than one is treated as
        // null and leaves the view empty.
        const Int32 type = m_dom.Size() == 1 ? m_dom.GetElement(0, element) : kJsonNull;
        // Other kinds of value cannot be viewed as a set, so for them Get returns null, and the
        // tests assert on that before they use the view.
        if (type == kJsonObject || type == kJsonArray) m_view = m_maker.MakeSubOptions(element.m_value);
    }
    // The view reads from the parsed document, so it has to go first. Members are destroyed only
    // after this body has run, by which time Free has already released the document; hence the
    // explicit Reset.
    ~OptionsViewOfText() {
        m_view.Reset();
        m_dom.Free();
    }
    OptionsBase* Get() const { return m_view.Get(); }

private:
    JsonDom m_dom;
    // Never written to; it is here because MakeSubOptions is a member function and needs a set to
    // be called on.
    JSONOptionsBase m_maker;
    OwnedOrBorrowedPointer<OptionsBase> m_view;
};

// Writes what a set reads, through its look-ups only: members by GetKeys and
// GetValue(key), elements by GetValue(index) below GetSize.
void WriteOptionsLookups(OptionsBase& set, JsonTextWriter& out, bool is_array) {
    // Writes one value and goes down into nested sets by calling the outer function again, so the
    // depth of the recursion is the depth of the data.
    auto write_value = [&](const OptionValue& v) {
        switch (v.m_val_type) {
        case kJsonBool: out.Bool(GetBool(v)); break;
        case kJsonNumber: out.Double(v.m_value.m_number); break;
        case kJsonString: out.String(GetString(v)); break;
        case kJsonObject:
        case kJsonArray: {
            // The nested set is made from the handle stored in the value, and its kind is passed
            // along because the function has to be told whether it is writing an array.
            OwnedOrBorrowedPointer<OptionsBase> sub = set.MakeSubOptions(v.m_value.m_value);
            WriteOptionsLookups(*sub, out, v.m_val_type == kJsonArray);
            break;
        }
        // A JSON null ends up here, as does a look-up that found nothing.
        default: out.Null(); break;
        }
    };
    if (is_array) {
        out.StartArray();
        const UInt32 size = set.GetSize();
        for (UInt32 i = 0; i < size; ++i) write_value(set.GetValue(i));
        out.EndArray();
    } else {
        out.StartObject();
        // A repeated name comes up once for each time it occurs, and each look-up finds the first
        // value. {"x": 1, "x": 2} is therefore written with x as 1.0 twice, which agrees with a
        // reader that keeps the first.
        for (const StringRef& key : set.GetKeys()) {
            out.Key(key);
            write_value(set.GetValue(key));
        }
        out.EndObject();
    }
}

// ---------------------------------------------------------------- text form

TEST(JSONOptionsBaseTextTest, WorkedExampleLayout) {
    // Fixes the layout exactly: four spaces for each level, arrays on one line, no newline after
    // the last brace, and whole numbers with ".0".
    JSONOptionsBase set;
    set.PutNumber("a", 2).PutBool("b", true).PutString("c", "x").PutRect("d", 0, 0, 612, 792);
    set.StartSubOptions("e").PutNumber("f", 0.5).EndSubOptions();
    EXPECT_EQ(OptionsTextOf(set),
              "{\n"
              "    \"a\": 2.0,\n"
              "    \"b\": true,\n"
              "    \"c\": \"x\",\n"
              "    \"d\": [0.0, 0.0, 612.0, 792.0],\n"
              "    \"e\": {\n"
              "        \"f\": 0.5\n"
              "    }\n"
              "}");
}

struct OptionsTextCase {
    const char* what;
    std::function<void(JSONOptionsBase&)> put;
    std::string text;  // the whole text after the first read
};

std::vector<OptionsTextCase> OptionsTextCases() {
    // Starts at 1, since the zero byte has a case of its own below.
    std::string controls;
    for (int c = 1; c < 0x20; ++c) controls += static_cast<char>(c);
    // The number cases mark where the form changes: 1e20 is written out in full and 1e21 with an
    // exponent; -0.001 stays decimal and 1e-7 does not. Of the characters that could be escaped,
    // "/" and 0x7F are copied as they are.
    return {
        {"a new set", [](auto&) {}, "{}"},
        {"number forms",
         [](auto& s) {
             // Inside an array a put adds its key as an element before the value, even an empty
             // key, so these seven puts make fourteen elements.
             s.StartSubArray("n").PutNumber("", 0).PutNumber("", 612).PutNumber("", 1e20).PutNumber("", 1e21);
             s.PutNumber("", 1e30).PutNumber("", 1e-7).PutNumber("", -0.001).EndSubArray();
         },
         "{\n    \"n\": [\"\", 0.0, \"\", 612.0, \"\", 100000000000000000000.0, \"\", 1e21, \"\", 1e30, \"\", 1e-7, "
         "\"\", -0.001]\n}"},
        {"escapes and UTF-8 copied",
         [controls](auto& s) { s.PutString(StringRef(controls), "\"\\/\x7f\xC3\xA9\xF0\x9F\x98\x80"); },
         "{\n    \"\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000B\\f\\r\\u000E\\u000F"
         "\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018\\u0019\\u001A\\u001B\\u001C\\u001D"
         "\\u001E\\u001F\": \"\\\"\\\\/\x7f\xC3\xA9\xF0\x9F\x98\x80\"\n}"},
        {"a zero byte in a string", [](auto& s) { s.PutString("z", StringRef("a\0b", 3)); },
         "{\n    \"z\": \"a\\u0000b\"\n}"},
        {"keys inside an array become elements",
         [](auto& s) { s.StartSubArray("l").PutBool("k", false).StartSubOptions("o").EndSubOptions().EndSubArray(); },
         "{\n    \"l\": [\"k\", false, \"o\", {}]\n}"},
        {"empty nested sets", [](auto& s) { s.StartSubOptions("o").EndSubOptions().StartSubArray("a").EndSubArray(); },
         "{\n    \"o\": {},\n    \"a\": []\n}"},
        {"non-finite numbers as null",
         [](auto& s) {
             // JSON has no form for NaN or infinity. Only the corners that are not finite become
             // null, and the rectangle keeps its four elements.
             s.PutNumber("n", std::nan("")).PutRect("r", 0, -HUGE_VAL, HUGE_VAL, 1);
         },
         "{\n    \"n\": null,\n    \"r\": [0.0, null, null, 1.0]\n}"},
        // An end of the other kind than the innermost open start is dropped.
        {"mismatched end dropped", [](auto& s) { s.StartSubArray("l").EndSubOptions().EndSubArray(); },
         "{\n    \"l\": []\n}"},
    };
}

TEST(JSONOptionsBaseTextTest, TextOfEachForm) {
    for (const OptionsTextCase& c : OptionsTextCases()) {
        // A fresh set for each case, because a set that has been read takes no further part in
        // look-ups.
        JSONOptionsBase set;
        c.put(set);
        EXPECT_EQ(OptionsTextOf(set), c.text) << c.what;
    }
}

// ---------------------------------------------------------------- round trips

// Doubles of every magnitude, sign and bit pattern; the shortest text of
// about a quarter of them reads back wrong without a correctly rounding
// number reader.
std::vector<double> OptionsRoundTripDoubles() {
    // The fixed values hold the edges: both zeros, the smallest subnormal (5e-324), the smallest
    // normal number, the largest of either sign, and 9007199254740993, which lies between two
    // doubles and is rounded when it is compiled.
    std::vector<double> values = {0.0, -0.0, 0.1, 0.5, 3.0, 612.0, 1e300, 5e-324, 2.2250738585072014e-308,
                                  std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                                  3421.8506787330318, 9007199254740993.0, 1e21, 1e-7};
    // A fixed seed gives the same numbers on every run, so a failure can be repeated.
    std::mt19937_64 random(0x0B3F21C0);
    while (values.size() < 4000) {
        const UInt64 bits = random();
        double d = 0;
        // Copies 64 random bits into the double, which reaches all exponents evenly, where a
        // random number from a range would be mostly large.
        std::memcpy(&d, &bits, sizeof d);
        // NaN and infinity are left out: they are written as null and could not read back equal.
        // The loop therefore runs until the list has 4000 entries, however many were rejected.
        if (std::isfinite(d)) values.push_back(d);
    }
    return values;
}

TEST(JSONOptionsBaseRoundTripTest, EveryKindReadsBackEqual) {
    const std::vector<double> doubles = OptionsRoundTripDoubles();
    // Every ASCII byte from 0 to 0x7F, then characters of two, three and four bytes in UTF-8, the
    // last being the highest code point there is. The text begins with a zero byte, which matters
    // for the key check at the end.
    const std::string text_with_all_bytes = [] {
        std::string t;
        for (int c = 0; c < 0x80; ++c) t += static_cast<char>(c);
        return t + "\xC3\xA9\xE4\xB8\xAD\xF4\x8F\xBF\xBF";
    }();
    JSONOptionsBase set;
    set.PutBool("t", true).PutBool("f", false).PutString("s", StringRef(text_with_all_bytes)).PutString("e", "");
    set.PutRect("r", -1.5, 2.25, 612, 1e-300);
    set.StartSubOptions("d");
    // The key is the position as decimal text, so that the numbers can be fetched by index further
    // down.
    for (std::size_t i = 0; i < doubles.size(); ++i) set.PutNumber(StringRef(std::to_string(i)), doubles[i]);
    set.EndSubOptions();
    // The same text serves as a key two levels down, which sends the escaping of names through the
    // test as well as that of values.
    set.StartSubOptions("o").StartSubOptions("p").PutString(StringRef(text_with_all_bytes), "deep").EndSubOptions();
    set.EndSubOptions();

    EXPECT_TRUE(GetBool(set.GetValue("t")));
    EXPECT_FALSE(GetBool(set.GetValue("f")));
    const OptionValue f = set.GetValue("f");
    EXPECT_EQ(f.m_val_type, kJsonBool);
    // Checks the stored member directly, beside the accessor used above.
    EXPECT_EQ(f.m_value.m_bool, false);
    EXPECT_EQ(GetString(set.GetValue("s")), StringRef(text_with_all_bytes));
    EXPECT_EQ(GetString(set.GetValue("e")).size(), 0u);

    const OptionValue r = set.GetValue("r");
    ASSERT_EQ(r.m_val_type, kJsonArray);
    // The value holds a handle, not the corners themselves; the set it belongs to turns that
    // handle into a set that can be read.
    OwnedOrBorrowedPointer<OptionsBase> rect = set.MakeSubOptions(r.m_value.m_value);
    ASSERT_EQ(rect->GetSize(), 4u);
    const double corners[] = {-1.5, 2.25, 612, 1e-300};
    for (UInt32 i = 0; i < 4; ++i) {
        const OptionValue v = rect->GetValue(i);
        EXPECT_EQ(v.m_val_type, kJsonNumber);
        EXPECT_EQ(v.m_value.m_number, corners[i]) << i;
    }

    const OptionValue d = set.GetValue("d");
    ASSERT_EQ(d.m_val_type, kJsonObject);
    OwnedOrBorrowedPointer<OptionsBase> numbers = set.MakeSubOptions(d.m_value.m_value);
    ASSERT_EQ(numbers->GetSize(), doubles.size());
    int wrong = 0;
    for (std::size_t i = 0; i < doubles.size(); ++i) {
        // The set is an object, so the index is looked up as the member named by its decimal text,
        // not by position.
        const OptionValue v = numbers->GetValue(static_cast<UInt32>(i));
        // Compares the 8 bytes, since with == a lost sign on -0.0 would go unnoticed.
        const bool same = v.m_val_type == kJsonNumber && std::memcmp(&v.m_value.m_number, &doubles[i], 8) == 0;
        // Counts every mismatch but prints the first five, which keeps a general failure readable.
        if (!same && ++wrong <= 5) ADD_FAILURE() << "double " << i << " read back as " << v.m_value.m_number;
    }
    EXPECT_EQ(wrong, 0);

    const OptionValue o = set.GetValue("o");
    ASSERT_EQ(o.m_val_type, kJsonObject);
    OwnedOrBorrowedPointer<OptionsBase> outer = set.MakeSubOptions(o.m_value.m_value);
    const OptionValue p = outer->GetValue("p");
    ASSERT_EQ(p.m_val_type, kJsonObject);
    // Made from the outer nested set, so that nested sets are shown to open further ones.
    OwnedOrBorrowedPointer<OptionsBase> inner = outer->MakeSubOptions(p.m_value.m_value);
    // The key with a zero byte is listed up to it and found by its whole text.
    const FlexVector<StringRef> inner_keys = inner->GetKeys();
    ASSERT_EQ(inner_keys.size(), 1u);
    // The key starts with its zero byte, so what is listed is empty. The look-up on the next line
    // needs the full text with its length.
    EXPECT_EQ(inner_keys[0], StringRef(""));
    EXPECT_EQ(GetString(inner->GetValue(StringRef(text_with_all_bytes))), StringRef("deep"));
}

// Text written by a set, and text read through a view and written again from
// its look-ups, against Python's reading. Python reads numbers as floats (the
// set delivers every number as a double) and keeps the first of repeated
// member names (as the set's look-ups do).
constexpr const char* kOptionsPythonScript = R"(
import json, sys
sys.setrecursionlimit(20000)
def reject(token):
    raise ValueError('not JSON: ' + token)
def first_wins(pairs):
    d = {}
    for k, v in pairs:
        d.setdefault(k, v)
    return d
def load(path):
    with open(path, encoding='utf-8', errors='strict') as f:
        return json.load(f, parse_constant=reject, parse_int=float, object_pairs_hook=first_wins)
args = sys.argv[1:]
for kind, a, b in zip(args[0::3], args[1::3], args[2::3]):
    try:
        got = load(a)
        if kind == 'expr':
            with open(b, encoding='utf-8') as f:
                expected = eval(f.read())
        else:
            expected = load(b)
    except Exception as e:
        print(a, 'unreadable:', type(e).__name__, e)
        continue
    print(a, 'ok' if got == expected else 'differs: ' + repr(got)[:300] + ' / ' + repr(expected)[:300])
)";

// One set that is written out and compared with a Python expression of the same value. The
// expression is evaluated by Python, not parsed as JSON, so the expected side does not rest on the
// code under test.
struct OptionsPythonCase {
    const char* what;
    std::function<void(JSONOptionsBase&)> put;
    std::string python;  // the root object, as Python
};

std::vector<OptionsPythonCase> OptionsPythonCases() {
    std::string controls;
    // Starts at 0 here, so the zero byte passes through both a key and a value.
    for (int c = 0; c < 0x20; ++c) controls += static_cast<char>(c);
    controls += "\x7f\"\\/";
    return {
        {"control characters", [controls](auto& s) { s.PutString(StringRef(controls), StringRef(controls)); },
         "{''.join(map(chr, range(32))) + '\\x7f\"\\\\/': ''.join(map(chr, range(32))) + '\\x7f\"\\\\/'}"},
        {"UTF-8 text", [](auto& s) { s.PutString("\xC3\xA9", "\xE4\xB8\xAD\xE2\x80\xA8\xF0\x9F\x98\x80"); },
         "{'\\u00e9': '\\u4e2d\\u2028\\U0001F600'}"},
        {"numbers",
         [](auto& s) {
             // Python counts -0.0 and 0.0 as equal, so the sign is not proven here; the round trip
             // above compares it by its bytes.
             s.PutNumber("a", 0.1).PutNumber("b", 1e300).PutNumber("c", 5e-324).PutNumber("d", -0.0);
             s.PutNumber("e", 3).PutRect("r", 0, 0, 612, 792);
         },
         "{'a': 0.1, 'b': 1e300, 'c': 5e-324, 'd': -0.0, 'e': 3.0, 'r': [0.0, 0.0, 612.0, 792.0]}"},
        {"nesting and kinds",
         [](auto& s) {
             // The key "k" becomes an element of the open array, which is why Python expects ['k',
             // 'v'] there.
             s.PutBool("t", true).StartSubOptions("o").PutBool("f", false).StartSubArray("l");
             s.PutString("k", "v").EndSubArray().EndSubOptions().PutNumber("n", std::nan(""));
         },
         "{'t': True, 'o': {'f': False, 'l': ['k', 'v']}, 'n': None}"},
    };
}

// Texts handed to a view: every kind, integers of each stored form, escapes
// and repeated names.
const char* const kOptionsViewTexts[] = {
    R"({"a": 1, "b": [true, false, null, "x"], "c": {"d": {"e": []}}, "f": {}})",
    R"([0, -1, 4294967295, 4294967296, -2147483649, 9223372036854775807, -9223372036854775808,
        9223372036854775808, 18446744073709551615, 9007199254740993, 1.5e-320, 1E+2, -0.0, 1e308,
        184467440737095516155808, 123456789012345678901234567890, 1e-400, 3421.8506787330318,
        0.30000000000000004, 2.2250738585072011e-308])",
    R"({"\u00e9\ud83d\ude00": "\u0000\n\t\"\\\/", "": "empty name", "x": 1, "x": 2})",
    R"([[[[[[[[[[{"deep": [[["x"]]]}]]]]]]]]]])",
    R"({"2": "named two", "02": 3, "list": ["a", "b", {"c": "d"}]})",
};

TEST(JSONOptionsBasePythonTest, PythonAgreesWithTextAndLookups) {
    KZR_REQUIRE_TOOL("python3");
    support::ScratchDir dir("kzr-json-options");
    // The script takes its arguments in threes: kind, file with the text under test, file with the
    // expected value. All cases go through one Python process.
    std::vector<std::string> argv = {support::Python(), "-c", kOptionsPythonScript};
    // Filled in step with argv, one name for each three arguments. The script prints one line for
    // each case, also when a file cannot be read, so results and names keep the same positions.
    std::vector<std::string> names;
    const std::vector<OptionsPythonCase> cases = OptionsPythonCases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        JSONOptionsBase set;
        cases[i].put(set);
        const std::string name = "written-" + std::to_string(i);
        // Tells the script to evaluate the second file as a Python expression; "json" below makes
        // it load both files as JSON.
        argv.push_back("expr");
        argv.push_back(dir.Write(name + ".json", OptionsTextOf(set)));
        argv.push_back(dir.Write(name + ".py", cases[i].python));
        names.push_back(name + " (" + cases[i].what + ")");
    }
    for (std::size_t i = 0; i < std::size(kOptionsViewTexts); ++i) {
        const std::string text = kOptionsViewTexts[i];
        OptionsViewOfText view(text);
        ASSERT_NE(view.Get(), nullptr) << text;
        JsonTextWriter out(JsonTextWriter::Form::e_pretty);
        // The view is not asked what kind of root it has; the first character of the text decides,
        // so a text in the table must start with its bracket.
        WriteOptionsLookups(*view.Get(), out, text[0] == '[');
        const StringRef written = out.GetText();
        const std::string name = "viewed-" + std::to_string(i);
        argv.push_back("json");
        // What the look-ups delivered is compared with the text they were read from. Both are read
        // as floats, so an integer beyond the precision of a double, such as 9007199254740993, is
        // rounded alike on both sides.
        argv.push_back(dir.Write(name + ".out.json", std::string(written.data(), written.size())));
        argv.push_back(dir.Write(name + ".in.json", text));
        names.push_back(name + " (" + text.substr(0, 40) + ")");
    }
    const std::vector<std::string> failed = support::RunCaseChecks(argv, names.size());
    // An empty entry means that the case passed; anything else is the reason, which the comparison
    // prints.
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(failed[i], "") << names[i];
}

// ---------------------------------------------------------------- look-ups

TEST(JSONOptionsBaseLookupTest, NewSetReadsEmpty) {
    // Nothing is put, so this is a read with no text from any caller. It has to give an empty
    // object, not an error.
    JSONOptionsBase set;
    EXPECT_EQ(set.GetKeys().size(), 0u);
    EXPECT_EQ(set.GetSize(), 0u);
    EXPECT_EQ(set.GetValue("a").m_val_type, kJsonNull);
    EXPECT_EQ(set.GetValue(0u).m_val_type, kJsonNull);
    EXPECT_EQ(OptionsTextOf(set), "{}");
}

TEST(JSONOptionsBaseLookupTest, ObjectRoot) {
    JSONOptionsBase set;
    // "k" comes twice, with "2" in between, so that the order of the list and the choice of the
    // first value can both be checked.
    set.PutNumber("k", 1).PutNumber("2", 20).PutNumber("k", 2).PutString("s", "v");
    set.StartSubOptions("n").EndSubOptions();

    // A repeated key is listed twice; look-ups find the first.
    const FlexVector<StringRef> keys = set.GetKeys();
    ASSERT_EQ(keys.size(), 5u);
    EXPECT_EQ(keys[0], StringRef("k"));
    EXPECT_EQ(keys[2], StringRef("k"));
    EXPECT_EQ(set.GetSize(), 5u);
    EXPECT_EQ(set.GetValue("k").m_value.m_number, 1.0);

    // An index names the member of its decimal text.
    const OptionValue two = set.GetValue(2u);
    EXPECT_EQ(two.m_key, StringRef("2"));
    EXPECT_EQ(two.m_val_type, kJsonNumber);
    EXPECT_EQ(two.m_value.m_number, 20.0);
    // There are five members, yet index 0 finds nothing: no member is named "0", and positions do
    // not count in an object.
    EXPECT_EQ(set.GetValue(0u).m_val_type, kJsonNull);

    // The key text is the set's copy, valid until the next such look-up.
    std::string key = "s";
    const OptionValue s = set.GetValue(StringRef(key));
    // Overwrites the caller's string after the look-up. A result that merely pointed at it would
    // now read "x".
    key = "x";
    EXPECT_EQ(s.m_key, StringRef("s"));
    EXPECT_NE(s.m_key.data(), key.data());
    EXPECT_EQ(GetString(s), StringRef("v"));
    // Its own key text may be looked up again.
    EXPECT_EQ(set.GetValue(s.m_key).m_val_type, kJsonString);

    // The two-argument form leaves the key text alone.
    OptionValue v;
    EXPECT_EQ(set.GetValue("n", v), kJsonObject);
    // v was never given a key, so its null pointer shows that the call did not touch that member.
    EXPECT_EQ(v.m_key.data(), nullptr);
    EXPECT_EQ(set.GetValue(7, "s", v), kJsonString);
    EXPECT_EQ(set.GetValue("absent").m_val_type, kJsonNull);
}

TEST(JSONOptionsBaseLookupTest, ArrayRootAndNull) {
    OptionsViewOfText view(R"({"n": null, "l": [10, 11, 12]})");
    ASSERT_NE(view.Get(), nullptr);
    OptionsBase& set = *view.Get();
    // A JSON null and an absent key both read as null.
    EXPECT_EQ(set.GetValue("n").m_val_type, kJsonNull);
    EXPECT_EQ(set.GetValue("none").m_val_type, kJsonNull);

    const OptionValue l = set.GetValue("l");
    ASSERT_EQ(l.m_val_type, kJsonArray);
    OwnedOrBorrowedPointer<OptionsBase> list = set.MakeSubOptions(l.m_value.m_value);
    EXPECT_TRUE(list.IsOwned());
    EXPECT_EQ(list->GetKeys().size(), 0u);
    EXPECT_EQ(list->GetSize(), 3u);
    // A key on an array is read as a decimal index. "two", the empty key and "-1" are no such
    // number, and "3" is one past the end. "4294967296" is 2 to the power of 32: cut down to 32
    // bits it would become 0 and wrongly find the first element.
    struct {
        const char* key;
        Int32 type;
        double number;
    } const by_key[] = {{"2", kJsonNumber, 12}, {"0", kJsonNumber, 10}, {"two", kJsonNull, 0},
                        {"3", kJsonNull, 0},    {"", kJsonNull, 0},     {"-1", kJsonNull, 0},
                        {"4294967296", kJsonNull, 0}};
    for (const auto& c : by_key) {
        const OptionValue v = list->GetValue(c.key);
        EXPECT_EQ(v.m_val_type, c.type) << c.key;
        // The number has a meaning only for a number; for null the table's 0 is a filler.
        if (c.type == kJsonNumber) {
            EXPECT_EQ(v.m_value.m_number, c.number) << c.key;
        }
    }
    EXPECT_EQ(list->GetValue(1u).m_value.m_number, 11.0);
    EXPECT_EQ(list->GetValue(3u).m_val_type, kJsonNull);
    // The largest index there is. Nothing is found, yet the key text is still filled in with all
    // ten digits.
    EXPECT_EQ(list->GetValue(4294967295u).m_key, StringRef("4294967295"));
}

TEST(JSONOptionsBaseLookupTest, ReadPhase) {
    // A put after the first read reaches the text but no read.
    JSONOptionsBase set;
    set.PutNumber("a", 1);
    // This read settles what look-ups see from now on.
    EXPECT_EQ(set.GetSize(), 1u);
    set.PutNumber("b", 2);
    EXPECT_EQ(set.GetValue("b").m_val_type, kJsonNull);
    EXPECT_EQ(set.GetKeys().size(), 1u);

    // A nested set left open leaves a text that does not parse: it reads empty.
    for (const bool array : {false, true}) {
        JSONOptionsBase open;
        open.PutNumber("a", 1);
        if (array)
            open.StartSubArray("l").PutNumber("x", 1);
        else
            open.StartSubOptions("o").PutNumber("x", 1);
        // The value "a" was put before the nested set was opened and is lost with the rest,
        // because the text is parsed as a whole.
        EXPECT_EQ(open.GetSize(), 0u) << array;
        EXPECT_EQ(open.GetKeys().size(), 0u) << array;
        EXPECT_EQ(open.GetValue("a").m_val_type, kJsonNull) << array;
    }
}

// Text that is not UTF-8 (a font name from a document, say) is written with
// U+FFFD in its place; before, the set's text did not parse and every key of
// the set read as missing.
TEST(JSONOptionsBaseLookupTest, BytesThatAreNoUTF8LoseNothingElse) {
    JSONOptionsBase set;
    set.PutNumber("a", 1);
    // 0xFF can never occur in UTF-8, and C0 80 is an overlong form of the zero byte, which is not
    // allowed either.
    set.PutString(StringRef("k\xFF"), StringRef("v\xC0\x80"));
    set.PutString("b", "x");
    EXPECT_EQ(set.GetSize(), 3u);
    EXPECT_EQ(set.GetValue("a").m_val_type, kJsonNumber);
    EXPECT_EQ(GetString(set.GetValue("b")), "x");
    // One replacement character for each bad byte: the key gets one and the value two. The key has
    // to be looked up in its replaced form.
    EXPECT_EQ(GetString(set.GetValue(StringRef("k\xEF\xBF\xBD"))), "v\xEF\xBF\xBD\xEF\xBF\xBD");
}

// ---------------------------------------------------------------- failures

TEST(JSONOptionsBaseFailureTest, ViewRefusesEveryWrite) {
    OptionsViewOfText view(R"({"a": 1})");
    ASSERT_NE(view.Get(), nullptr);
    OptionsBase& set = *view.Get();
    // Besides its message, the exception carries a function name and a line number. Both are
    // compared exactly, so these numbers must agree with what the class reports.
    struct {
        const char* function;
        int line;
        std::function<void()> call;
    } const calls[] = {
        {"PutNumber", 121, [&] { set.PutNumber("b", 1); }},
        {"PutString", 132, [&] { set.PutString("b", "v"); }},
        {"PutBool", 197, [&] { set.PutBool("b", true); }},
        {"PutRect", 208, [&] { set.PutRect("b", 0, 0, 1, 1); }},
        {"StartSubOptions", 224, [&] { set.StartSubOptions("b"); }},
        {"StartSubArray", 235, [&] { set.StartSubArray("b"); }},
        {"EndSubOptions", 246, [&] { set.EndSubOptions(); }},
        {"EndSubArray", 257, [&] { set.EndSubArray(); }},
    };
    for (const auto& c : calls) {
        const support::ExceptionReport r = support::CatchReport(c.call);
        // An assertion, because the other fields of the report mean nothing when no exception was
        // thrown.
        ASSERT_TRUE(r.thrown) << c.function;
        EXPECT_EQ(r.message, "Read-only JSONOptionBase Object!") << c.function;
        EXPECT_EQ(r.condition, "m_writer") << c.function;
        EXPECT_EQ(r.file, "JSONOptionsBase") << c.function;
        EXPECT_EQ(r.function, c.function);
        EXPECT_EQ(r.line, c.line) << c.function;
    }
    // Nothing changed.
    EXPECT_EQ(set.GetSize(), 1u);
    EXPECT_EQ(set.GetValue("a").m_value.m_number, 1.0);
}

TEST(JSONOptionsBaseFailureTest, KindChecksOfStringAndBool) {
    JSONOptionsBase set;
    set.PutNumber("n", 1).PutString("s", "v");
    // The exception names the condition that failed and the accessor that was called, so a caller
    // can tell a wrong kind apart from a missing key only by looking at the value first.
    const support::ExceptionReport not_string = support::CatchReport([&] { GetString(set.GetValue("n")); });
    EXPECT_EQ(not_string.message, "value must be a string");
    EXPECT_EQ(not_string.condition, "m_val_type == kJsonString");
    EXPECT_EQ(not_string.file, "OptionSupport");
    EXPECT_EQ(not_string.function, "GetString");
    EXPECT_EQ(not_string.line, 76);
    const support::ExceptionReport not_bool = support::CatchReport([&] { GetBool(set.GetValue("s")); });
    EXPECT_EQ(not_bool.message, "value must be a bool");
    EXPECT_EQ(not_bool.condition, "m_val_type == kJsonBool");
    EXPECT_EQ(not_bool.function, "GetBool");
    EXPECT_EQ(not_bool.line, 124);
    // A missing key gives a null value, and null is no bool: there is no silent default of false.
    EXPECT_EQ(support::MessageOf([&] { GetBool(set.GetValue("absent")); }), "value must be a bool");

    // A null pointer reads as length 0, length 0 as a null pointer.
    OptionValue v;
    v.m_val_type = kJsonString;
    v.m_value.m_chars = nullptr;
    // A length that does not match the null pointer; GetString has to go by the pointer and not
    // report 5 characters at no address.
    v.m_value.m_string_length = 5;
    EXPECT_EQ(GetString(v).size(), 0u);
    v.m_value.m_chars = "abc";
    v.m_value.m_string_length = 0;
    // The other way round: with length 0 the pointer is not passed on, so both forms of an empty
    // string look alike to callers.
    EXPECT_EQ(GetString(v).data(), nullptr);
}

TEST(JSONOptionsBaseFailureTest, KeyBeyondTheBufferLimit) {
    JSONOptionsBase set;
    set.PutNumber("a", 1);
    // The size is checked before a byte of the key is read.
    const char small[1] = {'a'};
    // The length claims almost 4 GB for an array of one byte, so reading the key would run far
    // past its end.
    const support::ExceptionReport r = support::CatchReport([&] { set.GetValue(StringRef(small, 0xFFFFF001u)); });
    EXPECT_EQ(r.condition, "new_size is over the maximum capacity of AlignedBuffer.");
    EXPECT_TRUE(r.type == "BadAllocException") << r.type;
    // The set has to stay usable after the failed look-up.
    EXPECT_EQ(set.GetValue("a").m_value.m_number, 1.0);
}

// ---------------------------------------------------------------- ownership

class CountedOptions : public JSONOptionsBase {
public:
    // Takes the counter by reference, so the counter has to live longer than the object.
    explicit CountedOptions(int& deleted) : m_deleted(deleted) {}
    // Counts each destruction, also one through a pointer to the base class, which is how an
    // owning handle deletes.
    ~CountedOptions() override { ++m_deleted; }

private:
    int& m_deleted;
};

TEST(JSONOptionsBaseOwnershipTest, OnlyAnOwningHandleDeletes) {
    int deleted = 0;
    // Lives on the stack and must not be deleted by a handle. Its own end adds to the counter too,
    // but only after the last check.
    CountedOptions kept(deleted);
    {
        auto borrowed = OwnedOrBorrowedPointer<OptionsBase>::Borrowed(&kept);
        EXPECT_FALSE(borrowed.IsOwned());
        // The handle points at the object itself, not at a copy.
        EXPECT_EQ(&borrowed->AsOptionsBase(), &kept);
    }
    EXPECT_EQ(deleted, 0);
    auto owned = OwnedOrBorrowedPointer<OptionsBase>::Owned(new CountedOptions(deleted));
    EXPECT_TRUE(owned.IsOwned());
    OwnedOrBorrowedPointer<OptionsBase> moved = std::move(owned);
    // The move has to empty the source; if both handles kept the pointer, the set would be deleted
    // twice.
    EXPECT_FALSE(owned);
    moved.Reset();
    // Exactly one: the move deleted nothing, and the reset deleted the set once.
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(moved);
}

}  // namespace
}  // namespace kzr
