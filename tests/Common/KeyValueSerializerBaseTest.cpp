#include "Common/KeyValueSerializerBase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Common/KeyValueSerializerWithImpl.h"
#include "Common/NullKeyValueSerializer.h"
#include "Common/WorkerVar.h"

namespace kzr {
namespace {

std::string KvNumberText(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Provides only the operations every serializer must have and logs them, so
// the log shows what the defaults reduce each call to.
class KvPrimitiveLog : public KeyValueSerializerBase {
public:
    KeyValueSerializerBase& PutString(StringRef key, StringRef value) override {
        return Add("S", key, "\"" + value.ToString() + "\"");
    }
    KeyValueSerializerBase& PutNull(StringRef key) override { return Add("N", key, ""); }
    KeyValueSerializerBase& PutBool(StringRef key, bool value) override {
        return Add("B", key, value ? "true" : "false");
    }
    KeyValueSerializerBase& PutDouble(StringRef key, double value) override {
        return Add("D", key, KvNumberText(value));
    }
    KeyValueSerializerBase& StartArray(StringRef key) override { return Add("[", key, ""); }
    KeyValueSerializerBase& EndArray() override { return Add("]", "", ""); }
    KeyValueSerializerBase& StartObject(StringRef key) override { return Add("{", key, ""); }
    KeyValueSerializerBase& EndObject() override { return Add("}", "", ""); }

    std::string log;

private:
    KeyValueSerializerBase& Add(const char* what, StringRef key, const std::string& value) {
        log += what;
        if (!key.empty()) log += "<" + key.ToString() + ">";
        log += value + " ";
        return *this;
    }
};

struct KvDefaultCase {
    const char* what;
    void (*call)(KeyValueSerializerBase&);
    const char* log;
};

const KvDefaultCase kDefaultCases[] = {
    {"null text", [](KeyValueSerializerBase& s) { s.PutCString("k", nullptr); }, "S<k>\"\" "},
    {"text", [](KeyValueSerializerBase& s) { s.PutCString("k", "ab"); }, "S<k>\"ab\" "},
    {"null text at index", [](KeyValueSerializerBase& s) { s.PutCStringAtIndex(3, nullptr); }, "S<3>\"\" "},
    {"negative index", [](KeyValueSerializerBase& s) { s.PutInt32AtIndex(-1, 7); }, "D<-1>7 "},
    {"lowest index", [](KeyValueSerializerBase& s) { s.PutNullAtIndex(-2147483647 - 1); }, "N<-2147483648> "},
    {"int8", [](KeyValueSerializerBase& s) { s.PutInt8AtIndex(12, -128); }, "D<12>-128 "},
    {"int64", [](KeyValueSerializerBase& s) { s.PutInt64("k", -(Int64(1) << 53)); }, "D<k>-9007199254740992 "},
    {"uint32", [](KeyValueSerializerBase& s) { s.PutUInt32AtIndex(0, 0xFFFFFFFFu); }, "D<0>4294967295 "},
    {"uint64 max", [](KeyValueSerializerBase& s) { s.PutUInt64("k", ~UInt64(0)); }, "D<k>1.8446744073709552e+19 "},  // 2^64,
    {"size", [](KeyValueSerializerBase& s) { s.PutSizeAtIndex(1, 42); }, "D<1>42 "},
    {"bool at index", [](KeyValueSerializerBase& s) { s.PutBoolAtIndex(5, true); }, "B<5>true "},
    {"double at index", [](KeyValueSerializerBase& s) { s.PutDoubleAtIndex(2, 0.5); }, "D<2>0.5 "},
    {"string at index", [](KeyValueSerializerBase& s) { s.PutStringAtIndex(9, "v"); }, "S<9>\"v\" "},
    {"pair of -1", [](KeyValueSerializerBase& s) { s.PutInt64AsPair("p", -1); }, "[<p> D-1 D-1 ] "},
    {"pair of 2^32", [](KeyValueSerializerBase& s) { s.PutInt64AsPair("p", Int64(1) << 32); }, "[<p> D0 D1 ] "},
    {"pair halves signed",
     [](KeyValueSerializerBase& s) { s.PutInt64AsPairAtIndex(4, Int64(0x7FFFFFFF80000000)); },
     "[<4> D-2147483648 D2147483647 ] "},
    {"double pair", [](KeyValueSerializerBase& s) { s.PutDoublePair("q", 1, 2.5); }, "[<q> D1 D2.5 ] "},
    {"bytes", [](KeyValueSerializerBase& s) { s.PutBytes("b", StringRef("\x00\xAB", 2)); }, "S<b>\"00ab\" "},
    {"all byte digits", [](KeyValueSerializerBase& s) { s.PutBytes("", StringRef("\x01\x23\x45\x67\x89\xCD\xEF", 7)); },
     "S\"0123456789cdef\" "},
    {"no bytes", [](KeyValueSerializerBase& s) { s.PutBytes("b", StringRef()); }, "S<b>\"\" "},
    {"array at index", [](KeyValueSerializerBase& s) { s.StartArrayAtIndex(-5).EndArray(); }, "[<-5> ] "},
    {"object at index", [](KeyValueSerializerBase& s) { s.StartObjectAtIndex(12).EndObject(); }, "{<12> } "},
    {"reset", [](KeyValueSerializerBase& s) { s.Reset(); }, ""},
};

TEST(KeyValueSerializerBaseTest, DefaultsReduceToThePrimitiveOperations) {
    for (const KvDefaultCase& c : kDefaultCases) {
        KvPrimitiveLog s;
        c.call(s);
        EXPECT_EQ(s.log, c.log) << c.what;
    }
}

TEST(KeyValueSerializerBaseTest, UnsignedValuesAboveTwoToTheSixtyThreeRoundCorrectly) {
    // The compiler's own conversion is the reference: halving must not round twice.
    const UInt64 values[] = {UInt64(1) << 63, (UInt64(1) << 63) + 1024, (UInt64(1) << 63) + 1025,
                             (UInt64(1) << 63) + 3072, ~UInt64(0) - 1024, ~UInt64(0) - 1023};
    for (UInt64 v : values) {
        KvPrimitiveLog s;
        s.PutUInt64("", v);
        EXPECT_EQ(s.log, "D" + KvNumberText(static_cast<double>(v)) + " ") << v;
    }
}

// Start operations answer a different serializer; the halves of a pair go to it.
class KvChildAnswering : public KvPrimitiveLog {
public:
    KeyValueSerializerBase& StartArray(StringRef key) override {
        KvPrimitiveLog::StartArray(key);
        return child;
    }
    KvPrimitiveLog child;
};

TEST(KeyValueSerializerBaseTest, PairHalvesGoToTheArrayStartResult) {
    KvChildAnswering s;
    KeyValueSerializerBase& result = s.PutInt64AsPair("p", 5);
    EXPECT_EQ(&result, &s);
    EXPECT_EQ(s.log, "[<p> ] ");
    EXPECT_EQ(s.child.log, "D5 D0 ");
}

TEST(KeyValueSerializerBaseTest, WorkerVarsByKind) {
    WorkerVar inner = WorkerVar::NewDict();
    inner.Put("x", WorkerVar(1));
    WorkerVar list = WorkerVar::NewArray();
    list.PushBack(inner);
    list.PushBack(WorkerVar());  // undefined: nothing at all
    list.PushBack(WorkerVar(WorkerVar::kNull));
    list.PushBack(WorkerVar(true));
    list.PushBack(WorkerVar(2.5));
    list.PushBack(WorkerVar::FromString("t"));

    KvPrimitiveLog s;
    s.PutWorkerVar("a", list);
    EXPECT_EQ(s.log, "[<a> { D<x>1 } N Btrue D2.5 S\"t\" ] ");

    s.log.clear();
    s.PutWorkerVar("u", WorkerVar());
    EXPECT_EQ(s.log, "");
}

TEST(KeyValueSerializerBaseTest, DictionaryMembersInKeyOrderUnderTextKeys) {
    WorkerVar dict = WorkerVar::NewDict();
    dict.Put("b", WorkerVar(2));
    dict.Put(WorkerVar(-7), WorkerVar(3));
    dict.Put(WorkerVar(1.5), WorkerVar(4));  // a double key: skipped
    dict.Put("a", WorkerVar(1));
    KvPrimitiveLog s;
    s.PutWorkerVar("", dict);
    EXPECT_EQ(s.log, "{ D<-7>3 D<a>1 D<b>2 } ");

    WorkerVar doubles = WorkerVar::NewDict();
    doubles.Put(WorkerVar(1.0), WorkerVar(1));
    doubles.Put(WorkerVar(2.0), WorkerVar(2));
    s.log.clear();
    s.PutWorkerVarMembers(doubles);
    EXPECT_EQ(s.log, "");
}

TEST(KeyValueSerializerBaseTest, StartObjectWithMembersLeavesTheObjectOpen) {
    WorkerVar dict = WorkerVar::NewDict();
    dict.Put("m", WorkerVar(1));
    KvPrimitiveLog s;
    s.StartObjectWithMembers("o", dict).PutBool("later", false).EndObject();
    EXPECT_EQ(s.log, "{<o> D<m>1 B<later>false } ");
}

void KvCallEveryOperation(KeyValueSerializerBase& s, const WorkerVar& dict) {
    KeyValueSerializerBase* self = &s;
    EXPECT_EQ(&s.PutString("k", "v"), self);
    EXPECT_EQ(&s.PutNull("k"), self);
    EXPECT_EQ(&s.PutBool("k", true), self);
    EXPECT_EQ(&s.PutInt8("k", 1), self);
    EXPECT_EQ(&s.PutInt32("k", 1), self);
    EXPECT_EQ(&s.PutInt64("k", 1), self);
    EXPECT_EQ(&s.PutUInt32("k", 1), self);
    EXPECT_EQ(&s.PutUInt64("k", 1), self);
    EXPECT_EQ(&s.PutDouble("k", 1), self);
    EXPECT_EQ(&s.PutInt64AsPair("k", 1), self);
    EXPECT_EQ(&s.PutDoublePair("k", 1, 2), self);
    EXPECT_EQ(&s.PutSize("k", 1), self);
    EXPECT_EQ(&s.PutCString("k", "v"), self);
    EXPECT_EQ(&s.PutStringAtIndex(1, "v"), self);
    EXPECT_EQ(&s.PutNullAtIndex(1), self);
    EXPECT_EQ(&s.PutBoolAtIndex(1, false), self);
    EXPECT_EQ(&s.PutInt8AtIndex(1, 1), self);
    EXPECT_EQ(&s.PutInt32AtIndex(1, 1), self);
    EXPECT_EQ(&s.PutInt64AtIndex(1, 1), self);
    EXPECT_EQ(&s.PutUInt32AtIndex(1, 1), self);
    EXPECT_EQ(&s.PutUInt64AtIndex(1, 1), self);
    EXPECT_EQ(&s.PutDoubleAtIndex(1, 1), self);
    EXPECT_EQ(&s.PutInt64AsPairAtIndex(1, 1), self);
    EXPECT_EQ(&s.PutSizeAtIndex(1, 1), self);
    EXPECT_EQ(&s.PutCStringAtIndex(1, nullptr), self);
    EXPECT_EQ(&s.PutWorkerVar("k", dict), self);
    EXPECT_EQ(&s.PutWorkerVarMembers(dict), self);
    EXPECT_EQ(&s.PutBytes("k", "\x01"), self);
    EXPECT_EQ(&s.StartArray("k"), self);
    EXPECT_EQ(&s.StartArrayAtIndex(1), self);
    EXPECT_EQ(&s.EndArray(), self);
    EXPECT_EQ(&s.StartObject("k"), self);
    EXPECT_EQ(&s.StartObjectWithMembers("k", dict), self);
    EXPECT_EQ(&s.StartObjectAtIndex(1), self);
    EXPECT_EQ(&s.EndObject(), self);
    EXPECT_EQ(&s.Reset(), self);
}

TEST(NullKeyValueSerializerTest, EveryCallDoesNothingAndAnswersItself) {
    WorkerVar dict = WorkerVar::NewDict();
    dict.Put("m", WorkerVar(1));
    NullKeyValueSerializer null_serializer;
    KvCallEveryOperation(null_serializer, dict);
    KvCallEveryOperation(GetSharedNullKeyValueSerializer(), dict);
    EXPECT_EQ(&GetSharedNullKeyValueSerializer(), &GetSharedNullKeyValueSerializer());

    // A new forwarding serializer goes to the shared null one.
    KeyValueSerializerWithImpl forwarding;
    KvCallEveryOperation(forwarding, dict);
}

// Every operation overridden and logged with its own name, to see that the
// forwarding serializer passes each one on as it is.
class KvFullLog : public KvPrimitiveLog {
public:
    KeyValueSerializerBase& PutInt8(StringRef key, Int8 value) override { return Op("i8", key, value); }
    KeyValueSerializerBase& PutInt32(StringRef key, Int32 value) override { return Op("i32", key, value); }
    KeyValueSerializerBase& PutInt64(StringRef key, Int64 value) override { return Op("i64", key, value); }
    KeyValueSerializerBase& PutUInt32(StringRef key, UInt32 value) override { return Op("u32", key, value); }
    KeyValueSerializerBase& PutUInt64(StringRef key, UInt64 value) override { return Op("u64", key, value); }
    KeyValueSerializerBase& PutInt64AsPair(StringRef key, Int64 value) override { return Op("pair", key, value); }
    KeyValueSerializerBase& PutDoublePair(StringRef key, double a, double b) override {
        return Op("dpair", key, a * 10 + b);
    }
    KeyValueSerializerBase& PutSize(StringRef key, UInt64 value) override { return Op("size", key, value); }
    KeyValueSerializerBase& PutCString(StringRef key, const char* value) override {
        return Op(value ? "cstr" : "cstr-null", key, 0);
    }
    KeyValueSerializerBase& PutStringAtIndex(Int32 key, StringRef value) override { return At("str", key); }
    KeyValueSerializerBase& PutNullAtIndex(Int32 key) override { return At("null", key); }
    KeyValueSerializerBase& PutBoolAtIndex(Int32 key, bool value) override { return At("bool", key); }
    KeyValueSerializerBase& PutInt8AtIndex(Int32 key, Int8 value) override { return At("i8", key); }
    KeyValueSerializerBase& PutInt32AtIndex(Int32 key, Int32 value) override { return At("i32", key); }
    KeyValueSerializerBase& PutInt64AtIndex(Int32 key, Int64 value) override { return At("i64", key); }
    KeyValueSerializerBase& PutUInt32AtIndex(Int32 key, UInt32 value) override { return At("u32", key); }
    KeyValueSerializerBase& PutUInt64AtIndex(Int32 key, UInt64 value) override { return At("u64", key); }
    KeyValueSerializerBase& PutDoubleAtIndex(Int32 key, double value) override { return At("double", key); }
    KeyValueSerializerBase& PutInt64AsPairAtIndex(Int32 key, Int64 value) override { return At("pair", key); }
    KeyValueSerializerBase& PutSizeAtIndex(Int32 key, UInt64 value) override { return At("size", key); }
    KeyValueSerializerBase& PutCStringAtIndex(Int32 key, const char* value) override { return At("cstr", key); }
    KeyValueSerializerBase& PutBytes(StringRef key, StringRef bytes) override {
        return Op("bytes", key, bytes.size());
    }
    KeyValueSerializerBase& StartArrayAtIndex(Int32 key) override { return At("[", key); }
    KeyValueSerializerBase& StartObjectAtIndex(Int32 key) override { return At("{", key); }
    KeyValueSerializerBase& Reset() override {
        ++resets;
        return *this;
    }

    int resets = 0;

private:
    KeyValueSerializerBase& Op(const char* what, StringRef key, double value) {
        log += std::string(what) + "<" + key.ToString() + ">" + KvNumberText(value) + " ";
        return *this;
    }
    KeyValueSerializerBase& At(const char* what, Int32 key) {
        log += std::string(what) + "@" + std::to_string(key) + " ";
        return *this;
    }
};

TEST(KeyValueSerializerWithImplTest, PassesEveryOperationOnUnchanged) {
    KvFullLog inner;
    KeyValueSerializerWithImpl forwarding;
    forwarding.SetImpl(inner);
    WorkerVar empty = WorkerVar::NewDict();
    KvCallEveryOperation(forwarding, empty);
    EXPECT_EQ(inner.log,
              "S<k>\"v\" N<k> B<k>true i8<k>1 i32<k>1 i64<k>1 u32<k>1 u64<k>1 D<k>1 pair<k>1 dpair<k>12 "
              "size<k>1 cstr<k>0 str@1 null@1 bool@1 i8@1 i32@1 i64@1 u32@1 u64@1 double@1 pair@1 size@1 "
              "cstr@1 {<k> } bytes<k>1 [<k> [@1 ] {<k> {<k> {@1 } ");
    // Resetting the forwarding serializer leaves the inner one alone.
    EXPECT_EQ(inner.resets, 0);
}

// Sees the integers that pass through it and doubles them.
class KvDoublingIntegers : public KeyValueSerializerWithImpl {
public:
    KeyValueSerializerBase& PutInt32(StringRef key, Int32 value) override {
        return KeyValueSerializerWithImpl::PutInt32(key, value * 2);
    }
};

TEST(KeyValueSerializerWithImplTest, VariantValuesAreBrokenDownOnTheForwardingSerializer) {
    WorkerVar dict = WorkerVar::NewDict();
    dict.Put("n", WorkerVar(21));
    KvFullLog inner;
    KvDoublingIntegers forwarding;
    forwarding.SetImpl(inner);
    forwarding.PutWorkerVar("d", dict);
    forwarding.StartObjectWithMembers("", dict).EndObject();
    EXPECT_EQ(inner.log, "{<d> i32<n>42 } { i32<n>42 } ");
}

TEST(KeyValueSerializerWithImplTest, EachCallGoesToTheInnerSerializerSetAtThatMoment) {
    KvFullLog first;
    KvFullLog second;
    KeyValueSerializerWithImpl forwarding;
    forwarding.PutNull("before");
    forwarding.SetImpl(first);
    forwarding.PutNull("one");
    forwarding.SetImpl(second);
    forwarding.PutNull("two");
    forwarding.ClearImpl();
    forwarding.PutNull("after");
    EXPECT_EQ(first.log, "N<one> ");
    EXPECT_EQ(second.log, "N<two> ");
}

}  // namespace
}  // namespace kzr
