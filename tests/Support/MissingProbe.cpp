// A test program with one case that runs and one whose prerequisite is
// missing: ctest's entries over it (tests/Support/CMakeLists.txt) check that
// such a program ends as skipped, and fails under CI=true.
#include <gtest/gtest.h>

#include "Support/Missing.h"

namespace {

TEST(MissingProbe, RunsWhatItCan) { EXPECT_EQ(kzr::support::MissingCount(), 0); }

TEST(MissingProbe, LacksAPrerequisite) {
    KZR_REQUIRE_TOOL("kzr-no-such-tool");
    ADD_FAILURE() << "ran without its prerequisite";
}

}  // namespace
