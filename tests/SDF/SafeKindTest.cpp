// Kind tests that tolerate null and free objects, and the builders that
// store nulls and clones.
#include "SDF/SafeKind.h"

#include <gtest/gtest.h>

#include <memory>

#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Str.h"

namespace kzr::SDF {
namespace {

// A free entry that still holds an object: the object must not count.
Indirect* AddFreeHolding(SDFDocImpl& impl, Obj* value) {
    const UInt32 n = impl.m_xref.size();
    impl.m_xref.Resize(n + 1);
    auto* e = new Indirect(&impl, nullptr, 100, n, 0, Indirect::e_free);
    impl.m_xref.Set(n, e);
    e->SetRefObj(value);
    return e;
}

TEST(SafeKindTest, NullAndFreeObjectsAnswerFalse) {
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    Name name("N");
    Str str(reinterpret_cast<const UInt8*>("s"), 1);
    Dict dict;
    Indirect* free_name = AddFreeHolding(impl, new Name("X"));
    Indirect* free_str = AddFreeHolding(impl, new Str(reinterpret_cast<const UInt8*>("x"), 1));
    Indirect* free_dict = AddFreeHolding(impl, new Dict);
    ASSERT_TRUE(free_name->IsFree());
    Indirect* live_dict = SDFDoc::CreateIndirectDict(doc);
    Indirect* live_stream = CreateIndirectStream(doc, reinterpret_cast<const UInt8*>("q"), 1);

    const struct {
        const char* what;
        const Obj* obj;
        bool name, string, dict, stream;
    } cases[] = {
        {"null", nullptr, false, false, false, false},
        {"name", &name, true, false, false, false},
        {"string", &str, false, true, false, false},
        {"dict", &dict, false, false, true, false},
        {"free name", free_name, false, false, false, false},
        {"free string", free_str, false, false, false, false},
        {"free dict", free_dict, false, false, false, false},
        {"reference to a dict", live_dict, false, false, true, false},
        // A stream is no dictionary here, whatever its entries.
        {"reference to a stream", live_stream, false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SafeIsName(c.obj), c.name);
        EXPECT_EQ(SafeIsString(c.obj), c.string);
        EXPECT_EQ(IsLiveDict(c.obj), c.dict);
        EXPECT_EQ(IsLiveStream(c.obj), c.stream);
    }
}

TEST(SafeKindTest, NullsOfADocumentAreItsSharedNull) {
    SDFDoc doc;
    Null* shared = doc.GetImpl()->GetSharedNull();
    Indirect* dict = SDFDoc::CreateIndirectDict(doc);
    Indirect* array = SDFDoc::CreateIndirectArray(doc);
    Obj* a = PutNull(*dict, "A");
    Obj* b = PushBackNull(*array);
    // A dictionary inside a document's object takes its document from there.
    Obj* inner = PutDict(*dict, "Inner");
    Obj* c = PutNull(*inner, "C");
    EXPECT_EQ(a, shared);
    EXPECT_EQ(b, shared);
    EXPECT_EQ(c, shared);
    // The entry is stored, though a null entry reads as absent to lookups.
    auto* stored = static_cast<Dict*>(dict->GetRefObj());
    const auto entry = stored->FindStored(Name("A"));
    ASSERT_NE(entry, stored->DictEnd());
    EXPECT_EQ(entry->second, shared);
    ASSERT_EQ(array->Size(), 1u);
    EXPECT_TRUE(array->GetAt(0)->IsNull());
    // Dropping the entries leaves the shared null alive.
    dict->Erase(Name("A"));
    inner->Erase(Name("C"));
    array->EraseAt(0);
    EXPECT_TRUE(shared->IsNull());
    EXPECT_TRUE(shared->IsDocOwned());
}

TEST(SafeKindTest, NullsOutsideADocumentAreOwnedByTheirContainer) {
    SDFDoc doc;
    auto dict = std::make_unique<Dict>();
    auto array = std::make_unique<Array>();
    Obj* a = PutNull(*dict, "A");
    Obj* b = PushBackNull(*array);
    EXPECT_NE(a, doc.GetImpl()->GetSharedNull());
    EXPECT_NE(a, b);
    EXPECT_TRUE(a->IsNull());
    EXPECT_FALSE(a->IsDocOwned());
    EXPECT_FALSE(b->IsDocOwned());
    // The sanitizer build sees a leak or a double free should ownership be
    // wrong.
    dict->Erase(Name("A"));
    array.reset();
}

TEST(SafeKindTest, PutCloneStoresACopyAndReferencesStayReferences) {
    SDFDoc doc;
    Indirect* target = SDFDoc::CreateIndirectDict(doc);
    Dict holder;
    Array source;
    PushBackNumber(source, 1);
    PushBackNumber(source, 2);
    Obj* copy = PutClone(holder, "K", source);
    ASSERT_NE(copy, &source);
    EXPECT_EQ(holder.FindObj(Name("K")), copy);
    ASSERT_EQ(copy->Size(), 2u);
    copy->GetAt(0)->SetNumber(9);
    EXPECT_EQ(source.GetAt(0)->GetNumber(), 1.0);
    // An Indirect clones to itself.
    EXPECT_EQ(PutClone(holder, "R", *target), target);
    // A stored object may be cloned into another container.
    Obj* again = PutClone(holder, "K2", *copy);
    EXPECT_NE(again, copy);
    EXPECT_EQ(again->GetAt(0)->GetNumber(), 9.0);
}

}  // namespace
}  // namespace kzr::SDF
