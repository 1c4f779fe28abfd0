#pragma once
// What a test needs from the machine and may not find there: the development
// corpus, a tool or data package of scripts/debian-packages.txt, an installed
// font. Such a case must never pass without running:
// - under CI=true it fails, since CI installs everything the tests need;
// - otherwise it is skipped, the missing thing is named once on standard
//   error (GoogleTest's brief mode shows no skips), and the test program ends
//   with kMissingExitCode when nothing failed, which ctest reports as a
//   skipped entry (SKIP_RETURN_CODE).
// Cases skipped by design (a big test not asked for, a file system that
// cannot show the case) use GTEST_SKIP as usual and leave the entry passed.
#include <string>

#include <gtest/gtest.h>

#include "Support/Command.h"

namespace kzr::support {

constexpr int kMissingExitCode = 77;

// CI is set to "true" (as CI runners set it).
bool MissingIsFatal();

// Counts a missing prerequisite and names it on standard error, once per name.
void NoteMissing(const std::string& what);

// How many cases of this process were skipped for a missing prerequisite.
int MissingCount();

}  // namespace kzr::support

// Skips the running case (fails it under CI=true) for a missing prerequisite,
// named by `what` ("the corpus", "qpdf (qpdf)", ...). Use where GTEST_SKIP
// would go: in a test body, SetUp or SetUpTestSuite.
#define KZR_SKIP_MISSING(what)                                                          \
    do {                                                                                \
        const std::string kzr_missing_what_ = (what);                                   \
        if (::kzr::support::MissingIsFatal())                                           \
            GTEST_FAIL() << "missing (CI=true needs every prerequisite): " << kzr_missing_what_; \
        ::kzr::support::NoteMissing(kzr_missing_what_);                                 \
        GTEST_SKIP() << "SKIPPED: " << kzr_missing_what_ << " is missing";             \
    } while (0)

// Skips (or fails, under CI=true) unless the tool is on PATH.
#define KZR_REQUIRE_TOOL(tool)                                                         \
    do {                                                                                \
        const std::string kzr_required_tool_ = (tool);                                  \
        if (!::kzr::support::HaveTool(kzr_required_tool_)) KZR_SKIP_MISSING(kzr_required_tool_); \
    } while (0)
