// The object interface: defaults, owner-link forwarding, ReleaseObj, and the
// scalar kinds (Null, Bool, Number).
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "SDF/Bool.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/OriginalStringNumber.h"
#include "SDF/FakeOwner.h"

namespace kzr::SDF {
namespace {

using test::FakeOwner;

// The report of an unsupported operation: message and source fields.
void ExpectIllegal(const std::function<void()>& call, const std::string& operation) {
    // For GetBool the expected message is "GetBool() can't be invoked on Obj of this type." The
    // other three fields are fixed strings, the same for each operation, so the name in the
    // message is the sole hint at which call failed.
    try {
        call();
        FAIL() << operation << " did not throw";
    } catch (const Common::Exception& e) {
        EXPECT_EQ(std::string(e.GetMessage()), operation + "() can't be invoked on Obj of this type.");
        EXPECT_STREQ(e.GetConditionalExpression(), "false");
        EXPECT_STREQ(e.GetFunction(), "IllegalFunctionException");
        EXPECT_STREQ(e.GetFileName(), "Obj");
    }
}

// The calls go through an Obj reference so that they reach the interface's defaults. GetObjNum,
// GetGenNum and GetOffset are in the list because this number has no owner; with an owner link
// they forward to it instead of throwing.
TEST(ObjInterface, UnsupportedOperationsNameThemselves) {
    Number n(1);
    Obj& o = n;
    Name key("K");
    struct Case {
        const char* op;
        std::function<void()> call;
    };
    // The lambdas capture the object and the key by reference and run later, in the loop, so both
    // must outlive the table. Null pointers and index 0 are acceptable arguments here because the
    // call throws whatever it is given.
    const Case cases[] = {
        {"GetBool", [&] { o.GetBool(); }},
        {"SetBool", [&] { o.SetBool(true); }},
        {"GetBuffer", [&] { o.GetBuffer(); }},
        {"GetRawBuffer", [&] { o.GetRawBuffer(); }},
        {"GetAsPDFText", [&] { o.GetAsPDFText(); }},
        {"SetString", [&] { o.SetString(nullptr, 0); }},
        {"GetName", [&] { o.GetName(); }},
        {"SetName", [&] { o.SetName("A"); }},
        {"GetObjNum", [&] { o.GetObjNum(); }},
        {"GetGenNum", [&] { o.GetGenNum(); }},
        {"GetOffset", [&] { o.GetOffset(); }},
        {"DictBegin", [&] { o.DictBegin(); }},
        {"DictEnd", [&] { static_cast<const Obj&>(o).DictEnd(); }},
        {"Find", [&] { o.Find(key); }},
        {"FindObj", [&] { o.FindObj(key); }},
        {"Get", [&] { o.Get(key); }},
        {"Put", [&] { o.Put(key, nullptr); }},
        {"Erase", [&] { o.Erase(key); }},
        {"Rename", [&] { o.Rename("a", "b"); }},
        {"GetAt", [&] { o.GetAt(0); }},
        {"Insert", [&] { o.Insert(0, nullptr); }},
        {"PushBack", [&] { o.PushBack(nullptr); }},
        {"EraseAt", [&] { o.EraseAt(0); }},
        {"Replace", [&] { o.Replace(0u, nullptr); }},
        {"IsNewStream", [&] { o.IsNewStream(); }},
        {"GetRawStreamLength", [&] { o.GetRawStreamLength(); }},
        {"GetRawStream", [&] { o.GetRawStream(false); }},
        {"GetDecodedStream", [&] { o.GetDecodedStream(); }},
        {"SetStreamData", [&] { o.SetStreamData(nullptr, 0, nullptr); }},
        {"GetObjIndex", [&] { o.GetObjIndex(nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        ExpectIllegal(c.call, c.op);
    }
    // A failed call leaves the object as it was.
    EXPECT_EQ(n.GetNumber(), 1);
    // Number supports these two operations, so other scalar kinds have to stand in to reach the
    // defaults.
    ExpectIllegal([] { Bool(true).SetNumberNoSetDirty(2); }, "SetNumberNoSetDirty");
    ExpectIllegal([] { Null().GetNumber(); }, "GetNumber");
}

TEST(ObjInterface, KindQueriesOfScalars) {
    struct Case {
        std::unique_ptr<Obj> obj;
        int type;
    };
    // A plain array is filled from temporaries, which works with the move-only unique_ptr. A
    // std::vector built from the same braces would have to copy the cases and would not compile.
    Case cases[3] = {{std::make_unique<Null>(), Obj::e_null},
                     {std::make_unique<Bool>(false), Obj::e_bool},
                     {std::make_unique<Number>(2.5), Obj::e_number}};
    for (const Case& c : cases) {
        const Obj& o = *c.obj;
        SCOPED_TRACE(c.type);
        // The three kind queries are checked against the expected type, so each object must answer
        // yes to exactly one of them. A scalar has size 1 and resolves to itself, as there is no
        // reference to follow.
        EXPECT_EQ(o.GetType(), c.type);
        EXPECT_EQ(o.IsNull(), c.type == Obj::e_null);
        EXPECT_EQ(o.IsBool(), c.type == Obj::e_bool);
        EXPECT_EQ(o.IsNumber(), c.type == Obj::e_number);
        EXPECT_FALSE(o.IsName() || o.IsString() || o.IsDict() || o.IsArray() || o.IsStream());
        EXPECT_FALSE(o.IsContainer() || o.IsIndirect() || o.IsDummyPage() || o.IsDocOwned());
        EXPECT_TRUE(o.IsLoaded());
        EXPECT_EQ(o.Size(), 1u);
        EXPECT_EQ(o.Resolve(true), &o);
        // Free-standing: no document state.
        EXPECT_EQ(o.GetDoc(), nullptr);
        EXPECT_EQ(o.GetIndirect(), nullptr);
        EXPECT_FALSE(o.IsDirty() || o.IsFree() || o.IsMarked());
    }
    // A number that remembers its source text still reports the ordinary number type, so callers
    // need no extra case. The text keeps what the value 1.5 cannot: the trailing zero of "1.50".
    OriginalStringNumber kept(1.5, "1.50");
    EXPECT_EQ(kept.GetType(), Obj::e_number);
    EXPECT_TRUE(kept.IsNumber());
    EXPECT_EQ(kept.GetSourceText(), StringRef("1.50"));
}

// Equality here means the same object, not the same value: two numbers holding 1 are different,
// and a null argument gives false instead of failing.
TEST(ObjInterface, IdentityEquality) {
    Number a(1), b(1);
    EXPECT_TRUE(a.IsEqual(&a));
    EXPECT_FALSE(a.IsEqual(&b));
    EXPECT_FALSE(a.IsEqual(nullptr));
}

// A direct object keeps no number, offset or flags of its own; it asks its owner. The values 12, 3
// and 4567 come from FakeOwner, and a mark set through the number is therefore visible on both.
TEST(ObjInterface, OwnerLinkForwardsDocumentState) {
    FakeOwner owner;
    Number n(7);
    n.SetOwnerLink(&owner);
    EXPECT_EQ(n.GetObjNum(), 12u);
    EXPECT_EQ(n.GetGenNum(), 3u);
    EXPECT_EQ(n.GetOffset(), 4567u);
    owner.m_free = true;
    EXPECT_TRUE(n.IsFree());
    n.SetMark(true);
    EXPECT_TRUE(owner.IsMarked());
    EXPECT_TRUE(n.IsMarked());

    // SetDirty names the changed object, this one when none is given.
    Bool other(true);
    n.SetDirty(true, &other);
    n.SetDirty(true, nullptr);
    ASSERT_EQ(owner.Calls().size(), 2u);
    EXPECT_EQ(owner.Calls()[0].changed, &other);
    EXPECT_EQ(owner.Calls()[1].changed, &n);
    EXPECT_TRUE(n.IsDirty());
    // Clearing also goes through the owner, as a third recorded call with dirty set to false and
    // this object named as the changed one.
    n.ClearDirty();
    ASSERT_EQ(owner.Calls().size(), 3u);
    EXPECT_FALSE(owner.Calls()[2].dirty);
    EXPECT_EQ(owner.Calls()[2].changed, &n);
    EXPECT_FALSE(n.IsDirty());

    // Without an owner nothing is marked and nothing fails.
    n.SetOwnerLink(nullptr);
    n.SetDirty(true, nullptr);
    n.SetMark(true);
    // The count stays at 3, so the former owner hears nothing of changes made after the link was
    // cut.
    EXPECT_EQ(owner.Calls().size(), 3u);
}

// Each mutation, and whether it marks the owner dirty.
TEST(ObjInterface, ScalarMutationsMarkOwnerDirty) {
    // A setter reports a change only if the new value compares unequal to the old one. NaN is
    // unequal even to itself, so setting it again marks the owner, while 0 and -0 compare equal
    // and mark nothing.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::function<Obj*()> make;
        std::function<void(Obj&)> mutate;
        bool marks;
    };
    const Case cases[] = {
        {"SetBool same value", [] { return new Bool(true); }, [](Obj& o) { o.SetBool(true); }, false},
        {"SetBool other value", [] { return new Bool(true); }, [](Obj& o) { o.SetBool(false); }, true},
        {"SetNumber same value", [] { return new Number(2); }, [](Obj& o) { o.SetNumber(2); }, false},
        {"SetNumber 0 on -0", [] { return new Number(-0.0); }, [](Obj& o) { o.SetNumber(0); }, false},
        {"SetNumber NaN on NaN", [=] { return new Number(nan); }, [=](Obj& o) { o.SetNumber(nan); }, true},
        {"SetNumber new value", [] { return new Number(2); }, [](Obj& o) { o.SetNumber(3); }, true},
        {"SetNumberNoSetDirty", [] { return new Number(2); },
         [](Obj& o) { o.SetNumberNoSetDirty(3); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh owner, so its list of calls starts empty and exactly one entry is
        // expected for a change. Declared before the object, the owner also outlives the link that
        // points to it.
        FakeOwner owner;
        std::unique_ptr<Obj> obj(c.make());
        obj->SetOwnerLink(&owner);
        c.mutate(*obj);
        if (c.marks) {
            ASSERT_EQ(owner.Calls().size(), 1u);
            EXPECT_TRUE(owner.Calls()[0].dirty);
            EXPECT_EQ(owner.Calls()[0].changed, obj.get());
        } else {
            EXPECT_TRUE(owner.Calls().empty());
        }
    }
    // The silent setter does store the value; it merely skips the report. A caller that uses it
    // has to mark the owner itself if the change is to be noticed.
    Number n(2);
    n.SetNumberNoSetDirty(5);
    EXPECT_EQ(n.GetNumber(), 5);
    Bool b(false);
    b.SetBool(true);
    EXPECT_TRUE(b.GetBool());
}

// A copy starts without an owner and without the document-owned flag, even when the source has
// both, so the caller can own it through a unique_ptr and attach it elsewhere.
TEST(ObjInterface, CloneGivesFreshUnownedObjects) {
    FakeOwner owner;
    Null shared;
    shared.SetDocOwned(true);
    shared.SetOwnerLink(&owner);
    std::unique_ptr<Obj> null_copy(shared.Clone());
    EXPECT_TRUE(null_copy->IsNull());
    EXPECT_FALSE(null_copy->IsDocOwned());
    EXPECT_EQ(null_copy->GetOwnerLink(), nullptr);

    OriginalStringNumber kept(1.5, "1.50");
    std::unique_ptr<Obj> number_copy(kept.Clone());
    EXPECT_EQ(number_copy->GetNumber(), 1.5);
    // Cloning keeps the value but not the source text: the copy of a number read as "1.50" is a
    // plain Number holding 1.5.
    EXPECT_EQ(dynamic_cast<OriginalStringNumber*>(number_copy.get()), nullptr);

    Bool b(true);
    std::unique_ptr<Obj> bool_copy(b.Clone());
    EXPECT_TRUE(bool_copy->GetBool());
}

TEST(ObjInterface, ReleaseObjSparesDocumentOwnedObjects) {
    FakeOwner owner;
    Null shared;
    // The flag decides what ReleaseObj does. With it the object survives and just loses its owner
    // link, which is essential here because it lives on the stack; without it the object is
    // deleted. Null is accepted and ignored.
    shared.SetDocOwned(true);
    shared.SetOwnerLink(&owner);
    ReleaseObj(&shared);  // a delete here would fail under ASan
    EXPECT_EQ(shared.GetOwnerLink(), nullptr);
    ReleaseObj(nullptr);
    ReleaseObj(new Number(1));  // deleted; a leak would fail under LSan
}

}  // namespace
}  // namespace kzr::SDF
