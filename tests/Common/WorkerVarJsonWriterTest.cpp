// The JSON writer of worker values: the text of each kind, escaping, the
// pretty form, values nested far past any call depth, and the staging
// buffer's pieces around its 4096 bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Common/StringStream.h"
#include "Common/WorkerVar.h"

namespace kzr {
namespace {

std::string Compact(const WorkerVar& v) {
    StdStringStream sink;
    return WorkerVar::ToJson(v, sink).ToString();
}

std::string Pretty(const WorkerVar& v) {
    StdStringStream sink;
    return WorkerVar::ToJson(v, sink, nullptr, true).ToString();
}

WorkerVar Array(std::vector<WorkerVar> items) {
    WorkerVar a = WorkerVar::NewArray();
    for (const WorkerVar& item : items) a.PushBack(item);
    return a;
}

WorkerVar Str(const std::string& bytes) { return WorkerVar::FromString(bytes); }

struct WriteCase {
    const char* what;
    std::function<WorkerVar()> make;
    std::string compact;
};

const double kTwo52Plus1 = 4503599627370497.0;  // 2^52 + 1: odd, no fraction

const std::vector<WriteCase> kWriteCases = {
    {"empty dictionary", [] { return WorkerVar::NewDict(); }, "{}"},
    {"empty array", [] { return WorkerVar::NewArray(); }, "[]"},
    {"undefined and null", [] { return Array({WorkerVar(), WorkerVar(WorkerVar::kNull)}); }, "[null,null]"},
    {"booleans", [] { return Array({WorkerVar(true), WorkerVar(false)}); }, "[true,false]"},
    {"integers", [] { return Array({WorkerVar(-7), WorkerVar(INT32_MIN), WorkerVar(INT32_MAX)}); },
     "[-7,-2147483648,2147483647]"},
    {"integral double", [] { return Array({WorkerVar(3.0), WorkerVar(-0.0), WorkerVar(-2.0)}); }, "[3,0,-2]"},
    {"doubles by six digits", [] { return Array({WorkerVar(0.1), WorkerVar(1234567.5), WorkerVar(-2.5e-7)}); },
     "[0.1,1.23457e+06,-2.5e-07]"},
    // Adding a half before the floor would make this ...498.
    {"odd integral double past 2^52", [] { return Array({WorkerVar(kTwo52Plus1)}); }, "[4503599627370497]"},
    {"64-bit range ends",
     [] { return Array({WorkerVar(-9223372036854775808.0), WorkerVar(9223372036854774784.0)}); },
     "[-9223372036854775808,9223372036854774784]"},
    {"integral double past 64 bits", [] { return Array({WorkerVar(1e300), WorkerVar(-1e20)}); },
     "[1e+300,-1e+20]"},
    {"non-finite doubles are null",
     [] {
         return Array({WorkerVar(std::numeric_limits<double>::quiet_NaN()),
                       WorkerVar(std::numeric_limits<double>::infinity()),
                       WorkerVar(-std::numeric_limits<double>::infinity())});
     },
     "[null,null,null]"},
    {"quote, tab, 0x01 and NUL", [] { return Array({Str(std::string("a\"\t\x01\0b", 6))}); },
     "[\"a\\\"\\t\\u0001b\"]"},
    {"every other escape", [] { return Array({Str("\\\b\f\n\r\x1f\x0b")}); },
     "[\"\\\\\\b\\f\\n\\r\\u001f\\u000b\"]"},
    {"UTF-8 and 0x7F copied", [] { return Array({Str("\xC3\xA9\xF0\x9F\x98\x80\x7f/")}); },
     "[\"\xC3\xA9\xF0\x9F\x98\x80\x7f/\"]"},
    {"integer and string keys",
     [] {
         WorkerVar d = WorkerVar::NewDict();
         d.Put(Str("b"), WorkerVar(true));
         d.Put(WorkerVar(1), Str("x"));
         return d;
     },
     "{\"1\":\"x\",\"b\":true}"},
    {"double keys by six digits, other kinds empty",
     [] {
         WorkerVar d = WorkerVar::NewDict();
         d.Put(WorkerVar(2.0), WorkerVar(1));
         d.Put(WorkerVar(0.125), WorkerVar(2));
         d.Put(WorkerVar(true), WorkerVar(3));
         d.Put(WorkerVar(WorkerVar::kNull), WorkerVar(4));
         return d;
     },
     "{\"\":4,\"\":3,\"0.125\":2,\"2\":1}"},
    {"escaped key", [] {
         WorkerVar d = WorkerVar::NewDict();
         d.Put(StringRef("a\"b\n"), WorkerVar(1));
         return d;
     },
     "{\"a\\\"b\\n\":1}"},
    {"nested",
     [] {
         WorkerVar inner = WorkerVar::NewDict();
         inner.Put(StringRef("b"), WorkerVar::NewArray());
         WorkerVar d = WorkerVar::NewDict();
         d.Put(StringRef("c"), WorkerVar::NewDict());
         d.Put(StringRef("a"), Array({WorkerVar(1), inner}));
         return d;
     },
     "{\"a\":[1,{\"b\":[]}],\"c\":{}}"},
    {"read back in key order", [] { return WorkerVar::FromJson(StringRef("{\"b\": 1, \"a\": 2}")); },
     "{\"a\":2,\"b\":1}"},
    {"string root", [] { return Str("x"); }, "\"x\""},
};

TEST(WorkerVarJsonWriter, CompactTextOfEachKind) {
    for (const WriteCase& c : kWriteCases) {
        EXPECT_EQ(Compact(c.make()), c.compact) << c.what;
    }
}

// What the writer gives for doubles it cannot write as six digits reads
// back as the very same double.
TEST(WorkerVarJsonWriter, IntegralDoublesReadBackExactly) {
    const double values[] = {kTwo52Plus1, 9007199254740993.0, 9223372036854775808.0, -9223372036854777856.0,
                             1e300, std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()};
    for (double d : values) {
        const std::string text = Compact(Array({WorkerVar(d)}));
        const WorkerVar back = WorkerVar::FromJson(StringRef(text));
        ASSERT_EQ(back.Size(), 1u) << text;
        EXPECT_EQ(back.At(0).AsDouble(), d) << text;
    }
}

TEST(WorkerVarJsonWriter, PrettyFormIndentsWithTabs) {
    EXPECT_EQ(Pretty(WorkerVar::NewDict()), "{\n\t\n}");
    EXPECT_EQ(Pretty(WorkerVar::NewArray()), "[\n\t\n]");
    EXPECT_EQ(Pretty(WorkerVar(5)), "5");

    WorkerVar d = WorkerVar::NewDict();
    d.Put(StringRef("a"), Array({WorkerVar(1), WorkerVar::NewDict()}));
    d.Put(StringRef("b"), StringRef("t\tx"));
    EXPECT_EQ(Pretty(d),
              "{\n"
              "\t\"a\": [\n"
              "\t\t1,\n"
              "\t\t{\n"
              "\t\t\t\n"
              "\t\t}\n"
              "\t],\n"
              "\t\"b\": \"t\\tx\"\n"
              "}");
    // Pretty text reads back to the same value.
    EXPECT_EQ(Compact(WorkerVar::FromJson(StringRef(Pretty(d)))), Compact(d));
}

TEST(WorkerVarJsonWriter, ClearsTheSinkAndAnswersItsText) {
    FlexStringStream<128> sink;
    sink.Write(StringRef("old text"));
    const StringRef text = WorkerVar::ToJson(Array({WorkerVar(1)}), sink);
    EXPECT_EQ(text.ToString(), "[1]");
    EXPECT_STREQ(sink.c_str(), "[1]");
}

WorkerVar Nest(UInt32 depth, bool dicts) {
    WorkerVar v = dicts ? WorkerVar::NewDict() : WorkerVar::NewArray();
    for (UInt32 i = 1; i < depth; ++i) {
        WorkerVar outer = dicts ? WorkerVar::NewDict() : WorkerVar::NewArray();
        if (dicts) outer.Put(StringRef("k"), v);
        else outer.PushBack(v);
        v = std::move(outer);
    }
    return v;
}

// Deep values are walked without recursion: 100,000 levels would overflow
// a recursive writer's stack, above all under the sanitizers.
TEST(WorkerVarJsonWriter, DeepNestingWritesWithoutRecursion) {
    const UInt32 depth = 100000;
    EXPECT_EQ(Compact(Nest(depth, false)), std::string(depth, '[') + std::string(depth, ']'));

    std::string dicts;
    for (UInt32 i = 1; i < depth; ++i) dicts += "{\"k\":";
    dicts += "{}";
    dicts.append(depth - 1, '}');
    EXPECT_EQ(Compact(Nest(depth, true)), dicts);

    // Past 4096 levels one indent no longer fits the staging buffer.
    const UInt32 pretty_depth = 4200;
    std::string expected;
    for (UInt32 i = 1; i <= pretty_depth; ++i) expected += "[\n" + std::string(i, '\t');
    for (UInt32 i = pretty_depth; i-- > 0;) expected += "\n" + std::string(i, '\t') + "]";
    EXPECT_EQ(Pretty(Nest(pretty_depth, false)), expected);
}

// Records each piece that reaches the sink.
class PieceSink final : public iStringStream {
public:
    char* Grow(UInt32 n) override {
        m_pieces.push_back(n);
        m_text.append(n, '\0');
        return &m_text[m_text.size() - n];
    }
    void Shrink(UInt32 n) override { m_text.resize(n > m_text.size() ? 0 : m_text.size() - n); }
    StringRef GetStringRef() const override { return StringRef(m_text); }
    void Clear() override { m_text.clear(); }
    char* Extend(UInt32 n) override { return Grow(n); }

    std::vector<UInt32> m_pieces;
    std::string m_text;
};

struct StageCase {
    UInt32 before;  // plain bytes in a first string
    UInt32 run;     // plain bytes in the second string
    UInt32 tabs;    // tabs after it, each written as two bytes
    bool direct;    // the run goes to the sink as one piece of its own
};

// Around the buffer's size and its room for a piece (4096 - 32).
const StageCase kStageCases[] = {
    {0, 4000, 0, false},  {0, 4063, 0, false},  {0, 4064, 0, true},  {0, 4065, 0, true},
    {0, 4096, 0, true},   {0, 9000, 0, true},   {10, 4030, 0, false}, {10, 4031, 0, false},
    {4000, 30, 0, false}, {4000, 80, 0, false}, {4050, 1, 3000, false}, {4094, 0, 2, false},
};

TEST(WorkerVarJsonWriter, StagingBufferPiecesAroundItsSize) {
    for (const StageCase& c : kStageCases) {
        SCOPED_TRACE(std::to_string(c.before) + "+" + std::to_string(c.run) + "+" + std::to_string(c.tabs));
        const std::string first(c.before, 'a');
        const std::string second = std::string(c.run, 'b') + std::string(c.tabs, '\t');
        PieceSink sink;
        const std::string text = WorkerVar::ToJson(Array({Str(first), Str(second), WorkerVar(7)}), sink).ToString();

        std::string escaped;
        for (UInt32 i = 0; i < c.tabs; ++i) escaped += "\\t";
        EXPECT_EQ(text, "[\"" + first + "\",\"" + std::string(c.run, 'b') + escaped + "\",7]");
        bool saw_run = false;
        for (UInt32 piece : sink.m_pieces) {
            if (piece == c.run && c.direct) saw_run = true;
            else EXPECT_LE(piece, 4096u);
        }
        EXPECT_EQ(saw_run, c.direct);
    }
}

// Many small values fill the buffer many times over; every piece but the
// last is nearly full.
TEST(WorkerVarJsonWriter, ManySmallValuesGoOutInFullPieces) {
    WorkerVar a = WorkerVar::NewArray();
    std::string expected = "[";
    for (Int32 i = 0; i < 5000; ++i) {
        a.PushBack(WorkerVar(i * 1000));
        expected += (i ? "," : "") + std::to_string(i * 1000);
    }
    expected += "]";
    PieceSink sink;
    EXPECT_EQ(WorkerVar::ToJson(a, sink).ToString(), expected);
    ASSERT_GT(sink.m_pieces.size(), 2u);
    for (size_t i = 0; i + 1 < sink.m_pieces.size(); ++i) {
        EXPECT_LE(sink.m_pieces[i], 4096u);
        EXPECT_GT(sink.m_pieces[i], 4096u - 64 - 12);
    }
}

}  // namespace
}  // namespace kzr
