// Saves of a document with an undo history: a full save keeps one base step
// (the file written) that later steps undo back to; an incremental save
// writes the increments the file lacks behind its unchanged bytes, to the
// document's own file, to memory and as the update alone; qpdf checks every
// file, and each reopens with the objects of the step saved.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "CorpusManifest.h"
#include "SDF/SaveFailureUtil.h"
#include "SDF/UndoTestUtil.h"
#include "Support/Missing.h"

namespace kzr::SDF {
namespace {

using test::Describe;
using test::OpenBytes;
using test::OpenPath;
using test::QpdfCheck;
using test::ReadFile;
using test::Serialise;
using test::U;
using test::UndoEdits;
using test::UndoFixture;
using test::WriteFile;
using States = std::vector<std::map<UInt32, std::string>>;

// How a test saves: the bytes of the complete file afterwards.
enum class Target { OwnFile, Buffer, BufferDataOnly };

struct SaveCase {
    const char* name;
    Target target;
    bool object_streams;
};

class UndoSaveTest : public ::testing::TestWithParam<SaveCase> {
protected:
    void SetUp() override {
        m_path = m_dir.File("doc.pdf");
        m_original = UndoFixture(GetParam().object_streams);
        WriteFile(m_path, m_original);
        m_doc = OpenPath(m_path);
        m_list = &m_doc->EnableUndo();
        m_file = m_original;
    }

    void Step(UInt32 first_edit, UInt32 count) {
        const auto edits = UndoEdits();
        for (UInt32 i = first_edit; i < first_edit + count; ++i) {
            edits.at(i).apply(*m_doc);
            m_list->TakeSnapshot();
        }
    }

    // Saves incrementally; answers the complete file.
    std::string SaveIncremental() {
        switch (GetParam().target) {
            case Target::OwnFile:
                m_doc->Save(U(m_path), SDFDoc::e_incremental, nullptr, "%PDF-1.7");
                m_file = ReadFile(m_path);
                break;
            case Target::Buffer:
                m_file = test::SaveToString(*m_doc, SDFDoc::e_incremental);
                break;
            case Target::BufferDataOnly:
                m_file += test::SaveToString(*m_doc, SDFDoc::e_incremental | SDFDoc::e_incremental_data_only);
                break;
        }
        return m_file;
    }

    ::testing::AssertionResult SavedFileHolds(const std::string& file, const std::map<UInt32, std::string>& state) {
        const std::string path = m_dir.File("check.pdf");
        WriteFile(path, file);
        const std::string check = QpdfCheck(path);
        if (!check.empty() && check != "skip") return ::testing::AssertionFailure() << "qpdf: " << check;
        std::unique_ptr<SDFDoc> reopened = OpenBytes(file);
        const auto objects = Serialise(*reopened);
        if (objects != state) return ::testing::AssertionFailure() << Describe(state, objects);
        return ::testing::AssertionSuccess();
    }

    test::ScratchDir m_dir;
    std::string m_path;
    std::string m_original;
    std::string m_file;
    std::unique_ptr<SDFDoc> m_doc;
    CompressedSnapshotList* m_list = nullptr;
};

TEST_P(UndoSaveTest, IncrementalSavesAppendWhatTheFileLacks) {
    Step(0, 4);
    const auto at4 = Serialise(*m_doc);
    m_list->MoveTo(3);
    const auto at3 = Serialise(*m_doc);
    const std::string first = SaveIncremental();
    ASSERT_GT(first.size(), m_original.size());
    EXPECT_EQ(first.compare(0, m_original.size(), m_original), 0) << "the file's bytes are kept";
    EXPECT_TRUE(SavedFileHolds(first, at3));
    // The step saved is the file's; the redo branch could not follow it.
    EXPECT_EQ(m_list->GetSavedIndex(), 3);
    EXPECT_EQ(m_list->GetCount(), 4u);
    EXPECT_EQ(m_list->GetDataInMemory(), 0u) << "the saved increments live in the file only";
    EXPECT_EQ(Serialise(*m_doc), at3);
    EXPECT_NE(at3, at4);

    // Back past the saved step (read from the file now), then a new branch.
    m_list->MoveTo(1);
    m_list->MoveTo(3);
    EXPECT_EQ(Serialise(*m_doc), at3);
    m_list->MoveTo(1);
    Step(8, 2);
    const auto branch = Serialise(*m_doc);
    const std::string second = SaveIncremental();
    EXPECT_EQ(second.compare(0, first.size(), first), 0) << "the first save's bytes are kept";
    EXPECT_TRUE(SavedFileHolds(second, branch));

    // Nothing new: nothing appended.
    const std::string third = SaveIncremental();
    EXPECT_TRUE(SavedFileHolds(third, branch));
}

TEST_P(UndoSaveTest, UnsteppedChangesGoIntoAnAutomaticStep) {
    Step(0, 2);
    m_doc->GetObj(8)->SetString(U("not yet a step"));
    const auto now = Serialise(*m_doc);
    const std::string file = SaveIncremental();
    EXPECT_TRUE(SavedFileHolds(file, now));
    EXPECT_EQ(m_list->GetCount(), 4u);
    EXPECT_EQ(m_list->GetState().index, 2) << "the automatic step is not a state of its own";
}

TEST_P(UndoSaveTest, AFullSaveKeepsOneBaseStep) {
    Step(0, 5);
    m_list->MoveTo(4);
    const auto at4 = Serialise(*m_doc);
    std::string file;
    const UInt32 flags = GetParam().object_streams ? 0 : SDFDoc::e_no_object_streams;
    if (GetParam().target == Target::OwnFile) {
        m_doc->Save(U(m_path), flags, nullptr, "%PDF-1.7");
        file = ReadFile(m_path);
    } else {
        file = test::SaveToString(*m_doc, flags);
    }
    // The save may turn the input's object streams into null objects: the
    // objects of the step are compared, and the file with the document.
    const auto base = Serialise(*m_doc);
    for (const auto& [num, text] : at4) EXPECT_EQ(base.at(num), text);
    EXPECT_TRUE(SavedFileHolds(file, base));
    EXPECT_EQ(m_list->GetCount(), 1u);
    EXPECT_EQ(m_list->GetCurrentIndex(), 0);
    EXPECT_EQ(m_list->GetSavedIndex(), -1);
    EXPECT_EQ(m_list->GetBaseLength(), file.size());
    EXPECT_EQ(m_list->GetDataInMemory(), 0u);

    Step(6, 3);
    const auto later = Serialise(*m_doc);
    m_list->MoveTo(0);
    EXPECT_EQ(Serialise(*m_doc), base);
    m_list->MoveTo(3);
    EXPECT_EQ(Serialise(*m_doc), later);
    // And an incremental save on top of the new base.
    if (GetParam().target != Target::BufferDataOnly) {
        m_file = file;
        const std::string grown = SaveIncremental();
        EXPECT_EQ(grown.compare(0, file.size(), file), 0);
        EXPECT_TRUE(SavedFileHolds(grown, later));
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, UndoSaveTest,
                         ::testing::Values(SaveCase{"OwnFileClassic", Target::OwnFile, false},
                                           SaveCase{"OwnFileObjectStreams", Target::OwnFile, true},
                                           SaveCase{"BufferClassic", Target::Buffer, false},
                                           SaveCase{"BufferObjectStreams", Target::Buffer, true},
                                           SaveCase{"DataOnlyClassic", Target::BufferDataOnly, false},
                                           SaveCase{"DataOnlyObjectStreams", Target::BufferDataOnly, true}),
                         [](const ::testing::TestParamInfo<SaveCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kzr::SDF

namespace kzr::SDF {
namespace {

// A document made in memory has no steps until its first save; that save
// is the base the later steps undo back to.
TEST(UndoSaveNewDocument, TheFirstSaveIsTheBase) {
    SDFDoc doc;
    CompressedSnapshotList& list = doc.EnableUndo();
    Indirect* catalog = SDFDoc::CreateIndirectDict(doc);
    catalog->Put(Name("Type"), new Name("Catalog"));
    Indirect* pages = SDFDoc::CreateIndirectDict(doc);
    pages->Put(Name("Type"), new Name("Pages"));
    pages->Put(Name("Kids"), new Array());
    pages->Put(Name("Count"), new Number(0));
    catalog->Put(Name("Pages"), pages);
    doc.GetTrailer()->Put(Name("Root"), catalog);
    EXPECT_TRUE(list.TakeSnapshot()->IsUnchanged()) << "no file to take an increment behind";

    const std::string file = test::SaveToString(doc, SDFDoc::e_no_object_streams);
    test::ScratchDir dir;
    EXPECT_EQ(test::QpdfCheckBytes(dir, file), "");
    const auto base = Serialise(doc);
    catalog->Put(Name("Lang"), new Str("en"));
    SDFDoc::CreateIndirectArray(doc)->PushBack(new Number(1));
    ASSERT_FALSE(list.TakeSnapshot()->IsUnchanged());
    const auto edited = Serialise(doc);
    list.MoveTo(0);
    EXPECT_EQ(Serialise(doc), base) << Describe(base, Serialise(doc));
    list.MoveTo(1);
    EXPECT_EQ(Serialise(doc), edited);
}

}  // namespace
}  // namespace kzr::SDF


namespace kzr::SDF {
namespace {

std::string NoteOf(SDFDoc& doc) {
    Obj* note = doc.GetRoot()->FindObj(Name("Note"));
    return note ? note->GetAsPDFText() : std::string("(none)");
}

// Increments of an encrypted document are encrypted like its file, read
// back with its key, and saved behind it.
TEST(UndoSaveEncrypted, StepsAreEncryptedAndReadBack) {
    const std::filesystem::path corpus = kzr::test::CorpusDir();
    if (corpus.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    test::ScratchDir dir;
    const std::string path = dir.File("enc.pdf");
    const std::string input = test::ReadFile((corpus / "qpdf/enc-R3,V2,U=view,O=master.pdf").string());
    test::WriteFile(path, input);
    std::unique_ptr<SDFDoc> doc = test::OpenPath(path);
    ASSERT_TRUE(doc->InitStdSecurityHandler(U("view")));
    if (doc->HasRepairedXRef()) GTEST_SKIP() << "file was repaired on opening";
    CompressedSnapshotList& list = doc->EnableUndo();
    const std::vector<std::string> notes = {"(none)", "secret words", "other secret"};
    for (std::size_t i = 1; i < notes.size(); ++i) {
        doc->GetRoot()->Put(Name("Note"), new Str(notes[i].c_str()));
        ASSERT_FALSE(list.TakeSnapshot()->IsUnchanged());
        const auto bytes = list.GetSnapshot(static_cast<UInt32>(i)).data.Data();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.first), bytes.second).find(notes[i]),
                  std::string::npos);
    }
    for (Int32 i : {1, 0, 2, 1}) {
        list.MoveTo(i);
        EXPECT_EQ(NoteOf(*doc), notes[static_cast<std::size_t>(i)]);
    }
    doc->Save(U(path), SDFDoc::e_incremental, nullptr, "%PDF-1.7");
    const std::string out = test::ReadFile(path);
    ASSERT_EQ(out.compare(0, input.size(), input), 0);
    EXPECT_EQ(out.find("secret"), std::string::npos);
    EXPECT_EQ(test::QpdfCheck(path, "view"), "");
    std::unique_ptr<SDFDoc> reopened = test::OpenPath(path);
    ASSERT_TRUE(reopened->InitStdSecurityHandler(U("view")));
    EXPECT_EQ(NoteOf(*reopened), "secret words");
}

}  // namespace
}  // namespace kzr::SDF

namespace kzr::SDF {
namespace {

// Runs a save failing at step 1, 2, ... until one completes; it must have
// failed a few times first. One report per case is enough.
void FailAtEveryStep(const char* name, const std::function<void(UInt32, bool&)>& fail_once) {
    UInt32 failures = 0;
    for (UInt32 stop = 1; stop < 400; ++stop) {
        SCOPED_TRACE(std::string(name) + ", failing at " + std::to_string(stop));
        bool failed = false;
        const int before = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
        fail_once(stop, failed);
        if (!failed) break;
        ++failures;
        if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() != before) break;
    }
    EXPECT_GT(failures, 3u) << name;
}

// A full save that fails leaves the history as it was: its steps (the
// redo steps after the current one, and older ones parked on disk,
// included), the current step, and moving between them; the save tried
// again then makes the file the one base step. Each save is stopped at
// every step it takes, or runs out of room in its output.
struct FailedFullSave {
    const char* name;
    UInt32 flags;
    bool own_file;       // else to memory, through the handle's filter save
    bool full_disk;      // else stopped by the progress reporter
};

TEST(UndoSaveFailure, AFailedFullSaveLeavesTheHistoryAsItWas) {
    const FailedFullSave cases[] = {
        {"classic, own file", SDFDoc::e_no_object_streams, true, false},
        {"object streams, own file", 0, true, false},
        {"pruning, own file", SDFDoc::e_no_object_streams | SDFDoc::e_drop_unreachable, true, false},
        {"object streams, handle filter", 0, false, false},
        {"classic, handle filter out of room", SDFDoc::e_no_object_streams, false, true},
    };
    test::ScratchDir dir;
    const std::string path = dir.File("doc.pdf");
    const std::string fixture = UndoFixture(false);
    // One save of the case, failing at `stop`: false when it completed.
    auto fail_once = [&](const FailedFullSave& c, UInt32 stop, bool& failed) {
        failed = false;
        WriteFile(path, fixture);
        std::unique_ptr<SDFDoc> doc = OpenPath(path);
        CompressedSnapshotList& list = doc->EnableUndo();
        const auto edits = UndoEdits();
        for (UInt32 i = 0; i < 6; ++i) {
            edits.at(i).apply(*doc);
            list.TakeSnapshot();
        }
        // Steps 1 and 2 parked in a file of their own.
        ASSERT_EQ(list.CompressOlderThan(4), 2u);
        ASSERT_TRUE(test::WaitForUndoTasks());
        States states;
        for (Int32 i = 0; i < 7; ++i) {
            list.MoveTo(i);
            states.push_back(Serialise(*doc));
        }
        list.MoveTo(5);

        test::StopAtStep progress(stop);
        test::FullDiskOutput out(stop * 16);
        try {
            if (c.own_file) {
                doc->Save(U(path), c.flags, &progress, "%PDF-1.7");
            } else if (c.full_disk) {
                doc->Save(out, c.flags, nullptr, "%PDF-1.7");
            } else {
                test::SavedThroughFilter(*doc, c.flags, &progress);
            }
        } catch (const Common::Exception&) {
            failed = true;
        }
        if (!failed) return;
        if (c.own_file) ASSERT_EQ(ReadFile(path), fixture);
        ASSERT_EQ(list.GetCount(), 7u);
        ASSERT_EQ(list.GetCurrentIndex(), 5);
        ASSERT_EQ(list.GetGroupCount(), 1u);
        ASSERT_EQ(Serialise(*doc), states[5]);
        for (Int32 i : {0, 6, 1, 3, 2, 5}) {
            list.MoveTo(i);
            ASSERT_EQ(Serialise(*doc), states[static_cast<std::size_t>(i)]) << "step " << i;
        }
        // Saved without a failure: the step saved is the one base step.
        const std::string file = test::SaveToString(*doc, c.flags);
        EXPECT_EQ(list.GetCount(), 1u);
        EXPECT_EQ(list.GetBaseLength(), file.size());
        EXPECT_EQ(test::QpdfCheckBytes(dir, file), "");
        const auto saved = Serialise(*test::OpenBytes(file));
        for (const auto& [num, text] : states[5]) EXPECT_EQ(saved.at(num), text) << "object " << num;
    };
    for (const FailedFullSave& c : cases) {
        FailAtEveryStep(c.name, [&](UInt32 stop, bool& failed) { fail_once(c, stop, failed); });
    }
}

}  // namespace
}  // namespace kzr::SDF

namespace kzr::SDF {
namespace {

// An incremental save that fails leaves the history as it was too: the
// redo steps after the current one stay (also those parked on disk), and
// changes not yet in a step stay changes (the automatic step the save takes
// for them goes again). Each save is stopped at every step it takes, or
// runs out of room.
struct FailedIncrementalSave {
    const char* name;
    enum { kOwnFile, kBuffer, kFilterOutOfRoom } target;
    bool pending;  // changes made after the current step
    bool parked;   // steps 1-2 and 3-5 in groups of their own, current step 2
};

TEST(UndoSaveFailure, AFailedIncrementalSaveLeavesTheHistoryAsItWas) {
    const FailedIncrementalSave cases[] = {
        {"own file, redo steps only", FailedIncrementalSave::kOwnFile, false, false},
        {"own file, redo steps and changes", FailedIncrementalSave::kOwnFile, true, false},
        {"buffer, redo steps and changes", FailedIncrementalSave::kBuffer, true, false},
        {"filter out of room, redo steps and changes", FailedIncrementalSave::kFilterOutOfRoom, true, false},
        {"own file, parked redo steps and changes", FailedIncrementalSave::kOwnFile, true, true},
    };
    test::ScratchDir dir;
    const std::string path = dir.File("doc.pdf");
    const std::string fixture = UndoFixture(false);
    const auto edits = UndoEdits();
    auto fail_once = [&](const FailedIncrementalSave& c, UInt32 stop, bool& failed) {
        failed = false;
        WriteFile(path, fixture);
        std::unique_ptr<SDFDoc> doc = OpenPath(path);
        CompressedSnapshotList& list = doc->EnableUndo();
        for (UInt32 i = 0; i < 6; ++i) {
            edits.at(i).apply(*doc);
            list.TakeSnapshot();
        }
        const Int32 current = c.parked ? 2 : 3;
        if (c.parked) {
            ASSERT_EQ(list.CompressOlderThan(4), 2u);
            ASSERT_EQ(list.CompressOlderThan(1), 3u);
            ASSERT_TRUE(test::WaitForUndoTasks());
        }
        States states;
        for (Int32 i = 0; i < 7; ++i) {
            list.MoveTo(i);
            states.push_back(Serialise(*doc));
        }
        list.MoveTo(current);
        if (c.pending) edits.at(8).apply(*doc);
        const auto before = Serialise(*doc);

        test::StopAtStep progress(stop);
        test::FullDiskOutput out(fixture.size() + stop * 16);
        try {
            switch (c.target) {
                case FailedIncrementalSave::kOwnFile:
                    doc->Save(U(path), SDFDoc::e_incremental, &progress, "%PDF-1.7");
                    break;
                case FailedIncrementalSave::kBuffer:
                    test::SavedToBuffer(*doc, SDFDoc::e_incremental, &progress);
                    break;
                case FailedIncrementalSave::kFilterOutOfRoom:
                    doc->Save(out, SDFDoc::e_incremental, nullptr, "%PDF-1.7");
                    break;
            }
        } catch (const Common::Exception&) {
            failed = true;
        }
        if (!failed) return;
        if (c.target == FailedIncrementalSave::kOwnFile) ASSERT_EQ(ReadFile(path), fixture);
        ASSERT_EQ(list.GetCount(), 7u);
        ASSERT_EQ(list.GetCurrentIndex(), current);
        ASSERT_EQ(Serialise(*doc), before) << Describe(before, Serialise(*doc));
        for (Int32 i : {6, 0, 4, 3, 5, 1, 2}) {
            list.MoveTo(i);
            ASSERT_EQ(Serialise(*doc), states[static_cast<std::size_t>(i)]) << "step " << i;
        }
        // Tried again without a failure: the file holds the step and the
        // changes, and the redo branch goes.
        list.MoveTo(current);
        if (c.pending) edits.at(8).apply(*doc);
        const std::string file = test::SaveToString(*doc, SDFDoc::e_incremental);
        EXPECT_EQ(file.compare(0, fixture.size(), fixture), 0);
        EXPECT_EQ(test::QpdfCheckBytes(dir, file), "");
        EXPECT_EQ(Serialise(*test::OpenBytes(file)), before);
        EXPECT_EQ(list.GetCount(), static_cast<UInt32>(current + (c.pending ? 2 : 1)));
    };
    for (const FailedIncrementalSave& c : cases) {
        FailAtEveryStep(c.name, [&](UInt32 stop, bool& failed) { fail_once(c, stop, failed); });
    }
}

}  // namespace
}  // namespace kzr::SDF
