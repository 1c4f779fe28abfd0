// Parked undo steps: a group of older steps written to a temporary file by a
// task on its own thread and read back exactly (on the calling thread, by a
// prefetch task, before an incremental save, when a new step cuts through
// the group); and a document closed, saved or cut back while its group is
// being written, over many rounds (run under the address and leak checkers).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Common/ProcessIdentity.h"
#include "SDF/TempFile.h"
#include "SDF/UndoTestUtil.h"

namespace kzr::SDF {
namespace {

using test::OpenBytes;
using test::Serialise;
using test::U;
using test::UndoEdits;
using test::UndoFixture;
using test::WaitForUndoTasks;
using List = CompressedSnapshotList;

// Temporary files of this process that hold parked steps.
int ParkedFiles() {
    // The process part of the name keeps files of other running processes out of the count.
    const std::string prefix = "Kzr-" + GetProcessInstanceId();
    std::error_code ec;
    int count = 0;
    // With an error code, a folder that cannot be opened gives an empty range and a count of 0
    // instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(GetTempSubfolderPath(), ec)) {
        const std::string name = entry.path().filename().string();
        // The size is tested first because size() - 5 is unsigned and would wrap for a shorter
        // name.
        if (name.rfind(prefix, 0) == 0 && name.size() > 5 && name.compare(name.size() - 5, 5, ".temp") == 0) ++count;
    }
    return count;
}

// Copies the bytes out, so that they can still be compared after the step was parked and read
// back. A parked step has no data and gives "".
std::string Bytes(const List::Snapshot& step) {
    if (step.data.Empty()) return std::string();
    const auto data = step.data.Data();
    return std::string(reinterpret_cast<const char*>(data.first), data.second);
}

// Each step adds a stream of `size` bytes, so that every step has bytes to park.
void AddStreamSteps(SDFDoc& doc, List& list, int steps, std::size_t size) {
    for (int i = 0; i < steps; ++i) {
        // The fill depends on i, so steps mixed up on reading back would not compare equal.
        const std::string data = test::Filler(size, static_cast<char>(i));
        Indirect* stream = CreateIndirectStream(doc, reinterpret_cast<const UInt8*>(data.data()), data.size());
        test::ListOf(doc)->PushBack(stream);
        list.TakeSnapshot();
    }
}

// Builds a history of steps 0 to 10: the opened document and one step for each of ten edits.
// m_states[i] and m_bytes[i] describe step i, recorded while nothing was parked, and are what
// later results are compared with.
class UndoCompressTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_doc = OpenBytes(UndoFixture(false));
        m_list = &m_doc->EnableUndo();
        // Taken before the first edit, so that index 0 is the document as opened.
        m_states.push_back(Serialise(*m_doc));
        for (const auto& edit : UndoEdits()) {
            edit.apply(*m_doc);
            m_list->TakeSnapshot();
            m_states.push_back(Serialise(*m_doc));
        }
        for (UInt32 i = 0; i < m_list->GetCount(); ++i) m_bytes.push_back(Bytes(m_list->GetSnapshot(i)));
        m_in_memory = m_list->GetDataInMemory();
        m_files_before = ParkedFiles();
    }

    // Runs before the members are destroyed, so the document goes when no task is at work on it.
    void TearDown() override { EXPECT_TRUE(WaitForUndoTasks()); }

    // Parks steps 1-8 and waits until they are on disk.
    void Park() {
        // Of the ten steps after the base, the newest two stay in memory, which leaves 1 to 8.
        ASSERT_EQ(m_list->CompressOlderThan(2), 8u);
        ASSERT_TRUE(WaitForUndoTasks());
        ASSERT_EQ(m_list->GetGroupCount(), 1u);
        ASSERT_EQ(m_list->GetGroupState(0), List::kCompressed);
    }

    // Both ends are included. A step is back when its storage flag is cleared and its bytes equal
    // the recorded ones.
    void ExpectBytesBack(UInt32 first, UInt32 last) {
        for (UInt32 i = first; i <= last; ++i) {
            const List::Snapshot& step = m_list->GetSnapshot(i);
            EXPECT_FALSE(step.kind.load() & List::eInGroupStorage) << i;
            EXPECT_EQ(Bytes(step), m_bytes[i]) << "step " << i;
        }
    }

    std::unique_ptr<SDFDoc> m_doc;
    // Comes from m_doc and must not be used after the document is gone.
    List* m_list = nullptr;
    std::vector<std::map<UInt32, std::string>> m_states;
    std::vector<std::string> m_bytes;
    UInt64 m_in_memory = 0;
    int m_files_before = 0;
};

TEST_F(UndoCompressTest, ParkedStepsComeBackExactly) {
    Park();
    // Sums steps 9 and 10, which must then account for all the data in memory.
    UInt64 kept = 0;
    for (UInt32 i = 1; i < m_list->GetCount(); ++i) {
        const List::Snapshot& step = m_list->GetSnapshot(i);
        if (i <= 8) {
            EXPECT_TRUE(step.kind.load() & List::eInGroupStorage) << i;
            EXPECT_TRUE(step.data.Empty()) << i;
        } else {
            kept += step.data_size;
        }
    }
    EXPECT_EQ(m_list->GetDataInMemory(), kept);
    // The eight steps share one file.
    EXPECT_EQ(ParkedFiles(), m_files_before + 1);

    // Moving through parked steps needs no bytes back.
    for (Int32 i : {0, 5, 10, 3}) {
        m_list->MoveTo(i);
        EXPECT_EQ(Serialise(*m_doc), m_states[i]) << i;
    }
    EXPECT_EQ(m_list->GetGroupCount(), 1u);

    m_list->LoadCompressedGroups(1);
    EXPECT_EQ(m_list->GetGroupCount(), 0u);
    ExpectBytesBack(1, 10);
    EXPECT_EQ(m_list->GetDataInMemory(), m_in_memory);
    EXPECT_EQ(ParkedFiles(), m_files_before);
}

TEST_F(UndoCompressTest, PrefetchReadsBackOnATask) {
    Park();
    // Too far behind the target: left parked.
    m_list->PrefetchDecompression(11);
    ASSERT_TRUE(WaitForUndoTasks());
    EXPECT_EQ(m_list->GetGroupState(0), List::kCompressed);
    m_list->PrefetchDecompression(9);
    ASSERT_TRUE(WaitForUndoTasks());
    // The bytes are back, but the group stays listed until LoadCompressedGroups takes it off.
    EXPECT_EQ(m_list->GetGroupState(0), List::kDecompressed);
    ExpectBytesBack(1, 8);
    EXPECT_EQ(m_list->GetDataInMemory(), m_in_memory);
    m_list->LoadCompressedGroups(1);
    EXPECT_EQ(m_list->GetGroupCount(), 0u);
    ExpectBytesBack(1, 8);
}

TEST_F(UndoCompressTest, AnIncrementalSaveReadsParkedStepsBack) {
    Park();
    // The save at step 9 has to write the parked increments 1 to 8, so it needs their bytes.
    m_list->MoveTo(9);
    const std::string file = test::SaveToString(*m_doc, SDFDoc::e_incremental);
    EXPECT_EQ(m_list->GetGroupCount(), 0u);
    test::ScratchDir dir;
    EXPECT_EQ(test::QpdfCheckBytes(dir, file), "");
    std::unique_ptr<SDFDoc> reopened = OpenBytes(file);
    EXPECT_EQ(Serialise(*reopened), m_states[9]);
}

TEST_F(UndoCompressTest, ANewStepCuttingThroughAGroupKeepsTheEarlierSteps) {
    Park();
    // Step 4 lies inside the group. The new step drops 5 to 10, leaving 0 to 4 and itself, six in
    // all; the group cannot stay as it is, so 1 to 4 return to memory.
    m_list->MoveTo(4);
    m_doc->GetObj(8)->SetString(U("new branch"));
    m_list->TakeSnapshot();
    EXPECT_EQ(m_list->GetCount(), 6u);
    EXPECT_EQ(m_list->GetGroupCount(), 0u);
    ExpectBytesBack(1, 4);
    for (Int32 i = 4; i >= 0; --i) {
        m_list->MoveTo(i);
        EXPECT_EQ(Serialise(*m_doc), m_states[i]) << i;
    }
    EXPECT_EQ(ParkedFiles(), m_files_before);
}

// What happens to the document right after its steps were handed to the task.
enum class Then { Close, LoadBack, CutBack, FullSave, Prefetch };

TEST(UndoCompressRace, DocumentsGoWhileTheirStepsAreParked) {
    const int files_before = ParkedFiles();
    const std::string fixture = UndoFixture(false);
    // The remainder by 4 picks the delay and round / 4 % 5 the action, so the 20 pairs come up six
    // times each. Round 13 gives 1 and 3: a yield, then a full save.
    for (int round = 0; round < 120; ++round) {
        std::unique_ptr<SDFDoc> doc = OpenBytes(fixture);
        List& list = doc->EnableUndo();
        AddStreamSteps(*doc, list, 5, 40000);
        std::vector<std::string> bytes;
        for (UInt32 i = 0; i < list.GetCount(); ++i) bytes.push_back(Bytes(list.GetSnapshot(i)));
        const auto state = Serialise(*doc);
        ASSERT_EQ(list.CompressOlderThan(0), 5u);
        switch (round % 4) {
            case 1: std::this_thread::yield(); break;
            // The waits grow with the round, from 52 to 168 microseconds here and from 421 to 1233
            // in the next case, so that the action meets the writing task at different points.
            case 2: std::this_thread::sleep_for(std::chrono::microseconds(50 + round)); break;
            case 3: std::this_thread::sleep_for(std::chrono::microseconds(400 + 7 * round)); break;
            default: break;
        }
        switch (static_cast<Then>(round / 4 % 5)) {
            case Then::Close:
                // Nothing to do here: the reset at the end of the round closes the document.
                break;
            case Then::LoadBack:
                list.LoadCompressedGroups(1);
                for (UInt32 i = 1; i < list.GetCount(); ++i) ASSERT_EQ(Bytes(list.GetSnapshot(i)), bytes[i]) << round;
                break;
            case Then::CutBack:
                list.MoveTo(2);
                doc->GetObj(4)->SetString(U("cut"));
                list.TakeSnapshot();
                // Steps 3 to 5 fall to the cut; 1 and 2 must be whole again even if the group was
                // still being written.
                for (UInt32 i = 1; i <= 2; ++i) ASSERT_EQ(Bytes(list.GetSnapshot(i)), bytes[i]) << round;
                break;
            case Then::FullSave: {
                const std::string file = test::SaveToString(*doc, SDFDoc::e_no_object_streams);
                // A full save replaces the history with one base step, whatever was parked.
                ASSERT_EQ(list.GetCount(), 1u);
                ASSERT_EQ(Serialise(*OpenBytes(file)), state) << round;
                break;
            }
            case Then::Prefetch:
                list.PrefetchDecompression(1);
                break;
        }
        doc.reset();
    }
    // Wait first: a task still running could hold a file that the count below would find.
    EXPECT_TRUE(WaitForUndoTasks());
    EXPECT_EQ(ParkedFiles(), files_before);
}

}  // namespace
}  // namespace kzr::SDF
