// The toolkit's initialisation starts the page-model engine last, once.
#include "PDF/Startup/Norvance.h"

#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "Common/WarningCapture.h"
#include "PageModel/ZQColour.h"
#include "PageModel/ZQGlobal.h"

using namespace kzr;
using namespace kzr::PageModel;

namespace {

std::uint32_t Bits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

class PageModelStartupTest : public ::testing::Test {
protected:
    // The record outlives Terminate; each case starts without one.
    void SetUp() override {
        PDF::Norvance::Terminate();
        zqdTerm();
    }
    void TearDown() override {
        zqdInitFailAtStep(0);
        PDF::Norvance::Terminate();
        zqdTerm();
    }
};

TEST_F(PageModelStartupTest, InitializeCreatesTheRecordAndAgainChangesNothing) {
    PDF::Norvance::Initialize();
    ZQGlobal* g = zqGetGlobal();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->nextUid, 1u);
    EXPECT_EQ(g->showInvisibles, 1);
    ASSERT_NE(g->invisibleCol, nullptr);
    EXPECT_EQ(Bits(g->invisibleCol->comps[1]), 0x3F23A29Cu);
    EXPECT_EQ(Bits(g->invisibleCol->comps[2]), 0x3F61E4F7u);
    ASSERT_NE(g->formFieldCol, nullptr);
    EXPECT_EQ(Bits(g->formFieldCol->comps[0]), 0x3F5DDDDEu);
    EXPECT_EQ(Bits(g->formFieldCol->comps[1]), 0x3F64E4E5u);

    EXPECT_EQ(zqNextUid(), 1u);
    PDF::Norvance::Initialize();
    EXPECT_EQ(zqGetGlobal(), g);
    // Terminate leaves the record; the next Initialize finds it and keeps it.
    PDF::Norvance::Terminate();
    EXPECT_EQ(zqGetGlobal(), g);
    PDF::Norvance::Initialize();
    EXPECT_EQ(zqGetGlobal(), g);
    EXPECT_EQ(g->nextUid, 2u);
    EXPECT_EQ(g->showInvisibles, 1);
}

// Conversion never reaches the engine's editing: its failure is a warning,
// and the toolkit is initialised all the same.
TEST_F(PageModelStartupTest, AFailedEngineStartIsAWarningOnly) {
    zqdInitFailAtStep(5);
    Common::WarningCapture warnings;
    EXPECT_NO_THROW(PDF::Norvance::Initialize());
    EXPECT_TRUE(PDF::IsInitialised());
    EXPECT_EQ(zqGetGlobal(), nullptr);
    EXPECT_TRUE(warnings.Contains("The page-model engine did not start: invis col init"));

    // Once the toolkit is started again the engine starts with it.
    PDF::Norvance::Terminate();
    PDF::Norvance::Initialize();
    EXPECT_NE(zqGetGlobal(), nullptr);
}

}  // namespace
