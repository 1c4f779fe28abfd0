// Visitors: double dispatch, the recursive container walk, the owner-link
// visitor and the depth bound.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "SDF/Array.h"
#include "SDF/Bool.h"
#include "SDF/Dict.h"
#include "SDF/FakeOwner.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/ObjVisitor.h"
#include "SDF/OriginalStringNumber.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFLimits.h"
#include "SDF/Str.h"
#include "SDF/TestStream.h"

namespace kzr::SDF {
namespace {

using test::FakeOwner;
using test::TestStream;

// Records the visit each object lands in.
class KindRecorder : public ObjVisitor {
public:
    // Reached only if a kind has no visit of its own above it, so an "obj" in the record would
    // reveal a missing override or a wrong dispatch.
    void VisitObj(Obj&) override { m_seen.push_back("obj"); }
    void Visit(Bool&) override { m_seen.push_back("bool"); }
    void Visit(Number&) override { m_seen.push_back("number"); }
    void Visit(Null&) override { m_seen.push_back("null"); }
    void Visit(Str&) override { m_seen.push_back("str"); }
    void Visit(Name&) override { m_seen.push_back("name"); }
    void Visit(Array&) override { m_seen.push_back("array"); }
    void Visit(Dict&) override { m_seen.push_back("dict"); }
    void Visit(Stream&) override { m_seen.push_back("stream"); }
    std::vector<std::string> m_seen;
};

// Records the walk: containers entered and the scalars met, in order.
class WalkRecorder : public ContainerVisitor {
public:
    // Runs when the walk enters a container, before its contents, so the record reads like an
    // opening bracket. Nothing is recorded on leaving.
    void OnContainer(Obj& c) override { m_seen.push_back(c.IsArray() ? "[" : c.IsDict() ? "<<" : "stream"); }
    void VisitObj(Obj& o) override {
        // Dictionary keys arrive here as names, just like name values, so the record tells them
        // apart by position alone. Numbers are cut to integers, so tests should use whole values.
        if (o.IsName()) m_seen.push_back(std::string("/") + o.GetName());
        else if (o.IsNumber()) m_seen.push_back(std::to_string(static_cast<int>(o.GetNumber())));
        else m_seen.push_back("?");
    }
    std::vector<std::string> m_seen;
};

// Counts through the base visits, which all end in VisitObj.
class CatchAll : public ObjVisitor {
public:
    void VisitObj(Obj&) override { ++m_count; }
    int m_count = 0;
};

// The number with source text has no visit of its own and lands in the one for Number, which is
// why "number" appears twice. The containers are empty, so the catch-all counts one visit per
// object, 9 in total.
TEST(ObjVisitorDispatch, AcceptCallsTheVisitOfItsKind) {
    std::vector<std::unique_ptr<Obj>> objs;
    objs.emplace_back(new Bool(true));
    objs.emplace_back(new Number(1));
    objs.emplace_back(new OriginalStringNumber(1, "1"));
    objs.emplace_back(new Null());
    objs.emplace_back(new Str("s"));
    objs.emplace_back(new Name("N"));
    objs.emplace_back(new Array());
    objs.emplace_back(new Dict());
    objs.emplace_back(new TestStream());
    KindRecorder kinds;
    CatchAll all;
    for (auto& o : objs) {
        o->Accept(kinds);
        o->Accept(all);
    }
    EXPECT_EQ(kinds.m_seen, (std::vector<std::string>{"bool", "number", "number", "null", "str", "name",
                                                      "array", "dict", "stream"}));
    EXPECT_EQ(all.m_count, 9);
}

// The entries are put in as b, a, c but walked as a, b, c. Each key is visited right before its
// value, and an array or stream value is walked to its end before the next key.
TEST(ContainerWalk, VisitsKeysThenValuesInKeyOrder) {
    Dict d;
    auto* arr = new Array();
    arr->PushBack(new Number(1));
    arr->PushBack(new Number(2));
    d.Put(Name("b"), arr);
    d.Put(Name("a"), new Number(0));
    auto* stream = new TestStream();
    stream->Put(Name("Length"), new Number(3));
    d.Put(Name("c"), stream);
    WalkRecorder walk;
    d.Accept(walk);
    EXPECT_EQ(walk.m_seen, (std::vector<std::string>{"<<", "/a", "0", "/b", "[", "1", "2", "/c", "stream",
                                                     "/Length", "3"}));
}

TEST(ContainerWalk, ReferencesAreLeftToTheConcreteVisitor) {
    // Declared before the array, so it is still alive when the array that points to it is
    // destroyed.
    FakeOwner ref;
    Array a;
    a.PushBack(&ref);  // FakeOwner accepts nothing: the walk only calls its Accept
    a.PushBack(new Number(7));
    WalkRecorder walk;
    a.Accept(walk);
    EXPECT_EQ(walk.m_seen, (std::vector<std::string>{"[", "7"}));
}

// Follows references through the default step, once per target: the
// default step keeps nothing, so the set here is what ends a loop.
class ReferenceFollower : public WalkRecorder {
public:
    void Visit(Indirect& ref) override {
        // The number is inserted before the target is entered, so an object that refers to itself
        // is already known when its own reference turns up. Inserting after the step would recurse
        // without end. Declaring this overload hides the inherited ones, hence the using
        // declaration.
        if (!m_entered.insert(ref.GetObjNum()).second) {
            m_seen.push_back("again " + std::to_string(ref.GetObjNum()));
            return;
        }
        ObjVisitor::Visit(ref);
    }
    using WalkRecorder::Visit;
    std::set<UInt32> m_entered;
};

TEST(ContainerWalk, DefaultReferenceStepLoadsAndDispatchesTheTarget) {
    SDFDoc doc;
    Indirect* first = SDFDoc::CreateIndirectDict(doc);
    Indirect* second = SDFDoc::CreateIndirectArray(doc);
    first->Put(Name("Next"), second);
    second->PushBack(new Number(5));
    second->PushBack(first);   // back to the start
    second->PushBack(second);  // and to itself
    ReferenceFollower walk;
    // The walk enters the dictionary, follows /Next into the array and records 5. The array's
    // other two elements point to objects already entered, so each adds an "again" line and goes
    // no further.
    walk.Visit(*first);
    EXPECT_EQ(walk.m_seen, (std::vector<std::string>{"<<", "/Next", "[", "5", "again " +
                                                         std::to_string(first->GetObjNum()),
                                                     "again " + std::to_string(second->GetObjNum())}));
}

TEST(ContainerWalk, StopsAtTheDepthLimitAndStaysUsable) {
    auto root = std::make_unique<Array>();
    Obj* cur = root.get();
    // PushBack returns the stored child, so each round goes one level deeper. The result is five
    // times the limit plus the root, well past the point where the walk must stop.
    for (UInt32 i = 0; i < 5 * kMaxNestingDepth; ++i) cur = cur->PushBack(new Array());
    WalkRecorder walk;
    try {
        root->Accept(walk);
        FAIL() << "no exception";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Exceeds maximum nesting level");
    }
    // The limit is checked before a container is recorded: exactly kMaxNestingDepth arrays are
    // entered and the next one throws.
    EXPECT_EQ(walk.m_seen.size(), kMaxNestingDepth);
    // The depth count unwound with the exception.
    walk.m_seen.clear();
    // The same visitor is used again on purpose. Had its depth count stayed at the limit after the
    // exception, even this two-level array would throw.
    Array shallow;
    shallow.PushBack(new Array());
    shallow.Accept(walk);
    EXPECT_EQ(walk.m_seen, (std::vector<std::string>{"[", "["}));
}

TEST(AssocIndirect, ClaimsDirectObjectsAndNotReferences) {
    FakeOwner owner, ref;
    Dict d;
    // Put returns an iterator to the stored entry, and its second member is the value, kept here
    // to check its link after the walk.
    Obj* value = d.Put(Name("V"), new Number(1))->second;
    d.Put(Name("Ref"), &ref);
    auto* arr = new Array();
    Obj* elem = arr->PushBack(new Null());
    d.Put(Name("Arr"), arr);
    AssocIndirectVst claim(&owner);
    d.Accept(claim);
    EXPECT_EQ(d.GetOwnerLink(), &owner);
    // Keys are objects too and need the link as much as the values do. The reference is left out,
    // since it stands for an object of its own that does not belong to this owner.
    for (auto it = d.DictBegin(); it != d.DictEnd(); ++it) EXPECT_EQ(it->first->GetOwnerLink(), &owner);
    EXPECT_EQ(value->GetOwnerLink(), &owner);
    EXPECT_EQ(arr->GetOwnerLink(), &owner);
    EXPECT_EQ(elem->GetOwnerLink(), &owner);
    EXPECT_EQ(ref.GetOwnerLink(), nullptr);

    // Walking with a null owner takes the links away again, nested elements included.
    AssocIndirectVst unlink(nullptr);
    d.Accept(unlink);
    EXPECT_EQ(value->GetOwnerLink(), nullptr);
    EXPECT_EQ(elem->GetOwnerLink(), nullptr);
}

// A stream and its dictionary are separate objects, so both need the link, and so do the keys and
// the contents of the nested /DecodeParms. One left out could not report its changes to the owner.
TEST(AssocIndirect, ClaimsTheStreamItsDictionaryAndEntries) {
    FakeOwner owner;
    TestStream s;
    auto* decode = new Dict();
    Obj* columns = decode->Put(Name("Columns"), new Number(4))->second;
    s.Put(Name("DecodeParms"), decode);
    AssocIndirectVst claim(&owner);
    s.Accept(claim);
    EXPECT_EQ(s.GetOwnerLink(), &owner);
    EXPECT_EQ(s.GetDict().GetOwnerLink(), &owner);
    EXPECT_EQ(s.DictBegin()->first->GetOwnerLink(), &owner);
    EXPECT_EQ(decode->GetOwnerLink(), &owner);
    EXPECT_EQ(columns->GetOwnerLink(), &owner);
}

}  // namespace
}  // namespace kzr::SDF
