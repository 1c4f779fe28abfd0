#include "Filters/FileIdentity.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace kzr::Filters {
namespace {

// A scratch folder with a file, a second file, a symbolic and a hard link.
class FileIdentityTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kzr-sameXXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        m_file = m_dir + "/a.pdf";
        m_other = m_dir + "/b.pdf";
        std::ofstream(m_file) << "a";
        std::ofstream(m_other) << "a";
        ASSERT_EQ(symlink(m_file.c_str(), (m_dir + "/soft").c_str()), 0);
        ASSERT_EQ(link(m_file.c_str(), (m_dir + "/hard").c_str()), 0);
    }
    void TearDown() override {
        for (const char* n : {"/a.pdf", "/b.pdf", "/soft", "/hard"}) std::remove((m_dir + n).c_str());
        rmdir(m_dir.c_str());
    }
    std::string m_dir, m_file, m_other;
};

TEST_F(FileIdentityTest, LinksAndSpellingsOfOneFile) {
    EXPECT_TRUE(IsSameFile(m_file, m_file));
    EXPECT_TRUE(IsSameFile(m_file, m_dir + "/soft"));
    EXPECT_TRUE(IsSameFile(m_dir + "/hard", m_file));
    EXPECT_TRUE(IsSameFile(m_file, m_dir + "/./../" + m_dir.substr(m_dir.rfind('/') + 1) + "/a.pdf"));
    EXPECT_FALSE(IsSameFile(m_file, m_other));  // equal contents, another file
}

TEST_F(FileIdentityTest, EmptyMissingAndCutPaths) {
    EXPECT_TRUE(IsSameFile("", ""));
    EXPECT_FALSE(IsSameFile("", m_file));
    EXPECT_FALSE(IsSameFile(m_file, ""));
    EXPECT_FALSE(IsSameFile(m_file, m_dir + "/missing.pdf"));
    EXPECT_FALSE(IsSameFile(m_dir + "/missing.pdf", m_file));
    EXPECT_FALSE(IsSameFile(m_dir + "/missing.pdf", m_dir + "/missing.pdf"));
    // The system would read this as a.pdf.
    const std::string cut = m_file + std::string("\0x", 2);
    EXPECT_FALSE(IsSameFile(m_file, cut));
}

}  // namespace
}  // namespace kzr::Filters
