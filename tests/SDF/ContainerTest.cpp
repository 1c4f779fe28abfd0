// Arrays, dictionaries and the stream's dictionary: edits, ownership, owner
// links, dirty marks, failure reports and deep nesting.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/AllocSpy.h"
#include "Common/Exception.h"
#include "SDF/Array.h"
#include "SDF/Bool.h"
#include "SDF/Dict.h"
#include "SDF/FakeOwner.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/ObjVisitor.h"
#include "SDF/SDFLimits.h"
#include "SDF/Str.h"
#include "SDF/TestStream.h"

namespace kzr::SDF {
namespace {

using test::FakeDoc;
using test::FakeOwner;
using test::TestStream;

// Works through the Obj interface, so one helper serves a Dict and a stream alike. The keys come
// back in iteration order, unsorted here, which lets the tests check the order the dictionary
// itself keeps.
std::vector<std::string> Keys(Obj& dict) {
    std::vector<std::string> keys;
    for (auto it = dict.DictBegin(); it != dict.DictEnd(); ++it) keys.push_back(it->first->GetName());
    return keys;
}

// The report fields of a failed call.
void ExpectReport(const std::function<void()>& call, const char* condition, const char* file,
                  const char* function, const std::string& message) {
    try {
        call();
        // Reached only when the call returns normally. The failure is non-fatal, so the remaining
        // checks of the calling test still run. An exception of another type is not caught below
        // and ends the test through gtest.
        ADD_FAILURE() << "no exception: " << message;
    } catch (const Common::Exception& e) {
        // All four fields are compared as whole text, spacing and punctuation included:
        // "index<size()" and "pos < size()" would not match each other's spelling.
        EXPECT_STREQ(e.GetConditionalExpression(), condition);
        EXPECT_STREQ(e.GetFileName(), file);
        EXPECT_STREQ(e.GetFunction(), function);
        EXPECT_EQ(std::string(e.GetMessage()), message);
    }
}

TEST(ArrayEdit, InsertEraseReplaceKeepOrder) {
    Array a;
    // PushBack returns the stored object itself, so this pointer can later find the element by
    // identity wherever it has moved.
    Obj* one = a.PushBack(new Number(1));
    a.PushBack(new Number(3));
    a.Insert(1, new Number(2));
    // The contents run [1], [1, 3], [1, 2, 3], [0, 1, 2, 3], and the insert at 100 appends 4. Each
    // value then equals its index, which the loop relies on.
    a.PushFront(new Number(0));
    a.Insert(100, new Number(4));  // past the size appends
    ASSERT_EQ(a.Size(), 5u);
    for (UInt32 i = 0; i < 5; ++i) EXPECT_EQ(a.GetAt(i)->GetNumber(), i);
    EXPECT_EQ(a.GetObjIndex(one), 1u);

    a.EraseAt(0);
    // Size() is 4 here, one past the last index. The next call passes the value GetObjIndex
    // returns for an object it does not find, so erasing with an unchecked lookup result changes
    // nothing.
    a.EraseAt(a.Size());  // at the size: nothing
    a.EraseAt(0xFFFFFFFFu);
    ASSERT_EQ(a.Size(), 4u);
    EXPECT_EQ(a.GetAt(0), one);
    EXPECT_EQ(a.GetObjIndex(one), 0u);

    a.Replace(1, new Bool(true));  // the Number 2 is deleted (LSan)
    EXPECT_TRUE(a.GetAt(1)->GetBool());
    // Replace must notice that old and new are the same object before it deletes the old one;
    // otherwise the array would keep a pointer to freed memory and the next line would read it.
    a.Replace(1, a.GetAt(1));  // the same element: nothing
    EXPECT_TRUE(a.GetAt(1)->GetBool());
    Number missing(9);
    EXPECT_EQ(a.GetObjIndex(&missing), 0xFFFFFFFFu);
}

TEST(ArrayEdit, CapacityConstructorAndKind) {
    // The argument reserves room only; the array still starts empty.
    Array a(16);
    EXPECT_EQ(a.Size(), 0u);
    EXPECT_EQ(a.GetType(), Obj::e_array);
    EXPECT_TRUE(a.IsArray() && a.IsContainer());
    EXPECT_FALSE(a.IsDict() || a.IsStream());
}

TEST(ArrayEdit, FailureReports) {
    Array a;
    a.PushBack(new Number(1));
    // With one element, index 1 is the first that is out of range.
    ExpectReport([&] { a.GetAt(1); }, "index<size()", "Array", "GetAt",
                 "Array::GetAt - Index is out of range");
    // A failed PushBack reports under the name Insert, so a report alone doesn't tell which of the
    // two was called.
    ExpectReport([&] { a.PushBack(nullptr); }, "obj", "Array", "Insert", "Obj can't be NULL (0)");
    ExpectReport([&] { a.Replace(0, nullptr); }, "obj", "Array", "Replace", "Obj can't be NULL (0)");
    // A rejected value stays the caller's: freed here, not by the array.
    auto value = std::make_unique<Number>(2);
    // The unique_ptr keeps ownership across the call. If the array had also kept or freed the
    // value, it would be deleted twice.
    ExpectReport([&] { a.Replace(5, value.get()); }, "pos < size()", "Array", "Replace",
                 "Array::Replace: Index is out of range");
    EXPECT_EQ(a.Size(), 1u);
}

TEST(DictEdit, PutFindGetErase) {
    Dict d;
    // Put returns an iterator to the entry; its second is the very pointer that was passed in, as
    // the two lookups below confirm.
    Obj* v = d.Put(Name("Count"), new Number(3))->second;
    EXPECT_EQ(d.FindObj(Name("Count")), v);
    EXPECT_EQ(d.Get(Name("Count"))->second, v);
    EXPECT_EQ(d.Size(), 1u);

    // Put on an existing key replaces and deletes the old value (LSan).
    d.Put(Name("Count"), new Number(4));
    EXPECT_EQ(d.Size(), 1u);
    EXPECT_EQ(d.FindObj(Name("Count"))->GetNumber(), 4);

    // A Null value counts as absent for Find and FindObj but not for Get.
    d.Put(Name("Gone"), new Null());
    EXPECT_TRUE(d.Find(Name("Gone")) == d.DictEnd());
    EXPECT_EQ(d.FindObj(Name("Gone")), nullptr);
    EXPECT_TRUE(d.Get(Name("Gone"))->second->IsNull());

    // Erasing by key must reach an entry that Find reports as absent. If it went by Find's answer,
    // the Null entry would stay and the size below would be 2.
    d.Erase(Name("Gone"));
    d.Erase(Name("Absent"));  // nothing
    EXPECT_EQ(d.Size(), 1u);
    // Erase also takes an iterator, here one that Find has just returned for a present key.
    d.Erase(d.Find(Name("Count")));
    EXPECT_EQ(d.Size(), 0u);
    EXPECT_EQ(d.GetType(), Obj::e_dict);
    EXPECT_TRUE(d.IsDict() && d.IsContainer());
}

TEST(DictEdit, FreeReferencesCountAsAbsent) {
    FakeOwner free_ref, used_ref;  // outlive the dictionary that refers to them
    free_ref.m_free = true;
    Dict d;
    // References are stored by address and not owned, which is why objects on the stack can go in.
    // A Dict that deleted them would free stack memory.
    d.Put(Name("Free"), &free_ref);
    d.Put(Name("Used"), &used_ref);
    EXPECT_EQ(d.FindObj(Name("Free")), nullptr);
    EXPECT_EQ(d.FindObj(Name("Used")), &used_ref);
    // Get returns the entry as stored, even when FindObj treats its value as absent.
    EXPECT_EQ(d.Get(Name("Free"))->second, &free_ref);
}

TEST(DictEdit, KeysInByteOrder) {
    Dict d;
    // Inserted out of order on purpose. The first bytes are 0x43, 0x54, 0x61, 0x62 and 0xE9, so
    // capitals come first. The last key shows that bytes compare as unsigned: as a signed char
    // 0xE9 is -23 and would sort to the front.
    for (const char* key : {"b", "a", "C", "Type", "\xE9"}) d.Put(Name(key), new Bool(true));
    EXPECT_EQ(Keys(d), (std::vector<std::string>{"C", "Type", "a", "b", "\xE9"}));
}

TEST(DictEdit, Rename) {
    Dict d;
    // Kept to show below that a rename moves the same value object to the new key and does not
    // copy it.
    Obj* value = d.Put(Name("a"), new Number(1))->second;
    d.Put(Name("b"), new Number(2));
    // To an existing key, or to its own key: nothing changes.
    EXPECT_TRUE(d.Rename(d.Find(Name("a")), "b") == d.DictEnd());
    EXPECT_TRUE(d.Rename(d.Find(Name("a")), "a") == d.DictEnd());
    EXPECT_TRUE(d.Rename("absent", "c") == d.DictEnd());
    EXPECT_EQ(Keys(d), (std::vector<std::string>{"a", "b"}));

    // The entry changes place as well as name: a, b becomes b, z. The returned iterator points to
    // the entry in its new position.
    auto renamed = d.Rename("a", "z");
    ASSERT_TRUE(renamed != d.DictEnd());
    EXPECT_STREQ(renamed->first->GetName(), "z");
    EXPECT_EQ(renamed->second, value);
    EXPECT_EQ(Keys(d), (std::vector<std::string>{"b", "z"}));
}

TEST(DictEdit, ReplaceByIterator) {
    Dict d;
    // This one iterator is used for both replacements, so Replace has to leave it valid: it
    // changes the value inside the entry and must not remove and reinsert the entry.
    auto it = d.Put(Name("k"), new Number(1));
    d.Replace(it, new Str("s"));  // the number is deleted (LSan)
    EXPECT_TRUE(d.FindObj(Name("k"))->IsString());
    d.Replace(it, it->second);  // the same value stays
    EXPECT_TRUE(d.FindObj(Name("k"))->IsString());
}

TEST(DictEdit, FailureReports) {
    Dict d;
    ExpectReport([&] { d.Put(Name("k"), nullptr); }, "obj", "Dict", "Put", "The value can't be NULL (0)");
    d.Put(Name("k"), new Number(1));
    // The iterator is valid here, so the null value is the only thing that can be refused.
    ExpectReport([&] { d.Replace(d.Find(Name("k")), nullptr); }, "obj", "Dict", "Replace",
                 "The value can't be NULL (0)");
    // The key is part of the message as it stands, percent signs included.
    ExpectReport([&] { d.Get(Name("a%sb")); }, "false", "Dict", "Get",
                 "The dictionary does not contain required key: a%sb");
    ExpectReport([&] { d.Erase(d.DictEnd()); }, "pos != end()", "Dict", "Erase",
                 "Invalid iterator to erase. Please call HasNext to verify the iterator.");
    auto value = std::make_unique<Number>(2);
    // An end iterator has no entry to change. The value stays with the unique_ptr, so it is freed
    // once, at the end of the test.
    EXPECT_THROW(d.Replace(d.DictEnd(), value.get()), Common::Exception);
    EXPECT_EQ(d.Size(), 1u);
}

// Each mutation of a container inside an Indirect: the change it records.
TEST(ContainerDirty, MutationsMarkTheOwner) {
    struct Case {
        const char* what;
        std::function<Obj*(Obj& container)> mutate;  // returns the expected changed object
        // Chooses which container the loop builds: an Array holding one Number, or a Dict holding
        // the key Old.
        bool array;
    };
    // The changed object differs by operation. Put and Replace on a dictionary record the new
    // value, while Erase and Rename, and each array operation listed, record the container.
    const Case cases[] = {
        {"Insert", [](Obj& a) { a.Insert(0, new Number(5)); return &a; }, true},
        {"PushBack", [](Obj& a) { a.PushBack(new Number(5)); return &a; }, true},
        {"EraseAt", [](Obj& a) { a.EraseAt(0); return &a; }, true},
        {"Replace at", [](Obj& a) { a.Replace(0, new Number(5)); return &a; }, true},
        {"Put", [](Obj& d) { return d.Put(Name("New"), new Number(5))->second; }, false},
        {"Erase", [](Obj& d) { d.Erase(Name("Old")); return &d; }, false},
        {"Replace", [](Obj& d) {
             // Held in a variable because the expected changed object is the new value itself and
             // it must be named again after the call.
             Obj* v = new Number(5);
             d.Replace(d.Find(Name("Old")), v);
             return v;
         }, false},
        {"Rename", [](Obj& d) { d.Rename("Old", "Older"); return &d; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeOwner owner;
        std::unique_ptr<Obj> container;
        if (c.array) {
            container = std::make_unique<Array>();
            container->PushBack(new Number(1));
        } else {
            container = std::make_unique<Dict>();
            container->Put(Name("Old"), new Number(1));
        }
        // Linked only after the container is filled. Otherwise the setup would record a call too,
        // and the count of exactly one below would not belong to the mutation alone.
        container->SetOwnerLink(&owner);
        Obj* changed = c.mutate(*container);
        // Fatal on purpose: the next two lines read element 0, which must exist.
        ASSERT_EQ(owner.Calls().size(), 1u);
        EXPECT_TRUE(owner.Calls()[0].dirty);
        EXPECT_EQ(owner.Calls()[0].changed, changed);
    }
}

TEST(ContainerDirty, NoChangeMarksNothing) {
    FakeOwner owner;
    Dict d;
    Array a;
    Obj* v = d.Put(Name("k"), new Number(1))->second;
    Obj* e = a.PushBack(new Number(1));
    // Both containers are filled before they are linked, so the call list is still empty when the
    // steps without effect begin.
    d.SetOwnerLink(&owner);
    a.SetOwnerLink(&owner);
    d.Put(Name("k"), v);  // the value the key already holds
    d.Erase(Name("absent"));
    d.Rename("k", "k");
    // The array has one element, so index 1 equals the size and nothing is erased.
    a.EraseAt(1);
    a.Replace(0, e);
    EXPECT_TRUE(owner.Calls().empty());
}

TEST(ContainerOwner, StoredValuesTakeTheOwnerLink) {
    FakeOwner owner, other_object;
    Dict d;
    d.SetOwnerLink(&owner);
    // A value built first, then stored: it and everything inside it.
    auto* inner = new Dict();
    Obj* inner_value = inner->Put(Name("X"), new Number(1))->second;
    // Keys are objects with an owner link of their own, so claiming a dictionary has to cover its
    // keys as well as its values.
    Obj* inner_key = inner->DictBegin()->first;
    auto* arr = new Array();
    Obj* elem = arr->PushBack(new Str("s"));
    arr->PushBack(&other_object);  // a reference
    inner->Put(Name("Arr"), arr);
    // The tree was built without any link; this single Put has to reach all of it, down to the
    // string inside the array two levels below.
    auto it = d.Put(Name("Inner"), inner);
    // The casts give the braced list one element type, Obj*, without which the loop would not
    // compile.
    for (Obj* o : {static_cast<Obj*>(inner), inner_value, inner_key, static_cast<Obj*>(arr), elem,
                   static_cast<Obj*>(it->first)}) {
        EXPECT_EQ(o->GetOwnerLink(), &owner);
    }
    // A reference is neither claimed nor entered.
    EXPECT_EQ(other_object.GetOwnerLink(), nullptr);

    // Values stored later into the nested containers get it too.
    Obj* later = arr->PushBack(new Bool(false));
    // The array received the link when its parent was stored, and now hands it to what it takes in
    // itself.
    EXPECT_EQ(later->GetOwnerLink(), &owner);
    auto renamed = inner->Rename("X", "Y");
    EXPECT_EQ(renamed->first->GetOwnerLink(), &owner);

    // A free-standing container passes no link on.
    Dict loose;
    EXPECT_EQ(loose.Put(Name("k"), new Number(1))->second->GetOwnerLink(), nullptr);
}

// A direct object lives in one container: every other store of it is
// refused (both containers would free it), storing it again where it is
// passes, and a refused value stays where it was.
TEST(ContainerOwner, ADirectObjectIsStoredInOneContainer) {
    struct Case {
        const char* what;
        // Here in_a is the element at index 0 of the array and in_d is the value the dictionary
        // holds under A, so each callback tries to store an object that already has a place. The
        // stream case ignores both.
        std::function<void(Array& a, Dict& d, Obj* in_a, Obj* in_d)> store;
        const char* file;
        const char* function;
    };
    const Case refused[] = {
        {"pushed twice", [](Array& a, Dict&, Obj* v, Obj*) { a.PushBack(v); }, "Array", "Insert"},
        {"into another slot", [](Array& a, Dict&, Obj* v, Obj*) { a.Replace(1, v); }, "Array", "Replace"},
        {"array value put into a dict", [](Array&, Dict& d, Obj* v, Obj*) { d.Put(Name("Other"), v); }, "Dict",
         "Put"},
        {"dict value under a second key", [](Array&, Dict& d, Obj*, Obj* v) { d.Put(Name("Other"), v); }, "Dict",
         "Put"},
        {"dict value replacing another", [](Array&, Dict& d, Obj*, Obj* v) { d.Replace(d.Find(Name("B")), v); },
         "Dict", "Replace"},
        {"dict value into an array", [](Array& a, Dict&, Obj*, Obj* v) { a.Insert(0, v); }, "Array", "Insert"},
        {"a stream's dictionary", [](Array& a, Dict&, Obj*, Obj*) {
             TestStream stream;
             // A stream's own dictionary counts as stored from the start. The stream is destroyed
             // as the exception leaves this callback, so an array that had kept the pointer would
             // hold a dead object.
             a.PushBack(&stream.GetDict());
         },
         "Array", "Insert"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        Array a;
        Dict d;
        Obj* in_a = a.PushBack(new Number(1));
        a.PushBack(new Number(2));
        Obj* in_d = d.Put(Name("A"), new Dict())->second;
        d.Put(Name("B"), new Str("b"));
        ExpectReport([&] { c.store(a, d, in_a, in_d); }, "!obj->IsStored()", c.file, c.function,
                     "A direct object can't be stored in two containers");
        // A refusal must come before any change: neither the target slot nor the place that
        // already holds the value may be touched.
        EXPECT_EQ(a.Size(), 2u);
        EXPECT_EQ(a.GetAt(0), in_a);
        EXPECT_EQ(d.Size(), 2u);
        EXPECT_EQ(d.FindObj(Name("A")), in_d);
        EXPECT_TRUE(d.FindObj(Name("B"))->IsString());
    }  // each value freed once (ASan)

    Array a;
    Dict d;
    Obj* in_a = a.PushBack(new Number(1));
    Obj* in_d = d.Put(Name("A"), new Number(2))->second;
    EXPECT_FALSE(Number(3).IsStored());
    EXPECT_TRUE(in_a->IsStored());
    // Storing a value where it already sits is the exception to the refusal, so the check for the
    // same slot has to come before the check of the stored mark.
    a.Replace(0, in_a);
    d.Put(Name("A"), in_d);
    d.Replace(d.Find(Name("A")), in_d);
    EXPECT_EQ(a.GetAt(0), in_a);
    EXPECT_EQ(d.FindObj(Name("A")), in_d);
}

// A growth that fails leaves the array and the value as they were: the
// value takes no owner link and no stored mark, so the caller may free it
// or store it elsewhere.
TEST(ArrayEdit, FailedGrowthLeavesTheValueUnclaimed) {
    FakeOwner owner;
    // No capacity is reserved, so the first PushBack has to allocate and meets the forced failure.
    Array a(0);
    a.SetOwnerLink(&owner);
    auto value = std::make_unique<Dict>();
    Obj* inner = value->Put(Name("K"), new Number(1))->second;
    {
        // The braces matter: the spy ends with them, so the second array further down can allocate
        // normally.
        kzr::testing::ScopedAllocSpy spy;
        spy.FailFromNow();
        EXPECT_THROW(a.PushBack(value.get()), Common::Exception);
    }
    EXPECT_EQ(a.Size(), 0u);
    EXPECT_EQ(value->GetOwnerLink(), nullptr);
    EXPECT_EQ(inner->GetOwnerLink(), nullptr);
    EXPECT_FALSE(value->IsStored());
    EXPECT_TRUE(owner.Calls().empty());
    // A leftover stored mark would make this second array refuse the value. Releasing the
    // unique_ptr hands over ownership, and the array deletes the value.
    Array other;
    other.PushBack(value.release());
}

TEST(ContainerOwner, ReferencesOfAnotherDocumentAreRefused) {
    FakeOwner owner, same_doc_ref, other_doc_ref, no_doc_ref;
    owner.mp_doc = FakeDoc(0);
    same_doc_ref.mp_doc = FakeDoc(0);
    other_doc_ref.mp_doc = FakeDoc(1);
    Dict d;
    Array a;
    d.SetOwnerLink(&owner);
    a.SetOwnerLink(&owner);
    // The same reference goes into the dictionary and the array: the rule of one container binds
    // direct objects only.
    d.Put(Name("Same"), &same_doc_ref);
    a.PushBack(&same_doc_ref);
    ExpectReport([&] { d.Put(Name("Other"), &other_doc_ref); }, "this_doc == obj->GetDoc()", "Dict",
                 "Put", "Objects cannot belong to different documents");
    // Replace on a dictionary words its message with "can't", the other three with "cannot". Since
    // the text is compared exactly, the difference has to be kept.
    ExpectReport([&] { d.Replace(d.Find(Name("Same")), &other_doc_ref); }, "this_doc == obj->GetDoc()",
                 "Dict", "Replace", "Objects can't belong to different documents");
    // A reference with no document set is refused too, because the container's owner has one and
    // the two don't compare equal.
    ExpectReport([&] { a.Insert(0, &no_doc_ref); }, "this_doc == obj->GetDoc()", "Array", "Insert",
                 "Objects cannot belong to different documents");
    ExpectReport([&] { a.Replace(0, &other_doc_ref); }, "this_doc == obj->GetDoc()", "Array",
                 "Replace", "Objects cannot belong to different documents");
    EXPECT_EQ(d.Size(), 1u);
    EXPECT_EQ(a.Size(), 1u);
    // A free-standing container takes any reference.
    Dict loose;
    loose.Put(Name("Other"), &other_doc_ref);
    EXPECT_EQ(loose.FindObj(Name("Other")), &other_doc_ref);
}

TEST(ContainerOwner, DocumentOwnedObjectsAreOnlyUnlinked) {
    FakeOwner owner;
    Null shared;
    // The object lives on the stack, so a container that deleted it would crash. This mark is what
    // tells containers to leave it alone.
    shared.SetDocOwned(true);
    {
        Array a;
        a.SetOwnerLink(&owner);
        a.PushBack(&shared);
        EXPECT_EQ(shared.GetOwnerLink(), &owner);
        a.EraseAt(0);
        // Erasing takes the link away again, so the null no longer points to an owner that may be
        // destroyed first.
        EXPECT_EQ(shared.GetOwnerLink(), nullptr);
        Dict d;
        d.Put(Name("N"), &shared);
        a.PushBack(d.Clone());
    }  // destroying both must not delete the shared null (ASan)
    EXPECT_TRUE(shared.IsDocOwned());
    // Its clone is an ordinary null that containers delete (LSan).
    Array b;
    b.PushBack(shared.Clone());
    b.EraseAt(0);
}

TEST(ContainerClone, DeepCopiesKeepReferences) {
    FakeOwner owner, ref;
    Dict d;
    d.Put(Name("Ref"), &ref);
    auto* arr = new Array();
    arr->PushBack(new Number(1));
    arr->PushBack(&ref);
    d.Put(Name("Arr"), arr);
    // The original is linked so that the null links checked on the copy show that cloning does not
    // carry the link over.
    d.SetOwnerLink(&owner);

    // Clone returns a bare pointer that the caller owns.
    std::unique_ptr<Obj> copy(d.Clone());
    EXPECT_EQ(copy->GetOwnerLink(), nullptr);
    EXPECT_EQ(copy->Size(), 2u);
    EXPECT_EQ(copy->FindObj(Name("Ref")), &ref);
    Obj* arr_copy = copy->FindObj(Name("Arr"));
    ASSERT_NE(arr_copy, arr);
    EXPECT_EQ(arr_copy->GetOwnerLink(), nullptr);
    EXPECT_EQ(arr_copy->GetAt(0)->GetNumber(), 1);
    // Direct elements are separate objects with equal values, while the reference on the next line
    // is the same pointer in both arrays. Each array can therefore delete its own number.
    EXPECT_NE(arr_copy->GetAt(0), arr->GetAt(0));
    EXPECT_EQ(arr_copy->GetAt(1), &ref);
    EXPECT_EQ(copy->DictBegin()->first->GetOwnerLink(), nullptr);
    // Erasing the reference from the copy leaves the referenced object alone.
    copy->Erase(Name("Ref"));
    EXPECT_FALSE(ref.IsFree());
    EXPECT_EQ(d.FindObj(Name("Ref")), &ref);
}

TEST(ContainerNesting, AContainerCannotHoldItself) {
    struct Case {
        const char* what;
        std::function<void(Array& outer, Dict& inner)> store;
    };
    // Each store would close a loop of ownership. The last two are indirect: the array already
    // holds the dictionary, so putting the array into the dictionary would lead from one to the
    // other and back without end.
    const Case cases[] = {
        {"array into itself", [](Array& a, Dict&) { a.PushBack(&a); }},
        {"array replaced into itself", [](Array& a, Dict&) { a.Replace(0, &a); }},
        {"dict into itself", [](Array&, Dict& d) { d.Put(Name("Self"), &d); }},
        {"outer into inner", [](Array& a, Dict& d) { d.Put(Name("Outer"), &a); }},
        {"outer replaced into inner", [](Array& a, Dict& d) { d.Replace(d.DictBegin(), &a); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto outer = std::make_unique<Array>();
        auto* inner = new Dict();
        inner->Put(Name("K"), new Number(1));
        // From here the outer array owns the dictionary; the bare pointer is only for access.
        outer->PushBack(inner);
        EXPECT_THROW(c.store(*outer, *inner), Common::Exception);
        EXPECT_EQ(outer->Size(), 1u);
        EXPECT_EQ(inner->Size(), 1u);
    }
}

TEST(ContainerNesting, StreamDictionaryCannotHoldItsStream) {
    auto* stream = new TestStream();
    Array holder;
    holder.PushBack(stream);
    // The operation goes to the stream's dictionary, so the check has to climb from there to the
    // stream and, on the next line, further to the array that holds it.
    EXPECT_THROW(stream->Put(Name("Self"), stream), Common::Exception);
    EXPECT_THROW(stream->Put(Name("Holder"), &holder), Common::Exception);
    EXPECT_EQ(stream->Size(), 0u);
}

// Nesting far deeper than any stack could follow by recursion.
constexpr UInt32 kDeep = 200000;

// Built with a loop, so that making the tree needs no deep stack either. An odd step adds a Dict
// and an Array under Kids, an even step just an Array: a depth of 3 gives array, dict, array,
// array, which is four levels.
std::unique_ptr<Array> DeepArray(UInt32 depth) {
    auto root = std::make_unique<Array>();
    Obj* cur = root.get();
    for (UInt32 i = 1; i < depth; ++i) {
        cur->PushBack(new Number(i));
        // The cast is needed because a Dict pointer and an Array pointer have no common type for
        // the conditional. The number pushed first makes the nested container the second element.
        cur = cur->PushBack(i % 2 ? static_cast<Obj*>(new Dict()) : new Array());
        // Steps down to the array under Kids, so that the next round can push to an array again.
        if (cur->IsDict()) cur = cur->Put(Name("Kids"), new Array())->second;
    }
    return root;
}

TEST(ContainerNesting, DeepTreesAreDestroyedWithoutRecursion) {
    auto deep = DeepArray(kDeep);
    deep.reset();  // would overflow the stack if destruction recursed
    Dict holder;
    // The holder has no owner link, and so this depth is accepted. The same Put into a linked
    // dictionary is expected to throw in the next test.
    holder.Put(Name("Deep"), DeepArray(kDeep).release());
    holder.Erase(Name("Deep"));
}

TEST(ContainerNesting, CloneAndOwnerWalksStopAtTheDepthLimit) {
    // A depth of D gives at most 2D - 1 levels, so this tree stays below the limit. Were the limit
    // 100, D would be 49 and the bound 97.
    auto shallow = DeepArray(kMaxNestingDepth / 2 - 1);  // two levels per step
    std::unique_ptr<Obj> copy(shallow->Clone());
    EXPECT_EQ(copy->Size(), 2u);

    auto deep = DeepArray(kDeep);
    // The result is wrapped in a unique_ptr so that a clone that unexpectedly succeeded would
    // still be freed. The report names Container, not Array.
    ExpectReport([&] { std::unique_ptr<Obj>(deep->Clone()); }, "depth < kMaxNestingDepth", "Container",
                 "Clone", "Exceeds maximum nesting level");

    // Claiming a too deep value fails; the value stays the caller's.
    FakeOwner owner;
    Dict owned;
    owned.SetOwnerLink(&owner);
    // Passing get() leaves ownership here. The dictionary must end up empty, or the tree would be
    // deleted by both.
    EXPECT_THROW(owned.Put(Name("Deep"), deep.get()), Common::Exception);
    EXPECT_EQ(owned.Size(), 0u);
}

TEST(StreamDict, DictionaryOperationsActOnTheStreamDictionary) {
    FakeOwner owner;
    TestStream s;
    // A stream is a container but not a dictionary, so IsDict() can't be used to find out whether
    // the dictionary operations apply.
    EXPECT_EQ(s.GetType(), Obj::e_stream);
    EXPECT_TRUE(s.IsStream() && s.IsContainer());
    EXPECT_FALSE(s.IsDict());
    s.SetOwnerLink(&owner);
    Obj* length = s.Put(Name("Length"), new Number(12))->second;
    s.Put(Name("Filter"), new Name("FlateDecode"));
    EXPECT_EQ(s.Size(), 2u);
    EXPECT_EQ(s.FindObj(Name("Length")), length);
    EXPECT_EQ(s.Get(Name("Filter"))->second->GetName(), std::string("FlateDecode"));
    EXPECT_EQ(Keys(s), (std::vector<std::string>{"Filter", "Length"}));
    EXPECT_EQ(length->GetOwnerLink(), &owner);
    // Linking the stream links its inner dictionary as well, which is how values put through the
    // stream come to carry the owner.
    EXPECT_EQ(s.GetDict().GetOwnerLink(), &owner);
    ASSERT_EQ(owner.Calls().size(), 2u);
    EXPECT_EQ(owner.Calls()[0].changed, length);

    s.Rename("Filter", "F");
    s.Replace(s.Find(Name("Length")), new Number(13));
    s.Erase(Name("F"));
    EXPECT_EQ(Keys(s), (std::vector<std::string>{"Length"}));
    EXPECT_EQ(s.FindObj(Name("Length"))->GetNumber(), 13);
    // Erases through the iterator overload, where the line for F above used the key overload.
    s.Erase(s.Find(Name("Length")));
    EXPECT_EQ(s.Size(), 0u);
    // Two calls from the Puts, then one each for the Rename, the Replace and the two Erases, makes
    // 6. A stream that marked the owner in addition to its dictionary would push the count higher.
    EXPECT_EQ(owner.Calls().size(), 6u);
}

}  // namespace
}  // namespace kzr::SDF
