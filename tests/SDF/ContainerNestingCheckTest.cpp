// The containers' check that refuses a container holding itself: still
// refused wherever the container lies, and no longer a walk of the whole
// value on every store (building a tree from the leaves up used to cost its
// size times its depth).
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/ParserTestUtil.h"
#include "SDF/TestStream.h"

namespace kzr::SDF {
namespace {

using test::ParserOver;
using test::TestStream;

// Objects the nesting check visits while f runs.
UInt64 VisitsDuring(const std::function<void()>& f) {
    const UInt64 before = Container::NestingCheckVisits();
    f();
    return Container::NestingCheckVisits() - before;
}

std::string Nested(int levels, const std::string& open, const std::string& close) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += open;
    for (int i = 0; i < levels; ++i) text += close;
    return text;
}

TEST(ContainerNestingCheck, BuildingFromTheLeavesUpWalksNothing) {
    // The parser's order: each level is made after the one inside it.
    const UInt64 visits = VisitsDuring([] {
        std::unique_ptr<Obj> tree(new Number(0));
        for (int level = 0; level < 999; ++level) {
            std::unique_ptr<Obj> outer(level % 2 ? static_cast<Obj*>(new Dict()) : new Array());
            if (outer->IsDict()) {
                outer->Put(Name("Kid"), tree.release());
                outer->Put(Name("N"), new Number(level));
            } else {
                outer->PushBack(new Number(level));
                outer->PushBack(tree.release());
            }
            tree = std::move(outer);
        }
    });
    EXPECT_EQ(visits, 0u);  // was about 500,000 for this depth
}

TEST(ContainerNestingCheck, ParsingDeepObjectsWalksNothing) {
    for (const std::string& text :
         {Nested(999, "[1 ", "]"), Nested(999, "<</K ", ">>"), Nested(499, "[<</K ", ">>]")}) {
        ParserOver<> p(text);
        const UInt64 visits = VisitsDuring([&] { ASSERT_TRUE(p->GetObj()); });
        EXPECT_EQ(visits, 0u) << text.substr(0, 12);
    }
}

TEST(ContainerNestingCheck, StoringIntoAHeldContainerWalksOnlyTheValue) {
    // Top-down building: each store walks just the value stored.
    Array root;
    Obj* cur = &root;
    const UInt64 visits = VisitsDuring([&] {
        for (int i = 0; i < 1000; ++i) cur = cur->PushBack(new Array());
    });
    EXPECT_LE(visits, 1000u);

    auto* inner = new Array();
    root.PushBack(inner);
    auto value = std::make_unique<Array>();
    for (int i = 0; i < 10; ++i) value->PushBack(new Number(i));
    EXPECT_EQ(VisitsDuring([&] { inner->PushBack(value.release()); }), 11u);
}

TEST(ContainerNestingCheck, AHeldContainerStillCannotHoldItsHolders) {
    struct Case {
        const char* what;
        // Builds a tree and tries to store an outer container into an inner
        // one; must throw and leave every container as it was.
        std::function<void()> attempt;
    };
    const Case cases[] = {
        {"three levels built from the leaves up",
         [] {
             auto* c = new Array();
             auto* b = new Dict();
             b->Put(Name("C"), c);
             Array a;
             a.PushBack(b);
             c->PushBack(&a);
         }},
        {"inside a copy made by Clone",
         [] {
             Array a;
             auto* b = new Array();
             b->PushBack(new Dict());
             a.PushBack(b);
             std::unique_ptr<Obj> copy(a.Clone());
             copy->GetAt(0)->GetAt(0)->Put(Name("Up"), copy.get());
         }},
        {"a copied dictionary value",
         [] {
             Dict d;
             d.Put(Name("A"), new Array());
             std::unique_ptr<Obj> copy(d.Clone());
             copy->FindObj(Name("A"))->PushBack(copy.get());
         }},
        {"a stream's dictionary and its stream",
         [] {
             TestStream s;
             s.GetDict().Put(Name("Self"), &s);
         }},
        {"a stream's dictionary and the stream's holder",
         [] {
             auto* s = new TestStream();
             Dict holder;
             holder.Put(Name("S"), s);
             s->GetDict().Put(Name("Up"), &holder);
         }},
        {"replacing an element by the holder",
         [] {
             auto* inner = new Array();
             inner->PushBack(new Number(1));
             Array outer;
             outer.PushBack(inner);
             inner->Replace(0, &outer);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(c.attempt(), Common::Exception);
    }
}

TEST(ContainerNestingCheck, HeldMarksFollowStoring) {
    Array outer;
    auto* inner = new Dict();
    EXPECT_FALSE(outer.IsHeld());
    EXPECT_FALSE(inner->IsHeld());
    outer.PushBack(inner);
    EXPECT_TRUE(inner->IsHeld());
    EXPECT_FALSE(outer.IsHeld());
    TestStream s;
    EXPECT_TRUE(s.GetDict().IsHeld());
    EXPECT_FALSE(s.IsHeld());
    // A copy is stored nowhere, its parts are.
    std::unique_ptr<Obj> copy(outer.Clone());
    EXPECT_FALSE(static_cast<Container*>(copy.get())->IsHeld());
    EXPECT_TRUE(static_cast<Container*>(copy->GetAt(0))->IsHeld());
}

}  // namespace
}  // namespace kzr::SDF
