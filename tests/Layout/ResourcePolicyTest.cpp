// What a flow document may read: nothing by default, files only under the
// base folder however the name tries to leave it, data URIs always, and no
// resource past the cap.
#include "Layout/ResourcePolicy.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/URIDataProvider.h"

namespace kzr::Layout {
namespace {

namespace fs = std::filesystem;

class ResourcePolicyTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = fs::temp_directory_path() / ("kzr-respolicy-" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root / "base" / "img");
        Write(m_root / "base" / "img" / "a.bin", "inside");
        Write(m_root / "secret.txt", "outside");
        fs::create_symlink(m_root / "secret.txt", m_root / "base" / "link.txt");
    }
    void TearDown() override { fs::remove_all(m_root); }
    static void Write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

    fs::path m_root;
};

// The policy and the template images tell URIs from paths by this one rule;
// the scheme is lower-cased, so "FILE:" meets the file checks too.
TEST(UriScheme, LettersBeforeTheColonOneLetterBeingADrive) {
    struct Case {
        const char* name;
        const char* scheme;  // null: no scheme
    } cases[] = {
        {"HTTPS://x/a.png", "https"}, {"File:a.png", "file"}, {"a1+.-:x", "a1+.-"}, {"data:,x", "data"},
        {"C:/images/a.png", nullptr}, {"c:\\a.png", nullptr}, {"1a:x", nullptr},     {"a_b:x", nullptr},
        {":x", nullptr},              {"images/a.png", nullptr}, {"/abs/a:b", nullptr}, {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string scheme = "untouched";
        EXPECT_EQ(HasUriScheme(c.name, &scheme), c.scheme != nullptr);
        EXPECT_EQ(scheme, c.scheme ? c.scheme : "untouched");
    }
}

TEST_F(ResourcePolicyTest, RefusesEverythingButDataByDefault) {
    ResourcePolicy policy;
    EXPECT_FALSE(policy.Read((m_root / "base" / "img" / "a.bin").string()));
    EXPECT_FALSE(policy.Read("file://" + (m_root / "secret.txt").string()));
    EXPECT_FALSE(policy.AllowsURI("https://example.invalid/x.png"));
    EXPECT_EQ(policy.Read("data:,hello").value_or("none"), "hello");
}

TEST_F(ResourcePolicyTest, FilesOnlyUnderTheBase) {
    ResourcePolicy policy;
    ASSERT_TRUE(policy.AllowFilesUnder((m_root / "base").string()));
    struct Case {
        std::string name;
        const char* expected;  // null: refused
    } cases[] = {
        {"img/a.bin", "inside"},
        {(m_root / "base" / "img" / "a.bin").string(), "inside"},
        {"file://" + (m_root / "base" / "img" / "a.bin").string(), "inside"},
        {"file://localhost" + (m_root / "base" / "img" / "a.bin").string(), "inside"},
        {"img/../../secret.txt", nullptr},
        {(m_root / "secret.txt").string(), nullptr},
        {"link.txt", nullptr},  // a symbolic link out of the base
        {"file://" + (m_root / "secret.txt").string(), nullptr},
        {"file://otherhost" + (m_root / "base" / "img" / "a.bin").string(), nullptr},
        {"img/absent.bin", nullptr},
        {"http://example.invalid/a.bin", nullptr},
        {std::string("img/a.bin\0x", 11), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = policy.Read(c.name);
        if (c.expected) {
            ASSERT_TRUE(got);
            EXPECT_EQ(*got, c.expected);
        } else {
            EXPECT_FALSE(got);
        }
    }
    // A base folder whose name shares a prefix with a sibling is no way out.
    fs::create_directories(m_root / "base2");
    Write(m_root / "base2" / "b.txt", "sibling");
    EXPECT_FALSE(policy.Read("../base2/b.txt"));
}

// Images hand their provider along with every name; a URI is still read the
// policy's way, not re-read by the provider.
class NameRecordingProvider : public Filters::iDataProvider {
public:
    Filters::FilterPtr GetDataForPath(const char* path) override {
        m_asked.push_back(path);
        return MakeSharedBufferFilter(StringRef("provided"));
    }
    std::vector<std::string> m_asked;
};

TEST_F(ResourcePolicyTest, URIsAreReadThePolicysWayWhateverTheProvider) {
    ResourcePolicy policy;
    ASSERT_TRUE(policy.AllowFilesUnder((m_root / "base").string()));
    policy.AllowNetwork(true);
    // The same relative name outside the base, where the process stands.
    fs::create_directories(m_root / "img");
    Write(m_root / "img" / "a.bin", "outside");
    const fs::path was = fs::current_path();
    fs::current_path(m_root);
    const auto relative = policy.Read("file:img/a.bin", &GetURIDataProvider());
    fs::current_path(was);
    EXPECT_EQ(relative.value_or("none"), "inside");

    NameRecordingProvider provider;
    const std::string file_uri = "file://" + (m_root / "base" / "img" / "a.bin").string();
    EXPECT_EQ(policy.Read(file_uri, &provider).value_or("none"), "inside");
    EXPECT_FALSE(policy.Read("http://127.0.0.1:9/a.bin", &provider));  // the capped download, which fails
    EXPECT_EQ(policy.Read("name", &provider).value_or("none"), "provided");
    EXPECT_EQ(provider.m_asked, std::vector<std::string>{"name"});
}

TEST_F(ResourcePolicyTest, NetworkOnlyWhenAllowed) {
    ResourcePolicy policy;
    EXPECT_FALSE(policy.AllowsURI("http://example.invalid/a"));
    policy.AllowNetwork(true);
    EXPECT_TRUE(policy.AllowsURI("https://example.invalid/a"));
    EXPECT_FALSE(policy.AllowsURI("ftp://example.invalid/a"));
}

TEST_F(ResourcePolicyTest, ReadsWholeResourcesUpToTheCap) {
    ResourcePolicy policy;
    ASSERT_TRUE(policy.AllowFilesUnder((m_root / "base").string()));
    const std::string big(100000, 'x');  // many read blocks, no short-read stop
    Write(m_root / "base" / "big.bin", big);
    EXPECT_EQ(policy.Read("big.bin").value_or("").size(), big.size());
    policy.SetMaxBytes(99999);
    EXPECT_THROW(policy.Read("big.bin"), LayoutException);
    EXPECT_THROW(policy.Read("data:," + big), LayoutException);
    policy.SetMaxBytes(100000);
    EXPECT_EQ(policy.Read("big.bin").value_or("").size(), big.size());
}

}  // namespace
}  // namespace kzr::Layout
