/*
 * Exercises the process-wide services that start-up switches on, mostly by calling a service again
 * and checking that the shared state comes out as expected. The task pool and the colour
 * management engine are single objects reached through free functions, so their tests end by
 * releasing them, and the colour test also begins with a release. The rows of the colour table
 * form one sequence: a row starts from the engine state that the row before it left, so their
 * order matters.
 */
#include "PDF/Startup/StartupServices.h"

#include <cmath>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "Common/GlobalMutex.h"
#include "CMS/LittleCMS.h"

namespace kzr::PDF {
namespace {

TEST(StartupServicesTest, OpenSSLProvidersLoadAndLoadAgain) {
    EXPECT_NO_THROW(InitOpenSSL());
    EXPECT_NO_THROW(InitOpenSSL());
}

TEST(StartupServicesTest, TaskPoolModes) {
    TaskPool* first = GetTaskPool(kTaskPoolCreate);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetWorkerCount(), 4);
    EXPECT_EQ(first->GetName(), "Norvance");
    EXPECT_EQ(GetTaskPool(kTaskPoolCreate), first);
    EXPECT_EQ(GetTaskPool(kTaskPoolGet), first);
    EXPECT_EQ(GetTaskPool(kTaskPoolDestroy), nullptr);
    EXPECT_EQ(GetTaskPool(kTaskPoolGet), nullptr);
    EXPECT_EQ(GetTaskPool(kTaskPoolDestroy), nullptr);  // nothing to destroy
    TaskPool* second = GetTaskPool(kTaskPoolCreate);
    ASSERT_NE(second, nullptr);
    // Compared with the second pool alone: a new object may be given the address of a destroyed
    // one, so a check that it differs from the first would prove nothing.
    EXPECT_EQ(GetTaskPool(kTaskPoolGet), second);
    GetTaskPool(kTaskPoolDestroy);
}

TEST(StartupServicesTest, NoLibraryFolderForAStaticallyLinkedProgram) {
    EXPECT_TRUE(FindToolkitLibraryFolder().Empty());
    EXPECT_TRUE(GetLibraryFolder().Empty());
}

TEST(StartupServicesTest, XMPToolkitInitialisesAndTerminatesRepeatedly) {
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(InitXMP(1));
        EXPECT_TRUE(InitXMP(1));  // balanced by one terminate
        TerminateXMP();
        TerminateXMP();  // nothing left to end
    }
    InitXMPToolkit(1);
    TerminateXMPToolkit();
}

// Colour management -------------------------------------------------------------

TEST(ColorManagementTest, ModeDecidesTheEngine) {
    struct Step {
        int mode;
        bool engine_before;
        bool engine_after;
    };
    // Mode 0 makes one and keeps the one it has; modes 1 and 2 drop it.
    const Step steps[] = {
        {CMS::kColorManagementNone, false, false}, {CMS::kColorManagementOn, false, true},
        {CMS::kColorManagementOn, true, true},     {CMS::kColorManagementNone, true, false},
        {CMS::kColorManagementOn, false, true},    {CMS::kColorManagementOff, true, false},
        {CMS::kColorManagementOff, false, false},
    };
    CMS::FreeColorManagementEngine();
    for (const Step& s : steps) {
        EXPECT_EQ(CMS::GetColorManagementEngine() != nullptr, s.engine_before) << "mode " << s.mode;
        CMS::CMSBase* before = CMS::GetColorManagementEngine();
        SetColorManagementMode(s.mode);
        EXPECT_EQ(CMS::GetColorManagementMode(), s.mode);
        EXPECT_EQ(CMS::GetColorManagementEngine() != nullptr, s.engine_after) << "mode " << s.mode;
        // Identity counts where an engine was there and stays. That is the third row, On after On,
        // where a replaced engine would still pass both null checks.
        if (before && s.engine_after) {
            EXPECT_EQ(CMS::GetColorManagementEngine(), before);
        }
    }
    CMS::FreeColorManagementEngine();
}

}  // namespace
}  // namespace kzr::PDF
