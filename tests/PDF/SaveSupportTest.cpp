// The linearized save's support routines: objects and rows in the fixed
// forms of a linearized file, counting and resetting groups, placing objects
// at the next number with their flag bytes, and redirecting the output.
#include "PDF/SaveSupport.h"

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "Filters/TestFilters.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Indirect.h"
#include "SDF/Number.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SaveContext.h"

namespace kzr::PDF {
namespace {

using SDF::Indirect;

// Runs the callback against a writer over a string sink and returns what reached the sink. The
// flush comes before the sink is read, so that bytes the writer may still hold are part of the
// result.
std::string Captured(const std::function<void(Filters::FilterWriter&)>& write) {
    Filters::testing::StringSink sink(5);
    Filters::FilterWriter writer(&sink);
    write(writer);
    writer.Flush();
    return sink.m_out;
}

TEST(LinearizedText, RowsAndObjectsInTheFixedForms) {
    // The expected texts below show the order of the numbers: offset, object number, then
    // generation. Here 17 becomes the row's offset, while 4 shows up only in the object's own
    // header, since a row carries no object number.
    Indirect used(nullptr, nullptr, 17, 4, 0, Indirect::e_used);
    Indirect free_entry(nullptr, nullptr, 0, 0, 65535, Indirect::e_free);
    Indirect moved(nullptr, nullptr, 1000, 5, 0, Indirect::e_used);
    Indirect packed(nullptr, nullptr, 1000, 6, 2, Indirect::e_compressed);
    EXPECT_EQ(Captured([&](auto& w) { WriteXRefEntry(w, used); }), "0000000017 00000 n\r\n");
    EXPECT_EQ(Captured([&](auto& w) { WriteXRefEntry(w, free_entry); }), "0000000000 65535 f\r\n");
    // The shift is subtracted from the offset: 1000 - 100 gives 900.
    EXPECT_EQ(Captured([&](auto& w) { WriteXRefEntryShifted(w, moved, 100); }), "0000000900 00000 n\r\n");
    // Only in-use entries hold file offsets.
    EXPECT_EQ(Captured([&](auto& w) { WriteXRefEntryShifted(w, packed, 100); }), "0000001000 00000 n\r\n");

    // An entry with no target is still written as a whole object, with null as its body.
    EXPECT_EQ(Captured([&](auto& w) { WriteLinearizedObject(w, used); }), "4 0 obj\rnull\rendobj\r");
    Indirect valued(nullptr, nullptr, 0, 9, 3, Indirect::e_used);
    valued.SetRefObj(new SDF::Number(2.5));
    EXPECT_EQ(Captured([&](auto& w) { WriteLinearizedObject(w, valued); }), "9 3 obj\r2.5\rendobj\r");
    valued.ReleaseRefObj();  // an entry outside a document leaves its target to its owner
}

TEST(ObjGroups, CountsSlotsAndNonEmptyGroups) {
    Indirect a(nullptr, nullptr, 0, 1, 0, Indirect::e_used);
    struct Case {
        const char* what;
        std::vector<size_t> sizes;
        UInt32 slots;
        UInt32 groups;
    };
    // A non-empty group takes one slot more than it has objects, and an empty one takes none: {3,
    // 0, 2} gives (3 + 1) + (2 + 1) = 7 slots in 2 groups. An empty first group makes both counts
    // 0, whatever follows it, so {0, 5} does not give 6 and 1.
    const Case cases[] = {
        {"3, 0 and 2 objects", {3, 0, 2}, 7, 2},
        {"first group empty", {0, 5}, 0, 0},
        {"empty list", {}, 0, 0},
        {"one group of one", {1}, 2, 1},
        {"100 and 1", {100, 1}, 103, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjGroupList list;
        // The same entry fills all the places, as the counts depend on the group sizes alone.
        for (size_t n : c.sizes) list.emplace_back(n, &a);
        EXPECT_EQ(CountGroupSlots(&list), c.slots);
        EXPECT_EQ(CountNonEmptyGroups(&list), c.groups);
    }
    // A null list counts as an empty one.
    EXPECT_EQ(CountGroupSlots(nullptr), 0u);
    EXPECT_EQ(CountNonEmptyGroups(nullptr), 0u);
}

TEST(ObjGroups, ResetGenerationsTouchesOnlyEntriesInUse) {
    Indirect used(nullptr, nullptr, 0, 1, 4, Indirect::e_used);
    Indirect free_entry(nullptr, nullptr, 0, 2, 7, Indirect::e_free);
    Indirect packed(nullptr, nullptr, 9, 3, 5, Indirect::e_compressed);
    // The null entry and the empty group must be passed over without ending the walk: the entries
    // after them are checked too.
    ObjGroupList list{{&used, nullptr, &free_entry}, {}, {&packed}};
    ResetGenerations(&list);
    ResetGenerations(nullptr);
    EXPECT_EQ(used.GetGenWord(), 0u);
    EXPECT_EQ(free_entry.GetGenWord(), 7u);
    EXPECT_EQ(packed.GetGenWord(), 5u);  // its index in the stream
}

TEST(SaveContextReset, ClearsTheNumberingAndTheModifiedMarksOfTheListedObjects) {
    Indirect written(nullptr, nullptr, 0, 1, 0, Indirect::e_used | Indirect::kModified | Indirect::kDirty);
    Indirect other(nullptr, nullptr, 0, 2, 0, Indirect::e_used | Indirect::kModified);
    SDF::SaveContext context;
    // Two of the three slots are set, which agrees with m_numbers_set below.
    context.m_numbers = {{3, true}, {-1, false}, {7, true}};
    context.m_numbers_set = 2;
    context.m_counter = 8;
    context.m_objects = {&written, nullptr};
    ResetSaveContext(context);
    // The reset works in place: the table keeps its length and each slot goes back to -1 and
    // unset.
    ASSERT_EQ(context.m_numbers.size(), 3u);
    for (const SDF::SaveNumberSlot& slot : context.m_numbers) {
        EXPECT_EQ(slot.m_number, -1);
        EXPECT_FALSE(slot.m_set);
    }
    EXPECT_EQ(context.m_numbers_set, 0u);
    EXPECT_EQ(context.m_counter, 0u);
    // The object list itself is kept, its null entry included; only the marks on its objects
    // change.
    EXPECT_EQ(context.m_objects.size(), 2u);
    // Only the modified mark goes, and only on the listed objects.
    EXPECT_EQ(written.GetFlags(), Indirect::e_used | Indirect::kDirty);
    EXPECT_TRUE(other.IsModified());
}

class PlaceObjects : public ::testing::Test {
protected:
    // Each test gets a fresh document, because placing objects swaps entries in its
    // cross-reference table. Objects 4 and 5 differ only in their field type, which decides
    // whether a move marks them.
    PlaceObjects()
        : m_doc(testing::OpenObjects({{2, "<</Type/Pages/Kids[]/Count 0>>"},
                                      {3, "(three)"},
                                      {4, "<</Subtype/Widget/FT/Sig>>"},
                                      {5, "<</Subtype/Widget/FT/Tx>>"},
                                      {6, "(six)"}})) {}
    SDF::SDFDocImpl& Impl() { return *m_doc.GetSDFDoc()->GetImpl(); }
    // The entry now at number n. After a swap the same number gives another entry, so the tests
    // fetch their pointers before placing anything.
    Indirect* Slot(UInt32 n) { return Impl().m_xref.Get(n); }

    PDFDoc m_doc;
};

TEST_F(PlaceObjects, GivesTheNextNumberAndCarriesTheFlagBytes) {
    // One byte per object number, each ten times its index, so that a byte shows which number it
    // came from.
    std::vector<UInt8> flags = {0, 10, 20, 30, 40, 50, 60};
    Indirect* six = Slot(6);
    Indirect* three = Slot(3);
    UInt32 next = 3;
    EXPECT_TRUE(PlaceObjectNext(next, *six, Impl(), flags));
    EXPECT_EQ(next, 4u);
    EXPECT_EQ(Slot(3), six);
    // The move is a swap: the object that held number 3 takes the vacated number 6, and nothing
    // between them shifts.
    EXPECT_EQ(Slot(6), three);
    // The bytes follow their objects: 60 goes from index 6 to 3, and 30 from 3 to 6.
    EXPECT_EQ(flags[3], 60);
    EXPECT_EQ(flags[6], 30);
    EXPECT_TRUE(six->IsModified());

    // Already placed: false, nothing moves.
    EXPECT_FALSE(PlaceObjectNext(next, *six, Impl(), flags));
    EXPECT_EQ(next, 4u);
    EXPECT_EQ(Slot(3), six);

    // At the next number: only the counter moves.
    Indirect* four = Slot(4);
    EXPECT_TRUE(PlaceObjectNext(next, *four, Impl(), flags));
    EXPECT_EQ(next, 5u);
    EXPECT_EQ(Slot(4), four);
    // Its number did not change, so it is not marked modified.
    EXPECT_FALSE(four->IsModified());
}

TEST_F(PlaceObjects, MarksASignatureWidgetThatItMoves) {
    std::vector<UInt8> flags;  // grows to cover the numbers it swaps
    // Both widgets lie above the next number, so each placement below is a real swap: 4 with 2,
    // then 5 with 3.
    UInt32 next = 2;
    Indirect* sig = Slot(4);
    Indirect* text_field = Slot(5);
    EXPECT_TRUE(PlaceObjectNext(next, *sig, Impl(), flags));
    EXPECT_TRUE(sig->IsMarked());
    EXPECT_EQ(sig->GetObjNum(), 2u);
    EXPECT_TRUE(PlaceObjectNext(next, *text_field, Impl(), flags));
    EXPECT_FALSE(text_field->IsMarked());
    EXPECT_EQ(text_field->GetObjNum(), 3u);
    // The highest number swapped is 5, so indexes 0 to 5 are needed.
    EXPECT_EQ(flags.size(), 6u);
}

TEST_F(PlaceObjects, MoveToNextWithinTheTableOnly) {
    std::vector<UInt8> flags(7, 0);
    UInt32 next = 6;
    // The object is already at the next number, so only the counter advances.
    MoveToNext(next, 6, Impl(), flags);
    EXPECT_EQ(next, 7u);
    next = 2;
    // Number 99 lies outside the table. The call must throw before it changes anything: the
    // counter stays at 2 and the flag bytes are not grown to reach 99.
    EXPECT_THROW(MoveToNext(next, 99, Impl(), flags), Common::Exception);
    EXPECT_EQ(next, 2u);
    EXPECT_EQ(flags.size(), 7u);
}

// A filter that counts its deletions.
class TracedFilter : public Filters::MemoryFilter {
public:
    TracedFilter(int& deleted) : MemoryFilter(64, false), m_deleted(deleted) {}
    ~TracedFilter() override { ++m_deleted; }

private:
    // Refers to the test's counter, which must outlive the filter because the destructor writes to
    // it.
    int& m_deleted;
};

TEST(OutputRedirect, HoldsTheOutputAsideAndGivesItBack) {
    // Declared before the slot, so that it is destroyed after any filter the slot still owns.
    int deleted = 0;
    Filters::FilterPtr slot = std::make_unique<TracedFilter>(deleted);
    Filters::Filter* original = slot.get();
    {
        // The guard works on the caller's slot itself, so the changes show through slot.get(). The
        // slot has to outlive the guard, whose destructor may still put the original back.
        OutputRedirectGuard guard(slot);
        guard.RedirectOutput(std::make_unique<TracedFilter>(deleted));
        EXPECT_NE(slot.get(), original);
        EXPECT_FALSE(guard.IsRestored());
        // A second redirection replaces the first; the original stays held.
        guard.RedirectOutput(std::make_unique<TracedFilter>(deleted));
        EXPECT_EQ(deleted, 1);
        guard.RestoreOutput();
        EXPECT_EQ(slot.get(), original);
        // Restoring deletes the second replacement, as the first went when it was replaced.
        EXPECT_EQ(deleted, 2);
        guard.RestoreOutput();  // nothing more
        EXPECT_EQ(slot.get(), original);
    }
    // After an explicit restore the guard's destructor has nothing left to do: no further
    // deletion, and the original is still in the slot.
    EXPECT_EQ(deleted, 2);
    {
        // Left without restoring (an exception on the way): the guard restores.
        OutputRedirectGuard guard(slot);
        guard.RedirectOutput(std::make_unique<TracedFilter>(deleted));
    }
    EXPECT_EQ(slot.get(), original);
    EXPECT_EQ(deleted, 3);
    {
        // Without a redirection nothing is held aside, and the destructor must not overwrite the
        // slot with an empty pointer.
        OutputRedirectGuard untouched(slot);
    }
    EXPECT_EQ(slot.get(), original);
    slot.reset();
    // Three replacements and the original make four, so each filter was deleted exactly once.
    EXPECT_EQ(deleted, 4);
}

}  // namespace
}  // namespace kzr::PDF
