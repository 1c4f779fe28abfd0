// Numbers in saved files: a number read from the file and left unchanged is
// written with the text it had there (1.50 stays 1.50, 007 stays 007) by
// full saves with and without object streams and by incremental updates,
// also when it lies in an object stream numbered before it that a full save
// drops, and when an undo step wrote it before the save; a changed or new
// number is written with the fewest digits that read back as the same
// double. (The linearized saves: tests/PDF/NumberRenderSaveTest.cpp.)
#include <gtest/gtest.h>

#include <string>

#include "SDF/CompressedSnapshotList.h"
#include "SDF/NumberTextFixture.h"
#include "SDF/SDFDoc.h"
#include "SDF/SaveTestUtil.h"

namespace kzr::SDF {
namespace {

using test::OpenBytes;
using test::SaveToString;

struct SaveMode {
    const char* name;
    UInt32 flags;
    // The page lies in object stream 1 of the source.
    bool in_object_stream;
    // The edit goes into an undo step before the save.
    bool undo_step;
};

class NumberTextSave : public ::testing::TestWithParam<SaveMode> {};

TEST_P(NumberTextSave, UnchangedNumbersKeepTheirTextAndOthersReadBackExactly) {
    const SaveMode& mode = GetParam();
    auto doc = OpenBytes(test::NumberSource(mode.in_object_stream));
    if (mode.undo_step) doc->EnableUndo();
    Obj* numbers = test::EditNumbers(*doc);
    ASSERT_NE(numbers, nullptr);
    if (mode.undo_step) doc->GetUndoList()->TakeSnapshot();
    EXPECT_TRUE(test::KeepsNumberTexts(SaveToString(*doc, mode.flags), *numbers));
}

INSTANTIATE_TEST_SUITE_P(
    Saves, NumberTextSave,
    ::testing::Values(SaveMode{"full", SDFDoc::e_no_object_streams, false, false},
                      SaveMode{"objectstreams", 0, false, false},
                      SaveMode{"incremental", SDFDoc::e_incremental, false, false},
                      // The save drops object stream 1 before it reaches the page.
                      SaveMode{"full_from_low_object_stream", SDFDoc::e_no_object_streams, true, false},
                      SaveMode{"objectstreams_from_low_object_stream", 0, true, false},
                      // The page is read from the step's bytes, no longer from the file.
                      SaveMode{"full_after_undo_step", SDFDoc::e_no_object_streams, false, true},
                      SaveMode{"objectstreams_after_undo_step", 0, true, true}),
    [](const ::testing::TestParamInfo<SaveMode>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kzr::SDF
