// A linearized save of a document with an undo history keeps one base step:
// the linearized file, which later steps undo back to; one that fails keeps
// the history it found.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/LinearizedWrite.h"
#include "SDF/SaveFailureUtil.h"
#include "SDF/UndoTestUtil.h"

namespace kzr::PDF {
namespace {

using SDF::CompressedSnapshotList;
using SDF::SDFDoc;
using SDF::SDFLinarDoc;

// Each test edits a document with undo switched on, saves it linearized and compares serialised
// states to see what the history still holds. Four edits give five steps, counting the starting
// state, and the save is made from step 3, so there are steps on both sides of it. A save that
// succeeds reduces them to one; a save stopped by its progress object must leave all five
// reachable. The linearizer is installed before anything is saved.
TEST(UndoLinearized, TheLinearizedFileIsTheNewBase) {
    InstallLinearizer();
    const std::string fixture = SDF::test::UndoFixture(false);
    const auto doc = SDFLinarDoc::OpenBuffer(reinterpret_cast<const UInt8*>(fixture.data()), fixture.size());
    CompressedSnapshotList& list = doc->EnableUndo();
    const auto edits = SDF::test::UndoEdits();
    for (int i = 0; i < 4; ++i) {
        edits[i].apply(*doc);
        list.TakeSnapshot();
    }
    list.MoveTo(3);

    const UInt8* data = nullptr;
    UInt64 size = 0;
    doc->Save(data, size, SDFDoc::e_linear_layout | SDFDoc::e_no_object_streams, nullptr, "%PDF-1.7");
    const std::string file(reinterpret_cast<const char*>(data), size);
    SDF::test::ScratchDir dir;
    EXPECT_EQ(SDF::test::QpdfCheckBytes(dir, file), "");
    // The step beyond the current one goes as well: the fourth edit can't be redone after the
    // save.
    EXPECT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list.GetBaseLength(), file.size());

    // Linearizing may renumber objects: the steps after it start from the
    // document as written.
    const auto base = SDF::test::Serialise(*doc);
    std::unique_ptr<SDFDoc> reopened = SDF::test::OpenBytes(file);
    EXPECT_EQ(SDF::test::Serialise(*reopened), base);
    EXPECT_EQ(doc->GetRoot()->FindObj(SDF::Name("Extra"))->FindObj(SDF::Name("Value"))->GetNumber(), 1.0)
        << "the step saved";
    doc->GetRoot()->Put(SDF::Name("Lang"), new SDF::Str("en"));
    // The checks below need a step 1 to move to, so the test ends here if the edit wasn't noticed.
    ASSERT_FALSE(list.TakeSnapshot()->IsUnchanged());
    const auto later = SDF::test::Serialise(*doc);
    list.MoveTo(0);
    EXPECT_EQ(SDF::test::Serialise(*doc), base);
    list.MoveTo(1);
    EXPECT_EQ(SDF::test::Serialise(*doc), later);
}

// A linearized save that fails, with or without object streams, leaves the
// history as it was: every step, the current one, and moving between them.
TEST(UndoLinearized, AFailedSaveLeavesTheHistoryAsItWas) {
    InstallLinearizer();
    const std::string fixture = SDF::test::UndoFixture(false);
    const auto edits = SDF::test::UndoEdits();
    for (const UInt32 flags : {UInt32{SDFDoc::e_linear_layout | SDFDoc::e_no_object_streams},
                               UInt32{SDFDoc::e_linear_layout}}) {
        UInt32 failures = 0;
        // Each pass stops the save one step later, on a new document, because the successful save
        // at the end of a pass cuts the history down.
        for (UInt32 stop = 1; stop < 200; ++stop) {
            SCOPED_TRACE("flags " + std::to_string(flags) + ", stopped at step " + std::to_string(stop));
            const auto doc = SDFLinarDoc::OpenBuffer(reinterpret_cast<const UInt8*>(fixture.data()), fixture.size());
            CompressedSnapshotList& list = doc->EnableUndo();
            for (int i = 0; i < 4; ++i) {
                edits[i].apply(*doc);
                list.TakeSnapshot();
            }
            std::vector<std::map<UInt32, std::string>> states;
            // The expected states are recorded before the failure, by visiting each of the five
            // steps once.
            for (Int32 i = 0; i < 5; ++i) {
                list.MoveTo(i);
                states.push_back(SDF::test::Serialise(*doc));
            }
            list.MoveTo(3);
            SDF::test::StopAtStep progress(stop);
            const UInt8* data = nullptr;
            UInt64 size = 0;
            try {
                doc->Save(data, size, flags, &progress, "%PDF-1.7");
                // A save that gets through has fewer steps than stop, so there is no later point
                // left to try.
                break;
            } catch (const Common::Exception&) {
                ++failures;
            }
            ASSERT_EQ(list.GetCount(), 5u);
            ASSERT_EQ(list.GetCurrentIndex(), 3);
            // The jumps reach the first and the last step and run in both directions, and end on 3
            // so that the next save starts from the same step as the failed one.
            for (Int32 i : {3, 0, 4, 1, 3}) {
                list.MoveTo(i);
                ASSERT_EQ(SDF::test::Serialise(*doc), states[static_cast<std::size_t>(i)]) << "step " << i;
            }
            // The same document must still save after the failure, and only now does its history
            // shrink.
            doc->Save(data, size, flags, nullptr, "%PDF-1.7");
            EXPECT_EQ(list.GetCount(), 1u);
            EXPECT_EQ(list.GetBaseLength(), size);
        }
        // Without this the test would pass even if the very first save went through and nothing
        // had been checked.
        EXPECT_GT(failures, 3u) << flags;
    }
}

}  // namespace
}  // namespace kzr::PDF
