// Document-layer support routines: modification query, form matrices,
// marked-content identifiers, metafile sniffing, font scale overrides, the
// document lock, XFA names, gradient functions and string records.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Field.h"
#include "PDF/DocLock.h"
#include "PDF/DocSupport.h"
#include "PDF/ExponentialFunction.h"
#include "PDF/PDFDoc.h"
#include "PDF/RecordStack.h"
#include "PDF/XfaNames.h"
#include "PDFTestUtil.h"
#include "SDF/Array.h"
#include "SDF/Bool.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::PDF {
namespace {

using testing::ObjOf;
using testing::OpenObjects;

std::string Utf8(const UString& s) { return s.ConvertToUtf8(); }

// --- Modification query ---------------------------------------------------

TEST(DocModified, ReadDocumentIsUnchangedUntilSomethingChanges) {
    PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Count 0 /Kids [] >>"}});
    SDF::SDFDoc& sdf = *doc.GetSDFDoc();
    EXPECT_FALSE(sdf.IsModified());
    ObjOf(doc, 2)->Put(SDF::Name("X"), new SDF::Number(1));
    EXPECT_TRUE(sdf.IsModified());
}

TEST(DocModified, RedactionAloneCountsAsChange) {
    PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Count 0 /Kids [] >>"}});
    SDF::SDFDoc& sdf = *doc.GetSDFDoc();
    sdf.GetImpl()->m_private->Put(SDF::Name("KZR_REDACTED"), new SDF::Bool(true));
    EXPECT_TRUE(sdf.IsModified());
}

TEST(DocModified, SavePathAwayFromTheFileReadCountsAsChange) {
    PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Count 0 /Kids [] >>"}});
    SDF::SDFDoc& sdf = *doc.GetSDFDoc();
    sdf.GetImpl()->m_save.m_save_path = UString("elsewhere.pdf");
    EXPECT_TRUE(sdf.IsModified());
}

// --- Form matrices ----------------------------------------------------------

TEST(FormMatrixRead, ArraysNullAndShortArrays) {
    PDFDoc doc = OpenObjects({{20, "[2 0 0 3 4 5]"}, {21, "[1 2 3]"}, {22, "[1 0 0 1 0 /X]"}});
    FormMatrix record;
    MatrixFromArrayInto(record, nullptr);
    EXPECT_TRUE(record.m_matrix.IsIdentity());
    EXPECT_EQ(record.mp_array, nullptr);

    MatrixFromArrayInto(record, ObjOf(doc, 20));
    EXPECT_EQ(record.m_matrix, Common::Matrix2D(2, 0, 0, 3, 4, 5));
    EXPECT_NE(record.mp_array, nullptr);

    for (UInt32 bad : {21u, 22u}) {
        FormMatrix kept = record;
        EXPECT_THROW(MatrixFromArrayInto(kept, ObjOf(doc, bad)), Common::Exception) << bad;
        EXPECT_EQ(kept.m_matrix, record.m_matrix) << bad;
    }
}

// --- Marked-content identifiers -----------------------------------------------

TEST(MCIDProperties, DictionariesAndTheRecordOfIdentifiers) {
    MCIDList ids;
    for (Int32 n = 0; n < 5; ++n) {
        std::unique_ptr<SDF::Obj> dict(CreateMCIDProperties(ids, n * 7));
        ASSERT_TRUE(dict->IsDict());
        EXPECT_EQ(dict->Size(), 1u);
        EXPECT_EQ(dict->FindObj(SDF::Name("MCID"))->GetNumber(), n * 7);
    }
    ASSERT_EQ(ids.size(), 5u);
    EXPECT_EQ(ids[4], 28);
}

// --- Metafile sniffing ----------------------------------------------------------

TEST(WMFData, PlaceablePlainAndForeignData) {
    const std::vector<UInt8> placeable = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 0x10, 0, 0x10, 0, 0x60, 0,
                                          0,    0,    0,    0,    0, 0, 1, 0, 9, 0, 0, 3};
    std::vector<UInt8> placeable_bad_size = placeable;
    placeable_bad_size[24] = 8;
    const std::vector<UInt8> placeable_cut(placeable.begin(), placeable.begin() + 25);
    struct Case {
        const char* what;
        std::vector<UInt8> bytes;
        bool expected;
    } cases[] = {
        {"placeable", placeable, true},
        {"placeable with another header size", placeable_bad_size, false},
        {"placeable cut inside the header size", placeable_cut, false},
        {"plain (type 1, size 9)", {1, 0, 9, 0, 0, 3}, true},
        {"plain on disk (type 2)", {2, 0, 9, 0}, true},
        {"enhanced metafile", {1, 0, 0, 0, 0x6C, 0, 0, 0}, false},
        {"three bytes", {1, 0, 9}, false},
        {"empty", {}, false},
        {"PNG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsWMFData(c.bytes.data(), c.bytes.size()), c.expected) << c.what;
    }
    EXPECT_FALSE(IsWMFData(nullptr, 100));
}

// --- Font scale overrides ----------------------------------------------------

TEST(FontScalingOverride, PairsOnlyUnderTheRequestedName) {
    PDFDoc doc = OpenObjects({
        {20, "<< /Type /Font /BaseFont /Arial >>"},
        {21, "<< /Type /Font /FontDescriptor << /__kzrScaling << /Arial [0.9 1.1] >> >> >>"},
        {22, "<< /Type /Font /FontDescriptor << /__kzrScaling << /Arial [0.9 1.1 1] >> >> >>"},
        {23, "<< /Type /Font /FontDescriptor << /Flags 32 >> >>"},
        {24, "<< /Type /Font /FontDescriptor << /__kzrScaling << /Other [2 2] >> >> >>"},
        {25, "<< /Type /Font /FontDescriptor << /__kzrScaling << /Arial [0.9 /X] >> >> >>"},
    });
    struct Case {
        UInt32 replacement;
        double sx, sy;
    } cases[] = {{21, 0.9, 1.1}, {22, 1, 1}, {23, 1, 1}, {24, 1, 1}, {25, 1, 1}};
    for (const Case& c : cases) {
        const auto [sx, sy] = GetFontScalingOverride(ObjOf(doc, 20), ObjOf(doc, c.replacement));
        EXPECT_DOUBLE_EQ(sx, c.sx) << c.replacement;
        EXPECT_DOUBLE_EQ(sy, c.sy) << c.replacement;
    }
    EXPECT_EQ(GetFontScalingOverride(nullptr, nullptr), std::make_pair(1.0, 1.0));
}

// --- Document lock ------------------------------------------------------------

TEST(DocLockTest, FreeDocumentIsTakenAtOnceAndReleased) {
    PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Count 0 /Kids [] >>"}});
    SDF::SDFDocImpl& impl = *doc.GetSDFDoc()->GetImpl();
    {
        DocLock lock = LockDocumentForOutput(&doc, nullptr);
        EXPECT_TRUE(lock.IsLocked());
        EXPECT_EQ(impl.m_exclusive_holders.load(), 1);
    }
    EXPECT_EQ(impl.m_exclusive_holders.load(), 0);
    EXPECT_EQ(impl.GetSharedMutex().GetThreadLockCount().m_write_count, 0);
}

TEST(DocLockTest, BusyDocumentRetriesOnTheScheduleUntilCancelled) {
    PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Count 0 /Kids [] >>"}});
    SDF::SDFDocImpl& impl = *doc.GetSDFDoc()->GetImpl();
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        while (!impl.GetSharedMutex().timed_lock(100)) {
        }
        held = true;
        while (!release) std::this_thread::yield();
        impl.GetSharedMutex().unlock();
    });
    while (!held) std::this_thread::yield();

    std::vector<Int32> waits;
    int attempts = 0;
    DocLock lock = LockDocumentForOutput(
        &doc, [&] { return ++attempts == 7; }, [&](Int32 ms) { waits.push_back(ms); });
    EXPECT_FALSE(lock.IsLocked());
    EXPECT_EQ(waits, (std::vector<Int32>{10, 5, 5, 50, 100, 100, 100}));

    // Freed meanwhile: the next attempt succeeds.
    std::vector<Int32> later;
    bool freed = false;
    DocLock second = LockDocumentForOutput(
        &doc, [] { return false; },
        [&](Int32 ms) {
            later.push_back(ms);
            if (later.size() == 2 && !freed) {
                release = true;
                holder.join();
                freed = true;
            }
        });
    EXPECT_TRUE(second.IsLocked());
    EXPECT_EQ(later, (std::vector<Int32>{10, 5}));
    if (!freed) {
        release = true;
        holder.join();
    }
}

TEST(DocLockTest, NullDocumentLocksNothingAndObserverIsTold) {
    struct Observer : iDocLockObserver {
        int told = 0;
        void OnDocUnlocked(PDFDoc*) override { ++told; }
    } observer;
    {
        DocLock lock = LockDocumentForOutput(nullptr, nullptr);
        EXPECT_FALSE(lock.IsLocked());
        lock.SetNotification(&observer, true);
    }
    EXPECT_EQ(observer.told, 1);
}

// --- XFA names ----------------------------------------------------------------

TEST(XfaNames, RaiseSplitAndJoin) {
    struct Raise {
        const char* name;
        UInt32 k;
        const char* expected;
    } raises[] = {{"name[2]", 10, "name[10]"}, {"name[10]", 9, "name[10]"}, {"name", 0, "name[0]"},
                  {"name[3]", 5, "name[5]"},   {"name[5]", 3, "name[5]"},   {"a[1].b[2]", 0, "a[1].b[2]"}};
    for (const Raise& r : raises) EXPECT_EQ(Utf8(RaiseNameIndex(UString(r.name), r.k)), r.expected) << r.name;

    auto [base, rest] = SplitIndexedName(UString("a[1].b[2]"));
    EXPECT_EQ(Utf8(base), "a");
    EXPECT_EQ(Utf8(rest), "[1].b[2]");
    auto [whole, none] = SplitIndexedName(UString("plain"));
    EXPECT_EQ(Utf8(whole), "plain");
    EXPECT_TRUE(none.Empty());

    EXPECT_EQ(Utf8(JoinNamePath({UString("form1[0]"), UString("page1[0]")})), "form1[0].page1[0]");
    EXPECT_TRUE(JoinNamePath({}).Empty());
}

// --- Gradient functions -------------------------------------------------------

TEST(ExponentialFunctionTest, ColourAndAlphaRamps) {
    SDF::Array functions;
    // 0xAARRGGBB: alpha 255, red 0, green 128, blue 255; then alpha 0, white.
    AppendExponentialFunction(&functions, 0xFF0080FFu, 0x00FFFFFFu, false);
    AppendExponentialFunction(&functions, 0xFF0080FFu, 0x00FFFFFFu, true);
    ASSERT_EQ(functions.Size(), 2u);
    const auto components = [&](UInt32 i, const char* key) {
        SDF::Obj* c = functions.GetAt(i)->FindObj(SDF::Name(key));
        return std::vector<double>{c->GetAt(0)->GetNumber(), c->GetAt(1)->GetNumber(), c->GetAt(2)->GetNumber()};
    };
    EXPECT_EQ(components(0, "C0"), (std::vector<double>{0, 128 / 255.0, 1}));
    EXPECT_EQ(components(0, "C1"), (std::vector<double>{1, 1, 1}));
    EXPECT_EQ(components(1, "C0"), (std::vector<double>{1, 1, 1}));
    EXPECT_EQ(components(1, "C1"), (std::vector<double>{0, 0, 0}));
    SDF::Obj* f = functions.GetAt(0);
    EXPECT_EQ(f->FindObj(SDF::Name("FunctionType"))->GetNumber(), 2);
    EXPECT_EQ(f->FindObj(SDF::Name("N"))->GetNumber(), 1);
    EXPECT_EQ(f->FindObj(SDF::Name("Domain"))->GetAt(1)->GetNumber(), 1);
}

// --- String records -------------------------------------------------------------

TEST(RecordStackTest, GrowthAndLimit) {
    RecordStack stack;
    std::vector<UInt32> capacities;
    const std::string long_text(40, 'x');
    for (int i = 0; i < 9; ++i) {
        RecordStack::Record& r = stack.Push(i == 8 ? StringRef(long_text.c_str()) : StringRef("opt"));
        capacities.push_back(stack.GetCapacity());
        EXPECT_EQ(r.data()[r.size()], '\0');
    }
    EXPECT_EQ(capacities, (std::vector<UInt32>{4, 4, 4, 4, 8, 8, 8, 8, 16}));
    EXPECT_EQ(std::string(stack[8].data(), stack[8].size()), long_text);
    EXPECT_EQ(std::string(stack[0].data(), stack[0].size()), "opt");

    EXPECT_EQ(NextRecordCapacity(RecordStack::kMaxCapacity / 2, RecordStack::kMaxCapacity / 2 + 1),
              RecordStack::kMaxCapacity / 2 * 2);
    try {
        NextRecordCapacity(RecordStack::kMaxCapacity, UInt64{RecordStack::kMaxCapacity} + 1);
        FAIL() << "no failure past the limit";
    } catch (const StorageCapacityException& e) {
        EXPECT_STREQ(e.GetMessage(), "required buffer exceeds maximum size");
    }
}

// --- Dictionary and field helpers ------------------------------------------------

TEST(DictStrings, TitleAndEmptyString) {
    SDF::Dict dict;
    dict.Put(SDF::Name("Title"), new SDF::Number(3));
    SDF::Obj* title = dict.PutStringByKeyIndex(SDF::BuiltinName::kTitle, UString::FromStdStringUtf8("Übersicht"));
    EXPECT_EQ(dict.FindObj(SDF::Name("Title")), title);
    EXPECT_EQ(title->GetAsPDFText(), "Übersicht");
    SDF::Obj* empty = dict.PutEmptyString("Lang");
    ASSERT_TRUE(empty->IsString());
    EXPECT_EQ(empty->Size(), 0u);
}

TEST(FieldDefaultAppearance, InheritedEntryWinsEvenWhenNotAString) {
    PDFDoc doc = OpenObjects({
        {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /DA (/Helv 0 Tf 0 g) /Fields [20 0 R 22 0 R] >> >>"},
        {2, "<< /Type /Pages /Count 0 /Kids [] >>"},
        {20, "<< /FT /Tx /T (a) /DA /NotAString /Kids [21 0 R] >>"},
        {21, "<< /Parent 20 0 R /T (b) >>"},
        {22, "<< /FT /Tx /T (c) >>"},
        {23, "<< /FT /Tx /T (d) /DA (/Cour 9 Tf) >>"},
    });
    EXPECT_EQ(Field(ObjOf(doc, 21)).GetDefaultAppearance(), nullptr);
    SDF::Obj* from_form = Field(ObjOf(doc, 22)).GetDefaultAppearance();
    ASSERT_NE(from_form, nullptr);
    EXPECT_EQ(from_form->GetAsPDFText(), "/Helv 0 Tf 0 g");
    EXPECT_EQ(Field(ObjOf(doc, 23)).GetDefaultAppearance()->GetAsPDFText(), "/Cour 9 Tf");
}

}  // namespace
}  // namespace kzr::PDF
