// Numbers in saved files: a number read from the file and left unchanged is
// written with the text it had there (1.50 stays 1.50, 007 stays 007) by
// full saves with and without object streams and by incremental updates,
// also when it lies in an object stream numbered before it that a full save
// drops, and when an undo step wrote it before the save; a changed or new
// number is written with the fewest digits that read back as the same
// double. (The linearized saves: tests/PDF/NumberRenderSaveTest.cpp.)
#include <gtest/gtest.h>

#include <string>

#include "SDF/NumberTextFixture.h"
#include "SDF/SDFDoc.h"

namespace kzr::SDF {
namespace {

using test::NumberTextCase;

class NumberTextSave : public ::testing::TestWithParam<NumberTextCase> {};

TEST_P(NumberTextSave, UnchangedNumbersKeepTheirTextAndOthersReadBackExactly) {
    auto doc = test::OpenBytes(test::NumberSource(GetParam().in_object_stream));
    std::string saved;
    EXPECT_TRUE(test::EditAndSaveKeepsNumberTexts(*doc, GetParam(), saved));
}

INSTANTIATE_TEST_SUITE_P(
    Saves, NumberTextSave,
    ::testing::Values(NumberTextCase{"full", SDFDoc::e_no_object_streams, false, false},
                      NumberTextCase{"objectstreams", 0, false, false},
                      NumberTextCase{"incremental", SDFDoc::e_incremental, false, false},
                      // The save drops object stream 1 before it reaches the page.
                      NumberTextCase{"full_from_low_object_stream", SDFDoc::e_no_object_streams, true, false},
                      NumberTextCase{"objectstreams_from_low_object_stream", 0, true, false},
                      // The page is read from the step's bytes, no longer from the file.
                      NumberTextCase{"full_after_undo_step", SDFDoc::e_no_object_streams, false, true},
                      NumberTextCase{"objectstreams_after_undo_step", 0, true, true}),
    test::CaseName);

}  // namespace
}  // namespace kzr::SDF
