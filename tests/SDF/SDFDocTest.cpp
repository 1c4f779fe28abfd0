// The in-memory document: its first objects, creating, finding, freeing and
// swapping objects, the trailer and catalog, the fallback font and the page
// placeholder.
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "SDF/Array.h"
#include "SDF/DeletingDirtCleaner.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SDFLimits.h"
#include "SDF/Str.h"
#include "SDF/XRefTestFile.h"
#include "Support/ExceptionText.h"

namespace kzr::SDF {
namespace {

using support::MessageOf;

// Takes the length from Size() instead of looking for a terminator, so zero bytes inside the
// string survive. The pointer is used unchecked: a lookup that may find nothing has to be tested
// before it is passed in.
std::string TextOf(Obj* str) {
    return std::string(reinterpret_cast<const char*>(str->GetBuffer()), str->Size());
}

// Object numbers on the free list, head first; stops at a repeat or after
// as many steps as the table has entries.
std::vector<UInt32> FreeList(SDFDocImpl& impl) {
    std::vector<UInt32> out;
    std::set<UInt64> seen;
    // Entry 0 anchors the list: the offset of a free entry holds the number of the next free one,
    // and 0 ends the chain. After freeing 5 and then 7, entry 0 holds 7, entry 7 holds 5 and entry
    // 5 holds 0, which yields {7, 5}.
    UInt64 next = impl.m_xref.Get(0)->GetOffset();
    // The bound is tested on the 64-bit value before the casts below; cut to 32 bits first,
    // 0x100000003 would pass for 3. A failed insert means the number was seen before, which ends a
    // loop.
    while (next != 0 && next < impl.m_xref.size() && seen.insert(next).second) {
        out.push_back(static_cast<UInt32>(next));
        next = impl.m_xref.Get(static_cast<UInt32>(next))->GetOffset();
    }
    return out;
}

// The size of 2 covers entry 0 and the info dictionary at 1. The trailer has no number of its own,
// which is why the first object added in the other tests gets number 2.
TEST(SDFDocNew, HoldsTrailerAndInfoOnly) {
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    ASSERT_EQ(doc.XRefSize(), 2u);

    Indirect* zero = doc.FindEntry(0);
    EXPECT_TRUE(zero->IsFree());
    EXPECT_EQ(zero->GetGenNum(), 65535);
    EXPECT_EQ(zero->GetOffset(), 0u);
    Obj* trailer = doc.GetTrailer();
    ASSERT_NE(trailer, nullptr);
    ASSERT_TRUE(trailer->IsDict());
    Obj* info = trailer->FindObj(Name("Info"));
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->IsIndirect());
    EXPECT_EQ(info, doc.FindEntry(1));

    const std::string producer = TextOf(info->FindObj(Name("Producer")));
    // Searching backwards from position 0 can match at position 0 alone, so this is a prefix test.
    EXPECT_EQ(producer.rfind("Vantrel Norvance, V", 0), 0u) << producer;
    EXPECT_EQ(producer.back(), '\n');
    const std::string mod = TextOf(info->FindObj(Name("ModDate")));
    // 17 characters are "D:" (2), a date and time down to the second (14 digits) and the closing Z
    // (1).
    EXPECT_EQ(mod.size(), 17u) << mod;
    EXPECT_EQ(mod.rfind("D:", 0), 0u);
    EXPECT_EQ(mod.back(), 'Z');
    // Both dates must agree to the second, which two separate clock readings could not guarantee.
    EXPECT_EQ(TextOf(info->FindObj(Name("CreationDate"))), mod);

    // Without a Root in the trailer GetRoot throws; callers do not get a null to test for.
    EXPECT_EQ(MessageOf([&] { doc.GetRoot(); }), "Doc root not found");
    EXPECT_FALSE(impl.HasRepairedXRef());
}

TEST(SDFDocObjects, FreedNumbersAreReusedLastInFirstOutWithTheNextGeneration) {
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    Indirect* two = impl.AddObj(new Number(2));
    EXPECT_EQ(two->GetObjNum(), 2u);
    EXPECT_EQ(two->GetGenNum(), 0);
    EXPECT_TRUE(two->IsDirty());
    EXPECT_TRUE(two->IsModified());

    // Freeing drops the value but keeps the Indirect itself, so the pointer stays usable and the
    // same entry comes back from the next AddObj.
    impl.FreeObj(two);
    EXPECT_TRUE(two->IsFree());
    EXPECT_FALSE(two->IsLoaded());
    EXPECT_EQ(FreeList(impl), (std::vector<UInt32>{2}));
    Indirect* again = impl.AddObj(new Number(3));
    EXPECT_EQ(again, two);
    // The number is reused with generation 1, so an older reference written as 2 0 R does not name
    // the new object.
    EXPECT_EQ(again->GetGenNum(), 1);
    EXPECT_EQ(again->GetNumber(), 3);
    EXPECT_FALSE(again->IsFree());
    // Taking an entry off the list must also clear its link, and the head returns to 0 because 2
    // was the last free number.
    EXPECT_EQ(again->GetOffset(), 0u);
    EXPECT_EQ(doc.FindEntry(0)->GetOffset(), 0u);

    // The list is empty here, so these are appended as 3 to 7 and number and value coincide.
    for (int i = 3; i <= 7; ++i) impl.AddObj(new Number(i));
    impl.FreeObj(impl.GetObj(5));
    impl.FreeObj(impl.GetObj(7));
    EXPECT_EQ(FreeList(impl), (std::vector<UInt32>{7, 5}));
    // The two free numbers come back newest first. With the list used up, the table holds 0 to 7
    // and the next object is appended as 8.
    EXPECT_EQ(impl.AddObj(nullptr)->GetObjNum(), 7u);
    EXPECT_EQ(impl.AddObj(nullptr)->GetObjNum(), 5u);
    EXPECT_EQ(impl.AddObj(nullptr)->GetObjNum(), 8u);
}

TEST(SDFDocObjects, AFreeListThatCannotBeTrustedIsLeftAlone) {
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    Indirect* zero = doc.FindEntry(0);
    // The table now holds 0 to 4, all but entry 0 in use: 99 lies outside it and 3 names a live
    // object.
    for (int i = 2; i <= 4; ++i) impl.AddObj(new Number(i));

    struct Case {
        const char* what;
        // Wider than an object number on purpose: the low 32 bits of 0x100000003 are 3, so a head
        // narrowed before its check would look like entry 3.
        UInt64 head;
    };
    // A head beyond the table, or naming an entry in use, is not followed.
    for (const Case& c : {Case{"beyond the table", 99}, Case{"an entry in use", 3},
                          Case{"far beyond 32 bits", 0x100000003ull}}) {
        zero->SetOffset(c.head);
        const UInt32 size = doc.XRefSize();
        // The size was read before the call, so equality means the object was appended and no
        // listed number was taken.
        EXPECT_EQ(impl.AddObj(nullptr)->GetObjNum(), size) << c.what;
        EXPECT_EQ(zero->GetOffset(), c.head) << c.what;
    }
    // Empties the list again so that the frees below build a chain of known content.
    zero->SetOffset(0);

    // Freeing an entry twice would link it to itself: the second time does
    // not touch the list.
    Indirect* three = impl.GetObj(3);
    impl.FreeObj(three);
    impl.FreeObj(three);
    impl.FreeObj(impl.GetObj(4));
    // Freeing entry 0 is accepted without an error and leaves the list as it was; linking it in
    // would make the anchor part of its own chain.
    impl.FreeObj(zero);
    EXPECT_EQ(FreeList(impl), (std::vector<UInt32>{4, 3}));
    EXPECT_NE(doc.GetTrailer(), nullptr);
    // Entry 3 was freed first and is the tail, so its link is 0. A second linking would have
    // stored the head of that moment, 3 itself.
    EXPECT_EQ(three->GetOffset(), 0u);

    // An empty slot at the head is filled with a new entry.
    impl.m_xref.Resize(doc.XRefSize() + 1);
    const UInt32 hole = doc.XRefSize() - 1;
    // Overrides the 4, 3 chain with the slot that Resize just added, which has no entry object in
    // it.
    zero->SetOffset(hole);
    Indirect* filled = impl.AddObj(new Number(1));
    EXPECT_EQ(filled->GetObjNum(), hole);
    // The new entry starts at generation 1, as a reused number does, not at 0 like an appended
    // one. An empty slot has no link to follow, so the list ends after it.
    EXPECT_EQ(filled->GetGenNum(), 1);
    EXPECT_EQ(zero->GetOffset(), 0u);
    EXPECT_EQ(doc.FindEntry(hole), filled);
}

// A file whose free list names object 2, which its catalog still refers to
// (/Outlines 2 0 R), in a classic table or a cross-reference stream.
std::string FileWithAFreeListNamingObject2(bool stream_form) {
    test::PdfFile f;
    f.Object(1, "<< /Type /Catalog /Pages 3 0 R /Outlines 2 0 R >>");
    f.Object(3, "<< /Type /Pages /Count 0 /Kids [] >>");
    // The position in the vector is the object number. Entry 0 links to 2, and entry 2 ends the
    // list with generation 1.
    const std::vector<test::XEntry> entries = {test::Free(2), f.Entry(1), test::Free(0, 1), f.Entry(3)};
    UInt64 xref = 0;
    if (stream_form) {
        // The cross-reference stream is itself object 4, hence a fifth entry and Size 5 against 4
        // in the classic form. f.Size() is evaluated before the stream is written, so it gives the
        // offset where the stream will start.
        xref = f.XRefStream(4, {1, 4, 2}, {entries[0], entries[1], entries[2], entries[3], test::Used(f.Size())},
                            "/Size 5/Root 1 0 R");
    } else {
        xref = f.Table({{0, entries}}, "/Size 4/Root 1 0 R");
    }
    f.StartXRef(xref);
    return f.Bytes();
}

// New objects would take a reference's place if they were given a free
// number of the file: they go past the table instead. Numbers freed after
// opening are reused as before.
TEST(SDFDocObjects, FreeNumbersOfTheFileAreNotGivenToNewObjects) {
    for (const bool stream_form : {false, true}) {
        // Declared before the document, so the buffer is destroyed after it.
        const std::string bytes = FileWithAFreeListNamingObject2(stream_form);
        SDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size(), true, 0);
        SDFDocImpl& impl = *doc.GetImpl();
        // Shows that the table was read as written. After a repair, the checks below would say
        // nothing about the free list in the file.
        ASSERT_FALSE(impl.HasRepairedXRef()) << stream_form;
        const UInt32 size = doc.XRefSize();
        EXPECT_TRUE(impl.GetObj(2)->IsFree()) << stream_form;
        // The file links entry 0 to 2, yet after opening the list is empty while object 2 is still
        // free. That is what sends the next AddObj to the end of the table.
        EXPECT_EQ(FreeList(impl), std::vector<UInt32>{}) << stream_form;

        Indirect* added = SDFDoc::CreateIndirectDict(doc);
        EXPECT_EQ(added->GetObjNum(), size) << stream_form;
        // A reference to a free object reads as absent, and still does.
        EXPECT_EQ(impl.GetRoot()->FindObj(Name("Outlines")), nullptr) << stream_form;
        EXPECT_TRUE(impl.GetObj(2)->IsFree()) << stream_form;

        // This number was freed after opening, so it does go on the list and returns with the next
        // generation.
        impl.FreeObj(added);
        EXPECT_EQ(impl.AddObj(new Dict()), added) << stream_form;
        EXPECT_EQ(added->GetGenNum(), 1) << stream_form;
    }
}

TEST(SDFDocObjects, MissingNumbersReadAsTheSharedNull) {
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    // Leaves slots 2 to 5 without entries: 4 and 5 are holes inside the table, 6 is the first
    // number past its end, and 0xFFFFFFFF is the largest number possible.
    impl.m_xref.Resize(6);
    Indirect* placeholder = impl.GetPlaceholder();
    for (UInt32 n : {4u, 5u, 6u, 1000u, 0xFFFFFFFFu}) {
        // The two lookups differ on a missing number: GetObj gives a placeholder that can be used
        // like an object, FindEntry gives null and has to be checked.
        EXPECT_EQ(impl.GetObj(n), placeholder) << n;
        EXPECT_EQ(doc.FindEntry(n), nullptr) << n;
    }
    EXPECT_TRUE(placeholder->IsDocOwned());
    // The placeholder shares number 0 with the head of the free list but is a different object and
    // not free. It has to be recognised by its address, not by its number.
    EXPECT_EQ(placeholder->GetObjNum(), 0u);
    EXPECT_FALSE(placeholder->IsFree());
    EXPECT_TRUE(placeholder->IsNull());
    EXPECT_EQ(placeholder->Resolve(false), impl.GetSharedNull());
    EXPECT_TRUE(impl.GetSharedNull()->IsDocOwned());
    // The placeholder is no entry of the table: it marks nothing dirty.
    placeholder->SetDirty(true, nullptr);
    EXPECT_FALSE(placeholder->IsDirty());
    EXPECT_FALSE(impl.m_xref.Dirty().Contains(placeholder));

    // With the table emptied, number 0 does not fall back to the placeholder; GetObj throws.
    impl.m_xref.Clear();
    EXPECT_EQ(MessageOf([&] { impl.GetObj(0); }), "Corrupt PDF");
}

TEST(SDFDocObjects, AddingAnObjectOfAnotherOwner) {
    SDFDoc doc;
    SDFDoc other;
    SDFDocImpl& impl = *doc.GetImpl();
    Indirect* mine = SDFDoc::CreateIndirectDict(doc);
    Indirect* theirs = SDFDoc::CreateIndirectDict(other);
    const UInt32 size = doc.XRefSize();

    // An entry already in this table is handed back as it is and takes no second number.
    EXPECT_EQ(impl.AddObj(mine), mine);
    EXPECT_EQ(MessageOf([&] { impl.AddObj(theirs); }), "The object belongs to a different document");
    // Put returns an iterator, and its second is the stored object. The array now belongs to the
    // dictionary, so wrapping it in an entry as well would give it two owners.
    Obj* inner = mine->Put(Name("A"), new Array())->second;
    EXPECT_EQ(MessageOf([&] { impl.AddObj(inner); }),
              "The object is already the value of an indirect object");
    Obj* foreign_inner = theirs->Put(Name("B"), new Dict())->second;
    // This object is both foreign and already held inside another one. The message shows that the
    // document is checked first.
    EXPECT_EQ(MessageOf([&] { impl.AddObj(foreign_inner); }),
              "The object belongs to a different document");
    // Neither the refused calls nor the repeated add may leave a slot behind.
    EXPECT_EQ(doc.XRefSize(), size);

    // Shared nulls: ours becomes the value; another document's is replaced
    // by ours, which lives as long as this document.
    Indirect* n1 = impl.AddObj(impl.GetSharedNull());
    EXPECT_EQ(n1->Resolve(false), impl.GetSharedNull());
    Indirect* n2 = impl.AddObj(other.GetImpl()->GetSharedNull());
    EXPECT_EQ(n2->Resolve(false), impl.GetSharedNull());
    n2->SetRefObj(new Number(1));  // releasing the shared Null keeps it
    EXPECT_TRUE(impl.GetSharedNull()->IsNull());
}

TEST(SDFDocObjects, SwapExchangesContentsAndKeepsNumbers) {
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    Indirect* a = impl.AddObj(new Number(10));
    Indirect* b = impl.AddObj(new Number(20));
    // Swapping an entry with itself is allowed and changes nothing.
    impl.Swap(a->GetObjNum(), a->GetObjNum());
    EXPECT_EQ(a->GetNumber(), 10);
    impl.Swap(a->GetObjNum(), b->GetObjNum());
    EXPECT_EQ(a->GetNumber(), 20);
    EXPECT_EQ(b->GetNumber(), 10);
    EXPECT_EQ(a->GetObjNum(), 2u);
    EXPECT_EQ(a->Resolve(false)->GetIndirect(), a);  // the moved object names its new entry
    EXPECT_EQ(b->Resolve(false)->GetIndirect(), b);

    // An unloaded entry (as read from a file) gives its position and type;
    // the loaded object moves the other way.
    impl.m_xref.Resize(doc.XRefSize() + 1);
    const UInt32 n = doc.XRefSize() - 1;
    // Has an offset but no value, the state of an entry not yet loaded. This document has no file
    // behind it, so the checks below look at fields and do not ask the entry for its value.
    impl.m_xref.Set(n, new Indirect(&impl, nullptr, 1234, n, 0, Indirect::e_used));
    Indirect* unloaded = doc.FindEntry(n);
    // Cleared so that the dirty check further down proves that Swap sets the mark.
    a->ClearDirty();
    impl.Swap(a->GetObjNum(), n);
    EXPECT_FALSE(a->IsLoaded());
    EXPECT_EQ(a->GetOffset(), 1234u);
    EXPECT_EQ(a->GetEntryType(), UInt32{Indirect::e_used});
    // The value 20 came to a in the first swap and now moves on to this entry.
    EXPECT_EQ(unloaded->GetNumber(), 20);
    EXPECT_TRUE(a->IsDirty());
    EXPECT_TRUE(unloaded->IsDirty());

    impl.FreeObj(b);
    struct Case {
        const char* what;
        UInt32 other;
    };
    for (const Case& c : {Case{"free entry", b->GetObjNum()}, Case{"object 0", 0},
                          Case{"beyond the table", 500}}) {
        // Both argument orders are tried because either number can be the unusable one. Entry 2 is
        // valid throughout, though it is unloaded by now.
        EXPECT_EQ(MessageOf([&] { impl.Swap(2, c.other); }), "Swap operation failed.") << c.what;
        EXPECT_EQ(MessageOf([&] { impl.Swap(c.other, 2); }), "Swap operation failed.") << c.what;
    }
}

TEST(SDFDocObjects, FreeingRefusesWhatIsNoEntryOfTheTable) {
    SDFDoc doc;
    SDFDoc other;
    SDFDocImpl& impl = *doc.GetImpl();
    Indirect* theirs = SDFDoc::CreateIndirectDict(other);
    const std::string refused = "The object is not an entry of this document";
    // The placeholder reports number 0, which the table also has, so a test by number alone would
    // accept it. Membership depends on the entry object itself.
    EXPECT_EQ(MessageOf([&] { impl.FreeObj(impl.GetPlaceholder()); }), refused);
    EXPECT_EQ(MessageOf([&] { impl.FreeObj(theirs); }), refused);
    EXPECT_EQ(MessageOf([&] { impl.FreeObj(nullptr); }), refused);
    // Lookups of missing numbers share the placeholder, so a refused free must leave its value in
    // place.
    EXPECT_EQ(impl.GetPlaceholder()->Resolve(false), impl.GetSharedNull());
    EXPECT_FALSE(theirs->IsFree());
}

TEST(SDFDocObjects, TableSizesFromUntrustedNumbersAreBounded) {
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    // One past the limit, the largest 32-bit value, and one beyond 32 bits: narrowed, 1 << 40
    // would become 0 and pass as a small size.
    for (UInt64 n : {UInt64{kMaxXRefSize} + 1, UInt64{0xFFFFFFFF}, UInt64{1} << 40}) {
        EXPECT_NE(MessageOf([&] { impl.m_xref.Resize(n); }), "") << n;
        EXPECT_NE(MessageOf([&] { impl.m_xref.Reserve(n); }), "") << n;
    }
    // The failed calls must not have grown the table part of the way.
    EXPECT_EQ(doc.XRefSize(), 2u);
    impl.m_xref.Resize(10);
    EXPECT_EQ(doc.XRefSize(), 10u);
    EXPECT_EQ(doc.FindEntry(9), nullptr);
    // Truncating drops slots without deleting what they held.
    Indirect* last = impl.AddObj(new Number(1));
    // Slots 2 to 9 are empty but not on the free list, so the object is appended at 10 and does
    // not fill a gap.
    EXPECT_EQ(last->GetObjNum(), 10u);
    impl.m_xref.Resize(10);
    EXPECT_EQ(doc.FindEntry(10), nullptr);
    impl.m_xref.Resize(11);
    // After the truncation nothing in the table held this entry. Putting it back into slot 10
    // hands it to the document again.
    impl.m_xref.Set(10, last);

    // Growing merges the overflow area; what it brings in stays even when it
    // reaches past the size asked for.
    Indirect* font = impl.GetFallbackFont();
    DummyPage* page = impl.GetDummyPage();
    // The table holds 0 to 10, with the font as 11 and the page as 12 in the overflow area. Asking
    // for 12 slots therefore gives 13, since cutting at 12 would lose the page.
    impl.m_xref.Resize(12);
    EXPECT_EQ(doc.XRefSize(), 13u);
    EXPECT_EQ(doc.FindEntry(11), font);
    EXPECT_EQ(doc.FindEntry(12), page);
}

TEST(SDFDocRoot, CatalogAndPagesOfAScratchDocument) {
    // The caller starts with one reference and must give it back through Release. The last Release
    // returns null, and the pointer must not be used after it.
    SDFLinarDoc* doc = SDFLinarDoc::CreateScratch();
    ASSERT_EQ(doc->GetRefCount(), 1);
    Obj* root = doc->GetRoot();
    EXPECT_EQ(root, doc->FindEntry(2));
    EXPECT_STREQ(root->FindObj(Name("Type"))->GetName(), "Catalog");
    EXPECT_STREQ(root->FindObj(Name("Version"))->GetName(), "1.4");
    Obj* pages = doc->GetPagesRoot();
    EXPECT_EQ(pages, doc->FindEntry(3));
    EXPECT_EQ(pages->FindObj(Name("Count"))->GetNumber(), 0);
    EXPECT_EQ(pages->FindObj(Name("Kids"))->Size(), 0u);
    // The name reported is that of the base class, although the object was created through
    // SDFLinarDoc.
    EXPECT_STREQ(doc->RefCountedClassName(), "SDFDoc");
    EXPECT_EQ(doc->Release(), nullptr);
}

TEST(SDFDocRoot, PagesRootOfACatalogWithoutPagesFails) {
    SDFDoc doc;
    Indirect* catalog = SDFDoc::CreateIndirectDict(doc);
    doc.GetTrailer()->Put(Name("Root"), catalog);
    EXPECT_EQ(doc.GetRoot(), catalog);
    // Pins the word Pages in the message and leaves the rest of the wording open.
    EXPECT_NE(MessageOf([&] { doc.GetPagesRoot(); }).find("Pages"), std::string::npos);
    // A Root that reads as null counts as missing.
    doc.GetTrailer()->Put(Name("Root"), doc.GetObj(4000));
    EXPECT_EQ(MessageOf([&] { doc.GetRoot(); }), "Doc root not found");
}

TEST(SDFDocInMemoryEntries, FallbackFontIsNumberedAfterEverySlotAndStaysFree) {
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    impl.AddObj(new Number(1));
    Indirect* font = impl.GetFallbackFont();
    EXPECT_EQ(font->GetObjNum(), 3u);
    // XRefSize counts the table alone (0 to 2), while CombinedSize adds the one overflow entry: 3
    // + 1 = 4.
    EXPECT_EQ(doc.XRefSize(), 3u);  // still in the overflow area
    EXPECT_EQ(impl.m_xref.CombinedSize(), 4u);
    EXPECT_EQ(impl.m_xref.At(3), font);
    EXPECT_TRUE(font->IsFree());
    EXPECT_TRUE(font->IsDirty());
    EXPECT_TRUE(font->IsModified());
    EXPECT_TRUE(impl.m_xref.Dirty().IsMarked(font));
    // The entry is marked free yet holds a dictionary. References to free objects read as absent,
    // so the test reaches the dictionary through Resolve(false).
    EXPECT_STREQ(font->Resolve(false)->FindObj(Name("BaseFont"))->GetName(), "Helvetica");
    EXPECT_STREQ(font->Resolve(false)->FindObj(Name("Encoding"))->GetName(), "WinAnsiEncoding");
    EXPECT_EQ(impl.GetFallbackFont(), font);

    // The next AddObj merges it into the table and appends after it; a free
    // list that names it does not hand it out.
    EXPECT_EQ(impl.AddObj(nullptr)->GetObjNum(), 4u);
    EXPECT_EQ(doc.FindEntry(3), font);
    // The font entry is free, so being free is not enough for reuse. Handing out number 3 would
    // replace the font for everything that refers to it.
    doc.FindEntry(0)->SetOffset(3);
    EXPECT_EQ(impl.AddObj(nullptr)->GetObjNum(), 5u);
    doc.FindEntry(0)->SetOffset(0);
    // Freeing the font raises no error but does not link it into the list either.
    impl.FreeObj(font);
    EXPECT_TRUE(FreeList(impl).empty());
}

TEST(SDFDocInMemoryEntries, PagePlaceholderIsAnEmptyLetterPage) {
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    DummyPage* page = impl.GetDummyPage();
    EXPECT_EQ(page->GetObjNum(), 2u);
    EXPECT_EQ(impl.GetDummyPage(), page);
    EXPECT_TRUE(page->IsDummyPage());
    EXPECT_FALSE(page->IsFree());
    EXPECT_TRUE(page->IsMarked());
    EXPECT_TRUE(page->IsDirty());
    EXPECT_TRUE(page->IsModified());
    EXPECT_STREQ(page->FindObj(Name("Type"))->GetName(), "Page");
    Obj* box = page->FindObj(Name("MediaBox"));
    ASSERT_EQ(box->Size(), 4u);
    // 612 by 792 points, at 72 to the inch, is 8.5 by 11 inches.
    EXPECT_EQ(box->GetAt(2)->GetNumber(), 612);
    EXPECT_EQ(box->GetAt(3)->GetNumber(), 792);
    Obj* procs = page->FindObj(Name("Resources"))->FindObj(Name("ProcSet"));
    ASSERT_EQ(procs->Size(), 5u);
    EXPECT_STREQ(procs->GetAt(4)->GetName(), "ImageI");

    EXPECT_EQ(MessageOf([&] { page->SetDirty(true, nullptr); }),
              "SetDirty() can't be invoked on Obj of this type.");
    // ClearDirty fails with the same text, which names SetDirty, so the message does not tell
    // which of the two was called.
    EXPECT_EQ(MessageOf([&] { page->ClearDirty(); }),
              "SetDirty() can't be invoked on Obj of this type.");
    // Neither swapped nor freed: both would mark it.
    impl.AddObj(nullptr);
    // The AddObj above merged the page into slot 2 and took 3 for itself. Both numbers now exist,
    // so the failing Swap is due to the page and not to a number out of range.
    EXPECT_EQ(doc.FindEntry(2), page);
    EXPECT_EQ(MessageOf([&] { impl.Swap(2, 3); }), "Swap operation failed.");
    EXPECT_NE(MessageOf([&] { impl.FreeObj(page); }), "");
    // FreeObj must refuse before it changes anything: the page still has its value and is still in
    // use.
    EXPECT_TRUE(page->IsLoaded());
    EXPECT_FALSE(page->IsFree());
}

TEST(SDFDocInMemoryEntries, ConcurrentFirstUsesMakeOneEntryEach) {
    // The race exists on first use alone, so each round needs a fresh document.
    for (int round = 0; round < 20; ++round) {
        SDFDoc doc;
        SDFDocImpl& impl = *doc.GetImpl();
        std::vector<Indirect*> pages(8), fonts(8);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            // t is copied because the loop goes on changing it. The rest is captured by reference,
            // which holds because the threads are joined before those variables go away. Each
            // thread writes its own vector elements, so no lock is needed.
            threads.emplace_back([&, t] {
                pages[t] = impl.GetDummyPage();
                fonts[t] = impl.GetFallbackFont();
            });
        }
        for (auto& th : threads) th.join();
        for (int t = 1; t < 8; ++t) {
            EXPECT_EQ(pages[t], pages[0]);
            EXPECT_EQ(fonts[t], fonts[0]);
        }
        // Which of the two gets 2 and which 3 depends on timing, so the test asks only that they
        // differ.
        EXPECT_NE(pages[0]->GetObjNum(), fonts[0]->GetObjNum());
        // Two initial entries, one page and one font make 4; an entry created twice would raise
        // the count.
        EXPECT_EQ(impl.m_xref.CombinedSize(), 4u);
    }
}

TEST(SDFDocHelpers, IndirectDictsArraysAndTheReplacementFont) {
    SDFDoc doc;
    Indirect* dict = SDFDoc::CreateIndirectDict(doc);
    Indirect* array = SDFDoc::CreateIndirectArray(doc, 8);
    EXPECT_TRUE(dict->IsDict());
    EXPECT_EQ(dict->Size(), 0u);
    EXPECT_TRUE(array->IsArray());
    EXPECT_EQ(array->GetObjNum(), dict->GetObjNum() + 1);
    EXPECT_EQ(array->GetDoc(), &doc);

    // A missing dictionary or name gives null, not an exception, so callers have to test the
    // result.
    EXPECT_EQ(doc.CreateAndAddReplacementFontDictToResourceDict(nullptr, "F1"), nullptr);
    EXPECT_EQ(doc.CreateAndAddReplacementFontDictToResourceDict(dict, nullptr), nullptr);
    Obj* font = doc.CreateAndAddReplacementFontDictToResourceDict(dict, "F1");
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->IsIndirect());
    EXPECT_STREQ(font->FindObj(Name("Subtype"))->GetName(), "Type1");
    // The dictionary started out empty, so the Font entry found here was made by the call.
    Obj* fonts = dict->FindObj(Name("Font"));
    ASSERT_NE(fonts, nullptr);
    EXPECT_EQ(fonts->FindObj(Name("F1")), font);
    // One per handle; an existing Font dictionary is used as it is.
    Obj* again = doc.CreateAndAddReplacementFontDictToResourceDict(dict, "F2");
    EXPECT_EQ(again, font);
    EXPECT_EQ(dict->FindObj(Name("Font")), fonts);
    // F1 and F2 are two names for the same font object, so a change made through one shows under
    // the other.
    EXPECT_EQ(fonts->Size(), 2u);
}

TEST(SDFDocHelpers, DeletingDirtCleanerFreesEveryEntryOfATreeOnce) {
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    Indirect* keep = SDFDoc::CreateIndirectDict(doc);
    Indirect* font = SDFDoc::CreateIndirectDict(doc);
    Indirect* desc = SDFDoc::CreateIndirectDict(doc);
    Indirect* widths = SDFDoc::CreateIndirectArray(doc);
    font->Put(Name("FontDescriptor"), desc);
    font->Put(Name("Widths"), widths);
    desc->Put(Name("Font"), font);  // a loop
    widths->PushBack(impl.GetObj(999));  // the placeholder is passed over
    // Freeing the page placeholder throws, so the cleaner has to pass over it for the walk to
    // finish.
    widths->PushBack(impl.GetDummyPage());
    desc->Put(Name("Keep"), keep);
    // Makes one reachable entry clean before the walk: it is freed like the others, so the dirty
    // mark does not decide what goes.
    keep->ClearDirty();

    DeletingDirtCleaner cleaner(impl);
    // The walk starts from a reference to the font (keep is in the tree
    // too); everything reached is freed.
    Array start;
    start.PushBack(font);
    start.Accept(cleaner);
    for (Indirect* e : {font, desc, widths, keep}) {
        EXPECT_TRUE(e->IsFree()) << e->GetObjNum();
        EXPECT_FALSE(e->IsDirty()) << e->GetObjNum();
        EXPECT_FALSE(e->IsLoaded()) << e->GetObjNum();
    }
    EXPECT_FALSE(impl.GetDummyPage()->IsFree());
    EXPECT_EQ(impl.GetPlaceholder()->Resolve(false), impl.GetSharedNull());
    // font, desc, widths and keep make 4. The loop between font and desc leads back to entries
    // already reached, which must not be freed again.
    EXPECT_EQ(FreeList(impl).size(), 4u);
}

TEST(SDFDocLifetime, ObjectsReferringToEachOtherGoWithTheDocument) {
    // Held by a unique_ptr so that destruction happens at a chosen line, with everything below
    // still linked together.
    auto doc = std::make_unique<SDFDoc>();
    SDFDocImpl& impl = *doc->GetImpl();
    Indirect* a = SDFDoc::CreateIndirectDict(*doc);
    Indirect* b = SDFDoc::CreateIndirectArray(*doc);
    a->Put(Name("Next"), b);
    // Closes a cycle between a and b. If a container deleted the entries it refers to, these two
    // would be deleted more than once.
    b->PushBack(a);
    b->PushBack(impl.GetSharedNull());
    impl.m_private->Put(Name("Keep"), a);
    impl.m_font_table->Put(Name("Font"), impl.GetFallbackFont());
    impl.GetDummyPage();
    // From here on impl, a and b dangle and must not be used.
    doc.reset();  // the sanitizers judge
}

}  // namespace
}  // namespace kzr::SDF
