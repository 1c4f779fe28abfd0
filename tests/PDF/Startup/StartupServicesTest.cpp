#include "PDF/Startup/StartupServices.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "Common/GlobalMutex.h"
#include "CMS/LittleCMS.h"
#include "Support/ScratchDir.h"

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

// Fontconfig ------------------------------------------------------------------

class FontConfigTest : public ::testing::Test {
protected:
    void TearDown() override { ResetFontConfigState(); }

    static bool IsFile(const std::string& path) {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
};

TEST_F(FontConfigTest, WaitWithoutASetupAnswersAtOnce) {
    EXPECT_FALSE(WaitForFontConfig());
    EXPECT_EQ(FindFontFileWithFontConfig("Sans"), "");
    ResetFontConfigState();  // nothing started: nothing to free
}

TEST_F(FontConfigTest, SetupRunsOnceAndFindsASystemFont) {
    EXPECT_TRUE(StartFontConfigSetup(UString(), {UString("/usr/share/fonts/")}));
    EXPECT_FALSE(StartFontConfigSetup(UString(), {UString("/elsewhere/")}));
    EXPECT_TRUE(WaitForFontConfig());
    const std::string file = FindFontFileWithFontConfig("Sans");
    EXPECT_FALSE(file.empty());
    EXPECT_TRUE(IsFile(file)) << file;
}

TEST_F(FontConfigTest, ResetRearmsAndANewSetupWorks) {
    // Reset right after the start: the task is cancelled before its pass or
    // waited for during it; either way fontconfig is freed only afterwards.
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(StartFontConfigSetup(UString(), {UString("/usr/share/fonts/")}));
        ResetFontConfigState();
        EXPECT_FALSE(WaitForFontConfig());
    }
    EXPECT_TRUE(StartFontConfigSetup(UString(), {}));
    EXPECT_TRUE(WaitForFontConfig());
    EXPECT_FALSE(FindFontFileWithFontConfig("Serif").empty());
}

TEST_F(FontConfigTest, PrivateConfigurationWithEscapedFolderNames) {
    support::ScratchDir dir("kzr-fc");
    const std::string folder = dir.File("a&b<c>");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_TRUE(StartFontConfigSetup(UString(folder, UString::e_utf8),
                                     {UString("/usr/share/fonts/"), UString(folder, UString::e_utf8)}));
    EXPECT_TRUE(WaitForFontConfig());
    const std::string conf = folder + "/kzr-fonts.conf";
    std::ifstream in(conf);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("a&amp;b&lt;c&gt;/fontconfig-cache"), std::string::npos) << text.str();
    EXPECT_FALSE(FindFontFileWithFontConfig("Sans").empty());
    ResetFontConfigState();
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
        if (before && s.engine_after) {
            EXPECT_EQ(CMS::GetColorManagementEngine(), before);
        }
    }
    CMS::FreeColorManagementEngine();
}

}  // namespace
}  // namespace kzr::PDF
