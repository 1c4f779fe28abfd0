#include "Common/SafeFileName.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "Common/PathOps.h"

namespace kzr {
namespace {

std::string Name(const std::string& path_utf8) { return SafeFileName(UString(StringRef(path_utf8))).ConvertToUtf8(); }

// A private folder under /tmp whose name holds no replaced character, and the
// safe-name form of its canonical path.
class SafeFileNameTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kzr-safe-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        char real[PATH_MAX];
        ASSERT_NE(::realpath(m_root.c_str(), real), nullptr);
        if (std::string(real) != m_root) GTEST_SKIP() << "/tmp is a link here";
        m_root_name = "_tmp_" + m_root.substr(5);
        ASSERT_NE(::getcwd(m_cwd, sizeof m_cwd), nullptr);
    }
    void TearDown() override {
        if (m_cwd[0]) ASSERT_EQ(::chdir(m_cwd), 0);
        PathOps::Remove(m_root);
    }
    void Touch(const std::string& path) {
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0) << path;
        ::close(fd);
    }

    std::string m_root;
    std::string m_root_name;
    char m_cwd[PATH_MAX] = {};
};

TEST_F(SafeFileNameTest, ExistingFileGivesOneFlatNameWithEachRunReplacedOnce) {
    Touch(m_root + "/My Doc.final.pdf");
    EXPECT_EQ(Name(m_root + "/My Doc.final.pdf"), m_root_name + "_My_Doc_final_pdf");
    // The same file through "." and ".." segments: the canonical form decides.
    ASSERT_EQ(::mkdir((m_root + "/x").c_str(), 0700), 0);
    EXPECT_EQ(Name(m_root + "/./x/../My Doc.final.pdf"), Name(m_root + "/My Doc.final.pdf"));
    Touch(m_root + "/a?%*:|\"<>b");
    EXPECT_EQ(Name(m_root + "/a?%*:|\"<>b"), m_root_name + "_a_b");
}

TEST_F(SafeFileNameTest, RelativePathIsTakenFromTheCurrentFolder) {
    ASSERT_EQ(::chdir(m_root.c_str()), 0);
    EXPECT_EQ(Name("a: b"), m_root_name + "_a_b");  // colon and space form one run
    EXPECT_EQ(Name(""), m_root_name);  // the current folder itself
}

TEST_F(SafeFileNameTest, LinkToADocumentGivesTheTargetsNameAndALinkToNothingItsOwn) {
    Touch(m_root + "/target.pdf");
    ASSERT_EQ(::symlink((m_root + "/target.pdf").c_str(), (m_root + "/link.pdf").c_str()), 0);
    ASSERT_EQ(::symlink((m_root + "/missing.pdf").c_str(), (m_root + "/dangling.pdf").c_str()), 0);
    EXPECT_EQ(Name(m_root + "/link.pdf"), m_root_name + "_target_pdf");
    EXPECT_EQ(Name(m_root + "/dangling.pdf"), m_root_name + "_dangling_pdf");
}

TEST(SafeFileNameLengthTest, HundredUnitsStayAndLongerNamesBecomeTheirHash) {
    struct Case {
        std::string path;  // absolute and missing: resolved as text
        std::string name;
    };
    const std::string e_acute = "\xc3\xa9";
    const std::string smiley = "\xf0\x9f\x98\x80";  // two UTF-16 units
    std::string acutes, smileys;
    for (int i = 0; i < 99; ++i) acutes += e_acute;
    for (int i = 0; i < 50; ++i) smileys += smiley;
    const Case cases[] = {
        {"/" + std::string(99, 'a'), "_" + std::string(99, 'a')},  // 100 units
        {"/" + std::string(100, 'a'), "C1D3B103D5F8BE5A"},          // 101 units
        {"/" + acutes, "_" + acutes},                                // 100 units, 199 bytes
        {"/" + smileys, ""},                                         // 101 units: hashed
    };
    for (const Case& c : cases) {
        const std::string name = Name(c.path);
        if (c.name.empty()) {
            EXPECT_EQ(name.size(), 16u);
            EXPECT_EQ(name.find_first_not_of("0123456789ABCDEF"), std::string::npos) << name;
        } else {
            EXPECT_EQ(name, c.name);
        }
    }
    EXPECT_EQ(SafeFileNameHash(UString()), 0x3FFFFFFFFFFE5ull);
    // The same path always gives the same name; another long path another one.
    EXPECT_EQ(Name("/" + std::string(300, 'b')), Name("/" + std::string(300, 'b')));
    EXPECT_NE(Name("/" + std::string(300, 'b')), Name("/" + std::string(300, 'c')));
}

TEST(SafeFileNameHostileTest, NoSeparatorDotOrZeroByteSurvivesAndTheNameIsNeverEmpty) {
    const std::string inputs[] = {
        "",
        ".",
        "..",
        "../..",
        "/",
        "//..//",
        "a/../../b",
        "\\..\\..\\",
        "...",
        std::string("x\0y/..", 6),
        std::string(100000, '/'),  // far past any name limit; no deep recursion either
        "/tmp/\xff\xfe",           // not UTF-8 as bytes: read as UString reads it
    };
    for (const std::string& input : inputs) {
        std::string made;
        try {
            made = MakeSafeFileName(input).ConvertToUtf8();
        } catch (const std::exception&) {
            continue;  // refusing is safe too; what matters is never a bad name
        }
        const std::string safe = Name(input);
        for (const std::string& name : {made, safe}) {
            EXPECT_FALSE(name.empty()) << input.size();
            EXPECT_EQ(name.find_first_of(std::string("/\\.\0", 4)), std::string::npos) << name;
        }
        EXPECT_LE(UString(StringRef(safe)).GetLength(), 100) << safe;
    }
}

}  // namespace
}  // namespace kzr
