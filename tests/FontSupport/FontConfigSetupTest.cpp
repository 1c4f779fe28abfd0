#include "FontSupport/FontConfigSetup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include "FontSupport/FontConfigStateImpl.h"
#include "FontSupport/SfntBuilder.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

class FontConfigSetupTest : public ::testing::Test {
protected:
    void TearDown() override { ResetFontConfigState(); }

    static bool IsFile(const std::string& path) {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    static UString U(const std::string& s) { return UString(s, UString::e_utf8); }

    // A folder of two small fonts of a family of our own.
    static void WriteFixtureFonts(const support::ScratchDir& dir, const std::string& folder) {
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        for (const char* style : {"Regular", "Bold"}) {
            test::FontRecipe font_design;
            font_design.names = test::StandardNames("Kzr Setup Sans", style, std::string("Kzr Setup Sans ") + style,
                                             std::string("KzrSetupSans-") + style);
            font_design.weight_class = std::string(style) == "Bold" ? 700 : 400;
            const test::Bytes font = test::BuildFont(font_design);
            ASSERT_TRUE(support::WriteFile(folder + "/KzrSetupSans-" + style + ".ttf",
                                           std::string(font.begin(), font.end())));
        }
        (void)dir;
    }

    // The files of the global font set.
    static std::set<std::string> FilesOfTheFontSet() {
        std::set<std::string> files;
        fc_impl::FontConfigState& state = fc_impl::GetFontConfigState();
        std::lock_guard<std::mutex> lock(state.mutex);
        for (int i = 0; state.font_set && i < state.font_set->nfont; ++i) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(state.font_set->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
                files.insert(reinterpret_cast<const char*>(file));
        }
        return files;
    }
};

TEST_F(FontConfigSetupTest, WaitWithoutASetupAnswersAtOnce) {
    EXPECT_FALSE(WaitForFontConfig());
    EXPECT_FALSE(IsFontConfigReady());
    EXPECT_FALSE(IsFontConfigUnavailable());
    EXPECT_EQ(FindFontFileWithFontConfig("Sans"), "");
    ResetFontConfigState();  // nothing started: nothing to free
}

TEST_F(FontConfigSetupTest, SetupRunsOnceAndFindsASystemFont) {
    EXPECT_TRUE(StartFontConfigSetup(UString(), {UString("/usr/share/fonts/")}));
    EXPECT_FALSE(StartFontConfigSetup(UString(), {UString("/elsewhere/")}));
    EXPECT_TRUE(WaitForFontConfig());
    EXPECT_TRUE(IsFontConfigReady());
    EXPECT_FALSE(IsFontConfigUnavailable());
    const std::string file = FindFontFileWithFontConfig("Sans");
    EXPECT_FALSE(file.empty());
    EXPECT_TRUE(IsFile(file)) << file;
}

// The set-up costs fontconfig's whole configuration: it runs only when a
// lookup first waits for it, and a reset before that drops it unrun.
TEST_F(FontConfigSetupTest, SetupRunsOnlyWhenALookupFirstWaits) {
    fc_impl::FontConfigState& state = fc_impl::GetFontConfigState();
    EXPECT_TRUE(StartFontConfigSetup(UString(), {UString("/usr/share/fonts/")}));
    EXPECT_FALSE(state.launched);
    EXPECT_FALSE(state.used_fontconfig);
    ResetFontConfigState();
    EXPECT_FALSE(state.used_fontconfig);
    EXPECT_TRUE(StartFontConfigSetup(UString(), {UString("/usr/share/fonts/")}));
    EXPECT_FALSE(FindFontFileWithFontConfig("Sans").empty());
    EXPECT_TRUE(state.launched);
    EXPECT_TRUE(state.used_fontconfig);
    EXPECT_TRUE(IsFontConfigReady());
}

TEST_F(FontConfigSetupTest, ResetRearmsAndANewSetupWorks) {
    // Reset right after the start: the task is cancelled before its pass or
    // waited for during it; either way fontconfig is freed only afterwards.
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(StartFontConfigSetup(UString(), {UString("/usr/share/fonts/")}));
        ResetFontConfigState();
        EXPECT_FALSE(WaitForFontConfig());
        EXPECT_FALSE(IsFontConfigReady());
    }
    EXPECT_TRUE(StartFontConfigSetup(UString(), {}));
    EXPECT_TRUE(WaitForFontConfig());
    EXPECT_FALSE(FindFontFileWithFontConfig("Serif").empty());
}

TEST_F(FontConfigSetupTest, ConfigurationTextHoldsOnlyFoldersXmlCanCarry) {
    const std::string text = fc_impl::BuildPrivateConfigText("/c/a&b/fontcache", {"/f<1>", "./", "/x"});
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?><fontconfig>\n", 0), 0u);
    EXPECT_NE(text.find("<dir>/f&lt;1&gt;</dir>\n"), std::string::npos);
    EXPECT_EQ(text.find("<dir>./</dir>"), std::string::npos);  // 2 bytes or less: never
    EXPECT_EQ(text.find("<dir>/x</dir>"), std::string::npos);
    EXPECT_NE(text.find("<cachedir>/c/a&amp;b/fontcache</cachedir>\n"), std::string::npos);
    EXPECT_NE(text.find("<string>Times New Roman</string>"), std::string::npos);
    EXPECT_NE(text.find("<string>Courier</string>"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 14), "</fontconfig>\n");

    support::ScratchDir dir("kzr-fc");
    const std::string fonts = dir.File("fonts");
    ASSERT_EQ(::mkdir(fonts.c_str(), 0700), 0);
    const std::string control = dir.File("tab\there");
    ASSERT_EQ(::mkdir(control.c_str(), 0700), 0);
    const std::vector<std::string> usable = fc_impl::UsableFontFolders(
        {U(fonts), U("fonts"), U("./"), U(fonts + "/"), U(dir.File("missing")), U(control), U("/"), U(fonts)});
    EXPECT_EQ(usable, std::vector<std::string>{fonts});
}

// The private configuration: written escaped into the working folder,
// loaded alone (only its folder's fonts are listed, as fc-list lists them
// with the same file), replaced by a rename only when it changes.
TEST_F(FontConfigSetupTest, PrivateConfigurationWithEscapedFolderNames) {
    support::ScratchDir dir("kzr-fc");
    const std::string working = dir.File("a&b<c>");
    ASSERT_EQ(::mkdir(working.c_str(), 0700), 0);
    const std::string fonts = dir.File("fonts&more");
    WriteFixtureFonts(dir, fonts);
    ASSERT_TRUE(StartFontConfigSetup(U(working), {U("./"), U("fonts"), U(fonts)}));
    ASSERT_TRUE(WaitForFontConfig());
    const std::string conf = working + "/font.conf";
    const std::string text = support::ReadFile(conf);
    EXPECT_NE(text.find("<dir>" + dir.File("fonts&amp;more") + "</dir>"), std::string::npos) << text;
    EXPECT_NE(text.find("a&amp;b&lt;c&gt;/fontcache</cachedir>"), std::string::npos) << text;
    EXPECT_EQ(text.find("<dir>./</dir>"), std::string::npos) << text;
    EXPECT_EQ(text.find("<dir>fonts</dir>"), std::string::npos) << text;
    struct stat fontcache;
    EXPECT_EQ(::stat((working + "/fontcache").c_str(), &fontcache), 0);
    EXPECT_EQ(FilesOfTheFontSet(),
              (std::set<std::string>{fonts + "/KzrSetupSans-Bold.ttf", fonts + "/KzrSetupSans-Regular.ttf"}));
    EXPECT_EQ(FindFontFileWithFontConfig("Kzr Setup Sans:bold"), fonts + "/KzrSetupSans-Bold.ttf");

    if (support::HaveTool("fc-list")) {
        // fontconfig's own tool reads the same file to the same fonts, and
        // without a warning (it warned about the first rule once).
        const support::CommandResult listed =
            support::RunCommand({"env", "FONTCONFIG_FILE=" + conf, "fc-list", "-f", "%{file}\n"});
        ASSERT_TRUE(listed.ran);
        EXPECT_EQ(listed.output.find("warning"), std::string::npos) << listed.output;
        std::set<std::string> files;
        std::istringstream lines(listed.output);
        for (std::string line; std::getline(lines, line);) files.insert(line);
        EXPECT_EQ(files, FilesOfTheFontSet());
    } else {
        std::printf("SKIPPED: fc-list missing (the configuration was checked by our own set only)\n");
    }

    // The same folders again: the file is left alone.
    struct stat before;
    ASSERT_EQ(::stat(conf.c_str(), &before), 0);
    ResetFontConfigState();
    ASSERT_TRUE(StartFontConfigSetup(U(working), {U(fonts)}));
    ASSERT_TRUE(WaitForFontConfig());
    struct stat same;
    ASSERT_EQ(::stat(conf.c_str(), &same), 0);
    EXPECT_EQ(same.st_ino, before.st_ino);
    EXPECT_EQ(same.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    // Other folders: a new file is renamed over the old, nothing else is left.
    ResetFontConfigState();
    ASSERT_TRUE(StartFontConfigSetup(U(working), {U(fonts), U("/usr/share/fonts/truetype/dejavu/")}));
    ASSERT_TRUE(WaitForFontConfig());
    struct stat replaced;
    ASSERT_EQ(::stat(conf.c_str(), &replaced), 0);
    EXPECT_NE(replaced.st_ino, before.st_ino);
    EXPECT_NE(support::ReadFile(conf).find("<dir>/usr/share/fonts/truetype/dejavu/</dir>"), std::string::npos);
    std::set<std::string> entries;
    for (const auto& e : std::filesystem::directory_iterator(working)) entries.insert(e.path().filename().string());
    EXPECT_EQ(entries, (std::set<std::string>{"font.conf", "fontcache"}));
}

// A working folder that is not ours alone, or not absolute, is not written
// to: the system's configuration serves, and the current folder stays clean.
TEST_F(FontConfigSetupTest, WorkingFolderThatOthersCanWriteIsNotUsed) {
    support::ScratchDir dir("kzr-fc");
    const std::string shared = dir.File("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    const std::string relative = "kzr-relative-working";
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
    for (const std::string& working : {shared, relative}) {
        ASSERT_TRUE(StartFontConfigSetup(U(working), {U("/usr/share/fonts/")}));
        EXPECT_TRUE(WaitForFontConfig());
        EXPECT_FALSE(FindFontFileWithFontConfig("Sans").empty());
        ResetFontConfigState();
    }
    const std::set<std::string> left = dir.Entries();
    ASSERT_EQ(::chdir(cwd), 0);
    EXPECT_EQ(left, std::set<std::string>{"shared"});
    EXPECT_FALSE(IsFile(shared + "/font.conf"));
}

}  // namespace
}  // namespace kzr::PDF
