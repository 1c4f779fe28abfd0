#pragma once
// The corpus suites that need the started toolkit (substitution sources,
// the standard fonts): initialised once per suite.
#include <gtest/gtest.h>

#include "PDF/Startup/Norvance.h"

namespace kzr::PDF::testing {

class StartedToolkit : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Norvance::Initialize(); }
    static void TearDownTestSuite() { Norvance::Terminate(); }
};

}  // namespace kzr::PDF::testing
