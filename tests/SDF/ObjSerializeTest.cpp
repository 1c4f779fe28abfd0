// Serializer output of objects: the put per kind, members on the serializer
// that StartArray/StartObject returns, and references with their expansion
// depth, cycles and bare form.
#include "SDF/ObjSerialize.h"

#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/KeyValueSerializerBase.h"
#include "SDF/Array.h"
#include "SDF/Bool.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"
#include "SDF/Str.h"

namespace kzr::SDF {
namespace {

// Records every call as "<serializer>.<call>(<key>[,<value>])". Start calls
// answer a new child serializer, so the log shows where members went.
class RecordingSerializer : public KeyValueSerializerBase {
public:
    // The log and the list of children are held by reference and shared with the children, so
    // calls on different serializers land in one log in the order they were made. Both must
    // outlive the serializers.
    RecordingSerializer(std::string name, std::string& log, std::deque<RecordingSerializer>& children)
        : m_name(std::move(name)), m_log(log), m_children(children) {}

    KeyValueSerializerBase& PutString(StringRef key, StringRef value) override {
        return Log("PutString", key, value.ToString());
    }
    KeyValueSerializerBase& PutNull(StringRef key) override { return Log("PutNull", key, ""); }
    KeyValueSerializerBase& PutBool(StringRef key, bool value) override {
        return Log("PutBool", key, value ? "true" : "false");
    }
    KeyValueSerializerBase& PutInt32(StringRef key, Int32 value) override {
        return Log("PutInt32", key, std::to_string(value));
    }
    KeyValueSerializerBase& PutUInt32(StringRef key, UInt32 value) override {
        return Log("PutUInt32", key, std::to_string(value));
    }
    // std::to_string writes six decimals, so 2.4 is logged as 2.400000.
    KeyValueSerializerBase& PutDouble(StringRef key, double value) override {
        return Log("PutDouble", key, std::to_string(value));
    }
    KeyValueSerializerBase& PutCString(StringRef key, const char* value) override {
        return Log("PutCString", key, value);
    }
    KeyValueSerializerBase& StartArray(StringRef key) override { return Start("StartArray", key); }
    // Logged on the serializer it is called on, with an empty key, and returns that same
    // serializer. An end call sent to the child by mistake would therefore show up as
    // "s0.EndArray()".
    KeyValueSerializerBase& EndArray() override { return Log("EndArray", StringRef(), ""); }
    KeyValueSerializerBase& StartObject(StringRef key) override { return Start("StartObject", key); }
    KeyValueSerializerBase& EndObject() override { return Log("EndObject", StringRef(), ""); }

private:
    // An empty value drops the comma as well, which gives "PutNull(k)". The space after each
    // record separates it from the next, and Serialized cuts off the last one.
    KeyValueSerializerBase& Log(const char* call, StringRef key, const std::string& value) {
        m_log += m_name + "." + call + "(" + key.ToString() + (value.empty() ? "" : "," + value) + ") ";
        return *this;
    }
    KeyValueSerializerBase& Start(const char* call, StringRef key) {
        Log(call, key, "");
        // The name comes from the number of children so far, so they are called s0, s1 and so on
        // in order of creation, whatever their nesting. Adding at the end of a deque leaves
        // references to the existing elements valid, which callers rely on while they still hold a
        // parent.
        m_children.emplace_back("s" + std::to_string(m_children.size()), m_log, m_children);
        return m_children.back();
    }

    std::string m_name;
    std::string& m_log;
    std::deque<RecordingSerializer>& m_children;
};

std::string Serialized(const Obj& obj, const char* key = "k", SerializeContext* context = nullptr) {
    std::string log;
    std::deque<RecordingSerializer> children;
    RecordingSerializer root("s", log, children);
    // Without a context argument this passes null, the setting in which a reference is written as
    // its number alone.
    obj.WriteToSerializer(root, StringRef(key), context);
    if (!log.empty()) log.pop_back();
    return log;
}

struct SerializeCase {
    const char* what;
    // Builds the object when the test runs, not when the table is set up; the caller takes
    // ownership of the result.
    std::function<Obj*()> make;
    const char* log;
};

// Numbers go out as integers when they are whole and fit 32 signed bits: 3e9 is whole but above
// 2147483647, so it becomes a double. The string holds a UTF-16 byte order mark and 00 E9, which
// comes out as the UTF-8 bytes C3 A9; its length is passed explicitly because it contains a zero
// byte.
const SerializeCase kSerializeCases[] = {
    {"null: the default record", [] { return new Null(); },
     "s.StartObject(k) s0.PutInt32(type,0) s0.PutCString(status,unhandled) s.EndObject()"},
    {"bool", [] { return new Bool(true); }, "s.PutBool(k,true)"},
    {"2.0 is an integer", [] { return new Number(2.0); }, "s.PutInt32(k,2)"},
    {"2.4 is a double", [] { return new Number(2.4); }, "s.PutDouble(k,2.400000)"},
    {"-3 is an integer", [] { return new Number(-3); }, "s.PutInt32(k,-3)"},
    {"2.5 is a double", [] { return new Number(2.5); }, "s.PutDouble(k,2.500000)"},
    {"beyond 32 bits is a double", [] { return new Number(3e9); }, "s.PutDouble(k,3000000000.000000)"},
    {"NaN is a double", [] { return new Number(NAN); }, "s.PutDouble(k,nan)"},
    {"name", [] { return new Name("Type"); }, "s.PutCString(k,Type)"},
    {"string as UTF-8 text", [] { return new Str(reinterpret_cast<const UInt8*>("\xFE\xFF\x00\xE9"), 4); },
     "s.PutString(k,\xC3\xA9)"},
    {"array: members on the returned serializer, end on the given one", [] {
         // The inner array takes child s1, which stays empty and so does not appear in the log.
         // Its end is called on s0, where it was started, and the outer end on s.
         auto* a = new Array();
         a->PushBack(new Number(1));
         a->PushBack(new Array());
         return a;
     }, "s.StartArray(k) s0.PutInt32(,1) s0.StartArray() s0.EndArray() s.EndArray()"},
    {"dictionary in key order", [] {
         // B is put in before A, so the expected log shows the order of the keys and not that of
         // insertion.
         auto* d = new Dict();
         d->Put(Name("B"), new Bool(false));
         d->Put(Name("A"), new Name("N"));
         return d;
     }, "s.StartObject(k) s0.PutCString(A,N) s0.PutBool(B,false) s.EndObject()"},
};

class ObjSerializeCases : public ::testing::TestWithParam<SerializeCase> {};

TEST_P(ObjSerializeCases, Calls) {
    const SerializeCase& c = GetParam();
    std::unique_ptr<Obj> obj(c.make());
    EXPECT_EQ(Serialized(*obj), c.log) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Kinds, ObjSerializeCases, ::testing::ValuesIn(kSerializeCases));

TEST(ObjSerialize, ReferencesExpandToTheDepthLimitAndNotRoundCycles) {
    SDFDoc doc;
    Indirect* a = SDFDoc::CreateIndirectArray(doc);
    Indirect* b = SDFDoc::CreateIndirectArray(doc);
    a->PushBack(new Number(1));
    a->PushBack(b);
    b->PushBack(a);  // a cycle
    const std::string na = std::to_string(a->GetObjNum());
    const std::string nb = std::to_string(b->GetObjNum());

    // Without a context, without a map or with limit 0: only the number.
    const std::string bare = "s.StartObject(k) s0.PutUInt32(indirect," + na + ") s.EndObject()";
    EXPECT_EQ(Serialized(*a), bare);
    SerializeContext no_map;
    // A depth limit alone is not enough: without the map of objects being expanded, the reference
    // stays bare.
    no_map.m_depth_limit = 5;
    EXPECT_EQ(Serialized(*a, "k", &no_map), bare);
    std::map<UInt32, UInt32> expanding;
    SerializeContext zero;
    zero.mp_expanding = &expanding;
    EXPECT_EQ(Serialized(*a, "k", &zero), bare);

    // The object that refers back to itself is expanded once; the inner
    // reference is written bare.
    SerializeContext deep;
    deep.m_depth_limit = 10;
    deep.mp_expanding = &expanding;
    // Traced through the names: s0 is the record of a, s1 its array, s2 the record of b, s3 its
    // array, and s4 the inner reference to a. That one has a number but no value, because a is
    // still being expanded.
    EXPECT_EQ(Serialized(*a, "k", &deep),
              "s.StartObject(k) s0.PutUInt32(indirect," + na + ") s0.StartArray(value) s1.PutInt32(,1) "
              "s1.StartObject() s2.PutUInt32(indirect," + nb + ") s2.StartArray(value) s3.StartObject() "
              "s4.PutUInt32(indirect," + na + ") s3.EndObject() s2.EndArray() s1.EndObject() s0.EndArray() "
              "s.EndObject()");
    EXPECT_EQ(deep.m_depth, 0u);
    // The mark of a must be taken back once its expansion ends, since the same map serves the
    // contexts that follow.
    EXPECT_EQ(expanding[a->GetObjNum()], 0u);

    // Limit 1 with the bare flag: one level, markers instead of numbers.
    SerializeContext one;
    // Expanding a uses up the single level, so the reference to b at s2 gets its marker and no
    // value.
    one.m_depth_limit = 1;
    one.m_flags = SerializeContext::kBareReferences;
    one.mp_expanding = &expanding;
    EXPECT_EQ(Serialized(*a, "k", &one),
              "s.StartObject(k) s0.PutBool(indirect,true) s0.StartArray(value) s1.PutInt32(,1) "
              "s1.StartObject() s2.PutBool(indirect,true) s1.EndObject() s0.EndArray() s.EndObject()");

    // The same object is expanded again elsewhere on another path.
    Indirect* pair = SDFDoc::CreateIndirectArray(doc);
    Indirect* leaf = SDFDoc::CreateIndirectArray(doc);
    // The same leaf is stored twice, side by side and not inside itself.
    pair->PushBack(leaf);
    pair->PushBack(leaf);
    const std::string log = Serialized(*pair, "k", &deep);
    // The first leaf is the record s2 with its array s3, the second the record s4. Both must start
    // a value, which works because the mark set for the first is removed before the second is
    // reached.
    EXPECT_NE(log.find("s2.StartArray(value)"), std::string::npos) << log;
    EXPECT_NE(log.find("s4.StartArray(value)"), std::string::npos) << log;
}

TEST(ObjSerialize, LongReferenceChainsStopAtTheNestingBound) {
    SDFDoc doc;
    std::vector<Indirect*> chain;
    for (int i = 0; i < 1200; ++i) chain.push_back(SDFDoc::CreateIndirectArray(doc));
    // Links 1200 arrays into a line of 1199 references, with the last array empty. There is no
    // cycle, so the map of expanding objects does not cut the output short.
    for (int i = 0; i + 1 < 1200; ++i) chain[i]->PushBack(chain[i + 1]);
    std::map<UInt32, UInt32> expanding;
    SerializeContext context;
    // The largest 32-bit value keeps the depth limit out of the way, which leaves the nesting
    // bound to stop the descent.
    context.m_depth_limit = 0xFFFFFFFFu;
    context.mp_expanding = &expanding;
    try {
        Serialized(*chain[0], "k", &context);
        // FAIL returns from the test, so the checks on the restored state run only after the
        // expected exception.
        FAIL() << "no report";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Exceeds maximum nesting level");
    }
    // The expansion marks and the depth were put back on the way out.
    EXPECT_EQ(context.m_depth, 0u);
    for (const auto& entry : expanding) EXPECT_EQ(entry.second, 0u);
}

}  // namespace
}  // namespace kzr::SDF
