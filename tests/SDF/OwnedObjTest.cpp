// Direct objects inside a numbered object of a document: owner links,
// forwarded document state and dirty marks through a real Indirect.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "SDF/Array.h"
#include "SDF/Bool.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Str.h"

namespace kzr::SDF {
namespace {

// A new indirect dictionary of the document, marked clean.
Indirect* CleanDict(SDFDoc& doc) {
    Indirect* ref = SDFDoc::CreateIndirectDict(doc);
    ref->ClearDirty();
    return ref;
}

TEST(OwnedObj, DirectObjectsReportTheirIndirect) {
    SDFDoc doc;
    Indirect* ref = CleanDict(doc);
    auto* arr = new Array();
    Obj* num = arr->PushBack(new Number(1));
    ref->Put(Name("Kids"), arr);  // forwarded to the target
    Obj* target = ref->Resolve(false);
    for (Obj* o : {target, static_cast<Obj*>(arr), num, static_cast<Obj*>(target->DictBegin()->first)}) {
        EXPECT_EQ(o->GetIndirect(), ref);
        EXPECT_EQ(o->GetDoc(), &doc);
        EXPECT_EQ(o->GetObjNum(), ref->GetObjNum());
        EXPECT_EQ(o->GetGenNum(), ref->GetGenNum());
    }
    // A clone is free-standing again.
    std::unique_ptr<Obj> copy(arr->Clone());
    EXPECT_EQ(copy->GetIndirect(), nullptr);
    EXPECT_EQ(copy->GetAt(0)->GetIndirect(), nullptr);
}

// Each edit of a direct object inside the Indirect, and whether it marks it.
TEST(OwnedObj, EditsMarkTheIndirectDirty) {
    struct Case {
        const char* what;
        std::function<void(Obj& dict)> edit;
        bool marks;
    };
    const Case cases[] = {
        {"SetBool same", [](Obj& d) { d.FindObj(Name("B"))->SetBool(true); }, false},
        {"SetBool other", [](Obj& d) { d.FindObj(Name("B"))->SetBool(false); }, true},
        {"SetNumber same", [](Obj& d) { d.FindObj(Name("N"))->SetNumber(2); }, false},
        {"SetNumber other", [](Obj& d) { d.FindObj(Name("N"))->SetNumber(3); }, true},
        {"SetNumberNoSetDirty", [](Obj& d) { d.FindObj(Name("N"))->SetNumberNoSetDirty(3); }, false},
        {"SetString", [](Obj& d) { d.FindObj(Name("S"))->SetString(UString::FromStdStringUtf8("t")); }, true},
        {"SetName", [](Obj& d) { d.FindObj(Name("A"))->GetAt(0)->SetName("Other"); }, true},
        {"nested PushBack", [](Obj& d) { d.FindObj(Name("A"))->PushBack(new Null()); }, true},
        {"nested EraseAt past end", [](Obj& d) { d.FindObj(Name("A"))->EraseAt(9); }, false},
        {"Put", [](Obj& d) { d.Put(Name("New"), new Number(1)); }, true},
        {"Erase absent", [](Obj& d) { d.Erase(Name("Absent")); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SDFDoc doc;
        Indirect* ref = SDFDoc::CreateIndirectDict(doc);
        ref->Put(Name("B"), new Bool(true));
        ref->Put(Name("N"), new Number(2));
        ref->Put(Name("S"), new Str("s"));
        ref->Put(Name("A"), new Array())->second->PushBack(new Name("X"));
        ref->ClearDirty();
        ASSERT_FALSE(ref->IsDirty());
        Obj& dict = *ref->Resolve(false);
        c.edit(dict);
        EXPECT_EQ(ref->IsDirty(), c.marks);
        EXPECT_EQ(dict.IsDirty(), c.marks);  // forwarded
        // ClearDirty on a direct object clears the Indirect.
        dict.ClearDirty();
        EXPECT_FALSE(ref->IsDirty());
    }
}

TEST(OwnedObj, ReferencesOfAnotherDocumentAreRefused) {
    SDFDoc doc_a, doc_b;
    Indirect* in_a = CleanDict(doc_a);
    Indirect* in_b = CleanDict(doc_b);
    Indirect* other_a = CleanDict(doc_a);
    try {
        in_b->Put(Name("Ref"), in_a);
        FAIL() << "no exception";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Objects cannot belong to different documents");
    }
    EXPECT_EQ(in_b->Size(), 0u);
    EXPECT_FALSE(in_b->IsDirty());
    // The same document, and a free-standing dictionary, take it.
    other_a->Put(Name("Ref"), in_a);
    EXPECT_EQ(other_a->FindObj(Name("Ref")), in_a);
    Dict loose;
    loose.Put(Name("Ref"), in_b);
    EXPECT_EQ(loose.FindObj(Name("Ref")), in_b);
    // A reference stored into a document's dictionary gets no owner link.
    EXPECT_EQ(in_a->GetIndirect(), in_a);
}

TEST(OwnedObj, TheSharedNullOutlivesTheContainersItLeaves) {
    SDFDoc doc;
    Null* shared = doc.GetImpl()->GetSharedNull();
    ASSERT_TRUE(shared->IsDocOwned());
    Indirect* ref = CleanDict(doc);
    ref->Put(Name("N"), shared);
    EXPECT_EQ(shared->GetIndirect(), ref);
    ref->Erase(Name("N"));
    EXPECT_EQ(shared->GetOwnerLink(), nullptr);
    EXPECT_TRUE(shared->IsNull());  // still alive (ASan)
}

}  // namespace
}  // namespace kzr::SDF
