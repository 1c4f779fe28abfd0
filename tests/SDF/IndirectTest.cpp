// Indirect objects: what an entry answers itself, what it forwards to its
// object, owner links, dirty marks through them, and the failures of loading.
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "Filters/TestFilters.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/DirtyFlagsRestorer.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/ObjVisitor.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Str.h"
#include "Support/ExceptionText.h"

namespace kzr::SDF {
namespace {

using support::MessageOf;

// Flush comes before the read of m_out, so that bytes the writer still holds are part of the
// result.
std::string Written(const Obj& obj) {
    Filters::testing::StringSink sink(64);
    Filters::FilterWriter w(&sink);
    obj.Write(w, nullptr);
    w.Flush();
    return sink.m_out;
}

// An entry as the reader makes it: in use at a file position, not loaded.
Indirect* AddUnloaded(SDFDocImpl& impl, UInt32 flags = Indirect::e_used, UInt32 gen = 0) {
    // The size before growth is the index of the new slot and becomes the object number: with 5
    // entries in the table, n is 5 and the table grows to 6. The resize has to come before Set,
    // which fills slot n. The entry starts with a null object, so reading its value needs a load.
    const UInt32 n = impl.m_xref.size();
    impl.m_xref.Resize(n + 1);
    auto* e = new Indirect(&impl, nullptr, 100, n, gen, flags);
    impl.m_xref.Set(n, e);
    return e;
}

TEST(Indirect, WritesAReferenceWithTheGenerationOfItsEntryType) {
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    struct Case {
        UInt32 flags;
        UInt32 gen_word;
        const char* text;
    };
    // 0x10005 is 65536 + 5, so 5 is written.
    const Case cases[] = {
        {Indirect::e_used, 0, " 0 R"},
        {Indirect::e_used, 3, " 3 R"},
        {Indirect::e_used, 0x10005, " 5 R"},      // the low 16 bits
        {Indirect::e_compressed, 9, " 0 R"},      // the index in the stream is no generation
        {Indirect::e_free, 65535, " 65535 R"},
    };
    // Each pass adds another entry, so the object number changes and the table holds only the text
    // after it.
    for (const Case& c : cases) {
        Indirect* e = AddUnloaded(impl, c.flags, c.gen_word);
        // The document has no file, so a Write that loaded the object would throw here.
        EXPECT_EQ(Written(*e), std::to_string(e->GetObjNum()) + c.text);
    }
}

TEST(Indirect, AFreeEntryReadsAsTheSharedNullAndStaysFree) {
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    Indirect* e = AddUnloaded(impl, Indirect::e_free);
    EXPECT_EQ(e->GetType(), Obj::e_null);
    EXPECT_TRUE(e->IsFree());
    EXPECT_EQ(e->GetRefObj(), impl.GetSharedNull());
    EXPECT_FALSE(e->IsDirty());
    // Replacing the shared Null does not delete it.
    e->SetRefObj(new Number(1));
    // The shared Null is used again after the entry has let go of it, which would touch a dead
    // object had SetRefObj deleted it.
    EXPECT_TRUE(impl.GetSharedNull()->IsNull());
    // Dropping the Number leaves the entry without an object but still free, so the next read
    // gives the shared Null again, while a direct LoadObj throws.
    e->ReleaseRefObj();
    EXPECT_FALSE(e->IsLoaded());
    EXPECT_EQ(e->GetRefObj(), impl.GetSharedNull());
    EXPECT_EQ(MessageOf([&] { impl.LoadObj(*e); }), "Attempt to load a free object");
}

TEST(Indirect, LoadingWithoutAFileFailsAndCachesNothing) {
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    Indirect* e = AddUnloaded(impl);
    // Resolve(false) returns only what the entry already holds, so it gives null here instead of
    // throwing.
    EXPECT_EQ(e->Resolve(false), nullptr);
    EXPECT_FALSE(e->IsLoaded());
    // The second attempt shows that a failed load leaves nothing behind: it must throw the same
    // exception again, not return a half-made object.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            e->GetType();
            FAIL() << "loaded without a file";
        } catch (const Common::Exception& ex) {
            EXPECT_STREQ(ex.GetMessage(), "Document is not attached to a file");
            EXPECT_STREQ(ex.GetConditionalExpression(), "m_obj_parser.get() != NULL");
            EXPECT_STREQ(ex.GetFunction(), "LoadObj");
            EXPECT_STREQ(ex.GetFileName(), "SDFDocImpl");
        }
        EXPECT_FALSE(e->IsLoaded());
    }
    // Comparing does not load.
    Number other(1);
    // A comparison that loaded the entry would throw, as the loop above shows.
    EXPECT_FALSE(e->IsEqual(&other));
    EXPECT_FALSE(other.IsEqual(e));
    EXPECT_TRUE(e->IsEqual(e));
}

TEST(Indirect, IdentityCloneAndEquality) {
    SDFDoc doc;
    Indirect* a = SDFDoc::CreateIndirectDict(doc);
    Indirect* b = SDFDoc::CreateIndirectDict(doc);
    Obj* target = a->Resolve(false);
    // Cloning a reference yields the same entry, so the result is no new object to delete. Cloning
    // the target below does make one, hence the unique_ptr.
    EXPECT_EQ(a->Clone(), a);
    EXPECT_TRUE(a->IsEqual(target));
    EXPECT_TRUE(target->IsEqual(a));
    EXPECT_FALSE(a->IsEqual(b));
    EXPECT_FALSE(a->IsEqual(nullptr));
    std::unique_ptr<Obj> copy(target->Clone());
    // The copy has the same content as the target, yet is unequal: an entry equals itself and the
    // very object it holds.
    EXPECT_FALSE(a->IsEqual(copy.get()));
    EXPECT_FALSE(copy->IsEqual(a));
    EXPECT_EQ(a->GetIndirect(), a);
    EXPECT_EQ(a->GetDoc(), &doc);
    EXPECT_FALSE(a->IsDocOwned());
    EXPECT_FALSE(a->IsDummyPage());
}

TEST(Indirect, ForwardsValueOperationsButNotTheRawForms) {
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    const UInt8 bytes[] = {'a', 'b'};
    Indirect* s = impl.AddObj(new Str(bytes, 2));
    EXPECT_TRUE(s->IsString());
    EXPECT_EQ(s->Size(), 2u);
    EXPECT_EQ(s->GetBuffer()[1], 'b');
    EXPECT_EQ(MessageOf([&] { s->GetRawBuffer(); }),
              "GetRawBuffer() can't be invoked on Obj of this type.");
    EXPECT_EQ(MessageOf([&] { s->GetAsPDFText(); }),
              "GetAsPDFText() can't be invoked on Obj of this type.");

    Indirect* n = impl.AddObj(new Number(1));
    // This setter is rejected on the entry, while SetNumber below reaches the Number it holds.
    EXPECT_EQ(MessageOf([&] { n->SetNumberNoSetDirty(2); }),
              "SetNumberNoSetDirty() can't be invoked on Obj of this type.");
    n->SetNumber(5);
    EXPECT_EQ(n->GetNumber(), 5);
    EXPECT_EQ(n->GetType(), Obj::e_number);

    Indirect* d = SDFDoc::CreateIndirectDict(doc);
    d->Put(Name("K"), new Number(7));
    EXPECT_EQ(d->Get(Name("K"))->second->GetNumber(), 7);
    EXPECT_NE(d->Find(Name("K")), d->DictEnd());
    d->Rename("K", "L");
    EXPECT_EQ(d->FindObj(Name("K")), nullptr);
    d->Erase(Name("L"));
    // Zero shows that Rename moved the value instead of copying it: a K left behind would still be
    // counted after L is erased.
    EXPECT_EQ(d->Size(), 0u);
    EXPECT_EQ(MessageOf([&] { d->GetAt(0); }), "GetAt() can't be invoked on Obj of this type.");
}

TEST(Indirect, StoringAnObjectClaimsItsTreeButNotItsReferences) {
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    Indirect* other = SDFDoc::CreateIndirectDict(doc);
    Obj* other_target = other->Resolve(false);

    auto dict = std::make_unique<Dict>();
    // Put returns an iterator whose second is the stored object, so inner stays usable once the
    // dictionary has moved into the entry.
    Obj* inner = dict->Put(Name("Inner"), new Array())->second;
    inner->PushBack(new Number(1));
    inner->PushBack(other);
    // The entry takes over the dictionary, so the unique_ptr has to give it up first; raw remains
    // for comparing pointers.
    Obj* raw = dict.release();
    Indirect* e = impl.AddObj(raw);
    EXPECT_EQ(raw->GetIndirect(), e);
    EXPECT_EQ(inner->GetIndirect(), e);
    EXPECT_EQ(inner->GetAt(0)->GetIndirect(), e);
    EXPECT_EQ(inner->GetAt(0)->GetObjNum(), e->GetObjNum());
    // The array holds the reference itself, and the claim stops there: the target behind it keeps
    // its own entry as owner.
    EXPECT_EQ(inner->GetAt(1), other);
    EXPECT_EQ(other_target->GetIndirect(), other);

    // The same object again: nothing happens (it is not released).
    e->SetRefObj(raw);
    EXPECT_EQ(e->Resolve(false), raw);
    // An entry cannot hold another entry as its object. The refused call must leave the old object
    // in place.
    EXPECT_NE(MessageOf([&] { e->SetRefObj(other); }), "");
    EXPECT_EQ(e->Resolve(false), raw);

    // The holder form takes the object out of the holder.
    std::unique_ptr<Obj> holder(new Number(3));
    // From here on raw is no longer the object of the entry, so neither raw nor inner is used
    // again.
    e->SetRefObj(holder, true);
    EXPECT_EQ(holder, nullptr);
    EXPECT_EQ(e->GetNumber(), 3);
    EXPECT_EQ(e->Resolve(false)->GetIndirect(), e);
}

TEST(Indirect, ChangesMarkTheOwningEntryDirty) {
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    Indirect* e = SDFDoc::CreateIndirectDict(doc);
    Obj* nested = e->Put(Name("A"), new Dict())->second->Put(Name("B"), new Array())->second;
    // Building the nested containers counts as a change, so the marks are cleared to give the push
    // below a clean start.
    e->ClearDirty();
    EXPECT_FALSE(e->IsDirty());
    EXPECT_TRUE(e->IsModified());  // cleared only by the savers
    EXPECT_FALSE(impl.m_xref.Dirty().IsMarked(e));
    // Taken while the entry is unmarked, so that marking it must lower the count by exactly one.
    const UInt32 unmarked = impl.m_xref.UnmarkedCount();

    // The array lies two levels below the entry; the change reaches the entry through the owner
    // link set when the array was stored.
    nested->PushBack(new Number(1));
    EXPECT_TRUE(e->IsDirty());
    EXPECT_TRUE(impl.m_xref.Dirty().IsMarked(e));
    EXPECT_EQ(impl.m_xref.UnmarkedCount(), unmarked - 1);

    // ClearDirty on a direct object clears its owner.
    nested->ClearDirty();
    EXPECT_FALSE(e->IsDirty());
    // A free-standing object marks nothing.
    Array loose;
    loose.PushBack(new Number(2));
    EXPECT_FALSE(e->IsDirty());
}

TEST(Indirect, FillingAnEntryInAScopeDoesNotCountAsAChange) {
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    Indirect* clean = AddUnloaded(impl);
    clean->SetRefObj(new Dict());
    {
        // The restorer notes the flags when constructed and puts them back when the block ends, so
        // the mark is visible inside the block and gone after it.
        DirtyFlagsRestorer keep(*clean);
        clean->Put(Name("Filled"), new Number(1));
        EXPECT_TRUE(clean->IsDirty());
    }
    EXPECT_FALSE(clean->IsDirty());
    EXPECT_FALSE(clean->IsModified());
    EXPECT_FALSE(impl.m_xref.Dirty().IsMarked(clean));

    // This entry is already dirty before the scope, which shows that the restorer brings back the
    // earlier state and does not simply clear the flags.
    Indirect* dirty = SDFDoc::CreateIndirectDict(doc);
    {
        DirtyFlagsRestorer keep(*dirty);
        dirty->Put(Name("Filled"), new Number(1));
    }
    EXPECT_TRUE(dirty->IsDirty());
    EXPECT_TRUE(dirty->IsModified());
}

// Counts the numbers it meets, following references.
class NumberCounter : public ContainerVisitor {
public:
    // Declaring this overload hides the other Visit overloads of the base; the using declaration
    // brings them back.
    void Visit(Number&) override { ++m_numbers; }
    using ContainerVisitor::Visit;
    int m_numbers = 0;
};

TEST(Indirect, TheBaseVisitFollowsTheReference) {
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    Indirect* n = impl.AddObj(new Number(2));
    Array array;
    array.PushBack(new Number(1));
    array.PushBack(n);
    NumberCounter counter;
    array.Accept(counter);
    // One number lies directly in the array and the other behind the entry. The counter has no
    // overload of its own for references, so a base visit that stopped at them would give 1.
    EXPECT_EQ(counter.m_numbers, 2);
}

}  // namespace
}  // namespace kzr::SDF
