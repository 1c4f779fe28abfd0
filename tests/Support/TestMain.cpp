// The main of every test program: GoogleTest's, but a run in which nothing
// failed and some case was skipped for a missing prerequisite ends with
// kMissingExitCode, so that ctest reports the entry as skipped, not passed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Support/Missing.h"

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    const int status = RUN_ALL_TESTS();
    if (status == 0 && kzr::support::MissingCount() > 0) return kzr::support::kMissingExitCode;
    return status;
}
