// The display cache a document makes on first use: one per document, its
// private folder and its removal, and heap storages when the temporary
// folder cannot be trusted.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Common/PathRegistry.h"
#include "Common/ProcessIdentity.h"
#include "Common/StringRef.h"
#include "Common/TempFilePrefix.h"
#include "Common/UString.h"
#include "Common/WarningCapture.h"
#include "PDF/DispCache/DispCache.h"
#include "SDF/SDFDoc.h"
#include "Support/PrivateTempFolder.h"

namespace kzr::PDF::dispdoc_test {

namespace {

// Reads the permission bits with lstat, so a symbolic link reports its own mode and not its
// target's. A path that cannot be read gives 0, which fails a comparison with 0700. The mask keeps
// the setuid, setgid and sticky bits, so an exact match with 0700 rules those out too.
unsigned ModeOf(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777u) : 0u;
}

using DocDispCache = test::PrivateTempFolder;

TEST_F(DocDispCache, ThreadsAskingAtOnceGetOneCache) {
    SDF::SDFDoc doc;
    // Asking with GetDispCache makes nothing: it stays null until EnsureDispCache has run for the
    // document.
    EXPECT_EQ(GetDispCache(doc), nullptr);
    std::vector<DispCache*> got(8, nullptr);
    std::vector<std::thread> threads;
    // The vector already has its eight slots and each thread writes just its own, so no lock is
    // needed; the index is captured by value because the loop goes on changing it.
    for (std::size_t i = 0; i < got.size(); ++i) threads.emplace_back([&, i] { got[i] = EnsureDispCache(doc); });
    for (auto& t : threads) t.join();
    ASSERT_NE(got[0], nullptr);
    for (DispCache* cache : got) EXPECT_EQ(cache, got[0]);
    EXPECT_EQ(GetDispCache(doc), got[0]);
    // Equal pointers alone would not show a second folder made and left behind by a losing thread;
    // one entry in the sub-folder does.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_sub), std::filesystem::directory_iterator()), 1);
}

TEST_F(DocDispCache, EachCacheHasAPrivateFolderThatGoesWithTheDocument) {
    // Declared outside the block so that the paths outlive both documents and can be looked up
    // after their removal.
    std::string first;
    std::string second;
    {
        SDF::SDFDoc a;
        SDF::SDFDoc b;
        DispCache* ca = EnsureDispCache(a);
        DispCache* cb = EnsureDispCache(b);
        ASSERT_TRUE(ca->IsDiskCaching());
        first = ca->GetFolder();
        second = cb->GetFolder();
        // Same process and time stamp; the UUID tells them apart.
        EXPECT_NE(first, second);
        const std::string start = m_sub + "/Vantrel-" + GetProcessInstanceId() + "-";
        for (const std::string& folder : {first, second}) {
            ASSERT_EQ(folder.compare(0, start.size(), start), 0) << folder;
            // 36 is the length of a UUID as text: 32 hexadecimal digits and 4 hyphens.
            EXPECT_EQ(folder.size(), start.size() + 36) << folder;
            EXPECT_EQ(ModeOf(folder), 0700u);
        }
        EXPECT_EQ(ModeOf(m_sub), 0700u);
        EXPECT_EQ(ca->GetDiskLimit(), DispCache::kDefaultDiskLimit);
    }
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_FALSE(std::filesystem::exists(second));
}

TEST_F(DocDispCache, AnUntrustedTemporaryFolderGivesHeapStoragesWithOneWarning) {
    // A sub-folder others may write: nothing of ours goes there.
    ASSERT_EQ(::mkdir(m_sub.c_str(), 0700), 0);
    // The umask may clear bits of the mode given to mkdir but does not affect chmod, so the open
    // mode is set in a second step.
    ASSERT_EQ(::chmod(m_sub.c_str(), 0777), 0);
    SDF::SDFDoc doc;
    Common::WarningCapture warnings;
    DispCache* cache = EnsureDispCache(doc);
    ASSERT_NE(cache, nullptr);
    EXPECT_FALSE(cache->IsDiskCaching());
    EXPECT_TRUE(cache->GetFolder().empty());
    EXPECT_EQ(warnings.Count(), 1u);
    EXPECT_TRUE(std::filesystem::is_empty(m_sub));
}

TEST_F(DocDispCache, ANameTakenInTheSubfolderIsNeverUsed) {
    // The temporary folder itself is a file: the sub-folder cannot be made.
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
    // True just when the folder is newly made, so this also proves that the removal above worked,
    // whose error is dropped.
    ASSERT_TRUE(std::filesystem::create_directory(m_root));
    {
        // Opening for writing leaves an empty regular file under the sub-folder's name, so the
        // name exists but is no directory.
        std::FILE* f = std::fopen(m_sub.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    SDF::SDFDoc doc;
    Common::WarningCapture warnings;
    DispCache* cache = EnsureDispCache(doc);
    ASSERT_NE(cache, nullptr);
    EXPECT_FALSE(cache->IsDiskCaching());
    EXPECT_EQ(warnings.Count(), 1u);
}

}  // namespace

}  // namespace kzr::PDF::dispdoc_test
