// Renumbering and object streams on save: exchanging the table slots of two
// numbers, packing objects into object streams (which objects, in which
// groups, in which bytes), read back with our own object-stream parser.
#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "Filters/TestFilters.h"
#include "Filters/MemoryFilter.h"
#include "SDF/Array.h"
#include "SDF/Bool.h"
#include "SDF/Dict.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/ObjStmParser.h"
#include "SDF/ObjStreamPack.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Str.h"
#include "SDF/StreamTestUtil.h"
#include "SDF/XRefTestFile.h"
#include "SDF/XRefWrite.h"
#include "Support/ExceptionText.h"

namespace kzr::SDF {
namespace {

using support::MessageOf;

std::string Written(const Obj* obj) {
    if (!obj) return "<none>";
    Filters::testing::StringSink sink(64);
    Filters::FilterWriter w(&sink);
    obj->Write(w, nullptr);
    w.Flush();
    return sink.m_out;
}

// The value an entry holds, loading it.
std::string ValueOf(Indirect* entry) { return entry ? Written(entry->GetRefObj()) : "<empty>"; }

// A file read from a cross-reference stream: objects 1 to 3 at top level,
// 4 an object stream holding 5 and 6, 7 the cross-reference stream.
std::string PackedFile() {
    test::PdfFile file;
    file.Object(1, "<</Type/Catalog/Pages 2 0 R>>");
    file.Object(2, "<</Type/Pages/Kids[]/Count 0>>");
    file.Object(3, "(three)");
    // Pairs of object number and offset, the offsets counted from /First, which is the 9 bytes of
    // this header. "<</Five 5>>" takes 11 bytes and one space follows, so object 6 starts at 12.
    // If object 5 changes its length, the 12 has to change with it.
    const std::string pairs = "5 0 6 12 ";
    const std::string data = pairs + "<</Five 5>> [6 3 0 R]";
    file.RawStream(4, "/Type/ObjStm/N 2/First " + std::to_string(pairs.size()), data);
    // Taken before object 7 is appended, so it is the offset of the cross-reference stream itself.
    // It is needed twice: in the row for object 7 and in startxref.
    const UInt64 xref = file.Size();
    // Each row is a one-byte type, a four-byte offset or stream number, and a one-byte generation
    // or index. Entry 0 therefore carries 255, the largest generation one byte can hold. The eight
    // rows cover numbers 0 to 7 and must agree with /Size 8.
    file.XRefStream(7, {1, 4, 1},
                    {test::Free(0, 255), file.Entry(1), file.Entry(2), file.Entry(3), file.Entry(4),
                     test::Packed(4, 0), test::Packed(4, 1), test::Used(xref)},
                    "/Size 8/Root 1 0 R");
    file.StartXRef(xref);
    return file.Bytes();
}

class ObjNumberSwap : public ::testing::Test {
protected:
    // The document is opened on a pointer into m_bytes, so m_bytes must be declared before m_doc.
    // Members are destroyed in reverse order, which also keeps the buffer alive until the document
    // is gone.
    ObjNumberSwap() : m_bytes(PackedFile()), m_doc(Bytes(), m_bytes.size(), false, 0) {}
    const UInt8* Bytes() const { return reinterpret_cast<const UInt8*>(m_bytes.data()); }
    SDFDocImpl& Impl() { return *m_doc.GetImpl(); }
    Indirect* Slot(UInt32 n) { return Impl().m_xref.Get(n); }

    std::string m_bytes;
    SDFDoc m_doc;
};

// The exchange moves the Indirect entries between slots and renumbers them; the objects stay
// attached to their entries. Pointers taken before the call therefore remain valid, and whoever
// holds one sees the new number.
TEST_F(ObjNumberSwap, EachEntryKeepsItsObjectAndReferencesFollowIt) {
    Indirect* catalog = Slot(1);
    Indirect* three = Slot(3);
    ASSERT_FALSE(three->IsLoaded());
    Impl().SwapObjectNumbers(1, 3);
    EXPECT_EQ(Slot(3), catalog);
    EXPECT_EQ(Slot(1), three);
    EXPECT_EQ(catalog->GetObjNum(), 3u);
    EXPECT_EQ(three->GetObjNum(), 1u);
    // Read under the old numbers, before the exchange.
    EXPECT_TRUE(three->IsLoaded());
    // ValueOf loads what it reads, so the IsLoaded check has to come first; after this line it
    // would hold whatever the exchange did.
    EXPECT_EQ(ValueOf(three), "(three)");
    // The keys come out in sorted order, not in the order of the file, where /Type stands first.
    // The reference to 2 is unchanged because slot 2 took no part in the exchange.
    EXPECT_EQ(ValueOf(catalog), "<</Pages 2 0 R/Type/Catalog>>");
    EXPECT_TRUE(catalog->IsModified());
    EXPECT_TRUE(three->IsModified());
    // The trailer holds the same Indirect, now written with its new number.
    EXPECT_EQ(Written(m_doc.GetTrailer()->FindObj(Name("Root"))), "3 0 R");
}

// Entries 5 and 6 are located through the number of their container, 4. Once that number belongs
// to another object they could no longer be found, so both must be loaded before the slots change,
// although neither is an argument of the call.
TEST_F(ObjNumberSwap, AnObjectStreamGivesUpItsMembersBeforeItIsRenumbered) {
    Indirect* five = Slot(5);
    Indirect* six = Slot(6);
    ASSERT_FALSE(five->IsLoaded());
    Impl().SwapObjectNumbers(4, 2);
    EXPECT_TRUE(five->IsLoaded());
    EXPECT_TRUE(six->IsLoaded());
    EXPECT_EQ(ValueOf(five), "<</Five 5>>");
    EXPECT_EQ(ValueOf(six), "[6 3 0 R]");
}

// The header of stream 4 still lists this object as 6, so it must be read before its entry becomes
// 1. The 6 inside the array is a plain integer and stays. Object 5, from the same stream, remains
// readable because the container kept its number.
TEST_F(ObjNumberSwap, AMemberOfAnObjectStreamIsReadUnderItsOldNumber) {
    Indirect* six = Slot(6);
    Impl().SwapObjectNumbers(6, 1);
    EXPECT_EQ(Slot(1), six);
    EXPECT_EQ(ValueOf(six), "[6 3 0 R]");
    EXPECT_EQ(ValueOf(Slot(5)), "<</Five 5>>");
}

// Growing the table from 8 to 10 entries leaves slots 8 and 9 empty. An exchange with an empty
// slot is a move: object 3 goes to 9 and slot 3 becomes null, which the next call then uses as one
// of its two empty slots.
TEST_F(ObjNumberSwap, EmptyAndFreeSlotsMoveWithoutLoading) {
    Impl().m_xref.Resize(10);
    Indirect* three = Slot(3);
    Impl().SwapObjectNumbers(3, 9);
    EXPECT_EQ(Slot(3), nullptr);
    EXPECT_EQ(Slot(9), three);
    EXPECT_EQ(three->GetObjNum(), 9u);
    EXPECT_EQ(ValueOf(three), "(three)");
    Impl().SwapObjectNumbers(8, 3);  // two empty slots
    EXPECT_EQ(Slot(8), nullptr);
    EXPECT_EQ(Slot(3), nullptr);

    // A free entry has no object to read, so it must be moved and renumbered without a load. It is
    // built with number 8 to agree with the slot it is put in, and it is still free after moving
    // to 2.
    Indirect* free_entry = new Indirect(&Impl(), nullptr, 0, 8, 1, Indirect::e_free);
    Impl().m_xref.Set(8, free_entry);
    Impl().SwapObjectNumbers(8, 2);
    EXPECT_EQ(Slot(2), free_entry);
    EXPECT_EQ(free_entry->GetObjNum(), 2u);
    EXPECT_FALSE(free_entry->IsLoaded());
    EXPECT_TRUE(free_entry->IsFree());
}

// The security settings store a bare number, not an Indirect, so the exchange has to update it
// explicitly. The two calls cover both argument positions: 3 becomes 2 when it is the second
// argument, then 2 becomes 5 when it is the first.
TEST_F(ObjNumberSwap, TheEncryptDictionaryNumberFollowsItsObject) {
    Impl().m_security.m_encrypt_obj_num = 3;
    Impl().SwapObjectNumbers(2, 3);
    EXPECT_EQ(Impl().m_security.m_encrypt_obj_num, 2u);
    Impl().SwapObjectNumbers(2, 5);
    EXPECT_EQ(Impl().m_security.m_encrypt_obj_num, 5u);
}

// With 8 entries the numbers that can be exchanged are 1 to 7. Zero is refused in either position
// with its own message, 8 is the first number past the end, and the largest UInt32 would slip
// through a bounds check that adds one and wraps to 0.
TEST_F(ObjNumberSwap, RefusesNumbersOutsideTheTableAndTheTrailerSlot) {
    struct Case {
        UInt32 a, b;
        const char* message;
    };
    const Case cases[] = {
        {0, 3, "Object number 0 cannot be exchanged"},
        {3, 0, "Object number 0 cannot be exchanged"},
        {3, 8, "Cannot exchange object numbers 3 and 8 of a table of 8 entries"},
        {0xFFFFFFFFu, 1, "Cannot exchange object numbers 4294967295 and 1 of a table of 8 entries"},
    };
    // The slot pointers are recorded before the refused calls, so the comparison afterwards shows
    // that a refusal leaves the table untouched.
    Indirect* before[8];
    for (UInt32 i = 0; i < 8; ++i) before[i] = Slot(i);
    for (const Case& c : cases) EXPECT_EQ(MessageOf([&] { Impl().SwapObjectNumbers(c.a, c.b); }), c.message);
    for (UInt32 i = 0; i < 8; ++i) EXPECT_EQ(Slot(i), before[i]);
    // Exchanging a number with itself is accepted but does nothing; the entry is not even marked
    // as modified.
    Impl().SwapObjectNumbers(3, 3);
    EXPECT_EQ(Slot(3)->GetObjNum(), 3u);
    EXPECT_FALSE(Slot(3)->IsModified());
}

// Both objects have to be loaded before either slot is changed. If slot 1 were moved or marked
// first, the failure to read object 3 would leave the table half exchanged.
TEST_F(ObjNumberSwap, AFailedLoadLeavesBothSlotsAsTheyWere) {
    Indirect* one = Slot(1);
    Indirect* three = Slot(3);
    three->SetOffset(2);  // inside the header: no object there
    EXPECT_NE(MessageOf([&] { Impl().SwapObjectNumbers(1, 3); }), "");
    EXPECT_EQ(Slot(1), one);
    EXPECT_EQ(Slot(3), three);
    EXPECT_EQ(three->GetObjNum(), 3u);
    EXPECT_FALSE(one->IsModified());
}

// ---------------------------------------------------------------------------
// One object stream

Str* MakeStr(const char* text) {
    return new Str(reinterpret_cast<const UInt8*>(text), static_cast<UInt32>(std::strlen(text)));
}

// Two neighbours need a space only if their characters would otherwise run together: "1 2", "/N
// null" and "null true". The delimiters of "<<", "/N" and "(s)" separate by themselves. Hence the
// offsets: 2 ends at byte 3, the 8-byte dictionary runs from 3 to 11, and "/N" plus a space puts
// null at 14.
TEST(MakeObjectStream, HeaderOffsetsAndSpacesOnlyBetweenBareTokens) {
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    auto* dict = new Dict();
    dict->Put(Name("A"), new Number(1));
    Obj* values[] = {new Number(1), new Number(2), dict, new Name("N"), new Null(), new Bool(true), MakeStr("s")};
    std::vector<Indirect*> entries;
    for (Obj* v : values) entries.push_back(impl.AddObj(v));
    // Strings inside an object stream are written plain, because encryption applies to the stream
    // as a whole. The flag must be off while the objects are written, which the literal "(s)"
    // below confirms, and back on afterwards for the strings of top-level objects.
    impl.m_security.m_encrypt_strings = true;
    Indirect* stream = MakeObjectStream(entries.data(), static_cast<UInt32>(entries.size()), 0);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(impl.m_security.m_encrypt_strings);

    std::string header;
    const UInt32 offsets[] = {0, 2, 3, 11, 14, 19, 23};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Each pair ends with a space, the last one included, so /First equals the length of this
        // text and the offsets start counting right behind it.
        header += std::to_string(entries[i]->GetObjNum()) + " " + std::to_string(offsets[i]) + " ";
    }
    EXPECT_EQ(test::ReadAll(stream->GetDecodedStream()), header + "1 2<</A 1>>/N null true(s)");
    EXPECT_EQ(Written(stream->FindObj(Name("First"))), std::to_string(header.size()));
    EXPECT_EQ(Written(stream->FindObj(Name("N"))), "7");
    EXPECT_EQ(Written(stream->FindObj(Name("Type"))), "/ObjStm");
    EXPECT_EQ(Written(stream->FindObj(Name("Filter"))), "/FlateDecode");
    EXPECT_EQ(stream->GetGenWord(), 0u);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // A packed entry reuses its fields: the offset holds the number of the containing stream
        // and the generation word holds the index within it. Code that reads either one must look
        // at the entry type first.
        EXPECT_EQ(entries[i]->GetEntryType(), Indirect::e_compressed);
        EXPECT_EQ(entries[i]->GetOffset(), stream->GetObjNum());
        EXPECT_EQ(entries[i]->GetGenWord(), i);
    }

    // Our own reader finds every object again.
    ObjStmParser parser(*stream, &impl, false);
    ASSERT_EQ(parser.GetEntryCount(), entries.size());
    // GetNextObj takes no index and advances by one object, so the loop has to run in packing
    // order and call it once per entry.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(parser.GetEntryObjNum(static_cast<UInt32>(i)), entries[i]->GetObjNum());
        ObjHolder obj(parser.GetNextObj());
        EXPECT_EQ(Written(obj.get()), Written(entries[i]->GetRefObj()));
    }
}

// An empty group yields null and creates no object. A stream cannot be packed into another stream,
// and this must be found before anything changes: the number comes first in the array, yet it is
// still a top-level entry after the failure and the table has not grown.
TEST(MakeObjectStream, NothingForNoObjectsAndNothingChangedForAStream) {
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    EXPECT_EQ(MakeObjectStream(nullptr, 0, 0), nullptr);
    Indirect* number = impl.AddObj(new Number(5));
    Indirect* stream = CreateIndirectStream(doc, StringRef("data"));
    const UInt32 size = impl.m_xref.size();
    Indirect* entries[] = {number, stream};
    EXPECT_NE(MessageOf([&] { MakeObjectStream(entries, 2, 0); }), "");
    EXPECT_EQ(impl.m_xref.size(), size);
    EXPECT_EQ(number->GetEntryType(), Indirect::e_used);
}

// The displaced object ends up at the next new number, wanted + 1, because it was the last one
// added. The packed entries must record the stream's final number; if they kept the one from
// before the exchange, they would point at the displaced object.
TEST(MakeObjectStream, TakesTheRequestedNumber) {
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    Indirect* a = impl.AddObj(new Number(1));
    Indirect* b = impl.AddObj(new Number(2));
    Indirect* other = impl.AddObj(new Number(3));
    const UInt32 wanted = other->GetObjNum();
    Indirect* entries[] = {a, b};
    Indirect* stream = MakeObjectStream(entries, 2, wanted);
    EXPECT_EQ(stream->GetObjNum(), wanted);
    EXPECT_EQ(impl.m_xref.Get(wanted), stream);
    EXPECT_EQ(other->GetObjNum(), wanted + 1);
    EXPECT_EQ(a->GetOffset(), wanted);
    EXPECT_EQ(b->GetOffset(), wanted);
}

// ---------------------------------------------------------------------------
// Packing a document

// A catalog (1), its page tree (2) and one page (3) whose /X array refers to
// `objects` numbers, each its own object.
struct PackDoc {
    // The page refers back to its parent, so even the smallest document contains a cycle. The walk
    // from the trailer's Root meets the page tree node, then the page, then the numbers in list
    // order, and the index checks below depend on that order.
    explicit PackDoc(UInt32 objects) {
        SDFDocImpl& impl = *doc.GetImpl();
        catalog = SDFDoc::CreateIndirectDict(doc);
        pages = SDFDoc::CreateIndirectDict(doc);
        page = SDFDoc::CreateIndirectDict(doc);
        catalog->Put(Name("Type"), new Name("Catalog"));
        catalog->Put(Name("Pages"), pages);
        pages->Put(Name("Type"), new Name("Pages"));
        auto* kids = new Array();
        pages->Put(Name("Kids"), kids);
        kids->PushBack(page);
        pages->Put(Name("Count"), new Number(1));
        page->Put(Name("Type"), new Name("Page"));
        page->Put(Name("Parent"), pages);
        list = new Array();
        page->Put(Name("X"), list);
        for (UInt32 i = 0; i < objects; ++i) list->PushBack(impl.AddObj(new Number(i)));
        doc.GetTrailer()->Put(Name("Root"), catalog);
    }
    SDFDocImpl& Impl() { return *doc.GetImpl(); }

    // The object streams of the table, with their N.
    std::vector<UInt32> StreamSizes() {
        std::vector<UInt32> sizes;
        // Starts at 1 because slot 0 belongs to the trailer. The sizes come out by object number,
        // which matches the order of creation as long as each new stream is appended to the table.
        for (UInt32 n = 1; n < Impl().m_xref.size(); ++n) {
            Indirect* e = Impl().m_xref.Get(n);
            if (!e || e->GetEntryType() != Indirect::e_used || !e->IsStream()) continue;
            Obj* type = e->FindObj(Name("Type"));
            if (type && type->IsName() && std::string(type->GetName()) == "ObjStm") {
                sizes.push_back(static_cast<UInt32>(e->FindObj(Name("N"))->GetNumber()));
            }
        }
        return sizes;
    }

    SDFDoc doc;
    Indirect* catalog;
    Indirect* pages;
    Indirect* page;
    Array* list;
};

// A whole file written the way a full save with object streams writes it
// (top-level objects, then the cross-reference stream), reopened by our own
// parser; every object the original holds must read back equal.
void ExpectReadsBackEqual(SDFDoc& doc) {
    SDFDocImpl& impl = *doc.GetImpl();
    // Created before the table size is read, so that the cross-reference stream has a number of
    // its own within the range written. It is skipped in both loops, since WriteCompressedXRefImpl
    // writes it last.
    Indirect* xref_stream = CreateIndirectStream(doc, StringRef(""));
    Filters::MemoryFilter out(4096, false);
    Filters::FilterWriter w(&out);
    w.WriteString("%PDF-1.7\r%\xE2\xE3\xCF\xD3\r\n");
    UInt32 highest_gen = 0;
    const UInt32 size = impl.m_xref.size();
    for (UInt32 n = 1; n < size; ++n) {
        Indirect* e = impl.m_xref.Get(n);
        if (!e || e == xref_stream || e->IsFree()) continue;
        // Computed before packed entries are skipped, because their generation word is an index
        // that must also fit the last field of the table. A full group of 100 contributes 99, even
        // when all real generations are 0.
        highest_gen = std::max(highest_gen, e->GetGenWord() & 0xFFFF);
        if (e->GetEntryType() != Indirect::e_used) continue;
        // The writer holds bytes back, so the sink's count matches the true position only after a
        // Commit. Without it the recorded offset would be too small.
        w.Commit();
        e->SetOffset(out.Count());
        WriteIndirectObject(w, *e, nullptr);
    }
    w.Commit();
    const UInt64 xref = out.Count();
    WriteCompressedXRefImpl(impl.m_xref, w, false, 0, size - 1, xref, highest_gen, xref, 0, *xref_stream);
    w.WriteString("startxref\r");
    w.WriteUInt64(xref);
    w.WriteString("\r%%EOF\n");
    w.Flush();
    const std::string bytes(reinterpret_cast<const char*>(out.GetBuffer()), out.Count());

    SDFDoc reopened(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size(), true, 0);
    SDFDocImpl& re = *reopened.GetImpl();
    // The parser can rebuild a broken table, which would hide wrong offsets, so a repaired table
    // counts as a failure. The ASSERT checks leave only this helper; the calling test goes on.
    ASSERT_FALSE(re.HasRepairedXRef());
    ASSERT_EQ(re.m_xref.size(), size);
    for (UInt32 n = 1; n < size; ++n) {
        Indirect* a = impl.m_xref.Get(n);
        if (!a || a == xref_stream || a->IsFree()) continue;
        Indirect* b = re.m_xref.Get(n);
        ASSERT_NE(b, nullptr) << n;
        EXPECT_EQ(b->GetEntryType(), a->GetEntryType()) << n;
        // Streams are compared by entry type alone; for other objects the written text must match
        // too.
        if (!a->IsStream()) EXPECT_EQ(Written(b->GetRefObj()), Written(a->GetRefObj())) << n;
    }
}

// The page tree node and the page are packed along with the numbers, so 248 numbers make 250
// objects and groups of 100, 100 and 50. 98 numbers fill one group exactly, and 99 leave a single
// object for a second one.
TEST(CompressObjects, GroupsOfAHundredInDiscoveryOrder) {
    struct Case {
        UInt32 objects;  // besides the page tree node and the page
        std::vector<UInt32> streams;
    };
    const Case cases[] = {
        {248, {100, 100, 50}},
        {98, {100}},
        {99, {100, 1}},
        {0, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objects);
        PackDoc d(c.objects);
        d.Impl().m_security.m_encrypt_strings = true;
        std::set<UInt32> packed;
        CompressObjects(d.doc, packed);
        EXPECT_TRUE(d.Impl().m_security.m_encrypt_strings);
        EXPECT_EQ(d.StreamSizes(), c.streams);
        // The set also receives the numbers of the new streams. For 248 numbers it holds 248 + 2 +
        // 3 = 253 entries.
        EXPECT_EQ(packed.size(), c.objects + 2 + c.streams.size());
        EXPECT_EQ(d.catalog->GetEntryType(), Indirect::e_used);  // the catalog stays at top level
        EXPECT_EQ(d.pages->GetEntryType(), Indirect::e_compressed);
        EXPECT_EQ(d.pages->GetGenWord(), 0u);  // found first
        EXPECT_EQ(d.page->GetGenWord(), 1u);
        if (c.objects > 0) {
            EXPECT_EQ(d.list->GetAt(0)->GetIndirect()->GetGenWord(), 2u);
        }
        // Marks are left clear for the writing pass.
        for (UInt32 n = 0; n < d.Impl().m_xref.size(); ++n) EXPECT_FALSE(d.Impl().m_xref.Get(n)->IsMarked());
        ExpectReadsBackEqual(d.doc);
    }
}

// Without /Pages, and then without /Root, the call must return quietly instead of failing, with no
// stream created and the set left empty.
TEST(CompressObjects, NothingWithoutAPageTree) {
    PackDoc d(5);
    d.catalog->Erase(Name("Pages"));
    std::set<UInt32> packed;
    CompressObjects(d.doc, packed);
    EXPECT_TRUE(packed.empty());
    EXPECT_TRUE(d.StreamSizes().empty());
    d.doc.GetTrailer()->Erase(Name("Root"));
    CompressObjects(d.doc, packed);
    EXPECT_TRUE(packed.empty());
}

TEST(CompressObjects, StreamsSignatureWidgetsAndTheEncryptDictionaryStayAtTopLevel) {
    PackDoc d(0);
    SDFDocImpl& impl = d.Impl();
    // A content stream is walked: what it refers to is packed, it is not.
    Indirect* in_stream = impl.AddObj(new Number(7));
    Indirect* contents = CreateIndirectStream(d.doc, StringRef("q Q"));
    contents->Put(Name("Ref"), in_stream);
    d.page->Put(Name("Contents"), contents);
    // A signature widget and what only it reaches stay out.
    Indirect* sig_value = SDFDoc::CreateIndirectDict(d.doc);
    Indirect* sig_widget = SDFDoc::CreateIndirectDict(d.doc);
    // Both widgets have the same /Subtype, so /FT is what separates them: Sig stays at top level
    // and Tx is packed. The value is reachable only through the signature widget, which the walk
    // does not enter.
    sig_widget->Put(Name("Subtype"), new Name("Widget"));
    sig_widget->Put(Name("FT"), new Name("Sig"));
    sig_widget->Put(Name("V"), sig_value);
    Indirect* text_widget = SDFDoc::CreateIndirectDict(d.doc);
    text_widget->Put(Name("Subtype"), new Name("Widget"));
    text_widget->Put(Name("FT"), new Name("Tx"));
    auto* annots = new Array();
    d.page->Put(Name("Annots"), annots);
    annots->PushBack(sig_widget);
    annots->PushBack(text_widget);
    // The encryption dictionary, even when something refers to it.
    Indirect* encrypt = SDFDoc::CreateIndirectDict(d.doc);
    // A reader needs this dictionary before it can decrypt an object stream, so it must not be
    // stored in one. It is recognized by its number, since nothing in the dictionary itself marks
    // it.
    impl.m_security.m_encrypt_obj_num = encrypt->GetObjNum();
    d.list->PushBack(encrypt);

    std::set<UInt32> packed;
    CompressObjects(d.doc, packed);
    EXPECT_EQ(in_stream->GetEntryType(), Indirect::e_compressed);
    EXPECT_EQ(text_widget->GetEntryType(), Indirect::e_compressed);
    EXPECT_EQ(contents->GetEntryType(), Indirect::e_used);
    EXPECT_EQ(sig_widget->GetEntryType(), Indirect::e_used);
    EXPECT_EQ(sig_value->GetEntryType(), Indirect::e_used);
    EXPECT_EQ(encrypt->GetEntryType(), Indirect::e_used);
    EXPECT_FALSE(packed.count(contents->GetObjNum()));
    EXPECT_FALSE(packed.count(sig_widget->GetObjNum()));
    ExpectReadsBackEqual(d.doc);
}

TEST(CompressObjects, AReferenceToAFreeEntryBecomesANullObject) {
    PackDoc d(2);
    SDFDocImpl& impl = d.Impl();
    Indirect* gone = impl.AddObj(new Number(3));
    d.list->PushBack(gone);
    // Freed only after the array has taken the reference, because that reference is what leads the
    // walk to the free entry.
    impl.FreeObj(gone);
    std::set<UInt32> packed;
    CompressObjects(d.doc, packed);
    EXPECT_FALSE(gone->IsFree());
    EXPECT_TRUE(gone->IsDirty());
    EXPECT_EQ(gone->Resolve(false), impl.GetSharedNull());
    // It is marked, not packed: it is written as a top-level null.
    EXPECT_EQ(gone->GetEntryType(), Indirect::e_used);
    EXPECT_FALSE(packed.count(gone->GetObjNum()));
    ExpectReadsBackEqual(d.doc);
}

TEST(CompressObjects, HostileGraphsNeitherRecurseNorLoop) {
    // A page tree whose node lists itself, a chain of 100,000 objects, each
    // referring to the next, and a ring of references back to the page.
    PackDoc d(0);
    SDFDocImpl& impl = d.Impl();
    // The node now lists itself next to the page, so the walk has to recognize an entry it has
    // already met, or it would never finish.
    d.pages->FindObj(Name("Kids"))->PushBack(d.pages);
    constexpr UInt32 kChain = 100000;
    Indirect* head = SDFDoc::CreateIndirectDict(d.doc);
    Indirect* cur = head;
    for (UInt32 i = 1; i < kChain; ++i) {
        Indirect* next = SDFDoc::CreateIndirectDict(d.doc);
        cur->Put(Name("Next"), next);
        cur = next;
    }
    // Closes the ring. Recursion would need one nested call for each of the 100,000 links, so
    // reaching this last object shows that depth costs no call stack.
    cur->Put(Name("Next"), d.page);
    d.list->PushBack(head);
    std::set<UInt32> packed;
    CompressObjects(d.doc, packed);
    const std::vector<UInt32> sizes = d.StreamSizes();
    // Rounds up: 100,000 links plus the page tree node and the page make 100,002 objects, which
    // fill 1,000 streams and leave 2 for another, 1,001 in all.
    EXPECT_EQ(sizes.size(), (kChain + 2 + 99) / 100);
    EXPECT_EQ(cur->GetEntryType(), Indirect::e_compressed);
    EXPECT_EQ(packed.size(), kChain + 2 + sizes.size());
    EXPECT_EQ(impl.m_xref.size(), kChain + 5 + sizes.size());
}

}  // namespace
}  // namespace kzr::SDF
