// The undo history: a chain of edits of every kind, each taken as a step,
// undone and redone to byte-identical objects at every step (from a classic
// table and from object streams); jumps; a new step after undo dropping the
// redo branch; changes not taken into a step dropped by a move; the
// transitions' reports; truncation and the saved index; increment data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "SDF/UndoTestUtil.h"

namespace kzr::SDF {
namespace {

using test::Describe;
using test::OpenBytes;
using test::Serialise;
using test::U;
using test::UndoEdits;
using test::UndoFixture;
using States = std::vector<std::map<UInt32, std::string>>;

// Parameterised on how the fixture file stores its objects: GetParam() goes straight to
// UndoFixture, so false gives a classic table and true gives object streams. Each test starts with
// the whole edit chain already applied and the history at its newest step.
class UndoChainTest : public ::testing::TestWithParam<bool> {
protected:
    // Serialises once before any edit and once after each step, so m_states[i] is the document as
    // it stood at history index i. The ten edits of UndoEdits give eleven states, 0 to 10. The
    // index check runs before the push, when m_states.size() is still the number the new step must
    // have.
    void SetUp() override {
        m_doc = OpenBytes(UndoFixture(GetParam()));
        m_list = &m_doc->EnableUndo();
        m_states.push_back(Serialise(*m_doc));
        for (const auto& edit : UndoEdits()) {
            edit.apply(*m_doc);
            std::unique_ptr<iSnapshotTransition> step = m_list->TakeSnapshot();
            ASSERT_FALSE(step->IsUnchanged()) << edit.what;
            ASSERT_EQ(step->GetNewState().index, static_cast<Int32>(m_states.size())) << edit.what;
            m_states.push_back(Serialise(*m_doc));
            // Compares with the state pushed just before. An edit that left the serialised form
            // unchanged would let the later comparisons pass even if undoing it did nothing.
            ASSERT_NE(m_states.back(), m_states[m_states.size() - 2]) << edit.what;
        }
    }

    // Checks the position first, then the content. A failed ASSERT leaves only this helper, so the
    // calling test carries on with its next step.
    void ExpectAt(Int32 index) {
        ASSERT_EQ(m_list->GetCurrentIndex(), index);
        const auto now = Serialise(*m_doc);
        EXPECT_EQ(now, m_states[index]) << "step " << index << ": " << Describe(m_states[index], now);
    }

    std::unique_ptr<SDFDoc> m_doc;
    // Points at the list that EnableUndo returned by reference; it is not owned here.
    CompressedSnapshotList* m_list = nullptr;
    States m_states;
};

TEST_P(UndoChainTest, UndoAndRedoGiveTheSameBytesAtEveryStep) {
    const Int32 last = static_cast<Int32>(m_states.size()) - 1;
    // SetUp leaves the history at index 10, so the first Undo must land on 9 and the tenth on 0. A
    // further Undo then has nowhere to go and returns false.
    for (Int32 i = last - 1; i >= 0; --i) {
        ASSERT_TRUE(m_list->Undo());
        ExpectAt(i);
    }
    EXPECT_FALSE(m_list->Undo());
    for (Int32 i = 1; i <= last; ++i) {
        ASSERT_TRUE(m_list->Redo());
        ExpectAt(i);
    }
    EXPECT_FALSE(m_list->Redo());
}

TEST_P(UndoChainTest, JumpsInEitherDirection) {
    // Covers long and short jumps both ways, a move to the index already current (5, 5), and the
    // full span from 0 to 10 in one call.
    for (Int32 target : {0, 7, 2, 10, 5, 5, 1, 9, 0, 10}) {
        m_list->MoveTo(target);
        ExpectAt(target);
    }
    // Valid targets run from 0 to 10, so these are the first values outside each end. Both must
    // throw rather than be clamped.
    EXPECT_THROW(m_list->MoveTo(11), Common::Exception);
    EXPECT_THROW(m_list->MoveTo(-1), Common::Exception);
}

TEST_P(UndoChainTest, ANewStepAfterUndoDropsTheRedoBranch) {
    m_list->MoveTo(4);
    // In the recorded chain object 8 is first edited at step 9, so at index 4 it still holds its
    // fixture text and this edit is a real change.
    m_doc->GetObj(8)->SetString(U("a different future"));
    std::unique_ptr<iSnapshotTransition> step = m_list->TakeSnapshot();
    EXPECT_EQ(step->GetNewState().index, 5);
    // Indexes 0 to 4 plus the new 5 make six; the former steps 5 to 10 are gone.
    EXPECT_EQ(m_list->GetCount(), 6u);
    // m_states[5] describes the dropped branch, so the new step 5 needs its own reference copy.
    // States 0 to 4 are shared by both branches and remain valid for ExpectAt.
    const auto branch = Serialise(*m_doc);
    EXPECT_FALSE(m_list->Redo());
    m_list->MoveTo(4);
    ExpectAt(4);
    m_list->MoveTo(5);
    EXPECT_EQ(Serialise(*m_doc), branch);
    for (Int32 i = 3; i >= 0; --i) {
        m_list->MoveTo(i);
        ExpectAt(i);
    }
}

TEST_P(UndoChainTest, AMoveDropsChangesNoStepHolds) {
    m_list->MoveTo(3);
    m_doc->GetObj(4)->SetString(U("never taken"));
    // Also adds a new object number. Serialise walks every entry in use, so the dictionary would
    // show up as an extra object if the move left it behind.
    SDFDoc::CreateIndirectDict(*m_doc)->Put(Name("Lost"), new Number(1));
    // The target equals the current index, yet the move must still restore the objects.
    m_list->MoveTo(3);
    ExpectAt(3);
    // No step up to 8 touches object 7, so the edit would still be visible at index 8 if moving
    // forward kept it.
    m_doc->GetObj(7)->SetString(U("never taken either"));
    m_list->MoveTo(8);
    ExpectAt(8);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, UndoChainTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ObjectStreams" : "ClassicTable";
                         });

TEST(UndoSteps, ObjectsAreReadBackFromTheIncrement) {
    std::unique_ptr<SDFDoc> doc = OpenBytes(UndoFixture(false));
    CompressedSnapshotList& list = doc->EnableUndo();
    // Read before the step is taken, because the first increment is expected to start exactly at
    // this length.
    const UInt64 base = list.GetBaseLength();
    doc->GetObj(7)->SetString(U("moved"));
    list.TakeSnapshot();
    const CompressedSnapshotList::Snapshot& step = list.GetSnapshot(1);
    EXPECT_EQ(step.start, base);
    EXPECT_GT(step.data_size, 0u);
    EXPECT_EQ(list.GetDataInMemory(), step.data_size);
    bool found = false;
    for (const ChangeRecord& record : step.records) {
        if (record.obj_num != 7) continue;
        found = true;
        // The object was already in the file, so the record must hold an earlier entry to go back
        // to.
        EXPECT_EQ(record.before.missing, 0);
        EXPECT_EQ(record.after.flags & Indirect::kTypeMask, UInt32{Indirect::e_used});
        // Relative to the increment: the object's bytes start there.
        EXPECT_EQ(static_cast<UInt64>(record.after.offset) + step.start, doc->GetObj(7)->GetOffset());
        const auto bytes = step.data.Data();
        const std::string text(reinterpret_cast<const char*>(bytes.first), bytes.second);
        // Six characters are enough to show that the offset lands on the object's header, "7 0
        // obj".
        EXPECT_EQ(text.compare(static_cast<std::size_t>(record.after.offset), 6, "7 0 ob"), 0) << text;
    }
    EXPECT_TRUE(found);
    // Dropped from memory and loaded again: it comes from the increment.
    doc->GetObj(7)->ReleaseRefObj();
    doc->GetObj(7)->GetRefObj();
    UString text;
    doc->GetObj(7)->GetAsPDFText(text);
    EXPECT_EQ(text.ConvertToUtf8(), "moved");
}

TEST(UndoSteps, TransitionsReportWhatHappened) {
    std::unique_ptr<SDFDoc> doc = OpenBytes(UndoFixture(false));
    CompressedSnapshotList& list = doc->EnableUndo();
    EXPECT_EQ(list.GetState().index, 0);

    // Nothing modified: an empty step.
    std::unique_ptr<iSnapshotTransition> empty = list.TakeSnapshot();
    EXPECT_NE(dynamic_cast<NullTransition*>(empty.get()), nullptr);
    EXPECT_TRUE(empty->HasState());
    EXPECT_TRUE(empty->IsUnchanged());
    // An empty step still occupies an index: the base state is 0 and this step is 1.
    EXPECT_EQ(list.GetCount(), 2u);
    EXPECT_TRUE(list.GetSnapshot(1).kind.load() & CompressedSnapshotList::eEmptySnapshot);

    // A step taken before a save is reused by the next empty one.
    doc->GetObj(4)->SetString(U("x"));
    list.PrepareIncrementalSave(SDFDoc::e_incremental);
    // The save preparation stores the edit as index 2, but GetState keeps reporting 1 until the
    // next TakeSnapshot. That call finds nothing new, adds no entry and makes 2 the reported
    // state.
    EXPECT_EQ(list.GetCount(), 3u);
    EXPECT_EQ(list.GetState().index, 1) << "an automatic step is skipped in the state";
    std::unique_ptr<iSnapshotTransition> reuse = list.TakeSnapshot();
    EXPECT_TRUE(reuse->IsUnchanged());
    EXPECT_EQ(list.GetCount(), 3u);
    EXPECT_EQ(list.GetState().index, 2);

    // A document that needs a full save cannot take an increment.
    SDFDoc fresh;
    CompressedSnapshotList& none = fresh.EnableUndo();
    SDFDoc::CreateIndirectDict(fresh);
    std::unique_ptr<iSnapshotTransition> refused = none.TakeSnapshot();
    EXPECT_NE(dynamic_cast<SnapStateTransition*>(refused.get()), nullptr);
    EXPECT_TRUE(refused->IsUnchanged());
    // The refused snapshot adds nothing, so only the base state remains. Calling SaveUndoIncrement
    // directly then exposes the condition as an exception.
    EXPECT_EQ(none.GetCount(), 1u);
    try {
        fresh.GetImpl()->SaveUndoIncrement(none);
        ADD_FAILURE() << "no failure";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "cannot perform incremental save");
        EXPECT_STREQ(e.GetConditionalExpression(), "!IsFullSaveRequired()");
    }
}

TEST(UndoSteps, EnablingTakesUnsavedChangesAsTheFirstStep) {
    std::unique_ptr<SDFDoc> doc = OpenBytes(UndoFixture(false));
    const auto original = Serialise(*doc);
    doc->GetObj(9)->SetString(U("before undo existed"));
    const auto edited = Serialise(*doc);
    CompressedSnapshotList& list = doc->EnableUndo();
    // A second call must hand back the same list, not start a new history.
    EXPECT_EQ(&list, &doc->EnableUndo());
    // Index 0 is the file as opened and index 1 the edit made before undo was enabled.
    EXPECT_EQ(list.GetCount(), 2u);
    list.MoveTo(0);
    EXPECT_EQ(Serialise(*doc), original);
    list.MoveTo(1);
    EXPECT_EQ(Serialise(*doc), edited);
}

class Discards : public iSnapshotListener {
public:
    // Keeps the indexes in the order of the calls, so a test can check the order of discarding as
    // well as the set.
    void OnSnapshotDiscarded(const SnapshotState& state) override { indexes.push_back(state.index); }
    std::vector<Int32> indexes;
};

TEST(UndoSteps, TruncationAndTheSavedIndex) {
    test::ScratchDir dir;
    const std::string path = dir.File("t.pdf");
    test::WriteFile(path, UndoFixture(false));
    std::unique_ptr<SDFDoc> doc = test::OpenPath(path);
    CompressedSnapshotList& list = doc->EnableUndo();
    Discards discards;
    list.AddListener(&discards);
    // Steps 1 to 4 hold "v0" to "v3", so index n holds "v" followed by n - 1.
    for (int i = 0; i < 4; ++i) {
        doc->GetObj(4)->SetString(U("v" + std::to_string(i)));
        list.TakeSnapshot();
    }
    doc->Save(U(path), SDFDoc::e_incremental, nullptr, "%PDF-1.7");
    EXPECT_EQ(list.GetSavedIndex(), 4);
    const auto saved = Serialise(*doc);

    // At the current index: nothing changes.
    list.TruncateAfter(4);
    EXPECT_EQ(list.GetCount(), 5u);
    EXPECT_EQ(list.GetSavedIndex(), 4);
    EXPECT_TRUE(discards.indexes.empty());

    // Below the saved index: the file's step is no longer known.
    list.TruncateAfter(2);
    EXPECT_EQ(list.GetCount(), 3u);
    EXPECT_EQ(list.GetCurrentIndex(), 2);
    EXPECT_EQ(list.GetSavedIndex(), -2);
    // Steps are reported from the newest down, and the step truncated to is not among them.
    EXPECT_EQ(discards.indexes, (std::vector<Int32>{4, 3}));
    // The listener is a local declared after doc and so destroyed before it; the list must not
    // keep its address.
    list.RemoveListener(&discards);

    // The next incremental save still lists what differs from the file.
    doc->Save(U(path), SDFDoc::e_incremental, nullptr, "%PDF-1.7");
    EXPECT_EQ(test::QpdfCheck(path), "");
    std::unique_ptr<SDFDoc> reopened = test::OpenPath(path);
    // The file on disk held "v3" from the first save, while the document is back at index 2 with
    // "v1". The second increment must therefore write object 4 even though its step is older than
    // the saved one.
    EXPECT_EQ(Serialise(*reopened), Serialise(*doc));
    EXPECT_NE(Serialise(*reopened), saved);
}

TEST(IncrementalSaveData, ReadsExactlyTheBytesAsked) {
    const std::string bytes = "0123456789";
    Filters::ExtBufInputFilter input(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    input.Seek(2, Filters::e_begin);
    // Reading starts at the filter's current position: five bytes from offset 2 are "23456". The
    // 77 is only stored as the start and does not move the read.
    IncrementalSaveData data = IncrementalSaveData::FromFilter(input, 77, 5);
    EXPECT_EQ(data.Start(), 77u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.Data().first), data.Data().second), "23456");

    struct Case {
        UInt64 count;
        const char* message;
    };
    // After seeking to 7 only three of the ten bytes remain, so asking for 4 falls short. The
    // second count is 2^32, one more than 32 bits can hold; it must be rejected for its size, not
    // reported as a short read.
    for (const Case& c : {Case{4, "Unable to read sufficient data from filter"},
                          Case{UInt64{0x100000000}, "Incremental save is too large"}}) {
        // Repositions for each case, so the result does not depend on how far the previous attempt
        // read.
        input.Seek(7, Filters::e_begin);
        try {
            IncrementalSaveData::FromFilter(input, 0, c.count);
            ADD_FAILURE() << c.message;
        } catch (const Common::Exception& e) {
            EXPECT_STREQ(e.GetMessage(), c.message);
        }
    }
}

}  // namespace
}  // namespace kzr::SDF
