// Renumbering and object streams on save: exchanging the table slots of two
// numbers, packing objects into object streams (which objects, in which
// groups, in which bytes), read back with our own object-stream parser.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "Filters/TestFilters.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/XRefTestFile.h"

namespace kzr::SDF {
namespace {

std::string MessageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Common::Exception& e) {
        return e.GetMessage();
    }
    return "";
}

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
    const std::string pairs = "5 0 6 12 ";
    const std::string data = pairs + "<</Five 5>> [6 3 0 R]";
    file.RawStream(4, "/Type/ObjStm/N 2/First " + std::to_string(pairs.size()), data);
    const UInt64 xref = file.Size();
    file.XRefStream(7, {1, 4, 1},
                    {test::Free(0, 255), file.Entry(1), file.Entry(2), file.Entry(3), file.Entry(4),
                     test::Packed(4, 0), test::Packed(4, 1), test::Used(xref)},
                    "/Size 8/Root 1 0 R");
    file.StartXRef(xref);
    return file.Bytes();
}

class ObjNumberSwap : public ::testing::Test {
protected:
    ObjNumberSwap() : m_bytes(PackedFile()), m_doc(Bytes(), m_bytes.size(), false, 0) {}
    const UInt8* Bytes() const { return reinterpret_cast<const UInt8*>(m_bytes.data()); }
    SDFDocImpl& Impl() { return *m_doc.GetImpl(); }
    Indirect* Slot(UInt32 n) { return Impl().m_xref.Get(n); }

    std::string m_bytes;
    SDFDoc m_doc;
};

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
    EXPECT_EQ(ValueOf(three), "(three)");
    EXPECT_EQ(ValueOf(catalog), "<</Pages 2 0 R/Type/Catalog>>");
    EXPECT_TRUE(catalog->IsModified());
    EXPECT_TRUE(three->IsModified());
    // The trailer holds the same Indirect, now written with its new number.
    EXPECT_EQ(Written(m_doc.GetTrailer()->FindObj(Name("Root"))), "3 0 R");
}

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

TEST_F(ObjNumberSwap, AMemberOfAnObjectStreamIsReadUnderItsOldNumber) {
    Indirect* six = Slot(6);
    Impl().SwapObjectNumbers(6, 1);
    EXPECT_EQ(Slot(1), six);
    EXPECT_EQ(ValueOf(six), "[6 3 0 R]");
    EXPECT_EQ(ValueOf(Slot(5)), "<</Five 5>>");
}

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

    Indirect* free_entry = new Indirect(&Impl(), nullptr, 0, 8, 1, Indirect::e_free);
    Impl().m_xref.Set(8, free_entry);
    Impl().SwapObjectNumbers(8, 2);
    EXPECT_EQ(Slot(2), free_entry);
    EXPECT_EQ(free_entry->GetObjNum(), 2u);
    EXPECT_FALSE(free_entry->IsLoaded());
    EXPECT_TRUE(free_entry->IsFree());
}

TEST_F(ObjNumberSwap, TheEncryptDictionaryNumberFollowsItsObject) {
    Impl().m_encrypt_obj_num = 3;
    Impl().SwapObjectNumbers(2, 3);
    EXPECT_EQ(Impl().m_encrypt_obj_num, 2u);
    Impl().SwapObjectNumbers(2, 5);
    EXPECT_EQ(Impl().m_encrypt_obj_num, 5u);
}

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
    Indirect* before[8];
    for (UInt32 i = 0; i < 8; ++i) before[i] = Slot(i);
    for (const Case& c : cases) EXPECT_EQ(MessageOf([&] { Impl().SwapObjectNumbers(c.a, c.b); }), c.message);
    for (UInt32 i = 0; i < 8; ++i) EXPECT_EQ(Slot(i), before[i]);
    Impl().SwapObjectNumbers(3, 3);
    EXPECT_EQ(Slot(3)->GetObjNum(), 3u);
    EXPECT_FALSE(Slot(3)->IsModified());
}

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

}  // namespace
}  // namespace kzr::SDF
