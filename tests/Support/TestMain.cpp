// The main of every test program: GoogleTest's, but a run in which nothing
// failed and some case was skipped for a missing prerequisite ends with
// kMissingExitCode, so that ctest reports the entry as skipped, not passed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Support/Missing.h"

#if defined(__SANITIZE_THREAD__)
// oneTBB is not built with ThreadSanitizer: its synchronisation is invisible
// to it, so the reads that TBB's inline pipeline code makes of its own filter
// objects, and the library's own allocations, look unordered. Only reports
// whose innermost frame is TBB's header code, and the library's calls of the
// allocator, are dropped; our code's accesses stay checked (the image
// pipeline's filter layer orders its calls with atomics of its own).
extern "C" const char* __tsan_default_suppressions() {
    return "race_top:/oneapi/tbb/\n"
           "called_from_lib:libtbb.so\n";
}
#endif

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    const int status = RUN_ALL_TESTS();
    if (status == 0 && kzr::support::MissingCount() > 0) return kzr::support::kMissingExitCode;
    return status;
}
