/*
 * Checks how configuration files fill the table of substitute fonts, by font name and by character
 * collection, and how unusable paths are refused. The fixture lays out real font files in a
 * scratch folder; a test writes its XML beside them, loads it with LoadConfigFile and reads the
 * result back through the lookups. Entries stay in the table between loads, and the first test
 * depends on this: its second half checks what the first half loaded.
 */
#include "PDF/Startup/NorvanceConfig.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "Common/UString.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/Font/ConfiguredSubstitutes.h"
#include "PDF/Font/SubstituteTestFonts.h"
#include "Support/ExceptionText.h"
#include "Support/ScratchDir.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

// The table is the process-wide one: every name here is this test's own.
class NorvanceConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::HaveSansFonts()) KZR_SKIP_MISSING("fonts-liberation2");
        FT::CreateFreeTypeLibrary(UString(), nullptr);
        ASSERT_EQ(0, ::mkdir((m_dir.Path() / "fonts").c_str(), 0700));
        ASSERT_EQ(0, ::mkdir((m_dir.Path() / "cwd").c_str(), 0700));
        m_dir.Write("fonts/regular.ttf", testing::ReadBytes(testing::kSansRegular));
        m_dir.Write("fonts/bold.ttf", testing::ReadBytes(testing::kSansBold));
        // A good font, so that a failed lookup of cwd.ttf can only come from the folder it was
        // sought in, not from its contents.
        m_dir.Write("cwd/cwd.ttf", testing::ReadBytes(testing::kSansRegular));
    }
    void TearDown() override { FT::ReleaseFreeTypeLibrary(); }

    // Puts the lookup into one string, the path and the face index or "none", so a single
    // comparison checks it all.
    std::string Found(const std::string& name) {
        const ConfiguredSubstitute s = LookupConfiguredSubstitute(name);
        return s.found ? s.path.ConvertToUtf8() + " " + std::to_string(s.index) : "none";
    }

    // Google Test makes a new fixture object for each test, so each starts with a fresh folder.
    support::ScratchDir m_dir{"kzr-config"};
};

TEST_F(NorvanceConfigTest, LoadsEntriesAndKeepsThemAcrossAFaultyFile) {
    const std::string config = m_dir.Write("config.xml",
                                           "<?xml version=\"1.0\"?>\n"
                                           "<config><fonts>\n"
                                           "  <subst name=\"KzrConfigSans\" file=\"fonts/regular.ttf\"/>\n"
                                           "  <subst name=\"KzrConfigMissing\" file=\"fonts/none.ttf\"/>\n"
                                           "  <subst name=\"KzrConfigCwd\" file=\"cwd.ttf\"/>\n"
                                           "  <subst collection=\"Korea1\" file=\"fonts/bold.ttf\"/>\n"
                                           "</fonts></config>\n");
    const std::string fonts = (m_dir.Path() / "fonts").string();
    char saved[4096];
    ASSERT_NE(nullptr, ::getcwd(saved, sizeof saved));
    ASSERT_EQ(0, ::chdir((m_dir.Path() / "cwd").c_str()));  // cwd.ttf lies here only
    // The message is kept and checked only after the old folder is restored; a fatal check in
    // between would leave later tests running in the scratch folder.
    const std::string message = support::MessageOf([&] { LoadConfigFile(config); });
    ASSERT_EQ(0, ::chdir(saved));
    EXPECT_EQ("", message);
    EXPECT_EQ(fonts + "/regular.ttf 0", Found("KzrConfigSans"));
    // An entry whose file does not exist is dropped without an error: the message above was empty,
    // and the entries after it still loaded.
    EXPECT_EQ("none", Found("KzrConfigMissing"));
    // Relative paths start from the configuration file's folder: cwd.ttf was in the working folder
    // during the load and still was not taken.
    EXPECT_EQ("none", Found("KzrConfigCwd"));
    EXPECT_EQ(fonts + "/bold.ttf", GetConfiguredCollectionFile(e_collection_korea1).ConvertToUtf8());

    // A second file that breaks after one entry: a clear error, its entry
    // before the fault applied, and nothing of the first file lost.
    const std::string bad = m_dir.Write("bad.xml",
                                        "<config><fonts>\n"
                                        "<subst name=\"KzrConfigLate\" file=\"" + fonts + "/bold.ttf\"/>\n"
                                        "<subst name=\"KzrConfigNever\" file=\"" + fonts + "/bold.ttf\">\n"
                                        "</fonts>");
    EXPECT_EQ("XML Parsing error: mismatched tag (line 4, column 3)", support::MessageOf([&] { LoadConfigFile(bad); }));
    EXPECT_EQ(fonts + "/bold.ttf 0", Found("KzrConfigLate"));
    EXPECT_EQ(fonts + "/bold.ttf 0", Found("KzrConfigNever"));  // its start tag was read before the fault
    EXPECT_EQ(fonts + "/regular.ttf 0", Found("KzrConfigSans"));
    EXPECT_EQ(fonts + "/bold.ttf", GetConfiguredCollectionFile(e_collection_korea1).ConvertToUtf8());
}

TEST_F(NorvanceConfigTest, PathsThatAreNoConfigurationFile) {
    const support::ExceptionReport missing = support::CatchReport([&] { LoadConfigFile(m_dir.File("none.xml")); });
    EXPECT_EQ("Failed to find specified Norvance configuration file.", missing.message);
    // The condition and function are compared as text, so rewording the check or renaming the
    // function in LoadConfigFile breaks this test.
    EXPECT_EQ("boost::filesystem::exists(path)", missing.condition);
    EXPECT_EQ("LoadConfigFile", missing.function);

    // Opening a FIFO for reading normally blocks until a writer comes, so the file type has to be
    // checked before the open; otherwise this test would hang rather than fail.
    const std::string fifo = m_dir.File("fifo.xml");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    for (const std::string& path : {fifo, (m_dir.Path() / "fonts").string()}) {
        EXPECT_EQ("The Norvance configuration file " + path + " is not a regular file.",
                  support::MessageOf([&] { LoadConfigFile(path); }));
    }
}

}  // namespace
}  // namespace kzr::PDF
