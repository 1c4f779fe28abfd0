#include "Common/ProcessIdentity.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "Common/PathRegistry.h"
#include "Common/TempFilePrefix.h"
#include "Common/UString.h"

namespace kzr {
namespace {

TEST(ProcessIdentityTest, IdentityIsProcessIdAndFirstUseTimeAndStaysTheSame) {
    const std::string& text = GetProcessIdentityText();
    EXPECT_EQ(GetProcessId(), static_cast<Int32>(getpid()));
    const std::size_t dash = text.find('-');
    ASSERT_NE(dash, std::string::npos);
    EXPECT_EQ(text.substr(0, dash), std::to_string(getpid()));
    const long long seconds = std::atoll(text.c_str() + dash + 1);
    EXPECT_GT(seconds, 1600000000LL);
    EXPECT_LE(seconds, static_cast<long long>(std::time(nullptr)));
    EXPECT_EQ(text.find_first_not_of("0123456789-"), std::string::npos);
    EXPECT_EQ(&GetProcessIdentityText(), &text);
    EXPECT_EQ(GetProcessIdentityText(), text);
}

TEST(ProcessIdentityTest, UuidsAreVersionFourTextsThatDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string uuid = NewRandomUuidText();
        ASSERT_EQ(uuid.size(), 36u) << uuid;
        for (std::size_t k = 0; k < uuid.size(); ++k) {
            if (k == 8 || k == 13 || k == 18 || k == 23) {
                EXPECT_EQ(uuid[k], '-') << uuid;
            } else {
                EXPECT_NE(std::string("0123456789abcdef").find(uuid[k]), std::string::npos) << uuid;
            }
        }
        EXPECT_EQ(uuid[14], '4') << uuid;
        EXPECT_NE(std::string("89ab").find(uuid[19]), std::string::npos) << uuid;
        EXPECT_TRUE(seen.insert(uuid).second) << uuid;
    }
}

TEST(TempFilePrefixTest, DefaultNameAndBothNamesShareOneSetting) {
    const std::string before = GetTempSubfolderName();
    EXPECT_EQ(before, "vantrel");  // nothing in this suite changes it before
    SetTempFilePrefix(UString(StringRef("caf\xc3\xa9")));
    EXPECT_EQ(GetTempSubfolderName(), "caf\xc3\xa9");
    SetTempSubfolderName("other");
    EXPECT_EQ(GetTempFilePrefix(), "other");
    SetTempSubfolderName(before);
}

TEST(PathRegistryTest, FillInOnceKeepsAFolderSetBefore) {
    // The registry is process-wide: whatever ran before in this process may
    // have filled it in already, so only the lasting facts are checked.
    PathRegistry::SetTempFolder("/some/where");
    PathRegistry::FillIn();
    EXPECT_TRUE(PathRegistry::IsFilledIn());
    EXPECT_FALSE(PathRegistry::FillIn());
    EXPECT_EQ(PathRegistry::GetTempFolder(), "/some/where");
}

}  // namespace
}  // namespace kzr

namespace kzr {
namespace {

// Each case runs in a fresh process (the "threadsafe" style re-runs the test
// program), where the registry has not been filled in yet.
bool FirstFillGives(const char* tmpdir, const char* expected) {
    if (tmpdir) {
        setenv("TMPDIR", tmpdir, 1);
    } else {
        unsetenv("TMPDIR");
    }
    return PathRegistry::GetTempFolder().empty() && PathRegistry::FillIn() && !PathRegistry::FillIn() &&
           PathRegistry::GetTempFolder() == expected;
}

TEST(PathRegistryDeathTest, FirstFillTakesTmpdirElseSlashTmp) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(FirstFillGives("/x/y", "/x/y") ? 0 : 1), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(std::exit(FirstFillGives(nullptr, "/tmp/") ? 0 : 1), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(std::exit(FirstFillGives("", "/tmp/") ? 0 : 1), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kzr
