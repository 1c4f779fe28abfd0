#include "Filters/FileIdentity.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "Common/UString.h"
#include "Support/ScratchDir.h"

namespace kzr::Filters {
namespace {

// A scratch folder with a file, a second file, a symbolic and a hard link.
class FileIdentityTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = m_scratch.Path().string();
        m_file = m_dir + "/a.pdf";
        m_other = m_dir + "/b.pdf";
        std::ofstream(m_file) << "a";
        std::ofstream(m_other) << "a";
        ASSERT_EQ(symlink(m_file.c_str(), (m_dir + "/soft").c_str()), 0);
        ASSERT_EQ(link(m_file.c_str(), (m_dir + "/hard").c_str()), 0);
    }
    support::ScratchDir m_scratch{"kzr-same"};
    std::string m_dir, m_file, m_other;
};

TEST_F(FileIdentityTest, LinksAndSpellingsOfOneFile) {
    EXPECT_TRUE(IsSameFileUtf8(m_file, m_file));
    EXPECT_TRUE(IsSameFileUtf8(m_file, m_dir + "/soft"));
    EXPECT_TRUE(IsSameFileUtf8(m_dir + "/hard", m_file));
    EXPECT_TRUE(IsSameFileUtf8(m_file, m_dir + "/./../" + m_dir.substr(m_dir.rfind('/') + 1) + "/a.pdf"));
    EXPECT_FALSE(IsSameFileUtf8(m_file, m_other));  // equal contents, another file
}

TEST_F(FileIdentityTest, EmptyMissingAndCutPaths) {
    EXPECT_TRUE(IsSameFileUtf8("", ""));
    EXPECT_FALSE(IsSameFileUtf8("", m_file));
    EXPECT_FALSE(IsSameFileUtf8(m_file, ""));
    EXPECT_FALSE(IsSameFileUtf8(m_file, m_dir + "/missing.pdf"));
    EXPECT_FALSE(IsSameFileUtf8(m_dir + "/missing.pdf", m_file));
    EXPECT_FALSE(IsSameFileUtf8(m_dir + "/missing.pdf", m_dir + "/missing.pdf"));
    // The system would read this as a.pdf.
    const std::string cut = m_file + std::string("\0x", 2);
    EXPECT_FALSE(IsSameFileUtf8(m_file, cut));
}

TEST_F(FileIdentityTest, UnicodePaths) {
    const std::string accented = m_dir + "/\xC3\xA9t\xC3\xA9.pdf";
    ASSERT_EQ(rename(m_other.c_str(), accented.c_str()), 0);
    const UString u_accented = UString::FromStdStringUtf8(accented);
    EXPECT_TRUE(IsSameFile(u_accented, UString::FromStdStringUtf8(accented)));
    EXPECT_FALSE(IsSameFile(u_accented, UString::FromStdStringUtf8(m_file)));
    EXPECT_TRUE(IsSameFile(UString::FromStdStringUtf8(m_dir + "/soft"), UString::FromStdStringUtf8(m_file)));
    EXPECT_TRUE(IsSameFile(UString(), UString()));
    EXPECT_FALSE(IsSameFile(UString(), u_accented));
    // A lone surrogate has no UTF-8 form: no file has that name.
    UString lone = UString::FromStdStringUtf8(m_dir + "/");
    lone = UString::Concat(lone, UString(static_cast<Unicode>(0xDC00)));
    EXPECT_FALSE(IsSameFile(lone, u_accented));
    ASSERT_EQ(rename(accented.c_str(), m_other.c_str()), 0);
}

}  // namespace
}  // namespace kzr::Filters
